// The supplier's page of one request for quotation and of one own quote.

#include <any>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/workbook_save.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/portals/portal_page_kit.hpp"
#include "screens/portals/portal_shell.hpp"
#include "screens/portals/supplier_rfqs.hpp"
#include "screens/purchases/quotation_body.hpp"
#include "screens/purchases/quote_editor_screen.hpp"
#include "screens/purchases/rfq_conversation_screen.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/full_window_page.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/ui.hpp"

namespace sp = supplier_portal;

namespace {

using namespace ui;

// One row of the process card's fixed table. It is filled from string literals only, so the bare
// pointers stay valid for the whole run of the program.
struct Step {
  const char* title;
  // Left blank for the third step, whose line processCard builds from the request's due date.
  const char* line;
};

// A page over the whole window, in the portal frame, with its own snack bar host.
async::Task<std::any> openPage(BuildContext& context, OverlayBuilder page) {
  // The frame is taken from the opener's context here, before the dialog exists, and captured by
  // value; the page itself is built with `at`, the context inside the dialog. The snack bar host
  // wraps the framed page, so messages shown from that page have a host within the dialog rather
  // than only the one beneath it.
  DialogOptions options = fullWindowPage();
  OverlayBuilder hosted = withOpenerScopes(context, [page = std::move(page), frame = portalPageFrame(context)](BuildContext& at) -> Node {
    return SnackBarHost{.child = frame(page(at))};
  });
  // The value the page was closed with is handed on unchanged. openSupplierQuote tells a
  // withdrawal from a plain close by whether there is one.
  std::any result = co_await openDialog(context, options, std::move(hosted));
  co_return result;
}

// Closes the page when it lies over another one; when there is no popup to close it was reached by
// itself, so the button goes to the portal's RFQ list instead. The context is asked for at the
// press, not when the button is built, and without a router the press does nothing.
Node backButton(StatefulView& view, const char* key) {
  return IconButton{.key = key, .icon = "arrow_back", .onPressed = [&view] {
                      if (!closePopup(view.context())) {
                        if (AppRouter* router = routerOf(view.context())) router->go("/supplier-portal/rfqs");
                      }
                    },
                    .tooltip = "Back"};
}

// The panel used throughout the request's page. A tint colours both fill and edge, at 8% and 40%
// opacity, so the card stands out while its text stays readable; without one the theme's surface
// and divider colours are used.
Node cardBox(BuildContext& context, Key key, Node child, std::optional<Color> tint = std::nullopt) {
  const Theme& theme = context.theme();
  return Box{.key = std::move(key),
             .padding = EdgeInsets::all(14),
             .color = tint ? tint->withOpacity(0.08) : theme.colors.surface,
             .border = {tint ? tint->withOpacity(0.4) : theme.dividerColor, 1},
             .radius = BorderRadius::all(12),
             .child = std::move(child)};
}

// Takes only the height its children need, so stacks can be nested and put inside the page's
// scroll area, while every child is stretched to the full width.
Node stack(Nodes children, double gap = 6) {
  return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}


// What came of a keyed action.
struct KeyedAction {
  // Its presence, not its wording, decides between success and failure in the callers.
  std::optional<std::string> failure;  // the text to show; none when it was recorded
  // It failed and may have been recorded all the same, or was refused as a conflict: the page reads again.
  bool stale = false;
};

// Sends one keyed action under the key `keys` holds for it across retries, and settles the key by what
// came of it (while the screen that owns `keys` is still there).
async::Task<KeyedAction> sendKeyed(async::LifetimeToken alive, DecisionKeys& keys, std::string action,
                                   std::function<async::Task<void>(std::string key)> call) {
  // Copied into this coroutine, since it is used across the suspension below. `action` and `call`
  // are taken by value for the same reason: the callers' `call` is a coroutine lambda, whose
  // captures live in the closure and not in the task it returns, so the closure has to outlast the
  // await.
  const std::string key = keys.attempt(action);
  KeyedAction sent;
  // Starts as recorded because a call that returns normally has nothing else to report; only the
  // handler below changes it.
  WriteOutcome written = WriteOutcome::recorded;
  try {
    co_await call(key);
  } catch (const std::exception& error) {
    // Both classifications look at the exception in flight, so they have to be made inside the
    // handler; outside it std::current_exception() would be null.
    written = writeOutcomeOf(std::current_exception());
    sent.stale = failureLeavesPageStale(std::current_exception());
    sent.failure = writeFailureText(error);
  }
  // `keys` is a reference into the screen that started the action. If that screen went away during
  // the call the reference dangles, so the lifetime is tested first and the key is then left
  // unsettled.
  if (alive.alive()) keys.settle(action, written);
  co_return sent;
}

// The last part of a next-step button's widget key. A card can hold two buttons that both open the
// conversation, so the text-styled one is named "ask" and any other "message", which keeps their
// keys apart.
const char* actionName(sp::NextAction action, sp::NextButton::Look look) {
  switch (action) {
    case sp::NextAction::quote: return "quote";
    case sp::NextAction::messages: return look == sp::NextButton::Look::text ? "ask" : "message";
    case sp::NextAction::acknowledge: return "acknowledge";
    case sp::NextAction::decline: return "decline";
    case sp::NextAction::withdraw: return "withdraw";
    case sp::NextAction::viewQuote: return "view-quote";
  }
  // Reached only by a value outside the enumeration. The switch has no default on purpose of
  // coverage: a compiler can then warn when a new action is added without a name.
  return "action";
}

}  // namespace

