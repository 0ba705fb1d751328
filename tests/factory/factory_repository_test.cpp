// The manufacturing repository and the processing calls of the warehouse repository against the loopback
// server: every call's method, path, query, body and key; the list answer shapes and answers of the wrong
// shape; a start whose answer was lost, sent again under the same client key and recorded once; the saved
// processes read page by page; the list of runs stored and answered from its copy, and its provider; the open work orders, the overview and the workers answered from their saved
// copies offline after the prefetch; the repository rebuilt on a business switch; and what `refreshFactory`
// reloads and leaves alone.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/manufacturing_prefetch.hpp"
#include "data/repositories/modules/manufacturing_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/api_read_cache.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/manufacturing_providers.hpp"
#include "providers/modules/processing_providers.hpp"
#include "support/losing_transport.hpp"
#include "support/reads_by_path.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// Joins the loopback server of the base fixture with both repositories, a transport that can lose
// an answer, and a small record of runs by client key that plays the server's memory.
class FactoryRepositoryTest : public contract::ContractTest {
 protected:
  // The script decides writes alone: for a GET it returns nothing, which leaves the read to the
  // answers a test sets up.
  FactoryRepositoryTest() {
    // A start is recorded once per client key, as the server does; other writes answer a record.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      if (request.method == "GET") return std::nullopt;
      if (request.path == "/api/warehouse/processing-runs/") {
        const json body = json::parse(request.body);
        // The test body reads `runs` too, so both sides take the lock.
        std::lock_guard lock(stateLock);
        // `try_emplace` leaves a known key untouched, so a repeated start gets the id of the first
        // one. The size is read before the insertion: the first key gets 0 + 40 = 40, a second,
        // different key 41.
        const auto [run, added] = runs.try_emplace(body.value("client_key", ""), static_cast<int>(runs.size()) + 40);
        // A repeat is answered like the first start, so the client cannot tell the two apart. The
        // mere presence of `finish` in the body makes the run completed.
        return contract::Answer{201, {{"id", run->second}, {"status", body.contains("finish") ? "completed" : "in_progress"}}};
      }
      return contract::Answer{200, {{"id", 12}}};
    });
  }
  // Waits for copies the read cache is still saving. This runs before the base fixture is torn
  // down, while `loop` can still drive that work; without it a late save could run into the next
  // test.
  ~FactoryRepositoryTest() override { loop.await(ApiReadCache::instance().whenSaved()); }

  // Runs the task to its end and returns the message of the `ApiException` it threw. A success
  // gives the text "no failure", which then shows up in the failed comparison. Exceptions of other
  // types are not caught and fail the test by themselves.
  template <typename T>
  std::string failureOf(async::Task<T> task) {
    try {
      loop.await(std::move(task));
    } catch (const ApiException& error) {
      return error.what();
    }
    return "no failure";
  }

  // Shared with `ApiService`, so a test can still change its settings after the service has taken
  // it.
  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  // The value is not what matters: the initialiser runs for its effect. Members are initialised in
  // the order they are declared, so this comes after `transport`, which it hands over, and before
  // the repositories, which are then built with the transport and the server's address already in
  // place. Moving it below them would break that order.
  bool transportInUse = [this] {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }();
  ManufacturingRepository factory;
  WarehouseRepository warehouse;
  std::mutex stateLock;
  // Filled by the script of the constructor. A test that sets a script of its own for the start
  // call gets no entries here.
  std::map<std::string, int> runs;  // client key → run id
};

