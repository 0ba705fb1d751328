// One quotation on the headless tester against a loopback server that keeps its quotations, acceptances and
// conversions by idempotency key: the actions and banners of each status, the lines and the customer's
// selection; an acceptance made offline waits, offers no second answer meanwhile, and is recorded once; a conversion whose answer was lost after
// the server made it cannot be pressed again and makes one order; a conversion refused by a server failure is
// said in its dialog, which keeps what was typed, and sent again under its first key; the convert dialog's
// bounds and body; a quotation made on this device.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/sales_operations_providers.hpp"
#include "screens/orders/quote_detail_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// A complete record whose total of 100 is the upper bound for the amount paid in the convert
// tests. Keys in extra replace whole top-level values, so a given items_data takes the place of
// the Cement line, and a null stays in the record as null instead of removing the key.
json quotation(int id, const std::string& status, json extra = json::object()) {
  json record{{"id", id},
              {"quotation_number", "QUO-" + std::to_string(id)},
              {"status", status},
              {"customer_name", "Ann Banda"},
              {"customer_email", "ann@example.com"},
              {"valid_until", "2027-01-31"},
              {"share_url", "https://shop.example.com/q/" + std::to_string(id)},
              {"items_data", json::array({{{"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 40}, {"total_price", 80}}})},
              {"subtotal", 80},
              {"discount", 0},
              {"tax", 20},
              {"total", 100}};
  record.update(extra);
  return record;
}

// Runs the quotation page against a small server kept in this class. The handler reads and changes
// the maps and counters below; a test fills them first, drives the page through the helpers, then
// reads back what the server received. The handler runs on the server's threads, so both sides
// take the mutex around that shared state.
class QuoteDetailTest : public LoopbackScreenTest {
 protected:
  QuoteDetailTest() : LoopbackScreenTest({"orders.view_salesquotation", "orders.change_salesquotation"}) {
    // One handler serves reads and actions. Order reads come first, then the quotations held, and
    // whatever matches neither ends in the 404 at the bottom, which is also how an id that no test
    // has stored looks to the page.
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (req.path.starts_with("/api/orders/orders/")) {
        // Counts down with each order read, so a value of 1 fails the first read and lets the
        // retry through. The other fail counters work the same way.
        if (failOrderReads > 0) {
          --failOrderReads;
          return answer(res, 500, {{"detail", "Down for upkeep."}});
        }
        // The line totals 45 and 20 add up to the 65 of the order. The selection test looks for
        // that sum and for the note on the first line.
        return answer(res, 200, {{"id", 900}, {"order_number", "ORD-900"}, {"status", "pending"}, {"total", 65},
                                 {"items", json::array({{{"id", 1}, {"product_name", "Tea 250g"}, {"quantity", 1.5}, {"unit_price", 30},
                                                         {"total_price", 45}, {"notes", "Loose leaf"}},
                                                        {{"id", 2}, {"product_name", "Sugar 1kg"}, {"quantity", 1}, {"unit_price", 20},
                                                         {"total_price", 20}}})}});
      }
      for (auto& [id, record] : quotations) {
        // The closing slash matters for the prefix test below: without it quotation 4 would also
        // match the paths of quotation 40.
        const std::string base = "/api/orders/quotations/" + std::to_string(id) + "/";
        if (req.path == base) return answer(res, 200, record);
        if (!req.path.starts_with(base) || req.method != "POST") continue;
        const std::string action = req.path.substr(base.size());
        const std::string key = req.get_header_value("X-Idempotency-Key");
        // The key is noted before any of the failures below, so refused and failed attempts count
        // too. That is why the retry tests expect two keys for one recorded action.
        keys.push_back(key);
        if (failDecisions > 0 && !action.starts_with("convert-to-")) {
          --failDecisions;
          return answer(res, 503, {{"detail", "Try again shortly."}});
        }
        // The status changes when the action arrives and not when the test fills movedOn. The page
        // can thus open on the old status, offer its actions, and meet the new status when it
        // reads the quotation again after the 409.
        if (const auto moved = movedOn.find(id); moved != movedOn.end()) {
          record["status"] = moved->second;  // another device answered it first
          return answer(res, 409, {{"detail", "This quotation was changed on another device."}});
        }
        if (action == "accept/") {
          // A set, so the same key sent twice still counts as one acceptance, while a retry under
          // a new key would show up as a second.
          acceptances.insert(key);
          record["status"] = "accepted";
          return answer(res, 200, record);
        }
        if (action == "reject/") {
          rejections.push_back(json::parse(req.body));
          record["status"] = "rejected";
          return answer(res, 200, record);
        }
        if (action == "cancel/") {
          record["status"] = "cancelled";
          return answer(res, 200, record);
        }
        if (action == "mark-sent/") {
          record["status"] = "sent";
          // The warning goes into a copy. The stored record stays without it, so it is part of
          // this one answer and not of later reads.
          json sent = record;
          if (emailFails) sent["email_warning"] = "The e-mail to ann@example.com could not be sent.";
          return answer(res, 200, sent);
        }
        if (action == "convert-to-order/" || action == "convert-to-invoice/") {
          // A failed conversion returns before anything is stored: no order, no body and no change
          // of status. The quotation is still accepted when the page reads it again.
          if (failConversions > 0) {
            --failConversions;
            if (conversionStatus == 400) return answer(res, 400, {{"detail", "The customer owes too much for credit."}});
            return answer(res, conversionStatus, {{"detail", "Try again shortly."}});
          }
          // The server converts once per key; the same key answers the order it made.
          const auto [made, fresh] = orders.emplace(key, 500 + static_cast<int>(orders.size()));
          record["status"] = "converted";
          conversionBodies.push_back(json::parse(req.body));
          return answer(res, 201, {{"id", made->second}, {"order_number", "ORD-" + std::to_string(made->second)}});
        }
      }
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
    // Wraps the fixture's own transport, so that a test can have an answer dropped after the
    // server has done the work. ApiService has to be reset to the wrapper, since requests sent
    // through the inner transport would not pass it.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  // Ends the screen in the destructor's body, while the mutex and maps that the handler uses still
  // exist; members are destroyed after the body has run.
  ~QuoteDetailTest() override { endScreen(); }

  // Starts on a plain Home page, so that a quotation pushed on top has something to go back to.
  // The order page is a stub that shows the id it was given. ASSERT_TRUE needs a function that
  // returns void, so this cannot move into the constructor.
  void start() {
    startRouter({{.path = "/home", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "Home"}; }},
                 {.path = "/sales/quotations/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<QuoteDetailScreen>(QuoteDetailProps{.quotationId = std::stoll(s.param("id"))});
                  }},
                 {.path = "/sales/orders/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node { return ui::Text{.text = "Order page " + s.param("id")}; }}},
                "/home");
    tester.setWindowSize({1280, 1400});
    ASSERT_TRUE(waitFor(find::text("Home")));
  }
  // Waits for the text and then for the end of loading. Both are needed, because tests go on to
  // check that texts are absent, and a page still loading would pass such a check without having
  // decided what to offer.
  void open(std::int64_t id, const std::string& shows) {
    async::spawn(appRouter->push("/sales/quotations/" + std::to_string(id)), "quotation");
    ASSERT_TRUE(waitFor(find::text(shows))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !screen().loading(); }));
  }
  // The server holds the quotation, and its page is opened.
  void show(const json& record) {
    {
      // The inner block releases the mutex before the page opens. The page's read is answered by
      // the handler, which takes the same mutex, so holding it while waiting for the page would
      // block both.
      std::lock_guard lock(mutex);
      quotations[record["id"].get<int>()] = record;
    }
    start();
    open(record["id"].get<int>(), record["quotation_number"].get<std::string>());
  }
  // The server holds the quotation; `also` runs under the server's lock. Answers its id.
  int hold(const json& record, const std::function<void(int)>& also) {
    // The mutex is not recursive, so the callback must change the maps directly and not lock again
    // or call a helper that does.
    std::lock_guard lock(mutex);
    const int id = record["id"].get<int>();
    quotations[id] = record;
    also(id);
    return id;
  }
  // Looks the page up on each call, so after a pop and a new open it refers to the page now shown
  // and not to the closed one.
  QuoteDetailScreen& screen() { return tester.view<QuoteDetailScreen>(); }
  void press(const ui::testing::Finder& finder) {
    tester.tap(finder);
    pumpFor(std::chrono::milliseconds(50));
  }
  void goOffline() { ASSERT_TRUE(goOfflineOnceSettled()); }
  // Back online, the waiting writes are sent and their pass has settled the queue.
  void replayQueue() {
    goOnline();
    ASSERT_TRUE(pumpUntil([&] {
      // A pass is started when none is running, and again on later turns as long as rows remain.
      // The check keeps a second pass from being started beside one that is already sending the
      // same rows.
      if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
      return queued().empty();
    }));
    // The queue can be empty before the pass that emptied it has finished, so its end is awaited
    // separately. A reload after this call then finds no pass at work.
    ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); }));
  }
  std::vector<json> queued() { return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }
  void openConvert(const char* button, const std::string& amount) {
    press(find::text(button));
    ASSERT_TRUE(waitFor(find::key("convert-amount"))) << shownTexts();
    // Typing replaces what the field holds, as the refusal test below relies on when it corrects
    // 150 to 100.
    tester.enterText(find::key("convert-amount"), amount);
    pumpFor(std::chrono::milliseconds(50));
  }

  // Guards the fields below that the handler shares with the tests. The transport pointer at the
  // end is used on the test's side and is not part of this.
  std::mutex mutex;
  std::map<int, json> quotations;
  std::set<std::string> acceptances;
  std::map<std::string, int> orders;  // key → the order the conversion made
  std::vector<std::string> keys;      // of every action received, in order
  std::vector<json> conversionBodies;
  std::vector<json> rejections;
  std::map<int, std::string> movedOn;  // quotation → the status another device gave it: its actions answer 409
  int failDecisions = 0;  // the next decisions (not conversions) answer 503
  int failConversions = 0;
  // A 400 answers with the credit refusal, a definite no; another status answers with a general
  // message that leaves the outcome open.
  int conversionStatus = 503;  // of the conversions failed
  int failOrderReads = 0;
  bool emailFails = false;
  std::shared_ptr<testsupport::LosingTransport> losing;
};

