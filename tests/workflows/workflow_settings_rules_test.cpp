// The definitions editor's rules: the word search and the card hints, open-item counts over summaries of
// any shape, the plain summary, the transition filter of the definition view, and state colours.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "screens/workflows/workflow_settings_rules.hpp"
#include "screens/workflows/workflow_types.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// A purchase order definition whose name and description hold neither "purchase" nor "order".
WorkflowDefinition buying() {
  // Each transition feeds the role hints from a different place: required roles under any_allowed,
  // assignment roles, user ids, and, in Audit, the roles type with no assignment roles, which
  // falls back on the required ones.
  return WorkflowDefinition::fromJson(json{
      {"id", 1},
      {"name", "Buying"},
      {"workflow_type", "purchase_order"},
      {"description", "Spend control"},
      {"states", {{{"name", "Awaiting review"}, {"state_key", "pending"}}, {{"name", "Done"}, {"state_key", "done"}}}},
      {"transitions",
       {{{"name", "Approve"}, {"assignment_type", "any_allowed"}, {"required_roles", {"finance"}}},
        {{"name", "Escalate"}, {"assignment_type", "roles"}, {"assignment_roles", {"Manager"}}},
        {{"name", "Check"}, {"assignment_type", "users"}, {"assignment_user_ids", {42}}},
        {{"name", "Audit"}, {"assignment_type", "roles"}, {"required_roles", {"auditor"}}}}},
      {"steps", {{{"name", "Sign"}, {"description", "Signature step"}}}}});
}

TEST(WorkflowSettingsRulesTest, SearchMatchesEveryWordAndHintsNameTheWholePhrase) {
  struct Case {
    std::string query;
    bool matches;
    std::optional<std::string> hint;
  };
  const WorkflowDefinition definition = buying();
  // A query matches when each of its words occurs somewhere, even in different texts, but a hint
  // needs one text that holds the whole phrase. So "approve" gives "Action: Approve", while
  // "approve manager" matches through an action and a role and gives no hint. A blank query has no
  // words and matches everything.
  for (const Case& c : std::vector<Case>{
           {"   ", true, std::nullopt},
           {"purchase order", true, std::nullopt},      // type key and label, no single text holds the phrase
           {"PURCH", true, std::nullopt},               // part of the type key
           {"approve manager", true, std::nullopt},     // two texts, one word each
           {"approve", true, "Action: Approve"},
           {"awaiting", true, "Stage: Awaiting review"},
           {"user", true, "Role: User 42"},
           {"42", true, "Role: User 42"},
           {"finance", true, "Role: finance"},
           {"auditor", true, "Role: auditor"},          // roles without assignment roles: the required ones
           {"buy", true, std::nullopt},                 // the name shows it
           {"signature", true, std::nullopt},           // a step's description, never a hint
           {"approve nobody", false, std::nullopt},
           {"control review", true, std::nullopt},      // description and stage name, one word each
       }) {
    EXPECT_EQ(_matchesQuery(definition, c.query), c.matches) << c.query;
    EXPECT_EQ(_matchHint(definition, c.query), c.hint) << c.query;
    // The index must give the same verdict as the direct search for each query. It is built from
    // one definition, which is why position 0 is asked for.
    const _WorkflowSearchIndex index({definition});
    EXPECT_EQ(index.matches(0, c.query), c.matches) << c.query;
  }
  // A type can have an icon without a label of its own: goods_receipt comes back as its bare key
  // here, yet has its icon below.
  EXPECT_EQ(_workflowTypeLabel("goods_receipt"), "goods_receipt");
  EXPECT_EQ(_workflowIcon("goods_receipt"), "inventory_2");
  EXPECT_EQ(_workflowIcon("pos_cash_movement"), "account_tree");
}

TEST(WorkflowSettingsRulesTest, OpenCountsReadOnlyIntegersWhereverTheSummaryHoldsThem) {
  struct Case {
    const char* summary;
    std::optional<std::string> type;
    std::int64_t expected;
  };
  // The overall count reads the top-level 5. The purchase orders give 2 from their own open_count.
  // The expenses have none, so their states are added up, where only the integer 1 counts and the
  // text, the fraction and the bare 7 are passed over.
  const char* twoTypes = R"({"open_count":5,"by_workflow_type":{"purchase_order":{"open_count":2},
                              "expense":{"states":[{"count":1},{"count":"4"},{"count":1.5},7]}}})";
  // A count that is not an integer gives way to the next source. In the fifth row the text "5" is
  // skipped and the types are added instead, 2 + 1 = 3. A null open_count yields to total_open,
  // but 4.0 is a floating-point number and counts as nothing. Entries of the wrong shape add 0
  // instead of failing.
  for (const Case& c : std::vector<Case>{
           {twoTypes, std::nullopt, 5},
           {twoTypes, "purchase_order", 2},
           {twoTypes, "expense", 1},
           {twoTypes, "stock_transfer", 0},
           {R"({"open_count":"5","by_workflow_type":{"a":{"open_count":2},"b":{"total_open":1}}})", std::nullopt, 3},
           {R"({"open_count":null,"total_open":4})", std::nullopt, 4},
           {R"({"total_open":4.0,"by_workflow_type":[1]})", std::nullopt, 0},
           {R"({"by_workflow_type":{"a":{"open_count":null,"total_open":6},"b":"x","c":{"states":{"count":1}}}})", std::nullopt, 6},
           {R"({"by_workflow_type":{"a":null}})", "a", 0},
           {R"([1,2])", std::nullopt, 0},
       }) {
    EXPECT_EQ(_openWorkflowCount(ordered_json::parse(c.summary), c.type), c.expected) << c.summary << " " << c.type.value_or("-");
  }
}

