// The program's route table and business shell on the headless tester against the loopback server. A business
// switch and a sign-out while a page of each area is reading: afterwards no request of the page left goes out
// under the next business or with the revoked token, the page left shows nothing, and what it read comes too
// late to be saved; a switch that fails shows the page again. A page open across an outage shows the server's
// list after it.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/routes/router.hpp"
#include "app/shell/business_page.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using testsupport::RecordedRequest;

constexpr const char* kMarker = "read-of-the-business-left";

struct Area {
  const char* name;
  const char* location;
  const char* reads;  // the path prefix of the page's reads
  bool portal = false;
};

enum class Leave { businessSwitch, signOut };

struct Case {
  Area area;
  Leave leave;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.area.name << (c.leave == Leave::businessSwitch ? " switch" : " sign-out");
}

// Holds the answers of the page's reads until the test lets them go.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  void wait() {
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return open; });
  }
  void release() {
    {
      std::lock_guard guard(lock);
      open = true;
    }
    changed.notify_all();
  }
};

json business(std::int64_t id, const std::string& schema, bool portal) {
  json tenant{{"id", id}, {"name", schema}, {"business_name", schema + " Ltd"}, {"schema_name", schema},
              {"primary_vertical_key", "retail"}, {"access_kinds", {"staff"}}};
  if (portal) {
    tenant["access_kinds"] = json::array({"customer"});
    tenant["portal_types"] = json::array({"customer"});
  }
  return tenant;
}

// Before the libcurl transport: the request identifiers handed over so far, so the test can tell the requests
// sent before a moment from those sent after it, whenever the server records them.
class SentRequests : public net::HttpTransport {
 public:
  explicit SentRequests(std::shared_ptr<net::HttpTransport> inner) : inner_(std::move(inner)) {}
  async::Task<net::Response> send(net::Request request, async::CancellationToken token) override {
    ids.insert(request.headers.get("X-Request-ID").value_or(""));
    return inner_->send(std::move(request), std::move(token));
  }
  std::set<std::string> ids;

 private:
  std::shared_ptr<net::HttpTransport> inner_;
};

// The program's router and business shell over the real services, with the stored session of "acme" (its
// owner, with every right), through a transport that notes what it sends.
class ProgramScreenTest : public LoopbackScreenTest {
 protected:
  ProgramScreenTest() : LoopbackScreenTest({}) {
    ApiService::reset(sent);
    ApiEndpoints::setBaseUrl(server.url());
    keyring.entries = testsupport::storedBusinessSession({}, true, true);
  }
  ~ProgramScreenTest() override {
    tester.pumpView(ui::Box{});
    tester.loop().runUntil([&] { return transport->transfersInFlight() == 0; }, std::chrono::seconds(10));
    tester.loop().runUntilIdle();
    container.reset();
    endScreen();
  }

  // The program's router in the container, at `location` of the stored session's business.
  void open(const std::string& location) {
    tester.loop().await(LocalDbService::instance().configureForTenant("acme"));
    auto routed = [this](ui::BuildContext&, state::ConsumerRef& ref) {
      return ui::routerView(*ref.read(routerProvider)->router);
    };
    tester.pumpView(ui::view<ui::ProviderScope>(
        {.container = container.get(), .child = ui::SnackBarHost{.child = ui::consumer(routed)}}));
    auto restore = container->read(authProvider.notifier()).loadStoredAuth();
    pumpUntil([&] { return restore.ready(); });
    std::move(restore).take();
    container->read(routerProvider)->router->go(location);
  }

  std::shared_ptr<SentRequests> sent = std::make_shared<SentRequests>(transport);
  std::unique_ptr<state::Container> container = std::make_unique<state::Container>();
};