TEST_F(QuoteDetailTest, EachStatusOffersItsActionsAndBanners) {
  struct Case {
    const char* name;
    json record;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  // All the action labels under test. Each case lists its expected actions among its shown texts,
  // and the loop at the end demands that the remaining labels are absent. The sent case names
  // Accept, Reject and Cancel, so the other five must not appear. A new action belongs in this
  // list, or its wrong appearance goes unnoticed.
  const std::string kinds[] = {"Send to customer", "Send product offer", "Cancel", "Accept", "Reject", "Convert to order",
                               "Convert to invoice", "Open customer order"};
  // The finder has to match a whole text: a banner such as \"Accepted — REF-9\" is on the page in
  // cases where the label Accept must be absent. The reference with spaces around it also shows
  // that the banner trims what it prints.
  std::vector<Case> cases{
      {"draft", quotation(1, "draft"), {"Send to customer", "Cancel", "Send link", "PDF"}, {}},
      {"draft product offer asked for online", quotation(2, "draft", {{"is_product_offer", true}, {"requested_online", true}}),
       {"Send product offer", "Cancel", "Offered products"}, {"Send link", "PDF", "Subtotal"}},
      {"sent product offer", quotation(3, "sent", {{"is_product_offer", true}, {"requested_online", true}}), {"Cancel", "Send link"},
       {}},
      {"sent", quotation(4, "sent"), {"Accept", "Reject", "Cancel", "Line items", "Valid until 2027-01-31"}, {}},
      {"accepted without a response", quotation(5, "accepted"), {"Convert to order", "Convert to invoice"}, {"Accepted"}},
      {"accepted with a reference only", quotation(6, "accepted", {{"response_reference", " REF-9 "}}),
       {"Accepted — REF-9", "Convert to order", "Convert to invoice"}, {}},
      {"accepted with channel and reference", quotation(7, "accepted", {{"response_channel_display", "Email"}, {"response_reference", "REF-9"}}),
       {"Accepted via Email — REF-9", "Convert to order", "Convert to invoice"}, {}},
      {"converted", quotation(8, "converted"), {"This quotation has already been converted."}, {}},
      {"rejected without detail", quotation(9, "rejected"), {"This quotation was rejected by the customer."}, {}},
      {"rejected with detail", quotation(10, "rejected", {{"response_channel_display", "Phone call"}, {"rejection_reason", "Too dear"}}),
       {"This quotation was rejected by the customer. Rejected via Phone call: Too dear"}, {}},
      {"cancelled", quotation(11, "cancelled"), {"This quotation was cancelled."}, {}},
      {"expired", quotation(12, "expired", {{"share_url", ""}}), {"This quotation has expired."}, {"Send link"}},
      {"unknown status", quotation(13, "archived"), {"archived"}, {}},
  };
  {
    std::lock_guard lock(mutex);
    for (const auto& c : cases) quotations[c.record["id"].get<int>()] = c.record;
  }
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.record["id"].get<int>(), c.record["quotation_number"].get<std::string>());
    for (const auto& text : c.shown) EXPECT_TRUE(tester.exists(find::text(text))) << text << ": " << shownTexts();
    for (const auto& text : c.absent) EXPECT_FALSE(tester.exists(find::text(text))) << text;
    for (const auto& kind : kinds) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), kind) != c.shown.end();
      EXPECT_EQ(tester.exists(find::text(kind)), expected) << kind;
    }
    // Back to Home before the next case, so that texts of the previous quotation cannot satisfy or
    // spoil its checks.
    ASSERT_TRUE(appRouter->pop());
    ASSERT_TRUE(waitFor(find::text("Home")));
  }
}

