// The catalogue lookups end to end: the server's lists downloaded by the sync service's registered
// datasets into a real local database file, and a unit created while the server is out of reach, queued
// with the key of its online attempt, replayed, and given its server id.

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "data/database/daos/catalogue_lookups_dao.hpp"
#include "data/models/catalogue/catalogue_lookup_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/repositories/catalogue_lookups_repository.hpp"
#include "data/services/sync_registry.hpp"
#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Checks the catalogue lookups from download to cached reads, with a fake transport on one side
// and a tenant's real database on the other. Besides mirroring, pruning and the outbox replay, it
// covers category counts and trees built from local rows, and the timing of background
// revalidation. The fixture prepares a user, a database and empty catalogue replies. Tests then
// script the two lookup lists, advance the loop's clock where time matters, and compare rows,
// request counts and change notices. Replies stay registered until a test sets new ones, so later
// steps of a test often rest on earlier ones.
const net::QueryParameters kListQuery{{"page_size", "1000"}, {"include_inactive", "true"}};

class CatalogueLookupsTest : public ServicesTest {
 protected:
  CatalogueLookupsTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));  // the business's own file, as a session opens it
    // A user who may see the catalogue, whose downloads bring its look-ups; the catalogue itself is empty.
    loop.await(StorageService::saveUser(nlohmann::json{{"id", 1}, {"permissions", {"view_product"}}}));
    const json empty{{"results", json::array()}, {"next", nullptr}, {"count", 0}};
    // Each path answers with an empty last page, so the product downloads add neither rows nor
    // entries to the problem list, whose exact size one test checks.
    for (const char* path : {"/api/products/", "/api/products/price-lists/", "/api/products/price-list-items/"}) {
      http->on(Method::get, path).reply(200, empty);
    }
    // Set before the client is marked reachable, so that a connection opened from that point on
    // finds its stream.
    http->on(Method::get, RealtimeService::kPath).replyStream();
    SyncService::reset();
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  ~CatalogueLookupsTest() override { endSyncing(loop); }

  // Looked up on each call from the database open at that moment; the fixture keeps no reference
  // of its own.
  CatalogueLookupsDao& dao() { return LocalDbService::instance().database().dao<CatalogueLookupsDao>(); }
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
  void storeUnit(std::int64_t id, std::string name) {
    std::vector<UnitsTableCompanion> rows{UnitsTableCompanion::insert(std::move(name), "c" + std::to_string(id),
                                                                      UnitsTableCompanion{.id = id})};
    loop.await(dao().call(&CatalogueLookupsDao::storeUnits, std::move(rows), std::optional<std::set<std::int64_t>>()));
  }
  void pull() { loop.await(SyncService::instance().syncDataFromServer(true)); }
  // Filters a copy of the transport's log by method, since list downloads hit the same path as
  // creations.
  std::vector<net::FakeTransport::SentRequest> unitPosts() const {
    auto sent = http->requestsTo(CatalogueLookupsRepository::kUnitsPath);
    std::erase_if(sent, [](const auto& request) { return request.request.method != Method::post; });
    return sent;
  }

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
  // The same two units arrive in three wrappings. Only the third, with a next link, leaves the set
  // open, and only there does the absent unit 9 survive.
  const std::vector<Case> cases{
      {"a list", listed, {1, 2}},
      {"a last page", {{"results", listed}, {"next", nullptr}}, {1, 2}},
      {"a page with more to come", {{"results", listed}, {"next", "/api/products/units/?page=2"}}, {1, 2, 9}},
  };
  http->on(Method::get, CatalogueLookupsRepository::kCategoriesPath, kListQuery)
      .reply(200, {{"results", {{{"id", 4}, {"name", "Drinks"}}, {{"name", "No id"}}, "not an object",
                                {{"id", "5"}, {"name", "Tea"}, {"parent", {{"id", 4}}}}}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round needs its own stale row, as the first two rounds delete it.
    storeUnit(9, "Stale");
    http->on(Method::get, CatalogueLookupsRepository::kUnitsPath, kListQuery).reply(200, c.units);
    pull();
    EXPECT_EQ(localUnitIds(), c.kept);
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
  // The last round's incomplete page left 9 beside 1 and 2, which makes three.
  EXPECT_EQ(loop.await(repository.getCachedUnits()).size(), 3u);
}

TEST_F(CatalogueLookupsTest, AFailingDatasetIsADownloadProblemAndTheOthersStillRun) {
  http->on(Method::get, CatalogueLookupsRepository::kCategoriesPath, kListQuery).reply(500, {{"detail", "down"}});
  http->on(Method::get, CatalogueLookupsRepository::kUnitsPath, kListQuery).reply(404, json::object());
  std::vector<std::string> ran;
  // The lambda refers to the vector above, which is declared first and therefore destroyed last.
  const PullDatasetRegistration later{{.label = "Later", .order = 1000, .run = [&ran](PullPass) -> async::Task<void> {
                                         ran.push_back("later");
                                         co_return;
                                       }}};
  pull();
  const auto& problems = SyncService::instance().pullProblems();
  // Fatal, because both entries are indexed next. Each failed dataset contributes one message that
  // starts with its label.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].rfind("Categories: ", 0), 0u) << problems[0];
  EXPECT_EQ(problems[1], "Units: Failed to load units");
  EXPECT_EQ(ran, std::vector<std::string>{"later"});

  // With a cached unit the failed units download answers the cache instead.
  storeUnit(3, "Litre");
  // The units path still answers 404, so this row can only come from the local table.
  const auto cached = loop.await(repository.getUnits());
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].name, "Litre");
}

