// The pharmacy repository against the loopback server: the wire contract of every read and write (paths,
// queries, bodies, the idempotency header, the outbox's entity types and operations, the saved copies'
// keys), the merge of queued writes into the lists, and writes whose answer is lost after the server took
// them.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/pharmacy_repository.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/waiting_figures.hpp"
#include "services/sync_teardown.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;

// Runs a PharmacyRepository against the inherited loopback server through a transport that can
// lose an answer or drop a request. The order of the members matters: they are built top to
// bottom, so the transport exists before it is installed, and it is installed before the
// repository is built.
class PharmacyServerTest : public contract::ContractTest {
 protected:
  // Runs after the member initializers below, so the sync service is reset once the transport and
  // the base URL are already in place.
  PharmacyServerTest() { SyncService::reset(); }
  // Syncing is ended in this destructor because the loop is inherited: a base class is destroyed
  // after the derived one, so the loop is still alive here.
  ~PharmacyServerTest() override { endSyncing(loop); }

  // Reads the queue from the store at each call and returns a copy. The tests take the last entry
  // as the newest write, so they rely on the entries coming in the order they were queued.
  std::vector<OfflineMutation> pending() { return loop.await(OfflineStoreService::instance().getPendingOutbox()); }
  // Connections are refused from now on.
  void serverOutOfReach() { ApiEndpoints::setBaseUrl("http://127.0.0.1:9"); }
  // Replays the queue. Marking the server reachable first makes the replay independent of what an
  // earlier lost or dropped request did to the connectivity state.
  void push() {
    connectivity().markReachable();
    loop.await(SyncService::instance().syncPendingActions());
    drainDatabases(loop);
  }
  // With nothing recorded this gives an empty request, so the comparisons that follow fail with a
  // readable message, where back() on an empty vector would be undefined behaviour.
  testsupport::RecordedRequest lastRequest() {
    const auto all = server.requests();
    return all.empty() ? testsupport::RecordedRequest{} : all.back();
  }
  // Copies the parameters into a map, so a comparison with the expected ones does not depend on
  // their order in the query. It compares the whole set: a parameter too many fails as well as a
  // missing one.
  static std::map<std::string, std::string> paramsOf(const testsupport::RecordedRequest& request) {
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : request.params) params[name] = value;
    return params;
  }

  // Shared with the ApiService, so a test that sets a counter here changes what happens to the
  // client's next requests. With losesNext the server takes the request and its answer is lost;
  // with dropsNext the request does not reach the server.
  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  // Exists for the call in its initializer, which installs the transport while the fixture is
  // being built. Placed above the transport it would hand over a pointer that is not yet
  // constructed.
  bool transportInUse = useTransport();
  // Puts the shared transport under the client and points it at the loopback server, which belongs
  // to the base class and so is already there. The return value serves only to initialize the
  // member above.
  bool useTransport() {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }
  PharmacyRepository repository;
};

// One read and what it must leave behind: the request the server saw and the key of the saved
// copy.
struct ReadRow {
  const char* name;
  // Holds a function and not a task, so building the table sends nothing. The lambdas are
  // coroutines that reach their captures through the closure, so the row has to outlive the
  // awaited call; the table does.
  std::function<async::Task<void>()> call;
  std::string path;
  std::map<std::string, std::string> params;
  // The key is the tenant, the name of the resource and, if the read has a query, that query as
  // compact JSON. Reading claims without an insurer therefore ends at
  // "acme:pharmacy.insurance_claims", while insurer 4 adds {"insurer_id":4}.
  std::string cacheKey;  // below "offline.cache."
};

