#pragma once
// One cash session and its orders at "/pos/session/history/:sessionId/orders": the session's overview
// (who opened and closed it, when and for how long, its sales, tenders, cash and notes, and its Z report),
// then its orders with a search field and a status filter, each order a card that opens to its lines.

#include <cstdint>
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/session_order.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct SessionOrdersScreenProps {
  std::int64_t sessionId = 0;
  std::optional<POSSession> session = std::nullopt;  // handed over with the navigation
};

class SessionOrdersScreen final : public ui::ConsumerStatefulViewOf<SessionOrdersScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void _refresh();

  // Whether the order's line totals are before tax, so that a line shows its total with its tax: only when
  // the lines with their taxes come to no more than the order's total before its discount. Lines priced
  // with tax included (the till's) already hold their tax and show their total alone.
  static bool _lineTotalsExcludeTax(const Order& order);
  static std::string _humanize(const std::string& text);
  static std::string _orderStatusLabel(const SessionOrder& order);
  static std::string _paymentLabel(const SessionOrder& order);
  // "1d 2h", "3h 7m", "59m"; "—" for a negative duration.
  static std::string _formatDuration(std::chrono::seconds duration);
  // Whether the order passes the chosen status and the search text.
  static bool passes(const SessionOrder& order, const std::optional<std::string>& status, const std::string& search);

 private:
  ui::Node content(ui::BuildContext& context, const POSSession& session);
  ui::Node overview(ui::BuildContext& context, const POSSession& shown, const POSSession& own, std::size_t orderCount);
  ui::Node orderCard(ui::BuildContext& context, const SessionOrder& order);

  ui::TextController search_;
  std::string searchText_;
  std::optional<std::string> status_;
  std::set<std::string> expanded_;
};
