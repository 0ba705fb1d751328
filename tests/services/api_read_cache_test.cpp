// Saved reads: names, covered areas, serving when the server cannot be reached, and clearing.
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "data/repositories/modules/module_calls.hpp"
#include "data/services/page_walk.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::FailureKind;
using net::Method;

class ReadCacheTest : public ServicesTest {
 protected:
  ReadCacheTest() {
    signIn("acme");
    connectivity().markReachable();
  }
  std::size_t savedFiles() {
    std::size_t count = 0;
    std::error_code ignored;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "saved_reads", ignored)) ++count;
    return count;
  }
  void waitForFiles(std::size_t) { loop.await(ApiReadCache::instance().whenSaved()); }
};

TEST_F(ReadCacheTest, NamesAndCoveredAreas) {
  const auto a = ApiReadCache::nameFor("acme", "/api/x/", {{"page", 2}, {"search", "x"}});
  json reordered = json::object();
  reordered["search"] = "x";
  reordered["page"] = 2;
  EXPECT_EQ(a, ApiReadCache::nameFor("acme", "/api/x/", reordered));
  EXPECT_EQ(a, "92a53f49f2a3e10c4723f886ab5872579525576f");  // SHA-1 of "acme|/api/x/|page=2&search=x"
  EXPECT_NE(a, ApiReadCache::nameFor("shop", "/api/x/", reordered));
  EXPECT_NE(a, ApiReadCache::nameFor("acme", "https://api.example/api/x/", reordered));

  for (const char* excluded : {"/api/service-records/", "/api/service-categories/", "/api/dashboardsummary",
                               "/api/products/1/", "https://h/api/orders/?page=1", "/api/verticals/pharmacy/drugs/",
                               "/api/accounting/budget-check/"}) {
    EXPECT_FALSE(ApiReadCache::covers(excluded)) << excluded;
  }
  for (const char* covered : {"/api/accounting/accounts/", "/api/verticals/restaurant/tables/", "/api/production/batches/",
                              "https://h/api/accounting/accounts/"}) {
    EXPECT_TRUE(ApiReadCache::covers(covered)) << covered;
  }
}

TEST_F(ReadCacheTest, SavedCopyIsServedWhenKnownOfflineAndNotOtherwise) {
  auto& accounts = http->on(Method::get, "/api/accounting/accounts/");
  // Keys out of sorted order: the answer and its saved copy keep the server's order.
  const std::string body = R"({"results":[1,2],"count":2})";
  accounts.replyText(200, body, {{"Content-Type", "application/json"}});
  auto live = loop.await(api().get("/api/accounting/accounts/"));
  EXPECT_FALSE(live.fromSavedCopy);
  EXPECT_EQ(live.data.dump(), body);
  waitForFiles(1);

  // Online: the server answers, even when it fails with a status that is not about reachability.
  http->on(Method::get, "/api/accounting/accounts/").reply(500, {{"detail", "Broken"}});
  EXPECT_EQ(failureOf(api().get("/api/accounting/accounts/")), "Broken");

  // Known offline: the copy is served without asking the server.
  loop.await(connectivity().setManualOfflineMode(true));
  const auto sent = http->requestsTo("/api/accounting/accounts/").size();
  auto served = loop.await(api().get("/api/accounting/accounts/"));
  EXPECT_TRUE(served.fromSavedCopy);
  EXPECT_EQ(served.data.dump(), body);
  EXPECT_EQ(http->requestsTo("/api/accounting/accounts/").size(), sent);
  EXPECT_TRUE(ApiReadCache::instance().servedAt());

  // Known offline without a copy: the request is still sent.
  http->on(Method::get, "/api/expenses/expenses/").reply(200, json::array());
  loop.await(api().get("/api/expenses/expenses/"));
  EXPECT_EQ(http->requestsTo("/api/expenses/expenses/").size(), 1u);
}

