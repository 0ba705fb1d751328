// The product form on the headless tester over the real session, local database and providers, against
// the loopback server, which keeps the products it is sent: the wizard creates a taxable product with the
// price typed before tax and a variant added from the review; an edit starts from the server's copy and
// sends only what the user changed, in the rail and in the pill layout; the accounts block lists the
// server's accounts, or says that they could not be loaded; a tax profile no longer active leaves the
// saved rate shown and stored; a tax rate quick-added again after a lost answer goes under its dialog's key.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/local_db_service.hpp"
#include "screens/products/product_form_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> formRoutes() {
  return {Route{.path = "/products/create", .builder = [](const router::RouteState&) { return ui::view<ProductFormScreen>(); }},
          Route{.path = "/products/:id/edit",
                .builder = [](const router::RouteState& s) {
                  return ui::view<ProductFormScreen>(ProductFormProps{.productId = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

const json kJuice{{"id", 7},          {"name", "Juice"},      {"selling_price", 1.17}, {"cost_price", 0.5},
                  {"tax_rate", 16.5}, {"is_taxable", true},   {"tags", json::array()}, {"sales_account", 900},
                  {"stock_quantity", 4}, {"track_inventory", true}};

class ProductFormLoopbackTest : public LoopbackScreenTest {
 protected:
  ProductFormLoopbackTest() : LoopbackScreenTest({"products.add_product", "products.change_product"}) {
    PriceFormatter::configure();
    products[7] = kJuice;
    products[8] = json{{"id", 8},          {"name", "Soda"},     {"selling_price", 10.7}, {"cost_price", 5},
                       {"tax_rate", 7},    {"is_taxable", true}, {"tax_configuration_id", 99}, {"tags", json::array()}};
    server.get("/api/tenant-config/tax-rates/active/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json rates = json::array({{{"id", 1}, {"name", "VAT"}, {"rate", 16.5}, {"is_default", true}, {"is_active", true}}});
      for (const auto& [key, rate] : taxRates) rates.push_back(rate);
      answer(res, 200, rates);
    });
    // Tax rates added from the form: one per idempotency key, however often it is sent.
    server.post("/api/tenant-config/tax-rates/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      taxRateKeys.push_back(key);
      if (!taxRates.contains(key)) {
        json rate = json::parse(req.body);
        rate["id"] = 60 + static_cast<int>(taxRates.size());
        taxRates[key] = rate;
      }
      if (std::exchange(loseNextTaxRate, false)) return testsupport::loseAnswer(res);
      answer(res, 201, taxRates[key]);
    });
    server.get("/api/products/units/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}});
    });
    server.get("/api/products/categories/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}});
    });
    server.get("/api/accounting/accounts/", [this](const httplib::Request& req, httplib::Response& res) {
      if (accountsFail || req.get_param_value("is_active") != "true") return answer(res, 500, {{"detail", "Ledger closed"}});
      answer(res, 200, {{"count", 4}, {"next", nullptr},
                        {"results", json::array({{{"id", 2}, {"code", "4100"}, {"name", "Service income"}, {"account_type", "income"}},
                                                 {{"id", 1}, {"code", "4000"}, {"name", "Sales"}, {"account_type", "income"}},
                                                 {{"id", 3}, {"code", "5000"}, {"name", "Cost of goods sold"}, {"account_type", "expense"}},
                                                 {{"id", 4}, {"code", "1200"}, {"name", "Inventory"}, {"account_type", "asset"}}})}});
    });
    // The server keeps what it is sent: a price typed before tax is stored with its tax.
    server.post("/api/products/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json product = json::parse(req.body);
      sent.push_back(product);
      if (std::exchange(failNextProduct, false)) return answer(res, 500, {{"detail", "Server error"}});
      if (product.value("selling_price_excludes_tax", false)) {
        product["selling_price"] = product["selling_price"].get<double>() * (1 + product["tax_rate"].get<double>() / 100);
      }
      product.erase("selling_price_excludes_tax");
      product["id"] = 300;
      products[300] = product;
      answer(res, 201, product);
    });
    server.get(R"(/api/products/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const auto found = products.find(std::stoll(req.matches[1]));
      if (found == products.end()) return answer(res, 404, {{"detail", "Not found."}});
      answer(res, 200, found->second);
    });
    server.patch(R"(/api/products/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json change = json::parse(req.body);
      sent.push_back(change);
      const int failure = std::exchange(failNextEdit, 0);
      if (failure == 409) return answer(res, 409, {{"detail", "Changed on another device."}});
      if (failure == 400) return answer(res, 400, {{"name", {"Not allowed."}}});
      json& product = products[std::stoll(req.matches[1])];
      for (const auto& [key, value] : change.items()) product[key] = value;
      if (failure == 500) return answer(res, 500, {{"detail", "Server error"}});
      answer(res, 200, product);
    });
    // One variant per key; with `failNextVariant` the next one is recorded and answered with a 500.
    server.post("/api/products/variants/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json variant = json::parse(req.body);
      sent.push_back(variant);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      variantKeys.push_back(key);
      variant["id"] = 51 + static_cast<int>(variantsByKey.size());
      const auto made = variantsByKey.try_emplace(key, variant).first;
      if (std::exchange(failNextVariant, false)) return answer(res, 500, {{"detail", "Server error"}});
      answer(res, 201, made->second);
    });
  }
  ~ProductFormLoopbackTest() override { endScreen(); }

  void open(const std::string& location) {
    if (!appRouter) startRouter(formRoutes(), "/home");
    async::spawn(appRouter->push(location), "push");
    pumpFor(std::chrono::milliseconds(50));
  }
  void tapAndPump(const ui::testing::Finder& finder) {
    tester.tap(finder);
    pumpFor(std::chrono::milliseconds(50));
  }
  std::string textOf(const std::string& key) {
    return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent();
  }
  json lastSent() {
    std::lock_guard lock(mutex);
    return sent.empty() ? json() : sent.back();
  }
  json stored(std::int64_t id) {
    std::lock_guard lock(mutex);
    return products[id];
  }
  // Saves the edit and waits until the page has closed.
  void saveEdit() {
    tester.tap(find::text("Save changes"));
    ASSERT_TRUE(waitFor(find::text("Product updated successfully"))) << shownTexts();
    ASSERT_TRUE(formClosed());
  }
  bool formClosed() {
    return pumpUntil([&] { return !tester.exists(find::type<ProductFormScreen>()); });
  }

  std::mutex mutex;
  std::map<std::int64_t, json> products;
  std::vector<json> sent;
  std::atomic<bool> accountsFail = false;
  std::map<std::string, json> taxRates;  // by idempotency key
  std::vector<std::string> taxRateKeys;  // of every tax rate create received
  bool loseNextTaxRate = false;          // the next tax rate create is recorded and its answer lost
  bool failNextProduct = false;          // the next product create is answered with a 500
  std::map<std::string, json> variantsByKey;
  std::vector<std::string> variantKeys;  // of every variant create received
  bool failNextVariant = false;
  int failNextEdit = 0;  // the status the next product edit is answered with (a 500 after recording it)
};

