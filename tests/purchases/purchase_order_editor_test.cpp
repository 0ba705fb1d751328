// The purchase order editor on the headless tester, over the real session, local database and
// providers, against the loopback server: a new order for a preset supplier whose lines come from the
// product search (with the catalogue's SKU and minimum, then the last cost) and from a product created on
// the spot, saved and submitted; an order that came from a quotation, edited in its notes only, keeps its
// line discounts, taxes and total on the server; and an order saved offline shows its offline number on its
// page, is queued once and replayed once.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "screens/purchases/create_purchase_order_screen.hpp"
#include "screens/purchases/purchase_order_detail_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Reads the number at the start of the text: "2" gives 2, and "2x" gives 2 as well, since
// std::stoll stops at the first character that is not a digit. Empty text, text with no leading
// number and a number too large for 64 bits make std::stoll throw, and each of these comes back as
// nullopt.
std::optional<std::int64_t> routeNumberOf(const std::string& text) {
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<Route> editorRoutes() {
  return {Route{.path = "/purchases/orders/create",
                .builder = [](const router::RouteState& s) {
                  // The count comes first because at() throws for a key that is absent. Without
                  // supplier_id, or with one that does not read as a number, the editor opens with
                  // no preset supplier, which is the start SavingStopsAtAMissingSupplierOrProduct
                  // needs.
                  const auto supplier = s.queryParameters.count("supplier_id") ? routeNumberOf(s.queryParameters.at("supplier_id")) : std::nullopt;
                  return ui::view<CreatePurchaseOrderScreen>(CreatePurchaseOrderProps{.supplierId = supplier});
                }},
          Route{.path = "/purchases/orders/:id/edit",
                .builder = [](const router::RouteState& s) {
                  return ui::view<CreatePurchaseOrderScreen>(CreatePurchaseOrderProps{.id = routeNumberOf(s.pathParameters.at("id"))});
                }},
          Route{.path = "/purchases/orders/:id", .builder = [](const router::RouteState& s) {
                  // Here the id has to be a number: std::stoll is called directly and throws on
                  // other text, unlike the edit route, which passes nullopt on.
                  return ui::view<PurchaseOrderDetailScreen>(PurchaseOrderDetailProps{.orderId = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

// Discounted lines with tax, as an order raised from a supplier's quotation comes back.
json quotedOrder(const std::string& notes) {
  // The figures agree with each other: 10 x 4.00 less 10 % is 36.00, tax of 16.5 % on that is
  // 5.94, and 36.00 + 5.94 + 3.00 shipping - 2.00 discount is 42.94. Change one and the total, and
  // the tests that expect 42.94, must change with it. Amounts are strings here, while the editor
  // has to send them back as numbers.
  return {{"id", 7}, {"po_number", "PO-2026-0007"}, {"supplier", 2}, {"supplier_name", "Acme"}, {"status", "draft"},
          {"urgency", "urgent"}, {"warehouse", 1}, {"order_date", "2026-12-01"}, {"expected_delivery_date", "2026-12-20"},
          {"shipping_cost", "3.00"}, {"tax_amount", "5.94"}, {"discount_percent", "0"}, {"discount_amount", "2.00"},
          {"total_amount", "42.94"}, {"notes", notes}, {"supplier_reference", "Q-88"},
          {"items", json::array({{{"id", 70}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "10"}, {"unit_cost", "4.00"},
                                  {"discount_percent", "10"}, {"tax_rate", "16.5"}, {"supplier_sku", "SK-7"}, {"line_total", "36.00"}}})}};
}

// The server's total of an order body: discounted lines, plus tax and shipping, less the discount.
double serverTotal(const json& body) {
  // Quantities, costs and the three order amounts must be JSON numbers, as get<double>() throws on
  // a string; quotedOrder's own text amounts could not be passed in. A line without
  // discount_percent counts as undiscounted.
  double lines = 0;
  for (const auto& item : body["items"]) {
    lines += item["quantity"].get<double>() * item["unit_cost"].get<double>() * (1 - item.value("discount_percent", 0.0) / 100);
  }
  // The tax is the amount the body states, not one worked out from the lines' tax_rate. For the
  // quoted order: 10 x 4.00 x 0.9 = 36, then + 5.94 + 3 - 2 = 42.94.
  return lines + body["tax_amount"].get<double>() + body["shipping_cost"].get<double>() - body["discount_amount"].get<double>();
}

// Plays the purchasing server for the editor tests. The handlers answer with fixed data, except
// for the order being edited, which lives in stored, and for created products and orders, which
// echo the request. Handlers and test body share stored, creates and unavailableOnce, hence the
// mutex and the atomics. A test calls open() first, then drives the screen through its keys and
// checks what the server received.
class PurchaseOrderEditorTest : public LoopbackScreenTest {
 protected:
  PurchaseOrderEditorTest() : LoopbackScreenTest({"purchases.add_purchaseorder", "purchases.change_purchaseorder"}) {
    // Puts the separators back to their defaults before each test, since the formatter's settings
    // are shared and one test here switches them to a decimal comma.
    PriceFormatter::configure();
    server.get(R"(/api/purchases/suppliers/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", json::array({{{"id", 2}, {"name", "Acme"}, {"supplier_code", "AC-1"}, {"status", "active"}},
                                                 {{"id", 3}, {"name", "Blantyre Paper"}, {"status", "active"}}})}});
    });
    // The default warehouse is deliberately second in the answer: a new order that starts with
    // warehouse 1 shows that is_default was followed, not the position in the list.
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", json::array({{{"id", 3}, {"name", "Back Room"}, {"code", "BR"}, {"is_active", true}},
                                                 {{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}}})}});
    });
    // Both products come back whatever the query says, so a test of the filters has to look at the
    // recorded request. Sugar is sent first, although tea, with 3 in stock against a reorder point
    // of 5, is the one the editor must list first.
    server.get(R"(/api/products/)", [](const httplib::Request&, httplib::Response& res) {
      const json tea{{"id", 7}, {"name", "Tea 500g"}, {"sku", "TEA"}, {"cost_price", "4.00"}, {"selling_price", "6.00"}, {"is_active", true},
                     {"stock_quantity", 3}, {"reorder_point", 5}, {"low_stock_threshold", 2}, {"reorder_quantity", 24}};
      const json sugar{{"id", 8}, {"name", "Sugar 1kg"}, {"sku", "SUG"}, {"cost_price", "2.00"}, {"selling_price", "3.00"}, {"is_active", true},
                       {"stock_quantity", 80}, {"reorder_point", 5}, {"low_stock_threshold", 2}};
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({sugar, tea})}});
    });
    server.post(R"(/api/products/)", [](const httplib::Request& req, httplib::Response& res) {
      json product = json::parse(req.body);
      product["id"] = 90;
      // The request carries the cost as a number and the answer gives it as text, like the other
      // products: 12.5 becomes "12.500000", which the editor must then show as 12.50.
      product["cost_price"] = std::to_string(product.value("cost_price", 0.0));
      answer(res, 201, product);
    });
    // Tea has a different cost in each source: 4.00 in the catalogue, 3.80 in this supplier
    // listing and 3.50 as the last cost. The cost shown on a line therefore tells which source was
    // applied last.
    server.get(R"(/api/purchases/supplier-products/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr},
                        {"results", json::array({{{"id", 1}, {"supplier", 2}, {"product", 7}, {"cost_price", "3.80"},
                                                  {"supplier_sku", "ACME-TEA"}, {"minimum_order_quantity", 6}, {"is_active", true}}})}});
    });
    // The costs are keyed by product id as text, and only product 7 has one; a line for another
    // product gets no last cost from here.
    server.get(R"(/api/purchases/suppliers/2/last-costs/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"7", {{"this_supplier", {{"cost", 3.5}, {"date", "2026-11-02"}, {"reference", "GRN-0001"}, {"supplier_id", 2},
                                                  {"supplier_name", "Acme"}}}}}});
    });
    server.get(R"(/api/purchases/purchase-orders/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    server.get(R"(/api/purchases/purchase-orders/7/)", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, stored);
    });
    server.put(R"(/api/purchases/purchase-orders/7/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      const json body = json::parse(req.body);
      // Only the notes are taken from the request; the lines are rebuilt from the fixed order.
      // What the editor did to the lines shows in the total alone: with the 10 % discount lost, it
      // would be 46.94 instead of 42.94.
      stored = quotedOrder(body.value("notes", ""));
      stored["total_amount"] = serverTotal(body);
      answer(res, 200, stored);
    });
    server.post(R"(/api/purchases/purchase-orders/)", [this](const httplib::Request& req, httplib::Response& res) {
      // exchange reads and clears the flag in one step, so just the first create after it is set
      // gets the 503. That answer returns before creates is raised.
      if (unavailableOnce.exchange(false)) return answer(res, 503, json{{"detail", "Service unavailable"}});
      json order = json::parse(req.body);
      order["id"] = 31;
      order["po_number"] = "PO-2026-0031";
      // The body names the supplier supplier_id, while an order read from the server has it under
      // supplier.
      order["supplier"] = order["supplier_id"];
      order["status"] = "draft";
      order["total_amount"] = serverTotal(order);
      // Counted after the body has been parsed and totalled, so a body that makes either step
      // throw is not counted as a created order.
      ++creates;
      answer(res, 201, order);
    });
    const json submitted{{"id", 31}, {"po_number", "PO-2026-0031"}, {"supplier", 2}, {"supplier_name", "Acme"}, {"status", "pending"}};
    // The answer is captured by value because submitted is a local of the constructor and the
    // handlers run after it has returned.
    server.post(R"(/api/purchases/purchase-orders/31/submit/)", [submitted](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, submitted);
    });
    server.get(R"(/api/purchases/purchase-orders/31/)", [submitted](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, submitted);
    });
  }
  // The screen is ended here, not left to the base class, because this body runs before the mutex,
  // stored and the atomics are destroyed, and the handlers reach those through this.
  ~PurchaseOrderEditorTest() override { endScreen(); }

  CreatePurchaseOrderScreen& editor() { return tester.view<CreatePurchaseOrderScreen>(); }
  // Starts at the home page, goes to the location and waits until the editor has loaded and holds
  // at least one line, so tests can use lines()[0] at once. It returns void because ASSERT_TRUE
  // can only be used in such a function. The existence check stands first so that editor() is not
  // called before the screen is there.
  void open(const std::string& location) {
    startRouter(editorRoutes(), "/home");
    appRouter->go(location);
    ASSERT_TRUE(pumpUntil([&] {
      return tester.exists(find::type<CreatePurchaseOrderScreen>()) && !editor().loading() && !editor().lines().empty();
    })) << shownTexts();
    pumpFor(std::chrono::milliseconds(100));
  }
  // Lists and creates share one path, so the method picks out the writes. Each matching body is
  // parsed as JSON and an empty one would throw, so ask only for methods that send a body. The
  // order of arrival as recorded is kept.
  std::vector<json> bodiesOf(const std::string& path, const std::string& method) {
    std::vector<json> bodies;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) bodies.push_back(json::parse(request.body));
    }
    return bodies;
  }

  // Guards stored, which the handlers for order 7 read and replace while a test may be reading it.
  std::mutex lock;
  json stored = quotedOrder("Raised from quotation SQ-12");
  std::atomic<int> creates = 0;
  std::atomic<bool> unavailableOnce = false;
};

