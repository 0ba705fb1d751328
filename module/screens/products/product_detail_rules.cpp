/*
 * Turns a product, the user's rights and the server's analytics answer into the texts, colours and
 * flags that the product detail screen draws. Nothing is remembered between calls except one
 * constant tab list, so a build may call these functions as often as it likes. The product rows
 * are built from shared number formatters and then joined into one line. The analytics readers
 * take a pointer to a JSON value, null standing for a missing member, and fall back to an empty
 * container, 0 or a fixed text.
 */
#include "screens/products/product_detail_rules.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "screens/products/product_form_rules.hpp"

ProductDetailChip productDetailActiveChip(const Product& product) {
  if (product.isActive) return {"Active", ui::Color::rgb(0x10B981)};
  return {"Inactive", ui::Color::rgb(0x94A3B8)};
}

ProductDetailChip productDetailStockChip(const Product& product) {
  const bool low = product.isLowStockValue();
  // A remainder such as 0.0004 counts as empty, while 0.0005 does not. A tracked product at 0 that
  // also counts as low therefore reads "Low Stock" in red here, while productDetailStockColour
  // gives amber for it.
  const bool empty = product.stockQuantity < 0.0005;
  ProductDetailChip chip;
  chip.text = low ? "Low Stock" : (!product.trackInventory || !empty ? "In Stock" : "Out of Stock");
  if (product.trackInventory && empty) {
    chip.colour = ui::Color::rgb(0xEF4444);
  } else {
    chip.colour = low ? ui::Color::rgb(0xF59E0B) : ui::Color::rgb(0x10B981);
  }
  return chip;
}

ProductDetailActions productDetailActions(const ProductDetailRights& rights, const Product* product) {
  ProductDetailActions actions;
  actions.edit = rights.edit;
  actions.duplicate = rights.create;
  actions.adjustEntry = rights.adjust;
  actions.statusEntry = rights.edit && product != nullptr;
  if (actions.statusEntry) actions.statusLabel = product->isActive ? "Deactivate" : "Reactivate";
  actions.deleteEntry = product != nullptr && (rights.remove || rights.superuser);
  // The divider belongs to the delete entry and needs something above it. The product is known
  // here, so the edit right means a status entry and the adjust right means a stock entry.
  if (actions.deleteEntry) {
    actions.divider = rights.edit || rights.adjust;
    actions.deleteLabel = rights.superuser ? "Permanently delete" : "Delete";
  }
  // True exactly when at least one of the three entries above is set; a new entry has to be added
  // to this condition too, or its menu may not open.
  actions.menu = rights.adjust || (product != nullptr && (rights.remove || rights.edit || rights.superuser));
  return actions;
}

// Built on the first call and kept for the life of the program, so the reference may be held. The
// screen compares the keys with its selected tab, so a renamed key must be renamed there as well.
const std::vector<ProductDetailTab>& productDetailTabs() {
  static const std::vector<ProductDetailTab> tabs{{"details", "Details"},
                                                  {"units", "Units & packs"},
                                                  {"variants", "Variants"},
                                                  {"stock", "Stock"},
                                                  {"analytics", "Analytics"}};
  return tabs;
}

bool productDetailArgumentsAskRefresh(const std::any& arguments) {
  // The pointer form of any_cast gives null for another type or for empty arguments, where the
  // reference form would throw.
  if (const bool* flag = std::any_cast<bool>(&arguments)) return *flag;
  const auto* value = std::any_cast<nlohmann::json>(&arguments);
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (!value->is_object()) return false;
  const auto refresh = value->find("refresh");
  // The type is checked before get<bool>(), which throws on anything but a boolean; the text
  // "true" therefore does not ask for a reload.
  return refresh != value->end() && refresh->is_boolean() && refresh->get<bool>();
}

// ---- the tabs ----

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string fixedDecimals(double value, int decimals) {
  // Rounded before formatting, because the formatter settles exact ties to the even digit: 0.125
  // with two decimals would come out as 0.12 instead of 0.13.
  std::string text = fmt::format("{:.{}f}", roundHalfAwayFromZero(value, decimals), decimals);
  // A small negative value rounds to a negative zero: -0.04 with one decimal gives "-0.0", and the
  // sign is dropped to leave "0.0". A text with any other digit, such as "-0.1", keeps it.
  if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);
  return inTypedForm(text);
}

std::string detailCountText(double value) {
  // Negative zero equals 0 and would print as "-0", so it is replaced by a plain 0. Infinity
  // equals its own floor, which is why it is ruled out first.
  if (std::isfinite(value) && value == std::floor(value)) return fmt::format("{:.0f}", value == 0 ? 0.0 : value);
  return inTypedForm(fmt::format("{}", value));
}

std::string productDetailUnitText(const Product& product) {
  std::vector<std::string> parts{product.unit ? product.unit->name : std::string("Piece (pc)")};
  for (const auto& pack : product.packSizes) {
    if (pack.isActive) parts.push_back("1 " + pack.unitName + " = " + detailCountText(pack.quantity));
  }
  return joined(parts, " - ");
}

std::optional<std::string> productDetailWeightText(const Product& product) {
  if (!product.weight) return std::nullopt;
  const std::string unit = product.weightUnit ? product.weightUnit->code : std::string("kg");
  return plainDecimalText(*product.weight) + " " + unit;
}

std::optional<std::string> productDetailDimensionsText(const Product& product) {
  if (!product.length && !product.width && !product.height) return std::nullopt;
  const std::string unit = product.dimensionUnit ? product.dimensionUnit->code : std::string("cm");
  return plainDecimalText(product.length.value_or(0)) + " - " + plainDecimalText(product.width.value_or(0)) + " - " +
         plainDecimalText(product.height.value_or(0)) + " " + unit;
}

