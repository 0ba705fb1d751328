// The farm repository on the sync fixture: a scripted server, the real outbox, offline documents and
// replay. Writes are sent at once or queued with a waiting copy; reads merge the waiting copies.

#include <string_view>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/modules/agri_prefetch.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_writes.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/agri_providers.hpp"
#include "state/container.hpp"
#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::FailureKind;
using net::Method;

// The trailing slash matters: a record's path is made by appending its id and another slash, so
// "7/" gives planting 7. The list read and the create share this path, so a count of requests sent
// to it takes in both GET and POST.
constexpr const char* kPlantings = "/api/verticals/agribusiness/crop-cycles/";
constexpr const char* kHarvests = "/api/verticals/agribusiness/harvests/";

// Repository calls return tasks, and a test drives them through the base fixture's loop:
// loop.await runs one to its end and gives its value or throws its failure. The helpers script a
// lost server, read the queue, or leave one planting waiting, which is the starting point of most
// tests here.
class AgriRepositoryTest : public SyncTest {
 protected:
  // The three stores are reached through static calls, so their contents could outlive a test.
  // Clearing them before each test body keeps waiting copies and learnt ids from showing up in the
  // next test.
  AgriRepositoryTest() {
    OfflineDocs::reset();
    OfflineWrites::reset();
    TemporaryIds::reset();
  }

  // Scripts a connection error, not an HTTP status, because the two end differently: a write that
  // cannot reach the server is queued, while an answer such as 400 is a refusal handed to the
  // caller.
  void serverUnreachable(Method method, const std::string& path) { http->on(method, path).fail(FailureKind::connectionError); }
  std::vector<OfflineMutation> outbox() { return loop.await(offline().getOutbox()); }
  // A row without a name gives "?", so the list still has one entry per row and a comparison
  // checks the number and order of rows as well as their names.
  std::vector<std::string> names(const AgriPage& page) {
    std::vector<std::string> shown;
    for (const auto& row : page.rows) shown.push_back(row.value("name", "?"));
    return shown;
  }
  // A planting saved while the server could not be reached.
  json plantingSavedOffline(const std::string& name) {
    // The failure has to be scripted before the call, because a create made while online is tried
    // at once. Body and display words go in as separate arguments: both appear in the returned
    // copy, but only the body is queued.
    serverUnreachable(Method::post, kPlantings);
    json body{{"name", name}, {"status", "active"}};
    json shown{{"farm_name", "Hill farm"}};
    return loop.await(repository.create("crop-cycles", std::move(body), std::move(shown)));
  }

  // Constructed after the SyncTest base and before the constructor's body, so the resets run with
  // the repository already in place.
  AgriRepository repository;
};

// Follows one failed create through the places that must agree: the copy returned to the caller,
// the attempted request, the outbox entry and the merged page.
TEST_F(AgriRepositoryTest, ACreateTheServerCannotTakeIsQueuedUnderItsKeyWithAWaitingCopy) {
  // The count of 25 is the server's total over all pages, not the one row given here, so the later
  // check can tell a raised total from a mere count of rows.
  http->on(Method::get, kPlantings).reply(200, {{"count", 25}, {"results", {{{"id", 1}, {"name", "Old"}}}}});
  const json saved = plantingSavedOffline("Maize 2026");
  const std::int64_t id = saved["id"];
  // Temporary ids are negative, which keeps them apart from the positive ids the server gives out.
  // Other tests here rely on that sign to tell a waiting record from a stored one.
  EXPECT_LT(id, 0);
  EXPECT_EQ(saved["_pending"], true);
  EXPECT_EQ(saved["farm_name"], "Hill farm");

  // The key on the failed attempt must be the one kept in the outbox. A connection can break after
  // the server took the write, and only a replay under the same key can be recognised as the same
  // create; a new key could make a second planting.
  const auto attempts = sentTo(kPlantings);
  ASSERT_EQ(attempts.size(), 1u);
  const auto key = attempts[0].request.headers.get("X-Idempotency-Key");
  ASSERT_TRUE(key);
  const auto queued = outbox();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].idempotencyKey, *key);
  EXPECT_EQ(queued[0].method, "POST");
  EXPECT_EQ(queued[0].path, kPlantings);
  EXPECT_EQ(queued[0].entityType, "farm:crop-cycles");
  EXPECT_EQ(queued[0].entityId, std::to_string(id));
  EXPECT_EQ(queued[0].operation, "create");
  EXPECT_EQ(queued[0].data, (json{{"name", "Maize 2026"}, {"status", "active"}}));  // display words stay home

  // The device now knows it is offline: the page is the saved copy with the new planting ahead of it.
  connectivity().markReachable();
  // One server row and one waiting copy give two names, and the total goes from 25 to 26.
  const AgriPage first = loop.await(repository.page("crop-cycles", {{"page", 1}}));
  EXPECT_EQ(names(first), (std::vector<std::string>{"Maize 2026", "Old"}));
  EXPECT_EQ(first.count, 26);
  // No answer is scripted for a record path with this negative id, so the name has to come from
  // the waiting copy.
  EXPECT_EQ(loop.await(repository.one("crop-cycles", id))["name"], "Maize 2026");
}

