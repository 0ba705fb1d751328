/*
 * Turns what is typed and picked on the lines of a processing run into units, stock quantities,
 * option lists, cards and body entries. The screen fills `units`, while the two loads fill
 * `allProducts` and `warehouseProducts`, and the lookups, option lists and conversions read from
 * these. A card from `lineEditor` writes the amount flag, unit and kind back into its line through
 * `update`, and the next drawing works out the texts afresh from the line. `attach` has to come
 * before the loads, `createProduct`, `lineEditor` and `section`, since they call the host's
 * functions without testing them.
 */
#include "screens/production/processing/processing_lines.hpp"

#include <algorithm>
#include <atomic>
#include <set>
#include <utility>

#include "core/utils/money.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/typed_number.hpp"
#include "data/repositories/product_repository.hpp"
#include "screens/shared/product_packs.hpp"
#include "screens/shared/quick_purchase_product.hpp"
#include "screens/production/processing/processing_picker.hpp"

namespace {

// Counts up for the whole program rather than per list, so an input, an output and a waste line
// cannot get the same number and their control keys cannot clash. The first line gets 1; the
// atomic keeps numbers distinct even if lines are made on several threads.
std::uint64_t nextLineSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

std::string idText(std::int64_t id) { return std::to_string(id); }

}  // namespace

std::optional<std::int64_t> processingIdOf(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  try {
    // `stoll` throws both for text that does not start with a number and for one too large for its
    // type; the catch below turns either into none, so a caller has one case to handle.
    return std::stoll(*value);
  } catch (...) {
    return std::nullopt;
  }
}

// A line can be neither copied nor moved, which is why the lists hold it by `unique_ptr`. Its
// address therefore stays the same when a list grows or is reordered, and the callbacks made in
// `lineEditor` depend on that.
ProcessingLine::ProcessingLine(std::string kind, std::optional<Product> product, std::optional<std::int64_t> unitId)
    : product(std::move(product)), unitId(unitId), kind(std::move(kind)), serial(nextLineSerial()) {}

std::string processingQuantityText(double value) { return formatShownNumber(value, 3); }

// Rounds before writing, with halves going away from zero: 0.0625 is filled in as 0.063. A value
// below 0.0005 becomes 0, which `processingTypedNumber` then reads like an unfilled field.
std::string processingQuantityEntryText(double value) { return typedNumberText(roundHalfAwayFromZero(value, 3)); }

// Folds unreadable, zero and negative text into 0, so callers can test `> 0` to see whether a line
// is filled. Use `processingAmountReads` to tell a mistake from a blank: "-3" gives 0 here and
// false there.
double processingTypedNumber(const std::string& text) {
  const std::optional<double> value = readTypedAmount(text);
  return value && *value > 0 ? *value : 0;
}

bool processingAmountReads(const std::string& text) {
  // Blank means spaces and tabs alone or no text; it passes because an amount may be left open,
  // whereas text that holds no number fails below.
  if (text.find_first_not_of(" \t") == std::string::npos) return true;
  const std::optional<double> value = readTypedAmount(text);
  return value && *value >= 0;
}

std::string processingBalanceText(const MassBalance& balance) {
  const std::string unit = " " + balance.unit;
  std::string text = processingQuantityText(balance.input) + unit + " in → " + processingQuantityText(balance.output) + unit +
                     " out (" + processingQuantityText(balance.yieldPercent) + "%)";
  // Waste and process loss are added just when above 0, so 100 in and 100 out with neither ends
  // after "(100%)". A negative loss is not written either.
  if (balance.waste > 0) text += " · " + processingQuantityText(balance.waste) + unit + " thrown away";
  if (balance.processLoss > 0) text += " · " + processingQuantityText(balance.processLoss) + unit + " lost in the process";
  return text;
}

// ---- units ----

std::optional<UnitOfMeasurement> ProcessingLines::ownUnit(const Product& product) const {
  if (!product.unit) return std::nullopt;
  for (const auto& unit : units) {
    // The watched unit wins over the copy inside the product, so its current symbol and category
    // are used. The test of `unit.id` matters: two units without an id would otherwise compare
    // equal.
    if (unit.id && unit.id == product.unit->id) return unit;
  }
  // Reached while the units have not arrived or do not list this one; the product's own copy still
  // gives a label.
  return product.unit;
}

