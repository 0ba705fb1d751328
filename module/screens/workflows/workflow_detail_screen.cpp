/*
 * Shows one workflow instance as a scrolling page and sends the decisions a user takes on it:
 * transitions, comments, delegations and escalations. build watches the instance by its id and
 * hands it to body, which stacks boxes whose text lines come from the workflow_detail helpers. A
 * button press goes through start, which sets busy_ and runs one action coroutine; the action
 * opens a dialog and sends from inside it under a key from keys_. A failed send goes to
 * settleFailedAction, whose text the dialog gets, while a successful one ends in reloadInstance.
 * Since busy_ disables the action buttons, an action must clear it on each path that ends with the
 * screen still alive.
 */
#include "screens/workflows/workflow_detail_screen.hpp"

#include <chrono>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/stock_movements_provider.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/workflows/workflow_dialogs.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;

const ScreenRegistration<WorkflowDetailScreen> kWorkflowDetailScreen{
    ScreenModule::workflows, [](const ScreenRequest& request) -> Node {
      // A request without a workflowId gives an empty id here, and the page is built with it all
      // the same. The id is also part of the box's key, so the pages of two workflows have
      // different keys.
      const std::string id = request.text("workflowId").value_or("");
      return Box{.key = "workflow-" + id, .child = view<WorkflowDetailScreen>(WorkflowDetailProps{.workflowId = id})};
    }};

// Empty parts are dropped before joining, so the line helpers can pass optional fields as they
// are: {"", "Ann", "Late"} gives "Ann - Late", with no stray separator at the front.
std::string joinedParts(const std::vector<std::string>& parts) { return joinNonEmpty(parts, " - "); }

// The failure of a server call, none when it went through.
template <typename T>
async::Task<std::exception_ptr> workflowCallFailure(async::Task<T> call) {
  // The exception is turned into a value because C++ forbids co_await inside a catch handler, and
  // the callers have to await settleFailedAction when a call fails. The call's result is dropped;
  // the actions read the instance again to see what changed.
  try {
    co_await std::move(call);
  } catch (...) {
    co_return std::current_exception();
  }
  co_return nullptr;
}

// The prefix goes away together with the text. A bare "Assigned to " would count as a non-empty
// part and stay in the line that joinedParts builds.
std::string prefixedUnlessEmpty(const char* prefix, const std::string& text) { return text.empty() ? "" : prefix + text; }

std::string failureMessage(std::exception_ptr failure) { return failureText(failure); }

void showPlain(BuildContext& context, std::string message) {
  showSnackBar(context, SnackBar{.message = std::move(message)});
}

// A box with a thin border, the title row (with an optional button at its end) and the content.
Node section(BuildContext& context, const std::string& key, const std::string& title, Node content, Node trailing = {}) {
  const Theme& theme = context.theme();
  Nodes heading{Expanded{.child = Text{.text = title, .style = theme.text.titleMedium}}};
  // A default-constructed Node means there is no button. The title is Expanded and takes the free
  // width, which puts the button at the end of the row.
  if (trailing) heading.push_back(std::move(trailing));
  return Box{.key = key, .padding = EdgeInsets::all(16), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(8),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Row{.children = std::move(heading)}, std::move(content)}}};
}

Node listRow(BuildContext& context, const std::string& icon, const std::string& title, const std::string& subtitle) {
  const Theme& theme = context.theme();
  Nodes lines{Text{.text = title, .style = {.size = 14, .weight = 500}}};
  // The subtitle is left out altogether when empty, since the line helpers can return empty text,
  // for instance for a comment with no author and no time.
  if (!subtitle.empty()) {
    lines.push_back(Text{.text = subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  return Box{.padding = EdgeInsets::symmetric(0, 6),
             .child = Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 22, .color = theme.colors.onSurfaceVariant},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = std::move(lines)}}}}};
}

Node plainText(BuildContext& context, const std::string& text) {
  return Text{.text = text, .style = {.color = context.theme().colors.onSurfaceVariant}};
}

