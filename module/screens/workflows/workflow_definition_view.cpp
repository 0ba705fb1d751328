/*
 * Renders one workflow definition as a column of panels and sends changes to it through the
 * repository. The build looks the definition up by id in the watched list and passes sorted copies
 * of its states, transitions and steps to free functions, which turn them into chips, stage
 * sections and rows. Two coroutines, one for a single switch and one for the edit dialog, send an
 * update and then invalidate the definitions and the summary, so that the watching build gets
 * fresh values. The view holds no edited copy of the definition; what it tracks itself is the set
 * of settings being saved.
 */
#include "screens/workflows/workflow_definition_view.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/workflows/workflow_definition_dialogs.hpp"
#include "screens/workflows/workflow_form_parts.hpp"
#include "screens/workflows/workflow_settings_rules.hpp"
#include "screens/workflows/workflow_types.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"

using namespace workflow_editor;

namespace {

using namespace ui;
using ordered_json = nlohmann::ordered_json;


// One row of the settings panel. The key serves three purposes: it is the field name in the update
// body, the entry in saving_ while the change is on its way, and the suffix of the switch's widget
// key. The member pointer reads the current value, so key and flag must name the same setting.
struct DetailSwitchRow {
  const char* title;
  const char* subtitle;
  const char* key;
  bool WorkflowDefinition::*flag;
};

// Row order here is the order on screen. Adding an entry is enough to get a working switch,
// because the build loops over this list and _toggle sends whatever key the row carries.
const std::vector<DetailSwitchRow> kDetailSwitches{
    {"Workflow is on", "When off, new documents of this type are not tracked or routed for approval.", "is_active",
     &WorkflowDefinition::isActive},
    {"Approve automatically",
     "Approval steps complete by themselves as soon as a document is created. Only the business owner can turn this on.",
     "auto_approve", &WorkflowDefinition::autoApprove},
    {"Notify people at each stage", "Let the people involved know whenever a document moves to a new stage.",
     "notify_on_transition", &WorkflowDefinition::notifyOnTransition},
    {"Ask for a comment when approving", "Approvers must write a note before approving.", "require_comment_on_approval",
     &WorkflowDefinition::requireCommentOnApproval},
    {"Ask for a reason when rejecting", "Anyone rejecting must explain why.", "require_comment_on_rejection",
     &WorkflowDefinition::requireCommentOnRejection},
};

// Takes its argument by value and sorts that copy, so the definition's own lists keep their order.
template <typename T>
std::vector<T> byDisplayOrder(std::vector<T> items) {
  // The sort is stable, so items sharing a display order stay as the definition lists them. With
  // orders 2, 1, 1 the two 1s come first in their original sequence, and stage numbers do not
  // shift between builds.
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.displayOrder < b.displayOrder; });
  return items;
}

Node mutedText(BuildContext& context, std::string text, double size = 12) {
  return Text{.text = std::move(text), .style = {.size = size, .color = context.theme().colors.onSurfaceVariant}};
}

// The count is optional rather than zero by default: a section given 0 still shows a "0" chip,
// while one given no count shows none.
Node sectionTitle(BuildContext& context, const std::string& icon, const std::string& title, const std::string& subtitle,
                  std::optional<std::size_t> count = std::nullopt) {
  const Theme& theme = context.theme();
  Nodes children{Icon{.name = icon, .size = 22, .color = theme.colors.primary},
                 Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                          .children = {Text{.text = title, .style = {.size = 16, .weight = 700}},
                                                       mutedText(context, subtitle)}}}};
  if (count) children.push_back(_StatusChip{.label = std::to_string(*count), .color = kSlate});
  return Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(children)};
}

Node roleChip(BuildContext& context, const std::string& text) {
  const Theme& theme = context.theme();
  // A theme may leave the outline transparent, which would make the chip's border vanish; the text
  // colour on the background stands in for it then.
  const Color line = theme.colors.outline.transparent() ? theme.colors.onBackground : theme.colors.outline;
  return Box{.padding = EdgeInsets::symmetric(8, 3), .border = Border{.color = line, .width = 1},
             .radius = BorderRadius::all(999), .child = Text{.text = text, .style = theme.text.labelSmall, .maxLines = 1}};
}

