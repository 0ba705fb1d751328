/*
 * Supplies the report screens with their catalogue, their documents and the choices for the
 * cashier, register and session filters. Plain functions turn records into options of an id and a
 * readable label, sorted without regard to case; the option providers fetch the records and pass
 * them through those functions. Each option provider watches the tenant epoch and the signed-in
 * user before it first suspends, so choices gathered for one business or user are not kept for the
 * next.
 */
#include "providers/modules/report_provider.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "core/utils/text.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/local_time.hpp"
#include "data/services/page_walk.hpp"
#include "providers/auth_provider.hpp"
#include "providers/rbac_providers.hpp"
#include "providers/tenant_read.hpp"

namespace {

// The session walk judges a page full by this size, so the same value must go into both the
// request and the walk's settings.
constexpr int kOptionPageSize = 100;
constexpr const char* kSeparator = " · ";

// The user's report right; none without a user.
const auto reportRightProvider = authProvider.select([](const AuthState& auth) -> std::optional<bool> {
  // Three answers are kept apart: nobody signed in (nullopt), signed in without the right (false)
  // and with it (true).
  if (!auth.user) return std::nullopt;
  return auth.user->canViewReports();
});

// Narrows the sign-in state to the user's id, so that watchers depend on who is signed in and not
// on the whole state.
const auto signedInUserProvider = authProvider.select([](const AuthState& auth) -> std::optional<std::int64_t> {
  if (!auth.user) return std::nullopt;
  return auth.user->id;
});

// Each label is lowered once and kept as a key beside its option, not lowered anew in every
// comparison. The sort is stable and compares keys only, so "Main" and "MAIN" stay in the order
// they came.
std::vector<ReportFilterOption> sortedByLabel(std::vector<ReportFilterOption> options) {
  std::vector<std::pair<std::string, ReportFilterOption>> keyed;
  keyed.reserve(options.size());
  // std::move is only a cast here: the pair is built inside emplace_back, after lowerText has read
  // the label.
  for (auto& option : options) keyed.emplace_back(lowerText(option.label), std::move(option));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ReportFilterOption> sorted;
  sorted.reserve(keyed.size());
  for (auto& [key, option] : keyed) sorted.push_back(std::move(option));
  return sorted;
}

// One record per identifier in the order first seen; a later record of an identifier takes its place.
template <typename Record>
class ById {
 public:
  // Whether the identifier was new.
  bool add(const Record& record) {
    // A record without an id is dropped, so users of records() may dereference the id unchecked.
    // False therefore means either dropped or already known.
    if (!record.id) return false;
    // The size before the push is the index the new record will get. Ids 7, 3, 7 give places 0 and
    // 1, and the third record overwrites place 0. Nothing is ever erased, so stored places stay
    // valid.
    const auto [found, added] = placeOf_.emplace(*record.id, records_.size());
    if (added) {
      records_.push_back(record);
    } else {
      records_[found->second] = record;
    }
    return added;
  }
  const std::vector<Record>& records() const { return records_; }

 private:
  std::map<std::int64_t, std::size_t> placeOf_;
  std::vector<Record> records_;
};

}  // namespace

std::vector<ReportFilterOption> reportCashierOptions(const std::vector<RbacUser>& users) {
  std::vector<ReportFilterOption> options;
  for (const auto& user : users) {
    // A name of blanks only counts as missing. Unless both name and email are there, displayName()
    // decides the label.
    const bool named = !trimView(user.name).empty();
    std::string label = named && !user.email.empty() ? user.name + kSeparator + user.email : user.displayName();
    options.push_back({std::to_string(user.id), std::move(label)});
  }
  return sortedByLabel(std::move(options));
}

std::vector<ReportFilterOption> reportRegisterOptions(const std::vector<Register>& registers) {
  ById<Register> unique;
  for (const auto& item : registers) unique.add(item);
  std::vector<ReportFilterOption> options;
  for (const auto& item : unique.records()) {
    // Without a code the separator is left out too, so no label ends in a dangling dot.
    std::string label = item.code.empty() ? item.name : item.name + kSeparator + item.code;
    options.push_back({std::to_string(*item.id), std::move(label)});
  }
  return sortedByLabel(std::move(options));
}

