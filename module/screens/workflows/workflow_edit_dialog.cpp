// The "Edit Workflow" dialog: a definition's settings and, for each of its steps, who is assigned, whether
// it may be delegated, and after how many hours and to whom it escalates.

#include <algorithm>
#include <memory>
#include <utility>

#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/shared/field_pair.hpp"
#include "screens/workflows/workflow_definition_dialogs.hpp"
#include "screens/workflows/workflow_form_parts.hpp"
#include "screens/workflows/workflow_types.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

using ordered_json = nlohmann::ordered_json;

namespace {

using namespace ui;

constexpr double kEditDialogWidth = 720;

// Duplicates collapse and the order becomes ascending: the ids 3, 1, 3 become 1, 3. The order in
// which the definition listed its targets is therefore not kept.
template <typename T>
std::set<T> setOf(const std::vector<T>& values) {
  return std::set<T>(values.begin(), values.end());
}

// The four lists of `prefix` ("assignment" or "escalation"), only the one of `type` filled.
void putTargetLists(ordered_json& body, const std::string& prefix, const std::string& type,
                    const std::set<std::string>& roles, const std::set<std::string>& positions,
                    const std::set<std::int64_t>& userIds, const std::set<std::string>& groups) {
  // All four keys are written each time, the unselected ones as empty arrays, so choices left over
  // from an earlier type do not reach the body. With prefix "assignment", type "users" and ids 4
  // and 9, "assignment_user_ids" holds both and the other three are empty. A type outside these
  // four, such as "any_allowed", empties them all.
  body[prefix + "_roles"] = type == "roles" ? _sortedTargetList(roles) : ordered_json::array();
  body[prefix + "_positions"] = type == "positions" ? _sortedTargetList(positions) : ordered_json::array();
  body[prefix + "_user_ids"] = type == "users" ? _sortedTargetList(userIds) : ordered_json::array();
  body[prefix + "_groups"] = type == "groups" ? _sortedTargetList(groups) : ordered_json::array();
}

// The definition to edit, and how its update is sent.
struct _EditWorkflowDialog {
  WorkflowDefinition definition;
  _WorkflowDialogSave save;
};

// Where a step keeps one of its two groups of targets: the assignment's or the escalation's.
using StepTexts = std::set<std::string> _EditableWorkflowStep::*;
// Pointers to members rather than to data, so one constant describes the group for whichever step
// it is applied to, and targetPicker() can serve assignment and escalation with the same code.
struct StepTargets {
  const char* key;
  std::string _EditableWorkflowStep::* type;
  StepTexts roles;
  StepTexts positions;
  std::set<std::int64_t> _EditableWorkflowStep::* userIds;
  StepTexts groups;
};
const StepTargets kAssignmentTargets{"step-assign-targets", &_EditableWorkflowStep::assignmentType,
                                     &_EditableWorkflowStep::assignmentRoles, &_EditableWorkflowStep::assignmentPositions,
                                     &_EditableWorkflowStep::assignmentUserIds, &_EditableWorkflowStep::assignmentGroups};
const StepTargets kEscalationTargets{"step-escalate-targets", &_EditableWorkflowStep::escalationAssignmentType,
                                     &_EditableWorkflowStep::escalationRoles, &_EditableWorkflowStep::escalationPositions,
                                     &_EditableWorkflowStep::escalationUserIds, &_EditableWorkflowStep::escalationGroups};

// What the dialog keeps beside each working copy: the texts of its two fields, and the types it was
// loaded with (a step that leaves the legacy "roles" type says that its roles go on save).
struct EditStepFields {
  // Held by pointer so that a controller keeps its address when `fields_` grows or an entry is
  // moved; the text fields are given the raw pointer from get().
  std::unique_ptr<TextController> name;
  std::unique_ptr<TextController> hours;
  // These two stay as loaded while the working copy's types change; legacyRolesNote() needs the
  // difference between them.
  std::string loadedAssignmentType;
  std::string loadedEscalationType;
};

// Edits go to working copies: the settings to controllers and flags, the steps to `_steps`, each
// with its entry in `fields_` at the same index. The definition in the props is only read, in
// initState(), so cancelling needs no undo. _submit() validates the copies and builds the whole
// request body from them.
class _EditWorkflowDialogState final : public _SavingWorkflowDialog<_EditWorkflowDialog> {
 public:
  Node build(BuildContext& context) override {
    const auto& offered = watch(workflowAssignmentOptionsProvider);
    const bool loading = offered.isLoading();
    // May be empty, in which case the step editors pass a null pointer to the option helpers;
    // `loading` goes along separately so that the pickers can tell waiting from having nothing.
    const std::optional<WorkflowAssignmentOptions> options = _offeredOptions(offered);
    const Theme& theme = context.theme();

    // Built before the form's fields because the finished list is moved into the steps column
    // below. The index, not a reference, ties each editor to its step.
    Nodes editors;
    for (std::size_t i = 0; i < _steps.size(); ++i) editors.push_back(_stepEditor(context, i, options, loading));

    Nodes fields{
        DialogTextField{.controller = &_nameController, .label = "Name", .icon = "badge",
                         .validator = [](const std::string& value) { return requiredValidator(value); }},
        DialogTextField{.controller = &_descriptionController, .label = "Description", .icon = "notes", .lines = 2},
        DialogTextField{.controller = &_statusFieldController, .label = "Status field", .icon = "data_object",
                         .validator = [](const std::string& value) { return requiredValidator(value); }},
        Switch{.key = "workflow-edit-active", .value = _isActive,
               .onChanged = [this](bool on) { setState([&] { _isActive = on; }); }, .label = "Active"},
        Switch{.key = "workflow-edit-notify", .value = _notifyOnTransition,
               .onChanged = [this](bool on) { setState([&] { _notifyOnTransition = on; }); },
               .label = "Notify on transition"},
        Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
               .children = {Switch{.key = "workflow-edit-auto-approve", .value = _autoApprove,
                                   .onChanged = [this](bool on) { setState([&] { _autoApprove = on; }); },
                                   .label = "Auto-approve this workflow"},
                            Text{.text = "When enabled, new records follow the configured approval path automatically.",
                                 .style = theme.text.bodySmall.merge({.color = theme.colors.onSurfaceVariant})}}},
        Checkbox{.key = "workflow-edit-approval-comment", .value = _requireApprovalComment,
                 .onChanged = [this](bool on) { setState([&] { _requireApprovalComment = on; }); },
                 .label = "Require approval comment"},
        Checkbox{.key = "workflow-edit-rejection-comment", .value = _requireRejectionComment,
                 .onChanged = [this](bool on) { setState([&] { _requireRejectionComment = on; }); },
                 .label = "Require rejection comment"},
        _DialogSectionLabel{.text = "Workflow steps"},
        Column{.key = "workflow-edit-steps", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
               .mainAxisSize = MainAxisSize::min, .children = std::move(editors)},
    };
    return _workflowDialogBody(this->context(), {.icon = "edit", .title = "Edit Workflow", .form = &form_,
                                                 .fields = std::move(fields), .keyPrefix = "workflow-edit",
                                                 .submitLabel = "Save", .submitIcon = "save",
                                                 .onSubmit = [this] { _submit(); }, .busy = saving_,
                                                 .problem = failure_});
  }

