// The session history and the manager's close actions over a scripted server and a real local database:
// pages and their end, the approval of a "closing" session with a reason, the force close, the strict
// reconciliation record, and the orders of a session online and from the device.
#include <gtest/gtest.h>

#include "providers/pos_session_providers.hpp"
#include "cash_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

constexpr const char* kSessions = "/api/pos-sessions/sessions/";
constexpr const char* kOrders42 = "/api/pos-sessions/sessions/42/orders/";


// Money comes as text in some fields ("95.00") and as a number in others (100), so a successful
// read also proves that both forms are accepted. Keys in `extra` replace the defaults, which is
// how the strict test spoils one field at a time.
json reconciliation(json extra = json::object()) {
  json value{{"session", 42},         {"closing_cash", "95.00"}, {"expected_cash", 100},
             {"variance", -5},        {"gross_sales", "120.5"},  {"created_at", "2024-05-01T10:00:00Z"},
             {"updated_at", "2024-05-01T10:00:00Z"}};
  value.update(extra);
  return value;
}

class SessionHistoryTest : public CashTest {
 protected:
  // Ids run from `from` upwards, so `page(21, 3)` holds 21, 22 and 23. The answer carries no link
  // to a next page: the number of rows is all the notifier has to judge the end by.
  static json page(int from, int count) {
    json results = json::array();
    for (int i = 0; i < count; ++i) results.push_back(session(from + i, {{"status", "closed"}}));
    return json{{"results", results}};
  }
  // The notifier works through its own repository, not the fixture's `repository`. Both end in the
  // same local database, which is why `storedStatus` sees what the notifier's actions store.
  std::shared_ptr<SessionsNotifier> notifier = std::make_shared<SessionsNotifier>(std::make_shared<POSSessionRepository>());
};

TEST_F(SessionHistoryTest, PagesAppendUntilAShortPageAndARefreshStartsAgain) {
  http->on(Method::get, kSessions, {{"page", "1"}}).reply(200, page(1, 20));
  http->on(Method::get, kSessions, {{"page", "2"}}).reply(200, page(21, 3));
  loop.await(notifier->loadSessions());
  EXPECT_TRUE(notifier->state().hasMore);
  // `currentPage` is the page to be asked for next, not the one last read: after page 1 it is
  // already 2.
  EXPECT_EQ(notifier->state().currentPage, 2);
  loop.await(notifier->loadSessions());
  // 20 rows of page 1 and 3 of page 2. The second page is appended, and being shorter than 20 it
  // ends the list.
  EXPECT_EQ(notifier->state().sessions.size(), 23u);
  EXPECT_FALSE(notifier->state().hasMore);
  loop.await(notifier->loadSessions());  // no more pages: nothing is asked
  EXPECT_EQ(http->requestsTo(kSessions).size(), 2u);
  // The argument asks for a refresh: it gets past the finished list, starts again at page 1 and
  // replaces the 23 rows with 20 instead of adding to them.
  loop.await(notifier->loadSessions(true));
  EXPECT_EQ(notifier->state().sessions.size(), 20u);
  EXPECT_TRUE(notifier->state().hasMore);

  // A failed page keeps the list; another status than 200 has its own text.
  http->on(Method::get, kSessions, {{"page", "2"}}).reply(202, page(21, 1));
  // The 202 carries a well-formed page, yet its row is not added: the status is checked before the
  // body is looked at, and the 20 rows already listed stay.
  loop.await(notifier->loadSessions());
  EXPECT_EQ(notifier->state().error, "Failed to load sessions");
  EXPECT_EQ(notifier->state().sessions.size(), 20u);
}

