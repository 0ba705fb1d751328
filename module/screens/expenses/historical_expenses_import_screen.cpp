#include "screens/expenses/historical_expenses_import_screen.hpp"

#include <algorithm>
#include <any>
#include <chrono>

#include "async/cancellation.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/import_files.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "providers/expenses_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/import_history_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/animation.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;
using Screen = HistoricalExpensesImportScreen;

const ScreenRegistration<HistoricalExpensesImportScreen> kHistoricalExpensesImportScreen{ScreenModule::expenses};

using tones::kGreen;
using tones::kBlue;
using tones::kRed;
constexpr std::size_t kCheckChunk = 5000;
constexpr std::size_t kImportBatch = 50;

std::string categoriesWord(std::size_t count) { return count == 1 ? "category" : "categories"; }

std::string sizeText(std::size_t count) { return std::to_string(count); }

}  // namespace

// ---- operations ----

void Screen::initState() { spawnFor(*this, _loadCategories(), "loading expense categories"); }

async::Task<void> Screen::_loadCategories() {
  const auto alive = lifetime();
  setState([&] {
    loadingCategories_ = true;
    categoriesError_.clear();
  });
  auto repository = read(expensesRepositoryProvider);
  std::vector<ExpenseCategory> loaded;
  std::optional<std::string> failure;
  try {
    loaded = co_await repository->getCategories(true);
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  setState([&] {
    if (failure) {
      categoriesError_ = *failure;
    } else {
      categories_ = std::move(loaded);
    }
    loadingCategories_ = false;
  });
}

std::vector<ExpenseCategory> Screen::filteredCategories() const {
  const std::string search = lowerImportText(trimImportView(categorySearch_));
  if (search.empty()) return categories_;
  std::vector<ExpenseCategory> shown;
  for (const auto& category : categories_) {
    if (lowerImportText(category.name).find(search) != std::string::npos) shown.push_back(category);
  }
  return shown;
}

void Screen::setCategorySearch(std::string text) { setState([&] { categorySearch_ = std::move(text); }); }

void Screen::_toggleCategory(std::int64_t id) {
  setState([&] {
    if (!selectedCategoryIds_.erase(id)) selectedCategoryIds_.insert(id);
  });
}

void Screen::selectAllShown() {
  setState([&] {
    for (const auto& category : filteredCategories()) selectedCategoryIds_.insert(category.id);
  });
}

void Screen::clearSelection() { setState([&] { selectedCategoryIds_.clear(); }); }

async::Task<bool> Screen::saveTemplate(std::vector<std::string> names) {
  const auto alive = lifetime();
  setState([&] { generatingTemplate_ = true; });
  std::vector<ExpenseTemplateProduct> products;
  try {
    auto repository = read(productRepositoryProvider);
    const std::vector<Product> listed = co_await repository->getProducts(5000, std::nullopt, std::string("name"));
    for (const auto& product : listed) {
      if (!trimImportView(product.name).empty()) products.push_back({product.name, product.sku});
    }
  } catch (const std::exception&) {
    products.clear();  // the template goes without its products
  }
  if (!alive) co_return false;
  std::vector<std::string> all;
  for (const auto& category : categories_) all.push_back(category.name);
  bool saved = false;
  std::optional<std::string> failure;
  try {
    auto bytes = buildHistoricalExpensesTemplate(all, names, products);
    if (!bytes) throw std::runtime_error("Encoding failed");
    const auto path = co_await FileSaveHelper::saveExcel(std::move(*bytes), "tavrin_historical_expenses_template.xlsx",
                                                         "Save historical expenses template");
    saved = path.has_value();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!alive) co_return false;
  setState([&] { generatingTemplate_ = false; });
  if (failure) AppSnackBar::showError(context(), "Could not save template: " + *failure);
  co_return saved;
}

async::Task<void> Screen::_generateTemplateForSelection() {
  if (generatingTemplate_) co_return;
  std::vector<std::string> names;
  for (const auto& category : categories_) {
    if (selectedCategoryIds_.contains(category.id)) names.push_back(category.name);
  }
  if (names.empty()) co_return;
  const auto alive = lifetime();
  const std::size_t count = names.size();
  const bool saved = co_await saveTemplate(std::move(names));
  if (!alive || !saved) co_return;
  setState([&] {
    templateCategoryCount_ = count;
    step_ = Step::upload;
  });
  AppSnackBar::showSuccess(context(), "Template with " + sizeText(count) + " " + categoriesWord(count) +
                                          " saved. Fill in the \"Expenses\" sheet: copy a row to record the same category on "
                                          "another date.");
}

async::Task<void> Screen::_downloadTemplate() {
  if (generatingTemplate_) co_return;
  const auto alive = lifetime();
  std::vector<std::string> none;
  const bool saved = co_await saveTemplate(std::move(none));
  if (!alive || !saved) co_return;
  AppSnackBar::showSuccess(context(), "Template saved. Open it from the folder you selected.");
}

async::Task<void> Screen::_pickFile() {
  if (reading_) co_return;
  const auto alive = lifetime();
  OpenFileOptions options{.typeGroups = {{.label = "Expense import files", .extensions = {"csv", "xlsx", "xls"}}}};
  std::optional<std::string> path;
  std::optional<std::string> failure;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  if (failure) {
    AppSnackBar::showError(context(), "Could not open file picker: " + *failure);
    co_return;
  }
  if (!path) co_return;
  co_await readFile(*path);
}

async::Task<void> Screen::readFile(std::string path) {
  const auto alive = lifetime();
  const std::string fileName = importFileName(path);
  const std::optional<std::string> kind = pastImportExtension(fileName);
  if (!kind) {
    AppSnackBar::showError(context(), "Choose a CSV or Excel file: .csv, .xlsx, or .xls.");
    co_return;
  }
  const std::string extension = *kind;
  struct Read {
    ExpenseSheet sheet;
    ExpenseColumnMapping mapping;
    Rows kept;
    std::size_t ignored = 0;
    std::optional<bool> dayFirst;
    std::size_t ambiguous = 0;
  };
  setState([&] { reading_ = true; });
  if (!worker_) worker_ = std::make_shared<async::Worker>("expense import");
  const auto worker = worker_;
  std::optional<Read> read;
  std::optional<std::string> failure;
  try {
    auto work = [path, extension] {
      Read out;
      std::string bytes = readImportFile(path);
      out.sheet = extension == "csv" ? parseExpenseCsv(bytes) : parseExpenseWorkbook(std::move(bytes));
      out.mapping = mapHistoricalExpenseHeaders(out.sheet.headers);
      out.kept = keptExpenseRows(out.sheet.rows, out.mapping, &out.ignored);
      std::vector<std::string> dates;
      dates.reserve(out.kept.size());
      for (const auto& row : out.kept) dates.push_back(expenseColumnValue(row, out.mapping, "date"));
      out.dayFirst = detectDayFirst(dates);
      out.ambiguous = countAmbiguousDates(dates);
      return out;
    };
    read = co_await worker->run(std::move(work));
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  setState([&] { reading_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), "Failed to read file: " + *failure);
    co_return;
  }
  if (read->sheet.headers.empty()) {
    AppSnackBar::showError(context(), "The file appears to be empty.");
    co_return;
  }
  setState([&] {
    fileName_ = fileName;
    headers_ = std::move(read->sheet.headers);
    dataRows_ = std::make_shared<const Rows>(std::move(read->kept));
    ignoredRows_ = read->ignored;
    columnMapping_ = std::move(read->mapping);
    dayFirst_ = read->dayFirst.value_or(true);
    dayOrderDetected_ = read->dayFirst.has_value();
    ambiguousDates_ = read->ambiguous;
    step_ = Step::preview;
    processed_ = 0;
    results_.clear();
  });
}

void Screen::setDayFirst(bool dayFirst) {
  setState([&] {
    dayFirst_ = dayFirst;
    dayOrderDetected_ = false;
  });
}

async::Task<std::vector<ExpenseRowOutcome>> Screen::buildRows() {
  if (!worker_) worker_ = std::make_shared<async::Worker>("expense import");
  const auto worker = worker_;
  auto work = [rows = dataRows_, mapping = columnMapping_, dayFirst = dayFirst_] {
    return buildHistoricalExpenseRows(*rows, mapping, dayFirst);
  };
  co_return co_await worker->run(std::move(work));
}

async::Task<void> Screen::_checkFile() {
  if (checking_ || running_) co_return;
  const auto alive = lifetime();
  setState([&] { checking_ = true; });
  std::int64_t ready = 0;
  std::int64_t duplicate = 0;
  std::int64_t failed = 0;
  std::optional<std::string> failure;
  // The check asks the business it began in: a switch between two chunks ends it.
  const BusinessScope scope = BusinessScope::capture();
  try {
    std::vector<ExpenseRowOutcome> built = co_await buildRows();
    if (!alive) co_return;
    std::vector<json> payloads;
    for (const auto& outcome : built) {
      if (outcome.payload) {
        payloads.push_back(expenseWireRow(*outcome.payload));
      } else {
        ++failed;
      }
    }
    auto repository = read(expensesRepositoryProvider);
    for (std::size_t start = 0; start < payloads.size(); start += kCheckChunk) {
      const std::size_t end = std::min(payloads.size(), start + kCheckChunk);
      json chunk = json::array();
      for (std::size_t at = start; at < end; ++at) chunk.push_back(std::move(payloads[at]));
      if (!scope.isCurrent()) throw async::Cancelled();
      const json answer = co_await repository->importHistoricalExpenses(std::move(chunk), true);
      ready += pastImportSummaryCount(answer, "ready");
      duplicate += pastImportSummaryCount(answer, "duplicate");
      failed += pastImportSummaryCount(answer, "failed");
    }
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return;
  setState([&] { checking_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), "Could not check the file: " + *failure);
    co_return;
  }
  co_await showPastImportCheck(context(), "expenses", ready, duplicate, failed);
}

async::Task<void> Screen::_startImport() {
  std::vector<std::size_t> indices(dataRows_->size());
  for (std::size_t at = 0; at < indices.size(); ++at) indices[at] = at;
  co_await runImport(std::move(indices), true);
}

async::Task<void> Screen::_retryFailed() {
  std::vector<std::size_t> indices;
  for (const auto& [row, result] : results_) {
    if (result.status == RowStatus::failed) indices.push_back(row);
  }
  co_await runImport(std::move(indices), false);
}

async::Task<void> Screen::runImport(std::vector<std::size_t> indices, bool fresh) {
  if (indices.empty() || running_) co_return;
  const auto alive = lifetime();
  std::sort(indices.begin(), indices.end());
  setState([&] {
    running_ = true;
    step_ = Step::importing;
    processed_ = 0;
    total_ = static_cast<int>(indices.size());
    failedRowsSaved_ = false;
    statusFilter_.reset();
    if (fresh) {
      results_.clear();
      importBatch_ = newPastImportBatch();
    }
    progressLabel_ = "Checking rows...";
  });
  const BusinessScope scope = BusinessScope::capture();
  // Every kept row is built, so that a row's key never depends on which rows are sent.
  std::vector<ExpenseRowOutcome> built = co_await buildRows();
  if (!alive) co_return;
  std::vector<std::size_t> toSend;
  std::size_t localFailures = 0;
  setState([&] {
    for (const std::size_t index : indices) {
      if (index >= built.size()) continue;
      ExpenseRowOutcome& outcome = built[index];
      if (outcome.payload) {
        toSend.push_back(index);
      } else {
        results_[index] = RowResult{.row = index, .label = outcome.label, .status = RowStatus::failed, .message = outcome.message};
        ++localFailures;
      }
    }
    processed_ = static_cast<int>(localFailures);
  });

  auto repository = read(expensesRepositoryProvider);
  const std::string batch = importBatch_;
  const std::string file = fileName_;
  std::size_t sent = 0;
  std::size_t start = 0;
  for (; start < toSend.size(); start += kImportBatch) {
    // The rows go to the business the run began in: after a switch the rest stays unsent.
    if (!scope.isCurrent()) break;
    const std::size_t end = std::min(toSend.size(), start + kImportBatch);
    if (alive) {
      setState([&] {
        progressLabel_ = "Rows " + std::to_string(toSend[start] + 2) + "-" + std::to_string(toSend[end - 1] + 2);
      });
    }
    json rows = json::array();
    for (std::size_t at = start; at < end; ++at) rows.push_back(expenseWireRow(*built[toSend[at]].payload));
    std::map<std::int64_t, json> answers;
    std::optional<std::string> failure;
    try {
      const json answer = co_await repository->importHistoricalExpenses(std::move(rows), false, batch, file);
      answers = pastImportAnswers(answer);
    } catch (const std::exception& error) {
      failure = withoutExceptionPrefix(error.what());
    }
    // Leaving does not stop the run: the rest is still sent, but nothing is shown.
    if (!alive) continue;
    setState([&] {
      for (std::size_t at = start; at < end; ++at) {
        const std::size_t index = toSend[at];
        results_[index] = pastImportResultOf(index, built[index].label, answers, failure, "expense_number");
      }
      sent += end - start;
      processed_ = static_cast<int>(localFailures + sent);
    });
  }
  if (!alive) co_return;
  if (start < toSend.size()) {
    setState([&] {
      for (std::size_t at = start; at < toSend.size(); ++at) {
        const std::size_t index = toSend[at];
        results_[index] = RowResult{.row = index, .label = built[index].label, .status = RowStatus::failed,
                                    .message = "Request cancelled"};
      }
      processed_ = static_cast<int>(localFailures + toSend.size());
    });
  }
  invalidate(expensesListProvider);
  invalidate(recentExpensesProvider);
  invalidate(expenseDashboardProvider);
  setState([&] {
    running_ = false;
    step_ = Step::done;
    if (countWith(RowStatus::failed) > 0) statusFilter_ = RowStatus::failed;
  });
}

std::size_t Screen::countWith(RowStatus status) const {
  return static_cast<std::size_t>(
      std::count_if(results_.begin(), results_.end(), [status](const auto& entry) { return entry.second.status == status; }));
}

async::Task<void> Screen::_saveFailedRows() {
  std::vector<FailedExpenseRow> failed;
  for (const auto& [row, result] : results_) {
    if (result.status == RowStatus::failed) failed.push_back({row, result.message});
  }
  if (failed.empty()) co_return;
  const auto alive = lifetime();
  const std::size_t count = failed.size();
  std::optional<std::string> saved;
  std::optional<std::string> failure;
  try {
    std::string bytes = buildFailedExpenseRowsWorkbook(headers_, *dataRows_, std::move(failed));
    saved = co_await FileSaveHelper::saveExcel(std::move(bytes), failedRowsFileName(fileName_, "expenses"), "Save failed rows");
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!alive) co_return;
  if (failure) {
    AppSnackBar::showError(context(), "Could not save failed rows: " + *failure);
    co_return;
  }
  if (!saved) co_return;
  setState([&] { failedRowsSaved_ = true; });
  AppSnackBar::showSuccess(context(), "Saved " + sizeText(count) + " failed rows. Fix them and import the file again.");
}

void Screen::importAnotherFile() {
  setState([&] {
    results_.clear();
    step_ = Step::selectCategories;
    fileName_.clear();
    headers_.clear();
    dataRows_ = std::make_shared<const Rows>();
    columnMapping_.clear();
    selectedCategoryIds_.clear();
    templateCategoryCount_ = 0;
    statusFilter_.reset();
  });
}

void Screen::leaveImport(bool imported) { leavePastImport(context(), imported, "/expenses"); }

async::Task<void> Screen::_confirmLeave() {
  const auto alive = lifetime();
  const std::size_t failed = countWith(RowStatus::failed);
  if (step_ == Step::done && failed > 0 && !failedRowsSaved_) {
    const bool leave = co_await askToLeaveWithFailedRows(context(), failed);
    if (!alive || !leave) co_return;
  }
  leaveImport(countWith(RowStatus::imported) > 0);
}

async::Task<bool> Screen::leaveByBack() {
  co_await _confirmLeave();
  co_return false;  // left already, or stays
}

async::Task<void> Screen::openPastImports() {
  auto repository = read(expensesRepositoryProvider);
  ImportBatchLoader load = [repository]() { return repository->expenseImportBatches(); };
  ImportBatchUndo undo = [repository](std::string batch, std::string reason) {
    return repository->voidExpenses(std::move(batch), std::move(reason));
  };
  co_await showImportHistory(context(), std::move(load), "expenses", "Past expense imports", std::move(undo));
}

// ---- the steps ----

Node Screen::categoriesStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const std::vector<ExpenseCategory> shown = filteredCategories();
  const std::size_t selected = selectedCategoryIds_.size();
  Node list;
  if (loadingCategories_) {
    list = Center{.child = CircularProgress{.size = 32, .strokeWidth = 3}};
  } else if (!categoriesError_.empty()) {
    list = Center{.child = Column{.gap = 10,
                                  .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 32, .color = kRed},
                                               Text{.key = "categories-error", .text = "Could not load categories: " + categoriesError_,
                                                    .style = {.color = tones.muted}, .align = TextAlign::center},
                                               Button{.key = "categories-retry", .label = "Retry", .variant = ButtonVariant::outlined,
                                                      .onPressed = [this] { spawnFor(*this, _loadCategories(), "loading expense categories"); }}}}};
  } else if (shown.empty()) {
    list = Center{.child = Text{.text = "No expense categories found", .style = {.color = tones.muted}}};
  } else {
    auto rows = std::make_shared<std::vector<ExpenseCategory>>(shown);
    list = LazyList{.key = "import-categories",
                    .itemCount = static_cast<int>(rows->size()),
                    .itemBuilder = [this, rows](BuildContext& c, int index) -> Node {
                      const KitTones t = kitTones(c.theme());
                      const ExpenseCategory& category = (*rows)[static_cast<std::size_t>(index)];
                      const std::int64_t id = category.id;
                      Nodes texts{Text{.text = category.name, .style = {.size = 14, .weight = 600, .color = t.strong}, .maxLines = 1}};
                      if (!category.accountName.empty()) {
                        texts.push_back(Text{.text = category.accountName, .style = {.size = 12, .color = t.muted}, .maxLines = 1});
                      }
                      return Tappable{.onTap = [this, id] { _toggleCategory(id); },
                                      .label = category.name,
                                      .child = Box{.padding = EdgeInsets::symmetric(12, 8),
                                                   .child = Row{.gap = 10,
                                                                .children = {Checkbox{.key = Key("category-" + std::to_string(id)),
                                                                                      .value = selectedCategoryIds_.contains(id),
                                                                                      .onChanged = [this, id](bool) { _toggleCategory(id); }},
                                                                             Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                                      .children = std::move(texts)}}}}}};
                    },
                    .gap = 1};
  }
  std::string generateLabel = generatingTemplate_ ? "Generating..."
                              : selected > 0      ? "Generate Template (" + sizeText(selected) + ")"
                                                  : "Select categories first";
  std::function<void()> onGenerate;
  if (selected > 0 && !generatingTemplate_) {
    onGenerate = [this] { spawnFor(*this, _generateTemplateForSelection(), "saving the expenses template"); };
  }
  Node header = Column{
      .gap = 6,
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .mainAxisSize = MainAxisSize::min,
      .children = {Text{.text = "Which expense categories need backfilling?", .style = {.size = 18, .weight = 700, .color = tones.strong}},
                   Text{.text = "Pick the categories you need to record historical expenses for (e.g. Rent, Utilities, Fuel). "
                                "We'll build a spreadsheet already labelled with each category \xE2\x80\x94 you'll just add the "
                                "date, amount and description for each expense.",
                        .style = {.size = 13, .color = tones.muted}},
                   TextField{.key = "category-search", .hint = "Search categories", .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) { setCategorySearch(text); }},
                   Row{.gap = 8,
                       .children = {Button{.key = "categories-select-all", .label = "Select all", .variant = ButtonVariant::text,
                                           .onPressed = [this] { selectAllShown(); }},
                                    Button{.key = "categories-clear", .label = "Clear", .variant = ButtonVariant::text,
                                           .onPressed = [this] { clearSelection(); }, .enabled = selected > 0},
                                    Spacer{},
                                    Text{.key = "categories-selected", .text = sizeText(selected) + " selected",
                                         .style = {.size = 13, .color = tones.muted}}}}}};
  Node bottom = Box{.padding = EdgeInsets::all(12),
                    .color = tones.surface,
                    .child = Row{.gap = 10,
                                 .children = {Expanded{.child = Button{.key = "categories-skip", .label = "I already have a file",
                                                                       .variant = ButtonVariant::text,
                                                                       .onPressed = [this] { setState([&] { step_ = Step::upload; }); }}},
                                              Expanded{.flex = 2,
                                                       .child = Button{.key = "categories-generate", .label = generateLabel,
                                                                       .icon = generatingTemplate_ ? "" : "download",
                                                                       .onPressed = onGenerate, .enabled = static_cast<bool>(onGenerate),
                                                                       .loading = generatingTemplate_, .expand = true}}}}};
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.padding = EdgeInsets::only(16, 16, 16, 8),
                                 .child = Center{.child = Box{.maxWidth = 720, .child = header}}},
                             Expanded{.child = LayoutBuilder{.builder = [list](BuildContext&, const Constraints& constraints) -> Node {
                               // The list keeps the header's 720 wide column and starts at its top.
                               const double side = std::max(16.0, (constraints.maxWidth - 720) / 2);
                               return Box{.padding = EdgeInsets::symmetric(side, 0), .child = list};
                             }}},
                             Divider{.color = tones.border}, bottom}};
}

