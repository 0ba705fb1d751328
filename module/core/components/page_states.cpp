/*
 * Builds what a page shows while it has no data: a spinner, an empty-state card and grey-box
 * placeholders. The placeholders are layered: lines and circles sit in a list tile, the tile sits
 * in a padded panel, and the panel is a bordered block. The list and the whole-screen placeholder
 * both get their rows from one helper, so they look alike. The tile picks its lines from the
 * height it is given, which depends on the panel's height and padding.
 */
#include "core/components/page_states.hpp"

#include <algorithm>

#include "core/components/standard_page.hpp"
#include "ui/animation.hpp"

namespace {

// The row height follows the leading circle but never goes below 72: a circle of 40 gives 72, one
// of 48 gives 80. The 32 covers the panel's padding of 14 above and below, with 4 to spare. The
// index serves as the key of each row.
ui::Nodes panelRows(int count, bool showLeading, double leadingSize) {
  ui::Nodes rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back(SkeletonPanel{.key = i, .height = std::max(72.0, leadingSize + 32),
                                 .child = SkeletonListTile{.showLeading = showLeading, .leadingSize = leadingSize}});
  }
  return rows;
}

// Stretching gives each child the full width, while the minimal main size keeps the column as high
// as its children, so it can stand inside a scrolling page.
ui::Node stretchedColumn(ui::Nodes children, double gap) {
  return ui::Column{.gap = gap, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)};
}

}  // namespace

ui::Node LoadingWidget::build(ui::BuildContext&) const {
  return ui::Center{.child = ui::CircularProgress{.size = 24, .strokeWidth = 2}};
}

ui::Node EmptyStateWidget::build(ui::BuildContext& context) const {
  // The theme's tones are read on each build, so the card follows a switch between light and dark.
  const KitTones tones = kitTones(context.theme());
  ui::Nodes column{
      ui::Box{.width = 76, .height = 76, .alignment = ui::alignment::center, .color = tones.accent.withOpacity(tones.dark ? 0.2 : 0.1),
              .radius = ui::BorderRadius::all(22), .child = ui::Icon{.name = icon, .size = 34, .color = tones.accent}},
      ui::Text{.text = title, .style = {.size = 18, .weight = 700, .color = tones.strong}, .align = ui::TextAlign::center},
      ui::Text{.text = message, .style = {.size = 13, .color = tones.muted}, .align = ui::TextAlign::center},
  };
  if (!actionLabel.empty() && onAction) {
    column.push_back(ui::Button{.label = actionLabel, .icon = "add", .onPressed = onAction});
  }
  // The card sits in a scroll view, so a long message or a low window makes it scroll instead of
  // being cut off. It grows to 520 wide at most and is centred beyond that.
  return ui::Scroll{
                    .padding = ui::EdgeInsets::all(24),
                    .child = ui::Center{.child = ui::Box{
                                            .padding = ui::EdgeInsets::all(28),
                                            .maxWidth = 520,
                                            .color = tones.surface,
                                            .border = {tones.border, 1},
                                            .radius = ui::BorderRadius::all(20),
                                            .shadows = tavrinShadow(tones.dark),
                                            .child = ui::Column{.gap = 12,
                                                                .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                                .mainAxisSize = ui::MainAxisSize::min,
                                                                .children = std::move(column)}}}};
}

ui::Node SkeletonLine::build(ui::BuildContext&) const {
  // Half the height as radius makes the ends semicircles: a bar 12 high gets a radius of 6.
  return ui::Skeleton{.width = width, .height = height, .radius = height / 2};
}

ui::Node SkeletonCircle::build(ui::BuildContext&) const {
  return ui::Skeleton{.width = size, .height = size, .circle = true};
}

ui::Node SkeletonBox::build(ui::BuildContext&) const {
  return ui::Skeleton{.width = ui::infinity, .height = height, .radius = radius};
}

ui::Node SkeletonBlock::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // A very faint tint: white at 13/255 (about 5%) on a dark surface, dark blue at 10/255 (about
  // 4%) on a light one.
  const ui::Color sheen = tones.dark ? ui::Color::argb(0x0DFFFFFF) : ui::Color::argb(0x0A0F172A);
  // The gradient runs from the top left corner to the bottom right, transparent at both ends with
  // the sheen in the middle. A radius that is not set becomes 16.
  return ui::Box{
                 .width = width,
                 .height = height,
                 .color = tones.surface,
                 .border = {tones.border, 1},
                 .radius = ui::BorderRadius::all(radius.value_or(16)),
                 .gradient = {.colors = {ui::Color{}, sheen, ui::Color{}}, .begin = {0, 0}, .end = {1, 1}},
                 .clip = true,
                 .child = child};
}

ui::Node SkeletonPanel::build(ui::BuildContext&) const {
  // The child's 24 plus twice the padding of 14 makes 52, the least height at which both fit. A
  // panel asked to be 40 high is therefore 52 high.
  return SkeletonBlock{
                       .height = std::max(height, 24.0 + 28),
                       .child = ui::Box{.padding = ui::EdgeInsets::all(14), .minHeight = 24, .child = child}};
}