TEST_F(PharmacyServerTest, ListAndObjectReadsSendTheirQueriesAndKeepTheirCopiesUnderTheirKeys) {
  // Every read answers an empty page.
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    // An object with an empty results list serves all rows: the list reads find their list in it,
    // and the dashboard and the history find the object they need.
    if (request.method == "GET") return contract::Answer{200, json{{"count", 0}, {"results", json::array()}}};
    return std::nullopt;
  });
  PharmacyRepository& r = repository;
  // JSON objects sort their names, so a key does not depend on the order in which the filters were
  // set. The key also keeps the type of a value: "active" is the boolean true and "insurer_id" a
  // number, but "current" is the text "true". Changing a type would give a new key, and copies
  // already saved under the old one would no longer be found.
  const std::vector<ReadRow> rows = {
      {"medicines, no filter", [&]() -> async::Task<void> { co_await r.getDrugProfiles(); },
       "/api/verticals/pharmacy/drug-profiles/", {{"active", "true"}}, R"(acme:pharmacy.drug_profiles:{"active":true})"},
      {"medicines, empty search, controlled false",
       [&]() -> async::Task<void> {
         // An empty search is left out of both the query and the key, while controlled = false is
         // kept in both: a filter set to false is not the same as a filter not set.
         DrugProfileFilters filters{.search = "", .controlled = false};
         co_await r.getDrugProfiles(std::move(filters));
       },
       "/api/verticals/pharmacy/drug-profiles/", {{"active", "true"}, {"controlled", "false"}},
       R"(acme:pharmacy.drug_profiles:{"active":true,"controlled":false})"},
      {"medicines, every filter",
       [&]() -> async::Task<void> {
         // Sets all four filters, with one of them false, so that a filter left out or mixed up
         // with another shows in the query or in the key.
         DrugProfileFilters filters{
             .search = "amox", .requiresPrescription = true, .controlled = true, .requiresPriorAuth = false};
         co_await r.getDrugProfiles(std::move(filters));
       },
       "/api/verticals/pharmacy/drug-profiles/",
       {{"active", "true"}, {"search", "amox"}, {"requires_prescription", "true"}, {"controlled", "true"},
        {"requires_prior_auth", "false"}},
       R"(acme:pharmacy.drug_profiles:{"active":true,"controlled":true,"requires_prescription":true,"requires_prior_auth":false,"search":"amox"})"},
      {"insurers", [&]() -> async::Task<void> { co_await r.getInsurers(); }, "/api/verticals/pharmacy/insurers/",
       {{"active", "true"}}, R"(acme:pharmacy.insurers:{"active":true})"},
      {"prices, no argument", [&]() -> async::Task<void> { co_await r.getInsurerDrugPrices(); },
       "/api/verticals/pharmacy/insurer-drug-prices/", {{"active", "true"}},
       R"(acme:pharmacy.insurer_drug_prices:{"active":true})"},
      {"prices, current, one insurer", [&]() -> async::Task<void> { co_await r.getInsurerDrugPrices(4, true); },
       "/api/verticals/pharmacy/insurer-drug-prices/", {{"active", "true"}, {"current", "true"}, {"insurer_id", "4"}},
       R"(acme:pharmacy.insurer_drug_prices:{"active":true,"current":"true","insurer_id":4})"},
      {"patient covers", [&]() -> async::Task<void> { co_await r.getCustomerInsurers(9, 4); },
       "/api/verticals/pharmacy/customer-insurers/", {{"active", "true"}, {"customer_id", "9"}, {"insurer_id", "4"}},
       R"(acme:pharmacy.customer_insurers:{"active":true,"customer_id":9,"insurer_id":4})"},
      {"prescribers", [&]() -> async::Task<void> { co_await r.getPrescribers(); }, "/api/verticals/pharmacy/prescribers/",
       {{"active", "true"}}, R"(acme:pharmacy.prescribers:{"active":true})"},
      {"facilities", [&]() -> async::Task<void> { co_await r.getFacilities(); }, "/api/verticals/pharmacy/facilities/",
       {{"active", "true"}}, R"(acme:pharmacy.facilities:{"active":true})"},
      {"employers", [&]() -> async::Task<void> { co_await r.getEmployers(); }, "/api/verticals/pharmacy/employers/",
       {{"active", "true"}}, R"(acme:pharmacy.employers:{"active":true})"},
      {"services", [&]() -> async::Task<void> { co_await r.getServices(); }, "/api/verticals/pharmacy/services/",
       {{"active", "true"}}, R"(acme:pharmacy.services:{"active":true})"},
      {"batches", [&]() -> async::Task<void> { co_await r.getDrugBatches(); }, "/api/verticals/pharmacy/drug-batches/",
       {{"active", "true"}, {"days", "30"}}, R"(acme:pharmacy.drug_batches:{"active":true,"days":30})"},
      {"prescriptions", [&]() -> async::Task<void> { co_await r.getPrescriptions(); },
       "/api/verticals/pharmacy/prescriptions/", {{"page_size", "500"}},
       R"(acme:pharmacy.prescriptions:{"page_size":500})"},
      {"claims of an insurer", [&]() -> async::Task<void> { co_await r.getInsuranceClaims(4); },
       "/api/verticals/pharmacy/insurance-claims/", {{"insurer_id", "4"}},
       R"(acme:pharmacy.insurance_claims:{"insurer_id":4})"},
      {"claims", [&]() -> async::Task<void> { co_await r.getInsuranceClaims(); },
       "/api/verticals/pharmacy/insurance-claims/", {}, "acme:pharmacy.insurance_claims"},
      {"authorisations", [&]() -> async::Task<void> { co_await r.getPriorAuthorizations(); },
       "/api/verticals/pharmacy/prior-authorizations/", {}, "acme:pharmacy.prior_authorizations"},
      {"refills", [&]() -> async::Task<void> { co_await r.getRefillRequests(); },
       "/api/verticals/pharmacy/refill-requests/", {}, "acme:pharmacy.refill_requests"},
      {"controlled register", [&]() -> async::Task<void> { co_await r.getControlledSubstanceLogs(); },
       "/api/verticals/pharmacy/controlled-substance-logs/", {}, "acme:pharmacy.controlled_substance_logs"},
      {"dispensary log", [&]() -> async::Task<void> { co_await r.getDispensaryLog(); },
       "/api/verticals/pharmacy/dispensary-log/", {}, "acme:pharmacy.dispensary_log"},
      {"service records", [&]() -> async::Task<void> { co_await r.getPatientServiceRecords(); },
       "/api/verticals/pharmacy/patient-service-records/", {}, "acme:pharmacy.patient_service_records"},
      {"dashboard", [&]() -> async::Task<void> { co_await r.getDashboard(); }, "/api/verticals/pharmacy/dashboard/", {},
       "acme:pharmacy.dashboard"},
      {"history by customer", [&]() -> async::Task<void> { co_await r.getPatientHistory(9, ""); },
       "/api/verticals/pharmacy/patient-history/", {{"customer_id", "9"}},
       R"(acme:pharmacy.patient_history:{"customer_id":9})"},
      {"history by name", [&]() -> async::Task<void> { co_await r.getPatientHistory(std::nullopt, "Ann Lee"); },
       "/api/verticals/pharmacy/patient-history/", {{"patient_name", "Ann Lee"}},
       R"(acme:pharmacy.patient_history:{"patient_name":"Ann Lee"})"},
  };
  // A row that throws is reported and passed over, so one broken read does not hide the results of
  // the rows after it.
  for (const auto& row : rows) {
    try {
      loop.await(row.call());
    } catch (const std::exception& error) {
      ADD_FAILURE() << row.name << ": " << error.what();
      // Going on would check this row against the last recorded request, which may still be that
      // of the row before.
      continue;
    }
    // The copy is looked for once the pending saves are done; without this wait the check below
    // could run before the copy is written.
    loop.await(StorageService::whenSaved());
    const auto request = lastRequest();
    EXPECT_EQ(request.method, "GET") << row.name;
    EXPECT_EQ(request.path, row.path) << row.name;
    EXPECT_EQ(paramsOf(request), row.params) << row.name;
    // Checks that a copy exists under the key, not what it holds.
    EXPECT_TRUE(StorageService::getString("offline.cache." + row.cacheKey)) << row.name << ": no copy under " << row.cacheKey;
  }
}

// Reduces a saved record of whatever type to whether it was queued, so that writes returning
// different records fit the one function type of the table. The task is taken by value, so this
// coroutine owns it until it has finished.
template <typename Record>
async::Task<bool> pharmacyWasQueued(async::Task<PharmacySaved<Record>> task) {
  const PharmacySaved<Record> saved = co_await task;
  co_return saved.queued();
}

// The counterpart for dispensing and stock adjustment, which answer how they were delivered and
// carry no record.
async::Task<bool> pharmacyActionQueued(async::Task<PharmacyDelivery> task) {
  const PharmacyDelivery delivery = co_await task;
  co_return delivery == PharmacyDelivery::queued;
}

// One write with the request it must send and the outbox entry it must leave. Path, body and
// method are stated once because the request and the entry have to agree on them.
struct WriteRow {
  const char* name;
  std::function<async::Task<bool>(std::string key)> call;  // whether it was queued
  std::string path;
  json body;
  std::string entityType;
  std::string operation;
  std::string entityId;  // empty: a temporary negative id
  // PATCH is given by the medicine update alone; claims, authorisations and refills are changed by
  // a POST to an action path below the record.
  std::string method = "POST";
};

