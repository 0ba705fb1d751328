/*
 * Turns raw report rows into typed entries and answers what the low-stock page asks about them.
 * readLowStockRows sends each row through LowStockEntry::fromMap, which finds a value with pick
 * and converts it with one of the read functions, where missing or unreadable values become
 * defaults. The status methods work only from those stored fields: isCritical excludes what
 * isOutOfStock accepts, and severity, colour, text and icon build on these two. listLowStock hands
 * back pointers into the finished reading, so the reading has to outlive the list.
 */
#include "screens/products/low_stock_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/components/filtered_list.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/product_search.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"

namespace {

using json = nlohmann::json;

using tones::kAmber;
using tones::kRed;

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Zero and false count as present, so a quantity_available of 0 is kept and no later key is tried;
// null and blank text do not count, which gives the next path its turn.
bool usable(const json* value) {
  if (!value || value->is_null()) return false;
  return !value->is_string() || !trimView(value->get_ref<const std::string&>()).empty();
}

}  // namespace

namespace low_stock_read {

const json* pick(const json& row, std::initializer_list<std::string_view> paths) {
  for (std::string_view path : paths) {
    const json* current = &row;
    std::size_t start = 0;
    // Takes one dot-separated step per round. For product_details.sku the first round looks up
    // product_details and moves start to 16, the second looks up sku and breaks with the result; a
    // missing step leaves current null and ends the loop.
    while (current) {
      const std::size_t dot = path.find('.', start);
      current = member(*current, path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    if (usable(current)) return current;
  }
  return nullptr;
}

std::int64_t readInt(const json* value) {
  if (!value || value->is_null()) return 0;
  if (value->is_object()) {
    for (const char* key : {"id", "pk", "value"}) {
      if (const json* inner = member(*value, key)) return readInt(inner);
    }
    return 0;
  }
  // Text is trimmed and wrapped as JSON again, so that text and numbers go through the same
  // conversion.
  return json_value::integer(value->is_string() ? json(trimText(value->get_ref<const std::string&>())) : *value).value_or(0);
}

double readDouble(const json* value, double fallback) {
  if (!value || value->is_null()) return fallback;
  if (value->is_number()) return value->get<double>();
  if (value->is_object()) {
    for (const char* key : {"value", "quantity", "amount"}) {
      if (const json* inner = member(*value, key)) return readDouble(inner, fallback);
    }
    return fallback;
  }
  const std::string text = trimText(jsonDumpText(*value));
  if (text.empty()) return fallback;
  char* stop = nullptr;
  const double parsed = std::strtod(text.c_str(), &stop);
  // The whole text has to be a number: "12.5" reads as 12.5, while "12 pcs" stops at the space and
  // "inf" is not finite, so both give the fallback.
  if (stop != text.c_str() + text.size() || !std::isfinite(parsed)) return fallback;
  return parsed;
}

std::string readString(const json* value, const std::string& fallback) {
  if (!value || value->is_null()) return fallback;
  if (value->is_object()) {
    for (const char* key : {"name", "display_name", "label", "code"}) {
      if (const json* inner = member(*value, key)) return readString(inner, fallback);
    }
    return fallback;
  }
  std::string text = trimText(jsonDumpText(*value));
  return text.empty() ? fallback : text;
}

bool readBool(const json* value) {
  if (!value || value->is_null()) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return value->get<double>() != 0;
  const std::string text = lowerText(trimText(jsonDumpText(*value)));
  return text == "true" || text == "1" || text == "yes" || text == "y";
}

}  // namespace low_stock_read

using namespace low_stock_read;

LowStockEntry LowStockEntry::fromMap(const json& row) {
  LowStockEntry entry;
  entry.onHand = readDouble(pick(row, {"quantity_on_hand", "current_stock", "stock_quantity", "quantity", "on_hand"}));
  // Without an available figure the stock on hand is used, so onHand must be read first: a row
  // with only quantity_on_hand 4 gets available 4.
  entry.available = readDouble(pick(row, {"quantity_available", "available_stock", "available_quantity", "available"}), entry.onHand);
  const std::int64_t stockLineId = readInt(pick(row, {"stock_item_id", "stock_item", "stock.id", "id"}));
  entry.productId = readInt(pick(row, {"product_id", "product", "product_details.id", "product_details.pk"}));
  if (entry.productId < 1) entry.productId = stockLineId > 0 ? 0 : readInt(member(row, "id"));
  entry.name = readString(pick(row, {"product_name", "product_details.name", "product.name", "name", "description"}), "Unnamed product");
  entry.sku = readString(pick(row, {"product_sku", "sku", "product_details.sku", "barcode", "product_code", "productCode"}));
  entry.warehouseName = readString(pick(row, {"warehouse_name", "warehouse_details.name", "warehouse.name", "locationName", "location_name"}));
  entry.locationCode = readString(pick(row, {"location_code", "location_details.code", "location.code", "bin_location", "siteId", "site_id"}));
  entry.unit = readString(pick(row, {"unit_symbol", "unit_code", "unit_name", "unit.symbol", "unit.code", "unit.name", "unitOfMeasure",
                                     "unit_of_measure", "uom"}),
                          "units");
  entry.reorderPoint = readDouble(pick(row, {"reorder_point", "low_stock_threshold", "minimum_stock_level", "minimumStockLevel",
                                             "min_stock_level", "threshold", "reorder_level"}));
  entry.lowStockFlag = readBool(pick(row, {"is_low_stock", "low_stock", "isLowStock"}));
  entry.outOfStockFlag = readBool(pick(row, {"is_out_of_stock", "out_of_stock", "isOutOfStock"}));
  return entry;
}

// A row with no quantity at all reads as 0 on hand and therefore counts as out of stock, as does
// one with 5 on hand and 0 available.
bool LowStockEntry::isOutOfStock() const { return outOfStockFlag || onHand <= 0 || available <= 0; }

// With a reorder point of 10, available 5 is critical and 6 is not. Excluding out-of-stock entries
// keeps an entry from being counted under both figures.
bool LowStockEntry::isCritical() const { return !isOutOfStock() && reorderPoint > 0 && available <= reorderPoint / 2; }

bool LowStockEntry::isLowStock() const {
  return lowStockFlag || isOutOfStock() || (reorderPoint > 0 && available <= reorderPoint);
}

int LowStockEntry::severity() const {
  if (isOutOfStock()) return 3;
  if (isCritical()) return 2;
  return isLowStock() ? 1 : 0;
}

double LowStockEntry::stockRatio() const {
  // 3 available against a reorder point of 12 gives 0.25; 15 against 10 is cut to 1 and negative
  // stock to 0, so the progress bar gets a value in range.
  if (reorderPoint > 0) return std::clamp(available / reorderPoint, 0.0, 1.0);
  if (outOfStockFlag) return 0;
  return onHand > 0 && available > 0 ? 0.1 : 0;
}

std::string LowStockEntry::subtitle() const {
  std::string text;
  for (const std::string* part : {&warehouseName, &locationCode}) {
    if (trimView(*part).empty()) continue;
    if (!text.empty()) text += " \u2022 ";
    text += *part;
  }
  return text.empty() ? "Warehouse stock alert" : text;
}

ui::Color LowStockEntry::statusColor() const { return isOutOfStock() || isCritical() ? kRed : kAmber; }

std::string LowStockEntry::statusText() const {
  if (isOutOfStock()) return "Out of Stock";
  return isCritical() ? "Critical" : "Low Stock";
}

std::string LowStockEntry::statusIcon() const {
  if (isOutOfStock()) return "block";
  return isCritical() ? "warning" : "info";
}

bool LowStockEntry::hasDisplayData() const {
  return !trimView(name).empty() || !trimView(sku).empty() || productId > 0;
}

std::string lowStockFilterValue(LowStockFilter filter) {
  switch (filter) {
    case LowStockFilter::low: return "low";
    case LowStockFilter::critical: return "critical";
    case LowStockFilter::out: return "out";
    case LowStockFilter::all: break;
  }
  return "all";
}

// Reverses lowStockFilterValue, through which the menu's choice travels as text. The two must
// change together, as a text not known here becomes all.
LowStockFilter lowStockFilterFrom(std::string_view value) {
  if (value == "low") return LowStockFilter::low;
  if (value == "critical") return LowStockFilter::critical;
  if (value == "out") return LowStockFilter::out;
  return LowStockFilter::all;
}

std::string lowStockFilterLabel(LowStockFilter filter) {
  switch (filter) {
    case LowStockFilter::low: return "Low Stock";
    case LowStockFilter::critical: return "Critical";
    case LowStockFilter::out: return "Out of Stock";
    case LowStockFilter::all: break;
  }
  return "All";
}

LowStockReading readLowStockRows(const std::vector<json>& rows) {
  LowStockReading reading;
  reading.entries.reserve(rows.size());
  for (const json& row : rows) {
    LowStockEntry entry = LowStockEntry::fromMap(row);
    if (!entry.hasDisplayData()) continue;
    if (entry.isCritical()) ++reading.critical;
    if (entry.isOutOfStock()) ++reading.outOfStock;
    reading.entries.push_back(std::move(entry));
  }
  // Counted from the raw rows, not in the loop: critical and outOfStock go up per row, so a
  // product short in two warehouses can add 2 there.
  reading.lowStockProducts = distinctLowStockProducts(rows);
  return reading;
}

std::vector<const LowStockEntry*> listLowStock(const LowStockReading& reading, const std::string& search, LowStockFilter filter) {
  const bool searching = !trimView(search).empty();
  std::vector<const LowStockEntry*> shown;
  shown.reserve(reading.entries.size());
  for (const LowStockEntry& entry : reading.entries) {
    if (searching && !listMatches(search, {entry.name, entry.sku, entry.warehouseName, entry.locationCode})) continue;
    bool passes = true;
    switch (filter) {
      case LowStockFilter::all: break;
      // Keeps whatever is neither out of stock nor critical without asking isLowStock, so an entry
      // of severity 0 is listed too.
      case LowStockFilter::low: passes = !entry.isOutOfStock() && !entry.isCritical(); break;
      case LowStockFilter::critical: passes = entry.isCritical(); break;
      case LowStockFilter::out: passes = entry.isOutOfStock(); break;
    }
    if (passes) shown.push_back(&entry);
  }
  // Stable, so entries equal in severity and available keep the order of the report. Severity 2
  // with 4 available, severity 3 with 0 and severity 2 with 1 come out with available 0, 1, 4.
  std::stable_sort(shown.begin(), shown.end(), [](const LowStockEntry* a, const LowStockEntry* b) {
    const int left = a->severity();
    const int right = b->severity();
    if (left != right) return left > right;
    return a->available < b->available;
  });
  return shown;
}

std::string lowStockQuantityText(double value) {
  // 2.999 is not whole, so it takes the second form and is rounded to "3.00" before inTypedForm
  // gets it.
  if (std::isfinite(value) && value == std::trunc(value)) return fmt::format("{:.0f}", value);
  return inTypedForm(fmt::format("{:.2f}", value));
}
