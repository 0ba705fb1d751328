/*
 * Sends mouse buttons, keys and window activation straight to the engine and counts the back and
 * resume callbacks they cause.
 */
#include <gtest/gtest.h>

#include "testing/tester.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

TEST(Desktop, MouseBackButtonAndAltLeftRunTheBackActionAndClickNothing) {
  Tester t;
  int backs = 0, taps = 0;
  t.engine().setBackAction([&] { ++backs; });
  t.pumpView(Center{.child = Button{.label = "Save", .onPressed = [&] { ++taps; }}});
  const Offset at = t.rectOf(find::text("Save")).center();
  for (int button : {8, 9}) {
    t.engine().dispatchPointer({.kind = PointerKind::down, .position = at, .button = button});
    t.engine().dispatchPointer({.kind = PointerKind::up, .position = at, .button = button});
  }
  t.pump();
  // Both side buttons were pressed over the Save button, yet just one of them runs the back
  // action.
  EXPECT_EQ(backs, 1);
  EXPECT_EQ(taps, 0) << "a side button is no click";
  EXPECT_EQ(t.sendKey(keys::arrowLeft, {.alt = true}), KeyResult::handled);
  EXPECT_EQ(backs, 2);
  EXPECT_EQ(t.sendKey(keys::arrowLeft), KeyResult::ignored);
  EXPECT_EQ(backs, 2);
}

TEST(Desktop, TheWindowBackInTheForegroundIsAResumeButItsFirstActivationIsNot) {
  Tester t;
  int resumes = 0;
  t.engine().setResumeHandler([&] { ++resumes; });
  // Each step is the new state and the total expected after it. A resume needs an earlier
  // activation and then a loss of it: the repeated true adds nothing, and two losses in a row lead
  // to one resume.
  const std::pair<bool, int> steps[] = {{false, 0}, {true, 0}, {true, 0}, {false, 0}, {false, 0}, {true, 1}, {false, 1}, {true, 2}};
  for (const auto& [active, expected] : steps) {
    t.engine().setWindowActive(active);
    EXPECT_EQ(resumes, expected) << "after " << (active ? "active" : "inactive");
  }
  t.engine().notifyResumed();  // the system woke up
  EXPECT_EQ(resumes, 3);
}

}  // namespace
