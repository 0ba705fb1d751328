#pragma once
// The rules of the restaurant and bar set-up that need no screen: reading the service charge rate and the
// settings body it is saved with, the stations a mode shows and how a station or a modifier group reads
// in its list, and the checks a modifier group passes before it is saved.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/restaurant/kitchen_station.hpp"
#include "data/models/restaurant/service_check.hpp"

// ---- service settings ----

// The typed rate: 0 for a blank text, else the number under the business's separators; none when it
// does not read.
std::optional<double> parseServicePercent(std::string_view text);
// A finite rate from 0 to 50, both included.
bool validServicePercent(std::optional<double> percent);
// The rate as the form shows it: empty for 0, else with two decimals.
std::string servicePercentText(double percent);

struct ServiceSettingsForm {
  double percent = 0;
  std::string label = {};
  std::vector<std::string> courses = {};
  bool requireVoidReason = true;
  bool isBar = false;
};
// "service_charge_percent" as text with two decimals, the trimmed label ("Service charge" when blank), the
// trimmed "course_names" (not in bar mode, so that the server keeps its courses) and "require_void_reason".
nlohmann::json serviceSettingsBody(const ServiceSettingsForm& form);

// ---- stations ----

// Bar mode: the bar stations. Restaurant mode: every station but the bar's while the bar module is on.
std::vector<KitchenStationInfo> stationsShown(const std::vector<KitchenStationInfo>& stations, bool isBar, bool barModuleOn);
std::string stationTitle(const KitchenStationInfo& station);
// The category names joined by ", " ("#" and the id for one not in `names`); "No categories" without any.
std::string stationSubtitle(const KitchenStationInfo& station, const std::map<std::int64_t, std::string>& names);

// ---- modifier groups ----

// The name, "  · required", " · inactive", then "  · any number" or "  · up to n".
std::string modifierGroupTitle(const ModifierGroupInfo& group);
// Up to three lines, empty ones left out: the options with their prices and marks, "For: " and the
// categories, and "n product(s)".
std::string modifierGroupSubtitle(const ModifierGroupInfo& group, const std::map<std::int64_t, std::string>& categoryNames);

// One option row of the group page as typed.
struct ModifierDraftValues {
  std::optional<std::int64_t> id = {};
  std::string name = {};
  std::string price = {};
  bool isDefault = false;
  bool isActive = true;
};

struct ModifierGroupForm {
  std::optional<std::int64_t> id = {};
  std::string name = {};
  std::string minimum = {};
  std::string maximum = {};
  std::vector<std::int64_t> products = {};
  std::vector<std::int64_t> categories = {};
  std::vector<ModifierDraftValues> options = {};
  bool isActive = true;
  int displayOrder = 0;
};

// The group to save, or the first check's message that it fails.
struct ModifierGroupCheck {
  std::optional<ModifierGroupInfo> group = {};
  std::string error = {};
};
ModifierGroupCheck checkModifierGroup(const ModifierGroupForm& form);
