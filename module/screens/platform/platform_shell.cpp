/*
 * Holds the console's navigation table with the path rules that read it, and the frame drawn
 * around the routed page. One table feeds the sidebar, the drawer and the page titles, so an item
 * added there appears in all three. build() watches the unread count and the session, replaces the
 * page when the user is no superuser, and passes the count down as a plain number to the wide or
 * the compact frame. initState() starts a timer and a push listener that invalidate the count
 * provider, and a third listener that reports its errors; dispose() lets go of the three. The
 * timer, the push listener and the drawer carry the view's lifetime and test it before they touch
 * the view.
 */
#include "screens/platform/platform_shell.hpp"

#include <regex>

#include "core/theme/app_theme.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_logo.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/models/auth/user.hpp"
#include "data/services/android_push_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/notification_providers.hpp"
#include "providers/theme_provider.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/shared/shell_sign_out.hpp"
#include "screens/shared/theme_mode_menu_button.hpp"
#include "ui/avatar.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/sidebar.hpp"

namespace {

using namespace ui;

constexpr Color kBadgeRed = platform_colors::red;
constexpr Color kAmber = platform_colors::amber;
using tones::kWhite;
// A prefix of every other path in the table, which is why isPlatformNavItemActive compares this
// one exactly.
constexpr const char* kConsolePath = "/system/platform";
// Besides being the bell's target, this path picks out the item that carries the badge in the
// sidebar and the drawer, and the page on which a failed count shows no message.
constexpr const char* kNotificationsPath = "/system/platform/notifications";

// Searches anywhere in the path, so a pattern has to bring its own "^" to be tied to the start.
// Without a "$" it also accepts whatever follows the matched part. The expression is compiled anew
// on each call.
bool matches(std::string_view path, const char* pattern) {
  const std::regex rule(pattern);
  return std::regex_search(path.begin(), path.end(), rule);
}

// The pointer leads into the session state itself and is null when nobody is signed in. Use it at
// once or copy what is needed; it must not be kept across a suspension or a change of session.
const User* sessionUser(const AuthState& session) { return session.user ? &*session.user : nullptr; }

Node unreadBadge(std::int64_t count) {
  // The minimum width keeps a single digit from shrinking the pill to a sliver; longer texts such
  // as "99+" widen it through the padding.
  return Box{.padding = EdgeInsets::symmetric(6, 1),
             .minWidth = 18,
             .alignment = alignment::center,
             .color = kBadgeRed,
             .radius = BorderRadius::all(10),
             .child = Text{.text = platformUnreadBadgeText(count), .style = {.size = 10, .weight = 700, .color = kWhite},
                           .maxLines = 1}};
}

// The bell, with the badge at its top right while there are unread notifications.
Node notificationIcon(std::int64_t count, Color color) {
  // The filled glyph goes with unread notifications and the outlined one with none, so the bell
  // differs even without its badge.
  Node bell = Icon{.name = count > 0 ? "notifications" : "notifications_none", .size = 22, .color = color};
  if (count <= 0) return bell;
  // The badge sits at negative offsets, partly outside the stack's own box, and clipping would cut
  // it off there.
  return Stack{.clip = false,
               .children = {Box{.padding = EdgeInsets::all(4), .child = std::move(bell)},
                            Positioned{.top = -2, .right = -6, .child = unreadBadge(count)}}};
}

// Corner and letters scale with the size, so the avatar keeps its look wherever it is used: at 36
// the radius is 10.08 and the text 13.68, at 32 they are 8.96 and 12.16.
Node consoleAvatar(const std::string& initials, double size) {
  return Box{.width = size,
             .height = size,
             .alignment = alignment::center,
             .radius = BorderRadius::all(size * 0.28),
             .gradient = {.colors = {Color::rgb(0x7C3AED), Color::rgb(0x2563EB)}, .begin = {0, 0}, .end = {1, 1}},
             .child = Text{.text = initials, .style = {.size = size * 0.38, .weight = 800, .color = kWhite}, .maxLines = 1}};
}

// `inactive` is needed just for a glyph with two styles. "notifications" with "notifications_none"
// gives the outlined icon at rest and the filled one when active; "campaign" alone is used for
// both.
PlatformNavItem navItem(std::string icon, std::string label, std::string description, std::string path,
                        std::string inactive = {}) {
  // The icon font has one style of each glyph: the active and inactive icons differ only where the font
  // has two glyphs.
  return {inactive.empty() ? icon : std::move(inactive), icon, std::move(label), std::move(description), std::move(path)};
}

}  // namespace