Node header(BuildContext& context, const WorkflowInstance& instance) {
  const Theme& theme = context.theme();
  // Falls back on the id when the instance has no text for its object: id "42" is titled "Workflow
  // #42".
  const std::string title = instance.objectRepr.empty() ? "Workflow #" + instance.id : instance.objectRepr;
  Nodes chips;
  // The name in the linked definition wins; the name held by the instance itself is used when no
  // definition is linked. The state chip below chooses in the same way.
  chips.push_back(Chip{.label = instance.definition ? instance.definition->name : instance.definitionName});
  chips.push_back(Chip{.label = instance.currentState ? instance.currentState->name : instance.currentStateName});
  if (!instance.currentStepName.empty()) chips.push_back(Chip{.label = instance.currentStepName});
  chips.push_back(Chip{.label = wordLabel(instance.priority)});
  if (instance.isOverdue) chips.push_back(Chip{.key = "workflow-overdue", .label = "Overdue", .icon = "warning"});
  Nodes lines{Text{.text = title, .style = theme.text.titleLarge}, Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}};
  // An empty line takes no room.
  if (std::string line = workflow_detail::headerLine(instance); !line.empty()) {
    lines.push_back(Text{.key = "workflow-header-line", .text = std::move(line),
                         .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
  }
  return Box{.key = "workflow-header", .padding = EdgeInsets::all(16), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(8),
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}};
}

