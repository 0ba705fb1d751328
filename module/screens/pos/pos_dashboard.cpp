/*
 * Draws the till's home page from provider state and keeps the session and register data behind it
 * up to date. Each build that passes the view right watches the providers, folds their values into
 * one set of figures and asks for a refresh, which runs after the frame and at most once per
 * tenant unless forced. The refresh looks up the user's session, loads the registers and selects
 * one; provider changes then bring a new build. Two flags keep refreshes from overlapping, and a
 * lifetime token guards the steps after each wait, since the page may be gone by then.
 */
#include "screens/pos/pos_dashboard.hpp"

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/held_orders_provider.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/modules/sales_provider.hpp"
#include "providers/pos_dashboard_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/registers_provider.hpp"
#include "screens/pos/pos_dashboard_panels.hpp"
#include "screens/pos/shop_setup_banner.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;
namespace palette = dashboard_palette;

const ScreenRegistration<PosDashboard> kPosDashboard{ScreenModule::cashSessions};

// Shared by the top bar button and the session panel's action, so both lead to the same page.
constexpr const char* kTerminal = "/pos/terminal";

// The loaded value: also the previous one while it reloads; none while it loads afresh or after a failure.
template <typename T>
const T* asyncData(const state::AsyncValue<T>& value) {
  // An error hides whatever value is still held, so callers need to test just one pointer.
  return value.hasError() ? nullptr : value.valueOrNull();
}

// An active session with id 42 gives "/pos/session/history/42/orders". A missing, inactive or
// unsaved session has no such page, so the general order list is used.
std::string sessionOrdersTarget(const std::optional<POSSession>& session) {
  if (session && session->isActive() && session->id) {
    return "/pos/session/history/" + std::to_string(*session->id) + "/orders";
  }
  return "/sales/orders";
}

// Turns an accent colour into a faint background of the same hue, stronger on dark themes, where
// 10 percent would hardly show.
Color tint(Color color, bool dark) { return color.withOpacity(dark ? 0.18 : 0.10); }

// The shop set-up banner, shown to the business's superuser above the top bar.
Node shopSetupBannerSlot(bool superuser) {
  // An empty node tests false, so build adds no block for it and no gap appears above the top bar.
  if (!superuser) return {};
  return ui::view<ShopSetupBanner>(Key("shop-setup-banner-slot"));
}

// The time label that formats the local time again every 30 seconds while it is shown.
class LiveClock final : public StatefulView {
 public:
  Node build(BuildContext& context) override {
    const Color muted = dashboardMuted(context);
    return Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
               .children = {Icon{.name = "schedule", .size = 16, .color = muted},
                            Text{.key = "dashboard-clock", .text = text_, .style = {.size = 13, .color = muted}}}};
  }

 protected:
  void initState() override {
    // Set before the first build, so the label has a time at once instead of after the first 30
    // seconds.
    text_ = now();
    const auto alive = lifetime();
    timer_ = async::Loop::current().startTimer(
        std::chrono::seconds(30),
        [this, alive] {
          // The callback holds a bare `this`, so the token is checked before any member is
          // touched.
          if (!alive) return;
          setState([&] { text_ = now(); });
        },
        true);
  }
  // Assigning an empty timer lets go of the running one as soon as the view is disposed, not later
  // when the object is destroyed.
  void dispose() override { timer_ = async::ScopedTimer(); }

 private:
  static std::string now() {
    const Timestamp instant = wallClockNow();
    // Whole minutes since local midnight. At 14:35 that is 875, and 875 / 60 gives hour 14 with 35
    // minutes left over. The remainder by 24 below keeps the hour within 0 to 23.
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(instant - localMidnight(localDateOf(instant))).count();
    return liveClockText(static_cast<int>((minutes / 60) % 24), static_cast<int>(minutes % 60));
  }
  std::string text_;
  async::ScopedTimer timer_;
};