TEST_F(SessionHistoryTest, AManagerApprovesAClosingSessionWithAReason) {
  http->on(Method::get, kSessions).reply(200, json{{"results", {session(42, {{"status", "closing"}})}}});
  loop.await(notifier->loadSessions());
  http->on(Method::get, "/api/pos-sessions/sessions/42/reconciliation/").reply(200, reconciliation());
  const CashReconciliation r = loop.await(repository.getReconciliation(42));
  EXPECT_DOUBLE_EQ(r.closingCash, 95);
  EXPECT_DOUBLE_EQ(r.grossSales, 120.5);
  // The flag holds although the variance is -5. The record above names no such field, so the flag
  // is not worked out from the counted and expected cash.
  EXPECT_TRUE(r.isBalanced);

  http->on(Method::post, "/api/pos-sessions/sessions/42/approve_close/")
      .reply(200, {{"session", session(42, {{"status", "closed"}, {"status_display", "Closed"}, {"approved_by", 9}})}});
  // The figures are passed as numbers and sent as text with two decimals, so 95 becomes "95.00"
  // and 100 becomes "100.00".
  EXPECT_TRUE(loop.await(notifier->approveClose(42, "Counted twice", r.closingCash, r.expectedCash)));
  const auto sent = http->requestsTo("/api/pos-sessions/sessions/42/approve_close/");
  ASSERT_EQ(sent.size(), 1u);
  // The whole body is compared, so an additional field would fail the test as surely as a missing
  // one.
  EXPECT_EQ(json::parse(sent[0].body), (json{{"variance_approved", true},
                                             {"reviewed_closing_cash", "95.00"},
                                             {"reviewed_expected_cash", "100.00"},
                                             {"variance_reason", "Counted twice"}}));
  // The session in the answer replaces both copies, the listed one and the one in the local
  // database.
  EXPECT_EQ(notifier->state().sessions[0].status, "closed");
  EXPECT_EQ(storedStatus(42), "closed");

  // An answer without a session closes the listed copy.
  http->on(Method::get, kSessions).reply(200, json{{"results", {session(43, {{"status", "closing"}})}}});
  // The refresh is needed because the list still holds session 42; after it, `sessions[0]` is
  // session 43.
  loop.await(notifier->loadSessions(true));
  http->on(Method::post, "/api/pos-sessions/sessions/43/approve_close/").reply(200, json::object());
  // The notifier accepts an empty reason and leaves the field out of the body. Insisting on a
  // reason is the work of the approval dialog, not of this layer.
  EXPECT_TRUE(loop.await(notifier->approveClose(43, "", 100, 100)));
  EXPECT_EQ(notifier->state().sessions[0].statusDisplay, "Closed");
  EXPECT_FALSE(json::parse(http->requestsTo("/api/pos-sessions/sessions/43/approve_close/")[0].body).contains("variance_reason"));
}

TEST_F(SessionHistoryTest, TheReconciliationIsReadStrictly) {
  // A null date, a count sent as text and a date that cannot be parsed are each refused. Text is
  // fine for money ("95.00" above) but not for `order_count`, so the tolerance is decided per
  // field.
  for (const json& bad : {reconciliation({{"created_at", nullptr}}), reconciliation({{"order_count", "3"}}),
                          reconciliation({{"created_at", "yesterday"}})}) {
    http->on(Method::get, "/api/pos-sessions/sessions/42/reconciliation/").reply(200, bad);
    EXPECT_EQ(failureOf(repository.getReconciliation(42)), "The server returned an invalid response. Please try again.") << bad.dump();
  }
  // The body is a valid record this time. Only the status is wrong, and it leads to a different
  // message from that of a malformed body.
  http->on(Method::get, "/api/pos-sessions/sessions/42/reconciliation/").reply(204, reconciliation());
  EXPECT_EQ(failureOf(repository.getReconciliation(42)), "Failed to load reconciliation");
}

