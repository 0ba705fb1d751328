/*
 * Builds the shared parts of a page: scaffold, cards, headers, tabs, filter chips, figures, action
 * buttons and short previews. The colours come from small tone tables chosen by the theme's
 * brightness, and most larger parts end in a `TavrinSectionCard`, which picks one of three looks.
 * Parts adapt either to the window, through the breakpoints, or to the width their parent gives
 * them, through a layout builder. Builders and tap handlers run after `build` has returned, so
 * they capture copies of what they need. The text helpers are kept apart from the drawing, and a
 * text of only spaces mostly counts as absent.
 */
#include "core/components/standard_page.hpp"


#include <algorithm>
#include <cmath>

#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "ui/animation.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scrollbar.hpp"

using namespace std::chrono_literals;

// Only the border has fixed colours of its own, one for dark and one for light; the other tones
// follow the theme, so a changed primary colour reaches all parts that use `accent`.
KitTones kitTones(const ui::Theme& theme) {
  const bool dark = theme.isDark();
  return {.dark = dark,
          .canvas = theme.scaffoldBackground,
          .surface = theme.colors.surface,
          .border = dark ? ui::Color::rgb(0x334155) : ui::Color::rgb(0xE2E8F0),
          .strong = theme.colors.onSurface,
          .muted = theme.colors.onSurfaceVariant,
          .accent = theme.colors.primary,
          .onAccent = theme.colors.onPrimary};
}

// The first two hex digits are the opacity: 0x59 is about 35% black for dark themes, 0x14 about 8%
// dark blue for light ones, where a strong shadow would look heavy.
std::vector<ui::Shadow> tavrinShadow(bool dark) {
  return {ui::Shadow{.color = dark ? ui::Color::argb(0x59000000) : ui::Color::argb(0x140F172A), .offset = {0, 6}, .blur = 18}};
}

namespace {

bool blank(const std::string& text) { return trimView(text).empty(); }

// Changes only the bytes a to z. The bytes of a multi-byte UTF-8 character lie outside that range,
// so such characters pass through whole: "café" becomes "CAFé".
std::string upperAscii(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  }
  return text;
}

// The row takes the width of its children instead of filling its parent, since inside a sideways
// scroller there is no fixed width to fill.
ui::Node scrollingLine(ui::Nodes children, double spacing, ui::EdgeInsets padding = {}) {
  return ui::SidewaysScroll{.padding = padding,
                            .child = ui::Row{.gap = spacing, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(children)}};
}

constexpr const char* kSelectedPlainTabIcon = "radio_button_checked";

// One tab of `TavrinTabs`. The caller decides which tab is selected; the button keeps no state and
// only reports taps.
struct TabButton {
  TavrinTabItem item;
  bool selected = false;
  bool showDescriptions = true;
  std::function<void()> onTap;
  ui::Node build(ui::BuildContext& context) const {
    const KitTones tones = kitTones(context.theme());
    // The text depends on the item having a description, but the padding and width limit below
    // depend on `showDescriptions` alone, so tabs with and without a description keep the same
    // padding within one line.
    const bool described = showDescriptions && !blank(item.description);
    ui::Nodes text{ui::Text{.text = item.label,
                            .style = {.size = 13, .weight = selected ? 700 : 600, .color = selected ? tones.accent : tones.strong},
                            .maxLines = 1}};
    if (described) {
      text.push_back(ui::Text{.text = item.description, .style = {.size = 11, .color = tones.muted}, .maxLines = 1});
    }
    // The plain tab's hollow circle is filled while the tab is the selected one, like a radio button.
    const std::string icon = selected && item.icon == kPlainTabIcon ? std::string(kSelectedPlainTabIcon) : item.icon;
    ui::Node face = ui::Box{
        .padding = showDescriptions ? ui::EdgeInsets::symmetric(14, 10) : ui::EdgeInsets::symmetric(13, 9),
        .minWidth = 112,
        .minHeight = 48,
        .alignment = ui::alignment::centerLeft,
        .color = selected ? tones.accent.withOpacity(0.12) : tones.surface,
        .border = {selected ? tones.accent.withOpacity(0.36) : tones.border, 1},
        .radius = ui::BorderRadius::all(14),
        .child = ui::Row{.gap = 8,
                         .mainAxisSize = ui::MainAxisSize::min,
                         .children = {ui::Icon{.name = icon, .size = 18, .color = selected ? tones.accent : tones.muted},
                                      ui::Box{.maxWidth = showDescriptions ? 170.0 : 120.0,
                                              .child = ui::Column{.gap = 2, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(text)}}}}};
    // The selected tab gets an empty handler, so tapping it again does not report a change to the
    // tab that is already open.
    return ui::Tappable{.onTap = selected ? std::function<void()>{} : onTap,
                        .label = item.label,
                        .hoverColor = tones.accent.withOpacity(0.06),
                        .radius = ui::BorderRadius::all(14),
                        .child = std::move(face)};
  }
};

}  // namespace


