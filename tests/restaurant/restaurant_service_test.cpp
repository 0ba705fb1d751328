// The restaurant service repository's reads on the sync fixture: a scripted server, the real outbox and
// offline documents in the preferences, and the real saved-reads cache. A local check or ticket document
// lives while a write of its record waits in the outbox, so each document here is queued with one.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/modules/restaurant_prefetch.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_ids.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "state/container.hpp"
#include "sync/sync_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::FailureKind;
using net::Method;

// The path ends in a slash, so a test can append "81/" or an id with "/send/" directly.
constexpr const char* kChecks = "/api/verticals/restaurant/checks/";

// The same shape serves as a server row and as a local document. The number follows from the id,
// so 12 gives "C-12".
json checkRow(std::int64_t id, const std::string& type, const std::string& status = "open", const std::string& label = "") {
  return {{"id", id}, {"number", "C-" + std::to_string(id)}, {"check_type", type}, {"status", status}, {"label", label}};
}

class RestaurantServiceTest : public SyncTest {
 protected:
  // These two keep their state outside the fixture object, so without the resets documents and
  // resolved temporary ids could carry over from one test to the next.
  RestaurantServiceTest() {
    OfflineDocs::reset();
    TemporaryIds::reset();
  }

  // A local document of the entity, with a waiting write of it in the outbox.
  void keepLocally(const std::string& type, std::int64_t id, json document, const std::string& path) {
    // The write is queued before the document is saved, so the document never stands without the
    // write that keeps it alive.
    enqueue("POST", path, json::object(), type, std::to_string(id));
    loop.await(OfflineDocs::instance().save(type, id, std::move(document)));
  }
  void keepCheck(json document) {
    // The id is copied out first because the document is moved in the call below; arguments have
    // no fixed order of evaluation, so reading it there could come after the move.
    const std::int64_t id = document["id"];
    keepLocally("restaurant_check", id, std::move(document), std::string(kChecks) + std::to_string(id) + "/send/");
  }
  // The order is kept, so comparing the result checks the position of the checks as well as which
  // ones are there.
  std::vector<std::int64_t> idsOf(const std::vector<ServiceCheck>& checks) {
    std::vector<std::int64_t> ids;
    for (const auto& check : checks) ids.push_back(check.id);
    return ids;
  }

  RestaurantServiceRepository repository;
};

