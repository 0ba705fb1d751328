#include "app/tavrin_app.hpp"

#include "app/app_window.hpp"
#include "app/navigation/browser_back_button.hpp"
#include "app/routes/business_home.hpp"
#include "app/routes/router.hpp"
#include "async/combinators.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/android_push_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "providers/theme_provider.hpp"
#include "screens/splash/animated_splash_screen.hpp"
#include "ui/animation.hpp"
#include "ui/ui.hpp"

void TavrinApp::initState() { async::spawn(initializeAuth(), "restoring the session behind the splash"); }

async::Task<void> TavrinApp::initializeAuth() {
  AuthNotifier& auth = read(authProvider.notifier());
  std::vector<async::Task<void>> both;
  both.push_back(auth.loadStoredAuth());
  both.push_back(async::sleep(minimumSplash));
  co_await async::whenAll(std::move(both));
  if (!mounted()) co_return;
  setState([this] { authReady_ = true; });
  // The push channel is a mobile service: on the desktop it answers that it is not available.
  if (!co_await AndroidPushService::instance().initialize()) co_return;
}

std::optional<ui::Color> TavrinApp::tenantPrimaryColor(const AuthState& auth) {
  if (!auth.currentTenant || auth.currentTenant->schemaName != brandingLoadedSchema_) return std::nullopt;
  const auto& branding = watch(tenantConfigProvider).branding;
  if (!branding) return std::nullopt;
  return AppTheme::tryParseHexColor(branding->colorPrimary);
}

void TavrinApp::loadTenantBrandingIfNeeded(const AuthState& auth) {
  if (auth.currentTenant && auth.currentTenant->schemaName != brandingSchema_) {
    const std::string schema = auth.currentTenant->schemaName;
    brandingSchema_ = schema;
    brandingLoadedSchema_.reset();
    afterFrame([this, schema] {
      if (!mounted() || brandingSchema_ != schema) return;
      auto load = [this, schema]() -> async::Task<void> {
        co_await read(tenantConfigProvider.notifier()).getTenantBranding();
        if (!mounted() || brandingSchema_ != schema) co_return;
        setState([this, schema] { brandingLoadedSchema_ = schema; });
      };
      async::spawn(load(), "loading the business's branding");
    });
    return;
  }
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

void TavrinApp::syncTenantCurrency(const AuthState& auth) {
  if (!auth.currentTenant) {
    PriceFormatter::configure();
    return;
  }
  const auto& currency = watch(defaultCurrencyProvider);
  const auto* value = currency.valueOrNull();
  const CurrencyConfiguration* c = value && *value ? &**value : nullptr;
  if (!c) {
    PriceFormatter::configure();
    return;
  }
  PriceFormatter::configure({.code = c->isoCode, .symbol = c->symbol, .symbolPosition = c->symbolPosition,
                             .decimalPlaces = static_cast<int>(std::clamp<std::int64_t>(c->decimalPlaces, -1, 99)),
                             .thousandsSeparator = c->thousandsSeparator, .decimalSeparator = c->decimalSeparator});
}

std::string TavrinApp::homeRoute() {
  const AuthState& auth = read(authProvider);
  if (auth.isLoggedIn && auth.user && auth.user->isSuperuser) return "/system/platform";
  const auto& handle = read(routerProvider);
  return BusinessHome::routeForTenantAccess(auth.currentTenant ? &*auth.currentTenant : nullptr,
                                            auth.user ? &*auth.user : nullptr, handle->changes->moduleKeys());
}

void TavrinApp::openLink(const std::string& link) {
  const auto route = AppWindow::routeOf(link);
  if (route && mounted()) read(routerProvider)->router->go(*route);
}

ui::Node TavrinApp::build(ui::BuildContext& context) {
  const ThemeMode mode = watch(themeModeProvider);
  const AuthState& auth = watch(authProvider);
  const auto primary = tenantPrimaryColor(auth);
  const bool dark = usesDarkAppearance(mode, context.metrics().platformDark);
  const ui::Theme theme = dark ? AppTheme::darkThemeWithPrimary(primary) : AppTheme::lightThemeWithPrimary(primary);
  loadTenantBrandingIfNeeded(auth);
  syncTenantCurrency(auth);

  ui::Node page;
  if (authReady_) {
    const auto& handle = watch(routerProvider);
    page = ui::view<BrowserBackButton>({.router = handle->router.get(),
                                        .homeRoute = [this] { return homeRoute(); },
                                        .exitApplication = [] { AppWindow::closeApplication(); },
                                        .child = ui::Box{.color = theme.scaffoldBackground,
                                                         .child = ui::routerView(*handle->router)}});
  } else {
    page = ui::view<AnimatedSplashScreen>({.message = "Preparing your workspace...", .dark = dark});
  }
  return ui::ThemeScope{.theme = theme, .child = ui::DefaultTextStyle{.style = {.family = ui::interFamily}, .child = page}};
}
