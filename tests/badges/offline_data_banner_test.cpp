// The strip above workspace pages while a saved copy of an answer is shown.
#include "screens/shared/widgets/offline_data_banner.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include <nlohmann/json.hpp>

#include "services/services_fixture.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;

// Builds the moment in the machine's own time zone, so the clock times expected below hold
// wherever the tests run. std::tm counts years from 1900 and months from 0: March 2026 is 126 and
// 2. The -1 lets mktime work out whether daylight saving applies.
Timestamp localTime(int year, int month, int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return Timestamp(std::chrono::seconds(std::mktime(&local)));
}

TEST(OfflineDataBannerAge, ReadsLikeAClock) {
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  const Timestamp saved = localTime(2026, 3, 5, 14, 7);
  // Ages are rounded down: 119 seconds is not yet 2 minutes, and 119 minutes is still 1 hour. A
  // copy saved in the future, as after a clock change, reads "just now". From 24 hours on the date
  // replaces the age.
  const std::pair<Timestamp::duration, const char*> ages[]{
      {seconds(119), "just now"},         {-minutes(5), "just now"},         {minutes(2), "2 minutes ago"},
      {minutes(59), "59 minutes ago"},    {minutes(60), "1 hour ago"},       {minutes(119), "1 hour ago"},
      {hours(2), "2 hours ago"},          {hours(23) + minutes(59), "23 hours ago"},
      {hours(24), "5 Mar, 14:07"},
  };
  for (const auto& [age, text] : ages) EXPECT_EQ(OfflineDataBanner::ageOf(saved, saved + age), text) << text;
  // Hours and minutes are padded to two digits; the day is not, as "5 Mar" above shows.
  EXPECT_EQ(OfflineDataBanner::ageOf(localTime(2026, 11, 23, 9, 5), localTime(2026, 12, 1, 0, 0)), "23 Nov, 09:05");
}

// A page that counts how often it is built afresh (its state made anew).
int pageMounts = 0;
struct CountedPageProps {};
class CountedPage final : public ui::StatefulViewOf<CountedPageProps> {
 public:
  ui::Node build(ui::BuildContext&) override { return ui::Text{.text = "page"}; }

 protected:
  // Runs once for each state object made. An ordinary rebuild only calls build() and leaves the
  // counter alone.
  void initState() override { ++pageMounts; }
};

class OfflineDataBannerTest : public ::testing::Test {
 protected:
  OfflineDataBannerTest() {
    http = std::make_shared<net::FakeTransport>();
    resetServerAccess(keyring, folder, http, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    tester.loop().await(StorageService::init());
    keyring.entries["auth_token"] = "access-1";
    keyring.entries["tenant_schema"] = "acme";
    ConnectivityService::instance().markReachable();
  }
  ~OfflineDataBannerTest() override {
    // Replaces the banner with an empty box first, so that it leaves the tree before
    // endServerAccess shuts down what it draws on.
    tester.pumpView(ui::Box{});
    endServerAccess(tester.loop(), folder.path());
  }
  void read() {
    auto answer = ApiService::instance().get("/api/verticals/restaurant/tables/");
    tester.loop().await(answer);
    // Waits for the answer to be stored as well. Otherwise a later failing read could find no
    // saved copy to fall back on.
    tester.loop().await(ApiReadCache::instance().whenSaved());
    tester.pump();
  }

  // Declared first and so destroyed last: its loop outlives the other members.
  ui::testing::Tester tester{{800, 600}};
  TempFolder folder;
  FakeKeyring keyring;
  // The monitor gets this address and reports the network as present throughout; the outage comes
  // from the failing transport.
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
};

// The page below keeps its state (what the user typed into it) while the strip comes and goes.
TEST_F(OfflineDataBannerTest, ShownOnlyWhileASavedCopyIsServed) {
  pageMounts = 0;
  tester.pumpView(ui::view<OfflineDataBanner>({.child = ui::view<CountedPage>(CountedPageProps{})}));
  EXPECT_TRUE(tester.exists(find::text("page")));
  EXPECT_FALSE(tester.exists(find::key("offline-data-banner")));

  http->on(net::Method::get, "/api/verticals/restaurant/tables/").reply(200, nlohmann::json{{"results", nlohmann::json::array()}});
  read();
  EXPECT_FALSE(tester.exists(find::key("offline-data-banner")));

  // Virtual time, so the age in the strip comes out at exactly 5 minutes.
  tester.loop().advance(std::chrono::minutes(5));
  http->on(net::Method::get, "/api/verticals/restaurant/tables/").fail(net::FailureKind::connectionError);
  read();
  EXPECT_TRUE(tester.exists(find::text("Offline. Showing what was saved 5 minutes ago.")));
  EXPECT_TRUE(tester.exists(find::icon("cloud_off")));
  EXPECT_TRUE(tester.exists(find::text("page")));
  // Still 1: the strip was added above the page without giving it a new state, which would have
  // lost the user's typing.
  EXPECT_EQ(pageMounts, 1) << "the strip's coming built the page afresh";

  ConnectivityService::instance().markReachable();
  http->on(net::Method::get, "/api/verticals/restaurant/tables/").reply(200, nlohmann::json::array());
  read();
  EXPECT_FALSE(tester.exists(find::key("offline-data-banner")));
  EXPECT_TRUE(tester.exists(find::text("page")));
  EXPECT_EQ(pageMounts, 1) << "the strip's going built the page afresh";
}

}  // namespace
