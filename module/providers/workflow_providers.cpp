/*
 * Supplies the workflow screens with single reads and two paged lists. The paged notifiers keep
 * rows, paging position and filters in one state value, which `copyWith` replaces as a whole. A
 * filter change is written to the state first and page 1 is loaded afterwards, with `fetchPage`
 * turning the state it receives into a repository call. The single reads go through the
 * `tenantRead` builders, save the one by query, which is written out.
 */
#include "providers/workflow_providers.hpp"

#include <utility>

#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_read.hpp"

// For `error` and `workflowType` the outer optional says whether the member was given and the
// inner one is its new value. An `std::optional<std::string>` that is empty therefore clears the
// member, while a bare `std::nullopt` empties the outer optional and leaves the member as it was.
WorkflowInboxState WorkflowInboxState::copyWith(Change change) const {
  WorkflowInboxState next = *this;
  if (change.instances) next.instances = std::move(*change.instances);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(*change.error);
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.currentPage) next.currentPage = *change.currentPage;
  if (change.mode) next.mode = std::move(*change.mode);
  if (change.workflowType) next.workflowType = std::move(*change.workflowType);
  return next;
}

// The four filters and `error` are doubly optional as in the inbox, so `setFilters` can hand its
// arguments straight on and an absent one clears its filter.
WorkflowLogsState WorkflowLogsState::copyWith(Change change) const {
  WorkflowLogsState next = *this;
  if (change.logs) next.logs = std::move(*change.logs);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(*change.error);
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.currentPage) next.currentPage = *change.currentPage;
  if (change.workflowType) next.workflowType = std::move(*change.workflowType);
  if (change.eventType) next.eventType = std::move(*change.eventType);
  if (change.priority) next.priority = std::move(*change.priority);
  if (change.search) next.search = std::move(*change.search);
  return next;
}

// Leaves out rows, paging and error, so two states compare equal here exactly when they ask for
// the same list.
WorkflowLogFilters WorkflowLogsState::filters() const {
  return WorkflowLogFilters{.workflowType = workflowType, .eventType = eventType, .priority = priority, .search = search};
}

// The page size given to the base must be the one `fetchPage` requests, because a page shorter
// than it ends the paging.
WorkflowInboxNotifier::WorkflowInboxNotifier(std::shared_ptr<WorkflowRepository> repository)
    : PagedListNotifier(&WorkflowInboxState::instances, {.pageSize = WorkflowRepository::kPageSize}),
      repository_(std::move(repository)) {}

async::Task<std::vector<WorkflowInstance>> WorkflowInboxNotifier::fetchPage(int page, WorkflowInboxState filters) {
  // The coroutine's own copy of the pointer keeps the repository alive while the request is under
  // way, even if the notifier is released meanwhile.
  auto repository = repository_;
  if (filters.mode == "mine") co_return co_await repository->myInstances(page, std::move(filters.workflowType));
  if (filters.mode == "overdue") co_return co_await repository->overdueInstances(page, std::move(filters.workflowType));
  WorkflowInstanceQuery query{.workflowType = filters.workflowType.value_or(std::string()), .page = page,
                              .pageSize = WorkflowRepository::kPageSize};
  // "mine" and "overdue" have returned by now, so this flag alone separates "completed" from
  // "open".
  const bool completed = filters.mode == "completed";
  co_return co_await repository->getInstances(std::move(query), completed);
}

async::Task<void> WorkflowInboxNotifier::setMode(std::string mode) {
  // Holds the notifier until the awaited load has ended, since the caller may let go of it
  // earlier.
  auto self = shared_from_this();
  if (mode == state().mode) co_return;
  setState(state().copyWith({.mode = std::move(mode)}));
  // The rows held are another list's: a failed first page must not leave them standing as this one.
  co_await load(true, true);
}