 protected:
  // Fills the controllers and the working copies from the definition once; later builds read
  // those, so a rebuild does not overwrite what has been typed.
  void initState() override {
    const WorkflowDefinition& definition = props().definition;
    _nameController.setText(definition.name);
    _descriptionController.setText(definition.description);
    // An empty status field is shown as "status". Saving without touching it therefore sends
    // "status", not the empty text.
    _statusFieldController.setText(definition.statusField.empty() ? "status" : definition.statusField);
    _isActive = definition.isActive;
    _autoApprove = definition.autoApprove;
    _notifyOnTransition = definition.notifyOnTransition;
    _requireApprovalComment = definition.requireCommentOnApproval;
    _requireRejectionComment = definition.requireCommentOnRejection;
    // Must come before the loop that fills `fields_`: the steps are already sorted here, and both
    // lists have to be in the same order for a shared index to work.
    _steps = _editableSteps(definition);
    for (const auto& step : _steps) {
      // Hours become text, so 12 shows as "12" and no hours as an empty field. The two types are
      // copied now, before the user can change them.
      fields_.push_back({std::make_unique<TextController>(step.name),
                         std::make_unique<TextController>(step.escalationHours ? std::to_string(*step.escalationHours) : ""),
                         step.assignmentType, step.escalationAssignmentType});
    }
  }

