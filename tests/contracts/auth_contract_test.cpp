// The sign-in and account calls on the wire, and the keyring entries a sign-in keeps.

#include <fstream>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/auth_repository.hpp"
#include "data/services/storage_service.hpp"

namespace {

using json = nlohmann::json;
using contract::Wire;

// Runs the sign-in and account calls against scripted answers and checks both the requests sent
// and the keyring entries written. The first test puts the calls through one table, in order, on
// one repository, so what an earlier row stored is still there for a later one. The second stores
// a list of businesses, then feeds the same call unreadable answers and checks that the stored
// list survives. Keyring saves can outlast the call that starts them, so that test awaits
// whenSaved() before going on.
class AuthContractTest : public contract::ContractTest {
 protected:
  AuthRepository repository;
};

TEST_F(AuthContractTest, SignInAndAccountCalls) {
  // The secure store keeps a value it already holds without writing it again: each answer names another user.
  const auto user = [](const char* name) {
    return json{{"id", 1}, {"email", std::string(name) + "@example.com"}, {"first_name", name}};
  };
  // The business name varies while id 7 and its schema stay, so the stored list changes although
  // it is still the same business.
  const auto tenants = [](const char* name) { return json::array({{{"id", 7}, {"name", name}, {"schema_name", "acme"}}}); };
  const auto signedIn = [&](const char* name, const char* business) {
    return json{{"access", "access-2"}, {"refresh", "refresh-2"}, {"user", user(name)}, {"tenants", tenants(business)}};
  };
  answer("POST", "/api/auth/login/", 200, signedIn("Ann", "Acme"));
  // No tenants in this answer, which is why the register row expects three keyring entries and not
  // keyring:user_tenants.
  answer("POST", "/api/auth/register/", 201, {{"access", "access-3"}, {"refresh", "refresh-3"}, {"user", user("Bea")}});
  answer("POST", "/api/auth/verify-email/", 200, signedIn("Ann", "Acme 2"));
  // This answer carries no tokens. The row still expects both token entries, because the tokens to
  // keep are the ones handed to completeSocialLogin.
  answer("GET", "/api/auth/social/session/", 200, {{"user", user("Bea")}, {"tenants", tenants("Acme 3")}});
  answer("GET", "/api/auth/profile/", 200, user("Cy"));
  answer("PATCH", "/api/auth/profile/", 200, user("Di"));
  answer("POST", "/api/auth/switch-tenant/", 200, {{"access", "access-4"}, {"refresh", "refresh-4"}, {"tenant", tenants("Acme")[0]}});
  // Answered 202 with a task id instead of a finished business; the set-up status row asks about
  // that same id, t1.
  answer("POST", "/api/auth/create-tenant/", 202, {{"success", true}, {"task_id", "t1"}});
  answer("GET", "/api/auth/tenant-status/t1/", 200, {{"status", "done"}});
  answer("GET", "/api/tenants/my_tenants/", 200, tenants("Acme 4"));
  answer("GET", "/api/auth/current-permissions/", 200, {{"permissions", json::array()}});

  const auto avatar = (folder / "avatar.png").string();
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the avatar upload needs it.
  std::ofstream(avatar) << "png";
  const json profile{{"first_name", "Ann"}};
  const json business{{"name", "Acme"}, {"business_type", "retail"}};
  using Keys = std::set<std::string>;
  // What a full sign-in keeps; the sign in, verify and social session rows share it. An empty set
  // in a row states that the call writes nothing.
  const Keys signIn{"keyring:auth_token", "keyring:refresh_token", "keyring:user_data", "keyring:user_tenants"};
  // The order of the rows matters, because a value equal to the stored one is not written again.
  // The user goes Ann, Bea, Ann, Bea, Cy, Di, Ed, and the access token access-2, access-3,
  // access-2, access-5. Moving or adding a row can put two equal values next to each other, and an
  // expected entry would then go missing.
  expectCases({
      {"sign in", [&]() -> async::Task<void> { co_await repository.login("ann@example.com", "pw"); },
       {{"POST", "/api/auth/login/", {}, {"email", "password"}}}, signIn},
      {"register",
       [&]() -> async::Task<void> {
         json fields{{"email", "ann@example.com"}, {"password", "pw"}};
         co_await repository.register_(std::move(fields));
       },
       {{"POST", "/api/auth/register/", {}, {"email", "password"}}},
       Keys{"keyring:auth_token", "keyring:refresh_token", "keyring:user_data"}},
      {"verify", [&]() -> async::Task<void> { co_await repository.verifyRegistration("ann@example.com", " 123456 "); },
       {{"POST", "/api/auth/verify-email/", {}, {"code", "email"}}}, signIn},
      {"resend code", [&]() -> async::Task<void> { co_await repository.resendVerification("ann@example.com"); },
       {{"POST", "/api/auth/resend-verification/", {}, {"email"}}}, Keys{}},
      {"reset request", [&]() -> async::Task<void> { co_await repository.requestPasswordReset("ann@example.com"); },
       {{"POST", "/api/auth/password-reset/request/", {}, {"email"}}}, Keys{}},
      {"reset confirm", [&]() -> async::Task<void> { co_await repository.confirmPasswordReset("new", "new", "tok", "uid"); },
       {{"POST", "/api/auth/password-reset/confirm/", {}, {"confirm_password", "password", "token", "uid"}}}, Keys{}},
      {"social session", [&]() -> async::Task<void> { co_await repository.completeSocialLogin("access-5", "refresh-5"); },
       {{"GET", "/api/auth/social/session/"}}, signIn},
      {"profile", [&]() -> async::Task<void> { co_await repository.getUserProfile(); },
       {{"GET", "/api/auth/profile/"}}, Keys{"keyring:user_data"}},
      {"profile update", [&]() -> async::Task<void> { co_await repository.updateProfile(profile, std::nullopt, "profile-1"); },
       {{"PATCH", "/api/auth/profile/", {}, {"first_name"}, Key::required}}, Keys{"keyring:user_data"}},
      {"profile with an avatar",
       [&]() -> async::Task<void> {
         // Set while the row runs, because the plain update before it uses the same method and
         // path and must meet Di. Without a new user here, keyring:user_data would not be written
         // a second time.
         answer("PATCH", "/api/auth/profile/", 200, user("Ed"));
         // No key is passed, unlike "profile-1" in the row before, yet the request must carry one.
         co_await repository.updateProfile(profile, avatar);
       },
       {{"PATCH", "/api/auth/profile/", {}, {"avatar", "first_name"}, Key::required}}, Keys{"keyring:user_data"}},
      {"password change", [&]() -> async::Task<void> { co_await repository.changePassword("old", "new"); },
       {{"POST", "/api/auth/change-password/", {}, {"confirm_password", "new_password", "old_password"}, Key::required}}, Keys{}},
      {"account delete", [&]() -> async::Task<void> { co_await repository.deleteAccount("pw"); },
       {{"POST", "/api/auth/delete-account/", {}, {"confirm", "password"}, Key::required}}},
      // The switch's tokens are kept by the session switch, not here.
      {"business switch", [&]() -> async::Task<void> { co_await repository.switchTenant(7); },
       {{"POST", "/api/auth/switch-tenant/", {}, {"tenant_id"}}}, Keys{}},
      {"business create",
       [&]() -> async::Task<void> { co_await repository.createTenant(business, "business-1"); },
       {{"POST", "/api/auth/create-tenant/", {}, {"business_type", "name"}, Key::required}}, Keys{}},
      {"business set-up status", [&]() -> async::Task<void> { co_await repository.getTenantStatus("t1"); },
       {{"GET", "/api/auth/tenant-status/t1/"}}},
      {"my businesses", [&]() -> async::Task<void> { co_await repository.getUserTenants(); },
       {{"GET", "/api/tenants/my_tenants/"}}, Keys{"keyring:user_tenants"}},
      {"my rights", [&]() -> async::Task<void> { co_await repository.getCurrentUserPermissions(); },
       {{"GET", "/api/auth/current-permissions/"}}},
      {"sign out", [&]() -> async::Task<void> { co_await repository.logout(); }, {{"POST", "/api/auth/logout/"}}, Keys{}},
  });
}

// A list of businesses answered without its list is none read: the businesses kept on the device answer and stay
// kept, rather than be replaced by none.
TEST_F(AuthContractTest, ABusinessListWithoutAListLeavesTheKeptBusinesses) {
  // A readable list comes first, so the device has a business to fall back on.
  answer("GET", "/api/tenants/my_tenants/", 200, json::array({{{"id", 7}, {"name", "Acme"}, {"schema_name", "acme"}}}));
  ASSERT_EQ(loop.await(repository.getUserTenants()).size(), 1u);
  loop.await(StorageService::whenSaved());
  // Valid JSON under a 200 in each case, but without a list of businesses: an object lacking one,
  // a null, a text where the list belongs, a count, a bare text and a number. An empty list is not
  // among them, since that does hold a list.
  for (const char* answered : {R"({"detail": "x"})", R"({"tenants": null})", R"({"results": "none"})", R"({"count": 3})",
                               R"("text")", "5"}) {
    answer("GET", "/api/tenants/my_tenants/", 200, json::parse(answered));
    const auto tenants = loop.await(repository.getUserTenants());
    ASSERT_EQ(tenants.size(), 1u) << answered;
    EXPECT_EQ(tenants[0].schemaName, "acme") << answered;
    loop.await(StorageService::whenSaved());
    // Reads the store itself once pending saves are done. The call could return the kept business
    // and still have overwritten the entry, which the checks above would not show.
    const auto kept = loop.await(StorageService::getTenants());
    ASSERT_TRUE(kept) << answered;
    EXPECT_EQ(kept->size(), 1u) << answered;
  }
}

}  // namespace
