/*
 * Fits the past-sales import into the shared PastImportWizard by supplying its texts, product
 * choices, file reader, row builder, sender and preview. The reader and row builder hand back
 * functions that work from their arguments and captured values, without touching the screen. The
 * sender likewise fixes its repository and the unlisted-products choice when it is made. Changes
 * on the preview go the other way, through setState or replaceRow. Earlier imports are listed and
 * undone through the order repository, apart from the import itself.
 */
#include "screens/sales_operations/historical_sales_import_screen.hpp"

#include "core/utils/price_formatter.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/product_providers.hpp"
#include "providers/sales_operations_providers.hpp"
#include "screens/sales_operations/editable_sales_preview.hpp"
#include "screens/sales_operations/historical_sales_format.hpp"
#include "screens/shared/import_history_dialog.hpp"
#include "screens/shared/screen_registry.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;
using Screen = HistoricalSalesImportScreen;

const ScreenRegistration<HistoricalSalesImportScreen> kHistoricalSalesImportScreen{ScreenModule::salesOperations};

// The business's separators, read on the UI thread for the rows built on the worker.
SalesNumberFormat businessNumberFormat() {
  return SalesNumberFormat{.thousands = PriceFormatter::thousandsSeparator(), .decimal = PriceFormatter::decimalSeparator()};
}

std::vector<Product> productsOf(const std::vector<PastImportChoice>& choices) {
  std::vector<Product> products;
  products.reserve(choices.size());
  // Works on choices made by fetchChoices, which stores a Product in each record. A record of
  // another type makes any_cast throw std::bad_any_cast.
  for (const auto& choice : choices) products.push_back(std::any_cast<const Product&>(choice.record));
  return products;
}

// Several texts repeat names used in historical_sales_format.cpp: the "Sales" and "Failed rows"
// sheets and the column names. A change there needs the same change here, or the guidance on
// screen no longer fits the files.
PastImportTexts salesTexts() {
  return PastImportTexts{
      .noun = "sales",
      .single = "sale",
      .one = "product",
      .many = "products",
      .title = "Import Historical Sales",
      .icon = "point_of_sale",
      .description = "Bring in sales from before the business joined Tavrin \xE2\x80\x94 from an Excel (.xlsx) or CSV (.csv) file. "
                     "Each row becomes one sale, dated as it actually happened and already marked paid.",
      .pickTitle = "Which products did you sell?",
      .pickText = "Pick the products you need to record historical sales for. We'll build a spreadsheet already "
                  "filled in with each product's name and current price \xE2\x80\x94 you'll just add the date, "
                  "quantity and customer for each sale.",
      .searchHint = "Search products by name",
      .noChoices = "No products found",
      .recommended = "Recommended: pick the products you sold and we'll build a ready-to-fill spreadsheet for them "
                     "\xE2\x80\x94 no codes to type, no rows to add.",
      .readyText = "fill in the dates, quantities and customers, then upload it below.",
      .sheetName = "Sales",
      .templateFile = "tavrin_historical_sales_template.xlsx",
      .templateDialogTitle = "Save historical sales template",
      .fileTypeLabel = "Sales import files",
      .failedSheet = "Failed rows",
      .required = {"Sale Date", "Quantity", "Unit Price", "Product name"},
      .requiredNote = "A template built from \"Select Products\" already fills this in for you \xE2\x80\x94 this only matters if "
                      "you build your own file by hand.",
      .optional = {"Customer Name", "Customer Phone", "Tax Rate %", "Notes"},
      .optionalNote = "Leave Tax Rate % blank to use each product's current rate. Use YYYY-MM-DD for dates where possible.",
      .noKeyColumn = "No Product column found.",
      .checkTooltip = "See what will be imported, skipped or rejected - without importing anything",
      .failureNote = "Each row below says why. Fix them in the downloaded file and import it again, or retry if it was a "
                     "connection problem. Rows already imported are always skipped, so nothing is ever recorded twice.",
      .fallbackRoute = "/sales/operations",
      .previewWidth = 1100,
      .anotherFileStartsOver = false};
}

}  // namespace

Screen::HistoricalSalesImportScreen() : PastImportWizard(salesTexts(), salesMappingFields()) {}

// Uses the day order in force at the moment of the call, so the same text may give another date
// after the user switches it: "03/04/2025" is 3 April with the day first and 4 March with the
// month first.
std::optional<docs::Date> Screen::_parseDate(std::string_view text) const { return parseSaleDate(text, dayFirst()); }

// The flag is changed inside setState so that the checkbox is drawn again with the new value.
void Screen::setAllowUnlisted(bool allow) { setState([&] { allowUnlisted_ = allow; }); }

async::Task<std::vector<PastImportChoice>> Screen::fetchChoices() {
  auto repository = read(productRepositoryProvider);
  const std::vector<Product> products = co_await repository->getProducts(2000);
  std::vector<PastImportChoice> choices;
  for (const auto& product : products) {
    // The whole product travels in the record, because the template later needs its price, tax
    // rate and unit, which the other members of the choice do not carry as values.
    choices.push_back(PastImportChoice{
        .id = product.id, .name = product.name, .trailing = product.formattedPrice(), .alsoMatches = product.sku, .record = product});
  }
  co_return choices;
}