// `invite` is what the caller already holds of the request, if anything. The page shows it until
// its own read arrives, and falls back on it when that read fails.
async::Task<void> openSupplierRfq(BuildContext& context, std::int64_t rfqId, std::optional<SupplierRfqInvite> invite) {
  SupplierRfqDetailProps props{.rfqId = rfqId, .invite = std::move(invite)};
  OverlayBuilder page = [props](BuildContext&) -> Node { return view<SupplierRfqDetailScreen>(props); };
  co_await openPage(context, std::move(page));
}

// Gives true when the page closed itself after a withdrawal, which passes a value to closePopup.
// The back button passes none, so an ordinary close gives false.
async::Task<bool> openSupplierQuote(BuildContext& context, std::int64_t quotationId) {
  SupplierQuoteDetailProps props{.quotationId = quotationId};
  OverlayBuilder page = [props](BuildContext&) -> Node { return view<SupplierQuoteDetailScreen>(props); };
  const std::any closedWith = co_await openPage(context, std::move(page));
  // Only the presence of a value counts; what it holds is not looked at.
  co_return closedWith.has_value();
}

// For the page underneath, once openSupplierQuote has returned true: the quote's own page is
// closed by then and can no longer show the message.
void showQuoteWithdrawn(BuildContext& context) { AppSnackBar::showSuccess(context, "Quote withdrawn"); }

// ---- the request's page ----

std::string SupplierRfqDetailScreen::actionKey(const std::string& action) { return PurchasesRepository::queueId("supplier_rfq_" + action); }

// The common path of acknowledge, decline and withdraw: raise busy_, send under a held key, reload
// if needed, show the outcome, lower busy_. The result is empty on success and otherwise the
// failure's text. With `inDialog` the failure is only returned, so that the open dialog can show
// it, while success is still announced on the page.
async::Task<std::optional<std::string>> SupplierRfqDetailScreen::_run(std::string action,
                                                                      std::function<async::Task<void>(std::string key)> call,
                                                                      std::string success, bool inDialog) {
  // A second action while one runs is not sent. The result is a present but empty text, so a
  // caller that tests for a failure does not take the refusal for a success.
  if (busy_) co_return std::string();
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  // The token is passed along so that sendKeyed can make its own check before it touches keys_,
  // which belongs to this page.
  const KeyedAction sent = co_await sendKeyed(alive, keys_, std::move(action), std::move(call));
  // From here on members and the context are used, so a page that closed during the call stops
  // here. `sent` is local and can still be returned.
  if (!alive.alive()) co_return sent.failure;
  // Taken, perhaps taken, or moved on meanwhile: the request and the lists show what the server holds.
  if (!sent.failure || sent.stale) sp::_refreshPortal(container(), props().rfqId);
  // A stale failure passes both tests: the page reloads and the failure is shown as well.
  if (!sent.failure) {
    AppSnackBar::showSuccess(context(), success);
  } else if (!inDialog) {
    AppSnackBar::showError(context(), *sent.failure);
  }
  // Lowered last, after the reload has been asked for, and on success and failure alike; a path
  // that skipped it would leave the action buttons disabled.
  setState([&] { busy_ = false; });
  co_return sent.failure;
}

// The invite is taken by value, as in the other actions here: a coroutine keeps its parameters in
// its frame, whereas a reference would point into a button's closure that the next build may
// replace.
async::Task<void> SupplierRfqDetailScreen::_acknowledge(SupplierRfqInvite invite) {
  if (busy_) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t rfqId = invite.rfq;
  // Captures the repository and the identifier but not the page, so the call can finish even when
  // the page closes while it is under way.
  std::function<async::Task<void>(std::string)> call = [repository, rfqId](std::string key) -> async::Task<void> {
    co_await repository->acknowledgeMyRfq(rfqId, std::move(key));
  };
  co_await _run("acknowledge", std::move(call), "The business now knows you will quote.");
}

