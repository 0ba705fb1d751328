/*
 * Shows one product under five tabs and runs the actions on it: edit, duplicate, stock adjustment,
 * status change, deletion and the MRA EIS check. The product shown comes from a local change, the
 * server's copy or the shared provider, in that order, and refresh() drops the first and reads the
 * others again. Actions run as coroutines that ask for confirmation where needed, write, then
 * report in a snack bar. After each wait they check that the screen still lives before touching
 * its members.
 */
#include "screens/products/product_detail_screen.hpp"

#include <any>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/products/mra_eis_inventory_upload.hpp"
#include "screens/products/pack_sizes_editor.hpp"
#include "screens/products/product_analytics_tab.hpp"
#include "screens/products/product_detail_rules.hpp"
#include "screens/products/product_detail_tabs.hpp"
#include "screens/products/product_packs_panel.hpp"
#include "screens/verticals/restaurant/free_with_card.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

const ScreenRegistration<ProductDetailScreen> kProductDetailScreen{
    ScreenModule::productLists, [](const ScreenRequest& request) {
      // A request without a productId opens the screen for id 0.
      return ui::view<ProductDetailScreen>(ProductDetailProps{.productId = request.id("productId").value_or(0)});
    }};

using tones::kDeepBlue;

// The pill's fill is the text's own colour at 12 percent opacity, so one colour from the rules
// decides both.
ui::Node chip(const ProductDetailChip& shown) {
  return ui::Box{.padding = ui::EdgeInsets::symmetric(4, 10), .color = shown.colour.withOpacity(0.12),
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = shown.text, .style = {.size = 12, .weight = 600, .color = shown.colour}}};
}

}  // namespace

// The placeholder is built first because it serves twice: returned by itself when the product has
// no image path, and handed to the network image as its fallback. Both have the same size and
// radius, so the layout around the picture does not move.
ui::Node productPicture(const Product& product, double size, double radius) {
  // The empty square takes the page's muted surface, so it stays quiet in the dark appearance too.
  ui::Node none = ui::Builder{.builder = [size, radius](ui::BuildContext& context) -> ui::Node {
    const auto& colors = context.theme().colors;
    return ui::Box{.width = size, .height = size, .color = colors.surfaceContainerHighest, .radius = ui::BorderRadius::all(radius),
                   .child = ui::Center{.child = ui::Icon{.name = "inventory_2", .size = size * 0.4, .color = colors.onSurfaceVariant}}};
  }};
  if (!product.image || product.image->empty()) return none;
  return ui::Box{.width = size, .height = size, .radius = ui::BorderRadius::all(radius), .clip = true,
                 .child = AppNetworkImage{.path = product.image, .width = size, .height = size, .fallback = none}};
}

// start() looks up the route through context() and launches reads that end in setState, so it is
// put off until the frame is over.
void ProductDetailScreen::initState() {
  afterFrame([this] { start(); });
}

void ProductDetailScreen::start() {
  // Fetched when the configuration does not hold the integrations yet. The result callback is
  // empty because header() watches the EIS provider instead of taking the list from here.
  if (!read(tenantConfigProvider).integrations) {
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    ui::spawnFor(*this, config.getIntegrations(), [](const std::vector<IntegrationConfig>&) {}, "product detail integrations");
  }
  ui::spawnFor(*this, replaceWithServerCopy(), "product from the server");
  // A stock write that waited on the device (or the server's own changes while it was out of reach) moves
  // the stock shown here: the page reads the server's copy again.
  serverReturn_.start(lifetime(), [this] { refresh(); });
  const auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  // Noted before listening, so that the first router change is compared with the page's real state
  // and not taken for a return to it.
  wasCurrent_ = page->isCurrent();
  routeChanges_ = page->router->changes().addListener([this] { onRouteChange(); });
}

void ProductDetailScreen::onRouteChange() {
  const auto* page = context().find<ui::RoutePageInfo>();
  if (!page) return;
  // Router changes also come while the page stays in front or stays covered. Just the step from
  // covered to current counts as an arrival; without the remembered flag, each change seen while
  // current would check for a reload.
  const bool current = page->isCurrent();
  const bool arrived = current && !wasCurrent_;
  wasCurrent_ = current;
  if (arrived) checkForRefresh();
}