async::Task<void> WorkflowInboxNotifier::setWorkflowType(std::optional<std::string> workflowType) {
  auto self = shared_from_this();
  if (workflowType == state().workflowType) co_return;
  // An absent type arrives as a given but empty value, so it clears the filter instead of keeping
  // it.
  setState(state().copyWith({.workflowType = std::move(workflowType)}));
  co_await load(true, true);
}

WorkflowLogsNotifier::WorkflowLogsNotifier(std::shared_ptr<WorkflowRepository> repository)
    : PagedListNotifier(&WorkflowLogsState::logs, {.pageSize = WorkflowRepository::kPageSize}),
      repository_(std::move(repository)) {}

async::Task<std::vector<WorkflowLog>> WorkflowLogsNotifier::fetchPage(int page, WorkflowLogsState filters) {
  auto repository = repository_;
  co_return co_await repository->getActivityLogs(page, filters.filters());
}

async::Task<void> WorkflowLogsNotifier::setFilters(std::optional<std::string> workflowType, std::optional<std::string> eventType,
                                                   std::optional<std::string> priority, std::optional<std::string> search) {
  auto self = shared_from_this();
  // A copy is needed, because `setState` replaces the state that the comparison below looks back
  // at.
  const WorkflowLogsState before = state();
  setState(state().copyWith({.workflowType = std::move(workflowType), .eventType = std::move(eventType),
                             .priority = std::move(priority), .search = std::move(search)}));
  // Under other filters the rows held are another list's, as in the inbox.
  co_await load(true, state().filters() != before.filters());
}

// `tenantReadOf` accepts a member function of exactly one parameter, whereas `getInstances` is
// also called with a completion flag, so the steps of that builder are spelled out here.
const state::FutureProviderFamily<std::vector<WorkflowInstance>, WorkflowInstanceQuery> workflowInstancesProvider{
    [](state::Ref ref, WorkflowInstanceQuery query) -> async::Task<std::vector<WorkflowInstance>> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(workflowRepositoryProvider);
      co_return co_await repository->getInstances(std::move(query));
    },
    {.name = "workflowInstances"}};

// The key type is deduced from the parameter of `getInstance`, so changing that parameter also
// means changing the type declared in the header.
decltype(workflowInstanceProvider) workflowInstanceProvider =
    tenantReadOf<workflowRepositoryProvider, &WorkflowRepository::getInstance>({.name = "workflowInstance"});

decltype(workflowSummaryProvider) workflowSummaryProvider =
    tenantRead<workflowRepositoryProvider, &WorkflowRepository::summary, "workflow">({.name = "workflowSummary"});

// No change types are named, so change notices do not reload the definitions; a new tenant epoch
// or an invalidation does.
decltype(workflowDefinitionsProvider) workflowDefinitionsProvider =
    tenantReadOf<workflowRepositoryProvider, &WorkflowRepository::getDefinitions>({.name = "workflowDefinitions"});

decltype(workflowAssignmentOptionsProvider) workflowAssignmentOptionsProvider =
    tenantRead<workflowRepositoryProvider, &WorkflowRepository::assignmentOptions>(
        {.name = "workflowAssignmentOptions"});

const state::StateNotifierProvider<WorkflowInboxNotifier> workflowInboxProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<WorkflowInboxNotifier>(ref.read(workflowRepositoryProvider));
      // The factory cannot await, so it returns the notifier while page 1 is still loading;
      // watchers have to cope with an empty list at first.
      async::spawn(notifier->load(true), "workflow inbox first page");
      return notifier;
    },
    {.name = "workflowInbox"}};

const state::StateNotifierProvider<WorkflowLogsNotifier> workflowLogsProvider{
    [](state::Ref& ref) {
      // A new epoch builds a new notifier, so filters and rows of the former business are not
      // carried over.
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<WorkflowLogsNotifier>(ref.read(workflowRepositoryProvider));
      async::spawn(notifier->load(true), "workflow log first page");
      return notifier;
    },
    {.name = "workflowLogs"}};
