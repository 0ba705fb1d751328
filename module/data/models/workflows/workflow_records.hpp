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

struct WorkflowState {
  std::int64_t id = 0;
  std::string name = {};
  std::string stateKey = {};
  std::string stateType = {};
  std::string description = {};
  std::string color = {};  // a colour name or "#" and six hexadecimal digits
  std::string icon = {};
  bool isInitial = false;
  bool isTerminal = false;
  bool allowEditInState = true;
  std::optional<std::int64_t> slaHours = {};
  std::int64_t displayOrder = 0;

  static WorkflowState fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowState&) const = default;
};

struct WorkflowStep {
  std::int64_t id = 0;
  std::string stepKey = {};
  std::string name = {};
  std::string description = {};
  std::string stepType = "task";
  std::int64_t state = 0;  // the identifier of the state the step belongs to
  std::string stateKey = {};
  std::string assignmentType = "any_allowed";
  std::vector<std::string> assignmentRoles = {};
  std::vector<std::string> assignmentPositions = {};
  std::vector<std::int64_t> assignmentUserIds = {};
  std::vector<std::string> assignmentGroups = {};
  nlohmann::json assignmentRules = nlohmann::json::object();
  bool allowDelegation = true;
  std::optional<std::int64_t> escalationAfterHours = {};
  std::string escalationAssignmentType = "any_allowed";
  std::vector<std::string> escalationRoles = {};
  std::vector<std::string> escalationPositions = {};
  std::vector<std::int64_t> escalationUserIds = {};
  std::vector<std::string> escalationGroups = {};
  nlohmann::json escalationRules = nlohmann::json::object();
  bool isActive = true;
  std::int64_t displayOrder = 0;

  static WorkflowStep fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowStep&) const = default;
};

struct WorkflowTransition {
  std::int64_t id = 0;
  std::string name = {};  // also what is sent to take the transition
  std::string description = {};
  std::string fromStateKey = {};
  std::string toStateKey = {};
  bool requiresComment = false;
  std::string confirmMessage = {};  // "confirm_message", else "confirmMessage"
  std::string requiredPermission = {};
  std::vector<std::string> requiredRoles = {};
  std::string assignmentType = "any_allowed";
  std::vector<std::string> assignmentRoles = {};
  std::vector<std::string> assignmentPositions = {};
  std::vector<std::int64_t> assignmentUserIds = {};
  std::vector<std::string> assignmentGroups = {};
  nlohmann::json assignmentRules = nlohmann::json::object();
  bool isAutoApproval = false;
  nlohmann::json autoApprovalRules = nlohmann::json::object();
  std::int64_t displayOrder = 0;

  static WorkflowTransition fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowTransition&) const = default;
};

struct WorkflowDefinition {
  std::int64_t id = 0;
  std::string name = {};
  std::string workflowType = {};  // such as "purchase_order"
  std::string description = {};
  std::string statusField = {};
  bool isActive = true;
  std::int64_t version = 0;
  bool autoApprove = false;
  bool notifyOnTransition = true;
  bool requireCommentOnRejection = false;
  bool requireCommentOnApproval = false;
  std::vector<WorkflowState> states = {};
  std::vector<WorkflowStep> steps = {};
  std::vector<WorkflowTransition> transitions = {};

  static WorkflowDefinition fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowDefinition&) const = default;
};

struct WorkflowComment {
  std::int64_t id = 0;
  std::string body = {};
  bool isInternal = false;
  std::string authorEmail = {};
  std::string authorName = {};
  std::optional<Timestamp> createdAt = {};

  static WorkflowComment fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowComment&) const = default;
};

struct WorkflowDelegation {
  std::int64_t id = 0;
  std::string fromUserEmail = {};
  std::string toUserEmail = {};
  std::string delegatedByEmail = {};
  std::string reason = {};
  bool isActive = true;
  std::optional<Timestamp> startsAt = {};
  std::optional<Timestamp> endsAt = {};
  std::optional<Timestamp> revokedAt = {};
  std::optional<Timestamp> createdAt = {};

  static WorkflowDelegation fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowDelegation&) const = default;
};

