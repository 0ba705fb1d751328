/*
 * Restores the stored session behind the splash, then derives theme, brand colour, money format
 * and page from the watched auth state on every build. State changes and loads that a build calls
 * for are put off until after the frame. Coroutines take a lifetime token before they wait and
 * test it before touching the view again, since the view may be gone by then. Once the session is
 * restored the push channel starts, and it registers again on a session change, a new token or a
 * resume of the app.
 */
#include "app/tavrin_app.hpp"

#include "app/app_window.hpp"
#include "app/navigation/browser_back_button.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/json.hpp"
#include "data/models/navigation/business_home.hpp"
#include "app/routes/router.hpp"
#include "async/combinators.hpp"
#include "core/services/app_lifecycle.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/system_bars_inset.hpp"
#include "data/repositories/notification_repository.hpp"
#include "data/services/android_push_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/notification_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "providers/theme_provider.hpp"
#include "screens/splash/animated_splash_screen.hpp"
#include "ui/animated_theme.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

// What the push registration depends on; a change of any of it registers again.
struct PushSession {
  bool isLoading = false;
  bool isLoggedIn = false;
  std::optional<std::string> schema;
  std::optional<std::int64_t> userId;
  bool isSuperuser = false;
  bool operator==(const PushSession&) const = default;
};

PushSession pushSessionOf(const AuthState& auth) {
  return {auth.isLoading, auth.isLoggedIn,
          auth.currentTenant ? std::optional(auth.currentTenant->schemaName) : std::nullopt,
          auth.user ? std::optional(auth.user->id) : std::nullopt, auth.user && auth.user->isSuperuser};
}

const auto pushSessionProvider = authProvider.select(pushSessionOf);

// Whose session the window shows: none while signed out.
std::optional<std::int64_t> signedInUserOf(const AuthState& auth) {
  return auth.isLoggedIn && auth.user ? std::optional(auth.user->id) : std::nullopt;
}

std::optional<std::string> schemaOf(const AuthState& auth) {
  return auth.currentTenant ? std::optional(auth.currentTenant->schemaName) : std::nullopt;
}

}  // namespace

void TavrinApp::initState() {
  // Links from outside the program reach `openLink`; on the desktop the only source is the command line.
  sessionChanges_ = listen(pushSessionProvider, [this](const PushSession*, const PushSession&) { registerPush(); });
  async::spawn(initializeAuth(), "restoring the session behind the splash");
}

// The callbacks behind these subscriptions capture this, so they are dropped here, before the view
// itself goes.
void TavrinApp::dispose() {
  pushLifecycle_.reset();
  pushSubscriptions_.clear();
  sessionChanges_ = {};
}

async::Task<void> TavrinApp::initializeAuth() {
  const auto alive = lifetime();
  AuthNotifier& auth = read(authProvider.notifier());
  std::vector<async::Task<void>> both;
  both.push_back(auth.loadStoredAuth());
  both.push_back(async::sleep(minimumSplash));
  // Both run side by side, so the splash lasts as long as the slower one: a restore of half a
  // second still shows it for 2 seconds, a restore of 3 seconds for 3.
  co_await async::whenAll(std::move(both));
  if (!alive) co_return;
  setState([this] { authReady_ = true; });
  // The link waits for the end of a frame because setState only asks for the build that replaces
  // the splash with the router's pages. It is copied into the callback, which runs after this
  // scope has ended.
  if (const auto link = props().launchLink) afterFrame([this, link = *link] { openLink(link); });
  async::spawn(initializePush(), "starting the push channel");
}

// Gives a colour only when the branding held was loaded for the current business. After a switch
// the provider can still hold the previous business's branding, and brandingLoadedSchema_ is what
// tells the two apart; until they agree the theme is made without a brand colour.
std::optional<ui::Color> TavrinApp::tenantPrimaryColor(const AuthState& auth) {
  if (!auth.currentTenant || auth.currentTenant->schemaName != brandingLoadedSchema_) return std::nullopt;
  const auto& branding = watch(tenantConfigProvider).branding;
  if (!branding) return std::nullopt;
  return AppTheme::tryParseHexColor(branding->colorPrimary);
}

