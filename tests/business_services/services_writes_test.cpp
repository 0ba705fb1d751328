// The services writes against the loopback server and a real database file: the bodies sent with their
// defaults and the caller's key, a time-out after the server stored the write replayed under the same key,
// writes that wait behind a create made offline, the legacy resend, the category endpoints, billing, the
// one transaction of the local copy and its queue item, and a discarded billing taken back.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/modules/services_repository.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

// A write's task with its result left aside.
template <typename T>
async::Task<void> done(async::Task<T> task) {
  // Only the value is dropped. An exception thrown by the awaited task still leaves through this
  // wrapper, so failureOf sees the failure of the write itself. The wrapper gives writes with
  // different result types one type, Task<void>, so they can share a table of cases.
  co_await std::move(task);
}

// Member order matters here: the transport, the client built over it and the repository are
// initialised in the order they are declared. The tests share one event loop and one real
// database, and look at three places after a write: the requests the server got, the queue, and
// the local rows or the saved category list.
class ServicesWritesTest : public contract::ContractTest {
 protected:
  ServicesWritesTest() { SyncService::reset(); }
  // Tasks still on the loop are run out before the sync service is reset. Members are destroyed
  // after this body, so a task that finishes here still finds the repository and the transport
  // alive.
  ~ServicesWritesTest() override {
    loop.runUntilIdle();
    SyncService::reset();
  }

  LocalBusinessServices& store() { return LocalDbService::instance().area<LocalBusinessServices>(); }
  std::vector<json> queue() { return loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }
  std::optional<json> record(std::int64_t id) { return loop.await(store().getServiceRecordModel(id)); }
  // Keeps two cases apart: "(absent)" means there is no row under the id, "(none)" a row without a
  // payment_status. The fallback of json::value covers a missing key only; a null stored under the
  // key would throw.
  std::string paymentStatus(std::int64_t id) {
    const auto found = record(id);
    return found ? found->value("payment_status", std::string("(none)")) : "(absent)";
  }
  void storeService(json row) { loop.await(store().upsertBusinessServiceModel(std::move(row))); }
  void storeRecord(json row) { loop.await(store().upsertServiceRecordModel(std::move(row))); }
  std::size_t sent(const std::string& path) { return server.requestsTo(path).size(); }
  // Borrows the address of a server that has just been stopped, so a connection to it finds nobody
  // listening. The address is read before the stop. The connectivity mark is left alone, so the
  // write is attempted and discovers the outage by itself. The base URL stays changed until
  // someone sets it back.
  void goOutOfReach() {
    testsupport::LoopbackServer closed;
    const std::string url = closed.url();
    closed.stop();
    ApiEndpoints::setBaseUrl(url);
  }
  // Connectivity is marked first because the callers have gone offline or lost an answer before
  // this. When it returns, the sync pass has finished and its effects can be checked at once.
  void push() {
    connectivity().markReachable();
    loop.await(SyncService::instance().syncPendingActions());
  }
  // An entry that was never written gives nullopt, which differs from an entry holding an empty
  // list. Tests that expect no category to be saved rely on that difference.
  std::optional<json> cachedEntry(const std::string& key) {
    auto found = loop.await(OfflineStoreService::instance().getCache(key));
    if (!found) return std::nullopt;
    return found->data;
  }

  // The API client over a transport that can lose an answer; made before the repository, which keeps the
  // client it is made with.
  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  // The bool only carries the lambda: as a default member initialiser it runs after transport is
  // made and before repository is. Moved below the repository, it would replace the client too
  // late, and no answer could be lost.
  bool transportInUse = [this] {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }();
  ServicesRepository repository;
};

