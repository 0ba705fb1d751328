/*
 * Runs the drawer log's and the session history's requests and folds their answers into the state
 * that screens watch. A write resets `lastWrite_`, raises the loading flag and awaits the
 * repository; success then updates the list in place of a full reload, and failure is stored both
 * in the state and in `lastWrite_`. The notifier can be discarded during a wait, so state is
 * changed afterwards only if `mounted()` still holds. Results are still returned in that case,
 * because the server has already acted.
 */
#include "providers/pos_session_providers.hpp"

#include "data/services/write_outcome.hpp"
#include "data/services/failure_text.hpp"

using Id = std::int64_t;

async::Task<void> CashMovementsNotifier::loadCashMovements(Id sessionId, bool silent) {
  // Held in the coroutine's frame, this keeps the notifier alive across the wait, so that
  // `mounted()` and the members can be used after it.
  auto self = shared_from_this();
  if (!mounted()) co_return;
  if (!silent) change({.isLoading = true, .clearError = true});
  try {
    std::vector<CashMovement> movements = co_await repository_->getCashMovements(sessionId);
    if (mounted()) change({.movements = std::move(movements), .isLoading = false, .clearError = true});
  } catch (const std::exception& error) {
    if (mounted() && !silent) change({.isLoading = false, .error = failureText(error)});
  }
}

async::Task<std::optional<CashMovement>> CashMovementsNotifier::createCashMovement(Id sessionId, std::string movementType,
                                                                                   double amount, std::string reason,
                                                                                   std::optional<Id> purchaseAdvanceId,
                                                                                   std::string clientKey,
                                                                                   std::exception_ptr* failure) {
  auto self = shared_from_this();
  if (!mounted()) co_return std::nullopt;
  lastWrite_.begin();
  change({.isLoading = true, .clearError = true});
  // Kept outside the handler because C++ forbids `co_await` inside a catch block; the reload that
  // depends on the failure has to follow it.
  std::exception_ptr failed;
  try {
    CashMovement created = co_await repository_->createCashMovement(sessionId, std::move(movementType), amount,
                                                                    std::move(reason), purchaseAdvanceId, std::move(clientKey));
    if (!mounted()) co_return created;
    std::vector<CashMovement> movements{created};
    for (const auto& movement : state().movements) {
      // A load that ran meanwhile may already have listed the new entry, so its row is left out:
      // creating 7 over the list 7, 6 gives 7, 6 and not 7, 7, 6. A created entry without an id
      // cannot be compared, and all rows stay.
      if (!created.id || movement.id != created.id) movements.push_back(movement);
    }
    change({.movements = std::move(movements), .isLoading = false});
    co_return created;
  } catch (const std::exception& error) {
    failed = std::current_exception();
    if (failure) *failure = failed;
    // The silent reload below clears the state's `error` when it succeeds, so the reason has to be
    // kept here as well.
    lastWrite_.fail(failed, failureText(error));
    if (mounted()) change({.isLoading = false, .error = lastWrite_.error()});
  }
  // The server may hold the entry although its answer never said so, or refused it because the session moved
  // on meanwhile (a 409): the log shows what it holds.
  if (mounted() && failureLeavesPageStale(failed)) co_await loadCashMovements(sessionId, true);
  co_return std::nullopt;
}

SessionsState SessionsState::copyWith(Change change) const {
  SessionsState next = *this;
  if (change.sessions) next.sessions = std::move(*change.sessions);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.error) next.error = std::move(change.error);
  if (change.hasMore) next.hasMore = *change.hasMore;
  if (change.currentPage) next.currentPage = *change.currentPage;
  // Applied last, so it beats an `error` given in the same change. An empty `error` means "leave
  // as it is", which makes this flag the one way to remove a message.
  if (change.clearError) next.error.reset();
  return next;
}

async::Task<void> SessionsNotifier::loadSessions(bool refresh) {
  if (!mounted()) co_return;
  co_await load(refresh);
}

async::Task<std::vector<POSSession>> SessionsNotifier::fetchPage(int page, SessionsState) {
  // The frame's own copy keeps the repository alive for the whole request. The filter state is
  // ignored, and the page size is the one the constructor gave the base class.
  auto repository = repository_;
  co_return co_await repository->getSessions(std::nullopt, std::nullopt, page, kPageSize);
}

// Replaces the row where it stands, keeping the list's order. An id that is not listed changes no
// row but still ends the loading state.
void SessionsNotifier::replaceSession(Id id, const POSSession& session) {
  std::vector<POSSession> sessions = state().sessions;
  for (auto& listed : sessions) {
    if (listed.id == id) listed = session;
  }
  change({.sessions = std::move(sessions), .isLoading = false, .clearError = true});
}

async::Task<std::optional<POSSession>> SessionsNotifier::forceCloseSession(std::optional<double> closingCash,
                                                                           std::string reason, Id sessionId,
                                                                           std::string closingNotes, std::exception_ptr* failure) {
  auto self = shared_from_this();
  if (!mounted()) co_return std::nullopt;
  lastWrite_.begin();
  change({.isLoading = true, .clearError = true});
  try {
    POSSession closed = co_await repository_->forceCloseSession(closingCash, std::move(reason), sessionId,
                                                                         std::move(closingNotes));
    if (mounted() && closed.id) replaceSession(*closed.id, closed);
    // An answer without an id cannot be matched to a row, so only the loading state ends.
    if (mounted() && !closed.id) change({.isLoading = false, .clearError = true});
    co_return closed;
  } catch (const std::exception& error) {
    lastWrite_.fail(std::current_exception(), writeFailureText(error));
    if (failure) *failure = std::current_exception();
    if (mounted()) change({.isLoading = false, .error = lastWrite_.error()});
  }
  co_return std::nullopt;
}

async::Task<bool> SessionsNotifier::approveClose(Id sessionId, std::string reason, double countedCash, double expectedCash) {
  auto self = shared_from_this();
  if (!mounted()) co_return false;
  lastWrite_.begin();
  change({.isLoading = true, .clearError = true});
  try {
    std::optional<POSSession> approved = co_await repository_->approveClose(sessionId, std::move(reason), countedCash, expectedCash);
    if (!mounted()) co_return true;
    // Comes before the row is changed, since a page requested before the approval may still carry
    // the session's old status.
    dropLoadsUnderWay();
    if (approved) {
      replaceSession(sessionId, *approved);
    } else {
      // The approval succeeded but brought no session back, so the listed row is rebuilt from its
      // own JSON with just the two status fields altered.
      for (const auto& listed : state().sessions) {
        if (listed.id != sessionId) continue;
        nlohmann::json closed = listed.toJson();
        closed["status"] = "closed";
        closed["status_display"] = "Closed";
        replaceSession(sessionId, POSSession::fromJson(closed));
        // `replaceSession` has put a new list in the state, so the loop must not go on over the
        // old one.
        break;
      }
      // Needed for a session that is not on a loaded page, where the loop called nothing that ends
      // the loading state.
      change({.isLoading = false, .clearError = true});
    }
    co_return true;
  } catch (const std::exception& error) {
    lastWrite_.fail(std::current_exception(), writeFailureText(error));
    if (mounted()) change({.isLoading = false, .error = lastWrite_.error()});
  }
  co_return false;
}