// Called from build, so it may run many times for one business. Recording the schema at once keeps
// later builds from queuing a second load: on a switch from "a" to "b" the first build sets
// brandingSchema_ to "b" and queues the load, and the next finds them equal and does nothing.
void TavrinApp::loadTenantBrandingIfNeeded(const AuthState& auth) {
  if (auth.currentTenant && auth.currentTenant->schemaName != brandingSchema_) {
    const std::string schema = auth.currentTenant->schemaName;
    brandingSchema_ = schema;
    brandingLoadedSchema_.reset();
    afterFrame([this, schema] {
      // If the business changed again between the build and this callback, say from "b" to "c",
      // the callback for "b" stops here and the one for "c" loads.
      if (!mounted() || brandingSchema_ != schema) return;
      async::spawn(loadTenantBranding(schema), "loading the business's branding");
    });
    return;
  }
  // Without a business the two schemas are forgotten, so that signing in to the same business
  // again loads its branding anew. The condition is false once both are reset, so the rebuild this
  // asks for does not lead to another.
  if (!auth.currentTenant && (brandingSchema_ || brandingLoadedSchema_)) {
    afterFrame([this] {
      if (!mounted()) return;
      setState([this] {
        brandingSchema_.reset();
        brandingLoadedSchema_.reset();
      });
    });
  }
}

// The schema is taken by value because the coroutine goes on after the callback that started it
// has returned.
async::Task<void> TavrinApp::loadTenantBranding(std::string schema) {
  const auto alive = lifetime();
  co_await read(tenantConfigProvider.notifier()).getTenantBranding();
  // A newer business switch wins: this answer then changes nothing.
  if (!alive || brandingSchema_ != schema) co_return;
  // The rebuild this asks for is the one in which tenantPrimaryColor first accepts the new
  // branding.
  setState([this, &schema] { brandingLoadedSchema_ = schema; });
}

// Every path through here configures both formatters, so nothing set for the previous business is
// left in force when the business changes or goes.
void TavrinApp::syncTenantCurrency(const AuthState& auth) {
  if (!auth.currentTenant) {
    PriceFormatter::configure();
    BusinessLocale::configure();
    return;
  }
  // The business's date form and spelling, once its settings are held (they are read by the screens that
  // need them); until then Malawi's English.
  const auto& settings = watch(tenantConfigProvider).config;
  if (settings) {
    BusinessLocale::configure({.locale = settings->locale, .dateFormat = settings->dateFormat});
  } else {
    BusinessLocale::configure();
  }
  // Only an answer for this business counts: while a new business's currency loads, or when its load
  // failed, the value kept from before belongs to the previous business.
  const auto& currency = watch(defaultCurrencyProvider);
  const auto* value = currency.isLoading() || currency.hasError() ? nullptr : currency.valueOrNull();
  // A finished load may itself hold no currency, so both the pointer and the value it points to
  // are tested before the inner one is used.
  const CurrencyConfiguration* c = value && *value ? &**value : nullptr;
  if (!c) {
    PriceFormatter::configure();
    return;
  }
  // The clamp comes before the narrowing to int, so a value out of range cannot wrap: 2 stays 2,
  // 250 becomes 99 and -7 becomes -1.
  PriceFormatter::configure({.code = c->isoCode, .symbol = c->symbol, .symbolPosition = c->symbolPosition,
                             .decimalPlaces = static_cast<int>(std::clamp<std::int64_t>(c->decimalPlaces, -1, 99)),
                             .thousandsSeparator = c->thousandsSeparator, .decimalSeparator = c->decimalSeparator});
}

// ---- push channel ----

