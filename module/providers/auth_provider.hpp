#pragma once
// The signed-in session: `AuthState`, its one holder `AuthNotifier` (exposed as `authProvider`), the
// tenant epoch, and the small providers screens watch for the session.
//
// Every business switch, sign-out and account deletion raises `tenantEpochProvider`; providers of business
// data watch it, and long operations compare it before and after their waits to notice that the business
// changed under them. It is a scope: the values that watch it (and what watches them) load afresh after it
// changes, showing nothing of the business left behind while they load.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "data/repositories/auth_repository.hpp"
#include "data/services/realtime_service.hpp"
#include "providers/safe_state_notifier.hpp"
#include "state/provider.hpp"

struct AuthState {
  bool isLoading = false;
  bool isLoggedIn = false;
  // True only while a sign-out runs.
  bool isSigningOut = false;
  std::optional<User> user;
  std::optional<std::string> token;
  std::optional<std::string> error;
  std::optional<std::vector<Tenant>> tenants;
  std::optional<Tenant> currentTenant;
  std::optional<std::int64_t> lastCreatedTenantId;
  std::optional<std::string> lastCreatedTenantSchema;
  // The server took the last creation but its set-up had not finished when polling gave up: the business
  // exists (its id and schema above, when the server named them), so the creation must not be sent again.
  bool lastCreatedSetupPending = false;

  static AuthState signedOut() { return {}; }
  static AuthState signingOut() {
    AuthState state;
    state.isLoading = true;
    state.isSigningOut = true;
    return state;
  }

  // For logs: flags, the user's id, the number of businesses and the error.
  std::string toString() const;
  bool operator==(const AuthState&) const = default;
};

class AuthNotifier : public SafeStateNotifier<AuthState> {
 public:
  // Installs the forced sign-out on the API client and listens to the server's events and to the program's
  // returns to the foreground. The stored session is restored by `loadStoredAuth`, which the root view runs.
  AuthNotifier(std::shared_ptr<AuthRepository> repository, state::Ref ref);
  ~AuthNotifier() override;

  // Sign-in. Each answers whether it succeeded; a failure's message is left in `error`.
  async::Task<bool> login(std::string email, std::string password);
  async::Task<bool> socialLogin();
  async::Task<bool> completeSocialLogin(std::string accessToken, std::string refreshToken);
  async::Task<bool> verifyRegistration(std::string email, std::string code);
  async::Task<bool> resendVerification(std::string email);
  async::Task<bool> requestPasswordReset(std::string email);
  async::Task<bool> confirmPasswordReset(std::string confirmation, std::string password, std::string token,
                                         std::string uid);

  // The start-up restore of the stored session; never fails.
  async::Task<void> loadStoredAuth();

  // Account.
  async::Task<void> getUserProfile();
  // Under `key` (the profile form's), or with none as a decision under the shared key of its content.
  async::Task<bool> updateProfile(nlohmann::json fields, std::optional<std::string> avatarPath, std::optional<std::string> key);
  async::Task<bool> changePassword(std::string oldPassword, std::string newPassword);
  // None on success, else the message to show ("it may have been recorded" when the outcome is unknown).
  async::Task<std::optional<std::string>> deleteAccount(std::string password);
  // The failure of the last call that left its message in `error` (none after a success): whether its
  // outcome is unknown.
  std::exception_ptr lastFailure() const { return lastFailure_; }
  void setAuthError(std::string message);

  // Businesses.
  async::Task<bool> switchTenant(std::int64_t tenantId);
  // Creates a business under the form's `key`; on a failure `lastFailure` tells whether it may exist.
  async::Task<bool> createTenant(nlohmann::json fields, std::string key);
  async::Task<void> refreshTenants();
  void updateCurrentTenant(const Tenant& tenant);
  async::Task<void> refreshUserPermissions();
  // Re-applies the business in use; true when a refreshed context was applied.
  async::Task<bool> refreshCurrentBusinessContext();

  // The user's sign-out: ends the session and tells the server. Never fails.
  async::Task<void> logout();

