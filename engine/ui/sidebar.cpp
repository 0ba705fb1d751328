/*
 * Builds two kinds of side navigation from plain settings, and wraps both entry lists in the same
 * key handler. No state is kept here: the selected or collapsed look arrives with the settings,
 * and taps leave through the caller's callbacks. The sidebar works out its tones from its own
 * background, then makes its content inside a layout builder, so the switch between icon strip and
 * labels depends on the laid-out width as well as on the collapsed flag.
 */
#include "ui/sidebar.hpp"

#include <glib.h>

#include "ui/controls.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

namespace {

// Works on whole UTF-8 characters, so accented letters in a title change too. GLib hands back a
// new buffer that the caller owns, so it is copied into the string before g_free releases it.
std::string upper(const std::string& text) {
  gchar* up = g_utf8_strup(text.c_str(), gssize(text.size()));
  std::string out(up);
  g_free(up);
  return out;
}

// Arrow keys, Home, End and type-ahead among the entries below.
Node withListKeys(Node entries) {
  // The Builder gives listKeys a context from the list's own place in the tree. The lambda keeps
  // the entries and hands out a copy on each run, so it can build again. The Focus takes no focus
  // itself and only hears keys for what is inside it.
  return Builder{.builder = [entries = std::move(entries)](BuildContext& inside) -> Node {
    return Focus{.canRequestFocus = false, .skipTraversal = true, .onKey = listKeys(inside), .child = entries};
  }};
}

}  // namespace

// ---- rail ----

