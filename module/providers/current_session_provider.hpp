#pragma once
// The cash session in which the signed-in cashier sells (`currentSessionProvider`, replaced on every
// business switch and sign-out), kept in step with the server: a server event about the session, the
// window coming back to the foreground or the system waking force a check; change notices of sales,
// payments, drawer entries and sessions ask for one at most every 15 seconds. A session that ended on
// another device, or that the server no longer has, is dropped with a message. One check runs at a time,
// and its answer lands only while the state still holds the session it started with.
//
// The load, open, close and void operations store a failure as `error` (voiding also raises it to its
// caller).

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/registers_provider.hpp"
#include "providers/safe_state_notifier.hpp"
#include "state/provider.hpp"

struct CurrentSessionState {
  std::optional<POSSession> session;
  bool isLoading = false;
  std::optional<std::string> error;

  struct Change {
    std::optional<POSSession> session = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<std::string> error = std::nullopt;
    bool clearSession = false;
    bool clearError = false;
  };
  CurrentSessionState copyWith(Change change) const;
  bool operator==(const CurrentSessionState&) const = default;
};

class CurrentSessionNotifier : public SafeStateNotifier<CurrentSessionState> {
 public:
  static constexpr async::Duration kCheckSpacing = std::chrono::seconds(15);
  static constexpr const char* kWatchedTypes = "pos_session order payment cash_movement";
  static constexpr const char* kSessionGone =
      "Your session is no longer available on the server. Open a new session to keep selling.";

  explicit CurrentSessionNotifier(std::shared_ptr<POSSessionRepository> repository);
  ~CurrentSessionNotifier() override;

  // Checks the session against the server: at most every 15 seconds unless forced, never offline.
  async::Task<void> verifyWithServer(bool force = false);
  async::Task<void> loadCurrentSession(std::int64_t registerId, std::optional<std::int64_t> cashierId);
  // The cashier's stored session (merged with local sales); an active one becomes current and is checked.
  async::Task<std::optional<POSSession>> loadCurrentUserSession(std::optional<std::int64_t> cashierId);
  // Asks the registers that look open first, then the others, for the cashier's active session.
  async::Task<std::optional<POSSession>> loadCurrentUserSessionAcrossRegisters(std::vector<Register> registers,
                                                                               std::optional<std::int64_t> cashierId);
  void clearSession();
  // Opens a session on the register, or continues the cashier's open one; none on failure (the reason
  // is the state's error, and the session is cleared).
  async::Task<std::optional<POSSession>> openSession(std::int64_t registerId, double openingCash, std::string notes,
                                                     std::optional<std::int64_t> cashierId);
  // Sends the counted cash under the close form's `key`; the session as the server returned it (closed or
  // closing), or none on failure (the reason is the state's error, the failure itself goes to `failure`
  // when given; the session stays). When the failure leaves the close unknown, the session is read back:
  // one the server no longer holds open is the close made, and is returned.
  async::Task<std::optional<POSSession>> closeSession(std::string closingNotes, std::int64_t sessionId,
                                                      double closingCash, std::string key,
                                                      std::exception_ptr* failure = nullptr);
  async::Task<void> voidSession(std::int64_t sessionId);

  static std::string sessionEndedMessage(const POSSession& session);
  static bool _sessionLooksActive(const std::optional<POSSession>& session);
  static bool _registerLooksOpen(const Register& value);

  bool verifying() const { return verifying_; }

 protected:
  void dispose() override;

 private:
  void change(CurrentSessionState::Change change) { setState(state().copyWith(std::move(change))); }
  void onServerEvent(const RealtimeEvent& event);
  async::Task<void> _refreshRegister(std::int64_t registerId);
  std::optional<std::int64_t> sessionId() const;

  std::shared_ptr<POSSessionRepository> repository_;
  async::Subscription events_;
  async::Subscription notices_;
  async::Subscription resumes_;
  bool verifying_ = false;
  std::optional<async::TimePoint> lastCheck_;
};

inline const state::StateNotifierProvider currentSessionProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<CurrentSessionNotifier>(ref.read(posSessionRepositoryProvider));
    },
    {.name = "currentSession"}};
