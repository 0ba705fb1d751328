// The root view on the headless tester, with the real session restored from a fake keyring and a scripted
// server; the router is a small one whose page shows the theme it is given.
#include "app/tavrin_app.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/routes/router.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "providers/auth_provider.hpp"
#include "providers/theme_provider.hpp"
#include "screens/splash/animated_splash_screen.hpp"
#include "services/services_fixture.hpp"
#include "testing/tester.hpp"
#include "ui/animated_theme.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

std::string hex(ui::Color color) { return fmt::format("#{:02X}{:02X}{:02X}", color.r, color.g, color.b); }

// The routed page: the primary colour of the theme it is shown in.
struct ThemeProbe {
  ui::Node build(ui::BuildContext& context) const {
    return ui::Text{.key = "primary", .text = hex(context.theme().colors.primary)};
  }
};

json tenantJson(std::int64_t id, const std::string& schema) {
  return {{"id", id}, {"name", schema}, {"business_name", schema + " Ltd"}, {"schema_name", schema},
          {"primary_vertical_key", "retail"}, {"access_kinds", {"owner"}}};
}

class RootViewTest : public ::testing::Test {
 protected:
  RootViewTest() {
    http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
    PriceFormatter::configure();
  }
  ~RootViewTest() override {
    stop();
    endScreenServices(tester.loop(), folder);
    PriceFormatter::configure();
  }

