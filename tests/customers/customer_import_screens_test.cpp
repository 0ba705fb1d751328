// The customer import wizard, the export and the two summary sheets on the headless tester against the
// loopback server: a clean file creates its customers in one keyed request, a file with one bad row
// sends nothing and names that row, a failed import sent again keeps its key; the export asks with the
// list's chips for every page and writes exactly those customers; the sheets show the server's figures.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/import_parsing.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/modules/customer_provider.hpp"
#include "screens/customers/customer_import_screen.hpp"
#include "screens/customers/customer_list_screen.hpp"
#include "screens/customers/customer_sheets.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
namespace fs = std::filesystem;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Builds one customer row as the server would send it. Every varying field comes from the id, so a
// test can work out the row it expects: id 1 gives the name "Ann 1" and the phone "0999" +
// "100001" = "0999100001". The spent total is text on purpose of the checks below, where "100.50"
// reaches the export as "100.5".
json customerImportScreensTestPerson(int id, json extra = json::object()) {
  json row{{"id", id}, {"first_name", "Ann"}, {"last_name", std::to_string(id)}, {"full_name", "Ann " + std::to_string(id)},
           {"email", "a" + std::to_string(id) + "@example.com"}, {"phone", "0999" + std::to_string(100000 + id)}, {"is_active", true},
           {"customer_type", "vip"}, {"loyalty_tier", "Gold"}, {"total_spent", "100.50"}, {"loyalty_points", id},
           {"created_at", "2026-01-02T03:04:05Z"}};
  // Keys in extra replace the defaults of the same name and the rest stay, so a caller passes only
  // the fields that differ.
  row.update(extra);
  return row;
}

// Fixture that joins three parties: the loopback server that answers and records requests, the
// file dialog handler that takes the place of the native dialogs, and the test body that drives
// the screen. The handlers and the tests meet in the fields at the bottom of the class.
class CustomerImportScreensTest : public LoopbackScreenTest {
 protected:
  CustomerImportScreensTest() : LoopbackScreenTest({"view_customer", "add_customer", "import_customer", "export_customer"}) {
    PriceFormatter::configure();
    // 1500 customers match the chips; the list pages by 20, the export by 1000.
    server.get("/api/customers/customers/", [](const httplib::Request& req, httplib::Response& res) {
      // std::stoi throws on missing or non-numeric text, so every request to this path has to
      // carry both page and page_size.
      const int page = std::stoi(req.get_param_value("page"));
      const int size = std::stoi(req.get_param_value("page_size"));
      json rows = json::array();
      // Ids are 1-based and run on across pages, with the last page cut at 1500: page 2 of 1000
      // gives 1001 to 1500, and page 3 would give an empty list. The count in the answer stays
      // 1500 whatever the page.
      for (int id = (page - 1) * size + 1; id <= std::min(1500, page * size); ++id) rows.push_back(customerImportScreensTestPerson(id));
      answer(res, 200, {{"count", 1500}, {"results", rows}});
    });
    // Answers every import with the same figures regardless of the rows sent, so the counts on the
    // result step can only come from this reply. With failImport set it answers 500 instead; the
    // request is recorded either way.
    server.post("/api/customers/customers/bulk_import/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (failImport) return answer(res, 500, {{"detail", "Server busy"}});
      // The server may write a count as text or as a real.
      answer(res, 200, {{"created", "2"}, {"updated", 1.9}, {"errors", json::array({"Row 4: phone already belongs to Bo Ng."})}});
    });
    // The registry is a process-wide instance and this handler captures the fixture, so the
    // destructor has to take it out again. A "saveFile" call is recorded and answered with a path,
    // without writing a file there; any other method is answered with the path last set by pick().
    engine::ChannelRegistry::instance().registerHandler(FileDialogs::kChannel,
                                                        [this](const std::string& method, const json& arguments) -> async::Task<json> {
                                                          // The body has no co_await, so the guard is never
                                                          // held across a suspension.
                                                          std::lock_guard guard(lock);
                                                          if (method == "saveFile") {
                                                            // Bytes and arguments are pushed together under one
                                                            // lock, so the same index in saved and saveArguments
                                                            // describes the same save.
                                                            saved.push_back(decodeNativeBytes(arguments.value("bytes", "")));
                                                            saveArguments.push_back(arguments);
                                                            co_return json((folder.path() / "saved.xlsx").string());
                                                          }
                                                          co_return json(picked.string());
                                                        });
  }
  ~CustomerImportScreensTest() override {
    // The screen ends while its dialog handler is still registered; only then is the handler
    // removed, before the fields it uses are destroyed.
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler(FileDialogs::kChannel);
  }

  // Starts the router directly on the import screen, so there is no earlier page in its history.
  // The list route is a plain text, enough to recognise where "Done" leads.
  void openImport() {
    std::vector<Route> routes{
        Route{.path = "/customers/import", .builder = [](const router::RouteState&) { return ui::view<CustomerImportScreen>(); }},
        Route{.path = "/customers/list", .builder = [](const router::RouteState&) { return ui::Text{.text = "the list"}; }}};
    startRouter(std::move(routes), "/customers/import");
    // A failed ASSERT in this helper marks the test as failed but returns only from the helper.
    ASSERT_TRUE(waitFor(find::text("Import Customers from File"))) << shownTexts();
  }
  // Picks a CSV file of these lines through the upload step.
  void pick(const std::string& name, const std::string& text) {
    // Must be set before the tap, because the dialog handler answers with this path.
    picked = folder.path() / name;
    // The stream is a temporary and closes at the end of this statement, so the whole text is on
    // disk before the tap. Binary mode keeps the line ends as written on every platform.
    std::ofstream(picked, std::ios::binary) << text;
    // The upload step has to be showing for this tap, which is why the tests wait for its title
    // before each further pick.
    tester.tap(find::text("Click to select a file"));
  }
  // Includes imports the server answered with 500, so a failed attempt counts in the size.
  std::vector<testsupport::RecordedRequest> imports() const { return server.requestsTo("/api/customers/customers/bulk_import/"); }

  // Held around failImport, saved and saveArguments. It is not recursive and the handlers take it
  // too, so a test must release it before waiting for an import or a save.
  std::mutex lock;
  bool failImport = false;
  fs::path picked;
  std::vector<std::string> saved;
  std::vector<json> saveArguments;
};

