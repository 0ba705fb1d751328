/*
 * Draws the product catalogue page and carries out what is tapped or scanned on it. build watches
 * the list state and the user's rights and hands them to the header, the strips and the body;
 * their controls call the products notifier, whose changed state leads to the next build. Longer
 * actions are coroutines: they take a lifetime token before the first wait and test it afterwards,
 * because the screen may be gone by then and its members with it. busy_ holds the ids with a
 * delete or duplicate under way, so one product does not get two such writes at once.
 */
#include "screens/products/product_list_screen.hpp"

#include <any>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/products/mra_eis_inventory_upload.hpp"
#include "screens/products/pack_sizes_editor.hpp"
#include "screens/products/product_list_cards.hpp"
#include "screens/products/product_list_filters.hpp"
#include "screens/products/product_list_rules.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/animation.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

namespace {

const ScreenRegistration<ProductListScreen> kProductListScreen{ScreenModule::productLists};

using tones::kGreen;
using tones::kRed;
constexpr double kFabRoom = 72;  // the last row scrolls clear of the floating create button

enum class HeaderLook { plain, active, accent };

// A small square icon button of the header.
ui::Node headerButton(const ui::Theme& theme, const char* key, const char* icon, const char* tooltip,
                      std::function<void()> onPressed, HeaderLook look = HeaderLook::plain) {
  // The active and accent looks are drawn alike; callers use active for a toggle that is switched
  // on and accent for a main action such as scanning.
  const bool lit = look != HeaderLook::plain;
  return ui::IconButton{.key = key,
                        .icon = icon,
                        .onPressed = std::move(onPressed),
                        .tooltip = tooltip,
                        .size = 36,
                        .iconSize = 18,
                        .color = lit ? std::optional<ui::Color>(theme.colors.primary) : std::nullopt,
                        .background = lit ? std::optional<ui::Color>(theme.colors.primary.withOpacity(0.12)) : std::nullopt,
                        .radius = 8};
}

// A missing user or missing tenant permissions means no administrator, so the answer is false
// until the sign-in state holds both.
bool isAdministrator(const AuthState& auth) {
  return auth.user && auth.user->tenantPermissions && auth.user->tenantPermissions->isSuperuser;
}

}  // namespace

void ProductListScreen::initState() {
  // After the first frame the catalogue opens unfiltered, whatever an earlier visit left in the state.
  async::Loop::current().post([this, alive = lifetime()] {
    // The callback runs later from the loop, so it tests the token first: the screen may have
    // closed before its turn came.
    if (alive) read(productsProvider.notifier()).clearFilters();
  });
  // When the server can be reached again the list is reloaded, so rows read before the break do
  // not stay on show.
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, read(productsProvider.notifier()).refresh(), "product list refresh"); },
                      ServerReturnReload::On::serverReturn);
  // Scans while the catalogue shows: a page opened over it (its price lists) keeps its own keys.
  barcodes_ = BarcodeService::instance().listenOnPage(&context(), [this, alive = lifetime()](const std::string& code) {
    if (alive) ui::spawnFor(*this, onBarcodeDetected(code), "scanned product");
  });
}

// Ends what could still call into the screen from outside: the flash timer, the scanner
// subscription and the reload on server return.
void ProductListScreen::dispose() {
  barcodeFlashTimer_.cancel();
  barcodes_.cancel();
  serverReturn_.stop();
}

void ProductListScreen::onScroll() {
  // No test for a further page or a running load is made here; that is left to loadProducts.
  ui::spawnFor(*this, read(productsProvider.notifier()).loadProducts(false), "next product page");
}

