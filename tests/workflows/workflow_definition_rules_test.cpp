// The rules of the workflow definition dialogs: state keys as stored and their validator, escalation
// hours as typed, and the assignment-type and step-type lists the drop-downs offer.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "screens/workflows/workflow_definition_dialogs.hpp"
#include "screens/workflows/workflow_form_parts.hpp"
#include "screens/workflows/workflow_types.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;

// Keeps the list's order and drops the labels, so a comparison against it fails on a missing,
// extra or reordered value but not on a changed label. Labels are checked separately through whole
// entries.
std::vector<std::string> valuesOf(const std::vector<_WorkflowTypeOption>& list) {
  std::vector<std::string> values;
  for (const auto& entry : list) values.push_back(entry.value);
  return values;
}

// Each row pairs the typed text with the key it normalises to and the validator's answer. The
// validator accepts text that equals its key once outer spaces are gone, so "  draft  " passes
// while "Draft" is refused, even though both normalise to "draft".
TEST(WorkflowDefinitionRules, StateKeysNormaliseAndTheValidatorRefusesWhatWouldChange) {
  struct Case {
    std::string typed;
    std::string key;
    std::optional<std::string> message;
  };
  const std::string lowercase = "Use lowercase letters, numbers, and underscores";
  // A run of other characters collapses to one underscore and underscores at the ends drop off:
  // "On Hold!! (2)" becomes "on_hold_2". When nothing is left the key falls back to "state", so it
  // is never empty. Blank text gets "Required", but "___" gets the character message because
  // something was typed.
  const std::vector<Case> cases{
      {"draft", "draft", std::nullopt},
      {"  draft  ", "draft", std::nullopt},
      {"in_review_2", "in_review_2", std::nullopt},
      {"Draft", "draft", lowercase},
      {"in review", "in_review", lowercase},
      {"a__b", "a_b", lowercase},
      {"_draft_", "draft", lowercase},
      {"On Hold!! (2)", "on_hold_2", lowercase},
      {"caf\u00e9", "caf", lowercase},
      {"___", "state", lowercase},
      {"", "state", "Required"},
      {"   ", "state", "Required"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_normalizeKey(c.typed), c.key) << '"' << c.typed << '"';
    EXPECT_EQ(_stateKeyValidator(c.typed), c.message) << '"' << c.typed << '"';
  }
  EXPECT_EQ(requiredValidator(" x "), std::nullopt);
}

TEST(WorkflowDefinitionRules, EscalationHoursAreWholeNumbersOrAFieldMessage) {
  const std::string message = "Enter whole hours, such as 12";
  // Blank input gives neither hours nor an error, which keeps it distinct from "0", a real value
  // of zero hours. "12.0" is refused although it is whole, and the twenty-digit number is refused
  // because it does not fit 64 bits.
  const std::vector<std::pair<std::string, _EscalationHoursInput>> cases{
      {"12", {.hours = 12}},
      {" 48 ", {.hours = 48}},
      {"0", {.hours = 0}},
      {"", {}},
      {"   ", {}},
      {"1.5", {.error = message}},
      {"12.0", {.error = message}},
      {"twelve", {.error = message}},
      {"12h", {.error = message}},
      {"99999999999999999999", {.error = message}},
  };
  for (const auto& [typed, read] : cases) EXPECT_EQ(_readEscalationHours(typed), read) << '"' << typed << '"';

  // Hours are read under the business's separators: a grouped thousand reads, a fraction does not.
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : wholeCases()) {
      // An empty result from the shared case means the text is no whole number under this
      // convention, so the field message is expected. The same text can therefore read as hours
      // under one convention and fail under another.
      const _EscalationHoursInput expected = c.under(convention)
                                                 ? _EscalationHoursInput{.hours = static_cast<std::int64_t>(*c.under(convention))}
                                                 : _EscalationHoursInput{.error = message};
      EXPECT_EQ(_readEscalationHours(c.text), expected) << c.text << " under " << nameOf(convention);
    }
  }
}

