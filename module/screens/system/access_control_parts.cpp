/*
 * Builds the shared pieces as plain nodes from their arguments; apart from the text controllers
 * lent by the caller, nothing here keeps state between builds. The permission selector filters the
 * permissions by the search text, groups them by module and draws a panel for each group. A tick
 * or a module button computes a whole new id list and passes it to the caller's callback. The
 * caller must store that list, or the new search text, and build again, since only the next build
 * shows the change.
 */
#include "screens/system/access_control_parts.hpp"

#include <algorithm>

#include "screens/system/access_control_screen.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scroll.hpp"

namespace access_control {

using namespace ui;

// The field and the clear button keep a pointer and a reference to the controller, so it must
// outlive the node.
Node searchField(const std::string& key, TextController& controller, const std::string& hint,
                 std::function<void(const std::string&)> onChanged) {
  Node clear;
  // Decided while building, so the button appears or goes only when the caller rebuilds after a
  // change of text.
  if (!controller.text().empty()) {
    clear = IconButton{.key = key + "-clear", .icon = "close",
                       .onPressed = [&controller, onChanged] {
                         // The handler is called by hand after clearing, so that the caller's
                         // stored query is emptied along with the field. The lambda holds its own
                         // copy of onChanged, because the original is moved into the field below.
                         controller.clear();
                         if (onChanged) onChanged("");
                       },
                       .tooltip = "Clear search", .size = 32};
  }
  return TextField{.key = key, .controller = &controller, .hint = hint, .suffix = std::move(clear), .prefixIcon = "search",
                   .onChanged = std::move(onChanged)};
}

Node sectionTitle(const std::string& text) { return Text{.text = text, .style = {.size = 16, .weight = 700}}; }

Node emptyLine(BuildContext& context, const Key& key, const std::string& text) {
  return Box{.key = key, .padding = EdgeInsets::symmetric(4, 8),
             .child = Text{.text = text, .style = {.color = context.theme().colors.onSurfaceVariant}}};
}

Node iconBubble(BuildContext& context, const std::string& icon, double iconSize, double diameter, std::optional<Color> color) {
  // One tint colours both the icon and, at a tenth of its opacity, the circle behind it; without a
  // colour the theme's primary is used.
  const Color tint = color.value_or(context.theme().colors.primary);
  return Box{.width = diameter, .height = diameter, .alignment = alignment::center, .color = tint.withOpacity(0.1),
             .circle = true, .child = Icon{.name = icon, .size = iconSize, .color = tint}};
}

Node accessCard(BuildContext& context, const Key& key, Node child) {
  const Theme& theme = context.theme();
  return Box{.key = key, .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(14),
             .child = std::move(child)};
}

// The card itself gets an empty key; a caller that needs to identify it puts the key on a node
// around it, as groupCard does.
Node cardWithActions(BuildContext& context, bool compact, Node content, Nodes actions) {
  if (compact) {
    // Stretching gives the action row the card's full width, which it needs for its end alignment
    // to push the buttons to the right.
    return accessCard(context, {},
                      Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {std::move(content), Row{.gap = 4, .mainAxisAlignment = MainAxisAlignment::end,
                                                                  .children = std::move(actions)}}});
  }
  return accessCard(context, {},
                    Row{.gap = 8, .children = {Expanded{.child = std::move(content)},
                                               Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(actions)}}});
}

// The cap takes over at a window width of 808: a width of 700 gives 652, while 1000 gives 760.
double dialogWidth(BuildContext& context) { return std::min(context.metrics().size.width - 48, 760.0); }