Node column(Nodes children) {
  return Column{.gap = 0, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

}  // namespace

namespace workflow_detail {

// Formats a time in the machine's local time zone, cut to the minute, such as "2025-03-07 09:05".
// No time gives empty text, which joinedParts then drops from the line.
std::string dateTimeText(std::optional<Timestamp> at) {
  if (!at) return {};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(*at));
  std::tm parts{};
  // localtime_r fills the caller's own struct, whereas localtime would return a shared static one
  // that another call can overwrite.
  localtime_r(&seconds, &parts);
  // std::tm counts years from 1900 and months from 0, so tm_year 125 and tm_mon 2 come out as 2025
  // and 03.
  return fmt::format("{}-{:02}-{:02} {:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min);
}

// The due part is guarded by hand because its prefix is joined to a formatted time: without the
// check, an instance with no due time would still show "Due ". With none of the three values the
// whole line is empty, and header leaves it out.
std::string headerLine(const WorkflowInstance& instance) {
  return joinedParts({prefixedUnlessEmpty("Started by ", instance.initiatedByEmail),
                      prefixedUnlessEmpty("Assigned to ", instance.assignedToEmail),
                      instance.slaDueAt ? "Due " + dateTimeText(instance.slaDueAt) : ""});
}

std::string delegationLine(const WorkflowDelegation& delegation) {
  return joinedParts({prefixedUnlessEmpty("By ", delegation.delegatedByEmail), dateTimeText(delegation.createdAt),
                      delegation.reason});
}

// The level is present even when the step, time and reason are empty, so this line is never empty:
// level 2 with only a reason "Late" reads "Level 2 - Late".
std::string escalationLine(const WorkflowEscalation& escalation) {
  return joinedParts({"Level " + std::to_string(escalation.level), escalation.stepName, dateTimeText(escalation.createdAt),
                      escalation.reason});
}

std::string commentLine(const WorkflowComment& comment) {
  return joinedParts({comment.authorName.empty() ? comment.authorEmail : comment.authorName, dateTimeText(comment.createdAt)});
}

std::string historyTitle(const WorkflowLog& log) { return log.transitionName.empty() ? "State changed" : wordLabel(log.transitionName); }

// A missing side of the state change shows as "-", so an entry with only a target state "Review"
// starts with "- -> Review". With neither state the part stays empty and is dropped, rather than
// showing "- -> -".
std::string historyLine(const WorkflowLog& log) {
  std::string states;
  if (log.fromState || log.toState) {
    states = (log.fromState ? log.fromState->name : "-") + " -> " + (log.toState ? log.toState->name : "-");
  }
  return joinedParts({states, log.performedByName.empty() ? log.performedByEmail : log.performedByName,
                      dateTimeText(log.createdAt), log.comment});
}

// Guesses from substrings whether completing a step may have changed stock. The type is matched as
// it stands, with an underscore in "goods_receipt"; the name is lowered first and matched with a
// space, so "Goods Receipt Check" counts even with no definition linked. A false match only causes
// extra reloading, while a miss leaves the stock providers holding their old figures.
bool movesStock(const WorkflowInstance& instance) {
  const std::string type = instance.definition ? instance.definition->workflowType : "";
  const std::string name = lowerText(instance.definitionName);
  auto holds = [](const std::string& text, const char* part) { return text.find(part) != std::string::npos; };
  return holds(type, "stock") || holds(type, "warehouse") || holds(type, "goods_receipt") || holds(name, "stock") ||
         holds(name, "warehouse") || holds(name, "goods receipt");
}

// Marks the providers that hold stock figures as out of date, across products, low stock lists,
// dashboards, stock items and movements. A new provider that caches such figures has to be added
// here, or it keeps its old values after a workflow has moved stock.
void invalidateStockFigures(state::Container& container) {
  container.invalidate(productsProvider);
  invalidateLowStockLists(container);
  container.invalidate(productDashboardStatsProvider);
  container.invalidate(allStockItemsProvider);
  container.invalidate(warehouseStockItemsProvider);
  container.invalidate(warehouseDashboardProvider);
  container.invalidate(stockMovementsProvider);
}

}  // namespace workflow_detail

void WorkflowDetailScreen::back() {
  auto* page = context().find<RoutePageInfo>();
  if (!page || !page->router) return;
  // With a page underneath, the back button returns to it. When this page is the first one in the
  // router there is nothing to pop, so the workflow list is opened instead.
  if (page->router->canPop()) {
    page->router->pop();
  } else {
    page->router->go("/workflows");
  }
}

void WorkflowDetailScreen::start(std::function<async::Task<void>()> action, const char* what) {
  // The flag is tested here as well as on the buttons, because a second press can arrive before
  // the rebuild that disables them. It is set before the action is called, so even an action that
  // finishes without waiting finds it set and can clear it.
  if (busy_) return;
  setState([&] { busy_ = true; });
  spawnFor(*this, action(), what);
}

// Takes its arguments by value because they must live in the coroutine across the reload. The
// caller passes the same decision text that it gave to keys_.attempt, so that the outcome is
// settled for that very attempt.
async::Task<std::string> WorkflowDetailScreen::settleFailedAction(std::string decision, std::exception_ptr failure,
                                                                  std::string message) {
  const WriteOutcome outcome = writeOutcomeOf(failure);
  keys_.settle(decision, outcome);
  // Built before the reload, so that after the wait only this local is used and no member of a
  // screen that may have gone by then.
  const std::string text = writeFailureText(outcome, message);
  // An outcome that is not known, or a refusal because the workflow moved on meanwhile (a 409), reads the
  // instance and the lists again, to show what the server holds (pressed again, the same decision goes under
  // its key); another refusal changed nothing and leaves the page as it is.
  if (failureLeavesPageStale(failure)) {
    invalidate(workflowSummaryProvider);
    invalidate(workflowInboxProvider);
    invalidate(workflowInstancesProvider);
    co_await reloadInstance();
  } else {
    // The buttons are released although the dialog may still be open. If the user then cancels,
    // the action clears the flag again, which changes nothing.
    setState([&] { busy_ = false; });
  }
  co_return text;
}

async::Task<void> WorkflowDetailScreen::reloadInstance() {
  const auto alive = lifetime();
  // Invalidating comes first, so that the future read below belongs to a fresh load and not to the
  // value already held.
  invalidate(workflowInstanceProvider(props().workflowId));
  try {
    co_await read(workflowInstanceProvider(props().workflowId).future());
  } catch (...) {
    // The page shows the failure itself; the buttons come back either way.
  }
  // The screen can be closed during the load; setState may only run while it is still there. The
  // same check follows the other waits in this class.
  if (!alive.alive()) co_return;
  setState([&] { busy_ = false; });
}

// The transition and the instance are taken by value: the function object that starts this
// coroutine is gone once start returns, and the instance that build was given may be replaced by a
// reload while the dialog is open.
async::Task<void> WorkflowDetailScreen::takeTransition(WorkflowTransition transition, WorkflowInstance instance) {
  const auto alive = lifetime();
  auto repository = read(workflowRepositoryProvider);
  const auto workflowId = props().workflowId;
  // Sent with the dialog open: a refusal or an outcome that is not known is said inside it, which keeps the
  // comment; sent again, the same comment from this step is a retry of the first press, under its key.
  SaveOf<std::string> send = [this, alive, repository, workflowId, transition,
                              step = instance.currentStepId](std::string comment) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;
    // Step 12, transition "approve" and comment "ok" give "transition:12:approve:ok". Editing the
    // comment makes it another decision, which is not treated as a retry of the first.
    const std::string decision = "transition:" + std::to_string(step) + ":" + transition.name + ":" + comment;
    const std::string key = keys_.attempt(decision);
    async::Task<WorkflowInstance> call = repository->transition(workflowId, transition.name, comment, key);
    const std::exception_ptr failure = co_await workflowCallFailure(std::move(call));
    // Checked before keys_ is used, as it belongs to the screen. When the screen has gone, the
    // outcome is not settled and the dialog gets no failure text.
    if (!alive.alive()) co_return std::nullopt;
    if (failure) {
      co_return co_await settleFailedAction(decision, failure,
                                            "Could not complete " + wordLabel(transition.name) + ": " + failureMessage(failure));
    }
    keys_.settle(decision, WriteOutcome::recorded);
    co_return std::nullopt;
  };
  ReasonDialogProps dialog{.title = wordLabel(transition.name), .fieldKey = "workflow-transition-comment",
                           .fieldLabel = transition.requiresComment ? "Comment required" : "Comment",
                           .backKey = "workflow-transition-cancel", .backLabel = "Cancel",
                           .confirmKey = "workflow-transition-continue", .confirmLabel = "Continue",
                           .failureKey = "workflow-transition-failure",
                           .empty = transition.requiresComment ? EmptyReason::refused : EmptyReason::sent,
                           .emptyError = "Enter a reason to continue.", .autofocus = true, .send = std::move(send)};
  const ReasonDialogOptions options{.maxWidth = 460};
  const bool sent = co_await askReasonAndSend(context(), std::move(dialog), options);
  if (!alive.alive()) co_return;
  // Nothing was completed, so no list is invalidated and the buttons only need to come back. A
  // failed attempt that needed a reload has already done it in settleFailedAction.
  if (!sent) {
    setState([&] { busy_ = false; });
    co_return;
  }
  invalidate(workflowSummaryProvider);
  invalidate(workflowInboxProvider);
  invalidate(workflowInstancesProvider);
  // Uses the instance as it was when the button was pressed. The test reads only its definition
  // and name, not its state, so it does not have to wait for the reload.
  if (workflow_detail::movesStock(instance)) workflow_detail::invalidateStockFigures(container());
  showPlain(context(), wordLabel(transition.name) + " completed");
  // Comes last because it also clears busy_, once the load has ended: on a first-try success the
  // old step's buttons stay disabled until then.
  co_await reloadInstance();
}