TEST_F(ProductFormLoopbackTest, TheWizardCreatesATaxableProductWithThePriceTypedBeforeTaxAndAVariant) {
  tester.setWindowSize({1280, 1600});  // each step whole on the screen
  open("/products/create");
  ASSERT_TRUE(waitFor(find::text("Step 1 of 5: Details"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("What is it called and where does it belong?")));
  EXPECT_FALSE(tester.exists(find::key("wizard-back"))) << "no way back from the first step";
  tester.enterText(find::key("product-name"), "Tea");
  tapAndPump(find::key("step-Stock"));  // two steps ahead before reaching them: not a target
  EXPECT_TRUE(tester.exists(find::text("Step 1 of 5: Details")));
  tapAndPump(find::text("Next"));
  ASSERT_TRUE(tester.exists(find::text("Step 2 of 5: Price")));

  tester.enterText(find::key("product-cost"), "60");
  tester.enterText(find::key("product-price"), "100");
  tapAndPump(find::key("product-taxable"));
  pumpFor(std::chrono::milliseconds(50));  // the default profile applies after the frame
  // Typed as what customers pay, the price stays that: the price before tax is worked out from it.
  EXPECT_TRUE(tester.exists(find::text("Selling price with tax *"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("VAT (16.50%)")));
  EXPECT_TRUE(tester.exists(find::text("Customer/POS price: MK 100.00 including MK 14.16 tax. Price before tax: MK 85.84.")))
      << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Profit margin: MK 25.84 (30.1%)")));
  // Switched to a price before tax, the same figure has the tax added.
  tapAndPump(find::key("product-price-includes-tax"));
  EXPECT_TRUE(tester.exists(find::text("Selling price before tax *"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Customer/POS price: MK 116.50 including MK 16.50 tax."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Profit margin: MK 40.00 (40.0%)")));
  tapAndPump(find::text("Next"));
  ASSERT_TRUE(tester.exists(find::text("Step 3 of 5: Stock")));
  tester.enterText(find::key("product-opening-stock"), "-3");
  tapAndPump(find::text("Next"));
  EXPECT_TRUE(tester.exists(find::text("Opening stock cannot be negative.")));
  EXPECT_TRUE(tester.exists(find::text("Value cannot be negative")));
  tester.enterText(find::key("product-opening-stock"), "5");
  tapAndPump(find::text("Next"));
  tapAndPump(find::key("wizard-next"));  // "Review" on the photos step
  ASSERT_TRUE(tester.exists(find::text("Step 5 of 5: Review")));
  EXPECT_TRUE(tester.exists(find::text("MK 116.50 with tax (MK 100.00 before tax)"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("VAT")));
  EXPECT_FALSE(tester.exists(find::textContaining("Opening stock is 0")));

  // A variant from the review's more options: a blank name is refused, empty prices are 0.
  tapAndPump(find::text("Sizes, colours & other variants"));
  EXPECT_TRUE(tester.exists(find::text("Optional - add it now or later")));
  EXPECT_FALSE(tester.exists(find::key("wizard-create")));
  tapAndPump(find::key("product-has-variants"));
  tapAndPump(find::text("Add a variant"));
  tester.enterText(find::key("variant-sheet-name"), "   ");
  tapAndPump(find::key("variant-sheet-add"));
  EXPECT_TRUE(tester.exists(find::text("Variant name is required.")));
  tester.enterText(find::key("variant-sheet-name"), "Large");
  tapAndPump(find::key("variant-sheet-add"));
  ASSERT_TRUE(tester.exists(find::text("Large")));
  EXPECT_TRUE(tester.exists(find::text("MK 0.00")));
  tapAndPump(find::text("Back to review"));
  ASSERT_TRUE(tester.exists(find::text("Step 5 of 5: Review")));

  tester.tap(find::text("Create product"));
  ASSERT_TRUE(formClosed()) << shownTexts();
  const json variant = lastSent();
  EXPECT_EQ(variant["name"], "Large");
  EXPECT_EQ(variant["product"], 300);
  EXPECT_EQ(variant["selling_price"], 0.0);
  const json product = stored(300);
  EXPECT_NEAR(product["selling_price"].get<double>(), 116.5, 1e-9) << "stored with its tax";
  std::lock_guard lock(mutex);
  ASSERT_GE(sent.size(), 2u);
  const json& created = sent.front();
  EXPECT_EQ(created["selling_price"], 100.0);
  EXPECT_EQ(created["selling_price_excludes_tax"], true);
  EXPECT_EQ(created["is_taxable"], true);
  EXPECT_EQ(created["tax_rate"], 16.5);
  EXPECT_EQ(created["tax_configuration_id"], 1);
  EXPECT_EQ(created["stock_quantity"], 5.0);
  EXPECT_EQ(created["has_variants"], true);
}

// A new product answered with a 500 (the server may have recorded it): the form stays with what was typed
// and says so; created again, the same product goes under the first key.
TEST_F(ProductFormLoopbackTest, ANewProductWhoseOutcomeIsUnknownIsCreatedAgainUnderItsKey) {
  tester.setWindowSize({1280, 1600});
  failNextProduct = true;
  open("/products/create");
  ASSERT_TRUE(waitFor(find::text("Step 1 of 5: Details"))) << shownTexts();
  tester.enterText(find::key("product-name"), "Tea");
  tapAndPump(find::text("Next"));
  tester.enterText(find::key("product-cost"), "60");
  tester.enterText(find::key("product-price"), "100");
  for (int step = 0; step < 2; ++step) tapAndPump(find::text("Next"));
  tapAndPump(find::key("wizard-next"));
  ASSERT_TRUE(tester.exists(find::text("Step 5 of 5: Review"))) << shownTexts();

  tester.tap(find::key("wizard-create"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::type<ProductFormScreen>()));
  EXPECT_EQ(tester.view<ProductFormScreen>().values().name, "Tea");
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("wizard-create")); }));  // the message over it gone
  tester.tap(find::key("wizard-create"));
  ASSERT_TRUE(formClosed()) << shownTexts();
  const auto posts = server.requestsTo("/api/products/");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[0].header("X-Idempotency-Key")) << "the same product went under a new key";
  EXPECT_EQ(json::parse(posts[1].body), json::parse(posts[0].body));
}

