/*
 * Draws the loaded insurance claims as filtered cards and runs the three sheets a card can open.
 * build puts the search field and the chips above body, which watches insuranceClaimsProvider and
 * filters the list already loaded, so changing a filter is a rebuild and asks the server nothing.
 * The openers for details, payment and appeal share sheetOpen_: it is set before the coroutine
 * starts and cleared after the sheet closes, if the screen is still alive. Payment and appeal keep
 * their input in a shared form state held by both the field builder and the save step, and the
 * write goes out through that form's SheetWriteKey.
 */
#include "screens/verticals/pharmacy/screens/claims_screen.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/found_write.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

// Always held through a shared_ptr: the field builder, the save step and the opener's coroutine
// each keep a reference. The text fields store the addresses of the controllers inside it, so the
// object must stay in one place while the sheet shows them.
struct ClaimPaymentState {
  // A copy taken when the sheet opened. Its outstandingAmount is the limit for the overpayment
  // question and its amountPaid is the starting point for recognising the payment later, so it
  // must not be refreshed while the sheet is open.
  InsuranceClaim claim;
  ui::TextController amount, reference;
  // The sheet's own context, from which the question about an overpayment opens.
  ui::BuildContext* sheet = nullptr;
  // One key object per opened sheet: pressing Record again in the same sheet goes through the same
  // object, while a newly opened sheet starts with its own.
  SheetWriteKey key{"claim-payment"};
  async::Lifetime lifetime;  // the form's, while its sheet holds it
};
using ClaimPaymentForm = std::shared_ptr<ClaimPaymentState>;

// Runs as the sheet's save step: reads the amount, asks about an overpayment, then hands the key
// the body and three callbacks, for writing, reloading and looking the payment up. Each refusal
// leaves by an exception before anything is sent. The form is taken by value so that this
// coroutine keeps it alive across its waits.
async::Task<void> sendClaimPayment(ClaimPaymentForm form, state::Container* container) {
  // Read once and used for the question, the body, the write and the lookup, so an edit made in
  // the field during a wait cannot make them disagree.
  const std::optional<double> amount = claimPaymentAmount(form->amount.text());
  if (!amount) throw std::runtime_error("Enter a valid amount");
  // Asked only strictly above the outstanding amount as it was when the sheet opened: with 100
  // outstanding, 100 goes straight through and 120 asks. The question needs the sheet's context,
  // which claimPaymentFields stores when the fields are built.
  if (*amount > form->claim.outstandingAmount && form->sheet) {
    std::string keys = "claim-overpayment", title = "Amount above outstanding", keep = "Change amount",
                go = "Record anyway";
    std::string question = overpaymentQuestion(*amount, form->claim.outstandingAmount);
    const bool confirmed = co_await askToConfirm(*form->sheet, std::move(keys), std::move(title), std::move(question),
                                                 std::move(keep), std::move(go), false);
    // Declining throws instead of returning, because to the caller of the save step a plain return
    // would look the same as a payment that was sent.
    if (!confirmed) throw std::runtime_error("Payment not recorded: change the amount or confirm it.");
  }
  const std::string reference = trimText(form->reference.text());
  // The write below ignores the JSON it is handed and passes on its own captured reference and
  // amount. Body and captures therefore describe the same payment twice, and a new field has to be
  // added to both.
  const json body = {{"amount", *amount}, {"payment_reference", reference}};
  // Held as a shared_ptr and captured by the write, so the action stays alive until the call has
  // finished, even if the container lets go of it meanwhile.
  std::shared_ptr<RecordClaimPaymentAction> action = container->read(recordClaimPaymentActionProvider);
  std::function<async::Task<void>(json, std::string)> write = [action, id = form->claim.id, reference,
                                                               value = *amount](json, std::string key) -> async::Task<void> {
    co_await action->call(id, reference, value, std::move(key));
  };
  // Perhaps recorded, or the claim moved on: the claims show what the server holds, and the same payment
  // again goes under its key.
  std::function<void()> reload = [container] {
    // Both are invalidated because a payment changes the claim's figures and the pharmacy
    // dashboard is read separately from the claims list.
    container->invalidate(insuranceClaimsProvider);
    container->invalidate(pharmacyDashboardProvider);
  };
  // A payment whose outcome is unknown is looked for on the claims read again: the claim paid that much more
  // than when the sheet opened.
  std::function<async::Task<bool>()> shown = [repository = container->read(pharmacyRepositoryProvider), id = form->claim.id,
                                              paidBefore = form->claim.amountPaid, value = *amount,
                                              alive = form->lifetime.token()]() -> async::Task<bool> {
    // Reads from the repository directly, not through insuranceClaimsProvider, so the answer does
    // not depend on what the screen has loaded. The whole list is fetched and searched by id.
    std::function<async::Task<InsuranceClaim>()> readAgain = [repository, id]() -> async::Task<InsuranceClaim> {
      const std::vector<InsuranceClaim> claims = co_await repository->getInsuranceClaims();
      for (const InsuranceClaim& claim : claims) {
        if (claim.id == id) co_return claim;
      }
      // A claim that is missing from the list is raised as an error, which keeps "could not tell"
      // apart from "read, and the payment is not there".
      throw std::runtime_error("The claim is not listed");
    };
    std::function<bool(const InsuranceClaim&)> lists = [paidBefore, value](const InsuranceClaim& now) {
      // Compares with a tolerance because sums of doubles are rarely exact. With 100 paid before
      // and 50.10 sent, a claim now showing 150.10 matches, while 150.11 is 0.01 away and does
      // not. A second payment recorded meanwhile also moves the figure away from the expected sum,
      // and then there is no match.
      return std::abs(now.amountPaid - (paidBefore + value)) < 0.005;
    };
    // The token comes from the form's lifetime, not the screen's, so the lookup is tied to the
    // form it was started for.
    const std::optional<InsuranceClaim> now = co_await foundOnRecordReadAgain<InsuranceClaim>(alive, std::move(readAgain), std::move(lists));
    co_return now.has_value();
  };
  // Awaited, so a failure of the write reaches the save step's caller instead of being lost.
  co_await form->key.send(body, std::move(write), std::move(reload), std::move(shown));
}

