/*
 * Renders a row under an overridden permission provider and checks, by text and by edge positions,
 * that a refused action is neither shown nor given any width.
 */
#include <gtest/gtest.h>

#include "screens/shared/can.hpp"
#include "testing/tester.hpp"
#include "ui/ui.hpp"

namespace find = ui::testing::find;

TEST(CanComponent, ShowsAllowedActionsAndTakesNoRoomForRefusedOnes) {
  ui::testing::Tester tester{{800, 600}};
  // Allows productEdit alone, so the refused action sits between two shown children, where a gap
  // would be measurable.
  auto onlyEdit = canProvider.overrideWith([](state::Ref&, const AppAction& action) {
    return action == AppAction::productEdit;
  });
  tester.pumpView(ui::providerScope(
      ui::Row{.children = {ui::Text{.text = "Start"}, can(AppAction::productCreate, ui::Text{.text = "Create"}),
                           can(AppAction::productEdit, ui::Text{.text = "Edit"})}},
      {onlyEdit}));
  EXPECT_FALSE(tester.exists(find::text("Create")));
  EXPECT_TRUE(tester.exists(find::text("Edit")));
  // The refused action leaves no gap: "Edit" follows "Start" directly.
  EXPECT_DOUBLE_EQ(tester.rectOf(find::text("Edit")).left(), tester.rectOf(find::text("Start")).right());
}
