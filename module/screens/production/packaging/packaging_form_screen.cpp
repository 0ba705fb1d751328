/*
 * Lets the user record that bulk stock was packed into products to sell, in three cards: what is
 * packed, what was made, and a check of the stock change. The fields write into form_, and build
 * draws the page again from it after every setState, so totals, hints and the save button follow
 * the typed texts. Choosing a warehouse starts a coroutine that fetches its products, and an
 * answer counts only while that warehouse is still the chosen one. Saving goes through a key held
 * in runKey_, refreshes the stock figures shown elsewhere, and closes the page only after a
 * success.
 */
#include "screens/production/packaging/packaging_form_screen.hpp"

#include <any>
#include <algorithm>
#include <set>

#include "core/components/standard_page.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/packaging_providers.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/product_packs.hpp"
#include "screens/shared/quick_purchase_product.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Nothing below reads this object; constructing it ties the screen to the production module.
const ScreenRegistration<PackagingFormScreen> kPackagingFormScreen{ScreenModule::production};

// Dropdowns carry ids as text, and their first row carries no value. "42" gives 42; no value, a
// text that is not a number, or one too large for 64 bits gives none, so the exceptions of
// std::stoll do not leave a field's callback.
std::optional<std::int64_t> chosenId(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  try {
    return std::stoll(*value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The first product of the list with that id; none for no id.
std::optional<Product> productWithId(const std::vector<Product>& products, std::optional<std::int64_t> id) {
  // Product ids are optional too, so without this check a search for no id would match the first
  // product that has none.
  if (!id) return std::nullopt;
  for (const auto& product : products) {
    if (product.id == id) return product;
  }
  return std::nullopt;
}

std::string unitLabelOf(const UnitOfMeasurement& unit) { return unit.symbol.empty() ? unit.code : unit.symbol; }

Node card(BuildContext& context, std::string key, std::string title, std::string subtitle, Nodes children) {
  // The title and subtitle go in first and the children are moved in below them, so a caller's
  // nodes are used up by this call.
  const KitTones tones = kitTones(context.theme());
  Nodes column{Text{.text = std::move(title), .style = {.size = 16, .weight = 700, .color = tones.strong}},
               Text{.text = std::move(subtitle), .style = {.size = 12, .color = tones.muted}}};
  for (auto& child : children) column.push_back(std::move(child));
  return Box{.key = std::move(key), .padding = EdgeInsets::all(16), .color = tones.surface, .border = {tones.border, 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

}  // namespace

// The first warehouse flagged as default, from the list the last build copied into form_. None
// while that list is empty, so callers need a fallback of their own.
std::optional<std::int64_t> PackagingFormScreen::_defaultWarehouseId() const {
  for (const auto& warehouse : form_.warehouses) {
    if (warehouse.isDefault) return warehouse.id;
  }
  return std::nullopt;
}

// Finds the unit whose code or name is "pack" in any letter case: "PACK" and "Pack" match, "Packs"
// does not. A unit without an id is passed over, because the id is all that is handed on to the
// new product.
std::optional<std::int64_t> PackagingFormScreen::_packUnitId() const {
  for (const auto& unit : form_.units) {
    if (unit.id && (lowerText(unit.code) == "pack" || lowerText(unit.name) == "pack")) return unit.id;
  }
  return std::nullopt;
}

// ---- the actions ----

void PackagingFormScreen::_setSourceWarehouse(std::optional<std::int64_t> id) {
  // The bulk product goes with the old warehouse, because it carries that warehouse's stock
  // quantity, which the page shows as what is in stock. The product list is emptied at once, so
  // nothing from the old warehouse can be picked while the new list is on its way.
  setState([&] {
    form_.sourceWarehouseId = id;
    form_.bulk.reset();
    form_.sourceProducts.clear();
    // Without a warehouse no load is started, and nothing would ever clear the flag again.
    form_.loading = id.has_value();
    // A target the user already chose is kept. Otherwise the default warehouse is taken, or the
    // source itself when there is no default: source 5 with no default puts the packs in 5. Only
    // the id is set here; loadSource starts the target's product load once it has its own answer.
    if (!form_.targetWarehouseId) {
      const auto fallback = _defaultWarehouseId();
      form_.targetWarehouseId = fallback ? fallback : id;
    }
  });
  if (id) spawnFor(*this, loadSource(*id), "packaging source products");
}

async::Task<void> PackagingFormScreen::loadSource(std::int64_t id) {
  // Taken before the wait, since the screen can be closed while the products are fetched. After
  // the wait it is tested first, before any member is touched.
  const auto alive = lifetime();
  auto products = read(productRepositoryProvider);
  std::vector<Product> found = co_await products->getInventoryPickerProducts(id, true);
  // An answer for a warehouse no longer chosen is dropped.
  if (!alive || form_.sourceWarehouseId != id) co_return;
  // List and flag change in one step, so no build sees loading finished with the list still empty
  // and reports that nothing is in stock. A dropped answer leaves the flag alone: it then belongs
  // to the newer choice.
  setState([&] {
    form_.sourceProducts = std::move(found);
    form_.loading = false;
  });
  // Starts the load for a target that _setSourceWarehouse filled in by itself. The lines are kept,
  // because the target warehouse does not change here, only its product list is fetched.
  if (form_.targetProducts.empty() && form_.targetWarehouseId) _setTargetWarehouse(form_.targetWarehouseId, true);
}

void PackagingFormScreen::_setTargetWarehouse(std::optional<std::int64_t> id, bool keepLines) {
  // A different target makes the chosen products doubtful, so each line loses its product unless
  // keepLines is set. The typed counts, contents and units stay in the drafts. The old product
  // list is emptied in both cases, and stays empty when no warehouse is chosen.
  setState([&] {
    form_.targetWarehouseId = id;
    form_.targetProducts.clear();
    if (!keepLines) {
      for (auto& line : form_.lines) line->product.reset();
    }
  });
  if (id) spawnFor(*this, loadTarget(*id), "packaging target products");
}

async::Task<void> PackagingFormScreen::loadTarget(std::int64_t id) {
  const auto alive = lifetime();
  auto products = read(productRepositoryProvider);
  std::vector<Product> found = co_await products->getInventoryPickerProducts(id, false);
  // The same rule as in loadSource: after a quick change from warehouse 3 to 8, the late answer
  // for 3 is dropped and only the list for 8 is shown.
  if (!alive || form_.targetWarehouseId != id) co_return;
  setState([&] { form_.targetProducts = std::move(found); });
  // Has an effect only when a bulk product is chosen and there is no line yet; existing drafts are
  // left as they are.
  _prefillLines();
}

void PackagingFormScreen::_setBulk(std::optional<Product> product) {
  // All lines go, because their contents and units are measured against the bulk product's base
  // unit and would mean something else for another product. One blank line follows for a new
  // product; clearing the choice leaves none.
  setState([&] {
    form_.bulk = std::move(product);
    form_.lines.clear();
  });
  _prefillLines();
}

void PackagingFormScreen::_prefillLines() {
  // Makes repeated calls harmless: both _setBulk and loadTarget end here, in either order, and
  // only the first one that finds a bulk product without lines adds a draft.
  if (!form_.bulk || !form_.lines.empty()) return;
  setState([&] { form_.lines.push_back(std::make_unique<PackagingLineDraft>()); });
}

// Opens the quick create dialog and puts the new product on the line it was opened from. That line
// can be removed while the dialog is open, so the pointer is only compared until the draft is
// found again.
async::Task<void> PackagingFormScreen::_newProduct(PackagingLineDraft* line) {
  const auto alive = lifetime();
  // The name starts as the bulk product's name and a space, ready for the pack size: "Jam" gives
  // "Jam " to type on from. The new product is tied to the target warehouse, since that is where
  // the packs go.
  QuickPurchaseProductOptions options{.title = "New product",
                                      .submitLabel = "Create product",
                                      .nameHint = "The name customers will see",
                                      .initialName = form_.bulk ? std::optional<std::string>(form_.bulk->name + " ") : std::nullopt,
                                      .askCost = false,
                                      .costRequired = false,
                                      .sellingPriceRequired = true,
                                      .warehouseId = form_.targetWarehouseId,
                                      .unitId = _packUnitId()};
  auto& products = read(productsProvider.notifier());
  std::optional<Product> made = co_await showQuickCreatePurchaseProduct(context(), products, std::move(options));
  // Closing the dialog without creating a product ends here, with the form unchanged.
  if (!alive || !made) co_return;
  // Looks for the address among the drafts still held and does not follow it, as the draft may
  // have been destroyed with its line.
  const bool stillThere =
      std::any_of(form_.lines.begin(), form_.lines.end(), [line](const auto& draft) { return draft.get() == line; });
  setState([&] {
    // The product joins the list even when its line is gone, so other lines can offer it. The line
    // needs it there as well: its dropdown builds its options from this list.
    form_.targetProducts.push_back(*made);
    if (stillThere) line->product = *made;
  });
}

async::Task<void> PackagingFormScreen::_save() {
  const auto alive = lifetime();
  // A second press before the next build finds the flag set. There is no wait between this test
  // and the line that sets it, so two saves cannot both pass.
  if (form_.saving) co_return;
  // The button is disabled for a problem seen at the last build; this asks again about the fields
  // as they are now, before anything is sent.
  if (const auto problem = form_._problem()) {
    AppSnackBar::showError(context(), *problem);
    co_return;
  }
  // The same request sent again goes under its first key; a changed one waits while the last one's outcome
  // is unknown (the history shows what the server holds).
  const KeyedCreate attempt = keyedCreate(runKey_, form_.requestBody(""));
  if (!attempt.key) {
    // Makes the history fetch its runs again, so the user can look there whether the earlier
    // attempt was recorded. Nothing is sent in this case and the form stays open.
    invalidate(packagingRunsProvider);
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    co_return;
  }
  const std::string key = *attempt.key;
  // The body is built a second time because the key was not known at the first. Request and
  // offline run carry the same key, which ties the run kept on this device to the one sent.
  json body = form_.requestBody(key);
  PackagingRun run = form_.offlineRun(key, OfflineWrites::instance().newTemporaryId(), currentTimestamp());
  setState([&] { form_.saving = true; });
  // Fetched before the wait, because the stock refresh below must also run when the screen has
  // gone by then, and it may not go through the screen.
  state::Container& providers = container();
  auto repository = read(warehouseRepositoryProvider);
  std::optional<PackagingRun> saved;
  std::exception_ptr failure;
  // The exception is kept instead of handled on the spot, so that success and failure share the
  // steps below. From here on exactly one of saved and failure is set.
  try {
    saved = co_await repository->createPackagingRun(std::move(body), std::move(run));
  } catch (...) {
    failure = std::current_exception();
  }
  if (saved) {
    // The device's copy of the stock holds the run now (saved on the server or waiting here): the history,
    // the stock lists and the figures shown elsewhere read it again, also when the form has gone.
    std::set<std::int64_t> moved{saved->sourceProduct};
    for (const auto& line : saved->lines) moved.insert(line.product);
    providers.invalidate(productsProvider);
    providers.invalidate(packagingRunsProvider);
    stockWriteDone(providers, StockMovedIn::device, std::move(moved));
  }
  // The stock refresh above needs no screen; everything from here on uses its members or its
  // context, so a closed form stops here.
  if (!alive) co_return;
  // Called after a success too, when failure is null, so the key is settled by either outcome
  // before the user can press save again.
  settleCreate(runKey_, failure, WarehouseRepository::kPackagingRunsPath);
  // Also releases the page after a failure, with all fields as typed, so the user can correct them
  // or try again.
  setState([&] { form_.saving = false; });
  if (failure) {
    // A refusal of the device's store reads as the server's do: its message alone; a run whose answer was
    // lost may have been recorded, and the history reads again what the server holds.
    if (failureLeavesPageStale(failure)) invalidate(packagingRunsProvider);
    AppSnackBar::showError(context(), writeFailureText(failure));
    co_return;
  }
  // A failure has returned above, so saved holds a run here. Its pendingSync tells a run still
  // waiting on this device from one the server has.
  showSavedOrKept(context(), saved->pendingSync, "Packaging saved. Stock is updated.");
  // Hands true to whoever opened the page, as a sign that something was saved; the back button
  // closes it without a result.
  closePageOr(context(), "/warehouse/packaging", std::any(true));
}

// ---- the page ----

std::vector<DropdownOption> PackagingFormScreen::warehouseOptions() const {
  // Used by both the source and the target field. The first option has no value, so picking it
  // clears the warehouse.
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Choose a warehouse"}};
  for (const auto& warehouse : form_.warehouses) {
    options.push_back({.value = std::to_string(warehouse.id),
                       .label = warehouse.isDefault ? warehouse.name + " (default)" : warehouse.name});
  }
  return options;
}

Node PackagingFormScreen::whatSection(BuildContext& context) {
  std::vector<DropdownOption> bulkOptions{{.value = std::nullopt, .label = "Choose a product"}};
  for (const auto& product : form_.sourceProducts) {
    // Only products with stock above zero can be packed, and one without an id could not be found
    // again from the dropdown's text value.
    if (!(product.stockQuantity > 0) || !product.id) continue;
    bulkOptions.push_back({.value = std::to_string(*product.id), .label = product.name,
                           .subtitle = PackUnits::describe(packProductOf(product), product.stockQuantity)});
  }
  std::string note;
  // A size of 1 means only the "Choose a product" row is left. The loading test keeps the
  // empty-warehouse note away while the list has been cleared and its replacement has not arrived.
  if (form_.bulk) {
    note = form_._bulkText(form_.bulkStock()) + " in stock";
  } else if (form_.sourceWarehouseId && !form_.loading && bulkOptions.size() == 1) {
    note = "Nothing in stock in this warehouse";
  }
  Nodes bulkRow{Expanded{.child = SearchableDropdownField{
                             .key = "packaging-bulk",
                             .options = std::move(bulkOptions),
                             .value = form_.bulk && form_.bulk->id ? std::optional<std::string>(std::to_string(*form_.bulk->id)) : std::nullopt,
                             .onChanged = [this](const std::optional<std::string>& value) {
                               // The whole product is copied from the list by its id, stock and
                               // unit included. The row without a value gives none, which clears
                               // the bulk product and its lines.
                               _setBulk(productWithId(form_.sourceProducts, chosenId(value)));
                             },
                             .labelText = "Product to pack",
                             .helperText = note,
                             .searchHintText = "Search products"}}};
  if (form_.loading) bulkRow.push_back(CircularProgress{.key = "packaging-bulk-loading", .size = 18, .strokeWidth = 2});
  return card(context, "packaging-what", "1. What are you packing?", "The stock you take to pack",
              {SearchableDropdownField{.key = "packaging-source",
                                       .options = warehouseOptions(),
                                       .value = form_.sourceWarehouseId ? std::optional<std::string>(std::to_string(*form_.sourceWarehouseId)) : std::nullopt,
                                       .onChanged = [this](const std::optional<std::string>& value) { _setSourceWarehouse(chosenId(value)); },
                                       .labelText = "Take from",
                                       .searchHintText = "Search warehouses"},
               Row{.gap = 8, .children = std::move(bulkRow)}});
}

Node PackagingFormScreen::lineEditor(BuildContext& context, PackagingLineDraft& line, std::size_t index) {
  const KitTones tones = kitTones(context.theme());
  const std::string tag = std::to_string(index);
  // The callbacks hold the draft's address, not its index. Each draft sits in its own unique_ptr,
  // so the address stays the same when lines are added or others removed, while an index would
  // shift.
  PackagingLineDraft* draft = &line;
  const std::optional<std::int64_t> bulkId = form_.bulk ? form_.bulk->id : std::nullopt;
  std::vector<const Product*> offered;
  // Two passes put the products already packed from this bulk product first and keep the list's
  // order within each group. With bulk 7 and products 3, 9 (packed from 7) and 12, the order is 9,
  // 3, 12. The bulk product itself is left out, as it cannot be made from itself.
  for (const bool packedFromBulk : {true, false}) {
    for (const auto& product : form_.targetProducts) {
      if (product.id == bulkId) continue;
      if ((bulkId && product.packagedFrom == bulkId) == packedFromBulk) offered.push_back(&product);
    }
  }
  std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Choose a product"}};
  for (const Product* product : offered) {
    if (!product->id) continue;
    const std::string held = product->stockQuantity > 0
                                 ? PackUnits::describe(packProductOf(*product), product->stockQuantity) + " here"
                                 : "none here yet";
    options.push_back({.value = std::to_string(*product->id), .label = product->name,
                       .subtitle = PriceFormatter::format(product->sellingPrice) + " · " + held});
  }
  Nodes productRow{Expanded{.child = SearchableDropdownField{
                                .key = "packaging-line-product-" + tag,
                                .options = std::move(options),
                                .value = line.product && line.product->id ? std::optional<std::string>(std::to_string(*line.product->id)) : std::nullopt,
                                .onChanged = [this, draft](const std::optional<std::string>& value) {
                                  const std::optional<Product> chosen = productWithId(form_.targetProducts, chosenId(value));
                                  setState([&] {
                                    draft->product = chosen;
                                    // The product's own pack content is only a suggestion: it
                                    // fills an empty field and leaves an amount the user has
                                    // typed.
                                    if (chosen && draft->contains.text().empty()) form_._setContent(*draft, chosen->packContent);
                                  });
                                },
                                .labelText = "Product made",
                                .searchHintText = "Search products"}}};
  // The last line cannot be removed, so there is a line to fill in as long as a bulk product is
  // chosen.
  if (form_.lines.size() > 1) {
    productRow.push_back(IconButton{.key = "packaging-line-remove-" + tag, .icon = "close",
                                    .onPressed = [this, draft] {
                                      setState([&] {
                                        std::erase_if(form_.lines, [draft](const auto& held) { return held.get() == draft; });
                                      });
                                    },
                                    .tooltip = "Remove this product"});
  }
  Nodes column{Row{.gap = 8, .children = std::move(productRow)}};
  // Offered only until the line has a product. It needs a target warehouse, because the new
  // product is created for that one.
  if (!line.product) {
    column.push_back(Button{.key = "packaging-line-new-" + tag, .label = "Not in the list? Create a new product",
                            .variant = ButtonVariant::text,
                            .onPressed = [this, draft] { spawnFor(*this, _newProduct(draft), "new packaging product"); },
                            .enabled = form_.targetWarehouseId.has_value()});
  }
  // A known unit word is moved into the unit choice as it is typed, so a word still found here is
  // one that could not be moved. The line's content counts as 0 until it is gone, hence the error
  // text.
  const bool wordTyped = !TypedAmount::parse(line.contains.text()).word.empty();
  std::vector<DropdownOption> unitOptions;
  for (const auto& unit : form_._contentUnits()) {
    // The choice without a value stands for the bulk product's base unit and shows its label, or
    // "unit" when there is none.
    if (!unit) unitOptions.push_back({.value = std::nullopt, .label = form_.bulkUnitLabel("unit")});
    else unitOptions.push_back({.value = std::to_string(unit->id.value_or(0)), .label = unitLabelOf(*unit)});
  }
  // Also part of the dropdown's key below, so the key changes with the unit, including when typing
  // a word such as "g" sets it.
  const std::optional<std::string> unitValue =
      line.contentUnit && line.contentUnit->id ? std::optional<std::string>(std::to_string(*line.contentUnit->id)) : std::nullopt;
  // The empty setState only asks for a new build. The controller already holds the text, and the
  // amounts, the preview and the save button are worked out from it there.
  Node howMany = TextField{.key = "packaging-line-count-" + tag, .controller = &line.howMany, .label = "How many",
                           .onChanged = [this](const std::string&) { setState([] {}); }};
  Node contains = Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                      .children = {Expanded{.child = TextField{.key = "packaging-line-content-" + tag, .controller = &line.contains,
                                                               .label = "Each contains",
                                                               .error = wordTyped ? "Number only - unit on the right" : "",
                                                               .onChanged = [this, draft](const std::string&) {
                                                                 setState([&] { form_._onContentTyped(*draft); });
                                                               }}},
                                   SizedBox{.width = 110.0,
                                            .child = Dropdown{.key = "packaging-line-unit-" + tag + "-" + unitValue.value_or("base"),
                                                              .value = unitValue,
                                                              .options = std::move(unitOptions),
                                                              .onChanged = [this, draft](const std::optional<std::string>& value) {
                                                                const auto id = chosenId(value);
                                                                setState([&] {
                                                                  // Cleared first, so that the base unit choice, which
                                                                  // has no id, ends as none. The test on id keeps that
                                                                  // choice from matching a unit that has no id itself.
                                                                  draft->contentUnit.reset();
                                                                  for (const auto& unit : form_.units) {
                                                                    if (id && unit.id == id) draft->contentUnit = unit;
                                                                  }
                                                                });
                                                              },
                                                              .label = "Unit"}}}};
  // Side by side from a width of 760, with the content field twice as wide as the count because it
  // also holds the unit choice; stacked below that.
  if (context.metrics().size.width >= 760) {
    column.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.flex = 1, .child = std::move(howMany)}, Expanded{.flex = 2, .child = std::move(contains)}}});
  } else {
    column.push_back(std::move(howMany));
    column.push_back(std::move(contains));
  }
  // Shown for a product counted in a measured unit such as kilograms. Units of the packaging and
  // custom categories already count pieces, and a product without a unit gets no note.
  if (line.product && line.product->unit && line.product->unit->category != UnitCategory::packaging &&
      line.product->unit->category != UnitCategory::custom) {
    column.push_back(Box{.padding = EdgeInsets::all(10), .color = tones::kPrimaryBlue.withOpacity(0.08), .radius = BorderRadius::all(8),
                         .child = Text{.text = packagingCountedNote(line.product->name, line.product->unit->name),
                                       .style = {.size = 12, .color = tones::kPrimaryBlue}}});
  }
  // Count times content in the bulk product's base unit: 20 packs of 0.25 kg take 5 kg. The text
  // is left out while either field is empty or not understood, since the product is then 0.
  if (const double takes = form_._lineQuantity(line) * form_._lineContent(line); takes > 0) {
    column.push_back(Text{.key = "packaging-line-takes-" + tag,
                          .text = "Takes " + form_._bulkText(takes) + " of " + (form_.bulk ? form_.bulk->name : std::string("stock")),
                          .style = {.size = 12, .color = tones.muted}});
  }
  return Box{.padding = EdgeInsets::all(12), .border = {tones.border, 1}, .radius = BorderRadius::all(10),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

Node PackagingFormScreen::madeSection(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  Nodes children{SearchableDropdownField{.key = "packaging-target",
                                         .options = warehouseOptions(),
                                         .value = form_.targetWarehouseId ? std::optional<std::string>(std::to_string(*form_.targetWarehouseId)) : std::nullopt,
                                         .onChanged = [this](const std::optional<std::string>& value) { _setTargetWarehouse(chosenId(value)); },
                                         .labelText = "Put them in",
                                         .helperText = "Can be the same warehouse",
                                         .searchHintText = "Search warehouses"}};
  if (!form_.bulk) {
    children.push_back(Text{.text = "First choose the product you are packing.", .style = {.color = tones.muted}});
  } else {
    // The index only makes the widget keys of the lines distinct; the editors work on the drafts
    // themselves.
    for (std::size_t i = 0; i < form_.lines.size(); ++i) children.push_back(lineEditor(context, *form_.lines[i], i));
    children.push_back(Button{.key = "packaging-add-line", .label = "Add another product", .icon = "add",
                              .variant = ButtonVariant::outlined,
                              .onPressed = [this] { setState([&] { form_.lines.push_back(std::make_unique<PackagingLineDraft>()); }); }});
  }
  return card(context, "packaging-made", "2. What did you make?",
              "The products you sell, and how much of the stock each one contains", std::move(children));
}

Node PackagingFormScreen::checkSection(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  // The preview is worked out anew from the current texts on each build, so it follows every
  // keystroke that asks for one.
  Nodes children{form_.preview().build(context),
                 Text{.text = "Was any of it wasted while packing?", .style = {.weight = 700, .color = tones.strong}},
                 Text{.text = "For example trimmed off, spilled or damaged.", .style = {.size = 12, .color = tones.muted}},
                 SegmentedButtons{.key = "packaging-wasted",
                                  .segments = {{.value = "no", .label = "No"}, {.value = "yes", .label = "Yes, some"}},
                                  .selected = form_.wasted ? "yes" : "no",
                                  .onChanged = [this](const std::string& value) { setState([&] { form_.wasted = value == "yes"; }); }}};
  // Answering "No" hides the field but does not clear its text, so the amount is back when the
  // answer returns to "Yes, some".
  if (form_.wasted) {
    const bool wordTyped = !TypedAmount::parse(form_.wasteText.text()).word.empty();
    const std::string unit = form_.bulkUnitLabel("units");
    // Unlike the content field, a unit word is accepted here when it can be converted. The error
    // appears only when a word is typed and no amount above zero comes out of it.
    children.push_back(TextField{.key = "packaging-waste", .controller = &form_.wasteText, .label = "How much was wasted?",
                                 .helper = "It also leaves your stock. Its cost is shared over the products you made.",
                                 .error = !(form_._waste() > 0) && wordTyped ? "Type the amount in " + unit : "",
                                 .suffix = Text{.text = form_.bulkUnitLabel(""), .style = {.color = tones.muted}},
                                 .autofocus = true,
                                 .onChanged = [this](const std::string&) { setState([] {}); }});
  }
  children.push_back(TextField{.key = "packaging-notes", .controller = &form_.notes, .label = "Notes (optional)"});
  return card(context, "packaging-check", "3. Check before you save", "This is how your stock will change.", std::move(children));
}

Node PackagingFormScreen::bottomBar(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  // The same check that _save repeats. Its text stands above the button and explains why the
  // button is disabled.
  const auto problem = form_._problem();
  Nodes column;
  if (problem) {
    column.push_back(Text{.key = "packaging-problem", .text = *problem, .style = {.size = 12, .color = tones.muted},
                          .align = TextAlign::center});
  }
  column.push_back(Button{.key = "packaging-save", .label = "Save packaging", .icon = "inventory_2",
                          .onPressed = [this] { spawnFor(*this, _save(), "packaging save"); },
                          .enabled = !form_.saving && !problem, .loading = form_.saving});
  return Box{.padding = EdgeInsets::symmetric(16, 10), .color = tones.surface, .border = {tones.border, 1},
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

Node PackagingFormScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto& warehouses = watch(activeWarehousesProvider);
  // Copied into the form before the sections are made, because they and the form's unit
  // conversions read these lists. While a provider has no value the list is empty, and the fields
  // offer only their first row.
  form_.warehouses = warehouses.valueOrNull() ? *warehouses.valueOrNull() : std::vector<WarehouseListItem>{};
  const auto& units = watch(unitsProvider);
  form_.units = units.valueOrNull() ? *units.valueOrNull() : std::vector<UnitOfMeasurement>{};
  Nodes sections{whatSection(context), madeSection(context)};
  // Without a bulk product there is no stock change to show, so the third card waits for that
  // choice.
  if (form_.bulk) sections.push_back(checkSection(context));
  Node page = Box{.color = theme.colors.background,
                  .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = {AppBar{.title = "New packaging",
                                                      .leading = IconButton{.key = "packaging-form-back", .icon = "arrow_back",
                                                                            .onPressed = [this] { closePageOr(this->context(), "/warehouse/packaging"); },
                                                                            .enabled = !form_.saving,
                                                                            .tooltip = "Back"}},
                                               Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                                                        .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                        .mainAxisSize = MainAxisSize::min,
                                                                                        .children = std::move(sections)}}},
                                               bottomBar(context)}}};
  // Held while the run is saved: once answered the page says what came of it, and leaves for the history.
  return heldWhileSaving(form_.saving, std::move(page));
}
