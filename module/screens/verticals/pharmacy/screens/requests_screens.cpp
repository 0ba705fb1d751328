/*
 * Draws the lists of prior authorizations and refill requests and carries the user's answers to
 * the repository. Each screen watches its provider, turns the requests into cards inside a
 * searchable list, and gives the cards handlers that call back into the screen. Submitting an
 * authorization and approving a refill go out on one press through sendDecision, with the
 * request's id held in `sending_` meanwhile; the other answers open a form dialog, guarded by
 * `sheetOpen_`. After a write the providers are invalidated, so the lists are read again instead
 * of being edited in place. The work runs in coroutines that may outlast their screen, so they
 * check the lifetime token before touching it after a wait.
 */
#include "screens/verticals/pharmacy/screens/requests_screens.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/log.hpp"
#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/verticals/pharmacy/screens/claims_rules.hpp"
#include "screens/verticals/pharmacy/screens/record_row.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"
#include "ui/lists.hpp"
#include "ui/view.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

// How a one-press decision went: its failure (none: it went through), and whether it waits in the outbox.
struct DecisionSent {
  // Stays null on success, and a decision that was put in the outbox counts as a success too.
  std::exception_ptr failure;
  bool queued = false;
};

// Sends a one-press decision under the screen's key of it (pressed again after a lost answer, it is a retry
// of the first press) and settles that key while the screen is still there.
async::Task<DecisionSent> sendDecision(DecisionKeys* keys, std::string decision, async::LifetimeToken alive,
                                       std::function<async::Task<PharmacyDelivery>(std::string key)> send) {
  // The key is looked up by the decision's text, such as "submit:42", so the same text must be
  // used for attempt and for settle.
  const std::string key = keys->attempt(decision);
  DecisionSent sent;
  // The exception is kept as a value instead of leaving the coroutine: the key still has to be
  // settled, and the caller still has to reload and clear its busy mark.
  try {
    sent.queued = co_await send(key) == PharmacyDelivery::queued;
  } catch (...) {
    sent.failure = std::current_exception();
  }
  // `keys` points into the screen, so it may be used here only while the screen lives; `sent`
  // belongs to this coroutine and can be returned either way. With no failure, queued or not, the
  // key is settled as recorded.
  if (alive.alive()) keys->settle(decision, sent.failure ? writeOutcomeOf(sent.failure) : WriteOutcome::recorded);
  co_return sent;
}

// Whether the list behind a decision is to be read again: it went through, its outcome is not known, or it was
// refused as a conflict (the request moved on meanwhile).
bool decisionMayBeRecorded(const std::exception_ptr& failure) {
  // A null failure answers true before failureLeavesPageStale is asked, so that function is never
  // handed a null pointer from here.
  return !failure || failureLeavesPageStale(failure);
}

// What a failed decision says: that it may have been recorded, or `prefix` and the refusal's text.
std::string decisionFailureText(const std::exception_ptr& failure, const std::string& prefix = "") {
  // The unknown outcome is tested first and drops `prefix`: with "Failed: " in front, the message
  // would claim a failure that is not certain.
  if (writeOutcomeOf(failure) == WriteOutcome::unknown) return kMayHaveBeenRecorded;
  return prefix + failureText(failure);
}

// The rows of a filtered list of request cards.
template <typename T>
ui::Node requestRows(const std::vector<T>& shown, const std::function<ui::Node(const T&)>& card) {
  // The rows are copied into shared storage because the item builder runs after this function has
  // returned, when the `shown` reference may no longer be valid. Copies of the builder then share
  // that one vector.
  auto rows = std::make_shared<const std::vector<T>>(shown);
  return ui::LazyList{.itemCount = static_cast<int>(rows->size()),
                      .itemBuilder = [rows, card](ui::BuildContext&, int index) -> ui::Node {
                        return card((*rows)[static_cast<std::size_t>(index)]);
                      },
                      .estimatedExtent = 110,
                      .padding = ui::EdgeInsets::all(16)};
}