// Each new variant row is created under a key of its own: two rows alike, the first answered with a 500
// after the server recorded it, are still two variants.
TEST_F(ProductFormLoopbackTest, EachNewVariantRowGoesUnderAKeyOfItsOwn) {
  failNextVariant = true;
  open("/products/7/edit");
  ASSERT_TRUE(waitFor(find::key("product-name"))) << shownTexts();
  tapAndPump(find::key("section-Variants"));
  tapAndPump(find::key("product-has-variants"));
  for (int row = 0; row < 2; ++row) {
    tapAndPump(row == 0 ? find::text("Add a variant") : find::key("variant-add"));
    ASSERT_TRUE(waitFor(find::key("variant-sheet-name"))) << shownTexts();
    tester.enterText(find::key("variant-sheet-name"), "Large");
    tapAndPump(find::key("variant-sheet-add"));
    ASSERT_TRUE(waitFor(find::key("variant-row-" + std::to_string(row)))) << shownTexts();
  }
  tester.tap(find::text("Save changes"));
  ASSERT_TRUE(waitFor(find::text("Product saved, but 1 variant change needs attention."))) << shownTexts();
  std::lock_guard lock(mutex);
  ASSERT_EQ(variantKeys.size(), 2u);
  EXPECT_FALSE(variantKeys[0].empty());
  EXPECT_FALSE(variantKeys[1].empty());
  EXPECT_NE(variantKeys[0], variantKeys[1]);
  ASSERT_EQ(variantsByKey.size(), 2u);
  for (const auto& [key, variant] : variantsByKey) {
    EXPECT_EQ(variant["name"], "Large");
    EXPECT_EQ(variant["product"], 7);
  }
}

