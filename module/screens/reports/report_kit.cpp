/*
 * Turns the theme and plain string keys into colours, icon names and small widget trees for the
 * report pages. Two constant tables are searched from the front for a category's colour and for a
 * glyph, and both lookups end in a fallback, so an unknown key still draws. The surface, message
 * and placeholder builders take their fills from _Tokens::of and _overlay. The placeholders nest:
 * the document skeleton holds panels, a panel is a block with padding, and lines and circles fill
 * the inside. No call leaves anything behind for the next one.
 */
#include "screens/reports/report_kit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace reports {

using namespace ui;

namespace {

// The key is a view and owns nothing, so an entry has to point at text that outlives the table, as
// the string literals below do.
struct NamedColor {
  std::string_view key;
  std::uint32_t rgb;
};
// The size is written out, so a ninth entry does not compile until the 8 is raised with it.
constexpr std::array<NamedColor, 8> kCategoryColors{{{"sales", 0x0E8F5C},
                                                      {"inventory", 0x2457D9},
                                                      {"operations", 0xB8570F},
                                                      {"finance", 0x7038D6},
                                                      {"purchases", 0xC2410C},
                                                      {"statements", 0x0A85A6},
                                                      {"pharmacy", 0xC5157B},
                                                      {"agribusiness", 0x1E7A3C}}};

// Category keys and icon names share this one table, and several names may lead to one glyph:
// "sales", "trending_up" and "stacked_line_chart" are all drawn as trending_up.
struct IconName {
  std::string_view name;
  std::string_view icon;
};
// The glyph each icon name of the catalogue is drawn with.
constexpr std::array<IconName, 41> kIcons{{
    {"sales", "trending_up"},
    {"trending_up", "trending_up"},
    {"stacked_line_chart", "trending_up"},
    {"inventory", "warehouse"},
    {"warehouse", "warehouse"},
    {"inventory_2", "warehouse"},
    {"statements", "receipt_long"},
    {"receipt_long", "receipt_long"},
    {"description", "receipt_long"},
    {"operations", "point_of_sale"},
    {"point_of_sale", "point_of_sale"},
    {"finance", "account_balance"},
    {"account_balance", "account_balance"},
    {"purchases", "shopping_cart"},
    {"shopping_cart", "shopping_cart"},
    {"pharmacy", "medication"},
    {"medication", "medication"},
    {"vaccines", "medication"},
    {"agribusiness", "agriculture"},
    {"agriculture", "agriculture"},
    {"grass", "agriculture"},
    {"payments", "payments"},
    {"category", "category"},
    {"badge", "badge"},
    {"local_offer", "local_offer"},
    {"emoji_events", "emoji_events"},
    {"low_priority", "low_priority"},
    {"schedule", "schedule"},
    {"account_balance_wallet", "account_balance_wallet"},
    {"swap_horiz", "swap_horiz"},
    {"business", "business"},
    {"health_and_safety", "health_and_safety"},
    {"event_busy", "event_busy"},
    {"groups", "groups"},
    {"local_shipping", "local_shipping"},
    {"storefront", "storefront"},
    {"calendar_month", "calendar_month"},
    {"undo", "undo"},
    {"hourglass_bottom", "hourglass_bottom"},
    {"hourglass_top", "hourglass_top"},
    {"report_problem", "report_problem"},
}};

}  // namespace

// Each channel becomes base * (1 - t) + over * t, rounded to the nearest whole number: a channel
// of 0 under white at 0.08 gives 20.4, stored as 20. The alpha of `over` plays no part; only
// `opacity` sets its weight.
Color _overlay(Color base, Color over, double opacity) {
  // An opacity outside 0 to 1 would push the mix past both inputs, and the cast to eight bits
  // would then wrap to an unrelated shade.
  const double t = std::clamp(opacity, 0.0, 1.0);
  auto mix = [t](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(a * (1 - t) + b * t));
  };
  return {mix(base.r, over.r), mix(base.g, over.g), mix(base.b, over.b), base.a};
}

_Tokens _Tokens::of(const Theme& theme) {
  const bool dark = theme.isDark();
  const Color surface = theme.colors.surface;
  // The canvas has to stand apart from the cards, which use the plain surface. A dark theme gets
  // there by darkening the surface, so a channel of 100 becomes 78, while a light theme uses one
  // fixed grey whatever its surface is. The shadow is stronger in the dark, where a faint one
  // would be lost.
  return {
      .canvas = dark ? _overlay(surface, black, 0.22) : Color::rgb(0xEEF1F6),
      .card = surface,
      .surfaceAlt = orFallback(theme.colors.surfaceContainerHighest, surface).withOpacity(0.5),
      .border = theme.dividerColor.withOpacity(0.12),
      .cardShadow = {.color = black.withOpacity(dark ? 0.32 : 0.06), .offset = {0, 8}, .blur = 18, .spread = -6},
  };
}

// The comparison is case-sensitive, so "Sales" gets the primary colour and not the green of
// "sales". The table's colours are the same in light and dark themes.
Color _categoryColor(const Theme& theme, std::string_view categoryKey) {
  for (const NamedColor& entry : kCategoryColors) {
    if (entry.key == categoryKey) return Color::rgb(entry.rgb);
  }
  return theme.colors.primary;
}

std::string _iconFor(std::string_view iconName) {
  for (const IconName& entry : kIcons) {
    if (entry.name == iconName) return std::string(entry.icon);
  }
  return "analytics";
}