// Working offline, a step the server took makes the saved copies of its list and its record out of date:
// they are asked of the server once, and a read beside them, or after a refusal, is served as saved.
TEST_F(ReadCacheTest, AWriteTheServerTookSendsTheReadsItChangedToTheServerWhileKnownOffline) {
  const std::string list = "/api/verticals/logistics/delivery-orders/";
  const std::string record = "/api/verticals/logistics/delivery-orders/7/";
  const std::string beside = "/api/verticals/logistics/vehicles/";
  http->on(Method::get, list).reply(200, json::array({{{"id", 7}, {"status", "assigned"}}}));
  http->on(Method::get, record).reply(200, {{"id", 7}, {"status", "assigned"}});
  http->on(Method::get, beside).reply(200, json::array({{{"id", 3}}}));
  for (const std::string& path : {list, record, beside}) loop.await(api().get(path));
  waitForFiles(3);
  loop.await(connectivity().setManualOfflineMode(true));

  http->on(Method::post, "/api/verticals/logistics/delivery-orders/7/pickup/").reply(200, {{"id", 7}, {"status", "picked_up"}});
  loop.await(api().post("/api/verticals/logistics/delivery-orders/7/pickup/", json::object()));
  http->on(Method::get, list).reply(200, json::array({{{"id", 7}, {"status", "picked_up"}}}));
  http->on(Method::get, record).reply(200, {{"id", 7}, {"status", "picked_up"}});
  for (const std::string& path : {list, record}) {
    SCOPED_TRACE(path);
    const auto read = loop.await(api().get(path));
    EXPECT_FALSE(read.fromSavedCopy);
    EXPECT_EQ(http->requestsTo(path).size(), 2u);
    // Answered, it is served as saved again.
    EXPECT_TRUE(loop.await(api().get(path)).fromSavedCopy);
    EXPECT_EQ(http->requestsTo(path).size(), 2u);
  }
  EXPECT_TRUE(loop.await(api().get(beside)).fromSavedCopy);
  EXPECT_EQ(http->requestsTo(beside).size(), 1u);

  // A refused step changed nothing.
  http->on(Method::post, "/api/verticals/logistics/delivery-orders/7/deliver/").reply(409, {{"detail", "Not in transit."}});
  EXPECT_EQ(failureOf(api().post("/api/verticals/logistics/delivery-orders/7/deliver/", json::object())), "Not in transit.");
  EXPECT_TRUE(loop.await(api().get(list)).fromSavedCopy);
  EXPECT_EQ(http->requestsTo(list).size(), 2u);
}

TEST_F(ReadCacheTest, UnreachableServerServesTheCopyOrSaysThereIsNone) {
  auto& accounts = http->on(Method::get, "/api/accounting/accounts/");
  accounts.reply(200, {{"count", 3}});
  loop.await(api().get("/api/accounting/accounts/"));
  waitForFiles(1);

  http->on(Method::get, "/api/accounting/accounts/").reply(503, {{"detail", "Down"}});
  EXPECT_EQ(loop.await(api().get("/api/accounting/accounts/")).data, (json{{"count", 3}}));
  EXPECT_FALSE(connectivity().isConnected());  // the cache marked the device offline

  connectivity().markReachable();
  http->on(Method::get, "/api/expenses/expenses/").fail(FailureKind::connectionError);
  EXPECT_EQ(failureOf(api().get("/api/expenses/expenses/")),
            "Could not reach the Tavrin server. Check your connection and try again. This page has not been opened on "
            "this device yet, so there is no saved copy to show.");
  // Excluded areas keep the plain message.
  http->on(Method::get, "/api/products/").fail(FailureKind::connectionError);
  EXPECT_EQ(failureOf(api().get("/api/products/")),
            "Could not reach the Tavrin server. Check your connection and try again.");
}