// Asks for an optional reason, and sends from within the dialog. busy_ is not raised while the
// supplier types, only once _run starts; each press of "Decline" goes through `send` again, so a
// refused attempt can be repeated without reopening the dialog.
async::Task<void> SupplierRfqDetailScreen::_decline(SupplierRfqInvite invite) {
  if (busy_) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t rfqId = invite.rfq;
  // Sent with the dialog open, which keeps the reason through a refusal.
  SaveOf<std::string> send = [this, alive = lifetime(), repository, rfqId](std::string text) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    std::function<async::Task<void>(std::string)> call = [repository, rfqId, text](std::string key) -> async::Task<void> {
      co_await repository->declineMyRfq(rfqId, text, std::move(key));
    };
    // The returned text goes back to the dialog: none means the decline was taken, anything else
    // that it was not.
    co_return co_await _run("decline", std::move(call), "Request declined.", true);
  };
  ReasonQuestion question{.keyPrefix = "supplier-rfq-decline", .title = "Decline this request?", .message = {},
                          .fieldLabel = "Reason (optional)", .keep = "Cancel", .confirm = "Decline", .destructive = true, .maxLines = 3,
                          .fieldHint = "e.g. out of stock, do not carry these items", .send = std::move(send)};
  co_await askWithReason(context(), std::move(question));
}

// Needs a quote to withdraw, so it ends at once for an invite without one; that test also makes
// the dereference after the dialog valid.
async::Task<void> SupplierRfqDetailScreen::_withdraw(SupplierRfqInvite invite) {
  if (!invite.myQuotationId || busy_) co_return;
  const auto alive = lifetime();
  const bool yes = co_await sp::_confirmWithdraw(context());
  // The page may have closed while the question was open. busy_ may have changed too, but _run
  // tests that again itself.
  if (!yes || !alive.alive()) co_return;
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t quoteId = *invite.myQuotationId;
  std::function<async::Task<void>(std::string)> call = [repository, quoteId](std::string key) -> async::Task<void> {
    co_await repository->withdrawMyQuotation(quoteId, std::move(key));
  };
  // The quote's identifier is part of the action's name, so each quote has a key of its own:
  // withdrawing quote 41 and later its successor 42 uses "withdraw-41" and "withdraw-42", and the
  // second is not mistaken for a retry of the first.
  co_await _run("withdraw-" + std::to_string(quoteId), std::move(call), "Quote withdrawn.");
}