  void storeSession(std::optional<json> tenant = std::nullopt, json tenants = json::array()) {
    keyring.entries["auth_token"] = "access-1";
    keyring.entries["refresh_token"] = "refresh-1";
    keyring.entries["user_data"] = json{{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann"}}.dump();
    keyring.entries["user_tenants"] = tenants.dump();
    if (tenant) {
      keyring.entries["current_tenant"] = tenant->dump();
      keyring.entries["tenant_schema"] = (*tenant)["schema_name"].get<std::string>();
    }
  }

  void start() {
    auto router = routerProvider.overrideWith([](state::Ref&) {
      using Route = router::Route<ui::Node>;
      auto page = [](const router::RouteState&) { return ui::Node(ThemeProbe{}); };
      router::RouterConfig<ui::Node> config{.routes = {Route{.path = "/home", .builder = page}},
                                            .initialLocation = "/home",
                                            .errorBuilder = page};
      auto handle = std::make_shared<RouterHandle>();
      handle->changes = std::make_unique<AuthChangeNotifier>();
      handle->router = std::make_unique<ui::AppRouter>(std::move(config));
      handle->router->start("/home");
      return handle;
    });
    container = std::make_unique<state::Container>(std::vector<state::Override>{std::move(router)});
    tester.pumpView(ui::view<ui::ProviderScope>({.container = container.get(), .child = ui::view<TavrinApp>()}));
  }
  void stop() {
    tester.pumpView(ui::Box{});
    tester.loop().runUntilIdle();
    container.reset();
    tester.loop().runUntilIdle();
  }

  double seconds() {
    return std::chrono::duration<double>(tester.loop().now() - started).count();
  }
  bool splashShown() const { return tester.exists(find::type<AnimatedSplashScreen>()); }
  const AuthState& session() { return container->read(authProvider); }
  // The primary colour the root view asks for, and the one the page is drawn in (mid-glide they differ).
  std::string brandColour() const {
    return hex(tester.one(find::type<ui::AnimatedTheme>()).node().as<ui::AnimatedTheme>().theme.colors.primary);
  }
  std::string shownColour() const { return tester.one(find::key("primary")).node().as<ui::Text>().text; }

  // Pumps frames until `done` holds, giving the local database's worker real time to answer.
  void pumpUntil(const std::function<bool()>& done, const std::function<void()>& eachFrame = {}) {
    ASSERT_TRUE(tester.pumpUntil(done, std::chrono::milliseconds(16), 1000, std::chrono::seconds(30), eachFrame));
  }

  ui::testing::Tester tester{{1280, 800}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
  std::unique_ptr<state::Container> container;
  async::TimePoint started;
};

TEST_F(RootViewTest, SplashStaysUntilBothTheRestoreAndTheMinimumTimeHaveEnded) {
  struct Case {
    async::Duration keyringDelay;  // the restore makes four keyring reads one after the other
    double restoredAt;
    double splashEndsAt;
  };
  storeSession();
  for (const Case& c : {Case{std::chrono::milliseconds(125), 0.5, 2.0}, Case{std::chrono::milliseconds(1250), 5.0, 5.0}}) {
    SCOPED_TRACE(c.restoredAt);
    // Each case is a new run of the program, whose session has read nothing from the keyring yet.
    StorageService::reset(folder.path());
    tester.loop().await(StorageService::init());
    keyring.delay = c.keyringDelay;
    started = tester.loop().now();
    start();
    std::optional<double> restored;
    double splashEnded = 0;
    while (splashShown() && seconds() < 10) {
      EXPECT_FALSE(tester.exists(find::key("primary")));
      tester.pump(std::chrono::milliseconds(10));
      if (!restored && session().isLoggedIn) restored = seconds();
      splashEnded = seconds();
    }
    ASSERT_TRUE(restored);
    EXPECT_NEAR(*restored, c.restoredAt, 0.02);
    EXPECT_NEAR(splashEnded, c.splashEndsAt, 0.04);
    EXPECT_TRUE(tester.exists(find::key("primary")));
    stop();
  }
}

TEST_F(RootViewTest, CorruptStoredSessionEndsTheSplashAfterTheMinimumTimeSignedOut) {
  storeSession();
  keyring.entries["user_data"] = json{{"id", "seven"}}.dump();
  start();
  tester.pump(TavrinApp::minimumSplash - std::chrono::milliseconds(20));
  EXPECT_TRUE(splashShown());
  EXPECT_FALSE(session().isLoggedIn);
  // The cleared preferences are committed on their worker in real time.
  tester.loop().await(StorageService::whenSaved());
  tester.pump(std::chrono::milliseconds(40));
  EXPECT_FALSE(splashShown());
  EXPECT_FALSE(session().isLoggedIn);
  EXPECT_FALSE(keyring.entries.contains("auth_token"));
  EXPECT_TRUE(http->requests().empty()) << "the server is not told";
}

TEST_F(RootViewTest, BrandColourAndMoneyFollowTheBusinessSwitch) {
  const json alpha = tenantJson(1, "alpha");
  const json beta = tenantJson(2, "beta");
  storeSession(alpha, json::array({alpha, beta}));
  // Each business's branding and default currency, told apart by the business header; beta answers late.
  auto bySchema = [](json forAlpha, json forBeta) {
    return [forAlpha, forBeta](const net::Request& request) {
      const bool isBeta = request.headers.get("X-Tenant-Schema") == "beta";
      net::FakeAnswer answer;
      answer.body = (isBeta ? forBeta : forAlpha).dump();
      answer.headers.set("Content-Type", "application/json");
      if (isBeta) answer.delay = std::chrono::seconds(1);
      return answer;
    };
  };
  http->on(net::Method::get, "/api/tenant-config/branding/1/")
      .handle(bySchema({{"id", 1}, {"color_primary", "#10B981"}}, {{"id", 1}, {"color_primary", "#DC2626"}}));
  http->on(net::Method::get, "/api/tenant-config/currencies/get-default/")
      .handle(bySchema({{"id", 1}, {"iso_code", "USD"}, {"symbol", "$"}, {"decimal_places", 2}},
                       {{"id", 2}, {"iso_code", "EUR"}, {"symbol", "€"}, {"symbol_position", "after"},
                        {"thousands_separator", "."}, {"decimal_separator", ","}}));
  http->on(net::Method::post, "/api/auth/switch-tenant/")
      .reply(200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", beta},
                   {"permissions", {{"is_staff", true}, {"permissions", json::array()}}}});

  start();
  pumpUntil([&] { return !splashShown() && brandColour() == "#10B981" && PriceFormatter::currencyCode() == "USD"; });
  pumpUntil([&] { return shownColour() == "#10B981"; });
  EXPECT_EQ(PriceFormatter::format(1234.5), "$ 1,234.50");

  auto switched = container->read(authProvider.notifier()).switchTenant(2);
  std::vector<std::string> colours;
  std::vector<std::string> codes;
  pumpUntil([&] { return brandColour() == "#DC2626" && PriceFormatter::currencyCode() == "EUR"; },
            [&] {
              const auto& business = session().currentTenant;
              if (!business || business->schemaName != "beta") return;
              if (colours.empty() || colours.back() != brandColour()) colours.push_back(brandColour());
              if (codes.empty() || codes.back() != PriceFormatter::currencyCode()) codes.push_back(PriceFormatter::currencyCode());
            });
  EXPECT_TRUE(tester.loop().await(switched));
  // Beta is drawn in the default brand colour until its own branding has come, never in alpha's; its
  // amounts in the formatter's defaults until its own currency has come.
  EXPECT_EQ(colours, (std::vector<std::string>{hex(AppTheme::defaultBrand), "#DC2626"}));
  EXPECT_EQ(codes, (std::vector<std::string>{"MWK", "EUR"}));
  EXPECT_EQ(PriceFormatter::format(1234.5), "1.234,50 €");

  // After sign-out: the default colour and the formatter's defaults.
  tester.loop().await(container->read(authProvider.notifier()).logout());
  pumpUntil([&] { return brandColour() == hex(AppTheme::defaultBrand) && PriceFormatter::currencyCode() == "MWK"; });
  // Late answers still on their way arrive before the loop ends.
  tester.pump(std::chrono::seconds(2));
}

TEST_F(RootViewTest, SystemAppearanceFollowsTheDesktopAndThemesGlideOver200Milliseconds) {
  storeSession();
  started = tester.loop().now();
  start();
  tester.pump(TavrinApp::minimumSplash + std::chrono::milliseconds(100));
  ASSERT_FALSE(splashShown());
  ASSERT_EQ(container->read(themeModeProvider), ThemeMode::system);
  const auto darkness = [&] { return tester.one(find::type<ui::AnimatedTheme>()).node().as<ui::AnimatedTheme>().theme.isDark(); };
  const auto surface = [&] {
    return tester.one(find::type<ui::ThemeScope>().first()).node().as<ui::ThemeScope>().theme.colors.surface;
  };
  EXPECT_FALSE(darkness());
  EXPECT_EQ(surface(), AppTheme::lightTheme().colors.surface);

  tester.engine().setPlatformDark(true);
  tester.pump();
  EXPECT_TRUE(darkness());
  // Linear: half-way after 100 ms, the dark surface after 200 ms.
  tester.pump(std::chrono::milliseconds(96));
  const ui::Color halfway = ui::lerpColor(AppTheme::lightTheme().colors.surface, AppTheme::darkTheme().colors.surface, 0.5);
  EXPECT_NEAR(surface().r, halfway.r, 6);
  EXPECT_NEAR(surface().g, halfway.g, 6);
  tester.pump(std::chrono::milliseconds(120));
  EXPECT_EQ(surface(), AppTheme::darkTheme().colors.surface);

  // An explicit choice wins over the desktop; back on system, the desktop decides again.
  container->read(themeModeProvider.notifier()).setTheme(ThemeMode::light);
  tester.pump();
  tester.pump(std::chrono::milliseconds(300));
  EXPECT_FALSE(darkness());
  container->read(themeModeProvider.notifier()).setTheme(ThemeMode::system);
  tester.pump();
  tester.pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(darkness());
  EXPECT_EQ(surface(), AppTheme::darkTheme().colors.surface);
}

TEST_F(RootViewTest, DesktopBuildMakesNoPushSubscription) {
  storeSession();
  start();
  tester.pump(TavrinApp::minimumSplash + std::chrono::milliseconds(100));
  ASSERT_FALSE(splashShown());
  AndroidPushService& push = AndroidPushService::instance();
  EXPECT_FALSE(push.enabled());
  EXPECT_FALSE(push.tokenRefresh().hasListeners());
  EXPECT_FALSE(push.openedMessages().hasListeners());
  EXPECT_FALSE(push.receivedMessages().hasListeners());
}

}  // namespace
