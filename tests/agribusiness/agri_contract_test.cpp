// The farm repository against the loopback server over libcurl: every path, query key and
// "X-Idempotency-Key" as the server sees them, and a planting with a harvest under it saved while the
// server is out of reach, shown at once, and replayed once it is back.

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include <nlohmann/json.hpp>

#include "core/config/api_config.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/sync_service.hpp"
#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;

// The body is serialised here, so handlers can pass a braced JSON literal. The status defaults to
// 200, and the handlers that create a record pass 201 themselves.
void answerJson(httplib::Response& response, const json& body, int status = 200) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

class AgriContractTest : public ServicesTest {
 protected:
  // One transport is shared by the API service and the connectivity service, so both see the same
  // server. The offline services are reset before the sign-in and before the database is set up
  // for "acme", so no queue, document or temporary id from an earlier test is carried in. The
  // repository is built last, once everything it works with is in place and the server counts as
  // reachable.
  AgriContractTest() {
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    OfflineDocs::reset();
    OfflineWrites::reset();
    TemporaryIds::reset();
    SyncService::reset();
    signIn("acme");
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    connectivity().markReachable();
    repository.emplace();
  }
  ~AgriContractTest() override {
    // Syncing ends while the repository and the services still exist. The server stops last, after
    // this fixture has let go of the transport.
    endSyncing(loop);
    repository.reset();
    endServices();
    transport.reset();
    server.stop();
  }

  // "METHOD path?key=value&..." of every request, query keys in order.
  std::vector<std::string> received() const {
    std::vector<std::string> lines;
    for (const auto& request : server.requests()) {
      if (request.method == "HEAD") continue;  // the connection checks
      // Each pair is led by '?' for the first and '&' after that, so {"days", 91} gives "GET
      // .../analysis/overview/?days=91". A request without parameters keeps its bare path, with no
      // question mark.
      std::string line = request.method + " " + request.path;
      char separator = '?';
      for (const auto& [key, value] : request.params) {
        line += separator + key + "=" + value;
        separator = '&';
      }
      lines.push_back(line);
    }
    return lines;
  }

  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
  // Optional so that it can be built after the services in the constructor body and dropped before
  // endServices() in the destructor.
  std::optional<AgriRepository> repository;
};

