#pragma once
// Customers in bulk from a spreadsheet or CSV file at "/customers/import": a wizard of upload (pick a
// file, or save a template to fill in), preview, importing and done on one page. The file is read and
// checked off the UI thread; a file with any problem is sent not at all and goes straight to done with
// its problems. A clean file goes to the server in one bulk request, whose key is kept when the same rows
// are sent again after a failure, so a request whose answer was lost imports nothing twice.
//
// Leaving through "Done" pops the page with whether anything was imported.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "async/worker.hpp"
#include "core/utils/json.hpp"
#include "screens/customers/customer_import_reading.hpp"
#include "ui/consumer_view.hpp"

// The template workbook: a "Customers" sheet with the eleven column keys and two sample rows.
std::string customerImportTemplate(const std::string& countryCode, const std::string& dialCode);

// A file read and checked: the rows after the header and what the checks made of them.
struct CustomerImportRead {
  CustomerImportRows previewRows;
  CustomerImportPayload payload;
};
// Reads the bytes by the file's name and checks the rows; fails with the reader's message.
CustomerImportRead readCustomerImport(const std::string& fileName, std::string bytes);

class CustomerImportScreen final : public ui::ConsumerStatefulView {
 public:
  enum class Step { upload, preview, importing, done };

  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _startImport();
  void _reset();
  Step step() const { return step_; }

 private:
  async::Task<void> _pickFile();
  async::Task<void> _downloadTemplate();
  // Reads and checks the file off the UI thread (and there compares its records with the unanswered
  // request's), then shows the preview, or the problems.
  async::Task<void> readFile(std::string fileName, std::string path);
  void _leave(bool imported = false);
  ui::Node uploadStep();
  ui::Node previewStep(ui::BuildContext& context);
  ui::Node desktopPreview(ui::BuildContext& context, std::size_t shown);
  ui::Node mobilePreview(ui::BuildContext& context, std::size_t shown);
  ui::Node doneStep(ui::BuildContext& context);
  // The cells of a preview row under the template's columns, by the header they were matched to.
  std::array<std::string, 11> previewCells(std::size_t row) const;

  Step step_ = Step::upload;
  std::string fileName_;
  CustomerImportRows previewRows_;
  std::array<std::optional<std::size_t>, 11> columns_{};
  // The records read, shared with the worker that makes the request's body of them.
  using Records = std::shared_ptr<const std::vector<nlohmann::ordered_json>>;
  Records customers_;
  std::vector<std::string> errors_;
  bool savingTemplate_ = false;
  bool reading_ = false;
  int created_ = 0;
  int updated_ = 0;
  // The last import's answer was lost: the server may hold its rows, so no count is claimed for it.
  bool outcomeUnknown_ = false;
  // The bulk request's key, for the rows read: the same rows as a request that got no answer are the same
  // import (`rowsRead_` names them), other rows a new one.
  WriteKey key_{"customer"};
  int rowsRead_ = 0;
  // The rows of a request that got no answer: sending them again reuses its key.
  Records unanswered_;
  std::shared_ptr<async::Worker> reader_;
};