// Only the shared scrolling line with the caller's spacing and padding, so this scroller and the
// tabs and chips below behave alike.
ui::Node TavrinHorizontalScroller::build(ui::BuildContext&) const { return scrollingLine(children, spacing, padding); }

ui::Node TavrinPageScaffold::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // The side padding is taken off before the maximum width applies. In a desktop window 1400 wide,
  // 1400 - 2 * 28 = 1344 is left; with a `maxWidth` of 1200 the content is centred with 72 free on
  // each side of it.
  const double side = ui::ResponsiveBreakpoints::isDesktop(context) ? 28 : 16;
  // The height factor of 1 makes the aligning box as high as its child, because a scroll view sets
  // no height that it could fill. The infinite width makes the content grow until `maxWidth` stops
  // it.
  return ui::Box{.color = tones.canvas,
                 .child = WorkspaceRefreshIndicator{
                     .onRefresh = onRefresh,
                     .child = ui::Scroll{.padding = ui::EdgeInsets::only(side, 20, side, 32),
                                         .child = ui::Align{.alignment = ui::alignment::topCenter,
                                                            .heightFactor = 1,
                                                            .child = ui::Box{.width = ui::infinity, .maxWidth = maxWidth, .child = child}}}}};
}

// The dark set names no shadow and leaves that field at its default; the light set has a soft one,
// with an opacity of 0x0F, about 6%.
ModuleTones moduleTones(bool dark) {
  if (dark) return {.card = ui::Color::rgb(0x1E293B), .line = ui::Color::rgb(0x334155), .strong = ui::Color::rgb(0xF1F5F9),
                    .muted = ui::Color::rgb(0x94A3B8)};
  return {.card = ui::white, .line = ui::Color::rgb(0xE2E8F0), .strong = ui::Color::rgb(0x0F172A), .muted = ui::Color::rgb(0x64748B),
          .shadows = {ui::Shadow{.color = ui::Color::argb(0x0F0F172A), .offset = {0, 4}, .blur = 14}}};
}

// The colours are given by position, so they must keep the order in which `ConsoleTones` declares
// its fields.
ConsoleTones consoleTones(bool dark) {
  if (dark) return {ui::Color::rgb(0x0F172A), ui::Color::rgb(0x1E293B), ui::Color::rgb(0x1E293B), ui::Color::rgb(0x94A3B8)};
  return {ui::Color::rgb(0xF8FAFC), ui::white, ui::Color::rgb(0xE2E8F0), tones::kSlate};
}

// The title is shown in any case, on up to two lines; a subtitle of only spaces adds neither a
// line nor a gap. The caller passes the brightness, as there is no build context here.
ui::Node moduleTitleBlock(const std::string& title, const std::string& subtitle, bool dark, double size, int subtitleLines) {
  const ModuleTones tones = moduleTones(dark);
  ui::Nodes lines{ui::Text{.text = title, .style = {.size = size, .weight = 800, .color = tones.strong}, .maxLines = 2}};
  if (!blank(subtitle)) lines.push_back(ui::Text{.text = subtitle, .style = {.size = 13, .color = tones.muted}, .maxLines = subtitleLines});
  return ui::Column{.gap = 3, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(lines)};
}

// Puts the trailing parts beside the heading or below it, going by the width the parent gives and
// not by the window, so a narrow card in a wide window stacks them too. Without trailing parts the
// heading is returned with no layout builder.
ui::Node ResponsiveHeading::build(ui::BuildContext&) const {
  if (trailing.empty()) return ui::Box{.child = heading};
  // The layout builder runs after this method has returned, when the widget itself may be gone, so
  // it works on a copy.
  const ResponsiveHeading self = *this;
  return ui::LayoutBuilder{.builder = [self](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
    // An unbounded width is taken as 600, which is just enough for the side-by-side form.
    const double width = c.hasBoundedWidth() ? c.maxWidth : 600;
    if (width >= 600) {
      // The trailing parts may take at most half the width, 400 of 800, and wrap within it, so
      // many buttons cannot squeeze the heading away.
      return ui::Row{.gap = 12,
                     .children = {ui::Expanded{.child = self.heading},
                                  ui::Box{.maxWidth = width / 2,
                                          .child = ui::Wrap{.spacing = 8, .runSpacing = 8, .alignment = ui::WrapAlignment::end,
                                                            .children = self.trailing}}}};
    }
    return ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                      .children = {self.heading, ui::Wrap{.spacing = 8, .runSpacing = 8, .children = self.trailing}}};
  }};
}

