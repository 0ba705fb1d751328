/*
 * Shows one invoice with its header, action bar and four tabs, and runs the changes a user can
 * make to it. build watches invoiceDetailProvider for the id in the props; offersFor turns the
 * loaded detail, the user's rights and busy_ into buttons, and press starts the coroutine behind a
 * button. A change is sent to the server and the invoice is then read again, not patched in
 * memory. busy_ is the flag they share: while it is set, the changing actions are disabled. Action
 * coroutines take lifetime() before they first wait and test it afterwards, since the page may
 * have closed in between.
 */
#include "screens/orders/invoice_detail_screen.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/components/page_states.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/money.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/modules/sales_provider.hpp"
#include "providers/sales_operations_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "providers/tenant_read.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/sales/create_invoice_dialog.hpp"
#include "screens/orders/invoice_payments.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/correction_dialog.hpp"
#include "screens/shared/detail_page.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/share_link_sheet.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/action_bar.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using invoice_detail::Action;
using json = nlohmann::json;

// A request without a usable invoiceId becomes id 0, so the page still opens and the load decides
// what it shows. The id is part of the key: when a correction replaces invoice 7 by invoice 9, the
// key goes from "invoice-7" to "invoice-9", which marks them as two different pages.
const ScreenRegistration<InvoiceDetailScreen> kInvoiceDetailScreen{
    ScreenModule::orders, [](const ScreenRequest& request) -> Node {
      const std::int64_t id = request.id("invoiceId").value_or(0);
      return Box{.key = "invoice-" + std::to_string(id), .child = view<InvoiceDetailScreen>(InvoiceDetailProps{.invoiceId = id})};
    }};

using tones::kGreen;
using tones::kAmber;
using tones::kRed;

// These are the chip's tone names, not statuses: an overdue invoice borrows "cancelled" for its
// look, while the words on the chip come from statusLabel(). The switch has no default, so
// compilers can warn when an enumerator is added; the last return covers a value outside the enum.
const char* statusTone(InvoiceStatus status) {
  switch (status) {
    case InvoiceStatus::draft: return "draft";
    case InvoiceStatus::sent: return "pending";
    case InvoiceStatus::partiallyPaid: return "pending";
    case InvoiceStatus::paid: return "paid";
    case InvoiceStatus::overdue: return "cancelled";
    case InvoiceStatus::cancelled: return "cancelled";
    case InvoiceStatus::creditNote: return "draft";
    case InvoiceStatus::other: return "draft";
  }
  return "draft";
}

// Reads loosely shaped JSON without throwing. A missing key, a null, a fraction, a boolean or a
// nested value gives an empty string, and an integer such as 1042 gives "1042". Callers therefore
// test for empty instead of checking types.
std::string textOf(const json& map, const char* key) {
  if (!map.is_object()) return "";
  const auto found = map.find(key);
  if (found == map.end() || found->is_null()) return "";
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number_integer()) return std::to_string(found->get<long long>());
  return "";
}

// The number of a referenced invoice: an object's invoice number, or the text itself.
std::string numberOf(const json& map, const char* key) {
  if (!map.is_object()) return "";
  const auto found = map.find(key);
  if (found == map.end() || found->is_null()) return "";
  if (found->is_object()) {
    // "invoice_number" wins and "number" is asked only when it is empty, so {"number": "INV-12"}
    // still gives INV-12. A reference that is plain text or an integer falls through to textOf
    // below.
    const std::string number = textOf(*found, "invoice_number");
    return number.empty() ? textOf(*found, "number") : number;
  }
  return textOf(map, key);
}

// Waits for one change of the invoice; its failure, or none when it went through.
template <typename T>
async::Task<std::exception_ptr> attempt(async::Task<T> change) {
  std::exception_ptr failure;
  try {
    co_await std::move(change);
  } catch (...) {
    // The exception is carried out as a pointer because co_await is not allowed inside a catch
    // handler. With the failure as a plain value, callers can settle their write key first and
    // then decide what to show.
    failure = std::current_exception();
  }
  co_return failure;
}

Node totalRow(const std::string& label, const std::string& value, bool bold = false) {
  const TextStyle style{.size = bold ? 15.0 : 13.0, .weight = bold ? 700 : 500};
  return Row{.children = {Expanded{.child = Text{.text = label, .style = style}}, Text{.text = value, .style = style}}};
}

// A kind that is not listed falls back to the receipt icon, so a new kind of history entry still
// shows.
const char* activityIcon(const std::string& kind) {
  if (kind == "payment") return "payments";
  if (kind == "reversal") return "undo";
  if (kind == "paid") return "check";
  if (kind == "fiscal") return "verified";
  if (kind == "document") return "picture_as_pdf";
  return "receipt";
}

// The customer's unallocated deposit balance; 0 offline or on any failure.
const state::FutureProviderFamily<double, std::int64_t> _depositBalanceProvider{
    TenantReadOf<salesOperationsRepositoryProvider, &SalesOperationsRepository::getDepositBalance>{},
    {.name = "invoiceDepositBalance", .autoDispose = true}};

}  // namespace

std::string invoiceRoute(std::int64_t invoiceId) { return "/sales/invoices/" + std::to_string(invoiceId); }

// Keyed by invoice id, so _reload can invalidate the one invoice it shows and leave other open
// invoices alone.
const state::FutureProviderFamily<InvoiceDetail, std::int64_t> invoiceDetailProvider{
    TenantReadOf<orderRepositoryProvider, &OrderRepository::getInvoiceDetail>{}, {.name = "invoiceDetail", .autoDispose = true}};

namespace {
// Copies the request field by field into the dialog's own options. A field added to
// InvoiceDialogRequest has no effect in the dialog until it is passed on here.
async::Task<std::optional<std::int64_t>> openDirectInvoiceDialog(ui::StatefulView& opener, InvoiceDialogRequest request) {
  CreateInvoiceOptions options{.correction = std::move(request.correction),
                               .draftInvoiceId = request.draftInvoiceId,
                               .initialDraft = std::move(request.initialDraft),
                               .wrote = std::move(request.wrote)};
  co_return co_await showCreateInvoiceDialog(opener, std::move(options));
}
}  // namespace

// The dialog is reached through a provider, so the page depends on a function it can look up and
// not on the dialog itself. When `open` is empty, offersFor leaves out both editing and
// correcting, and editDraft and correctIssued return at once.
const state::StateProvider<InvoiceDialogs> invoiceDialogsProvider{
    [](state::Ref&) { return InvoiceDialogs{.open = openDirectInvoiceDialog}; }, {.name = "invoiceDialogs"}};