 private:
  // Builds one step's card from its working copy and its entry in `fields_`. Changing a type
  // through a drop-down rebuilds the card, which is how the auto-approval note, the legacy notes
  // and the pickers follow the choice.
  Node _stepEditor(BuildContext& context, std::size_t index, const std::optional<WorkflowAssignmentOptions>& options,
                   bool loading) {
    const Theme& theme = context.theme();
    const _EditableWorkflowStep& step = _steps[index];
    const EditStepFields& fields = fields_[index];
    // Null when no options are known; the helpers that list the types take the step's current type
    // as well.
    const WorkflowAssignmentOptions* offered = options ? &*options : nullptr;
    // Wraps an edit of this step in setState() so that the card is rebuilt. It captures the index
    // by value because the callbacks run after this method has returned; the index stays right
    // since the steps are not added, removed or reordered once initState() is done.
    auto change = [this, index](auto&& edit) {
      setState([&] { edit(_steps[index]); });
    };

    Nodes parts;
    // Side by side on a wide editor; one above the other at the compact width, where half of it cuts the
    // step's name and the drop-downs' labels.
    parts.push_back(fieldPair(
        DialogTextField{.controller = fields.name.get(), .label = "Step name", .icon = "label",
                        .validator = [](const std::string& value) { return requiredValidator(value); },
                        .onChanged = [this, index](const std::string& text) { _steps[index].name = text; }},
        Dropdown{.key = "step-type", .value = step.stepType,
                 .options = _dropdownEntries(_stepTypeOptions(offered, step.stepType)),
                 .onChanged = [change](const std::optional<std::string>& value) {
                   // An empty selection is ignored, so the step keeps the type it had.
                   if (value) change([&](_EditableWorkflowStep& s) { s.stepType = *value; });
                 },
                 .label = "Step type"}));
    if (step.isAutoApproval()) {
      parts.push_back(_InlineEmpty{.key = "auto-approval-note",
                                   .message = "Auto-approval is system automation. Only business owners can configure "
                                              "this step type, and the engine records every automatic action in the "
                                              "activity log."});
    }
    // Only keys with text are joined, which avoids a stray separator: "review_step" and "review"
    // give "review_step / review", and a step without a state key shows just "review_step".
    std::vector<std::string> caption;
    for (const std::string* part : {&step.stepKey, &step.stateKey}) {
      if (!part->empty()) caption.push_back(*part);
    }
    parts.push_back(Text{.text = joinTexts(caption, " / "),
                         .style = theme.text.bodySmall.merge({.color = theme.colors.onSurfaceVariant})});
    // An auto-approval step has no assignee to choose, so the controls are hidden. Earlier choices
    // stay in the working copy and show again if the step type is changed back, while toPayload()
    // leaves them out.
    if (!step.isAutoApproval()) {
      parts.push_back(Dropdown{.key = "step-assign", .value = step.assignmentType,
                               .options = _dropdownEntries(_assignmentTypeDropdownOptions(offered, step.assignmentType)),
                               .onChanged = [change](const std::optional<std::string>& value) {
                                 // Changes the type alone. The targets picked under the former
                                 // type stay in their own sets, so returning to that type finds
                                 // them again; putTargetLists() sends just the current type's
                                 // list.
                                 if (value) change([&](_EditableWorkflowStep& s) { s.assignmentType = *value; });
                               },
                               .label = "Assign to"});
      // The note is an empty node when there is nothing to warn about, and the condition then
      // skips it, so no gap is left in the column.
      if (Node note = legacyRolesNote(context, "step-assign-legacy", fields.loadedAssignmentType, step.assignmentType,
                                      step.assignmentRoles)) {
        parts.push_back(std::move(note));
      }
      parts.push_back(targetPicker(index, kAssignmentTargets, options, loading));
    }
    parts.push_back(Checkbox{.key = "step-delegation", .value = step.allowDelegation,
                             .onChanged = [change](bool on) { change([&](_EditableWorkflowStep& s) { s.allowDelegation = on; }); },
                             .label = "Allow delegation"});
    parts.push_back(fieldPair(
        DialogTextField{.controller = fields.hours.get(), .label = "Escalate after hours", .icon = "schedule",
                        .validator = [](const std::string& text) { return _readEscalationHours(text).error; },
                        .onChanged = [this, index](const std::string& text) {
                          // No setState() is needed, as the controller already shows the text.
                          // Unreadable text leaves the step without hours for the moment, but the
                          // validator reads the same text and reports its error, so _submit()
                          // stops before the hours are dropped on save.
                          _steps[index].escalationHours = _readEscalationHours(text).hours;
                        }},
        Dropdown{.key = "step-escalate", .value = step.escalationAssignmentType,
                 .options = _dropdownEntries(_assignmentTypeDropdownOptions(offered, step.escalationAssignmentType)),
                 .onChanged = [change](const std::optional<std::string>& value) {
                   if (value) change([&](_EditableWorkflowStep& s) { s.escalationAssignmentType = *value; });
                 },
                 .label = "Escalate to"}));
    // Checked separately from the assignment: a step may leave "roles" in one group and keep it in
    // the other, and each note names the roles of its own group.
    if (Node note = legacyRolesNote(context, "step-escalate-legacy", fields.loadedEscalationType,
                                    step.escalationAssignmentType, step.escalationRoles)) {
      parts.push_back(std::move(note));
    }
    // Shown for auto-approval steps too, because their escalation targets are still validated and
    // sent.
    parts.push_back(targetPicker(index, kEscalationTargets, options, loading));

    return Box{.key = "workflow-step-" + step.stepKey, .padding = EdgeInsets::all(12),
               .border = Border{.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(8),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min, .children = std::move(parts)}};
  }