// What the approve or deny dialog works on, shared by its callbacks and the coroutine that opened
// it. `text` holds the authorization number when `status` is "approved" and the rejection reason
// otherwise.
struct AuthAnswerState {
  PriorAuthorization request;
  std::string status;
  ui::TextController text;
  // One key object for the whole life of the dialog, so a second press of Save after a failure
  // goes through the same one.
  SheetWriteKey key{"prior-authorization-status"};
  bool queued = false;  // the answer waits in the outbox
};

// The refill counterpart of AuthAnswerState; it needs no status, since a refill is approved
// without a dialog.
struct RefillDenialState {
  RefillRequest request;
  ui::TextController reason;
  SheetWriteKey key{"refill-denial"};
  bool queued = false;  // the denial waits in the outbox
};

}  // namespace

// Builds the card from `request` alone: authActions decides which buttons appear, and `busy`
// decides whether they react.
ui::Node PriorAuthCard::build(ui::BuildContext&) const {
  using namespace ui;
  const AuthActions actions = authActions(request);
  // Waiting to sync takes precedence over the status colour, and this one tone is used for both
  // the icon and the badge.
  const Color tone = actions.waitingToSync ? kSlate : authStatusColor(request.status);
  const Color grey = dark ? kLightSlate : kSlate;
  const std::string id = std::to_string(request.id);
  Nodes lines{Text{.text = request.drugName, .style = {.size = 14, .weight = 700}},
              Text{.text = request.insurerName + " - Rx " + std::to_string(request.prescription), .style = {.size = 12, .color = grey}}};
  if (!request.authNumber.empty()) lines.push_back(Text{.text = "Auth #: " + request.authNumber, .style = {.size = 12}});
  Nodes buttons;
  // While busy, a button stays in place but gets an empty handler, so the card keeps its layout.
  // Only Submit shows the loading mark, as it is the one sent without a dialog.
  auto pressed = [this](const std::function<void()>& run) { return busy ? std::function<void()>() : run; };
  if (actions.submit) {
    buttons.push_back(Button{.key = "auth-submit-" + id, .label = "Submit", .icon = "send", .variant = ButtonVariant::tonal,
                             .onPressed = pressed(onSubmit), .loading = busy});
  }
  if (actions.approve) {
    buttons.push_back(Button{.key = "auth-approve-" + id, .label = "Approve", .icon = "check", .variant = ButtonVariant::outlined,
                             .onPressed = pressed(onApprove)});
  }
  if (actions.deny) {
    buttons.push_back(Button{.key = "auth-deny-" + id, .label = "Deny", .icon = "close", .variant = ButtonVariant::text,
                             .onPressed = pressed(onDeny)});
  }
  if (!buttons.empty()) lines.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  // The screen's filters are built from this same text, so the badge on a card and the filter that
  // selects it agree.
  const std::string badge = requestStatusText(request);
  return recordRow(key, dark, tone, "verified_user", std::move(lines),
                          {Badge{.key = "auth-status-" + id, .label = badge, .color = tone}});
}

// Shows the patient and the refill line, with the badge at the end and the answer buttons below it
// when an answer is possible.
ui::Node RefillCard::build(ui::BuildContext&) const {
  using namespace ui;
  const Color tone = request.waitingToSync ? kSlate : refillStatusColor(request.status);
  const Color grey = dark ? kLightSlate : kSlate;
  const std::string id = std::to_string(request.id);
  const std::string badge = requestStatusText(request);
  Nodes end{Badge{.key = "refill-status-" + id, .label = badge, .color = tone}};
  // Both conditions are needed: a request can still read as pending while it is marked as waiting
  // to sync, and then it shows its badge without buttons.
  if (request.status == RefillStatus::pending && !request.waitingToSync) {
    end.push_back(Row{.gap = 4,
                      .mainAxisSize = MainAxisSize::min,
                      .children = {IconButton{.key = "refill-approve-" + id, .icon = "check_circle",
                                              .onPressed = busy ? std::function<void()>() : onApprove, .tooltip = "Approve",
                                              .color = kGreen},
                                   IconButton{.key = "refill-deny-" + id, .icon = "cancel",
                                              .onPressed = busy ? std::function<void()>() : onDeny, .tooltip = "Deny",
                                              .color = kRed}}});
  }
  return recordRow(key, dark, tone, "repeat",
                          {Text{.text = request.patientName, .style = {.size = 14, .weight = 700}},
                           Text{.text = refillLine(request), .style = {.size = 12, .color = grey}}},
                          std::move(end));
}

}  // namespace pharmacy