async::Task<void> WorkflowDetailScreen::addComment() {
  const auto alive = lifetime();
  auto repository = read(workflowRepositoryProvider);
  const auto workflowId = props().workflowId;
  // The send function returns no failure both for a blank comment and for one that was added, so
  // this flag tells them apart. It is shared because the send function is moved into the dialog
  // and holds its own copy of the pointer.
  auto added = std::make_shared<bool>(false);
  // Sent with the dialog open: a failure is said inside it, which keeps the comment; the same comment added
  // again after an outcome that is not known goes under its first key.
  SaveOf<WorkflowNewComment> send = [this, alive, repository, workflowId, added](WorkflowNewComment comment)
      -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;
    // Trimmed before the decision is built, so the same comment with extra spaces around it is the
    // same decision and goes to the server as the same text.
    const std::string body = trimText(comment.body);
    if (body.empty()) co_return std::nullopt;  // nothing to add: the dialog closes
    // The visibility is part of the decision: "comment:internal:ok" and "comment:shared:ok" are
    // two different comments, so switching it after a failure does not count as a retry.
    const std::string decision = std::string("comment:") + (comment.isInternal ? "internal:" : "shared:") + body;
    const std::string key = keys_.attempt(decision);
    async::Task<WorkflowComment> call = repository->addComment(workflowId, body, comment.isInternal, key);
    const std::exception_ptr failure = co_await workflowCallFailure(std::move(call));
    if (!alive.alive()) co_return std::nullopt;
    if (failure) co_return co_await settleFailedAction(decision, failure, failureMessage(failure));
    keys_.settle(decision, WriteOutcome::recorded);
    *added = true;
    co_return std::nullopt;
  };
  co_await askWorkflowComment(context(), std::move(send));
  if (!alive.alive()) co_return;
  // Reached after a cancel or a blank comment. Neither changed the workflow, so there is nothing
  // to reload.
  if (!*added) {
    setState([&] { busy_ = false; });
    co_return;
  }
  co_await reloadInstance();
}