ui::Node ProductListScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const ProductsState& state = watch(productsProvider);
  // The rights are gathered once per build and given to both the header and the body, so the two
  // agree on what the user may do. Watching them redraws the page when a right, the sign-in or the
  // MRA setting changes.
  Rights rights{.create = watch(canProvider(AppAction::productCreate)),
                .import = watch(canProvider(AppAction::productImport)),
                .edit = watch(canProvider(AppAction::productEdit)),
                .remove = watch(canProvider(AppAction::productDelete)),
                .administrator = isAdministrator(watch(authProvider)),
                .mraEis = watch(isMraEisIntegrationEnabledProvider)};
  const bool compact = ResponsiveBreakpoints::isMobile(context);
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  const bool dark = context.theme().isDark();
  const KitTones tones = kitTones(context.theme());
  // The list's holder is read when a control is used: a business switch makes a new one.
  auto list = [this]() -> ProductsNotifier& { return read(productsProvider.notifier()); };

  Nodes column{header(context, rights, compact)};
  // The chips bar takes up no room while nothing is filtered. Removing the price chip clears the
  // lower and the upper limit together, since both belong to one chip.
  if (catalogueFiltered(state)) {
    column.push_back(CatalogueActiveFilterChips{
        .state = state,
        .dark = dark,
        .onClearAll = [list] { list().clearFilters(); },
        .onRemoveCategory = [list] { list().filterByCategory(std::nullopt); },
        .onRemoveStockStatus = [list] { list().filterByStockStatus(std::nullopt); },
        .onRemovePriceRange = [list] { list().filterByPriceRange(std::nullopt, std::nullopt); }});
  }
  if (showFilters_) {
    const auto& categories = watch(categoriesProvider);
    // Loading and failed are set only while there are no categories to show. When a reload runs or
    // fails but an earlier list is still held, both stay false and the panel keeps offering that
    // list.
    CatalogueCategories shown{.loading = categories.isLoading() && !categories.valueOrNull(),
                              .failed = categories.hasError() && !categories.valueOrNull()};
    if (const auto* loaded = categories.valueOrNull()) shown.categories = *loaded;
    column.push_back(CatalogueFilterPanel{
        .dark = dark,
        .compact = compact,
        .state = state,
        .categories = std::move(shown),
        .on = {.category = [list](std::optional<std::int64_t> id) { list().filterByCategory(id); },
               .stockStatus = [list](std::optional<std::string> status) { list().filterByStockStatus(std::move(status)); },
               .activeOnly = [list](bool on) { list().toggleShowOnlyActive(on); },
               .priceRange = [list](std::optional<double> min, std::optional<double> max) { list().filterByPriceRange(min, max); }}});
  }
  column.push_back(view<CatalogueWarehouseFilter>(CatalogueWarehouseProps{
      .dark = dark, .compact = compact, .desktop = desktop, .inWarehouseId = state.inWarehouseId,
      .onChosen = [list](std::optional<std::int64_t> id) { list().showWarehouse(id); }}));
  column.push_back(view<CatalogueStatsBar>(CatalogueStatsProps{.loaded = state.products.size(), .totalCount = state.totalCount,
                                                               .isLoading = state.isLoading, .dark = dark, .compact = compact}));
  // The strips above take their own height and the body gets what is left, so the product rows
  // scroll beneath a header that stays in place.
  column.push_back(Expanded{.child = body(context, rights, compact, desktop)});

  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
  // barcodeFlash gives an empty node when there is no message, and then no layer is added. The
  // flash lies over the column as a layer of its own, so its coming and going does not move the
  // rows.
  if (Node flash = barcodeFlash()) layers.push_back(std::move(flash));
  if (rights.create) {
    auto create = [this] { ui::spawnFor(*this, goToCreate(), "new product"); };
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = compact ? Node(FloatingActionButton{.key = "catalog-fab", .icon = "add", .onPressed = create,
                                                                             .tooltip = "New product"})
                                                 : Node(AdaptiveFloatingActionButton{.key = "catalog-fab", .onPressed = create,
                                                                                     .icon = "add", .label = "New product"})});
  }
  return SnackBarHost{.child = Box{.color = tones.canvas, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}

ui::Node ProductListScreen::header(ui::BuildContext& context, const Rights& rights, bool compact) {
  using namespace ui;
  const Theme& theme = context.theme();
  const KitTones tones = kitTones(theme);
  const bool grid = viewMode_ == "grid";
  Node title = Text{.text = "Product catalog", .style = {.size = compact ? 18.0 : 20.0, .weight = 700, .color = tones.strong},
                    .maxLines = 1, .softWrap = false};
  // The icon and tooltip name the view a tap leads to, not the one on show: in grid mode the
  // button reads "List view". The callback looks at viewMode_ again when tapped instead of using
  // the value from this build.
  Node toggle = headerButton(theme, "catalog-view-toggle", grid ? "view_list" : "grid_view", grid ? "List view" : "Grid view",
                             [this] { setState([&] { viewMode_ = viewMode_ == "grid" ? "list" : "grid"; }); });
  Node filters = headerButton(theme, "catalog-filters", "tune", "Filters", [this] { setState([&] { showFilters_ = !showFilters_; }); },
                              showFilters_ ? HeaderLook::active : HeaderLook::plain);
  Node categories = headerButton(theme, "catalog-categories", "category", "Categories", [this] { openRoute("/products/categories"); });
  Node units = headerButton(theme, "catalog-units", "straighten", "Units", [this] { openRoute("/products/units"); });
  Node priceLists = headerButton(theme, "catalog-price-lists", "price_change", "Price lists", [this] { openRoute("/products/price-lists"); });
  Node refresh = headerButton(theme, "catalog-refresh", "refresh", "Refresh", [this] { ui::spawnFor(*this, refreshCatalog(), "catalogue refresh"); });
  Node scan = headerButton(theme, "catalog-scan", "qr_code_scanner", "Scan barcode",
                           [this] { ui::spawnFor(*this, openCameraScanner(), "barcode scan"); }, HeaderLook::accent);
  auto create = [this] { ui::spawnFor(*this, goToCreate(), "new product"); };
  auto import = [this] { ui::spawnFor(*this, goToImport(), "product import"); };
  auto uploadToMra = [this] { ui::spawnFor(*this, uploadMraEisInitialInventory(), "MRA EIS opening inventory"); };
  // The upload is offered only to an administrator of a business with the MRA integration switched
  // on. uploadMraEisInitialInventory asks about the integration again, as it may have changed
  // since the header was drawn.
  const bool offerMraUpload = rights.administrator && rights.mraEis;

  Nodes rows;
  // A narrow page has no room for one line: the title and the add button stay fixed on top, and
  // the other buttons go into a row that scrolls sideways. A wide page puts everything on a single
  // line, with text labels on the import, MRA and create buttons.
  if (compact) {
    Nodes top{Expanded{.child = std::move(title)}};
    if (rights.create) top.push_back(headerButton(theme, "catalog-add", "add", "Add product", create, HeaderLook::accent));
    Nodes buttons{toggle, filters, categories, units, priceLists};
    if (rights.import) buttons.push_back(headerButton(theme, "catalog-import", "upload_file", "Import products", import));
    if (offerMraUpload) {
      // headerButton has no loading look, so a spinner in a box of the same 36 by 36 size takes
      // its place and the neighbours do not shift. It also leaves nothing to tap during the
      // upload. The wide layout uses the loading flag of Button instead.
      buttons.push_back(isUploadingMraEis_
                            ? Node(Box{.width = 36.0, .height = 36.0, .child = Center{.child = CircularProgress{.size = 18, .strokeWidth = 2}}})
                            : headerButton(theme, "catalog-mra-upload", "cloud_upload", "Upload opening inventory to MRA", uploadToMra));
    }
    buttons.push_back(refresh);
    buttons.push_back(scan);
    rows.push_back(Row{.gap = 8, .children = std::move(top)});
    rows.push_back(SidewaysScroll{
                          .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(buttons)}});
  } else {
    Nodes line{Expanded{.child = std::move(title)}, toggle, filters, categories, units, priceLists};
    if (rights.import) {
      line.push_back(Button{.key = "catalog-import", .label = "Import", .icon = "upload_file", .variant = ButtonVariant::outlined,
                            .onPressed = import});
    }
    if (offerMraUpload) {
      line.push_back(Button{.key = "catalog-mra-upload", .label = "MRA inventory", .icon = "cloud_upload",
                            .variant = ButtonVariant::outlined, .onPressed = uploadToMra, .loading = isUploadingMraEis_});
    }
    if (rights.create) {
      line.push_back(Button{.key = "catalog-new", .label = "New product", .icon = "add", .onPressed = create});
    }
    line.push_back(refresh);
    line.push_back(scan);
    rows.push_back(Row{.gap = 6, .children = std::move(line)});
  }
  // Each change of the text goes straight to the notifier, which does the searching; the screen
  // itself filters no rows.
  rows.push_back(TextField{.key = "catalog-search",
                           .controller = &search_,
                           .hint = compact ? "Search products..." : "Search by name, description, or barcode",
                           .prefixIcon = "search",
                           .clearButton = true,
                           .onChanged = [this](const std::string& text) { read(productsProvider.notifier()).searchProducts(text); }});
  return Box{.padding = compact ? EdgeInsets::symmetric(12, 10) : EdgeInsets::only(20, 16, 20, 12), .color = tones.surface,
             .border = Border{.color = tones.border, .width = 0},
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

ui::Node ProductListScreen::body(ui::BuildContext& context, const Rights& rights, bool compact, bool desktop) {
  using namespace ui;
  // A plain read is enough because build already watches this provider and calls body from there;
  // a change of the list therefore redraws this part too.
  const ProductsState& state = read(productsProvider);
  // The skeleton is only for a first load with nothing to show. During a later load the present
  // rows stay and isLoading is passed down with them. Rows also win over an error: state.error is
  // looked at only when the list is empty.
  if (state.products.empty() && state.isLoading) {
    return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 8}};
  }
  const bool dark = context.theme().isDark();
  Node content;
  if (!state.products.empty()) {
    // Opening is set for everyone; the other actions are set only with the matching right and are
    // otherwise left empty. The callbacks pass the product by value into the coroutines, so the
    // row it came from may be rebuilt or dropped while they wait.
    CatalogueActions actions{.open = [this](const Product& product) { openProduct(product); }};
    if (rights.edit) actions.edit = [this](const Product& product) { ui::spawnFor(*this, goToEdit(product), "product edit"); };
    if (rights.create) {
      actions.duplicate = [this](const Product& product) { ui::spawnFor(*this, duplicate(product), "product duplicate"); };
    }
    auto remove = [this](const Product& product) { ui::spawnFor(*this, confirmDelete(product), "product delete"); };
    auto removePermanently = [this](const Product& product) {
      ui::spawnFor(*this, confirmPermanentDelete(product), "product permanent delete");
    };
    // A compact page gets the list even when viewMode_ says "grid"; the mode is kept and counts
    // again once the page is wide.
    if (viewMode_ == "list" || compact) {
      // An administrator gets only the permanent deletion, even when the ordinary delete right is
      // there as well, so a row never carries both.
      if (rights.remove && !rights.administrator) actions.remove = remove;
      if (rights.administrator) actions.removePermanently = removePermanently;
      content = ProductCatalogueList{.key = "catalog-list",
                                     .rows = {.products = state.products, .isLoading = state.isLoading, .hasMore = state.hasMore,
                                              .controller = &scroll_, .dark = dark, .actions = std::move(actions),
                                              .bottomInset = rights.create ? kFabRoom : 0.0}};
    } else {
      // The grid uses the one remove action for either kind of deletion: an administrator's leads
      // to the permanent one, with the administrator flag passed along, and anyone else with the
      // right gets the ordinary one.
      if (rights.administrator) {
        actions.remove = removePermanently;
      } else if (rights.remove) {
        actions.remove = remove;
      }
      content = ProductCatalogueGrid{.key = "catalog-grid",
                                     .rows = {.products = state.products, .isLoading = state.isLoading, .hasMore = state.hasMore,
                                              .controller = &scroll_, .dark = dark, .administrator = rights.administrator,
                                              .actions = std::move(actions), .bottomInset = rights.create ? kFabRoom : 0.0},
                                     .desktop = desktop};
    }
  } else {
    content = emptyState(context, catalogueFiltered(state), state.error);
  }
  // The indicator wraps the empty state as well as the rows, so an empty or failed catalogue can
  // be refreshed in the same way as a full one.
  return WorkspaceRefreshIndicator{.onRefresh = [this] { return refreshCatalog(); }, .child = std::move(content)};
}

