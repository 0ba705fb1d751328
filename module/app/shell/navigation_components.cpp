/*
 * Builds the visual pieces of the shell's navigation from values passed in as fields, without
 * state of its own. A GroupSection makes its header and, while expanded, one SidebarTile per item,
 * which in turn holds a BadgePill for a positive count. GroupStrip draws the same kind of items as
 * chips, and QuickActionsPanel lays out its tiles once the available width is known. Taps leave
 * through the callbacks the owner supplies; the pieces never change the route or the expanded
 * state themselves.
 */
#include "app/shell/navigation_components.hpp"

#include <algorithm>
#include <cctype>

#include "app/shell/navigation_groups.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/text.hpp"
#include "screens/shared/widgets/profile_avatar.hpp"
#include "data/models/auth/user.hpp"
#include "ui/animation.hpp"
#include "ui/scrollbar.hpp"

namespace shell {
namespace {

constexpr ui::Color red = ui::Color::rgb(0xEF4444);
constexpr ui::Color amber = ui::Color::rgb(0xF59E0B);
constexpr ui::Color white = ui::Color::rgb(0xFFFFFF);
constexpr ui::Color grey = ui::Color::rgb(0x9CA3AF);

ui::Color textOn(bool dark) { return dark ? ui::Color::rgb(0xE5E7EB) : ui::Color::rgb(0x1F2937); }
ui::Color mutedOn(bool dark) { return dark ? ui::Color::rgb(0x9CA3AF) : ui::Color::rgb(0x6B7280); }

// The brand colour, darkened on a light ground or lightened on a dark one until text in it reads at 4.5:1.
ui::Color readableAccent(ui::Color accent, ui::Color ground, bool dark) {
  // Each pass moves the lightness by 0.04 and there are at most 20 passes, so the search ends even
  // if the ratio is never reached. An accent that already has 4.5 against the ground skips the
  // loop unchanged.
  ui::Color color = accent;
  for (int step = 0; step < 20 && AppTheme::contrastRatio(color, ground) < 4.5; ++step) {
    color = AppTheme::shiftLightness(color, dark ? 0.04 : -0.04);
  }
  // The colour found above is only the input here: what readableOnTint returns is the colour the
  // header gets.
  return AppTheme::readableOnTint(ground, dark, color);
}

std::string upper(std::string_view text) {
  std::string result(text);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF, and char may be signed. The text is handled byte by byte, so its length stays
  // the same.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

// The prefix keeps the header's key apart from a key made of the bare group id.
ui::Key groupHeaderKey(std::string_view groupId) { return "group-header:" + std::string(groupId); }

std::string roleLine(const User* user) {
  if (user == nullptr) return "Team member";
  // The superuser test comes before the staff test, so a user who passes both reads as the owner.
  // No user, or one who passes neither, gives the neutral text.
  if (isBusinessSuperuser(user)) return "Business owner";
  if (isBusinessStaff(user)) return "Staff member";
  return "Team member";
}

ui::Node userAvatar(const User* user, double size) {
  // Radius and font size scale with the avatar: a size of 40 gives a radius of 12 and a font of
  // 15.2. Without a user both name and photo are passed as absent.
  return ProfileAvatar{.name = user ? std::optional<std::string>(user->name) : std::nullopt,
                       .imageUrl = user ? user->avatar : std::nullopt,
                       .size = size,
                       .radius = size * 0.3,
                       .fontSize = size * 0.38};
}

std::string nameLine(const User* user) {
  // A name of nothing but blanks counts as missing; any other name is returned as stored, its
  // outer spaces included.
  if (user == nullptr || trimView(user->name).empty()) return "User";
  return user->name;
}

ui::Node BadgePill::build(ui::BuildContext&) const {
  // A count of 0 or less draws an empty box, so the pill can be placed without a test, though it
  // still takes a slot among its siblings.
  if (count <= 0) return ui::SizedBox{};
  // The selected state wins over the warning: on a brand-coloured tile the ink is white even for a
  // low stock count. Amber and red appear only on unselected rows.
  const ui::Color ink = onSelected ? white : (warning ? amber : red);
  const ui::Color ground = onSelected ? white.withOpacity(0.25) : ink.withOpacity(0.2);
  // The cap of 100 leaves two digits at most: 99 shows as "99" and 100 as "99+".
  return ui::Box{.padding = {7, 2, 7, 2},
                 .color = ground,
                 .radius = ui::BorderRadius::all(10),
                 .child = ui::Text{.text = badgeLabel(count, 100),
                                   .style = {.size = 11, .weight = 700, .color = ink},
                                   .maxLines = 1}};
}


ui::Node SidebarTile::build(ui::BuildContext& context) const {
  const ui::Color primary = context.theme().colors.primary;
  // On an active tile this slightly transparent white is for the icon; the label below takes the
  // full white instead. On an inactive tile both share the same text colour.
  const ui::Color ink = active ? white.withOpacity(0.85) : textOn(dark);
  ui::Nodes row{
      ui::Icon{.name = std::string(active ? item.selectedIcon : item.icon), .size = 18, .color = ink},
      ui::SizedBox{.width = 10},
      ui::Expanded{.child = ui::Text{.text = std::string(item.label),
                                     .style = {.size = 13, .weight = active ? 600 : 400, .color = active ? white : ink},
                                     .maxLines = 1}},
  };
  // The badge arrives from the owner and may hold any number, so it is tested here; otherwise a 0
  // would leave an empty box in the row.
  if (badge && *badge > 0) {
    // An item without a badge key compares unequal to "lowStock" and gets the red pill, not the
    // amber one.
    row.push_back(BadgePill{.count = *badge, .onSelected = active, .warning = item.badgeKey == "lowStock"});
  }
  return ui::Box{
      .key = key,
      .margin = {8, 1, 8, 1},
      .child = ui::Tappable{
          .onTap = onTap,
          .label = std::string(item.label),
          .hoverColor = active ? ui::Color{} : (dark ? white.withOpacity(0.06) : ui::Color::rgb(0x000000).withOpacity(0.04)),
          .radius = ui::BorderRadius::all(8),
          // The active tile is filled with the brand colour: its ring is drawn in white.
          .ringColor = active ? std::optional<ui::Color>(white) : std::nullopt,
          .child = ui::Box{.padding = {10, 8, 10, 8},
                           .color = active ? primary : ui::Color{},
                           .radius = ui::BorderRadius::all(8),
                           .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center, .children = std::move(row)}}}};
}

ui::Node GroupSection::build(ui::BuildContext& context) const {
  const ui::Color primary = context.theme().colors.primary;
  // Worked out from the whole group, not from the visible rows, so a collapsed section still shows
  // by its header colour that the current page lies within.
  const bool holdsActive = groupHoldsActive(group, path);
  // The header text is tuned against `ground`, so that field has to be the colour really drawn
  // behind the section. If the two differ, the contrast is measured against the wrong background.
  ui::Nodes children{ui::Tappable{
      .key = groupHeaderKey(group.id),
      .onTap = onToggle,
      .label = std::string(group.label),
      .radius = ui::BorderRadius::all(6),
      .child = ui::Box{.padding = {16, 12, 12, 6},
                       .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                        .children = {
                                            ui::Expanded{.child = ui::Text{
                                                             .text = upper(group.label),
                                                             .style = {.size = 11,
                                                                       .weight = 700,
                                                                       .color = holdsActive ? readableAccent(primary, ground, dark) : mutedOn(dark),
                                                                       .letterSpacing = 0.8},
                                                             .maxLines = 1}},
                                            ui::Icon{.name = expanded ? "expand_more" : "chevron_right",
                                                     .size = 16,
                                                     .color = mutedOn(dark)},
                                        }}}}};
  // While collapsed, no tiles are built and the header carries no total, so the group's counts are
  // out of sight until it is expanded.
  if (expanded) {
    for (const NavItem& item : group.items) {
      // The route becomes an owned string because the tap callback keeps it after this loop has
      // ended. The same string serves as the tile's key.
      const std::string route(item.route);
      // onNavigate is copied into the callback, which therefore does not depend on this section
      // still existing when the tap comes. It is called without a test, so the owner has to set
      // it.
      children.push_back(SidebarTile{.key = route,
                                     .item = item,
                                     .active = isNavRouteActive(path, item.route),
                                     .dark = dark,
                                     .badge = badgeCountFor(item, counts),
                                     .onTap = [onNavigate = onNavigate, route] { onNavigate(route); }});
    }
  }
  return ui::Column{.key = key, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(children)};
}

ui::Node SidebarFooter::build(ui::BuildContext& context) const {
  (void)context;
  // A null user is allowed: the helpers then give "User", "Team member" and an avatar without name
  // or photo. The pointer is not owned, so a user that is set must stay alive while this builds.
  return ui::Box{
      .padding = ui::EdgeInsets::all(12),
      .border = {dark ? white.withOpacity(0.08) : ui::Color::rgb(0x000000).withOpacity(0.08), 1},
      .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                       .children = {
                           userAvatar(user, 34),
                           ui::SizedBox{.width = 10},
                           ui::Expanded{.child = ui::Column{
                                            .mainAxisSize = ui::MainAxisSize::min,
                                            .children = {
                                                ui::Text{.text = nameLine(user),
                                                         .style = {.size = 13, .weight = 600, .color = textOn(dark)},
                                                         .maxLines = 1},
                                                ui::Text{.text = roleLine(user),
                                                         .style = {.size = 11, .color = mutedOn(dark)},
                                                         .maxLines = 1},
                                            }}},
                       }}};
}