async::Task<void> WorkflowDetailScreen::escalateOrDelegate(bool delegating) {
  const auto alive = lifetime();
  std::optional<WorkflowAssignmentOptions> options;
  std::exception_ptr failure;
  // The users to choose from are loaded before any dialog opens. A failure is kept and reported
  // after the alive check, since showing it needs the screen's context.
  try {
    options = co_await read(workflowAssignmentOptionsProvider.future());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return;
  if (failure) {
    setState([&] { busy_ = false; });
    AppSnackBar::showError(context(), failureMessage(failure));
    co_return;
  }
  // Only a delegation stops here, as it needs someone to hand over to. An escalation goes on with
  // an empty list, because it can be sent without a chosen user.
  if (delegating && options->users.empty()) {
    setState([&] { busy_ = false; });
    showPlain(context(), "No team members available");
    co_return;
  }
  auto repository = read(workflowRepositoryProvider);
  const std::string id = props().workflowId;
  // Sent with the dialog open: a failure is said inside it, which keeps the user and the reason; the same
  // choice sent again after an outcome that is not known goes under its first key.
  SaveOf<WorkflowUserAction> send = [this, alive, repository, id, delegating](WorkflowUserAction chosen)
      -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;
    // In the decision text 0 stands for no chosen user, so an escalation without one and with the
    // reason "Late" is "escalation:0:Late". The first word keeps a delegation and an escalation
    // with the same user and reason apart.
    const std::string decision = std::string(delegating ? "delegation:" : "escalation:") +
                                 std::to_string(chosen.userId.value_or(0)) + ":" + chosen.reason;
    const std::string key = keys_.attempt(decision);
    std::exception_ptr failure;
    if (delegating) {
      async::Task<WorkflowInstance> call = repository->delegate(id, chosen.userId.value_or(0), chosen.reason, key);
      failure = co_await workflowCallFailure(std::move(call));
    } else {
      // The user goes on as an optional here, so having chosen none stays visible to the
      // repository. The order of arguments also differs from delegate: the reason comes before the
      // user.
      async::Task<WorkflowInstance> call = repository->escalate(id, chosen.reason, chosen.userId, key);
      failure = co_await workflowCallFailure(std::move(call));
    }
    if (!alive.alive()) co_return std::nullopt;
    if (failure) co_return co_await settleFailedAction(decision, failure, failureMessage(failure));
    keys_.settle(decision, WriteOutcome::recorded);
    co_return std::nullopt;
  };
  // options holds a value at this point, because a failed load has already returned above.
  const bool sent = co_await askWorkflowUser(context(), delegating ? "Delegate Workflow" : "Escalate Workflow", options->users,
                                             delegating, std::move(send));
  if (!alive.alive()) co_return;
  if (!sent) {
    setState([&] { busy_ = false; });
    co_return;
  }
  invalidate(workflowSummaryProvider);
  invalidate(workflowInboxProvider);
  showPlain(context(), delegating ? "Workflow delegated" : "Workflow escalated");
  co_await reloadInstance();
}

Node WorkflowDetailScreen::actions(BuildContext& context, const WorkflowInstance& instance) {
  Nodes content;
  if (instance.availableTransitions.empty()) {
    content.push_back(plainText(context, "No transitions are currently available."));
  } else {
    Nodes buttons;
    // The keys count the position in the list and are not tied to a transition's name: after a
    // reload the first button is "workflow-transition-0" again, whatever it now does.
    for (std::size_t i = 0; i < instance.availableTransitions.size(); ++i) {
      const WorkflowTransition& transition = instance.availableTransitions[i];
      buttons.push_back(Button{.key = "workflow-transition-" + std::to_string(i), .label = wordLabel(transition.name), .icon = "arrow_forward",
                               .onPressed = [this, transition, instance] {
                                 start([this, transition, instance] { return takeTransition(transition, instance); }, "workflow transition");
                               },
                               .enabled = !busy_});
    }
    content.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  }
  // With neither permission the second row is left out together with the space above it.
  if (instance.canDelegate || instance.canEscalate) {
    Nodes others;
    if (instance.canDelegate) {
      others.push_back(Button{.key = "workflow-delegate", .label = "Delegate", .icon = "person_add", .variant = ButtonVariant::outlined,
                              .onPressed = [this] { start([this] { return escalateOrDelegate(true); }, "workflow delegation"); }, .enabled = !busy_});
    }
    if (instance.canEscalate) {
      others.push_back(Button{.key = "workflow-escalate", .label = "Escalate", .icon = "priority_high",
                              .variant = ButtonVariant::outlined,
                              .onPressed = [this] { start([this] { return escalateOrDelegate(false); }, "workflow escalation"); }, .enabled = !busy_});
    }
    // The column that holds this content has no gap of its own, so the space between the two rows
    // of buttons is put in by hand.
    content.push_back(SizedBox{.height = 10});
    content.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(others)});
  }
  return section(context, "workflow-actions", "Actions", column(std::move(content)));
}