// A page of many rows is read into its rows away from the UI thread, and saved as it came for the read that
// finds the server gone.
TEST_F(AgriRepositoryTest, ALargePageIsReadWholeAndServedAgainOffline) {
  json rows = json::array();
  for (int id = 1; id <= 40; ++id) rows.push_back({{"id", id}, {"name", "Block " + std::to_string(id)}});
  // The chained outcomes are used in turn: the first read gets the rows, the second the connection
  // error. Both reads make the same call and differ only in what the server did.
  http->on(Method::get, kPlantings).reply(200, {{"count", 80}, {"results", rows}}).fail(FailureKind::connectionError);
  const AgriPage online = loop.await(repository.page("crop-cycles", {{"page", 1}}));
  ASSERT_EQ(online.rows.size(), 40u);
  EXPECT_EQ(online.count, 80);
  EXPECT_EQ(online.rows.front(), (json{{"id", 1}, {"name", "Block 1"}}));
  EXPECT_EQ(online.rows.back(), (json{{"id", 40}, {"name", "Block 40"}}));
  // This local hides the fixture's offline() for the rest of the body.
  const AgriPage offline = loop.await(repository.page("crop-cycles", {{"page", 1}}));
  EXPECT_EQ(offline, online);
  // Two requests show that the second read tried the server before it fell back to the saved page.
  EXPECT_EQ(sentTo(kPlantings).size(), 2u);
}

// The temporary id inside the body decides whether the write waits, whatever the state of the
// connection.
TEST_F(AgriRepositoryTest, AWriteNamingARecordNotYetOnTheServerWaitsForIt) {
  serverUnreachable(Method::post, kPlantings);
  const std::int64_t planting = plantingSavedOffline("Beans")["id"];
  connectivity().markReachable();
  // The harvest would succeed if it were sent, so the empty request list further down shows that
  // it was held back and not that it failed.
  http->on(Method::post, kHarvests).reply(201, {{"id", 900}});

  // Online, but its body names the waiting planting: queued, never sent ahead of the planting.
  json body{{"crop_cycle", planting}, {"quantity", 50}};
  const json waiting = loop.await(repository.create("harvests", std::move(body)));
  EXPECT_LT(waiting["id"].get<std::int64_t>(), 0);
  EXPECT_TRUE(sentTo(kHarvests).empty());
  // The replay that the queued write started found the server still out of reach.
  loop.runUntilIdle();
  // A failed replay can leave the device taking itself for offline. Without this call the next
  // create could be queued for that reason alone, and the test would say nothing about ids.
  connectivity().markReachable();

  // Once the sync has learnt the planting's server id, a new harvest goes at once with that id.
  loop.await(OfflineIds::remember(planting, 501));
  // The temporary id stands both at the top level and inside a nested object. With 501 remembered
  // for it, both places must be rewritten, while the quantity of 10 stays as it is.
  json later{{"crop_cycle", planting}, {"quantity", 10}, {"notes", {{"from", planting}}}};
  const json sent = loop.await(repository.create("harvests", std::move(later)));
  EXPECT_EQ(sent["id"], 900);
  const auto posts = sentTo(kHarvests);
  // The one request is the later harvest. The earlier one is still in the outbox, as learning an
  // id does not by itself send what waits for it.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), (json{{"crop_cycle", 501}, {"quantity", 10}, {"notes", {{"from", 501}}}}));
}