namespace {

// The inner column shared by the three card looks: children as wide as the card, and a card only
// as high as they need.
ui::Node cardColumn(double gap, ui::Nodes children) {
  return ui::Column{.gap = gap, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)};
}

// The title decides about the whole heading row: when it is empty, the icon, the subtitle and the
// trailing part are left out as well and the card holds only its child.
ui::Node pageSectionCard(const TavrinSectionCard& card, ui::BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  ui::Nodes column;
  if (!card.title.empty()) {
    ui::Nodes titles{ui::Text{.text = card.title, .style = {.size = 15, .weight = 700, .color = tones.strong}, .maxLines = 2}};
    if (!blank(card.subtitle)) titles.push_back(ui::Text{.text = card.subtitle, .style = {.size = 12, .color = tones.muted}, .maxLines = 2});
    ui::Nodes heading;
    if (!card.icon.empty()) heading.push_back(ui::Icon{.name = card.icon, .size = 20, .color = tones.accent});
    // The expanded titles take the width left over, which pushes the trailing part to the right
    // edge and lets long titles wrap instead of overflowing.
    heading.push_back(ui::Expanded{.child = ui::Column{.gap = 2, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(titles)}});
    if (card.trailing) heading.push_back(card.trailing);
    column.push_back(ui::Row{.gap = 10, .children = std::move(heading)});
  }
  column.push_back(card.child);
  return ui::Box{.padding = card.padding.value_or(ui::EdgeInsets::all(16)),
                 .color = tones.surface,
                 .border = {tones.border, 1},
                 .radius = ui::BorderRadius::all(18),
                 .shadows = tavrinShadow(tones.dark),
                 .child = cardColumn(14, std::move(column))};
}

// Differs from the page look in that the heading is drawn even for an empty title, the icon is not
// used, and the trailing part may move below the title.
ui::Node moduleSectionCard(const TavrinSectionCard& card, ui::BuildContext& context) {
  const bool dark = context.theme().isDark();
  const ModuleTones tones = moduleTones(dark);
  ui::Node heading = moduleTitleBlock(card.title, card.subtitle, dark, 15);
  ui::Nodes trailers;
  // A mark of a fixed small size (a status dot) stays at the right of the title at every width; other
  // trailing parts go under the title on a narrow card.
  const bool mark = card.trailing && card.trailing.is<ui::Box>() && card.trailing.as<ui::Box>().width &&
                    *card.trailing.as<ui::Box>().width <= 16;
  // A trailing box 10 wide counts as a mark and joins the heading; one 24 wide, or one without a
  // set width, goes to `trailers`. With a mark `trailers` stays empty, so `ResponsiveHeading`
  // returns the heading unchanged at every width.
  if (mark) {
    heading = ui::Row{.gap = 12, .children = {ui::Expanded{.child = std::move(heading)}, card.trailing}};
  } else if (card.trailing) {
    trailers.push_back(card.trailing);
  }
  return ui::Box{.padding = card.padding.value_or(ui::EdgeInsets::all(14)),
                 .color = tones.card,
                 .border = {tones.line, 1},
                 .radius = ui::BorderRadius::all(16),
                 .shadows = tones.shadows,
                 .child = cardColumn(12, {ResponsiveHeading{.heading = std::move(heading), .trailing = std::move(trailers)},
                                          card.child})};
}

