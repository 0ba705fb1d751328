// The customer and supplier portals in a real window against the loopback server, as the outside party
// uses them: a supplier opens a request for quotation and its quote editor inside the portal frame and
// confirms an order in words addressed to it; a customer asks to return a line of a past order and the
// order then shows the request, with no second one offered for that line, also when the first answer
// comes after the time-out and the retry goes out under the same key; the supplier portal by keyboard at a
// compact width, and both portals signed out of with nothing of their user left for the next sign-in; a
// quotation answer whose outcome is not known says so in its dialog while the list reads what the server holds;
// a customer of two businesses switches inside the portal and sees nothing of the business left; a customer
// reads invoices (an answer holding no list is a failure, not none) and answers two quotations once each; a
// supplier answers two orders through a lost answer, a 409 and an answer without the order, and after an
// answer of unknown outcome gives another to an order still waiting; a price sheet saves only as a workbook;
// a second customer signing in on the same device sees nothing of the first, also while the server is away;
// a look-up of who the user is that the server did not answer (a 500, then away) says so with "Try again" in
// both portals, never "not linked"; open quotations stay open past the compact width, where the reject
// reason shows its lines and the profile of a customer sent without a date of joining shows none; purchases
// the server could not give are not said to be none.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace app_window {
namespace {

// Whether the element `key` stands right of a portal sidebar drawn above it (a page opened over another
// draws a frame of its own).
bool framed(AppWindow& app, const std::string& key) {
  const auto pages = app.all(find::key(key));
  const auto sidebars = app.all(find::key("portal-sidebar"));
  if (pages.empty() || sidebars.size() < 2) return false;
  const ui::Rect page = pages.back()->globalRect();
  const ui::Rect sidebar = sidebars.back()->globalRect();
  return page.x >= sidebar.x + sidebar.width;
}

// The supplier "Own Supplies" of the login: its invitation to quote on "Gloves" (RFQ-7, acknowledged once
// `acknowledged`), no quotes and one order, PO-OWN-5. The invitations answer only the supplier's own token.
void serveOwnSupplies(AccountServer& server, std::shared_ptr<std::atomic<bool>> acknowledged) {
  // What only the supplier's own sign-in reads: anyone else is refused.
  const auto own = [](const httplib::Request& req) { return req.get_header_value("Authorization") == "Bearer access-1"; };
  const std::pair<int, json> refused{403, {{"detail", "You are not a supplier of this business."}}};
  server.route("GET", "/api/purchases/suppliers/me/", [own, refused](const httplib::Request& req) {
    if (!own(req)) return refused;
    return std::pair<int, json>{200, {{"supplier", {{"id", 4}, {"name", "Own Supplies"}, {"email", "sam@example.com"}, {"status", "active"}}}}};
  });
  const auto invite = [acknowledged] {
    return json{{"id", 70}, {"rfq", 7}, {"rfq_number", "RFQ-7"}, {"rfq_title", "Gloves"}, {"rfq_status", "sent"},
                {"status", *acknowledged ? "acknowledged" : "invited"}, {"due_date", isoDay(-9)},
                {"items", {{{"id", 1}, {"product", 9}, {"product_name", "Nitrile gloves"}, {"quantity", 4}}}}};
  };
  server.route("GET", "/api/purchases/suppliers/me/rfqs/", [invite, own, refused](const httplib::Request& req) {
    if (!own(req)) return refused;
    return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", {invite()}}}};
  });
  server.route("GET", "/api/purchases/suppliers/me/rfqs/7/", [invite](const httplib::Request&) { return std::pair<int, json>{200, invite()}; });
  server.route("POST", "/api/purchases/suppliers/me/rfqs/7/acknowledge/", [acknowledged, invite](const httplib::Request&) {
    *acknowledged = true;
    return std::pair<int, json>{200, invite()};
  });
  server.answer("/api/purchases/suppliers/me/quotations/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.answer("/api/purchases/suppliers/me/purchase_orders/",
                {{"count", 1}, {"next", nullptr},
                 {"results", {{{"id", 5}, {"po_number", "PO-OWN-5"}, {"status", "ordered"}, {"total_amount", "120.00"},
                               {"expected_delivery_date", isoDay(-3)}}}}});
}

TEST_F(AppWindowTest, ASupplierAnswersARequestForQuotationInsideThePortalFrame) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    auto acknowledged = std::make_shared<std::atomic<bool>>(false);
    serveOwnSupplies(server, acknowledged);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("portal-sidebar")); })) << "the portal frame never showed";
    app.focusWindow();
    app.resize(1280, 800);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/supplier-portal/rfqs");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 waiting for your quote"); }, 10s)) << "the invitations never showed";
    app.screenshot("supplier_rfqs");

    app.click(find::key("supplier-rfq-7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Will you quote on this request?"); }, 10s)) << "the request never opened";
    EXPECT_TRUE(framed(app, "supplier-rfq-page")) << "the request's page lost the portal frame";
    app.screenshot("supplier_rfq_detail");

    app.click(find::key("supplier-rfq-next-acknowledge"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-rfq-next-quote")); }, 10s)) << "no quote to prepare";
    app.click(find::key("supplier-rfq-next-quote"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("quote-line-price-1")); }, 10s)) << "the quote editor never opened";
    EXPECT_TRUE(framed(app, "quote-line-price-1")) << "the quote editor lost the portal frame";
    app.screenshot("supplier_quote_editor");
    app.press(GDK_KEY_Escape);
    app.settle(server);

    router->go("/supplier-portal/orders");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("supplier-portal-confirm-5")); }, 10s)) << "the order never showed";
    app.click(find::key("supplier-portal-confirm-5"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("po-confirm-message")); }, 5s)) << "no confirm dialog";
    EXPECT_TRUE(app.shows("Tell the business you accept this order, and when you can deliver it."));
    app.screenshot("supplier_confirm_dialog");
  });
}

// The supplier prices the request and sends the quote; the business records it but the answer is lost. The
// editor says it may have been recorded, and the supplier leaves it to look: the request shows the quote the
// business holds, with nothing left to prepare, so no second quote goes out.
TEST_F(AppWindowTest, AQuoteWhoseAnswerWasLostShowsOnTheRequestOnceTheEditorIsLeft) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    auto acknowledged = std::make_shared<std::atomic<bool>>(true);
    serveOwnSupplies(server, acknowledged);
    auto quoted = std::make_shared<KeyedRecords>();
    server.route("GET", "/api/purchases/suppliers/me/rfqs/7/", [quoted](const httplib::Request&) {
      json invite{{"id", 70}, {"rfq", 7}, {"rfq_number", "RFQ-7"}, {"rfq_title", "Gloves"}, {"rfq_status", "sent"},
                  {"status", "acknowledged"}, {"due_date", isoDay(-9)},
                  {"items", {{{"id", 1}, {"product", 9}, {"product_name", "Nitrile gloves"}, {"quantity", 4}}}}};
      if (quoted->count() > 0) {
        invite["status"] = "quoted";
        invite["my_quotation_id"] = 90;
        invite["my_quotation_status"] = "received";
        invite["my_quotation_total"] = "10.00";
      }
      return std::pair<int, json>{200, invite};
    });
    const std::string quotes = "/api/purchases/suppliers/me/quotations/";
    server.loseAnswers("POST", quotes, [quoted](const httplib::Request& req) { quoted->take(req); });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("portal-sidebar")); })) << "the portal frame never showed";
    app.focusWindow();
    app.resize(1280, 800);
    appRouterOf(app).go("/supplier-portal/rfqs");
    app.waitUntil([&] { return app.shows(find::key("supplier-rfq-7")); }, "the invitation", 10s);
    app.click(find::key("supplier-rfq-7"));
    app.waitUntil([&] { return app.shows(find::key("supplier-rfq-next-quote")); }, "the request's quote button", 10s);
    app.click(find::key("supplier-rfq-next-quote"));
    app.waitUntil([&] { return app.shows(find::key("quote-line-price-1")); }, "the quote editor");
    app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("quote-line-price-1")));
    typeInto(app, "quote-line-price-1", "2.50");
    app.click(find::key("quote-save"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the editor to say the quote may have been recorded");
    app.screenshot("supplier_quote_answer_lost");

    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("quote-save")); }, "the editor to be left");
    app.waitUntil([&] { return app.shows(find::textContaining("Quote sent")); }, "the request to show the quote the business holds", 10s);
    app.settle(server);
    app.screenshot("supplier_request_after_lost_quote");
    EXPECT_FALSE(app.shows("Prepare my quote")) << "a second quote is offered for a request the business holds a quote of";
    EXPECT_EQ(server.requestsTo("POST", quotes).size(), 1u);
  });
}