// A record or the farm settings answered as no object fail the read in the house's words, rather than
// reading as a record of fallbacks that an edit, or a list entry added from a form, would send back over the
// server's own values; the copies saved from the readable answers stand in offline.
TEST_F(AgriRepositoryTest, ARecordOrTheSettingsAnsweredAsNoObjectFailTheRead) {
  const std::string settings = "/api/verticals/agribusiness/settings/";
  const std::string record = std::string(kPlantings) + "7/";
  const json units{{"lists", {{"units", json::array({{{"value", "kg"}, {"label", "Kilograms"}}})}}}};
  const json planting{{"id", 7}, {"name", "Maize 2026"}, {"status", "active"}};
  http->on(Method::get, settings).reply(200, units);
  http->on(Method::get, record).reply(200, planting);
  // These two good reads must come before the broken answers: they save the copies that the last
  // two checks read back.
  EXPECT_EQ(loop.await(repository.settings()), units);
  EXPECT_EQ(loop.await(repository.one("crop-cycles", 7)), planting);
  // Turns a failed read into the text a user would see. A read that succeeds gives "(read)", which
  // can never equal the expected message, so a missing failure shows up as a plain mismatch.
  auto failure = [this](async::Task<json> read) -> std::string {
    try {
      loop.await(std::move(read));
    } catch (...) {
      return agriErrorText(std::current_exception());
    }
    return "(read)";
  };
  // All three bodies are valid JSON sent with status 200, so only a check of the shape can refuse
  // them. The array even holds the good planting, which must not be picked out of it.
  for (const json& broken : {json::array({planting}), json("Saved"), json(3)}) {
    http->on(Method::get, settings).reply(200, broken);
    http->on(Method::get, record).reply(200, broken);
    EXPECT_EQ(failure(repository.settings()), "The server returned an invalid response. Please try again.") << broken.dump();
    EXPECT_EQ(failure(repository.one("crop-cycles", 7)), "The server returned an invalid response. Please try again.")
        << broken.dump();
  }
  // With the server gone, the earlier good values come back. That also proves the refused answers
  // were not saved over them.
  serverUnreachable(Method::get, settings);
  serverUnreachable(Method::get, record);
  EXPECT_EQ(loop.await(repository.settings()), units);
  EXPECT_EQ(loop.await(repository.one("crop-cycles", 7)), planting);
}

// A 400 is an answer and not a lost connection. Queueing the same body would only have it refused
// again, so neither an outbox entry nor a waiting copy may remain.
TEST_F(AgriRepositoryTest, ARefusalReachesTheCallerAndKeepsNothing) {
  http->on(Method::patch, std::string(kPlantings) + "7/").reply(400, {{"quantity", {"Enter a number."}}});
  json body{{"quantity", "x"}};
  const std::string failure = failureOf(repository.update("crop-cycles", 7, std::move(body)));
  EXPECT_NE(failure.find("Enter a number."), std::string::npos) << failure;
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(loop.await(OfflineDocs::instance().all("farm:crop-cycles")).size(), 0u);
}