TEST_F(SessionHistoryTest, AForceCloseSendsOnlyWhatWasGivenAndReplacesTheListedSession) {
  http->on(Method::get, kSessions).reply(200, json{{"results", {session(42)}}});
  loop.await(notifier->loadSessions());
  const std::string path = "/api/pos-sessions/sessions/42/force-close/";
  // Unlike the approval, this endpoint answers with the bare session, not wrapped in a "session"
  // key. Its `closing_cash` of 80 differs from the 80.5 sent, so the two directions cannot be
  // confused.
  http->on(Method::post, path).reply(200, session(42, {{"status", "closed"}, {"closing_cash", 80}}));
  const auto closed = loop.await(notifier->forceCloseSession(80.5, "Stale", 42));
  ASSERT_TRUE(closed);
  EXPECT_EQ(json::parse(http->requestsTo(path)[0].body), (json{{"closing_cash", 80.5}, {"reason", "Stale"}}));
  EXPECT_EQ(notifier->state().sessions[0].status, "closed");
  // No count and an empty reason are both left out, which leaves an empty object rather than null
  // or "" values.
  loop.await(notifier->forceCloseSession(std::nullopt, "", 42));
  EXPECT_EQ(json::parse(http->requestsTo(path)[1].body), json::object());

  // A 201 with a complete session still counts as a failure. The call then yields nothing instead
  // of throwing, and the text is left in the notifier's state.
  http->on(Method::post, path).reply(201, session(42));
  EXPECT_FALSE(loop.await(notifier->forceCloseSession(std::nullopt, "", 42)));
  EXPECT_EQ(notifier->state().error, "Failed to force-close session");
}

TEST_F(SessionHistoryTest, SessionOrdersFromTheServerAndFromTheDevice) {
  // The row mixes loose forms: a total as text, and a void flag in capitals with a trailing space
  // that must still read as true. The nested order totals 20 while the row says "12.50", and the
  // row's figure is the one that counts.
  const json row{{"id", 1}, {"order_details", order(7, 42, 20)}, {"order_total", "12.50"}, {"is_void", "TRUE "},
                 {"payment_method_label", "ignored"}};
  http->on(Method::get, kOrders42).reply(200, {{"orders", {row}}, {"session", session(42, {{"total_sales", 999}})}});
  const SessionOrdersSnapshot online = loop.await(repository.getSessionOrders(42));
  ASSERT_EQ(online.orders.size(), 1u);
  EXPECT_DOUBLE_EQ(online.orders[0].orderTotal, 12.5);
  EXPECT_TRUE(online.orders[0].isVoid);
  // A label sent directly on the row is not taken over.
  EXPECT_EQ(online.orders[0].paymentMethodLabel, "");
  ASSERT_TRUE(online.session);
  EXPECT_DOUBLE_EQ(online.session->totalSales, 999);
  EXPECT_FALSE(online.isOffline);

  struct Bad {
    int status;
    json body;
    std::string message;
  };
  // From top to bottom: an object without "orders", a status other than 200, a row that is no
  // object, and a row whose order details are no object. Each is reported by the first check it
  // fails, so the texts tell the stages apart.
  for (const Bad& bad : std::vector<Bad>{{200, {{"session", session(42)}}, "The server returned an invalid session orders response."},
                                         {201, json::array(), "The server returned an invalid session orders response."},
                                         {200, json::array({3}), "The server returned an invalid session order."},
                                         {200, json::array({{{"order_details", "x"}}}), "Session order response is missing order details."}}) {
    http->on(Method::get, kOrders42).reply(bad.status, bad.body);
    EXPECT_EQ(failureOf(repository.getSessionOrders(42)), bad.message) << bad.body.dump();
  }
  // A bare array of rows is accepted as well, but it has no place for the session, so that part
  // stays empty.
  http->on(Method::get, kOrders42).reply(200, json::array({row}));
  EXPECT_FALSE(loop.await(repository.getSessionOrders(42)).session);

  // Out of reach: the device's orders of the session.
  json cancelled = order(-5, 42, 8);
  // The negative id marks an order that exists on this device only; the cancelled status must come
  // out as void below.
  cancelled["status"] = "cancelled";
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(cancelled, false));
  http->on(Method::get, kOrders42).fail(net::FailureKind::connectionError);
  const SessionOrdersSnapshot offline = loop.await(repository.getSessionOrders(42));
  EXPECT_TRUE(offline.isOffline);
  // Exactly one order: row 7, read online above, was not kept among the device's orders and does
  // not turn up here.
  ASSERT_EQ(offline.orders.size(), 1u);
  // The device's negative id is not passed off as a server id, so callers must allow for an order
  // without one.
  EXPECT_FALSE(offline.orders[0].id);
  EXPECT_TRUE(offline.orders[0].isVoid);
}

}  // namespace
