#pragma once
// One catalogue product: its header (picture, name, barcode, status chips, the EIS product check), a row
// of five tabs (details, units and packs, variants, stock, analytics) and the selected tab's content,
// with the product actions in the app bar (edit, duplicate, adjust stock, deactivate or reactivate,
// delete or permanently delete). Every reload invalidates the product for
// every other reader; the selected tab survives reloads. The device's copy shows at once and the server's
// replaces it when it differs. Becoming the current page again reloads when the page was opened with
// arguments asking for it (true, or {"refresh": true}) or when a reload waits.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "router/change_notifier.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/node.hpp"

// The product's picture in a rounded square, or a grey square with a box icon without one or when it fails.
ui::Node productPicture(const Product& product, double size, double radius);

struct ProductDetailProps {
  std::int64_t productId = 0;
};

class ProductDetailScreen final : public ui::ConsumerStatefulViewOf<ProductDetailProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // A product the units and packs panel changed: shown at once without a server call, while every other
  // reader of the product loads it again, and this page reloads when it next becomes current.
  void showChangedProduct(Product product);
  // Whether the read of the server's copy is still running (a return meanwhile shares it).
  bool readingServerCopy() const { return serverCopyRunning_; }

 protected:
  void initState() override;
  void dispose() override { routeChanges_.cancel(); }

 private:
  void start();
  void onRouteChange();
  void checkForRefresh();
  // Asks the server for the product; when its copy differs from the one shown, the product is read again.
  async::Task<void> replaceWithServerCopy();
  ui::Node header(const Product& product);
  ui::Node tabs();
  ui::Node tabContent(const Product& product);
  ui::Node analyticsTab(const Product& product);
  // The product's lines per warehouse, read once per product until the next reload.
  void readWarehouseLines(std::int64_t productId);
  async::Task<void> warehouseLinesRead(std::int64_t productId, int generation);
  void pushVariantForm(std::string location);
  async::Task<void> confirmDeleteVariant(ProductVariant variant);
  async::Task<void> checkMraEisProductStatus();
  async::Task<bool> ensureMraEisEnabled();
  void refresh();
  // The product the page shows: a changed one, else the server's copy, else the device's.
  const Product* shownProduct();
  // Opens the page and reloads when it closes with true.
  async::Task<void> openAndRefreshOnTrue(std::string location);
  async::Task<void> toggleStatus(bool active);
  async::Task<void> confirmDuplicate();
  async::Task<void> confirmDelete(Product product, bool superuser);
  void onMenu(const std::string& value, const Product* product, bool superuser);

  std::string selectedTab_ = "details";
  std::optional<Product> changed_;  // from the units and packs panel, until the next reload
  std::optional<Product> serverCopy_;  // the last read of the server's copy, none when it failed
  bool reloadPending_ = false;
  bool checkingEis_ = false;
  std::optional<std::int64_t> warehouseLinesFor_;
  std::optional<std::vector<StockItem>> warehouseLines_;  // none while read, or after a failed read
  int warehouseRead_ = 0;
  bool serverCopyRunning_ = false;
  bool serverCopyOwed_ = false;  // asked for while a read ran: that read may predate the change
  bool wasCurrent_ = true;
  router::ChangeNotifier::Listening routeChanges_;
  ServerReturnReload serverReturn_;  // the server's copy read again once waiting writes are sent or it is back
};