TEST_F(QuoteDetailTest, LinesComeFromItemsWhenItemsDataIsEmptyAndShowTheirQuantity) {
  {
    std::lock_guard lock(mutex);
    // An empty items_data sends the page to items. The two lines there use both spellings of the
    // fields, name and price against product_name and unit_price, and the second gives its numbers
    // as strings and has no line total.
    quotations[20] = quotation(20, "sent", {{"items_data", json::array()},
                                            {"items", json::array({{{"name", "Bricks"}, {"quantity", 2.5}, {"price", 4}, {"total", 10}},
                                                                   {{"product_name", "Sand"}, {"quantity", "2"}, {"unit_price", "3"}}})},
                                            {"discount", 5}, {"notes", "Deliver on Monday"}});
    // Here items_data is null and there is no items key at all, which has to end in the message
    // for an empty quotation and not in an error.
    quotations[21] = quotation(21, "draft", {{"items_data", nullptr}});
  }
  start();
  open(20, "QUO-20");
  EXPECT_TRUE(tester.exists(find::text("Bricks")));
  // A fractional quantity prints with two decimals and a whole one with none, so 2.5 becomes 2.50
  // while the string 2 stays 2.
  EXPECT_TRUE(tester.exists(find::text("2.50 × " + PriceFormatter::format(4))));
  EXPECT_TRUE(tester.exists(find::text("2 × " + PriceFormatter::format(3))));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(-5))));  // the discount as a deduction
  EXPECT_TRUE(tester.exists(find::text("Deliver on Monday")));
  // The record has notes but no terms, and a section without content shows no heading.
  EXPECT_FALSE(tester.exists(find::text("Terms")));
  ASSERT_TRUE(appRouter->pop());
  open(21, "QUO-21");
  EXPECT_TRUE(tester.exists(find::text("No line items on this quotation.")));
}

