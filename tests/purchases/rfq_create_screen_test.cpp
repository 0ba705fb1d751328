// The new request-for-quotation page on the headless tester over the real services and a scripted
// server: suppliers chosen in the dialog (only active ones offered), lines imported from a workbook's
// items sheet with the missing product made without a price, the checks in their order, and one create
// with its items and invitations.
#include <gtest/gtest.h>

#include <fstream>

#include "core/utils/price_formatter.hpp"
#include "docs/xlsx_writer.hpp"
#include "screens/purchases/create_request_for_quotation_screen.hpp"
#include "screens/purchases/rfq_item_import_screen.hpp"
#include "services/screen_services_test.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using net::Method;

class RfqCreateScreenTest : public ScreenServicesTest {
 protected:
  RfqCreateScreenTest() { PriceFormatter::configure(); }

  void show() {
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<CreateRequestForQuotationScreen>()}));
    // The form has loaded once it shows its first line (the suppliers come through the device's store,
    // whose work runs on its own thread).
    for (int i = 0; i < 400 && (screen().loading() || screen().lines().empty()); ++i) {
      tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(5));
      tester.pumpAndSettle();
    }
    settle();
  }
  CreateRequestForQuotationScreen& screen() { return tester.view<CreateRequestForQuotationScreen>(); }
  // The product was created twice, both times under the first key.
  void expectTwoCreatesUnderOneKey() {
    std::vector<std::string> keys;
    for (const auto& request : http->requestsTo("/api/products/")) {
      if (request.request.method == Method::post) keys.push_back(request.request.headers.get("X-Idempotency-Key").value_or(""));
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FALSE(keys[0].empty());
    EXPECT_EQ(keys[1], keys[0]) << "the same product went under a new key";
  }

  std::string workbook(bool paracetamol = true) {
    docs::XlsxWriter book;
    book.addSheet("Instructions").appendRow({"Fill in the ITEMS sheet"});
    auto& items = book.addSheet("ITEMS");
    items.appendRow({"Item", "Qty", "Target unit cost"});
    if (paracetamol) items.appendRow({"Paracetamol 500mg tablets", "10", ""});
    items.appendRow({"Nitrile gloves", "5", ""});
    const std::string path = (folder / "wanted.xlsx").string();
    std::ofstream(path, std::ios::binary) << book.finish();
    return path;
  }
};

TEST_F(RfqCreateScreenTest, AnImportedLineAndTwoSuppliersMakeOneCreate) {
  http->on(Method::get, "/api/purchases/suppliers/")
      .reply(200, {{"results", {{{"id", 2}, {"name", "Acme"}, {"status", "active"}},
                                {{"id", 3}, {"name", "Closed Shop"}, {"status", "inactive"}},
                                {{"id", 4}, {"name", "Blantyre Paper"}, {"supplier_code", "BP-1"}, {"status", "active"}}}}});
  http->on(Method::get, "/api/products/")
      .reply(200, {{"count", 1}, {"next", nullptr},
                   {"results", {{{"id", 7}, {"name", "Paracetamol 500mg tablets"}, {"cost_price", "4.00"}, {"selling_price", "6.00"}, {"is_active", true}}}}});
  http->on(Method::post, "/api/products/").reply(201, {{"id", 90}, {"name", "Nitrile gloves"}, {"cost_price", "0"}, {"is_active", true}});
  http->on(Method::post, "/api/purchases/rfqs/").reply(201, {{"id", 55}, {"rfq_number", "RFQ-0055"}, {"status", "draft"}}).after(std::chrono::seconds(1));
  show();
  ASSERT_FALSE(screen().loading());
  ASSERT_EQ(screen().suppliers().size(), 2u);
  ASSERT_EQ(screen().lines().size(), 1u);

  // The supplier check comes first, even with no line.
  tester.enterText(find::key("rfq-title"), "Clinic restock");
  tester.tap(find::key("rfq-create"));
  EXPECT_TRUE(waitFor(find::text("Select at least one supplier to invite.")));

  tester.tap(find::key("rfq-select-suppliers"));
  settle();
  EXPECT_FALSE(tester.exists(find::text("Closed Shop")));
  tester.tap(find::key("rfq-supplier-4"));
  tester.tap(find::key("rfq-supplier-2"));
  tester.tap(find::text("Done (2)"));
  settle();
  EXPECT_EQ(screen().selectedSuppliers().ids(), (std::vector<std::int64_t>{4, 2}));
  tester.tap(find::key("rfq-create"));
  EXPECT_TRUE(waitFor(find::text("Add at least one item to request quotes for.")));

  tester.tap(find::key("rfq-import"));
  settle();
  RfqItemImportScreen& import = tester.view<RfqItemImportScreen>();
  tester.loop().await(import.readFile(workbook()));
  settle();
  ASSERT_EQ(import.rows().size(), 2u);
  EXPECT_TRUE(tester.exists(find::text("Existing product")));
  EXPECT_TRUE(tester.exists(find::text("New product")));
  tester.tap(find::text("Add 2 items"));
  settle();
  // Back on the form: the empty first line gave way to the two imported ones.
  ASSERT_EQ(screen().lines().size(), 2u);
  EXPECT_EQ(screen().lines()[0]->productId, 7);
  EXPECT_EQ(screen().lines()[0]->targetCost.text(), "4");
  EXPECT_EQ(screen().lines()[1]->productId, 90);
  const auto made = http->requestsTo("/api/products/");
  std::size_t creates = 0;
  for (const auto& request : made) {
    if (request.request.method != Method::post) continue;
    ++creates;
    const json sent = json::parse(request.body);
    EXPECT_EQ(sent["name"], "Nitrile gloves");
    EXPECT_FALSE(sent.contains("selling_price")) << sent.dump();
  }
  EXPECT_EQ(creates, 1u);

  // A second press while the create runs is ignored.
  async::spawn(screen()._save(), "first press");
  async::spawn(screen()._save(), "second press");
  tester.pump(std::chrono::seconds(2));
  settle();
  const auto posts = http->requestsTo("/api/purchases/rfqs/");
  ASSERT_EQ(posts.size(), 1u);
  const json body = json::parse(posts[0].body);
  EXPECT_EQ(body["title"], "Clinic restock");
  EXPECT_EQ(body["supplier_ids"], json::array({4, 2}));
  EXPECT_EQ(body["items"], json::parse(R"([{"product_id": 7, "quantity": 10.0, "target_unit_cost": 4.0},
                                            {"product_id": 90, "quantity": 5.0}])"));
  EXPECT_EQ(body["due_date"].get<std::string>().size(), 10u);
  EXPECT_TRUE(posts[0].request.headers.get("X-Idempotency-Key").has_value());
}

