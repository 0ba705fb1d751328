/*
 * Runs the account side of the app against the server: sign-in, registration, password reset,
 * profile, businesses and permissions. A call typically goes out through apiService, has its
 * status checked, is parsed into a record and is then returned, with StorageService as the shared
 * state that keeps the tokens, user and businesses. Password, social and verified-email sign-ins
 * all end in parseLogin and then persistLogin, so nothing is stored from an answer that could not
 * be read. Profile updates, password changes, account deletion and business creation go through
 * sendDecided under a key and report failures through rethrowOnlineOnly; other calls that report
 * failures use fail.
 */
#include "data/repositories/auth_repository.hpp"

#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/social_auth_service.hpp"
#include "data/services/storage_service.hpp"

using nlohmann::json;

namespace {

// Used twice by deleteAccount: thrown before sending when the device is offline, and handed to
// rethrowOnlineOnly for a request that fails on the way.
constexpr const char* kDeleteOffline =
    "Connect to the internet to delete your account. Turn off \"Work offline\" if it is on.";

// A required text of an answer; the wrong shape is an unreadable answer.
std::string requiredText(const json& object, const char* key) {
  // Looked up with find because operator[] on a const json has no defined result for a missing
  // key. An empty string passes; {"access": 5} throws "missing text access".
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) throw JsonReadError(std::string("missing text ") + key);
  return found->get<std::string>();
}

// Returns a reference into the object, not a copy, so the answer has to outlive its use.
const json& requiredObject(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_object()) throw JsonReadError(std::string("missing object ") + key);
  return *found;
}

// Only a JSON true counts: a missing key, null, 1 and "true" all read as false instead of failing.
bool flagOf(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The sign-in answer. `lenientTenants` skips list elements that are not objects instead of failing.
LoginResponse parseLogin(const json& body, bool lenientTenants) {
  if (!body.is_object()) throw JsonReadError("sign-in answer is not an object");
  LoginResponse login;
  login.access = requiredText(body, "access");
  login.refresh = requiredText(body, "refresh");
  login.user = User::fromLoginJson(requiredObject(body, "user"));
  // A missing or null list means a user without businesses and leaves tenants empty. Any other
  // value that is no list makes the whole answer unreadable.
  const auto tenants = body.find("tenants");
  if (tenants != body.end() && !tenants->is_null()) {
    if (!tenants->is_array()) throw JsonReadError("tenants is not a list");
    for (const auto& element : *tenants) {
      if (!element.is_object()) {
        // With [{...}, 7] the lenient reading keeps one business and goes on, while the strict one
        // rejects the sign-in.
        if (lenientTenants) continue;
        throw JsonReadError("tenant is not an object");
      }
      login.tenants.push_back(Tenant::fromJson(element));
    }
  }
  return login;
}

// Writes businesses in the form that cachedTenants later reads back with Tenant::fromJson, so
// toJson and fromJson of Tenant have to stay in step.
std::vector<StorageService::Map> tenantMaps(const std::vector<Tenant>& tenants) {
  std::vector<StorageService::Map> maps;
  maps.reserve(tenants.size());
  for (const auto& tenant : tenants) maps.push_back(tenant.toJson());
  return maps;
}

// Every request reads its token from the secure store: a sign-in it cannot keep does not work, so it fails
// here with the reason instead of going on without a session.
async::Task<void> persistLogin(const LoginResponse& login) {
  // The tokens go first: if one cannot be kept, the exception leaves the stored user and
  // businesses as they were.
  co_await StorageService::saveSecureDurably(StorageService::kAuthToken, login.access);
  co_await StorageService::saveSecureDurably(StorageService::kRefreshToken, login.refresh);
  co_await StorageService::saveUser(login.user.toJson());
  co_await StorageService::saveTenants(tenantMaps(login.tenants));
}

// Gives the text for a failed call. {"error": "Locked"} gives Locked, {"error": {"code": 1}} gives
// {"code":1} as text, and a missing or null error, or a body that is no object, gives the
// fallback.
std::string errorOr(const json& body, const char* fallback) {
  if (body.is_object()) {
    if (const auto found = body.find("error"); found != body.end() && !found->is_null()) {
      return found->is_string() ? found->get<std::string>() : found->dump();
    }
  }
  return fallback;
}

// For calls that do not need a current business, such as signing in, or listing, creating and
// switching businesses.
ApiCall withoutBusiness() { return ApiCall{.requiresTenant = false}; }

}  // namespace

