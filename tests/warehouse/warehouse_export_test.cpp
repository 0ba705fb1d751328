// The warehouse products export and the waste records list: the rows made from stock lines and products,
// the workbook read back by the product import, the export flow on the headless tester against the
// loopback server (every page from the server, a failing page failing it), and the waste records paged and
// filtered against the loopback server.
#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/native/native_bytes.hpp"
#include "docs/xlsx_reader.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/products/product_import_rules.hpp"
#include "screens/warehouse/warehouse_detail_screen.hpp"
#include "screens/warehouse/warehouse_product_export.hpp"
#include "screens/warehouse/waste_records_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

StockItem stockLine(std::int64_t id, std::int64_t product, std::string name, double onHand, double cost = 0) {
  StockItem line;
  line.id = id;
  line.productId = product;
  line.productName = std::move(name);
  line.quantityOnHand = onHand;
  line.averageCost = cost;
  return line;
}

// Turns a cell into text that can be compared. A cell holds a string or a double, and a number
// gets a "#" before std::to_string's six decimals, so the number 5 reads "#5.000000" and cannot
// pass for the text "5".
std::string textAt(const WarehouseExportRow& row, std::size_t column) {
  if (const auto* text = std::get_if<std::string>(&row.at(column))) return *text;
  return "#" + std::to_string(std::get<double>(row.at(column)));
}

// Six lines of three products must give three rows. Product 1 takes its descriptive cells from its
// catalogue record; product 2, absent from the map, takes them from its first stock line. The
// quantity is summed from the lines for both.
TEST(WarehouseProductExportRows, OneRowPerProductSumsItsLinesFallsBackToTheFirstLineAndSortsByName) {
  Product tea = Product::fromJson({{"id", 1}, {"name", "apple tea"}, {"barcode", "600"}, {"selling_price", 12.5},
                                   {"cost_price", 7}, {"stock_quantity", 999}, {"low_stock_threshold", 3},
                                   {"reorder_point", 2}, {"is_taxable", true}, {"tags", json::array({"hot", "dry"})}});
  Category drinks;
  drinks.name = "Drinks";
  tea.category = drinks;
  // Product 1 on three lines (two locations and a batch); 2 without a record; 3 and 4 for the order.
  StockItem fallback = stockLine(20, 2, "Banana", 4, 1.25);
  fallback.unitName = "";
  fallback.unitCode = "kg";
  fallback.reorderPoint = 6;
  // The order matters: product 1's lines are split by product 2's, so a sum over neighbouring
  // lines alone would fall short of 10. Product 2's later line costs 9, so the expected 1.25 can
  // come from its first line and not from the last one or an average.
  const std::vector<StockItem> lines{stockLine(10, 1, "apple tea", 2), fallback, stockLine(11, 1, "apple tea", 3),
                                     stockLine(12, 1, "apple tea", 5), stockLine(30, 3, "avocado", 1),
                                     stockLine(21, 2, "Banana", 1, 9)};
  std::map<std::int64_t, Product> products{{1, tea}, {3, Product::fromJson({{"id", 3}, {"name", "avocado"}})}};

  const auto rows = buildWarehouseProductExportRows(lines, products, true);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(textAt(row, 0));
  // Case is ignored in the order: by plain byte values "Banana" would come first, since a capital
  // B (66) sorts before a small a (97).
  EXPECT_EQ(names, (std::vector<std::string>{"apple tea", "avocado", "Banana"}));
  // A wrong length ends the test here, because the checks below index the cells with [] and that
  // has no bounds check.
  for (const auto& row : rows) ASSERT_EQ(row.size(), 16u);

  const auto& record = rows[0];
  EXPECT_EQ(textAt(record, 1), "600");
  EXPECT_EQ(textAt(record, 4), "Drinks");
  EXPECT_EQ(std::get<double>(record[6]), 12.5);
  EXPECT_EQ(std::get<double>(record[8]), 10) << "the lines' sum, never the catalogue's own stock";
  EXPECT_EQ(textAt(record, 12), "true");
  EXPECT_EQ(textAt(record, 15), "hot,dry");

  // Without a record: the first line's name, unit code, average cost and reorder point, and the defaults.
  const auto& bare = rows[2];
  // Traced from the stock lines with ids 20 and 21: on hand 4 + 1 = 5 over both, but cost 1.25 and
  // reorder point 6 from the first alone. The flags are texts, "true" or "false", not numbers.
  const std::vector<std::string> expected{"Banana", "", "", "", "", "kg", "", "#1.250000", "#5.000000", "", "#6.000000",
                                          "true", "", "true", "false", ""};
  for (std::size_t column = 0; column < 16; ++column) {
    EXPECT_EQ(textAt(bare, column), expected[column]) << warehouseProductExportHeaders()[column];
  }

  // Without stock the quantity is an empty text.
  const auto withoutStock = buildWarehouseProductExportRows(lines, products, false);
  for (const auto& row : withoutStock) EXPECT_EQ(textAt(row, 8), "");
}

