// The workflow records read from the server's answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils/json_fields.hpp"
#include "data/models/workflows/workflow_records.hpp"

namespace {

using json = nlohmann::json;

TEST(WorkflowRecords, TheInstanceTakesItsFlatTextsFromTheNestedRecordsOnlyWhenTheirKeysAreMissing) {
  const json definition{{"name", "Order approval"}};
  const json state{{"name", "Pending"}, {"color", "purple"}, {"state_key", "pending"}};
  struct Case {
    const char* name;
    json answer;
    // A record keeps the names both as flat texts and inside the nested records; these four are
    // the flat ones.
    std::vector<std::string> texts;  // definition name, state name, state colour, state key
    bool nestedState;
  };
  // The rule turns on the key, not on the text: a flat key that is missing or null takes the
  // nested value, while one that is present with an empty text wins and stays empty. In the last
  // case current_state is a text and not an object, so there is no nested state and the flat keys
  // supply everything; the definition name stays empty because neither source has it.
  const std::vector<Case> cases{
      {"nested records only", {{"definition", definition}, {"current_state", state}},
       {"Order approval", "Pending", "purple", "pending"}, true},
      {"neither", json::object(), {"", "", "", ""}, false},
      {"flat keys present but empty win", {{"definition", definition}, {"definition_name", ""}, {"current_state", state},
                                           {"current_state_name", ""}, {"current_state_color", ""}, {"current_state_key", ""}},
       {"", "", "", ""}, true},
      {"flat keys null fall back", {{"definition", definition}, {"definition_name", nullptr}, {"current_state", state},
                                    {"current_state_name", nullptr}},
       {"Order approval", "Pending", "purple", "pending"}, true},
      {"a bare state key is no nested state", {{"current_state", "pending"}, {"current_state_name", "Pending"},
                                              {"current_state_color", "#10B981"}, {"current_state_key", "pending"}},
       {"", "Pending", "#10B981", "pending"}, false},
  };
  for (const auto& c : cases) {
    const WorkflowInstance instance = WorkflowInstance::fromJson(c.answer);
    EXPECT_EQ((std::vector<std::string>{instance.definitionName, instance.currentStateName, instance.currentStateColor,
                                        instance.currentStateKey}),
              c.texts)
        << c.name;
    // Checked apart from the texts because the nested state is kept even when empty flat texts win
    // over it.
    EXPECT_EQ(instance.currentState.has_value(), c.nestedState) << c.name;
  }
}

TEST(WorkflowRecords, TextsAndFlagsAreStrictAndAWrongOneFailsTheWholeRecord) {
  // Nothing is converted for texts and flags: 1 and "true" are not true, and 12 is not turned into
  // a text. The last three rows show that an error deep inside is not swallowed; a wrong
  // is_terminal in the from_state of one log makes reading the whole instance fail.
  const std::vector<json> broken{
      {{"is_overdue", 1}},
      {{"is_overdue", "true"}},
      {{"object_repr", 12}},
      {{"priority", false}},
      {{"definition", {{"name", 5}}}},                                         // a nested record
      {{"available_transitions", json::array({{{"requires_comment", 1}}})}},  // a record-list element
      {{"logs", json::array({{{"from_state", {{"is_terminal", "no"}}}}})}},    // nested twice
  };
  for (const auto& answer : broken) {
    EXPECT_THROW(WorkflowInstance::fromJson(answer), JsonReadError) << answer.dump();
  }
  EXPECT_THROW(WorkflowDefinition::fromJson({{"name", 5}}), JsonReadError);
  EXPECT_THROW(WorkflowAssignmentUser::fromJson({{"email", json::array()}}), JsonReadError);

  // Missing and null keys take the defaults.
  const WorkflowStep step = WorkflowStep::fromJson({{"step_type", nullptr}, {"name", nullptr}, {"allow_delegation", nullptr}});
  EXPECT_EQ(step.stepType, "task");
  EXPECT_EQ(step.assignmentType, "any_allowed");
  EXPECT_EQ(step.escalationAssignmentType, "any_allowed");
  // This default is true, so an answer that leaves the key out allows delegation. The same goes
  // for isActive, notifyOnTransition and allowEditInState below.
  EXPECT_TRUE(step.allowDelegation);
  EXPECT_EQ(step.name, "");
  const WorkflowInstance instance = WorkflowInstance::fromJson(json::object());
  EXPECT_EQ(instance.priority, "normal");
  EXPECT_FALSE(instance.isOverdue);
  EXPECT_TRUE(WorkflowDefinition::fromJson(json::object()).isActive);
  EXPECT_TRUE(WorkflowDefinition::fromJson(json::object()).notifyOnTransition);
  EXPECT_TRUE(WorkflowState::fromJson(json::object()).allowEditInState);
}

// The opposite of the strict texts and flags: a number, list or map that cannot be used becomes 0
// or empty, and the record is still read.
TEST(WorkflowRecords, NumbersListsMapsAndIdentifiersAreReadLeniently) {
  // The text "17" is read as 17, while true gives 0 and 2.5 gives 0 rather than 2. Among the user
  // ids, "x" and null read as 0 and every 0 is dropped, but -2 stays, so the test is for not zero
  // and not for positive. Roles are turned into texts instead, so 5 becomes "5" and null becomes
  // "null". The text 3,4 is not split, and a list where a map is expected gives an empty object.
  const WorkflowStep step = WorkflowStep::fromJson({
      {"id", "17"},
      {"state", true},
      {"display_order", 2.5},
      {"assignment_user_ids", json::array({3, "4", "x", nullptr, 0, -2})},
      {"assignment_roles", json::array({"a", 5, nullptr})},
      {"escalation_user_ids", "3,4"},
      {"escalation_roles", {{"a", 1}}},
      {"assignment_rules", json::array({1})},
      {"escalation_rules", {{"min_total", 500}, {"nested", {{"k", "v"}}}}},
  });
  EXPECT_EQ(step.id, 17);
  EXPECT_EQ(step.state, 0);
  EXPECT_EQ(step.displayOrder, 0);
  EXPECT_EQ(step.assignmentUserIds, (std::vector<std::int64_t>{3, 4, -2}));
  EXPECT_EQ(step.assignmentRoles, (std::vector<std::string>{"a", "5", "null"}));
  EXPECT_TRUE(step.escalationUserIds.empty());
  EXPECT_TRUE(step.escalationRoles.empty());
  EXPECT_EQ(step.assignmentRules, json::object());
  EXPECT_EQ(step.escalationRules, (json{{"min_total", 500}, {"nested", {{"k", "v"}}}}));

  struct Hours {
    json value;
    std::optional<std::int64_t> read;
  };
  // None and 0 differ here: a null or missing sla_hours means no value, while one that is present
  // but cannot be read as a whole number, such as soon or 12.5, gives 0.
  for (const auto& c : std::vector<Hours>{{nullptr, std::nullopt}, {"soon", 0}, {"12", 12}, {12, 12}, {12.5, 0}}) {
    EXPECT_EQ(WorkflowState::fromJson({{"sla_hours", c.value}}).slaHours, c.read) << c.value.dump();
  }
  EXPECT_EQ(WorkflowState::fromJson(json::object()).slaHours, std::nullopt);

  // Identifiers are kept as texts whatever the answer sends, so 42 becomes "42", while
  // content_type is a number and "9" becomes 9.
  const WorkflowInstance instance = WorkflowInstance::fromJson({{"id", 42}, {"content_type", "9"}});
  EXPECT_EQ(instance.id, "42");
  EXPECT_EQ(instance.objectId, "");
  EXPECT_EQ(instance.contentType, 9);
  EXPECT_EQ(WorkflowLog::fromJson({{"workflow_instance_id", "a-7"}, {"resource_id", 15}}).resourceId, "15");

  // Without a label the value stands in for it, after being turned into text, so a selection list
  // still has something to show.
  const WorkflowAssignmentOption onlyValue = WorkflowAssignmentOption::fromJson({{"value", 3}});
  EXPECT_EQ(onlyValue.value, "3");
  EXPECT_EQ(onlyValue.label, "3");
  EXPECT_EQ(WorkflowAssignmentOption::fromJson({{"value", "manager"}, {"label", "Manager"}}).label, "Manager");
  EXPECT_EQ(WorkflowAssignmentOption::fromJson(json::object()), (WorkflowAssignmentOption{}));
}

TEST(WorkflowRecords, RecordListsSkipWhatIsNotAnObjectAndNestedRecordsNeedOne) {
  // Elements that are not objects are skipped, leaving one state of three. That is not the
  // strictness shown earlier, where an element that is an object but has a wrong field makes the
  // record fail. A single object in place of the steps list is not taken as a list of one.
  const WorkflowDefinition definition =
      WorkflowDefinition::fromJson({{"states", json::array({{{"state_key", "draft"}}, "approved", 3})},
                                    {"steps", {{"state_key", "draft"}}},
                                    {"transitions", json::array({{{"name", "submit"}}, {{"name", "approve"}}})}});
  ASSERT_EQ(definition.states.size(), 1u);
  EXPECT_EQ(definition.states[0].stateKey, "draft");
  EXPECT_TRUE(definition.steps.empty());
  ASSERT_EQ(definition.transitions.size(), 2u);
  EXPECT_EQ(definition.transitions[1].name, "approve");

  // The number 4 is no state record, so from_state reads as absent without an error and the rest
  // of the log is kept.
  const WorkflowLog log = WorkflowLog::fromJson({{"from_state", 4}, {"to_state", {{"name", "Approved"}}}});
  EXPECT_FALSE(log.fromState.has_value());
  ASSERT_TRUE(log.toState.has_value());
  EXPECT_EQ(log.toState->name, "Approved");

  EXPECT_EQ(WorkflowTransition::fromJson({{"confirmMessage", "Sure?"}}).confirmMessage, "Sure?");
  // Both spellings of the key are read, and confirm_message wins when both have a text. A null
  // there counts as missing and lets confirmMessage through.
  EXPECT_EQ(WorkflowTransition::fromJson({{"confirm_message", "Really?"}, {"confirmMessage", "Sure?"}}).confirmMessage,
            "Really?");
  EXPECT_EQ(WorkflowTransition::fromJson({{"confirm_message", nullptr}, {"confirmMessage", "Sure?"}}).confirmMessage, "Sure?");
}

TEST(WorkflowRecords, TimesParseIsoTextsAndGiveNoneForAnythingElse) {
  // The Z marks UTC, so the result can be compared with a time built from sys_days, with no local
  // zone involved.
  const auto utc = WorkflowComment::fromJson({{"created_at", "2025-03-01T10:20:30Z"}}).createdAt;
  ASSERT_TRUE(utc.has_value());
  EXPECT_EQ(*utc, std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{10} +
                      std::chrono::minutes{20} + std::chrono::seconds{30});
  // A date alone is local midnight of that day.
  EXPECT_EQ(WorkflowComment::fromJson({{"created_at", "2025-03-01"}}).createdAt, parseIsoTimestamp("2025-03-01T00:00:00"));
  // The number is not taken for seconds since 1970, and neither it nor the object throws, although
  // a wrong type does so for a text field.
  for (const json& value : {json(""), json("soon"), json(1740000000), json::object()}) {
    EXPECT_EQ(WorkflowDelegation::fromJson({{"ends_at", value}}).endsAt, std::nullopt) << value.dump();
  }
}

// The subtitle stands below the user's name, so it has to add to that name and not repeat it.
TEST(WorkflowRecords, TheAssignmentUserSubtitle) {
  struct Case {
    WorkflowAssignmentUser user;
    const char* subtitle;
  };
  // The parts are e-mail, then groups or user type, then position. Group names replace the user
  // type: Stores and Buyers are shown where staff was. The e-mail needs a name that differs from
  // it, so it is missing both when there is no name and when the name is the same address, which
  // leaves owner alone in the fourth case.
  const std::vector<Case> cases{
      {{.email = "ann@shop.test", .name = "Ann", .userType = "staff", .position = "Buyer"}, "ann@shop.test / staff / Buyer"},
      {{.email = "ann@shop.test", .name = "Ann", .userType = "staff", .position = "Buyer", .groupNames = {"Stores", "Buyers"}},
       "ann@shop.test / Stores, Buyers / Buyer"},
      {{.email = "ann@shop.test"}, ""},
      {{.email = "ann@shop.test", .name = "ann@shop.test", .userType = "owner"}, "owner"},
      {{.name = "Ann", .position = "Clerk"}, "Clerk"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.user.subtitle(), c.subtitle) << c.user.name << " " << c.user.email;
  // The 0 among the group ids is dropped and "2" becomes a number, as for the user ids of a step.
  // With no name in the answer the e-mail stays out, and the subtitle is the single group.
  const WorkflowAssignmentUser read = WorkflowAssignmentUser::fromJson(
      {{"id", 4}, {"email", "bo@shop.test"}, {"group_ids", json::array({1, 0, "2"})}, {"group_names", json::array({"A"})}});
  EXPECT_EQ(read.groupIds, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(read.subtitle(), "A");
}

}  // namespace
