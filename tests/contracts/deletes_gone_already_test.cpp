// A delete answered 404 finds the record gone already (deleted on another device, or by this delete whose
// answer was lost): across the areas it counts as deleted. A 500 still fails with an outcome that is not
// known, and a refusal with the server's words. The console's force-deletes and the push device's
// unregistering keep a 404 as a failure: there it may name a wrong target.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/crm_segmentation_repository.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/repositories/documents_repository.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "data/repositories/modules/assets_repository.hpp"
#include "data/repositories/modules/construction_repository.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/repositories/modules/rfq_repository.hpp"
#include "data/repositories/modules/staff_repository.hpp"
#include "data/repositories/notification_repository.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/rbac_repository.hpp"
#include "data/repositories/tenant_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "support/held_answers.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;

// Drives the delete calls of many repositories against a scripted server and checks how each ends:
// as done, as refused or as unknown. A table row pairs a call with its path; outcomeOf runs the
// call and turns its end into text, and deletesTo counts the DELETE requests the server saw, so a
// hidden repeat or a skipped call shows up. Other tests check that the device's local copy follows
// the outcome, also when the connection drops before the answer. The last one holds a list read
// open at the server while a new location is saved.
class DeletesGoneAlreadyTest : public contract::ContractTest {
 protected:
  // The body runs after the base and the repositories below have been built, and once for each
  // test, since GoogleTest makes a new fixture object every time. The reset is static, so it
  // reaches state that is not held by this object.
  DeletesGoneAlreadyTest() { SharedDecision::reset(); }

  struct Case {
    const char* name;
    std::string path;
    std::function<async::Task<void>()> call;
  };

  // What became of the call: "(no failure)", or its message and whether its outcome is unknown.
  std::string outcomeOf(const std::function<async::Task<void>()>& call) {
    // The exception has to be classified inside the handler, where std::current_exception still
    // refers to it. Any outcome but unknown is labelled refused, so a 403 with the detail "No."
    // would read "refused: No.", and a call that ends normally gives "(no failure)" whatever it
    // returned.
    try {
      loop.await(call());
      return "(no failure)";
    } catch (const std::exception& error) {
      const bool unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
      return std::string(unknown ? "unknown: " : "refused: ") + error.what();
    }
  }

  std::size_t deletesTo(const std::string& path) {
    std::size_t count = 0;
    // The method is checked because a path can also be read: in the lost answer test a GET often
    // goes to the same path as the DELETE, and it must not be counted.
    for (const auto& request : server.requestsTo(path)) count += request.method == "DELETE" ? 1 : 0;
    return count;
  }

  // These repositories send through the service that stood when the fixture was built. A test that
  // puts another transport in place has to make its own, as the lost answer test does.
  ProductionRepository production;
  StaffRepository staff;
  HospitalityRepository hotel;
  AccountingRepository accounting;
  RestaurantServiceRepository restaurantSetup;
  RestaurantRepository restaurant;
  ConstructionRepository construction;
  ProductRepository products;
  POSSessionRepository sessions;
  WarehouseRepository warehouse;
  CrmSegmentationRepository segments;
  DocumentsRepository documents;
  RbacRepository access;
  TenantRepository tenant;
  CustomerRepository customers;
  AssetsRepository assets;
  ExpensesRepository expenses;
  PurchasesRepository purchases;
  RfqRepository rfq;
  NotificationRepository notifications;
  AgriRepository farm;
};