std::string productDetailDate(Timestamp instant) {
  // Floor goes to the earlier day even for instants before 1970, so the time of day left over is
  // never negative. Seconds are cut, not rounded: 09:05:59 shows as 09:05.
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::minutes>(instant - day)};
  return fmt::format("{}-{:02}-{:02} {:02}:{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), time.hours().count(), time.minutes().count());
}

std::string productDetailProfitText(const Product& product) {
  const ProfitMargin margin = product.margin();
  return PriceFormatter::format(margin.profit) + " (" + fixedDecimals(margin.percent, 1) + "%)";
}

std::string productDetailStockText(const Product& product) {
  return product.formattedStock() + " " + product.formattedUnit();
}

ui::Color productDetailStockColour(const Product& product) {
  if (product.isLowStockValue()) return ui::Color::rgb(0xF59E0B);
  if (!product.trackInventory || product.stockQuantity >= 0.0005) return ui::Color::rgb(0x10B981);
  return ui::Color::rgb(0xEF4444);
}

std::string variantStockText(double quantity) { return formatQuantity(quantity); }

// ---- analytics ----

nlohmann::json analyticsMap(const nlohmann::json* value) {
  if (value && value->is_object()) return *value;
  return nlohmann::json::object();
}

std::vector<nlohmann::json> analyticsList(const nlohmann::json* value) {
  std::vector<nlohmann::json> list;
  if (!value || !value->is_array()) return list;
  for (const auto& element : *value) {
    // An element that is no object turns into an empty one here, so the single emptiness test
    // below drops both kinds.
    nlohmann::json map = analyticsMap(&element);
    if (!map.empty()) list.push_back(std::move(map));
  }
  return list;
}

double analyticsNumber(const nlohmann::json* value) {
  if (!value) return 0;
  if (value->is_number()) return value->get<double>();
  if (value->is_string()) return readTypedNumber(value->get<std::string>()).value_or(0);
  return 0;
}

std::string analyticsLabel(const nlohmann::json* value) {
  if (!value || value->is_null()) return "Not available";
  const std::string text = trimText(value->is_string() ? value->get<std::string>() : value->dump());
  if (text.empty()) return "Not available";
  std::vector<std::string> words;
  std::size_t start = 0;
  // The end is capped at the text's length, so the last piece sets start one past it and ends the
  // loop. Empty pieces are skipped: "low__stock" gives "Low Stock".
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('_', start), text.size());
    std::string piece = text.substr(start, end - start);
    if (!piece.empty()) {
      // toupper is undefined for negative values, which a plain char can hold for bytes outside
      // ASCII, hence the cast.
      piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
      words.push_back(std::move(piece));
    }
    start = end + 1;
  }
  return joined(words, " ");
}

ui::Color stockAnalyticsColour(const std::string& status) {
  if (status == "healthy") return ui::Color::rgb(0x10B981);
  if (status == "low_stock") return ui::Color::rgb(0xF59E0B);
  if (status == "out_of_stock") return ui::Color::rgb(0xEF4444);
  return ui::Color::rgb(0x64748B);
}

double analyticsTileWidth(double width) {
  // Four tiles leave 36 over, three gaps of 12, and two tiles leave one gap of 12: a width of 760
  // gives 181 each, 500 gives 244.
  if (width >= 760) return (width - 36) / 4;
  if (width >= 500) return (width - 12) / 2;
  return width;
}

std::vector<AnalyticsTrendRow> analyticsTrendRows(const nlohmann::json* trend) {
  std::vector<nlohmann::json> entries = analyticsList(trend);
  // Cut before the scale is taken, so a large revenue among the dropped entries does not shrink
  // the bars shown. Of 20 entries the first 6 go.
  if (entries.size() > 14) entries.erase(entries.begin(), entries.end() - 14);
  double scale = 0;
  // The const operator[] must not be used with a missing key, so contains() is asked first.
  // Starting at 0 keeps the scale from going negative.
  for (const auto& entry : entries) scale = std::max(scale, analyticsNumber(entry.contains("revenue") ? &entry["revenue"] : nullptr));
  std::vector<AnalyticsTrendRow> rows;
  for (const auto& entry : entries) {
    AnalyticsTrendRow row;
    if (const auto date = entry.find("date"); date != entry.end() && !date->is_null()) {
      row.date = date->is_string() ? date->get<std::string>() : date->dump();
    }
    row.revenue = analyticsNumber(entry.contains("revenue") ? &entry["revenue"] : nullptr);
    // Revenues of 50, 200 and -10 give shares of 0.25, 1 and 0. With no revenue above 0 the scale
    // stays 0 and the division is skipped.
    row.share = scale > 0 ? std::clamp(row.revenue / scale, 0.0, 1.0) : 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool analyticsMovementInbound(const nlohmann::json& movement) {
  // A missing quantity is read as 0, so a movement with neither figure compares 0 with 0 and
  // counts as inbound.
  auto number = [&movement](const char* key) {
    const auto found = movement.find(key);
    return analyticsNumber(found == movement.end() ? nullptr : &*found);
  };
  return number("quantity_after") >= number("quantity_before");
}

std::string mraEisCheckCompleted(const nlohmann::json& answer) {
  std::string code = trimText(jsonMemberText(answer, "hs_code").value_or(""));
  if (code.empty()) return "MRA EIS product check completed.";
  return "MRA EIS product check completed. HS Code: " + code;
}
