#pragma once
// The two dialogs of the workflow definition editor. Each sends its request body through the `save` its
// opener gives (the creation body to the definitions list, the update body to the definition) while it
// stays open, and closes with the body once that went through; a failed save keeps the dialog and what was
// entered, and says why. "Cancel" or dismissal closes it with nothing. Both watch
// `workflowAssignmentOptionsProvider` for the assignment and step types and the people, positions and
// groups offered; while it loads or after it failed the fixed types and roles apply.
//
//   _WorkflowDialogSave save = [repository](nlohmann::ordered_json body) -> async::Task<std::optional<std::string>> {
//     ... co_await repository->createDefinition(nlohmann::json(body), key); ... (the failure's text, or none)
//   };
//   auto created = co_await showCreateWorkflowDialog(context(), save);
//
// Bodies keep their keys in the order the server documents them (`nlohmann::ordered_json`); target lists
// are sorted ascending (texts by character codes, user ids numerically).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "screens/workflows/workflow_form_parts.hpp"
#include "ui/ui.hpp"

// "Create Workflow": the workflow type, name, description and status field, the initial and terminal
// states, the transition between them and who may take it. Its body holds the header, the two states, the
// transition and the start step of the initial state.
async::Task<std::optional<nlohmann::ordered_json>> showCreateWorkflowDialog(ui::BuildContext& opener, _WorkflowDialogSave save);

// "Edit Workflow" of `definition`: name, description, status field, the five switches, and for each step
// its name, type, assignees, delegation and escalation. Its body carries no type, states or transitions.
async::Task<std::optional<nlohmann::ordered_json>> showEditWorkflowDialog(ui::BuildContext& opener,
                                                                          WorkflowDefinition definition,
                                                                          _WorkflowDialogSave save);

// A working copy of one step in the edit dialog; the definition it came from is never changed.
struct _EditableWorkflowStep {
  std::string stepKey;
  std::string stateKey;
  std::string name;
  std::string stepType;
  std::optional<std::int64_t> escalationHours;
  std::int64_t displayOrder = 0;
  std::string description = {};
  std::string assignmentType = "any_allowed";
  std::set<std::string> assignmentRoles = {};
  std::set<std::string> assignmentPositions = {};
  std::set<std::int64_t> assignmentUserIds = {};
  std::set<std::string> assignmentGroups = {};
  nlohmann::json assignmentRules = nlohmann::json::object();
  bool allowDelegation = true;
  std::string escalationAssignmentType = "any_allowed";
  std::set<std::string> escalationRoles = {};
  std::set<std::string> escalationPositions = {};
  std::set<std::int64_t> escalationUserIds = {};
  std::set<std::string> escalationGroups = {};
  nlohmann::json escalationRules = nlohmann::json::object();
  bool isActive = true;

  static _EditableWorkflowStep fromStep(const WorkflowStep& step);
  // A step for a state of a definition that has none: "<state key>_step", a "start" step for the initial
  // state and a "task" step otherwise, escalating after the state's SLA hours, anyone allowed.
  static _EditableWorkflowStep fromState(const WorkflowState& state);

  bool isAutoApproval() const { return stepType == "auto_approval"; }
  // An auto-approval step needs no assignees; otherwise a type that needs targets needs its own set filled.
  bool hasValidAssignmentTargets() const;
  // The same rule for the escalation type, for every step.
  bool hasValidEscalationTargets() const;
  // The step's part of the update body. Only the chosen type's list is sent, the other three empty, for
  // the assignment and the escalation alike, so people picked under a type left since stay unassigned; an
  // auto-approval step is "any_allowed" with four empty lists.
  nlohmann::ordered_json toPayload() const;
};

// The steps of a definition, by display order; without steps, one per non-terminal state by display order.
std::vector<_EditableWorkflowStep> _editableSteps(const WorkflowDefinition& definition);

// "Escalate after hours" as typed: blank is no hours; a whole number (after trimming) is those hours;
// anything else is the field's message.
struct _EscalationHoursInput {
  std::optional<std::int64_t> hours = {};
  std::optional<std::string> error = {};
  bool operator==(const _EscalationHoursInput&) const = default;
};
_EscalationHoursInput _readEscalationHours(std::string_view text);
