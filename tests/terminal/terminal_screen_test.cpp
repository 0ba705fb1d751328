// The till at "/pos/terminal" and the open-session screen on the headless tester, talking HTTP to the
// loopback server with the real session, providers and local database: the gate's proposal and float,
// opening a session into the selling view with the register's products and the cart, a session whose
// register is missing from the active list, holding the cart, the empty-session dialog, the layouts by
// width, and continuing one's own session from the open screen.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/routes/router.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/widgets/dismiss_on_back.hpp"
#include "data/services/cart_draft_store.hpp"
#include "net/curl_transport.hpp"
#include "providers/auth_provider.hpp"
#include "providers/cart_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/registers_provider.hpp"
#include "screens/pos/terminal/cart_panel.hpp"
#include "screens/pos/terminal/product_browser.hpp"
#include "screens/pos/terminal/session_gate.hpp"
#include "screens/pos/terminal/terminal_screen.hpp"
#include "screens/pos_session/session_open_screen.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_screen_test.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/focus.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "data/local/sessions/local_sessions.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

using testsupport::answer;

json registerJson(std::int64_t id, const std::string& name, json extra = json::object()) {
  json value{{"id", id},          {"name", name},      {"code", "R" + std::to_string(id)}, {"is_active", true},
             {"is_open", false},  {"opening_float", 0}};
  value.update(extra);
  return value;
}

json sessionJson(std::int64_t id, std::int64_t registerId, json extra = json::object()) {
  json value{{"id", id},
             {"session_number", "S-" + std::to_string(id)},
             {"register", registerId},
             {"register_name", "Front"},
             {"opened_by", 7},
             {"opened_by_name", "Ann Banda"},
             {"status", "open"},
             {"opened_at", "2024-05-01T08:00:00Z"},
             {"opening_cash", 100},
             {"total_sales", 0},
             {"order_count", 0}};
  value.update(extra);
  return value;
}

json productJson(std::int64_t id, const std::string& name, double price) {
  return {{"id", id},          {"name", name},   {"sku", "SKU-" + std::to_string(id)}, {"price", price},
          {"selling_price", price}, {"stock_quantity", 25}, {"is_active", true},       {"track_inventory", true}};
}

class TerminalScreenTest : public LoopbackScreenTest {
 protected:
  TerminalScreenTest() : LoopbackScreenTest({"add_order", "open_session"}) { PriceFormatter::configure(); }
  // The handlers below use the members of this fixture.
  ~TerminalScreenTest() override { endScreen(); }

  // The name the keyboard and screen readers give the control found by `control`.
  std::string focusName(const ui::testing::Finder& control) {
    std::string name;
    ui::visitTree(tester.one(control), [&](ui::Element& e) {
      const auto* focus = dynamic_cast<ui::FocusElement*>(&e);
      if (name.empty() && focus && focus->focusNodeOrNull()) name = focus->focusNodeOrNull()->debugLabel();
    });
    return name;
  }