TEST_F(ServicesWritesTest, EachWriteSendsItsDefaultsUnderTheCallersKey) {
  // Service 5 exists only in the local database. The record that names just its id takes its name,
  // its price of 20 and the source module "salon" from this row.
  storeService({{"id", 5}, {"name", "Blow dry"}, {"price", 20}, {"source_module", "salon"}, {"is_billable", true}});
  answer("POST", "/api/services/", 201, {{"id", 1}, {"name", "Hair cut & wash"}});
  answer("PATCH", "/api/services/4/", 200, {{"id", 4}});
  answer("POST", "/api/services/categories/", 201, {{"id", 2}, {"name", "Nail art"}});
  answer("POST", "/api/service-records/", 201, {{"id", 3}});
  answer("POST", "/api/service-records/bill/", 200, json::object());
  // Each row gives a call and the request expected from it: method, path, query, body and headers.
  // The code is derived from the name, with " Hair cut & wash" giving HAIR_CUT_WASH, while the
  // name goes out with its leading space. Number texts are also sent as given but are parsed for
  // the total: 2 x 1250.50 - 50 + 0 = 2451.
  expectCalls({
      {"a service without a code and with a blank category",
       [&] { return done(repository.createService({{"name", " Hair cut & wash"}, {"category", " "}}, "k-1")); },
       "POST", "/api/services/", {},
       {{"name", " Hair cut & wash"}, {"code", "HAIR_CUT_WASH"}, {"category", "General"}, {"is_billable", true},
        {"is_active", true}, {"source_module", "services"}},
       {{"X-Idempotency-Key", "k-1"}}},
      {"a change keeps what it is given",
       [&] { return done(repository.updateService(4, {{"name", "Cut"}, {"code", "C1"}, {"is_active", false}, {"source_module", "salon"}}, "k-2")); },
       "PATCH", "/api/services/4/", {},
       {{"name", "Cut"}, {"code", "C1"}, {"category", "General"}, {"is_billable", true}, {"is_active", false},
        {"source_module", "salon"}},
       {{"X-Idempotency-Key", "k-2"}}},
      {"a category of symbols only",
       [&] { return done(repository.createServiceCategory({{"name", "&&"}}, "k-3")); },
       "POST", "/api/services/categories/", {}, {{"name", "&&"}, {"code", "SERVICE_CATEGORY"}, {"is_active", true}},
       {{"X-Idempotency-Key", "k-3"}}},
      {"a record naming only a stored service",
       [&] { return done(repository.createServiceRecord({{"service_id", 5}}, "k-4")); },
       "POST", "/api/service-records/", {},
       {{"service", 5}, {"service_id", 5}, {"service_name", "Blow dry"}, {"unit_price", 20}, {"quantity", 1},
        {"discount_amount", 0}, {"tax_amount", 0}, {"status", "completed"}, {"payment_status", "unbilled"},
        {"source_module", "salon"}, {"is_billable", true}, {"total_amount", 20}},
       {{"X-Idempotency-Key", "k-4"}}},
      {"a record of an unknown service with texts for numbers; other keys pass through",
       [&] { return done(repository.createServiceRecord({{"service", " 7 "}, {"quantity", "2"}, {"unit_price", "1,250.50"},
                                                  {"discount_amount", 50}, {"walk_in_customer_name", "Ana"}},
                                                 "k-5")); },
       "POST", "/api/service-records/", {},
       {{"service", 7}, {"service_id", 7}, {"quantity", "2"}, {"unit_price", "1,250.50"}, {"discount_amount", 50},
        {"walk_in_customer_name", "Ana"}, {"tax_amount", 0}, {"status", "completed"}, {"payment_status", "unbilled"},
        {"source_module", "services"}, {"is_billable", true}, {"total_amount", 2451.0}},
       {{"X-Idempotency-Key", "k-5"}}},
      {"billing leaves out the ids of 0",
       [&] { return done(repository.billServiceRecords({5, 0, 8}, "k-6")); },
       "GET", "/api/service-records/", {"page=1", "page_size=200"}, nullptr, {}},
  });
  // The last row of the table covers the list read that follows a billing. The billing request is
  // checked here: of the ids 5, 0 and 8, the 0 is left out and the others keep their order.
  const auto bill = server.requestsTo("/api/service-records/bill/");
  ASSERT_EQ(bill.size(), 1u);
  EXPECT_EQ(json::parse(bill[0].body), json({{"service_record_ids", {5, 8}}}));
  EXPECT_EQ(bill[0].header("X-Idempotency-Key"), "k-6");
  // The created category joins the saved list.
  const auto categories = cachedEntry("acme:services.categories");
  ASSERT_TRUE(categories && categories->size() == 1u);
  EXPECT_EQ((*categories)[0]["id"], 2);
  EXPECT_EQ((*categories)[0]["name"], "Nail art");
  EXPECT_TRUE(queue().empty());

  // Without a key of the caller's nothing is sent or queued, online or not.
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    if (!online) connectivity().markOffline();
    const std::size_t requests = server.requests().size();
    // A missing key and an empty one are treated alike, so both forms appear among the five
    // writes. The braced list is built whole before the first check, so all five calls have ended
    // by then.
    for (const std::string& failure :
         {failureOf(repository.createService({{"name", "Cut"}}, std::nullopt)), failureOf(repository.updateService(4, {{"name", "Cut"}}, "")),
          failureOf(repository.createServiceCategory({{"name", "Spa"}}, std::nullopt)),
          failureOf(repository.createServiceRecord({{"service_id", 5}}, "")), failureOf(repository.billServiceRecords({5}, std::nullopt))}) {
      EXPECT_EQ(failure, "A services write is sent under its caller's key.");
    }
    // Counts requests to every path, so a write that went to an unexpected address would show up
    // too.
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_TRUE(queue().empty());
  }
}

