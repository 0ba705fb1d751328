// Opening and closing a session over a scripted server and a real local database, the close guard over
// the real sync queue, counted cash and its variance, and the Z report's figures and document (read back
// with poppler).
#include <gtest/gtest.h>

#include "cash/cash_fixture.hpp"
#include "core/utils/cash_count.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/printing/z_report.hpp"
#include "providers/current_session_provider.hpp"
#include "screens/shared/close_guard.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "support/pdf_text.hpp"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using net::Method;

// Runs the opening and closing of a session against answers scripted on http, and checks the
// returned session, the notifier's state and the status kept in the local database. An answer must
// be scripted before the call that asks for it, and a later script for the same request takes over
// from the earlier one. The close guard is fed through the real sync queue, so going offline or
// online decides whether its push empties that queue. The count, variance and Z report tests need
// no server and call plain functions on literal input.
const std::string kOpen = "/api/pos-sessions/sessions/open/";
const std::string kMine3 = "/api/pos-sessions/registers/3/current_session/";
const std::string kClose42 = "/api/pos-sessions/sessions/42/close/";

class SessionCloseTest : public CashTest {
 protected:
  // sessionId is json rather than an integer so that a test can also queue a sale whose session is
  // not a number. The insert is awaited, so the row is in the queue before the guard looks at it.
  void queueSale(const char* id, json sessionId) {
    json row{{"id", id}, {"action", "POST"}, {"path", "/api/orders/"}, {"entity_type", "order"},
             {"data", {{"session_id", sessionId}, {"total", 20}}}};
    loop.await(local().area<LocalSyncQueue>().addToSyncQueue(row));
  }
};

TEST_F(SessionCloseTest, OpeningContinuesTheCashiersSessionOrNeedsTheServer) {
  auto notifier = std::make_shared<CurrentSessionNotifier>(std::make_shared<POSSessionRepository>());
  // The cashier's open session on the register is continued; nothing is sent to the open endpoint.
  http->on(Method::get, kMine3, {{"mine", "true"}}).reply(200, session(42));
  EXPECT_EQ(loop.await(notifier->openSession(3, 50, "", 5))->id, 42);
  EXPECT_TRUE(http->requestsTo(kOpen).empty());

  // None: the open call with its body; 201 gives the new session, stored.
  http->on(Method::get, kMine3, {{"mine", "true"}}).reply(200, json::object());
  http->on(Method::post, kOpen).reply(201, session(43));
  EXPECT_EQ(loop.await(notifier->openSession(3, 50, "Morning", 5))->id, 43);
  // The 5 passed to openSession is not part of the body, and comparing whole objects makes any
  // extra key fail. The json library treats 50 and 50.0 as equal, so the number's written form is
  // not pinned here.
  EXPECT_EQ(json::parse(http->requestsTo(kOpen).back().body),
            json({{"register_id", 3}, {"opening_cash", 50.0}, {"notes", "Morning"}}));
  EXPECT_EQ(storedStatus(43), "open");

  // 409 while another device of the cashier opened it: that session.
  int reads = 0;
  // The first read answers an empty object, so the notifier goes on to the open call; the read
  // after the 409 finds session 44. The counter is captured by reference, so this handler must not
  // run once the test body has ended.
  http->on(Method::get, kMine3, {{"mine", "true"}}).handle([&reads](const net::Request&) {
    net::FakeAnswer answer;
    answer.body = (reads++ == 0 ? json::object() : session(44)).dump();
    answer.headers.set("Content-Type", "application/json");
    return answer;
  });
  http->on(Method::post, kOpen).reply(409, {{"detail", "Register already open."}});
  EXPECT_EQ(loop.await(notifier->openSession(3, 50, "", 5))->id, 44);

  // 409 without one: the server's message; another success status: the Part's own text.
  http->on(Method::get, kMine3, {{"mine", "true"}}).reply(200, json::object());
  // The 409 from the step before is still scripted, and now the read finds no session however
  // often it is asked, so the conflict cannot be resolved into a session.
  EXPECT_FALSE(loop.await(notifier->openSession(3, 50, "", 5)));
  EXPECT_EQ(notifier->state().error, "Register already open.");
  // A failed opening leaves no current session, even though the call before it returned 44.
  EXPECT_FALSE(notifier->state().session);
  // The body is a complete session, yet only 201 counts as opened, so the status alone decides.
  http->on(Method::post, kOpen).reply(200, session(45));
  EXPECT_FALSE(loop.await(notifier->openSession(3, 50, "", 5)));
  EXPECT_EQ(notifier->state().error, "Failed to open session");

  // Offline without a stored session of the cashier: refused with the reconnect text.
  offline();
  EXPECT_FALSE(loop.await(notifier->openSession(7, 50, "", 5)));
  // rfind with position 0 is a prefix test, which leaves the rest of the text free. value_or turns
  // a missing error into an empty string, which fails the check instead of throwing.
  EXPECT_EQ(notifier->state().error.value_or("").rfind("Opening a new POS session requires an internet connection.", 0), 0u);
  notifier.reset();
}

