/*
 * Turns the asset dialogs' typed texts into start values, error messages, a request body and
 * drop-down choices, without keeping state. The form's path is assetFormStart, then
 * assetFormErrors on the edited values, and assetFormBody only once ok() holds, because the body
 * replaces a number that does not read with 0 instead of reporting it. The same `ledgerLocked` has
 * to go to the check and to the body, so that a cost or date that went unchecked is also left out
 * of the save.
 */
#include "screens/expenses/asset_rules.hpp"


#include <fmt/format.h>

#include "core/utils/client_keys.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "screens/expenses/expense_form_rules.hpp"

using json = nlohmann::json;

namespace {

using tones::kGreen;
using tones::kRed;

bool isCodeCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A whole number of digits only ("4"; not "3.5", "-1" or "4 years").
std::optional<std::int64_t> wholeYears(std::string_view text) {
  const std::optional<std::int64_t> years = readTypedWholeNumber(text);
  if (!years || *years < 0) return std::nullopt;
  return years;
}

ui::DropdownOption option(std::string value, std::string label) {
  return ui::DropdownOption{.value = std::move(value), .label = std::move(label)};
}

}  // namespace

std::string assetCategoryCode(std::string_view name) {
  const std::string lower = lowerText(trimView(name));
  std::string code;
  bool inRun = false;
  for (const char c : lower) {
    if (isCodeCharacter(c)) {
      code += c;
      inRun = false;
    } else if (!inRun) {
      // Only the first character of a run writes the dash, so "Tools & Dies 2" becomes
      // "tools-dies-2". The loop goes byte by byte, and the bytes of an accented letter are
      // outside a to z, so they join a run as well: "Café" gives "caf-". A dash at the end is
      // kept.
      code += '-';
      inRun = true;
    }
  }
  return code;
}

// ---- the asset form ----

AssetFormValues assetFormStart(const std::optional<Asset>& asset, Timestamp now) {
  AssetFormValues values;
  if (!asset) {
    // Only the date is set for a new asset; the rest stays at the struct's defaults, such as a
    // salvage of "0", no depreciation and the empty payment method.
    values.purchaseDate = now;
    return values;
  }
  values.name = asset->name;
  values.costText = typedNumberText(asset->purchaseCost, 2);
  values.usefulLifeText = asset->usefulLifeYears ? std::to_string(*asset->usefulLifeYears) : std::string();
  values.salvageText = typedNumberText(asset->salvageValue, 2);
  values.location = asset->location;
  values.notes = asset->notes;
  values.category = asset->category;
  // Leaving the date empty makes assetFormErrors ask for it when the asset is not booked, so a
  // date that could not be read is not saved back as if it were real.
  if (asset->purchaseDateKnown) values.purchaseDate = asset->purchaseDate;
  values.method = asset->depreciationMethod;
  values.status = asset->status;
  values.paymentMethod = asset->paymentMethod;
  return values;
}

bool AssetFormErrors::ok() const {
  return name.empty() && category.empty() && date.empty() && cost.empty() && usefulLife.empty() && salvage.empty();
}

AssetFormErrors assetFormErrors(const AssetFormValues& values, bool ledgerLocked, double lockedCost) {
  AssetFormErrors errors;
  if (trimText(values.name).empty()) errors.name = "Required";
  if (!values.category) errors.category = "Required";
  // `cost` is what the salvage is compared with further down: the stored cost for a booked asset,
  // otherwise the typed one.
  std::optional<double> cost = lockedCost;
  if (!ledgerLocked) {
    if (!values.purchaseDate) errors.date = "Choose the purchase date";
    cost = readTypedNumber(values.costText);
    if (!cost || *cost < 0) {
      errors.cost = "Enter a valid amount";
      // With no usable cost the salvage is not compared, so a mistyped cost shows one error and
      // not a second one that follows from it. With a cost of 1000, a salvage of 1200 is refused
      // and 1000 passes.
      cost.reset();
    }
  }
  if (values.method == DepreciationMethod::straightLine) {
    const auto years = wholeYears(values.usefulLifeText);
    if (!years || *years < 1) errors.usefulLife = "Enter a valid number of years";
    const auto salvage = readTypedNumber(values.salvageText);
    if (!salvage || *salvage < 0) {
      errors.salvage = "Enter a valid amount";
    } else if (cost && *salvage > *cost) {
      errors.salvage = "Salvage value cannot be more than the cost";
    }
  }
  return errors;
}

