/*
 * Builds the controls that frame an app's pages, such as bars, tabs, chips, badges, segments and
 * step markers, as trees of nodes coloured from the theme. Most hold no state: build reads the
 * fields it was given and reports a choice through a callback, so the look changes only once the
 * owner passes the new selection back in. Their handlers capture copies of what they need, not
 * `this`. Two parts do keep state between builds, in views of their own: the overflow button holds
 * the task of its menu, and the expansion panel holds whether it is open.
 */
#include "ui/navigation_chrome.hpp"

#include <algorithm>

#include "ui/controls.hpp"
#include "ui/focus.hpp"
#include "ui/gesture.hpp"
#include "ui/scroll.hpp"
#include "ui/scrollbar.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

namespace {

// Fill of a tab's badge when the tab names no colour of its own.
constexpr Color kAmber = Color::argb(0xFFF59E0B);

// `tint` matters only when selected; otherwise the pill takes neutral theme colours. The number is
// neither capped nor hidden at zero: callers decide whether there is a count at all, so a count of
// 0 still gets a pill.
Node countPill(const Theme& theme, int count, bool selected, Color tint) {
  return Box{.padding = EdgeInsets::symmetric(7, 1),
             .color = selected ? tint : theme.colors.surfaceContainerHighest,
             .radius = BorderRadius::all(10),
             .child = Text{.text = std::to_string(count),
                           .style = {.size = 11, .weight = 700, .color = selected ? white : theme.colors.onSurfaceVariant}}};
}

// Opens the overflow menu under the button it is built in.
struct OverflowButton {
  std::vector<MenuEntry> entries = {};
  // May be empty; it is tested only after the menu has given its answer.
  std::function<void(const std::string&)> onChosen = {};
  Node build(BuildContext&) const;
};

// A stateful view is needed because the menu outlasts the press that opens it: the running task
// must be stored somewhere that survives the handler. Another press puts its new task in the same
// field.
class OverflowView final : public StatefulViewOf<OverflowButton> {
 public:
  Node build(BuildContext&) override {
    return IconButton{.icon = "more_vert", .onPressed = [this] { task_ = open(); }, .tooltip = "More"};
  }

 private:
  // Suspends while the menu is up. The entries go into the menu's options before the wait, whereas
  // the callback is read from props() after it.
  async::Task<void> open() {
    // Taken before the wait and kept in the coroutine itself, so it can be tested afterwards
    // without touching `this`.
    const auto alive = lifetime();
    MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true, .entries = props().entries};
    auto chosen = co_await showMenu(context(), std::move(menu));
    // The order of the tests matters: props() goes through `this`, so `alive` must come first. A
    // menu closed without a choice calls nothing.
    if (alive && chosen && props().onChosen) props().onChosen(*chosen);
  }
  async::Task<void> task_;
};

Node OverflowButton::build(BuildContext&) const { return view<OverflowView>(*this); }

}  // namespace

// Children are added in the order they appear: leading, titles, actions, then the overflow button,
// which is left out when it would have no entries.
Node AppBar::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes row;
  if (leading) row.push_back(leading);
  // A title that does not fit beside the actions (a compact window) is laid out smaller before it is cut.
  Nodes titles{Text{.text = title, .style = theme.text.titleLarge.merge({.weight = 700}), .maxLines = 1, .minSize = 15}};
  if (!subtitle.empty()) {
    titles.push_back(Text{.text = subtitle, .style = theme.text.bodySmall.merge({.color = theme.colors.onSurfaceVariant}), .maxLines = 1});
  }
  // The titles take the width the other children leave, which keeps the actions at the far end.
  row.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(titles)}});
  for (const auto& action : actions) row.push_back(action);
  if (!overflow.empty()) row.push_back(OverflowButton{.entries = overflow, .onChosen = onOverflow});
  // The height is a minimum, so a subtitle can make the bar taller.
  return Box{.padding = EdgeInsets::symmetric(16, 10), .minHeight = 64,
             .child = Row{.gap = 8, .children = std::move(row)}};
}