namespace invoice_detail {

// The amount alone is not enough: a cancelled invoice or a credit note with 50 still in amountDue
// must not take a payment. The action bar, the deposit lookup and the wording of the link all go
// by this one test.
bool isPayable(const Invoice& invoice) {
  return invoice.amountDue > 0 && invoice.status != InvoiceStatus::cancelled && invoice.status != InvoiceStatus::creditNote;
}

// Clamped for display: an amountDue of -20 shows as 0 owing. Code that needs the raw figure reads
// amountDue itself.
double balanceDue(const Invoice& invoice) { return std::max(0.0, invoice.amountDue); }

// Decides what the action bar holds, with no access to the page, so the same input gives the same
// list. The order of the pushes is the order of the buttons. An action that does not apply to the
// invoice is left out. A missing payment right keeps the button but disables it, while missing
// edit or void rights hide theirs. Sending the link, the PDF and opening the customer stay enabled
// while busy because they change nothing.
std::vector<Offer> offersFor(const InvoiceDetail& detail, Rights rights, bool fiscalOn, double depositBalance, bool busy,
                             bool dialogs) {
  const Invoice& invoice = detail.invoice;
  const bool payable = isPayable(invoice);
  const bool hasDraft = detail.correctionDraft && detail.correctionDraft->is_object();
  const bool editableDraft = detail.editableDraft;
  // An editable draft is changed through its own form, so it is never offered for voiding,
  // whatever canVoid() says. This one flag governs both correcting and reversing.
  const bool voidable = !editableDraft && detail.canVoid() && rights.voiding;
  std::vector<Offer> offers;
  if (editableDraft && hasDraft && rights.edit && dialogs) offers.push_back({Action::editInvoice, "Edit invoice", !busy, true});
  if (payable && !editableDraft) offers.push_back({Action::recordPayment, "Record payment", rights.payment && !busy, true});
  if (!invoice.shareUrl.empty()) offers.push_back({Action::sendLink, payable ? "Send payment link" : "Send link", true});
  // Becomes the primary button once nothing can be paid. On an issued invoice with 150 due,
  // recording the payment is primary instead, and after full payment the emphasis moves here.
  offers.push_back({Action::viewPdf, "View / print / share", true, !payable});
  if (fiscalOn && invoice.mraEisStatus != "not_required" && invoice.mraEisStatus != "submitted") {
    // "failed" and "pending" mean an earlier try exists, hence the other label. _submitFiscal uses
    // the same two statuses to set its force flag, so both places must change together.
    const bool retry = invoice.mraEisStatus == "failed" || invoice.mraEisStatus == "pending";
    offers.push_back({Action::submitFiscal, retry ? "Retry MRA submission" : "Submit to MRA", !busy});
  }
  // Needs a customer and a positive balance. actionBar passes 0 while the balance is loading or
  // could not be read, so the button appears only once a usable figure is there.
  if (payable && detail.customerId && depositBalance > 0) {
    offers.push_back({Action::payFromDeposit, "Pay from deposit (" + PriceFormatter::format(depositBalance) + ")", rights.payment && !busy});
  }
  if (detail.customerId) offers.push_back({Action::openCustomer, "Open customer", true});
  // Shown but disabled when the server sent no draft to start from, since correctIssued needs one
  // to fill the form.
  if (voidable && dialogs) offers.push_back({Action::correctInvoice, "Correct invoice", !busy && hasDraft});
  if (voidable) offers.push_back({Action::reverseInvoice, "Reverse invoice", !busy, false, true});
  if (invoice.status == InvoiceStatus::cancelled && rights.voiding) {
    offers.push_back({Action::deleteCancelled, "Delete cancelled invoice", !busy, false, true});
  }
  return offers;
}

std::string dayText(std::optional<Timestamp> at) {
  return at ? formatLocalMediumDate(*at) : std::string("-");
}

std::string whenText(std::optional<Timestamp> at) { return detail_page::dayMonthYearTimeText(at); }

// The text comes with a flag that is true for a voided invoice and false for one that corrects
// another. Voided is tested first, so an invoice that replaced an earlier one and was itself
// voided later shows only the voiding.
std::optional<std::pair<std::string, bool>> bannerOf(const InvoiceDetail& detail) {
  if (detail.voided && detail.voided->is_object()) {
    const json& voided = *detail.voided;
    std::string first = "Voided";
    if (const std::string by = textOf(voided, "by_name"); !by.empty()) first += " by " + by;
    if (const std::string at = textOf(voided, "at"); !at.empty()) {
      // A time that cannot be parsed is shown as it came, so the banner does not lose it.
      const auto parsed = parseIsoTimestamp(at);
      first += " on " + (parsed ? whenText(*parsed) : at);
    }
    first += ": " + textOf(voided, "reason");
    std::vector<std::string> pieces{first};
    if (const std::string replaced = numberOf(voided, "replaced_by"); !replaced.empty()) pieces.push_back("Replaced by " + replaced + ".");
    pieces.push_back("Its payments, stock and books were reversed.");
    std::string text;
    for (const auto& piece : pieces) text += (text.empty() ? "" : " ") + piece;
    return std::pair{text, true};
  }
  if (detail.replaces && detail.replaces->is_object()) {
    return std::pair{"Corrects invoice " + numberOf(*detail.replaces, "invoice") + ", which was voided: " + textOf(*detail.replaces, "reason"),
                     false};
  }
  return std::nullopt;
}

// Expects amount to be the smaller of due and balance, as _payFromDeposit works it out. With 150
// due and a balance of 100 the amount is 100 and the text ends in 50 owing; with 80 due and the
// same balance it is 80 and the text says "in full".
std::string depositConfirmation(double amount, double balance, double due) {
  std::string text = PriceFormatter::format(amount) + " of the " + PriceFormatter::format(balance) + " deposit balance pays this invoice";
  text += due <= balance ? " in full" : ", leaving " + PriceFormatter::format(due - amount) + " owing";
  return text + ".";
}

}  // namespace invoice_detail

// ---- life cycle ----

