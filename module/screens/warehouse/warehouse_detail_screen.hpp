#pragma once
// One warehouse: a header with its identity, kind, location, status and figures, and the tabs of its stock
// lines, its movements and its storage locations. The screen keeps each tab's search, filter, sort, page
// and page size while it lives, so switching tabs and back keeps them (the pages return to 1). Its app
// bar exports the warehouse's products, imports products into it, edits it and refreshes everything
// shown. It also removes a product from the warehouse: asked once, and when the warehouse still holds
// stock of it, asked again before that stock is written off.

#include <cstdint>
#include <string>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "screens/warehouse/warehouse_detail_tabs.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scroll.hpp"

struct WarehouseDetailProps {
  std::int64_t warehouseId = 0;
};

class WarehouseDetailScreen final : public ui::ConsumerStatefulViewOf<WarehouseDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  int selectedTab() const { return _selectedTab; }
  const StockTabState& stockTab() const { return _stock; }
  const MovementTabState& movementTab() const { return _movements; }

 private:
  void _setSelectedTab(int index);
  // Reloads the warehouse and every tab's data; searches, filters, sorts and pages stay.
  void _refreshData();
  async::Task<void> _removeFromWarehouse(StockItem line, std::string warehouseName);
  async::Task<void> _import(std::string warehouseName);
  // The callbacks of a paged tab over its state held here.
  template <typename Column, typename Tab>
  PagedTabCallbacks<Column> callbacksFor(Tab& tab);
  ui::Node header(ui::BuildContext& context, const Warehouse& warehouse);
  ui::Node _buildTabContent(ui::BuildContext& context, const Warehouse& warehouse, bool wide, bool manage);

  int _selectedTab = 0;
  StockTabState _stock{.sort = {StockItemSortColumn::productName, true}};
  MovementTabState _movements{.sort = {MovementSortColumn::date, false}};
  ui::ScrollController _horizontalScroll;
  ui::ScrollController _verticalScroll;
  // The stock search asks the server once the typing has rested.
  ui::TextController _stockSearchField;
  ui::TextController _movementSearchField;
  async::Debouncer _stockSearchDelay{std::chrono::milliseconds(300)};
};
