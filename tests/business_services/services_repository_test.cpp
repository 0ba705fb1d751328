// The services repository against the loopback server and a real database file: a filled local store
// answers without a request, an empty one asks the server (every page of a records list) and keeps its
// rows and the saved answers, and a server out of reach falls back to those answers; the page walk's stop
// rules, the category list and its two endpoints, and the dashboard.

#include "data/services/page_walk.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/repositories/modules/services_repository.hpp"
#include "data/services/offline_store_service.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

// The fixture the tests below share. Reads go through the repository; seeding and checking go
// around it, straight to the local store, the answer cache and the loopback server. That split
// lets a test tell where a result came from: a stored row, a saved answer or a request.
class ServicesRepositoryTest : public contract::ContractTest {
 protected:
  LocalBusinessServices& store() { return LocalDbService::instance().area<LocalBusinessServices>(); }
  // The insert is awaited, so the rows are in the database before the test's next line reads them.
  // A filled store changes what a later read does, so tests that want the server asked leave it
  // empty or search for text the stored rows lack.
  void storeRecords(std::vector<json> rows) { loop.await(store().insertServiceRecordModels(std::move(rows))); }
  void storeServices(std::vector<json> rows) { loop.await(store().insertBusinessServiceModels(std::move(rows))); }
  // Gives the data of a saved answer, or nullopt when nothing is saved under the key. Keys are
  // compared as exact text: a prefix, the list's name, then the query as JSON with its names in
  // alphabetical order and filters that were not given left out. The page size in the key is part
  // of the match.
  std::optional<json> entry(const std::string& key) {
    auto found = loop.await(OfflineStoreService::instance().getCache(key));
    if (!found) return std::nullopt;
    return found->data;
  }
  void putEntry(const std::string& key, json data) { loop.await(OfflineStoreService::instance().putCache(key, std::move(data))); }
  // Counts requests to any path, so a zero proves that no read since the start of the test asked
  // the server for anything.
  std::size_t requestCount() { return server.requests().size(); }
  // Requests go to a port that refuses them.
  void goOutOfReach() {
    // Starting a server yields a port that was free a moment ago, and stopping it leaves nobody
    // listening there. The address is read before the stop. The fixture's own server keeps running
    // but is no longer the one the repository asks.
    testsupport::LoopbackServer closed;
    const std::string url = closed.url();
    closed.stop();
    ApiEndpoints::setBaseUrl(url);
  }

  // Keeps the order of the models, so comparing the result with a list of ids checks the sorting
  // as well as the content.
  template <typename T>
  static std::vector<std::int64_t> ids(const std::vector<T>& models) {
    std::vector<std::int64_t> found;
    for (const auto& model : models) found.push_back(model.id);
    return found;
  }
  // Builds rows that hold nothing but an id, counted up from first: rowsFrom(201, 200) gives 201
  // to 400. With no text in them, these rows match no search in the local store.
  static std::vector<json> rowsFrom(int first, int count) {
    std::vector<json> rows;
    for (int i = 0; i < count; ++i) rows.push_back({{"id", first + i}});
    return rows;
  }

  // GoogleTest builds a new fixture for each test, so each one starts with a new repository. The
  // store and the cache are reached through shared instances instead, which is why the helpers
  // above can fill them without it.
  ServicesRepository repository;
};

