#pragma once
// "New Purchase Order" at "/purchases/orders/create" (optionally for the supplier of `supplier_id`) and
// "Edit Purchase Order" at "/purchases/orders/:id/edit": supplier, receiving warehouse, dates, urgency and
// the supplier's reference; lines from the warehouse's products with suggested quantities and costs;
// shipping and notes; a totals card. Saving writes the order (queued when the server is out of reach),
// optionally submits it, and opens its page. An edited order keeps the discounts and taxes it came with.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/purchase_product_field.hpp"
#include "ui/consumer_view.hpp"

struct CreatePurchaseOrderProps {
  std::optional<std::int64_t> id = std::nullopt;
  std::optional<std::int64_t> supplierId = std::nullopt;
};

class CreatePurchaseOrderScreen final : public ui::ConsumerStatefulViewOf<CreatePurchaseOrderProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> loadInitialData();
  async::Task<void> save(bool submitAfterSave);
  void addLine();
  void removeLine(int key);
  async::Task<void> chooseProduct(int key, Product product);
  void chooseVariant(int key, std::optional<std::int64_t> variantId);
  async::Task<void> quickCreateProduct(int key);
  async::Task<void> changeWarehouse(std::optional<std::int64_t> warehouseId);
  async::Task<void> changeSupplier(std::optional<std::int64_t> supplierId);
  async::Task<void> changeProductSelectionMode(std::string mode);
  void useSupplierPrices();
  async::Task<PurchaseProductPage> fetchProductPage(std::string search, int page);

  bool isEditing() const { return props().id.has_value(); }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  const std::vector<std::unique_ptr<PurchaseLineDraft>>& lines() const { return lines_; }
  PurchaseLineDraft* line(int key) const;
  const std::vector<Product>& products() const { return *products_; }
  bool productsLoaded() const { return productsLoaded_; }
  const std::vector<SupplierProduct>& supplierProducts() const { return supplierProducts_; }
  const std::map<std::int64_t, SupplierCostInfo>& lastCosts() const { return lastCosts_; }
  std::optional<std::int64_t> supplierId() const { return supplierId_; }
  std::optional<std::int64_t> warehouseId() const { return warehouseId_; }
  PurchaseTotals totals() const;

 private:
  async::Task<void> loadSuppliers();
  async::Task<void> loadWarehouses();
  async::Task<std::optional<PurchaseOrder>> loadOrder();
  async::Task<std::vector<Product>> fetchAllProductPages();
  async::Task<void> loadSupplierProducts(std::int64_t supplierId);
  async::Task<void> loadLastCosts(std::optional<int> fillKey);
  async::Task<void> pickExpectedDeliveryDate();
  void setProducts(std::vector<Product> products);
  const Product* productById(std::optional<std::int64_t> id) const;
  std::vector<const PurchaseLineDraft*> lineViews() const;
  void goBack();
  void goToOrder(std::int64_t id);

  ui::Node orderContext(ui::BuildContext& context, bool dark);
  ui::Node lineWorkbench(ui::BuildContext& context, bool dark);
  ui::Node commercialTerms(ui::BuildContext& context, bool dark);
  ui::Node notesSection(bool dark);
  ui::Node bottomBar(ui::BuildContext& context, bool compact);
  ui::Node totalsCard(ui::BuildContext& context, bool compact);

  bool loading_ = true;
  bool saving_ = false;
  bool showErrors_ = false;
  ui::TextController supplierReference_;
  ui::TextController shippingMethod_;
  ui::TextController shippingCostText_{"0"};
  ui::TextController notes_;
  ui::TextController internalNotes_;
  ui::TextController orderDateShown_;
  ui::TextController expectedShown_;
  std::optional<std::int64_t> supplierId_;
  std::optional<std::int64_t> warehouseId_;
  Date orderDate_{};
  Date expectedDeliveryDate_{};
  std::string urgency_ = "normal";
  double shippingCost_ = 0;
  // The edited order's own terms, sent back as they came.
  double taxAmount_ = 0;
  double discountPercent_ = 0;
  double discountAmount_ = 0;
  std::vector<SupplierListItem> suppliers_;
  std::vector<WarehouseListItem> warehouses_;
  std::shared_ptr<const std::vector<Product>> products_ = std::make_shared<const std::vector<Product>>();
  std::vector<SupplierProduct> supplierProducts_;
  std::map<std::int64_t, SupplierCostInfo> lastCosts_;
  std::optional<std::string> editingPoNumber_;
  std::vector<std::unique_ptr<PurchaseLineDraft>> lines_;
  // Lines taken out, kept until the page closes: their fields may hold their controllers until the next
  // frame.
  std::vector<std::unique_ptr<PurchaseLineDraft>> retired_;
  int nextLineKey_ = 1;
  std::string productSelectionMode_ = "low_first";
  int productsVersion_ = 0;
  bool productsLoaded_ = false;
  // The key of the order's save, kept over its presses and retries, and of its submission after it.
  WriteKey saveKey_ = PurchasesRepository::writeKey("purchase_order");
  DecisionKeys decisions_ = PurchasesRepository::decisionKeys("purchase_order");
};