// A success its reader refuses fails the read and is never saved over the good copy, which the next read
// with the server out of reach shows: the rows of a list, a record, the pages of a walk.
TEST_F(ReadCacheTest, AnAnswerItsReaderRefusesFailsTheReadAndLeavesTheGoodCopyForOffline) {
  using Read = std::function<json(const std::string&)>;
  const Read rows = [this](const std::string& path) { return json(loop.await(getRows(api(), path))); };
  const Read record = [this](const std::string& path) { return loop.await(getObject(api(), path)); };
  const Read pages = [this](const std::string& path) {
    PageWalk walk{.path = path};
    return json(loop.await(walkPages(std::move(walk))).rows);
  };
  struct Case {
    const char* what;
    Read read;
    json good;
    std::string malformed;
  };
  const json list = json::array({{{"id", 1}, {"name", "Window"}}});
  const json one = {{"id", 1}, {"name", "Window"}};
  const std::vector<Case> cases{
      {"rows: an object without its list", rows, list, R"({"detail": "Rebuilding."})"},
      {"rows: a null list", rows, list, R"({"results": null})"},
      {"rows: a count alone", rows, list, R"({"count": 3})"},
      {"a record: a list", record, one, R"([{"id": 2}])"},
      {"pages: a page without its list", pages, {{"count", 1}, {"results", list}}, R"({"count": 1, "results": null})"},
  };
  const std::string path = "/api/verticals/restaurant/tables/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connectivity().markReachable();
    http->on(Method::get, path).reply(200, c.good);
    const json first = c.read(path);
    loop.await(ApiReadCache::instance().whenSaved());
    http->on(Method::get, path).replyText(200, c.malformed, {{"Content-Type", "application/json"}});
    EXPECT_THROW(c.read(path), JsonReadError);
    loop.await(ApiReadCache::instance().whenSaved());
    http->on(Method::get, path).fail(FailureKind::connectionError);
    EXPECT_EQ(c.read(path), first);
    EXPECT_TRUE(ApiReadCache::instance().servedAt());
  }
}

TEST_F(ReadCacheTest, OnlyObjectsAndListsWithinTheLimitAreSaved) {
  http->on(Method::get, "/api/notes/").replyText(200, "\"just text\"", {{"Content-Type", "application/json"}});
  EXPECT_EQ(loop.await(api().get("/api/notes/")).data, "just text");
  http->on(Method::get, "/api/big/").reply(200, {{"page", 1}});
  loop.await(api().get("/api/big/"));
  waitForFiles(1);
  EXPECT_EQ(savedFiles(), 1u);  // the text answer was not saved

  // The saved form of {"at": …, "data": {"v": "…"}} is 43 characters beside the text.
  const std::string at = "2000-01-01T00:00:00.000";
  const std::size_t overhead = json{{"at", at}, {"data", {{"v", ""}}}}.dump().size();
  http->on(Method::get, "/api/big/").reply(200, {{"v", std::string(ApiReadCache::kLargestCopy + 1 - overhead, 'x')}});
  loop.await(api().get("/api/big/"));
  loop.await(connectivity().setManualOfflineMode(true));
  EXPECT_EQ(loop.await(api().get("/api/big/")).data, (json{{"page", 1}}));  // the earlier copy stands
}

