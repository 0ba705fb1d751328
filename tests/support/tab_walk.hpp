#pragma once
// Tab steps for screen tests on the headless tester: the labels the focus stops on while Tab goes round the
// page, and Tab pressed on to the control of one label.

#include <set>
#include <string>

#include "testing/tester.hpp"

namespace testsupport {

inline std::string focusedLabel(ui::testing::Tester& tester) {
  return tester.focused() ? tester.focused()->debugLabel() : std::string();
}

// The labels of what takes the focus over `presses` presses of Tab (enough to go round the page).
inline std::set<std::string> labelsTabStopsOn(ui::testing::Tester& tester, int presses = 40) {
  std::set<std::string> labels;
  for (int i = 0; i < presses; ++i) {
    tester.sendKey(ui::keys::tab);
    tester.pump();
    labels.insert(focusedLabel(tester));
  }
  return labels;
}

// Presses Tab until the focus is on the control labelled `label`; false when it never gets there.
inline bool tabTo(ui::testing::Tester& tester, const std::string& label, int presses = 40) {
  for (int i = 0; i < presses && focusedLabel(tester) != label; ++i) {
    tester.sendKey(ui::keys::tab);
    tester.pump();
  }
  return focusedLabel(tester) == label;
}

}  // namespace testsupport