// ---- answer records ----

json LoginResponse::toJson() const {
  // Started as an explicit array so that a user without businesses is written as [] and not as
  // null, which is what a default json would give.
  json tenantList = json::array();
  for (const auto& tenant : tenants) tenantList.push_back(tenant.toJson());
  return {{"access", access}, {"refresh", refresh}, {"user", user.toJson()}, {"tenants", std::move(tenantList)}};
}

// Reads leniently, unlike parseLogin: a registration still waiting for its email check may carry
// no tokens and no user, and that is a valid answer. The caller tells the cases apart by the
// optional fields.
RegisterResponse RegisterResponse::fromJson(const json& object) {
  const JsonFields fields(object);
  RegisterResponse response;
  response.success = flagOf(object, "success");
  response.message = fields.text("message");
  response.access = fields.optText("access");
  response.refresh = fields.optText("refresh");
  if (const json* user = fields.find("user"); user && user->is_object()) response.user = User::fromLoginJson(*user);
  response.verificationRequired = flagOf(object, "verification_required");
  response.email = fields.optText("email");
  // The expiry is trimmed before parsing, and expiresAt stays unset when the value yields no text.
  if (const json* expiry = fields.find("expires_at")) {
    if (auto text = json_value::text(*expiry)) response.expiresAt = parseIsoTimestamp(trimView(*text));
  }
  // A code sent as a number is kept as its digits: 4821 becomes "4821".
  if (const json* code = fields.find("debug_code")) {
    response.debugCode = code->is_string() ? code->get<std::string>() : code->dump();
  }
  return response;
}

// Absent optional values are written as null, so these keys are present in every output. The debug
// code is not written.
json RegisterResponse::toJson() const {
  return {{"success", success},
          {"message", message},
          {"access", access ? json(*access) : json(nullptr)},
          {"refresh", refresh ? json(*refresh) : json(nullptr)},
          {"user", user ? user->toJson() : json(nullptr)},
          {"verification_required", verificationRequired},
          {"email", email ? json(*email) : json(nullptr)},
          {"expires_at", expiresAt ? json(formatIsoTimestamp(*expiresAt)) : json(nullptr)}};
}

// The permissions key is left out when there are none, which keeps "not sent" apart from an empty
// set of permissions.
json SwitchTenantResponse::toJson() const {
  json out{{"access", access}, {"refresh", refresh}, {"tenant", tenant.toJson()}};
  if (permissions) out["permissions"] = permissions->toJson();
  return out;
}

// The id, schema name, slug and domain are read from "data" when that is an object, otherwise from
// the top level; the two are not mixed. {"success": true, "data": {"id": 7, "slug": "shop"}} gives
// tenantId 7 and slug "shop". The flag, message, tenant and task id come from the top level in
// both cases.
CreateTenantResponse CreateTenantResponse::fromJson(const json& object) {
  const JsonFields top(object);
  const json* data = top.find("data");
  const JsonFields identity(data && data->is_object() ? *data : object);
  CreateTenantResponse response;
  response.success = flagOf(object, "success");
  response.message = top.text("message");
  if (const json* tenant = top.find("tenant")) response.tenant = Tenant::fromJson(*tenant);
  response.taskId = top.optText("task_id");
  if (const json* id = identity.findFirst({"tenant_id", "id"})) response.tenantId = json_value::integer(*id);
  response.schemaName = identity.optText("schema_name");
  response.slug = identity.optText("slug");
  response.domain = identity.optText("domain");
  return response;
}

// Writes the identity fields flat. As there is no "data" object in the result, fromJson finds them
// at the top level when it reads this back.
json CreateTenantResponse::toJson() const {
  json out{{"success", success}, {"message", message}};
  if (taskId) out["task_id"] = *taskId;
  if (tenant) out["tenant"] = tenant->toJson();
  if (tenantId) out["tenant_id"] = *tenantId;
  if (schemaName) out["schema_name"] = *schemaName;
  if (slug) out["slug"] = *slug;
  if (domain) out["domain"] = *domain;
  return out;
}

// ---- repository ----

void AuthRepository::fail(std::exception_ptr failure) const { rethrowTyped(failure); }

