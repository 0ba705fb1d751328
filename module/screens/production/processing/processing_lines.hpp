#pragma once
// What the two screens that edit a processing run share (the form that starts a run and the page that
// finishes one): the editable line, the units a product can be counted in and their factors, the products
// known per warehouse, the pickers' options, the card of one line, the titled card of a step, the body
// entries of lines, and the outcome block (waste, extra cost, how the cost is shared, the weight or volume
// balance and what each output costs).
//
// The screen holds a `ProcessingLines` and its own input and output lines, attaches itself once it is
// mounted, sets the units and warehouses it watches on every build, and places the controls it gets:
//
//   void initState() override {
//     lines_.attach({.update = [this](const std::function<void()>& change) { setState(change); },
//                    .context = [this]() -> ui::BuildContext& { return context(); },
//                    .alive = lifetime(),
//                    .repository = [this] { return read(productRepositoryProvider); },
//                    .products = [this]() -> ProductsNotifier& { return read(productsProvider.notifier()); }});
//   }
//   ui::Node build(ui::BuildContext& context) override {
//     lines_.units = watch(unitsProvider).valueOr({});
//     ... lines_.lineEditor(*line, onProduct, onRemove, options, "How much") ...
//     ... lines_.outcome(inputRecords, outputs_) ...
//   }
//
// Every change made through these controls goes through the host's one `update`, which redraws the page.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/models/warehouse/processing_run.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "ui/controls.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

class ProductRepository;
class ProductsNotifier;

// One editable line of a run: an input, an output or a waste line. Owned by the screen that lists it;
// removing it from its list frees its amount field's text.
struct ProcessingLine {
  explicit ProcessingLine(std::string kind = "main", std::optional<Product> product = std::nullopt,
                          std::optional<std::int64_t> unitId = std::nullopt);
  ProcessingLine(const ProcessingLine&) = delete;
  ProcessingLine& operator=(const ProcessingLine&) = delete;

  std::optional<Product> product;
  ui::TextController amount;           // as typed: "2.5", "2,500", "2.5 kg"
  std::optional<std::int64_t> unitId;  // none: the product's own unit
  std::string kind;                    // "main" or "by_product" (outputs); inputs and waste keep "main"
  bool edited = false;                 // the user typed in the amount field
  std::string hint;                    // the finish page's "Expected about …"
  const std::uint64_t serial;          // tells the lines apart in keys; never reused in one run
};
using ProcessingLineList = std::vector<std::unique_ptr<ProcessingLine>>;

// One unit offered for a product: none for its own unit; `factor` own units make one of it.
struct ProcessingUnitChoice {
  std::optional<std::int64_t> id;
  std::string label;
  double factor = 1;
  bool operator==(const ProcessingUnitChoice&) const = default;
};

// An input as the outcome reads it: its amount in the product's own unit and the cost of one own unit.
struct ProcessingInputRecord {
  Product product;
  double amount = 0;
  double unitCost = 0;
};

// A number as the balance texts write it: "," between thousands, at most three decimals, no trailing
// zeros (1500 → "1,500", 0.12345 → "0.123").
std::string processingQuantityText(double value);
// A number as an amount field is filled in: at most three decimals, no trailing zeros, no grouping, the
// business's decimal separator (1500.5 → "1500.5", or "1500,5" where the business writes a comma).
std::string processingQuantityEntryText(double value);
// The number typed in an amount field, 0 when it holds none or one below 0; a unit word after it changes
// nothing ("2.5 kg" is 2.5).
double processingTypedNumber(const std::string& text);
// Whether an amount field's text may be sent: blank, or a number of 0 or more (a unit word after it allowed).
bool processingAmountReads(const std::string& text);
// The id a picker's value stands for; none for the empty choice or a value that is no number.
std::optional<std::int64_t> processingIdOf(const std::optional<std::string>& value);
// "100 kg in → 60 kg out (60%) · 10 kg thrown away · 30 kg lost in the process".
std::string processingBalanceText(const MassBalance& balance);

// What the outcome block works out of the lines; recomputed on every drawing.
struct ProcessingOutcome {
  struct Output {
    const ProcessingLine* line = nullptr;
    double amount = 0;  // in the product's own unit
    double cost = 0;
    double costPerUnit = 0;
  };
  double inputCost = 0;
  double wasteCost = 0;
  double extraCost = 0;
  double costToShare = 0;
  std::vector<Output> outputs;  // the filled outputs, in order
  int mainOutputs = 0;
  std::optional<MassBalance> balance;
  std::string balanceText;  // empty: nothing is said about the balance
  bool overBalance = false;  // the text is the warning that more came out than went in
};

class ProcessingLines {
 public:
  // What the screen gives: its one state update (the change, then a redraw), its build context, its
  // lifetime (a read that ends after the screen closed is dropped), the product repository and the
  // products state holder (for creating a product).
  struct Host {
    std::function<void(const std::function<void()>&)> update = {};
    std::function<ui::BuildContext&()> context = {};
    async::LifetimeToken alive = {};
    std::function<std::shared_ptr<ProductRepository>()> repository = {};
    std::function<ProductsNotifier&()> products = {};
  };
  void attach(Host host) { host_ = std::move(host); }