using json = nlohmann::json;

// ---- prior authorisations ----

ui::Node PriorAuthorizationsScreen::body(ui::BuildContext& context) {
  using namespace ui;
  // Watching, not just reading, is what makes the invalidations further down show up here as a
  // rebuilt list.
  const auto& requests = watch(priorAuthorizationsProvider);
  const bool dark = context.theme().isDark();
  // Tested ahead of `when`, so the skeleton is shown whenever isLoading() holds, whichever
  // callback `when` would have picked.
  if (requests.isLoading()) return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  return requests.when(
      [&](const std::vector<PriorAuthorization>& all) -> Node {
        // This covers having no requests at all; a search or filter that matches nothing is left
        // to FilteredList.
        if (all.empty()) return pharmacy::EmptyState{.key = "auth-empty", .icon = "verified_user", .message = "No prior authorizations found."};
        // The cards are built after body has returned, so `dark` is captured by value, and each
        // handler holds its own copy of the request. `busy` is read from `sending_` when the card
        // is built, which is why changes to that set go through setState.
        std::function<Node(const PriorAuthorization&)> card = [this, dark](const PriorAuthorization& request) -> Node {
          return pharmacy::PriorAuthCard{.key = "auth-" + std::to_string(request.id),
                                         .request = request,
                                         .dark = dark,
                                         .busy = sending_.contains(request.id),
                                         .onSubmit = [this, request] { submit(request); },
                                         .onApprove = [this, request] { updateStatus(request, "approved"); },
                                         .onDeny = [this, request] { updateStatus(request, "denied"); }};
        };
        // The filters are derived from `all`, not from the rows shown, so narrowing the list does
        // not take choices away.
        return FilteredList<PriorAuthorization>{
            .key = "auth-list",
            .items = all,
            .searchTexts = [](const PriorAuthorization& r) { return ListSearchValues{r.authNumber, r.drugName, r.insurerName}; },
            .builder = [card](BuildContext&, const std::vector<PriorAuthorization>& shown) {
              return pharmacy::requestRows<PriorAuthorization>(shown, card);
            },
            .searchHint = "Find by number, drug or insurer",
            .filters = listFiltersBy<PriorAuthorization>(all, [](const PriorAuthorization& r) { return pharmacy::requestStatusText(r); })};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return pharmacy::ErrorRetry{.key = "auth-error", .message = withoutExceptionPrefix(message),
                                    .onRetry = [this] { container().invalidate(priorAuthorizationsProvider); }};
      },
      [&]() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
}

ui::Node PriorAuthorizationsScreen::build(ui::BuildContext& context) {
  return pharmacy::pharmacyPage(
      context,
      pharmacy::PharmacyAppBar{.title = "Prior Authorizations", .onRefresh = [this] { container().invalidate(priorAuthorizationsProvider); }},
      {}, body(context), {});
}

// Sends one authorization to the insurer's queue of decisions without a dialog; the card stays
// busy until the answer is in.
void PriorAuthorizationsScreen::submit(PriorAuthorization request) {
  // Guards per request: a second press on the same card is dropped, while other cards can be
  // submitted at the same time.
  if (sending_.contains(request.id)) return;
  setState([&] { sending_.insert(request.id); });
  // The lambda captures nothing and receives all it needs as parameters. Parameters are copied
  // into the coroutine's frame, whereas captures would vanish with the temporary lambda at the
  // first suspension.
  ui::spawnFor(*this, [](PriorAuthorizationsScreen* screen, async::LifetimeToken alive, std::int64_t id) -> async::Task<void> {
    // Fetched before the wait, because afterwards `screen` may be gone and the invalidations below
    // still need the container.
    state::Container& container = screen->container();
    std::shared_ptr<PharmacyRepository> repository = container.read(pharmacyRepositoryProvider);
    const std::string decision = "submit:" + std::to_string(id);
    // This lambda does have captures; they stay valid because sendDecision holds the function as
    // its own parameter until the call has finished.
    std::function<async::Task<PharmacyDelivery>(std::string)> send = [repository, id](std::string key) -> async::Task<PharmacyDelivery> {
      co_return (co_await repository->submitPriorAuthorization(id, std::move(key))).delivery;
    };
    const pharmacy::DecisionSent sent = co_await pharmacy::sendDecision(&screen->decisions_, decision, alive, std::move(send));
    // Done before the lifetime check on purpose: the providers are shared, so other screens should
    // see the change even if the user has left this one. Prescriptions are read again along with
    // the authorizations.
    if (pharmacy::decisionMayBeRecorded(sent.failure)) {
      container.invalidate(priorAuthorizationsProvider);
      container.invalidate(prescriptionsProvider);
    }
    // From here on the code touches the screen's state and context, so it must stop if the screen
    // has been disposed.
    if (!alive.alive()) co_return;
    // Runs for success and failure alike, which sendDecision makes possible by not throwing;
    // otherwise the card would stay busy after a refusal.
    screen->setState([&] { screen->sending_.erase(id); });
    if (sent.failure) {
      AppSnackBar::showError(screen->context(), pharmacy::decisionFailureText(sent.failure));
    } else {
      pharmacy::showSavedOrKept(screen->context(), sent.queued, "Authorization submitted.");
    }
  }(this, lifetime(), request.id), "submit prior authorization");
}

// Opens the dialog that approves or denies an authorization; `status` is "approved" or "denied"
// and ends up in the form, the request body and the closing message.
void PriorAuthorizationsScreen::updateStatus(PriorAuthorization request, std::string status) {
  // One dialog at a time for the whole screen, whichever card was pressed. The flag is set before
  // the coroutine starts, so a quick second press already finds it.
  if (sheetOpen_) return;
  sheetOpen_ = true;
  ui::spawnFor(*this, [](PriorAuthorizationsScreen* screen, async::LifetimeToken alive, PriorAuthorization request,
                         std::string status) -> async::Task<void> {
    // Shared ownership keeps the text controller and the key alive for the dialog's callbacks even
    // if this coroutine ends first.
    auto form = std::make_shared<pharmacy::AuthAnswerState>();
    form->request = std::move(request);
    form->status = status;
    const bool approving = status == "approved";
    state::Container* store = &screen->container();
    pharmacy::FormDialog sheet{
        .title = approving ? "Approve Authorization" : "Deny Authorization",
        .fieldsBuilder = [form, approving](ui::BuildContext&, std::function<void()>) -> ui::Nodes {
          // The number is optional, so this field has no check, while the rejection reason below
          // is wrapped in requiredText.
          if (approving) return {ui::TextField{.key = "auth-number", .controller = &form->text, .label = "Authorization number"}};
          return {pharmacy::checkedField(ui::TextField{.key = "auth-rejection-reason", .controller = &form->text,
                                                       .label = "Rejection reason *", .multiline = true, .minLines = 3,
                                                       .maxLines = 3},
                                         pharmacy::requiredText(&form->text))};
        },
        .onSave = [form, store, approving]() -> async::Task<void> {
          // Trimmed before the emptiness test, so an approval with "  A17 " sends "A17" and one
          // with only spaces sends no number.
          const std::string text = trimText(form->text.text());
          std::optional<std::string> number, reason;
          // The conditional picks one of the two optionals and assigns to it, so at most one of
          // them is ever set.
          if (!text.empty()) (approving ? number : reason) = text;
          // The body holds the same values that `write` sends. `write` ignores the json it is
          // given and uses its captured values, so a new field has to be added in both places.
          json body = {{"status", form->status}};
          if (number) body["auth_number"] = *number;
          if (reason) body["rejection_reason"] = *reason;
          std::shared_ptr<PharmacyRepository> repository = store->read(pharmacyRepositoryProvider);
          std::function<async::Task<void>(json, std::string)> write = [repository, form, number,
                                                                       reason](json, std::string key) -> async::Task<void> {
            // Stored in the shared form because the result is needed after the dialog has closed,
            // when the message is chosen.
            form->queued = (co_await repository->updatePriorAuthorizationStatus(form->request.id, form->status, number, reason,
                                                                                std::move(key)))
                               .queued();
          };
          // Captures the container's pointer and not the screen, so a save that finishes after the
          // screen has gone can still refresh the lists.
          std::function<void()> reload = [store] {
            store->invalidate(priorAuthorizationsProvider);
            store->invalidate(prescriptionsProvider);
          };
          // If this throws, the direct reload below is skipped and the exception leaves onSave;
          // `reload` is passed in as well so that send can call it itself.
          co_await form->key.send(std::move(body), std::move(write), reload);
          reload();
        },
        .saveLabel = approving ? "Approve" : "Deny"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), true);
    // The user may have left while the dialog was open; the flag and the context belong to the
    // screen, so neither is touched then.
    if (!alive.alive()) co_return;
    screen->sheetOpen_ = false;
    // `status` was copied into the form, not moved, so it still reads here, for example as
    // "Authorization approved." A cancelled dialog shows nothing.
    if (saved) pharmacy::showSavedOrKept(screen->context(), form->queued, "Authorization " + status + ".");
  }(this, lifetime(), std::move(request), std::move(status)), "answer prior authorization");
}

