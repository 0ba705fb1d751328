// The workflow repository against the loopback server: each call's method, path, query, body and key; the
// statuses each call accepts and the sentences it fails with; identifiers kept to one path segment.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/workflow_repository.hpp"

namespace {

using json = nlohmann::json;

// The same type holds the request that arrived and the one a case expects. The defaults let a row
// leave off what it doesn't send, so a GET row without a key expects the header to be absent or
// empty.
struct Sent {
  std::string method;
  std::string path;
  std::map<std::string, std::string> query = {};
  json body = nullptr;   // null when none was sent
  std::string key = {};  // X-Idempotency-Key ("*" expected: any)

  // Equality covers all five fields, so an extra query parameter or an unexpected body fails a
  // case just as a missing one does.
  bool operator==(const Sent&) const = default;
};

// GoogleTest finds this operator through the argument's type and prints both sides with it when a
// comparison fails. The summary call reads "GET /api/workflows/instances/summary/ ? body null key
// ".
std::ostream& operator<<(std::ostream& out, const Sent& sent) {
  out << sent.method << " " << sent.path << " ?";
  for (const auto& [name, value] : sent.query) out << name << "=" << value << "&";
  return out << " body " << sent.body.dump() << " key " << sent.key;
}

Sent sentOf(const testsupport::RecordedRequest& request) {
  Sent sent{.method = request.method, .path = request.path, .body = nullptr, .key = request.header("X-Idempotency-Key")};
  // The map sorts by name, so the order of parameters in the URL plays no part in the comparison.
  // If a name came twice, the later value would overwrite the earlier one.
  for (const auto& [name, value] : request.params) sent.query[name] = value;
  // With exceptions turned off, a malformed body becomes a discarded value that equals no expected
  // body, so the case fails in the comparison instead of throwing here. An empty body leaves the
  // null in place.
  if (!request.body.empty()) sent.body = json::parse(request.body, nullptr, false);
  return sent;
}

class WorkflowRepositoryTest : public contract::ContractTest {
 protected:
  WorkflowRepositoryTest() {
    // The script only listens: it notes the target and returns no answer, which leaves the answers
    // set with answer() in force.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      // httplib runs its handlers on the server's own threads while the test reads the list on its
      // thread, so both sides take this lock.
      std::lock_guard lock(targetsLock_);
      // The target is the request line's raw text, with its percent escapes still in it. The path
      // is already decoded, so "1%2Fx" and "1/x" could not be told apart there.
      targets_.push_back(request.target);
      return std::nullopt;
    });
  }

  // The one request `call` sent.
  template <typename Call>
  std::optional<Sent> sentBy(Call&& call) {
    // The server's record grows over the whole test, so the call's own request is found by
    // counting before and after it.
    const std::size_t before = server.requests().size();
    try {
      loop.await(call());
    } catch (const std::exception& error) {
      // This marks the test as failed but carries on, so the request is still compared when only
      // its answer was refused.
      ADD_FAILURE() << "the call failed: " << error.what();
    }
    const auto all = server.requests();
    // No request at all and more than one both give an empty result, so a call that silently
    // repeats itself is caught too.
    if (all.size() != before + 1) return std::nullopt;
    return sentOf(all.back());
  }

  // The message `call` failed with; none when it succeeded.
  template <typename Call>
  std::optional<std::string> failureOf(Call&& call) {
    // Only the awaited task's standard exceptions become a message. Awaiting inside the try
    // matters because the failure may surface only when the task is run.
    try {
      loop.await(call());
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::nullopt;
  }

  // Returns a copy made under the lock, so a caller can compare it while the server goes on adding
  // targets.
  std::vector<std::string> targets() {
    std::lock_guard lock(targetsLock_);
    return targets_;
  }

  // GoogleTest builds a new fixture for each test, so each test has its own repository object.
  // Within one test the calls share it, which the repeated installation further down relies on.
  WorkflowRepository repository;

 private:
  std::mutex targetsLock_;
  std::vector<std::string> targets_;
};

