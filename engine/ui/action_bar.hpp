#pragma once
// A row of action buttons that puts what does not fit behind a "More" menu.
//
//   ui::ActionBar{.actions = {{.label = "Edit details", .icon = "edit", .onPressed = edit, .primary = true},
//                             {.label = "Remove", .icon = "person_remove", .onPressed = remove, .destructive = true}},
//                 .maxVisible = 4}
//
// Primary actions come first, then the others, each group in its given order. A bar narrower than 420
// shows one button, narrower than 720 two, else `maxVisible`; the rest are entries of the menu under the
// "More" button (tooltip "More actions"), where a disabled action is greyed and a destructive one red.

#include <functional>
#include <string>
#include <vector>

#include "ui/element.hpp"

namespace ui {

struct BarAction {
  std::string label = {};
  std::string icon = {};
  std::function<void()> onPressed = {};  // none: shown disabled, as a button and in the menu
  bool primary = false;                  // a filled button, else an outlined one
  bool destructive = false;              // in the error colour
};

enum class BarAlignment { start, end };

// The actions a bar `width` wide shows as buttons and those behind "More", as indices into `actions`, in
// the order they are shown. An unbounded width counts as wide.
struct ActionBarLayout {
  std::vector<int> buttons = {};
  std::vector<int> overflow = {};
};
ActionBarLayout actionBarLayout(double width, const std::vector<BarAction>& actions, int maxVisible);

// Nothing without actions. The buttons are keyed "action-" and their label, the menu button "more-actions".
struct ActionBar {
  Key key = {};
  std::vector<BarAction> actions = {};
  int maxVisible = 3;
  BarAlignment alignment = BarAlignment::end;
  Node build(BuildContext& context) const;
};

}  // namespace ui
