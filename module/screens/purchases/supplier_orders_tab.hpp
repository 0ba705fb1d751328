#pragma once
// Everything bought from one supplier within a period: four totals, the orders or the receipts with a
// search (and, for orders, a status filter), a new order for the supplier, and the export of the period:
// rendered by the server when online, or built on the device as a workbook of three sheets offline.
// Every order and receipt of the supplier is read, so the totals cover all of them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

// The period of a preset chip on `today`: "month", "last_month", "90", "year"; none for "all".
std::optional<ui::DateRange> supplierPeriodPreset(std::string_view key, Date today);
// Whether the local calendar day of `instant` lies within the period (both ends included); always
// without a period.
bool supplierPeriodIncludes(const std::optional<ui::DateRange>& period, Timestamp instant);
// "All dates", one day, or "first - last", each day as "d MMM yyyy".
std::string supplierPeriodLabel(const std::optional<ui::DateRange>& period);
std::string supplierDayText(Date day);

struct SupplierOrderTotals {
  int orders = 0;
  double ordered = 0;        // neither cancelled nor rejected
  double received = 0;       // accepted value of the receipts not reversed
  int stillToArrive = 0;     // approved, ordered, confirmed or partial
};
SupplierOrderTotals supplierOrderTotals(const std::vector<PurchaseOrder>& orders, const std::vector<GoodsReceipt>& receipts);
// "0 orders", "1 order", "2 orders".
std::string ordersCountText(int count);

// The offline workbook: "Purchase orders", "Goods received" and "Goods received lines", each a header
// row and its rows; texts that begin with "=", "+", "-" or "@" stay text. None when it cannot be written.
std::optional<std::string> encodeSupplierOrdersWorkbook(const std::vector<PurchaseOrder>& orders,
                                                        const std::vector<GoodsReceipt>& receipts, const std::string& currency);
// The supplier's name with each run of characters other than ASCII letters and digits as "_" (none at
// either end; "supplier" when nothing is left), "_orders_", yyyyMMdd, ".xlsx".
std::string supplierOrdersFileName(std::string_view supplierName, Date today);

struct SupplierOrdersTabProps {
  std::int64_t supplierId = 0;
  std::string supplierName = {};
  bool dark = false;
};

class SupplierOrdersTab final : public ui::ConsumerStatefulViewOf<SupplierOrdersTabProps> {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // "xlsx" or "pdf", over the period's orders and receipts.
  async::Task<void> exportAll(std::string format);
  async::Task<void> refresh();
  void setPeriod(std::optional<ui::DateRange> period);

 private:
  async::Task<void> pickPeriod();
  async::Task<void> exportOnDevice(std::vector<PurchaseOrder> orders, std::vector<GoodsReceipt> receipts);
  ui::Node ordersView(ui::BuildContext& context, const std::vector<PurchaseOrder>& orders);
  ui::Node receiptsView(ui::BuildContext& context, const std::vector<GoodsReceipt>& receipts);

  int view_ = 0;  // 0 orders, 1 received
  std::optional<std::string> statusFilter_;
  ui::TextController search_;
  int searchListener_ = -1;
  std::string searchText_;
  bool exporting_ = false;
  std::optional<ui::DateRange> period_;
};
