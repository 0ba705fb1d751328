/*
 * Builds a country picker from a stored value that may be a code, another spelling or text no
 * country matches. `resolvedValue` settles what the field holds, and `options` and `build` both
 * use it, so the selected value and the list agree.
 */
#include "core/widgets/country_dropdown_field.hpp"

#include <fmt/format.h>

#include "core/utils/countries.hpp"
#include "core/utils/text.hpp"

std::optional<std::string> CountryDropdownField::resolvedValue(const std::optional<std::string>& value) {
  if (auto code = countryCodeOf(value)) return code;
  // Trimming only tests for blankness; the text is returned as it was stored.
  if (value && !trimView(*value).empty()) return *value;
  return std::nullopt;
}

std::vector<ui::DropdownOption> CountryDropdownField::options(const std::optional<std::string>& value) {
  std::vector<ui::DropdownOption> list;
  const auto resolved = resolvedValue(value);
  // Unmatched text gets an option of its own, so the field can show what the record holds instead
  // of seeming empty.
  if (resolved && !countryOf(*resolved)) list.push_back({.value = resolved, .label = *resolved});
  for (const Country* country : countriesByName()) {
    list.push_back({.value = std::string(country->code),
                    .label = std::string(country->name),
                    .subtitle = fmt::format("+{} · {}", country->dialCode, country->currencyCode),
                    .searchText = fmt::format("{} {} {} {}", country->code, country->dialCode, country->currencyCode,
                                              country->currencyName)});
  }
  return list;
}

ui::Node CountryDropdownField::build(ui::BuildContext&) const {
  const auto resolved = resolvedValue(value);
  // Copied so that the handler below does not depend on this object's lifetime.
  auto changed = onChanged;
  // The key includes the resolved value, "country-null" when there is none, so it changes whenever
  // that value does.
  return ui::SearchableDropdownField{
      .key = "country-" + resolved.value_or("null"),
      .options = options(value),
      .value = resolved,
      .onChanged = [changed](const std::optional<std::string>& chosen) {
        // A cleared choice is not passed on, and a field without a handler ignores the change.
        if (chosen && changed) changed(*chosen);
      },
      .labelText = labelText,
      .hintText = "Choose your country",
      .searchHintText = "Search countries"};
}
