// The product catalogue on the headless tester over the real session, providers and local database,
// against the loopback server: the search, filters and warehouse choice reach the server's query; the
// menus and buttons follow the user's rights; a scanned code opens its product or says it is unknown; a
// failed duplicate says so; offline the page and the warehouse view come from the device's copy. Also the
// rules of what a card, a row and the figures bar show.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/product_list_rules.hpp"
#include "screens/products/product_list_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// The detail page is stubbed as plain text with the id from the path, so a test can tell from
// "product 2" alone which product a scan or tap opened.
std::vector<Route> catalogueRoutes() {
  return {Route{.path = "/products/list", .builder = [](const router::RouteState&) { return ui::view<ProductListScreen>(); }},
          Route{.path = "/products/:id",
                .builder = [](const router::RouteState& s) { return ui::Text{.text = "product " + s.pathParameters.at("id")}; }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

// Builds a product as the server would send it. The defaults give a counted, active product whose
// unit symbol is "box", so a stock of 12 is shown as "12 box".
json product(int id, const std::string& name, double stock, json extra = json::object()) {
  json form{{"id", id},          {"name", name},  {"sku", "SKU-" + std::to_string(id)}, {"barcode", "60010" + std::to_string(id)},
            {"selling_price", 12.5}, {"cost_price", 7.25}, {"stock_quantity", stock}, {"is_active", true},
            {"track_inventory", true}, {"unit_details", {{"id", 1}, {"name", "Box"}, {"code", "bx"}, {"symbol", "box"}}}};
  // update replaces whole top-level keys and does not merge nested objects: passing unit_details
  // as null drops the complete Box unit, and passing stock_quantity overrides the stock argument.
  form.update(extra);
  return form;
}

const std::vector<std::string> kAllRights{"products.add_product", "products.change_product", "products.delete_product",
                                          "products.import_product"};

// Holds the fake server's product endpoints and the switches that change their answers. A test
// flips a switch before the step that depends on it; the handlers read it when a request arrives.
class CatalogueScreenTest : public LoopbackScreenTest {
 protected:
  explicit CatalogueScreenTest(const std::vector<std::string>& rights = kAllRights, bool superuser = false)
      : LoopbackScreenTest(rights) {
    // For a superuser the stored session is written again over the entries of the same key. This
    // has to happen before the router starts, so that the screen is built for that user.
    if (superuser) {
      for (const auto& [key, value] : testsupport::storedBusinessSession(rights, true, true)) keyring.entries[key] = value;
    }
    // The barcode service is one instance shared by the whole process, so it is reset before each
    // test's screen is built.
    BarcodeService::reset();
    // Answers both the page queries and the barcode lookups, as they share this path. The barcode
    // branch comes first, so a lookup is never answered with a page, whatever the other switches
    // say.
    server.get("/api/products/", [this](const httplib::Request& req, httplib::Response& res) {
      // Requests are served on the server's threads. The lock covers choosing and building the
      // answer, and is given up before the wait below so that one held list does not block the
      // building of another.
      std::unique_lock lock(mutex);
      json results = json::array();
      // An unknown code gets a normal 200 with an empty result list, not an error. The screen must
      // therefore read "no results" as "product not found".
      if (req.has_param("barcode")) {
        if (req.get_param_value("barcode") == "777") results.push_back(product(9, "Hidden gem", 3));
      } else if (manyProducts) {
        // 45 products in pages of the size asked (20 unless said); a refresh of what is shown asks for
        // page 1 as large as the pages loaded so far.
        const int page = std::stoi(req.get_param_value("page"));
        const int size = req.has_param("page_size") ? std::stoi(req.get_param_value("page_size")) : 20;
        // Page 2 of size 20 gives Item 21 to Item 40 with ids 121 to 140. Page 3 is cut at 45 and
        // gives five items, and since 3 * 20 is not below 45 its next is null, which ends the
        // paging.
        for (int id = (page - 1) * size + 1; id <= std::min(45, page * size); ++id) results.push_back(product(100 + id, "Item " + std::to_string(id), 5));
        return answer(res, 200, {{"count", 45}, {"next", page * size < 45 ? json("more") : json(nullptr)}, {"results", results}});
      } else if (req.get_param_value("in_warehouse") == "2") {
        // The annex holds 4 of Tea's 12. The two figures differ so that a test can see whether the
        // warehouse's stock or the total is shown.
        results.push_back(product(1, "Tea", 4, {{"total_stock_quantity", 12}}));
      } else {
        // The three products cover the three looks of a card: Tea is in stock, Sugar is counted
        // and empty, and the car wash keeps no stock at all.
        results.push_back(product(1, "Tea", 12, {{"category", {{"id", 5}, {"name", "Drinks"}}}}));
        // Read while the answer is built, not when it is sent: a list prepared before the deletion
        // still contains Sugar even if it leaves the server afterwards.
        if (!sugarDeleted) results.push_back(product(2, "Sugar", 0));
        results.push_back(product(3, "Car wash", 0, {{"track_inventory", false}}));
      }
      const json page = {{"count", results.size()}, {"next", nullptr}, {"results", results}};
      // A held answer was read before whatever happens while it waits.
      lock.unlock();
      // Polls in steps of 10 ms for at most 500 rounds, so a list is held for about five seconds
      // at the longest, and goes out soon after holdLists is cleared.
      for (int waited = 0; holdLists && waited < 500; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      answer(res, 200, page);
    });
    // Four low stock products are more than the three listed, so "4 low stock" on the screen
    // cannot have been counted from the page and must come from this answer.
    server.get("/api/products/dashboard-stats/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"low_stock_products", 4}, {"out_of_stock", 1}});
    });
    server.get("/api/products/categories/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array({{{"id", 5}, {"name", "Drinks"}, {"is_active", true}}})}});
    });
    server.get("/api/products/units/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}});
    });
    // Annex has id 2, the id that the product handler checks in in_warehouse and that the offline
    // test uses for its stock row. The three must stay the same.
    server.get("/api/warehouse/warehouses/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}, {"is_default", true}},
                                                 {{"id", 2}, {"name", "Annex"}, {"code", "ANX"}, {"is_active", true}}})}});
    });
    // The id in the path is not looked at: once refusals are off, a deletion of any product marks
    // Sugar as deleted. Tests should delete Sugar and nothing else.
    server.del(R"(/api/products/(\d+)/)", [this](const httplib::Request&, httplib::Response& res) {
      if (deleteRefused) return answer(res, 400, {{"detail", "Sugar has sales; deactivate it instead."}});
      sugarDeleted = true;
      res.status = 204;
    });
    // Fails until a test clears duplicateFails. The copy's name comes from this answer, so "Tea
    // (copy)" on the screen shows that the response was read.
    server.post(R"(/api/products/(\d+)/duplicate/)", [this](const httplib::Request&, httplib::Response& res) {
      if (duplicateFails) return answer(res, 400, {{"detail", "A product with this SKU already exists."}});
      answer(res, 201, product(40, "Tea (copy)", 0));
    });
  }
  // Members of this class are destroyed before the base destructor runs, so the screen is ended
  // here, while the mutex and the switches used by the handlers still exist.
  ~CatalogueScreenTest() override { endScreen(); }

  // Waits for the name and the count, so tests start from a fully shown page. It does not suit
  // manyProducts, whose items are called "Item 1" and so on; the paging test starts the router
  // itself.
  void open() {
    startRouter(catalogueRoutes(), "/products/list");
    ASSERT_TRUE(waitFor(find::text("Tea"))) << shownTexts();
    ASSERT_TRUE(waitFor(find::text("3 products"))) << shownTexts();
  }
  // The product list requests since the last `forgetRequests`.
  std::vector<testsupport::RecordedRequest> productRequests() {
    auto all = server.requestsTo("/api/products/");
    // Drops the requests counted by the last forgetRequests. The min keeps the end iterator inside
    // the list should it hold fewer requests than were forgotten.
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(forgotten, all.size())));
    return all;
  }
  // Nothing is deleted from the server's record; only the number seen so far is kept, and
  // productRequests skips that many from the front.
  void forgetRequests() { forgotten = server.requestsTo("/api/products/").size(); }
  // Whether a product list request carried that query value.
  bool asked(const std::string& key, const std::string& value) {
    for (const auto& request : productRequests()) {
      const auto found = request.params.find(key);
      // Values are compared as text, so "12" would not match "12.0". The price check in the filter
      // test parses the number for that reason.
      if (found != request.params.end() && found->second == value) return true;
    }
    return false;
  }
  // Also succeeds at once for a matching request already sent since the last forgetRequests. To
  // prove that a step caused a new request with a value used before, call forgetRequests first.
  bool waitForQuery(const std::string& key, const std::string& value) {
    return pumpUntil([&] { return asked(key, value); });
  }
  const ProductsState& read() { return providers().read(productsProvider); }
  void tapAndPump(const ui::testing::Finder& finder) {
    tester.tap(finder);
    // Gives the tap's result, such as an opening menu or dialog, a moment to be built before the
    // next finder looks for it.
    pumpFor(std::chrono::milliseconds(50));
  }

  std::mutex mutex;
  // The switches are atomic because the test's thread writes them while the server's threads read
  // them. The count in forgotten is used by the test's thread alone and needs no such care.
  std::atomic<bool> duplicateFails = true;
  std::atomic<bool> manyProducts = false;
  std::atomic<bool> deleteRefused = true;
  std::atomic<bool> sugarDeleted = false;
  std::atomic<bool> holdLists = false;
  std::size_t forgotten = 0;
};

