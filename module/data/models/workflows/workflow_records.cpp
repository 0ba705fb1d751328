#include "data/models/workflows/workflow_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/text_join.hpp"
#include "data/models/json_field_table.hpp"

namespace {
using json = nlohmann::json;
}  // namespace

namespace workflow_read {

std::int64_t wholeNumber(const json& value) {
  if (value.is_number_integer() || value.is_string()) return json_value::integer(value).value_or(0);
  return 0;
}

std::optional<std::int64_t> optionalWholeNumber(const json& value) {
  if (value.is_null()) return std::nullopt;
  return wholeNumber(value);
}

std::optional<Timestamp> timeValue(const json& value) { return json_value::timestamp(value); }

std::string identifierText(const json& value) {
  if (value.is_null()) return {};
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

std::vector<std::string> toStringList(const json& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  texts.reserve(value.size());
  for (const auto& element : value) texts.push_back(element.is_null() ? std::string("null") : identifierText(element));
  return texts;
}

std::vector<std::int64_t> toIntList(const json& value) {
  std::vector<std::int64_t> numbers;
  if (!value.is_array()) return numbers;
  for (const auto& element : value) {
    if (const std::int64_t number = wholeNumber(element); number != 0) numbers.push_back(number);
  }
  return numbers;
}

json toStringMap(const json& value) { return value.is_object() ? value : json::object(); }

}  // namespace workflow_read

namespace workflow_rd = workflow_read;

namespace {

// The flat text when its key is present and not null, else the nested record's.
std::string flatOrNestedText(const JsonFields& fields, const char* key, const std::string* nestedValue) {
  if (fields.find(key) != nullptr) return fields.strictText(key);
  return nestedValue != nullptr ? *nestedValue : std::string();
}

}  // namespace

namespace {

const auto kWorkflowStateFields = std::tuple{
    jsonField("id", &WorkflowState::id, onValue(workflow_rd::wholeNumber)),
    jsonField("name", &WorkflowState::name, field_read::strictText),
    jsonField("state_key", &WorkflowState::stateKey, field_read::strictText),
    jsonField("state_type", &WorkflowState::stateType, field_read::strictText),
    jsonField("description", &WorkflowState::description, field_read::strictText),
    jsonField("color", &WorkflowState::color, field_read::strictText),
    jsonField("icon", &WorkflowState::icon, field_read::strictText),
    jsonField("is_initial", &WorkflowState::isInitial, field_read::strictFlag(false)),
    jsonField("is_terminal", &WorkflowState::isTerminal, field_read::strictFlag(false)),
    jsonField("allow_edit_in_state", &WorkflowState::allowEditInState, field_read::strictFlag(true)),
    jsonField("sla_hours", &WorkflowState::slaHours, onValue(workflow_rd::optionalWholeNumber)),
    jsonField("display_order", &WorkflowState::displayOrder, onValue(workflow_rd::wholeNumber)),
};

}  // namespace

WorkflowState WorkflowState::fromJson(const json& object) {
  return readFields<WorkflowState>(object, kWorkflowStateFields);
}

namespace {

const auto kWorkflowStepFields = std::tuple{
    jsonField("id", &WorkflowStep::id, onValue(workflow_rd::wholeNumber)),
    jsonField("step_key", &WorkflowStep::stepKey, field_read::strictText),
    jsonField("name", &WorkflowStep::name, field_read::strictText),
    jsonField("description", &WorkflowStep::description, field_read::strictText),
    jsonField("step_type", &WorkflowStep::stepType, field_read::strictTextOr("task")),
    jsonField("state", &WorkflowStep::state, onValue(workflow_rd::wholeNumber)),
    jsonField("state_key", &WorkflowStep::stateKey, field_read::strictText),
    jsonField("assignment_type", &WorkflowStep::assignmentType, field_read::strictTextOr("any_allowed")),
    jsonField("assignment_roles", &WorkflowStep::assignmentRoles, onValue(workflow_rd::toStringList)),
    jsonField("assignment_positions", &WorkflowStep::assignmentPositions, onValue(workflow_rd::toStringList)),
    jsonField("assignment_user_ids", &WorkflowStep::assignmentUserIds, onValue(workflow_rd::toIntList)),
    jsonField("assignment_groups", &WorkflowStep::assignmentGroups, onValue(workflow_rd::toStringList)),
    jsonField("assignment_rules", &WorkflowStep::assignmentRules, onValue(workflow_rd::toStringMap)),
    jsonField("allow_delegation", &WorkflowStep::allowDelegation, field_read::strictFlag(true)),
    jsonField("escalation_after_hours", &WorkflowStep::escalationAfterHours, onValue(workflow_rd::optionalWholeNumber)),
    jsonField("escalation_assignment_type", &WorkflowStep::escalationAssignmentType,
              field_read::strictTextOr("any_allowed")),
    jsonField("escalation_roles", &WorkflowStep::escalationRoles, onValue(workflow_rd::toStringList)),
    jsonField("escalation_positions", &WorkflowStep::escalationPositions, onValue(workflow_rd::toStringList)),
    jsonField("escalation_user_ids", &WorkflowStep::escalationUserIds, onValue(workflow_rd::toIntList)),
    jsonField("escalation_groups", &WorkflowStep::escalationGroups, onValue(workflow_rd::toStringList)),
    jsonField("escalation_rules", &WorkflowStep::escalationRules, onValue(workflow_rd::toStringMap)),
    jsonField("is_active", &WorkflowStep::isActive, field_read::strictFlag(true)),
    jsonField("display_order", &WorkflowStep::displayOrder, onValue(workflow_rd::wholeNumber)),
};

}  // namespace

WorkflowStep WorkflowStep::fromJson(const json& object) {
  return readFields<WorkflowStep>(object, kWorkflowStepFields);
}

namespace {

const auto kWorkflowTransitionFields = std::tuple{
    jsonField("id", &WorkflowTransition::id, onValue(workflow_rd::wholeNumber)),
    jsonField("name", &WorkflowTransition::name, field_read::strictText),
    jsonField("description", &WorkflowTransition::description, field_read::strictText),
    jsonField("from_state_key", &WorkflowTransition::fromStateKey, field_read::strictText),
    jsonField("to_state_key", &WorkflowTransition::toStateKey, field_read::strictText),
    jsonField("requires_comment", &WorkflowTransition::requiresComment, field_read::strictFlag(false)),
    jsonField("confirm_message", &WorkflowTransition::confirmMessage, orKey("confirmMessage", field_read::strictText)),
    jsonField("required_permission", &WorkflowTransition::requiredPermission, field_read::strictText),
    jsonField("required_roles", &WorkflowTransition::requiredRoles, onValue(workflow_rd::toStringList)),
    jsonField("assignment_type", &WorkflowTransition::assignmentType, field_read::strictTextOr("any_allowed")),
    jsonField("assignment_roles", &WorkflowTransition::assignmentRoles, onValue(workflow_rd::toStringList)),
    jsonField("assignment_positions", &WorkflowTransition::assignmentPositions, onValue(workflow_rd::toStringList)),
    jsonField("assignment_user_ids", &WorkflowTransition::assignmentUserIds, onValue(workflow_rd::toIntList)),
    jsonField("assignment_groups", &WorkflowTransition::assignmentGroups, onValue(workflow_rd::toStringList)),
    jsonField("assignment_rules", &WorkflowTransition::assignmentRules, onValue(workflow_rd::toStringMap)),
    jsonField("is_auto_approval", &WorkflowTransition::isAutoApproval, field_read::strictFlag(false)),
    jsonField("auto_approval_rules", &WorkflowTransition::autoApprovalRules, onValue(workflow_rd::toStringMap)),
    jsonField("display_order", &WorkflowTransition::displayOrder, onValue(workflow_rd::wholeNumber)),
};

}  // namespace

WorkflowTransition WorkflowTransition::fromJson(const json& object) {
  return readFields<WorkflowTransition>(object, kWorkflowTransitionFields);
}

namespace {

const auto kWorkflowDefinitionFields = std::tuple{
    jsonField("id", &WorkflowDefinition::id, onValue(workflow_rd::wholeNumber)),
    jsonField("name", &WorkflowDefinition::name, field_read::strictText),
    jsonField("workflow_type", &WorkflowDefinition::workflowType, field_read::strictText),
    jsonField("description", &WorkflowDefinition::description, field_read::strictText),
    jsonField("status_field", &WorkflowDefinition::statusField, field_read::strictText),
    jsonField("is_active", &WorkflowDefinition::isActive, field_read::strictFlag(true)),
    jsonField("version", &WorkflowDefinition::version, onValue(workflow_rd::wholeNumber)),
    jsonField("auto_approve", &WorkflowDefinition::autoApprove, field_read::strictFlag(false)),
    jsonField("notify_on_transition", &WorkflowDefinition::notifyOnTransition, field_read::strictFlag(true)),
    jsonField("require_comment_on_rejection", &WorkflowDefinition::requireCommentOnRejection,
              field_read::strictFlag(false)),
    jsonField("require_comment_on_approval", &WorkflowDefinition::requireCommentOnApproval,
              field_read::strictFlag(false)),
    jsonField("states", &WorkflowDefinition::states, onValue(workflow_rd::mapList<WorkflowState>)),
    jsonField("steps", &WorkflowDefinition::steps, onValue(workflow_rd::mapList<WorkflowStep>)),
    jsonField("transitions", &WorkflowDefinition::transitions, onValue(workflow_rd::mapList<WorkflowTransition>)),
};

}  // namespace

WorkflowDefinition WorkflowDefinition::fromJson(const json& object) {
  return readFields<WorkflowDefinition>(object, kWorkflowDefinitionFields);
}

namespace {

const auto kWorkflowCommentFields = std::tuple{
    jsonField("id", &WorkflowComment::id, onValue(workflow_rd::wholeNumber)),
    jsonField("body", &WorkflowComment::body, field_read::strictText),
    jsonField("is_internal", &WorkflowComment::isInternal, field_read::strictFlag(false)),
    jsonField("author_email", &WorkflowComment::authorEmail, field_read::strictText),
    jsonField("author_name", &WorkflowComment::authorName, field_read::strictText),
    jsonField("created_at", &WorkflowComment::createdAt, onValue(workflow_rd::timeValue)),
};

}  // namespace

WorkflowComment WorkflowComment::fromJson(const json& object) {
  return readFields<WorkflowComment>(object, kWorkflowCommentFields);
}

namespace {

const auto kWorkflowDelegationFields = std::tuple{
    jsonField("id", &WorkflowDelegation::id, onValue(workflow_rd::wholeNumber)),
    jsonField("from_user_email", &WorkflowDelegation::fromUserEmail, field_read::strictText),
    jsonField("to_user_email", &WorkflowDelegation::toUserEmail, field_read::strictText),
    jsonField("delegated_by_email", &WorkflowDelegation::delegatedByEmail, field_read::strictText),
    jsonField("reason", &WorkflowDelegation::reason, field_read::strictText),
    jsonField("is_active", &WorkflowDelegation::isActive, field_read::strictFlag(true)),
    jsonField("starts_at", &WorkflowDelegation::startsAt, onValue(workflow_rd::timeValue)),
    jsonField("ends_at", &WorkflowDelegation::endsAt, onValue(workflow_rd::timeValue)),
    jsonField("revoked_at", &WorkflowDelegation::revokedAt, onValue(workflow_rd::timeValue)),
    jsonField("created_at", &WorkflowDelegation::createdAt, onValue(workflow_rd::timeValue)),
};

}  // namespace

WorkflowDelegation WorkflowDelegation::fromJson(const json& object) {
  return readFields<WorkflowDelegation>(object, kWorkflowDelegationFields);
}

namespace {

const auto kWorkflowEscalationFields = std::tuple{
    jsonField("id", &WorkflowEscalation::id, onValue(workflow_rd::wholeNumber)),
    jsonField("step_name", &WorkflowEscalation::stepName, field_read::strictText),
    jsonField("escalated_to_email", &WorkflowEscalation::escalatedToEmail, field_read::strictText),
    jsonField("escalated_by_email", &WorkflowEscalation::escalatedByEmail, field_read::strictText),
    jsonField("level", &WorkflowEscalation::level, onValue(workflow_rd::wholeNumber)),
    jsonField("reason", &WorkflowEscalation::reason, field_read::strictText),
    jsonField("is_resolved", &WorkflowEscalation::isResolved, field_read::strictFlag(false)),
    jsonField("resolved_at", &WorkflowEscalation::resolvedAt, onValue(workflow_rd::timeValue)),
    jsonField("created_at", &WorkflowEscalation::createdAt, onValue(workflow_rd::timeValue)),
};

}  // namespace

WorkflowEscalation WorkflowEscalation::fromJson(const json& object) {
  return readFields<WorkflowEscalation>(object, kWorkflowEscalationFields);
}

namespace {

const auto kWorkflowLogFields = std::tuple{
    jsonField("id", &WorkflowLog::id, onValue(workflow_rd::wholeNumber)),
    jsonField("workflow_instance_id", &WorkflowLog::workflowInstanceId, onValue(workflow_rd::identifierText)),
    jsonField("workflow_type", &WorkflowLog::workflowType, field_read::strictText),
    jsonField("workflow_name", &WorkflowLog::workflowName, field_read::strictText),
    jsonField("transition_name", &WorkflowLog::transitionName, field_read::strictText),
    jsonField("action_type", &WorkflowLog::actionType, field_read::strictText),
    jsonField("action_label", &WorkflowLog::actionLabel, field_read::strictText),
    jsonField("state_change", &WorkflowLog::stateChange, field_read::strictText),
    jsonField("resource_type", &WorkflowLog::resourceType, field_read::strictText),
    jsonField("resource_app", &WorkflowLog::resourceApp, field_read::strictText),
    jsonField("resource_model", &WorkflowLog::resourceModel, field_read::strictText),
    jsonField("resource_model_label", &WorkflowLog::resourceModelLabel, field_read::strictText),
    jsonField("resource_id", &WorkflowLog::resourceId, onValue(workflow_rd::identifierText)),
    jsonField("resource_label", &WorkflowLog::resourceLabel, field_read::strictText),
    jsonField("resource_reference", &WorkflowLog::resourceReference, field_read::strictText),
    jsonField("current_state_name", &WorkflowLog::currentStateName, field_read::strictText),
    jsonField("current_state_key", &WorkflowLog::currentStateKey, field_read::strictText),
    jsonField("priority", &WorkflowLog::priority, field_read::strictTextOr("normal")),
    jsonField("is_completed", &WorkflowLog::isCompleted, field_read::strictFlag(false)),
    jsonField("from_state", &WorkflowLog::fromState, onValue(workflow_rd::nested<WorkflowState>)),
    jsonField("to_state", &WorkflowLog::toState, onValue(workflow_rd::nested<WorkflowState>)),
    jsonField("performed_by_id", &WorkflowLog::performedById, onValue(workflow_rd::optionalWholeNumber)),
    jsonField("performed_by_email", &WorkflowLog::performedByEmail, field_read::strictText),
    jsonField("performed_by_name", &WorkflowLog::performedByName, field_read::strictText),
    jsonField("comment", &WorkflowLog::comment, field_read::strictText),
    jsonField("metadata", &WorkflowLog::metadata, onValue(workflow_rd::toStringMap)),
    jsonField("ip_address", &WorkflowLog::ipAddress, field_read::strictText),
    jsonField("created_at", &WorkflowLog::createdAt, onValue(workflow_rd::timeValue)),
};

}  // namespace

WorkflowLog WorkflowLog::fromJson(const json& object) { return readFields<WorkflowLog>(object, kWorkflowLogFields); }

namespace {

// The keys read before the flat names that fall back to the nested records.
const auto kWorkflowInstanceHead = std::tuple{
    jsonField("id", &WorkflowInstance::id, onValue(workflow_rd::identifierText)),
    jsonField("definition", &WorkflowInstance::definition, onValue(workflow_rd::nested<WorkflowDefinition>)),
    jsonField("current_state", &WorkflowInstance::currentState, onValue(workflow_rd::nested<WorkflowState>)),
};

// The keys read after them.
const auto kWorkflowInstanceRest = std::tuple{
    jsonField("current_step_id", &WorkflowInstance::currentStepId, onValue(workflow_rd::wholeNumber)),
    jsonField("current_step_key", &WorkflowInstance::currentStepKey, field_read::strictText),
    jsonField("current_step_name", &WorkflowInstance::currentStepName, field_read::strictText),
    jsonField("object_repr", &WorkflowInstance::objectRepr, field_read::strictText),
    jsonField("content_type", &WorkflowInstance::contentType, onValue(workflow_rd::optionalWholeNumber)),
    jsonField("object_id", &WorkflowInstance::objectId, onValue(workflow_rd::identifierText)),
    jsonField("initiated_by_email", &WorkflowInstance::initiatedByEmail, field_read::strictText),
    jsonField("assigned_to_email", &WorkflowInstance::assignedToEmail, field_read::strictText),
    jsonField("priority", &WorkflowInstance::priority, field_read::strictTextOr("normal")),
    jsonField("state_entered_at", &WorkflowInstance::stateEnteredAt, onValue(workflow_rd::timeValue)),
    jsonField("sla_due_at", &WorkflowInstance::slaDueAt, onValue(workflow_rd::timeValue)),
    jsonField("is_overdue", &WorkflowInstance::isOverdue, field_read::strictFlag(false)),
    jsonField("is_completed", &WorkflowInstance::isCompleted, field_read::strictFlag(false)),
    jsonField("completed_at", &WorkflowInstance::completedAt, onValue(workflow_rd::timeValue)),
    jsonField("metadata", &WorkflowInstance::metadata, onValue(workflow_rd::toStringMap)),
    jsonField("current_assignment", &WorkflowInstance::currentAssignment, onValue(workflow_rd::toStringMap)),
    jsonField("current_assignee_user_ids", &WorkflowInstance::currentAssigneeUserIds, onValue(workflow_rd::toIntList)),
    jsonField("created_at", &WorkflowInstance::createdAt, onValue(workflow_rd::timeValue)),
    jsonField("updated_at", &WorkflowInstance::updatedAt, onValue(workflow_rd::timeValue)),
    jsonField("logs", &WorkflowInstance::logs, onValue(workflow_rd::mapList<WorkflowLog>)),
    jsonField("comments", &WorkflowInstance::comments, onValue(workflow_rd::mapList<WorkflowComment>)),
    jsonField("delegations", &WorkflowInstance::delegations, onValue(workflow_rd::mapList<WorkflowDelegation>)),
    jsonField("escalations", &WorkflowInstance::escalations, onValue(workflow_rd::mapList<WorkflowEscalation>)),
    jsonField("available_transitions", &WorkflowInstance::availableTransitions,
              onValue(workflow_rd::mapList<WorkflowTransition>)),
    jsonField("can_delegate", &WorkflowInstance::canDelegate, field_read::strictFlag(false)),
    jsonField("can_escalate", &WorkflowInstance::canEscalate, field_read::strictFlag(false)),
};

}  // namespace

WorkflowInstance WorkflowInstance::fromJson(const json& object) {
  const JsonFields f(object);
  auto instance = readFields<WorkflowInstance>(object, kWorkflowInstanceHead);
  const WorkflowDefinition* definition = instance.definition ? &*instance.definition : nullptr;
  const WorkflowState* state = instance.currentState ? &*instance.currentState : nullptr;
  instance.definitionName = flatOrNestedText(f, "definition_name", definition ? &definition->name : nullptr);
  instance.currentStateName = flatOrNestedText(f, "current_state_name", state ? &state->name : nullptr);
  instance.currentStateColor = flatOrNestedText(f, "current_state_color", state ? &state->color : nullptr);
  instance.currentStateKey = flatOrNestedText(f, "current_state_key", state ? &state->stateKey : nullptr);
  readFieldsInto(instance, object, kWorkflowInstanceRest);
  return instance;
}

WorkflowAssignmentOption WorkflowAssignmentOption::fromJson(const json& object) {
  const JsonFields f(object);
  std::string value = workflow_rd::identifierText(f.value("value"));
  std::string label = f.find("label") != nullptr ? workflow_rd::identifierText(f.value("label")) : value;
  return WorkflowAssignmentOption{.value = std::move(value), .label = std::move(label)};
}

namespace {

const auto kWorkflowAssignmentUserFields = std::tuple{
    jsonField("id", &WorkflowAssignmentUser::id, onValue(workflow_rd::wholeNumber)),
    jsonField("email", &WorkflowAssignmentUser::email, field_read::strictText),
    jsonField("name", &WorkflowAssignmentUser::name, field_read::strictText),
    jsonField("user_type", &WorkflowAssignmentUser::userType, field_read::strictText),
    jsonField("position", &WorkflowAssignmentUser::position, field_read::strictText),
    jsonField("group_ids", &WorkflowAssignmentUser::groupIds, onValue(workflow_rd::toIntList)),
    jsonField("group_names", &WorkflowAssignmentUser::groupNames, onValue(workflow_rd::toStringList)),
};

}  // namespace

WorkflowAssignmentUser WorkflowAssignmentUser::fromJson(const json& object) {
  return readFields<WorkflowAssignmentUser>(object, kWorkflowAssignmentUserFields);
}

std::string WorkflowAssignmentUser::subtitle() const {
  std::vector<std::string> parts;
  const std::string& title = name.empty() ? email : name;
  if (!email.empty() && email != title) parts.push_back(email);
  if (!groupNames.empty()) {
    parts.push_back(joinTexts(groupNames, ", "));
  } else if (!userType.empty()) {
    parts.push_back(userType);
  }
  if (!position.empty()) parts.push_back(position);
  return joinTexts(parts, " / ");
}

WorkflowAssignmentGroup WorkflowAssignmentGroup::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowAssignmentGroup{.id = workflow_rd::wholeNumber(f.value("id")), .name = f.strictText("name")};
}

namespace {

const auto kWorkflowAssignmentOptionsFields = std::tuple{
    jsonField("assignment_types", &WorkflowAssignmentOptions::assignmentTypes,
              onValue(workflow_rd::mapList<WorkflowAssignmentOption>)),
    jsonField("step_types", &WorkflowAssignmentOptions::stepTypes,
              onValue(workflow_rd::mapList<WorkflowAssignmentOption>)),
    jsonField("roles", &WorkflowAssignmentOptions::roles, onValue(workflow_rd::mapList<WorkflowAssignmentOption>)),
    jsonField("positions", &WorkflowAssignmentOptions::positions,
              onValue(workflow_rd::mapList<WorkflowAssignmentOption>)),
    jsonField("users", &WorkflowAssignmentOptions::users, onValue(workflow_rd::mapList<WorkflowAssignmentUser>)),
    jsonField("groups", &WorkflowAssignmentOptions::groups, onValue(workflow_rd::mapList<WorkflowAssignmentGroup>)),
};

}  // namespace

WorkflowAssignmentOptions WorkflowAssignmentOptions::fromJson(const json& object) {
  return readFields<WorkflowAssignmentOptions>(object, kWorkflowAssignmentOptionsFields);
}
