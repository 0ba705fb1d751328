/*
 * Records money against sales invoices through two dialogs, one for a payment on a single invoice
 * and one settling several together, and holds the client keys those writes are sent under. A
 * dialog gathers input, asks for or is given a key, sends, and then either closes with a result or
 * stays open with the reason. The keys sit in a shared store outside the dialogs, so an attempt
 * whose outcome is unclear is still known after its dialog has gone. Settling a write with its
 * outcome decides whether the next attempt meets the same key holder or a new one.
 */
#include "async/log.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/screen_text.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "data/services/failure_text.hpp"
#include "screens/shared/found_write.hpp"
#include "screens/orders/invoice_payments.hpp"
#include "core/utils/cash_count.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "data/services/keyed_decision.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/number_entry.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

namespace invoice_payments {

// Finds the pending key for this write name, or starts one, and lets it judge the content. Names
// are the identity here: "payment:7" and "payment:8" are independent, while a second try at
// "payment:7" meets the same WriteKey until `settle` removes it.
WriteKey::Attempt PendingWriteKeys::attempt(const std::string& write, const nlohmann::json& content) {
  auto found = keys_.find(write);
  if (found == keys_.end()) {
    // The generator captures `write` by value because the WriteKey holding it stays in the map
    // after this call returns. The name's prefix picks the key's form: "payment:" gives clock
    // ticks, a dash and a random number below 4294967296; "quotation-conversion:" gives a prefixed
    // UUID; other names give a bare UUID.
    found = keys_.emplace(write, WriteKey([write] {
                            if (write.starts_with("payment:")) {
                              return fmt::format("{}-{}", wallClockNow().time_since_epoch().count(), randomBelow(4294967296ULL));
                            }
                            const std::string id = randomUuid();
                            return write.starts_with("quotation-conversion:") ? "sales_quotation_conversion_" + id : id;
                          })).first;
  }
  return found->second.attempt(content);
}

// Closes an attempt. An unknown or unsent outcome keeps the WriteKey, since a retry must be
// recognisable as the same write; another outcome erases it, so the next attempt under this name
// starts with a new one. A name with nothing pending is ignored, which makes settling twice
// harmless.
void PendingWriteKeys::settle(const std::string& write, WriteOutcome outcome) {
  const auto found = keys_.find(write);
  if (found == keys_.end()) return;
  if (outcome == WriteOutcome::unknown || outcome == WriteOutcome::unsent) {
    found->second.settle(outcome);
  } else {
    keys_.erase(found);
  }
}

// Takes a null `failure` to mean the write went through, so a caller can pass on whatever its try
// block left behind without testing it first.
void PendingWriteKeys::settle(const std::string& write, const std::exception_ptr& failure) {
  settle(write, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
}

// Adapts a decision that returns nothing to `answerOfDecision`, which wants a JSON answer, by
// awaiting `send` and answering with a null JSON value. An exception from `send` passes straight
// through to the awaiting caller.
async::Task<void> decideUnderKey(std::shared_ptr<PendingWriteKeys> keys, std::string decision,
                                 std::function<async::Task<void>(std::string key)> send) {
  // This lambda is a coroutine that reads `send` from its closure, not from its own frame, so the
  // std::function must stay alive until the task it returned has finished.
  std::function<async::Task<nlohmann::json>(std::string)> answered = [send = std::move(send)](std::string key) -> async::Task<nlohmann::json> {
    co_await send(std::move(key));
    co_return nlohmann::json();
  };
  co_await answerOfDecision(std::move(keys), std::move(decision), std::move(answered));
}

async::Task<nlohmann::json> answerOfDecision(std::shared_ptr<PendingWriteKeys> keys, std::string decision,
                                             std::function<async::Task<nlohmann::json>(std::string key)> send) {
  // The decisions' keys live as long as the writes' keys they sit beside.
  std::shared_ptr<DecisionKeys> decisions(keys, &keys->decisions());
  // Not a coroutine itself: it hands back the inner task, so nothing here lives on while the
  // decision is being sent. The shared pointer above owns the whole PendingWriteKeys while
  // pointing at its decisions part.
  return answerUnderDecisionKey(std::move(decisions), std::move(decision), std::move(send));
}

const state::Provider<std::shared_ptr<PendingWriteKeys>> pendingInvoiceWritesProvider{
    [](state::Ref& ref) {
      // Ties the store to the tenant epoch: a new epoch gives a new, empty store, so pending keys
      // are not carried from one tenant to the next. A dialog that is already open goes on using
      // the store it was given.
      ref.watch(tenantEpochProvider);
      return std::make_shared<PendingWriteKeys>();
    },
    {.name = "pendingInvoiceWrites"}};

// True for an ApiException with a status from 400 to 499, such as 404 or 409; false for 500, for
// an ApiException without a status and for other exception types. `failure` must not be null,
// because rethrowing a null exception_ptr is undefined.
bool refusedByServer(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    const auto status = error.status();
    return status && *status >= 400 && *status < 500;
  } catch (...) {
    return false;
  }
}

// Names a settlement by its set of invoices. The ids are sorted so that the order of choosing does
// not matter: invoices 12 and 7 give "settle:7,12" either way round. An empty list gives
// "settle:".
std::string settlementWrite(const std::vector<Invoice>& invoices) {
  std::vector<std::int64_t> ids;
  for (const auto& invoice : invoices) ids.push_back(invoice.id);
  std::sort(ids.begin(), ids.end());
  std::string write = "settle:";
  for (std::size_t i = 0; i < ids.size(); ++i) write += (i ? "," : "") + std::to_string(ids[i]);
  return write;
}

// The 0.001 margin absorbs floating-point noise without letting a cent through: with 100.00 due,
// 100.00 passes and 100.01 is refused. An empty text means the amount fits; zero and negative
// amounts also pass here, and `ready` stops those.
std::string amountError(double amount, double due) { return amount > due + 0.001 ? "More than is owed" : ""; }

// Type codes with their labels, offered when no configured method can be. The code is what goes
// into the payment as its method, so changing one changes the data sent and not just the wording.
// The list is static, so the returned reference stays valid.
const std::vector<std::pair<std::string, std::string>>& fixedMethodTypes() {
  static const std::vector<std::pair<std::string, std::string>> types{{"cash", "Cash"},
                                                                      {"bank_transfer", "Bank transfer"},
                                                                      {"mobile_money", "Mobile money"},
                                                                      {"card", "Card"},
                                                                      {"cheque", "Cheque"}};
  return types;
}

namespace {

// Makes names comparable despite case and outer spaces: " Acme Ltd" and "acme ltd" count as one
// customer. Two blank names are equal as well.
std::string customerOf(const Invoice& invoice) { return lowerText(trimText(invoice.customerName)); }

}  // namespace

// Judges a selection from list rows, where the customer is compared by name. Currency is checked
// over the whole list first, so a selection that differs in both gets the currency message. An
// empty text means no problem, also for an empty selection.
std::string settlementProblem(const std::vector<Invoice>& invoices) {
  if (invoices.empty()) return "";
  const std::string currency = invoices.front().currency;
  for (const auto& invoice : invoices) {
    if (invoice.currency != currency) return "Choose invoices in the same currency.";
  }
  for (const auto& invoice : invoices) {
    if (customerOf(invoice) != customerOf(invoices.front())) return "Choose invoices of one customer.";
  }
  return "";
}

// The stricter check, for when the details have been read. Two customer ids decide by themselves,
// so equal names with ids 4 and 9 are refused, and equal ids pass under different names. Names
// count when neither side has an id; an id on one side alone is a mismatch.
std::string settlementCustomerProblem(const std::vector<InvoiceDetail>& details) {
  if (details.empty()) return "";
  const InvoiceDetail& first = details.front();
  for (const auto& detail : details) {
    const bool sameCustomer = first.customerId && detail.customerId ? *first.customerId == *detail.customerId
                                                                    : !first.customerId && !detail.customerId &&
                                                                          customerOf(first.invoice) == customerOf(detail.invoice);
    if (!sameCustomer) return "Choose invoices of one customer.";
  }
  return "";
}

// Prints the first invoice's customer and currency for the whole group, so it is truthful for a
// selection that passed `settlementProblem`. `total` is taken as given and not summed again.
std::string settlementLine(const std::vector<Invoice>& invoices, double total) {
  const std::string customer = invoices.empty() ? std::string() : invoices.front().customerName;
  const std::string currency = invoices.empty() ? std::string() : invoices.front().currency;
  return customer + " · " + PriceFormatter::formatIn(total, currency);
}

}  // namespace invoice_payments

