/*
 * Lists the user's businesses and moves the session and the app to the one picked, either in a
 * bottom sheet or as a page of its own. build draws from the auth state and two fields:
 * switching_, which blocks a second switch, and error_, which shows a banner. A tap on a tile runs
 * switchTenant, which changes the session first, then works out the landing route and hands it to
 * leaveTo. In a sheet, leaveTo passes the success message back through openBusinessSwitcherSheet;
 * on a page it shows the message itself.
 */
#include "screens/pos/widgets/business_switcher_screen.hpp"

#include <any>
#include <vector>

#include "data/models/navigation/business_home.hpp"
#include "core/widgets/app_logo.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "providers/auth_provider.hpp"
#include "screens/shared/landing_route.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

constexpr ui::Color green = ui::Color::rgb(0x10B981);
constexpr ui::Color blue = ui::Color::rgb(0x3B82F6);
constexpr ui::Color red = ui::Color::rgb(0xDC2626);
constexpr ui::Color white = ui::Color::rgb(0xFFFFFF);

// Gives "0 businesses", "1 business", "2 businesses".
std::string businessCount(std::size_t count) {
  return std::to_string(count) + " business" + (count == 1 ? "" : "es");
}

}  // namespace

ui::Node BusinessSwitcherScreen::build(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  const AuthState& session = watch(authProvider);
  // `tenants` is a reference, so the fallback for a missing list must outlive the expression that
  // picks it; the screen then shows "0 businesses" and no tiles.
  static const std::vector<Tenant> kNone;
  const std::vector<Tenant>& tenants = session.tenants ? *session.tenants : kNone;
  // Without a current business this is empty and equals no tenant's id, so no tile is marked as
  // current.
  const std::optional<std::int64_t> currentId =
      session.currentTenant ? std::optional<std::int64_t>(session.currentTenant->id) : std::nullopt;

  ui::Nodes parts{ui::Center{.child = ui::Box{.margin = {0, 10, 0, 4},
                                              .width = 40,
                                              .height = 4,
                                              .color = theme.dividerColor,
                                              .radius = ui::BorderRadius::all(2)}},
                  header(context, tenants.size())};
  if (error_) parts.push_back(errorBanner(context));

  ui::Node body;
  if (switching_) {
    body = ui::Box{.padding = ui::EdgeInsets::all(32), .child = ui::Center{.child = ui::CircularProgress{}}};
  } else {
    ui::Nodes tiles;
    for (const Tenant& tenant : tenants) tiles.push_back(tile(context, tenant, currentId == tenant.id));
    body = ui::Scroll{.padding = ui::EdgeInsets::symmetric(16, 8),
                      .child = ui::Column{.gap = 10,
                                          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                          .mainAxisSize = ui::MainAxisSize::min,
                                          .children = std::move(tiles)}};
  }
  // The body gets only the height that the header, the banner and the button leave, and the list
  // scrolls inside it; otherwise a long list could push the button out of view.
  parts.push_back(ui::Flexible{.child = std::move(body)});
  parts.push_back(ui::Box{.padding = ui::EdgeInsets::only(16, 8, 16, 16),
                          .child = ui::Button{.key = "switcher-create-business",
                                              .label = "Create New Business",
                                              .icon = "add_business",
                                              .onPressed = [this] { createBusiness(); },
                                              .enabled = !switching_,
                                              .minHeight = 48,
                                              .expand = true}});

  // The same 0.85 as in openBusinessSwitcherSheet, set here as well because the screen can also be
  // a page: a height of 800 allows 680.
  return ui::Box{.maxHeight = context.metrics().size.height * 0.85,
                 .color = theme.colors.surface,
                 .radius = ui::BorderRadius::top(20),
                 .clip = true,
                 .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .children = std::move(parts)}};
}

