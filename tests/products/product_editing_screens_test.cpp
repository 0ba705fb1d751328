// The product form and the variant form on the headless tester over the real services and a real local
// database: a product created offline through the wizard gets a temporary negative id and reaches the
// server once; an untouched edit leaves the stored price alone; a variant update carries no stock; a failed
// variant create says why.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/sync_service.hpp"
#include "screens/products/product_form_screen.hpp"
#include "screens/products/variant_form_screen.hpp"
#include "services/screen_services_test.hpp"
#include "services/sync_teardown.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

// Shared setup for the form tests: a local database for one tenant and empty answers for the
// lookups the forms read. A test adds the routes it is about, mounts a form with show(), drives it
// through `tester`, then reads back what was sent through countOf() and sentBody().
class ProductEditingScreensTest : public ScreenServicesTest {
 protected:
  ProductEditingScreensTest() {
    PriceFormatter::configure();
    // Waited for here because the database must be open before a test or a derived constructor
    // calls area<...>() on it.
    tester.loop().await(LocalDbService::instance().configureForTenant("acme"));
    // This answer is a bare array; the three below wrap their rows in "results".
    http->on(Method::get, "/api/tenant-config/tax-rates/active/").reply(200, json::array());
    http->on(Method::get, "/api/products/units/").reply(200, {{"results", json::array()}});
    http->on(Method::get, "/api/products/categories/").reply(200, {{"results", json::array()}});
    http->on(Method::get, "/api/accounting/accounts/").reply(200, {{"results", json::array()}});
  }
  // A derived destructor's body runs before the base class is torn down, so the inherited tester
  // and its loop are still alive while the database work drains.
  ~ProductEditingScreensTest() override { drainDatabases(tester.loop()); }

  // Mounts the screen with no provider overrides, so its lookups go through the routes set on
  // `http` and the local database. Routes have to be registered before this call, as settle()
  // already lets the first requests run.
  void show(ui::Node screen) {
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = std::move(screen)}));
    settle();
  }
  // The key sits on the field, not on the text input itself, so the input is looked for inside it.
  // The answer is the raw text: a number field compares as "9.0", not as 9.
  std::string textOf(const std::string& key) {
    return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent();
  }
  // requestsTo() matches on the path alone. A list's GET and a create's POST share a path, so the
  // method has to be compared here.
  int countOf(Method method, const std::string& path) {
    int count = 0;
    for (const auto& request : http->requestsTo(path)) count += request.request.method == method ? 1 : 0;
    return count;
  }
  // Gives the body of the first request with this method, so a later repeat is not seen. With no
  // such request the answer is JSON null; callers check is_object() first, since indexing a const
  // null value throws.
  json sentBody(Method method, const std::string& path) {
    for (const auto& request : http->requestsTo(path)) {
      if (request.request.method == method) return json::parse(request.body);
    }
    return nullptr;
  }
};

