/*
 * Both entry points defer the choice between row and column to layout time, when the width is
 * known, and share one function for it.
 */
#include "screens/shared/field_pair.hpp"

namespace {

ui::Node laidOut(const ui::Constraints& constraints, const std::vector<std::pair<ui::Node, int>>& cells) {
  using namespace ui;
  Nodes children;
  // An unbounded width counts as wide. At 560 a pair gets (560 - 16) / 2 = 272 each; at 559 it
  // stacks.
  if (!constraints.hasBoundedWidth() || fieldPairSideBySide(constraints.maxWidth)) {
    for (const auto& [node, share] : cells) children.push_back(Expanded{.flex = share, .child = node});
    return Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(children)};
  }
  // Stacked controls ignore their shares and take the full width.
  for (const auto& cell : cells) children.push_back(cell.first);
  return Column{.gap = 14,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

}  // namespace

ui::Node fieldPair(ui::Node first, ui::Node second) {
  using namespace ui;
  // With one control missing no layout builder is needed; with both missing the result is an empty
  // node.
  if (!second) return first;
  if (!first) return second;
  return LayoutBuilder{.builder = [first, second](BuildContext&, const Constraints& constraints) -> Node {
    return laidOut(constraints, {{first, 1}, {second, 1}});
  }};
}

ui::Node fieldRow(std::vector<std::pair<ui::Node, int>> cells) {
  using namespace ui;
  return LayoutBuilder{.builder = [cells = std::move(cells)](BuildContext&, const Constraints& constraints) -> Node {
    return laidOut(constraints, cells);
  }};
}
