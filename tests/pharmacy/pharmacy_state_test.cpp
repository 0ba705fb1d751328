// The pharmacy state over a scripted server: the medicine list's numbered loads, filters and errors, the
// batch list's stock adjustment, the actions' invalidations and what they answer, and the pricing lookups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "providers/current_session_provider.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

constexpr const char* kPharmacyStateProfiles = "/api/verticals/pharmacy/drug-profiles/";
constexpr const char* kPharmacyStateBatches = "/api/verticals/pharmacy/drug-batches/";
constexpr const char* kPharmacyStatePrescriptions = "/api/verticals/pharmacy/prescriptions/";

// Each pair becomes an object with an id and a generic_name alone, so {{1, "a"}} gives [{"id": 1,
// "generic_name": "a"}].
json pharmacyStateMedicines(std::initializer_list<std::pair<int, const char*>> rows) {
  json list = json::array();
  for (const auto& [id, name] : rows) list.push_back({{"id", id}, {"generic_name", name}});
  return list;
}

// Starts each test signed in and reachable, with an empty answer for the lists a test may touch by
// the way, so a reload it did not script still gets a 200. A test that needs rows scripts the same
// route again, or the route with a query, before the load it is meant for.
class PharmacyStateTest : public ServicesTest {
 protected:
  PharmacyStateTest() {
    signIn("acme");
    connectivity().markReachable();
    http->on(Method::get, kPharmacyStateProfiles).reply(200, json::array());
    http->on(Method::get, kPharmacyStateBatches).reply(200, json::array());
    http->on(Method::get, kPharmacyStatePrescriptions).reply(200, json::array());
    http->on(Method::get, "/api/verticals/pharmacy/dashboard/").reply(200, json::object());
    http->on(Method::get, "/api/verticals/pharmacy/insurance-claims/").reply(200, json::array());
  }
  // Runs the remaining loop work while `container` still exists: this body runs before the members
  // are destroyed, so a callback that reads a provider still finds it.
  ~PharmacyStateTest() override { loop.runUntilIdle(); }

  // The first read builds the provider and sends its first load, which is why tests also call this
  // for its effect alone. That load counts as one in requestCount().
  const DrugProfilesState& medicines() { return container.read(drugProfilesProvider); }
  DrugProfilesNotifier& medicineList() { return container.read(drugProfilesProvider.notifier()); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& item : medicines().items) out.push_back(item.genericName);
    return out;
  }
  // Counts GETs only, since requests of other methods to the same path would otherwise be mistaken
  // for reloads. Tests compare the count with one taken earlier rather than with a fixed number.
  std::size_t readsOf(const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : http->requestsTo(path)) count += request.request.method == Method::get;
    return count;
  }
  // The second run of the loop is for work posted by the storage save finishing, which the first
  // run could not see yet.
  void settle() {
    loop.runUntilIdle();
    loop.await(StorageService::whenSaved());
    loop.runUntilIdle();
  }
  // Reads `provider` and waits until its load has landed (it passes a worker, which idling the loop does
  // not wait for), then settles.
  template <typename Provider>
  void readSettled(const Provider& provider) {
    // Reading comes first so that there is a load to wait for; after an action it also makes an
    // invalidated provider load again, which the reload counts of the action tests rely on.
    container.read(provider);
    loop.runUntil([&] { return !container.read(provider).isLoading(); });
    settle();
  }
  // Until the medicine list's newest load has landed (its answer passes a worker on its way).
  void settleMedicines() {
    loop.runUntil([&] { return !medicines().isLoading; });
    settle();
  }

  state::Container container;
};