TEST_F(ServicesWritesTest, ACreateTimedOutAfterTheServerStoredItIsReplayedUnderTheSameKey) {
  // The script answers requests that httplib handles on its own threads, so the map it fills is
  // guarded.
  std::mutex mutex;
  std::map<std::string, json> stored;
  script([&](const httplib::Request& request) -> std::optional<Answer> {
    if (request.method != "POST" || request.path != "/api/services/") return std::nullopt;
    std::lock_guard lock(mutex);
    const std::string key = request.get_header_value("X-Idempotency-Key");
    // Plays a server that honours idempotency keys: a new key stores a service, a known key gets
    // the stored one back. The first key gets id 900, which is looked up at the end; a second key
    // would leave two entries in the map.
    if (!stored.count(key)) stored[key] = {{"id", 900 + static_cast<int>(stored.size())}, {"name", "Massage"}};
    return Answer{201, stored[key]};
  });
  // The server stores the service; its answer is lost.
  transport->losesNext = 1;
  const BusinessService kept = loop.await(repository.createService({{"name", "Massage"}}, "create_business_service_1"));
  // A negative id is a temporary one, given on this device until the server's id is known.
  EXPECT_LT(kept.id, 0);
  auto rows = queue();
  ASSERT_EQ(rows.size(), 1u);
  const auto first = server.requestsTo("/api/services/");
  ASSERT_EQ(first.size(), 1u);
  const std::string key = first[0].header("X-Idempotency-Key");
  // The queue item's own id is the idempotency key, which is how the replay can repeat it. The
  // temporary id of the local row is kept separately, in entity_id.
  EXPECT_EQ(rows[0]["id"], key);
  EXPECT_EQ(key, "create_business_service_1");
  EXPECT_EQ(rows[0]["entity_id"], std::to_string(kept.id));

  push();
  const auto all = server.requestsTo("/api/services/");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].header("X-Idempotency-Key"), key);
  // Two requests arrived but one service was stored, since the second came under a known key. With
  // a fresh key for the replay this would be 2.
  EXPECT_EQ(stored.size(), 1u);
  EXPECT_TRUE(queue().empty());
  // The replay moves the local row from the temporary id to 900. Both lookups are needed: a copy
  // left under the old id would show the service twice.
  EXPECT_TRUE(loop.await(store().getBusinessServiceModel(900)));
  EXPECT_FALSE(loop.await(store().getBusinessServiceModel(kept.id)));
}