// A new order for the supplier of the link: the default warehouse chosen, the searched product filled from
// the catalogue (SKU, the larger of minimum and reorder quantity) and then the last cost; a product made
// on a new top line; saved and submitted in one press, lines sent top to bottom without loaded terms.
TEST_F(PurchaseOrderEditorTest, ANewOrderIsRaisedFromTheCatalogueAndSubmitted) {
  open("/purchases/orders/create?supplier_id=2");
  EXPECT_EQ(editor().supplierId(), 2);
  EXPECT_EQ(editor().warehouseId(), 1);
  // The supplier's products are waited for separately, since open() does not check for them, and
  // the line's SKU and minimum quantity come from them.
  ASSERT_TRUE(pumpUntil([&] { return editor().supplierProducts().size() == 1; })) << shownTexts();
  ASSERT_EQ(editor().lines().size(), 1u);
  EXPECT_EQ(editor().lines()[0]->unitCostText.text(), "0.00");
  // The products the warehouse holds, the one to restock first.
  ASSERT_EQ(editor().products().size(), 2u);
  // Tea leads although the server sent sugar first, so the editor orders the list itself.
  EXPECT_EQ(editor().products()[0].name, "Tea 500g");
  const auto asked = server.requestsTo("/api/products/");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].params.find("in_warehouse")->second, "1");
  EXPECT_EQ(asked[0].params.find("purchase_priority")->second, "true");
  EXPECT_EQ(asked[0].params.find("page_size")->second, "50");

  tester.enterText(find::key("po-line-product-1"), "te");
  ASSERT_TRUE(waitFor(find::key("po-line-product-1-option-7"))) << shownTexts();
  // The server would have returned both products, so sugar's absence shows that the typed "te" is
  // matched on the device.
  EXPECT_FALSE(tester.exists(find::key("po-line-product-1-option-8")));
  tester.tap(find::key("po-line-product-1-option-7"));
  // 3.50 can only be the last cost, so once it shows, the supplier's costs have arrived and taken
  // the place of the catalogue's.
  ASSERT_TRUE(pumpUntil([&] { return editor().lines()[0]->unitCostText.text() == "3.50"; })) << shownTexts();
  // This refers to the draft itself, not to the first place in the list; after a line is added,
  // lines()[0] is another draft.
  PurchaseLineDraft& tea = *editor().lines()[0];
  // The larger of the supplier's minimum of 6 and the product's reorder quantity of 24.
  EXPECT_EQ(tea.quantity.text(), "24");
  EXPECT_EQ(tea.supplierSku, "ACME-TEA");
  ASSERT_TRUE(waitFor(find::textContaining("Last from this supplier: "))) << shownTexts();
  // The line's cost of 3.50 is compared with the last cost of 3.50.
  EXPECT_TRUE(tester.exists(find::text("Same price")));
  EXPECT_TRUE(tester.exists(find::textContaining("Supplier ACME-TEA / MOQ 6 / On hand 3")));

  tester.tap(find::key("po-add-line"));
  pumpFor(std::chrono::milliseconds(50));
  ASSERT_EQ(editor().lines().size(), 2u);
  // A new line goes on top and takes the next key, so the list now runs 2, 1. The widget keys
  // follow the line's key, not its place: po-line-product-2 is the first line.
  EXPECT_EQ(editor().lines()[0]->key, 2);
  tester.tap(find::key("po-line-product-2-add"));
  ASSERT_TRUE(waitFor(find::text("Create product"))) << shownTexts();
  tester.enterText(find::hint("e.g. Paracetamol 500mg"), "  Nitrile gloves ");
  tester.tap(find::text("Create product"));
  // The first press has a name but no cost, so the dialog stays open with its message and sends
  // nothing; the single POST counted below confirms it.
  ASSERT_TRUE(waitFor(find::text("Enter the cost"))) << shownTexts();
  // The dialog's fields come last: name, cost, selling price.
  const int fields = static_cast<int>(tester.findAll(find::type<ui::EditableText>()).size());
  // Counting from the end leaves out however many fields the editor behind the dialog has. With n
  // fields, indexed from 0, the selling price is n - 1 and the cost n - 2.
  tester.enterText(find::type<ui::EditableText>().at(fields - 2), "12.5");
  tester.tap(find::text("Create product"));
  ASSERT_TRUE(waitFor(find::text("Product added to purchase order"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return editor().lines()[0]->productId == 90; }));
  EXPECT_EQ(editor().lines()[0]->unitCostText.text(), "12.50");
  const auto made = bodiesOf("/api/products/", "POST");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]["name"], "Nitrile gloves");
  EXPECT_EQ(made[0]["cost_price"], 12.5);
  EXPECT_EQ(made[0]["warehouse_id"], 1);
  // The created product is put at the front of the editor's list, so it can be chosen for further
  // lines without another load.
  EXPECT_EQ(editor().products().front().id, 90);

  // One press makes two requests: the create, answered with id 31, and then the submit for that
  // id. The page shown afterwards is that of the submitted order.
  tester.tap(find::key("po-submit"));
  ASSERT_TRUE(waitFor(find::text("PO-2026-0031"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Purchase order submitted for approval.")));
  const auto sent = bodiesOf("/api/purchases/purchase-orders/", "POST");
  ASSERT_EQ(sent.size(), 1u);
  const json& body = sent[0];
  EXPECT_EQ(body["supplier_id"], 2);
  EXPECT_EQ(body["warehouse_id"], 1);
  EXPECT_EQ(body["urgency"], "normal");
  EXPECT_EQ(body["tax_amount"], 0.0);
  // Just the length of a year-month-day date is checked, because the test sets no delivery date
  // and the editor chooses its own.
  EXPECT_EQ(body["expected_delivery_date"].get<std::string>().size(), 10u);
  EXPECT_FALSE(body.contains("order_date"));
  // The comparison is exact on keys, so a tax_rate on either line, or a supplier_sku on the
  // product made on the spot, would fail it. The new product comes first because its line is on
  // top.
  EXPECT_EQ(body["items"], json::parse(R"([{"product": 90, "quantity": 1.0, "unit_cost": 12.5, "discount_percent": 0.0},
                                           {"product": 7, "quantity": 24.0, "unit_cost": 3.5, "discount_percent": 0.0,
                                            "supplier_sku": "ACME-TEA"}])"));
  EXPECT_EQ(server.requestsTo("/api/purchases/purchase-orders/31/submit/").size(), 1u);
}

// Where the business writes decimals with a comma, quantities and costs are shown and read that way: text
// that does not read stops the save with the field's message, and the corrected order sends the numbers.
TEST_F(PurchaseOrderEditorTest, QuantitiesAndCostsAreReadWithTheBusinessSeparators) {
  // Set before the editor opens, so that the texts it fills in, such as the starting 0,00, already
  // use the comma.
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  open("/purchases/orders/create?supplier_id=2");
  ASSERT_TRUE(pumpUntil([&] { return editor().supplierProducts().size() == 1; })) << shownTexts();
  EXPECT_EQ(editor().lines()[0]->unitCostText.text(), "0,00");
  tester.enterText(find::key("po-line-product-1"), "te");
  ASSERT_TRUE(waitFor(find::key("po-line-product-1-option-7"))) << shownTexts();
  tester.tap(find::key("po-line-product-1-option-7"));
  ASSERT_TRUE(pumpUntil([&] { return editor().lines()[0]->unitCostText.text() == "3,50"; })) << shownTexts();

  // With a decimal comma the point is a grouping mark, and two digits after it do not make a
  // group. The text must be rejected, not taken as 2.5 or as 250.
  tester.enterText(find::key("po-line-cost-1"), "2.50");
  // A grouping mark after the decimal one can become no number: the field refuses it.
  tester.enterText(find::key("po-shipping-cost"), "1,250.50");
  EXPECT_NE(tester.one(find::type<ui::EditableText>().inside(find::key("po-shipping-cost"))).textContent(), "1,250.50");
  // Grouping marks alone can be on the way to a valid number, so the field lets this text in and
  // the check falls to the save.
  tester.enterText(find::key("po-shipping-cost"), "1.25.0");
  tester.tap(find::key("po-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a valid cost"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Enter a valid shipping cost")));
  // Leaves time for a request sent by mistake to reach the server; without the pause the empty
  // list could simply be too early.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(bodiesOf("/api/purchases/purchase-orders/", "POST").empty());

  tester.enterText(find::key("po-line-quantity-1"), "1,5");
  tester.enterText(find::key("po-line-cost-1"), "2,50");
  // The point groups and the comma starts the decimals, so this is sent as 1250.5.
  tester.enterText(find::key("po-shipping-cost"), "1.250,5");
  tester.tap(find::key("po-save"));
  ASSERT_TRUE(waitFor(find::text("Purchase order saved."))) << shownTexts();
  const auto sent = bodiesOf("/api/purchases/purchase-orders/", "POST");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["shipping_cost"], 1250.5);
  EXPECT_EQ(sent[0]["items"], json::parse(R"([{"product": 7, "quantity": 1.5, "unit_cost": 2.5, "discount_percent": 0.0,
                                               "supplier_sku": "ACME-TEA"}])"));
  // The settings outlive the fixture, so they are put back for tests that do not configure the
  // formatter themselves.
  PriceFormatter::configure();
}

// A save answered 503 may have been recorded: the editor says so and keeps the order, which saved again
// goes under the same key.
TEST_F(PurchaseOrderEditorTest, ASaveAnswered503SaysItMayHaveBeenRecordedAndGoesAgainUnderItsKey) {
  open("/purchases/orders/create?supplier_id=2");
  ASSERT_TRUE(pumpUntil([&] { return editor().supplierProducts().size() == 1; })) << shownTexts();
  tester.enterText(find::key("po-line-product-1"), "te");
  ASSERT_TRUE(waitFor(find::key("po-line-product-1-option-7"))) << shownTexts();
  tester.tap(find::key("po-line-product-1-option-7"));
  ASSERT_TRUE(pumpUntil([&] { return editor().lines()[0]->unitCostText.text() == "3.50"; })) << shownTexts();
  // Set just before the save, so that the 503 falls on this create and the next one succeeds.
  unavailableOnce = true;
  tester.tap(find::key("po-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_EQ(editor().lines()[0]->quantity.text(), "24");
  // The message goes, uncovering the save.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("It may have been recorded - check the list before trying again")); }));
  tester.tap(find::key("po-save"));
  ASSERT_TRUE(waitFor(find::text("Purchase order saved."))) << shownTexts();
  // The whole requests are needed here, as the key travels in a header and bodiesOf keeps only
  // bodies.
  const auto sent = server.requestsTo("/api/purchases/purchase-orders/");
  std::vector<std::string> keys;
  for (const auto& request : sent) {
    if (request.method == "POST") keys.push_back(request.header("X-Idempotency-Key"));
  }
  ASSERT_EQ(keys.size(), 2u);
  // An equal key lets a server recognise the second request as a repeat of the first, where a new
  // key would look like a second order.
  EXPECT_EQ(keys[0], keys[1]);
}

// Saving needs a supplier and a product on every line; the messages come before anything is sent.
TEST_F(PurchaseOrderEditorTest, SavingStopsAtAMissingSupplierOrProduct) {
  open("/purchases/orders/create");
  EXPECT_FALSE(editor().supplierId());
  tester.tap(find::key("po-save"));
  ASSERT_TRUE(waitFor(find::text("Select a supplier before saving the purchase order."))) << shownTexts();
  // One press brings up both messages, so the missing supplier does not keep the lines from being
  // checked.
  EXPECT_TRUE(waitFor(find::text("Select a product")));
  EXPECT_TRUE(bodiesOf("/api/purchases/purchase-orders/", "POST").empty());
}

// An order raised from a quotation, changed in its notes only: every line keeps its discount, tax rate
// and supplier SKU, the order its tax and discount, and the server's total stays what it was.
TEST_F(PurchaseOrderEditorTest, AQuotedOrderEditedInItsNotesKeepsItsTotal) {
  open("/purchases/orders/7/edit");
  ASSERT_TRUE(tester.exists(find::text("Edit Purchase Order")));
  ASSERT_EQ(editor().lines().size(), 1u);
  EXPECT_EQ(editor().lines()[0]->productId, 7);
  // This is the editor's own sum, made before anything is saved: 36.00 + 5.94 + 3.00 - 2.00. A
  // small tolerance is needed because the amounts are doubles.
  EXPECT_NEAR(editor().totals().total, 42.94, 1e-9);
  EXPECT_TRUE(tester.exists(find::text("Preserved negotiated discount")));
  tester.enterText(find::key("po-notes"), "Raised from quotation SQ-12. Call before delivery.");
  tester.tap(find::key("po-save"));
  ASSERT_TRUE(waitFor(find::text("PO-2026-0007"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Purchase Order Details"))) << shownTexts();
  const auto sent = bodiesOf("/api/purchases/purchase-orders/7/", "PUT");
  ASSERT_EQ(sent.size(), 1u);
  const json& item = sent[0]["items"][0];
  // The order was loaded with "10" as text; JSON text and numbers never compare equal, so this
  // also checks that the editor sends a number.
  EXPECT_EQ(item["discount_percent"], 10.0);
  EXPECT_EQ(item["tax_rate"], 16.5);
  EXPECT_EQ(item["supplier_sku"], "SK-7");
  EXPECT_EQ(sent[0]["tax_amount"], 5.94);
  EXPECT_EQ(sent[0]["discount_amount"], 2.0);
  EXPECT_EQ(sent[0]["urgency"], "urgent");
  EXPECT_EQ(sent[0]["expected_delivery_date"], "2026-12-20");
  // The PUT handler writes stored under this mutex. The guard is released at the end of the test
  // body, before the fixture's destructor ends the screen.
  std::lock_guard guard(lock);
  EXPECT_NEAR(stored["total_amount"].get<double>(), 42.94, 1e-9);
  EXPECT_EQ(stored["notes"], "Raised from quotation SQ-12. Call before delivery.");
}

// Out of reach, the order is kept under an offline number with one queued create, which the next sync
// sends once.
TEST_F(PurchaseOrderEditorTest, AnOrderSavedOfflineIsQueuedAndReplayedOnce) {
  open("/purchases/orders/create?supplier_id=2");
  tester.enterText(find::key("po-line-product-1"), "tea");
  ASSERT_TRUE(waitFor(find::key("po-line-product-1-option-7"))) << shownTexts();
  tester.tap(find::key("po-line-product-1-option-7"));
  // The last cost comes from the server, so it has to be in the line before the connection is
  // switched off.
  ASSERT_TRUE(pumpUntil([&] { return editor().lines()[0]->unitCostText.text() == "3.50"; })) << shownTexts();
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::key("po-save"));
  // The order's page shows the device's copy under its offline number.
  ASSERT_TRUE(waitFor(find::textContaining("PO-OFF-"))) << shownTexts();
  const auto writes = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(writes.size(), 1u);
  const auto orders = tester.loop().await(LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecords("purchase_order"));
  ASSERT_EQ(orders.size(), 1u);
  // rfind with position 0 looks only at the start of the text, so 0 means that the number begins
  // with PO-OFF-; a missing number gives npos and fails.
  EXPECT_EQ(orders[0].value("po_number", "").rfind("PO-OFF-", 0), 0u) << orders[0].dump();
  EXPECT_EQ(creates.load(), 0);

  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false));
  tester.loop().await(SyncService::instance().syncPendingActions());
  // The second run would send the order again if the first had left it due in the queue.
  tester.loop().await(SyncService::instance().syncPendingActions());
  ASSERT_TRUE(pumpUntil([&] { return creates.load() == 1; }));
  // The wait above ends as soon as one create is counted; this pause gives a late duplicate the
  // chance to show before the count is checked again.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(creates.load(), 1);
  std::vector<json> left;
  // The server counts the create before the device has dealt with the answer, so the entry may
  // still be queued for a moment. The queue is read up to 40 times, 50 ms apart, about two seconds
  // in all, and the loop ends early once it is empty.
  for (int i = 0; i < 40; ++i) {
    left = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
    if (left.empty()) break;
    pumpFor(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(left.empty()) << json(left).dump();
}

}  // namespace
