#pragma once
// "New Goods Receipt" at "/purchases/receipts/create" (optionally for the order of `po_id`) and "Correct
// Goods Receipt" at "/purchases/receipts/:id/edit": what arrived against a purchase order or straight from
// a supplier, into which warehouse, how much of each line was received, damaged and rejected, its batch
// splits and storage locations, the delivery papers and notes. A new receipt is kept as a draft on this
// device 700 ms after each change until it is created or discarded. Saving creates the receipt (kept and
// queued offline; a correction needs the server) and opens its page.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "screens/purchases/goods_receipt_draft.hpp"
#include "screens/purchases/goods_receipt_lines.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "ui/consumer_view.hpp"

struct GoodsReceiptFormProps {
  std::optional<std::int64_t> receiptId = std::nullopt;
  std::optional<std::int64_t> purchaseOrderId = std::nullopt;
};

enum class DraftExitAction { keep, discard, stay };

class GoodsReceiptFormScreen final : public ui::ConsumerStatefulViewOf<GoodsReceiptFormProps> {
 public:
  static constexpr auto kDraftDelay = std::chrono::milliseconds(700);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> loadInitialData();
  async::Task<void> loadPurchaseOrder(std::int64_t id);
  // The chosen order read again from the server, its lines following it with what was typed kept where it
  // still fits (after a save refused because the order had moved on).
  async::Task<void> followOrderAsItIsNow();
  async::Task<void> loadReceipt();
  void setReceiptMode(ReceiptMode mode);
  async::Task<void> choosePurchaseOrder(std::optional<std::int64_t> id);
  async::Task<void> chooseWarehouse(std::optional<std::int64_t> id);
  void chooseSupplier(std::optional<std::int64_t> id);

  void updateItemQuantity(std::size_t index, double value);
  void updateItemDamaged(std::size_t index, double value);
  void updateItemRejected(std::size_t index, double value);
  void updateItemRejectReason(std::size_t index, std::string code);
  void updateItemBatch(std::size_t index, std::string text);
  void updateItemManufactureDate(std::size_t index, std::optional<Date> date);
  void updateItemExpiry(std::size_t index, std::optional<Date> date);
  void addBatchAllocation(std::size_t index);
  void removeBatchAllocation(std::size_t index, std::size_t split);
  void updateBatchAllocation(std::size_t index, std::size_t split, BatchAllocation value);
  void removeDirectItem(std::size_t index);
  // Appends a line made by the add-product dialog.
  void addDirectLine(ReceiptLine line);

  async::Task<void> save();
  async::Task<void> addDirectItem();
  async::Task<PurchaseProductPage> fetchProductPage(std::string query, int page);
  async::Task<std::vector<Product>> fetchAllProductPages();
  async::Task<void> reloadWarehouseProducts();
  async::Task<void> loadStockLocations(std::int64_t warehouseId);
  async::Task<std::optional<Product>> quickCreateProduct();

  void markDraftChanged();
  async::Task<void> saveReceiptDraft();
  async::Task<void> restoreReceiptDraft();
  async::Task<void> clearReceiptDraft(bool preventResave = false);
  async::Task<void> confirmDiscardDraft();
  async::Task<bool> confirmDraftExit();

  bool correcting() const { return props().receiptId.has_value(); }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  ReceiptMode mode() const { return mode_; }
  const std::vector<ReceiptLine>& lines() const { return lines_; }
  ReceiptHeader header() const;
  std::optional<std::int64_t> warehouseId() const { return warehouseId_; }
  const std::vector<StockLocationOption>& stockLocationOptions() const { return stockLocationOptions_; }
  const std::vector<Product>& productCache() const { return *productCache_; }
  bool draftActive() const { return draftActive_; }
  bool draftRestored() const { return draftRestored_; }

 private:
  // The text fields of one line card and of its splits; replaced with the lines when they are replaced
  // as a whole, kept across edits.
  struct SplitFields {
    ui::TextController batch;
    ui::TextController quantity;
  };
  struct LineFields {
    int key = 0;
    ui::TextController received;
    ui::TextController damaged;
    ui::TextController rejected;
    ui::TextController batch;
    std::vector<std::unique_ptr<SplitFields>> splits;
  };