// Checks the requests, not the answers: the returned records are dropped, and the rows state what
// must have reached the server.
TEST_F(FactoryRepositoryTest, EveryCallSendsItsPathQueryBodyAndKey) {
  auto& f = factory;
  auto& w = warehouse;
  const std::string b = "/api/production";
  // The header expectation for reads. It is given for the overview and for the list of runs; the
  // rows for changes put their own key in the same place.
  const std::pair<std::string, std::string> unkeyed{"X-Idempotency-Key", ""};
  const json settings{{"overhead_per_labour_hour", "120.00"}, {"lot_prefix", "LOT"}};
  // Product id and quantity used. The pairs keep their order in the `inputs` of the finish call,
  // and the quantities go out as text, so 12 becomes "12.0".
  const std::vector<std::pair<std::int64_t, double>> used{{31, 2.5}, {7, 12}};
  // The spaces around the name are there to be trimmed: the body below expects "Drying". The
  // output has a quantity of 0 and no unit; the 0 is still sent, while `unit_id` is left out.
  const ProcessingStart start{.name = " Drying ",
                              .sourceWarehouseId = 1,
                              .outputWarehouseId = 2,
                              .inputs = {{.productId = 9, .quantity = 20, .unitId = 4}},
                              .outputs = {{.productId = 11, .quantity = 0}},
                              .saveAsProcess = true};
  // Differs from `start` just in the fields set below, so the two expected bodies show what
  // finishing at once adds.
  ProcessingStart doneAtOnce = start;
  doneAtOnce.finish = true;
  doneAtOnce.waste = {{.productId = 9, .quantity = 1.5}};
  doneAtOnce.extraCost = 150;
  // The warehouse calls send quantities as JSON numbers, unlike the production calls, which send
  // them as text. Lines for which no kind was given go out as "main".
  const json inputs = json::array({{{"product_id", 9}, {"quantity", 20.0}, {"unit_id", 4}, {"kind", "main"}}});
  const json outputs = json::array({{{"product_id", 11}, {"quantity", 0.0}, {"kind", "main"}}});
  // The client key travels in the body as well as in the header. A start that is not finished at
  // once has no `finish`, `waste` or `extra_cost` in its expected body.
  const json started{{"name", "Drying"}, {"process_type", "drying"}, {"cost_split", "quantity"},
                     {"source_warehouse_id", 1}, {"output_warehouse_id", 2}, {"inputs", inputs}, {"outputs", outputs},
                     {"save_as_process", true}, {"notes", ""}, {"client_key", "1718000000000000-48213"}};
  // Built from the expected body above, so a change to the common part has to be made in one
  // place.
  json finishedAtOnce = started;
  finishedAtOnce["client_key"] = "1718000000000001-7";
  finishedAtOnce["finish"] = true;
  finishedAtOnce["waste"] = json::array({{{"product_id", 9}, {"quantity", 1.5}, {"kind", "main"}}});
  finishedAtOnce["extra_cost"] = 150.0;
  // The note goes along with the extra cost even though none was given.
  finishedAtOnce["extra_cost_note"] = "";
  // Handed to the repository as ready JSON and expected to arrive unchanged; here the key is in
  // the header alone.
  const json finishRun{{"outputs", outputs}, {"cost_split", "value"}};
  // A row holds a name, the call, the method, the path, and then, where they matter, the query,
  // the body and the headers. The lambdas are coroutines that reach the locals of this test by
  // reference, so those locals must live until the calls have run, which they do because
  // `expectCalls` returns first.
  expectCalls({
      {"overview", [&]() -> async::Task<void> { co_await f.overview(); }, "GET", b + "/manufacturing/overview/", {}, nullptr, {unkeyed}},
      {"plan", [&]() -> async::Task<void> { co_await f.plan(); }, "GET", b + "/manufacturing/plan/"},
      {"settings", [&]() -> async::Task<void> { co_await f.settings(); }, "GET", b + "/manufacturing/settings/"},
      {"workers", [&]() -> async::Task<void> { co_await f.workers(); }, "GET", b + "/manufacturing/workers/"},
      {"open work orders by default", [&]() -> async::Task<void> { co_await f.workOrders(); }, "GET", b + "/work-orders/",
       {"status=open"}},
      {"done work orders", [&]() -> async::Task<void> { co_await f.workOrders("done"); }, "GET", b + "/work-orders/",
       {"status=done"}},
      {"one work order", [&]() -> async::Task<void> { co_await f.workOrder(12); }, "GET", b + "/work-orders/12/"},

      {"settings saved as given", [&]() -> async::Task<void> { co_await f.saveSettings(settings); }, "PATCH",
       b + "/manufacturing/settings/", {}, settings},
      {"new work order with a due date and empty notes", [&]() -> async::Task<void> {
         // The due date goes out as a plain date without a time. Empty notes are sent here,
         // whereas the finish call leaves them out. The key appears in the header and not in the
         // expected body.
         co_await f.createWorkOrder(7, 5, Date(2026y / March / 5), "high", "", "wo-1");
       }, "POST", b + "/work-orders/", {},
       {{"recipe", 7}, {"quantity", "5.0"}, {"due_date", "2026-03-05"}, {"priority", "high"}, {"notes", ""}},
       {{"X-Idempotency-Key", "wo-1"}}},
      {"new work order without a due date", [&]() -> async::Task<void> {
         // Without a due date the key is missing from the body; it is not sent as null.
         co_await f.createWorkOrder(7, 2.5, std::nullopt, "normal", "Rush", "wo-2");
       }, "POST", b + "/work-orders/", {}, {{"recipe", 7}, {"quantity", "2.5"}, {"priority", "normal"}, {"notes", "Rush"}},
       {{"X-Idempotency-Key", "wo-2"}}},
      {"finish without notes", [&]() -> async::Task<void> { co_await f.finish(12, used, "", 12, 0, "finish-9"); }, "POST",
       b + "/work-orders/12/finish/", {},
       {{"good", "12.0"}, {"rejected", "0.0"},
        {"inputs", json::array({{{"product", 31}, {"quantity", "2.5"}}, {{"product", 7}, {"quantity", "12.0"}}})}},
       {{"X-Idempotency-Key", "finish-9"}}},
      {"finish with notes and nothing used", [&]() -> async::Task<void> {
         std::vector<std::pair<std::int64_t, double>> nothing;
         // Nothing used still sends `inputs`, as an empty list. `notes` is in this body because
         // there is a text; the row before, without one, has no such key.
         co_await f.finish(12, std::move(nothing), "Burnt edges", 9.5, 0.5, "finish-10");
       },
       "POST", b + "/work-orders/12/finish/", {},
       {{"good", "9.5"}, {"rejected", "0.5"}, {"inputs", json::array()}, {"notes", "Burnt edges"}}},
      {"book time for a staff member on a stage", [&]() -> async::Task<void> {
         // The two integers are the staff member and then the stage. Both are optional integers,
         // so swapping them would still compile; the different values 4 and 31 make a swap show in
         // the body. The rate has two decimals, "12.50", while the hours keep their short form,
         // "2.5".
         co_await f.logLabour(12, 2.5, 12.5, 4, 31, "Amos", "labour-1");
       }, "POST", b + "/work-orders/12/labour/", {},
       {{"staff", 4}, {"worker_name", "Amos"}, {"hours", "2.5"}, {"rate", "12.50"}, {"stage", 31}},
       {{"X-Idempotency-Key", "labour-1"}}},
      {"book time for a named worker without a rate", [&]() -> async::Task<void> {
         // With no rate, staff member or stage, those keys are absent from the body, but
         // `worker_name` is sent even when empty.
         co_await f.logLabour(12, 3, std::nullopt, std::nullopt, std::nullopt, "", "labour-2");
       }, "POST", b + "/work-orders/12/labour/", {}, {{"worker_name", ""}, {"hours", "3.0"}}},
      {"remove booked time", [&]() -> async::Task<void> { co_await f.removeLabour(12, 8); }, "DELETE",
       b + "/work-orders/12/labour/8/"},
      {"start a stage", [&]() -> async::Task<void> { co_await f.stage(12, 31, false); }, "POST",
       b + "/work-orders/12/stages/31/start/"},
      {"finish a stage", [&]() -> async::Task<void> { co_await f.stage(12, 31, true); }, "POST",
       b + "/work-orders/12/stages/31/done/"},
      {"cancel", [&]() -> async::Task<void> { co_await f.cancel(12); }, "POST", b + "/work-orders/12/cancel/"},

      {"start a run", [&]() -> async::Task<void> { co_await w.startProcessingRun(start, "1718000000000000-48213"); }, "POST",
       "/api/warehouse/processing-runs/", {}, started, {{"X-Idempotency-Key", "1718000000000000-48213"}}},
      {"start a run done at once", [&]() -> async::Task<void> { co_await w.startProcessingRun(doneAtOnce, "1718000000000001-7"); },
       "POST", "/api/warehouse/processing-runs/", {}, finishedAtOnce, {{"X-Idempotency-Key", "1718000000000001-7"}}},
      {"finish a run", [&]() -> async::Task<void> { co_await w.finishProcessingRun(40, finishRun, "finish-1"); }, "POST",
       "/api/warehouse/processing-runs/40/finish/", {}, finishRun, {{"X-Idempotency-Key", "finish-1"}}},
      {"cancel a run with an empty reason", [&]() -> async::Task<void> { co_await w.cancelProcessingRun(40, "", "cancel-1"); },
       "POST", "/api/warehouse/processing-runs/40/cancel/", {}, {{"reason", ""}}, {{"X-Idempotency-Key", "cancel-1"}}},
      {"saved processes", [&]() -> async::Task<void> { co_await w.getProcesses(); }, "GET", "/api/warehouse/processes/",
       {"page_size=200"}},
      {"the runs, one page of 100", [&]() -> async::Task<void> { co_await w.getProcessingRuns(); }, "GET",
       "/api/warehouse/processing-runs/", {"page_size=100"}, nullptr, {unkeyed}},
      {"remove a saved process", [&]() -> async::Task<void> { co_await w.removeProcess(2); }, "DELETE",
       "/api/warehouse/processes/2/"},
  });
}