// Opens the editor for a first quote or for changing the one already sent. The invite carries only
// the identifier of the latter, so the full quote is read first; a failed read ends here with a
// message instead of opening an empty editor over an existing quote.
async::Task<void> SupplierRfqDetailScreen::_quote(SupplierRfqInvite invite) {
  if (busy_) co_return;
  const auto alive = lifetime();
  std::optional<SupplierQuotation> existing;
  if (invite.myQuotationId) {
    // Raised only for the read, so that no other action starts before the editor has its data.
    setState([&] { busy_ = true; });
    auto repository = read(rfqRepositoryProvider);
    std::optional<std::string> failure;
    try {
      existing = co_await repository->getMyQuotation(*invite.myQuotationId);
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    // Tested before anything else after the await, since both setState and the snack bar need the
    // page to be there.
    if (!alive.alive()) co_return;
    // Lowered before the editor opens: the editor can stay open for long, and its sending does not
    // go through this page's _run.
    setState([&] { busy_ = false; });
    if (failure) {
      AppSnackBar::showError(context(), *failure);
      co_return;
    }
  }
  QuoteEditorProps editor{.rfqId = invite.rfq, .rfqNumber = invite.rfqNumber, .rfqTitle = invite.rfqTitle, .items = invite.items,
                          .invites = {}, .supplierId = std::nullopt, .existing = std::move(existing), .sheet = std::nullopt,
                          .portal = true, .dueDate = invite.dueDate, .revisionNote = invite.revisionNote,
                          .showTargets = invite.shareTargetPrices, .reread = [this, alive, rfqId = invite.rfq] {
                            // The editor may call this at any time while it is open, so the page's
                            // lifetime is checked on every call and not just when the closure is
                            // made.
                            if (alive.alive()) sp::_refreshPortal(container(), rfqId);
                          }};
  PageFrame frame = portalPageFrame(context());
  const std::optional<SupplierQuotation> saved = co_await openQuoteEditor(*this, std::move(editor), std::move(frame));
  // Leaving the editor without a saved quote gives no value, and then nothing is reloaded from
  // here. The saved quote itself is not used; it only signals that the request has changed.
  if (!alive.alive() || !saved) co_return;
  sp::_refreshPortal(container(), props().rfqId);
}

// Does not look at busy_, so the conversation can be opened while another action runs.
async::Task<void> SupplierRfqDetailScreen::_messages(SupplierRfqInvite invite) {
  const auto alive = lifetime();
  RfqConversationProps conversation{.rfqId = invite.rfq, .rfqNumber = invite.rfqNumber, .title = invite.rfqTitle,
                                    .supplierView = true, .invites = {}, .supplierId = std::nullopt, .overPage = true};
  PageFrame frame = portalPageFrame(context());
  co_await openRfqConversation(context(), std::move(conversation), std::move(frame));
  if (!alive.alive()) co_return;
  // Only this request is read again, which brings its message count, and with it the badge, up to
  // date after the conversation. The token is needed because props() belongs to the page.
  invalidate(currentSupplierRfqProvider(props().rfqId));
}

// The loader runs when the viewer asks for the document, and holds the repository and the
// identifier rather than the page. Nothing follows the viewer's closing, so no lifetime check is
// needed after it.
async::Task<void> SupplierRfqDetailScreen::_openPdf(SupplierRfqInvite invite) {
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t rfqId = invite.rfq;
  // For number "2024-007" the title is "RFQ 2024-007" and the file "rfq_2024-007.pdf".
  DocumentViewerProps viewer{.title = "RFQ " + invite.rfqNumber, .fileName = "rfq_" + invite.rfqNumber + ".pdf",
                             .loader = [repository, rfqId]() -> async::Task<std::string> { co_return co_await repository->myRfqPdf(rfqId); }};
  co_await openDocumentViewer(context(), std::move(viewer));
}

// Fetches the request's quote template as an Excel file and leaves saving and the messages to
// saveExcelFile. Number "2024-007" gives "quote_2024-007.xlsx".
async::Task<void> SupplierRfqDetailScreen::_priceSheet(SupplierRfqInvite invite) {
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t rfqId = invite.rfq;
  WorkbookFetch fetch = [repository, rfqId]() -> async::Task<std::string> { co_return co_await repository->myQuoteTemplate(rfqId); };
  std::string fileName = "quote_" + invite.rfqNumber + ".xlsx";
  std::string saved = "Price sheet saved. Fill in your prices and import it when you quote.";
  co_await saveExcelFile(*this, std::move(fetch), std::move(fileName), std::move(saved));
}

// Turns a next-step button into its task. The actions are coroutines and a button's handler is
// not, so each is started with spawnFor on this page, with a phrase that says what was being done.
void SupplierRfqDetailScreen::spawnAction(sp::NextAction action, const SupplierRfqInvite& invite) {
  switch (action) {
    case sp::NextAction::quote: spawnFor(*this, _quote(invite), "preparing a quote"); break;
    case sp::NextAction::messages: spawnFor(*this, _messages(invite), "opening the conversation"); break;
    case sp::NextAction::acknowledge: spawnFor(*this, _acknowledge(invite), "acknowledging a request"); break;
    case sp::NextAction::decline: spawnFor(*this, _decline(invite), "declining a request"); break;
    case sp::NextAction::withdraw: spawnFor(*this, _withdraw(invite), "withdrawing a quote"); break;
    case sp::NextAction::viewQuote:
      // Without a quote of the supplier's own there is nothing to open, and the press has no
      // effect.
      if (invite.myQuotationId) {
        // The quote's page closes itself after a withdrawal, so the message is shown here, on the
        // page that becomes visible again.
        spawnFor(*this, openSupplierQuote(context(), *invite.myQuotationId), [this](bool withdrawn) {
          if (withdrawn) showQuoteWithdrawn(context());
        });
      }
      break;
  }
}

// Draws the five fixed steps with the states that sp::stepStates works out from the invite; the
// card decides nothing about progress itself. A declined request keeps the steps and changes only
// the heading.
Node SupplierRfqDetailScreen::processCard(BuildContext& context, const SupplierRfqInvite& invite) {
  static const Step steps[5] = {{"Request received", "Review what is needed"},
                                {"Confirm you'll quote", "Or decline, or ask a question"},
                                {"Send your prices", ""},
                                {"Business decides", "It may ask you to revise"},
                                {"Purchase order", "Confirm it under Purchase orders"}};
  const Color mutedColor = portal_kit::muted(context);
  const Color primary = context.theme().colors.primary;
  // Read by index for all five steps below, so it must hold an entry for each row of the table, in
  // the same order.
  const auto states = sp::stepStates(invite);
  Nodes rows{Text{.key = "supplier-rfq-process-heading",
                  .text = sp::inviteDeclined(invite) ? "You declined this request" : "How quoting works",
                  .style = {.weight = 800}}};
  for (int i = 0; i < 5; ++i) {
    const sp::_StepState state = states[static_cast<std::size_t>(i)];
    const bool done = state == sp::_StepState::done;
    const bool current = state == sp::_StepState::current;
    const Color color = done ? tones::kGreen : current ? primary : mutedColor;
    // Index 2 is the third step, "Send your prices": its line names the due date, the others take
    // theirs from the table.
    const std::string line = i == 2 ? "Before " + sp::_date(invite.dueDate) : std::string(steps[i].line);
    // A done step shows a tick and any other its number, counted from 1. The number is white on
    // the current step, whose circle is filled, and muted on a later one, whose circle is only an
    // outline.
    Node mark = done ? Node(Icon{.name = "check", .size = 16, .color = tones::kWhite})
                     : Node(Text{.text = std::to_string(i + 1), .style = {.size = 12, .weight = 700, .color = current ? tones::kWhite : mutedColor}});
    Nodes left{Box{.width = 28, .height = 28, .alignment = alignment::center, .color = state == sp::_StepState::todo ? Color{} : color,
                   .border = {color, 2}, .circle = true, .child = std::move(mark)}};
    // The line down to the next step: four of them join five circles, so the last step has none.
    // It turns green only when the step above it is done.
    if (i < 4) left.push_back(Box{.width = 2, .height = 18, .color = done ? tones::kGreen : mutedColor});
    const char* tag = done ? "done" : current ? "current" : "todo";
    // The state is part of the key, for example "supplier-rfq-step-3-current", so a step that
    // moves on gets a new key.
    rows.push_back(Row{.key = Key("supplier-rfq-step-" + std::to_string(i + 1) + "-" + tag),
                       .gap = 12,
                       .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Column{.crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                           .children = std::move(left)},
                                    Expanded{.child = stack({Text{.text = steps[i].title,
                                                                  .style = {.weight = current ? 800 : 600,
                                                                            .color = state == sp::_StepState::todo ? std::optional<Color>(mutedColor)
                                                                                                                   : std::nullopt}},
                                                             Text{.text = line, .style = {.size = 12, .color = mutedColor}}},
                                                            2)}}});
  }
  return cardBox(context, "supplier-rfq-process", stack(std::move(rows), 8));
}

