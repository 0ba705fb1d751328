/*
 * Builds a centred card that tells a member which business their account belongs to and why
 * nothing opens, with four buttons as the ways on. The page keeps no state of its own: its holder
 * passes in the texts, the refreshing flag and the callbacks, and build turns them into one node
 * tree. The stored business name is printed as it is, so the wording for a missing name has to be
 * in it before build runs; the static helper produces that text from a business.
 */
#include "app/shell/no_workspace_access_page.hpp"

#include "core/utils/text.hpp"
#include "core/widgets/app_logo.hpp"
#include "data/models/tenant/tenant.hpp"

namespace {
// One amber serves both parts of the badge: full strength for the icon, and thinned for the tile
// behind it, to 0.22 on dark and 0.14 on light.
constexpr ui::Color noWorkspaceAccessPageAmber = ui::Color::rgb(0xF59E0B);
}

std::string NoWorkspaceAccessPage::businessNameOf(const Tenant* tenant) {
  if (tenant == nullptr) return "this business";
  // Trimming comes before the emptiness test, so a name made only of spaces also ends as the
  // substitute.
  std::string name = trimText(tenant->displayName());
  return name.empty() ? "this business" : name;
}

ui::Node NoWorkspaceAccessPage::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  const ui::TextStyle muted{.color = theme.colors.onSurfaceVariant};

  ui::Nodes children{
      AppLogo{.height = 42, .width = 132},
      ui::SizedBox{.height = 20},
      ui::Box{.width = 64,
              .height = 64,
              .alignment = ui::alignment::center,
              .color = noWorkspaceAccessPageAmber.withOpacity(dark ? 0.22 : 0.14),
              .radius = ui::BorderRadius::all(16),
              .child = ui::Icon{.name = "person_off", .size = 32, .color = noWorkspaceAccessPageAmber}},
      ui::SizedBox{.height = 16},
      ui::Text{.text = "No access assigned", .style = theme.text.titleLarge.merge({.weight = 700}),
               .align = ui::TextAlign::center},
      ui::SizedBox{.height = 8},
      ui::Text{.text = "Your account is linked to " + businessName +
                       ", but it currently has no groups or permissions for any workspace apps.",
               .style = muted,
               .align = ui::TextAlign::center},
  };
  // An absent address and an empty one are treated alike, and the gap is added inside the branch
  // so that no double space is left without it.
  if (email && !email->empty()) {
    children.push_back(ui::SizedBox{.height = 8});
    children.push_back(ui::Text{.text = *email, .style = theme.text.bodySmall.merge({.weight = 700}),
                                .align = ui::TextAlign::center});
  }
  children.push_back(ui::SizedBox{.height = 20});
  // One flag drives four properties of the refresh button: while it is set, the label changes, the
  // icon goes, the loading look comes on and the handler is an empty function, so a second press
  // cannot start another refresh. The other three buttons stay usable meanwhile.
  children.push_back(ui::Wrap{
      .spacing = 10,
      .runSpacing = 10,
      .alignment = ui::WrapAlignment::center,
      .children = {
          ui::Button{.label = refreshing ? "Refreshing..." : "Refresh access",
                     .icon = refreshing ? "" : "refresh",
                     .onPressed = refreshing ? std::function<void()>{} : onRefresh,
                     .loading = refreshing},
          ui::Button{.label = "Switch business", .icon = "swap_horiz", .onPressed = onSwitchBusiness},
          ui::Button{.label = "Profile", .icon = "person", .variant = ui::ButtonVariant::outlined, .onPressed = onProfile},
          ui::Button{.label = "Sign out", .icon = "logout", .variant = ui::ButtonVariant::text, .onPressed = onSignOut},
      }});
  children.push_back(ui::SizedBox{.height = 20});
  children.push_back(ui::Text{
      .text = "Ask an administrator to assign you to a group, or grant the system permissions needed for POS "
              "terminal, sales, inventory, finance, or system access.",
      .style = theme.text.bodySmall.merge(muted),
      .align = ui::TextAlign::center});

  // The card asks for infinite width but is capped at 560, so it fills a narrow window and stops
  // growing in a wide one. The scroll keeps the lower buttons reachable when the window is short.
  return ui::Scroll{
      .padding = ui::EdgeInsets::all(24),
      .child = ui::Center{.child = ui::Box{
                              .padding = ui::EdgeInsets::all(28),
                              .width = ui::infinity,
                              .maxWidth = 560,
                              .color = theme.cardColor,
                              .border = {theme.dividerColor, 1},
                              .radius = ui::BorderRadius::all(theme.cardRadius),
                              .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::center, .mainAxisSize = ui::MainAxisSize::min,
                                                  .children = std::move(children)}}}};
}