// Needs no server and so no fixture: `labourBody` is a static function that builds the body from
// its arguments.
TEST(FactoryLabourBody, KeysInTheServersOrderAndNumberTexts) {
  // An empty optional stands for a key that must not appear in the sent text.
  struct Case {
    double hours;
    std::optional<double> rate;
    std::optional<std::int64_t> staff, stage;
    const char* sent;
  };
  // A rate of 0 is a rate and is sent as "0.00", unlike an absent one. 0.125 lies exactly between
  // two cents and goes up to "0.13". Hours are not cut to two decimals or padded to them: 3 gives
  // "3.0" and 0.25 stays "0.25".
  const std::vector<Case> cases{
      {3, 0.0, std::nullopt, std::nullopt, R"({"worker_name":"Ruth","hours":"3.0","rate":"0.00"})"},
      {0.25, std::nullopt, 4, 9, R"({"staff":4,"worker_name":"Ruth","hours":"0.25","stage":9})"},
      {1.5, 12.5, 4, std::nullopt, R"({"staff":4,"worker_name":"Ruth","hours":"1.5","rate":"12.50"})"},
      {0, 0.125, std::nullopt, 2, R"({"worker_name":"Ruth","hours":"0.0","rate":"0.13","stage":2})"},
  };
  for (const Case& c : cases) {
    // Compares the written text, so the order of the keys counts. A plain `nlohmann::json` object
    // would sort them and put `hours` first, so the body has to be of a kind that keeps the order
    // of insertion.
    EXPECT_EQ(ManufacturingRepository::labourBody(c.hours, c.rate, c.staff, c.stage, "Ruth").dump(), c.sent);
  }
}

