/*
 * Lets the user pay several receipts or invoices of one supplier with a single request. The dialog
 * reads payable documents page by page, and ticked rows go into a BulkPaymentSelection that keeps
 * to one kind and one supplier across pages and searches. submit turns that selection into a JSON
 * body and sends it under a write key. When it is unclear whether a payment arrived, the
 * supplier's documents are read again and compared with the balances that were sent, so the same
 * debt is not paid twice. Each coroutine of the dialog checks after waiting that the dialog still
 * exists before it touches any member.
 */
#include "screens/purchases/bulk_supplier_payment.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "async/log.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// One path serves both directions: GET lists the payable documents, POST records the payment.
constexpr const char* kBulkPath = "/api/purchases/payments/bulk/";

// The is_object test comes first because json::value throws on anything that is not an object. A
// row without a readable id gives nullopt.
std::optional<std::int64_t> idOf(const json& row) { return json_value::integer(row.is_object() ? row.value("id", json()) : json()); }

std::optional<std::int64_t> supplierOf(const json& row) {
  return json_value::integer(row.is_object() ? row.value("supplier_id", json()) : json());
}

// A missing or unreadable balance counts as 0, so such a row adds nothing to the total.
double balanceOf(const json& row) { return json_value::number(row.is_object() ? row.value("balance", json()) : json()).value_or(0); }

std::string textOf(const json& row, const char* key) {
  return row.is_object() ? json_value::text(row.value(key, json())).value_or("") : std::string();
}

// The rows of one page of payable documents, and whether a further page exists.
struct PayablePage {
  std::vector<json> rows;
  bool hasMore = false;
};

// The documents of one page: its "results" objects that carry an id.
std::vector<json> payableRows(const json& body) {
  // Rows without an id are dropped here because ticking, removing duplicates and reading back all
  // match documents by id.
  std::vector<json> rows;
  if (!body.is_object()) return rows;
  if (const auto results = body.find("results"); results != body.end() && results->is_array()) {
    for (const auto& row : *results) {
      if (row.is_object() && idOf(row)) rows.push_back(row);
    }
  }
  return rows;
}

PayablePage payablePage(const ApiResponse& answer) {
  PayablePage page;
  const json body(answer.data);
  requireHeldList(body);
  if (!body.is_object()) return page;
  page.rows = payableRows(body);
  // Only a JSON boolean true counts. A missing field, null, 1 or the text "true" all mean there is
  // no further page.
  page.hasMore = body.value("has_more", json(false)) == json(true);
  return page;
}

// Every payable document of `kind` of `supplier`, each once, from every page the list announces.
async::Task<std::vector<json>> everyPayable(std::string kind, std::int64_t supplier) {
  // Errors are not caught here: selectAllReceipts shows them to the user, and readPayable turns
  // them into nullopt. The walk uses the same row filter as the visible page.
  PageWalk walk{.path = kBulkPath, .query = json{{"kind", std::move(kind)}, {"supplier_id", supplier}}};
  walk.readRows = payableRows;
  WalkedPages pages = co_await walkPages(std::move(walk));
  std::vector<json> found;
  for (auto& row : pages.rows) {
    const auto id = idOf(row);
    // The list can shift between two page reads and repeat a document. Pages holding ids 7, 8 and
    // then 8, 9 give 7, 8, 9, so no document is counted or paid twice.
    const bool seen = std::any_of(found.begin(), found.end(), [&](const json& held) { return idOf(held) == id; });
    // The supplier is checked again on each row, whatever the query returned; a row without a
    // supplier_id never matches.
    if (supplierOf(row) == supplier && !seen) found.push_back(std::move(row));
  }
  co_return found;
}

const std::vector<DropdownOption>& kinds() {
  // These values are sent to the server as "kind" and are also compared as plain text in allows,
  // initState and build, so a renamed value must change in all of them.
  static const std::vector<DropdownOption> value{{.value = "receipt", .label = "Goods receipts"}, {.value = "invoice", .label = "Supplier invoices"}};
  return value;
}
// Built anew on each call, unlike kinds(), so the label for "check" is whatever BusinessLocale
// gives at that moment.
std::vector<DropdownOption> methodChoices() {
  return {{.value = "cash", .label = "Cash"},
          {.value = "bank_transfer", .label = "Bank transfer"},
          {.value = "mobile_money", .label = "Mobile money"},
          {.value = "check", .label = BusinessLocale::chequeWord()},
          {.value = "credit_card", .label = "Card"}};
}

}  // namespace

