/*
 * Collects the details of a stock transfer between two warehouses and sends them to the repository
 * as one create request. The sheet keeps a draft of warehouses, date, notes and lines; its
 * add-stock dialog works on a copy of the lines and, when an entry is accepted, closes with a new
 * list that replaces the draft's. Availability is checked in the stock unit, while the typed and
 * received amounts are kept beside it for display and for the payload. A source warehouse must be
 * chosen before lines can be added, and choosing another one empties them.
 */
#include "screens/warehouse/create_transfer_sheet.hpp"

#include <algorithm>
#include <any>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/components/standard_page.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/warehouse/stock_take_counting.hpp"
#include "screens/warehouse/stock_transfers_screen.hpp"
#include "screens/warehouse/transfer_units.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

using tones::kRed;
// Slack for quantities that come out of floating-point conversion. With 0.3 available, a computed
// 0.30000000000000004 still passes, because the limit is 0.300001. The dialog's live warning and
// addTransferLine both use it, so they judge the same amount alike.
constexpr double kMargin = 0.000001;

// Dropdown values are text, so ids travel as decimal strings. An unset id becomes nullopt, which
// is also the value of the "Select ..." entries, so the field then shows that entry.
std::optional<std::string> idValue(std::optional<std::int64_t> id) {
  return id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt;
}
// Reverses idValue: "42" gives 42. No value, text without a leading number and a number too large
// for stoll (which throws) all give nullopt, which the callers treat as nothing chosen.
std::optional<std::int64_t> createTransferSheetIdOf(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  try {
    return std::stoll(*value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Treats an empty string like a missing one, so labels do not end up with a bare "Location " or
// "Batch ".
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Keeps the key in the JSON with an explicit null when the text is missing. Optional ids are
// handled differently in the payload: their keys are left out.
json orNull(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Writes year-month-day with zero padding, so month 3 becomes 03. A four-digit year needs ten
// characters and the terminator, which fits the 16-byte buffer; snprintf cuts off anything longer
// instead of overrunning.
std::string dateOnly(Date day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

// Gives an empty name when the id is unset or not in the list. The payload then carries a blank
// name next to the id, so a list that has not loaded does not stop a transfer.
std::string warehouseName(const std::vector<WarehouseListItem>& warehouses, std::optional<std::int64_t> id) {
  for (const auto& warehouse : warehouses) {
    if (id && warehouse.id == *id) return warehouse.name;
  }
  return {};
}

// The search text also holds city and country, so a warehouse can be found by words that its label
// and subtitle do not show.
DropdownOption warehouseOption(const WarehouseListItem& warehouse) {
  return {.value = std::to_string(warehouse.id), .label = warehouse.name, .subtitle = warehouse.code,
          .searchText = warehouse.name + " " + warehouse.code + " " + warehouse.city + " " + warehouse.country};
}

// The quantity text read as a number; 0 when it is not one.
// Text that does not read counts as 0, which is no quantity to transfer.
double enteredQuantity(const std::string& text) { return readTypedNumber(text).value_or(0); }

std::string stockItemLabel(const StockItem& line) {
  return line.productName + (present(line.variantName) ? " - " + *line.variantName : std::string());
}

// Joins the known details, for example "SKU-1 | Batch 7 | Available 12". Missing details are
// skipped, but the available amount is added in all cases, so the subtitle is never empty.
std::string stockItemSubtitle(const StockItem& line) {
  std::vector<std::string> parts;
  if (!line.productSku.empty()) parts.push_back(line.productSku);
  if (present(line.locationCode)) parts.push_back("Location " + *line.locationCode);
  if (present(line.batchNumber)) parts.push_back("Batch " + *line.batchNumber);
  if (const std::string unit = line.unitDisplayName(); !unit.empty()) parts.push_back("Unit " + unit);
  parts.push_back("Available " + formatTransferQuantity(line.quantityAvailable));
  std::string joined;
  // The separator goes in front of a part once something has been written. This works because no
  // empty part is pushed above, so joined is empty for the first part alone.
  for (const auto& part : parts) joined += (joined.empty() ? "" : " | ") + part;
  return joined;
}

// The pointer refers into the given state, so a caller that needs the product for longer must copy
// it, as pickDialogProduct does. Products without an id are passed over, and nullptr means the
// product is not in the loaded list.
const Product* loadedProduct(const ProductsState& products, std::int64_t id) {
  for (const Product& product : products.products) {
    if (product.id && *product.id == id) return &product;
  }
  return nullptr;
}

// ---- the add-stock dialog ----

struct AddTransferItemProps {
  std::int64_t sourceWarehouseId = 0;
  // The sheet's lines as they were when the dialog opened. add() merges into a copy of them, so
  // the sheet's draft stays as it is until the dialog closes with a result.
  std::vector<TransferLineRecord> lines;
};

// Composes one transfer line. It closes with the whole new list of lines instead of the single
// line, since an entry may be merged into an existing one; closing without a value leaves the
// draft unchanged.
class AddTransferItemView final : public ConsumerStatefulViewOf<AddTransferItemProps> {
 public:
  // Starting at 1 lets the conversion preview appear as soon as a stock line with a known unit is
  // picked.
  void initState() override { quantity_.setText("1"); }
  Node build(BuildContext& context) override;

 private:
  void chooseLine(const std::vector<StockItem>& lines, std::optional<std::int64_t> id);
  void pickDialogProduct(const StockItem& line);
  async::Task<void> fetchProduct(std::shared_ptr<ProductRepository> repository, std::int64_t id, std::uint64_t request);
  void add(const TransferUnitRules& rules);
  // Points into line_, as product() does into product_, so the pointer must not be kept past a
  // change of selection. Callbacks therefore ask again when pressed or capture copies of the two
  // members.
  const StockItem* chosen() const { return line_ ? &*line_ : nullptr; }
  const Product* product() const { return product_ ? &*product_ : nullptr; }

  // A copy of the picked stock, not a reference into the provider's list, so the selection
  // survives a refresh of that list. Its available quantity is the one read when it was picked.
  std::optional<StockItem> line_;
  std::optional<std::int64_t> sourceUnitId_;
  std::optional<std::int64_t> destinationUnitId_;
  std::optional<Product> product_;
  // A look-up of the chosen line's product is under way; answers for an earlier line are dropped.
  bool productPending_ = false;
  // Raised with every choice of line; a look-up remembers the value it started with. If line A
  // starts look-up 1 and line B then starts look-up 2, the answer to 1 no longer matches and is
  // dropped.
  std::uint64_t productRequest_ = 0;
  TextController quantity_;
  TextController notes_;
  // Why the last Add was refused; shown in the dialog (a snack bar would sit under its scrim) until the
  // next change.
  std::optional<std::string> refusal_;
};

// Finds the picked id in the list the field was built from. An unset or unknown id clears the
// selection together with its units and product.
void AddTransferItemView::chooseLine(const std::vector<StockItem>& lines, std::optional<std::int64_t> id) {
  std::optional<StockItem> picked;
  for (const auto& line : lines) {
    if (id && line.id == *id) picked = line;
  }
  // Everything that depends on the line changes in one step, so no rebuild can pair the new stock
  // with the old line's units or product. Raising the request number here also cuts off a look-up
  // still running for the earlier line.
  setState([&] {
    refusal_.reset();
    line_ = picked;
    sourceUnitId_.reset();
    destinationUnitId_.reset();
    if (picked) {
      sourceUnitId_ = transferCountingUnitId(*picked);
      // The destination starts with the same unit as the source. If the line has no counting unit,
      // the source stays unset and the destination takes the line's own unit: counting unit 5
      // gives 5 and 5, none with own unit 2 gives unset and 2.
      destinationUnitId_ = sourceUnitId_ ? sourceUnitId_ : picked->unitId;
    }
    product_.reset();
    productPending_ = false;
    ++productRequest_;
  });
  // Must follow the setState above: the look-up takes the request number raised there, and the
  // reset would wipe a product stored earlier.
  if (picked) pickDialogProduct(*picked);
}

// Uses the product from the loaded list when it is there, which needs no request and leaves Add
// enabled. Otherwise it starts a look-up, and productPending_ keeps Add disabled until the answer
// arrives, so a line is not converted with half the facts.
void AddTransferItemView::pickDialogProduct(const StockItem& line) {
  if (const Product* known = loadedProduct(read(productsProvider), line.productId)) {
    setState([&] { product_ = *known; });
    return;
  }
  setState([&] { productPending_ = true; });
  const std::uint64_t request = productRequest_;
  auto repository = read(productRepositoryProvider);
  spawnFor(*this, fetchProduct(std::move(repository), line.productId, request), "transfer line product");
}

// Takes the repository as a shared_ptr by value, so the coroutine frame keeps it alive while the
// request runs, even if the dialog closes meanwhile.
async::Task<void> AddTransferItemView::fetchProduct(std::shared_ptr<ProductRepository> repository, std::int64_t id, std::uint64_t request) {
  // Taken before the first suspension, while the view surely exists. After the await, members may
  // be touched only once this has been checked.
  const auto alive = lifetime();
  std::optional<Product> found;
  // A failure leaves found empty and goes on to the same code as a success, so productPending_ is
  // cleared either way and Add does not stay disabled.
  try {
    Product fetched = co_await repository->getProduct(id);
    found = std::move(fetched);
  } catch (const std::exception&) {
    // Not found or not reachable: the line converts by the units' factors alone.
  }
  // The lifetime is tested first, because productRequest_ is a member and may not be read once the
  // view is gone. A stale answer also must not clear productPending_, which by then belongs to the
  // newer line's look-up.
  if (!alive.alive() || request != productRequest_) co_return;
  setState([&] {
    product_ = std::move(found);
    productPending_ = false;
  });
}

// Checks in order that there is a line, a usable quantity and a convertible destination unit;
// addTransferLine then checks availability. The first failure sets refusal_ and leaves the dialog
// open with the entries kept.
void AddTransferItemView::add(const TransferUnitRules& rules) {
  if (!line_) {
    setState([&] { refusal_ = "Select stock to transfer"; });
    return;
  }
  const auto stock = rules.stockUnit();
  const auto source = rules.unitById(sourceUnitId_);
  const auto destination = rules.unitById(destinationUnitId_);
  const double entered = enteredQuantity(quantity_.text());
  const double stockQuantity = rules.toStockQuantity(source, stock, entered);
  // Written as "not greater than zero" so that a NaN is refused too; a test for "less than or
  // equal to zero" would let it through. The converted amount is tested as well, so a positive
  // entry that converts to nothing is not added.
  if (!(entered > 0) || !(stockQuantity > 0)) {
    setState([&] { refusal_ = "Enter a valid quantity"; });
    return;
  }
  // The destination unit is optional. If one is chosen, it needs a positive factor to the stock
  // unit, otherwise no received amount could be worked out for the line.
  if (destination) {
    const auto factor = rules.packFactor(destination, stock);
    if (!factor || !(*factor > 0)) {
      setState([&] {
        refusal_ = destination->name + " can't be converted from " + TransferUnitRules::stockUnitLabel(stock) +
                   ": choose another unit for the destination.";
      });
      return;
    }
  }
  // Stores two measures of the same goods: quantity is the number as typed, in the source unit,
  // and baseQuantity is that amount in the stock unit. Unit names and codes are stored with the
  // ids, so the sheet can describe the line and build the payload without loading units.
  TransferLineRecord record{
      .stockItemId = line_->id, .productId = line_->productId, .productName = line_->productName, .productSku = line_->productSku,
      .variantId = line_->variantId, .variantName = line_->variantName, .locationId = line_->locationId,
      .locationCode = line_->locationCode, .batchNumber = line_->batchNumber, .quantity = entered, .baseQuantity = stockQuantity,
      .destinationQuantity = destination ? std::optional<double>(rules.fromStockQuantity(destination, stock, stockQuantity)) : std::nullopt,
      .conversionFactor = rules.conversionFactor(source, destination, stock), .stockUnitLabel = TransferUnitRules::stockUnitLabel(stock),
      .sourceUnitId = sourceUnitId_, .sourceUnitName = rules.unitName(sourceUnitId_), .sourceUnitCode = rules.unitCode(sourceUnitId_),
      .destinationUnitId = destinationUnitId_, .destinationUnitName = rules.unitName(destinationUnitId_),
      .destinationUnitCode = rules.unitCode(destinationUnitId_), .notes = notes_.text()};
  // Passed as a function because the total to convert is known only inside addTransferLine, after
  // a possible merge. It captures locals by reference, which is fine as it is used during that
  // call and not stored.
  auto inDestination = [&](double total) -> std::optional<double> {
    if (!destination) return std::nullopt;
    return rules.fromStockQuantity(destination, stock, total);
  };
  // The lines are passed by value, so props keep the original list and a refused entry can be
  // corrected and tried again from the same start.
  TransferLineAddition added = addTransferLine(props().lines, std::move(record), line_->quantityAvailable, inDestination);
  if (added.refusal) {
    setState([&] { refusal_ = std::move(added.refusal); });
    return;
  }
  // The type inside the std::any has to be the vector of lines, the type _addItem names when it
  // opens the dialog.
  closePopup(context(), std::any(std::move(added.lines)));
}

// Recomputes every figure from the current selection and quantity text, so the warning, helper and
// preview agree with each other. Handlers change state and rely on the rebuild instead of updating
// widgets themselves.
Node AddTransferItemView::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const Color primary = context.theme().colors.primary;
  const auto& stockLines = watch(warehouseStockItemsProvider(props().sourceWarehouseId));
  const auto& unitsValue = watch(unitsProvider);
  (void)watch(productsProvider);
  // Until the units have loaded the dialog works with an empty list, so it can already be drawn
  // and is completed by the rebuild when they arrive.
  const std::vector<UnitOfMeasurement> units = unitsValue.valueOrNull() ? *unitsValue.valueOrNull() : std::vector<UnitOfMeasurement>{};
  // Holds pointers to the view's line and product, so this object serves the current build alone.
  // The callbacks below make their own.
  const TransferUnitRules rules{.units = units, .line = chosen(), .product = product()};
  const auto stock = rules.stockUnit();
  const std::string stockLabel = TransferUnitRules::stockUnitLabel(stock);
  const auto source = rules.unitById(sourceUnitId_);
  const auto destination = rules.unitById(destinationUnitId_);
  const double entered = enteredQuantity(quantity_.text());
  const double stockQuantity = rules.toStockQuantity(source, stock, entered);
  const double destinationQuantity = rules.fromStockQuantity(destination, stock, stockQuantity);
  const double available = line_ ? line_->quantityAvailable : 0;
  // Compares this entry alone with the available stock. Amounts already in the transfer are added
  // in addTransferLine, so an entry without a warning here can still be refused on Add. The flag
  // itself does not disable the button.
  const bool over = line_ && stockQuantity > available + kMargin;

  Nodes content;
  // 1. The stock line picker.
  content.push_back(stockLines.when(
      [&](const std::vector<StockItem>& held) -> Node {
        // Lines with nothing available are not offered. If that leaves none, a message takes the
        // place of the field.
        std::vector<StockItem> offered;
        for (const auto& line : held) {
          if (line.quantityAvailable > 0) offered.push_back(line);
        }
        if (offered.empty()) {
          return Text{.key = "transfer-item-no-stock", .text = "No available stock in the selected source warehouse",
                      .style = {.color = tones.muted}};
        }
        // Sorts by product name without regard to case. The stable sort keeps the provider's order
        // among lines of the same product, so its batches and locations do not change places
        // between rebuilds.
        std::stable_sort(offered.begin(), offered.end(),
                         [](const StockItem& a, const StockItem& b) { return lowerText(a.productName) < lowerText(b.productName); });
        // The entry without a value lets the user undo a choice: it reaches chooseLine as an unset
        // id and clears the line.
        std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Select stock item"}};
        for (const auto& line : offered) {
          options.push_back({.value = std::to_string(line.id), .label = stockItemLabel(line), .subtitle = stockItemSubtitle(line),
                             .searchText = line.productName + " " + line.productSku + " " + line.variantName.value_or("") + " " +
                                           line.locationCode.value_or("") + " " + line.batchNumber.value_or("")});
        }
        // The callback captures a copy of the list, so the picked id is looked up in the lines
        // shown to the user, even if the provider has changed since.
        return SearchableDropdownField{.key = "transfer-item-stock", .options = std::move(options),
                                       .value = line_ ? idValue(line_->id) : std::nullopt,
                                       .onChanged = [this, held](const std::optional<std::string>& picked) { chooseLine(held, createTransferSheetIdOf(picked)); },
                                       .labelText = "Available stock *", .hintText = "Select stock item", .searchHintText = "Search available stock"};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return Text{.key = "transfer-item-stock-error", .text = "Failed to load available stock: " + withoutExceptionPrefix(message),
                    .style = {.color = kRed}};
      },
      [&]() -> Node { return SizedBox{.height = 96.0, .child = Center{.child = CircularProgress{}}}; }));

  // 2. The quantity.
  std::string helper = "Select stock first. The source unit will be filled from the product.";
  // Without a source unit the available amount can be given in the stock unit only. With one, it
  // is given in the source unit first and in the stock unit in brackets, so it can be compared
  // directly with the number being typed.
  if (line_ && !source) helper = "Available: " + formatTransferQuantity(available) + " " + stockLabel;
  if (line_ && source) {
    helper = "Available: " + formatTransferQuantity(rules.fromStockQuantity(source, stock, available)) + " " + source->displaySymbol() +
             " (" + formatTransferQuantity(available) + " " + stockLabel + ")";
  }
  const std::string error = over ? "Needs " + formatTransferQuantity(stockQuantity) + " " + stockLabel + ", but only " +
                                       formatTransferQuantity(available) + " are available."
                                 : std::string();
  // The text lives in the controller, so the handler does not need the typed value. Its setState
  // drops the old refusal and causes the rebuild that recalculates the preview.
  content.push_back(TextField{.key = "transfer-item-quantity", .controller = &quantity_, .label = "Quantity leaving source *",
                              .helper = helper, .error = error,
                              .onChanged = [this](const std::string&) { setState([&] { refusal_.reset(); }); }});

  // 3. The units.
  Node sourceField = SearchableDropdownField{
      .key = "transfer-item-source-unit", .options = rules.sourceUnitOptions(stock), .value = idValue(sourceUnitId_),
      .onChanged = [this, units, line = line_, product = product_](const std::optional<std::string>& picked) {
        // Built from copies captured by the callback. The rules object of the surrounding build is
        // a local that no longer exists when the user picks a unit.
        const TransferUnitRules now{.units = units, .line = line ? &*line : nullptr, .product = product ? &*product : nullptr};
        setState([&] {
          refusal_.reset();
          sourceUnitId_ = createTransferSheetIdOf(picked);
          // A new source unit can rule out the current destination unit. In that case the
          // destination goes back to the product's own unit; a unit that still fits is kept. The
          // check has to come after sourceUnitId_ is set, as it reads the new value.
          if (!now.isDestinationUnitCompatible(destinationUnitId_, now.unitById(sourceUnitId_), now.stockUnit())) {
            destinationUnitId_ = now.ownUnitId();
          }
        });
      },
      .labelText = "Sent in", .hintText = rules.ownUnitLabel(), .helperText = "How the quantity above is counted", .searchHintText = "Search source units"};
  const auto hint = rules.misfiledMeasureHint(stock);
  // The options depend on the source unit as well as the stock unit, so they are rebuilt after
  // each change of source. The field stays disabled until a line is chosen.
  Nodes destinationParts{SearchableDropdownField{
      .key = "transfer-item-destination-unit", .options = rules.destinationUnitOptions(source, stock), .value = idValue(destinationUnitId_),
      .onChanged = [this](const std::optional<std::string>& picked) { setState([&] {
                      refusal_.reset();
                      destinationUnitId_ = createTransferSheetIdOf(picked);
                    }); },
      .labelText = "Destination counts it in", .helperText = "Pick the single item to unpack on the way",
      .searchHintText = "Search compatible units", .enabled = line_.has_value()}};
  if (hint) {
    destinationParts.push_back(Text{.key = "transfer-item-unit-hint", .text = *hint, .style = {.size = 12, .color = kRed}, .maxLines = 4});
  }
  Node destinationField = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(destinationParts)};
  // Measures the whole window, not the dialog: below 720 the two unit fields are stacked, from 720
  // on they share a row equally.
  if (context.metrics().size.width < 720) {
    content.push_back(Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {std::move(sourceField), std::move(destinationField)}});
  } else {
    content.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Expanded{.child = std::move(sourceField)}, Expanded{.child = std::move(destinationField)}}});
  }

  // 4. The conversion preview.
  if (line_ && entered > 0 && (source || destination)) {
    // Shows the amount in up to three steps: as typed, as deducted from stock and as received. The
    // last one needs a destination unit and is left out without it.
    Nodes preview{Text{.text = "Conversion preview", .style = {.weight = 700, .color = tones.strong}},
                  Text{.key = "transfer-preview-source",
                       .text = "Source: " + formatTransferQuantity(entered) + " " + TransferUnitRules::unitLabel(source)},
                  Text{.key = "transfer-preview-stock", .text = "Stock deducted: " + formatTransferQuantity(stockQuantity) + " " + stockLabel}};
    if (destination) {
      preview.push_back(Text{.key = "transfer-preview-destination",
                             .text = "Destination receives: " + formatTransferQuantity(destinationQuantity) + " " +
                                     destination->displaySymbol()});
    }
    // Shown when the units differ, because the receiving warehouse will then count the product
    // differently. With no destination unit chosen, the sentence names the stock unit.
    if (destinationUnitId_ != sourceUnitId_) {
      preview.push_back(Text{.text = "From then on the destination counts this product in " +
                                     (destination ? destination->displaySymbol() : stockLabel) + ".",
                             .style = {.size = 12, .color = tones.muted}});
    }
    if (over) {
      preview.push_back(Text{.text = "Reduce the source quantity or choose a smaller source unit.", .style = {.size = 12, .color = kRed}});
    }
    // The normal tint multiplies two opacities, 0.35 * 0.35 = 0.1225, which keeps the primary
    // colour faint behind the text. An amount above the available stock turns both fill and edge
    // red.
    const Color tint = over ? kRed.withOpacity(0.08) : primary.withOpacity(0.35 * 0.35);
    const Color edge = over ? kRed.withOpacity(0.35) : primary.withOpacity(0.18);
    content.push_back(Box{.key = "transfer-item-preview", .padding = EdgeInsets::all(12), .color = tint,
                          .border = Border{.color = edge, .width = 1}, .radius = BorderRadius::all(12),
                          .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(preview)}});
  } else if (sourceUnitId_ || destinationUnitId_) {
    // Reached when a unit is set but there is no line, or when the quantity is zero, negative or
    // unreadable.
    content.push_back(Text{.text = "Choose stock and enter a quantity to preview the converted deduction before adding it.",
                           .style = {.size = 12, .color = tones.muted}});
  }

  // 5. The line's notes.
  content.push_back(TextField{.key = "transfer-item-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 2,
                              .maxLines = 2});

  // An empty box stands in when there is no refusal, so the layout below can place the same four
  // children in both cases.
  Node refusal = SizedBox{.width = 0.0, .height = 0.0};
  if (refusal_) {
    refusal = (Box{.key = "transfer-item-refusal", .padding = EdgeInsets::all(10), .color = kRed.withOpacity(0.08),
                          .radius = BorderRadius::all(8),
                          .child = Text{.text = *refusal_, .style = {.size = 13, .weight = 600, .color = kRed}}});
  }
  Node actions = Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                     .children = {Button{.key = "transfer-item-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                         .onPressed = [this] { closePopup(this->context()); }},
                                  Button{.key = "transfer-item-add", .label = "Add",
                                         .onPressed = [this, units] {
                                           // Created at the moment of the press, so it sees the
                                           // line and product selected then. The units are the
                                           // ones captured by the last build.
                                           const TransferUnitRules now{.units = units, .line = chosen(), .product = product()};
                                           add(now);
                                         },
                                         .enabled = !productPending_, .loading = productPending_}}};
  Node title = Text{.text = "Add stock to transfer", .style = {.size = 20, .weight = 600, .color = tones.strong}};
  Node fields = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                       .children = std::move(content)};
  // In a dialog the fields scroll between the title and the buttons; in the narrow sheet all of it scrolls.
  Node face = LayoutBuilder{.builder = [title, fields, refusal, actions](BuildContext&, const Constraints& constraints) -> Node {
    // The builder may run again whenever the constraints change, so it copies the captured nodes
    // and does not move them out. Flexible is used with a bounded height alone, since without a
    // limit there is no remaining space for it to share.
    Node middle = fields;
    if (constraints.hasBoundedHeight()) middle = Flexible{.child = Scroll{.child = fields}};
    return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {title, std::move(middle), refusal, actions}};
  }};
  return Dialog{.key = "transfer-item-dialog",
                .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 668.0, .child = std::move(face)}};
}

}  // namespace