TEST_F(FactoryRepositoryTest, AnEmptyAnswerToAChangeReadsAsAnOrderOfFallbacks) {
  // Takes precedence over the script of the constructor, which would have answered the cancel with
  // 200 and id 12.
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.method == "DELETE") return contract::Answer{204, nullptr, std::string()};
    if (request.path.ends_with("/cancel/")) return contract::Answer{400, {{"detail", "This order is already finished."}}};
    return std::nullopt;
  });
  // A 204 without a body is a success, so no exception is thrown, and the order is read as if from
  // an empty object. Its id is 0 and not 12: the returned record does not describe the order that
  // was changed.
  const WorkOrder removed = loop.await(factory.removeLabour(12, 8));
  EXPECT_EQ(removed.id(), 0);
  EXPECT_EQ(removed.unit, "units");
  // For a refusal the server's own `detail` becomes the message, not a general text.
  EXPECT_EQ(failureOf(factory.cancel(12)), "This order is already finished.");
}

TEST_F(FactoryRepositoryTest, AnswerShapesAndTheirFailures) {
  const std::string workers = "/api/production/manufacturing/workers/";
  // The rows may stand under `results`, under `data` or as the bare answer; a null `results` gives
  // way to `data`. Entries that are no objects are dropped, so the first shape yields 1 row in
  // spite of its count of 3.
  const std::vector<std::pair<json, std::size_t>> shapes{
      {{{"count", 3}, {"results", {{{"id", 1}, {"name", "Amos"}}, 2, "Ruth"}}}, 1u},
      {{{"data", {{{"id", 1}}, {{"id", 2}}}}}, 2u},
      {{{"results", nullptr}, {"data", {{{"id", 1}}}}}, 1u},
      {json::array({{{"id", 1}}}), 1u},
  };
  for (const auto& [body, rows] : shapes) {
    answer("GET", workers, 200, body);
    EXPECT_EQ(loop.await(factory.workers()).size(), rows) << body.dump();
  }
  // An answer with no list in it is an error and not an empty list; otherwise a broken answer
  // would look like a factory without workers.
  for (const json& broken : {json{{"results", 5}}, json{{"count", 1}}}) {
    answer("GET", workers, 200, broken);
    EXPECT_EQ(failureOf(factory.workers()), "The server returned an invalid response. Please try again.") << broken.dump();
  }
  // A list of the wrong kind inside an order fails its read; so does a one-record answer that is no object,
  // rather than showing (and offering to save) a record of fallbacks.
  answer("GET", "/api/production/work-orders/12/", 200, {{"id", 12}, {"stages", "Mixing"}});
  EXPECT_EQ(failureOf(factory.workOrder(12)), "The server returned an invalid response. Please try again.");
  // Gives the four one-record reads a list in place of an object. For the work order this replaces
  // the answer set just above.
  for (const char* path : {"/api/production/manufacturing/settings/", "/api/production/manufacturing/overview/",
                           "/api/production/manufacturing/plan/", "/api/production/work-orders/12/"}) {
    answer("GET", path, 200, json::array({1}));
  }
  EXPECT_EQ(failureOf(factory.settings()), "The server returned an invalid response. Please try again.");
  EXPECT_EQ(failureOf(factory.overview()), "The server returned an invalid response. Please try again.");
  EXPECT_EQ(failureOf(factory.plan()), "The server returned an invalid response. Please try again.");
  EXPECT_EQ(failureOf(factory.workOrder(12)), "The server returned an invalid response. Please try again.");
  answer("GET", "/api/production/manufacturing/overview/", 403, {{"detail", "You may not see the factory figures."}});
  // The message comes from the server again, so a missing permission is not mistaken for an
  // unreadable answer.
  EXPECT_EQ(failureOf(factory.overview()), "You may not see the factory figures.");

  // A run call must be answered with an object.
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    // A list that holds a good run is still refused; the record is not picked out of it.
    if (request.method == "POST") return contract::Answer{200, json::array({{{"id", 40}}})};
    return std::nullopt;
  });
  // The start is blank, yet the failure is about the answer: the repository sends such a start
  // without checking it first.
  EXPECT_EQ(failureOf(warehouse.startProcessingRun(ProcessingStart{}, "k-1")), "The server returned an invalid response. Please try again.");
  EXPECT_EQ(failureOf(warehouse.cancelProcessingRun(40, "typo", "cancel-1")), "The server returned an invalid response. Please try again.");
  // Saved processes follow the same rules as the lists above: the 3 is dropped here, and the bare
  // list below is accepted.
  answer("GET", "/api/warehouse/processes/", 200, {{"count", 1}, {"results", {{{"id", 2}, {"name", "Milling"}}, 3}}});
  EXPECT_EQ(loop.await(warehouse.getProcesses()).size(), 1u);
  answer("GET", "/api/warehouse/processes/", 200, json::array({{{"id", 2}}}));
  EXPECT_EQ(loop.await(warehouse.getProcesses()).size(), 1u);
}