  // Pure rules of the session, shared with tests.
  static Tenant mergeTenantMetadata(const Tenant& existing, const Tenant& incoming);
  static Tenant hydrateTenantFromList(const Tenant& tenant, const std::vector<Tenant>& list);
  static std::vector<Tenant> mergeTenant(std::vector<Tenant> list, const Tenant& tenant);
  static bool hasUsableTenantPermissions(const TenantPermissions& permissions);
  static bool shouldUseFetchedTenantPermissions(const std::optional<TenantPermissions>& present,
                                                const TenantPermissions& fetched);

  static constexpr std::chrono::seconds kPermissionRefreshSpacing{60};
  static constexpr std::chrono::seconds kLogoutCallLimit{5};
  // Shown on the sign-in page after the server refused to renew the session.
  static constexpr const char* kSessionExpired = "Your session has expired. Please sign in again.";

 protected:
  void dispose() override;

 private:
  async::Task<void> forceLogout();
  async::Task<void> endSession(bool userInitiated);
  // Removes the device's copies of a session that ended: the open business's data, the read cache, the
  // local store and the stored session. A sign-out the user chose deletes the writes waiting for
  // `signedIn`'s session; one that expired holds them for that user. Never fails.
  async::Task<void> clearEndedSession(bool userInitiated, std::optional<std::int64_t> signedIn);
  // At start: a stored session whose sign-out began and did not finish is cleared the same way.
  async::Task<void> finishInterruptedSignOut(std::optional<nlohmann::json> user, std::optional<nlohmann::json> business);
  async::Task<bool> restorePublicSuperuserSession(std::string token, User user);
  async::Task<std::vector<Tenant>> storedTenants();
  async::Task<std::vector<Tenant>> refreshUserTenants(std::optional<Tenant> created, bool refreshProfile);
  async::Task<bool> signIn(std::function<async::Task<LoginResponse>()> call);
  // `call` under the loading flag, which it leaves set; its failure, if any, in `error`.
  async::Task<bool> guarded(bool clearError, std::function<async::Task<void>()> call);
  // `call` under the loading flag, cleared again after it.
  async::Task<bool> loading(std::function<async::Task<void>()> call, bool clearError = true);
  async::Task<void> restoreBusinessPair(std::optional<Tenant> previous);
  // Opens the business's local store; when that fails, puts requests and the store back on one business.
  async::Task<bool> openLocalBusiness(Tenant business);
  void onServerEvent(const RealtimeEvent& event);
  void onResumed();
  void incrementTenantEpoch();
  std::int64_t tenantEpoch() const;
  void fail(std::exception_ptr failure);
  void beginLoading(bool clearError);
  void applySignIn(const LoginResponse& login);
  // Keeps the holder alive across an operation's waits (none during construction, when the provider
  // already owns it).
  std::shared_ptr<StateNotifier<AuthState>> keepAlive() { return weak_from_this().lock(); }

  std::shared_ptr<AuthRepository> repository_;
  state::Ref ref_;
  std::exception_ptr lastFailure_;
  bool forcedSignOut_ = false;
  async::Subscription events_;
  async::Subscription resumes_;
  std::optional<async::TimePoint> lastPermissionRefresh_;
  // Completes when the sign-out that runs has ended.
  std::optional<async::Completer<void>> signOutDone_;
};

// Defined once, in auth_provider.cpp, rather than as inline variables of this header: nearly every screen
// includes it, and each file would otherwise carry its own start-up code to guard and register them. All
// but `currentSchemaProvider` are constants; that one is made at load, so no other file's load-time code
// may read it.
extern const state::Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider;
extern const state::StateProvider<std::int64_t> tenantEpochProvider;
extern const state::StateNotifierProvider<AuthNotifier> authProvider;
extern const state::Provider<std::optional<Tenant>> currentTenantProvider;
// The current business's schema name, empty without one; watchers rebuild only when it changes.
extern const state::Selection<state::ProviderHandle<state::NotifierElement<AuthNotifier>>, std::string>
    currentSchemaProvider;
extern const state::ProviderFamily<bool, std::string> hasPermissionProvider;
extern const state::ProviderFamily<bool, std::vector<std::string>> hasAnyPermissionProvider;
extern const state::Provider<bool> canViewPosDashboardProvider;
