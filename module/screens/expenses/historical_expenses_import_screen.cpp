/*
 * Brings old, already paid expenses in from a spreadsheet by filling in the hooks of the shared
 * PastImportWizard. The constructor hands the wizard its wording and column fields; fetchChoices
 * and templateBytes serve the template step, reader and rowBuilder turn an uploaded file into rows
 * for the server, and sender posts them as a dry run or for real. afterRun then marks the expense
 * lists stale. The history dialog can undo a whole earlier batch, under keys the screen holds in
 * undoKeys_.
 */
#include "screens/expenses/historical_expenses_import_screen.hpp"

#include "core/utils/import_parsing.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "providers/expenses_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/expenses/expense_import_format.hpp"
#include "screens/shared/import_history_dialog.hpp"
#include "screens/shared/screen_registry.hpp"

namespace {

using json = nlohmann::json;
using Screen = HistoricalExpensesImportScreen;

// Nothing in this file uses the constant by name; constructing it at namespace scope is what
// registers the screen under the expenses module.
const ScreenRegistration<HistoricalExpensesImportScreen> kHistoricalExpensesImportScreen{ScreenModule::expenses};

// Designated initializers must follow the order in which PastImportTexts declares its fields, so a
// new text has to go in its declared place. In the literals, a hex escape swallows every hex digit
// after it, so keep the space behind \x94: without it, the "f" of "from" would join the escape.
PastImportTexts expensesTexts() {
  return PastImportTexts{
      .noun = "expenses",
      .single = "expense",
      .one = "category",
      .many = "categories",
      .title = "Import Historical Expenses",
      .icon = "receipt_long",
      .description = "Bring in expenses from before the business joined Tavrin \xE2\x80\x94 from an Excel (.xlsx) or CSV (.csv) file. "
                     "Each row becomes one expense, dated as it actually happened and already marked paid.",
      .pickTitle = "Which expense categories need backfilling?",
      .pickText = "Pick the categories you need to record historical expenses for (e.g. Rent, Utilities, Fuel). "
                  "We'll build a spreadsheet already labelled with each category \xE2\x80\x94 you'll just add the "
                  "date, amount and description for each expense.",
      .searchHint = "Search categories",
      .noChoices = "No expense categories found",
      .recommended = "Recommended: pick the expense categories you need and we'll build a ready-to-fill spreadsheet for them.",
      .readyText = "fill in the dates, amounts and descriptions, then upload it below.",
      .sheetName = "Expenses",
      .templateFile = "tavrin_historical_expenses_template.xlsx",
      .templateDialogTitle = "Save historical expenses template",
      .fileTypeLabel = "Expense import files",
      .failedSheet = "Expenses",
      .required = {"Expense Date", "Description", "Amount", "Category"},
      .requiredNote = "A template built from \"Select Categories\" already fills this in for you \xE2\x80\x94 this only matters if "
                      "you build your own file by hand.",
      .optional = {"Tax Amount", "Payment Method", "Reference", "Notes"},
      .optionalNote = "Payment Method should be one of: cash, card, mobile_money, bank_transfer, cheque. Use YYYY-MM-DD for dates "
                      "where possible.",
      .noKeyColumn = "No Category column found.",
      .checkTooltip = "",
      .failureNote = "Each row below says why. Fix them in the downloaded file and import it again, or retry if it was a "
                     "connection problem. Expenses already imported are always skipped, so nothing is ever recorded twice.",
      .fallbackRoute = "/expenses",
      .previewWidth = 980,
      .anotherFileStartsOver = true};
}

}  // namespace

Screen::HistoricalExpensesImportScreen() : PastImportWizard(expensesTexts(), expenseMappingFields()) {}