void InvoiceDetailScreen::initState() {
  // The count must match the four tabs listed in body. The listener only triggers a rebuild, and
  // it tests the lifetime so that a late notification cannot call setState on a page that has
  // gone.
  _tabs = std::make_unique<TabController>(4);
  tabListener_ = _tabs->addListener([this, alive = lifetime()] {
    if (alive.alive()) setState();
  });
}

void InvoiceDetailScreen::dispose() {
  // The listener id is tested as well as the controller, because a negative id means that no
  // listener was registered.
  if (_tabs && tabListener_ >= 0) _tabs->removeListener(tabListener_);
}

// ---- actions ----

void InvoiceDetailScreen::run(async::Task<void> task, const char* what) {
  // Holds busy_ from the press until the task ends, dialogs included, and ignores a press made
  // meanwhile. The reset runs when the task ends, so a task that returns early, for instance
  // because the user backed out, needs no reset of its own.
  if (busy_) return;
  setState([&] { busy_ = true; });
  ui::spawnFor(*this, std::move(task), [this] { setState([&] { busy_ = false; }); }, what);
}

void InvoiceDetailScreen::_reload() {
  // Two reads: this invoice through its provider, and the invoice list, whose amounts and statuses
  // change with it. Neither is awaited, so callers go on at once and the page shows the new state
  // when it arrives.
  containerOf(context()).invalidate(invoiceDetailProvider(props().invoiceId));
  ui::spawnFor(*this, read(invoicesProvider.notifier()).loadInvoices(InvoicesLoad{.refresh = true}), "invoices after a change");
}

// Turns the outcome of a write into the text to show, or nothing on success. It may also reload: a
// conflict and an unknown outcome both mean that the page may be out of date, while any other
// refusal changed nothing and needs no read. Success does not reload here; finishChange does that,
// or the caller.
std::optional<std::string> InvoiceDetailScreen::changeFailure(std::exception_ptr failure) {
  if (!failure) return std::nullopt;
  if (writeOutcomeOf(failure) != WriteOutcome::unknown) {
    // Refused because the invoice moved on elsewhere: read again, it shows what the server holds now.
    if (refusedAsConflict(failure)) _reload();
    return failureText(failure);
  }
  // Perhaps done: the invoice read again shows what the server holds.
  _reload();
  return std::string(kMayHaveBeenRecorded);
}

// A null failure means success, and `done` is shown only then, which is why callers that already
// hold a failure pass an empty text. busy_ is cleared on both paths.
void InvoiceDetailScreen::finishChange(std::exception_ptr failure, const char* done) {
  if (const std::optional<std::string> said = changeFailure(failure)) {
    AppSnackBar::showError(context(), *said);
  } else {
    _reload();
    AppSnackBar::showSuccess(context(), done);
  }
  setState([&] { busy_ = false; });
}

// Builds the function a reason dialog calls when the user confirms. A returned text is a failure
// the dialog can show, with the typed reason still there; nothing means that the change went
// through or the page has gone. busy_ is set only around the sending, so the page is not blocked
// while the user is still typing. `write` names the decision, for example "void:12", and its key
// is looked up under that name.
SaveOf<std::string> InvoiceDetailScreen::decideFromDialog(std::string write, Decision decision) {
  return [this, alive = lifetime(), write, decision](std::string reason) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    setState([&] { busy_ = true; });
    // The reason is bound here and the key left open, because decideUnderKey passes in the key
    // that belongs to `write`.
    std::function<async::Task<void>(std::string)> send = [decision, reason](std::string key) { return decision(reason, std::move(key)); };
    const std::exception_ptr failure =
        co_await attempt(invoice_payments::decideUnderKey(read(invoice_payments::pendingInvoiceWritesProvider), write, std::move(send)));
    if (!alive.alive()) co_return std::nullopt;
    setState([&] { busy_ = false; });
    co_return changeFailure(failure);
  };
}

void InvoiceDetailScreen::showTab(int index) {
  if (_tabs) _tabs->setIndex(index);
}

// Does nothing when the page was not opened through a router, so it can also be built on its own.
void InvoiceDetailScreen::push(std::string location) {
  auto* page = context().find<RoutePageInfo>();
  if (page && page->router) async::spawn(page->router->push(location), "invoice link");
}

async::Task<bool> InvoiceDetailScreen::confirm(std::string title, std::string message, std::string keep, std::string yes, bool destructive) {
  co_return co_await askToConfirm(context(), "invoice-ask", std::move(title), std::move(message), std::move(keep), std::move(yes),
                                  destructive);
}

// Runs inside run, so busy_ is already held. The payments already listed go along to the dialog,
// and reread lets it refresh the page without closing; that callback tests the lifetime itself
// because the dialog decides when to call it.
async::Task<void> InvoiceDetailScreen::_recordPayment(Invoice invoice, std::vector<InvoicePaymentRecord> listed) {
  const auto alive = lifetime();
  std::function<void()> reread = [this, alive] {
    if (alive.alive()) _reload();
  };
  const std::optional<InvoiceDetail> updated = co_await showRecordInvoicePaymentDialog(context(), alive, std::move(invoice), std::move(listed), std::move(reread));
  // No updated invoice means that the dialog ended without one to show, so there is nothing to
  // announce and the current tab stays.
  if (!alive.alive() || !updated) co_return;
  AppSnackBar::showSuccess(context(), updated->invoice.amountDue > 0 ? "Payment recorded" : "Payment recorded - invoice fully paid");
  _reload();
  // Tab 1 is Payments in body's order, so the user lands on the list that holds the new entry.
  showTab(1);
}