// ---- rules ----

std::string transferLineSummary(const TransferLineRecord& line) {
  // Uses the long form if either unit has a code. A quantity of 2 in BOX, received as 24 PCS with
  // a stock label of pcs, reads "Transfer 2 BOX -> 24 PCS (24 pcs deducted)". With neither code it
  // is just "Qty 2". Variant, location and batch follow if known.
  const bool sourceCode = present(line.sourceUnitCode);
  const bool destinationCode = present(line.destinationUnitCode);
  const std::string stockLabel = line.stockUnitLabel.empty() ? "stock units" : line.stockUnitLabel;
  std::vector<std::string> parts;
  if (sourceCode || destinationCode) {
    std::string text = "Transfer " + formatTransferQuantity(line.quantity) + " " + (sourceCode ? *line.sourceUnitCode : stockLabel);
    if (destinationCode) {
      text += " -> ";
      // A missing or zero received amount is left out, so the text then names the unit alone, as
      // in "-> PCS", and does not claim that nothing arrives.
      const double received = line.destinationQuantity.value_or(0);
      if (received > 0) text += formatTransferQuantity(received) + " ";
      text += *line.destinationUnitCode;
    }
    text += " (" + formatTransferQuantity(line.baseQuantity) + " " + stockLabel + " deducted)";
    parts.push_back(std::move(text));
  } else {
    parts.push_back("Qty " + formatTransferQuantity(line.quantity));
  }
  if (present(line.variantName)) parts.push_back(*line.variantName);
  if (present(line.locationCode)) parts.push_back("Location " + *line.locationCode);
  if (present(line.batchNumber)) parts.push_back("Batch " + *line.batchNumber);
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : " | ") + part;
  return joined;
}