TEST_F(CatalogueLookupsTest, AUnitMadeOutOfReachIsQueuedWithItsKeyReplayedAndGivenItsServerId) {
  // A connection error, unlike an HTTP refusal, makes createUnit store the unit locally and queue
  // it instead of failing.
  http->on(Method::post, CatalogueLookupsRepository::kUnitsPath).fail(net::FailureKind::connectionError);
  UnitOfMeasurement draft;
  draft.name = "Crate";
  draft.code = "crt";
  draft.category = UnitCategory::packaging;
  const UnitOfMeasurement local = loop.await(repository.createUnit(draft, "unit-write-1"));
  ASSERT_TRUE(local.id && *local.id < 0);
  EXPECT_EQ(localUnitIds(), std::vector<std::int64_t>{*local.id});
  const auto firstAttempt = unitPosts();
  ASSERT_EQ(firstAttempt.size(), 1u);
  const std::string key = firstAttempt[0].request.headers.get("X-Idempotency-Key").value_or("");
  ASSERT_FALSE(key.empty());

  // A complete units download meanwhile keeps the unit that waits in the outbox.
  http->on(Method::get, CatalogueLookupsRepository::kUnitsPath, kListQuery).reply(200, json::array());
  // Both lists are complete and empty, the case in which a download would drop any row not waiting
  // in the outbox.
  http->on(Method::get, CatalogueLookupsRepository::kCategoriesPath, kListQuery).reply(200, json::array());
  connectivity().markReachable();
  pull();
  EXPECT_EQ(localUnitIds(), std::vector<std::int64_t>{*local.id});

  http->on(Method::post, CatalogueLookupsRepository::kUnitsPath)
      .reply(201, {{"id", 42}, {"name", "Crate"}, {"code", "crt"}, {"category", "packaging"}});
  loop.await(SyncService::instance().syncPendingActions());
  const auto sent = unitPosts();
  // One online attempt plus one replay; a third post would mean the unit was sent twice from the
  // queue.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].request.headers.get("X-Idempotency-Key"), key);
  EXPECT_EQ(json::parse(sent[1].body), json::parse(firstAttempt[0].body));
  // The row moves from its negative id to 42 instead of being duplicated.
  EXPECT_EQ(localUnitIds(), std::vector<std::int64_t>{42});
  EXPECT_TRUE(loop.await(OfflineStoreService::instance().getPendingOutbox()).empty());
}

TEST_F(CatalogueLookupsTest, ARefusedUnitIsNeitherStoredNorQueued) {
  http->on(Method::post, CatalogueLookupsRepository::kUnitsPath).reply(400, {{"code", {"A unit with this code exists."}}});
  UnitOfMeasurement draft;
  draft.name = "Piece";
  draft.code = "pc";
  // The field error from the 400 body must reach the caller's message, not just the status.
  EXPECT_NE(failureOf(repository.createUnit(draft, "unit-write-2")).find("A unit with this code exists."), std::string::npos);
  EXPECT_TRUE(localUnitIds().empty());
  EXPECT_TRUE(loop.await(OfflineStoreService::instance().getPendingOutbox()).empty());
}

