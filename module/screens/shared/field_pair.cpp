#include "screens/shared/field_pair.hpp"

ui::Node fieldPair(ui::Node first, ui::Node second) {
  using namespace ui;
  return LayoutBuilder{.builder = [first, second](BuildContext&, const Constraints& constraints) -> Node {
    if (!constraints.hasBoundedWidth() || fieldPairSideBySide(constraints.maxWidth)) {
      return Row{.gap = 16,
                 .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = first}, Expanded{.child = second}}};
    }
    return Column{.gap = 14,
                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {first, second}};
  }};
}
