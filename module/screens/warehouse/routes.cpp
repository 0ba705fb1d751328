// Inventory: warehouses, stock levels, movements, transfers, waste and stock takes.

#include "screens/shared/route_table.hpp"
#include "screens/warehouse/inventory_dashboard_screen.hpp"
#include "screens/warehouse/stock_take_report_screen.hpp"
#include "screens/warehouse/stock_take_screen.hpp"
#include "screens/warehouse/stock_transfers_screen.hpp"
#include "screens/warehouse/warehouse_detail_screen.hpp"
#include "screens/warehouse/warehouse_form_screen.hpp"
#include "screens/warehouse/warehouse_movements_screen.hpp"
#include "screens/warehouse/warehouse_stock_screen.hpp"
#include "screens/warehouse/warehouses_list_screen.hpp"
#include "screens/warehouse/waste_records_screen.hpp"

namespace pos_routes {

namespace {

// Registers the pages of the area. The two list screens are held in locals because they serve
// twice: as pages of their own and as what `detail` is given to fall back on. The stock-take pages
// come under M::stockTakes, the others under M::warehouse.
void addInventoryRoutes(RouteTable& table) {
  auto warehouses = screen<WarehouseListScreen>(M::warehouse);
  auto stockTakes = screen<StockTakeScreen>(M::stockTakes);
  table.page(70, "/inventory/dashboard", "inventory-dashboard", screen<InventoryDashboardScreen>(M::warehouse));
  table.page(71, "/warehouse/warehouses", "warehouse-list", warehouses);
  table.page(72, "/warehouse/stock-levels", "warehouse-stock", screen<WarehouseStockScreen>(M::warehouse));
  table.page(73, "/warehouse/waste-records", "warehouse-waste-records", screen<WasteRecordsScreen>(M::warehouse));
  table.page(74, "/warehouse/movements", "warehouse-movements", screen<WarehouseMovementsScreen>(M::warehouse));
  table.page(75, "/warehouse/warehouses/create", "warehouse-create",
             newRecordForm(M::warehouse, screenName<WarehouseFormScreen>(), "warehouseId"));
  table.page(76, "/warehouse/transfers", "warehouse-transfers", screen<StockTransfersScreen>(M::warehouse));
  table.page(82, "/warehouse/stock-takes", "warehouse-stock-takes", stockTakes);
  // "variances" would also fit the ":id" pattern below, where a text that is no whole number shows
  // the stock takes; its own entry, registered first, names the variance page.
  table.page(83, "/warehouse/stock-takes/variances", "warehouse-stock-variances",
             screen<StockVarianceScreen>(M::stockTakes));
  // Built for whole-number identifiers; any other shows the stock takes.
  table.page(84, "/warehouse/stock-takes/:id", "warehouse-stock-take-report",
             detail(M::stockTakes, screenName<StockTakeReportScreen>(), "stockTakeId", stockTakes));
  table.page(240, "/warehouse/warehouses/:id", "warehouse-detail",
             detail(M::warehouse, screenName<WarehouseDetailScreen>(), "warehouseId", warehouses));
  // The form that creates a warehouse also edits one; both routes hand it the identifier as
  // "warehouseId".
  table.page(241, "/warehouse/warehouses/:id/edit", "warehouse-edit",
             detail(M::warehouse, screenName<WarehouseFormScreen>(), "warehouseId", warehouses));
}

// Ties the function above to the business shell. The function is local to this file, so this
// object is what makes it known outside.
const RouteRegistration kInventoryRoutes{RouteShell::business, addInventoryRoutes};

}  // namespace

}  // namespace pos_routes
