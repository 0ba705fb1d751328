#pragma once
// The approval workflow records as the server's workflow endpoints report them: a definition with its
// states, steps and transitions; a running instance with its history, comments, delegations, escalations
// and the transitions the user may take now; a row of the workflow audit log; and the options offered when
// a step is assigned. They are read-only values built by `fromJson` and never sent back.
//
// Reading is strict for texts and flags and lenient for everything else: a text key holding a number, or a
// flag key holding 1 or a text, throws `JsonReadError` and fails the whole record (and so the enclosing
// record and the repository call, which reports "An unknown error occurred"). Numbers take integers and
// integer texts (anything else reads 0), lists, maps and nested records that have the wrong shape read
// empty or absent, and times that do not parse read as none. A missing key and a null read alike.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// The readers every workflow record shares.
namespace workflow_read {

// A JSON integer as it is, a text holding a whole number parsed; anything else (a fraction, a boolean, a
// list, a text that does not parse, null) gives 0.
std::int64_t wholeNumber(const nlohmann::json& value);
// None for a missing key or null; else `wholeNumber`, so an unparsable text gives 0.
std::optional<std::int64_t> optionalWholeNumber(const nlohmann::json& value);
// A text that parses as an ISO 8601 date or date-time (without an offset: local time); anything else none.
std::optional<Timestamp> timeValue(const nlohmann::json& value);
// The value's text form: a text unchanged, 42 as "42"; null gives the empty text.
std::string identifierText(const nlohmann::json& value);
// Every element of a list in its text form, in order, nothing dropped (null becomes "null"); not a list:
// empty.
std::vector<std::string> toStringList(const nlohmann::json& value);
// Every element of a list read by `wholeNumber`, then every 0 dropped (so unparsable elements and nulls
// vanish, negative numbers stay); not a list: empty.
std::vector<std::int64_t> toIntList(const nlohmann::json& value);
// An object unchanged; anything else an empty object.
nlohmann::json toStringMap(const nlohmann::json& value);

// The records of the list's object elements, in order; elements that are not objects are skipped and a
// record that cannot be read fails the list. Not a list: empty.
template <typename Record>
std::vector<Record> mapList(const nlohmann::json& value) {
  std::vector<Record> records;
  if (!value.is_array()) return records;
  for (const auto& element : value) {
    if (element.is_object()) records.push_back(Record::fromJson(element));
  }
  return records;
}

// The record of an object; anything else (a bare key, an identifier) none.
template <typename Record>
std::optional<Record> nested(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  return Record::fromJson(value);
}

}  // namespace workflow_read

#define TAVRIN_WORKFLOW_STATE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, name, {}, "name", field_read::strictText) \
  F(R, std::string, stateKey, {}, "state_key", field_read::strictText) \
  F(R, std::string, stateType, {}, "state_type", field_read::strictText) \
  F(R, std::string, description, {}, "description", field_read::strictText) \
  F(R, std::string, color, {}, "color", field_read::strictText) /* a colour name or "#" and six hexadecimal digits */ \
  F(R, std::string, icon, {}, "icon", field_read::strictText) \
  F(R, bool, isInitial, false, "is_initial", field_read::strictFlag(false)) \
  F(R, bool, isTerminal, false, "is_terminal", field_read::strictFlag(false)) \
  F(R, bool, allowEditInState, true, "allow_edit_in_state", field_read::strictFlag(true)) \
  F(R, std::optional<std::int64_t>, slaHours, {}, "sla_hours", onValue(workflow_rd::optionalWholeNumber)) \
  F(R, std::int64_t, displayOrder, 0, "display_order", onValue(workflow_rd::wholeNumber))
struct WorkflowState {
  TAVRIN_WORKFLOW_STATE_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowState)

  static WorkflowState fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowState&) const = default;
};

// Who a step or a transition is assigned to: the same keys in both.
#define TAVRIN_WORKFLOW_ASSIGNMENT_FIELDS(F, R) \
  F(R, std::string, assignmentType, "any_allowed", "assignment_type", field_read::strictTextOr("any_allowed")) \
  F(R, std::vector<std::string>, assignmentRoles, {}, "assignment_roles", onValue(workflow_rd::toStringList)) \
  F(R, std::vector<std::string>, assignmentPositions, {}, "assignment_positions", onValue(workflow_rd::toStringList)) \
  F(R, std::vector<std::int64_t>, assignmentUserIds, {}, "assignment_user_ids", onValue(workflow_rd::toIntList)) \
  F(R, std::vector<std::string>, assignmentGroups, {}, "assignment_groups", onValue(workflow_rd::toStringList)) \
  F(R, nlohmann::json, assignmentRules, nlohmann::json::object(), "assignment_rules", onValue(workflow_rd::toStringMap))

