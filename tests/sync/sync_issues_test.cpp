// Queued writes as the user sees them: the labels, summaries, problems and report of one issue, the
// listing of both queues, and retry, discard and clearing with what each leaves behind.

#include <gtest/gtest.h>

#include "data/models/offline/sync_issue.hpp"
#include "sync/sync_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Checks how queued writes are described to the user and what happens to the device's data when
// the user acts on them. The SyncIssueRecord tests build issues in memory with this helper and
// need no database. The SyncIssuesTest ones queue real items, fetch them with listSyncIssues and
// hand one back to discardIssue or retryIssue, so the listing's result is also the input of those
// actions. The device is marked offline while items must stay queued, and the stores are read
// again afterwards to see what is left.
SyncIssue issue(std::string entityType, std::string path, json data = json::object(), std::string status = "failed",
                std::string reason = "") {
  // The action keeps its default, which the report test below sees as a POST and as "New".
  return SyncIssue{.id = "i", .entityType = std::move(entityType), .path = std::move(path), .data = std::move(data),
                   .status = std::move(status), .reason = std::move(reason)};
}

TEST(SyncIssueRecord, LabelsFollowTheEntityTypeOrElseThePath) {
  struct Case {
    const char* type;
    const char* path;
    const char* label;
  };
  // A known type decides the label whatever the path says. For a generic or empty type the last
  // path segment that is not an id is used, so /api/x/items/-17/ skips the negative id and gives
  // "Items", and a path without segments falls back to "Change".
  const Case cases[]{
      {"Order", "/api/pos/sales/", "Sale"},
      {"stock_take", "", "Stock count"},
      {"farm:harvest", "", "Farm record"},
      {"unit_of_measurement", "", "Unit of measurement"},
      {"generic", "/api/x/items/-17/", "Items"},
      {"", "/api/orders/quotations/12/mark-sent/", "Mark sent"},
      {"generic", "/", "Change"},
  };
  for (const auto& c : cases) EXPECT_EQ(syncEntityLabel(c.type, c.path), c.label) << c.type << " " << c.path;

  // "Order" with a capital is a sale only under an orders path.
  EXPECT_FALSE(issue("Order", "/api/pos/sales/").isSale());
  EXPECT_TRUE(issue("Order", "/api/orders/orders/").isSale());
  SyncIssue change = issue("product", "/api/products/3/");
  for (const auto& [method, label] : std::vector<std::pair<std::string, std::string>>{
           {"post", "New"}, {"PATCH", "Change"}, {"put", "Change"}, {"delete", "Delete"}, {"options", "OPTIONS"}}) {
    // Methods match in either case, and one without a label of its own is shown in capitals.
    change.action = method;
    EXPECT_EQ(change.operationLabel(), label);
  }
}