// An opening whose answer was lost may have opened the session: it says so, the device stays online, and
// the press again goes out under the same key.
TEST_F(SessionCloseTest, AnOpeningWhoseAnswerWasLostGoesAgainUnderItsKey) {
  auto notifier = std::make_shared<CurrentSessionNotifier>(std::make_shared<POSSessionRepository>());
  http->on(Method::get, kMine3, {{"mine", "true"}}).reply(200, json::object());
  // With a receive timeout the request may have reached the server, so neither success nor failure
  // can be reported.
  http->on(Method::post, kOpen).fail(net::FailureKind::receiveTimeout);
  EXPECT_FALSE(loop.await(notifier->openSession(3, 50, "Late", 5)));
  EXPECT_EQ(notifier->state().error, "It may have been recorded - check the list before trying again");
  // A slow answer must not switch the device to offline, or the next press would be refused before
  // it was sent.
  EXPECT_TRUE(connectivity().isConnected());

  http->on(Method::post, kOpen).reply(201, session(46));
  EXPECT_EQ(loop.await(notifier->openSession(3, 50, "Late", 5))->id, 46);
  const auto opens = http->requestsTo(kOpen);
  // Stops the test here if a request is missing, since the lines below index both entries.
  ASSERT_EQ(opens.size(), 2u);
  // Checked first because two absent headers would also compare equal on the next line.
  EXPECT_FALSE(opens[0].request.headers.get("X-Idempotency-Key").value_or("").empty());
  EXPECT_EQ(opens[1].request.headers.get("X-Idempotency-Key"), opens[0].request.headers.get("X-Idempotency-Key"));
  notifier.reset();
}

