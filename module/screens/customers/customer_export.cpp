/*
 * Runs the customer export as one coroutine and hooks it into the list screen when the program
 * starts. The filters in the list state become a query, the query is read page by page into one
 * vector of rows, and after a yes in the popup a worker turns those rows into workbook bytes,
 * which go to the save helper. The business scope is captured before the first wait and handed to
 * the build step, while the lifetime token decides after the long waits whether the context may
 * still be used for a message. Reading, encoding, file name and question text are free functions
 * that take all they need as arguments.
 */
#include "screens/customers/customer_export.hpp"

#include <fmt/format.h>

#include <set>
#include <stdexcept>
#include <utility>

#include "async/worker.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/xlsx_writer.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/customers/customer_list_screen.hpp"
#include "screens/shared/report_export.hpp"
#include "screens/shared/feedback.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

using namespace ui;

namespace {

// The question before the file is made: true for "Export". A dialog from 640 wide, a sheet below.
async::Task<bool> confirmExport(BuildContext& context, std::size_t count) {
  const std::string question = customerExportQuestion(count);
  const std::string detail =
      "The file includes the currently loaded customer list with contact, customer type, status, spend and loyalty fields.";
  // Shared by both layouts. Each button closes the popup through the context the builder was
  // given, and the bool it passes becomes the awaited answer.
  auto actions = [](BuildContext& c) -> Nodes {
    return {Button{.key = "customer-export-cancel", .label = "Cancel", .variant = ButtonVariant::text, .onPressed = [&c] { closePopup(c, false); }},
            Button{.key = "customer-export-confirm", .label = "Export", .icon = "download", .onPressed = [&c] { closePopup(c, true); }}};
  };
  // The two strings are captured by value, so the builder can run again whenever the popup is
  // rebuilt.
  auto texts = [question, detail](BuildContext& c) -> Nodes {
    return {Text{.key = "customer-export-question", .text = question},
            Text{.text = detail, .style = {.size = 12, .color = c.theme().colors.onSurfaceVariant}}};
  };
  std::optional<bool> chosen;
  if (context.metrics().size.width < 640) {
    SheetOptions options{.maxHeightFactor = 1.0};
    // The sheet lays out its own title row, close button, texts and buttons in one column, where
    // the dialog takes title and actions as fields. Its close icon answers false, just like
    // "Cancel".
    OverlayBuilder sheet = [actions, texts](BuildContext& c) -> Node {
      Nodes column{Row{.gap = 8,
                       .children = {Expanded{.child = Text{.text = "Export Customers", .style = {.size = 20, .weight = 700}}},
                                    IconButton{.key = "customer-export-close", .icon = "close", .onPressed = [&c] { closePopup(c, false); },
                                               .tooltip = "Close"}}}};
      for (auto& line : texts(c)) column.push_back(std::move(line));
      column.push_back(Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end, .children = actions(c)});
      return Box{.padding = EdgeInsets::only(20, 4, 20, 20),
                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(column)}};
    };
    chosen = co_await showBottomSheet<bool>(context, std::move(options), std::move(sheet));
  } else {
    DialogOptions options{};
    OverlayBuilder dialog = [actions, texts](BuildContext& c) -> Node {
      return AlertDialog{.key = "customer-export-dialog", .title = "Export Customers",
                         .content = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = texts(c)},
                         .actions = actions(c)};
    };
    chosen = co_await showDialog<bool>(context, std::move(options), std::move(dialog));
  }
  // An empty answer, given when the popup ends without a result, counts as no.
  co_return chosen.value_or(false);
}

std::string exportTime(const Timestamp& time) { return formatIsoTimestamp(std::chrono::floor<std::chrono::milliseconds>(time)); }