Node NavigationRail::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color tint = accent.value_or(theme.colors.primary);
  Nodes entries;
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    const RailDestination& d = destinations[i];
    const int index = int(i);
    // An unset or out-of-range selection matches no entry: with 3 destinations, a selection of 5
    // never equals 0, 1 or 2.
    const bool on = selected && *selected == index;
    const std::string icon = on && !d.selectedIcon.empty() ? d.selectedIcon : d.icon;
    const Color iconColor = on ? tint : theme.colors.onSurfaceVariant;
    const TextStyle label{.size = extended ? 14.0 : 11.0, .weight = on ? 700 : 500,
                          .color = on ? tint : theme.colors.onSurface};
    // Both branches are wrapped in Node because a conditional expression needs one common type,
    // which Row and Column lack.
    Node face = extended
                    ? Node(Row{.gap = 12,
                               .children = {Icon{.name = icon, .size = 20, .color = iconColor},
                                            Expanded{.child = Text{.text = d.label, .style = label, .maxLines = 1}}}})
                    : Node(Column{.gap = 4,
                                  .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = icon, .size = 22, .color = iconColor},
                                               Text{.text = d.label, .style = label, .maxLines = 1, .align = TextAlign::center}}});
    // Copied so that the tap handler holds the callback itself and does not refer back to this
    // rail. With no callback, onTap stays empty rather than wrapping an empty function, whose call
    // would throw.
    auto picked = onSelected;
    entries.push_back(Tappable{
        .key = d.key.empty() ? Key("rail-" + d.label) : d.key,
        .onTap = picked ? std::function<void()>([picked, index] { picked(index); }) : std::function<void()>{},
        .label = d.label,
        .hoverColor = tint.withOpacity(0.06),
        .radius = BorderRadius::all(10),
        .child = Box{.padding = extended ? EdgeInsets::symmetric(14, 12) : EdgeInsets::symmetric(4, 10),
                     .color = on ? tint.withOpacity(theme.isDark() ? 0.22 : 0.10) : Color{},
                     .radius = BorderRadius::all(10),
                     .child = std::move(face)}});
  }
  Nodes column;
  if (leading) column.push_back(leading);
  // The leading part stays outside the key handler, which covers only the destinations.
  column.push_back(withListKeys(Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .mainAxisSize = MainAxisSize::min, .children = std::move(entries)}));
  return Box{.padding = EdgeInsets::all(extended ? 12 : 8),
             .width = width.value_or(extended ? 280.0 : 80.0),
             .color = background.value_or(Color{}),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

// ---- sidebar ----

namespace {

struct SidebarTones {
  Color text, muted, line, hover, activeFill, activeText;
};

// `dark` describes the bar's own ground and picks the neutral tones. The active pair comes from
// the theme in both looks, since that text is drawn on that fill and not on the ground.
SidebarTones tonesFor(const Theme& theme, bool dark) {
  return {.text = dark ? Color::rgb(0xE2E8F0) : theme.colors.onSurface,
          .muted = dark ? Color::rgb(0x94A3B8) : theme.colors.onSurfaceVariant,
          .line = dark ? white.withOpacity(0.12) : theme.colors.outline.withOpacity(0.4),
          .hover = dark ? white.withOpacity(0.08) : black.withOpacity(0.04),
          .activeFill = theme.colors.primary,
          .activeText = theme.colors.onPrimary};
}

// The digits take their colour from the fill, so a caller's own badge colour still gets matching
// text.
Node countPill(BuildContext& context, const SidebarItem& item) {
  const Color fill = item.badgeColor.value_or(context.theme().colors.error);
  return Box{.padding = EdgeInsets::symmetric(6, 1),
             .minWidth = 20,
             .alignment = alignment::center,
             .color = fill,
             .radius = BorderRadius::all(10),
             .child = Text{.text = badgeText(item.badge, item.badgeMax),
                           .style = {.size = 10, .weight = 700, .color = readableOn(fill)}}};
}

Node sidebarTile(BuildContext& context, const SidebarItem& item, const SidebarTones& tones, bool compact) {
  const Color fg = item.active ? tones.activeText : tones.text;
  const std::string iconName = item.active && !item.activeIcon.empty() ? item.activeIcon : item.icon;
  Node icon = Icon{.name = iconName, .size = 20, .color = item.active ? tones.activeText : tones.muted};
  Node face;
  if (compact) {
    // The strip has no label row to hold a pill, so the count goes on the icon, and must do so
    // before the icon is moved into its box.
    if (item.badge > 0) icon = Badge{.count = item.badge, .max = item.badgeMax, .color = item.badgeColor, .child = std::move(icon)};
    face = Box{.height = 44, .alignment = alignment::center, .child = std::move(icon)};
  } else {
    Nodes lines{Text{.text = item.label, .style = {.size = 13, .weight = item.active ? 700 : 500, .color = fg}, .maxLines = 1}};
    if (!item.description.empty()) {
      // The active entry shows no description but keeps its line, so selecting an entry changes no box.
      lines.push_back(Text{.text = item.active ? std::string() : item.description, .style = {.size = 11, .color = tones.muted},
                           .maxLines = 1, .minLines = 1});
    }
    Nodes row{std::move(icon), Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
    if (item.badge > 0) row.push_back(countPill(context, item));
    face = Box{.padding = EdgeInsets::symmetric(12, 9), .child = Row{.gap = 12, .children = std::move(row)}};
  }
  // The tooltip stands in for the label only in the strip, where no text is drawn. A missing key
  // is made from the label, so entries that share a label need keys of their own to differ.
  return Tappable{.key = item.key.empty() ? Key("sidebar-" + item.label) : item.key,
                  .onTap = item.onTap,
                  .label = item.label,
                  .tooltip = compact ? item.label : std::string{},
                  .hoverColor = item.active ? Color{} : tones.hover,
                  .radius = BorderRadius::all(10),
                  .child = Box{.color = item.active ? tones.activeFill : Color{}, .radius = BorderRadius::all(10),
                               .child = std::move(face)}};
}

Node sidebarContent(BuildContext& context, const Sidebar& bar, const SidebarTones& tones, bool compact) {
  Nodes column;
  // The header: the caller's part beside the collapse button, or above it while compact.
  Node toggle;
  // The arrow and tooltip follow `collapsed`, not `compact`: while the bar glides open it is still
  // compact, yet the button already offers to collapse it.
  if (bar.onToggle) {
    toggle = IconButton{.key = "sidebar-toggle",
                        .icon = bar.collapsed ? "chevron_right" : "chevron_left",
                        .onPressed = bar.onToggle,
                        .tooltip = bar.collapsed ? bar.expandTooltip : bar.collapseTooltip,
                        .size = 36,
                        .iconSize = 20,
                        .color = tones.muted,
                        .radius = 8};
  }
  // The caller's part is built anew for the current look and may come back empty; with no toggle
  // either, no header box is added.
  Node head = bar.header ? bar.header(context, compact) : Node{};
  if (compact) {
    Nodes parts;
    if (head) parts.push_back(std::move(head));
    if (toggle) parts.push_back(std::move(toggle));
    if (!parts.empty()) {
      column.push_back(Box{.padding = EdgeInsets::symmetric(0, 12),
                           .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                                           .mainAxisSize = MainAxisSize::min, .children = std::move(parts)}});
    }
  } else if (head || toggle) {
    Nodes parts;
    // The first slot is filled even without a header, which keeps the toggle at the far end of the
    // row.
    parts.push_back(Expanded{.child = head ? std::move(head) : Node(SizedBox{})});
    if (toggle) parts.push_back(std::move(toggle));
    column.push_back(Box{.padding = EdgeInsets::only(16, 14, 10, 10), .child = Row{.gap = 8, .children = std::move(parts)}});
  }

  Nodes entries;
  for (std::size_t s = 0; s < bar.sections.size(); ++s) {
    const SidebarSection& section = bar.sections[s];
    if (compact) {
      // A line replaces the heading and also parts untitled sections, but an untitled first
      // section gets none. Titles "", "Billing", "" give two lines in the strip, and a single
      // heading when expanded.
      if (s > 0 || !section.title.empty()) {
        entries.push_back(Divider{.thickness = 1, .space = 17, .color = tones.line, .indent = 10, .endIndent = 10});
      }
    } else if (!section.title.empty()) {
      entries.push_back(Box{.padding = EdgeInsets::only(12, s == 0 ? 4 : 16, 12, 6),
                            .child = Text{.text = upper(section.title),
                                          .style = {.size = 11, .weight = 700, .color = tones.muted, .letterSpacing = 1.1},
                                          .maxLines = 1}});
    }
    for (const SidebarItem& item : section.items) entries.push_back(sidebarTile(context, item, tones, compact));
  }
  // Takes the height left between header and footer, so only the sections scroll and the footer
  // stays at the bottom.
  column.push_back(Expanded{.child = withListKeys(Scroll{
                                .key = "sidebar-sections",
                                .padding = EdgeInsets::symmetric(10, 6),
                                .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min, .children = std::move(entries)}})});
  if (bar.footer) {
    // A footer builder may return an empty node, and then the dividing line is left out as well.
    if (Node foot = bar.footer(context, compact)) {
      column.push_back(Divider{.thickness = 1, .space = 1, .color = tones.line});
      column.push_back(Box{.padding = EdgeInsets::all(compact ? 10 : 12),
                           .child = compact ? Node(Center{.child = std::move(foot)}) : std::move(foot)});
    }
  }
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
}

}  // namespace

