#pragma once
// The providers of the current business's switched-on modules: the list (`activeBusinessModulesProvider`,
// run again on every business switch, sign-out, change of the business's schema name and server event
// "business_module") and its lower-case key set (`activeBusinessModuleKeysProvider`, absent for no module
// information), with the last good list of each business standing in while a run is in progress.

#include <optional>
#include <set>
#include <string>

#include "providers/active_business_modules.hpp"
#include "state/provider.hpp"

// The last good list of each business, for the program's lifetime.
extern const state::StateProvider<LastGoodBusinessModules> lastGoodActiveBusinessModulesProvider;
extern const state::FutureProvider<BusinessModuleList> activeBusinessModulesProvider;
extern const state::Provider<std::optional<std::set<std::string>>> activeBusinessModuleKeysProvider;
