/*
 * Draws a page of links whose content depends on the signed-in user and the current business. The
 * build method takes both from the auth state, and _visibleSections turns the user's permissions
 * into sections of actions. Each section becomes a card, and each action a tile that goes to its
 * route when tapped. The permission checks are all made while the sections are put together; cards
 * and tiles draw whatever they are given, so a new entry needs its condition there.
 */
#include "screens/system/system_overview_screen.hpp"

#include <utility>

#include "core/widgets/tones.hpp"
#include "providers/auth_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;

// The module named here is the one the route table also passes for this screen, so the two should
// stay in step.
const ScreenRegistration<SystemOverviewScreen> kSystemOverviewScreen{ScreenModule::settings};

// Compared with the width inside a section card, not with the window. The page padding of 20 and
// the card padding of 16 on both sides come off first, so the page needs about 992 before two
// columns appear.
constexpr double kSystemGridMinWidth = 920;

struct SystemActionTile {
  _SystemAction action;
  bool dark = false;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    // Copied to a local so that the tap handler can own its text; the tile is a temporary value
    // and the tap comes later.
    const std::string route = action.route;
    // The key is made from the route, so two entries with the same route would share a key.
    return Tappable{.key = "system-action-" + route,
                    .onTap = [&context, route] {
                      // The router is looked up at the moment of the tap. Without page information
                      // or a router the tap does nothing.
                      if (auto* page = context.find<RoutePageInfo>(); page && page->router) page->router->go(route);
                    },
                    .label = action.title,
                    .child = Box{.padding = EdgeInsets::all(12), .color = dark ? Color::rgb(0x0F172A) : Color::rgb(0xF8FAFC),
                                 .border = Border{.color = dark ? Color::rgb(0x334155) : Color::rgb(0xE5E7EB), .width = 1},
                                 .radius = BorderRadius::all(10),
                                 .child = Row{.gap = 12,
                                              .children = {Box{.width = 38, .height = 38, .alignment = alignment::center,
                                                               .color = action.accent.withOpacity(0.12), .radius = BorderRadius::all(10),
                                                               .child = Icon{.name = action.icon, .size = 21, .color = action.accent}},
                                                           Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                    .children = {Text{.text = action.title, .style = {.size = 14, .weight = 700}, .maxLines = 1},
                                                                                                 Text{.text = action.description,
                                                                                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                                      .maxLines = 3}}}},
                                                           Icon{.name = "chevron_right", .color = theme.colors.onSurfaceVariant}}}}};
  }
};

struct SystemActionSectionCard {
  _SystemActionSection section;
  bool dark = false;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    // The width is known only at layout, so the rows are made in this callback. It captures copies
    // of the section and the flag because it can run after the card value is gone.
    Node entries = LayoutBuilder{.builder = [section = section, dark = dark](BuildContext&, const Constraints& constraints) -> Node {
      Nodes rows;
      if (constraints.maxWidth >= kSystemGridMinWidth) {
        // Takes off the one gap of 10 between two tiles and halves the rest: a width of 930 gives
        // cells of 460, each about 137 high at the ratio of 3.35. This 10 must match the row's gap
        // below.
        const double cell = (constraints.maxWidth - 10) / 2;
        // Walks the actions in pairs, so three actions give a row of two and a row of one.
        for (std::size_t i = 0; i < section.actions.size(); i += 2) {
          Nodes pair{Box{.width = cell, .height = cell / 3.35, .child = SystemActionTile{.action = section.actions[i], .dark = dark}}};
          // With an odd count the last tile has no partner. The check keeps the index in range,
          // and the tile keeps its half width with the space beside it empty.
          if (i + 1 < section.actions.size()) {
            pair.push_back(Box{.width = cell, .height = cell / 3.35, .child = SystemActionTile{.action = section.actions[i + 1], .dark = dark}});
          }
          rows.push_back(Row{.gap = 10, .children = std::move(pair)});
        }
      } else {
        // In one column the tiles get no fixed height, so each can grow with its description, up
        // to three lines.
        for (const auto& action : section.actions) rows.push_back(SystemActionTile{.action = action, .dark = dark});
      }
      return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
    }};
    return Box{.key = "system-section-" + section.title, .padding = EdgeInsets::all(16),
               .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
               .border = Border{.color = dark ? Color::rgb(0x334155) : Color::rgb(0xE5E7EB), .width = 1}, .radius = BorderRadius::all(12),
               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = {Text{.text = section.title, .style = {.size = 16, .weight = 700}},
                                            Text{.text = section.description, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}},
                                            std::move(entries)}}};
  }
};

}  // namespace