// The supplier portal at a compact width by keyboard: Tab reaches the invitation and Enter opens it; the
// acknowledgement whose answer is lost says it may have been recorded and the request shows what the server
// holds, with no second acknowledgement offered; the quote whose answer is lost keeps its price, says it may
// have been recorded and goes again under its key. Signed
// out from inside the portal and signed in as a member of the business's staff, nothing of the supplier's
// shows, also where its invitations were.
TEST_F(AppWindowTest, TheSupplierPortalByKeyboardAtACompactWidthLeavesNothingOfItsOwnAfterSigningOut) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    auto acknowledged = std::make_shared<std::atomic<bool>>(false);
    serveOwnSupplies(server, acknowledged);
    const std::string acknowledges = "/api/purchases/suppliers/me/rfqs/7/acknowledge/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("portal-sidebar")) || app.shows(find::tooltip("Open menu")); }))
        << "the portal frame never showed";
    app.focusWindow();
    app.resize(420, 800);
    appRouterOf(app).go("/supplier-portal/rfqs");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 waiting for your quote"); }, 10s)) << "the invitations never showed";
    app.settle(server);
    const std::string dark = app.appearance(true);
    app.screenshot("supplier_rfqs_compact_" + dark);
    EXPECT_TRUE(cutShortTexts(app, "supplier-rfq-rows").empty());
    app.appearance(false);

    for (int i = 0; i < 40 && !focusInside(app, "supplier-rfq-7"); ++i) app.press(GDK_KEY_Tab);
    app.screenshot("supplier_rfq_focused");
    ASSERT_TRUE(focusInside(app, "supplier-rfq-7")) << "Tab never reaches the invitation";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Will you quote on this request?"); }, 10s)) << "Enter did not open the request";
    app.settle(server);
    app.screenshot("supplier_rfq_compact");
    EXPECT_TRUE(cutShortTexts(app, "supplier-rfq-page").empty());

    auto records = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", acknowledges, [records, acknowledged](const httplib::Request& req) {
      records->take(req);
      *acknowledged = true;
    });
    app.click(find::key("supplier-rfq-next-acknowledge"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); },
                  "the request to say the acknowledgement may have been recorded");
    app.screenshot("supplier_acknowledge_answer_lost");
    // The request reads back what the server holds: acknowledged, with no second acknowledgement offered.
    app.waitUntil([&] { return app.shows(find::key("supplier-rfq-next-quote")) && !app.shows(find::key("supplier-rfq-next-acknowledge")); },
                  "the request to show the acknowledgement the server holds");
    server.keepAnswers("POST", acknowledges);
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", acknowledges).size(), 1u);
    EXPECT_EQ(records->count(), 1u);

    // The quote, its answer lost: the editor keeps the price and says the quote may have been sent; sent again,
    // it goes under the first key and the business holds one quote.
    const std::string quotes = "/api/purchases/suppliers/me/quotations/";
    auto quoted = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", quotes, [quoted](const httplib::Request& req) { quoted->take(req); });
    // Widened with the request open, its page follows the window: it fills it again in the portal's frame.
    app.resize(1280, 800);
    app.settle(server);
    app.screenshot("supplier_rfq_widened");
    const auto pages = app.all(find::key("supplier-rfq-page"));
    ASSERT_FALSE(pages.empty());
    EXPECT_GT(pages.back()->globalRect().right(), 1200) << "the request's page kept the width it was opened at";
    EXPECT_TRUE(framed(app, "supplier-rfq-page")) << "the widened request's page lost the portal frame";
    app.click(find::key("supplier-rfq-next-quote"));
    app.waitUntil([&] { return app.shows(find::key("quote-line-price-1")); }, "the quote editor");
    app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("quote-line-price-1")));
    typeInto(app, "quote-line-price-1", "2.50");
    app.click(find::key("quote-save"));
    app.waitUntil([&] { return app.shows(find::key("quote-error")); }, "the editor to say what became of the quote");
    app.settle(server);
    app.screenshot("supplier_quote_answer_lost");
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded"))) << "a quote whose answer was lost is said to have failed";
    EXPECT_EQ(keyedFieldText(app, "quote-line-price-1"), "2.50") << "the editor lost the price";
    server.keepAnswers("POST", quotes);
    server.route("POST", quotes, [quoted](const httplib::Request& req) {
      quoted->take(req);
      return std::pair<int, json>{201, {{"id", 90}, {"rfq", 7}, {"quotation_number", "Q-90"}, {"status", "submitted"}, {"total_amount", "10.00"}}};
    });
    app.click(find::key("quote-save"));
    app.waitUntil([&] { return !app.shows(find::key("quote-save")); }, "the quote to be sent");
    const auto quotesSent = server.requestsTo("POST", quotes);
    ASSERT_EQ(quotesSent.size(), 2u);
    EXPECT_FALSE(quotesSent[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(quotesSent[1].header("X-Idempotency-Key"), quotesSent[0].header("X-Idempotency-Key")) << "the quote went again under a new key";
    EXPECT_EQ(quoted->count(), 1u);
    app.settle(server);

    // Signed out from the request's page, over the portal.
    app.click(find::key("portal-sidebar-logout").last());
    app.click(find::key("confirm-logout"));
    signInTo(app, "acme Ltd");
    app.settle(server);
    app.screenshot("signed_in_as_staff");
    for (const char* own : {"Own Supplies", "Gloves", "RFQ-7", "PO-OWN-5", "1 waiting for your quote"}) {
      EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of the supplier shows to the staff member";
    }
    appRouterOf(app).go("/supplier-portal/rfqs");
    app.settle(server);
    app.screenshot("supplier_rfqs_as_staff");
    for (const char* own : {"Own Supplies", "Gloves", "RFQ-7", "1 waiting for your quote"}) {
      EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of the supplier shows to the staff member";
    }
  });
}

// A supplier of a business that writes decimals with a comma quotes "1 234,50" at a compact width and asks
// in the request's conversation; the question's answer is lost, and the conversation read again shows it;
// a second question then goes under a key of its own. Signed out and signed in as the buyer in the same
// window, the buyer's conversation shows the supplier's questions and the quote its price.
TEST_F(AppWindowTest, ASupplierQuotesUnderTheBusinessSeparatorsAndAsksWhatTheBuyerThenReads) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto acknowledged = std::make_shared<std::atomic<bool>>(true);
    serveOwnSupplies(server, acknowledged);
    struct Thread {
      std::mutex lock;
      json messages = json::array();
      json quote;
    };
    auto thread = std::make_shared<Thread>();
    auto asked = std::make_shared<KeyedRecords>();
    const std::string mine = "/api/purchases/suppliers/me/rfqs/7/messages/";
    const auto take = [thread, asked](const httplib::Request& req) {
      std::lock_guard guard(thread->lock);
      const json body = json::parse(req.body, nullptr, false);
      if (!asked->take(req)) return thread->messages.back();
      thread->messages.push_back({{"id", thread->messages.size() + 1}, {"sender", "supplier"}, {"supplier", 4},
                                  {"supplier_name", "Own Supplies"}, {"body", body.value("body", "")}});
      return thread->messages.back();
    };
    const auto listed = [thread](const httplib::Request&) {
      std::lock_guard guard(thread->lock);
      return std::pair<int, json>{200, thread->messages};
    };
    server.route("GET", mine, listed);
    server.route("POST", mine, [take](const httplib::Request& req) { return std::pair<int, json>{201, take(req)}; });
    server.route("POST", "/api/purchases/suppliers/me/quotations/", [thread](const httplib::Request& req) {
      std::lock_guard guard(thread->lock);
      thread->quote = json::parse(req.body, nullptr, false);
      return std::pair<int, json>{201, {{"id", 90}, {"rfq", 7}, {"quotation_number", "Q-90"}, {"status", "submitted"}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("portal-sidebar")) || app.shows(find::tooltip("Open menu")); }))
        << "the portal frame never showed";
    app.focusWindow();
    app.resize(420, 800);
    appRouterOf(app).go("/supplier-portal/rfqs/7");
    app.waitUntil([&] { return app.shows(find::key("supplier-rfq-next-quote")); }, "the request");
    app.click(find::key("supplier-rfq-next-quote"));
    app.waitUntil([&] { return app.shows(find::key("quote-line-price-1")); }, "the quote editor");
    app.settle(server);
    app.screenshot("quote_editor_compact");
    app.reveal(find::key("quote-line-price-1").last());
    typeInto(app, "quote-line-price-1", "1 234,50");
    app.settle(server);
    app.screenshot("quote_typed_compact");
    app.reveal(find::key("quote-save").first());
    app.click(find::key("quote-save"));
    app.waitUntil([&] { return !app.shows(find::key("quote-save")); }, "the quote to be sent");
    {
      std::lock_guard guard(thread->lock);
      ASSERT_TRUE(thread->quote.is_object());
      EXPECT_DOUBLE_EQ(thread->quote["lines"][0]["unit_cost"].get<double>(), 1234.5) << thread->quote.dump();
    }
    app.settle(server);

    app.click(find::key("supplier-rfq-messages").last());
    app.waitUntil([&] { return app.shows(find::key("rfq-chat-field")); }, "the conversation");
    server.loseAnswers("POST", mine, [take](const httplib::Request& req) { take(req); });
    typeInto(app, "rfq-chat-field", "Is a 100-pack fine?");
    app.click(find::key("rfq-chat-send"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost answer said");
    app.waitUntil([&] { return app.shows(find::key("rfq-message-1")); }, "the conversation to show the question the server holds");
    server.keepAnswers("POST", mine);
    app.settle(server);
    app.screenshot("question_answer_lost_compact");

    replaceIn(app, "rfq-chat-field", "Can you take delivery on Friday?");
    app.click(find::key("rfq-chat-send"));
    app.waitUntil([&] { return app.shows(find::key("rfq-message-2")); }, "the second question to be sent");
    const auto sent = server.requestsTo("POST", mine);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "another question went under the first's key";
    EXPECT_EQ(asked->count(), 2u);
    app.settle(server);
    app.screenshot("questions_compact");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("rfq-chat-field")); }, "Escape to leave the conversation");

    // The buyer, signed in in the same window, reads the questions in the request's conversation.
    app.resize(1280, 720);
    app.click(find::key("portal-sidebar-logout").last());
    app.click(find::key("confirm-logout"));
    server.grantAlso({"view_requestforquotation", "purchases.change_requestforquotation", "view_supplier"});
    server.route("GET", "/api/purchases/rfqs/7/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"id", 7}, {"rfq_number", "RFQ-7"}, {"title", "Gloves"}, {"status", "quotes_received"},
                                        {"quote_count", 1}, {"items", {{{"id", 1}, {"product", 9}, {"product_name", "Nitrile gloves"}, {"quantity", 4}}}},
                                        {"supplier_invites", {{{"id", 70}, {"supplier", 4}, {"supplier_name", "Own Supplies"}, {"status", "quoted"}}}}}};
    });
    server.answer("/api/purchases/rfqs/7/quotations/",
                  json::array({{{"id", 90}, {"rfq", 7}, {"quotation_number", "Q-90"}, {"supplier", 4}, {"supplier_name", "Own Supplies"},
                                {"status", "received"}, {"total_amount", 4938}, {"subtotal", 4938},
                                {"lines", {{{"rfq_item", 1}, {"quantity", 4}, {"unit_cost", 1234.5}, {"line_total", 4938}}}}}}));
    server.route("GET", "/api/purchases/rfqs/7/messages/", listed);
    server.answer("/api/purchases/rfqs/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    signInTo(app, "acme Ltd");
    app.settle(server);
    for (const char* own : {"Own Supplies", "RFQ-7", "PO-OWN-5"}) {
      EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of the supplier shows to the buyer";
    }
    appRouterOf(app).go("/purchases/rfqs/7");
    app.waitUntil([&] { return app.shows("RFQ Details") && app.shows("Q-90"); }, "the buyer's request page");
    app.settle(server);
    EXPECT_TRUE(app.shows(find::textContaining("1 234,50")) || app.shows(find::textContaining("4 938,00"))) << "the quote's price";
    app.screenshot("buyer_request");
    app.click(find::key("rfq-detail-messages").first());
    app.waitUntil([&] { return app.shows("Is a 100-pack fine?") && app.shows("Can you take delivery on Friday?"); }, "the buyer's conversation");
    app.screenshot("buyer_conversation");
  });
}

// Sam Phiri's account with one completed order, ORD-50: three of `chair` (line 501) and a table (line 502).
// Only Sam's own sign-in reads them: anyone else is refused.
void serveSamsOrder(AccountServer& server, const std::string& chair) {
  auto sams = [](json body) {
    return [body = std::move(body)](const httplib::Request& req) {
      if (req.get_header_value("Authorization") != "Bearer access-1") {
        return std::pair<int, json>{403, {{"detail", "You are not a customer of this business."}}};
      }
      return std::pair<int, json>{200, body};
    };
  };
  server.route("GET", "/api/customers/customers/me/",
               sams({{"customer", {{"id", 4}, {"first_name", "Sam"}, {"last_name", "Phiri"}, {"email", "sam@example.com"},
                                   {"is_active", true}, {"loyalty_tier", "silver"}, {"loyalty_points", 40}}}}));
  server.route("GET", "/api/customers/customers/me/order_history/",
               sams({{"results", {{{"id", 50}, {"order_number", "ORD-50"}, {"status", "completed"}, {"total_amount", 90},
                                   {"created_at", isoDay(4) + "T10:00:00Z"},
                                   {"items_data", {{{"id", 501}, {"product_name", chair}, {"quantity", 3}},
                                                   {{"id", 502}, {"product_name", "Table"}, {"quantity", 1}}}}}}}}));
}

