// Following a request on the headless tester over the real services and a scripted server: the request's
// page sends once however often it is pressed, says so when the send was queued and replays it under its
// key, offers what needs the server only once a request made offline has synced, and invites from every
// active supplier; the comparison accepts once and shows what the server then says; the conversation
// addresses one supplier or all and keeps a failed message and its key.
#include <gtest/gtest.h>

#include <regex>

#include "core/utils/price_formatter.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_service.hpp"
#include "screens/purchases/request_for_quotation_detail_screen.hpp"
#include "screens/purchases/rfq_conversation_screen.hpp"
#include "screens/purchases/rfq_quote_comparison_screen.hpp"
#include "services/screen_services_test.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using net::Method;

// Suppliers 10 and 11 count as invited in every request built below. The invitation test therefore
// expects 12 to be offered and 10 not, and the conversation test expects 11 to be shown as
// Blantyre Paper.
const json kInvites = json::array({{{"supplier", 10}, {"supplier_name", "Acme"}, {"status", "invited"}},
                                   {{"supplier", 11}, {"supplier_name", "Blantyre Paper"}, {"status", "viewed"}}});

// Builds a request as the server would answer it, with one item, id 1 and quantity 10, which the
// comparison's lines point to through rfq_item. The status is the part tests vary, as it decides
// which actions the page offers.
json rfqFollowScreensTestRfq(std::int64_t id, const std::string& status) {
  return {{"id", id}, {"rfq_number", "RFQ-" + std::to_string(id)}, {"title", "Gloves"}, {"status", status},
          {"items", {{{"id", 1}, {"product_name", "Gloves"}, {"quantity", 10}}}}, {"supplier_invites", kInvites}};
}

// The helpers fall into two groups: show and passTimeUntil drive a screen, while queued, keysOf
// and getsOf read back what reached the local queue or the scripted server. Replies have to be
// scripted before show, because showing a screen already runs its loading.
class RfqFollowScreensTest : public ScreenServicesTest {
 protected:
  // The local store is set up for a tenant before any test body runs, since tests read the queue
  // and write cached purchases directly. It is awaited on the tester's own loop, so it has
  // finished before a screen is shown.
  RfqFollowScreensTest() {
    PriceFormatter::configure();
    tester.loop().await(LocalDbService::instance().configureForTenant("acme"));
  }

  // The snack bar host wraps the screen so that outcome messages have somewhere to appear and can
  // be found as text. Calling show again in the same test puts a new screen in place of the old
  // one.
  template <typename Screen, typename Props>
  void show(Props props) {
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<Screen>(std::move(props))}));
    settle();
    settleUntilNoSpinner(5, 400);
  }
  // Reads the writes still waiting to be replayed. The id of a row is compared with the
  // X-Idempotency-Key of the request it came from.
  std::vector<json> queued() { return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }
  // Gives one entry for each POST to the path, so the size of the result is also the number of
  // sends. A POST without the header still counts, as an empty string, which is why tests check
  // separately that a key is not empty.
  std::vector<std::string> keysOf(const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& sent : http->requestsTo(path)) {
      if (sent.request.method == Method::post) keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
    }
    return keys;
  }
  // Lets loop time pass in steps (delayed answers arrive) until the finder matches.
  bool passTimeUntil(const ui::testing::Finder& finder, int steps = 50, async::Duration step = std::chrono::milliseconds(100)) {
    // The finder is checked after each step and not before the first, so at least one step passes
    // even if it matches already. With the defaults the limit is 50 steps of 100 ms, or 5 seconds,
    // enough for an answer delayed by one second.
    for (int i = 0; i < steps; ++i) {
      // The condition is never true, so the loop runs for its whole 5 ms and pending work can move
      // on before the pump.
      tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(5));
      tester.pump(step);
      if (tester.exists(finder)) return true;
    }
    return false;
  }
  const ui::Button& button(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Button>(); }
  // Counts reads only, leaving out POSTs to the same path. Tests take the count before an action
  // and compare it afterwards to see whether the page read again. The comparison adds 1 for a GET
  // and 0 otherwise.
  std::size_t getsOf(const std::string& path) {
    std::size_t count = 0;
    for (const auto& sent : http->requestsTo(path)) count += sent.request.method == Method::get;
    return count;
  }
};