TEST_F(PharmacyStateTest, OnlyTheNewestMedicineLoadLandsWhateverOrderTheAnswersArriveIn) {
  medicines();
  settleMedicines();
  // The searches go out as a, am, amo but answer after 1, 3 and 2 seconds. So one overtaken answer
  // arrives before the newest and one after it, and both have to be ignored.
  http->on(Method::get, kPharmacyStateProfiles, {{"search", "a"}}).reply(200, pharmacyStateMedicines({{1, "a"}})).after(1s);
  http->on(Method::get, kPharmacyStateProfiles, {{"search", "am"}}).reply(200, pharmacyStateMedicines({{2, "am"}})).after(3s);
  http->on(Method::get, kPharmacyStateProfiles, {{"search", "amo"}}).reply(200, pharmacyStateMedicines({{3, "amo"}})).after(2s);
  medicineList().search("a");
  medicineList().search("am");
  medicineList().search("amo");
  loop.advance(1s);
  settle();
  // The condition never holds, so this keeps the loop running for the whole 200 milliseconds. An
  // answer passes a worker, and without this wait the check for an empty list could pass before a
  // wrongly accepted answer had landed.
  loop.runUntil([&] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(medicines().isLoading);
  EXPECT_TRUE(names().empty()) << "an overtaken answer landed";
  loop.advance(1s);
  settleMedicines();
  EXPECT_FALSE(medicines().isLoading);
  EXPECT_EQ(names(), std::vector<std::string>{"amo"});
  loop.advance(1s);
  settle();
  loop.runUntil([&] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(names(), std::vector<std::string>{"amo"}) << "the second search's late answer replaced the third's";
  // One load from the first read and three from the searches; an overtaken load still counts.
  EXPECT_EQ(medicineList().requestCount(), 4);
}

TEST_F(PharmacyStateTest, AFailedMedicineLoadKeepsTheItemsBesideItsErrorAndFiltersShapeTheNextRequest) {
  http->on(Method::get, kPharmacyStateProfiles).reply(200, pharmacyStateMedicines({{1, "amoxicillin"}}));
  medicines();
  settleMedicines();
  ASSERT_EQ(names(), std::vector<std::string>{"amoxicillin"}) << medicines().error.value_or("-") << medicines().isLoading;

  // The answer is tied to the query, so the 403 is met only if the filter really reaches the
  // request; the unfiltered route keeps answering with amoxicillin.
  http->on(Method::get, kPharmacyStateProfiles, {{"controlled", "true"}}).reply(403, {{"detail", "Not allowed."}});
  medicineList().filterByControlled(true);
  settleMedicines();
  EXPECT_EQ(medicines().error, std::optional<std::string>("Not allowed."));
  EXPECT_EQ(names(), std::vector<std::string>{"amoxicillin"});

  medicineList().filterByControlled(std::nullopt);
  settleMedicines();
  EXPECT_EQ(medicines().error, std::nullopt);
  const auto last = http->requestsTo(kPharmacyStateProfiles).back();
  for (const auto& [name, value] : last.query) EXPECT_NE(name, "controlled") << "a cleared filter was sent";

  medicineList().search("amox");
  settleMedicines();
  medicineList().clearFilters();
  // Checked before the loop runs, so the list must empty inside clearFilters() itself and not when
  // the next answer comes.
  EXPECT_TRUE(names().empty()) << "clearing the filters left the old items up until the answer";
  EXPECT_EQ(medicines().searchQuery, std::nullopt);
  settleMedicines();
}

TEST_F(PharmacyStateTest, AfterABusinessSwitchTheOldMedicineHoldersLateAnswerIsDropped) {
  http->on(Method::get, kPharmacyStateProfiles).reply(200, pharmacyStateMedicines({{1, "old business"}})).after(2s);
  EXPECT_TRUE(medicines().isLoading);
  // The old load is already out with its 2 second answer when the epoch changes, and the new
  // answer is scripted after that. The two loads thus get different rows, and the old one arrives
  // last.
  container.read(tenantEpochProvider.notifier()).setState(1);
  loop.runUntilIdle();
  http->on(Method::get, kPharmacyStateProfiles).reply(200, pharmacyStateMedicines({{2, "new business"}}));
  settleMedicines();
  ASSERT_EQ(names(), std::vector<std::string>{"new business"});
  loop.advance(2s);
  loop.runUntil([&] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(names(), std::vector<std::string>{"new business"});
}

TEST_F(PharmacyStateTest, AStockAdjustmentReloadsTheBatchesAndAFailedOneReachesTheCallerWithoutAReload) {
  readSettled(drugBatchesProvider);
  auto& batches = container.read(drugBatchesProvider.notifier());
  const std::size_t before = readsOf(kPharmacyStateBatches);

  http->on(Method::post, "/api/verticals/pharmacy/drug-batches/2/adjust_stock/").reply(200, json::object());
  EXPECT_EQ(loop.await(batches.adjustStock(2, "Count", -3, std::string("adjust-key-1"))), PharmacyDelivery::sent);
  EXPECT_EQ(readsOf(kPharmacyStateBatches), before + 1);

  http->on(Method::post, "/api/verticals/pharmacy/drug-batches/2/adjust_stock/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(loop.await(batches.adjustStock(2, "Count", -3, std::string("adjust-key-2"))), PharmacyDelivery::queued);

  http->on(Method::post, "/api/verticals/pharmacy/drug-batches/2/adjust_stock/").reply(400, {{"detail", "Batch is closed."}});
  connectivity().markReachable();
  EXPECT_EQ(failureOf(batches.adjustStock(2, "Count", -3, std::string("adjust-key-3"))), "Batch is closed.");
  // From `before`, the sent adjustment adds one read, the queued one adds another and the refused
  // one none, which makes two. A queued write counts as a success, so it reloads as well.
  EXPECT_EQ(readsOf(kPharmacyStateBatches), before + 2);
}

TEST_F(PharmacyStateTest, ActionsInvalidateWhatTheirWriteChangedAndFailWithTheServersReasonOnARefusal) {
  readSettled(prescriptionsProvider);
  readSettled(insuranceClaimsProvider);
  const std::size_t prescriptionReads = readsOf(kPharmacyStatePrescriptions);
  const std::size_t claimReads = readsOf("/api/verticals/pharmacy/insurance-claims/");

  // Queued while the server is out of reach: still a success, and said to be queued.
  http->on(Method::post, "/api/verticals/pharmacy/prescriptions/12/dispense/").fail(net::FailureKind::connectionError);
  const auto dispensed = loop.await(container.read(dispenseActionProvider)->call(40, 12, 77, "tablet", 2, std::nullopt, std::string("dispense-key-1")));
  EXPECT_EQ(dispensed, PharmacyDelivery::queued);
  readSettled(prescriptionsProvider);
  EXPECT_EQ(readsOf(kPharmacyStatePrescriptions), prescriptionReads + 1);

  connectivity().markReachable();
  http->on(Method::post, "/api/verticals/pharmacy/prescriptions/12/submit_claim/").reply(400, {{"detail", "No insurer."}});
  EXPECT_EQ(failureOf(container.read(submitClaimActionProvider)->call(12, std::string("claim-key-1"))), "No insurer.");
  // These reads would load again if the refused claim had marked either list stale, so unchanged
  // counts show that neither was invalidated.
  readSettled(prescriptionsProvider);
  readSettled(insuranceClaimsProvider);
  EXPECT_EQ(readsOf(kPharmacyStatePrescriptions), prescriptionReads + 1) << "a refused claim invalidated";
  EXPECT_EQ(readsOf("/api/verticals/pharmacy/insurance-claims/"), claimReads);
}

TEST_F(PharmacyStateTest, ASaleKeepsTheCashSessionAndReloadsThePrescriptions) {
  // Kept only for its address, which is compared at the end: a rebuilt provider would have a new
  // notifier, even if its state looked the same.
  auto& sessionBefore = container.read(currentSessionProvider.notifier());
  readSettled(prescriptionsProvider);
  const std::size_t prescriptionReads = readsOf(kPharmacyStatePrescriptions);
  http->on(Method::post, "/api/verticals/pharmacy/prescriptions/12/create_sales_order/")
      .reply(201, {{"prescription", {{"id", 12}, {"related_order_id", 900}, {"related_order_number", "SO-900"}}}});
  const auto sale = loop.await(container.read(createSalesOrderActionProvider)->call(12, 7, std::string("sale-key-1")));
  EXPECT_FALSE(sale.queued());
  EXPECT_EQ(sale.record.relatedOrderNumber, "SO-900");
  readSettled(prescriptionsProvider);
  EXPECT_EQ(&container.read(currentSessionProvider.notifier()), &sessionBefore) << "the cashier's session was dropped";
  EXPECT_EQ(readsOf(kPharmacyStatePrescriptions), prescriptionReads + 1);
}

TEST_F(PharmacyStateTest, EveryPricingLookupAsksTheServerAgain) {
  http->on(Method::post, "/api/verticals/pharmacy/prescriptions/drug-pricing-preview/")
      .reply(200, json::array({{{"drug_id", 40}, {"agreed_price", 20.0}}}));
  // Both rounds pass the same arguments, so a lookup remembered by them would answer the second
  // round without a request and leave the count at one.
  for (int lookup = 0; lookup < 2; ++lookup) {
    const auto preview = loop.await(container.read(drugPricingPreviewProvider(DrugPricingLookup::fresh({40}, 3)).future()));
    EXPECT_EQ(preview.lines.size(), 1u);
  }
  EXPECT_EQ(http->requestsTo("/api/verticals/pharmacy/prescriptions/drug-pricing-preview/").size(), 2u);
}

}  // namespace