async::Task<void> InvoiceDetailScreen::_payFromDeposit(InvoiceDetail detail, double balance) {
  const auto alive = lifetime();
  const double due = detail.invoice.amountDue;
  // Never more than is owed and never more than the deposit holds: 150 due against 100 takes 100,
  // and 80 due against 100 takes 80 and leaves 20 in the deposit. The confirmation and the request
  // both start from this figure.
  const double amount = std::min(due, balance);
  const bool yes = co_await confirm("Pay from the customer's deposit?", invoice_detail::depositConfirmation(amount, balance, due), "Back",
                                    "Pay from deposit", false);
  if (!alive.alive() || !yes) co_return;
  // Repository and keys are fetched before the payment is sent, so the code after the wait can
  // settle the key even if the page has closed by then.
  state::Container& container = containerOf(context());
  auto repository = container.read(salesOperationsRepositoryProvider);
  auto keys = container.read(invoice_payments::pendingInvoiceWritesProvider);
  const std::string write = "deposit:" + std::to_string(detail.invoice.id);
  // The attempt is registered with the rounded amount, the same figure that is sent below. Keep
  // the two alike, or the key would stand for another payment than the one that went out.
  const WriteKey::Attempt keyed = keys->attempt(write, json(roundMoney(amount)));
  if (keyed.readBackFirst) {
    // The payment sent before may have been booked: the invoice, read again, shows whether it was.
    keys->settle(write, WriteOutcome::recorded);
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    _reload();
    co_return;
  }
  const std::exception_ptr failure = co_await attempt(repository->payInvoiceFromDeposit(detail.invoice.id, roundMoney(amount), keyed.key));
  // Settled before the lifetime test on purpose: the outcome belongs to the write, not to the
  // page. Returning first would leave the key of a finished payment pending.
  keys->settle(write, failure);
  if (!alive.alive()) co_return;
  if (failure) {
    // Said as every change of the invoice is: after a lost answer the invoice is read again.
    finishChange(failure, "");
    co_return;
  }
  // The deposit balance has a provider of its own that _reload does not touch. Without this line
  // the action bar could offer money that has just been spent.
  if (detail.customerId) container.invalidate(_depositBalanceProvider(*detail.customerId));
  _reload();
  showTab(1);
  AppSnackBar::showSuccess(context(), "Paid from the deposit");
}

async::Task<void> InvoiceDetailScreen::_reversePayment(InvoicePaymentRecord payment) {
  const auto alive = lifetime();
  // Invoice and payment id both go into the name, for example "reverse:12:5", so reversing two
  // payments of one invoice counts as two decisions with a key each.
  const std::string write = "reverse:" + std::to_string(props().invoiceId) + ":" + std::to_string(payment.id);
  auto repository = read(orderRepositoryProvider);
  const std::int64_t invoiceId = props().invoiceId;
  const std::int64_t paymentId = payment.id;
  // Captures the repository and plain ids, not the page, so the request itself does not rely on
  // the page still being open.
  Decision send = [repository, invoiceId, paymentId](std::string reason, std::string key) -> async::Task<void> {
    co_await repository->reverseInvoicePayment(invoiceId, paymentId, std::move(reason), std::move(key));
  };
  ReasonDialogProps dialog{.title = "Reverse payment of " + PriceFormatter::format(payment.amount) + "?",
                           .fieldKey = "reverse-payment-reason", .fieldLabel = "Reason", .backKey = "reverse-payment-back",
                           .backLabel = "Back", .confirmKey = "reverse-payment-confirm", .confirmLabel = "Reverse payment",
                           .failureKey = "reverse-payment-failure", .empty = EmptyReason::waits, .autofocus = true,
                           .message = "Use this for a payment recorded by mistake, on the wrong invoice, or a cheque that bounced. "
                                      "The invoice will owe this amount again and the entry in the books is reversed.",
                           .destructive = true, .send = decideFromDialog(write, std::move(send))};
  const ReasonDialogOptions options{.maxWidth = 480.0};
  const bool reversed = co_await askReasonAndSend(context(), std::move(dialog), options);
  // The dialog has already shown any failure through decideFromDialog, so only a reversal that
  // went through gets past this line, and finishChange is called with no failure.
  if (!alive.alive() || !reversed) co_return;
  finishChange(nullptr, "Payment reversed");
}

async::Task<void> InvoiceDetailScreen::editDraft(InvoiceDetail detail) {
  const auto alive = lifetime();
  const InvoiceDialogs dialogs = read(invoiceDialogsProvider);
  if (!dialogs.open) co_return;
  // Carries the draft's id and no correction, which tells the dialog to go on with this draft and
  // not to replace an issued invoice.
  InvoiceDialogRequest request{.draftInvoiceId = detail.invoice.id, .initialDraft = detail.correctionDraft};
  const std::optional<std::int64_t> saved = co_await dialogs.open(*this, std::move(request));
  if (!alive.alive() || !saved) co_return;
  _reload();
}

// Two steps: first the reason, then the invoice form filled from the server's draft. Backing out
// of either leaves the invoice untouched, because nothing is sent from here; the reason travels in
// the request and goes out with the save.
async::Task<void> InvoiceDetailScreen::correctIssued(InvoiceDetail detail) {
  const auto alive = lifetime();
  const InvoiceDialogs dialogs = read(invoiceDialogsProvider);
  if (!dialogs.open || !detail.correctionDraft) co_return;
  const std::optional<std::string> reason = co_await askCorrectionReason(
      context(), "Continue",
      "You will get the invoice as it was entered to fix. When you save, this invoice is voided (payments, stock and books reversed) "
      "and the corrected one is recorded in its place.",
      "Correct invoice " + detail.invoice.invoiceNumber, false);
  if (!alive.alive() || !reason) co_return;
  InvoiceDialogRequest request{.correction = InvoiceCorrection{.invoiceId = detail.invoice.id,
                                                               .invoiceNumber = detail.invoice.invoiceNumber,
                                                               .reason = *reason,
                                                               .draft = *detail.correctionDraft}};
  const std::optional<std::int64_t> saved = co_await dialogs.open(*this, std::move(request));
  if (!alive.alive() || !saved) co_return;
  // Only the list is read again. This page is about to be replaced by the corrected invoice, so
  // reloading the voided one would be wasted.
  ui::spawnFor(*this, read(invoicesProvider.notifier()).loadInvoices(InvoicesLoad{.refresh = true}), "invoices after a correction");
  // The voided invoice gives way to the corrected one: going back skips it.
  auto* page = context().find<RoutePageInfo>();
  if (page && page->router) page->router->replace(invoiceRoute(*saved));
}

// The reason dialog sends the request itself through decideFromDialog, and this coroutine only
// reports the success. The invoice is reloaded and the page stays open, since a voided invoice
// remains on record and then shows its banner.
async::Task<void> InvoiceDetailScreen::_reverseInvoice(Invoice invoice) {
  const auto alive = lifetime();
  auto repository = read(orderRepositoryProvider);
  const std::int64_t invoiceId = invoice.id;
  Decision send = [repository, invoiceId](std::string reason, std::string key) -> async::Task<void> {
    co_await repository->voidInvoice(invoiceId, std::move(reason), std::move(key));
  };
  const bool reversed = co_await sendWithCorrectionReason(
      context(), "reverse-invoice", "Reverse invoice",
      "This reverses the sale and recorded payments, returns goods to stock, and corrects the books and customer points. It does not "
      "send money back to the customer. The invoice stays on record as voided.",
      "Reverse invoice " + invoice.invoiceNumber + "?", true, decideFromDialog("void:" + std::to_string(invoiceId), std::move(send)));
  if (!alive.alive() || !reversed) co_return;
  finishChange(nullptr, "Invoice reversed");
}

