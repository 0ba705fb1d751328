// Variants, units, categories and pack sizes written through the catalogue's state holder over the real
// HTTP client to a loopback server that keeps them, then read back: what the editors send is what the
// server stores, and what it answers is what the device shows.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "data/repositories/product_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "net/curl_transport.hpp"
#include "providers/products_notifier.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;

// A store of records per collection, with ids from 1, as the server keeps them.
class CatalogueServer {
 public:
  CatalogueServer() {
    // The three collections get the same four routes. The handlers hold the collection's name by
    // value, because the loop variable is gone by the time a request arrives.
    for (const std::string collection : {"variants", "units", "categories"}) {
      const std::string base = "/api/products/" + collection + "/";
      server.post(base, [this, collection](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        json record = json::parse(request.body);
        // One counter serves all collections, so a variant and a unit never share an id in these
        // tests.
        record["id"] = ++next_;
        records_[collection][next_] = record;
        reply(response, 201, record);
      });
      server.patch(base + R"((\d+)/)", [this, collection](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        auto& stored = records_[collection];
        const auto found = stored.find(std::stoll(request.matches[1]));
        if (found == stored.end()) return reply(response, 404, {{"detail", "Not found."}});
        // Merges the sent fields into the record: a field the body leaves out keeps its stored
        // value. The stock check on variants and the code check on units rest on this.
        found->second.update(json::parse(request.body));
        reply(response, 200, found->second);
      });
      server.del(base + R"((\d+)/)", [this, collection](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // Checked before the erase, so a refused variant is still stored and can be deleted later
        // in the same test.
        if (refuseDeletes_) return reply(response, 409, {{"detail", "The variant has sales."}});
        const bool erased = records_[collection].erase(std::stoll(request.matches[1])) > 0;
        // An id that is already gone answers 404, which is what a repeated delete meets.
        response.status = erased ? 204 : 404;
      });
      server.get(base, [this, collection](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        json results = json::array();
        // The map is ordered by id, so a list comes back in the order the records were created.
        for (const auto& [id, record] : records_[collection]) results.push_back(record);
        reply(response, 200, {{"count", results.size()}, {"results", results}});
      });
    }
    server.put(R"(/api/products/(\d+)/pack-sizes/)", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      // The sent list replaces the former one whole, as nothing is merged here. A pack the client
      // leaves out is lost, which is why the inactive ones must be sent along.
      packs_ = json::parse(request.body)["pack_sizes"];
      reply(response, 200, {{"id", std::stoll(request.matches[1])}, {"name", "Juice"}, {"pack_sizes", packs_}});
    });
  }
  // Gives a copy taken under the lock, as handlers run on the server's own threads. An unknown or
  // deleted id gives a null value, which the tests read as "no longer stored".
  json record(const std::string& collection, std::int64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = records_[collection].find(id);
    return found == records_[collection].end() ? json() : found->second;
  }
  json packs() {
    std::lock_guard lock(mutex_);
    return packs_;
  }
  // Deletes are refused with 409 while on.
  void refuseDeletes(bool on) {
    std::lock_guard lock(mutex_);
    refuseDeletes_ = on;
  }

  testsupport::LoopbackServer server;

 private:
  static void reply(httplib::Response& response, int status, const json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
  }
  // Guards the counter, the records, the packs and the refusal switch, which the handlers and the
  // test thread both use.
  std::mutex mutex_;
  std::int64_t next_ = 0;
  std::map<std::string, std::map<std::int64_t, json>> records_;
  json packs_ = json::array();
  bool refuseDeletes_ = false;
};

class CatalogueRoundTripTest : public ServicesTest {
 protected:
  CatalogueRoundTripTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    transport = std::make_shared<net::CurlTransport>();
    // The same transport goes to ApiService here and to ConnectivityService below. Both are set
    // before the repository and the state holder are made.
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(backend.server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    connectivity().markReachable();
    repository = std::make_shared<ProductRepository>();  // on the services made for the wire
    notifier = std::make_shared<ProductsNotifier>(repository, nullptr, false);
    // Lets work queued during the set-up finish before a test starts its own.
    loop.runUntilIdle();
  }
  ~CatalogueRoundTripTest() override {
    // Reloads the writes started hold the state holder until their last step: they end before the
    // services they use go.
    const std::weak_ptr<ProductsNotifier> gone = notifier;
    notifier.reset();
    // The weak pointer does not keep the state holder alive, so it expires when the last running
    // step lets go. Only then are the databases drained, and the services end last.
    loop.runUntil([&gone] { return gone.expired(); });
    drainDatabases(loop);
    endServices();
  }

  CatalogueServer backend;
  std::shared_ptr<net::CurlTransport> transport;
  std::shared_ptr<ProductRepository> repository;
  std::shared_ptr<ProductsNotifier> notifier;
};

