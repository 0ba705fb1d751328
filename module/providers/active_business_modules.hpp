#pragma once
// The switched-on modules of the current business, and the last list that was good for each business.
//
// The answer is kept stable: when the server cannot be reached or answers with less than it should, the
// business's last good list stands in, and when nothing at all is known the key set is absent, which
// every consumer reads as "no module information" (every module switched on).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/tenant/business_module.hpp"

using BusinessModuleList = std::vector<BusinessModule>;

// The keys (trimmed, lower-cased, not empty) of the switched-on modules; absent for an empty list.
// A list whose modules are all switched off gives an empty set.
std::optional<std::set<std::string>> activeModuleKeysOf(const BusinessModuleList& modules);

// Whether an answer of the active-modules call is complete: not empty, and when it names the agribusiness
// module it names at least one of its parts too.
bool hasDetailedActiveModuleSet(const BusinessModuleList& modules);

// The last good module list of each business, by schema name. Lives in memory only; neither sign-out nor
// a business switch clears it. Copies share the lists.
class LastGoodBusinessModules {
 public:
  // The list kept for the schema name, or null. The list stays valid while the caller holds it.
  std::shared_ptr<const BusinessModuleList> find(const std::string& schemaName) const;
  // Keeps the list for the schema name (as given, untrimmed) when the name is not blank and the list
  // not empty; answers whether anything was kept.
  bool remember(const std::string& schemaName, const BusinessModuleList& modules);

  bool operator==(const LastGoodBusinessModules&) const = default;

 private:
  std::map<std::string, std::shared_ptr<const BusinessModuleList>> lists_;
};

// The server calls a run needs (the tenant repository's module list reads).
struct BusinessModuleCalls {
  // The modules of the business; only the switched-on ones when `activeOnly`.
  std::function<async::Task<BusinessModuleList>(bool activeOnly)> getBusinessModules;
  // Has the server create the business's default module list, and answers it.
  std::function<async::Task<BusinessModuleList>()> initializeBusinessModules;
};

struct ActiveModulesResult {
  BusinessModuleList modules;
  // The list is new and good: keep it as the business's last good list. False for an empty result and for
  // one taken from the last good list itself.
  bool isNewLastGood = false;
};

// One run: the active list when it is detailed; else the switched-on modules of the full list (asking the
// server to initialise an empty one); else the last good list or the undetailed active list. Fails only
// when all of them give nothing and a call failed, with that call's failure. An empty schema name (no
// business) gives an empty list without asking the server.
async::Task<ActiveModulesResult> loadActiveBusinessModules(BusinessModuleCalls calls, std::string schemaName,
                                                           std::shared_ptr<const BusinessModuleList> lastGood);

// The keys consumers see. While a run is in progress: those of the business's last good list, absent
// without one. After it: those of its result, absent when it failed (`result` null).
std::optional<std::set<std::string>> visibleModuleKeys(bool running, const BusinessModuleList* result,
                                                       const BusinessModuleList* lastGood);
