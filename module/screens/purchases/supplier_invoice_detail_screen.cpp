/*
 * Draws the page of one supplier bill and runs its two writes, a status change and a payment.
 * build watches the bill and its payments and passes the loaded bill to the header, the tabs and
 * the action bar, whose buttons start updateStatus or recordPayment as coroutines. recordPayment
 * opens a dialog that checks the form and hands it back as JSON, through a callback, to
 * sendPayment. Both writes share acting_, so one in flight disables the other, and both call
 * refreshData when the bill may have changed instead of patching the figures shown. A coroutine
 * that uses the page after a wait takes a lifetime token first and checks it afterwards.
 */
#include "screens/purchases/supplier_invoice_detail_screen.hpp"

#include <chrono>
#include <cstdio>

#include "core/utils/write_key.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/purchases/supplier_bill.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/local_time.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/supplier_bills_provider.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/purchases/record_payment_screen.hpp"
#include "screens/purchases/supplier_bill_widgets.hpp"
#include "screens/purchases/supplier_payment_send.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/workflow_object_panel.hpp"
#include "core/widgets/opener_scope.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/offstage.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// Constructed during static initialisation, which is what registers the page; nothing else here
// refers to the object. The text "invoiceId" is tied to the props member of that name, so the two
// have to change together.
const ScreenRegistration<SupplierInvoiceDetailScreen> kSupplierInvoiceDetailScreen{
    ScreenModule::suppliers, recordScreen<SupplierInvoiceDetailScreen>("invoiceId", &SupplierInvoiceDetailProps::invoiceId)};

// Asked for by actionBar before it offers to dispute or reopen. Recording a payment goes by a
// separate check, so a user may have either one without the other.
constexpr const char* kChangeBills = "purchases.change_supplierinvoice";
constexpr Color kOrange = Color::rgb(0xF97316);
constexpr Color kGrey = Color::rgb(0x6B7280);

// The switch has no default, which lets a compiler that warns about unhandled enum values point
// here when a status is added.
Color statusColor(SupplierInvoiceStatus status) {
  switch (status) {
    case SupplierInvoiceStatus::pending:
      return kOrange;
    case SupplierInvoiceStatus::matched:
      return bill_ui::kBlue;
    case SupplierInvoiceStatus::partial:
      return bill_ui::kAmber;
    case SupplierInvoiceStatus::paid:
      return bill_ui::kGreen;
    // These two share red, so only the label text in the header tells them apart.
    case SupplierInvoiceStatus::disputed:
    case SupplierInvoiceStatus::overdue:
      return bill_ui::kRed;
  }
  // Reached only by a value that has no case above; it also gives the function a result on every
  // path.
  return kGrey;
}

// Picks one of three banners from the matching state. The variance is taken from the bill, not
// worked out here, and its sign matters: the "over" banner prints it as it is, while the last one
// negates it. Missing figures count as 0, and detailsTab calls this only when the bill has a
// matching state.
Node matchCard(const SupplierInvoice& bill) {
  const double received = bill.matchingReceivedTotal.value_or(0);
  const double invoiced = bill.matchingInvoicedTotal.value_or(0);
  const double variance = bill.matchingVariance.value_or(0);
  const std::string state = bill.matchingState.value_or("");
  if (state == "matched") {
    return bill_ui::banner("bill-match-card", bill_ui::kGreen, "verified",
                           "Billed " + PriceFormatter::format(invoiced) + " for " + PriceFormatter::format(received) + " received.",
                           "Matches the goods received");
  }
  // With 1200 billed, 1000 received and a variance of 200, the text says 200 more was billed than
  // received.
  if (state == "over") {
    return bill_ui::banner("bill-match-card", bill_ui::kRed, "warning",
                           "Bills total " + PriceFormatter::format(invoiced) + " but only " + PriceFormatter::format(received) +
                               " was received (" + PriceFormatter::format(variance) +
                               " more). Check with the supplier, or dispute the invoice.",
                           "Billed more than was received");
  }
  // Any state other than "matched" and "over" ends here, an empty one included. The variance is
  // expected to be negative: 600 billed of 1000 received with a variance of -400 reads as 400 not
  // billed yet.
  return bill_ui::banner("bill-match-card", bill_ui::kBlue, "info",
                         PriceFormatter::format(invoiced) + " billed of " + PriceFormatter::format(received) + " received - " +
                             PriceFormatter::format(-variance) + " not billed yet.",
                         "Part of the delivery is billed");
}