ui::Node ProductListScreen::emptyState(ui::BuildContext& context, bool filtered, const std::optional<std::string>& error) {
  using namespace ui;
  const KitTones tones = kitTones(context.theme());
  // An error of nothing but blanks does not count as a failure. A real failure goes before the
  // filters in the icon, title and message, since an empty list then says nothing about what
  // matches.
  const bool failed = error && !trimText(*error).empty();
  const char* icon = failed ? "cloud_off" : filtered ? "search_off" : "inventory_2";
  const std::string title = failed ? "Products could not be loaded" : filtered ? "No products match your filters" : "No products yet";
  const std::string message = failed ? withoutExceptionPrefix(*error)
                              : filtered ? "Try adjusting your filters"
                                         : "Add your first product to get started";
  Nodes buttons;
  // A failure with filters set offers both "Try again" and "Clear filters". Filters without a
  // failure offer only the clearing, and an unfiltered empty catalogue only "Refresh".
  if (failed || !filtered) {
    buttons.push_back(Button{.key = "catalog-empty-refresh", .label = failed ? "Try again" : "Refresh", .icon = "refresh",
                             .onPressed = [this] { ui::spawnFor(*this, read(productsProvider.notifier()).refresh(), "product list refresh"); }});
  }
  if (filtered) {
    buttons.push_back(Button{.key = "catalog-clear-filters", .label = "Clear filters", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { read(productsProvider.notifier()).clearFilters(); }});
  }
  return Scroll{.key = "catalog-empty",
                .child = Box{.padding = EdgeInsets::symmetric(24, 48),
                             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = icon, .size = 48, .color = tones.muted},
                                                          Text{.text = title, .style = {.size = 17, .weight = 700, .color = tones.strong},
                                                               .align = TextAlign::center},
                                                          Text{.text = message, .style = {.size = 14, .color = tones.muted},
                                                               .align = TextAlign::center},
                                                          Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::center,
                                                               .children = std::move(buttons)}}}}};
}