async::Task<void> InvoiceDetailScreen::_deleteCancelled(Invoice invoice) {
  const auto alive = lifetime();
  const bool yes = co_await confirm("Delete cancelled invoice?",
                                    "This permanently deletes invoice " + invoice.invoiceNumber +
                                        " and its related sale/order. This cannot be undone. Deletion may be blocked if accounting, "
                                        "fiscal, or closed-session records must be retained.",
                                    "Keep invoice", "Delete permanently", true);
  if (!alive.alive() || !yes) co_return;
  // Set after the confirmation and not before it, so choosing "Keep invoice" leaves no flag to
  // clear. press starts this coroutine without run, so it has to set and clear busy_ itself.
  setState([&] { busy_ = true; });
  auto repository = read(orderRepositoryProvider);
  const std::exception_ptr failure = co_await attempt(repository->deleteCancelledInvoice(invoice.id));
  if (!alive.alive()) co_return;
  setState([&] { busy_ = false; });
  // An unknown outcome is split off first because the invoice may or may not still exist, so both
  // the list and the page must ask the server. A plain refusal below is certain: its text is
  // enough, and the list is read again only for a conflict.
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) {
    // Perhaps deleted: the list and the invoice read again show what the server holds; pressed again, the
    // delete goes under the same key.
    ui::spawnFor(*this, read(invoicesProvider.notifier()).loadInvoices(InvoicesLoad{.refresh = true}), "invoices after a deletion");
    finishChange(failure, "");
    co_return;
  }
  if (failure) {
    AppSnackBar::showError(context(), failureText(failure));
    // Refused as the invoice moved on meanwhile: the list shows it as the server holds it.
    if (refusedAsConflict(failure)) ui::spawnFor(*this, read(invoicesProvider.notifier()).loadInvoices(InvoicesLoad{.refresh = true}), "invoices after a deletion");
    co_return;
  }
  // On success the list is refreshed but not this invoice, which no longer exists; reading it
  // would only bring up an error just before the page closes.
  ui::spawnFor(*this, read(invoicesProvider.notifier()).loadInvoices(InvoicesLoad{.refresh = true}), "invoices after a deletion");
  AppSnackBar::showSuccess(context(), "Cancelled invoice and sale deleted");
  auto* page = context().find<RoutePageInfo>();
  if (page && page->router && page->router->canPop()) page->router->pop();
}

async::Task<void> InvoiceDetailScreen::_submitFiscal(Invoice invoice) {
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  // The cast holds the notifier by shared ownership across the wait. A bare reference could dangle
  // if the page, and with it the last user of the provider, went away while the submission was
  // running.
  auto notifier = std::static_pointer_cast<InvoicesNotifier>(read(invoicesProvider.notifier()).shared_from_this());
  const bool force = invoice.mraEisStatus == "failed" || invoice.mraEisStatus == "pending";
  auto keys = read(invoice_payments::pendingInvoiceWritesProvider);
  const std::string decision = "submit:" + std::to_string(invoice.id);
  // The key is tied to the decision "submit:<id>" and settled below with the real outcome. When
  // the answer is lost, a new press is thus treated as a retry and not as a second submission.
  const std::string key = keys->decisions().attempt(decision);
  WriteFailure failed;
  // The invoice is moved away here, so force and decision must be worked out above this line. No
  // result means failure, with the details left in `failed`.
  const std::optional<Invoice> result = co_await notifier->submitToMraEis(std::move(invoice), force, key, &failed);
  keys->decisions().settle(decision, result ? WriteOutcome::recorded : failed.outcome);
  if (!alive.alive()) co_return;
  // Reloads whatever the outcome, because a failed try can also change the fiscal status and the
  // last error shown on the Details tab.
  _reload();
  if (result && result->mraEisStatus == "submitted") {
    AppSnackBar::showSuccess(context(), "Submitted to MRA");
  } else {
    std::string message;
    // The most specific text wins: first the error stored on the invoice, then the warning that
    // the submission may have been recorded, then the failure's own message. If all are blank, a
    // general sentence is shown, so the snack bar is never empty.
    if (result && result->mraEisLastError && !trimText(*result->mraEisLastError).empty()) message = *result->mraEisLastError;
    if (message.empty() && failed.outcome == WriteOutcome::unknown) message = kMayHaveBeenRecorded;
    if (message.empty()) message = failed.message.value_or("");
    AppSnackBar::showError(context(), message.empty() ? "MRA did not accept it yet" : message);
  }
  setState([&] { busy_ = false; });
}

void InvoiceDetailScreen::sendLink(const Invoice& invoice) {
  const bool payable = invoice_detail::isPayable(invoice);
  const std::string title = payable ? "Send payment link" : "Send invoice link";
  // The word "due" is needed with or without a date: with one the message reads "<amount> due
  // <date>.", without one "<amount> due.". The message ends in a colon and leaves the address out,
  // because the address goes to the sheet separately.
  const std::string due = invoice.dueDate ? " due " + invoice_detail::dayText(invoice.dueDate) : std::string(" due");
  const std::string message = payable ? "Invoice " + invoice.invoiceNumber + ": " + PriceFormatter::format(invoice.amountDue) + due +
                                            ". View and pay it online:"
                                      : "Invoice " + invoice.invoiceNumber + ". View it online:";
  ui::spawnFor(*this, showShareLinkSheet(context(), invoice.customerEmail, message, invoice.customerPhone, title, invoice.shareUrl),
               "invoice link");
}