std::string ProcessingLines::ownUnitLabel(const Product& product) const {
  const auto own = ownUnit(product);
  if (!own) return "unit";
  return own->displaySymbol();
}

// Builds the choices in three passes, with `offered` keeping a unit id from appearing twice. For a
// product kept in kg with a 25 kg bag, the result is kg with factor 1, the bag with factor 25,
// then units such as g with factor 0.001. The own unit is entered without an id, which is how a
// line says "own unit".
std::vector<ProcessingUnitChoice> ProcessingLines::unitChoices(const Product& product) const {
  const auto own = ownUnit(product);
  const std::string ownLabel = own ? own->displaySymbol() : std::string("unit");
  std::vector<ProcessingUnitChoice> choices{{std::nullopt, ownLabel, 1}};
  std::set<std::int64_t> offered;
  // The own unit is already listed without an id; marking its real id here stops the later passes
  // from offering it a second time.
  if (own && own->id) offered.insert(*own->id);
  const PackProduct packs = packProductOf(product);
  for (const PackSize& pack : PackUnits::packsOf(packs)) {
    // The first pack of a unit wins. A line stores just the unit id, so two sizes under one id
    // could not be told apart by `factorOf`.
    if (!offered.insert(pack.unitId).second) continue;
    choices.push_back({pack.unitId, pack.unitName + " (" + processingQuantityText(pack.quantity) + " " + ownLabel + ")",
                       pack.quantity});
  }
  // Without an own unit there is no measure to convert to, and packaging and custom units get no
  // conversions here, so the packs are the last choices.
  if (!own || own->category == UnitCategory::packaging || own->category == UnitCategory::custom) return choices;
  const PackUnitMeasure ownMeasure = measureOf(*own);
  for (const auto& unit : units) {
    if (!unit.isActive || !unit.id || unit.category != own->category || offered.contains(*unit.id)) continue;
    const auto factor = PackUnits::factor(packs, measureOf(unit), ownMeasure);
    // A factor of 0 or less would make `stockQty` turn a typed amount into 0 or a negative one, so
    // such a unit is not offered.
    if (!factor || *factor <= 0) continue;
    offered.insert(*unit.id);
    choices.push_back({unit.id, unit.displaySymbol(), *factor});
  }
  return choices;
}

double ProcessingLines::factorOf(const Product& product, std::optional<std::int64_t> unitId) const {
  // The own unit is always the first choice and always 1.
  if (!unitId) return 1;
  // Looks the factor up in the same list the dropdown shows, so the calculation and the label
  // agree. The list is rebuilt on each call that names a unit.
  for (const auto& choice : unitChoices(product)) {
    if (choice.id == unitId) return choice.factor;
  }
  return 1;
}

// Converts the typed number for showing and calculating: "3" in a 25 kg bag gives 75.
// `linePayload` sends the 3 with the unit id instead, so the two results must not be mixed or the
// factor would be applied twice.
double ProcessingLines::stockQty(const ProcessingLine& line) const {
  if (!line.product) return 0;
  return processingTypedNumber(line.amount.text()) * factorOf(*line.product, line.unitId);
}

std::string ProcessingLines::baseSymbol(std::string_view category) const {
  for (const auto& unit : units) {
    if (unit.isBaseUnit && unitCategoryValue(unit.category) == category) return unit.displaySymbol();
  }
  // Used while no base unit of the category is known. Every category other than "weight" falls to
  // "L".
  return category == "weight" ? "kg" : "L";
}

std::string ProcessingLines::describe(const Product& product, double amount) const {
  return PackUnits::describe(packProductOf(product), amount);
}

// ---- products ----

async::Task<void> ProcessingLines::loadAllProducts() {
  // The token and the repository are taken into locals before the wait, because the screen that
  // owns this object may close meanwhile. After the wait nothing of `this` may be touched until
  // `alive` has been tested.
  const auto alive = host_.alive;
  auto repository = host_.repository();
  std::vector<Product> products = co_await repository->getInventoryPickerProducts();
  if (!alive) co_return;
  update([&] { allProducts = std::move(products); });
}

