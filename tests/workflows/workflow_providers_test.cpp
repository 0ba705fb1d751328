// The workflow providers against the loopback server: the inbox and the audit log paging by 20, a failed
// page, a superseded answer, the modes and filters, a business switch, equal queries sharing one request and
// the summary after "workflow" notices.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/services/sync_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/workflow_providers.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kInstances = "/api/workflows/instances/";
constexpr const char* kOverdue = "/api/workflows/instances/overdue/";
constexpr const char* kLogs = "/api/workflows/logs/";

// Each row has both a numeric id and a textual workflow_instance_id, so one body serves the
// instance lists and the log list. The count of 999 never agrees with the rows sent, so paging
// that trusted it would ask for too many pages and fail the tests.
json rows(int firstId, int count) {
  json list = json::array();
  for (int i = 0; i < count; ++i) list.push_back({{"id", firstId + i}, {"workflow_instance_id", std::to_string(firstId + i)}});
  return {{"count", 999}, {"results", list}};
}

// Works for both kinds of record: those with a workflowInstanceId give that, the others their id.
template <typename Records>
std::vector<std::string> idsOf(const Records& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) {
    // The test is made at compile time and the unused branch is discarded, so a record type
    // without the field still compiles.
    if constexpr (requires { record.workflowInstanceId; }) {
      ids.push_back(record.workflowInstanceId);
    } else {
      ids.push_back(record.id);
    }
  }
  return ids;
}

// The second argument is a count, not an end: range(1001, 20) runs from 1001 to 1020. The values
// are texts, as the records hold them.
std::vector<std::string> range(int first, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(std::to_string(first + i));
  return ids;
}

// A map makes the order of the parameters irrelevant. Comparing it whole also proves that no
// further parameter was sent, which checking names one at a time would not.
std::map<std::string, std::string> queryOf(const testsupport::RecordedRequest& request) {
  std::map<std::string, std::string> query;
  for (const auto& [name, value] : request.params) query[name] = value;
  return query;
}

class WorkflowProvidersTest : public contract::ContractTest {
 protected:
  // The script answers on the server's side while the test body runs the loop, so whatever it
  // reads from the fixture is atomic or guarded by a lock.
  WorkflowProvidersTest() {
    // Pages of `pageSizes_` items (ids 1, 2, ... on, plus 1000 for the overdue list and 5000 for another
    // business); a page listed in `failPage_` fails, the page held by `holdPage_` waits until let go.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      if (request.path != kInstances && request.path != kOverdue && request.path != kLogs) return std::nullopt;
      const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
      // holdPage_ is read once, on arrival. Setting it to 0 later lets new requests through but
      // does not free one already waiting; that needs holding_ to become false. The
      // superseded-answer test relies on this difference.
      if (page == holdPage_.load()) {
        while (holding_.load()) std::this_thread::sleep_for(5ms);
      }
      // Checked after the wait, so a held request follows the value failPage_ has when it is let
      // go. The detail text is what the tests expect to find as the state's error.
      if (page == failPage_.load()) return contract::Answer{500, {{"detail", "The workflow engine is down."}}};
      std::vector<int> sizes;
      {
        // The sizes are copied so that the lock is released before the answer is built.
        std::lock_guard lock(sizesLock_);
        sizes = pageSizes_;
      }
      int first = 1;
      // The first id is 1 plus the sizes of the earlier pages. With sizes 20 and 7, page 2 starts
      // at 21 and ends at 27, and page 3 is answered with an empty list, not an error.
      for (int i = 1; i < page && i <= static_cast<int>(sizes.size()); ++i) first += sizes[i - 1];
      const int count = page <= static_cast<int>(sizes.size()) ? sizes[page - 1] : 0;
      // The offsets keep the lists apart, so the ids alone tell which list and which business the
      // rows came from: the overdue list starts at 1001, the beta business at 5001.
      const int base = (request.path == kOverdue ? 1000 : 0) + (request.get_header_value("X-Tenant-Schema") == "beta" ? 5000 : 0);
      return contract::Answer{200, rows(base + first, count)};
    });
  }

  // Call this before the first read of a holder, since that read already starts loading page 1.
  void pages(std::vector<int> sizes) {
    std::lock_guard lock(sizesLock_);
    pageSizes_ = std::move(sizes);
  }
  const WorkflowInboxState& inbox() { return container.read(workflowInboxProvider); }
  WorkflowInboxNotifier& inboxHolder() { return container.read(workflowInboxProvider.notifier()); }
  const WorkflowLogsState& logs() { return container.read(workflowLogsProvider); }
  WorkflowLogsNotifier& logsHolder() { return container.read(workflowLogsProvider.notifier()); }
  // The first read creates the holder and starts its load; the loop then runs until the load ends,
  // with rows or with an error. The state is read again on each check, so the condition sees the
  // current one.
  void settleInbox() {
    inbox();
    loop.runUntil([&] { return !inbox().isLoading; });
  }
  void settleLogs() {
    logs();
    loop.runUntil([&] { return !logs().isLoading; });
  }
  // For a request that has reached the server but is still held there, when isLoading cannot be
  // waited for. The predicate that is never true keeps the loop running in slices of 5 ms between
  // checks.
  void waitForRequests(const char* path, std::size_t count) {
    while (server.requestsTo(path).size() < count) loop.runUntil([] { return false; }, 5ms);
  }
  // Signals a business switch to the providers. It does not change the header of the requests, so
  // the schema must be set on the API first.
  void raiseTenantEpoch() {
    container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  }

  state::Container container;
  // Pages are numbered from 1, so 0 means that none is held; failPage_ uses 0 in the same way.
  std::atomic<int> holdPage_{0};
  std::atomic<bool> holding_{false};
  std::atomic<int> failPage_{0};

 private:
  // Guards pageSizes_, a vector that the test replaces while the script may be copying it.
  std::mutex sizesLock_;
  std::vector<int> pageSizes_{20, 20, 20};
};