// ---- recording one payment ----

namespace {

using namespace ui;
using namespace invoice_payments;
using json = nlohmann::json;

struct RecordPaymentProps {
  Invoice invoice;
  std::vector<InvoicePaymentRecord> listed;  // the invoice's payments when the dialog opened
  std::vector<PaymentMethodConfig> methods;
  std::shared_ptr<OrderRepository> repository;
  // Shared with the provider's store and not owned by the dialog, so the outcome of a payment can
  // be settled even after the dialog has closed.
  std::shared_ptr<PendingWriteKeys> keys;
  // Asks the page behind to read the invoice again. It may be empty, so it is tested before being
  // called.
  std::function<void()> reread;
};

std::string dayText(Date day) { return BusinessLocale::date(day); }

class RecordPaymentView final : public StatefulViewOf<RecordPaymentProps> {
 public:
  void initState() override {
    const auto& p = props();
    invoice_ = p.invoice;
    amount_.setText(typedNumberText(p.invoice.amountDue, 2));
    today_ = localDateOf(wallClockNow());
    receivedOn_ = today_;
    // Preselects the first method the tenant has set up; with no methods, or a first one without
    // an id, it falls back to the fixed cash type.
    method_ = p.methods.empty() || !p.methods.front().id ? std::string("t:cash") : "c:" + std::to_string(*p.methods.front().id);
  }

