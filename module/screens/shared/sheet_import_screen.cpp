/*
 * Leads the user through importing a spreadsheet: pick a file, preview its rows, send them, read
 * the outcome. The picked file is read and parsed on a worker, then a dry run through the same
 * batch sender as the real import fills the verdicts that colour the preview. The current step
 * decides which page is built, and the parsed rows must be set before the preview or progress page
 * is shown. Code that resumes after an await first tests that the screen still exists before it
 * touches members. The free functions for reading, templates and JSON use no screen state.
 */
#include "screens/shared/sheet_import_screen.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "core/utils/import_parsing.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::ordered_json;

// Takes the text after the last dot in lower case: "Stock.CSV" gives "csv". A name without a dot,
// or ending in one, gives an empty string.
std::string extensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lowerText(name.substr(dot + 1));
}

// A null `check` means the row has no verdict yet and gets a neutral grey. Any status other than
// "error" and "skipped" counts as good and turns green.
ui::Color rowTone(const SheetRowResult* check, bool dark) {
  if (!check) return dark ? ui::Color::rgb(0x64748B) : ui::Color::rgb(0xCBD5E1);
  if (check->status == "error") return import_colors::kProblem;
  if (check->status == "skipped") return ui::Color::rgb(0x64748B);
  return ui::Color::rgb(0x16A34A);
}

// One count per status in the order the statuses first occur ("12 created - 3 skipped"), and the rows
// refused ("Row 4: …").
struct ResultCounts {
  std::string line;
  std::vector<std::string> refused;
};

// Statuses created, error, created give "2 created - 1 error" and one refused line. The counts sit
// in a vector and not in a map, because a map would lose the order of first occurrence.
ResultCounts resultCounts(const std::vector<SheetRowResult>& results) {
  std::vector<std::pair<std::string, int>> counts;
  ResultCounts out;
  for (const auto& result : results) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == result.status; });
    if (it == counts.end()) counts.emplace_back(result.status, 1);
    else ++it->second;
    if (result.status == "error") out.refused.push_back("Row " + std::to_string(result.row) + ": " + result.message);
  }
  for (const auto& [status, count] : counts) {
    if (!out.line.empty()) out.line += " - ";
    out.line += std::to_string(count) + " " + status;
  }
  return out;
}

}  // namespace

// Rows keep their column order in an ordered JSON type, while the sender takes the plain one, so
// each row is converted through its text. The array keeps the order of the rows. dump() throws on
// text that is not valid UTF-8.
nlohmann::json sheetRowsJson(const SheetRows& rows) {
  nlohmann::json sent = nlohmann::json::array();
  for (const auto& row : rows) sent.push_back(nlohmann::json::parse(row.dump()));
  return sent;
}

std::vector<SheetRowResult> sheetRowResults(const std::vector<nlohmann::json>& answers) {
  std::vector<SheetRowResult> results;
  results.reserve(answers.size());
  for (const auto& answer : answers) results.push_back(SheetRowResult::fromJson(answer));
  return results;
}

namespace {

// The parameters are values because a coroutine outlives the call that started it; references to
// the caller's temporaries would dangle after the first await.
async::Task<std::vector<SheetRowResult>> postSheetRows(SheetPost post, SheetRows rows, bool dryRun) {
  nlohmann::json sent = sheetRowsJson(rows);
  const std::vector<nlohmann::json> answers = co_await post(std::move(sent), dryRun);
  co_return sheetRowResults(answers);
}

}  // namespace

// Wraps a sender that speaks JSON as one that takes rows and returns verdicts. The lambda is
// called once per batch, so it passes on a copy of `post` and keeps its own for the next call.
SheetSend sheetSendOf(SheetPost post) {
  return [post = std::move(post)](SheetRows rows, bool dryRun) { return postSheetRows(post, std::move(rows), dryRun); };
}