// Returns either the lines with the record added or the lines unchanged with a refusal text. For
// example, an existing line of 24 stock units plus a record of 12 needs 36: with 30 available it
// is refused, with 40 the line grows to 36.
TransferLineAddition addTransferLine(std::vector<TransferLineRecord> lines, TransferLineRecord record, double available,
                                     const std::function<std::optional<double>(double)>& inDestination) {
  // Both units are part of the match, because the typed quantities can be summed only if they
  // count the same thing. The same stock entered in another unit becomes a line of its own.
  auto same = std::find_if(lines.begin(), lines.end(), [&](const TransferLineRecord& line) {
    return line.productId == record.productId && line.variantId == record.variantId && line.stockItemId == record.stockItemId &&
           line.sourceUnitId == record.sourceUnitId && line.destinationUnitId == record.destinationUnitId;
  });
  const double total = (same == lines.end() ? 0 : same->baseQuantity) + record.baseQuantity;
  // Checked before anything is changed, so a refusal hands back the list exactly as it came in.
  if (total > available + kMargin) {
    return {.lines = std::move(lines),
            .refusal = "Only " + formatTransferQuantity(available) + " " + record.stockUnitLabel + " are available. This transfer needs " +
                       formatTransferQuantity(total) + "."};
  }
  if (same == lines.end()) {
    lines.push_back(std::move(record));
  } else {
    // The typed amounts share a unit and are simply added. The received amount is converted afresh
    // from the new total, so it stays in step with baseQuantity; without a conversion function it
    // becomes unset.
    same->quantity += record.quantity;
    same->baseQuantity = total;
    same->destinationQuantity = inDestination ? inDestination(total) : std::nullopt;
  }
  return {.lines = std::move(lines), .refusal = std::nullopt};
}

