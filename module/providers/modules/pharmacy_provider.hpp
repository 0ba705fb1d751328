#pragma once
// The pharmacy's state: the repository, a loaded list per pharmacy list (recomputed for each business and
// when invalidated), three families keyed by an insurer or by a pricing lookup, the dashboard figures
// (reloaded after change notices of pharmacy, order and stock records), the medicine list with its search
// and filters, the batch list with stock adjustment, and six actions that write through the repository and
// then invalidate what the write changed.
//
// Each write goes under the key its caller holds for it. An action fails with its write's failure, so that
// the caller can settle that key by the outcome (the employer's create and the lines dispensed one after
// another answer none instead). A success answers what became of the write, so a screen can tell a write
// the server took from one that waits in the outbox:
//
//   auto& dispense = container.read(dispenseActionProvider);
//   const PharmacyDelivery done = co_await dispense->call(drug, prescription, line, "tablets", 2, std::nullopt, key);
//   if (done == PharmacyDelivery::queued) ... "saved offline" ...

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "data/repositories/modules/pharmacy_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/safe_state_notifier.hpp"
#include "state/provider.hpp"

inline const state::Provider pharmacyRepositoryProvider{
    [](state::Ref&) { return std::make_shared<PharmacyRepository>(); }, {.name = "pharmacyRepository"}};

// ---- the medicine list ----

struct DrugProfilesState {
  std::vector<DrugProfile> items;
  bool isLoading = false;
  std::optional<std::string> error;
  std::optional<std::string> searchQuery;
  // None: not filtered on.
  std::optional<bool> requiresPrescription;
  std::optional<bool> controlled;
  std::optional<bool> requiresPriorAuth;

  // A field left out stays. `items` and `isLoading` given as none stay too; the others given as an empty
  // optional are cleared (`.error = std::optional<std::string>()`).
  struct Change {
    std::optional<std::vector<DrugProfile>> items = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<std::optional<std::string>> error = std::nullopt;
    std::optional<std::optional<std::string>> searchQuery = std::nullopt;
    std::optional<std::optional<bool>> requiresPrescription = std::nullopt;
    std::optional<std::optional<bool>> controlled = std::nullopt;
    std::optional<std::optional<bool>> requiresPriorAuth = std::nullopt;
  };
  DrugProfilesState copyWith(Change change) const;
  bool operator==(const DrugProfilesState&) const = default;
};

// Loads at creation. Overlapping loads are numbered: only the newest may change the items, the loading
// flag or the error, whatever order their answers arrive in; a holder that was disposed drops them.
class DrugProfilesNotifier : public SafeStateNotifier<DrugProfilesState> {
 public:
  explicit DrugProfilesNotifier(std::shared_ptr<PharmacyRepository> repository)
      : SafeStateNotifier(DrugProfilesState{}), repository_(std::move(repository)) {}

  async::Task<void> loadDrugProfiles();
  // Each changes the state and starts a load without waiting for it.
  void search(std::string query);
  void filterByRequiresPrescription(std::optional<bool> value);
  void filterByControlled(std::optional<bool> value);
  void filterByRequiresPriorAuth(std::optional<bool> value);
  // No items, no search, no filters; then a load.
  void clearFilters();
  async::Task<void> refresh() { return loadDrugProfiles(); }

  std::int64_t requestCount() const { return requests_; }

 private:
  void changeAndLoad(DrugProfilesState next);
  std::shared_ptr<PharmacyRepository> repository_;
  std::int64_t requests_ = 0;
};

inline const state::StateNotifierProvider drugProfilesProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<DrugProfilesNotifier>(ref.read(pharmacyRepositoryProvider));
      async::spawn(notifier->loadDrugProfiles(), "first medicine load");
      return notifier;
    },
    {.name = "drugProfiles"}};

// ---- the batch list ----