// ---- navigation table and rules ----

const std::vector<PlatformNavSection>& platformNavSections() {
  // Built once, on the first call, and kept until the program ends, so the returned reference and
  // the items in it stay valid. The order here is the order on screen. Paths must be unique,
  // because the sidebar and the drawer derive their widget keys from them.
  static const std::vector<PlatformNavSection> sections{
      {"Platform",
       {navItem("dashboard_customize", "Console", "Platform command centre", "/system/platform"),
        navItem("apartment", "Businesses", "Businesses & access state", "/system/platform/tenants"),
        navItem("admin_panel_settings", "Platform Users", "Staff who run the platform", "/system/platform/users")}},
      {"Billing",
       {navItem("account_balance_wallet", "Payment Methods", "Gateways & callback URLs", "/system/platform/payment-methods"),
        navItem("swap_horiz", "Business Payments", "Collections, fees & payouts", "/system/platform/merchant-payments")}},
      {"Communications",
       {navItem("support_agent", "Follow-ups", "Dormant businesses: call, WhatsApp, email", "/system/platform/follow-ups"),
        navItem("notifications", "Notifications", "Platform-wide alerts", kNotificationsPath, "notifications_none"),
        navItem("campaign", "Announcements", "Broadcast to all businesses", "/system/platform/announcements")}},
      {"Analytics",
       {navItem("bar_chart", "Platform Insights", "Usage & growth metrics", "/system/platform/analytics"),
        navItem("receipt_long", "Audit Log", "System-wide audit trail", "/system/platform/audit")}},
  };
  return sections;
}

bool isPlatformNavItemActive(std::string_view itemPath, std::string_view path) {
  // The other items lie below this path, so the prefix rule would keep Console highlighted on
  // every page of the table.
  if (itemPath == kConsolePath) return path == itemPath;
  // The character after the prefix must be a slash: "/system/platform/users" covers
  // "/system/platform/users/7" but not "/system/platform/users-old". The length is compared first
  // so that the index stays inside the path.
  return path == itemPath || (path.size() > itemPath.size() && path.starts_with(itemPath) && path[itemPath.size()] == '/');
}

// Goes from the special cases to the table, since the table's prefix rule would name a detail page
// after its list. An unknown path ends with the console's title.
std::string platformPageTitle(std::string_view path) {
  // "[^/]+" asks for at least one character after the slash, so the list itself falls through to
  // the table and is titled "Businesses", while "/system/platform/tenants/12" is titled
  // "Business".
  if (matches(path, "^/system/platform/tenants/[^/]+")) return "Business";
  // Has to come before the pattern below, which would take "new" for the id of a method.
  if (path == "/system/platform/payment-methods/new") return "Add payment method";
  if (matches(path, "^/system/platform/payment-methods/[^/]+")) return "Payment method";
  // The "more" page has no entry in the table, so its title is given here.
  if (path.starts_with("/system/platform/more")) return "More";
  for (const PlatformNavSection& section : platformNavSections()) {
    for (const PlatformNavItem& item : section.items) {
      if (!isPlatformNavItemActive(item.path, path)) continue;
      // The first item that matches decides. The console page gets a longer title than its label
      // "Console", which is meant for the navigation.
      return item.path == kConsolePath ? std::string("Platform Console") : item.label;
    }
  }
  return "Platform Console";
}

// Detail pages lead to their list: "/system/platform/tenants/12" gives the list of businesses, and
// "payment-methods/new" matches the second pattern just as an id does. The payment methods and
// users lists lead to "more". The comparison with the users list is exact, so a path below it has
// no back route.
std::optional<std::string> platformBackRoute(std::string_view path) {
  if (matches(path, "^/system/platform/tenants/[^/]+")) return "/system/platform/tenants";
  if (matches(path, "^/system/platform/payment-methods/[^/]+")) return "/system/platform/payment-methods";
  if (path == "/system/platform/payment-methods" || path == "/system/platform/users") return "/system/platform/more";
  return std::nullopt;
}

// Null is accepted and treated like a user with neither name nor e-mail. The e-mail is used when
// the name is empty.
std::string platformInitials(const User* user) {
  std::string text;
  if (user) text = user->name.empty() ? user->email : user->name;
  return initialsOf(text, {.maxLetters = 2, .oneWordLetters = 2, .fallback = "SA"});
}