struct WorkflowEscalation {
  std::int64_t id = 0;
  std::string stepName = {};
  std::string escalatedToEmail = {};
  std::string escalatedByEmail = {};
  std::int64_t level = 0;
  std::string reason = {};
  bool isResolved = false;
  std::optional<Timestamp> resolvedAt = {};
  std::optional<Timestamp> createdAt = {};

  static WorkflowEscalation fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowEscalation&) const = default;
};

// One event of the workflow audit log, and one entry of an instance's history.
struct WorkflowLog {
  std::int64_t id = 0;
  std::string workflowInstanceId = {};
  std::string workflowType = {};
  std::string workflowName = {};
  std::string transitionName = {};
  std::string actionType = {};
  std::string actionLabel = {};
  std::string stateChange = {};
  std::string resourceType = {};
  std::string resourceApp = {};
  std::string resourceModel = {};
  std::string resourceModelLabel = {};
  std::string resourceId = {};
  std::string resourceLabel = {};
  std::string resourceReference = {};
  std::string currentStateName = {};
  std::string currentStateKey = {};
  std::string priority = "normal";
  bool isCompleted = false;
  std::optional<WorkflowState> fromState = {};
  std::optional<WorkflowState> toState = {};
  std::optional<std::int64_t> performedById = {};
  std::string performedByEmail = {};
  std::string performedByName = {};
  std::string comment = {};
  nlohmann::json metadata = nlohmann::json::object();
  std::string ipAddress = {};
  std::optional<Timestamp> createdAt = {};

  static WorkflowLog fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowLog&) const = default;
};

// One run of a workflow on one business object, as the server reports it to the current user. The four
// flat texts `definitionName`, `currentStateName`, `currentStateColor` and `currentStateKey` come from
// their own keys when those are present (even empty), else from the nested definition and current state.
struct WorkflowInstance {
  std::string id = {};
  std::optional<WorkflowDefinition> definition = {};
  std::optional<WorkflowState> currentState = {};
  std::string definitionName = {};
  std::string currentStateName = {};
  std::string currentStateColor = {};
  std::string currentStateKey = {};
  std::int64_t currentStepId = 0;
  std::string currentStepKey = {};
  std::string currentStepName = {};
  std::string objectRepr = {};
  std::optional<std::int64_t> contentType = {};
  std::string objectId = {};
  std::string initiatedByEmail = {};
  std::string assignedToEmail = {};
  std::string priority = "normal";
  std::optional<Timestamp> stateEnteredAt = {};
  std::optional<Timestamp> slaDueAt = {};
  bool isOverdue = false;  // the server's verdict, not worked out from `slaDueAt`
  bool isCompleted = false;
  std::optional<Timestamp> completedAt = {};
  nlohmann::json metadata = nlohmann::json::object();
  nlohmann::json currentAssignment = nlohmann::json::object();
  std::vector<std::int64_t> currentAssigneeUserIds = {};
  std::optional<Timestamp> createdAt = {};
  std::optional<Timestamp> updatedAt = {};
  std::vector<WorkflowLog> logs = {};
  std::vector<WorkflowComment> comments = {};
  std::vector<WorkflowDelegation> delegations = {};
  std::vector<WorkflowEscalation> escalations = {};
  std::vector<WorkflowTransition> availableTransitions = {};  // as the server decided for the current user
  bool canDelegate = false;
  bool canEscalate = false;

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
struct WorkflowAssignmentUser {
  std::int64_t id = 0;
  std::string email = {};
  std::string name = {};
  std::string userType = {};
  std::string position = {};
  std::vector<std::int64_t> groupIds = {};
  std::vector<std::string> groupNames = {};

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
struct WorkflowAssignmentOptions {
  std::vector<WorkflowAssignmentOption> assignmentTypes = {};
  std::vector<WorkflowAssignmentOption> stepTypes = {};
  std::vector<WorkflowAssignmentOption> roles = {};
  std::vector<WorkflowAssignmentOption> positions = {};
  std::vector<WorkflowAssignmentUser> users = {};
  std::vector<WorkflowAssignmentGroup> groups = {};

  static WorkflowAssignmentOptions fromJson(const nlohmann::json& object);
  bool operator==(const WorkflowAssignmentOptions&) const = default;
};
