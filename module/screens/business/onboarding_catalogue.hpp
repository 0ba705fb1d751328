#pragma once
// What the business onboarding wizard offers and the rules over its choices: the industries with their
// default modules and add-ons, the core, optional and agribusiness modules, the extra payment methods, and
// the bodies the creation sends. No screen code: the wizard and its tests share it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "ui/geometry.hpp"

namespace onboarding {

// One industry of step 1. `key` none is the general choice "Retail & Wholesale".
struct VerticalOption {
  std::optional<std::string_view> key;
  std::string_view title;
  std::string_view description;
  std::string_view icon;
  ui::Color accent;
  std::vector<std::string_view> defaultModules;
  std::vector<std::string_view> addOns;
};

// A module the wizard can switch: key, label, description, icon.
struct ModuleChoice {
  std::string_view key;
  std::string_view label;
  std::string_view description;
  std::string_view icon;
};

// A module every business has: shown locked, never switched.
struct CoreModule {
  std::string_view icon;
  std::string_view title;
  std::string_view description;
};

struct AgribusinessSubmoduleSpec {
  std::string_view key;
  std::string_view title;
  std::string_view shortTitle;
  std::string_view description;
  std::string_view integrationNote;
  std::string_view icon;
  ui::Color color;
};

struct PaymentMethodChoice {
  std::string_view key;
  std::string_view name;
  std::string_view methodType;
  std::string_view icon;
};

// One chip of the review's module list.
struct EnabledModuleLabel {
  std::string label;
  std::string icon;
  bool industry = false;
  bool operator==(const EnabledModuleLabel&) const = default;
};

const std::vector<VerticalOption>& verticals();
const std::vector<CoreModule>& coreModules();
const std::vector<ModuleChoice>& optionalModules();
const std::vector<ModuleChoice>& industryAddOns();
const std::vector<AgribusinessSubmoduleSpec>& agribusinessSubmodules();
const std::vector<PaymentMethodChoice>& paymentMethods();
// Keys no business switches on: every business has them.
const std::set<std::string>& coreModuleKeys();

// The entry of `key`; the general entry when none matches.
const VerticalOption& verticalOf(const std::optional<std::string>& key);
// "Mobile money", "Bank transfer", "Cheque", "Store credit", or the type itself.
std::string paymentMethodTypeLabel(std::string_view methodType);

// The module keys of an industry: its defaults, and the industry's own key unless it is the general one.
std::set<std::string> verticalDefaults(const std::optional<std::string>& key);
// Switching on a focus area also switches on "agribusiness", "purchases" and "accounting"; switching off
// removes only the key.
void setModuleEnabled(std::set<std::string>& keys, const std::string& key, bool enabled);
// The industry (when chosen and enabled), the enabled focus areas and the enabled optional modules, each
// in catalogue order; add-ons are left out.
std::vector<EnabledModuleLabel> enabledModuleLabels(const std::optional<std::string>& industry,
                                                    const std::set<std::string>& keys);
// Cards of step 1 per row for the width the cards have.
int cardsPerRow(double width);

struct BusinessDetails {
  std::string name = {};
  std::string email = {};
  std::string phone = {};
  std::string address = {};
  std::string country = {};
  std::optional<std::string> industry = {};
};
// The creation request: the trimmed details, and the industry key unless the general one is chosen.
nlohmann::json creationPayload(const BusinessDetails& details);
// The body of one chosen payment method.
nlohmann::json paymentMethodBody(const PaymentMethodChoice& method);
// The chosen methods in catalogue order.
std::vector<PaymentMethodChoice> chosenPaymentMethods(const std::set<std::string>& chosen);
// The enabled keys without the core ones, in key order.
std::vector<std::string> modulesToSwitchOn(const std::set<std::string>& keys);

// The id of the business a creation made: the id the server named; else the one business, absent from
// the list before the creation, whose name equals `name` (trimmed, any letter case). None otherwise: an
// existing namesake is never taken for the new business.
struct CreatedBusinessLookup {
  std::optional<std::int64_t> namedId = {};
  std::optional<std::string> namedSchema = {};
  std::set<std::int64_t> idsBefore = {};
  std::string name = {};
};
struct ListedBusiness {
  std::int64_t id = 0;
  std::string businessName;
  std::string schemaName;
};
std::optional<std::int64_t> createdBusinessId(const CreatedBusinessLookup& lookup,
                                              const std::vector<ListedBusiness>& listed);

// The label of a module key for messages: the catalogue's label or title, else the key.
std::string moduleLabel(std::string_view key);

}  // namespace onboarding