  Node build(BuildContext& context) override {
    const auto& p = props();
    const Invoice& invoice = invoice_;
    const Theme& theme = context.theme();
    // Parsed on each build, since typing calls setState. Unreadable text yields no value and the
    // message "Enter an amount", but the field hides the error while it is still empty, so
    // clearing it does not show a complaint.
    const std::optional<double> value = readCashAmount(amount_.text());
    std::string error = value ? amountError(*value, invoice.amountDue) : std::string("Enter an amount");
    std::vector<DropdownOption> options;
    for (const auto& method : p.methods) {
      if (method.id) options.push_back({.value = "c:" + std::to_string(*method.id), .label = PaymentMethodUtils::configLabel(method)});
    }
    // Reached when no method has an id, which includes a failed read of the methods: the list is
    // then empty and a payment can still be recorded by its type.
    if (options.empty()) {
      for (const auto& [type, label] : fixedMethodTypes()) options.push_back({.value = "t:" + type, .label = label});
    }
    const std::string customer = trimText(invoice.customerName).empty() ? "Customer" : invoice.customerName;
    Nodes spinner;
    if (saving_) spinner.push_back(CircularProgress{.size = 16, .strokeWidth = 2});
    Node body = formDialogBody(
        context, "payments", "Record payment - " + invoice.invoiceNumber,
        Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
               .children = {Text{.text = customer + " owes " + PriceFormatter::format(invoice.amountDue) + " of " +
                                         PriceFormatter::format(invoice.totalAmount) + ".",
                                 .style = {.size = 13, .color = theme.colors.onSurfaceVariant}},
                            TextField{.key = "invoice-payment-amount", .controller = &amount_, .label = "Amount received",
                                      .error = amount_.text().empty() ? std::string() : error,
                                      .prefix = PriceFormatter::inputPrefix().empty() ? Node{} : Node(Text{.text = PriceFormatter::inputPrefix()}),
                                      .suffix = PriceFormatter::inputSuffix().empty() ? Node{} : Node(Text{.text = PriceFormatter::inputSuffix()}),
                                      .enabled = !saving_, .autofocus = true, .selectAllOnFocus = true, .filters = {numberEntryFilter()},
                                      .onChanged = [this](const std::string&) { setState(); }},
                            Button{.key = "invoice-payment-date", .label = "Received on: " + dayText(receivedOn_), .icon = "event",
                                   .variant = ButtonVariant::outlined, .onPressed = saving_ ? std::function<void()>{} : [this] { pickDate(); }},
                            Dropdown{.key = "invoice-payment-method", .value = method_, .options = std::move(options),
                                     .onChanged = [this](const std::optional<std::string>& v) {
                                       if (v) setState([&] { method_ = *v; });
                                     },
                                     .label = "Paid with", .enabled = !saving_},
                            TextField{.key = "invoice-payment-reference", .controller = &reference_, .label = "Reference (optional)",
                                      .hint = "Transaction ID, cheque number...", .enabled = !saving_},
                            TextField{.key = "invoice-payment-notes", .controller = &notes_, .label = "Notes (optional)",
                                      .enabled = !saving_, .multiline = true, .minLines = 2, .maxLines = 2}}},
        {Button{.key = "invoice-payment-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                .onPressed = saving_ ? std::function<void()>{} : [this] { closePopup(this->context()); }},
         Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
             .children = {Row{.mainAxisSize = MainAxisSize::min, .children = std::move(spinner)},
                          Button{.key = "invoice-payment-save", .label = "Record payment",
                                 .onPressed = [this] { save(); }, .enabled = ready()}}}},
        failureNotice(context, "invoice-payment-error", failure_), [this] { save(); });
    return escapeCancels(std::move(body), saving_, [this] { closePopup(this->context()); });
  }