// Keeps no selection of its own. A `selected` outside the tabs, such as -1, simply highlights none
// of them.
Node TabStrip::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes tabsRow;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const auto& tab = tabs[i];
    const bool on = int(i) == selected;
    const Color fg = on ? orFallback(theme.selection.tabLabel, theme.colors.primary) : theme.colors.onSurfaceVariant;
    Nodes content;
    if (!tab.icon.empty()) content.push_back(Icon{.name = tab.icon, .size = 18, .color = fg});
    content.push_back(Text{.text = tab.label, .style = {.weight = on ? 700 : 500, .color = fg}, .maxLines = 1});
    // The two numbers differ at zero: a count of 0 is shown as long as it is set, while a badge
    // shows only above 0.
    if (tab.count) content.push_back(countPill(theme, *tab.count, on, theme.colors.primary));
    if (tab.badge > 0) {
      // The fill can be any colour the tab chose, so the text colour is derived from it by
      // readableOn rather than fixed.
      const Color fill = tab.badgeColor.value_or(kAmber);
      content.push_back(Box{.key = "badge", .padding = EdgeInsets::symmetric(6, 1), .color = fill, .radius = BorderRadius::all(999),
                            .child = Text{.text = std::to_string(tab.badge), .style = {.size = 11, .weight = 700, .color = readableOn(fill)}}});
    }
    auto select = onSelected;
    const int index = int(i);
    // Without onSelected this must stay an empty function. A lambda around it would test as true,
    // make the tab focusable below, and throw std::bad_function_call when tapped.
    auto choose = select ? std::function<void()>([select, index] { select(index); }) : std::function<void()>{};
    // Tap and keys run the same `choose`; when it is empty the tab takes no focus and is skipped
    // in traversal. The bar of height 3 at the bottom is laid out for unselected tabs too, just
    // without a colour, so of the 44 the label has 41 either way and does not shift when the
    // selection moves.
    tabsRow.push_back(Focus{.canRequestFocus = bool(choose),
                            .skipTraversal = !choose,
                            .onKey = choose ? activateOn(choose) : KeyHandler{},
                            .debugLabel = tab.label,
                            .ring = BorderRadius::all(6),
                            .child = GestureDetector{
        .onTap = choose,
        .hoverColor = theme.colors.primary.withOpacity(0.06),
        .child = Box{.padding = EdgeInsets::symmetric(14, 0),
                     .height = 44,
                     .alignment = alignment::center,
                     .child = Column{.mainAxisAlignment = MainAxisAlignment::center,
                                     .crossAxisAlignment = CrossAxisAlignment::center,
                                     .children = {Expanded{.child = Center{.child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                                                      .children = std::move(content)}}},
                                                  Box{.width = infinity, .height = 3,
                                                      .color = on ? orFallback(theme.selection.tabIndicator, theme.colors.primary) : Color{},
                                                      .radius = BorderRadius::top(3)}}}}}});
  }
  return SidewaysScroll{.child = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(tabsRow)}, .step = 160};
}

// Builds the current page only. The strip is given the clamped index, so the highlighted tab and
// the page shown agree even when `selected` is out of range.
Node TabView::build(BuildContext& context) const {
  const int count = int(tabs.size());
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow: with no tabs it is max(0, -1) = 0. With 3 tabs, 7 becomes 2 and -1 becomes 0.
  const int current = std::clamp(selected, 0, std::max(0, count - 1));
  auto select = onSelected;
  // With no tabs `current` is 0 but names nothing, so the builder is not called. The page's box is
  // keyed by the index, which marks the pages of different tabs as different content.
  Node page = pageBuilder && count > 0 ? pageBuilder(context, current) : Node{};
  // Here to hear Ctrl+Tab and Ctrl+Shift+Tab, not to hold the focus itself.
  return Focus{.canRequestFocus = false,
               .onKey = [select, current, count](const KeyEvent& e) {
                 // Releases are ignored, or one press would step twice. The test for zero tabs
                 // also guards the remainder below against division by zero.
                 if (e.kind == KeyEventKind::up || !select || count == 0 || e.key != keys::tab || !e.modifiers.control) {
                   return KeyResult::ignored;
                 }
                 // Wraps at both ends. With 3 tabs, forward from 2 gives (2 + 1) % 3 = 0 and back
                 // from 0 gives (0 + 2) % 3 = 2. Adding count - 1 instead of subtracting 1 avoids
                 // a negative remainder.
                 select((current + (e.modifiers.shift ? count - 1 : 1)) % count);
                 return KeyResult::handled;
               },
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {TabStrip{.tabs = tabs, .selected = current, .onSelected = onSelected},
                                            Divider{.space = 1},
                                            Expanded{.child = Box{.key = current, .child = page}}}}};
}