async::Task<std::optional<std::string>> Screen::templateBytes(std::vector<PastImportChoice> chosen, std::vector<PastImportChoice> all) {
  // The catalogue goes first and the chosen products second, the reverse of this method's own
  // parameters. Both lists have the same type, so a swap would compile and fill the "Sales" sheet
  // with the whole catalogue.
  co_return buildHistoricalSalesTemplate(productsOf(all), productsOf(chosen));
}

PastImportReader Screen::reader() const {
  // Captures nothing, so it can run away from the UI thread. A docs::DocumentError from either
  // parser is not caught here and reaches whoever runs the reader.
  return [](std::string bytes, bool csv) {
    SalesSheet sheet = csv ? parseHistoricalSalesCsv(bytes) : parseHistoricalSalesWorkbook(std::move(bytes));
    return pastImportSheet(std::move(sheet), mapHistoricalSalesHeaders, keptSalesRows, salesCellValue);
  };
}

PastImportRowBuilder Screen::rowBuilder() const {
  // The separators are read when rowBuilder is called, not when the function runs, and travel as a
  // copy. Moving the call to businessNumberFormat into the body would read them on the worker.
  return [format = businessNumberFormat()](const PastImportRows& rows, const PastImportMappingKeys& mapping, bool dayFirst) {
    return pastImportBuiltRows(buildHistoricalSalesRows(rows, mapping, dayFirst, format), [](auto& outcome) {
      std::optional<json> wire;
      // Converts to the plain json type that the sender takes, whose objects sort their keys, so
      // the order in which the sale was built is not kept. A failed row leaves the optional empty.
      if (outcome.sale) wire = json(std::move(*outcome.sale));
      return wire;
    });
  };
}

PastImportSender Screen::sender() {
  auto repository = read(salesOperationsRepositoryProvider);
  // The choice is captured by value: ticking the box afterwards does not alter a sender already
  // handed out, only the next one made.
  return [repository, allowUnlisted = allowUnlisted_](json rows, bool dryRun, std::string batch, std::string file) -> async::Task<json> {
    // A check without importing carries no batch or file name; those go along only with a real
    // import.
    if (dryRun) return repository->importHistoricalSales(std::move(rows), allowUnlisted, true);
    return repository->importHistoricalSales(std::move(rows), allowUnlisted, false, std::move(batch), std::move(file));
  };
}

Nodes Screen::previewOptions(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  // The whole row acts as the checkbox's target. A tap on it inverts the current flag while the
  // checkbox passes its new value, and both go through setAllowUnlisted.
  return {Tappable{.key = "preview-allow-unlisted",
                   .onTap = [this] { setAllowUnlisted(!allowUnlisted_); },
                   .label = "Record products that are not in my catalogue as text-only lines",
                   .child = Row{.gap = 10,
                                .children = {Checkbox{.value = allowUnlisted_, .onChanged = [this](bool value) { setAllowUnlisted(value); }},
                                             Expanded{.child = Column{
                                                 .gap = 2,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = {Text{.text = "Record products that are not in my catalogue as text-only lines",
                                                                   .style = {.size = 13, .weight = 600, .color = tones.strong}},
                                                              Text{.text = "Leave off to catch misspelt product names: those rows fail with a "
                                                                           "suggestion instead.",
                                                                   .style = {.size = 12, .color = tones.muted}}}}}}}}};
}

Node Screen::previewRows(BuildContext&) {
  // The day order is copied into the date reader, so after a switch the preview needs to be built
  // again to read dates the new way. A corrected row comes back with its index and replaces the
  // wizard's row at that place.
  return view<EditableSalesPreview>(EditableSalesPreviewProps{
      .rows = sharedRows(),
      .mapping = columnMapping(),
      .dateReader = [dayFirst = dayFirst()](std::string_view text) { return parseSaleDate(text, dayFirst); },
      .onRowChanged = [this](std::size_t index, std::vector<std::string> row) { replaceRow(index, std::move(row)); }});
}

async::Task<void> Screen::openPastImports() {
  auto orders = std::make_shared<OrderRepository>();
  // Both callbacks hold the repository by shared pointer, so it lives as long as either of them,
  // even once this function has moved them into the dialog.
  ImportBatchLoader load = [orders]() { return orders->invoiceImportBatches(); };
  // Made on the first opening and kept in the screen, so opening the dialog again goes on with the
  // same keys object instead of starting a new one.
  if (!undoKeys_) undoKeys_ = std::make_shared<DecisionKeys>(OrderRepository::invoiceDecisionKeys());
  ImportBatchUndo undo = undoUnderDecisionKey(undoKeys_, [orders](std::string batch, std::string reason, std::string key) {
    return orders->voidInvoices(std::move(batch), std::move(reason), std::move(key));
  });
  co_await showImportHistory(context(), std::move(load), "sales", "Past sales imports", std::move(undo));
}