Node WorkflowDetailScreen::body(BuildContext& context, const WorkflowInstance& instance) {
  Nodes boxes{header(context, instance), actions(context, instance)};
  // This box appears only when it has a row to show, unlike the comments and the history, which
  // show a short text when empty. Delegations are listed first and escalations after them; the two
  // are not merged by time.
  if (!instance.delegations.empty() || !instance.escalations.empty()) {
    Nodes rows;
    for (const auto& delegation : instance.delegations) {
      rows.push_back(listRow(context, "person_add", "Delegated to " + delegation.toUserEmail,
                             workflow_detail::delegationLine(delegation)));
    }
    for (const auto& escalation : instance.escalations) {
      rows.push_back(listRow(context, "priority_high", "Escalated to " + escalation.escalatedToEmail,
                             workflow_detail::escalationLine(escalation)));
    }
    boxes.push_back(section(context, "workflow-delegations", "Delegation and Escalation", column(std::move(rows))));
  }
  Nodes comments;
  if (instance.comments.empty()) comments.push_back(plainText(context, "No comments yet."));
  for (const auto& comment : instance.comments) {
    // The lock icon is what marks an internal comment in the list.
    comments.push_back(listRow(context, comment.isInternal ? "lock" : "chat_bubble_outline", comment.body,
                               workflow_detail::commentLine(comment)));
  }
  boxes.push_back(section(context, "workflow-comments", "Comments", column(std::move(comments)),
                          Button{.key = "workflow-add-comment", .label = "Add", .icon = "add_comment", .variant = ButtonVariant::text,
                                 .onPressed = [this] { start([this] { return addComment(); }, "workflow comment"); }, .enabled = !busy_}));
  Nodes history;
  if (instance.logs.empty()) history.push_back(plainText(context, "No workflow history yet."));
  for (const auto& log : instance.logs) {
    history.push_back(listRow(context, "history", workflow_detail::historyTitle(log), workflow_detail::historyLine(log)));
  }
  boxes.push_back(section(context, "workflow-history", "History", column(std::move(history))));
  return Scroll{.key = "workflow-scroll", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(boxes)}};
}

Node WorkflowDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const std::string id = props().workflowId;
  // Watching makes the page build again when the instance's provider changes, which is how the
  // result of reloadInstance gets on screen without the actions passing it along.
  const auto& loaded = watch(workflowInstanceProvider(id));
  // Copies the id because the refresh button calls it after build has returned. It leaves busy_
  // alone, so a manual refresh does not disable the action buttons.
  auto reload = [this, id] { invalidate(workflowInstanceProvider(id)); };
  // The chosen builder runs before when returns its Node, so these lambdas may capture the locals
  // of build by reference, unlike the button handlers.
  Node content = loaded.when(
      [&](const WorkflowInstance& instance) -> Node { return body(context, instance); },
      [&](std::exception_ptr failure, const std::string&) -> Node {
        return Center{.child = Box{
                          .key = "workflow-failed", .padding = EdgeInsets::all(24),
                          .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                          .children = {Icon{.name = "error_outline", .size = 48, .color = theme.colors.outline},
                                                       Text{.text = "Could not load workflow", .style = theme.text.titleMedium},
                                                       Text{.text = failureMessage(failure), .style = {.color = theme.colors.onSurfaceVariant},
                                                            .align = TextAlign::center}}}}};
      },
      [&]() -> Node {
        return Box{.key = "workflow-loading", .padding = EdgeInsets::all(16),
                   .child = SkeletonScreen{.showHeader = true, .statCount = 0, .rowCount = 4}};
      });
  // The bar is built outside the three cases from the id alone, so the title, the back button and
  // the refresh button are also there while loading and after a failure, where refresh serves as
  // the retry.
  AppBar bar{.title = "Workflow #" + id,
             .leading = IconButton{.key = "workflow-back", .icon = "arrow_back", .onPressed = [this] { back(); }, .tooltip = "Back"},
             .actions = {WorkspaceRefreshButton{.key = "workflow-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                .onPressed = std::move(reload)}}};
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {std::move(bar), Expanded{.child = std::move(content)}}}};
}