// Editing a draft, recording a payment and paying from the deposit go through run, which holds
// busy_ for the whole task. The fiscal submission and the deletion set the flag themselves, and a
// reversal gets it from decideFromDialog, so these are started directly; putting them through run
// as well would block the page while their dialogs are merely open. balance is the figure the
// button was built with, so the confirmation matches what the user saw.
void InvoiceDetailScreen::press(const invoice_detail::Offer& offer, const InvoiceDetail& detail, double balance) {
  const Invoice& invoice = detail.invoice;
  switch (offer.action) {
    case Action::editInvoice: run(editDraft(detail), "edit invoice"); break;
    // Busy until the dialog closes: pressed again while the payment methods are read, it opens no second one.
    case Action::recordPayment: run(_recordPayment(invoice, detail.payments), "record payment"); break;
    case Action::sendLink: sendLink(invoice); break;
    case Action::viewPdf:
      ui::spawnFor(*this,
                   openDocumentPdf(context(), invoice.status == InvoiceStatus::creditNote ? "credit_note" : "invoice",
                                   "invoice_" + invoice.invoiceNumber, invoice.id, "Invoice " + invoice.invoiceNumber),
                   "invoice pdf");
      break;
    case Action::submitFiscal: ui::spawnFor(*this, _submitFiscal(invoice), "fiscal submission"); break;
    case Action::payFromDeposit: run(_payFromDeposit(detail, balance), "pay from deposit"); break;
    case Action::openCustomer:
      if (detail.customerId) push("/customers/" + std::to_string(*detail.customerId));
      break;
    case Action::correctInvoice: ui::spawnFor(*this, correctIssued(detail), "correct invoice"); break;
    case Action::reverseInvoice: ui::spawnFor(*this, _reverseInvoice(invoice), "reverse invoice"); break;
    case Action::deleteCancelled: ui::spawnFor(*this, _deleteCancelled(invoice), "delete invoice"); break;
  }
}

// ---- pieces ----

Node InvoiceDetailScreen::actionBar(BuildContext&, const InvoiceDetail& detail) {
  const invoice_detail::Rights rights{.edit = watch(canProvider(AppAction::invoiceEdit)),
                                      .payment = watch(canProvider(AppAction::invoicePayment)),
                                      .voiding = watch(canProvider(AppAction::invoiceVoid))};
  const bool fiscal = watch(isMraEisIntegrationEnabledProvider);
  double balance = 0;
  // The balance is watched only when a deposit payment is possible, which spares a request for
  // paid invoices and for sales without a customer.
  if (detail.customerId && invoice_detail::isPayable(detail.invoice)) {
    const auto& deposit = watch(_depositBalanceProvider(*detail.customerId));
    // A balance that is still loading or has failed counts as 0 and so hides the deposit button;
    // it does not hold up the rest of the bar.
    if (deposit.hasValue() && !deposit.hasError()) balance = deposit.value();
  }
  const bool dialogs = static_cast<bool>(watch(invoiceDialogsProvider).open);
  std::vector<ui::BarAction> actions;
  for (const auto& offer : invoice_detail::offersFor(detail, rights, fiscal, balance, busy_, dialogs)) {
    std::function<void()> onPressed;
    // Offer and detail are captured by copy because both are gone once this build has finished,
    // while the button is pressed later. A disabled offer keeps an empty callback.
    if (offer.enabled) onPressed = [this, offer, detail, balance] { press(offer, detail, balance); };
    actions.push_back(ui::BarAction{.label = offer.label, .onPressed = std::move(onPressed), .primary = offer.primary, .destructive = offer.destructive});
  }
  return ui::ActionBar{.key = "invoice-actions", .actions = std::move(actions), .maxVisible = 3, .alignment = ui::BarAlignment::end};
}

