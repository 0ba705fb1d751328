/*
 * Draws the frame around a portal page: a sidebar with a top bar on screens from 480 wide, a top
 * bar with a bottom bar below that. portalDestinations turns the tenant, the user and the active
 * modules into one list of places, and both kinds of navigation draw from that list and mark the
 * current one by the path in the props. Taps go through replaceLocation to the router. Refresh and
 * logout run as spawned coroutines, which take a lifetime token before their first wait and test
 * it before they touch the shell again. portalPageFrame is the way in: it wraps a page in the
 * shell with the path of the moment.
 */
#include "screens/portals/portal_shell.hpp"

#include <glib.h>

#include "data/models/navigation/business_home.hpp"
#include "screens/shared/shell_sign_out.hpp"
#include "screens/shared/theme_mode_menu_button.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_logo.hpp"
#include "core/widgets/confirm_logout_dialog.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/supplier_portal_provider.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/shared/offline_sync_status.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

constexpr ui::Color accent = ui::Color::rgb(0x2563EB);
constexpr ui::Color red = ui::Color::rgb(0xDC2626);

// The shell's own colours for one brightness. paletteFor fills it by position, so the order of
// these fields and of the values there must change together; two swapped fields would still
// compile and show the wrong colours.
struct Palette {
  ui::Color page;
  ui::Color panel;
  ui::Color border;
  ui::Color text;
  ui::Color muted;
};

Palette paletteFor(bool dark) {
  if (dark) {
    return {ui::Color::rgb(0x0B1220), ui::Color::rgb(0x111827), ui::Color::rgb(0x1F2937), ui::Color::rgb(0xE5E7EB),
            ui::Color::rgb(0x9CA3AF)};
  }
  return {ui::Color::rgb(0xF5F7FB), ui::Color::rgb(0xFFFFFF), ui::Color::rgb(0xE5E7EB), ui::Color::rgb(0x111827),
          ui::Color::rgb(0x6B7280)};
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The caller names the text for a missing tenant, because it differs by place: "Business" feeds
// the avatar letter, "Business portal" the card's heading and "Selected business" the top bar.
std::string businessName(const Tenant* tenant, std::string_view absent) {
  return tenant ? tenant->displayName() : std::string(absent);
}

// Gives a pointer into the session's own optional, or null when there is none. It copies nothing,
// so it is good only as long as that session value stands; take it anew after a co_await instead
// of keeping it.
const Tenant* currentTenant(const AuthState& session) { return session.currentTenant ? &*session.currentTenant : nullptr; }
const User* currentUser(const AuthState& session) { return session.user ? &*session.user : nullptr; }

// The letter scales with the circle: 42 gives a text size of 17.64, and 32 gives 13.44.
// portalAvatarLetter never returns an empty text for a blank name, so the circle is not left bare.
ui::Node avatar(std::string_view text, double size) {
  return ui::Box{.width = size,
                 .height = size,
                 .alignment = ui::alignment::center,
                 .color = accent.withOpacity(0.14),
                 .circle = true,
                 .child = ui::Text{.text = portalAvatarLetter(text),
                                   .style = {.size = size * 0.42, .weight = 800, .color = accent},
                                   .maxLines = 1}};
}

// Passes its arguments on by position, in the order in which PortalDestination declares its
// fields. The two flags at the end are easily swapped: first primary, which puts the entry in the
// bottom bar, then exact, which stops it from being active on paths below its own.
PortalDestination entry(std::string icon, std::string selectedIcon, std::string label, std::string shortLabel,
                        std::string description, std::string path, bool primary, bool exact) {
  return {std::move(icon), std::move(selectedIcon), std::move(label), std::move(shortLabel),
          std::move(description), std::move(path), primary, exact};
}

}  // namespace

bool PortalDestination::isActive(std::string_view location) const {
  // Portal home pages are marked exact because their sub-pages have entries of their own: on
  // "/customer-portal/invoices" a looser match would light up "Customer portal" beside "Invoices"
  // in the sidebar.
  if (exact || path == "/shared/profile" || path == "/business/switch") return location == path;
  // The match must end at a slash: "/customer-portal/invoices" is active at
  // "/customer-portal/invoices/7" but not at "/customer-portal/invoices-old". The size test comes
  // first so that the index after it stays inside location.
  return location == path || (location.size() > path.size() && location.starts_with(path) && location[path.size()] == '/');
}

