/*
 * Runs the customer import as a wizard whose step_ picks what build draws: upload, preview,
 * importing, done. readFile reads and checks a chosen file on a worker and stores the outcome;
 * _startImport sends the stored records and stores the answer. Both resume after awaits, so they
 * check that the screen is still alive before touching its members. rowsRead_, key_ and
 * unanswered_ tie a request to its rows, so that the same rows sent again after a lost answer go
 * under the same key.
 */
#include "screens/customers/customer_import_screen.hpp"

#include <algorithm>
#include <utility>

#include "core/components/table_card.hpp"
#include "core/utils/countries.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_writer.hpp"
#include "providers/auth_provider.hpp"
#include "providers/business_country.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/shared/import_page_kit.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/past_import.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "ui/animation.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using namespace ui;
using customer_provider::customerRepositoryProvider;
using customer_provider::customersProvider;

namespace {

const ScreenRegistration<CustomerImportScreen> kCustomerImportScreen{ScreenModule::customers};

const Color kMoreBlue = Color::rgb(0x2564EB);

// A count of the import's summary, read as the summary was accepted for it; 0 when it holds none.
int countOf(const nlohmann::json& answer, const char* key) {
  return static_cast<int>(importCount(answer, key).value_or(0));
}

}  // namespace

// Builds the sample workbook. Its header holds the record keys, which columnFor recognises, so a
// filled-in template can be read back without renaming a column.
std::string customerImportTemplate(const std::string& countryCode, const std::string& dialCode) {
  docs::XlsxWriter book({.guardFormulaText = true});
  auto& sheet = book.addSheet("Customers");
  std::vector<docs::XlsxCell> header;
  for (const auto& column : kCustomerImportColumns) header.emplace_back(column.key);
  sheet.appendRow(header);
  // The cells of both sample rows follow kCustomerImportColumns by position, so this empty cell
  // stands in for a column left blank. With the dial code 265 the first phone is "+265700000001";
  // with none it is "+700000001", whose 9 digits still pass validPhone.
  const docs::XlsxCell none;
  sheet.appendRow({"Chikondi", "Phiri", "+" + dialCode + "700000001", none, "regular", none, "12 Market Street", "Capital City", none,
                   countryCode, none});
  sheet.appendRow({"Accounts", "Team", "+" + dialCode + "700000002", "accounts@lakesidetraders.example", "corporate",
                   "Lakeside Traders Ltd", "4 Station Road", "Capital City", none, countryCode, none});
  std::string bytes = book.finish();
  // An empty result becomes an exception, so a caller does not receive a template of no bytes.
  if (bytes.empty()) throw docs::DocumentError("Encoding failed");
  return bytes;
}

CustomerImportRead readCustomerImport(const std::string& fileName, std::string bytes) {
  CustomerImportRead read;
  CustomerImportRows rows = customer_import::rowsFromFile(fileName, std::move(bytes));
  // Has to come before the next line, which moves the rows out.
  read.payload = customer_import::buildPayload(rows);
  // The header is skipped. The size test keeps begin() + 1 within range when the file gave no
  // rows.
  if (rows.size() > 1) read.previewRows.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
  return read;
}

// ---- actions ----

void CustomerImportScreen::_leave(bool imported) { leaveImportPage(context(), imported, "/customers/list"); }

// Leaves rowsRead_, key_ and unanswered_ alone: they must outlast a fresh start, or the same file
// chosen again after a lost answer would count as a new import.
void CustomerImportScreen::_reset() {
  setState([&] {
    step_ = Step::upload;
    fileName_.clear();
    previewRows_.clear();
    columns_ = {};
    customers_.reset();
    errors_.clear();
    created_ = 0;
    updated_ = 0;
    outcomeUnknown_ = false;
  });
}

