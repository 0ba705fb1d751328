#pragma once
// The three tabs of the warehouse detail screen: its stock lines, its movements and its storage
// locations. The tabs hold no state of their own: the detail screen keeps each tab's search, filter, sort,
// page and page size and the shared scroll positions, hands them in, and answers the tabs' callbacks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "data/repositories/base_repository.hpp"
#include "state/async_value.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

enum class StockItemSortColumn { productName, onHand, reserved, available, avgCost, stockValue, status };
enum class MovementSortColumn { date, product, type, quantity, reference };

template <typename Column>
struct TabSortState {
  Column column = {};
  bool ascending = true;
  // The same column again flips the order; another column sorts by it, ascending.
  TabSortState toggled(Column next) const {
    return next == column ? TabSortState{column, !ascending} : TabSortState{next, true};
  }
  bool operator==(const TabSortState&) const = default;
};
using StockItemSortState = TabSortState<StockItemSortColumn>;
using MovementSortState = TabSortState<MovementSortColumn>;

// What the detail screen keeps of a paged tab; the page is 1-based.
template <typename Sort>
struct PagedTabState {
  std::string search = {};
  std::string filter = "all";
  int page = 1;
  int pageSize = 15;
  Sort sort = {};
};
using StockTabState = PagedTabState<StockItemSortState>;
using MovementTabState = PagedTabState<MovementSortState>;

// The callbacks of a paged tab, answered by the detail screen.
template <typename Column>
struct PagedTabCallbacks {
  std::function<void(std::string)> onSearchChanged = {};
  std::function<void(std::string)> onFilterChanged = {};
  std::function<void(Column)> onSort = {};
  std::function<void(int)> onPageChanged = {};
  std::function<void(int)> onPageSizeChanged = {};
};

struct StockItemsTabInput {
  const state::AsyncValue<PaginatedApiResponse<StockItem>>* page = nullptr;
  bool wide = false;
  const StockTabState* tab = nullptr;
  PagedTabCallbacks<StockItemSortColumn> callbacks = {};
  std::function<void()> onRetry = {};
  // Present only for a user who may manage warehouses; without it no line offers removal.
  std::function<void(const StockItem&)> onRemove = {};
  ui::ScrollController* horizontalScroll = nullptr;
  ui::ScrollController* verticalScroll = nullptr;
  // The search field's text, kept by the detail screen so that it outlives the tab's faces.
  ui::TextController* searchField = nullptr;
};

struct MovementsTabInput {
  const state::AsyncValue<std::vector<StockMovement>>* movements = nullptr;
  bool wide = false;
  const MovementTabState* tab = nullptr;
  PagedTabCallbacks<MovementSortColumn> callbacks = {};
  std::function<void()> onRetry = {};
  ui::ScrollController* horizontalScroll = nullptr;
  ui::ScrollController* verticalScroll = nullptr;
  ui::TextController* searchField = nullptr;
};

struct LocationsTabInput {
  const Warehouse* warehouse = nullptr;
  const state::AsyncValue<std::vector<nlohmann::json>>* locations = nullptr;
  // Whether the user may add, edit and delete locations.
  bool manage = false;
  std::function<void()> onRefresh = {};
};

// The page's lines that pass the tab's search (lower-cased, not trimmed, in name or SKU) and status
// filter, sorted by its sort state; the page itself is left as it is.
std::vector<StockItem> applyStockItemFilters(const std::vector<StockItem>& lines, const StockTabState& tab);

// The movements that pass the tab's search (lower-cased, not trimmed, in product name, SKU or reference
// type) and direction ("inbound", else every movement that is not inbound), sorted by its sort state.
std::vector<StockMovement> applyMovementFilters(const std::vector<StockMovement>& movements, const MovementTabState& tab);

ui::Node stockItemsTab(ui::BuildContext& context, const StockItemsTabInput& input);
ui::Node movementsTab(ui::BuildContext& context, const MovementsTabInput& input);
ui::Node locationsTab(ui::BuildContext& context, const LocationsTabInput& input);

// The error view of the screen and its tabs: "Failed to load data", the message and "Retry".
ui::Node warehouseErrorView(ui::BuildContext& context, const std::string& message, std::function<void()> onRetry,
                            const std::string& key = "warehouse-error");