// Shows what sp::nextStep says the supplier can do now: heading, text and buttons all come from
// there, and this function only gives them their looks and handlers. A step without a colour of
// its own takes the theme's primary colour, for the heading and for the card's tint.
Node SupplierRfqDetailScreen::nextStepCard(BuildContext& context, const SupplierRfqInvite& invite) {
  const sp::NextStep step = sp::nextStep(invite);
  const Color color = step.color.value_or(context.theme().colors.primary);
  Nodes buttons;
  for (const sp::NextButton& button : step.buttons) {
    // "Ask a question" only opens the conversation: it stays usable while an action runs.
    const bool always = button.action == sp::NextAction::messages && button.look == sp::NextButton::Look::text;
    // Copied out because `button` is a reference into `step`, which is gone when the handler runs.
    // The invite is captured by value for the same reason.
    const sp::NextAction action = button.action;
    using Look = sp::NextButton::Look;
    Button face{.key = Key(std::string("supplier-rfq-next-") + actionName(button.action, button.look)),
                .label = button.label,
                .variant = button.look == Look::filled ? ButtonVariant::filled
                           : button.look == Look::text ? ButtonVariant::text
                                                       : ButtonVariant::outlined,
                .onPressed = [this, action, invite] { spawnAction(action, invite); },
                .enabled = always || !busy_};
    // The red look has no variant of its own: it falls through to outlined above and differs only
    // in its foreground colour.
    if (button.look == Look::outlinedRed) face.foreground = tones::kRed;
    buttons.push_back(std::move(face));
  }
  Nodes content{Text{.key = "supplier-rfq-next-heading", .text = step.heading, .style = {.size = 16, .weight = 800, .color = color}},
                Text{.key = "supplier-rfq-next-text", .text = step.text}};
  // The row is left out when the step offers nothing to press, so no empty gap remains under the
  // text.
  if (!buttons.empty()) content.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  return cardBox(context, "supplier-rfq-next", stack(std::move(content), 8), color);
}

Node SupplierRfqDetailScreen::header(BuildContext& context, const SupplierRfqInvite& invite) {
  const Color mutedColor = portal_kit::muted(context);
  // The date is shown whether or not it has passed; a passed deadline adds " (passed)" and turns
  // the line red. That comes from the invite's own flag, not from comparing the date with this
  // device's clock.
  std::string due = "Quotes due: " + sp::_date(invite.dueDate);
  if (invite.deadlinePassed) due += " (passed)";
  Nodes lines{Row{.gap = 8,
                  .children = {Expanded{.child = Text{.text = invite.rfqNumber, .style = {.size = 18, .weight = 800}, .maxLines = 1}},
                               sp::statusChipFor(invite, "supplier-rfq-state")}},
              Text{.key = "supplier-rfq-due", .text = due,
                   .style = {.weight = 600, .color = invite.deadlinePassed ? std::optional<Color>(tones::kRed) : std::nullopt}},
              Text{.text = "Issued: " + sp::_date(invite.issueDate)}};
  // Terms and notes are optional: an empty one adds no line.
  if (!invite.terms.empty()) lines.push_back(Text{.text = "Terms: " + invite.terms, .style = {.color = mutedColor}});
  if (!invite.rfqNotes.empty()) lines.push_back(Text{.text = invite.rfqNotes, .style = {.color = mutedColor}});
  return cardBox(context, "supplier-rfq-header", stack(std::move(lines)));
}