// ---- refill requests ----

ui::Node RefillRequestsScreen::body(ui::BuildContext& context) {
  using namespace ui;
  const auto& requests = watch(refillRequestsProvider);
  const bool dark = context.theme().isDark();
  if (requests.isLoading()) return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  return requests.when(
      [&](const std::vector<RefillRequest>& all) -> Node {
        if (all.empty()) return pharmacy::EmptyState{.key = "refills-empty", .icon = "repeat", .message = "No refill requests."};
        // As with the authorizations, handlers own a copy of the request, so a reload of the list
        // cannot pull it from under a press.
        std::function<Node(const RefillRequest&)> card = [this, dark](const RefillRequest& request) -> Node {
          return pharmacy::RefillCard{.key = "refill-" + std::to_string(request.id),
                                      .request = request,
                                      .dark = dark,
                                      .busy = sending_.contains(request.id),
                                      .onApprove = [this, request] { approve(request); },
                                      .onDeny = [this, request] { deny(request); }};
        };
        return FilteredList<RefillRequest>{
            .key = "refills-list",
            .items = all,
            .searchTexts = [](const RefillRequest& r) {
              return ListSearchValues{r.patientName, r.prescriptionReference, r.requestedBy};
            },
            .builder = [card](BuildContext&, const std::vector<RefillRequest>& shown) {
              return pharmacy::requestRows<RefillRequest>(shown, card);
            },
            .searchHint = "Find by patient or prescription",
            .filters = listFiltersBy<RefillRequest>(all, [](const RefillRequest& r) { return pharmacy::requestStatusText(r); })};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        return pharmacy::ErrorRetry{.key = "refills-error", .message = withoutExceptionPrefix(message),
                                    .onRetry = [this] { container().invalidate(refillRequestsProvider); }};
      },
      [&]() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
}

ui::Node RefillRequestsScreen::build(ui::BuildContext& context) {
  return pharmacy::pharmacyPage(
      context, pharmacy::PharmacyAppBar{.title = "Refill Requests", .onRefresh = [this] { container().invalidate(refillRequestsProvider); }},
      {}, body(context), {});
}

// Approves on one press along the same path as submitting an authorization, with the id in
// `sending_` as the guard.
void RefillRequestsScreen::approve(RefillRequest request) {
  if (sending_.contains(request.id)) return;
  setState([&] { sending_.insert(request.id); });
  ui::spawnFor(*this, [](RefillRequestsScreen* screen, async::LifetimeToken alive, std::int64_t id) -> async::Task<void> {
    state::Container& container = screen->container();
    std::shared_ptr<PharmacyRepository> repository = container.read(pharmacyRepositoryProvider);
    // The verb and the id together name the decision, for example "approve:7", so different
    // requests get separate keys.
    const std::string decision = "approve:" + std::to_string(id);
    std::function<async::Task<PharmacyDelivery>(std::string)> send = [repository, id](std::string key) -> async::Task<PharmacyDelivery> {
      co_return (co_await repository->approveRefillRequest(id, std::move(key))).delivery;
    };
    const pharmacy::DecisionSent sent = co_await pharmacy::sendDecision(&screen->decisions_, decision, alive, std::move(send));
    // An approval also invalidates the prescriptions, which a denial below does not.
    if (pharmacy::decisionMayBeRecorded(sent.failure)) {
      container.invalidate(refillRequestsProvider);
      container.invalidate(prescriptionsProvider);
    }
    if (!alive.alive()) co_return;
    screen->setState([&] { screen->sending_.erase(id); });
    if (sent.failure) {
      // The prefix appears only with a refusal's own text; an unknown outcome is reported without
      // it.
      AppSnackBar::showError(screen->context(), pharmacy::decisionFailureText(sent.failure, "Failed: "));
    } else {
      pharmacy::showSavedOrKept(screen->context(), sent.queued, "Refill approved.");
    }
  }(this, lifetime(), request.id), "approve refill");
}

// Denies through a dialog, since a reason is required; the card is not marked busy, and
// `sheetOpen_` alone blocks a second dialog.
void RefillRequestsScreen::deny(RefillRequest request) {
  if (sheetOpen_) return;
  sheetOpen_ = true;
  ui::spawnFor(*this, [](RefillRequestsScreen* screen, async::LifetimeToken alive, RefillRequest request) -> async::Task<void> {
    auto form = std::make_shared<pharmacy::RefillDenialState>();
    form->request = std::move(request);
    state::Container* store = &screen->container();
    pharmacy::FormDialog sheet{
        .title = "Deny Refill",
        .fieldsBuilder = [form](ui::BuildContext&, std::function<void()>) -> ui::Nodes {
          return {pharmacy::checkedField(ui::TextField{.key = "refill-deny-reason", .controller = &form->reason, .label = "Reason *"},
                                         pharmacy::requiredText(&form->reason))};
        },
        .onSave = [form, store]() -> async::Task<void> {
          // Taken once at the start of the save, so the body and the repository call carry the
          // same reason even if the field is edited while the write is under way.
          const std::string reason = trimText(form->reason.text());
          std::shared_ptr<PharmacyRepository> repository = store->read(pharmacyRepositoryProvider);
          std::function<async::Task<void>(json, std::string)> write = [repository, form, reason](json, std::string key) -> async::Task<void> {
            form->queued = (co_await repository->denyRefillRequest(form->request.id, reason, std::move(key))).queued();
          };
          json body = {{"denial_reason", reason}};
          // Only the refill list is read again here.
          std::function<void()> reload = [store] { store->invalidate(refillRequestsProvider); };
          co_await form->key.send(std::move(body), std::move(write), reload);
          reload();
        },
        .saveLabel = "Deny"};
    const bool saved = co_await pharmacy::showFormDialog(screen->context(), std::move(sheet), true);
    if (!alive.alive()) co_return;
    // Cleared whether the dialog was saved or cancelled, so the next press can open a new one with
    // a fresh form and key.
    screen->sheetOpen_ = false;
    if (saved) pharmacy::showSavedOrKept(screen->context(), form->queued, "Refill denied.");
  }(this, lifetime(), std::move(request)), "deny refill");
}