// Two things can ask for a reload on return: the arguments the page was opened with, and a change
// made on the page itself, noted in reloadPending_. The flag is spent here, while the arguments
// are merely read, so a page opened with a refresh request reloads on each return.
void ProductDetailScreen::checkForRefresh() {
  const auto* page = context().find<ui::RoutePageInfo>();
  bool asked = false;
  if (page && page->router) {
    // The opening arguments sit on the router's entry for this page, so the layers are searched
    // for the entry with this page's id.
    for (const auto& layer : page->router->layers()) {
      for (const auto& entry : layer.pages) {
        if (entry.id == page->pageId) asked = productDetailArgumentsAskRefresh(entry.state.extra);
      }
    }
  }
  if (!asked && !reloadPending_) return;
  reloadPending_ = false;
  refresh();
}

// Starts the reads and returns without waiting for them. serverCopy_ is left in place meanwhile,
// so a page that shows it does not fall back to the skeleton while the new answer is on its way.
void ProductDetailScreen::refresh() {
  // shownProduct() prefers the local change, so keeping it would hide whatever the server answers.
  if (changed_) setState([&] { changed_.reset(); });
  // Clearing the product id makes the next build of the stock tab ask again. Raising the counter
  // makes a read still under way count as outdated, so its older lines are dropped when they
  // arrive.
  if (warehouseLinesFor_) {
    setState([&] {
      warehouseLinesFor_.reset();
      warehouseLines_.reset();
      ++warehouseRead_;
    });
  }
  invalidate(productProvider(props().productId));
  ui::spawnFor(*this, replaceWithServerCopy(), "product from the server");
}

// The pointer leads into this screen's state or the provider's, so it is good until either
// changes. Copy what is needed before a co_await or into a callback. Null means there is nothing
// to show yet.
const Product* ProductDetailScreen::shownProduct() {
  if (changed_) return &*changed_;
  if (serverCopy_) return &*serverCopy_;
  return read(productProvider(props().productId)).valueOrNull();
}

// Shows the product handed back by the packs panel at once, ahead of the server's copy, which may
// still hold the old packs. The shared provider is invalidated too, and the pending flag has the
// page read everything again the next time it is returned to.
void ProductDetailScreen::showChangedProduct(Product product) {
  setState([&] { changed_ = std::move(product); });
  invalidate(productProvider(props().productId));
  reloadPending_ = true;
}

// Reads the product from the server, one read at a time. Calls made during a read set a flag and
// leave; the running call then goes round once more. Three calls during one read thus cost one
// further read, not three.
async::Task<void> ProductDetailScreen::replaceWithServerCopy() {
  // A read asked for while one runs is made once that one ends: the running read may have been answered
  // before the change that asked for it (a delete whose outcome is unknown).
  if (serverCopyRunning_) {
    serverCopyOwed_ = true;
    co_return;
  }
  // The coroutine can outlast the screen, so this token is tested after the wait and before any
  // member is touched.
  const auto alive = lifetime();
  serverCopyRunning_ = true;
  std::optional<Product> fresh;
  do {
    // Cleared before the read begins, so that a request arriving during the wait is seen by the
    // loop's condition.
    serverCopyOwed_ = false;
    // An answer from the previous round must not survive: if the repeated read fails, the screen
    // should fall back to the device's copy, not to one known to be out of date.
    fresh.reset();
    try {
      auto repository = read(productRepositoryProvider);
      fresh = co_await repository->getProduct(props().productId, true);
    } catch (const std::exception&) {
      // Offline or refused: the device's copy (or the load's own error) stays.
    }
    if (!alive) co_return;
  } while (serverCopyOwed_);
  serverCopyRunning_ = false;
  // The device's copy keeps neither the variants nor the time stamps: the tabs show the server's copy
  // while there is one, and the device's (with any change made offline) once the server cannot be asked.
  setState([&] { serverCopy_ = fresh; });
  // The shared product is loaded again just when it differs from the fresh copy; an equal one is
  // left alone, which spares its other watchers a reload.
  const Product* shown = read(productProvider(props().productId)).valueOrNull();
  if (fresh && shown && !(*fresh == *shown)) invalidate(productProvider(props().productId));
}