// Three valid rows that use other headings than the template's and mix their formats: spaces,
// brackets and hyphens in phones, capitals in an e-mail, a country by name and by code, and blank
// optional cells. The heading is row 1, so these are rows 2 to 4 and a line appended to the text
// becomes row 5.
const char* kCleanFile =
    "Surname,First Name,Mobile,E-mail,Type,Country\n"
    "Banda,Ann,+265 999 123 456,Ann@Example.com,VIP,malawi\n"
    "Ng,Bo,(0888) 123-456,,,\n"
    "Phiri,Cy,0999000111,,Corporate,ZA\n";

TEST_F(CustomerImportScreensTest, ACleanFileGoesInOneKeyedRequest) {
  openImport();
  tester.tap(find::text("Download Template"));
  ASSERT_TRUE(waitFor(find::text("Template saved. Open it from the folder you selected."))) << shownTexts();
  {
    std::lock_guard guard(lock);
    ASSERT_EQ(saveArguments.size(), 1u);
    EXPECT_EQ(saveArguments[0].value("suggestedName", ""), "tavrin_customers_template.xlsx");
    EXPECT_EQ(saveArguments[0].value("title", ""), "Save customers import template");
    // Reads the saved bytes back as a workbook and checks the first cell of the first sheet, which
    // shows that the template holds a real heading row.
    EXPECT_EQ(importSheetTexts(decodeSpreadsheet(saved[0]).sheets.at(0))[0].front(), "first_name");
  }
  pick("customers.csv", kCleanFile);
  ASSERT_TRUE(waitFor(find::text("Import 3 customers"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("3 valid customer records detected")));
  EXPECT_TRUE(tester.exists(find::text("Preview (first 3 rows)")));
  // The preview is built from the file alone; nothing goes to the server until the import button
  // is tapped.
  EXPECT_TRUE(imports().empty());
  tester.tap(find::text("Import 3 customers"));
  // The text "2" is read as 2, and the real 1.9 is cut to 1, not rounded to 2.
  ASSERT_TRUE(waitFor(find::text("2 created - 1 updated"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Customer Import Complete")));
  // A row error in a successful answer is listed beside the counts and the step is still titled as
  // complete.
  EXPECT_TRUE(tester.exists(find::textContaining("Row 4: phone already belongs to Bo Ng.")));
  EXPECT_TRUE(tester.exists(find::key("cust-import-error-icon")));

  const auto sent = imports();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  const json body = json::parse(sent[0].body);
  // Objects compare without regard to key order, but the array must keep the file's row order.
  // "(0888) 123-456" becomes "0888123456", the e-mail is lowercased, "malawi" becomes "MW" and a
  // blank type becomes "regular". A blank e-mail is sent as an empty string, while a blank country
  // leaves its key out.
  EXPECT_EQ(body, json({{"customers", json::array({{{"first_name", "Ann"}, {"last_name", "Banda"}, {"phone", "+265999123456"},
                                                    {"email", "ann@example.com"}, {"customer_type", "vip"}, {"country", "MW"}},
                                                   {{"first_name", "Bo"}, {"last_name", "Ng"}, {"phone", "0888123456"}, {"email", ""},
                                                    {"customer_type", "regular"}},
                                                   {{"first_name", "Cy"}, {"last_name", "Phiri"}, {"phone", "0999000111"}, {"email", ""},
                                                    {"customer_type", "corporate"}, {"country", "ZA"}}})}}));
  // "Done" leaves for the list when there is nothing to go back to.
  tester.tap(find::key("cust-import-done"));
  EXPECT_TRUE(waitFor(find::text("the list"))) << shownTexts();
}

TEST_F(CustomerImportScreensTest, AFileWithOneBadRowSendsNothingAndNamesThatRow) {
  openImport();
  // The added line has an empty surname and the type "Walk-in", so one row carries two faults. The
  // three good rows before it must be held back as well.
  pick("customers.csv", std::string(kCleanFile) + ",Walk In,0999 000 222,,Walk-in,\n");
  ASSERT_TRUE(waitFor(find::text("Import Needs Attention"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("0 created")));
  EXPECT_TRUE(tester.exists(find::textContaining("Row 5: last name is required; customer type is not supported.")));
  EXPECT_TRUE(imports().empty());

  // A header with no rows, and a file that is no spreadsheet.
  tester.tap(find::text("Import Another File"));
  ASSERT_TRUE(waitFor(find::text("Import Customers from File")));
  // The blank line after the heading does not count as a customer row.
  pick("empty.csv", "first_name,last_name,phone\n\n");
  ASSERT_TRUE(waitFor(find::textContaining("No customer rows found in empty.csv."))) << shownTexts();
  tester.tap(find::text("Import Another File"));
  ASSERT_TRUE(waitFor(find::text("Import Customers from File")));
  // The content is a proper CSV heading, yet the name "notes.txt" gets the file type message. The
  // upload step stays open, so the next pick needs no "Import Another File".
  pick("notes.txt", "first_name,last_name,phone\n");
  ASSERT_TRUE(waitFor(find::text("Choose a CSV or Excel file: .csv, .xlsx, or .xls."))) << shownTexts();
  pick("broken.xlsx", "not a workbook");
  // No particular message is awaited for this file, so the test lets a fixed time pass and then
  // checks that the upload step is still there.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::text("Import Customers from File"))) << shownTexts();
  // Covers all four files picked in this test.
  EXPECT_TRUE(imports().empty());
}

// Three imports in one screen: the first fails, the second repeats its rows, the third has
// different rows. The first two must share a key and the third must have its own.
TEST_F(CustomerImportScreensTest, AFailedImportOfTheSameRowsSentAgainKeepsItsKey) {
  openImport();
  {
    // The block ends the lock before the import starts; the server handler needs the same mutex to
    // answer.
    std::lock_guard guard(lock);
    failImport = true;
  }
  pick("customers.csv", kCleanFile);
  ASSERT_TRUE(waitFor(find::text("Import 3 customers"))) << shownTexts();
  tester.tap(find::text("Import 3 customers"));
  ASSERT_TRUE(waitFor(find::text("Import Needs Attention"))) << shownTexts();
  {
    std::lock_guard guard(lock);
    failImport = false;
  }
  tester.tap(find::text("Import Another File"));
  ASSERT_TRUE(waitFor(find::text("Import Customers from File")));
  // The file is written and parsed afresh, so the key has to survive both the return to the upload
  // step and a new pick of equal rows.
  pick("customers.csv", kCleanFile);
  ASSERT_TRUE(waitFor(find::text("Import 3 customers"))) << shownTexts();
  tester.tap(find::text("Import 3 customers"));
  ASSERT_TRUE(waitFor(find::text("Customer Import Complete"))) << shownTexts();
  // Other rows are another import.
  tester.tap(find::text("Import Another File"));
  ASSERT_TRUE(waitFor(find::text("Import Customers from File")));
  pick("more.csv", "first_name,last_name,phone\nDi,Po,0999000333\n");
  ASSERT_TRUE(waitFor(find::text("Import 1 customer"))) << shownTexts();
  tester.tap(find::text("Import 1 customer"));
  ASSERT_TRUE(waitFor(find::text("Customer Import Complete"))) << shownTexts();

  const auto sent = imports();
  // The failed attempt, its repeat and the other file, in that order; the comparisons below rely
  // on it.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  EXPECT_NE(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key"));
}

TEST_F(CustomerImportScreensTest, TheExportWritesEveryCustomerOfTheListsChips) {
  std::vector<Route> routes{Route{.path = "/customers/list", .builder = [](const router::RouteState&) { return ui::view<CustomerListScreen>(); }}};
  startRouter(std::move(routes), "/customers/list");
  // Wide enough for every chip of the filter row to be on screen.
  tester.setWindowSize({1920, 900});
  ASSERT_TRUE(waitFor(find::text("Ann 1"))) << shownTexts();
  tester.tap(find::key("customers-chip-vip"));
  tester.tap(find::key("customers-chip-tier-Gold"));
  tester.enterText(find::key("customers-search"), " ann ");
  pumpFor(std::chrono::milliseconds(400));
  // Waits until the search is trimmed to "ann", the tier is set and loading is over, so the export
  // starts from settled filters. The customer type is not part of this wait; it is checked on the
  // requests below.
  ASSERT_TRUE(pumpUntil([&] {
    const auto state = providers().read(customer_provider::customersProvider);
    return state.searchQuery == "ann" && state.loyaltyTier == "Gold" && !state.isLoading;
  }));
  tester.tap(find::key("customers-export"));
  ASSERT_TRUE(waitFor(find::text("Export 1500 customer records to Excel."))) << shownTexts();
  tester.tap(find::key("customer-export-confirm"));
  ASSERT_TRUE(waitFor(find::text("Customers exported. Open the file from the folder you selected."))) << shownTexts();

  std::vector<testsupport::RecordedRequest> pages;
  for (const auto& request : server.requestsTo("/api/customers/customers/")) {
    // The list and the export ask the same path, and only the page size tells them apart.
    if (request.param("page_size") == "1000") pages.push_back(request);
  }
  // 1500 customers at 1000 a page take two requests, with no further one to find the end.
  ASSERT_EQ(pages.size(), 2u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].param("page"), std::to_string(i + 1));
    EXPECT_EQ(pages[i].param("search"), "ann");
    EXPECT_EQ(pages[i].param("customer_type"), "vip");
    EXPECT_EQ(pages[i].param("loyalty_tier"), "Gold");
    EXPECT_EQ(pages[i].param("is_active"), "true");  // as the list asks without an active chip
  }
  std::lock_guard guard(lock);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saveArguments[0].value("title", ""), "Save customers export");
  const std::string name = saveArguments[0].value("suggestedName", "");
  // The middle of the name changes from run to run, so only the prefix and the total length are
  // compared.
  EXPECT_TRUE(name.rfind("customers_", 0) == 0 && name.size() == std::string("customers_20260314093005.xlsx").size()) << name;
  const docs::Workbook book = decodeSpreadsheet(saved[0]);
  ASSERT_EQ(book.sheets.size(), 1u);
  const auto rows = importSheetTexts(book.sheets[0]);
  // One heading row and 1500 customers.
  ASSERT_EQ(rows.size(), 1501u);
  EXPECT_EQ(rows[0][5], "Total Spent (" + PriceFormatter::currencyCode() + ")");
  // Shows each conversion on the way to the sheet: "vip" to "VIP", true to "Active", "100.50" to
  // "100.5", and the time gains milliseconds. The empty cell is a column for which the test rows
  // supply no value.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"Ann 1", "a1@example.com", "0999100001", "VIP", "Active", "100.5", "1", "Gold", "",
                                               "2026-01-02T03:04:05.000Z"}));
  // The last row comes from the second page, so the pages were joined in order.
  EXPECT_EQ(rows[1500][0], "Ann 1500");
}