// The look that draws the card's `actions`: in the heading row on a desktop window, on a line of
// their own below it otherwise. The heading row is always there, even when only the title is set.
ui::Node consoleSectionCard(const TavrinSectionCard& card, ui::BuildContext& context) {
  const ConsoleTones s = consoleTones(context.theme().isDark());
  // Anything narrower than a desktop window counts as compact, tablets included.
  const bool compact = !ui::ResponsiveBreakpoints::isDesktop(context);
  const ui::Color accent = context.theme().colors.primary;
  ui::Nodes titles{ui::Text{.text = card.title, .style = {.size = 16, .weight = 700}, .maxLines = 2}};
  if (!blank(card.subtitle)) titles.push_back(ui::Text{.text = card.subtitle, .style = {.size = 12, .color = s.muted}});
  ui::Nodes head;
  if (!card.icon.empty()) {
    head.push_back(ui::Box{.width = 40, .height = 40, .alignment = ui::alignment::center, .color = accent.withOpacity(0.12),
                           .radius = ui::BorderRadius::all(12), .child = ui::Icon{.name = card.icon, .size = 20, .color = accent}});
  }
  head.push_back(ui::Expanded{.child = ui::Column{.gap = 2, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(titles)}});
  if (card.trailing) head.push_back(card.trailing);
  ui::Nodes column;
  // Has to come before the next line, which moves `head` into the row; actions added after that
  // would not reach the card.
  if (!compact && !card.actions.empty()) head.push_back(ui::Wrap{.spacing = 8, .runSpacing = 8, .children = card.actions});
  column.push_back(ui::Row{.gap = 12, .children = std::move(head)});
  // The opposite case of the test above, so the actions are placed exactly once. They come after
  // the heading and before the child.
  if (compact && !card.actions.empty()) column.push_back(ui::Wrap{.spacing = 8, .runSpacing = 8, .children = card.actions});
  if (card.child) column.push_back(card.child);
  return ui::Box{.key = card.key,
                 .padding = card.padding.value_or(ui::EdgeInsets::all(compact ? 14 : 18)),
                 .color = s.card,
                 .border = {s.border, 1},
                 .radius = ui::BorderRadius::all(16),
                 .child = cardColumn(14, std::move(column))};
}

}  // namespace

// The page look leaves the switch and is drawn by the last return, so the method returns a card
// for any value of `look`.
ui::Node TavrinSectionCard::build(ui::BuildContext& context) const {
  switch (look) {
    case CardLook::module:
      return moduleSectionCard(*this, context);
    case CardLook::console:
      return consoleSectionCard(*this, context);
    case CardLook::page:
      break;
  }
  return pageSectionCard(*this, context);
}

ui::Node StatusChip::build(ui::BuildContext&) const {
  ui::Nodes content;
  if (!icon.empty()) content.push_back(ui::Icon{.name = icon, .size = 14, .color = color});
  content.push_back(ui::Text{.text = label, .style = {.size = style.textSize, .weight = style.weight, .color = color}, .maxLines = 1});
  // A label alone is used as it is; the row is needed only to put an icon beside it.
  ui::Node inner = content.size() == 1 ? std::move(content.front())
                                       : ui::Node(ui::Row{.gap = 4, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(content)});
  // `outline` holds the opacity of the border and not a yes or no. When it is not set, the border
  // stays at its default.
  ui::Border border = {};
  if (style.outline) border = {color.withOpacity(*style.outline), 1};
  return ui::Box{.padding = style.padding, .color = color.withOpacity(style.tint), .border = border,
                 .radius = ui::BorderRadius::all(style.radius), .child = std::move(inner)};
}

// Puts the icon, the lines of text and the actions into one card. Only the title is always drawn;
// a blank eyebrow or subtitle adds no line, and an empty icon name adds no tile.
ui::Node TavrinPageHeader::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  ui::Nodes lines;
  if (!blank(eyebrow)) {
    // Trimmed before it is upper-cased, so " stock " is shown as "STOCK".
    lines.push_back(ui::Text{.text = upperAscii(trimText(eyebrow)),
                             .style = {.size = 11, .weight = 800, .color = tones.accent, .letterSpacing = 0.8},
                             .maxLines = 1});
  }
  lines.push_back(ui::Text{.text = title, .style = {.size = 22, .weight = 800, .color = tones.strong}, .maxLines = 2});
  // A compact window gives the subtitle the lines the wide one gives it across.
  const int subtitleLines = ui::ResponsiveBreakpoints::isMobile(context) ? 4 : 2;
  if (!blank(subtitle)) {
    lines.push_back(ui::Text{.text = subtitle, .style = {.size = 13, .color = tones.muted}, .maxLines = subtitleLines});
  }
  ui::Nodes textRow;
  if (!icon.empty()) {
    textRow.push_back(ui::Box{.width = 48, .height = 48, .alignment = ui::alignment::center,
                              .color = tones.accent.withOpacity(tones.dark ? 0.22 : 0.12),
                              .radius = ui::BorderRadius::all(14),
                              .child = ui::Icon{.name = icon, .size = 24, .color = tones.accent}});
  }
  // Flexible and not expanded: the lines may use the width beside the icon and wrap in it, but
  // short ones do not have to fill it.
  textRow.push_back(ui::Flexible{.child = ui::Column{.gap = 4, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(lines)}});
  ui::Node text = ui::Row{.key = "page-header-text", .gap = 14, .children = std::move(textRow)};
  ui::Node body;
  // Three layouts: the text alone, the actions below the text on a mobile window, and text and
  // actions side by side on anything wider.
  if (actions.empty()) {
    body = text;
  } else if (ui::ResponsiveBreakpoints::isMobile(context)) {
    body = ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                      .children = {text, ui::Wrap{.spacing = 8, .runSpacing = 8, .children = actions}}};
  } else {
    // The widths are shared 3 to 2 after the gap of 16. Of 1016, the text gets 600 and the actions
    // up to 400, where they wrap and keep to the right.
    body = ui::Row{.gap = 16,
                   .children = {ui::Expanded{.flex = 3, .child = text},
                                ui::Flexible{.flex = 2,
                                             .child = ui::Align{.alignment = ui::alignment::centerRight,
                                                                .child = ui::Wrap{.spacing = 8, .runSpacing = 8, .alignment = ui::WrapAlignment::end,
                                                                                  .children = actions}}}}};
  }
  return TavrinSectionCard{.child = std::move(body), .padding = ui::EdgeInsets::all(18)};
}