TEST_F(ServicesRepositoryTest, AFilledStoreAnswersEveryReadWithoutARequest) {
  storeRecords({{{"id", 1}, {"service_name", "Hair cut"}, {"status", "completed"}},
                {{"id", 2}, {"customer_name", "Ana"}, {"notes", "hair wash"}, {"status", "scheduled"}},
                {{"id", 3}, {"service_name", "Nails"}}});
  storeServices({{{"id", 5}, {"name", "Massage"}, {"category", "Spa "}}, {{"id", 6}, {"name", "Cut"}, {"category", "Hair"}}});

  // The search is trimmed and ignores case: " HAIR" finds record 1 by its service name and record
  // 2 by its notes, while Nails drops out. These rows carry no dates and come back with the
  // highest id first.
  EXPECT_EQ(ids(loop.await(repository.getServiceRecords(1, std::string(" HAIR"), std::nullopt))),
            (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(ids(loop.await(repository.getServiceRecords(1))), (std::vector<std::int64_t>{3, 2, 1}));
  // Past the end of the stored list: the list ends, no page of the server is mixed in.
  EXPECT_TRUE(loop.await(repository.getServiceRecords(2)).empty());
  // Services are ordered by name, not by id: Cut (6) comes before Massage (5).
  EXPECT_EQ(ids(loop.await(repository.getServices())), (std::vector<std::int64_t>{6, 5}));
  EXPECT_EQ(requestCount(), 0u);

  // With the device marked offline the categories have to be built from what it holds. Seven
  // built-in ones plus Spa and Hair, taken from the two stored services, make the nine expected
  // below.
  connectivity().markOffline();
  const auto categories = loop.await(repository.getServiceCategories());
  EXPECT_EQ(requestCount(), 0u);
  ASSERT_EQ(categories.size(), 9u);
  EXPECT_EQ(categories.front().name, "General");
  const auto spa = std::find_if(categories.begin(), categories.end(), [](const auto& c) { return c.name == "Spa"; });
  ASSERT_NE(spa, categories.end());
  // A category known only by a name on a stored service has no server id, so it gets one below
  // zero, apart from the positive ids the server's rows have in these tests. The stored "Spa " is
  // trimmed first, otherwise the lookup by "Spa" would find nothing.
  EXPECT_LT(spa->id, 0);
  EXPECT_EQ(spa->code, "SPA");
  // The same name gives the same id every time.
  EXPECT_EQ(loop.await(repository.getServiceCategories()), categories);
}

TEST_F(ServicesRepositoryTest, AnEmptyStoreTakesTheServersRowsAndSavesTheAnswer) {
  answer("GET", "/api/service-records/", 200,
         {{"results", {{{"id", 7}, {"service_name", "Cut"}, {"completed_at", "2026-01-02T10:00:00Z"}}, {{"id", 8}}}}});
  answer("GET", "/api/services/", 200, {{"data", {{"items", {{{"id", 4}, {"name", "Wash"}}, "not a row"}}}}});

  // The rows come back in the server's order, 7 then 8. Read from the store they would be 8 then
  // 7, so the order shows that this result is the server's answer.
  EXPECT_EQ(ids(loop.await(repository.getServiceRecords(1))), (std::vector<std::int64_t>{7, 8}));
  // The walk asks for 200 rows a page, yet the answer is saved under a page size of 20, the size
  // of the page the caller reads. The two numbers are separate: changing the request size must
  // leave the key alone, or answers saved earlier are no longer found.
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"page=1", "page_size=200"}));
  EXPECT_TRUE(loop.await(store().getServiceRecordModel(8)));
  const auto saved = entry("acme:services.records:{\"page\":1,\"page_size\":20}");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 2u);

  // The rows are found two levels down, under data and items, and the text among them is dropped.
  // Here the page size of the request and that of the key are both 100.
  EXPECT_EQ(ids(loop.await(repository.getServices(true))), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"is_active=true", "page=1", "page_size=100"}));
  // What is saved is the list of extracted rows, without the envelope around it and without the
  // entry that was no row.
  EXPECT_EQ(entry("acme:services.catalog:{\"is_active\":true,\"page\":1,\"page_size\":100}"),
            json::array({{{"id", 4}, {"name", "Wash"}}}));
}

// The saved rows are shown as they were saved and never stored: a download may have pruned what they name
// since, and the local copy would hold it again.
TEST_F(ServicesRepositoryTest, OutOfReachTheSavedRowsServeAndWithoutThemAnEmptyList) {
  // The key holds the status as "completed" while the read below passes it with blanks around it.
  // The filter therefore has to be trimmed before the key is built, or this entry would be missed.
  putEntry("acme:services.records:{\"page\":1,\"page_size\":20,\"status\":\"completed\"}",
           json::array({{{"id", 3}, {"status", "completed"}}, {{"id", 4}, {"status", "completed"}}}));
  putEntry("acme:services.catalog:{\"is_active\":false,\"page\":1,\"page_size\":100}",
           json::array({{{"id", 9}, {"name", "Pruned since"}, {"is_active", false}}}));
  goOutOfReach();

  EXPECT_EQ(ids(loop.await(repository.getServiceRecords(1, std::nullopt, std::string(" completed ")))),
            (std::vector<std::int64_t>{3, 4}));
  EXPECT_FALSE(loop.await(store().getServiceRecordModel(3)));
  // The failed read leaves the device marked offline. Setting it back makes the next read start as
  // online and meet the closed port itself.
  connectivity().markReachable();
  EXPECT_EQ(ids(loop.await(repository.getServices(false))), (std::vector<std::int64_t>{9}));
  EXPECT_TRUE(loop.await(store().getBusinessServiceModels()).empty());

  connectivity().markReachable();
  // Without a filter the key has no is_active part, so the entry saved for inactive services does
  // not match. Nothing stored and nothing saved gives an empty list here, not a failure.
  EXPECT_TRUE(loop.await(repository.getServices()).empty());
  EXPECT_FALSE(loop.await(repository.isOnline()));
}