// The order of the list is the order on screen, and the bottom bar falls back to the first primary
// entry. Someone with both portals and staff access gets 16 entries, 5 of them primary. The last
// two are added without a condition, so the list is never empty and a user without any access can
// still reach the profile and the business switch.
std::vector<PortalDestination> portalDestinations(const std::optional<std::set<std::string>>& activeModuleKeys,
                                                  const Tenant* tenant, const User* user) {
  std::vector<PortalDestination> list;
  // Tenant and user may both be null here; the pointers are handed to BusinessHome as they are,
  // and its answer alone decides whether the whole customer group appears.
  if (BusinessHome::canAccessCustomerPortal(tenant, user)) {
    list.push_back(entry("account_circle", "account_circle", "Customer portal", "Customer", "Purchases, invoices and loyalty",
                         "/customer-portal", true, true));
    list.push_back(entry("shopping_bag", "shopping_bag", "Purchases", "Purchases", "Orders and purchases",
                         "/customer-portal/purchases", false, false));
    list.push_back(entry("receipt_long", "receipt_long", "Invoices", "Invoices", "Balances and due dates",
                         "/customer-portal/invoices", false, false));
    list.push_back(entry("request_quote", "request_quote", "Quotations", "Quotes", "Quotes sent for your review",
                         "/customer-portal/quotations", false, false));
    list.push_back(entry("stars", "stars", "Loyalty", "Loyalty", "Points and rewards", "/customer-portal/loyalty", false, false));
    list.push_back(entry("account_circle", "account_circle", "Customer profile", "Profile", "Contact and account details",
                         "/customer-portal/profile", false, false));
  }
  if (BusinessHome::canAccessSupplierPortal(tenant, user)) {
    list.push_back(entry("storefront", "storefront", "Supplier portal", "Supplier", "Purchase orders and catalog",
                         "/supplier-portal", true, true));
    list.push_back(entry("assignment", "assignment", "Purchase orders", "Orders", "Orders shared with you",
                         "/supplier-portal/orders", false, false));
    list.push_back(entry("request_quote", "request_quote", "RFQs", "RFQs", "Requests for quotation to respond to",
                         "/supplier-portal/rfqs", false, false));
    list.push_back(entry("inventory_2", "inventory_2", "Catalog", "Catalog", "Products this business buys",
                         "/supplier-portal/catalog", false, false));
    list.push_back(entry("receipt_long", "receipt_long", "Invoices", "Invoices", "Payables and balances",
                         "/supplier-portal/invoices", false, false));
    list.push_back(entry("insights", "insights", "Performance", "Stats", "Delivery and quality",
                         "/supplier-portal/performance", false, false));
    list.push_back(entry("badge", "badge", "Supplier profile", "Supplier", "Supplier account details",
                         "/supplier-portal/profile", false, false));
  }
  if (BusinessHome::hasTenantStaffWorkspaceAccess(tenant, user)) {
    // The one entry whose path is not fixed: BusinessHome works it out from the tenant, the user
    // and the active module keys, so the list must be built again when the keys change.
    list.push_back(entry("dashboard_customize", "dashboard_customize", "Business workspace", "Workspace",
                         "Go back to management modules", BusinessHome::routeForTenantAccess(tenant, user, activeModuleKeys),
                         true, false));
  }
  list.push_back(entry("person_outline", "person", "My profile", "Profile", "Account, password and contact details",
                       "/shared/profile", true, false));
  list.push_back(entry("swap_horiz", "swap_horiz", "Switch business", "Switch", "Choose another business relationship",
                       "/business/switch", true, false));
  return list;
}

// Takes the first prefix that fits, so within the table longer paths must stand before the
// portal's home. "/supplier-portal/orders/12" gives "Supplier orders", while
// "/supplier-portal/other" falls through to "Supplier portal". Were the home listed first, it
// would claim all the pages below it.
std::string portalPageTitle(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> prefixes[]{
      {"/supplier-portal/orders", "Supplier orders"},
      {"/supplier-portal/rfqs", "Supplier RFQs"},
      {"/supplier-portal/catalog", "Supplier catalog"},
      {"/supplier-portal/invoices", "Supplier invoices"},
      {"/supplier-portal/performance", "Supplier performance"},
      {"/supplier-portal/profile", "Supplier profile"},
      {"/supplier-portal", "Supplier portal"},
      {"/customer-portal/purchases", "Customer purchases"},
      {"/customer-portal/invoices", "Customer invoices"},
      {"/customer-portal/quotations", "Customer quotations"},
      {"/customer-portal/loyalty", "Customer loyalty"},
      {"/customer-portal/profile", "Customer profile"},
      {"/customer-portal", "Customer portal"},
  };
  for (const auto& [prefix, title] : prefixes) {
    if (path.starts_with(prefix)) return std::string(title);
  }
  if (path == "/shared/profile") return "My profile";
  if (path == "/business/switch") return "Switch business";
  return "Business portal";
}