// The customer portal's purchases at 1280 by 800, once Sam's order offers a return.
void openSamsPurchases(AppWindow& app) {
  app.waitUntil([&] { return app.shows(find::key("portal-sidebar")); }, "the portal frame");
  app.focusWindow();
  app.resize(1280, 800);
  appRouterOf(app).go("/customer-portal/purchases");
  app.waitUntil([&] { return app.shows("Request return"); }, "the order", 10s);
}

// The customer portal at a compact width, light and dark, with nothing cut off; signed out from inside it by its
// account menu and signed in as a member of the business's staff, nothing of Sam's shows, also where his
// purchases were.
TEST_F(AppWindowTest, TheCustomerPortalAtACompactWidthLeavesNothingOfItsOwnAfterSigningOut) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    serveSamsOrder(server, "Chair");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("portal-account-menu")); })) << "the portal frame never showed";
    app.focusWindow();
    app.resize(420, 800);
    appRouterOf(app).go("/customer-portal/purchases");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("ORD-50")); }, 10s)) << "Sam's order never showed";
    app.settle(server);
    for (const bool dark : {false, true}) {
      app.screenshot("customer_purchases_compact_" + app.appearance(dark));
      EXPECT_TRUE(cutShortTexts(app, "portal-account-menu").empty());
      const std::vector<std::string> cut = cutShortTexts(app, "page-header-text");
      EXPECT_TRUE(cut.empty()) << "the portal's header is cut short: " << (cut.empty() ? "" : cut.front());
    }
    app.appearance(false);

    app.click(find::key("portal-account-menu"));
    app.waitUntil([&] { return app.shows("Logout"); }, "the account menu");
    app.click(find::text("Logout"));
    app.click(find::key("confirm-logout"));
    app.resize(1280, 800);
    signInTo(app, "acme Ltd");
    app.settle(server);
    app.screenshot("signed_in_as_staff");
    for (const char* own : {"Sam Phiri", "ORD-50", "Chair"}) {
      EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of the customer shows to the staff member";
    }
    appRouterOf(app).go("/customer-portal/purchases");
    app.settle(server);
    app.screenshot("customer_purchases_as_staff");
    for (const char* own : {"Sam Phiri", "ORD-50", "Chair"}) {
      EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of the customer shows to the staff member";
    }
  });
}

// Sam's overview while the server cannot give his figures (a 503): the analytics say they could not be
// read, never that they will appear once there is activity; "Try again" with the server back shows them.
TEST_F(AppWindowTest, CustomerAnalyticsThatCouldNotBeReadSaySoAndTryAgainShowsThem) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    serveSamsOrder(server, "Chair");
    const std::string analytics = "/api/customers/customers/me/analytics/";
    auto down = std::make_shared<std::atomic<bool>>(true);
    server.route("GET", analytics, [down](const httplib::Request&) {
      if (*down) return std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
      return std::pair<int, json>{200, {{"visits_this_month", 4}}};
    });
    app.waitUntil([&] { return app.shows(find::key("portal-sidebar")); }, "the portal frame");
    app.focusWindow();
    app.resize(1280, 800);
    appRouterOf(app).go("/customer-portal");
    app.waitUntil([&] { return app.shows(find::key("customer-portal-analytics-error")); }, "the analytics to say they could not be read", 15s);
    EXPECT_TRUE(app.shows(find::text("Could not load the customer analytics").inside(find::key("customer-portal-analytics-error"))));
    EXPECT_FALSE(app.shows("Customer analytics will appear once activity is available.")) << "a failed read is said as no activity";
    app.reveal(find::key("customer-portal-analytics-error"));
    app.settle(server);
    app.screenshot("analytics_not_read");

    *down = false;
    const std::size_t asked = server.requestsTo(analytics).size();
    app.click(find::text("Try again").inside(find::key("customer-portal-analytics-error")));
    app.waitUntil([&] { return app.shows(find::key("customer-portal-analytics")) && !app.shows(find::key("customer-portal-analytics-error")); },
                  "Try again to show the analytics", 15s);
    EXPECT_GT(server.requestsTo(analytics).size(), asked);
    app.screenshot("analytics_read_again");
  });
}

TEST_F(AppWindowTest, ACustomerAsksToReturnALineAndTheOrderShowsTheRequest) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    serveSamsOrder(server, "Chair");
    server.route("POST", "/api/customers/customers/me/returns/",
                 [](const httplib::Request&) { return std::pair<int, json>{201, {{"id", 77}}}; });

    openSamsPurchases(app);
    app.screenshot("customer_purchases");

    app.click(find::text("Request return"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("return-pick-501")); }, 5s)) << "no return sheet";
    app.click(find::key("return-pick-501"));
    app.click(find::key("return-reason"));
    app.type("Wrong colour", kPersonTyping);
    app.click(find::key("return-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Return requested - under review"); }, 10s)) << "the order does not show the request";
    app.screenshot("customer_return_requested");

    app.click(find::text("Request return"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("return-pick-502")); }, 5s)) << "no second sheet";
    EXPECT_FALSE(app.shows(find::key("return-pick-501"))) << "the line asked for was offered again";
    app.screenshot("customer_second_return");
    EXPECT_EQ(server.requestsTo("/api/customers/customers/me/returns/").size(), 1u);
  });
}

// The first answer to a return is held past the client's time-out: the sheet keeps what was entered, and
// the retry goes out under the same key; the order then shows the one request.
TEST_F(AppWindowTest, AReturnAnsweredAfterTheTimeOutIsSentAgainUnderItsKeyAndShowsOnce) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    auto posts = std::make_shared<std::atomic<int>>(0);
    server.answer("/api/customers/customers/me/",
                  {{"customer", {{"id", 4}, {"first_name", "Sam"}, {"last_name", "Phiri"}, {"email", "sam@example.com"}, {"is_active", true}}}});
    server.answer("/api/customers/customers/me/order_history/",
                  {{"results", {{{"id", 50}, {"order_number", "ORD-50"}, {"status", "completed"}, {"total_amount", 90},
                                 {"items_data", {{{"id", 501}, {"product_name", "Chair"}, {"quantity", 3}}}}}}}});
    server.route("POST", "/api/customers/customers/me/returns/", [posts](const httplib::Request&) {
      if ((*posts)++ == 0) std::this_thread::sleep_for(24s);  // the server records it, its answer comes too late
      return std::pair<int, json>{201, {{"id", 77}}};
    });

    openSamsPurchases(app);
    app.click(find::text("Request return"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("return-pick-501")); }, 5s)) << "no return sheet";
    app.click(find::key("return-pick-501"));
    app.click(find::key("return-reason"));
    app.type("Wrong colour", kPersonTyping);
    app.click(find::key("return-submit"));
    ASSERT_TRUE(app.spinUntil(
        [&] { return app.shows("It may have been recorded - check the list before trying again"); },
        40s))
        << "the late answer was never reported";
    EXPECT_TRUE(app.shows(find::key("return-submit"))) << "the sheet closed on an unknown outcome";
    EXPECT_FALSE(app.shows("Return requested - under review"));
    app.screenshot("return_timed_out");

    app.click(find::key("return-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Return requested - under review"); }, 40s)) << "the retry never went through";
    app.screenshot("return_after_retry");
    const auto sent = server.requestsTo("/api/customers/customers/me/returns/");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
    EXPECT_FALSE(app.shows("Request return")) << "the line asked for is offered again";
  });
}

// The server records a return but its answer is lost; the customer leaves the sheet (the order cannot show
// a request whose outcome is not known), opens it again and asks for the same line for the same reason: the
// request goes out under the first one's key, so the server holds one return, and the order shows it.
// Another line asked for afterwards is a request of its own.
TEST_F(AppWindowTest, AReturnWhoseAnswerWasLostAndAskedForAgainFromANewSheetIsOneRequest) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    serveSamsOrder(server, "Chair");
    auto records = std::make_shared<KeyedRecords>();
    const std::string returns = "/api/customers/customers/me/returns/";
    server.loseAnswers("POST", returns, [records](const httplib::Request& req) { records->take(req); });
    server.route("POST", returns, [records](const httplib::Request& req) {
      records->take(req);
      return std::pair<int, json>{201, {{"id", 77}}};
    });
    openSamsPurchases(app);

    const auto askFor = [&](const std::string& line, const std::string& reason) {
      app.click(find::text("Request return"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("return-pick-" + line)); }, 5s)) << "no return sheet";
      app.click(find::key("return-pick-" + line));
      app.click(find::key("return-reason"));
      app.type(reason, kPersonTyping);
      app.click(find::key("return-submit"));
    };
    askFor("501", "Wrong colour");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 20s))
        << "the lost answer was never reported";
    app.screenshot("return_answer_lost");
    server.keepAnswers("POST", returns);
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("return-submit")); }, 5s)) << "Escape did not leave the sheet";

    askFor("501", "Wrong colour");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Return requested - under review"); }, 20s)) << "the second ask never went through";
    app.screenshot("return_asked_again");
    auto sent = server.requestsTo("POST", returns);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"))
        << "the same return asked for again from a new sheet went under a new key";
    EXPECT_EQ(records->count(), 1u) << "the server holds two returns of one request";

    askFor("502", "Too big");
    ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("POST", returns).size() == 3u; }, 20s)) << "the table's return never went";
    app.settle(server);
    sent = server.requestsTo("POST", returns);
    EXPECT_NE(sent[2].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
    EXPECT_EQ(records->count(), 2u);
  });
}

// The return sheet as a customer walks it: wide and compact, light and dark. A line's long name wraps inside
// the sheet at the compact width, and Escape leaves the sheet without sending anything, as Cancel does.
TEST_F(AppWindowTest, TheReturnSheetFitsACompactWindowAndEscapeLeavesItUnsent) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    const std::string chair = "Chair with arms in oiled oak, dark green cushions";
    serveSamsOrder(server, chair);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("portal-sidebar")); })) << "the portal frame never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/customer-portal/purchases");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Request return"); }, 10s)) << "the order never showed";
    app.settle(server);
    darkAndCompact(app, "purchases");
    app.click(find::text("Request return"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("return-pick-501")); }, 5s)) << "no return sheet";
    app.click(find::key("return-pick-501"));
    app.click(find::key("return-reason"));
    app.type("Wrong colour", kPersonTyping);
    app.settle(server);
    app.screenshot("sheet");

    app.resize(420, 820);
    app.screenshot("sheet_compact");
    const auto names = app.all(find::text(chair));
    const auto sheets = app.all(find::key("return-line-501"));
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(sheets.size(), 1u);
    const ui::Rect name = names.front()->globalRect(), line = sheets.front()->globalRect();
    EXPECT_LE(name.x + name.width, line.x + line.width + 0.5) << "the line's name runs past the sheet's edge";
    app.resize(1280, 720);

    app.press(GDK_KEY_Escape);
    app.settle(server);
    app.screenshot("sheet_escaped");
    EXPECT_FALSE(app.shows(find::key("return-submit"))) << "Escape did not leave the sheet";
    EXPECT_TRUE(app.shows("Request return"));
    EXPECT_TRUE(server.requestsTo("/api/customers/customers/me/returns/").empty()) << "Escape sent a return";
  });
}

