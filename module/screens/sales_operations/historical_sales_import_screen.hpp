#pragma once
// "Import Historical Sales" at "/sales/operations/import-history": a five-step wizard that brings in sales
// made before the business used the system. The user picks the products that were sold to get a template
// pre-filled with them (or skips to a file of their own), uploads a CSV or workbook, checks and corrects
// its rows in an editable preview, optionally lets the server check the file without importing, imports
// the rows in batches of 50 and reviews each row's outcome, retrying the failed ones under the same batch
// and keys or saving them to fix. The server records each sale as a paid invoice on its own date and
// answers a row it has imported before as a duplicate. The import needs the server: it is never queued.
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
#include "data/models/catalogue/product.hpp"
#include "screens/sales_operations/historical_sales_format.hpp"
#include "screens/shared/past_import.hpp"
#include "ui/consumer_view.hpp"

class HistoricalSalesImportScreen final : public ui::ConsumerStatefulView {
 public:
  enum class Step { selectProducts, upload, preview, importing, done };
  using RowStatus = PastImportStatus;
  using RowResult = PastImportResult;

  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _loadProducts();
  void setProductSearch(std::string text);
  void _toggleProduct(std::int64_t id);
  void selectAllShown();
  void clearSelection();
  std::vector<Product> _filteredProducts() const;
  async::Task<void> _generateTemplateForSelection();
  async::Task<void> _downloadTemplate();
  async::Task<void> _pickFile();
  // A chosen file: refused by its extension, else read off the UI thread and previewed.
  async::Task<void> readFile(std::string path);
  void setDayFirst(bool dayFirst);
  void setAllowUnlisted(bool allow);
  // The preview's correction of a row: the row replaced and every row result cleared.
  void replaceRow(std::size_t index, std::vector<std::string> row);
  // The date of a cell under the current day order.
  std::optional<docs::Date> _parseDate(std::string_view text) const;
  async::Task<void> _checkFile();
  async::Task<void> _startImport();
  async::Task<void> _retryFailed();
  async::Task<void> _saveFailedRows();
  void importAnotherFile();
  async::Task<void> _confirmLeave();
  async::Task<void> openPastImports();

  Step step() const { return step_; }
  const std::map<std::size_t, RowResult>& results() const { return results_; }
  const std::vector<std::vector<std::string>>& rows() const { return *dataRows_; }
  int processed() const { return processed_; }
  int total() const { return total_; }
  const std::string& importBatch() const { return importBatch_; }
  bool dayFirst() const { return dayFirst_; }

 protected:
  void initState() override;

 private:
  using Rows = std::vector<std::vector<std::string>>;

  // Builds and saves a template pre-filled with `selected`; whether a file was saved.
  async::Task<bool> _saveTemplate(std::vector<Product> selected);
  // Every kept row built again in one pass, off the UI thread.
  async::Task<std::vector<SalesRowOutcome>> buildRows();
  async::Task<void> _runImport(std::vector<std::size_t> indices, bool fresh);
  void leaveImport(bool imported);
  // The back action: asks as `_confirmLeave` does and leaves with the same result.
  async::Task<bool> leaveByBack();
  std::size_t countWith(RowStatus status) const;

  ui::Node productsStep(ui::BuildContext& context);
  ui::Node uploadStep(ui::BuildContext& context);
  ui::Node previewStep(ui::BuildContext& context);
  ui::Node doneStep(ui::BuildContext& context);

  Step step_ = Step::selectProducts;
  std::string fileName_;
  std::string importBatch_;
  std::vector<std::string> headers_;
  std::shared_ptr<const Rows> dataRows_ = std::make_shared<const Rows>();
  SalesColumnMapping columnMapping_;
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
  bool allowUnlisted_ = false;
  bool savingTemplate_ = false;
  bool loadingProducts_ = true;
  std::string productsError_;
  std::vector<Product> products_;
  std::string productSearch_;
  std::set<std::int64_t> selectedProductIds_;
  std::size_t templateProductCount_ = 0;
  std::optional<RowStatus> statusFilter_;  // the results' filter; none for all
  std::shared_ptr<async::Worker> worker_;  // reads files and builds rows off the UI thread
};