// A small pill with icon and text. The background is derived from `color` at build time, so
// callers choose one colour and the pill follows the light or dark theme.
struct SessionChip {
  Key key = {};
  std::string icon = {};
  std::string label = {};
  Color color = {};
  Node build(BuildContext& context) const {
    return Box{.padding = EdgeInsets::symmetric(10, 6), .color = tint(color, context.theme().isDark()),
               .radius = BorderRadius::all(999),
               .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                            .children = {Icon{.name = icon, .size = 16, .color = color},
                                         Text{.text = label, .style = {.size = 13, .weight = 700, .color = color},
                                              .maxLines = 1}}}};
  }
};

// One figure of the open session. `width` stays 0 where the list is made, because the size is
// known only at layout; the layout builder fills it in before the box is drawn.
struct MetricRow {
  std::string label, value, icon;
  Color color;
  double width = 0;
};

Node metricRow(BuildContext& context, const MetricRow& spec) {
  const KitTones tones = kitTones(context.theme());
  return Box{.padding = EdgeInsets::all(12), .width = spec.width, .border = {.color = tones.border, .width = 1},
             .radius = BorderRadius::all(8),
             .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = spec.icon, .size = 20, .color = spec.color},
                                          Text{.text = spec.value, .style = {.size = 18, .weight = 800}, .maxLines = 1},
                                          Text{.text = spec.label, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}}};
}

// The green box naming the register and cashier, with an optional note below; an empty note adds
// neither a child nor a gap.
Node identityBox(BuildContext& context, Nodes facts, Node note = {}) {
  const bool dark = context.theme().isDark();
  Nodes cells;
  // The equal width lines the facts up in columns when they wrap. Four facts need 4 * 150 + 3 * 16
  // = 648 inside the padding to share one line; at 600 three fit and the fourth moves down.
  for (Node& fact : facts) cells.push_back(SizedBox{.width = 150, .child = std::move(fact)});
  Nodes children{Wrap{.spacing = 16, .runSpacing = 10, .alignment = WrapAlignment::center, .children = std::move(cells)}};
  if (note) children.push_back(std::move(note));
  return Box{.padding = EdgeInsets::all(14), .width = infinity, .color = tint(palette::green, dark),
             .border = {.color = palette::green.withOpacity(0.35), .width = 1}, .radius = BorderRadius::all(8),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

}  // namespace

// Register 3 gives "/pos/session/open?registerId=3". Without a register, or with one that has no
// id yet, the page opens with none chosen.
std::string _sessionOpenRoute(const std::optional<Register>& value) {
  if (value && value->id) return "/pos/session/open?registerId=" + std::to_string(*value->id);
  return "/pos/session/open";
}

// Brings both sides of the cashier comparison to the same form. Missing text becomes an empty
// string, which the caller must rule out before searching.
std::string _sessionMatchToken(const std::optional<std::string>& text) {
  return text ? lowerText(trimView(*text)) : std::string();
}

// Decides from the register alone whether this user has it open, for the time when no session is
// loaded. The register must look open and its cashier text must contain the user's email or name.
// A cashier "Front Desk 2" matches the name " front desk ", since both are trimmed and lowered
// first.
bool _registerLooksOpenForCurrentUser(const std::optional<Register>& value, const std::string& email,
                                      const std::string& name) {
  if (!value || !CurrentSessionNotifier::_registerLooksOpen(*value)) return false;
  const std::string cashier = _sessionMatchToken(value->currentCashier);
  if (cashier.empty()) return false;
  const std::string emailToken = _sessionMatchToken(email);
  // The empty test comes first because std::string::find reports an empty text as found at
  // position 0, which would make any cashier match a user without an email. The name check below
  // needs the same guard.
  if (!emailToken.empty() && cashier.find(emailToken) != std::string::npos) return true;
  const std::string nameToken = _sessionMatchToken(name);
  return !nameToken.empty() && cashier.find(nameToken) != std::string::npos;
}

std::string liveClockText(int hour, int minute) { return ui::formatTimeOfDay({hour, minute}, false); }

std::string dashboardDateText(Date date) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // c_encoding counts from 0 for Sunday, so the table must start there. Months run from 1 to 12
  // while the abbreviation is asked for from 0: a Wednesday in March uses day index 3 and month
  // index 2.
  const std::chrono::weekday day{std::chrono::sys_days{date}};
  return fmt::format("{}, {} {}", kDays[day.c_encoding()],
                     monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1),
                     static_cast<unsigned>(date.day()));
}

