// Lists that a page writes beside, read first from a server that fails them, on the headless tester against
// the loopback server: the business settings' tax rates and adjustment reasons, and the hotel configuration's
// room types, rate plans (whose prices need the room types), function rooms and property settings. Each shows
// the failure with its way to read again, never its empty text, and offers no add while the list is unknown;
// reading again shows the records and the add.

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "screens/settings/settings_screen.hpp"
#include "screens/shared/route_params.hpp"
#include "screens/shared/screen_registry.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/controls.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

class FailedListLoadsTest : public LoopbackScreenTest {
 protected:
  FailedListLoadsTest() : LoopbackScreenTest({}) {
    for (const auto& [key, value] : testsupport::storedBusinessSession({}, true, true)) keyring.entries[key] = value;
    const json none = json::array();
    serve("/api/tenant-config/config/1/", {{"id", 1}, {"low_stock_alert_threshold", 7}});
    serve("/api/tenant-config/branding/1/", {{"id", 1}});
    serve("/api/tenants/3/", {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"}});
    for (const char* path : {"/api/tenant-config/payment-methods/", "/api/tenant-config/integrations/", "/api/warehouse/warehouses/",
                             "/api/tenant-config/currencies/"}) {
      serve(path, none);
    }
    serve("/api/tenant-config/stores/", {{"results", none}, {"next", nullptr}});
    serve("/api/tenant-config/notifications/", {{"id", 1}});
    serve("/api/tenant-config/currencies/get-default/", {{"id", 1}, {"iso_code", "MWK"}, {"name", "Kwacha"}, {"symbol", "MK"}});
    serve("/api/tenant-config/tax-rates/", json::array({{{"id", 2}, {"name", "Standard VAT"}, {"rate", "16.50"}, {"is_default", true}}}));
    serve("/api/warehouse/adjustment-reasons/",
          json::array({{{"id", 1}, {"name", "Damaged Goods"}, {"code", "DAMAGED_GOODS"}, {"is_active", true}}}));
    const std::string hotel = "/api/verticals/hospitality/";
    serve(hotel + "settings/", {{"check_in_time", "14:00"}, {"check_out_time", "10:00"}});
    serve(hotel + "floors/", none);
    serve(hotel + "room-types/", json::array({{{"id", 2}, {"name", "Deluxe"}, {"code", "DLX"}, {"base_rate", "100.00"}}}));
    serve(hotel + "rate-plans/", json::array({{{"id", 5}, {"name", "Corporate"}, {"code", "CORP"}, {"meal_plan", "room_only"},
                                               {"prices", json::array({{{"room_type", 2}, {"price", "90.00"}}})}}}));
    serve(hotel + "venues/", json::array({{{"id", 7}, {"name", "Shire Hall"}, {"capacity_theatre", 120}}}));
    serve(hotel + "event-packages/", none);
  }
  ~FailedListLoadsTest() override { endScreen(); }

  // Answers `body`, or a failure while `path` is one of the failing ones.
  void serve(const std::string& path, json body) {
    server.get(path, [this, path, body](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (failing.count(path)) return answer(res, 500, {{"detail", "The list is unavailable"}});
      answer(res, 200, body);
    });
  }

  void open(const std::string& location) {
    tester.setWindowSize({1280, 2000});
    auto hotel = [](const router::RouteState& state) -> ui::Node {
      const ScreenRequest request{.module = ScreenModule::hotel, .screen = "HotelSetupScreen", .route = state.path};
      const ScreenBuilder* builder = findRegisteredScreen(request);
      return builder ? (*builder)(request) : ui::Node(ui::Text{.text = "not registered"});
    };
    auto settings = [](const router::RouteState& s) -> ui::Node {
      return ui::view<SettingsScreen>(SettingsScreenProps{.tab = route_params::queryNumber(s, "tab").value_or(0)});
    };
    startRouter({{.path = "/home", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "home"}; }},
                 {.path = "/settings/general", .builder = settings},
                 {.path = "/verticals/hospitality/configuration", .builder = hotel}},
                "/home");
    appRouter->go(location);
  }

