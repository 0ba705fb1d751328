/*
 * Checks the numbers shown beside navigation entries and the search that narrows the entries.
 * Counts come from a NavCounts value or from a workflow summary in JSON; they are matched to
 * items, totalled per group and shortened to a label. Several tests pick groups from the shared
 * table by position, so the indexes 0, 1 and 9 depend on the table's order.
 */
#include "app/shell/navigation_badges.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(NavigationBadges, CountsByBadgeKeyAndGroupTotal) {
  const shell::NavCounts counts{.cart = 2, .lowStock = 5, .workflows = 0, .notifications = 7};
  const auto& inventory = shell::navGroups()[1];
  int withBadge = 0;
  for (const auto& item : inventory.items) {
    if (auto count = shell::badgeCountFor(item, counts)) {
      EXPECT_EQ(item.label, "Low Stock");
      EXPECT_EQ(*count, 5);
      ++withBadge;
    }
  }
  EXPECT_EQ(withBadge, 1);
  EXPECT_EQ(shell::groupBadgeTotal(inventory, counts), 5);
  // A count of 0 gives no badge.
  EXPECT_EQ(shell::groupBadgeTotal(shell::navGroups()[9], counts), 0);
}

TEST(NavigationBadges, LabelsAreCapped) {
  // The second argument is the first count that no longer fits: with 10, a 9 stays "9" and a 10
  // becomes "9+".
  EXPECT_EQ(shell::badgeLabel(9, 10), "9");
  EXPECT_EQ(shell::badgeLabel(10, 10), "9+");
  EXPECT_EQ(shell::badgeLabel(99, 100), "99");
  EXPECT_EQ(shell::badgeLabel(100, 100), "99+");
}

TEST(NavigationBadges, WorkflowOpenCountReadsEveryShape) {
  // A null open_count gives way to total_open, where 2.9 is cut to 2. Without either, the counts
  // of the states are added up: 2 + 1.5 gives 3. Entries of the wrong type add nothing.
  const std::pair<json, int> cases[]{
      {json{{"open_count", 3}}, 3},
      {json{{"open_count", nullptr}, {"total_open", 2.9}}, 2},
      {json{{"by_workflow_type",
             {{"a", {{"states", json::array({{{"count", 2}}, {{"name", "x"}}})}}},
              {"b", {{"states", json::array({{{"count", 1.5}}, "text"})}}},
              {"c", "not an object"}}}},
       3},
      {json::object(), 0},
      {json{{"open_count", "4"}}, 0},
      {json::array(), 0},
  };
  for (const auto& [summary, expected] : cases) EXPECT_EQ(shell::workflowOpenCount(summary), expected) << summary;
}

TEST(NavigationBadges, SearchNarrowsGroupsAndItems) {
  const auto& groups = shell::navGroups();
  const std::vector<shell::NavGroup> some{groups[0], groups[1], groups[9]};
  EXPECT_EQ(shell::filteredGroups(some, "   "), some);
  const auto dashboards = shell::filteredGroups(some, "dAsHbOaRd");
  ASSERT_EQ(dashboards.size(), 2u);
  EXPECT_EQ(dashboards[0].items.size(), 1u);
  EXPECT_EQ(dashboards[1].items.front().label, "Dashboard");
  const auto byGroup = shell::filteredGroups(some, " approv");
  ASSERT_EQ(byGroup.size(), 1u);
  EXPECT_EQ(byGroup[0].items.size(), 2u);
  EXPECT_TRUE(shell::filteredGroups(some, "zzz").empty());
}

}  // namespace
