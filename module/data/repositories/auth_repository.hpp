#pragma once
// The account and membership calls of the REST server: signing in, registration, e-mail verification,
// password reset, the profile, the business switch and creation, the user's businesses and rights.
//
// Every failure reaches the caller as one message for the user (`BaseRepository::handleError`). A
// successful sign-in writes the tokens, the user and the user's businesses into the secure store.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/auth/tenant_permissions.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "data/repositories/base_repository.hpp"

struct LoginResponse {
  std::string access;
  std::string refresh;
  User user;
  std::vector<Tenant> tenants;

  nlohmann::json toJson() const;
  bool operator==(const LoginResponse&) const = default;
};

struct RegisterResponse {
  bool success = false;
  std::string message;
  std::optional<std::string> access;
  std::optional<std::string> refresh;
  std::optional<User> user;
  bool verificationRequired = false;
  std::optional<std::string> email;
  std::optional<Timestamp> expiresAt;
  std::optional<std::string> debugCode;  // never written back

  static RegisterResponse fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;
  bool operator==(const RegisterResponse&) const = default;
};

struct SwitchTenantResponse {
  std::string access;
  std::string refresh;
  Tenant tenant;
  std::optional<TenantPermissions> permissions;

  nlohmann::json toJson() const;
  bool operator==(const SwitchTenantResponse&) const = default;
};

struct CreateTenantResponse {
  bool success = false;
  std::string message;
  std::optional<Tenant> tenant;
  std::optional<std::string> taskId;
  std::optional<std::int64_t> tenantId;
  std::optional<std::string> schemaName;
  std::optional<std::string> slug;
  std::optional<std::string> domain;

  // The identity keys come from the object under "data" when there is one.
  static CreateTenantResponse fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;
  bool operator==(const CreateTenantResponse&) const = default;
};

class AuthRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // Sign-in, persisted.
  async::Task<LoginResponse> login(std::string email, std::string password);
  async::Task<RegisterResponse> register_(nlohmann::json fields);
  async::Task<LoginResponse> verifyRegistration(std::string email, std::string code);
  async::Task<void> resendVerification(std::string email);
  async::Task<void> requestPasswordReset(std::string email);
  async::Task<void> confirmPasswordReset(std::string confirmation, std::string password, std::string token,
                                         std::string uid);
  // The session of a social sign-in's token pair. The tokens are sent with the request and stored only
  // with the rest of the sign-in, once the server has accepted them.
  async::Task<LoginResponse> completeSocialLogin(std::string accessToken, std::string refreshToken);
  // Sign-in through the browser, then as `completeSocialLogin`.
  async::Task<LoginResponse> socialLogin();

  // Account (business calls).
  async::Task<User> getUserProfile();
  // Without an avatar path the fields go as JSON; with one as a multipart form with the file "avatar". Under
  // `key` (the profile form's; an empty one fails before anything is sent), or with none as a decision under
  // the shared key of the fields and the picture's bytes.
  // These three need the server: a failure whose outcome is unknown leaves the device online. The password
  // change and the deletion are decisions, named by a digest of their bodies.
  async::Task<User> updateProfile(nlohmann::json fields, std::optional<std::string> avatarPath = std::nullopt,
                                  std::optional<std::string> key = std::nullopt);
  async::Task<bool> changePassword(std::string oldPassword, std::string newPassword);
  async::Task<void> deleteAccount(std::string password);

  // Businesses.
  async::Task<SwitchTenantResponse> switchTenant(std::int64_t tenantId);
  // Online only, under the business form's key (an empty one fails before anything is sent).
  async::Task<CreateTenantResponse> createTenant(nlohmann::json fields, std::string key);
  async::Task<nlohmann::json> getTenantStatus(std::string taskId);
  // The user's businesses from the server (and stored), else the stored list, else none.
  async::Task<std::vector<Tenant>> getUserTenants();
  async::Task<TenantPermissions> getCurrentUserPermissions();
  // Tells the server the session ends; never fails.
  async::Task<void> logout();

  // The businesses of a list answer: the list itself, or the first of "tenants", "results" and "data" that is
  // not null; an answer that holds no list there throws `JsonReadError` (`requireHeldList`), so that the
  // businesses kept on the device stand rather than be replaced by none.
  static std::vector<Tenant> parseTenantList(const nlohmann::json& body);

 private:
  [[noreturn]] void fail(std::exception_ptr failure) const;
  async::Task<std::optional<std::vector<Tenant>>> cachedTenants() const;
  async::Task<User> readProfile(const nlohmann::json& answer);
};
