#pragma once
// The first page of the Inventory area at "/inventory/dashboard": figures gathered from the product
// figures, the warehouse figures, the low-stock lines, the expiring lines and the transfers, each read
// from a list of alternative keys (a figure no source gives is 0), with shortcuts into the product and
// warehouse screens. A source in an error state raises a warning and counts as empty; the others stay.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/local/stock/local_stock_pages.hpp"
#include "data/models/warehouse/stock_transfer.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

// The value at `key`; a dotted key walks nested objects ("product.name"). Null when absent.
const nlohmann::json* dashboardRead(const nlohmann::json& map, std::string_view key);
// The first key whose value is a number, or a text that reads as one once "," are removed and it is
// trimmed; 0 when none does.
double dashboardNumber(const nlohmann::json& map, std::initializer_list<std::string_view> keys);
// The first key whose value, as text and trimmed, is not empty; else the fallback.
std::string dashboardText(const nlohmann::json& map, std::initializer_list<std::string_view> keys, std::string fallback);
// "12", "1500", "2.5": a whole number without separators, anything else with one decimal.
std::string dashboardWhole(double value);

struct InventoryDashboardFigures {
  double totalProducts = 0;
  double activeProducts = 0;
  std::size_t lowStockProducts = 0;  // distinct products among the low-stock lines
  std::size_t lowStockLines = 0;
  double outOfStock = 0;
  double warehouses = 0;
  double stockRecords = 0;
  double inventoryValue = 0;
  double openTransfers = 0;
  double expiringItems = 0;
  double categories = 0;
  double units = 0;
};
InventoryDashboardFigures inventoryDashboardFigures(const nlohmann::json& productFigures, const nlohmann::json& warehouseFigures,
                                                    const LowStockSummary& lowStock,
                                                    const std::vector<nlohmann::json>& expiring,
                                                    const std::vector<StockTransfer>& transfers);

// Invalidates the five sources and completes once each has its next result (a failure counts as one).
async::Task<void> refreshInventoryDashboard(state::Container& container);

class InventoryDashboardScreen final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
