// The product detail tabs on the headless tester over the real session, providers and local database,
// against the loopback server: each tab shows the server's product, a refused variant delete is reported
// and the variant stays, a stock-unit change whose answer was lost is not made twice when tried again,
// and the EIS product check offers only the activated registers.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/local_db_service.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/products/product_detail_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Opens the product page over a stub list and works through its tabs while the server answers
// product reads from one shared object, rice. The stock-unit and free-with handlers write their
// result back into rice, so a later read shows the change. A case can disturb the exchange in two
// ways: by holding product reads at the server, or by dropping an answer on its way back after the
// server has acted. The cases then count the requests the server received, which tells a repeated
// read or write from one that was never sent.
std::vector<Route> productDetailTabsTestDetailRoutes() {
  // Each stub page prints its full location, query included, so a case can check which ids the
  // screen passed along.
  auto page = [](const char* path) {
    return Route{.path = path, .builder = [](const router::RouteState& s) { return ui::Text{.text = "page " + s.location}; }};
  };
  // The fixed paths stand ahead of /products/:id, which /products/list fits as well. That route's
  // builder turns the id into a number, and std::stoll would throw on "list".
  return {page("/products/list"), page("/products/variants/create"), page("/products/variants/:id/edit"),
          page("/products/:id/stock-adjustment"),
          Route{.path = "/products/:id", .builder = [](const router::RouteState& s) {
                  return ui::view<ProductDetailScreen>(ProductDetailProps{.productId = std::stoll(s.pathParameters.at("id"))});
                }}};
}

// The rights cover variants, product changes and stock adjustments, but not deleting the product
// itself.
const std::vector<std::string> kRights{"products.change_product", "products.add_productvariant", "products.change_productvariant",
                                       "products.delete_productvariant", "warehouse.add_stockadjustment"};

// Builds the unit both inside the server's product and in the device's unit table, so the two
// describe Piece and Carton with the same ids.
json productDetailTabsTestUnitJson(int id, const char* name, const char* code, const char* category) {
  return {{"id", id}, {"name", name}, {"code", code}, {"category", category}, {"is_active", true}};
}

