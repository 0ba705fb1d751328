#pragma once
// The client's door to the server's workflow endpoints below /api/workflows/: the instance lists (all, the
// user's own, the overdue ones), the summary counts, one instance and the four actions on it, the
// definitions, the assignment options and the workflow audit log. Online only: nothing is kept locally or
// queued, and the repository holds no state, so overlapping calls do not interfere.
//
// Every operation fails with one message text: the HTTP client's for an answer outside 2xx or an
// unreachable server, the operation's own sentence for a 2xx status it does not accept, and "An unknown
// error occurred" for an answer of the wrong shape (a list row or a single answer that is not an object, a
// record field of the wrong type). Instance identifiers go into the path as one encoded segment, so no
// identifier reaches another endpoint. The writes that make something (a transition, a comment, an
// escalation, a delegation, a definition) go under the caller's idempotency key, one per logical write.
//
//   WorkflowInstanceQuery query{.workflowType = "purchase_order", .objectId = "12", .model = "purchaseorder",
//                               .page = 1, .pageSize = 1};
//   std::vector<WorkflowInstance> found = co_await repository.getInstances(query);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "data/repositories/base_repository.hpp"

// Which workflow instances to list: a page of them, narrowed to a workflow type and to the object (its
// model and identifier as text) they run for; an empty text narrows nothing. Equal queries name the same
// loaded list (`workflowInstancesProvider`).
struct WorkflowInstanceQuery {
  std::string workflowType = {};
  std::string objectId = {};
  std::string model = {};
  std::int64_t page = 1;
  std::int64_t pageSize = 20;

  bool operator==(const WorkflowInstanceQuery&) const = default;
};
std::size_t hashValue(const WorkflowInstanceQuery& query);

// The filters of the workflow audit log; none (or a blank search) sends nothing.
struct WorkflowLogFilters {
  std::optional<std::string> workflowType = {};
  std::optional<std::string> eventType = {};
  std::optional<std::string> priority = {};
  std::optional<std::string> search = {};  // sent trimmed

  bool operator==(const WorkflowLogFilters&) const = default;
};

class WorkflowRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr int kPageSize = 20;  // the inbox lists and the audit log

  // GET instances/ with `page`, `page_size`, then `workflow_type`, `completed` (when given), `object_id` and
  // `model`, each text only when not empty.
  async::Task<std::vector<WorkflowInstance>> getInstances(WorkflowInstanceQuery query,
                                                          std::optional<bool> completed = std::nullopt);
  // The user's own instances, and the overdue ones: pages of 20.
  async::Task<std::vector<WorkflowInstance>> myInstances(int page, std::optional<std::string> workflowType = std::nullopt);
  async::Task<std::vector<WorkflowInstance>> overdueInstances(int page,
                                                              std::optional<std::string> workflowType = std::nullopt);
  // The summary counts object as it stands ("open_count" or "total_open", "overdue_count",
  // "by_workflow_type"), its members in the server's order.
  async::Task<nlohmann::ordered_json> summary();
  async::Task<WorkflowInstance> getInstance(std::string id);

  // Takes the transition by its name; `comment` and an empty `metadata` are always sent.
  async::Task<WorkflowInstance> transition(std::string id, std::string transitionName, std::string comment,
                                           std::string idempotencyKey);
  async::Task<WorkflowComment> addComment(std::string id, std::string body, bool isInternal, std::string idempotencyKey);
  // `user_id` only when a user is given.
  async::Task<WorkflowInstance> escalate(std::string id, std::string reason, std::optional<std::int64_t> userId,
                                         std::string idempotencyKey);
  async::Task<WorkflowInstance> delegate(std::string id, std::int64_t userId, std::string reason,
                                         std::string idempotencyKey);

  async::Task<std::vector<WorkflowDefinition>> getDefinitions(std::optional<std::string> workflowType = std::nullopt);
  // The payload goes as it stands.
  async::Task<WorkflowDefinition> createDefinition(nlohmann::json payload, std::string idempotencyKey);
  async::Task<WorkflowDefinition> updateDefinition(std::int64_t id, nlohmann::json payload);
  // Installs the built-in definitions (of one type, or all); `force` rebuilds those that exist too. The
  // answer object as it stands. Sent under the caller's key when one is given (a dialog's, kept for a retry
  // of the same choice).
  async::Task<nlohmann::json> initializeDefinitions(bool force, std::optional<std::string> workflowType = std::nullopt,
                                                    std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<WorkflowAssignmentOptions> assignmentOptions();

  // A page of 20 of the workflow audit log.
  async::Task<std::vector<WorkflowLog>> getActivityLogs(int page, WorkflowLogFilters filters = {});
};