// Loads at creation; loading again drops the list until the answer is in. The last answer wins.
class DrugBatchesNotifier : public SafeStateNotifier<state::AsyncValue<std::vector<DrugBatch>>> {
 public:
  explicit DrugBatchesNotifier(std::shared_ptr<PharmacyRepository> repository)
      : SafeStateNotifier(state::AsyncValue<std::vector<DrugBatch>>::loading()), repository_(std::move(repository)) {}

  async::Task<void> loadBatches();
  // Adds the signed quantity to the batch, then loads the list again. A failure of the adjustment reaches
  // the caller, and nothing is reloaded; otherwise whether it was sent or queued.
  async::Task<PharmacyDelivery> adjustStock(std::int64_t batchId, std::string reason, double adjustment,
                                            PharmacyRepository::Key idempotencyKey);
  async::Task<void> refresh() { return loadBatches(); }

 private:
  std::shared_ptr<PharmacyRepository> repository_;
};

inline const state::StateNotifierProvider drugBatchesProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<DrugBatchesNotifier>(ref.read(pharmacyRepositoryProvider));
      async::spawn(notifier->loadBatches(), "first batch load");
      return notifier;
    },
    {.name = "drugBatches"}};

// ---- the lists, the families and the dashboard ----

extern const state::FutureProvider<std::vector<RxPrescription>> prescriptionsProvider;
extern const state::FutureProvider<std::vector<DispensaryLog>> dispensaryLogProvider;
extern const state::FutureProvider<std::vector<ControlledSubstanceLog>> controlledSubstanceLogsProvider;
extern const state::FutureProvider<std::vector<RefillRequest>> refillRequestsProvider;
extern const state::FutureProvider<std::vector<PriorAuthorization>> priorAuthorizationsProvider;
// Of every insurer.
extern const state::FutureProvider<std::vector<InsuranceClaim>> insuranceClaimsProvider;
extern const state::FutureProviderFamily<std::vector<InsuranceClaim>, std::int64_t> insuranceClaimsForInsurerProvider;
extern const state::FutureProvider<std::vector<Insurer>> insurersProvider;
// The current prices of every insurer.
extern const state::FutureProvider<std::vector<InsurerDrugPrice>> insurerDrugPricesProvider;
// Every price of one insurer, current or not.
extern const state::FutureProviderFamily<std::vector<InsurerDrugPrice>, std::int64_t> insurerDrugPricesForInsurerProvider;
extern const state::FutureProvider<std::vector<CustomerInsurer>> allCustomerInsurersProvider;
extern const state::FutureProviderFamily<std::vector<CustomerInsurer>, std::int64_t> customerInsurersForInsurerProvider;
extern const state::FutureProvider<std::vector<PharmacyService>> pharmacyServicesProvider;
extern const state::FutureProvider<std::vector<PatientServiceRecord>> patientServiceRecordsProvider;
extern const state::FutureProvider<std::vector<Prescriber>> prescribersProvider;
extern const state::FutureProvider<std::vector<Facility>> facilitiesProvider;
extern const state::FutureProvider<std::vector<Employer>> employersProvider;
// Reloaded 400 ms after the first of a burst of change notices of pharmacy, order or stock records.
extern const state::FutureProvider<PharmacyDashboard> pharmacyDashboardProvider;

// One pricing lookup: the medicines and the insurer, and the lookup's own number, so that every lookup
// asks the server again instead of showing the prices an earlier one found.
struct DrugPricingLookup {
  std::vector<std::int64_t> drugIds;
  std::int64_t insurerId = 0;
  std::uint64_t lookup = 0;

  // A lookup of its own.
  static DrugPricingLookup fresh(std::vector<std::int64_t> drugIds, std::int64_t insurerId);
  bool operator==(const DrugPricingLookup&) const = default;
};
std::size_t hashValue(const DrugPricingLookup& lookup);

// The last lookups are kept while they are watched; older ones that nothing watches go.
extern const state::FutureProviderFamily<DrugPricingPreview, DrugPricingLookup> drugPricingPreviewProvider;

// ---- the actions ----