// Builds the payment sheet's fields, and runs again whenever the sheet rebuilds them. What the
// user typed survives that because it lives in the form's controllers, not in the nodes returned
// here.
ui::Nodes claimPaymentFields(ui::BuildContext& context, const ClaimPaymentForm& form) {
  using namespace ui;
  // The sheet's own context, not the screen's, so that sendClaimPayment opens its question from
  // the sheet. It is stored again on every build to follow the context currently in use.
  form->sheet = &context;
  return {checkedField(TextField{.key = "claim-payment-amount", .controller = &form->amount, .label = "Amount received *",
                                 .prefix = Text{.text = PriceFormatter::inputPrefix()}, .filters = {numberEntryFilter()}},
                       [form]() -> std::optional<std::string> {
                         // The same reader as in sendClaimPayment. If the two differed, an entry
                         // could pass the field and then be refused on saving, or the other way
                         // round. The reference below has no check, so it may be left blank.
                         if (!claimPaymentAmount(form->amount.text())) return std::string("Enter a valid amount");
                         return std::nullopt;
                       }),
          TextField{.key = "claim-payment-reference", .controller = &form->reference, .label = "Payment reference"}};
}

// Shared like the payment form, but with no context and no lifetime: an appeal asks no question
// before sending and passes the key no lookup.
struct ClaimAppealState {
  InsuranceClaim claim;
  ui::TextController reason;
  SheetWriteKey key{"claim-appeal"};
};
using ClaimAppealForm = std::shared_ptr<ClaimAppealState>;

// Sends the trimmed reason through the form's key. Unlike a payment it gives the key no way to
// look for the outcome, and it reloads the claims list but not the dashboard.
async::Task<void> sendClaimAppeal(ClaimAppealForm form, state::Container* container) {
  const std::string reason = trimText(form->reason.text());
  // Captured by the write as a shared_ptr, so the repository outlives the wait for the server.
  std::shared_ptr<PharmacyRepository> repository = container->read(pharmacyRepositoryProvider);
  std::function<async::Task<void>(json, std::string)> write = [repository, id = form->claim.id,
                                                               reason](json, std::string key) -> async::Task<void> {
    co_await repository->appealClaim(id, reason, std::move(key));
  };
  // Holds the same trimmed reason that the write captures; the write does not read the JSON it
  // receives, so the two have to stay in step.
  json body = {{"appeal_reason", reason}};
  std::function<void()> reload = [container] { container->invalidate(insuranceClaimsProvider); };
  // The reload is passed as a copy, not moved like its neighbours, because it is called once more
  // below.
  co_await form->key.send(std::move(body), std::move(write), reload);
  // Reached only when the send did not throw: after an accepted appeal the claims are read again,
  // so that the card shows its new state.
  reload();
}

