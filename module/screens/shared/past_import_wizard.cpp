/*
 * Runs the import of past records as five steps, choosing what the template holds, upload,
 * preview, importing and done, with step_ deciding which one build draws. Reading a file fills the
 * headers, rows and column mapping, and the check and the import both turn those rows into
 * sendable ones through buildRows on a background worker. Results are kept by row index in
 * results_, which the done step, the retry, the failed rows workbook and the question before
 * leaving all read. Work that awaits takes lifetime() first and tests it before touching members
 * again, since the screen may be gone by then.
 */
#include "screens/shared/past_import_wizard.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>

#include "async/cancellation.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/import_files.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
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
using Wizard = PastImportWizard;

// Rows per request of the dry run. 12,000 sendable rows go out as requests of 5,000, 5,000 and
// 2,000.
constexpr std::size_t kCheckChunk = 5000;
// Rows per request of a real import. A request that fails marks at most this many rows as failed,
// and the progress count moves by this much at a time.
constexpr std::size_t kImportBatch = 50;

// Changes the first byte only. The cast to unsigned char is needed because std::toupper is
// undefined for a negative char, which a non-ASCII byte can be. An empty word comes back as it is.
std::string capitalised(std::string word) {
  if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

}  // namespace

// ---- operations ----

void Wizard::initState() { spawnFor(*this, loadChoices(), "loading the choices of a past import"); }

// Made on first use and then shared by readFile and buildRows. Callers hold the returned pointer
// in a local, so the worker outlives the job they await even when the screen is gone.
std::shared_ptr<async::Worker> Wizard::worker() {
  if (!worker_) worker_ = std::make_shared<async::Worker>(texts_.noun + " import");
  return worker_;
}