ui::Node ProductListScreen::barcodeFlash() const {
  using namespace ui;
  if (!barcodeFlash_) return {};
  const Color colour = barcodeFlashIsError_ ? kRed : kGreen;
  // The box key joins the text and the kind, so "Found: Rice" and "Opening Rice" are different
  // children to the CrossFade, and so is the same text turning from success to error.
  return Positioned{.left = 0.0, .top = 60.0, .right = 0.0,
                    .child = Center{.child = CrossFade{
                                        .duration = std::chrono::milliseconds(200),
                                        .child = Box{.key = *barcodeFlash_ + (barcodeFlashIsError_ ? "#error" : "#ok"),
                                                     .padding = EdgeInsets::symmetric(18, 10), .color = colour,
                                                     .radius = BorderRadius::all(24),
                                                     .shadows = {Shadow{.color = colour.withOpacity(0.35), .offset = {0, 4}, .blur = 12}},
                                                     .child = Text{.key = "catalog-barcode-flash", .text = *barcodeFlash_,
                                                                   .style = {.size = 13, .weight = 600, .color = Color::rgb(0xFFFFFF)}}}}}};
}

// ---- actions ----

void ProductListScreen::openRoute(const std::string& location) {
  // Without a route page or router around the screen the tap does nothing. Nothing waits for the
  // pushed page here, so coming back from it does not reload the list, unlike the create, import
  // and edit paths.
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  async::spawn(page->router->push(location), "catalogue page");
}