// A desktop window shows the search and the filters on one line, with the search taking the width
// the filters leave. Otherwise the filters go below it on a line that scrolls sideways, so the
// card does not grow higher with their number.
ui::Node TavrinFilterCard::build(ui::BuildContext& context) const {
  ui::Node body;
  if (ui::ResponsiveBreakpoints::isDesktop(context)) {
    ui::Nodes row{ui::Expanded{.child = search}};
    if (!filters.empty()) row.push_back(ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = filters});
    body = ui::Row{.gap = 10, .children = std::move(row)};
  } else {
    ui::Nodes column{search};
    if (!filters.empty()) column.push_back(scrollingLine(filters, 8));
    body = ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                      .children = std::move(column)};
  }
  return TavrinSectionCard{.child = std::move(body), .padding = ui::EdgeInsets::all(12)};
}

// Full items win over plain labels: when `items` is not empty, `tabs` is ignored. Each plain label
// gets the hollow circle icon, which `TabButton` swaps for the filled one while the tab is
// selected.
std::vector<TavrinTabItem> TavrinTabs::resolvedItems() const {
  if (!items.empty()) return items;
  std::vector<TavrinTabItem> out;
  for (const auto& label : tabs) out.push_back({.label = label, .icon = kPlainTabIcon});
  return out;
}

ui::Node TavrinTabs::build(ui::BuildContext&) const {
  ui::Nodes buttons;
  const auto all = resolvedItems();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Each button holds its own copy of the callback and its own index, because the tap comes
    // after this method has returned.
    auto changed = onChanged;
    const int index = int(i);
    // A `selectedIndex` outside the list simply leaves every tab unselected. Without an
    // `onChanged` the tabs are still drawn, and the test in the handler keeps a tap from calling
    // an empty function, which would throw.
    buttons.push_back(TabButton{.item = all[i],
                                .selected = index == selectedIndex,
                                .showDescriptions = showDescriptions,
                                .onTap = [changed, index] { if (changed) changed(index); }});
  }
  ui::Node line = scrollingLine(std::move(buttons), 8);
  // Unframed tabs are returned as the bare scrolling line, for places that already have a card or
  // a background around them.
  if (!framed) return line;
  return TavrinSectionCard{.child = std::move(line), .padding = ui::EdgeInsets::all(10)};
}

ui::Node TavrinActiveFilterChip::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // The radius is far larger than the chip's height, which gives it fully round ends. The label is
  // held to 220, so a long one cannot push the remove icon out of the chip.
  return ui::Box{
                 .padding = ui::EdgeInsets::only(10, 4, 6, 4),
                 .color = tones.accent.withOpacity(tones.dark ? 0.2 : 0.1),
                 .radius = ui::BorderRadius::all(999),
                 .child = ui::Row{.gap = 4,
                                  .mainAxisSize = ui::MainAxisSize::min,
                                  .children = {ui::Box{.maxWidth = 220,
                                                       .child = ui::Text{.text = label, .style = {.size = 12, .weight = 600, .color = tones.accent},
                                                                         .maxLines = 1}},
                                               ui::Tappable{.onTap = onRemove,
                                                            .label = "Remove " + label,
                                                            .tooltip = "Remove",
                                                            .radius = ui::BorderRadius::all(10),
                                                            .child = ui::Icon{.name = "close", .size = 13, .color = tones.accent}}}}};
}

