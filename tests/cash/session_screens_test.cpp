// The cash-session screens on the headless tester over the real services and a scripted server: held
// carts, the drawer cash log, the session history with the manager's close actions, the orders of a
// session, and the close screen.
#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "providers/auth_provider.hpp"
#include "providers/cart_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "screens/pos_session/cash_movements_screen.hpp"
#include "screens/pos_session/held_orders_screen.hpp"
#include "screens/pos_session/session_close_screen.hpp"
#include "screens/pos_session/session_orders_screen.hpp"
#include "screens/pos_session/sessions_history_screen.hpp"
#include "services/screen_services_test.hpp"
#include "support/session_fixtures.hpp"
#include "support/typed_amounts.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

// Opener 7 is the cashier that `start` loads the current session for, so an override of
// `opened_by` would leave the till without one. Keys in `extra` replace the defaults.
json sessionJson(std::int64_t id, json extra = json::object()) {
  json value{{"id", id},           {"session_number", "S-" + std::to_string(id)}, {"register", 3},
             {"register_name", "Front"}, {"opened_by", 7},  {"opened_by_name", "Ann"},
             {"status", "open"},   {"opened_at", "2024-05-01T08:00:00Z"},          {"opening_cash", 100},
             {"expected_cash", 100}, {"total_sales", 50},   {"order_count", 2}};
  value.update(extra);
  return value;
}

class SessionScreensTest : public ScreenServicesTest {
 protected:
  // The price format is shared by the whole process, so it is set again for each test before
  // anything is drawn.
  explicit SessionScreensTest(ui::Size window = {1280, 720}) : ScreenServicesTest(window) { PriceFormatter::configure(); }
  // The screen uses this fixture's provider container.
  ~SessionScreensTest() override { endScreenAndDrain(); }

  // Signed in with `codenames`; with `session`, that open session is the till's current one.
  void start(ui::Node screen, const std::vector<std::string>& codenames = {}, std::optional<json> session = std::nullopt) {
    for (const auto& [key, value] : testsupport::storedBusinessSession(codenames)) keyring.entries[key] = value;
    tester.loop().await(container.read(authProvider.notifier()).loadStoredAuth());
    // The local areas are used right after this, both here and in the tests that queue a sale, so
    // the database must be opened for the tenant first.
    tester.loop().await(LocalDbService::instance().configureForTenant("acme"));
    if (session) {
      // The server's answer and the stored row carry the same session, so either source gives the
      // till the same one.
      http->on(Method::get, "/api/pos-sessions/sessions/" + std::to_string((*session)["id"].get<int>()) + "/").reply(200, *session);
      tester.loop().await(LocalDbService::instance().area<LocalSessions>().upsertSessionModel(*session));
      tester.loop().await(container.read(currentSessionProvider.notifier()).loadCurrentUserSession(7));
    }
    // The scope is handed the fixture's container instead of making its own. That lets a test
    // change the cart or read the current session and see the very state the screen uses. The host
    // around the screen shows the messages many tests wait for.
    tester.pumpView(ui::view<ui::ProviderScope>({.container = &container, .child = ui::SnackBarHost{.child = std::move(screen)}}));
    settle();
  }
  void settle() { settleUntilNoSpinner(8, 400); }
  void tapKey(const std::string& key) {
    tester.tap(find::key(key));
    settle();
  }

  state::Container container;
};

