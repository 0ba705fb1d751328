#pragma once
// The country picker of address and business forms: a searchable drop-down of the fixed country list in
// name order. Its value is the ISO code the given value reads as (a code, a name or an alias).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/pickers.hpp"
#include "ui/ui.hpp"

struct CountryDropdownField {
  ui::Key key = {};
  std::optional<std::string> value = {};
  // Called with the chosen value, an ISO code (or the unreadable text the record held).
  std::function<void(const std::string&)> onChanged = {};
  std::string labelText = {};

  ui::Node build(ui::BuildContext& context) const;

  // The field's value: the ISO code `value` reads as, else the text itself when it is not blank.
  static std::optional<std::string> resolvedValue(const std::optional<std::string>& value);
  // One option per country in name order, after the unreadable text of `value` when there is one.
  static std::vector<ui::DropdownOption> options(const std::optional<std::string>& value);
};