// Request 5 covers a send that is answered and request 6 one that is not. Separate ids keep the
// counts and keys of the two halves apart, as both are looked up by path.
TEST_F(RfqFollowScreensTest, TheSendGoesOutOnceAndAQueuedSendSaysSo) {
  http->on(Method::get, "/api/purchases/rfqs/5/").reply(200, rfqFollowScreensTestRfq(5, "draft"));
  http->on(Method::get, "/api/purchases/rfqs/5/quotations/").reply(200, json::array());
  http->on(Method::get, "/api/purchases/rfqs/5/messages/").reply(200, json::array());
  // The one-second delay keeps the first send running while the second press is made.
  http->on(Method::post, "/api/purchases/rfqs/5/send/").reply(200, {{"email_failures", json::array()}}).after(std::chrono::seconds(1));
  show<RequestForQuotationDetailScreen>(RequestForQuotationDetailProps{.rfqId = 5});
  ASSERT_TRUE(waitFor(find::text("Send to suppliers")));
  auto& screen = tester.view<RequestForQuotationDetailScreen>();
  // Two presses while the first runs: one request.
  tester.tap(find::key("rfq-next-send"));
  // The handler is called directly, so the check covers its own guard and not just the state of
  // the button. It is spawned and not awaited, which lets the test look at sending() while the
  // first send is still out.
  async::spawn(screen._sendRfq(), "second press");
  EXPECT_TRUE(screen.sending());
  EXPECT_TRUE(passTimeUntil(find::text("RFQ sent to suppliers.")));
  EXPECT_EQ(keysOf("/api/purchases/rfqs/5/send/").size(), 1u);
  // The flag has to be released once the answer is in, or the page would refuse every later send.
  EXPECT_FALSE(screen.sending());

  // A send whose answer never comes (a receive time-out) is queued under the key it went out with, and the
  // page says it is queued rather than sent.
  http->on(Method::post, "/api/purchases/rfqs/6/send/").reply(200, {{"email_failures", json::array()}}).after(std::chrono::minutes(10));
  http->on(Method::get, "/api/purchases/rfqs/6/").reply(200, rfqFollowScreensTestRfq(6, "draft"));
  http->on(Method::get, "/api/purchases/rfqs/6/quotations/").reply(200, json::array());
  http->on(Method::get, "/api/purchases/rfqs/6/messages/").reply(200, json::array());
  show<RequestForQuotationDetailScreen>(RequestForQuotationDetailProps{.rfqId = 6});
  ASSERT_TRUE(waitFor(find::text("Send to suppliers")));
  tester.tap(find::key("rfq-next-send"));
  // Up to 700 steps of one second reach past the ten-minute answer, so the wait is long enough
  // either way. The queued text is found only if the client gives up on the request before that.
  EXPECT_TRUE(passTimeUntil(find::text("Saved on this device. It will sync when you are back online."), 700, std::chrono::seconds(1)));
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  const auto keys = keysOf("/api/purchases/rfqs/6/send/");
  ASSERT_EQ(keys.size(), 1u);
  // The server may have handled the request although its answer never arrived. Replaying it under
  // the same key lets the server recognise the same write, where a new key would look like a
  // second send.
  EXPECT_EQ(rows[0]["id"], keys[0]);
}

