/*
 * Builds the parts of a dashboard as plain functions that turn values into nodes and keep no state
 * between calls. A caller gets one `Palette` from `paletteFor` and passes it to the tiles, the
 * header and the warning, so that a page keeps to one theme. Accent colours come in separately and
 * are thinned by opacity into fills and borders. The caller also decides whether the layout is
 * wide or for a desktop, since only the metric grid looks at the width it is given. `page` goes
 * around the finished nodes last.
 */
#include "screens/shared/dashboard_panels.hpp"

#include <utility>

#include "core/widgets/tones.hpp"
#include "ui/scroll.hpp"

namespace dashboard_panels {

using namespace ui;

// The initialisers are positional and follow the fields of `Palette`: dark, card, tile, border,
// title, secondary. The last five share a type, so swapping two of them still compiles and only
// shows on the screen.
Palette paletteFor(bool dark) {
  if (dark) {
    // Card and tile are the same 0x1E293B here, so a dark tile on a card stands out by its border
    // alone; the light palette uses 0xFFFFFF and 0xF8FAFC.
    return {true, Color::rgb(0x1E293B), Color::rgb(0x1E293B), Color::rgb(0x334155), Color::rgb(0xF1F5F9), Color::rgb(0x94A3B8)};
  }
  return {false, Color::rgb(0xFFFFFF), Color::rgb(0xF8FAFC), Color::rgb(0xE2E8F0), Color::rgb(0x0F172A), Color::rgb(0x64748B)};
}

// One colour serves four uses: icon and text at full strength, the fill at 0.1 and the border at
// 0.22. It must therefore be readable on its own faint tint. The row takes its minimum size, so
// the chip is as wide as its content and several fit side by side in the header's `Wrap`.
Node statusChip(const std::string& key, const std::string& icon, const std::string& text, Color color) {
  return Box{.key = key, .padding = EdgeInsets::symmetric(10, 6), .color = color.withOpacity(0.1),
             .border = Border{.color = color.withOpacity(0.22), .width = 1}, .radius = BorderRadius::all(16),
             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 16, .color = color},
                                       Text{.text = text, .style = {.size = 12, .weight = 600, .color = color}, .maxLines = 1}}}};
}

// `size` sets the square only; the icon stays at 20, so 42 leaves 11 on each side.
Node tintedSquare(double size, const std::string& icon, Color color) {
  return Box{.width = size, .height = size, .color = color.withOpacity(0.12), .radius = BorderRadius::all(8),
             .child = Center{.child = Icon{.name = icon, .size = 20, .color = color}}};
}

Node tile(const Palette& palette, Node content) {
  return Box{.padding = EdgeInsets::all(12), .color = palette.tile, .border = Border{.color = palette.border, .width = 1},
             .radius = BorderRadius::all(8), .child = std::move(content)};
}

// `insight` is taken by value so that `onGo` can be moved into the button, while the key is copied
// because three nodes use it. A key "stock" gives the row "stock", the caption "stock-caption" and
// the button "stock-go"; a caller with another `captionSuffix` changes the caption's key only.
Node insightTile(const Palette& palette, InsightTile insight) {
  return tile(palette,
              Row{.key = insight.key, .gap = 12,
                  .children = {tintedSquare(42, insight.icon, insight.color),
                               Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                        .mainAxisSize = MainAxisSize::min,
                                                        .children = {Text{.text = insight.title, .style = {.size = 14, .weight = 700, .color = palette.title}},
                                                                     Text{.key = insight.key + insight.captionSuffix, .text = insight.caption,
                                                                          .style = {.size = 13, .color = palette.secondary}}}}},
                               Button{.key = insight.key + "-go", .label = insight.button, .variant = ButtonVariant::text,
                                      .onPressed = std::move(insight.onGo)}}});
}