// ---- refresh ----

void PosDashboard::initState() {
  // Forced, so the key comparison is skipped for a new page. The first build asks for a refresh
  // too; the scheduled flag lets just one of the two requests through.
  afterFrame([this] { _scheduleOperationalRefresh(true); });
}

// Names the tenant a refresh belongs to, so a switch of business can be noticed. A schema name of
// blanks with tenant id 7 gives "7". Without a login or a tenant there is no key, and nothing is
// scheduled.
std::optional<std::string> PosDashboard::_currentTenantKey() {
  const AuthState& auth = read(authProvider);
  if (!auth.isLoggedIn || !auth.currentTenant) return std::nullopt;
  std::string schema = trimText(auth.currentTenant->schemaName);
  return schema.empty() ? std::to_string(auth.currentTenant->id) : schema;
}

// The mounted test must stay first: it stops the provider from being read through a page that has
// left the tree.
bool PosDashboard::_canRefreshTenantData() { return mounted() && read(canViewPosDashboardProvider); }

void PosDashboard::_scheduleOperationalRefresh(bool force) {
  // Covers both phases: `_refreshScheduled` from the request until the frame ends, `_refreshing`
  // while the loads run. Repeated builds therefore don't queue further refreshes.
  if (!mounted() || _refreshing || _refreshScheduled) return;
  const auto key = _currentTenantKey();
  if (!key) return;
  // Ends the cycle of build, refresh and rebuild. Once a refresh has completed for this tenant,
  // later builds stop here until the key changes.
  if (!force && key == _lastRefreshedTenantKey) return;
  _refreshScheduled = true;
  // The request usually comes from inside build, so the work waits for the end of the frame
  // instead of changing providers while the page is being built.
  afterFrame([this] {
    _refreshScheduled = false;
    ui::spawnFor(*this, _refreshOperationalData(false), "refreshing the dashboard");
  });
}