async::Task<void> CustomerImportScreen::_downloadTemplate() {
  if (savingTemplate_) co_return;
  // Taken before the first await, since after one the screen may be gone and its members with it.
  const auto alive = lifetime();
  setState([&] { savingTemplate_ = true; });
  const auto& business = read(authProvider).currentTenant;
  const Country* country = businessCountryOf(business);
  // Captures copies of the two texts, not the tenant, so the job does not depend on provider state
  // that may change while the save is under way. Without a country the dial code is empty.
  auto bytes = [code = businessCountryCodeOf(business), dial = country ? std::string(country->dialCode) : std::string()] {
    return customerImportTemplate(code, dial);
  };
  co_await saveImportTemplate(*this, bytes, "tavrin_customers_template.xlsx", "Save customers import template");
  if (!alive) co_return;
  setState([&] { savingTemplate_ = false; });
}

async::Task<void> CustomerImportScreen::_pickFile() {
  // reading_ is still false while the picker is open, so readFile makes the same check again once
  // a path comes back.
  if (reading_ || step_ != Step::upload) co_return;
  const auto alive = lifetime();
  std::vector<std::string> extensions{"csv", "xlsx", "xls"};
  const std::optional<std::string> path = co_await pickImportFile(*this, "Customer import files", std::move(extensions));
  if (!alive || !path) co_return;
  std::string name = importFileName(*path);
  co_await readFile(std::move(name), *path);
}

