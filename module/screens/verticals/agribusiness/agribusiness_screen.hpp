#pragma once
// Every route of the farm records opens this screen with the route's key (a workspace key, "reports",
// "configuration", or empty for the dashboard) and the "tab" of the location. It reads which agribusiness
// submodules the business has switched on and shows the first-run picker when there are none, else the
// farm profit and loss, the farm configuration, the key's workspace or the dashboard; a key that names no
// workspace the business has moves the location to the dashboard.

#include <optional>
#include <string>

#include "data/models/tenant/business_module.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The switched-on agribusiness submodules among the business's modules: enabled, keys trimmed and
// lower-cased.
AgriSubmodules agriSwitchedOnSubmodules(const std::vector<BusinessModule>& modules);

struct AgribusinessScreenProps {
  std::string key = {};
  std::optional<std::string> tab = std::nullopt;
};

class AgribusinessScreen final : public ui::ConsumerStatefulViewOf<AgribusinessScreenProps> {
 public:
  enum class Page { picker, profitLoss, configuration, workspace, dashboard };
  struct Decision {
    Page page = Page::dashboard;
    // The location moves to the dashboard (the key names no workspace the business has).
    bool toDashboard = false;
    bool operator==(const Decision&) const = default;
  };

  // What the key shows with the switched-on submodules.
  static Decision decide(const std::string& key, const AgriSubmodules& submodules);
  // The page the key leads to once a submodule is on; whether that page is built (the others show the
  // placeholder page inside this screen).
  static Page pageOfKey(const std::string& key);
  static bool pageBuilt(Page page);
  // The route of the key shows its real page: a workspace only once its record lists are built.
  static bool keyBuilt(const std::string& key);

  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node shown(const AgriSubmodules& submodules);
  bool redirecting_ = false;
};