// Runs when the screen starts and again from the Retry button. On failure choices_ keeps what it
// held and choicesError_ gets the text that pickStep shows in place of the list.
async::Task<void> Wizard::loadChoices() {
  const auto alive = lifetime();
  setState([&] {
    loadingChoices_ = true;
    choicesError_.clear();
  });
  std::vector<PastImportChoice> loaded;
  // The handler only records the text, so that success and failure meet in the one setState below
  // and loadingChoices_ is cleared on both paths.
  std::optional<std::string> failure;
  try {
    loaded = co_await fetchChoices();
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  setState([&] {
    if (failure) {
      choicesError_ = *failure;
    } else {
      choices_ = std::move(loaded);
    }
    loadingChoices_ = false;
  });
}

// Matches the trimmed, lower-cased search as a substring of either the name or alsoMatches, and
// keeps the order of choices_. A search of spaces only counts as empty and returns every choice.
std::vector<PastImportChoice> Wizard::filteredChoices() const {
  const std::string search = lowerImportText(trimImportView(choiceSearch_));
  if (search.empty()) return choices_;
  std::vector<PastImportChoice> shown;
  for (const auto& choice : choices_) {
    if (lowerImportText(choice.name).find(search) != std::string::npos ||
        lowerImportText(choice.alsoMatches).find(search) != std::string::npos) {
      shown.push_back(choice);
    }
  }
  return shown;
}

void Wizard::setChoiceSearch(std::string text) { setState([&] { choiceSearch_ = std::move(text); }); }

void Wizard::toggleChoice(std::int64_t id) {
  setState([&] {
    // erase returns how many ids it removed, so 0 means the id was not selected and it is added
    // instead.
    if (!selectedIds_.erase(id)) selectedIds_.insert(id);
  });
}

// Adds the choices that pass the current search to the selection. Ids picked under an earlier
// search stay selected, and choices without an id are passed over because nothing could refer to
// them.
void Wizard::selectAllShown() {
  setState([&] {
    for (const auto& choice : filteredChoices()) {
      if (choice.id) selectedIds_.insert(*choice.id);
    }
  });
}

// Also drops selected choices that the current search hides.
void Wizard::clearSelection() { setState([&] { selectedIds_.clear(); }); }

// Builds the workbook and asks where to save it. True means a path came back; a dialog that gave
// no path returns false silently, while a failure returns false after showing its message. Callers
// therefore need no error handling, but must test their own lifetime before going on. An empty
// chosen list is how the blank template is asked for.
async::Task<bool> Wizard::saveTemplate(std::vector<PastImportChoice> chosen) {
  const auto alive = lifetime();
  setState([&] { savingTemplate_ = true; });
  const std::string fileName = texts_.templateFile;
  const std::string dialogTitle = texts_.templateDialogTitle;
  bool saved = false;
  std::optional<std::string> failure;
  try {
    std::optional<std::string> bytes = co_await templateBytes(std::move(chosen), choices_);
    if (!alive) co_return false;
    // Thrown inside the try so that missing bytes take the same way out as any other failure: the
    // busy flag is cleared and the message shown.
    if (!bytes) throw std::runtime_error("Encoding failed");
    const auto path = co_await FileSaveHelper::saveExcel(std::move(*bytes), fileName, dialogTitle);
    saved = path.has_value();
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return false;
  setState([&] { savingTemplate_ = false; });
  if (failure) AppSnackBar::showError(context(), "Could not save template: " + *failure);
  co_return saved;
}

// Saves a template for the selected choices and moves on to the upload step only once the file is
// saved, so a closed dialog leaves the person on the list with the selection intact.
async::Task<void> Wizard::_generateTemplateForSelection() {
  if (savingTemplate_) co_return;
  std::vector<PastImportChoice> chosen;
  // Walks choices_ instead of selectedIds_, which gives the template the order of the list,
  // ignores the search, and drops a selected id that is no longer among the choices.
  for (const auto& choice : choices_) {
    if (choice.id && selectedIds_.contains(*choice.id)) chosen.push_back(choice);
  }
  if (chosen.empty()) co_return;
  const auto alive = lifetime();
  // Counted before the vector is moved into saveTemplate, after which its size can't be relied on.
  const std::size_t count = chosen.size();
  const bool saved = co_await saveTemplate(std::move(chosen));
  if (!alive || !saved) co_return;
  setState([&] {
    // A count of 1 or more is what makes uploadStep show the notice that the template is ready.
    templateChoiceCount_ = count;
    step_ = Step::upload;
  });
  AppSnackBar::showSuccess(context(), "Template with " + std::to_string(count) + " " + (count == 1 ? texts_.one : texts_.many) +
                                          " saved. Fill in the \"" + texts_.sheetName + "\" sheet: copy a row to record the same " +
                                          texts_.one + " on another date.");
}

// Saves the blank template. Neither the step nor templateChoiceCount_ changes, so the upload step
// keeps offering the list of choices as before.
async::Task<void> Wizard::_downloadTemplate() {
  if (savingTemplate_) co_return;
  const auto alive = lifetime();
  std::vector<PastImportChoice> none;
  const bool saved = co_await saveTemplate(std::move(none));
  if (!alive || !saved) co_return;
  AppSnackBar::showSuccess(context(), "Template saved. Open it from the folder you selected.");
}

// Asks for a file and hands its path to readFile. A dialog closed without a choice ends here with
// no message, while a dialog that can't be opened shows one.
async::Task<void> Wizard::_pickFile() {
  if (reading_) co_return;
  const auto alive = lifetime();
  OpenFileOptions options{.typeGroups = {{.label = texts_.fileTypeLabel, .extensions = {"csv", "xlsx", "xls"}}}};
  std::optional<std::string> path;
  std::optional<std::string> failure;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  if (failure) {
    AppSnackBar::showError(context(), "Could not open file picker: " + *failure);
    co_return;
  }
  if (!path) co_return;
  co_await readFile(*path);
}

// Reads and analyses the file on the worker, then puts everything into the screen's state in one
// setState. An unsupported extension, a read failure or a sheet without headers returns before
// that point, so the file loaded earlier, if there is one, stays as it was.
async::Task<void> Wizard::readFile(std::string path) {
  const auto alive = lifetime();
  const std::string fileName = importFileName(path);
  const std::optional<std::string> kind = pastImportExtension(fileName);
  if (!kind) {
    AppSnackBar::showError(context(), "Choose a CSV or Excel file: .csv, .xlsx, or .xls.");
    co_return;
  }
  // What the worker hands back: the parsed sheet and what its dates say about their order.
  struct Read {
    PastImportSheet sheet;
    std::optional<bool> dayFirst;
    std::size_t ambiguous = 0;
  };
  setState([&] { reading_ = true; });
  const auto reading = worker();
  std::optional<Read> read;
  std::optional<std::string> failure;
  try {
    // Captures copies and no this, because the job runs on the worker while the screen may change
    // or go away. For the same reason reader() is called here and only its result travels with the
    // job.
    auto work = [path, csv = *kind == "csv", readSheet = reader()] {
      Read out;
      out.sheet = readSheet(readImportFile(path), csv);
      out.dayFirst = detectDayFirst(out.sheet.dates);
      out.ambiguous = countAmbiguousDates(out.sheet.dates);
      return out;
    };
    read = co_await reading->run(std::move(work));
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  setState([&] { reading_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), "Failed to read file: " + *failure);
    co_return;
  }
  // Tests the headers, not the rows: a file with a header line and no data still reaches the
  // preview, where a count of 0 keeps the buttons off.
  if (read->sheet.headers.empty()) {
    AppSnackBar::showError(context(), "The file appears to be empty.");
    co_return;
  }
  setState([&] {
    fileName_ = fileName;
    headers_ = std::move(read->sheet.headers);
    // The rows sit behind a shared pointer to const, so a worker job and the preview can hold the
    // same rows without locking. A change must put a new vector in place, as replaceRow does, and
    // never edit this one.
    dataRows_ = std::make_shared<const PastImportRows>(std::move(read->sheet.kept));
    ignoredRows_ = read->sheet.ignored;
    columnMapping_ = std::move(read->sheet.mapping);
    // When the dates don't settle the order, day first is assumed: 03/04/2024 is then 3 April.
    // dayOrderDetected_ stays false in that case, so the preview doesn't present the assumption as
    // a finding.
    dayFirst_ = read->dayFirst.value_or(true);
    dayOrderDetected_ = read->dayFirst.has_value();
    ambiguousDates_ = read->ambiguous;
    step_ = Step::preview;
    processed_ = 0;
    // Results are keyed by row index, so those of the previous file would be attached to unrelated
    // rows of this one.
    results_.clear();
  });
}

void Wizard::setDayFirst(bool dayFirst) {
  setState([&] {
    dayFirst_ = dayFirst;
    // From here on the order is the person's choice, no longer something read from the file.
    dayOrderDetected_ = false;
  });
}

// Swaps one row by copying the whole set, changing the copy and publishing it. A job that already
// holds the old pointer goes on reading the old rows undisturbed. An index past the end is
// ignored.
void Wizard::replaceRow(std::size_t index, std::vector<std::string> row) {
  if (index >= dataRows_->size()) return;
  setState([&] {
    PastImportRows rows = *dataRows_;
    rows[index] = std::move(row);
    dataRows_ = std::make_shared<const PastImportRows>(std::move(rows));
    // An outcome belongs to the row's former contents, and a changed row can affect how the others
    // are built, so all of them are dropped.
    results_.clear();
  });
}

// Turns every kept row into a built row on the worker, from copies of the mapping and the date
// order taken now. _runImport looks up built[index] with indices into dataRows_, so a builder has
// to return one entry per row in the same order. A row without a wire value can't be sent and
// carries a message instead.
async::Task<std::vector<PastImportBuiltRow>> Wizard::buildRows() {
  const auto building = worker();
  auto work = [rows = dataRows_, mapping = columnMapping_, dayFirst = dayFirst_, build = rowBuilder()] {
    return build(*rows, mapping, dayFirst);
  };
  co_return co_await building->run(std::move(work));
}

// Dry run over the whole file: sends the rows with the flag set to true and an empty batch and
// file name, adds up the counts and shows them in a dialog. results_ is not touched. It refuses to
// start while a check or an import is running.
async::Task<void> Wizard::_checkFile() {
  if (checking_ || running_) co_return;
  const auto alive = lifetime();
  setState([&] { checking_ = true; });
  const std::string noun = texts_.noun;
  const std::string single = texts_.single;
  std::int64_t ready = 0;
  std::int64_t duplicate = 0;
  std::int64_t failed = 0;
  std::optional<std::string> failure;
  // The check asks the business it began in: a switch between two chunks ends it.
  const BusinessScope scope = BusinessScope::capture();
  try {
    std::vector<PastImportBuiltRow> built = co_await buildRows();
    if (!alive) co_return;
    std::vector<json> wire;
    for (auto& row : built) {
      // A row that could not be built never reaches the server, so it is counted as failed here.
      // With 3 such rows and 2 failures reported by the server, the dialog gets 5.
      if (row.wire) {
        wire.push_back(std::move(*row.wire));
      } else {
        ++failed;
      }
    }
    const PastImportSender send = sender();
    for (std::size_t start = 0; start < wire.size(); start += kCheckChunk) {
      const std::size_t end = std::min(wire.size(), start + kCheckChunk);
      json chunk = json::array();
      for (std::size_t at = start; at < end; ++at) chunk.push_back(std::move(wire[at]));
      if (!scope.isCurrent()) throw async::Cancelled();
      const json answer = co_await send(std::move(chunk), true, std::string(), std::string());
      // A check whose screen was left shows nothing.
      if (!alive) co_return;
      // Each answer covers its own chunk only, hence the sums.
      ready += pastImportSummaryCount(answer, "ready");
      duplicate += pastImportSummaryCount(answer, "duplicate");
      failed += pastImportSummaryCount(answer, "failed");
    }
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  setState([&] { checking_ = false; });
  // A failure in a later chunk discards the counts gathered so far, because totals for part of the
  // file would read as if they were for all of it.
  if (failure) {
    AppSnackBar::showError(context(), "Could not check the file: " + *failure);
    co_return;
  }
  co_await showPastImportCheck(context(), single, noun, ready, duplicate, failed);
}

// Sends every kept row, 0 to size - 1, as a fresh run with a new batch identifier.
async::Task<void> Wizard::_startImport() {
  std::vector<std::size_t> indices(dataRows_->size());
  for (std::size_t at = 0; at < indices.size(); ++at) indices[at] = at;
  co_await _runImport(std::move(indices), true);
}

// Sends again the rows whose result is failed, including those that could not be built and those
// marked as cancelled. As the run isn't fresh, the batch identifier and the results of all other
// rows are kept.
async::Task<void> Wizard::_retryFailed() {
  std::vector<std::size_t> indices;
  for (const auto& [row, result] : results_) {
    if (result.status == RowStatus::failed) indices.push_back(row);
  }
  co_await _runImport(std::move(indices), false);
}

// Imports the given rows in three phases: build all rows, record those that can't be sent, then
// send the rest in batches and store each answer by row index. One failed batch doesn't stop the
// following ones. Leaving the screen while rows are being built sends nothing, but once sending
// has begun the remaining batches still go out.
async::Task<void> Wizard::_runImport(std::vector<std::size_t> indices, bool fresh) {
  if (indices.empty() || running_) co_return;
  const auto alive = lifetime();
  // Ascending order is needed for the progress label, which names the first and last row of a
  // batch as a range.
  std::sort(indices.begin(), indices.end());
  // running_ is set before the first co_await, so a second tap finds it set and returns at the
  // guard above.
  setState([&] {
    running_ = true;
    step_ = Step::importing;
    processed_ = 0;
    total_ = static_cast<int>(indices.size());
    failedRowsSaved_ = false;
    statusFilter_.reset();
    // A retry keeps the earlier results, so the done step still reports on the whole file and not
    // just on the rows sent again.
    if (fresh) {
      results_.clear();
      importBatch_ = newPastImportBatch();
    }
    progressLabel_ = "Checking rows...";
  });
  // Captured before the rows are built, so a switch of business during the build is noticed too,
  // before the first batch goes out.
  const BusinessScope scope = BusinessScope::capture();
  // The sender, number key, batch identifier and file name are taken into locals because the loop
  // below goes on after the screen is gone, when no member may be read.
  const PastImportSender send = sender();
  const char* const numberKey = this->numberKey();
  const std::string batch = importBatch_;
  const std::string file = fileName_;
  // Every kept row is built, so that a row's key never depends on which rows are sent.
  std::vector<PastImportBuiltRow> built = co_await buildRows();
  if (!alive) co_return;
  std::vector<std::size_t> toSend;
  std::size_t localFailures = 0;
  setState([&] {
    for (const std::size_t index : indices) {
      // Protects the lookup when the builder returned fewer entries than there are rows.
      if (index >= built.size()) continue;
      const PastImportBuiltRow& row = built[index];
      if (row.wire) {
        toSend.push_back(index);
      } else {
        results_[index] = RowResult{.row = index, .label = row.label, .status = RowStatus::failed, .message = row.message};
        ++localFailures;
      }
    }
    // Rows that failed here count as processed at once. With 120 rows of which 5 can't be sent,
    // the count goes 5, 55, 105, 120.
    processed_ = static_cast<int>(localFailures);
  });

  std::size_t sent = 0;
  // Declared outside the loop because its value after a break is the first unsent position, which
  // the code after the loop needs.
  std::size_t start = 0;
  for (; start < toSend.size(); start += kImportBatch) {
    // The rows go to the business the run began in: after a switch the rest stays unsent.
    if (!scope.isCurrent()) break;
    // The last batch may be shorter: 115 rows give batches of 50, 50 and 15.
    const std::size_t end = std::min(toSend.size(), start + kImportBatch);
    if (alive) {
      setState([&] {
        // Indices count from 0 and the header takes the first row of the sheet, so index 0 is
        // shown as row 2 and a first batch of indices 0 to 49 as "Rows 2-51". Rows that could not
        // be built may lie inside the range without being sent.
        progressLabel_ = "Rows " + std::to_string(toSend[start] + 2) + "-" + std::to_string(toSend[end - 1] + 2);
      });
    }
    json rows = json::array();
    for (std::size_t at = start; at < end; ++at) rows.push_back(*built[toSend[at]].wire);
    // Both are new for each batch, so an answer or a failure can't carry over to the next rows.
    std::map<std::int64_t, json> answers;
    std::optional<std::string> failure;
    // Caught per batch: the text in failure becomes the message of all rows of this batch, and the
    // loop moves on to the next one.
    try {
      const json answer = co_await send(std::move(rows), false, batch, file);
      answers = pastImportAnswers(answer);
    } catch (const std::exception& error) {
      failure = failureText(error, FailedWork::write);
    }
    // Leaving does not stop the run: the rest is still sent, but nothing is shown.
    if (!alive) continue;
    setState([&] {
      for (std::size_t at = start; at < end; ++at) {
        const std::size_t index = toSend[at];
        // Every row of the batch gets a result here, whether or not the answer mentions it, so
        // none drops out of the final counts.
        results_[index] = pastImportResultOf(index, built[index].label, answers, failure, numberKey);
      }
      sent += end - start;
      processed_ = static_cast<int>(localFailures + sent);
    });
  }
  if (!alive) co_return;
  // Reached with rows left only when the business changed. They are marked as failed so that they
  // can be saved or retried: if the third of 120 rows' batches was stopped, start is 100 and
  // positions 100 to 119 get this result.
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
  // Runs after the last result is stored and while running_ is still true. It is skipped when the
  // screen has been left.
  afterRun();
  setState([&] {
    running_ = false;
    step_ = Step::done;
    // Opens the done step on the rows that need attention. Without failures the filter stays
    // empty, as set at the start of the run, and all results show.
    if (countWith(RowStatus::failed) > 0) statusFilter_ = RowStatus::failed;
  });
}

// Counts over all of results_, so after a retry it includes the outcomes kept from earlier runs.
std::size_t Wizard::countWith(RowStatus status) const {
  return static_cast<std::size_t>(
      std::count_if(results_.begin(), results_.end(), [status](const auto& entry) { return entry.second.status == status; }));
}

// Writes the failed rows, with their messages, into a workbook under the file's own headers. The
// cells come from dataRows_, meaning the rows as they were read or later replaced, not the form
// that was sent.
async::Task<void> Wizard::_saveFailedRows() {
  std::vector<FailedImportRow> failed;
  for (const auto& [row, result] : results_) {
    if (result.status == RowStatus::failed) failed.push_back({row, result.message});
  }
  if (failed.empty()) co_return;
  const auto alive = lifetime();
  // Taken before failed is moved into the workbook builder, since the success message needs it.
  const std::size_t count = failed.size();
  std::optional<std::string> saved;
  std::optional<std::string> failure;
  try {
    std::string bytes = buildFailedRowsWorkbook(texts_.failedSheet, headers_, *dataRows_, std::move(failed));
    saved = co_await FileSaveHelper::saveExcel(std::move(bytes), failedRowsFileName(fileName_, texts_.noun), "Save failed rows");
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  if (failure) {
    AppSnackBar::showError(context(), "Could not save failed rows: " + *failure);
    co_return;
  }
  // No path means nothing was written, so failedRowsSaved_ stays false and leaving still asks
  // about the failed rows.
  if (!saved) co_return;
  setState([&] { failedRowsSaved_ = true; });
  AppSnackBar::showSuccess(context(), "Saved " + countText(static_cast<double>(count), "failed row") + ". Fix them and import the file again.");
}

// Clears the loaded file and its results and goes back to the upload step, or to the list of
// choices when the texts say that another file starts over. The date and ignored row values are
// left, as readFile sets them again before it shows the preview.
void Wizard::importAnotherFile() {
  setState([&] {
    results_.clear();
    step_ = texts_.anotherFileStartsOver ? Step::pick : Step::upload;
    fileName_.clear();
    headers_.clear();
    // An empty set and not a null pointer: previewStep, replaceRow and _startImport dereference
    // dataRows_ without a test.
    dataRows_ = std::make_shared<const PastImportRows>();
    columnMapping_.clear();
    // When not starting over, the selection and its count stay, so the upload step still says that
    // the template is ready.
    if (texts_.anotherFileStartsOver) {
      selectedIds_.clear();
      templateChoiceCount_ = 0;
    }
    statusFilter_.reset();
  });
}

// The one way out for the back arrow, the Done button and the leave guard. It asks first only on
// the done step, with failed rows that have not been saved; from any other step it leaves at once,
// even during a run.
async::Task<void> Wizard::_confirmLeave() {
  const auto alive = lifetime();
  const std::size_t failed = countWith(RowStatus::failed);
  if (step_ == Step::done && failed > 0 && !failedRowsSaved_) {
    const bool leave = co_await askToLeaveWithFailedRows(context(), failed);
    if (!alive || !leave) co_return;
  }
  // The result tells the opening page whether at least one row was imported. Duplicates alone give
  // false.
  leavePastImport(context(), countWith(RowStatus::imported) > 0, texts_.fallbackRoute);
}

// The answer is false in both cases because _confirmLeave does the navigation itself; true would
// let the guard leave as well.
async::Task<bool> Wizard::leaveByBack() {
  co_await _confirmLeave();
  co_return false;  // left already, or stays
}

// ---- the steps ----

Node Wizard::pickStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const std::vector<PastImportChoice> shown = filteredChoices();
  const std::size_t selected = selectedIds_.size();
  const std::string& one = texts_.one;
  const std::string& many = texts_.many;
  Node list;
  // The order of the cases matters: an empty list also occurs while loading and after a failure,
  // and must not be shown as "no choices" then.
  if (loadingChoices_) {
    list = Center{.child = CircularProgress{.size = 32, .strokeWidth = 3}};
  } else if (!choicesError_.empty()) {
    list = Center{.child = Column{.gap = 10,
                                  .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 32, .color = tones::kRed},
                                               Text{.key = Key(many + "-error"), .text = "Could not load " + many + ": " + choicesError_,
                                                    .style = {.color = tones.muted}, .align = TextAlign::center},
                                               Button{.key = Key(many + "-retry"), .label = "Retry", .variant = ButtonVariant::outlined,
                                                      .onPressed = [this] { spawnFor(*this, loadChoices(), "loading the choices of a past import"); }}}}};
  } else if (shown.empty()) {
    list = Center{.child = Text{.text = texts_.noChoices, .style = {.color = tones.muted}}};
  } else {
    // The builder runs after this method has returned, so the rows are held by a shared pointer
    // that it captures. Each rebuild makes a new snapshot from the current search.
    auto rows = std::make_shared<std::vector<PastImportChoice>>(shown);
    list = LazyList{.key = Key("import-" + many),
                    .itemCount = static_cast<int>(rows->size()),
                    .itemBuilder = [this, rows, one](BuildContext& c, int index) -> Node {
                      const KitTones t = kitTones(c.theme());
                      const PastImportChoice& choice = (*rows)[static_cast<std::size_t>(index)];
                      const std::optional<std::int64_t> id = choice.id;
                      const auto toggle = [this, id] {
                        if (id) toggleChoice(*id);
                      };
                      Nodes texts{Text{.text = choice.name, .style = {.size = 14, .weight = 600, .color = t.strong}, .maxLines = 1}};
                      if (!choice.detail.empty()) {
                        texts.push_back(Text{.text = choice.detail, .style = {.size = 12, .color = t.muted}, .maxLines = 1});
                      }
                      // A choice without an id gets its negated index in the key, -3 at index 3
                      // for example, and a checkbox that is shown but disabled.
                      Nodes cells{Checkbox{.key = Key(one + "-" + std::to_string(id.value_or(-index))),
                                           .value = id && selectedIds_.contains(*id),
                                           .onChanged = [toggle](bool) { toggle(); },
                                           .enabled = id.has_value()},
                                  Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}};
                      if (!choice.trailing.empty()) cells.push_back(Text{.text = choice.trailing, .style = {.size = 13, .color = t.muted}});
                      Node line = Box{.padding = EdgeInsets::symmetric(12, 8), .child = Row{.gap = 10, .children = std::move(cells)}};
                      // Without an id there is nothing to toggle, so the line is returned without
                      // a tap area.
                      if (!id) return line;
                      return Tappable{.onTap = toggle, .label = choice.name, .child = std::move(line)};
                    },
                    .gap = 1};
  }
  std::string generateLabel = savingTemplate_ ? "Generating..."
                              : selected > 0  ? "Generate Template (" + std::to_string(selected) + ")"
                                              : "Select " + many + " first";
  // Left empty when nothing is selected or a save is under way. The button derives its enabled
  // state from whether this function is set, so the two can't disagree.
  std::function<void()> onGenerate;
  if (selected > 0 && !savingTemplate_) {
    onGenerate = [this] { spawnFor(*this, _generateTemplateForSelection(), "saving a past import's template"); };
  }
  Node header = Column{
      .gap = 6,
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .mainAxisSize = MainAxisSize::min,
      .children = {Text{.text = texts_.pickTitle, .style = {.size = 18, .weight = 700, .color = tones.strong}},
                   Text{.text = texts_.pickText, .style = {.size = 13, .color = tones.muted}},
                   TextField{.key = Key(one + "-search"), .hint = texts_.searchHint, .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) { setChoiceSearch(text); }},
                   Row{.gap = 8,
                       .children = {Button{.key = Key(many + "-select-all"), .label = "Select all", .variant = ButtonVariant::text,
                                           .onPressed = [this] { selectAllShown(); }},
                                    Button{.key = Key(many + "-clear"), .label = "Clear", .variant = ButtonVariant::text,
                                           .onPressed = [this] { clearSelection(); }, .enabled = selected > 0},
                                    Spacer{},
                                    Text{.key = Key(many + "-selected"), .text = std::to_string(selected) + " selected",
                                         .style = {.size = 13, .color = tones.muted}}}}}};
  Node bottom = Box{.padding = EdgeInsets::all(12),
                    .color = tones.surface,
                    .child = Row{.gap = 10,
                                 .children = {Expanded{.child = Button{.key = Key(many + "-skip"), .label = "I already have a file",
                                                                       .variant = ButtonVariant::text,
                                                                       .onPressed = [this] { setState([&] { step_ = Step::upload; }); }}},
                                              Expanded{.flex = 2,
                                                       .child = Button{.key = Key(many + "-generate"), .label = generateLabel,
                                                                       .icon = savingTemplate_ ? "" : "download",
                                                                       .onPressed = onGenerate, .enabled = static_cast<bool>(onGenerate),
                                                                       .loading = savingTemplate_, .expand = true}}}}};
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.padding = EdgeInsets::only(16, 16, 16, 8),
                                 .child = Center{.child = Box{.maxWidth = 720, .child = header}}},
                             Expanded{.child = LayoutBuilder{.builder = [list](BuildContext&, const Constraints& constraints) -> Node {
                               // The list keeps the header's 720 wide column and starts at its top.
                               const double side = std::max(16.0, (constraints.maxWidth - 720) / 2);
                               // At a width of 1200 the side is (1200 - 720) / 2 = 240. At 740 the
                               // same sum gives 10, so the minimum of 16 applies.
                               return Box{.padding = EdgeInsets::symmetric(side, 0), .child = list};
                             }}},
                             Divider{.color = tones.border}, bottom}};
}