  // Whether a press on `key` would add: shown, and a button that is enabled.
  bool offered(const std::string& key) {
    if (!tester.exists(find::key(key))) return false;
    const auto& node = tester.one(find::key(key)).node();
    if (!node.is<ui::Button>()) return true;
    return node.as<ui::Button>().enabled && static_cast<bool>(node.as<ui::Button>().onPressed);
  }

  std::mutex lock;
  std::set<std::string> failing;
};

struct ListLoadCase {
  const char* name;
  const char* failing;   // the read that fails
  const char* location;  // the page
  const char* tab;       // the tab pressed there, if any
  const char* failure;   // the failure's key
  const char* retry;     // the text of its button
  const char* empty;     // the empty text never shown
  const char* add;       // the add not offered while the list is unknown
  const char* record;    // a record shown once read
};

const ListLoadCase kListLoadCases[] = {
    {"TaxRates", "/api/tenant-config/tax-rates/", "/settings/general?tab=3", nullptr, "settings-tax-rates-failure", "Refresh",
     "No tax rates configured yet", "tax-add", "Standard VAT"},
    {"AdjustmentReasons", "/api/warehouse/adjustment-reasons/", "/settings/general?tab=11", nullptr, "reasons-failure", "Refresh",
     "No adjustment reasons yet", "reason-add", "Damaged Goods"},
    {"RoomTypes", "/api/verticals/hospitality/room-types/", "/verticals/hospitality/configuration", "Room types & photos",
     "room-types-error", "Try again", "Room types are what guests book", "room-type-add", "Deluxe"},
    {"RatePlans", "/api/verticals/hospitality/rate-plans/", "/verticals/hospitality/configuration", "Rates", "rate-plans-error",
     "Try again", "Without a rate plan", "rate-plan-add", "Corporate"},
    {"RatePlansWithoutRoomTypes", "/api/verticals/hospitality/room-types/", "/verticals/hospitality/configuration", "Rates",
     "rate-plans-error", "Try again", "Without a rate plan", "rate-plan-add", "Corporate"},
    {"FunctionRooms", "/api/verticals/hospitality/venues/", "/verticals/hospitality/configuration", "Function rooms", "venues-error",
     "Try again", "Function rooms are the conference halls", "venue-add", "Shire Hall"},
    {"PropertySettings", "/api/verticals/hospitality/settings/", "/verticals/hospitality/configuration", nullptr, "property-error",
     "Try again", "", "property-save", "Check-in from"},
};

class FailedFirstRead : public FailedListLoadsTest, public ::testing::WithParamInterface<ListLoadCase> {};

TEST_P(FailedFirstRead, ShowsTheFailureWithRetryAndNoAddUntilARetryReadsTheList) {
  const ListLoadCase& c = GetParam();
  {
    std::lock_guard guard(lock);
    failing = {c.failing};
  }
  open(c.location);
  if (c.tab) {
    ASSERT_TRUE(waitFor(find::text(c.tab))) << shownTexts();
    tester.tap(find::text(c.tab));
  }
  ASSERT_TRUE(waitFor(find::key(c.failure))) << shownTexts();
  ASSERT_TRUE(settle());
  const std::string shown = shownTexts();
  if (*c.empty) {
    EXPECT_EQ(shown.find(c.empty), std::string::npos) << shown;
  }
  EXPECT_EQ(shown.find(c.record), std::string::npos) << shown;
  EXPECT_FALSE(offered(c.add)) << shown;

  {
    std::lock_guard guard(lock);
    failing.clear();
  }
  const auto retry = find::text(c.retry).inside(find::key(c.failure));
  ASSERT_TRUE(tester.exists(retry)) << shown;
  tester.tap(retry);
  ASSERT_TRUE(pumpUntil([&] { return shownTexts().find(c.record) != std::string::npos; })) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key(c.failure)));
  EXPECT_TRUE(pumpUntil([&] { return offered(c.add); })) << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(Lists, FailedFirstRead, ::testing::ValuesIn(kListLoadCases),
                         [](const ::testing::TestParamInfo<ListLoadCase>& info) { return std::string(info.param.name); });

}  // namespace