// The selected look uses the chip's tint, or the theme's primary colour without one; unselected,
// the text, fill and border are neutral.
Node Chip::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color accent = tint.value_or(theme.colors.primary);
  const Color fg = selected ? accent : theme.colors.onSurface;
  // A chip without a tint of its own follows the theme's selection colours.
  const Color fill = tint ? accent.withOpacity(0.12) : orFallback(theme.selection.chipSelected, accent.withOpacity(0.12));
  const Color check = tint ? fg : orFallback(theme.selection.chipCheck, fg);
  Nodes row;
  // The check stands in for a missing icon. A chip with an icon keeps it and shows its selection
  // by colour and weight alone.
  if (selected && icon.empty()) row.push_back(Icon{.name = "check", .size = 16, .color = check});
  if (!icon.empty()) row.push_back(Icon{.name = icon, .size = 16, .color = fg});
  row.push_back(Text{.text = label, .style = {.size = 13, .weight = selected ? 600 : 500, .color = fg}, .maxLines = 1});
  if (count) row.push_back(countPill(theme, *count, selected, accent));
  if (onRemove) {
    auto remove = onRemove;
    // The radius of 11 is half the size of 22, which makes the button round.
    row.push_back(IconButton{.icon = "close", .onPressed = remove, .tooltip = "Remove " + label, .size = 22, .iconSize = 14,
                             .color = fg, .radius = 11});
  }
  return Tappable{.onTap = onPressed,
                  .label = label,
                  .hoverColor = accent.withOpacity(0.06),
                  .radius = BorderRadius::all(16),
                  .child = Box{.padding = EdgeInsets::symmetric(12, 6),
                               .color = selected ? fill : theme.colors.surface,
                               .border = {selected ? accent.withOpacity(0.6) : theme.colors.outline, 1},
                               .radius = BorderRadius::all(16),
                               .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(row)}}};
}

// With a max of 99, 99 gives "99" and 100 gives "99+".
std::string badgeText(int count, int max) { return count > max ? std::to_string(max) + "+" : std::to_string(count); }

// At zero or below the child is returned as it is, with no stack around it. Otherwise the badge
// hangs over the top right corner by negative offsets, so the stack must not clip.
Node Badge::build(BuildContext& context) const {
  if (count <= 0) return child;
  return Stack{.clip = false,
               .children = {child,
                            Positioned{.top = -4, .right = -6,
                                       .child = Box{.padding = EdgeInsets::symmetric(5, 1),
                                                    .minWidth = 18,
                                                    .alignment = alignment::center,
                                                    .color = color.value_or(context.theme().colors.error),
                                                    .radius = BorderRadius::all(9),
                                                    .child = Text{.text = badgeText(count, max),
                                                                  .style = {.size = 10, .weight = 700,
                                                                            .color = readableOn(color.value_or(context.theme().colors.error))}}}}}};
}