// 99 stays "99" and 100 becomes "99+". The bell and the drawer use this text, while the sidebar
// applies its own badgeMax, so the two limits have to be changed together.
std::string platformUnreadBadgeText(std::int64_t count) { return count > 99 ? std::string("99+") : std::to_string(count); }

// ---- the frame ----

void PlatformShell::initState() {
  // Invalidating the provider makes the watched count load again. The lifetime is captured beside
  // `this` because the callback may still be called once the view has gone.
  reload_ = async::Loop::current().startTimer(
      std::chrono::seconds(60),
      [this, alive = lifetime()] {
        if (alive.alive()) invalidate(platformNotificationUnreadCountProvider);
      },
      true);
  // A push message for another workspace does not concern this count and causes no reload.
  pushMessages_ = AndroidPushService::instance().receivedMessages().listen([this, alive = lifetime()](const nlohmann::json& message) {
    if (alive.alive() && JsonFields(message).text("workspace") == "platform") invalidate(platformNotificationUnreadCountProvider);
  });
  // Reports a run of failures once. The flag is set by the first error and cleared by a state that
  // has a value, so with the count reloaded every minute, a lasting outage that yields errors
  // without a value gives one message instead of one a minute.
  countHeard_ = listen(platformNotificationUnreadCountProvider, [this](const auto*, const auto& next) {
    if (next.hasValue()) countErrorReported_ = false;
    if (!next.hasError() || countErrorReported_) return;
    countErrorReported_ = true;
    // Comes after the flag is set, so an error met on the notifications page counts as reported
    // and does not pop up after the user moves on to another page.
    if (props().path == kNotificationsPath) return;
    showSnackBar(context(), {.message = "Unable to load platform notification count: " + next.errorMessage()});
  });
}

void PlatformShell::dispose() {
  // Mirrors initState(): the timer and the provider subscription are replaced by empty ones, and
  // the stream subscription is cancelled.
  reload_ = {};
  pushMessages_.cancel();
  countHeard_ = {};
}

ui::Node PlatformShell::build(ui::BuildContext& context) {
  const auto& count = watch(platformNotificationUnreadCountProvider);
  // While the count is loading for the first time or has failed, it is taken as 0 and the badge is
  // hidden. An error wins even if an earlier value is still there.
  const std::int64_t unread = count.hasError() ? 0 : (count.valueOrNull() ? *count.valueOrNull() : 0);
  const AuthState& session = watch(authProvider);
  const User* user = sessionUser(session);
  Node page = props().child;
  // Just the page is replaced: the bars, the navigation and the account menu remain, so a user
  // without the right can still sign out. Since the session is watched, a change of user runs this
  // test again.
  if (!user || !user->isSuperuser) page = PlatformAccessDenied{};
  page = Box{.key = "platform-page", .child = std::move(page)};
  const bool dark = context.theme().isDark();
  // Both frames get the same finished page and the same count, so neither has to repeat the access
  // test or the handling of a failed count.
  Node frame = isPlatformCompact(context) ? compactFrame(context, std::move(page), unread)
                                          : desktopFrame(context, std::move(page), unread);
  return Box{.key = "platform-shell", .color = consoleTones(dark).page, .child = std::move(frame)};
}