  // What every till start asks: the registers, the products, and what the till loads in the background.
  void serve(json registers, json products = json::array()) {
    {
      std::lock_guard lock(mutex_);
      registers_ = std::move(registers);
    }
    server.get("/api/pos-sessions/registers/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, registers_);
    });
    server.get("/api/products/", [products](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", products.size()}, {"next", nullptr}, {"results", products}});
    });
    // The cashier's session on a register.
    server.get(R"(/api/pos-sessions/registers/(\d+)/current_session/)", [this](const httplib::Request& req,
                                                                             httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (current_.is_null() || std::to_string(current_.value("register", 0)) != req.matches[1].str()) {
        return answer(res, 404, {{"detail", "No open session"}});
      }
      answer(res, 200, current_);
    });
    // The session the server holds, read back by its id.
    server.get(R"(/api/pos-sessions/sessions/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (current_.is_null() || std::to_string(current_.value("id", 0)) != req.matches[1].str()) {
        return answer(res, 404, {{"detail", "Not found."}});
      }
      answer(res, 200, current_);
    });
  }
  void setCurrent(json session) {
    std::lock_guard lock(mutex_);
    current_ = std::move(session);
  }
  void setRegisters(json registers) {
    std::lock_guard lock(mutex_);
    registers_ = std::move(registers);
  }

  void show(const std::string& location) {
    // Anything the server was not told about answers 404, which the till treats as missing data.
    server.raw().set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.status == 404) res.set_content(R"({"detail":"Not found."})", "application/json");
    });
    server.raw().set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      std::lock_guard lock(mutex_);
      log_ += req.method + " " + req.path + " " + std::to_string(res.status) + "\n";
    });
    using Route = router::Route<ui::Node>;
    std::vector<Route> routes{
        Route{.path = "/pos/terminal", .builder = [](const router::RouteState&) { return ui::view<PosTerminalScreen>(); }},
        Route{.path = "/pos/session/open",
              .builder = [](const router::RouteState& s) {
                std::optional<std::int64_t> id;
                if (auto it = s.queryParameters.find("registerId"); it != s.queryParameters.end()) id = std::stoll(it->second);
                return ui::view<SessionOpenScreen>({.registerId = id});
              }},
    };
    startRouter(std::move(routes), "/home");
    appRouter->go(location);
    pumpFor(std::chrono::milliseconds(100));
  }

  std::string requestLog() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  json bodyOf(const std::string& path, std::size_t index = 0) {
    const auto requests = server.requestsTo(path);
    return index < requests.size() ? json::parse(requests[index].body, nullptr, false) : json();
  }

  std::mutex mutex_;
  json registers_ = json::array();
  json current_ = nullptr;
  std::string log_;
};

TEST_F(TerminalScreenTest, TheGateProposesARegisterAndOpeningLeadsToTheProductsAndCart) {
  serve(json::array({registerJson(1, "Back", {{"opening_float", 5000}}),
                     registerJson(2, "Front", {{"device_id", "TILL-2"}, {"opening_float", 1250.5}})}),
        json::array({productJson(11, "Fanta 500ml", 850), productJson(12, "Bread loaf", 1200)}));
  server.post("/api/pos-sessions/sessions/open/", [this](const httplib::Request&, httplib::Response& res) {
    const json session = sessionJson(40, 2);
    setCurrent(session);
    answer(res, 201, session);
  });
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("gate-submit"))) << shownTexts() << requestLog();
  // The device's register comes before the first free one, with its float.
  auto& gate = tester.view<SessionGateScreen>();
  EXPECT_EQ(gate.selectedId(), 2);
  EXPECT_EQ(gate.openingCash().text(), "1250.50");
  EXPECT_TRUE(tester.exists(find::text("Open Session")));
  EXPECT_TRUE(tester.exists(find::text("Opening Cash (MK)")));

  tester.enterText(find::key("gate-notes"), "Morning shift");
  tester.tap(find::key("gate-submit"));
  ASSERT_TRUE(waitFor(find::key("till-session-bar"))) << shownTexts() << requestLog();
  EXPECT_EQ(bodyOf("/api/pos-sessions/sessions/open/"),
            (json{{"register_id", 2}, {"opening_cash", 1250.5}, {"notes", "Morning shift"}}));
  // The selling view: the bar, the register's products, and the cart beside them at 1280.
  EXPECT_TRUE(waitFor(find::text("Fanta 500ml"))) << shownTexts() << requestLog();
  EXPECT_TRUE(tester.exists(find::text("Bread loaf")));
  EXPECT_TRUE(tester.exists(find::type<CartPanel>()));
  EXPECT_FALSE(tester.exists(find::key("till-cart-bar")));
  EXPECT_EQ(providers().read(registersProvider).selectedRegister->id, 2);
}

