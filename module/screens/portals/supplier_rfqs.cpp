/*
 * Turns a supplier's invitation into the words, colours, progress steps and buttons the portal
 * shows, and draws the section that lists invitations and sent quotes. The rules are plain
 * functions of the invitation, with `today` passed in where a date matters, so the views that call
 * them keep no derived state. `supplierRfqsPage` hands the loaded invitations to `SupplierRfqRows`
 * as props, while `SupplierMyQuotesSection` watches its own provider. A tap in either list starts
 * a task that opens the matching page. After a change, `_refreshPortal` marks the providers stale,
 * which is how both lists come to show the new state.
 */
#include "screens/portals/supplier_rfqs.hpp"

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/portals/portal_page_kit.hpp"
#include "screens/purchases/quotation_body.hpp"
#include "screens/purchases/rfq_quote_matrix.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "ui/ui.hpp"

namespace supplier_portal {

using portal_kit::muted;

namespace {
constexpr ui::Color kBrandBlue = tones::kPrimaryBlue;
}  // namespace

// Works as a ladder where the first match wins, so the order of the tests is the rule. An own
// status that none of the first five tests names does not stop here: it falls through to the tests
// on the invitation itself.
InviteState _inviteState(const SupplierRfqInvite& invite) {
  // A missing status becomes an empty string, which matches none of the names below, so an
  // invitation without a quote needs no separate branch.
  const std::string own = invite.myQuotationStatus.value_or("");
  if (own == "selected") return {"Accepted", tones::kGreen};
  if (own == "converted_to_po") return {"Ordered", tones::kIndigo};
  if (own == "rejected") return {"Not selected", tones::kRed};
  if (own == "revision_requested") return {"Revision requested", tones::kAmber};
  if (own == "received" || own == "under_review") return {"Quoted", tones::kGreen};
  // Tested before `canQuote()`, because a declined supplier may still be allowed to send a quote;
  // the other way round, such an invitation could read "Quote needed".
  if (invite.status == "declined") return {"Declined", tones::kRed};
  // A closed request is let past this test even when its deadline is over, so that it can reach
  // the server's own status text at the end.
  if (invite.deadlinePassed && invite.rfqStatus != "closed") return {"Deadline passed", tones::kSlate};
  const bool canQuote = invite.canQuote();
  if (invite.status == "acknowledged" && canQuote) return {"Preparing quote", tones::kBlue};
  if (canQuote) return {"Quote needed", kBrandBlue};
  // The server's text may be empty, and the chip must still say something, hence the fixed word.
  return {invite.rfqStatusDisplay.empty() ? std::string("Closed") : invite.rfqStatusDisplay, tones::kSlate};
}

std::string _date(std::optional<Timestamp> stamp) {
  if (!stamp) return "-";
  const Date day = localDateOf(*stamp);
  // The calendar month counts from 1 but the abbreviation is looked up from 0, so March, 3, is
  // passed as 2. The casts go through `unsigned` because that is the conversion the calendar types
  // offer. The day is padded to two digits, giving "05" for 5.
  return fmt::format("{} {:02}, {:04}", monthAbbreviation(static_cast<int>(static_cast<unsigned>(day.month())) - 1),
                     static_cast<unsigned>(day.day()), static_cast<int>(day.year()));
}

// An invitation without a due date is never overdue, and neither is one that already has a quote,
// however late it is.
bool inviteOverdue(const SupplierRfqInvite& invite, Date today) {
  if (!invite.canQuote() || invite.myQuotationId || !invite.dueDate) return false;
  // Whole local days are compared, not moments, and the test is strict. With a due stamp on 4
  // March at 09:00, the invitation is not overdue at any hour of 4 March and becomes so on 5
  // March.
  return std::chrono::sys_days(localDateOf(*invite.dueDate)) < std::chrono::sys_days(today);
}

std::size_t waitingCount(const std::vector<SupplierRfqInvite>& invites) {
  std::size_t waiting = 0;
  // `&&` binds tighter than `?:`, so both conditions together choose between adding 1 and 0. The
  // same pair of conditions opens `inviteOverdue`, so an overdue invitation is also counted as
  // waiting.
  for (const auto& invite : invites) waiting += invite.canQuote() && !invite.myQuotationId ? 1 : 0;
  return waiting;
}

std::string inviteTitle(const SupplierRfqInvite& invite) { return invite.rfqTitle.empty() ? invite.rfqNumber : invite.rfqTitle; }

// Without a due date the text ends in "Reply by -". A count of 1 gives "1 item", while 0 and 2
// give "0 items" and "2 items".
std::string inviteSubtitle(const SupplierRfqInvite& invite, Date today) {
  const std::size_t items = invite.items.size();
  std::string text = invite.rfqNumber + " · " + std::to_string(items) + " item" + (items == 1 ? "" : "s") + " · Reply by " +
                     _date(invite.dueDate);
  if (inviteOverdue(invite, today)) text += " (overdue)";
  // The line break here adds a line of its own, and `SupplierRfqRows` allows three lines instead
  // of two on the same condition. Change both together, or the total may be cut off.
  if (invite.myQuotationTotal) text += "\nYour quote: " + PriceFormatter::format(*invite.myQuotationTotal);
  return text;
}

std::string itemSubtitle(const RequestForQuotationItem& item, bool shareTargets) {
  std::string text = "Qty: " + rfqQuantityText(item.quantity);
  // A target of 0 counts as no target, so it is left out even when targets are shared.
  if (shareTargets && item.targetUnitCost > 0) text += " · Target: " + PriceFormatter::format(item.targetUnitCost);
  if (!item.notes.empty()) text += " · " + item.notes;
  return text;
}

// A quote outweighs the refusal: a supplier who declined and then sent one is no longer treated as
// declined, even if the invitation's status still says so.
bool inviteDeclined(const SupplierRfqInvite& invite) { return invite.status == "declined" && !invite.myQuotationId; }

// Returns 1 to 4, never 0, since being invited is already behind the supplier. The tests run from
// the furthest step back to the first, because a decided quote also has an identifier and would
// otherwise stop at 3.
int currentStep(const SupplierRfqInvite& invite) {
  const std::string own = invite.myQuotationStatus.value_or("");
  if (own == "converted_to_po" || own == "selected" || own == "rejected") return 4;
  if (invite.myQuotationId) return 3;
  if (invite.status == "acknowledged") return 2;
  return 1;
}

// Gives one state for each of five steps. A declined invitation has its first step done and no
// current one, as nothing further is expected.
std::vector<_StepState> stepStates(const SupplierRfqInvite& invite) {
  std::vector<_StepState> states(5, _StepState::todo);
  if (inviteDeclined(invite)) {
    states[0] = _StepState::done;
    return states;
  }
  const int current = currentStep(invite);
  for (int i = 0; i < 5; ++i) {
    states[static_cast<std::size_t>(i)] = i < current ? _StepState::done : i == current ? _StepState::current : _StepState::todo;
  }
  return states;
}

// Picks one case for the page's main card, and the order of the branches matters. The own quote's
// decision or revision request comes first, then the cases that need `myQuotationId` to be absent.
// What reaches the last branch has a quote with some other status, such as one still being
// compared. A new case has to be placed with the ones above it in mind.
NextStep nextStep(const SupplierRfqInvite& invite) {
  using Look = NextButton::Look;
  const std::string own = invite.myQuotationStatus.value_or("");
  const std::string total = invite.myQuotationTotal ? PriceFormatter::format(*invite.myQuotationTotal) : std::string();
  const std::string due = _date(invite.dueDate);
  // These two buttons are shared by several cases; each case lists its buttons in the order they
  // should appear.
  const NextButton ask{NextAction::messages, "Ask a question", Look::text};
  const NextButton decline{NextAction::decline, "Decline", Look::outlinedRed};
  NextStep step;
  if (own == "converted_to_po") {
    step = {NextStepCase::ordered, tones::kIndigo, "Your quote was accepted and ordered",
            "A purchase order was created. Confirm it under Purchase orders.", {}};
  } else if (own == "selected") {
    step = {NextStepCase::accepted, tones::kGreen, "Your quote was accepted", "The business will send a purchase order for " + total + ".", {}};
  } else if (own == "rejected") {
    step = {NextStepCase::notSelected, tones::kRed, "Your quote was not selected",
            "Thank you for quoting. The business chose another offer.", {}};
  } else if (own == "revision_requested") {
    // Trimmed first, so a note of nothing but spaces counts as no note and does not appear as an
    // empty pair of quotation marks.
    const std::string note = trimText(invite.revisionNote.value_or(""));
    std::string text = note.empty() ? std::string("Send your revised prices.")
                                    : "\"" + note + "\"\nSend your revised prices - your current quote (" + total + ") stays until you do.";
    step = {NextStepCase::revision, tones::kAmber, "The business asked you to revise your quote", std::move(text),
            {{NextAction::quote, "Revise my quote", Look::filled}, ask}};
  } else if (!invite.myQuotationId && invite.rfqStatus == "closed") {
    // Closed and cancelled are tested before the deadline, because the deadline case suggests
    // asking for an extension, which makes no sense for a request that has ended.
    step = {NextStepCase::closed, tones::kSlate, "This request is closed", "It no longer takes quotes.", {}};
  } else if (!invite.myQuotationId && invite.rfqStatus == "cancelled") {
    step = {NextStepCase::cancelled, tones::kSlate, "This request was cancelled", "It no longer takes quotes.", {}};
  } else if (!invite.myQuotationId && invite.deadlinePassed) {
    // Comes before the declined case, whose text offers to send a quote before the deadline and
    // would be untrue once that has passed.
    step = {NextStepCase::deadlinePassed, tones::kSlate, "The deadline has passed",
            "Quotes were due " + due + ". If you still want to quote, ask the business to extend the deadline.",
            {{NextAction::messages, "Message the business", Look::filled}}};
  } else if (!invite.myQuotationId && invite.status == "declined") {
    step = {NextStepCase::declined, tones::kRed, "You declined this request",
            "Changed your mind? You can still send a quote before the deadline.",
            {{NextAction::quote, "Send a quote", Look::filled}, ask}};
  } else if (!invite.myQuotationId && invite.status == "acknowledged") {
    step = {NextStepCase::acknowledged, std::nullopt, "Send your prices",
            "Enter your price for each item - or fill in the Excel price sheet and import it. Add your validity, delivery time and "
            "terms. Due " + due + ".",
            {{NextAction::quote, "Prepare my quote", Look::filled}, ask, decline}};
  } else if (!invite.myQuotationId) {
    step = {NextStepCase::invited, std::nullopt, "Will you quote on this request?",
            "Review the items below. Let the business know you will quote, ask a question first, or decline. Quotes are due " + due + ".",
            {{NextAction::acknowledge, "Yes, I'll quote", Look::filled}, decline, ask}};
  } else {
    // One reading of `canQuote()` decides both the sentence and the buttons, so the text cannot
    // promise a revision that the card does not offer. Asking a question stays possible either
    // way.
    const bool open = invite.canQuote();
    step = {NextStepCase::quoteSent, tones::kGreen, "Quote sent: " + total,
            open ? "The business is comparing quotes. You can revise or withdraw yours until it decides or the deadline passes."
                 : "The deadline has passed. The business is comparing quotes.",
            {}};
    if (open) {
      step.buttons.push_back({NextAction::quote, "Revise", Look::outlined});
      step.buttons.push_back({NextAction::withdraw, "Withdraw", Look::outlinedRed});
    }
    step.buttons.push_back(ask);
  }
  // Added after the branches so that it comes last in each case with an own quote. For an
  // accepted, ordered or rejected quote, whose button list is empty until here, it is the only
  // button. A revision request is left with its two buttons.
  if (invite.myQuotationId && own != "revision_requested") step.buttons.push_back({NextAction::viewQuote, "View my quote", Look::text});
  return step;
}

// The request's provider is looked up by `rfqId`, so pass the request's identifier, not the
// quote's. The other two providers hold whole lists and take no identifier.
void _refreshPortal(state::Container& container, std::int64_t rfqId) {
  container.invalidate(currentSupplierRfqsProvider);
  container.invalidate(currentSupplierRfqProvider(rfqId));
  container.invalidate(currentSupplierQuotationsProvider);
}

// The coroutine holds `context` by reference, so the context must stay alive while the task runs.
// This asks and nothing more: the withdrawal itself is left to the caller.
async::Task<bool> _confirmWithdraw(ui::BuildContext& context) {
  const bool yes = co_await askToConfirm(context, "supplier-quote-withdraw", "Withdraw your quote?",
                                         "The business will no longer see it. You can send a new quote while the RFQ is open.", "Keep it",
                                         "Withdraw", true);
  co_return yes;
}

// ---- the section ----

namespace {

}  // namespace

ui::Node _StatusChip(const std::string& label, ui::Color color, ui::Key key) {
  return ui::Box{.key = std::move(key),
                 .padding = ui::EdgeInsets::symmetric(10, 4),
                 .color = color.withOpacity(0.12),
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Text{.text = label, .style = {.size = 12, .weight = 700, .color = color}, .maxLines = 1}};
}

namespace {

// Both lists build their rows with this. The radius is given twice, to the tappable area and to
// the drawn box, and the two should stay equal so that the area matches the visible border.
ui::Node card(ui::BuildContext& context, ui::Key key, ui::Node child, std::function<void()> onTap) {
  const ui::Theme& theme = context.theme();
  // Tab stops on the card and Enter opens it, as a tap does.
  return ui::Tappable{.key = std::move(key),
                      .onTap = std::move(onTap),
                      .radius = ui::BorderRadius::all(12),
                      .child = ui::Box{.padding = ui::EdgeInsets::all(12),
                                       .color = theme.colors.surface,
                                       .border = {theme.dividerColor, 1},
                                       .radius = ui::BorderRadius::all(12),
                                       .child = std::move(child)}};
}

// Any status not named here gets the hourglass, including a requested revision and values this
// code does not know.
std::string quoteIcon(const std::string& status) {
  if (status == "selected" || status == "converted_to_po") return "verified";
  if (status == "rejected") return "cancel_outlined";
  return "hourglass_empty";
}

}  // namespace

ui::Node statusChipFor(const SupplierRfqInvite& invite, ui::Key key) {
  const InviteState state = _inviteState(invite);
  return _StatusChip(state.label, state.color, std::move(key));
}

ui::Node supplierRfqsPage(ui::BuildContext& context, const state::AsyncValue<std::vector<SupplierRfqInvite>>* invites) {
  // A null pointer means there is no supplier account to load for, which differs from a list that
  // is loading or empty. Returning here also keeps "My quotes" from being built.
  if (!invites) return portal_kit::errorCard("RFQs are only available when signed in with a supplier portal account.");
  ui::Node rows = invites->when(
      [](const std::vector<SupplierRfqInvite>& list) -> ui::Node { return ui::view<SupplierRfqRows>(SupplierRfqRowsProps{list}); },
      [](std::exception_ptr, const std::string& message) { return portal_kit::errorCard(message); },
      [] { return portal_kit::cardSkeleton(220); });
  (void)context;
  return ui::Column{.key = "supplier-portal-rfqs",
                    .gap = 16,
                    .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .mainAxisSize = ui::MainAxisSize::min,
                    .children = {portal_kit::portalSection("Requests for quotation",
                                                           "RFQs this business has invited you to quote on. Open one to download it, "
                                                           "send your prices (typed or from the Excel sheet), or decline.",
                                                           {}, std::move(rows)),
                                 portal_kit::portalSection("My quotes", "Quotes you sent and what the business decided.", {},
                                                           ui::view<SupplierMyQuotesSection>(SupplierMyQuotesProps{}))}};
}

}  // namespace supplier_portal