// The category name becomes the label to pick, with the ledger account's name as its detail line.
// A failed read is not caught here, so it reaches whoever awaits the task.
async::Task<std::vector<PastImportChoice>> Screen::fetchChoices() {
  auto repository = read(expensesRepositoryProvider);
  const std::vector<ExpenseCategory> categories = co_await repository->getCategories(true);
  std::vector<PastImportChoice> choices;
  for (const auto& category : categories) {
    choices.push_back(PastImportChoice{.id = category.id, .name = category.name, .detail = category.accountName});
  }
  co_return choices;
}

// The template gets two name lists: every category on offer, and those to pre-fill. With Rent,
// Fuel and Utilities on offer and only Rent picked, names holds three entries and prefilled one.
async::Task<std::optional<std::string>> Screen::templateBytes(std::vector<PastImportChoice> chosen, std::vector<PastImportChoice> all) {
  std::vector<ExpenseTemplateProduct> products;
  try {
    auto repository = read(productRepositoryProvider);
    const std::vector<Product> listed = co_await repository->getProducts(5000, std::nullopt, std::string("name"));
    for (const auto& product : listed) {
      // The trimmed name only decides whether a product counts as blank; the name goes into the
      // template as it is stored.
      if (!trimImportView(product.name).empty()) products.push_back({product.name, product.sku});
    }
  } catch (const std::exception&) {
    products.clear();  // the template goes without its products
  }
  std::vector<std::string> names;
  for (const auto& choice : all) names.push_back(choice.name);
  std::vector<std::string> prefilled;
  for (const auto& choice : chosen) prefilled.push_back(choice.name);
  co_return buildHistoricalExpensesTemplate(names, prefilled, products);
}

// The reader captures nothing, so it does not depend on the page. Only the chosen side of the
// conditional runs, so the bytes are moved out only when the workbook parser is the one to take
// them.
PastImportReader Screen::reader() const {
  return [](std::string bytes, bool csv) {
    ExpenseSheet sheet = csv ? parseExpenseCsv(bytes) : parseExpenseWorkbook(std::move(bytes));
    return pastImportSheet(std::move(sheet), mapHistoricalExpenseHeaders, keptExpenseRows, expenseColumnValue);
  };
}

PastImportRowBuilder Screen::rowBuilder() const {
  return [](const PastImportRows& rows, const PastImportMappingKeys& mapping, bool dayFirst) {
    return pastImportBuiltRows(buildHistoricalExpenseRows(rows, mapping, dayFirst), [](const auto& outcome) {
      // A row without a payload gives an empty optional instead of JSON, which keeps it apart from
      // rows that can be sent.
      std::optional<json> wire;
      if (outcome.payload) wire = expenseWireRow(*outcome.payload);
      return wire;
    });
  };
}

// The repository is captured, not the screen, so sending needs nothing from the page. A dry run
// passes neither batch nor file name; only the real import does.
PastImportSender Screen::sender() {
  auto repository = read(expensesRepositoryProvider);
  return [repository](json rows, bool dryRun, std::string batch, std::string file) -> async::Task<json> {
    if (dryRun) return repository->importHistoricalExpenses(std::move(rows), true);
    return repository->importHistoricalExpenses(std::move(rows), false, std::move(batch), std::move(file));
  };
}

void Screen::afterRun() {
  invalidate(expensesListProvider);
  invalidate(recentExpensesProvider);
  invalidate(expenseDashboardProvider);
}

async::Task<void> Screen::openPastImports() {
  auto repository = read(expensesRepositoryProvider);
  ImportBatchLoader load = [repository]() { return repository->expenseImportBatches(); };
  // The wrapper supplies the key from undoKeys_, so a repeated undo of the same batch can go out
  // under the key of the first.
  ImportBatchUndo undo = undoUnderDecisionKey(undoKeys_, [repository](std::string batch, std::string reason, std::string key) {
    return repository->voidExpenses(std::move(batch), std::move(reason), std::move(key));
  });
  co_await showImportHistory(context(), std::move(load), "expenses", "Past expense imports", std::move(undo));
}
