/*
 * Builds the navigation drawer, a popup whose outcome is a DrawerChoice. The state is the search
 * text and the set of expanded group ids, both changed inside setState so that the drawer builds
 * again. On each build the groups pass through filteredGroups, and groupBlock turns every group
 * left into a header with its rows. Rows, quick links and the actions at the bottom end in choose,
 * which closes the popup with the choice; the drawer itself never navigates.
 */
#include "app/shell/navigation_drawer.hpp"

#include "app/shell/navigation_components.hpp"
#include "app/shell/navigation_groups.hpp"
#include "app/shell/workspace_brand.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_logo.hpp"
#include "data/models/auth/user.hpp"

namespace shell {

std::set<std::string> AppNavigationDrawer::initialExpandedIds(const std::vector<NavGroup>& groups,
                                                              std::string_view path) {
  for (const NavGroup& group : groups) {
    // The first group that holds the route wins, so the drawer starts with one group open. With no
    // match the first group opens, and an empty list gives an empty set.
    if (groupHoldsActive(group, path)) return {std::string(group.id)};
  }
  if (groups.empty()) return {};
  return {std::string(groups.front().id)};
}

// Only the starting point: from here on, taps on the headers edit the set.
void AppNavigationDrawer::initState() { expandedIds_ = initialExpandedIds(props().groups, props().path); }

void AppNavigationDrawer::choose(DrawerChoice choice) {
  // A tap that arrives after the drawer has left the tree is dropped, because closing needs a live
  // context. The choice is moved into the close call as the popup's result.
  if (mounted()) ui::closePopup(context(), std::move(choice));
}

ui::Node AppNavigationDrawer::groupBlock(ui::BuildContext& context, const NavGroup& group) {
  const ui::Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const ui::Color primary = theme.colors.primary;
  const bool holdsActive = groupHoldsActive(group, props().path);
  // A search shows every remaining group open without touching expandedIds_, so clearing the text
  // brings back what was open before. A header tap during a search still edits the set, but shows
  // its effect only afterwards.
  const bool expanded = !trimView(search_).empty() || expandedIds_.contains(std::string(group.id));
  const std::string id(group.id);
  // During a search the group may carry only its matching items, and the total then counts just
  // these.
  const int total = groupBadgeTotal(group, props().counts);

  ui::Nodes header{
      ui::Icon{.name = std::string(holdsActive ? group.selectedIcon : group.icon), .size = 20,
               .color = holdsActive ? primary : theme.colors.onSurfaceVariant},
      ui::SizedBox{.width = 12},
      ui::Expanded{.child = ui::Text{.text = std::string(group.label),
                                     .style = {.size = 14, .weight = 600,
                                               .color = holdsActive ? primary : theme.colors.onSurface},
                                     .maxLines = 1}},
  };
  if (total > 0) header.push_back(BadgePill{.count = total});
  header.push_back(ui::Icon{.name = expanded ? "expand_less" : "expand_more", .size = 20,
                            .color = theme.colors.onSurfaceVariant});
  // The prefix keeps the header's key apart from the block's own key, which is the bare id.
  ui::Nodes block{ui::Box{
      .key = "header:" + id,
      .margin = {8, 2, 8, 2},
      .child = ui::Tappable{
          .onTap = [this, id] {
            setState([&] {
              // erase returns the number of ids it removed: 1 means the group was open and is now
              // closed, 0 means it was closed and has to be added. Other groups are not touched,
              // so several can be open at once.
              if (!expandedIds_.erase(id)) expandedIds_.insert(id);
            });
          },
          .label = std::string(group.label),
          .radius = ui::BorderRadius::all(10),
          .child = ui::Box{.padding = {14, 10, 10, 10},
                           .color = holdsActive ? primary.withOpacity(dark ? 0.16 : 0.08) : ui::Color{},
                           .radius = ui::BorderRadius::all(10),
                           .child = ui::Row{.children = std::move(header)}}}}};
  if (expanded) {
    // The group's place in the shell's list, whatever the search left of the list.
    int position = -1;
    // Searched by id in the full list because the index among the shown groups shifts: if a search
    // leaves only the group at index 3, it is shown first but still reports 3.
    for (std::size_t i = 0; i < props().groups.size(); ++i) {
      if (props().groups[i].id == group.id) position = static_cast<int>(i);
    }
    for (const NavItem& item : group.items) {
      const bool active = isNavRouteActive(props().path, item.route);
      const std::string route(item.route);
      // The bar at the left takes its 3 units in inactive rows too, with an empty colour, so icons
      // and labels do not move when a row becomes active.
      ui::Nodes row{
          ui::Box{.width = 3, .height = 20, .color = active ? primary : ui::Color{}, .radius = ui::BorderRadius::all(2)},
          ui::SizedBox{.width = 10},
          ui::Icon{.name = std::string(active ? item.selectedIcon : item.icon), .size = 18,
                   .color = active ? primary : theme.colors.onSurfaceVariant},
          ui::SizedBox{.width = 10},
          ui::Expanded{.child = ui::Text{.text = std::string(item.label),
                                         .style = {.size = 13, .weight = active ? 700 : 400},
                                         .maxLines = 1}},
      };
      if (auto badge = badgeCountFor(item, props().counts)) {
        row.push_back(BadgePill{.count = *badge, .warning = item.badgeKey == "lowStock"});
      }
      // `route` and `position` are captured by value, since the handler runs long after this loop
      // and after the filtered list is gone.
      block.push_back(ui::Box{
          .key = route,
          .margin = {20, 1, 8, 1},
          .child = ui::Tappable{
              .onTap = [this, route, position] {
                choose({.kind = DrawerChoice::Kind::navigate, .route = route, .groupIndex = position});
              },
              .label = std::string(item.label),
              .child = ui::Box{.padding = {8, 8, 10, 8},
                               .color = active ? primary.withOpacity(dark ? 0.20 : 0.12) : ui::Color{},
                               .radius = ui::BorderRadius::all(8),
                               .child = ui::Row{.children = std::move(row)}}}});
    }
  }
  return ui::Column{.key = id, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(block)};
}

ui::Node AppNavigationDrawer::build(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  const bool dark = theme.isDark();
  const auto& p = props();
  // Trimmed in the same way as in filteredGroups, so a search of blanks alone counts as no search:
  // all groups stay and the quick links remain visible.
  const bool searching = !trimView(search_).empty();

  // The business's logo; without one, the product logo over the business name.
  ui::Nodes fallback{AppLogo{.height = 34, .width = 102}};
  // The name chip and its spacer are added together, so an absent or empty name leaves the logo
  // alone without a gap under it.
  if (p.businessName && !p.businessName->empty()) {
    fallback.push_back(ui::SizedBox{.height = 6});
    fallback.push_back(BusinessNameChip{.name = *p.businessName, .dark = dark});
  }
  WorkspaceBrand brand{.height = 42,
                       .width = 140,
                       .fallback = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                              .mainAxisSize = ui::MainAxisSize::min,
                                              .children = std::move(fallback)}};
  // Name, role and avatar come from helpers that accept a null user, so this row needs no test of
  // its own and can be tapped either way.
  ui::Nodes body{
      ui::Tappable{
          .onTap = [this] { choose({.kind = DrawerChoice::Kind::profile}); },
          .label = nameLine(p.user),
          .radius = ui::BorderRadius::all(0),
          .child = ui::Box{.padding = ui::EdgeInsets::all(14),
                           .child = ui::Row{.children = {
                                                userAvatar(p.user, 40),
                                                ui::SizedBox{.width = 12},
                                                ui::Expanded{.child = ui::Column{
                                                                 .mainAxisSize = ui::MainAxisSize::min,
                                                                 .children = {ui::Text{.text = nameLine(p.user),
                                                                                       .style = {.weight = 600},
                                                                                       .maxLines = 1},
                                                                              ui::Text{.text = roleLine(p.user),
                                                                                       .style = theme.text.bodySmall,
                                                                                       .maxLines = 1}}}},
                                                ui::Icon{.name = "chevron_right", .size = 20},
                                            }}}},
      ui::Divider{},
  };
  // The quick links keep their place while hidden, so the search field below them stays the same field.
  if (searching || p.quickActions.empty()) {
    body.push_back(ui::SizedBox{.key = "quick-links"});
  } else {
    body.push_back(ui::Box{.key = "quick-links",
                           .padding = ui::EdgeInsets::all(14),
                           .child = QuickActionsPanel{.actions = p.quickActions,
                                                      .columns = 4,
                                                      .dark = dark,
                                                      .onSelect = [this](const QuickActionItem& action) {
                                                        // A locked quick link reaches this point as well, so
                                                        // the choice carries the whole action, with its
                                                        // `enabled` flag, for the receiver to judge.
                                                        choose({.kind = DrawerChoice::Kind::quickAction, .action = action});
                                                      }}});
  }
  // The text lives in two places: searchField_ holds what the field shows, and search_ is the copy
  // that filters the list. onChanged keeps the copy in step while the user types.
  ui::Nodes searchRow{ui::Expanded{.child = ui::TextField{
                                       .controller = &searchField_,
                                       .hint = "Search modules...",
                                       .prefixIcon = "search",
                                       .onChanged = [this](const std::string& text) { setState([&] { search_ = text; }); }}}};
  if (searching) {
    searchRow.push_back(ui::IconButton{.icon = "close", .onPressed = [this] {
      // Both have to be reset. Emptying only the field could leave the list filtered, and emptying
      // only search_ would leave the old text standing in the field.
      searchField_.setText("");
      setState([&] { search_.clear(); });
    }, .tooltip = "Clear"});
  }
  body.push_back(ui::Box{.key = "module-search", .padding = {14, 4, 14, 8}, .child = ui::Row{.children = std::move(searchRow)}});