 private:
  // The coroutine takes the view as a parameter, not a capture: parameters are copied into its
  // frame, whereas the closure is gone once pickDate returns and the date picker is still open.
  void pickDate() {
    auto pick = [](RecordPaymentView* self) -> async::Task<void> {
      const auto alive = self->lifetime();
      // Lets money be dated before the invoice, as with an advance, by up to 365 days. The upper
      // end is the day the dialog was opened, so a future date cannot be picked.
      const Date first = localDateOf(self->invoice_.invoiceDate - std::chrono::days(365));
      DatePickerOptions options{.initial = self->receivedOn_, .first = first, .last = self->today_, .title = "Received on"};
      const std::optional<Date> chosen = co_await showDatePicker(self->context(), options);
      // The view may have been destroyed while the picker was open, so `alive` is tested before
      // `self` is touched. Dismissing the picker leaves the earlier date in place.
      if (!alive.alive() || !chosen) co_return;
      self->setState([&] { self->receivedOn_ = *chosen; });
    };
    ui::spawnFor(*this, pick(this), "payment date");
  }

  // Whether the payment may be recorded: an amount above nothing and within what is due, and no save on its way.
  bool ready() const {
    const auto value = readCashAmount(amount_.text());
    // Checked against `invoice_`, which can be replaced after a failed save, so an amount accepted
    // before may no longer be. Zero shows no error text but still keeps the button off.
    return !saving_ && value && *value > 0 && amountError(*value, invoice_.amountDue).empty();
  }

  // "Record payment", and Enter in a one-line field: nothing unless `ready`.
  void save() {
    if (!ready()) return;
    const double value = *readCashAmount(amount_.text());
    // `saving_` is set before the task is spawned, so a second press or Enter finds `ready` false
    // and cannot start another payment alongside the first.
    setState([&] {
      saving_ = true;
      failure_.reset();
    });
    ui::spawnFor(*this, send(this, value), "invoice payment");
  }