TEST_F(SessionCloseTest, ACloseIsRefusedWhileASaleIsQueuedAndGoesThroughAfterTheSync) {
  store(session(42));
  queueSale("sale_1", 42);
  queueSale("sale_other", 41);  // another session's sale does not count
  queueSale("sale_unknown", "x");  // one that names no readable session counts for every session

  // Out of reach: the push leaves both waiting.
  offline();
  // sale_1 and sale_unknown make the two; sale_other belongs to session 41 and is left out.
  EXPECT_EQ(loop.await(pendingSyncBlocker(42)),
            "This session has 2 sales or drawer entries waiting to sync. Reconnect and let sync finish before closing.");

  // Back online: one push sends them and the close may go on.
  online();
  http->on(Method::post, "/api/orders/").reply(201, {{"id", 900}});
  EXPECT_EQ(loop.await(pendingSyncBlocker(42)), std::nullopt);
  // Three and not two: the push sends the whole queue, session 41's sale included, not just the
  // rows that block this close.
  EXPECT_EQ(http->requestsTo("/api/orders/").size(), 3u);

  auto notifier = std::make_shared<CurrentSessionNotifier>(std::make_shared<POSSessionRepository>());
  http->on(Method::post, kClose42).reply(200, session(42, {{"status", "closing"}, {"closing_cash", 150}}));
  // The arguments are the notes, the session id, the counted cash and the idempotency key, in that
  // order.
  const auto closed = loop.await(notifier->closeSession("", 42, 150, "session-close-1"));
  ASSERT_TRUE(closed);
  EXPECT_TRUE(closed->isClosing());
  EXPECT_EQ(json::parse(http->requestsTo(kClose42).back().body), json({{"closing_cash", 150.0}, {"closing_notes", ""}}));
  EXPECT_EQ(http->requestsTo(kClose42).back().request.headers.get("X-Idempotency-Key"), "session-close-1");  // the form's key
  EXPECT_EQ(storedStatus(42), "closing");

  // A refused close keeps the session and records the message; another success status has its own text.
  http->on(Method::post, kClose42).reply(400, {{"detail", "Count the drawer first."}});
  EXPECT_FALSE(loop.await(notifier->closeSession("", 42, 150, "session-close-2")));
  EXPECT_EQ(notifier->state().error, "Count the drawer first.");
  EXPECT_TRUE(notifier->state().session);
  // Closing expects 200, so 201 is a failure here, the reverse of opening.
  http->on(Method::post, kClose42).reply(201, session(42));
  EXPECT_FALSE(loop.await(notifier->closeSession("", 42, 150, "session-close-3")));
  EXPECT_EQ(notifier->state().error, "Failed to close session");
  notifier.reset();
}

TEST_F(SessionCloseTest, RefusedEntriesAreReportedBeforeWaitingOnes) {
  queueSale("sale_1", 42);
  queueSale("sale_2", 42);
  // Sets the status directly, so one row is failed and the other still waiting without any server
  // answer.
  loop.await(local().area<LocalSyncQueue>().updateSyncStatus("sale_2", "failed"));
  offline();
  // Only the failed row is counted and the waiting one goes unmentioned, because a sync would not
  // clear the failed one.
  EXPECT_EQ(loop.await(pendingSyncBlocker(42)),
            "This session has 1 failed sale or drawer entry. Resolve it in Sync Issues before closing.");
  EXPECT_EQ(heldCartsWarning(1).rfind("1 held cart is still parked on this session.", 0), 0u);
  EXPECT_EQ(heldCartsWarning(3).rfind("3 held carts are still parked", 0), 0u);
}