async::Task<void> ProcessingLines::loadWarehouse(std::int64_t warehouseId) {
  if (warehouseLoaded(warehouseId)) co_return;
  const auto alive = host_.alive;
  auto repository = host_.repository();
  std::vector<Product> products = co_await repository->getInventoryPickerProducts(warehouseId, true);
  if (!alive) co_return;
  // Two reads of one warehouse that overlapped: the first stored stays.
  if (warehouseLoaded(warehouseId)) co_return;
  std::vector<Product> stocked;
  std::set<std::int64_t> seen;
  for (auto& product : products) {
    // Keeps the first row of a repeated product and drops rows without an id, as the lookups and
    // options work by id.
    if (product.id && seen.insert(*product.id).second) stocked.push_back(std::move(product));
  }
  // Stored even when empty: the entry itself marks the warehouse as read, so an empty warehouse is
  // not read again and its products count as having stock 0.
  update([&] { warehouseProducts[warehouseId] = std::move(stocked); });
}

namespace {

// The pointer leads into the given vector and holds until that vector is changed or replaced. The
// callers here take a copy or a number from it before they return.
const Product* findProduct(const std::vector<Product>& products, std::int64_t id) {
  for (const auto& product : products) {
    if (product.id == id) return &product;
  }
  return nullptr;
}

}  // namespace

std::optional<Product> ProcessingLines::productById(std::optional<std::int64_t> id,
                                                    std::optional<std::int64_t> warehouseId) const {
  if (!id) return std::nullopt;
  // Stays null when no warehouse was given or its stock was not read. That is kept apart from a
  // read warehouse without the product, since stock 0 can be claimed just for the latter.
  const std::vector<Product>* stocked = nullptr;
  if (warehouseId) {
    if (const auto found = warehouseProducts.find(*warehouseId); found != warehouseProducts.end()) stocked = &found->second;
  }
  if (stocked) {
    if (const Product* product = findProduct(*stocked, *id)) return *product;
  }
  const Product* product = findProduct(allProducts, *id);
  if (!product) return std::nullopt;
  // Works on a copy so that setting the stock to 0 for one warehouse leaves the entry in
  // `allProducts` as it was read. With an unread warehouse the copy keeps the stock it came with.
  Product copy = *product;
  // Not yet in a warehouse whose stock was read: it has none there.
  if (stocked) copy.stockQuantity = 0;
  return copy;
}

// An unread warehouse also gives 0, so ask `warehouseLoaded` first where "none here" and "not
// known yet" must differ.
double ProcessingLines::stockIn(std::int64_t warehouseId, std::int64_t productId) const {
  const auto found = warehouseProducts.find(warehouseId);
  if (found == warehouseProducts.end()) return 0;
  const Product* product = findProduct(found->second, productId);
  return product ? product->stockQuantity : 0;
}

std::vector<ui::DropdownOption> ProcessingLines::productOptions(std::optional<std::int64_t> warehouseId,
                                                                const ProductOptionsFilter& filter) const {
  std::vector<ui::DropdownOption> options{{.value = std::nullopt, .label = "Choose a product"}};
  const auto excluded = [&](std::int64_t id) {
    return std::find(filter.exclude.begin(), filter.exclude.end(), id) != filter.exclude.end();
  };
  std::set<std::int64_t> candidates;
  if (warehouseId) {
    if (const auto found = warehouseProducts.find(*warehouseId); found != warehouseProducts.end()) {
      for (const Product& product : found->second) {
        if (!product.id || excluded(*product.id)) continue;
        // `keep` holds a product in the list although its stock is 0, so a line's present choice
        // need not vanish from its own picker. Exclusion is tested earlier and wins over `keep`.
        if (product.stockQuantity <= 0 && product.id != filter.keep) continue;
        candidates.insert(*product.id);
        options.push_back({.value = idText(*product.id), .label = product.name,
                           .subtitle = product.stockQuantity > 0 ? describe(product, product.stockQuantity) + " here"
                                                                 : std::string("None here yet")});
      }
    }
  }
  // With this filter and a warehouse that is missing or unread, the list consists of "Choose a
  // product" alone.
  if (filter.onlyInStock) return options;
  for (const Product& product : allProducts) {
    if (!product.id || candidates.contains(*product.id) || excluded(*product.id)) continue;
    options.push_back({.value = idText(*product.id), .label = product.name, .subtitle = "Not in this warehouse yet"});
  }
  return options;
}

// Takes the warehouses in the order given and filters none of them.
std::vector<ui::DropdownOption> ProcessingLines::warehouseOptions(const std::vector<WarehouseListItem>& warehouses) {
  std::vector<ui::DropdownOption> options{{.value = std::nullopt, .label = "Choose a warehouse"}};
  for (const auto& warehouse : warehouses) options.push_back({.value = idText(warehouse.id), .label = warehouse.name});
  return options;
}

