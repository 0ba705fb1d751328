/*
 * Builds the workflow records from JSON. The shared readers in `workflow_read` convert single
 * values, and the header's field macros, expanded here into tables, pair them with keys and
 * members. Most `fromJson` methods just run their table; lists and nested records call the inner
 * record's `fromJson` in turn, so an exception from an inner record leaves through the outer one.
 * An instance is read in two passes, because some of its texts fall back to records nested inside
 * it.
 */
#include "data/models/workflows/workflow_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/text_join.hpp"
#include "data/models/json_field_table.hpp"

namespace {
using json = nlohmann::json;
}  // namespace

namespace workflow_read {

std::int64_t wholeNumber(const json& value) {
  // The kind is checked first because `json_value::integer` would also take a real and truncate
  // it: 2.7 gives 0 here, not 2.
  if (value.is_number_integer() || value.is_string()) return json_value::integer(value).value_or(0);
  return 0;
}

std::optional<std::int64_t> optionalWholeNumber(const json& value) {
  // Keeps "not given" apart from "given but unreadable": null hours give none, while "soon" gives
  // 0, the same as a real 0.
  if (value.is_null()) return std::nullopt;
  return wholeNumber(value);
}

std::optional<Timestamp> timeValue(const json& value) { return json_value::timestamp(value); }

std::string identifierText(const json& value) {
  // Null must be handled before the last line, where `dump` would turn it into the text "null".
  // Values that `json_value::text` cannot turn into a text end up as compact JSON.
  if (value.is_null()) return {};
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

std::vector<std::string> toStringList(const json& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  texts.reserve(value.size());
  // The null case is separate because `identifierText` would give an empty text. The result has as
  // many elements as the list: "a", null and 3 become "a", "null" and "3".
  for (const auto& element : value) texts.push_back(element.is_null() ? std::string("null") : identifierText(element));
  return texts;
}

std::vector<std::int64_t> toIntList(const json& value) {
  std::vector<std::int64_t> numbers;
  if (!value.is_array()) return numbers;
  for (const auto& element : value) {
    // A genuine 0 is dropped along with the unreadable elements, since both read as 0: "7", null,
    // 0 and -2 leave 7 and -2. Positions therefore need not match those in the source list.
    if (const std::int64_t number = wholeNumber(element); number != 0) numbers.push_back(number);
  }
  return numbers;
}

// Only the outer kind is checked; the values inside keep their own JSON types and are not turned
// into texts.
json toStringMap(const json& value) { return value.is_object() ? value : json::object(); }

}  // namespace workflow_read

namespace workflow_rd = workflow_read;

namespace {

// The flat text when its key is present and not null, else the nested record's.
std::string flatOrNestedText(const JsonFields& fields, const char* key, const std::string* nestedValue) {
  // Presence decides, not content: an empty flat text still wins over a filled nested one. A flat
  // value that is not a text throws instead of falling back.
  if (fields.find(key) != nullptr) return fields.strictText(key);
  return nestedValue != nullptr ? *nestedValue : std::string();
}

}  // namespace

namespace {

// The macro that declares the struct is expanded again, now into rows for reading. The rows name
// their readers through `workflow_rd`, so that alias must be declared above the tables.
const auto kWorkflowStateFields = std::tuple{TAVRIN_WORKFLOW_STATE_FIELDS(TAVRIN_RECORD_FIELD, WorkflowState)};

}  // namespace

WorkflowState WorkflowState::fromJson(const json& object) {
  return readFields<WorkflowState>(object, kWorkflowStateFields);
}

namespace {

const auto kWorkflowStepFields = std::tuple{TAVRIN_WORKFLOW_STEP_FIELDS(TAVRIN_RECORD_FIELD, WorkflowStep)};

}  // namespace

WorkflowStep WorkflowStep::fromJson(const json& object) {
  return readFields<WorkflowStep>(object, kWorkflowStepFields);
}

namespace {

const auto kWorkflowTransitionFields = std::tuple{TAVRIN_WORKFLOW_TRANSITION_FIELDS(TAVRIN_RECORD_FIELD, WorkflowTransition)};

}  // namespace

WorkflowTransition WorkflowTransition::fromJson(const json& object) {
  return readFields<WorkflowTransition>(object, kWorkflowTransitionFields);
}

namespace {

const auto kWorkflowDefinitionFields = std::tuple{TAVRIN_WORKFLOW_DEFINITION_FIELDS(TAVRIN_RECORD_FIELD, WorkflowDefinition)};

}  // namespace

// States, steps and transitions are read in full here, so a single step whose flag is 1 instead of
// true fails the whole definition, and with it an instance that nests it.
WorkflowDefinition WorkflowDefinition::fromJson(const json& object) {
  return readFields<WorkflowDefinition>(object, kWorkflowDefinitionFields);
}

namespace {

const auto kWorkflowCommentFields = std::tuple{TAVRIN_WORKFLOW_COMMENT_FIELDS(TAVRIN_RECORD_FIELD, WorkflowComment)};

}  // namespace

WorkflowComment WorkflowComment::fromJson(const json& object) {
  return readFields<WorkflowComment>(object, kWorkflowCommentFields);
}

namespace {

const auto kWorkflowDelegationFields = std::tuple{TAVRIN_WORKFLOW_DELEGATION_FIELDS(TAVRIN_RECORD_FIELD, WorkflowDelegation)};

}  // namespace

// `isActive` comes from its own key alone; a past `endsAt` or a set `revokedAt` does not change
// it.
WorkflowDelegation WorkflowDelegation::fromJson(const json& object) {
  return readFields<WorkflowDelegation>(object, kWorkflowDelegationFields);
}

namespace {

const auto kWorkflowEscalationFields = std::tuple{TAVRIN_WORKFLOW_ESCALATION_FIELDS(TAVRIN_RECORD_FIELD, WorkflowEscalation)};

}  // namespace

WorkflowEscalation WorkflowEscalation::fromJson(const json& object) {
  return readFields<WorkflowEscalation>(object, kWorkflowEscalationFields);
}

namespace {

const auto kWorkflowLogFields = std::tuple{TAVRIN_WORKFLOW_LOG_FIELDS(TAVRIN_RECORD_FIELD, WorkflowLog)};

}  // namespace

// The two states are kept only when they arrive as objects; a bare key such as "draft" leaves them
// none without failing the entry.
WorkflowLog WorkflowLog::fromJson(const json& object) { return readFields<WorkflowLog>(object, kWorkflowLogFields); }

namespace {

// The keys read before the flat names that fall back to the nested records.
const auto kWorkflowInstanceHead = std::tuple{
    jsonField("id", &WorkflowInstance::id, onValue(workflow_rd::identifierText)),
    jsonField("definition", &WorkflowInstance::definition, onValue(workflow_rd::nested<WorkflowDefinition>)),
    jsonField("current_state", &WorkflowInstance::currentState, onValue(workflow_rd::nested<WorkflowState>)),
};

// The keys read after them.
const auto kWorkflowInstanceRest = std::tuple{TAVRIN_WORKFLOW_INSTANCE_FIELDS(TAVRIN_RECORD_FIELD, WorkflowInstance)};

}  // namespace

WorkflowInstance WorkflowInstance::fromJson(const json& object) {
  const JsonFields f(object);
  // The nested records must be in place before the four flat texts are worked out. The rows for
  // these seven members carry no key in the header's macro, so they are filled here.
  auto instance = readFields<WorkflowInstance>(object, kWorkflowInstanceHead);
  // Points into `instance` rather than copying, so `definition` and `currentState` must not be
  // replaced while these pointers are in use.
  const WorkflowDefinition* definition = instance.definition ? &*instance.definition : nullptr;
  const WorkflowState* state = instance.currentState ? &*instance.currentState : nullptr;
  instance.definitionName = flatOrNestedText(f, "definition_name", definition ? &definition->name : nullptr);
  // With a nested state named "Draft", a missing or null "current_state_name" gives "Draft", while
  // an empty one gives the empty text.
  instance.currentStateName = flatOrNestedText(f, "current_state_name", state ? &state->name : nullptr);
  instance.currentStateColor = flatOrNestedText(f, "current_state_color", state ? &state->color : nullptr);
  instance.currentStateKey = flatOrNestedText(f, "current_state_key", state ? &state->stateKey : nullptr);
  // Continues filling the same instance; starting a new one would lose what was set above.
  readFieldsInto(instance, object, kWorkflowInstanceRest);
  return instance;
}

WorkflowAssignmentOption WorkflowAssignmentOption::fromJson(const json& object) {
  const JsonFields f(object);
  std::string value = workflow_rd::identifierText(f.value("value"));
  // The label takes a copy of the value before the next line moves it away, so this order matters.
  // A lone value of 3 gives "3" for both, while a label that is present but empty stays empty.
  std::string label = f.find("label") != nullptr ? workflow_rd::identifierText(f.value("label")) : value;
  return WorkflowAssignmentOption{.value = std::move(value), .label = std::move(label)};
}

namespace {

const auto kWorkflowAssignmentUserFields = std::tuple{TAVRIN_WORKFLOW_ASSIGNMENT_USER_FIELDS(TAVRIN_RECORD_FIELD, WorkflowAssignmentUser)};

}  // namespace

// Group identifiers and names are read independently: identifiers "x" and 5 leave only 5, while
// two names both stay, so the lists cannot be paired by position.
WorkflowAssignmentUser WorkflowAssignmentUser::fromJson(const json& object) {
  return readFields<WorkflowAssignmentUser>(object, kWorkflowAssignmentUserFields);
}

std::string WorkflowAssignmentUser::subtitle() const {
  std::vector<std::string> parts;
  // Stands for the heading above this line: the name, or the e-mail when there is no name. In that
  // case the e-mail equals the title and is not repeated below.
  const std::string& title = name.empty() ? email : name;
  if (!email.empty() && email != title) parts.push_back(email);
  // Group names displace the user type, which appears only for a user without groups. A named user
  // in Buyers and Audit with the position Clerk gets the e-mail, then "Buyers, Audit", then
  // "Clerk".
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
  // An unreadable identifier becomes 0, but a name that is not a text throws.
  return WorkflowAssignmentGroup{.id = workflow_rd::wholeNumber(f.value("id")), .name = f.strictText("name")};
}

namespace {

const auto kWorkflowAssignmentOptionsFields = std::tuple{TAVRIN_WORKFLOW_ASSIGNMENT_OPTIONS_FIELDS(TAVRIN_RECORD_FIELD, WorkflowAssignmentOptions)};

}  // namespace

// Each list is read record by record, so one user with a number as e-mail fails all the options,
// while a list that is missing just reads empty.
WorkflowAssignmentOptions WorkflowAssignmentOptions::fromJson(const json& object) {
  return readFields<WorkflowAssignmentOptions>(object, kWorkflowAssignmentOptionsFields);
}