// Returns the first rule the draft breaks, or nullopt when it may be sent. The two tests for a
// missing warehouse must stay ahead of the comparison, which dereferences both ids.
std::optional<std::string> createTransferRefusal(const CreateTransferDraft& draft) {
  if (!draft.fromWarehouseId) return "Please select source warehouse";
  if (!draft.toWarehouseId) return "Please select destination warehouse";
  if (*draft.fromWarehouseId == *draft.toWarehouseId) return "Source and destination warehouses must be different";
  if (draft.lines.empty()) return "Please add at least one item";
  return std::nullopt;
}

// Sends the deducted amount in stock units as quantity_requested and the typed amount as
// source_unit_quantity. A line typed as 2 boxes and worth 24 stock units goes out as 24 and 2.
json stockTransferCreationPayload(const CreateTransferDraft& draft, const std::vector<WarehouseListItem>& warehouses) {
  json items = json::array();
  for (const auto& line : draft.lines) {
    json item{{"product_id", line.productId},
              {"product_name", line.productName},
              {"product_sku", line.productSku},
              {"source_unit_name", orNull(line.sourceUnitName)},
              {"destination_unit_name", orNull(line.destinationUnitName)},
              {"quantity_requested", line.baseQuantity}};
    if (line.variantId) item["variant_id"] = *line.variantId;
    item["source_stock_item_id"] = line.stockItemId;
    if (line.locationId) item["source_location_id"] = *line.locationId;
    // The unit id and its quantity are written together or not at all, so a unit quantity is not
    // sent without saying what it counts. The destination pair follows the same rule, with 0 for
    // an amount that is not known.
    if (line.sourceUnitId) {
      item["source_unit_id"] = *line.sourceUnitId;
      item["source_unit_quantity"] = line.quantity;
    }
    if (line.destinationUnitId) {
      item["destination_unit_id"] = *line.destinationUnitId;
      item["destination_unit_quantity"] = line.destinationQuantity.value_or(0);
    }
    item["conversion_factor"] = line.conversionFactor;
    item["notes"] = line.notes;
    items.push_back(std::move(item));
  }
  // The zeros stand in for unset warehouses. _createTransfer does not reach this point with one
  // unset, since createTransferRefusal runs first; another caller has to make that check itself.
  json payload{{"source_warehouse_id", draft.fromWarehouseId.value_or(0)},
               {"destination_warehouse_id", draft.toWarehouseId.value_or(0)},
               {"source_warehouse_name", warehouseName(warehouses, draft.fromWarehouseId)},
               {"destination_warehouse_name", warehouseName(warehouses, draft.toWarehouseId)},
               {"items", std::move(items)},
               {"notes", draft.notes}};
  if (draft.expectedOn) payload["expected_date"] = dateOnly(*draft.expectedOn);
  return payload;
}