TEST(WorkflowDefinitionRules, AssignmentTypeListsDropLegacyRolesUnlessCurrentAndAppendWhatIsMissing) {
  const std::vector<std::string> fixed{"positions", "users", "groups", "initiator", "department_manager", "metadata_user",
                                       "any_allowed"};
  // Without server options the fixed list stands, and neither a current value already in it nor an
  // empty one adds an entry.
  EXPECT_EQ(valuesOf(_assignmentTypeDropdownOptions(nullptr, "groups")), fixed);
  EXPECT_EQ(valuesOf(_assignmentTypeDropdownOptions(nullptr, "")), fixed);

  auto legacy = _assignmentTypeDropdownOptions(nullptr, "roles");
  ASSERT_EQ(legacy.size(), 8u);
  EXPECT_EQ(legacy.back(), (_WorkflowTypeOption{"roles", "Legacy user-type roles"}));
  // A value with no known label is still offered, shown with its underscores turned into spaces.
  EXPECT_EQ(_assignmentTypeDropdownOptions(nullptr, "cost_centre_owner").back(),
            (_WorkflowTypeOption{"cost_centre_owner", "cost centre owner"}));

  // The server's types replace the fixed ones; its "roles" only shows for a step that has it.
  const auto offered = WorkflowAssignmentOptions::fromJson(
      {{"assignment_types", json::array({{{"value", "roles"}, {"label", "Roles"}}, {{"value", "users"}, {"label", "People"}}})}});
  EXPECT_EQ(_assignmentTypeDropdownOptions(&offered, "users"), (std::vector<_WorkflowTypeOption>{{"users", "People"}}));
  // Here "roles" keeps the server's label and first place; the legacy label is only for a list
  // that lacks it.
  EXPECT_EQ(_assignmentTypeDropdownOptions(&offered, "roles"),
            (std::vector<_WorkflowTypeOption>{{"roles", "Roles"}, {"users", "People"}}));
  // The server's list lacks "initiator", so it is appended with its built-in label and the step's
  // current choice stays selectable.
  EXPECT_EQ(_assignmentTypeDropdownOptions(&offered, "initiator").back(), (_WorkflowTypeOption{"initiator", "Initiator"}));

  EXPECT_EQ(_assignmentTypeLabel("roles"), "roles");
  EXPECT_EQ(_assignmentTypeLabel("users"), "Specific Users");
}

TEST(WorkflowDefinitionRules, StepTypeListsAppendTheCurrentTypeWithItsLabel) {
  EXPECT_EQ(valuesOf(_stepTypeOptions(nullptr, "task")),
            (std::vector<std::string>{"start", "task", "approval", "review", "notification", "end"}));
  // The capital in "Auto approval" comes from a known label; an unknown type such as
  // "final_sign_off" only has its underscores replaced.
  EXPECT_EQ(_stepTypeOptions(nullptr, "auto_approval").back(), (_WorkflowTypeOption{"auto_approval", "Auto approval"}));
  EXPECT_EQ(_stepTypeOptions(nullptr, "final_sign_off").back(), (_WorkflowTypeOption{"final_sign_off", "final sign off"}));
  const auto offered = WorkflowAssignmentOptions::fromJson(
      {{"step_types", json::array({{{"value", "auto_approval"}, {"label", "Automatic"}}})}});
  // A current type the server already offers is not appended a second time.
  EXPECT_EQ(_stepTypeOptions(&offered, "auto_approval"), (std::vector<_WorkflowTypeOption>{{"auto_approval", "Automatic"}}));
}

TEST(WorkflowDefinitionRules, WorkflowTypesKnowTheirLabelsAndContentTypes) {
  // Adding or removing a workflow type means updating this count.
  EXPECT_EQ(_workflowTypeOptions().size(), 14u);
  EXPECT_EQ(_workflowTypeOptions().front(), (_WorkflowTypeOption{"custom", "Custom"}));
  EXPECT_EQ(_workflowTypeLabel("pos_cash_movement"), "Drawer Cash Log");
  // An unknown workflow type comes back unchanged, underscores included, unlike the assignment and
  // step lists above.
  EXPECT_EQ(_workflowTypeLabel("goods_receipt"), "goods_receipt");
  EXPECT_EQ(_contentTypeFor("pos_cash_movement"), (_WorkflowContentType{"pos_sessions", "cashmovement"}));
  EXPECT_EQ(_contentTypeFor("custom"), std::nullopt);
  // An unknown type and "custom" both give no content type, so an empty result does not tell them
  // apart.
  EXPECT_EQ(_contentTypeFor("goods_receipt"), std::nullopt);
}

}  // namespace