namespace sp = supplier_portal;

ui::Node SupplierRfqRows::build(ui::BuildContext& context) {
  const std::vector<SupplierRfqInvite>& invites = props().invites;
  const ui::Color mutedColor = sp::muted(context);
  if (invites.empty()) {
    return ui::Center{.key = "supplier-rfq-empty",
                      .child = ui::Text{.text = "No RFQ invitations yet.", .style = {.color = mutedColor}, .align = ui::TextAlign::center}};
  }
  // Read once per build, so that all rows are judged against the same day even if midnight passes
  // meanwhile.
  const Date today = localDateOf(wallClockNow());
  ui::Nodes rows;
  if (const std::size_t waiting = sp::waitingCount(invites); waiting > 0) {
    rows.push_back(ui::Text{.key = "supplier-rfq-waiting",
                            .text = std::to_string(waiting) + " waiting for your quote",
                            .style = {.weight = 700, .color = tones::kAmber}});
  }
  for (const SupplierRfqInvite& invite : invites) {
    // `inviteSubtitle` makes the same test with the same `today`, so the red colour and the word
    // "(overdue)" appear together.
    const bool overdue = sp::inviteOverdue(invite, today);
    // The request's identifier goes into the keys of the row, its subtitle and its chip, which
    // therefore stay distinct as long as the list holds one invitation per request.
    const std::string tag = std::to_string(invite.rfq);
    ui::Node face = ui::Row{
        .gap = 12,
        .children = {ui::Expanded{.child = ui::Column{.gap = 2,
                                                      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                      .mainAxisSize = ui::MainAxisSize::min,
                                                      .children = {ui::Text{.text = sp::inviteTitle(invite), .style = {.weight = 700}, .maxLines = 1},
                                                                   ui::Text{.key = ui::Key("supplier-rfq-subtitle-" + tag),
                                                                            .text = sp::inviteSubtitle(invite, today),
                                                                            .style = {.size = 12, .color = overdue ? std::optional<ui::Color>(tones::kRed) : std::nullopt},
                                                                            .maxLines = invite.myQuotationTotal ? 3 : 2}}}},
                     sp::statusChipFor(invite, ui::Key("supplier-rfq-state-" + tag))}};
    // The page is opened with the request's identifier; the invitation shows until its fresh copy loads.
    rows.push_back(sp::card(context, ui::Key("supplier-rfq-" + tag), std::move(face), [this, invite] {
      ui::spawnFor(*this, openSupplierRfq(this->context(), invite.rfq, invite), "opening a request for quotation");
    }));
  }
  return ui::Column{.key = "supplier-rfq-rows", .gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(rows)};
}

