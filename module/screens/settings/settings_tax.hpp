#pragma once
// The rules of the tax and currency tab that need no screen: the currencies a business can adopt without
// typing them in (one per currency of the country table), the options of the default-currency picker, and
// the labels, rates and codes of tax profiles.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/tenant/currency_configuration.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "screens/shared/value_choice.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

struct _CurrencyPreset {
  std::string code;
  std::string name;
  std::string symbol;
  int decimalPlaces = 2;
  // The body that creates it as a business currency: active, not the default (that is a call of its own).
  nlohmann::json toCreatePayload() const;
  bool operator==(const _CurrencyPreset&) const = default;
};

// The countries' currencies in the table's order, each code once; made on first use.
const std::vector<_CurrencyPreset>& _currencyPresets();
// The preset with exactly this code; null when there is none.
const _CurrencyPreset* _findCurrencyPreset(std::string_view code);
// The first currency whose code, trimmed and upper-cased, is `code` trimmed and upper-cased.
std::optional<CurrencyConfiguration> findBusinessCurrency(const std::vector<CurrencyConfiguration>& currencies,
                                                          std::string_view code);

// The picker's options: the presets, each replaced by the business currency of the same code, the other
// business currencies, and `selected` on its own when it is in neither list. `pinned` comes first, the rest
// by code.
std::vector<ui::DropdownOption> currencyPickerOptions(const std::vector<CurrencyConfiguration>& currencies,
                                                      std::string_view pinned, std::string_view selected);

// The low-stock threshold typed: a whole number from 0, blanks around it allowed; none otherwise.
std::optional<std::int64_t> parseLowStockThreshold(std::string_view text);

// Tax profiles.
// "vat" .. "custom" and "all" .. "custom", in the order the dialog lists them.
const std::vector<ValueChoice>& taxTypeChoices();
const std::vector<ValueChoice>& taxApplyToChoices();
// The label of a stored value; any other value as it is, and a blank one as "Tax" / "All products and
// services".
std::string _taxTypeLabel(std::string_view value);
std::string _taxApplyToLabel(std::string_view value);
// 16 as "16%", 16.5 as "16.50%".
std::string _formatTaxRate(double rate);
// A rate as a decimal number with at least one decimal digit: 16 as "16.0", 16.5 as "16.5".
std::string taxRateFieldText(double rate);
// A rate typed: a number from 0 to 100, blanks around it allowed; none otherwise.
std::optional<double> parseTaxRate(std::string_view text);
// The code a profile is saved with: from the trimmed code, or the trimmed name when the code is blank;
// "TAX" when nothing usable is left.
std::string taxProfileCode(std::string_view code, std::string_view name);
constexpr std::size_t kTaxCodeLength = 20;

// The entries of a profile's action menu: "edit", "default", "archive", "reactivate".
std::vector<std::string> taxProfileActions(const TaxConfiguration& tax);

// A pill: a 13-point icon and an 11-point bold label in `color` on a faint tint of it.
ui::Node _buildSmallStatusChip(ui::BuildContext& context, const std::string& label, const std::string& icon, ui::Color color);
