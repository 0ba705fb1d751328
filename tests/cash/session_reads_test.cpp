// The session reads over a scripted server and a real local database: statuses decide, the stored copy
// serves offline merged with this device's sales, and the missing endpoint is skipped for 30 minutes.
#include <gtest/gtest.h>

#include "cash/cash_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

const std::string kCurrent3 = "/api/pos-sessions/registers/3/current_session/";
const std::string kMine = "/api/pos-sessions/sessions/current/";
const std::string kSession42 = "/api/pos-sessions/sessions/42/";

class SessionReadsTest : public CashTest {};

TEST_F(SessionReadsTest, OfflineTheStoredSessionCarriesThisDevicesSales) {
  // The stored figures (50 from 2 orders) are below those of the four orders that follow, so the
  // result shows which side the merge picks.
  store(session(42, {{"total_sales", 50}, {"order_count", 2}}));
  // Three cash orders and one by card, 20 each: 60 in cash, 20 by card, 80 in all.
  std::vector<json> orders{order(1, 42, 20), order(2, 42, 20), order(3, 42, 20, "card"), order(4, 42, 20)};
  loop.await(local().area<LocalSalesDocuments>().insertOrderModels(orders));
  offline();
  const auto merged = loop.await(repository.getCurrentSession(3));
  ASSERT_TRUE(merged);
  // The larger side is taken, not the sum: the device's 80 against the stored 50 gives 80, not
  // 130. The count follows the same rule, 4 against 2.
  EXPECT_EQ(merged->totalSales, 80);
  EXPECT_EQ(merged->orderCount, 4);
  EXPECT_EQ(merged->totalCashSales, 60);
  EXPECT_EQ(merged->totalCardSales, 20);
  EXPECT_EQ(merged->netSales, 80);
  // A device known to be offline does not even try the server.
  EXPECT_TRUE(http->requestsTo(kCurrent3).empty());
  // Only the register's sessions, and of the cashier when one is named.
  EXPECT_FALSE(loop.await(repository.getCurrentSession(4)));
  // The stored session was opened by cashier 5, so naming cashier 6 finds nothing, although the
  // register matches.
  EXPECT_FALSE(loop.await(repository.getCurrentSession(3, 6)));
  EXPECT_TRUE(loop.await(repository.getCurrentSession(3, 5)));

  // No answer at all: the same stored copy, and the device is marked offline.
  online();
  // This time the device believes it is online, so the request is made and has to fail before the
  // stored copy is used.
  http->on(Method::get, kCurrent3).fail(net::FailureKind::connectionError);
  EXPECT_EQ(loop.await(repository.getCurrentSession(3))->totalSales, 80);
  EXPECT_FALSE(connectivity().isConnected());
}

