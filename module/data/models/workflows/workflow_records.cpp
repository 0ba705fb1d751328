#include "data/models/workflows/workflow_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/text_join.hpp"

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

WorkflowState WorkflowState::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowState{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .name = f.strictText("name"),
      .stateKey = f.strictText("state_key"),
      .stateType = f.strictText("state_type"),
      .description = f.strictText("description"),
      .color = f.strictText("color"),
      .icon = f.strictText("icon"),
      .isInitial = f.strictFlag("is_initial", false),
      .isTerminal = f.strictFlag("is_terminal", false),
      .allowEditInState = f.strictFlag("allow_edit_in_state", true),
      .slaHours = workflow_rd::optionalWholeNumber(f.value("sla_hours")),
      .displayOrder = workflow_rd::wholeNumber(f.value("display_order")),
  };
}

WorkflowStep WorkflowStep::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowStep{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .stepKey = f.strictText("step_key"),
      .name = f.strictText("name"),
      .description = f.strictText("description"),
      .stepType = f.strictText("step_type", "task"),
      .state = workflow_rd::wholeNumber(f.value("state")),
      .stateKey = f.strictText("state_key"),
      .assignmentType = f.strictText("assignment_type", "any_allowed"),
      .assignmentRoles = workflow_rd::toStringList(f.value("assignment_roles")),
      .assignmentPositions = workflow_rd::toStringList(f.value("assignment_positions")),
      .assignmentUserIds = workflow_rd::toIntList(f.value("assignment_user_ids")),
      .assignmentGroups = workflow_rd::toStringList(f.value("assignment_groups")),
      .assignmentRules = workflow_rd::toStringMap(f.value("assignment_rules")),
      .allowDelegation = f.strictFlag("allow_delegation", true),
      .escalationAfterHours = workflow_rd::optionalWholeNumber(f.value("escalation_after_hours")),
      .escalationAssignmentType = f.strictText("escalation_assignment_type", "any_allowed"),
      .escalationRoles = workflow_rd::toStringList(f.value("escalation_roles")),
      .escalationPositions = workflow_rd::toStringList(f.value("escalation_positions")),
      .escalationUserIds = workflow_rd::toIntList(f.value("escalation_user_ids")),
      .escalationGroups = workflow_rd::toStringList(f.value("escalation_groups")),
      .escalationRules = workflow_rd::toStringMap(f.value("escalation_rules")),
      .isActive = f.strictFlag("is_active", true),
      .displayOrder = workflow_rd::wholeNumber(f.value("display_order")),
  };
}

WorkflowTransition WorkflowTransition::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowTransition{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .name = f.strictText("name"),
      .description = f.strictText("description"),
      .fromStateKey = f.strictText("from_state_key"),
      .toStateKey = f.strictText("to_state_key"),
      .requiresComment = f.strictFlag("requires_comment", false),
      .confirmMessage = f.find("confirm_message") != nullptr ? f.strictText("confirm_message") : f.strictText("confirmMessage"),
      .requiredPermission = f.strictText("required_permission"),
      .requiredRoles = workflow_rd::toStringList(f.value("required_roles")),
      .assignmentType = f.strictText("assignment_type", "any_allowed"),
      .assignmentRoles = workflow_rd::toStringList(f.value("assignment_roles")),
      .assignmentPositions = workflow_rd::toStringList(f.value("assignment_positions")),
      .assignmentUserIds = workflow_rd::toIntList(f.value("assignment_user_ids")),
      .assignmentGroups = workflow_rd::toStringList(f.value("assignment_groups")),
      .assignmentRules = workflow_rd::toStringMap(f.value("assignment_rules")),
      .isAutoApproval = f.strictFlag("is_auto_approval", false),
      .autoApprovalRules = workflow_rd::toStringMap(f.value("auto_approval_rules")),
      .displayOrder = workflow_rd::wholeNumber(f.value("display_order")),
  };
}

