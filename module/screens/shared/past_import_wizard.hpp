#pragma once
// The five-step wizard that brings past records (expenses, sales) in from a CSV or workbook file. The user
// picks the records (categories, products) a template is pre-filled with, or skips to a file of their own;
// uploads a file, read off the UI thread; previews its column mapping with an optional dry run by the
// server; imports the kept rows in batches of 50 under one batch identifier; and reviews each row's
// outcome, retrying the failed rows under the same batch and keys or saving them to a workbook.
//
// A screen derives from it and gives only what differs: its texts, how its file is read and its rows are
// built, the endpoint its rows go to, its template and its failed-rows workbook.
//
// Leaving mid-run does not stop the run: the remaining batches are still sent to the business the run began
// in, but nothing is shown. A business switch stops it: the rows not sent yet fail with "Request
// cancelled". The page closes with true when at least one row was imported.

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "core/utils/json.hpp"
#include "screens/shared/import_rows.hpp"
#include "screens/shared/past_import.hpp"
#include "ui/consumer_view.hpp"

using PastImportRows = std::vector<std::vector<std::string>>;
using PastImportMappingKeys = std::map<std::string, std::size_t, std::less<>>;

// One record the template can be pre-filled with; a choice without id is shown but cannot be picked.
struct PastImportChoice {
  std::optional<std::int64_t> id = std::nullopt;
  std::string name = {};
  std::string detail = {};       // under the name; empty: none
  std::string trailing = {};     // at the end of the line; empty: none
  std::string alsoMatches = {};  // searched besides the name
  std::any record = {};          // the screen's own record
};

// A read file: its header cells, the rows kept, how many were dropped, the mapping of field keys to
// columns and the date cell of each kept row.
struct PastImportSheet {
  std::vector<std::string> headers;
  PastImportRows kept;
  std::size_t ignored = 0;
  PastImportMappingKeys mapping;
  std::vector<std::string> dates;
};

// One kept row built: the row as it is sent, or none with the message saying why; and its label.
struct PastImportBuiltRow {
  std::optional<nlohmann::json> wire;
  std::string label;
  std::string message;
};

// A parsed sheet (its `headers` and `rows`) as the wizard reads it: `map(headers)` gives the mapping,
// `keep(rows, mapping, &ignored)` the rows kept, and `cell(row, mapping, "date")` each kept row's date.
template <typename Sheet, typename Map, typename Keep, typename Cell>
PastImportSheet pastImportSheet(Sheet sheet, Map map, Keep keep, Cell cell) {
  PastImportSheet out;
  out.mapping = map(sheet.headers);
  out.kept = keep(sheet.rows, out.mapping, &out.ignored);
  out.headers = std::move(sheet.headers);
  out.dates.reserve(out.kept.size());
  for (const auto& row : out.kept) out.dates.push_back(cell(row, out.mapping, "date"));
  return out;
}

// Each built row (with its `label` and `message`) as the wizard takes it, `wireOf(outcome)` the row as sent.
template <typename Outcomes, typename WireOf>
std::vector<PastImportBuiltRow> pastImportBuiltRows(Outcomes outcomes, WireOf wireOf) {
  std::vector<PastImportBuiltRow> built;
  built.reserve(outcomes.size());
  for (auto& outcome : outcomes) {
    std::optional<nlohmann::json> wire = wireOf(outcome);
    built.push_back(PastImportBuiltRow{std::move(wire), std::move(outcome.label), std::move(outcome.message)});
  }
  return built;
}

// Runs on a worker: the file's bytes, true for CSV.
using PastImportReader = std::function<PastImportSheet(std::string bytes, bool csv)>;
// Runs on a worker: every kept row built in order in one pass.
using PastImportRowBuilder =
    std::function<std::vector<PastImportBuiltRow>(const PastImportRows& rows, const PastImportMappingKeys& mapping, bool dayFirst)>;
// Sends rows to the import endpoint: the dry-run flag, then the batch and file (empty for a dry run).
using PastImportSender =
    std::function<async::Task<nlohmann::json>(nlohmann::json rows, bool dryRun, std::string batch, std::string file)>;