// The client key is chosen by the caller, so sending a start again is harmless only if the caller
// passes the same key both times. A new key would be a second run.
TEST_F(FactoryRepositoryTest, AStartSentAgainAfterATimeOutIsOneRun) {
  const ProcessingStart start{.name = "Drying", .sourceWarehouseId = 1, .outputWarehouseId = 1,
                              .inputs = {{.productId = 9, .quantity = 20}}};
  // Loses one answer: the request still reaches the server, which records the run, but the client
  // sees a time-out.
  transport->losesNext = 1;
  EXPECT_EQ(failureOf(warehouse.startProcessingRun(start, "1718000000000000-5")), "Server response timeout. Please try again.");
  const ProcessingRun run = loop.await(warehouse.startProcessingRun(start, "1718000000000000-5"));
  // The id given to the first key. Had the second attempt been recorded as a new run, it would be
  // 41.
  EXPECT_EQ(run.id, 40);
  EXPECT_TRUE(run.inProgress());
  // Collects the key from the body and from the header of each start that arrived, other paths
  // left out.
  std::vector<std::pair<std::string, std::string>> sent;
  for (const auto& request : server.requests()) {
    if (request.path != "/api/warehouse/processing-runs/") continue;
    sent.emplace_back(json::parse(request.body).value("client_key", ""), request.header("X-Idempotency-Key"));
  }
  const std::pair<std::string, std::string> key{"1718000000000000-5", "1718000000000000-5"};
  // Exactly two requests, one per call made above: the repository did not repeat the lost start on
  // its own. Both carry the key in both places.
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{key, key}));
  std::lock_guard lock(stateLock);
  // The server saw two starts and kept one run.
  EXPECT_EQ(runs.size(), 1u);
}

TEST_F(FactoryRepositoryTest, TheRunsListReplacesItsStoredCopyWhichAnswersOffline) {
  // Hides the fixture's map of the same name; in this test `runs` is the path.
  const std::string runs = "/api/warehouse/processing-runs/";
  // Reads the store directly and not through the repository, to see the saved rows as they are.
  // The entry's key is spelled out, so changing it in the repository fails here; existing copies
  // would no longer be found either. Null stands for no entry, which differs from an empty list.
  const auto stored = [&]() -> json {
    const auto entry = loop.await(OfflineStoreService::instance().getCache("acme:warehouse.processing_runs"));
    return entry ? entry->data : json();
  };
  // Keeps the order of the list, so the comparisons below also check the order.
  const auto ids = [](const std::vector<ProcessingRun>& list) {
    std::vector<std::int64_t> kept;
    for (const auto& run : list) kept.push_back(run.id);
    return kept;
  };
  // Nothing stored yet reads as no runs.
  EXPECT_TRUE(loop.await(warehouse.getCachedProcessingRuns()).empty());

  // Rows that are no objects are skipped, in the answer and so in the stored copy; the server's order stays.
  answer("GET", runs, 200, {{"count", 120}, {"next", "http://server/?page=2"},
                            {"results", {{{"id", 7}, {"status", "completed"}}, 3, {{"id", 5}, {"status", "in_progress"}}}}});
  EXPECT_EQ(ids(loop.await(warehouse.getProcessingRuns())), (std::vector<std::int64_t>{7, 5}));
  // The copy holds the rows as the server sent them, not records written back to JSON, so no
  // fallback values get in.
  EXPECT_EQ(stored(), json::array({{{"id", 7}, {"status", "completed"}}, {{"id", 5}, {"status", "in_progress"}}}));
  EXPECT_EQ(ids(loop.await(warehouse.getCachedProcessingRuns())), (std::vector<std::int64_t>{7, 5}));
  // The answer speaks of 120 runs and a next page, but neither is followed. `getProcesses`, by
  // contrast, reads on to the last page.
  EXPECT_EQ(server.requests().back().param("page"), std::nullopt);  // one page only

  // A refusal keeps the stored copy and throws the server's message.
  answer("GET", runs, 403, {{"detail", "No access."}});
  EXPECT_EQ(failureOf(warehouse.getProcessingRuns()), "No access.");
  EXPECT_EQ(ids(loop.await(warehouse.getCachedProcessingRuns())), (std::vector<std::int64_t>{7, 5}));

  // A bare list is read as the rows; an object without a list is an answer that could not be read, which
  // keeps the copy; an empty "results" is no runs, and replaces it.
  answer("GET", runs, 200, json::array({{{"id", 9}}}));
  // This shape is saved as well: the check after the next, failing read finds run 9 in the copy.
  EXPECT_EQ(ids(loop.await(warehouse.getProcessingRuns())), (std::vector<std::int64_t>{9}));
  answer("GET", runs, 200, {{"count", 0}});
  EXPECT_EQ(failureOf(warehouse.getProcessingRuns()), "The server returned an invalid response. Please try again.");
  EXPECT_EQ(ids(loop.await(warehouse.getCachedProcessingRuns())), (std::vector<std::int64_t>{9}));
  answer("GET", runs, 200, {{"count", 0}, {"results", json::array()}});
  EXPECT_TRUE(loop.await(warehouse.getProcessingRuns()).empty());
  // An empty list is stored, not a missing entry, so the old runs cannot come back offline.
  EXPECT_EQ(stored(), json::array());

  // A stored entry that is no list reads as no runs; stored rows that are no objects are skipped.
  loop.await(OfflineStoreService::instance().putCache("acme:warehouse.processing_runs", json{{"id", 1}}, std::nullopt));
  EXPECT_TRUE(loop.await(warehouse.getCachedProcessingRuns()).empty());
  loop.await(OfflineStoreService::instance().putCache("acme:warehouse.processing_runs", json::array({"x", {{"id", 4}}}),
                                                      std::nullopt));
  EXPECT_EQ(ids(loop.await(warehouse.getCachedProcessingRuns())), (std::vector<std::int64_t>{4}));

  // Out of reach: the read fails with the network message; the copy stays.
  server.setReachable(false);
  // `getProcessingRuns` does not answer with the copy by itself. A caller that wants it asks
  // `getCachedProcessingRuns`, as the runs provider must to show stored runs.
  EXPECT_EQ(failureOf(warehouse.getProcessingRuns()), "Could not reach the Tavrin server. Check your connection and try again.");
  EXPECT_EQ(ids(loop.await(warehouse.getCachedProcessingRuns())), (std::vector<std::int64_t>{4}));
  // A removal made out of reach fails at once with the same message.
  EXPECT_EQ(failureOf(warehouse.removeProcess(2)), "Could not reach the Tavrin server. Check your connection and try again.");
}

