// The full-page checkout at "/pos/checkout" on the headless tester, talking HTTP to the loopback server
// with the real session, providers and local database: a cash sale with its change written on the device
// and replayed under its checkout key, a card refusing more than the total, no sale without an open
// session, a fiscal register's offline age limit, the method limits and the customer search; and the
// screen's rules on their own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/dismiss_on_back.hpp"
#include "data/models/navigation/business_home.hpp"
#include "data/repositories/order_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/cart_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/modules/customer_provider.hpp"
#include "providers/registers_provider.hpp"
#include "screens/pos/checkout/checkout_screen.hpp"
#include "screens/pos/terminal/payment_modal.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"
#include "till_panels/panel_fixtures.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

using testsupport::answer;

// Opened by user 7, the same id that show() passes when it loads the cashier's session; a session
// for another user would need both changed. The session number is derived from the id, so 40 gives
// "S-40".
json sessionJson(std::int64_t id, std::int64_t registerId, const std::string& status = "open") {
  return {{"id", id},          {"session_number", "S-" + std::to_string(id)}, {"register", registerId},
          {"register_name", "Front"}, {"opened_by", 7},                 {"opened_by_name", "Ann Banda"},
          {"status", status},  {"opened_at", "2024-05-01T08:00:00Z"},    {"opening_cash", 100},
          {"total_sales", 0},  {"order_count", 0}};
}

// The entries of `extra` are merged last, so they replace the defaults of the same name as well as
// adding new ones: {"requires_reference", true} overrides the false set here. The method with id 1
// is the default one, so a list should hold that id once.
json methodJson(std::int64_t id, const std::string& name, const std::string& type, int order, json extra = json::object()) {
  json value{{"id", id},           {"name", name},     {"method_type", type}, {"display_order", order},
             {"is_active", true},  {"is_default", id == 1}, {"use_at_till", true}, {"requires_reference", false},
             {"reference_label", "Reference"}};
  value.update(extra);
  return value;
}

// Goes through Product::fromJson and CartItem::fromProduct instead of filling the fields by hand,
// so the line carries what a product read from the API would give it. The product is active,
// sellable and has 100 in stock, well above the quantities used here.
CartItem line(std::int64_t productId, const std::string& name, double price, int quantity) {
  Product product = Product::fromJson({{"id", productId}, {"name", name}, {"selling_price", price},
                                       {"stock_quantity", 100}, {"is_active", true}, {"is_sellable", true}});
  CartItem item = CartItem::fromProduct(product);
  item.quantity = quantity;
  return item;
}