// The gate at 1280 by 720 as a new cashier used it: with the keyboard elsewhere, a press about 5 pixels
// inside the top of the "Opening Cash" field, over its "MK" prefix, focuses it (the caret at the end of the float), a press in its middle
// keeps it, and the digits typed go into it.
TEST_F(TerminalScreenTest, APressNearTheTopOfTheOpeningCashOverItsPrefixFocusesIt) {
  serve(json::array({registerJson(2, "Front", {{"device_id", "TILL-2"}, {"opening_float", 1250.5}})}));
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("gate-submit"))) << shownTexts() << requestLog();
  const auto cashField = find::type<ui::EditableText>().inside(find::key("gate-opening-cash"));
  const ui::Rect box = tester.rectOf(find::type<ui::GestureDetector>().inside(find::key("gate-opening-cash")));
  const ui::Rect prefix = tester.rectOf(find::textContaining("MK").inside(find::key("gate-opening-cash")));
  ASSERT_TRUE(box.contains({prefix.x + 2, box.y + 5}));
  // The gate gives the field the keyboard as it opens: take it to the notes first.
  const auto notesField = find::type<ui::EditableText>().inside(find::key("gate-notes"));
  tester.tapAt(tester.rectOf(notesField).center());
  ASSERT_EQ(tester.focusedField(), &tester.one(notesField));

  tester.tapAt({prefix.x + 2, box.y + 5});
  ASSERT_EQ(tester.focusedField(), &tester.one(cashField)) << "the press over the prefix focuses the field";
  EXPECT_EQ(tester.view<SessionGateScreen>().openingCash().selectionStart(), 7);
  tester.tapAt(tester.rectOf(cashField).center());
  ASSERT_EQ(tester.focusedField(), &tester.one(cashField));
  tester.sendKey(ui::keys::backspace);
  tester.sendKey(ui::keys::backspace);
  tester.typeText("75");
  EXPECT_EQ(tester.view<SessionGateScreen>().openingCash().text(), "1250.75");
}

// Where typed digits go on the till: to the text field that has the keyboard (the search, the coupon code,
// a sheet's search), else to the selected line's quantity, whatever the search still holds; the quantity
// strip says which. A field that opens for typing takes the keyboard: the coupon code when its row opens,
// the customer picker's search when its sheet opens.
TEST_F(TerminalScreenTest, DigitsGoWhereTheKeyboardIsAndAFieldThatOpensForTypingTakesIt) {
  serve(json::array({registerJson(2, "Front", {{"device_id", "TILL-2"}})}),
        json::array({productJson(11, "Fanta 500ml", 850), productJson(12, "Bread loaf", 1200)}));
  setCurrent(sessionJson(40, 2));
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::text("Fanta 500ml"))) << shownTexts() << requestLog();
  tester.tap(find::text("Fanta 500ml"));
  ASSERT_TRUE(waitFor(find::key("cart-quantity-strip"))) << shownTexts();
  auto quantity = [&] {
    const auto& items = providers().read(cartProvider).items;
    return items.empty() ? -1 : int(items.front().quantity);
  };
  auto hint = [&] { return tester.one(find::key("cart-quantity-hint")).textContent(); };
  auto focusedInside = [&](const std::string& key) {
    ui::EditableElement* field = tester.focusedField();
    return field && !tester.findAll(find::type<ui::EditableText>().inside(find::key(key))).empty() &&
           field == tester.findAll(find::type<ui::EditableText>().inside(find::key(key))).front();
  };
  EXPECT_EQ(hint(), "Type qty · Enter pay");
  tester.typeText("3");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(quantity(), 3);

  // The coupon code opens with the keyboard: its letters and digits are the code's, not a quantity.
  tester.tap(find::key("cart-coupon"));
  ASSERT_TRUE(focusedInside("cart-coupon-field")) << "the opened coupon field has the keyboard";
  EXPECT_EQ(hint(), "Typing goes to coupon · tap line for qty");
  tester.typeText("SAVE10");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("cart-coupon-field"))).textContent(), "SAVE10");
  EXPECT_EQ(quantity(), 3);
  tester.tap(find::key("cart-coupon"));  // closed again: the keyboard is the till's
  EXPECT_FALSE(tester.focusedField());
  tester.sendKey(ui::keys::backspace);  // the typed "3" is done with
  tester.typeText("4");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(quantity(), 4);

  // The search takes the digits while it has the keyboard, and the strip says so.
  tester.tapAt(tester.rectOf(find::type<ui::EditableText>().inside(find::key("browser-search"))).center());
  ASSERT_TRUE(focusedInside("browser-search"));
  EXPECT_EQ(hint(), "Typing goes to search · tap line for qty");
  tester.typeText("7");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(quantity(), 4);
  // A tap on the line gives the keyboard back to the quantity, though the search holds "7".
  tester.tap(find::key("cart-line-" + providers().read(cartProvider).items.front().id));
  EXPECT_EQ(hint(), "Type qty · Enter pay");
  tester.typeText("5");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(quantity(), 5);

  // The customer picker opens for its search.
  tester.tap(find::key("cart-customer"));
  ASSERT_TRUE(waitFor(find::hint("Search name, phone, or email"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(tester.focusedField());
  EXPECT_EQ(tester.focusedField()->props().hint, "Search name, phone, or email");
  tester.typeText("9");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(quantity(), 5);
  tester.sendKey(ui::keys::escape);  // closed before the till goes
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::hint("Search name, phone, or email")); }));
}

