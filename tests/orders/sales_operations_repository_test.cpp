// Quotations, deposits, exchanges and lost sales against the loopback server and a real local database
// file: a write whose answer is lost after the server committed it is recorded once, records made offline
// head page 1 only (with the number they were shown with), the action guard, and the wire of every call.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"
#include "support/losing_transport.hpp"
#include "services/sync_teardown.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;
using contract::Key;
using contract::Wire;
using testsupport::LosingTransport;

json rowsOf(int count, int firstId) {
  json rows = json::array();
  for (int i = 0; i < count; ++i) rows.push_back({{"id", firstId + i}, {"status", "active"}});
  return rows;
}

std::vector<std::int64_t> idsOf(const std::vector<json>& rows) {
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) ids.push_back(row.value("id", std::int64_t{0}));
  return ids;
}

class SalesOperationsTest : public contract::ContractTest {
 protected:
  SalesOperationsTest() {
    SyncService::reset();
    loop.await(LocalDbService::instance().clearAllData());
    // The server keeps one record per idempotency key of each write path.
    script([this](const httplib::Request& request) -> std::optional<Answer> {
      if (request.method != "POST") return std::nullopt;
      std::lock_guard lock(ledgerMutex);
      const std::string key = request.get_header_value("X-Idempotency-Key");
      keys[request.path].insert(key);
      const auto [record, fresh] = records.emplace(request.path + " " + key, 900 + static_cast<int>(records.size()));
      return Answer{201, {{"id", record->second}, {"deposit_number", "DEP-" + std::to_string(record->second)}}};
    });
  }
  ~SalesOperationsTest() override { endSyncing(loop); }

  std::vector<json> queued() { return loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }
  void goOffline() {
    connectivity().markOffline();
    loop.runUntilIdle();
  }
  void goOnline() {
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  void push() {
    loop.await(SyncService::instance().syncPendingActions());
    drainDatabases(loop);
  }
  std::string failureOf(async::Task<json> call) {
    try {
      loop.await(std::move(call));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no failure";
  }

  std::shared_ptr<LosingTransport> transport = std::make_shared<LosingTransport>();
  bool transportInUse = useTransport();
  bool useTransport() {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }
  SalesOperationsRepository repository;
  std::mutex ledgerMutex;
  std::map<std::string, std::set<std::string>> keys;  // the keys each path was sent with
  std::map<std::string, int> records;                 // path and key → the record the server made
};

// Made offline or sent with its answer lost, a write is queued under the key of its first attempt, and the
// replay makes no second record.
TEST_F(SalesOperationsTest, AWriteIsRecordedOnceWhateverItsFirstAttemptMet) {
  struct Write {
    const char* name;
    const char* path;
    const char* keyPrefix;
    std::function<async::Task<json>()> run;
    const char* numberField;  // the offline number shown while it waits, or null
    const char* numberPrefix;
  };
  const std::vector<Write> writes{
      {"deposit", "/api/orders/customer-deposits/", "customer_deposit_",
       [this] { return repository.createCustomerDeposit({{"customer", 7}, {"amount", 250}, {"payment_method", "cash"}}); },
       "deposit_number", "DEP-OFF-"},
      {"quotation acceptance", "/api/orders/quotations/5/accept/", "quotation-accept-7",
       [this] { return repository.acceptQuotation(5, "quotation-accept-7"); }, nullptr, nullptr},
  };
  for (const auto& write : writes) {
    for (const bool answerLost : {true, false}) {
      SCOPED_TRACE(std::string(write.name) + (answerLost ? ": answer lost" : ": made offline"));
      loop.await(LocalDbService::instance().clearAllData());
      {
        std::lock_guard lock(ledgerMutex);
        keys.clear();
        records.clear();
      }
      goOnline();
      if (answerLost) transport->losesNext = 1;
      else goOffline();
      const json saved = loop.await(write.run());
      EXPECT_EQ(saved.value("pending_sync", false), true) << saved.dump();
      EXPECT_EQ(saved.value("sync_status", ""), "pending");
      EXPECT_LT(saved.value("id", std::int64_t{0}), 0);
      if (write.numberField) {
        EXPECT_EQ(saved.value(write.numberField, "").rfind(write.numberPrefix, 0), 0u) << saved.dump();
      } else {
        EXPECT_FALSE(saved.contains("quotation_number"));
      }
      const auto rows = queued();
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0]["path"], write.path);
      EXPECT_EQ(rows[0]["entity_id"], std::to_string(saved["id"].get<std::int64_t>()));
      const std::string queueId = rows[0]["id"];
      if (answerLost) {
        std::lock_guard lock(ledgerMutex);
        EXPECT_EQ(keys[write.path], std::set<std::string>{queueId});
      }

      goOnline();
      push();
      EXPECT_TRUE(queued().empty());
      std::lock_guard lock(ledgerMutex);
      EXPECT_EQ(keys[write.path], std::set<std::string>{queueId});
      EXPECT_EQ(queueId.rfind(write.keyPrefix, 0), 0u) << queueId;
      EXPECT_EQ(records.size(), 1u);
    }
  }
  // The device-only number never reaches the server.
  const auto sent = server.requestsTo("/api/orders/customer-deposits/");
  ASSERT_FALSE(sent.empty());
  for (const auto& request : sent) EXPECT_EQ(json::parse(request.body), json({{"customer", 7}, {"amount", 250}, {"payment_method", "cash"}}));
}