// Builds one payment's card in up to three parts: number, date and amount, then the method with
// its reference, then the notes. Absent references and notes leave no gap, because their nodes are
// added only when there is a value.
Node paymentCard(BuildContext& context, const PurchasePayment& payment) {
  const Theme& theme = context.theme();
  // The icon and the label are both looked up by the wire text, so the enum is converted once
  // here.
  const std::string method(purchasePaymentMethodTable.wire(payment.paymentMethod));
  Nodes methodRow{Icon{.name = PaymentMethodUtils::icon(method), .size = 14, .color = theme.colors.onSurfaceVariant},
                  Text{.text = PaymentMethodUtils::label(method), .style = {.size = 12}}};
  if (payment.referenceNumber) {
    // Expanded with a single line holds a long reference to the width left beside the method.
    methodRow.push_back(Expanded{.child = Text{.text = "Ref: " + *payment.referenceNumber, .style = {.size = 12}, .maxLines = 1}});
  }
  Nodes column{Row{.gap = 8,
                   .children = {Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = payment.paymentNumber, .style = {.size = 14, .weight = 600}},
                                                                      Text{.text = BusinessLocale::date(localDateOf(payment.paymentDate)),
                                                                           .style = {.size = 11, .color = theme.colors.onSurfaceVariant}}}}},
                                Box{.padding = EdgeInsets::symmetric(8, 4), .color = bill_ui::kGreen.withOpacity(0.1),
                                    .radius = BorderRadius::all(12),
                                    .child = Text{.text = PriceFormatter::format(payment.amount),
                                                  .style = {.size = 12, .weight = 700, .color = bill_ui::kGreen}}}}},
               Row{.gap = 6, .children = std::move(methodRow)}};
  if (payment.notes) column.push_back(Text{.text = *payment.notes, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}});
  // The key comes from the payment's id: 12 gives "bill-payment-12", a payment still queued under
  // -3 gives "bill-payment--3", and one without an id gives "bill-payment-0".
  return Box{.key = Key("bill-payment-" + std::to_string(payment.id.value_or(0))),
             .padding = EdgeInsets::all(12),
             .margin = EdgeInsets::only(0, 0, 0, 8),
             .color = theme.colors.surface,
             .border = {.color = theme.colors.outline.withOpacity(0.5), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

// Turns the loading, failed and loaded states of the payments into the tab's content. A failure
// here stays inside the tab, so the bill's own figures and actions remain usable.
Node paymentsTab(BuildContext& context, const state::AsyncValue<std::vector<PurchasePayment>>& payments) {
  const Theme& theme = context.theme();
  return payments.when(
      [&](const std::vector<PurchasePayment>& list) -> Node {
        // An empty list is a successful answer, so it gets a hint of its own and not the spinner
        // or the error.
        if (list.empty()) {
          return Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                        .children = {Icon{.name = "payments", .size = 40, .color = theme.colors.onSurfaceVariant},
                                                     Text{.text = "No payments recorded", .style = {.size = 16}},
                                                     Text{.text = "Record a payment to reduce the amount due",
                                                          .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}};
        }
        Nodes cards;
        for (const PurchasePayment& payment : list) cards.push_back(paymentCard(context, payment));
        return Scroll{.padding = EdgeInsets::all(12),
                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(cards)}};
      },
      [&](std::exception_ptr, const std::string&) -> Node {
        // There is no retry button here; the refresh button in the app bar does that work, since
        // refreshData invalidates the payments as well.
        return Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Icon{.name = "error_outline", .size = 40, .color = theme.colors.error},
                                                   Text{.text = "Failed to load payments"}}}};
      },
      []() -> Node { return Center{.child = CircularProgress{}}; });
}

// ---- the one-bill payment dialog ----

struct RecordPaymentDialogProps {
  std::int64_t invoiceId = 0;
  SheetSave save;  // sent with the dialog open: a failure is said inside it and keeps what was typed
};