Node Sidebar::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color ground = background.value_or(theme.colors.surface);
  // An explicit `dark` wins; otherwise the ground counts as dark when white is the more readable
  // text on it.
  const bool darkLook = dark.value_or(readableOn(ground) == white);
  const SidebarTones tones = tonesFor(theme, darkLook);
  // The layout builder's lambda can run after this call returns, so it captures copies of the
  // settings and tones, not `this` or the theme reference.
  const Sidebar bar = *this;
  // Labels come in once the glide has gone three quarters of the way out, and leave as it starts back.
  const double labelsFrom = collapsedWidth + (width - collapsedWidth) * 0.75;
  return AnimatedBox{.duration = duration,
                     .curve = curve,
                     .width = collapsed ? collapsedWidth : width,
                     .color = ground,
                     .clip = true,
                     .child = LayoutBuilder{.builder = [bar, tones, labelsFrom](BuildContext& inside, const Constraints& c) {
                       // With the default widths the labels need 64 + (260 - 64) * 0.75 = 211
                       // pixels. Opening, the strip look holds until then; closing, `collapsed` is
                       // already true, so the labels go on the first build.
                       const bool compact = bar.collapsed || c.maxWidth < labelsFrom;
                       return sidebarContent(inside, bar, tones, compact);
                     }}};
}

}  // namespace ui