// The limits leave 4 over what the tile draws. Two normal lines take 12 + 8 + 10 = 30 and need 34;
// two thin ones take 8 + 5 + 7 = 20 and need 24. An unbounded height counts as room enough for two
// normal lines.
SkeletonTextForm skeletonTextForm(double maxHeight) {
  if (maxHeight >= ui::infinity || maxHeight >= 34) return SkeletonTextForm::twoLines;
  if (maxHeight >= 24) return SkeletonTextForm::thinTwoLines;
  return SkeletonTextForm::oneLine;
}

ui::Node SkeletonListTile::build(ui::BuildContext&) const {
  // The second line is three times the leading size, 120 for a circle of 40, also when the circle
  // itself is not shown.
  const double second = 3 * leadingSize;
  ui::Nodes row;
  if (showLeading) row.push_back(SkeletonCircle{.size = leadingSize});
  // The form can be chosen only at layout time, when the height left by the parent is known, hence
  // the layout builder. `second` is captured by value because the builder runs after this method
  // has returned.
  row.push_back(ui::Expanded{.child = ui::LayoutBuilder{.builder = [second](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
    const SkeletonTextForm form = skeletonTextForm(c.maxHeight);
    ui::Nodes lines;
    if (form == SkeletonTextForm::oneLine) {
      // The single line leaves 4 of the height free but stays between 4 and 10 high: a height of
      // 12 gives 8, one of 6 gives 4 and one of 20 gives 10.
      lines.push_back(SkeletonLine{.height = std::min(10.0, std::max(4.0, c.maxHeight - 4))});
    } else {
      const bool thin = form == SkeletonTextForm::thinTwoLines;
      lines.push_back(SkeletonLine{.height = thin ? 8.0 : 12.0});
      lines.push_back(SkeletonLine{.width = second, .height = thin ? 7.0 : 10.0});
      // With a bounded height the column fills it, so that the lines are centred in it. With an
      // unbounded height there is nothing to fill, and the column takes only the height of its
      // lines.
      return ui::Column{.gap = thin ? 5.0 : 8.0, .mainAxisAlignment = ui::MainAxisAlignment::center,
                        .mainAxisSize = c.hasBoundedHeight() ? ui::MainAxisSize::max : ui::MainAxisSize::min,
                        .children = std::move(lines)};
    }
    return ui::Column{.mainAxisAlignment = ui::MainAxisAlignment::center,
                      .mainAxisSize = c.hasBoundedHeight() ? ui::MainAxisSize::max : ui::MainAxisSize::min,
                      .children = std::move(lines)};
  }}});
  row.push_back(SkeletonLine{.width = 48, .height = 10});
  return ui::Row{.gap = 14, .children = std::move(row)};
}

ui::Node SkeletonList::build(ui::BuildContext&) const {
  return ui::Box{.padding = padding, .child = stretchedColumn(panelRows(count, showLeading, leadingSize), 12)};
}

ui::Node SkeletonHeader::build(ui::BuildContext&) const {
  // Of the 96, the panel's padding takes 28, which leaves 68 for the circle of 48 and the two
  // lines beside it.
  return SkeletonPanel{
                       .height = 96,
                       .child = ui::Row{.gap = 14,
                                        .children = {SkeletonCircle{.size = 48},
                                                     ui::Expanded{.child = ui::Column{.gap = 10, .mainAxisSize = ui::MainAxisSize::min,
                                                                                      .children = {SkeletonLine{.width = 220, .height = 16},
                                                                                                   SkeletonLine{.width = 320, .height = 10}}}}}}};
}

ui::Node SkeletonStatRow::build(ui::BuildContext&) const {
  ui::Nodes tiles;
  for (int i = 0; i < count; ++i) {
    // Equal shares of the row's width, whatever the count.
    tiles.push_back(ui::Expanded{.key = i,
                                 .child = SkeletonPanel{.height = 92,
                                                        .child = ui::Column{.gap = 10, .mainAxisSize = ui::MainAxisSize::min,
                                                                            .children = {SkeletonLine{.width = 64, .height = 10},
                                                                                         SkeletonLine{.width = 96, .height = 16}}}}});
  }
  return ui::Row{.gap = 12, .children = std::move(tiles)};
}

ui::Node SkeletonScreen::build(ui::BuildContext&) const {
  ui::Nodes parts;
  if (showHeader) parts.push_back(SkeletonHeader{});
  // Skipped at zero or below, because an empty row would still be a child of the column and add a
  // second gap of 12.
  if (statCount > 0) parts.push_back(SkeletonStatRow{.count = statCount});
  // The rows join the same column as the header and the tiles instead of a nested list, so one gap
  // separates all the parts.
  for (auto& row : panelRows(rowCount, true, 40)) parts.push_back(row);
  return ui::Scroll{.padding = ui::EdgeInsets::all(16), .child = stretchedColumn(std::move(parts), 12)};
}
