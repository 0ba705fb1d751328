/*
 * Lets the user record a payment to a supplier, either against a bill chosen from a list or
 * against one goods receipt. Loading fills in what is due, the two form sections edit the page's
 * state, and save checks that state, turns it into a JSON request and hands it to the shared
 * sending routine along with a write key. That routine also gets callbacks for finding out whether
 * a payment whose answer was lost reached the server. The result decides whether the page leaves
 * for the paid document or stays open and reads the balance again. Coroutines test the lifetime
 * token after a wait before they touch the page, since it may have been closed meanwhile.
 */
#include "screens/purchases/record_payment_screen.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/components/page_states.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/validators.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/purchases/supplier_bill.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/supplier_bills_provider.hpp"
#include "screens/purchases/supplier_bill_widgets.hpp"
#include "screens/purchases/supplier_payment_send.hpp"
#include "data/services/saved_or_kept.hpp"
#include "screens/purchases/supplier_invoice_detail_screen.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// The route can carry a bill to preselect or a goods receipt to pay. With neither, the user starts
// from the bill picker.
const ScreenRegistration<RecordPaymentScreen> kRecordPaymentScreen{
    ScreenModule::suppliers, [](const ScreenRequest& request) {
      return ui::view<RecordPaymentScreen>(SupplierPaymentProps{.invoiceId = request.id("invoiceId"), .receiptId = request.id("receiptId")});
    }};

}  // namespace

std::vector<SupplierInvoice> payableBills(const std::vector<SupplierInvoice>& bills) {
  std::vector<SupplierInvoice> payable;
  for (const SupplierInvoice& bill : bills) {
    // The threshold is half a cent, so a remainder left by floating-point sums does not count as
    // debt: a bill with 0.004 due is dropped, one with 0.01 due stays. Disputed bills are left out
    // here, and save refuses them as well for a bill that was preselected past this list.
    if (bill.amountDue > 0.005 && bill.status != SupplierInvoiceStatus::disputed) payable.push_back(bill);
  }
  return payable;
}

// Builds the body from plain values, without touching the page. The bill, receipt and drawer cash
// ids are absent when they do not apply, while the text references are present for every method
// and blank where unused. With "check", for example, a typed check number goes in
// reference_number, and bank_account and transaction_id go blank even if they were filled in
// earlier.
json paymentRequest(const PaymentRequestInput& input) {
  const std::string& method = input.method;
  json request = json::object();
  if (input.invoiceId) request["invoice_id"] = *input.invoiceId;
  if (input.receiptId) request["receipt_id"] = *input.receiptId;
  request["amount"] = input.amount;
  request["payment_date"] = formatIsoDate(input.paymentDate);
  request["payment_method"] = method;
  // Drawer cash stays chosen on the page when the user switches method, so the method is tested
  // here: picking an advance and then changing to a bank transfer sends no advance id.
  if (method == "cash" && input.purchaseAdvanceId) request["purchase_advance_id"] = *input.purchaseAdvanceId;
  // Only the chosen method's own reference goes; what was typed under another method stays behind.
  request["reference_number"] = method == "check" || method == "credit_card" ? input.referenceNumber : std::string();
  request["bank_account"] = method == "bank_transfer" ? input.bankAccount : std::string();
  request["transaction_id"] = method == "bank_transfer" || method == "mobile_money" ? input.transactionId : std::string();
  request["notes"] = input.notes;
  return request;
}

// Infers what happened to a payment from what was due before and after it. With 100 due and 30
// sent, 100 still due means it was not recorded, 70 means it was, and 50 means something else
// changed the balance too, so the answer stays unknown. Differences up to half a cent count as
// equal.
WriteOutcome paymentReadBack(double dueBefore, double dueNow, double amount) {
  if (std::abs(dueNow - dueBefore) <= 0.005) return WriteOutcome::notRecorded;
  if (std::abs(dueBefore - amount - dueNow) <= 0.005) return WriteOutcome::recorded;
  return WriteOutcome::unknown;
}

// The amount shown is that of the earlier payment, which can differ from what the amount field
// holds by then.
std::string earlierPaymentRecordedMessage(double amount) {
  return "The earlier payment of " + PriceFormatter::format(amount) +
         " was recorded before the connection dropped, so the changed payment was not sent. Check what is still due before paying again.";
}