// The form for paying one bill. loadInvoice supplies the limit and the suggested amount, submit
// checks the input, and props().save carries the result to the page. The saving flag, the failure
// text and saveWhileOpen come from the base classes. The dialog sends nothing itself, so the write
// key stays with the page and outlives a closed dialog.
class RecordPaymentDialog final : public SaveSheet<RecordPaymentDialogProps, ConsumerStatefulViewOf<RecordPaymentDialogProps>> {
 public:
  // The date has to be set before the first build, which formats it into the date field. The bill
  // is read in a later turn of the loop, and the token covers a dialog closed before that turn
  // comes.
  void initState() override {
    paymentDate_ = wallClockNow();
    async::Loop::current().post([this, alive = lifetime()] {
      if (alive.alive()) spawnFor(*this, loadInvoice(), "the bill of the payment dialog");
    });
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // The formatter may put the currency before or after the number. An empty string becomes an
    // empty node, so no blank affix is drawn on the unused side.
    const std::string prefix = PriceFormatter::inputPrefix();
    const std::string suffix = PriceFormatter::inputSuffix();
    Nodes fields{
        TextField{.key = "bill-pay-amount", .controller = &amount_, .label = "Payment Amount *", .helper = "Maximum: " + PriceFormatter::format(maximum_),
                  .error = amountError_,
                  .prefix = prefix.empty() ? Node{} : Node{Text{.text = prefix, .style = {.color = theme.colors.onSurfaceVariant}}},
                  .suffix = suffix.empty() ? Node{} : Node{Text{.text = suffix, .style = {.color = theme.colors.onSurfaceVariant}}},
                  .prefixIcon = "payments", .enabled = !saving_, .autofocus = true, .selectAllOnFocus = true,
                  .filters = {numberEntryFilter()},
                  .action = TextInputAction::next},
        Row{.gap = 8,
            .children = {Expanded{.child = TextField{.key = "bill-pay-date", .controller = &dateText_, .label = "Payment Date", .readOnly = true}},
                         IconButton{.key = "bill-pay-date-pick", .icon = "calendar_today",
                                    .onPressed = [this] { spawnFor(*this, pickDate(), "the payment date"); }, .tooltip = "Pick the date"}}},
        Dropdown{.key = "bill-pay-method", .value = method_, .options = bill_ui::paymentMethodOptions(),
                 .onChanged = [this](const std::optional<std::string>& value) {
                   // A change reported without a value is ignored, so method_ always holds a
                   // method to send, starting from "cash".
                   if (value) setState([&] { method_ = *value; });
                 },
                 .label = "Payment Method"},
        TextField{.key = "bill-pay-reference", .controller = &reference_, .label = "Reference Number", .enabled = !saving_,
                  .action = TextInputAction::next},
        TextField{.key = "bill-pay-notes", .controller = &notes_, .label = "Notes", .enabled = !saving_, .multiline = true,
                  .minLines = 2, .maxLines = 2}};
    // Added after the inputs, so a failed save is explained just above the buttons while the typed
    // values stay in their controllers.
    if (failure_) fields.push_back(dialogFailure(theme, "bill-pay-failure", *failure_));
    // The read-only field is rewritten from paymentDate_ on each build, so paymentDate_ is the
    // only source of the date and pickDate has no text to update. The field was given a pointer to
    // this controller, so setting the text after creating the field still takes effect.
    dateText_.setText(BusinessLocale::date(localDateOf(paymentDate_)));
    // Both buttons are disabled while saving_ is set, so Cancel cannot close the dialog in the
    // middle of a write and hide its answer.
    return AlertDialog{
        .title = "Record Payment",
        .content = Box{.width = 400, .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}},
        .actions = {Button{.key = "bill-pay-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "bill-pay-submit", .label = "Record Payment", .onPressed = [this] { submit(); },
                           .enabled = !saving_, .loading = saving_}}};
  }

 private:
  // Reads the bill to learn how much may be paid. The result is declared outside the try block so
  // that a failed read and a bill that was not found end up the same way, as an empty optional.
  async::Task<void> loadInvoice() {
    const auto alive = lifetime();
    std::optional<SupplierInvoice> bill;
    try {
      auto next = read(supplierInvoiceDetailProvider(props().invoiceId).future());
      bill = co_await std::move(next);
    } catch (const std::exception&) {
      // The maximum stays 0: no amount passes until the bill can be read.
    }
    if (!alive.alive() || !bill) co_return;
    // Suggests paying the whole amount due. The field selects its text on focus, so typing a part
    // payment replaces the suggestion.
    amount_.setText(typedNumberText(bill->amountDue, 2));
    // Inside setState because the helper text under the amount shows the maximum and has to be
    // drawn again.
    setState([&] { maximum_ = bill->amountDue; });
  }

  async::Task<void> pickDate() {
    const auto alive = lifetime();
    const std::optional<Date> picked = co_await pickPaymentDay(context(), paymentDate_);
    // No date comes back when the picker is dismissed, and the earlier choice then stands.
    if (!alive.alive() || !picked) co_return;
    // Stores noon of the chosen day, not midnight, so a shift of an hour cannot move it to a
    // neighbouring day: 5 March becomes 12:00 on 5 March, and 11:00 or 13:00 is still 5 March.
    setState([&] { paymentDate_ = localMidnight(*picked) + std::chrono::hours(12); });
  }

  // Checks in order: a save already running, an empty amount, then a bad or excessive one. An
  // empty amount is marked on the field itself, while the other problems appear in a snack bar.
  // Nothing is sent unless all three checks pass.
  void submit() {
    if (saving_) return;
    if (amount_.text().empty()) {
      setState([&] { amountError_ = "Required"; });
      return;
    }
    // Clears an earlier "Required" before the next check, so the field does not go on claiming to
    // be empty once it has text.
    setState([&] { amountError_.clear(); });
    // Until the bill is loaded maximum_ is 0, so a typed 50 is refused here as above the limit.
    if (auto problem = billPaymentAmountProblem(amount_.text(), maximum_)) {
      AppSnackBar::showError(context(), *problem);
      return;
    }
    // The fallback of 0 cannot be reached, because the check above read the same text and found it
    // greater than 0. The date goes as a calendar day without a time, and a blank reference or
    // note goes as an empty string.
    json result{{"invoice_id", props().invoiceId},
                {"amount", readTypedAmount(amount_.text()).value_or(0)},
                {"payment_date", formatIsoDate(localDateOf(paymentDate_))},
                {"payment_method", method_},
                {"reference_number", reference_.text()},
                {"notes", notes_.text()}};
    // Behind props().save is the page's sendPayment. Text that it returns is the failure to show
    // in this dialog; no text means there is nothing left to say here.
    spawnFor(*this, saveWhileOpen(props().save, std::move(result), true), "the bill's payment");
  }

  TextController amount_;
  TextController reference_;
  TextController notes_;
  TextController dateText_;
  Timestamp paymentDate_{};
  std::string method_ = "cash";
  // The most that may be paid, taken from the amount due when the dialog reads the bill.
  double maximum_ = 0;
  std::string amountError_;
};

}  // namespace