std::string portalAvatarLetter(std::string_view text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return "P";
  // The UTF-8 steps below may only run on valid text, since g_utf8_next_char trusts the lead byte
  // for the length and could step past the end. Text that fails the check is handled as bytes
  // instead.
  if (!g_utf8_validate(trimmed.data(), static_cast<gssize>(trimmed.size()), nullptr)) {
    return std::string(1, g_ascii_toupper(trimmed[0]));
  }
  const char* next = g_utf8_next_char(trimmed.data());
  // Upper-casing can lengthen the text: "é" becomes "É", but "ß" becomes "SS", so the result is
  // taken as a string and not as one character. GLib allocates it, hence the copy into letter
  // before g_free.
  gchar* upper = g_utf8_strup(trimmed.data(), next - trimmed.data());
  std::string letter(upper);
  g_free(upper);
  return letter;
}

// ---- frame ----

ui::Node PortalShell::build(ui::BuildContext& context) {
  // The value is not used; the call ties the shell to the session so that a change of user or
  // business builds it again. The helpers further down only read the session and depend on this
  // line for that.
  watch(authProvider);
  // Built inside a lambda so that the references to the keys and the session end with it. The list
  // that comes out owns its strings and can be handed to the sidebar or the bottom bar without
  // them.
  const std::vector<PortalDestination> destinations = [&] {
    const auto& keys = watch(activeBusinessModuleKeysProvider);
    const AuthState& session = read(authProvider);
    return portalDestinations(keys, currentTenant(session), currentUser(session));
  }();
  const bool dark = context.theme().isDark();
  const Palette palette = paletteFor(dark);
  // At 480 the sidebar appears, at 479 the bottom bar. The same flag picks the frame's key, the
  // form of the top bar and which navigation slot holds an empty node.
  const bool wide = context.metrics().size.width >= 480;

  // One shape at every width: the page keeps its place in the tree (keyed "portal-content"), so crossing
  // the compact width keeps what it holds (open tiles, typed text, its scroll) instead of building it anew.
  ui::Node column = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                               .children = {ui::Box{.key = wide ? "portal-wide-frame" : "portal-mobile-frame",
                                                    .child = topBar(context, dark, !wide)},
                                            ui::Expanded{.key = "portal-content", .child = contentFrame()},
                                            wide ? ui::Node{} : bottomBar(context, destinations, dark)}};
  // On narrow screens the sidebar's slot stays in the row as an empty node, and the main part has
  // a fixed key, so it is recognised as the same child on both sides of the break.
  ui::Node frame = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                           .children = {wide ? sidebar(context, destinations, dark) : ui::Node{},
                                        ui::Expanded{.key = "portal-main", .child = std::move(column)}}};
  return ui::SnackBarHost{.child = ui::Box{.color = palette.page, .child = std::move(frame)}};
}

// On a 1600 wide screen the sidebar takes 272 and leaves 1328; the page stops at 1180 and the
// row's centring leaves 74 on either side. On smaller screens the page simply fills the space.
ui::Node PortalShell::contentFrame() {
  // Top centre, at most 1180 wide, the page's full height.
  return ui::Row{.mainAxisAlignment = ui::MainAxisAlignment::center,
                 .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                 .children = {ui::Flexible{.child = ui::Box{.width = ui::infinity, .maxWidth = 1180, .child = props().child}}}};
}