// Runs the provider through the combinations of a stored copy and a reachable server, and compares
// the whole series of values shown, not just the last one.
TEST_F(FactoryRepositoryTest, TheRunsProviderShowsTheStoredRunsAndAnErrorOnlyWithoutThem) {
  // An empty `values` means that no list may be shown at all, not even an empty one.
  struct Case {
    const char* name;
    json cached;  // null: none stored
    bool reachable;
    std::vector<std::vector<std::int64_t>> values;  // every value the provider emits, in order
    std::string error;                              // the error it ends in
  };
  const json serverRows = json::array({{{"id", 8}}, {{"id", 9}}});
  const std::string unreachable = "Could not reach the Tavrin server. Check your connection and try again.";
  const std::vector<Case> cases{
      // Offline first: a read still retrying from an earlier case could store the server's rows meanwhile.
      {"offline without a copy: the network message", nullptr, false, {}, unreachable},
      {"stored, then the server's", json::array({{{"id", 1}}}), true, {{1}, {8, 9}}, ""},
      {"nothing stored: the server's only", nullptr, true, {{8, 9}}, ""},
      {"an empty copy counts as nothing stored", json::array(), true, {{8, 9}}, ""},
      {"offline with a copy: the copy, no error", json::array({{{"id", 1}}}), false, {{1}}, ""},
  };
  answer("GET", "/api/warehouse/processing-runs/", 200, {{"results", serverRows}});
  // The store and the server are shared by the cases, so each turn sets both anew before it builds
  // its container.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what an offline case left behind, both at the server and in the app's own record of
    // the connection.
    server.setReachable(true);
    connectivity().markReachable();
    // A null entry reads as none stored.
    loop.await(OfflineStoreService::instance().putCache("acme:warehouse.processing_runs", c.cached, std::nullopt));
    // Set after the copy is stored and before the container exists, so the provider starts with
    // the case's conditions in place.
    server.setReachable(c.reachable);
    // A new container per case makes the provider start afresh. It is declared before `kept`, so
    // the subscription is released first.
    state::Container container;
    std::vector<std::vector<std::int64_t>> seen;
    auto kept = container.listen(processingRunsProvider, [&](const auto&, const auto& next) {
      // Loading and error states are passed over; they carry no list to compare.
      if (!next.hasValue() || next.isLoading()) return;
      std::vector<std::int64_t> ids;
      for (const auto& run : next.value()) ids.push_back(run.id);
      // A list equal to the one before it is counted once, since a repeated state does not change
      // what is shown.
      if (seen.empty() || seen.back() != ids) seen.push_back(std::move(ids));
    });
    // The end of loading is not enough: in the case with a copy and a reachable server the first
    // settled value is {1}, and stopping there would miss {8, 9}. So it also waits for an error or
    // for the expected number of values, for at most 10 seconds.
    loop.runUntil([&] { return !container.read(processingRunsProvider).isLoading() &&
                               (container.read(processingRunsProvider).hasError() || seen.size() == c.values.size()); },
                  seconds(10));
    // Lets remaining work finish, so that a value or an error too many still arrives before the
    // comparison.
    loop.runUntilIdle();
    EXPECT_EQ(seen, c.values);
    const auto& last = container.read(processingRunsProvider);
    // With a copy shown, the failed read must leave no error; without one, the network message is
    // all there is.
    EXPECT_EQ(last.hasError() ? last.errorMessage() : "", c.error);
  }
}