async::Task<void> TavrinApp::initializePush() {
  const auto alive = lifetime();
  AndroidPushService& push = AndroidPushService::instance();
  // The push channel is a mobile service: on the desktop it answers that it is not available.
  if (!co_await push.initialize() || !alive) co_return;
  pushReady_ = true;
  pushSubscriptions_.push_back(push.tokenRefresh().listen([this](const std::string& token) { registerPush(token); }));
  pushSubscriptions_.push_back(push.receivedMessages().listen([this](const nlohmann::json& message) {
    if (!mounted()) return;
    const AuthState& auth = read(authProvider);
    const std::optional<std::string> schema = schemaOf(auth);
    // A message for another business leaves the count alone, since the count shown is that of the
    // current one.
    if (auth.isLoggedIn && schema && JsonFields(message).text("workspace") == *schema) {
      invalidate(notificationUnreadCountProvider);
    }
  }));
  pushSubscriptions_.push_back(push.openedMessages().listen([this](const nlohmann::json& message) {
    async::spawn(openPush(message), "opening a push notification");
  }));
  pushLifecycle_ = AppLifecycle::instance().resumed().listen([this](const async::Unit&) { registerPush(); });
  // The stored session was restored before the channel was ready, and registerPush returns early
  // until pushReady_ is set, so the first registration has to be asked for here.
  registerPush();
  // A failure to open this message is only logged; the subscriptions made above stay in place.
  try {
    auto initial = co_await push.initialMessage();
    if (!alive || !initial) co_return;
    co_await openPush(std::move(*initial));
  } catch (...) {
    async::logDebug("Could not open the initial push notification.");
  }
}

// Does nothing until the channel is ready and the session is complete, so callers may call it at
// any time. A superuser registers under "platform" even with a current business; anyone else
// registers under the business's schema, and without one not at all.
void TavrinApp::registerPush(std::optional<std::string> token) {
  if (!mounted() || !pushReady_) return;
  const AuthState& auth = read(authProvider);
  const bool platform = auth.user && auth.user->isSuperuser;
  const std::optional<std::string> workspace = platform ? std::optional<std::string>("platform") : schemaOf(auth);
  const std::optional<std::int64_t> userId = auth.user ? std::optional(auth.user->id) : std::nullopt;
  if (auth.isLoading || !auth.isLoggedIn || !workspace || !userId) return;
  // True only for the first call that passes the checks above. The flag is set before the task
  // starts, so a second call made while the first is still running already passes false.
  const bool first = !pushRegistered_;
  pushRegistered_ = true;
  async::spawn(AndroidPushService::instance().registerDevice(std::move(token), first, userId, *workspace),
               "registering for push notifications");
}

// Goes to a page only if the session fits the message, and otherwise ends silently. The message is
// held by value, so it lives in the coroutine across its waits.
async::Task<void> TavrinApp::openPush(nlohmann::json message) {
  const auto alive = lifetime();
  if (!alive) co_return;
  const JsonFields fields(message);
  const std::string workspace = fields.text("workspace");
  const AuthState& auth = read(authProvider);
  if (workspace == "platform") {
    if (auth.isLoggedIn && !auth.isLoading && auth.user && auth.user->isSuperuser) {
      read(routerProvider)->router->go("/system/platform/notifications");
    }
    co_return;
  }
  const auto notificationId = fields.optInteger("notification_id");
  if (!auth.isLoggedIn || auth.isLoading || !auth.user || !notificationId || *notificationId <= 0 || workspace.empty()) {
    co_return;
  }
  // Copied before the first wait, so that the checks after it can tell whether someone else has
  // signed in meanwhile.
  const std::int64_t userId = auth.user->id;
  if (schemaOf(auth) != workspace) {
    // value_or returns a new vector, which the reference keeps alive to the end of this block, so
    // the search does not depend on the auth state staying unchanged.
    const auto& tenants = auth.tenants.value_or(std::vector<Tenant>{});
    auto match = std::find_if(tenants.begin(), tenants.end(), [&](const Tenant& t) { return t.schemaName == workspace; });
    if (match == tenants.end()) co_return;
    const std::int64_t tenantId = match->id;
    if (!co_await read(authProvider.notifier()).switchTenant(tenantId)) co_return;
  }
  // Reads the provider afresh on each call. During a wait the user may sign out or choose another
  // business, and the page must then not open in the wrong session.
  auto sameContext = [&] {
    const AuthState& now = read(authProvider);
    return now.user && now.user->id == userId && schemaOf(now) == workspace;
  };
  if (!alive || !sameContext()) co_return;
  // The notification's content is not used: the fetch only shows that this user can read it. If it
  // fails, the current page stays.
  try {
    NotificationRepository repository;
    co_await repository.getNotification(*notificationId);
  } catch (...) {
    co_return;
  }
  if (!alive || read(authProvider).isLoading || !sameContext()) co_return;
  invalidate(notificationUnreadCountProvider);
  read(routerProvider)->router->go("/notifications/all");
}