std::string earlierPaymentUnknownMessage(double amount) {
  return "It is not known yet whether the earlier payment of " + PriceFormatter::format(amount) +
         " was recorded, so the changed payment was not sent. Save it unchanged to try it again, or check the payments list.";
}

void RecordPaymentScreen::initState() {
  paymentDate_ = wallClockNow();
  // The key is made once as the page opens, not on each press of save, so a repeated attempt can
  // be matched with the one before it.
  key_ = PurchasesRepository::writeKey("purchase_payment");
  // Loading is posted to the loop rather than run here, so initState finishes first. The page can
  // be gone by the time the posted step runs, hence the check before it is touched.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) spawnFor(*this, loadInitialData(), "the payment screen's data");
  });
}

// Sets the number and the field's text together. Save validates the text but sends the number, so
// changing just one would let the two disagree.
void RecordPaymentScreen::showAmount(double amount) {
  amount_ = amount;
  amountField_.setText(typedNumberText(amount, 2));
}

async::Task<void> RecordPaymentScreen::loadInitialData() {
  const auto alive = lifetime();
  setState([&] { loading_ = true; });
  // A receipt has no bill picker, so its balance is all there is to load. The retry button on the
  // receipt card comes through here too.
  if (receiptMode()) {
    co_await loadReceiptBalance();
    if (alive.alive()) setState([&] { loading_ = false; });
    co_return;
  }
  // The picker's bills come from their own read of every bill (not the list screen's filtered page).
  auto store = read(purchasesRepositoryProvider);
  std::vector<SupplierInvoice> bills;
  try {
    SupplierInvoicesQuery every{.page = 1, .pageSize = 1000};
    bills = co_await store->getSupplierInvoices(std::move(every));
  } catch (const std::exception&) {
    // The picker stays empty.
  }
  if (!alive.alive()) co_return;
  // After a failed read this stores an empty list. A preselected bill is still loaded below,
  // because that uses its own read.
  setState([&] { payable_ = payableBills(bills); });
  if (props().invoiceId) {
    // Must be set before loadInvoice runs, which drops its answer when the id it was asked for is
    // no longer the chosen one.
    invoiceId_ = props().invoiceId;
    co_await loadInvoice(*props().invoiceId);
    if (!alive.alive()) co_return;
  }
  // Cleared last, so the form first appears with the preselected bill's summary and amount already
  // in place.
  setState([&] { loading_ = false; });
}