// The negative id, -3, marks a request that exists only on this device. It is put straight into
// the local cache and no server reply is scripted for it, so what the page shows comes from that
// cache.
TEST_F(RfqFollowScreensTest, ARequestMadeOfflineOffersServerActionsOnlyOnceSynced) {
  tester.loop().await(LocalDbService::instance().area<LocalPurchases>().upsertPurchaseCacheRecord("request_for_quotation", rfqFollowScreensTestRfq(-3, "draft")));
  ASSERT_TRUE(goOffline());
  show<RequestForQuotationDetailScreen>(RequestForQuotationDetailProps{.rfqId = -3});
  ASSERT_TRUE(waitFor(find::text("Send to suppliers")));
  EXPECT_TRUE(tester.exists(find::key("rfq-needs-sync")));
  // Sending stays possible before the sync, while the record action has to wait for it.
  EXPECT_TRUE(button("rfq-next-send").enabled);
  EXPECT_FALSE(button("rfq-next-record").enabled);
  tester.tap(find::key("rfq-detail-menu"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Invite more suppliers (Available once synced)")));
  // The entry can still be found and tapped, so the tap has to be shown to do nothing: the
  // supplier list is not requested.
  tester.tap(find::text("Invite more suppliers (Available once synced)"));
  settle();
  EXPECT_TRUE(http->requestsTo("/api/purchases/suppliers/").empty());
}

// Of the four suppliers, 10 and 11 are already invited, 13 is inactive and only 12 can be offered.
// The first call adds 12 to the invites so that nobody is left, and the second uses the request as
// it stands.
TEST_F(RfqFollowScreensTest, InvitingMoreOffersEveryActiveSupplierNotInvited) {
  http->on(Method::get, "/api/purchases/rfqs/5/").reply(200, rfqFollowScreensTestRfq(5, "sent"));
  http->on(Method::get, "/api/purchases/rfqs/5/quotations/").reply(200, json::array());
  http->on(Method::get, "/api/purchases/rfqs/5/messages/").reply(200, json::array());
  // The scripted answer holds the inactive supplier 13 whatever the query asks for. Its absence
  // from the choices below shows that the screen also filters what it receives.
  http->on(Method::get, "/api/purchases/suppliers/")
      .reply(200, {{"results", {{{"id", 10}, {"name", "Acme"}, {"status", "active"}}, {{"id", 11}, {"name", "Blantyre Paper"}, {"status", "active"}},
                                {{"id", 12}, {"name", "Zomba Mills"}, {"status", "active"}}, {{"id", 13}, {"name", "Closed Shop"}, {"status", "inactive"}}}}});
  show<RequestForQuotationDetailScreen>(RequestForQuotationDetailProps{.rfqId = 5});
  auto& screen = tester.view<RequestForQuotationDetailScreen>();
  json everyone = rfqFollowScreensTestRfq(5, "sent");
  // With 10, 11 and 12 invited, only the inactive 13 remains, which leads to the message instead
  // of a list to choose from.
  everyone["supplier_invites"].push_back({{"supplier", 12}, {"status", "invited"}});
  async::spawn(screen._inviteMore(RequestForQuotation::fromJson(everyone)), "every supplier invited");
  EXPECT_TRUE(waitFor(find::text("Every active supplier is already invited.")));
  // The suppliers are asked for by status only, whatever the supplier list is filtered by.
  const auto first = http->requestsTo("/api/purchases/suppliers/").at(0);
  const std::string url = net::urlWithQuery(first.request.url, first.request.query);
  EXPECT_EQ(url.find("search="), std::string::npos) << url;
  EXPECT_NE(url.find("status=active"), std::string::npos) << url;
  async::spawn(screen._inviteMore(RequestForQuotation::fromJson(rfqFollowScreensTestRfq(5, "sent"))), "one more supplier");
  EXPECT_TRUE(waitFor(find::text("Zomba Mills")));
  EXPECT_FALSE(tester.exists(find::text("Closed Shop")));
  // Checked by key and not by name, since Acme is also named in the request's own invites.
  EXPECT_FALSE(tester.exists(find::key("rfq-supplier-10")));
  EXPECT_TRUE(tester.exists(find::key("rfq-supplier-12")));
}

TEST_F(RfqFollowScreensTest, CancellingFromTheMenuSendsTheTrimmedReasonOnce) {
  http->on(Method::get, "/api/purchases/rfqs/5/").reply(200, rfqFollowScreensTestRfq(5, "sent"));
  http->on(Method::get, "/api/purchases/rfqs/5/quotations/").reply(200, json::array());
  http->on(Method::get, "/api/purchases/rfqs/5/messages/").reply(200, json::array());
  http->on(Method::post, "/api/purchases/rfqs/5/cancel/").reply(200, {{"detail", "Cancelled."}}).after(std::chrono::seconds(1));
  show<RequestForQuotationDetailScreen>(RequestForQuotationDetailProps{.rfqId = 5});
  ASSERT_TRUE(waitFor(find::text("Waiting for suppliers to quote")));
  // Taken once the page has loaded, so a higher count at the end can only come from a read made
  // after this point.
  const std::size_t reads = getsOf("/api/purchases/rfqs/5/");
  tester.tap(find::key("rfq-detail-menu"));
  settle();
  tester.tap(find::text("Cancel RFQ"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Cancel this RFQ?")));
  // The blanks on both sides are there to be trimmed: the body sent must hold "Budget cut"
  // exactly.
  tester.enterText(find::key("rfq-cancel-field"), "  Budget cut  ");
  tester.tap(find::key("rfq-cancel-confirm"));
  auto& screen = tester.view<RequestForQuotationDetailScreen>();
  EXPECT_TRUE(waitUntil([&] { return screen.busy(); }));
  // While it runs the menu is disabled and a second action does nothing.
  EXPECT_FALSE(tester.one(find::key("rfq-detail-menu")).node().as<ui::IconButton>().enabled);
  // Calling the handler directly goes round the disabled menu. The busy screen itself has to turn
  // the action away before it opens its dialog.
  async::spawn(screen._close(RequestForQuotation::fromJson(rfqFollowScreensTestRfq(5, "sent"))), "a second action");
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Close this RFQ?")));
  EXPECT_TRUE(passTimeUntil(find::text("RFQ cancelled.")));
  const auto sent = http->requestsTo("/api/purchases/rfqs/5/cancel/");
  ASSERT_EQ(sent.size(), 1u);
  // Both sides are parsed, so spacing and key order do not matter, but an extra field in the body
  // would fail the test.
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"reason": "Budget cut"})"));
  EXPECT_TRUE(waitUntil([&] { return getsOf("/api/purchases/rfqs/5/") > reads; }));
}

// A rejection is one decision: pressed again after the server failed it or refused it, with another
// reason, it goes under the key it first went under.
TEST_F(RfqFollowScreensTest, ARejectionPressedAgainGoesUnderItsFirstKey) {
  http->on(Method::get, "/api/purchases/rfqs/5/").reply(200, rfqFollowScreensTestRfq(5, "quotes_received"));
  http->on(Method::get, "/api/purchases/rfqs/5/quotations/")
      .reply(200, json::array({{{"id", 4}, {"status", "received"}, {"supplier_name", "Acme"}, {"total_amount", 80}}}));
  http->on(Method::get, "/api/purchases/rfqs/5/messages/").reply(200, json::array());
  // The replies are used in order, one for each POST: a 502, then a 400, then success. The three
  // calls of reject below depend on that order.
  http->on(Method::post, "/api/purchases/quotations/4/reject/")
      .reply(502, {{"detail", "Bad gateway."}})
      .reply(400, {{"detail", "Quotation already decided."}})
      .reply(200, {{"detail", "Rejected."}});
  tester.setWindowSize({1280, 1600});
  show<RequestForQuotationDetailScreen>(RequestForQuotationDetailProps{.rfqId = 5});
  ASSERT_TRUE(waitFor(find::key("rfq-quote-reject-4")));
  tester.tap(find::key("rfq-quote-reject-4"));
  settle();
  // Types a reason, confirms and waits for the outcome. It does not open the dialog, so calling it
  // again works only because a failed rejection leaves the dialog open.
  auto reject = [&](const std::string& reason, const std::string& outcome) {
    tester.enterText(find::key("rfq-reject-field"), reason);
    tester.tap(find::key("rfq-reject-confirm"));
    EXPECT_TRUE(passTimeUntil(find::textContaining(outcome))) << outcome;
    settleUntilNoSpinner(5, 400);
  };
  // A failure is said inside the dialog, which stays with the reason typed: after a 5xx, that the rejection may
  // have been recorded.
  reject("Too dear", "It may have been recorded - check the list before trying again");
  // The text of a 5xx is kept from the user, whereas the detail of the 400 that follows is shown
  // as the server wrote it.
  EXPECT_FALSE(tester.exists(find::textContaining("Bad gateway.")));
  EXPECT_TRUE(tester.exists(find::key("rfq-reject-failure")));
  EXPECT_TRUE(tester.exists(find::text("Too dear")));
  reject("Far too dear", "Quotation already decided.");
  EXPECT_TRUE(tester.exists(find::text("Far too dear")));
  reject("Too dear", "Quotation rejected.");
  EXPECT_TRUE(waitUntil([&] { return !tester.exists(find::key("rfq-reject-dialog")); }));
  const auto keys = keysOf("/api/purchases/quotations/4/reject/");
  ASSERT_EQ(keys.size(), 3u);
  // Without this check the two comparisons below would also pass if no request carried a key, as
  // keysOf gives an empty string for each of them.
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);
  EXPECT_EQ(keys[2], keys[0]);
}

// Quote 1 offers the 10 asked for at 8 each, or 80. Quote 2 offers 12 at 9.5, so its line comes to
// 114 while its total is given as 95. Quote 3 is already rejected and has no lines. Only the
// status of quote 1 varies, which lets a second answer show it as selected.
json rfqFollowScreensTestComparison(const std::string& firstStatus) {
  return {{"rfq", rfqFollowScreensTestRfq(5, "quotes_received")},
          {"quotations",
           {{{"id", 1}, {"status", firstStatus}, {"supplier_name", "Acme"}, {"total_amount", 80}, {"lead_time_days", 2},
             {"lines", {{{"rfq_item", 1}, {"unit_cost", 8}, {"quantity", 10}, {"line_total", 80}}}}},
            {{"id", 2}, {"status", "received"}, {"supplier_name", "Blantyre Paper"}, {"total_amount", 95}, {"lead_time_days", 1},
             {"lines", {{{"rfq_item", 1}, {"unit_cost", 9.5}, {"quantity", 12}, {"line_total", 114}}}}},
            {{"id", 3}, {"status", "rejected"}, {"supplier_name", "Zomba Mills"}, {"total_amount", 70}}}}};
}

TEST_F(RfqFollowScreensTest, TheComparisonAcceptsOnceAndShowsTheServersStatuses) {
  // The first read gives quote 1 as received and the second as selected, so "Accepted" can appear
  // only after the quotes have been read again.
  http->on(Method::get, "/api/purchases/rfqs/5/comparison/").reply(200, rfqFollowScreensTestComparison("received")).reply(200, rfqFollowScreensTestComparison("selected"));
  http->on(Method::post, "/api/purchases/quotations/1/select/").reply(200, {{"detail", "Selected."}}).after(std::chrono::seconds(1));
  tester.setWindowSize({1280, 1600});
  show<RfqQuoteComparisonScreen>(RfqQuoteComparisonProps{.rfqId = 5});
  // The one declined quote is number 3. It is counted here but hidden until the toggle is tapped
  // at the end, even though its total of 70 is the lowest.
  ASSERT_TRUE(waitFor(find::text("Show declined (1)")));
  EXPECT_FALSE(tester.exists(find::text("Zomba Mills")));
  // Quote 2 offers 12 where 10 were asked for, and the text shows that quantity with its line
  // total, 12 x 9.5 = 114.
  EXPECT_TRUE(tester.exists(find::text("Qty 12 · MK 114.00")));
  EXPECT_TRUE(tester.exists(find::text("1 day")));

  tester.tap(find::key("rfq-compare-accept-1"));
  settle();
  ASSERT_TRUE(tester.exists(find::text("Accept this quote?")));
  EXPECT_TRUE(tester.exists(find::text("Accept Acme (MK 80.00). The other open quotes are declined and every supplier is told.")));
  tester.tap(find::key("rfq-accept-confirm"));
  auto& screen = tester.view<RfqQuoteComparisonScreen>();
  EXPECT_TRUE(waitUntil([&] { return screen.busy(); }));
  // A second accept while the first runs asks nothing and sends nothing.
  tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(5));
  EXPECT_FALSE(button("rfq-compare-accept-1").enabled);
  // The quote passed in still says received, so its status gives no reason to refuse. Only the
  // accept already running can stop the second one.
  async::spawn(screen._accept(SupplierQuotation::fromJson(rfqFollowScreensTestComparison("received")["quotations"][0])), "second press");
  tester.pump();
  EXPECT_FALSE(tester.exists(find::text("Accept this quote?")));
  EXPECT_TRUE(passTimeUntil(find::text("Quote accepted.")));
  settleUntilNoSpinner(5, 400);
  const auto posts = keysOf("/api/purchases/quotations/1/select/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_FALSE(posts[0].empty());
  // Read again: the server's "selected" shows, and only "Order" is left for it.
  EXPECT_EQ(getsOf("/api/purchases/rfqs/5/comparison/"), 2u);
  EXPECT_TRUE(tester.exists(find::text("Accepted")));
  EXPECT_FALSE(tester.exists(find::key("rfq-compare-accept-1")));
  EXPECT_TRUE(tester.exists(find::key("rfq-compare-order-1")));

  tester.tap(find::key("rfq-show-declined"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Zomba Mills")));
  EXPECT_TRUE(tester.exists(find::key("rfq-compare-open-3")));
}

// A send or an accept that another device's change made the server refuse (409): the refusal's text, and the
// request or its quotes read again, so the page offers what the server now allows.
TEST_F(RfqFollowScreensTest, ASendOrAnAcceptRefusedAsAConflictReadsAgain) {
  http->on(Method::get, "/api/purchases/rfqs/5/").reply(200, rfqFollowScreensTestRfq(5, "draft"));
  http->on(Method::get, "/api/purchases/rfqs/5/quotations/").reply(200, json::array());
  http->on(Method::get, "/api/purchases/rfqs/5/messages/").reply(200, json::array());
  http->on(Method::post, "/api/purchases/rfqs/5/send/").reply(409, {{"detail", "This request was sent from another device."}});
  show<RequestForQuotationDetailScreen>(RequestForQuotationDetailProps{.rfqId = 5});
  ASSERT_TRUE(waitFor(find::text("Send to suppliers")));
  // The count before the send. The refusal has to cause at least one more read of the request.
  const std::size_t read = getsOf("/api/purchases/rfqs/5/");
  tester.tap(find::key("rfq-next-send"));
  EXPECT_TRUE(passTimeUntil(find::textContaining("This request was sent from another device.")));
  // The key matches nothing, so each call simply lets one 100 ms step pass. The loop ends as soon
  // as another read is seen, or after 50 steps, about 5 seconds.
  for (int i = 0; i < 50 && getsOf("/api/purchases/rfqs/5/") == read; ++i) passTimeUntil(find::key("no-such-key"), 1);
  EXPECT_GT(getsOf("/api/purchases/rfqs/5/"), read) << "the request was not read again after the conflict";
  // A conflict is an answer, not a lost request, so the send is not tried again.
  EXPECT_EQ(keysOf("/api/purchases/rfqs/5/send/").size(), 1u);

  http->on(Method::get, "/api/purchases/rfqs/5/comparison/").reply(200, rfqFollowScreensTestComparison("received")).reply(200, rfqFollowScreensTestComparison("selected"));
  http->on(Method::post, "/api/purchases/quotations/1/select/").reply(409, {{"detail", "A quote was accepted on another device."}});
  tester.setWindowSize({1280, 1600});
  show<RfqQuoteComparisonScreen>(RfqQuoteComparisonProps{.rfqId = 5});
  ASSERT_TRUE(waitFor(find::key("rfq-compare-accept-1")));
  tester.tap(find::key("rfq-compare-accept-1"));
  settle();
  tester.tap(find::key("rfq-accept-confirm"));
  EXPECT_TRUE(passTimeUntil(find::text("A quote was accepted on another device.")));
  settleUntilNoSpinner(5, 400);
  // One read when the screen opened and one after the refusal.
  EXPECT_EQ(getsOf("/api/purchases/rfqs/5/comparison/"), 2u);
  EXPECT_TRUE(tester.exists(find::text("Accepted"))) << "the quotes were not read again after the conflict";
  EXPECT_FALSE(tester.exists(find::key("rfq-compare-accept-1")));
}

TEST_F(RfqFollowScreensTest, TheConversationAddressesOneSupplierOrAll) {
  http->on(Method::get, "/api/purchases/rfqs/5/messages/").reply(200, json::array());
  // The replies are used in order: the message to all succeeds, the one to supplier 11 fails with
  // a 500, and its retry succeeds.
  http->on(Method::post, "/api/purchases/rfqs/5/messages/")
      .reply(201, {{"id", 1}})
      .reply(500, {{"detail", "Server busy."}})
      .reply(201, {{"id", 2}});
  RfqConversationProps props{.rfqId = 5, .rfqNumber = "RFQ-5", .title = "Gloves",
                             .invites = RequestForQuotation::fromJson(rfqFollowScreensTestRfq(5, "sent")).supplierInvites};
  show<RfqConversationScreen>(props);
  auto& screen = tester.view<RfqConversationScreen>();
  EXPECT_TRUE(tester.exists(find::text("Everyone invited sees this - use it to answer a question for all, so every quote is based on the same information.")));
  // Blanks are not sent, and stay.
  screen.field().setText("   ");
  // Sending blanks must not use up the first reply. The count of three POSTs at the end confirms
  // that none went out.
  tester.loop().await(screen._send());
  EXPECT_EQ(screen.field().text(), "   ");

  screen.field().setText("Any brand is fine");
  tester.tap(find::key("rfq-chat-send"));
  // The field is emptied once the server has accepted the message. After the failure further down
  // it keeps its text, so that the user can press again.
  EXPECT_TRUE(waitUntil([&] { return screen.field().text().empty(); }));
  tester.tap(find::key("rfq-chat-supplier-11"));
  settle();
  EXPECT_EQ(screen.addressed(), 11);
  EXPECT_TRUE(tester.exists(find::hint("Message to Blantyre Paper")));
  screen.field().setText("Which pack size?");
  tester.loop().await(screen._send());
  settle();
  EXPECT_EQ(screen.field().text(), "Which pack size?");
  // Nothing is typed between the two sends, so this is the same message to the same supplier and
  // has to reuse its key.
  tester.loop().await(screen._send());
  settle();
  EXPECT_TRUE(screen.field().text().empty());

  const auto sent = http->requestsTo("/api/purchases/rfqs/5/messages/");
  std::vector<json> bodies;
  std::vector<std::string> keys;
  for (const auto& request : sent) {
    // The conversation is read from the path it posts to, so GETs are skipped to keep bodies and
    // keys in step with the sends.
    if (request.request.method != Method::post) continue;
    bodies.push_back(json::parse(request.body));
    keys.push_back(request.request.headers.get("X-Idempotency-Key").value_or(""));
  }
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], json::parse(R"({"body": "Any brand is fine", "share_with_all": true})"));
  // A message to one supplier carries supplier_id and turns share_with_all off, while the message
  // to all above has no supplier_id.
  EXPECT_EQ(bodies[1], json::parse(R"({"body": "Which pack size?", "share_with_all": false, "supplier_id": 11})"));
  // The retry of the failed message is the same write.
  EXPECT_EQ(keys[1], keys[2]);
  // A different message is a new write. Under the first message's key the server could take it for
  // a repeat.
  EXPECT_NE(keys[0], keys[1]);
}

}  // namespace