#define TAVRIN_WORKFLOW_STEP_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, stepKey, {}, "step_key", field_read::strictText) \
  F(R, std::string, name, {}, "name", field_read::strictText) \
  F(R, std::string, description, {}, "description", field_read::strictText) \
  F(R, std::string, stepType, "task", "step_type", field_read::strictTextOr("task")) \
  F(R, std::int64_t, state, 0, "state", onValue(workflow_rd::wholeNumber)) /* the identifier of the state the step belongs to */ \
  F(R, std::string, stateKey, {}, "state_key", field_read::strictText) \
  TAVRIN_WORKFLOW_ASSIGNMENT_FIELDS(F, R) \
  F(R, bool, allowDelegation, true, "allow_delegation", field_read::strictFlag(true)) \
  F(R, std::optional<std::int64_t>, escalationAfterHours, {}, "escalation_after_hours", onValue(workflow_rd::optionalWholeNumber)) \
  F(R, std::string, escalationAssignmentType, "any_allowed", "escalation_assignment_type", field_read::strictTextOr("any_allowed")) \
  F(R, std::vector<std::string>, escalationRoles, {}, "escalation_roles", onValue(workflow_rd::toStringList)) \
  F(R, std::vector<std::string>, escalationPositions, {}, "escalation_positions", onValue(workflow_rd::toStringList)) \
  F(R, std::vector<std::int64_t>, escalationUserIds, {}, "escalation_user_ids", onValue(workflow_rd::toIntList)) \
  F(R, std::vector<std::string>, escalationGroups, {}, "escalation_groups", onValue(workflow_rd::toStringList)) \
  F(R, nlohmann::json, escalationRules, nlohmann::json::object(), "escalation_rules", onValue(workflow_rd::toStringMap)) \
  F(R, bool, isActive, true, "is_active", field_read::strictFlag(true)) \
  F(R, std::int64_t, displayOrder, 0, "display_order", onValue(workflow_rd::wholeNumber))
struct WorkflowStep {
  TAVRIN_WORKFLOW_STEP_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowStep)

  static WorkflowStep fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowStep&) const = default;
};

#define TAVRIN_WORKFLOW_TRANSITION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, name, {}, "name", field_read::strictText) /* also what is sent to take the transition */ \
  F(R, std::string, description, {}, "description", field_read::strictText) \
  F(R, std::string, fromStateKey, {}, "from_state_key", field_read::strictText) \
  F(R, std::string, toStateKey, {}, "to_state_key", field_read::strictText) \
  F(R, bool, requiresComment, false, "requires_comment", field_read::strictFlag(false)) \
  F(R, std::string, confirmMessage, {}, "confirm_message", orKey("confirmMessage", field_read::strictText)) /* "confirm_message", else "confirmMessage" */ \
  F(R, std::string, requiredPermission, {}, "required_permission", field_read::strictText) \
  F(R, std::vector<std::string>, requiredRoles, {}, "required_roles", onValue(workflow_rd::toStringList)) \
  TAVRIN_WORKFLOW_ASSIGNMENT_FIELDS(F, R) \
  F(R, bool, isAutoApproval, false, "is_auto_approval", field_read::strictFlag(false)) \
  F(R, nlohmann::json, autoApprovalRules, nlohmann::json::object(), "auto_approval_rules", onValue(workflow_rd::toStringMap)) \
  F(R, std::int64_t, displayOrder, 0, "display_order", onValue(workflow_rd::wholeNumber))
struct WorkflowTransition {
  TAVRIN_WORKFLOW_TRANSITION_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowTransition)

  static WorkflowTransition fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowTransition&) const = default;
};