// A document replaces the server's row with the same id where that row stands. Documents the
// server did not list follow after the rows if they are of the type asked for, and a paid check
// leaves the list.
TEST_F(RestaurantServiceTest, OpenChecksLayTheDevicesDocumentsOverTheServersRows) {
  struct Case {
    const char* name;
    std::optional<std::string> type;
    std::vector<json> server;  // empty with `unreachable`
    bool unreachable;
    std::vector<json> documents;
    std::vector<std::int64_t> ids;
    // When this is filled, the read has to fail with this sentence and ids is not looked at.
    std::string failure;
  };
  // In the tabs case the server lists 10 and 11. Document 11 takes its row's place although it is
  // now a table check, -3 is an unlisted table check and is left out, and -4 is a new tab and goes
  // last, giving 10, 11, -4. In the last case 20 is billed and stays, while 21 and -5 are paid and
  // are not shown.
  const Case cases[] = {
      {"online, no documents: the server's rows in order", std::nullopt,
       {checkRow(12, "table"), checkRow(10, "tab"), checkRow(11, "takeaway", "billed")}, false, {}, {12, 10, 11}, ""},
      {"unreachable without documents fails", std::nullopt, {}, true, {},
       {}, "Could not reach the Tavrin server. Check your connection and try again. This page has not been opened on "
           "this device yet, so there is no saved copy to show."},
      {"unreachable with one document answers it alone", std::nullopt, {}, true, {checkRow(-7, "table")}, {-7}, ""},
      {"tabs: a listed one is replaced, an unlisted table check left out, a new tab added last", "tab",
       {checkRow(10, "tab"), checkRow(11, "tab")}, false,
       {checkRow(-3, "table"), checkRow(-4, "tab", "open", "Jo"), checkRow(11, "table", "open", "Moved")}, {10, 11, -4}, ""},
      {"billed offline stays, paid offline leaves", std::nullopt, {checkRow(20, "table"), checkRow(21, "table")}, false,
       {checkRow(20, "table", "billed"), checkRow(21, "table", "paid"), checkRow(-5, "takeaway", "paid")}, {20}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineDocs::reset();
    // A save still running from the previous case is awaited first; if it finished after clear()
    // it would bring that case's copy back.
    loop.await(ApiReadCache::instance().whenSaved());
    loop.await(ApiReadCache::instance().clear());  // no case answers from an earlier one's saved copy
    loop.await(offline().clearFailedOutbox());
    // Waiting writes are removed as well as failed ones, so the outbox holds just what keepCheck
    // queues for this case.
    for (const auto& pending : loop.await(offline().getPendingOutbox())) loop.await(offline().removeMutation(pending.id));
    // A case with an unreachable server can leave the connection marked as down, which would keep
    // the next case from asking the server.
    connectivity().markReachable();
    net::QueryParameters query{{"status", "open"}};
    // The type is part of the query just when the caller gave one; the route is scripted with the
    // same parameters the read is expected to send.
    if (c.type) query.push_back({"type", *c.type});
    // The route is held by reference, so fail() or reply() below acts on the registered route and
    // not on a copy.
    auto& route = http->on(Method::get, kChecks, query);
    if (c.unreachable) {
      route.fail(FailureKind::connectionError);
    } else {
      route.reply(200, json{{"count", c.server.size()}, {"results", c.server}});
    }
    for (const auto& document : c.documents) keepCheck(document);

    if (!c.failure.empty()) {
      EXPECT_EQ(failureOf(repository.openChecks(c.type)), c.failure);
      continue;
    }
    const auto checks = loop.await(repository.openChecks(c.type));
    EXPECT_EQ(idsOf(checks), c.ids);
    for (const auto& check : checks) {
      // The first case also has a check 11, a plain server row without this label, so the
      // condition on the type limits this to the tabs case.
      if (check.id == 11 && c.type) {
        EXPECT_EQ(check.label, "Moved");  // the document, whatever its type
      }
    }
  }
}

// A 500 is an answer from the server, not a lost connection. Falling back to the one local
// document here would hide the failure and pass off a single check as the full list.
TEST_F(RestaurantServiceTest, OpenChecksPassOnARefusalEvenWithDocuments) {
  keepCheck(checkRow(-2, "table"));
  http->on(Method::get, kChecks).reply(500, json{{"detail", "Checks are down"}});
  EXPECT_EQ(failureOf(repository.openChecks()), "Checks are down");
}

// A read answered with something that is not what was asked for (a list that is none, a text) fails with
// the invalid-answer sentence: never a list of no checks, a check of defaults or bar figures of none.
TEST_F(RestaurantServiceTest, ReadsAnsweredWithSomethingElseFailRatherThanShowNone) {
  const std::string invalid = "The server returned an invalid response. Please try again.";
  // All three answers have status 200, so the failure has to come from the shape of the body: a
  // "results" that is no list, a text instead of a check, and a list instead of the summary
  // object.
  http->on(Method::get, kChecks).reply(200, json{{"results", 5}});
  EXPECT_EQ(failureOf(repository.openChecks("tab")), invalid);
  http->on(Method::get, std::string(kChecks) + "81/").reply(200, json("oops"));
  EXPECT_EQ(failureOf(repository.check(81)), invalid);
  http->on(Method::get, "/api/verticals/restaurant/bar/summary/").reply(200, json::array());
  EXPECT_EQ(failureOf(repository.barSummary()), invalid);
}

TEST_F(RestaurantServiceTest, ACheckOpenedOfflineIsReadLocallyUntilTheSyncGivesItsServerId) {
  const std::int64_t temporary = -1767000000001;
  json document = checkRow(temporary, "table");
  document["number"] = "Waiting to sync";
  document["_offline"] = true;
  // keepCheck is not used because it queues a "/send/" write, and this test needs the create
  // itself. The temporary id goes with the write, which lets the sync tie the server's answer to
  // it.
  enqueue("POST", kChecks, {{"check_type", "table"}}, "restaurant_check", std::to_string(temporary));
  loop.await(OfflineDocs::instance().save("restaurant_check", temporary, document));

  const auto local = loop.await(repository.check(temporary));
  EXPECT_EQ(local.number, "Waiting to sync");
  EXPECT_TRUE(local.offline);
  // The server knows nothing of a temporary id, so the read must not have sent a request for it.
  EXPECT_TRUE(http->requestsTo(std::string(kChecks) + "-1767000000001/").empty());

  // The queued create is accepted: the same temporary id now reads the server's check.
  http->on(Method::post, kChecks).reply(201, checkRow(88, "table"));
  // The create's answer says "open" and this one says "billed". Reading "billed" below therefore
  // shows that the check was fetched under id 88 and not taken from the answer to the create.
  http->on(Method::get, "/api/verticals/restaurant/checks/88/").reply(200, checkRow(88, "table", "billed"));
  // Both routes have to be scripted before this, as it sends the queued create.
  push();
  // The caller still holds the old temporary id; the repository has to translate it to 88.
  const auto synced = loop.await(repository.check(temporary));
  EXPECT_EQ(synced.id, 88);
  EXPECT_EQ(synced.status, "billed");

  // A temporary id whose writes are gone and that no sync resolved.
  EXPECT_EQ(failureOf(repository.check(-55)), "This check could not be saved to the server. See the sync issues.");
}

TEST_F(RestaurantServiceTest, KitchenTicketsTakeTheDevicesChangesAndDropServedOnes) {
  // The answer is a bare list with an entry that is no object, and ticket 7 has a line that is
  // none either.
  http->on(Method::get, "/api/verticals/restaurant/kitchen-orders/", {{"area", "kitchen"}})
      .reply(200, json::parse(R"([
        {"id": 7, "status": "preparing", "items": [{"id": 41, "status": "pending"}, {"id": 42, "status": "pending"}, 3]},
        {"id": 8, "status": "ready", "items": []},
        {"id": 9, "status": "new", "items": [{"id": 50, "status": "pending"}]},
        "junk"])"));
  // In a ticket's document "items" is an object from line id, as text, to status: nlohmann reads
  // the nested braces of text-led pairs as {"41": "done"}. It is laid over the lines and does not
  // replace them.
  keepLocally("kitchen_ticket", 7, {{"status", "ready"}, {"items", {{"41", "done"}}}},
              "/api/verticals/restaurant/kitchen-orders/7/advance/");
  keepLocally("kitchen_ticket", 8, {{"status", "served"}}, "/api/verticals/restaurant/kitchen-orders/8/advance/");

  const auto tickets = loop.await(repository.kitchenTickets("kitchen"));
  EXPECT_EQ(tickets, (std::vector<json>{
                         json::parse(R"({"id": 7, "status": "ready", "items": [{"id": 41, "status": "done"},
                                        {"id": 42, "status": "pending"}, 3]})"),
                         json::parse(R"({"id": 9, "status": "new", "items": [{"id": 50, "status": "pending"}]})")}));
  // Every ticket fetched is kept, the served one too.
  ASSERT_EQ(repository.ticketCache().size(), 3u);
  // The cache is keyed by the id as text and holds tickets with the changes already applied: the
  // server said "ready" for this one.
  EXPECT_EQ(repository.ticketCache().at("8")["status"], "served");

  // A document without "items" changes no line; one without "status" keeps the ticket's.
  const json ticket = json::parse(R"({"id": 1, "status": "new", "items": [{"id": 2, "status": "pending"}]})");
  EXPECT_EQ(RestaurantServiceRepository::applyTicketChanges(ticket, {{"status", "acknowledged"}})["items"], ticket["items"]);
  EXPECT_EQ(RestaurantServiceRepository::applyTicketChanges(ticket, {{"items", {{"2", "done"}}}})["status"], "new");
}

