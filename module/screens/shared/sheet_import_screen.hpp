#pragma once
// The spreadsheet import wizard a module configures with a column table: it reads an XLSX or CSV file,
// matches the header to the columns, checks every row and gives it an import key, asks the server for a
// dry run, shows what will happen row by row, imports in batches with progress, and shows the server's
// verdict per row. The server owns the import; rows it has seen before (by key) come back "skipped".
//
// Shown as a page: "Done" after an import pops it with the result true.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "core/utils/json.hpp"
#include "core/utils/sheet_rows.hpp"
#include "ui/ui.hpp"

using SheetRows = std::vector<nlohmann::ordered_json>;
// Sends one batch of rows ("row", the column keys, "import_key") with the dry-run flag; one verdict per
// answered row. Fails with the message to show.
using SheetSend = std::function<async::Task<std::vector<SheetRowResult>>(SheetRows rows, bool dryRun)>;
// Puts the rows into the batches that are sent, each of at most `batchSize` unless a module keeps more
// together; none: the rows in order, `batchSize` at a time.
using SheetBatches = std::function<std::vector<SheetRows>(const SheetRows& rows, int batchSize)>;

struct SheetImportSettings {
  std::string title{};
  std::string description{};
  std::string sheetName{};         // the template's data sheet; read first from an uploaded workbook
  std::string templateFileName{};  // "tavrin_" + entity + "_template.xlsx"
  std::vector<SheetColumn> columns{};
  std::vector<std::string> instructions{};                       // the template's "How to fill in" lines
  std::vector<std::map<std::string, std::string>> examples{};     // column key → text
  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> extraSheets{};
  int batchSize = 500;
  SheetBatches batches{};
  SheetSend send{};
  ui::Node extraPanel{};
  std::function<void()> onImported{};  // after the rows went in (the module reloads its lists)
};

// A chosen file's bytes; fails with a docs::DocumentError when it cannot be opened or read.
std::string readImportFile(const std::string& path);
// The same, read on a thread of its own so the loop does not wait on the disk; resumes on the loop.
async::Task<std::string> readImportFileOffLoop(std::string path);
// The lines of CSV bytes (UTF-8, malformed sequences replaced) split at LF, CR LF or a lone CR, each into
// its fields.
std::vector<std::vector<std::string>> importCsvRows(const std::string& bytes);
// The last part of a path.
std::string importFileName(const std::string& path);

// The rows of a file by its name and bytes: CSV when the name ends in ".csv" (any case), else an XLSX
// workbook, whose sheet named like `sheetName` is read (else the first). Fails with the reader's message.
SheetReadResult readSheetFile(const std::string& fileName, std::string bytes, const std::string& sheetName,
                              const std::vector<SheetColumn>& columns);

// A batch's rows as plain JSON objects, for a repository's import call.
nlohmann::json sheetRowsJson(const SheetRows& rows);
// The row results of an import answer's row objects, in its order.
std::vector<SheetRowResult> sheetRowResults(const std::vector<nlohmann::json>& answers);

// Posts a batch of rows as plain JSON with the dry-run flag; the answer's row objects in its order.
using SheetPost = std::function<async::Task<std::vector<nlohmann::json>>(nlohmann::json rows, bool dryRun)>;
// The send of a module whose import call answers row objects: the rows posted through `post`, each
// answered row's verdict read.
SheetSend sheetSendOf(SheetPost post);

// The template workbook's bytes.
std::string sheetTemplateBytes(const SheetImportSettings& settings);

class SheetImportScreen final : public ui::StatefulViewOf<SheetImportSettings> {
 public:
  enum class Step { upload, preview, importing, done };

  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context);
  ui::Node uploadStep();
  ui::Node previewStep(ui::BuildContext& context);
  ui::Node doneStep(ui::BuildContext& context);
  ui::Node rowTile(ui::BuildContext& context, const nlohmann::ordered_json& row);
  ui::Node stoppedPanel() const;

  async::Task<void> pickFile();
  async::Task<void> runCheck();
  async::Task<void> runImport();
  async::Task<void> downloadTemplate();
  void close();

  Step step_ = Step::upload;
  bool savingTemplate_ = false;
  bool reading_ = false;
  bool checking_ = false;
  std::string fileName_;
  // Shared with the batches being sent, so that starting a run copies no rows on the UI thread.
  std::shared_ptr<const SheetRows> rows_ = std::make_shared<const SheetRows>();
  std::vector<std::string> readProblems_;
  std::map<std::int64_t, SheetRowResult> checks_;
  std::vector<SheetRowResult> results_;
  // An import that stopped at a failed batch: the verdicts of the batches before it, and why it stopped.
  std::vector<SheetRowResult> wentIn_;
  std::string stoppedBy_;
  bool stoppedUnanswered_ = false;  // the batch that stopped the import may have gone in: its answer is not known
  int sent_ = 0;
  std::shared_ptr<async::Worker> reader_;  // reads and decodes the chosen file off the UI thread
};