// Every write and action is sent once under its caller's key; its answer is lost, so it is queued under that key.
TEST_F(PharmacyServerTest, WritesAndActionsGoOutAndQueueUnderOneKeyWithTheirEntityTypesAndOperations) {
  PharmacyRepository& r = repository;
  // Generic because the record type differs from row to row; the template it calls deduces that
  // type from the task.
  auto saved = [](auto task) { return pharmacyWasQueued(std::move(task)); };
  auto action = [](async::Task<PharmacyDelivery> task) { return pharmacyActionQueued(std::move(task)); };
  // The creates and the medicine update pass their body through as it is, so one small body does
  // for them. The other rows spell out the body the repository builds from the arguments.
  const json body = {{"name", "Acme"}};
  // Three rules are easy to miss here. An empty unit and an absent batch are left out of a
  // dispensing, yet an authorisation number given as empty text is sent as "". Submitting a claim
  // creates a record, so its entity id is temporary although prescription 12 is in the path. A
  // dispensing is queued under the prescription item, 77, and not under the prescription, 12.
  const std::vector<WriteRow> rows = {
      {"create medicine", [&](std::string k) { return saved(r.createDrugProfile(body, k)); }, "/api/verticals/pharmacy/drug-profiles/", body,
       "pharmacy_drug_profile", "create_drug_profile", ""},
      {"update medicine", [&](std::string k) { return saved(r.updateDrugProfile(5, body, k)); }, "/api/verticals/pharmacy/drug-profiles/5/",
       body, "pharmacy_drug_profile", "update_drug_profile", "5", "PATCH"},
      {"create batch", [&](std::string k) { return saved(r.createDrugBatch(body, k)); }, "/api/verticals/pharmacy/drug-batches/", body,
       "pharmacy_drug_batch", "create_drug_batch", ""},
      {"create insurer", [&](std::string k) { return saved(r.createInsurer(body, k)); }, "/api/verticals/pharmacy/insurers/", body,
       "pharmacy_insurer", "create_insurer", ""},
      {"create price", [&](std::string k) { return saved(r.createInsurerDrugPrice(body, k)); },
       "/api/verticals/pharmacy/insurer-drug-prices/", body, "pharmacy_insurer_drug_price", "create_insurer_drug_price", ""},
      {"create cover", [&](std::string k) { return saved(r.createCustomerInsurer(body, k)); }, "/api/verticals/pharmacy/customer-insurers/",
       body, "pharmacy_customer_insurer", "create_customer_insurer", ""},
      {"create prescriber", [&](std::string k) { return saved(r.createPrescriber(body, k)); }, "/api/verticals/pharmacy/prescribers/", body,
       "pharmacy_prescriber", "create_prescriber", ""},
      {"create facility", [&](std::string k) { return saved(r.createFacility(body, k)); }, "/api/verticals/pharmacy/facilities/", body,
       "pharmacy_facility", "create_facility", ""},
      {"create employer", [&](std::string k) { return saved(r.createEmployer(body, k)); }, "/api/verticals/pharmacy/employers/", body,
       "pharmacy_employer", "create_employer", ""},
      {"create prescription", [&](std::string k) { return saved(r.createPrescription(body, k)); }, "/api/verticals/pharmacy/prescriptions/",
       body, "pharmacy_prescription", "create_prescription", ""},
      {"submit claim", [&](std::string k) { return saved(r.submitClaim(12, k)); }, "/api/verticals/pharmacy/prescriptions/12/submit_claim/",
       {{"prescription", 12}}, "pharmacy_insurance_claim", "create_insurance_claim", ""},
      {"claim payment", [&](std::string k) { return saved(r.recordClaimPayment(3, "TRX-1", 150.5, k)); },
       "/api/verticals/pharmacy/insurance-claims/3/record_payment/", {{"amount", 150.5}, {"payment_reference", "TRX-1"}},
       "pharmacy_insurance_claim", "update_claim_payment", "3"},
      {"claim appeal", [&](std::string k) { return saved(r.appealClaim(3, "Covered", k)); }, "/api/verticals/pharmacy/insurance-claims/3/appeal/",
       {{"appeal_reason", "Covered"}}, "pharmacy_insurance_claim", "update_claim_appeal", "3"},
      {"authorisation status, empty number",
       [&](std::string k) { return saved(r.updatePriorAuthorizationStatus(8, "approved", std::string(), std::nullopt, k)); },
       "/api/verticals/pharmacy/prior-authorizations/8/update_status/", {{"status", "approved"}, {"auth_number", ""}},
       "pharmacy_prior_authorization", "update_prior_authorization", "8"},
      {"authorisation refused",
       [&](std::string k) { return saved(r.updatePriorAuthorizationStatus(8, "denied", std::nullopt, std::string("Not covered"), k)); },
       "/api/verticals/pharmacy/prior-authorizations/8/update_status/",
       {{"status", "denied"}, {"rejection_reason", "Not covered"}}, "pharmacy_prior_authorization",
       "update_prior_authorization", "8"},
      {"authorisation submitted", [&](std::string k) { return saved(r.submitPriorAuthorization(8, k)); },
       "/api/verticals/pharmacy/prior-authorizations/8/submit/", {{"status", "submitted"}}, "pharmacy_prior_authorization",
       "update_prior_authorization_submit", "8"},
      {"refill approved", [&](std::string k) { return saved(r.approveRefillRequest(6, k)); }, "/api/verticals/pharmacy/refill-requests/6/approve/",
       {{"status", "approved"}}, "pharmacy_refill_request", "update_refill_request_approve", "6"},
      {"refill denied", [&](std::string k) { return saved(r.denyRefillRequest(6, "Too early", k)); },
       "/api/verticals/pharmacy/refill-requests/6/deny/", {{"status", "denied"}, {"denial_reason", "Too early"}},
       "pharmacy_refill_request", "update_refill_request_deny", "6"},
      {"stock adjustment", [&](std::string k) { return action(r.adjustBatchStock(2, "Count", -3, k)); },
       "/api/verticals/pharmacy/drug-batches/2/adjust_stock/", {{"adjustment", -3.0}, {"reason", "Count"}},
       "pharmacy_drug_batch", "adjust_drug_batch_stock", "2"},
      {"dispense, empty unit, no batch", [&](std::string k) { return action(r.dispense(40, 12, 77, "", 2, std::nullopt, k)); },
       "/api/verticals/pharmacy/prescriptions/12/dispense/",
       {{"drug", 40}, {"quantity_dispensed", 2.0}, {"prescription_item", 77}}, "pharmacy_dispense",
       "dispense_prescription_item", "77"},
      {"dispense from a batch", [&](std::string k) { return action(r.dispense(40, 12, 77, "tablet", 1.5, 9, k)); },
       "/api/verticals/pharmacy/prescriptions/12/dispense/",
       {{"drug", 40}, {"quantity_dispensed", 1.5}, {"prescription_item", 77}, {"batch", 9}, {"unit", "tablet"}},
       "pharmacy_dispense", "dispense_prescription_item", "77"},
      {"prescription sale", [&](std::string k) { return saved(r.createPrescriptionSalesOrder(12, 7, k)); },
       "/api/verticals/pharmacy/prescriptions/12/create_sales_order/", {{"payment_method", "cash"}, {"session_id", 7}},
       "pharmacy_prescription_sale", "create_prescription_sales_order", "12"},
  };
  for (const auto& row : rows) {
    // The row before ended with a lost answer, so each row starts again from a server that counts
    // as reachable.
    connectivity().markReachable();
    // Without its caller's key a write fails before anything is sent or queued.
    const std::size_t sentBefore = server.requests().size();
    // Counts are compared, not emptiness, because the entries queued by earlier rows stay in the
    // outbox for the whole loop.
    const std::size_t waitingBefore = pending().size();
    EXPECT_EQ(failureOf(row.call("")), "A pharmacy write is sent under its caller's key.") << row.name;
    EXPECT_EQ(server.requests().size(), sentBefore) << row.name << ": sent without a key";
    EXPECT_EQ(pending().size(), waitingBefore) << row.name << ": queued without a key";

    // Loses one answer, that of the write below. No answers are set up for these paths, as the
    // client does not get to read them.
    transport->losesNext = 1;
    // The row's name makes the key differ from row to row, for example "caller-create batch", so a
    // key left over from another write would not match.
    const std::string callerKey = std::string("caller-") + row.name;
    bool queued = false;
    try {
      queued = loop.await(row.call(callerKey));
    } catch (const std::exception& error) {
      ADD_FAILURE() << row.name << ": " << error.what();
      // Without a queued write the last request and the last entry could belong to an earlier row,
      // and comparing them would only add misleading failures.
      continue;
    }
    EXPECT_TRUE(queued) << row.name;
    const auto request = lastRequest();
    EXPECT_EQ(request.method, row.method) << row.name;
    EXPECT_EQ(request.path, row.path) << row.name;
    // With exceptions turned off, a body that is not JSON parses to a discarded value. That equals
    // no expected body, so the row fails here and the loop goes on.
    EXPECT_EQ(json::parse(request.body, nullptr, false), row.body) << row.name;
    const std::string key = request.header("X-Idempotency-Key");
    EXPECT_EQ(key, callerKey) << row.name;
    const auto waiting = pending();
    // Stops the test instead of going on, since back() on an empty vector is undefined.
    ASSERT_FALSE(waiting.empty()) << row.name;
    // Refers into the local vector above. Taking it straight from pending() would leave a
    // reference into a temporary that is already gone.
    const OfflineMutation& last = waiting.back();
    EXPECT_EQ(last.idempotencyKey, key) << row.name << ": queued under another key than it was sent with";
    EXPECT_EQ(last.method, row.method) << row.name;
    EXPECT_EQ(last.path, row.path) << row.name;
    // The body must wait unchanged: the server sees the same key twice and should get the same
    // request with it.
    EXPECT_EQ(last.data, row.body) << row.name;
    EXPECT_EQ(last.entityType, row.entityType) << row.name;
    EXPECT_EQ(last.operation, row.operation) << row.name;
    EXPECT_EQ(last.tenantSchema, "acme") << row.name;
    // Must hold before the optional is dereferenced below.
    ASSERT_TRUE(last.entityId) << row.name;
    if (row.entityId.empty()) {
      // rfind with start 0 can match only at the beginning, so this asks whether the id starts
      // with a minus sign, as in "-1700000000000001".
      EXPECT_EQ(last.entityId->rfind("-", 0), 0u) << row.name << ": " << *last.entityId;
    } else {
      EXPECT_EQ(*last.entityId, row.entityId) << row.name;
    }
  }
}