// Lists all the destinations, not just the primary ones, so the sub-pages of a portal can be
// reached directly from here. The tiles scroll between a fixed head and a fixed logout button.
ui::Node PortalShell::sidebar(ui::BuildContext& context, const std::vector<PortalDestination>& destinations, bool dark) {
  const Palette palette = paletteFor(dark);
  const std::string& path = props().path;
  ui::Nodes tiles;
  for (const PortalDestination& destination : destinations) {
    const bool active = destination.isActive(path);
    std::function<void()> onTap;
    // The path is copied into the handler because the list belongs to build and is gone by the
    // time of a tap. The active tile keeps an empty handler, so tapping the page one is on does
    // not navigate.
    if (!active) onTap = [this, to = destination.path] { replaceLocation(to); };
    tiles.push_back(ui::Tappable{
        .key = "portal-nav-" + destination.path,
        .onTap = std::move(onTap),
        .label = destination.label,
        .hoverColor = active ? ui::Color{} : accent.withOpacity(0.06),
        .radius = ui::BorderRadius::all(12),
        .child = ui::Box{
            .padding = ui::EdgeInsets::symmetric(10, 8),
            .color = active ? accent.withOpacity(dark ? 0.22 : 0.10) : ui::Color{},
            .radius = ui::BorderRadius::all(12),
            .child = ui::Row{
                .gap = 10,
                .children = {
                    ui::Box{.width = 34, .height = 34, .alignment = ui::alignment::center,
                            .color = active ? accent : palette.border.withOpacity(0.6),
                            .radius = ui::BorderRadius::all(10),
                            .child = ui::Icon{.name = active ? destination.selectedIcon : destination.icon, .size = 18,
                                              .color = active ? ui::Color::rgb(0xFFFFFF) : palette.muted}},
                    ui::Expanded{.child = ui::Column{
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .children = {ui::Text{.text = destination.label,
                                                           .style = {.size = 13, .weight = active ? 800 : 600,
                                                                     .color = active ? accent : palette.text},
                                                           .maxLines = 1},
                                                  ui::Text{.text = destination.description,
                                                           .style = {.size = 11, .color = palette.muted},
                                                           .maxLines = 1}}}},
                }}}});
  }
  // Only the middle part is expanded and scrolls. With 16 destinations on a low window the logo,
  // the business card and the logout button therefore stay in view.
  return ui::Box{
      .key = "portal-sidebar",
      .width = 272,
      .color = palette.panel,
      .border = {palette.border, 1},
      .child = ui::Column{
          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
          .children = {
              ui::Box{.padding = ui::EdgeInsets::only(16, 16, 16, 8),
                      .child = ui::Column{.gap = 12,
                                          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                          .mainAxisSize = ui::MainAxisSize::min,
                                          .children = {AppLogo{.height = 34, .width = 102, .alignment = ui::alignment::centerLeft},
                                                       businessCard(context, dark)}}},
              ui::Expanded{.child = ui::Scroll{.padding = ui::EdgeInsets::symmetric(10, 6),
                                               .child = ui::Column{.gap = 4,
                                                                   .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = ui::MainAxisSize::min,
                                                                   .children = std::move(tiles)}}},
              ui::Divider{.color = palette.border},
              ui::Box{.padding = ui::EdgeInsets::all(12),
                      .child = ui::Button{.key = "portal-sidebar-logout",
                                          .label = "Logout",
                                          .icon = "logout",
                                          .variant = ui::ButtonVariant::outlined,
                                          .onPressed = [this] { async::spawn(confirmAndLogout(), "portal sign-out"); },
                                          .foreground = red,
                                          .expand = true}},
          }}};
}

ui::Node PortalShell::businessCard(ui::BuildContext&, bool dark) {
  const Palette palette = paletteFor(dark);
  const AuthState& session = read(authProvider);
  const Tenant* tenant = currentTenant(session);
  const User* user = currentUser(session);
  ui::Nodes chips;
  auto chip = [&](std::string label) {
    chips.push_back(ui::Box{.padding = {8, 2, 8, 2},
                            .color = accent.withOpacity(0.12),
                            .radius = ui::BorderRadius::all(10),
                            .child = ui::Text{.text = std::move(label), .style = {.size = 11, .weight = 700, .color = accent}}});
  };
  // The first two chips look at the tenant's portalTypes directly, while portalDestinations asks
  // BusinessHome for access. A change to one rule does not carry over to the other. The staff chip
  // uses the same check as the workspace entry.
  if (tenant && contains(tenant->portalTypes, "customer")) chip("Customer");
  if (tenant && contains(tenant->portalTypes, "supplier")) chip("Supplier");
  if (BusinessHome::hasTenantStaffWorkspaceAccess(tenant, user)) chip("Staff");

  ui::Nodes rows{ui::Row{
      .gap = 10,
      .children = {avatar(businessName(tenant, "Business"), 42),
                   ui::Expanded{.child = ui::Column{
                                    .mainAxisSize = ui::MainAxisSize::min,
                                    .children = {ui::Text{.text = businessName(tenant, "Business portal"),
                                                          .style = {.size = 14, .weight = 800, .color = palette.text},
                                                          .maxLines = 1},
                                                 ui::Text{.text = user ? user->email : std::string("Portal account"),
                                                          .style = {.size = 12, .color = palette.muted},
                                                          .maxLines = 1}}}}}}};
  // With no chips the row is left out altogether, since an empty one would still add the column's
  // gap of 10 under the heading.
  if (!chips.empty()) rows.push_back(ui::Row{.gap = 6, .children = std::move(chips)});
  return ui::Box{.padding = ui::EdgeInsets::all(12),
                 .border = {palette.border, 1},
                 .radius = ui::BorderRadius::all(14),
                 .child = ui::Column{.gap = 10, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(rows)}};
}

