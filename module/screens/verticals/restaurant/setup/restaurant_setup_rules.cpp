/*
 * Turns what is typed into the setup forms into checked values and request JSON, and turns stored
 * stations and modifier groups into the texts of their lists. The functions work only on their
 * arguments and keep no state. For service settings the order is parse, validate, then build the
 * body, which checks nothing itself. `checkModifierGroup` does all of it in one call and returns
 * either an error to show or a complete group.
 */
#include "screens/verticals/restaurant/setup/restaurant_setup_rules.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using json = nlohmann::json;

// The separator depends on the text so far, not on the position: empty parts at the start leave no
// trace, but {"a", "", "b"} gives "a, , b".
std::string joinedSetupTexts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// Keeps the order of the ids and shows one without a known name by its number: {3, 12} with only 3
// known as "Drinks" gives "Drinks, #12".
std::string setupCategoryNames(const std::vector<std::int64_t>& ids, const std::map<std::int64_t, std::string>& names) {
  std::vector<std::string> parts;
  for (const std::int64_t id : ids) {
    const auto known = names.find(id);
    parts.push_back(known != names.end() ? known->second : "#" + std::to_string(id));
  }
  return joinedSetupTexts(parts, ", ");
}

// A choice count typed as a whole number that fits an int; none otherwise.
std::optional<int> setupChoiceCount(std::string_view text) {
  const std::optional<std::int64_t> value = readTypedWholeNumber(text);
  // Compared while still 64 bits wide, so that 3000000000 is refused and not cut down to some
  // other int.
  if (!value || *value > std::numeric_limits<int>::max() || *value < std::numeric_limits<int>::min()) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace

// ---- service settings ----

std::optional<double> parseServicePercent(std::string_view text) {
  const std::string trimmed = trimText(text);
  // An empty field means no charge, while unreadable text gives none. The range is left to
  // `validServicePercent`.
  if (trimmed.empty()) return 0.0;
  return readTypedNumber(trimmed);
}

// Refuses none, NaN, infinity and anything outside 0 to 50. Both ends are allowed: 50 passes,
// 50.01 doesn't.
bool validServicePercent(std::optional<double> percent) {
  return percent && std::isfinite(*percent) && *percent >= 0 && *percent <= 50;
}

// Shows 0 as an empty field, which `parseServicePercent` reads back as 0.
std::string servicePercentText(double percent) { return percent == 0 ? std::string() : typedNumberText(percent, 2); }

// Expects a percent that has already been validated. A blank label is replaced by "Service
// charge", so the body never carries an empty one.
json serviceSettingsBody(const ServiceSettingsForm& form) {
  const std::string label = trimText(form.label);
  json body = {{"service_charge_percent", twoDecimalText(form.percent)},
               {"service_charge_label", label.empty() ? std::string("Service charge") : label},
               {"require_void_reason", form.requireVoidReason}};
  // For a bar the `course_names` key is left out altogether, which is not the same as sending an
  // empty list.
  if (!form.isBar) {
    json courses = json::array();
    for (const std::string& course : form.courses) courses.push_back(trimText(course));
    body["course_names"] = std::move(courses);
  }
  return body;
}

// ---- stations ----

std::vector<KitchenStationInfo> stationsShown(const std::vector<KitchenStationInfo>& stations, bool isBar, bool barModuleOn) {
  std::vector<KitchenStationInfo> shown;
  for (const KitchenStationInfo& station : stations) {
    // The bar's page lists bar stations only. The restaurant's page lists the others, plus the bar
    // stations while the bar module is off.
    const bool show = isBar ? station.isBar : !(station.isBar && barModuleOn);
    if (show) shown.push_back(station);
  }
  return shown;
}

std::string stationTitle(const KitchenStationInfo& station) {
  return station.isDefault ? station.name + "  (everything else)" : station.name;
}

std::string stationSubtitle(const KitchenStationInfo& station, const std::map<std::int64_t, std::string>& names) {
  if (station.categories.empty()) return "No categories";
  return setupCategoryNames(station.categories, names);
}

// ---- modifier groups ----

std::string modifierGroupTitle(const ModifierGroupInfo& group) {
  // A group "Size" with minimum 1 and maximum 3 reads "Size  · required  · up to 3". A maximum of
  // 0 means no limit, and a maximum of 1 adds nothing.
  std::string title = group.name;
  if (group.minSelect > 0) title += "  \u00b7 required";
  if (!group.isActive) title += " \u00b7 inactive";
  if (group.maxSelect == 0) {
    title += "  \u00b7 any number";
  } else if (group.maxSelect >= 2) {
    title += "  \u00b7 up to " + std::to_string(group.maxSelect);
  }
  return title;
}

std::string modifierGroupSubtitle(const ModifierGroupInfo& group, const std::map<std::int64_t, std::string>& categoryNames) {
  std::vector<std::string> options;
  for (const ModifierOption& option : group.modifiers) {
    std::string text = option.name;
    // The sign is written by hand and the amount formatted without it, so a reduction gets a
    // proper minus. A price of 0 is not mentioned.
    if (option.price != 0) {
      text += std::string(" ") + (option.price > 0 ? "+" : "\u2212") + PriceFormatter::format(std::abs(option.price));
    }
    // Inactive wins over default: an option that is both is marked only as inactive.
    if (!option.isActive) {
      text += " (inactive)";
    } else if (option.isDefault) {
      text += " (default)";
    }
    options.push_back(std::move(text));
  }
  std::vector<std::string> lines;
  // Each line is added only if it has content, so the joined text has no blank lines.
  if (std::string joined = joinedSetupTexts(options, ", "); !joined.empty()) lines.push_back(std::move(joined));
  if (!group.categories.empty()) lines.push_back("For: " + setupCategoryNames(group.categories, categoryNames));
  if (!group.products.empty()) lines.push_back(countText(group.products.size(), "product"));
  return joinedSetupTexts(lines, "\n");
}

// Stops at the first problem and returns its message; `group` is filled only when every test has
// passed.
ModifierGroupCheck checkModifierGroup(const ModifierGroupForm& form) {
  const std::string name = trimText(form.name);
  const std::optional<int> minimum = setupChoiceCount(form.minimum);
  const std::optional<int> maximum = setupChoiceCount(form.maximum);
  if (name.empty()) return {.error = "Enter a group name."};
  // A maximum of 0 means no limit and skips the comparison: minimum 2 with maximum 0 passes,
  // minimum 2 with maximum 1 is refused.
  if (!minimum || !maximum || *minimum < 0 || *maximum < 0 || (*maximum > 0 && *maximum < *minimum)) {
    return {.error = "Enter valid minimum and maximum choices. Use 0 for no maximum."};
  }
  // An inactive group may be saved without products or categories.
  if (form.isActive && form.categories.empty() && form.products.empty()) {
    return {.error = "Choose at least one product or category for an active group."};
  }
  std::vector<ModifierOption> options;
  std::set<std::string> seen;
  for (const ModifierDraftValues& row : form.options) {
    const std::string optionName = trimText(row.name);
    const std::string priceText = trimText(row.price);
    // A blank row that was never saved is ignored. One with an id goes on and fails the name test
    // below, so a stored option can't vanish just because its fields were cleared.
    if (optionName.empty() && priceText.empty() && !row.id) continue;
    // Names are compared in lower case, so "Large" and "large" clash, even if one of them is
    // inactive.
    if (optionName.empty() || !seen.insert(lowerText(optionName)).second) return {.error = "Give each option a different name."};
    double price = 0;
    // An empty price stays 0. Negative prices are accepted, and `modifierGroupSubtitle` shows them
    // with a minus.
    if (!priceText.empty()) {
      const std::optional<double> read = readTypedNumber(priceText);
      if (!read || !std::isfinite(*read)) return {.error = "Enter a valid price for " + optionName + "."};
      price = *read;
    }
    options.push_back({.id = row.id, .name = optionName, .price = price, .isDefault = row.isDefault, .isActive = row.isActive});
  }
  int active = 0;
  int activeDefaults = 0;
  for (const ModifierOption& option : options) {
    if (!option.isActive) continue;
    ++active;
    if (option.isDefault) ++activeDefaults;
  }
  // Every group needs at least one option, but only an active group needs enough active ones: with
  // minimum 2 and one active option out of three, it is refused.
  if (options.empty() || (form.isActive && (active == 0 || active < *minimum))) {
    return {.error = "Add enough active options for the minimum choices."};
  }
  // Counts active defaults only: two of them with a maximum of 1 are refused, while a maximum of 0
  // sets no limit.
  if (*maximum > 0 && activeDefaults > *maximum) return {.error = "There are more default options than the maximum choices."};
  // The id and the display order pass through unchanged, so an edited group keeps its identity and
  // place.
  ModifierGroupInfo group{.id = form.id,
                          .name = name,
                          .minSelect = *minimum,
                          .maxSelect = *maximum,
                          .products = form.products,
                          .categories = form.categories,
                          .isActive = form.isActive,
                          .displayOrder = form.displayOrder,
                          .modifiers = std::move(options)};
  return {.group = std::move(group)};
}