#define TAVRIN_WORKFLOW_DEFINITION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, name, {}, "name", field_read::strictText) \
  F(R, std::string, workflowType, {}, "workflow_type", field_read::strictText) /* such as "purchase_order" */ \
  F(R, std::string, description, {}, "description", field_read::strictText) \
  F(R, std::string, statusField, {}, "status_field", field_read::strictText) \
  F(R, bool, isActive, true, "is_active", field_read::strictFlag(true)) \
  F(R, std::int64_t, version, 0, "version", onValue(workflow_rd::wholeNumber)) \
  F(R, bool, autoApprove, false, "auto_approve", field_read::strictFlag(false)) \
  F(R, bool, notifyOnTransition, true, "notify_on_transition", field_read::strictFlag(true)) \
  F(R, bool, requireCommentOnRejection, false, "require_comment_on_rejection", field_read::strictFlag(false)) \
  F(R, bool, requireCommentOnApproval, false, "require_comment_on_approval", field_read::strictFlag(false)) \
  F(R, std::vector<WorkflowState>, states, {}, "states", onValue(workflow_rd::mapList<WorkflowState>)) \
  F(R, std::vector<WorkflowStep>, steps, {}, "steps", onValue(workflow_rd::mapList<WorkflowStep>)) \
  F(R, std::vector<WorkflowTransition>, transitions, {}, "transitions", onValue(workflow_rd::mapList<WorkflowTransition>))
struct WorkflowDefinition {
  TAVRIN_WORKFLOW_DEFINITION_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowDefinition)

  static WorkflowDefinition fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowDefinition&) const = default;
};

#define TAVRIN_WORKFLOW_COMMENT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, body, {}, "body", field_read::strictText) \
  F(R, bool, isInternal, false, "is_internal", field_read::strictFlag(false)) \
  F(R, std::string, authorEmail, {}, "author_email", field_read::strictText) \
  F(R, std::string, authorName, {}, "author_name", field_read::strictText) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", onValue(workflow_rd::timeValue))
struct WorkflowComment {
  TAVRIN_WORKFLOW_COMMENT_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowComment)

  static WorkflowComment fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowComment&) const = default;
};

#define TAVRIN_WORKFLOW_DELEGATION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, fromUserEmail, {}, "from_user_email", field_read::strictText) \
  F(R, std::string, toUserEmail, {}, "to_user_email", field_read::strictText) \
  F(R, std::string, delegatedByEmail, {}, "delegated_by_email", field_read::strictText) \
  F(R, std::string, reason, {}, "reason", field_read::strictText) \
  F(R, bool, isActive, true, "is_active", field_read::strictFlag(true)) \
  F(R, std::optional<Timestamp>, startsAt, {}, "starts_at", onValue(workflow_rd::timeValue)) \
  F(R, std::optional<Timestamp>, endsAt, {}, "ends_at", onValue(workflow_rd::timeValue)) \
  F(R, std::optional<Timestamp>, revokedAt, {}, "revoked_at", onValue(workflow_rd::timeValue)) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", onValue(workflow_rd::timeValue))
struct WorkflowDelegation {
  TAVRIN_WORKFLOW_DELEGATION_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowDelegation)

  static WorkflowDelegation fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowDelegation&) const = default;
};

#define TAVRIN_WORKFLOW_ESCALATION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, stepName, {}, "step_name", field_read::strictText) \
  F(R, std::string, escalatedToEmail, {}, "escalated_to_email", field_read::strictText) \
  F(R, std::string, escalatedByEmail, {}, "escalated_by_email", field_read::strictText) \
  F(R, std::int64_t, level, 0, "level", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, reason, {}, "reason", field_read::strictText) \
  F(R, bool, isResolved, false, "is_resolved", field_read::strictFlag(false)) \
  F(R, std::optional<Timestamp>, resolvedAt, {}, "resolved_at", onValue(workflow_rd::timeValue)) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", onValue(workflow_rd::timeValue))
struct WorkflowEscalation {
  TAVRIN_WORKFLOW_ESCALATION_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowEscalation)

  static WorkflowEscalation fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowEscalation&) const = default;
};

