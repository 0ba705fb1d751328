#pragma once
// The pharmacy's one gateway to the server (every path below /api/verticals/pharmacy/), offline first:
//
//  - a list read asks the server, keeps its answer as the list's copy under "offline.cache." + the cache
//    key (the business's schema, ":", the cache name and, with a query, ":" and the query as JSON with
//    sorted keys, its flags kept as booleans), and falls back to that copy on any failure; the business's
//    queued pharmacy writes of the list's entity type are merged over the rows on every read;
//  - an object read does the same without the merge;
//  - a write or an action draws its idempotency key before its first attempt, sends it as
//    "X-Idempotency-Key", and, when the server cannot be reached, queues the request in the outbox under
//    that same key, so an attempt whose answer was lost after the server committed it is replayed as the
//    same write and never makes a second record. A refusal is never queued: its message reaches the
//    caller. Writes answer their record with whether it was queued (a queued create answers a provisional
//    record under a temporary negative id); actions answer that alone.
//
//   PharmacyRepository pharmacy;
//   auto profiles = co_await pharmacy.getDrugProfiles({.search = "amox", .controlled = false});
//   const auto saved = co_await pharmacy.createPrescriber(body);
//   if (saved.queued()) ...  // shown as "offline_pending" until the sync service replays it

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_response.hpp"
#include "data/services/business_scope.hpp"

struct OfflineMutation;

// What became of a write: the server took it, or it waits in the outbox for the sync service.
enum class PharmacyDelivery { sent, queued };

// A write's record with what became of it.
template <typename Record>
struct PharmacySaved {
  Record record;
  PharmacyDelivery delivery = PharmacyDelivery::sent;
  bool queued() const { return delivery == PharmacyDelivery::queued; }
};

// The medicine list's filters; a flag left none is not filtered on, an empty search is not sent.
struct DrugProfileFilters {
  std::optional<std::string> search = std::nullopt;
  std::optional<bool> requiresPrescription = std::nullopt;
  std::optional<bool> controlled = std::nullopt;
  std::optional<bool> requiresPriorAuth = std::nullopt;
  bool operator==(const DrugProfileFilters&) const = default;
};

// The price lines of medicines under an insurer: objects with "drug_id", "agreed_price",
// "coverage_percent", "covered_unit", "patient_payable_unit" and "has_price_agreement". `estimate` marks
// lines computed on the device from the insurer's saved prices while the server could not be reached.
struct DrugPricingPreview {
  std::vector<nlohmann::json> lines = {};
  bool estimate = false;
};

class PharmacyRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kBasePath = "/api/verticals/pharmacy/";
  // The outbox entity type of a prescription's queued sale; the cash session's close guard counts it.
  static constexpr const char* kSaleEntityType = "pharmacy_prescription_sale";
  static constexpr const char* kDispenseEntityType = "pharmacy_dispense";
  // On a prescription line read while a dispensing of it waits in the outbox: the quantity waiting.
  static constexpr const char* kWaitingDispensedKey = "offline_pending_dispensed";
  // On a prescription read while a claim of it waits in the outbox: true.
  static constexpr const char* kWaitingClaimKey = "offline_pending_claim";

  // ---- list reads: the server's rows, then the queued creates, with queued changes over them ----
  async::Task<std::vector<DrugProfile>> getDrugProfiles(DrugProfileFilters filters = {});
  async::Task<std::vector<Insurer>> getInsurers();
  async::Task<std::vector<InsurerDrugPrice>> getInsurerDrugPrices(std::optional<std::int64_t> insurerId = std::nullopt,
                                                                  bool current = false);
  async::Task<std::vector<CustomerInsurer>> getCustomerInsurers(std::optional<std::int64_t> customerId = std::nullopt,
                                                                std::optional<std::int64_t> insurerId = std::nullopt);
  async::Task<std::vector<Prescriber>> getPrescribers();
  async::Task<std::vector<Facility>> getFacilities();
  async::Task<std::vector<Employer>> getEmployers();
  async::Task<std::vector<PharmacyService>> getServices();
  // Every active batch; "days" 30 only marks those expiring within a month.
  async::Task<std::vector<DrugBatch>> getDrugBatches();
  // The first page of at most 500. A prescription whose sale waits in the outbox reads as billed, its
  // billing "pending_sync", so that it is not sold a second time; a line's dispensings that wait count as
  // dispensed and against what remains, so that they are not given a second time; a prescription whose
  // claim waits is marked so, so that it is not claimed a second time.
  async::Task<std::vector<RxPrescription>> getPrescriptions();
  async::Task<std::vector<InsuranceClaim>> getInsuranceClaims(std::optional<std::int64_t> insurerId = std::nullopt);
  async::Task<std::vector<PriorAuthorization>> getPriorAuthorizations();
  async::Task<std::vector<RefillRequest>> getRefillRequests();
  async::Task<std::vector<ControlledSubstanceLog>> getControlledSubstanceLogs();
  async::Task<std::vector<DispensaryLog>> getDispensaryLog();
  async::Task<std::vector<PatientServiceRecord>> getPatientServiceRecords();

  // ---- object reads ----
  async::Task<PharmacyDashboard> getDashboard();
  async::Task<PharmacyPatientHistory> getPatientHistory(std::optional<std::int64_t> customerId,
                                                        std::string patientName);

  // ---- writes: the body is sent as given; `idempotencyKey` is the caller's key of the write (a form's
  // `WriteKey`, a screen's `DecisionKeys`), sent and queued under as it is: none is made here, and a write
  // without one fails before anything is sent ----
  using Key = std::optional<std::string>;
  async::Task<PharmacySaved<DrugProfile>> createDrugProfile(nlohmann::json body, Key idempotencyKey);
  async::Task<PharmacySaved<DrugProfile>> updateDrugProfile(std::int64_t profileId, nlohmann::json body,
                                                            Key idempotencyKey);
  async::Task<PharmacySaved<DrugBatch>> createDrugBatch(nlohmann::json body, Key idempotencyKey);
  async::Task<PharmacySaved<Insurer>> createInsurer(nlohmann::json body, Key idempotencyKey);
  async::Task<PharmacySaved<InsurerDrugPrice>> createInsurerDrugPrice(nlohmann::json body,
                                                                      Key idempotencyKey);
  async::Task<PharmacySaved<CustomerInsurer>> createCustomerInsurer(nlohmann::json body,
                                                                    Key idempotencyKey);
  async::Task<PharmacySaved<Prescriber>> createPrescriber(nlohmann::json body, Key idempotencyKey);
  async::Task<PharmacySaved<Facility>> createFacility(nlohmann::json body, Key idempotencyKey);
  async::Task<PharmacySaved<Employer>> createEmployer(nlohmann::json body, Key idempotencyKey);
  async::Task<PharmacySaved<RxPrescription>> createPrescription(nlohmann::json body, Key idempotencyKey);
  async::Task<PharmacySaved<InsuranceClaim>> submitClaim(std::int64_t prescriptionId, Key idempotencyKey);
  async::Task<PharmacySaved<InsuranceClaim>> recordClaimPayment(std::int64_t claimId, std::string paymentReference,
                                                                double amount, Key idempotencyKey);
  async::Task<PharmacySaved<InsuranceClaim>> appealClaim(std::int64_t claimId, std::string appealReason,
                                                         Key idempotencyKey);
  async::Task<PharmacySaved<PriorAuthorization>> updatePriorAuthorizationStatus(
      std::int64_t authorizationId, std::string status, std::optional<std::string> authNumber,
      std::optional<std::string> rejectionReason, Key idempotencyKey);
  async::Task<PharmacySaved<PriorAuthorization>> submitPriorAuthorization(std::int64_t authorizationId,
                                                                          Key idempotencyKey);
  async::Task<PharmacySaved<RefillRequest>> approveRefillRequest(std::int64_t requestId,
                                                                 Key idempotencyKey);
  async::Task<PharmacySaved<RefillRequest>> denyRefillRequest(std::int64_t requestId, std::string denialReason,
                                                              Key idempotencyKey);

  // ---- actions: whether the request was sent or queued ----
  async::Task<PharmacyDelivery> adjustBatchStock(std::int64_t batchId, std::string reason, double adjustment,
                                                 Key idempotencyKey);
  async::Task<PharmacyDelivery> dispense(std::int64_t drugId, std::int64_t prescriptionId,
                                         std::int64_t prescriptionItemId, std::string unit, double quantity,
                                         std::optional<std::int64_t> batchId, Key idempotencyKey);

  // ---- operations of their own ----
  // The server's preview; while the server cannot be reached, lines computed from the insurer's current
  // prices (saved copy included), marked as an estimate. A refusal is the caller's.
  async::Task<DrugPricingPreview> getDrugLinesWithInsurerPrices(std::vector<std::int64_t> drugIds,
                                                                std::int64_t insurerId);
  // Bills the prescription as a cash sale in the cash session. Queued when the server cannot be reached:
  // the answer is then the prescription as last read (or a bare one), billing "pending_sync" with the
  // order number "Pending sync", and the queued sale counts for the session until it is replayed.
  async::Task<PharmacySaved<RxPrescription>> createPrescriptionSalesOrder(std::int64_t prescriptionId,
                                                                          std::int64_t sessionId,
                                                                          Key idempotencyKey);

  // ---- the pieces the paths share (public for the tests and benchmarks) ----
  // The list inside a list answer: the answer itself, its "results", or its "data"'s "results"; fails with
  // "The server returned an invalid pharmacy list." otherwise.
  static nlohmann::json _extractResults(const nlohmann::json& body);
  // The rows of a list (keyed by "id", else "row-<n>") with the pending requests of `entityType` applied
  // in order: deletes remove, updates ("update", "verify", "set_primary") write their data over a listed
  // row and mark it "offline_pending" true, creates append (or replace) a provisional row marked the same.
  static std::vector<nlohmann::json> _mergePending(const nlohmann::json& list, const std::vector<OfflineMutation>& pending,
                                                   const std::string& entityType);
  // What a merge takes from the loop thread, so that it may run on any: the present local time and a
  // temporary id for each queued create without an entity id.
  struct MergeInputs {
    std::string now;
    std::vector<std::int64_t> spareIds = {};
  };
  // The waiting dispensings of `pending` added to the lines of the prescriptions `rows`.
  static void _countWaitingDispensings(std::vector<nlohmann::json>& rows, const std::vector<OfflineMutation>& pending);
  // The quantity of the prescription's line dispensed as the device shows it now (the prescription as last
  // read, with the dispensings waiting in the outbox); none when the line was never read.
  async::Task<std::optional<double>> _shownDispensed(std::int64_t prescriptionId, std::int64_t prescriptionItemId);
  static MergeInputs _mergeInputs(const std::vector<OfflineMutation>& pending, const std::string& entityType);
  static std::vector<nlohmann::json> _mergePendingWith(const nlohmann::json& list,
                                                       const std::vector<OfflineMutation>& pending,
                                                       const std::string& entityType, MergeInputs inputs);
  // A copy of the body with "id" (given, else a new temporary id), "created_at" (kept, else now),
  // "updated_at" (now) and "is_active" (kept, else true), then every key of `extra` over it.
  static nlohmann::json _provisional(const nlohmann::json& body, std::optional<std::int64_t> id,
                                     const nlohmann::json& extra = nlohmann::json::object());
  // The same at a given time with a given id; any thread.
  static nlohmann::json _provisionalAt(const nlohmann::json& body, std::int64_t id, const nlohmann::json& extra,
                                       const std::string& now);
  // A new temporary (negative) identifier from the program's one allocator.
  static std::int64_t _offlineId();
  // Whether a row waiting in the outbox (or one of its "items") names its medicine ("drug") or insurer
  // ("insurer") by id only: such a row was built from the body sent.
  static bool _lacksNames(const std::vector<nlohmann::json>& rows);
  // The rows waiting in the outbox, and their "items", given the "drug_name" and "brand_name" of their
  // medicine and the "insurer_name" of their insurer from `medicines` and `insurers` (lists of the server's
  // records) where they have none; the rest as they are.
  static void _nameWaiting(std::vector<nlohmann::json>& rows, const nlohmann::json& medicines, const nlohmann::json& insurers);

 private:
  async::Task<std::vector<nlohmann::json>> _offlineFirstList(std::string entityType, std::string path,
                                                              nlohmann::json query, std::string cacheName);
  async::Task<nlohmann::json> _offlineFirstMap(std::string path, std::string cacheName,
                                               nlohmann::json query = nullptr);
  // `_nameWaiting` from the device's copies of the medicines and insurers the forms offer.
  async::Task<std::vector<nlohmann::json>> _withWaitingNames(std::vector<nlohmann::json> rows);
  struct WriteOptions {
    std::optional<std::string> entityId = std::nullopt;
    nlohmann::json provisionalExtra = nlohmann::json::object();
    Key idempotencyKey;
  };
  async::Task<PharmacySaved<nlohmann::json>> _offlineFirstWrite(nlohmann::json body, std::string entityType,
                                                                std::string method, std::string operation,
                                                                std::string path, WriteOptions options);
  // `_offlineFirstWrite` of a new record: POST to the collection's path.
  template <typename Record>
  async::Task<PharmacySaved<Record>> _create(nlohmann::json body, Key idempotencyKey, const char* entityType,
                                             const char* operation, const char* collection);
  // `_offlineFirstWrite` of a change to the record `id`.
  template <typename Record>
  async::Task<PharmacySaved<Record>> _change(std::int64_t id, nlohmann::json body, Key idempotencyKey,
                                             const char* entityType, const char* method, const char* operation,
                                             std::string path);
  async::Task<PharmacyDelivery> _offlineFirstAction(nlohmann::json body, std::string entityId, std::string entityType,
                                                    std::string operation, std::string path, Key idempotencyKey);
  // One write as it is sent and, when the server cannot be reached, queued: under one key.
  struct Outgoing {
    std::string method;
    std::string path;
    nlohmann::json body;
    std::string entityType;
    std::string entityId;
    std::string operation;
    std::string key;
    BusinessScope scope = {};
    // Kept in the queued body (under the device's own keys, never sent) when the attempt's answer was lost.
    nlohmann::json keptWhenLost = nullptr;
  };
  // A write's key (the caller's, else a new one) and business, taken before its first attempt.
  async::Task<Outgoing> _outgoing(std::string method, std::string path, nlohmann::json body, std::string entityType,
                                  std::string entityId, std::string operation, Key idempotencyKey);
  // The answer, or none when the server could not be reached and the write was queued under its key.
  // Any other failure (a refusal, no business) reaches the caller and queues nothing.
  async::Task<std::optional<ApiResponse>> _sendOrQueue(const Outgoing& outgoing);
  // Sent (an answer outside 2xx fails) or queued under its key when the server could not be reached.
  async::Task<PharmacyDelivery> _deliver(const Outgoing& outgoing);
  // The prescription as the last list read holds it, if it does.
  async::Task<std::optional<nlohmann::json>> _lastReadPrescription(std::int64_t prescriptionId);
};