// Writes a workbook and reads it back twice: docs::readXlsx gives the raw sheet with its cell
// types, parseProductWorkbook gives what a user importing the file would get.
TEST(WarehouseProductExportFile, TheImportReadsEverySixteenHeadersAndFormulaLikeTextStaysText) {
  std::vector<StockItem> lines;
  for (int n = 1; n <= 501; ++n) lines.push_back(stockLine(n, n, "Item " + std::to_string(n), n));
  lines.push_back(stockLine(900, 900, "=HYPERLINK(\"x\")", 1));
  const auto rows = buildWarehouseProductExportRows(lines, {}, true);
  const auto bytes = encodeWarehouseProductExport(rows);
  ASSERT_TRUE(bytes);

  const docs::Workbook book = docs::readXlsx(*bytes);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name(), "Products");
  EXPECT_EQ(book.sheets[0].rows().size(), 503u);

  const ProductImportSheet sheet = parseProductWorkbook(*bytes);
  const ProductImportMapping mapping = autoMapProductHeaders(sheet.headers);
  for (const auto& key : visibleProductImportFields(true)) EXPECT_TRUE(mapping.contains(key)) << key;
  EXPECT_EQ(mapping.size(), 16u);
  ASSERT_EQ(sheet.rows.size(), 502u);
  EXPECT_EQ(productImportCell(sheet.rows.front(), mapping, "name"), "=HYPERLINK(\"x\")");
  EXPECT_EQ(book.sheets[0].cell(1, 0).type(), docs::CellType::text) << "a formula-like name became a formula";
  // The row is looked for by name because sorting as text puts "Item 501" between "Item 500" and
  // "Item 51", not at the end. The flag fails the test if the row is absent, when the quantity
  // check would just not run.
  bool last = false;
  for (const auto& row : sheet.rows) {
    if (productImportCell(row, mapping, "name") != "Item 501") continue;
    last = true;
    EXPECT_EQ(readImportNumber(productImportCell(row, mapping, "stock_quantity")).value, 501);
  }
  EXPECT_TRUE(last) << "the 501st product is missing";
}

TEST(WarehouseProductExportFile, TheFileNameKeepsLettersAndDigitsOfTheWarehouseName) {
  std::tm day{};
  // std::tm counts years from 1900 and months from 0, so 125, 2 and 7 mean 7 March 2025.
  day.tm_year = 125;
  day.tm_mon = 2;
  day.tm_mday = 7;
  // A run of characters other than ASCII letters and digits becomes one underscore, and none is
  // left at either end: " / " between Store and East turns into a single "_". A name with nothing
  // left gives "warehouse", and the accented letters of "Dépôt" count as separators.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Main Store", "Main_Store_products_2025-03-07.xlsx"},
      {"  #1 Store / East  ", "1_Store_East_products_2025-03-07.xlsx"},
      {"#?!", "warehouse_products_2025-03-07.xlsx"},
      {"Dépôt", "D_p_t_products_2025-03-07.xlsx"}};
  for (const auto& [name, file] : cases) EXPECT_EQ(warehouseProductExportFileName(name, day), file) << name;
}