// The strict reading is used here, so one malformed business fails the sign-in before anything is
// stored. A failure to store ends in the same handler as a refusal and reaches the caller through
// fail.
async::Task<LoginResponse> AuthRepository::login(std::string email, std::string password) {
  try {
    json body{{"email", email}, {"password", password}};
    auto answer = co_await apiService.post("/api/auth/login/", std::move(body),
                                           withoutBusiness());
    if (answer.status != 200) throw std::runtime_error(errorOr(answer.data, "Login failed"));
    auto login = parseLogin(answer.data, false);
    co_await persistLogin(login);
    co_return login;
  } catch (...) {
    fail(std::current_exception());
  }
}

// The trailing underscore is needed because register is a C++ keyword.
async::Task<RegisterResponse> AuthRepository::register_(json fields) {
  try {
    auto answer = co_await apiService.post("/api/auth/register/", std::move(fields), withoutBusiness());
    // Both 201 and 202 are successes. For other statuses the exception text is the server's
    // "error", or, without one, the whole body: {"email": ["taken"]} is passed on as that JSON
    // text, so field errors are not lost.
    if (answer.status != 201 && answer.status != 202) {
      if (!answer.data.is_object()) throw std::runtime_error("Registration failed");
      if (answer.data.contains("error")) {
        const json& error = answer.data["error"];
        throw std::runtime_error(error.is_string() ? error.get<std::string>() : error.dump());
      }
      throw std::runtime_error(answer.data.dump());
    }
    auto response = RegisterResponse::fromJson(answer.data);
    // A session is stored only when both tokens came. Otherwise nothing is written, and
    // verifyRegistration is the call that brings and stores the session.
    if (response.access && response.refresh) {
      co_await StorageService::saveToken(*response.access);
      co_await StorageService::saveRefreshToken(*response.refresh);
      if (response.user) co_await StorageService::saveUser(response.user->toJson());
    }
    co_return response;
  } catch (...) {
    fail(std::current_exception());
  }
}

// Turns a registration into a session, storing it just as login does. Both inputs are trimmed, so
// " 4821 " is sent as "4821", and list elements that are no businesses are skipped rather than
// failing the verification.
async::Task<LoginResponse> AuthRepository::verifyRegistration(std::string email, std::string code) {
  try {
    json body{{"email", trimText(email)}, {"code", trimText(code)}};
    auto answer = co_await apiService.post("/api/auth/verify-email/", std::move(body),
                                           withoutBusiness());
    if (answer.status != 200) throw std::runtime_error("Email verification failed");
    auto login = parseLogin(answer.data, true);
    co_await persistLogin(login);
    co_return login;
  } catch (...) {
    fail(std::current_exception());
  }
}

