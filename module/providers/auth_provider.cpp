/*
 * Holds the signed-in session and moves it between its states: restored, signed in, in a business,
 * signed out. AuthNotifier changes the state together with three things outside it: the business
 * named on requests, the local database file and the stored session. A completed business switch
 * sets the new state, raises the tenant epoch and reopens the pages in that order, so that what
 * rebuilds reads the new business. Sign-in calls run through guarded, which turns a failure into
 * the state's error. Several operations look at the session again after their waits, since a
 * sign-out may have happened meanwhile.
 */
#include "providers/auth_provider.hpp"

#include <fmt/format.h>

#include "async/combinators.hpp"
#include "async/log.hpp"
#include "core/services/app_lifecycle.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/android_push_service.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_service.hpp"
#include "data/services/held_writes.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/media_url.hpp"
#include "data/services/realtime_service.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/page_fence.hpp"
#include "ui/images.hpp"
#include "data/services/failure_text.hpp"

using nlohmann::json;

constinit const state::Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider{
    [](state::Ref&) { return std::make_shared<AuthRepository>(); }, {.name = "authRepository"}};

// A counter with no meaning beyond having changed: a business switch, a sign-out and an account
// deletion each raise it, and providers that watch it rebuild.
constinit const state::StateProvider<std::int64_t> tenantEpochProvider{[](state::Ref&) { return std::int64_t{0}; },
                                                                      {.name = "tenantEpoch", .scope = true}};

constinit const state::StateNotifierProvider<AuthNotifier> authProvider{
    [](state::Ref& ref) { return std::make_shared<AuthNotifier>(ref.read(authRepositoryProvider), ref); },
    {.name = "auth"}};

constinit const state::Provider<std::optional<Tenant>> currentTenantProvider{
    [](state::Ref& ref) { return ref.watch(authProvider).currentTenant; }, {.name = "currentTenant"}};

// An empty string stands for no business. The selection passes on only changes of the schema name,
// so a new token or user record does not reach its watchers. It is built from authProvider at
// start-up, which works because authProvider is constant-initialised.
const state::Selection<state::ProviderHandle<state::NotifierElement<AuthNotifier>>, std::string> currentSchemaProvider =
    authProvider.select([](const AuthState& auth) { return auth.currentTenant ? auth.currentTenant->schemaName : std::string(); });

constinit const state::ProviderFamily<bool, std::string> hasPermissionProvider{
    [](state::Ref& ref, const std::string& codename) {
      const auto& user = ref.watch(authProvider).user;
      return user && user->hasPermission(codename);
    },
    {.name = "hasPermission"}};

constinit const state::ProviderFamily<bool, std::vector<std::string>> hasAnyPermissionProvider{
    [](state::Ref& ref, const std::vector<std::string>& codenames) {
      const auto& user = ref.watch(authProvider).user;
      return user && user->hasAnyPermission(codenames);
    },
    {.name = "hasAnyPermission"}};

// The rights are asked only once the session has settled: loading, no business or no user all
// answer no.
constinit const state::Provider<bool> canViewPosDashboardProvider{
    [](state::Ref& ref) {
      const auto& auth = ref.watch(authProvider);
      if (!auth.isLoggedIn || auth.isLoading || !auth.currentTenant || !auth.user) return false;
      return auth.user->hasPermission("view_posdashboard");
    },
    {.name = "canViewPosDashboard"}};

namespace {

constexpr const char* kSetupTooLong =
    "Setting up your business is taking longer than expected. Please check back in a moment.";

// A step of the sign-out's cleanup: its failure is logged, and the next step runs.
async::Task<void> step(async::Task<void> work) {
  try {
    co_await std::move(work);
  } catch (...) {
    async::logWarning("Sign-out cleanup: {}", async::describe(std::current_exception()));
  }
}

std::string messageOf(std::exception_ptr failure) {
  return failureText(failure);
}

std::vector<StorageService::Map> tenantMaps(const std::vector<Tenant>& tenants) {
  std::vector<StorageService::Map> maps;
  for (const auto& tenant : tenants) maps.push_back(tenant.toJson());
  return maps;
}

// With the business's file open under the user's session: the writes held for that user go out again, and
// what another user's expired session left of the business goes. A failure is only logged: the held writes
// stay held.
async::Task<void> claimHeldWrites(std::int64_t userId, std::string schema) {
  try {
    co_await held_writes::claimFor(userId, std::move(schema));
  } catch (...) {
    async::logWarning("The writes waiting on this device could not be claimed: {}", async::describe(std::current_exception()));
  }
}

// False also when the state has no business or no user, so a sign-out during a wait counts as a
// different session.
bool sameIds(const AuthState& state, std::int64_t tenantId, std::int64_t userId) {
  return state.currentTenant && state.user && state.currentTenant->id == tenantId && state.user->id == userId;
}

std::optional<std::int64_t> parseInt(const json& value) {
  if (value.is_null()) return std::nullopt;
  return json_value::integer(value);
}

async::Duration setupPollDelay(int check) {
  using namespace std::chrono_literals;
  switch (check) {
    case 0: return 700ms;
    case 1: return 1000ms;
    case 2: return 1500ms;
    default: return 2000ms;
  }
}

}  // namespace

// The token is left out as well; of the businesses only their number is given.
std::string AuthState::toString() const {
  // The user by id: an e-mail address is personal data and stays out of logs.
  return fmt::format("AuthState(isLoading: {}, isLoggedIn: {}, user: {}, tenants: {}, error: {})", isLoading,
                     isLoggedIn, user ? "#" + std::to_string(user->id) : "null",
                     tenants ? std::to_string(tenants->size()) : "null", error ? *error : "null");
}

// ---- construction ----

namespace {
// The notifier whose handler the server access calls when a session is refused.
const AuthNotifier* refusalHandlerOwner = nullptr;
}  // namespace