TEST_F(WorkflowProvidersTest, TheInboxPagesTheOpenInstancesByTwenty) {
  // A full page followed by a short one: the length of the second is what must end the paging.
  pages({20, 7});
  settleInbox();
  EXPECT_EQ(queryOf(server.requestsTo(kInstances).at(0)),
            (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}, {"completed", "false"}}));
  // currentPage is the page to ask for next, not the one last shown, so it is already 2 after the
  // first answer.
  EXPECT_EQ(inbox().currentPage, 2);
  EXPECT_TRUE(inbox().hasMore);

  loop.await(inboxHolder().load());
  EXPECT_EQ(idsOf(inbox().instances), range(1, 27));
  EXPECT_EQ(server.requestsTo(kInstances).at(1).param("page"), "2");
  // Seven rows are fewer than the twenty asked for, so there is nothing more; the page number
  // still moves on to 3.
  EXPECT_FALSE(inbox().hasMore);
  EXPECT_EQ(inbox().currentPage, 3);
  // A short page ends the paging until a refresh.
  loop.await(inboxHolder().load());
  EXPECT_EQ(server.requestsTo(kInstances).size(), 2u);
  // Passing true starts again at page 1 even though hasMore is false, and the answer replaces the
  // 27 rows instead of being added to them.
  loop.await(inboxHolder().load(true));
  EXPECT_EQ(idsOf(inbox().instances), range(1, 20));
  EXPECT_EQ(server.requestsTo(kInstances).back().param("page"), "1");
}

// A failure must leave the paging where it was: had the page number moved on, the retry would skip
// ids 41 to 60.
TEST_F(WorkflowProvidersTest, AFailedThirdPageKeepsTheFortyItemsAndIsAskedForAgain) {
  failPage_ = 3;
  settleInbox();
  loop.await(inboxHolder().load());
  loop.await(inboxHolder().load());
  EXPECT_EQ(idsOf(inbox().instances), range(1, 40));
  EXPECT_EQ(inbox().error, "The workflow engine is down.");
  EXPECT_EQ(inbox().currentPage, 3);
  // Staying true is what allows the next load to send a request at all, since a holder with no
  // more pages sends none.
  EXPECT_TRUE(inbox().hasMore);
  EXPECT_FALSE(inbox().isLoading);

  failPage_ = 0;
  loop.await(inboxHolder().load());
  EXPECT_EQ(server.requestsTo(kInstances).back().param("page"), "3");
  // Sixty ids without a gap or a repeat show that the retried page was added exactly once, and the
  // success also clears the error.
  EXPECT_EQ(idsOf(inbox().instances), range(1, 60));
  EXPECT_EQ(inbox().error, std::nullopt);
}

