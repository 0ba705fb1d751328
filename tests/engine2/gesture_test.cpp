#include <gtest/gtest.h>

#include "testing/tester.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// A button inside a box whose key is `wrapper`: a new wrapper key unmounts the button and mounts a new
// one in the same place, as a rebuild that re-creates a dialog's body does.
Node wrapped(const std::string& wrapper, const std::string& button, std::function<void()> onPressed) {
  return Center{.child = Box{.key = wrapper, .child = Button{.key = button, .label = "Stay here", .onPressed = std::move(onPressed)}}};
}

struct PressCase {
  const char* name;
  const char* buttonAfter;  // the key of the button mounted by the rebuild
  double moveBy;            // how far the pointer moves before the release
  int taps;
};

TEST(Gestures, APressWhoseButtonIsMountedAgainBeforeTheReleaseIsATapOfTheNewOne) {
  const PressCase cases[] = {
      {"the same button mounted again", "stay", 0, 1},
      {"the same button, moved within the slop", "stay", 6, 1},
      {"the same button, moved past the slop", "stay", 40, 0},
      {"another button in its place", "other", 0, 0},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t;
    int before = 0, after = 0;
    t.pumpView(wrapped("first", "stay", [&] { ++before; }));
    const Offset at = t.rectOf(find::text("Stay here")).center();
    t.engine().dispatchPointer({.kind = PointerKind::down, .position = at});
    t.pumpView(wrapped("second", c.buttonAfter, [&] { ++after; }));
    const Offset released{at.x + c.moveBy, at.y};
    if (c.moveBy > 0) t.engine().dispatchPointer({.kind = PointerKind::move, .position = released});
    t.engine().dispatchPointer({.kind = PointerKind::up, .position = released});
    t.pump();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, c.taps);
  }
}

// A detector with a double tap and a long press, under a box keyed `wrapper`.
Node detector(const std::string& wrapper, std::vector<std::string>& log) {
  return Center{.child = Box{.key = wrapper,
                             .child = GestureDetector{.key = "row",
                                                      .onTap = [&log] { log.push_back("tap"); },
                                                      .onDoubleTap = [&log] { log.push_back("double"); },
                                                      .onLongPress = [&log] { log.push_back("long"); },
                                                      .child = Box{.width = 120, .height = 40}}}};
}

TEST(Gestures, ARebuildMountingTheDetectorAgainKeepsItsSingleTapDoubleTapAndLongPress) {
  Tester t;
  std::vector<std::string> log;
  t.pumpView(detector("first", log));
  const Offset at = t.rectOf(find::key("row")).center();
  const auto press = [&](PointerKind kind) { t.engine().dispatchPointer({.kind = kind, .position = at}); };

  // A single tap waiting for a second one: the rebuild comes during the wait.
  press(PointerKind::down);
  press(PointerKind::up);
  t.pumpView(detector("second", log));
  t.pump(doubleTapTimeout + std::chrono::milliseconds(50));
  EXPECT_EQ(log, (std::vector<std::string>{"tap"}));

  // The second tap of a double tap lands on the detector mounted since the first.
  log.clear();
  press(PointerKind::down);
  press(PointerKind::up);
  t.pumpView(detector("third", log));
  press(PointerKind::down);
  press(PointerKind::up);
  t.pump(doubleTapTimeout + std::chrono::milliseconds(50));
  EXPECT_EQ(log, (std::vector<std::string>{"double"}));

  // A long press whose detector is mounted again while held is a long press, and its release no tap.
  log.clear();
  press(PointerKind::down);
  t.pumpView(detector("fourth", log));
  t.pump(longPressTimeout + std::chrono::milliseconds(50));
  press(PointerKind::up);
  t.pump(doubleTapTimeout + std::chrono::milliseconds(50));
  EXPECT_EQ(log, (std::vector<std::string>{"long"}));
}

}  // namespace
