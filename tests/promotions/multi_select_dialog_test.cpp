/*
 * Exercises the multi-select dialog as a user would, through a host view whose one button opens
 * it. A test first puts the starting choice and the optional search in the host's static fields,
 * then builds the view, opens the dialog and taps its way to Apply or Cancel. The outcome comes
 * back through the same statics.
 */
#include "core/components/multi_select_dialog.hpp"

#include <gtest/gtest.h>

#include "testing/tester.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

// Opens the dialog over the chosen set and keeps what it returns.
class Chooser final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.label = "Choose", .onPressed = [this] {
      MultiSelectRequest request{.title = "Select Products",
                                 .options = {{1, "Maize flour", "10 kg bag"}, {2, "Rice", ""}, {3, "Sugar", "Brown"}},
                                 .initial = chosen,
                                 .search = search};
      // An empty result leaves the old choice alone, but closed is set either way, so it tells
      // that the dialog ended and not how.
      ui::spawnFor(*this, showMultiSelect(context(), std::move(request)), [](std::optional<OrderedIdSet> result) {
        closed = true;
        if (result) chosen = *result;
      });
    }};
  }
  static inline OrderedIdSet chosen;
  static inline bool closed = false;
  static inline SelectOptionSearch search;
};

void open(ui::testing::Tester& tester) {
  // Reset at each opening, or a true left by an earlier dialog would satisfy the next check.
  Chooser::closed = false;
  tester.tap(find::text("Choose"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Select Products")));
}

TEST(MultiSelectDialog, SearchSelectVisibleClearApplyAndCancel) {
  ui::testing::Tester tester({1280, 720});
  Chooser::chosen = {42};  // a choice no option lists any more
  Chooser::search = {};
  tester.pumpView(ui::view<Chooser>());

  open(tester);
  EXPECT_TRUE(tester.exists(find::text("1 selected")));
  tester.enterText(find::key("multi-select-search"), "BROWN");  // subtitles count, case aside
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Sugar")));
  EXPECT_FALSE(tester.exists(find::text("Rice")));
  tester.tap(find::text("Select visible"));
  tester.pumpAndSettle();
  // The unlisted 42 still counts beside Sugar, the one option the filter left visible.
  EXPECT_TRUE(tester.exists(find::text("2 selected")));
  tester.enterText(find::key("multi-select-search"), "tea");
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("No options found")));
  tester.enterText(find::key("multi-select-search"), "");
  tester.pumpAndSettle();
  tester.tap(find::text("Rice"));
  tester.pumpAndSettle();
  tester.tap(find::text("Apply"));
  tester.pumpAndSettle();
  EXPECT_TRUE(Chooser::closed);
  // Ids keep the order they were added in: 42 from the start, 3 through "Select visible", 2 by the
  // tap.
  EXPECT_EQ(Chooser::chosen.ids(), (std::vector<std::int64_t>{42, 3, 2}));

  // Cancel keeps the old choice, whatever was done in the dialog.
  open(tester);
  tester.tap(find::text("Clear"));
  tester.pumpAndSettle();
  // Clear drops 42 as well, though no row shows it.
  EXPECT_TRUE(tester.exists(find::text("0 selected")));
  tester.tap(find::text("Cancel"));
  tester.pumpAndSettle();
  EXPECT_TRUE(Chooser::closed);
  EXPECT_EQ(Chooser::chosen.ids(), (std::vector<std::int64_t>{42, 3, 2}));
  EXPECT_FALSE(tester.exists(find::text("Select Products")));
}

TEST(MultiSelectDialog, ASearchElsewhereReplacesTheOptions) {
  ui::testing::Tester tester({1280, 720});
  Chooser::chosen = {};
  // The query is taken by value, so the coroutine owns its text. Id 77 is in none of the host's
  // own options and can only come from here.
  Chooser::search = [](std::string query) -> async::Task<std::vector<SelectOption>> {
    co_return std::vector<SelectOption>{{77, "Found " + query, "far away"}};
  };
  tester.pumpView(ui::view<Chooser>());
  open(tester);
  tester.enterText(find::key("multi-select-search"), "zed");
  tester.pump(std::chrono::milliseconds(400));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Found zed")));
  tester.tap(find::text("Found zed"));
  tester.pumpAndSettle();
  tester.tap(find::text("Apply"));
  tester.pumpAndSettle();
  EXPECT_EQ(Chooser::chosen.ids(), (std::vector<std::int64_t>{77}));
  // The static outlives this test, so the search is taken out again.
  Chooser::search = {};
}

}  // namespace