void ProductListScreen::openProduct(const Product& product) {
  // A product without an id has no page of its own and is ignored; id 42 opens "/products/42".
  if (product.id) openRoute("/products/" + std::to_string(*product.id));
}

async::Task<void> ProductListScreen::refreshCatalog() {
  // The dashboard figures come from a provider of their own, which a reload of the list does not
  // touch here; without this step a refresh would leave them as they were.
  invalidate(productDashboardStatsProvider);
  co_await read(productsProvider.notifier()).refresh();
}

async::Task<void> ProductListScreen::goToCreate() { co_await openAndRefreshOnTrue("/products/create"); }

async::Task<void> ProductListScreen::goToImport() { co_await openAndRefreshOnTrue("/products/bulk-import"); }

// Opens a page and reloads the list only when that page reports true, so backing out of the create
// or import page costs no request. The location is taken by value because the coroutine still
// needs it after the caller's temporary string is gone.
async::Task<void> ProductListScreen::openAndRefreshOnTrue(std::string location) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) co_return;
  const auto alive = lifetime();
  const bool done = co_await pushForTrue(page->router, std::move(location));
  if (alive && done) co_await read(productsProvider.notifier()).refresh();
}

async::Task<void> ProductListScreen::goToEdit(Product product) {
  if (!product.id) co_return;
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) co_return;
  const auto alive = lifetime();
  // The result of the edit page is not looked at: the list is reloaded after each return, saved or
  // not.
  co_await page->router->push("/products/" + std::to_string(*product.id) + "/edit");
  if (!alive) co_return;
  co_await read(productsProvider.notifier()).refresh();
}