TEST_F(SessionScreensTest, HeldCartsListAndResumeAskingBeforeReplacingTheTillCart) {
  json items = json::array();
  for (int i = 0; i < 7; ++i) items.push_back({{"product_id", 10 + i}, {"product_name", "Soda " + std::to_string(i)}, {"quantity", 1}, {"unit_price", 2}});
  // The first item loses its name, to show what the list writes in place of a missing one.
  items[0].erase("product_name");
  const json parked{{"id", 8}, {"label", ""}, {"session", 42}, {"session_number", "S-42"}, {"held_by_name", "Ann"},
                    {"status", "held"}, {"cart_total", 14}, {"held_at", "2024-05-01T08:00:00Z"},
                    {"cart_data", {{"items", items}, {"applied_discount", 0}, {"table_number", ""}, {"notes", "Window seat"}}}};
  const json named{{"id", 9}, {"label", "Table 4"}, {"session", 42}, {"status", "held"}, {"cart_total", 3},
                   {"held_at", "2024-05-01T08:00:00Z"}, {"cart_data", {{"items", {{{"product_id", 1}, {"product_name", "Tea"}, {"quantity", 1}}}}}}};
  // The unlabelled cart comes second on purpose: its title is built from its place in the list,
  // not from its id 8.
  http->on(Method::get, "/api/pos-sessions/held-orders/").reply(200, {{"results", {named, parked}}});
  start(ui::view<HeldOrdersScreen>(HeldOrdersScreenProps{.allSessions = true}));
  EXPECT_TRUE(tester.exists(find::text("Held Orders (2)")));
  EXPECT_TRUE(tester.exists(find::textContaining("Held carts from every till")));
  EXPECT_TRUE(tester.exists(find::text("Held Order #2")));
  // Singular and plural both occur, as one cart has seven items and the other has one.
  EXPECT_TRUE(tester.exists(find::text("7 items")));
  EXPECT_TRUE(tester.exists(find::text("1 item")));
  // The nameless product is listed as "Item".
  EXPECT_TRUE(tester.exists(find::text("1- Item")));
  // Seven items with two left over: the card lists five and counts the rest.
  EXPECT_TRUE(tester.exists(find::text("+2 more")));
  EXPECT_TRUE(tester.exists(find::text("Session S-42  -  Ann")));

  // No current session: nothing happens but the message.
  tester.tap(find::key("resume-8"));
  // `start` was called without a session, so the till has none to resume into. The check comes
  // before the request, and the cart stays parked on the server.
  EXPECT_TRUE(waitFor(find::text("Open a till session first to resume this cart.")));
  EXPECT_TRUE(http->requestsTo("/api/pos-sessions/held-orders/8/resume/").empty());
}

TEST_F(SessionScreensTest, ResumingIntoANonEmptyCartAsksFirst) {
  const json parked{{"id", 8}, {"label", "Bar"}, {"session", 42}, {"status", "held"}, {"cart_total", 4},
                    {"held_at", "2024-05-01T08:00:00Z"},
                    {"cart_data", {{"items", {{{"product_id", 1}, {"product_name", "Tea"}, {"quantity", 2}, {"unit_price", 2}}}},
                                   {"customer_id", 5}, {"customer_name", "Bo"}, {"applied_discount", 0}}}};
  http->on(Method::get, "/api/pos-sessions/held-orders/").reply(200, {{"results", {parked}}});
  http->on(Method::post, "/api/pos-sessions/held-orders/8/resume/").reply(200, parked);
  start(ui::view<HeldOrdersScreen>(HeldOrdersScreenProps{}), {}, sessionJson(42));
  CartNotifier& cart = container.read(cartProvider.notifier());
  // One item already in the till's cart is what makes the screen ask at all.
  cart.addItem(*CartItem::fromHeldItemJson({{"product_id", 99}, {"product_name", "Cake"}, {"quantity", 1}, {"unit_price", 5}}));
  tapKey("resume-8");
  ASSERT_TRUE(tester.exists(find::text("Replace the till's cart?")));
  tapKey("confirm-cancel");
  // Cancelling must leave both sides alone: the server is not told of a resume, and the Cake is
  // still in the cart.
  EXPECT_TRUE(http->requestsTo("/api/pos-sessions/held-orders/8/resume/").empty());
  EXPECT_EQ(container.read(cartProvider).items.size(), 1u);

  tapKey("resume-8");
  tapKey("confirm-ok");
  const CartState& after = container.read(cartProvider);
  // One item and not two: the held cart replaces the Cake instead of being added to it.
  ASSERT_EQ(after.items.size(), 1u);
  EXPECT_EQ(after.items[0].product.name, "Tea");
  // The cart remembers which held order it came from.
  EXPECT_EQ(after.heldOrderId, 8);
  EXPECT_EQ(after.customerName, "Bo");
  // A discount of 0 in the held cart is restored as no discount, not as one of zero.
  EXPECT_FALSE(after.appliedDiscount);
}