// Holds the server's side of the product and the switches that disturb it. Handlers run on the
// server's threads while the case runs on its own, so rice and holdReads are shared under mutex,
// and refuseDelete is atomic because its handler takes no lock.
class ProductDetailTabsTest : public LoopbackScreenTest {
 protected:
  explicit ProductDetailTabsTest(bool superuser = false) : LoopbackScreenTest(kRights) {
    // Writes a superuser session with the same rights over the stored entries, before any case
    // opens the page.
    if (superuser) {
      for (const auto& [key, value] : testsupport::storedBusinessSession(kRights, true, true)) keyring.entries[key] = value;
    }
    server.get("/api/products/7/", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex);
      // Returns at once unless reads are held. While it waits the mutex is free, so a case can
      // still change the flag and other handlers can run. A waiting request already counts in
      // requestsTo, which the case with the held read depends on.
      released.wait(lock, [this] { return !holdReads; });
      answer(res, 200, rice);
    });
    // Two lines for the product, one of them with quantity 0, so the stock tab can be seen to
    // leave the empty one out.
    server.get("/api/warehouse/stock-items/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", {{{"id", 1}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"product", 7}, {"quantity_on_hand", 2.5}},
                                     {{"id", 2}, {"warehouse", 2}, {"warehouse_name", "Back room"}, {"product", 7}, {"quantity_on_hand", 0}}}}});
    });
    server.get("/api/products/7/analytics/", [](const httplib::Request& req, httplib::Response& res) {
      // Any period but 30 days gets a 400, so the analytics figures can appear only if the page
      // asks for 30.
      if (req.get_param_value("days") != "30") return answer(res, 400, {{"detail", "days"}});
      // Numbers arrive partly as text ("12", "50"), several fields are absent, and "tracked" is
      // the text "true" instead of a boolean, so the tab is tested on an answer of mixed types.
      answer(res, 200, json::parse(R"({
        "sales": {"revenue": 1500, "units_sold": "12", "gross_profit": -0.01, "gross_margin_percent": 12.5},
        "stock": {"status": "low_stock", "quantity_on_hand": 2.5},
        "batch_summary": {"tracked": "true", "batch_count": 2},
        "sales_trend": [{"date": "2026-03-01", "revenue": 100}, {"date": "2026-03-02", "revenue": "50"}],
        "recent_movements": [{"quantity_before": 5, "quantity_after": 5, "quantity": 2, "movement_type": "stock_in",
                              "warehouse": "Main store"}]})"));
    });
    // An accepted delete answers 204 but leaves rice as it is, so a product read afterwards still
    // lists the variant. The cases therefore check messages and request counts, not the row's
    // disappearance.
    server.del(R"(/api/products/variants/(31|32)/)", [this](const httplib::Request&, httplib::Response& res) {
      if (refuseDelete) return answer(res, 400, {{"detail", "Large has sales."}});
      res.status = 204;
    });
    // The variants stand on the server, as the product read again shows them.
    server.get(R"(/api/products/variants/(31|32)/)", [](const httplib::Request& req, httplib::Response& res) {
      answer(res, 200, {{"id", std::stoi(req.matches[1].str())}, {"product", 7}});
    });
    server.post("/api/products/7/change-stock-unit/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json body = json::parse(req.body);
      rice["unit_details"] = productDetailTabsTestUnitJson(1, "Piece", "PC", "quantity");
      // Multiplies on every request: the first turns 2.5 into 30, and a second with the same body
      // would give 360. A final stock of 30 thus shows that the change was made once. The price in
      // the request is not stored.
      rice["stock_quantity"] = rice["stock_quantity"].get<double>() * body["per_old_unit"].get<double>();
      answer(res, 200, {{"product", rice}});
    });
  }
  ~ProductDetailTabsTest() override {
    // A case that stops early may leave a read waiting at the server. It is released first, while
    // the mutex and the condition variable still exist, so that no handler is left blocked as the
    // screen ends.
    holdProductReads(false);
    endScreen();
  }
  void holdProductReads(bool hold) {
    {
      // The flag changes under the lock so that a handler between testing it and going to sleep
      // cannot miss the change. Notifying after the lock is released lets the woken reads take it
      // straight away, and notify_all is used because several may be waiting.
      std::lock_guard lock(mutex);
      holdReads = hold;
    }
    released.notify_all();
  }

  void open() {
    startRouter(productDetailTabsTestDetailRoutes(), "/products/list");
    // Puts Piece and Carton on the device before the page opens, so the dialog that changes the
    // stock unit has units to offer. The fixture sets up no answer for a list of units.
    tester.loop().await(LocalDbService::instance().area<LocalCatalogue>().insertUnitModels(
        {UnitOfMeasurement::fromJson(productDetailTabsTestUnitJson(1, "Piece", "PC", "quantity")),
         UnitOfMeasurement::fromJson(productDetailTabsTestUnitJson(2, "Carton", "CTN", "packaging"))}));
    async::spawn(pushed(), "push detail");
    ASSERT_TRUE(waitFor(find::text("Basic Information"))) << shownTexts();
  }
  // Spawned instead of awaited by open(), which has to go on pumping frames for the page to
  // appear.
  async::Task<void> pushed() { co_await appRouter->push("/products/7"); }
  void tab(const char* key) {
    tester.tap(find::key(std::string("product-tab-") + key));
    pumpFor(std::chrono::milliseconds(100));
  }
  // The variants tab over a transport that loses the answers the case asks it to, deletes taken.
  std::shared_ptr<testsupport::LosingTransport> openVariantsLosingAnswers() {
    // The losing transport wraps the fixture's own and must be in place before open(), so that the
    // page's requests pass through it. The base URL is set again after the service is reset.
    // Deletes are accepted here, so a lost answer always belongs to a delete the server did take.
    auto losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    refuseDelete = false;
    open();
    tab("variants");
    return losing;
  }
  // Deletes the variant `id` from its row, the delete's answer lost on its way back.
  void deleteVariantLosingItsAnswer(testsupport::LosingTransport& losing, const std::string& id, const std::string& name) {
    tester.tap(find::key("variant-delete-" + id));
    ASSERT_TRUE(waitFor(find::text("Delete Variant: " + name))) << shownTexts();
    pumpFor(std::chrono::milliseconds(150));
    // Armed only once the dialog is up and just before the confirming tap, so that the answer lost
    // is the delete's and not that of a read sent earlier.
    losing.losesNext = 1;
    tester.tap(find::key("variant-delete-confirm"));
  }
  // Filters by method because one path can serve several: the product's path takes both GET and
  // PATCH.
  std::size_t sent(const std::string& method, const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo(path)) count += request.method == method ? 1 : 0;
    return count;
  }

  std::mutex mutex;
  std::condition_variable released;
  bool holdReads = false;  // a read of the product waits at the server until released
  // The values are picked so that each tab has something to work out: a price of 120 over a cost
  // of 60, a fractional stock of 2.5 above both limits of 1, a length without the other sides, and
  // one variant with stock and one without.
  json rice{{"id", 7},
            {"name", "Rice"},
            {"barcode", "6001"},
            {"selling_price", 120},
            {"cost_price", 60},
            {"tax_rate", 16.5},
            {"stock_quantity", 2.5},
            {"low_stock_threshold", 1},
            {"reorder_point", 1},
            {"track_inventory", true},
            {"is_active", true},
            {"unit_details", productDetailTabsTestUnitJson(2, "Carton", "CTN", "packaging")},
            {"category_details", {{"id", 3}, {"name", "Grains"}}},
            {"length", 10},
            {"created_at", "2026-03-04T09:05:00Z"},
            {"variants", {{{"id", 31}, {"product", 7}, {"name", "Large"}, {"attributes", {{"size", "L"}}}, {"selling_price", 150},
                           {"stock_quantity", 3.456}},
                          {{"id", 32}, {"product", 7}, {"name", "Small"}, {"selling_price", 90}, {"stock_quantity", 0}}}}};
  // Starts as true, so a case that wants a delete to go through has to clear it first.
  std::atomic<bool> refuseDelete{true};
};