// Separates two kinds of success. An answer with the server's record gives that record; an answer
// without one leaves open what was recorded, so the message sends the user to the list and nothing
// is queued.
TEST_F(PharmacyServerTest, AnOnlineWriteAnswersTheServersRecordAndAnAnswerWithoutARecordMayHaveBeenRecorded) {
  answer("POST", "/api/verticals/pharmacy/prescribers/", 201, {{"id", 31}, {"first_name", "Ada"}, {"last_name", "Obi"}});
  const auto saved = loop.await(repository.createPrescriber({{"first_name", "Ada"}}, std::string("form-key-1")));
  EXPECT_FALSE(saved.queued());
  EXPECT_EQ(saved.record.id, 31);
  EXPECT_EQ(saved.record.firstName, "Ada");
  EXPECT_EQ(lastRequest().header("X-Idempotency-Key"), "form-key-1");

  // A success that holds no record (none, a list, a create's object without the server's id, a change answered
  // with none) may have been recorded: it is said so, never as a failure, and nothing waits for a replay.
  struct Case {
    const char* name;
    int status;
    json body;
  };
  // The third case is an object and so looks like a record, but a create needs the server's id in
  // it. Without the id there would be nothing to tell the new record by.
  for (const Case& c : {Case{"none", 204, nullptr}, Case{"a list", 200, json::array()},
                        Case{"no id", 201, {{"detail", "Created."}}}}) {
    answer("POST", "/api/verticals/pharmacy/facilities/", c.status, c.body);
    EXPECT_EQ(failureOf(repository.createFacility({{"name", "North"}}, std::string("form-key-2"))),
              "It may have been recorded - check the list before trying again")
        << c.name;
  }
  // A change is held to the same rule: the answer here is the JSON text "Saved", not an object, so
  // it holds no record even though the status is 200.
  answer("PATCH", "/api/verticals/pharmacy/drug-profiles/31/", 200, "Saved");
  EXPECT_EQ(failureOf(repository.updateDrugProfile(31, {{"generic_name", "Amoxicillin"}}, std::string("form-key-3"))),
            "It may have been recorded - check the list before trying again");
  // Covers all the writes above. Each got an answer, so queuing one as well could send a write
  // that the server has already recorded.
  EXPECT_TRUE(pending().empty());
}

// A refusal is the server's answer, offline or not: its message is shown and nothing waits for a replay.
TEST_F(PharmacyServerTest, ARefusalWhileTheDeviceCountsAsOfflineShowsTheServersMessageAndQueuesNothing) {
  answer("POST", "/api/verticals/pharmacy/prescriptions/12/dispense/", 400, {{"detail", "Nothing left to dispense."}});
  answer("POST", "/api/verticals/pharmacy/prescriptions/12/create_sales_order/", 403,
         {{"detail", "You may not sell from this register."}});
  // The device only counts as offline; the loopback server still answers. The write must go out
  // all the same, or the server's own message could not be shown.
  connectivity().markOffline();
  EXPECT_EQ(failureOf(repository.dispense(40, 12, 77, "", 1, std::nullopt, std::string("dispense-key-1"))), "Nothing left to dispense.");
  // Marked again so that the second write starts from the same state, whatever the first answer
  // did to it.
  connectivity().markOffline();
  EXPECT_EQ(failureOf(repository.createPrescriptionSalesOrder(12, 7, std::string("sale-key-1"))), "You may not sell from this register.");
  EXPECT_TRUE(pending().empty());
}

// The server commits the sale and the answer is lost: the sale waits under its key (and holds the cash
// session open), and its replay carries the same key, so the server records one sale.
TEST_F(PharmacyServerTest, ASaleWhoseAnswerWasLostIsReplayedUnderItsKeyAndKeepsTheSessionFromClosing) {
  // The server handles requests outside the test's own thread, so the handler takes this mutex
  // before it touches the set of keys.
  std::mutex mutex;
  // Stands for the server's sales: a request that repeats a key adds nothing, so the size of the
  // set is the number of sales recorded.
  std::set<std::string> salesByKey;
  // The last read of the list knows the prescription: it has been dispensed in part.
  answer("GET", "/api/verticals/pharmacy/prescriptions/", 200,
         json::array({{{"id", 12}, {"patient_name", "Ann Lee"}, {"status", "partial"}, {"billing_status", "unbilled"}}}));
  script([&](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.path != "/api/verticals/pharmacy/prescriptions/12/create_sales_order/") return std::nullopt;
    std::lock_guard lock(mutex);
    // Runs for the first attempt too. Its answer is lost on the way back, after the server has
    // recorded the sale.
    salesByKey.insert(request.get_header_value("X-Idempotency-Key"));
    return contract::Answer{201, json{{"prescription", {{"id", 12}, {"billing_status", "billed"},
                                                         {"related_order_id", 900}, {"related_order_number", "SO-900"},
                                                         {"status", "dispensed"}}}}};
  });
  // Fills the saved list before the sale. The provisional record below takes its patient's name
  // and its status from there, as the body of a sale holds neither.
  ASSERT_EQ(loop.await(repository.getPrescriptions()).size(), 1u);

  transport->losesNext = 1;
  const auto sale = loop.await(repository.createPrescriptionSalesOrder(12, 7, std::string("sale-key-2")));
  ASSERT_TRUE(sale.queued());
  // The order number and the billing status are placeholders until the replay. The provisional
  // billing status has to count as billed, or the prescription would be offered for sale again.
  EXPECT_EQ(sale.record.relatedOrderNumber, "Pending sync");
  EXPECT_EQ(sale.record.billingStatus, "pending_sync");
  EXPECT_TRUE(sale.record.isBilled());
  // The server's lost answer said "dispensed", but the device has not seen it and must not assume
  // it: the status stays the "partial" of the last read.
  EXPECT_EQ(sale.record.status, PrescriptionStatus::partiallyDispensed) << "a sale dispenses nothing";
  EXPECT_EQ(sale.record.patientName, "Ann Lee");

  // Until it is replayed the list shows the prescription billed, so it is not sold twice.
  connectivity().markReachable();
  // The server's list still says "unbilled", as its answer above is fixed, so the billed state
  // seen here comes from the queued sale laid over the list.
  const auto listed = loop.await(repository.getPrescriptions());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].isBilled());
  EXPECT_EQ(listed[0].relatedOrderNumber, "Pending sync");

  auto& store = OfflineStoreService::instance();
  // The session is found through the session_id in the queued body. The sale was made in session
  // 7, so session 8 has nothing waiting and can be told apart.
  EXPECT_EQ(loop.await(store.countSessionWrites(7)).pending, 1);
  EXPECT_EQ(loop.await(store.countSessionWrites(8)).pending, 0);

  push();
  // Two requests are the first attempt, whose answer was lost, and its replay. Together with the
  // single key checked next, they show that the sale was sent twice and recorded once.
  EXPECT_EQ(server.requestsTo("/api/verticals/pharmacy/prescriptions/12/create_sales_order/").size(), 2u);
  EXPECT_EQ(salesByKey.size(), 1u) << "the replay went out under another key";
  EXPECT_EQ(loop.await(store.countSessionWrites(7)).pending, 0);
  EXPECT_TRUE(pending().empty());
}