// Goes through the five steps online and cuts the connection just before saving. That puts the
// create in the local queue, and syncing afterwards shows it is posted a single time.
TEST_F(ProductEditingScreensTest, AnOfflineCreateThroughTheWizardIsQueuedOnceUnderANegativeId) {
  show(ui::view<ProductFormScreen>(ProductFormProps{}));
  ASSERT_TRUE(waitFor(find::text("Step 1 of 5: Details")));
  tester.tap(find::text("Next"));  // no name yet
  settle();
  EXPECT_TRUE(tester.exists(find::text("Enter the product name.")));
  tester.enterText(find::key("product-name"), "Tea");
  tester.tap(find::text("Next"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Step 2 of 5: Price")));
  tester.enterText(find::key("product-price"), "8");
  // The price of 8 is valid, so the refusal on leaving step 2 can come from the cost alone.
  tester.enterText(find::key("product-cost"), "abc");
  tester.tap(find::text("Next"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("The cost price must be a number.")));
  tester.enterText(find::key("product-cost"), "5");
  tester.tap(find::text("Next"));
  settle();
  // Steps 3 and 4 need no input: this press goes from 3 to 4, the one below from 4 to the review.
  tester.tap(find::text("Next"));
  settle();
  tester.tap(find::key("wizard-next"));  // reads "Review" on the last step before it
  settle();
  ASSERT_TRUE(tester.exists(find::text("Step 5 of 5: Review")));
  EXPECT_TRUE(tester.exists(find::text("Opening stock is 0 - it cannot be sold until stock is added.")));

  // Offline only from here, so the lookups and the earlier steps ran against the routes above.
  ASSERT_TRUE(goOffline());
  tester.tap(find::text("Create product"));
  ASSERT_TRUE(waitFor(find::text("Product saved offline and will sync when you are online")));
  // Read straight from the queue's table, before syncing takes the row out.
  auto rows = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["data"]["name"], "Tea");
  EXPECT_EQ(rows[0]["data"]["selling_price"], 8.0);
  // The queue holds the id as text, hence the parse. Below zero it cannot be mistaken for an id
  // such as the 300 the server gives out next.
  EXPECT_LT(std::stoll(rows[0]["entity_id"].get<std::string>()), 0);

  http->on(Method::post, "/api/products/").reply(201, {{"id", 300}, {"name", "Tea"}});
  goOnline();
  // Run twice on purpose: the first pass posts the product and clears its row, and the second must
  // find nothing left, so the count below stays at 1.
  tester.loop().await(SyncService::instance().syncPendingActions());
  tester.loop().await(SyncService::instance().syncPendingActions());
  EXPECT_EQ(countOf(Method::post, "/api/products/"), 1);
  EXPECT_TRUE(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
}

// Adds warehouses to the local database, so the wizard has an opening warehouse to offer, and
// takes the wizard from the first step to a sent create.
class OpeningWarehouseTest : public ProductEditingScreensTest {
 protected:
  OpeningWarehouseTest() {
    // The base constructor has already opened the database. The three rows cover the cases the
    // picker tells apart: the default, an active one with a branch, and an inactive one.
    tester.loop().await(LocalDbService::instance().area<LocalStock>().insertWarehouseMaps(
        {json{{"id", 4}, {"name", "Main"}, {"code", "MN"}, {"is_default", true}, {"is_active", true}},
         json{{"id", 9}, {"name", "Annex"}, {"code", "AX"}, {"branch_name", "Town"}, {"is_active", true}},
         json{{"id", 11}, {"name", "Closed"}, {"code", "CL"}, {"is_active", false}}}));
    http->on(Method::post, "/api/products/").reply(201, {{"id", 300}, {"name", "Tea"}});
  }

  // Creates "Tea" at 8 through the wizard with the opening warehouse `warehouse` (none: the default
  // left as it is); answers the review's opening stock line.
  std::string create(const std::optional<std::string>& warehouse) {
    show(ui::view<ProductFormScreen>(ProductFormProps{}));
    EXPECT_TRUE(waitFor(find::text("Step 1 of 5: Details")));
    tester.enterText(find::key("product-name"), "Tea");
    tester.tap(find::text("Next"));
    settle();
    tester.enterText(find::key("product-price"), "8");
    tester.enterText(find::key("product-cost"), "5");
    tester.tap(find::text("Next"));
    settle();
    EXPECT_TRUE(tester.exists(find::text("Where this product and its opening stock go")));
    EXPECT_TRUE(tester.exists(find::text("Default warehouse (Main)")));
    // Without a choice the picker is not even opened, so the form keeps its untouched default.
    if (warehouse) {
      tester.tap(find::text("Default warehouse (Main)"));
      settle();
      // The second line of an entry depends on its row: Main is the default and has no branch,
      // giving "Default - MN"; Annex has a branch, giving its code and then "Town".
      EXPECT_TRUE(tester.exists(find::text("Default - MN")));
      EXPECT_TRUE(tester.exists(find::text("AX - Town")));
      EXPECT_FALSE(tester.exists(find::text("Closed"))) << "inactive";
      tester.tap(find::text(*warehouse));
      settle();
    }
    tester.tap(find::text("Next"));
    settle();
    tester.tap(find::key("wizard-next"));
    settle();
    EXPECT_TRUE(tester.exists(find::text("Step 5 of 5: Review")));
    // Read before the create is tapped, while the review is known to be on screen. If nothing
    // matches, the line stays empty and the caller's comparison fails.
    std::string line;
    for (const ui::Element* e : tester.findAll(find::textContaining(" units in "))) line = e->textContent();
    tester.tap(find::text("Create product"));
    settle();
    return line;
  }
};

TEST_F(OpeningWarehouseTest, AChosenWarehouseIsNamedInTheReviewAndSent) {
  EXPECT_EQ(create("Annex"), "0 units in Annex");
  const json body = sentBody(Method::post, "/api/products/");
  ASSERT_TRUE(body.is_object());
  // Annex was stored with id 9; the form shows the name but sends the id.
  EXPECT_EQ(body["warehouse_id"], 9);
}

TEST_F(OpeningWarehouseTest, WithoutAChoiceTheDefaultIsNamedAndNoWarehouseIsSent) {
  EXPECT_EQ(create(std::nullopt), "0 units in Main");
  const json body = sentBody(Method::post, "/api/products/");
  ASSERT_TRUE(body.is_object());
  // Main is named on screen, yet its id 4 is left out of the body: showing the default does not
  // count as choosing it.
  EXPECT_FALSE(body.contains("warehouse_id"));
}

// A category added from the form whose answer was lost goes again under the key it went under: the dialog
// keeps its input, says it may have been recorded, and closes once the category is made.
TEST_F(ProductEditingScreensTest, AQuickCategoryWhoseAnswerIsLostGoesAgainUnderItsKey) {
  // Answers are used in order: the first POST times out, the second gets the 201.
  http->on(Method::post, "/api/products/categories/")
      .fail(net::FailureKind::receiveTimeout)
      .reply(201, {{"id", 41}, {"name", "Drinks"}, {"is_active", true}});
  tester.setWindowSize({1280, 1400});  // the category's add button is far down the first step
  show(ui::view<ProductFormScreen>(ProductFormProps{}));
  ASSERT_TRUE(waitFor(find::text("Step 1 of 5: Details")));
  tester.tap(find::tooltip("Add category"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Add Category")));
  // The spaces around the name are there to be trimmed; the body checked below holds "Drinks".
  tester.enterText(find::hint("e.g. Beverages"), " Drinks ");
  tester.tap(find::text("Create"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_TRUE(tester.exists(find::text("Add Category"))) << "the dialog keeps its input";
  tester.tap(find::text("Create"));
  ASSERT_TRUE(waitFor(find::text("Category added")));
  std::vector<std::string> keys;
  for (const auto& sent : http->requestsTo("/api/products/categories/")) {
    // The form also reads the category list from this path.
    if (sent.request.method != Method::post) continue;
    keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
    EXPECT_EQ(json::parse(sent.body), (json{{"name", "Drinks"}, {"is_active", true}}));
  }
  ASSERT_EQ(keys.size(), 2u);
  // A missing header is recorded as an empty string, and two missing ones would compare equal, so
  // the key is first shown to exist.
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_FALSE(tester.exists(find::text("Add Category")));
}

TEST_F(ProductEditingScreensTest, AnUntouchedEditKeepsTheStoredPrice) {
  // The numbers make a recalculated price visible: 1.17 / 1.165 is about 1.0043, and taking that
  // as 1.00 and adding the tax again gives 1.165, not 1.17.
  const json product{{"id", 7},          {"name", "Juice"},      {"selling_price", 1.17}, {"cost_price", 0.5},
                     {"tax_rate", 16.5}, {"is_taxable", true},   {"tags", json::array()}};
  http->on(Method::get, "/api/products/7/").reply(200, product);
  http->on(Method::patch, "/api/products/7/").reply(200, product);
  show(ui::view<ProductFormScreen>(ProductFormProps{.productId = 7}));
  ASSERT_TRUE(waitFor(find::key("product-name")));  // the lookups and the product are read
  tester.tap(find::text("Pricing"));
  settle();
  EXPECT_EQ(textOf("product-price"), "1.17") << "the price customers pay, as stored";
  tester.tap(find::text("Save changes"));
  ASSERT_TRUE(waitFor(find::text("Product updated successfully")));
  const json body = sentBody(Method::patch, "/api/products/7/");
  // An empty object differs from the null that sentBody() gives when no request went out, so this
  // also shows that the PATCH was made, with no fields in it.
  EXPECT_EQ(body, json::object()) << "nothing changed, nothing is sent";
}

TEST_F(ProductEditingScreensTest, AVariantUpdateSendsItsFieldsButNoStock) {
  http->on(Method::get, "/api/products/variants/")
      .reply(200, {{"results", {{{"id", 3}, {"product", 5}, {"name", "Large"}, {"barcode", "77"},
                                 {"attributes", {{"size", "L"}}}, {"cost_price", 2}, {"selling_price", 4.5},
                                 {"stock_quantity", 9}, {"is_active", true}}}}});
  http->on(Method::patch, "/api/products/variants/3/")
      .reply(200, {{"id", 3}, {"product", 5}, {"name", "Large"}, {"selling_price", 5}});
  show(ui::view<ProductVariantFormScreen>(ProductVariantFormProps{.productId = 5, .variantId = 3}));
  ASSERT_TRUE(waitFor(find::key("variant-attributes")));
  // The attributes object is edited as text, one "name: value" pair here, and has to turn back
  // into {"size": "L"} in the body below.
  EXPECT_EQ(textOf("variant-attributes"), "size: L");
  EXPECT_EQ(textOf("variant-stock"), "9.0");
  EXPECT_EQ(textOf("variant-cost"), "2.0");
  // A refused save must not send anything: sentBody() reads the first PATCH, so one sent here
  // would be the body checked below.
  tester.enterText(find::key("variant-price"), "five");
  tester.tap(find::text("Update Variant"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Enter a valid number")));
  tester.enterText(find::key("variant-price"), "5");
  tester.tap(find::text("Update Variant"));
  ASSERT_TRUE(waitFor(find::text("Variant updated successfully")));
  const json body = sentBody(Method::patch, "/api/products/variants/3/");
  ASSERT_TRUE(body.is_object());
  // The stock was loaded and shown as 9.0, so its absence is not down to an empty field.
  EXPECT_FALSE(body.contains("stock_quantity"));
  EXPECT_EQ(body["attributes"], (json{{"size", "L"}}));
  EXPECT_EQ(body["selling_price"], 5.0);
  EXPECT_EQ(body["barcode"], "77");
}

// A variant's delete answered with a server error may have gone through: the form says so in the house's
// words, never the server's text, and stays.
TEST_F(ProductEditingScreensTest, AVariantDeleteAnsweredWithAServerErrorMayHaveBeenRecorded) {
  http->on(Method::get, "/api/products/variants/").reply(200, {{"results", {{{"id", 3}, {"product", 5}, {"name", "Large"}}}}});
  http->on(Method::delete_, "/api/products/variants/3/").reply(503, {{"detail", "Variant store is rebuilding."}});
  show(ui::view<ProductVariantFormScreen>(ProductVariantFormProps{.productId = 5, .variantId = 3}));
  ASSERT_TRUE(waitFor(find::key("variant-delete")));
  // The first tap just opens the confirmation; the DELETE goes out on the second.
  tester.tap(find::key("variant-delete"));
  ASSERT_TRUE(waitFor(find::key("confirm-delete")));
  tester.tap(find::key("confirm-delete"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_FALSE(tester.exists(find::textContaining("Variant store is rebuilding")));
  EXPECT_TRUE(tester.exists(find::key("variant-delete")));
  // The 503 is not followed by an automatic second attempt.
  EXPECT_EQ(countOf(Method::delete_, "/api/products/variants/3/"), 1);
}

// A new variant the server refuses says the server's reason; one whose answer never came says it may have
// been recorded. Either way the form stays with what was typed.
TEST_F(ProductEditingScreensTest, AVariantCreateThatFailedSaysWhyOrThatItMayHaveBeenRecorded) {
  // `answer` sets up the POST route for the case, and `said` is the part of the message the form
  // has to show.
  struct Case {
    const char* name;
    std::function<void(net::FakeRoute&)> answer;
    const char* said;
  };
  const std::vector<Case> cases{
      {"refused", [](net::FakeRoute& route) { route.reply(400, {{"sku", json::array({"A variant with this SKU already exists."})}}); },
       "A variant with this SKU already exists."},
      {"answer lost", [](net::FakeRoute& route) { route.fail(net::FailureKind::receiveTimeout); }, "may have been recorded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    http->on(Method::get, "/api/products/variants/").reply(200, {{"results", json::array()}});
    c.answer(http->on(Method::post, "/api/products/variants/"));
    show(ui::view<ProductVariantFormScreen>(ProductVariantFormProps{.productId = 5}));
    ASSERT_TRUE(waitFor(find::key("variant-name")));
    tester.enterText(find::key("variant-name"), "Large");
    tester.enterText(find::key("variant-price"), "5");
    tester.tap(find::key("variant-save"));
    ASSERT_TRUE(waitFor(find::textContaining(c.said))) << c.said;
    // The wording for a lost answer must not be this general one, whichever case is running.
    EXPECT_FALSE(tester.exists(find::textContaining("No response from server")));
    EXPECT_EQ(textOf("variant-name"), "Large");
  }
}

// A variant whose answer is lost goes again under the form's one key; changed after that, it is held back
// until the list has been looked at, rather than sent under a key of its own.
TEST_F(ProductEditingScreensTest, AVariantWhoseAnswerIsLostKeepsItsKeyAndAChangedOneIsHeldBack) {
  // This single failure answers both presses below.
  http->on(Method::get, "/api/products/variants/").reply(200, {{"results", json::array()}});
  http->on(Method::post, "/api/products/variants/").fail(net::FailureKind::receiveTimeout);
  show(ui::view<ProductVariantFormScreen>(ProductVariantFormProps{.productId = 5}));
  ASSERT_TRUE(waitFor(find::key("variant-name")));
  tester.enterText(find::key("variant-name"), "Large");
  tester.enterText(find::key("variant-price"), "5");
  // Looks the button up again on each call, so it reports the state as currently drawn.
  const auto saveReady = [&] { return tester.one(find::key("variant-save")).node().as<ui::Button>().enabled; };
  for (int press = 0; press < 2; ++press) {
    tester.tap(find::key("variant-save"));
    // The count rises when the request leaves, before its failure is handled. Waiting for the
    // button as well makes sure the next tap lands on one that accepts it.
    ASSERT_TRUE(waitUntil([&] { return countOf(Method::post, "/api/products/variants/") == press + 1 && saveReady(); })) << press;
    EXPECT_TRUE(tester.exists(find::textContaining("may have been recorded"))) << press;
  }
  // Moving the price from 5 to 6 makes this a different variant from the one that may already be
  // stored.
  tester.enterText(find::key("variant-price"), "6");
  tester.tap(find::key("variant-save"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again")));
  std::vector<std::string> keys;
  for (const auto& sent : http->requestsTo("/api/products/variants/")) {
    if (sent.request.method == Method::post) keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
  }
  // Three presses but two requests: the third was stopped in the form.
  ASSERT_EQ(keys.size(), 2u) << "the changed variant was sent";
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);
  EXPECT_EQ(textOf("variant-price"), "6");
}

TEST_F(ProductEditingScreensTest, AVariantThatDidNotLoadCannotBeSavedOverTheStoredOne) {
  // Variant 3 belongs to another product: the list of product 6 does not hold it.
  http->on(Method::get, "/api/products/variants/").reply(200, {{"results", {{{"id", 4}, {"product", 6}, {"name", "Small"}}}}});
  // The update would succeed if it were sent, so a form that saved anyway would show up in both
  // checks at the end.
  http->on(Method::patch, "/api/products/variants/3/").reply(200, {{"id", 3}, {"product", 6}, {"name", "x"}});
  show(ui::view<ProductVariantFormScreen>(ProductVariantFormProps{.productId = 6, .variantId = 3}));
  ASSERT_TRUE(waitFor(find::key("variant-name")));  // the load has ended, with nothing found
  settle();
  EXPECT_EQ(countOf(Method::get, "/api/products/variants/"), 1);
  // Name and price are filled in validly, so a missing field cannot be what stops the save.
  tester.enterText(find::key("variant-name"), "Large");
  tester.enterText(find::key("variant-price"), "5");
  tester.tap(find::text("Update Variant"));
  settle();
  EXPECT_FALSE(sentBody(Method::patch, "/api/products/variants/3/").is_object()) << "the empty form is never sent";
  EXPECT_FALSE(tester.exists(find::text("Variant updated successfully")));
}

}  // namespace
