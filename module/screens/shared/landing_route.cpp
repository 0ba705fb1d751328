/*
 * Works out the route string a session should land on; it returns the string and leaves the
 * navigating to the caller. The sign-in function settles platform administrators and sessions
 * without a current business, then hands the rest to the business function. That one checks
 * workspace access before it awaits the module keys, which it reaches only through the callbacks
 * in `BusinessLanding`. The last function builds such callbacks over a container's provider.
 */
#include "screens/shared/landing_route.hpp"

#include "data/models/navigation/business_home.hpp"
#include "async/log.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"

async::Task<std::string> businessLandingRoute(AuthState session, BusinessLanding landing) {
  // The session may change while the modules load: decide on a copy.
  const std::optional<Tenant> tenant = session.currentTenant;
  const std::optional<User> user = session.user;
  const Tenant* business = tenant ? &*tenant : nullptr;
  const User* person = user ? &*user : nullptr;
  if (!BusinessHome::hasTenantWorkspaceAccess(business, person)) co_return "/workspace/no-access";

  std::optional<std::set<std::string>> keys;
  try {
    keys = co_await landing.readModuleKeys();
  } catch (const async::Cancelled&) {
    throw;  // the providers went away: nothing of theirs to touch
  } catch (...) {
    async::logWarning("{}{}", landing.moduleFailureLog, async::describe(std::current_exception()));
    if (landing.onModuleFailure) landing.onModuleFailure();
    keys.reset();
  }
  co_return BusinessHome::routeForTenantAccess(business, person, keys);
}

async::Task<std::string> signedInLandingRoute(AuthState session, BusinessLanding landing) {
  // Tested before the current business, so a superuser goes to the platform page even with a
  // business selected.
  if (session.user && session.user->isSuperuser) co_return "/system/platform";
  if (!session.currentTenant) {
    // A list that is absent and one that is empty both lead to "/business/create".
    const bool hasBusinesses = session.tenants && !session.tenants->empty();
    co_return hasBusinesses ? "/auth/tenant-selection" : "/business/create";
  }
  co_return co_await businessLandingRoute(session, std::move(landing));
}

BusinessLanding businessModulesLanding(state::Container& container, std::string moduleFailureLog) {
  // Both callbacks keep this pointer, so the container must outlive the landing and a read in
  // progress.
  state::Container* store = &container;
  return {.moduleFailureLog = std::move(moduleFailureLog),
          .readModuleKeys = [store]() -> async::Task<std::optional<std::set<std::string>>> {
            const BusinessModuleList modules = co_await store->read(activeBusinessModulesProvider.future());
            co_return activeModuleKeysOf(modules);
          },
          .onModuleFailure = [store] { store->invalidate(activeBusinessModulesProvider); }};
}