// Returns the reason an amount is refused, or nothing when it may be sent. With a maximum of 250,
// typing 250 passes and settles the bill, while 250.01 is refused. Text that yields no number
// counts as 0 and is refused as well.
std::optional<std::string> billPaymentAmountProblem(const std::string& typed, double maximum) {
  const double amount = readTypedAmount(typed).value_or(0);
  // Written as a negated comparison so that a NaN, for which every ordering comparison is false,
  // is refused too.
  if (!(amount > 0)) return std::string("Please enter a valid amount");
  if (amount > maximum) return "Amount cannot exceed " + PriceFormatter::format(maximum);
  return std::nullopt;
}

// An error that is absent, or that has no text left once its prefix is removed, gets the general
// sentence, so the user never sees an empty message.
std::string paymentFailureMessage(const std::optional<std::string>& writeError) {
  const std::string failure = withoutExceptionPrefix(writeError.value_or(""));
  return failure.empty() ? std::string("Failed to record payment") : failure;
}

// A payment kept on the device carries the temporary (negative) id it was queued under.
bool paymentWaitsOnDevice(const PurchasePayment& payment) { return payment.id && *payment.id < 0; }

// A payment queued on the device, with an id such as -7, must not be announced as recorded, so the
// wording depends on the sign of the id.
std::string paymentRecordedMessage(const PurchasePayment& payment) {
  return savedOrKeptText(paymentWaitsOnDevice(payment), "Payment recorded successfully");
}

// The payment key is made once for the page and not for each dialog, so a dialog closed after a
// lost answer and opened again still sends under the same key. The first refresh waits for a later
// turn of the loop, after initialisation has returned.
void SupplierInvoiceDetailScreen::initState() {
  paymentKey_ = PurchasesRepository::writeKey("purchase_payment");
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) refreshData();
  });
}

// Invalidates what the page shows so that the providers watched in build read it again. Opening,
// retrying, refreshing by hand and finishing a write all come through here, so a provider added to
// the page belongs in this list.
void SupplierInvoiceDetailScreen::refreshData() {
  const std::int64_t id = props().invoiceId;
  invalidate(supplierInvoiceDetailProvider(id));
  invalidate(invoicePaymentsProvider(id));
  // The type, model and id must match those given to the workflow panel in build; otherwise
  // another query is invalidated and the panel keeps its old contents.
  invalidate(workflowInstancesProvider(workflowPanelQuery("supplier_invoice", "supplierinvoice", id)));
  // The summary is not tied to one bill, so this also renews it for other screens that watch it.
  invalidate(workflowSummaryProvider);
}

void SupplierInvoiceDetailScreen::goBack() { closePageOr(context(), "/purchases/invoices"); }