TEST_F(WorkflowRepositoryTest, EveryCallSendsItsPathQueryBodyAndKey) {
  // sentBy reports a failed call as a test failure, so these two writes get a status and an object
  // that they accept.
  answer("POST", "/api/workflows/instances/7/comment/", 201, {{"id", 1}});
  answer("POST", "/api/workflows/definitions/", 201, {{"id", 3}});
  struct Case {
    const char* name;
    // Wrapping each call in a task without a result lets calls with different results share one
    // table. The lambdas are coroutines whose captures live in the closure, not in the coroutine
    // frame, so the closure must outlive the task. The table keeps it alive while sentBy awaits.
    std::function<async::Task<void>()> call;
    Sent sent;
  };
  const std::vector<Case> cases{
      {"instances of an object", [&]() -> async::Task<void> {
         // Numbers are expected as text because they travel in the query string: page 1 arrives as
         // "1".
         WorkflowInstanceQuery query{.workflowType = "purchase_order", .objectId = "12", .model = "purchaseorder", .page = 1,
                                     .pageSize = 1};
         co_await repository.getInstances(std::move(query));
       },
       {"GET", "/api/workflows/instances/",
        {{"page", "1"}, {"page_size", "1"}, {"workflow_type", "purchase_order"}, {"object_id", "12"}, {"model", "purchaseorder"}}}},
      {"open instances, no type", [&]() -> async::Task<void> {
         WorkflowInstanceQuery query{.page = 2, .pageSize = 20};
         // Passing false sends completed=false, whereas the case above passes nothing and expects
         // no such parameter. Unset and false are therefore different requests.
         co_await repository.getInstances(std::move(query), false);
       },
       {"GET", "/api/workflows/instances/", {{"page", "2"}, {"page_size", "20"}, {"completed", "false"}}}},
      {"completed instances of a type", [&]() -> async::Task<void> {
         WorkflowInstanceQuery query{.workflowType = "stock_transfer", .page = 1, .pageSize = 20};
         co_await repository.getInstances(std::move(query), true);
       },
       {"GET", "/api/workflows/instances/",
        {{"page", "1"}, {"page_size", "20"}, {"workflow_type", "stock_transfer"}, {"completed", "true"}}}},
      {"mine", [&]() -> async::Task<void> { co_await repository.myInstances(3, std::string("expense")); },
       {"GET", "/api/workflows/instances/my/", {{"page", "3"}, {"page_size", "20"}, {"workflow_type", "expense"}}}},
      {"overdue, an empty type", [&]() -> async::Task<void> { co_await repository.overdueInstances(1, std::string()); },
       {"GET", "/api/workflows/instances/overdue/", {{"page", "1"}, {"page_size", "20"}}}},
      {"summary", [&]() -> async::Task<void> { co_await repository.summary(); },
       {"GET", "/api/workflows/instances/summary/"}},
      {"one instance", [&]() -> async::Task<void> { co_await repository.getInstance("7"); },
       {"GET", "/api/workflows/instances/7/"}},
      {"transition without a comment", [&]() -> async::Task<void> {
         // An empty comment is still sent as an empty text, next to an empty metadata object. In
         // the expected row, the bare braces in third place are the empty query and the body comes
         // fourth.
         co_await repository.transition("7", "approve", "", "wf-transition-1");
       },
       {"POST", "/api/workflows/instances/7/transition/", {},
        {{"transition_name", "approve"}, {"comment", ""}, {"metadata", json::object()}}, "wf-transition-1"}},
      {"comment", [&]() -> async::Task<void> { co_await repository.addComment("7", "Looks fine", true, "wf-comment-1"); },
       {"POST", "/api/workflows/instances/7/comment/", {}, {{"body", "Looks fine"}, {"is_internal", true}}, "wf-comment-1"}},
      {"escalate to nobody in particular", [&]() -> async::Task<void> {
         // Without a user the body has no user_id member at all, not one set to null. The next
         // case passes 9 and expects it as a number.
         co_await repository.escalate("7", "Stuck", std::nullopt, "wf-escalate-1");
       },
       {"POST", "/api/workflows/instances/7/escalate/", {}, {{"reason", "Stuck"}}, "wf-escalate-1"}},
      {"escalate to a user", [&]() -> async::Task<void> { co_await repository.escalate("7", "Stuck", 9, "wf-escalate-2"); },
       {"POST", "/api/workflows/instances/7/escalate/", {}, {{"reason", "Stuck"}, {"user_id", 9}}, "wf-escalate-2"}},
      {"delegate", [&]() -> async::Task<void> { co_await repository.delegate("7", 4, "Away", "wf-delegate-1"); },
       {"POST", "/api/workflows/instances/7/delegate/", {}, {{"user_id", 4}, {"reason", "Away"}}, "wf-delegate-1"}},
      {"definitions of every type", [&]() -> async::Task<void> { co_await repository.getDefinitions(); },
       {"GET", "/api/workflows/definitions/"}},
      {"definitions of a type", [&]() -> async::Task<void> { co_await repository.getDefinitions(std::string("expense")); },
       {"GET", "/api/workflows/definitions/", {{"workflow_type", "expense"}}}},
      {"create a definition", [&]() -> async::Task<void> {
         json payload{{"name", "Big orders"}, {"workflow_type", "purchase_order"}, {"states", json::array()}};
         co_await repository.createDefinition(std::move(payload), "wf-definition-1");
       },
       {"POST", "/api/workflows/definitions/", {},
        {{"name", "Big orders"}, {"workflow_type", "purchase_order"}, {"states", json::array()}}, "wf-definition-1"}},
      {"switch a definition", [&]() -> async::Task<void> {
         // This call takes no key argument, so the test can't know the value and expects "*": the
         // repository has to supply some key itself.
         json payload{{"is_active", false}};
         co_await repository.updateDefinition(3, std::move(payload));
       },
       {"PATCH", "/api/workflows/definitions/3/", {}, {{"is_active", false}}, "*"}},
      {"install every built-in definition", [&]() -> async::Task<void> { co_await repository.initializeDefinitions(false); },
       {"POST", "/api/workflows/definitions/initialize/", {}, {{"force", false}, {"include_all", false}}, "*"}},
      {"rebuild one type", [&]() -> async::Task<void> { co_await repository.initializeDefinitions(true, std::string("expense")); },
       {"POST", "/api/workflows/definitions/initialize/", {},
        {{"workflow_type", "expense"}, {"force", true}, {"include_all", false}}, "*"}},
      {"assignment options", [&]() -> async::Task<void> { co_await repository.assignmentOptions(); },
       {"GET", "/api/workflows/definitions/assignment-options/"}},
      {"log with every filter, search trimmed", [&]() -> async::Task<void> {
         // The two spaces on either side of the search go before it is sent, so "  tea  " arrives
         // as "tea".
         WorkflowLogFilters filters{.workflowType = "expense", .eventType = "transition", .priority = "high", .search = "  tea  "};
         co_await repository.getActivityLogs(2, std::move(filters));
       },
       {"GET", "/api/workflows/logs/",
        {{"page", "2"}, {"page_size", "20"}, {"workflow_type", "expense"}, {"event_type", "transition"}, {"priority", "high"},
         {"search", "tea"}}}},
      {"log with a blank search and empty filters", [&]() -> async::Task<void> {
         // Three spaces trim to nothing, and an empty type counts as no type. Both parameters are
         // left out instead of being sent empty, so only the paging remains.
         WorkflowLogFilters filters{.workflowType = "", .search = "   "};
         co_await repository.getActivityLogs(1, std::move(filters));
       },
       {"GET", "/api/workflows/logs/", {{"page", "1"}, {"page_size", "20"}}}},
  };
  for (const auto& c : cases) {
    std::optional<Sent> sent = sentBy(c.call);
    // Stops the whole test here, since the lines below read the value and must not do so when it
    // is empty.
    ASSERT_TRUE(sent.has_value()) << c.name;
    // "*": a key of the write's decision, whatever its value.
    if (c.sent.key == "*" && !sent->key.empty()) sent->key = "*";
    // A missing key was left empty above, so a row that expects "*" still fails here when the
    // header was not sent.
    EXPECT_EQ(*sent, c.sent) << c.name;
  }
}

