/*
 * Draws the businesses of the watched session state and moves the user into the one they tap. A
 * refresh of the list is started after the first frame; until it brings something else, the list
 * already in the session is shown. Tapping a card runs select(), which switches the session to
 * that business and then works out a landing route, while logout() asks first and then signs out.
 * Both set busy_ while their session call runs, and both leave through go(), which hands the route
 * to the router in a later frame.
 */
#include "screens/auth/tenant_selection_screen.hpp"

#include "core/widgets/app_logo.hpp"
#include "core/widgets/confirm_logout_dialog.hpp"
#include "core/components/page_states.hpp"
#include "providers/auth_provider.hpp"
#include "screens/shared/landing_route.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

// What the user is in a business they do not own: staff, or a customer or supplier who enters it only
// through its portal.
std::string membershipLabel(const Tenant& tenant) {
  // Portal flags count only when the access is portal-only: a staff member who also has a supplier
  // portal is still shown as "Staff Member".
  if (!tenant.isPortalOnlyAccess()) return "Staff Member";
  if (tenant.hasCustomerPortal() && tenant.hasSupplierPortal()) return "Customer and supplier account";
  // Both portals were handled above, so at most one flag is set here, and customer is the answer
  // whenever it is not the supplier one.
  return tenant.hasSupplierPortal() ? "Supplier account" : "Customer account";
}

}  // namespace

void TenantSelectionScreen::initState() {
  afterFrame([this] { async::spawn(read(authProvider.notifier()).refreshTenants(), "business list refresh"); });
}

ui::Node TenantSelectionScreen::build(ui::BuildContext& context) {
  const AuthState& session = watch(authProvider);
  // Both arms of the conditional below are const lvalues of one type, so tenants refers to the
  // session's own list without copying it; a temporary empty vector in its place would turn every
  // build into a copy.
  static const std::vector<Tenant> kNone;
  const std::vector<Tenant>& tenants = session.tenants ? *session.tenants : kNone;

  ui::Node body;
  if (busy_) {
    body = SkeletonList{.count = 6, .showLeading = false, .padding = ui::EdgeInsets::all(16)};
  } else {
    ui::Nodes items{ui::Center{.child = AppLogo{.height = 48, .width = 144}}, ui::SizedBox{.height = 24}};
    // Without businesses, or before the list has been loaded, the heading and the list are left
    // out and the logo and the create button remain.
    if (!tenants.empty()) {
      items.push_back(ui::Text{.text = "Select a business to continue", .style = {.size = 16}});
      items.push_back(ui::SizedBox{.height = 16});
      // Takes the height that is left, so a long list scrolls within itself and the create button
      // stays visible under it.
      items.push_back(ui::Expanded{.child = businessList(context, tenants)});
    }
    items.push_back(ui::SizedBox{.height = 16});
    items.push_back(ui::Center{.child = ui::Button{.key = "create-business",
                                                   .label = "Create New Business",
                                                   .icon = "add_business",
                                                   .onPressed = [this] {
                                                     // The callback runs long after build() has returned,
                                                     // so it asks the screen for its context again
                                                     // instead of capturing the parameter by reference.
                                                     if (auto* page = this->context().find<ui::RoutePageInfo>(); page && page->router) {
                                                       // push, unlike the go() used elsewhere here, keeps
                                                       // this page underneath, so the new page can pop back
                                                       // to it.
                                                       async::spawn(page->router->push("/business/create"), "push");
                                                     }
                                                   }}});
    body = ui::Box{.padding = ui::EdgeInsets::all(16),
                   .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(items)}};
  }
  return ui::Box{.color = context.theme().scaffoldBackground,
                 .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .children = {titleBar(context), ui::Expanded{.child = body}}}};
}

ui::Node TenantSelectionScreen::titleBar(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  return ui::Box{.padding = ui::EdgeInsets::only(16, 8, 8, 8),
                 .minHeight = 56,
                 .color = theme.colors.surface,
                 .child = ui::Row{.children = {
                                      ui::Expanded{.child = ui::Text{.text = "Select Business",
                                                                     .style = theme.text.titleLarge,
                                                                     .maxLines = 1}},
                                      ui::IconButton{.icon = "logout",
                                                     .onPressed = [this] { async::spawn(logout(), "sign-out"); },
                                                     .enabled = !busy_,
                                                     .tooltip = "Logout"},
                                  }}};
}