// Shows one of two boxes above the file area: an invitation to select choices while no template
// has been made from a selection, or a notice with the count once one has, with a button to change
// the selection.
Node Wizard::uploadStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  // Changes the step only, so the earlier selection is still ticked when the list appears again.
  auto toPick = [this] { setState([&] { step_ = Step::pick; }); };
  const std::string& many = texts_.many;
  Node templateBox;
  if (templateChoiceCount_ < 1) {
    templateBox = Box{.padding = EdgeInsets::all(14),
                      .color = tones::kBlue.withOpacity(tones.dark ? 0.16 : 0.06),
                      .border = {.color = tones::kBlue.withOpacity(0.35), .width = 1},
                      .radius = BorderRadius::all(12),
                      .child = Column{.gap = 10,
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.text = texts_.recommended, .style = {.size = 13, .color = tones.strong}},
                                                   Button{.key = Key("upload-select-" + many), .label = "Select " + capitalised(many),
                                                          .onPressed = toPick, .expand = true}}}};
  } else {
    const std::string word = templateChoiceCount_ == 1 ? texts_.one : many;
    templateBox = Column{.gap = 4,
                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                         .mainAxisSize = MainAxisSize::min,
                         .children = {ImportNotice{.key = "upload-template-ready", .icon = "check_circle",
                                                   .text = "Template ready with " + std::to_string(templateChoiceCount_) + " " + word +
                                                           " \xE2\x80\x94 " + texts_.readyText,
                                                   .color = tones::kGreen},
                                      Button{.key = Key("upload-change-" + many), .label = "Change selected " + many,
                                             .variant = ButtonVariant::text, .onPressed = toPick}}};
  }
  return PastImportUpload{.icon = texts_.icon,
                          .title = texts_.title,
                          .description = texts_.description,
                          .templateBox = std::move(templateBox),
                          .reading = reading_,
                          .savingTemplate = savingTemplate_,
                          .onPickFile = [this] { spawnFor(*this, _pickFile(), "choosing a past import's file"); },
                          .onBlankTemplate = [this] { spawnFor(*this, _downloadTemplate(), "saving a past import's template"); },
                          .required = texts_.required,
                          .requiredNote = texts_.requiredNote,
                          .optional = texts_.optional,
                          .optionalNote = texts_.optionalNote};
}