TEST(CashCountTest, CountsAreReadInCentsWithTheBusinessSeparators) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> cents;
  };
  // The largest accepted count is 9999999999 cents, which needs more than 32 bits. A grouping
  // comma must be followed by exactly three digits, so "1,2345" and "12,34" are refused rather
  // than read with the comma dropped. At most two decimals are taken, and a separator with nothing
  // after it is refused. Outer spaces are ignored, inner ones are not.
  const std::vector<Case> standard{{"1,234.50", 123450}, {" 1234.5 ", 123450}, {"0", 0},         {"99999999.99", 9999999999},
                                   {"100000000", std::nullopt}, {"1,2345", std::nullopt}, {"12,34", std::nullopt},
                                   {"1234.567", std::nullopt},  {"-5", std::nullopt},     {"1 234", std::nullopt},
                                   {"MK 5", std::nullopt},      {"", std::nullopt},       {"1.", std::nullopt}};
  for (const auto& c : standard) EXPECT_EQ(parseCashCountCents(c.text), c.cents) << c.text;
  // A business writing "1.234,56": read as 1234.56, never as 123456.
  const NumberConvention comma{.decimal = ",", .grouping = "."};
  EXPECT_EQ(parseCashCountCents("1.234,56", comma), 123456);
  // A single decimal digit means tenths: ",5" is 50 cents, giving 123450 and not 123405.
  EXPECT_EQ(parseCashCountCents("1234,5", comma), 123450);
  // The same text is valid under the standard separators; here it gives no value instead of a
  // guess.
  EXPECT_EQ(parseCashCountCents("1,234.56", comma), std::nullopt);

  // One threshold for every amount: a cent either way is balanced, two cents count.
  EXPECT_EQ(classifyCashVariance(cashVarianceCents(100.01, 100.00)), CashVariance::balanced);
  EXPECT_EQ(classifyCashVariance(cashVarianceCents(50.01, 50.00)), CashVariance::balanced);
  EXPECT_EQ(classifyCashVariance(cashVarianceCents(99.99, 100.00)), CashVariance::balanced);
  // The counted amount comes first and the expected one second; swapping them would turn an
  // overage into a shortage.
  EXPECT_EQ(classifyCashVariance(cashVarianceCents(100.02, 100.00)), CashVariance::overage);
  EXPECT_EQ(classifyCashVariance(cashVarianceCents(99.98, 100.00)), CashVariance::shortage);
  EXPECT_EQ(classifyCashVariance(cashVarianceCents(100.004, 100.00)), CashVariance::balanced);
  EXPECT_EQ(zreport::varianceTone(0), zreport::Tone::success);
  EXPECT_EQ(zreport::varianceTone(0.005), zreport::Tone::success);
  // Too much cash is a warning while too little is a danger, so the tone depends on the sign as
  // well as the size.
  EXPECT_EQ(zreport::varianceTone(12), zreport::Tone::warning);
  EXPECT_EQ(zreport::varianceTone(-0.02), zreport::Tone::danger);
}

TEST(ZReportTest, FiguresAreFoundAtAnyDepthAndChannelsInTheReportsOrder) {
  // Parses into ordered_json, which keeps the keys as written; the order of keys in the report
  // matters to several cases below.
  const auto number = [](const char* text, std::vector<std::string> keys) {
    return zreport::reportNumber(ojson::parse(text), keys);
  };
  EXPECT_EQ(number(R"({"summary": {"total_sales": 12}})", {"total_sales"}), 12);
  // Key names match regardless of case, and a number written as a string is read.
  EXPECT_EQ(number(R"({"Total_Sales": "7.5"})", {"total_sales"}), 7.5);
  // A matching key with an unreadable value does not end the search, which goes on to the nested
  // 3.
  EXPECT_EQ(number(R"({"total_sales": "n/a", "x": {"total_sales": 3}})", {"total_sales"}), 3);
  // When both keys sit on one level, the one written first in the report wins, whatever the order
  // of the key list: 4 here, 9 in the next line.
  EXPECT_EQ(number(R"({"total_sales": 4, "gross_sales": 9})", {"gross_sales", "total_sales"}), 4);
  EXPECT_EQ(number(R"({"gross_sales": 9, "total_sales": 4})", {"total_sales", "gross_sales"}), 9);
  // Objects inside a list are not searched.
  EXPECT_EQ(number(R"({"list": [{"total_sales": 1}]})", {"total_sales"}), std::nullopt);
  // A level's own keys come before nested ones, so 2 is found although the inner object is written
  // first.
  EXPECT_EQ(number(R"({"inner": {"total_sales": 1}, "total_sales": 2})", {"total_sales"}), 2);

  using Breakdown = zreport::ChannelBreakdown;
  EXPECT_EQ(zreport::channelBreakdown(ojson::parse(R"({"sales_by_channel": {"online_store": {"total": 5}, "pharmacy": 0}})")),
            (Breakdown{{"online_store", 5}, {"pharmacy", 0}}));
  // In the list form a repeated channel takes the later amount but keeps its first place: pos is
  // 3, not the sum 4, and still precedes web. The entry without an amount is dropped.
  EXPECT_EQ(zreport::channelBreakdown(ojson::parse(
                R"({"data": {"order_sources": [{"channel": "pos", "amount": 1}, {"channel": "web", "amount": "2"},
                                               {"channel": "pos", "amount": 3}, {"name": "x"}]}})")),
            (Breakdown{{"pos", 3}, {"web", 2}}));
  EXPECT_TRUE(zreport::channelBreakdown(ojson::object()).empty());
  EXPECT_EQ(zreport::displayChannel("online_store"), "Online Store");
  EXPECT_EQ(zreport::displayChannel("  PHARMACY__desk "), "Pharmacy Desk");

  POSSession open = POSSession::fromJson(json{{"id", 1}, {"opened_at", "2024-05-01T08:00:00Z"}, {"status", "open"}});
  // An open session is measured up to the time passed in; the odd 30 seconds are cut, not rounded.
  EXPECT_EQ(zreport::duration(open, *parseIsoTimestamp("2024-05-01T10:05:30Z")), "2h 5m");
  POSSession quick = open;
  // The closing time takes precedence over the time passed in, which is 16 hours after the
  // opening, and 59 seconds do not make a minute.
  quick.closedAt = *parseIsoTimestamp("2024-05-01T08:00:59Z");
  EXPECT_EQ(zreport::duration(quick, *parseIsoTimestamp("2024-05-02T00:00:00Z")), "0h 0m");
}