  // Sends one payment and decides whether the dialog closes or stays. The repository, the keys and
  // `reread` are copied into the coroutine's frame at the start because the view, and its props
  // with it, may be gone after an await.
  static async::Task<void> send(RecordPaymentView* self, double amount) {
    const ui::PopupHold heldOpen(self->context());
    const auto alive = self->lifetime();
    const auto& p = self->props();
    const std::int64_t invoiceId = self->invoice_.id;
    auto repository = p.repository;
    auto keys = p.keys;
    const std::function<void()> reread = p.reread;
    // One pending payment per invoice. The "payment:" prefix also selects the key's form in
    // `PendingWriteKeys::attempt`, so the two must change together.
    const std::string write = "payment:" + std::to_string(invoiceId);
    InvoicePayment payment{.amount = roundMoney(amount), .paidOn = localMidnight(self->receivedOn_)};
    // A configured method sends its type, id and label, so the payment keeps the name the user
    // saw. A fixed type has just its code: substr(2) turns "t:cash" into "cash".
    if (self->method_.starts_with("c:")) {
      for (const auto& method : p.methods) {
        if (method.id && "c:" + std::to_string(*method.id) == self->method_) {
          payment.paymentMethod = method.methodType;
          payment.paymentMethodConfigId = method.id;
          payment.paymentMethodName = PaymentMethodUtils::configLabel(method);
        }
      }
    } else {
      payment.paymentMethod = self->method_.substr(2);
      payment.paymentMethodName = "";
    }
    payment.reference = trimText(self->reference_.text());
    payment.notes = trimText(self->notes_.text());
    // What the attempt is judged by: the fields the user can change, in the form they are sent.
    // The date goes in as a plain day and the method keeps its prefix, so a fixed "t:card" differs
    // from a configured "c:3".
    const json content{{"amount", payment.amount}, {"paid_on", formatLocalDate(payment.paidOn)}, {"method", self->method_},
                       {"reference", trimText(self->reference_.text())}, {"notes", trimText(self->notes_.text())}};
    const WriteKey::Attempt attempt = keys->attempt(write, content);
    // Nothing is sent on this pass. Settling as recorded drops the old key, so pressing save
    // again, once the user has looked at the invoice, counts as a new payment.
    if (attempt.readBackFirst) {
      // The payment sent before may have been booked: the invoice, read again, shows whether it was.
      keys->settle(write, WriteOutcome::recorded);
      self->setState([&] {
        self->saving_ = false;
        self->failure_ = kCreateMayHaveBeenRecorded;
      });
      if (reread) reread();
      co_return;
    }
    payment.clientKey = attempt.key;
    // Kept aside because `payment` is moved into the call below, and both values are needed later
    // to recognise this payment among those on the invoice.
    const double booked = payment.amount;
    const std::string bookedReference = payment.reference.value_or("");
    std::optional<InvoiceDetail> detail;
    std::exception_ptr failure;
    // The exception is stored and dealt with after the block because C++ does not allow co_await
    // inside a catch handler, and the recovery below has to read the invoice again.
    try {
      detail = co_await repository->recordInvoicePayment(invoiceId, std::move(payment));
    } catch (...) {
      failure = std::current_exception();
    }
    // Settled before the lifetime check on purpose: the key store outlives the dialog, and
    // returning first would leave the key pending although the outcome is known.
    keys->settle(write, failure);
    if (!alive.alive()) co_return;
    if (detail) {
      closePopup(self->context(), *detail);
      co_return;
    }
    // Perhaps booked, or refused because the invoice moved on elsewhere (a 409): the page behind reads it again.
    const bool readAgain = failureLeavesPageStale(failure);
    const bool unknown = writeOutcomeOf(failure) == WriteOutcome::unknown;
    self->setState([&] {
      self->saving_ = false;
      self->failure_ = writeFailureText(failure, "");
    });
    // A failure that leaves the page up to date ends here, with the dialog open, its text shown
    // and the input kept for another try.
    if (!readAgain) co_return;
    if (reread) reread();
    // What is owed now, as the server holds it: the dialog's line and its amount check follow it.
    std::optional<InvoiceDetail> now;
    // Failing to read the invoice is logged and not shown, so it does not replace the payment's
    // own failure text. `now` then stays empty and the dialog remains as it was.
    try {
      now = co_await repository->getInvoiceDetail(invoiceId);
    } catch (const std::exception& error) {
      async::logWarning("invoice payment: reading the invoice again failed: {}", error.what());
    }
    if (!alive.alive() || !now) co_return;
    // One more payment of this amount and reference than when the dialog opened is this one: it was booked,
    // and the dialog closes rather than offering it again.
    auto same = [&](const InvoicePaymentRecord& paid) {
      // The tolerance is below half a cent, so 50.00 matches 50.00 despite rounding noise but not
      // 50.01.
      return std::fabs(paid.amount - booked) < 0.004 && paid.reference == bookedReference;
    };
    // Counts are compared because an equal payment may have been there before: one of 50.00 with
    // reference A1 at opening and two now means this one was booked. A refusal skips the test, as
    // a matching payment would then be someone else's. Without an extra entry the key stays
    // pending, so a retry is still tied to this attempt.
    if (unknown && entriesLike(now->payments, same) > entriesLike(self->props().listed, same)) {
      keys->settle(write, WriteOutcome::recorded);
      closePopup(self->context(), *now);
      co_return;
    }
    // The typed amount is left alone but checked against the new figure: if 80 was due and 30 is
    // now, a typed 80 shows "More than is owed" and the button goes off.
    self->setState([&] { self->invoice_ = now->invoice; });
  }

