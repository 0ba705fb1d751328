#pragma once
// The overview of purchasing at "/purchases/dashboard": status chips, four figures, quick actions, the
// pipeline from order to payment, the workflow and risk panels, the top suppliers and the latest
// payments, all from the purchases dashboard snapshot. Its refresh downloads the purchasing records and
// builds the snapshot again. A snapshot of an earlier business is never shown: after a switch the page
// shows the loading state until the new business's snapshot is built.

#include <cstdint>
#include <string>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/repositories/modules/purchases_dashboard.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

// What the page shows, counted from a snapshot (all zeros without one).
struct PurchasesDashboardCounts {
  std::int64_t suppliers = 0, activeSuppliers = 0, pendingOrders = 0, approvedOrders = 0;
  double valuePending = 0, valueThisMonth = 0, amountDue = 0;
  std::int64_t overdueOrders = 0, overdueInvoices = 0;  // of the summary (the chips and the Payables card)
  std::int64_t openOrders = 0, readyToReceive = 0, receipts = 0, payables = 0, payablesOverdue = 0;
  std::int64_t overdueOrderList = 0, overdueInvoiceList = 0, expectedThisWeek = 0;
  bool operator==(const PurchasesDashboardCounts&) const = default;
};
PurchasesDashboardCounts purchasesDashboardCounts(const PurchasesDashboardSnapshot* snapshot, Timestamp now);

// A figure of the summary: a number as it is, a text parsed, anything else 0; counts cut toward zero.
double summaryAmount(const nlohmann::ordered_json& summary, const char* key);
std::int64_t summaryCount(const nlohmann::ordered_json& summary, const char* key);

// Whether an ordered, confirmed or partially received order is due within the next seven whole days
// (or less than a day ago). An order without an expected date is not.
bool isExpectedThisWeek(const PurchaseOrder& order, Timestamp now);

// "Lead 5d • On-time 92%" for a top-supplier entry; its rating as "4.0".
std::string supplierPerformanceLine(const nlohmann::json& entry);
std::string supplierRating(const nlohmann::json& entry);
// "Jan 5, 2025" in local time.
std::string paymentDay(Timestamp instant);

// Downloads the purchasing records, then invalidates the dashboard's providers and waits for the new
// snapshot (whose failure the page shows). A failed download ends it before anything is invalidated.
async::Task<void> refreshPurchasesDashboard(state::Container& container);

class PurchasesDashboardScreen final : public ui::ConsumerView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