TEST_F(SessionReadsTest, TheMergeTakesTheLargerFiguresAndLeavesEndedSessionsAlone) {
  // Among the figures are a tax sent as text and a discount that is no number. Neither may upset
  // the merge of the others.
  const json summary{{"order_count", 1},     {"total_sales", 80},  {"total_cash_sales", 80}, {"cash_in", 10},
                     {"cash_out", 5},        {"total_tax", "3"},   {"total_discounts", "x"}};
  const auto base = POSSession::fromJson(session(42, {{"total_cash_sales", 50}, {"expected_cash", 120}, {"total_tax", 4}}));
  const auto merged = POSSessionRepository::_mergeLocalSummary(base, summary);
  EXPECT_EQ(merged.totalCashSales, 80);
  // The expected cash is worked out afresh from the opening cash and the merged cash sales, then
  // compared with the server's 120; the larger one stays.
  EXPECT_EQ(merged.expectedCash, 185);  // 100 + 80 + 10 - 5
  EXPECT_EQ(merged.totalTax, 4);        // the server's on a larger value
  // The summary knows of 1 order and the server of 2, so a device that has seen fewer sales cannot
  // lower the count.
  EXPECT_EQ(merged.orderCount, 2);
  EXPECT_EQ(merged.refundCount, base.refundCount);
  // A copy, because `base` is needed unchanged for the comparison with the empty summary below.
  auto higher = base;
  higher.expectedCash = 200;
  // The same sum gives 185, which is less than the server's 200, so the server's figure stays.
  EXPECT_EQ(POSSessionRepository::_mergeLocalSummary(higher, summary).expectedCash, 200);
  // A summary without sales must leave the session equal in all its fields, with no figure worked
  // out anew.
  EXPECT_EQ(POSSessionRepository::_mergeLocalSummary(base, json{{"order_count", 0}, {"total_sales", 0}}), base);

  // A text that spells no number stops the search at 0.
  EXPECT_EQ(POSSessionRepository::_summaryInt(json{{"order_count", "many"}, {"transaction_count", 7}},
                                              {"order_count", "transaction_count"}),
            0);
  // A null counts as absent and the next key is tried, while a fraction is cut off rather than
  // rounded: 7.9 gives 7.
  EXPECT_EQ(POSSessionRepository::_summaryInt(json{{"order_count", nullptr}, {"transaction_count", 7.9}},
                                              {"order_count", "transaction_count"}),
            7);

  // Closing sessions are not merged; paused ones are.
  loop.await(local().area<LocalSalesDocuments>().insertOrderModels(std::vector<json>{order(1, 42, 500)}));
  const auto closing = POSSession::fromJson(session(42, {{"status", "closing"}}));
  // The local order of 500 is there to be merged, so getting an equal session back proves that the
  // status alone prevented it.
  EXPECT_EQ(loop.await(repository._withLocalSalesSummary(closing)), closing);
  const auto paused = POSSession::fromJson(session(42, {{"status", "paused"}}));
  EXPECT_EQ(loop.await(repository._withLocalSalesSummary(paused)).totalSales, 500);
}

TEST_F(SessionReadsTest, ARegistersCurrentSessionByStatus) {
  // An open session of the same register is stored first. The server's empty object then means
  // that no session is open, and this stored one must be closed to match.
  store(session(41));
  http->on(Method::get, kCurrent3).reply(200, json::object());
  EXPECT_FALSE(loop.await(repository.getCurrentSession(3)));
  EXPECT_EQ(storedStatus(41), "closed");

  // Another cashier's session with `mineOnly`: the assembled text; without it the session is stored.
  http->on(Method::get, kCurrent3, {{"mine", "true"}})
      .reply(200, session(42, {{"opened_by", 7}}))
      .reply(200, session(43, {{"opened_by", 7}, {"register_name", ""}, {"opened_by_name", ""}}));
  try {
    // Cashier 5 asks for a session of their own, but the server's was opened by 7. The exception
    // is caught by its type because both the type and the text matter.
    loop.await(repository.getCurrentSession(3, 5, true));
    ADD_FAILURE() << "no failure";
  } catch (const RegisterOccupiedException& error) {
    EXPECT_STREQ(error.what(), "Register Front is already open by Ann.");
  }
  // With both names empty the text falls back to the register's number and to "another cashier",
  // so no gap is left in the sentence.
  EXPECT_EQ(failureOf(repository.getCurrentSession(3, 5, true)), "Register 3 is already open by another cashier.");
  // A session that was refused is not written to the database, where a later offline read could
  // pick it up.
  EXPECT_EQ(storedStatus(42), "(none)");
  http->on(Method::get, kCurrent3).reply(200, session(44, {{"opened_by", 7}}));
  // Online and without `mineOnly`, naming cashier 5 does not filter out a session opened by 7.
  // Compare the offline read, where the named cashier does restrict the result.
  EXPECT_EQ(loop.await(repository.getCurrentSession(3, 5))->id, 44);
  EXPECT_EQ(storedStatus(44), "open");

  // Refusals: 403 and 409 are an occupied register, 404 none, others the server's message; the words of
  // a message decide nothing.
  http->on(Method::get, kCurrent3)
      .reply(409, {{"detail", "Held by Bo"}})
      .reply(403, json::object())
      .reply(404, {{"detail", "Register is already open"}})
      .reply(500, {{"detail", "Register is already open by another cashier."}});
  EXPECT_THROW(
      {
        try {
          loop.await(repository.getCurrentSession(3));
        } catch (const RegisterOccupiedException& error) {
          EXPECT_STREQ(error.what(), "Held by Bo");
          // Rethrown so that the outer check still sees the type, after the text has been compared
          // here.
          throw;
        }
      },
      RegisterOccupiedException);
  // An empty body has no message to show, so the occupied register gets its fixed text.
  EXPECT_EQ(failureOf(repository.getCurrentSession(3)), "This register is already open by another cashier.");
  // The 404 says "already open" in its text and still means no session: the status decides.
  EXPECT_FALSE(loop.await(repository.getCurrentSession(3)));
  try {
    loop.await(repository.getCurrentSession(3));
    // The narrower handler stands before the general one, so an occupied register is reported as
    // the wrong kind of failure instead of being accepted for its text.
    ADD_FAILURE() << "no failure";
  } catch (const RegisterOccupiedException&) {
    ADD_FAILURE() << "a 500 is no occupied register";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Register is already open by another cashier.");
  }
}