// Joins insurer, patient and prescription with " - " and leaves out empty parts. An insurer "Acme"
// without a patient and with prescription "RX-7" gives "Acme - RX-7"; without an insurer the line
// starts at the next part, with no leading separator. If all three are empty the result is empty.
std::string claimPartiesLine(const InsuranceClaim& claim) {
  std::string line = claim.insurerName;
  for (const std::string* part : {&claim.patientName, &claim.prescriptionReference}) {
    if (!part->empty()) line += (line.empty() ? "" : " - ") + *part;
  }
  return line;
}

}  // namespace

// Builds one card: the claim number with its parties and status, three money pills, and the
// actions the claim allows. The card decides nothing itself: the rules come from claimOffersAppeal
// and claimOffersPayment, and presses go to the callbacks the screen supplied.
ui::Node ClaimCard::build(ui::BuildContext&) const {
  using namespace ui;
  // One colour for both the icon and the status badge, so they cannot disagree about the claim's
  // status.
  const Color tone = claimStatusColor(claim.status);
  const Color grey = dark ? kLightSlate : kSlate;
  // Part of the key of each button and of the badge, so that the same control on two cards has
  // different keys.
  const std::string id = std::to_string(claim.id);
  Nodes buttons;
  // An action that does not apply is left out, not shown disabled. Both checks are independent, so
  // a claim may show two buttons, one or none.
  if (claimOffersAppeal(claim)) {
    buttons.push_back(Button{.key = "claim-appeal-" + id, .label = "Appeal", .icon = "gavel", .variant = ButtonVariant::outlined,
                             .onPressed = onAppeal});
  }
  if (claimOffersPayment(claim)) {
    buttons.push_back(Button{.key = "claim-pay-" + id, .label = "Record payment", .icon = "payments",
                             .variant = ButtonVariant::tonal, .onPressed = onRecordPayment});
  }
  Nodes lines{Row{.gap = 12,
                  .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Icon{.name = "receipt_long", .size = 22, .color = tone},
                               Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                        .mainAxisSize = MainAxisSize::min,
                                                        .children = {Text{.text = claim.claimNumber, .style = {.size = 14, .weight = 700}},
                                                                     Text{.text = claimPartiesLine(claim),
                                                                          .style = {.size = 12, .color = grey}}}}},
                               Badge{.key = "claim-status-" + id, .label = std::string(claim.status.label()), .color = tone}}},
              Wrap{.spacing = 8, .runSpacing = 8,
                   .children = {MoneyPill{.label = "Claimed", .amount = claim.amountClaimed, .color = kBlue},
                                MoneyPill{.label = "Paid", .amount = claim.amountPaid, .color = kGreen},
                                MoneyPill{.label = "Outstanding", .amount = claim.outstandingAmount, .color = kRed}}}};
  // Added only when there is a button; an empty Wrap would still be a child of the column and take
  // its gap of 10 below the pills.
  if (!buttons.empty()) lines.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  return Box{.key = key,
             .margin = EdgeInsets::only(0, 0, 0, 10),
             // Tab stops on the card and Enter opens the claim, as a tap does; its buttons come next.
             .child = Tappable{.onTap = onOpen,
                               .label = claim.claimNumber,
                               .child = pharmacyCard(dark, Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .mainAxisSize = MainAxisSize::min,
                                                                  .children = std::move(lines)})}};
}

ui::Node claimDetailRow(const std::string& label, const std::string& value) {
  using namespace ui;
  return Row{.crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Box{.width = 150.0, .child = Text{.text = label, .style = {.size = 12, .weight = 700, .color = kSlate}}},
                          Expanded{.child = Text{.text = value, .style = {.size = 13}}}}};
}