WorkflowDefinition WorkflowDefinition::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowDefinition{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .name = f.strictText("name"),
      .workflowType = f.strictText("workflow_type"),
      .description = f.strictText("description"),
      .statusField = f.strictText("status_field"),
      .isActive = f.strictFlag("is_active", true),
      .version = workflow_rd::wholeNumber(f.value("version")),
      .autoApprove = f.strictFlag("auto_approve", false),
      .notifyOnTransition = f.strictFlag("notify_on_transition", true),
      .requireCommentOnRejection = f.strictFlag("require_comment_on_rejection", false),
      .requireCommentOnApproval = f.strictFlag("require_comment_on_approval", false),
      .states = workflow_rd::mapList<WorkflowState>(f.value("states")),
      .steps = workflow_rd::mapList<WorkflowStep>(f.value("steps")),
      .transitions = workflow_rd::mapList<WorkflowTransition>(f.value("transitions")),
  };
}

WorkflowComment WorkflowComment::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowComment{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .body = f.strictText("body"),
      .isInternal = f.strictFlag("is_internal", false),
      .authorEmail = f.strictText("author_email"),
      .authorName = f.strictText("author_name"),
      .createdAt = workflow_rd::timeValue(f.value("created_at")),
  };
}

WorkflowDelegation WorkflowDelegation::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowDelegation{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .fromUserEmail = f.strictText("from_user_email"),
      .toUserEmail = f.strictText("to_user_email"),
      .delegatedByEmail = f.strictText("delegated_by_email"),
      .reason = f.strictText("reason"),
      .isActive = f.strictFlag("is_active", true),
      .startsAt = workflow_rd::timeValue(f.value("starts_at")),
      .endsAt = workflow_rd::timeValue(f.value("ends_at")),
      .revokedAt = workflow_rd::timeValue(f.value("revoked_at")),
      .createdAt = workflow_rd::timeValue(f.value("created_at")),
  };
}

WorkflowEscalation WorkflowEscalation::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowEscalation{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .stepName = f.strictText("step_name"),
      .escalatedToEmail = f.strictText("escalated_to_email"),
      .escalatedByEmail = f.strictText("escalated_by_email"),
      .level = workflow_rd::wholeNumber(f.value("level")),
      .reason = f.strictText("reason"),
      .isResolved = f.strictFlag("is_resolved", false),
      .resolvedAt = workflow_rd::timeValue(f.value("resolved_at")),
      .createdAt = workflow_rd::timeValue(f.value("created_at")),
  };
}

WorkflowLog WorkflowLog::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowLog{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .workflowInstanceId = workflow_rd::identifierText(f.value("workflow_instance_id")),
      .workflowType = f.strictText("workflow_type"),
      .workflowName = f.strictText("workflow_name"),
      .transitionName = f.strictText("transition_name"),
      .actionType = f.strictText("action_type"),
      .actionLabel = f.strictText("action_label"),
      .stateChange = f.strictText("state_change"),
      .resourceType = f.strictText("resource_type"),
      .resourceApp = f.strictText("resource_app"),
      .resourceModel = f.strictText("resource_model"),
      .resourceModelLabel = f.strictText("resource_model_label"),
      .resourceId = workflow_rd::identifierText(f.value("resource_id")),
      .resourceLabel = f.strictText("resource_label"),
      .resourceReference = f.strictText("resource_reference"),
      .currentStateName = f.strictText("current_state_name"),
      .currentStateKey = f.strictText("current_state_key"),
      .priority = f.strictText("priority", "normal"),
      .isCompleted = f.strictFlag("is_completed", false),
      .fromState = workflow_rd::nested<WorkflowState>(f.value("from_state")),
      .toState = workflow_rd::nested<WorkflowState>(f.value("to_state")),
      .performedById = workflow_rd::optionalWholeNumber(f.value("performed_by_id")),
      .performedByEmail = f.strictText("performed_by_email"),
      .performedByName = f.strictText("performed_by_name"),
      .comment = f.strictText("comment"),
      .metadata = workflow_rd::toStringMap(f.value("metadata")),
      .ipAddress = f.strictText("ip_address"),
      .createdAt = workflow_rd::timeValue(f.value("created_at")),
  };
}