TEST_F(AgriContractTest, EveryCallAsksForItsPathQueryAndKey) {
  // Answers with id 7 and the path it was asked for, whatever was sent. The create and update
  // checks below therefore read the server's answer, not the values passed in, which hold no id.
  const auto record = [](const httplib::Request& request, httplib::Response& response) {
    answerJson(response, {{"id", 7}, {"name", "Maize"}, {"path", request.path}});
  };
  server.get("/api/verticals/agribusiness/crop-cycles/", [](const httplib::Request&, httplib::Response& response) {
    answerJson(response, {{"count", 41}, {"results", {{{"id", 7}, {"name", "Maize"}}}}});
  });
  // The pattern takes digits alone, so a negative temporary id in the path would not reach this
  // handler.
  server.get(R"(/api/verticals/agribusiness/crop-cycles/\d+/)", record);
  server.post("/api/verticals/agribusiness/crop-cycles/", record);
  server.patch(R"(/api/verticals/agribusiness/crop-cycles/\d+/)", record);
  server.del(R"(/api/verticals/agribusiness/crop-cycles/\d+/)", [](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
  });
  server.post("/api/verticals/agribusiness/labour-logs/3/mark_paid/", record);
  server.get("/api/verticals/agribusiness/analysis/overview/", [](const httplib::Request&, httplib::Response& response) {
    answerJson(response, {{"totals", {{"farms", 2}}}});
  });
  server.get("/api/verticals/agribusiness/settings/", [](const httplib::Request&, httplib::Response& response) {
    answerJson(response, {{"steps", {{"crop_seasons", false}}}});
  });
  server.patch("/api/verticals/agribusiness/settings/", [](const httplib::Request&, httplib::Response& response) {
    answerJson(response, json::object());
  });

  // The keys are given in one order and expected in another: a JSON object keeps its keys sorted,
  // so "crop_cycle" comes first on the wire. Numbers such as 12 arrive as plain text.
  const AgriPage page = loop.await(repository->page(
      "crop-cycles", {{"page", 1}, {"page_size", 20}, {"search", "maize"}, {"status", "active"}, {"crop_cycle", 12}}));
  // The served page holds one row but says 41, so this shows that the count is taken from the
  // answer and not from the number of rows.
  EXPECT_EQ(page.count, 41);
  EXPECT_EQ(loop.await(repository->one("crop-cycles", 7))["name"], "Maize");
  // The first object is what the server gets. The second holds display words for the row on this
  // device, and the body check further down proves that "farm_name" is not sent.
  json created{{"name", "Maize"}, {"farm", 2}};
  json createdShown{{"farm_name", "Hill"}};
  EXPECT_EQ(loop.await(repository->create("crop-cycles", std::move(created), std::move(createdShown)))["id"], 7);
  json changed{{"status", "closed"}};
  EXPECT_EQ(loop.await(repository->update("crop-cycles", 7, std::move(changed)))["id"], 7);
  loop.await(repository->delete_("crop-cycles", 7));
  loop.await(repository->act("labour-logs", 3, "mark_paid"));
  EXPECT_EQ(loop.await(repository->analysis("overview", {{"days", 91}}))["totals"]["farms"], 2);
  EXPECT_FALSE(AgriSettings::fromJson(loop.await(repository->settings())).on("crop_seasons"));
  json settings{{"steps", {{"crop_seasons", true}}}};
  loop.await(repository->saveSettings(std::move(settings)));

  // Each call is awaited before the next starts, so the requests arrive in the order of the calls.
  // Comparing the whole list also fails on a request too many, such as a second read after a
  // write.
  EXPECT_EQ(received(), (std::vector<std::string>{
                            "GET /api/verticals/agribusiness/crop-cycles/?crop_cycle=12&page=1&page_size=20&search=maize&status=active",
                            "GET /api/verticals/agribusiness/crop-cycles/7/",
                            "POST /api/verticals/agribusiness/crop-cycles/",
                            "PATCH /api/verticals/agribusiness/crop-cycles/7/",
                            "DELETE /api/verticals/agribusiness/crop-cycles/7/",
                            "POST /api/verticals/agribusiness/labour-logs/3/mark_paid/",
                            "GET /api/verticals/agribusiness/analysis/overview/?days=91",
                            "GET /api/verticals/agribusiness/settings/",
                            "PATCH /api/verticals/agribusiness/settings/",
                        }));
  std::set<std::string> keys;
  for (const auto& request : server.requests()) {
    if (request.method == "HEAD") continue;
    EXPECT_EQ(request.header("X-Tenant-Schema"), "acme") << request.path;
    // Saving the settings is a PATCH but not a write of a record, so it is left out of the key
    // check. That leaves the create, the update, the delete and the "mark_paid" action.
    const bool recordWrite = request.method != "GET" && request.path != "/api/verticals/agribusiness/settings/";
    if (!recordWrite) continue;
    EXPECT_FALSE(request.header("X-Idempotency-Key").empty()) << request.method << " " << request.path;
    // A set drops duplicates, so two writes sharing a key would leave fewer than the four entries
    // expected below.
    keys.insert(request.header("X-Idempotency-Key"));
  }
  EXPECT_EQ(keys.size(), 4u);  // one key per write
  // The list read and the create share this path, so two requests are expected: index 0 is the GET
  // and index 1 the POST whose body is checked.
  const auto bodies = server.requestsTo("/api/verticals/agribusiness/crop-cycles/");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(json::parse(bodies[1].body), (json{{"farm", 2}, {"name", "Maize"}}));  // no display words
  // An action called without values still sends an empty JSON object as its body.
  EXPECT_EQ(json::parse(server.requestsTo("/api/verticals/agribusiness/labour-logs/3/mark_paid/")[0].body), json::object());
}

