// The warehouse list and the warehouse detail on the headless tester, over the real session, local
// database and providers, against the loopback server: paging while scrolling, the kind and active
// filters, a typed search that asks the server once, the actions each set of rights offers, the removal of
// a product that still has stock (refused with 409, then sent again with `force`), and the list kept on
// the device when the server cannot be reached.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "screens/warehouse/warehouse_detail_screen.hpp"
#include "screens/warehouse/warehouse_locations_tab.hpp"
#include "screens/warehouse/warehouses_list_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// The id in the path becomes the screen's property through std::stoll, which throws on text that
// is no number, so a location opened by a test has to carry a numeric id.
std::vector<Route> warehouseRoutes() {
  return {Route{.path = "/warehouse/warehouses", .builder = [](const router::RouteState&) { return ui::view<WarehouseListScreen>(); }},
          Route{.path = "/warehouse/warehouses/:id",
                .builder = [](const router::RouteState& s) {
                  return ui::view<WarehouseDetailScreen>(
                      WarehouseDetailProps{.warehouseId = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

// Warehouse 1 is the default "Central Store"; 2 to 25 are retail shops, 25 of them in all.
json warehouseJson(int id) {
  const bool central = id == 1;
  return {{"id", id},
          {"name", central ? std::string("Central Store") : "Shop " + std::to_string(id)},
          {"code", "WH-" + std::to_string(id)},
          {"warehouse_type", central ? "main" : "retail"},
          {"is_active", true},
          {"is_default", central},
          {"city", central ? "Lilongwe" : ""},
          {"country", "Malawi"},
          {"stock_value", 1250000},
          {"total_products", 1}};
}

// An absent parameter reads as an empty string, so the handlers below treat it like one sent
// blank; tests that must tell the two apart look into params directly.
std::string param(const httplib::Request& req, const char* key) {
  const auto found = req.params.find(key);
  return found == req.params.end() ? std::string() : found->second;
}

std::string param_of(const testsupport::RecordedRequest& request, const char* key) {
  const auto found = request.params.find(key);
  return found == request.params.end() ? std::string() : found->second;
}

// Acts as the warehouse server for the tests below: 25 warehouses, their details and the stock
// lines, with the lists filtered before they are paged. Each derived fixture passes the rights of
// its user, and a test can add routes of its own before opening a screen.
class WarehouseScreensTest : public LoopbackScreenTest {
 protected:
  explicit WarehouseScreensTest(const std::vector<std::string>& rights) : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request& req, httplib::Response& res) {
      std::vector<json> matching;
      for (int id = 1; id <= 25; ++id) {
        const json warehouse = warehouseJson(id);
        // No warehouse is inactive, so a request for inactive ones matches nothing and gives the
        // tests an empty list to look at.
        if (param(req, "is_active") == "false") continue;
        if (!param(req, "warehouse_type").empty() && warehouse["warehouse_type"] != param(req, "warehouse_type")) continue;
        const std::string search = param(req, "search");
        // The search is a case-sensitive part of the name: "Shop 1" matches Shop 10 to 19,
        // "central" nothing.
        if (!search.empty() && warehouse["name"].get<std::string>().find(search) == std::string::npos) continue;
        matching.push_back(warehouse);
      }
      const std::size_t page = param(req, "page").empty() ? 1 : std::stoul(param(req, "page"));
      json results = json::array();
      // Pages hold 20: page 1 takes indexes 0 to 19 and page 2 the last five, 20 to 24. The first
      // bound stops at the end of the list, so a later page comes back empty. The next link is
      // null even on page 1, so the screen cannot be paging by it.
      for (std::size_t i = (page - 1) * 20; i < matching.size() && i < page * 20; ++i) results.push_back(matching[i]);
      answer(res, 200, {{"count", matching.size()}, {"next", nullptr}, {"results", results}});
    });
    server.get(R"(/api/warehouse/warehouses/(\d+)/)", [](const httplib::Request& req, httplib::Response& res) {
      answer(res, 200, warehouseJson(std::stoi(req.matches[1])));
    });
    server.get(R"(/api/warehouse/stock-items/)", [this](const httplib::Request& req, httplib::Response& res) {
      // A test that wants more than the one default line fills catalogue before it opens a screen,
      // since the handler reads it without a lock.
      if (!catalogue.empty()) return answerStockPage(req, res);
      const json line{{"id", 501}, {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"product", 42},
                      {"product_name", "Sugar 1kg"}, {"product_sku", "SUG-1"}, {"quantity_on_hand", 12.5},
                      {"quantity_reserved", 2}, {"quantity_available", 10.5}, {"unit_symbol", "kg"}};
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({line})}});
    });
  }
  // The stock handler serves this fixture's catalogue.
  ~WarehouseScreensTest() override { endScreen(); }

  // Lines a test serves instead of the single default one, paged and filtered as the server would.
  std::vector<json> catalogue;
  // Filters first and cuts the page afterwards, so count is the number of matching lines, not of
  // lines in the page. Both page and page_size must be sent, since std::stoul throws on an empty
  // text.
  void answerStockPage(const httplib::Request& req, httplib::Response& res) {
    std::vector<json> matching;
    for (const json& line : catalogue) {
      if (param(req, "low_stock") == "true" && !line["is_low_stock"].get<bool>()) continue;
      const std::string search = param(req, "search");
      if (!search.empty() && line["product_name"].get<std::string>().find(search) == std::string::npos) continue;
      matching.push_back(line);
    }
    const std::size_t page = std::stoul(param(req, "page"));
    const std::size_t size = std::stoul(param(req, "page_size"));
    json results = json::array();
    for (std::size_t i = (page - 1) * size; i < matching.size() && i < page * size; ++i) results.push_back(matching[i]);
    answer(res, 200, {{"count", matching.size()}, {"next", nullptr}, {"results", results}});
  }
  void open(const std::string& location) {
    startRouter(warehouseRoutes(), "/home");
    appRouter->go(location);
    pumpFor(std::chrono::milliseconds(50));
  }
  std::vector<testsupport::RecordedRequest> listRequests() { return server.requestsTo("/api/warehouse/warehouses/"); }
  // Answers a confirmation by tapping the button of that key. It waits first, because the dialog
  // may open only after an answer from the server, as the write-off question does.
  void confirmWith(const std::string& key) {
    ASSERT_TRUE(waitFor(find::key(key))) << shownTexts();
    tester.tap(find::key(key));
    pumpFor(std::chrono::milliseconds(50));
  }
};

