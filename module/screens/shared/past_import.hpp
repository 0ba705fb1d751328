#pragma once
// The parts the imports of past records (sales, expenses) share once rows are sent: each row's outcome as
// the server answered it, the dry run's dialog, the progress and done steps, and the question asked before
// leaving with failed rows not saved.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/ui.hpp"

enum class PastImportStatus { imported, duplicate, ready, failed };

struct PastImportResult {
  std::size_t row = 0;  // among the kept rows; shown as row + 2
  std::string label = {};
  PastImportStatus status = PastImportStatus::failed;
  std::string message = {};
  std::optional<std::string> number = std::nullopt;  // the record the server made
};

// "imported", "duplicate" and "ready"; any other word is a failure.
PastImportStatus pastImportStatusOf(const std::string& word);

// The entries of an import answer's `results` by their `row`; entries that are no object or whose row is
// no whole number are left out.
std::map<std::int64_t, nlohmann::json> pastImportAnswers(const nlohmann::json& answer);

// The outcome of a row sent at `index`: failed with the connection message when the batch failed, failed
// with "No answer from the server for this row. Retry it." when the answer has no entry for it, else the
// entry's status, message and `numberKey`.
PastImportResult pastImportResultOf(std::size_t index, std::string label, const std::map<std::int64_t, nlohmann::json>& answers,
                                    const std::optional<std::string>& failure, const char* numberKey);

// The whole number under `key` of a dry run's `summary`; 0 when missing.
std::int64_t pastImportSummaryCount(const nlohmann::json& answer, const char* key);

// "File check": what a dry run found, `single` and `noun` the records ("sale", "sales"). Resumes when it is closed.
async::Task<void> showPastImportCheck(ui::BuildContext& context, std::string single, std::string noun, std::int64_t ready,
                                      std::int64_t duplicate, std::int64_t failed);

// "Leave without saving failed rows?"; true for "Leave anyway".
async::Task<bool> askToLeaveWithFailedRows(ui::BuildContext& context, std::size_t failed);

// Leaves the import: back to the page that opened it with `imported` as the result, else to `fallback`.
void leavePastImport(ui::BuildContext& context, bool imported, const std::string& fallback);

// "imp-" and the time in microseconds since the epoch: one import run's batch identifier.
std::string newPastImportBatch();

// The lower-cased text after the file name's last ".", when it is "csv", "xlsx" or "xls".
std::optional<std::string> pastImportExtension(const std::string& fileName);

// The upload step: icon, title and text, the template box the screen gives, the file area (a tap picks a
// file), the blank template button and the panel of required and optional columns.
struct PastImportUpload {
  std::string icon{};
  std::string title{};
  std::string description{};
  ui::Node templateBox{};
  bool reading = false;
  bool savingTemplate = false;
  std::function<void()> onPickFile{};
  std::function<void()> onBlankTemplate{};
  std::vector<std::string> required{};
  std::string requiredNote{};
  std::vector<std::string> optional{};
  std::string optionalNote{};
  ui::Node build(ui::BuildContext& context) const;
};

// The preview's bar: back, the file name and what was detected, "Check file" and the import button.
struct PastImportPreviewBar {
  std::string fileName{};
  std::string subtitle{};
  std::string importLabel{};
  std::string checkTooltip{};  // empty: none
  bool enabled = false;
  bool checking = false;
  std::function<void()> onBack{};
  std::function<void()> onCheck{};
  std::function<void()> onImport{};
  ui::Node build(ui::BuildContext& context) const;
};

// The count of dates that read two ways, what the file shows about its order, and the choice of order.
struct PastImportDayOrder {
  std::size_t ambiguous = 0;
  bool detected = false;
  bool dayFirst = true;
  std::function<void(bool dayFirst)> onChanged{};
  ui::Node build(ui::BuildContext& context) const;
};

// "Missing required columns: …." and `noKeyText` when the key column is missing; empty when nothing is.
std::string pastImportMissingText(const std::vector<std::string>& missing, bool noKey, const std::string& noKeyText);

// "Column Mapping": a chip per header with the label of the field it holds (none: unmatched).
struct PastImportMapping {
  std::vector<std::string> headers{};
  std::vector<std::optional<std::string>> labels{};
  std::vector<bool> required{};
  ui::Node build(ui::BuildContext& context) const;
};

struct PastImportProgress {
  std::string title{};  // "Importing past sales..."
  int processed = 0;
  int total = 0;
  std::string label{};
  ui::Node build(ui::BuildContext& context) const;
};

// The outcome of a run: its title and counts, "Download failed rows" and the retry when rows failed, the
// filter chips, the first 500 results of the filter, and "Import another file" and "Done".
struct PastImportDone {
  std::shared_ptr<const std::vector<PastImportResult>> results{};  // by row
  std::optional<PastImportStatus> filter{};                         // none: all
  std::function<void(std::optional<PastImportStatus>)> onFilter{};
  std::string failureNote{};  // under the title when rows failed
  bool failedRowsSaved = false;
  std::function<void()> onSaveFailed{};
  std::function<void()> onRetry{};
  std::function<void()> onAnother{};
  std::function<void()> onDone{};
  ui::Node build(ui::BuildContext& context) const;
};