TEST(WorkflowSettingsRulesTest, PlainSummaryCountsStagesAndActionsWithoutADescription) {
  WorkflowDefinition definition;
  EXPECT_EQ(_plainSummary(definition), "0 stages - 0 actions");
  definition.states.resize(1);
  definition.transitions.resize(1);
  // The singular is used for exactly one, while 0 above and 3 below take the plural, and each noun
  // is decided by its own count.
  EXPECT_EQ(_plainSummary(definition), "1 stage - 1 action");
  definition.states.resize(3);
  EXPECT_EQ(_plainSummary(definition), "3 stages - 1 action");
  // Any description that is not empty replaces the counts as it stands. A single space is enough,
  // since it is not trimmed first.
  definition.description = " ";
  EXPECT_EQ(_plainSummary(definition), " ");
}

TEST(WorkflowSettingsRulesTest, StateColoursFromHashesAndNames) {
  struct Case {
    const char* text;
    std::uint32_t rgb;
  };
  // A hash needs exactly six hex digits: five, seven or a stray "g" give the same fallback
  // 0x2564EB as an empty text or an unknown name. Names are compared without case or outer spaces,
  // so " Green " and "SUCCESS" give one colour.
  for (const Case& c : std::vector<Case>{{"#10b981", 0x10B981}, {"#ABCDEF", 0xABCDEF}, {" Green ", 0x10B981},
                                         {"SUCCESS", 0x10B981}, {"warning", 0xF59E0B}, {"yellow", 0xF59E0B},
                                         {"danger", 0xEF4444}, {"purple", 0x7C3AED}, {"info", 0x3B82F6},
                                         {"grey", 0x64748B}, {"gray", 0x64748B}, {"#12345", 0x2564EB},
                                         {"#1234567", 0x2564EB}, {"#12345g", 0x2564EB}, {"", 0x2564EB}, {"teal", 0x2564EB}}) {
    EXPECT_EQ(_workflowColor(c.text), ui::Color::rgb(c.rgb)) << "'" << c.text << "'";
  }
}

TEST(WorkflowSettingsRulesTest, TransitionsMatchByNamesOfTheirStagesRolesAndPeople) {
  // Only "pending" has a display name. The transition is therefore searched as "Awaiting review"
  // and no longer by that key, while "gone" has no name and is found by the key itself.
  const std::map<std::string, std::string> names{{"pending", "Awaiting review"}};
  const WorkflowTransition toUsers = WorkflowTransition::fromJson(json{
      {"name", "Approve"}, {"from_state_key", "pending"}, {"to_state_key", "gone"}, {"assignment_type", "users"},
      {"assignment_user_ids", {7}}, {"required_roles", {"finance"}}, {"description", "Final word"}});
  struct Case {
    const char* lowerQuery;
    bool matches;
  };
  // The queries are already in lower case, as the parameter's name asks, and the words may again
  // come from different texts: "finance final" joins a required role with the description.
  for (const Case& c : std::vector<Case>{{"approve awaiting", true}, {"gone", true}, {"pending", false}, {"user 7", true},
                                         {"finance final", true}, {"approve manager", false}, {"", true}}) {
    EXPECT_EQ(_transitionMatches(toUsers, c.lowerQuery, names), c.matches) << c.lowerQuery;
  }
  WorkflowStep step;
  step.assignmentType = "users";
  step.assignmentUserIds = {7, 9};
  // Steps and transitions word the same kind of target differently: user 7 is "Selected user #7"
  // for a step and "User 7" for a transition.
  EXPECT_EQ(_stepAssignmentTargets(step), (std::vector<std::string>{"Selected user #7", "Selected user #9"}));
  EXPECT_EQ(_assignmentTargets(toUsers), (std::vector<std::string>{"User 7"}));
  // The ids 7 and 9 are still set, but the assignment type decides, so they must no longer be
  // listed.
  step.assignmentType = "initiator";
  EXPECT_TRUE(_stepAssignmentTargets(step).empty());
}

}  // namespace
