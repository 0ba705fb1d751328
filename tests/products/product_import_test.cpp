// The product import: CSV and workbook files read into headers and rows, headers matched by their
// aliases, number and yes/no cells read, unit codes made, the server's answer read; and the import page
// over the real session and providers against the loopback server: a filled-in template goes in one
// request with every row, a category named like a number is created by its name, and offline nothing is
// created or queued.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "data/services/connectivity_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "docs/error.hpp"
#include "screens/products/product_import_rules.hpp"
#include "screens/products/product_import_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using Rows = std::vector<std::vector<std::string>>;

// The text mixes what spreadsheets produce: a byte order mark, which must go or the first header
// would not equal "name"; both kinds of line ending; a doubled quote inside quotes; and a line
// break inside a quoted cell, which must not start a new row. The blank line gives no row, and
// unquoted cells are trimmed.
TEST(ProductImportFiles, CsvKeepsQuotedCommasQuotesAndLineBreaks) {
  const ProductImportSheet sheet = parseProductCsv(
      "\xEF\xBB\xBFname,description,selling_price\r\n"
      "\"Laptop 15\"\"\",\"Fast, light\",\"1,299.50\"\r\n"
      "\r\n"
      "Desk,\"Two lines:\nwood and steel\",80\n"
      " Lamp , plain ,\n");
  EXPECT_EQ(sheet.headers, (std::vector<std::string>{"name", "description", "selling_price"}));
  EXPECT_EQ(sheet.rows, (Rows{{"Laptop 15\"", "Fast, light", "1,299.50"}, {"Desk", "Two lines:\nwood and steel", "80"}, {"Lamp", "plain", ""}}));
  EXPECT_EQ(parseProductCsv("name\n").rows.size(), 0u);
  // Even empty text yields one header, an empty one, so a caller cannot take an empty header list
  // as the sign of an empty file.
  EXPECT_EQ(parseProductCsv("").headers, (std::vector<std::string>{""}));
  // An unclosed quote would swallow the rest of the file into one cell, so it is an error and not
  // a short result.
  EXPECT_THROW(parseProductCsv("name\n\"never closed\n"), docs::DocumentError);
}

TEST(ProductImportFiles, TheTemplateReadsBackFullyMapped) {
  // Both forms of the template are tried; the flag adds one column, matching the 15 and 16 visible
  // fields checked further down.
  for (const bool mraEis : {false, true}) {
    const ProductImportSheet sheet = readProductImportFile("template.xlsx", productTemplateBytes(mraEis));
    ASSERT_EQ(sheet.headers.size(), mraEis ? 16u : 15u);
    EXPECT_EQ(sheet.headers.front(), "name");
    ASSERT_EQ(sheet.rows.size(), 1u);
    EXPECT_EQ(sheet.rows[0][0], "Laptop Pro 15\"");
    // As many mapped fields as headers means that each column found a field of its own. Renaming a
    // template column without giving it an alias fails here.
    EXPECT_EQ(autoMapProductHeaders(sheet.headers).size(), sheet.headers.size());
  }
  // A legacy workbook is refused with what to do; one that is really XLSX is read.
  try {
    readProductImportFile("old.xls", std::string("\xD0\xCF\x11\xE0 binary", 12));
    // Without this line the test would pass silently if no exception came.
    ADD_FAILURE() << "a legacy .xls was read";
  } catch (const docs::DocumentError& error) {
    EXPECT_STREQ(error.what(), "Save the file as .xlsx and try again.");
  }
  // The extension is in capitals and says the old format, but the content is a readable workbook,
  // so the content decides.
  EXPECT_EQ(readProductImportFile("renamed.XLS", productTemplateBytes(false)).headers.size(), 15u);
}

TEST(ProductImportColumns, HeadersMatchTheirAliases) {
  // The mapping goes from field to column index. Case, the asterisk and extra spaces do not matter
  // in a header.
  const ProductImportMapping mapping =
      autoMapProductHeaders({"Product Name *  ", "Stock Qty", "Name", "PRICE", "selling price", "Item Code", "hs code"});
  EXPECT_EQ(mapping.at("name"), 0u);  // the leftmost of two name columns
  // "Stock Qty" is not a known alias, so its field stays unmapped; there is no guessing from
  // similar words.
  EXPECT_FALSE(mapping.contains("stock_quantity"));
  // PRICE in column 3 and "selling price" in column 4 both mean this field, and the leftmost wins
  // again.
  EXPECT_EQ(mapping.at("selling_price"), 3u);
  EXPECT_EQ(mapping.at("sku"), 5u);
  EXPECT_EQ(mapping.at("hs_code"), 6u);
  EXPECT_EQ(visibleProductImportFields(false).size(), 15u);
  EXPECT_EQ(visibleProductImportFields(true).size(), 16u);
}

