#pragma once
// Suppliers in bulk from a spreadsheet at "/purchases/suppliers/import": a template to fill in, a CSV or XLSX
// file read into rows and checked, a preview only when every row is valid, then one create per row with
// progress and a summary. Each row's create keeps its own key from its first attempt, so a row retried after
// a time-out is not made twice; rows of suppliers the device already holds are passed over.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "screens/purchases/supplier_import_rules.hpp"
#include "ui/consumer_view.hpp"

// The rows of a file by its name and bytes: CSV for ".csv", else the first sheet of an XLSX workbook; rows
// all blank are dropped. A legacy binary ".xls" fails with a readable message.
std::vector<std::vector<std::string>> supplierImportRows(const std::string& fileName, std::string bytes);
// The template workbook: a "Suppliers" sheet with the column keys and two sample rows.
std::string supplierImportTemplate(const std::string& countryCode, const std::string& dialCode);

class SupplierImportScreen final : public ui::ConsumerStatefulView {
 public:
  enum class Step { upload, preview, importing, done };

  ui::Node build(ui::BuildContext& context) override;

  // The rows read, checked against the suppliers the device holds: what the preview and the run use.
  static SupplierImportPayload _buildPayload(const std::vector<std::vector<std::string>>& rows, const std::string& countryCode,
                                             const std::vector<SupplierListItem>& existing);
  // Takes the rows of a file as if it had been picked.
  async::Task<void> takeRows(std::string fileName, std::vector<std::vector<std::string>> rows);
  async::Task<void> _startImport();
  void _reset();
  Step step() const { return step_; }
  int imported() const { return imported_; }

 private:
  async::Task<void> _pickFile();
  async::Task<void> _downloadTemplate();
  void _leave(bool imported = false);
  ui::Node uploadStep(ui::BuildContext& context);
  ui::Node previewStep(ui::BuildContext& context);
  ui::Node doneStep(ui::BuildContext& context);

  Step step_ = Step::upload;
  std::string fileName_;
  std::vector<std::vector<std::string>> previewRows_;
  std::vector<nlohmann::ordered_json> suppliers_;
  // The key of each supplier row, by its content: the same row imported again after a failure (the file read
  // again included) goes under its first key until the server has it. Shared with an import that outlives the
  // page.
  std::shared_ptr<std::map<std::string, WriteKey>> keys_ = std::make_shared<std::map<std::string, WriteKey>>();
  std::vector<std::string> errors_;
  std::vector<std::string> skipped_;
  bool busy_ = false;
  bool reading_ = false;
  int imported_ = 0;
  int processed_ = 0;
  std::shared_ptr<async::Worker> reader_;
};