TEST_F(ServicesWritesTest, AServiceItsRecordAndTheirBillingMadeOfflineReplayWithTheServersIds) {
  connectivity().markOffline();
  // Each of these three writes depends on the one before: the record names the service's temporary
  // id, and the billing names the record's.
  const BusinessService service = loop.await(repository.createService({{"name", "Massage"}, {"price", 30}}, "k-s"));
  const ServiceRecord made = loop.await(repository.createServiceRecord({{"service_id", service.id}}, "k-r"));
  loop.await(repository.billServiceRecords({made.id}, "k-b"));
  EXPECT_EQ(made.serviceId, service.id);
  // The total is worked out with no server at hand, from the price in the local row of the new
  // service: 1 x 30 - 0 + 0 = 30.
  EXPECT_EQ(made.totalAmount, 30);
  EXPECT_EQ(paymentStatus(made.id), "billing_queued");
  const auto rows = queue();
  // The queue keeps the order in which the writes were made, so the billing is the third item. The
  // replay depends on this order, because each answer supplies the id that the next request needs.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2]["entity_type"], "service_record_billing");
  EXPECT_EQ(rows[2]["entity_id"], std::to_string(made.id));
  EXPECT_EQ(rows[2]["path"], "/api/service-records/bill/");
  EXPECT_EQ(sent("/api/services/"), 0u);

  // The server's ids 11 and 21 differ from the temporary ones, so the bodies checked below show
  // whether the waiting items were rewritten after each answer.
  answer("POST", "/api/services/", 201, {{"id", 11}, {"name", "Massage"}, {"price", 30}});
  answer("POST", "/api/service-records/", 201, {{"id", 21}, {"service_id", 11}, {"payment_status", "unbilled"}});
  answer("POST", "/api/service-records/bill/", 200, json::object());
  push();
  const auto recordPost = server.requestsTo("/api/service-records/");
  ASSERT_EQ(recordPost.size(), 1u);
  EXPECT_EQ(json::parse(recordPost[0].body).at("service_id"), 11);
  const auto billPost = server.requestsTo("/api/service-records/bill/");
  ASSERT_EQ(billPost.size(), 1u);
  EXPECT_EQ(json::parse(billPost[0].body), json({{"service_record_ids", {21}}}));
  EXPECT_TRUE(queue().empty());
  // The server's answer to the record's create said "unbilled"; the status changes to "billed"
  // only when the billing after it is accepted. The row is found under 21, no longer under the
  // temporary id.
  EXPECT_EQ(paymentStatus(21), "billed");
  EXPECT_EQ(paymentStatus(made.id), "(absent)");
}

TEST_F(ServicesWritesTest, WritesNamingARecordNotYetOnTheServerAreQueuedEvenOnline) {
  // Record 5 has a server id and -3 a temporary one. The billing below names both, which shows
  // that a single temporary id is enough to hold back the whole request.
  storeRecord({{"id", 5}, {"status", "completed"}});
  storeRecord({{"id", -3}, {"status", "completed"}});
  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    const char* action;
    const char* path;
    // Left empty where the id cannot be known beforehand: a new record gets its temporary id
    // during the call. The check is then skipped.
    std::string entityId;
  };
  const std::vector<Case> cases{
      {"a change of a service made offline",
       [&] { return done(repository.updateService(-5, {{"name", "Cut"}}, "k-u")); }, "PATCH",
       "/api/services/-5/", "-5"},
      {"a record of a service made offline",
       [&] { return done(repository.createServiceRecord({{"service_id", -5}}, "k-r")); }, "POST",
       "/api/service-records/", ""},
      {"a billing naming a record made offline",
       [&] { return done(repository.billServiceRecords({5, -3}, "k-b")); }, "POST",
       "/api/service-records/bill/", "5,-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The queue is not emptied between the cases, so each one is measured by its growth and by its
    // last item.
    const std::size_t before = queue().size();
    loop.await(c.call());
    const auto rows = queue();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.back()["action"], c.action);
    EXPECT_EQ(rows.back()["path"], c.path);
    if (!c.entityId.empty()) {
      EXPECT_EQ(rows.back()["entity_id"], c.entityId);
    }
  }
  // The server is reachable throughout this test, so an empty request log means that no write was
  // even tried.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(queue().back()["data"], json({{"service_record_ids", {5, -3}}}));
  EXPECT_EQ(paymentStatus(5), "billing_queued");
  EXPECT_EQ(paymentStatus(-3), "billing_queued");
  // Nothing at all for ids of 0 only.
  loop.await(repository.billServiceRecords({0}, "k-0"));
  EXPECT_EQ(queue().size(), 3u);
}