json assetFormBody(const AssetFormValues& values, bool ledgerLocked) {
  json body = json::object();
  body["name"] = trimText(values.name);
  body["category"] = values.category ? json(*values.category) : json(nullptr);
  if (!ledgerLocked) {
    body["purchase_date"] = values.purchaseDate ? json(formatLocalDate(*values.purchaseDate)) : json(nullptr);
    body["purchase_cost"] = readTypedNumber(values.costText).value_or(0);
  }
  body["depreciation_method"] = std::string(values.method.value());
  // The useful life is sent only for straight line, the one method it was checked for. The salvage
  // below is sent for every method, and for the others its text was not checked, so one that does
  // not read goes out as 0.
  if (values.method == DepreciationMethod::straightLine) {
    body["useful_life_years"] = wholeYears(values.usefulLifeText).value_or(0);
  }
  body["salvage_value"] = readTypedNumber(values.salvageText).value_or(0);
  body["location"] = trimText(values.location);
  body["payment_method"] = values.paymentMethod;
  body["status"] = std::string(values.status.value());
  body["notes"] = trimText(values.notes);
  return body;
}

std::vector<ui::DropdownOption> assetCategoryOptions(const std::vector<AssetCategory>& categories,
                                                     std::optional<std::pair<std::int64_t, std::string>> kept) {
  std::vector<ui::DropdownOption> options;
  for (const auto& category : categories) {
    options.push_back({.value = std::to_string(category.id), .label = category.name, .searchText = category.code});
    // Clearing `kept` marks it as found, so the option is not listed twice. Kept as 7, it is
    // dropped when the list has id 7; with only 1 and 3 listed, it is appended after them under
    // its own name.
    if (kept && kept->first == category.id) kept.reset();
  }
  if (kept) options.push_back(option(std::to_string(kept->first), kept->second));
  return options;
}

std::vector<ui::DropdownOption> depreciationMethodOptions() {
  std::vector<ui::DropdownOption> options;
  for (const auto member : DepreciationMethod::kMembers) {
    const DepreciationMethod method(member);
    options.push_back(option(std::string(method.value()), std::string(method.label())));
  }
  return options;
}

std::vector<ui::DropdownOption> assetStatusOptions(AssetStatus current) {
  std::vector<ui::DropdownOption> options;
  for (const auto member : AssetStatus::kMembers) {
    const AssetStatus status(member);
    // The edit form can't turn an asset into a disposed one; that is left to the register's
    // "dispose" action. An asset already disposed needs the option, or its current value would
    // have no entry.
    if (status == AssetStatus::disposed && current != AssetStatus::disposed) continue;
    options.push_back(option(std::string(status.value()), std::string(status.label())));
  }
  return options;
}

std::vector<ui::DropdownOption> assetPaidFromOptions() {
  return {option("", "Cash"), option("bank_transfer", "Bank"), option("mobile_money", "Mobile money"),
          option("card", "Card")};
}

// ---- added costs and disposal ----

std::optional<std::string> alreadyAddedLine(const std::vector<AssetCostLine>& costs) {
  if (costs.empty()) return std::nullopt;
  std::string line = "Already added: ";
  for (std::size_t i = 0; i < costs.size(); ++i) {
    if (i > 0) line += ", ";
    line += costs[i].description + " " + PriceFormatter::format(costs[i].amount);
  }
  return line;
}

DisposalPreview disposalPreview(std::string_view amountText, double bookValue, bool pastDate) {
  DisposalPreview preview;
  // The difference is rounded before its sign is read, so the word, the colour and the amount all
  // follow from the same figure. Breaking even counts as a gain of 0. For 350 against a book value
  // of 500 the difference is -150, which is negated below to read as a loss of 150.
  preview.difference = roundMoney(_enteredAmount(amountText) - bookValue);
  preview.gain = preview.difference >= 0;
  preview.color = preview.gain ? kGreen : kRed;
  preview.text = preview.gain ? "Gain on sale: " + PriceFormatter::format(preview.difference)
                              : "Loss on sale: " + PriceFormatter::format(-preview.difference);
  if (pastDate) preview.text += " (estimate at today's book value)";
  return preview;
}