TEST_F(SessionReadsTest, TheCashiersCurrentSessionAndTheMissingEndpoint) {
  // The replies are used up in order, one per request. Calls that skip the endpoint take none, so
  // the fifth reply waits until the pause is over.
  http->on(Method::get, kMine)
      .reply(200, session(42, {{"opened_by", 7}}))
      .reply(200, session(42))
      .reply(404, {{"detail", "No OPEN Session for this user"}})
      .reply(404, {{"detail", "Not found."}})
      .reply(200, json::object());
  // The server's answer is checked against the cashier: a session opened by 7 is none of cashier
  // 5's.
  EXPECT_FALSE(loop.await(repository.getCurrentUserSession(5)));
  EXPECT_EQ(loop.await(repository.getCurrentUserSession(5))->id, 42);
  EXPECT_EQ(storedStatus(42), "open");
  // A 404 that speaks of no open session, in whatever case, is an ordinary "none". Here the words
  // do matter, because they separate it from an endpoint that does not exist.
  EXPECT_FALSE(loop.await(repository.getCurrentUserSession(5)));
  EXPECT_FALSE(POSSessionRepository::_shouldSkipCurrentUserSessionEndpoint());
  // Any other 404 is taken as a missing endpoint. It throws instead of returning nothing, so the
  // caller cannot mistake it for "no session", and the pause starts here.
  EXPECT_THROW(loop.await(repository.getCurrentUserSession(5)), CurrentSessionLookupUnavailableException);
  EXPECT_EQ(reads(kMine), 4u);

  loop.advance(std::chrono::minutes(10));
  online();
  // Within the pause the same failure comes back without a request, as the unchanged count of 4
  // shows.
  EXPECT_EQ(failureOf(repository.getCurrentUserSession(5)), CurrentSessionLookupUnavailableException::kMessage);
  EXPECT_EQ(reads(kMine), 4u);
  // 10 and 21 minutes make 31, just past the 30. The endpoint is asked again and its empty object
  // means no session.
  loop.advance(std::chrono::minutes(21));
  online();
  EXPECT_FALSE(loop.await(repository.getCurrentUserSession(5)));
  EXPECT_EQ(reads(kMine), 5u);

  // No answer: the newest stored open session, when this cashier opened it.
  http->on(Method::get, kMine).fail(net::FailureKind::receiveTimeout).fail(net::FailureKind::receiveTimeout);
  // Session 42 was stored by the second call of this test, so the timeout can fall back on it.
  EXPECT_EQ(loop.await(repository.getCurrentUserSession(5))->id, 42);
  online();
  // The newest open session belongs to cashier 5. For cashier 6 it is not offered, even though
  // nothing else is known.
  EXPECT_FALSE(loop.await(repository.getCurrentUserSession(6)));
}

