/*
 * Leads a user from a chosen file to created suppliers in four steps: upload, preview, importing
 * and done. _pickFile reads the file on a worker and hands the rows to takeRows, which has them
 * checked against the suppliers on the device and chooses between preview and done. _startImport
 * then creates the suppliers one after the other and ends in done, from where _reset leads back to
 * upload. step_ decides what build draws and which action may start. The asynchronous methods
 * check after a wait that the screen still exists before they touch its members.
 */
#include "screens/purchases/supplier_import_screen.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/utils/countries.hpp"
#include "core/utils/import_parsing.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "data/services/failure_text.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"
#include "providers/auth_provider.hpp"
#include "providers/business_country.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/suppliers_list_screen.hpp"
#include "screens/shared/import_page_kit.hpp"
#include "screens/shared/import_rows.hpp"
#include "screens/shared/past_import.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using namespace ui;

namespace {

const ScreenRegistration<SupplierImportScreen> kSupplierImportScreen{ScreenModule::suppliers};


}  // namespace

// Uses only its arguments, never the screen, so it can run on the reader's thread. Whatever is not
// "csv", a name without a known extension included, goes to the spreadsheet decoder, which takes
// over the bytes.
std::vector<std::vector<std::string>> supplierImportRows(const std::string& fileName, std::string bytes) {
  const std::string extension = pastImportExtension(fileName).value_or("");
  std::vector<std::vector<std::string>> rows;
  if (extension == "csv") {
    rows = importCsvRows(bytes);
  } else {
    const docs::Workbook book = decodeSpreadsheet(std::move(bytes));
    // No rows at all, which the builder reports as an empty file.
    if (book.sheets.empty()) return {};
    rows = importSheetTexts(book.sheets.front());
  }
  // Also drops blank rows above the header, so the first row with content becomes the header.
  std::erase_if(rows, isBlankImportRow);
  return rows;
}

// Builds a workbook this same import can read back: the header cells are the body keys, which are
// among the synonyms columnFor accepts. The two sample rows are written by position, so their 14
// cells must follow the order of kSupplierImportColumns, with an empty cell where a value is left
// out. A dial code of "265" gives the phone "+265700000001", twelve digits and within the 7 to 15
// allowed.
std::string supplierImportTemplate(const std::string& countryCode, const std::string& dialCode) {
  docs::XlsxWriter book({.guardFormulaText = true});
  auto& sheet = book.addSheet("Suppliers");
  std::vector<docs::XlsxCell> header;
  for (const auto& column : kSupplierImportColumns) header.emplace_back(column.key);
  sheet.appendRow(header);
  sheet.appendRow({"Lakeshore Wholesale Ltd", "Grace Phiri", "+" + dialCode + "700000001", docs::XlsxCell(), "wholesaler", "active",
                   "31000000", "net_30", docs::XlsxCell(int64_t{500000}), "12 Market Street", "Capital City", docs::XlsxCell(), countryCode,
                   "yes"});
  sheet.appendRow({"Green Valley Farm Supplies", "James Banda", "+" + dialCode + "700000002", "orders@example.com", "local", "active",
                   docs::XlsxCell(), "cod", docs::XlsxCell(int64_t{0}), "Trading Centre", "Market Town", docs::XlsxCell(), countryCode, "no"});
  std::string bytes = book.finish();
  // An empty result is turned into an exception, so that no empty file is saved as the template.
  if (bytes.empty()) throw docs::DocumentError("Encoding failed");
  return bytes;
}

SupplierImportPayload SupplierImportScreen::_buildPayload(const std::vector<std::vector<std::string>>& rows, const std::string& countryCode,
                                                          const std::vector<SupplierListItem>& existing) {
  return buildSupplierImportPayload(rows, countryCode, existing);
}

void SupplierImportScreen::_leave(bool imported) { leaveImportPage(context(), imported, "/purchases/suppliers"); }

// Clears what the last file left behind. keys_ stays, so a row imported again with the same
// content finds the write key it had before.
void SupplierImportScreen::_reset() {
  setState([&] {
    step_ = Step::upload;
    fileName_.clear();
    previewRows_.clear();
    suppliers_.clear();
    errors_.clear();
    skipped_.clear();
    imported_ = 0;
    processed_ = 0;
  });
}

