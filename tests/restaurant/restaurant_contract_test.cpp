// The restaurant reads against the loopback server over libcurl: every read's path and query as the server
// sees them, and what the reads answer once the server has stopped (the saved copies with this device's
// documents laid over).

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/config/api_config.hpp"
#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_docs.hpp"
#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;

// Runs both repositories over a real CurlTransport against an in-process server, signed in as
// tenant "acme" with that tenant's local database open. Tests read through floor or service, then
// compare the results, or the requests the server recorded, with fixed values.
class RestaurantContractTest : public ServicesTest {
 protected:
  // The order matters: ApiService and ConnectivityService take the new transport, the base URL and
  // tenant are set, and only then are the repositories built on those services.
  RestaurantContractTest() {
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    OfflineDocs::reset();
    signIn("acme");
    loop.await(LocalDbService::instance().configureForTenant("acme"));  // the business's file holds its documents
    floor.emplace();
    service.emplace();
    // The canned lists come in three shapes: rows under data.results as here, a bare array for
    // kitchen orders, and rows under a top-level results for checks. The reads have to unwrap each
    // of them.
    answer("/api/verticals/restaurant/tables/", R"({"data": {"results": [{"id": 1, "number": "1"}, {"id": 2, "number": "2"}]}})");
    answer("/api/verticals/restaurant/kitchen-orders/", R"([{"id": 5, "status": "new", "items": []}])");
    answer("/api/verticals/restaurant/dashboard/", R"({"data": {"tables_available": 4}})");
    answer("/api/verticals/restaurant/checks/", R"({"results": [{"id": 10, "check_type": "table", "status": "open"},
                                                                {"id": 11, "check_type": "tab", "status": "open"}]})");
    answer("/api/verticals/restaurant/checks/10/", R"({"id": 10, "number": "C-10", "status": "open"})");
    answer("/api/verticals/restaurant/dining-areas/", R"([{"id": 1, "name": "Patio", "tables": 3}])");
    answer("/api/verticals/restaurant/modifier-groups/", R"({"results": [{"id": 2, "name": "Sides", "products": [5]}]})");
    answer("/api/verticals/restaurant/products/5/modifiers/", R"([{"id": 2, "name": "Sides"}])");
    answer("/api/verticals/restaurant/settings/", R"({"course_names": ["Food", "Sweets"]})");
    answer("/api/verticals/restaurant/bar/summary/", R"({"open_tabs": 2})");
  }
  // Teardown goes from the users of the services down to the server: pending work settles, the
  // repositories go, the databases drain, and the services, the client and the server follow.
  ~RestaurantContractTest() override {
    settleOwedWork(loop);
    floor.reset();
    service.reset();
    drainDatabases(loop);
    // The client's kept-alive connections close first, so the server need not wait them out.
    endServices();
    // The fixture holds its own share of the transport, so the client cannot be destroyed until
    // this pointer lets go as well.
    transport.reset();
    server.stop();
  }

  // Swaps in a new transport for both services and rebuilds the repositories on them. The local
  // database and OfflineDocs are left alone, so copies saved through the earlier client can still
  // be read afterwards.
  void useFreshClient() {
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    floor.emplace();
    service.emplace();
  }
  void answer(const std::string& path, std::string body) {
    // The handler owns its body by move, because it runs long after answer() has returned. It
    // looks at no query, so a path gives the same rows whatever filter was asked for.
    server.get(path, [body = std::move(body)](const httplib::Request&, httplib::Response& response) {
      response.set_content(body, "application/json");
    });
  }
  // "path?key=value&..." of every request, keys in order, as the server received them.
  std::vector<std::string> received() const {
    std::vector<std::string> lines;
    for (const auto& request : server.requests()) {
      std::string line = request.method + " " + request.path;
      // The first parameter is joined with '?' and later ones with '&', so a request without a
      // query stays a bare path. With area=bar and station=3 the line ends in
      // "?area=bar&station=3".
      char separator = '?';
      for (const auto& [key, value] : request.params) {
        line += separator + key + "=" + value;
        separator = '&';
      }
      lines.push_back(line);
    }
    return lines;
  }

  // Declared ahead of the transport and the repositories, so as a member it is destroyed after
  // them.
  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
  // On the services made above.
  std::optional<RestaurantRepository> floor;
  // Optional, as floor is, so that it can be built late in the constructor body, rebuilt by
  // useFreshClient() and dropped early in the destructor.
  std::optional<RestaurantServiceRepository> service;
};