// ---- the sheet ----

CreateTransferSheet::CreateTransferSheet() : createKey_([] { return WarehouseRepository::createKey("stock_transfer"); }) {}

// The lines name stock items and locations of the old source, so they cannot be carried over to
// another warehouse. Choosing the empty entry clears them as well.
void CreateTransferSheet::_chooseSource(std::optional<std::int64_t> id) {
  setState([&] {
    draft_.fromWarehouseId = id;
    // Keeps the two warehouses different: the destination gives way if it is the one just chosen
    // as source. Testing id first prevents two unset values from counting as a match.
    if (id && draft_.toWarehouseId == id) draft_.toWarehouseId.reset();
    draft_.lines.clear();
  });
}

// The lines depend on the source alone, so they survive a change of destination. They are cleared
// here only if the new destination was the source, which is then unset.
void CreateTransferSheet::_chooseDestination(std::optional<std::int64_t> id) {
  setState([&] {
    draft_.toWarehouseId = id;
    if (id && draft_.fromWarehouseId == id) {
      draft_.fromWarehouseId.reset();
      draft_.lines.clear();
    }
  });
}

async::Task<void> CreateTransferSheet::_pickExpectedDate() {
  const auto alive = lifetime();
  // Today in local time is the earliest day offered and the starting day if none was chosen
  // before. The last day is 730 days later; the sum goes through sys_days because a calendar date
  // has no operation for adding days.
  const Date now = localDateOf(currentTimestamp());
  const Date last{std::chrono::sys_days{now} + std::chrono::days(730)};
  DatePickerOptions options{.initial = draft_.expectedOn.value_or(now), .first = now, .last = last,
                            .title = "Expected receiving date"};
  const auto chosen = co_await showDatePicker(context(), options);
  // The lifetime test comes first because the sheet may have closed while the picker was open.
  // Leaving the picker without a choice keeps the earlier date.
  if (alive.alive() && chosen) setState([&] { draft_.expectedOn = *chosen; });
}