// Confirms, sends and reports a change of status. acting_ is set only after the user confirms, so
// a cancelled dialog leaves nothing to undo.
async::Task<void> SupplierInvoiceDetailScreen::updateStatus(std::string status) {
  if (acting_) co_return;
  const auto alive = lifetime();
  // Completes the question "Do you want to ...?". The action bar passes only "disputed" and
  // "pending"; another status such as "matched" would read "change this invoice status to
  // MATCHED".
  std::string words = status == "disputed" ? "mark this invoice as disputed"
                      : status == "pending" ? "reopen this invoice for processing"
                                            : "change this invoice status to " + upperAscii(status);
  ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  OverlayBuilder builder = [words](BuildContext& c) -> Node {
    return AlertDialog{.title = "Update Invoice Status",
                       .content = Text{.text = "Do you want to " + words + "?"},
                       .actions = {Button{.key = "bill-status-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "bill-status-confirm", .label = "Confirm", .onPressed = [&c] { closePopup(c, true); }}}};
  };
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
  // Comparing with true treats a dismissed dialog, which gives no answer, like Cancel. acting_ is
  // tested again because another write may have begun while the question was open.
  if (!alive.alive() || answer != true || acting_) co_return;
  setState([&] { acting_ = true; });
  SupplierInvoicesNotifier& invoices = read(supplierInvoicesProvider.notifier());
  // Holds the notifier through the wait, so it still exists when its outcome is read below even if
  // its provider has been disposed of meanwhile.
  auto keep = invoices.shared_from_this();
  // The attempt is looked up by status, so disputing and reopening are tracked apart from each
  // other.
  const bool done = co_await invoices.updateInvoiceStatus(props().invoiceId, status, decisions_.attempt(status));
  if (!alive.alive()) co_return;
  // Reports the outcome under the same status that was passed to attempt. It has to come after the
  // lifetime check, since decisions_ belongs to the page.
  decisions_.settle(status, invoices.lastWriteOutcome());
  setState([&] { acting_ = false; });
  if (!done) {
    // With a lost answer the change may still have been made, so the message differs from the one
    // for a plain refusal.
    const bool unknown = invoices.lastWriteOutcome() == WriteOutcome::unknown;
    AppSnackBar::showError(context(), writeFailureText(unknown, "Failed to update status"));
    // A failure normally leaves the page as it is; the bill is read again only when the kind of
    // failure suggests that the figures shown are out of date.
    if (failureLeavesPageStale(invoices.lastWriteFailure())) refreshData();
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Invoice status updated");
  refreshData();
}

// Only opens the dialog and wires it to sendPayment. acting_ is not set here but in sendPayment,
// so the page is not marked busy while the user is still typing.
async::Task<void> SupplierInvoiceDetailScreen::recordPayment() {
  if (acting_) co_return;
  const auto alive = lifetime();
  const std::int64_t id = props().invoiceId;
  // The payment goes while the dialog is open: a refusal is said inside it, which keeps what was typed.
  SheetSave save = [this, alive](json payment) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    co_return co_await sendPayment(std::move(payment));
  };
  // The dialog reads the bill through the page's providers and shows its refusals itself.
  OverlayBuilder builder = [id, save, scope = openerProviders(context())](BuildContext&) -> Node {
    // The dialog has its own snack bar host, so the messages of its submit check show with the
    // dialog and not on the page beneath it. The scope gives the dialog the providers of the page
    // that opened it.
    return SnackBarHost{.child = scope(view<RecordPaymentDialog>(RecordPaymentDialogProps{.invoiceId = id, .save = save}))};
  };
  ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  // The dialog's result is not needed: by the time it closes after a payment, sendPayment has
  // already shown the message and refreshed the page.
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

// Sends the dialog's payment and decides what the dialog does next: returned text is shown in it
// and keeps it open, and an empty result leaves it nothing to show.
async::Task<std::optional<std::string>> SupplierInvoiceDetailScreen::sendPayment(json payment) {
  if (acting_) co_return std::nullopt;
  const auto alive = lifetime();
  const std::int64_t id = props().invoiceId;
  setState([&] { acting_ = true; });
  // The same payment entered again after an unknown outcome goes under the key it went under before; a
  // changed one waits until the bill read back says whether the first was recorded.
  auto payments = std::static_pointer_cast<PurchasePaymentsNotifier>(read(purchasePaymentsProvider.notifier()).shared_from_this());
  // The key, the amount due before the payment and the amount sent are page members, so they last
  // from one attempt to the next. That lets a later attempt compare the bill read back with the
  // state before the first one.
  SupplierPaymentSend send{
      .alive = alive,
      .write = {.key = paymentKey_, .dueBefore = dueBefore_, .sentAmount = sentAmount_},
      .payments = payments,
      .readBack = [this, bills = read(supplierBillsRepositoryProvider), id] { return billPaymentReadBack(bills, id, dueBefore_, sentAmount_); },
      .dueNow = [this, id] {
        // Looks the bill up when called, not when the send is set up, so a refresh in between is
        // taken into account. With no bill loaded the amount due counts as 0.
        const std::optional<SupplierInvoice>* shown = read(supplierInvoiceDetailProvider(id)).valueOrNull();
        return shown && *shown ? (*shown)->amountDue : 0;
      },
      .amount = supplier_bill::amount(payment.value("amount", json()))};
  // The amount was copied out of the payment while send was being filled in, so moving the payment
  // away here is in the right order.
  const SupplierPaymentResult sent = co_await sendSupplierPayment(std::move(send), std::move(payment));
  if (!alive.alive()) co_return std::nullopt;
  // Cleared for every kind of result before any branch below, so no outcome leaves the page's
  // buttons disabled.
  setState([&] { acting_ = false; });
  using Kind = SupplierPaymentResult::Kind;
  // Only a payment made by this attempt is announced on the page; the other messages go back to
  // the dialog.
  if (sent.kind == Kind::made) showKeptOrDone(context(), sent.kept, sent.message);
  // After a lost answer the payment may be on the server, and after a conflict the bill moved on meanwhile: the
  // bill and its payments are read again, and the dialog keeps the payment (and, after a lost answer, its key).
  const bool stale = sent.leavesPageStale();
  // When the earlier attempt turns out to have been recorded, the bill has changed too, although
  // this attempt made no payment.
  if (sent.kind == Kind::made || sent.kind == Kind::earlierRecorded || stale) refreshData();
  if (sent.kind == Kind::made || sent.kind == Kind::gone) co_return std::nullopt;
  // A payment found to be recorded earlier also returns its message here, so the user learns why
  // nothing new was sent.
  co_return sent.message;
}

// Shows the bill's number, source and status above its three totals. The totals come straight from
// the bill and are not added up here.
Node SupplierInvoiceDetailScreen::header(BuildContext& context, const SupplierInvoice& bill) {
  const Theme& theme = context.theme();
  const Color tone = statusColor(bill.status);
  // A bill without a purchase order number is labelled by its goods receipt instead; the
  // information card in detailsTab chooses its label by the same test.
  const std::string source = bill.purchaseOrderNumber.empty() ? "Goods receipt: " + bill.goodsReceiptNumber : "PO: " + bill.purchaseOrderNumber;
  Nodes status{Box{.padding = EdgeInsets::symmetric(10, 4), .color = tone.withOpacity(0.1), .border = {.color = tone.withOpacity(0.3), .width = 1},
                   .radius = BorderRadius::all(20),
                   .child = Text{.key = "bill-status", .text = upperAscii(bill.statusLabel()),
                                 .style = {.size = 12, .weight = 600, .color = tone}}}};
  // The overdue tag is added beside the status and does not replace it, so a bill that is both
  // partly paid and overdue can show both facts.
  if (bill.isOverdue()) {
    status.push_back(Box{.padding = EdgeInsets::symmetric(6, 2), .color = bill_ui::kRed, .radius = BorderRadius::all(4),
                         .child = Text{.text = "OVERDUE", .style = {.size = 9, .weight = 700, .color = white}}});
  }
  // Captures the theme by reference, which is sound because it is called only while this function
  // is building its result.
  auto figure = [&](const char* label, double amount, Color colour) -> Node {
    return Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                    .children = {Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                                 Text{.text = PriceFormatter::format(amount), .style = {.size = 16, .weight = 700, .color = colour}}}}};
  };
  const Node divider = Box{.width = 1, .height = 32, .color = theme.colors.outline.withOpacity(0.4)};
  return Box{.key = "bill-header",
             .padding = EdgeInsets::all(16),
             .color = theme.colors.surface,
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {
                                 Row{.gap = 12,
                                     .children = {Box{.width = 60, .height = 60, .alignment = alignment::center, .radius = BorderRadius::all(12),
                                                      .gradient = {.colors = {Color::rgb(0x6366F1), Color::rgb(0x3B82F6)}},
                                                      .child = Icon{.name = "receipt_long", .size = 28, .color = white}},
                                                  Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                           .mainAxisSize = MainAxisSize::min,
                                                                           .children = {Text{.text = bill.invoiceNumber, .style = {.size = 18, .weight = 700}},
                                                                                        Text{.text = source, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}},
                                                  Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                         .children = std::move(status)}}},
                                 Box{.padding = EdgeInsets::all(10), .color = theme.colors.surfaceContainerHighest.withOpacity(0.5),
                                     .radius = BorderRadius::all(10),
                                     .child = Row{.children = {figure("Total Amount", bill.totalAmount, theme.colors.primary), divider,
                                                               figure("Amount Paid", bill.amountPaid, bill_ui::kGreen), divider,
                                                               figure("Amount Due", bill.amountDue, bill.amountDue > 0 ? bill_ui::kAmber : bill_ui::kGreen)}}}}}};
}