// Reads what is due on the receipt. With keepAmount the typed amount is left alone, which save
// uses after an uncertain or refused payment; otherwise the field is filled with the full balance.
async::Task<void> RecordPaymentScreen::loadReceiptBalance(bool keepAmount) {
  const auto alive = lifetime();
  auto bills = read(supplierBillsRepositoryProvider);
  std::optional<json> balance;
  std::optional<std::string> failure;
  try {
    balance = co_await bills->getReceiptBalance(*props().receiptId);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  setState([&] {
    if (balance) {
      // The amount has to be taken out before the balance is moved into the page's field on the
      // next line.
      if (!keepAmount) showAmount(supplier_bill::amount((*balance)["balance"]));
      receiptBalance_ = std::move(balance);
      receiptError_.reset();
    } else {
      // An earlier balance is kept when a new read fails, but the error set here is enough to make
      // save refuse until a read succeeds.
      receiptError_ = failure;
    }
  });
}

// Gives what the page currently believes is due, and 0 while no balance or bill summary is loaded.
// The sending routine gets this as a callback, so it can ask at the moment it needs the figure.
double RecordPaymentScreen::shownDue() const {
  if (receiptMode()) return receiptBalance_ ? supplier_bill::amount((*receiptBalance_)["balance"]) : 0;
  return selected_ ? selected_->amountDue : 0;
}

async::Task<void> RecordPaymentScreen::loadInvoice(std::int64_t id, bool keepAmount) {
  const auto alive = lifetime();
  std::optional<SupplierInvoice> bill;
  try {
    auto next = read(supplierInvoiceDetailProvider(id).future());
    bill = co_await std::move(next);
  } catch (const std::exception&) {
    // Chosen without a summary, the amount left at 0.
  }
  // Answers can arrive out of order. If the user picks bill 5 and then bill 8, a late answer for 5
  // no longer matches invoiceId_ and is dropped, so it cannot overwrite the summary and amount of
  // 8.
  if (!alive.alive() || !bill || invoiceId_ != id) co_return;
  setState([&] {
    if (!keepAmount) showAmount(bill->amountDue);
    selected_ = std::move(bill);
  });
}

// Switches to another bill, or to none when the choice is cleared. The old summary and amount go
// before the new bill is read, so that the previous bill's figures are not shown or sent under the
// new id while the read runs.
async::Task<void> RecordPaymentScreen::updateInvoice(std::optional<std::int64_t> id) {
  setState([&] {
    invoiceId_ = id;
    selected_.reset();
    amount_ = 0;
    amountField_.setText("");
  });
  if (id) co_await loadInvoice(*id);
}

void RecordPaymentScreen::setMethod(std::string method) {
  setState([&] { method_ = std::move(method); });
}

void RecordPaymentScreen::setPaymentDate(Date date) {
  // The chosen day is stored as twelve hours after local midnight. That keeps it well away from
  // both ends of the day, so a clock change of an hour does not move it to a neighbouring date
  // when it is turned back into a date.
  setState([&] { paymentDate_ = localMidnight(date) + std::chrono::hours(12); });
}

async::Task<void> RecordPaymentScreen::pickDate() {
  const auto alive = lifetime();
  const std::optional<Date> picked = co_await pickPaymentDay(context(), paymentDate_);
  // Leaving the date picker without a choice keeps the date that was set before.
  if (!alive.alive() || !picked) co_return;
  setPaymentDate(*picked);
}

async::Task<void> RecordPaymentScreen::chooseDrawerCash() {
  const auto alive = lifetime();
  std::optional<PurchaseAdvanceOption> chosen;
  try {
    chosen = co_await pickPurchaseAdvance(context());
  } catch (const std::exception& error) {
    if (alive.alive()) AppSnackBar::showError(context(), failureText(error));
    co_return;
  }
  // Closing the picker without choosing keeps any drawer cash chosen earlier; the clear button is
  // what removes it.
  if (!alive.alive() || !chosen) co_return;
  setState([&] { drawerCash_ = std::move(chosen); });
}

// Checks the form, sends the payment and acts on the result. Checks run from the field messages to
// the bill's own rules, and nothing is sent until all have passed.
async::Task<void> RecordPaymentScreen::save() {
  if (saving_) co_return;
  const auto alive = lifetime();
  // The picker and the amount are both checked before returning, so the user sees both messages at
  // once. The amount's message is set on each attempt, so an old one does not outlast a corrected
  // value.
  const bool pickerValid = form_.validate();
  const std::optional<std::string> amountProblem = Validators::validatePositiveNumber(amountField_.text());
  setState([&] { amountError_ = amountProblem.value_or(""); });
  if (!pickerValid || amountProblem) co_return;
  // A receipt payment needs a balance whose latest read succeeded. There is no message here
  // because the receipt card already shows the read error with its retry button.
  if (receiptMode() && (!receiptBalance_ || receiptError_)) co_return;
  if (!receiptMode() && !invoiceId_) {
    AppSnackBar::showError(context(), "Please select an invoice");
    co_return;
  }
  // A bill under dispute is settled before it is paid, whichever way it was preselected.
  if (selected_ && selected_->status == SupplierInvoiceStatus::disputed) {
    AppSnackBar::showError(context(), "Resolve the dispute first");
    co_return;
  }
  // Validation above looked at the text, while this tests the parsed number that will be sent.
  // Written as a negated comparison, it also refuses a value that is not a number, which "amount_
  // <= 0" would let through.
  if (!(amount_ > 0)) {
    AppSnackBar::showError(context(), "Please enter a valid amount");
    co_return;
  }
  // Both sides are rounded before comparing, so floating-point noise does not block a full
  // payment: 0.1 + 0.2 comes out slightly above 0.3, yet should be accepted for a bill with 0.3
  // due.
  if (selected_ && roundMoney(amount_) > roundMoney(selected_->amountDue)) {
    AppSnackBar::showError(context(), "Payment amount cannot exceed amount due: " + PriceFormatter::format(selected_->amountDue));
    co_return;
  }
  // Either the bill id or the receipt id is filled in, never both. All fields are copied from the
  // controllers now, so the request does not change while it is being sent.
  PaymentRequestInput input{.invoiceId = receiptMode() ? std::nullopt : invoiceId_,
                            .receiptId = receiptMode() ? props().receiptId : std::nullopt,
                            .amount = amount_,
                            .paymentDate = localDateOf(paymentDate_),
                            .method = method_,
                            .purchaseAdvanceId = drawerCash_ ? std::optional<std::int64_t>(drawerCash_->id) : std::nullopt,
                            .referenceNumber = reference_.text(),
                            .bankAccount = bankAccount_.text(),
                            .transactionId = transactionId_.text(),
                            .notes = notes_.text()};
  json request = paymentRequest(input);
  // Worked out before the wait, so it names the document this payment was for. The checks above
  // make sure the id being read is there.
  const std::string destination = receiptMode() ? "/purchases/receipts/" + std::to_string(*props().receiptId)
                                                : "/purchases/invoices/" + std::to_string(*invoiceId_);
  // Nothing between the test at the top and this line suspends, so a second press cannot start
  // another save in the gap.
  setState([&] { saving_ = true; });
  // Holding a shared pointer keeps the notifier alive until sending ends, even if the page closes
  // in the meantime.
  const auto payments = std::static_pointer_cast<PurchasePaymentsNotifier>(read(purchasePaymentsProvider.notifier()).shared_from_this());
  SupplierPaymentSend send{
      .alive = alive,
      .write = {.key = key_, .dueBefore = dueBefore_, .sentAmount = sentAmount_},
      .payments = payments,
      .readBack = [this] { return readBackPayment(); },
      .dueNow = [this] { return shownDue(); },
      .amount = amount_};
  const SupplierPaymentResult sent = co_await sendSupplierPayment(std::move(send), std::move(request));
  if (!alive.alive()) co_return;
  setState([&] { saving_ = false; });
  using Kind = SupplierPaymentResult::Kind;
  // A payment that may have been recorded, or was refused as the bill or receipt moved on meanwhile: the page
  // says so, keeps what was typed (and, after a lost answer, its key), and reads what is due again.
  if (sent.leavesPageStale()) {
    AppSnackBar::showError(context(), sent.message);
    if (receiptMode()) {
      spawnFor(*this, loadReceiptBalance(true), "the receipt balance read again");
    } else if (invoiceId_) {
      // The provider is invalidated before loadInvoice reads through it, so that the amount due is
      // fetched again instead of coming from the earlier result.
      invalidate(supplierInvoiceDetailProvider(*invoiceId_));
      spawnFor(*this, loadInvoice(*invoiceId_, true), "the bill read again");
    }
    co_return;
  }
  if (sent.kind != Kind::made) {
    AppSnackBar::showError(context(), sent.message);
    // Other failures leave the page as it is for another try. When the earlier payment turns out
    // to be recorded, the amount due has changed, so it is read again before the user decides
    // whether to pay more.
    if (sent.kind != Kind::earlierRecorded) co_return;
    if (receiptMode()) {
      spawnFor(*this, loadReceiptBalance(), "the receipt balance");
    } else if (invoiceId_) {
      invalidate(supplierInvoiceDetailProvider(*invoiceId_));
      spawnFor(*this, loadInvoice(*invoiceId_), "the paid bill");
    }
    co_return;
  }
  showKeptOrDone(context(), sent.kept, sent.message);
  // The form's route is replaced rather than covered, so going back from the paid document does
  // not return to a filled-in payment form.
  if (const RoutePageInfo* page = context().find<RoutePageInfo>(); page && page->router) page->router->replace(destination);
}

// Asks the server what is due now and compares it with the figures kept from the attempt. It
// changes nothing on the page, and answers unknown whenever it cannot tell.
async::Task<WriteOutcome> RecordPaymentScreen::readBackPayment() {
  auto bills = read(supplierBillsRepositoryProvider);
  // Both figures are copied before the first wait, so the comparison uses one consistent pair even
  // if the page's fields change while the read runs.
  const double before = dueBefore_;
  const double amount = sentAmount_;
  if (receiptMode()) {
    try {
      const json balance = co_await bills->getReceiptBalance(*props().receiptId);
      co_return paymentReadBack(before, supplier_bill::amount(balance.value("balance", json())), amount);
    } catch (const std::exception&) {
      // A failed read proves nothing about the payment, so it must not be reported as not
      // recorded, which could invite paying twice.
      co_return WriteOutcome::unknown;
    }
  }
  // The bill id comes from the content held with the write key, not from invoiceId_, because the
  // user may have picked another bill since the attempt. Without a usable id there, the outcome is
  // unknown.
  const std::optional<std::int64_t> paid = key_.content().is_object() ? supplier_bill::wholeNumber(key_.content().value("invoice_id", json()))
                                                                       : std::nullopt;
  if (!paid) co_return WriteOutcome::unknown;
  const WriteOutcome seen = co_await billPaymentReadBack(std::move(bills), *paid, before, amount);
  co_return seen;
}

void RecordPaymentScreen::goBack() { closePageOr(context(), "/purchases/invoices"); }

// Shows what is being paid. For a receipt that is a fixed card with its balance or read error;
// otherwise it is the bill picker, followed by a summary once the chosen bill has loaded.
Node RecordPaymentScreen::invoiceSection(BuildContext& context) {
  const Theme& theme = context.theme();
  if (receiptMode()) {
    std::string title = "Goods receipt";
    if (receiptBalance_) {
      title = supplier_bill::text((*receiptBalance_)["receipt_number"]) + " · " + supplier_bill::text((*receiptBalance_)["supplier"]);
    }
    const double balance = receiptBalance_ ? supplier_bill::amount((*receiptBalance_)["balance"]) : 0;
    const std::string subtitle = receiptError_ ? *receiptError_ : "Amount due " + PriceFormatter::format(balance);
    Nodes row{Icon{.name = "inventory_2", .color = theme.colors.primary},
              Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.key = "payment-receipt-title", .text = title, .style = {.weight = 600}},
                                                    Text{.key = "payment-receipt-subtitle", .text = subtitle,
                                                         .style = {.size = 12, .color = receiptError_ ? theme.colors.error : theme.colors.onSurfaceVariant}}}}}};
    if (receiptError_) {
      // Retry runs the whole initial load, so the loading placeholder replaces the form until the
      // balance has been read or has failed again.
      row.push_back(IconButton{.key = "payment-receipt-retry", .icon = "refresh",
                               .onPressed = [this] { spawnFor(*this, loadInitialData(), "the receipt balance"); }, .tooltip = "Retry"});
    }
    return bill_ui::card(context, "payment-receipt", "", "", {Row{.gap = 12, .children = std::move(row)}});
  }
  std::vector<DropdownOption> options;
  for (const SupplierInvoice& bill : payable_) {
    // The id is the option's value, so a bill without one could not be identified when chosen.
    if (!bill.id) continue;
    options.push_back({.value = std::to_string(*bill.id),
                       .label = bill.invoiceNumber,
                       .subtitle = bill.supplierName + " - " + PriceFormatter::format(bill.amountDue) + " due",
                       .searchText = bill.invoiceNumber + " " + bill.supplierName + " SupplierInvoiceStatus." +
                                     std::string(supplierInvoiceStatusTable.wire(bill.status))});
  }
  Nodes children{SearchableDropdownField{
      .key = "payment-invoice",
      .options = std::move(options),
      .value = invoiceId_ ? std::optional<std::string>(std::to_string(*invoiceId_)) : std::nullopt,
      .onChanged =
          [this](const std::optional<std::string>& value) {
            // The dropdown works with text, so the id is turned back into a number here. A cleared
            // choice leaves it empty, and updateInvoice then empties the summary and the amount.
            std::optional<std::int64_t> id;
            if (value) id = supplier_bill::wholeNumber(json(*value));
            spawnFor(*this, updateInvoice(id), "the chosen bill");
          },
      .labelText = "Invoice *",
      .searchHintText = "Search invoices",
      .validator = [this](const std::optional<std::string>&) -> std::optional<std::string> {
        // Tests the page's own id rather than the value passed in, so a preselected bill counts as
        // chosen even when it is not among the payable options, for instance because the list
        // failed to load.
        if (!invoiceId_) return std::string("Required");
        return std::nullopt;
      },
      .enabled = !saving_}};
  if (selected_) {
    const SupplierInvoice& bill = *selected_;
    children.push_back(Box{.key = "payment-invoice-summary", .padding = EdgeInsets::all(12),
                           .color = theme.colors.surfaceContainerHighest.withOpacity(0.5), .radius = BorderRadius::all(8),
                           .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = {bill_ui::infoRow(context, "Invoice Number", bill.invoiceNumber),
                                                        bill_ui::infoRow(context, "Supplier", bill.supplierName),
                                                        bill_ui::infoRow(context, "Total Amount", PriceFormatter::format(bill.totalAmount)),
                                                        bill_ui::infoRow(context, "Amount Paid", PriceFormatter::format(bill.amountPaid)),
                                                        bill_ui::infoRow(context, "Amount Due", PriceFormatter::format(bill.amountDue), bill_ui::kAmber),
                                                        bill_ui::infoRow(context, "Due Date", bill.dueDateSent ? BusinessLocale::date(localDateOf(bill.dueDate)) : std::string("-"),
                                                                         bill.isOverdue() ? std::optional<Color>(bill_ui::kRed) : std::nullopt)}}});
  }
  return bill_ui::card(context, "payment-invoice-card", "Invoice Information", "receipt", std::move(children));
}