Node Screen::uploadStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  auto toCategories = [this] { setState([&] { step_ = Step::selectCategories; }); };
  Node templateBox;
  if (templateCategoryCount_ < 1) {
    templateBox = Box{.padding = EdgeInsets::all(14),
                        .color = kBlue.withOpacity(tones.dark ? 0.16 : 0.06),
                        .border = {.color = kBlue.withOpacity(0.35), .width = 1},
                        .radius = BorderRadius::all(12),
                        .child = Column{.gap = 10,
                                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min,
                                        .children = {Text{.text = "Recommended: pick the expense categories you need and we'll build a "
                                                                  "ready-to-fill spreadsheet for them.",
                                                          .style = {.size = 13, .color = tones.strong}},
                                                     Button{.key = "upload-select-categories", .label = "Select Categories",
                                                            .onPressed = toCategories, .expand = true}}}};
  } else {
    templateBox = Column{
        .gap = 4,
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .mainAxisSize = MainAxisSize::min,
        .children = {ImportNotice{.key = "upload-template-ready", .icon = "check_circle", .text = 
                            "Template ready with " + sizeText(templateCategoryCount_) + " " + categoriesWord(templateCategoryCount_) +
                                " \xE2\x80\x94 fill in the dates, amounts and descriptions, then upload it below.",
                            .color = kGreen},
                     Button{.key = "upload-change-categories", .label = "Change selected categories", .variant = ButtonVariant::text,
                            .onPressed = toCategories}}};
  }
  return PastImportUpload{
      .icon = "receipt_long",
      .title = "Import Historical Expenses",
      .description = "Bring in expenses from before the business joined Tavrin \xE2\x80\x94 from an Excel (.xlsx) or CSV (.csv) file. "
                     "Each row becomes one expense, dated as it actually happened and already marked paid.",
      .templateBox = std::move(templateBox),
      .reading = reading_,
      .savingTemplate = generatingTemplate_,
      .onPickFile = [this] { spawnFor(*this, _pickFile(), "choosing an expenses file"); },
      .onBlankTemplate = [this] { spawnFor(*this, _downloadTemplate(), "saving the expenses template"); },
      .required = {"Expense Date", "Description", "Amount", "Category"},
      .requiredNote = "A template built from \"Select Categories\" already fills this in for you \xE2\x80\x94 this only matters if "
                      "you build your own file by hand.",
      .optional = {"Tax Amount", "Payment Method", "Reference", "Notes"},
      .optionalNote = "Payment Method should be one of: cash, card, mobile_money, bank_transfer, cheque. Use YYYY-MM-DD for dates "
                      "where possible."};
}

