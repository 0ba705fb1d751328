#pragma once
// The business's purchase orders at "/purchases/orders": search and filters (status, urgency, supplier,
// order dates) handed to the orders' holder, which reloads; a sortable table from 800 px wide, cards
// below; rows per page 10, 15, 25 or 50 over the orders held, loading the holder's next page when the
// last page is reached and more exist; export; and the life-cycle step of a row, confirmed first, offered
// only to a user who may change orders.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

// A column's position is also the index of the table column that bears it.
enum class PurchaseOrderSortColumn { poNumber, supplier, orderDate, expectedDate, total, status, urgency };

struct PurchaseOrderSortState {
  PurchaseOrderSortColumn column = PurchaseOrderSortColumn::orderDate;
  bool ascending = false;
  PurchaseOrderSortState copyWith(bool newAscending, std::optional<PurchaseOrderSortColumn> newColumn = std::nullopt) const {
    return {newColumn.value_or(column), newAscending};
  }
  // A tap on a header: the sorted column flips, another one sorts ascending.
  PurchaseOrderSortState tapped(PurchaseOrderSortColumn tappedColumn) const {
    PurchaseOrderSortState next = *this;
    tapSortColumn(next.column, next.ascending, tappedColumn);
    return next;
  }
  bool operator==(const PurchaseOrderSortState&) const = default;
};

// A sorted copy; descending negates the comparison. Text by character codes, status and urgency by wire value.
std::vector<PurchaseOrder> sortPurchaseOrders(std::vector<PurchaseOrder> orders, PurchaseOrderSortColumn column, bool ascending);
// The row's life-cycle step as a status to go to: draft → "pending", pending → "approved", approved → "ordered".
std::optional<std::string> purchaseOrderRowStep(PurchaseOrderStatus status);
// "submit order PO-1 for approval", "approve order PO-1", "send order PO-1 to the supplier", or
// "change order PO-1 status to CANCELLED".
std::string purchaseOrderStepText(const std::string& poNumber, const std::string& status);

// A row's buttons: "View Details" (no target), then for draft "Submit for Approval" → "pending", pending
// "Approve" → "approved", approved "Mark as Ordered" → "ordered".
struct PurchaseOrderRowAction {
  std::string label;
  std::string icon;
  std::optional<std::string> target;
  bool operator==(const PurchaseOrderRowAction&) const = default;
};
std::vector<PurchaseOrderRowAction> purchaseOrderRowActions(PurchaseOrderStatus status);

// One page of orders as a sortable table: PO number over its item preview, supplier, dates (an overdue
// one red behind a warning mark), total, status and urgency pills, and the row's buttons. Without
// `onStatusChange` (a user who may not change orders) a row offers only its details.
struct PurchaseOrdersTable {
  ui::Key key = {};
  std::vector<PurchaseOrder> rows = {};
  PurchaseOrderSortState sort = {};
  std::function<void(PurchaseOrderSortColumn)> onSort = {};
  std::function<void(const PurchaseOrder&)> onOpen = {};
  std::function<void(const PurchaseOrder&, std::string)> onStatusChange = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One page of orders as cards, each opening its order; no buttons.
struct PurchaseOrdersCards {
  ui::Key key = {};
  std::vector<PurchaseOrder> rows = {};
  std::function<void(const PurchaseOrder&)> onOpen = {};
  ui::Node build(ui::BuildContext& context) const;
};

// "No purchase orders match your filters" with "Clear filters", or "No purchase orders yet".
struct PurchaseOrdersEmptyView {
  bool filtersActive = false;
  std::function<void()> onClearFilters = {};
  ui::Node build(ui::BuildContext& context) const;
};

// "Failed to load purchase orders", the message and "Retry".
struct PurchaseOrdersErrorView {
  std::string message = {};
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};

class PurchaseOrdersScreen final : public ui::ConsumerStatefulView {
 public:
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
  PurchaseOrderSortState sort() const { return sort_; }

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

  ui::TextController search_;
  int searchListener_ = -1;
  std::string searchText_;
  std::string status_ = "all";
  std::string urgency_ = "all";
  std::optional<std::int64_t> supplier_;
  std::optional<ui::DateRange> range_;
  int page_ = 1;
  int pageSize_ = 15;
  PurchaseOrderSortState sort_;
  bool exporting_ = false;
  std::vector<SupplierListItem> suppliers_;
  ServerReturnReload serverReturn_;
  // The keys of the rows' state actions, one per order and target status.
  DecisionKeys decisions_ = PurchasesRepository::decisionKeys("purchase_order");
};