ui::Node PlatformShell::desktopFrame(ui::BuildContext& context, ui::Node page, std::int64_t count) {
  // The ground depends on the chosen background style as well as the theme, so the sidebar can be
  // dark in a light theme. Watching the style redraws the frame when it is changed.
  const Color ground = sidebarBackgroundColor(context, watch(sidebarBackgroundStyleProvider), context.theme().isDark());
  // The sidebar's pieces follow its own ground, not the theme.
  const bool dark = AppTheme::estimatedDark(ground);
  const Color primary = context.theme().colors.primary;
  const std::string path = props().path;
  std::vector<SidebarSection> sections;
  for (const PlatformNavSection& section : platformNavSections()) {
    SidebarSection entry{.title = section.title};
    for (const PlatformNavItem& item : section.items) {
      const bool notifications = item.path == kNotificationsPath;
      // The badge field is an int, so the 64-bit count is cut to 1000 before the cast; a larger
      // number could overflow. Nothing is lost on screen, as 1000 is already beyond badgeMax. The
      // tap handler holds its own copy of the path.
      entry.items.push_back(SidebarItem{.key = "platform-nav-" + item.path,
                                        .icon = item.icon,
                                        .activeIcon = item.activeIcon,
                                        .label = item.label,
                                        .description = item.description,
                                        .active = isPlatformNavItemActive(item.path, path),
                                        .badge = notifications ? static_cast<int>(std::min<std::int64_t>(count, 1000)) : 0,
                                        .badgeMax = 99,
                                        .badgeColor = kBadgeRed,
                                        .onTap = [this, to = item.path] { go(to); }});
    }
    sections.push_back(std::move(entry));
  }
  // The collapsed state lives in this view, not in the sidebar, and so survives the rebuilds that
  // a new page or a new count brings. The header and footer builders take their colours by value
  // and do not depend on this call's locals.
  Sidebar sidebar{
      .key = "platform-sidebar",
      .collapsed = collapsed_,
      .onToggle = [this] { setState([&] { collapsed_ = !collapsed_; }); },
      .background = ground,
      .dark = dark,
      .header = [dark, primary](BuildContext&, bool compact) -> Node {
        // Collapsed, the logo and the label are left out altogether, as there is no width for
        // them.
        if (compact) return {};
        return Column{.gap = 10,
                      .mainAxisSize = MainAxisSize::min,
                      .children = {AppLogo{.height = 32, .width = 120, .alignment = alignment::centerLeft, .forceDarkVariant = dark},
                                   Box{.padding = EdgeInsets::symmetric(8, 3),
                                       .color = primary.withOpacity(0.12),
                                       .radius = BorderRadius::all(8),
                                       .child = Row{.gap = 4,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = {Icon{.name = "verified", .size = 14, .color = primary},
                                                                 Text{.text = "PLATFORM ADMIN",
                                                                      .style = {.size = 10, .weight = 800, .color = primary,
                                                                                .letterSpacing = 0.8}}}}}}};
      },
      .sections = std::move(sections),
      .footer = [this, dark](BuildContext& inside, bool compact) -> Node { return sidebarFooter(inside, compact, dark); }};
  // The page is expanded in both directions: it takes the width the sidebar leaves and the height
  // left under the top bar. Collapsing the sidebar thus hands its width to the page.
  return Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
             .children = {std::move(sidebar),
                          Divider{.axis = Axis::vertical, .thickness = 1, .space = 1},
                          Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .children = {topBar(context, count), Divider{.thickness = 1, .space = 1},
                                                                Expanded{.child = std::move(page)}}}}}};
}

ui::Node PlatformShell::sidebarFooter(ui::BuildContext&, bool compact, bool dark) {
  // Reading without watching is enough here, because build() watches the session and redraws the
  // frame when it changes.
  const User* user = sessionUser(read(authProvider));
  const std::string initials = platformInitials(user);
  const std::string email = user ? user->email : std::string("superuser");
  if (compact) {
    // The collapsed sidebar has room for the avatar alone; a tap on it signs out, as the expanded footer's
    // button and the account menu do.
    return Tappable{.key = "platform-sidebar-avatar",
                    .onTap = [this] { async::spawn(logout(), "console sign-out"); },
                    .label = "Sign out",
                    .tooltip = email,
                    .radius = BorderRadius::all(10),
                    .child = consoleAvatar(initials, 36)};
  }
  // A name made of spaces counts as missing, so the footer does not show an empty line.
  const std::string name = user && !trimView(user->name).empty() ? user->name : std::string("Super Admin");
  // These colours follow the `dark` of the sidebar's ground that desktopFrame passes in; taken
  // from the theme, they could be dark text on a dark sidebar.
  const Color text = dark ? Color::rgb(0xE2E8F0) : Color::rgb(0x0F172A);
  const Color muted = dark ? Color::rgb(0x94A3B8) : platform_colors::slate;
  // The texts are expanded and held to one line, so a long e-mail is shortened rather than pushing
  // the sign-out button out of the row.
  return Row{.gap = 10,
             .children = {consoleAvatar(initials, 36),
                          Expanded{.child = Column{.mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = name, .style = {.size = 13, .weight = 700, .color = text},
                                                                     .maxLines = 1},
                                                                Text{.text = email, .style = {.size = 11, .color = muted}, .maxLines = 1}}}},
                          IconButton{.key = "platform-sidebar-sign-out", .icon = "logout",
                                     .onPressed = [this] { async::spawn(logout(), "console sign-out"); },
                                     .tooltip = "Sign out", .size = 32, .iconSize = 18, .color = muted, .radius = 8}}};
}

// Shared by the two bars. The bell opens the notifications page whether or not anything is unread.
ui::Node PlatformShell::notificationsButton(std::int64_t count) {
  return Tappable{.key = "platform-notifications-button",
                  .onTap = [this] { go(kNotificationsPath); },
                  .label = "Notifications",
                  .tooltip = "Notifications",
                  .radius = BorderRadius::all(20),
                  .child = Box{.width = 40, .height = 40, .alignment = alignment::center,
                               .child = notificationIcon(count, platform_colors::slate)}};
}

