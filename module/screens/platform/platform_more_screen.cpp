/*
 * Draws a fixed table of links as titled grids of cards, and a tap on a card hands its route to
 * the router. The table holds nothing that changes while the program runs, so the page loads
 * nothing and depends on the auth state, the theme and the width it is given. The build method
 * checks access first, picks the column count from the width inside a layout callback, then fills
 * each grid row with cards from the tile method or with empty cells.
 */
#include "screens/platform/platform_more_screen.hpp"

#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/auth_provider.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/scroll.hpp"

namespace {

const ScreenRegistration<PlatformMoreScreen> kPlatformMoreScreen{ScreenModule::platform};

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order of the table is the order on screen. Group titles and routes also become widget keys,
// so a new entry needs its own.
const std::vector<PlatformMoreGroup>& platformMoreGroups() {
  using ui::Color;
  static const std::vector<PlatformMoreGroup> groups{
      {"Platform",
       {{"admin_panel_settings", "Platform users", "Staff who run the platform", "/system/platform/users", Color::rgb(0x6366F1)}}},
      {"Billing",
       {{"account_balance_wallet", "Payment methods", "Airtel Money and other gateways", "/system/platform/payment-methods",
         Color::rgb(0x10B981)},
        {"swap_horiz", "Business payments", "Collections, fees and payouts", "/system/platform/merchant-payments",
         Color::rgb(0x8B5CF6)}}},
      {"Communications",
       {{"support_agent", "Follow-ups", "Dormant businesses: call, WhatsApp, email", "/system/platform/follow-ups",
         Color::rgb(0xF97316)},
        {"notifications", "Notifications", "Platform-wide alerts", "/system/platform/notifications", Color::rgb(0x3B82F6)},
        {"campaign", "Announcements", "Broadcast to all businesses", "/system/platform/announcements", Color::rgb(0xEC4899)}}},
      {"Analytics",
       {{"bar_chart", "Platform insights", "Usage and growth", "/system/platform/analytics", Color::rgb(0x8B5CF6)},
        {"receipt_long", "Audit log", "System-wide audit trail", "/system/platform/audit", Color::rgb(0x14B8A6)}}},
  };
  return groups;
}

int platformMoreColumns(double width) { return width >= 600 ? 2 : 1; }

// The tap handler copies the route and asks for the view's own context when the tap comes, not the
// one passed in for this build. Without a router the tap does nothing.
ui::Node PlatformMoreScreen::tile(ui::BuildContext&, const PlatformMoreLink& link, bool dark) {
  using namespace ui;
  const ConsoleTones s = consoleTones(dark);
  return Tappable{
      .key = "platform-more-" + link.route,
      .onTap = [this, route = link.route] {
        if (auto* router = routerOf(context())) router->go(route);
      },
      .label = link.title,
      .hoverColor = link.color.withOpacity(0.05),
      .radius = BorderRadius::all(16),
      .child = Box{.padding = EdgeInsets::all(16),
                   .color = s.card,
                   .border = {s.border, 1},
                   .radius = BorderRadius::all(16),
                   .child = Row{.gap = 14,
                                .children = {Box{.width = 44, .height = 44, .alignment = alignment::center,
                                                 .color = link.color.withOpacity(0.12), .radius = BorderRadius::all(12),
                                                 .child = Icon{.name = link.icon, .size = 22, .color = link.color}},
                                             Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Text{.text = link.title, .style = {.weight = 700}, .maxLines = 1},
                                                                                   Text{.text = link.subtitle,
                                                                                        .style = {.size = 12, .color = s.muted}}}}},
                                             Icon{.name = "chevron_right", .size = 20, .color = s.muted}}}}};
}

ui::Node PlatformMoreScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // Watched before the access check, so that the denied page is also built again when the auth
  // state changes.
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};
  const bool dark = context.theme().isDark();
  const ConsoleTones s = consoleTones(dark);
  return Box{
      .key = "platform-more",
      .color = s.page,
      .child = LayoutBuilder{.builder = [this, dark, s](BuildContext& inside, const Constraints& c) -> Node {
        // The 32 is the scroll padding of 16 on both sides. A page 631 wide leaves 599 and gets
        // one column, 632 leaves 600 and gets two. The cap cannot change the count, as 760 less 32
        // is already past 600.
        const double width = std::min(c.maxWidth, 760.0) - 32;
        const int columns = platformMoreColumns(width);
        Nodes parts;
        for (const PlatformMoreGroup& group : platformMoreGroups()) {
          parts.push_back(Text{.text = upperAscii(group.title),
                               .style = {.size = 11, .weight = 700, .color = s.muted, .letterSpacing = 1.1}});
          Nodes rows;
          // Steps one grid row at a time. Three links in two columns give a row with links 0 and
          // 1, then a row with link 2 and index 3, which is past the end and becomes an empty
          // cell.
          for (std::size_t at = 0; at < group.links.size(); at += static_cast<std::size_t>(columns)) {
            Nodes cells;
            for (int i = 0; i < columns; ++i) {
              const std::size_t index = at + static_cast<std::size_t>(i);
              // The empty cell is expanded too, so a lone card keeps half the width instead of
              // stretching over the whole row.
              cells.push_back(Expanded{.child = index < group.links.size() ? tile(inside, group.links[index], dark)
                                                                           : Node(SizedBox{.key = "platform-more-empty-cell"})});
            }
            rows.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(cells)});
          }
          parts.push_back(Column{.key = "platform-more-group-" + group.title, .gap = 12,
                                 .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(rows)});
        }
        return Scroll{.padding = EdgeInsets::all(16),
                      .child = Align{.alignment = alignment::topCenter,
                                     .child = Box{.width = infinity, .maxWidth = 760,
                                                  .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .mainAxisSize = MainAxisSize::min, .children = std::move(parts)}}}};
      }}};
}