// A business of the customer's where it has the customer portal only.
json portalBusiness(std::int64_t id, const std::string& name) {
  return {{"id", id}, {"name", name}, {"business_name", name + " Ltd"}, {"schema_name", name},
          {"primary_vertical_key", "retail"}, {"portal_types", {"customer"}}, {"access_kinds", {"customer"}},
          {"access_metadata_available", true}};
}

// Sam's quotations QT-31 of a desk and QT-32 of a chair, each waiting for an answer until its status says
// otherwise.
void serveSamsQuotations(AccountServer& server, std::shared_ptr<std::string> desk, std::shared_ptr<std::string> chair) {
  server.answer("/api/customers/customers/me/",
                {{"customer", {{"id", 4}, {"first_name", "Sam"}, {"last_name", "Phiri"}, {"email", "sam@example.com"}, {"is_active", true}}}});
  server.route("GET", "/api/customers/customers/me/quotations/", [desk, chair](const httplib::Request&) {
    auto quotation = [](int id, const std::string& status, const std::string& product) {
      return json{{"id", id}, {"quotation_number", "QT-" + std::to_string(id)}, {"status", status}, {"total", 75},
                  {"items_data", {{{"id", 1}, {"product_name", product}, {"quantity", 1}, {"unit_price", 75}, {"total", 75}}}}};
    };
    return std::pair<int, json>{200, {{"results", {quotation(31, *desk, "Desk"), quotation(32, *chair, "Chair")}}}};
  });
}

// The portal page at `route`, at 1280 by 720 once it shows `shown`, seen dark and compact as `page`.
void openPortalPage(AppWindow& app, AccountServer& server, const std::string& route, const std::string& shown,
                    const std::string& page) {
  app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "the portal");
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go(route);
  app.waitUntil([&] { return app.shows(find::textContaining(shown)); }, "the page at " + route);
  app.settle(server);
  darkAndCompact(app, page);
}

// Sam's quotations page with both quotations opened, each offering its answers.
void openSamsQuotations(AppWindow& app, AccountServer& server) {
  openPortalPage(app, server, "/customer-portal/quotations", "QT-32", "quotations");
  app.click(find::text("QT-31"));
  app.click(find::text("QT-32"));
  app.waitUntil([&] { return app.shows(find::text("Reject").inside(find::key("customer-quotation-1"))); }, "the quotations' answers");
}

// An answer to a quotation whose outcome is not known (a 503, or its answer lost after the server took it)
// says in its dialog that it may have been recorded, and the list behind reads what the server holds: the
// quotation still waiting, when the same answer pressed again goes under its first key, or answered, with
// nothing left to answer. Escape leaves the dialog unsent, and a refusal says its own text in the dialog.
TEST_F(AppWindowTest, AQuotationAnswerWhoseOutcomeIsUnknownSaysItMayHaveBeenRecordedAndTheListShowsWhatTheServerHolds) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    auto desk = std::make_shared<std::string>("sent");
    auto chair = std::make_shared<std::string>("sent");
    serveSamsQuotations(server, desk, chair);
    const std::string accepts = "/api/customers/customers/me/quotations/31/accept/";
    const std::string rejects = "/api/customers/customers/me/quotations/32/reject/";
    const Finder deskTile = find::key("customer-quotation-0"), chairTile = find::key("customer-quotation-1");
    openSamsQuotations(app, server);

    app.click(find::text("Accept").inside(deskTile));
    app.waitUntil([&] { return app.shows("Accept quotation"); }, "the accept dialog");
    app.press(GDK_KEY_Escape);
    app.settle(server);
    EXPECT_FALSE(app.shows("Accept quotation")) << "Escape did not leave the dialog";
    EXPECT_TRUE(server.requestsTo("POST", accepts).empty()) << "Escape sent the answer";

    // Refused: the dialog says why.
    server.route("POST", rejects, [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "This quotation has expired."}}};
    });
    app.click(find::text("Reject").inside(chairTile));
    app.waitUntil([&] { return app.shows("Reject quotation"); }, "the reject dialog");
    typeInto(app, "quick-create-reason", "Too dear");
    app.click(find::key("quick-create-submit"));
    app.waitUntil([&] { return app.shows("This quotation has expired."); }, "the refusal said in the dialog");
    app.screenshot("reject_refused");
    app.click(find::key("quick-create-cancel"));
    app.settle(server);

    // Answered 503, not recorded: the same answer pressed again goes under its first key.
    auto records = std::make_shared<KeyedRecords>();
    auto unavailable = std::make_shared<std::atomic<bool>>(true);
    server.route("POST", accepts, [records, unavailable, desk](const httplib::Request& req) {
      if (*unavailable) return std::pair<int, json>{503, {{"detail", "Service unavailable."}}};
      records->take(req);
      *desk = "accepted";
      return std::pair<int, json>{200, {{"id", 31}, {"status", "accepted"}}};
    });
    app.click(find::text("Accept").inside(deskTile));
    app.waitUntil([&] { return app.shows("Accept quotation"); }, "the accept dialog");
    app.click(find::key("quick-create-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the 503 said");
    app.settle(server);
    app.screenshot("accept_503");
    EXPECT_FALSE(app.shows(find::textContaining("Service unavailable"))) << "a 503 is said to be a refusal";
    *unavailable = false;
    app.click(find::key("quick-create-submit"));
    app.waitUntil([&] { return app.shows("Quotation accepted"); }, "the retry to go through");
    const auto sent = server.requestsTo("POST", accepts);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the retry went under a new key";
    app.waitUntil([&] { return app.shows(find::text("Accepted.").inside(deskTile)); }, "the accepted quotation");
    EXPECT_EQ(records->count(), 1u);

    // Its answer lost after the server took it: the list reads the quotation answered, nothing to answer again.
    server.loseAnswers("POST", rejects, [chair](const httplib::Request&) { *chair = "rejected"; });
    app.click(find::text("Reject").inside(chairTile));
    app.waitUntil([&] { return app.shows("Reject quotation"); }, "the reject dialog");
    typeInto(app, "quick-create-reason", "Too dear");
    app.click(find::key("quick-create-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost answer said");
    app.waitUntil([&] { return !app.shows(find::text("Reject").inside(chairTile)); },
                  "the list to read the rejection the server holds");
    app.settle(server);
    app.screenshot("reject_answer_lost");
    app.click(find::key("quick-create-cancel"));
    app.settle(server);
    app.screenshot("reject_answer_lost_list");
    EXPECT_FALSE(app.shows(find::text("Reject").inside(chairTile))) << "the rejected quotation offers its answers again";
    EXPECT_EQ(server.requestsTo("POST", rejects).size(), 2u);  // the refused one and the lost one
  });
}