ui::Node BusinessSwitcherScreen::header(ui::BuildContext& context, std::size_t count) {
  const ui::Theme& theme = context.theme();
  return ui::Box{
      .padding = ui::EdgeInsets::only(16, 8, 8, 8),
      .child = ui::Row{
          .gap = 12,
          .children = {
              AppLogo{.height = 32, .width = 32},
              ui::Expanded{.child = ui::Column{
                               .gap = 2,
                               .mainAxisSize = ui::MainAxisSize::min,
                               .children = {ui::Text{.text = "Switch Business",
                                                     .style = theme.text.titleLarge.merge({.weight = 700}),
                                                     .maxLines = 1},
                                            ui::Text{.text = businessCount(count),
                                                     .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}},
              ui::IconButton{.icon = "close", .onPressed = [this] { close(); }, .tooltip = "Close"},
          }}};
}

// Reads error_ unchecked, so it may be built only while error_ is set, as build makes sure.
ui::Node BusinessSwitcherScreen::errorBanner(ui::BuildContext&) {
  return ui::Box{
      .padding = ui::EdgeInsets::only(12, 8, 4, 8),
      .margin = ui::EdgeInsets::symmetric(16, 4),
      .color = ui::Color::rgb(0xFEE2E2),
      .radius = ui::BorderRadius::all(10),
      .child = ui::Row{.gap = 8,
                       .children = {ui::Icon{.name = "error_outline", .size = 20, .color = red},
                                    ui::Expanded{.child = ui::Text{.text = *error_, .style = {.size = 13, .color = red}}},
                                    ui::IconButton{.key = "switcher-error-close",
                                                   .icon = "close",
                                                   .onPressed = [this] { setState([&] { error_.reset(); }); },
                                                   .tooltip = "Dismiss",
                                                   .size = 28,
                                                   .iconSize = 16,
                                                   .color = red}}}};
}

// One card per business. The current one has a "Current" mark, a blue border and no tap action;
// ownership only changes the badge's colours and icon.
ui::Node BusinessSwitcherScreen::tile(ui::BuildContext& context, const Tenant& tenant, bool current) {
  const ui::Theme& theme = context.theme();
  const ui::Color muted = theme.colors.onSurfaceVariant;
  const ui::Gradient badge =
      tenant.isOwner ? ui::Gradient{.colors = {blue, ui::Color::rgb(0x8B5CF6)}, .end = {1, 1}}
                     : ui::Gradient{.colors = {ui::Color::rgb(0x9CA3AF), ui::Color::rgb(0x6B7280)}, .end = {1, 1}};

  ui::Nodes firstLine{ui::Flexible{.child = ui::Text{.text = tenant.displayName(),
                                                     .style = theme.text.titleMedium.merge({.weight = 600}),
                                                     .maxLines = 1}}};
  if (current) {
    firstLine.push_back(ui::Box{.padding = {6, 2, 8, 2},
                                .color = green.withOpacity(0.12),
                                .radius = ui::BorderRadius::all(10),
                                .child = ui::Row{.gap = 3,
                                                 .mainAxisSize = ui::MainAxisSize::min,
                                                 .children = {ui::Icon{.name = "check", .size = 12, .color = green},
                                                              ui::Text{.text = "Current",
                                                                       .style = {.size = 11, .weight = 700, .color = green}}}}});
  }
  ui::Nodes contact{ui::Icon{.name = "mail_outline", .size = 14, .color = muted},
                    ui::Flexible{.child = ui::Text{.text = tenant.email, .style = {.size = 12, .color = muted}, .maxLines = 1}}};
  if (tenant.phone && !tenant.phone->empty()) {
    contact.push_back(ui::SizedBox{.width = 8});
    contact.push_back(ui::Icon{.name = "phone", .size = 14, .color = muted});
    contact.push_back(ui::Text{.text = *tenant.phone, .style = {.size = 12, .color = muted}, .maxLines = 1});
  }

  ui::Node end;
  if (current) {
    end = ui::Icon{.name = "check_circle", .size = 24, .color = green};
  } else {
    end = ui::Box{.width = 32, .height = 32, .alignment = ui::alignment::center,
                  .color = theme.colors.primary.withOpacity(0.1), .circle = true,
                  .child = ui::Icon{.name = switching_ ? "hourglass_empty" : "arrow_forward", .size = 18,
                                    .color = theme.colors.primary}};
  }

  std::function<void()> onTap;
  if (!current && !switching_) {
    // The action holds its own copy of the tenant, because the reference points into the session's
    // list, which may change before the tap.
    onTap = [this, tenant] { async::spawn(switchTenant(tenant), "business switch"); };
  }
  // Worked out before onTap is moved into the Tappable, since the state of a moved-from
  // std::function is unspecified.
  const ui::Color hover = onTap ? theme.colors.primary.withOpacity(0.05) : ui::Color{};
  return ui::Tappable{
      .key = "switch-business-" + std::to_string(tenant.id),
      .onTap = std::move(onTap),
      .label = tenant.displayName(),
      .hoverColor = hover,
      .radius = ui::BorderRadius::all(14),
      .child = ui::Box{
          .padding = ui::EdgeInsets::all(12),
          .color = theme.cardColor,
          .border = current ? ui::Border{blue, 2} : ui::Border{theme.dividerColor, 1},
          .radius = ui::BorderRadius::all(14),
          .child = ui::Row{
              .gap = 12,
              .children = {
                  ui::Box{.width = 48, .height = 48, .alignment = ui::alignment::center, .radius = ui::BorderRadius::all(12),
                          .gradient = badge,
                          .child = ui::Icon{.name = tenant.isOwner ? "work" : "apartment", .size = 24, .color = white}},
                  ui::Expanded{.child = ui::Column{
                                   .gap = 2,
                                   .mainAxisSize = ui::MainAxisSize::min,
                                   .children = {ui::Row{.gap = 6, .children = std::move(firstLine)},
                                                ui::Text{.text = tenant.name, .style = {.size = 13, .color = muted}, .maxLines = 1},
                                                ui::Row{.gap = 4, .children = std::move(contact)}}}},
                  std::move(end),
              }}}};
}

// Changes the session, then leaves for a route that fits the new business. A refusal (false) and a
// std::exception both end in the banner, with the tiles back for another try. The tenant comes by
// value, so it lasts through the waits.
async::Task<void> BusinessSwitcherScreen::switchTenant(Tenant tenant) {
  // A second tap can come before the tiles are redrawn; it ends here.
  if (switching_) co_return;
  // Taken before the first wait: the screen may be gone afterwards, and then neither setState nor
  // any other member may be used.
  const auto alive = lifetime();
  const std::string name = tenant.displayName();
  setState([&] {
    switching_ = true;
    error_.reset();
  });
  try {
    const bool switched = co_await read(authProvider.notifier()).switchTenant(tenant.id);
    if (switched && alive) {
      // Read after the switch, so it holds the new business, and copied, so that `business` and
      // `user`, which point into it, do not depend on later changes of the provider's state.
      const AuthState session = read(authProvider);
      const Tenant* business = session.currentTenant ? &*session.currentTenant : nullptr;
      const User* user = session.user ? &*session.user : nullptr;
      if (!BusinessHome::hasTenantWorkspaceAccess(business, user)) {
        leaveTo("/workspace/no-access");
      } else {
        BusinessLanding landing =
            businessModulesLanding(container(), "Could not preload business modules after tenant switch: ");
        const std::string route = co_await businessLandingRoute(session, std::move(landing));
        if (!alive) co_return;
        leaveTo(route, switchedMessage(name));
      }
    } else if (!switched && alive) {
      setState([&] { error_ = "Failed to switch to " + name + ". Please try again."; });
    }
  } catch (const std::exception& failure) {
    // Also reached when the route lookup throws; by then the session has already been switched.
    if (alive) setState([&] { error_ = failureText(failure); });
  }
  // Runs on success as well, since a page is still there until the later frame in which leaveTo
  // navigates.
  if (alive) setState([&] { switching_ = false; });
}

void showSwitchedSnackBar(ui::BuildContext& context, std::string message) {
  ui::showSnackBar(context, {.message = std::move(message), .kind = ui::SnackBarKind::success, .background = green});
}

std::string switchedMessage(const std::string& businessName) { return "Switched to " + businessName; }

void BusinessSwitcherScreen::leaveTo(const std::string& location, std::optional<std::string> message) {
  // Fetched before the popup closes, because the screen's context may go with it.
  ui::AppRouter* router = routerOf(context());
  // A sheet hands the message to whoever opened it: the sheet has no snack bar host of its own.
  if (ui::closePopup(context(), message ? std::any(*message) : std::any())) {
    if (router) router->go(location);
    return;
  }
  if (message) showSwitchedSnackBar(context(), *message);
  // A page: in a frame of its own, after the one that shows the session's change.
  afterFrame([this, location] {
    // The router is looked up anew, since a frame has passed and the one found above may be gone.
    if (auto* now = routerOf(context())) now->go(location);
  });
}

// Three ways out, tried in order: close the popup, go back a page, or, with no page to go back to,
// go to the route that fits the current session. A missing business or user is passed on as null.
void BusinessSwitcherScreen::close() {
  if (ui::closePopup(context())) return;
  ui::AppRouter* router = routerOf(context());
  if (!router) return;
  if (router->canPop()) {
    router->pop();
    return;
  }
  const AuthState& session = read(authProvider);
  router->go(BusinessHome::routeForTenantAccess(session.currentTenant ? &*session.currentTenant : nullptr,
                                                session.user ? &*session.user : nullptr));
}

void BusinessSwitcherScreen::createBusiness() {
  if (switching_) return;
  ui::AppRouter* router = routerOf(context());
  // The router is taken first, as the context may go with the sheet. On a page there is no popup
  // to close, and the form is pushed on top of this screen.
  ui::closePopup(context());
  if (router) async::spawn(router->push("/business/create"), "business creation");
}

// Opens the screen as a sheet and waits until it closes. The result is the message from leaveTo,
// for the opener to show, such as "Switched to Corner Cafe"; closing it with the close button
// gives none.
async::Task<std::optional<std::string>> openBusinessSwitcherSheet(ui::BuildContext& context, ui::AppRouter* router) {
  // The sheet gets no handle or background colour of its own, because build draws both; the height
  // factor and radius match the ones there.
  ui::SheetOptions options{.showHandle = false, .maxHeightFactor = 0.85, .background = ui::Color{}, .radius = 20};
  ui::OverlayBuilder content =
      withOpenerScopes(context, [](ui::BuildContext&) -> ui::Node { return ui::view<BusinessSwitcherScreen>(); }, router);
  co_return co_await ui::typedResult<std::string>(ui::openBottomSheet(context, options, std::move(content)));
}