ui::Node TenantSelectionScreen::businessList(ui::BuildContext& context, const std::vector<Tenant>& tenants) {
  ui::Nodes cards;
  cards.reserve(tenants.size());
  for (const Tenant& tenant : tenants) cards.push_back(businessCard(context, tenant));
  return ui::Scroll{.child = ui::Column{.gap = 12,
                                        .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                        .mainAxisSize = ui::MainAxisSize::min,
                                        .children = std::move(cards)}};
}

ui::Node TenantSelectionScreen::businessCard(ui::BuildContext& context, const Tenant& tenant) {
  const ui::Theme& theme = context.theme();
  const ui::Color badge = tenant.isOwner ? ui::Color::argb(0xFF16A34A) : ui::Color::argb(0xFF2563EB);
  ui::Nodes lines{ui::Text{.text = tenant.businessName.empty() ? tenant.name : tenant.businessName,
                           .style = theme.text.titleMedium.merge({.weight = 600}),
                           .maxLines = 1},
                  ui::Text{.text = tenant.name, .style = {.color = theme.colors.onSurfaceVariant}, .maxLines = 1}};
  if (!tenant.isOwner) {
    lines.push_back(ui::Text{.text = membershipLabel(tenant), .style = {.size = 11, .color = ui::Color::argb(0xFF6B7280)}});
  }
  // Copied out because the tap can come after a refresh has replaced the list that tenant refers
  // into.
  const std::int64_t id = tenant.id;
  return ui::Tappable{
      .key = "business-" + std::to_string(id),
      .onTap = [this, id] {
        if (!busy_) async::spawn(select(id), "business switch");
      },
      .label = tenant.businessName.empty() ? tenant.name : tenant.businessName,
      .hoverColor = theme.colors.primary.withOpacity(0.05),
      .radius = ui::BorderRadius::all(12),
      .child = ui::Box{
          .padding = ui::EdgeInsets::symmetric(16, 12),
          .color = theme.cardColor,
          .border = {.color = theme.dividerColor, .width = 1},
          .radius = ui::BorderRadius::all(12),
          .shadows = {ui::Shadow{.color = theme.cardShadow, .offset = {0, 1}, .blur = 4}},
          .child = ui::Row{
              .gap = 14,
              .children = {
                  ui::Box{.width = 44, .height = 44, .alignment = ui::alignment::center, .color = badge, .circle = true,
                          .child = ui::Icon{.name = tenant.isOwner ? "verified" : "business", .size = 22,
                                            .color = ui::Color::argb(0xFFFFFFFF)}},
                  ui::Expanded{.child = ui::Column{.gap = 2, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(lines)}},
                  ui::Icon{.name = "arrow_forward_ios", .size = 16, .color = theme.colors.onSurfaceVariant},
              }}}};
}

async::Task<void> TenantSelectionScreen::select(std::int64_t tenantId) {
  // Taken before the first co_await: the screen may be destroyed during the wait, and after that
  // no member may be touched, so each resume checks this token first.
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  const bool switched = co_await read(authProvider.notifier()).switchTenant(tenantId);
  if (!alive) co_return;
  // Cleared on success and failure alike; after a failed switch this brings the list back for
  // another try.
  setState([&] { busy_ = false; });
  if (!switched) co_return;  // the message stays in the session state

  const std::string route = co_await businessLandingRoute(
      read(authProvider), businessModulesLanding(container(), "Could not preload business modules after tenant switch: "));
  if (alive) go(route);
}

async::Task<void> TenantSelectionScreen::logout() {
  // Set further down only once the question is answered with yes, so cancelling the dialog leaves
  // the page as it was.
  if (busy_) co_return;
  const auto alive = lifetime();
  std::string question = "Are you sure you want to logout?";
  const bool confirmed = co_await confirmLogout(context(), std::move(question));
  if (!confirmed || !alive) co_return;
  setState([&] { busy_ = true; });
  co_await read(authProvider.notifier()).logout();
  if (alive) go("/auth/login");
}

// The callback below captures location by value, because the caller's string, often a temporary or
// a coroutine's local, is gone by the time the frame runs.
void TenantSelectionScreen::go(const std::string& location) {
  // In a frame of its own, after the one that shows the session's change: the page that asked is then
  // no longer waiting to be rebuilt when the router replaces it.
  afterFrame([this, location] {
    if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go(location);
  });
}