// Watches the providers, works out the permitted actions, then puts the app bar over one of three
// bodies: the product, an error with Retry, or a skeleton.
ui::Node ProductDetailScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // Watched even when another copy is shown: shownProduct() merely reads this provider, so it is
  // this line that rebuilds the screen when the provider changes.
  const auto& product = watch(productProvider(props().productId));
  const auto& auth = watch(authProvider);
  const bool superuser = auth.user && auth.user->tenantPermissions && auth.user->tenantPermissions->isSuperuser;
  const ProductDetailRights rights{.edit = watch(canProvider(AppAction::productEdit)),
                                   .create = watch(canProvider(AppAction::productCreate)),
                                   .remove = watch(canProvider(AppAction::productDelete)),
                                   .adjust = watch(canProvider(AppAction::stockAdjust)),
                                   .superuser = superuser};
  const Product* loaded = shownProduct();
  // With no product loaded yet the Edit and Duplicate buttons can already appear, since they rest
  // on rights alone, while the status and delete entries wait for the product.
  const ProductDetailActions actions = productDetailActions(rights, loaded);
  const std::string id = std::to_string(props().productId);

  Nodes buttons;
  if (actions.edit) {
    buttons.push_back(PageActionButton{.key = "product-detail-edit", .icon = "edit", .label = "Edit", .tooltip = "Edit Product",
                                       .onPressed = [this, id] { ui::spawnFor(*this, openAndRefreshOnTrue("/products/" + id + "/edit"), "product form"); }});
  }
  if (actions.duplicate) {
    buttons.push_back(PageActionButton{.key = "product-detail-duplicate", .icon = "content_copy", .label = "Duplicate",
                                       .onPressed = [this] { ui::spawnFor(*this, confirmDuplicate(), "duplicate product"); }});
  }
  std::vector<MenuEntry> menu;
  if (actions.menu) {
    if (actions.adjustEntry) menu.push_back({.value = "stock", .label = "Adjust Stock", .icon = "inventory"});
    if (actions.statusEntry) {
      menu.push_back({.value = "status", .label = actions.statusLabel,
                      .icon = loaded && loaded->isActive ? "visibility_off" : "visibility"});
    }
    if (actions.divider) menu.push_back({.divider = true});
    if (actions.deleteEntry) menu.push_back({.value = "delete", .label = actions.deleteLabel, .icon = "delete", .destructive = true});
  }
  // The menu callback outlives this build, and the pointer may not, so it keeps its own copy of
  // the product. The action chosen then matches the label that was on the menu.
  std::optional<Product> menuProduct = loaded ? std::optional<Product>(*loaded) : std::nullopt;
  AppBar bar{.title = "Product Details", .actions = std::move(buttons), .overflow = std::move(menu),
             .onOverflow = [this, menuProduct, superuser](const std::string& value) {
               onMenu(value, menuProduct ? &*menuProduct : nullptr, superuser);
             }};
  // Without an earlier page to go back to, the bar gets no back button.
  if (const RoutePageInfo* page = context.find<RoutePageInfo>(); page && page->router && page->router->canPop()) {
    AppRouter* router = page->router;
    bar.leading = IconButton{.key = "product-detail-back", .icon = "arrow_back",
                             .onPressed = [router] { async::spawn(router->backDispatcher().dispatch(), "detail back"); },
                             .tooltip = "Back"};
  }

  Node body;
  // A product in hand wins over an error, so a reload that fails leaves the page as it was instead
  // of replacing it with the message.
  if (loaded) {
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this]() -> async::Task<void> {
          // The task ends at once and does not wait for the answer; the new data arrives through
          // later rebuilds.
          refresh();
          co_return;
        },
        .child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = {header(*loaded), tabs(), tabContent(*loaded), SizedBox{.height = 80}}}}};
  } else if (product.hasError() && !product.isLoading()) {
    // Reached with nothing to show and no load running. While a retry is loading the skeleton
    // below takes over, even if the earlier error is still held.
    std::string message = withoutExceptionPrefix(product.errorMessage());
    if (message.empty()) message = "Unknown error";
    body = Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 48, .color = Color::rgb(0xEF4444)},
                                               Text{.text = "Error loading product: " + message},
                                               Button{.key = "product-detail-retry", .label = "Retry", .onPressed = [this] { refresh(); }}}}};
  } else {
    body = SkeletonScreen{};
  }
  return Box{.color = context.theme().scaffoldBackground,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {std::move(bar), Expanded{.child = std::move(body)}}}};
}