TEST_F(ServicesWritesTest, FailuresQueueOnlyWhenTheServerIsOutOfReach) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<async::Task<void>()> call;
    // A text here means that the write must fail with it and leave the queue as it was.
    std::string message;  // empty: queued
  };
  const std::vector<Case> cases{
      {"a refusal naming no field is not resent",
       [&] { answer("POST", "/api/services/", 400, {{"name", {"This field is required."}}}); },
       [&] { return done(repository.createService(json::object(), "k-1")); }, "This field is required."},
      {"a server error on a record",
       [&] { answer("POST", "/api/service-records/", 409, {{"detail", "Records are down"}}); },
       [&] { return done(repository.createServiceRecord({{"service_id", 2}}, "k-2")); }, "Records are down"},
      {"a refused billing",
       [&] { answer("POST", "/api/service-records/bill/", 400, {{"detail", "Already billed"}}); },
       [&] { return done(repository.billServiceRecords({4}, "k-3")); }, "Already billed"},
      {"a category refused for another reason than a missing endpoint",
       [&] { answer("POST", "/api/services/categories/", 400, {{"name", {"Exists."}}}); },
       [&] { return done(repository.createServiceCategory({{"name", "Spa"}}, "k-c")); }, "Exists."},
      {"a service out of reach", [&] { goOutOfReach(); },
       [&] { return done(repository.createService({{"name", "Cut"}}, "k-4")); }, ""},
      {"a category out of reach", [&] { goOutOfReach(); },
       [&] { return done(repository.createServiceCategory({{"name", "Spa"}}, "k-c")); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have pointed the client at a closed address, so the address and the
    // connectivity mark are restored for each case. This has to happen before arrange, which may
    // change the address again.
    ApiEndpoints::setBaseUrl(server.url());
    connectivity().markReachable();
    const std::size_t requests = server.requests().size();
    const std::size_t queued = queue().size();
    c.arrange();
    const std::string failure = failureOf(c.call());
    if (c.message.empty()) {
      EXPECT_EQ(failure, "(no failure)");
      EXPECT_EQ(queue().size(), queued + 1);
    } else {
      EXPECT_NE(failure.find(c.message), std::string::npos) << failure;
      EXPECT_EQ(queue().size(), queued);
      // The message "This field is required." contains the word "field" and still leads to no
      // resend, unlike the refusals in the test on resending without references.
      EXPECT_EQ(server.requests().size(), requests + 1);  // no second attempt
    }
  }
  // The queued category is in the saved list under its temporary id.
  const auto categories = cachedEntry("acme:services.categories");
  // Only one category is in the list although two cases tried to create "Spa": the refused one
  // left nothing behind, the queued one was added.
  ASSERT_TRUE(categories && categories->size() == 1u);
  EXPECT_LT((*categories)[0]["id"].get<std::int64_t>(), 0);
}

// A success whose answer holds no record (an object without the server's id, a list, none) is no service,
// category or record of id 0: nothing is stored or queued, and the write may have been recorded.
TEST_F(ServicesWritesTest, ASuccessWithoutTheRecordIsNeitherStoredNorQueued) {
  struct Write {
    const char* name;
    const char* method;
    const char* path;
    std::function<async::Task<void>()> call;
  };
  const std::vector<Write> writes{
      {"new service", "POST", "/api/services/", [&] { return done(repository.createService({{"name", "Cut"}}, "k-s")); }},
      {"changed service", "PATCH", "/api/services/4/",
       [&] { return done(repository.updateService(4, {{"name", "Cut"}}, "k-u")); }},
      {"new category", "POST", "/api/services/categories/",
       [&] { return done(repository.createServiceCategory({{"name", "Spa"}}, "k-c")); }},
      {"new record", "POST", "/api/service-records/",
       [&] { return done(repository.createServiceRecord({{"service_id", 4}}, "k-r")); }},
  };
  // Four shapes of an answer without a record: an object with only a message, a "data" wrapper
  // whose content has no id, a list, and an empty 204. Each of the four writes meets each of them,
  // which makes 16 runs on the same database, so a trace left by one run would also fail the later
  // ones.
  const std::vector<std::pair<int, json>> answers{
      {200, {{"detail", "Saved."}}}, {201, {{"data", {{"name", "Cut"}}}}}, {201, json::array()}, {204, nullptr}};
  // The price of 20 is the marker: if the answer to the change were stored as it came, this row
  // would lose it.
  storeService({{"id", 4}, {"name", "Cut"}, {"price", 20}});
  for (const Write& write : writes) {
    for (const auto& [status, body] : answers) {
      SCOPED_TRACE(std::string(write.name) + " answered " + std::to_string(status) + " " + body.dump());
      answer(write.method, write.path, status, body);
      // The exception itself is kept, not just its text, because writeOutcomeOf classifies the
      // exception object.
      std::exception_ptr failure;
      try {
        loop.await(write.call());
      } catch (...) {
        failure = std::current_exception();
      }
      ASSERT_TRUE(failure) << "a success without the record counted as saved";
      // Unknown is the outcome to report here: the server said yes, so the write may exist there,
      // and calling it refused would invite a second one.
      EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
      EXPECT_TRUE(queue().empty());
      EXPECT_FALSE(loop.await(store().getBusinessServiceModel(0)));
      EXPECT_FALSE(record(0));
      EXPECT_EQ(loop.await(store().getBusinessServiceModel(4)).value_or(json()).value("price", json()), 20);
      EXPECT_FALSE(cachedEntry("acme:services.categories"));
    }
  }
}

TEST_F(ServicesWritesTest, ARefusalNamingAFieldIsResentOnceWithoutTheReferences) {
  const json body{{"name", "Cut"},           {"category", "Hair"},        {"category_id", 3},        {"service_category_id", 3},
                  {"tax_configuration_id", 1}, {"tax_config_id", 1},       {"tax_rate_config_id", 1}, {"tax_rate_name", "VAT"},
                  {"tax_rate_code", "A"},     {"tax_is_inclusive", true}, {"tax_rate", 16.5},        {"is_tax_exempt", false}};
  struct Case {
    const char* refusal;
    bool keepsInclusive;
  };
  // The first refusal shows that the word "field" is matched whatever its case. The second names
  // tax_is_inclusive, and only then is that key dropped along with the references.
  for (const Case& c : {Case{"Unknown FIELD: foo", true}, Case{"tax_is_inclusive is not a valid field", false}}) {
    SCOPED_TRACE(c.refusal);
    script([&](const httplib::Request& request) -> std::optional<Answer> {
      // Refuses as long as category_id is in the body, so the first attempt fails and the reduced
      // one succeeds. A resend with the same body would be refused again.
      if (json::parse(request.body).contains("category_id")) return Answer{400, {{"detail", c.refusal}}};
      return Answer{201, {{"id", 8}, {"name", "Cut"}}};
    });
    const std::size_t before = server.requests().size();
    EXPECT_EQ(loop.await(repository.createService(body, "k-9")).id, 8);
    const auto all = server.requests();
    ASSERT_EQ(all.size(), before + 2);
    const json resent = json::parse(all.back().body);
    for (const char* key : {"category_id", "service_category_id", "tax_configuration_id", "tax_config_id",
                            "tax_rate_config_id", "tax_rate_name", "tax_rate_code"}) {
      EXPECT_FALSE(resent.contains(key)) << key;
    }
    EXPECT_EQ(resent.contains("tax_is_inclusive"), c.keepsInclusive);
    // The plain values stay: the category's name and the rate of 16.5 still describe the service
    // once the ids that pointed to them are gone.
    EXPECT_EQ(resent.at("category"), "Hair");
    EXPECT_EQ(resent.at("tax_rate"), 16.5);
    EXPECT_EQ(all[before].header("X-Idempotency-Key"), "k-9");
    // The resend has a different body and goes under a key of its own, so "k-9" remains tied to
    // the body that was refused.
    EXPECT_NE(all.back().header("X-Idempotency-Key"), "k-9");
  }
}

TEST_F(ServicesWritesTest, TheSecondCategoryEndpointServesOnlyWhenTheFirstIsMissing) {
  // Both statuses count as a missing endpoint. The status doubles as the id in the answer, so the
  // two passes create different categories, 404 and 405, and the saved list ends with two entries.
  for (const int status : {404, 405}) {
    SCOPED_TRACE(status);
    answer("POST", "/api/services/categories/", status, {{"detail", "Not found."}});
    answer("POST", "/api/service-categories/", 201, {{"id", status}, {"name", "Spa"}});
    EXPECT_EQ(loop.await(repository.createServiceCategory({{"name", "Spa"}}, "k-c")).id, status);
    // The body is unchanged and nothing was created at the first address, so the caller's key is
    // carried over, unlike in the resend without references.
    EXPECT_EQ(server.requestsTo("/api/service-categories/").back().header("X-Idempotency-Key"), "k-c");
  }
  EXPECT_EQ(sent("/api/service-categories/"), 2u);
  EXPECT_EQ(cachedEntry("acme:services.categories")->size(), 2u);
}

TEST_F(ServicesWritesTest, AnAcceptedBillingStaysBilledWhenTheReloadFails) {
  storeRecord({{"id", 5}, {"status", "completed"}});
  answer("POST", "/api/service-records/bill/", 200, json::object());
  // The billing is accepted and only the list read after it fails. If that failure reached the
  // caller, an accepted billing would look like a failed one and might be made again.
  answer("GET", "/api/service-records/", 503, {{"detail", "Busy"}});
  EXPECT_EQ(failureOf(repository.billServiceRecords({5}, "k-b")), "(no failure)");
  // The status comes from the accepted billing, as the failed read brought no rows.
  EXPECT_EQ(paymentStatus(5), "billed");
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(sent("/api/service-records/bill/"), 1u);
}

TEST_F(ServicesWritesTest, AFailedLocalCopyQueuesNothing) {
  loop.await(LocalDbService::instance().database().customStatement(
      "CREATE TRIGGER refuse_services BEFORE INSERT ON business_services BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  loop.await(LocalDbService::instance().database().customStatement(
      "CREATE TRIGGER refuse_records BEFORE INSERT ON service_records BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  connectivity().markOffline();
  EXPECT_NE(failureOf(repository.createService({{"name", "Cut"}}, "k-s")), "(no failure)");
  // The insert trigger catches this change as well, since no service 4 is stored and its local
  // copy has to be inserted.
  EXPECT_NE(failureOf(repository.updateService(4, {{"name", "Cut"}}, "k-u")), "(no failure)");
  EXPECT_NE(failureOf(repository.createServiceRecord({{"service_id", 4}}, "k-r")), "(no failure)");
  // An item left here would later be sent although the caller was told that the write failed.
  EXPECT_TRUE(queue().empty());
}

TEST_F(ServicesWritesTest, ADiscardedBillingMakesItsRecordsBillableAgain) {
  storeRecord({{"id", 5}, {"status", "completed"}});
  storeRecord({{"id", 6}, {"status", "completed"}});
  connectivity().markOffline();
  // Two separate billings make two queue items, so that discarding one can be seen to leave the
  // other's record alone.
  loop.await(repository.billServiceRecords({5}, "k-5"));
  loop.await(repository.billServiceRecords({6}, "k-6"));
  ASSERT_EQ(paymentStatus(5), "billing_queued");

  auto issues = loop.await(SyncService::instance().listSyncIssues());
  // Both billings are listed although neither has failed: items that merely wait count as issues
  // too, and can be discarded.
  ASSERT_EQ(issues.size(), 2u);
  // Looked up by the record's id, so the test does not depend on the order of the list. The
  // iterator points into issues, which must stay unchanged until the discard is done.
  const auto first = std::find_if(issues.begin(), issues.end(), [](const SyncIssue& i) { return i.entityId == "5"; });
  ASSERT_NE(first, issues.end());
  loop.await(SyncService::instance().discardIssue(*first));
  EXPECT_EQ(paymentStatus(5), "unbilled");
  EXPECT_FALSE(ServiceRecord::fromJson(*record(5)).isBilled());
  EXPECT_EQ(paymentStatus(6), "billing_queued");

  // Cleared among the failed items.
  loop.await(LocalDbService::instance().area<LocalSyncQueue>().updateSyncStatus(queue().at(0)["id"].get<std::string>(), "failed"));
  loop.await(SyncService::instance().clearFailedActions());
  EXPECT_EQ(paymentStatus(6), "unbilled");
  EXPECT_TRUE(queue().empty());
}

}  // namespace