TEST_F(QuoteDetailTest, AConvertedProductOfferShowsTheCustomersSelectionAndOpensItsOrder) {
  {
    std::lock_guard lock(mutex);
    // The order id comes as a string, and the page must still read order 900 and open it. The one
    // failed read makes the selection show its own error with a retry, while the quotation itself
    // has loaded.
    quotations[30] = quotation(30, "converted", {{"is_product_offer", true}, {"converted_order", "900"}});
    failOrderReads = 1;
  }
  start();
  open(30, "QUO-30");
  ASSERT_TRUE(waitFor(find::text("Could not load the customer selection."))) << shownTexts();
  press(find::key("quotation-selection-retry"));
  ASSERT_TRUE(waitFor(find::text("Tea 250g"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Customer selection")));
  // The customer's selection prints 1.5 as it is, unlike the quotation lines, which would show
  // 1.50.
  EXPECT_TRUE(tester.exists(find::text("1.5 × " + PriceFormatter::format(30))));
  EXPECT_TRUE(tester.exists(find::text("Loose leaf")));
  EXPECT_TRUE(tester.exists(find::text("Order total")));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(65))));
  // A plain converted quotation shows this banner; for a converted offer the selection and the
  // link to its order stand in its place.
  EXPECT_FALSE(tester.exists(find::text("This quotation has already been converted.")));
  press(find::text("Open customer order"));
  EXPECT_TRUE(waitFor(find::text("Order page 900"))) << shownTexts();
}