TEST(WasteRecordLines, ReadableValuesAreShownAndTheOthersLeftOut) {
  // The expected texts need a comma between thousands and a point before decimals, so the
  // formatter's shared settings are put back to their defaults first.
  PriceFormatter::configure();
  EXPECT_EQ(formatWasteQuantity(1234.5678), "1,234.568");
  EXPECT_EQ(formatWasteQuantity(2.5), "2.5");
  EXPECT_EQ(wasteRecordSummary({{"reason", "Spoiled"}, {"quantity", "2.5"}, {"unit", "kg"}, {"cost", "1500"},
                                {"cost_estimated", true}}),
            "Spoiled \u00b7 2.5 kg \u00b7 Est. " + PriceFormatter::format(1500));
  // "many" is no number and the cost is null, so both parts are dropped instead of being shown as
  // zero.
  EXPECT_EQ(wasteRecordSummary({{"quantity", "many"}, {"cost", nullptr}}), "");
  const auto details = wasteRecordDetails({{"source", "processing"}, {"warehouse", "Main"}, {"recorded_by", "Ann"},
                                           {"accounting_status", "posted"}, {"journal_number", "JV-9"}});
  EXPECT_EQ(details, (std::vector<std::string>{"Processing \u00b7 Main", "Recorded by Ann", "posted \u00b7 JV-9",
                                               "Cost unavailable"}));
  EXPECT_EQ(wasteSources(std::nullopt).size(), 5u);
  EXPECT_EQ(wasteSources(std::set<std::string>{"agribusiness"}).size(), 6u);
}

// Reads a query parameter inside a server handler. "(none)" stands for a parameter that was not
// sent, which keeps it apart from one sent blank.
std::string warehouseExportTestParam(const httplib::Request& req, const char* key) {
  const auto found = req.params.find(key);
  return found == req.params.end() ? std::string("(none)") : found->second;
}

std::string warehouseExportTestParam_of(const testsupport::RecordedRequest& request, const char* key) { return request.param(key).value_or(""); }

// Each line holds 2 units, so any total is twice the number of lines. The name "P7" differs from
// the catalogue's "Product 7", which shows where a row's name was taken from.
json warehouseExportTestLineJson(int id, int product) {
  return {{"id", id},       {"warehouse", 1}, {"warehouse_name", "Main Store"}, {"product", product},
          {"product_name", "P" + std::to_string(product)}, {"quantity_on_hand", 2}};
}

