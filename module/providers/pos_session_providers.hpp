#pragma once
// The drawer log, the session history and the orders of one session: `CashMovementsNotifier`
// (`cashMovementsProvider`), `SessionsNotifier` (`sessionsProvider`, with the manager's force close and
// approval of a close) and `posSessionOrdersProvider`. The holders are replaced on every business switch
// and sign-out and keep their lists while no screen watches them; every failure is stored as `error`,
// none throws.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/pos_session/cash_movement.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/session_order.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/last_write.hpp"
#include "providers/registers_provider.hpp"
#include "providers/paged_list_notifier.hpp"
#include "providers/safe_state_notifier.hpp"
#include "providers/tenant_read.hpp"
#include "state/provider.hpp"

class CashMovementsNotifier : public SafeStateNotifier<CashMovementsState> {
 public:
  explicit CashMovementsNotifier(std::shared_ptr<POSSessionRepository> repository)
      : SafeStateNotifier(CashMovementsState{}), repository_(std::move(repository)) {}

  // A silent load shows no loading flag and keeps the list and the error when it fails.
  async::Task<void> loadCashMovements(std::int64_t sessionId, bool silent = false);
  // The new movement ahead of the list, or none (the reason is `error`, the failure itself in `failure`
  // when given). Sent under `clientKey` (a new one when empty). When the failure leaves it unknown whether
  // the server recorded the entry, the list is read again silently.
  async::Task<std::optional<CashMovement>> createCashMovement(std::int64_t sessionId, std::string movementType,
                                                              double amount, std::string reason,
                                                              std::optional<std::int64_t> purchaseAdvanceId = std::nullopt,
                                                              std::string clientKey = {},
                                                              std::exception_ptr* failure = nullptr);
  // The last new movement's failure, which the log's loads leave alone.
  const LastWrite& lastWrite() const { return lastWrite_; }

 private:
  void change(CashMovementsState::Change change) { setState(state().copyWith(std::move(change))); }
  std::shared_ptr<POSSessionRepository> repository_;
  LastWrite lastWrite_;
};

inline const state::StateNotifierProvider cashMovementsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<CashMovementsNotifier>(ref.read(posSessionRepositoryProvider));
    },
    {.name = "cashMovements"}};

struct SessionsState {
  std::vector<POSSession> sessions;
  bool isLoading = false;
  std::optional<std::string> error;
  bool hasMore = true;
  int currentPage = 1;

  struct Change {
    std::optional<std::vector<POSSession>> sessions = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<std::string> error = std::nullopt;
    std::optional<bool> hasMore = std::nullopt;
    std::optional<int> currentPage = std::nullopt;
    bool clearError = false;
  };
  SessionsState copyWith(Change change) const;
  bool operator==(const SessionsState&) const = default;
};

class SessionsNotifier : public PagedListNotifier<SessionsState, POSSession> {
 public:
  static constexpr int kPageSize = 20;

  explicit SessionsNotifier(std::shared_ptr<POSSessionRepository> repository)
      : PagedListNotifier(&SessionsState::sessions, {.pageSize = kPageSize}), repository_(std::move(repository)) {}

  // The next older page, or the first one again with `refresh`; the last load started wins.
  async::Task<void> loadSessions(bool refresh = false);
  // The closed session, or none (the reason is `error`, and the failure goes to `failure` when given).
  async::Task<std::optional<POSSession>> forceCloseSession(std::optional<double> closingCash, std::string reason,
                                                           std::int64_t sessionId, std::string closingNotes = {},
                                                           std::exception_ptr* failure = nullptr);
  async::Task<bool> approveClose(std::int64_t sessionId, std::string reason, double countedCash, double expectedCash);
  // The last force close's or approval's failure, which the list's loads leave alone.
  const LastWrite& lastWrite() const { return lastWrite_; }

  std::shared_ptr<POSSessionRepository> repository() const { return repository_; }

 protected:
  async::Task<std::vector<POSSession>> fetchPage(int page, SessionsState filters) override;

 private:
  void change(SessionsState::Change change) { setState(state().copyWith(std::move(change))); }
  void replaceSession(std::int64_t id, const POSSession& session);

  std::shared_ptr<POSSessionRepository> repository_;
  LastWrite lastWrite_;
};

inline const state::StateNotifierProvider sessionsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<SessionsNotifier>(ref.read(posSessionRepositoryProvider));
    },
    {.name = "sessions"}};

// The orders of one session; reloads on change notices of sessions, sales, payments and drawer entries.
inline constinit const state::FutureProviderFamily<SessionOrdersSnapshot, std::int64_t> posSessionOrdersProvider{
    TenantReadOf<posSessionRepositoryProvider, &POSSessionRepository::getSessionOrders,
                 "pos_session order payment cash_movement">{},
    {.name = "posSessionOrders", .autoDispose = true}};