ui::Node SupplierMyQuotesSection::build(ui::BuildContext& context) {
  const ui::Color mutedColor = sp::muted(context);
  // Watching, unlike a single read, rebuilds this section when the provider changes, so a quote
  // sent or withdrawn on another page shows up here after `_refreshPortal`.
  const auto& quotes = watch(currentSupplierQuotationsProvider);
  return quotes.when(
      [&](const std::vector<SupplierQuotation>& list) -> ui::Node {
        if (list.empty()) return ui::Text{.key = "supplier-quotes-empty", .text = "You have not sent any quotes yet.", .style = {.color = mutedColor}};
        ui::Nodes rows;
        for (const SupplierQuotation& quote : list) {
          const ui::Color color = quotationStatusColor(quote.status);
          // Copied out so that the tap handler keeps just a number and not a reference into the
          // list.
          const std::int64_t id = quote.id;
          ui::Node face = ui::Row{
              .gap = 12,
              .children = {ui::Icon{.name = sp::quoteIcon(quote.status), .size = 22, .color = color},
                           ui::Expanded{.child = ui::Column{.gap = 2,
                                                            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                            .mainAxisSize = ui::MainAxisSize::min,
                                                            .children = {ui::Text{.text = quote.rfqTitle.empty() ? quote.rfqNumber : quote.rfqTitle,
                                                                                  .style = {.weight = 700}, .maxLines = 1},
                                                                         ui::Text{.text = quote.quotationNumber + " · " + sp::_date(quote.quoteDate),
                                                                                  .style = {.size = 12, .color = mutedColor}, .maxLines = 1}}}},
                           ui::Column{.gap = 2,
                                      .crossAxisAlignment = ui::CrossAxisAlignment::end,
                                      .mainAxisSize = ui::MainAxisSize::min,
                                      .children = {ui::Text{.key = ui::Key("supplier-quote-total-" + std::to_string(id)),
                                                            .text = quotationMoney(quote.totalAmount, quote.currency),
                                                            .style = {.weight = 700}, .maxLines = 1},
                                                   ui::Text{.text = quotationStatusLabel(quote, true), .style = {.size = 11, .color = color}, .maxLines = 1}}}}};
          rows.push_back(sp::card(context, ui::Key("supplier-quote-" + std::to_string(id)), std::move(face), [this, id] {
            // The callback runs once the quote's page has closed. It reports only a withdrawal, so
            // simply going back shows nothing.
            ui::spawnFor(*this, openSupplierQuote(this->context(), id), [this](bool withdrawn) {
              if (withdrawn) showQuoteWithdrawn(this->context());
            });
          }));
        }
        return ui::Column{.key = "supplier-quote-rows", .gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .mainAxisSize = ui::MainAxisSize::min, .children = std::move(rows)};
      },
      [&](std::exception_ptr, const std::string& message) -> ui::Node {
        return ui::Text{.key = "supplier-quotes-failure", .text = message, .style = {.color = mutedColor}};
      },
      [] { return ui::Node(ui::Center{.child = ui::CircularProgress{}}); });
}