// Builds the amount, date and method fields, then the extra inputs that belong to the chosen
// method. These branches have to stay in step with paymentRequest, which decides by the same
// method names what is sent.
Node RecordPaymentScreen::paymentSection(BuildContext& context) {
  const Theme& theme = context.theme();
  const std::string prefix = PriceFormatter::inputPrefix();
  const std::string suffix = PriceFormatter::inputSuffix();
  // The date text is rewritten on each build from paymentDate_, which is the one place the date is
  // kept. The field is read-only, so no typing is lost by this.
  dateText_.setText(BusinessLocale::date(localDateOf(paymentDate_)));
  // Typing updates amount_ at once, and text that cannot be read as a number makes it 0, which
  // save refuses. An earlier valid amount therefore cannot linger behind unreadable text.
  Nodes children{
      TextField{.key = "payment-amount", .controller = &amountField_, .label = "Payment Amount *",
                .helper = selected_ ? "Amount due: " + PriceFormatter::format(selected_->amountDue) : std::string(),
                .error = amountError_,
                .prefix = prefix.empty() ? Node{} : Node{Text{.text = prefix, .style = {.color = theme.colors.onSurfaceVariant}}},
                .suffix = suffix.empty() ? Node{} : Node{Text{.text = suffix, .style = {.color = theme.colors.onSurfaceVariant}}},
                .prefixIcon = "payments", .enabled = !saving_, .selectAllOnFocus = true, .filters = {numberEntryFilter()},
                .action = TextInputAction::next,
                .onChanged = [this](const std::string& text) { amount_ = readTypedNumber(text).value_or(0); }},
      Row{.gap = 8,
          .children = {Expanded{.child = TextField{.key = "payment-date", .controller = &dateText_, .label = "Payment Date", .readOnly = true}},
                       IconButton{.key = "payment-date-pick", .icon = "calendar_today",
                                  .onPressed = [this] { spawnFor(*this, pickDate(), "the payment date"); }, .tooltip = "Pick the date"}}},
      Dropdown{.key = "payment-method", .value = method_, .options = bill_ui::paymentMethodOptions(),
               .onChanged = [this](const std::optional<std::string>& value) {
                 if (value) setMethod(*value);
               },
               .label = "Payment Method *", .enabled = !saving_}};
  auto field = [this](const char* key, TextController* controller, const char* label, const char* hint = "") -> Node {
    return TextField{.key = key, .controller = controller, .label = label, .hint = hint, .enabled = !saving_, .action = TextInputAction::next};
  };
  if (method_ == "cash") {
    Nodes row{Expanded{.child = Tappable{.key = "payment-drawer-cash",
                                         .onTap = [this] { spawnFor(*this, chooseDrawerCash(), "choosing drawer cash"); },
                                         .label = "Use cash taken from the drawer",
                                         .child = Box{.padding = EdgeInsets::all(10),
                                                      .border = {.color = theme.colors.outline, .width = 1},
                                                      .radius = BorderRadius::all(8),
                                                      .child = Row{.gap = 8, .children = {Icon{.name = "point_of_sale", .size = 18},
                                                                                          Expanded{.child = Text{.text = drawerCash_ ? drawerCash_->label
                                                                                                                                  : std::string("Use cash taken from the drawer")}}}}}}}};
    if (drawerCash_) {
      row.push_back(IconButton{.key = "payment-drawer-clear", .icon = "close",
                               .onPressed = [this] { setState([&] { drawerCash_.reset(); }); }, .tooltip = "Clear drawer cash"});
    }
    children.push_back(Row{.gap = 8, .children = std::move(row)});
  } else if (method_ == "bank_transfer") {
    children.push_back(field("payment-bank-account", &bankAccount_, "Bank Account"));
    children.push_back(field("payment-transaction", &transactionId_, "Transaction ID"));
  } else if (method_ == "check") {
    // Checks and credit cards share one controller, so text typed for one is still there after
    // switching to the other. Bank transfers and mobile money share the transaction field in the
    // same way.
    children.push_back(field("payment-reference", &reference_, "Check Number"));
  } else if (method_ == "mobile_money") {
    children.push_back(field("payment-transaction", &transactionId_, "Transaction ID", "Airtel Money / Mpamba reference"));
  } else if (method_ == "credit_card") {
    children.push_back(field("payment-reference", &reference_, "Card Reference"));
  }
  return bill_ui::card(context, "payment-details", "Payment Details", "payment", std::move(children));
}