// `wide` is the caller's decision and nothing here measures the room. It switches the text
// alignment, the chips' alignment and the button's width together, so the three parts are built
// once and then placed in a row or a column.
Node header(const Palette& palette, const Header& header, bool wide) {
  const TextAlign align = wide ? TextAlign::start : TextAlign::center;
  Node copy = Column{.gap = 4, .crossAxisAlignment = wide ? CrossAxisAlignment::start : CrossAxisAlignment::center,
                     .mainAxisSize = MainAxisSize::min,
                     .children = {Text{.text = header.title, .style = {.size = 22, .weight = 700, .color = palette.title}, .align = align},
                                  Text{.text = header.line, .style = {.size = 13, .color = palette.secondary}, .align = align}}};
  // `header` is const, so the chips are copied and the caller can build from the same `Header`
  // again.
  Node rail = Wrap{.spacing = 8, .runSpacing = 8, .alignment = wide ? WrapAlignment::start : WrapAlignment::center,
                   .children = header.chips};
  // While loading, the button gets an empty function, so a second press cannot start another
  // refresh on top of the running one. Label and icon follow the same flag.
  Node button = Button{.key = header.refreshKey, .label = header.loading ? "Refreshing..." : "Refresh",
                       .icon = header.loading ? "hourglass_empty" : "refresh", .variant = header.refreshVariant,
                       .onPressed = header.loading ? std::function<void()>{} : header.onRefresh, .expand = !wide};
  if (wide) {
    // Only the texts are `Expanded`: chips and button take the size they need and a long title
    // gives way to them. The button is held at 44 high here, but not in the stacked layout.
    return Row{.gap = 16, .children = {Expanded{.child = std::move(copy)}, std::move(rail), SizedBox{.height = 44.0, .child = std::move(button)}}};
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(copy), std::move(rail), std::move(button)}};
}

// The fill is a little stronger on dark (0.16 against 0.12), while the text uses the palette's
// title colour instead of amber.
Node partialWarning(const Palette& palette, const std::string& key, const std::string& text) {
  const Color amber = tones::kAmber;
  return Box{.key = key, .padding = EdgeInsets::all(12), .color = amber.withOpacity(palette.dark ? 0.16 : 0.12),
             .border = Border{.color = amber.withOpacity(0.35), .width = 1}, .radius = BorderRadius::all(8),
             .child = Row{.gap = 10, .children = {Icon{.name = "info", .size = 18, .color = amber},
                                                  Expanded{.child = Text{.text = text, .style = {.size = 13, .color = palette.title}}}}}};
}

Node metricGrid(const std::string& key, std::vector<TavrinStatCard> cards, int columns, double gap) {
  // A cell's width depends on the room available, which is known only during layout, so the cells
  // are made inside a `LayoutBuilder`. The builder runs after this function has returned, hence
  // the cards are moved into it and not held by reference.
  return LayoutBuilder{.key = key, .builder = [cards = std::move(cards), columns, gap](BuildContext&, const Constraints& constraints) -> Node {
                         const double width = gridCellWidth(constraints.maxWidth, columns, gap);
                         Nodes cells;
                         // Each card is copied, so that the builder still has them all when it
                         // runs again for another width.
                         for (const auto& card : cards) cells.push_back(SizedBox{.width = width, .child = card});
                         return Wrap{.spacing = gap, .runSpacing = gap, .children = std::move(cells)};
                       }};
}

// Every tile is 104 by 84 whatever its label, so tiles line up with each other; a longer label is
// held to one line.
Node quickActionTile(const Palette& palette, const std::string& key, const std::string& icon, const std::string& label, Color color,
                     std::function<void()> onTap) {
  return Tappable{.key = key, .onTap = std::move(onTap), .label = label, .radius = BorderRadius::all(8),
                  .child = Box{.padding = EdgeInsets::all(8), .width = 104.0, .height = 84.0, .color = color.withOpacity(0.06),
                               .border = Border{.color = color.withOpacity(0.18), .width = 1}, .radius = BorderRadius::all(8),
                               .child = Column{.gap = 8, .mainAxisAlignment = MainAxisAlignment::center,
                                               .crossAxisAlignment = CrossAxisAlignment::center,
                                               .children = {Icon{.name = icon, .size = 24, .color = color},
                                                            Text{.text = label, .style = {.size = 12, .weight = 600, .color = palette.title},
                                                                 .maxLines = 1, .align = TextAlign::center}}}}};
}

// The column takes its minimum height because it lies in a `Scroll`, where there is no fixed
// height to fill, and it stretches its children to the full width.
Node page(const std::string& key, RefreshAction onRefresh, Color color, bool desktop, double gap, Nodes children) {
  return WorkspaceRefreshIndicator{
      .key = key, .onRefresh = std::move(onRefresh), .color = color,
      .child = Scroll{.padding = EdgeInsets::all(desktop ? 24 : 16),
                      .child = Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(children)}}};
}

}  // namespace dashboard_panels
