/*
 * Shows the form for adjusting one product's stock and submits it as a single keyed write. Each
 * build watches the product, the warehouses and the reasons, while the user's choices live in
 * members changed through setState. Building the form can post two follow-ups, one filling in
 * missing defaults and one reading the warehouse's stock figure. Saving checks the input, sends
 * the payload, marks the stock figures stale and then leaves, stays or opens the approval
 * workflow, depending on the answer. The coroutines take lifetime() before their first wait and
 * test it before touching the screen again.
 */
#include "screens/products/stock_adjustment_screen.hpp"

#include <algorithm>
#include <any>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/components/page_states.hpp"
#include "core/utils/json.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/quick_add_field.hpp"
#include "core/widgets/tones.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/products/product_detail_screen.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "screens/shared/widgets/workflow_object_panel.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;

// A request without a readable productId opens the screen with product 0; the route itself shows
// the product list in that case.
const ScreenRegistration<StockAdjustmentScreen> kStockAdjustmentScreen{
    ScreenModule::productLists, [](const ScreenRequest& request) {
      return ui::view<StockAdjustmentScreen>(StockAdjustmentProps{.productId = request.id("productId").value_or(0)});
    }};

using tones::kGreen;
using tones::kRed;
using tones::kAmber;

ui::Node sectionTitle(const char* text) {
  return ui::Text{.text = text, .style = {.size = 14, .weight = 600}};
}

}  // namespace

// createKey_ receives a function that makes keys, not a finished key. save() passes it to
// keyedCreate before the write and to settleCreate after it.
StockAdjustmentScreen::StockAdjustmentScreen()
    : createKey_([] { return WarehouseRepository::createKey("stock_adjustment"); }) {}

void StockAdjustmentScreen::snack(const std::string& message, ui::Color colour) {
  // Needs the live view's context, so a coroutine has to test lifetime() after a wait before it
  // calls this.
  AppSnackBar::showTinted(context(), message, colour);
}

ui::Node StockAdjustmentScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const auto& product = watch(productProvider(props().productId));
  const RoutePageInfo* page = context.find<RoutePageInfo>();
  Node leading;
  // Without a router around the screen there is nothing to go back to, and the bar is shown
  // without a button.
  if (page && page->router) {
    AppRouter* router = page->router;
    leading = IconButton{.key = "stock-adjustment-back", .icon = "arrow_back",
                         .onPressed = [router] { async::spawn(router->backDispatcher().dispatch(), "adjustment back"); },
                         .enabled = !saving_, .tooltip = "Back"};
  }
  Node content;
  // A reload shows the skeleton even while the old product is still held. The typed text and the
  // choices survive it because they are kept in members, not in the form's widgets.
  if (const Product* loaded = product.valueOrNull(); loaded && !product.isLoading()) {
    content = body(context, *loaded);
  } else if (product.hasError() && !product.isLoading()) {
    content = Center{.child = Column{
                         .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                         .children = {Icon{.name = "error_outline", .size = 48, .color = kRed},
                                      Text{.text = "Error loading product: " + withoutExceptionPrefix(product.errorMessage())},
                                      Button{.key = "stock-adjustment-retry", .label = "Retry", .onPressed = [this] {
                                               invalidate(productProvider(props().productId));
                                             }}}}};
  } else {
    content = SkeletonScreen{};
  }
  return heldWhileSaving(saving_, Box{.color = context.theme().scaffoldBackground,
                                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                      .children = {AppBar{.title = "Adjust Stock", .leading = leading},
                                                                   Expanded{.child = std::move(content)}}}});
}

ui::Node StockAdjustmentScreen::typeSelector() {
  using namespace ui;
  struct Tile {
    AdjustmentType type;
    const char* icon;
    const char* label;
    Color colour;
  };
  const Tile tiles[] = {{AdjustmentType::add, "add_circle_outline", "Add Stock", kGreen},
                        {AdjustmentType::subtract, "remove_circle_outline", "Remove Stock", kRed},
                        {AdjustmentType::set, "edit", "Set to", kAmber}};
  Nodes row;
  for (const auto& tile : tiles) {
    const bool selected = type_ == tile.type;
    // Copied out of the tile so that the callback holds a value; the tiles array ends with this
    // call, long before a tap.
    const AdjustmentType type = tile.type;
    // A tap changes only the type. The next build filters the reasons again and may replace a
    // reason that no longer fits, while the typed quantity stays as it is.
    row.push_back(Expanded{.child = Tappable{
                               .key = "adjustment-type-" + adjustmentTypeKey(type),
                               .onTap = [this, type] { setState([&] { type_ = type; }); },
                               .label = tile.label,
                               .child = Box{.padding = EdgeInsets::all(12),
                                            .color = selected ? tile.colour.withOpacity(0.12) : Color{},
                                            .border = {.color = selected ? tile.colour : Color::rgb(0xE2E8F0), .width = selected ? 2.0 : 1.0},
                                            .radius = BorderRadius::all(10),
                                            .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::center,
                                                            .mainAxisSize = MainAxisSize::min,
                                                            .children = {Icon{.name = tile.icon, .color = tile.colour},
                                                                         Text{.text = tile.label}}}}}});
  }
  return Row{.gap = 8, .children = std::move(row)};
}