async::Task<void> ProductListScreen::confirmDelete(Product product) {
  // The right is asked again at the moment of the tap, because it may have changed since the row
  // was drawn with its delete action.
  if (!read(hasPermissionProvider(std::string("delete_product")))) {
    AppSnackBar::showError(context(), "You do not have permission to delete products.");
    co_return;
  }
  if (!product.id || busy_.contains(*product.id)) co_return;
  const std::int64_t id = *product.id;
  const auto alive = lifetime();
  const std::string question = "This will permanently delete \"" + product.name +
                               "\" only if it has no sales, purchase, stock, or vertical records. Products with history "
                               "should be deactivated instead.";
  const auto answer = co_await confirmDeletion(context(), "Delete product?", question);
  // The token comes first, as busy_ is a member and must not be touched once the screen is gone.
  // No answer counts as no. busy_ is tested a second time because the id is not marked while the
  // question is open, so another action on the same product may have started meanwhile.
  if (!alive || !answer || !*answer || busy_.contains(id)) co_return;
  busy_.insert(id);
  ProductsNotifier& list = read(productsProvider.notifier());
  const bool deleted = co_await list.deleteProduct(id);
  // A closed screen needs no erase, since busy_ goes with it, and has no context left for a
  // message. While the screen lives, the id is freed before the outcome is shown, so the user can
  // try again after a failure.
  if (!alive) co_return;
  busy_.erase(id);
  if (deleted) {
    AppSnackBar::showSuccess(context(), "Product deleted");
  } else {
    showWriteFailure("Product could not be deleted");
  }
}