// A deposit for a customer made on this device: while the customer's create waits, the deposit is not sent
// but waits in the queue with the device's id of the customer; once the sync has learnt the customer's
// server id, a deposit goes online with that id.
TEST_F(SalesOperationsTest, AWriteNamingACustomerMadeOnThisDeviceWaitsBehindItOrGoesWithItsServerId) {
  constexpr std::int64_t made = -100000000042;
  goOnline();
  const json waiting = loop.await(repository.createCustomerDeposit({{"customer", made}, {"amount", 250}, {"payment_method", "cash"}}));
  EXPECT_EQ(waiting.value("pending_sync", false), true) << waiting.dump();
  EXPECT_TRUE(server.requestsTo("/api/orders/customer-deposits/").empty()) << "the deposit went before its customer";
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["path"], "/api/orders/customer-deposits/");
  EXPECT_EQ(rows[0]["data"]["customer"], made);

  loop.await(OfflineIds::remember(made, 7));
  const json sent = loop.await(repository.createCustomerDeposit({{"customer", made}, {"amount", 90}, {"payment_method", "cash"}}));
  EXPECT_FALSE(sent.value("pending_sync", false)) << sent.dump();
  const auto requests = server.requestsTo("/api/orders/customer-deposits/");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(json::parse(requests[0].body), json({{"customer", 7}, {"amount", 90}, {"payment_method", "cash"}}));
  EXPECT_EQ(queued().size(), 1u);
}

// Records waiting in the queue head page 1 of their own list only, keep the number they were shown with,
// and on a customer's quotations only that customer's; offline, page 1 is the waiting records and the copy.
// A create answered with success but without the record made may have been recorded: nothing is queued, and
// a correction so answered reads the invoice it replaces to learn whether it was made. A form's online change
// answered so may have been made too.
TEST_F(SalesOperationsTest, ASuccessAnsweredWithoutTheRecordMayHaveBeenRecorded) {
  script({});
  const std::string kMaybe = "It may have been recorded - check the list before trying again";
  for (const json& body : {json{{"detail", "Created."}}, json::array(), json()}) {
    SCOPED_TRACE(body.dump());
    answer("POST", "/api/orders/customer-deposits/", 200, body);
    EXPECT_EQ(failureOf(repository.createCustomerDeposit({{"customer_id", 7}, {"amount", 250}})), kMaybe);
    answer("POST", "/api/orders/lost-sales/", 201, body);
    EXPECT_EQ(failureOf(repository.createLostSale({{"product_name", "Tea"}})), kMaybe);
  }
  EXPECT_TRUE(queued().empty());
  // A form's online change answered with something that is no record may have been made; without a body it was.
  answer("PATCH", "/api/orders/quotations/8/", 200, json::array({1}));
  EXPECT_EQ(failureOf(repository.updateQuotation(8, {{"discount", 1}}, "quotation-update-1")), kMaybe);
  answer("POST", "/api/orders/invoices/9/edit-draft/", 204, nullptr);
  EXPECT_EQ(loop.await(repository.updateDirectInvoiceDraft(9, {{"issue", true}}, "invoice-edit-1")), json::object());
  answer("POST", "/api/orders/invoices/create-direct/", 200, {{"detail", "Corrected."}});
  answer("GET", "/api/orders/invoices/5/", 200, {{"id", 5}, {"voided", {{"replaced_by", 12}}}});
  const json corrected = loop.await(repository.correctDirectInvoice(5, {{"replaces_invoice", 5}}, "invoice-1-a"));
  EXPECT_EQ(corrected, (json{{"confirmed_by_reread", true}, {"id", 12}}));
}

