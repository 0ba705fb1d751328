/*
 * Exercises the common page kit: header, tabs, filter chips, stats grid, horizontal scroller,
 * filter bars, floating and page action buttons, item previews, and the empty and skeleton states.
 * Layout rules are checked twice where possible, through the plain function that picks a column
 * count or form and through the measured rectangles of a pumped tree. Several tests pump a second
 * view into the same tester, so elements found before that belong to the earlier tree. Callbacks
 * write into local variables, which lets a test prove that a tap was reported, or that it was
 * ignored.
 */
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"

#include <gtest/gtest.h>

#include "testing/tester.hpp"

namespace find = ui::testing::find;

namespace {

// The keys run from "card-0" upwards; the grid test finds the first and last card by them and
// counts a row by their common prefix.
std::vector<TavrinStatCard> cards(int n) {
  std::vector<TavrinStatCard> out;
  for (int i = 0; i < n; ++i) out.push_back({.key = "card-" + std::to_string(i), .label = "Label", .value = std::to_string(i), .icon = "paid"});
  return out;
}

// The demo page of the kit: header, tabs, chips and a stats grid inside the page frame.
ui::Node demoPage(int& tab, std::vector<int>& taps) {
  // The tab index is only read here, and a tap is recorded without changing it, so "Overview"
  // stays selected however often the page is tapped. The taps vector is held by reference and must
  // outlive the pumped page.
  return TavrinPageScaffold{
      .child = ui::Column{.gap = 16,
                          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                          .children = {TavrinPageHeader{.icon = "storefront", .title = "Outlets", .subtitle = "Tills and takings",
                                                        .eyebrow = "Self-service workspace"},
                                       TavrinTabs{.selectedIndex = tab,
                                                  .onChanged = [&taps](int i) { taps.push_back(i); },
                                                  .tabs = {"Overview", "History"}},
                                       TavrinFilterChipRow{.chips = {TavrinSelectableFilterChip{.label = "Open", .selected = true, .count = 12},
                                                                     TavrinSelectableFilterChip{.label = "Closed", .count = 0}}},
                                       ui::Box{.key = "grid-box", .child = TavrinStatsGrid{.cards = cards(5)}}}}};
}

}  // namespace

TEST(StandardPageTest, DemoPageShowsHeaderTabsChipsAndAGridThatFollowsItsWidth) {
  int tab = 0;
  std::vector<int> taps;
  // The grid's width is the window less the page margins (16 each side below desktop, 28 from 1200).
  struct Case {
    double window;
    int columns;
  };
  // The sums are grid width plus margins: 752 leaves 720, the least for three columns, 372 leaves
  // 340, the least for two, and 371 leaves 339, which falls to one.
  for (const Case& c : {Case{1100 + 56, 4}, Case{720 + 32, 3}, Case{340 + 32, 2}, Case{339 + 32, 1}}) {
    ui::testing::Tester t({c.window, 900});
    t.pumpView(demoPage(tab, taps));
    t.pumpAndSettle();
    SCOPED_TRACE(c.window);
    // The header is given this text in mixed case and shows it in capitals.
    EXPECT_TRUE(t.exists(find::text("SELF-SERVICE WORKSPACE")));
    EXPECT_TRUE(t.exists(find::text("Outlets")));
    // Plain labels get the hollow circle; the selected one's is filled.
    EXPECT_EQ(t.count(find::icon("radio_button_unchecked")), 1u);
    EXPECT_EQ(t.count(find::icon("radio_button_checked")), 1u);
    EXPECT_TRUE(t.exists(find::text("Open (12)")));
    EXPECT_TRUE(t.exists(find::text("Closed")));  // a count of 0 is not shown
    // The box around the grid has no width of its own, so it reports what the page really leaves
    // for the grid.
    const double gridWidth = t.rectOf(find::key("grid-box")).width;
    EXPECT_EQ(statsGridColumns(gridWidth), c.columns);
    const ui::Rect first = t.rectOf(find::key("card-0"));
    const ui::Rect last = t.rectOf(find::key("card-4"));
    // The gaps of 12 lie only between columns. At 720 with three columns a card is (720 - 2 * 12)
    // / 3 = 232 wide.
    EXPECT_NEAR(first.width, (gridWidth - (c.columns - 1) * 12) / c.columns, 0.05);
    EXPECT_NEAR(last.width, first.width, 0.01);  // a last row that is not full keeps the card width
    // Cards with the same top as the first one form the first row. With five cards and at most
    // four columns that row is always full, while the last card may stand in a shorter one.
    const int inFirstRow = int(t.findAll(find::where([&](const ui::Element& e) {
      return e.node().key().describe().find("card-") != std::string::npos && e.globalRect().y == first.y;
    }, "first row")).size());
    EXPECT_EQ(inFirstRow, std::min(c.columns, 5));
  }
  ui::testing::Tester t({1280, 800});
  t.pumpView(demoPage(tab, taps));
  t.tap(find::text("Overview"));  // the selected tab does not react
  t.tap(find::text("History"));
  // Only the tap on the second tab is recorded, with its index 1.
  EXPECT_EQ(taps, std::vector<int>{1});
}