// A pill in the overview strip: the one-based position, the stage's name and at most one tag. The
// position also goes into the widget key, so it has to be unique within the strip.
Node stageChip(BuildContext& context, std::size_t position, const WorkflowState& state, bool highlighted) {
  const Color tone = _workflowColor(state.color);
  std::string tag;
  // The first case that holds wins. An initial stage with a 24 hour limit reads "Start" and not
  // "Due in 24h", which keeps the pill short; the stage's section below shows all of its tags side
  // by side.
  if (state.isInitial) {
    tag = "Start";
  } else if (state.isTerminal) {
    tag = "End";
  } else if (state.slaHours) {
    tag = "Due in " + std::to_string(*state.slaHours) + "h";
  }
  Nodes inside{Box{.width = 20, .height = 20, .alignment = alignment::center, .color = tone, .circle = true,
                   .child = Text{.text = std::to_string(position), .style = {.size = 11, .weight = 700, .color = white}}},
               Text{.text = state.name, .style = {.size = 13, .weight = 700, .color = tone}, .maxLines = 1}};
  if (!tag.empty()) inside.push_back(mutedText(context, tag, 11));
  const Border border = highlighted ? Border{.color = context.theme().colors.primary, .width = 2}
                                    : Border{.color = tone.withOpacity(0.35), .width = 1};
  return Box{.key = "workflow-stage-chip-" + std::to_string(position), .padding = EdgeInsets::symmetric(10, 6),
             .color = tone.withOpacity(0.10), .border = border, .radius = BorderRadius::all(999),
             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(inside)}};
}

// Lays the stages out in the order given, with an arrow before each but the first. The query must
// already be in lower case, since just the stage's text is lowered here.
Node stageFlow(BuildContext& context, const std::vector<WorkflowState>& states, const std::string& lowerQuery) {
  Nodes chips;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const WorkflowState& state = states[i];
    // Name and key are searched as one text, so either can match: for "In Review" with key
    // "in_review" the text is "in review in_review". The empty query is ruled out first because
    // find returns 0 for it, which would highlight every stage.
    const bool highlighted = !lowerQuery.empty() && lowerText(state.name + " " + state.stateKey).find(lowerQuery) != std::string::npos;
    if (i > 0) chips.push_back(Icon{.name = "arrow_forward", .size = 14, .color = context.theme().colors.onSurfaceVariant});
    chips.push_back(stageChip(context, i + 1, state, highlighted));
  }
  return Wrap{.key = "workflow-stage-flow", .spacing = 6, .runSpacing = 6, .crossAxisAlignment = CrossAxisAlignment::center,
              .children = std::move(chips)};
}

// Returns a reference into the map or to the key passed in, so both must outlive the result;
// passing a temporary key would leave it dangling. An unknown key is shown as it is instead of a
// blank.
const std::string& nameOrKey(const std::map<std::string, std::string>& names, const std::string& key) {
  const auto found = names.find(key);
  return found == names.end() ? key : found->second;
}