// The Builder supplies a context from inside this control, which listKeys is given below. It
// captures a whole copy of the description, since it may run after this object is gone.
Node SegmentedButtons::build(BuildContext&) const {
  return Builder{.builder = [bar = *this](BuildContext& context) -> Node {
    const Theme& theme = context.theme();
    Nodes row;
    for (std::size_t i = 0; i < bar.segments.size(); ++i) {
      const auto& s = bar.segments[i];
      // Matched by value, not position: segments sharing a value light up together, and an unknown
      // value lights none.
      const bool on = s.value == bar.selected;
      const Color fg = on ? orFallback(theme.selection.onSegmentSelected, theme.colors.onPrimaryContainer)
                          : orFallback(theme.selection.segmentLabel, theme.colors.onSurface);
      Nodes content;
      if (!s.icon.empty()) content.push_back(Icon{.name = s.icon, .size = 16, .color = fg});
      if (!s.label.empty()) content.push_back(Text{.text = s.label, .style = {.size = 13, .weight = on ? 600 : 500, .color = fg}});
      auto changed = bar.onChanged;
      const std::string value = s.value;
      // Only the outer ends are rounded, so the segments read as one bar. Of three, the first gets
      // {18, 0, 0, 18}, the middle one zeros and the last {0, 18, 18, 0}; a single segment is
      // rounded all round.
      const double left = i == 0 ? 18 : 0, right = i + 1 == bar.segments.size() ? 18 : 0;
      const BorderRadius corners{left, right, right, left};
      // A disabled segment keeps its place, dimmed and with an empty handler. One with only an
      // icon is labelled by its value.
      row.push_back(Tappable{
          .onTap = changed && s.enabled ? std::function<void()>([changed, value] { changed(value); }) : std::function<void()>{},
          .label = s.label.empty() ? s.value : s.label,
          .hoverColor = theme.colors.primary.withOpacity(0.06),
          .radius = corners,
          .child = Box{.padding = EdgeInsets::symmetric(14, 8),
                       .color = on ? orFallback(theme.selection.segmentSelected, theme.colors.primaryContainer) : Color{},
                       .border = {orFallback(theme.selection.segmentOutline, theme.colors.outline), 1},
                       .radius = corners,
                       .opacity = s.enabled ? 1.0 : 0.38,
                       .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(content)}}});
    }
    return Focus{.canRequestFocus = false,
                 .skipTraversal = true,
                 .onKey = listKeys(context, false),
                 .child = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(row)}};
  }};
}

// A label switches to the extended shape, whose width follows its content. Without one the button
// is 56 by 56 with a radius of 28, half its side, and so a circle.
Node FloatingActionButton::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const bool extended = !label.empty();
  const Color fill = background.value_or(theme.colors.primary);
  const Color ink = foreground.value_or(theme.colors.onPrimary);
  Nodes content{Icon{.name = icon, .size = 22, .color = ink}};
  if (extended) content.push_back(Text{.text = label, .style = {.weight = 600, .color = ink}});
  auto press = onPressed;
  // Tap, focus, traversal and keys all depend on this one handler, so a button without it cannot
  // be reached by keyboard either.
  const bool active = bool(press);
  const std::string name = tooltip.empty() ? label : tooltip;
  const BorderRadius corners = BorderRadius::all(extended ? 16 : 28);
  // Reached by Tab like any button and pressed by Enter or Space; the ring takes the label's colour, which
  // the fill is chosen to show.
  return Focus{.canRequestFocus = active,
               .skipTraversal = !active,
               .onKey = active ? activateOn(press) : KeyHandler{},
               .debugLabel = name,
               .ring = corners,
               .ringColor = ink,
               .child = GestureDetector{.onTap = press,
                                        .hoverColor = white.withOpacity(0.1),
                                        .pressedColor = white.withOpacity(0.18),
                                        .overlayRadius = corners,
                                        .tooltip = name,
                                        .child = Box{.padding = extended ? EdgeInsets::symmetric(20, 0) : EdgeInsets{},
                                                     .width = extended ? std::nullopt : std::optional<double>(56),
                                                     .height = 56,
                                                     .alignment = alignment::center,
                                                     .color = fill,
                                                     .radius = corners,
                                                     .shadows = {Shadow{.color = Color::argb(0x40000000), .offset = {0, 4}, .blur = 12}},
                                                     .child = Row{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                                                  .children = std::move(content)}}}};
}