// Binary mode keeps the bytes as they are on disk, which a packed workbook needs. An empty file
// gives an empty string and no error.
std::string readImportFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw docs::DocumentError("The file cannot be opened");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw docs::DocumentError("The file cannot be read");
  return bytes;
}

// Runs the blocking read on its own worker. The coroutine holds that worker until the answer is
// back, and the job carries its own copy of the path because it runs on another thread.
async::Task<std::string> readImportFileOffLoop(std::string path) {
  auto reader = std::make_shared<async::Worker>("import file reader");
  auto job = [path] { return readImportFile(path); };
  co_return co_await reader->run(std::move(job));
}

// Gives one row per line, blank lines included, so positions in the result match lines in the
// file. "a,b\n" gives two rows, the second from the empty text after the break; empty input gives
// one.
std::vector<std::vector<std::string>> importCsvRows(const std::string& bytes) {
  const std::string text = validUtf8(bytes);
  std::vector<std::vector<std::string>> rows;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = text.find_first_of("\r\n", at);
    const size_t stop = end == std::string::npos ? text.size() : end;
    rows.push_back(parseCsvLine(std::string_view(text).substr(at, stop - at)));
    if (end == std::string::npos) break;
    // A CR followed by LF is one break and is stepped over as two characters. Taken singly, the
    // pair would put an empty row after each line.
    at = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return rows;
}

// Without a slash the search gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string importFileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Works from its arguments alone, which lets pickFile run it on a worker thread. Just the "csv"
// extension selects the text reader; other names go to the spreadsheet decoder, which has to
// recognise the content.
SheetReadResult readSheetFile(const std::string& fileName, std::string bytes, const std::string& sheetName,
                              const std::vector<SheetColumn>& columns) {
  if (extensionOf(fileName) == "csv") return readSheetRows(columns, importCsvRows(bytes));
  const docs::Workbook book = decodeSpreadsheet(std::move(bytes));
  // A workbook without sheets still passes through readSheetRows, so the caller gets its usual
  // kind of result.
  if (book.sheets.empty()) return readSheetRows(columns, {});
  // The first sheet is the fallback when no name matches. Both names are normalized before
  // comparing, and the first match wins.
  const docs::Sheet* sheet = &book.sheets.front();
  const std::string wanted = normalizeHeader(sheetName);
  for (const auto& candidate : book.sheets) {
    if (normalizeHeader(candidate.name()) == wanted) {
      sheet = &candidate;
      break;
    }
  }
  return readSheetRows(columns, importSheetTexts(*sheet));
}

// Column order comes from `columns` for the header and the examples alike, which keeps the values
// under their labels. The data sheet is added first because readSheetFile falls back to the first
// sheet when it finds no matching name.
std::string sheetTemplateBytes(const SheetImportSettings& settings) {
  docs::XlsxWriter book({.guardFormulaText = true});
  auto& data = book.addSheet(settings.sheetName.empty() ? "Sheet1" : settings.sheetName);
  std::vector<docs::XlsxCell> header;
  for (uint32_t i = 0; i < settings.columns.size(); ++i) {
    header.emplace_back(settings.columns[i].label);
    // A negative width means that the column keeps the writer's default.
    if (settings.columns[i].width >= 0) data.setColumnWidth(i, settings.columns[i].width);
  }
  data.appendRow(header);
  for (const auto& example : settings.examples) {
    std::vector<docs::XlsxCell> cells;
    for (const auto& column : settings.columns) {
      auto found = example.find(column.key);
      // A key the example lacks still adds an empty cell. With columns A, B, C and an example
      // without B, the value for C would otherwise slide into the second column.
      cells.emplace_back(found != example.end() ? docs::XlsxCell(found->second) : docs::XlsxCell());
    }
    data.appendRow(cells);
  }
  for (const auto& [name, rows] : settings.extraSheets) {
    auto& sheet = book.addSheet(name);
    sheet.setColumnWidth(0, 40);
    sheet.setColumnWidth(1, 30);
    for (const auto& row : rows) {
      std::vector<docs::XlsxCell> cells(row.begin(), row.end());
      sheet.appendRow(cells);
    }
  }
  auto& help = book.addSheet("How to fill in");
  help.setColumnWidth(0, 120);
  for (const auto& line : settings.instructions) {
    // An empty instruction becomes a blank row, which separates the paragraphs of the help sheet.
    if (line.empty()) {
      help.appendEmptyRow();
    } else {
      help.appendRow({docs::XlsxCell(line)});
    }
  }
  std::string bytes = book.finish();
  // Empty output counts as a failure here, so that downloadTemplate reports it and does not offer
  // an empty file for saving.
  if (bytes.empty()) throw docs::DocumentError("Could not create the template");
  return bytes;
}