// One builder for both widths: mobile changes the key, the padding, the least height and the title
// size, while the buttons stay the same. The title comes from the path alone, so it does not
// depend on the page inside.
ui::Node PortalShell::topBar(ui::BuildContext& context, bool dark, bool mobile) {
  const Palette palette = paletteFor(dark);
  const Tenant* tenant = currentTenant(read(authProvider));
  const std::string path = props().path;
  return ui::Box{
      .key = mobile ? "portal-app-bar" : "portal-top-bar",
      .padding = ui::EdgeInsets::symmetric(mobile ? 12 : 20, 8),
      .minHeight = mobile ? 56.0 : 64.0,
      .color = palette.panel,
      .border = {palette.border, 1},
      .child = ui::Row{
          .gap = 8,
          .children = {
              ui::Expanded{.child = ui::Column{
                               .mainAxisSize = ui::MainAxisSize::min,
                               .children = {ui::Text{.text = portalPageTitle(path),
                                                     .style = {.size = mobile ? 16.0 : 18.0, .weight = 800, .color = palette.text},
                                                     .maxLines = 1},
                                            ui::Text{.text = businessName(tenant, "Selected business"),
                                                     .style = {.size = 12, .color = palette.muted},
                                                     .maxLines = 1}}}},
              ui::IconButton{.icon = "refresh",
                             .onPressed = [this] { async::spawn(refreshPortal(), "portal refresh"); },
                             .tooltip = "Refresh portal",
                             .size = 36},
              ui::view<OfflineSyncStatus>({.compact = true}),
              ui::view<ThemeModeMenuButton>({.dark = dark, .compact = true}),
              accountMenu(context, dark),
          }}};
}

ui::Node PortalShell::accountMenu(ui::BuildContext& context, bool dark) {
  const Palette palette = paletteFor(dark);
  const AuthState& session = read(authProvider);
  const User* user = currentUser(session);
  const Tenant* tenant = currentTenant(session);
  // The user's name; without one the e-mail.
  std::string avatarText = "User";
  // A name of blanks counts as missing and gives way to the e-mail. Should that be blank too,
  // portalAvatarLetter answers "P"; with no user at all the letter is the "U" of "User".
  if (user) avatarText = trimView(user->name).empty() ? user->email : user->name;

  ui::Nodes face{avatar(avatarText, 32)};
  // Name and business are written out from 900 wide; below that the button is the circle and the
  // arrow, which leaves the page title its room.
  if (context.metrics().size.width >= 900) {
    const std::string name = user ? trimText(user->name) : std::string();
    face.push_back(ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                              .children = {ui::Text{.text = name.empty() ? std::string("Portal user") : name,
                                                    .style = {.size = 13, .weight = 700, .color = palette.text},
                                                    .maxLines = 1},
                                           ui::Text{.text = tenant ? tenant->displayName() : std::string(),
                                                    .style = {.size = 11, .color = palette.muted},
                                                    .maxLines = 1}}});
  }
  face.push_back(ui::Icon{.name = "arrow_drop_down", .size = 20, .color = palette.muted});

  // The Builder supplies a context at the button itself, and the menu is placed by that one; the
  // shell's own context would anchor it to the whole frame. face is captured by value because the
  // builder runs after this method has returned.
  return ui::Builder{.builder = [this, face](ui::BuildContext& anchor) -> ui::Node {
    return ui::Tappable{
        .key = "portal-account-menu",
        .onTap = [this, &anchor] {
          // The coroutine lambda captures nothing and takes what it needs as parameters.
          // Parameters are kept in the coroutine's frame, whereas captures live in the lambda
          // object, which is gone once onTap returns while the menu is still open.
          auto open = [](PortalShell* shell, ui::BuildContext& at, async::LifetimeToken alive) -> async::Task<void> {
            ui::MenuOptions options{.anchor = ui::anchorOf(at),
                                    .alignEnd = true,
                                    .entries = {{.value = "profile", .label = "My profile", .icon = "person"},
                                                {.value = "switchBusiness", .label = "Switch business", .icon = "swap_horiz"},
                                                {.divider = true},
                                                {.value = "logout", .label = "Logout", .icon = "logout", .destructive = true}}};
            const auto chosen = co_await ui::showMenu(at, options);
            // No choice means the menu was closed without one. The token must be tested before
            // shell is used, because the shell may have been taken down while the menu was open.
            // The comparisons that follow must match the value texts of the entries above.
            if (!chosen || !alive) co_return;
            if (*chosen == "profile") shell->replaceLocation("/shared/profile");
            else if (*chosen == "switchBusiness") shell->replaceLocation("/business/switch");
            else if (*chosen == "logout") co_await shell->confirmAndLogout();
          };
          async::spawn(open(this, anchor, lifetime()), "portal account menu");
        },
        .label = "Account menu",
        .tooltip = "Account menu",
        .radius = ui::BorderRadius::all(20),
        .child = ui::Box{.padding = ui::EdgeInsets::symmetric(4, 2),
                         .child = ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = face}}};
  }};
}

