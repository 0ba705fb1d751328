/*
 * These builders draw the framed states of a page section: its header, its empty, failed and
 * loading panels, and a warning strip. Apart from the loading skeleton, each takes its measures
 * and most of its colours from the PanelStyle passed in, so one style keeps a page's panels alike.
 * The empty and error panels go through panelBox, so a change to the frame there reaches both.
 */
#include "screens/shared/framed_panels.hpp"

#include "core/components/page_states.hpp"
#include "core/widgets/tones.hpp"

using namespace ui;

namespace framed_panels {

namespace {

// Infinity asks for all the width the parent offers; no value leaves the box to size itself by its
// content.
std::optional<double> widthOf(const PanelStyle& style) {
  if (style.fullWidth) return infinity;
  return std::nullopt;
}

}  // namespace

Node panelBox(const PanelStyle& style, Node child, EdgeInsets padding, EdgeInsets margin) {
  return Box{.padding = padding,
             .margin = margin,
             .width = widthOf(style),
             .color = style.surface,
             .border = {.color = style.border, .width = style.borderWidth},
             .radius = BorderRadius::all(style.radius),
             .child = std::move(child)};
}

// The action button appears only when there is both a label and a callback, so a label alone never
// shows a dead button.
Node sectionHeader(const PanelStyle& style, const std::string& title, const std::string& actionLabel,
                   const std::function<void()>& onAction) {
  // The expanded title takes the room the button leaves, which pushes the button to the far end.
  Nodes children{Expanded{.child = Text{.text = title, .style = {.size = 16, .weight = 700, .color = style.strong}, .maxLines = 1}}};
  if (!actionLabel.empty() && onAction) {
    children.push_back(Button{.label = actionLabel, .icon = "add", .variant = ButtonVariant::text, .onPressed = onAction});
  }
  Node row = Row{.gap = 8, .children = std::move(children)};
  // With no gap to add, the bare row is returned without a box around it.
  if (style.headerGap <= 0) return row;
  return Box{.padding = EdgeInsets::only(0, 0, 0, style.headerGap), .child = std::move(row)};
}

Node emptyPanel(const PanelStyle& style, const std::string& icon, const std::string& message) {
  return panelBox(style,
                  Center{.child = Column{.gap = 8,
                                         .crossAxisAlignment = CrossAxisAlignment::center,
                                         .mainAxisSize = MainAxisSize::min,
                                         .children = {Icon{.name = icon, .size = style.emptyIconSize, .color = style.emptyIcon},
                                                      Text{.text = message, .style = {.color = style.muted}, .align = TextAlign::center}}}},
                  EdgeInsets::all(24), {});
}

// The message is cut with an ellipsis after two lines, so a long failure text cannot stretch the
// panel. "Retry" is shown whatever onRetry holds, so callers should pass a real action.
Node errorPanel(const PanelStyle& style, const std::string& message, const std::function<void()>& onRetry) {
  return panelBox(style,
                  Row{.gap = 12,
                      .children = {Icon{.name = "error_outline", .size = 22, .color = tones::kRed},
                                   Expanded{.child = Text{.text = message, .style = {.color = style.strong}, .maxLines = 2, .ellipsis = true}},
                                   Button{.label = "Retry", .variant = ButtonVariant::text, .onPressed = onRetry}}},
                  EdgeInsets::all(16), {});
}

// This strip draws its own box instead of using panelBox: the radius of 10 and the border of 1
// stay fixed whatever the style says. The style sets how strongly the amber shows in fill and
// edge, as well as the icon and text sizes and whether the strip takes the full width.
Node inlineWarning(const PanelStyle& style, const std::string& message) {
  return Box{.padding = EdgeInsets::all(12),
             .width = widthOf(style),
             .color = tones::kAmber.withOpacity(style.warningFill),
             .border = {.color = tones::kAmber.withOpacity(style.warningEdge), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 10,
                          .children = {Icon{.name = "info_outline", .size = style.warningIconSize, .color = tones::kAmber},
                                       Expanded{.child = Text{.text = message,
                                                              .style = {.size = style.warningTextSize, .color = style.strong}}}}}};
}

Node LoadingPanel::build(BuildContext&) const {
  // The height picks the skeleton, and both variants pass it on unchanged. The compact one is a
  // single row as tall as its circle, 34, because the two lines beside it need only 12 + 8 + 10 =
  // 30.
  if (isCompact(height)) {
    return SkeletonPanel{.height = height,
                         .child = Row{.gap = 12,
                                      .children = {SkeletonCircle{.size = 34},
                                                   Expanded{.child = Column{.gap = 8,
                                                                            .mainAxisSize = MainAxisSize::min,
                                                                            .children = {SkeletonLine{.width = 180, .height = 12},
                                                                                         SkeletonLine{.height = 10}}}}}}};
  }
  // The stacked variant needs more room: rows of 34, 12, 24 and 10 with three gaps of 10 make 110,
  // before anything the panel itself adds. Keep this sum in mind when adding a line or changing
  // which heights count as compact.
  return SkeletonPanel{
      .height = height,
      .child = Column{.gap = 10,
                      .mainAxisSize = MainAxisSize::min,
                      .children = {Row{.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                                       .children = {SkeletonCircle{.size = 34}, SkeletonLine{.width = 24, .height = 10}}},
                                   SkeletonLine{.width = 160, .height = 12}, SkeletonLine{.width = 220, .height = 24},
                                   SkeletonLine{.width = 180, .height = 10}}}};
}

}  // namespace framed_panels