TEST_F(SessionScreensTest, DrawerLogForAManagerAndTheCashiersOfflineEntry) {
  const json elsewhere{{"id", 3}, {"session", 40}, {"session_number", "S-40"}, {"register_name", "Back"}, {"movement_type", "cash_out"},
                       {"amount", 20}, {"reason", "Safe drop"}, {"status", "approved"}, {"performed_by_name", "Bo"}};
  // The two lists share a path and are told apart by their query: a page size for all sessions, a
  // session number for the till's own.
  http->on(Method::get, "/api/pos-sessions/cash-movements/", {{"page_size", "50"}})
      .reply(200, json{{"results", json::array({elsewhere})}, {"links", {{"next", nullptr}}}});
  const json in{{"id", 4}, {"session", 42}, {"movement_type", "cash_in"}, {"amount", 30}, {"reason", "Float"}, {"status", "approved"}};
  const json out{{"id", 5}, {"session", 42}, {"movement_type", "cash_out"}, {"amount", 500}, {"reason", "Pickup"}, {"status", "pending"}};
  http->on(Method::get, "/api/pos-sessions/cash-movements/", {{"session", "42"}}).reply(200, json{{"results", json::array({in, out})}});
  // With this permission the screen opens on the movements of all sessions.
  start(ui::view<CashMovementsScreen>(), {"approve_session"}, sessionJson(42));
  EXPECT_TRUE(tester.exists(find::text("Safe drop")));
  EXPECT_TRUE(tester.exists(find::text("Back \u00b7 Session S-40")));
  // Entries belong to one session, so the buttons for them are missing from the list of all
  // sessions.
  EXPECT_FALSE(tester.exists(find::key("cash-in")));
  // There is no further page, so no page number is shown either.
  EXPECT_FALSE(tester.exists(find::text("Page 1")));

  // Here the key switches from all sessions to the till's own, and the entry buttons appear with
  // it.
  tapKey("all-sessions");
  EXPECT_TRUE(tester.exists(find::key("cash-in")));
  EXPECT_TRUE(tester.exists(find::text("Pending approval")));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::formatCompact(30))));  // the pending 500 counts nowhere

  // Offline: the entry is queued and listed as waiting.
  ASSERT_TRUE(goOffline());
  tapKey("cash-out");
  // The amount is checked before the reason: both are wrong at this point, but only the amount is
  // asserted.
  tester.enterText(find::key("entry-amount"), "abc");
  tapKey("submit-entry");
  EXPECT_TRUE(tester.exists(find::text("Enter a valid amount")));
  tester.enterText(find::key("entry-amount"), "1,250.50");
  // Blanks alone do not make a reason. By now the amount is valid, so the dialog gets as far as
  // this second check.
  tester.enterText(find::key("entry-reason"), "   ");
  tapKey("submit-entry");
  EXPECT_TRUE(tester.exists(find::text("Reason is required")));
  tester.enterText(find::key("entry-reason"), "Petty cash");
  tapKey("submit-entry");
  EXPECT_TRUE(waitFor(find::text("Cash entry saved offline. It will be submitted when you reconnect.")));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Waiting to sync")));
  const auto rows = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  // A single row, although the dialog was submitted three times: the two refused attempts queued
  // nothing.
  ASSERT_EQ(rows.size(), 1u);
  // "1,250.50" was read with its grouping comma and is queued as the number 1250.5, not as text.
  EXPECT_EQ(rows[0]["data"]["amount"], 1250.5);
}

TEST(CashMovementsTexts, ErrorsAndStatusLines) {
  PriceFormatter::configure();
  // Both prefixes are removed, one after the other, so that only the part meant for the cashier
  // remains.
  EXPECT_EQ(CashMovementsScreen::_friendlyError("Exception: Error: Session closed"), "Session closed");
  // A message that says nothing is replaced by one that tells the cashier what to check.
  EXPECT_EQ(CashMovementsScreen::_friendlyError("An unknown error occurred"),
            "Could not record the cash drawer movement. Check that the session is still open and try again.");
  // This movement names no reason, so the line is built from its type and number, with the
  // underscore turned into a space.
  CashMovement advance = CashMovement::fromJson({{"id", 12}, {"movement_type", "purchase_advance"}, {"status", "rejected"}});
  EXPECT_EQ(CashMovementsScreen::statusLine(advance), "Purchase advance #12 ? Rejected");
}