// A customer of two businesses switches from inside the portal: the other business's portal shows only its
// own orders, quotations and profile, and no request of the business left goes out after the switch.
TEST_F(AppWindowTest, ACustomerSwitchingBusinessInsideThePortalSeesNothingOfTheBusinessLeft) {
  auto session = portalSession("customer");
  session["user_tenants"] = json::array({portalBusiness(3, "acme"), portalBusiness(6, "shop")}).dump();
  run(session, [](AppWindow& app, AccountServer& server) {
    server.businesses(json::array({portalBusiness(3, "acme"), portalBusiness(6, "shop")}));
    server.route("POST", "/api/auth/switch-tenant/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      const bool shop = body.is_object() && body.value("tenant_id", 0) == 6;
      return std::pair<int, json>{200, {{"access", "access-2"}, {"refresh", "refresh-2"},
                                        {"tenant", shop ? portalBusiness(6, "shop") : portalBusiness(3, "acme")},
                                        {"permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}}};
    });
    auto bySchema = [](json acme, json shop) {
      return [acme, shop](const httplib::Request& req) {
        return std::pair<int, json>{200, req.get_header_value("X-Tenant-Schema") == "shop" ? shop : acme};
      };
    };
    server.route("GET", "/api/customers/customers/me/",
                 bySchema({{"customer", {{"id", 4}, {"first_name", "Sam"}, {"last_name", "Acme"}, {"email", "sam@example.com"}, {"is_active", true}}}},
                          {{"customer", {{"id", 9}, {"first_name", "Sam"}, {"last_name", "Shop"}, {"email", "sam@example.com"}, {"is_active", true}}}}));
    server.route("GET", "/api/customers/customers/me/order_history/",
                 bySchema({{"results", {{{"id", 50}, {"order_number", "ORD-ACME-50"}, {"status", "completed"}, {"total_amount", 90}}}}},
                          {{"results", {{{"id", 60}, {"order_number", "ORD-SHOP-60"}, {"status", "completed"}, {"total_amount", 20}}}}}));
    server.route("GET", "/api/customers/customers/me/quotations/",
                 bySchema({{"results", {{{"id", 31}, {"quotation_number", "QT-ACME-31"}, {"status", "sent"}, {"total", 75}}}}},
                          {{"results", json::array()}}));
    app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "the portal");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/customer-portal/purchases");
    app.waitUntil([&] { return app.shows(find::textContaining("ORD-ACME-50")); }, "acme's order");
    app.click(find::key("portal-account-menu"));
    app.waitUntil([&] { return app.shows("Switch business"); }, "the account menu");
    app.click(find::text("Switch business").last());
    app.settle(server);
    app.screenshot("switcher");
    const std::size_t before = server.requestCount();
    app.click(find::text("shop Ltd").last());
    app.waitUntil([&] { return app.shows(find::text("shop Ltd").inside(find::key("portal-sidebar"))); }, "the switch to shop");
    // The switch made on the portal's page says where the customer now is, once.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Switched to shop Ltd"); }, 5s)) << "the switch said nothing";
    EXPECT_EQ(app.all(find::text("Switched to shop Ltd")).size(), 1u);
    app.screenshot("switched");
    app.settle(server);
    app.screenshot("after_switch");
    EXPECT_EQ(server.requestsTo("POST", "/api/auth/switch-tenant/").size(), 1u);
    const std::vector<std::pair<std::string, std::string>> pages{
        {"/customer-portal/purchases", "ORD-ACME-50"}, {"/customer-portal/quotations", "QT-ACME-31"}, {"/customer-portal/profile", "Sam Acme"}};
    for (const auto& [page, acmes] : pages) {
      appRouterOf(app).go(page);
      app.settle(server);
      app.screenshot("shop_" + page.substr(page.rfind('/') + 1));
      EXPECT_FALSE(app.shows(find::textContaining(acmes))) << acmes << " of acme shows in shop's portal at " << page;
    }
    EXPECT_TRUE(app.shows(find::textContaining("Sam Shop")));
    const auto sent = server.requests();
    for (std::size_t i = before; i < sent.size(); ++i) {
      if (sent[i].path == "/api/auth/switch-tenant/") continue;
      EXPECT_NE(sent[i].header("X-Tenant-Schema"), "acme") << "acme's " << sent[i].method << " " << sent[i].path << " went out after the switch";
    }
  });
}


// Sam of two invoices walks the portal, wide and at a compact width, light and dark: an invoice
// answer that holds no list says it failed rather than that there are none; the loyalty and profile pages;
// QT-31 accepted with Enter pressed twice; QT-32's rejection kept open by Escape while its answer is on its
// way, refused in the server's words with the reason kept, then sent corrected. The server holds one
// answer of each quotation.
TEST_F(AppWindowTest, ACustomerReadsInvoicesAndAnswersTwoQuotationsAndTheServerHoldsOneAnswerOfEach) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    auto desk = std::make_shared<std::string>("sent");
    auto chair = std::make_shared<std::string>("sent");
    serveSamsQuotations(server, desk, chair);
    auto malformed = std::make_shared<std::atomic<bool>>(true);
    server.route("GET", "/api/customers/customers/me/invoices/", [malformed](const httplib::Request&) {
      if (*malformed) return std::pair<int, json>{200, {{"results", "unavailable"}}};
      const json rows{{{"id", 81}, {"invoice_number", "INV-81"}, {"status", "overdue"}, {"total_amount", 90}, {"amount_due", 40},
                       {"due_date", isoDay(3) + "T00:00:00Z"}, {"customer", 4}},
                      {{"id", 82}, {"invoice_number", "INV-82"}, {"status", "paid"}, {"total_amount", 20}, {"amount_due", 0},
                       {"customer", 4}}};
      return std::pair<int, json>{200, {{"count", 2}, {"next", nullptr}, {"results", rows}}};
    });
    server.route("POST", "/api/auth/switch-tenant/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"access", "access-1"}, {"refresh", "refresh-1"}, {"tenant", portalBusiness(3, "acme")},
                                        {"permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}}};
    });
    const std::string accepts = "/api/customers/customers/me/quotations/31/accept/";
    const std::string rejects = "/api/customers/customers/me/quotations/32/reject/";
    auto accepted = std::make_shared<KeyedRecords>();
    server.route("POST", accepts, [accepted, desk](const httplib::Request& req) {
      accepted->take(req);
      *desk = "accepted";
      return std::pair<int, json>{200, {{"id", 31}, {"status", "accepted"}}};
    });
    auto held = std::make_shared<testsupport::HeldAnswers>();
    auto refuse = std::make_shared<std::atomic<bool>>(false);
    auto rejected = std::make_shared<KeyedRecords>();
    server.route("POST", rejects, [held, refuse, rejected, chair](const httplib::Request& req) {
      held->waitWhileHeld();
      if (*refuse) return std::pair<int, json>{422, {{"reason", {"Tell us a little more: at least ten letters."}}}};
      rejected->take(req);
      *chair = "rejected";
      return std::pair<int, json>{200, {{"id", 32}, {"status", "rejected"}}};
    });

    openPortalPage(app, server, "/customer-portal", "Purchase activity", "customer_overview");

    appRouterOf(app).go("/customer-portal/invoices");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/customers/customers/me/invoices/").size() >= 1u; }, "the invoices asked for");
    app.settle(server);
    app.screenshot("invoices_malformed");
    EXPECT_FALSE(app.shows("No invoices recorded for this customer yet.")) << "an answer holding no list is said to be no invoices";
    *malformed = false;
    app.click(find::tooltip("Refresh portal"));
    app.waitUntil([&] { return app.shows(find::textContaining("INV-81")); }, "Sam's invoices");
    app.settle(server);
    darkAndCompact(app, "invoices");
    EXPECT_EQ(app.all(find::text("Payment options")).size(), 1u) << "only the invoice with an amount due offers to pay";
    for (int presses = 0; presses < 60 && focusedLabel(app) != "Payment options"; ++presses) app.press(GDK_KEY_Tab);
    ASSERT_EQ(focusedLabel(app), "Payment options") << "Tab never reaches the invoice's payment options";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("Online payment is not available yet")); }, "the payment options said");
    app.screenshot("payment_options_by_keyboard");

    for (const char* page : {"loyalty", "profile"}) {
      appRouterOf(app).go(std::string("/customer-portal/") + page);
      app.settle(server);
      darkAndCompact(app, page);
    }

    const Finder deskTile = find::key("customer-quotation-0"), chairTile = find::key("customer-quotation-1");
    openSamsQuotations(app, server);

    app.click(find::text("Accept").inside(deskTile));
    app.waitUntil([&] { return app.shows("Accept quotation"); }, "the accept dialog");
    typeInto(app, "quick-create-response_reference", "PO-2231");
    app.press(GDK_KEY_Return);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::text("Accepted.").inside(deskTile)); }, "the accepted quotation");
    app.settle(server);
    app.screenshot("accepted");
    EXPECT_EQ(accepted->count(), 1u) << "Enter pressed twice accepted twice";

    held->hold(true);
    app.click(find::text("Reject").inside(chairTile));
    app.waitUntil([&] { return app.shows("Reject quotation"); }, "the reject dialog");
    typeInto(app, "quick-create-reason", "Too dear");
    app.click(find::key("quick-create-submit"));
    app.waitUntil([&] { return server.requestsTo("POST", rejects).size() == 1u; }, "the rejection on its way");
    app.press(GDK_KEY_Escape);
    app.settle(server);
    app.screenshot("reject_escaped_on_its_way");
    EXPECT_TRUE(app.shows("Reject quotation")) << "Escape left the dialog while its answer was on its way";
    *refuse = true;
    held->hold(false);
    app.waitUntil([&] { return app.shows(find::textContaining("at least ten letters")); }, "the refusal in the server's words");
    app.screenshot("reject_refused_422");
    EXPECT_EQ(keyedFieldText(app, "quick-create-reason"), "Too dear") << "the refusal lost the reason";
    *refuse = false;
    replaceIn(app, "quick-create-reason", "Too dear for this year");
    app.click(find::key("quick-create-submit"));
    app.waitUntil([&] { return !app.shows(find::text("Reject").inside(chairTile)); }, "the rejected quotation");
    app.settle(server);
    app.screenshot("rejected");
    EXPECT_EQ(rejected->count(), 1u);
    EXPECT_EQ(accepted->count(), 1u);
  });
}


// The supplier Own Supplies with two orders sent to it, PO-OWN-5 and PO-OWN-6, each as `statuses` holds it
// (the business's answer to its own reads), its invoices, catalogue and figures.
void serveOwnOrders(AccountServer& server, std::shared_ptr<std::map<int, std::string>> statuses) {
  server.route("GET", "/api/purchases/suppliers/me/", [](const httplib::Request&) {
    return std::pair<int, json>{200, {{"supplier", {{"id", 4}, {"name", "Own Supplies"}, {"email", "sam@example.com"}, {"status", "active"}}}}};
  });
  server.route("GET", "/api/purchases/suppliers/me/purchase_orders/", [statuses](const httplib::Request&) {
    json rows = json::array();
    for (const int id : {5, 6}) {
      json row{{"id", id}, {"po_number", "PO-OWN-" + std::to_string(id)}, {"status", statuses->at(id)}, {"total_amount", "120.00"},
               {"expected_delivery_date", isoDay(-3)}, {"supplier", 4}};
      if (statuses->at(id) == "confirmed") row["confirmed_by_name"] = "Sam Phiri";
      if (statuses->at(id) == "rejected") row["rejected_by_name"] = "Sam Phiri";
      rows.push_back(row);
    }
    return std::pair<int, json>{200, {{"count", 2}, {"next", nullptr}, {"results", rows}}};
  });
  server.answer("/api/purchases/suppliers/me/rfqs/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.answer("/api/purchases/suppliers/me/quotations/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.answer("/api/purchases/suppliers/me/products/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.answer("/api/purchases/suppliers/me/invoices/",
                {{"count", 1}, {"next", nullptr},
                 {"results", {{{"id", 91}, {"invoice_number", "SINV-91"}, {"supplier", 4}, {"status", "pending"},
                               {"total_amount", "120.00"}, {"amount_due", "120.00"}, {"due_date", isoDay(-20)}}}}});
}

// A supplier answers the business's two orders: a confirmation pressed twice whose answer is lost (the
// dialog says it may have been recorded, and the list then shows the order confirmed with nothing left to
// answer); a rejection refused with a 409 in the server's words (the reason kept), left with Escape while
// the next attempt is on its way and answered 200 with no order in it. The server holds one answer of each,
// and the list shows each as the server holds it. The catalogue's empty list and the performance page left
// while its answer is slow show nothing wrong.
TEST_F(AppWindowTest, ASupplierAnswersTwoOrdersThroughLostAndRefusedAnswersAndTheServerHoldsOneOfEach) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    auto statuses = std::make_shared<std::map<int, std::string>>(std::map<int, std::string>{{5, "ordered"}, {6, "ordered"}});
    serveOwnOrders(server, statuses);
    const std::string confirms = "/api/purchases/suppliers/me/purchase_orders/5/confirm/";
    const std::string rejects = "/api/purchases/suppliers/me/purchase_orders/6/reject/";
    auto confirmed = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", confirms, [confirmed, statuses](const httplib::Request& req) {
      confirmed->take(req);
      (*statuses)[5] = "confirmed";
    });
    auto held = std::make_shared<testsupport::HeldAnswers>();
    auto conflict = std::make_shared<std::atomic<bool>>(true);
    auto rejected = std::make_shared<KeyedRecords>();
    server.route("POST", rejects, [held, conflict, rejected, statuses](const httplib::Request& req) {
      held->waitWhileHeld();
      if (*conflict) return std::pair<int, json>{409, {{"detail", "The business changed this order: read it again before answering."}}};
      rejected->take(req);
      (*statuses)[6] = "rejected";
      return std::pair<int, json>{200, {{"detail", "Order rejected."}}};
    });
    auto slow = std::make_shared<testsupport::HeldAnswers>();
    slow->hold(true);
    server.route("GET", "/api/purchases/suppliers/me/performance/", [slow](const httplib::Request&) {
      slow->waitWhileHeld();
      return std::pair<int, json>{200, {{"on_time_delivery_rate", 92.5}, {"orders", 2}}};
    });

    openPortalPage(app, server, "/supplier-portal/orders", "PO-OWN-6", "supplier_orders");

    app.click(find::key("supplier-portal-confirm-5"));
    app.waitUntil([&] { return app.shows(find::key("po-confirm-submit")); }, "the confirm dialog");
    typeInto(app, "po-confirm-notes", "Two lots");
    app.click(find::key("po-confirm-submit"));
    app.click(find::key("po-confirm-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost answer said");
    app.settle(server);
    app.screenshot("confirm_answer_lost");
    EXPECT_EQ(confirmed->count(), 1u);
    app.click(find::key("po-confirm-cancel"));
    app.waitUntil([&] { return app.shows(find::textContaining("Confirmed by Sam Phiri")); }, "the order as the server holds it");
    app.settle(server);
    app.screenshot("confirmed_read_back");
    EXPECT_FALSE(app.shows(find::key("supplier-portal-confirm-5"))) << "the confirmed order offers its answers again";

    app.click(find::key("supplier-portal-reject-6"));
    app.waitUntil([&] { return app.shows(find::key("po-reject-submit")); }, "the reject dialog");
    typeInto(app, "po-reject-reason", "Out of stock");
    app.click(find::key("po-reject-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("read it again before answering")); }, "the 409 in the server's words");
    app.screenshot("reject_conflict");
    EXPECT_EQ(keyedFieldText(app, "po-reject-reason"), "Out of stock") << "the refusal lost the reason";
    *conflict = false;
    held->hold(true);
    app.click(find::key("po-reject-submit"));
    app.waitUntil([&] { return server.requestsTo("POST", rejects).size() == 2u; }, "the second rejection on its way");
    app.press(GDK_KEY_Escape);
    app.settle(server);
    app.screenshot("reject_escape_on_its_way");
    held->hold(false);
    app.waitUntil([&] { return app.shows(find::textContaining("Rejected by Sam Phiri")); }, "the rejected order as the server holds it");
    app.settle(server);
    app.screenshot("rejected");
    EXPECT_FALSE(app.shows(find::key("supplier-portal-reject-6"))) << "the rejected order offers its answers again";
    EXPECT_EQ(rejected->count(), 1u);
    EXPECT_EQ(confirmed->count(), 1u);

    appRouterOf(app).go("/supplier-portal/catalog");
    app.waitUntil([&] { return app.shows("No supplier products are connected yet."); }, "the empty catalogue");
    appRouterOf(app).go("/supplier-portal/performance");
    app.settle(server);
    appRouterOf(app).go("/supplier-portal/invoices");
    app.waitUntil([&] { return app.shows(find::textContaining("SINV-91")); }, "the invoices");
    slow->hold(false);
    app.settle(server);
    darkAndCompact(app, "supplier_invoices");
    EXPECT_TRUE(app.shows(find::textContaining("SINV-91")));
  });
}