// Stands in for the three parties an export talks to: the stock list, the product catalogue and
// the system's save dialog. A test steers them through failSecondPage and saveAnswer, and reads in
// saves what would have been written to disk.
class WarehouseExportScreenTest : public LoopbackScreenTest {
 protected:
  WarehouseExportScreenTest() : LoopbackScreenTest({"warehouse.change_warehouse", "export_product", "import_product"}) {
    PriceFormatter::configure();
    server.get(R"(/api/warehouse/warehouses/(\d+)/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 1}, {"name", "Main Store"}, {"code", "MS"}, {"is_active", true}});
    });
    // 501 lines of 251 products (two lines each but the last); page 2 fails while `failSecondPage`.
    server.get(R"(/api/warehouse/stock-items/)", [this](const httplib::Request& req, httplib::Response& res) {
      const int page = warehouseExportTestParam(req, "page") == "(none)" ? 1 : std::stoi(warehouseExportTestParam(req, "page"));
      const int size = warehouseExportTestParam(req, "page_size") == "(none)" ? 20 : std::stoi(warehouseExportTestParam(req, "page_size"));
      if (page == 2 && failSecondPage) return answer(res, 500, {{"detail", "Stock service down"}});
      json results = json::array();
      for (int n = (page - 1) * size + 1; n <= std::min(501, page * size); ++n) results.push_back(warehouseExportTestLineJson(n, (n + 1) / 2));
      answer(res, 200, {{"count", 501}, {"results", results}});
    });
    server.get(R"(/api/products/(\d+)/)", [](const httplib::Request& req, httplib::Response& res) {
      const int id = std::stoi(req.matches[1]);
      if (id == 7) return answer(res, 404, {{"detail", "Not found."}});
      answer(res, 200, {{"id", id}, {"name", "Product " + std::to_string(id)}, {"selling_price", 10}, {"cost_price", 4}});
    });
    // Takes the place of the platform's file dialog for as long as it is registered: each save
    // request is kept whole, file bytes included, and answered with whatever saveAnswer holds at
    // that moment.
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [this](const std::string&, const json& arguments) -> async::Task<json> {
          saves.push_back(arguments);
          co_return saveAnswer;
        });
  }
  ~WarehouseExportScreenTest() override {
    // The screen goes first, while the handler it may still call exists. The handler holds `this`,
    // so it must be unregistered before the fixture's members are gone.
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  }
  void openDetail() {
    std::vector<Route> routes{
        Route{.path = "/warehouse/warehouses/:id",
              .builder = [](const router::RouteState& s) {
                return ui::view<WarehouseDetailScreen>(WarehouseDetailProps{.warehouseId = std::stoll(s.pathParameters.at("id"))});
              }},
        Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
    startRouter(std::move(routes), "/home");
    appRouter->go("/warehouse/warehouses/1");
    ASSERT_TRUE(waitFor(find::text("Main Store"))) << shownTexts();
  }
  void exportWith(const std::string& choice) {
    ASSERT_TRUE(waitFor(find::key("warehouse-export"))) << shownTexts();
    tester.tap(find::key("warehouse-export"));
    ASSERT_TRUE(waitFor(find::key(choice))) << shownTexts();
    tester.tap(find::key(choice));
  }
  // The export's reads of the lines (pages of 500); the detail's own stock tab reads smaller pages meanwhile.
  std::size_t stockRequests() {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo("/api/warehouse/stock-items/")) count += request.param("page_size") == "500";
    return count;
  }

  // Atomic because the test sets it while the server's handlers read it on their own threads.
  std::atomic<bool> failSecondPage = false;
  std::vector<json> saves;
  json saveAnswer = "/home/ann/Main_Store.xlsx";
};