// Each call is answered 404, then 500, then 403: gone already is deleted; a 500 may have been deleted; a
// refusal says the server's words. Every answer came from the path spelled here.
TEST_F(DeletesGoneAlreadyTest, A404CountsAsDeletedAndA500StillMayNotHaveDeleted) {
  // Gives calls with different result types the one shape the table holds, and drops the result.
  // The callable is copied into the closure, and the closure lives in the table, so both are still
  // there while the coroutine runs.
  auto task = [](auto&& call) -> std::function<async::Task<void>()> {
    return [call]() -> async::Task<void> { co_await call(); };
  };
  // The path is written out by hand and not taken from the repository, so a call that went
  // elsewhere would miss the answers set for its row. Most paths end in the record's id, but the
  // supplier's goes on to permanent-delete, and the harvest call names its collection as an
  // argument.
  const std::vector<Case> cases{
      {"recipe", "/api/production/recipes/3/", task([this] { return production.deleteRecipe(3); })},
      {"staff member", "/api/staff/staff/3/", task([this] { return staff.deleteStaff(3); })},
      {"department", "/api/staff/departments/3/", task([this] { return staff.deleteDepartment(3); })},
      {"hotel room", "/api/verticals/hospitality/rooms/3/", task([this] { return hotel.deleteRoom(3); })},
      {"floor", "/api/verticals/hospitality/floors/3/", task([this] { return hotel.deleteFloor(3); })},
      {"room type", "/api/verticals/hospitality/room-types/3/", task([this] { return hotel.deleteRoomType(3); })},
      {"rate plan", "/api/verticals/hospitality/rate-plans/3/", task([this] { return hotel.deleteRatePlan(3); })},
      {"venue", "/api/verticals/hospitality/venues/3/", task([this] { return hotel.deleteVenue(3); })},
      {"event package", "/api/verticals/hospitality/event-packages/3/", task([this] { return hotel.deleteEventPackage(3); })},
      {"opening balance", "/api/accounting/opening-balances/3/", task([this] { return accounting.deleteOpeningBalance(3, "k-ob"); })},
      {"budget plan", "/api/accounting/budget-plans/3/", task([this] { return accounting.deleteBudgetPlan(3, "k-bp"); })},
      {"dining area", "/api/verticals/restaurant/dining-areas/3/", task([this] { return restaurantSetup.deleteDiningArea(3); })},
      {"station", "/api/verticals/restaurant/stations/3/", task([this] { return restaurantSetup.deleteStation(3); })},
      {"modifier group", "/api/verticals/restaurant/modifier-groups/3/", task([this] { return restaurantSetup.deleteModifierGroup(3); })},
      {"table", "/api/verticals/restaurant/tables/3/", task([this] { return restaurant.deleteTable(3); })},
      {"boq item", "/api/verticals/construction/boq-items/3/", task([this] { return construction.deleteItem(3); })},
      {"budget line", "/api/verticals/construction/budget-lines/3/", task([this] { return construction.deleteBudget(3); })},
      {"site cost", "/api/verticals/construction/costs/3/", task([this] { return construction.removeCost(3); })},
      {"variant", "/api/products/variants/3/", task([this] { return products.deleteVariant(3); })},
      {"register", "/api/pos-sessions/registers/3/", task([this] { return sessions.deleteRegister(3); })},
      {"stock take", "/api/warehouse/stock-takes/3/", task([this] { return warehouse.deleteStockTake(3); })},
      {"warehouse", "/api/warehouse/warehouses/3/", task([this] { return warehouse.deleteWarehouse(3); })},
      {"location", "/api/warehouse/locations/3/", task([this] { return warehouse.deleteStockLocation(3); })},
      {"segment", "/api/customers/customer-segments/3/", task([this] { return segments.deleteSegment(3); })},
      {"document", "/api/tenant-config/document-library/3/", task([this] { return documents.deleteDocument(3); })},
      {"access group", "/api/rbac/groups/3/", task([this] { return access.deleteGroup(3); })},
      {"store", "/api/tenant-config/stores/3/", task([this] { return tenant.deleteStore(3); })},
      {"customer address", "/api/customers/addresses/3/", task([this] { return customers.deleteCustomerAddress(3); })},
      {"asset", "/api/assets/assets/3/", task([this] { return assets.deleteAsset(3); })},
      {"expense category", "/api/expenses/categories/3/", task([this] { return expenses.deleteCategory(3); })},
      {"supplier", "/api/purchases/suppliers/3/permanent-delete/", task([this] { return purchases.permanentlyDeleteSupplier(3, "k-s"); })},
      {"supplier quotation", "/api/purchases/quotations/3/", task([this] { return rfq.deleteQuotation(3); })},
      {"harvest", "/api/verticals/agribusiness/harvests/3/", task([this] { return farm.delete_("harvests", 3); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same call is made three times, and each answer set here takes the place of the one
    // before it on that path. A record taken as gone after the 404 must not keep the next call
    // from being sent.
    answer("DELETE", c.path, 404, {{"detail", "Not found."}});
    EXPECT_EQ(outcomeOf(c.call), "(no failure)");
    answer("DELETE", c.path, 500, {{"detail", "Server error."}});
    // Only the label is compared, so the wording of an unknown outcome may change without failing
    // this. The refusal below is compared whole, because there the server's own words have to come
    // through.
    EXPECT_TRUE(outcomeOf(c.call).starts_with("unknown: "));
    answer("DELETE", c.path, 403, {{"detail", "Records in use cannot be deleted."}});
    EXPECT_EQ(outcomeOf(c.call), "refused: Records in use cannot be deleted.");
    // One DELETE for each answer makes 3. A repeat sent after the 500 would make it 4, and a call
    // settled without asking the server would leave 2.
    EXPECT_EQ(deletesTo(c.path), 3u);
  }
}

// Where a 404 may name a wrong target, it stays a failure.
TEST_F(DeletesGoneAlreadyTest, TheConsolesForceDeletesAndThePushDevicesUnregisteringStillFailOn404) {
  // Only the first argument, acme-id, is part of the path; the second is not. The 404 must come
  // out as refused, with the server's detail unchanged.
  answer("DELETE", "/api/tenants/acme-id/force-delete/", 404, {{"detail", "No such business."}});
  EXPECT_EQ(outcomeOf([this]() -> async::Task<void> { co_await tenant.forceDeleteTenant("acme-id", "acme"); }),
            "refused: No such business.");
  answer("DELETE", "/api/tenants/platform-users/5/force-delete/", 404, {{"detail", "No such user."}});
  EXPECT_EQ(outcomeOf([this]() -> async::Task<void> { co_await tenant.forceDeletePlatformUser(5, "a@b.mw"); }),
            "refused: No such user.");
  answer("DELETE", "/api/notifications/preferences/device-token/", 404, {{"detail", "No such device."}});
  // The path is fixed and does not contain the token. Only the label is checked here, so the
  // message shown for this failure is left open.
  EXPECT_TRUE(outcomeOf([this]() -> async::Task<void> { co_await notifications.unregisterPushDevice("token", false); })
                  .starts_with("refused: "));
}

// A warehouse, a stock take and a location deleted on the server (a 404 included) leave the device's copy,
// which their lists read first and offline; one the server refused stays.
TEST_F(DeletesGoneAlreadyTest, AWarehouseAStockTakeAndALocationGoneAlreadyLeaveTheDevicesCopy) {
  // The test seeds and reads this store directly, while the repository works on the same one
  // through the shared database service. That is how a delete made through the repository can be
  // seen here.
  LocalStock& stock = LocalDbService::instance().area<LocalStock>();
  std::vector<json> warehouses{{{"id", 3}, {"name", "Annex"}, {"code", "AN"}, {"is_active", true}},
                               {{"id", 4}, {"name", "Depot"}, {"code", "DP"}, {"is_active", true}}};
  loop.await(stock.insertWarehouseMaps(warehouses));
  // The location and the stock take both belong to warehouse 4, the one whose delete is refused.
  // Their going can therefore not be put down to the removal of warehouse 3.
  std::vector<json> locations{{{"id", 7}, {"warehouse", 4}, {"code", "A1"}, {"is_active", true}}};
  loop.await(stock.insertStockLocationMaps(locations));
  loop.await(stock.insertStockTakeMap(json{{"id", 12}, {"warehouse", 4}, {"status", "draft"}, {"take_number", "ST-12"}}));
  auto cachedWarehouses = [&] {
    std::vector<std::int64_t> ids;
    // The ids are read through the repository's cached list, the one a page would show, and not
    // straight from the store.
    for (const auto& row : loop.await(warehouse.getCachedWarehouses())) ids.push_back(row.id);
    return ids;
  };

  answer("DELETE", "/api/warehouse/warehouses/3/", 404, {{"detail", "Not found."}});
  EXPECT_TRUE(loop.await(warehouse.deleteWarehouse(3)));
  // Refused with 403, so warehouse 4 has to stay in the device's copy while 3, answered 404 just
  // before, has left it: the list goes from 3 and 4 to 4 alone.
  answer("DELETE", "/api/warehouse/warehouses/4/", 403, {{"detail", "The warehouse holds stock."}});
  EXPECT_EQ(failureOf(warehouse.deleteWarehouse(4)), "The warehouse holds stock.");
  EXPECT_EQ(cachedWarehouses(), std::vector<std::int64_t>{4});

  answer("DELETE", "/api/warehouse/stock-takes/12/", 404, {{"detail", "Not found."}});
  loop.await(warehouse.deleteStockTake(12));
  // Stock take 12 was the only one stored, so an empty list means that it went. The same holds for
  // location 7 under warehouse 4 below.
  EXPECT_TRUE(loop.await(stock.getStockTakeMaps()).empty());

  answer("DELETE", "/api/warehouse/locations/7/", 404, {{"detail", "Not found."}});
  loop.await(warehouse.deleteStockLocation(7));
  EXPECT_TRUE(loop.await(stock.getStockLocationMaps(4)).empty());
}

// A delete the server made whose connection dropped before the answer: the record read again at its path
// tells. Still there, or not readable, the delete stays unknown and the device keeps its copy; gone (404),
// it went through and the device's copy goes, so the page says it was deleted.
TEST_F(DeletesGoneAlreadyTest, ADeleteWhoseAnswerWasLostCountsAsDoneWhenTheRecordReadAgainIsGone) {
  // The test keeps its own shared pointer to the transport after handing it to the service,
  // because it arms a cut on it before each delete. The transport has to be in place before the
  // repositories below are made.
  auto line = std::make_shared<testsupport::LosingTransport>();
  ApiService::reset(line);
  ApiEndpoints::setBaseUrl(server.url());
  // Made after the line: a repository sends through the service there was when it was made.
  WarehouseRepository stores;
  PurchasesRepository buying;
  StaffRepository people;
  ProductionRepository kitchen;
  RfqRepository quotes;
  ProductRepository catalogue;
  ConstructionRepository sites;
  RestaurantServiceRepository kitchenSetup;
  RestaurantRepository dining;
  HospitalityRepository hotelSetup;
  AccountingRepository books;
  TenantRepository settings;
  RbacRepository rights;
  CrmSegmentationRepository crm;
  POSSessionRepository tills;
  CustomerRepository directory;
  ExpensesRepository spending;
  AssetsRepository fixedAssets;
  DocumentsRepository library;
  LocalCatalogue& shelves = LocalDbService::instance().area<LocalCatalogue>();
  LocalStock& stock = LocalDbService::instance().area<LocalStock>();
  LocalPurchases& purchasing = LocalDbService::instance().area<LocalPurchases>();
  struct LostCase {
    const char* name;
    std::string path;
    // Where the record is read again after a lost answer. It is separate from the delete's path
    // because the two can differ: a supplier is deleted at /suppliers/3/permanent-delete/ but read
    // at /suppliers/3/.
    std::string readPath;
    std::function<async::Task<void>()> call;
    // The device's copy, where it keeps one: made before, and whether it is still there.
    std::function<void()> seed = [] {};
    // Three answers are possible: true while the copy is there, false once it has gone, and
    // nullopt where the row checks no copy. The loop compares with "not equal", so nullopt passes
    // both checks and such rows need no branch of their own.
    std::function<std::optional<bool>()> copyKept = [] { return std::nullopt; };
  };
  std::vector<LostCase> cases{
      {"warehouse", "/api/warehouse/warehouses/3/", "/api/warehouse/warehouses/3/",
       [&]() -> async::Task<void> {
         // The call reports by its result as well as by throwing. Turning false into an exception
         // keeps a delete that was not done from reading as "(no failure)".
         if (!co_await stores.deleteWarehouse(3)) throw std::runtime_error("not deleted");
       },
       [&] {
         // The only warehouse put on the device, so the check beside it can simply ask whether the
         // cached list is empty. A second warehouse seeded in this test would make that check say
         // the copy was kept.
         std::vector<json> rows{{{"id", 3}, {"name", "Annex"}, {"code", "AN"}, {"is_active", true}}};
         loop.await(stock.insertWarehouseMaps(rows));
       },
       [&]() -> std::optional<bool> { return !loop.await(stores.getCachedWarehouses()).empty(); }},
      {"supplier", "/api/purchases/suppliers/3/permanent-delete/", "/api/purchases/suppliers/3/",
       [&]() -> async::Task<void> { co_await buying.permanentlyDeleteSupplier(3, "k-s"); },
       [&] {
         // Suppliers are kept under a kind and an id, so the check looks up supplier 3 itself and
         // does not rely on an empty list.
         std::vector<json> rows{{{"id", 3}, {"name", "Mulanje Mills"}, {"is_active", true}}};
         loop.await(purchasing.insertPurchaseCacheRecords("supplier", rows));
       },
       [&]() -> std::optional<bool> { return loop.await(purchasing.getPurchaseCacheRecord("supplier", 3)).has_value(); }},
      {"staff member", "/api/staff/staff/3/", "/api/staff/staff/3/",
       [&]() -> async::Task<void> { co_await people.deleteStaff(3); }},
      {"recipe", "/api/production/recipes/3/", "/api/production/recipes/3/",
       [&]() -> async::Task<void> { co_await kitchen.deleteRecipe(3); }},
      {"supplier quotation", "/api/purchases/quotations/3/", "/api/purchases/quotations/3/",
       [&]() -> async::Task<void> { co_await quotes.deleteQuotation(3); }},
      {"stock take", "/api/warehouse/stock-takes/3/", "/api/warehouse/stock-takes/3/",
       [&]() -> async::Task<void> { co_await stores.deleteStockTake(3); },
       [&] { loop.await(stock.insertStockTakeMap(json{{"id", 3}, {"warehouse", 4}, {"status", "draft"}, {"take_number", "ST-3"}})); },
       [&]() -> std::optional<bool> { return !loop.await(stock.getStockTakeMaps()).empty(); }},
      {"location", "/api/warehouse/locations/3/", "/api/warehouse/locations/3/",
       [&]() -> async::Task<void> { co_await stores.deleteStockLocation(3); },
       [&] {
         std::vector<json> rows{{{"id", 3}, {"warehouse", 4}, {"code", "A1"}, {"is_active", true}}};
         loop.await(stock.insertStockLocationMaps(rows));
       },
       [&]() -> std::optional<bool> { return !loop.await(stock.getStockLocationMaps(4)).empty(); }},
      {"product category", "/api/products/categories/3/", "/api/products/categories/3/",
       [&]() -> async::Task<void> {
         if (!co_await catalogue.deleteCategory(3)) throw std::runtime_error("not deleted");
       },
       [&] {
         std::vector<json> rows{{{"id", 3}, {"name", "Teas"}, {"is_active", true}}};
         loop.await(shelves.insertCategoryModels(rows));
       },
       [&]() -> std::optional<bool> { return !loop.await(shelves.getCategoryModels()).empty(); }},
  };
  // The records read again where they are deleted, and kept on the device by none of these.
  auto done = [](auto call) -> std::function<async::Task<void>()> {
    // For deletes whose result says whether they went through: a false result becomes a failure.
    // The wrapper below is for the other calls and ignores what they return.
    return [call]() -> async::Task<void> {
      if (!co_await call()) throw std::runtime_error("not deleted");
    };
  };
  auto task = [](auto call) -> std::function<async::Task<void>()> {
    return [call]() -> async::Task<void> { co_await call(); };
  };
  // One path stands for both the delete and the read that follows it, since these records are read
  // where they are deleted.
  const std::vector<std::pair<std::string, std::function<async::Task<void>()>>> readWhereDeleted{
      {"/api/verticals/construction/boq-items/3/", task([&] { return sites.deleteItem(3); })},
      {"/api/verticals/construction/budget-lines/3/", task([&] { return sites.deleteBudget(3); })},
      {"/api/verticals/construction/costs/3/", task([&] { return sites.removeCost(3); })},
      {"/api/verticals/restaurant/dining-areas/3/", task([&] { return kitchenSetup.deleteDiningArea(3); })},
      {"/api/verticals/restaurant/stations/3/", task([&] { return kitchenSetup.deleteStation(3); })},
      {"/api/verticals/restaurant/modifier-groups/3/", task([&] { return kitchenSetup.deleteModifierGroup(3); })},
      {"/api/verticals/restaurant/tables/3/", task([&] { return dining.deleteTable(3); })},
      {"/api/verticals/hospitality/rooms/3/", task([&] { return hotelSetup.deleteRoom(3); })},
      {"/api/verticals/hospitality/floors/3/", task([&] { return hotelSetup.deleteFloor(3); })},
      {"/api/verticals/hospitality/room-types/3/", task([&] { return hotelSetup.deleteRoomType(3); })},
      {"/api/verticals/hospitality/rate-plans/3/", task([&] { return hotelSetup.deleteRatePlan(3); })},
      {"/api/verticals/hospitality/venues/3/", task([&] { return hotelSetup.deleteVenue(3); })},
      {"/api/verticals/hospitality/event-packages/3/", task([&] { return hotelSetup.deleteEventPackage(3); })},
      {"/api/accounting/opening-balances/3/", task([&] { return books.deleteOpeningBalance(3, "k-ob"); })},
      {"/api/accounting/budget-plans/3/", task([&] { return books.deleteBudgetPlan(3, "k-bp"); })},
      {"/api/tenant-config/stores/3/", task([&] { return settings.deleteStore(3); })},
      {"/api/tenant-config/payment-methods/3/", task([&] { return settings.deletePaymentMethod(3); })},
      {"/api/rbac/groups/3/", done([&] { return rights.deleteGroup(3); })},
      {"/api/customers/customer-segments/3/", task([&] { return crm.deleteSegment(3); })},
      {"/api/customers/customer-groups/3/", task([&] { return crm.deleteGroup(3); })},
      {"/api/pos-sessions/registers/3/", done([&] { return tills.deleteRegister(3); })},
      {"/api/products/variants/3/", done([&] { return catalogue.deleteVariant(3); })},
      {"/api/warehouse/processes/3/", task([&] { return stores.removeProcess(3); })},
      {"/api/customers/contacts/3/", done([&] { return directory.deleteCustomerContact(3); })},
      {"/api/customers/addresses/3/", done([&] { return directory.deleteCustomerAddress(3); })},
      {"/api/staff/departments/3/", done([&] { return people.deleteDepartment(3); })},
      {"/api/staff/positions/3/", done([&] { return people.deletePosition(3); })},
      {"/api/expenses/categories/3/", task([&] { return spending.deleteCategory(3); })},
      {"/api/assets/categories/3/", task([&] { return fixedAssets.deleteCategory(3); })},
      {"/api/assets/assets/3/", task([&] { return fixedAssets.deleteAsset(3); })},
      {"/api/tenant-config/document-library/3/", task([&] { return library.deleteDocument(3); })},
  };
  // The fields left out keep their defaults, so seeding does nothing and the copy check gives
  // nullopt. The name is empty because the trace below also prints the path, which tells these
  // rows apart.
  for (const auto& [path, call] : readWhereDeleted) cases.push_back({.name = "", .path = path, .readPath = path, .call = call});
  // The next delete's connection drops before its answer, on a line that is back (a drop may have marked
  // the device offline).
  auto dropTheNext = [&] {
    // Set to one so that the cut falls on the DELETE alone. The GET that reads the record again
    // must get through, or the three rounds below could not be told apart.
    line->cutsNext = 1;
    connectivity().markReachable();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.path);
    // Seeded once for all three rounds. The round that finds the record gone comes last because it
    // removes the copy, which the two rounds before it must leave in place.
    c.seed();
    // This answer stays for all three rounds, and only the answer to the GET changes. The call
    // never receives the 204, so what it reports rests on the read: 200 and 503 leave it unknown,
    // 404 settles it as deleted.
    answer("DELETE", c.path, 204, nullptr);
    answer("GET", c.readPath, 200, {{"id", 3}, {"name", "Still here"}});
    dropTheNext();
    EXPECT_TRUE(outcomeOf(c.call).starts_with("unknown: ")) << "a record still on the server was said deleted";
    answer("GET", c.readPath, 503, {{"detail", "Service unavailable."}});
    dropTheNext();
    EXPECT_TRUE(outcomeOf(c.call).starts_with("unknown: ")) << "a read that failed was taken for the record gone";
    // Checked after the second round, this covers the first as well: nothing puts the copy back
    // between them, so a copy dropped in either round would be missing here.
    EXPECT_NE(c.copyKept(), std::optional<bool>(false)) << "the device's copy went";
    answer("GET", c.readPath, 404, {{"detail", "Not found."}});
    dropTheNext();
    EXPECT_EQ(outcomeOf(c.call), "(no failure)");
    EXPECT_NE(c.copyKept(), std::optional<bool>(true)) << "the device kept its copy of a record gone from the server";
    // Three rounds, three DELETEs: after a lost answer the call reads the record and does not send
    // the delete again. A second DELETE in any round would take the count past 3.
    EXPECT_EQ(deletesTo(c.path), 3u);
  }
}

// A location saved while a read of the warehouse's locations is on its way is not pruned by that read,
// which the server answered before the location existed.
TEST_F(DeletesGoneAlreadyTest, ALocationSavedWhileTheLocationsAreReadStaysOnTheDevice) {
  testsupport::HeldAnswers held;
  // Atomic because the handler sets it while the test's loop goes on running: the handler waits
  // inside the server, so it cannot be on the thread that drives the loop.
  std::atomic<bool> readArrived = false;
  script([&](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.path != "/api/warehouse/locations/") return std::nullopt;
    // The save is answered before the point where reads are held. If it waited there too, the save
    // could not finish while the read is open, and the test would stand still.
    if (request.method == "POST") {
      return contract::Answer{201, {{"id", 9}, {"warehouse", 4}, {"code", "B2"}, {"is_active", true}}};
    }
    // Set before the wait, so that the test learns the read has reached the server while its
    // answer is still held back.
    readArrived = true;
    held.waitWhileHeld();
    // Lists location 7 only, as the server knew it before the save. A read that made the device
    // match this list exactly would drop the new location 9.
    return contract::Answer{200, json::array({{{"id", 7}, {"warehouse", 4}, {"code", "A1"}, {"is_active", true}}})};
  });
  // The hold is set before the read starts; otherwise the answer could go out before the location
  // is saved, and the two would not overlap.
  held.hold(true);
  bool read = false;
  auto readLocations = [&]() -> async::Task<void> {
    co_await warehouse.getStockLocations(4);
    read = true;
  };
  // Started in the background, because awaiting it here would wait for an answer that is only
  // released further down. The lambda has a name so that its closure is still there while the
  // coroutine runs.
  async::spawn(readLocations(), "locations read");
  // The save must not start until the read is at the server, or it could come first and leave
  // nothing to test.
  ASSERT_TRUE(loop.runUntil([&] { return readArrived.load(); }));
  loop.await(warehouse.createStockLocation(json{{"warehouse", 4}, {"code", "B2"}}, "location-key"));
  held.hold(false);
  // The flag is set after the repository's read has returned, so the device's copy is looked at
  // only when the old list has been dealt with.
  ASSERT_TRUE(loop.runUntil([&] { return read; }));
  std::vector<std::int64_t> ids;
  for (const auto& row : loop.await(LocalDbService::instance().area<LocalStock>().getStockLocationMaps(4))) {
    // A row without an id would come out as 0 and fail the comparison below instead of throwing
    // here.
    ids.push_back(row.value("id", std::int64_t{0}));
  }
  // 7 comes from the held read and 9 from the save. Pruning by the old list would leave 7 alone,
  // and ignoring the read would leave 9 alone. The order counts too, since two vectors are
  // compared.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 9}));
}

}  // namespace