// Needs search to be set, as it is dereferenced at once. The selector may be a temporary that is
// gone when a button is pressed, as in the group dialog, so the handlers capture copies and not
// this.
Node PermissionSelector::build(BuildContext& context) const {
  const std::vector<RbacPermission>& all = permissions ? *permissions : std::vector<RbacPermission>{};
  Nodes column{searchField(key + "-search", *search, "Search permissions", onSearchChanged)};
  const ModuleGrouping grouping = groupPermissions(filterPermissions(all, searchText));
  // Tested before the grouping, which is empty in this case too; the other order would blame the
  // search when there are no permissions at all.
  if (all.empty()) {
    column.push_back(emptyLine(context, key + "-none", "No permissions loaded"));
  } else if (grouping.empty()) {
    column.push_back(emptyLine(context, key + "-no-match", "No permissions match this search"));
  } else {
    // Judged on the modules left after filtering: one or two start open, three or more start
    // closed.
    const bool opened = grouping.size() <= 2;
    Nodes sections;
    for (const auto& [module, members] : grouping) {
      // Only the permissions that match the search are gathered here, so the module buttons and
      // the count cover those alone. If 2 of a module's 5 permissions match and 1 of them is
      // ticked, the subtitle reads "1/2 selected".
      std::vector<std::int64_t> shownIds;
      std::size_t chosen = 0;
      for (const RbacPermission& p : members) {
        shownIds.push_back(p.id);
        // The comparison adds 0 or 1, so an id listed twice in the selection still counts once.
        chosen += std::count(selected.begin(), selected.end(), p.id) > 0;
      }
      auto change = onSelectionChanged;
      const std::vector<std::int64_t> current = selected;
      Nodes rows{Row{.gap = 8,
                     .children = {Button{.key = key + "-select-" + module, .label = "Select module", .icon = "done_all",
                                         .variant = ButtonVariant::text,
                                         .onPressed = [change, current, shownIds] {
                                           // Starts from the selection as it was at this build and
                                           // adds the shown ids, so ticks in other modules, and
                                           // those hidden by the search, are kept.
                                           std::vector<std::int64_t> next = current;
                                           for (const std::int64_t id : shownIds) next = withId(std::move(next), id, true);
                                           change(std::move(next));
                                         }},
                                  Button{.key = key + "-clear-" + module, .label = "Clear module", .icon = "clear_all",
                                         .variant = ButtonVariant::text,
                                         .onPressed = [change, current, shownIds] {
                                           std::vector<std::int64_t> next = current;
                                           // Removes the shown ids only; a ticked permission of
                                           // this module that the search hides stays ticked.
                                           for (const std::int64_t id : shownIds) next = withId(std::move(next), id, false);
                                           change(std::move(next));
                                         }}}}};
      for (const RbacPermission& p : members) {
        const bool ticked = std::find(selected.begin(), selected.end(), p.id) != selected.end();
        const std::int64_t id = p.id;
        // The checkbox draws its state from selected and keeps none here: a tick changes the view
        // once the caller has stored the new list and rebuilt.
        rows.push_back(Row{.gap = 8,
                           .children = {Checkbox{.key = key + "-permission-" + std::to_string(id), .value = ticked,
                                                 .onChanged = [change, current, id](bool on) { change(withId(current, id, on)); }},
                                        Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Text{.text = p.name, .maxLines = 1},
                                                                              Text{.text = p.codename + " - " + permissionAction(p),
                                                                                   .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant},
                                                                                   .maxLines = 1}}}}}});
      }
      sections.push_back(ExpansionPanel{.key = key + "-module-" + module, .leading = iconBubble(context, "key", 16, 30),
                                        .title = module,
                                        .subtitle = std::to_string(chosen) + "/" + std::to_string(members.size()) + " selected",
                                        .initiallyExpanded = opened,
                                        .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                        .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}});
    }
    // The fixed height gives the scroll area a bound, so a long list of modules scrolls inside the
    // dialog instead of stretching it.
    column.push_back(SizedBox{.height = 340,
                              .child = Scroll{.key = key + "-modules",
                                              .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                              .mainAxisSize = MainAxisSize::min, .children = std::move(sections)}}});
  }
  return Column{.key = key, .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(column)};
}

}  // namespace access_control