ui::Node SheetImportScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // The page information may be absent, or come without a router; the bar then has no back button.
  const RoutePageInfo* page = context.find<RoutePageInfo>();
  Node leading;
  if (page && page->router) {
    AppRouter* router = page->router;
    // Back goes through the router's dispatcher, unlike close(), which pops the page directly with
    // a result.
    leading = IconButton{.icon = "arrow_back",
                         .onPressed = [router] { async::spawn(router->backDispatcher().dispatch(), "import back"); },
                         .tooltip = "Back"};
  }
  // Messages go to the window's snack bar host.
  return Box{.color = context.theme().scaffoldBackground,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = props().title, .leading = leading},
                                          Expanded{.child = Builder{.builder = [this](BuildContext& c) { return body(c); }}}}}};
}

// The preview and importing steps dereference `rows_`. pickFile sets it in the same state change
// that enters the preview, and the importing step is entered from there.
ui::Node SheetImportScreen::body(ui::BuildContext& context) {
  switch (step_) {
    case Step::upload: return uploadStep();
    case Step::preview: return previewStep(context);
    case Step::importing:
      // `sent_` counts the rows the server has answered, so the bar moves on with each answered
      // batch and not with each row.
      return ImportProgressStep{.message = "Importing", .total = static_cast<int>(rows_->size()), .processed = sent_};
    case Step::done: return doneStep(context);
  }
  return ui::SizedBox{};
}

ui::Node SheetImportScreen::uploadStep() {
  std::vector<std::string> required, optional;
  // The conditional picks the target list, so both lists keep the column order.
  for (const auto& column : props().columns) (column.required ? required : optional).push_back(column.label);
  return ImportUploadStep{.title = props().title,
                          .description = props().description,
                          .requiredColumns = std::move(required),
                          .optionalColumns = std::move(optional),
                          .onPickFile = [this] { ui::spawnFor(*this, pickFile(), "import file"); },
                          .onDownloadTemplate = [this] { ui::spawnFor(*this, downloadTemplate(), "import template"); },
                          .savingTemplate = savingTemplate_,
                          .reading = reading_};
}