// Adds nothing here. Whatever it returns is placed by previewStep between the date order box and
// the column mapping.
Nodes Wizard::previewOptions(BuildContext&) { return {}; }

Node Wizard::previewRows(BuildContext&) { return ImportPreviewTable{.headers = headers_, .rows = dataRows_}; }

Node Wizard::previewStep(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  const std::size_t count = dataRows_->size();
  const std::vector<std::string> missing = fields_.missingIn(columnMapping_);
  const bool noKey = !fields_.keyIn(columnMapping_);
  // Needs every required column, a key column and at least one row. The check and import buttons
  // share the resulting flag, so a file that can't be imported can't be checked either.
  const bool importable = missing.empty() && !noKey && count > 0;
  const bool enabled = importable && !checking_ && !running_;

  std::string subtitle = countText(static_cast<double>(count), texts_.single, texts_.noun) + " detected";
  if (ignoredRows_ > 0) subtitle += " - " + countText(static_cast<double>(ignoredRows_), "unused template row") + " ignored";
  Node bar = PastImportPreviewBar{.fileName = fileName_,
                                  .subtitle = subtitle,
                                  .importLabel = "Import " + countText(static_cast<double>(count), texts_.single, texts_.noun),
                                  .checkTooltip = texts_.checkTooltip,
                                  .enabled = enabled,
                                  .checking = checking_,
                                  .onBack = [this] { setState([&] { step_ = Step::upload; }); },
                                  .onCheck = [this] { spawnFor(*this, _checkFile(), "checking a past import's file"); },
                                  .onImport = [this] { spawnFor(*this, _startImport(), "importing past records"); }};
  Nodes items;
  if (!missing.empty() || noKey) {
    items.push_back(ImportNotice{.key = "preview-missing", .icon = "warning_amber",
                                 .text = pastImportMissingText(missing, noKey, texts_.noKeyColumn), .color = tones::kRed});
  }
  // The choice of order is offered only when some date reads two ways; for the rest it would
  // change nothing.
  if (ambiguousDates_ > 0) {
    items.push_back(PastImportDayOrder{.ambiguous = ambiguousDates_, .detected = dayOrderDetected_, .dayFirst = dayFirst_,
                                       .onChanged = [this](bool dayFirst) { setDayFirst(dayFirst); }});
  }
  for (auto& option : previewOptions(context)) items.push_back(std::move(option));
  // Labels and required flags run parallel to the headers, so both are sized to them up front.
  // Columns that no field maps to keep an empty label and show as unmatched.
  PastImportMapping mapping{.headers = headers_, .labels = std::vector<std::optional<std::string>>(headers_.size()),
                            .required = std::vector<bool>(headers_.size())};
  for (const auto& [key, column] : columnMapping_) {
    // A column past the last header would write outside both vectors. With headers Date, Note and
    // Qty and fields mapped to columns 0 and 2, the labels become the first field's, none, and the
    // second field's.
    if (column >= headers_.size()) continue;
    mapping.labels[column] = fields_.label(key);
    mapping.required[column] = fields_.isRequired(key);
  }
  items.push_back(std::move(mapping));
  items.push_back(previewRows(context));
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {bar, Divider{.color = tones.border},
                             Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                                      .child = Center{.child = Box{.maxWidth = texts_.previewWidth,
                                                                                   .child = Column{.gap = 14,
                                                                                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                   .mainAxisSize = MainAxisSize::min,
                                                                                                   .children = std::move(items)}}}}}}};
}

