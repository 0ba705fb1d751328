// The catalogue lookups end to end: the server's lists downloaded by the sync service's registered
// datasets into a real local database file, and a unit created while the server is out of reach, queued
// with the key of its online attempt, replayed, and given its server id.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "data/database/daos/catalogue_lookups_dao.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/repositories/catalogue_lookups_repository.hpp"
#include "data/services/sync_registry.hpp"
#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Runs catalogue downloads and unit creation against a fake HTTP transport and checks the rows
// left in a tenant's local database. Tests script replies with http->on, start work through pull()
// or the repository, and read the result back through the DAO. Unit posts are also read from the
// transport's log, which shows what was sent and how often. The list replies are registered under
// this query, so the downloads are expected to ask for inactive entries too. The last test uses no
// fixture and checks only how a unit is read and written.
const net::QueryParameters kListQuery{{"page_size", "1000"}, {"include_inactive", "true"}};

class CatalogueLookupsTest : public ServicesTest {
 protected:
  // The realtime path gets its reply before the client is marked reachable, so a connection opened
  // from then on finds an answer. Running the loop until idle lets whatever that started finish
  // before the test body begins.
  CatalogueLookupsTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));  // the business's own file, as a session opens it
    http->on(Method::get, RealtimeService::kPath).replyStream();
    SyncService::reset();
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  ~CatalogueLookupsTest() override { endSyncing(loop); }

  CatalogueLookupsDao& dao() { return LocalDbService::instance().database().dao<CatalogueLookupsDao>(); }
  // Sorted, so expectations can list ids in ascending order whatever order the query returns.
  std::vector<std::int64_t> localUnitIds() {
    std::vector<std::int64_t> ids;
    for (const auto& row : loop.await(dao().call(&CatalogueLookupsDao::units))) ids.push_back(row.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<std::int64_t> localCategoryIds() {
    std::vector<std::int64_t> ids;
    for (const auto& row : loop.await(dao().call(&CatalogueLookupsDao::categories))) ids.push_back(row.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The code is built from the id (9 gives "c9"), so units stored under different ids never share
  // one.
  void storeUnit(std::int64_t id, std::string name) {
    std::vector<UnitsTableCompanion> rows{UnitsTableCompanion::insert(std::move(name), "c" + std::to_string(id),
                                                                      UnitsTableCompanion{.id = id})};
    loop.await(dao().call(&CatalogueLookupsDao::storeUnits, std::move(rows), std::optional<std::set<std::int64_t>>()));
  }
  // Returns normally even when datasets fail; their messages are then read from pullProblems().
  void pull() { loop.await(SyncService::instance().syncDataFromServer(true)); }
  // Downloads and creations use the same path, so the GETs are taken out of the copied log before
  // attempts are counted.
  std::vector<net::FakeTransport::SentRequest> unitPosts() const {
    auto sent = http->requestsTo(CatalogueLookupsRepository::kUnitsPath);
    std::erase_if(sent, [](const auto& request) { return request.request.method != Method::post; });
    return sent;
  }

  // Built before the fixture's constructor body runs, that is, before the sign-in and the opening
  // of the tenant file.
  CatalogueLookupsRepository repository;
};

TEST_F(CatalogueLookupsTest, ADownloadMirrorsBothListsAndPrunesOnlyAfterACompleteAnswer) {
  struct Case {
    const char* name;
    json units;
    std::vector<std::int64_t> kept;
  };
  const json listed = json::array({{{"id", 1}, {"name", "Piece"}, {"code", "pc"}},
                                   {{"id", 2}, {"name", "Box"}, {"code", "bx"}, {"is_active", false}}});
  // A bare array and a page whose next is null both count as complete, so the stale unit 9 goes. A
  // page with a next link proves nothing about ids it lacks, so 9 stays.
  const std::vector<Case> cases{
      {"a list", listed, {1, 2}},
      {"a last page", {{"results", listed}, {"next", nullptr}}, {1, 2}},
      {"a page with more to come", {{"results", listed}, {"next", "/api/products/units/?page=2"}}, {1, 2, 9}},
  };
  // Two entries here give no row: one has no id, the other is not an object. The text id "5" is
  // read as 5, and the nested parent object yields parent id 4.
  http->on(Method::get, CatalogueLookupsRepository::kCategoriesPath, kListQuery)
      .reply(200, {{"results", {{{"id", 4}, {"name", "Drinks"}}, {{"name", "No id"}}, "not an object",
                                {{"id", "5"}, {"name", "Tea"}, {"parent", {{"id", 4}}}}}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Planted anew each round, because a complete answer removes it.
    storeUnit(9, "Stale");
    http->on(Method::get, CatalogueLookupsRepository::kUnitsPath, kListQuery).reply(200, c.units);
    pull();
    EXPECT_EQ(localUnitIds(), c.kept);
    // The unusable category entries are skipped without being reported as a problem.
    EXPECT_TRUE(SyncService::instance().pullProblems().empty());
  }
  EXPECT_EQ(localCategoryIds(), (std::vector<std::int64_t>{4, 5}));
  const auto categories = loop.await(dao().call(&CatalogueLookupsDao::categories));
  const auto tea = std::find_if(categories.begin(), categories.end(), [](const auto& row) { return row.id == 5; });
  EXPECT_EQ(tea->parentId, 4);
  EXPECT_EQ(json::parse(tea->dataJson)["name"], "Tea");

  // The reads: only active units from the server, the local copy keeps the inactive one too.
  const auto active = loop.await(repository.getUnits());
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].name, "Piece");
  // Units 1 and 2, plus 9, which the incomplete last page left in place.
  EXPECT_EQ(loop.await(repository.getCachedUnits()).size(), 3u);
}

TEST_F(CatalogueLookupsTest, AFailingDatasetIsADownloadProblemAndTheOthersStillRun) {
  http->on(Method::get, CatalogueLookupsRepository::kCategoriesPath, kListQuery).reply(500, {{"detail", "down"}});
  http->on(Method::get, CatalogueLookupsRepository::kUnitsPath, kListQuery).reply(404, json::object());
  std::vector<std::string> ran;
  // The vector is declared before the registration and so outlives the lambda that writes to it
  // through a reference.
  const PullDatasetRegistration later{{.label = "Later", .order = 1000, .run = [&ran](PullPass) -> async::Task<void> {
                                         ran.push_back("later");
                                         co_return;
                                       }}};
  pull();
  const auto& problems = SyncService::instance().pullProblems();
  ASSERT_EQ(problems.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(problems[0].rfind("Categories: ", 0), 0u) << problems[0];
  EXPECT_EQ(problems[1], "Units: Failed to load units");
  EXPECT_EQ(ran, std::vector<std::string>{"later"});

  // With a cached unit the failed units download answers the cache instead.
  storeUnit(3, "Litre");
  const auto cached = loop.await(repository.getUnits());
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].name, "Litre");
}

TEST_F(CatalogueLookupsTest, AUnitMadeOutOfReachIsQueuedWithItsKeyReplayedAndGivenItsServerId) {
  http->on(Method::post, CatalogueLookupsRepository::kUnitsPath).fail(net::FailureKind::connectionError);
  UnitOfMeasurement draft;
  draft.name = "Crate";
  draft.code = "crt";
  draft.category = UnitCategory::packaging;
  const UnitOfMeasurement local = loop.await(repository.createUnit(draft));
  // A negative id marks a unit the server has not numbered yet. The check is fatal because the id
  // is dereferenced below.
  ASSERT_TRUE(local.id && *local.id < 0);
  EXPECT_EQ(localUnitIds(), std::vector<std::int64_t>{*local.id});
  const auto firstAttempt = unitPosts();
  ASSERT_EQ(firstAttempt.size(), 1u);
  // A missing header and an empty key both end up as "", so the one assertion covers both.
  const std::string key = firstAttempt[0].request.headers.get("X-Idempotency-Key").value_or("");
  ASSERT_FALSE(key.empty());

  // A complete units download meanwhile keeps the unit that waits in the outbox.
  http->on(Method::get, CatalogueLookupsRepository::kUnitsPath, kListQuery).reply(200, json::array());
  http->on(Method::get, CatalogueLookupsRepository::kCategoriesPath, kListQuery).reply(200, json::array());
  connectivity().markReachable();
  pull();
  EXPECT_EQ(localUnitIds(), std::vector<std::int64_t>{*local.id});

  http->on(Method::post, CatalogueLookupsRepository::kUnitsPath)
      .reply(201, {{"id", 42}, {"name", "Crate"}, {"code", "crt"}, {"category", "packaging"}});
  loop.await(SyncService::instance().syncPendingActions());
  const auto sent = unitPosts();
  // The failed online attempt and exactly one replay.
  ASSERT_EQ(sent.size(), 2u);
  // The first request may have reached the server before the connection broke; the same key lets
  // it recognise the repeat.
  EXPECT_EQ(sent[1].request.headers.get("X-Idempotency-Key"), key);
  // Compared as parsed JSON, so key order and spacing do not matter.
  EXPECT_EQ(json::parse(sent[1].body), json::parse(firstAttempt[0].body));
  // The server's id replaces the negative one; a second row beside it would fail here.
  EXPECT_EQ(localUnitIds(), std::vector<std::int64_t>{42});
  EXPECT_TRUE(loop.await(OfflineStoreService::instance().getPendingOutbox()).empty());
}

// An answered refusal differs from a connection error: createUnit fails with the server's field
// message, and nothing is left to replay.
TEST_F(CatalogueLookupsTest, ARefusedUnitIsNeitherStoredNorQueued) {
  http->on(Method::post, CatalogueLookupsRepository::kUnitsPath).reply(400, {{"code", {"A unit with this code exists."}}});
  UnitOfMeasurement draft;
  draft.name = "Piece";
  draft.code = "pc";
  EXPECT_NE(failureOf(repository.createUnit(draft)).find("A unit with this code exists."), std::string::npos);
  EXPECT_TRUE(localUnitIds().empty());
  EXPECT_TRUE(loop.await(OfflineStoreService::instance().getPendingOutbox()).empty());
}

TEST(UnitOfMeasurementTest, ReadsLenientlyAndWritesOnlyWhatIsSet) {
  struct Case {
    json in;
    bool active;
    double factor;
    // The unit's id is optional, and an empty optional never equals a number, so 0 here means a
    // stored zero for an absent or unreadable id.
    std::int64_t id;
    UnitCategory category;
  };
  // Text is matched without regard to case: "TRUE" is active and "Weight" is weight, but "yes" is
  // not active. The number 0 reads as active. An unreadable factor becomes 1 and an unknown
  // category custom.
  const std::vector<Case> cases{
      {{{"is_active", "TRUE"}, {"category", "Weight"}}, true, 1, 0, UnitCategory::weight},
      {{{"is_active", "yes"}, {"conversion_factor", "abc"}, {"id", "12"}}, false, 1, 12, UnitCategory::custom},
      {{{"is_active", 0}, {"conversion_factor", "2.5"}, {"id", "twelve"}, {"category", "stone"}}, true, 2.5, 0,
       UnitCategory::custom},
  };
  for (const auto& c : cases) {
    const auto unit = UnitOfMeasurement::fromJson(c.in);
    EXPECT_EQ(unit.isActive, c.active) << c.in;
    EXPECT_EQ(unit.conversionFactor, c.factor) << c.in;
    EXPECT_EQ(unit.id, c.id) << c.in;
    EXPECT_EQ(unit.category, c.category) << c.in;
    // Only a positive id is written, so the stored 0 never appears as a key.
    EXPECT_EQ(unit.toJson().contains("id"), c.id > 0) << c.in;
  }
  const auto written = UnitOfMeasurement::fromJson({{"id", 3}, {"name", "Kilogram"}, {"code", "kg"}}).toJson();
  EXPECT_EQ(written, (json{{"id", 3}, {"name", "Kilogram"}, {"code", "kg"}, {"category", "custom"}, {"decimal_places", 0},
                           {"is_base_unit", false}, {"conversion_factor", 1.0}, {"is_active", true},
                           {"tenant_specific", false}}));
}

}  // namespace