TEST(StandardPageTest, GridThresholdsAreInclusive) {
  EXPECT_EQ(statsGridColumns(1100), 4);
  EXPECT_EQ(statsGridColumns(1099.9), 3);
  EXPECT_EQ(statsGridColumns(720), 3);
  EXPECT_EQ(statsGridColumns(340), 2);
  EXPECT_EQ(statsGridColumns(339), 1);
  // The two extra arguments take the place of the usual 4 and 3: 1200 gives 6 columns and 800
  // gives 5.
  EXPECT_EQ(statsGridColumns(1200, 6, 5), 6);
  EXPECT_EQ(statsGridColumns(800, 6, 5), 5);
}

TEST(StandardPageTest, ChipRowWrapsUpToItsThresholdThenScrollsWithArrows) {
  auto row = [](int n) {
    ui::Nodes chips;
    for (int i = 0; i < n; ++i) chips.push_back(TavrinSelectableFilterChip{.label = "Status number " + std::to_string(i)});
    // The alignment lets the box keep its 400 width inside the 800 window instead of being
    // stretched to it.
    return ui::Align{.alignment = ui::alignment::topLeft,
                     .child = ui::Box{.width = 400, .child = TavrinFilterChipRow{.chips = chips, .scrollThreshold = 5}}};
  };
  ui::testing::Tester t({800, 600});
  // The threshold of 5 is inclusive: five chips still wrap, and the sixth switches the row to
  // scrolling.
  t.pumpView(row(5));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::type<ui::Wrap>()));
  EXPECT_FALSE(t.exists(find::type<ui::Scroll>()));
  t.pumpView(row(6));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::type<ui::Wrap>()));
  EXPECT_TRUE(t.exists(find::icon("chevron_right")));   // at the start only the right arrow
  EXPECT_FALSE(t.exists(find::icon("chevron_left")));
  // The box takes its height from the row, so 0 shows that a row without chips leaves no blank
  // band on the page.
  t.pumpView(ui::Column{.children = {ui::Box{.key = "empty", .child = TavrinFilterChipRow{}}}});
  EXPECT_EQ(t.rectOf(find::key("empty")).height, 0);
}

TEST(StandardPageTest, ArrowsFollowTheScrollPositionAndStopAtTheEnd) {
  ui::Nodes items;
  for (int i = 0; i < 12; ++i) items.push_back(ui::SizedBox{.width = 100, .height = 30});
  ui::testing::Tester t({800, 600});
  t.pumpView(ui::Align{.alignment = ui::alignment::topLeft,
                       .child = ui::Box{.width = 500, .child = TavrinHorizontalScroller{.children = items, .spacing = 10}}});
  t.pumpAndSettle();
  // The reference points into the live tree, so it may be used only until the next pumpView
  // replaces the scroller. The cast throws if the element found is of another type.
  auto& scroll = dynamic_cast<ui::ScrollElement&>(t.one(find::type<ui::Scroll>()));
  const double max = scroll.maxOffset().x;  // 12 * 100 + 11 * 10 - 500
  // Twelve items of 100 make 1200, eleven gaps of 10 add 110, and the visible 500 is taken off:
  // 810.
  EXPECT_DOUBLE_EQ(max, 810);
  t.scroll(find::type<ui::Scroll>(), {700, 0});  // scrolled by other means
  t.pumpAndSettle();
  // At 700 there is still 110 to go, so both directions are open.
  EXPECT_TRUE(t.exists(find::icon("chevron_left")));
  EXPECT_TRUE(t.exists(find::icon("chevron_right")));
  t.tap(find::icon("chevron_right"));  // 700 + 180 is past the end
  t.pumpAndSettle();
  // A full step would reach 880; the offset stops at 810 and the right arrow goes away.
  EXPECT_DOUBLE_EQ(scroll.scrollOffset().x, max);
  EXPECT_FALSE(t.exists(find::icon("chevron_right")));
  EXPECT_TRUE(t.exists(find::icon("chevron_left")));
  // A row that fits shows no arrow.
  t.pumpView(ui::Box{.width = 500, .child = TavrinHorizontalScroller{.children = {ui::SizedBox{.width = 100, .height = 30}}}});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::icon("chevron_left")));
  EXPECT_FALSE(t.exists(find::icon("chevron_right")));
  EXPECT_EQ(scrollArrowFlags(0.5, 0), ScrollArrowFlags{});
  // The same holds at the start: 100 - 180 is -80, and the target becomes 0.
  EXPECT_EQ(scrollArrowTarget(100, -180, 810), 0);
}

