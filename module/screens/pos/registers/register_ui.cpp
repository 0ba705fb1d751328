/*
 * Builds the small widgets that the register screens compose, each a plain function that returns a
 * node and keeps no state. Colours arrive either as a tone, which toneColor turns into a colour,
 * or ready-made from the caller; the helpers then derive paler tints from them by opacity. Sizes
 * and radii are fixed here, so a change shows on each screen that uses the helper.
 */
#include "screens/pos/registers/register_ui.hpp"

#include <fmt/format.h>

#include "data/services/local_time.hpp"

namespace register_ui {

using namespace ui;
using register_fiscal::Tone;

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// tone. Neutral leaves the switch and takes the theme's text colour, which follows light and dark
// themes.
Color toneColor(BuildContext& context, Tone tone) {
  switch (tone) {
    case Tone::green: return kGreen;
    case Tone::amber: return kAmber;
    case Tone::red: return kRed;
    case Tone::grey: return kGrey;
    case Tone::neutral: break;
  }
  return context.theme().colors.onSurface;
}

Node infoChip(BuildContext& context, const std::string& icon, const std::string& text, std::optional<Color> color) {
  // The tint has a fallback and paints icon, background and border. The text gets the unresolved
  // `color` instead, so without one it carries no colour of its own while the icon is still
  // tinted.
  const Color tint = color.value_or(context.theme().colors.onSurfaceVariant);
  return Box{.padding = EdgeInsets::symmetric(8, 4),
             .color = tint.withOpacity(0.08),
             .border = {tint.withOpacity(0.25), 1},
             .radius = BorderRadius::all(8),
             .child = Row{.gap = 4,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 14, .color = tint},
                                       Text{.text = text, .style = {.size = 12, .color = color}, .maxLines = 1}}}};
}

Node statusBadge(const std::string& text, Color color) {
  return Box{.padding = EdgeInsets::symmetric(10, 4),
             .color = color.withOpacity(0.14),
             .radius = BorderRadius::all(12),
             .child = Text{.text = text, .style = {.size = 11, .weight = 700, .color = color}, .maxLines = 1}};
}

Node detailRow(BuildContext& context, const std::string& label, const std::string& value, std::optional<Color> color) {
  return Box{.padding = EdgeInsets::symmetric(0, 4),
             .child = Row{.gap = 8,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {SizedBox{.width = 110,
                                                .child = Text{.text = label,
                                                              .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}}},
                                       Expanded{.child = Text{.text = value, .style = {.size = 13, .weight = 600, .color = color}}}}}};
}

Node note(BuildContext&, const std::string& icon, const std::string& text, Color color, Key key) {
  return Box{.key = std::move(key),
             .padding = EdgeInsets::all(12),
             .color = color.withOpacity(0.10),
             .border = {color.withOpacity(0.35), 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 10,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 18, .color = color},
                                       Expanded{.child = Text{.text = text, .style = {.size = 13}}}}}};
}

Node card(BuildContext& context, const std::string& icon, const std::string& title, Nodes children, Key key) {
  const Theme& theme = context.theme();
  Nodes all{Row{.gap = 8,
                .children = {Icon{.name = icon, .size = 20, .color = theme.colors.primary},
                             Expanded{.child = Text{.text = title, .style = {.size = 16, .weight = 700}}}}}};
  // `children` was taken by value, so its nodes can be moved behind the title row instead of
  // copied.
  for (auto& child : children) all.push_back(std::move(child));
  return Box{.key = std::move(key),
             .padding = EdgeInsets::all(16),
             .color = theme.colors.surface,
             .border = {theme.dividerColor, 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min, .children = std::move(all)}};
}

std::string timeText(const std::optional<Timestamp>& instant) {
  if (!instant) return "N/A";
  const std::string local = formatLocalDateTime(*instant);  // 2025-03-07T14:05:09.000
  // The cut below reads up to index 15, so it needs 16 characters; with fewer than 11, substr(11,
  // 5) would throw. A shorter text is returned whole.
  if (local.size() < 16) return local;
  // Characters 0 to 9 are the date and 11 to 15 the hour and minute: "2025-03-07T14:05:09.000"
  // gives "2025-03-07 14:05".
  return local.substr(0, 10) + " " + local.substr(11, 5);
}

}  // namespace register_ui
