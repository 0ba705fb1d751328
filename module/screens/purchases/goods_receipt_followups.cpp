/*
 * Marks the cached stock, dashboard and order figures that a receipt touches as out of date, then
 * sets the order list reloading in the background, so the caller does not wait for it.
 */
#include "screens/purchases/goods_receipt_followups.hpp"

#include <memory>

#include "async/task.hpp"
#include "providers/modules/purchases_dashboard_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "state/container.hpp"

void refreshAfterGoodsReceipt(state::Container& container, const GoodsReceipt& receipt, std::optional<std::int64_t> warehouseId,
                              StockMovedIn where) {
  if (warehouseId) container.invalidate(warehouseStockItemsProvider(*warehouseId));
  container.invalidate(warehouseStockItemsPageProvider);
  stockWriteDone(container, where);
  container.invalidate(purchasesDashboardProvider);
  container.invalidate(purchasesDashboardSnapshotProvider);
  // A direct receipt names no order, so there is no order page to mark.
  if (receipt.purchaseOrder) {
    container.invalidate(purchaseOrderDetailProvider(*receipt.purchaseOrder));
    container.invalidate(purchaseOrderReceiptsProvider(*receipt.purchaseOrder));
  }
  PurchaseOrdersNotifier& orders = container.read(purchaseOrdersProvider.notifier());
  // The notifier is passed as a shared pointer, which the coroutine keeps in its own frame until
  // the reload ends. A failed reload is swallowed, since the receipt itself stands.
  auto orderList = [](std::shared_ptr<PurchaseOrdersNotifier> notifier) -> async::Task<void> {
    try {
      co_await notifier->loadOrders(true);
    } catch (...) {
    }
  };
  async::spawn(orderList(std::static_pointer_cast<PurchaseOrdersNotifier>(orders.shared_from_this())), "orders after a receipt");
}
