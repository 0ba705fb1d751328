#pragma once
// The inventory states of the current business that screens watch. Each is built anew for every business
// (the tenant epoch) and holds its last value until invalidated; those marked "notices" also reload once
// per burst of change notices of stock, products, warehouses and stock movements. Reads answer from the
// device's copy where it holds data, unless the rule says otherwise; a provider that fails carries the
// repository's failure as its error.
//
//   const auto& page = watch(warehouseStockItemsPageProvider({.warehouseId = 3, .page = 1, .pageSize = 20}));

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/local/stock/local_stock_pages.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "data/models/warehouse/stock_transfer.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "state/provider.hpp"

// Defined in inventory_providers.cpp, so that each file including this header carries no start-up code for it.
extern const state::Provider<std::shared_ptr<WarehouseRepository>> warehouseRepositoryProvider;

// The key of a page of one warehouse's stock.
struct WarehouseStockItemsQuery {
  std::int64_t warehouseId = 0;
  std::int64_t page = 1;
  std::int64_t pageSize = 20;
  std::optional<std::string> search = std::nullopt;
  // "all", "in", "low" or "out": only "low" reaches the server; "in" and "out" are applied to the page.
  std::optional<std::string> stockFilter = std::nullopt;

  std::optional<bool> lowStockFilter() const;
  bool operator==(const WarehouseStockItemsQuery&) const = default;
};
std::size_t hashValue(const WarehouseStockItemsQuery& query);

// A cached flag stored as a truth value, a number or a text: only false, 0 and the texts "false", "0" and
// "no" (trimmed, any case) read as false; an absent or unreadable value reads as true.
bool readCachedBool(const nlohmann::json* value);

// The server's warehouse, or the cached one when the server cannot be reached.
extern const state::FutureProviderFamily<Warehouse, std::int64_t> warehouseDetailsProvider;
// Notices. The server's dashboard while online; the one computed on the device offline, and after a
// failure while it counts any warehouse or stock line.
extern const state::FutureProvider<nlohmann::json> warehouseDashboardProvider;
// Notices. The server's report while online; the lines computed on the device offline and after a failure
// (none when it holds no stock line).
extern const state::FutureProvider<std::vector<nlohmann::json>> lowStockReportProvider;
// The most low-stock lines a summary carries: those the inventory dashboard lists.
inline constexpr std::size_t kLowStockSummaryLines = 6;
// Notices. The low-stock report counted (its lines and their products) with its first lines, from the same
// source as `lowStockReportProvider`: the server's report summarised while online; the device's, counted
// and cut in SQL, offline and after a failure.
extern const state::FutureProvider<LowStockSummary> lowStockSummaryProvider;
// The summary of a low-stock report: its size, its products (`distinctLowStockProducts`) and the first
// `shown` lines.
LowStockSummary lowStockSummaryOf(const std::vector<nlohmann::json>& lines, std::size_t shown);
// The warehouse's cached lines (at most 5000); every server page (up to 50 of 20) when none is cached.
extern const state::FutureProviderFamily<std::vector<StockItem>, std::int64_t> warehouseStockItemsProvider;
// The most pages of stock lines kept at once; the oldest ones nothing shows are let go beyond it.
inline constexpr std::size_t kStockPageQueriesKept = 64;
// Notices. The page of the query from the server, or the device's page when the server cannot be reached.
extern const state::FutureProviderFamily<PaginatedApiResponse<StockItem>, WarehouseStockItemsQuery>
    warehouseStockItemsPageProvider;
// The warehouse's active cached locations by code, else the server's; none without a warehouse.
extern const state::FutureProviderFamily<std::vector<nlohmann::json>, std::optional<std::int64_t>> stockLocationsProvider;
// The warehouse's newest 2000 cached movements; every server page (up to 20 of 20) when none is cached.
extern const state::FutureProviderFamily<std::vector<StockMovement>, std::int64_t> warehouseStockMovementsProvider;
// Notices. The cached transfers (when any), then the server's; never an error.
extern const state::StreamProvider<std::vector<StockTransfer>> stockTransfersProvider;
// Notices. The cached lines expiring within 30 days (a day's grace either side); the server's list while
// online when none is cached, none offline.
extern const state::FutureProvider<std::vector<nlohmann::json>> expiringSoonProvider;
// The adjustment reasons; none on any failure.
extern const state::FutureProvider<std::vector<nlohmann::json>> adjustmentReasonsProvider;
// Every adjustment reason, inactive ones too, as the reasons editor lists them; a read that failed with no copy kept
// is an error, so the editor never takes it for an empty list.
extern const state::FutureProvider<std::vector<nlohmann::json>> allAdjustmentReasonsProvider;

// Reloads the low-stock report, the dashboard and the expiring lines after a stock change made on this
// device: calls within 400 milliseconds of the first are one burst, answered by one reload of each, together.
void invalidateStockReports(state::Container& container);