TEST_F(SalesOperationsTest, WaitingRecordsHeadPageOneOnly) {
  script([](const httplib::Request& request) -> std::optional<Answer> {
    if (request.path != "/api/orders/quotations/") return std::nullopt;
    const int page = std::stoi(request.get_param_value("page"));
    return Answer{200, {{"results", rowsOf(2, page * 100)}, {"links", {{"next", nullptr}}}}};
  });
  goOffline();
  const json mine = loop.await(repository.createQuotation({{"customer_id", "7"}, {"total", 10}}));
  loop.await(repository.createQuotation({{"customer_id", 8}, {"total", 20}}));
  loop.await(repository.createCustomerDeposit({{"customer", 7}, {"amount", 5}}));

  goOnline();
  const auto first = loop.await(repository.getQuotations(std::nullopt, {}, 1));
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0]["id"], mine["id"]);
  EXPECT_EQ(first[0]["quotation_number"], mine["quotation_number"]);
  EXPECT_EQ(first[0]["pending_sync"], true);
  EXPECT_FALSE(first[0].contains("_local_number"));
  EXPECT_EQ(idsOf({first[2], first[3]}), (std::vector<std::int64_t>{100, 101}));
  EXPECT_EQ(idsOf(loop.await(repository.getQuotations(std::nullopt, {}, 2))), (std::vector<std::int64_t>{200, 201}));

  const auto customers = loop.await(repository.getQuotations(7, {}, 1));
  ASSERT_EQ(customers.size(), 3u);
  EXPECT_EQ(customers[0]["id"], mine["id"]);
  const auto customerQuery = server.requestsTo("/api/orders/quotations/").back().params;
  ASSERT_TRUE(customerQuery.count("customer"));
  EXPECT_EQ(customerQuery.find("customer")->second, "7");

  goOffline();
  const auto offline = loop.await(repository.getQuotations(std::nullopt, {}, 1));
  EXPECT_EQ(offline.size(), 4u);
  EXPECT_EQ(idsOf({offline[2], offline[3]}), (std::vector<std::int64_t>{100, 101}));
  const auto deposits = loop.await(repository.getCustomerDeposits(1));
  ASSERT_EQ(deposits.size(), 1u);
  EXPECT_EQ(deposits[0].value("deposit_number", "").rfind("DEP-OFF-", 0), 0u);
}