// Fetch, confirm, build and save. Messages show only while the list is still shown.
async::Task<void> exportCustomers(BuildContext& context, async::LifetimeToken alive) {
  // Taken before the first wait, so that it stands for the business and session in which the
  // export was started, not those current when the workbook is built.
  const BusinessScope scope = BusinessScope::capture();
  state::Container& container = containerOf(context);
  // Held by value: search or chips changed during the waits do not alter the query of an export
  // already running.
  const customer_provider::CustomersState list = container.read(customer_provider::customersProvider);
  // Exactly what the list asks for: no active chip means active customers.
  CustomerRepository::ListQuery query{.search = list.searchQuery ? std::optional(trimText(*list.searchQuery)) : std::nullopt,
                                      .page = 1,
                                      .pageSize = kCustomerExportPageSize,
                                      .customerType = list.customerType,
                                      .isActive = list.isActive.value_or(true),
                                      .loyaltyTier = list.loyaltyTier};
  // A search of nothing but spaces is empty once trimmed and is sent as no search at all.
  if (query.search && query.search->empty()) query.search.reset();
  auto repository = container.read(customer_provider::customerRepositoryProvider);
  std::vector<CustomerListItem> customers;
  std::string failure;
  try {
    async::Task<std::vector<CustomerListItem>> reading = readCustomersForExport(repository, std::move(query));
    customers = co_await std::move(reading);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // The list may have gone during the reading, so the token is tested before the context is used
  // for a message or the popup.
  if (!alive.alive()) co_return;
  if (!failure.empty()) {
    feedback::showRed(context, "Could not prepare customer export: " + failure);
    co_return;
  }
  if (customers.empty()) {
    feedback::showRed(context, "There are no customers to export yet.");
    co_return;
  }
  const bool go = co_await confirmExport(context, customers.size());
  // Once "Export" is chosen the file is made and saved even when the list has been left meanwhile (never
  // when the business or the session changed).
  if (!go) co_return;
  std::optional<std::string> saved;
  try {
    const std::string currency = PriceFormatter::currencyCode();
    // The rows move into the closure, so the worker owns its data and `customers` must not be read
    // after this; its size was taken for the question above. The currency code is likewise fetched
    // beforehand and carried along.
    auto make = [rows = std::move(customers), currency] { return encodeCustomersWorkbook(rows, currency); };
    const std::shared_ptr<async::Worker> worker = reports::reportExportWorker();
    async::Task<std::string> building = worker->run(std::move(make));
    std::optional<std::string> bytes = co_await reports::builtUnderScope(scope, std::move(building));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Without bytes nothing is saved, and with `saved` and `failure` both empty the run ends
    // without a message. The file name carries the local time after the build, not the time of the
    // click.
    if (bytes) saved = co_await FileSaveHelper::saveExcel(std::move(*bytes), customersExportFileName(local), "Save customers export");
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  if (!failure.empty()) {
    feedback::showRed(context, "Could not export customers: " + failure);
  } else if (saved) {
    feedback::showGreen(context, "Customers exported. Open the file from the folder you selected.");
  }
}

// The value itself is of no interest: initialising this constant runs the lambda, which installs
// the export hook. The hook only spawns the coroutine, so the list does not wait for it; the token
// moves into the coroutine, while the context stays a reference.
const bool kExportOffered = [] {
  CustomerListHooks::instance().exportCustomers = [](BuildContext& context, async::LifetimeToken alive) {
    async::spawn(exportCustomers(context, std::move(alive)), "customer export");
  };
  return true;
}();

}  // namespace

async::Task<std::vector<CustomerListItem>> readCustomersForExport(std::shared_ptr<CustomerRepository> repository,
                                                                  CustomerRepository::ListQuery query) {
  std::vector<CustomerListItem> all;
  // Ids already taken. A customer who turns up again on a later page is skipped, so the first copy
  // and its position are kept.
  std::set<std::int64_t> seen;
  // Overrides the caller's value, because the stop test below compares with this same constant.
  query.pageSize = kCustomerExportPageSize;
  for (query.page = 1;; ++query.page) {
    async::Task<std::vector<CustomerListItem>> page = repository->getCustomers(query);
    std::vector<CustomerListItem> rows = co_await std::move(page);
    std::size_t added = 0;
    for (auto& row : rows) {
      if (!seen.insert(row.id).second) continue;
      all.push_back(std::move(row));
      ++added;
    }
    // Moving rows out leaves the size of `rows` unchanged, so it still tells how many came back.
    // With 2300 customers the pages hold 1000, 1000 and 300, and the third ends the loop; with
    // exactly 2000 a third, empty page does. The test on `added` ends it when full pages merely
    // repeat, which would otherwise go on forever.
    if (rows.size() < static_cast<std::size_t>(kCustomerExportPageSize) || added == 0) break;
  }
  co_return all;
}

std::string encodeCustomersWorkbook(const std::vector<CustomerListItem>& customers, const std::string& currencyCode) {
  docs::XlsxWriter book({.guardFormulaText = true});
  docs::XlsxSheet& sheet = book.addSheet("Customers");
  // The cells of each row below follow this order, so a column has to be added or moved in both
  // places. The currency stands in the heading, as in "Total Spent (EUR)", and the amounts carry
  // none.
  sheet.appendRow({"Name", "Email", "Phone", "Type", "Status", "Total Spent (" + currencyCode + ")", "Loyalty Points", "Loyalty Tier",
                   "Last Purchase", "Created"});
  for (const auto& customer : customers) {
    // Spend and points are passed as values rather than formatted text. A missing purchase or
    // creation time gives an empty string, which keeps the later columns in place.
    sheet.appendRow({customer.fullName, customer.email, customer.phone, std::string(customerTypeTable.label(customer.customerType)),
                     customer.isActive ? "Active" : "Inactive", docs::XlsxCell(customer.totalSpent),
                     docs::XlsxCell(static_cast<int64_t>(customer.loyaltyPoints)), customer.loyaltyTier,
                     customer.lastPurchaseDate ? exportTime(*customer.lastPurchaseDate) : std::string(), customer.createdAt ? exportTime(*customer.createdAt) : std::string()});
  }
  std::string bytes = book.finish();
  // Throwing keeps empty bytes from being passed on and saved as a workbook.
  if (bytes.empty()) throw std::runtime_error("Could not create Excel file.");
  return bytes;
}

// `tm_year` counts from 1900 and `tm_mon` from 0, hence the additions: 125, 2, 7 and 09:05:02 give
// "customers_20250307090502.xlsx". The zero padding makes names sort by time.
std::string customersExportFileName(const std::tm& t) {
  return fmt::format("customers_{:04}{:02}{:02}{:02}{:02}{:02}.xlsx", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                     t.tm_sec);
}

// Every count but 1 takes the plural, 0 included, though exportCustomers returns on an empty list
// before it asks.
std::string customerExportQuestion(std::size_t count) {
  return "Export " + std::to_string(count) + " customer record" + (count == 1 ? "" : "s") + " to Excel.";
}