namespace {

// Whether the panel is open lives here, not in the description, so it survives rebuilds by the
// owner.
class ExpansionPanelView final : public StatefulViewOf<ExpansionPanel> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Theme& theme = context.theme();
    // Closed, the title keeps to one line; open, it shows whole, however narrow the panel.
    Nodes titles{Text{.text = p.title, .style = {.weight = 600}, .maxLines = expanded_ ? 0 : 1}};
    if (!p.subtitle.empty()) titles.push_back(Text{.text = p.subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    Nodes header;
    if (p.leading) header.push_back(p.leading);
    header.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(titles)}});
    if (p.trailing) header.push_back(p.trailing);
    header.push_back(Icon{.name = expanded_ ? "expand_less" : "expand_more"});
    const BorderRadius corners = BorderRadius::all(p.card ? 12 : 0);
    // While open, only the top corners of the header are rounded, because the content joins it
    // below. All four corners are equal, so topLeft stands for any of them; without a card it is
    // 0.
    Nodes column{Tappable{.onTap = [this] { toggle(); },
                          .label = p.title,
                          .hoverColor = theme.colors.primary.withOpacity(0.04),
                          .radius = expanded_ ? BorderRadius::top(corners.topLeft) : corners,
                          .child = Box{.padding = EdgeInsets::symmetric(16, 12), .child = Row{.gap = 8, .children = std::move(header)}}}};
    // Closed, the child is left out of the tree rather than hidden.
    if (expanded_) column.push_back(Box{.padding = EdgeInsets::only(16, 0, 16, 16), .child = p.child});
    Node body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
    if (!p.card) return body;
    // Clipping keeps the header and the child inside the card's rounded corners.
    return Box{.color = theme.colors.surface, .border = {theme.colors.outline, 1}, .radius = corners, .clip = true, .child = std::move(body)};
  }

 protected:
  // The only place initiallyExpanded is read: changing it later neither opens nor closes the
  // panel.
  void initState() override { expanded_ = props().initiallyExpanded; }

 private:
  // The state flips before the callback runs, so the owner is told the new value.
  void toggle() {
    setState([&] { expanded_ = !expanded_; });
    if (props().onExpansionChanged) props().onExpansionChanged(expanded_);
  }
  bool expanded_ = false;
};

}  // namespace

// The key is handed on to the view so that, among siblings, each panel can be matched to its own
// open state.
Node ExpansionPanel::build(BuildContext&) const { return view<ExpansionPanelView>(*this, key); }

// Steps before `current` are done, and the one at it is active. With current = 1 of three steps,
// the first shows a check, the second a filled "2" and the third an outlined "3". A `current`
// equal to the number of steps marks them all done.
Node StepIndicator::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  Nodes row;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const int index = int(i);
    const bool done = index < current, active = index == current;
    const Color dot = done || active ? theme.colors.primary : theme.colors.outline;
    Node mark = done ? Node(Icon{.name = "check", .size = 16, .color = white})
                     : Node(Text{.text = std::to_string(index + 1), .style = {.size = 12, .weight = 700, .color = active ? white : theme.colors.onSurfaceVariant}});
    auto tapped = onStepTapped;
    // Only done steps respond to a tap, so the user can go back but not skip ahead.
    row.push_back(GestureDetector{
        .onTap = done && tapped ? std::function<void()>([tapped, index] { tapped(index); }) : std::function<void()>{},
        .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                     .children = {Box{.width = 26, .height = 26, .alignment = alignment::center,
                                      .color = done || active ? dot : Color{}, .border = {dot, done || active ? 0.0 : 1.5},
                                      .circle = true, .child = mark},
                                  Text{.text = steps[i], .style = {.size = 13, .weight = active ? 700 : 500}}}}});
    // Lines go between steps, so three steps have two. Each takes its colour from the step before
    // it: with current = 1 the first line is primary and the second still outline.
    if (i + 1 < steps.size()) row.push_back(Expanded{.child = Divider{.color = done ? theme.colors.primary : theme.colors.outline}});
  }
  return Row{.gap = 8, .children = std::move(row)};
}

}  // namespace ui
