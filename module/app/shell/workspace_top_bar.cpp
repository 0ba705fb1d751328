/*
 * Lays out the workspace's top bar from left to right: menu button, brand, mode pills, sync
 * status, refresh, notifications, theme and account menu. The current path decides which pill is
 * raised, and a tap on a pill only reports a route to the holder, so the selection moves when the
 * holder passes a new path. Other actions likewise leave through callbacks. The unread count is
 * watched in a nested consumer, apart from the values the holder passes in.
 */
#include "app/shell/workspace_top_bar.hpp"

#include "app/shell/navigation_badges.hpp"
#include "app/shell/navigation_components.hpp"
#include "app/shell/workspace_brand.hpp"
#include "screens/shared/theme_mode_menu_button.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_logo.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "providers/notification_providers.hpp"
#include "ui/consumer_view.hpp"
#include "screens/shared/offline_sync_status.hpp"
#include "ui/animation.hpp"
#include "ui/overlay.hpp"

namespace shell {
namespace {

constexpr ui::Color red = ui::Color::rgb(0xEF4444);
constexpr ui::Color white = ui::Color::rgb(0xFFFFFF);

// The character after the base must be a slash, so "/pos/terminal/5" counts as below
// "/pos/terminal" but "/pos/terminals" does not. The size test comes first and keeps the index
// within the path.
bool isOrBelow(std::string_view path, std::string_view base) {
  return path == base || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

// The icon is half the button's side, 18 in a button of 36, so one size argument scales both.
ui::Node squareButton(ui::BuildContext& context, std::string icon, double size, std::function<void()> onTap,
                      std::string tooltip = {}) {
  const ui::Theme& theme = context.theme();
  return ui::IconButton{.icon = std::move(icon),
                        .onPressed = std::move(onTap),
                        .tooltip = std::move(tooltip),
                        .size = size,
                        .iconSize = size * 0.5,
                        .outline = {theme.dividerColor, 1},
                        .radius = 10};
}

}  // namespace

// The result is the index of a pill: 0 Retail, 1 Held, 2 History, and -1 for every other page,
// which leaves all the pills flat. The cart counts as Retail only on its exact path.
int selectedModeForPath(std::string_view path) {
  if (isOrBelow(path, "/pos/session/held-orders")) return 1;
  if (isOrBelow(path, "/pos/session/history")) return 2;
  if (isOrBelow(path, "/pos/terminal") || path == "/pos/cart") return 0;
  return -1;
}

// The reverse of the mapping above for 0 to 2; any other number gives the terminal. The views
// point at literals, so a callback may keep them.
std::string_view modePath(int mode) {
  switch (mode) {
    case 1: return "/pos/session/held-orders";
    case 2: return "/pos/session/history";
    default: return "/pos/terminal";
  }
}

ui::Node ModePills::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  // The position in this array is the mode number that the two functions above use, so a
  // reordering has to be made in all three places.
  const char* labels[] = {"Retail", "Held", "History"};
  ui::Nodes pills;
  for (int i = 0; i < 3; ++i) {
    // Both looks are always in the tree and only the opacity changes, which is what lets the
    // raised box fade. The tap handler takes copies of the callback and the index, because it runs
    // after this loop has ended.
    const bool on = i == selected;
    // The raised look fades in and out under the label as the selection moves.
    pills.push_back(ui::Tappable{
        .key = std::string("mode-") + labels[i],
        .onTap = [onMode = onMode, i] { if (onMode) onMode(modePath(i)); },
        .label = labels[i],
        .radius = ui::BorderRadius::all(8),
        .child = ui::Stack{.children = {
                               ui::Positioned{.left = 0, .top = 0, .right = 0, .bottom = 0,
                                              .child = ui::AnimatedBox{
                                                  .duration = std::chrono::milliseconds(140),
                                                  .curve = ui::Curve::easeInOut,
                                                  .opacity = on ? 1.0 : 0.0,
                                                  .child = ui::Box{.color = theme.colors.surface,
                                                                   .border = theme.isDark() ? ui::Border{}
                                                                                            : ui::Border{theme.dividerColor, 1},
                                                                   .radius = ui::BorderRadius::all(8)}}},
                               ui::Box{.padding = {14, 6, 14, 6},
                                       .child = ui::Text{.text = labels[i],
                                                         .style = {.size = 13, .weight = on ? 700 : 500},
                                                         .maxLines = 1}},
                           }}});
  }
  return ui::Box{.key = key,
                 .padding = ui::EdgeInsets::all(2),
                 .height = 34,
                 .color = theme.colors.surfaceContainerHighest,
                 .radius = ui::BorderRadius::all(10),
                 .child = ui::Row{.gap = 2, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(pills)}};
}

ui::Node WorkspaceTopBar::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  // One side length for the refresh button, its spinner, the bell and the avatar, so they line up.
  const double square = compact ? 32 : 36;
  // No business gives an empty name here, and the chip is then left out instead of showing a
  // substitute text.
  const std::string businessName = tenant ? trimText(tenant->displayName()) : std::string();
  // The menu callback doubles as the layout signal: a holder that passes one gets the menu button
  // and loses the pills and the name chip. This is separate from compact, which sets sizes and
  // also hides the pills.
  const bool desktop = !onOpenMenu;

