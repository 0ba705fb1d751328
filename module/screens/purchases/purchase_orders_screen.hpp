#pragma once
// The business's purchase orders at "/purchases/orders": search and filters (status, urgency, supplier,
// order dates) handed to the orders' holder, which reloads; a sortable table from 800 px wide, cards
// below; rows per page 10, 15, 25 or 50 over the orders held, loading the holder's next page when the
// last page is reached and more exist; export; and the life-cycle step of a row, confirmed first, offered
// only to a user who may change orders.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

enum class PurchaseOrderSortColumn { poNumber, supplier, orderDate, expectedDate, total, status, urgency };

// A sorted copy; descending negates the comparison. Text by character codes, status and urgency by wire value.
std::vector<PurchaseOrder> sortPurchaseOrders(std::vector<PurchaseOrder> orders, PurchaseOrderSortColumn column, bool ascending);
// The row's life-cycle step as a status to go to: draft → "pending", pending → "approved", approved → "ordered".
std::optional<std::string> purchaseOrderRowStep(PurchaseOrderStatus status);
// "submit order PO-1 for approval", "approve order PO-1", "send order PO-1 to the supplier", or
// "change order PO-1 status to CANCELLED".
std::string purchaseOrderStepText(const std::string& poNumber, const std::string& status);

class PurchaseOrdersScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr std::array<int, 4> kPageSizes{10, 15, 25, 50};

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> applyFilters();
  async::Task<void> clearFilters();
  async::Task<void> refreshData();
  async::Task<void> updateOrderStatus(PurchaseOrder order, std::string status);
  void sortBy(PurchaseOrderSortColumn column);
  void setPageSize(int size);
  void setPage(int page);
  // The holder's next page, then the page after `nextPage - 1` when it brought orders.
  async::Task<void> loadMore(int nextPage);
  int page() const { return page_; }
  int pageSize() const { return pageSize_; }
  PurchaseOrderSortColumn sortColumn() const { return sortColumn_; }
  bool sortAscending() const { return ascending_; }

 private:
  async::Task<void> loadSuppliers();
  async::Task<void> selectDateRange();
  async::Task<void> exportOrders(std::string format);
  async::Task<void> pickPageSize();
  bool anyFilter() const;
  void openOrder(const PurchaseOrder& order);
  ui::Node filterBar(ui::BuildContext& context, bool wide);
  ui::Node chips(ui::BuildContext& context);
  ui::Node content(ui::BuildContext& context, bool mayAct);
  ui::Node table(ui::BuildContext& context, const std::vector<PurchaseOrder>& rows, bool mayAct);
  ui::Node cards(ui::BuildContext& context, const std::vector<PurchaseOrder>& rows);

  ui::TextController search_;
  int searchListener_ = -1;
  std::string searchText_;
  std::string status_ = "all";
  std::string urgency_ = "all";
  std::optional<std::int64_t> supplier_;
  std::optional<ui::DateRange> range_;
  int page_ = 1;
  int pageSize_ = 15;
  PurchaseOrderSortColumn sortColumn_ = PurchaseOrderSortColumn::orderDate;
  bool ascending_ = false;
  std::vector<SupplierListItem> suppliers_;
  async::Subscription connectivity_;
  std::optional<bool> lastOnline_;
};