// A card for one transition: its name and destination, a sentence with both stage names, who may
// take it, and the description if there is one.
Node actionRow(BuildContext& context, const WorkflowTransition& transition, const std::map<std::string, std::string>& names) {
  const Theme& theme = context.theme();
  const std::string& from = nameOrKey(names, transition.fromStateKey);
  const std::string& to = nameOrKey(names, transition.toStateKey);
  std::vector<std::string> people = _assignmentTargets(transition);
  // Required roles follow the assignment targets, skipping those already listed. Targets manager
  // and cfo with required roles cfo and owner give three chips: manager, cfo, owner.
  for (const std::string& role : transition.requiredRoles) {
    if (std::find(people.begin(), people.end(), role) == people.end()) people.push_back(role);
  }
  Nodes who{mutedText(context, "Who:", 11)};
  // With neither targets nor required roles there is nobody to list, so the label of the
  // assignment type tells who may act.
  if (people.empty()) {
    who.push_back(roleChip(context, _assignmentTypeLabel(transition.assignmentType)));
  } else {
    for (const std::string& person : people) who.push_back(roleChip(context, person));
  }
  if (transition.requiresComment) who.push_back(_StatusChip{.label = "Comment required", .color = kAmber});
  if (transition.isAutoApproval) who.push_back(_StatusChip{.label = "Automatic", .color = kGreen});
  Nodes lines{
      Wrap{.spacing = 6, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center,
           .children = {Icon{.name = transition.isAutoApproval ? "bolt" : "play_circle_outline", .size = 18, .color = kAccent},
                        Text{.text = transition.name, .style = {.size = 14, .weight = 700}},
                        Icon{.name = "arrow_forward", .size = 14, .color = theme.colors.onSurfaceVariant},
                        _StatusChip{.label = to, .color = kAccent}}},
      mutedText(context, "Moves the document from " + from + " to " + to + "."),
      Wrap{.spacing = 6, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(who)},
  };
  if (!transition.description.empty()) lines.push_back(Text{.text = transition.description, .style = {.size = 12}});
  const Color fill = theme.colors.dark ? Color::rgb(0x1E293B).withOpacity(0.40) : Color::rgb(0xE2E8F0).withOpacity(0.35);
  return Box{.key = "workflow-action-" + transition.name, .padding = EdgeInsets::all(10), .color = fill,
             .radius = BorderRadius::all(10),
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(lines)}};
}

// One stage with the actions leading out of it, beside a numbered rail. Position and state are
// either both given or both absent; without them the section collects actions whose source stage
// is not in the definition, under a "?" marker. The state is borrowed for the call and is not
// kept.
Node stageSection(BuildContext& context, std::optional<std::size_t> position, const WorkflowState* state,
                  const std::vector<WorkflowTransition>& transitions, const std::map<std::string, std::string>& names, bool last) {
  const Theme& theme = context.theme();
  const Color tone = state ? _workflowColor(state->color) : kSlate;
  Nodes rail{Box{.width = 28, .height = 28, .alignment = alignment::center, .color = tone, .circle = true,
                 .child = Text{.text = position ? std::to_string(*position) : "?",
                               .style = {.size = 12, .weight = 700, .color = white}}}};
  // The connecting line fills the height left under the circle. That depends on the row below
  // stretching its children, which makes the rail as tall as the stage's body.
  if (!last) rail.push_back(Expanded{.child = Box{.width = 2, .color = theme.colors.outline.withOpacity(0.4)}});
  Nodes heading{Text{.text = state ? state->name : "Actions from other stages",
                     .style = {.size = 15, .weight = 700, .color = state ? tone : theme.colors.onSurfaceVariant}}};
  // These checks are independent, unlike the tag of the overview pill, so a stage that is initial
  // and has a time limit gets both chips.
  if (state && state->isInitial) heading.push_back(_StatusChip{.label = "Start", .color = kBlue});
  if (state && state->isTerminal) heading.push_back(_StatusChip{.label = "End", .color = kGreen});
  if (state && state->slaHours) {
    heading.push_back(_StatusChip{.label = "Due within " + std::to_string(*state->slaHours) + "h", .color = kAmber});
  }
  Nodes body{Wrap{.spacing = 6, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(heading)}};
  for (const WorkflowTransition& transition : transitions) body.push_back(actionRow(context, transition, names));
  // A terminal stage without actions is the normal end of a workflow, while any other one gets an
  // amber warning. The caller leaves out stages emptied by a search, so the warning reflects the
  // definition and not the filter.
  if (transitions.empty()) {
    if (state && state->isTerminal) {
      body.push_back(mutedText(context, "Finished - no further actions."));
    } else {
      body.push_back(Text{.text = "No actions lead out of this stage yet, so documents here cannot move on.",
                          .style = {.size = 12, .color = kAmber}});
    }
  }
  // The position is the stage's place in the full list, so the key stays the same when a search
  // hides other stages.
  const std::string key = position ? "workflow-stage-" + std::to_string(*position) : std::string("workflow-stage-other");
  return Row{.key = key, .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
             .children = {Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::max,
                                 .children = std::move(rail)},
                          Expanded{.child = Box{.padding = EdgeInsets::only(0, 0, 0, last ? 0 : 16),
                                                .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min, .children = std::move(body)}}}}};
}