void StockAdjustmentScreen::selectDefaultsIfNeeded(const std::vector<AdjustmentWarehouseChoice>& warehouses,
                                                   const std::vector<json>& fitting) {
  const AdjustmentDefaults defaults = adjustmentDefaults(warehouses, fitting, warehouseId_, reasonId_);
  // This ends the cycle: once the posted picks are in place, the next build finds both choices
  // kept, gets no defaults and posts nothing more.
  if (!defaults.warehouseId && !defaults.reasonId) return;
  // Runs from within a build, so the change of state is posted to the loop and applied afterwards;
  // by then the screen may be gone, hence the lifetime check.
  async::Loop::current().post([this, alive = lifetime(), defaults] {
    if (!alive) return;
    setState([&] {
      if (defaults.warehouseId) {
        warehouseId_ = defaults.warehouseId;
        // The figure belongs to the previous warehouse. Cleared, it lets the header and the
        // preview fall back to the product's own quantity until the new read is done.
        warehouseStock_.reset();
      }
      if (defaults.reasonId) reasonId_ = defaults.reasonId;
    });
  });
}

ui::Node StockAdjustmentScreen::body(ui::BuildContext&, const Product& product) {
  using namespace ui;
  const WarehousesState& warehouses = watch(warehousesProvider);
  const auto& reasons = watch(adjustmentReasonsProvider);
  const std::vector<json> fitting =
      reasons.valueOrNull() ? fittingAdjustmentReasons(*reasons.valueOrNull(), type_) : std::vector<json>{};
  std::vector<AdjustmentWarehouseChoice> choices;
  for (const auto& warehouse : warehouses.warehouses) choices.push_back({warehouse.id, warehouse.isDefault});
  // While the reasons load again (after a quick creation) the old list lacks the new reason: the chosen
  // reason is only replaced by a fitting one once the list has settled.
  selectDefaultsIfNeeded(choices, reasons.isLoading() ? std::vector<json>{} : fitting);
  // The flag forces a first pass, since both ids can start out empty and would compare equal. The
  // flag and the id are recorded before posting, so rebuilds in the meantime do not start the same
  // read again.
  if (stockWarehouse_ != warehouseId_ || !stockReadStarted_) {
    stockReadStarted_ = true;
    stockWarehouse_ = warehouseId_;
    // The product is captured by value because the reference given to this build need not last
    // until the posted call runs.
    async::Loop::current().post([this, alive = lifetime(), product] {
      if (alive) ui::spawnFor(*this, loadWarehouseStock(product), "warehouse stock");
    });
  }

  const std::string unit = product.formattedUnit();
  // The header and the preview share this base. With 20 in total and 8 in the warehouse, removing
  // 5 previews 15 until the warehouse figure arrives, then 3.
  const double base = warehouseStock_.value_or(product.stockQuantity);
  std::string chip = "Current Stock: " + formatQuantity(product.stockQuantity) + " " + unit;
  // The warehouse is named only when the chosen id is in the current list; until then the chip
  // shows the product's total.
  const auto chosen = std::find_if(warehouses.warehouses.begin(), warehouses.warehouses.end(),
                                   [&](const WarehouseListItem& w) { return warehouseId_ && w.id == *warehouseId_; });
  if (chosen != warehouses.warehouses.end()) chip = "In " + chosen->name + ": " + formatQuantity(base) + " " + unit;

  Nodes column;
  column.push_back(Row{.gap = 12, .children = {productPicture(product, 60, 8),
                                               Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text{.text = product.name, .style = {.size = 16, .weight = 600}},
                                                                                     pillBadge(chip, kGreen)}}}}});
  column.push_back(sectionTitle("Adjustment Type"));
  column.push_back(typeSelector());

  column.push_back(sectionTitle("Warehouse"));
  std::vector<DropdownOption> warehouseOptions;
  for (const auto& warehouse : warehouses.warehouses) {
    warehouseOptions.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name,
                                .subtitle = warehouse.code,
                                .searchText = warehouse.name + " " + warehouse.code + " " + warehouse.city + " " + warehouse.country});
  }
  // The key contains the chosen id, so a warehouse picked as a default, and not through this
  // dropdown, also comes with a new key.
  column.push_back(SearchableDropdownField{
      .key = "adjustment-warehouse-" + (warehouseId_ ? std::to_string(*warehouseId_) : std::string("none")),
      .options = std::move(warehouseOptions),
      .value = warehouseId_ ? std::optional<std::string>(std::to_string(*warehouseId_)) : std::nullopt,
      .onChanged = [this](const std::optional<std::string>& value) {
        // Ids travel through the dropdown as text: "12" is wrapped as JSON and parsed back to 12.
        // Clearing the choice leaves no warehouse, and the next build then picks a default again
        // if there are any warehouses.
        setState([&] {
          warehouseId_ = value ? adjustmentAsInt(json(*value)) : std::nullopt;
          warehouseStock_.reset();
        });
      },
      .hintText = "Select warehouse",
      .searchHintText = "Search warehouses"});

  column.push_back(sectionTitle("Adjustment Reason"));
  auto quickCreate = [this] { ui::spawnFor(*this, quickCreateReason(), "adjustment reason"); };
  // The progress line and the error row appear only when there is no list at all; during a reload,
  // or after a failed one that kept the old list, the dropdown stays usable.
  if (reasons.isLoading() && !reasons.valueOrNull()) {
    column.push_back(LinearProgress{.height = 2});
  } else if (reasons.hasError() && !reasons.valueOrNull()) {
    column.push_back(Row{.gap = 8, .children = {Icon{.name = "warning_amber", .color = kRed},
                                                Text{.text = "Could not load reasons", .style = {.color = kRed}},
                                                Button{.key = "adjustment-reasons-retry", .label = "Retry", .variant = ButtonVariant::text,
                                                       .onPressed = [this] { invalidate(adjustmentReasonsProvider); }}}});
  } else {
    std::vector<DropdownOption> options;
    for (const auto& reason : fitting) {
      // Leaves out reasons without an integer id, the same rule adjustmentDefaults follows, so a
      // default it picks from this list is also among the options.
      const auto id = reason.is_object() && reason.contains("id") ? adjustmentAsInt(reason["id"]) : std::nullopt;
      if (id) options.push_back({.value = std::to_string(*id), .label = adjustmentReasonLabel(reason)});
    }
    // An empty set of options can also mean that reasons exist but none fits the chosen type; both
    // cases offer to add one.
    if (!options.empty()) {
      column.push_back(QuickAddField{
          .field = SearchableDropdownField{
              .key = "adjustment-reason-" + (reasonId_ ? std::to_string(*reasonId_) : std::string("none")),
              .options = std::move(options),
              .value = reasonId_ ? std::optional<std::string>(std::to_string(*reasonId_)) : std::nullopt,
              .onChanged = [this](const std::optional<std::string>& value) {
                setState([&] { reasonId_ = value ? adjustmentAsInt(json(*value)) : std::nullopt; });
              },
              .hintText = "Select adjustment reason",
              .searchHintText = "Search reasons"},
          .tooltip = "Add adjustment reason",
          .onPressed = quickCreate});
    } else {
      column.push_back(Box{.padding = EdgeInsets::all(12), .border = {.color = Color::rgb(0xE2E8F0), .width = 1},
                           .radius = BorderRadius::all(8),
                           .child = Row{.gap = 8, .children = {Icon{.name = "info_outline"},
                                                               Expanded{.child = Text{.text = "No adjustment reasons found."}},
                                                               Button{.key = "adjustment-reason-add", .label = "Add reason",
                                                                      .variant = ButtonVariant::text, .onPressed = quickCreate}}}});
    }
  }

  column.push_back(sectionTitle("Quantity"));
  // Text that does not read as a number counts as 0, so the preview shows the unchanged base for
  // add and subtract, and 0 for set.
  const double preview = adjustmentPreview(
      base, type_, readTypedNumber(quantity_.text()));
  // The text itself lives in quantity_, so the field's empty setState is there only to rebuild and
  // work out the preview again with each change.
  column.push_back(Row{
      .gap = 12,
      .children = {Expanded{.child = TextField{.key = "adjustment-quantity", .controller = &quantity_,
                                               .hint = type_ == AdjustmentType::set ? "New total quantity" : "Enter quantity",
                                               .suffix = Text{.text = unit}, .filters = {numberEntryFilter()},
                                               .onChanged = [this](const std::string&) { setState([] {}); }}},
                   Box{.padding = EdgeInsets::all(10), .color = (preview >= 0 ? kGreen : kRed).withOpacity(0.1),
                       .radius = BorderRadius::all(8),
                       .child = Column{.mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.text = "New Stock", .style = {.size = 12}},
                                                    Text{.key = "adjustment-preview", .text = formatQuantity(preview) + " " + unit,
                                                         .style = {.weight = 600, .color = preview >= 0 ? kGreen : kRed}}}}}}});
  column.push_back(sectionTitle("Note (Optional)"));
  column.push_back(TextField{.key = "adjustment-note", .controller = &note_,
                             .hint = "Add any additional notes about this adjustment...", .multiline = true,
                             .minLines = 3, .maxLines = 3});
  // Stays visible until the next save gets past its quantity check or a newly created reason
  // clears it.
  if (error_) {
    column.push_back(Box{.key = "adjustment-error", .padding = EdgeInsets::all(12), .color = kRed.withOpacity(0.08),
                         .radius = BorderRadius::all(8), .child = Text{.text = *error_, .style = {.color = kRed}}});
  }
  // The product is copied into the handler, so the save works on the figures shown when the button
  // was built.
  column.push_back(Button{.key = "adjustment-apply", .label = "Apply Adjustment",
                          .onPressed = saving_ ? std::function<void()>()
                                               : std::function<void()>([this, product] { ui::spawnFor(*this, save(product), "stock adjustment"); }),
                          .loading = saving_, .expand = true});
  return Scroll{.padding = EdgeInsets::all(16),
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min, .children = std::move(column)}};
}