  const auto shown = filteredGroups(p.groups, search_);
  // This is also the result when there are no groups at all, even without a search.
  if (shown.empty()) {
    body.push_back(ui::Box{.padding = ui::EdgeInsets::all(20),
                           .child = ui::Center{.child = ui::Text{.text = "No matching modules",
                                                                 .style = {.color = theme.colors.onSurfaceVariant}}}});
  }
  // `shown` lives only until the end of this build, which is why groupBlock copies the ids, labels
  // and routes it puts into nodes and handlers.
  for (const NavGroup& group : shown) body.push_back(groupBlock(context, group));

  body.push_back(ui::Divider{});
  auto action = [&](std::string icon, std::string label, bool destructive, DrawerChoice::Kind kind) {
    const ui::Color ink = destructive ? theme.colors.error : theme.colors.onSurface;
    // The tap handler takes `kind` by value because it outlives this lambda's arguments. `.label`
    // copies the text before the nested Text moves it away; braced initializers run in order, so
    // this order has to stay.
    return ui::Tappable{
        .onTap = [this, kind] { choose({.kind = kind}); },
        .label = label,
        .radius = ui::BorderRadius::all(0),
        .child = ui::Box{.padding = {18, 12, 18, 12},
                         .child = ui::Row{.gap = 12,
                                          .children = {ui::Icon{.name = std::move(icon), .size = 20, .color = ink},
                                                       ui::Text{.text = std::move(label), .style = {.color = ink}}}}}};
  };
  body.push_back(action("swap_horiz", "Switch business", false, DrawerChoice::Kind::switchBusiness));
  if (p.offersSettings) body.push_back(action("settings", "Settings", false, DrawerChoice::Kind::settings));
  body.push_back(action("logout", "Log out", true, DrawerChoice::Kind::logOut));

  // The brand row stands outside the scroll area, so the close button stays in reach however long
  // the list grows. The body takes the remaining height and scrolls within it.
  return ui::Column{.children = {
                        ui::Box{.padding = {14, 12, 8, 8},
                                .child = ui::Row{.children = {
                                                     ui::Expanded{.child = ui::Align{.alignment = ui::alignment::centerLeft, .heightFactor = 1,
                                                                                     .child = std::move(brand)}},
                                                     ui::IconButton{.icon = "close",
                                                                    .onPressed = [this] {
                                                                      // Closes without a DrawerChoice, unlike choose.
                                                                      // `this->` is needed because build's parameter hides
                                                                      // the member function context(), and the live
                                                                      // context is fetched at the tap, not at the build.
                                                                      if (mounted()) ui::closePopup(this->context());
                                                                    },
                                                                    .tooltip = "Close"},
                                                 }}},
                        ui::Expanded{.child = ui::Scroll{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                             .children = std::move(body)}}},
                    }};
}

}  // namespace shell
