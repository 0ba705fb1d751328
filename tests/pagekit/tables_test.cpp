/*
 * Covers what lists and tables share: word search over record values, filter chips built from the
 * records, the pagination bar, and a table that scrolls both ways. Search and filter are tested as
 * plain functions first and then through a list widget, where the chosen chip and the typed text
 * act together on the rows shown. Table tests keep a scroll controller outside the tree, so the
 * sideways position can be read after taps and wheel movement.
 */
#include "core/components/filtered_list.hpp"
#include "core/components/table_card.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "testing/tester.hpp"
#include "ui/scrollbar.hpp"

namespace find = ui::testing::find;

TEST(ListSearchTest, EveryWordMustOccurInTheJoinedValues) {
  struct Case {
    std::string query;
    ListSearchValues values;
    bool matches;
  };
  // Case and word order do not matter, and a query of spaces matches everything. A null or empty
  // optional among the values does no harm, and numbers are searched as their text, so "12.5"
  // finds 12.5. A record with no values matches no real word.
  const std::vector<Case> cases{
      {"   ", {"anything"}, true},
      {"pen 07", {"Blue Pen", "0991 07 12"}, true},
      {"pen blu", {"Blue Pen"}, true},
      {"PEN", {"blue pen"}, true},
      {"pen red", {"Blue Pen"}, false},
      {"12.5", {nullptr, "Item", 12.5}, true},
      {"42", {std::optional<std::string>{}, 42}, true},
      {"e p", {"Blue", "Pen"}, true},  // words may span the joining space
      {"x", {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(listMatches(c.query, c.values), c.matches) << c.query;
}

TEST(ListSearchTest, FiltersFromKeysAndLabels) {
  // Blank keys are skipped and repeats collapse into the first one, so seven entries leave three
  // filters in order of first appearance.
  const std::vector<std::string> statuses{"paid", " ", "open", "paid", "", "open ", "open"};
  const auto filters = listFiltersBy<std::string>(statuses, [](const std::string& s) { return s; });
  ASSERT_EQ(filters.size(), 3u);  // keys compare untrimmed: "open " is its own
  EXPECT_EQ(filters[0].label, "paid");
  EXPECT_EQ(filters[1].label, "open");
  EXPECT_EQ(filters[2].label, "open ");
  EXPECT_TRUE(filters[1].test("open"));
  EXPECT_FALSE(filters[1].test("open "));
  // Underscores become spaces, the ends are trimmed and the first letter is raised, so a key made
  // only of underscores ends up empty.
  EXPECT_EQ(listLabel("on_hold"), "On hold");
  EXPECT_EQ(listLabel(""), "");
  EXPECT_EQ(listLabel("___"), "");
  EXPECT_EQ(listLabel("_draft_"), "Draft");
}

namespace {

struct Item {
  std::string name;
  std::string status;
};

// Search looks at the name alone, while the chips come from the statuses of the same items. A word
// that occurs only in a status therefore finds nothing.
ui::Node itemList(const std::vector<Item>& items) {
  return FilteredList<Item>{.items = items,
                            .searchTexts = [](const Item& i) { return ListSearchValues{i.name}; },
                            .builder = [](ui::BuildContext&, const std::vector<Item>& shown) -> ui::Node {
                              ui::Nodes rows;
                              // The prefix "row " sets these texts apart from chips and search
                              // box, so the test can count the visible records by it.
                              for (const auto& i : shown) rows.push_back(ui::Text{.text = "row " + i.name});
                              return ui::Column{.children = rows};
                            },
                            .searchHint = "Search items",
                            .filters = listFiltersBy<Item>(items, [](const Item& i) { return i.status; })};
}

}  // namespace

TEST(FilteredListTest, ChipCountsFollowTheSearchAndShowEverythingResets) {
  const std::vector<Item> items{{"Blue pen", "open"}, {"Red pen", "paid"}, {"Stapler", "open"}};
  ui::testing::Tester t({900, 700});
  t.pumpView(itemList(items));
  EXPECT_TRUE(t.exists(find::text("All 3")));
  EXPECT_TRUE(t.exists(find::text("open 2")));
  // The chip is found by its whole text, count included, and that text changes as soon as the
  // search changes.
  t.tap(find::text("open 2"));
  t.pump();
  EXPECT_EQ(t.count(find::textContaining("row ")), 2u);
  // "red" matches only the paid item while the "open" chip is still selected, so together they
  // leave no row.
  t.enterText(find::hint("Search items"), "red");
  t.pump();
  // The selected filter stays; its count follows the search and it stays at 0.
  EXPECT_TRUE(t.exists(find::text("open 0")));
  EXPECT_TRUE(t.exists(find::text("paid 1")));
  EXPECT_TRUE(t.exists(find::text("Nothing matches that.")));
  t.tap(find::text("Show everything"));
  t.pump();
  // All three rows return only if the search text and the selected chip are both cleared.
  EXPECT_EQ(t.count(find::textContaining("row ")), 3u);
  EXPECT_TRUE(t.exists(find::text("All 3")));
  t.enterText(find::hint("Search items"), "pen");
  t.pump();
  t.tap(find::tooltip("Clear"));
  t.pump();
  // The clear button is pressed with no chip selected, so emptying the search is enough to bring
  // every row back.
  EXPECT_EQ(t.count(find::textContaining("row ")), 3u);
  // No records at all: the builder alone, no search box.
  t.pumpView(itemList({}));
  EXPECT_FALSE(t.exists(find::hint("Search items")));
  // A chip whose test passes for no record at all is hidden.
  auto result = filterList<Item>(items, [](const Item& i) { return ListSearchValues{i.name}; },
                                 {{.label = "void", .test = [](const Item&) { return false; }}}, "", std::nullopt);
  EXPECT_TRUE(result.chips.empty());
  result = filterList<Item>(items, [](const Item& i) { return ListSearchValues{i.name}; },
                            {{.label = "void", .test = [](const Item&) { return false; }}}, "", std::string("void"));
  // The selected chip stays so that the user can see and undo it. Two chips come back although one
  // filter was passed in, and the list itself is empty because the test rejects every item.
  ASSERT_EQ(result.chips.size(), 2u);  // unless it is the selected one
  EXPECT_TRUE(result.visible.empty());
}

TEST(PaginationTest, SummaryAndButtons) {
  EXPECT_EQ(paginationSummary(1, 0, 0, 20, false, "orders"), "No orders");
  // Page 2 with 20 a page starts at 1 * 20 + 1 = 21 and ends at 40.
  EXPECT_EQ(paginationSummary(2, 7, 135, 20, false, "orders"), "21-40 of 135");
  // The plus sign says that more records exist than have been counted so far.
  EXPECT_EQ(paginationSummary(1, 1, 20, 20, true, "orders"), "1-20 of 20+");
  // Page 9 of 7 is read as page 7, which starts at 121 and ends at the total of 135, not at 140.
  EXPECT_EQ(paginationSummary(9, 7, 135, 20, false, "orders"), "121-135 of 135");  // beyond the count: the last page

  std::vector<int> pages;
  int more = 0;
  // The callbacks write to the two variables above by reference, so a test can tell a page change
  // from a request for more records.
  auto bar = [&](int page, int count, bool hasMore, bool loading) {
    return TablePaginationBar{.currentPage = page, .pageCount = count, .totalCount = count * 20, .pageSize = 20,
                              .hasMore = hasMore, .isLoading = loading, .itemWord = "orders",
                              .onPageChanged = [&](int p) { pages.push_back(p); }, .onLoadMore = [&] { ++more; }};
  };
  ui::testing::Tester t({1280, 720});
  // On the last page with more to fetch, the next button asks for more records and reports no page
  // change.
  t.pumpView(bar(3, 3, true, false));
  EXPECT_TRUE(t.exists(find::text("Page 3 of 3")));
  t.tap(find::tooltip("Next page"));
  EXPECT_EQ(more, 1);
  EXPECT_TRUE(pages.empty());
  t.pumpView(bar(2, 3, false, true));  // loading: chevrons off, numbers still answer
  t.tap(find::tooltip("Next page"));
  t.tap(find::tooltip("Previous page"));
  t.tap(find::text("3"));
  // Had either chevron answered during loading, its page would stand in the list beside the 3.
  EXPECT_EQ(pages, std::vector<int>{3});
  // A 0 in the window marks a gap in the page numbers, here between 2 and 8; it is not a page.
  EXPECT_EQ(ui::pageWindow(1, 8), (std::vector<int>{1, 2, 0, 8}));
}

TEST(DataTableScrollTest, ScrollsBothWaysWithBarsAndDetailRowsOpen) {
  std::vector<AppDetailRow> rows;
  int opened = -1;
  for (int r = 0; r < 200; ++r) {
    ui::Nodes cells;
    for (int c = 0; c < 12; ++c) cells.push_back(ui::Text{.text = fmt::format("r{}c{}", r, c)});
    // The row number is captured by value, so each row reports itself when tapped; by reference
    // they would all share a loop variable that is gone by then. Only row 1 is given a colour of
    // its own.
    rows.push_back(appDetailRow(std::move(cells), [&opened, r] { opened = r; }, r == 1 ? std::optional(ui::Color::rgb(0xFEF3C7)) : std::nullopt));
  }
  std::vector<ui::DataColumn> columns;
  for (int c = 0; c < 12; ++c) columns.push_back({.label = fmt::format("Column {}", c), .width = 120});
  // Declared before the tester so that it is destroyed after it; the table holds a pointer to this
  // controller.
  ui::ScrollController sideways;
  ui::testing::Tester t({900, 600});
  // Twelve columns of 120 make the 1440 asked for, well over the 900 window, so there is a
  // sideways extent to scroll. With 200 rows there is a vertical one too, hence two scrollbars.
  t.pumpView(TableCard{.child = AppDataTableScroll{.table = detailRowsTable(columns, std::move(rows)),
                                                   .horizontalController = &sideways, .minTableWidth = 1440}});
  t.pumpAndSettle();
  EXPECT_EQ(t.count(find::type<ui::Scrollbar>()), 2u);
  EXPECT_GT(sideways.maxExtent(), 0);
  t.tap(find::text("r2c0"));
  EXPECT_EQ(opened, 2);
  // A vertical wheel moves the rows; the header and the sideways position stay.
  const double headerY = t.rectOf(find::text("Column 0")).y;
  t.scroll(find::text("r3c0"), {0, 1000});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("r2c0")));
  EXPECT_EQ(t.rectOf(find::text("Column 0")).y, headerY);
  EXPECT_EQ(sideways.offset(), 0);
  // The wheel is turned over the header this time, which shows that it also moves the table
  // sideways.
  t.scroll(find::text("Column 0"), {300, 0});
  t.pumpAndSettle();
  EXPECT_EQ(sideways.offset(), 300);
  // With nothing to scroll there is no thumb. In the second call 500 of 1000 is visible on a track
  // of 400, so the thumb is 200 long, and at the far end it starts at 200.
  EXPECT_EQ(ui::scrollThumb(0, 0, 500, 500), ui::ScrollThumb{});
  EXPECT_EQ(ui::scrollThumb(500, 500, 500, 400), (ui::ScrollThumb{200, 200}));
}

// A table given less room than the window (a page beside a sidebar) fills that room when its columns fit
// there, and scrolls sideways only when they do not.
TEST(DataTableScrollTest, ATableBesideASidebarFillsItsRoomWhenItsColumnsFit) {
  for (const auto& [count, scrolls] : {std::pair{5, false}, std::pair{12, true}}) {
    std::vector<ui::DataColumn> columns;
    std::vector<AppDetailRow> rows;
    ui::Nodes cells;
    for (int c = 0; c < count; ++c) {
      // No width is set and no minimum table width is given, so the table has to work out for
      // itself whether its columns fit.
      columns.push_back({.label = fmt::format("Column {}", c)});
      cells.push_back(ui::Text{.text = fmt::format("c{}", c)});
    }
    rows.push_back(appDetailRow(std::move(cells), [] {}));
    ui::ScrollController sideways;
    ui::testing::Tester t({1280, 720});
    // The page is 1000 wide in a window of 1280. A table that measured itself by the window would
    // run 280 past the page.
    t.pumpView(ui::Align{.alignment = ui::alignment::topRight,
                         .child = ui::SizedBox{.key = "page", .width = 1000, .height = 400,
                                               .child = AppDataTableScroll{.table = detailRowsTable(columns, std::move(rows)),
                                                                           .horizontalController = &sideways}}});
    t.pumpAndSettle();
    SCOPED_TRACE(count);
    EXPECT_EQ(sideways.maxExtent() > 0, scrolls);
    if (!scrolls) {
      // With five columns the last header must end inside the page; with twelve it may lie beyond
      // the edge and is reached by scrolling.
      EXPECT_LE(t.rectOf(find::text(fmt::format("Column {}", count - 1))).right(), t.rectOf(find::key("page")).right());
    }
  }
}