TEST_F(ServicesRepositoryTest, AnotherServerErrorFailsWithTheServersMessage) {
  answer("GET", "/api/service-records/", 500, {{"detail", "Service records are unavailable"}});
  answer("GET", "/api/services/", 400, {{"error", "Bad filter"}});
  // The server was reached and answered with an error, and nothing is saved. Unlike a server out
  // of reach, this does not end in an empty list: the read fails, with the message taken from
  // "detail" or from "error".
  EXPECT_EQ(failureOf(repository.getServiceRecords(1)), "Service records are unavailable");
  EXPECT_EQ(failureOf(repository.getServices(false)), "Bad filter");
}

// A list answered with something that holds no list ("results": 5, a text under "data") is no list of none:
// the saved rows serve and stay as they were, and without them the read fails with the invalid-answer
// sentence.
TEST_F(ServicesRepositoryTest, AnAnswerThatHoldsNoListFailsAndLeavesTheSavedRows) {
  const std::string savedRecords = "acme:services.records:{\"page\":1,\"page_size\":20}";
  const json rows = json::array({{{"id", 3}}, {{"id", 4}}});
  for (const json& body : {json{{"results", 5}}, json{{"data", "none"}}}) {
    SCOPED_TRACE(body.dump());
    // The entry is written anew for each body, so the second round does not lean on the first. The
    // store has to stay empty too: had the saved rows been stored, the second read would come from
    // there, as 4 then 3.
    putEntry(savedRecords, rows);
    answer("GET", "/api/service-records/", 200, body);
    answer("GET", "/api/services/", 200, body);
    EXPECT_EQ(ids(loop.await(repository.getServiceRecords(1))), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(entry(savedRecords), rows);
    EXPECT_EQ(failureOf(repository.getServices(true)), "The server returned an invalid response. Please try again.");
    EXPECT_FALSE(entry("acme:services.catalog:{\"is_active\":true,\"page\":1,\"page_size\":100}"));
  }
}

TEST_F(ServicesRepositoryTest, ThePageWalkStopsAsTheAnswersSay) {
  struct Case {
    // The search text names the case and also keeps the cases apart. It gives each its own saved
    // answer, and because the stored rows have no text to match, the local store finds nothing and
    // the server is asked again.
    const char* search;
    std::vector<json> pages;
    std::size_t requests;
    std::size_t rows;
  };
  // "full" has no link and no count: two pages of 200 lead on and the page of 3 ends it, 403 rows.
  // "counted" stops when 200 + 200 + 50 reaches 450, before the fourth page. "next" stops at an
  // empty page although that page links to a third. "blank-next" treats the blank link as none and
  // then finds its 3 rows equal to the count, which is sent as text.
  const std::vector<Case> cases{
      {"full", {{{"results", rowsFrom(1, 200)}}, {{"results", rowsFrom(201, 200)}}, {{"results", rowsFrom(401, 3)}}}, 3, 403},
      {"counted", {{{"count", 450}, {"results", rowsFrom(1001, 200)}}, {{"count", 450}, {"results", rowsFrom(1201, 200)}},
                   {{"count", 450}, {"results", rowsFrom(1401, 50)}}, {{"count", 450}, {"results", rowsFrom(1500, 1)}}},
       3, 450},
      {"next", {{{"next", "?page=2"}, {"results", rowsFrom(2001, 5)}}, {{"next", "?page=3"}, {"results", json::array()}},
                {{"results", rowsFrom(2009, 1)}}},
       2, 5},
      {"blank-next", {{{"next", "  "}, {"count", "3"}, {"results", rowsFrom(3001, 3)}}, {{"results", rowsFrom(3009, 1)}}}, 1, 3},
  };
  // Each case uses ids from its own thousand: 1 to 403, then from 1001, 2001 and 3001. Rows stay
  // in the table between cases, so the window above base is what separates them. A new case needs
  // ids that fit its place in the list.
  std::int64_t base = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    // The case is held by reference, which works because the read is awaited within the same round
    // of the loop.
    script([&c](const httplib::Request& request) -> std::optional<Answer> {
      const auto page = static_cast<std::size_t>(std::stoi(request.get_param_value("page")));
      // Pages past the scripted ones are answered with an empty list, so a walk that goes too far
      // shows up as a wrong request count and not as a read beyond the vector.
      if (page > c.pages.size()) return Answer{200, {{"results", json::array()}}};
      return Answer{200, c.pages[page - 1]};
    });
    // The server keeps its requests across the cases, so each one is measured as a difference.
    const std::size_t before = server.requestsTo("/api/service-records/").size();
    loop.await(repository.getServiceRecords(1, std::string(c.search), std::nullopt));
    EXPECT_EQ(server.requestsTo("/api/service-records/").size() - before, c.requests);
    // The table is counted directly because the read hands back one page. The count shows that the
    // rows of the walk's later pages were stored as well.
    const auto stored = loop.await(LocalDbService::instance().database().customSelect(
        "SELECT COUNT(*) AS n FROM service_records WHERE id > " + std::to_string(base) + " AND id <= " +
        std::to_string(base + 1000)));
    EXPECT_EQ(stored[0]["n"].asInteger(), static_cast<std::int64_t>(c.rows));
    // The saved answer of page 1 holds that page's rows.
    const auto saved = entry("acme:services.records:{\"page\":1,\"page_size\":20,\"search\":\"" + std::string(c.search) + "\"}");
    ASSERT_TRUE(saved);
    // The saved answer is cut to the caller's page size: 20 of the 403 rows for "full", but all 5
    // for "next" and all 3 for "blank-next".
    EXPECT_EQ(saved->size(), std::min<std::size_t>(c.rows, 20));
    base += 1000;
  }
}