using testsupport::pdfText;

TEST(ZReportTest, TheDocumentOpensInAnIndependentReaderWithTheSessionsFigures) {
  // Set before the document is built, because the expected texts include the currency prefix and
  // the separators.
  PriceFormatter::configure();
  // The cash figures agree: 100 opening plus 250.5 cash sales is 350.5 expected, and 351 counted
  // leaves 0.5 over. The total of 400 differs from the report's 1234.5, and the text must show the
  // report's figure.
  const POSSession session = POSSession::fromJson(json{{"id", 42},
                                                       {"session_number", "S-42"},
                                                       {"register_name", "Front"},
                                                       {"opened_by_name", "Ann"},
                                                       {"status", "closed"},
                                                       {"opened_at", "2024-05-01T08:00:00Z"},
                                                       {"closed_at", "2024-05-01T16:30:00Z"},
                                                       {"opening_cash", 100},
                                                       {"total_cash_sales", 250.5},
                                                       {"expected_cash", 350.5},
                                                       {"closing_cash", 351},
                                                       {"variance", 0.5},
                                                       {"total_sales", 400},
                                                       {"order_count", 9}});
  const ojson report = ojson::parse(R"({"total_sales": 1234.5, "sales_by_channel": {"online_store": 200}})");
  const auto channels = zreport::channelBreakdown(report);
  // The name is built from the session number, not from the id.
  EXPECT_EQ(zreport::fileName(session), "z-report-session-S-42.pdf");
  int pages = 0;
  const std::string text = pdfText(zreport::buildPdf(channels, report, session, currentTimestamp()), &pages);
  EXPECT_EQ(pages, 1);
  for (const char* expected : {"Z-REPORT", "Session #S-42", "Cashier: Ann", "Duration: 8h 30m", "Sales Summary",
                               "MK 1,234.50", "Sales by Channel / Vertical", "Online Store", "MK 200.00",
                               "Payment Breakdown", "MK 250.50", "Cash Reconciliation", "MK 350.50", "MK 351.00",
                               "+MK 0.50", "Closed: May 1, 2024"}) {
    // Prints the whole extracted text on failure, as a missing word may only have been split by
    // the layout.
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }

  // A long channel list flows onto further pages.
  ojson many = ojson::object();
  for (int i = 0; i < 120; ++i) many["sales_by_channel"]["channel_" + std::to_string(i)] = i;
  const std::string longText = pdfText(zreport::buildPdf(zreport::channelBreakdown(many), many, session, currentTimestamp()), &pages);
  EXPECT_GT(pages, 1);
  // The last channel and the section after the list must both be present, so extra pages may not
  // cut anything off.
  EXPECT_NE(longText.find("Channel 119"), std::string::npos);
  EXPECT_NE(longText.find("Cash Reconciliation"), std::string::npos);
}

}  // namespace