// Two pages with 250 processes in total, more than the page size of 200, so a reader that stops
// early loses the last 50.
TEST_F(FactoryRepositoryTest, TheSavedProcessesAreReadPageByPage) {
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.path != "/api/warehouse/processes/") return std::nullopt;
    // The first request names no page, and a missing `page` counts as the first one.
    const bool second = request.has_param("page") && request.get_param_value("page") == "2";
    json rows = json::array();
    // Ids 1 to 200 on the first page and 201 to 250 on the second, so a page read twice or left
    // out shows in the ids.
    for (int i = second ? 201 : 1; i <= (second ? 250 : 200); ++i) rows.push_back({{"id", i}, {"name", "Process " + std::to_string(i)}});
    // A `next` link marks that more follows, and null ends the reading. The link names another
    // host and no page size, yet the second request must arrive at this server with
    // `page_size=200`.
    return contract::Answer{200, {{"count", 250}, {"next", second ? json(nullptr) : json("http://server/?page=2")}, {"results", rows}}};
  });
  // Counted from here, so requests made earlier do not shift the indexes below.
  const std::size_t before = server.requests().size();
  const auto processes = loop.await(warehouse.getProcesses());
  ASSERT_EQ(processes.size(), 250u);
  EXPECT_EQ(processes[0].id, 1);
  EXPECT_EQ(processes[249].id, 250);
  const auto requests = server.requests();
  // Exactly two requests: no third one after the page whose `next` is null. An ASSERT, because the
  // checks below index into the list.
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_EQ(requests[before].param("page_size"), "200");
  EXPECT_FALSE(requests[before].param("page"));
  EXPECT_EQ(requests[before + 1].param("page"), "2");
  EXPECT_EQ(requests[before + 1].param("page_size"), "200");

  // The provider the processing form watches lists them the same way.
  state::Container container;
  auto kept = container.listen(savedProcessesProvider, [](const auto&...) {});
  loop.runUntil([&] { return container.read(savedProcessesProvider).hasValue(); }, seconds(10));
  // All 250, so the provider does not stop at the first page either.
  EXPECT_EQ(container.read(savedProcessesProvider).value().size(), 250u);
}

// The answers are set first, then the jobs run while the server is reachable, then the copies are
// awaited, and only after that is the connection cut. The reads that follow can get their rows
// from the saved copies alone.
TEST_F(FactoryRepositoryTest, OfflineAfterThePrefetchTheOpenOrdersOverviewAndWorkersAnswerFromSavedCopies) {
  answer("GET", "/api/production/work-orders/", 200, {{"results", {{{"id", 12}, {"number", "WO-0012"}, {"status", "planned"}}}}});
  answer("GET", "/api/production/manufacturing/overview/", 200, {{"open", 1}, {"late", 0}});
  answer("GET", "/api/production/manufacturing/workers/", 200, json::array({{{"id", 3}, {"name", "Amos"}, {"rate", "800"}}}));
  OfflinePrefetch::Jobs jobs;
  addManufacturingPrefetchJobs({"restaurant"}, jobs);
  // A business with other modules gets no factory jobs; the same list is then handed on, so the
  // count of 3 below is that of the manufacturing module.
  EXPECT_TRUE(jobs.empty());
  addManufacturingPrefetchJobs({"manufacturing"}, jobs);
  ASSERT_EQ(jobs.size(), 3u);
  // The jobs are run one after the other. Their results are not used here; what matters is the
  // copy each read leaves behind.
  for (auto& job : jobs) loop.await(job());
  // A copy is saved apart from the answer, so a finished job does not mean a finished save. Going
  // offline without this wait could find a copy missing.
  loop.await(ApiReadCache::instance().whenSaved());

  server.setReachable(false);
  // Without an argument this asks for the open orders, the same request the prefetch made. A list
  // with another status would be another request.
  const auto open = loop.await(factory.workOrders());
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].number, "WO-0012");
  EXPECT_EQ(loop.await(factory.overview()).open, 1);
  EXPECT_EQ(loop.await(factory.workers()), (std::vector<Worker>{{3, "Amos", 800}}));
  // The plan is not among the three jobs and was not read before, so there is no copy, and the
  // message adds a sentence that says so.
  EXPECT_EQ(failureOf(factory.plan()),
            "Could not reach the Tavrin server. Check your connection and try again. This page has not been opened on this "
            "device yet, so there is no saved copy to show.");
  // Writes and starts are never kept for later.
  EXPECT_EQ(failureOf(factory.createWorkOrder(7, 5, std::nullopt, "normal", "", "wo-1")),
            "Could not reach the Tavrin server. Check your connection and try again.");
  EXPECT_EQ(failureOf(warehouse.startProcessingRun(ProcessingStart{}, "k-1")),
            "Could not reach the Tavrin server. Check your connection and try again.");
}