async::Task<void> StockAdjustmentScreen::loadWarehouseStock(Product product) {
  // The warehouse is noted at the start because the user can choose another while the reads below
  // are waiting.
  const auto warehouse = warehouseId_;
  if (!warehouse || !product.id) co_return;
  const auto alive = lifetime();
  auto& stock = LocalDbService::instance().area<LocalStock>();
  std::vector<double> onHand;
  bool elsewhere = false;
  try {
    // The wait happens once, in the range expression, and the loop body touches only locals, so a
    // single lifetime check after the loop is enough.
    for (const auto& line : co_await stock.getStockItemMaps(*warehouse, *product.id)) {
      onHand.push_back(LocalDbService::toDouble(line.value("quantity_on_hand", json())));
    }
    if (!alive) co_return;
    if (onHand.empty()) {
      // Asked without a warehouse only when this one has no lines, to tell a product stocked
      // elsewhere, which shows 0 here, from one with no lines at all, which shows its own
      // quantity.
      const auto anywhere = co_await stock.getStockItemMaps(std::nullopt, *product.id);
      if (!alive) co_return;
      elsewhere = !anywhere.empty();
    }
  } catch (const std::exception&) {
    co_return;  // the header keeps the product's own figure
  }
  // If the user moved from warehouse 1 to 2 during the read, the result for 1 is dropped; the
  // build that saw the change has posted a read for 2.
  if (!alive || warehouseId_ != warehouse) co_return;
  const double figure = adjustmentWarehouseStock(onHand, elsewhere, product.stockQuantity);
  setState([&] { warehouseStock_ = figure; });
}

