#pragma once
// The business's goods receipts at "/purchases/receipts": status, order, supplier and warehouse filters
// handed to the receipts' holder, which reloads; a search and a date range applied on the screen to the
// receipts held; sorted and paged on the screen; a sortable table from 800 px wide, cards below; a new
// receipt, paying unpaid receipts of one supplier at once, and the export as a workbook or a PDF.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "screens/purchases/purchasing_list_screen.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

enum class GoodsReceiptSortColumn { receiptNumber, poNumber, supplier, warehouse, date, status, items };
using GoodsReceiptSortState = PurchasingSortState<GoodsReceiptSortColumn>;

// The table column that bears a sort column's arrow: "Items" is the sixth and "Status" the seventh.
int goodsReceiptSortColumnIndex(GoodsReceiptSortColumn column);

// The receipts held, narrowed by the search (receipt and order numbers and the supplier's name, any case)
// and the range of days, then sorted: texts by character codes, the date by time, status by wire value,
// items by the number of lines.
std::vector<GoodsReceipt> filterAndSortReceipts(const std::vector<GoodsReceipt>& receipts, const std::string& search,
                                                const std::optional<ui::DateRange>& range, GoodsReceiptSortState sort);

// The compact order the order filter offers.
struct PurchaseOrderListItem {
  std::int64_t id = 0;
  std::string poNumber;
  std::string supplierName;
  std::string supplierCode;
  std::optional<std::string> warehouseName;
  bool operator==(const PurchaseOrderListItem&) const = default;
};

// One page of receipts as a sortable table, each row opening its receipt.
struct GoodsReceiptsTable {
  ui::Key key = {};
  std::vector<GoodsReceipt> rows = {};
  GoodsReceiptSortState sort = {GoodsReceiptSortColumn::date, false};
  std::function<void(GoodsReceiptSortColumn)> onSort = {};
  std::function<void(const GoodsReceipt&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One page of receipts as cards, each opening its receipt.
struct GoodsReceiptsCards {
  ui::Key key = {};
  std::vector<GoodsReceipt> rows = {};
  std::function<void(const GoodsReceipt&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

class GoodsReceiptScreen final : public PurchasingListScreen {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> applyFilters() override;
  async::Task<void> clearFilters();
  async::Task<void> refreshData() override;
  void sortBy(GoodsReceiptSortColumn column);
  GoodsReceiptSortState sort() const { return sort_; }

 protected:
  void onFirstFrame() override;
  void onBackOnline() override;

 private:
  async::Task<void> loadInitialData();
  async::Task<void> exportReceipts(std::string format);
  bool anyFilter() const;
  ui::Node filterBar(ui::BuildContext& context, bool wide, const std::vector<SupplierListItem>& suppliers);
  ui::Node chips(const std::vector<SupplierListItem>& suppliers);
  ui::Node content(ui::BuildContext& context);

  std::string status_ = "all";
  std::optional<std::int64_t> purchaseOrder_;
  std::optional<std::int64_t> warehouse_;
  GoodsReceiptSortState sort_{GoodsReceiptSortColumn::date, false};
  std::vector<PurchaseOrderListItem> orders_;
  std::vector<WarehouseListItem> warehouses_;
};