// The tier counts add up to 50 while the total is 60, which tells apart the two possible bases for
// a percentage.
TEST_F(CustomerImportScreensTest, TheSheetsShowTheServersFigures) {
  server.get("/api/customers/customers/loyalty_stats/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"total_customers", 60}, {"total_loyalty_points", 9000}, {"avg_points_per_customer", 150.04},
                      {"tier_breakdown", json::array({{{"loyalty_tier", "Bronze"}, {"count", 30}}, {{"loyalty_tier", "Silver"}, {"count", 15}},
                                                      {{"loyalty_tier", "Gold"}, {"count", 5}}})},
                      {"top_customers", json::array({customerImportScreensTestPerson(1, {{"full_name", "Ann Top"}, {"loyalty_tier", "Platinum"}, {"loyalty_points", 900}}),
                                                     customerImportScreensTestPerson(2, {{"full_name", "Bo Next"}, {"loyalty_tier", "Elite"}})})}});
  });
  server.get("/api/customers/customers/analytics_summary/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"total_customers", 60}, {"active_customers", 55}, {"wholesale_customers", 4}, {"corporate_customers", 2},
                      {"total_loyalty_points", 9000}, {"avg_points_per_customer", 12.345}});
  });
  std::vector<Route> routes{
      Route{.path = "/customers/loyalty", .builder = [](const router::RouteState&) { return ui::view<LoyaltyStatsSheet>(); }},
      Route{.path = "/customers/list", .builder = [](const router::RouteState&) { return ui::view<CustomerListScreen>(); }}};
  startRouter(std::move(routes), "/customers/loyalty");
  tester.setWindowSize({1280, 1400});
  // Shares are taken of total_customers: 30 / 60 is 50.0%, and below 15 / 60 is 25.0% and 5 / 60
  // is 8.3%. Over the sum of the tiers the first would be 60.0%.
  ASSERT_TRUE(waitFor(find::text("50.0%"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Loyalty Program Statistics")));
  EXPECT_TRUE(tester.exists(find::text("25.0%")));
  EXPECT_TRUE(tester.exists(find::text("8.3%")));
  EXPECT_TRUE(tester.exists(find::text("150.0")));
  EXPECT_TRUE(tester.exists(find::text("900 pts")));
  EXPECT_TRUE(tester.exists(find::text("Tier Distribution")));
  EXPECT_TRUE(tester.exists(find::text("Top Customers")));

  // The analytics sheet from the list's menu.
  appRouter->go("/customers/list");
  ASSERT_TRUE(waitFor(find::text("Ann 1"))) << shownTexts();
  // The view can be fetched only once the list is on screen, hence the wait above. Its context is
  // what the hook needs to open the sheet.
  auto& list = tester.view<CustomerListScreen>();
  CustomerListHooks::instance().analytics(list.context());
  ASSERT_TRUE(waitFor(find::text("Customer Analytics"))) << shownTexts();
  // The answer above has no vip_customers, and its figure must still be shown.
  ASSERT_TRUE(waitFor(find::key("analytics-value-vip_customers"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("55")));
  // The average 12.345 is shown with one decimal.
  EXPECT_TRUE(tester.exists(find::text("12.3")));
  EXPECT_TRUE(tester.exists(find::text("Coming Soon: Customer retention charts, acquisition trends, and spending patterns")));
}

}  // namespace