TEST(SyncIssueRecord, SummariesOfSalesAndOtherRecords) {
  // Without a total the paid amount stands in for it, and order_items is counted when there is no
  // items list.
  EXPECT_EQ(issue("order", "", {{"order_items", json::array({1})}, {"paid_amount", 12}}).summary(), "Total 12 \u00b7 1 item");
  // A total stored as text keeps its decimals, while the underscore of the payment method becomes
  // a space.
  EXPECT_EQ(issue("order", "", {{"total", "40.50"}, {"items", json::array({1, 2, 3})}, {"payment_method", "mobile_money"}}).summary(),
            "Total 40.50 \u00b7 3 items \u00b7 mobile money");
  EXPECT_EQ(issue("order", "", json::object()).summary(), "");
  // The data here is a JSON string that holds an object, so it has to be parsed first. The blank
  // name is then passed over for full_name.
  EXPECT_EQ(issue("customer", "", R"({"name": " ", "full_name": "Ada Lovelace"})").summary(), "Ada Lovelace");
  EXPECT_EQ(issue("expense", "", {{"amount", 25.5}}).summary(), "Amount 25.5");
  // Figures read as the user reads them, not as the stored number's text.
  EXPECT_EQ(issue("cash_movement", "", {{"amount", 200.0}, {"reason", "Cleaning supplies"}}).summary(), "Amount 200");
  EXPECT_EQ(issue("order", "", {{"total", 650.0}}).summary(), "Total 650");
  // Text that does not parse gives an empty summary instead of an exception.
  EXPECT_EQ(issue("expense", "", "not json").summary(), "");

  SyncIssue sale = issue("order", "/api/pos/orders/", R"({"total": 9})", "failed", "Session is closed");
  sale.httpStatus = 400;
  const json report = json::parse(sale.detailsText());
  EXPECT_EQ(report["what"], "New Sale");
  EXPECT_EQ(report["http_status"], 400);
  EXPECT_EQ(report["request"], "POST /api/pos/orders/");
  EXPECT_EQ(report["data"], json({{"total", 9}}));  // a text payload is shown as its object
  // The order is compared in the raw text because parsing into json sorts the keys, which would
  // put "data" before "what" whatever the report wrote.
  EXPECT_LT(sale.detailsText().find("\"what\""), sale.detailsText().find("\"data\""));
}

TEST(SyncIssueRecord, WaitingItemsWithoutReasonAreUnknownAndEachProblemHasItsFixes) {
  // No reason and no HTTP status are set, so there is nothing to classify and retry is the one fix
  // offered.
  const SyncProblemInfo waiting = describeSyncProblem(issue("product", "", {}, "pending"));
  EXPECT_EQ(waiting.title, "Waiting to sync");
  EXPECT_EQ(waiting.fixes, std::vector<SyncFix>{SyncFix::retry});

  for (const auto problem : {SyncProblem::missingRecord, SyncProblem::duplicate, SyncProblem::insufficientStock,
                             SyncProblem::signIn, SyncProblem::validation}) {
    SyncIssue refused = issue("order", "/api/pos/orders/");
    // The reason each kind is classified from.
    switch (problem) {
      // A status alone is enough to classify a missing record or a lost sign-in; a duplicate and a
      // stock shortage are recognised from the words of the reason, with no status set.
      case SyncProblem::missingRecord: refused.httpStatus = 404; break;
      case SyncProblem::duplicate: refused.reason = "Order already exists"; break;
      case SyncProblem::insufficientStock: refused.reason = "Insufficient stock for Water"; break;
      case SyncProblem::signIn: refused.httpStatus = 401; break;
      default: refused.httpStatus = 400; refused.reason = "Bad field"; break;
    }
    // The checks below depend on the kind, so a wrong classification ends the test here instead of
    // adding misleading failures.
    ASSERT_EQ(refused.problem(), problem) << toString(problem);
    const SyncProblemInfo info = describeSyncProblem(refused);
    switch (problem) {
      case SyncProblem::missingRecord:
        // The vectors are compared in order, so the sequence in which the fixes are offered is
        // part of what is checked, not only which ones are there.
        EXPECT_EQ(info.fixes, (std::vector<SyncFix>{SyncFix::discard, SyncFix::retry}));
        // The explanation names the kind of record, and this issue is a sale because it is an
        // order under an orders path.
        EXPECT_NE(info.explanation.find("this sale uses"), std::string::npos);
        break;
      case SyncProblem::duplicate: EXPECT_EQ(info.fixes, (std::vector<SyncFix>{SyncFix::discard, SyncFix::retry})); break;
      case SyncProblem::insufficientStock:
        EXPECT_EQ(info.fixes, (std::vector<SyncFix>{SyncFix::openStock, SyncFix::retry, SyncFix::discard}));
        break;
      // Discard is not among the fixes here: the sign-in is at fault, not the queued write.
      case SyncProblem::signIn: EXPECT_EQ(info.fixes, (std::vector<SyncFix>{SyncFix::signIn, SyncFix::retry})); break;
      case SyncProblem::validation: EXPECT_EQ(info.title, "The server refused it"); break;
      default: break;
    }
  }
}