  TextController amount_;
  TextController reference_;
  TextController notes_;
  Date today_{};
  Date receivedOn_{};
  // "c:" and a configured method's id, or "t:" and a fixed type's code. The prefix keeps the two
  // kinds apart in one dropdown value.
  std::string method_;
  bool saving_ = false;
  std::optional<std::string> failure_;  // why the last save failed, said above the buttons
  Invoice invoice_;                     // as opened, then as read again after a refusal or an unknown outcome
};

// ---- settling several invoices ----

class SettlementView final : public StatefulViewOf<SettlementDialogRequest> {
 public:
  void initState() override {
    invoices_ = props().invoices;
    // Holds the bare id without a prefix, as this dialog has no fixed types to tell apart. With no
    // usable first method it stays empty and nothing is preselected.
    if (!props().methods.empty() && props().methods.front().id) method_ = std::to_string(*props().methods.front().id);
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    std::vector<DropdownOption> options;
    for (const auto& method : props().methods) {
      if (method.id) options.push_back({.value = std::to_string(*method.id), .label = PaymentMethodUtils::configLabel(method)});
    }
    Nodes content{Text{.text = settlementLine(invoices_, total()), .style = {.size = 13, .color = theme.colors.onSurfaceVariant}},
                  Dropdown{.key = "settle-method", .value = method_, .options = std::move(options),
                           .onChanged = [this](const std::optional<std::string>& v) { setState([&] { method_ = v; }); },
                           .label = "Payment method", .enabled = !saving_},
                  TextField{.key = "settle-reference", .controller = &reference_, .label = "Receipt reference (optional)",
                            .enabled = !saving_, .maxLength = 120}};
    if (!error_.empty()) {
      content.push_back(dialogFailure(theme, "settle-error", error_));
    }
    Node body = formDialogBody(
        context, "payments", "Pay " + countText(invoices_.size(), "invoice"),
        Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
        {Button{.key = "settle-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                .onPressed = saving_ ? std::function<void()>{} : [this] { closePopup(this->context(), false); }},
         Button{.key = "settle-save", .label = saving_ ? "Recording..." : "Record payment",
                .onPressed = saving_ ? std::function<void()>{} : [this] { save(); }}},
        std::nullopt, [this] { save(); });
    return escapeCancels(std::move(body), saving_, [this] { closePopup(this->context(), false); });
  }

 private:
  // Adds up `invoices_` as they stand now, so the line in the dialog and the comparison in `send`
  // follow the last reread.
  double total() const {
    double sum = 0;
    for (const auto& invoice : invoices_) sum += invoice.amountDue;
    return sum;
  }

  void save() {
    // Needed although the button is disabled while saving: the dialog body also receives this
    // method as its submit action.
    if (saving_) return;
    setState([&] {
      saving_ = true;
      error_.clear();
    });
    ui::spawnFor(*this, send(this), "invoice settlement");
  }

  // Rereads the invoices, sends if the total still matches what the user saw, and reports the
  // result. The callbacks are copied first because they may be needed after the view has gone;
  // `request` refers to the view's props, so after an await it is used once `alive` has been
  // checked.
  static async::Task<void> send(SettlementView* self) {
    const ui::PopupHold heldOpen(self->context());
    const auto alive = self->lifetime();
    const SettlementDialogRequest& request = self->props();
    auto reread = request.reread;
    auto deliver = request.send;
    auto mayHaveBeenRecorded = request.mayHaveBeenRecorded;
    // The total the user agreed to, taken before the reread replaces the invoices.
    const double shown = self->total();
    std::vector<Invoice> before = self->invoices_;
    std::string failure;
    bool sent = false;
    bool unknown = false;
    bool sending = false;  // past the reread and the checks: a failure now is the settlement's own
    try {
      // What is owed now, not what the list held when the invoices were ticked.
      std::vector<Invoice> fresh = co_await reread(std::move(before));
      // Leaving while the amounts are still being read sends nothing, since this check comes
      // before the settlement is built.
      if (!alive.alive()) co_return;
      self->invoices_ = fresh;
      // With 300 shown and 250 after the reread, nothing is sent and the dialog shows 250 with the
      // message. The next press compares against 250 and goes through if that still holds.
      if (std::fabs(self->total() - shown) > 0.001) {
        failure = "The amounts due have changed. Check the total and record the payment again.";
      } else {
        // The key belongs to the request, not to the press, so trying again from the same dialog
        // sends the same key.
        InvoiceSettlement settlement{.invoices = std::move(fresh), .clientKey = request.clientKey,
                                     .reference = trimText(self->reference_.text())};
        for (const auto& method : request.methods) {
          if (method.id && self->method_ && std::to_string(*method.id) == *self->method_) {
            settlement.paymentMethod = method.methodType;
            settlement.paymentMethodConfigId = method.id;
          }
        }
        // Separates the two stages for the catch below: an error before this point comes from the
        // reread, when nothing was sent, and must not be reported as a payment that may have been
        // recorded.
        sending = true;
        co_await deliver(std::move(settlement));
        sent = true;
      }
    } catch (const std::exception& error) {
      failure = sending ? writeFailureText(error) : failureText(error);
      unknown = sending && writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    }
    // Called before the lifetime check, so the caller hears of a possibly recorded settlement even
    // when the dialog is already gone.
    if (unknown && mayHaveBeenRecorded) mayHaveBeenRecorded();
    if (!alive.alive()) co_return;
    if (sent) {
      closePopup(self->context(), true);
      co_return;
    }
    self->setState([&] {
      self->saving_ = false;
      self->error_ = failure;
    });
  }

  std::vector<Invoice> invoices_;
  std::optional<std::string> method_;
  TextController reference_;
  std::string error_;
  bool saving_ = false;
};

}  // namespace