// A read that takes the answer's bytes as they came is saved when they hold a JSON object or list, and its
// copy is given back as that text; bytes that hold none (a file) keep the copy saved before.
TEST_F(ReadCacheTest, ARawReadOfJsonIsSavedAndServedAsItsText) {
  auto raw = [] {
    ApiCall call;
    call.options.rawBody = true;
    return call;
  };
  const std::string list = R"({"results":[{"id":1,"status":"planned"}],"count":1})";
  http->on(Method::get, "/api/verticals/bakery/batches/").replyText(200, list, {{"Content-Type", "application/json"}});
  EXPECT_EQ(loop.await(api().get("/api/verticals/bakery/batches/", raw())).data, list);
  http->on(Method::get, "/api/payroll/pay-runs/4/export/").replyText(200, "%PDF-1.7 not json", {{"Content-Type", "application/pdf"}});
  loop.await(api().get("/api/payroll/pay-runs/4/export/", raw()));
  waitForFiles(1);
  EXPECT_EQ(savedFiles(), 1u);  // the file's bytes were not saved

  http->on(Method::get, "/api/verticals/bakery/batches/").fail(FailureKind::connectionError);
  const auto served = loop.await(api().get("/api/verticals/bakery/batches/", raw()));
  EXPECT_TRUE(served.fromSavedCopy);
  EXPECT_EQ(served.data, list);
  EXPECT_TRUE(ApiReadCache::instance().servedAt());
  // The same request read parsed is given the copy parsed.
  EXPECT_EQ(loop.await(api().get("/api/verticals/bakery/batches/")).data, nlohmann::ordered_json::parse(list));

  // Another business never sees it.
  connectivity().markReachable();
  api().setTenantSchema("shop");
  http->on(Method::get, "/api/verticals/bakery/batches/").fail(FailureKind::connectionError);
  EXPECT_THAT(failureOf(api().get("/api/verticals/bakery/batches/", raw())), testing::HasSubstr("no saved copy to show"));
}

TEST_F(ReadCacheTest, ClearDeletesCopiesAndDiscardsReadsUnderWay) {
  auto& accounts = http->on(Method::get, "/api/accounting/accounts/");
  accounts.reply(200, {{"count", 1}});
  loop.await(api().get("/api/accounting/accounts/"));
  waitForFiles(1);

  http->on(Method::get, "/api/accounting/accounts/").reply(200, {{"count", 2}}).after(1s);
  auto waiting = api().get("/api/accounting/accounts/");
  loop.await(ApiReadCache::instance().clear());
  EXPECT_FALSE(std::filesystem::exists(folder / "saved_reads"));
  loop.advance(1s);
  EXPECT_EQ(loop.await(waiting).data, (json{{"count", 2}}));
  loop.await(ApiReadCache::instance().clear());  // drains the worker
  EXPECT_FALSE(std::filesystem::exists(folder / "saved_reads"));
}

// A read whose cache is replaced while it waits for the server ends with the server's answer and keeps
// nothing in the replaced cache's place, whether the server answers or cannot be reached.
TEST_F(ReadCacheTest, AReadWhoseCacheIsReplacedWhileItWaitsEndsWithoutIt) {
  http->on(Method::get, "/api/accounting/accounts/").reply(200, {{"count", 2}}).after(1s);
  auto answered = api().get("/api/accounting/accounts/");
  loop.runUntilIdle();  // the request is with the server
  ApiReadCache::reset(folder / "other");
  loop.advance(1s);
  EXPECT_EQ(loop.await(answered).data, (json{{"count", 2}}));

  http->on(Method::get, "/api/accounting/accounts/").fail(FailureKind::connectionError).after(1s);
  auto unreachable = api().get("/api/accounting/accounts/");
  loop.runUntilIdle();
  ApiReadCache::reset(folder / "third");
  loop.advance(1s);
  EXPECT_THROW(loop.await(unreachable), ApiException);
  std::error_code ignored;
  std::size_t saved = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "other", ignored)) ++saved;
  EXPECT_EQ(saved, 0u) << "the replaced cache's read was saved in the new one's place";
}

}  // namespace

namespace {

TEST_F(ReadCacheTest, TrimmingDropsTheOldestCopiesBeyondTheLimit) {
  ApiReadCache::reset(folder / "saved_reads", {.every = 3, .limit = 2500});
  const std::string filler(1000, 'x');
  for (const char* path : {"/api/a/", "/api/b/", "/api/c/"}) {
    http->on(Method::get, path).reply(200, {{"v", filler}});
    loop.await(api().get(path));
    loop.await(ApiReadCache::instance().whenSaved());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // distinct modification times
  }
  EXPECT_EQ(savedFiles(), 2u);
  EXPECT_FALSE(std::filesystem::exists(folder / "saved_reads" / (ApiReadCache::nameFor("acme", "/api/a/", nullptr) + ".json")));
}

}  // namespace