TEST_F(WorkflowRepositoryTest, AnIdentifierIsOnePathSegment) {
  // The answer is registered under the decoded path, because the server decodes %2F before it
  // looks the path up. Only the recorded targets show how the identifier really travelled.
  answer("GET", "/api/workflows/instances/1/../x/", 200, {{"id", "1/../x"}});
  EXPECT_EQ(loop.await(repository.getInstance("1/../x")).id, "1/../x");
  // Two dots hold no character that ordinary escaping would touch, yet as a bare segment they mean
  // the parent path. They are therefore expected as %2E%2E, while the dots in "1%2F..%2Fx" may
  // stay because that segment is not just dots.
  loop.await(repository.transition("..", "approve", "", "wf-k"));
  // An unescaped question mark would end the path and start the query, so it is expected as %3F
  // and the space as %20.
  loop.await(repository.addComment("a b?c", "Hi", false, "wf-c"));
  EXPECT_EQ(targets(), (std::vector<std::string>{"/api/workflows/instances/1%2F..%2Fx/",
                                                 "/api/workflows/instances/%2E%2E/transition/",
                                                 "/api/workflows/instances/a%20b%3Fc/comment/"}));
  // An empty identifier names no instance: nothing is sent.
  EXPECT_EQ(failureOf([&] { return repository.getInstance(""); }), "Workflow instance not found");
  // These are still the three targets from above, so the message came from the repository and not
  // from an answer.
  EXPECT_EQ(targets().size(), 3u);
}