ui::Node PortalShell::bottomBar(ui::BuildContext&, const std::vector<PortalDestination>& destinations, bool dark) {
  const Palette palette = paletteFor(dark);
  const std::string& path = props().path;
  // Pointers into the caller's list, good for this call only. The tap handlers below therefore
  // copy the path and do not hold on to an entry.
  std::vector<const PortalDestination*> entries;
  for (const auto& destination : destinations) {
    if (destination.primary) entries.push_back(&destination);
  }
  // Chosen in three steps, where -1 means not found yet: the first active entry, then the home of
  // the portal the path lies in, then the first entry.
  int selected = -1;
  for (std::size_t i = 0; i < entries.size() && selected < 0; ++i) {
    if (entries[i]->isActive(path)) selected = static_cast<int>(i);
  }
  // Sub-pages are not primary and the homes match exactly, so "/customer-portal/invoices" finds
  // nothing in the first step. Here its prefix picks the "/customer-portal" entry, and the
  // Customer tab stays lit on all the pages of that portal.
  for (std::string_view portal : {std::string_view("/supplier-portal"), std::string_view("/customer-portal")}) {
    if (selected >= 0 || !path.starts_with(portal)) continue;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i]->path == portal) selected = static_cast<int>(i);
    }
  }
  // For a path outside the known ones the first tab is lit, so the bar has one marked tab as long
  // as it has entries.
  if (selected < 0 && !entries.empty()) selected = 0;

  ui::Nodes items;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PortalDestination& destination = *entries[i];
    const bool on = static_cast<int>(i) == selected;
    std::function<void()> onTap;
    // Tests isActive and not the lit state. On "/customer-portal/invoices" the Customer tab is lit
    // but not active, so tapping it leads back to "/customer-portal"; on the home page itself the
    // tap does nothing.
    if (!destination.isActive(path)) onTap = [this, to = destination.path] { replaceLocation(to); };
    items.push_back(ui::Expanded{.child = ui::Tappable{
                                     .key = "portal-tab-" + destination.path,
                                     .onTap = std::move(onTap),
                                     .label = destination.shortLabel,
                                     .child = ui::Box{.padding = ui::EdgeInsets::symmetric(2, 8),
                                                      .child = ui::Column{
                                                          .gap = 2,
                                                          .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                          .mainAxisSize = ui::MainAxisSize::min,
                                                          .children = {ui::Icon{.name = on ? destination.selectedIcon : destination.icon,
                                                                                .size = 22, .color = on ? accent : palette.muted},
                                                                       ui::Text{.text = destination.shortLabel,
                                                                                .style = {.size = 11, .weight = on ? 700 : 500,
                                                                                          .color = on ? accent : palette.muted},
                                                                                .maxLines = 1}}}}}});
  }
  return ui::Box{.key = "portal-bottom-bar",
                 .color = palette.panel,
                 .border = {palette.border, 1},
                 .child = ui::Row{.children = std::move(items)}};
}