std::vector<_SystemActionSection> _visibleSections(const std::optional<User>& user) {
  // Any one of the listed permissions is enough. Without a user each of the four flags is false,
  // so no section survives.
  const bool setup = user && user->hasAnyPermission({"manage_settings", "change_tenant", "manage_admin"});
  // This list shares "manage_settings" with the setup list, so a user holding just that permission
  // gets the business entries as well as Access Control and Notifications.
  const bool access = user && user->hasAnyPermission({"view_tenantgroup", "add_tenantgroup", "change_tenantgroup", "view_permission",
                                                      "change_permission", "manage_staff", "manage_settings"});
  const bool staff = user && user->hasPermission("view_staffprofile");
  // Decided by the superuser flag on the user, not by a named permission.
  const bool platform = user && user->isSuperuser;
  const Color violet = tones::kViolet;
  std::vector<_SystemActionSection> sections;
  // Takes the section by value and moves it into the result, so its actions must be complete
  // before the call; anything pushed to the local afterwards would not reach the page. The order
  // of the calls is the order on the page.
  const auto add = [&sections](_SystemActionSection section) {
    if (!section.actions.empty()) sections.push_back(std::move(section));
  };
  _SystemActionSection business{"Business setup", "Configure the business identity, branches, registers, modules, and workflows.", {}};
  if (setup) {
    business.actions = {
        {"Business Settings", "Profile, branding, receipts, tax, payments, and integrations.", "tune", "/settings/general", tones::kBlue},
        {"Branches & Registers", "Physical locations, POS terminals, cash drawers, and session defaults.", "point_of_sale",
         "/settings/registers", tones::kGreen},
        {"Business Modules", "Activate core apps, verticals, and agribusiness focus areas.", "extension", "/settings/modules",
         tones::kDeepGreen},
        {"Workflow Settings", "Approval flows, auto-approval rules, steps, and assignees.", "account_tree", "/settings/workflows",
         tones::kAmber},
    };
  }
  add(std::move(business));
  _SystemActionSection people{"People & access", "Invite users, assign groups and permissions, and review staff records.", {}};
  if (access) {
    people.actions.push_back({"Access Control", "Team members, roles, permissions and activity history.", "security",
                              "/system/access-control", violet});
  }
  if (staff) {
    people.actions.push_back({"HR & Payroll", "Employee records, attendance, wages, payroll, and contracts.", "badge", "/staff/list",
                              Color::rgb(0x0891B2)});
  }
  // Follows the setup permissions although it sits among the people entries. A user whose only
  // matching permission is "change_tenant" therefore sees "People & access" with Notifications
  // alone.
  if (setup) {
    people.actions.push_back({"Notifications", "Business alerts, notification preferences, and operational messages.", "notifications",
                              "/notifications/all", violet});
  }
  add(std::move(people));
  _SystemActionSection platformSection{"Platform", "Manage the businesses, plans and settings of the whole platform.", {}};
  if (platform) {
    platformSection.actions.push_back({"Platform Management", "Businesses, subscriptions, announcements and platform settings.",
                                       "apartment", "/system/platform", tones::kTeal});
  }
  add(std::move(platformSection));
  return sections;
}

// Three cases: no business gives the fixed text, a filled businessName is used as it is, and an
// empty businessName falls back to name.
std::string systemOverviewBusinessName(const std::optional<Tenant>& business) {
  if (!business) return "Current business";
  return !business->businessName.empty() ? business->businessName : business->name;
}

Node SystemOverviewScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const AuthState& auth = watch(authProvider);
  const bool dark = theme.isDark();
  // The summary card and the two heading texts are there for every user; only the cards added
  // after them depend on permissions.
  Nodes children{Box{.key = "system-summary", .padding = EdgeInsets::all(16), .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
                     .border = Border{.color = dark ? Color::rgb(0x334155) : Color::rgb(0xE5E7EB), .width = 1},
                     .radius = BorderRadius::all(12),
                     .child = Row{.gap = 14,
                                  .children = {Box{.width = 44, .height = 44, .alignment = alignment::center,
                                                   .color = tones::kBlue.withOpacity(0.12), .radius = BorderRadius::all(10),
                                                   .child = Icon{.name = "business_center", .color = tones::kBlue}},
                                               Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text{.text = systemOverviewBusinessName(auth.currentTenant),
                                                                                          .style = theme.text.titleLarge.merge({.weight = 700})},
                                                                                     Text{.text = "Business control centre",
                                                                                          .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}}}}},
                 Text{.text = "Management areas", .style = theme.text.titleMedium.merge({.weight = 700})},
                 Text{.text = "Open the areas you manage for this business.", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}};
  // The returned vector lives until the loop ends and nobody else uses it, so each section can be
  // moved into its card instead of copied.
  for (auto& section : _visibleSections(auth.user)) children.push_back(SystemActionSectionCard{.section = std::move(section), .dark = dark});
  // The bar stays in place while the content scrolls: Expanded gives the scroll area the height
  // left below the bar, and the inner column takes only the height of its children.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.key = "system-overview-bar", .title = "System Home"},
                                          Expanded{.child = Scroll{.key = "system-overview-scroll", .padding = EdgeInsets::all(20),
                                                                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}}}}};
}