ui::Node ProductDetailScreen::header(const Product& product) {
  using namespace ui;
  Nodes column{Text{.text = product.name, .style = {.size = 18, .weight = 700}}};
  if (!product.barcode.empty()) column.push_back(Text{.text = "Barcode: " + product.barcode});
  column.push_back(Row{.gap = 8, .children = {chip(productDetailActiveChip(product)), chip(productDetailStockChip(product))}});
  const auto& auth = watch(authProvider);
  const bool superuser = auth.user && auth.user->tenantPermissions && auth.user->tenantPermissions->isSuperuser;
  // The right is tested first, so the integration provider is watched for superusers alone. The
  // button follows checkingEis_, which both disables it and shows its progress.
  if (superuser && watch(isMraEisIntegrationEnabledProvider)) {
    column.push_back(Button{.key = "product-detail-eis", .label = "Check with MRA EIS", .icon = "checklist",
                            .variant = ButtonVariant::outlined,
                            .onPressed = [this] { ui::spawnFor(*this, checkMraEisProductStatus(), "EIS product check"); },
                            .enabled = !checkingEis_, .loading = checkingEis_});
  }
  return Box{.padding = EdgeInsets::all(16),
             .child = Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {productPicture(product, 100, 12),
                                       Expanded{.child = Column{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}}}};
}

// The selected tab is kept by key, not by position, so reordering the list does not change the
// selection. The underline box is present under each tab and differs in colour, which keeps the
// labels from shifting when the selection moves.
ui::Node ProductDetailScreen::tabs() {
  using namespace ui;
  Nodes row;
  for (const auto& tab : productDetailTabs()) {
    const bool selected = tab.key == selectedTab_;
    const std::string key = tab.key;
    row.push_back(Tappable{.key = "product-tab-" + key, .onTap = [this, key] { setState([&] { selectedTab_ = key; }); },
                           .label = tab.label,
                           .child = Box{.padding = EdgeInsets::symmetric(12, 16),
                                        .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                                        .children = {Text{.text = tab.label,
                                                                          .style = {.weight = selected ? 600 : 400,
                                                                                    .color = selected ? kDeepBlue : Color::rgb(0x64748B)}},
                                                                     Box{.width = 40, .height = 2, .color = selected ? kDeepBlue : Color{}}}}}});
  }
  return SizedBox{.height = 48, .child = SidewaysScroll{.child = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(row)}, .step = 160}};
}

// Builds the selected tab and no other, so the stock lines and the analytics are not asked for
// until their tab is opened. A key that matches none of the tests shows the details.
ui::Node ProductDetailScreen::tabContent(const Product& product) {
  const std::string id = std::to_string(props().productId);
  if (selectedTab_ == "units") {
    return ui::Box{.padding = ui::EdgeInsets::all(16),
                   .child = ui::view<ProductPacksPanel>(ProductPacksPanelProps{
                       .product = product, .mayEdit = watch(canProvider(AppAction::productEdit)),
                       .onChanged = [this](const Product& changed) { showChangedProduct(changed); }})};
  }
  if (selectedTab_ == "variants") {
    // The loaded product's own id is preferred, with the id from the route as the fallback.
    const std::string productId = product.id ? std::to_string(*product.id) : id;
    return ProductVariantsTab{
        .product = product,
        .mayManage = watch(canProvider(AppAction::variantManage)),
        .mayDelete = watch(canProvider(AppAction::variantDelete)),
        .onAdd = [this, productId] { pushVariantForm("/products/variants/create?product_id=" + productId); },
        .onEdit = [this, id](const ProductVariant& variant) {
          pushVariantForm("/products/variants/" + std::to_string(variant.id) + "/edit?product_id=" + id);
        },
        .onDelete = [this](const ProductVariant& variant) { ui::spawnFor(*this, confirmDeleteVariant(variant), "delete variant"); }};
  }
  if (selectedTab_ == "stock") {
    // Called on each build of this tab; the method itself returns early when the lines for this
    // product were already asked for.
    if (product.id) readWarehouseLines(*product.id);
    ui::Node freeWith;
    // The card needs a saved product that can be sold; otherwise the node stays empty. Saving in
    // it reloads the whole page.
    if (product.id && product.isSellable) freeWith = ui::view<FreeWithCard>(FreeWithCardProps{.product = product, .onSaved = [this] { refresh(); }});
    // The lines are passed on when they were asked for under this same product id, so those of
    // another product cannot appear here. Until the answer comes the tab gets none.
    return ProductStockTab{.product = product,
                           .warehouseLines = warehouseLinesFor_ == product.id ? warehouseLines_ : std::nullopt,
                           .freeWith = std::move(freeWith),
                           .mayAdjust = watch(canProvider(AppAction::stockAdjust)),
                           .onAdjust = [this, id] {
                             ui::spawnFor(*this, openAndRefreshOnTrue("/products/" + id + "/stock-adjustment"), "stock adjustment");
                           }};
  }
  if (selectedTab_ == "analytics") return analyticsTab(product);
  return ProductDetailsTab{.product = product};
}