// ---- the selection ----

bool BulkPaymentSelection::holds(std::int64_t id) const {
  // Compares ids, not whole rows, so a document read again with a different balance still shows as
  // ticked.
  return std::any_of(rows_.begin(), rows_.end(), [id](const json& row) { return idOf(row) == id; });
}

std::optional<std::int64_t> BulkPaymentSelection::supplier() const {
  // The first row can speak for all of them because allows admits only rows of the supplier
  // already held. An empty selection has no supplier, which leaves the next tick free to choose
  // one.
  if (rows_.empty()) return std::nullopt;
  return supplierOf(rows_.front());
}

double BulkPaymentSelection::total() const {
  double sum = 0;
  // Adds the balances as they were when the rows were selected, not as the server has them now:
  // 120.50 and 79.50 give 200.00.
  for (const auto& row : rows_) sum += balanceOf(row);
  return sum;
}

bool BulkPaymentSelection::allows(const json& row) const {
  const auto id = idOf(row);
  // A held row is allowed before the limit is looked at. Otherwise a full invoice selection would
  // disable its own ticked rows and none of them could be unticked.
  if (id && holds(*id)) return true;
  // The limit applies to invoices only; receipts can be selected in any number.
  if (kind_ == "invoice" && rows_.size() >= kBillLimit) return false;
  return rows_.empty() || supplierOf(row) == supplier();
}

// Returns false only when the row has no id or is not allowed. Unticking a row that is allowed but
// not held changes nothing and still returns true.
bool BulkPaymentSelection::set(const json& row, bool ticked) {
  const auto id = idOf(row);
  if (!id || !allows(row)) return false;
  if (!ticked) {
    std::erase_if(rows_, [&](const json& held) { return idOf(held) == id; });
    return true;
  }
  // A second tick of the same document keeps the copy already held, with its earlier balance.
  if (!holds(*id)) rows_.push_back(row);
  return true;
}

// The balance goes out exactly as the row carried it, number or text, without a trip through
// double. These items matter after sending too: bulkPaymentReadBack compares them with what is
// payable later. The at("id") call would throw on a row without an id, but set refuses such rows.
json bulkPaymentBody(const BulkPaymentSelection& selection, const std::string& method, Date paymentDate, const std::string& reference,
                     const std::optional<PurchaseAdvanceOption>& drawerCash) {
  json items = json::array();
  for (const auto& row : selection.rows()) items.push_back({{"id", row.at("id")}, {"balance", row.value("balance", json())}});
  json body{{"kind", selection.kind()}, {"items", std::move(items)}, {"payment_method", method},
            {"payment_date", formatIsoDate(paymentDate)}, {"reference_number", trimText(reference)}};
  // The dialog keeps the chosen drawer cash when the method is switched away from cash, so the
  // method has to be tested here or a bank transfer would carry it along.
  if (method == "cash" && drawerCash) body["purchase_advance_id"] = drawerCash->id;
  return body;
}

// Judges from the documents whether an earlier payment arrived. payableNow must be the full list
// for the same kind and supplier, since a document missing from it counts as paid. The answer is
// definite only when all items agree: with one item gone and another unchanged, paid and unpaid
// are both 1 of 2, and the result is unknown.
WriteOutcome bulkPaymentReadBack(const json& earlier, const std::vector<json>& payableNow) {
  const json items = earlier.is_object() ? earlier.value("items", json()) : json();
  // Without this return an empty list would match unpaid == 0 below and report notRecorded, which
  // lets submit send again.
  if (!items.is_array() || items.empty()) return WriteOutcome::unknown;
  std::size_t paid = 0;
  std::size_t unpaid = 0;
  for (const json& item : items) {
    const auto id = idOf(item);
    const auto now = std::find_if(payableNow.begin(), payableNow.end(), [&](const json& row) { return idOf(row) == id; });
    // Half a cent of tolerance absorbs rounding in double. For an item sent at 100.00, a balance
    // of 40.00 now counts as paid and 100.00 as unpaid. A balance that rose to 130.00 counts as
    // neither, so the whole result becomes unknown.
    if (now == payableNow.end() || balanceOf(*now) < balanceOf(item) - 0.005) {
      ++paid;
    } else if (std::abs(balanceOf(*now) - balanceOf(item)) <= 0.005) {
      ++unpaid;
    }
  }
  if (unpaid == items.size()) return WriteOutcome::notRecorded;
  if (paid == items.size()) return WriteOutcome::recorded;
  return WriteOutcome::unknown;
}