TEST_F(RestaurantServiceTest, ProductModifiersFallBackToTheGroupsOnlyWhenTheServerIsOutOfReach) {
  // Just "Sides" is both active and tied to product 5. "Mains extras" is tied to category 9
  // instead and has no "is_active", which counts as active.
  const char* groups = R"({"results": [
      {"id": 1, "name": "Sides", "products": [5], "is_active": true},
      {"id": 2, "name": "Old sauces", "products": [5], "is_active": false},
      {"id": 3, "name": "Mains extras", "categories": [9]},
      {"id": 4, "name": "Drinks", "products": [6]}]})";
  http->on(Method::get, "/api/verticals/restaurant/modifier-groups/").reply(200, json::parse(groups));
  // Only the product's own address fails. The groups still answer, so the repository can work out
  // the offer from them.
  http->on(Method::get, "/api/verticals/restaurant/products/5/modifiers/").fail(FailureKind::connectionError);
  auto names = [](const std::vector<ModifierGroupInfo>& offered) {
    std::vector<std::string> out;
    for (const auto& group : offered) out.push_back(group.name);
    return out;
  };
  // Without a category a group can match by product alone; with category 9 below, "Mains extras"
  // joins "Sides".
  EXPECT_EQ(names(loop.await(repository.productModifiers(5, std::nullopt))), (std::vector<std::string>{"Sides"}));
  EXPECT_EQ(names(loop.await(repository.productModifiers(5, 9))), (std::vector<std::string>{"Sides", "Mains extras"}));

  // The failed connection above may have marked the server as out of reach, so it is marked
  // reachable again before the next read.
  connectivity().markReachable();
  // A 403 is a decision of the server, so it has to reach the caller; the groups must not be used
  // to get round it.
  http->on(Method::get, "/api/verticals/restaurant/products/5/modifiers/").reply(403, json{{"detail", "Not allowed"}});
  EXPECT_EQ(failureOf(repository.productModifiers(5, 9)), "Not allowed");
}