ui::Node QuickActionsPanel::build(ui::BuildContext&) const {
  if (actions.empty()) return ui::SizedBox{};
  // At least one column, because perRow is both a divisor and the step of the row loop: 0 would
  // divide by zero and never advance.
  const int perRow = std::max(1, columns);
  // The builder below runs with its constraints, possibly after this panel object is gone. It
  // therefore captures copies of the fields it needs and not `this`.
  std::vector<QuickActionItem> items = actions;
  auto onSelectCopy = onSelect;
  const bool darkGround = dark;
  return ui::LayoutBuilder{.builder = [items, perRow, onSelectCopy, darkGround](ui::BuildContext&,
                                                                                 ui::Constraints constraints) -> ui::Node {
    // The 8.0 has to equal the gap of the rows below, or a full row no longer fills the width. For
    // 320 wide and 4 per row, the 3 gaps take 24 and each tile gets 74. The lower bound of 0
    // covers widths smaller than the gaps.
    const double tileWidth = std::max(0.0, (constraints.maxWidth - (perRow - 1) * 8.0) / perRow);
    ui::Nodes rows{ui::Text{.text = "QUICK LINKS",
                            .style = {.size = 10, .weight = 700, .color = mutedOn(darkGround), .letterSpacing = 1.4}}};
    // The last row may be short: 7 actions at 4 per row give the ranges 0 to 3 and 4 to 6. Its
    // tiles keep the common width, so they line up with those above.
    for (std::size_t start = 0; start < items.size(); start += perRow) {
      ui::Nodes row;
      for (std::size_t i = start; i < std::min(items.size(), start + perRow); ++i) {
        const QuickActionItem& action = items[i];
        // An action that is not enabled stays in the panel, with grey in place of its own colour,
        // and gets the lock mark below.
        const ui::Color tint = action.enabled ? action.color : grey;
        ui::Nodes square{ui::Box{.width = 48,
                                 .height = 48,
                                 .alignment = ui::alignment::center,
                                 .border = {tint.withOpacity(0.35), 1},
                                 .radius = ui::BorderRadius::all(12),
                                 .gradient = ui::Gradient{.colors = {tint.withOpacity(0.22), tint.withOpacity(0.08)}, .end = {1, 1}},
                                 .child = ui::Icon{.name = std::string(action.icon), .size = 22, .color = tint}}};
        if (!action.enabled) {
          square.push_back(ui::Positioned{.right = 0,
                                          .bottom = 0,
                                          .child = ui::Box{.width = 16,
                                                           .height = 16,
                                                           .alignment = ui::alignment::center,
                                                           .color = grey,
                                                           .circle = true,
                                                           .child = ui::Icon{.name = "lock", .size = 10, .color = white}}});
        }
        const std::string label(action.label);
        // A locked tile can still be tapped and reports its action like any other, so the receiver
        // of onSelect has to look at `enabled`. The action is captured by value, and an unset
        // onSelect makes the tap do nothing.
        row.push_back(ui::Tappable{
            .onTap = [onSelectCopy, action] { if (onSelectCopy) onSelectCopy(action); },
            .label = label,
            .tooltip = action.enabled ? label : label + ", no permission",
            .radius = ui::BorderRadius::all(12),
            .child = ui::SizedBox{
                .width = tileWidth,
                .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                    .mainAxisSize = ui::MainAxisSize::min,
                                    .children = {ui::Stack{.children = std::move(square)}, ui::SizedBox{.height = 6},
                                                 ui::Text{.text = label,
                                                          .style = {.size = 11,
                                                                    .color = action.enabled ? textOn(darkGround) : grey},
                                                          .maxLines = 1,
                                                          .align = ui::TextAlign::center}}}}});
      }
      // This gap is the one subtracted in tileWidth; change both together.
      rows.push_back(ui::Row{.gap = 8, .children = std::move(row)});
    }
    return ui::Column{.gap = 10, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(rows)};
  }};
}