TEST_F(SessionScreensTest, HistoryApprovalNeedsAReasonAndForceCloseRefusesACountThatIsNoNumber) {
  json results = json::array();
  results.push_back(sessionJson(42, {{"status", "closing"}, {"status_display", "Closing"}, {"variance", 0.01}}));
  results.push_back(sessionJson(43, {{"status", "open"}, {"status_display", "Open"}, {"variance", -0.02}}));
  // 18 closed sessions and the two above make 20, a full page. That is what brings up the button
  // for older sessions.
  for (int i = 0; i < 18; ++i) results.push_back(sessionJson(100 + i, {{"status", "closed"}, {"status_display", "Closed"}}));
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(200, {{"results", results}});
  http->on(Method::get, "/api/pos-sessions/sessions/42/reconciliation/")
      .reply(200, {{"session", 42}, {"closing_cash", 95}, {"expected_cash", 100}, {"variance", -5}, {"gross_sales", 50},
                   {"created_at", "2024-05-01T10:00:00Z"}, {"updated_at", "2024-05-01T10:00:00Z"}});
  http->on(Method::post, "/api/pos-sessions/sessions/42/approve_close/")
      .reply(200, {{"session", sessionJson(42, {{"status", "closed"}, {"status_display", "Closed"}})}});
  start(ui::view<SessionsHistoryScreen>(), {"approve_session"});
  EXPECT_TRUE(tester.exists(find::text("Load older sessions")));
  // The minus sign comes from the price format, while the plus sign of the next case is put in
  // front of it.
  EXPECT_TRUE(tester.exists(find::text("Variance: " + PriceFormatter::format(-0.02))));
  EXPECT_TRUE(tester.exists(find::text("Variance: +" + PriceFormatter::format(0.01))));  // one cent counts
  // The two actions exclude each other: approval is for a closing session, and the force close is
  // not offered on one.
  EXPECT_FALSE(tester.exists(find::key("approve-43")));
  EXPECT_FALSE(tester.exists(find::key("force-close-42")));

  tapKey("approve-42");
  // The dialog shows the variance of the reconciliation just read (-5), not the 0.01 from the
  // list, so the manager decides on the current record.
  EXPECT_TRUE(tester.exists(find::text("Variance: " + PriceFormatter::format(-5))));
  tapKey("approval-confirm");
  // Refused in the dialog, before any request. The single approval counted further down confirms
  // that this first attempt sent none.
  EXPECT_TRUE(tester.exists(find::text("A reason is required")));
  tester.enterText(find::key("approval-reason"), "Recounted with the manager");
  tapKey("approval-confirm");
  EXPECT_TRUE(waitFor(find::text("Session close approved.")));
  const auto sent = http->requestsTo("/api/pos-sessions/sessions/42/approve_close/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body)["variance_reason"], "Recounted with the manager");
  settle();
  // The answer's closed session has replaced the listed one, and with the "closing" status the
  // button goes too.
  EXPECT_FALSE(tester.exists(find::key("approve-42")));

  // Force close: a count that is not a number is refused in the dialog; nothing is sent.
  tapKey("force-close-43");
  ASSERT_TRUE(waitFor(find::text("Force-close session")));
  tester.enterText(find::key("force-close-cash"), "lots");
  tapKey("force-close-confirm");
  EXPECT_TRUE(tester.exists(find::text("Enter a valid cash amount with up to two decimal places.")));
  // An empty request list is the real proof here, as the message alone would not rule out that
  // something was sent.
  EXPECT_TRUE(http->requestsTo("/api/pos-sessions/sessions/43/force-close/").empty());
  tapKey("force-close-cancel");
}

// The force close offers the drawer's cash written as the business writes amounts, and that offer is taken
// as it stands.
TEST_F(SessionScreensTest, AForceCloseOffersTheCashInTheBusinessesForm) {
  // Set before the screen is built, because the amounts are written while it is drawn. The object
  // has to live to the end of the test, so it must stay a named variable: a temporary would be
  // gone at the end of the line.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(200, {{"results", {sessionJson(43, {{"expected_cash", 1250.5}})}}});
  http->on(Method::post, "/api/pos-sessions/sessions/43/force-close/")
      .reply(200, sessionJson(43, {{"status", "closed"}, {"status_display", "Closed"}}));
  start(ui::view<SessionsHistoryScreen>(), {"manage_settings"});
  tapKey("force-close-43");
  ASSERT_TRUE(waitFor(find::text("Force-close session")));
  // The field's own text is read through its controller, so the check covers exactly what will be
  // submitted, with no currency sign around it.
  EXPECT_EQ(static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key("force-close-cash"))))
                .controller()
                .text(),
            "1250,50");
  // Nothing is typed. The offered "1250,50" has to pass the dialog's own reading, so writing and
  // reading must follow the same convention.
  tapKey("force-close-confirm");
  EXPECT_FALSE(tester.exists(find::text("Enter a valid cash amount with up to two decimal places.")));
  // The tap only starts the request, so the body can be looked at no earlier than when the request
  // has arrived.
  ASSERT_TRUE(waitUntil([&] { return !http->requestsTo("/api/pos-sessions/sessions/43/force-close/").empty(); }));
  // The comma ends at the screen: the server gets the plain number 1250.5.
  EXPECT_EQ(json::parse(http->requestsTo("/api/pos-sessions/sessions/43/force-close/").front().body)["closing_cash"], 1250.5);
}

