/*
 * Reads the platform summary and the list of businesses together and turns them into three figures
 * and a table of recent activity. load puts both answers into summary_ and businesses_, and build
 * works the figures and rows out again from these two on every run, so nothing derived is stored.
 * Activity values are looked up in one helper that answers null json for whatever is absent, which
 * spares its callers checks of their own. The access check stands outside the class because other
 * console pages call it too.
 */
#include "screens/platform/platform_overview_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/models/auth/user.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/shared/page_navigation.hpp"

namespace {

using json = nlohmann::json;

// Returns a reference into the business or to a shared null, so the business must outlive the
// result. A missing map, a map that is no object and a missing key all end in the same null.
const json& activityField(const Tenant& business, const char* key) {
  // Static because a reference to it is returned; an ordinary local would be gone by the time the
  // caller reads it.
  static const json none;
  if (!business.activity || !business.activity->is_object()) return none;
  const auto found = business.activity->find(key);
  return found == business.activity->end() ? none : *found;
}

}  // namespace

// Reads the session once without watching it, so a page that must react to a sign-out watches
// authProvider itself before calling this. With no user the && stops before the pointer is
// followed.
bool platformAccessAllowed(ui::BuildContext& context) {
  const AuthState& session = ui::containerOf(context).read(authProvider);
  return session.user && session.user->isSuperuser;
}

std::optional<Timestamp> platformLastActivity(const Tenant& business) {
  return platformDate(activityField(business, "last_activity_at"));
}

// The total comes from the summary and the other counts from the list, so they need not agree.
// `now` is a parameter, which lets the week be measured from a fixed moment.
std::vector<PlatformMetric> platformOverviewFigures(const json& summary, const std::vector<Tenant>& businesses, Timestamp now) {
  long long total = 0;
  if (summary.is_object()) {
    const auto tenants = summary.find("tenants");
    // value() throws on json that is not an object, hence the is_object() test before it; without
    // a usable "tenants" object the total stays 0.
    if (tenants != summary.end() && tenants->is_object()) total = static_cast<long long>(platformNum(tenants->value("total", json())));
  }
  // 604800 seconds is 7 × 24 × 3600, a rolling seven days and not a calendar week. The comparison
  // below is strict, so activity exactly seven days old is not counted.
  const Timestamp weekAgo = now - std::chrono::seconds(604800);
  int active = 0;
  int inUse = 0;
  int dormant = 0;
  for (const Tenant& business : businesses) {
    if (business.isActive) ++active;
    const auto last = platformLastActivity(business);
    if (business.isActive && last && *last > weekAgo) ++inUse;
    // Counted whether or not the business is active, unlike the usage count above, which needs
    // both isActive and a recent time.
    if (platformRawText(activityField(business, "state")) == "dormant") ++dormant;
  }
  return {{.label = "Total businesses", .value = std::to_string(total), .caption = countText(static_cast<double>(active), "active business", "active businesses"),
           .icon = "apartment", .color = platform_colors::blue},
          {.label = "Active usage", .value = std::to_string(inUse), .caption = "Businesses with activity this week",
           .icon = "monitor_heart", .color = platform_colors::green},
          {.label = "Attention needed", .value = std::to_string(dormant), .caption = "Dormant businesses to follow up",
           .icon = "warning_amber", .color = platform_colors::amber}};
}

// Sorts times paired with pointers, so each time is read once and at most ten businesses are
// copied. The pointers stay valid because the source vector is not changed during the call.
std::vector<Tenant> platformRecentBusinesses(const std::vector<Tenant>& businesses) {
  std::vector<std::pair<std::optional<Timestamp>, const Tenant*>> paired;
  for (const Tenant& business : businesses) paired.emplace_back(platformLastActivity(business), &business);
  // Two entries without a time compare as equal, as the sort requires, and the stable sort keeps
  // their incoming order. Times none, 5, none, 9 come out as 9, 5, none, none.
  std::stable_sort(paired.begin(), paired.end(), [](const auto& a, const auto& b) {
    if (a.first && b.first) return *a.first > *b.first;
    return a.first.has_value() && !b.first.has_value();
  });
  std::vector<Tenant> newest;
  for (std::size_t i = 0; i < paired.size() && i < 10; ++i) newest.push_back(*paired[i].second);
  return newest;
}

async::Task<void> PlatformOverviewScreen::load() {
  auto fetch = [repository = read(tenantRepositoryProvider)] {
    // Both requests go out at once; the page waits for both.
    auto summaryRead = repository->getPlatformSummary();
    auto businessesRead = repository->getAllTenants();
    return platformReadAll(std::move(summaryRead), std::move(businessesRead));
  };
  // The tuple follows the order of the arguments to platformReadAll: the summary first, the
  // businesses second. Both places must change together.
  auto keep = [this](std::tuple<json, std::vector<Tenant>>& got) {
    summary_ = std::move(std::get<0>(got));
    businesses_ = std::move(std::get<1>(got));
  };
  co_await loadShell(fetch, keep);
}

ui::Node PlatformOverviewScreen::build(ui::BuildContext& context) {
  using namespace ui;
  // Makes the page build again when the session changes; platformAccessAllowed does not watch it.
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};

  Nodes children;
  children.push_back(PlatformMetricGrid{.key = "platform-overview-figures", .metrics = platformOverviewFigures(summary_, businesses_)});

  std::vector<PlatformRow> rows;
  for (const Tenant& business : platformRecentBusinesses(businesses_)) {
    const std::string route = fmt::format("/system/platform/tenants/{}", business.id);
    std::string state = platformRawText(activityField(business, "state_label"));
    if (state.empty()) state = "No activity recorded";
    rows.push_back({.cells = {{.content = Text{.text = business.displayName(), .style = {.weight = 700}, .maxLines = 1},
                               .onTap = [this, route] { goFromPage(this->context(), route); }},
                              platformTextCell(business.schemaName),
                              {.content = PlatformStatusChip{.status = state}},
                              {.content = Text{.text = platformRelativeTime(platformLastActivity(business)), .maxLines = 1}}}});
  }
  // Counted before the rows are moved into the table: the initializers run in order, so
  // rows.size() read at .paging would come after the move.
  const int total = static_cast<int>(rows.size());
  children.push_back(TavrinSectionCard{.key = "platform-recent-activity",
                                       .child = PlatformDataTableCard{.columns = {"Business", "Business ID", "Activity", "Last signal"},
                                     .rows = std::move(rows),
                                     .paging = {.total = total},
                                     .emptyTitle = "No businesses yet",
                                     .emptyMessage = "Registered businesses will appear here.",
                                     .emptyIcon = "apartment",
                                     .pagination = false},
                                       .title = "Recent business activity",
                                       .subtitle = "Last activity recorded for each business.", .icon = "monitor_heart",
                                       .actions = {Button{.key = "platform-manage-businesses", .label = "Manage businesses", .icon = "apartment",
                         .variant = ButtonVariant::outlined,
                         .onPressed = [this] { goFromPage(this->context(), "/system/platform/tenants"); }}},
                                       .look = CardLook::console});

  auto reload = [this] { this->reload(); };
  return PlatformPageShell{
      .key = "platform-overview",
      .title = "Platform overview",
      .subtitle = "How many businesses use the platform and which ones were active most recently.",
      .icon = "dashboard",
      .loading = loading_,
      .error = error_,
      .onRefresh = reload,
      .actions = {Button{.key = "platform-overview-refresh", .label = "Refresh", .icon = "refresh",
                         .variant = ButtonVariant::outlined, .onPressed = reload, .enabled = !loading_}},
      .children = std::move(children)};
}