// Loads the session and the registers, then selects the register to show. The scheduled run passes
// false and leaves the sales figures alone; the pull to refresh passes true and has them read
// again as well. A call made while another is running returns at once and does nothing.
async::Task<void> PosDashboard::_refreshOperationalData(bool refreshStats) {
  if (!_canRefreshTenantData() || _refreshing) co_return;
  // Taken before the first wait, because after a wait `this` may no longer exist and the token is
  // what tells.
  const auto alive = lifetime();
  _refreshing = true;
  // Read before the waits, so the key stored at the end is the one this run started with. If the
  // user switches tenant meanwhile, the stored key differs from the new one and the next build
  // schedules another refresh.
  const auto key = _currentTenantKey();
  state::Container& store = container();
  if (refreshStats) {
    store.invalidate(dailySalesStatsProvider);
    store.invalidate(salesDashboardStatsProvider);
    invalidateLowStockLists(store);
    store.invalidate(posDashboardProvider);
    store.invalidate(sessionOrdersProvider);
  }
  std::optional<std::int64_t> userId;
  if (const auto& user = read(authProvider).user) userId = user->id;
  // Both loads start now; the session is awaited first.
  async::Task<std::optional<POSSession>> sessionLoad = read(currentSessionProvider.notifier()).loadCurrentUserSession(userId);
  async::Task<void> registersLoad = read(registersProvider.notifier()).loadRegisters(true, true);
  std::optional<POSSession> found;
  try {
    found = co_await std::move(sessionLoad);
  } catch (const std::exception&) {
    // A failed session load counts as no session found, so the refresh goes on and searches
    // through the registers below.
    found.reset();
  }
  // Past this point a gone page, or a right lost meanwhile, ends the refresh without touching anything.
  const auto stillAllowed = [&] { return alive.alive() && _canRefreshTenantData(); };
  if (!stillAllowed()) {
    // The flag belongs to the page, so it is written only while the page lives. If the page is
    // still there and just the right was lost, it must be released, or every later refresh would
    // return at its first line.
    if (alive) _refreshing = false;
    co_return;
  }
  try {
    // Spawned, not awaited, so slow held carts don't delay the registers.
    if (found && found->id) async::spawn(read(heldOrdersProvider.notifier()).loadHeldOrders(found->id), "loading held carts");
    co_await std::move(registersLoad);
    if (!stillAllowed()) {
      if (alive) _refreshing = false;
      co_return;
    }
    // A copy, not a reference: the list is used across the next wait, during which the provider's
    // state may be replaced.
    const RegistersState registers = read(registersProvider);
    // With no registers there is nothing to search or select, so the run ends here as complete.
    // The stored session is cleared only if none was found, and the key is recorded so that builds
    // don't keep asking.
    if (registers.registers.empty()) {
      if (!found) read(currentSessionProvider.notifier()).clearSession();
      _lastRefreshedTenantKey = key;
      _refreshing = false;
      co_return;
    }
    // Second attempt, possible only now that the registers are known: the session is looked for
    // through them.
    if (!found) {
      async::Task<std::optional<POSSession>> across =
          read(currentSessionProvider.notifier()).loadCurrentUserSessionAcrossRegisters(registers.registers, userId);
      found = co_await std::move(across);
      if (!stillAllowed()) {
        if (alive) _refreshing = false;
        co_return;
      }
    }
    // An open session decides the register, so the page shows the till the cashier is working on.
    // Otherwise the best candidate is picked, taking the present selection into account.
    const std::optional<Register> shown = found && found->status == "open"
                                              ? _findRegisterById(registers.registers, found->registerId)
                                              : _bestDashboardRegister(registers.registers, registers.selectedRegister);
    if (shown && shown->id) read(registersProvider.notifier()).selectRegister(*shown);
    const auto& current = read(currentSessionProvider).session;
    // Covers a provider session other than the one found. With none found and session 12 in the
    // provider, the carts of 12 are loaded; if 12 was also the one found, this is skipped.
    if (current && current->id && (!found || found->id != current->id)) {
      async::spawn(read(heldOrdersProvider.notifier()).loadHeldOrders(current->id), "loading held carts");
    }
    _lastRefreshedTenantKey = key;
  } catch (...) {
    // Releases the flag so a later refresh can run, then passes the error on to the caller. The
    // key isn't recorded on this path, so a tenant not yet refreshed is tried again on the next
    // build.
    if (alive) _refreshing = false;
    throw;
  }
  _refreshing = false;
}

// Moves to `path` through the router of the enclosing route page. Without such a page or router
// the tap does nothing; the same holds for `open`.
void PosDashboard::go(const std::string& path) {
  if (auto* page = context().find<RoutePageInfo>(); page && page->router) page->router->go(path);
}

// Pushes the page instead, which yields a task; it is spawned because the tap handler can't wait
// for it.
void PosDashboard::open(const std::string& path) {
  if (auto* page = context().find<RoutePageInfo>(); page && page->router) async::spawn(page->router->push(path), "opening a page");
}

// ---- the page ----