// What the actions share: the container reference of their provider, through which each call reads the
// repository and invalidates what its write changed.
class PharmacyAction {
 public:
  explicit PharmacyAction(state::Ref ref) : ref_(std::move(ref)) {}

 protected:
  state::Ref ref_;
};

// Who reloads what a write changed: the action once it is done, or its caller, which runs several writes
// and reloads once after the last.
enum class PharmacyRefresh { byAction, byCaller };

// One line to dispense.
struct DispenseRequest {
  std::int64_t drugId = 0;
  std::int64_t prescriptionId = 0;
  std::int64_t prescriptionItemId = 0;
  std::string unit;
  double quantity = 0;
  std::optional<std::int64_t> batchId = std::nullopt;
  std::string key;  // the caller's key of this line's dispense
};

class DispenseAction : public PharmacyAction {
 public:
  using PharmacyAction::PharmacyAction;
  // Invalidates the prescriptions, the batches, the dispensary log and the dashboard. Fails with the write's
  // failure.
  async::Task<PharmacyDelivery> call(std::int64_t drugId, std::int64_t prescriptionId, std::int64_t prescriptionItemId,
                                     std::string unit, double quantity, std::optional<std::int64_t> batchId,
                                     PharmacyRepository::Key idempotencyKey);
  // The lines one after another, each under its own key; an answer per line (none: it failed). With
  // `byAction` the four lists are invalidated once, after the last line, when any line went through.
  async::Task<std::vector<std::optional<PharmacyDelivery>>> callEach(std::vector<DispenseRequest> lines,
                                                                     PharmacyRefresh refresh = PharmacyRefresh::byAction);
};

class SubmitClaimAction : public PharmacyAction {
 public:
  using PharmacyAction::PharmacyAction;
  // Invalidates the claims, the prescriptions and the dashboard. Fails with the write's failure.
  async::Task<PharmacySaved<InsuranceClaim>> call(std::int64_t prescriptionId,
                                                  PharmacyRepository::Key idempotencyKey);
};

class CreateSalesOrderAction : public PharmacyAction {
 public:
  using PharmacyAction::PharmacyAction;
  // Has the current cash session checked against the server (its totals moved), then invalidates the
  // prescriptions and the dashboard. The session itself stays current. Fails with the write's failure.
  async::Task<PharmacySaved<RxPrescription>> call(std::int64_t prescriptionId, std::int64_t sessionId,
                                                  PharmacyRepository::Key idempotencyKey);
};

class RecordClaimPaymentAction : public PharmacyAction {
 public:
  using PharmacyAction::PharmacyAction;
  // Invalidates the claims and the dashboard. Fails with the write's failure.
  async::Task<PharmacySaved<InsuranceClaim>> call(std::int64_t claimId, std::string paymentReference, double amount,
                                                  PharmacyRepository::Key idempotencyKey);
};

class CreateEmployerAction : public PharmacyAction {
 public:
  using PharmacyAction::PharmacyAction;
  // Invalidates the employers and the dashboard.
  async::Task<std::optional<PharmacySaved<Employer>>> call(nlohmann::json body,
                                                           PharmacyRepository::Key idempotencyKey);
};

inline const state::Provider dispenseActionProvider{
    [](state::Ref& ref) { return std::make_shared<DispenseAction>(ref); }, {.name = "dispenseAction"}};
inline const state::Provider submitClaimActionProvider{
    [](state::Ref& ref) { return std::make_shared<SubmitClaimAction>(ref); }, {.name = "submitClaimAction"}};
inline const state::Provider createSalesOrderActionProvider{
    [](state::Ref& ref) { return std::make_shared<CreateSalesOrderAction>(ref); }, {.name = "createSalesOrderAction"}};
inline const state::Provider recordClaimPaymentActionProvider{
    [](state::Ref& ref) { return std::make_shared<RecordClaimPaymentAction>(ref); }, {.name = "recordClaimPaymentAction"}};
inline const state::Provider createEmployerActionProvider{
    [](state::Ref& ref) { return std::make_shared<CreateEmployerAction>(ref); }, {.name = "createEmployerAction"}};