// Each test follows the same order: serve() registers what the server answers, show() loads the
// register, the session and the cart and then opens the page, and pay() and complete() work the
// form. Results are read from the shown texts, from cart() and from the bodies the server
// received, through orderBodies().
class CheckoutScreenTest : public LoopbackScreenTest {
 protected:
  CheckoutScreenTest() : LoopbackScreenTest({"add_order", "open_session"}) {
    PriceFormatter::configure();
    // Requests no handler answers get a JSON body with their 404, so code that parses error
    // replies finds JSON there. A handler that sets 404 itself has its body replaced too.
    server.raw().set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.status == 404) res.set_content(R"({"detail":"Not found."})", "application/json");
    });
    // Echoes the total and items it was sent under a fixed id and number, so every accepted order
    // is ORD-900. Tests that need to know what was sent look at the recorded requests, not at this
    // answer.
    server.post(OrderRepository::kOrdersPath, [](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      answer(res, 201, {{"id", 900}, {"order_number", "ORD-900"}, {"status", "completed"}, {"total", body["total"]},
                        {"items", body["items"]}, {"created_at", "2026-03-14T10:00:00Z"}});
    });
  }

  // The business's payment methods, and the register and session the cashier sells in.
  void serve(json methods, json registerExtra = json::object()) {
    // The handlers capture their JSON by value because they run long after serve() has returned.
    server.get("/api/tenant-config/payment-methods/", [methods](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, methods);
    });
    json reg{{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true}, {"is_open", true}};
    // Merged over the plain open register, which lets a test add fiscal settings without repeating
    // the rest. Its id, 2, is the register the sessions in these tests name.
    reg.update(registerExtra);
    server.get("/api/pos-sessions/registers/", [reg](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({reg}));
    });
  }

  // Opens the checkout over a cart holding `lines`; with a session, it is the cashier's current one.
  void show(const std::vector<CartItem>& lines, std::optional<json> session) {
    using Route = router::Route<ui::Node>;
    // Starts at "/home" so that the checkout is not built yet; the go() at the end opens it once
    // the register, session and cart are in place.
    startRouter({Route{.path = "/pos/checkout",
                       .builder = [](const router::RouteState&) { return ui::view<CheckoutScreen>(); }}},
                "/home");
    {
      // The call is asynchronous: pumping until its result is ready keeps the screen from opening
      // over an empty register list.
      auto loading = providers().read(registersProvider.notifier()).loadRegisters();
      pumpUntil([&] { return loading.ready(); });
    }
    if (session) {
      // The server holds it too, so that its check keeps it.
      const json held = *session;
      server.get(R"(/api/pos-sessions/sessions/(\d+)/)", [held](const httplib::Request&, httplib::Response& res) {
        answer(res, 200, held);
      });
      server.get(R"(/api/pos-sessions/registers/(\d+)/current_session/)",
                 [held](const httplib::Request&, httplib::Response& res) { answer(res, 200, held); });
      // The session is put in the local database before the notifier is asked to load it for user
      // 7, the opened_by of sessionJson.
      tester.loop().await(LocalDbService::instance().area<LocalSessions>().upsertSessionModel(*session));
      auto loading = providers().read(currentSessionProvider.notifier()).loadCurrentUserSession(7);
      pumpUntil([&] { return loading.ready(); });
    }
    auto& cart = providers().read(cartProvider.notifier());
    // Lines are added only once the cart reports itself ready, and before the page opens, so the
    // checkout's first build already sees them.
    tester.loop().await(cart.ready());
    for (const auto& item : lines) cart.addItem(item);
    appRouter->go("/pos/checkout");
    pumpFor(std::chrono::milliseconds(100));
  }

  // Reads the provider afresh on every call; call it again after a pump instead of keeping the
  // reference.
  const CartState& cart() { return providers().read(cartProvider); }
  // Returns what has reached the server so far, in the order of arrival, so a test must pump
  // before it expects a sale here. A body that is not JSON becomes a discarded value instead of
  // throwing in the middle of the test.
  std::vector<json> orderBodies() {
    std::vector<json> bodies;
    for (const auto& request : server.requestsTo(OrderRepository::kOrdersPath)) bodies.push_back(json::parse(request.body, nullptr, false));
    return bodies;
  }
  // `methodKey` is the method's id as text, so "2" is the card. A failed ASSERT_TRUE returns from
  // this helper alone and the calling test goes on, so later failures may merely follow from this
  // one. The closing pump lets the balance, change and button state follow the amount.
  void pay(const std::string& methodKey, const std::string& amount) {
    ASSERT_TRUE(waitFor(find::key("checkout-method-" + methodKey))) << shownTexts();
    tester.tap(find::key("checkout-method-" + methodKey));
    tester.enterText(find::key("checkout-amount"), amount);
    tester.pump();
  }
  // The short pump lets the tap be handled but does not promise that the sale is finished; tests
  // wait for the message they expect.
  void complete() {
    tester.tap(find::key("checkout-complete"));
    pumpFor(std::chrono::milliseconds(50));
  }
};