std::vector<ReportFilterOption> reportSessionOptions(const std::vector<POSSession>& sessions) {
  // Rows gathered page by page can repeat if the list shifts between requests; the later copy
  // wins.
  ById<POSSession> unique;
  for (const auto& session : sessions) unique.add(session);
  std::vector<ReportFilterOption> options;
  for (const auto& session : unique.records()) {
    std::string label;
    // Blank parts are skipped and the separator goes only between parts that remain: number "12"
    // with no register name gives "12 · " and the date. Sorting is by text, so "10" comes before
    // "9".
    for (const std::string& part : {session.sessionNumber, session.registerName, formatLocalDate(session.openedAt)}) {
      const std::string trimmed = trimText(part);
      if (trimmed.empty()) continue;
      label += (label.empty() ? "" : kSeparator) + trimmed;
    }
    options.push_back({std::to_string(*session.id), std::move(label)});
  }
  return sortedByLabel(std::move(options));
}

const state::FutureProvider<ReportCatalog> reportCatalogProvider{
    TenantRead<reportRepositoryProvider, &ReportRepository::getCatalog, "", &reportRightProvider>{},
    {.name = "reportCatalog"}};

// A family keyed by the request, so each distinct set of report parameters has its own document.
const state::FutureProviderFamily<ReportDocument, ReportRunRequest> reportDocumentProvider{
    TenantReadOf<reportRepositoryProvider, &ReportRepository::runReport, "", &reportRightProvider>{},
    {.name = "reportDocument"}};

const state::FutureProvider<std::vector<ReportFilterOption>> reportCashierOptionsProvider{
    [](state::Ref ref) -> async::Task<std::vector<ReportFilterOption>> {
      ref.watch(tenantEpochProvider);
      ref.watch(signedInUserProvider);
      // The user list is watched and not just read, so reloading it rebuilds these options.
      auto users = ref.watch(rbacUsersProvider.future());
      co_return reportCashierOptions(co_await std::move(users));
    },
    {.name = "reportCashierOptions"}};

const state::FutureProvider<std::vector<ReportFilterOption>> reportRegisterOptionsProvider{
    [](state::Ref ref) -> async::Task<std::vector<ReportFilterOption>> {
      ref.watch(tenantEpochProvider);
      ref.watch(signedInUserProvider);
      // The repository reads every page of the register list itself.
      POSSessionRepository repository;
      co_return reportRegisterOptions(co_await repository.getRegisters(std::nullopt, kOptionPageSize));
    },
    {.name = "reportRegisterOptions"}};

const state::FutureProviderFamily<std::vector<ReportFilterOption>, ReportRequest> reportSessionOptionsProvider{
    [](state::Ref ref, ReportRequest period) -> async::Task<std::vector<ReportFilterOption>> {
      ref.watch(tenantEpochProvider);
      ref.watch(signedInUserProvider);
      // Shared because the page reader below is stored in a std::function and keeps its own hold
      // on the repository between pages.
      auto repository = std::make_shared<POSSessionRepository>();
      // Page after page while each is full.
      std::function<async::Task<RowsPage<POSSession>>(int)> read = [repository, period](int number) -> async::Task<RowsPage<POSSession>> {
        RowsPage<POSSession> page;
        page.rows = co_await repository->getSessions(period.start, period.end, number, kOptionPageSize);
        co_return page;
      };
      // The reader fills in rows only and says nothing about further pages, so a full page has to
      // mean "ask again". With 230 sessions the pages hold 100, 100 and 30 and the walk ends; with
      // exactly 200, a third, empty page ends it.
      const RowWalk walk{.pageSize = kOptionPageSize, .fullPage = FullPage::continuesWhenUntold};
      const WalkedRows<POSSession> sessions = co_await walkRows<POSSession>(walk, std::move(read));
      ById<POSSession> collected;
      for (const auto& session : sessions.rows) collected.add(session);
      co_return reportSessionOptions(collected.records());
    },
    {.name = "reportSessionOptions"}};