ui::Node PlatformShell::topBar(ui::BuildContext& context, std::int64_t count) {
  // The top bar follows the theme, unlike the sidebar next to it.
  const bool dark = context.theme().isDark();
  const ConsoleTones s = consoleTones(dark);
  // The title is flexible and gives way when space is short, while the spacer pushes the bell, the
  // theme menu and the account menu to the right edge.
  return Box{.key = "platform-top-bar",
             .padding = EdgeInsets::symmetric(20, 8),
             .minHeight = 64,
             .color = s.card,
             .child = Row{.gap = 10,
                          .children = {Flexible{.child = Text{.text = platformPageTitle(props().path),
                                                              .style = {.size = 18, .weight = 800}, .maxLines = 1}},
                                       Box{.padding = EdgeInsets::symmetric(8, 3),
                                           .color = kAmber.withOpacity(0.14),
                                           .radius = BorderRadius::all(999),
                                           .child = Row{.gap = 5, .mainAxisSize = MainAxisSize::min,
                                                        .children = {Box{.width = 6, .height = 6, .color = kAmber, .circle = true},
                                                                     Text{.text = "SUPERADMIN",
                                                                          .style = {.size = 10, .weight = 800, .color = kAmber}}}}},
                                       Spacer{},
                                       notificationsButton(count),
                                       view<ThemeModeMenuButton>({.dark = dark, .compact = false}),
                                       accountMenu(context)}}};
}

ui::Node PlatformShell::compactFrame(ui::BuildContext& context, ui::Node page, std::int64_t count) {
  const bool dark = context.theme().isDark();
  const ConsoleTones s = consoleTones(dark);
  // The drawer gets the count as it was at this build; a count that arrives while the drawer is
  // open does not change the badge in it.
  Nodes bar{IconButton{.key = "platform-open-menu", .icon = "menu",
                       .onPressed = [this, count] { async::spawn(openDrawer(count), "console navigation"); },
                       .tooltip = "Open menu"},
            Expanded{.child = Text{.text = platformPageTitle(props().path), .style = {.size = 17, .weight = 800}, .maxLines = 1}}};
  // The console page, for instance, has no back route and gets no button, which leaves its room to
  // the title. The route is copied into the handler because `route` ends with this block.
  if (const auto route = platformBackRoute(props().path)) {
    bar.push_back(IconButton{.key = "platform-back", .icon = "arrow_back",
                             .onPressed = [this, to = *route] { back(to); }, .tooltip = "Back"});
  }
  bar.push_back(notificationsButton(count));
  bar.push_back(view<ThemeModeMenuButton>({.dark = dark, .compact = true}));
  bar.push_back(accountMenu(context));
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Box{.key = "platform-compact-bar", .padding = EdgeInsets::symmetric(8, 6), .minHeight = 56,
                                 .color = s.card, .child = Row{.gap = 4, .children = std::move(bar)}},
                             Divider{.thickness = 1, .space = 1},
                             Expanded{.child = std::move(page)}}};
}