Node InvoiceDetailScreen::header(BuildContext& context, const InvoiceDetail& detail) {
  const Theme& theme = context.theme();
  const Invoice& invoice = detail.invoice;
  Nodes card;
  if (const auto banner = invoice_detail::bannerOf(detail)) card.push_back(CorrectionBanner{.text = banner->first, .voided = banner->second});
  std::string line = "Issued " + invoice_detail::dayText(invoice.invoiceDate);
  if (invoice.dueDate) line += " - due " + invoice_detail::dayText(invoice.dueDate);  // a draft may have none
  const int overdue = invoice.daysOverdue();
  if (invoice.status == InvoiceStatus::overdue) line += " - " + countText(overdue, "day") + " overdue";
  if (!invoice.orderNumber.empty()) line += " - sale " + invoice.orderNumber;
  // A blank or whitespace-only name is shown as a walk-in customer. A negative id marks an invoice
  // that has not reached the server yet, which sets the pending-sync mark.
  card.push_back(detail_page::headingRow(context, {.name = trimText(invoice.customerName).empty() ? "Walk-in customer" : invoice.customerName,
                                                   .line = line,
                                                   .lineColor = overdue >= 1 ? std::optional<Color>(kRed) : std::nullopt,
                                                   .chipStatus = statusTone(invoice.status),
                                                   .chipLabel = invoice.statusLabel(),
                                                   .pendingSync = invoice.id < 0}));
  if (busy_) card.push_back(LinearProgress{.key = "invoice-busy", .height = 2});
  card.push_back(actionBar(context, detail));
  const bool mayVoid = watch(canProvider(AppAction::invoiceVoid));
  const bool voided = detail.voided && detail.voided->is_object();
  // The reason is shown only to someone who holds the right to void, since others are not offered
  // it anyway. A voided invoice already has its banner, and a credit note is left out altogether.
  if (mayVoid && !voided && detail.voidBlocker && !detail.voidBlocker->empty() && invoice.status != InvoiceStatus::creditNote) {
    card.push_back(Text{.key = "invoice-void-blocker", .text = "Cannot be voided: " + *detail.voidBlocker,
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  int counted = 0;
  // Reversed payments stay in the list but do not count here: of three payments with one reversed,
  // the tile says 2.
  for (const auto& payment : detail.payments) counted += payment.isReversed() ? 0 : 1;
  const double due = invoice_detail::balanceDue(invoice);
  return detail_page::header(context, "invoice", std::move(card),
                             {KpiTile{.label = "Invoice total", .value = PriceFormatter::format(invoice.totalAmount), .icon = "receipt_long"},
                              KpiTile{.label = "Paid", .value = PriceFormatter::format(invoice.amountPaid), .icon = "payments", .color = kGreen,
                                      .hint = countText(static_cast<double>(counted), "payment")},
                              KpiTile{.label = "Balance due", .value = PriceFormatter::format(due), .icon = "account_balance_wallet",
                                      .color = due > 0 ? kAmber : kGreen}});
}

Node InvoiceDetailScreen::itemsTab(BuildContext& context, const InvoiceDetail& detail) {
  const Theme& theme = context.theme();
  const Invoice& invoice = detail.invoice;
  Nodes rows;
  for (const auto& item : invoice.items) {
    std::string line = formatQuantity(item.quantity) + " x " + PriceFormatter::format(item.unitPrice);
    if (item.discount > 0) line += " - discount " + PriceFormatter::format(item.discount);
    if (!item.productSku.empty()) line += " - " + item.productSku;
    rows.push_back(Box{.padding = EdgeInsets::all(12), .color = theme.colors.surface,
                       .border = Border{.color = theme.colors.outline.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(10),
                       .child = Row{.gap = 10,
                                    .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                          .children = {Text{.text = item.productName, .style = {.size = 14, .weight = 600}},
                                                                                       Text{.text = line, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                                 Text{.text = PriceFormatter::format(item.total), .style = {.size = 14, .weight = 700}}}}});
  }
  // Subtotal, total, paid and balance appear on every invoice; discount, tax and delivery only
  // when above zero. The discount is stored as a positive amount and negated for display, so that
  // the column reads as a sum.
  Nodes totals{totalRow("Subtotal", PriceFormatter::format(invoice.subtotal))};
  if (invoice.discountAmount > 0) totals.push_back(totalRow("Discount", PriceFormatter::format(-invoice.discountAmount)));
  if (invoice.taxAmount > 0) totals.push_back(totalRow("Tax", PriceFormatter::format(invoice.taxAmount)));
  if (invoice.shippingCost > 0) totals.push_back(totalRow("Delivery", PriceFormatter::format(invoice.shippingCost)));
  totals.push_back(Divider{});
  totals.push_back(totalRow("Total", PriceFormatter::format(invoice.totalAmount), true));
  totals.push_back(totalRow("Paid", PriceFormatter::format(invoice.amountPaid)));
  totals.push_back(totalRow("Balance due", PriceFormatter::format(invoice_detail::balanceDue(invoice)), true));
  rows.push_back(DetailSection{.key = "invoice-totals", .title = "Totals",
                               .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                               .children = std::move(totals)}});
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

Node InvoiceDetailScreen::paymentsTab(BuildContext& context, const InvoiceDetail& detail) {
  const Theme& theme = context.theme();
  const bool mayPay = watch(canProvider(AppAction::invoicePayment));
  Nodes cards;
  // One layout for the sale payment and the recorded ones. The lambda captures by reference, which
  // works because it is called only within this method and is not stored in a node.
  auto card = [&](const std::string& key, const char* icon, Color tone, Node amount, Nodes lines, Node trailing) {
    Nodes texts{std::move(amount)};
    for (auto& lineNode : lines) texts.push_back(std::move(lineNode));
    return Box{.key = key, .padding = EdgeInsets::all(12), .color = theme.colors.surface,
               .border = Border{.color = theme.colors.outline.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(10),
               .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Icon{.name = icon, .size = 22, .color = tone},
                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}},
                                         std::move(trailing)}}};
  };
  // Money that has no payment record of its own. It gets a card so that the tab accounts for it,
  // but no menu, because there is no payment id that a reversal could name.
  if (detail.paidBeforeInvoice > 0) {
    std::string line = "Paid at the sale";
    if (detail.sale && !detail.sale->paymentMethodLabel.empty()) line += " by " + detail.sale->paymentMethodLabel;
    line += ", or before payments were recorded one by one";
    cards.push_back(card("invoice-paid-at-sale", "point_of_sale", kGreen,
                         Text{.text = PriceFormatter::format(detail.paidBeforeInvoice), .style = {.size = 15, .weight = 700}},
                         {Text{.text = line, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}, SizedBox{}));
  }
  for (const auto& payment : detail.payments) {
    const bool reversed = payment.isReversed();
    const Color muted = reversed ? kRed : theme.colors.onSurfaceVariant;
    Nodes lines;
    std::string first = payment.paidOn ? invoice_detail::dayText(payment.paidOn) : "-";
    if (!payment.paymentMethodLabel.empty()) first += " - " + payment.paymentMethodLabel;
    if (!payment.reference.empty()) first += " - ref " + payment.reference;
    lines.push_back(Text{.text = first, .style = {.size = 12, .color = muted}});
    if (!payment.receivedBy.empty()) {
      std::string recorded = "Recorded by " + payment.receivedBy;
      if (payment.created) recorded += ", " + invoice_detail::whenText(payment.created);
      lines.push_back(Text{.text = std::move(recorded), .style = {.size = 12, .color = muted}});
    }
    if (!payment.notes.empty()) lines.push_back(Text{.text = payment.notes, .style = {.size = 12, .color = muted}});
    if (reversed) {
      std::string text = "Reversed " + invoice_detail::whenText(payment.reversedAt);
      if (!payment.reversedBy.empty()) text += " by " + payment.reversedBy;
      text += ": " + payment.reversalReason;
      lines.push_back(Text{.text = text, .style = {.size = 12, .color = kRed}});
    }
    Node trailing = SizedBox{};
    // A payment can be reversed once, by a user with the payment right, and not when it belongs to
    // a completed sale. Otherwise an empty box fills the slot and the card keeps its shape.
    if (!reversed && !payment.completedSale && mayPay) {
      // A copy, because the menu entry is chosen long after the loop variable and this detail have
      // gone.
      const InvoicePaymentRecord shown = payment;
      trailing = view<RowMenuButton>(RowMenuProps{
          .actions = {RowMenuAction{.value = "reverse", .label = "Reverse this payment", .icon = "undo", .destructive = true,
                                    .onSelected = [this, shown] { ui::spawnFor(*this, _reversePayment(shown), "reverse payment"); }}},
          .tooltip = "More",
          .key = "invoice-payment-menu-" + std::to_string(payment.id)});
    }
    cards.push_back(card("invoice-payment-" + std::to_string(payment.id), reversed ? "undo" : "payments", reversed ? kRed : kGreen,
                         Text{.text = PriceFormatter::format(payment.amount),
                              .style = {.size = 15, .weight = 700, .color = reversed ? std::optional<Color>(kRed) : std::nullopt,
                                        .strikethrough = reversed}},
                         std::move(lines), std::move(trailing)));
  }
  // Tested before the credit notes are added, so an invoice that has only credit notes still says
  // that there are no payments.
  if (cards.empty()) cards.push_back(Text{.key = "invoice-no-payments", .text = "No payments yet.", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
  if (!detail.creditNotes.empty()) {
    Nodes notes;
    for (const auto& note : detail.creditNotes) {
      std::string line = note.invoiceDate ? invoice_detail::dayText(note.invoiceDate) : "-";
      if (!note.notes.empty()) line += " - " + note.notes;
      // Only the id is captured for the tap, as the note itself does not outlive this build. The
      // tap opens the credit note in this same screen, because it is an invoice with an id of its
      // own.
      const std::int64_t id = note.id;
      notes.push_back(Tappable{.key = "invoice-credit-note-" + std::to_string(id), .onTap = [this, id] { push(invoiceRoute(id)); },
                               .label = note.invoiceNumber,
                               .child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                               .children = {Text{.text = note.invoiceNumber + " - " + PriceFormatter::format(note.totalAmount),
                                                                 .style = {.size = 14, .weight = 600}},
                                                            Text{.text = line, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}});
    }
    cards.push_back(DetailSection{.key = "invoice-credit-notes", .title = "Credit notes",
                                  .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                  .children = std::move(notes)}});
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(cards)};
}

Node InvoiceDetailScreen::detailsTab(BuildContext&, const InvoiceDetail& detail) {
  const Invoice& invoice = detail.invoice;
  std::vector<std::pair<std::string, std::string>> customer{{"Name", invoice.customerName},
                                                            {"Phone", invoice.customerPhone},
                                                            {"Email", invoice.customerEmail},
                                                            {"Tax ID (TPIN)", invoice.customerTaxId},
                                                            {"Billing address", invoice.billingAddress}};
  if (!invoice.shippingAddress.empty()) customer.emplace_back("Delivery address", invoice.shippingAddress);
  Nodes sections{DetailSection{.key = "invoice-customer", .title = "Customer", .child = FactList{.facts = std::move(customer)}}};
  if (detail.sale) {
    sections.push_back(DetailSection{.key = "invoice-sale", .title = "Sale",
                                     .child = FactList{.facts = {{"Sale", detail.sale->orderNumber},
                                                                {"Sold on", invoice_detail::whenText(detail.sale->createdAt)},
                                                                {"Sale status", codeTitle(detail.sale->status)},
                                                                {"Payment status", codeTitle(detail.sale->paymentStatus)}}}});
  }
  // Left out altogether where no fiscal submission is required. Otherwise the section shows even
  // before the first try, with blanks for the numbers that do not exist yet.
  if (invoice.mraEisStatus != "not_required") {
    std::vector<std::pair<std::string, std::string>> fiscal{{"Status", codeTitle(invoice.mraEisStatus)},
                                                            {"MRA invoice #", invoice.mraEisInvoiceNumber.value_or("")},
                                                            {"Global #", invoice.mraEisGlobalInvoiceNumber.value_or("")},
                                                            {"Submitted", invoice_detail::whenText(invoice.mraEisSubmittedAt)}};
    if (invoice.mraEisLastError && !invoice.mraEisLastError->empty()) fiscal.emplace_back("MRA said", *invoice.mraEisLastError);
    sections.push_back(DetailSection{.key = "invoice-fiscal", .title = "MRA fiscal invoice", .child = FactList{.facts = std::move(fiscal)}});
  }
  sections.push_back(DetailSection{.key = "invoice-notes", .title = "Notes & terms",
                                   .child = FactList{.facts = {{"Notes", invoice.notes.value_or("")}, {"Terms", invoice.terms}, {"Footer", invoice.footerNote}}}});
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(sections)};
}

Node InvoiceDetailScreen::historyTab(BuildContext& context, const InvoiceDetail& detail) {
  // An empty history is put down to the missing connection and not shown as a blank tab.
  if (detail.activity.empty()) {
    return EmptyView{.key = "invoice-no-history", .icon = "history", .title = "No history",
                     .message = "Connect to the internet to see this invoice's history."};
  }
  const Theme& theme = context.theme();
  Nodes rows;
  for (const auto& entry : detail.activity) {
    rows.push_back(Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Icon{.name = activityIcon(entry.kind), .size = 18, .color = theme.colors.primary},
                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.text = entry.text, .style = {.size = 13}},
                                                                          Text{.text = invoice_detail::whenText(entry.at),
                                                                               .style = {.size = 11, .color = theme.colors.onSurfaceVariant}}}}}}});
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