// The counts come from the verdicts in `checks_`, and the import button carries the number of
// ready rows.
ui::Node SheetImportScreen::previewStep(ui::BuildContext& context) {
  using namespace ui;
  int errors = 0, skipped = 0;
  for (const auto& [row, check] : checks_) {
    if (check.status == "error") ++errors;
    if (check.status == "skipped") ++skipped;
  }
  // A row without a verdict counts as ready: 10 rows with 1 error and 2 skipped leave 7. After a
  // failed check there are no verdicts, so all 10 count and the import stays possible. The number
  // is for display; runImport sends the whole of `rows_`.
  const int ready = static_cast<int>(rows_->size()) - errors - skipped;
  const std::string subtitle = checking_ ? "Checking " + std::to_string(rows_->size()) + " row(s)..."
                                         : std::to_string(ready) + " ready - " + std::to_string(skipped) +
                                               " already imported - " + std::to_string(errors) + " with problems";
  std::function<void()> onImport;
  // While the check runs, or when no row is ready, the header receives an empty function in place
  // of an action.
  if (!checking_ && ready >= 1) onImport = [this] { ui::spawnFor(*this, runImport(), "import rows"); };

  Nodes above;
  if (props().extraPanel) above.push_back(props().extraPanel);
  if (!readProblems_.empty()) above.push_back(ImportIssues{.problems = readProblems_, .title = "Rows left out"});
  if (!stoppedBy_.empty()) above.push_back(stoppedPanel());
  if (checking_) above.push_back(LinearProgress{.key = Key("import-checking")});
  // The panels and the rows scroll together as one list, so row indexes are shifted by the number
  // of panels. With 2 panels, index 2 is the first row.
  const int extra = static_cast<int>(above.size());
  // The item builder is called after this function has returned, so it shares ownership of the
  // panels.
  auto items = std::make_shared<Nodes>(std::move(above));
  return Column{
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {
          ImportPreviewHeader{.title = fileName_,
                              .subtitle = subtitle,
                              .buttonLabel = "Import " + std::to_string(ready),
                              .onImport = onImport,
                              .onBack = [this] { setState([&] { step_ = Step::upload; }); }},
          Expanded{.child = LazyList{.itemCount = extra + static_cast<int>(rows_->size()),
                                     .itemBuilder = [this, items, extra](BuildContext& c, int index) -> Node {
                                       if (index < extra) return (*items)[static_cast<size_t>(index)];
                                       return rowTile(c, (*rows_)[static_cast<size_t>(index - extra)]);
                                     },
                                     .gap = 8,
                                     .padding = EdgeInsets::all(context.metrics().size.width < 600 ? 12 : 20)}},
      }};
}

ui::Node SheetImportScreen::rowTile(ui::BuildContext& context, const nlohmann::ordered_json& row) {
  using namespace ui;
  const Theme& theme = context.theme();
  const std::int64_t number = row.value("row", std::int64_t{0});
  // Verdicts are found by the row number stored in the row, not by its place in the list, since
  // rows left out while reading can make the two differ.
  auto found = checks_.find(number);
  const SheetRowResult* check = found == checks_.end() ? nullptr : &found->second;
  const Color tone = rowTone(check, theme.isDark());
  std::string title;
  int shown = 0;
  for (const auto& column : props().columns) {
    // A missing key reads as empty. A value that is present must be a string, because value()
    // throws when it cannot convert the type.
    const std::string value = row.value(column.key, std::string());
    // Empty cells use up none of the five places: with values "A1", "", "Pen" the title is "A1  |
    // Pen".
    if (value.empty() || shown == 5) continue;
    if (shown++ > 0) title += "  |  ";
    title += value;
  }
  Nodes texts{Text{.text = title, .style = {.weight = 600}, .maxLines = 2}};
  if (check && !check->message.empty()) {
    texts.push_back(Text{.text = check->message, .style = theme.text.bodySmall.merge({.color = tone})});
  }
  return Box{.key = Key("import-row-" + std::to_string(number)),
             .padding = EdgeInsets::symmetric(12, 10),
             .color = theme.cardColor,
             .border = {.color = theme.dividerColor, .width = 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 12,
                          .children = {Box{.width = 36, .height = 36, .alignment = alignment::center,
                                           .color = tone.withOpacity(theme.isDark() ? 0.3 : 0.18), .circle = true,
                                           .child = Text{.text = std::to_string(number),
                                                         .style = theme.text.labelMedium.merge({.weight = 700, .color = tone})}},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}}}};
}