// The supplier downloads the price sheet of a request for quotation: a page of html where the workbook
// should be says it failed and saves nothing; the workbook then saves under the request's name.
TEST_F(AppWindowTest, ASupplierDownloadsThePriceSheetOfARequestOnlyWhenTheServerSendsAWorkbook) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    serveOwnSupplies(server, std::make_shared<std::atomic<bool>>(true));
    const std::string sheet = "/api/purchases/suppliers/me/rfqs/7/quote_template/";
    server.answerFile(sheet, "text/html", "<html><body>Please sign in again</body></html>");
    openPortalPage(app, server, "/supplier-portal/rfqs/7", "RFQ-7", "rfq");
    const fs::path folder = testDir() / "e2e_supplier_price_sheet";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("supplier-rfq-sheet"));
      app.waitUntil([&] { return server.requestsTo("GET", sheet).size() == 1u; }, "the price sheet asked for");
      app.settle(server);
      app.screenshot("sheet_not_a_workbook");
      EXPECT_TRUE(acceptor.saved().empty()) << "a page of html was offered as the price sheet";
      EXPECT_FALSE(app.shows(find::textContaining("Price sheet saved")));

      server.answerFile(sheet, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", std::string("PK\x03\x04 price sheet", 15));
      app.click(find::key("supplier-rfq-sheet"));
      app.waitUntil([&] { return app.shows(find::textContaining("Price sheet saved")); }, "the price sheet saved");
      app.screenshot("sheet_saved");
      EXPECT_EQ(acceptor.saved(), (std::set<std::string>{"quote_RFQ-7.xlsx"}));
    }
    EXPECT_TRUE(fs::exists(folder / "quote_RFQ-7.xlsx"));
  });
}


// A confirmation answered 503 may have been recorded; the list read again shows the order still waiting,
// so the supplier may then reject it instead: the rejection goes, and the server holds it alone.
TEST_F(AppWindowTest, AnOrderStillWaitingAfterAnAnswerOfUnknownOutcomeTakesAnotherAnswer) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    auto statuses = std::make_shared<std::map<int, std::string>>(std::map<int, std::string>{{5, "ordered"}, {6, "ordered"}});
    serveOwnOrders(server, statuses);
    server.route("POST", "/api/purchases/suppliers/me/purchase_orders/5/confirm/", [](const httplib::Request&) {
      return std::pair<int, json>{503, {{"detail", "Service unavailable."}}};
    });
    const std::string rejects = "/api/purchases/suppliers/me/purchase_orders/5/reject/";
    server.route("POST", rejects, [statuses](const httplib::Request&) {
      (*statuses)[5] = "rejected";
      return std::pair<int, json>{200, {{"id", 5}, {"status", "rejected"}}};
    });
    openPortalPage(app, server, "/supplier-portal/orders", "PO-OWN-5", "orders");
    app.click(find::key("supplier-portal-confirm-5"));
    app.waitUntil([&] { return app.shows(find::key("po-confirm-submit")); }, "the confirm dialog");
    app.click(find::key("po-confirm-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the 503 said");
    const std::size_t reads = server.requestsTo("GET", "/api/purchases/suppliers/me/purchase_orders/").size();
    app.click(find::key("po-confirm-cancel"));
    app.waitUntil([&] { return server.requestsTo("GET", "/api/purchases/suppliers/me/purchase_orders/").size() > reads; },
                  "the orders read again");
    app.settle(server);
    ASSERT_TRUE(app.shows(find::key("supplier-portal-reject-5"))) << "the order still waiting offers no answer";

    app.click(find::key("supplier-portal-reject-5"));
    app.waitUntil([&] { return app.shows(find::key("po-reject-submit")); }, "the reject dialog");
    typeInto(app, "po-reject-reason", "Out of stock");
    app.click(find::key("po-reject-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("Rejected by Sam Phiri")) || app.shows(find::textContaining("may have been recorded")); },
                  "the rejection's outcome");
    app.screenshot("rejected_after_unknown");
    EXPECT_FALSE(app.shows(find::textContaining("may have been recorded"))) << "the order read back still waiting takes no other answer";
    EXPECT_EQ(server.requestsTo("POST", rejects).size(), 1u);
  });
}

// Two customers on one device: Sam reads his own record and orders in acme and in shop and signs out; Bea
// signs in and enters each business, the server going away right after it let her in, then coming back.
// Nothing of Sam's shows to Bea at any step.
TEST_F(AppWindowTest, ASecondCustomerOnTheSameDeviceSeesNothingOfTheFirstOnlineOrWithTheServerAway) {
  auto session = portalSession("customer");
  const json both = json::array({portalBusiness(3, "acme"), portalBusiness(6, "shop")});
  session["user_tenants"] = both.dump();
  run(session, [both](AppWindow& app, AccountServer& server) {
    server.businesses(both);
    // Sam holds access-1 (access-2 once switched); Bea signs in with access-3 (access-4 once switched).
    const auto isBea = [](const httplib::Request& req) {
      const std::string token = req.get_header_value("Authorization");
      return token == "Bearer access-3" || token == "Bearer access-4";
    };
    const json bea{{"id", 8}, {"email", "bea@example.com"}, {"name", "Bea Tembo"}, {"is_superuser", false},
                   {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}};
    server.route("POST", "/api/auth/login/", [bea, both](const httplib::Request&) {
      return std::pair<int, json>{200, {{"access", "access-3"}, {"refresh", "refresh-3"}, {"user", bea}, {"tenants", both}}};
    });
    // Once set, the server is gone for every request after the next switch it answers.
    auto awayOnEntry = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", "/api/auth/switch-tenant/", [isBea, awayOnEntry, &server](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      const bool shop = body.is_object() && body.value("tenant_id", 0) == 6;
      if (awayOnEntry->exchange(false)) server.setReachable(false);
      return std::pair<int, json>{200, {{"access", isBea(req) ? "access-4" : "access-2"}, {"refresh", "refresh-2"},
                                        {"tenant", shop ? portalBusiness(6, "shop") : portalBusiness(3, "acme")},
                                        {"permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}}};
    });
    server.route("GET", "/api/customers/customers/me/", [isBea](const httplib::Request& req) {
      const std::string place = req.get_header_value("X-Tenant-Schema") == "shop" ? "Shop" : "Acme";
      const bool b = isBea(req);
      const json customer{{"id", (b ? 20 : 4) + (place == "Shop" ? 1 : 0)}, {"first_name", b ? "Bea" : "Sam"},
                          {"last_name", place}, {"email", b ? "bea@example.com" : "sam@example.com"}, {"is_active", true}};
      return std::pair<int, json>{200, {{"customer", customer}}};
    });
    server.route("GET", "/api/customers/customers/me/order_history/", [isBea](const httplib::Request& req) {
      const json order{{"id", isBea(req) ? 61 : 50}, {"order_number", isBea(req) ? "ORD-BEA-61" : "ORD-SAM-50"},
                       {"status", "completed"}, {"total_amount", 90}};
      return std::pair<int, json>{200, {{"results", {order}}}};
    });
    server.answer("/api/customers/customers/me/quotations/", {{"results", json::array()}});
    const std::vector<std::string> sams{"Sam Acme", "Sam Shop", "sam@example.com", "ORD-SAM-50"};
    const auto nothingOfSam = [&](const std::string& where) {
      for (const std::string& own : sams) EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of Sam shows to Bea " << where;
    };

    // Sam in both businesses online, then signed out from inside shop.
    app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "Sam's portal");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/customer-portal/profile");
    app.waitUntil([&] { return app.shows(find::textContaining("Sam Acme")); }, "Sam's record in acme");
    appRouterOf(app).go("/customer-portal/purchases");
    app.waitUntil([&] { return app.shows(find::textContaining("ORD-SAM-50")); }, "Sam's order");
    app.click(find::key("portal-account-menu"));
    app.waitUntil([&] { return app.shows("Switch business"); }, "the account menu");
    app.click(find::text("Switch business").last());
    app.waitUntil([&] { return app.shows(find::text("shop Ltd")); }, "the switcher");
    app.click(find::text("shop Ltd").last());
    app.waitUntil([&] { return app.shows(find::text("shop Ltd").inside(find::key("portal-sidebar"))); }, "the switch to shop");
    appRouterOf(app).go("/customer-portal/profile");
    app.waitUntil([&] { return app.shows(find::textContaining("Sam Shop")); }, "Sam's record in shop");
    app.screenshot("sam_in_shop");
    app.click(find::key("portal-account-menu"));
    app.waitUntil([&] { return app.shows("Logout"); }, "the account menu");
    app.click(find::text("Logout").last());
    app.click(find::key("confirm-logout"));

    // Bea signs in on the same device and enters each business; the server goes away right after it let
    // her in, so the portal reads what the device kept; then it is back.
    for (const std::string business : {"acme Ltd", "shop Ltd"}) {
      app.waitUntil([&] { return app.shows("Welcome Back"); }, "the sign-in screen");
      enterCredentials(app);
      app.click(find::text("Sign In"));
      app.waitUntil([&] { return app.shows(business); }, "Bea's businesses");
      *awayOnEntry = true;
      app.click(find::text(business).last());
      app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "Bea's portal in " + business);
      const std::string tag = business.substr(0, 4);
      for (const char* page : {"/customer-portal/profile", "/customer-portal/purchases"}) {
        appRouterOf(app).go(page);
        app.settle(server);
        app.screenshot("bea_away_" + tag + "_" + std::string(page).substr(17));
        nothingOfSam("in " + business + " with the server away at " + page);
      }
      server.setReachable(true);
      appRouterOf(app).go("/customer-portal/profile");
      app.click(find::tooltip("Refresh portal"));
      const std::string own = business == "acme Ltd" ? "Bea Acme" : "Bea Shop";
      EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(own)); }, 10s)) << own << " never showed";
      nothingOfSam("in " + business + " with the server back");
      app.click(find::key("portal-account-menu"));
      app.waitUntil([&] { return app.shows("Logout"); }, "the account menu");
      app.click(find::text("Logout").last());
      app.click(find::key("confirm-logout"));
    }
  });
}