// Two loaves at 42.75 make 85.50. A tender of 80 leaves 85.50 − 80 = 5.50 to pay and keeps the
// button disabled; 100 covers the total and gives 100 − 85.50 = 14.50 in change.
TEST_F(CheckoutScreenTest, ACashSaleGivesChangeIsWrittenOnTheDeviceAndReplayedUnderItsKey) {
  serve(json::array({methodJson(1, "Cash", "cash", 1), methodJson(2, "Card", "card", 2)}));
  show({line(11, "Bread", 42.75, 2)}, sessionJson(40, 2));
  ASSERT_TRUE(waitFor(find::text("Order Summary"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Cash Tendered")));

  pay("1", "80");
  EXPECT_TRUE(tester.exists(find::text("Balance Due: " + PriceFormatter::format(5.5)))) << shownTexts();
  EXPECT_FALSE(tester.one(find::key("checkout-complete")).node().as<ui::Button>().enabled);
  tester.enterText(find::key("checkout-amount"), "100");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Change Due: " + PriceFormatter::format(14.5)))) << shownTexts();

  complete();
  ASSERT_TRUE(waitFor(find::text("Order completed successfully!"))) << shownTexts();
  // The cart must be emptied by the sale itself, otherwise the same goods could be sold a second
  // time.
  EXPECT_TRUE(cart().items.empty());
  const AuthState& auth = providers().read(authProvider);
  // The expected page is worked out from the signed-in tenant and user, as it depends on both. The
  // next check makes sure that this page is not the checkout itself, which would let the first one
  // pass without any navigation.
  EXPECT_EQ(appRouter->location(), BusinessHome::routeForTenantAccess(&*auth.currentTenant, &*auth.user));
  EXPECT_NE(appRouter->location(), "/pos/checkout");
  // Written on the device first, then sent once by the background sync with the same key.
  ASSERT_TRUE(pumpUntil([&] { return !orderBodies().empty(); }));
  const auto bodies = orderBodies();
  // Exactly one request: the sale written on the device must not also be posted directly.
  ASSERT_EQ(bodies.size(), 1u);
  const json& body = bodies[0];
  // rfind with position 0 is a prefix test. The same key must appear in the body and in the
  // header, so that a repeated send can be recognised as the same sale.
  EXPECT_EQ(body["client_key"].get<std::string>().rfind("sale-", 0), 0u);
  EXPECT_EQ(server.requestsTo(OrderRepository::kOrdersPath)[0].header("X-Idempotency-Key"), body["client_key"]);
  EXPECT_DOUBLE_EQ(body["total"].get<double>(), 85.5);
  // The amount paid is the total, 85.50, not the 100 handed over; that figure travels in the
  // fiscal metadata, and the change is sent separately.
  EXPECT_DOUBLE_EQ(body["paid_amount"].get<double>(), 85.5);
  EXPECT_DOUBLE_EQ(body["change_amount"].get<double>(), 14.5);
  EXPECT_EQ(body["payment_method"], "cash");
  EXPECT_EQ(body["payment_method_config_id"], 1);
  EXPECT_EQ(body["session_id"], 40);
  EXPECT_DOUBLE_EQ(body["fiscal_metadata"]["amount_tendered"].get<double>(), 100);
}

// Two at 20 make 40. Entering 50 is enough to enable the button, because the amount covers the
// total, so the refusal comes only after the tap and must leave the cart as it was.
TEST_F(CheckoutScreenTest, ACardTakesTheTotalExactlyAndGivesNoChange) {
  serve(json::array({methodJson(1, "Cash", "cash", 1), methodJson(2, "Card", "card", 2, {{"requires_reference", true},
                                                                                          {"reference_label", "Approval code"}})}));
  show({line(11, "Bread", 20, 2)}, sessionJson(40, 2));
  pay("2", "50");
  EXPECT_TRUE(tester.exists(find::text("Amount Received")));
  EXPECT_FALSE(tester.exists(find::textContaining("Change Due")));
  complete();
  EXPECT_TRUE(waitFor(find::text("Payment amount must match the total due"))) << shownTexts();
  EXPECT_EQ(cart().items.size(), 1u);

  tester.enterText(find::key("checkout-amount"), "40");
  // The spaces around the reference are deliberate: the order must carry "AP-77" trimmed.
  tester.enterText(find::key("checkout-reference"), "  AP-77 ");
  complete();
  ASSERT_TRUE(waitFor(find::text("Order completed successfully!"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !orderBodies().empty(); }));
  const json body = orderBodies().at(0);
  EXPECT_DOUBLE_EQ(body["change_amount"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(body["paid_amount"].get<double>(), 40);
  EXPECT_EQ(body["payment_method"], "card");
  EXPECT_EQ(body["payment_reference"], "AP-77");
  // The order itself states a change of 0, while the fiscal metadata leaves the key out altogether
  // when there is none.
  EXPECT_FALSE(body["fiscal_metadata"].contains("change_amount"));
}

// With no session given, show() neither stores one locally nor serves one, so the lookups find
// nothing.
TEST_F(CheckoutScreenTest, WithoutAnOpenSessionNothingIsSold) {
  serve(json::array({methodJson(1, "Cash", "cash", 1)}));
  show({line(11, "Bread", 10, 1)}, std::nullopt);
  pay("1", "10");
  complete();
  EXPECT_TRUE(waitFor(find::text("No active session"))) << shownTexts();
  EXPECT_EQ(cart().items.size(), 1u);
  // Gives a background send time to happen, since an immediate check would pass even if the sale
  // were on its way. The empty queue then shows that nothing was left on the device to be sent
  // later either.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(orderBodies().empty());
  EXPECT_TRUE(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  EXPECT_EQ(appRouter->location(), "/pos/checkout");
}

// A register linked to the fiscal authority refuses offline sales once the oldest sale waiting to sync is
// older than its limit.
TEST_F(CheckoutScreenTest, AFiscalRegisterOfflinePastItsAgeLimitRefusesTheSale) {
  serve(json::array({methodJson(1, "Cash", "cash", 1)}),
        {{"mra_eis_enabled", true}, {"mra_eis_has_credentials", true},
         {"mra_eis_latest_config", {{"data", {{"terminalConfiguration", {{"offlineLimit", {{"maxTransactionAgeInHours", "24"}}}}}}}}}});
  // Twenty-five hours ago, one hour past the 24 the register's configuration allows; the limit
  // arrives as text, not as a number.
  const std::string old = formatIsoTimestamp(currentTimestamp() - std::chrono::hours(25));
  show({line(11, "Bread", 10, 1)}, sessionJson(40, 2));
  // Stored straight into the local documents as a sale still waiting, with its age carried by
  // created_at. It has to be there before the new sale is tried, because it is the old sale's age,
  // not the new one's, that causes the refusal.
  tester.loop().await(LocalDbService::instance().area<LocalSalesDocuments>().saveOfflineOrder(
      json{{"id", "sale-old"}, {"order", {{"id", -5}, {"total", 3}, {"created_at", old}}}, {"queued_data", json::object()}}));
  // Switched on only after show(), whose loading goes through the server.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  pay("1", "10");
  complete();
  EXPECT_TRUE(waitFor(find::text("Offline fiscal time limit exceeded. Connect to the internet and let queued sales sync "
                                 "before selling.")))
      << shownTexts();
  EXPECT_EQ(cart().items.size(), 1u);
  // The service is a shared instance, so leaving offline mode on would carry over into the tests
  // that follow.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false));
}

// The limit is held against the total, not the tender: 99.99 is below the voucher's minimum of
// 100, so entering 500 does not help.
TEST_F(CheckoutScreenTest, AMethodLimitOnTheTotalRefusesWhateverIsEntered) {
  serve(json::array({methodJson(1, "Cash", "cash", 1), methodJson(3, "Voucher", "voucher", 3, {{"minimum_amount", 100}})}));
  show({line(11, "Bread", 99.99, 1)}, sessionJson(40, 2));
  pay("3", "500");
  complete();
  EXPECT_TRUE(waitFor(find::text("Voucher minimum amount is " + PriceFormatter::format(100)))) << shownTexts();
  EXPECT_EQ(cart().items.size(), 1u);
}

TEST_F(CheckoutScreenTest, TheCustomerSearchSetsTheCartsCustomerAndBackClosesItFirst) {
  serve(json::array({methodJson(1, "Cash", "cash", 1)}));
  server.get("/api/customers/customers/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"count", 2}, {"next", nullptr},
                      {"results", json::array({{{"id", 5}, {"full_name", "Ann Phiri"}, {"email", "ann@x.mw"}, {"phone", "0888"}},
                                               {{"id", 6}, {"full_name", "Bob Banda"}, {"email", ""}, {"phone", "0999 123"}}})}});
  });
  show({line(11, "Bread", 10, 1)}, sessionJson(40, 2));
  ASSERT_TRUE(waitFor(find::text("Add Customer"))) << shownTexts();
  tester.tap(find::key("checkout-customer-toggle"));
  ASSERT_TRUE(waitFor(find::key("checkout-customer-6"))) << shownTexts();
  // Only Bob's "0999 123" contains the digits typed; Ann's "0888" does not, so her row must
  // disappear.
  tester.enterText(find::key("checkout-customer-search"), "0999");
  tester.pump();
  EXPECT_FALSE(tester.exists(find::key("checkout-customer-5")));
  tester.tap(find::key("checkout-customer-6"));
  tester.pump();
  EXPECT_EQ(cart().customerId, "6");
  EXPECT_EQ(cart().customerName, "Bob Banda");
  // The chosen customer is shown by initials, Bob Banda giving "BB", and the button that read "Add
  // Customer" now offers "Change".
  EXPECT_TRUE(tester.exists(find::text("BB")));
  EXPECT_TRUE(tester.exists(find::text("Change")));

  // Back closes the open search before it leaves the page.
  tester.tap(find::key("checkout-customer-toggle"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("checkout-customer-search")));
  // A true result means that the back press was used up by the open search; the location checked
  // below must therefore still be the checkout.
  EXPECT_TRUE(DismissOnBack::handleBack());
  tester.pump();
  EXPECT_FALSE(tester.exists(find::key("checkout-customer-search")));
  EXPECT_EQ(appRouter->location(), "/pos/checkout");

  tester.tap(find::key("checkout-customer-remove"));
  tester.pump();
  // The id is optional, and removing the customer must leave it unset.
  EXPECT_FALSE(cart().customerId);
  EXPECT_TRUE(tester.exists(find::text("Add Customer")));
}

// Neither methods nor lines are given, so the empty-cart page must appear without needing a
// payment method.
TEST_F(CheckoutScreenTest, AnEmptyCartLeadsBackToTheTill) {
  serve(json::array());
  show({}, sessionJson(40, 2));
  ASSERT_TRUE(waitFor(find::text("Your cart is empty"))) << shownTexts();
  tester.tap(find::key("checkout-continue"));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(appRouter->location(), "/pos/terminal");
}

// ---- the rules ----

// A method named by its type.
PaymentMethodConfig method(std::optional<std::int64_t> id, const std::string& type, int order, bool isDefault = false,
                           bool active = true) {
  // The type is passed twice, as the name and as the type, so checks on methodType are enough to
  // tell the methods apart.
  PaymentMethodConfig m = panels_test::method(id, type, type, order, isDefault);
  m.isActive = active;
  return m;
}

// The amount tendered reads under the business's separators; one that does not read tenders nothing.
TEST(CheckoutRules, TheAmountTenderedReadsUnderEitherConvention) {
  using namespace typed_amounts;
  const PaymentMethodConfig cash = method(2, "cash", 1, true);
  for (const Convention convention : kConventions) {
    // Lives for one turn of the loop, so each convention covers just its own cases.
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) {
      const std::optional<double> expected = c.under(convention);
      const std::string where = c.text + " under " + nameOf(convention);
      // Text that does not read as a number makes the selection fall back to the total, 99 here,
      // so that value alone does not show whether the entry was valid. mayComplete does: it
      // refuses unreadable text and amounts under the 2.50 due.
      EXPECT_DOUBLE_EQ(checkout_rules::selectionFor(cash, c.text, 99, "").amountTendered, expected.value_or(99)) << where;
      EXPECT_EQ(checkout_rules::mayComplete(cash, c.text, 2.5), expected && *expected >= 2.5) << where;
    }
  }
}

TEST(CheckoutRules, MethodsFollowTheActiveListAndAChoiceFallsBackToTheDefault) {
  // Given out of order on purpose: the result is sorted by display order, cash 1, card 2, voucher
  // 3. The cheque would come first with its 0, but it is inactive and is dropped.
  const auto methods = checkout_rules::paymentMethods(
      {method(3, "voucher", 3), method(1, "card", 2), method(2, "cash", 1, true), method(4, "cheque", 0, false, false)});
  ASSERT_EQ(methods.size(), 3u);
  EXPECT_EQ(methods[0].methodType, "cash");
  EXPECT_EQ(methods[2].methodType, "voucher");
  EXPECT_EQ(checkout_rules::currentMethod(methods, std::nullopt).methodType, "cash");
  EXPECT_EQ(checkout_rules::currentMethod(methods, method(3, "voucher", 3)).methodType, "voucher");
  // A chosen method that is no longer among the active ones.
  EXPECT_EQ(checkout_rules::currentMethod(methods, method(4, "cheque", 0)).methodType, "cash");
  // Without an id the key is the type: two such methods are one.
  const auto untyped = checkout_rules::paymentMethods({method(std::nullopt, "card", 1), method(std::nullopt, "mobile_money", 2)});
  // The match is on the key, and what comes back is the entry from the list, not the object passed
  // in: its display order is 2, not 9.
  EXPECT_EQ(checkout_rules::currentMethod(untyped, method(std::nullopt, "mobile_money", 9)).displayOrder, 2);
  // None active: the built-in cash method alone.
  const auto fallback = checkout_rules::paymentMethods({method(4, "cheque", 0, false, false)});
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].name, "Cash");
  // The built-in method has no id, so its key is its type.
  EXPECT_EQ(paymentMethodKey(fallback[0]), "cash");
}