  // The business's units of measurement as the screen's build watched them; empty while none came.
  std::vector<UnitOfMeasurement> units;
  // Every active product of the business, by name.
  std::vector<Product> allProducts;
  // Warehouse id → the products with a stock record there, in the order read, each carrying that
  // warehouse's stock as its `stockQuantity`.
  std::map<std::int64_t, std::vector<Product>> warehouseProducts;

  // The outcome's own state: what was thrown away, the extra cost of the batch and what it was, and how
  // the cost is shared between the main outputs ("quantity" or "value").
  ProcessingLineList wasteLines;
  ui::TextController processingCosts;
  ui::TextController extraCostNote;
  std::string costSplit = "quantity";

  // ---- units ----
  std::optional<UnitOfMeasurement> ownUnit(const Product& product) const;
  // Own unit first, then the active packs (smallest first), then the convertible units of its category.
  std::vector<ProcessingUnitChoice> unitChoices(const Product& product) const;
  // 1 when the product offers no such unit.
  double factorOf(const Product& product, std::optional<std::int64_t> unitId) const;
  // The typed amount in the product's own unit; 0 without a product.
  double stockQty(const ProcessingLine& line) const;
  // The unit a weight ("weight") or volume balance is written in.
  std::string baseSymbol(std::string_view category) const;
  // The own unit's symbol, else its code, else "unit".
  std::string ownUnitLabel(const Product& product) const;
  // The amount in the product's own unit with its word ("50 kg").
  std::string describe(const Product& product, double amount) const;

  // ---- products ----
  // Reads every active product; a failure is thrown to the caller and nothing is stored.
  async::Task<void> loadAllProducts();
  // Reads the products stocked in a warehouse once per screen; a failed read leaves it unread.
  async::Task<void> loadWarehouse(std::int64_t warehouseId);
  bool warehouseLoaded(std::int64_t warehouseId) const { return warehouseProducts.contains(warehouseId); }
  // The warehouse's copy of a product; else the product from all products, with stock 0 when the
  // warehouse was read and does not hold it.
  std::optional<Product> productById(std::optional<std::int64_t> id,
                                     std::optional<std::int64_t> warehouseId = std::nullopt) const;
  // The stock of a product in a read warehouse; 0 when the warehouse or the product is not there.
  double stockIn(std::int64_t warehouseId, std::int64_t productId) const;

  struct ProductOptionsFilter {
    std::vector<std::int64_t> exclude = {};
    std::optional<std::int64_t> keep = {};
    bool onlyInStock = false;
  };
  // "Choose a product", the warehouse's products in stock (and `keep`), then, unless only those in stock,
  // every other product as "Not in this warehouse yet".
  std::vector<ui::DropdownOption> productOptions(std::optional<std::int64_t> warehouseId,
                                                 const ProductOptionsFilter& filter) const;
  // "Choose a warehouse" and each active warehouse.
  static std::vector<ui::DropdownOption> warehouseOptions(const std::vector<WarehouseListItem>& warehouses);
  // Opens the quick product dialog; the created product, or none.
  async::Task<std::optional<Product>> createProduct(std::optional<std::int64_t> warehouseId,
                                                    std::optional<std::int64_t> unitId);

  // ---- controls ----
  // The options of a product picker, made when it is opened.
  using OptionsSource = std::function<std::vector<ui::DropdownOption>()>;
  struct LineEditorOptions {
    std::string key = {};  // of the card, its fields' keys start with it; none: "processing-line-<serial>"
    std::string helper = {};
    std::function<void()> onCreate = {};
    bool showKind = false;
  };
  // The card of one line. `onProduct` receives the chosen id (none for the empty choice); no `onRemove`:
  // the line cannot be removed.
  ui::Node lineEditor(ProcessingLine& line, std::function<void(std::optional<std::int64_t>)> onProduct,
                      std::function<void()> onRemove, OptionsSource options, std::string label,
                      LineEditorOptions editor);
  ui::Node lineEditor(ProcessingLine& line, std::function<void(std::optional<std::int64_t>)> onProduct,
                      std::function<void()> onRemove, OptionsSource options, std::string label) {
    return lineEditor(line, std::move(onProduct), std::move(onRemove), std::move(options), std::move(label), {});
  }
  // The titled card of one step.
  ui::Node section(const std::string& title, const std::string& subtitle, ui::Nodes children) const;
  // "Add another product".
  static ui::Node outputActions(std::function<void()> onAdd);

  // ---- bodies ----
  // The entry of a line that has a product: its typed number in its chosen unit.
  ProcessingLineEntry linePayload(const ProcessingLine& line) const;
  // The waste lines that have a product and an amount above 0.
  std::vector<ProcessingLineEntry> wastePayload() const;

  // ---- the outcome ----
  ProcessingOutcome computeOutcome(const std::vector<ProcessingInputRecord>& inputs, const ProcessingLineList& outputs) const;
  // The block's controls, in order, to be placed under the screen's "Done".
  ui::Nodes outcome(const std::vector<ProcessingInputRecord>& inputs, const ProcessingLineList& outputs);

 private:
  void update(const std::function<void()>& change) const;
  Host host_;
};

// The bar under a processing page: the problem that stops sending (small, grey, centred) over a full-width
// button that is busy while sending and disabled while there is a problem.
struct ProcessingBottomBar {
  std::string key = "processing-bottom-bar";  // its problem text and button keys start with it
  std::optional<std::string> problem = {};
  bool busy = false;
  std::string label = {};
  std::function<void()> onPressed = {};
  ui::Node build(ui::BuildContext& context) const;
};