// An empty value appears as "-" so the row does not look broken. The value is selectable, which
// lets technical keys be copied.
Node keyValue(BuildContext& context, const std::string& label, const std::string& value) {
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {SizedBox{.width = 120, .child = mutedText(context, label)},
                          Expanded{.child = Text{.text = value.empty() ? "-" : value,
                                                 .style = {.family = std::string("monospace"), .size = 13}, .selectable = true}}}};
}

// A read-only summary of a step for the advanced panel: name, type and delegation, then a line of
// technical facts, then the assignees and the escalation.
Node stepRow(BuildContext& context, const WorkflowStep& step) {
  std::vector<std::string> facts{step.stepKey};
  if (!step.stateKey.empty()) facts.push_back(step.stateKey);
  if (step.escalationAfterHours) facts.push_back(std::to_string(*step.escalationAfterHours) + "h escalation");
  std::string factLine;
  // The separator goes in front of each fact but the first. Step key "approve", state key
  // "pending" and 24 hours give "approve / pending / 24h escalation"; without a state key and
  // hours the line is just "approve".
  for (const std::string& fact : facts) factLine += (factLine.empty() ? "" : " / ") + fact;
  Nodes chips{_StatusChip{.label = _assignmentTypeLabel(step.assignmentType), .color = kAccent}};
  for (const std::string& target : _stepAssignmentTargets(step)) chips.push_back(roleChip(context, target));
  // Escalation counts as configured here when at least one of the four target lists is filled. A
  // step with escalation hours but no targets therefore shows the hours in the fact line and no
  // "Escalates to" chip.
  const bool escalates = !step.escalationRoles.empty() || !step.escalationPositions.empty() ||
                         !step.escalationUserIds.empty() || !step.escalationGroups.empty();
  if (escalates) {
    chips.push_back(_StatusChip{.label = "Escalates to " + _assignmentTypeLabel(step.escalationAssignmentType), .color = kAmber});
  }
  Nodes lines{
      Wrap{.spacing = 6, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center,
           .children = {Text{.text = step.name, .style = {.size = 14, .weight = 700}},
                        _StatusChip{.label = _stepTypeLabel(step.stepType),
                                    .color = step.stepType == "auto_approval" ? kGreen : kBlue},
                        step.allowDelegation ? _StatusChip{.label = "Delegable", .color = kGreen}
                                             : _StatusChip{.label = "Locked", .color = kAmber}}},
      mutedText(context, factLine),
      Wrap{.spacing = 6, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(chips)},
  };
  if (!step.description.empty()) lines.push_back(Text{.text = step.description, .style = {.size = 12}});
  return Row{.key = "workflow-step-row-" + step.stepKey, .gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Box{.width = 36, .height = 36, .alignment = alignment::center, .color = kBlue.withOpacity(0.12),
                              .radius = BorderRadius::all(8),
                              .child = Icon{.name = "assignment_ind", .size = 20, .color = kBlue}},
                          Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}}};
}

}  // namespace

// In the dark theme border and fill are the same colour, so the panel's edge shows just in the
// light theme. The border keeps its width in both, and so does the layout.
Node workflow_editor::_Panel::build(BuildContext& context) const {
  const bool dark = context.theme().colors.dark;
  const Color fill = dark ? Color::rgb(0x1E293B) : white;
  const Color line = dark ? Color::rgb(0x1E293B) : Color::rgb(0xE2E8F0);
  return Box{.key = key, .padding = EdgeInsets::all(padding), .color = fill, .border = Border{.color = line, .width = 1},
             .radius = BorderRadius::all(14), .child = child};
}

// One colour drives the whole chip: full strength for the text and 12 percent opacity for the
// background, so a caller picks a single tone.
Node workflow_editor::_StatusChip::build(BuildContext&) const {
  return Box{.key = key, .padding = EdgeInsets::symmetric(8, 3), .color = color.withOpacity(0.12), .radius = BorderRadius::all(999),
             .child = Text{.text = label, .style = {.size = 11, .weight = 700, .color = color}, .maxLines = 1}};
}