// An edit that fails keeps what was typed. Answered with a 500 (the server may have recorded it) the form
// says so, the catalogue is read again and the same change saved again goes under the same key; after a 409
// the catalogue is read again too; after a 4xx the corrected change goes under a new key.
TEST_F(ProductFormLoopbackTest, AFailedEditKeepsItsInputRereadsWhenStaleAndRetriesUnderTheRightKey) {
  struct Case {
    int status;
    std::string shown;
    bool reread;
    bool sameKey;
  };
  const std::vector<Case> cases{{500, "It may have been recorded - check the list before trying again", true, true},
                                {409, "Changed on another device.", true, false},
                                {400, "Not allowed.", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    failNextEdit = c.status;
    open("/products/7/edit");
    ASSERT_TRUE(waitFor(find::key("product-name"))) << shownTexts();
    tester.enterText(find::key("product-name"), "Orange juice");
    // The catalogue's read again: its categories come from the server.
    auto reads = [&] {
      std::size_t gets = 0;
      for (const auto& request : server.requestsTo("/api/products/categories/")) gets += request.method == "GET";
      return gets;
    };
    pumpFor(std::chrono::milliseconds(200));
    const std::size_t readsBefore = reads();
    tester.tap(find::text("Save changes"));
    ASSERT_TRUE(waitFor(find::textContaining(c.shown))) << shownTexts();
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(tester.exists(find::type<ProductFormScreen>()));
    EXPECT_EQ(tester.view<ProductFormScreen>().values().name, "Orange juice");
    if (c.reread) pumpUntil([&] { return reads() > readsBefore; });
    EXPECT_EQ(reads() > readsBefore, c.reread) << "the catalogue read again";

    if (!c.sameKey) tester.enterText(find::key("product-name"), "Orange juice, fresh");
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::text("Save changes")); }));
    saveEdit();
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo("/api/products/7/")) {
      if (request.method == "PATCH") keys.push_back(request.header("X-Idempotency-Key"));
    }
    ASSERT_GE(keys.size(), 2u);
    const std::string& first = keys[keys.size() - 2];
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(keys.back() == first, c.sameKey) << first << " / " << keys.back();
    EXPECT_EQ(stored(7)["name"], c.sameKey ? "Orange juice" : "Orange juice, fresh");
    products[7] = kJuice;
  }
}

