#pragma once
// A column of rows put in a new order by dragging a row to another place (the others make room while it
// moves) or from the keyboard: Alt+Up and Alt+Down move the row that holds the focus by one place, Alt+Home
// and Alt+End to the first and last place. Each row ends in a drag handle that Tab stops on, so the keyboard
// reaches rows that have no control of their own.
//
//   ui::ReorderableList{.itemCount = int(steps.size()),
//                       .itemBuilder = [&](ui::BuildContext&, int i) { return stepRow(steps[i]); },
//                       .onReorder = [this](int from, int to) { setState([&] { ui::moveItem(steps, from, to); }); },
//                       .itemKey = [&](int i) { return ui::Key(steps[i].id); }}

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ui/element.hpp"

namespace ui {

struct ReorderableList {
  Key key = {};
  int itemCount = 0;
  std::function<Node(BuildContext&, int index)> itemBuilder = {};
  // `to` is the place the row ends up at: the first row dragged below the last gives (0, itemCount - 1).
  std::function<void(int from, int to)> onReorder = {};
  // Keeps each row's state and focus with its item. None: the list follows the moves it reported itself
  // (until the count changes).
  std::function<Key(int index)> itemKey = {};
  double gap = 0;
  bool handles = true;
  std::string handleTooltip = "Drag to reorder";
  Node build(BuildContext& context) const;
};

// Moves the item at `from` to `to` (as onReorder reports it); indices out of range change nothing.
template <typename T>
void moveItem(std::vector<T>& items, int from, int to) {
  const int n = int(items.size());
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  if (from < to) {
    std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
  } else {
    std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
  }
}

}  // namespace ui
