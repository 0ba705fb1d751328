// The rules of the workflow panel on a record's page and of the workflow instance page: the state colour,
// the panel's subtitle, the page's row texts and which transitions reload the stock figures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/shared/widgets/workflow_object_panel.hpp"
#include "screens/workflows/workflow_detail_screen.hpp"

namespace {

using json = nlohmann::json;

// Names are matched whatever their case, but the text must match as a whole: nothing is trimmed,
// and whatever fails to match becomes slate rather than an error.
TEST(WorkflowPanel, TheStateColourTakesFiveNamesInAnyCaseAndSixHexDigitsElseSlate) {
  const ui::Color slate = ui::Color::rgb(0x64748B);
  // The five names map to fixed shades, so green equals #10B981 and not the pure green of the
  // name. Orange is a colour but not one of the five. The hash is required, so 10B981 alone is
  // refused, and a space before green or after #10B981 is enough to end in slate.
  const std::vector<std::pair<std::string, ui::Color>> cases{
      {"green", ui::Color::rgb(0x10B981)},  {"Green", ui::Color::rgb(0x10B981)}, {"GREEN", ui::Color::rgb(0x10B981)},
      {"yellow", ui::Color::rgb(0xF59E0B)}, {"red", ui::Color::rgb(0xEF4444)},   {"purple", ui::Color::rgb(0x7C3AED)},
      {"blue", ui::Color::rgb(0x2564EB)},   {"#10b981", ui::Color::rgb(0x10B981)}, {"#10B981", ui::Color::rgb(0x10B981)},
      {" green", slate},                    {"", slate},                          {"orange", slate},
      {"#0F0", slate},                      {"#FF10B981", slate},                 {"10B981", slate},
      {"#10B98G", slate},                   {"#10B981 ", slate},
  };
  for (const auto& [text, colour] : cases) {
    const ui::Color got = workflowStateColor(text);
    EXPECT_TRUE(got.r == colour.r && got.g == colour.g && got.b == colour.b && got.a == 255) << '"' << text << '"';
  }
}

// Parts are joined after the blank ones are removed, which is why no case shows a leading,
// trailing or doubled separator.
TEST(WorkflowPanel, TheSubtitleLeavesOutBlankPartsAndCountsTheActions) {
  // Its content does not matter to the subtitle, which uses the number of transitions; the same
  // object can therefore stand in the list twice.
  const json transition{{"name", "Approve"}};
  struct Case {
    const char* name;
    json answer;
    std::string subtitle;
  };
  // The number decides the wording: two transitions read 2 actions available, one reads 1 action
  // available, and none leaves the part out instead of showing a zero. A definition name of two
  // spaces is treated like an empty one, so the third case begins directly with its action count.
  // Missing flags read as false and add nothing, so an empty answer gives an empty subtitle.
  const std::vector<Case> cases{
      {"everything", {{"definition_name", "Purchase approval"}, {"current_state_name", "Pending approval"},
                      {"available_transitions", {transition, transition}}, {"is_overdue", true}},
       "Purchase approval - Pending approval - 2 actions available - Overdue"},
      {"one action", {{"definition_name", "Purchase approval"}, {"current_state_name", "Pending"},
                      {"available_transitions", {transition}}},
       "Purchase approval - Pending - 1 action available"},
      {"blank names leave no doubled separator", {{"definition_name", "  "}, {"current_state_name", ""},
                                                   {"available_transitions", {transition}}, {"is_overdue", true}},
       "1 action available - Overdue"},
      {"a finished run says so", {{"definition_name", "Purchase approval"}, {"current_state_name", "Approved"},
                                  {"is_completed", true}},
       "Purchase approval - Approved - Completed"},
      {"nothing at all", json::object(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workflowInstanceSubtitle(WorkflowInstance::fromJson(c.answer)), c.subtitle) << c.name;
  }
}

// Queries are compared by value, and the instances provider shares one entry between equal
// queries. A host page that builds its query with any field different would invalidate another
// entry and leave the panel showing old data.
TEST(WorkflowPanel, ItsQueryIsTheOneAHostPageInvalidates) {
  // The number 7 turns into the text "7", and both page and page size are 1, so the panel asks for
  // a single instance.
  EXPECT_EQ(workflowPanelQuery("purchase_order", "purchaseorder", 7),
            (WorkflowInstanceQuery{.workflowType = "purchase_order", .objectId = "7", .model = "purchaseorder", .page = 1,
                                   .pageSize = 1}));
}

TEST(WorkflowDetailPage, TransitionsOnStockWorkflowsReloadTheStockFigures) {
  struct Case {
    // Null marks a row whose answer has no definition key; such a row can match through the
    // definition name alone.
    json definition;  // none: no nested definition
    std::string definitionName;
    bool reloads;
  };
  // Either the type or the name is enough: stock_transfer matches although Transfer approval has
  // no matching word, and Stock count sign-off matches without any type. The two use different
  // spellings of goods receipt, the type with an underscore and the name with a space, and neither
  // accepts the other's form. The name may hold its word anywhere and in any case, as Main
  // WAREHOUSE release does, while STOCK_TRANSFER as a type does not match.
  const std::vector<Case> cases{
      {{{"workflow_type", "stock_transfer"}}, "Transfer approval", true},
      {{{"workflow_type", "warehouse_move"}}, "", true},
      {{{"workflow_type", "goods_receipt"}}, "", true},
      {nullptr, "Goods Receipt Approval", true},
      {nullptr, "Main WAREHOUSE release", true},
      {nullptr, "Stock count sign-off", true},
      {{{"workflow_type", "purchase_order"}}, "Purchase approval", false},
      // The type is matched as it stands, the name in lower case.
      {{{"workflow_type", "STOCK_TRANSFER"}}, "Approval", false},
      {{{"workflow_type", "goods receipt"}}, "", false},
      {nullptr, "goods_receipt approval", false},
      {nullptr, "", false},
  };
  for (const auto& c : cases) {
    json answer{{"definition_name", c.definitionName}};
    // The key is left out instead of being set to null, so these rows test an answer that never
    // mentions a definition.
    if (!c.definition.is_null()) answer["definition"] = c.definition;
    EXPECT_EQ(workflow_detail::movesStock(WorkflowInstance::fromJson(answer)), c.reloads)
        << answer.dump();
  }
}

TEST(WorkflowDetailPage, RowsJoinTheirPartsAndNameWhatIsMissing) {
  // Two gaps at once: there is no transition name and no state to come from. The title falls back
  // to a general text, and the missing side of the arrow becomes a dash so that the direction
  // stays readable.
  const WorkflowLog onlyTo = WorkflowLog::fromJson({{"to_state", {{"name", "Approved"}}}, {"performed_by_email", "ann@shop.test"}});
  EXPECT_EQ(workflow_detail::historyTitle(onlyTo), "State changed");
  EXPECT_EQ(workflow_detail::historyLine(onlyTo), "- -> Approved - ann@shop.test");
  // With both a name and an e-mail the name alone is shown, and the comment comes last.
  const WorkflowLog full = WorkflowLog::fromJson({{"transition_name", "Approve"}, {"from_state", {{"name", "Pending"}}},
                                                  {"to_state", {{"name", "Approved"}}}, {"performed_by_name", "Ann"},
                                                  {"performed_by_email", "ann@shop.test"}, {"comment", "Fine"}});
  EXPECT_EQ(workflow_detail::historyTitle(full), "Approve");
  EXPECT_EQ(workflow_detail::historyLine(full), "Pending -> Approved - Ann - Fine");
  // With neither state known the whole arrow part goes, rather than leaving a dash on both sides.
  EXPECT_EQ(workflow_detail::historyLine(WorkflowLog::fromJson(json::object())), "");

  EXPECT_EQ(workflow_detail::escalationLine(WorkflowEscalation::fromJson({{"level", 2}, {"reason", "Late"}})), "Level 2 - Late");
  // The reason is missing, so the line ends after the person, with no separator left over.
  EXPECT_EQ(workflow_detail::delegationLine(WorkflowDelegation::fromJson({{"delegated_by_email", "bo@shop.test"}})),
            "By bo@shop.test");
  EXPECT_EQ(workflow_detail::commentLine(WorkflowComment::fromJson({{"author_email", "cy@shop.test"}})), "cy@shop.test");

  // An empty answer still carries the default priority normal, yet the header line stays empty, so
  // that default is not shown here.
  EXPECT_EQ(workflow_detail::headerLine(WorkflowInstance::fromJson(json::object())), "");
  EXPECT_EQ(workflow_detail::headerLine(WorkflowInstance::fromJson({{"assigned_to_email", "bo@shop.test"}})),
            "Assigned to bo@shop.test");
}

TEST(WorkflowDetailPage, TimesAreLocalYearMonthDayHourMinute) {
  // The expected text depends on the zone, so the test fixes one. The C library takes up a changed
  // TZ when tzset runs, which is why the call follows directly.
  setenv("TZ", "Indian/Mauritius", 1);  // four hours ahead of UTC, no summer time
  tzset();
  // sys_days counts in UTC. 21:07 plus four hours is 01:07 on the next day, so the date must move
  // from the 5th to the 6th too; a conversion of the hour alone would fail.
  const Timestamp at = std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + std::chrono::hours{21} + std::chrono::minutes{7};
  EXPECT_EQ(workflow_detail::dateTimeText(at), "2026-03-06 01:07");
  // No time gives an empty text here, where the audit log's formatDateTime gives a dash.
  EXPECT_EQ(workflow_detail::dateTimeText(std::nullopt), "");
}

}  // namespace