async::Task<void> StockAdjustmentScreen::quickCreateReason() {
  const auto alive = lifetime();
  // Proposes the direction that fits the current type. The user may still choose the opposite one,
  // and then the new reason is replaced by the first fitting one, if there is one, once the list
  // has loaded again.
  const std::string direction =
      type_ == AdjustmentType::add ? "increase" : (type_ == AdjustmentType::subtract ? "decrease" : "both");
  std::vector<QuickCreateField> fields{
      {.key = "name", .label = "Name", .required = true, .hint = "e.g. Damaged stock"},
      {.key = "direction", .label = "Direction", .type = QuickCreateFieldType::dropdown, .initialValue = direction,
       .options = {{"both", "Both (increase & decrease)"}, {"increase", "Increase only"}, {"decrease", "Decrease only"}}},
      {.key = "requires_approval", .label = "Requires approval", .type = QuickCreateFieldType::toggle}};
  auto repository = read(warehouseRepositoryProvider);
  // The dialog's one key: added again after a lost answer, the same reason goes under it.
  auto key = std::make_shared<WriteKey>("adjustment-reason");
  std::function<async::Task<std::optional<json>>(QuickCreateValues)> create =
      [repository, key](QuickCreateValues values) -> async::Task<std::optional<json>> {
    json payload = json::object();
    payload["name"] = trimText(values.value("name", std::string()));
    payload["code"] = "";
    // The dialog's values are loose JSON, and reading one as the wrong type throws, so each type
    // is tested first; the fallbacks are "both" and no approval.
    payload["direction"] = values["direction"].is_string() ? values["direction"].get<std::string>() : std::string("both");
    payload["requires_approval"] = values["requires_approval"].is_boolean() && values["requires_approval"].get<bool>();
    payload["is_active"] = true;
    // The payload is copied in and the key arrives as an argument, which leaves it to
    // dialogKeyedCreate to decide under which key the reason is sent.
    std::function<async::Task<json>(std::string)> send = [repository, payload](std::string sentKey) {
      return repository->createAdjustmentReason(payload, std::move(sentKey));
    };
    co_return co_await dialogKeyedCreate<json>(key, payload, WarehouseRepository::kAdjustmentReasonsPath, std::move(send));
  };
  const std::optional<json> created =
      co_await showQuickCreateOptionDialog<json>(context(), std::move(fields), "rule", create, "Add Adjustment Reason");
  // Nothing is created when the dialog is closed without a result, and the previous reason stays
  // chosen.
  if (!alive || !created) co_return;
  const bool waitsOnDevice = co_await WarehouseRepository::reasonWaitsOnDevice(*created);
  if (!alive) co_return;
  invalidate(adjustmentReasonsProvider);
  setState([&] {
    // An answer without a readable id clears the choice; the first fitting reason is then picked
    // when the list has settled.
    reasonId_ = created->is_object() && created->contains("id") ? adjustmentAsInt((*created)["id"]) : std::nullopt;
    error_.reset();
  });
  showSavedOrKept(context(), waitsOnDevice, "Adjustment reason added");
}