// After an import that stopped at a failed batch: what the server took before it, and what it did not.
ui::Node SheetImportScreen::stoppedPanel() const {
  std::vector<std::string> lines;
  // Holds the numbers of the rows that have a verdict, whatever its status; the count of rows left
  // over below is taken against it.
  std::set<std::int64_t> answered;
  for (const auto& result : wentIn_) answered.insert(result.row);
  ResultCounts counted = resultCounts(wentIn_);
  // A batch whose answer is not known may have gone in: its rows are neither said as not sent nor the file
  // as having put nothing on the server.
  if (wentIn_.empty()) {
    lines.push_back(stoppedUnanswered_ ? "No row is known to have gone in." : "No row went in.");
  } else {
    lines.push_back("Went in: " + counted.line);
  }
  std::size_t left = 0;
  // Counts both the rows of the failed batch and those of the batches after it. With 100 rows and
  // 40 answered, 60 are left.
  for (const auto& row : *rows_) left += answered.contains(row.value("row", std::int64_t{0})) ? 0 : 1;
  lines.push_back(std::to_string(left) + (stoppedUnanswered_ ? " row(s) without the server's answer: " : " row(s) not sent: ") +
                  stoppedBy_);
  for (auto& refused : counted.refused) lines.push_back(std::move(refused));
  if (!wentIn_.empty() || stoppedUnanswered_) lines.push_back("Importing the file again skips the rows that went in.");
  return ui::Box{.key = ui::Key("import-stopped"), .child = ImportIssues{.problems = std::move(lines), .title = "Not imported"}};
}

// Reached when every batch was answered. Single rows may still have been refused, so these are
// listed under the counts.
ui::Node SheetImportScreen::doneStep(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  ResultCounts counted = resultCounts(results_);
  std::string line = std::move(counted.line);
  std::vector<std::string> failures = std::move(counted.refused);
  Nodes children{ImportPanel{.child = Column{
      .gap = 12,
      .crossAxisAlignment = CrossAxisAlignment::center,
      .mainAxisSize = MainAxisSize::min,
      .children = {Icon{.name = "check_circle", .size = 40, .color = Color::rgb(0x16A34A)},
                   Text{.text = "Import finished", .style = theme.text.titleLarge.merge({.weight = 700})},
                   Text{.key = Key("import-counts"), .text = line, .style = {.color = theme.colors.onSurfaceVariant},
                        .align = TextAlign::center},
                   Button{.label = "Done", .onPressed = [this] { close(); }}}}}};
  if (!failures.empty()) children.push_back(ImportIssues{.problems = std::move(failures), .title = "Not imported"});
  return Scroll{.padding = EdgeInsets::all(20),
                .child = Center{.child = Box{.maxWidth = 640,
                                             .child = Column{.gap = 16,
                                                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min,
                                                             .children = std::move(children)}}}};
}

// Hands `true` to whoever opened the page. Without a router nothing happens.
void SheetImportScreen::close() {
  const ui::RoutePageInfo* page = context().find<ui::RoutePageInfo>();
  if (page && page->router) page->router->pop(std::any(true));
}

async::Task<void> SheetImportScreen::pickFile() {
  if (reading_) co_return;
  // Taken before the first await. It turns false when the screen goes away, and is tested after
  // each await because `this` may not be used from then on.
  const auto alive = lifetime();
  OpenFileOptions options{.typeGroups = {{.label = "Excel or CSV", .extensions = {"xlsx", "xls", "csv"}}}};
  std::optional<std::string> path;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    if (alive) AppSnackBar::showError(context(), std::string("Could not read the file: ") + failureText(error));
    co_return;
  }
  // A cancelled dialog gives no path and ends here without a message.
  if (!path || !alive) co_return;
  setState([&] { reading_ = true; });
  // The worker is made on the first pick and reused for later files. The local copy below keeps it
  // alive during the await even if the screen is destroyed.
  if (!reader_) reader_ = std::make_shared<async::Worker>("import reader");
  const auto reader = reader_;
  // The job runs on another thread and may outlast the screen, so it gets copies of all it needs
  // and does not reach into props().
  const std::string fileName = importFileName(*path);
  const std::string sheetName = props().sheetName;
  const std::vector<SheetColumn> columns = props().columns;
  std::optional<SheetReadResult> read;
  std::string failure;
  try {
    auto job = [file = *path, fileName, sheetName, columns] {
      return readSheetFile(fileName, readImportFile(file), sheetName, columns);
    };
    read = co_await reader->run(std::move(job));
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  // An exception leaves `read` empty. This is the test for failure, because the failure text
  // itself might be empty.
  if (!read) {
    setState([&] { reading_ = false; });
    AppSnackBar::showError(context(), "Could not read the file: " + failure);
    co_return;
  }
  // All traces of the earlier file go in one state change. Verdicts are keyed by row number, so
  // old ones would otherwise attach to rows of the new file. `stoppedUnanswered_` may stay, as it
  // is read just when `stoppedBy_` is set, and runImport sets the two together.
  setState([&] {
    reading_ = false;
    fileName_ = fileName;
    // The rows are shared and constant, so a send under way keeps its own hold on them when
    // another file replaces `rows_`.
    rows_ = std::make_shared<const SheetRows>(std::move(read->rows));
    readProblems_ = std::move(read->problems);
    checks_.clear();
    results_.clear();
    wentIn_.clear();
    stoppedBy_.clear();
    step_ = Step::preview;
  });
  // A file without usable rows stays on the preview, where its read problems are listed, and
  // nothing is sent.
  if (!rows_->empty()) co_await runCheck();
}