namespace {

SnackBar workflowSnack(std::string message, bool isError) {
  return SnackBar{.message = std::move(message), .kind = SnackBarKind::plain, .background = isError ? tones::kRed : kGreen};
}

// The definitions and the open items' counts, read again after a change of a definition.
void _readDefinitionsAgain(state::Container& providers) {
  // The list is invalidated under the same argument, nullopt, that the build watches it with.
  // Changing the argument in one place alone would leave the view showing the old definition after
  // a save.
  providers.invalidate(workflowDefinitionsProvider(std::nullopt));
  providers.invalidate(workflowSummaryProvider);
}

}  // namespace

// For callers whose context is still valid at the moment of the message. The current snack bar is
// hidden first, so the new text replaces it instead of waiting behind it.
void workflow_editor::_showSnack(BuildContext& context, std::string message, bool isError) {
  hideSnackBar(context);
  showSnackBar(context, workflowSnack(std::move(message), isError));
}

// For use after an await, when the view and its context may be gone: the messenger is obtained
// beforehand and carried across the suspension.
void workflow_editor::_showSnack(const SnackBarMessenger& snacks, std::string message, bool isError) {
  snacks.hide();
  snacks.show(workflowSnack(std::move(message), isError));
}

std::string workflow_editor::_failureText(std::string message) {
  return withoutExceptionPrefix(std::move(message));
}

// Saves one switch. The definition and key are taken by value because the coroutine goes on after
// the handler that started it has returned. The steps are: mark the key as saving, send the
// change, read the definitions again if needed, report the outcome, and clear the mark if the view
// still exists.
async::Task<void> _WorkflowDetailState::_toggle(WorkflowDefinition definition, std::string key, bool value) {
  // Taken before the await, while the view surely exists. Afterwards it is the one thing that may
  // be asked before touching a member.
  const auto alive = lifetime();
  // The window's messages and the providers' container outlive this view, which a wide page made narrow
  // takes away while the change is on its way: its outcome is said and the list read again all the same.
  state::Container* providers = &container();
  const SnackBarMessenger snacks = windowSnackBars(context());
  // While the key is in the set, the build shows a spinner in place of the switch, so the same
  // setting cannot be flipped again before its answer arrives. Other settings stay usable, since
  // each has its own key.
  setState([&] { saving_.insert(key); });
  const auto repository = read(workflowRepositoryProvider);
  // The body holds just the flipped setting, for example {"auto_approve": true}. Two switches
  // saved at the same time therefore do not overwrite each other with values from an older copy.
  nlohmann::json change = nlohmann::json::object();
  change[key] = value;
  const std::optional<WriteFailure> failure = co_await _failureOf(repository->updateDefinition(definition.id, std::move(change)));
  // A change whose answer was lost may have been made, and one refused as a conflict met a definition changed
  // meanwhile: the definitions are read again.
  if (!failure || failure->leavesPageStale()) _readDefinitionsAgain(*providers);
  _showSnack(snacks, failure ? *failure->message : definition.name + " updated", failure.has_value());
  // The mark is cleared after success and failure alike; otherwise the spinner would stay for
  // good. After a failure the switch returns with the value the definition holds, as the flip was
  // never applied locally.
  if (alive) setState([&] { saving_.erase(key); });
}