class ReadsAcrossSwitchTest : public ProgramScreenTest, public ::testing::WithParamInterface<Case> {
 protected:
  ReadsAcrossSwitchTest() {
    const Area& area = GetParam().area;
    const json acme = business(3, "acme", area.portal);
    keyring.entries["current_tenant"] = acme.dump();
    keyring.entries["user_tenants"] = json::array({acme, business(4, "beta", false)}).dump();
    server.post("/api/auth/switch-tenant/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", business(4, "beta", false)},
                        {"permissions", {{"is_staff", true}, {"is_superuser", true}, {"permissions", json::array()}}}});
    });
    server.post("/api/auth/logout/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::object()); });
    // The business left is a farm, the one entered is not.
    server.get("/api/tenant-config/business-modules/active/", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("X-Tenant-Schema") != "acme") return answer(res, 200, json::array());
      answer(res, 200, json::array({{{"id", 1}, {"key", "agribusiness"}, {"name", "Agribusiness"}, {"is_enabled", true}},
                                    {{"id", 2}, {"key", "agribusiness_crops"}, {"name", "Crops"}, {"is_enabled", true}}}));
    });
    server.get(std::string(area.reads) + ".*", [gate = gate](const httplib::Request&, httplib::Response& res) {
      gate->wait();
      answer(res, 200, {{"id", 5}, {"results", json::array()}, {"count", 0}, {"note", kMarker}});
    });
    server.get(".*", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}, {"count", 0}});
    });
  }
  ~ReadsAcrossSwitchTest() override { gate->release(); }

  std::size_t readsOfTheArea() {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.path.starts_with(GetParam().area.reads);
    return count;
  }
  // The requests the server saw that were sent after `before` (the identifiers sent until then).
  std::vector<RecordedRequest> sentAfter(const std::set<std::string>& before) {
    std::vector<RecordedRequest> later;
    for (auto& request : server.requests()) {
      if (!before.contains(request.header("X-Request-ID"))) later.push_back(std::move(request));
    }
    return later;
  }
  // Whether a file of the test's folders holds the page's late answer.
  bool savedAnywhere(const std::string& text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      if (content.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST_P(ReadsAcrossSwitchTest, NothingOfThePageLeftGoesOutOrLandsAfterwards) {
  const Case& c = GetParam();
  open(c.area.location);
  ASSERT_TRUE(pumpUntil([&] { return readsOfTheArea() > 0; })) << shownTexts();
  ASSERT_TRUE(tester.exists(find::type<BusinessPage>()));
  const std::set<std::string> before = sent->ids;
  ui::AppRouter& router = *container->read(routerProvider)->router;

  auto& session = container->read(authProvider.notifier());
  if (c.leave == Leave::businessSwitch) {
    auto switched = session.switchTenant(4);
    ASSERT_TRUE(pumpUntil([&] { return switched.ready(); }));
    ASSERT_TRUE(std::move(switched).take());
  } else {
    auto signedOut = session.logout();
    ASSERT_TRUE(pumpUntil([&] { return signedOut.ready(); }));
    std::move(signedOut).take();
  }
  // The page's reads answer now, and its polls would have come round.
  gate->release();
  pumpFor(std::chrono::seconds(10));
  settle();

  for (const auto& request : sentAfter(before)) {
    SCOPED_TRACE(request.method + " " + request.path);
    EXPECT_FALSE(request.path.starts_with(c.area.reads)) << "a read of the page left, under " << request.header("X-Tenant-Schema");
    // The sign-out call alone goes out for the business and session left.
    if (c.leave == Leave::signOut && request.path == "/api/auth/logout/") continue;
    EXPECT_NE(request.header("X-Tenant-Schema"), "acme");
    // The switch itself goes with the session's token; after a sign-out that token is revoked.
    if (c.leave == Leave::signOut) {
      EXPECT_NE(request.header("Authorization"), "Bearer access-1");
    }
  }
  // Where the router stays at the location left, its page shows nothing (a redirect opens a page of the
  // business entered).
  if (router.location() == c.area.location) {
    EXPECT_FALSE(tester.exists(find::type<ui::Text>().inside(find::type<BusinessPage>()))) << shownTexts();
  }
  tester.loop().await(ApiReadCache::instance().whenSaved());
  EXPECT_FALSE(savedAnywhere(kMarker));
}

const Area kAreas[] = {
    {"agribusiness", "/verticals/agribusiness/crops", "/api/verticals/agribusiness/"},
    {"hotel_event", "/verticals/hospitality/events/5", "/api/verticals/hospitality/"},
    {"pharmacy", "/verticals/pharmacy/prescriptions", "/api/verticals/pharmacy/"},
    {"staff", "/staff/list", "/api/staff/"},
    {"customer_portal", "/customer-portal", "/api/customers/customers/me/", true},
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const Area& area : kAreas) {
    all.push_back({area, Leave::businessSwitch});
    all.push_back({area, Leave::signOut});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(EachArea, ReadsAcrossSwitchTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.area.name) +
                                  (info.param.leave == Leave::businessSwitch ? "_switch" : "_signOut");
                         });

// The switch fails after its pages were taken down (the rights in the business entered cannot be read): the
// business stays, and its page shows and reads again.
class FailedSwitchTest : public ProgramScreenTest {};

TEST_F(FailedSwitchTest, ThePageOfTheBusinessKeptShowsAgain) {
  server.post("/api/auth/switch-tenant/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", business(4, "beta", false)}});
  });
  // The new business's rights are held until the case has looked at the page the switch runs under.
  auto looked = std::make_shared<std::atomic<bool>>(false);
  server.get("/api/auth/current-permissions/", [looked](const httplib::Request&, httplib::Response& res) {
    for (int wait = 0; wait < 1000 && !*looked; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    answer(res, 500, {{"detail", "Server exploded"}});
  });
  server.get("/api/staff/staff/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", json::array({{{"id", 1}, {"full_name", "Ada Banda"}, {"employee_id", "E-1"}}})}, {"count", 1}});
  });
  server.get(".*", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", json::array()}, {"count", 0}});
  });
  open("/staff/list");
  ASSERT_TRUE(waitFor(find::textContaining("Ada Banda"))) << shownTexts();

  auto switched = container->read(authProvider.notifier()).switchTenant(4);
  const bool taken = pumpUntil([&] { return !tester.exists(find::textContaining("Ada Banda")) || switched.ready(); }) &&
                     !tester.exists(find::textContaining("Ada Banda"));
  *looked = true;
  ASSERT_TRUE(pumpUntil([&] { return switched.ready(); }));
  EXPECT_FALSE(std::move(switched).take());
  EXPECT_TRUE(taken) << "the page stayed while the switch ran";
  ASSERT_TRUE(waitFor(find::textContaining("Ada Banda"))) << shownTexts();
  for (const auto& read : server.requestsTo("/api/staff/staff/")) EXPECT_EQ(read.header("X-Tenant-Schema"), "acme");
}