// Three writes pile up in order: two changes of planting 7, then an action on plan job 4.
TEST_F(AgriRepositoryTest, ChangesOfOneRecordKeepTheirOrderAndShowAtOnce) {
  const std::string record = std::string(kPlantings) + "7/";
  serverUnreachable(Method::patch, record);
  json first{{"name", "Renamed"}};
  json firstShown{{"farm_name", "Hill"}};
  EXPECT_EQ(loop.await(repository.update("crop-cycles", 7, std::move(first), std::move(firstShown)))["_pending"], true);

  // Back online: the next change still waits behind the first (the server is still out of reach for the
  // replay that the queued change starts).
  connectivity().markReachable();
  // Sent ahead of the queued rename, this change would reach the server first, and the older write
  // would then land on top of the newer state.
  json second{{"status", "closed"}};
  const json copy = loop.await(repository.update("crop-cycles", 7, std::move(second)));
  loop.runUntilIdle();
  // Every attempt, the first try as well as any replay, must carry the rename. A body with the
  // status in it would mean that the second change had overtaken the first.
  for (const auto& attempt : sentTo(record)) EXPECT_EQ(json::parse(attempt.body), (json{{"name", "Renamed"}}));
  // The copy adds up both changes and keeps the display word given with the first one. The id
  // stays 7, as a record the server already knows needs no temporary id.
  EXPECT_EQ(copy, (json{{"id", 7}, {"name", "Renamed"}, {"farm_name", "Hill"}, {"status", "closed"}, {"_pending", true}}));
  ASSERT_EQ(outbox().size(), 2u);

  // An action waiting offline shows what it is expected to change.
  loop.await(connectivity().setManualOfflineMode(true));
  // These values are for display only: they go into the waiting copy, while the queued action
  // carries an empty object, so the server works out the real result itself.
  json expected{{"status", "done"}, {"status_display", "Done (waiting to sync)"}};
  loop.await(repository.act("plan-jobs", 4, "done", std::move(expected)));
  http->on(Method::get, "/api/verticals/agribusiness/plan-jobs/").reply(200, {{"results", {{{"id", 4}, {"status", "open"}}}}, {"count", 1}});
  const auto queued = outbox();
  ASSERT_EQ(queued.size(), 3u);
  // The action's name becomes the last part of the record's path and is also stored as the
  // operation.
  EXPECT_EQ(queued[2].path, "/api/verticals/agribusiness/plan-jobs/4/done/");
  EXPECT_EQ(queued[2].operation, "done");
  EXPECT_EQ(queued[2].data, json::object());
  const auto copies = loop.await(OfflineDocs::instance().all("farm:plan-jobs"));
  // Job 4 was never read in this test, so an action makes a waiting copy even where no earlier
  // copy of the record exists.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]["status_display"], "Done (waiting to sync)");
}

// Covers three kinds of removal: a record that exists only on the device, one that other waiting
// writes depend on, and one the server already holds.
TEST_F(AgriRepositoryTest, RemovingARecordMadeOnTheDeviceTakesItsWritesBack) {
  const std::int64_t lone = plantingSavedOffline("Lone")["id"];
  const std::int64_t parent = plantingSavedOffline("Parent")["id"];
  json harvest{{"crop_cycle", parent}, {"quantity", 5}};
  loop.await(repository.create("harvests", std::move(harvest)));
  // Forgets the attempts made by the creates above, so that the empty request list below speaks
  // for the removal alone.
  http->clearRequests();

  loop.await(repository.delete_("crop-cycles", lone));
  EXPECT_TRUE(sent().empty());
  // Of three queued writes, the lone planting's create is gone; the parent and its harvest remain.
  EXPECT_EQ(outbox().size(), 2u);

  // A record with writes queued under its temporary id is not taken back: they would wait for ever.
  const std::string refused = failureOf(repository.delete_("crop-cycles", parent));
  // The message counts the dependent writes and names their resource. A refused removal must
  // change nothing, so the two writes and the parent's copy are checked again afterwards.
  EXPECT_EQ(refused,
            "This record is not on the server yet, and 1 record made under it still waits to be sent (harvests). "
            "Remove it first.");
  EXPECT_EQ(outbox().size(), 2u);
  EXPECT_EQ(loop.await(OfflineDocs::instance().all("farm:crop-cycles")).size(), 1u);

  // A server record removed offline leaves every page until the removal is replayed.
  loop.await(connectivity().setManualOfflineMode(true));
  loop.await(repository.delete_("crop-cycles", 8));
  const auto queued = outbox();
  EXPECT_EQ(queued.back().method, "DELETE");
  EXPECT_EQ(queued.back().path, std::string(kPlantings) + "8/");
  // Page 2 tests two rules at once. Row 8 is dropped because its removal is waiting, and the
  // waiting planting "Parent" is not added, since new records are shown only ahead of the first
  // page. Rows 8 and 9 therefore become row 9 alone.
  const AgriPage page = AgriRepository::mergeWaiting({.rows = {{{"id", 8}}, {{"id", 9}}}, .count = 2},
                                                     loop.await(OfflineDocs::instance().all("farm:crop-cycles")),
                                                     {{"page", 2}});
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0]["id"], 9);
}