// Lists the requested items. shareTargetPrices governs both the introduction and each item's
// subtitle, so the text mentions target prices only when the business shared them.
Node SupplierRfqDetailScreen::details(BuildContext& context, const SupplierRfqInvite& invite) {
  const Color mutedColor = portal_kit::muted(context);
  Nodes items{Text{.text = "What the business needs", .style = {.size = 16, .weight = 700}},
              Text{.text = invite.shareTargetPrices ? "You set the price for each item. The business shared its target prices as a guide."
                                                    : "You set the price for each item - the business compares the quotes it receives.",
                   .style = {.size = 12, .color = mutedColor}}};
  for (const RequestForQuotationItem& item : invite.items) {
    items.push_back(cardBox(context, Key("supplier-rfq-item-" + std::to_string(item.id)),
                            stack({Text{.text = item.label(), .style = {.weight = 700}},
                                   Text{.text = sp::itemSubtitle(item, invite.shareTargetPrices), .style = {.size = 12, .color = mutedColor}}},
                                  2)));
  }
  return stack(std::move(items), 8);
}

// Shows the freshly read request if there is one, else the invite the page was opened with, else a
// progress circle or the failure with a retry. busy_ and the read's state only add a progress bar
// over content that is already there.
Node SupplierRfqDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const std::int64_t rfqId = props().rfqId;
  const auto& fresh = watch(currentSupplierRfqProvider(rfqId));
  // A value that comes together with an error is not used. The pointer refers to data held by the
  // provider or by the props, so it is good for this build only.
  const SupplierRfqInvite* invite = fresh.hasValue() && !fresh.hasError() ? &fresh.value() : nullptr;
  if (!invite && props().invite) invite = &*props().invite;
  Nodes column;
  if (!invite) {
    // Not read, and nothing to show in its place: said with a way to read it again, as the portal's pages do.
    Node body = !fresh.hasError() ? Node(Center{.child = CircularProgress{.key = "supplier-rfq-loading"}})
                                  : Node(ErrorRetry{.key = "supplier-rfq-failure", .what = "this request",
                                                    .failure = fresh.error(),
                                                    .onRetry = [this, rfqId] { sp::_refreshPortal(container(), rfqId); }});
    column.push_back(AppBar{.title = "Request for quotation", .leading = backButton(*this, "supplier-rfq-back")});
    column.push_back(Expanded{.child = std::move(body)});
  } else {
    // The handlers below run long after this build, so they capture this copy and not the pointer.
    const SupplierRfqInvite shown = *invite;
    Node messages = PageActionButton{.key = "supplier-rfq-messages", .icon = "forum", .label = "Messages",
                                     .tooltip = std::string("Questions & messages"),
                                     .onPressed = [this, shown] { spawnFor(*this, _messages(shown), "opening the conversation"); }};
    // The badge is laid over the button's top right corner. With no messages the plain button is
    // used, so a zero is never shown.
    if (shown.messageCount > 0) {
      messages = Stack{.children = {std::move(messages),
                                    Positioned{.top = 0, .right = 0,
                                               .child = Box{.key = "supplier-rfq-messages-badge", .padding = EdgeInsets::symmetric(5, 1),
                                                            .color = tones::kRed, .radius = BorderRadius::all(999),
                                                            .child = Text{.text = std::to_string(shown.messageCount),
                                                                          .style = {.size = 10, .weight = 700, .color = tones::kWhite}}}}}};
    }
    Nodes actions{std::move(messages),
                  PageActionButton{.key = "supplier-rfq-pdf", .icon = "picture_as_pdf", .label = "PDF",
                                   .tooltip = std::string("View, print or share the request"),
                                   .onPressed = [this, shown] { spawnFor(*this, _openPdf(shown), "the request PDF"); }},
                  PageActionButton{.key = "supplier-rfq-sheet", .icon = "table_chart", .label = "Price sheet",
                                   .tooltip = std::string("Download the Excel price sheet"),
                                   .onPressed = [this, shown] { spawnFor(*this, _priceSheet(shown), "saving the price sheet"); }}};
    column.push_back(AppBar{.title = sp::inviteTitle(shown), .leading = backButton(*this, "supplier-rfq-back"), .actions = std::move(actions)});
    Nodes body;
    // A reload keeps the cards in place under a thin bar, which also covers the first read when an
    // invite was passed in.
    if (busy_ || fresh.isLoading()) body.push_back(LinearProgress{.key = "supplier-rfq-progress"});
    body.push_back(processCard(context, shown));
    body.push_back(nextStepCard(context, shown));
    body.push_back(header(context, shown));
    body.push_back(details(context, shown));
    column.push_back(Expanded{.child = WorkspaceRefreshIndicator{
                                  .onRefresh = [this, rfqId] { sp::_refreshPortal(container(), rfqId); },
                                  .child = Scroll{.key = "supplier-rfq-scroll", .padding = EdgeInsets::all(16), .child = stack(std::move(body), 12)}}});
  }
  return Box{.key = "supplier-rfq-page", .color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}