Node Screen::previewStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const std::size_t count = dataRows_->size();
  std::vector<std::string> missing;
  for (const auto& key : expenseImportRequiredFields()) {
    if (!columnMapping_.contains(key)) missing.push_back(expenseImportFieldLabel(key));
  }
  const bool noCategory = !columnMapping_.contains("category_id") && !columnMapping_.contains("category_name");
  const bool importable = missing.empty() && !noCategory && count > 0;
  const bool enabled = importable && !checking_ && !running_;

  std::string subtitle = sizeText(count) + " expenses detected";
  if (ignoredRows_ > 0) subtitle += " - " + sizeText(ignoredRows_) + " unused template rows ignored";
  Node bar = PastImportPreviewBar{.fileName = fileName_,
                                  .subtitle = subtitle,
                                  .importLabel = "Import " + sizeText(count) + " expenses",
                                  .enabled = enabled,
                                  .checking = checking_,
                                  .onBack = [this] { setState([&] { step_ = Step::upload; }); },
                                  .onCheck = [this] { spawnFor(*this, _checkFile(), "checking the expenses file"); },
                                  .onImport = [this] { spawnFor(*this, _startImport(), "importing past expenses"); }};
  Nodes items;
  if (!missing.empty() || noCategory) {
    items.push_back(ImportNotice{.key = "preview-missing", .icon = "warning_amber",
                                 .text = pastImportMissingText(missing, noCategory, "No Category column found."), .color = kRed});
  }
  if (ambiguousDates_ > 0) {
    items.push_back(PastImportDayOrder{.ambiguous = ambiguousDates_, .detected = dayOrderDetected_, .dayFirst = dayFirst_,
                                       .onChanged = [this](bool dayFirst) { setDayFirst(dayFirst); }});
  }
  PastImportMapping mapping{.headers = headers_, .labels = std::vector<std::optional<std::string>>(headers_.size()),
                            .required = std::vector<bool>(headers_.size())};
  for (const auto& [key, column] : columnMapping_) {
    if (column >= headers_.size()) continue;
    mapping.labels[column] = expenseImportFieldLabel(key);
    mapping.required[column] = key == "date" || key == "description" || key == "amount";
  }
  items.push_back(std::move(mapping));
  items.push_back(ImportPreviewTable{.headers = headers_, .rows = dataRows_});
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {bar, Divider{.color = tones.border}, Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                                           .child = Center{.child = Box{.maxWidth = 980,
                                                                                        .child = Column{.gap = 14,
                                                                                                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                        .mainAxisSize = MainAxisSize::min,
                                                                                                        .children = std::move(items)}}}}}}};
}