// Builds sales that exist only on the device and looks them up in each place that holds a part of
// them.
class SyncIssuesTest : public SyncTest {
 protected:
  // A sale recorded on the device and queued in the sync queue: its stored checkout and placeholder order.
  void offlineSale(const std::string& key, std::int64_t orderId, int secondsAgo) {
    // The three records are tied by two values: key joins the queue row to the stored checkout,
    // and orderId joins both to the placeholder order, as text in the row's entity_id.
    const json order{{"id", orderId}, {"order_number", "OFF"}, {"status", "pending"}, {"total", 12.0}, {"paid_amount", 12.0},
                     {"session_id", 3}, {"created_at", "2024-05-01T10:00:00"}, {"items", json::array()}};
    queue({{"id", key}, {"action", "POST"}, {"path", "/api/pos/orders/"}, {"data", {{"client_key", key}, {"total", 12}}},
           {"entity_type", "order"}, {"entity_id", std::to_string(orderId)}},
          secondsAgo);
    loop.await(localDb().area<LocalSalesDocuments>().saveOfflineOrder(json{{"id", key}, {"order", order}, {"queued_data", {{"client_key", key}}}}));
    loop.await(localDb().area<LocalSalesDocuments>().upsertOrderModel(order, false));
  }
  bool storedSale(const std::string& key) { return loop.await(localDb().area<LocalSalesDocuments>().findRecordedCheckout(key)).has_value(); }
  bool placeholder(std::int64_t id) { return loop.await(localDb().area<LocalSalesDocuments>().getOrderModel(id)).has_value(); }
  // A failed item gets "!" after its id, so an expected "sale-2" also proves that the item is
  // still waiting.
  std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    for (const auto& listed : loop.await(sync->listSyncIssues())) ids.push_back(listed.id + (listed.isFailed() ? "!" : ""));
    return ids;
  }
  // Returns a reference into the given vector. With a temporary listing it is valid only until the
  // end of the full statement, which is enough for an awaited discard or retry but not for keeping
  // the reference.
  const SyncIssue& find(const std::vector<SyncIssue>& issues, const std::string& id) {
    for (const auto& listed : issues) {
      if (listed.id == id) return listed;
    }
    // ADD_FAILURE does not end the test, so a static empty issue gives the caller a valid
    // reference to go on with.
    static const SyncIssue none;
    ADD_FAILURE() << "no issue " << id;
    return none;
  }
};

TEST_F(SyncIssuesTest, ListsFailedItemsOfBothQueuesFirstThenNewestFirst) {
  connectivity().markOffline();
  const std::string failedOutbox = enqueue("POST", "/api/customers/", {{"name", "Ada"}}, "customer");
  loop.await(offline().updateMutation(mutation(failedOutbox).copyWith({.status = OfflineMutationStatus::failed, .retryCount = 5})));
  // The reason of an outbox item is recorded in the local queue's error list under the mutation's
  // id, and the listing has to join the two.
  loop.await(localDb().area<LocalSyncQueue>().recordSyncError(failedOutbox, "Email already exists", 400));
  loop.advance(std::chrono::seconds(5));
  const std::string waitingOutbox = enqueue("PATCH", "/api/products/3/", {{"price", 2}}, "product");
  queue({{"id", "old-failed"}, {"action", "POST"}, {"path", "/api/warehouse/adjustments/"}, {"entity_type", "stock_adjustment"}}, 600);
  loop.await(localDb().area<LocalSyncQueue>().updateSyncStatus("old-failed", "failed"));
  queue({{"id", "waiting-row"}, {"action", "POST"}, {"path", "/api/expenses/"}}, 300);
  // Recording an error leaves the status alone, so this row stays pending and still has a reason
  // to show.
  loop.await(localDb().area<LocalSyncQueue>().recordSyncError("waiting-row", "Server returned 500", 500));

  const auto issues = loop.await(sync->listSyncIssues());
  ASSERT_EQ(issues.size(), 4u);
  // Status outranks age: old-failed, 600 seconds old, comes before waiting-row at 300 seconds.
  EXPECT_TRUE(issues[0].isFailed() && issues[1].isFailed());
  EXPECT_FALSE(issues[2].isFailed() || issues[3].isFailed());
  EXPECT_GE(issues[0].createdAt, issues[1].createdAt);
  EXPECT_GE(issues[2].createdAt, issues[3].createdAt);

  const SyncIssue& customer = find(issues, failedOutbox);
  EXPECT_EQ(customer.source, SyncQueueSource::outbox);
  EXPECT_EQ(customer.reason, "Email already exists");  // its own last error is empty
  EXPECT_EQ(customer.httpStatus, 400);
  EXPECT_EQ(customer.attempts, 5);
  const SyncIssue& expense = find(issues, "waiting-row");
  EXPECT_EQ(expense.source, SyncQueueSource::local);
  EXPECT_EQ(expense.status, "pending");
  EXPECT_EQ(expense.problem(), SyncProblem::serverError);  // a waiting item with a recorded reason
  // Nothing was recorded for this mutation, so unlike the other waiting item it has no problem to
  // name.
  EXPECT_EQ(find(issues, waitingOutbox).problem(), SyncProblem::unknown);
}