// ---- links and routes ----

std::string TavrinApp::homeRoute() {
  // The back handler gets this as a function, so the answer follows the session at the time of
  // asking, not at the time of the build.
  const AuthState& auth = read(authProvider);
  if (auth.isLoggedIn && auth.user && auth.user->isSuperuser) return "/system/platform";
  const auto& handle = read(routerProvider);
  return BusinessHome::routeForTenantAccess(auth.currentTenant ? &*auth.currentTenant : nullptr,
                                            auth.user ? &*auth.user : nullptr, handle->changes->moduleKeys());
}

std::optional<std::string> TavrinApp::launchLinkOf(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Searching backwards from position 0 can match only at the very start, so "x-tavrin:" is not
    // taken for a link.
    if (argument.rfind("tavrin:", 0) == 0) return argument;
  }
  return std::nullopt;
}

void TavrinApp::openLink(const std::string& link) {
  const auto route = AppWindow::routeOf(link);
  if (route && mounted()) read(routerProvider)->router->go(*route);
}

// A session's messages end with it: signed out or signed in as someone else, the window's snack bar (a
// "Switched to ..." with time left) shows neither over the sign-in screen nor in the next session.
void TavrinApp::endMessagesOfEndedSession(const AuthState& auth) {
  const std::optional<std::int64_t> user = signedInUserOf(auth);
  // From user 7 to none or to user 9 a session has ended; from none to 7, as when the stored
  // session is restored, it has not.
  const bool ended = sessionUser_ && sessionUser_ != user;
  sessionUser_ = user;
  // In this frame, before the sign-in screen shows: the message area above rebuilds in the frame's next pass.
  if (ended) ui::hideSnackBar(context());
}

ui::Node TavrinApp::build(ui::BuildContext& context) {
  const ThemeMode mode = watch(themeModeProvider);
  const AuthState& auth = watch(authProvider);
  const auto primary = tenantPrimaryColor(auth);
  const bool dark = usesDarkAppearance(mode, context.metrics().platformDark);
  const ui::Theme theme = dark ? AppTheme::darkThemeWithPrimary(primary) : AppTheme::lightThemeWithPrimary(primary);
  loadTenantBrandingIfNeeded(auth);
  syncTenantCurrency(auth);
  endMessagesOfEndedSession(auth);

  ui::Node page;
  // Until the session is restored the build leaves the router alone, so no page is built for a
  // session not yet known.
  if (authReady_) {
    const auto& handle = watch(routerProvider);
    page = ui::view<BrowserBackButton>({.router = handle->router.get(),
                                        .homeRoute = [this] { return homeRoute(); },
                                        // No exit: on the desktop closing is the window's own job.
                                        .child = SystemBarsInset{.child = ui::Box{.color = theme.scaffoldBackground,
                                                                                  .child = ui::routerView(*handle->router)}}});
  } else {
    page = ui::view<AnimatedSplashScreen>({.message = "Preparing your workspace...", .dark = dark});
  }
  return ui::AnimatedTheme{
      .theme = theme,
      .duration = themeAnimation,
      .curve = ui::Curve::linear,
      .child = ui::DefaultTextStyle{.style = {.family = ui::interFamily}, .child = page}};
}