// Runs like confirmDelete, with the same double test of busy_, but the gate is being an
// administrator instead of the delete_product permission, and the question and the notifier call
// are those of the permanent deletion.
async::Task<void> ProductListScreen::confirmPermanentDelete(Product product) {
  if (!isAdministrator(read(authProvider))) {
    AppSnackBar::showError(context(), "Only a business administrator can permanently delete a product.");
    co_return;
  }
  if (!product.id || busy_.contains(*product.id)) co_return;
  const std::int64_t id = *product.id;
  const auto alive = lifetime();
  const auto answer = co_await confirmPermanentProductDeletion(context(), product.name);
  if (!alive || !answer || !*answer || busy_.contains(id)) co_return;
  busy_.insert(id);
  ProductsNotifier& list = read(productsProvider.notifier());
  const bool deleted = co_await list.permanentlyDeleteProduct(id);
  if (!alive) co_return;
  busy_.erase(id);
  if (deleted) {
    AppSnackBar::showSuccess(context(), "\"" + product.name + "\" was permanently deleted.");
  } else {
    showWriteFailure("Product could not be permanently deleted.");
  }
}

// Tells why a write failed, using the fallback text given by the caller. The reason is taken from
// the notifier's last write, so call this right after the failed one, before another write is
// awaited.
void ProductListScreen::showWriteFailure(const char* fallback) {
  ProductsNotifier& list = read(productsProvider.notifier());
  // The answer was lost, or the product moved on meanwhile (a 409): the list is read again, to show what the
  // server holds.
  if (failureLeavesPageStale(list.lastWriteFailure())) ui::spawnFor(*this, list.refresh(), "product list refresh");
  AppSnackBar::showError(context(), list.lastWriteFailureText(fallback));
}

async::Task<void> ProductListScreen::duplicate(Product product) {
  if (!product.id || busy_.contains(*product.id)) co_return;
  const std::int64_t id = *product.id;
  const auto alive = lifetime();
  // There is no question to wait for, so the id is marked at once: a second tap while the first
  // copy is being made ends at the test above and makes no second copy.
  busy_.insert(id);
  ProductsNotifier& list = read(productsProvider.notifier());
  const std::optional<Product> copy = co_await list.duplicateProduct(id);
  if (!alive) co_return;
  busy_.erase(id);
  if (copy) {
    AppSnackBar::showSuccess(context(), "Product duplicated: " + copy->name);
  } else {
    showWriteFailure("Product could not be duplicated");
  }
}

async::Task<void> ProductListScreen::openCameraScanner() {
  const auto alive = lifetime();
  const auto code = co_await BarcodeService::instance().showCameraScanner(context());
  // A closed scanner gives no code and is ignored. An empty code is dropped too, as the exact
  // comparison in findScannedProduct would match it to a product with an empty SKU or barcode.
  if (!alive || !code || code->empty()) co_return;
  co_await onBarcodeDetected(*code);
}

async::Task<void> ProductListScreen::onBarcodeDetected(std::string code) {
  const auto alive = lifetime();
  // The loaded rows are searched first, so a scan of a listed product opens it without a request.
  // Only a miss asks the server, which may know products that are on a later page or filtered out.
  // The product is held as a copy, so the refresh below cannot change it.
  std::optional<Product> found = findScannedProduct(read(productsProvider).products, code);
  if (!found) {
    std::shared_ptr<ProductRepository> repository = read(productRepositoryProvider);
    bool failed = false;
    try {
      found = co_await repository->getProductByBarcode(code);
    } catch (const std::exception&) {
      // The failure is only noted here, so that both outcomes pass the same lifetime test before
      // the screen is touched. A lookup that throws and one that finds nothing then show the same
      // message.
      failed = true;
    }
    if (!alive) co_return;
    if (failed || !found) {
      showBarcodeFlash("Product not found: " + code, true);
      co_return;
    }
    showBarcodeFlash("Found: " + found->name, false);
    // The list is brought up to date before the product's page opens. The wait can be long enough
    // for the user to leave, hence the second lifetime test.
    co_await read(productsProvider.notifier()).refresh();
    if (!alive) co_return;
  }
  if (!found->id) {
    showBarcodeFlash("Product not found: " + code, true);
    co_return;
  }
  openProduct(*found);
  showBarcodeFlash("Opening " + found->name, false);
}