// ---- the dialog ----

void BulkSupplierPaymentDialog::initState() {
  // Anything other than "invoice" falls back to receipts, so kind_ always starts as one of the two
  // dropdown values.
  kind_ = props().kind == "invoice" ? "invoice" : "receipt";
  selection_ = BulkPaymentSelection(kind_);
  // One write key serves the dialog from opening to closing, and changeKind does not replace it.
  // That is how a later press of Pay still knows about an earlier send with an unclear result.
  key_ = PurchasesRepository::writeKey("bulk_payment");
  paymentDate_ = localDateOf(wallClockNow());
  ui::spawnFor(*this, readPage(1), "reading payable documents");
}

void BulkSupplierPaymentDialog::changeKind(std::string kind) {
  // Choosing the current kind again must not throw away the selection, and nothing may change
  // while an operation runs.
  if (kind == kind_ || busy()) return;
  setState([&] {
    kind_ = std::move(kind);
    // A payment carries a single kind, so ticks from the other kind are dropped. This happens
    // before readPage, which takes kind_ for its query.
    selection_ = BulkPaymentSelection(kind_);
  });
  ui::spawnFor(*this, readPage(1), "reading payable documents");
}

async::Task<void> BulkSupplierPaymentDialog::readPage(int page) {
  const auto alive = lifetime();
  // Each read takes a new ticket before it waits. If read 4 answers after read 5 has started, 4
  // differs from readTicket_ and its rows are dropped, so an old search cannot overwrite a newer
  // one.
  const int ticket = ++readTicket_;
  setState([&] {
    // The page number is set before the answer arrives, so the retry button asks for the page that
    // failed.
    page_ = page;
    reading_ = true;
    readFailed_ = false;
  });
  ApiCall call{.queryParameters = json{{"kind", kind_}, {"search", trimText(search_.text())}, {"page", page}}};
  const std::string path = kBulkPath;
  std::optional<PayablePage> read;
  try {
    const ApiResponse answer = co_await ApiService::instance().get(path, std::move(call));
    read = payablePage(answer);
  } catch (const std::exception& error) {
    async::logWarning("payable documents could not be read: {}", error.what());
  }
  // Only the newest read is shown.
  if (!alive.alive() || ticket != readTicket_) co_return;
  setState([&] {
    reading_ = false;
    // After a failure the old rows stay in pageRows_, but pageList shows the retry button in place
    // of them.
    readFailed_ = !read;
    if (read) {
      pageRows_ = std::move(read->rows);
      hasMore_ = read->hasMore;
    }
  });
}