WorkflowInstance WorkflowInstance::fromJson(const json& object) {
  const JsonFields f(object);
  WorkflowInstance instance{
      .id = workflow_rd::identifierText(f.value("id")),
      .definition = workflow_rd::nested<WorkflowDefinition>(f.value("definition")),
      .currentState = workflow_rd::nested<WorkflowState>(f.value("current_state")),
  };
  const WorkflowDefinition* definition = instance.definition ? &*instance.definition : nullptr;
  const WorkflowState* state = instance.currentState ? &*instance.currentState : nullptr;
  instance.definitionName = flatOrNestedText(f, "definition_name", definition ? &definition->name : nullptr);
  instance.currentStateName = flatOrNestedText(f, "current_state_name", state ? &state->name : nullptr);
  instance.currentStateColor = flatOrNestedText(f, "current_state_color", state ? &state->color : nullptr);
  instance.currentStateKey = flatOrNestedText(f, "current_state_key", state ? &state->stateKey : nullptr);
  instance.currentStepId = workflow_rd::wholeNumber(f.value("current_step_id"));
  instance.currentStepKey = f.strictText("current_step_key");
  instance.currentStepName = f.strictText("current_step_name");
  instance.objectRepr = f.strictText("object_repr");
  instance.contentType = workflow_rd::optionalWholeNumber(f.value("content_type"));
  instance.objectId = workflow_rd::identifierText(f.value("object_id"));
  instance.initiatedByEmail = f.strictText("initiated_by_email");
  instance.assignedToEmail = f.strictText("assigned_to_email");
  instance.priority = f.strictText("priority", "normal");
  instance.stateEnteredAt = workflow_rd::timeValue(f.value("state_entered_at"));
  instance.slaDueAt = workflow_rd::timeValue(f.value("sla_due_at"));
  instance.isOverdue = f.strictFlag("is_overdue", false);
  instance.isCompleted = f.strictFlag("is_completed", false);
  instance.completedAt = workflow_rd::timeValue(f.value("completed_at"));
  instance.metadata = workflow_rd::toStringMap(f.value("metadata"));
  instance.currentAssignment = workflow_rd::toStringMap(f.value("current_assignment"));
  instance.currentAssigneeUserIds = workflow_rd::toIntList(f.value("current_assignee_user_ids"));
  instance.createdAt = workflow_rd::timeValue(f.value("created_at"));
  instance.updatedAt = workflow_rd::timeValue(f.value("updated_at"));
  instance.logs = workflow_rd::mapList<WorkflowLog>(f.value("logs"));
  instance.comments = workflow_rd::mapList<WorkflowComment>(f.value("comments"));
  instance.delegations = workflow_rd::mapList<WorkflowDelegation>(f.value("delegations"));
  instance.escalations = workflow_rd::mapList<WorkflowEscalation>(f.value("escalations"));
  instance.availableTransitions = workflow_rd::mapList<WorkflowTransition>(f.value("available_transitions"));
  instance.canDelegate = f.strictFlag("can_delegate", false);
  instance.canEscalate = f.strictFlag("can_escalate", false);
  return instance;
}

WorkflowAssignmentOption WorkflowAssignmentOption::fromJson(const json& object) {
  const JsonFields f(object);
  std::string value = workflow_rd::identifierText(f.value("value"));
  std::string label = f.find("label") != nullptr ? workflow_rd::identifierText(f.value("label")) : value;
  return WorkflowAssignmentOption{.value = std::move(value), .label = std::move(label)};
}

WorkflowAssignmentUser WorkflowAssignmentUser::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowAssignmentUser{
      .id = workflow_rd::wholeNumber(f.value("id")),
      .email = f.strictText("email"),
      .name = f.strictText("name"),
      .userType = f.strictText("user_type"),
      .position = f.strictText("position"),
      .groupIds = workflow_rd::toIntList(f.value("group_ids")),
      .groupNames = workflow_rd::toStringList(f.value("group_names")),
  };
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

WorkflowAssignmentOptions WorkflowAssignmentOptions::fromJson(const json& object) {
  const JsonFields f(object);
  return WorkflowAssignmentOptions{
      .assignmentTypes = workflow_rd::mapList<WorkflowAssignmentOption>(f.value("assignment_types")),
      .stepTypes = workflow_rd::mapList<WorkflowAssignmentOption>(f.value("step_types")),
      .roles = workflow_rd::mapList<WorkflowAssignmentOption>(f.value("roles")),
      .positions = workflow_rd::mapList<WorkflowAssignmentOption>(f.value("positions")),
      .users = workflow_rd::mapList<WorkflowAssignmentUser>(f.value("users")),
      .groups = workflow_rd::mapList<WorkflowAssignmentGroup>(f.value("groups")),
  };
}