TEST(StandardPageTest, FilterCardAndFilterBarFollowTheirWidthRules) {
  const ui::Node card = TavrinFilterCard{.search = ui::TextField{.key = "search", .hint = "Search"},
                                         .filters = {ui::Button{.key = "filter", .label = "Status"}}};
  for (double width : {1199.0, 1200.0}) {
    ui::testing::Tester t({width, 700});
    t.pumpView(card);
    t.pumpAndSettle();
    // The two share a row when the filter begins above the search field's bottom edge; when
    // stacked, it begins at or below that edge. The switch happens at exactly 1200.
    const bool oneRow = t.rectOf(find::key("filter")).y < t.rectOf(find::key("search")).bottom();
    EXPECT_EQ(oneRow, width >= 1200) << width;
  }
  ui::testing::Tester t({700, 700});
  t.pumpView(ResponsiveFilterBar{.search = ui::TextField{.hint = "Search"}, .trailing = ui::Text{.text = "20 / page"}});
  // At 700, and without any filters, the trailing note moves into the chip row and is not lost.
  EXPECT_TRUE(t.exists(find::text("20 / page").inside(find::type<TavrinFilterChipRow>())));
}

TEST(StandardPageTest, AWideFilterBarKeepsTheSearchAFieldsWidth) {
  // Four pickers and a page note beside the search: in one line only where the search keeps its width.
  ui::Nodes filters;
  // Four pickers of 220 and the note of 120 already fill 1000 before any gaps, so at that width
  // nothing is left for the search in the same line. At 1700 some 700 remains, less the gaps.
  for (int i = 0; i < 4; ++i) filters.push_back(ui::SizedBox{.key = ui::Key("filter-" + std::to_string(i)), .width = 220, .height = 40});
  const ui::Node bar = ResponsiveFilterBar{.search = ui::TextField{.key = "search", .hint = "Search"}, .filters = filters,
                                           .trailing = ui::SizedBox{.key = "note", .width = 120, .height = 40}, .wide = true};
  for (double width : {1000.0, 1700.0}) {
    ui::testing::Tester t({width, 700});
    t.pumpView(bar);
    t.pumpAndSettle();
    // Holds in both layouts: the search is never squeezed below 280 to make room for the pickers.
    EXPECT_GE(t.rectOf(find::key("search")).width, 280) << width;
    const bool oneRow = t.rectOf(find::key("filter-0")).y < t.rectOf(find::key("search")).bottom();
    EXPECT_EQ(oneRow, width > 1500) << width;
    // The note is the trailing part, so its right edge shows whether the bar runs out of the
    // window.
    EXPECT_LE(t.rectOf(find::key("note")).right(), width) << width;
  }
}