// Collects the rows top to bottom in a list, because several depend on the claim: the insurer's
// reference, the expected payment date and the whole notes section appear only when there is
// something to show. The same content serves both the bottom sheet and the dialog.
ui::Node ClaimDetailsContent::build(ui::BuildContext& context) const {
  using namespace ui;
  const Color tone = claimStatusColor(claim.status);
  Nodes badges{Badge{.label = std::string(claim.status.label()), .color = tone}};
  if (!claim.insurerClaimNumber.empty()) badges.push_back(Badge{.label = "Insurer ref " + claim.insurerClaimNumber, .color = kBlue});
  // Missing values are handled per row: a claim without a patient name reads "Not captured", and
  // one without a prescription reference shows the prescription's id instead, such as "#42" for
  // 42. The insurer is shown as it is, even when empty.
  Nodes rows{Row{.gap = 8,
                 .children = {Expanded{.child = Text{.text = claim.claimNumber, .style = {.size = 20, .weight = 700}}},
                              IconButton{.key = "claim-details-close", .icon = "close",
                                         .onPressed = [&context] { closePopup(context); }, .tooltip = "Close"}}},
             Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(badges)},
             sectionHeader("Claim"),
             claimDetailRow("Patient", claim.patientName.empty() ? "Not captured" : claim.patientName),
             claimDetailRow("Insurer", claim.insurerName),
             claimDetailRow("Prescription", claim.prescriptionReference.empty() ? "#" + std::to_string(claim.prescription)
                                                                                : claim.prescriptionReference),
             claimDetailRow("Submitted", isoDayText(claim.submissionDate))};
  // The date is optional, and without one the row is omitted. The check also protects the
  // dereference.
  if (claim.expectedPaymentDate) rows.push_back(claimDetailRow("Expected payment", isoDayText(*claim.expectedPaymentDate)));
  rows.push_back(sectionHeader("Amounts"));
  // The approved amount is optional and shows as 0 while unset, so the pill reads the same as for
  // a claim approved at 0.
  rows.push_back(Wrap{.spacing = 8, .runSpacing = 8,
                      .children = {MoneyPill{.label = "Claimed", .amount = claim.amountClaimed, .color = kBlue},
                                   MoneyPill{.label = "Approved", .amount = claim.amountApproved.value_or(0), .color = kGreen},
                                   MoneyPill{.label = "Paid", .amount = claim.amountPaid, .color = kGreen},
                                   MoneyPill{.label = "Outstanding", .amount = claim.outstandingAmount, .color = kRed},
                                   MoneyPill{.label = "Patient responsibility", .amount = claim.patientResponsibility,
                                             .color = kAmber}}});
  // The heading appears when at least one of the three texts is present. A further kind of note
  // has to join this condition as well, or it would appear without a heading when it is the only
  // one.
  if (!claim.rejectionReason.empty() || !claim.appealReason.empty() || !claim.notes.empty()) {
    rows.push_back(sectionHeader("Notes"));
    if (!claim.rejectionReason.empty()) rows.push_back(claimDetailRow("Rejection", claim.rejectionReason));
    if (!claim.appealReason.empty()) rows.push_back(claimDetailRow("Appeal", claim.appealReason));
    if (!claim.notes.empty()) rows.push_back(claimDetailRow("Notes", claim.notes));
  }
  // The scroll area lets long notes or a low window be read in full, since the sheet and the
  // dialog are bounded by the screen.
  return Box{.key = key,
             .child = Scroll{.child = Box{.padding = EdgeInsets::all(20),
                                          .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}}};
}

// Callers rely on this finishing only when the popup closes: openDetails waits for it before it
// allows another sheet. The context is a reference and must stay valid that long, while the claim
// is taken by value and so lives in the coroutine.
async::Task<void> showClaimDetails(ui::BuildContext& context, InsuranceClaim claim) {
  // Measured once, on opening. Resizing the window afterwards does not turn an open sheet into a
  // dialog.
  const double width = context.metrics().size.width;
  // The builder owns a copy of the claim and copies it again into the content, so it can be called
  // for every rebuild of the popup; moving it out would leave the second build with an emptied
  // claim.
  ui::OverlayBuilder content = [claim](ui::BuildContext&) -> ui::Node {
    return ClaimDetailsContent{.key = "claim-details", .claim = claim};
  };
  // The limit itself belongs to the dialog: 719 opens the sheet, 720 the dialog.
  if (width < 720) {
    ui::SheetOptions options{.barrierDismissible = true, .maxHeightFactor = 1.0, .radius = 24};
    co_await ui::openBottomSheet(context, options, std::move(content));
  } else {
    ui::DialogOptions options{.barrierDismissible = true, .maxWidth = 720, .margin = 24};
    co_await ui::openDialog(context, options, std::move(content));
  }
}

}  // namespace pharmacy