// Each read is awaited before the next one starts, which fixes the order of the recorded requests.
TEST_F(RestaurantContractTest, EveryReadAsksForItsPathAndQuery) {
  EXPECT_EQ(loop.await(floor->getTables()).size(), 2u);
  EXPECT_EQ(loop.await(floor->getActiveKitchenOrders()).size(), 1u);
  EXPECT_EQ(loop.await(floor->getDashboard()).tablesAvailable, 4);
  EXPECT_EQ(loop.await(service->check(10)).number, "C-10");
  EXPECT_EQ(loop.await(service->openChecks()).size(), 2u);
  EXPECT_EQ(loop.await(service->openChecks("tab")).size(), 2u);  // the server filters; both rows stand
  // The station goes into the query only when one is passed: this call sends station=3, the next
  // sends the area and statuses alone.
  EXPECT_EQ(loop.await(service->kitchenTickets("bar", 3)).size(), 1u);
  EXPECT_EQ(loop.await(service->kitchenTickets("kitchen")).size(), 1u);
  EXPECT_EQ(loop.await(service->diningAreas()), (std::vector<NamedPlace>{{1, "Patio", 3}}));
  EXPECT_EQ(loop.await(service->modifierGroups()).size(), 1u);
  // Only the product id 5 reaches the server, in the path; the second argument, 9, shows up
  // nowhere in the expected request.
  EXPECT_EQ(loop.await(service->productModifiers(5, 9)).size(), 1u);
  // Courses count from one, so 2 picks the second of "Food" and "Sweets".
  EXPECT_EQ(loop.await(service->settings()).course(2), "Sweets");
  EXPECT_EQ(loop.await(service->barSummary()).openTabs, 2);

  // The whole list is compared, so an extra, missing, repeated or reordered request fails here,
  // not just a wrong path.
  EXPECT_EQ(received(), (std::vector<std::string>{
                            "GET /api/verticals/restaurant/tables/",
                            "GET /api/verticals/restaurant/kitchen-orders/?status=new,acknowledged,preparing,ready",
                            "GET /api/verticals/restaurant/dashboard/",
                            "GET /api/verticals/restaurant/checks/10/",
                            "GET /api/verticals/restaurant/checks/?status=open",
                            "GET /api/verticals/restaurant/checks/?status=open&type=tab",
                            "GET /api/verticals/restaurant/kitchen-orders/?area=bar&station=3&status=new,acknowledged,preparing,ready",
                            "GET /api/verticals/restaurant/kitchen-orders/?area=kitchen&status=new,acknowledged,preparing,ready",
                            "GET /api/verticals/restaurant/dining-areas/",
                            "GET /api/verticals/restaurant/modifier-groups/",
                            "GET /api/verticals/restaurant/products/5/modifiers/",
                            "GET /api/verticals/restaurant/settings/",
                            "GET /api/verticals/restaurant/bar/summary/",
                        }));
  for (const auto& request : server.requests()) EXPECT_EQ(request.header("X-Tenant-Schema"), "acme") << request.path;
}

// A success that holds no list fails the read as an answer of the wrong shape, never a list of none.
TEST_F(RestaurantContractTest, AListAnsweredWithoutAListFailsTheRead) {
  // Body and mutex are shared with the handler because it stays registered until the fixture stops
  // the server, after this test's locals are gone. The lock is needed since the server answers on
  // a thread other than the one that changes the body.
  auto body = std::make_shared<std::string>();
  auto bodyMutex = std::make_shared<std::mutex>();
  server.get("/api/verticals/restaurant/reservations/", [body, bodyMutex](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(*bodyMutex);
    response.set_content(*body, "application/json");
  });
  // The cases are an object with no list, a null list, a null list inside the data envelope, a
  // bare string and a bare number. All are valid JSON sent with a success status, so only the
  // shape can fail the read.
  for (const char* answered : {R"({"detail": "x"})", R"({"results": null})", R"({"data": {"results": null}})", R"("text")", "5"}) {
    SCOPED_TRACE(answered);
    {
      std::lock_guard lock(*bodyMutex);
      *body = answered;
    }
    EXPECT_THROW(loop.await(floor->getReservations()), JsonReadError);
  }
}

TEST_F(RestaurantContractTest, WithTheServerStoppedReadsAnswerTheSavedCopiesWithTheDevicesDocuments) {
  // These two reads, made while the server still answers, leave the saved copies that the later
  // reads fall back on.
  EXPECT_EQ(loop.await(service->openChecks()).size(), 2u);
  EXPECT_EQ(loop.await(floor->getTables()).size(), 2u);
  // Waits for the copies to be stored; stopping the server before that could leave nothing to read
  // back.
  loop.await(ApiReadCache::instance().whenSaved());

  // This device billed check 10 and opened a takeaway while the writes wait in the outbox.
  auto keep = [this](std::int64_t id, json document) {
    // Queues a write and saves a document under the same entity type and id, so the document has a
    // waiting write that belongs to it.
    OfflineStoreService::Request write{.method = "POST", .path = "/api/verticals/restaurant/checks/" + std::to_string(id) + "/bill/",
                                       .entityType = "restaurant_check", .entityId = std::to_string(id), .operation = "bill_check"};
    loop.await(OfflineStoreService::instance().enqueueRequest(std::move(write)));
    loop.await(OfflineDocs::instance().save("restaurant_check", id, std::move(document)));
  };
  // Shares its id with a saved row and so replaces it, while the negative id below matches no row
  // and comes in as an extra check.
  keep(10, {{"id", 10}, {"check_type", "table"}, {"status", "billed"}, {"_offline", true}});
  keep(-4, {{"id", -4}, {"check_type", "takeaway"}, {"status", "open"}, {"number", "Waiting to sync"}});
  useFreshClient();  // its kept-alive connection would hold the server's stop for its time-out
  server.stop();

  const auto checks = loop.await(service->openChecks());
  // Two saved rows plus one check known only to this device make three. Check 10 keeps its place
  // with the device's version, still listed although billed, 11 is untouched, and -4 comes last.
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].id, 10);
  EXPECT_TRUE(checks[0].isBilled());
  EXPECT_TRUE(checks[0].offline);
  EXPECT_EQ(checks[1].id, 11);
  EXPECT_EQ(checks[2].number, "Waiting to sync");
  EXPECT_EQ(loop.await(floor->getTables()).size(), 2u);
  // No saved copy of the dashboard: the client's failure arrives as it came.
  EXPECT_EQ(failureOf(floor->getDashboard()),
            "Could not reach the Tavrin server. Check your connection and try again. This page has not been opened on "
            "this device yet, so there is no saved copy to show.");
}

}  // namespace
