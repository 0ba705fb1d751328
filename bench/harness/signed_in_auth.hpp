#pragma once
// An auth holder for screen benchmarks: signed in as Ann with the rights given, so a screen's guarded
// actions show as they do for a user with those rights.
//
//   authProvider.overrideWith(bench::signedInAuth({"view_posdashboard"}))

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/auth_provider.hpp"

namespace bench {

class SignedInAuth final : public AuthNotifier {
 public:
  using AuthNotifier::AuthNotifier;
  void signIn(const std::vector<std::string>& permissions) {
    AuthState next = state();
    next.isLoggedIn = true;
    next.user = User::fromLoginJson({{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Banda"},
                                     {"tenant_permissions", {{"permissions", permissions}}}});
    setState(std::move(next));
  }
};

// The builder of an `authProvider` override signed in with `permissions`.
inline auto signedInAuth(std::vector<std::string> permissions) {
  return [permissions = std::move(permissions)](state::Ref& ref) {
    auto auth = std::make_shared<SignedInAuth>(ref.read(authRepositoryProvider), ref);
    auth->signIn(permissions);
    return std::shared_ptr<AuthNotifier>(auth);
  };
}

}  // namespace bench