TEST_F(QuoteDetailTest, AnAcceptanceMadeOfflineWaitsAndIsRecordedOnce) {
  {
    std::lock_guard lock(mutex);
    quotations[40] = quotation(40, "sent");
  }
  start();
  open(40, "QUO-40");  // read online, so a copy is kept for offline
  goOffline();
  press(find::text("Accept"));
  ASSERT_TRUE(waitFor(find::text("Accept quotation"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("How did the customer approve?")));
  tester.enterText(find::hint("e.g. forwarded email, WhatsApp message reference, or who you spoke with"), " Called Ann ");
  // The page behind the dialog has an Accept button of its own. The dialog's comes after it, so
  // the last match is the one that confirms.
  press(find::text("Accept").last());
  ASSERT_TRUE(waitFor(find::text("Quotation accepted — pending sync"))) << shownTexts();
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["path"], "/api/orders/quotations/40/accept/");
  // The typed reference is trimmed, and no channel is sent because none was chosen. The body is
  // compared whole, so an extra field would fail here.
  EXPECT_EQ(rows[0]["data"], (json{{"response_reference", "Called Ann"}}));
  // The queued acceptance does not change the status on the device, and while it waits the page offers no
  // second answer to the sent quotation (a rejection or cancellation the replay would have refused): it
  // says the change is pending, also when opened again.
  ASSERT_TRUE(waitFor(find::key("quotation-action-pending"))) << shownTexts();
  for (const char* offered : {"Accept", "Reject", "Cancel"}) EXPECT_FALSE(tester.exists(find::text(offered))) << offered;
  ASSERT_TRUE(appRouter->pop());
  open(40, "QUO-40");
  ASSERT_TRUE(waitFor(find::key("quotation-action-pending"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Reject")));

  replayQueue();
  // The test reads the quotation again itself, so that what follows reflects the status the server
  // gave it during the replay.
  ui::spawnFor(screen(), screen()._load(), "reload");
  ASSERT_TRUE(waitFor(find::text("Convert to order"))) << shownTexts();
  EXPECT_FALSE(screen().actionPending());
  std::lock_guard lock(mutex);
  ASSERT_EQ(acceptances.size(), 1u);
  // The id of the queued row is the idempotency key the server received. This link lets a row be
  // sent more than once and still count as one acceptance.
  EXPECT_EQ(*acceptances.begin(), rows[0]["id"].get<std::string>());
  EXPECT_FALSE(acceptances.begin()->empty());
}

// The lost answer leaves the server with an order that the device does not know of. The action is
// queued and the page has to withdraw both convert buttons, since a fresh press under a new key
// would make a second order.
TEST_F(QuoteDetailTest, AConversionWhoseAnswerWasLostCannotBePressedAgainAndMakesOneOrder) {
  show(quotation(50, "accepted"));
  openConvert("Convert to order", "40");
  losing->losesNext = 1;  // the server converts; its answer never arrives
  press(find::key("convert-submit"));
  ASSERT_TRUE(waitFor(find::text("Quotation converted to order — pending sync"))) << shownTexts();
  networkAvailable = false;  // no probe finds the server again before the checks below
  ASSERT_TRUE(pumpUntil([&] { return !screen().loading() && screen().conversionPending(); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("quotation-conversion-pending")));
  EXPECT_FALSE(tester.exists(find::text("Convert to order")));
  EXPECT_FALSE(tester.exists(find::text("Convert to invoice")));
  ASSERT_EQ(queued().size(), 1u);

  // Still pending when the page is opened again.
  ASSERT_TRUE(appRouter->pop());
  open(50, "QUO-50");
  EXPECT_TRUE(screen().conversionPending());
  EXPECT_FALSE(tester.exists(find::text("Convert to order")));

  replayQueue();
  ui::spawnFor(screen(), screen()._load(), "reload");
  ASSERT_TRUE(waitFor(find::text("This quotation has already been converted."))) << shownTexts();
  EXPECT_FALSE(screen().conversionPending());
  std::lock_guard lock(mutex);
  // The server saw two requests, the one whose answer was lost and the replay. Both carry the same
  // key, so the second finds order 500 already there and the map keeps one entry.
  EXPECT_EQ(orders.size(), 1u);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], keys[1]);
  // rfind with position 0 tests the start of the string, so the key has to begin with this prefix.
  EXPECT_EQ(keys[0].rfind("sales_quotation_conversion_", 0), 0u);
}

TEST_F(QuoteDetailTest, AFailedConversionIsSaidInItsDialogWhichKeepsWhatWasTypedAndItsKey) {
  struct Case {
    const char* name;
    int status;
    const char* said;
    bool readAgain;  // the outcome is unknown: the quotation is read again and the retry goes under the same key
  };
  const std::vector<Case> cases{
      {"a 5xx", 503, "It may have been recorded - check the list before trying again", true},
      {"a refusal", 400, "The customer owes too much for credit.", false},
  };
  start();
  int id = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Both cases share one server, so the keys and orders of the previous case are cleared;
      // otherwise the counts of two keys and one order would not hold the second time.
      std::lock_guard lock(mutex);
      quotations[id] = quotation(id, "accepted");
      failConversions = 1;
      conversionStatus = c.status;
      keys.clear();
      orders.clear();
    }
    const std::string path = "/api/orders/quotations/" + std::to_string(id) + "/";
    open(id, "QUO-" + std::to_string(id));
    openConvert("Convert to invoice", "40");
    tester.enterText(find::key("convert-notes"), "Half now");
    // Taken before the press. The conversion is posted to a longer path, so growth of this count
    // means that the quotation itself was read again. After the 503 it must grow, after the 400 it
    // must not.
    const std::size_t reads = server.requestsTo(path).size();
    press(find::key("convert-submit"));
    ASSERT_TRUE(waitFor(find::text(c.said).inside(find::key("convert-error")))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !screen().busy(); }));
    // The dialog stays (its entries go again, below), and the page holds no message of its own under it.
    EXPECT_EQ(tester.count(find::text(c.said)), 1u) << shownTexts();
    EXPECT_EQ(server.requestsTo(path).size() > reads, c.readAgain) << "whether the quotation was read again";
    // An answered failure is not queued, unlike the lost answer in the test above: the user has
    // been told and decides whether to send it again.
    EXPECT_TRUE(queued().empty());
    // Nothing is typed again before this press, so the notes and the 40 found in the body below
    // come from what the dialog kept.
    press(find::key("convert-submit"));
    ASSERT_TRUE(waitFor(find::text("Quotation converted to invoice"))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("convert-amount")); })) << "the dialog stayed after the conversion";
    {
      std::lock_guard lock(mutex);
      ASSERT_EQ(keys.size(), 2u);
      // The same key is required after the 503 alone, where the first attempt may have been
      // recorded. After a definite refusal the test leaves open which key the second attempt uses.
      if (c.readAgain) {
        EXPECT_EQ(keys[0], keys[1]);
      }
      EXPECT_EQ(orders.size(), 1u);
      EXPECT_EQ(conversionBodies.back()["notes"], "Half now");
      EXPECT_EQ(conversionBodies.back()["paid_amount"], 40.0);
    }
    ASSERT_TRUE(appRouter->pop());
    ++id;
  }
}

// The amount paid and the days are typed under the business's separators; the body carries plain numbers.
TEST(QuoteConvertDialog, TheAmountAndTheDaysReadUnderTheBusinessSeparators) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) {
      const std::string where = c.text + " under " + nameOf(convention);
      // The sample's value under the convention is empty when it does not read as a number there,
      // and then an error is expected. The high total keeps the limit out of the way; a sample
      // above 10,000 would fail for its size instead of its form.
      const auto errors = quote_detail::convertErrors({.amount = c.text}, 10'000);
      EXPECT_EQ(errors.amount.has_value(), !c.under(convention)) << where;
      if (c.under(convention)) {
        EXPECT_EQ(quote_detail::convertBody({.amount = c.text}).at("paid_amount"), json(*c.under(convention))) << where;
      }
    }
    for (const Case& c : wholeCases()) {
      const std::string where = c.text + " under " + nameOf(convention);
      // A valid amount of 0 and the invoice flag are fixed, so that the days are the one thing
      // that varies. For an order the days would not be checked at all.
      const quote_detail::ConvertInput input{.toInvoice = true, .amount = "0", .dueDays = c.text};
      EXPECT_EQ(quote_detail::convertErrors(input, 100).dueDays.has_value(), !c.under(convention)) << where;
      if (c.under(convention)) {
        EXPECT_EQ(quote_detail::convertBody(input).at("due_days"), json(static_cast<std::int64_t>(*c.under(convention)))) << where;
      }
    }
  }
}