TEST_F(SyncIssuesTest, DiscardingAQueuedSaleRemovesItsStoredSaleAndPlaceholderOrder) {
  connectivity().markOffline();
  offlineSale("sale-1", -71, 60);
  offlineSale("sale-2", -72, 30);
  loop.await(localDb().area<LocalSyncQueue>().updateSyncStatus("sale-1", "failed"));
  loop.await(localDb().area<LocalSyncQueue>().recordSyncError("sale-1", "Session is closed", 400));
  const std::string outbox = enqueue("POST", "/api/customers/", {{"name", "Ada"}}, "customer");

  auto issues = loop.await(sync->listSyncIssues());
  // sale-1 is the older sale but the only failed item, which puts it at the front.
  ASSERT_EQ(issues.front().id, "sale-1");
  // The summary reads the queued payload, which has a total and no item list, so no item count
  // follows.
  EXPECT_EQ(issues.front().summary(), "Total 12");
  loop.await(sync->discardIssue(issues.front()));
  EXPECT_FALSE(storedSale("sale-1"));
  EXPECT_FALSE(placeholder(-71));
  EXPECT_TRUE(storedSale("sale-2"));
  EXPECT_TRUE(placeholder(-72));
  // The recorded error must go with the item, or it would remain for an id that is no longer
  // queued.
  EXPECT_FALSE(loop.await(localDb().area<LocalSyncQueue>().getSyncErrors()).contains("sale-1"));

  // An outbox item goes alone.
  loop.await(sync->discardIssue(find(loop.await(sync->listSyncIssues()), outbox)));
  EXPECT_EQ(listedIds(), std::vector<std::string>{"sale-2"});
  EXPECT_TRUE(storedSale("sale-2"));
}

TEST_F(SyncIssuesTest, TheFailedCountFallsWithEachDiscard) {
  connectivity().markOffline();
  const std::string outbox = enqueue("POST", "/api/customers/", {{"name", "Ada"}}, "customer");
  loop.await(offline().updateMutation(mutation(outbox).copyWith({.status = OfflineMutationStatus::failed, .retryCount = 5})));
  queue({{"id", "adjustment"}, {"action", "POST"}, {"path", "/api/warehouse/adjustments/"}}, 10);
  loop.await(localDb().area<LocalSyncQueue>().updateSyncStatus("adjustment", "failed"));
  // Recounts after the statuses were changed directly in the stores. From here on the test does
  // not refresh by itself, so the falling counts show that each discard updates the snapshot.
  loop.await(localDb().refreshOfflineSnapshot());
  ASSERT_EQ(offline().snapshot().failedCount, 2);

  // The outbox mutation goes first and the sync-queue row second, so the shared count is seen to
  // fall for either source.
  loop.await(sync->discardIssue(find(loop.await(sync->listSyncIssues()), outbox)));
  EXPECT_EQ(offline().snapshot().failedCount, 1);
  loop.await(sync->discardIssue(find(loop.await(sync->listSyncIssues()), "adjustment")));
  EXPECT_EQ(offline().snapshot().failedCount, 0);
  EXPECT_TRUE(listedIds().empty());
}