// Shows a message for kBarcodeFlashTime. When the time is up only the text is cleared:
// barcodeFlash draws nothing without it, so the error flag can keep its old value until the next
// message sets both.
void ProductListScreen::showBarcodeFlash(std::string text, bool error) {
  setState([&] {
    barcodeFlash_ = std::move(text);
    barcodeFlashIsError_ = error;
  });
  barcodeFlashTimer_ = async::Loop::current().startTimer(kBarcodeFlashTime, [this, alive = lifetime()] {
    if (alive) setState([&] { barcodeFlash_.reset(); });
  });
}

async::Task<void> ProductListScreen::uploadMraEisInitialInventory() {
  // Two flags guard the flow. mraEisFlowRunning_ covers all of it, the dialogs included, so a
  // second tap cannot open a second register choice; isUploadingMraEis_ covers only the upload and
  // drives the spinner. Each early return on a living screen has to reset the first flag, or the
  // button would do nothing from then on.
  if (mraEisFlowRunning_ || isUploadingMraEis_) co_return;
  const auto alive = lifetime();
  mraEisFlowRunning_ = true;
  bool enabled = read(isMraEisIntegrationEnabledProvider);
  // A false flag may only mean that the integrations have not been loaded yet, so they are fetched
  // once and the flag is read again before the user is turned away.
  if (!enabled) {
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    try {
      co_await config.getIntegrations();
    } catch (const std::exception&) {
      // The flag below decides.
    }
    if (!alive) co_return;
    enabled = read(isMraEisIntegrationEnabledProvider);
  }
  if (!enabled) {
    mraEisFlowRunning_ = false;
    AppSnackBar::showError(context(), "Enable MRA EIS before uploading initial inventory.");
    co_return;
  }
  const auto integration = read(mraEisIntegrationProvider);
  // Production is ruled out before the register is asked for, so the user is not led through two
  // dialogs to a refusal.
  if (isMraEisProductionConfig(integration ? integration->config : std::nullopt)) {
    mraEisFlowRunning_ = false;
    AppSnackBar::showError(context(), "Opening inventory upload is disabled in production. Switch MRA EIS to Sandbox/UAT for testing.");
    co_return;
  }
  std::shared_ptr<POSSessionRepository> registers = read(posSessionRepositoryProvider);
  const std::optional<Register> chosen = co_await selectMraEisRegister(context(), registers);
  if (!alive) co_return;
  // Closing the register choice ends the flow without a message, and so does a register without an
  // id, since the upload is addressed by that id.
  if (!chosen || !chosen->id) {
    mraEisFlowRunning_ = false;
    co_return;
  }
  const bool confirmed = co_await confirmMraEisUpload(context(), chosen->name);
  if (!alive) co_return;
  if (!confirmed) {
    mraEisFlowRunning_ = false;
    co_return;
  }
  // This flag goes through setState because the header draws it; mraEisFlowRunning_ is set
  // plainly, as nothing on the page shows it.
  setState([&] { isUploadingMraEis_ = true; });
  std::shared_ptr<ProductRepository> repository = read(productRepositoryProvider);
  std::optional<nlohmann::json> answer;
  std::string failure;
  try {
    // If the call throws, answer stays empty and failure holds the reason; the two are told apart
    // by answer alone, after the lifetime test.
    answer = co_await repository->uploadMraEisInitialInventory(*chosen->id);
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
  }
  if (!alive) co_return;
  if (answer) {
    AppSnackBar::showSuccess(context(), mraEisUploadSummary(*answer));
  } else {
    AppSnackBar::showError(context(), "MRA EIS inventory upload failed: " + failure);
  }
  // Both flags are cleared after success and failure alike, so the upload can be started again;
  // the second one redraws the header without its spinner.
  mraEisFlowRunning_ = false;
  setState([&] { isUploadingMraEis_ = false; });
}