// A force close refused because the session moved on elsewhere (a 409): the refusal's text, and the sessions
// read again so the history shows the session as the server holds it.
TEST_F(SessionScreensTest, AForceCloseRefusedAsAConflictReadsTheSessionsAgain) {
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(200, {{"results", {sessionJson(43, {{"expected_cash", 80}})}}});
  http->on(Method::post, "/api/pos-sessions/sessions/43/force-close/")
      .reply(409, {{"detail", "This session was closed on another device."}});
  start(ui::view<SessionsHistoryScreen>(), {"manage_settings"});
  // Counted once the screen has done its first load, so that only a read after the refusal can
  // raise the number.
  const std::size_t reads = http->requestsTo("/api/pos-sessions/sessions/").size();
  tapKey("force-close-43");
  ASSERT_TRUE(waitFor(find::text("Force-close session")));
  tapKey("force-close-confirm");
  EXPECT_TRUE(waitFor(find::textContaining("This session was closed on another device.")));
  settle();
  EXPECT_GT(http->requestsTo("/api/pos-sessions/sessions/").size(), reads) << "the sessions were not read again after the conflict";
}

TEST_F(SessionScreensTest, AForceCloseWaitsForTheSessionsQueuedSales) {
  http->on(Method::get, "/api/pos-sessions/sessions/").reply(200, {{"results", {sessionJson(43)}}});
  // Sending the sale fails each time, so it stays in the queue even if the screen tries to sync
  // first.
  http->on(Method::post, "/api/orders/").fail(net::FailureKind::connectionError);
  start(ui::view<SessionsHistoryScreen>(), {"manage_settings"});
  // The `session_id` of 43 ties the queued sale to the session about to be closed, which is what
  // holds the force close back.
  json sale{{"id", "sale_1"}, {"action", "POST"}, {"path", "/api/orders/"}, {"entity_type", "order"}, {"entity_id", "-1"},
            {"data", {{"session_id", 43}, {"total", 5}}}};
  // Queued only after `start`, which is where the tenant's database is configured.
  tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().addToSyncQueue(sale));
  tester.tap(find::key("force-close-43"));
  EXPECT_TRUE(waitFor(find::textContaining("waiting to sync")));
  // The refusal comes before the dialog, so no count is asked for that could not be used.
  EXPECT_FALSE(tester.exists(find::text("Force-close session")));
}