ui::Node ProductDetailScreen::analyticsTab(const Product& product) {
  using namespace ui;
  // The provider below is keyed by the id, so a product without one stops here.
  if (!product.id) {
    return Box{.padding = EdgeInsets::all(16), .child = Text{.text = "Analytics are unavailable for an unsaved product."}};
  }
  const std::int64_t productId = *product.id;
  const auto& analytics = watch(productDetailAnalyticsProvider(productId));
  // Having neither an error nor a value counts as loading. Together with the error case below,
  // this guarantees a value where the content dereferences it. Loading is tested first, so a retry
  // shows the placeholder and not the old error.
  if (analytics.isLoading() || (!analytics.hasError() && !analytics.valueOrNull())) {
    return Box{.key = "analytics-loading", .padding = EdgeInsets::all(16), .child = SkeletonStatRow{.count = 3}};
  }
  if (analytics.hasError()) {
    // Retry invalidates the analytics alone, leaving the rest of the page untouched.
    return AnalyticsError{.message = withoutExceptionPrefix(analytics.errorMessage()),
                          .onRetry = [this, productId] { invalidate(productDetailAnalyticsProvider(productId)); }};
  }
  return ProductAnalyticsContent{.analytics = *analytics.valueOrNull()};
}

// Starts one read per product. The id is recorded before the read, so rebuilds in the meantime do
// not start another, and neither does a failed read: the lines stay absent until refresh() clears
// the id.
void ProductDetailScreen::readWarehouseLines(std::int64_t productId) {
  if (warehouseLinesFor_ == productId) return;
  warehouseLinesFor_ = productId;
  warehouseLines_.reset();
  // Each read carries its own number. If read 3 is running, refresh() raises the counter to 4 and
  // the next build starts read 5; the answer to read 3 then no longer matches and is dropped.
  const int generation = ++warehouseRead_;
  // Asked for after this build, so that an answer at once does not change the state while building.
  afterFrame([this, productId, generation] {
    // A refresh may have come between the build and this callback, in which case the read is
    // already outdated and is not sent.
    if (generation == warehouseRead_) ui::spawnFor(*this, warehouseLinesRead(productId, generation), "stock by warehouse");
  });
}

async::Task<void> ProductDetailScreen::warehouseLinesRead(std::int64_t productId, int generation) {
  const auto alive = lifetime();
  std::optional<std::vector<StockItem>> lines;
  try {
    auto repository = read(warehouseRepositoryProvider);
    // This local list hides the screen's read() inside the block, so the repository has to be
    // fetched on the line before.
    std::vector<StockItem> read = co_await repository->getStockItems(100, 1, productId);
    lines = std::move(read);
  } catch (const std::exception&) {
    // The card stays hidden.
  }
  // An answer is stored if the screen still lives and no later read or refresh has raised the
  // counter; the second test keeps a slow old answer from overwriting a newer one.
  if (!alive || generation != warehouseRead_) co_return;
  setState([&] { warehouseLines_ = std::move(lines); });
}

// Opens the form without waiting for its result, unlike openAndRefreshOnTrue(), so closing it does
// not by itself call refresh().
void ProductDetailScreen::pushVariantForm(std::string location) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  // The form refreshes the shared product and variants itself; this page shows them on its next reload.
  async::spawn(page->router->push(std::move(location)), "variant form");
}

