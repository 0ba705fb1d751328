#pragma once
// What the low-stock page shows, worked out from the rows of the low-stock report: each row read through
// tolerant readers (the rows are either local stock lines or the server's report rows, with different key
// names and value forms), classed as out of stock, critical or low, counted, searched, filtered and sorted
// by urgency.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/geometry.hpp"

namespace low_stock_read {
// The first key path ("product_details.sku" walks nested objects) whose value is present and not blank
// text; null when none is.
const nlohmann::json* pick(const nlohmann::json& row, std::initializer_list<std::string_view> paths);
// 0 for none; numbers truncated; an object through its `id`, `pk` or `value`; text parsed, else 0.
std::int64_t readInt(const nlohmann::json* value);
// The fallback for none or unreadable text; an object through its `value`, `quantity` or `amount`.
double readDouble(const nlohmann::json* value, double fallback = 0);
// The fallback for none or blank text; an object through its `name`, `display_name`, `label` or `code`.
std::string readString(const nlohmann::json* value, const std::string& fallback = {});
// True for true, a number other than 0, and the texts "true", "1", "yes" and "y" in any case.
bool readBool(const nlohmann::json* value);
}  // namespace low_stock_read

struct LowStockEntry {
  std::int64_t productId = 0;
  std::string name;
  std::string sku;
  std::string warehouseName;
  std::string locationCode;
  std::string unit;
  double onHand = 0;
  double available = 0;
  double reorderPoint = 0;
  bool lowStockFlag = false;
  bool outOfStockFlag = false;

  static LowStockEntry fromMap(const nlohmann::json& row);

  bool isOutOfStock() const;
  bool isCritical() const;
  bool isLowStock() const;
  // 3 out of stock, 2 critical, 1 low, 0 otherwise.
  int severity() const;
  // Available against the reorder point, 0..1; a guess of 0.1 without a reorder point.
  double stockRatio() const;
  // "Warehouse • Location", or "Warehouse stock alert" when both are blank.
  std::string subtitle() const;
  ui::Color statusColor() const;
  std::string statusText() const;
  std::string statusIcon() const;
  bool hasDisplayData() const;
};

enum class LowStockFilter { all, low, critical, out };

// "all", "low", "critical", "out".
std::string lowStockFilterValue(LowStockFilter filter);
LowStockFilter lowStockFilterFrom(std::string_view value);
// The menu's face: "All", "Low Stock", "Critical", "Out of Stock".
std::string lowStockFilterLabel(LowStockFilter filter);

// The rows read once: every entry with display data, and the figures of the summary cards, which follow
// neither the search nor the filter.
struct LowStockReading {
  std::vector<LowStockEntry> entries;
  std::size_t lowStockProducts = 0;  // different products among all rows
  std::size_t critical = 0;
  std::size_t outOfStock = 0;
};
LowStockReading readLowStockRows(const std::vector<nlohmann::json>& rows);

// The entries that pass the search (every word in the name, SKU, warehouse or location) and the filter,
// most urgent first, then by available, smallest first.
std::vector<const LowStockEntry*> listLowStock(const LowStockReading& reading, const std::string& search,
                                               LowStockFilter filter);

// "3" for whole values, "2.50" for others.
std::string lowStockQuantityText(double value);