  void setLines(std::vector<ReceiptLine> lines);
  void replaceLine(std::size_t index, ReceiptLine line);
  void fillFields(LineFields& fields, const ReceiptLine& line);
  void syncSplitFields(std::size_t index);
  // Every quantity typed on the lines reads as a number (blank counts as 0).
  bool typedQuantitiesRead() const;
  void ensureLastCosts();
  async::Task<void> loadLastCosts(std::string key, std::int64_t supplierId, std::vector<std::int64_t> productIds);
  void scheduleReceiptDraftAutosave();
  bool hasDraftContent() const;
  const PurchaseOrder* purchaseOrderById(std::optional<std::int64_t> id) const;
  std::optional<std::string> warehouseName(std::optional<std::int64_t> id) const;
  void goBack();
  async::Task<void> leave();
  async::Task<bool> leaveByBack();
  void navigateBack();
  async::Task<void> pickLineDate(std::size_t index, bool expiry);
  async::Task<void> pickSplitDate(std::size_t index, std::size_t split, bool expiry);

  ui::Node basicSection(ui::BuildContext& context, bool dark);
  ui::Node draftBanner(ui::BuildContext& context, bool dark);
  ui::Node itemsSection(ui::BuildContext& context, bool dark);
  ui::Node lineCard(ui::BuildContext& context, std::size_t index, bool dark);
  ui::Node simpleBatchFields(ui::BuildContext& context, std::size_t index);
  ui::Node batchAllocations(ui::BuildContext& context, std::size_t index);
  ui::Node shippingSection(bool dark);
  ui::Node notesSection(bool dark);
  ui::Node bottomBar(ui::BuildContext& context);

  bool loading_ = false;
  bool saving_ = false;
  ReceiptMode mode_ = ReceiptMode::purchaseOrder;
  std::optional<std::int64_t> purchaseOrderId_;
  std::optional<PurchaseOrder> selectedOrder_;
  std::optional<std::int64_t> supplierId_;
  std::optional<std::int64_t> warehouseId_;
  ui::TextController deliveryNote_;
  ui::TextController billOfLading_;
  ui::TextController carrier_;
  ui::TextController tracking_;
  ui::TextController notes_;
  // The header's text boxes and the members of the header they edit.
  const FormTextFields<ReceiptHeader> textFields_{
      {&deliveryNote_, &ReceiptHeader::deliveryNoteNumber}, {&billOfLading_, &ReceiptHeader::billOfLading},
      {&carrier_, &ReceiptHeader::carrierName}, {&tracking_, &ReceiptHeader::trackingNumber},
      {&notes_, &ReceiptHeader::notes}};
  std::vector<ReceiptLine> lines_;
  std::vector<std::unique_ptr<LineFields>> fields_;
  std::vector<std::unique_ptr<LineFields>> retired_;
  int nextFieldsKey_ = 1;
  std::map<std::int64_t, SupplierCostInfo> lastCosts_;
  std::string lastCostsKey_;
  std::vector<PurchaseOrder> purchaseOrders_;
  std::vector<SupplierListItem> suppliers_;
  std::shared_ptr<const std::vector<Product>> productCache_ = std::make_shared<const std::vector<Product>>();
  bool catalogueComplete_ = false;
  std::vector<WarehouseListItem> warehouses_;
  std::vector<StockLocationOption> stockLocationOptions_;
  bool loadingStockLocations_ = false;
  // The warehouse the latest location load asked for: an answer for another one is dropped.
  std::optional<std::int64_t> locationsFor_;
  // The key of the receipt this form creates, kept over the presses and retries of the same receipt.
  WriteKey receiptKey_;

  std::shared_ptr<ReceiptDraftStore> draft_;
  async::Debouncer draftAutosave_{kDraftDelay};
  bool restoringDraft_ = false;
  bool draftActive_ = false;
  bool draftDirty_ = false;
  bool draftRestored_ = false;
  std::optional<Timestamp> draftSavedAt_;
};