// A page that shows a list read from the server, and a row of it as the server has it before and after.
struct OpenPage {
  const char* name;
  const char* location;
  const char* list;
  std::function<json(const std::string& label)> row;
  bool tour = false;  // the area's walkthrough opens on the first visit
};

class PagesAcrossOutageTest : public ProgramScreenTest, public ::testing::WithParamInterface<OpenPage> {
 protected:
  PagesAcrossOutageTest() {
    server.get(GetParam().list, [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, {{"results", json::array({GetParam().row(label)})}, {"count", 1}});
    });
    server.get(".*", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}, {"count", 0}});
    });
  }
  void relabel(std::string next) {
    std::lock_guard guard(lock);
    label = std::move(next);
  }

  std::mutex lock;
  std::string label = "Ada Before";
};

void PrintTo(const OpenPage& page, std::ostream* out) { *out << page.name; }

// Open while the server is out of reach and its list changes: once the connection check finds the server
// again (a few seconds of probing), the page shows the new row without Refresh being pressed.
TEST_P(PagesAcrossOutageTest, TheOpenPageShowsTheServersListAfterTheOutage) {
  ConnectivityService::instance().init();  // the connection check runs as in the program
  open(GetParam().location);
  if (GetParam().tour) {
    ASSERT_TRUE(waitFor(find::text("Skip"))) << shownTexts();
    tester.tap(find::text("Skip"));
    tester.pump();
    container->read(routerProvider)->router->go(GetParam().location);
  }
  ASSERT_TRUE(waitFor(find::textContaining("Ada Before"))) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());
  pumpFor(std::chrono::seconds(3));
  relabel("Bea After");
  server.setReachable(true);
  networkAvailable = true;
  ASSERT_TRUE(waitFor(find::textContaining("Bea After"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Ada Before")));
  EXPECT_TRUE(ConnectivityService::instance().isConnected());
}

INSTANTIATE_TEST_SUITE_P(
    EachPage, PagesAcrossOutageTest,
    ::testing::Values(
        OpenPage{"prescriptions", "/verticals/pharmacy/prescriptions", "/api/verticals/pharmacy/prescriptions/",
                 [](const std::string& label) {
                   return json{{"id", 1}, {"patient_name", label}, {"status", "pending"}, {"issued_on", "2026-01-15"}};
                 },
                 true},
        OpenPage{"drug_batches", "/verticals/pharmacy/batches", "/api/verticals/pharmacy/drug-batches/",
                 [](const std::string& label) {
                   return json{{"id", 1}, {"batch_number", label}, {"quantity", 10}, {"expiry_date", "2027-06-30"}};
                 },
                 true},
        OpenPage{"staff_list", "/staff/list", "/api/staff/staff/", [](const std::string& label) {
                   return json{{"id", 1}, {"full_name", label}, {"employee_id", "E-1"}, {"is_active", true}};
                 }}),
    [](const ::testing::TestParamInfo<OpenPage>& info) { return std::string(info.param.name); });

}  // namespace