Node Wizard::doneStep(BuildContext&) {
  // The view gets its own copy, so a retry that changes results_ can't alter a list that is still
  // on display.
  auto sorted = std::make_shared<std::vector<RowResult>>();
  for (const auto& [row, result] : results_) sorted->push_back(result);
  return PastImportDone{.results = sorted,
                        .filter = statusFilter_,
                        .onFilter = [this](std::optional<RowStatus> filter) { setState([&] { statusFilter_ = filter; }); },
                        .failureNote = texts_.failureNote,
                        .failedRowsSaved = failedRowsSaved_,
                        .onSaveFailed = [this] { spawnFor(*this, _saveFailedRows(), "saving a past import's failed rows"); },
                        .onRetry = [this] { spawnFor(*this, _retryFailed(), "retrying a past import's failed rows"); },
                        .onAnother = [this] { importAnotherFile(); },
                        .onDone = [this] { spawnFor(*this, _confirmLeave(), "leaving a past import"); }};
}

// Draws the current step under a common app bar. The steps change step_ through setState, which
// leads back here. The importing step has no method of its own because it only passes on the
// progress members.
Node Wizard::build(BuildContext& context) {
  Node body;
  switch (step_) {
    case Step::pick: body = pickStep(context); break;
    case Step::upload: body = uploadStep(context); break;
    case Step::preview: body = previewStep(context); break;
    case Step::importing:
      body = PastImportProgress{.title = "Importing past " + texts_.noun + "...", .processed = processed_, .total = total_,
                                .label = progressLabel_};
      break;
    case Step::done: body = doneStep(context); break;
  }
  // Indexed by the numeric value of step_, so the entries must stay in the order in which Step
  // declares its values: pick, upload, preview, importing, done. A new step needs an entry at the
  // matching place, or the lookup gives the wrong key or runs past the end.
  const std::string stepKeys[] = {"import-step-" + texts_.many, "import-step-upload", "import-step-preview", "import-step-importing",
                                  "import-step-done"};
  Node page = Box{
      .color = context.theme().scaffoldBackground,
      .child = Column{
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .children = {AppBar{.title = texts_.title,
                              .leading = IconButton{.key = "import-back", .icon = "arrow_back",
                                                    .onPressed = [this] { spawnFor(*this, _confirmLeave(), "leaving a past import"); },
                                                    .tooltip = "Back"},
                              .actions = {Button{.key = "import-past", .label = "Past imports", .icon = "history",
                                                 .variant = ButtonVariant::text,
                                                 .onPressed = [this] { spawnFor(*this, openPastImports(), "a past import's history"); }}}},
                       Expanded{.child = CrossFade{.duration = std::chrono::milliseconds(220),
                                                   .child = Box{.key = Key(stepKeys[static_cast<int>(step_)]), .child = std::move(body)}}}}}};
  // Escape and the back button leave the way the back arrow does.
  return LeaveGuard{.mayLeave = [this] { return leaveByBack(); }, .child = std::move(page)};
}