TEST_F(AgriRepositoryTest, ACopyWhoseWriteTheServerRefusedReadsAsNotSynced) {
  const std::int64_t id = plantingSavedOffline("Refused")["id"];
  connectivity().markReachable();
  // Replaces the connection error scripted by the helper, so the replay reaches the server this
  // time and is refused.
  http->on(Method::post, kPlantings).reply(400, {{"name", {"A planting of that name exists."}}});
  push();

  const auto copies = loop.await(OfflineDocs::instance().all("farm:crop-cycles"));
  // The copy outlives the refusal, so what the user typed is not lost; only its waiting text
  // changes.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]["id"], id);
  EXPECT_EQ(agriWaitingText(copies[0]), "Not synced");
  // Reading one document must report the refusal just as the listing does, since a record and its
  // list may be shown through either call.
  EXPECT_EQ(agriWaitingText(*loop.await(OfflineDocs::instance().read("farm:crop-cycles", id))), "Not synced");

  // Removing it drops the failed write too.
  loop.await(repository.delete_("crop-cycles", id));
  // Refused writes are kept in a list of their own. Left there, this one would belong to a record
  // that no longer exists on the device.
  EXPECT_TRUE(loop.await(offline().getFailedOutbox()).empty());
  EXPECT_TRUE(loop.await(OfflineDocs::instance().all("farm:crop-cycles")).empty());
}

// The server cannot know a temporary id, so a list filtered by one is built from the waiting
// copies alone.
TEST_F(AgriRepositoryTest, ASubListUnderAWaitingRecordAsksNothing) {
  const std::int64_t planting = plantingSavedOffline("Parent")["id"];
  json harvest{{"crop_cycle", planting}, {"name", "First pick"}};
  loop.await(repository.create("harvests", std::move(harvest)));
  http->clearRequests();

  const AgriPage page = loop.await(repository.page("harvests", {{"crop_cycle", planting}, {"page", 1}}));
  EXPECT_EQ(names(page), (std::vector<std::string>{"First pick"}));
  EXPECT_EQ(page.count, 1);
  // No record was ever given -44 here. A negative parent is enough to skip the request, and with
  // no matching copy the page is empty with a count of 0.
  EXPECT_EQ(loop.await(repository.page("fields", {{"farm", -44}, {"page", 1}})), AgriPage{});
  EXPECT_TRUE(sent().empty());
}