Node RecordPaymentScreen::notesSection(BuildContext& context) {
  return bill_ui::card(context, "payment-notes-card", "Notes", "sticky_note_2",
                       {TextField{.key = "payment-notes", .controller = &notes_, .label = "Payment Notes", .enabled = !saving_,
                                  .multiline = true, .minLines = 3, .maxLines = 3}});
}

// Both buttons are disabled while a save runs, so the user cannot leave by Cancel before the
// result is known.
Node RecordPaymentScreen::bottomBar(BuildContext& context) {
  return bill_ui::bottomBar(
      context, "payment-bottom-bar",
      {Expanded{.flex = 1, .child = Button{.key = "payment-cancel", .label = "Cancel", .variant = ButtonVariant::outlined,
                                           .onPressed = [this] { goBack(); }, .enabled = !saving_, .expand = true}},
       Expanded{.flex = 2, .child = Button{.key = "payment-save", .label = "Record Payment",
                                           .onPressed = [this] { spawnFor(*this, save(), "recording a supplier payment"); },
                                           .enabled = !saving_, .loading = saving_, .expand = true}}});
}

Node RecordPaymentScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  Nodes column{AppBar{.title = "Record Payment",
                      .leading = IconButton{.key = "payment-back", .icon = "arrow_back", .onPressed = [this] { goBack(); },
                                            .enabled = !saving_, .tooltip = "Back"}}};
  // While loading there is neither a form nor a bottom bar, so a payment cannot be saved before
  // the first read has finished.
  if (loading_) {
    column.push_back(Expanded{.child = SkeletonScreen{.showHeader = false, .statCount = 0, .rowCount = 5}});
  } else {
    column.push_back(Expanded{.child = Form{.controller = &form_,
                                            .child = Scroll{.padding = EdgeInsets::all(16),
                                                            .child = Column{.gap = 24, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                            .children = {invoiceSection(context), paymentSection(context),
                                                                                         notesSection(context)}}}}});
    column.push_back(bottomBar(context));
  }
  return heldWhileSaving(saving_, Box{.color = theme.colors.background,
                                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}});
}