async::Task<std::optional<Product>> ProcessingLines::createProduct(std::optional<std::int64_t> warehouseId,
                                                                   std::optional<std::int64_t> unitId) {
  QuickPurchaseProductOptions options;
  options.title = "New product";
  options.submitLabel = "Create product";
  options.nameHint = "e.g. Dried mango, Maize flour, Bran";
  options.askCost = false;
  options.costRequired = false;
  options.warehouseId = warehouseId;
  options.unitId = unitId;
  ProductsNotifier& products = host_.products();
  // The new product is just handed back: neither `allProducts` nor `warehouseProducts` gains it
  // here, so `productById` does not find it until a list holds it.
  co_return co_await showQuickCreatePurchaseProduct(host_.context(), products, std::move(options));
}

// ---- controls ----

void ProcessingLines::update(const std::function<void()>& change) const {
  // Without a host update the change is still made, but nothing is redrawn. The change runs by
  // reference to the caller's locals, so the host has to run it before returning, not store it for
  // later.
  if (host_.update) {
    host_.update(change);
  } else {
    change();
  }
}

ui::Node ProcessingLines::lineEditor(ProcessingLine& line, std::function<void(std::optional<std::int64_t>)> onProduct,
                                     std::function<void()> onRemove, OptionsSource options,
                                     std::string label, LineEditorOptions editor) {
  using namespace ui;
  BuildContext& context = host_.context();
  const Theme& theme = context.theme();
  // Keyed by serial rather than by position, so removing the first of two lines does not hand its
  // controls to the second.
  const std::string key = editor.key.empty() ? "processing-line-" + std::to_string(line.serial) : editor.key;
  std::vector<ProcessingUnitChoice> choices;
  if (line.product) choices = unitChoices(*line.product);
  // A unit the product does not offer (another product's pack) falls back to its own unit.
  if (std::none_of(choices.begin(), choices.end(), [&](const ProcessingUnitChoice& c) { return c.id == line.unitId; })) {
    // Set directly and not through `update`, because this runs while the page is being drawn.
    // Without a product `choices` is empty, so the unit is cleared then too.
    line.unitId.reset();
  }
  // The callbacks below run after this function has returned and write through this address, so
  // the line must live as long as its drawn card.
  ProcessingLine* target = &line;

  Nodes top{Expanded{.child = ProcessingPicker{
                         .key = key + "-product",
                         .label = "Product",
                         .searchHint = "Search products",
                         .options = std::move(options),
                         .value = line.product && line.product->id ? std::optional<std::string>(idText(*line.product->id))
                                                                   : std::nullopt,
                         .shown = line.product ? line.product->name : std::string(),
                         .onChanged = [onProduct](const std::optional<std::string>& value) {
                           // The card does not set `line.product` itself; it passes the id on, and
                           // the caller's function has to make the change and the redraw.
                           if (onProduct) onProduct(processingIdOf(value));
                         }}}};
  if (onRemove) {
    top.push_back(IconButton{.key = key + "-remove", .icon = "close", .onPressed = onRemove, .tooltip = "Remove"});
  }
  Nodes children{Row{.gap = 8, .children = std::move(top)}};
  if (!line.product && editor.onCreate) {
    children.push_back(Align{.alignment = alignment::centerLeft,
                             .child = Button{.key = key + "-create", .label = "Not in the list? Create it", .icon = "add_box",
                                             .variant = ButtonVariant::text, .onPressed = editor.onCreate}});
  }
  if (editor.showKind && line.product) {
    children.push_back(Align{
        .alignment = alignment::centerLeft,
        .child = SegmentedButtons{.key = key + "-kind",
                                  .segments = {{.value = "main", .label = "Main product"}, {.value = "by_product", .label = "By-product"}},
                                  .selected = line.kind,
                                  .onChanged = [this, target](const std::string& kind) { update([&] { target->kind = kind; }); }}});
  }
  std::vector<DropdownOption> unitOptions;
  if (line.product) {
    for (const auto& choice : choices) {
      unitOptions.push_back({.value = choice.id ? std::optional<std::string>(idText(*choice.id)) : std::optional<std::string>(""),
                             .label = choice.label});
    }
  } else {
    unitOptions.push_back({.value = std::string(""), .label = "unit"});
  }
  const std::string productKey = line.product && line.product->id ? idText(*line.product->id) : std::string();
  children.push_back(Row{
      .gap = 8,
      .crossAxisAlignment = CrossAxisAlignment::start,
      .children = {Expanded{.child = TextField{.key = key + "-amount", .controller = &line.amount, .label = label,
                                               .helper = editor.helper, .maxLines = 1,
                                               .onChanged = [this, target](const std::string&) {
                                                 // The text is in the line's controller already. The
                                                 // flag marks the amount as typed by hand, and going
                                                 // through `update` redraws what depends on it, such
                                                 // as the converted amount below.
                                                 update([&] { target->edited = true; });
                                               }}},
                   SizedBox{.width = 150,
                            .child = Dropdown{.key = "unit-" + std::to_string(line.serial) + "-" + productKey,
                                              .value = line.unitId ? idText(*line.unitId) : std::string(""),
                                              .options = std::move(unitOptions),
                                              .onChanged =
                                                  [this, target](const std::optional<std::string>& value) {
                                                    update([&] { target->unitId = processingIdOf(value); });
                                                  },
                                              .label = "Unit",
                                              .enabled = line.product.has_value()}}}});
  // Shown just for a unit other than the own one, where it adds something: "2" of a 25 kg bag
  // reads as 50 kg. For the own unit it would repeat the typed number.
  if (line.product && line.unitId && processingTypedNumber(line.amount.text()) > 0) {
    children.push_back(Text{.key = key + "-own", .text = "= " + describe(*line.product, stockQty(line)),
                            .style = {.size = 12, .color = theme.colors.primary}});
  }
  if (!line.hint.empty()) {
    children.push_back(Text{.key = key + "-hint", .text = line.hint, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  return Box{.key = key,
             .padding = EdgeInsets::all(12),
             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

ui::Node ProcessingLines::section(const std::string& title, const std::string& subtitle, ui::Nodes children) const {
  using namespace ui;
  const Theme& theme = host_.context().theme();
  Nodes content{Text{.text = title, .style = {.size = 16, .weight = 700}},
                Text{.text = subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}, SizedBox{.height = 4}};
  for (auto& child : children) content.push_back(std::move(child));
  return Box{.padding = EdgeInsets::all(16),
             .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(content)}};
}

ui::Node ProcessingLines::outputActions(std::function<void()> onAdd) {
  return ui::Align{.alignment = ui::alignment::centerLeft,
                   .child = ui::Button{.key = "processing-add-output", .label = "Add another product", .icon = "add",
                                       .variant = ui::ButtonVariant::text, .onPressed = std::move(onAdd)}};
}

// ---- bodies ----

ProcessingLineEntry ProcessingLines::linePayload(const ProcessingLine& line) const {
  // A line without a product gets id 0 instead of an error, so the caller has to leave such lines
  // out first, as `wastePayload` does. The quantity stays in the chosen unit and `unitId` tells
  // which; none means the own unit.
  return ProcessingLineEntry{.productId = line.product && line.product->id ? *line.product->id : 0,
                             .quantity = processingTypedNumber(line.amount.text()),
                             .unitId = line.unitId,
                             .kind = line.kind};
}

std::vector<ProcessingLineEntry> ProcessingLines::wastePayload() const {
  std::vector<ProcessingLineEntry> entries;
  for (const auto& line : wasteLines) {
    // Half-filled waste lines are left out without a message, and an unreadable amount counts as 0
    // here, so it is dropped as well unless `processingAmountReads` was asked beforehand.
    if (line->product && line->product->id && processingTypedNumber(line->amount.text()) > 0) {
      entries.push_back(linePayload(*line));
    }
  }
  return entries;
}

ui::Node ProcessingBottomBar::build(ui::BuildContext& context) const {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes children;
  if (problem) {
    children.push_back(Text{.key = key + "-problem", .text = *problem,
                            .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .align = TextAlign::center});
  }
  // Disabled while busy as well as while there is a problem, so a second press during sending does
  // not call `onPressed` again.
  children.push_back(Button{.key = key + "-button", .label = label, .icon = "check", .onPressed = onPressed,
                            .enabled = !problem && !busy, .loading = busy, .expand = true});
  return Box{.padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}