// An installation answered with a success that is no object (a list, a text) may have installed the
// definitions: it says the answer could not be read, and the same choice sent again goes under its key.
TEST_F(WorkflowRepositoryTest, AnInstallationAnsweredWithoutAnObjectIsSentAgainUnderItsKey) {
  const std::string path = "/api/workflows/definitions/initialize/";
  for (const char* unread : {"[1, 2]", R"("Done.")"}) {
    // The status is one the installation accepts, so the failure below can only come from the
    // shape of the body. The raw literal keeps its quotes, which makes the second body a JSON
    // text.
    answer("POST", path, 201, json::parse(unread));
    EXPECT_EQ(failureOf([&] { return repository.initializeDefinitions(false); }),
              "The server returned an invalid response. Please try again.")
        << unread;
    // The key has to be read before the next call, because back() then returns the newer request.
    const std::string first = server.requestsTo(path).back().header("X-Idempotency-Key");
    EXPECT_FALSE(first.empty());
    answer("POST", path, 200, {{"created", 3}});
    // The same argument makes this the same choice, so it must reuse the key of the unread
    // attempt. The outer parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(loop.await(repository.initializeDefinitions(false)), (json{{"created", 3}}));
    EXPECT_EQ(server.requestsTo(path).back().header("X-Idempotency-Key"), first)
        << "the installation sent again after " << unread << " went under another key";
  }
}