// Only a count of at least 1 is written: "Paid" with 3 becomes "Paid (3)", while 0, a negative
// count or none leaves "Paid".
std::string TavrinSelectableFilterChip::textOf(const std::string& label, std::optional<int> count) {
  if (count && *count >= 1) return label + " (" + std::to_string(*count) + ")";
  return label;
}

ui::Node TavrinSelectableFilterChip::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // The chip's own colour, or the theme's accent when it has none, is used for fill, border, dot
  // and text, so a chip for a status can carry that status's colour throughout.
  const ui::Color tone = color.value_or(tones.accent);
  const std::string text = textOf(label, count);
  ui::Node face = ui::AnimatedBox{
      .duration = 140ms,
      .color = selected ? tone.withOpacity(tones.dark ? 0.18 : 0.10) : tones.surface,
      .radius = ui::BorderRadius::all(999),
      .child = ui::Box{.padding = ui::EdgeInsets::symmetric(9, 4),
                       .minHeight = 28,
                       .alignment = ui::alignment::center,
                       .border = {selected ? tone.withOpacity(0.55) : tones.border, 1},
                       .radius = ui::BorderRadius::all(999),
                       .child = ui::Row{.gap = 6,
                                        .mainAxisSize = ui::MainAxisSize::min,
                                        .children = {ui::Box{.width = 7, .height = 7, .color = selected ? tone : tones.muted, .circle = true},
                                                     ui::Text{.text = text,
                                                              .style = {.size = 12, .weight = selected ? 700 : 500,
                                                                        .color = selected ? tone : tones.strong},
                                                              .maxLines = 1}}}}};
  // A selected chip does nothing when tapped, so a choice is undone by selecting another chip and
  // not by tapping the same one again. The label given here is the shown text with its count.
  return ui::Tappable{
                      .onTap = selected ? std::function<void()>{} : onSelected,
                      .label = text,
                      .hoverColor = tone.withOpacity(0.06),
                      .radius = ui::BorderRadius::all(999),
                      .child = std::move(face)};
}

ui::Node TavrinFilterChipRow::build(ui::BuildContext&) const {
  // Returned before the padding is applied, so a page without chips shows no empty strip.
  if (chips.empty()) return ui::SizedBox{.width = 0, .height = 0};
  ui::Node body;
  // The threshold itself still wraps: at 6, six chips wrap onto further lines as needed, while
  // seven go onto one line that scrolls sideways.
  if (int(chips.size()) > scrollThreshold) {
    body = scrollingLine(chips, spacing);
  } else {
    body = ui::Wrap{.spacing = spacing, .runSpacing = runSpacing, .children = chips};
  }
  return ui::Box{.padding = padding, .child = std::move(body)};
}

// Stacks an icon, the value, its label and, when they are set, a caption and a badge. The value
// sits in a box of fixed height, so the labels of neighbouring cards line up even if the values
// differ in size.
ui::Node TavrinStatCard::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const ui::Color tone = color.value_or(tones.accent);
  ui::Nodes column{
      ui::Box{.width = 40, .height = 40, .alignment = ui::alignment::center, .color = tone.withOpacity(tones.dark ? 0.2 : 0.12),
              .circle = true, .child = ui::Icon{.name = icon, .size = 19, .color = tone}},
      ui::Box{.height = 30, .alignment = ui::alignment::center,
              .child = ui::Text{.text = value, .style = {.size = 22, .weight = 800, .color = tones.strong, .tabularFigures = true},
                                .maxLines = 1, .align = ui::TextAlign::center, .minSize = 11}},
      ui::Text{.text = label, .style = {.size = 12, .weight = 500, .color = tones.muted}, .maxLines = 1, .align = ui::TextAlign::center},
  };
  // The tooltip repeats the caption, so that its full text can still be read when two lines are
  // not enough.
  if (!blank(caption)) {
    // A caption too long for a narrow card (two figures side by side) goes on to a second line.
    column.push_back(ui::Tooltip{.message = caption,
                                 .child = ui::Text{.text = caption, .style = {.size = 11, .weight = 600, .color = tone}, .maxLines = 2,
                                                   .align = ui::TextAlign::center}});
  }
  if (badge) column.push_back(badge);
  // Cards of one row keep one height whether or not they have a caption.
  ui::Node card = ui::Box{.padding = ui::EdgeInsets::symmetric(12, 20),
                          .minHeight = 158,
                          .alignment = ui::alignment::center,
                          .color = tones.surface,
                          .border = {tones.border, 1},
                          .radius = ui::BorderRadius::all(16),
                          .shadows = tavrinShadow(tones.dark),
                          .child = ui::Column{.gap = 6,
                                              .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                              .mainAxisSize = ui::MainAxisSize::min,
                                              .children = std::move(column)}};
  // Without a handler the card is a plain box and gives no hover colour that would suggest it can
  // be tapped.
  if (!onTap) return ui::Box{.child = std::move(card)};
  return ui::Tappable{.onTap = onTap, .label = label, .hoverColor = tone.withOpacity(0.05),
                      .radius = ui::BorderRadius::all(16), .child = std::move(card)};
}