TEST_F(FactoryRepositoryTest, ABusinessSwitchRebuildsTheRepository) {
  state::Container container;
  // Taken by value, so it still holds the first result once the provider has been rebuilt.
  const auto before = container.read(manufacturingRepositoryProvider);
  // Raising the epoch stands for the switch. The repository provider is not touched directly; it
  // must notice the change by itself.
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  EXPECT_NE(container.read(manufacturingRepositoryProvider), before);
}

// Counts the reads per path before and after each refresh, so a missing reload shows as well as
// one too many.
TEST_F(FactoryRepositoryTest, RefreshFactoryReloadsTheListsPlanAndOverviewAndOneOrderOnlyWhenNamed) {
  state::Container container;
  // Holds the subscriptions until the end of the test, so the providers stay in use and a refresh
  // has something to reload. Declared after the container, they are released before it.
  std::vector<state::ProviderSubscription> kept;
  const auto watch = [&](const auto& provider) { kept.push_back(container.listen(provider, [](const auto&...) {})); };
  watch(workOrdersProvider("open"));
  watch(workOrdersProvider("done"));
  watch(materialPlanProvider);
  watch(factoryOverviewProvider);
  // Two orders are open, so that a refresh naming 12 can be told from one that reloads whichever
  // orders are open.
  watch(workOrderProvider(12));
  watch(workOrderProvider(13));
  watch(factorySettingsProvider);
  watch(workersProvider);
  // True while at least one of the eight watched providers is still loading. A provider added to
  // the watched ones belongs here too, or `settle` would not wait for it.
  const auto loading = [&] {
    auto& c = container;
    return c.read(workOrdersProvider("open")).isLoading() || c.read(workOrdersProvider("done")).isLoading() ||
           c.read(materialPlanProvider).isLoading() || c.read(factoryOverviewProvider).isLoading() ||
           c.read(workOrderProvider(12)).isLoading() || c.read(workOrderProvider(13)).isLoading() ||
           c.read(factorySettingsProvider).isLoading() || c.read(workersProvider).isLoading();
  };
  // Counts add up from the start of the test, and the paths are given without the common prefix.
  const auto counts = [&] { return testsupport::readsByPath(server, "/api/production"); };
  // Waits for the requests first, since right after a refresh nothing may be marked as loading
  // yet, and the second wait alone could end at once. The last step lets surplus reads arrive, so
  // that they are counted too.
  const auto settle = [&](std::size_t requests) {
    loop.runUntil([&] { return server.requests().size() >= requests; }, seconds(10));
    loop.runUntil([&] { return !loading(); }, seconds(10));
    loop.runUntilIdle();
  };
  // The first load: one read for each of the eight watched providers.
  settle(8);
  std::size_t before = server.requests().size();
  refreshFactory(container);
  // Four more reads: the two lists, the plan and the overview.
  settle(before + 4);
  std::map<std::string, std::size_t> expected{
      {"/work-orders/?status=open", 2}, {"/work-orders/?status=done", 2}, {"/manufacturing/plan/", 2},
      {"/manufacturing/overview/", 2},
      // Left alone: the open work order pages, the settings and the workers.
      {"/work-orders/12/", 1}, {"/work-orders/13/", 1}, {"/manufacturing/settings/", 1}, {"/manufacturing/workers/", 1}};
  // Whole maps are compared, so a read of an unexpected path fails as well.
  EXPECT_EQ(counts(), expected);

  before = server.requests().size();
  refreshFactory(container, 12);
  // The same four and order 12, which makes five.
  settle(before + 5);
  // The counts go on from the last round: 2 + 1 for the four common reads, 1 + 1 for order 12.
  // Order 13, the settings and the workers stay at the 1 of the first load.
  expected = {{"/work-orders/?status=open", 3}, {"/work-orders/?status=done", 3}, {"/manufacturing/plan/", 3},
              {"/manufacturing/overview/", 3}, {"/work-orders/12/", 2}, {"/work-orders/13/", 1},
              {"/manufacturing/settings/", 1}, {"/manufacturing/workers/", 1}};
  EXPECT_EQ(counts(), expected);
}

}  // namespace
