/*
 * Feeds the pharmacy screens from one repository and refreshes what they show after a write. Reads
 * become providers that are tied to the tenant epoch, so a change of business loads them again.
 * The medicine and batch notifiers hold their own state and must be owned by a shared_ptr, since a
 * load keeps its notifier alive while it waits. Actions hand a write and its invalidations to
 * `pharmacyActionSend`, which throws failures on, or to `pharmacyActionRun`, which logs them and
 * answers none. Invalidations run after the write has succeeded, so a failed write leaves the
 * loaded lists alone.
 */
#include "providers/modules/pharmacy_provider.hpp"

#include <exception>
#include <functional>
#include <utility>

#include "async/log.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

namespace {

template <typename T>
using PharmacyLoad = std::function<async::Task<T>(PharmacyRepository&)>;

// Both parameters are taken by value: they then live in the coroutine's frame, and `load` stays
// valid while its task is awaited even if the provider's own copy is gone.
template <typename T>
async::Task<T> pharmacyLoad(state::Ref ref, PharmacyLoad<T> load) {
  ref.watch(tenantEpochProvider);
  // The local shared_ptr keeps the repository alive across the wait; `load` gets only a reference
  // to it.
  auto repository = ref.read(pharmacyRepositoryProvider);
  co_return co_await load(*repository);
}

// A list of the current business loaded by `read` of the pharmacy repository.
template <auto read>
auto pharmacyRead(const char* name) {
  return tenantRead<pharmacyRepositoryProvider, read>({.name = name});
}

template <typename T>
state::FutureProvider<T> pharmacyList(PharmacyLoad<T> load, const char* name) {
  // `load` is copied into each run, not moved, because the provider runs this builder again after
  // an invalidation or a change of business.
  auto build = [load = std::move(load)](state::Ref ref) { return pharmacyLoad(std::move(ref), load); };
  return {std::move(build), {.name = name}};
}

template <typename T>
state::FutureProviderFamily<T, std::int64_t> pharmacyPerInsurer(std::function<async::Task<T>(PharmacyRepository&, std::int64_t)> load,
                                                                const char* name) {
  auto build = [load = std::move(load)](state::Ref ref, std::int64_t insurerId) {
    // Binds the insurer, so that the family shares `pharmacyLoad` with the plain lists. Both
    // captures are copies, since the task outlives this call of `build`.
    PharmacyLoad<T> forInsurer = [load, insurerId](PharmacyRepository& repository) { return load(repository, insurerId); };
    return pharmacyLoad(std::move(ref), std::move(forInsurer));
  };
  return {std::move(build), {.name = name}};
}

// Only the medicines and the insurer go to the repository. The lookup's own number serves to tell
// one family key from another.
async::Task<DrugPricingPreview> pharmacyPricingPreview(state::Ref ref, DrugPricingLookup lookup) {
  ref.watch(tenantEpochProvider);
  auto repository = ref.read(pharmacyRepositoryProvider);
  co_return co_await repository->getDrugLinesWithInsurerPrices(lookup.drugIds, lookup.insurerId);
}

// Runs one action's write and, once it succeeded, its invalidations; a failure is thrown on as it came.
template <typename Result>
async::Task<Result> pharmacyActionSend(state::Ref ref, std::function<async::Task<Result>(PharmacyRepository&)> write,
                                       std::function<void(const state::Ref&)> invalidate) {
  auto repository = ref.read(pharmacyRepositoryProvider);
  // A throw here leaves the coroutine before `invalidate` runs. A write that was queued for later
  // returns normally, so it invalidates as well.
  Result done = co_await write(*repository);
  invalidate(ref);
  co_return done;
}

// As `pharmacyActionSend`, with none on any failure, which is not passed on (the screens report it in their
// own words).
template <typename Result>
async::Task<std::optional<Result>> pharmacyActionRun(state::Ref ref, std::function<async::Task<Result>(PharmacyRepository&)> write,
                                                     std::function<void(const state::Ref&)> invalidate) {
  // Stays empty unless the write and its invalidations both complete.
  std::optional<Result> result;
  try {
    result = co_await pharmacyActionSend(std::move(ref), std::move(write), std::move(invalidate));
  } catch (const std::exception& error) {
    async::logDebug("A pharmacy action failed: {}", error.what());
  } catch (...) {
    async::logDebug("A pharmacy action failed");
  }
  co_return result;
}

}  // namespace