// A dispensing whose answer was lost after the server took it waits to be replayed under its key. Until then
// the prescription counts it once: the server's figure holds it already, so the line shows what the server
// holds, neither the waiting quantity added again nor room to dispense it a second time. The replay sends the
// body as the first attempt did, and the server keeps one dispensing.
TEST_F(PharmacyServerTest, ADispensingWhoseAnswerWasLostIsCountedOnceUntilItsReplay) {
  // Guards the keys, the figure and the bodies, which the handler changes while it serves requests
  // and the test reads at the end.
  std::mutex mutex;
  std::set<std::string> keys;
  double dispensed = 10;  // the server's figure of line 77 (30 prescribed)
  std::vector<json> bodies;
  script([&](const httplib::Request& request) -> std::optional<contract::Answer> {
    std::lock_guard lock(mutex);
    if (request.method == "GET" && request.path == "/api/verticals/pharmacy/prescriptions/") {
      return contract::Answer{200, json::array({{{"id", 12}, {"patient_name", "Ann Lee"}, {"status", "partial"},
                                                 {"items", json::array({{{"id", 77}, {"drug", 40}, {"quantity_prescribed", 30},
                                                                         {"quantity_dispensed", dispensed},
                                                                         {"remaining_quantity", 30 - dispensed}}})}}})};
    }
    if (request.path != "/api/verticals/pharmacy/prescriptions/12/dispense/") return std::nullopt;
    bodies.push_back(json::parse(request.body));
    // insert reports whether the key is new, so a quantity is added once per key. The first
    // attempt takes the figure from 10 to 15, and the replay with the same key leaves it at 15.
    if (keys.insert(request.get_header_value("X-Idempotency-Key")).second) dispensed += json::parse(request.body)["quantity_dispensed"].get<double>();
    return contract::Answer{201, json{{"id", 500}, {"quantity_dispensed", 5}}};
  });
  // Reads the list afresh and returns its single line as a copy, since the list is local. ASSERT
  // cannot be used in a function that returns a value, so at() guards the access: it throws if the
  // list or the items are empty.
  const auto line = [&] {
    const auto listed = loop.await(repository.getPrescriptions());
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.at(0).items.size(), 1u);
    return listed.at(0).items.at(0);
  };
  // This read also gives the device the figure from before the dispensing, 10, which the waiting
  // quantity can later be measured against.
  EXPECT_EQ(line().quantityDispensed, 10);

  transport->losesNext = 1;
  EXPECT_EQ(loop.await(repository.dispense(40, 12, 77, "", 5, std::nullopt, std::string("dispense-key-9"))), PharmacyDelivery::queued);
  ASSERT_EQ(pending().size(), 1u);
  connectivity().markReachable();
  const auto waiting = line();
  // The server already reports 10 + 5 = 15. Adding the waiting 5 again would show 20 dispensed and
  // only 10 left of the 30 prescribed.
  EXPECT_EQ(waiting.quantityDispensed, 15) << "the lost dispensing was counted twice";
  // 30 prescribed less 15 dispensed. Had the waiting write been ignored while the server had not
  // taken it, there would be room to dispense the same 5 twice.
  EXPECT_EQ(waiting.remainingQuantity, 15);

  push();
  EXPECT_TRUE(pending().empty());
  // Taken after the push and not before it: the handler needs the same mutex to serve the replay,
  // so holding it during the push would block both.
  std::lock_guard lock(mutex);
  ASSERT_EQ(bodies.size(), 2u);
  // Also shows that nothing the device keeps for its own counting finds its way into the body that
  // is sent.
  EXPECT_EQ(bodies[1], bodies[0]) << "the replay sent another body";
  EXPECT_EQ(bodies[1], (json{{"drug", 40}, {"quantity_dispensed", 5.0}, {"prescription_item", 77}}));
  EXPECT_EQ(keys.size(), 1u) << "the replay went out under another key";
  EXPECT_EQ(dispensed, 15);
}

// What a waiting write adds to the server's figure: all of it when it was never sent; when its answer was
// lost, only what the server's figure has not taken of it since the figure it was made against.
TEST(WaitingFigures, AWriteWhoseAnswerWasLostCountsOnlyWhereTheServerHasNotTakenIt) {
  struct Case {
    const char* name;
    double server;
    // In the order the writes were queued. The second value is the server's figure the write was
    // made against, and it is absent for a write that was not sent.
    std::vector<std::pair<double, std::optional<double>>> writes;  // amount, figure before when its answer was lost
    double shown;
  };
  // A rise of the server's figure since the write counts as the write having been taken. At 18
  // against a figure before of 10 the rise of 8 covers the 5, so nothing is added. With two lost
  // writes at 15, the rise from 10 covers the first 5, while the 2 made against 15 has seen no
  // rise and is added: 17.
  const Case cases[] = {
      {"never sent", 10, {{5, std::nullopt}}, 15},
      {"lost, taken by the server", 15, {{5, 10.0}}, 15},
      {"lost, not taken", 10, {{5, 10.0}}, 15},
      {"lost, taken, and more given elsewhere", 18, {{5, 10.0}}, 18},
      {"two lost in turn, the first taken", 15, {{5, 10.0}, {2, 15.0}}, 17},
      {"lost and taken, then one never sent", 15, {{5, 10.0}, {1, std::nullopt}}, 16},
  };
  // The writes are added first, and the server's figure is applied to them together, because what
  // it has taken of one affects what is left of the next.
  for (const auto& c : cases) {
    WaitingFigure figure;
    for (const auto& [amount, before] : c.writes) figure.add(amount, before);
    EXPECT_DOUBLE_EQ(figure.over(c.server), c.shown) << c.name;
  }
}

