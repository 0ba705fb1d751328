#pragma once
// The back office's sales orders at "/sales/orders": the shared orders list (`ordersProvider`) newest first,
// narrowed by origin at once, by status, cashier and dates when "Apply Filters" is pressed, and by a search
// the server (or, offline, the device's copy) answers; further pages as the list nears its end. A failed
// load shows its error with a retry, and rows already loaded stay when a later page fails. The second view,
// "Online to fulfil", is the online orders fulfilment screen inside the same page.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/pos/order.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"

struct ReportFilterOption;
struct OrdersLoad;

namespace sales_list {

// "Today, HH:mm" on today's local date, "Yesterday" on the day before, else "d/m/yyyy".
std::string dateText(Timestamp created, Timestamp now);
// "N/A" without a method; "cash", "card" and "mobile_money" (any case) as words; any other code as stored.
std::string paymentMethodText(const std::optional<std::string>& method);
// The cashier drop-down's choices in order: the report options with an integer value, then the cashiers
// of the loaded orders, then the filtered cashier, each id once.
std::vector<std::pair<std::int64_t, std::string>> cashierChoices(const std::vector<ReportFilterOption>& options,
                                                                 const std::vector<Order>& orders,
                                                                 std::optional<std::int64_t> filtered);
// "Select date range", else "d/m - d/m".
std::string rangeLabel(const std::optional<ui::DateRange>& range);
// The range picker of the sales lists: from 1 January 2020 to today, opening at the current range's start.
async::Task<std::optional<ui::DateRange>> pickDateRange(ui::BuildContext& context, std::optional<ui::DateRange> current);

}  // namespace sales_list

struct SalesListProps {
  // "online" opens the online orders to fulfil; anything else the orders.
  std::optional<std::string> initialView = {};
};

class SalesList final : public ui::ConsumerStatefulViewOf<SalesListProps> {
 public:
  static constexpr auto kSearchDelay = std::chrono::milliseconds(300);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // Page 1 with the screen's filters and search.
  void _loadOrders();
  void _loadMoreOrders();
  void _applyFilters();
  void _clearFilters();
  void _showOrderDetails(const Order& order);
  bool _hasActiveFilters() const;

  const std::string& currentView() const { return view_; }

 private:
  ui::Node viewSwitch(ui::BuildContext& context);
  ui::Node sourceChips(ui::BuildContext& context);
  ui::Node searchRow(ui::BuildContext& context);
  ui::Node filterPanel(ui::BuildContext& context);
  ui::Node content(ui::BuildContext& context);
  ui::Node orderCard(ui::BuildContext& context, const Order& order);
  ui::Node footer(ui::BuildContext& context);
  void searchChanged(const std::string& text);
  void pickDates();
  void ensureFirstLoad();
  async::Task<void> loadThenMore(OrdersLoad load);

  ui::TextController search_;
  std::string searchText_;
  async::Debouncer searchTimer_{kSearchDelay};
  std::optional<std::string> status_;
  std::optional<std::string> source_;
  std::optional<ui::DateRange> range_;
  std::optional<std::int64_t> cashier_;
  std::string view_;
  bool panelOpen_ = false;
  bool loadedOnce_ = false;
  // The end of the list came into view while page 1 was loading: the next page follows that load.
  bool moreWanted_ = false;
  ServerReturnReload serverReturn_;
};