// ---- the quote's page ----

void SupplierQuoteDetailScreen::_refresh(const SupplierQuotation& quote) {
  // Marks the quote as out of date, so that it is read again.
  invalidate(currentSupplierQuotationProvider(props().quotationId));
  // The quote's request is optional. Without one there is no request to reload, and only the quote
  // is read again.
  if (quote.rfq) sp::_refreshPortal(container(), *quote.rfq);
}

// The editor needs the request's items, due date, revision note and target price setting, which
// the quote is not used for, so the request is read first. A quote that belongs to no request
// cannot be revised here.
async::Task<void> SupplierQuoteDetailScreen::_revise(SupplierQuotation quote) {
  if (!quote.rfq || busy_) co_return;
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  auto pending = read(currentSupplierRfqProvider(*quote.rfq).future());
  std::optional<SupplierRfqInvite> invite;
  std::optional<std::string> failure;
  try {
    invite = co_await std::move(pending);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  setState([&] { busy_ = false; });
  // Both are tested so that the dereferences below hold in every case; the fixed text stands in
  // when there is no failure text to show.
  if (failure || !invite) {
    AppSnackBar::showError(context(), failure.value_or("The request could not be read."));
    co_return;
  }
  // The quote is copied into the editor and not moved, because it is needed again for the reload
  // after saving.
  QuoteEditorProps editor{.rfqId = *quote.rfq, .rfqNumber = invite->rfqNumber, .rfqTitle = invite->rfqTitle, .items = invite->items,
                          .invites = {}, .supplierId = std::nullopt, .existing = quote, .sheet = std::nullopt, .portal = true,
                          .dueDate = invite->dueDate, .revisionNote = invite->revisionNote, .showTargets = invite->shareTargetPrices,
                          .reread = [this, alive, quote] {
                            // The closure holds its own copy of the quote, so it does not depend
                            // on this coroutine's frame; the page, which _refresh works on, still
                            // has to be alive.
                            if (alive.alive()) _refresh(quote);
                          }};
  PageFrame frame = portalPageFrame(context());
  const std::optional<SupplierQuotation> saved = co_await openQuoteEditor(*this, std::move(editor), std::move(frame));
  if (!alive.alive() || !saved) co_return;
  _refresh(quote);
}

async::Task<void> SupplierQuoteDetailScreen::_withdraw(SupplierQuotation quote) {
  const ui::PopupHold heldOpen(context());
  if (busy_) co_return;
  const auto alive = lifetime();
  const bool yes = co_await sp::_confirmWithdraw(context());
  // busy_ is tested a second time because the question may stay open for a while and another
  // action can have started meanwhile. This page sends without the request page's _run, so it has
  // to make the check itself.
  if (!yes || !alive.alive() || busy_) co_return;
  setState([&] { busy_ = true; });
  auto repository = read(rfqRepositoryProvider);
  const std::int64_t id = quote.id;
  std::function<async::Task<void>(std::string)> call = [repository, id](std::string key) -> async::Task<void> {
    co_await repository->withdrawMyQuotation(id, std::move(key));
  };
  // Named by the quote's identifier, so a retry after a failure finds the key held for this very
  // withdrawal.
  std::string action = "withdraw-" + std::to_string(id);
  const KeyedAction sent = co_await sendKeyed(alive, keys_, std::move(action), std::move(call));
  if (!alive.alive()) co_return;
  if (sent.failure) {
    // Only when the withdrawal may have gone through, or met a conflict, are the quote, its
    // request and the list of quotes read again. After a plain refusal what is shown still holds,
    // and only the message appears.
    if (sent.stale) {
      _refresh(quote);
      invalidate(currentSupplierQuotationsProvider);
    }
    AppSnackBar::showError(context(), *sent.failure);
    setState([&] { busy_ = false; });
    co_return;
  }
  // The request and the supplier's list of quotes both show the quote's state, so both are
  // reloaded before the page closes and the one below is seen again.
  if (quote.rfq) sp::_refreshPortal(container(), *quote.rfq);
  invalidate(currentSupplierQuotationsProvider);
  setState([&] { busy_ = false; });
  // Over another page it closes, and the page below says so; opened by itself it stays and says so.
  if (!closePopup(context(), std::any(true))) AppSnackBar::showSuccess(context(), "Quote withdrawn");
}

// Draws the quote with its PDF action and, while the quote can still be changed, a bar at the
// bottom with "Withdraw" and "Revise".
Node SupplierQuoteDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto& detail = watch(currentSupplierQuotationProvider(props().quotationId));
  // Gives the title, the PDF button and the bottom bar one common test: they appear only for a
  // value without an error, while the body picks its own view of the same read below.
  const SupplierQuotation* loaded = detail.hasValue() && !detail.hasError() ? &detail.value() : nullptr;
  Nodes actions;
  if (loaded) {
    auto repository = read(rfqRepositoryProvider);
    // Copied because the button's handler outlives this build and the watched value may have been
    // replaced by then. The number "2024-007" later gives the file name "quote_2024-007.pdf".
    const std::int64_t id = loaded->id;
    const std::string number = loaded->quotationNumber;
    actions.push_back(PageActionButton{.key = "supplier-quote-pdf", .icon = "picture_as_pdf", .label = "PDF",
                                       .tooltip = std::string("View, print or share PDF"), .onPressed = [this, repository, id, number] {
                                         DocumentViewerProps viewer{.title = "Quote " + number, .fileName = "quote_" + number + ".pdf",
                                                                    .loader = [repository, id]() -> async::Task<std::string> {
                                                                      co_return co_await repository->myQuotationPdf(id);
                                                                    }};
                                         spawnFor(*this, openDocumentViewer(this->context(), std::move(viewer)), "the quote PDF");
                                       }});
  }
  Node body = detail.when(
      [&](const SupplierQuotation& quote) -> Node {
        return WorkspaceRefreshIndicator{.onRefresh = [this, quote] { _refresh(quote); },
                                         .child = QuotationBody{.key = "supplier-quote-body", .quotation = quote, .business = false}};
      },
      [&](std::exception_ptr failure, const std::string&) -> Node {
        return ErrorRetry{.key = "supplier-quote-failure", .what = "your quote", .failure = std::move(failure),
                          .onRetry = [this] { invalidate(currentSupplierQuotationProvider(props().quotationId)); }};
      },
      []() -> Node { return Center{.child = CircularProgress{.key = "supplier-quote-loading"}}; });
  Nodes column{AppBar{.title = loaded ? loaded->quotationNumber : std::string("Your quote"), .leading = backButton(*this, "supplier-quote-back"),
                      .actions = std::move(actions)},
               Expanded{.child = std::move(body)}};
  // canSelect() is the sole condition for the bar; once it is false the quote is shown for reading
  // only. Both buttons are disabled while busy_, and the methods behind them test it again.
  if (loaded && loaded->canSelect()) {
    const SupplierQuotation quote = *loaded;
    column.push_back(Box{.key = "supplier-quote-bar", .padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface,
                         .border = {theme.dividerColor, 1},
                         .child = Row{.gap = 8,
                                      .children = {Expanded{.child = Button{.key = "supplier-quote-withdraw", .label = "Withdraw", .icon = "undo",
                                                                            .variant = ButtonVariant::outlined,
                                                                            .onPressed = [this, quote] { spawnFor(*this, _withdraw(quote), "withdrawing a quote"); },
                                                                            .enabled = !busy_, .foreground = tones::kRed, .expand = true}},
                                                   Expanded{.child = Button{.key = "supplier-quote-revise", .label = "Revise", .icon = "edit",
                                                                            .onPressed = [this, quote] { spawnFor(*this, _revise(quote), "revising a quote"); },
                                                                            .enabled = !busy_, .expand = true}}}}});
  }
  return Box{.key = "supplier-quote-page", .color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}

namespace {

// Lets the screen registry build the request's page from a ScreenRequest, without an opener. No
// invite is at hand then, so the page shows its progress circle until its own read arrives.
const ScreenRegistration<SupplierRfqDetailScreen> kSupplierRfqDetailScreen{
    ScreenModule::portals, [](const ScreenRequest& request) -> Node {
      // A request without an "rfqId" gives identifier 0; the page is still built, and what its
      // read returns for that identifier decides what is shown.
      return view<SupplierRfqDetailScreen>(SupplierRfqDetailProps{.rfqId = request.id("rfqId").value_or(0), .invite = std::nullopt});
    }};

}  // namespace