// Follows a list from its last successful read to a read without a server, where the saved copy
// and the queued create together make up the answer.
TEST_F(PharmacyServerTest, ListsAnswerTheirCopiesWithQueuedWritesMergedWhileTheServerIsOutOfReach) {
  answer("GET", "/api/verticals/pharmacy/prescribers/", 200,
         {{"count", 2}, {"results", json::array({{{"id", 7}, {"first_name", "Ada"}, {"last_name", "Obi"}},
                                                  {{"id", 8}, {"first_name", "Ben"}, {"last_name", "Roe"}}})}});
  // This read leaves the copy that the offline read further down falls back to.
  ASSERT_EQ(loop.await(repository.getPrescribers()).size(), 2u);

  // Never reaches the server: queued, with a provisional record under the queued request's id.
  transport->dropsNext = 1;
  const auto created = loop.await(repository.createPrescriber({{"first_name", "Cy"}, {"last_name", "Doe"}}, std::string("prescriber-key-1")));
  ASSERT_TRUE(created.queued());
  EXPECT_LT(created.record.id, 0);
  // The record handed to the caller and the queued entry carry the same temporary id, so the row
  // shown in the list can be traced to the write that waits.
  EXPECT_EQ(pending().back().entityId, std::to_string(created.record.id));
  transport->dropsNext = 1;
  // Queues a write of another entity type, for a record the device does not hold. It must not
  // appear among the prescribers, which the count of three below confirms.
  ASSERT_TRUE(loop.await(repository.updatePriorAuthorizationStatus(99, "approved", std::nullopt, std::nullopt, std::string("auth-key-1"))).queued());

  serverOutOfReach();
  const auto offline = loop.await(repository.getPrescribers());
  // Two rows from the copy and one from the queue. Saved rows keep their places and the new one
  // comes after them.
  ASSERT_EQ(offline.size(), 3u);
  EXPECT_EQ(offline[0].id, 7);
  EXPECT_EQ(offline[1].id, 8);
  EXPECT_EQ(offline[2].id, created.record.id);
  EXPECT_EQ(offline[2].firstName, "Cy");
  // The body did not say whether the prescriber is active. The merge fills this in, so that a
  // record made offline shows as active.
  EXPECT_TRUE(offline[2].isActive);

  // Another query has a copy of its own: none yet, so the read fails with the client's message.
  EXPECT_EQ(failureOf(repository.getCustomerInsurers(4)),
            "Could not reach the Tavrin server. Check your connection and try again.");
  EXPECT_EQ(failureOf(repository.getDashboard()),
            "Could not reach the Tavrin server. Check your connection and try again.");
}

// Goes through the answers a read can get other than a good one. A refusal is covered by the saved
// copy if there is one; without a copy the read fails with a message that fits the kind of answer.
TEST_F(PharmacyServerTest, AListReadFallsBackToItsCopyOnARefusalAndAWrongShapeFailsWithoutOne) {
  // A bare list without a page object around it is accepted, and so are rows without an id.
  answer("GET", "/api/verticals/pharmacy/facilities/", 200, json::array({{{"name", "North"}}, {{"name", "South"}}}));
  const auto first = loop.await(repository.getFacilities());
  ASSERT_EQ(first.size(), 2u);
  answer("GET", "/api/verticals/pharmacy/facilities/", 403, {{"detail", "No permission."}});
  // The two rows come from the copy saved by the read above, as the server now answers 403.
  EXPECT_EQ(loop.await(repository.getFacilities()).size(), 2u);

  // An object without results is no list. The employers have not been read successfully in this
  // test, so there is no copy to hide the error.
  answer("GET", "/api/verticals/pharmacy/employers/", 200, {{"count", 1}});
  EXPECT_EQ(failureOf(repository.getEmployers()), "The server returned an invalid pharmacy list.");
  // The body is a valid list this time, but a read accepts 200 and not 201, so the status alone
  // makes it fail.
  answer("GET", "/api/verticals/pharmacy/employers/", 201, json::array());
  EXPECT_EQ(failureOf(repository.getEmployers()), "Failed to load pharmacy_employer");
  // The reverse of the list reads: the dashboard has to be an object, so a list is refused.
  answer("GET", "/api/verticals/pharmacy/dashboard/", 200, json::array());
  EXPECT_EQ(failureOf(repository.getDashboard()), "The server returned an invalid response for pharmacy.dashboard.");
}

TEST_F(PharmacyServerTest, ThePricingPreviewIsEstimatedFromSavedPricesOnlyWhileTheServerIsOutOfReach) {
  // The rows cover the choices an estimate has to make. Medicine 40 has two prices, of which the
  // one effective from 2026-06-01 wins. Its own coverage is null, so the effective 80 applies,
  // while medicine 41 has its own 50, which goes before the effective 80. Medicine 55 is not asked
  // for and must not appear.
  answer("GET", "/api/verticals/pharmacy/insurer-drug-prices/", 200,
         json::array({{{"id", 1}, {"drug", 40}, {"agreed_price", 200.0}, {"coverage_percent", nullptr},
                       {"effective_coverage_percent", 80.0}, {"effective_from", "2026-06-01"}},
                      // An older current price of the same medicine, later in the list: the newer one applies.
                      {{"id", 4}, {"drug", 40}, {"agreed_price", 300.0}, {"effective_coverage_percent", 80.0},
                       {"effective_from", "2025-01-01"}},
                      {{"id", 2}, {"drug", 41}, {"agreed_price", 10.0}, {"coverage_percent", 50.0},
                       {"effective_coverage_percent", 80.0}},
                      {{"id", 3}, {"drug", 55}, {"agreed_price", 5.0}, {"effective_coverage_percent", 80.0}}}));
  // Leaves the copy the estimate is worked out from. It is read for insurer 3, the insurer the
  // previews below ask about.
  ASSERT_EQ(loop.await(repository.getInsurerDrugPrices(3, true)).size(), 4u);

  answer("POST", "/api/verticals/pharmacy/prescriptions/drug-pricing-preview/", 200,
         {{"results", json::array({{{"drug_id", 40}, {"agreed_price", 190.0}}})}});
  // Two medicines are asked for and the server prices one. Its answer stands as given: no line is
  // filled in from the saved prices, though they hold medicine 41.
  const auto live = loop.await(repository.getDrugLinesWithInsurerPrices({40, 41}, 3));
  EXPECT_FALSE(live.estimate);
  ASSERT_EQ(live.lines.size(), 1u);
  EXPECT_EQ(json::parse(lastRequest().body), json({{"insurer_id", 3}, {"drug_ids", {40, 41}}}));

  answer("POST", "/api/verticals/pharmacy/prescriptions/drug-pricing-preview/", 500, {{"detail", "Pricing is down."}});
  // A 500 is still an answer from a server that can be reached, so its message is shown. An
  // estimate here would hide that the pricing has failed.
  EXPECT_EQ(failureOf(repository.getDrugLinesWithInsurerPrices({40, 41}, 3)), "Pricing is down.");

  serverOutOfReach();
  const auto estimate = loop.await(repository.getDrugLinesWithInsurerPrices({40, 41}, 3));
  EXPECT_TRUE(estimate.estimate);
  ASSERT_EQ(estimate.lines.size(), 2u) << "one line per medicine";
  // 80 percent of 200 is 160 for the insurer, which leaves 40 for the patient. Taking the older
  // price of 300 would have given 240 and 60.
  EXPECT_EQ(estimate.lines[0], json({{"drug_id", 40}, {"agreed_price", 200.0}, {"coverage_percent", 80.0},
                                     {"covered_unit", 160.0}, {"patient_payable_unit", 40.0},
                                     {"has_price_agreement", true}}));
  EXPECT_EQ(estimate.lines[1]["coverage_percent"], 50.0);
  // Half of the agreed price of 10, from the medicine's own coverage of 50 percent; the effective
  // 80 would have given 8.
  EXPECT_EQ(estimate.lines[1]["covered_unit"], 5.0);
}