Node _SurfaceCard::build(BuildContext& context) const {
  const _Tokens tokens = _Tokens::of(context);
  return Box{.padding = padding, .color = tokens.card, .border = {.color = tokens.border, .width = 1},
             .radius = BorderRadius::all(18), .shadows = {tokens.cardShadow}, .child = child};
}

// `compact` changes the measures alone (circle 44 or 60, icon 22 or 30, gap 6 or 10, smaller side
// padding); the texts and their order stay the same.
Node _InlineEmpty::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const _Tokens tokens = _Tokens::of(theme);
  const double circle = compact ? 44 : 60;
  Nodes children{Box{.width = circle, .height = circle, .alignment = alignment::center, .color = tokens.surfaceAlt,
                     .circle = true, .child = Icon{.name = icon, .size = compact ? 22.0 : 30.0, .color = _mutedColor(theme)}},
                 Text{.text = title, .style = {.size = 15, .weight = 800}, .align = TextAlign::center},
                 Text{.text = message, .style = {.size = 12, .color = _mutedColor(theme)}, .align = TextAlign::center}};
  // An unset node means there is no action, and the message then ends with its text.
  if (action) children.push_back(action);
  return Box{.padding = EdgeInsets::symmetric(compact ? 12 : 28, 16),
             .child = Center{.child = Column{.gap = compact ? 6.0 : 10.0, .crossAxisAlignment = CrossAxisAlignment::center,
                                             .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}};
}

// The shading is a still gradient from corner to corner: card, tint, card. In a dark theme the
// card is the surface lifted by white and the tint lifts it again, so a surface channel of 20
// gives 39 and then 52; in a light theme the card is white and the tint has a trace of the primary
// colour.
Node _SkeletonBlock::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const Color card = dark ? _overlay(theme.colors.surface, white, 0.08) : white;
  const Color tint = dark ? _overlay(card, white, 0.06) : _overlay(card, theme.colors.primary, 0.035);
  return Box{.height = height,
             .border = {.color = (dark ? white : black).withOpacity(dark ? 0.08 : 0.06), .width = 1},
             .radius = BorderRadius::all(20), .shadows = {_Tokens::of(theme).cardShadow},
             .gradient = {.colors = {card, tint, card},
                          .begin = {0, 0}, .end = {1, 1}},
             .clip = true, .child = content};
}

Node _SkeletonPanel::build(BuildContext&) const {
  // The 32 is the padding of 16 above and below, so a panel of 260 leaves 228 for its content.
  // Below a height of 80 the floor of 48 takes over.
  const double inner = std::max(height - 32, 48.0);
  return _SkeletonBlock{.key = key, .height = height,
                        .content = Box{.padding = EdgeInsets::all(16), .child = SizedBox{.height = inner, .child = content}}};
}

Node _SkeletonLine::build(BuildContext& context) const {
  // Without a width the bar asks for infinity, so its parent must bound it; in the rows here such
  // a bar sits inside an Expanded. Half the height as radius rounds the ends fully.
  return Box{.width = width.value_or(infinity), .height = height,
             .color = _mutedColor(context.theme()).withOpacity(0.16), .radius = BorderRadius::all(height / 2)};
}

Node _SkeletonCircle::build(BuildContext& context) const {
  return Box{.width = diameter, .height = diameter, .color = _mutedColor(context.theme()).withOpacity(0.14), .circle = true};
}

Node _ReportTableSkeleton::build(BuildContext&) const {
  Nodes lines{Row{.gap = 12, .children = {Expanded{.child = Align{.alignment = alignment::centerLeft,
                                                                  .child = _SkeletonLine{.width = 180, .height = 14}}},
                                          _SkeletonLine{.width = 96, .height = 32}}}};
  for (int i = 0; i < 5; ++i) {
    // The fifth line is cut to 220, so the block ends like a paragraph and not like a solid grid.
    lines.push_back(i == 4 ? Node(_SkeletonLine{.width = 220}) : Node(_SkeletonLine{}));
  }
  return _SkeletonPanel{.key = key.empty() ? Key("report-table-skeleton") : key, .height = 260,
                        .content = Column{.gap = 18, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .children = std::move(lines)}};
}

// The layout follows the width this view is given, not the window's. Beside the report list of the
// desktop skeleton that is the page width less 388 (padding 32, list 340, gap 16), so the figures
// stand side by side from a page width of 1108.
Node _DocumentSkeleton::build(BuildContext&) const {
  const Key self = key.empty() ? Key("document-skeleton") : key;
  return LayoutBuilder{.key = self, .builder = [](BuildContext&, const Constraints& constraints) -> Node {
    const bool sideBySide = constraints.maxWidth >= 720;
    Nodes figures;
    for (int i = 0; i < 3; ++i) {
      Node block = _SkeletonBlock{.key = Key("document-skeleton-figure-" + std::to_string(i)), .height = 96};
      // The row has a width to share out, so there each block is wrapped in Expanded; in the
      // column the blocks keep their height of 96 and are stretched sideways.
      figures.push_back(sideBySide ? Node(Expanded{.child = std::move(block)}) : std::move(block));
    }
    Node strip = sideBySide ? Node(Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(figures)})
                            : Node(Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min, .children = std::move(figures)});
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = {_SkeletonPanel{.height = 120,
                                              .content = Column{.gap = 12, .children = {_SkeletonLine{.width = 260, .height = 18},
                                                                                        _SkeletonLine{.width = 340},
                                                                                        _SkeletonLine{.width = 200}}}},
                               std::move(strip), _ReportTableSkeleton{}}};
  }};
}

}  // namespace reports