// Each value is loaded four times: at first, after a change, after a replay and after a business
// switch.
TEST_F(AgriRepositoryTest, WatchedValuesLoadAgainOnAChangeAReplayAndABusinessSwitch) {
  http->on(Method::get, kPlantings).reply(200, {{"count", 1}, {"results", {{{"id", 1}, {"name", "A"}}}}});
  http->on(Method::get, "/api/verticals/agribusiness/settings/").reply(200, {{"numbers", {{"bags", 3}}}});
  http->on(Method::get, "/api/verticals/agribusiness/farms/").reply(200, {{"count", 1500}, {"results", {{{"id", 1}}}}});
  state::Container container;
  const AgriQuery plantings{"crop-cycles", {{"page", 1}}};
  const AgriQuery farms{"farms", json::object()};
  // The returned handles are held until the test ends, so the three values stay watched between
  // one load and the next.
  auto keepPage = container.listen(agriPageProvider(plantings), [](const auto&) {});
  auto keepSettings = container.listen(agriSettingsProvider, [](const auto&) {});
  auto keepOptions = container.listen(agriOptionsProvider(farms), [](const auto&) {});
  // Takes all three futures before running the loop, so the loads proceed together, and waits
  // until each is ready. It returns the farm options, which only the first call uses.
  auto settle = [&] {
    auto page = container.read(agriPageProvider(plantings).future());
    auto settings = container.read(agriSettingsProvider.future());
    auto options = container.read(agriOptionsProvider(farms).future());
    loop.runUntil([&] { return page.ready() && settings.ready() && options.ready(); });
    loop.await(std::move(page));
    loop.await(std::move(settings));
    return loop.await(std::move(options));
  };
  const AgriPage picker = settle();
  // The server reports 1500 farms but gave one row, so the picker must know that its list is
  // incomplete. The check below shows that options ask for up to 1000 rows in one request.
  EXPECT_TRUE(picker.partial());
  EXPECT_EQ(sentTo("/api/verticals/agribusiness/farms/").at(0).query, (net::QueryParameters{{"page_size", "1000"}}));
  EXPECT_EQ(container.read(agriSettingsProvider).valueOrNull()->number("bags"), 3);

  agriChanged(container);
  settle();
  // Puts a create straight into the outbox under temporary id -5. The replay then gets server id
  // 5, and it is this finished replay, not a repository call, that must trigger the third load.
  enqueue("POST", std::string(kPlantings), json::object(), "farm:crop-cycles", "-5");
  http->on(Method::post, kPlantings).reply(201, {{"id", 5}});
  push();
  loop.runUntilIdle();
  settle();
  // Only the change of the number matters: values loaded under the old epoch belong to another
  // business and have to be read again.
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  settle();
  EXPECT_EQ(sentTo(kPlantings).size(), 5u);  // 4 reads and the replayed create
  // Settings and farms are also read four times, although the replay touched a planting only: a
  // reload covers every watched value, not just the resource that changed.
  EXPECT_EQ(sentTo("/api/verticals/agribusiness/settings/").size(), 4u);
  EXPECT_EQ(sentTo("/api/verticals/agribusiness/farms/").size(), 4u);
}

