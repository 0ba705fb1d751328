/*
 * Draws the console's table of businesses and runs the actions on one of them: opening it,
 * switching it off or on, and deleting it for good. A load reads businesses and users together and
 * derives one usage signal per business, so the two lists are matched by position. Each build
 * filters the loaded list to positions, cuts out one page of them and turns those into rows. The
 * free functions for switching and deleting take a context, a lifetime token and a reread callback
 * instead of the page itself. After each wait they check the token before touching the context
 * again.
 */
#include "screens/platform/platform_tenants_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// A limit with its noun: "1 user", "5 users", "- users" when there is none.
std::string limitText(const std::optional<std::int64_t>& limit, std::string_view noun) {
  // The 0 just picks the plural noun, while the dash stands where the number would be. A limit of
  // 0 therefore stays distinct from one that is absent.
  return limit ? countText(static_cast<double>(*limit), noun) : "- " + countNoun(0, noun);
}

// Lowers the text but not the needle, so the caller must pass a needle that is already in lower
// case.
bool holdsText(const std::string& text, const std::string& needle) {
  return lowerText(text).find(needle) != std::string::npos;
}

}  // namespace

// Returns positions instead of copies so that the caller can use the same number for a business
// and for its usage signal. With three businesses of which the second is inactive, "active" and a
// blank search give 0 and 2.
std::vector<std::size_t> platformFilterTenants(const std::vector<Tenant>& businesses, std::string_view status,
                                               std::string_view search) {
  // Prepared once, before the loop. A search made of spaces alone becomes empty here and then
  // filters nothing out.
  const std::string needle = lowerText(trimText(search));
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < businesses.size(); ++i) {
    const Tenant& business = businesses[i];
    // Any status other than these two words, such as "all", passes both checks.
    if (status == "active" && !business.isActive) continue;
    if (status == "inactive" && business.isActive) continue;
    // One matching field is enough to keep the business. A business without a vertical key is
    // compared as empty text, which cannot contain a needle that has characters in it.
    if (!needle.empty() && !holdsText(business.displayName(), needle) && !holdsText(business.schemaName, needle) &&
        !holdsText(business.email, needle) && !holdsText(business.primaryVerticalKey.value_or(""), needle)) {
      continue;
    }
    kept.push_back(i);
  }
  return kept;
}

// Each part handles its own missing value: 1 user, no product limit and 2 tills give "1 user / -
// products / 2 tills".
std::string platformTenantLimits(const Tenant& business) {
  return limitText(business.maxUsers, "user") + " / " + limitText(business.maxProducts, "product") + " / " +
         limitText(business.maxRegisters, "till");
}

// The first figure is counted from the businesses and the second from the signals, so both lists
// must come from the same load.
std::vector<PlatformMetric> platformTenantFigures(const std::vector<Tenant>& businesses,
                                                  const std::vector<TenantUsageSignal>& signals) {
  const auto active = std::count_if(businesses.begin(), businesses.end(), [](const Tenant& b) { return b.isActive; });
  // Usage is recognised by the exact label text. If the wording of these labels changes where the
  // signals are made, it must change here too, or the count drops without any error.
  const auto inUse = std::count_if(signals.begin(), signals.end(), [](const TenantUsageSignal& s) {
    return s.label == "Active today" || s.label == "Active this week";
  });
  return {{.label = "Registered businesses", .value = std::to_string(businesses.size()),
           .caption = fmt::format("{} active", active), .icon = "apartment", .color = platform_colors::blue},
          {.label = "Using this week", .value = std::to_string(inUse), .caption = "Based on latest usage signal",
           .icon = "monitor_heart", .color = platform_colors::green}};
}