TEST_F(WarehouseExportScreenTest, EveryPageComesFromTheServerAndAFailingPageFailsTheExport) {
  openDetail();
  const std::size_t before = stockRequests();

  // Cancelled: nothing is read.
  exportWith("export-cancel");
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(stockRequests(), before);
  EXPECT_FALSE(tester.exists(find::text("Preparing product export...")));

  // Page 2 fails: no file, no line counted from the device's copy of page 1.
  failSecondPage = true;
  exportWith("export-with-stock");
  ASSERT_TRUE(waitFor(find::textContaining("Could not export products: "))) << shownTexts();
  // Page 1 has been read by now, but the 500 lines it brought must not end up in a file: no save
  // dialog may open.
  EXPECT_TRUE(saves.empty());

  failSecondPage = false;
  exportWith("export-with-stock");
  ASSERT_TRUE(waitFor(find::text("Exported 251 products. The file can be imported in Products > Import."))) << shownTexts();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["title"], "Save warehouse products");
  EXPECT_EQ(saves[0]["suggestedName"].get<std::string>().rfind("Main_Store_products_", 0), 0u);
  // The stock tab may read its own page after the export's last one: look at the export's reads.
  auto pages = server.requestsTo("/api/warehouse/stock-items/");
  std::erase_if(pages, [](const auto& request) { return warehouseExportTestParam_of(request, "page_size") != "500"; });
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(warehouseExportTestParam_of(pages.back(), "page_size"), "500");
  EXPECT_EQ(warehouseExportTestParam_of(pages.back(), "warehouse"), "1");

  const ProductImportSheet sheet = parseProductWorkbook(decodeNativeBytes(saves[0]["bytes"].get<std::string>()));
  const ProductImportMapping mapping = autoMapProductHeaders(sheet.headers);
  ASSERT_EQ(sheet.rows.size(), 251u);
  // 250 products have two lines of 2 units and one has a single line: 250 times 4 plus 2 is 1002,
  // the same as 501 lines of 2.
  double total = 0;
  for (const auto& row : sheet.rows) total += std::stod(productImportCell(row, mapping, "stock_quantity"));
  EXPECT_EQ(total, 1002) << "a line was counted twice or missed";
  // Product 7 could not be fetched: its row comes from its first line.
  bool fallback = false;
  for (const auto& row : sheet.rows) fallback = fallback || productImportCell(row, mapping, "name") == "P7";
  EXPECT_TRUE(fallback);

  // The save dialog cancelled: the preparing message goes and nothing replaces it.
  saveAnswer = nullptr;
  exportWith("export-without-stock");
  // The first save belongs to the export that succeeded; waiting for the second proves that the
  // dialog was reached and cancelled before the messages are checked.
  ASSERT_TRUE(pumpUntil([&] { return saves.size() == 2; }));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(tester.exists(find::text("Preparing product export...")));
  EXPECT_FALSE(tester.exists(find::textContaining("Exported ")));
}

// Serves three pages of one record each, where "Milk 2" names the page it came from. Two switches
// change that: failing turns every answer into a 503, and answered replaces the body while the
// status stays a success.
class WasteRecordsScreenTest : public LoopbackScreenTest {
 protected:
  WasteRecordsScreenTest() : LoopbackScreenTest({"warehouse.view_warehouse"}) {
    PriceFormatter::configure();
    server.get(R"(/api/warehouse/waste-records/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (failing) return answer(res, 503, {{"detail", "Waste service down"}});
      {
        // The lock also covers the copy into the response, since the test may change the text
        // while the server is answering.
        std::lock_guard lock(answeredMutex);
        if (!answered.empty()) return res.set_content(answered, "application/json");
      }
      const int page = std::stoi(warehouseExportTestParam(req, "page"));
      if (warehouseExportTestParam(req, "source") == "packaging") return answer(res, 200, {{"count", 0}, {"results", json::array()}, {"has_more", false}});
      json record{{"product", "Milk " + std::to_string(page)}, {"reason", "Expired"}, {"quantity", "2.5"}, {"unit", "l"},
                  {"cost", "1500"}, {"cost_estimated", true}, {"source", "stock"}};
      answer(res, 200, {{"count", 41}, {"results", json::array({record})}, {"has_more", page < 3}});
    });
  }
  // The members of this fixture are destroyed before the base class's destructor runs, so the
  // screen is ended here, while what the handler reads still exists.
  ~WasteRecordsScreenTest() override { endScreen(); }
  std::vector<testsupport::RecordedRequest> requests() { return server.requestsTo("/api/warehouse/waste-records/"); }
  // The waste records page, gone to from another page.
  void openWasteRecords() {
    std::vector<Route> routes{Route{.path = "/warehouse/waste-records",
                                    .builder = [](const router::RouteState&) { return ui::view<WasteRecordsScreen>(); }},
                              Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
    startRouter(std::move(routes), "/home");
    appRouter->go("/warehouse/waste-records");
  }

  std::atomic<bool> failing = false;
  // A body every page is answered with instead of its records, when not empty.
  std::mutex answeredMutex;
  std::string answered;
  void answerWith(std::string body) {
    std::lock_guard lock(answeredMutex);
    answered = std::move(body);
  }
};