class WarehouseManager : public WarehouseScreensTest {
 protected:
  WarehouseManager()
      : WarehouseScreensTest({"warehouse.change_warehouse", "warehouse.delete_warehouse", "import_product"}) {}
};

// One screen is driven through paging, filters, typed search and a return from the detail, and the
// stages count the list requests. They build on each other, so the exact numbers hold only in this
// order.
TEST_F(WarehouseManager, TheListPagesWhileScrollingFiltersByKindAndStateAndSearchesOnceTheTypingRests) {
  open("/warehouse/warehouses");
  ASSERT_TRUE(waitFor(find::text("Central Store"))) << shownTexts();
  // The heading counts the warehouses loaded so far, not the server's total of 25; it grows when
  // page 2 arrives.
  ASSERT_TRUE(waitFor(find::text("20 warehouses"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Default: Central Store")));
  EXPECT_TRUE(tester.exists(find::text("Lilongwe, Malawi")));
  EXPECT_TRUE(tester.exists(find::text("Main Warehouse")));
  auto first = listRequests();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].params.find("page")->second, "1");

  // Near the end the next page is asked for, once, and it ends the paging (5 < 20).
  for (int step = 0; step < 12 && listRequests().size() < 2; ++step) {
    tester.scroll(find::key("warehouses-grid").first(), {0, 1500});
    pumpFor(std::chrono::milliseconds(32));
  }
  ASSERT_TRUE(waitFor(find::text("25 warehouses"))) << shownTexts();
  auto paged = listRequests();
  ASSERT_EQ(paged.size(), 2u);
  EXPECT_EQ(paged[1].params.find("page")->second, "2");
  EXPECT_EQ(paged[1].params.find("page_size")->second, "20");
  tester.scroll(find::key("warehouses-grid").first(), {0, 3000});
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(listRequests().size(), 2u) << "a list without more pages asked again";

  // A kind chip, then "Active only" switched off: the server is asked for inactive warehouses only.
  tester.tap(find::key("warehouses-filters"));
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::key("warehouse-type-retail"));
  ASSERT_TRUE(pumpUntil([&] { return listRequests().size() == 3; }));
  EXPECT_EQ(listRequests()[2].params.find("warehouse_type")->second, "retail");
  // 24 shops match, so the first page is full again at 20, and the default store, of kind "main",
  // is gone.
  ASSERT_TRUE(waitFor(find::text("20 warehouses"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Central Store")));
  tester.tap(find::key("warehouses-active-only"));
  ASSERT_TRUE(waitFor(find::text("No warehouses match your filters"))) << shownTexts();
  EXPECT_EQ(listRequests().back().params.find("is_active")->second, "false");
  const std::size_t beforeClearing = listRequests().size();
  tester.tap(find::text("Clear filters"));
  // The device's copy may show the list before the request goes out: wait for the request itself.
  ASSERT_TRUE(pumpUntil([&] { return listRequests().size() > beforeClearing; }));
  // Both parameters must be left out altogether, not sent blank, hence count rather than a look at
  // the value.
  EXPECT_EQ(listRequests().back().params.count("warehouse_type"), 0u);
  EXPECT_EQ(listRequests().back().params.count("is_active"), 0u);
  ASSERT_TRUE(waitFor(find::text("Central Store"))) << shownTexts();

  // Typing "central" asks the server once, after the typing rested; the device's copy answers before.
  const std::size_t beforeTyping = listRequests().size();
  tester.tap(find::key("warehouses-search"));
  // Seven letters 60 ms apart take about 420 ms, so a screen that searched at each key, or shortly
  // after the first, would already have asked by the check below.
  for (const char letter : std::string("Central")) {
    tester.typeText(std::string(1, letter));
    tester.pump(std::chrono::milliseconds(60));
  }
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(listRequests().size(), beforeTyping) << "the server was asked before the typing rested";
  // The device's copy narrows the list; its read runs on the database's thread, in real time.
  EXPECT_TRUE(pumpUntil([&] { return tester.exists(find::text("Central Store")) && !tester.exists(find::text("Shop 2")); }))
      << "the list did not narrow: " << shownTexts();
  pumpFor(std::chrono::milliseconds(400));
  ASSERT_TRUE(pumpUntil([&] { return listRequests().size() == beforeTyping + 1; }));
  // The count has been reached already; this wait gives a second, unwanted request time to appear.
  pumpFor(std::chrono::milliseconds(400));
  ASSERT_EQ(listRequests().size(), beforeTyping + 1);
  EXPECT_EQ(listRequests().back().params.find("search")->second, "Central");

  // A detail opened and left: the list comes back as it was, its search still in force.
  tester.tap(find::key("warehouse-1"));
  ASSERT_TRUE(waitFor(find::text("Warehouse Details"))) << shownTexts();
  tester.tap(find::key("warehouse-back"));
  ASSERT_TRUE(waitFor(find::text("Central Store"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Shop 2")));
  // No new request either: the list was not read from the server again on the way back.
  EXPECT_EQ(listRequests().size(), beforeTyping + 1);
}

// Walks the removal twice. A request without force is answered with 409 and the amounts left,
// which makes the screen ask whether to write them off; a yes to that sends the same request with
// force.
TEST_F(WarehouseManager, AProductWithStockIsRemovedOnlyAfterTheWriteOffIsConfirmed) {
  std::mutex lock;
  std::vector<json> sent;
  server.post(R"(/api/warehouse/stock-items/remove-product/)", [&](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    {
      std::lock_guard guard(lock);
      sent.push_back(body);
    }
    // value() throws on anything but an object, so the kind of body is checked before force is
    // looked up; an unparsable body falls through to the refusal.
    if (body.is_object() && body.value("force", false)) return answer(res, 200, {{"removed", true}});
    // One amount comes as text and the other as a number; the message below has to show both the
    // same way, 12.5 kg and 2 kg.
    answer(res, 409, {{"detail", "Stock remains"}, {"needs_force", true}, {"quantity_on_hand", "12.5"}, {"quantity_reserved", 2}});
  });
  // Reads the count under the lock, as the handler adds to the vector on the server's thread. The
  // mutex is not recursive, so this must not be called once the test holds the lock itself at the
  // end.
  auto calls = [&] {
    std::lock_guard guard(lock);
    return sent.size();
  };
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Sugar 1kg"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Lilongwe, Malawi")));
  EXPECT_TRUE(tester.exists(find::text("1 product")));

  // Cancelling the write-off sends nothing more.
  tester.tap(find::key("stock-remove-42"));
  ASSERT_TRUE(waitFor(find::text("Remove Sugar 1kg?")));
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::text("Stock still in Central Store"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Central Store still holds 12.5 kg of Sugar 1kg, with 2 kg held for orders.")))
      << shownTexts();
  confirmWith("confirm-cancel");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(calls(), 1u);

  tester.tap(find::key("stock-remove-42"));
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::text("Write off and remove"))) << shownTexts();
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::text("Sugar 1kg removed from Central Store"))) << shownTexts();
  std::lock_guard guard(lock);
  // One request from the cancelled round and two from the confirmed one: the second round asks
  // without force again rather than remembering the refusal.
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // A missing key yields null and so fails the comparison instead of throwing.
    EXPECT_EQ(sent[i].value("warehouse_id", json()), 1) << i;
    EXPECT_EQ(sent[i].value("product_id", json()), 42) << i;
  }
  EXPECT_EQ(sent[0].value("force", json()), false);
  EXPECT_EQ(sent[1].value("force", json()), false);
  EXPECT_EQ(sent[2].value("force", json()), true);
}