struct PastImportTexts {
  std::string noun;    // "expenses": "Import 120 expenses", "Importing past expenses..."
  std::string single;  // "expense": "Import 1 expense"
  std::string one;   // "category": the keys "category-search", "category-<id>"
  std::string many;  // "categories": "categories-skip", "Select Categories", "Could not load categories: "
  std::string title;
  std::string icon;
  std::string description;
  std::string pickTitle;
  std::string pickText;
  std::string searchHint;
  std::string noChoices;
  std::string recommended;  // the upload step's box before a template was made
  std::string readyText;    // after "Template ready with 3 categories"
  std::string sheetName;    // the template's data sheet, named in the saved template's message
  std::string templateFile;
  std::string templateDialogTitle;
  std::string fileTypeLabel;
  std::string failedSheet;  // the failed-rows workbook's sheet
  std::vector<std::string> required;
  std::string requiredNote;
  std::vector<std::string> optional;
  std::string optionalNote;
  std::string noKeyColumn;  // "No Category column found."
  std::string checkTooltip;
  std::string failureNote;
  std::string fallbackRoute;
  double previewWidth = 980;
  bool anotherFileStartsOver = false;  // "Import another file" goes back to the pick step
};

class PastImportWizard : public ui::ConsumerStatefulView {
 public:
  enum class Step { pick, upload, preview, importing, done };
  using RowStatus = PastImportStatus;
  using RowResult = PastImportResult;

  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> loadChoices();
  void setChoiceSearch(std::string text);
  void toggleChoice(std::int64_t id);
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
  virtual async::Task<void> openPastImports() = 0;

  const std::map<std::size_t, RowResult>& results() const { return results_; }
  int processed() const { return processed_; }
  int total() const { return total_; }
  const std::string& importBatch() const { return importBatch_; }
  bool dayFirst() const { return dayFirst_; }
  const PastImportRows& rows() const { return *dataRows_; }

 protected:
  // `fields`: what the preview says is missing, and how it labels and marks the mapped columns.
  PastImportWizard(PastImportTexts texts, ImportMappingFields fields) : texts_(std::move(texts)), fields_(std::move(fields)) {}

  void initState() override;

  // The records offered on the pick step; touches no member after its first wait.
  virtual async::Task<std::vector<PastImportChoice>> fetchChoices() = 0;
  // The template's bytes with `chosen` pre-filled (none picked: a blank one); none when it cannot be
  // written. Touches no member after its first wait.
  virtual async::Task<std::optional<std::string>> templateBytes(std::vector<PastImportChoice> chosen,
                                                                std::vector<PastImportChoice> all) = 0;
  virtual PastImportReader reader() const = 0;
  virtual PastImportRowBuilder rowBuilder() const = 0;
  // Taken once at the start of a check or a run, so it may outlive the screen.
  virtual PastImportSender sender() = 0;
  // What the preview shows after the day order (none by default) and the rows themselves.
  virtual ui::Nodes previewOptions(ui::BuildContext& context);
  virtual ui::Node previewRows(ui::BuildContext& context);
  // The answer's key of the record a row made ("expense_number").
  virtual const char* numberKey() const = 0;
  // After a run whose screen is still shown.
  virtual void afterRun() {}

  Step wizardStep() const { return step_; }
  const PastImportMappingKeys& columnMapping() const { return columnMapping_; }
  std::shared_ptr<const PastImportRows> sharedRows() const { return dataRows_; }
  // The preview's correction of a row: the row replaced and every row result cleared.
  void replaceRow(std::size_t index, std::vector<std::string> row);

 private:
  std::vector<PastImportChoice> filteredChoices() const;
  // Builds and saves a template pre-filled with `chosen`; whether a file was saved.
  async::Task<bool> saveTemplate(std::vector<PastImportChoice> chosen);
  // Every kept row built again in one pass, off the UI thread.
  async::Task<std::vector<PastImportBuiltRow>> buildRows();
  async::Task<void> _runImport(std::vector<std::size_t> indices, bool fresh);
  // The back action: asks as `_confirmLeave` does and leaves with the same result.
  async::Task<bool> leaveByBack();
  std::size_t countWith(RowStatus status) const;
  std::shared_ptr<async::Worker> worker();

  ui::Node pickStep(ui::BuildContext& context);
  ui::Node uploadStep(ui::BuildContext& context);
  ui::Node previewStep(ui::BuildContext& context);
  ui::Node doneStep(ui::BuildContext& context);

  PastImportTexts texts_;
  ImportMappingFields fields_;
  Step step_ = Step::pick;
  std::string fileName_;
  std::string importBatch_;
  std::vector<std::string> headers_;
  std::shared_ptr<const PastImportRows> dataRows_ = std::make_shared<const PastImportRows>();
  PastImportMappingKeys columnMapping_;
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
  bool savingTemplate_ = false;
  bool loadingChoices_ = true;
  std::string choicesError_;
  std::vector<PastImportChoice> choices_;
  std::string choiceSearch_;
  std::set<std::int64_t> selectedIds_;
  std::size_t templateChoiceCount_ = 0;
  std::optional<RowStatus> statusFilter_;  // the results' filter; none for all
  std::shared_ptr<async::Worker> worker_;  // reads files and builds rows off the UI thread
};