TEST_F(CatalogueScreenTest, SearchFiltersAndTheWarehouseReachTheServersQuery) {
  open();
  EXPECT_TRUE(waitFor(find::text("4 low stock"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("1 out of stock")));
  EXPECT_TRUE(tester.exists(find::text("OUT OF STOCK")));  // Sugar's veil
  EXPECT_TRUE(tester.exists(find::text("Not counted")));   // the car wash counts no stock
  EXPECT_TRUE(tester.exists(find::text("12 box")));
  // Nothing has been tapped yet, so this shows that the catalogue asks for active products by
  // default.
  EXPECT_TRUE(asked("is_active", "true"));

  // The device's copy answers each keystroke; the server hears of the search once typing pauses.
  tester.enterText(find::key("catalog-search"), "te");
  tester.pump();
  // Must be checked right after a single pump, before the wait on the next line lets the typing
  // pause run out.
  EXPECT_FALSE(asked("search", "te"));
  EXPECT_TRUE(waitForQuery("search", "te"));
  tester.enterText(find::key("catalog-search"), "");

  tapAndPump(find::key("catalog-filters"));
  ASSERT_TRUE(waitFor(find::key("catalog-stock-low_stock"))) << shownTexts();
  tapAndPump(find::key("catalog-stock-low_stock"));
  EXPECT_TRUE(waitForQuery("stock_status", "low_stock"));
  // The finder matches the whole text, so the "4 low stock" of the figures bar does not satisfy
  // this; it takes the chip of the active filter.
  EXPECT_TRUE(waitFor(find::text("low stock"))) << "no active-filter chip";
  ASSERT_TRUE(waitFor(find::key("catalog-category-5"))) << shownTexts();
  tapAndPump(find::key("catalog-category-5"));
  EXPECT_TRUE(waitForQuery("category", "5"));
  // Active-only starts switched on, so one tap turns it off and the query must then say false.
  tapAndPump(find::key("catalog-active-only"));
  EXPECT_TRUE(waitForQuery("is_active", "false"));
  tester.enterText(find::key("catalog-min-price"), "12");
  // Compared as a number because the query may write the price as 12 or 12.0.
  EXPECT_TRUE(pumpUntil([&] {
    for (const auto& request : productRequests()) {
      const auto found = request.params.find("min_price");
      if (found != request.params.end() && std::stod(found->second) == 12) return true;
    }
    return false;
  }));
  // The field must keep what was typed. Writing the state's price back through cataloguePriceText
  // would turn "12" into "12.0" under the user's hands.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("catalog-min-price"))).textContent(), "12");

  // "Clear all" clears every filter and the typed price, and switches active-only back on.
  forgetRequests();
  tapAndPump(find::key("catalog-clear-all"));
  // is_active=true was already sent when the page opened. As the requests were forgotten just
  // before the tap, this waits for a new one.
  ASSERT_TRUE(waitForQuery("is_active", "true"));
  // The newest request is the one that must be free of filters. The list is not empty here, since
  // the wait above found a request in it.
  const auto cleared = productRequests().back();
  for (const char* key : {"category", "stock_status", "min_price", "max_price", "search", "warehouse", "in_warehouse"}) {
    EXPECT_FALSE(cleared.params.count(key)) << key;
  }
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("catalog-min-price"))).textContent(), "");
  EXPECT_FALSE(tester.exists(find::key("catalog-clear-all")));

  // A warehouse shows only what it holds, with its stock there.
  ASSERT_TRUE(waitFor(find::key("catalog-warehouse").first())) << shownTexts();
  tapAndPump(find::key("catalog-warehouse").first());
  ASSERT_TRUE(waitFor(find::text("Annex"))) << shownTexts();
  tapAndPump(find::text("Annex").last());
  EXPECT_TRUE(waitForQuery("in_warehouse", "2"));
  EXPECT_TRUE(asked("warehouse", "2"));
  // Tea must show the annex's 4 and not its total of 12, and Sugar must be gone because the annex
  // has none.
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Sugar")) && tester.exists(find::text("4 box")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Showing products this warehouse holds, with its stock")));
  EXPECT_TRUE(tester.exists(find::text("1 product")));
}