TEST_F(WorkflowRepositoryTest, AcceptedStatusesOwnSentencesAndAnswersOfTheWrongShape) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    int status;
    json body;
    std::function<async::Task<void>()> call;
    std::optional<std::string> failure;  // none: the call succeeds
  };
  // Four rows below share this call with an empty query and differ only in the body the server
  // gives.
  auto instances = [&]() -> async::Task<void> {
    WorkflowInstanceQuery query;
    co_await repository.getInstances(std::move(query));
  };
  // A refused status gives the call's own sentence even when it is a success with a good body: 201
  // with an id fails a transition but passes for a comment. An error answer's detail text takes
  // precedence over that sentence. An accepted status with a wrong body gives the shared sentence,
  // and a single bad row, such as is_overdue holding 1 instead of a boolean, fails the whole list.
  const std::vector<Case> cases{
      {"a 204 to a definition's creation", "POST", "/api/workflows/definitions/", 204, nullptr,
       [&]() -> async::Task<void> { co_await repository.createDefinition(json::object(), "k"); },
       "Failed to create workflow definition"},
      {"a 201 to a transition", "POST", "/api/workflows/instances/7/transition/", 201, {{"id", 7}},
       [&]() -> async::Task<void> { co_await repository.transition("7", "approve", "", "k"); }, "Failed to update workflow"},
      {"a 201 to a comment", "POST", "/api/workflows/instances/7/comment/", 201, {{"id", 1}, {"body", "Hi"}},
       [&]() -> async::Task<void> { co_await repository.addComment("7", "Hi", false, "k"); }, std::nullopt},
      {"a 201 to the installation", "POST", "/api/workflows/definitions/initialize/", 201, {{"created", 3}},
       [&]() -> async::Task<void> { co_await repository.initializeDefinitions(false); }, std::nullopt},
      {"a 201 to an escalation", "POST", "/api/workflows/instances/7/escalate/", 201, {{"id", 7}},
       [&]() -> async::Task<void> { co_await repository.escalate("7", "r", std::nullopt, "k"); }, "Failed to escalate workflow"},
      {"a 202 to one instance", "GET", "/api/workflows/instances/7/", 202, {{"id", 7}},
       [&]() -> async::Task<void> { co_await repository.getInstance("7"); }, "Workflow instance not found"},
      {"a 404 to one instance gives the server's message", "GET", "/api/workflows/instances/8/", 404,
       {{"detail", "No such workflow."}}, [&]() -> async::Task<void> { co_await repository.getInstance("8"); },
       "No such workflow."},
      {"a 204 to the log", "GET", "/api/workflows/logs/", 204, nullptr,
       [&]() -> async::Task<void> { co_await repository.getActivityLogs(1); }, "Failed to load workflow activity log"},
      {"a summary that is a list", "GET", "/api/workflows/instances/summary/", 200, json::array({1}),
       [&]() -> async::Task<void> { co_await repository.summary(); }, "The server returned an invalid response. Please try again."},
      {"a list row that is not an object", "GET", "/api/workflows/instances/", 200, json::array({{{"id", 1}}, 2}), instances,
       "The server returned an invalid response. Please try again."},
      {"a row with a flag of the wrong type", "GET", "/api/workflows/instances/", 200,
       {{"results", json::array({{{"id", 1}, {"is_overdue", 1}}})}}, instances, "The server returned an invalid response. Please try again."},
      {"an object without results", "GET", "/api/workflows/instances/", 200, {{"count", 0}}, instances,
       "The server returned an invalid response. Please try again."},
      {"results that are not a list", "GET", "/api/workflows/instances/", 200, {{"results", {{"id", 1}}}}, instances,
       "The server returned an invalid response. Please try again."},
      {"assignment options that are not an object", "GET", "/api/workflows/definitions/assignment-options/", 200,
       json::array(), [&]() -> async::Task<void> { co_await repository.assignmentOptions(); }, "The server returned an invalid response. Please try again."},
  };
  for (const auto& c : cases) {
    // Several rows use the same path, so each answer is set just before its call and replaces the
    // one before it.
    answer(c.method, c.path, c.status, c.body);
    // Both sides are optional, so a call that succeeds where a sentence is expected fails the
    // case, as does the reverse.
    EXPECT_EQ(failureOf(c.call), c.failure) << c.name;
  }

  // The rows may come inside an object under "results", and an id may be a number or a text.
  answer("GET", "/api/workflows/instances/", 200,
         {{"count", 2}, {"next", nullptr}, {"results", json::array({{{"id", 1}}, {{"id", "b"}}})}});
  const auto found = loop.await(repository.getInstances(WorkflowInstanceQuery{}));
  // Stops here on a wrong size, since the next line reads the second element.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].id, "b");
  // A plain list without the surrounding object is accepted as well.
  answer("GET", "/api/workflows/definitions/", 200, json::array({{{"id", 3}, {"name", "Orders"}}}));
  EXPECT_EQ(loop.await(repository.getDefinitions()).front().name, "Orders");
}

}  // namespace