TEST_F(AgriContractTest, APlantingAndItsHarvestSavedOfflineReachTheServerWithItsId) {
  // Atomic because the handler counts on a thread of the server while the test reads the number on
  // its own.
  std::atomic<int> plantingsCreated{0};
  server.get("/api/verticals/agribusiness/crop-cycles/", [](const httplib::Request& request, httplib::Response& response) {
    if (request.get_param_value("page") == "2") {
      answerJson(response, {{"count", 3}, {"results", {{{"id", 3}, {"name", "C"}}}}});
    } else {
      answerJson(response, {{"count", 3}, {"results", {{{"id", 1}, {"name", "A"}}, {{"id", 2}, {"name", "B"}}}}});
    }
  });
  server.post("/api/verticals/agribusiness/crop-cycles/", [&plantingsCreated](const httplib::Request& request, httplib::Response& response) {
    ++plantingsCreated;
    // The body comes back with an id added, as 501 for the planting and 777 for the harvest. The
    // two differ so that a mix-up of the ids would show at the end.
    json saved = json::parse(request.body);
    saved["id"] = 501;
    answerJson(response, saved, 201);
  });
  server.post("/api/verticals/agribusiness/harvests/", [](const httplib::Request& request, httplib::Response& response) {
    json saved = json::parse(request.body);
    saved["id"] = 777;
    answerJson(response, saved, 201);
  });
  server.get("/api/verticals/agribusiness/crop-cycles/501/", [](const httplib::Request&, httplib::Response& response) {
    answerJson(response, {{"id", 501}, {"name", "Maize 2026"}});
  });
  const json firstPage{{"page", 1}, {"page_size", 20}};
  const json secondPage{{"page", 2}, {"page_size", 20}};
  // Both pages are read while the server answers, which is what gives the offline reads below
  // something to show. whenSaved() is awaited before the server goes away, because the answers may
  // still be on their way into the cache.
  ASSERT_EQ(loop.await(repository->page("crop-cycles", firstPage)).count, 3);
  const AgriPage before = loop.await(repository->page("crop-cycles", secondPage));
  loop.await(ApiReadCache::instance().whenSaved());

  server.setReachable(false);
  json planting{{"name", "Maize 2026"}, {"status", "active"}};
  const json waiting = loop.await(repository->create("crop-cycles", std::move(planting)));
  const std::int64_t plantingId = waiting["id"];
  // A record saved offline gets a negative id, which cannot be mistaken for one of the positive
  // ids the server gives here. "_pending" marks the row as waiting to be sent.
  EXPECT_LT(plantingId, 0);
  EXPECT_EQ(waiting["_pending"], true);

  const AgriPage first = loop.await(repository->page("crop-cycles", firstPage));
  // The two cached rows and the waiting planting make three. The planting stands first and the
  // count goes from 3 to 4, although this page size is 20 and the cached page held two rows.
  ASSERT_EQ(first.rows.size(), 3u);
  EXPECT_EQ(first.rows[0]["id"], plantingId);
  EXPECT_EQ(first.count, 4);
  // The waiting row is added to the first page alone; the second must equal what was read before,
  // or the planting would show twice.
  EXPECT_EQ(loop.await(repository->page("crop-cycles", secondPage)), before);

  // The harvest points at its planting by the temporary id, the one id known so far. The replay
  // has to swap it for the server's id before sending.
  json harvest{{"crop_cycle", plantingId}, {"quantity", 120}};
  json harvestShown{{"crop_cycle_name", "Maize 2026"}};
  const std::int64_t harvestId = loop.await(repository->create("harvests", std::move(harvest), std::move(harvestShown)))["id"];
  // Temporary ids count downwards, so the later record has the lower id.
  EXPECT_LT(harvestId, plantingId);

  // Back in reach: the harvests of the waiting planting show without asking the server.
  server.setReachable(true);
  connectivity().markReachable();
  const AgriPage harvests = loop.await(repository->page("harvests", {{"crop_cycle", plantingId}, {"page", 1}}));
  ASSERT_EQ(harvests.rows.size(), 1u);
  EXPECT_EQ(harvests.rows[0]["id"], harvestId);
  // No GET is served for harvests, and this list would hold a POST too. Its being empty shows that
  // the page was not asked for and that the harvest has not been replayed yet.
  EXPECT_TRUE(server.requestsTo("/api/verticals/agribusiness/harvests/").empty());

  // The planting has to go out before the harvest, because the harvest's body needs the id 501
  // that the answer to the first request brings.
  loop.await(SyncService::instance().syncPendingActions());
  EXPECT_EQ(plantingsCreated.load(), 1);
  EXPECT_EQ(loop.await(OfflineIds::resolve(plantingId)), 501);
  EXPECT_EQ(loop.await(OfflineIds::resolve(harvestId)), 777);
  const auto sentHarvests = server.requestsTo("/api/verticals/agribusiness/harvests/");
  ASSERT_EQ(sentHarvests.size(), 1u);
  // "crop_cycle" now holds 501 in place of the negative id, and the display name given at the save
  // is missing from the body.
  EXPECT_EQ(json::parse(sentHarvests[0].body), (json{{"crop_cycle", 501}, {"quantity", 120}}));
  EXPECT_FALSE(sentHarvests[0].header("X-Idempotency-Key").empty());
  EXPECT_TRUE(loop.await(OfflineStoreService::instance().getPendingOutbox()).empty());
  // A caller that still holds the temporary id is led to the server's record: the request goes to
  // crop-cycles/501/, the one single-record path served here.
  EXPECT_EQ(loop.await(repository->one("crop-cycles", plantingId)), (json{{"id", 501}, {"name", "Maize 2026"}}));
  // Once the planting is sent, its local document must be gone too, or it would go on showing
  // beside the server's own row.
  EXPECT_TRUE(loop.await(OfflineDocs::instance().all("farm:crop-cycles")).empty());
}

}  // namespace