// Who sees which buttons and which entries in a card's and a row's menus.
struct RightsCase {
  const char* name;
  std::vector<std::string> rights;
  bool superuser;
  bool creates;
  // Compared as an ordered list, so the entries must be written in the order of kEntries, which
  // need not be the order in the menu.
  std::vector<std::string> cardEntries;
  std::vector<std::string> rowEntries;
};

class CatalogueRightsTest : public CatalogueScreenTest, public ::testing::WithParamInterface<RightsCase> {
 protected:
  // gtest sets the parameter before it constructs the fixture, so GetParam can already be used to
  // choose the session handed to the base class.
  CatalogueRightsTest() : CatalogueScreenTest(GetParam().rights, GetParam().superuser) {}

  // Opens Tea's menu, returns the candidates found in it in the candidates' order, and closes it
  // again. The same key marks the menu of a card and of a row, so this works in both views.
  std::vector<std::string> menuEntries(const std::vector<std::string>& candidates) {
    std::vector<std::string> shown;
    // A user with no right to any entry gets no menu button at all, which counts as an empty list.
    if (!tester.exists(find::key("product-menu-1"))) return shown;
    tapAndPump(find::key("product-menu-1"));
    for (const auto& entry : candidates) {
      if (tester.exists(find::text(entry))) shown.push_back(entry);
    }
    tester.sendKey(ui::keys::escape);
    // Leaves the menu time to disappear; a leftover menu could catch the next tap or still show
    // its entries to the next finder.
    pumpFor(std::chrono::milliseconds(300));
    return shown;
  }
};