// A write that does not reach the server still hands its caller a full record, made from the body
// and from defaults for what the server would otherwise have set.
TEST_F(PharmacyServerTest, AnOfflineCreateAndUpdateAnswerRecordsBuiltFromTheirBodies) {
  transport->dropsNext = 1;
  const auto prescription = loop.await(repository.createPrescription(
      {{"patient_name", "Ann Lee"}, {"items", json::array({{{"id", 1}, {"drug", 40}, {"quantity_prescribed", 2}}})}},
      std::string("prescription-key-1")));
  ASSERT_TRUE(prescription.queued());
  // Neither status is in the body; both are the starting values of a new prescription.
  EXPECT_EQ(prescription.record.status, PrescriptionStatus::pending);
  EXPECT_EQ(prescription.record.billingStatus, "unbilled");
  ASSERT_EQ(prescription.record.items.size(), 1u);

  transport->dropsNext = 1;
  const auto claim = loop.await(repository.submitClaim(prescription.record.id, std::string("claim-key-1")));
  EXPECT_EQ(claim.record.status, ClaimStatus::pending);
  // The claim is made on a prescription that is itself still waiting, so its path holds the
  // temporary negative id until the server's id is known.
  EXPECT_EQ(pending().back().path,
            "/api/verticals/pharmacy/prescriptions/" + std::to_string(prescription.record.id) + "/submit_claim/");

  transport->dropsNext = 1;
  // Claim 3 has not been read on this device, so the record can be built only from the id in the
  // call and the fields of the body.
  const auto paid = loop.await(repository.recordClaimPayment(3, "TRX-1", 80, std::string("payment-key-1")));
  EXPECT_EQ(paid.record.id, 3);
  EXPECT_EQ(paid.record.paymentReference, "TRX-1");
}

// A claim on a prescription made on this device, sent while the server is there: while the prescription's
// create waits, the claim is not sent but waits in the queue under the device's id of it; once the sync has
// learnt the prescription's server id, a claim goes online under that id.
TEST_F(PharmacyServerTest, AClaimOnAPrescriptionMadeOnThisDeviceWaitsBehindItOrGoesWithItsServerId) {
  // A negative id of the kind the device gives its own records. No server id is remembered for it
  // yet, and that alone is enough to hold the claim back, even though the server can be reached.
  constexpr std::int64_t made = -100000000042;
  answer("POST", "/api/verticals/pharmacy/prescriptions/31/submit_claim/", 201, {{"id", 8}, {"status", "submitted"}});
  const auto waiting = loop.await(repository.submitClaim(made, std::string("claim-key-7")));
  EXPECT_TRUE(waiting.queued());
  // Sending now would ask the server for a prescription it does not know by this id, so the claim
  // has to go into the queue without an attempt.
  EXPECT_TRUE(server.requests().empty()) << lastRequest().path;
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(pending().back().path, "/api/verticals/pharmacy/prescriptions/-100000000042/submit_claim/");
  // The device's id stands in the body as well as in the path, so both places need the server's id
  // before the claim can be sent.
  EXPECT_EQ(pending().back().data, json({{"prescription", made}}));

  // Records that the device's id stands for server id 31, as a sync does once the prescription's
  // create has been answered.
  loop.await(OfflineIds::remember(made, 31));
  const auto sent = loop.await(repository.submitClaim(made, std::string("claim-key-8")));
  EXPECT_FALSE(sent.queued());
  const auto requests = server.requestsTo("/api/verticals/pharmacy/prescriptions/31/submit_claim/");
  ASSERT_EQ(requests.size(), 1u);
  // The id is replaced in the body too. The caller still passed the device's id, so the repository
  // does the translation and the screens need not know about it.
  EXPECT_EQ(json::parse(requests[0].body), json({{"prescription", 31}}));
}

// A batch, an insurer's price and a prescription made while the server is out of reach name their medicine and
// insurer by id: the lists show them with the names of the medicines and insurers the device holds (as the
// forms offered them), and the bodies that wait to be sent stay as they were.
TEST_F(PharmacyServerTest, RecordsMadeOfflineShowTheNamesOfTheirMedicineAndInsurerWhileTheBodySentStaysAsItIs) {
  // Medicine 5 has a brand name and medicine 6 has none, which gives the two forms of a shown name
  // checked below.
  answer("GET", "/api/verticals/pharmacy/drug-profiles/", 200,
         json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"brand_name", "Amoxil"}},
                      {{"id", 6}, {"generic_name", "Paracetamol"}}}));
  answer("GET", "/api/verticals/pharmacy/insurers/", 200, json::array({{{"id", 4}, {"name", "MASM"}}}));
  // The lists are empty but must be read once: a list without a copy fails when the server is out
  // of reach, and the queued records would then have nothing to be merged into.
  answer("GET", "/api/verticals/pharmacy/drug-batches/", 200, json::array());
  answer("GET", "/api/verticals/pharmacy/insurer-drug-prices/", 200, json::array());
  answer("GET", "/api/verticals/pharmacy/prescriptions/", 200, {{"count", 0}, {"results", json::array()}});
  ASSERT_EQ(loop.await(repository.getDrugProfiles()).size(), 2u);
  ASSERT_EQ(loop.await(repository.getInsurers()).size(), 1u);
  loop.await(repository.getDrugBatches());
  // The arguments have to match those of the offline read below, since each query keeps a copy of
  // its own.
  loop.await(repository.getInsurerDrugPrices(std::nullopt, false));
  loop.await(repository.getPrescriptions());

  // The records name their medicine and insurer by id alone, as the server expects them. The
  // second item of the prescription uses medicine 99, which the device does not hold.
  const json batch{{"drug", 5}, {"batch_number", "B-NEW"}, {"quantity_on_hand", 50}};
  const json price{{"insurer", 4}, {"drug", 6}, {"agreed_price", 3}};
  const json prescription{{"patient_name", "Ann Lee"}, {"insurer", 4},
                          {"items", json::array({{{"drug", 5}, {"quantity_prescribed", 2}}, {{"drug", 99}, {"quantity_prescribed", 1}}})}};
  // One drop for each of the three creates that follow.
  transport->dropsNext = 3;
  ASSERT_TRUE(loop.await(repository.createDrugBatch(batch, std::string("batch-key-1"))).queued());
  ASSERT_TRUE(loop.await(repository.createInsurerDrugPrice(price, std::string("price-key-1"))).queued());
  ASSERT_TRUE(loop.await(repository.createPrescription(prescription, std::string("rx-key-1"))).queued());

  serverOutOfReach();
  const auto batches = loop.await(repository.getDrugBatches());
  ASSERT_EQ(batches.size(), 1u);
  // The brand name goes first with the generic name in brackets; a medicine without a brand, as in
  // the price below, shows its generic name alone.
  EXPECT_EQ(batches[0].medicineName(), "Amoxil (Amoxicillin)");
  const auto prices = loop.await(repository.getInsurerDrugPrices(std::nullopt, false));
  ASSERT_EQ(prices.size(), 1u);
  EXPECT_EQ(prices[0].medicineName(), "Paracetamol");
  EXPECT_EQ(prices[0].insurerName, "MASM");
  const auto prescriptions = loop.await(repository.getPrescriptions());
  ASSERT_EQ(prescriptions.size(), 1u);
  EXPECT_EQ(prescriptions[0].insurerName, "MASM");
  ASSERT_EQ(prescriptions[0].items.size(), 2u);
  EXPECT_EQ(prescriptions[0].items[0].medicineName(), "Amoxil (Amoxicillin)");
  EXPECT_EQ(prescriptions[0].items[1].medicineName(), "") << "a medicine the device does not hold stays unnamed";

  const auto waiting = pending();
  ASSERT_EQ(waiting.size(), 3u);
  // The entries come back in the order of the creates, so the positions tell batch, price and
  // prescription apart.
  EXPECT_EQ(waiting[0].data, batch);
  EXPECT_EQ(waiting[1].data, price);
  // The names are added to what is shown and not to what waits. Writing them into the stored body
  // would send the server fields that the form did not fill in.
  EXPECT_FALSE(waiting[2].data.contains("insurer_name"));
  EXPECT_FALSE(waiting[2].data["items"][0].contains("drug_name"));
}