TEST_F(CatalogueRoundTripTest, AVariantIsCreatedUpdatedWithoutStockAndDeleted) {
  VariantFormValues form{.productId = 5, .name = "Large", .barcode = "77", .costPrice = "2", .sellingPrice = "4.5",
                         .stockQuantity = "9", .attributes = {{"size", "L"}}};
  // The body comes from the same function the editor's rules use, so the typed texts "2", "4.5"
  // and "9" are read as numbers on the way. The await runs the loop until the answer is in.
  const auto made = loop.await(notifier->createVariant(variantCreateBody(form)));
  ASSERT_TRUE(made) << notifier->state().error.value_or("");
  EXPECT_EQ(made->name, "Large");
  EXPECT_EQ(made->stockQuantity, 9);
  // Read from the server's own record rather than from the answer, so it shows what was really
  // sent and stored.
  EXPECT_EQ(backend.record("variants", made->id)["attributes"], (json{{"size", "L"}}));

  form.sellingPrice = "5";
  form.stockQuantity = "0";  // a stale figure on the form never reaches the server
  const auto updated = loop.await(notifier->updateVariant(made->id, variantUpdateBody(form)));
  ASSERT_TRUE(updated) << notifier->state().error.value_or("");
  EXPECT_EQ(updated->sellingPrice, 5);
  // The form said "0", but the update body has no stock key and the server merges, so the 9 from
  // the creation stands.
  EXPECT_EQ(backend.record("variants", made->id)["stock_quantity"], 9.0);

  backend.refuseDeletes(true);
  // The 409 comes back as false with an error in the state, not as an exception.
  EXPECT_FALSE(loop.await(notifier->deleteVariant(made->id)));
  EXPECT_TRUE(notifier->state().error.has_value());
  // The reason outlives a load that clears the shared error before the screen reads it.
  const std::string reason = notifier->lastWriteError();
  EXPECT_FALSE(reason.empty());
  loop.await(notifier->loadUnits());
  EXPECT_EQ(notifier->lastWriteError(), reason);

  backend.refuseDeletes(false);
  EXPECT_TRUE(loop.await(notifier->deleteVariant(made->id)));
  EXPECT_TRUE(backend.record("variants", made->id).is_null());
  // Deleted again (on another device, or after a lost answer), it is gone already: deleted.
  EXPECT_TRUE(loop.await(notifier->deleteVariant(made->id)));
}

TEST_F(CatalogueRoundTripTest, UnitsAndCategoriesRoundTripAndLandOnTheDevice) {
  const json unitBody{{"name", "Carton"}, {"code", "CARTON"}, {"symbol", "ctn"}, {"category", "packaging"},
                      {"conversion_factor", 12}, {"decimal_places", 0}, {"is_base_unit", false}, {"is_active", true}};
  const auto unit = loop.await(notifier->createUnit(unitBody, "unit-form-1"));
  // The server counts from 1, so an id above zero shows that its answer was read.
  ASSERT_TRUE(unit && unit->id && *unit->id > 0) << notifier->state().error.value_or("");
  // Sends one field only; the two checks on the stored record show that it changed and that the
  // code stayed.
  const auto switched = loop.await(notifier->updateUnit(*unit->id, json{{"is_active", false}}, "unit-active-1"));
  ASSERT_TRUE(switched);
  EXPECT_FALSE(switched->isActive);
  EXPECT_EQ(backend.record("units", *unit->id)["is_active"], false);
  EXPECT_EQ(backend.record("units", *unit->id)["code"], "CARTON");

  const auto category = loop.await(notifier->createCategory(json{{"name", "Drinks"}, {"is_active", true}, {"color", "#2563EB"}}, "category-form-1"));
  ASSERT_TRUE(category && category->id) << notifier->state().error.value_or("");
  const auto renamed = loop.await(notifier->updateCategory(*category->id, json{{"name", "Beverages"}}, "category-form-2"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->name, "Beverages");
  // Read straight from the device's database. The test asks for no reload, so the new name must
  // have arrived there through the writes themselves.
  const auto stored = loop.await(LocalDbService::instance().area<LocalCatalogue>().getCategoryModels());
  EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const json& c) { return c.value("name", "") == "Beverages"; }));

  EXPECT_TRUE(loop.await(notifier->deleteUnit(*unit->id, "unit-delete-1")));
  EXPECT_TRUE(loop.await(notifier->deleteCategory(*category->id)));
  // Asks the server as well, since a delete that returns true could otherwise have reached the
  // device alone.
  EXPECT_TRUE(backend.record("units", *unit->id).is_null());
  EXPECT_TRUE(backend.record("categories", *category->id).is_null());
}

TEST_F(CatalogueRoundTripTest, PacksAreSavedWithTheInactiveOnesKept) {
  Product product;
  product.id = 5;
  product.name = "Juice";
  ProductPackSize box;
  box.unitId = 9;
  box.quantity = 12;
  ProductPackSize retired;
  retired.unitId = 10;
  retired.quantity = 6;
  retired.isActive = false;
  // One active and one inactive pack: the drafts made from them hold only the box, so rows[0]
  // below is the box.
  product.packSizes = {box, retired};
  std::vector<PackDraftValues> rows = packDraftsOf(product);
  // Typed with a currency letter and grouping, as a user may write it; it must reach the server as
  // the number 1250.
  rows[0].price = "K 1,250.00";
  const PackSaveResult save = packsToSave(rows, product, "bottles", [](std::int64_t) { return std::string("Box"); });
  ASSERT_FALSE(save.error);
  const Product saved = loop.await(repository->savePackSizes(5, save.packs, "packs-1"));
  const json sent = backend.packs();
  // One row was edited, yet two packs arrive: the box first, then the inactive pack carried over
  // from the product.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["selling_price"], 1250.0);
  EXPECT_EQ(sent[1]["unit_id"], 10);
  EXPECT_EQ(sent[1]["is_active"], false);
  ASSERT_EQ(saved.packSizes.size(), 2u);
  // The server answers with the packs it was sent, so this shows that the inactive mark survives
  // both the writing and the reading.
  EXPECT_FALSE(saved.packSizes[1].isActive);
}

}  // namespace
