/*
 * Keeps one cash session in the state and reconciles it with the server. Three subscriptions
 * (server events, sync notices, app resume) all lead into `verifyWithServer`, which refreshes,
 * replaces or ends the session. The load, open, close and void operations publish through
 * `change`, raising `isLoading` before their repository call where they use it and lowering it on
 * each outcome. Coroutines hold `self` so the object outlives their awaits, and test `mounted()`
 * again after an await before touching the state.
 */
#include "providers/current_session_provider.hpp"

#include "async/log.hpp"
#include "core/services/app_lifecycle.hpp"
#include "core/utils/text.hpp"
#include "data/models/pos_session/register_rules.hpp"
#include "data/services/realtime_service.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/failure_text.hpp"

using Id = std::int64_t;

// An absent optional means "leave as is", and a clear flag wins over a value given with it.
// `{.isLoading = false, .clearError = true}` therefore lowers the loading flag, empties the error
// and keeps the session.
CurrentSessionState CurrentSessionState::copyWith(Change change) const {
  CurrentSessionState next = *this;
  if (change.clearSession) {
    next.session.reset();
  } else if (change.session) {
    next.session = std::move(change.session);
  }
  if (change.clearError) {
    next.error.reset();
  } else if (change.error) {
    next.error = std::move(change.error);
  }
  if (change.isLoading) next.isLoading = *change.isLoading;
  return next;
}

// The callbacks capture a bare `this`, so no subscription may outlive the notifier. Sync notices
// pass `false` and are subject to the spacing; a resume passes `true` and skips it.
CurrentSessionNotifier::CurrentSessionNotifier(std::shared_ptr<POSSessionRepository> repository)
    : SafeStateNotifier(CurrentSessionState{}), repository_(std::move(repository)) {
  events_ = RealtimeService::instance().events().listen([this](const RealtimeEvent& event) { onServerEvent(event); });
  notices_ = SyncService::instance().changesFor(kWatchedTypes).listen([this](const RealtimeEvent&) {
    async::spawn(verifyWithServer(false), "checking the current session");
  });
  resumes_ = AppLifecycle::instance().resumed().listen([this](const async::Unit&) {
    async::spawn(verifyWithServer(true), "checking the current session on resume");
  });
}

CurrentSessionNotifier::~CurrentSessionNotifier() {
  events_.cancel();
  notices_.cancel();
  resumes_.cancel();
}

// Ends the subscriptions at disposal, since a running coroutine may still hold the object through
// `self` and delay the destructor. Both may run, so cancelling twice has to stay harmless.
void CurrentSessionNotifier::dispose() {
  events_.cancel();
  notices_.cancel();
  resumes_.cancel();
}

bool CurrentSessionNotifier::_sessionLooksActive(const std::optional<POSSession>& session) {
  return session && session->isActive();
}

bool CurrentSessionNotifier::_registerLooksOpen(const Register& value) { return register_rules::isOpen(value); }

// Any status other than "closing" or "voided" reads as closed, and a blank closer name is left
// out. Status "closing" with closer " Manager " gives "Your session was submitted for closing by
// Manager on another device. …".
std::string CurrentSessionNotifier::sessionEndedMessage(const POSSession& session) {
  const std::string name = session.closedByName ? trimText(*session.closedByName) : std::string();
  const std::string by = name.empty() ? std::string() : " by " + name;
  std::string middle = "was closed" + by;
  if (session.status == "closing") middle = "was submitted for closing" + by;
  if (session.status == "voided") middle = "was voided" + by;
  return "Your session " + middle + " on another device. Open a new session to keep selling.";
}

std::optional<Id> CurrentSessionNotifier::sessionId() const {
  return state().session ? state().session->id : std::nullopt;
}

void CurrentSessionNotifier::onServerEvent(const RealtimeEvent& event) {
  if (event.type != "pos_session") return;
  const auto current = sessionId();
  if (!current) return;
  // An event without an id might concern this session, so it triggers a check too; only a
  // different id rules it out.
  if (event.id && *event.id != *current) return;
  async::spawn(verifyWithServer(true), "checking the current session");
}