// Hands recordList the watched claims, the filter and a card builder. Because the filter reads
// filters_ when it is called, a setState on the filters is enough to change what is listed.
ui::Node InsuranceClaimsScreen::body(ui::BuildContext& context) {
  const bool dark = context.theme().isDark();
  // The retry action invalidates the same provider as the refresh button in the app bar, so both
  // lead to the same new read.
  const pharmacy::RecordList list{.key = "claims", .emptyIcon = "receipt_long", .emptyMessage = "No insurance claims found.",
                                  .estimatedExtent = 150, .retry = [this] { container().invalidate(insuranceClaimsProvider); }};
  return pharmacy::recordList<InsuranceClaim>(
      watch(insuranceClaimsProvider), list,
      [this](const std::vector<InsuranceClaim>& all) { return pharmacy::filterClaims(all, filters_); },
      [this, dark](const InsuranceClaim& claim) -> ui::Node {
        // The key comes from the claim's id, so a card keeps its identity when filtering changes
        // its position. Each callback captures its own copy of the claim, because the reference
        // belongs to a list that a reload may replace before the user presses.
        return pharmacy::ClaimCard{.key = "claim-" + std::to_string(claim.id),
                                   .claim = claim,
                                   .dark = dark,
                                   .onOpen = [this, claim] { openDetails(claim); },
                                   .onAppeal = [this, claim] { appealClaim(claim); },
                                   .onRecordPayment = [this, claim] { recordPayment(claim); }};
      });
}

// Builds the filter header from the current filters_ and places it above the list. Each control
// writes its part of filters_ inside setState; the parts are independent, so a search, a status
// and the unpaid toggle apply together.
ui::Node InsuranceClaimsScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // A toggle: the chip only shows the flag, and a tap around it turns the flag on or off, also while selected.
  std::function<void()> toggleUnpaid = [this] { setState([&] { filters_.unpaidOnly = !filters_.unpaidOnly; }); };
  Nodes chips{Tappable{.key = "claims-unpaid",
                       .onTap = toggleUnpaid,
                       .radius = BorderRadius::all(999),
                       .child = TavrinSelectableFilterChip{.label = "Unpaid only", .selected = filters_.unpaidOnly}}};
  // One chip per status value, with the empty value standing for no status filter. The chips
  // exclude each other because they all write the same filters_.status.
  for (const std::string_view value : pharmacy::kClaimStatusChips) {
    const bool selected = filters_.status == value;
    std::function<void()> pick;
    // The selected chip gets an empty callback, so unlike the unpaid toggle it cannot be tapped
    // off; a status is left by choosing another chip. The value is copied into a std::string so
    // that the callback owns its text.
    if (!selected) pick = [this, chosen = std::string(value)] { setState([&] { filters_.status = chosen; }); };
    chips.push_back(TavrinSelectableFilterChip{.key = "claims-status-" + std::string(value.empty() ? "all" : value),
                                               .label = pharmacy::claimChipLabel(value),
                                               .selected = selected,
                                               .onSelected = std::move(pick)});
  }
  Node header = Column{.gap = 8,
                       .crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min,
                       .children = {Box{.padding = EdgeInsets::only(16, 12, 16, 0),
                                        .child = TextField{.key = "claims-search",
                                                           .controller = &search_,
                                                           .label = "Search claim, patient, prescription, or insurer",
                                                           .prefixIcon = "search",
                                                           .onChanged = [this](const std::string& text) {
                                                             // Runs on each change of the text, with no delay,
                                                             // which stays cheap because it only filters claims
                                                             // already loaded.
                                                             setState([&] { filters_.search = text; });
                                                           }}},
                                    TavrinHorizontalScroller{.key = "claims-chips", .children = std::move(chips), .spacing = 8,
                                                             .padding = EdgeInsets::only(16, 0, 16, 4)}}};
  return pharmacy::pharmacyPage(
      context, pharmacy::PharmacyAppBar{.title = "Insurance Claims", .onRefresh = [this] { container().invalidate(insuranceClaimsProvider); }},
      std::move(header), body(context), {});
}