TEST(ProductImportCells, NumbersFollowTheBusinessSeparators) {
  using Kind = ImportNumberReading::Kind;
  struct Case {
    const char* text;
    ImportSeparators separators;
    Kind kind;
    // Compared only when the kind is a number; the 0 in the other rows is a filler.
    double value;
  };
  const ImportSeparators usual{};
  const ImportSeparators european{.thousands = ".", .decimal = ","};
  // The digits after a separator decide. With the usual separators "1,250" is a full group of
  // three and reads 1250, while "12,50" could be 12.5 or a slip and is reported as ambiguous
  // rather than guessed. With the European ones "1.250" is 1250, but "999.99" cannot be a group
  // and is read as a decimal.
  const Case cases[] = {
      {"1,299.50", usual, Kind::number, 1299.5},   {"12,50", usual, Kind::ambiguous, 0},  {"1,250", usual, Kind::number, 1250},
      {"999.99", usual, Kind::number, 999.99},     {" 10 ", usual, Kind::number, 10},     {"-3", usual, Kind::number, -3},
      {"12abc", usual, Kind::invalid, 0},          {"1,2,3", usual, Kind::ambiguous, 0},  {"", usual, Kind::invalid, 0},
      {"12,50", european, Kind::number, 12.5},     {"1.299,50", european, Kind::number, 1299.5},
      {"999.99", european, Kind::number, 999.99},  {"1.250", european, Kind::number, 1250},
  };
  for (const Case& c : cases) {
    const ImportNumberReading reading = readImportNumber(c.text, c.separators);
    EXPECT_EQ(reading.kind, c.kind) << c.text << " with " << c.separators.decimal;
    if (c.kind == Kind::number) {
      EXPECT_DOUBLE_EQ(reading.value, c.value) << c.text;
    }
  }
}

TEST(ProductImportCells, ARowBecomesItsProductOrItsProblems) {
  const std::vector<std::string> headers{"name", "selling_price", "is_active", "tags", "hs_code", "cost_price", "is_taxable"};
  const ProductImportMapping mapping = autoMapProductHeaders(headers);
  // Row 2 is the first data row, as the header is row 1. The empty cost is left out instead of
  // becoming 0, empty tags are dropped, "15%" in the taxable column counts as yes, and the fiscal
  // code is ignored while the last argument is false.
  const ProductImportRowReading good = readProductImportRow({"Tea", "1,299.50", "Yes", " a, , b ", "0902", "", "15%"}, mapping, 2, false);
  EXPECT_TRUE(good.problems.empty());
  EXPECT_EQ(good.product, (json{{"_row_number", 2}, {"name", "Tea"}, {"selling_price", 1299.5}, {"is_active", true},
                                {"is_taxable", true}, {"tags", {"a", "b"}}}));
  // This row has five cells for seven mapped columns. The missing ones count as empty, and with
  // the flag on the code is kept as text, leading zero included.
  EXPECT_EQ(readProductImportRow({"Tea", "", "", "", "0902"}, mapping, 3, true).product.value("hs_code", ""), "0902");

  const ProductImportRowReading bad = readProductImportRow({"Tea", "12abc", "maybe", "", "", "12,50"}, mapping, 4, false);
  // Reading does not stop at the first fault, so the user sees all three at once. They come in the
  // order of the fields and not of the columns: cost price is reported before active, though its
  // column is further right.
  ASSERT_EQ(bad.problems.size(), 3u);
  EXPECT_EQ(bad.problems[0], "Invalid Selling Price: \"12abc\"");
  // Only the beginning is compared, because the message goes on with more text.
  EXPECT_TRUE(bad.problems[1].starts_with("Invalid Cost Price: \"12,50\"")) << bad.problems[1];
  EXPECT_EQ(bad.problems[2], "Active: \"maybe\" - use Yes or No");
}

