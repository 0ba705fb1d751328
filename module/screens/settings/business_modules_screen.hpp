#pragma once
// The business modules page at "/settings/modules": every module of the business grouped by category,
// each with its switch, and the agribusiness focus areas in a panel under the agribusiness row. A switch
// writes to the server, then reads the user's rights again and reloads every reader of the modules, so
// the navigation and the route guards follow at once.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "data/models/tenant/business_module.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The modules grouped by `category`, groups in the order of their first module by display order, modules
// in display order within a group.
std::vector<std::pair<std::string, std::vector<BusinessModule>>> _groupByCategory(const std::vector<BusinessModule>& modules);
// A category's heading: its "_"-separated words, each with its first letter in upper case; "Other" for none.
std::string moduleCategoryHeading(std::string_view category);
// Whether this page may switch the module (the fixed set of keys, "system" never).
bool isSwitchableModuleKey(std::string_view key);
bool isListedModuleKey(std::string_view key);
// The pictogram of a module key.
std::string _moduleIcon(std::string_view key);
// The row's title and subtitle.
std::string moduleRowTitle(const BusinessModule& module);
std::string moduleRowSubtitle(const BusinessModule& module);

class BusinessModulesScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _setEnabled(BusinessModule module, bool enabled);

 private:
  ui::Node moduleList(ui::BuildContext& context, const std::vector<BusinessModule>& modules);
  static void refresh(state::Container& providers);

  // The modules whose switch is being written: a second press waits for the first to end.
  std::set<std::string> switching_;
};