// These checks call static and free functions, so they need no fixture, server or database.
TEST(ServicesAnswers, RowsAndNextPagesOfAnswerBodies) {
  // Entries that are no objects are not counted, so the first list of four gives 2. An empty
  // "results" does not end the search: the two rows under "records" are still found. Text, bare or
  // under "data", gives no rows.
  const std::vector<std::pair<json, std::size_t>> rows{
      {json::array({{{"id", 1}}, 2, "x", {{"id", 3}}}), 2},
      {{{"data", {{"items", {{{"id", 1}}}}}}}, 1},
      {{{"results", json::array()}, {"records", {{{"id", 1}}, {{"id", 2}}}}}, 2},
      {{{"services", {{"results", {{{"id", 1}}}}}}}, 1},
      {{{"data", "text"}}, 0},
      {"rows", 0},
  };
  for (const auto& [body, count] : rows) EXPECT_EQ(ServicesRepository::_extractRows(body).size(), count) << body.dump();

  // The walk's reading of a next page: a link, else a count, else a full page of 200.
  struct Next {
    // soFar counts the rows of the whole walk including this page, onPage those of this page
    // alone. A count in the body is held against the first, the full-page rule against the second.
    json body;
    std::size_t soFar;
    std::size_t onPage;
    bool expected;
  };
  // A bare array has no further page, even with 200 rows. A blank link falls through to the count,
  // but a null link ends the walk even on a full page. Counts may come as text, and fractions are
  // dropped: 9.7 with 9 rows read means done. With neither link nor count, 200 rows lead on and
  // 199 do not.
  const std::vector<Next> next{
      {json::array(), 200, 200, false},
      {{{"next", "/api/x/?page=2"}}, 1, 1, true},
      {{{"next", " "}, {"count", 10}}, 5, 5, true},
      {{{"count", 10}}, 10, 10, false},
      {{{"total", "12"}}, 10, 10, true},
      {{{"total_count", 9.7}}, 9, 9, false},
      {json::object(), 400, 200, true},
      {json::object(), 0, 0, false},
      {json::object(), 199, 199, false},
      {{{"next", nullptr}}, 400, 200, false},
      {{{"links", {{"next", "/api/x/?page=3"}}}}, 4, 2, true},
      {{{"data", {{"links", {{"next", nullptr}}}}}}, 200, 200, false},
  };
  for (const auto& c : next) {
    EXPECT_EQ(pageHasNext(c.body, c.soFar, c.onPage, 200), c.expected) << c.body.dump() << c.soFar;
  }

  // "data" holds a number, so it is passed over and the object under "result" is taken.
  EXPECT_EQ(ServicesRepository::_extractObject({{"result", {{"id", 2}}}, {"data", 1}}), json({{"id", 2}}));
  // A body with an id of its own is already the object asked for. Unwrapping "invoice" here would
  // give id 2, the wrong record.
  EXPECT_EQ(ServicesRepository::_extractObject({{"invoice", {{"id", 2}}}, {"id", 1}}).at("id"), 1);
  // A run of blanks and signs becomes one underscore, with none at the ends: " & " turns into a
  // single "_" and the closing "!" vanishes. When no letter or digit is left, the second argument
  // is the result.
  EXPECT_EQ(ServicesRepository::_codeFromName("  Hair cut & wash!"), "HAIR_CUT_WASH");
  EXPECT_EQ(ServicesRepository::_codeFromName("&&", "SERVICE_CATEGORY"), "SERVICE_CATEGORY");
}

