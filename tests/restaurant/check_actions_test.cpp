// The check screen's More menu by kind and status, the lines a split ticks, the free tables of a move, the
// page a split check opens on, and the guests a seated table starts with.

#include <gtest/gtest.h>

#include "screens/verticals/restaurant/check_actions.hpp"
#include "screens/verticals/restaurant/restaurant_seating.hpp"

namespace {

// Reduces the entries to their keys in menu order, so one comparison checks both which entries are
// there and where they stand.
std::vector<std::string> keysOf(const std::vector<CheckMoreEntry>& entries) {
  std::vector<std::string> keys;
  for (const CheckMoreEntry& entry : entries) keys.push_back(entry.key);
  return keys;
}

TEST(CheckMoreMenu, EntriesFollowTheKindTheStatusAndTheRestaurantModule) {
  struct Case {
    const char* type;
    bool atTable;
    const char* status;
    bool restaurant;
    std::vector<std::string> keys;
  };
  // A tab gets transfer only with the restaurant module, while a table keeps it without. A
  // takeaway never gets it, tabs have no guests entry, and reopen comes with a billed status, just
  // before void.
  const std::vector<Case> cases{
      {"table", true, "open", true, {"customer", "guests", "transfer", "split", "merge", "void"}},
      {"table", true, "billed", false, {"customer", "guests", "transfer", "split", "merge", "reopen", "void"}},
      {"takeaway", false, "open", true, {"customer", "guests", "split", "merge", "void"}},
      {"tab", false, "open", true, {"customer", "transfer", "split", "merge", "void"}},
      {"tab", false, "billed", false, {"customer", "split", "merge", "reopen", "void"}},
  };
  for (const Case& c : cases) {
    ServiceCheck check;
    check.checkType = c.type;
    check.status = c.status;
    if (c.atTable) check.table = 3;
    EXPECT_EQ(keysOf(checkMoreEntries(check, c.restaurant)), c.keys) << c.type << " " << c.status;
  }
  ServiceCheck linked;
  linked.checkType = "table";
  linked.customerId = 5;
  const auto entries = checkMoreEntries(linked, true);
  EXPECT_EQ(entries.front().text, "Change the customer");
  EXPECT_TRUE(entries.back().danger);
  EXPECT_EQ(entries.back().text, "Void the whole check");
  // No module list at all counts as the restaurant being active; a list that lacks it does not.
  EXPECT_TRUE(restaurantModuleActive(std::nullopt));
  EXPECT_FALSE(restaurantModuleActive(std::set<std::string>{"bar"}));
}

TEST(CheckMoreMenu, SeatsTickExactlyTheirLinesAndOtherwiseTheHandPickedOnes) {
  std::vector<CheckItem> live(4);
  // Ids run from 1 to 4, one above the index, so the expected sets below read as line numbers.
  for (std::size_t i = 0; i < live.size(); ++i) live[i].id = static_cast<std::int64_t>(i + 1);
  live[0].seat = 2;
  live[1].seat = 2;
  live[2].seat = 1;  // line 4 has no seat
  struct Case {
    std::set<int> seats;
    std::set<std::int64_t> byHand;
    std::set<std::int64_t> ticked;
  };
  for (const Case& c : {Case{{}, {3, 4}, {3, 4}}, Case{{2}, {3, 4}, {1, 2}}, Case{{1, 2}, {}, {1, 2, 3}}, Case{{7}, {4}, {}}}) {
    EXPECT_EQ(splitTickedLines(live, c.seats, c.byHand), c.ticked);
  }
  ServiceCheck check;
  check.items = live;
  // A voided line must not offer its seat 5. The seats 2, 2 and 1 of the live lines come out once
  // each and sorted.
  CheckItem gone;
  gone.id = 9;
  gone.seat = 5;
  gone.status = "voided";
  check.items.push_back(gone);
  EXPECT_EQ(splitSeats(check), (std::vector<int>{1, 2}));
}

TEST(CheckMoreMenu, FreeTablesAndTheRouteOfASplitCheck) {
  std::vector<DiningTable> tables(3);
  // The tables are 10, 11 and 12. The check at table 10 takes that one and the tab takes none,
  // which leaves 11 and 12.
  for (std::size_t i = 0; i < tables.size(); ++i) tables[i].id = static_cast<std::int64_t>(10 + i);
  tables[1].name = "Window";
  tables[1].capacity = 6;
  std::vector<ServiceCheck> open(2);
  open[0].table = 10;  // this check's own table is not free
  open[1].checkType = "tab";
  const auto free = freeTables(tables, open);
  ASSERT_EQ(free.size(), 2u);
  EXPECT_EQ(free[0].id, 11);
  EXPECT_EQ(moveTableLabel(free[0]), "Window · 6 seats");
  // Only the id at the end changes, so a check split off a bar tab opens under the bar's path.
  EXPECT_EQ(splitCheckRoute("/verticals/bar/tabs/7", 8), "/verticals/bar/tabs/8");
  EXPECT_EQ(splitCheckRoute("/verticals/restaurant/checks/7", 8), "/verticals/restaurant/checks/8");
}

TEST(Seating, RoutesAndFirstGuestsByCapacity) {
  EXPECT_EQ(checkRoute(42), "/verticals/restaurant/checks/42");
  EXPECT_EQ(checkRoute(-3), "/verticals/restaurant/checks/-3");
  // Capacity 2 starts with one guest, 3 and 4 with two, and 30 still with two. Zero and negative
  // capacities give one, never none.
  for (const auto& [capacity, guests] : std::vector<std::pair<int, int>>{{2, 1}, {4, 2}, {30, 2}, {0, 1}, {-1, 1}, {3, 2}}) {
    EXPECT_EQ(firstGuestCount(capacity), guests) << capacity;
  }
  SeatAnswer answer{.name = "Ann"};
  EXPECT_EQ(answer.label(), "Ann");
  answer.customer = PickedCustomer{.customerId = 5, .label = "Bea Cole"};
  EXPECT_EQ(answer.label(), "Bea Cole");
}

}  // namespace