async::Task<void> CreateTransferSheet::_addItem() {
  // The button is disabled without a source, but the id is dereferenced below, so the condition is
  // checked here too.
  if (!draft_.fromWarehouseId) co_return;
  const auto alive = lifetime();
  ResponsiveDialogOptions options{.desktopMaxWidth = 720.0};
  // The builder owns copies of the source id and the lines, so the dialog does not depend on the
  // draft while it is open.
  OverlayBuilder builder = [scope = openerProviders(context()), props = AddTransferItemProps{.sourceWarehouseId = *draft_.fromWarehouseId,
                                                                                             .lines = draft_.lines}](BuildContext&) -> Node {
    return scope(view<AddTransferItemView>(props));
  };
  auto added = co_await showResponsiveDialog<std::vector<TransferLineRecord>>(context(), options, std::move(builder));
  // No result means the dialog was closed without adding. A result already contains the earlier
  // lines, so it replaces the draft's list; appending it would double them.
  if (!alive.alive() || !added) co_return;
  setState([&] { draft_.lines = std::move(*added); });
}

// Checks the draft, obtains a key for the payload, sends it, settles the key and closes the sheet.
// If the draft is refused or the request fails, the sheet stays open with the entries kept, so the
// user can try again.
async::Task<void> CreateTransferSheet::_createTransfer() {
  // Lives in the coroutine frame, so the hold lasts through the request and is released on
  // whichever path the coroutine ends.
  const ui::PopupHold heldOpen(context());
  // Stops a second press that was queued before the rebuild disabled the button, which would
  // otherwise send a second request.
  if (creating_) co_return;
  // The notes stay in the text controller while the user types. They have to be copied before the
  // payload is built, or it would carry old notes.
  draft_.notes = notes_.text();
  if (const auto refusal = createTransferRefusal(draft_)) {
    showSnackBar(context(), SnackBar{.message = *refusal});
    co_return;
  }
  const auto alive = lifetime();
  // Taken before the await, so the request's end closes this very sheet through the handle without
  // looking it up again.
  PopupHandle sheet = popupOf(context());
  const auto* warehouses = read(activeWarehousesProvider).valueOrNull();
  json payload = stockTransferCreationPayload(draft_, warehouses ? *warehouses : std::vector<WarehouseListItem>{});
  std::shared_ptr<WarehouseRepository> repository = read(warehouseRepositoryProvider);
  // The key is worked out from the payload, so this has to come before the payload is moved into
  // the request. Without a key nothing is sent and the user sees a message instead.
  const KeyedCreate attempt = keyedCreate(createKey_, payload);
  if (!attempt.key) {
    feedback::showRed(context(), kCreateMayHaveBeenRecorded);
    co_return;
  }
  setState([&] { creating_ = true; });
  json created;
  std::optional<std::string> failure;
  // The exception is kept for settleCreate and its text for the user. A null pointer here means
  // the request succeeded.
  std::exception_ptr failed;
  try {
    created = co_await repository->createStockTransfer(std::move(payload), *attempt.key);
  } catch (const std::exception& error) {
    failed = std::current_exception();
    failure = writeFailureText(failed, "Error: ");
  }
  if (!alive.alive()) co_return;
  // Called after success and failure alike, with the exception telling them apart. It has to stay
  // ahead of the early return for failures, or a failed attempt would leave the key unsettled.
  settleCreate(createKey_, failed, WarehouseRepository::kTransfersPath);
  setState([&] { creating_ = false; });
  if (failure) {
    feedback::showRed(context(), *failure);
    co_return;
  }
  // Testing for an object first matters, because value() throws on other JSON types. The sheet
  // closes with true if the answer is marked pending_sync and with false otherwise, so false is
  // still a successful create.
  const bool kept = created.is_object() && created.value("pending_sync", false);
  sheet.close(std::any(kept));
}

