#pragma once
// "Import Historical Expenses" at "/expenses/import-history": a five-step wizard that brings in expenses
// paid before the business used the system. The user picks the categories to pre-fill a template with (or
// skips to a file of their own), uploads a CSV or workbook, previews its column mapping with an optional
// check by the server that imports nothing, imports the rows in batches of 50 and reviews each row's
// outcome, retrying the failed ones under the same batch and keys or saving them to fix. The server books
// each expense as paid on its own date and answers a row it has imported before as a duplicate.
//
// The page closes with true when at least one row was imported.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "screens/expenses/expense_import_format.hpp"
#include "screens/shared/past_import.hpp"
#include "ui/consumer_view.hpp"

class HistoricalExpensesImportScreen final : public ui::ConsumerStatefulView {
 public:
  enum class Step { selectCategories, upload, preview, importing, done };
  using RowStatus = PastImportStatus;
  using RowResult = PastImportResult;

  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _loadCategories();
  void setCategorySearch(std::string text);
  void _toggleCategory(std::int64_t id);
  void selectAllShown();
  void clearSelection();
  async::Task<void> _generateTemplateForSelection();
  async::Task<void> _downloadTemplate();
  async::Task<void> _pickFile();
  // A chosen file: refused by its extension, else read off the UI thread and previewed.
  async::Task<void> readFile(std::string path);
  void setDayFirst(bool dayFirst);
  async::Task<void> _checkFile();
  async::Task<void> _startImport();
  async::Task<void> _retryFailed();
  async::Task<void> _saveFailedRows();
  void importAnotherFile();
  async::Task<void> _confirmLeave();
  async::Task<void> openPastImports();

  Step step() const { return step_; }
  const std::map<std::size_t, RowResult>& results() const { return results_; }
  int processed() const { return processed_; }
  int total() const { return total_; }
  const std::string& importBatch() const { return importBatch_; }
  bool dayFirst() const { return dayFirst_; }

 protected:
  void initState() override;

 private:
  using Rows = std::vector<std::vector<std::string>>;

  std::vector<ExpenseCategory> filteredCategories() const;
  // Builds and saves a template pre-filled with `names`; whether a file was saved.
  async::Task<bool> saveTemplate(std::vector<std::string> names);
  // Every kept row built again in one pass, off the UI thread.
  async::Task<std::vector<ExpenseRowOutcome>> buildRows();
  async::Task<void> runImport(std::vector<std::size_t> indices, bool fresh);
  void leaveImport(bool imported);
  // The back action: asks as `_confirmLeave` does and leaves with the same result.
  async::Task<bool> leaveByBack();
  std::size_t countWith(RowStatus status) const;

  ui::Node categoriesStep(ui::BuildContext& context);
  ui::Node uploadStep(ui::BuildContext& context);
  ui::Node previewStep(ui::BuildContext& context);
  ui::Node doneStep(ui::BuildContext& context);

  Step step_ = Step::selectCategories;
  std::string fileName_;
  std::string importBatch_;
  std::vector<std::string> headers_;
  std::shared_ptr<const Rows> dataRows_ = std::make_shared<const Rows>();
  ExpenseColumnMapping columnMapping_;
  int processed_ = 0;
  int total_ = 0;
  std::map<std::size_t, RowResult> results_;
  std::string progressLabel_;
  bool checking_ = false;
  bool reading_ = false;
  bool running_ = false;
  bool failedRowsSaved_ = false;
  std::size_t ignoredRows_ = 0;
  bool dayFirst_ = true;
  bool dayOrderDetected_ = false;
  std::size_t ambiguousDates_ = 0;
  bool generatingTemplate_ = false;
  bool loadingCategories_ = true;
  std::string categoriesError_;
  std::vector<ExpenseCategory> categories_;
  std::string categorySearch_;
  std::set<std::int64_t> selectedCategoryIds_;
  std::size_t templateCategoryCount_ = 0;
  std::optional<RowStatus> statusFilter_;  // the results' filter; none for all
  std::shared_ptr<async::Worker> worker_;  // reads files and builds rows off the UI thread
};