// A session opened on a register that the active list no longer holds sells on that register, read by its
// id; another register of the list is never put in its place.
TEST_F(TerminalScreenTest, AnOpenSessionKeepsItsOwnRegisterWhenTheListLacksIt) {
  serve(json::array({registerJson(1, "Back", {{"device_id", "TILL-1"}})}), json::array({productJson(11, "Fanta 500ml", 850)}));
  const json session = sessionJson(50, 9, {{"register_name", "Kiosk"}});
  setCurrent(session);
  server.get("/api/pos-sessions/registers/9/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, registerJson(9, "Kiosk", {{"is_active", false}, {"default_warehouse", 77}, {"is_open", true}}));
  });
  tester.loop().await(LocalDbService::instance().configureForTenant("acme"));
  tester.loop().await(LocalDbService::instance().area<LocalSessions>().upsertSessionModel(session));
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("till-session-bar"))) << shownTexts() << requestLog();
  ASSERT_TRUE(pumpUntil([&] { return providers().read(registersProvider).selectedRegister.has_value(); })) << requestLog();
  EXPECT_EQ(providers().read(registersProvider).selectedRegister->id, 9);
  EXPECT_FALSE(server.requestsTo("/api/pos-sessions/registers/9/").empty());
  EXPECT_TRUE(tester.exists(find::text("Kiosk")));
}

TEST_F(TerminalScreenTest, HoldingParksTheCartOnTheServerAndEmptiesIt) {
  serve(json::array({registerJson(2, "Front")}), json::array({productJson(11, "Fanta 500ml", 850)}));
  server.post("/api/pos-sessions/sessions/open/", [this](const httplib::Request&, httplib::Response& res) {
    const json session = sessionJson(40, 2);
    setCurrent(session);
    answer(res, 201, session);
  });
  server.post("/api/pos-sessions/held-orders/", [](const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body);
    answer(res, 201, {{"id", 301}, {"status", "held"}, {"label", body["label"]}, {"cart_data", body["cart_data"]},
                      {"cart_total", body["cart_total"]}, {"session", 40}});
  });
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("gate-submit"))) << shownTexts();
  tester.tap(find::key("gate-submit"));
  ASSERT_TRUE(waitFor(find::text("Fanta 500ml"))) << shownTexts() << requestLog();

  tester.tap(find::key("session-bar-hold"));
  EXPECT_TRUE(waitFor(find::text("Add at least one item before holding an order"))) << shownTexts();
  EXPECT_TRUE(server.requestsTo("/api/pos-sessions/held-orders/").empty());

  tester.tap(find::text("Fanta 500ml"));
  ASSERT_TRUE(pumpUntil([&] { return !providers().read(cartProvider).items.empty(); })) << shownTexts();
  tester.tap(find::key("session-bar-hold"));
  EXPECT_TRUE(waitFor(find::text("Order held. Resume it from Held Orders."))) << shownTexts() << requestLog();
  EXPECT_TRUE(providers().read(cartProvider).items.empty());
  const json body = bodyOf("/api/pos-sessions/held-orders/");
  EXPECT_EQ(body["session_id"], 40);
  EXPECT_EQ(body["cart_data"]["items"].size(), 1u);
  EXPECT_TRUE(body["cart_data"].contains("table_number"));
  EXPECT_EQ(body["label"].get<std::string>().rfind("Held ", 0), 0u);
}