TEST_F(AgriRepositoryTest, ThePrefetchReadsSettingsTheOverviewAndWhatTheCatalogueAdds) {
  // Static, because the registered callback outlives this test body and writes to the set whenever
  // jobs are built. A local set would be gone by then.
  static std::set<std::string> offered;
  // The static initialiser runs once per process, so repeating the test does not register the
  // callback a second time.
  static const bool registered = [] {
    registerAgriPrefetchReads([](const std::set<std::string>& submodules, std::vector<AgriPrefetchRead>&) {
      offered = submodules;
    });
    return true;
  }();
  ASSERT_TRUE(registered);
  for (const char* resource : {"settings", "analysis/overview", "crop-cycles", "activities", "harvests", "farms", "fields",
                               "seasons", "produce-batches", "commodity-sales", "farmers", "farmer-groups", "aggregation-centres",
                               "customers", "farmer-deliveries", "aquaculture-ponds", "apiaries", "hives", "livestock-herds",
                               "farm-plans", "plan-items", "plan-inputs", "plan-needs", "plan-jobs", "farm-inputs",
                               "input-applications", "labour-logs"}) {
    // Settings and the overview are answered as plain objects and the other resources as list
    // pages; settings in any other shape would fail the read.
    const bool page = std::string_view(resource) != "settings" && std::string_view(resource) != "analysis/overview";
    http->on(Method::get, std::string("/api/verticals/agribusiness/") + resource + "/")
        .reply(200, page ? json{{"results", json::array()}} : json::object());
  }
  // The module's bare name is not one of its submodules, so neither key gives any job.
  EXPECT_TRUE(OfflinePrefetch::instance().prefetchJobs({"retail", "agribusiness"}).empty());

  // Crops make the crops, planning, farms, farm inputs, labour, produce and sales workspaces available;
  // their lists' first pages, then
  // every record source's rows.
  auto jobs = OfflinePrefetch::instance().prefetchJobs({" Agribusiness_Crops ", "pos"});
  // The key is trimmed and put in lower case before use, and "pos" is left out as it is no farm
  // submodule.
  EXPECT_EQ(offered, (std::set<std::string>{"agribusiness_crops"}));
  // Jobs only start when called. Running them one after another makes the order of requests equal
  // the order of jobs, which the comparison below depends on.
  for (auto& job : jobs) loop.await(job());
  std::vector<std::string> reads;
  for (const auto& request : http->requests()) {
    // The realtime connection's request is not part of the prefetch and would upset the exact
    // comparison.
    if (request.path == RealtimeService::kPath) continue;
    std::string line = request.path;
    for (const auto& [key, value] : request.query) line += " " + key + "=" + value.value_or("");
    reads.push_back(line);
  }
  // Some resources appear twice because their queries differ: farms are read as a first page of 20
  // and again as up to 1000 rows. Deliveries are read with and without the unbatched filter, and
  // herds once for each species group.
  EXPECT_EQ(reads, (std::vector<std::string>{
                       "/api/verticals/agribusiness/settings/",
                       "/api/verticals/agribusiness/analysis/overview/ days=91",
                       "/api/verticals/agribusiness/crop-cycles/ page=1 page_size=20",
                       "/api/verticals/agribusiness/activities/ page=1 page_size=20",
                       "/api/verticals/agribusiness/harvests/ page=1 page_size=20",
                       "/api/verticals/agribusiness/farm-plans/ page=1 page_size=20",
                       "/api/verticals/agribusiness/plan-items/ page=1 page_size=20",
                       "/api/verticals/agribusiness/plan-inputs/ page=1 page_size=20",
                       "/api/verticals/agribusiness/plan-needs/ page=1 page_size=20",
                       "/api/verticals/agribusiness/plan-jobs/ page=1 page_size=20",
                       "/api/verticals/agribusiness/farms/ active=true page=1 page_size=20",
                       "/api/verticals/agribusiness/fields/ active=true page=1 page_size=20",
                       "/api/verticals/agribusiness/seasons/ page=1 page_size=20",
                       "/api/verticals/agribusiness/farm-inputs/ page=1 page_size=20",
                       "/api/verticals/agribusiness/input-applications/ page=1 page_size=20",
                       "/api/verticals/agribusiness/labour-logs/ page=1 page_size=20",
                       "/api/verticals/agribusiness/produce-batches/ page=1 page_size=20",
                       "/api/verticals/agribusiness/commodity-sales/ page=1 page_size=20",
                       "/api/verticals/agribusiness/farms/ active=true page_size=1000",
                       "/api/verticals/agribusiness/fields/ active=true page_size=1000",
                       "/api/verticals/agribusiness/seasons/ page_size=1000",
                       "/api/verticals/agribusiness/crop-cycles/ page_size=1000",
                       "/api/verticals/agribusiness/farmers/ active=true page_size=1000",
                       "/api/verticals/agribusiness/farmer-groups/ active=true page_size=1000",
                       "/api/verticals/agribusiness/aggregation-centres/ active=true page_size=1000",
                       "/api/verticals/agribusiness/farm-inputs/ page_size=1000",
                       "/api/verticals/agribusiness/customers/ page_size=1000",
                       "/api/verticals/agribusiness/harvests/ page_size=1000 unbatched=true",
                       "/api/verticals/agribusiness/farmer-deliveries/ page_size=1000 unbatched=true",
                       "/api/verticals/agribusiness/farm-plans/ page_size=1000",
                       "/api/verticals/agribusiness/plan-items/ page_size=1000",
                       "/api/verticals/agribusiness/aquaculture-ponds/ page_size=1000",
                       "/api/verticals/agribusiness/apiaries/ page_size=1000",
                       "/api/verticals/agribusiness/hives/ page_size=1000",
                       "/api/verticals/agribusiness/farmer-deliveries/ page_size=1000",
                       "/api/verticals/agribusiness/livestock-herds/ page_size=1000 species_group=livestock",
                       "/api/verticals/agribusiness/livestock-herds/ page_size=1000 species_group=poultry",
                       "/api/verticals/agribusiness/livestock-herds/ page_size=1000 species_group=dairy",
                   }));
}

}  // namespace