TEST_F(RestaurantServiceTest, PrefetchReadsWhatTheRestaurantAndTheBarWorkFromOffline) {
  // Runs the prefetch jobs for the given module keys and returns each request as its path followed
  // by " key=value" for each query parameter. The jobs run one after another, so the lines come in
  // the order of the jobs.
  auto requested = [this](std::set<std::string> keys) {
    // Requests of an earlier call are dropped first, so each result lists its own alone.
    http->clearRequests();
    OfflinePrefetch::Jobs jobs;
    addRestaurantPrefetchJobs(keys, jobs);
    for (auto& job : jobs) {
      try {
        loop.await(job());
      } catch (const std::exception&) {
        // Nothing is scripted to answer: only the requests count here.
      }
    }
    std::vector<std::string> lines;
    for (const auto& request : http->requests()) {
      // Requests of the realtime service are no prefetch jobs and would upset the exact
      // comparison.
      if (request.path == RealtimeService::kPath) continue;
      std::string line = request.path;
      for (const auto& [key, value] : request.query) line += " " + key + "=" + value.value_or("");
      lines.push_back(line);
    }
    return lines;
  };
  const std::vector<std::string> shared{"/api/verticals/restaurant/checks/ status=open", "/api/verticals/restaurant/settings/",
                                        "/api/verticals/restaurant/modifier-groups/", "/api/verticals/restaurant/tables/"};
  // Puts the shared reads in front of the module's own, which is also the order the jobs must
  // have.
  auto with = [&shared](std::vector<std::string> more) {
    more.insert(more.begin(), shared.begin(), shared.end());
    return more;
  };
  // "retail" adds nothing beside "restaurant", and the last expectation shows that it brings no
  // jobs alone either.
  EXPECT_EQ(requested({"restaurant", "retail"}),
            with({"/api/verticals/restaurant/dining-areas/",
                  "/api/verticals/restaurant/kitchen-orders/ area=kitchen status=new,acknowledged,preparing,ready"}));
  // The bar asks for open checks twice, once for all and once for tabs, since the query is part of
  // what is read.
  EXPECT_EQ(requested({"bar"}), with({"/api/verticals/restaurant/checks/ status=open type=tab",
                                      "/api/verticals/restaurant/kitchen-orders/ area=bar status=new,acknowledged,preparing,ready"}));
  EXPECT_TRUE(requested({"retail"}).empty());
}