// Collects the supplier's receipts from all pages, not just the visible one, and ignores the text
// in the search field.
async::Task<void> BulkSupplierPaymentDialog::selectAllReceipts(std::int64_t supplier) {
  if (busy()) co_return;
  const auto alive = lifetime();
  setState([&] {
    selectingAll_ = true;
    error_.reset();
  });
  std::vector<json> found;
  std::optional<std::string> failure;
  try {
    found = co_await everyPayable("receipt", supplier);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  setState([&] {
    selectingAll_ = false;
    if (failure) {
      error_ = "Could not select all receipts: " + *failure;
      // Leaving here keeps the selection the user already had; only the message changes.
      return;
    }
    if (found.empty()) error_ = "This supplier has no payable receipts.";
    // Replaces the selection instead of adding to it, so balances are those just read. When
    // nothing was found this empties it, and the message above explains why.
    selection_.replace(std::move(found));
  });
}

async::Task<void> BulkSupplierPaymentDialog::submit() {
  const ui::PopupHold heldOpen(context());
  // A second press while the payment runs does nothing.
  if (busy() || selection_.empty()) co_return;
  const auto alive = lifetime();
  const PopupHandle popup = popupOf(context());
  // The body is fixed before the first wait, so what is compared with the key and what is sent are
  // the same payment.
  json body = bulkPaymentBody(selection_, method_, paymentDate_, reference_.text(), drawerCash_);
  setState([&] {
    submitting_ = true;
    error_.reset();
  });
  WriteKey::Attempt attempt = key_.attempt(body);
  if (attempt.readBackFirst) {
    // The earlier payment may be on the server: its documents say whether it is, before this one goes.
    const json earlier = key_.content();
    WriteOutcome seen = WriteOutcome::unknown;
    // sentSupplier_ belongs to the payment sent earlier, which may differ from the supplier
    // selected now. If it is not set or the read fails, seen stays unknown and nothing is sent.
    if (sentSupplier_) {
      const std::optional<std::vector<json>> payable = co_await readPayable(earlier.value("kind", kind_), *sentSupplier_);
      if (!alive.alive()) co_return;
      if (payable) seen = bulkPaymentReadBack(earlier, *payable);
    }
    // Only a clear notRecorded lets the new payment go on. Recorded settles the key and tells the
    // other pages; unknown leaves the key unsettled, so the question stays open for the next
    // press.
    if (seen != WriteOutcome::notRecorded) {
      if (seen == WriteOutcome::recorded) {
        key_.settle(WriteOutcome::recorded);
        SyncService::instance().notifyDataChanged("purchase_payment");
      }
      setState([&] {
        submitting_ = false;
        error_ = seen == WriteOutcome::recorded ? kBulkEarlierPaymentRecorded : kBulkEarlierPaymentUnknown;
      });
      if (seen == WriteOutcome::recorded) ui::spawnFor(*this, readPage(page_), "reading payable documents");
      co_return;
    }
    key_.settle(WriteOutcome::notRecorded);
    // The first attempt was made while the earlier payment was still open. Once that is settled, a
    // new attempt gives the key that this body is sent under.
    attempt = key_.attempt(body);
  }
  // Remembered before sending, because the selection may have changed by the time a read-back
  // needs the supplier.
  sentSupplier_ = selection_.supplier();
  std::optional<std::string> failure;
  // Stays recorded unless sendJson throws; only the catch below changes it.
  WriteOutcome outcome = WriteOutcome::recorded;
  try {
    const std::string path = kBulkPath;
    co_await sendJson(ApiService::instance(), net::Method::post, path, std::move(body), attempt.key);
  } catch (const std::exception& error) {
    // current_exception must be called inside the catch block; outside it would return null and
    // the kind of failure would be lost.
    outcome = writeOutcomeOf(std::current_exception());
    failure = writeFailureText(error);
  }
  if (!alive.alive()) co_return;
  key_.settle(outcome);
  // What is owed to the supplier changed, or may have: the pages that show it read it again.
  if (mayBeRecorded(outcome)) SyncService::instance().notifyDataChanged("purchase_payment");
  if (outcome == WriteOutcome::unknown && sentSupplier_) {
    // It may have gone through: the supplier's documents read again say whether it did, before the dialog
    // offers the same payment again.
    const json sent = key_.content();
    const std::optional<std::vector<json>> payable = co_await readPayable(sent.value("kind", kind_), *sentSupplier_);
    if (!alive.alive()) co_return;
    // Only proof that the payment arrived clears the failure. With a failed read, or documents
    // that look unpaid or mixed, the dialog stays open and shows the error.
    if (payable && bulkPaymentReadBack(sent, *payable) == WriteOutcome::recorded) {
      key_.settle(WriteOutcome::recorded);
      failure.reset();
    }
  }
  if (!failure) {
    // This true is what showBulkSupplierPayment returns to its caller. submitting_ is left set
    // because the dialog is closing.
    popup.close(true);
    co_return;
  }
  setState([&] {
    submitting_ = false;
    error_ = failure;
  });
}

// A failed read gives nullopt, never an empty list. The difference matters: bulkPaymentReadBack
// takes an empty list to mean that all the documents were paid.
async::Task<std::optional<std::vector<json>>> BulkSupplierPaymentDialog::readPayable(std::string kind, std::int64_t supplier) {
  try {
    co_return co_await everyPayable(std::move(kind), supplier);
  } catch (const std::exception& error) {
    async::logWarning("payable documents could not be read back: {}", error.what());
  }
  co_return std::nullopt;
}

async::Task<void> BulkSupplierPaymentDialog::pickDrawerCash() {
  if (busy()) co_return;
  const auto alive = lifetime();
  const auto picked = co_await pickPurchaseAdvance(context());
  // Leaving the picker without a choice keeps the drawer cash chosen before; the clear button in
  // build is what removes it.
  if (!alive.alive() || !picked) co_return;
  setState([&] { drawerCash_ = *picked; });
}

async::Task<void> BulkSupplierPaymentDialog::pickDate() {
  if (busy()) co_return;
  const auto alive = lifetime();
  // Dates run from 1 January 2000 to today in local time, worked out each time the picker opens,
  // so a later day is not offered.
  DatePickerOptions options{.initial = paymentDate_, .first = Date{std::chrono::year(2000), std::chrono::January, std::chrono::day(1)},
                            .last = localDateOf(wallClockNow()), .title = "Payment date"};
  const auto picked = co_await showDatePicker(context(), options);
  if (!alive.alive() || !picked) co_return;
  setState([&] { paymentDate_ = *picked; });
}

Node BulkSupplierPaymentDialog::pageList(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool locked = busy();
  // The progress bar and the retry button each take the place of the whole list, page buttons
  // included, so rows of another query are never shown as current.
  if (reading_) return LinearProgress{.key = "bulk-reading"};
  if (readFailed_) {
    return Button{.key = "bulk-retry", .label = "Could not load balances. Retry", .variant = ButtonVariant::text,
                  .onPressed = [this] { ui::spawnFor(*this, readPage(page_), "reading payable documents"); }, .enabled = !locked};
  }
  Nodes rows;
  if (pageRows_.empty()) rows.push_back(Text{.text = "No payable documents on this page.", .style = {.color = theme.colors.onSurfaceVariant}});
  for (const auto& row : pageRows_) {
    const std::int64_t id = idOf(row).value_or(0);
    const auto balance = json_value::number(row.value("balance", json()));
    // A balance that cannot be read as a number is shown as its own text, not as a formatted 0.
    const std::string amount = balance ? PriceFormatter::format(*balance) : textOf(row, "balance");
    // Once a receipt of supplier 4 is ticked, rows of supplier 9 are disabled while ticked rows
    // can still be cleared.
    const bool allowed = selection_.allows(row) && !locked;
    // The tick handler holds its own copy of the row, because the next read replaces pageRows_.
    rows.push_back(Column{.gap = 0, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {Checkbox{.key = Key("bulk-row-" + std::to_string(id)), .value = selection_.holds(id),
                                                .onChanged = [this, row](bool ticked) { setState([&] { selection_.set(row, ticked); }); },
                                                .enabled = allowed, .label = textOf(row, "number") + " - " + amount},
                                       Box{.padding = EdgeInsets::only(36, 0, 0, 4),
                                           .child = Text{.text = textOf(row, "supplier"), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}});
  }
  rows.push_back(Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                     .children = {Button{.key = "bulk-previous", .label = "Previous page", .variant = ButtonVariant::text,
                                         .onPressed = [this] { ui::spawnFor(*this, readPage(page_ - 1), "reading payable documents"); },
                                         .enabled = page_ > 1 && !locked},
                                  Text{.key = "bulk-page", .text = "Page " + std::to_string(page_)},
                                  Button{.key = "bulk-next", .label = "Next page", .variant = ButtonVariant::text,
                                         .onPressed = [this] { ui::spawnFor(*this, readPage(page_ + 1), "reading payable documents"); },
                                         .enabled = hasMore_ && !locked}}});
  return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

Node BulkSupplierPaymentDialog::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool locked = busy();
  // Shared by the search button and the Enter key. It starts at page 1, since the current page
  // number may not exist in the new results.
  const auto search = [this] { ui::spawnFor(*this, readPage(1), "reading payable documents"); };
  Nodes children{
      Dropdown{.key = "bulk-kind", .value = kind_, .options = kinds(),
               .onChanged = [this](const std::optional<std::string>& value) { if (value) changeKind(*value); }, .label = "Documents",
               .enabled = !locked},
      TextField{.key = "bulk-search", .controller = &search_, .label = "Find by supplier or document number",
                .suffix = IconButton{.key = "bulk-search-go", .icon = "search", .onPressed = search, .enabled = !locked, .tooltip = "Search",
                                     .size = 36},
                .enabled = !locked, .onSubmitted = [search](const std::string&) { search(); }},
      pageList(context)};
  if (selection_.empty()) {
    children.push_back(Text{.key = "bulk-hint",
                            .text = kind_ == "receipt" ? "Select a receipt to choose its supplier." : "Select documents for one supplier.",
                            .style = {.color = theme.colors.onSurfaceVariant}});
  }
  // The supplier comes from the ticked receipts, so this button appears only after the first tick,
  // and never for invoices. The handler keeps the id by value because the local optional is gone
  // when it runs.
  if (const auto supplier = selection_.supplier(); kind_ == "receipt" && supplier) {
    children.push_back(Button{.key = "bulk-select-all",
                              .label = selectingAll_ ? "Finding unpaid receipts?" : "Select all unpaid receipts for this supplier",
                              .icon = "select_all", .variant = ButtonVariant::outlined,
                              .onPressed = [this, id = *supplier] { ui::spawnFor(*this, selectAllReceipts(id), "selecting receipts"); },
                              .enabled = !locked});
  }
  if (!selection_.empty()) {
    children.push_back(Row{.key = "bulk-selected", .gap = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                           .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Text{.text = std::to_string(selection_.size()) + " selected - " +
                                                                                           PriceFormatter::format(selection_.total()),
                                                                                   .style = {.weight = 600}},
                                                                              Text{.text = textOf(selection_.rows().front(), "supplier"),
                                                                                   .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                        Button{.key = "bulk-clear", .label = "Clear", .variant = ButtonVariant::text,
                                               .onPressed = [this] { setState([&] { selection_.clear(); }); }, .enabled = !locked}}});
  }
  children.push_back(Dropdown{.key = "bulk-method", .value = method_, .options = methodChoices(),
                              .onChanged = [this](const std::optional<std::string>& value) { setState([&] { method_ = value.value_or("cash"); }); },
                              .label = "Payment method", .enabled = !locked});
  if (method_ == "cash") {
    children.push_back(Button{.key = "bulk-drawer-cash", .label = drawerCash_ ? drawerCash_->label : std::string("Use cash taken from the drawer"),
                              .icon = "point_of_sale", .variant = ButtonVariant::text,
                              .onPressed = [this] { ui::spawnFor(*this, pickDrawerCash(), "choosing drawer cash"); }, .enabled = !locked});
    // The chosen drawer cash is hidden but not forgotten under other methods, and shows again when
    // cash is picked.
    if (drawerCash_) {
      children.push_back(Button{.key = "bulk-drawer-clear", .label = "Clear drawer cash", .variant = ButtonVariant::text,
                                .onPressed = [this] { setState([&] { drawerCash_.reset(); }); }, .enabled = !locked});
    }
  }
  children.push_back(TextField{.key = "bulk-reference", .controller = &reference_, .label = "Payment reference", .enabled = !locked,
                               .maxLength = 100});
  children.push_back(Button{.key = "bulk-date", .label = "Payment date - " + formatLocalMediumDate(localMidnight(paymentDate_)),
                            .icon = "calendar_today", .variant = ButtonVariant::outlined,
                            .onPressed = [this] { ui::spawnFor(*this, pickDate(), "picking the payment date"); }, .enabled = !locked});
  if (error_) children.push_back(Text{.key = "bulk-error", .text = *error_, .style = {.color = theme.colors.error}});

  // The body scrolls inside the window, so the actions stay on screen.
  const double bodyHeight = std::clamp(context.metrics().size.height - 240, 160.0, 620.0);
  // The clamp above gives a window 600 high a body of 360, one 300 high the minimum of 160, and
  // one 900 high the maximum of 620.
  Node content = SizedBox{.width = 512, .height = bodyHeight, .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}};
  Node dialog = AlertDialog{
      .key = "bulk-payment", .icon = "payments", .title = "Pay multiple documents", .content = std::move(content),
      .actions = {Button{.key = "bulk-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !locked},
                  Button{.key = "bulk-pay", .label = submitting_ ? std::string("Recording payment...") : "Pay " + PriceFormatter::format(selection_.total()),
                         .onPressed = [this] { ui::spawnFor(*this, submit(), "recording a supplier payment"); },
                         .enabled = !locked && !selection_.empty(), .loading = submitting_}}};
  // Escape takes the same way out as Cancel, and is given the same locked state that disables the
  // Cancel button.
  return escapeCancels(std::move(dialog), locked, [this] { closePopup(this->context()); });
}

// Gives true only when submit closed the dialog after a recorded payment; closing without an
// answer gives false. A payment found recorded by a later read-back may still end in false through
// Cancel, so data changes are announced by SyncService, not by this result.
async::Task<bool> showBulkSupplierPayment(ui::BuildContext& context, std::string kind) {
  DialogOptions options{.barrierDismissible = false, .width = 560.0, .maxWidth = 560};
  BulkSupplierPaymentProps props{.kind = std::move(kind)};
  // The builder keeps its own copy of props, so it does not depend on this function's locals.
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<BulkSupplierPaymentDialog>(props); };
  const std::optional<bool> answer = co_await showDialog<bool>(context, options, std::move(builder));
  co_return answer.value_or(false);
}