// Opens the edit dialog and waits for it to close. The saving itself happens inside the dialog
// through the callback built here, possibly several times if attempts fail; what follows the wait
// runs once. No member of the view is used after the wait.
async::Task<void> _WorkflowDetailState::_edit(WorkflowDefinition definition) {
  // The editor may outlive this view (a wide page made narrow shows the list alone): what its save did is
  // said in the window's messages and the list read again through the container, which outlive it.
  state::Container* providers = &container();
  const SnackBarMessenger snacks = windowSnackBars(context());
  const auto repository = read(workflowRepositoryProvider);
  // The callback is moved into the dialog, so the name it learns comes back through this shared
  // string, which both sides keep alive.
  auto savedName = std::make_shared<std::string>();
  // Copied out now because the definition is moved into the dialog further down.
  const std::int64_t id = definition.id;
  // The captures are values and a container pointer, with no reference to the view, so a save
  // still works once the view is gone. They live in the callback object and not in the coroutine's
  // frame, so that object must stay alive until a running save has finished.
  _WorkflowDialogSave save = [providers, repository, id, savedName](ordered_json body) -> async::Task<std::optional<std::string>> {
    std::optional<std::string> failure;
    bool stale = false;
    try {
      const std::string sentName = body.value("name", std::string());
      const WorkflowDefinition saved = co_await repository->updateDefinition(id, nlohmann::json(body));
      // An answer that is not the definition ({"detail": "Saved."}) still took the edit: the list is read
      // again, and the name is the one saved.
      *savedName = saved.id == id ? saved.name : sentName;
    } catch (const std::exception& error) {
      // Returning a text tells the dialog that the save failed and keeps it open; returning none
      // lets it close with the body. The current exception can be examined just inside this
      // handler, so staleness is settled here and acted on below.
      failure = writeFailureText(error);
      stale = failureLeavesPageStale(std::current_exception());
    }
    // Its answer lost, or refused because the definition moved on meanwhile: the definitions are read again
    // while the dialog keeps what was typed.
    if (stale) _readDefinitionsAgain(*providers);
    co_return failure;
  };
  const std::optional<ordered_json> body = co_await showEditWorkflowDialog(context(), std::move(definition), std::move(save));
  // No body means the dialog was cancelled or dismissed, so there is nothing to announce. If a
  // failed attempt made the list stale, the callback has already had it read again.
  if (!body) co_return;
  _readDefinitionsAgain(*providers);
  _showSnack(snacks, *savedName + " saved");
}