async::Task<void> SupplierImportScreen::_downloadTemplate() {
  // busy_ also shows on the upload step as savingTemplate; a second press while a save is under
  // way does nothing.
  if (busy_) co_return;
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  const Country* country = businessCountryOf(read(authProvider).currentTenant);
  // Holds copies of the country code and dial code, so building the workbook needs neither the
  // provider nor the screen. Without a known country the dial code is empty.
  auto bytes = [code = businessCountryCodeOf(read(authProvider).currentTenant), dial = country ? std::string(country->dialCode) : std::string()] {
    return supplierImportTemplate(code, dial);
  };
  co_await saveImportTemplate(*this, bytes, "tavrin_suppliers_template.xlsx", "Save suppliers import template");
  if (!alive) co_return;
  setState([&] { busy_ = false; });
}

async::Task<void> SupplierImportScreen::_pickFile() {
  // A new file is taken only on the upload step, so rows cannot change under a preview or a
  // running import.
  if (reading_ || step_ != Step::upload) co_return;
  const auto alive = lifetime();
  std::vector<std::string> extensions{"csv", "xlsx"};
  const std::optional<std::string> path = co_await pickImportFile(*this, "Supplier import files", std::move(extensions));
  // No path means nothing was chosen, which ends quietly without a message.
  if (!alive || !path) co_return;
  const std::string name = importFileName(*path);
  if (!pastImportExtension(name)) {
    AppSnackBar::showError(context(), "Choose a CSV or Excel file: .csv, .xlsx, or .xls.");
    co_return;
  }
  setState([&] { reading_ = true; });
  // Created on the first read and used again for later files. The local copy of the pointer holds
  // the worker while its job runs, even if the screen goes away meanwhile.
  if (!reader_) reader_ = std::make_shared<async::Worker>("supplier import reader");
  const auto reader = reader_;
  std::optional<std::vector<std::vector<std::string>>> rows;
  std::string failure;
  try {
    // Captures the path and name by value and not the screen, since it runs on another thread.
    // Reading and decoding both happen inside it, so an error from either reaches the catch below.
    auto job = [file = *path, name] { return supplierImportRows(name, readImportFile(file)); };
    rows = co_await reader->run(std::move(job));
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  // Reset before the result is looked at, so a failed read leaves the upload step ready for
  // another file.
  setState([&] { reading_ = false; });
  if (!rows) {
    AppSnackBar::showError(context(), failure);
    co_return;
  }
  co_await takeRows(name, std::move(*rows));
}

// Takes rows with the header first, checks them and sets the next step. All results are put in
// place in a single setState, so a build never sees the rows of one file with the messages of
// another.
async::Task<void> SupplierImportScreen::takeRows(std::string fileName, std::vector<std::vector<std::string>> rows) {
  const auto alive = lifetime();
  auto store = read(purchasesRepositoryProvider);
  std::vector<SupplierListItem> existing;
  try {
    // Left at its defaults, so the read is not narrowed by any filter set here.
    SupplierListFilters every;
    async::Task<std::vector<SupplierListItem>> held = readEverySupplier(store, every);
    existing = co_await std::move(held);
  } catch (const std::exception&) {
    // Without the device's list nothing is known to exist yet.
  }
  if (!alive.alive()) co_return;
  const std::string country = businessCountryCodeOf(read(authProvider).currentTenant);
  SupplierImportPayload out = _buildPayload(rows, country, existing);
  // Reached with a sound header and no data rows below it; an empty file or a missing column
  // already has its own error.
  if (out.suppliers.empty() && out.errors.empty() && out.skipped.empty()) {
    out.errors.push_back("No supplier rows found in " + fileName + ".");
  }
  setState([&] {
    fileName_ = std::move(fileName);
    // Leaves out the header. With no rows at all, begin() + 1 would lie past the end, hence the
    // choice of rows.end().
    previewRows_.assign(rows.size() > 1 ? rows.begin() + 1 : rows.end(), rows.end());
    suppliers_ = std::move(out.suppliers);
    errors_ = std::move(out.errors);
    skipped_ = std::move(out.skipped);
    imported_ = 0;
    processed_ = 0;
    // One faulty row is enough to stop the whole file: with 20 good rows and 1 bad one the screen
    // goes to done with the error shown and nothing created. A file whose rows were all skipped
    // goes there too.
    step_ = errors_.empty() && !suppliers_.empty() ? Step::preview : Step::done;
  });
}

// Sends the suppliers one at a time, each waiting for the one before. A failure is noted and the
// loop goes on, so a run can end with some created and some not. The loop does not stop when the
// screen goes away; it only stops reporting progress.
async::Task<void> SupplierImportScreen::_startImport() {
  if (suppliers_.empty() || step_ != Step::preview) co_return;
  const auto alive = lifetime();
  setState([&] {
    step_ = Step::importing;
    imported_ = 0;
    processed_ = 0;
    errors_.clear();
  });
  // A copy, with the store, the notifier and the key map held below, because the loop may outlive
  // the screen and must not read its members.
  const std::vector<nlohmann::ordered_json> suppliers = suppliers_;
  auto store = read(purchasesRepositoryProvider);
  SuppliersNotifier& list = read(suppliersProvider.notifier());
  // Keeps the notifier that `list` refers to alive across the waits.
  auto keep = list.shared_from_this();
  const auto keys = keys_;
  int imported = 0;
  std::vector<std::string> errors;
  for (std::size_t i = 0; i < suppliers.size(); ++i) {
    std::string failure;
    const std::string row = suppliers[i].dump();
    // Keyed by the whole body as text. try_emplace leaves an existing entry as it is, so the same
    // body sent in a later run works on the same WriteKey, while a changed body gets a new one.
    WriteKey& rowKey = keys->try_emplace(row, PurchasesRepository::writeKey("supplier")).first->second;
    const std::string key = rowKey.attempt(row).key;
    WriteOutcome outcome = WriteOutcome::recorded;
    try {
      async::Task<SupplierSaved> create = store->createSupplier(nlohmann::json(suppliers[i]), key);
      co_await std::move(create);
      ++imported;
    } catch (const std::exception& error) {
      failure = failureText(error, FailedWork::write);
      // std::current_exception only has the error inside this handler, so the outcome has to be
      // taken here and not after it.
      outcome = writeOutcomeOf(std::current_exception());
    }
    // Runs after success and failure alike, before the next row: `outcome` is still recorded
    // unless the handler replaced it.
    rowKey.settle(outcome);
    if (!failure.empty()) errors.push_back("Row " + std::to_string(i + 2) + ": " + failure);
    if (alive.alive()) {
      setState([&] {
        imported_ = imported;
        // Counts attempts, failed ones included, so the progress reaches the total even when
        // imported_ stays below it.
        processed_ = static_cast<int>(i + 1);
      });
    }
  }
  if (!alive.alive()) co_return;
  try {
    // One refresh after the last row instead of one per supplier. It comes before the done step,
    // so the list has been asked for the new suppliers by the time the user can leave through it.
    co_await list.refresh();
  } catch (const std::exception&) {
    // The list keeps its rows; its error says why.
  }
  if (!alive.alive()) co_return;
  setState([&] {
    imported_ = imported;
    errors_ = std::move(errors);
    step_ = Step::done;
  });
}

// ---- steps ----

Node SupplierImportScreen::uploadStep(BuildContext&) {
  std::vector<std::string> required, optional;
  // Both branches name a vector, so the choice yields the vector itself and the label lands in the
  // right list.
  for (const auto& column : kSupplierImportColumns) (column.required ? required : optional).emplace_back(column.label);
  return Scroll{.padding = EdgeInsets::all(16),
                .child = ImportUploadStep{.title = "Import Suppliers from File",
                                          .description = "Upload an Excel (.xlsx) or CSV (.csv) file to bulk-create suppliers.",
                                          .requiredColumns = std::move(required), .optionalColumns = std::move(optional),
                                          .onPickFile = [this] { ui::spawnFor(*this, _pickFile(), "supplier import file"); },
                                          .onDownloadTemplate = [this] { ui::spawnFor(*this, _downloadTemplate(), "supplier import template"); },
                                          .savingTemplate = busy_, .reading = reading_}};
}

// Shows the rows as read from the file, skipped ones included, while the header counts only the
// bodies to be created: 12 rows with 2 skipped offer "Import 10 suppliers".
Node SupplierImportScreen::previewStep(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool narrow = context.metrics().size.width < 700;
  const std::size_t count = suppliers_.size();
  // At most 5 rows below a width of 700 and 8 from there on; a file with 3 rows shows 3.
  const std::size_t shown = std::min<std::size_t>(previewRows_.size(), narrow ? 5 : 8);
  Nodes column{ImportPreviewHeader{.title = fileName_,
                                   .subtitle = std::to_string(count) + " valid " + importPlural(count, "supplier record") + " detected",
                                   .buttonLabel = "Import " + std::to_string(count) + " " + importPlural(count, "supplier"),
                                   .onImport = [this] { ui::spawnFor(*this, _startImport(), "supplier import"); },
                                   .onBack = [this] { setState([&] { step_ = Step::upload; }); }},
               Text{.text = "Preview (first " + std::to_string(shown) + (shown == 1 ? " row)" : " rows)"), .style = {.size = 15, .weight = 700}}};
  if (!skipped_.empty()) {
    column.push_back(ImportNotice{.key = "sup-import-skipped", .icon = "info_outline",
                                  .text = std::to_string(skipped_.size()) + " " + importPlural(skipped_.size(), "row") +
                                          " left out: the supplier already exists.",
                                  .color = import_colors::kAccent});
  }
  if (!narrow) {
    // One column per import column, each row's first cells in file order.
    std::vector<std::string> labels;
    for (const auto& column : kSupplierImportColumns) labels.emplace_back(column.label);
    auto rows = std::make_shared<std::vector<std::vector<std::string>>>();
    for (std::size_t r = 0; r < shown; ++r) {
      const auto& row = previewRows_[r];
      // Cut to the number of labels, and to the row's own length when it is shorter, so the copy
      // never runs past its end.
      rows->emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(std::min(row.size(), labels.size())));
    }
    column.push_back(ImportPreviewTable{.headers = std::move(labels), .rows = std::move(rows), .limit = shown,
                                        .heading = false, .moreNote = false});
  }
  for (std::size_t r = 0; narrow && r < shown; ++r) {
    const auto& row = previewRows_[r];
    Nodes lines;
    int filled = 0;
    for (std::size_t c = 0; c < row.size() && c < std::size(kSupplierImportColumns); ++c) {
      const std::string cell = trimText(row[c]);
      if (cell.empty()) continue;
      // The count goes on past the sixth filled cell although no more lines are added: nine filled
      // cells give six lines and then "+ 3 more fields".
      if (++filled <= 6) lines.push_back(Text{.text = std::string(kSupplierImportColumns[c].label) + ": " + cell, .style = {.size = 13}, .maxLines = 1});
    }
    if (filled > 6) lines.push_back(Text{.text = "+ " + std::to_string(filled - 6) + (filled == 7 ? " more field" : " more fields"), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    if (filled == 0) lines.push_back(Text{.text = "Empty row", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
    column.push_back(ImportPanel{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = [&] {
                                                   // previewRows_ starts below the header, so its index
                                                   // 0 is row 2, the same number the builder uses in
                                                   // its messages.
                                                   Nodes all{Text{.text = "Row " + std::to_string(r + 2), .style = {.size = 14, .weight = 700}}};
                                                   for (auto& line : lines) all.push_back(std::move(line));
                                                   return all;
                                                 }()}});
  }
  if (narrow && shown < previewRows_.size()) {
    column.push_back(Text{.text = "Showing " + std::to_string(shown) + " of " + std::to_string(previewRows_.size()) +
                                  " rows. Import will process all valid rows.",
                          .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
  }
  return Scroll{.key = "sup-import-preview", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(column)}};
}

// Serves two ways in: the end of an import, and a file that never reached the preview. In the
// second case imported_ is 0 and errors_ holds the messages of the check instead of those of
// failed writes.
Node SupplierImportScreen::doneStep(BuildContext& context) {
  const Color quiet = context.theme().colors.onSurfaceVariant;
  Nodes counts{Text{.key = "sup-import-created", .text = std::to_string(imported_) + " created", .style = {.size = 15, .color = quiet}}};
  if (!skipped_.empty()) {
    counts.push_back(Text{.key = "sup-import-skipped-count", .text = std::to_string(skipped_.size()) + " skipped (already exist)",
                          .style = {.size = 14, .color = quiet}});
  }
  return ImportDoneSummary{.key = "sup-import",
                           .noun = "Supplier",
                           .anyImported = imported_ > 0,
                           .counts = std::move(counts),
                           .problems = errors_,
                           .onDone = [this] { _leave(imported_ > 0); },
                           .onAgain = [this] { _reset(); }};
}

Node SupplierImportScreen::build(BuildContext& context) {
  Node body;
  switch (step_) {
    case Step::upload:
      body = uploadStep(context);
      break;
    case Step::preview:
      body = previewStep(context);
      break;
    case Step::importing:
      // The total is taken from suppliers_, which stays unchanged while the import runs.
      body = Center{.child = Box{.padding = EdgeInsets::all(24), .maxWidth = 520,
                                 .child = ImportProgressStep{.message = "Importing... " + std::to_string(processed_) + " of " +
                                                                        std::to_string(suppliers_.size()),
                                                             .total = static_cast<int>(suppliers_.size()), .processed = processed_}}};
      break;
    case Step::done:
      body = doneStep(context);
      break;
  }
  // The bar with its back button stands around every step, the running import included.
  return Box{.key = "sup-import", .color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Import Suppliers",
                                                 .leading = IconButton{.key = "sup-import-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { _leave(); }, .tooltip = "Back"}},
                                          Expanded{.child = std::move(body)}}}};
}