  // The picker of one of a step's two target groups; its changes replace that group's sets.
  Node targetPicker(std::size_t index, const StepTargets& targets, const std::optional<WorkflowAssignmentOptions>& options,
                    bool loading) {
    const _EditableWorkflowStep& step = _steps[index];
    // Makes the change handler for one set. Being generic over the member, it serves both the text
    // sets and the set of numeric ids, and it looks the step up by index when called instead of
    // holding a reference.
    auto replacing = [this, index](auto member) {
      return [this, index, member](auto chosen) { setState([&] { _replaceSet(_steps[index].*member, chosen); }); };
    };
    return _AssignmentTargetPicker{.key = targets.key,
                                   .assignmentType = step.*targets.type,
                                   .options = options,
                                   .loading = loading,
                                   .selectedRoles = step.*targets.roles,
                                   .selectedPositions = step.*targets.positions,
                                   .selectedUserIds = step.*targets.userIds,
                                   .selectedGroups = step.*targets.groups,
                                   .onRolesChanged = replacing(targets.roles),
                                   .onPositionsChanged = replacing(targets.positions),
                                   .onUserIdsChanged = replacing(targets.userIds),
                                   .onGroupsChanged = replacing(targets.groups)};
  }

  // Under a type that a step was loaded with as the legacy "roles" and has left: its roles are not sent.
  static Node legacyRolesNote(BuildContext& context, const char* key, const std::string& loadedType,
                              const std::string& currentType, const std::set<std::string>& roles) {
    // A step loaded with "roles" holding "admin" and "manager" and now set to "users" gets the
    // note. Setting it back to "roles" removes the note, since the roles are still in the working
    // copy and would be sent again.
    if (loadedType != "roles" || currentType == "roles" || roles.empty()) return {};
    const Theme& theme = context.theme();
    // joinTexts() is given a vector here as in the step caption; copying from a set puts the names
    // in ascending order.
    const std::vector<std::string> names(roles.begin(), roles.end());
    return Text{.key = key,
                .text = "Saving removes the legacy user-type roles " + joinTexts(names, ", ") +
                        " from this step. Cancel to keep them.",
                .style = theme.text.bodySmall.merge({.color = theme.colors.error})};
  }