// The path's start decides which portal's reads are dropped; any other path, such as
// "/shared/profile", drops none. PortalScreen calls it with its home path before it waits for the
// own record, the shell's refresh button with the current path. A new read that a portal shows has
// to be added to its branch to be refreshed by either.
void invalidatePortalReads(state::Container& providers, std::string_view path) {
  if (path.starts_with("/customer-portal")) {
    namespace cp = customer_provider;
    providers.invalidate(cp::currentCustomerPortalProvider);
    providers.invalidate(cp::currentCustomerAnalyticsProvider);
    providers.invalidate(cp::currentCustomerOrderHistoryProvider);
    providers.invalidate(cp::currentCustomerInvoicesProvider);
    providers.invalidate(cp::currentCustomerQuotationsProvider);
    providers.invalidate(cp::currentCustomerLoyaltyTransactionsProvider);
  } else if (path.starts_with("/supplier-portal")) {
    // Who the supplier is is asked again too: the reads below are built on it, and a lookup made while the
    // server was out of reach would otherwise stand for the session.
    providers.invalidate(currentSupplierLookupProvider);
    providers.invalidate(currentSupplierPortalProvider);
    providers.invalidate(currentSupplierProductsProvider);
    providers.invalidate(currentSupplierPurchaseOrdersProvider);
    providers.invalidate(currentSupplierInvoicesProvider);
    providers.invalidate(currentSupplierPerformanceProvider);
    providers.invalidate(currentSupplierRfqsProvider);
    providers.invalidate(currentSupplierQuotationsProvider);
  }
}

void PortalShell::replaceLocation(const std::string& location) {
  // Without a router around the shell the call does nothing, so the navigation can be drawn
  // outside a routed window.
  if (auto* router = routerOf(context())) router->go(location);
}

async::Task<void> PortalShell::refreshPortal() {
  const auto alive = lifetime();
  // Copied before the wait, since the props may change while the session is being refreshed. The
  // reads dropped afterwards belong to the page on which the button was pressed.
  const std::string path = props().path;
  const bool refreshed = co_await read(authProvider.notifier()).refreshCurrentBusinessContext();
  // Has to come before container and context are used: the shell can be gone when the wait ends,
  // and then there is neither a place for the message nor a reason to go on.
  if (!alive) co_return;
  // The reads are dropped only after the session was renewed. When that fails they stay as they
  // are, so the page keeps what it shows and the user gets the warning. The success message says
  // "started" because the new reads are not waited for.
  if (refreshed) invalidatePortalReads(container(), path);
  if (refreshed) {
    ui::showSnackBar(context(), {.message = "Portal refresh started.", .kind = ui::SnackBarKind::success});
  } else {
    ui::showSnackBar(context(), {.message = "Could not refresh portal data. Please try again.",
                                 .kind = ui::SnackBarKind::warning});
  }
}

// Used by both the sidebar button and the account menu, so the question is asked on either way. A
// refusal, or a shell that went away while the dialog was open, ends it before anything is signed
// out.
async::Task<void> PortalShell::confirmAndLogout() {
  const auto alive = lifetime();
  std::string question = "Do you want to logout of your portal account?";
  std::string icon = "logout";
  const bool confirmed = co_await confirmLogout(context(), std::move(question), std::move(icon));
  if (!confirmed || !alive) co_return;
  // Handed over as a function so that the router is looked up at the moment it is needed and not
  // before the sign-out. It goes through this, which is why the lifetime token travels along in
  // the same call.
  std::function<ui::AppRouter*()> router = [this] { return routerOf(context()); };
  co_await signOutToSignIn(read(authProvider.notifier()), context(), alive, std::move(router));
}

// The path is read once, when the frame is made, and kept by value, so the result does not depend
// on opener afterwards. Without a router the path is empty: the title is then "Business portal"
// and the bottom bar lights its first tab.
PageFrame portalPageFrame(ui::BuildContext& opener) {
  ui::AppRouter* router = routerOf(opener);
  std::string path = router ? router->currentState().path : std::string();
  // The frame may be called more than once, so the path is copied into each shell and not moved
  // out of the lambda; the page is moved, as it belongs to that one call.
  return [path = std::move(path)](ui::Node page) -> ui::Node {
    return ui::view<PortalShell>({.path = path, .child = std::move(page)});
  };
}