TEST(CheckoutRules, TheAmountEnteredDecidesCompletionAndWhatIsSent) {
  const PaymentMethodConfig cash = method(1, "cash", 1);
  const PaymentMethodConfig credit = method(2, "credit", 2);
  // An empty amount completes a sale only when there is nothing to pay. Otherwise the tender must
  // reach the total: 11.99 against 12 is refused and 12 is accepted.
  EXPECT_FALSE(checkout_rules::mayComplete(cash, "", 12));
  EXPECT_TRUE(checkout_rules::mayComplete(cash, "", 0));
  EXPECT_FALSE(checkout_rules::mayComplete(cash, "11.99", 12));
  EXPECT_TRUE(checkout_rules::mayComplete(cash, "12", 12));
  EXPECT_FALSE(checkout_rules::mayComplete(cash, ".", 12));
  EXPECT_TRUE(checkout_rules::mayComplete(credit, "", 12)) << "credit takes no tender";

  EXPECT_DOUBLE_EQ(checkout_rules::selectionFor(cash, "20.5", 12, "").amountTendered, 20.5);
  // With a total of 0, an empty amount is sent as 0.
  EXPECT_DOUBLE_EQ(checkout_rules::selectionFor(cash, "", 0, "").amountTendered, 0);
  EXPECT_DOUBLE_EQ(checkout_rules::selectionFor(cash, ".", 7, "").amountTendered, 7) << "unreadable: the total";
  // On credit the entered 12 is ignored and 0 is tendered, while the reference is still kept,
  // trimmed to "REF".
  const PaymentSelection onCredit = checkout_rules::selectionFor(credit, "12", 12, " REF ");
  EXPECT_DOUBLE_EQ(onCredit.amountTendered, 0);
  EXPECT_EQ(onCredit.reference, "REF");
  EXPECT_EQ(onCredit.methodType, "credit");
  EXPECT_FALSE(checkout_rules::selectionFor(builtInCashMethod(), "1", 1, "").method) << "no configuration without an id";
}