TEST_F(WarehouseManager, SettingTheDefaultAndDeletingAskFirstAndTellTheOutcome) {
  std::mutex lock;
  std::string defaultBody;
  server.post(R"(/api/warehouse/warehouses/set_default/)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard guard(lock);
      defaultBody = req.body;
    }
    answer(res, 200, {{"detail", "Default warehouse updated"}});
  });
  server.del(R"(/api/warehouse/warehouses/(\d+)/)", [](const httplib::Request& req, httplib::Response& res) {
    // Warehouse 3 refuses to go and any other is deleted with 204, so one test sees both outcomes.
    if (req.matches[1] == "3") return answer(res, 400, {{"detail", "Warehouse has stock."}});
    res.status = 204;
  });
  open("/warehouse/warehouses");
  ASSERT_TRUE(waitFor(find::text("20 warehouses"))) << shownTexts();

  tester.tap(find::key("warehouse-default-2"));
  ASSERT_TRUE(waitFor(find::text("Set \"Shop 2\" as the default warehouse?"))) << shownTexts();
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::text("Default warehouse updated and products synced"))) << shownTexts();
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(json::parse(defaultBody, nullptr, false).value("warehouse_id", json()), 2);
  }

  // The server refuses: its reason is shown and the warehouse stays.
  tester.tap(find::key("warehouse-delete-3"));
  ASSERT_TRUE(waitFor(find::text("Delete warehouse?"))) << shownTexts();
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::text("Warehouse has stock."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Shop 3")));
  EXPECT_TRUE(tester.exists(find::text("20 warehouses")));

  // Cancelled, nothing is sent; confirmed, the warehouse leaves the list without a reload.
  const std::size_t lists = listRequests().size();
  tester.tap(find::key("warehouse-delete-2"));
  confirmWith("confirm-cancel");
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(server.requestsTo("/api/warehouse/warehouses/2/").size(), 0u);
  tester.tap(find::key("warehouse-delete-2"));
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::text("Warehouse deleted"))) << shownTexts();
  // The count drops from 20 to 19 although the server has more: the row is taken out of the loaded
  // list and no page is read to fill the gap.
  EXPECT_TRUE(waitFor(find::text("19 warehouses"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Shop 2")));
  EXPECT_EQ(listRequests().size(), lists);
}

TEST_F(WarehouseManager, OfflineTheListIsTheDevicesCopyAndItsSearchAsksNoServer) {
  open("/warehouse/warehouses");
  // Loading online first is what fills the device's copy that the rest of the test relies on.
  ASSERT_TRUE(waitFor(find::text("20 warehouses"))) << shownTexts();
  const std::size_t online = listRequests().size();
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::key("warehouses-refresh").first());
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::text("Central Store")));
  // The search runs over the copy of page 1, warehouses 1 to 20, where "Shop 1" fits Shop 10 to
  // 19.
  tester.enterText(find::key("warehouses-search"), "Shop 1");
  pumpFor(std::chrono::milliseconds(600));
  ASSERT_TRUE(waitFor(find::text("Shop 12"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Central Store")));
  // Neither the refresh nor the search may add to the requests counted while online.
  EXPECT_EQ(listRequests().size(), online);
}

// 40 lines: on the first page of 15, items 1 to 3 are out of stock and 4 and 5 low; the second page holds
// only lines in stock; item 35 on the third page is out of stock.
std::vector<json> fortyLines() {
  std::vector<json> lines;
  for (int n = 1; n <= 40; ++n) {
    // Items 1, 2, 3 and 35 have 0, items 4 and 5 have 4, the rest 10. The low flag below is set
    // for 4 and 5 alone, so an item out of stock does not count as low here.
    const double onHand = n <= 3 || n == 35 ? 0 : (n <= 5 ? 4 : 10);
    char name[16];
    // Two digits keep each name seven characters long, so it fits the buffer with its ending zero,
    // and no name is the start of another.
    std::snprintf(name, sizeof name, "Item %02d", n);
    lines.push_back({{"id", 600 + n}, {"warehouse", 1}, {"product", n}, {"product_name", name},
                     {"product_sku", "SKU-" + std::to_string(n)}, {"quantity_on_hand", onHand}, {"quantity_reserved", 0},
                     {"quantity_available", onHand}, {"is_low_stock", n == 4 || n == 5}, {"unit_symbol", "pc"}});
  }
  return lines;
}

struct StockFilterCase {
  const char* name;
  const char* filter;  // the entry chosen in the status drop-down; none: "All Stock" as it starts
  int page;
  const char* shown;   // the paging text, or the empty view's title
  std::vector<const char*> present, absent;
  const char* lowStockParam;  // as sent; "" when absent
};

// WithParamInterface adds the parameters to a fixture that already gets its place as a gtest
// fixture from its other base.
class StockFilterOverPage : public WarehouseManager, public ::testing::WithParamInterface<StockFilterCase> {};

// The filter is set before the page is changed, so a filtered case on page 2 also shows that the
// choice survives the change. The last recorded request tells which part of the filtering was left
// to the server.
TEST_P(StockFilterOverPage, FiltersOnlyTheServersPageExceptLowStock) {
  const StockFilterCase& c = GetParam();
  catalogue = fortyLines();
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::textContaining("Showing 1 - 15 of 40 items"))) << shownTexts();
  if (c.filter) {
    tester.tap(find::key("warehouse-stock-status").first());
    ASSERT_TRUE(waitFor(find::text(c.filter))) << shownTexts();
    tester.tap(find::text(c.filter).last());
    pumpFor(std::chrono::milliseconds(50));
  }
  if (c.page > 1) {
    ASSERT_TRUE(waitFor(find::text(std::to_string(c.page)))) << shownTexts();
    tester.tap(find::text(std::to_string(c.page)));
  }
  ASSERT_TRUE(waitFor(find::textContaining(c.shown))) << shownTexts();
  for (const char* name : c.present) EXPECT_TRUE(tester.exists(find::text(name))) << name << "\n" << shownTexts();
  for (const char* name : c.absent) EXPECT_FALSE(tester.exists(find::text(name))) << name;
  const auto asked = server.requestsTo("/api/warehouse/stock-items/");
  ASSERT_FALSE(asked.empty());
  const auto& last = asked.back();
  EXPECT_EQ(param_of(last, "page"), std::to_string(c.page));
  EXPECT_EQ(param_of(last, "page_size"), "15");
  EXPECT_EQ(param_of(last, "warehouse"), "1");
  // Of the filters, Low Stock alone becomes a parameter; for the others the page is cut down on
  // the device.
  EXPECT_EQ(param_of(last, "low_stock"), c.lowStockParam);
}