// Each caller value applies to its own range only: `wide` from 1100, `medium` from 720 to below
// 1100. Narrower grids have two columns from 340 and one below that. The lower bound of 1 matters
// because the result is used as a divisor: a `medium` of 0 at width 800 gives one column.
int statsGridColumns(double width, std::optional<int> wide, std::optional<int> medium) {
  if (width >= 1100) return std::max(1, wide.value_or(4));
  if (width >= 720) return std::max(1, medium.value_or(3));
  if (width >= 340) return 2;
  return 1;
}

// The gaps lie only between columns, one fewer than there are columns: 1100 with 4 columns and a
// gap of 12 gives (1100 - 36) / 4 = 266. When the gaps alone exceed the width, the result is 0 and
// never negative.
double gridCellWidth(double width, int columns, double gap) {
  columns = std::max(1, columns);
  return std::max(0.0, (width - (columns - 1) * gap) / columns);
}

ui::Node TavrinStatsGrid::build(ui::BuildContext&) const {
  // The layout builder runs later, so it gets a copy of the whole grid, cards included.
  const TavrinStatsGrid grid = *this;
  return ui::LayoutBuilder{.builder = [grid](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
    // An unbounded width is treated as 1100, the smallest one that gets the wide column count.
    const double width = c.hasBoundedWidth() ? c.maxWidth : 1100;
    // At a width of 1000 with three columns and a gap of 12, a cell is 976 / 3 = 325.333 and is
    // cut to 325.33. Three cells and two gaps then make 999.99, which still fits on one line.
    const int columns = statsGridColumns(width, grid.wideColumns, grid.mediumColumns);
    // Floor the width so rounding never pushes the last card of a row onto the next one.
    const double cell = std::floor(gridCellWidth(width, columns, grid.gap) * 100) / 100;
    ui::Nodes cells;
    for (const auto& card : grid.cards) cells.push_back(ui::SizedBox{.width = cell, .child = card});
    return ui::Wrap{.spacing = grid.gap, .runSpacing = grid.gap, .children = std::move(cells)};
  }};
}

ui::Node ResponsiveFilterBar::build(ui::BuildContext&) const {
  ui::Nodes controls = filters;
  // The trailing part counts as one more control from here on, both in the width needed for one
  // line and in the number that makes the row scroll.
  if (trailing) controls.push_back(trailing);
  ui::Node body;
  if (wide) {
    // One line while the search keeps a field's width beside the controls (each about a picker wide); a
    // narrower page puts the controls on a line of their own below the search, wrapping as they need.
    constexpr double kSearchWidth = 300, kControlWidth = 230;
    // Copied into a local because the layout builder runs after `build` has returned and must not
    // reach back into this widget.
    const ui::Node field = search;
    body = ui::LayoutBuilder{.builder = [field, controls](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
      // With two filters and a trailing part the limit is 300 + 3 * 230 = 990: from that width on
      // all stand on one line, and at 989 the controls move below the search. Without controls the
      // limit is 300.
      if (c.maxWidth >= kSearchWidth + kControlWidth * static_cast<double>(controls.size())) {
        ui::Nodes row{ui::Expanded{.child = field}};
        for (const auto& control : controls) row.push_back(control);
        return ui::Row{.gap = 8, .children = std::move(row)};
      }
      ui::Nodes column{field};
      if (!controls.empty()) column.push_back(ui::Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = ui::CrossAxisAlignment::center, .children = controls});
      return ui::Column{.gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                        .children = std::move(column)};
    }};
  } else {
    ui::Nodes column{search};
    // Up to six controls wrap below the search; from the seventh on they share one line that
    // scrolls sideways.
    if (!controls.empty()) column.push_back(TavrinFilterChipRow{.chips = controls, .spacing = 8, .runSpacing = 8, .scrollThreshold = 6});
    body = ui::Column{.gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                      .children = std::move(column)};
  }
  return TavrinSectionCard{.child = std::move(body), .padding = ui::EdgeInsets::all(12)};
}

