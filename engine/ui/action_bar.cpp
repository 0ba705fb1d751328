/*
 * Splits a list of actions into visible buttons and a menu, by the width the bar is given.
 * `ActionBar` defers to a layout builder, `actionBarLayout` returns indices into the action list,
 * and the overflow goes by copy to `MoreActions`, whose view opens the menu in a coroutine and
 * runs the chosen action. Menu values are positions in that copied list, not in the bar's own.
 */
#include "ui/action_bar.hpp"

#include <algorithm>
#include <optional>

#include "async/task.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/overlay.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

namespace {

// The "More" button: opens the menu of the actions that did not fit, and runs the chosen one.
struct MoreActions {
  std::vector<BarAction> actions = {};
  bool alignEnd = true;
  Node build(BuildContext&) const;
};

class MoreActionsView final : public StatefulViewOf<MoreActions> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const Color ink = theme.colors.onSurface;
    return Tappable{.key = "more-actions",
                    .onTap = [this] { task_ = open(); },
                    .label = "More",
                    .tooltip = "More actions",
                    .hoverColor = theme.colors.primary.withOpacity(0.06),
                    .radius = BorderRadius::all(999),
                    .child = Box{.padding = EdgeInsets::symmetric(12, 8),
                                 .border = {theme.colors.outline, 1},
                                 .radius = BorderRadius::all(999),
                                 .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                              .children = {Icon{.name = "more_horiz", .size = 18, .color = ink},
                                                           Text{.text = "More", .style = {.size = 13, .weight = 600, .color = ink},
                                                                .maxLines = 1}}}}};
  }

 private:
  // While the menu is open the view may be rebuilt or removed, so what is needed later is taken
  // before the `co_await`. The same copied list feeds the entries and the lookup, so an index
  // still names the action the user saw.
  async::Task<void> open() {
    const auto alive = lifetime();
    const std::vector<BarAction> actions = props().actions;  // the props go with the view
    MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = props().alignEnd};
    for (std::size_t i = 0; i < actions.size(); ++i) {
      // The position serves as the value, so two actions with the same label stay distinct.
      menu.entries.push_back({.value = std::to_string(i),
                              .label = actions[i].label,
                              .icon = actions[i].icon,
                              .enabled = bool(actions[i].onPressed),
                              .destructive = actions[i].destructive});
    }
    const std::optional<std::string> chosen = co_await showMenu(context(), std::move(menu));
    // `chosen` is empty when the menu closes without a choice; with the view gone, the action is
    // not run.
    if (!alive || !chosen) co_return;
    const std::size_t index = std::stoul(*chosen);
    if (index < actions.size() && actions[index].onPressed) actions[index].onPressed();
  }
  async::Task<void> task_;
};

Node MoreActions::build(BuildContext&) const { return view<MoreActionsView>(*this); }

Node actionButton(const Theme& theme, const BarAction& action) {
  // A destructive action is filled with the error colour when primary, else outlined in it.
  std::optional<Color> background, foreground;
  // Both colours stay unset for an action that is not destructive, which leaves them to `Button`.
  if (action.destructive) {
    if (action.primary) {
      background = theme.colors.error;
      foreground = theme.colors.onError;
    } else {
      foreground = theme.colors.error;
    }
  }
  return Button{.key = "action-" + action.label,
                .label = action.label,
                .icon = action.icon,
                .variant = action.primary ? ButtonVariant::filled : ButtonVariant::outlined,
                .onPressed = action.onPressed,
                .background = background,
                .foreground = foreground,
                .padding = EdgeInsets::symmetric(14, 8),
                .minHeight = 38.0};
}

}  // namespace

ActionBarLayout actionBarLayout(double width, const std::vector<BarAction>& actions, int maxVisible) {
  ActionBarLayout out;
  // The limits are exclusive: 419 gives one button, 420 two, 720 `maxVisible`, raised to at least
  // one. An infinite width fails both comparisons and takes the last case.
  const int visible = width < 420 ? 1 : (width < 720 ? 2 : std::max(1, maxVisible));
  std::vector<int> ordered;
  // Two passes keep the given order within each group. For A, B (primary), C, D (primary) at width
  // 500, `ordered` is 1, 3, 0, 2: buttons get 1 and 3, the overflow 0 and 2.
  for (const bool primary : {true, false}) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
      if (actions[i].primary == primary) ordered.push_back(int(i));
    }
  }
  for (std::size_t i = 0; i < ordered.size(); ++i) (int(i) < visible ? out.buttons : out.overflow).push_back(ordered[i]);
  return out;
}

Node ActionBar::build(BuildContext&) const {
  if (actions.empty()) return SizedBox{.width = 0, .height = 0};
  // The bar is captured by value because the builder runs later, when the constraints are known.
  return LayoutBuilder{.builder = [bar = *this](BuildContext& context, const Constraints& c) -> Node {
    const Theme& theme = context.theme();
    const bool bounded = c.hasBoundedWidth();
    const ActionBarLayout layout = actionBarLayout(c.maxWidth, bar.actions, bar.maxVisible);
    Nodes row;
    for (const int index : layout.buttons) {
      Node button = actionButton(theme, bar.actions[std::size_t(index)]);
      // Sharing out space needs a finite width, so the buttons are `Flexible` in a bounded row;
      // otherwise the row shrinks to its children.
      row.push_back(bounded ? Node(Flexible{.child = std::move(button)}) : std::move(button));
    }
    if (!layout.overflow.empty()) {
      MoreActions more{.alignEnd = bar.alignment == BarAlignment::end};
      for (const int index : layout.overflow) more.actions.push_back(bar.actions[std::size_t(index)]);
      row.push_back(std::move(more));
    }
    return Row{.gap = 8,
               .mainAxisAlignment = bar.alignment == BarAlignment::start ? MainAxisAlignment::start : MainAxisAlignment::end,
               .mainAxisSize = bounded ? MainAxisSize::max : MainAxisSize::min,
               .children = std::move(row)};
  }};
}

}  // namespace ui