// Opens the read-only details. It shares its guard with the payment and appeal sheets, so a tap on
// the card cannot put the details over one of those.
void InsuranceClaimsScreen::openDetails(InsuranceClaim claim) {
  if (sheetOpen_) return;
  // Set before the coroutine is started, so that a second press arriving while the sheet is still
  // opening is already refused.
  sheetOpen_ = true;
  // The lambda captures nothing and receives all it needs as parameters, which a coroutine copies
  // into its own frame. Captures would live in the temporary closure, which is gone after this
  // statement while the coroutine still waits.
  ui::spawnFor(*this, [](InsuranceClaimsScreen* screen, async::LifetimeToken alive, InsuranceClaim claim) -> async::Task<void> {
    co_await pharmacy::showClaimDetails(screen->context(), std::move(claim));
    // The screen may have been removed while the popup was open, so its pointer may be used only
    // after the token says it is alive.
    if (alive.alive()) screen->sheetOpen_ = false;
  }(this, lifetime(), std::move(claim)), "claim details");
}

// Opens the payment sheet on a copy of the claim. The sending happens inside onSave while the
// sheet is still open; this coroutine resumes once the sheet has closed and then only frees the
// guard and reports success.
void InsuranceClaimsScreen::recordPayment(InsuranceClaim claim) {
  if (sheetOpen_) return;
  sheetOpen_ = true;
  ui::spawnFor(*this, [](InsuranceClaimsScreen* screen, async::LifetimeToken alive, InsuranceClaim claim) -> async::Task<void> {
    auto form = std::make_shared<pharmacy::ClaimPaymentState>();
    form->claim = std::move(claim);
    // Taken from the screen now, so that the save step needs only the container and the form and
    // never touches the screen. The container has to outlive the sheet.
    state::Container* store = &screen->container();
    pharmacy::FormDialog sheet{.title = "Record Payment",
                               .fieldsBuilder = [form](ui::BuildContext& inner, std::function<void()>) {
                                 return pharmacy::claimPaymentFields(inner, form);
                               },
                               .onSave = [form, store]() -> async::Task<void> { co_await pharmacy::sendClaimPayment(form, store); },
                               .saveLabel = "Record"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), true);
    // Leaves before any use of the screen: if it has gone, there is no guard to clear and nowhere
    // to show a message.
    if (!alive.alive()) co_return;
    // Cleared whether or not the payment was saved; otherwise a cancelled sheet would block every
    // later one on this screen.
    screen->sheetOpen_ = false;
    if (saved) AppSnackBar::showSuccess(screen->context(), "Payment recorded.");
  }(this, lifetime(), std::move(claim)), "record claim payment");
}

// Follows the same steps as recordPayment: guard, shared form, sheet, alive check, release of the
// guard.
void InsuranceClaimsScreen::appealClaim(InsuranceClaim claim) {
  if (sheetOpen_) return;
  sheetOpen_ = true;
  ui::spawnFor(*this, [](InsuranceClaimsScreen* screen, async::LifetimeToken alive, InsuranceClaim claim) -> async::Task<void> {
    auto form = std::make_shared<pharmacy::ClaimAppealState>();
    // From here on the claim must be read from the form, as the title below does; the parameter
    // has been moved from.
    form->claim = std::move(claim);
    state::Container* store = &screen->container();
    pharmacy::FormDialog sheet{
        .title = "Appeal Claim " + form->claim.claimNumber,
        .fieldsBuilder = [form](ui::BuildContext&, std::function<void()>) -> ui::Nodes {
          // The check looks at the same controller that the field edits and sendClaimAppeal reads.
          // The builder ignores its rebuild callback because the reason is the only input and its
          // controller keeps the text.
          return {pharmacy::checkedField(ui::TextField{.key = "claim-appeal-reason", .controller = &form->reason,
                                                       .label = "Appeal reason *", .multiline = true, .minLines = 3, .maxLines = 3},
                                         pharmacy::requiredText(&form->reason))};
        },
        .onSave = [form, store]() -> async::Task<void> { co_await pharmacy::sendClaimAppeal(form, store); },
        .saveLabel = "Submit appeal"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), true);
    if (!alive.alive()) co_return;
    screen->sheetOpen_ = false;
    if (saved) AppSnackBar::showSuccess(screen->context(), "Appeal submitted.");
  }(this, lifetime(), std::move(claim)), "appeal claim");
}