// The business is taken by value because the coroutine still needs it after the dialog and the
// server call. Of the two directions, switching off is the one that asks first; switching on goes
// straight to the server.
async::Task<std::optional<Tenant>> platformSwitchTenant(BuildContext& context, async::LifetimeToken alive, Tenant business,
                                                        bool active, std::function<async::Task<void>()> reread) {
  auto repository = containerOf(context).read(tenantRepositoryProvider);
  if (!active) {
    const bool confirmed = co_await askToConfirm(
        context, "platform-tenant-deactivate", "Deactivate business?",
        fmt::format("\"{}\" ({}) and its users will lose access until the business is reactivated.", business.displayName(),
                    business.schemaName),
        "Cancel", "Deactivate", true);
    // The page may have gone while the question was open, so the token is tested before anything
    // else is done with the context.
    if (!alive || !confirmed) co_return std::nullopt;
  }
  const std::string id = std::to_string(business.id);
  Tenant changed;
  // C++ does not allow co_await inside a catch block, so the exception is stored here and shown
  // once the handler has ended.
  std::exception_ptr failure;
  try {
    if (active) {
      changed = co_await repository->reactivateTenant(id);
    } else {
      changed = co_await repository->deactivateTenant(id);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // This comes before the failure check because both outcomes below use the context to show a
  // message.
  if (!alive) co_return std::nullopt;
  if (failure) {
    co_await platformShowFailure(context, failure, std::move(reread));
    co_return std::nullopt;
  }
  showPlatformSnack(context, active ? "Business reactivated." : "Business deactivated.");
  co_return changed;
}

// Follows the same steps as the switch above, but its confirmation has to be typed and its success
// message is the server's own text. False covers a refusal, a failure and a page that has gone, so
// a caller can treat true as the one case that needs a follow-up.
async::Task<bool> platformDeleteTenant(BuildContext& context, async::LifetimeToken alive, Tenant business,
                                       std::function<async::Task<void>()> reread) {
  auto repository = containerOf(context).read(tenantRepositoryProvider);
  const bool confirmed = co_await showPlatformForceDeleteDialog(
      context, "Permanently delete business",
      fmt::format("This permanently deletes \"{}\" and drops schema \"{}\". This cannot be undone.", business.displayName(),
                  business.schemaName),
      business.schemaName, "Confirm business ID", "Delete business");
  if (!alive || !confirmed) co_return false;
  std::string message;
  std::exception_ptr failure;
  try {
    // The schema name goes to the server along with the id, the same text the dialog was given for
    // the operator to confirm.
    message = co_await repository->forceDeleteTenant(std::to_string(business.id), business.schemaName);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return false;
  if (failure) {
    co_await platformShowFailure(context, failure, std::move(reread));
    co_return false;
  }
  showPlatformSnack(context, message);
  co_return true;
}

// Splits the work in two for loadShell: fetch makes the requests without touching the page, and
// keep stores what they returned.
async::Task<void> PlatformTenantsScreen::load() {
  auto fetch = [repository = read(tenantRepositoryProvider)] {
    auto businessesRead = repository->getAllTenants();
    auto usersRead = repository->getPlatformUsers();
    return platformReadAll(std::move(businessesRead), std::move(usersRead));
  };
  auto keep = [this](std::tuple<std::vector<Tenant>, std::vector<json>>& got) {
    businesses_ = std::move(std::get<0>(got));
    users_ = std::move(std::get<1>(got));
    // Must run after both lists are stored, since it reads them. It renews the signals on every
    // load, which keeps signals_[i] belonging to businesses_[i].
    signals_ = platformTenantUsageSignals(businesses_, users_);
  };
  co_await loadShell(fetch, keep);
}

// Runs the switch and, if it succeeded, updates the table twice: first from the returned business,
// then from a full load.
async::Task<void> PlatformTenantsScreen::setTenantActive(Tenant business, bool active) {
  // Taken before the first wait, so that later checks do not have to read a member of a page that
  // may no longer exist.
  const auto alive = lifetime();
  std::function<async::Task<void>()> reread = [this] { return load(); };
  auto changed = co_await platformSwitchTenant(context(), alive, std::move(business), active, std::move(reread));
  if (!alive || !changed) co_return;
  // Puts the returned business in place by id, so the row shows its new state before the reload
  // finishes. Replacing an element leaves the order alone, so the signals still line up.
  setState([&] {
    for (Tenant& shown : businesses_) {
      if (shown.id == changed->id) shown = *changed;
    }
  });
  co_await load();
}

// The deleted row is not taken out by hand. The reload replaces businesses and signals together,
// which keeps their positions matched.
async::Task<void> PlatformTenantsScreen::forceDeleteTenant(Tenant business) {
  const auto alive = lifetime();
  std::function<async::Task<void>()> reread = [this] { return load(); };
  const bool deleted = co_await platformDeleteTenant(context(), alive, std::move(business), std::move(reread));
  if (!alive || !deleted) co_return;
  co_await load();
}

// Does nothing when the context has no router.
void PlatformTenantsScreen::open(const Tenant& business) {
  if (auto* router = routerOf(context())) router->go(fmt::format("/system/platform/tenants/{}", business.id));
}

ui::Node PlatformTenantsScreen::build(BuildContext& context) {
  // Watching the session makes the page build again when it changes, so the access check below is
  // repeated.
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};
  const bool dark = context.theme().isDark();
  const ConsoleTones surfaces = consoleTones(dark);

  const std::vector<std::size_t> kept = platformFilterTenants(businesses_, status_, search_);
  // The total is the number of businesses left after filtering, so the page count follows the
  // search and the status.
  const PlatformPaging paging = devicePaging(page_, pageSize_, static_cast<int>(kept.size()));
  std::vector<PlatformRow> rows;
  // The values are positions in the loaded list, not in the page, which is why the same i fetches
  // both the business and its signal.
  for (const std::size_t i : platformPagedRows(kept, paging.page, pageSize_)) {
    const Tenant& business = businesses_[i];
    const TenantUsageSignal& signal = signals_[i];
    const std::string key = std::to_string(business.id);
    // The callbacks hold their own copy of the business, because a reload can replace the list
    // while this row's menu is still open.
    std::vector<RowMenuAction> menu{
        {.value = "state", .label = business.isActive ? "Deactivate business" : "Reactivate business",
         .icon = business.isActive ? "pause" : "play_arrow",
         .onSelected = [this, business] {
           act("platform business state", [this, business] { return setTenantActive(business, !business.isActive); });
         }},
        {.value = "delete", .label = "Permanently delete", .icon = "delete_forever", .destructive = true,
         .onSelected = [this, business] { act("platform business delete", [this, business] { return forceDeleteTenant(business); }); }}};
    // The cells must stay in the order of the table's column titles below, seven of each.
    rows.push_back(PlatformRow{.cells = {
        {.content = PlatformTwoLineCell{.title = business.displayName(), .subtitle = business.email},
         .onTap = [this, business] { open(business); }},
        platformTextCell(business.schemaName),
        {.content = Text{.text = business.primaryVerticalKey && !business.primaryVerticalKey->empty() ? *business.primaryVerticalKey
                                                                                                      : "General",
                         .maxLines = 1}},
        {.content = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min, .children = {
             PlatformStatusChip{.status = signal.label, .color = signal.color},
             Text{.text = signal.detail, .style = {.size = 12, .color = surfaces.muted}, .maxLines = 2}}}},
        {.content = Text{.text = platformTenantLimits(business), .maxLines = 2}},
        {.content = Text{.text = platformDateText(std::optional<Timestamp>(business.createdAt)), .maxLines = 1}},
        {.content = Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = {
             Button{.key = "platform-tenant-details-" + key, .label = "Details", .icon = "visibility",
                    .variant = ButtonVariant::text, .onPressed = [this, business] { open(business); }},
             view<RowMenuButton>(RowMenuProps{.actions = std::move(menu), .tooltip = "More actions",
                                              .key = "platform-tenant-menu-" + key})}}}}});
  }

  Nodes children;
  // The figures are given the whole loaded list, so searching or filtering does not change them.
  children.push_back(PlatformMetricGrid{.key = "platform-tenants-figures", .metrics = platformTenantFigures(businesses_, signals_)});
  // Changing the search or the status also returns to page 0, since the page being shown may not
  // exist in a shorter result.
  children.push_back(TavrinSectionCard{.key = "platform-business-registry",
                                       .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {
          PlatformSearchBar{
              .key = "platform-tenants-search",
              .hint = "Search businesses by name, schema, email or vertical...",
              .onChanged = [this](const std::string& text) { setState([&] { search_ = text; page_ = 0; }); },
              .filter = PlatformSegmentedFilter{
                  .selected = status_,
                  .options = {{"all", "All"}, {"active", "Active"}, {"inactive", "Inactive"}},
                  .onChanged = [this](const std::string& value) { setState([&] { status_ = value; page_ = 0; }); }}},
          PlatformDataTableCard{
              .columns = {"Business", "Business ID", "Vertical", "Usage", "Limits", "Created", "Actions"},
              .rows = std::move(rows),
              .paging = paging,
              .emptyTitle = "No businesses found",
              .emptyMessage = "Try a different search term or status filter.",
              .emptyIcon = "apartment",
              .rowHeight = kPlatformTallRowHeight}}},  // the usage: its chip over two lines of detail
                                       .title = "Business registry",
                                       .subtitle = "Open a business to see its domains, account health and platform controls.",
                                       .icon = "apartment", .look = CardLook::console});

  return PlatformPageShell{
      .key = "platform-tenants",
      .title = "Businesses",
      .subtitle = "Manage businesses, their status, usage signal, limits and destructive platform actions.",
      .icon = "apartment",
      .loading = loading_,
      .error = error_,
      .onRefresh = [this] { reload(); },
      .actions = {Button{.key = "platform-tenants-refresh", .label = "Refresh", .icon = "refresh",
                         .variant = ButtonVariant::outlined, .onPressed = [this] { reload(); }, .enabled = !loading_}},
      .children = std::move(children)};
}