// Without a positive session id there is nothing to ask the server. Unforced calls are dropped,
// not postponed: after a check at 0 s, a notice at 10 s does nothing and one at 15 s checks again.
async::Task<void> CurrentSessionNotifier::verifyWithServer(bool force) {
  auto self = shared_from_this();
  const auto id = sessionId();
  if (!id || *id <= 0 || verifying_ || !mounted()) co_return;
  const auto now = async::Loop::current().now();
  if (!force && lastCheck_ && now - *lastCheck_ < kCheckSpacing) co_return;
  if (!co_await repository_->isOnline()) co_return;
  // Another call may have started a check while this one awaited `isOnline`, so the guard is
  // repeated. No await stands between it and setting `verifying_`, which keeps checks from
  // overlapping.
  if (verifying_ || !mounted()) co_return;
  verifying_ = true;
  // Recorded only once the device is known to be online, so an offline attempt does not use up the
  // 15 seconds.
  lastCheck_ = async::Loop::current().now();
  try {
    POSSession fresh = co_await repository_->refreshSessionFromServer(*id);
    // The user may have switched or cleared the session during the request; an answer for the
    // earlier id is then discarded.
    if (mounted() && sessionId() == id) {
      if (fresh.isActive()) {
        // Copied out first because `fresh` is moved into the state on the next line.
        const Id registerId = fresh.registerId;
        change({.session = std::move(fresh)});
        if (registerId > 0) async::spawn(_refreshRegister(registerId), "refreshing the session's register");
      } else {
        change({.isLoading = false, .error = sessionEndedMessage(fresh), .clearSession = true});
      }
    }
  } catch (const SessionGoneException&) {
    if (mounted() && sessionId() == id) change({.isLoading = false, .error = kSessionGone, .clearSession = true});
  } catch (const std::exception& error) {
    // Other failures, such as a lost connection, prove nothing about the session, so it stays
    // current.
    async::logDebug("The current session could not be checked: {}", error.what());
  }
  verifying_ = false;
}

async::Task<void> CurrentSessionNotifier::_refreshRegister(Id registerId) {
  auto self = shared_from_this();
  try {
    // Read before the fresh register, so the comparison uses the copy held before this request.
    const auto cached = co_await repository_->getCachedRegister(registerId);
    const Register fresh = co_await repository_->getRegister(registerId);
    const std::optional<bool> wasBlocked =
        cached ? std::optional<bool>(cached->mraEisBlocked()) : std::nullopt;
    // An absent optional differs from both true and false, so a register with no cached copy also
    // sends the notice. With a copy, only a changed blocked flag does.
    if (wasBlocked != fresh.mraEisBlocked()) SyncService::instance().notifyDataChanged("register");
  } catch (const std::exception& error) {
    async::logDebug("The session's register could not be refreshed: {}", error.what());
  }
}

async::Task<void> CurrentSessionNotifier::loadCurrentSession(Id registerId, std::optional<Id> cashierId) {
  auto self = shared_from_this();
  if (!mounted() || state().isLoading) co_return;
  change({.isLoading = true, .clearError = true});
  try {
    auto session = co_await repository_->getCurrentSession(registerId, cashierId, true);
    if (!mounted()) co_return;
    if (session) {
      change({.session = std::move(session), .isLoading = false, .clearError = true});
    } else {
      change({.isLoading = false, .clearSession = true, .clearError = true});
    }
  } catch (const RegisterOccupiedException& error) {
    if (mounted()) change({.isLoading = false, .error = failureText(error), .clearSession = true});
  } catch (const std::exception& error) {
    if (mounted()) change({.isLoading = false, .error = failureText(error)});
  }
}

async::Task<std::optional<POSSession>> CurrentSessionNotifier::loadCurrentUserSession(std::optional<Id> cashierId) {
  auto self = shared_from_this();
  if (!mounted()) co_return state().session;
  std::optional<POSSession> stored;
  try {
    stored = co_await repository_->getCachedCurrentUserSession(cashierId);
  } catch (const std::exception& error) {
    if (mounted()) change({.isLoading = false, .error = failureText(error)});
    co_return std::nullopt;
  }
  if (!mounted()) co_return stored;
  // Without an active stored session the result is none, but the state's session is left
  // untouched.
  if (!_sessionLooksActive(stored)) {
    change({.isLoading = false, .clearError = true});
    co_return std::nullopt;
  }
  change({.session = stored, .isLoading = false, .clearError = true});
  // The stored session is returned without awaiting this check, so the caller can go on with it
  // before the server has answered.
  async::spawn(verifyWithServer(true), "checking the stored session");
  co_return stored;
}