// One event of the workflow audit log, and one entry of an instance's history.
#define TAVRIN_WORKFLOW_LOG_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, workflowInstanceId, {}, "workflow_instance_id", onValue(workflow_rd::identifierText)) \
  F(R, std::string, workflowType, {}, "workflow_type", field_read::strictText) \
  F(R, std::string, workflowName, {}, "workflow_name", field_read::strictText) \
  F(R, std::string, transitionName, {}, "transition_name", field_read::strictText) \
  F(R, std::string, actionType, {}, "action_type", field_read::strictText) \
  F(R, std::string, actionLabel, {}, "action_label", field_read::strictText) \
  F(R, std::string, stateChange, {}, "state_change", field_read::strictText) \
  F(R, std::string, resourceType, {}, "resource_type", field_read::strictText) \
  F(R, std::string, resourceApp, {}, "resource_app", field_read::strictText) \
  F(R, std::string, resourceModel, {}, "resource_model", field_read::strictText) \
  F(R, std::string, resourceModelLabel, {}, "resource_model_label", field_read::strictText) \
  F(R, std::string, resourceId, {}, "resource_id", onValue(workflow_rd::identifierText)) \
  F(R, std::string, resourceLabel, {}, "resource_label", field_read::strictText) \
  F(R, std::string, resourceReference, {}, "resource_reference", field_read::strictText) \
  F(R, std::string, currentStateName, {}, "current_state_name", field_read::strictText) \
  F(R, std::string, currentStateKey, {}, "current_state_key", field_read::strictText) \
  F(R, std::string, priority, "normal", "priority", field_read::strictTextOr("normal")) \
  F(R, bool, isCompleted, false, "is_completed", field_read::strictFlag(false)) \
  F(R, std::optional<WorkflowState>, fromState, {}, "from_state", onValue(workflow_rd::nested<WorkflowState>)) \
  F(R, std::optional<WorkflowState>, toState, {}, "to_state", onValue(workflow_rd::nested<WorkflowState>)) \
  F(R, std::optional<std::int64_t>, performedById, {}, "performed_by_id", onValue(workflow_rd::optionalWholeNumber)) \
  F(R, std::string, performedByEmail, {}, "performed_by_email", field_read::strictText) \
  F(R, std::string, performedByName, {}, "performed_by_name", field_read::strictText) \
  F(R, std::string, comment, {}, "comment", field_read::strictText) \
  F(R, nlohmann::json, metadata, nlohmann::json::object(), "metadata", onValue(workflow_rd::toStringMap)) \
  F(R, std::string, ipAddress, {}, "ip_address", field_read::strictText) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", onValue(workflow_rd::timeValue))
struct WorkflowLog {
  TAVRIN_WORKFLOW_LOG_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowLog)

  static WorkflowLog fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowLog&) const = default;
};

// One run of a workflow on one business object, as the server reports it to the current user. The four
// flat texts `definitionName`, `currentStateName`, `currentStateColor` and `currentStateKey` come from
// their own keys when those are present (even empty), else from the nested definition and current state.
#define TAVRIN_WORKFLOW_INSTANCE_FIELDS(F, R) \
  F(R, std::string, id, {}) \
  F(R, std::optional<WorkflowDefinition>, definition, {}) \
  F(R, std::optional<WorkflowState>, currentState, {}) \
  F(R, std::string, definitionName, {}) \
  F(R, std::string, currentStateName, {}) \
  F(R, std::string, currentStateColor, {}) \
  F(R, std::string, currentStateKey, {}) \
  F(R, std::int64_t, currentStepId, 0, "current_step_id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, currentStepKey, {}, "current_step_key", field_read::strictText) \
  F(R, std::string, currentStepName, {}, "current_step_name", field_read::strictText) \
  F(R, std::string, objectRepr, {}, "object_repr", field_read::strictText) \
  F(R, std::optional<std::int64_t>, contentType, {}, "content_type", onValue(workflow_rd::optionalWholeNumber)) \
  F(R, std::string, objectId, {}, "object_id", onValue(workflow_rd::identifierText)) \
  F(R, std::string, initiatedByEmail, {}, "initiated_by_email", field_read::strictText) \
  F(R, std::string, assignedToEmail, {}, "assigned_to_email", field_read::strictText) \
  F(R, std::string, priority, "normal", "priority", field_read::strictTextOr("normal")) \
  F(R, std::optional<Timestamp>, stateEnteredAt, {}, "state_entered_at", onValue(workflow_rd::timeValue)) \
  F(R, std::optional<Timestamp>, slaDueAt, {}, "sla_due_at", onValue(workflow_rd::timeValue)) \
  F(R, bool, isOverdue, false, "is_overdue", field_read::strictFlag(false)) /* the server's verdict, not worked out from `slaDueAt` */ \
  F(R, bool, isCompleted, false, "is_completed", field_read::strictFlag(false)) \
  F(R, std::optional<Timestamp>, completedAt, {}, "completed_at", onValue(workflow_rd::timeValue)) \
  F(R, nlohmann::json, metadata, nlohmann::json::object(), "metadata", onValue(workflow_rd::toStringMap)) \
  F(R, nlohmann::json, currentAssignment, nlohmann::json::object(), "current_assignment", onValue(workflow_rd::toStringMap)) \
  F(R, std::vector<std::int64_t>, currentAssigneeUserIds, {}, "current_assignee_user_ids", onValue(workflow_rd::toIntList)) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", onValue(workflow_rd::timeValue)) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", onValue(workflow_rd::timeValue)) \
  F(R, std::vector<WorkflowLog>, logs, {}, "logs", onValue(workflow_rd::mapList<WorkflowLog>)) \
  F(R, std::vector<WorkflowComment>, comments, {}, "comments", onValue(workflow_rd::mapList<WorkflowComment>)) \
  F(R, std::vector<WorkflowDelegation>, delegations, {}, "delegations", onValue(workflow_rd::mapList<WorkflowDelegation>)) \
  F(R, std::vector<WorkflowEscalation>, escalations, {}, "escalations", onValue(workflow_rd::mapList<WorkflowEscalation>)) \
  F(R, std::vector<WorkflowTransition>, availableTransitions, {}, "available_transitions", onValue(workflow_rd::mapList<WorkflowTransition>)) /* as the server decided for the current user */ \
  F(R, bool, canDelegate, false, "can_delegate", field_read::strictFlag(false)) \
  F(R, bool, canEscalate, false, "can_escalate", field_read::strictFlag(false))