Node Screen::doneStep(BuildContext&) {
  auto sorted = std::make_shared<std::vector<RowResult>>();
  for (const auto& [row, result] : results_) sorted->push_back(result);
  return PastImportDone{
      .results = sorted,
      .filter = statusFilter_,
      .onFilter = [this](std::optional<RowStatus> filter) { setState([&] { statusFilter_ = filter; }); },
      .failureNote = "Each row below says why. Fix them in the downloaded file and import it again, or retry if it was a "
                     "connection problem. Expenses already imported are always skipped, so nothing is ever recorded twice.",
      .failedRowsSaved = failedRowsSaved_,
      .onSaveFailed = [this] { spawnFor(*this, _saveFailedRows(), "saving failed expense rows"); },
      .onRetry = [this] { spawnFor(*this, _retryFailed(), "retrying failed expense rows"); },
      .onAnother = [this] { importAnotherFile(); },
      .onDone = [this] { spawnFor(*this, _confirmLeave(), "leaving the expenses import"); }};
}

Node Screen::build(BuildContext& context) {
  Node body;
  switch (step_) {
    case Step::selectCategories: body = categoriesStep(context); break;
    case Step::upload: body = uploadStep(context); break;
    case Step::preview: body = previewStep(context); break;
    case Step::importing:
      body = PastImportProgress{.title = "Importing past expenses...", .processed = processed_, .total = total_, .label = progressLabel_};
      break;
    case Step::done: body = doneStep(context); break;
  }
  static const char* const kStepKeys[] = {"import-step-categories", "import-step-upload", "import-step-preview",
                                          "import-step-importing", "import-step-done"};
  Node page = Box{.color = context.theme().scaffoldBackground,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Import Historical Expenses",
                                                 .leading = IconButton{.key = "import-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { spawnFor(*this, _confirmLeave(), "leaving the expenses import"); },
                                                                       .tooltip = "Back"},
                                                 .actions = {Button{.key = "import-past", .label = "Past imports", .icon = "history",
                                                                    .variant = ButtonVariant::text,
                                                                    .onPressed = [this] { spawnFor(*this, openPastImports(), "past expense imports"); }}}},
                                          Expanded{.child = CrossFade{.duration = std::chrono::milliseconds(220),
                                                                      .child = Box{.key = Key(kStepKeys[static_cast<int>(step_)]),
                                                                                   .child = std::move(body)}}}}}};
  // Escape and the back button leave the way the back arrow does.
  return LeaveGuard{.mayLeave = [this] { return leaveByBack(); }, .child = std::move(page)};
}