// Two suppliers on one device: Sam reads his own orders in acme's supplier portal and signs out; Bea signs in
// and enters acme, the server going away right after it let her in, then coming back. Nothing of Sam's
// supplier shows to Bea.
TEST_F(AppWindowTest, ASecondSupplierOnTheSameDeviceSeesNothingOfTheFirstWithTheServerAwayOrBack) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    json acme = portalBusiness(3, "acme");
    acme["portal_types"] = {"supplier"};
    acme["access_kinds"] = {"supplier"};
    server.businesses(json::array({acme}));
    const auto isBea = [](const httplib::Request& req) {
      const std::string token = req.get_header_value("Authorization");
      return token == "Bearer access-3" || token == "Bearer access-4";
    };
    const json bea{{"id", 8}, {"email", "bea@example.com"}, {"name", "Bea Tembo"}, {"is_superuser", false},
                   {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}};
    server.route("POST", "/api/auth/login/", [bea, acme](const httplib::Request&) {
      return std::pair<int, json>{200, {{"access", "access-3"}, {"refresh", "refresh-3"}, {"user", bea}, {"tenants", {acme}}}};
    });
    auto awayOnEntry = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", "/api/auth/switch-tenant/", [acme, awayOnEntry, &server](const httplib::Request&) {
      if (awayOnEntry->exchange(false)) server.setReachable(false);
      return std::pair<int, json>{200, {{"access", "access-4"}, {"refresh", "refresh-4"}, {"tenant", acme},
                                        {"permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}}};
    });
    server.route("GET", "/api/purchases/suppliers/me/", [isBea](const httplib::Request& req) {
      const json supplier = isBea(req) ? json{{"id", 5}, {"name", "Bea Foods"}, {"email", "bea@example.com"}, {"status", "active"}}
                                       : json{{"id", 4}, {"name", "Own Supplies"}, {"email", "sam@example.com"}, {"status", "active"}};
      return std::pair<int, json>{200, {{"supplier", supplier}}};
    });
    server.route("GET", "/api/purchases/suppliers/me/purchase_orders/", [isBea](const httplib::Request& req) {
      const json order{{"id", isBea(req) ? 6 : 5}, {"po_number", isBea(req) ? "PO-BEA-6" : "PO-OWN-5"}, {"status", "ordered"},
                       {"total_amount", "120.00"}, {"expected_delivery_date", isoDay(-3)}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", {order}}}};
    });
    const auto nothingOfSam = [&](const std::string& where) {
      for (const char* own : {"Own Supplies", "PO-OWN-5", "sam@example.com"}) {
        EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of Sam shows to Bea " << where;
      }
    };
    app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "Sam's supplier portal");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/supplier-portal/orders");
    app.waitUntil([&] { return app.shows(find::textContaining("PO-OWN-5")); }, "Sam's order");
    app.settle(server);
    app.click(find::key("portal-account-menu"));
    app.waitUntil([&] { return app.shows("Logout"); }, "the account menu");
    app.click(find::text("Logout").last());
    app.click(find::key("confirm-logout"));

    app.waitUntil([&] { return app.shows("Welcome Back"); }, "the sign-in screen");
    enterCredentials(app);
    app.click(find::text("Sign In"));
    app.waitUntil([&] { return app.shows("acme Ltd"); }, "Bea's businesses");
    *awayOnEntry = true;
    app.click(find::text("acme Ltd").last());
    app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "Bea's supplier portal");
    for (const char* page : {"/supplier-portal", "/supplier-portal/orders"}) {
      appRouterOf(app).go(page);
      app.settle(server);
      app.screenshot(std::string("bea_away") + (std::string(page).size() > 16 ? "_orders" : "_home"));
      nothingOfSam(std::string("with the server away at ") + page);
    }
    server.setReachable(true);
    app.click(find::tooltip("Refresh portal"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("PO-BEA-6")); }, 10s)) << "Bea's order never showed";
    app.screenshot("bea_back_orders");
    nothingOfSam("with the server back");
  });
}

// A portal of `kind` on one device across a session that expired: Sam reads his own record and `list` in
// acme's portal, and the server then refuses his token and its refresh, so the session ends at the sign-in
// screen without his say. Bea signs in and enters acme, the server going away right after it let her in, then
// coming back: none of `sams` shows to her at any step, `beas` does once the server is back. `me` and `list`
// answer each user's own record (`record(bea)`) and rows (`rows(bea)`).
void expectNothingLeftOfAnExpiredPortalSession(AppWindow& app, AccountServer& server, const std::string& kind,
                                               const std::string& me, std::function<json(bool)> record,
                                               const std::string& list, std::function<json(bool)> rows,
                                               const std::vector<std::string>& pages, const std::vector<std::string>& sams,
                                               const std::string& beas) {
  json acme = portalBusiness(3, "acme");
  acme["portal_types"] = {kind};
  acme["access_kinds"] = {kind};
  server.businesses(json::array({acme}));
  auto expired = std::make_shared<std::atomic<bool>>(false);
  const auto isBea = [](const httplib::Request& req) {
    const std::string token = req.get_header_value("Authorization");
    return token == "Bearer access-3" || token == "Bearer access-4";
  };
  const auto refusedToSam = [isBea, expired](const httplib::Request& req) { return *expired && !isBea(req); };
  const json refusal{{"detail", "Given token not valid for any token type"}};
  const json bea{{"id", 8}, {"email", "bea@example.com"}, {"name", "Bea Tembo"}, {"is_superuser", false},
                 {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}};
  server.route("POST", "/api/auth/login/", [bea, acme](const httplib::Request&) {
    return std::pair<int, json>{200, {{"access", "access-3"}, {"refresh", "refresh-3"}, {"user", bea}, {"tenants", {acme}}}};
  });
  server.route("POST", "/api/auth/token/refresh/", [expired](const httplib::Request&) {
    if (*expired) return std::pair<int, json>{401, {{"detail", "Token is invalid or expired"}}};
    return std::pair<int, json>{200, {{"access", "access-1"}, {"refresh", "refresh-1"}}};
  });
  auto awayOnEntry = std::make_shared<std::atomic<bool>>(false);
  server.route("POST", "/api/auth/switch-tenant/", [acme, awayOnEntry, refusedToSam, refusal, &server](const httplib::Request& req) {
    if (refusedToSam(req)) return std::pair<int, json>{401, refusal};
    if (awayOnEntry->exchange(false)) server.setReachable(false);
    return std::pair<int, json>{200, {{"access", "access-4"}, {"refresh", "refresh-4"}, {"tenant", acme},
                                      {"permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}}};
  });
  server.route("GET", me, [isBea, refusedToSam, refusal, record](const httplib::Request& req) {
    if (refusedToSam(req)) return std::pair<int, json>{401, refusal};
    return std::pair<int, json>{200, record(isBea(req))};
  });
  server.route("GET", list, [isBea, refusedToSam, refusal, rows](const httplib::Request& req) {
    if (refusedToSam(req)) return std::pair<int, json>{401, refusal};
    return std::pair<int, json>{200, rows(isBea(req))};
  });
  const auto nothingOfSam = [&](const std::string& where) {
    for (const std::string& own : sams) EXPECT_FALSE(app.shows(find::textContaining(own))) << own << " of Sam shows to Bea " << where;
  };

  app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "Sam's portal");
  app.focusWindow();
  app.resize(1280, 720);
  for (const std::string& page : pages) {
    appRouterOf(app).go(page);
    app.settle(server);
  }
  app.waitUntil([&] { return app.shows(find::textContaining(sams.back())); }, "Sam's rows");
  app.settle(server);

  *expired = true;
  appRouterOf(app).go(pages.front());
  app.click(find::tooltip("Refresh portal"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(kSignIn); }, 30s)) << "the expired session never reached the sign-in screen";
  app.screenshot("expired_" + kind);

  enterCredentials(app);
  app.click(find::text("Sign In"));
  app.waitUntil([&] { return app.shows("acme Ltd"); }, "Bea's businesses");
  *awayOnEntry = true;
  app.click(find::text("acme Ltd").last());
  app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "Bea's portal");
  for (const std::string& page : pages) {
    appRouterOf(app).go(page);
    app.settle(server);
    app.screenshot("bea_away_after_expiry_" + kind + "_" + std::to_string(page.size()));
    nothingOfSam("with the server away at " + page);
  }
  server.setReachable(true);
  appRouterOf(app).go(pages.back());
  app.click(find::tooltip("Refresh portal"));
  EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(beas)); }, 10s)) << beas << " never showed";
  nothingOfSam("with the server back");
}

TEST_F(AppWindowTest, ACustomerAfterAnotherCustomersSessionExpiredSeesNothingOfItOnlineOrWithTheServerAway) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/customers/customers/me/quotations/", {{"results", json::array()}});
    const auto record = [](bool bea) {
      return json{{"customer", {{"id", bea ? 20 : 4}, {"first_name", bea ? "Bea" : "Sam"}, {"last_name", "Acme"},
                                {"email", bea ? "bea@example.com" : "sam@example.com"}, {"is_active", true}}}};
    };
    const auto rows = [](bool bea) {
      return json{{"results", {{{"id", bea ? 61 : 50}, {"order_number", bea ? "ORD-BEA-61" : "ORD-SAM-50"}, {"status", "completed"},
                                {"total_amount", 90}}}}};
    };
    expectNothingLeftOfAnExpiredPortalSession(app, server, "customer", "/api/customers/customers/me/", record,
                                              "/api/customers/customers/me/order_history/", rows,
                                              {"/customer-portal/profile", "/customer-portal/purchases"},
                                              {"Sam Acme", "sam@example.com", "ORD-SAM-50"}, "ORD-BEA-61");
  });
}

TEST_F(AppWindowTest, ASupplierAfterAnotherSuppliersSessionExpiredSeesNothingOfItOnlineOrWithTheServerAway) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    const auto record = [](bool bea) {
      return json{{"supplier", bea ? json{{"id", 5}, {"name", "Bea Foods"}, {"email", "bea@example.com"}, {"status", "active"}}
                                   : json{{"id", 4}, {"name", "Own Supplies"}, {"email", "sam@example.com"}, {"status", "active"}}}};
    };
    const auto rows = [](bool bea) {
      return json{{"count", 1}, {"next", nullptr},
                  {"results", {{{"id", bea ? 6 : 5}, {"po_number", bea ? "PO-BEA-6" : "PO-OWN-5"}, {"status", "ordered"},
                                {"total_amount", "120.00"}, {"expected_delivery_date", isoDay(-3)}}}}};
    };
    expectNothingLeftOfAnExpiredPortalSession(app, server, "supplier", "/api/purchases/suppliers/me/", record,
                                              "/api/purchases/suppliers/me/purchase_orders/", rows,
                                              {"/supplier-portal", "/supplier-portal/orders"},
                                              {"Own Supplies", "sam@example.com", "PO-OWN-5"}, "PO-BEA-6");
  });
}