// Stores nothing and returns no value: completing without an exception is the sign of success, as
// with the two password reset calls.
async::Task<void> AuthRepository::resendVerification(std::string email) {
  try {
    json body{{"email", trimText(email)}};
    auto answer = co_await apiService.post("/api/auth/resend-verification/", std::move(body),
                                           withoutBusiness());
    if (answer.status != 200) throw std::runtime_error("Failed to resend verification code");
    co_return;
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<void> AuthRepository::requestPasswordReset(std::string email) {
  try {
    json body{{"email", trimText(email)}};
    auto answer = co_await apiService.post("/api/auth/password-reset/request/", std::move(body),
                                           withoutBusiness());
    if (answer.status != 200) throw std::runtime_error("Failed to request password reset");
    co_return;
  } catch (...) {
    fail(std::current_exception());
  }
}

// The confirmation comes before the password, and all four parameters are strings, so arguments in
// the wrong order still compile. Check call sites against this signature. No session is stored
// afterwards.
async::Task<void> AuthRepository::confirmPasswordReset(std::string confirmation, std::string password,
                                                       std::string token, std::string uid) {
  try {
    json body{{"uid", uid}, {"token", token}, {"password", password}, {"confirm_password", confirmation}};
    auto answer = co_await apiService.post("/api/auth/password-reset/confirm/", std::move(body),
        withoutBusiness());
    if (answer.status != 200) throw std::runtime_error("Failed to reset password");
    co_return;
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<LoginResponse> AuthRepository::completeSocialLogin(std::string accessToken, std::string refreshToken) {
  try {
    ApiCall call = withoutBusiness();
    // The pair is not in the secure store yet, so the access token is put on this one request by
    // hand. It is stored only after the session answer has been read.
    call.options.headers.set("Authorization", "Bearer " + accessToken);
    auto answer = co_await apiService.get("/api/auth/social/session/", std::move(call));
    if (answer.status != 200) throw std::runtime_error("Could not complete social sign-in.");
    // Copied so that missing tokens can be filled in. Only absent keys are filled: an "access"
    // that is present but null stays and is rejected by parseLogin, as is a body that is no
    // object.
    json body = answer.data;
    if (body.is_object()) {
      // The session answer may leave the pair out: it is the one the request carried.
      if (!body.contains("access")) body["access"] = accessToken;
      if (!body.contains("refresh")) body["refresh"] = refreshToken;
    }
    auto login = parseLogin(body, false);
    co_await persistLogin(login);
    co_return login;
  } catch (...) {
    fail(std::current_exception());
  }
}

// The callback is declared outside the try so that its tokens outlive the block. The second step
// runs outside it too, because completeSocialLogin already passes its own failures through fail.
async::Task<LoginResponse> AuthRepository::socialLogin() {
  SocialAuthCallback callback;
  try {
    SocialAuthService service;
    callback = co_await service.signIn();
  } catch (...) {
    fail(std::current_exception());
  }
  co_return co_await completeSocialLogin(std::move(callback.access), std::move(callback.refresh));
}

// Shared by getUserProfile and updateProfile, so either one also refreshes the stored user. The
// user is saved before it is returned; if saving fails, the caller gets the exception and no user.
async::Task<User> AuthRepository::readProfile(const json& answer) {
  if (!answer.is_object()) throw JsonReadError("profile answer is not an object");
  // Starts from the nested "user" when there is one, otherwise from the answer itself, and makes a
  // copy because the profile's keys are merged into it.
  json merged = answer.contains("user") && answer["user"].is_object() ? answer["user"] : answer;
  if (answer.contains("profile") && answer["profile"].is_object()) {
    // On a shared key the profile wins: {"user": {"id": 3, "phone": "1"}, "profile": {"phone":
    // "2"}} reads as id 3 with phone "2".
    for (const auto& [key, value] : answer["profile"].items()) merged[key] = value;
  }
  auto user = User::fromLoginJson(merged);
  co_await StorageService::saveUser(user.toJson());
  co_return user;
}

async::Task<User> AuthRepository::getUserProfile() {
  try {
    auto answer = co_await apiService.get("/api/auth/profile/");
    if (answer.status != 200) throw std::runtime_error("Failed to get user profile");
    co_return co_await readProfile(answer.data);
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<User> AuthRepository::updateProfile(json fields, std::optional<std::string> avatarPath, std::optional<std::string> key) {
  // No key at all is allowed and leaves the choice of key to sendDecided, but an empty one is
  // refused. The check stands before the try, so this exception reaches the caller unchanged.
  if (key && key->empty()) throw ApiException("A profile is sent under its form's key.");
  std::exception_ptr failure;
  try {
    // What an answer that is the profile holds: a field written, or the user and profile it is read from.
    json sent = fields.is_object() ? fields : json::object();
    // This has to happen before the request body is built, since the fields are moved away there
    // and could not be read afterwards.
    for (const char* part : {"avatar", "user", "profile"}) sent[part] = nullptr;
    RequestBody body;
    // A picture needs a multipart form. Without one, or with an empty path, the fields go as a
    // plain JSON body.
    if (avatarPath && !avatarPath->empty()) {
      net::Multipart form;
      if (fields.is_object()) {
        for (const auto& [name, value] : fields.items()) {
          // Form fields are text, so each value is converted: true becomes "true", 12.5 becomes
          // "12.5", and a string is taken as it is because dump would add quotes. A null is left
          // out of the form, whereas the JSON body carries it.
          if (value.is_boolean()) {
            form.field(name, value.get<bool>() ? "true" : "false");
          } else if (value.is_string()) {
            form.field(name, value.get<std::string>());
          } else if (!value.is_null()) {
            form.field(name, value.dump());
          }
        }
      }
      form.file("avatar", *avatarPath);
      body = RequestBody(std::move(form));
    } else {
      body = RequestBody(std::move(fields));
    }
    // Under the form's key, or the shared key of the decision named by the fields and the picture's bytes:
    // the same profile saved again after a lost answer is a retry of it.
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::patch, "/api/auth/profile/", std::move(body), std::move(key));
    if (answer.status != 200) throw std::runtime_error("Failed to update profile");
    // An answer without the profile (`{"detail": "Saved."}`) is read again rather than stored as the user.
    auto readAgain = [this, status = answer.status]() -> async::Task<nlohmann::ordered_json> {
      const ApiResponse again = co_await apiService.get("/api/auth/profile/");
      // The update itself already succeeded, so an unusable second read is reported with the
      // update's status as an answer without its record, not as a failed update.
      if (again.status != 200 || !again.data.is_object()) throw AnsweredWithoutRecord(status);
      co_return again.data;
    };
    // readAgain is a named local because a coroutine lambda's captures live in the closure object,
    // which must still exist when the read resumes.
    const nlohmann::ordered_json profile = co_await settingsOrReadAgain(answer, sent, readAgain);
    co_return co_await readProfile(json(profile));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

// Gives true for a 200 and false for another status that came back without an exception. The new
// password fills confirm_password as well, as the method takes no separate confirmation.
async::Task<bool> AuthRepository::changePassword(std::string oldPassword, std::string newPassword) {
  std::exception_ptr failure;
  try {
    json body{{"old_password", oldPassword}, {"new_password", newPassword}, {"confirm_password", newPassword}};
    // A decision named by a digest of its body (no password is kept): pressed again after a lost answer, the
    // same change goes under the first press's key.
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, "/api/auth/change-password/", std::move(body), std::nullopt);
    co_return answer.status == 200;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<void> AuthRepository::deleteAccount(std::string password) {
  // Asked before anything is sent, and outside the try, so the user gets this exact message. The
  // connection can still drop afterwards, which is why the same text is passed along at the end.
  if (!co_await isOnline()) throw ApiException(kDeleteOffline);
  std::exception_ptr failure;
  try {
    json body{{"password", password}, {"confirm", password}};
    // A decision named by a digest of its body, as the password change is.
    co_await sendDecided(apiService, net::Method::post, "/api/auth/delete-account/", std::move(body), std::nullopt);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure, kDeleteOffline);
}

// Returns the new tokens, business and permissions without storing them: until the caller saves
// the pair, the secure store still holds the old one.
async::Task<SwitchTenantResponse> AuthRepository::switchTenant(std::int64_t tenantId) {
  try {
    json body{{"tenant_id", tenantId}};
    auto answer = co_await apiService.post("/api/auth/switch-tenant/", std::move(body),
                                           withoutBusiness());
    if (answer.status != 200) throw std::runtime_error("Failed to switch business");
    if (!answer.data.is_object()) throw JsonReadError("switch answer is not an object");
    SwitchTenantResponse response;
    response.access = requiredText(answer.data, "access");
    response.refresh = requiredText(answer.data, "refresh");
    response.tenant = Tenant::fromJson(requiredObject(answer.data, "tenant"));
    // Permissions are optional: missing or null leaves them unset, but any other value that is no
    // object makes the answer unreadable.
    if (const auto found = answer.data.find("permissions"); found != answer.data.end() && !found->is_null()) {
      if (!found->is_object()) throw JsonReadError("permissions is not an object");
      response.permissions = TenantPermissions::fromJson(*found);
    }
    co_return response;
  } catch (...) {
    fail(std::current_exception());
  }
}

async::Task<CreateTenantResponse> AuthRepository::createTenant(json fields, std::string key) {
  // The key is mandatory here, unlike in updateProfile, and is checked before the try so that
  // nothing is sent without it.
  if (key.empty()) throw ApiException("A business is created under its form's key.");
  std::exception_ptr failure;
  try {
    // Under the form's key: the same business sent again after a lost answer is answered with the one the
    // server made, not made twice.
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, "/api/auth/create-tenant/", RequestBody(std::move(fields)),
                                                    std::move(key), withoutBusiness());
    // A 202 counts as success as well: the business may still be being set up, and the task id in
    // the answer is what getTenantStatus takes.
    if (answer.status != 201 && answer.status != 202) {
      throw std::runtime_error(errorOr(answer.data, "Failed to create business"));
    }
    if (!answer.data.is_object()) throw JsonReadError("creation answer is not an object");
    CreateTenantResponse created = CreateTenantResponse::fromJson(answer.data);
    // A success that says nothing of the business (no flag, no message, no set-up task, no id) may have made
    // it: the same business goes again only under the same key.
    if (!answer.data.contains("success") && created.message.empty() && !created.taskId && !created.tenantId && !created.tenant) {
      // An answer of {} ends here, and so does {"slug": "shop"}, because a slug alone is not
      // counted. {"success": false} does not: it is returned for the caller to judge.
      throw AnsweredWithoutRecord(answer.status);
    }
    co_return created;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

// Asks once and returns the status object as the server sent it. Repeating the question until the
// set-up is done is up to the caller.
async::Task<json> AuthRepository::getTenantStatus(std::string taskId) {
  try {
    auto answer = co_await apiService.get("/api/auth/tenant-status/" + taskId + "/", withoutBusiness());
    if (answer.status != 200) throw std::runtime_error("Failed to check business setup status");
    if (!answer.data.is_object()) throw JsonReadError("status answer is not an object");
    co_return answer.data;
  } catch (...) {
    fail(std::current_exception());
  }
}

// Accepts a bare list or an object holding one. The first of the three keys with a value other
// than null decides: {"tenants": null, "results": [...]} reads results, while {"tenants": 5,
// "results": [...]} is not read from results.
std::vector<Tenant> AuthRepository::parseTenantList(const json& body) {
  requireHeldList(body, {"tenants", "results", "data"});
  const json* list = &body;
  if (body.is_object()) {
    // Cleared so that an object with none of the keys ends in the exception below. The pointer
    // refers into body and is not used after this method returns.
    list = nullptr;
    for (const char* key : {"tenants", "results", "data"}) {
      if (const auto found = body.find(key); found != body.end() && !found->is_null()) {
        list = &*found;
        break;
      }
    }
  }
  std::vector<Tenant> tenants;
  // Throwing instead of returning an empty list matters to getUserTenants: it would otherwise save
  // the empty list over the stored businesses.
  if (!list || !list->is_array()) throw JsonReadError("a list of businesses holds no list");
  for (const auto& element : *list) {
    if (element.is_object()) tenants.push_back(Tenant::fromJson(element));
  }
  return tenants;
}

// No value means that no list was ever found in the store; an empty vector means that a list
// without businesses was stored.
async::Task<std::optional<std::vector<Tenant>>> AuthRepository::cachedTenants() const {
  auto stored = co_await StorageService::getTenants();
  if (!stored) co_return std::nullopt;
  std::vector<Tenant> tenants;
  for (const auto& map : *stored) tenants.push_back(Tenant::fromJson(map));
  co_return tenants;
}

// Failures of the refresh do not reach the caller: an exception or a status other than 200 leads
// to the stored list. Saving is part of the try, so a list that was read but could not be stored
// also falls back to the stored one.
async::Task<std::vector<Tenant>> AuthRepository::getUserTenants() {
  std::exception_ptr failure;
  try {
    auto answer = co_await apiService.get("/api/tenants/my_tenants/", withoutBusiness());
    if (answer.status == 200) {
      auto tenants = parseTenantList(answer.data);
      co_await StorageService::saveTenants(tenantMaps(tenants));
      co_return tenants;
    }
  } catch (...) {
    // Kept for later because co_await is not allowed inside a catch handler, and the fallback has
    // to await the store.
    failure = std::current_exception();
  }
  if (failure) async::logWarning("Failed to refresh tenants: {}", async::describe(failure));
  auto cached = co_await cachedTenants();
  // With nothing stored the result is an empty list, so a caller cannot tell a user without
  // businesses from a failed first refresh.
  co_return cached ? std::move(*cached) : std::vector<Tenant>{};
}

// Has no stored fallback, unlike getUserTenants: a failure goes to the caller, so old permissions
// are not passed off as current.
async::Task<TenantPermissions> AuthRepository::getCurrentUserPermissions() {
  try {
    auto answer = co_await apiService.get("/api/auth/current-permissions/");
    if (answer.status != 200) throw std::runtime_error("Failed to load user permissions");
    co_return TenantPermissions::fromJson(answer.data);
  } catch (...) {
    fail(std::current_exception());
  }
}

// Only tells the server and does not touch StorageService. It finishes normally even when the
// request throws, so callers can go on with their own sign-out steps.
async::Task<void> AuthRepository::logout() {
  try {
    co_await apiService.post("/api/auth/logout/");
  } catch (...) {
    // The session ends on the device whatever the server says.
  }
}