// Starts signed out; the stored session comes in through loadStoredAuth. The access layer has one
// handler slot, so the newest notifier takes it and records itself as the owner.
AuthNotifier::AuthNotifier(std::shared_ptr<AuthRepository> repository, state::Ref ref)
    : SafeStateNotifier(AuthState::signedOut()), repository_(std::move(repository)), ref_(std::move(ref)) {
  ApiService::instance().onUnauthorized = [this]() -> async::Task<void> { return forceLogout(); };
  refusalHandlerOwner = this;
  events_ = RealtimeService::instance().events().listen([this](const RealtimeEvent& event) { onServerEvent(event); });
  resumes_ = AppLifecycle::instance().resumed().listen([this](const async::Unit&) { onResumed(); });
}

// A notifier made outside a container (tests) is destroyed without being disposed: its handler of refused
// sessions, which calls back into it, goes with it either way. A newer notifier may have put its own
// handler in place meanwhile (a rebuild makes the new one before the old one goes): that one stays.
AuthNotifier::~AuthNotifier() { dispose(); }

// Can run a second time from the destructor. The owner is cleared on the first pass, so the second
// leaves at the check, as does a notifier whose handler was replaced.
void AuthNotifier::dispose() {
  events_.cancel();
  resumes_.cancel();
  if (refusalHandlerOwner != this) return;
  refusalHandlerOwner = nullptr;
  if (ApiService* api = ApiService::existing()) api->onUnauthorized = nullptr;
}

// A change of modules matters whoever caused it; a user event counts only for the signed-in user's
// own id.
void AuthNotifier::onServerEvent(const RealtimeEvent& event) {
  const auto& user = state().user;
  if (!user) return;
  if (event.type == "business_module" || (event.type == "user" && event.id == user->id)) {
    async::spawn(refreshUserPermissions(), "refreshing permissions");
  }
}

// The time is noted before the refresh starts, so a failed one also counts and a device that
// resumes over and over asks once per spacing. The first resume inside a business goes through,
// and refreshes set off by server events do not move the time.
void AuthNotifier::onResumed() {
  if (!state().user || !state().currentTenant) return;
  const auto now = async::Loop::current().now();
  if (lastPermissionRefresh_ && now - *lastPermissionRefresh_ < kPermissionRefreshSpacing) return;
  lastPermissionRefresh_ = now;
  async::spawn(refreshUserPermissions(), "refreshing permissions");
}

std::int64_t AuthNotifier::tenantEpoch() const { return ref_.read(tenantEpochProvider); }

void AuthNotifier::incrementTenantEpoch() {
  auto& epoch = ref_.read(tenantEpochProvider.notifier());
  epoch.setState(epoch.state() + 1);
  async::logInfo("- Tenant epoch incremented to: {}", epoch.state());
}

// Keeps the exception itself beside its text, since the state carries only the message. The rest
// of the state is left alone: a failed profile change does not sign anyone out.
void AuthNotifier::fail(std::exception_ptr failure) {
  lastFailure_ = failure;
  auto next = state();
  next.isLoading = false;
  next.error = messageOf(failure);
  setState(std::move(next));
}

void AuthNotifier::beginLoading(bool clearError) {
  auto next = state();
  next.isLoading = true;
  if (clearError) next.error.reset();
  setState(std::move(next));
}

// Signing in opens no business: the current one is cleared, and switchTenant sets it later.
void AuthNotifier::applySignIn(const LoginResponse& login) {
  auto next = state();
  next.isLoading = false;
  next.isLoggedIn = true;
  next.user = login.user;
  next.token = login.access;
  next.tenants = login.tenants;
  next.currentTenant.reset();
  setState(std::move(next));
}

void AuthNotifier::setAuthError(std::string message) {
  auto next = state();
  next.isLoading = false;
  next.error = std::move(message);
  setState(std::move(next));
}

// ---- business records ----

Tenant AuthNotifier::mergeTenantMetadata(const Tenant& existing, const Tenant& incoming) {
  // Access details are the part an answer can lack. An incoming record that has them is taken
  // whole; otherwise it takes the existing record's three access fields and keeps everything else
  // of its own.
  if (incoming.accessMetadataAvailable) return incoming;
  return incoming.copyWith(existing.accessKinds, existing.accessMetadataAvailable, existing.portalTypes);
}

// The given record wins over the listed one; the list only fills in missing access details. A
// business that is not listed comes back unchanged.
Tenant AuthNotifier::hydrateTenantFromList(const Tenant& tenant, const std::vector<Tenant>& list) {
  for (const auto& listed : list) {
    if (listed.id == tenant.id) return mergeTenantMetadata(listed, tenant);
  }
  return tenant;
}

// Matches by id. A known business is updated in its place, so the order holds: merging 2 into [1,
// 2, 3] keeps three entries, merging 4 appends a fourth.
std::vector<Tenant> AuthNotifier::mergeTenant(std::vector<Tenant> list, const Tenant& tenant) {
  for (auto& listed : list) {
    if (listed.id == tenant.id) {
      listed = mergeTenantMetadata(listed, tenant);
      return list;
    }
  }
  list.push_back(tenant);
  return list;
}

async::Task<std::vector<Tenant>> AuthNotifier::storedTenants() {
  std::vector<Tenant> tenants;
  if (auto stored = co_await StorageService::getTenants()) {
    for (const auto& map : *stored) tenants.push_back(Tenant::fromJson(map));
  }
  co_return tenants;
}

// ---- restore ----

async::Task<bool> AuthNotifier::restorePublicSuperuserSession(std::string token, User user) {
  // Meant for a superuser with no stored business. Anyone else gets false before anything is
  // touched, and the caller continues its normal restore. Requests, the local store and sync are
  // all taken off their business before the state says signed in.
  if (!user.isSuperuser) co_return false;
  co_await StorageService::clearCurrentTenantSelection();
  ApiService::instance().clearTenantSchema();
  co_await LocalDbService::instance().configureForTenant(std::nullopt);
  SyncService::instance().stopSync();
  auto tenants = co_await storedTenants();
  auto next = state();
  next.isLoggedIn = true;
  next.token = std::move(token);
  next.user = std::move(user);
  next.tenants = std::move(tenants);
  next.currentTenant.reset();
  next.isLoading = false;
  setState(std::move(next));
  co_return true;
}