TEST_F(WorkflowProvidersTest, ANewModeDropsTheAnswerOfTheLoadItReplaced) {
  // Both values must be set before inbox() is first read, as that read sends the request to be
  // held.
  holdPage_ = 1;
  holding_ = true;
  inbox();
  // Waits until the request is at the server. Were holdPage_ cleared earlier, the request could
  // pass without being held and nothing would be superseded.
  waitForRequests(kInstances, 1);
  // A further page is not asked for while a load runs.
  loop.await(inboxHolder().load());
  EXPECT_EQ(server.requestsTo(kInstances).size(), 1u);

  // The overdue list asks for page 1 too and would be held as well; clearing this lets it through
  // while the first request goes on waiting.
  holdPage_ = 0;
  // The task is kept and awaited later, because mode and isLoading must already have changed
  // before any answer arrives.
  auto overdue = inboxHolder().setMode("overdue");
  EXPECT_EQ(inbox().mode, "overdue");
  EXPECT_TRUE(inbox().isLoading);
  loop.await(overdue);
  EXPECT_EQ(idsOf(inbox().instances), range(1001, 20));
  holding_ = false;
  // The held answer arrives after the new mode's and is dropped.
  loop.runUntil([] { return false; }, 300ms);
  EXPECT_EQ(idsOf(inbox().instances), range(1001, 20));
  // The overdue list has its own path and sends no completed parameter, unlike the open and
  // completed modes.
  EXPECT_EQ(queryOf(server.requestsTo(kOverdue).at(0)), (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}}));

  // The same mode again sends nothing; "completed" and a type filter ask for their own lists.
  loop.await(inboxHolder().setMode("overdue"));
  EXPECT_EQ(server.requestsTo(kOverdue).size(), 1u);
  loop.await(inboxHolder().setMode("completed"));
  loop.await(inboxHolder().setWorkflowType(std::string("expense")));
  EXPECT_EQ(queryOf(server.requestsTo(kInstances).back()),
            (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}, {"completed", "true"}, {"workflow_type", "expense"}}));
  loop.await(inboxHolder().setWorkflowType(std::nullopt));
  EXPECT_FALSE(server.requestsTo(kInstances).back().param("workflow_type").has_value());
  // The held first load, the completed mode, the expense filter and its removal make four; the
  // load refused while another was running adds none.
  EXPECT_EQ(server.requestsTo(kInstances).size(), 4u);
}