struct WorkflowInstance {
  TAVRIN_WORKFLOW_INSTANCE_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowInstance)

  static WorkflowInstance fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowInstance&) const = default;
};

// A value with its label; the label is the value's text when the server gives none.
struct WorkflowAssignmentOption {
  std::string value = {};
  std::string label = {};

  static WorkflowAssignmentOption fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowAssignmentOption&) const = default;
};

// A user who can be chosen as assignee, delegate or escalation target.
#define TAVRIN_WORKFLOW_ASSIGNMENT_USER_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(workflow_rd::wholeNumber)) \
  F(R, std::string, email, {}, "email", field_read::strictText) \
  F(R, std::string, name, {}, "name", field_read::strictText) \
  F(R, std::string, userType, {}, "user_type", field_read::strictText) \
  F(R, std::string, position, {}, "position", field_read::strictText) \
  F(R, std::vector<std::int64_t>, groupIds, {}, "group_ids", onValue(workflow_rd::toIntList)) \
  F(R, std::vector<std::string>, groupNames, {}, "group_names", onValue(workflow_rd::toStringList))
struct WorkflowAssignmentUser {
  TAVRIN_WORKFLOW_ASSIGNMENT_USER_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowAssignmentUser)

  static WorkflowAssignmentUser fromJson(const nlohmann::json& object);
  // The line under the user's name in the pickers: the e-mail (only under a name that is not the e-mail),
  // the group names joined by ", " (else the user type), and the position, the empty ones left out,
  // joined by " / ".
  std::string subtitle() const;
  bool operator==(const WorkflowAssignmentUser&) const = default;
};

struct WorkflowAssignmentGroup {
  std::int64_t id = 0;
  std::string name = {};

  static WorkflowAssignmentGroup fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowAssignmentGroup&) const = default;
};

// Everything the server offers for assigning steps and transitions.
#define TAVRIN_WORKFLOW_ASSIGNMENT_OPTIONS_FIELDS(F, R) \
  F(R, std::vector<WorkflowAssignmentOption>, assignmentTypes, {}, "assignment_types", onValue(workflow_rd::mapList<WorkflowAssignmentOption>)) \
  F(R, std::vector<WorkflowAssignmentOption>, stepTypes, {}, "step_types", onValue(workflow_rd::mapList<WorkflowAssignmentOption>)) \
  F(R, std::vector<WorkflowAssignmentOption>, roles, {}, "roles", onValue(workflow_rd::mapList<WorkflowAssignmentOption>)) \
  F(R, std::vector<WorkflowAssignmentOption>, positions, {}, "positions", onValue(workflow_rd::mapList<WorkflowAssignmentOption>)) \
  F(R, std::vector<WorkflowAssignmentUser>, users, {}, "users", onValue(workflow_rd::mapList<WorkflowAssignmentUser>)) \
  F(R, std::vector<WorkflowAssignmentGroup>, groups, {}, "groups", onValue(workflow_rd::mapList<WorkflowAssignmentGroup>))
struct WorkflowAssignmentOptions {
  TAVRIN_WORKFLOW_ASSIGNMENT_OPTIONS_FIELDS(TAVRIN_RECORD_MEMBER, WorkflowAssignmentOptions)

  static WorkflowAssignmentOptions fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowAssignmentOptions&) const = default;
};