// A create that failed on the server (a 503 whose result is unknown), then retitled: the server's requests
// of the first title are read first, and with none there the changed request goes under a new key.
TEST_F(RfqCreateScreenTest, ARequestChangedAfterAnUnknownOutcomeIsReadBackByItsFirstTitle) {
  http->on(Method::get, "/api/purchases/suppliers/").reply(200, {{"results", {{{"id", 2}, {"name", "Acme"}, {"status", "active"}}}}});
  http->on(Method::post, "/api/purchases/rfqs/")
      .reply(503, {{"detail", "Try again shortly."}})
      .reply(201, {{"id", 56}, {"rfq_number", "RFQ-0056"}, {"status", "draft"}});
  http->on(Method::get, "/api/purchases/rfqs/", {{"search", "Clinic restock"}}).reply(200, {{"results", json::array()}});
  show();
  tester.enterText(find::key("rfq-title"), "Clinic restock");
  screen().selectedSuppliers().insert(2);
  screen().lines()[0]->productId = 7;
  screen().lines()[0]->quantity.setText("10");
  tester.tap(find::key("rfq-create"));
  EXPECT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_FALSE(tester.exists(find::textContaining("Try again shortly.")));
  tester.enterText(find::key("rfq-title"), "Clinic restock (June)");
  tester.tap(find::key("rfq-create"));
  EXPECT_TRUE(waitFor(find::text("Request for quotation created.")));

  std::vector<std::string> keys;
  std::vector<json> bodies;
  bool readBack = false;
  for (const auto& request : http->requestsTo("/api/purchases/rfqs/")) {
    if (request.request.method == Method::post) {
      keys.push_back(request.request.headers.get("X-Idempotency-Key").value_or(""));
      bodies.push_back(json::parse(request.body));
    }
    for (const auto& [name, value] : request.query) readBack = readBack || (name == "search" && value == "Clinic restock");
  }
  EXPECT_TRUE(readBack);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_EQ(bodies[1]["title"], "Clinic restock (June)");
}