ui::Node GroupStrip::build(ui::BuildContext& context) const {
  if (group.items.size() < 2) return ui::SizedBox{};
  const ui::Theme& theme = context.theme();
  // Drawn as the theme's navigation bar: the active page on the brand tint, the others muted.
  const BrandAccents brand = AppTheme::accentsOf(theme);
  ui::Nodes chips;
  for (const NavItem& item : group.items) {
    const bool active = isNavRouteActive(path, item.route);
    const std::string route(item.route);
    ui::Nodes content{
        ui::Icon{.name = std::string(active ? item.selectedIcon : item.icon), .size = 16,
                 .color = active ? brand.onTint : brand.muted},
        ui::SizedBox{.width = 6},
        ui::Text{.text = std::string(item.label),
                 .style = {.size = 12, .weight = active ? 700 : 500, .color = active ? brand.accent : brand.muted},
                 .maxLines = 1},
    };
    // badgeCountFor gives none for a count of 0 or less, so no further test is needed before the
    // pill and its spacer are added.
    if (auto badge = badgeCountFor(item, counts)) {
      content.push_back(ui::SizedBox{.width = 6});
      // The cap here is 10, tighter than in BadgePill, which keeps the chips narrow: a count of 12
      // reads "9+".
      content.push_back(ui::Box{.padding = {5, 1, 5, 1},
                                .color = red,
                                .radius = ui::BorderRadius::all(8),
                                .child = ui::Text{.text = badgeLabel(*badge, 10),
                                                  .style = {.size = 10, .weight = 700, .color = white}}});
    }
    // Route and callback are copied into the tap handler, since the chip outlives this loop. As in
    // the sidebar, onNavigate has to be set.
    chips.push_back(ui::Tappable{
        .key = route,
        .onTap = [onNavigate = onNavigate, route] { onNavigate(route); },
        .label = std::string(item.label),
        .radius = ui::BorderRadius::all(16),
        .child = ui::AnimatedBox{.duration = std::chrono::milliseconds(130),
                                 .color = active ? brand.tint : theme.colors.surfaceContainerHighest,
                                 .radius = ui::BorderRadius::all(16),
                                 .padding = {12, 6, 12, 6},
                                 .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                  .mainAxisSize = ui::MainAxisSize::min,
                                                  .children = std::move(content)}}});
  }
  // Of the height of 44, the vertical padding takes 6 above and 6 below, leaving 32 for the chips.
  // Fonts or chip padding can grow only within that.
  return ui::Box{
      .key = key,
      .height = 44,
      .color = theme.colors.surface,
      .child = ui::SidewaysScroll{.padding = {12, 6, 12, 6},
                                  .child = ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(chips)},
                                  .step = 160}};
}

}  // namespace shell