// Builds the cards from top to bottom, leaving out those that do not apply: the matching banner,
// the overdue note and the notes appear only when the bill has something for them.
Node SupplierInvoiceDetailScreen::detailsTab(BuildContext& context, const SupplierInvoice& bill) {
  Nodes children;
  if (bill.matchingState) children.push_back(matchCard(bill));
  // The singular is handled for a single day: 1 gives "1 day" and 3 gives "3 days".
  if (bill.daysOverdue > 0) {
    children.push_back(bill_ui::banner("bill-overdue-note", bill_ui::kRed, "schedule",
                                       "Overdue by " + std::to_string(bill.daysOverdue) + " day" + (bill.daysOverdue == 1 ? "" : "s") +
                                           " - " + PriceFormatter::format(bill.amountDue) + " still owed."));
  }
  const std::string source = bill.sourceNumber().empty() ? std::string("-") : bill.sourceNumber();
  children.push_back(bill_ui::card(context, "bill-info", "Invoice Information", "receipt",
                                   {bill_ui::infoRow(context, "Invoice Number", bill.invoiceNumber),
                                    bill_ui::infoRow(context, bill.purchaseOrderNumber.empty() ? "Goods Receipt" : "PO Number", source),
                                    bill_ui::infoRow(context, "Supplier", bill.supplierName),
                                    bill_ui::infoRow(context, "Reference", bill.reference.value_or("-"))}));
  const bool overdue = bill.isOverdue();
  // Counts whole days gone by since the due date: due on 10 March at 00:00 and seen on 12 March at
  // 05:00 gives 2. Before the due date the result is negative, but the row below uses it only for
  // an overdue bill.
  const auto overdueDays = std::chrono::floor<std::chrono::days>(currentTimestamp() - bill.dueDate).count();
  children.push_back(bill_ui::card(
      context, "bill-dates", "Dates", "calendar_today",
      {bill_ui::infoRow(context, "Invoice Date", BusinessLocale::date(localDateOf(bill.invoiceDate))),
       bill_ui::infoRow(context, "Due Date", bill.dueDateSent ? BusinessLocale::date(localDateOf(bill.dueDate)) : std::string("-"),
                        overdue ? std::optional<Color>(bill_ui::kRed) : std::nullopt),
       bill_ui::infoRow(context, "Days Overdue", overdue ? countText(overdueDays, "day") : std::string("Not overdue"),
                        overdue ? bill_ui::kRed : bill_ui::kGreen)}));
  const Theme& theme = context.theme();
  children.push_back(bill_ui::card(
      context, "bill-money", "Financial Summary", "payments",
      {bill_ui::infoRow(context, "Subtotal", PriceFormatter::format(bill.subtotal), theme.colors.primary),
       bill_ui::infoRow(context, "Tax Amount", PriceFormatter::format(bill.taxAmount), theme.colors.primary), Divider{},
       bill_ui::infoRow(context, "Total Amount", PriceFormatter::format(bill.totalAmount), theme.colors.primary, true),
       bill_ui::infoRow(context, "Amount Paid", PriceFormatter::format(bill.amountPaid), theme.colors.primary),
       bill_ui::infoRow(context, "Amount Due", PriceFormatter::format(bill.amountDue), bill.amountDue > 0 ? bill_ui::kAmber : bill_ui::kGreen,
                        true)}));
  if (bill.notes && !bill.notes->empty()) {
    children.push_back(bill_ui::card(context, "bill-notes", "Notes", "sticky_note_2", {Text{.text = *bill.notes, .style = {.size = 13}}}));
  }
  return Scroll{.padding = EdgeInsets::all(16),
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
}

// Chooses up to two buttons from the bill's state and the user's permissions, and returns an empty
// node when there is nothing to offer, which build tests before adding the bar.
Node SupplierInvoiceDetailScreen::actionBar(BuildContext& context, const SupplierInvoice& bill) {
  // Either condition is enough: a bill with nothing left to pay gets no actions even if its status
  // has not reached paid.
  if (bill.status == SupplierInvoiceStatus::paid || bill.amountDue <= 0) return Node{};
  // Both permissions are watched, not just read, so the bar is rebuilt when they change.
  const bool mayChange = watch(hasPermissionProvider(std::string(kChangeBills)));
  const bool mayPay = watch(canProvider(AppAction::purchasePaymentCreate));
  const Theme& theme = context.theme();
  Node first;
  Node second;
  if (bill.status == SupplierInvoiceStatus::disputed) {
    if (mayChange) {
      first = Button{.key = "bill-reopen", .label = "Reopen Invoice", .icon = "undo", .variant = ButtonVariant::outlined,
                     .onPressed = [this] { spawnFor(*this, updateStatus("pending"), "reopening a supplier bill"); },
                     .enabled = !acting_, .foreground = theme.colors.primary, .expand = true};
    }
    // A disputed bill cannot be paid from here. The disabled button says what has to happen first,
    // and reopening, which sends "pending", brings the payment button back.
    if (mayPay) second = Button{.key = "bill-pay-blocked", .label = "Resolve Dispute First", .enabled = false, .expand = true};
  } else {
    if (mayChange) {
      first = Button{.key = "bill-dispute", .label = "Dispute Invoice", .icon = "warning", .variant = ButtonVariant::outlined,
                     .onPressed = [this] { spawnFor(*this, updateStatus("disputed"), "disputing a supplier bill"); },
                     .enabled = !acting_, .foreground = bill_ui::kRed, .expand = true};
    }
    if (mayPay) {
      // The label carries the amount due, so its width varies with the figure; the layout below
      // allows for that.
      second = Button{.key = "bill-pay", .label = "Record Payment (" + PriceFormatter::format(bill.amountDue) + ")", .icon = "payment",
                      .onPressed = [this] { spawnFor(*this, recordPayment(), "paying a supplier bill"); },
                      .enabled = !acting_, .loading = acting_, .expand = true};
    }
  }
  // A user with neither permission gets no bar at all, not an empty bordered box.
  if (!first && !second) return Node{};
  // Side by side where both labels fit (the payment's carries the amount due); stacked on a narrow window.
  Node buttons = LayoutBuilder{.builder = [first, second](BuildContext&, const Constraints& c) -> Node {
    // The width is measured inside the bar's padding. At 612 the gap of 12 leaves 600, shared 1 to
    // 2, so the buttons are 200 and 400 wide. The builder holds copies of both nodes because it
    // runs after this function has returned.
    if (c.maxWidth >= 560) {
      Nodes row;
      if (first) row.push_back(Expanded{.flex = 1, .child = first});
      if (second) row.push_back(Expanded{.flex = 2, .child = second});
      return Row{.gap = 12, .children = std::move(row)};
    }
    // When stacked, the payment comes first, the reverse of the order in the row.
    Nodes column;
    if (second) column.push_back(second);
    if (first) column.push_back(first);
    return Column{.key = "bill-actions-stacked", .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
  }};
  return Box{.key = "bill-actions", .padding = EdgeInsets::all(16), .color = theme.colors.surface,
             .border = {.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .child = std::move(buttons)};
}

// Puts the page together from the state of the bill. The bill's loading and failure replace only
// the body; the app bar is built outside it, so going back and refreshing work in every state.
Node SupplierInvoiceDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const std::int64_t id = props().invoiceId;
  const auto& detail = watch(supplierInvoiceDetailProvider(id));
  // Watched here and not inside the tab, so the payments start loading along with the bill instead
  // of after it.
  const auto& payments = watch(invoicePaymentsProvider(id));
  Node body = detail.when(
      [&](const std::optional<SupplierInvoice>& found) -> Node {
        // A read that succeeds without finding a bill is told apart from a failed one and offers
        // no retry.
        if (!found) return Center{.child = Text{.key = "bill-not-found", .text = "Invoice not found"}};
        const SupplierInvoice& bill = *found;
        Nodes column{header(context, bill),
                     view<WorkflowObjectPanel>(WorkflowObjectPanelProps{.workflowType = "supplier_invoice", .model = "supplierinvoice", .objectId = id,
                                                                         .title = "Supplier invoice workflow",
                                                                         .emptyText = "This supplier invoice has no workflow instance yet.",
                                                                         .margin = EdgeInsets::only(12, 12, 12, 0)}),
                     Box{.padding = EdgeInsets::only(12, 12, 12, 0),
                         .child = TavrinTabs{.key = "bill-tabs", .selectedIndex = selectedTab_,
                                             .onChanged = [this](int index) { setState([&] { selectedTab_ = index; }); },
                                             .items = {{.label = "Details", .icon = "info_outline"}, {.label = "Payments", .icon = "payment"}},
                                             .showDescriptions = false}},
                     // Both tabs stay built, so each keeps its scroll position.
                     Expanded{.child = Stack{.fit = StackFit::expand,
                                             .children = {Offstage{.offstage = selectedTab_ != 0, .child = detailsTab(context, bill)},
                                                          Offstage{.offstage = selectedTab_ != 1, .child = paymentsTab(context, payments)}}}}};
        // The bar sits below the expanded tabs, so it stays in view while their contents scroll.
        if (Node bar = actionBar(context, bill)) column.push_back(std::move(bar));
        return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
      },
      [&](std::exception_ptr error, const std::string& failure) -> Node {
        return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                      .children = {Icon{.name = "error_outline", .size = 56, .color = theme.colors.error},
                                                   Text{.text = "Failed to load invoice", .style = {.size = 16, .weight = 600}},
                                                   Text{.text = failureReason(error, failure),
                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                   Button{.key = "bill-detail-retry", .label = "Retry", .icon = "refresh",
                                                          .onPressed = [this] { refreshData(); }}}}};
      },
      []() -> Node { return SkeletonScreen{.showHeader = true, .statCount = 3, .rowCount = 5}; });
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Invoice Details",
                                                 .leading = IconButton{.key = "bill-detail-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { goBack(); }, .tooltip = "Back"},
                                                 .actions = {WorkspaceRefreshButton{.key = "bill-detail-refresh", .icon = "refresh",
                                                                                    .tooltip = "Refresh", .onPressed = [this] { refreshData(); }}}},
                                          Expanded{.child = std::move(body)}}}};
}