TEST_F(SessionScreensTest, SessionOrdersFilterByStatusAndSearch) {
  // Both orders get the status "completed". What makes the second one refunded is the flag on its
  // row, outside the order itself.
  const auto orderJson = [](int id, const char* number, const char* status, double total) {
    return json{{"id", id}, {"order_number", number}, {"status", status}, {"payment_status", "paid"}, {"payment_method", "cash"},
                {"total", total}, {"subtotal", total}, {"paid_amount", total}, {"created_at", "2024-05-01T10:00:00Z"},
                {"items", {{{"product_name", "Tea"}, {"quantity", 1}, {"unit_price", total}, {"total_price", total}}}}};
  };
  http->on(Method::get, "/api/pos-sessions/sessions/42/").reply(200, sessionJson(42));
  http->on(Method::get, "/api/pos-sessions/sessions/42/orders/")
      .reply(200, {{"orders", {{{"id", 1}, {"order_details", orderJson(1, "ORD-1", "completed", 10)}},
                               {{"id", 2}, {"order_details", orderJson(2, "ORD-2", "completed", 12)}, {"is_refunded", true}}}},
                   {"session", sessionJson(42, {{"session_number", "S-42"}, {"closing_notes", "Short by 2"}})}});
  start(ui::view<SessionOrdersScreen>(SessionOrdersScreenProps{.sessionId = 42}));
  EXPECT_TRUE(tester.exists(find::text("All (2)")));
  // One, although both orders have that status: the refunded order counts under Refunded only, so
  // 1 and 1 make up the 2 of All.
  EXPECT_TRUE(tester.exists(find::text("Completed (1)")));
  EXPECT_TRUE(tester.exists(find::text("Refunded (1)")));
  // The note comes with the session in the orders answer. The single-session answer above has
  // none, so the screen must use the former.
  EXPECT_TRUE(tester.exists(find::text("Closing note: Short by 2")));
  EXPECT_TRUE(tester.exists(find::text("Still open")));
  EXPECT_TRUE(tester.exists(find::text("View Z-report")));

  tapKey("status-Refunded");
  EXPECT_FALSE(tester.exists(find::text("ORD-1")));
  EXPECT_TRUE(tester.exists(find::text("ORD-2")));
  // Two conditions meet here: ORD-1 matches the search but not the chosen status, and ORD-2 the
  // other way round. Neither choice cancels the other, so nothing is left.
  tester.enterText(find::key("order-search"), "ord-1");
  settle();
  EXPECT_TRUE(tester.exists(find::text("No matching orders")));
  EXPECT_TRUE(tester.exists(find::text("Refunded (1)")));  // counts ignore the search
}

// An opened order's line names its tax rate as the business writes decimals.
TEST_F(SessionScreensTest, AnOrdersLineWritesItsTaxRateAsTheBusinessWritesDecimals) {
  const json line{{"product_name", "Tea"}, {"quantity", 1}, {"unit_price", 10}, {"total_price", 10}, {"tax_name", "VAT"}, {"tax_rate", 16.5}};
  const json order{{"id", 1}, {"order_number", "ORD-1"}, {"status", "completed"}, {"payment_status", "paid"}, {"total", 10},
                   {"subtotal", 10}, {"paid_amount", 10}, {"created_at", "2024-05-01T10:00:00Z"}, {"items", {line}}};
  http->on(Method::get, "/api/pos-sessions/sessions/42/").reply(200, sessionJson(42));
  http->on(Method::get, "/api/pos-sessions/sessions/42/orders/")
      .reply(200, {{"orders", {{{"id", 1}, {"order_details", order}}}}, {"session", sessionJson(42)}});
  // In force before the screen is built, and until the end of the test, so the line opened by the
  // tap is written under it too.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  start(ui::view<SessionOrdersScreen>(SessionOrdersScreenProps{.sessionId = 42}));
  tapKey("order-ORD-1-1");
  // The rate 16.5 keeps its single decimal and only the separator changes.
  EXPECT_TRUE(tester.exists(find::textContaining("VAT 16,5%")));
}

// A line shows its tax on top of its total only when the order's lines are priced before tax: a line of
// the till, with its tax included, never shows more than the order's total.
TEST(SessionOrderLines, TheTaxIsAddedOnlyToLinesPricedBeforeTax) {
  // Only the figures the decision can rest on are filled in, for an order with a single line.
  const auto order = [](double subtotal, double tax, double total, double lineTotal, double lineTax) {
    Order o;
    o.subtotal = subtotal;
    o.tax = tax;
    o.total = total;
    OrderItem line;
    line.totalPrice = lineTotal;
    line.tax = lineTax;
    o.items.push_back(line);
    return o;
  };
  // The line's 115 already equals the order's total. Adding its tax of 15 would show 130 on an
  // order of 115.
  EXPECT_FALSE(SessionOrdersScreen::_lineTotalsExcludeTax(order(115, 15, 115, 115, 15)));  // tax included
  // Here 100 and 15 make the total of 115, so the line's price is before tax and the tax may be
  // added.
  EXPECT_TRUE(SessionOrdersScreen::_lineTotalsExcludeTax(order(100, 15, 115, 100, 15)));   // before tax
  // Without tax both readings fit, 50 being subtotal and total alike. The answer is yes, and
  // adding 0 changes nothing on the line.
  EXPECT_TRUE(SessionOrdersScreen::_lineTotalsExcludeTax(order(50, 0, 50, 50, 0)));        // no tax
}