// The amount may be anything from 0 to the total, both included: 100 passes and 100.01 does not.
// Blank input is told apart from input that does not read, and the two fields report their errors
// independently. The cases that leave the amount out also show that its default passes.
TEST(QuoteConvertDialog, TheFieldsAreBoundedAndTheBodyFollowsThem) {
  using quote_detail::ConvertInput;
  struct Case {
    const char* name;
    ConvertInput input;
    std::optional<std::string> amountError, daysError;
  };
  const std::string over = "No more than the quotation total of " + PriceFormatter::format(100);
  const std::vector<Case> cases{
      {"nothing paid", {.amount = "0"}, {}, {}},
      {"the whole total", {.amount = "100"}, {}, {}},
      {"a blank amount", {.amount = "  "}, "Required", {}},
      {"a negative amount", {.amount = "-5"}, "Enter a valid amount", {}},
      {"not a number", {.amount = "ten"}, "Enter a valid amount", {}},
      {"more than the total", {.amount = "100.01"}, over, {}},
      {"an order ignores the days", {.toInvoice = false, .dueDays = "2.5"}, {}, {}},
      {"whole days", {.toInvoice = true, .dueDays = " 45 "}, {}, {}},
      {"no days", {.toInvoice = true, .dueDays = "0"}, {}, {}},
      {"part of a day", {.toInvoice = true, .dueDays = "2.5"}, {}, "Enter a whole number of days"},
      {"negative days", {.toInvoice = true, .dueDays = "-1"}, {}, "Enter a whole number of days"},
      {"blank days", {.toInvoice = true, .dueDays = ""}, {}, "Required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto errors = quote_detail::convertErrors(c.input, 100);
    EXPECT_EQ(errors.amount, c.amountError);
    EXPECT_EQ(errors.dueDays, c.daysError);
  }
  // The spaces around the days and the notes are gone, and the amount and days arrive as numbers
  // and not as the typed strings.
  EXPECT_EQ(quote_detail::convertBody({.toInvoice = true, .amount = "12.5", .paymentMethod = "card", .dueDays = " 45 ", .notes = " Pay soon "}),
            json::parse(R"({"order_type":"service","payment_method":"card","paid_amount":12.5,"notes":"Pay soon","due_days":45})"));
  // An order's body has no days, whatever the hidden field holds.
  EXPECT_EQ(quote_detail::convertBody({.amount = "0", .dueDays = "2.5"}),
            json::parse(R"({"order_type":"service","payment_method":"cash","paid_amount":0.0,"notes":""})"));
  // The amount paid reads under the business's separators; what does not read there is refused.
  for (const auto convention : {typed_amounts::Convention::dotDecimal, typed_amounts::Convention::commaDecimal}) {
    const typed_amounts::ScopedConvention scoped(convention);
    for (const typed_amounts::Case& c : typed_amounts::decimalCases()) {
      SCOPED_TRACE(std::string(typed_amounts::nameOf(convention)) + " " + c.text);
      const auto amount = c.under(convention);
      // The total of 5000 is the limit here, so the samples must stay within it for the missing
      // error to mean that they were read.
      EXPECT_EQ(quote_detail::convertErrors({.amount = c.text}, 5000).amount,
                amount ? std::nullopt : std::optional<std::string>("Enter a valid amount"));
      if (amount) {
        EXPECT_EQ(quote_detail::convertBody({.amount = c.text})["paid_amount"], *amount);
      }
    }
  }
}

TEST_F(QuoteDetailTest, TheConvertDialogRefusesWhatItCannotSend) {
  show(quotation(70, "accepted"));
  // 150 is above the total of 100, and 2.5 is not a whole number of days. One press has to report
  // both, so the user can correct them together.
  openConvert("Convert to invoice", "150");
  EXPECT_TRUE(tester.exists(find::text("Amount paid now (0 for unpaid invoice)")));
  tester.enterText(find::key("convert-days"), "2.5");
  press(find::key("convert-submit"));
  EXPECT_TRUE(tester.exists(find::text("No more than the quotation total of " + PriceFormatter::format(100))));
  EXPECT_TRUE(tester.exists(find::text("Enter a whole number of days")));
  // The total itself is allowed, so this is the highest amount that goes through.
  tester.enterText(find::key("convert-amount"), "100");
  tester.enterText(find::key("convert-days"), "45");
  press(find::key("convert-submit"));
  ASSERT_TRUE(waitFor(find::text("Quotation converted to invoice"))) << shownTexts();
  std::lock_guard lock(mutex);
  // A single body shows that the refused press sent nothing to the server.
  ASSERT_EQ(conversionBodies.size(), 1u);
  EXPECT_EQ(conversionBodies[0],
            (json{{"order_type", "service"}, {"payment_method", "cash"}, {"paid_amount", 100.0}, {"notes", ""}, {"due_days", 45}}));
}

TEST_F(QuoteDetailTest, TheServersEmailWarningReplacesTheSuccessMessage) {
  {
    std::lock_guard lock(mutex);
    quotations[80] = quotation(80, "draft");
    emailFails = true;
  }
  start();
  open(80, "QUO-80");
  press(find::text("Send to customer"));
  // The server did mark the quotation as sent, so the warning comes with a successful answer. It
  // has to be shown instead of the success message, and the page still moves on to the actions of
  // a sent quotation.
  ASSERT_TRUE(waitFor(find::text("The e-mail to ann@example.com could not be sent."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Quotation marked as sent")));
  ASSERT_TRUE(waitFor(find::text("Accept")));  // reloaded: now sent
}

TEST_F(QuoteDetailTest, ARejectionNeedsItsReasonAndSendsWhatWasGiven) {
  show(quotation(90, "sent"));
  press(find::key("quotation-reject"));
  ASSERT_TRUE(waitFor(find::text("Reject quotation"))) << shownTexts();
  // Pressed with no reason typed: the dialog must stay open and say what is missing. The single
  // rejection counted at the end shows that this press was not sent.
  press(find::text("Reject").last());
  ASSERT_TRUE(waitFor(find::text("Reason is required"))) << shownTexts();
  tester.enterText(find::hint("Why is this quotation being rejected?"), " Too dear ");
  press(find::text("Reject").last());
  ASSERT_TRUE(waitFor(find::text("Quotation rejected"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("This quotation was rejected by the customer."))) << shownTexts();
  std::lock_guard lock(mutex);
  ASSERT_EQ(rejections.size(), 1u);
  EXPECT_EQ(rejections[0], (json{{"reason", "Too dear"}}));  // no channel chosen, no reference typed
}

// An action refused because another device moved the quotation on (a 409) says why and reads the quotation
// again: the page shows the status the server holds and that status's actions, from the action row and from
// behind the accept dialog.
TEST_F(QuoteDetailTest, AnActionRefusedBecauseAnotherDeviceMovedTheQuotationOnShowsWhereItStandsNow) {
  struct Case {
    const char* name;
    json record;
    std::string movedTo;
    std::function<void()> act;
    std::string shownAfter;
  };
  const std::vector<Case> cases{
      {"sent from the action row", quotation(110, "draft"), "cancelled", [&] { press(find::key("quotation-send")); },
       "This quotation was cancelled."},
      {"accepted from its dialog", quotation(111, "sent"), "rejected",
       [&] {
         press(find::key("quotation-accept"));
         ASSERT_TRUE(waitFor(find::text("Accept quotation"))) << shownTexts();
         press(find::text("Accept").last());
       },
       "This quotation was rejected by the customer."},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The status to come is set aside under the lock while the record keeps its old one, so the
    // page opens offering the action that is about to be refused.
    const int id = hold(c.record, [&](int held) { movedOn[held] = c.movedTo; });
    open(id, c.record["quotation_number"].get<std::string>());
    c.act();
    ASSERT_TRUE(waitFor(find::text("This quotation was changed on another device."))) << shownTexts();
    ASSERT_TRUE(waitFor(find::text(c.shownAfter))) << "the page still shows the quotation as it was: " << shownTexts();
    EXPECT_TRUE(queued().empty());
    // After a refusal the accept dialog may still be open over the page. Its Cancel button is the
    // last match, and the dialog has to be gone before the page can be popped.
    if (tester.exists(find::text("Accept quotation"))) {
      press(find::text("Cancel").last());
      ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Accept quotation")); }));
    }
    // Both target statuses, cancelled and rejected, have no actions, so the whole row must be gone
    // and not just the button that was pressed.
    EXPECT_FALSE(tester.exists(find::key("quotation-actions"))) << "the page still offers the old status's actions";
    ASSERT_TRUE(appRouter->pop());
    ASSERT_TRUE(waitFor(find::text("Home")));
  }
}

// A decision whose answer was a server failure may have been taken: pressed again, from the action row or its
// dialog, it goes under the key of its first press, and the server takes it once.
TEST_F(QuoteDetailTest, ADecisionPressedAgainAfterAServerFailureGoesUnderItsFirstKey) {
  struct Case {
    const char* name;
    json record;
    std::function<void()> press;
    std::string shownAfter;
  };
  // Serves the first press and the retry alike. The first time it opens the dialog, with a reason
  // if one is needed; on the retry the dialog is still open and it goes straight to the confirm
  // button. The button argument builds the key of the page's button, and its first letter chooses
  // the label in the dialog.
  const auto inDialog = [&](const char* title, const char* button, bool reason) {
    if (!tester.exists(find::text(title))) {
      press(find::key(std::string("quotation-") + button));
      ASSERT_TRUE(waitFor(find::text(title))) << shownTexts();
      if (reason) tester.enterText(find::hint("Why is this quotation being rejected?"), "Too dear");
    }
    press(find::text(button[0] == 'a' ? "Accept" : "Reject").last());
  };
  const std::vector<Case> cases{
      {"mark sent", quotation(120, "draft"), [&] { press(find::key("quotation-send")); }, "Quotation marked as sent"},
      {"cancel", quotation(121, "draft"), [&] { press(find::key("quotation-cancel")); }, "Quotation cancelled"},
      {"accept", quotation(122, "sent"), [&] { inDialog("Accept quotation", "accept", false); }, "Quotation accepted"},
      {"reject", quotation(123, "sent"), [&] { inDialog("Reject quotation", "reject", true); }, "Quotation rejected"},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The keys are cleared and one failure is set for each case, so the first press gets the 503
    // and the second goes through, leaving exactly two keys to compare.
    const int id = hold(c.record, [&](int) {
      keys.clear();
      failDecisions = 1;
    });
    open(id, c.record["quotation_number"].get<std::string>());
    c.press();
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
    // The page reads the quotation again after the failure. The retry waits until that is over, so
    // that the press meets a page ready to take it.
    ASSERT_TRUE(pumpUntil([&] { return !screen().busy() && !screen().loading(); }));
    c.press();
    ASSERT_TRUE(waitFor(find::text(c.shownAfter))) << shownTexts();
    {
      std::lock_guard lock(mutex);
      ASSERT_EQ(keys.size(), 2u);
      EXPECT_FALSE(keys[0].empty());
      EXPECT_EQ(keys[1], keys[0]) << "the retry went under a new key";
    }
    // As with conversions, an answered failure leaves nothing in the queue that could send the
    // decision a third time.
    EXPECT_TRUE(queued().empty());
    ASSERT_TRUE(appRouter->pop());
    ASSERT_TRUE(waitFor(find::text("Home")));
  }
}

TEST_F(QuoteDetailTest, AFailedLoadShowsItsErrorAndRetries) {
  start();
  // The server does not hold quotation 95 yet, so the read ends in its 404 and the page shows that
  // message with a retry. Once the record is stored, the retry alone has to bring the page up.
  async::spawn(appRouter->push("/sales/quotations/95"), "quotation");
  ASSERT_TRUE(waitFor(find::key("quotation-retry"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Not found.")));
  {
    std::lock_guard lock(mutex);
    quotations[95] = quotation(95, "cancelled");
  }
  press(find::key("quotation-retry"));
  ASSERT_TRUE(waitFor(find::text("This quotation was cancelled."))) << shownTexts();
}

// Back leaves the page whether it loaded or failed: to the page below, or to the sales operations when
// the quotation was opened directly.
TEST_F(QuoteDetailTest, BackLeavesThePageLoadedOrFailed) {
  start();
  async::spawn(appRouter->push("/sales/quotations/95"), "quotation");
  ASSERT_TRUE(waitFor(find::key("quotation-retry"))) << shownTexts();
  press(find::key("quotation-back"));
  ASSERT_TRUE(waitFor(find::text("Home"))) << shownTexts();
  {
    std::lock_guard lock(mutex);
    quotations[95] = quotation(95, "cancelled");
  }
  // Unlike the push above, go opens the quotation as the location itself with no Home page below
  // it, so back has nothing to return to and must lead to the sales operations.
  appRouter->go("/sales/quotations/95");
  ASSERT_TRUE(waitFor(find::text("This quotation was cancelled."))) << shownTexts();
  press(find::key("quotation-back"));
  ASSERT_TRUE(waitFor(find::text("page /sales/operations"))) << shownTexts();
}

TEST_F(QuoteDetailTest, CancellingOfflineWaitsToSync) {
  // Opened while online, so the page is loaded before the connection goes; the cancellation itself
  // is what has to wait.
  show(quotation(96, "draft"));
  goOffline();
  press(find::key("quotation-cancel"));
  ASSERT_TRUE(waitFor(find::text("Quotation cancelled — pending sync"))) << shownTexts();
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["path"], "/api/orders/quotations/96/cancel/");
  // The draft read again offers neither a second cancel nor a send of the quotation cancelled.
  ASSERT_TRUE(waitFor(find::key("quotation-action-pending"))) << shownTexts();
  // The status on the device is still draft, which would normally offer both actions. The waiting
  // row is what holds them back.
  EXPECT_FALSE(tester.exists(find::key("quotation-cancel")));
  EXPECT_FALSE(tester.exists(find::key("quotation-send")));
}

TEST_F(QuoteDetailTest, AQuotationMadeOnThisDeviceOffersNoActionUntilItSyncs) {
  start();
  goOffline();
  auto repository = providers().read(salesOperationsRepositoryProvider);
  const json saved = tester.loop().await(repository->createQuotation({{"customer_name", "Walk-in"}, {"status", "draft"}, {"total", 10}}));
  // A record made offline gets a negative id until the server gives it one. The actions need an id
  // the server knows, so the page asks for a sync first and offers neither sending nor the PDF.
  ASSERT_LT(saved["id"].get<std::int64_t>(), 0);
  open(saved["id"].get<std::int64_t>(), saved["quotation_number"].get<std::string>());
  EXPECT_TRUE(tester.exists(find::text("Sync this record before performing this action.")));
  EXPECT_FALSE(tester.exists(find::text("Send to customer")));
  EXPECT_FALSE(tester.exists(find::text("PDF")));
}

}  // namespace