// Counted from fortyLines: page 1 holds items 1 to 15, three out of stock and two low, which
// leaves 10 in stock. The total stays 40 for a filter on the page, but falls to 2 for Low Stock,
// where the server counts. Items 16 to 30 on page 2 all have stock, so Out of Stock finds none
// there though item 35 waits on page 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockFilterOverPage,
    ::testing::Values(
        StockFilterCase{"AllFirstPage", nullptr, 1, "Showing 1 - 15 of 40 items", {"Item 01", "Item 04", "Item 06"}, {"Item 16"}, ""},
        StockFilterCase{"InFirstPage", "In Stock", 1, "Showing 1 - 10 of 40 items (filtered on this page)", {"Item 06"},
                        {"Item 01", "Item 04"}, ""},
        StockFilterCase{"OutFirstPage", "Out of Stock", 1, "Showing 1 - 3 of 40 items (filtered on this page)", {"Item 01", "Item 03"},
                        {"Item 04", "Item 06"}, ""},
        StockFilterCase{"OutSecondPageHasNone", "Out of Stock", 2, "No items match your filters",
                        {"None on this page of 40 items; try another page or adjust your filters", "Clear filters"},
                        {"Item 16", "No stock items found"}, ""},
        StockFilterCase{"LowAsksTheServer", "Low Stock", 1, "Showing 1 - 2 of 2 items", {"Item 04", "Item 05"}, {"Item 01", "Item 06"},
                        "true"},
        StockFilterCase{"AllSecondPage", nullptr, 2, "Showing 16 - 30 of 40 items", {"Item 16"}, {"Item 01"}, ""}),
    [](const ::testing::TestParamInfo<StockFilterCase>& info) { return std::string(info.param.name); });