TEST_F(RestaurantServiceTest, TheServiceRepositoryIsMadeAnewForANewBusinessAndAfterAnOutboxSync) {
  http->on(Method::get, kChecks, {{"type", "tab"}}).reply(200, json::array({checkRow(10, "tab")}));
  http->on(Method::post, "/api/verticals/restaurant/checks/10/bill/").reply(200, checkRow(10, "tab", "billed"));
  state::Container container;
  // The listener is held for the whole test, so the open tabs are still being watched when the
  // repository under them is replaced.
  auto keep = container.listen(openTabsProvider, [](const auto&) {});
  // The future is read anew on each call, because a reload brings a new one; the loop then runs
  // until that load is ready.
  auto settled = [&] {
    auto load = container.read(openTabsProvider.future());
    loop.runUntil([&] { return load.ready(); });
    return loop.await(std::move(load));
  };
  EXPECT_EQ(idsOf(settled()), (std::vector<std::int64_t>{10}));
  const auto first = container.read(restaurantServiceRepositoryProvider);

  enqueue("POST", "/api/verticals/restaurant/checks/10/bill/", json::object(), "restaurant_check", "10");
  push();
  // The replacement follows from the finished sync, so the loop has to settle before the
  // repository is read again.
  loop.runUntilIdle();
  const auto afterSync = container.read(restaurantServiceRepositoryProvider);
  EXPECT_NE(afterSync, first);
  // Raising the epoch stands for the change to another business.
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  EXPECT_NE(container.read(restaurantServiceRepositoryProvider), afterSync);
  EXPECT_EQ(idsOf(settled()), (std::vector<std::int64_t>{10}));
  // The three requests are the first load, the one after the sync and the one after the new epoch.
  // Two would mean that a replaced repository did not reload the tabs.
  EXPECT_EQ(http->requestsTo(kChecks).size(), 3u);  // loaded again after each
}

TEST(RestaurantServiceRows, ResultsDataAndBareListsGiveTheSameObjects) {
  const json rows = json::parse(R"([{"id": 1}, 2, "x", {"id": 3}])");
  const std::vector<json> objects{{{"id", 1}}, {{"id", 3}}};
  EXPECT_EQ(RestaurantServiceRepository::_rows(rows), objects);
  // "results" is looked at before "data": the empty list under "data" does not win.
  EXPECT_EQ(RestaurantServiceRepository::_rows(json{{"results", rows}, {"data", json::array()}}), objects);
  EXPECT_EQ(RestaurantServiceRepository::_rows(json{{"data", rows}}), objects);
  // An empty list is a valid answer of none, unlike the answers without a list below, which throw.
  EXPECT_TRUE(RestaurantServiceRepository::_rows(json{{"results", json::array()}}).empty());
  // An answer that is no list, or holds none, fails the read: it never shows as a list of none.
  EXPECT_THROW(RestaurantServiceRepository::_rows(json{{"count", 2}}), JsonReadError);
  EXPECT_THROW(RestaurantServiceRepository::_rows("text"), JsonReadError);
  EXPECT_THROW(RestaurantServiceRepository::_rows(json{{"results", 5}}), JsonReadError);
  // _map does not throw on the wrong shape: a list gives an empty object, so a caller that must
  // tell the two apart has to check for itself.
  EXPECT_EQ(RestaurantServiceRepository::_map(rows), json::object());
}

}  // namespace