// Builds everything from the watched providers and the properties on each run: it finds the
// definition, sorts its parts, applies the search, and then assembles the header, settings, stages
// and advanced panels in that order.
Node _WorkflowDetailState::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto* definitions = watch(workflowDefinitionsProvider(std::nullopt)).valueOrNull();
  const auto& summaryValue = watch(workflowSummaryProvider);
  // An empty object stands in while the summary has no value, so the rest of the page does not
  // have to wait for the counts.
  const ordered_json summary = summaryValue.valueOrNull() ? *summaryValue.valueOrNull() : ordered_json::object();
  const WorkflowDefinition* found = nullptr;
  if (definitions) {
    for (const WorkflowDefinition& candidate : *definitions) {
      if (candidate.id == props().definitionId) found = &candidate;
    }
  }
  if (!found) return _InlineEmpty{.key = "workflow-detail-missing", .message = "This workflow is no longer available."};
  // A copy, because the button and switch handlers below capture the definition and run after this
  // build, when the provider's list may have been replaced and the pointer into it would be
  // invalid.
  const WorkflowDefinition definition = *found;

  const std::vector<WorkflowState> states = byDisplayOrder(definition.states);
  const std::vector<WorkflowTransition> transitions = byDisplayOrder(definition.transitions);
  const std::vector<WorkflowStep> steps = byDisplayOrder(definition.steps);
  // The names translate state keys for display and for the search; the separate key set tells
  // which transitions start from a stage that exists.
  std::map<std::string, std::string> names;
  std::set<std::string> stateKeys;
  for (const WorkflowState& state : states) {
    names[state.stateKey] = state.name;
    stateKeys.insert(state.stateKey);
  }
  const std::string lowerQuery = lowerText(props().query);
  std::vector<WorkflowTransition> matched;
  for (const WorkflowTransition& transition : transitions) {
    if (lowerQuery.empty() || _transitionMatches(transition, lowerQuery, names)) matched.push_back(transition);
  }
  // A query without any matching action does not filter. With five actions, a query matching two
  // shows those two, while one matching none shows all five and no "Showing" line. Stage pills are
  // highlighted by the query either way.
  const bool filtering = !lowerQuery.empty() && !matched.empty();
  const std::vector<WorkflowTransition>& shown = filtering ? matched : transitions;
  const std::int64_t open = _openWorkflowCount(summary, definition.workflowType);

  // The header.
  const std::string openLabel = open == 1 ? "1 open item" : std::to_string(open) + " open items";
  Node header = _Panel{
      .key = "workflow-detail-header",
      .child = Column{
          .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
          .children = {
              Row{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Box{.width = 48, .height = 48, .alignment = alignment::center,
                                   .color = theme.colors.primary.withOpacity(0.12), .radius = BorderRadius::all(12),
                                   .child = Icon{.name = _workflowIcon(definition.workflowType), .size = 26,
                                                 .color = theme.colors.primary}},
                               Expanded{.child = Column{
                                            .gap = 4, .mainAxisSize = MainAxisSize::min,
                                            .children = {Text{.text = definition.name, .style = theme.text.titleLarge.merge({.weight = 700})},
                                                         mutedText(context, _plainSummary(definition), 13)}}}}},
              Wrap{.spacing = 6, .runSpacing = 6,
                   .children = {definition.isActive ? _StatusChip{.label = "Active", .color = kGreen}
                                                    : _StatusChip{.label = "Off", .color = kSlate},
                                definition.autoApprove ? _StatusChip{.label = "Auto-approves", .color = kBlue}
                                                       : _StatusChip{.label = "Needs approval", .color = kViolet},
                                _StatusChip{.key = "workflow-detail-open", .label = openLabel,
                                            .color = open > 0 ? kAmber : kSlate}}},
              Wrap{.spacing = 8, .runSpacing = 8,
                   .children = {Button{.key = "workflow-edit", .label = "Edit stages and actions", .icon = "edit",
                                       .variant = ButtonVariant::tonal,
                                       .onPressed = [this, definition] {
                                         spawnFor(*this, _edit(definition), "workflow definition edit");
                                       }},
                                Button{.key = "workflow-open-inbox", .label = "Open inbox", .icon = "inbox",
                                       .variant = ButtonVariant::outlined, .onPressed = [this] {
                                         // The router is looked up before the popup closes, since
                                         // closing the page may take this view's context away. The
                                         // popup is closed first so that the inbox does not open
                                         // beneath it; embedded in a wide page there is no popup
                                         // to close.
                                         AppRouter* router = routerOf(this->context());
                                         if (props().onPage) closePopup(this->context());
                                         if (router) router->go("/workflows");
                                       }}}}}}};

  // The five switches.
  Nodes settings{sectionTitle(context, "tune", "Settings", "Changes save as soon as you flip a switch.")};
  for (std::size_t i = 0; i < kDetailSwitches.size(); ++i) {
    const DetailSwitchRow& row = kDetailSwitches[i];
    // Reads the flag through the member pointer, so the switch shows the stored value and not the
    // one just clicked; it changes once the definitions have been read again.
    const bool current = definition.*row.flag;
    const std::string key = row.key;
    Node control = saving_.count(key) ? Node(SizedBox{.key = "workflow-saving-" + key, .width = 40, .height = 24,
                                                       .child = Center{.child = CircularProgress{.size = 20, .strokeWidth = 2}}})
                                      : Node(Switch{.key = "workflow-switch-" + key, .value = current,
                                                    .onChanged = [this, definition, key](bool value) {
                                                      spawnFor(*this, _toggle(definition, key, value), "workflow flag");
                                                    }});
    settings.push_back(Row{.gap = 12,
                           .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Text{.text = row.title, .style = {.size = 14, .weight = 700}},
                                                                              mutedText(context, row.subtitle)}}},
                                        std::move(control)}});
    if (i + 1 < kDetailSwitches.size()) settings.push_back(Divider{});
  }

  // The stages.
  Nodes stages{sectionTitle(context, "route", "Stages and actions",
                            "A document moves to the next stage only when someone takes one of the actions listed under its current stage.",
                            states.size())};
  if (states.empty()) {
    stages.push_back(_InlineEmpty{.key = "workflow-no-stages", .message = "No stages set up yet."});
  } else {
    stages.push_back(stageFlow(context, states, lowerQuery));
    if (filtering) {
      stages.push_back(Text{.key = "workflow-showing",
                            .text = "Showing " + std::to_string(matched.size()) + " of " +
                                    countText(static_cast<double>(transitions.size()), "action") + " matching \"" + props().query + "\"",
                            .style = theme.text.labelSmall.merge({.color = theme.colors.primary})});
    }
    // Actions whose source key belongs to no listed stage would appear nowhere in the loop below,
    // so they are collected for a section of their own at the end.
    std::vector<WorkflowTransition> orphans;
    for (const WorkflowTransition& transition : shown) {
      if (!stateKeys.count(transition.fromStateKey)) orphans.push_back(transition);
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
      std::vector<WorkflowTransition> out;
      for (const WorkflowTransition& transition : shown) {
        if (transition.fromStateKey == states[i].stateKey) out.push_back(transition);
      }
      // Stages without a match are skipped during a search alone; otherwise they stay and explain
      // that no action leads out. Skipping does not renumber: if just the third stage matches, its
      // section is still marked 3, the same as its pill above.
      if (filtering && out.empty()) continue;
      stages.push_back(stageSection(context, i + 1, &states[i], out, names, i + 1 == states.size() && orphans.empty()));
    }
    // A null state and no position select the "Actions from other stages" form. It comes last, so
    // it draws no line below itself.
    if (!orphans.empty()) stages.push_back(stageSection(context, std::nullopt, nullptr, orphans, names, true));
  }

  // The advanced details.
  std::string stageKeys;
  for (const WorkflowState& state : states) stageKeys += (stageKeys.empty() ? "" : ", ") + state.stateKey;
  Nodes advanced{keyValue(context, "Workflow type", definition.workflowType),
                 keyValue(context, "Status field", definition.statusField.empty() ? "status" : definition.statusField),
                 keyValue(context, "Version", std::to_string(definition.version)), keyValue(context, "Stage keys", stageKeys),
                 Text{.text = "Steps (" + std::to_string(steps.size()) + ")", .style = {.size = 14, .weight = 700}}};
  if (steps.empty()) advanced.push_back(_InlineEmpty{.message = "No steps configured."});
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) advanced.push_back(Divider{});
    advanced.push_back(stepRow(context, steps[i]));
  }

  // Gives the panels one stretched column layout that takes no more height than its content, so
  // they can be stacked inside a scrolling page.
  auto column = [](Nodes children, double gap) {
    return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(children)};
  };
  // The definition's id is part of the key, so showing another workflow gives a different key and
  // interface state such as an expanded panel is not matched to the wrong definition.
  return Column{
      .key = "workflow-detail-" + std::to_string(definition.id), .gap = 16,
      .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {std::move(header), _Panel{.key = "workflow-settings-panel", .child = column(std::move(settings), 10)},
                   _Panel{.key = "workflow-stages-panel", .child = column(std::move(stages), 12)},
                   _Panel{.key = "workflow-advanced-panel", .padding = 0,
                          .child = ExpansionPanel{.key = "workflow-advanced", .leading = Icon{.name = "code", .size = 20},
                                                  .title = "Advanced details", .subtitle = "Technical keys and step assignments",
                                                  .child = Box{.padding = EdgeInsets::all(16), .child = column(std::move(advanced), 10)}}}}};
}

// Wraps the same detail view in a page with an app bar and a back button that closes the popup.
// Setting onPage tells the view that it sits in a popup, which "Open inbox" has to close before
// navigating.
Node _WorkflowDetailPage::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color background = theme.colors.dark ? Color::rgb(0x0F172A) : Color::rgb(0xF8FAFC);
  return Box{.key = "workflow-detail-page", .color = background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = title,
                                                 .leading = IconButton{.key = "workflow-detail-back", .icon = "arrow_back",
                                                                       .onPressed = [&context] { closePopup(context); },
                                                                       .tooltip = "Back"}},
                                          Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                                                   .child = view<_WorkflowDetailState>(
                                                                       _WorkflowDetail{.definitionId = definitionId, .query = query,
                                                                                       .onPage = true})}}}}};
}