// ---- the medicine list ----

DrugProfilesState DrugProfilesState::copyWith(Change change) const {
  // The outer optional of a change says whether the field is touched, the inner one what it
  // becomes. So `.error` holding an empty optional passes the test below and clears the error,
  // while an `.error` left out fails it and the old text stays.
  DrugProfilesState next = *this;
  if (change.items) next.items = std::move(*change.items);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(*change.error);
  if (change.searchQuery) next.searchQuery = std::move(*change.searchQuery);
  if (change.requiresPrescription) next.requiresPrescription = *change.requiresPrescription;
  if (change.controlled) next.controlled = *change.controlled;
  if (change.requiresPriorAuth) next.requiresPriorAuth = *change.requiresPriorAuth;
  return next;
}

async::Task<void> DrugProfilesNotifier::loadDrugProfiles() {
  // A load started on a disposed holder ends here, before it takes a number or touches the state.
  if (!mounted()) co_return;
  // Callers may start the load without keeping the notifier, so the coroutine holds it until the
  // answer is in.
  auto self = shared_from_this();
  // Say a search takes number 2 and the next one 3. If answer 2 comes in last, 2 is not 3 and it
  // is dropped, its `isLoading = false` included, so the flag is left to load 3.
  const std::int64_t request = ++requests_;
  // The items are left out of the change, so the old list stays visible during the load.
  setState(state().copyWith({.isLoading = true, .error = std::optional<std::string>()}));
  // The filters are copied out of the state before the wait. `asked` must not be used after it, as
  // another call may have replaced the state by then.
  const DrugProfilesState& asked = state();
  DrugProfileFilters filters{.search = asked.searchQuery,
                             .requiresPrescription = asked.requiresPrescription,
                             .controlled = asked.controlled,
                             .requiresPriorAuth = asked.requiresPriorAuth};
  std::exception_ptr failure;
  try {
    std::vector<DrugProfile> items = co_await repository_->getDrugProfiles(std::move(filters));
    if (mounted() && request == requests_) {
      setState(state().copyWith({.items = std::move(items), .isLoading = false, .error = std::optional<std::string>()}));
    }
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // The same test as for an answer: an outdated load may not put its error over a newer result.
  // The items of the last good load stay beside the error.
  if (mounted() && request == requests_) {
    setState(state().copyWith({.isLoading = false, .error = repository_->handleError(failure)}));
  }
}

// The state has to be set before the load starts, because `loadDrugProfiles` takes its filters
// from the state and not from arguments.
void DrugProfilesNotifier::changeAndLoad(DrugProfilesState next) {
  setState(std::move(next));
  async::spawn(loadDrugProfiles(), "medicine list load");
}

void DrugProfilesNotifier::search(std::string query) {
  // An empty query is stored as an empty string, not as none; `clearFilters` is the way back to
  // none.
  changeAndLoad(state().copyWith({.searchQuery = std::optional<std::string>(std::move(query))}));
}

void DrugProfilesNotifier::filterByRequiresPrescription(std::optional<bool> value) {
  changeAndLoad(state().copyWith({.requiresPrescription = value}));
}

void DrugProfilesNotifier::filterByControlled(std::optional<bool> value) {
  // Passing none removes the filter: `value` is wrapped as a present outer optional with an empty
  // inner one, which `copyWith` writes. A bare `std::nullopt` in the field would instead leave the
  // filter as it was.
  changeAndLoad(state().copyWith({.controlled = value}));
}

void DrugProfilesNotifier::filterByRequiresPriorAuth(std::optional<bool> value) {
  changeAndLoad(state().copyWith({.requiresPriorAuth = value}));
}

// Starts from a new state instead of `copyWith`, which drops the items and the error too. The
// request counter is not part of the state, so loads still under way remain outdated.
void DrugProfilesNotifier::clearFilters() { changeAndLoad(DrugProfilesState{}); }

// ---- the batch list ----

async::Task<void> DrugBatchesNotifier::loadBatches() {
  auto self = shared_from_this();
  setState(state::AsyncValue<std::vector<DrugBatch>>::loading());
  std::exception_ptr failure;
  try {
    std::vector<DrugBatch> batches = co_await repository_->getDrugBatches();
    setState(state::AsyncValue<std::vector<DrugBatch>>::data(std::move(batches)));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure becomes the state and is not thrown, so whoever awaits the load resumes normally.
  setState(state::AsyncValue<std::vector<DrugBatch>>::error(failure));
}

async::Task<PharmacyDelivery> DrugBatchesNotifier::adjustStock(std::int64_t batchId, std::string reason,
                                                               double adjustment, PharmacyRepository::Key idempotencyKey) {
  auto self = shared_from_this();
  const PharmacyDelivery delivery =
      co_await repository_->adjustBatchStock(batchId, std::move(reason), adjustment, std::move(idempotencyKey));
  // The caller resumes only once the reload has ended. A failed read shows as the list's error
  // state, and the delivery is still answered.
  co_await loadBatches();
  co_return delivery;
}

// ---- the lists, the families and the dashboard ----

decltype(prescriptionsProvider) prescriptionsProvider =
    pharmacyRead<&PharmacyRepository::getPrescriptions>("prescriptions");
// The type is taken from the header's declaration, so the element type is written in one place
// only.
decltype(dispensaryLogProvider) dispensaryLogProvider =
    pharmacyRead<&PharmacyRepository::getDispensaryLog>("dispensaryLog");
decltype(controlledSubstanceLogsProvider) controlledSubstanceLogsProvider =
    pharmacyRead<&PharmacyRepository::getControlledSubstanceLogs>("controlledSubstanceLogs");
decltype(refillRequestsProvider) refillRequestsProvider =
    pharmacyRead<&PharmacyRepository::getRefillRequests>("refillRequests");
decltype(priorAuthorizationsProvider) priorAuthorizationsProvider =
    pharmacyRead<&PharmacyRepository::getPriorAuthorizations>("priorAuthorizations");
// `getInsuranceClaims` is called both with and without an insurer, so a lambda spells out which
// call is meant; a pointer to member carries no default arguments.
const state::FutureProvider<std::vector<InsuranceClaim>> insuranceClaimsProvider =
    pharmacyList<std::vector<InsuranceClaim>>([](PharmacyRepository& r) { return r.getInsuranceClaims(); },
                                              "insuranceClaims");
const state::FutureProviderFamily<std::vector<InsuranceClaim>, std::int64_t> insuranceClaimsForInsurerProvider =
    pharmacyPerInsurer<std::vector<InsuranceClaim>>(
        [](PharmacyRepository& r, std::int64_t insurer) { return r.getInsuranceClaims(insurer); },
        "insuranceClaimsForInsurer");
decltype(insurersProvider) insurersProvider = pharmacyRead<&PharmacyRepository::getInsurers>("insurers");
// No insurer, and `true` for current prices only. The family below leaves the second argument out
// and so gets prices that are no longer current as well.
const state::FutureProvider<std::vector<InsurerDrugPrice>> insurerDrugPricesProvider =
    pharmacyList<std::vector<InsurerDrugPrice>>(
        [](PharmacyRepository& r) { return r.getInsurerDrugPrices(std::nullopt, true); }, "insurerDrugPrices");
const state::FutureProviderFamily<std::vector<InsurerDrugPrice>, std::int64_t> insurerDrugPricesForInsurerProvider =
    pharmacyPerInsurer<std::vector<InsurerDrugPrice>>(
        [](PharmacyRepository& r, std::int64_t insurer) { return r.getInsurerDrugPrices(insurer); },
        "insurerDrugPricesForInsurer");
const state::FutureProvider<std::vector<CustomerInsurer>> allCustomerInsurersProvider =
    pharmacyList<std::vector<CustomerInsurer>>([](PharmacyRepository& r) { return r.getCustomerInsurers(); },
                                               "allCustomerInsurers");
// The insurer is the second argument here, hence the explicit none before it.
const state::FutureProviderFamily<std::vector<CustomerInsurer>, std::int64_t> customerInsurersForInsurerProvider =
    pharmacyPerInsurer<std::vector<CustomerInsurer>>(
        [](PharmacyRepository& r, std::int64_t insurer) { return r.getCustomerInsurers(std::nullopt, insurer); },
        "customerInsurersForInsurer");
decltype(pharmacyServicesProvider) pharmacyServicesProvider =
    pharmacyRead<&PharmacyRepository::getServices>("pharmacyServices");
decltype(patientServiceRecordsProvider) patientServiceRecordsProvider =
    pharmacyRead<&PharmacyRepository::getPatientServiceRecords>("patientServiceRecords");
decltype(prescribersProvider) prescribersProvider = pharmacyRead<&PharmacyRepository::getPrescribers>("prescribers");
decltype(facilitiesProvider) facilitiesProvider = pharmacyRead<&PharmacyRepository::getFacilities>("facilities");
decltype(employersProvider) employersProvider = pharmacyRead<&PharmacyRepository::getEmployers>("employers");
// The last template argument names the kinds of records whose change notices reload the figures.
decltype(pharmacyDashboardProvider) pharmacyDashboardProvider =
    tenantRead<pharmacyRepositoryProvider, &PharmacyRepository::getDashboard, "pharmacy order stock">(
        {.name = "pharmacyDashboard"});

// Two calls with medicines 4 and 9 and insurer 2 give numbers 1 and 2, so the keys differ and each
// loads for itself. A screen must keep the value it got: a new one at each rebuild would start a
// new load each time.
DrugPricingLookup DrugPricingLookup::fresh(std::vector<std::int64_t> drugIds, std::int64_t insurerId) {
  static std::uint64_t lookups = 0;
  // Counts up before use, so the default number 0 is not handed out until the counter wraps.
  return DrugPricingLookup{.drugIds = std::move(drugIds), .insurerId = insurerId, .lookup = ++lookups};
}

// A field added to the struct joins the defaulted `operator==` by itself, but joins the hash only
// here.
std::size_t hashValue(const DrugPricingLookup& lookup) {
  return state::hashOf(lookup.drugIds, lookup.insurerId, lookup.lookup);
}

// Each fresh lookup is a new key, so entries could pile up without `familyLimit`.
const state::FutureProviderFamily<DrugPricingPreview, DrugPricingLookup> drugPricingPreviewProvider{
    pharmacyPricingPreview, {.name = "drugPricingPreview", .familyLimit = 8}};

// ---- the actions ----

namespace {
void invalidateAfterDispense(const state::Ref& ref) {
  ref.invalidate(prescriptionsProvider);
  ref.invalidate(drugBatchesProvider);
  ref.invalidate(dispensaryLogProvider);
  ref.invalidate(pharmacyDashboardProvider);
}
}  // namespace

async::Task<PharmacyDelivery> DispenseAction::call(std::int64_t drugId, std::int64_t prescriptionId,
                                                   std::int64_t prescriptionItemId, std::string unit, double quantity,
                                                   std::optional<std::int64_t> batchId,
                                                   PharmacyRepository::Key idempotencyKey) {
  // The std::function type is written out because `Result` is deduced from it; a bare lambda would
  // not match the parameter of `pharmacyActionSend`.
  std::function<async::Task<PharmacyDelivery>(PharmacyRepository&)> write = [=](PharmacyRepository& repository) {
    return repository.dispense(drugId, prescriptionId, prescriptionItemId, unit, quantity, batchId, idempotencyKey);
  };
  std::function<void(const state::Ref&)> invalidate = [](const state::Ref& ref) { invalidateAfterDispense(ref); };
  co_return co_await pharmacyActionSend(ref_, std::move(write), std::move(invalidate));
}

// Answer i belongs to line i. If the second of three lines fails, the answers are a value, none
// and a value, and one invalidation follows. No lines give no answers and no invalidation.
async::Task<std::vector<std::optional<PharmacyDelivery>>> DispenseAction::callEach(std::vector<DispenseRequest> lines,
                                                                                   PharmacyRefresh refresh) {
  std::vector<std::optional<PharmacyDelivery>> answers;
  bool any = false;
  for (const DispenseRequest& line : lines) {
    std::function<async::Task<PharmacyDelivery>(PharmacyRepository&)> write = [line](PharmacyRepository& repository) {
      return repository.dispense(line.drugId, line.prescriptionId, line.prescriptionItemId, line.unit, line.quantity,
                                 line.batchId, line.key);
    };
    // Invalidating per line would reload the same lists again and again while later lines are
    // still being written.
    std::function<void(const state::Ref&)> none = [](const state::Ref&) {};
    // `pharmacyActionRun` turns a failure into none, so the lines after a failed one are still
    // tried.
    answers.push_back(co_await pharmacyActionRun(ref_, std::move(write), std::move(none)));
    any = any || answers.back().has_value();
  }
  // With `byCaller` nothing is reloaded here, even if lines went through: the caller has to
  // invalidate after its last write.
  if (any && refresh == PharmacyRefresh::byAction) invalidateAfterDispense(ref_);
  co_return answers;
}

async::Task<PharmacySaved<InsuranceClaim>> SubmitClaimAction::call(std::int64_t prescriptionId,
                                                                   PharmacyRepository::Key idempotencyKey) {
  std::function<async::Task<PharmacySaved<InsuranceClaim>>(PharmacyRepository&)> write =
      [=](PharmacyRepository& repository) { return repository.submitClaim(prescriptionId, idempotencyKey); };
  std::function<void(const state::Ref&)> invalidate = [](const state::Ref& ref) {
    ref.invalidate(insuranceClaimsProvider);
    ref.invalidate(prescriptionsProvider);
    ref.invalidate(pharmacyDashboardProvider);
  };
  co_return co_await pharmacyActionSend(ref_, std::move(write), std::move(invalidate));
}

async::Task<PharmacySaved<RxPrescription>> CreateSalesOrderAction::call(std::int64_t prescriptionId, std::int64_t sessionId,
                                                                        PharmacyRepository::Key idempotencyKey) {
  std::function<async::Task<PharmacySaved<RxPrescription>>(PharmacyRepository&)> write =
      [=](PharmacyRepository& repository) {
        return repository.createPrescriptionSalesOrder(prescriptionId, sessionId, idempotencyKey);
      };
  std::function<void(const state::Ref&)> invalidate = [](const state::Ref& ref) {
    // The sale moved the session's totals: the session is checked again, and stays the cashier's.
    async::spawn(ref.read(currentSessionProvider.notifier()).verifyWithServer(true), "session check after a sale");
    // The session check is only started, so these run without waiting for it, and its outcome does
    // not enter the action's answer.
    ref.invalidate(prescriptionsProvider);
    ref.invalidate(pharmacyDashboardProvider);
  };
  co_return co_await pharmacyActionSend(ref_, std::move(write), std::move(invalidate));
}

async::Task<PharmacySaved<InsuranceClaim>> RecordClaimPaymentAction::call(std::int64_t claimId, std::string paymentReference,
                                                                          double amount, PharmacyRepository::Key idempotencyKey) {
  std::function<async::Task<PharmacySaved<InsuranceClaim>>(PharmacyRepository&)> write =
      [=](PharmacyRepository& repository) {
        return repository.recordClaimPayment(claimId, paymentReference, amount, idempotencyKey);
      };
  std::function<void(const state::Ref&)> invalidate = [](const state::Ref& ref) {
    ref.invalidate(insuranceClaimsProvider);
    ref.invalidate(pharmacyDashboardProvider);
  };
  co_return co_await pharmacyActionSend(ref_, std::move(write), std::move(invalidate));
}

async::Task<std::optional<PharmacySaved<Employer>>> CreateEmployerAction::call(nlohmann::json body,
                                                                               PharmacyRepository::Key idempotencyKey) {
  // `body` is moved into the closure, so the parameter must not be read after this.
  std::function<async::Task<PharmacySaved<Employer>>(PharmacyRepository&)> write =
      [body = std::move(body), idempotencyKey](PharmacyRepository& repository) {
        return repository.createEmployer(body, idempotencyKey);
      };
  std::function<void(const state::Ref&)> invalidate = [](const state::Ref& ref) {
    ref.invalidate(employersProvider);
    ref.invalidate(pharmacyDashboardProvider);
  };
  // Goes through `pharmacyActionRun`, unlike the other single writes: the caller sees none on
  // failure, and the cause goes only to the debug log.
  co_return co_await pharmacyActionRun(ref_, std::move(write), std::move(invalidate));
}