TEST_F(CatalogueLookupsTest, CachedCategoriesAreCountedFromLocalProductsAndBuiltIntoATree) {
  // The result of categoryRow is dereferenced, so each entry passed in must be one it can turn
  // into a row; those below all have an id and a name.
  auto storeCategories = [&](json entries) {
    std::vector<CategoriesTableCompanion> rows;
    for (const auto& entry : entries) rows.push_back(*categoryRow(entry));
    loop.await(dao().call(&CatalogueLookupsDao::storeCategories, std::move(rows), std::optional<std::set<std::int64_t>>()));
  };
  // Expected order is display order, then name without regard to case. juice and Orphan give no
  // order and come before the two with 2, and juice precedes Orphan although a plain character
  // comparison would put the capital O first. Hidden is inactive and never listed, which leaves
  // Orphan with a parent that cannot be shown.
  storeCategories(json::array({{{"id", 1}, {"name", "Drinks"}, {"product_count", 4}, {"display_order", 2}},
                               {{"id", 2}, {"name", "juice"}, {"parent", {{"id", 1}, {"name", "Drinks"}}}},
                               {{"id", 3}, {"name", "Bakery"}, {"display_order", 2}, {"product_count", 9}},
                               {{"id", 4}, {"name", "Hidden"}, {"is_active", false}},
                               {{"id", 5}, {"name", "Orphan"}, {"parent", {{"id", 4}, {"name", "Hidden"}}}}}));
  // Joins name and count into one text, so a single comparison checks order and counts together.
  auto names = [](const std::vector<Category>& categories) {
    std::vector<std::string> out;
    for (const auto& category : categories) out.push_back(category.name + "=" + std::to_string(category.productCount));
    return out;
  };
  // No local products: the stored counts.
  EXPECT_EQ(names(loop.await(repository.getCachedCategories(true))),
            (std::vector<std::string>{"juice=0", "Orphan=0", "Bakery=9", "Drinks=4"}));

  // As soon as local products exist, counts come from them and the stored product_count values are
  // ignored: juice gets 3 and Drinks 2.
  std::vector<json> products;
  for (int i = 0; i < 3; ++i) products.push_back({{"id", 10 + i}, {"name", "J"}, {"category_id", 2}});
  for (int i = 0; i < 2; ++i) products.push_back({{"id", 20 + i}, {"name", "D"}, {"category_id", 1}});
  // An inactive product is not counted, so Bakery shows 0, neither 1 nor its stored 9.
  products.push_back({{"id", 30}, {"name", "Old"}, {"category_id", 3}, {"is_active", false}});
  loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(products));
  // The local store gives active categories only.
  EXPECT_EQ(names(loop.await(repository.getCachedCategories())),
            (std::vector<std::string>{"juice=3", "Orphan=0", "Bakery=0", "Drinks=2"}));

  // B (juice, 3) under A (Drinks, 2): A shows 5; the orphan of an inactive parent is top level.
  const auto tree = loop.await(repository.getCachedCategoryTree());
  EXPECT_EQ(names(tree), (std::vector<std::string>{"Orphan=0", "Bakery=0", "Drinks=5"}));
  // The stored row names Hidden as parent; the tree clears that link when it lifts the category to
  // the top.
  EXPECT_FALSE(tree[0].parent);
  ASSERT_EQ(tree[2].children->size(), 1u);
  // The level comes from the depth in the tree, as the stored entry gives none.
  EXPECT_EQ((*tree[2].children)[0].level, 1);

  // One copy per id, at the first one's place, its children walked under the latest copy.
  Category a = Category::fromJson({{"id", 1}, {"name", "A"}});
  Category child = Category::fromJson({{"id", 2}, {"name", "C"}});
  Category again = Category::fromJson({{"id", 1}, {"name", "A2"}});
  again.children = std::vector<Category>{child};
  // Traced: the first entry fixes the place of id 1, and the third replaces its content and brings
  // child 2. The child is listed right after its parent, and the entry without an id is kept as it
  // is, giving A2, C, "no id".
  const auto flat = CatalogueLookupsRepository::_flattenCategoryCache({a, Category::fromJson({{"name", "no id"}}), again});
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[0].name, "A2");
  // The child points at the copy that won, not at the one first seen.
  EXPECT_EQ(flat[1].parent->name, "A2");
  EXPECT_EQ(flat[1].level, 1);
  EXPECT_EQ(flat[2].name, "no id");
}

