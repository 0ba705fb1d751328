#pragma once
// The workflow state of the current business: the repository, the reads of the workflow screens and the
// two paged holders (the inbox and the audit log).
//
// Every provider but the repository's watches the tenant epoch, so after a business switch or a sign-out
// it is built anew and loads for the business then in use. None is released when nobody watches it. The
// summary also loads again after a burst of "workflow" change notices. Equal `WorkflowInstanceQuery`
// values share one request and one result; a page that changes an object invalidates the entry of the
// object's query (page 1, page size 1) and the summary.
//
//   const WorkflowInboxState& inbox = watch(workflowInboxProvider);
//   spawn(read(workflowInboxProvider.notifier()).setMode("overdue"));

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "data/repositories/workflow_repository.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/provider.hpp"

// The inbox: every page loaded so far of the list its mode shows.
struct WorkflowInboxState {
  std::vector<WorkflowInstance> instances = {};
  bool isLoading = false;
  std::optional<std::string> error = {};  // the last failed load's message
  bool hasMore = true;                    // the last page was full
  int currentPage = 1;                    // the page the next load without refresh asks for
  std::string mode = "open";              // "open", "mine", "overdue" or "completed"; another is served as "open"
  std::optional<std::string> workflowType = {};  // none: every type

  // A member left out keeps its value. `error` and `workflowType` given as none are cleared; the others
  // can only be replaced.
  struct Change {
    std::optional<std::vector<WorkflowInstance>> instances = {};
    std::optional<bool> isLoading = {};
    std::optional<std::optional<std::string>> error = {};
    std::optional<bool> hasMore = {};
    std::optional<int> currentPage = {};
    std::optional<std::string> mode = {};
    std::optional<std::optional<std::string>> workflowType = {};
  };
  WorkflowInboxState copyWith(Change change) const;
  bool operator==(const WorkflowInboxState&) const = default;
};

// The workflow audit log: every page loaded so far under its four filters.
struct WorkflowLogsState {
  std::vector<WorkflowLog> logs = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;
  std::optional<std::string> workflowType = {};
  std::optional<std::string> eventType = {};
  std::optional<std::string> priority = {};
  std::optional<std::string> search = {};

  // As the inbox's: the four filters and `error` given as none are cleared.
  struct Change {
    std::optional<std::vector<WorkflowLog>> logs = {};
    std::optional<bool> isLoading = {};
    std::optional<std::optional<std::string>> error = {};
    std::optional<bool> hasMore = {};
    std::optional<int> currentPage = {};
    std::optional<std::optional<std::string>> workflowType = {};
    std::optional<std::optional<std::string>> eventType = {};
    std::optional<std::optional<std::string>> priority = {};
    std::optional<std::optional<std::string>> search = {};
  };
  WorkflowLogsState copyWith(Change change) const;
  WorkflowLogFilters filters() const;
  bool operator==(const WorkflowLogsState&) const = default;
};

// Pages of 20 (the paged load of `PagedListNotifier`: the last started load wins, a failure keeps the list
// and puts its message in `error`, a short page ends the paging until a refresh).
class WorkflowInboxNotifier : public PagedListNotifier<WorkflowInboxState, WorkflowInstance> {
 public:
  explicit WorkflowInboxNotifier(std::shared_ptr<WorkflowRepository> repository);

  // Another mode (or type filter) shows its page 1; the current one changes nothing.
  async::Task<void> setMode(std::string mode);
  async::Task<void> setWorkflowType(std::optional<std::string> workflowType);

 protected:
  async::Task<std::vector<WorkflowInstance>> fetchPage(int page, WorkflowInboxState filters) override;

 private:
  std::shared_ptr<WorkflowRepository> repository_;
};

class WorkflowLogsNotifier : public PagedListNotifier<WorkflowLogsState, WorkflowLog> {
 public:
  explicit WorkflowLogsNotifier(std::shared_ptr<WorkflowRepository> repository);

  // Replaces all four filters (none clears one) and loads page 1, even when nothing changed.
  async::Task<void> setFilters(std::optional<std::string> workflowType, std::optional<std::string> eventType,
                               std::optional<std::string> priority, std::optional<std::string> search);

 protected:
  async::Task<std::vector<WorkflowLog>> fetchPage(int page, WorkflowLogsState filters) override;

 private:
  std::shared_ptr<WorkflowRepository> repository_;
};

inline const state::Provider workflowRepositoryProvider{
    [](state::Ref&) { return std::make_shared<WorkflowRepository>(); }, {.name = "workflowRepository"}};

// The instances of a query, such as the one instance of a stock adjustment waiting for approval (type
// "stock_adjustment", model "stockadjustment", page 1 of size 1); never narrowed by completion, so a
// finished run is found as well.
extern const state::FutureProviderFamily<std::vector<WorkflowInstance>, WorkflowInstanceQuery> workflowInstancesProvider;
// One instance by its identifier.
extern const state::FutureProviderFamily<WorkflowInstance, std::string> workflowInstanceProvider;
// The summary counts object of the business's workflow instances, in the server's order.
extern const state::FutureProvider<nlohmann::ordered_json> workflowSummaryProvider;
// The definitions of one workflow type; none: every type.
extern const state::FutureProviderFamily<std::vector<WorkflowDefinition>, std::optional<std::string>>
    workflowDefinitionsProvider;
extern const state::FutureProvider<WorkflowAssignmentOptions> workflowAssignmentOptionsProvider;
// A new holder for each business (and after each invalidation), in mode "open" without a filter; it starts
// loading page 1 at once.
extern const state::StateNotifierProvider<WorkflowInboxNotifier> workflowInboxProvider;
extern const state::StateNotifierProvider<WorkflowLogsNotifier> workflowLogsProvider;