TEST(ServicesAnswers, CategoryListFromTheDefaultsAndTheRows) {
  using Listed = std::vector<std::pair<std::int64_t, std::string>>;
  struct Case {
    const char* name;
    std::vector<json> rows;
    Listed expected;
  };
  // Labour (-5) standing before Maintenance (-4) shows that names decide the order, not ids. In
  // the last case "spa" and " Spa" are one category once trimmed and compared without case, so id
  // 2 replaces id 1. "arts" comes from "title" and sorts before Consultation; plain byte order
  // would put it after the capitals.
  const std::vector<Case> cases{
      {"the defaults, General first and the rest by name",
       {},
       {{0, "General"}, {-1, "Consultation"}, {-2, "Delivery"}, {-3, "Installation"}, {-5, "Labour"}, {-4, "Maintenance"},
        {-6, "Professional"}}},
      {"a server General replaces the built-in one and stays first; an inactive Delivery is skipped",
       {{{"id", 9}, {"name", "General"}}, {{"id", 4}, {"name", "Delivery"}, {"is_active", false}}},
       {{9, "General"}, {-1, "Consultation"}, {-2, "Delivery"}, {-3, "Installation"}, {-5, "Labour"}, {-4, "Maintenance"},
        {-6, "Professional"}}},
      {"the later of two names that differ in case wins; a blank name reads as General; lower case sorts as upper",
       {{{"id", 1}, {"name", "spa"}}, {{"id", 3}, {"name", "  "}}, {{"id", 2}, {"name", " Spa"}}, {{"id", 5}, {"title", "arts"}}},
       {{3, "General"}, {5, "arts"}, {-1, "Consultation"}, {-2, "Delivery"}, {-3, "Installation"}, {-5, "Labour"},
        {-4, "Maintenance"}, {-6, "Professional"}, {2, "Spa"}}},
  };
  for (const auto& c : cases) {
    Listed got;
    for (const auto& category : ServicesRepository::_categoriesFromRows(c.rows)) got.emplace_back(category.id, category.name);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(ServicesRepositoryTest, CategoriesTryTheSecondPathAndNeverFail) {
  answer("GET", "/api/services/categories/", 404, {{"detail", "Not found."}});
  answer("GET", "/api/service-categories/", 200, {{"results", {{{"id", 12}, {"name", "Spa"}}}}});
  auto categories = loop.await(repository.getServiceCategories());
  // The seven built-in categories plus Spa. The 404 on the first path is not reported; it leads to
  // the second path.
  EXPECT_EQ(categories.size(), 8u);
  EXPECT_EQ(server.requestsTo("/api/service-categories/").size(), 1u);
  // The server's row alone is saved. The built-in categories are added on each read, so they never
  // enter the saved answer.
  EXPECT_EQ(entry("acme:services.categories"), json::array({{{"id", 12}, {"name", "Spa"}}}));

  answer("GET", "/api/service-categories/", 503, {{"detail", "Down"}});
  // A refresh passes the failure on, while the list read below hides it and falls back.
  EXPECT_EQ(failureOf(repository.refreshFromServer()), "Down");
  connectivity().markReachable();
  // The saved rows stand in: Spa from the saved answer, next to the defaults.
  categories = loop.await(repository.getServiceCategories());
  EXPECT_EQ(categories.size(), 8u);
  // Id 12 can only come from the saved row, since a category built from a bare name has an id
  // below zero.
  EXPECT_TRUE(std::any_of(categories.begin(), categories.end(), [](const auto& c) { return c.id == 12; }));
}

TEST_F(ServicesRepositoryTest, TheDashboardAsksTheServerWhileOnlineAndFallsBackToTheDevicesFigures) {
  // The figures sit under "data" and the revenue comes as text; both forms have to be read.
  answer("GET", "/api/services/dashboard/", 200, {{"data", {{"active_services", 4}, {"revenue_today", "120.5"}}}});
  const auto served = loop.await(repository.getDashboardSummary());
  EXPECT_EQ(served.activeServices, 4);
  EXPECT_DOUBLE_EQ(served.revenueToday, 120.5);

  // An answer that is no object: the saved answer, which it does not replace.
  answer("GET", "/api/services/dashboard/", 200, "oops");
  EXPECT_EQ(loop.await(repository.getDashboardSummary()), served);
  goOutOfReach();
  // Nothing stored: the saved answer.
  EXPECT_EQ(loop.await(repository.getDashboardSummary()), served);
  // A stored service: the figures of the device.
  storeServices({{{"id", 1}, {"name", "Cut"}}});
  connectivity().markReachable();
  const auto local = loop.await(repository.getDashboardSummary());
  EXPECT_EQ(local.activeServices, 1);
  EXPECT_EQ(local.topServices.size(), 1u);
  EXPECT_EQ(loop.await(repository.getDashboardSummary()), local);  // offline now
}

TEST_F(ServicesRepositoryTest, ARefreshReloadsEveryListAndTheDashboard) {
  // The script answers the records list by page and returns nullopt for other paths, which leaves
  // them to the fixed answers below. Page 1 is full with 200 rows, so the walk goes on to page 2
  // and its 2 rows: 202 in the store.
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.path == "/api/service-records/" && request.get_param_value("page") == "1") {
      return Answer{200, {{"results", rowsFrom(1, 200)}}};
    }
    if (request.path == "/api/service-records/") return Answer{200, {{"results", rowsFrom(201, 2)}}};
    return std::nullopt;
  });
  answer("GET", "/api/services/categories/", 200, json::array({{{"id", 3}, {"name", "Spa"}}}));
  answer("GET", "/api/services/", 200, {{"results", {{{"id", 1}, {"name", "Cut"}}}}});
  answer("GET", "/api/services/dashboard/", 200, {{"active_services", 1}});
  loop.await(repository.refreshFromServer());
  EXPECT_EQ(loop.await(repository.getCachedServiceRecords()).size(), 202u);
  EXPECT_EQ(loop.await(repository.getCachedServices()).size(), 1u);
  // A refresh saves the records under a page size of 100, not the 20 of an ordinary read, and cuts
  // the entry to match: 100 of the 202 rows.
  EXPECT_EQ(entry("acme:services.records:{\"page\":1,\"page_size\":100}")->size(), 100u);
  EXPECT_EQ(entry("acme:services.catalog:{\"page\":1,\"page_size\":100}")->size(), 1u);
  EXPECT_EQ(entry("acme:services.dashboard"), json({{"active_services", 1}}));

  // Refreshed with a dashboard that is no object, the figures saved before stay.
  for (const json& body : {json::array({{{"active_services", 9}}}), json("oops")}) {
    SCOPED_TRACE(body.dump());
    answer("GET", "/api/services/dashboard/", 200, body);
    loop.await(repository.refreshFromServer());
    EXPECT_EQ(entry("acme:services.dashboard"), json({{"active_services", 1}}));
  }
}

}  // namespace