async::Task<void> CustomerImportScreen::readFile(std::string fileName, std::string path) {
  if (reading_ || step_ != Step::upload) co_return;
  const auto alive = lifetime();
  if (!pastImportExtension(fileName)) {
    AppSnackBar::showError(context(), "Choose a CSV or Excel file: .csv, .xlsx, or .xls.");
    co_return;
  }
  setState([&] { reading_ = true; });
  // Made on first use and kept for later files and for _startImport.
  if (!reader_) reader_ = std::make_shared<async::Worker>("customer import reader");
  // This copy of the pointer keeps the worker alive across the await, even if the screen lets go
  // of its own.
  const auto reader = reader_;
  // The file as read and checked, its records shared, and whether they are the unanswered request's.
  struct Checked {
    CustomerImportRead read;
    Records customers;
    bool unansweredRows = false;
  };
  // Stays empty when the job throws, in which case failure holds the text to show.
  std::optional<Checked> read;
  std::string failure;
  try {
    // The job runs off the UI thread and so captures values only; unanswered is a shared pointer
    // to constant records, which can be compared there without touching the screen.
    auto job = [path = std::move(path), name = fileName, unanswered = unanswered_] {
      Checked checked{readCustomerImport(name, readImportFile(path)), nullptr, false};
      // Moves the records out of the payload, so from here on checked.customers is the one to
      // read. Being shared and constant, they can be held by the screen, a request and unanswered_
      // without copies.
      checked.customers = std::make_shared<const std::vector<nlohmann::ordered_json>>(std::move(checked.read.payload.customers));
      // Compares record by record, which can be long for a large file and is therefore done on the
      // worker.
      checked.unansweredRows = unanswered && *unanswered == *checked.customers;
      return checked;
    };
    read = co_await reader->run(std::move(job));
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  setState([&] { reading_ = false; });
  // The step is still upload here, so the user can choose another file at once.
  if (!read) {
    AppSnackBar::showError(context(), failure);
    co_return;
  }
  CustomerImportPayload& out = read->read.payload;
  // A file with a good header but no data rows gives neither records nor errors; without this text
  // the done step would have nothing to explain. It uses fileName, so it must stay ahead of the
  // move below.
  if (read->customers->empty() && out.errors.empty()) out.errors.push_back("No customer rows found in " + fileName + ".");
  setState([&] {
    fileName_ = std::move(fileName);
    previewRows_ = std::move(read->read.previewRows);
    columns_ = out.columns;
    customers_ = std::move(read->customers);
    errors_ = std::move(out.errors);
    created_ = 0;
    updated_ = 0;
    // The same rows as a request that got no answer are the same import: they go with its key.
    if (!read->unansweredRows) ++rowsRead_;
    // One error anywhere skips the preview and goes to done with the list of problems, so a file
    // that is partly right is not sent.
    step_ = errors_.empty() && !customers_->empty() ? Step::preview : Step::done;
  });
}

async::Task<void> CustomerImportScreen::_startImport() {
  // Once the step is importing, a second press ends here, so one preview does not start two
  // requests.
  if (!customers_ || customers_->empty() || step_ != Step::preview) co_return;
  const auto alive = lifetime();
  setState([&] {
    step_ = Step::importing;
    created_ = 0;
    updated_ = 0;
    outcomeUnknown_ = false;
    errors_.clear();
  });
  // Holds the records for the whole request, whatever happens to customers_ meanwhile.
  const Records sent = customers_;
  // rowsRead_ stands for the rows: the first file read makes it 1, the same rows read again after
  // a lost answer leave it at 1, and other rows make it 2.
  const KeyedCreate create = keyedCreate(key_, nlohmann::json(rowsRead_));
  if (!create.key) {
    // Other rows after an import whose answer was lost: the list shows what that one made first.
    setState([&] {
      errors_ = {kCreateMayHaveBeenRecorded};
      outcomeUnknown_ = true;
      step_ = Step::done;
    });
    // Started without waiting, since the done step does not depend on it.
    async::spawn(read(customersProvider.notifier()).refresh(), "customers after an unknown import");
    co_return;
  }
  const std::string key = *create.key;
  auto repository = read(customerRepositoryProvider);
  auto& list = read(customersProvider.notifier());
  // list is only a reference; this keeps the notifier alive until the refresh after the request is
  // over.
  auto keepList = list.shared_from_this();
  if (!reader_) reader_ = std::make_shared<async::Worker>("customer import reader");
  const auto reader = reader_;
  std::optional<nlohmann::json> answer;
  std::string failure;
  std::exception_ptr failed;
  bool answered = false;
  try {
    // The request's body is made of the records on the worker: a large file's copy stays off the UI thread.
    auto body = [sent] { return std::vector<nlohmann::json>(sent->begin(), sent->end()); };
    std::vector<nlohmann::json> records = co_await reader->run(std::move(body));
    // If the screen went away while the body was being made, the import ends before a request is
    // sent.
    if (!alive.alive()) co_return;
    async::Task<nlohmann::json> request = repository->bulkImportCustomers(std::move(records), key);
    answer = co_await std::move(request);
    // Set before the refresh, so that a refresh that throws does not make settleCreate and
    // unanswered_ treat the answered request as unanswered.
    answered = true;
    co_await list.refresh();
  } catch (const std::exception& error) {
    failed = std::current_exception();
    failure = failureText(error, FailedWork::write);
  }
  if (!alive.alive()) co_return;
  // The customers list shows what the import made.
  settleCreate(key_, answered ? nullptr : failed, "/api/customers/customers/");
  // After a throw with no answer the sent records are remembered, and readFile compares the next
  // file with them to decide whether rowsRead_ moves on. An answer clears them.
  unanswered_ = answered ? nullptr : sent;
  setState([&] {
    outcomeUnknown_ = failed && writeOutcomeOf(failed) == WriteOutcome::unknown;
    if (!failure.empty()) {
      errors_ = {failure};
    } else {
      errors_.clear();
      const auto listed = answer->find("errors");
      if (listed != answer->end() && listed->is_array()) {
        // An entry that is not a string is shown as its JSON text. These lines can stand beside
        // counts above 0, when only some rows were taken.
        for (const auto& entry : *listed) errors_.push_back(entry.is_string() ? entry.get<std::string>() : entry.dump());
      }
      created_ = countOf(*answer, "created");
      updated_ = countOf(*answer, "updated");
    }
    step_ = Step::done;
  });
}

// ---- steps ----

std::array<std::string, 11> CustomerImportScreen::previewCells(std::size_t row) const {
  // row is a position in previewRows_, so 0 is the first row under the header; it is not checked
  // here and has to be below the size.
  return customer_import::previewCells(previewRows_[row], columns_);
}

Node CustomerImportScreen::uploadStep() {
  std::vector<std::string> required, optional;
  // The required flag picks the list each label joins: three required and eight optional.
  for (const auto& column : kCustomerImportColumns) (column.required ? required : optional).emplace_back(column.label);
  return Scroll{.key = "cust-import-upload", .padding = EdgeInsets::all(16),
                .child = Center{.child = Box{.maxWidth = 560,
                                             .child = ImportUploadStep{
                                                 .title = "Import Customers from File",
                                                 .description = "Upload an Excel (.xlsx) or CSV (.csv) file to bulk-create or update customers.",
                                                 .requiredColumns = std::move(required), .optionalColumns = std::move(optional),
                                                 .onPickFile = [this] { ui::spawnFor(*this, _pickFile(), "customer import file"); },
                                                 .onDownloadTemplate = [this] { ui::spawnFor(*this, _downloadTemplate(), "customer import template"); },
                                                 .savingTemplate = savingTemplate_, .reading = reading_}}}};
}

// The table asks for one cell at a time and each request rebuilds its row's cells, which stays
// cheap because shown is at most 8. The minimum width is 11 columns of 150 plus 32, that is 1682,
// and has to be the same for the table and the scroller around it.
Node CustomerImportScreen::desktopPreview(BuildContext&, std::size_t shown) {
  std::vector<DataColumn> columns;
  for (const auto& column : kCustomerImportColumns) columns.push_back({.label = column.label, .width = 150});
  DataTable table{.key = "cust-import-table", .columns = std::move(columns), .rowCount = static_cast<int>(shown),
                  .cells = [this](int row, int column) -> Node {
                    return Text{.text = previewCells(static_cast<std::size_t>(row))[static_cast<std::size_t>(column)], .maxLines = 1};
                  },
                  .minWidth = 150.0 * 11 + 32};
  return TableCard{.child = AppDataTableScroll{.table = std::move(table), .minTableWidth = 150.0 * 11 + 32}};
}

Node CustomerImportScreen::mobilePreview(BuildContext& context, std::size_t shown) {
  const Theme& theme = context.theme();
  Nodes cards;
  for (std::size_t r = 0; r < shown; ++r) {
    const auto cells = previewCells(r);
    // r = 0 is the row under the header, so it is titled "Row 2", the counting buildPayload uses
    // in its errors.
    Nodes lines{Text{.text = "Row " + std::to_string(r + 2), .style = {.size = 14, .weight = 700}}};
    std::size_t filled = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (cells[c].empty()) continue;
      // Counts past six on purpose: with 9 filled cells six lines are drawn and the rest, 3, goes
      // into the line after the loop.
      if (++filled <= 6) {
        lines.push_back(Row{.gap = 8, .children = {SizedBox{.width = 110.0, .child = Text{.text = kCustomerImportColumns[c].label,
                                                                                         .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}},
                                                   Expanded{.child = Text{.text = cells[c], .style = {.size = 13}, .maxLines = 1}}}});
      }
    }
    if (filled > 6) lines.push_back(Text{.text = "+ " + countText(static_cast<double>(filled - 6), "more field"), .style = {.size = 12, .color = kMoreBlue}});
    // Possible because a CSV line of nothing but commas is kept as a row, though buildPayload
    // makes no record of it.
    if (filled == 0) lines.push_back(Text{.text = "Empty row", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
    cards.push_back(ImportPanel{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                .children = std::move(lines)}});
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(cards)};
}

Node CustomerImportScreen::previewStep(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool narrow = context.metrics().size.width < 700;
  // Counts records, not preview rows; the two differ when the file holds blank rows that were
  // kept.
  const std::size_t count = customers_ ? customers_->size() : 0;
  // Bounded by the rows there are, so both previews can index up to shown: 20 rows give 8 on a
  // wide screen and 5 on one narrower than 700, while 3 rows give 3 on either.
  const std::size_t shown = std::min<std::size_t>(previewRows_.size(), narrow ? 5 : 8);
  std::function<void()> onImport;
  // Without records the callback stays empty and the button has nothing to start.
  if (count > 0) onImport = [this] { ui::spawnFor(*this, _startImport(), "customer import"); };
  Nodes column{Text{.text = "Preview (first " + countText(static_cast<double>(shown), "row") + ")", .style = {.size = 15, .weight = 700}}};
  if (previewRows_.empty()) {
    column.push_back(ImportPanel{.child = Text{.text = "No rows available for preview.", .style = {.color = theme.colors.onSurfaceVariant}}});
  } else if (narrow) {
    column.push_back(mobilePreview(context, shown));
    if (shown < previewRows_.size()) {
      column.push_back(Text{.text = "Showing " + std::to_string(shown) + " of " + std::to_string(previewRows_.size()) +
                                    " rows. Import will process all valid rows.",
                            .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
    }
  } else {
    column.push_back(desktopPreview(context, shown));
  }
  // Going back changes only step_. The rows already read stay until readFile replaces them, and
  // readFile works only in the upload step.
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {ImportPreviewHeader{.title = fileName_,
                                                 .subtitle = std::to_string(count) + " valid " + importPlural(count, "customer record") + " detected",
                                                 .buttonLabel = count ? "Import " + std::to_string(count) + " " + importPlural(count, "customer")
                                                                      : std::string("Import Customers"),
                                                 .onImport = std::move(onImport),
                                                 .onBack = [this] { setState([&] { step_ = Step::upload; }); }},
                             Expanded{.child = Scroll{.key = "cust-import-preview", .padding = EdgeInsets::all(16),
                                                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                      .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}}}};
}

// Reached from three sides: a file with problems, an import held back for want of a key, and a
// request that ended. The first two leave both counts at 0.
Node CustomerImportScreen::doneStep(BuildContext& context) {
  std::string counts = std::to_string(created_) + " created";
  // 3 created and 2 updated reads "3 created - 2 updated"; with none updated it is just "3
  // created".
  if (updated_ >= 1) counts += " - " + std::to_string(updated_) + " updated";
  const bool imported = created_ + updated_ > 0;
  Nodes countLines;
  // With an unknown outcome the counts are left out: they would say "0 created" although the
  // server may have made customers.
  if (!outcomeUnknown_) {
    countLines.push_back(Text{.key = "cust-import-counts", .text = counts, .style = {.size = 15, .color = context.theme().colors.onSurfaceVariant}});
  }
  return ImportDoneSummary{
      .key = "cust-import",
      .noun = "Customer",
      .anyImported = imported,
      .counts = std::move(countLines),
      .problems = errors_,
      .onDone = [this, imported] { _leave(imported); },
      .onAgain = [this] { _reset(); }};
}

Node CustomerImportScreen::build(BuildContext& context) {
  Node body;
  // Becomes the key of the box inside the cross-fade. It changes with the step and stays the same
  // across rebuilds within one, which is how a change of step is told from a redraw.
  const char* stepKey = "upload";
  switch (step_) {
    case Step::upload:
      body = uploadStep();
      break;
    case Step::preview:
      stepKey = "preview";
      body = previewStep(context);
      break;
    case Step::importing:
      stepKey = "importing";
      body = ImportProgressStep{.message = "Importing customers..."};
      break;
    case Step::done:
      stepKey = "done";
      body = doneStep(context);
      break;
  }
  return SnackBarHost{
      .child = Box{.key = "cust-import", .color = context.theme().colors.background,
                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {AppBar{.title = "Import Customers",
                                                       .leading = IconButton{.key = "cust-import-back", .icon = "arrow_back",
                                                                             .onPressed = [this] { _leave(); }, .tooltip = "Back"}},
                                                Expanded{.child = CrossFade{.duration = std::chrono::milliseconds(220),
                                                                            .child = Box{.key = Key(stepKey), .child = std::move(body)}}}}}}};
}