async::Task<std::optional<POSSession>> CurrentSessionNotifier::loadCurrentUserSessionAcrossRegisters(
    std::vector<Register> registers, std::optional<Id> cashierId) {
  auto self = shared_from_this();
  if (!mounted() || state().isLoading) co_return state().session;
  change({.isLoading = true, .clearError = true});
  std::vector<Id> order;
  // Two passes put registers that look open first, keeping the given order within each group and
  // dropping missing and repeated ids. Registers 3 (closed), 5 (open), 7 (open) and 5 again give
  // 5, 7, 3.
  for (const bool open : {true, false}) {
    for (const auto& value : registers) {
      if (!value.id || _registerLooksOpen(value) != open) continue;
      if (std::find(order.begin(), order.end(), *value.id) == order.end()) order.push_back(*value.id);
    }
  }
  for (const Id registerId : order) {
    std::optional<POSSession> found;
    try {
      found = co_await repository_->getCurrentSession(registerId, cashierId, true);
    } catch (const std::exception& error) {
      async::logDebug("A register's current session could not be read: {}", error.what());
      continue;
    }
    if (!_sessionLooksActive(found)) continue;
    if (mounted()) change({.session = found, .isLoading = false, .clearError = true});
    co_return found;
  }
  if (mounted()) change({.isLoading = false, .clearSession = true, .clearError = true});
  co_return std::nullopt;
}

async::Task<std::optional<POSSession>> CurrentSessionNotifier::openSession(Id registerId, double openingCash,
                                                                           std::string notes,
                                                                           std::optional<Id> cashierId) {
  auto self = shared_from_this();
  if (!mounted()) co_return std::nullopt;
  change({.isLoading = true, .clearError = true});
  try {
    POSSession session = co_await repository_->openSession(registerId, openingCash, std::move(notes), cashierId);
    if (mounted()) change({.session = session, .isLoading = false, .clearError = true});
    co_return session;
  } catch (const std::exception& error) {
    // Unlike a failed close, a failed opening leaves no session in the state.
    if (mounted()) change({.isLoading = false, .error = writeFailureText(error), .clearSession = true});
  }
  co_return std::nullopt;
}

async::Task<std::optional<POSSession>> CurrentSessionNotifier::closeSession(std::string closingNotes, Id sessionId,
                                                                            double closingCash, std::string key,
                                                                            std::exception_ptr* failure) {
  auto self = shared_from_this();
  if (!mounted()) co_return std::nullopt;
  change({.isLoading = true, .clearError = true});
  std::exception_ptr failed;
  try {
    POSSession session = co_await repository_->closeSession(std::move(closingNotes), sessionId, closingCash, std::move(key));
    if (mounted()) change({.session = session, .isLoading = false, .clearError = true});
    co_return session;
  } catch (const std::exception& error) {
    // C++ forbids `co_await` inside a handler, so the exception is kept here and the follow-up
    // requests run after the block.
    failed = std::current_exception();
    if (mounted()) change({.isLoading = false, .error = failureText(error)});
  }
  // The server may have closed the session although its answer never came: read back, a session no longer
  // open is this close made, and no session closed elsewhere.
  if (mounted() && writeOutcomeOf(failed) == WriteOutcome::unknown) {
    try {
      POSSession fresh = co_await repository_->refreshSessionFromServer(sessionId);
      if (mounted() && !fresh.isActive()) {
        change({.session = fresh, .isLoading = false, .clearError = true});
        co_return fresh;
      }
    } catch (const std::exception& error) {
      async::logDebug("The session could not be read back after its close: {}", error.what());
    }
  }
  // Refused as the session moved on meanwhile (closed or counted on another device): not this device's close.
  // The session check reads it again, and ends it here when it is no longer open.
  if (mounted() && refusedAsConflict(failed)) co_await verifyWithServer(true);
  // Written only on this failing path, after the awaits above, so the caller's pointer must stay
  // valid until the task finishes. It is untouched on success.
  if (failure) *failure = failed;
  co_return std::nullopt;
}

// Resets the whole state, loading flag and error included, whereas the `clearSession` flag of a
// change drops the session alone.
void CurrentSessionNotifier::clearSession() { setState(CurrentSessionState{}); }

async::Task<void> CurrentSessionNotifier::voidSession(Id sessionId) {
  auto self = shared_from_this();
  if (!mounted()) co_return;
  change({.isLoading = true, .clearError = true});
  std::exception_ptr failure;
  try {
    co_await repository_->voidSession(sessionId);
    if (mounted()) change({.isLoading = false, .clearSession = true, .clearError = true});
    co_return;
  } catch (const std::exception& error) {
    failure = std::current_exception();
    if (mounted()) change({.isLoading = false, .error = failureText(error)});
  }
  // Success has already returned, so `failure` is set here. The state is updated before the caller
  // sees the exception.
  std::rethrow_exception(failure);
}