TEST_F(WasteRecordsScreenTest, PagesFiltersBySourceAndRetriesTheCurrentPage) {
  openWasteRecords();
  ASSERT_TRUE(waitFor(find::text("Milk 1"))) << shownTexts();
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(warehouseExportTestParam_of(requests()[0], "page"), "1");
  EXPECT_EQ(warehouseExportTestParam_of(requests()[0], "source"), "");
  EXPECT_EQ(warehouseExportTestParam_of(requests()[0], "start_date"), "");
  EXPECT_TRUE(tester.exists(find::text("Page 1 \u00b7 41 records")));
  EXPECT_FALSE(tester.exists(find::text("Clear filters")));

  tester.tap(find::key("waste-next").first());
  ASSERT_TRUE(waitFor(find::text("Milk 2"))) << shownTexts();
  tester.tap(find::key("waste-next").first());
  ASSERT_TRUE(waitFor(find::text("Milk 3"))) << shownTexts();
  EXPECT_EQ(warehouseExportTestParam_of(requests().back(), "page"), "3");

  // A failure on page 3, then Retry asks for page 3 again.
  failing = true;
  // The refresh has to ask for the page being shown, so that the failure concerns page 3 and Retry
  // can be checked against it.
  tester.tap(find::key("waste-refresh").first());
  ASSERT_TRUE(waitFor(find::textContaining("Could not load waste records. "))) << shownTexts();
  failing = false;
  tester.tap(find::key("waste-retry").first());
  ASSERT_TRUE(waitFor(find::text("Milk 3"))) << shownTexts();
  EXPECT_EQ(warehouseExportTestParam_of(requests().back(), "page"), "3");

  // A source goes back to page 1 and is sent; "Clear filters" drops it.
  tester.tap(find::key("waste-source").first());
  ASSERT_TRUE(waitFor(find::text("Packaging"))) << shownTexts();
  tester.tap(find::text("Packaging").last());
  ASSERT_TRUE(waitFor(find::text("No waste records for these filters."))) << shownTexts();
  EXPECT_EQ(warehouseExportTestParam_of(requests().back(), "source"), "packaging");
  EXPECT_EQ(warehouseExportTestParam_of(requests().back(), "page"), "1");
  EXPECT_FALSE(tester.exists(find::key("waste-next")));
  tester.tap(find::text("Clear filters"));
  ASSERT_TRUE(waitFor(find::text("Milk 1"))) << shownTexts();
  EXPECT_EQ(warehouseExportTestParam_of(requests().back(), "source"), "");
}

// A page answered with success but without its records is a failed read, offered again, never "no records".
TEST_F(WasteRecordsScreenTest, APageAnsweredWithoutAListSaysTheReadFailed) {
  openWasteRecords();
  ASSERT_TRUE(waitFor(find::text("Milk 1"))) << shownTexts();
  // Five valid JSON bodies sent with a success status: two objects without "results", one where it
  // is null, and a bare text and a bare number that are no objects at all.
  for (const char* body : {R"({"detail": "x"})", R"({"results": null, "count": 4})", R"({"count": 3})", R"("text")", "5"}) {
    SCOPED_TRACE(body);
    answerWith(body);
    tester.tap(find::key("waste-refresh").first());
    ASSERT_TRUE(waitFor(find::text("Could not load waste records. The server returned an invalid response. Please try again.")))
        << shownTexts();
    EXPECT_FALSE(tester.exists(find::text("No waste records for these filters.")));
    // The list has to be back before the next body is tried; otherwise the failure text left from
    // this round would satisfy the next wait.
    answerWith("");
    tester.tap(find::key("waste-retry").first());
    ASSERT_TRUE(waitFor(find::text("Milk 1"))) << shownTexts();
  }
}

}  // namespace