async::Task<void> PlatformShell::openDrawer(std::int64_t count) {
  // Copied so that the drawer's builder does not reach back into this view's props while the
  // drawer is open.
  const std::string path = props().path;
  // The drawer can still be up after this view has gone, so the choice is acted on just while the
  // view is alive.
  auto pick = [this, alive = lifetime()](const std::string& to) {
    if (alive.alive()) go(to);
  };
  OverlayBuilder drawer = withOpenerScopes(context(), [path, count, pick](BuildContext&) -> Node {
    // The inner builder supplies `inside`, a context within the drawer, which closePopup and the
    // theme colours below use.
    return Builder{.builder = [path, count, pick](BuildContext& inside) -> Node {
      Nodes tiles;
      for (const PlatformNavSection& section : platformNavSections()) {
        tiles.push_back(Box{.padding = EdgeInsets::only(16, 14, 16, 4),
                            .child = Text{.text = section.title, .style = {.size = 12, .weight = 700, .color = platform_colors::slate}}});
        for (const PlatformNavItem& item : section.items) {
          // The drawer marks an item on its exact path alone: "/system/platform/tenants"
          // highlights Businesses, "/system/platform/tenants/12" highlights nothing.
          const bool selected = item.path == path;
          const Color tint = inside.theme().colors.primary;
          Nodes row{Icon{.name = item.icon, .size = 20, .color = selected ? tint : platform_colors::slate},
                    Expanded{.child = Text{.text = item.label, .style = {.weight = selected ? 700 : 500, .color = selected ? tint : Color{}},
                                           .maxLines = 1}}};
          if (item.path == kNotificationsPath && count > 0) row.push_back(unreadBadge(count));
          tiles.push_back(Tappable{.key = "platform-drawer-" + item.path,
                                   .onTap = [&inside, pick, to = item.path] {
                                     // `inside` belongs to the drawer, so it is used first, before
                                     // the navigation replaces the page.
                                     closePopup(inside);
                                     pick(to);
                                   },
                                   .label = item.label,
                                   .radius = BorderRadius::all(10),
                                   .child = Box{.padding = EdgeInsets::symmetric(16, 11),
                                                .color = selected ? tint.withOpacity(0.10) : Color{},
                                                .radius = BorderRadius::all(10),
                                                .child = Row{.gap = 14, .children = std::move(row)}}});
        }
      }
      return Scroll{.key = "platform-drawer", .padding = EdgeInsets::symmetric(8, 8),
                    .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min, .children = std::move(tiles)}};
    }};
  });
  DrawerOptions options{};
  co_await ui::openDrawer(context(), std::move(options), std::move(drawer));
}

// The builder gives the button a context of its own, and that context is what the menu is later
// anchored to. With the frame's context the menu would be placed by the whole frame.
ui::Node PlatformShell::accountMenu(ui::BuildContext&) {
  const std::string initials = platformInitials(sessionUser(read(authProvider)));
  return Builder{.builder = [this, initials](BuildContext& anchor) -> Node {
    return Tappable{.key = "platform-account-menu",
                    .onTap = [this, &anchor] { async::spawn(openAccountMenu(anchor), "console account menu"); },
                    .label = "Account",
                    .tooltip = "Account",
                    .radius = BorderRadius::all(10),
                    .child = Box{.padding = EdgeInsets::all(4), .child = consoleAvatar(initials, 32)}};
  }};
}

async::Task<void> PlatformShell::openAccountMenu(ui::BuildContext& anchor) {
  // Taken before the menu suspends this task; afterwards it is the way to learn whether the view
  // still exists.
  const auto alive = lifetime();
  // This pointer into the session is used just up to the wait for the menu, and the entries hold
  // copies of the strings.
  const User* user = sessionUser(read(authProvider));
  const std::string name = user ? trimText(user->name) : std::string();
  // The first lines only inform and are disabled, which leaves "Sign out" as the one entry to
  // choose. With a name and an e-mail the menu shows name, e-mail and role; without a name the
  // role takes the first line, so it is not repeated below.
  std::vector<MenuEntry> entries{{.value = "account", .label = name.empty() ? std::string("Platform administrator") : name,
                                  .icon = "person", .enabled = false}};
  if (user && !user->email.empty()) entries.push_back({.value = "email", .label = user->email, .enabled = false});
  if (!name.empty()) entries.push_back({.value = "role", .label = "Platform administrator", .enabled = false});
  entries.push_back({.divider = true});
  entries.push_back({.value = "logout", .label = "Sign out", .icon = "logout", .destructive = true});
  MenuOptions options{.anchor = anchorOf(anchor), .alignEnd = true, .entries = std::move(entries)};
  const auto chosen = co_await showMenu(anchor, std::move(options));
  // Lifetime comes first. An empty choice means the menu was closed without picking anything.
  if (!alive || !chosen) co_return;
  if (*chosen == "logout") co_await logout();
}

// Does nothing when the context has no router.
void PlatformShell::go(const std::string& path) {
  if (auto* router = routerOf(context())) router->go(path);
}

void PlatformShell::back(const std::string& route) {
  auto* router = routerOf(context());
  if (!router) return;
  // A page reached from another one returns there, with its history intact. A page opened
  // directly, such as "/system/platform/tenants/12" at start, has nothing to pop and goes to the
  // route that platformBackRoute named.
  if (router->canPop()) {
    router->pop();
  } else {
    router->go(route);
  }
}

async::Task<void> PlatformShell::logout() {
  // The router is looked up when the function is called, not now. As the function captures `this`,
  // the view's lifetime is passed along with it.
  std::function<ui::AppRouter*()> router = [this] { return routerOf(context()); };
  co_await signOutToSignIn(read(authProvider.notifier()), context(), lifetime(), std::move(router));
}