  ui::Nodes row;
  if (onOpenMenu) row.push_back(ui::IconButton{.icon = "menu", .onPressed = onOpenMenu, .tooltip = "Open menu"});

  // The business's logo alone; without one (and while it loads or when it fails) the product logo with,
  // at desktop width, the business name.
  ui::Nodes fallback{compact ? AppLogo{.height = 28, .width = 70} : AppLogo{.height = 34, .width = 102}};
  if (!businessName.empty() && desktop) {
    fallback.push_back(ui::SizedBox{.width = 10});
    fallback.push_back(ui::Flexible{.child = BusinessNameChip{.name = businessName, .compact = compact, .dark = theme.isDark()}});
  }
  ui::Nodes brand{ui::Flexible{.child = WorkspaceBrand{
                                   .height = compact ? 34.0 : 42.0,
                                   .width = compact ? 88.0 : 140.0,
                                   .fallback = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                       .mainAxisSize = ui::MainAxisSize::min,
                                                       .children = std::move(fallback)}}}};
  if (!compact && desktop) {
    // The spacer takes the free width between the brand and the pills, which pushes the pills to
    // the right end of this part.
    brand.push_back(ui::Spacer{});
    brand.push_back(ModePills{.selected = selectedModeForPath(path), .dark = theme.isDark(), .onMode = onMode});
  }
  // The brand part takes whatever the fixed controls leave, so the controls stay at the right edge
  // whatever the length of the name.
  row.push_back(ui::Expanded{.child = ui::Row{.children = std::move(brand)}});
  row.push_back(ui::SizedBox{.width = compact ? 6.0 : 12.0});
  row.push_back(ui::view<OfflineSyncStatus>({.compact = compact}));
  row.push_back(ui::SizedBox{.width = 8});

  // Refreshing needs both a handler and a business to reload; without either, the button and its
  // gap are left out together.
  if (onRefresh && tenant != nullptr) {
    // The spinner's box has the same side and outline as the button it replaces, so the row does
    // not shift, and there is nothing to press until the refresh ends.
    if (refreshing) {
      row.push_back(ui::Box{.width = square,
                            .height = square,
                            .alignment = ui::alignment::center,
                            .border = {theme.dividerColor, 1},
                            .radius = ui::BorderRadius::all(10),
                            .child = ui::CircularProgress{.size = square * 0.45, .strokeWidth = 2}});
    } else {
      row.push_back(squareButton(context, "refresh", square, onRefresh, "Refresh business data"));
    }
    row.push_back(ui::SizedBox{.width = 8});
  }

  row.push_back(ui::consumer([square, onNotifications = onNotifications](ui::BuildContext& c, state::ConsumerRef& ref) -> ui::Node {
    // No badge while the count is not loaded.
    const auto& unread = ref.watch(notificationUnreadCountProvider);
    // A count that is not loaded becomes 0, and the test below treats it like a loaded count of 0.
    const int count = unread.valueOrNull() ? *unread.valueOrNull() : 0;
    ui::Nodes bell{squareButton(c, "notifications_none", square, onNotifications, "Notifications")};
    if (count > 0) {
      bell.push_back(ui::Positioned{.top = -6, .right = -6,
                                    .child = ui::Box{.key = "workspace-unread-badge",
                                                     .padding = {5, 1, 5, 1},
                                                     .color = red,
                                                     .radius = ui::BorderRadius::all(9),
                                                     .child = ui::Text{.text = badgeLabel(count, 10),
                                                                       .style = {.size = 10, .weight = 700, .color = white}}}});
    }
    // The badge sits over the button's corner: the stack does not cut it to the button.
    return ui::Stack{.clip = false, .children = std::move(bell)};
  }));
  row.push_back(ui::SizedBox{.width = 8});
  row.push_back(ui::view<ThemeModeMenuButton>({.dark = theme.isDark(), .compact = compact}));
  row.push_back(ui::SizedBox{.width = 8});

  // The account menu drops just below the avatar.
  auto menu = [=, onProfile = onProfile, onSettings = onSettings, onSignOut = onSignOut,
               onNewBusiness = onNewBusiness, onSwitchBusiness = onSwitchBusiness](ui::BuildContext& avatarContext) {
    // The value strings are the link to the handler below, which compares them literally; an entry
    // renamed in one place only would close the menu and do nothing.
    std::vector<ui::MenuEntry> entries{
        {.value = "new-business", .label = "New Business", .icon = "add_business"},
        {.value = "business", .label = "Switch Business", .icon = "swap_horiz"},
        {.divider = true},
        {.value = "profile", .label = "Profile", .icon = "person"},
    };
    // Settings is listed only when the holder handles it. The other entries are always listed, and
    // choosing one whose callback is empty has no effect.
    if (onSettings) entries.push_back({.value = "settings", .label = "Settings", .icon = "settings"});
    entries.push_back({.divider = true});
    entries.push_back({.value = "logout", .label = "Log out", .icon = "logout", .destructive = true});
    // This coroutine captures nothing and takes the entries and the handler by value. Captures
    // would live in the lambda object, which is destroyed when the enclosing call returns, while
    // value parameters are kept in the coroutine's own frame across the wait.
    auto open = [](ui::BuildContext& c, std::vector<ui::MenuEntry> items, double offset,
                   std::function<void(std::string)> onChosen) -> async::Task<void> {
      // Named, not braced inside the co_await (see async/task.hpp).
      ui::MenuOptions options{.anchor = ui::anchorOf(c), .offset = {0, offset}, .alignEnd = true, .entries = std::move(items)};
      auto chosen = co_await ui::showMenu(c, options);
      // Closing the menu without a choice gives no value, and then no callback runs.
      if (chosen) onChosen(*chosen);
    };
    // The callbacks copied by name into the enclosing closure are copied again here. Naming them
    // there matters: a plain [=] would reach the members through the bar's this pointer, and the
    // choice comes long after build has returned.
    auto onChosen = [=](const std::string& value) {
      if (value == "new-business" && onNewBusiness) onNewBusiness();
      else if (value == "business" && onSwitchBusiness) onSwitchBusiness();
      else if (value == "profile" && onProfile) onProfile();
      else if (value == "settings" && onSettings) onSettings();
      else if (value == "logout" && onSignOut) onSignOut();
    };
    async::spawn(open(avatarContext, std::move(entries), 8, onChosen), "account menu");
  };
  // The builder supplies a context for the avatar's own place in the tree, and the menu is
  // anchored to that; the context of build would anchor it to the whole bar.
  row.push_back(ui::Builder{.builder = [=, avatar = userAvatar(user, square)](ui::BuildContext& c) -> ui::Node {
    return ui::Tappable{.onTap = [&c, menu] { menu(c); }, .label = "Account", .tooltip = "Account", .child = avatar};
  }});

  return ui::Box{.key = key,
                 .padding = {compact ? 8.0 : 16.0, 0, compact ? 8.0 : 16.0, 0},
                 .height = compact ? 52.0 : 60.0,
                 .color = theme.colors.surface,
                 .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center, .children = std::move(row)}};
}

}  // namespace shell