TEST_F(SyncIssuesTest, ClearingFailedItemsAlsoRemovesFailedSalesButKeepsWaitingOnes) {
  connectivity().markOffline();
  offlineSale("sale-1", -71, 60);
  offlineSale("sale-2", -72, 30);
  loop.await(localDb().area<LocalSyncQueue>().updateSyncStatus("sale-1", "failed"));
  queue({{"id", "adjustment"}, {"action", "POST"}, {"path", "/api/warehouse/adjustments/"}}, 10);
  loop.await(localDb().area<LocalSyncQueue>().updateSyncStatus("adjustment", "failed"));

  loop.await(sync->clearFailedActions());
  // Both failed rows are gone, the sale and the plain adjustment, and sale-2 is listed without the
  // failed mark.
  EXPECT_EQ(listedIds(), std::vector<std::string>{"sale-2"});
  EXPECT_FALSE(storedSale("sale-1"));
  EXPECT_FALSE(placeholder(-71));
  EXPECT_TRUE(storedSale("sale-2"));
  EXPECT_TRUE(placeholder(-72));
  // One unsynced checkout is left, which shows that the stored sale of sale-1 was removed and not
  // merely hidden from the listing.
  EXPECT_EQ(loop.await(localDb().area<LocalSalesDocuments>().getUnsyncedOrders()).size(), 1u);
}

TEST_F(SyncIssuesTest, RetryPutsTheItemBackAndSendsItOnlyWhenOnline) {
  queue({{"id", "expense-1"}, {"action", "POST"}, {"path", "/api/expenses/"}, {"data", {{"amount", 5}}}}, 10);
  loop.await(localDb().area<LocalSyncQueue>().updateSyncStatus("expense-1", "failed"));
  loop.await(localDb().area<LocalSyncQueue>().recordSyncError("expense-1", "Server returned 500", 500));
  connectivity().markOffline();
  loop.await(sync->retryIssue(find(loop.await(sync->listSyncIssues()), "expense-1")));
  EXPECT_TRUE(sent().empty());
  // Copied rather than held by reference, because the listing it comes from is destroyed at the
  // end of this statement.
  const SyncIssue waiting = find(loop.await(sync->listSyncIssues()), "expense-1");
  EXPECT_EQ(waiting.status, "pending");
  // The attempts start again from zero, so an item that had used up its tries gets a full set.
  EXPECT_EQ(waiting.attempts, 0);
  EXPECT_EQ(waiting.reason, "Server returned 500");  // kept until the next attempt ends

  // Whatever the return of the connection sets off is finished before the answer is scripted and
  // the item is failed again.
  connectivity().markReachable();
  loop.runUntilIdle();
  http->on(Method::post, "/api/expenses/").reply(201, {{"id", 9}});
  // The offline retry left the item pending, so it is failed once more to give the second retry
  // the same starting point.
  loop.await(localDb().area<LocalSyncQueue>().updateSyncStatus("expense-1", "failed"));
  loop.await(sync->retryIssue(find(loop.await(sync->listSyncIssues()), "expense-1")));
  // One request in total means that the retry itself sent the item, with no push() from the test.
  EXPECT_EQ(sentTo("/api/expenses/").size(), 1u);
  EXPECT_TRUE(loop.await(sync->listSyncIssues()).empty());
}

}  // namespace
