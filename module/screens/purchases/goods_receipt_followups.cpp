#include "screens/purchases/goods_receipt_followups.hpp"

#include <memory>

#include "async/task.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/purchases_dashboard_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "state/container.hpp"

void refreshAfterGoodsReceipt(state::Container& container, const GoodsReceipt& receipt, std::optional<std::int64_t> warehouseId) {
  if (warehouseId) container.invalidate(warehouseStockItemsProvider(*warehouseId));
  container.invalidate(warehouseStockItemsPageProvider);
  invalidateStockFigures(container);
  container.invalidate(purchasesDashboardProvider);
  container.invalidate(purchasesDashboardSnapshotProvider);
  if (receipt.purchaseOrder) {
    container.invalidate(purchaseOrderDetailProvider(*receipt.purchaseOrder));
    container.invalidate(purchaseOrderReceiptsProvider(*receipt.purchaseOrder));
  }
  ProductsNotifier& products = container.read(productsProvider.notifier());
  auto catalogue = [](std::shared_ptr<ProductsNotifier> notifier) -> async::Task<void> {
    try {
      co_await notifier->loadProducts(true);
      co_await notifier->loadCategories();
      co_await notifier->loadUnits();
    } catch (...) {
    }
  };
  async::spawn(catalogue(std::static_pointer_cast<ProductsNotifier>(products.shared_from_this())), "product list after a receipt");
  ProductsNotifier& till = container.read(posProductsProvider.notifier());
  auto tillList = [](std::shared_ptr<ProductsNotifier> notifier) -> async::Task<void> {
    try {
      co_await notifier->refreshTerminalFromCache();
    } catch (...) {
    }
  };
  async::spawn(tillList(std::static_pointer_cast<ProductsNotifier>(till.shared_from_this())), "till products after a receipt");
  AllStockItemsNotifier& stock = container.read(allStockItemsProvider.notifier());
  auto stockList = [](std::shared_ptr<AllStockItemsNotifier> notifier) -> async::Task<void> {
    try {
      co_await notifier->refreshFromCache();
    } catch (...) {
    }
  };
  async::spawn(stockList(std::static_pointer_cast<AllStockItemsNotifier>(stock.shared_from_this())), "stock lines after a receipt");
  PurchaseOrdersNotifier& orders = container.read(purchaseOrdersProvider.notifier());
  auto orderList = [](std::shared_ptr<PurchaseOrdersNotifier> notifier) -> async::Task<void> {
    try {
      co_await notifier->loadOrders(true);
    } catch (...) {
    }
  };
  async::spawn(orderList(std::static_pointer_cast<PurchaseOrdersNotifier>(orders.shared_from_this())), "orders after a receipt");
}