  void _submit() {
    // While a save is running the form is not even validated. Otherwise validation comes first, so
    // blank names, a blank status field and unreadable hours are reported at their fields before
    // the targets are looked at.
    if (saving_ || !form_.validate()) return;
    for (const auto& step : _steps) {
      // Targets are chosen in pickers that have no validator in this form, so they are checked by
      // hand. The loop stops at the first step that fails, and the message names that one step
      // even if others fail as well.
      if (!step.hasValidAssignmentTargets() || !step.hasValidEscalationTargets()) {
        _sayProblem("Select targets for " + step.name);
        return;
      }
    }
    // The body carries the complete definition, not just what changed: all settings, then one
    // object per step in the order shown. Text is trimmed here because the controllers hold it as
    // typed.
    ordered_json body = ordered_json::object();
    body["name"] = trimText(_nameController.text());
    body["description"] = trimText(_descriptionController.text());
    body["status_field"] = trimText(_statusFieldController.text());
    body["is_active"] = _isActive;
    body["auto_approve"] = _autoApprove;
    body["notify_on_transition"] = _notifyOnTransition;
    body["require_comment_on_approval"] = _requireApprovalComment;
    body["require_comment_on_rejection"] = _requireRejectionComment;
    ordered_json steps = ordered_json::array();
    for (const auto& step : _steps) steps.push_back(step.toPayload());
    body["steps"] = std::move(steps);
    _send(std::move(body));
  }

  FormController form_;
  TextController _nameController;
  TextController _descriptionController;
  TextController _statusFieldController;
  bool _isActive = true;
  bool _autoApprove = false;
  bool _notifyOnTransition = true;
  bool _requireApprovalComment = false;
  bool _requireRejectionComment = false;
  // `_steps` and `fields_` run in parallel: entry i of one belongs to entry i of the other. Code
  // that adds, removes or reorders steps must do the same to both.
  std::vector<_EditableWorkflowStep> _steps;
  std::vector<EditStepFields> fields_;
};

}  // namespace

// Copies more than the dialog lets the user edit: the description, both rule sets, the display
// order and the active flag have no field here, yet toPayload() writes them into the body. A field
// dropped from this copy would be sent as its default instead.
_EditableWorkflowStep _EditableWorkflowStep::fromStep(const WorkflowStep& step) {
  return _EditableWorkflowStep{.stepKey = step.stepKey,
                               .stateKey = step.stateKey,
                               .name = step.name,
                               .stepType = step.stepType,
                               .escalationHours = step.escalationAfterHours,
                               .displayOrder = step.displayOrder,
                               .description = step.description,
                               .assignmentType = step.assignmentType,
                               .assignmentRoles = setOf(step.assignmentRoles),
                               .assignmentPositions = setOf(step.assignmentPositions),
                               .assignmentUserIds = setOf(step.assignmentUserIds),
                               .assignmentGroups = setOf(step.assignmentGroups),
                               .assignmentRules = step.assignmentRules,
                               .allowDelegation = step.allowDelegation,
                               .escalationAssignmentType = step.escalationAssignmentType,
                               .escalationRoles = setOf(step.escalationRoles),
                               .escalationPositions = setOf(step.escalationPositions),
                               .escalationUserIds = setOf(step.escalationUserIds),
                               .escalationGroups = setOf(step.escalationGroups),
                               .escalationRules = step.escalationRules,
                               .isActive = step.isActive};
}

// Makes a starting step for a definition that has states but no steps. An initial state "draft"
// with 24 SLA hours becomes step "draft_step" of type "start" that escalates after 24 hours; one
// that is not initial becomes a "task". The members not named here, such as the assignment, keep
// the defaults of the struct.
_EditableWorkflowStep _EditableWorkflowStep::fromState(const WorkflowState& state) {
  return _EditableWorkflowStep{.stepKey = state.stateKey + "_step",
                               .stateKey = state.stateKey,
                               .name = state.name,
                               .stepType = state.isInitial ? "start" : "task",
                               .escalationHours = state.slaHours,
                               .displayOrder = state.displayOrder};
}

// An auto-approval step passes whatever its sets hold, since toPayload() sends it as "any_allowed"
// with empty lists. Otherwise the targets are judged for the selected type.
bool _EditableWorkflowStep::hasValidAssignmentTargets() const {
  return isAutoApproval() ||
         _hasTargetsFor(assignmentType, assignmentRoles, assignmentPositions, assignmentUserIds, assignmentGroups);
}