TEST(ProductImportUnits, CodesForNewUnits) {
  // A short label is joined into one word in capitals, a longer one of several words is cut to its
  // initials, and a label with no letters or digits becomes UNIT.
  EXPECT_EQ(baseUnitCode("Box of 12"), "BOXOF12");
  EXPECT_EQ(baseUnitCode("Pieces per carton"), "PPC");
  EXPECT_EQ(baseUnitCode("%%"), "UNIT");
  EXPECT_EQ(baseUnitCode("Crate"), "CRATE");
  std::set<std::string> used{"EACH", "UNIT", "ABCDEFGHIJ"};
  // The set is updated by the call: the same label gives EACH2 and then EACH3. Without that, two
  // new units in one import could be given the same code.
  EXPECT_EQ(uniqueUnitCode("each", used), "EACH2");
  EXPECT_EQ(uniqueUnitCode("each", used), "EACH3");
  EXPECT_EQ(uniqueUnitCode("%%", used), "UNIT2");
  // A code of ten characters loses its last one to make room for the number, so the result is
  // still ten long.
  EXPECT_EQ(uniqueUnitCode("abcdefghij", used), "ABCDEFGHI2");
  // Names are compared by this key, so differences in case and spacing do not create a second unit
  // or category.
  EXPECT_EQ(importLookupKey("  Big   Box\t"), "big box");
}

TEST(ProductImportAnswers, CountsAndErrorsOfTheServer) {
  // The reader is lenient with counts: "2" as text is read, 5.9 is cut to 5, and a missing count
  // is 0. In the error list an entry that is not an object is skipped, the label is the sku or
  // name if there is one and otherwise the row number, and a missing message becomes "Import
  // failed".
  const ProductImportAnswer read = readProductImportAnswer(
      {{"created", 3}, {"updated", "2"}, {"total_processed", 5.9},
       {"errors", {{{"row", 7}, {"error", "Duplicate barcode"}}, {{"row", "8"}, {"sku", "A-1"}}, "not an object", {{"name", "Tea"}, {"row", 9}}}}});
  EXPECT_EQ(read.created, 3);
  EXPECT_EQ(read.updated, 2);
  EXPECT_EQ(read.skipped, 0);
  EXPECT_EQ(read.totalProcessed, 5);
  EXPECT_EQ(read.errors, (std::vector<ProductImportError>{{7, "Row 7", "Duplicate barcode"}, {8, "A-1", "Import failed"}, {9, "Tea", "Import failed"}}));
  // A list of errors that is no list is refused, since ignoring it would present a failed import
  // as a success.
  EXPECT_THROW(readProductImportAnswer({{"errors", "all rows failed"}}), std::runtime_error);
}

// ---- the page against the loopback server ----

class ProductImportScreenTest : public LoopbackScreenTest {
 protected:
  // Sets up the server before any page opens: one known category, id 5, and one known unit, id 1,
  // so that a sheet using Electronics and Each resolves to those ids while any other name has to
  // be created.
  ProductImportScreenTest() : LoopbackScreenTest({"products.add_product", "products.import_product"}) {
    server.get("/api/products/categories/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", {{{"id", 5}, {"name", "Electronics"}, {"slug", "electronics"}, {"is_active", true}}}}});
    });
    server.get("/api/products/units/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr},
                        {"results", {{{"id", 1}, {"name", "Each"}, {"code", "EA"}, {"symbol", "ea"}, {"category", "quantity"}, {"is_active", true}}}}});
    });
    server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    server.post("/api/products/categories/", [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads and not on the test's, so the id counter is changed
      // only under the lock.
      std::lock_guard lock(mutex);
      const json body = json::parse(req.body);
      answer(res, 201, {{"id", ++nextId}, {"name", body.value("name", "")}, {"is_active", true}});
    });
    server.post("/api/products/units/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json body = json::parse(req.body);
      // The posted unit is sent back with an id added, so the page sees its own values confirmed.
      body["id"] = ++nextId;
      answer(res, 201, body);
    });
    server.post("/api/products/bulk_import/", [](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      // Claims every row as created, whatever it holds. Faults in these tests therefore come from
      // the checks on the device.
      const auto rows = body.value("products", json::array()).size();
      answer(res, 200, {{"total_processed", rows}, {"created", rows}, {"updated", 0}, {"skipped", 0}, {"errors", json::array()}});
    });
  }
  // The screen has to end here and not in the base class: mutex and nextId, which the handlers
  // use, are destroyed right after this body and before the base.
  ~ProductImportScreenTest() override { endScreen(); }

  ProductImportScreen& open(ProductImportProps props = {}) {
    // The builder runs when the router shows the page, so it holds its own copy of props instead
    // of a reference to the parameter.
    startRouter({Route{.path = "/products/bulk-import",
                       .builder = [props](const router::RouteState&) { return ui::view<ProductImportScreen>(props); }},
                 Route{.path = "/products/list", .builder = [](const router::RouteState&) { return ui::Text{.text = "catalogue"}; }}},
                "/products/bulk-import");
    EXPECT_TRUE(waitFor(find::text("Import Products from File"))) << shownTexts();
    return tester.view<ProductImportScreen>();
  }
  std::string writeFile(const std::string& name, const std::string& text) {
    const auto path = folder.path() / name;
    // Binary mode keeps the line breaks exactly as given. The stream is a temporary, closed at the
    // end of this statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // Keeps only the requests that write, in their order. The page also loads its lists with GET,
  // which would blur the counts.
  std::vector<testsupport::RecordedRequest> posts() {
    std::vector<testsupport::RecordedRequest> made;
    for (auto& request : server.requests()) {
      if (request.method == "POST") made.push_back(std::move(request));
    }
    return made;
  }

  // The template's header with two filled-in rows: one in a category that exists, one in a category named 2024.
  const std::string kFilledTemplate =
      "name,barcode,description,category,unit,selling_price,cost_price,stock_quantity,low_stock_threshold,reorder_point,"
      "is_active,is_taxable,track_inventory,allow_backorder,tags\n"
      "\"Laptop Pro 15\"\"\",9780201379624,High-performance laptop,Electronics,Each,999.99,750.00,10,5,3,true,false,true,false,"
      "\"electronics,computers\"\n"
      "Desk diary,5012345678900,\"Week to view,\nhard cover\",2024,Crate,12.50,8,40,10,5,yes,no,yes,no,stationery\n";

  std::mutex mutex;
  // Raised before use, so the first record made in a test gets 101 and the next 102, whether
  // category or unit.
  int nextId = 100;
};