void StockAdjustmentScreen::leave(std::int64_t productId) {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  // With a page underneath, it is uncovered and handed true. Opened directly by its address, the
  // screen has none, so the product's detail page is opened in its place.
  if (page->router->canPop()) {
    page->router->pop(true);
  } else {
    page->router->go("/products/" + std::to_string(productId));
  }
}

async::Task<void> StockAdjustmentScreen::save(Product product) {
  // Stops a second press that arrives before the rebuild has taken the handler off the button.
  if (saving_) co_return;
  const auto alive = lifetime();
  const std::optional<double> quantity =
readTypedNumber(quantity_.text());
  // Checked before saving_ is set, so there is nothing to undo here. From the next setState on,
  // each early exit has to clear saving_ itself, or the form would stay held.
  if (adjustmentQuantityRefused(quantity, type_)) {
    snack("Please enter a valid quantity", kRed);
    co_return;
  }
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  const auto& reasons = read(adjustmentReasonsProvider);
  if (reasons.isLoading() && !reasons.valueOrNull()) {
    setState([&] { saving_ = false; });
    snack("Please wait - loading adjustment reasons", kAmber);
    co_return;
  }
  // Copied because the checks below search the list independently of what the provider holds
  // later.
  const std::vector<json> all = reasons.valueOrNull() ? *reasons.valueOrNull() : std::vector<json>{};
  if (all.empty()) {
    setState([&] {
      saving_ = false;
      error_ = "No adjustment reasons available. Add reasons in warehouse settings.";
    });
    snack("No adjustment reasons configured", kRed);
    co_return;
  }
  // When both are missing, the warehouse is reported first, and the reason only on the next
  // attempt.
  if (!warehouseId_ || !reasonId_) {
    const std::string problem = !warehouseId_ ? "Please select a warehouse" : "Please select an adjustment reason";
    setState([&] {
      saving_ = false;
      error_ = problem;
    });
    snack(problem, kRed);
    co_return;
  }
  const auto reason = std::find_if(all.begin(), all.end(), [&](const json& r) {
    return r.is_object() && r.contains("id") && adjustmentAsInt(r["id"]) == reasonId_;
  });
  // The form lists only fitting reasons, but a press right after a change of type can come before
  // the posted default has replaced the old reason. Only a reason found in the list is refused
  // here.
  if (type_ != AdjustmentType::set && reason != all.end() && !adjustmentReasonFits(*reason, type_)) {
    const std::string text = adjustmentReasonMismatchText(reason->value("name", std::string()), type_);
    setState([&] {
      saving_ = false;
      error_ = text;
    });
    co_return;
  }
  // Both ids are copied into locals because the refresh after the write needs them even when the
  // screen, and its members with it, has gone.
  const std::int64_t warehouseId = *warehouseId_;
  const std::int64_t productId = product.id.value_or(props().productId);
  json payload = stockAdjustmentPayload(warehouseId, *reasonId_, productId, type_, *quantity, note_.text());
  const KeyedCreate attempt = keyedCreate(createKey_, payload);
  // No key means that an earlier attempt may already have been recorded, so nothing is sent and
  // the user is told so.
  if (!attempt.key) {
    setState([&] {
      saving_ = false;
      error_ = kCreateMayHaveBeenRecorded;
    });
    snack(kCreateMayHaveBeenRecorded, kRed);
    co_return;
  }
  json answer;
  std::optional<std::string> failure;
  std::exception_ptr failed;
  // Fetched before the wait, since context() must not be used afterwards if the screen has closed
  // in the meantime.
  state::Container& providers = containerOf(context());
  try {
    auto repository = read(warehouseRepositoryProvider);
    answer = co_await repository->createStockAdjustment(std::move(payload), *attempt.key);
  } catch (const std::exception& error) {
    // The exception is kept beside its text because failureLeavesPageStale and settleCreate judge
    // the exception itself.
    failed = std::current_exception();
    failure = writeFailureText(error);
  }
  // Adjusted (here or on the server), or perhaps adjusted with its answer lost: the stock figures and the
  // open stock lists read again, also when this screen has gone.
  if (!failure || failureLeavesPageStale(failed)) {
    providers.invalidate(warehouseStockItemsProvider(warehouseId));
    stockWriteDone(providers, StockMovedIn::device, std::set<std::int64_t>{productId});
  }
  if (!alive) co_return;
  // Comes after the lifetime check because createKey_ is a member; on success `failed` is null.
  settleCreate(createKey_, failed, kAnyReadBack);
  // An empty text would leave the error box and the snack bar blank, so a general message takes
  // its place.
  if (failure && failure->empty()) failure = "Failed to submit stock adjustment";
  setState([&] {
    saving_ = false;
    error_ = failure;
  });
  if (failure) {
    snack(*failure, kRed);
    co_return;
  }
  invalidate(workflowSummaryProvider);
  // The product is read again too, so if the screen stays open, its form returns with a newly
  // loaded quantity.
  invalidate(productProvider(props().productId));

  const AdjustmentAnswer ended = readAdjustmentAnswer(answer);
  snack(adjustmentOutcomeText(ended.outcome), ended.outcome == AdjustmentOutcome::offline ? kAmber : kGreen);
  // Only a pending adjustment with an id can have a workflow to open; a queued or applied one, or
  // one without an id, ends here.
  if (ended.outcome != AdjustmentOutcome::pending || !ended.id) {
    leave(productId);
    co_return;
  }
  const WorkflowInstanceQuery query = workflowPanelQuery("stock_adjustment", "stockadjustment", *ended.id);
  // Invalidated before it is read, so that an answer cached earlier is not taken for the state
  // after this submission.
  invalidate(workflowInstancesProvider(query));
  std::vector<WorkflowInstance> instances;
  try {
    instances = co_await read(workflowInstancesProvider(query).future());
  } catch (const std::exception&) {
    co_return;  // the approval message has shown; the screen stays open
  }
  if (!alive) co_return;
  // No workflow instance, or a first one with an empty id, gives no address to open, so the screen
  // closes as it does after an applied adjustment.
  if (instances.empty() || instances.front().id.empty()) {
    leave(productId);
    co_return;
  }
  const std::string instanceId = instances.front().id;
  auto* page = context().find<ui::RoutePageInfo>();
  // Goes to the approval workflow without going through leave(), so the page underneath is not
  // handed true on this path.
  if (page && page->router) page->router->go("/workflows/" + instanceId);
}