// Has-more follows `links.next` when the answer has it, else a full page; an answer of another shape is no rows.
TEST_F(SalesOperationsTest, HasMoreFollowsTheAnswer) {
  struct Case {
    const char* name;
    json answer;
    std::size_t rows;
    bool more;
  };
  const std::vector<Case> cases{
      {"bare list of 50", rowsOf(50, 1), 50, true},
      {"bare list of 49", rowsOf(49, 1), 49, false},
      {"50 rows, no next link", {{"results", rowsOf(50, 1)}, {"links", {{"next", nullptr}}}}, 50, false},
      {"2 rows, a next link", {{"results", rowsOf(2, 1)}, {"links", {{"next", "p2"}}}}, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer("GET", "/api/orders/quotations/", 200, c.answer);
    std::optional<bool> more;
    const auto rows = loop.await(repository.getQuotations(std::nullopt, [&more](bool value) { more = value; }, 2));
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_EQ(more, c.more);
  }
  // An answer that holds no list is no page of none: the read fails.
  answer("GET", "/api/orders/quotations/", 200, {{"detail", "odd"}});
  EXPECT_THROW(loop.await(repository.getQuotations(std::nullopt, {}, 2)), std::exception);
}

// A quotation answered with something that is no quotation fails its read, and the copy kept for offline use
// stays as it was.
TEST_F(SalesOperationsTest, AQuotationAnsweredWithNoObjectKeepsItsOfflineCopy) {
  script({});
  const json quote{{"id", 4}, {"quotation_number", "QUO-4"}, {"status", "sent"}};
  answer("GET", "/api/orders/quotations/4/", 200, quote);
  EXPECT_EQ(loop.await(repository.getQuotation(4)), quote);
  answer("GET", "/api/orders/quotations/4/", 200, json::array({quote}));
  EXPECT_THROW(loop.await(repository.getQuotation(4)), std::exception);
  goOffline();
  EXPECT_EQ(loop.await(repository.getQuotation(4)), quote);
}

// An action on a record known only on this device fails before any request, online or offline; the deposit
// money calls need the server.
TEST_F(SalesOperationsTest, GuardsFailBeforeAnyRequest) {
  const std::size_t before = server.requests().size();
  for (const bool online : {true, false}) {
    if (online) goOnline();
    else goOffline();
    EXPECT_EQ(failureOf(repository.acceptQuotation(-5, "quotation-accept-1")), "Sync this record before performing this action.");
    EXPECT_EQ(failureOf(repository.completeExchange(-12, json::object())), "Sync this record before performing this action.");
  }
  EXPECT_EQ(failureOf(repository.refundDeposit(3, "cash", "", 10, "k1")), "Connect to the internet to use a customer deposit.");
  EXPECT_EQ(failureOf(repository.getQuotation(4)), "This quotation is not available offline.");
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_TRUE(queued().empty());
  goOnline();
  EXPECT_EQ(loop.await(repository.getDepositBalance(7)), 0);  // "{}" has no balance
}

TEST_F(SalesOperationsTest, WireContract) {
  script({});
  answer("GET", "/api/orders/customer-deposits/balance/", 200, {{"balance", "12.5"}});
  EXPECT_EQ(loop.await(repository.getDepositBalance(7)), 12.5);
  answer("POST", "/api/orders/customer-deposits/3/cancel/", 204, json::object());
  // A create answers its record.
  for (const char* path : {"/api/orders/quotations/", "/api/orders/exchanges/", "/api/orders/lost-sales/", "/api/orders/invoices/create-direct/"}) {
    answer("POST", path, 201, {{"id", 1}});
  }
  auto run = [](auto call) { return [call]() -> async::Task<void> { co_await call(); }; };
  expectCases({
      {"quotations of a customer, filtered",
       run([this] { return repository.getQuotations(7, {}, 2, "  ann ", "sent"); }),
       {Wire{"GET", "/api/orders/quotations/", {"page", "page_size", "customer", "status", "search"}}}},
      {"deposits, blank search and status", run([this] { return repository.getCustomerDeposits(1, " ", ""); }),
       {Wire{"GET", "/api/orders/customer-deposits/", {"page", "page_size"}}}},
      {"exchanges", run([this] { return repository.getExchanges(2, "x"); }), {Wire{"GET", "/api/orders/exchanges/", {"page", "page_size", "search"}}}},
      {"lost sales", run([this] { return repository.getLostSales(2, std::nullopt, "open"); }),
       {Wire{"GET", "/api/orders/lost-sales/", {"page", "page_size", "status"}}}},
      {"lost-sale summary", run([this] { return repository.getLostSalesSummary(); }), {Wire{"GET", "/api/orders/lost-sales/summary/"}}},
      {"quotation", run([this] { return repository.getQuotation(4); }), {Wire{"GET", "/api/orders/quotations/4/"}}},
      {"unpaid invoices", run([this] { return repository.getUnpaidInvoicesFor(7); }),
       {Wire{"GET", "/api/orders/invoices/", {"customer", "receivables_only", "page_size"}}}},
      {"quotation", run([this] { return repository.createQuotation({{"customer", 7}}); }),
       {Wire{"POST", "/api/orders/quotations/", {}, {"customer"}, Key::required}}},
      {"exchange", run([this] { return repository.createExchange({{"original_order", 3}}); }),
       {Wire{"POST", "/api/orders/exchanges/", {}, {"original_order"}, Key::required}}},
      {"lost sale", run([this] { return repository.createLostSale({{"product_name", "Tea"}}); }),
       {Wire{"POST", "/api/orders/lost-sales/", {}, {"product_name"}, Key::required}}},
      {"direct invoice", run([this] { return repository.createDirectInvoice({{"items", json::array()}}); }),
       {Wire{"POST", "/api/orders/invoices/create-direct/", {}, {"items"}, Key::required}}},
      {"convert to order", run([this] { return repository.convertQuotationToOrder(4, {{"notes", "n"}}); }),
       {Wire{"POST", "/api/orders/quotations/4/convert-to-order/", {}, {"notes"}, Key::required}}},
      {"convert to invoice", run([this] { return repository.convertQuotationToInvoice(4, json::object()); }),
       {Wire{"POST", "/api/orders/quotations/4/convert-to-invoice/", {}, {}, Key::required}}},
      {"cancel quotation", run([this] { return repository.cancelQuotation(4, "quotation-cancel-1"); }),
       {Wire{"POST", "/api/orders/quotations/4/cancel/", {}, {}, Key::required}}},
      {"reject, nothing given", run([this] { return repository.rejectQuotation(4, "quotation-reject-1", "", std::nullopt); }),
       {Wire{"POST", "/api/orders/quotations/4/reject/", {}, {}, Key::required}}},
      {"reject", run([this] { return repository.rejectQuotation(4, "quotation-reject-2", "Too dear", "phone", "call 2"); }),
       {Wire{"POST", "/api/orders/quotations/4/reject/", {}, {"reason", "response_channel", "response_reference"}, Key::required}}},
      {"accept", run([this] { return repository.acceptQuotation(4, "quotation-accept-1", "email"); }),
       {Wire{"POST", "/api/orders/quotations/4/accept/", {}, {"response_channel"}, Key::required}}},
      {"mark sent", run([this] { return repository.markQuotationSent(4, "quotation-mark-sent-1"); }),
       {Wire{"POST", "/api/orders/quotations/4/mark-sent/", {}, {}, Key::required}}},
      {"complete exchange", run([this] { return repository.completeExchange(6, {{"payment_method", "cash"}}); }),
       {Wire{"POST", "/api/orders/exchanges/6/complete/", {}, {"payment_method"}, Key::required}}},
      {"update quotation", run([this] { return repository.updateQuotation(4, {{"notes", "n"}}, "quotation-update-1"); }),
       {Wire{"PATCH", "/api/orders/quotations/4/", {}, {"notes"}, Key::required}}},
      {"edit invoice draft", run([this] { return repository.updateDirectInvoiceDraft(8, {{"notes", "n"}}, "invoice-draft-1"); }),
       {Wire{"POST", "/api/orders/invoices/8/edit-draft/", {}, {"notes"}, Key::required}}},
      {"pay from deposit", run([this] { return repository.payInvoiceFromDeposit(8, 40, "pay-1"); }),
       {Wire{"POST", "/api/orders/invoices/8/pay-from-deposit/", {}, {"amount"}, Key::required}}},
      {"refund", run([this] { return repository.refundDeposit(3, "cash", "R1", 15, "refund-1"); }),
       {Wire{"POST", "/api/orders/customer-deposits/3/refund/", {}, {"amount", "payment_method", "reference", "notes"}, Key::required}}},
      {"cancel deposit", run([this] { return repository.cancelDeposit(3, "cancel-1"); }),
       {Wire{"POST", "/api/orders/customer-deposits/3/cancel/", {}, {}, Key::required}}},
  });
  // The caller's key goes out as it was given; the refund always sends empty notes; 204 gives an object.
  const auto refund = server.requestsTo("/api/orders/customer-deposits/3/refund/").back();
  EXPECT_EQ(refund.header("X-Idempotency-Key"), "refund-1");
  EXPECT_EQ(server.requestsTo("/api/orders/quotations/4/mark-sent/").back().header("X-Idempotency-Key"), "quotation-mark-sent-1");
  const std::size_t before = server.requests().size();
  EXPECT_EQ(failureOf(repository.markQuotationSent(4, "")), "A decision is sent under the key its page holds for it.");
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_EQ(json::parse(refund.body)["notes"], "");
  EXPECT_EQ(loop.await(repository.cancelDeposit(3, "cancel-2")), json::object());
}

// Past sales go to the server's import online only: offline nothing is sent or queued; the body carries the
// rows and flags as given, the batch and file only when given; a server that imported a row before answers
// it as a duplicate, and a failed request fails with the server's message.
TEST_F(SalesOperationsTest, PastSalesImportIsOnlineOnlyAndAnswersPerRow) {
  std::set<std::string> recorded;  // the import keys the server holds
  int refusals = 0;
  int listAnswers = 0;  // successes that hold no verdicts
  script([&](const httplib::Request& request) -> std::optional<Answer> {
    if (request.path != "/api/orders/invoices/import-historical/") return std::nullopt;
    const json body = json::parse(request.body);
    if (refusals > 0) {
      --refusals;
      return Answer{500, {{"detail", "Import is paused"}}};
    }
    if (listAnswers > 0) {
      --listAnswers;
      return Answer{200, json::array(), std::string("[1, 2]")};
    }
    if (body["dry_run"] == true) return Answer{200, {{"summary", {{"ready", 1}}}}};
    json results = json::array();
    for (const auto& row : body["rows"]) {
      const bool fresh = recorded.insert(row["import_key"].get<std::string>()).second;
      results.push_back({{"row", row["row"]}, {"status", fresh ? "imported" : "duplicate"}});
    }
    return Answer{200, {{"results", results}}};
  });
  const json rows = json::array({{{"row", 2}, {"import_key", "k1"}}, {{"row", 3}, {"import_key", "k2"}}});

  goOffline();
  EXPECT_EQ(failureOf(repository.importHistoricalSales(rows, false, false, "imp-1", "past.csv")),
            "Importing past sales needs an internet connection. Connect and try again.");
  EXPECT_TRUE(server.requestsTo("/api/orders/invoices/import-historical/").empty());
  EXPECT_TRUE(queued().empty());

  goOnline();
  EXPECT_EQ(loop.await(repository.importHistoricalSales(rows, true, true)), json({{"summary", {{"ready", 1}}}}));
  const auto dry = json::parse(server.requestsTo("/api/orders/invoices/import-historical/").back().body);
  EXPECT_EQ(dry, json({{"rows", rows}, {"dry_run", true}, {"allow_unlisted_products", true}}));

  const json first = loop.await(repository.importHistoricalSales(rows, false, false, "imp-1", "past.csv"));
  EXPECT_EQ(first["results"][0]["status"], "imported");
  const auto sent = server.requestsTo("/api/orders/invoices/import-historical/").back();
  EXPECT_EQ(json::parse(sent.body), json({{"rows", rows}, {"dry_run", false}, {"allow_unlisted_products", false},
                                          {"import_batch", "imp-1"}, {"import_file", "past.csv"}}));
  const std::string firstKey = sent.header("X-Idempotency-Key");
  EXPECT_FALSE(firstKey.empty()) << "an import goes under its key";
  const json again = loop.await(repository.importHistoricalSales(rows, false, false, "imp-2", "past.csv"));
  EXPECT_EQ(again["results"], json::array({{{"row", 2}, {"status", "duplicate"}}, {{"row", 3}, {"status", "duplicate"}}}));
  EXPECT_NE(server.requestsTo("/api/orders/invoices/import-historical/").back().header("X-Idempotency-Key"), firstKey)
      << "another batch is another import";

  // A success that holds no verdicts (a list) may have imported the rows: it fails, and the same rows sent
  // again go under its key.
  const json more = json::array({{{"row", 2}, {"import_key", "k3"}}});
  listAnswers = 1;  // a check so answered counts nothing as fact
  EXPECT_EQ(failureOf(repository.importHistoricalSales(more, false, true)), "The server returned an invalid response. Please try again.");
  listAnswers = 1;
  EXPECT_EQ(failureOf(repository.importHistoricalSales(more, false, false, "imp-3", "past.csv")),
            "The server returned an invalid response. Please try again.");
  const std::string unreadKey = server.requestsTo("/api/orders/invoices/import-historical/").back().header("X-Idempotency-Key");
  const json retried = loop.await(repository.importHistoricalSales(more, false, false, "imp-3", "past.csv"));
  EXPECT_EQ(retried["results"][0]["status"], "imported");
  EXPECT_EQ(server.requestsTo("/api/orders/invoices/import-historical/").back().header("X-Idempotency-Key"), unreadKey)
      << "the rows sent again after an answer without verdicts went under another key";
  refusals = 1;
  EXPECT_NE(failureOf(repository.importHistoricalSales(rows, false)), "no failure");
  EXPECT_TRUE(queued().empty());
}

}  // namespace
