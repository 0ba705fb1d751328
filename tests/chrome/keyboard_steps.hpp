#pragma once
// Keyboard steps the chrome tests share: a key pressed and the window settled, and the label of what has
// the focus.

#include <string>

#include "testing/tester.hpp"

namespace chrome_test {

inline std::string focusedLabel(ui::testing::Tester& t) {
  return t.focused() ? t.focused()->debugLabel() : std::string("<none>");
}

inline ui::KeyResult press(ui::testing::Tester& t, ui::LogicalKey key) {
  const ui::KeyResult result = t.sendKey(key);
  t.pumpAndSettle();
  return result;
}

}  // namespace chrome_test