TEST_F(CatalogueLookupsTest, RevalidationPausesSharesItsPassAndAnnouncesOnlyRealChanges) {
  json units = json::array({{{"id", 1}, {"name", "Piece"}, {"code", "pc"}}});
  json categories = json::array({{{"id", 4}, {"name", "Drinks"}, {"color", "#fff"}}});
  http->on(Method::get, CatalogueLookupsRepository::kUnitsPath, kListQuery).reply(200, units);
  http->on(Method::get, CatalogueLookupsRepository::kCategoriesPath, kListQuery).reply(200, categories);
  int notices = 0;
  // The counter is declared before the subscription, so it outlives the listener that writes to
  // it.
  auto subscription = repository.lookupsChanged().listen([&](const auto&) { ++notices; });
  // Nothing is posted in this test, so the number of requests on this path equals the number of
  // unit downloads.
  auto unitReads = [&] { return http->requestsTo(CatalogueLookupsRepository::kUnitsPath).size(); };

  // Two callers share one pass; the first download is a change.
  auto first = repository.revalidateLookups();
  // Forced, yet it joins the pass already under way: it is called before the first is awaited, and
  // only one download follows.
  auto joined = repository.revalidateLookups(true);
  loop.await(first);
  loop.await(joined);
  // Lets pending notices reach the listener before they are counted.
  loop.runUntilIdle();
  EXPECT_EQ(unitReads(), 1u);
  EXPECT_EQ(notices, 1);

  // Within 45 s nothing happens; forced, the same lookups announce nothing.
  loop.advance(std::chrono::seconds(10));
  loop.await(repository.revalidateLookups());
  EXPECT_EQ(unitReads(), 1u);
  // Forcing skips the pause but not the comparison: a second download takes place, and identical
  // content raises no notice.
  loop.await(repository.revalidateLookups(true));
  loop.runUntilIdle();
  EXPECT_EQ(unitReads(), 2u);
  EXPECT_EQ(notices, 1);

  // A new colour is a change.
  categories[0]["color"] = "#000";
  // The units reply stays as it was, so one changed field in one of the two lists is enough for a
  // notice.
  http->on(Method::get, CatalogueLookupsRepository::kCategoriesPath, kListQuery).reply(200, categories);
  // One second past the pause, so an unforced call downloads again, the third time.
  loop.advance(std::chrono::seconds(46));
  loop.await(repository.revalidateLookups());
  loop.runUntilIdle();
  EXPECT_EQ(notices, 2);

  // Offline the pass does nothing, and still starts the pause.
  connectivity().markOffline();
  // Long enough for a new pass to be due, so only being offline can stop the download.
  loop.advance(std::chrono::seconds(46));
  loop.await(repository.revalidateLookups());
  connectivity().markReachable();
  // 76 seconds have gone by since the last real download but only 30 since the offline pass. The
  // next call is skipped only because that pass restarted the pause.
  loop.advance(std::chrono::seconds(30));
  loop.await(repository.revalidateLookups());
  // The first pass, the forced one and the one after the colour change.
  EXPECT_EQ(unitReads(), 3u);
}

TEST(UnitOfMeasurementTest, ReadsLenientlyAndWritesOnlyWhatIsSet) {
  struct Case {
    json in;
    bool active;
    double factor;
    // An id that is absent or unreadable is held as 0, not left empty.
    std::int64_t id;
    UnitCategory category;
  };
  // Between them the rows cover a missing, an unreadable and a usable value for the factor and the
  // id, and for the category a missing, an unknown and a differently cased one. None of them
  // throws.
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
    // Rows with id 0 must write no id, so such a unit is not mistaken for a stored one.
    EXPECT_EQ(unit.toJson().contains("id"), c.id > 0) << c.in;
  }
  // Keys the input lacked are written with their defaults, while an absent symbol or time stamp
  // yields no key at all.
  const auto written = UnitOfMeasurement::fromJson({{"id", 3}, {"name", "Kilogram"}, {"code", "kg"}}).toJson();
  EXPECT_EQ(written, (json{{"id", 3}, {"name", "Kilogram"}, {"code", "kg"}, {"category", "custom"}, {"decimal_places", 0},
                           {"is_base_unit", false}, {"conversion_factor", 1.0}, {"is_active", true},
                           {"tenant_specific", false}}));
}

}  // namespace