// Cards say "Permanently delete" and rows "Permanently Delete". Text is matched with its case, so
// both spellings are candidates.
const std::vector<std::string> kEntries{"Edit", "Duplicate", "Delete", "Permanently delete", "Permanently Delete"};

TEST_P(CatalogueRightsTest, ButtonsAndMenusFollowTheRights) {
  const RightsCase& c = GetParam();
  open();
  EXPECT_EQ(tester.exists(find::key("catalog-new")), c.creates);
  EXPECT_EQ(tester.exists(find::key("catalog-fab")), c.creates);
  EXPECT_EQ(menuEntries(kEntries), c.cardEntries);
  // The page starts as a grid of cards, so the cards' menu is read before the switch to the list.
  tapAndPump(find::key("catalog-view-toggle"));
  ASSERT_TRUE(waitFor(find::key("catalog-list")));
  EXPECT_EQ(menuEntries(kEntries), c.rowEntries);
}

// Duplicate follows the add right, as do the two create buttons, while Edit and Delete follow
// their own rights. For the superuser the permanent deletion stands in place of the plain one. The
// case name becomes part of the test's name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Users, CatalogueRightsTest,
    ::testing::Values(RightsCase{"Viewer", {"products.view_product"}, false, false, {}, {}},
                      RightsCase{"Creator", {"products.add_product"}, false, true, {"Duplicate"}, {"Duplicate"}},
                      RightsCase{"Editor", {"products.change_product", "products.delete_product"}, false, false,
                                 {"Edit", "Delete"}, {"Edit", "Delete"}},
                      RightsCase{"Administrator", kAllRights, true, true, {"Edit", "Duplicate", "Permanently delete"},
                                 {"Edit", "Duplicate", "Permanently Delete"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogueScreenTest, AScannedCodeOpensItsProductOrFlashesThatItIsUnknown) {
  open();
  // A listed product's SKU opens it without asking the server.
  forgetRequests();
  BarcodeService::instance().publish("SKU-2");
  ASSERT_TRUE(waitFor(find::text("product 2"))) << shownTexts();
  // SKU-2 is Sugar, which is on the loaded page, so the scan must be settled there without a
  // barcode lookup.
  EXPECT_FALSE(asked("barcode", "SKU-2"));
  // Back to the catalogue first, as the following scans are meant for its screen.
  ASSERT_TRUE(appRouter->pop());
  ASSERT_TRUE(waitFor(find::text("Tea")));

  BarcodeService::instance().publish("nothing-here");
  ASSERT_TRUE(waitFor(find::text("Product not found: nothing-here"))) << shownTexts();
  EXPECT_TRUE(asked("barcode", "nothing-here"));
  // A second scan within the two seconds replaces the message and starts them again.
  pumpFor(std::chrono::milliseconds(1500));
  BarcodeService::instance().publish("still-nothing");
  ASSERT_TRUE(waitFor(find::text("Product not found: still-nothing")));
  // Now 2.5 seconds after the first scan but only one after the second. Had the second scan not
  // restarted the two seconds, the message would have gone half a second ago.
  pumpFor(std::chrono::milliseconds(1000));
  EXPECT_TRUE(tester.exists(find::text("Product not found: still-nothing")));
  // Brings the time since the second scan to about 2.2 seconds, just past the limit, so the
  // message must be gone.
  pumpFor(std::chrono::milliseconds(1200));
  EXPECT_FALSE(tester.exists(find::key("catalog-barcode-flash")));

  // A code only the server knows opens that product.
  BarcodeService::instance().publish("777");
  EXPECT_TRUE(waitFor(find::text("product 9"))) << shownTexts();
}

TEST_F(CatalogueScreenTest, ScrollingNearTheEndLoadsTheNextPage) {
  // Set before the router starts, since the very first list request must already get the paged
  // answer.
  manyProducts = true;
  startRouter(catalogueRoutes(), "/products/list");
  ASSERT_TRUE(waitFor(find::text("20 of 45 products"))) << shownTexts();
  // Without this, a screen that loads every page at once would also pass the scrolling check
  // below.
  EXPECT_FALSE(asked("page", "2"));
  // Scrolled again as a user would when the first turn comes before the grid has its full height.
  ASSERT_TRUE(pumpUntil([&] {
    tester.scroll(find::key("catalog-grid").first(), {0, 4000});
    pumpFor(std::chrono::milliseconds(100));
    // The turns may reach the third page too before this looks.
    return tester.exists(find::text("40 of 45 products")) || tester.exists(find::text("45 products"));
  })) << shownTexts();
  EXPECT_TRUE(asked("page", "2"));
}

TEST_F(CatalogueScreenTest, ADuplicateReportsBothOutcomes) {
  open();
  tapAndPump(find::key("product-menu-1"));
  tapAndPump(find::text("Duplicate"));
  EXPECT_TRUE(waitFor(find::text("A product with this SKU already exists."))) << shownTexts();
  // The same action is repeated with the server now accepting it. The menu has to be opened again,
  // as choosing an entry closed it.
  duplicateFails = false;
  tapAndPump(find::key("product-menu-1"));
  tapAndPump(find::text("Duplicate"));
  EXPECT_TRUE(waitFor(find::text("Product duplicated: Tea (copy)"))) << shownTexts();
}

TEST_F(CatalogueScreenTest, ADeletionAsksFirstAndReportsTheServersAnswer) {
  open();
  // Walks through menu, dialog and confirmation. The sessions here are not a superuser's, so the
  // entry is the plain "Delete" and the dialog promises to delete only a product without sales.
  const auto deleteSugar = [&] {
    tapAndPump(find::key("product-menu-2"));
    tapAndPump(find::text("Delete"));
    EXPECT_TRUE(waitFor(find::text("Delete product?"))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::textContaining("This will permanently delete \"Sugar\" only if it has no sales")));
    tapAndPump(find::key("confirm-delete"));
  };
  deleteSugar();
  EXPECT_TRUE(waitFor(find::text("Sugar has sales; deactivate it instead."))) << shownTexts();
  // A refused deletion must leave the product on the page.
  EXPECT_TRUE(tester.exists(find::text("Sugar")));
  deleteRefused = false;
  // A reload is on its way when the deletion lands: its answer, read before, must not bring Sugar back.
  holdLists = true;
  forgetRequests();
  tapAndPump(find::key("catalog-refresh"));
  // The deletion may start only once the reload has reached the server; otherwise the list would
  // be read after the deletion and the test would prove nothing.
  ASSERT_TRUE(pumpUntil([&] { return !productRequests().empty(); }));
  deleteSugar();
  EXPECT_TRUE(waitFor(find::text("Product deleted"))) << shownTexts();
  // Sugar has to go while holdLists is still set, so the screen must remove it on the deletion's
  // own answer and not wait for a fresh list.
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Sugar")); })) << shownTexts();
  holdLists = false;
  ASSERT_TRUE(pumpUntil([&] { return !read().isLoading; }));
  // Some extra time after loading ends, so that a late answer putting Sugar back would be seen by
  // the next check.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(tester.exists(find::text("Sugar"))) << shownTexts();
  // Guards against passing because the page is empty.
  EXPECT_TRUE(tester.exists(find::text("Tea")));
}

TEST_F(CatalogueScreenTest, OfflineThePageAndTheWarehouseViewComeFromTheDevice) {
  open();
  // A refresh online keeps the page on the device (the first load may have come before its file was open).
  tapAndPump(find::key("catalog-refresh"));
  // Both are needed: the reload must be over, and the device's database must really hold products
  // before the server is taken away.
  ASSERT_TRUE(pumpUntil([&] {
    return !read().isLoading && tester.loop().await(LocalDbService::instance().area<LocalCatalogue>().hasProductModels(std::nullopt));
  }));
  // The only stock row added for the annex is 4 of Tea. The warehouse view must therefore show "4
  // box" and drop Sugar, the same result as online.
  tester.loop().await(LocalDbService::instance().area<LocalStock>().insertStockItemModels(
      {{{"id", 1}, {"warehouse", 2}, {"product", 1}, {"quantity_on_hand", 4}}}));
  // The server is gone: nothing answers any more.
  server.stop();
  // The server is stopped before the app is told it is offline, so nothing shown after the next
  // refresh can come from a new answer.
  networkAvailable = false;
  ConnectivityService::instance().markOffline();
  tapAndPump(find::key("catalog-refresh"));
  ASSERT_TRUE(pumpUntil([&] { return !read().isLoading; }));
  EXPECT_TRUE(tester.exists(find::text("Tea")));
  EXPECT_TRUE(tester.exists(find::text("Sugar")));
  EXPECT_TRUE(tester.exists(find::text("3 products")));
  // With a stored page to show, being offline is not reported as a failed load.
  EXPECT_FALSE(tester.exists(find::text("Products could not be loaded")));

  tapAndPump(find::key("catalog-warehouse").first());
  ASSERT_TRUE(waitFor(find::text("Annex"))) << shownTexts();
  tapAndPump(find::text("Annex").last());
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Sugar")) && tester.exists(find::text("4 box")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("1 product")));
}

// ---- what cards, rows and the figures bar show ----

Product productOf(json extra) { return Product::fromJson(product(1, "Item", 0, std::move(extra))); }

TEST(CatalogueFaces, StockStatusAndText) {
  struct Case {
    json product;
    CatalogueStock stock;
    std::string text;
  };
  // The low case has 5 in stock, a reorder point of 5 and a threshold of 2: it is low because the
  // reorder point decides and reaching it is enough. An inactive product keeps its normal stock
  // status. A quantity of 0.0004 counts as out and reads 0, and a product without a unit is
  // counted in "pc".
  const std::vector<Case> cases{
      {{{"track_inventory", false}, {"stock_quantity", 3}}, CatalogueStock::untracked, "3 ready"},
      {{{"track_inventory", false}, {"stock_quantity", 0}}, CatalogueStock::untracked, "Not counted"},
      {{{"stock_quantity", 0.0004}}, CatalogueStock::out, "0 box"},
      {{{"stock_quantity", 5}, {"reorder_point", 5}, {"low_stock_threshold", 2}}, CatalogueStock::low, "5 box"},
      {{{"stock_quantity", 3}, {"is_active", false}}, CatalogueStock::in, "3 box"},
      {{{"stock_quantity", 40.5}}, CatalogueStock::in, "40.5 box"},
      {{{"stock_quantity", 11.25}, {"unit_details", nullptr}}, CatalogueStock::in, "11.25 pc"},
  };
  for (const auto& c : cases) {
    const Product p = productOf(c.product);
    EXPECT_EQ(catalogueStockOf(p), c.stock) << c.product.dump();
    EXPECT_EQ(catalogueStockText(p), c.text) << c.product.dump();
  }
  // Trailing zeros are dropped, and a remainder as small as 0.0004 is not shown.
  EXPECT_EQ(catalogueQuantityText(1.250), "1.25");
  EXPECT_EQ(catalogueQuantityText(2.0004), "2");
  EXPECT_EQ(catalogueCostText(12.5), "MK 12.50") << "a cost is money, with its symbol";
  {
    // The convention holds until the end of this block, so the checks after it run with the
    // earlier one again. The decimal sign changes, while the currency symbol stays.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(catalogueQuantityText(1.250), "1,25");
    EXPECT_EQ(catalogueCostText(12.5), "MK 12,50");
  }
  // Codes that are empty or only spaces do not make a product linked.
  EXPECT_FALSE(productOf({{"mra_eis_product_code", "  "}, {"mra_eis_site_id", ""}}).isMraEisLinked());
}

TEST(CatalogueFaces, FiguresFiltersPricesAndScans) {
  // "of" appears when the total is larger than what is loaded. Without a known total the loaded
  // count stands alone.
  EXPECT_EQ(catalogueCountText(20, 20), "20 products");
  EXPECT_EQ(catalogueCountText(40, 132), "40 of 132 products");
  EXPECT_EQ(catalogueCountText(3, std::nullopt), "3 products");

  // low_stock_products is read when low_stock_count is missing; when both are there, as in the
  // next figures, low_stock_count wins with 2 over 9. A missing figure stays empty and is not
  // shown as 0.
  const auto fallback = catalogueStockFigures(json{{"low_stock_products", 4}});
  EXPECT_EQ(fallback.low, "4 low stock");
  EXPECT_FALSE(fallback.out);
  const auto both = catalogueStockFigures(json{{"low_stock_count", 2}, {"low_stock_products", 9}, {"out_of_stock_products", 1}});
  EXPECT_EQ(both.low, "2 low stock");
  EXPECT_EQ(both.out, "1 out of stock");
  // An answer that is not an object gives no figures and must not throw.
  EXPECT_FALSE(catalogueStockFigures(json::array()).low);

  ProductsState state;
  EXPECT_FALSE(catalogueFiltered(state));
  state.searchQuery = "tea";
  state.inWarehouseId = 2;
  EXPECT_FALSE(catalogueFiltered(state));  // search and warehouse do not count
  // Active-only is on in a fresh state, so switching it off is what counts as a filter.
  state.showOnlyActive = false;
  EXPECT_TRUE(catalogueFiltered(state));

  EXPECT_EQ(cataloguePriceText(12.0), "12.0");
  EXPECT_EQ(cataloguePriceText(std::nullopt), "");

  const ProductList products({productOf({{"id", 1}, {"sku", "A-1"}, {"barcode", "111"}}),
                              productOf({{"id", 2}, {"sku", "111"}, {"barcodes", {"999", "abc"}}})});
  // "111" is the first product's barcode and the second one's SKU. The list order decides, not
  // which field matched.
  EXPECT_EQ(findScannedProduct(products, "111")->id, 1);  // first in list order
  EXPECT_EQ(findScannedProduct(products, "abc")->id, 2);
  EXPECT_FALSE(findScannedProduct(products, "ABC"));  // case kept

  const std::vector<WarehouseListItem> warehouses{{.id = 1, .name = "Main"}};
  EXPECT_EQ(catalogueChosenWarehouse(warehouses, 1), 1);
  // An id that is not among the warehouses counts as no choice.
  EXPECT_FALSE(catalogueChosenWarehouse(warehouses, 7));
}

}  // namespace