TEST_F(ProductDetailTabsTest, EveryTabShowsTheServersProduct) {
  open();
  // The profit is 120 - 60 = 60, half of the price. The dimensions come from the length alone.
  for (const char* text : {"Grains", "Carton", "Active", "16.50%", "MK 60.00 (50.0%)", "10.0 - 0.0 - 0.0 cm", "2026-03-04 09:05"}) {
    EXPECT_TRUE(tester.exists(find::text(text))) << text << ": " << shownTexts();
  }

  tab("stock");
  EXPECT_TRUE(tester.exists(find::text("2.50 CTN")));
  EXPECT_TRUE(tester.exists(find::text("MK 150.00")));  // 2.5 x 60
  ASSERT_TRUE(waitFor(find::text("By warehouse"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Main store")));
  EXPECT_FALSE(tester.exists(find::text("Back room"))) << "a line of 0 is left out";
  EXPECT_TRUE(tester.exists(find::key("stock-tab-adjust")));

  tab("variants");
  EXPECT_TRUE(tester.exists(find::text("size: L")));
  EXPECT_TRUE(tester.exists(find::text("Stock: 3.456")));
  EXPECT_TRUE(tester.exists(find::text("Stock: 0")));
  tester.tap(find::key("variant-edit-31"));
  // Both variant pages must be handed product_id=7. After each pop, frames are pumped and a key of
  // the product page is awaited before the next tap, so the tap does not land during the page
  // change.
  ASSERT_TRUE(waitFor(find::text("page /products/variants/31/edit?product_id=7"))) << shownTexts();
  appRouter->pop();
  pumpFor(std::chrono::milliseconds(400));
  ASSERT_TRUE(waitFor(find::key("variants-add")));
  tester.tap(find::key("variants-add"));
  ASSERT_TRUE(waitFor(find::text("page /products/variants/create?product_id=7"))) << shownTexts();
  appRouter->pop();
  pumpFor(std::chrono::milliseconds(400));
  ASSERT_TRUE(waitFor(find::key("product-tab-units")));

  tab("units");
  EXPECT_TRUE(tester.exists(find::key("packs-note")));
  EXPECT_TRUE(tester.exists(find::text("No packs yet. If you also buy, move or sell Rice in a larger pack, add it here and say how many cartons it holds.")));
  EXPECT_TRUE(tester.exists(find::text("Add a pack")));

  tab("analytics");
  ASSERT_TRUE(waitFor(find::text("Stock position"))) << shownTexts();
  // The "12" was sent as text. No quantity in the answer is 0, so "0.000" stands for one that is
  // absent. The movement goes from 5 to 5, which counts as inbound and gives "+2.000", and "Stock
  // movement" is the screen's own wording, as the answer has no such text.
  for (const char* text : {"MK 1,500.00", "12", "12.50%", "Low Stock", "2.500", "0.000", "2026-03-02", "Stock In", "Main store - Stock movement",
                           "+2.000"}) {
    EXPECT_TRUE(tester.exists(find::text(text))) << text << ": " << shownTexts();
  }
  EXPECT_FALSE(tester.exists(find::text("Pharmacy batches"))) << "a text \"true\" does not count as tracked";
  EXPECT_FALSE(tester.exists(find::text("No completed sales in this period.")));
}

TEST_F(ProductDetailTabsTest, ARefusedVariantDeleteIsReportedAndTheVariantStays) {
  open();
  tab("variants");
  // Used for both tries, and each waits for the row's button again, so the second also shows that
  // the variant can still be deleted after the refusal.
  const auto deleteLarge = [&] {
    ASSERT_TRUE(waitFor(find::key("variant-delete-31"))) << shownTexts();
    tester.tap(find::key("variant-delete-31"));
    ASSERT_TRUE(waitFor(find::text("Delete Variant: Large"))) << shownTexts();
    pumpFor(std::chrono::milliseconds(150));
    tester.tap(find::key("variant-delete-confirm"));
  };
  deleteLarge();
  // Waits for the request before the message, so a failure tells a delete that was never sent from
  // a refusal that was not shown.
  ASSERT_TRUE(pumpUntil([&] { return sent("DELETE", "/api/products/variants/31/") == 1; })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("The variant could not be deleted: Large has sales."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("size: L")));
  refuseDelete = false;
  pumpFor(std::chrono::milliseconds(300));
  deleteLarge();
  ASSERT_TRUE(pumpUntil([&] { return sent("DELETE", "/api/products/variants/31/") == 2; })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Variant deleted successfully"))) << shownTexts();
  EXPECT_EQ(sent("DELETE", "/api/products/variants/31/"), 2u);
}

// A variant delete whose answer was lost may have been made: the page says so, never that it failed, and
// reads the product again.
TEST_F(ProductDetailTabsTest, AVariantDeleteWhoseAnswerWasLostSaysItMayHaveBeenMadeAndReadsAgain) {
  const auto losing = openVariantsLosingAnswers();
  ASSERT_TRUE(waitFor(find::key("variant-delete-31"))) << shownTexts();
  // Taken before the delete, so the reads made while the page opened do not count as the read that
  // must follow it.
  const std::size_t reads = server.requestsTo("/api/products/7/").size();
  // The helper's own ASSERTs only return from the helper; this wrapper is what stops the case when
  // one of them fails.
  ASSERT_NO_FATAL_FAILURE(deleteVariantLosingItsAnswer(*losing, "31", "Large"));
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("could not be deleted")));
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/products/7/").size() > reads; })) << "the product was not read again";
}

// A second delete whose answer was lost while the product read asked for by the first is still on its way:
// that read may have been answered before the second delete, so the product is read once more after it.
TEST_F(ProductDetailTabsTest, AReadAskedForWhileTheLastOneRunsIsMadeWhenThatOneEnds) {
  const auto losing = openVariantsLosingAnswers();
  const auto deleteLost = [&](const std::string& id, const std::string& name) {
    ASSERT_TRUE(waitFor(find::key("variant-delete-" + id))) << shownTexts();
    ASSERT_NO_FATAL_FAILURE(deleteVariantLosingItsAnswer(*losing, id, name));
    ASSERT_TRUE(pumpUntil([&] { return sent("DELETE", "/api/products/variants/" + id + "/") == 1; })) << shownTexts();
  };
  // The opening reads must be over before reads are held and the baseline is taken. One still
  // running could be held in place of the read that the first delete asks for.
  ASSERT_TRUE(settle());
  holdProductReads(true);
  const std::size_t before = server.requestsTo("/api/products/7/").size();
  ASSERT_NO_FATAL_FAILURE(deleteLost("31", "Large"));
  // The first delete's read has reached the server and waits there, so the second delete happens
  // while that read is still unanswered.
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/products/7/").size() == before + 1; })) << "the first delete read nothing";
  ASSERT_NO_FATAL_FAILURE(deleteLost("32", "Small"));
  ASSERT_TRUE(settle(1));
  // Counted while the first read is still held, so any higher count below is a read made after the
  // release.
  const std::size_t held = server.requestsTo("/api/products/7/").size();
  holdProductReads(false);
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/products/7/").size() > held; }))
      << "the product was not read again after the second delete";
}

TEST_F(ProductDetailTabsTest, AStockUnitChangeWhoseAnswerWasLostIsMadeOnceWhenTriedAgain) {
  auto losing = std::make_shared<testsupport::LosingTransport>(transport);
  ApiService::reset(losing);
  ApiEndpoints::setBaseUrl(server.url());
  open();
  tab("units");
  tester.tap(find::key("packs-change-unit"));
  ASSERT_TRUE(waitFor(find::key("stock-unit-choice"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(150));
  tester.tap(find::key("stock-unit-choice").first());
  ASSERT_TRUE(waitFor(find::text("Piece"))) << shownTexts();
  tester.tap(find::text("Piece").last());
  pumpFor(std::chrono::milliseconds(50));
  tester.enterText(find::key("stock-unit-how-many"), "12");
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("- 2.5 cartons in stock become 30 pieces, in every warehouse."))) << shownTexts();
  // The dialog suggests the old price shared out over the new units: 120 / 12 = 10.00. The text is
  // read from the editable part inside the keyed field.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("stock-unit-price"))).textContent(), "10.00");

  // "12,50" is no amount where "," groups thousands: refused, nothing sent.
  tester.enterText(find::key("stock-unit-price"), "12,50");
  tester.tap(find::key("stock-unit-save"));
  ASSERT_TRUE(waitFor(find::text("The price \"12,50\" is not an amount."))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/products/7/change-stock-unit/"), 0u);
  // An amount with the currency in front is accepted and is sent as the plain number 10.0, as the
  // request body below shows.
  tester.enterText(find::key("stock-unit-price"), "MK 10.00");

  losing->losesNext = 1;  // the server makes the change; its answer never arrives
  tester.tap(find::key("stock-unit-save"));
  ASSERT_TRUE(waitFor(find::key("stock-unit-error"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/products/7/change-stock-unit/"), 1u);
  // By now the server already counts rice in pieces. Trying again must notice this and report
  // success without another POST, which would multiply the stock by 12 a second time.
  tester.tap(find::key("stock-unit-save"));
  ASSERT_TRUE(waitFor(find::text("Rice is now counted in Piece"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/products/7/change-stock-unit/"), 1u) << "the second try found the change made";
  const auto posts = server.requestsTo("/api/products/7/change-stock-unit/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), (json{{"unit_id", 1}, {"per_old_unit", 12.0}, {"selling_price", 10.0}}));
  EXPECT_TRUE(waitFor(find::text("Stock of Rice is kept in pieces in every warehouse, so nothing ever rounds. Each warehouse can still "
                                 "show and enter it in a pack below.")))
      << shownTexts();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(rice["stock_quantity"], 30.0);
  }
}

TEST_F(ProductDetailTabsTest, RemovingAFreeWithProductSavesTheRestOfTheListAndARefusalPutsItBack) {
  {
    // Changed before the page opens, so its first read carries the list. Product 43 has no entry
    // in the details, which is why the card has to fall back to its number.
    std::lock_guard lock(mutex);
    rice["free_with"] = {41, 42, 43};
    rice["free_with_details"] = {{{"id", 41}, {"name", "Chicken curry"}}, {{"id", 42}, {"name", "Beef stew"}}};
  }
  // The card shows for a business with the bar module alone.
  server.get("/api/tenant-config/business-modules/active/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json::array({{{"key", "bar"}, {"name", "Bar"}, {"is_enabled", true}}}));
  });
  // Shared with the handler by value, so the flag lives as long as the handler does, even once the
  // case's own variables are gone.
  auto refuse = std::make_shared<std::atomic<bool>>(true);
  server.patch("/api/products/7/", [this, refuse](const httplib::Request& req, httplib::Response& res) {
    // exchange returns the old value and clears the flag in one step, so exactly the first PATCH
    // is refused.
    if (refuse->exchange(false)) return answer(res, 400, {{"detail", "Not allowed"}});
    std::lock_guard lock(mutex);
    (void)req;
    // Keeps less than the page sends (42 and 43), so the card can lose product 43 only by taking
    // over the server's answer and not by keeping its own edited list.
    rice["free_with"] = {42};  // the server keeps only what it knows
    rice["free_with_details"] = {{{"id", 42}, {"name", "Beef stew"}}};
    answer(res, 200, rice);
  });
  open();
  tab("stock");
  ASSERT_TRUE(waitFor(find::text("Chicken curry"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Beef stew")));
  EXPECT_TRUE(tester.exists(find::text("Product 43"))) << "a product the details do not name";
  tester.tap(find::tooltip("Remove Chicken curry"));
  // Either wording will do here; what counts is that the refusal is reported before the restored
  // entry is looked for.
  ASSERT_TRUE(pumpUntil([&] {
    return tester.exists(find::textContaining("Failed to update product")) || tester.exists(find::textContaining("Not allowed"));
  })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Chicken curry"))) << "the refused change is put back" << shownTexts();
  tester.tap(find::tooltip("Remove Chicken curry"));
  ASSERT_TRUE(pumpUntil([&] { return sent("PATCH", "/api/products/7/") == 2; })) << shownTexts();
  json lastPatch;
  // The product's path also receives reads, so only PATCH bodies are parsed, and the last one kept
  // is the accepted try.
  for (const auto& request : server.requestsTo("/api/products/7/")) {
    if (request.method == "PATCH") lastPatch = json::parse(request.body);
  }
  // The refusal restored 41, 42 and 43, so the second try again removes 41 alone. Product 43 is
  // sent along although the page has no name for it.
  EXPECT_EQ(lastPatch["free_with"], (json{42, 43}));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Chicken curry")) && !tester.exists(find::text("Product 43")); }))
      << "the server's answer replaces the card's list" << shownTexts();
}

// Runs the product check with as many activated registers as the parameter says, in a superuser
// session with the EIS integration enabled.
class EisCheckTest : public ProductDetailTabsTest, public ::testing::WithParamInterface<int> {
 protected:
  EisCheckTest() : ProductDetailTabsTest(true) {
    server.get("/api/tenant-config/integrations/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", {{{"id", 1}, {"name", "MRA EIS"}, {"provider_key", "mra_eis"}, {"integration_type", "tax_authority"},
                                      {"is_enabled", true}, {"config", {{"environment", "sandbox"}}}}}}});
    });
    server.get("/api/pos-sessions/registers/", [](const httplib::Request&, httplib::Response& res) {
      // This register is active and enabled but has no credentials, so it must not be offered
      // whatever the parameter. It comes first in the list, ahead of those that should appear.
      json registers = {{{"id", 5}, {"name", "Enabled, no credentials"}, {"is_active", true}, {"mra_eis_enabled", true}}};
      // Adds registers with ids 1 to the parameter, and none for 0. GetParam is static, so the
      // handler can call it without capturing the fixture.
      for (int i = 1; i <= GetParam(); ++i) {
        registers.push_back({{"id", i}, {"name", "Till " + std::to_string(i)}, {"is_active", true}, {"mra_eis_enabled", true},
                             {"mra_eis_has_credentials", true}, {"branch_name", "Town"}, {"mra_eis_site_id", "12"}});
      }
      answer(res, 200, {{"count", registers.size()}, {"next", nullptr}, {"results", registers}});
    });
    server.post("/api/products/7/mra-eis-product-status/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"hs_code", "1006.30"}});
    });
  }
};

TEST_P(EisCheckTest, OnlyActivatedRegistersAreOfferedAndTheChosenOneChecksTheProduct) {
  open();
  ASSERT_TRUE(waitFor(find::key("product-detail-eis"))) << shownTexts();
  tester.tap(find::key("product-detail-eis"));
  ASSERT_TRUE(waitFor(find::text("Select EIS register"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(tester.exists(find::text("Enabled, no credentials")));
  // With nothing to choose, the dialog explains why and can only be cancelled here; no check may
  // reach the server.
  if (GetParam() == 0) {
    EXPECT_TRUE(waitFor(find::text("No activated EIS register was found. Activate a register from Settings > Registers first.")));
    tester.tap(find::key("eis-register-cancel"));
    pumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(sent("POST", "/api/products/7/mra-eis-product-status/"), 0u);
    return;
  }
  // The last register is tapped. With two of them this is Till 2, so a register_id of 2 in the
  // request shows that the choice was followed and not simply the first entry. With one, the
  // dialog still asks.
  const std::string last = "Till " + std::to_string(GetParam());
  ASSERT_TRUE(waitFor(find::text(last))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Town \u2022 Site 12").first()));
  tester.tap(find::text(last));
  ASSERT_TRUE(waitFor(find::text("MRA EIS product check completed. HS Code: 1006.30"))) << shownTexts();
  const auto posts = server.requestsTo("/api/products/7/mra-eis-product-status/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), (json{{"register_id", GetParam()}}));
}

// None, one and several are the three situations the dialog has to handle; the generated names
// read "0Activated", "1Activated" and "2Activated".
INSTANTIATE_TEST_SUITE_P(Registers, EisCheckTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Activated"; });

}  // namespace