TEST_F(ProductFormLoopbackTest, AnUntouchedEditKeepsTheStoredPriceInTheRailAndInThePills) {
  for (const double width : {1280.0, 1199.0}) {
    tester.setWindowSize({width, 720});
    open("/products/7/edit");
    ASSERT_TRUE(waitFor(find::key("product-name"))) << shownTexts();
    EXPECT_EQ(tester.exists(find::key("section-rail")), width >= 1200) << width;
    EXPECT_EQ(tester.exists(find::key("section-pills")), width < 1200) << width;
    tapAndPump(find::key("section-Pricing"));
    EXPECT_EQ(textOf("product-price"), "1.17") << "the price customers pay, with its 16.5 % tax";
    saveEdit();
    EXPECT_EQ(lastSent(), json::object()) << width;
    EXPECT_EQ(stored(7)["selling_price"], 1.17) << width;
  }
}

TEST_F(ProductFormLoopbackTest, AnEditStartsFromTheServersCopyAndSendsTheNameAlone) {
  accountsFail = true;
  startRouter(formRoutes(), "/home");
  json older = kJuice;
  older["name"] = "Juice (the device's older copy)";
  std::vector<json> local{older};
  tester.loop().await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(local));
  open("/products/7/edit");
  ASSERT_TRUE(waitFor(find::key("product-name"))) << shownTexts();
  EXPECT_EQ(textOf("product-name"), "Juice");
  EXPECT_TRUE(tester.exists(find::text("Edit Product")));

  tapAndPump(find::key("section-Inventory"));
  ASSERT_TRUE(waitFor(find::text("Could not load the accounts. Ledger closed."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Ledger closed")));
  EXPECT_TRUE(tester.exists(find::text("To adjust stock quantities, use the Stock Adjustment option from the product detail page.")));
  EXPECT_TRUE(tester.exists(find::text("Current stock")));

  tapAndPump(find::key("section-Basics"));
  tester.enterText(find::key("product-name"), "Orange juice");
  saveEdit();
  EXPECT_EQ(lastSent(), (json{{"name", "Orange juice"}}));
  EXPECT_EQ(stored(7)["sales_account"], 900) << "the loaded account stays";
}

TEST_F(ProductFormLoopbackTest, TheAccountsBlockListsTheServersAccountsAndSendsAllThreeOnceTouched) {
  tester.setWindowSize({1280, 1600});
  open("/products/7/edit");
  ASSERT_TRUE(waitFor(find::key("product-name"))) << shownTexts();
  tapAndPump(find::key("section-Inventory"));
  ASSERT_TRUE(waitFor(find::text("Cost of sales account"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Where this product's money is booked in the accounts. Leave \"Standard\" unless your "
                                       "accountant wants it separate.")));
  // The stored sales account is not among the active ones: the standard choice shows.
  EXPECT_EQ(tester.count(find::text("Standard - as its category")), 3u);
  tapAndPump(find::key("booked-expense").first());
  EXPECT_FALSE(tester.exists(find::text("4000 Sales"))) << "income accounts are not offered for the cost of sales";
  tapAndPump(find::text("5000 Cost of goods sold"));
  tapAndPump(find::key("booked-income").first());
  EXPECT_FALSE(tester.exists(find::text("5000 Cost of goods sold").at(1))) << "nor expense accounts for sales";
  EXPECT_LT(tester.rectOf(find::text("4000 Sales")).top(), tester.rectOf(find::text("4100 Service income")).top());
  tester.sendKey(ui::keys::escape);
  pumpFor(std::chrono::milliseconds(50));
  saveEdit();
  EXPECT_EQ(lastSent(), (json{{"sales_account", 900}, {"cost_account", 3}, {"inventory_account", nullptr}}));
}

TEST_F(ProductFormLoopbackTest, AProfileNoLongerActiveLeavesTheSavedRateShownAndSent) {
  open("/products/8/edit");
  ASSERT_TRUE(waitFor(find::key("product-name"))) << shownTexts();
  tapAndPump(find::key("section-Pricing"));
  EXPECT_EQ(textOf("product-price"), "10.7") << "the price with its 7 % tax";
  EXPECT_TRUE(tester.exists(find::text("Current saved rate: 7.00%"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("No tax"))) << "no profile chosen";
  EXPECT_TRUE(tester.exists(find::text("Customer/POS price: MK 10.70 including MK 0.70 tax. Price before tax: MK 10.00.")))
      << shownTexts();
  tester.enterText(find::key("product-cost"), "6");
  saveEdit();
  EXPECT_EQ(lastSent(), (json{{"cost_price", 6.0}})) << "the stored profile and rate stay";
}

// A tax rate added from the tax picker's quick-add whose answer is lost keeps the dialog and its entries; added
// again unchanged it goes under its first key, so the server holds one rate, which the form then selects. A
// second dialog has a key of its own, and after its lost answer a changed entry is held back, not sent as a
// second rate.
TEST_F(ProductFormLoopbackTest, AQuickAddedTaxRateWhoseAnswerIsLostIsAddedOnce) {
  {
    std::lock_guard lock(mutex);
    loseNextTaxRate = true;
  }
  const auto sentKeys = [&] {
    std::lock_guard lock(mutex);
    return taxRateKeys;
  };
  const auto addRate = [&](const std::string& rate) {
    tapAndPump(find::tooltip("Add tax rate"));
    ASSERT_TRUE(waitFor(find::text("Add Tax Rate"))) << shownTexts();
    tester.enterText(find::key("quick-create-name"), "Zero rated");
    tester.enterText(find::key("quick-create-rate"), rate);
    tapAndPump(find::key("quick-create-submit"));
  };
  const std::string mayHaveBeenRecorded = "It may have been recorded - check the list before trying again";

  tester.setWindowSize({1280, 1600});  // the tax picker on the screen
  open("/products/8/edit");
  ASSERT_TRUE(waitFor(find::key("product-name"))) << shownTexts();
  tapAndPump(find::key("section-Pricing"));
  addRate("0");
  ASSERT_TRUE(waitFor(find::text(mayHaveBeenRecorded))) << shownTexts();
  EXPECT_EQ(textOf("quick-create-name"), "Zero rated");
  tapAndPump(find::key("quick-create-submit"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Add Tax Rate")); })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Zero rated (0.00%)"))) << "the added rate is chosen: " << shownTexts();
  std::vector<std::string> first = sentKeys();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_FALSE(first[0].empty());
  EXPECT_EQ(first[1], first[0]);

  {
    std::lock_guard lock(mutex);
    loseNextTaxRate = true;
  }
  addRate("5");
  ASSERT_TRUE(waitFor(find::text(mayHaveBeenRecorded))) << shownTexts();
  tester.enterText(find::key("quick-create-rate"), "6");
  tapAndPump(find::key("quick-create-submit"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  ASSERT_TRUE(settle());
  const std::vector<std::string> all = sentKeys();
  ASSERT_EQ(all.size(), 3u) << "the changed entry is not sent";
  EXPECT_NE(all[2], first[0]) << "each dialog has its own key";
  std::lock_guard lock(mutex);
  EXPECT_EQ(taxRates.size(), 2u);
}

}  // namespace