TEST(CheckoutRules, CustomersMatchByNameOrEmailIgnoringCaseAndByPhoneAsTyped) {
  // Carol has neither email nor phone, so she shows that blank fields match no typed query.
  std::vector<CustomerListItem> customers(3);
  customers[0].fullName = "Ann Phiri";
  customers[0].email = "ann@x.mw";
  customers[1].fullName = "Bob";
  customers[1].email = "BOB@Y.MW";
  customers[1].phone = "+265 0999";
  customers[2].fullName = "Carol";
  // Joins the matches in the order returned, so one comparison checks both who was found and that
  // the list's order was kept.
  auto names = [&](const std::string& query) {
    std::string joined;
    for (const auto& c : checkout_rules::matchingCustomers(customers, query)) joined += c.fullName + ";";
    return joined;
  };
  // An empty query filters nothing.
  EXPECT_EQ(names(""), "Ann Phiri;Bob;Carol;");
  EXPECT_EQ(names("ANN"), "Ann Phiri;");
  // Lower-case text finds the address stored in capitals, and a part of it is enough.
  EXPECT_EQ(names("bob@y"), "Bob;");
  // The phone matches on any run of characters inside it: "0999" is found after the "+265 "
  // prefix.
  EXPECT_EQ(names("0999"), "Bob;");
  EXPECT_EQ(names("zed"), "");
}

}  // namespace
