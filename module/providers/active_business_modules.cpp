/*
 * Decides which modules count as switched on for a business when the server's answers may be
 * missing or too thin. loadActiveBusinessModules asks for the active list, falls back to the full
 * list and then to the list kept earlier, and flags whether its result is worth remembering; the
 * caller does the storing. visibleModuleKeys then turns either that result or the kept list into
 * the key set.
 */
#include "providers/active_business_modules.hpp"

#include <algorithm>
#include <exception>

#include "core/utils/text.hpp"

std::optional<std::set<std::string>> activeModuleKeysOf(const BusinessModuleList& modules) {
  if (modules.empty()) return std::nullopt;
  std::set<std::string> keys;
  for (const auto& module : modules) {
    if (!module.isEnabled) continue;
    auto key = module.normalizedKey();
    if (!key.empty()) keys.insert(std::move(key));
  }
  return keys;
}

// Switches are not looked at here, only the keys. {sales} is complete; {agribusiness, sales} is
// not; any submodule key settles it at once, with or without the agribusiness key.
bool hasDetailedActiveModuleSet(const BusinessModuleList& modules) {
  if (modules.empty()) return false;
  bool namesAgribusiness = false;
  for (const auto& module : modules) {
    const auto key = module.normalizedKey();
    if (AgribusinessSubmoduleKeys::isSubmodule(key)) return true;
    namesAgribusiness = namesAgribusiness || key == AgribusinessSubmoduleKeys::agribusiness;
  }
  return !namesAgribusiness;
}

std::shared_ptr<const BusinessModuleList> LastGoodBusinessModules::find(const std::string& schemaName) const {
  const auto entry = lists_.find(schemaName);
  return entry == lists_.end() ? nullptr : entry->second;
}

bool LastGoodBusinessModules::remember(const std::string& schemaName, const BusinessModuleList& modules) {
  if (trimView(schemaName).empty() || modules.empty()) return false;
  // A new list replaces the pointer and not the list behind it, so a run still holding the earlier
  // list keeps it unchanged.
  lists_[schemaName] = std::make_shared<const BusinessModuleList>(modules);
  return true;
}

async::Task<ActiveModulesResult> loadActiveBusinessModules(BusinessModuleCalls calls, std::string schemaName,
                                                           std::shared_ptr<const BusinessModuleList> lastGood) {
  if (trimView(schemaName).empty()) co_return ActiveModulesResult{};
  const bool hasLastGood = lastGood && !lastGood->empty();

  BusinessModuleList active;
  std::exception_ptr activeFailure;
  try {
    active = co_await calls.getBusinessModules(true);
  } catch (...) {
    activeFailure = std::current_exception();
  }
  if (!activeFailure && hasDetailedActiveModuleSet(active)) co_return ActiveModulesResult{std::move(active), true};

  BusinessModuleList all;
  std::exception_ptr fullFailure;
  try {
    all = co_await calls.getBusinessModules(false);
    if (all.empty()) all = co_await calls.initializeBusinessModules();
    if (all.empty()) all = co_await calls.getBusinessModules(false);
  } catch (...) {
    fullFailure = std::current_exception();
  }

  if (fullFailure) {
    // Here the thin active list goes before the kept one; once the full list has been read without
    // an enabled module, the order is the other way round.
    if (!active.empty()) co_return ActiveModulesResult{std::move(active), true};
    if (hasLastGood) co_return ActiveModulesResult{*lastGood, false};
    std::rethrow_exception(fullFailure);
  }

  BusinessModuleList enabled;
  std::copy_if(all.begin(), all.end(), std::back_inserter(enabled), [](const BusinessModule& m) { return m.isEnabled; });
  if (!enabled.empty()) co_return ActiveModulesResult{std::move(enabled), true};

  if (hasLastGood) co_return ActiveModulesResult{*lastGood, false};
  if (!active.empty()) co_return ActiveModulesResult{std::move(active), true};
  // Nothing is left to offer: an active call that failed must surface here, or the caller would
  // take the failure for a business without modules.
  if (activeFailure) std::rethrow_exception(activeFailure);
  co_return ActiveModulesResult{};
}

std::optional<std::set<std::string>> visibleModuleKeys(bool running, const BusinessModuleList* result,
                                                       const BusinessModuleList* lastGood) {
  if (running) return lastGood != nullptr ? activeModuleKeysOf(*lastGood) : std::nullopt;
  return result != nullptr ? activeModuleKeysOf(*result) : std::nullopt;
}