// The variant is taken by value because the coroutine goes on after the tab's callback has
// returned, when a reference to the tab's variant could be dangling.
async::Task<void> ProductDetailScreen::confirmDeleteVariant(ProductVariant variant) {
  const auto alive = lifetime();
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  auto builder = [name = variant.name](ui::BuildContext& c) -> ui::Node {
    return ui::AlertDialog{
        .title = "Delete Variant: " + name,
        .content = ui::Text{.text = "Are you sure you want to delete this variant?"},
        .actions = {ui::Button{.key = "variant-delete-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                               .onPressed = [&c] { ui::closePopup(c, false); }},
                    ui::Button{.key = "variant-delete-confirm", .label = "Delete", .onPressed = [&c] { ui::closePopup(c, true); },
                               .background = ui::Color::rgb(0xEF4444), .foreground = ui::Color::rgb(0xFFFFFF)}}};
  };
  const std::optional<bool> answer = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // An empty answer means the dialog closed without a choice and counts as Cancel.
  if (!alive || !answer || !*answer) co_return;
  ProductsNotifier& notifier = read(productsProvider.notifier());
  const bool deleted = co_await notifier.deleteVariant(variant.id);
  if (!alive) co_return;
  if (!deleted) {
    // A lost answer is kept apart from a refusal: saying the variant could not be deleted might be
    // false, so the user is told it may have been recorded.
    if (notifier.lastWriteOutcomeUnknown()) {
      // Perhaps deleted: the product read again shows whether it was.
      AppSnackBar::showError(context(), kMayHaveBeenRecorded);
      refresh();
      co_return;
    }
    // The variant stays; the user is told why. Refused because the product moved on meanwhile (a 409), it is
    // read again to show what the server holds.
    if (failureLeavesPageStale(notifier.lastWriteFailure())) refresh();
    // The failure's own reason is added when there is one; an empty reason gives the plain
    // sentence without a trailing colon.
    const std::string reason = notifier.lastWriteError();
    AppSnackBar::showError(context(), reason.empty() ? std::string("The variant could not be deleted.")
                                                     : "The variant could not be deleted: " + reason);
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Variant deleted successfully");
  refresh();
}

// Answers at once when the integration is known to be on. Otherwise it asks for the integrations
// and reads the provider again, so a stale "off" does not block the check. A failed request leaves
// the provider's value to decide, and a closed screen gives false.
async::Task<bool> ProductDetailScreen::ensureMraEisEnabled() {
  if (read(isMraEisIntegrationEnabledProvider)) co_return true;
  const auto alive = lifetime();
  try {
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    co_await config.getIntegrations();
  } catch (const std::exception&) {
    // Read below as it stands.
  }
  if (!alive) co_return false;
  co_return read(isMraEisIntegrationEnabledProvider);
}

// Runs in three steps, each of which can end it: the integration must be on, a register must be
// chosen, then the server is asked about the product through that register.
async::Task<void> ProductDetailScreen::checkMraEisProductStatus() {
  const Product* shown = shownProduct();
  if (checkingEis_ || !shown || !shown->id) co_return;
  // The id is copied before the first wait, since the product behind the pointer may be replaced
  // while the coroutine is suspended.
  const std::int64_t productId = *shown->id;
  const auto alive = lifetime();
  const bool enabled = co_await ensureMraEisEnabled();
  if (!alive) co_return;
  if (!enabled) {
    AppSnackBar::showError(context(), "Enable MRA EIS before checking products with MRA.");
    co_return;
  }
  auto sessions = read(posSessionRepositoryProvider);
  const std::optional<Register> chosen = co_await selectMraEisRegister(context(), sessions);
  // The flag is tested a second time because it is set after the register has been chosen. Two
  // runs could both pass the first test while their dialogs were open; the later one stops here.
  if (!alive || !chosen || !chosen->id || checkingEis_) co_return;
  setState([&] { checkingEis_ = true; });
  auto repository = read(productRepositoryProvider);
  // Whether this holds a value decides between success and failure below, so an empty JSON answer
  // still counts as success.
  std::optional<nlohmann::json> answer;
  std::string failure;
  try {
    nlohmann::json result = co_await repository->refreshMraEisProductStatus(productId, *chosen->id);
    answer = std::move(result);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  if (answer) {
    AppSnackBar::showSuccess(context(), mraEisCheckCompleted(*answer));
    refresh();
  } else {
    AppSnackBar::showError(context(), "MRA EIS product check failed: " + failure);
  }
  // Reached after success and failure alike, so the button comes back in both cases. If the screen
  // closed during the wait there is no flag left to clear.
  setState([&] { checkingEis_ = false; });
}

// The values are those given to the menu entries in build(), so the two must change together. The
// product may be null, and then just the stock entry does anything.
void ProductDetailScreen::onMenu(const std::string& value, const Product* product, bool superuser) {
  const std::string id = std::to_string(props().productId);
  if (value == "stock") {
    ui::spawnFor(*this, openAndRefreshOnTrue("/products/" + id + "/stock-adjustment"), "stock adjustment");
  } else if (value == "status" && product) {
    // Passes the opposite of the status the menu was built with: an active product is sent as
    // inactive.
    ui::spawnFor(*this, toggleStatus(!product->isActive), "product status");
  } else if (value == "delete" && product) {
    ui::spawnFor(*this, confirmDelete(*product, superuser), "delete product");
  }
}

// Opens a page and waits for its result. A page left without reporting true causes no reload. The
// location is taken by value so that it lives as long as the coroutine.
async::Task<void> ProductDetailScreen::openAndRefreshOnTrue(std::string location) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) co_return;
  const auto alive = lifetime();
  const bool done = co_await pushForTrue(page->router, std::move(location));
  if (alive && done) refresh();
}

async::Task<void> ProductDetailScreen::toggleStatus(bool active) {
  const auto alive = lifetime();
  // The body names the one field to change, for example {"is_active": false}, so no other product
  // field is sent from this screen.
  nlohmann::json body = {{"is_active", active}};
  ProductsNotifier& list = read(productsProvider.notifier());
  const std::optional<Product> updated = co_await list.updateProduct(props().productId, std::move(body));
  if (!alive) co_return;
  if (!updated) {
    // Its answer lost, or refused because the product moved on meanwhile: the page shows what the server holds.
    if (failureLeavesPageStale(list.lastWriteFailure())) refresh();
    AppSnackBar::showError(context(), list.lastWriteFailureText("Could not update product status"));
    co_return;
  }
  AppSnackBar::showSuccess(context(), active ? "Product reactivated" : "Product deactivated");
  // Reads the product again, which updates the chip and, through the next build, the menu's label.
  refresh();
}

async::Task<void> ProductDetailScreen::confirmDuplicate() {
  const auto alive = lifetime();
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  auto builder = [](ui::BuildContext& c) -> ui::Node {
    return ui::AlertDialog{
        .title = "Duplicate Product",
        .content = ui::Text{.text = "Create a copy of this product?"},
        .actions = {ui::Button{.key = "duplicate-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                               .onPressed = [&c] { ui::closePopup(c, false); }},
                    ui::Button{.key = "duplicate-confirm", .label = "Duplicate", .onPressed = [&c] { ui::closePopup(c, true); }}}};
  };
  const std::optional<bool> answer = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // Closing the dialog without a choice counts as Cancel here as well, and nothing is written.
  if (!alive || !answer || !*answer) co_return;
  ProductsNotifier& list = read(productsProvider.notifier());
  const std::optional<Product> copy = co_await list.duplicateProduct(props().productId);
  if (!alive) co_return;
  // The copy is tested for presence and not shown: the page stays on the original product, and the
  // refresh after success reads that one.
  if (!copy) {
    // After a lost answer or a refusal as a conflict the page is read again; duplicated again, the copy goes
    // under the same key.
    if (failureLeavesPageStale(list.lastWriteFailure())) refresh();
    AppSnackBar::showError(context(), list.lastWriteFailureText("Product could not be duplicated"));
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Product duplicated successfully");
  refresh();
}

// The product is a copy that supplies the name for the dialog; the deletion itself goes by the
// page's product id. The one superuser flag picks both the dialog and the call, so the question
// asked always matches the kind of deletion carried out.
async::Task<void> ProductDetailScreen::confirmDelete(Product product, bool superuser) {
  const auto alive = lifetime();
  std::optional<bool> answer;
  if (superuser) {
    answer = co_await confirmPermanentProductDeletion(context(), product.name);
  } else {
    answer = co_await confirmDeletion(context(), "Delete product?", "Products connected to transactions or stock can be deactivated.");
  }
  if (!alive || !answer || !*answer) co_return;
  ProductsNotifier& list = read(productsProvider.notifier());
  bool deleted = false;
  if (superuser) {
    deleted = co_await list.permanentlyDeleteProduct(props().productId);
  } else {
    deleted = co_await list.deleteProduct(props().productId);
  }
  if (!alive) co_return;
  if (!deleted) {
    // The page stays open after a failure. It is read again when the failure may have left it out
    // of date, for instance when the deletion might have happened after all.
    if (failureLeavesPageStale(list.lastWriteFailure())) refresh();
    AppSnackBar::showError(context(), list.lastWriteFailureText("Product could not be deleted"));
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Product deleted");
  // Closes with true, the same signal this screen waits for from the pages it opens. There is no
  // refresh() here, as the product is gone.
  closePageWith(context(), true);
}