// Restores the stored session in a fixed order: an interrupted sign-out is finished first, then a
// missing token or user ends as signed out, then the business is opened and its lists are brought
// up to date, and the signed-in state is set last. An exception on the way lands in the cleanup at
// the end, which closes the business and erases the stored session.
async::Task<void> AuthNotifier::loadStoredAuth() {
  auto self = keepAlive();
  const auto token = co_await StorageService::getToken();
  const auto userMap = co_await StorageService::getUser();
  const auto tenantMap = co_await StorageService::getCurrentTenant();
  // Looked at before the token: the mark means the user already chose to sign out, and a token
  // still on the device must not sign them in again.
  if (StorageService::getString(StorageService::kSignOutBegun)) {
    co_await finishInterruptedSignOut(userMap, tenantMap);
    setState(AuthState::signedOut());
    co_return;
  }
  if (!token || !userMap) {
    setState(AuthState::signedOut());
    co_return;
  }
  std::exception_ptr failure;
  bool businessOpened = false;
  try {
    User user = User::fromLoginJson(*userMap);
    if (!tenantMap && co_await restorePublicSuperuserSession(*token, user)) co_return;
    std::optional<Tenant> current;
    if (tenantMap) {
      current = Tenant::fromJson(*tenantMap);
      ApiService::instance().setTenantSchema(current->schemaName);
      // Set before the file is opened, so that a failure while opening it also undoes the schema
      // just given to the requests.
      businessOpened = true;
      co_await LocalDbService::instance().configureForTenant(current->schemaName);
      // The file records this session's user as the one filling it; copies another user's session left go.
      co_await claimHeldWrites(user.id, current->schemaName);
      SyncService::instance().startSync();
    }
    auto tenants = co_await storedTenants();
    // A stored business without a vertical key, or with a blank one, has its list read from the
    // server; a failed or empty answer leaves the stored list.
    if (current && (!current->primaryVerticalKey || trimView(*current->primaryVerticalKey).empty())) {
      try {
        auto fetched = co_await repository_->getUserTenants();
        if (!fetched.empty()) tenants = std::move(fetched);
      } catch (...) {
        // The stored list stands.
      }
    }
    if (current) {
      // Hydrating first gives the current business the access details from the list; merging then
      // writes that fuller record back, so the stored list and the stored current business agree.
      current = hydrateTenantFromList(*current, tenants);
      tenants = mergeTenant(std::move(tenants), *current);
      co_await StorageService::saveTenants(tenantMaps(tenants));
      co_await StorageService::saveCurrentTenant(current->toJson());
    }
    auto next = state();
    next.isLoggedIn = true;
    next.token = *token;
    next.user = std::move(user);
    next.tenants = std::move(tenants);
    next.currentTenant = std::move(current);
    next.isLoading = false;
    setState(std::move(next));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  async::logWarning("Error loading stored auth: {}", async::describe(failure));
  if (signOutDone_) {
    // A sign-out already runs (a refused token during the restore); it erases everything.
    co_await signOutDone_->task();
    co_return;
  }
  if (businessOpened) {
    // Nothing of the unreadable session may keep pointing requests or the local store at its business.
    SyncService::instance().stopSync();
    ApiService::instance().clearTenantSchema();
    try {
      co_await LocalDbService::instance().configureForTenant(std::nullopt);
    } catch (...) {
      async::logWarning("Error loading stored auth: the local database stays open");
    }
  }
  // The session ends as at a sign-out: the reads it saved are of the business, not of its user, so the next
  // user's session would be served them.
  co_await step(ApiReadCache::instance().clear());
  co_await StorageService::clearAll();
  setState(AuthState::signedOut());
}

// ---- sign-in ----

async::Task<bool> AuthNotifier::guarded(bool clearError, std::function<async::Task<void>()> call) {
  // Common frame of the calls that show progress: clears the last failure, raises isLoading, runs
  // the call and turns an exception into the state's error and a false answer. On success nothing
  // is lowered here, so the call itself must end with isLoading false, as applySignIn and loading
  // do.
  auto self = keepAlive();
  lastFailure_ = nullptr;
  beginLoading(clearError);
  std::exception_ptr failure;
  try {
    // A lambda that is a coroutine reads its captures from the closure and not from its own frame,
    // so the closure has to live until the call has finished.
    co_await async::invokeKeepingAlive(call);
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  fail(failure);
  co_return false;
}

// Leaves the business first, in storage, on requests and in the local store, so the sign-in call
// carries no business. These steps sit inside the guarded work: a failure in one of them fails the
// sign-in and the call is not made.
async::Task<bool> AuthNotifier::signIn(std::function<async::Task<LoginResponse>()> call) {
  std::function<async::Task<void>()> work = [this, call]() -> async::Task<void> {
    co_await StorageService::clearCurrentTenantSelection();
    ApiService::instance().clearTenantSchema();
    co_await LocalDbService::instance().configureForTenant(std::nullopt);
    // The repository's sign-in calls store the session they answer; it is not stored a second time here.
    auto login = co_await async::invokeKeepingAlive(call);
    applySignIn(login);
  };
  co_return co_await guarded(true, std::move(work));
}

async::Task<bool> AuthNotifier::login(std::string email, std::string password) {
  // A sign-out still clearing the device would erase what this sign-in stores.
  if (state().isSigningOut) co_return false;
  auto repository = repository_;
  std::function<async::Task<LoginResponse>()> call = [repository, email, password] { return repository->login(email, password); };
  co_return co_await signIn(std::move(call));
}

async::Task<bool> AuthNotifier::socialLogin() {
  auto repository = repository_;
  std::function<async::Task<LoginResponse>()> call = [repository] { return repository->socialLogin(); };
  co_return co_await signIn(std::move(call));
}

async::Task<bool> AuthNotifier::completeSocialLogin(std::string accessToken, std::string refreshToken) {
  auto repository = repository_;
  std::function<async::Task<LoginResponse>()> call = [repository, accessToken, refreshToken] {
    return repository->completeSocialLogin(accessToken, refreshToken);
  };
  co_return co_await signIn(std::move(call));
}

async::Task<bool> AuthNotifier::verifyRegistration(std::string email, std::string code) {
  std::function<async::Task<void>()> work = [this, email, code]() -> async::Task<void> {
    auto login = co_await repository_->verifyRegistration(email, code);
    applySignIn(login);
  };
  co_return co_await guarded(true, std::move(work));
}

// For calls whose answer changes nothing in the state but isLoading. The state is read after the
// call, so changes made during the wait are kept.
async::Task<bool> AuthNotifier::loading(std::function<async::Task<void>()> call, bool clearError) {
  std::function<async::Task<void>()> work = [this, call]() -> async::Task<void> {
    co_await async::invokeKeepingAlive(call);
    auto done = state();
    done.isLoading = false;
    setState(std::move(done));
  };
  co_return co_await guarded(clearError, std::move(work));
}

async::Task<bool> AuthNotifier::resendVerification(std::string email) {
  auto repository = repository_;
  std::function<async::Task<void>()> call = [repository, email] { return repository->resendVerification(email); };
  co_return co_await loading(std::move(call));
}

async::Task<bool> AuthNotifier::requestPasswordReset(std::string email) {
  auto repository = repository_;
  std::function<async::Task<void>()> call = [repository, email] { return repository->requestPasswordReset(email); };
  co_return co_await loading(std::move(call));
}

async::Task<bool> AuthNotifier::confirmPasswordReset(std::string confirmation, std::string password,
                                                     std::string token, std::string uid) {
  auto repository = repository_;
  std::function<async::Task<void>()> call = [repository, confirmation, password, token, uid] {
    return repository->confirmPasswordReset(confirmation, password, token, uid);
  };
  co_return co_await loading(std::move(call));
}

// ---- account ----

namespace {
// A profile answer may lack the rights in the current business: the same user keeps the ones held.
User preserveTenantContext(const std::optional<User>& present, User fetched) {
  if (present && present->id == fetched.id && !fetched.tenantPermissions) {
    return fetched.copyWith(present->tenantPermissions);
  }
  return fetched;
}
}  // namespace

async::Task<void> AuthNotifier::getUserProfile() {
  auto self = keepAlive();
  try {
    auto user = preserveTenantContext(state().user, co_await repository_->getUserProfile());
    co_await StorageService::saveUser(user.toJson());
    auto next = state();
    next.user = std::move(user);
    setState(std::move(next));
  } catch (...) {
    // A silent refresh: the state stays as it was.
  }
}

async::Task<bool> AuthNotifier::updateProfile(json fields, std::optional<std::string> avatarPath, std::optional<std::string> key) {
  auto self = keepAlive();
  std::optional<std::string> oldAvatar;
  if (state().user && state().user->avatar) oldAvatar = MediaUrl::toDisplayUrl(*state().user->avatar);
  std::function<async::Task<void>()> work = [this, fields = std::move(fields), avatarPath, oldAvatar, key]() -> async::Task<void> {
    auto user = preserveTenantContext(state().user, co_await repository_->updateProfile(fields, avatarPath, key));
    co_await StorageService::saveUser(user.toJson());
    if (avatarPath && !avatarPath->empty()) {
      // Both pictures are fetched anew: the old address may now serve the new picture.
      auto& images = ui::ImageCache::instance();
      if (oldAvatar) images.evict(*oldAvatar);
      if (user.avatar) {
        if (auto newAvatar = MediaUrl::toDisplayUrl(*user.avatar)) images.evict(*newAvatar);
      }
    }
    auto done = state();
    done.isLoading = false;
    done.user = std::move(user);
    setState(std::move(done));
  };
  co_return co_await guarded(false, std::move(work));
}

async::Task<bool> AuthNotifier::changePassword(std::string oldPassword, std::string newPassword) {
  auto repository = repository_;
  std::function<async::Task<void>()> call = [repository, oldPassword, newPassword]() -> async::Task<void> {
    co_await repository->changePassword(oldPassword, newPassword);
  };
  co_return co_await loading(std::move(call), false);
}

// Answers none when the account is gone and otherwise the text to show; the state gets no error
// and no isLoading. Up to the server's confirmation nothing on the device is touched, so a refused
// password leaves the session as it was.
async::Task<std::optional<std::string>> AuthNotifier::deleteAccount(std::string password) {
  if (!mounted()) co_return std::string("Please try again.");
  auto self = keepAlive();
  std::exception_ptr failure;
  try {
    co_await repository_->deleteAccount(std::move(password));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Its answer lost, the account may be gone: confirmed again, the deletion goes under the first press's key.
    if (writeOutcomeOf(failure) == WriteOutcome::unknown) co_return std::string(kMayHaveBeenRecorded);
    co_return messageOf(failure);
  }
  // Pages go before the epoch moves and may come back after it; otherwise a page of the deleted
  // account could be rebuilt and read again.
  auto fence = ref_.read(pageFenceProvider);
  co_await fence->leave();
  SyncService::instance().stopSync();
  incrementTenantEpoch();
  fence->reopen();
  ApiService::instance().clearTenantSchema();
  auto& local = LocalDbService::instance();
  // Each step on its own: the account is gone on the server, so every trace goes from the device, in the
  // file of every business it worked in; only what is held for another user stays.
  try {
    co_await held_writes::clearAccountData(local);
  } catch (...) {
    async::logWarning("Account deletion cleanup: {}", async::describe(std::current_exception()));
  }
  try {
    co_await ApiReadCache::instance().clear();
  } catch (...) {
    async::logWarning("Account deletion cleanup: {}", async::describe(std::current_exception()));
  }
  try {
    co_await local.configureForTenant(std::nullopt);
  } catch (...) {
    async::logWarning("Account deletion cleanup: {}", async::describe(std::current_exception()));
  }
  co_await StorageService::clearAll();
  if (mounted()) setState(AuthState::signedOut());
  co_return std::nullopt;
}

// ---- businesses ----

async::Task<void> AuthNotifier::restoreBusinessPair(std::optional<Tenant> previous) {
  // Requests and the local store must name the same business: the previous one, or none when that fails.
  auto& api = ApiService::instance();
  auto& local = LocalDbService::instance();
  std::optional<std::string> schema;
  if (previous) schema = previous->schemaName;
  try {
    co_await local.configureForTenant(schema);
  } catch (...) {
    async::logWarning("Business switch: {}", async::describe(std::current_exception()));
  }
  // Decided by the file actually open, not by whether configuring threw. If its name matches,
  // requests and storage follow it; if not, all three are taken off the business.
  if (schema && local.databaseName() == LocalDbService::databaseNameForTenant(schema)) {
    api.setTenantSchema(*schema);
    co_await StorageService::saveCurrentTenant(previous->toJson());
    co_await StorageService::saveCurrentTenantSchema(*schema);
    co_return;
  }
  api.clearTenantSchema();
  co_await StorageService::clearCurrentTenantSelection();
  try {
    co_await local.configureForTenant(std::nullopt);
  } catch (...) {
    async::logWarning("Business switch: {}", async::describe(std::current_exception()));
  }
}

// False means the caller has to stop, even when the retry inside restoreBusinessPair opens the
// file after all. claimHeldWrites logs its own failures, so it cannot cause a false answer.
async::Task<bool> AuthNotifier::openLocalBusiness(Tenant business) {
  try {
    co_await LocalDbService::instance().configureForTenant(business.schemaName);
    if (state().user) co_await claimHeldWrites(state().user->id, business.schemaName);
    co_return true;
  } catch (...) {
    async::logWarning("Business switch: {}", async::describe(std::current_exception()));
  }
  // Requests must not go on in a business whose local store could not be opened.
  co_await restoreBusinessPair(std::move(business));
  co_return false;
}

async::Task<bool> AuthNotifier::switchTenant(std::int64_t tenantId) {
  auto self = keepAlive();
  const std::optional<Tenant> previous = state().currentTenant;
  beginLoading(true);

  auto& api = ApiService::instance();
  std::exception_ptr failure;
  bool schemaChanged = false;
  // Empty until the server has agreed to the switch. A failure before that finds no fence to
  // reopen, and the pages were not closed.
  std::shared_ptr<PageFence> fence;
  try {
    // From here on nothing goes out for the business left: its reads on their way are stopped, and those
    // asked for later fail without being sent. Until the next business is set none is in use, and the one
    // stored on the device is not read back in its place.
    SyncService::instance().stopSync();
    api.setTenantSchema(std::string());
    schemaChanged = true;
    co_await AndroidPushService::instance().release();
    auto answer = co_await repository_->switchTenant(tenantId);
    // The pages of the business left go before anything names the next one: none of them reads again.
    fence = ref_.read(pageFenceProvider);
    co_await fence->leave();

    std::optional<TenantPermissions> permissions = answer.permissions;
    if (!permissions) {
      // The rights in the business being entered: its schema goes on that one request.
      api.setTenantSchema(answer.tenant.schemaName);
      permissions = co_await repository_->getCurrentUserPermissions();
      api.setTenantSchema(std::string());
    }
    // The user may be gone after the waits above; without one there is no record to give the new
    // rights to.
    if (!state().user) throw std::runtime_error("Login required.");
    User user = state().user->withPermissions(permissions);
    auto tenants = mergeTenant(state().tenants.value_or(std::vector<Tenant>{}), answer.tenant);

    api.setTenantSchema(answer.tenant.schemaName);
    std::vector<async::Task<void>> writes;
    writes.push_back(StorageService::saveToken(answer.access));
    writes.push_back(StorageService::saveRefreshToken(answer.refresh));
    writes.push_back(StorageService::saveCurrentTenant(answer.tenant.toJson()));
    writes.push_back(StorageService::saveCurrentTenantSchema(answer.tenant.schemaName));
    writes.push_back(StorageService::saveUser(user.toJson()));
    writes.push_back(StorageService::saveTenants(tenantMaps(tenants)));
    writes.push_back(LocalDbService::instance().configureForTenant(answer.tenant.schemaName));
    // The writes go to separate stored values and the database, so none waits for another; all
    // must be done before the claim, which needs the new business's file open.
    co_await async::whenAll(std::move(writes));
    co_await claimHeldWrites(user.id, answer.tenant.schemaName);
    SyncService::instance().startSync();

    auto done = state();
    done.isLoading = false;
    done.token = answer.access;
    done.currentTenant = answer.tenant;
    done.user = std::move(user);
    done.tenants = std::move(tenants);
    // State first, then epoch, then pages: providers rebuilt by the epoch must already find the
    // new business, and a page let back earlier would read for the old one.
    setState(std::move(done));
    incrementTenantEpoch();
    fence->reopen();
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (schemaChanged) co_await restoreBusinessPair(previous);
  // Still in the business it was in: its pages show again.
  if (fence) fence->reopen();
  fail(failure);
  co_return false;
}

// Creates a business and waits for its set-up. Answers true with the id and schema, as far as
// known, in the state; the current business is not switched. The fields of the last creation are
// cleared first, so an old id is not taken for this one.
async::Task<bool> AuthNotifier::createTenant(json fields, std::string key) {
  auto self = keepAlive();
  // The creation belongs to the session it began in: a sign-out ends its polling, and nothing of it (its
  // business, its failure) reaches the state of the sign-in page or of the next session.
  const std::uint64_t session = ApiService::instance().authGeneration();
  const auto sameSession = [session] { return ApiService::instance().authGeneration() == session; };
  lastFailure_ = nullptr;
  auto next = state();
  next.isLoading = true;
  next.error.reset();
  next.lastCreatedTenantId.reset();
  next.lastCreatedTenantSchema.reset();
  next.lastCreatedSetupPending = false;
  setState(std::move(next));

  std::exception_ptr failure;
  std::optional<std::string> refusal;
  try {
    auto answer = co_await repository_->createTenant(std::move(fields), std::move(key));
    std::optional<std::int64_t> tenantId = answer.tenantId;
    if (!tenantId && answer.tenant) tenantId = answer.tenant->id;
    std::optional<std::string> schema = answer.schemaName;
    if (!schema && answer.tenant) schema = answer.tenant->schemaName;
    if (!answer.success) {
      refusal = answer.message;
    } else {
      if (answer.taskId) {
        bool ready = false;
        // Ends on ready, on a refusal, on a disposed notifier, on a changed session or after 30
        // checks. The wait comes before each check, and a check that throws uses up its turn.
        for (int check = 0; check < 30 && mounted() && sameSession() && !ready && !refusal; ++check) {
          co_await async::sleep(setupPollDelay(check));
          if (!sameSession()) break;
          json status;
          try {
            status = co_await repository_->getTenantStatus(*answer.taskId);
          } catch (...) {
            async::logWarning("Error checking status: {}", async::describe(std::current_exception()));
            continue;
          }
          // A status that is missing or not text reads as empty, which neither branch below takes,
          // so polling goes on.
          const std::string value = status.value("status", json()).is_string() ? status["status"].get<std::string>() : "";
          if (value == "ready") {
            ready = true;
            if (status.contains("data") && status["data"].is_object()) {
              const JsonFields data(status["data"]);
              if (const json* id = data.findFirst({"tenant_id", "id"})) {
                if (auto parsed = parseInt(*id)) tenantId = parsed;
              }
              if (auto readSchema = data.optText("schema_name")) schema = readSchema;
            }
          } else if (value == "failed") {
            const JsonFields fieldsOf(status);
            const json* error = fieldsOf.find("error");
            refusal = error ? json_value::text(*error).value_or(error->dump()) : std::string("Business setup failed.");
          }
        }
        if (!sameSession()) co_return false;
        // Running out of checks is not a failed set-up: id and schema are kept with the pending
        // mark, while the call itself answers false with the message.
        if (!ready && !refusal) {
          refusal = kSetupTooLong;
          auto pending = state();
          pending.lastCreatedTenantId = tenantId;
          pending.lastCreatedTenantSchema = schema;
          pending.lastCreatedSetupPending = true;
          setState(std::move(pending));
        }
      }
      if (!refusal) {
        auto tenants = co_await refreshUserTenants(answer.tenant, false);
        if (!sameSession()) co_return false;
        // Last resort for an id nobody gave: the refreshed list is searched by schema name.
        // Without a match the creation still succeeds with no id.
        if (!tenantId && schema && !schema->empty()) {
          for (const auto& tenant : tenants) {
            if (tenant.schemaName == *schema) {
              tenantId = tenant.id;
              break;
            }
          }
        }
        auto done = state();
        done.isLoading = false;
        done.lastCreatedTenantId = tenantId;
        done.lastCreatedTenantSchema = schema;
        setState(std::move(done));
        co_return true;
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!sameSession()) co_return false;
  if (failure) {
    fail(failure);
  } else {
    setAuthError(refusal.value_or(""));
  }
  co_return false;
}

// Reads the businesses again and answers the merged list; when a read or a write fails, the list
// held at the start comes back and the failure is only logged. Without a user no call is made.
async::Task<std::vector<Tenant>> AuthNotifier::refreshUserTenants(std::optional<Tenant> created, bool refreshProfile) {
  auto self = keepAlive();
  const auto fallback = state().tenants.value_or(std::vector<Tenant>{});
  if (!state().user) co_return fallback;
  try {
    std::optional<User> profile;
    // The profile is a business call: without a business it would fail and keep the list from being read.
    if (refreshProfile && ApiService::instance().schemaInUse()) {
      profile = co_await repository_->getUserProfile();
      auto withProfile = state();
      withProfile.user = *profile;
      setState(std::move(withProfile));
    }
    auto tenants = co_await repository_->getUserTenants();
    // The server's list may not hold a business just created, and the current one may know more
    // than the list; merging keeps both in.
    if (created) tenants = mergeTenant(std::move(tenants), *created);
    if (state().currentTenant) tenants = mergeTenant(std::move(tenants), *state().currentTenant);
    std::vector<async::Task<void>> writes;
    if (profile) writes.push_back(StorageService::saveUser(profile->toJson()));
    writes.push_back(StorageService::saveTenants(tenantMaps(tenants)));
    co_await async::whenAll(std::move(writes));
    auto next = state();
    next.tenants = tenants;
    setState(std::move(next));
    co_return tenants;
  } catch (...) {
    async::logWarning("Error refreshing tenants: {}", async::describe(std::current_exception()));
  }
  co_return fallback;
}

async::Task<void> AuthNotifier::refreshTenants() { co_await refreshUserTenants(std::nullopt, true); }

// Ignores a record of any business but the current one, such as one from a request that ended
// after a switch. Only the state changes; nothing is stored.
void AuthNotifier::updateCurrentTenant(const Tenant& tenant) {
  if (!state().currentTenant || state().currentTenant->id != tenant.id) return;
  auto next = state();
  next.currentTenant = tenant;
  setState(std::move(next));
}

async::Task<void> AuthNotifier::refreshUserPermissions() {
  auto self = keepAlive();
  if (!state().currentTenant || !state().user) co_return;
  const std::int64_t tenantId = state().currentTenant->id;
  const std::int64_t userId = state().user->id;
  try {
    auto fetched = co_await repository_->getCurrentUserPermissions();
    // Rights belong to one user in one business. If either changed during the wait, the answer is
    // for another session and is dropped; the same check follows the storing.
    if (!mounted() || !sameIds(state(), tenantId, userId)) co_return;
    // Equal rights end here, without a write and without waking the watchers.
    if (state().user->tenantPermissions == fetched) co_return;
    User user = state().user->withPermissions(fetched);
    co_await StorageService::saveUser(user.toJson());
    if (!mounted() || !sameIds(state(), tenantId, userId)) co_return;
    auto next = state();
    next.user = std::move(user);
    setState(std::move(next));
  } catch (...) {
    async::logWarning("Error refreshing permissions: {}", async::describe(std::current_exception()));
  }
}

// ---- business context refresh ----

bool AuthNotifier::hasUsableTenantPermissions(const TenantPermissions& permissions) {
  // Usable means that something is granted: superuser, a direct right, or a right through a group.
  // Groups that are all empty do not count.
  if (permissions.isSuperuser || !permissions.permissions.empty()) return true;
  for (const auto& group : permissions.groups) {
    if (!group.permissions.empty()) return true;
  }
  return false;
}

// Keeps a thinner answer from replacing richer rights. With 12 codenames held, a usable answer of
// 9 is turned down and one of 12 or more is taken; a superuser answer is taken whatever the count,
// and a held superuser gives way only to another. If nothing usable is held, any answer is taken.
bool AuthNotifier::shouldUseFetchedTenantPermissions(const std::optional<TenantPermissions>& present,
                                                     const TenantPermissions& fetched) {
  if (!present || !hasUsableTenantPermissions(*present)) return true;
  if (!hasUsableTenantPermissions(fetched)) return false;
  if (present->isSuperuser && !fetched.isSuperuser) return false;
  if (fetched.isSuperuser) return true;
  return fetched.permissionCodenames().size() >= present->permissionCodenames().size();
}

// Refreshes token, rights, business record and list for the business already open, without raising
// the epoch or isLoading. Each server call may fail on its own, and what is held then stands in.
// The answer can be true only when the switch call or the rights call got through; the list alone
// is not enough.
async::Task<bool> AuthNotifier::refreshCurrentBusinessContext() {
  auto self = keepAlive();
  if (!state().currentTenant || !state().user) co_return false;
  const Tenant business = *state().currentTenant;
  const User user = *state().user;
  const std::int64_t epoch = tenantEpoch();
  auto sameSession = [this, id = business.id, userId = user.id] { return sameIds(state(), id, userId); };
  // Checked after the waits: same business, same user, notifier still mounted and epoch unmoved.
  // The epoch catches what the ids miss, such as leaving a business and coming back to it.
  auto current = [this, sameSession, epoch] { return mounted() && sameSession() && tenantEpoch() == epoch; };

  {
    auto next = state();
    next.error.reset();
    setState(std::move(next));
  }
  auto& api = ApiService::instance();
  api.setTenantSchema(business.schemaName);
  co_await StorageService::saveCurrentTenantSchema(business.schemaName);
  if (!current()) co_return false;
  if (!co_await openLocalBusiness(business)) co_return false;
  std::optional<std::string> token = state().token;
  if (!current()) co_return false;

  bool refreshed = false;
  User nextUser = user;
  Tenant nextBusiness = business;
  std::optional<SwitchTenantResponse> answer;
  try {
    answer = co_await repository_->switchTenant(business.id);
  } catch (...) {
  }
  if (answer) {
    if (!current()) co_return false;
    refreshed = true;
    nextBusiness = mergeTenantMetadata(business, answer->tenant);
    token = answer->access;
    api.setTenantSchema(nextBusiness.schemaName);
    if (!co_await openLocalBusiness(nextBusiness)) co_return false;
    if (answer->permissions && shouldUseFetchedTenantPermissions(user.tenantPermissions, *answer->permissions)) {
      nextUser = user.withPermissions(answer->permissions);
    }
  }
  if (!current()) co_return false;

  std::vector<Tenant> list = state().tenants.value_or(std::vector<Tenant>{});
  if (list.empty()) {
    try {
      list = co_await storedTenants();
    } catch (...) {
    }
  }
  if (!current()) co_return false;
  try {
    auto fetched = co_await repository_->getUserTenants();
    if (!fetched.empty()) list = std::move(fetched);
  } catch (...) {
  }
  nextBusiness = hydrateTenantFromList(nextBusiness, list);
  auto nextList = mergeTenant(list, nextBusiness);
  if (!current()) co_return false;

  try {
    auto fetched = co_await repository_->getCurrentUserPermissions();
    refreshed = true;
    const auto present = nextUser.tenantPermissions;
    // Compared with the best rights so far, which may be those of the switch answer, so this
    // reading cannot thin them out either.
    nextUser = user.withPermissions(shouldUseFetchedTenantPermissions(present, fetched)
                                        ? std::optional<TenantPermissions>(fetched)
                                        : present);
  } catch (...) {
    // With this reading lost, the rights held at the start stand; only a user who had none keeps
    // those of the switch answer.
    if (user.tenantPermissions) nextUser = user;
  }
  if (!refreshed) co_return false;
  if (!current()) co_return false;

  co_await StorageService::saveUser(nextUser.toJson());
  co_await StorageService::saveTenants(tenantMaps(nextList));
  co_await StorageService::saveCurrentTenant(nextBusiness.toJson());
  co_await StorageService::saveCurrentTenantSchema(nextBusiness.schemaName);
  if (!current()) co_return false;

  // Built from the state as it is now, not from the copies taken at the start, so other fields
  // changed during the waits survive.
  auto next = state();
  next.user = std::move(nextUser);
  next.token = token;
  next.tenants = std::move(nextList);
  next.currentTenant = nextBusiness;
  next.error.reset();
  setState(std::move(next));

  auto& sync = SyncService::instance();
  sync.notifyDataChanged();
  // Captures nothing and takes what it needs as parameters; the predicate is copied into the
  // coroutine's frame, which outlives this method. The session is checked after each sync step, so
  // regular syncing is not started for a session that has ended.
  auto background = [](SyncService& sync, std::function<bool()> sameSession) -> async::Task<void> {
    try {
      co_await sync.syncPendingActions();
      if (!sameSession()) co_return;
      co_await sync.syncDataFromServer(true);
      if (!sameSession()) co_return;
      sync.startSync();
    } catch (...) {
      // Background work: the next sync round catches up.
    }
  };
  // The captured self keeps the notifier alive for as long as the background work asks it about
  // the session.
  async::spawn(background(sync, [self, sameSession] { return sameSession(); }), "business context sync");
  co_return true;
}

// ---- sign-out ----

async::Task<void> AuthNotifier::logout() { co_await endSession(true); }

// Several requests can be refused at the same moment; the flag lets the first one through and the
// others return. A signed-out state returns too, so a late refusal does not put the expired
// message on the sign-in page.
async::Task<void> AuthNotifier::forceLogout() {
  if (forcedSignOut_ || !mounted() || !state().isLoggedIn) co_return;
  forcedSignOut_ = true;
  std::exception_ptr failure;
  try {
    co_await endSession(false);
  } catch (...) {
    failure = std::current_exception();
  }
  forcedSignOut_ = false;
  if (failure) std::rethrow_exception(failure);
  // The sign-in page says why the session ended.
  if (mounted() && !state().isLoggedIn) setAuthError(kSessionExpired);
}

async::Task<void> AuthNotifier::endSession(bool userInitiated) {
  // The sign-out's first step waits before the state says it runs.
  if (!mounted() || state().isSigningOut || signOutDone_) co_return;
  auto self = keepAlive();
  auto& api = ApiService::instance();
  const std::optional<std::int64_t> signedIn = state().user ? std::optional<std::int64_t>(state().user->id) : std::nullopt;
  // Lets loadStoredAuth wait for the end of this run, and keeps a second sign-out from starting
  // before isSigningOut is set.
  signOutDone_.emplace();
  std::exception_ptr outer;
  try {
    // Comes first, so that the old authentication is given up before anything else is taken down;
    // a token refresh still on its way is handed back to be waited for.
    auto pendingRefresh = api.invalidateAuthentication();
    // The session's pages go: nothing of theirs is built, read or stored again.
    auto fence = ref_.read(pageFenceProvider);
    // The returned task is awaited only after the state and the epoch have moved; the fence
    // reopens once it has finished.
    auto pagesGone = fence->leave();
    if (userInitiated) {
      // Before the sign-in page shows: a program that ends from here on starts signed out.
      try {
        co_await StorageService::saveStringDurably(StorageService::kSignOutBegun, "1");
      } catch (...) {
        async::logWarning("Sign-out: {}", async::describe(std::current_exception()));
      }
    }
    setState(AuthState::signingOut());
    SyncService::instance().stopSync();
    incrementTenantEpoch();
    co_await std::move(pagesGone);
    fence->reopen();

    if (userInitiated) {
      co_await step(AndroidPushService::instance().release(true));
      // A server that does not answer holds the sign-out up for kLogoutCallLimit at most; the
      // failure is logged and the device is cleared anyway.
      co_await step(async::timeout(repository_->logout(), kLogoutCallLimit, "the sign-out call took too long"));
    }
    // The refresh has to finish before the stored session is erased, since one ending later could
    // store its tokens again.
    if (pendingRefresh) {
      auto waitRefresh = [](async::Task<bool> refresh) -> async::Task<void> { co_await std::move(refresh); };
      co_await step(waitRefresh(std::move(*pendingRefresh)));
    }
    co_await clearEndedSession(userInitiated, signedIn);
  } catch (...) {
    outer = std::current_exception();
  }
  // Reached after success and failure alike: whatever went wrong, the session ends signed out and
  // anyone waiting is released before the failure is passed on.
  api.clearTenantSchema();
  if (mounted()) setState(AuthState::signedOut());
  std::exchange(signOutDone_, std::nullopt)->complete();
  if (outer) std::rethrow_exception(outer);
}

async::Task<void> AuthNotifier::clearEndedSession(bool userInitiated, std::optional<std::int64_t> signedIn) {
  // A session that expired ends without the user's say: the writes still waiting on the device (the
  // local database of every business and the outbox) stay, held for the same user's next sign-in to send.
  // Everything else of the session goes. A sign-out the user chose deletes the business's waiting writes
  // it asked about and keeps what is held for others; what waits in the user's other businesses is held.
  // The stored session goes last, with the mark of a sign-out the user chose.
  const std::optional<std::int64_t> holdFor = userInitiated ? std::nullopt : signedIn;
  auto& local = LocalDbService::instance();
  // The first two steps exclude each other: an expired session with a known user holds its writes,
  // a chosen sign-out clears them. Both come before the local store leaves the business.
  if (holdFor) co_await step(held_writes::holdFor(*holdFor));
  if (userInitiated) co_await step(held_writes::clearSessionData(local, signedIn));
  co_await step(ApiReadCache::instance().clear());
  co_await step(local.configureForTenant(std::nullopt));
  co_await step(StorageService::clearAll(userInitiated ? StorageService::Outbox::erase : StorageService::Outbox::keep));
}

// Finishes at start-up what a chosen sign-out left undone. Only a sign-out the user chose leaves
// the mark, hence the fixed true below. The user's id is read before the business is opened, so a
// business that fails to open does not lose it.
async::Task<void> AuthNotifier::finishInterruptedSignOut(std::optional<nlohmann::json> user, std::optional<nlohmann::json> business) {
  async::logInfo("A sign-out did not finish: clearing what it left");
  std::optional<std::int64_t> signedIn;
  try {
    if (user) signedIn = User::fromLoginJson(*user).id;
    if (business) co_await LocalDbService::instance().configureForTenant(Tenant::fromJson(*business).schemaName);
  } catch (...) {
    // The business's file is not opened: what it holds stays for its next sign-in to claim.
    async::logWarning("Sign-out cleanup: {}", async::describe(std::current_exception()));
  }
  co_await clearEndedSession(true, signedIn);
}
