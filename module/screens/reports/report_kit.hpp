#pragma once
// The report library's own drawing kit: colour tokens that follow the light or dark theme, the accent
// colour and icon of each report category, the card surface, the inline message block and the static
// loading placeholders. Every piece is drawn from its inputs and the theme alone and holds no state.
//
//   _SurfaceCard{.padding = ui::EdgeInsets::all(16),
//                .child = _InlineEmpty{.icon = "bar_chart", .title = "No chart data yet", .message = why}}

#include <optional>
#include <string>
#include <string_view>

#include "ui/ui.hpp"

namespace reports {

struct _Tokens {
  ui::Color canvas;      // the screen's background
  ui::Color card;        // card surfaces
  ui::Color surfaceAlt;  // quiet fills (the message block's icon circle)
  ui::Color border;      // thin outlines, chart grid lines
  ui::Shadow cardShadow;

  static _Tokens of(const ui::Theme& theme);
  static _Tokens of(ui::BuildContext& context) { return of(context.theme()); }
};

// The quiet text colour: the theme's on-surface variant, else its on-surface.
inline ui::Color _mutedColor(const ui::Theme& theme) {
  return ui::orFallback(theme.colors.onSurfaceVariant, theme.colors.onSurface);
}

// `base` with `over` laid on it at `opacity`; the result is opaque when `base` is.
ui::Color _overlay(ui::Color base, ui::Color over, double opacity);

// The accent colour of a report category by its exact key; the theme's primary colour for any other key.
ui::Color _categoryColor(const ui::Theme& theme, std::string_view categoryKey);
inline ui::Color _categoryColor(ui::BuildContext& context, std::string_view categoryKey) {
  return _categoryColor(context.theme(), categoryKey);
}
// The icon of a category or a report by the exact icon name of the catalogue; "analytics" for any other.
std::string _iconFor(std::string_view iconName);

// Its child inside `padding` on a rounded card surface with a thin outline and the card shadow.
struct _SurfaceCard {
  ui::Key key = {};
  ui::EdgeInsets padding = ui::EdgeInsets::all(16);
  ui::Node child = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A centred message: the icon in a quiet circle, the title, the message and an optional action.
struct _InlineEmpty {
  ui::Key key = {};
  std::string icon = {};
  std::string title = {};
  std::string message = {};
  bool compact = false;
  ui::Node action = {};
  ui::Node build(ui::BuildContext& context) const;
};

// ---- Loading placeholders

// A shaded placeholder card of `height`.
struct _SkeletonBlock {
  ui::Key key = {};
  double height = 0;
  ui::Node content = {};
  ui::Node build(ui::BuildContext& context) const;
};
// A `_SkeletonBlock` whose content sits 16 inside its edges, given the height left (at least 48).
struct _SkeletonPanel {
  ui::Key key = {};
  double height = 0;
  ui::Node content = {};
  ui::Node build(ui::BuildContext& context) const;
};
// A pill-shaped bar; the full width when `width` is none.
struct _SkeletonLine {
  ui::Key key = {};
  std::optional<double> width = {};
  double height = 12;
  ui::Node build(ui::BuildContext& context) const;
};
struct _SkeletonCircle {
  ui::Key key = {};
  double diameter = 0;
  ui::Node build(ui::BuildContext& context) const;
};
// Shaped like the report table: a heading line with a button-sized block, then five text lines.
struct _ReportTableSkeleton {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};
// Shaped like a generated document: a header block, three figure blocks (side by side from 720 wide) and
// the table.
struct _DocumentSkeleton {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace reports