// Another mode, type or log filter whose first page fails shows that failure with no rows: the rows of the
// list shown before are not the new list's, so they never stand under it as if they were.
TEST_F(WorkflowProvidersTest, AnotherModeOrFilterWhoseFirstPageFailsShowsNoRowsOfTheListBefore) {
  struct Case {
    const char* name;
    // The changes are stored as functions, so each runs at its own turn, after the holders were
    // reset, and not while the table is built.
    std::function<async::Task<void>()> change;
    std::function<std::size_t()> rowsShown;
    std::function<std::optional<std::string>()> error;
  };
  const auto inboxRows = [&] { return inbox().instances.size(); };
  const auto inboxError = [&] { return inbox().error; };
  const std::vector<Case> cases{
      {"the overdue mode", [&] { return inboxHolder().setMode("overdue"); }, inboxRows, inboxError},
      {"a workflow type", [&] { return inboxHolder().setWorkflowType(std::string("expense")); }, inboxRows, inboxError},
      {"the log's event type", [&] { return logsHolder().setFilters(std::nullopt, std::string("transition"), std::nullopt, std::nullopt); },
       [&] { return logs().logs.size(); }, [&] { return logs().error; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the invalidation, or the fresh first page would fail with the setting left
    // by the case before.
    failPage_ = 0;
    // Puts both holders back into their first state. The overdue mode set by the first case would
    // otherwise still be in force for the second.
    container.invalidate(workflowInboxProvider);
    container.invalidate(workflowLogsProvider);
    settleInbox();
    settleLogs();
    // Twenty rows have to be there first; otherwise the zero expected after the failure would
    // prove nothing.
    ASSERT_EQ(inbox().instances.size(), 20u);
    ASSERT_EQ(logs().logs.size(), 20u);
    failPage_ = 1;
    loop.await(c.change());
    EXPECT_EQ(c.rowsShown(), 0u) << "the list before stands under the new one";
    EXPECT_EQ(c.error(), "The workflow engine is down.");
  }
  // A reload of the same list that fails keeps its rows.
  failPage_ = 0;
  // The last case invalidated the inbox and then changed only the log, so the inbox is in its open
  // mode here. After a good reload, the same reload failing keeps the rows, because they still
  // belong to the list being asked for.
  loop.await(inboxHolder().load(true));
  ASSERT_EQ(inbox().instances.size(), 20u);
  failPage_ = 1;
  loop.await(inboxHolder().load(true));
  EXPECT_EQ(inbox().instances.size(), 20u);
  EXPECT_EQ(inbox().error, "The workflow engine is down.");
}

// Each holder is first moved away from its defaults, so that finding the defaults afterwards shows
// a real restart and not merely a reload.
TEST_F(WorkflowProvidersTest, ABusinessSwitchStartsBothHoldersAgainInTheirFirstState) {
  settleInbox();
  loop.await(inboxHolder().setMode("mine"));
  settleLogs();
  loop.await(logsHolder().setFilters(std::string("expense"), std::nullopt, std::nullopt, std::nullopt));

  // The order matters: raising the epoch makes the holders load again, and those requests must
  // already carry the new schema.
  api().setTenantSchema("beta");
  raiseTenantEpoch();
  settleInbox();
  settleLogs();
  EXPECT_EQ(inbox().mode, "open");
  EXPECT_EQ(inbox().workflowType, std::nullopt);
  // Ids from 5001 on come solely from requests sent with the beta header, so no row of the former
  // business is left.
  EXPECT_EQ(idsOf(inbox().instances), range(5001, 20));
  EXPECT_EQ(logs().workflowType, std::nullopt);
  EXPECT_EQ(idsOf(logs().logs), range(5001, 20));
  EXPECT_EQ(server.requestsTo(kInstances).back().header("X-Tenant-Schema"), "beta");
}

TEST_F(WorkflowProvidersTest, TheLogFiltersAlwaysReloadAndNoneSendsOnlyThePage) {
  settleLogs();
  loop.await(logsHolder().load());
  EXPECT_EQ(logs().logs.size(), 40u);
  // The search text is trimmed for the request but kept as typed in the state, which the two
  // expectations below check separately.
  loop.await(logsHolder().setFilters(std::string("expense"), std::string("transition"), std::string("high"), std::string(" tea ")));
  EXPECT_EQ(queryOf(server.requestsTo(kLogs).back()),
            (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}, {"workflow_type", "expense"},
                                                {"event_type", "transition"}, {"priority", "high"}, {"search", "tea"}}));
  EXPECT_EQ(logs().search, " tea ");
  // Twenty and not sixty: the new filter starts at page 1 and drops the forty rows loaded before.
  EXPECT_EQ(logs().logs.size(), 20u);
  loop.await(logsHolder().setFilters(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  loop.await(logsHolder().setFilters(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  // The first page, the second page, the filters, their removal and the same removal again. Unlike
  // setMode on the inbox, equal filters are not skipped.
  EXPECT_EQ(server.requestsTo(kLogs).size(), 5u);
  EXPECT_EQ(queryOf(server.requestsTo(kLogs).back()), (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}}));
  EXPECT_EQ(logs().eventType, std::nullopt);
}

TEST_F(WorkflowProvidersTest, EqualQueriesShareOneRequestAndTheSummaryFollowsWorkflowNotices) {
  answer("GET", kInstances, 200, {{"results", json::array({{{"id", 55}, {"definition_name", "Order approval"}}})}});
  // Takes away the paging script of the fixture's constructor, which would otherwise answer this
  // path with its numbered rows instead of the one set above.
  script(nullptr);
  const WorkflowInstanceQuery first{.workflowType = "purchase_order", .objectId = "12", .model = "purchaseorder", .page = 1,
                                    .pageSize = 1};
  // A separate object with equal fields: the request must be shared because the values are equal,
  // not because it is the same object.
  const WorkflowInstanceQuery second = first;
  // Both futures are taken before the loop runs, so the second is asked for while the first is
  // still without an answer.
  auto one = container.read(workflowInstancesProvider(first).future());
  auto other = container.read(workflowInstancesProvider(second).future());
  loop.runUntil([&] { return one.ready() && other.ready(); });
  EXPECT_EQ(loop.await(one).front().definitionName, "Order approval");
  EXPECT_EQ(loop.await(other).front().id, "55");
  ASSERT_EQ(server.requestsTo(kInstances).size(), 1u);
  EXPECT_EQ(queryOf(server.requestsTo(kInstances).front()),
            (std::map<std::string, std::string>{
                {"page", "1"}, {"page_size", "1"}, {"workflow_type", "purchase_order"}, {"object_id", "12"}, {"model", "purchaseorder"}}));

  constexpr const char* kSummary = "/api/workflows/instances/summary/";
  answer("GET", kSummary, 200, {{"open_count", 4}});
  auto summary = container.read(workflowSummaryProvider.future());
  loop.runUntil([&] { return summary.ready(); });
  EXPECT_EQ(loop.await(summary)["open_count"], 4);
  // The listener keeps the summary in use while the notices arrive; the variable holds on to it
  // until the end of the test.
  auto keep = container.listen(workflowSummaryProvider, [](const auto&) {});
  for (int i = 0; i < 3; ++i) SyncService::instance().notifyDataChanged("workflow");
  SyncService::instance().notifyDataChanged("order");
  // Moves the loop on by a second so that a reload delayed after the notices has come due before
  // the summary is read again.
  loop.advance(1s);
  auto again = container.read(workflowSummaryProvider.future());
  loop.runUntil([&] { return again.ready(); });
  // One request for the first read and one more after the four notices: the three about workflows
  // are gathered into a single reload instead of causing three.
  EXPECT_EQ(server.requestsTo(kSummary).size(), 2u);
}

}  // namespace