// ---- the merge of queued writes ----

OfflineMutation pharmacyQueued(std::string entityType, std::optional<std::string> entityId, std::string operation,
                               json data, OfflineMutationStatus status = OfflineMutationStatus::pending) {
  // Builds an outbox entry in memory, without the store. Fields not set here, such as key and
  // path, keep their defaults, as the merge cases do not depend on them.
  OfflineMutation mutation;
  mutation.entityType = std::move(entityType);
  mutation.entityId = std::move(entityId);
  mutation.operation = std::move(operation);
  mutation.data = std::move(data);
  mutation.status = status;
  return mutation;
}

// A list as the server sent it, the writes queued against it and the rows that must come out, in
// order. Only the fields named in an expected row are compared, so a case need not repeat the
// rest.
struct MergeRow {
  const char* name;
  json list;
  std::vector<OfflineMutation> pending;
  // Each merged row's "id" (or "row-<n>" keys' absence) and the fields the case is about.
  std::vector<json> expected;
};

// Calls the merge directly, without a server or a store. The start of the operation's name decides
// what a write does to the list, so a new operation with a known prefix is merged without further
// code, and one with an unknown prefix leaves the rows alone.
TEST(PharmacyMerge, QueuedWritesApplyByTheirOperationsPrefixInTheOrderTheyWereQueued) {
  const json prescribers = json::array({{{"id", 7}, {"first_name", "Ada"}}, {{"id", 8}, {"first_name", "Ben"}}});
  // An update changes its row in place and creates are appended in turn. An update of id 99, which
  // the list does not hold, adds no row, since its body is only part of a record. The prefixes
  // verify and set_primary count as updates, while "adjust_prescriber" changes nothing. In the
  // last case the list lies under data.results, and rows without an id pass through untouched.
  const std::vector<MergeRow> rows = {
      {"two creates and an update",
       prescribers,
       {pharmacyQueued("pharmacy_prescriber", "-1700000000000001", "create_prescriber", {{"first_name", "Cy"}}),
        pharmacyQueued("pharmacy_prescriber", "7", "update_prescriber", {{"first_name", "Adaeze"}, {"phone", "555"}}),
        pharmacyQueued("pharmacy_prescriber", "-1700000000000002", "create_prescriber", {{"first_name", "Dee"}})},
       {{{"id", 7}, {"first_name", "Adaeze"}, {"phone", "555"}, {"offline_pending", true}},
        {{"id", 8}, {"first_name", "Ben"}, {"offline_pending", nullptr}},
        {{"id", -1700000000000001}, {"first_name", "Cy"}, {"is_active", true}, {"offline_pending", true}},
        {{"id", -1700000000000002}, {"first_name", "Dee"}, {"is_active", true}, {"offline_pending", true}}}},
      {"an update of a row the query left out, verify and set_primary",
       prescribers,
       {pharmacyQueued("pharmacy_prescriber", "99", "update_prescriber", {{"first_name", "Zed"}}),
        pharmacyQueued("pharmacy_prescriber", "8", "verify_cover", {{"first_name", "Benedict"}}),
        pharmacyQueued("pharmacy_prescriber", "7", "set_primary_cover", {{"is_primary", true}})},
       {{{"id", 7}, {"first_name", "Ada"}, {"is_primary", true}}, {{"id", 8}, {"first_name", "Benedict"}}}},
      {"a delete, a failed request, another entity type, an action",
       prescribers,
       {pharmacyQueued("pharmacy_prescriber", "7", "delete_prescriber", json::object()),
        pharmacyQueued("pharmacy_prescriber", "8", "update_prescriber", {{"first_name", "X"}}, OfflineMutationStatus::failed),
        pharmacyQueued("pharmacy_facility", "8", "update_facility", {{"first_name", "Y"}}),
        pharmacyQueued("pharmacy_prescriber", "8", "adjust_prescriber", {{"first_name", "Z"}})},
       {{{"id", 8}, {"first_name", "Ben"}}}},
      {"rows without ids and a create without an entity id",
       json{{"data", {{"results", json::array({{{"name", "a"}}, {{"name", "b"}}})}}}},
       {pharmacyQueued("pharmacy_prescriber", std::nullopt, "create_prescriber", {{"name", "c"}})},
       {{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}, {"offline_pending", true}}}},
  };
  for (const auto& row : rows) {
    // The repository merges what the outbox gives as waiting; a failed request never is.
    std::vector<OfflineMutation> waiting;
    for (const auto& mutation : row.pending) {
      // The status is looked at here and not left to the merge, so the failed update of prescriber
      // 8 does not reach it and the name stays "Ben".
      if (mutation.status != OfflineMutationStatus::failed) waiting.push_back(mutation);
    }
    const auto merged = PharmacyRepository::_mergePending(PharmacyRepository::_extractResults(row.list), waiting,
                                                          "pharmacy_prescriber");
    // Stops on a different length, because the loop below uses the same index for both lists.
    ASSERT_EQ(merged.size(), row.expected.size()) << row.name;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      for (const auto& [key, value] : row.expected[i].items()) {
        // A missing field reads as null. That is why an expected null for "offline_pending" means
        // that the row carries no mark of a waiting write.
        EXPECT_EQ(merged[i].value(key, json()), value) << row.name << ", row " << i << ", " << key;
      }
    }
  }
  // A create without an entity id gets a temporary one.
  const auto merged = PharmacyRepository::_mergePending(
      json::array(), {pharmacyQueued("pharmacy_prescriber", std::nullopt, "create_prescriber", json::object())},
      "pharmacy_prescriber");
  ASSERT_EQ(merged.size(), 1u);
  // Negative, so it cannot be taken for an id from the server and counts as a record made on this
  // device.
  EXPECT_LT(merged[0]["id"].get<std::int64_t>(), 0);
}

TEST(PharmacyMerge, AListOfTheWrongShapeIsRefused) {
  // An object without a list, results that are text, a data field that is a list where an object
  // with results is needed, and plain text. Each must throw: taken as an empty list, they would
  // show the user no records.
  for (const json& body : {json::object(), json{{"results", "none"}}, json{{"data", json::array()}}, json("text")}) {
    EXPECT_THROW(PharmacyRepository::_extractResults(body), std::runtime_error) << body.dump();
  }
  // The inner braces make the list [1]. It comes out unchanged, so the rows themselves are not
  // checked here and the count beside them is not compared with their number.
  EXPECT_EQ(PharmacyRepository::_extractResults(json{{"count", 1}, {"results", {1}}}), json::array({1}));
}

}  // namespace