// Reads the payment methods and then opens the dialog. It answers with the invoice as it stands
// after the payment, or with nothing when the dialog is cancelled or the page disappears during
// the read.
async::Task<std::optional<InvoiceDetail>> showRecordInvoicePaymentDialog(BuildContext& context, async::LifetimeToken alive,
                                                                         Invoice invoice, std::vector<InvoicePaymentRecord> listed,
                                                                         std::function<void()> reread) {
  state::Container& container = containerOf(context);
  auto repository = container.read(orderRepositoryProvider);
  auto keys = container.read(pendingInvoiceWritesProvider);
  // Takes shared ownership of the notifier so that it cannot be destroyed while its payment
  // methods are being awaited.
  auto notifier = std::static_pointer_cast<TenantConfigNotifier>(container.read(tenantConfigProvider.notifier()).shared_from_this());
  std::vector<PaymentMethodConfig> active;
  try {
    for (auto& method : co_await notifier->getPaymentMethods()) {
      if (method.isActive) active.push_back(std::move(method));
    }
  } catch (...) {
    // Drops a partly filled list, so a failed read leads cleanly to the fixed types and does not
    // prevent recording the payment.
    active.clear();
  }
  // `context` belongs to the calling page and may be dangling after the await above, so it is not
  // used again unless the token says the page is alive.
  if (!alive.alive()) co_return std::nullopt;
  RecordPaymentProps props{.invoice = std::move(invoice), .listed = std::move(listed), .methods = std::move(active), .repository = repository, .keys = keys,
                           .reread = std::move(reread)};
  ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 560.0};
  auto builder = [props](BuildContext&) -> Node { return view<RecordPaymentView>(props); };
  co_return co_await showResponsiveDialog<InvoiceDetail>(context, options, builder);
}

async::Task<bool> showSettlementDialog(BuildContext& context, SettlementDialogRequest request) {
  ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 520.0};
  // The request is captured by value, so the builder does not depend on this function's parameter
  // when it is run.
  auto builder = [request](BuildContext&) -> Node { return view<SettlementView>(request); };
  const std::optional<bool> done = co_await showResponsiveDialog<bool>(context, options, builder);
  // A dialog closed without an answer counts as not recorded. False therefore also covers
  // cancelling after an unknown outcome, which the caller learns of through `mayHaveBeenRecorded`.
  co_return done.value_or(false);
}