// Closing a session without orders or sales asks first: cancelling changes nothing, "Close & count" opens
// the close screen.
TEST_F(TerminalScreenTest, AnEmptySessionAsksBeforeItIsClosed) {
  serve(json::array({registerJson(2, "Front")}));
  const json session = sessionJson(40, 2);
  server.post("/api/pos-sessions/sessions/open/", [this, session](const httplib::Request&, httplib::Response& res) {
    setCurrent(session);
    answer(res, 201, session);
  });
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("gate-submit"))) << shownTexts();
  tester.tap(find::key("gate-submit"));
  ASSERT_TRUE(waitFor(find::key("session-bar-close"))) << shownTexts();

  tester.tap(find::key("session-bar-close"));
  ASSERT_TRUE(waitFor(find::text("Empty Session"))) << shownTexts() << requestLog();
  EXPECT_TRUE(tester.exists(find::textContaining("Session S-40 has no completed orders.")));
  tester.tap(find::key("empty-session-cancel"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(tester.exists(find::text("Empty Session")));
  EXPECT_EQ(appRouter->location(), "/pos/terminal");

  tester.tap(find::key("session-bar-close"));
  ASSERT_TRUE(waitFor(find::key("empty-session-close")));
  tester.tap(find::key("empty-session-close"));
  EXPECT_TRUE(waitFor(find::text("page /pos/session/close"))) << shownTexts();
}

TEST_F(TerminalScreenTest, TheLayoutFollowsTheWidth) {
  serve(json::array({registerJson(2, "Front")}), json::array({productJson(11, "Fanta 500ml", 850)}));
  const json session = sessionJson(40, 2);
  server.post("/api/pos-sessions/sessions/open/", [this, session](const httplib::Request&, httplib::Response& res) {
    setCurrent(session);
    answer(res, 201, session);
  });
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("gate-submit"))) << shownTexts();
  tester.tap(find::key("gate-submit"));
  ASSERT_TRUE(waitFor(find::text("Fanta 500ml"))) << shownTexts();

  tester.setWindowSize({1200, 720});
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::type<CartPanel>()));
  EXPECT_FALSE(tester.exists(find::key("till-cart-bar")));

  tester.setWindowSize({1199, 720});
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(tester.exists(find::type<CartPanel>()));
  EXPECT_TRUE(tester.exists(find::text("Cart empty")));
  EXPECT_FALSE(tester.exists(find::key("till-cart-pay")));

  // The cart bar opens the sheet with the cart panel; back closes it before it leaves the till.
  tester.tap(find::text("Fanta 500ml"));
  ASSERT_TRUE(waitFor(find::text("1 item"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("till-cart-pay")));
  // The bar is named for the keyboard and screen readers by what pressing it does.
  EXPECT_EQ(focusName(find::key("till-cart-bar")), "Open cart");
  tester.tap(find::key("till-cart-count"));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::type<CartPanel>()));
  EXPECT_EQ(focusName(find::key("till-cart-bar")), "Close cart");
  EXPECT_TRUE(DismissOnBack::handleBack());
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(tester.exists(find::type<CartPanel>()));
  EXPECT_EQ(focusName(find::key("till-cart-bar")), "Open cart");

  // Under 480 the session bar is compact: its buttons carry no labels.
  tester.setWindowSize({420, 720});
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::key("session-bar-hold")));
  EXPECT_FALSE(tester.exists(find::text("Hold")));
  EXPECT_FALSE(tester.exists(find::key("session-bar-register")));
}