// The business's answer to the portal's "Refresh portal": the same business, entered through its portal of
// `kind` ("customer" or "supplier").
void answerRefreshAsPortal(AccountServer& server, const std::string& kind) {
  server.route("POST", "/api/auth/switch-tenant/", [kind](const httplib::Request&) {
    json business = portalBusiness(3, "acme");
    business["portal_types"] = {kind};
    business["access_kinds"] = {kind};
    return std::pair<int, json>{200, {{"access", "access-1"}, {"refresh", "refresh-1"}, {"tenant", business},
                                      {"permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}}};
  });
}

// Who the user is could not be read: the server answers 500, then is away, and the device keeps no copy of
// the login's record. Each portal says so with the way to try again, never that no profile is linked; once
// the server answers, "Try again" by keyboard shows the user's own record, and a 404 alone reads as not linked.
// `me` answers 500 first, `own` (the record) once the server is back, then 404.
void expectTheLookUpNotHeardAndTriedAgain(AppWindow& app, AccountServer& server, const std::string& prefix,
                                          const std::string& notLinked, const std::string& me, json own,
                                          const std::string& ownName) {
  auto answer = std::make_shared<std::atomic<int>>(500);
  server.route("GET", me, [answer, own](const httplib::Request&) {
    if (*answer == 500) return std::pair<int, json>{500, {{"detail", "The server is busy."}}};
    if (*answer == 404) return std::pair<int, json>{404, {{"detail", "No profile."}}};
    return std::pair<int, json>{200, own};
  });
  const std::string unread = prefix + "-unread";
  app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "the portal frame");
  app.focusWindow();
  app.resize(1280, 720);
  app.waitUntil([&] { return app.shows(find::key(unread)); }, "the page to say the profile could not be read");
  EXPECT_TRUE(app.shows(find::textContaining("The server is busy."))) << "the 500 is not said in the server's words";
  EXPECT_FALSE(app.shows(notLinked)) << "a 500 reads as no profile linked";
  app.screenshot(prefix + "_me_500");

  server.setReachable(false);
  app.click(find::text("Try again"));
  app.waitUntil([&] { return app.shows(find::textContaining("Connection is unavailable")); },
                "the page to say the server could not be reached");
  app.waitUntil([&] { return app.shows(find::icon("cloud_off")); }, "the device to know the server is away");
  EXPECT_FALSE(app.shows(notLinked)) << "an unreachable server reads as no profile linked";
  for (const bool dark : {false, true}) {
    for (const int width : {1280, 420}) {
      app.resize(width, 720);
      app.settle();
      app.screenshot(prefix + "_me_away_" + std::to_string(width) + "_" + app.appearance(dark));
      EXPECT_TRUE(cutShortTexts(app, unread).empty()) << width;
    }
  }
  app.appearance(false);

  server.setReachable(true);
  *answer = 200;
  app.waitUntil([&] { return app.shows(find::key("offline-sync-status")) && !app.shows(find::icon("cloud_off")); },
                "the device to find the server back");
  tabUntil(app, unread, 60);
  ASSERT_TRUE(focusInside(app, unread)) << "Tab never reaches \"Try again\"";
  app.press(GDK_KEY_Return);
  EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(ownName)); }, 10s)) << ownName << " never showed";
  EXPECT_FALSE(app.shows(find::key(unread)));
  EXPECT_GE(server.requestsTo("GET", me).size(), 2u);
  app.screenshot(prefix + "_me_back");

  *answer = 404;
  app.click(find::tooltip("Refresh portal"));
  EXPECT_TRUE(app.spinUntil([&] { return app.shows(notLinked); }, 10s)) << "the server's 404 never read as not linked";
  EXPECT_FALSE(app.shows(find::key(unread)));
}

TEST_F(AppWindowTest, ACustomerWhoseProfileCouldNotBeReadIsToldSoAndTriesAgainByKeyboard) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    serveSamsOrder(server, "Chair");
    answerRefreshAsPortal(server, "customer");
    expectTheLookUpNotHeardAndTriedAgain(app, server, "customer-portal", "No customer profile linked", "/api/customers/customers/me/",
                                         {{"customer", {{"id", 4}, {"first_name", "Sam"}, {"last_name", "Phiri"},
                                                        {"email", "sam@example.com"}, {"is_active", true}}}},
                                         "Sam Phiri");
  });
}

TEST_F(AppWindowTest, ASupplierWhoseProfileCouldNotBeReadIsToldSoAndTriesAgainByKeyboard) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    serveOwnSupplies(server, std::make_shared<std::atomic<bool>>(false));
    answerRefreshAsPortal(server, "supplier");
    expectTheLookUpNotHeardAndTriedAgain(app, server, "supplier-portal", "No supplier profile linked", "/api/purchases/suppliers/me/",
                                         {{"supplier", {{"id", 4}, {"name", "Own Supplies"}, {"email", "sam@example.com"},
                                                        {"status", "active"}}}},
                                         "Own Supplies");
  });
}

// The supplier opens the request and the quote sent on it with the server away: each page says it could
// not be read, with a "Try again" of its own that reads it once the server is back.
TEST_F(AppWindowTest, ARequestAndAQuoteOpenedWithTheServerAwayEachOfferTryAgain) {
  run(portalSession("supplier"), [](AppWindow& app, AccountServer& server) {
    serveOwnSupplies(server, std::make_shared<std::atomic<bool>>(true));
    const json quote{{"id", 90}, {"rfq", 7}, {"quotation_number", "Q-90"}, {"status", "submitted"}, {"total_amount", "10.00"},
                     {"currency", "MWK"}, {"items", json::array()}};
    server.route("GET", "/api/purchases/suppliers/me/quotations/", [quote](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", {quote}}}};
    });
    server.route("GET", "/api/purchases/suppliers/me/quotations/90/", [quote](const httplib::Request&) { return std::pair<int, json>{200, quote}; });
    app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "the supplier portal");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/supplier-portal/rfqs");
    app.waitUntil([&] { return app.shows(find::key("supplier-quote-90")); }, "the quote sent");
    app.settle(server);

    // Each page and how it shows once read.
    const std::vector<std::tuple<std::string, std::string, std::string>> pages{
        {"supplier-rfq-failure", "Could not load this request", "supplier-rfq-next-heading"},
        {"supplier-quote-failure", "Could not load your quote", "supplier-quote-body"}};
    for (const auto& [failureKey, said, shown] : pages) {
      server.setReachable(false);
      if (failureKey == "supplier-rfq-failure") {
        appRouterOf(app).go("/supplier-portal/rfqs/7");
      } else {
        app.click(find::key("supplier-quote-90"));
      }
      app.waitUntil([&, key = failureKey] { return app.shows(find::text("Try again").inside(find::key(key))); },
                    "the page not read to offer Try again");
      EXPECT_TRUE(app.shows(find::text(said)));
      app.settle();
      app.screenshot(failureKey + "_away");
      server.setReachable(true);
      app.waitUntil([&] { return app.shows(find::key("offline-sync-status")) && !app.shows(find::icon("cloud_off")); },
                    "the device to find the server back");
      app.click(find::text("Try again").inside(find::key(failureKey)));
      app.waitUntil([&, key = shown] { return app.shows(find::key(key)); }, "the page read again");
      EXPECT_FALSE(app.shows(find::key(failureKey)));
      if (failureKey == "supplier-rfq-failure") {
        app.click(find::key("supplier-rfq-back").last());
        appRouterOf(app).go("/supplier-portal/rfqs");
        app.waitUntil([&] { return app.takesTaps(find::key("supplier-quote-90")); }, "the requests again");
      }
    }
  });
}

// The quotations opened at 1280 stay open as the window narrows to 480 and past it to 420 (the portal's
// compact frame), and the reject reason there shows its lines; Escape leaves it unsent. The profile of a
// customer the server sends without "created_at" says no date of joining rather than today's.
TEST_F(AppWindowTest, OpenQuotationsStayOpenPastTheCompactWidthWhereTheRejectReasonShowsItsLines) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    auto desk = std::make_shared<std::string>("sent");
    auto chair = std::make_shared<std::string>("sent");
    serveSamsQuotations(server, desk, chair);
    const Finder deskTile = find::key("customer-quotation-0"), chairTile = find::key("customer-quotation-1");
    openSamsQuotations(app, server);
    for (const int width : {480, 420}) {
      app.resize(width, 720);
      app.settle(server);
      app.screenshot("quotations_open_" + std::to_string(width));
      EXPECT_TRUE(app.shows(find::text("Accept").inside(deskTile))) << "the desk's quotation closed at " << width;
      EXPECT_TRUE(app.shows(find::text("Reject").inside(chairTile))) << "the chair's quotation closed at " << width;
    }
    EXPECT_TRUE(app.shows(find::key("portal-mobile-frame")));

    app.reveal(find::text("Reject").inside(chairTile));
    app.click(find::text("Reject").inside(chairTile));
    app.waitUntil([&] { return app.shows("Reject quotation"); }, "the reject dialog");
    app.settle(server);
    app.screenshot("reject_reason_420");
    const auto reason = app.all(find::key("quick-create-reason"));
    const auto reference = app.all(find::key("quick-create-response_reference"));
    ASSERT_FALSE(reason.empty());
    ASSERT_FALSE(reference.empty());
    EXPECT_GE(reason.back()->globalRect().height, reference.back()->globalRect().height + 24)
        << "the reason of several lines shows one line high";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Reject quotation"); }, "Escape to close the dialog");
    EXPECT_TRUE(server.requestsTo("POST", "/api/customers/customers/me/quotations/32/reject/").empty());

    appRouterOf(app).go("/customer-portal/profile");
    app.waitUntil([&] { return app.shows("Customer since"); }, "the profile");
    app.settle(server);
    app.screenshot("profile_without_created_at");
    EXPECT_FALSE(app.shows(find::textContaining(isoDay(0)))) << "a customer without a date of joining is said to have joined today";
  });
}

// The purchases of a customer whose order history the server could not give (a 500) say that it could not be
// read, never that nothing was bought; read again once the server answers, the order shows.
TEST_F(AppWindowTest, PurchasesThatCouldNotBeReadAreNotSaidToBeNone) {
  run(portalSession("customer"), [](AppWindow& app, AccountServer& server) {
    serveSamsOrder(server, "Chair");
    answerRefreshAsPortal(server, "customer");
    auto failing = std::make_shared<std::atomic<bool>>(true);
    server.route("GET", "/api/customers/customers/me/order_history/", [failing](const httplib::Request&) {
      if (*failing) return std::pair<int, json>{500, {{"detail", "The order history is not available right now."}}};
      return std::pair<int, json>{200, {{"results", {{{"id", 50}, {"order_number", "ORD-50"}, {"status", "completed"},
                                                      {"total_amount", 90}}}}}};
    });
    app.waitUntil([&] { return app.shows(find::key("portal-account-menu")); }, "the portal");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/customer-portal/purchases");
    app.waitUntil([&] { return app.shows(find::textContaining("The order history is not available right now.")); },
                  "the purchases to say they could not be read");
    EXPECT_FALSE(app.shows("No purchases recorded for this customer yet.")) << "a history that could not be read reads as none";
    app.screenshot("purchases_unread");
    *failing = false;
    app.click(find::tooltip("Refresh portal"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("ORD-50")); }, 10s)) << "the order never showed";
  });
}

}  // namespace
}  // namespace app_window