TEST_F(WarehouseManager, TheStockSearchAsksOnceTheTypingRestsAndClearFiltersShowsEveryLine) {
  catalogue = fortyLines();
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::textContaining("Showing 1 - 15 of 40 items"))) << shownTexts();
  // Collects the searches the server was asked for, in order, passing over the reads without one,
  // such as the first load.
  auto searches = [&] {
    std::vector<std::string> found;
    for (const auto& r : server.requestsTo("/api/warehouse/stock-items/")) {
      if (!param_of(r, "search").empty()) found.push_back(param_of(r, "search"));
    }
    return found;
  };
  tester.enterText(find::key("warehouse-stock-search"), "Item 3");
  pumpFor(std::chrono::milliseconds(100));
  // The second text arrives 100 ms after the first and starts the wait anew, so "Item 3" must not
  // reach the server at all.
  tester.enterText(find::key("warehouse-stock-search"), "Item 35 ");
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(searches().empty());
  // Sent trimmed; the page then keeps only names holding the trailing blank, so none.
  ASSERT_TRUE(waitFor(find::text("No items match your filters"))) << shownTexts();
  EXPECT_EQ(searches(), std::vector<std::string>{"Item 35"});
  EXPECT_TRUE(tester.exists(find::text("Item 35 ")));
  tester.tap(find::text("Clear filters"));
  ASSERT_TRUE(waitFor(find::textContaining("Showing 1 - 15 of 40 items"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Item 01")));
}

// 31 movements a minute apart: odd ones received (inbound), even ones sold; number 8 answers an order.
json thirtyOneMovements() {
  json movements = json::array();
  for (int n = 1; n <= 31; ++n) {
    char name[16], when[32];
    std::snprintf(name, sizeof name, "Product %02d", n);
    // The minute comes from n and stays below 60, so each time is valid and distinct, which makes
    // newest first a definite order.
    std::snprintf(when, sizeof when, "2026-03-05T10:%02d:00Z", n);
    // Of the 31, 16 are odd and inbound with 5, and 15 are even and outbound with -2, so kind and
    // sign agree on the direction. The list runs from oldest to newest, the reverse of what the
    // screen shows.
    json movement{{"id", 900 + n}, {"product", n}, {"product_name", name}, {"product_sku", "P-" + std::to_string(n)},
                  {"warehouse", 1}, {"movement_type", n % 2 ? "purchase_receipt" : "sale"},
                  {"movement_type_display", n % 2 ? "Purchase Receipt" : "Sale"}, {"quantity", n % 2 ? 5 : -2},
                  {"created_at", when}};
    if (n == 8) movement["reference_type"] = "order";
    movements.push_back(movement);
  }
  return movements;
}

TEST_F(WarehouseManager, MovementsAreSearchedFilteredAndPagedOnTheDeviceAndKeptOffline) {
  server.get(R"(/api/warehouse/movements/)", [](const httplib::Request& req, httplib::Response& res) {
    const json all = thirtyOneMovements();
    const std::size_t page = std::stoul(param(req, "page")), size = std::stoul(param(req, "page_size"));
    json results = json::array();
    for (std::size_t i = (page - 1) * size; i < all.size() && i < page * size; ++i) results.push_back(all[i]);
    // Any text in next says that more follows; it goes null once page times size reaches 31.
    answer(res, 200, {{"count", all.size()}, {"next", page * size < all.size() ? json("more") : json(nullptr)}, {"results", results}});
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Movements"))) << shownTexts();
  tester.tap(find::text("Movements"));
  ASSERT_TRUE(waitFor(find::text("Showing 1 - 15 of 31 movements"))) << shownTexts();
  // Newest first.
  EXPECT_TRUE(tester.exists(find::text("Product 31")));
  EXPECT_FALSE(tester.exists(find::text("Product 01")));
  // Taken once the list is complete; the later checks compare with it to show that paging,
  // searching and filtering send nothing.
  const std::size_t asked = server.requestsTo("/api/warehouse/movements/").size();

  tester.tap(find::text("3"));
  // Pages of 15, 15 and 1: the third holds just the oldest movement.
  ASSERT_TRUE(waitFor(find::text("Showing 31 - 31 of 31 movements"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Product 01")));

  tester.tap(find::key("warehouse-movements-status").first());
  ASSERT_TRUE(waitFor(find::text("Outbound")));
  tester.tap(find::text("Outbound").last());
  // Filtering from page 3 has to go back to page 1, since the 15 outbound movements fill a single
  // page.
  ASSERT_TRUE(waitFor(find::text("Showing 1 - 15 of 15 movements"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Product 08")));
  EXPECT_FALSE(tester.exists(find::text("Product 31")));
  // The reference type is searched too, in any case.
  tester.enterText(find::key("warehouse-movements-search"), "ORD");
  ASSERT_TRUE(waitFor(find::text("Showing 1 - 1 of 1 movement"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("order")));
  // Product 31 exists but is inbound, and the Outbound filter is still on, so nothing is left.
  tester.enterText(find::key("warehouse-movements-search"), "Product 31");
  ASSERT_TRUE(waitFor(find::text("No items match your filters"))) << shownTexts();
  tester.tap(find::text("Clear filters"));
  ASSERT_TRUE(waitFor(find::text("Showing 1 - 15 of 31 movements"))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/warehouse/movements/").size(), asked);

  // From here the server cannot be the source; the refresh has to show the movements kept on the
  // device.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::key("warehouse-refresh").first());
  pumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitFor(find::text("Showing 1 - 15 of 31 movements"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Product 31")));
  EXPECT_EQ(server.requestsTo("/api/warehouse/movements/").size(), asked);
}

// Zone A holds Aisle 1, which holds Shelf 1; Bin X stands at the root.
json locationTree() {
  // The records vary in form: Aisle 1 names its parent as parent, Shelf 1 as parent_id, and Bin X
  // has no type and the text "no" for its active flag. Tests pick and erase records by position,
  // so the order must stay.
  json tree = json::array({{{"id", 1}, {"name", "Zone A"}, {"code", "ZA"}, {"location_type", "zone"}, {"parent_path", "Zone A"}},
                      {{"id", 2}, {"name", "Aisle 1"}, {"code", "A1"}, {"location_type", "aisle"}, {"parent", 1},
                       {"parent_path", "Zone A / Aisle 1"}},
                      {{"id", 3}, {"name", "Shelf 1"}, {"code", "S1"}, {"location_type", "shelf"}, {"parent_id", 2},
                       {"parent_path", "Zone A / Aisle 1 / Shelf 1"}, {"max_capacity", 12.5}},
                      {{"id", 4}, {"name", "Bin X"}, {"code", "BX"}, {"is_active", "no"}}});
  for (json& location : tree) location["warehouse"] = 1;
  return tree;
}

TEST(LocationParents, NoLocationIsOfferedAsAParentOfItselfOrOfWhatHoldsIt) {
  std::vector<WarehouseLocation> tree;
  for (const json& record : locationTree()) tree.push_back(WarehouseLocation::fromJson(record));
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree[2].parentId, 2);
  // Two fields of Bin X are settled on reading: the missing type becomes "bin" and the text "no"
  // reads as inactive.
  EXPECT_EQ(tree[3].locationType, "bin");
  EXPECT_FALSE(tree[3].isActive);
  struct Case {
    std::optional<std::int64_t> edited;
    std::vector<std::int64_t> offered;
  };
  // Editing Zone A (1) rules out 1, 2 and 3, as the aisle and shelf lie under it, and leaves 4.
  // Editing the shelf, which holds nothing, rules out itself alone. Without an edited location all
  // four are offered, the inactive bin among them.
  for (const Case& c : {Case{std::nullopt, {1, 2, 3, 4}}, Case{1, {4}}, Case{2, {1, 4}}, Case{3, {1, 2, 4}}, Case{4, {1, 2, 3}}}) {
    std::vector<std::int64_t> offered;
    for (const auto& location : parentChoices(tree, c.edited)) offered.push_back(location.id);
    EXPECT_EQ(offered, c.offered) << (c.edited ? *c.edited : 0);
  }
  // A loop already in the data ends the walk.
  tree[0].parentId = 3;
  // The parents now run from 1 to 3 to 2 and back to 1. From 1 and from 3 the walk reaches 2, so
  // both are ruled out with 2 itself, and Bin X is the one left.
  EXPECT_EQ(parentChoices(tree, 2).size(), 1u);
}

TEST_F(WarehouseManager, ALocationFormRefusedByTheServerKeepsWhatWasEntered) {
  std::mutex lock;
  std::vector<json> sent;
  server.get(R"(/api/warehouse/locations/)", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"count", 4}, {"results", locationTree()}});
  });
  server.post(R"(/api/warehouse/locations/)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard guard(lock);
      sent.push_back(json::parse(req.body, nullptr, false));
    }
    answer(res, 400, {{"detail", "A location with this code already exists"}});
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Locations"))) << shownTexts();
  tester.tap(find::text("Locations"));
  ASSERT_TRUE(waitFor(find::text("Storage Locations"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Zone A / Aisle 1 / Shelf 1")));
  // The list shows the capacity without decimals, 12.5 rounded up to 13; the edit form keeps them.
  EXPECT_TRUE(tester.exists(find::text("Capacity 13")));
  EXPECT_TRUE(tester.exists(find::text("Bin / Slot")));

  tester.tap(find::key("location-add"));
  ASSERT_TRUE(waitFor(find::text("Add Location").last())) << shownTexts();
  tester.enterText(find::key("location-name"), "  Shelf 9 ");
  // Under the default number settings a comma is no decimal sign, so "12,5" is refused on the
  // form. The single body recorded at the end shows that this attempt was not sent.
  tester.enterText(find::key("location-capacity"), "12,5");
  tester.tap(find::key("location-save").first());
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("Enter a valid number"))) << shownTexts();
  tester.enterText(find::key("location-capacity"), "40");
  tester.tap(find::key("location-save").first());
  ASSERT_TRUE(waitFor(find::text("Failed to save location: A location with this code already exists"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(100));
  // The typed text stays with its blanks, although the body that was sent held the trimmed name.
  EXPECT_TRUE(tester.exists(find::text("  Shelf 9 ")));
  EXPECT_TRUE(tester.exists(find::text("40")));
  EXPECT_TRUE(tester.exists(find::text("Create Location")));
  std::lock_guard guard(lock);
  ASSERT_EQ(sent.size(), 1u);
  // The type falls to "bin" and a location without a parent sends null rather than leaving the key
  // out. The comparison covers the whole body.
  EXPECT_EQ(sent[0], (json{{"warehouse", 1}, {"name", "Shelf 9"}, {"code", ""}, {"location_type", "bin"}, {"parent", nullptr},
                           {"barcode", ""}, {"max_capacity", 40.0}, {"is_active", true}, {"notes", ""}}));
}

// A location the server sends without its warehouse is left out; the others are listed and kept.
TEST_F(WarehouseManager, ALocationWithoutItsWarehouseIsLeftOutOfAListThatStillShows) {
  server.get(R"(/api/warehouse/locations/)", [](const httplib::Request&, httplib::Response& res) {
    json tree = locationTree();
    // This record lacks the warehouse that locationTree gives the other four; the server's count
    // of 5 still includes it.
    tree.push_back({{"id", 9}, {"name", "Stray bin"}, {"code", "SB"}, {"location_type", "bin"}});
    answer(res, 200, {{"count", 5}, {"results", tree}});
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Locations"))) << shownTexts();
  tester.tap(find::text("Locations"));
  ASSERT_TRUE(waitFor(find::text("Zone A / Aisle 1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("location-2")));
  EXPECT_FALSE(tester.exists(find::text("Stray bin")));
  // The device's copy is read through the tester's loop, since the call has to be awaited. Four
  // records show that the stray one was not stored either.
  const auto kept = tester.loop().await(LocalDbService::instance().area<LocalStock>().getStockLocationMaps(1));
  EXPECT_EQ(kept.size(), 4u);
}

// A location's capacity fills the edit form as the business types numbers: saved untouched, it goes as it was.
TEST_F(WarehouseManager, AnEditedLocationKeepsItsCapacityWhereDecimalsAreWrittenWithAComma) {
  // Held in a local so that it lasts until the test ends.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  std::mutex lock;
  std::vector<json> patched;
  server.get(R"(/api/warehouse/locations/)", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", locationTree()}});
  });
  server.patch(R"(/api/warehouse/locations/3/)", [&](const httplib::Request& req, httplib::Response& res) {
    json saved = json::parse(req.body, nullptr, false);
    {
      std::lock_guard guard(lock);
      patched.push_back(saved);
    }
    // The id is added for the answer after the body was stored, so patched keeps what the form
    // sent.
    saved["id"] = 3;
    answer(res, 200, saved);
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Locations"))) << shownTexts();
  tester.tap(find::text("Locations"));
  ASSERT_TRUE(waitFor(find::text("Zone A / Aisle 1 / Shelf 1"))) << shownTexts();
  ASSERT_TRUE(chooseFromMenu(find::key("location-menu-3"), "Edit")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Edit Location"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("12,5"))) << shownTexts();
  // Saved without touching a field, so the text "12,5" that the form wrote itself has to be read
  // back by the same convention.
  tester.tap(find::key("location-save").first());
  // The screen has to be pumped while waiting, because the save runs on its loop; the lock is
  // taken anew at each look so that the handler can get in between.
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard guard(lock);
    return !patched.empty();
  })) << shownTexts();
  std::lock_guard guard(lock);
  // A number, not text: read with the wrong convention, "12,5" could have become 125 or been
  // refused.
  EXPECT_EQ(patched[0].value("max_capacity", json()), 12.5);
}

TEST_F(WarehouseManager, AnEditedLocationKeepsItsCodeAndADeletedOneLeavesTheList) {
  std::mutex lock;
  std::vector<json> patched;
  std::atomic<int> deleted{0};
  server.get(R"(/api/warehouse/locations/)", [&](const httplib::Request&, httplib::Response& res) {
    json tree = locationTree();
    // Position 3 is Bin X. Once it is deleted the server stops listing it, so a later read agrees
    // with the screen.
    if (deleted > 0) tree.erase(tree.begin() + 3);
    answer(res, 200, {{"results", tree}});
  });
  server.patch(R"(/api/warehouse/locations/2/)", [&](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    {
      std::lock_guard guard(lock);
      patched.push_back(body);
    }
    json saved = body;
    saved["id"] = 2;
    answer(res, 200, saved);
  });
  server.del(R"(/api/warehouse/locations/4/)", [&](const httplib::Request&, httplib::Response& res) {
    ++deleted;
    res.status = 204;
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Locations"))) << shownTexts();
  tester.tap(find::text("Locations"));
  ASSERT_TRUE(waitFor(find::text("Zone A / Aisle 1"))) << shownTexts();

  ASSERT_TRUE(chooseFromMenu(find::key("location-menu-2"), "Edit")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Edit Location"))) << shownTexts();
  tester.enterText(find::key("location-name"), "Aisle One");
  tester.tap(find::key("location-save").first());
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard guard(lock);
    return !patched.empty();
  }));
  // The request reaches the server before its answer reaches the form, so the sheet's closing is
  // waited for separately.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Edit Location")); })) << shownTexts();
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(patched[0].value("name", json()), "Aisle One");
    // The name alone was changed; code, parent and type have to go along with the values they had.
    EXPECT_EQ(patched[0].value("code", json()), "A1");
    EXPECT_EQ(patched[0].value("parent", json()), 1);
    EXPECT_EQ(patched[0].value("location_type", json()), "aisle");
  }

  // Cancelling deletes nothing.
  ASSERT_TRUE(chooseFromMenu(find::key("location-menu-4"), "Delete")) << shownTexts();
  ASSERT_TRUE(waitFor(find::textContaining("Delete Bin X? Locations with stock or child locations may be blocked by the server.")));
  confirmWith("confirm-cancel");
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(deleted.load(), 0);
  ASSERT_TRUE(chooseFromMenu(find::key("location-menu-4"), "Delete")) << shownTexts();
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::text("Location deleted"))) << shownTexts();
  EXPECT_EQ(deleted.load(), 1);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("location-4")); })) << shownTexts();
}

// In a business that writes decimals with a comma, a location's capacity opens as "12,5" and the location
// renamed is saved with it unchanged.
TEST_F(WarehouseManager, ALocationEditedInACommaBusinessKeepsItsCapacity) {
  // This test changes the price formatter's separators, where an earlier one sets a typed-amount
  // convention. The settings are shared, so they are put back before the last checks.
  PriceFormatter::configure({.thousandsSeparator = " ", .decimalSeparator = ","});
  std::mutex lock;
  std::vector<json> patched;
  server.get(R"(/api/warehouse/locations/)", [&](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"results", locationTree()}});
  });
  server.patch(R"(/api/warehouse/locations/3/)", [&](const httplib::Request& req, httplib::Response& res) {
    json saved = json::parse(req.body, nullptr, false);
    {
      std::lock_guard guard(lock);
      patched.push_back(saved);
    }
    saved["id"] = 3;
    answer(res, 200, saved);
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Locations"))) << shownTexts();
  tester.tap(find::text("Locations"));
  ASSERT_TRUE(waitFor(find::text("Zone A / Aisle 1 / Shelf 1"))) << shownTexts();
  ASSERT_TRUE(chooseFromMenu(find::key("location-menu-3"), "Edit")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Edit Location"))) << shownTexts();
  // Looked for inside the capacity field, so that the same text elsewhere on the screen cannot
  // satisfy the check.
  EXPECT_TRUE(tester.exists(find::text("12,5").inside(find::key("location-capacity")))) << shownTexts();
  tester.enterText(find::key("location-name"), "Shelf One");
  tester.tap(find::key("location-save").first());
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard guard(lock);
    return !patched.empty();
  })) << shownTexts();
  PriceFormatter::configure();
  std::lock_guard guard(lock);
  EXPECT_EQ(patched[0].value("name", json()), "Shelf One");
  EXPECT_EQ(patched[0].value("max_capacity", json()), 12.5);
}

// A delete whose answer is lost (here a 502 after the server deleted it) may have been done: the location
// read again is gone from the server, so the delete is said as done, and the deleted location leaves the
// device's copy and the list.
TEST_F(WarehouseManager, ADeleteWhoseOutcomeIsUnknownReadsTheServersLocationsAndDropsTheDeletedOne) {
  std::atomic<int> deleted{0};
  server.get(R"(/api/warehouse/locations/)", [&](const httplib::Request&, httplib::Response& res) {
    json tree = locationTree();
    if (deleted > 0) tree.erase(tree.begin() + 2);
    answer(res, 200, {{"count", tree.size()}, {"next", nullptr}, {"results", tree}});
  });
  server.get(R"(/api/warehouse/locations/3/)", [&](const httplib::Request&, httplib::Response& res) {
    if (deleted > 0) return answer(res, 404, {{"detail", "Not found."}});
    answer(res, 200, locationTree()[2]);
  });
  server.del(R"(/api/warehouse/locations/3/)", [&](const httplib::Request&, httplib::Response& res) {
    ++deleted;
    // The counter rises before the 502, so the server's state has changed although the answer says
    // the request failed. The single location then gives 404 and the list leaves it out, which is
    // what the screen can learn the outcome from.
    answer(res, 502, {{"detail", "Bad gateway"}});
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Locations"))) << shownTexts();
  tester.tap(find::text("Locations"));
  ASSERT_TRUE(waitFor(find::key("location-3"))) << shownTexts();

  ASSERT_TRUE(chooseFromMenu(find::key("location-menu-3"), "Delete")) << shownTexts();
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::text("Location deleted"))) << shownTexts();
  // The warning for an unknown outcome must not show, since reading the location again has settled
  // it.
  EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
  // One delete: the unclear answer was followed by a read, not by a second delete.
  EXPECT_EQ(deleted.load(), 1);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("location-3")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("location-2")));
  const auto cached = tester.loop().await(LocalDbService::instance().area<LocalStock>().getStockLocationMaps(1));
  std::vector<std::int64_t> ids;
  for (const json& location : cached) ids.push_back(location.value("id", json()).get<std::int64_t>());
  // Sorted because the order in which the copy is read is not what is tested.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 4})) << "the inactive one was not in an active list to leave";
}

// A delete refused as a conflict (the location changed on another device meanwhile): the refusal's own text,
// and the server's locations read again, so the tab shows the location as the server holds it.
TEST_F(WarehouseManager, ADeleteRefusedAsAConflictReadsTheServersLocations) {
  std::atomic<bool> changed{false};
  server.get(R"(/api/warehouse/locations/)", [&](const httplib::Request&, httplib::Response& res) {
    json tree = locationTree();
    if (changed) tree[2]["name"] = "Shelf 1 (restocked)";
    answer(res, 200, {{"count", tree.size()}, {"next", nullptr}, {"results", tree}});
  });
  server.del(R"(/api/warehouse/locations/3/)", [&](const httplib::Request&, httplib::Response& res) {
    // Set before the answer goes out, so that a read made because of the 409 already gets the new
    // name.
    changed = true;
    answer(res, 409, {{"detail", "This location was changed by someone else."}});
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Locations"))) << shownTexts();
  tester.tap(find::text("Locations"));
  ASSERT_TRUE(waitFor(find::key("location-3"))) << shownTexts();

  ASSERT_TRUE(chooseFromMenu(find::key("location-menu-3"), "Delete")) << shownTexts();
  confirmWith("confirm-ok");
  ASSERT_TRUE(waitFor(find::textContaining("This location was changed by someone else."))) << shownTexts();
  EXPECT_TRUE(waitFor(find::textContaining("Shelf 1 (restocked)"))) << "the locations were not read again\n" << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("location-3")));
  // The delete itself is the one request to this path; the locations are read again through the
  // list route.
  EXPECT_EQ(server.requestsTo("/api/warehouse/locations/3/").size(), 1u);
}

// A new location refused as a conflict (the tree changed on another device meanwhile): the refusal's own text,
// and the server's locations read again behind the sheet.
TEST_F(WarehouseManager, ANewLocationRefusedAsAConflictReadsTheServersLocations) {
  std::atomic<bool> changed{false};
  server.get(R"(/api/warehouse/locations/)", [&](const httplib::Request&, httplib::Response& res) {
    json tree = locationTree();
    if (changed) tree[2]["name"] = "Shelf 1 (restocked)";
    answer(res, 200, {{"count", tree.size()}, {"next", nullptr}, {"results", tree}});
  });
  server.post(R"(/api/warehouse/locations/)", [&](const httplib::Request&, httplib::Response& res) {
    changed = true;
    answer(res, 409, {{"detail", "The locations were changed by someone else."}});
  });
  open("/warehouse/warehouses/1");
  ASSERT_TRUE(waitFor(find::text("Locations"))) << shownTexts();
  tester.tap(find::text("Locations"));
  ASSERT_TRUE(waitFor(find::key("location-3"))) << shownTexts();

  tester.tap(find::key("location-add"));
  ASSERT_TRUE(waitFor(find::text("Add Location").last())) << shownTexts();
  tester.enterText(find::key("location-name"), "Shelf 9");
  tester.tap(find::key("location-save").first());
  ASSERT_TRUE(waitFor(find::textContaining("The locations were changed by someone else."))) << shownTexts();
  EXPECT_TRUE(waitFor(find::textContaining("Shelf 1 (restocked)"))) << "the locations were not read again\n" << shownTexts();
  // Reading the list again must leave the open form alone, or the user would lose the entry
  // through someone else's change.
  EXPECT_TRUE(tester.exists(find::text("Shelf 9"))) << "the sheet keeps what was entered";
}

// What each set of rights offers on the list's cards and on the detail.
struct RightsCase {
  const char* name;
  std::vector<std::string> rights;
  // Each flag says whether the control must be there; the test compares both ways, so an action
  // offered without the right fails too.
  bool create, edit, setDefault, remove, removeProduct, import;
};

class WarehouseRights : public WarehouseScreensTest, public ::testing::WithParamInterface<RightsCase> {
 protected:
  // gtest sets the parameter before it builds the fixture, so GetParam() may be used here to
  // choose the rights of the session.
  WarehouseRights() : WarehouseScreensTest(GetParam().rights) {}
};

TEST_P(WarehouseRights, OfferOnlyTheActionsTheyAllow) {
  const RightsCase& c = GetParam();
  open("/warehouse/warehouses");
  ASSERT_TRUE(waitFor(find::text("Shop 2"))) << shownTexts();
  EXPECT_EQ(tester.exists(find::key("warehouses-new")), c.create);
  EXPECT_EQ(tester.exists(find::key("warehouse-edit-2")), c.edit);
  EXPECT_EQ(tester.exists(find::key("warehouse-default-2")), c.setDefault);
  EXPECT_EQ(tester.exists(find::key("warehouse-delete-2")), c.remove);
  // The default warehouse is neither made default again nor deleted.
  EXPECT_FALSE(tester.exists(find::key("warehouse-default-1")));
  EXPECT_FALSE(tester.exists(find::key("warehouse-delete-1")));
  // As rows, the menu button follows the rights, not the row.
  tester.tap(find::key("warehouses-layout"));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(tester.exists(find::key("warehouse-menu-1")), c.edit || c.remove);

  tester.tap(find::key("warehouse-1"));
  // The stock line is waited for because its remove button comes with it; before that a missing
  // button would prove nothing.
  ASSERT_TRUE(waitFor(find::text("Sugar 1kg"))) << shownTexts();
  EXPECT_EQ(tester.exists(find::key("warehouse-edit")), c.edit);
  EXPECT_EQ(tester.exists(find::key("warehouse-import")), c.import);
  EXPECT_EQ(tester.exists(find::key("stock-remove-42")), c.removeProduct);
}

// The rows show which rights lead to what: "warehouse.add_warehouse" with the delete right gives
// all but import, the delete right alone gives the delete button but not the removal of products,
// and "add_product" gives import.
INSTANTIATE_TEST_SUITE_P(
    Users, WarehouseRights,
    ::testing::Values(RightsCase{"manager", {"warehouse.add_warehouse", "warehouse.delete_warehouse"}, true, true, true, true, true, false},
                      RightsCase{"deleter", {"warehouse.delete_warehouse"}, false, false, false, true, false, false},
                      RightsCase{"importer", {"add_product"}, false, false, false, false, false, true},
                      RightsCase{"viewer", {}, false, false, false, false, false, false}),
    [](const ::testing::TestParamInfo<RightsCase>& info) { return std::string(info.param.name); });

}  // namespace