TEST_F(TerminalScreenTest, WithoutRegistersTheRetryRunsTheStartUpAgain) {
  serve(json::array());
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::text("No registers configured"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Go to Settings")));
  const std::size_t asked = server.requestsTo("/api/pos-sessions/registers/").size();

  setRegisters(json::array({registerJson(2, "Front", {{"opening_float", 300}})}));
  server.raw().set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404) res.set_content(R"({"detail":"Not found."})", "application/json");
  });
  appRouter->go("/home");
  pumpFor(std::chrono::milliseconds(50));
  appRouter->go("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("gate-submit"))) << shownTexts();
  EXPECT_GT(server.requestsTo("/api/pos-sessions/registers/").size(), asked);
  EXPECT_EQ(tester.view<SessionGateScreen>().openingCash().text(), "300");
}

// The open screen proposes the user's own open register, continues it without asking the server to open
// one, and leads to the till.
TEST_F(TerminalScreenTest, TheOpenScreenContinuesTheUsersOwnSession) {
  const json mine = registerJson(2, "Front", {{"is_open", true}, {"current_cashier", "ann@example.com"}, {"current_session_id", 40}});
  serve(json::array({registerJson(1, "Back"), mine,
                     registerJson(3, "Side", {{"is_open", true}, {"current_cashier", "bob@example.com"}})}));
  setCurrent(sessionJson(40, 2));
  tester.setWindowSize({1280, 1100});
  show("/pos/session/open?registerId=3");
  ASSERT_TRUE(waitFor(find::text("Continue Session"))) << shownTexts() << requestLog();
  EXPECT_EQ(tester.view<SessionOpenScreen>().selectedRegister()->id, 2);
  EXPECT_TRUE(tester.exists(find::key("open-continuing")));
  tester.tap(find::key("open-submit"));
  EXPECT_TRUE(waitFor(find::text("Continuing your existing session"))) << shownTexts() << requestLog();
  EXPECT_TRUE(server.requestsTo("/api/pos-sessions/sessions/open/").empty());
  EXPECT_TRUE(pumpUntil([&] { return appRouter->location() == "/pos/terminal"; }));
}

// A customer's deposit is offered at payment. A sale recorded on the device that the server refuses when it
// is sent is told at the till with its number, amount and the server's reason, and the way to the issues.
TEST_F(TerminalScreenTest, TheDepositIsOfferedAndARefusedSaleIsToldAtTheTill) {
  serve(json::array({registerJson(2, "Front")}), json::array({productJson(11, "Fanta 500ml", 850)}));
  server.post("/api/pos-sessions/sessions/open/", [this](const httplib::Request&, httplib::Response& res) {
    const json session = sessionJson(40, 2);
    setCurrent(session);
    answer(res, 201, session);
  });
  server.get("/api/orders/customer-deposits/balance/", [](const httplib::Request& req, httplib::Response& res) {
    answer(res, 200, {{"customer", req.get_param_value("customer")}, {"balance", "500.00"}});
  });
  server.post("/api/orders/orders/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 422, {{"detail", "Product Fanta 500ml is discontinued."}});
  });
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("gate-submit"))) << shownTexts();
  tester.tap(find::key("gate-submit"));
  ASSERT_TRUE(waitFor(find::text("Fanta 500ml"))) << shownTexts() << requestLog();
  tester.tap(find::text("Fanta 500ml"));
  ASSERT_TRUE(pumpUntil([&] { return !providers().read(cartProvider).items.empty(); })) << shownTexts();
  providers().read(cartProvider.notifier()).setCustomer("5", "Bo Phiri");

  tester.tap(find::key("cart-charge"));
  ASSERT_TRUE(waitFor(find::text("Use deposit balance (MK 500.00)"))) << shownTexts() << requestLog();
  const auto asked = server.requestsTo("/api/orders/customer-deposits/balance/");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params.find("customer")->second, "5");

  for (const char* digit : {"pad-1", "pad-0", "pad-0", "pad-0"}) tester.tap(find::key(digit));
  tester.tap(find::key("payment-complete"));
  ASSERT_TRUE(waitFor(find::textContaining("was refused by the server"))) << shownTexts() << requestLog();
  const std::string notice = tester.one(find::textContaining("was refused by the server")).textContent();
  EXPECT_EQ(notice.rfind("Sale OFF-", 0), 0u) << notice;
  EXPECT_NE(notice.find("(MK 850.00)"), std::string::npos) << notice;
  EXPECT_NE(notice.find("Product Fanta 500ml is discontinued."), std::string::npos) << notice;
  EXPECT_TRUE(tester.exists(find::text("Sync issues")));
}

}  // namespace