// A product made from a line's quick add, answered with a 500 (the server may have made it): the dialog stays
// with its name and says so; created again, the same product goes under the first key.
TEST_F(RfqCreateScreenTest, AQuickAddedProductWhoseOutcomeIsUnknownIsCreatedAgainUnderItsKey) {
  http->on(Method::get, "/api/purchases/suppliers/").reply(200, {{"results", {{{"id", 2}, {"name", "Acme"}, {"status", "active"}}}}});
  http->on(Method::post, "/api/products/")
      .reply(500, {{"detail", "Server error"}})
      .reply(201, {{"id", 90}, {"name", "Nitrile gloves"}, {"cost_price", "0"}, {"is_active", true}});
  show();
  tester.tap(find::tooltip("Add a new product"));
  ASSERT_TRUE(waitFor(find::key("quick-create-name")));
  tester.enterText(find::key("quick-create-name"), "Nitrile gloves");
  tester.tap(find::key("quick-create-submit"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_TRUE(tester.exists(find::key("quick-create-name")));
  tester.tap(find::key("quick-create-submit"));
  ASSERT_TRUE(waitFor(find::text("Nitrile gloves added to your products.")));
  EXPECT_EQ(screen().lines()[0]->productId, 90);

  expectTwoCreatesUnderOneKey();
}

// An import whose new product is answered with a 500 (the server may have made it) stays on its preview;
// imported again, the same product goes under the first key.
TEST_F(RfqCreateScreenTest, AnImportedProductWhoseOutcomeIsUnknownIsCreatedAgainUnderItsKey) {
  http->on(Method::get, "/api/purchases/suppliers/").reply(200, {{"results", {{{"id", 2}, {"name", "Acme"}, {"status", "active"}}}}});
  http->on(Method::get, "/api/products/").reply(200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  http->on(Method::post, "/api/products/")
      .reply(500, {{"detail", "Server error"}})
      .reply(201, {{"id", 90}, {"name", "Nitrile gloves"}, {"cost_price", "0"}, {"is_active", true}});
  show();
  tester.tap(find::key("rfq-import"));
  settle();
  RfqItemImportScreen& import = tester.view<RfqItemImportScreen>();
  tester.loop().await(import.readFile(workbook(false)));
  settle();
  ASSERT_EQ(import.rows().size(), 1u);
  tester.tap(find::text("Add 1 item"));
  settle();
  ASSERT_FALSE(import.problems().empty());
  EXPECT_EQ(import.step(), RfqItemImportScreen::Step::preview);
  tester.tap(find::text("Add 1 item"));
  settle();
  EXPECT_EQ(screen().lines()[0]->productId, 90);

  expectTwoCreatesUnderOneKey();
}

// At a compact width a short preview starts under its header: the skipped rows and the items follow the
// header without a band of empty page between them.
TEST_F(RfqCreateScreenTest, AShortImportPreviewStartsUnderItsHeaderAtACompactWidth) {
  http->on(Method::get, "/api/purchases/suppliers/").reply(200, {{"results", json::array()}});
  http->on(Method::get, "/api/products/").reply(200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  tester.setWindowSize({420, 860});
  show();
  tester.tap(find::key("rfq-import"));
  settle();
  docs::XlsxWriter book;
  auto& items = book.addSheet("ITEMS");
  items.appendRow({"Item", "Qty", "Target unit cost"});
  items.appendRow({"Nitrile gloves", "5", ""});
  items.appendRow({"Face masks", "a dozen", ""});
  const std::string path = (folder / "short.xlsx").string();
  std::ofstream(path, std::ios::binary) << book.finish();
  RfqItemImportScreen& import = tester.view<RfqItemImportScreen>();
  tester.loop().await(import.readFile(path));
  settle();
  ASSERT_EQ(import.rows().size(), 1u);
  ASSERT_TRUE(tester.exists(find::text("These rows were skipped"))) << "the case needs a skipped row";
  const ui::Rect button = tester.rectOf(find::text("Add 1 item"));
  const ui::Rect skipped = tester.rectOf(find::text("These rows were skipped"));
  EXPECT_GT(skipped.y, button.bottom());
  EXPECT_LT(skipped.y - button.bottom(), 80) << "an empty band between the header and the skipped rows";
}

// At a compact width Tab walks the form in the order it reads, from Back to Create RFQ, every control
// named by its words: the fields by their labels.
TEST_F(RfqCreateScreenTest, AtACompactWidthTabWalksTheFormInTheOrderItReads) {
  http->on(Method::get, "/api/purchases/suppliers/").reply(200, {{"results", {{{"id", 2}, {"name", "Acme"}, {"status", "active"}}}}});
  tester.setWindowSize({420, 860});
  show();
  std::vector<std::string> names;
  for (int i = 0; i < 40 && (names.empty() || names.back() != "Create RFQ"); ++i) {
    tester.sendKey(ui::keys::tab);
    tester.pump();
    names.push_back(tester.focused() ? tester.focused()->debugLabel() : std::string("<none>"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Back", "Title", "Quotes due by", "Pick a date", "Select Suppliers", "Import",
                                             "Add Item", "Show target costs to suppliers", "Product", "Add a new product",
                                             "Remove line", "Quantity", "Target Cost (optional)", "Line Notes",
                                             "Terms (shown to suppliers)", "Internal Notes", "Cancel", "Create RFQ"}));
}

TEST_F(RfqCreateScreenTest, RemovingTheOnlyLineEmptiesIt) {
  http->on(Method::get, "/api/purchases/suppliers/").reply(200, {{"results", json::array()}});
  show();
  ASSERT_EQ(screen().lines().size(), 1u);
  screen().lines()[0]->quantity.setText("4");
  screen().lines()[0]->notes.setText("x");
  tester.tap(find::key("rfq-line-remove-1"));
  settle();
  ASSERT_EQ(screen().lines().size(), 1u);
  EXPECT_EQ(screen().lines()[0]->quantity.text(), "1");
  EXPECT_TRUE(screen().lines()[0]->isEmpty());
  tester.tap(find::key("rfq-add-line"));
  settle();
  ASSERT_EQ(screen().lines().size(), 2u);
  tester.tap(find::key("rfq-line-remove-1"));
  settle();
  ASSERT_EQ(screen().lines().size(), 1u);
  EXPECT_EQ(screen().lines()[0]->key, 2);
}

}  // namespace