Node CreateTransferSheet::warehouseFields(BuildContext&, const std::vector<WarehouseListItem>& warehouses) {
  std::vector<DropdownOption> sources{{.value = std::nullopt, .label = "Select source warehouse"}};
  std::vector<DropdownOption> destinations{{.value = std::nullopt, .label = "Select destination warehouse"}};
  for (const auto& warehouse : warehouses) {
    // Each list leaves out the warehouse chosen in the other field. An unset optional differs from
    // every id, so before a choice is made nothing is left out.
    if (draft_.toWarehouseId != warehouse.id) sources.push_back(warehouseOption(warehouse));
    if (draft_.fromWarehouseId != warehouse.id) destinations.push_back(warehouseOption(warehouse));
  }
  Node from = SearchableDropdownField{.key = "create-transfer-from", .options = std::move(sources), .value = idValue(draft_.fromWarehouseId),
                                      .onChanged = [this](const std::optional<std::string>& picked) { _chooseSource(createTransferSheetIdOf(picked)); },
                                      .labelText = "Transfer from *", .hintText = "Select source warehouse", .searchHintText = "Search warehouses"};
  Node to = SearchableDropdownField{.key = "create-transfer-to", .options = std::move(destinations), .value = idValue(draft_.toWarehouseId),
                                    .onChanged = [this](const std::optional<std::string>& picked) { _chooseDestination(createTransferSheetIdOf(picked)); },
                                    .labelText = "Transfer to *", .hintText = "Select destination warehouse", .searchHintText = "Search warehouses"};
  // Decides by the width the fields really get, not by the window: side by side from 560, stacked
  // below. The fields are captured by copy since the builder can run more than once.
  return LayoutBuilder{.builder = [from, to](BuildContext&, const Constraints& constraints) -> Node {
    if (constraints.maxWidth >= 560) {
      return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = {Expanded{.child = from}, Expanded{.child = to}}};
    }
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {from, to}};
  }};
}