class TallScreenTest : public SessionScreensTest {
 protected:
  TallScreenTest() : SessionScreensTest({1280, 1200}) {}
};

TEST_F(TallScreenTest, TheCloseScreenRefusesWhileASaleWaitsToSync) {
  // The expected 180 fits the opening cash of 100 plus 80 in cash sales.
  start(ui::view<SessionCloseScreen>(), {}, sessionJson(42, {{"total_cash_sales", 80}, {"expected_cash", 180}}));
  EXPECT_TRUE(tester.exists(find::text("Close Session")));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(180))));
  tester.enterText(find::hint("Actual Cash in Drawer"), "1x0");
  settle();
  EXPECT_TRUE(tester.exists(find::text("Enter a valid cash amount with up to two decimal places.")));

  json sale{{"id", "sale_1"}, {"action", "POST"}, {"path", "/api/orders/"}, {"entity_type", "order"}, {"entity_id", "-1"},
            {"data", {{"session_id", 42}, {"total", 5}}}};
  // The sale is queued while the screen is already open, so the check has to look at the queue at
  // the moment of closing, not when the screen was built.
  tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().addToSyncQueue(sale));
  http->on(Method::post, "/api/orders/").fail(net::FailureKind::connectionError);
  // A valid count that matches the expected cash, so that the waiting sale is the only thing left
  // to refuse the close.
  tester.enterText(find::hint("Actual Cash in Drawer"), "180");
  settle();
  tester.tap(find::key("close-session"));
  EXPECT_TRUE(waitFor(find::textContaining("waiting to sync")));
  // The close must not reach the server first: the session would end there without the sale that
  // belongs to it.
  EXPECT_TRUE(http->requestsTo("/api/pos-sessions/sessions/42/close/").empty());
}

// A close refused as a conflict (the session was closed on another device meanwhile) says the refusal and
// reads the session again, which ends it here: this device's count is not shown as a close it made.
TEST_F(TallScreenTest, ACloseRefusedAsAConflictReadsTheSessionAgainAndIsNotTakenAsThisDevicesClose) {
  http->on(Method::head, "/").reply(200, nullptr);
  http->on(Method::get, "/api/pos-sessions/held-orders/").reply(200, {{"results", json::array()}});
  start(ui::view<SessionCloseScreen>(), {}, sessionJson(42, {{"total_cash_sales", 80}, {"expected_cash", 180}}));
  ASSERT_TRUE(tester.exists(find::text(PriceFormatter::format(180))));
  // Scripted only after `start`, as the next answer is too: until then the same session has to be
  // read as open, or the close screen would have nothing to close.
  http->on(Method::post, "/api/pos-sessions/sessions/42/close/").reply(409, {{"detail", "This session was already closed."}});
  http->on(Method::get, "/api/pos-sessions/sessions/42/")
      .reply(200, sessionJson(42, {{"status", "closed"}, {"closed_by_name", "Ben"}, {"closing_cash", 175}}));
  // Taken before the tap, as `start` may have read this path already; only a further read counts.
  const std::size_t reads = http->requestsTo("/api/pos-sessions/sessions/42/").size();
  tester.enterText(find::hint("Actual Cash in Drawer"), "180");
  settle();
  tester.tap(find::key("close-session"));
  EXPECT_TRUE(waitFor(find::text("This session was already closed."))) << "the refusal was not said";
  EXPECT_TRUE(waitUntil([&] { return http->requestsTo("/api/pos-sessions/sessions/42/").size() > reads; }))
      << "the session was not read again";
  // The session read again is closed, so the till lets go of it. The screen falls back to its
  // empty state instead of a summary with the 180 counted here.
  EXPECT_TRUE(waitFor(find::text("No active session found.")));
  EXPECT_FALSE(container.read(currentSessionProvider).session.has_value());
  // One attempt only: the refusal is final and the close is not sent a second time.
  EXPECT_EQ(http->requestsTo("/api/pos-sessions/sessions/42/close/").size(), 1u);
}

}  // namespace