TEST_F(ProductImportScreenTest, AFilledInTemplateGoesInOneRequestWithEveryRow) {
  ProductImportScreen& screen = open();
  // Waits on the screen's own event loop until the file is read; the page's text can only be
  // checked after that.
  tester.loop().await(screen.readFile(writeFile("products.csv", kFilledTemplate)));
  ASSERT_TRUE(waitFor(find::text("2 rows detected"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Missing required columns")));
  tester.tap(find::text("Import 2 products"));
  ASSERT_TRUE(waitFor(find::text("Import Complete"))) << shownTexts();

  const auto made = posts();
  std::vector<std::string> paths;
  for (const auto& request : made) paths.push_back(request.path);
  // The category 2024 is no id of the business's categories: it is created by its name, as is the unit Crate.
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/products/categories/", "/api/products/units/", "/api/products/bulk_import/"}));
  ASSERT_EQ(made.size(), 3u);
  // The unknown name is sent as text, although it looks like an id.
  EXPECT_EQ(json::parse(made[0].body), (json{{"name", "2024"}, {"is_active", true}}));
  const json unit = json::parse(made[1].body);
  EXPECT_EQ(unit.value("name", ""), "Crate");
  EXPECT_EQ(unit.value("code", ""), "CRATE");
  EXPECT_EQ(unit.value("conversion_factor", ""), "1.0");

  const json body = json::parse(made[2].body);
  // The fallback is the opposite of what is expected, so a missing key fails too.
  EXPECT_EQ(body.value("update_existing", false), true);
  EXPECT_FALSE(body.contains("warehouse_id"));
  ASSERT_EQ(body["products"].size(), 2u);
  // The category and unit names are gone and their ids stand in their place, which is why both had
  // to be created before this request. Prices are numbers, but the barcode stays text.
  EXPECT_EQ(body["products"][0],
            (json{{"_row_number", 2}, {"name", "Laptop Pro 15\""}, {"barcode", "9780201379624"}, {"description", "High-performance laptop"},
                  {"selling_price", 999.99}, {"cost_price", 750.0}, {"stock_quantity", 10.0}, {"low_stock_threshold", 5.0},
                  {"reorder_point", 3.0}, {"is_active", true}, {"is_taxable", false}, {"track_inventory", true},
                  {"allow_backorder", false}, {"tags", {"electronics", "computers"}}, {"category_id", 5}, {"unit_id", 1}}));
  EXPECT_EQ(body["products"][1]["description"], "Week to view,\nhard cover");
  // 101 and 102 are the ids the server gave in the two requests before, which shows that the
  // answers were used.
  EXPECT_EQ(body["products"][1]["category_id"], 101);
  EXPECT_EQ(body["products"][1]["unit_id"], 102);
  EXPECT_TRUE(tester.exists(find::key("import-new")));
}

TEST_F(ProductImportScreenTest, OfflineTheImportIsRefusedBeforeAnythingIsMade) {
  ProductImportScreen& screen = open();
  tester.loop().await(screen.readFile(writeFile("products.csv", kFilledTemplate)));
  ASSERT_TRUE(waitFor(find::text("2 rows detected"))) << shownTexts();
  // The connection goes away only after the file is on the page, so the refusal must come from the
  // import itself.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::text("Import 2 products"));
  EXPECT_TRUE(waitFor(find::text("Product import requires an internet connection"))) << shownTexts();
  // Time for a late request to appear; checking at once would prove little.
  pumpFor(std::chrono::milliseconds(200));
  // The rows stay on the preview, so the user can try again once online.
  EXPECT_EQ(screen.step(), ProductImportScreen::Step::preview);
  EXPECT_TRUE(posts().empty());
  // Nothing waits in the outbox either: the import is refused, not postponed.
  EXPECT_TRUE(tester.loop().await(OfflineStoreService::instance().getPendingOutbox()).empty());
}

TEST_F(ProductImportScreenTest, RowsFoundFaultyOnTheDeviceAreListedAndLeftOut) {
  ProductImportScreen& screen = open();
  tester.loop().await(screen.readFile(writeFile("mixed.csv", "Name,Price,Active\n,5,yes\nTea,12abc,yes\nSugar,3,maybe\nSalt,2,no\n")));
  ASSERT_TRUE(waitFor(find::text("4 rows detected"))) << shownTexts();
  // The button still counts all four rows, because the faulty ones are sorted out only when the
  // import runs.
  tester.tap(find::text("Import 4 products"));
  ASSERT_TRUE(waitFor(find::text("Import Finished with Errors"))) << shownTexts();
  // Numbers are those of the sheet with the header as row 1. A row without a name is labelled by
  // its number, the others by their name.
  EXPECT_EQ(screen.errors(), (std::vector<ProductImportError>{{2, "Row 2", "Product name is required"},
                                                              {3, "Tea", "Invalid Selling Price: \"12abc\""},
                                                              {4, "Sugar", "Active: \"maybe\" - use Yes or No"}}));
  const auto made = posts();
  ASSERT_EQ(made.size(), 1u);
  // Salt keeps its sheet number 5 although it is the only row sent, so an error from the server
  // would still point to the right line of the file.
  EXPECT_EQ(json::parse(made[0].body)["products"], (json{{{"_row_number", 5}, {"name", "Salt"}, {"selling_price", 2.0}, {"is_active", false}}}));
}

TEST_F(ProductImportScreenTest, OpenedForAWarehouseTheStockGoesThere) {
  ProductImportScreen& screen = open({.warehouseId = 3});
  EXPECT_TRUE(tester.exists(find::text("into this warehouse")));
  EXPECT_TRUE(tester.exists(find::textContaining("the stock in your sheet becomes this warehouse's stock")));
  // A name and a stock figure are enough here: the sheet has no price column and is imported all
  // the same.
  tester.loop().await(screen.readFile(writeFile("one.csv", "name,stock\nTea,4\n")));
  ASSERT_TRUE(waitFor(find::text("1 row detected"))) << shownTexts();
  tester.tap(find::text("Import 1 product"));
  ASSERT_TRUE(waitFor(find::text("All 1 are now in this warehouse."))) << shownTexts();
  const auto made = posts();
  // With no category or unit in the sheet nothing has to be created first, so the import is the
  // only write.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(json::parse(made[0].body).value("warehouse_id", 0), 3);
}

TEST_F(ProductImportScreenTest, AFileOfAnotherKindIsRefused) {
  ProductImportScreen& screen = open();
  // The content would read as valid CSV; the extension alone leads to the refusal.
  tester.loop().await(screen.readFile(writeFile("data.txt", "name\nTea\n")));
  EXPECT_TRUE(waitFor(find::text("Choose a CSV or Excel file: .csv, .xlsx, or .xls."))) << shownTexts();
  // The reader's message for the old format reaches the page word for word.
  tester.loop().await(screen.readFile(writeFile("old.xls", std::string("\xD0\xCF\x11\xE0 binary", 12))));
  EXPECT_TRUE(waitFor(find::text("Save the file as .xlsx and try again."))) << shownTexts();
  // Both refusals leave the page at its first step, ready for another file.
  EXPECT_EQ(screen.step(), ProductImportScreen::Step::upload);
}

}  // namespace