// A tooltip that is set wins even when it is empty, so a caller can pass an empty one to show
// none. Otherwise the label serves, unless it is blank.
std::string AdaptiveFloatingActionButton::resolvedTooltip() const {
  if (tooltip) return *tooltip;
  if (!blank(label)) return label;
  return {};
}

ui::Node AdaptiveFloatingActionButton::build(ui::BuildContext& context) const {
  // A phone gets the button without its label. The tooltip is worked out from the full label all
  // the same, so the button's meaning can still be looked up.
  const bool phone = ui::ResponsiveBreakpoints::isMobile(context);
  // Hero transitions between routes are not drawn by this toolkit: the tag is carried for callers only.
  return ui::FloatingActionButton{
                                  .icon = icon,
                                  .label = phone ? std::string{} : label,
                                  .onPressed = onPressed,
                                  .tooltip = resolvedTooltip(),
                                  .background = backgroundColor,
                                  .foreground = foregroundColor};
}

// A desktop window gets an outlined button with icon and label, anything narrower only the icon. A
// destructive action takes the theme's error colour in both forms.
ui::Node PageActionButton::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  const std::string tip = tooltip.value_or(label);
  const std::optional<ui::Color> tone = destructive ? std::optional<ui::Color>(theme.colors.error) : std::nullopt;
  if (ui::ResponsiveBreakpoints::isDesktop(context)) {
    // A tooltip that would only repeat the visible label is left out here. The icon form below
    // always passes it, since it shows no label.
    ui::Node button = ui::Button{.label = label,
                                 .icon = icon,
                                 .variant = ui::ButtonVariant::outlined,
                                 .onPressed = onPressed,
                                 .tooltip = tip != label ? tip : std::string{},
                                 .foreground = tone,
                                 .padding = ui::EdgeInsets::symmetric(14, 8),
                                 .minHeight = 38.0};
    // Only the destructive button gets a frame of its own, in the error colour at half strength.
    if (!destructive) return ui::Box{.child = std::move(button)};
    return ui::Box{.border = {theme.colors.error.withOpacity(0.5), 1}, .radius = ui::BorderRadius::all(10),
                   .child = std::move(button)};
  }
  return ui::IconButton{.icon = icon, .onPressed = onPressed, .tooltip = tip, .color = tone};
}

ui::Node SheetTitleBar::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // The close button is made by a builder of its own, so the held state and the dismissal both go
  // by the context that builder is given and not by this method's. The title takes the remaining
  // width and wraps to two lines before it could reach the button.
  return ui::Row{
                 .gap = 8,
                 .children = {ui::Expanded{.child = ui::Text{.text = title, .style = {.size = 18, .weight = 700, .color = tones.strong},
                                                             .maxLines = 2}},
                              ui::Builder{.builder = [](ui::BuildContext& c) -> ui::Node {
                                // Off while the sheet is held (a save on its way): closing it then would lose the save's outcome.
                                return ui::IconButton{.icon = "close", .onPressed = [&c] { ui::dismissPopup(c); },
                                                      .enabled = !ui::isPopupHeld(c), .tooltip = "Close"};
                              }}}};
}

// {"Tea", " ", "Milk", "Rice"} without a total gives "Tea · Milk  +1 more": the blank text is
// neither shown nor counted. With a total of 10 the same list ends in "+8 more".
std::string ItemPreview::textOf(const std::vector<std::string>& items, std::optional<int> totalCount) {
  std::vector<std::string> shown;
  int further = 0;  // non-blank texts beyond the two shown
  for (const auto& item : items) {
    if (blank(item)) continue;
    if (shown.size() < 2) {
      shown.push_back(trimText(item));
    } else {
      ++further;
    }
  }
  // Without a text to show, the result is empty even if a total is given, so a count never stands
  // alone.
  if (shown.empty()) return {};
  std::string text = shown[0];
  if (shown.size() > 1) text += " · " + shown[1];
  // A given total is trusted over the list, which may hold only the first few items. If it is
  // smaller than or equal to the number shown, the difference is not positive and no count is
  // added.
  const int more = totalCount ? *totalCount - int(shown.size()) : further;
  if (more > 0) text += "  +" + std::to_string(more) + " more";
  return text;
}

ui::Node ItemPreview::build(ui::BuildContext& context) const {
  const std::string text = textOf(items, totalCount);
  // Nothing to show takes no room, instead of leaving an empty line of text.
  if (text.empty()) return ui::SizedBox{.width = 0, .height = 0};
  return ui::Text{.text = text, .style = {.size = 12, .color = kitTones(context.theme()).muted}, .maxLines = 1};
}