// Has no exception for auto-approval, because toPayload() writes the escalation as chosen for that
// step type as well.
bool _EditableWorkflowStep::hasValidEscalationTargets() const {
  return _hasTargetsFor(escalationAssignmentType, escalationRoles, escalationPositions, escalationUserIds, escalationGroups);
}

// Writes the step as the server's update takes it, from the working copy alone. Lists of types
// that are not selected go out empty, so saving is the point at which choices left under another
// type are lost.
ordered_json _EditableWorkflowStep::toPayload() const {
  ordered_json body = ordered_json::object();
  body["step_key"] = stepKey;
  body["state_key"] = stateKey;
  body["name"] = trimText(name);
  body["description"] = trimText(description);
  body["step_type"] = stepType;
  // Overrides the stored assignment without changing it: a step that was assigned to "users" and
  // then turned into auto-approval is sent as "any_allowed" with four empty lists. Delegation and
  // escalation below are sent as they stand in either case.
  if (isAutoApproval()) {
    body["assignment_type"] = "any_allowed";
    putTargetLists(body, "assignment", "any_allowed", {}, {}, {}, {});
  } else {
    body["assignment_type"] = assignmentType;
    putTargetLists(body, "assignment", assignmentType, assignmentRoles, assignmentPositions, assignmentUserIds,
                   assignmentGroups);
  }
  body["assignment_rules"] = ordered_json(assignmentRules);
  body["allow_delegation"] = allowDelegation;
  // The key is present even without hours, with null as its value, so emptying the field is sent
  // as an explicit "no hours" and not as a missing entry.
  body["escalation_after_hours"] = escalationHours ? ordered_json(*escalationHours) : ordered_json(nullptr);
  body["escalation_assignment_type"] = escalationAssignmentType;
  putTargetLists(body, "escalation", escalationAssignmentType, escalationRoles, escalationPositions, escalationUserIds,
                 escalationGroups);
  body["escalation_rules"] = ordered_json(escalationRules);
  body["is_active"] = isActive;
  // The order the step was loaded with, not its index in the list; two steps that share a number
  // still share it after saving.
  body["display_order"] = displayOrder;
  return body;
}

// Existing steps win; the states are used only when there are none. States "draft", "review" and a
// terminal "done" then give two steps, "draft_step" and "review_step", which become real steps of
// the definition once the dialog is saved.
std::vector<_EditableWorkflowStep> _editableSteps(const WorkflowDefinition& definition) {
  std::vector<_EditableWorkflowStep> steps;
  if (!definition.steps.empty()) {
    for (const auto& step : definition.steps) steps.push_back(_EditableWorkflowStep::fromStep(step));
  } else {
    for (const auto& state : definition.states) {
      if (!state.isTerminal) steps.push_back(_EditableWorkflowStep::fromState(state));
    }
  }
  // Stable, so steps with equal display order keep the order in which the definition lists them:
  // A, B and C with orders 2, 1 and 1 come out as B, C, A. An unstable sort could swap B and C.
  std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.displayOrder < b.displayOrder; });
  return steps;
}

// Has three outcomes: blank text gives neither hours nor error, as the field is optional; "12"
// gives the hours 12; "abc" gives just the error. The validator and the change handler of the
// hours field both use it, so they cannot disagree about a text.
_EscalationHoursInput _readEscalationHours(std::string_view text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return {};
  if (const auto hours = readTypedWholeNumber(trimmed)) return {.hours = hours};
  return {.error = "Enter whole hours, such as 12"};
}

// Awaits the JSON that the dialog closes with; the result is empty when it closes without one. The
// definition and the save function are taken by value and moved into the builder, so the caller
// need not keep its own copies while the dialog is open.
async::Task<std::optional<ordered_json>> showEditWorkflowDialog(BuildContext& opener, WorkflowDefinition definition,
                                                                _WorkflowDialogSave save) {
  const ResponsiveDialogOptions options{.desktopMaxWidth = kEditDialogWidth};
  auto builder = withOpenerScopes(opener, [props = _EditWorkflowDialog{std::move(definition), std::move(save)}](BuildContext&) -> Node {
    return view<_EditWorkflowDialogState>(props);
  });
  co_return co_await showResponsiveDialog<ordered_json>(opener, options, builder);
}