TEST_F(SessionReadsTest, OneSessionAndItsFreshCopy) {
  store(session(42, {{"total_sales", 10}}));
  http->on(Method::get, kSession42)
      .reply(200, session(42, {{"total_sales", 70}}))
      .fail(net::FailureKind::connectionError)
      .reply(204, nullptr)
      .reply(400, {{"detail", "Bad session"}});
  // The stored copy held 10; this answer also overwrites it, which is what the next line relies
  // on.
  EXPECT_EQ(loop.await(repository.getSession(42)).totalSales, 70);
  EXPECT_EQ(loop.await(repository.getSession(42)).totalSales, 70);  // the stored copy, unmerged
  online();
  // A 204 brings no session and counts as not found, while the 400 after it passes on the server's
  // own message.
  EXPECT_EQ(failureOf(repository.getSession(42)), "Session not found");
  EXPECT_EQ(failureOf(repository.getSession(42)), "Bad session");

  http->on(Method::get, kSession42).reply(204, nullptr).reply(404, {{"detail", "Not found."}});
  // Unlike `getSession`, the refresh names the session's number in its message when the answer
  // holds nothing usable.
  EXPECT_EQ(failureOf(repository.refreshSessionFromServer(42)), "Could not read session 42");
  // The 404 has its own exception type, and it also closes the stored copy. Otherwise the device
  // would go on treating a vanished session as open.
  EXPECT_THROW(loop.await(repository.refreshSessionFromServer(42)), SessionGoneException);
  EXPECT_EQ(storedStatus(42), "closed");
}

TEST_F(SessionReadsTest, VoidingAndMessages) {
  http->on(Method::post, "/api/pos-sessions/sessions/42/void/")
      .reply(200, session(42, {{"status", "voided"}}))
      .reply(400, {{"error", "Session has orders"}});
  EXPECT_EQ(loop.await(repository.voidSession(42)).status, "voided");
  // No reason was passed, so the default one is sent in its place.
  EXPECT_EQ(json::parse(http->requestsTo("/api/pos-sessions/sessions/42/void/").front().body),
            (json{{"reason", "Voided - no orders"}}));
  EXPECT_EQ(storedStatus(42), "voided");
  EXPECT_EQ(failureOf(repository.voidSession(42)), "Session has orders");

  // When the detail is a list, its first entry becomes the message.
  EXPECT_EQ(POSSessionRepository::_responseMessage(json{{"detail", {"First", "Second"}}}, "x"), "First");
  // Text made up of blanks counts as no message at all, so the fallback is used.
  EXPECT_EQ(POSSessionRepository::_responseMessage(json("  "), "Fallback"), "Fallback");
  EXPECT_EQ(POSSessionRepository::_responseMessage(json{{"other", 1}}, "Fallback"), "Fallback");
  // An HTML page is reduced to its title, with inner tags removed and runs of blanks and line
  // breaks turned into single spaces.
  EXPECT_EQ(POSSessionRepository::_cleanExternalMessage(
                "<!DOCTYPE html><html><head><title> 502 <b>Bad</b>\n  Gateway </title></head></html>"),
            "502 Bad Gateway");
  // Without a title nothing from the page is shown, not even its paragraph; a fixed sentence takes
  // its place.
  EXPECT_EQ(POSSessionRepository::_cleanExternalMessage("<html><body><p>oops</p></body></html>"),
            "MRA EIS returned a server error page.");
  const std::string longText(1500, 'a');
  // The limit is 1200 characters of text and the dots come on top, so the result is 1203 long.
  EXPECT_EQ(POSSessionRepository::_cleanExternalMessage(longText), std::string(1200, 'a') + "...");
  EXPECT_EQ(POSSessionRepository::_cleanExternalMessage(" a \n\t b "), "a b");
}

}  // namespace
