/*
 * Stacks identical filled boxes in the theme's surface shade, each keyed by its index, inside an
 * even margin.
 */
#include "core/widgets/skeleton_list.hpp"

ui::Node SkeletonList::build(ui::BuildContext& context) const {
  const ui::Color shade = context.theme().colors.surfaceContainerHighest;
  ui::Nodes rows;
  // A negative count must be raised to zero before the cast, or it would become a huge unsigned
  // size. The loop then adds no rows.
  rows.reserve(static_cast<std::size_t>(std::max(itemCount, 0)));
  for (int i = 0; i < itemCount; ++i) {
    rows.push_back(ui::Box{.key = i,
                           .height = itemHeight,
                           .color = shade,
                           .radius = ui::BorderRadius::all(12)});
  }
  return ui::Box{.padding = ui::EdgeInsets::all(margin),
                 .child = ui::Column{.gap = 12,
                                     .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .children = std::move(rows)}};
}