Node InvoiceDetailScreen::body(BuildContext& context, const InvoiceDetail& detail) {
  // Only the chosen tab's content is built. The case numbers, the order of the labels below, the
  // count given to TabController and the showTab(1) calls after a payment all rely on the same
  // order, so moving a tab means changing all of them.
  const int tab = _tabs->index();
  Node content;
  switch (tab) {
    case 0: content = itemsTab(context, detail); break;
    case 1: content = paymentsTab(context, detail); break;
    case 2: content = detailsTab(context, detail); break;
    default: content = historyTab(context, detail); break;
  }
  return detail_page::scrollBody(context, [this] { _reload(); },
                                 {header(context, detail),
                                  CountedTabBar{.key = "invoice-tabs", .controller = _tabs.get(),
                                                .tabs = {{.label = "Items", .icon = "list_alt"},
                                                         {.label = "Payments", .icon = "payments"},
                                                         {.label = "Details", .icon = "info_outline"},
                                                         {.label = "History", .icon = "history"}}},
                                  std::move(content)});
}

Node InvoiceDetailScreen::build(BuildContext& context) {
  const auto& loaded = watch(invoiceDetailProvider(props().invoiceId));
  std::optional<InvoiceDetail> detail;
  // Requires a value and no error: after a failed reload the placeholder takes over, even if an
  // older value is still held, so no action is offered on figures that could not be confirmed.
  if (loaded.hasValue() && !loaded.hasError()) detail = loaded.value();
  // An error counts only when nothing is loading, so a retry goes back to the loading state and
  // does not keep showing the old failure.
  Node content = detail ? body(context, *detail)
                        : detail_page::placeholder("invoice", loaded.hasError() && !loaded.isLoading(), "Could not load the invoice",
                                                   withoutExceptionPrefix(loaded.errorMessage()));
  // The invoice number is the title once it is known, with "Invoice" until then. The close handler
  // asks the page for its context when pressed, because the parameter of the same name is valid
  // only during this call; the invoice list is the place to go when there is no page to close to.
  return detail_page::frame(context, "invoice", detail ? detail->invoice.invoiceNumber : "Invoice", std::move(content),
                            [this] { _reload(); },
                            [this] { closePageOr(this->context(), "/sales/invoices"); });
}