ui::Node PosDashboard::build(ui::BuildContext& context) {
  // Watched, so granting or removing the right rebuilds the page. It stands before the other
  // watches, so a user without the right subscribes to none of the sales data.
  if (!watch(canViewPosDashboardProvider)) return SizedBox{};
  const AuthState& auth = watch(authProvider);
  const std::optional<User>& user = auth.user;
  const std::string email = user ? user->email : std::string();
  const std::string name = user ? user->name : std::string();

  const state::AsyncValue<json>& dashboardValue = watch(posDashboardProvider);
  const json* dashboardLoaded = asyncData(dashboardValue);
  // The shape is checked before the lookup, because indexing a const json value requires an object
  // that has the key.
  const bool cashierScope = dashboardLoaded && dashboardLoaded->is_object() &&
                            dashboardLoaded->contains("sales_scope") && (*dashboardLoaded)["sales_scope"] == "cashier";
  // A reply marked as cashier scope overrules the user's permissions, so a manager who gets one
  // sees the personal labels and links too. Until the reply arrives, the permissions alone decide.
  const bool businessWide =
      !cashierScope && user && user->hasAnyPermission({"manage_settings", "approve_session", "view_cashreconciliation"});
  const json* dashboardMap = businessWide || cashierScope ? dashboardLoaded : nullptr;
  // Static because the references below bind to it. It stands in for the two business-wide reads,
  // which other users don't watch at all; it holds an empty object, so it counts as loaded and
  // without error.
  static const state::AsyncValue<json> kNoSalesFigures = state::AsyncValue<json>::data(json::object());
  const state::AsyncValue<json>& dailyValue = businessWide ? watch(dailySalesStatsProvider) : kNoSalesFigures;
  const json* dailyMap = businessWide ? asyncData(dailyValue) : nullptr;
  const state::AsyncValue<json>& salesValue = businessWide ? watch(salesDashboardStatsProvider) : kNoSalesFigures;
  const json* salesMap = asyncData(salesValue);

  const state::AsyncValue<std::vector<Product>>& lowStock = watch(lowStockProductsProvider);
  const auto* lowStockList = asyncData(lowStock);
  const RegistersState& registers = watch(registersProvider);
  const CurrentSessionState& current = watch(currentSessionProvider);
  const HeldOrdersState& held = watch(heldOrdersProvider);
  const std::optional<POSSession>& session = current.session;
  // Stricter than `isOpen` below in needing an id, which the orders panel dereferences.
  const bool sessionActive = session && session->isActive() && session->id;

  // Today's sales and orders come from the first of these reads that holds them: when every one this user
  // reads failed, the two tiles say so rather than show a day without sales.
  const bool salesUnread = dashboardValue.hasError() && (!businessWide || (salesValue.hasError() && dailyValue.hasError()));
  const DashboardStats stats = DashboardStats::from(
      session, dailyMap, static_cast<std::int64_t>(held.heldOrders.size()),
      lowStockList ? static_cast<std::int64_t>(lowStockList->size()) : 0, dashboardMap, registers.registers, salesMap);
  const std::string ordersTarget = sessionOrdersTarget(session);
  const std::optional<Register>& selected = registers.selectedRegister;

  // Safe to call on every build thanks to the key check. As build watches the login state, this is
  // also where a switch of tenant leads to a reload.
  _scheduleOperationalRefresh();

  const double width = context.metrics().size.width;
  const bool desktop = ResponsiveBreakpoints::isDesktop(width);
  const double spacing = desktop ? 16 : 12;
  const double margin = desktop ? 24 : (ResponsiveBreakpoints::isTablet(width) ? 20 : 14);
  const bool isOpen = session && session->status == "open";
  // Wider than `isOpen`: also true when only the register says this user has a session. The page
  // thus has three states: open with details, open with details still missing, and closed.
  const bool looksOpen = isOpen || _registerLooksOpenForCurrentUser(selected, email, name);
  // Captures the path by value, since the handler runs long after build has returned.
  const auto goTo = [this](std::string path) { return [this, path] { go(path); }; };

  // Top bar.
  const std::string registerLabel = session && !session->registerName.empty() ? session->registerName
                                    : selected                                ? selected->name
                                                                              : "No register";
  Nodes chips{looksOpen ? SessionChip{.key = "chip-session", .icon = "check_circle", .label = "Session open", .color = palette::green}
                        : SessionChip{.key = "chip-session", .icon = "pause_circle", .label = "No open session", .color = palette::amber},
              SessionChip{.key = "chip-register", .icon = "storefront", .label = registerLabel, .color = palette::teal}};
  if (session && !session->sessionNumber.empty()) {
    chips.push_back(SessionChip{.key = "chip-number", .icon = "tag", .label = session->sessionNumber, .color = palette::blue});
  }
  Button primary{.key = "dashboard-primary", .label = looksOpen ? "Open Terminal" : "Open Session", .icon = "point_of_sale",
                 .onPressed = looksOpen ? goTo(kTerminal) : goTo(_sessionOpenRoute(selected))};
  const Color muted = dashboardMuted(context);
  const auto heading = [&](bool centred) -> Node {
    return Column{.gap = 4,
                  .crossAxisAlignment = centred ? CrossAxisAlignment::center : CrossAxisAlignment::start,
                  .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = "POS dashboard", .style = {.size = 26, .weight = 800}},
                               Wrap{.spacing = 6, .runSpacing = 4,
                                    .alignment = centred ? WrapAlignment::center : WrapAlignment::start,
                                    .crossAxisAlignment = CrossAxisAlignment::center,
                                    .children = {Icon{.name = "calendar_today", .size = 16, .color = muted},
                                                 Text{.text = dashboardDateText(localDateOf(wallClockNow())),
                                                      .style = {.size = 13, .color = muted}},
                                                 view<LiveClock>()}}}};
  };
  Node topBar;
  // Compares the full screen width with its own limit of 720, apart from the desktop breakpoint
  // used for the columns below.
  if (width >= 720) {
    topBar = Row{.gap = 16, .children = {Expanded{.child = heading(false)},
                                        Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                                             .children = chips},
                                        primary}};
  } else {
    // Must be set before the button is copied into the column's children; a later change would not
    // reach that copy.
    primary.expand = true;
    topBar = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Center{.child = heading(true)},
                                 Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::center, .children = chips},
                                 primary}};
  }

  // KPI tiles.
  const auto readSalesAgain = [this, businessWide] {
    // Repeats the reads this user depends on: the dashboard for everyone, the other two only where
    // build watches them.
    invalidate(posDashboardProvider);
    if (businessWide) {
      invalidate(salesDashboardStatsProvider);
      invalidate(dailySalesStatsProvider);
    }
  };
  const int columns = desktop ? 4 : 2;
  // The builder runs at layout time, after build's locals are gone, so it captures by value; for
  // `dashboardValue`, a reference, that copies the value itself.
  Node kpis = LayoutBuilder{.builder = [=, this](BuildContext&, const Constraints& constraints) -> Node {
    const double available = constraints.hasBoundedWidth() ? constraints.maxWidth : 960;
    // Takes the gaps off before dividing. Four columns in 960 with a gap of 16 give (960 - 48) / 4
    // = 228; two columns in 360 with a gap of 12 give 174.
    const double tile = (available - (columns - 1) * spacing) / columns;
    const auto card = [&](TavrinStatCard value) -> Node { return SizedBox{.width = tile, .child = value}; };
    Nodes tiles;
    if (salesUnread) {
      // Takes the place of two tiles and the gap between them, so the line still fills: 2 * 228 +
      // 16 = 472, and 472 + 16 + 228 + 16 + 228 = 960.
      tiles.push_back(SizedBox{.width = 2 * tile + spacing,
                               .child = ErrorRetry{.key = "kpi-sales-failed", .what = "today's sales",
                                                   .failure = dashboardValue.error(), .onRetry = readSalesAgain}});
    } else {
      tiles.push_back(card({.key = "kpi-sales", .label = businessWide ? "Today's sales" : "My sales today",
                            .value = PriceFormatter::formatCompact(stats.todaySales), .icon = "payments",
                            .color = palette::blue, .caption = countText(stats.todayOrders, "order"),
                            .onTap = businessWide ? goTo("/sales/reports") : goTo(ordersTarget)}));
      tiles.push_back(card({.key = "kpi-orders", .label = "Orders today", .value = std::to_string(stats.todayOrders),
                            .icon = "receipt", .color = palette::teal,
                            .caption = stats.todayOrders == 0 ? "No orders yet" : "Completed sales",
                            .onTap = goTo(ordersTarget)}));
    }
    tiles.push_back(card({.key = "kpi-sessions", .label = "Open sessions", .value = std::to_string(stats.activeSessions),
                           .icon = "point_of_sale", .color = palette::green,
                           .caption = "Business-wide • " + countText(static_cast<double>(stats.openRegisters), "register"),
                           .onTap = goTo("/pos/session/history")}));
    tiles.push_back(card({.key = "kpi-low-stock", .label = "Low stock", .value = std::to_string(stats.lowStockCount),
                           .icon = "inventory_2", .color = palette::amber,
                           .caption = stats.lowStockCount == 0 ? "Healthy inventory" : "Needs attention",
                           .onTap = goTo("/products/low-stock")}));
    return Wrap{.spacing = spacing, .runSpacing = spacing, .children = std::move(tiles)};
  }};

  // The session panel.
  const std::string actionLabel = isOpen ? "Close" : looksOpen ? "Terminal" : "Open";
  // Tests in the same order as the label above, so text and target agree. `isOpen` must come
  // first: it implies `looksOpen`, and the other way round "Close" could not be reached.
  const std::string actionTarget = isOpen ? "/pos/session/close" : looksOpen ? kTerminal : _sessionOpenRoute(selected);
  Nodes sessionChildren{DashboardPanelHeader{.icon = "bolt", .title = "Your current session", .actionLabel = actionLabel,
                                             .onAction = goTo(actionTarget)}};
  if (current.isLoading) sessionChildren.push_back(dashboardProgressBar());
  // The failure is shown only when there is nothing better to show; a session still held, or a
  // register that looks open, wins over the error.
  if (current.error && !session && !looksOpen) {
    sessionChildren.push_back(DashboardInlineNotice{.icon = "error_outline", .color = palette::red,
                                                    .message = "Session status could not be loaded"});
  } else if (!looksOpen) {
    sessionChildren.push_back(selected ? DashboardInlineNotice{.icon = "lock_clock", .color = palette::amber,
                                                               .message = selected->name + " has no open session"}
                                       : DashboardInlineNotice{.icon = "storefront", .color = palette::red,
                                                               .message = "No active register is selected"});
  } else if (isOpen) {
    // The dereference relies on `isOpen`, which is true only with a session present.
    const POSSession& open = *session;
    sessionChildren.push_back(identityBox(
        context, {DashboardMiniFact{.label = "Register", .value = open.registerName.empty() ? "Register" : open.registerName},
                  DashboardMiniFact{.label = "Cashier", .value = open.openedByName.empty() ? "Cashier" : open.openedByName},
                  DashboardMiniFact{.label = "Opened", .value = dashboardTimeAgo(open.openedAt, wallClockNow())},
                  DashboardMiniFact{.label = "Opening cash", .value = PriceFormatter::formatCompact(open.openingCash)}}));
    const std::vector<MetricRow> metrics{
        {"Net sales", PriceFormatter::formatCompact(open.netSales), "trending_up", palette::blue},
        {"Orders", std::to_string(open.orderCount), "shopping_bag", palette::green},
        {"Cash", PriceFormatter::formatCompact(open.totalCashSales), "payments", palette::teal},
        {"Discounts", PriceFormatter::formatCompact(open.totalDiscounts), "local_offer", palette::amber}};
    // Takes its own copy of the figures, because it may be laid out again after build has
    // returned.
    sessionChildren.push_back(LayoutBuilder{.builder = [metrics](BuildContext& inner, const Constraints& constraints) -> Node {
      const double available = constraints.hasBoundedWidth() ? constraints.maxWidth : 560;
      // Two boxes per line from 560 up: at 600 each gets (600 - 10) / 2 = 295. Below that, at 500
      // for instance, each takes the full 500.
      const double each = available < 560 ? available : (available - 10) / 2;
      Nodes rows;
      // Copied per round, because the captured list is const and the width has to be written.
      for (MetricRow spec : metrics) {
        spec.width = each;
        rows.push_back(metricRow(inner, spec));
      }
      return Wrap{.spacing = 10, .runSpacing = 10, .alignment = WrapAlignment::center, .children = std::move(rows)};
    }});
  } else if (selected) {
    const std::string cashier = trimText(selected->currentCashier.value_or(""));
    sessionChildren.push_back(identityBox(
        context,
        {DashboardMiniFact{.label = "Register", .value = selected->name},
         DashboardMiniFact{.label = "Cashier", .value = cashier.empty() ? "You" : cashier},
         DashboardMiniFact{.label = "Session", .value = selected->currentSessionId
                                                            ? "#" + std::to_string(*selected->currentSessionId)
                                                            : "Open"},
         DashboardMiniFact{.label = "Status", .value = "Details refreshing"}},
        Text{.text = "Your active register was found. Sales totals will appear as soon as the session details finish loading.",
             .style = {.size = 12, .color = muted}, .align = TextAlign::center}));
  }
  Node sessionPanel = DashboardPanel{.key = "dashboard-session",
                                     .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(sessionChildren)}};

  // The other panels.
  Node ordersPanel;
  // Left empty without an active session; `column` then drops it. The test also guards the id
  // dereferenced for the provider.
  if (sessionActive) {
    ordersPanel = sessionOrdersPanel(watch(sessionOrdersProvider(*session->id)), goTo(ordersTarget),
                                     [this](std::int64_t id) { open("/sales/orders/" + std::to_string(id)); });
  }
  Node trend = salesTrendPanel(salesMap, stats.todaySales);
  Node payments = paymentMixPanel(stats);
  Node pending = pendingWorkPanel(stats, [this](const std::string& route) { go(route); });
  Node registerList = registerPanel(registers, goTo("/settings/registers"));
  Node stock = lowStockPanel(lowStock, [this] { open("/products/low-stock"); },
                             [this](std::int64_t id) { open("/products/" + std::to_string(id) + "/edit"); });
  Node top;
  // Uses the business-wide figures, so other users get no such panel. The async value goes along
  // with the map so the panel can tell loading or failure from an empty result.
  if (businessWide) top = topProductsPanel(salesValue, salesMap, goTo("/sales/dashboard"));

  // Stacks the panels and leaves out empty ones, which would otherwise add a gap with nothing in
  // it.
  const auto column = [&](Nodes children) -> Node {
    Nodes shown;
    for (Node& child : children) {
      if (child) shown.push_back(std::move(child));
    }
    return Column{.gap = spacing, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(shown)};
  };
  Node main;
  Node secondary;
  // Desktop shares the width by flex: of 1000 with a gap of 16, the 984 left splits 6 to 4 into
  // about 590 and 394.
  if (desktop) {
    main = Row{.gap = spacing, .crossAxisAlignment = CrossAxisAlignment::start,
               .children = {Expanded{.flex = 6, .child = column({sessionPanel, ordersPanel, trend})},
                            Expanded{.flex = 4, .child = column({payments, pending})}}};
    Nodes cells{Expanded{.flex = 5, .child = registerList}, Expanded{.flex = 4, .child = stock}};
    // Added only when present, so the other two panels share the whole row 5 to 4 instead of
    // leaving a blank third.
    if (top) cells.push_back(Expanded{.flex = 4, .child = top});
    secondary = Row{.gap = spacing, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(cells)};
  } else {
    // In a single column the payments move up before the trend, which on desktop sits in the left
    // column.
    main = column({sessionPanel, ordersPanel, payments, trend, pending});
    secondary = column({registerList, stock, top});
  }

  Nodes blocks;
  // Missing tenant permissions count as not being a superuser, and so does a missing user.
  const bool superuser = user && user->tenantPermissions && user->tenantPermissions->isSuperuser;
  if (Node banner = shopSetupBannerSlot(superuser)) blocks.push_back(std::move(banner));
  blocks.push_back(DashboardPanel{.key = "dashboard-top-bar", .child = topBar});
  blocks.push_back(kpis);
  blocks.push_back(main);
  blocks.push_back(secondary);

  // Returns the refresh task itself, so the indicator can follow it to its end. True makes a pull
  // by the user read the sales figures again.
  RefreshAction refresh = [this]() -> async::Task<void> { return _refreshOperationalData(true); };
  return Box{.key = "pos-dashboard",
             .color = kitTones(context.theme()).canvas,
             .child = WorkspaceRefreshIndicator{
                 .onRefresh = refresh,
                 .color = palette::blue,
                 .child = Scroll{.padding = EdgeInsets::only(margin, 16, margin, 28),
                                 .child = Column{.gap = spacing, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(blocks)}}}};
}