// The customer picker holds the till's providers while it is open: when the whole tree goes (sign-out
// rebuilds the window) with the sheet up, what the picker does as it closes reads no freed container.
TEST_F(TerminalScreenTest, TheCustomerPickerOutlivesTheTreeItWasOpenedFrom) {
  serve(json::array({registerJson(2, "Front")}), json::array({productJson(11, "Fanta 500ml", 850)}));
  server.post("/api/pos-sessions/sessions/open/", [this](const httplib::Request&, httplib::Response& res) {
    const json session = sessionJson(40, 2);
    setCurrent(session);
    answer(res, 201, session);
  });
  server.get("/api/customers/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  });
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::key("gate-submit"))) << shownTexts();
  tester.tap(find::key("gate-submit"));
  ASSERT_TRUE(waitFor(find::text("Fanta 500ml"))) << shownTexts() << requestLog();
  tester.tap(find::text("Fanta 500ml"));
  ASSERT_TRUE(waitFor(find::key("cart-customer"))) << shownTexts();
  tester.tap(find::key("cart-customer"));
  ASSERT_TRUE(waitFor(find::text("Walk-in customer"))) << shownTexts();
  const auto sheets = tester.findAll(find::type<ui::ProviderScope>()).size();
  ASSERT_GE(sheets, 2u) << "the sheet's own scope";

  tester.pumpView(ui::Text{.text = "signed out"});
  appRouter->go("/home");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::text("signed out")));
}

// The restaurant's availability at the till: a dish that cannot be made now shows its short label on its card,
// and adding it otherwise (Enter in the search) is refused with that label; a dish it does not limit sells.
TEST_F(TerminalScreenTest, ADishThatCannotBeMadeIsRefusedWithItsShortLabel) {
  serve(json::array({registerJson(2, "Front")}),
        json::array({productJson(11, "Beef stew", 950), productJson(12, "Rice bowl", 400)}));
  setCurrent(sessionJson(40, 2));
  server.get("/api/production/availability/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json::array({{{"product", 11}, {"can_make", 0}, {"missing", {"Beef", "Onions"}}},
                                  {{"product", 12}, {"can_make", 3}}}));
  });
  show("/pos/terminal");
  ASSERT_TRUE(waitFor(find::text("NO BEEF +1"))) << shownTexts() << requestLog();

  tester.enterText(find::key("browser-search"), "Beef stew");
  ASSERT_TRUE(waitFor(find::text("Beef stew")));
  tester.sendKey(ui::keys::enter);
  EXPECT_TRUE(waitFor(find::text("Beef stew cannot be made: No Beef +1"))) << shownTexts();
  EXPECT_TRUE(providers().read(cartProvider).items.empty());

  tester.enterText(find::key("browser-search"), "");
  ASSERT_TRUE(waitFor(find::text("Rice bowl"))) << shownTexts();
  tester.tap(find::text("Rice bowl"));
  EXPECT_TRUE(pumpUntil([&] { return providers().read(cartProvider).items.size() == 1u; })) << shownTexts();
}