namespace {

// The rows in order, `batchSize` at a time.
std::vector<SheetRows> plainBatches(const SheetRows& rows, int batchSize) {
  std::vector<SheetRows> batches;
  // At least 1, because a size of zero would leave `start` in place and the loop would not end.
  // 250 rows at size 100 give batches of 100, 100 and 50.
  const size_t size = static_cast<size_t>(std::max(1, batchSize));
  for (size_t start = 0; start < rows.size(); start += size) {
    const size_t end = std::min(rows.size(), start + size);
    batches.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(start), rows.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return batches;
}

// Sends the rows in batches, one after another, adding each batch's verdicts to `results` as it is
// answered, so that the verdicts of the batches before a failure stay with the caller; `sent` hears their
// count after each batch. Stops before the next batch once `keepGoing` says no; the first failure ends the
// run.
async::Task<void> sendInBatches(SheetSend send, std::shared_ptr<const SheetRows> rows, SheetBatches batching,
                                int batchSize, bool dryRun, std::function<bool()> keepGoing,
                                std::function<void(size_t)> sent, std::vector<SheetRowResult>& results) {
  // A caller's own batching decides how rows are grouped and gets the size as an argument.
  // `results` refers to a vector in the awaiting caller, which therefore has to wait for this task
  // to finish.
  std::vector<SheetRows> batches = batching ? batching(*rows, batchSize) : plainBatches(*rows, batchSize);
  for (size_t i = 0; i < batches.size(); ++i) {
    // The first batch goes out without asking; the question is put between batches.
    if (i > 0 && !keepGoing()) break;
    // A failure throws from here, before anything of this batch is added to `results`.
    auto answer = co_await send(std::move(batches[i]), dryRun);
    results.insert(results.end(), std::make_move_iterator(answer.begin()), std::make_move_iterator(answer.end()));
    // The check passes no listener, as it shows no running count.
    if (sent) sent(results.size());
  }
}

}  // namespace

// Sends the rows as a dry run and stores the verdicts for the preview. Without a sender it returns
// at once, and the rows stay without verdicts.
async::Task<void> SheetImportScreen::runCheck() {
  const auto alive = lifetime();
  const auto send = props().send;
  if (!send) co_return;
  setState([&] { checking_ = true; });
  std::string failure;
  std::vector<SheetRowResult> results;
  bool failed = false;
  try {
    auto keepGoing = [alive] { return static_cast<bool>(alive); };
    co_await sendInBatches(send, rows_, props().batches, props().batchSize, true, keepGoing, nullptr, results);
  } catch (const std::exception& error) {
    failed = true;
    failure = failureText(error);
  }
  if (!alive) co_return;
  setState([&] {
    checking_ = false;
    if (!failed) {
      // Verdicts of a check that failed midway are dropped, so the preview does not mix checked
      // rows with unchecked ones.
      for (auto& result : results) checks_[result.row] = std::move(result);
    }
  });
  if (failed) AppSnackBar::showError(context(), "Could not check the rows: " + failure);
}

// Ends in one of three ways: the screen is gone and just the callback is told, a failure leads
// back to the preview, or the results page opens.
async::Task<void> SheetImportScreen::runImport() {
  // The step changes before the first await, so a second tap finds it set and starts no second
  // run.
  if (step_ == Step::importing) co_return;
  const auto alive = lifetime();
  const auto send = props().send;
  // Copied now because it is still called after the screen has gone, when props() can no longer be
  // read.
  const auto onImported = props().onImported;
  if (!send) co_return;
  setState([&] {
    step_ = Step::importing;
    sent_ = 0;
  });
  // Kept apart from `sent_`, which belongs to the screen. The listener below may refer to it
  // because this coroutine waits until the sending is over.
  size_t received = 0;
  std::vector<SheetRowResult> results;
  std::string failure;
  bool failed = false;
  bool unanswered = false;
  try {
    // A wizard closed meanwhile sends no further batch; what went in is still reported below.
    auto keepGoing = [alive] { return static_cast<bool>(alive); };
    auto sent = [this, alive, &received](size_t count) {
      received = count;
      if (alive) setState([&] { sent_ = static_cast<int>(count); });
    };
    co_await sendInBatches(send, rows_, props().batches, props().batchSize, false, keepGoing, sent, results);
  } catch (const std::exception& error) {
    failed = true;
    failure = failureText(error, FailedWork::write);
    // Must be asked inside the handler, since current_exception() is null once the handler has
    // been left.
    unanswered = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
  }
  if (!alive) {
    // With no screen left to show a message, the callback is the one report, made when at least
    // one verdict arrived.
    if (received > 0 && onImported) onImported();
    co_return;
  }
  if (failed) {
    // The batches answered before the failure are on the server: said on the preview, so that the file is
    // not taken for not imported at all. Importing it again sends every row; the server skips those by key.
    const bool anyIn = !results.empty();
    // `results` is moved away here, which is why `anyIn` was read first. `rows_` is untouched, so
    // the import can be started again from the preview.
    setState([&] {
      step_ = Step::preview;
      wentIn_ = std::move(results);
      stoppedBy_ = failure;
      stoppedUnanswered_ = unanswered;
    });
    AppSnackBar::showError(context(), failure);
    if (anyIn && onImported) onImported();
    co_return;
  }
  setState([&] {
    results_ = std::move(results);
    // A run that went through wipes the record of an earlier stopped one.
    wentIn_.clear();
    stoppedBy_.clear();
    step_ = Step::done;
  });
  if (onImported) onImported();
}

// Builds the template from the screen's settings and lets the user choose where to save it.
// `savingTemplate_` holds off a second request until the first is over.
async::Task<void> SheetImportScreen::downloadTemplate() {
  if (savingTemplate_) co_return;
  const auto alive = lifetime();
  setState([&] { savingTemplate_ = true; });
  std::string failure;
  bool saved = false;
  try {
    std::string bytes = sheetTemplateBytes(props());
    std::string title = "Save " + lowerText(props().title) + " template";
    auto location = co_await FileSaveHelper::saveExcel(std::move(bytes), props().templateFileName, std::move(title));
    // No location and no exception means that nothing was saved, and neither message is shown.
    saved = location.has_value();
  } catch (const std::exception& error) {
    failure = failureText(error);
    // The code below tells failure by a non-empty text, so an error without words needs this
    // substitute or it would pass unnoticed.
    if (failure.empty()) failure = "Could not create the template";
  }
  if (!alive) co_return;
  // Reset before the outcome is looked at, so the action becomes available again after success,
  // failure and cancelling alike.
  setState([&] { savingTemplate_ = false; });
  if (!failure.empty()) {
    AppSnackBar::showError(context(), failure);
  } else if (saved) {
    AppSnackBar::showSuccess(context(), "Template saved.");
  }
}