Node CreateTransferSheet::lineList(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  if (draft_.lines.empty()) {
    return Box{.key = "create-transfer-no-items", .padding = EdgeInsets::all(16), .border = Border{.color = tones.border, .width = 1},
               .radius = BorderRadius::all(12),
               .child = Center{.child = Text{.text = "No items added", .style = {.color = tones.muted}}}};
  }
  Nodes rows;
  for (std::size_t i = 0; i < draft_.lines.size(); ++i) {
    const TransferLineRecord& line = draft_.lines[i];
    rows.push_back(Box{.key = "create-transfer-line-" + std::to_string(i), .padding = EdgeInsets::all(12), .color = tones.surface,
                       .border = Border{.color = tones.border, .width = 1}, .radius = BorderRadius::all(12),
                       .child = Row{.gap = 8,
                                    .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                          .mainAxisSize = MainAxisSize::min,
                                                                          .children = {Text{.text = line.productName.empty() ? "Product" : line.productName,
                                                                                            .style = {.weight = 600, .color = tones.strong}},
                                                                                       Text{.text = transferLineSummary(line),
                                                                                            .style = {.size = 12, .color = tones.muted}}}}},
                                                 IconButton{.key = "create-transfer-remove-" + std::to_string(i), .icon = "delete",
                                                            .onPressed = [this, i] {
                                                              setState([&] {
                                                                // The index dates from the build that drew the row.
                                                                // If the list has become shorter since, for example
                                                                // after two quick presses, the test prevents erasing
                                                                // past its end.
                                                                if (i < draft_.lines.size()) draft_.lines.erase(draft_.lines.begin() + static_cast<std::ptrdiff_t>(i));
                                                              });
                                                            },
                                                            .tooltip = "Remove", .color = kRed}}}});
  }
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

Node CreateTransferSheet::build(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const auto& warehouses = watch(activeWarehousesProvider);
  const auto* known = warehouses.valueOrNull();
  Node body;
  // The spinner appears only while there is no list at all, so a reload does not hide a
  // half-filled form. If loading failed, the form is shown with no warehouses to choose from.
  if (!known && warehouses.isLoading()) {
    body = Center{.child = CircularProgress{}};
  } else {
    const std::vector<WarehouseListItem> listed = known ? *known : std::vector<WarehouseListItem>{};
    const std::string dateLabel = draft_.expectedOn ? "Expected: " + transferDayText(*draft_.expectedOn) : "Expected receiving date";
    body = Scroll{.child = Column{
                      .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {warehouseFields(context, listed),
                                   Row{.children = {Button{.key = "create-transfer-date", .label = dateLabel, .icon = "event",
                                                           .variant = ButtonVariant::outlined,
                                                           .onPressed = [this] { spawnFor(*this, _pickExpectedDate(), "expected date"); }}}},
                                   Row{.gap = 8,
                                       .children = {Expanded{.child = Text{.text = "Items", .style = {.size = 16, .weight = 700, .color = tones.strong}}},
                                                    Button{.key = "create-transfer-add-item", .label = "Add Item", .icon = "add",
                                                           .variant = ButtonVariant::outlined,
                                                           .onPressed = [this] { spawnFor(*this, _addItem(), "transfer line"); },
                                                           .enabled = draft_.fromWarehouseId.has_value()}}},
                                   lineList(context),
                                   TextField{.key = "create-transfer-notes", .controller = &notes_, .label = "Notes", .multiline = true,
                                             .minLines = 2, .maxLines = 2}}}};
  }
  // The sheet paints its own surface so that it follows the theme while it is open.
  const Color surface = context.theme().isDark() ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF);
  // Close, Cancel and Create Transfer are all disabled while creating_ is set, so the buttons
  // cannot dismiss the sheet or repeat the request before the answer arrives.
  return Box{.key = "create-transfer-sheet", .padding = EdgeInsets::only(16, 0, 16, 16), .color = surface,
             .radius = BorderRadius{.topLeft = 20, .topRight = 20},
             .child = Column{
                 .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                 .children = {SheetHandle{},
                              Row{.gap = 10,
                                  .children = {Icon{.name = "swap_horiz", .color = context.theme().colors.primary},
                                               Expanded{.child = Text{.text = "New Stock Transfer",
                                                                      .style = {.size = 18, .weight = 700, .color = tones.strong}}},
                                               IconButton{.key = "create-transfer-close", .icon = "close",
                                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !creating_, .tooltip = "Close"}}},
                              Expanded{.child = std::move(body)},
                              Row{.gap = 12,
                                  .children = {Expanded{.child = Button{.key = "create-transfer-cancel", .label = "Cancel",
                                                                        .variant = ButtonVariant::outlined,
                                                                        .onPressed = [this] { closePopup(this->context()); }, .enabled = !creating_, .expand = true}},
                                               Expanded{.flex = 2,
                                                        .child = Button{.key = "create-transfer-create", .label = "Create Transfer",
                                                                        .onPressed = [this] { spawnFor(*this, _createTransfer(), "transfer create"); },
                                                                        .enabled = !creating_, .loading = creating_, .expand = true}}}}}}};
}

// Gives nullopt when the sheet is closed without creating anything. Otherwise it gives the flag
// from _createTransfer: true for a transfer still waiting to sync, false for one that is not.
async::Task<std::optional<bool>> showCreateTransferSheet(BuildContext& context) {
  // The sheet draws its own handle and surface, so the standard handle is turned off and the
  // background is left at its default colour.
  SheetOptions options{.showHandle = false, .initialHeightFactor = 0.9, .maxHeightFactor = 0.9, .background = Color{}, .radius = 20};
  // The sheet gets a snack bar host of its own, so the refusals shown by _createTransfer appear
  // inside it and not on the screen underneath.
  OverlayBuilder builder = [scope = openerProviders(context)](BuildContext&) -> Node {
    return SnackBarHost{.child = scope(view<CreateTransferSheet>())};
  };
  co_return co_await showBottomSheet<bool>(context, options, std::move(builder));
}