TEST(StandardPageTest, HeaderWithoutEyebrowAndButtonsByWidth) {
  ui::testing::Tester t({1280, 720});
  // An eyebrow of spaces counts as none, which leaves the title as the only text.
  t.pumpView(TavrinPageHeader{.icon = "store", .title = "Title", .eyebrow = "   "});
  EXPECT_EQ(t.count(find::type<ui::Text>()), 1u);

  // The tooltip falls back to the label when none is given, and a blank label yields an empty one.
  // An explicit tooltip wins over the label.
  AdaptiveFloatingActionButton blank{.icon = "add", .label = "  "};
  EXPECT_EQ(blank.resolvedTooltip(), "");
  EXPECT_EQ((AdaptiveFloatingActionButton{.label = "New"}).resolvedTooltip(), "New");
  EXPECT_EQ((AdaptiveFloatingActionButton{.label = "New", .tooltip = "Create"}).resolvedTooltip(), "Create");
  // This second tester stands for a phone while the first stays at desktop width, so the same
  // button can be compared in both: icon alone at 400, icon with label at 1280.
  ui::testing::Tester phone({400, 700});
  phone.pumpView(AdaptiveFloatingActionButton{.icon = "add", .label = "New sale"});
  EXPECT_FALSE(phone.exists(find::text("New sale")));
  EXPECT_TRUE(phone.exists(find::icon("add")));
  t.pumpView(AdaptiveFloatingActionButton{.icon = "add", .label = "New sale"});
  EXPECT_TRUE(t.exists(find::text("New sale")));

  // A page action button on a desktop shows its tooltip only when it differs from its label.
  t.pumpView(PageActionButton{.icon = "download", .label = "Export", .tooltip = "Export"});
  EXPECT_FALSE(t.exists(find::tooltip("Export")));
  phone.pumpView(PageActionButton{.icon = "download", .label = "Export"});
  // No tooltip was given, yet on the phone the label is hidden and therefore serves as the
  // tooltip, so the button still has a name.
  EXPECT_TRUE(phone.exists(find::tooltip("Export")));
  EXPECT_FALSE(phone.exists(find::text("Export")));
}

TEST(StandardPageTest, ItemPreviewNamesTwoItemsAndCountsTheRest) {
  // Three names remain once the blank is dropped; two are shown and one is counted.
  EXPECT_EQ(ItemPreview::textOf({"Tea", " ", "Bread", "Milk"}, std::nullopt), "Tea · Bread  +1 more");  // blanks are not counted
  // A given total replaces the length of the list: 7 less the two names shown is 5.
  EXPECT_EQ(ItemPreview::textOf({"Tea", "Bread"}, 7), "Tea · Bread  +5 more");
  EXPECT_EQ(ItemPreview::textOf({"Tea"}, std::nullopt), "Tea");
  // Without a usable name there is no text at all, even though a total of 3 is given.
  EXPECT_EQ(ItemPreview::textOf({"", "  "}, 3), "");
}

TEST(PageStatesTest, EmptyStateButtonNeedsBothLabelAndAction) {
  ui::testing::Tester t;
  int pressed = 0;
  // A label without an action would give a button that does nothing, and an action without a label
  // one that says nothing, so either half alone draws none.
  t.pumpView(EmptyStateWidget{.title = "No products", .message = "Add one", .actionLabel = "Add"});
  EXPECT_FALSE(t.exists(find::text("Add")));
  t.pumpView(EmptyStateWidget{.title = "No products", .message = "Add one", .onAction = [&] { ++pressed; }});
  EXPECT_FALSE(t.exists(find::type<ui::Button>()));
  t.pumpView(EmptyStateWidget{.title = "No products", .message = "Add one", .actionLabel = "Add", .onAction = [&] { ++pressed; }});
  t.tap(find::text("Add"));
  EXPECT_EQ(pressed, 1);
}

TEST(PageStatesTest, SkeletonsTakeTheShapeTheyAreGiven) {
  // The lower bounds are inclusive: one line below 24, two thin lines from 24, two full lines from
  // 34. An unbounded height counts as tall.
  EXPECT_EQ(skeletonTextForm(23), SkeletonTextForm::oneLine);
  EXPECT_EQ(skeletonTextForm(24), SkeletonTextForm::thinTwoLines);
  EXPECT_EQ(skeletonTextForm(33.9), SkeletonTextForm::thinTwoLines);
  EXPECT_EQ(skeletonTextForm(34), SkeletonTextForm::twoLines);
  EXPECT_EQ(skeletonTextForm(ui::infinity), SkeletonTextForm::twoLines);
  ui::testing::Tester t;
  t.pumpView(SkeletonScreen{.showHeader = false, .statCount = 0, .rowCount = 4});
  // A count of 0 removes the whole stats row, not only its tiles.
  EXPECT_FALSE(t.exists(find::type<SkeletonStatRow>()));
  EXPECT_FALSE(t.exists(find::type<SkeletonHeader>()));
  EXPECT_EQ(t.count(find::type<SkeletonListTile>()), 4u);
  t.pumpView(SkeletonScreen{.showHeader = true, .statCount = 3, .rowCount = 5});
  // One panel for the header, one for each of three stats and one for each of five rows, nine in
  // all.
  EXPECT_EQ(t.count(find::type<SkeletonPanel>()), 1u + 3u + 5u);
}
