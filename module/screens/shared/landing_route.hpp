#pragma once
// Where a user lands once signed in or once a business is chosen.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"

#include "providers/auth_provider.hpp"

// Reads the keys of the current business's switched-on modules (none: no module information); may fail.
using ModuleKeysReader = std::function<async::Task<std::optional<std::set<std::string>>>()>;

struct BusinessLanding {
  // Logged, followed by the failure, when the module keys cannot be read.
  std::string moduleFailureLog;
  ModuleKeysReader readModuleKeys;
  // Called after a failed read so that the modules load again later.
  std::function<void()> onModuleFailure;
};

// The home route in the session's current business: with workspace access, the business's home route for
// the user and the switched-on modules; else "/workspace/no-access". Modules that cannot be read count as
// no module information (every module switched on), so the choice rests on the user's rights.
async::Task<std::string> businessLandingRoute(AuthState session, BusinessLanding landing);

// The route after a sign-in: "/system/platform" for a platform administrator; without a current business
// "/auth/tenant-selection" when the user has businesses, else "/business/create"; else the business's
// landing route.
async::Task<std::string> signedInLandingRoute(AuthState session, BusinessLanding landing);

namespace state {
class Container;
}

// The landing that reads the current business's active modules from the container, invalidating them
// when the read fails.
BusinessLanding businessModulesLanding(state::Container& container, std::string moduleFailureLog);
