#pragma once
// The panels under the sales report's summary: profit and loss, revenue trend, payment mix, product bands,
// completed orders, cashiers, customers and report details, with the card frame every block of the screen
// uses and the small pieces they share (breakdown row, empty block, pill, status chip, metric card). Every
// panel is drawn from the report it is given and holds no state; the rules each one applies (limits,
// shares, colours, the profit figures read from the server's answer) are plain functions, so they can be
// checked without drawing.
//
//   _TrendPanel{.report = shown}                 // std::shared_ptr<const SalesReport>
//   _ProfitLossPanel{.state = ProfitLossState::answered(answer)}

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "screens/reports/sales_report_model.hpp"
#include "ui/ui.hpp"

namespace sales_report {

inline constexpr std::size_t kTrendBarLimit = 18;
inline constexpr std::size_t kOrderRowLimit = 10;
inline constexpr std::size_t kRankedRowLimit = 8;
inline constexpr std::size_t kBandRowLimit = 5;
inline constexpr std::size_t kProfitLineLimit = 5;

// ---- colours and icons

ui::Color paymentColor(std::string_view label);
ui::Color statusColor(std::string_view status);
ui::Color productBandColor(std::string_view key);
std::string productBandIcon(std::string_view key);

// ---- the rules of the panels

// amount / total within 0..1; 0 unless the total is above 0.
double breakdownShare(double amount, double total);
// "37.5%" for a count of 0 or less, else "1,204 orders - 37.5%".
std::string breakdownCaption(const BreakdownItem& item, double total);
// The count with the business's grouping separator ("1,234"; "1.234" where decimals are written with a comma).
std::string groupedCount(long long value);
// The most recent 18 points, oldest first.
std::vector<TrendPoint> shownTrend(const std::vector<TrendPoint>& trend);
// 8 to 160: the share of the scale times 160, at least 8.
double trendBarHeight(double amount, double scale);
// "3" for a whole number, else two decimals ("2.50").
std::string quantityText(double quantity);
// "12.50%".
std::string percentText(double value);

// The first `limit` entries, and the sum of their amounts (the total their shares are taken of).
struct RankedRows {
  std::vector<BreakdownItem> rows;
  double total = 0;
};
RankedRows firstRanked(std::vector<BreakdownItem> items, std::size_t limit = kRankedRowLimit);

// The report's orders whose status is a completed sale ("completed", "complete" or "paid", any case), the
// newest first, at most `limit`.
std::vector<std::shared_ptr<const ReportOrder>> completedOrders(const SalesReport& report, std::size_t limit = kOrderRowLimit);

// The figures of the server's profit-and-loss answer; a missing or unreadable key reads as 0, an empty
// object or an empty list.
struct ProfitLossFigures {
  double revenue = 0;
  double cost = 0;
  double grossProfit = 0;
  double grossMargin = 0;
  double operatingExpenses = 0;
  double netProfit = 0;
  double netMargin = 0;
  long long profitable = 0;
  long long lossMaking = 0;
  long long batches = 0;
  long long expenseRecords = 0;
  std::vector<json> expenseLines;  // the first five objects
  std::vector<json> productLines;  // the first five objects
};
ProfitLossFigures readProfitLoss(const json& answer);
// "Expense" when it has no name.
std::string expenseLineName(const json& line);
double expenseLineAmount(const json& line);
// "slow moving - 12.50% margin".
std::string profitProductCaption(const json& line);
// The width of one figure tile across `width`: three a row from 900, two from 520, else one.
double profitTileWidth(double width);
// A failure's text with its first "Exception: " removed.
std::string failureText(std::string message);

// What the profit-and-loss request has come to.
struct ProfitLossState {
  enum class Phase { running, failed, answered };
  Phase phase = Phase::running;
  std::string failure = {};
  json answer = json::object();
  static ProfitLossState running() { return {}; }
  static ProfitLossState failed(std::string message) { return {Phase::failed, std::move(message), json::object()}; }
  static ProfitLossState answered(json answer) { return {Phase::answered, {}, std::move(answer)}; }
};

// ---- the views

// The card frame of every block: full width, rounded corners and a thin border, with an optional title
// row (icon in the accent colour, then the title on one line).
struct _Panel {
  ui::Key key = {};
  ui::Node child = {};
  std::string title = {};
  std::string icon = {};
  ui::EdgeInsets padding = ui::EdgeInsets::all(16);
  std::optional<ui::Color> background = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A lightly tinted box with a large muted icon, a bold title and a message.
struct _EmptyBlock {
  ui::Key key = {};
  std::string icon = {};
  std::string title = {};
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _Metric {
  std::string label;
  std::string value;
  std::string icon;
  ui::Color color;
  std::string caption;
};

struct _MetricCard {
  ui::Key key = {};
  _Metric metric = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _BreakdownRow {
  ui::Key key = {};
  BreakdownItem item = {};
  double total = 0;
  ui::Color color = {};
  std::function<std::string(double)> valueFormatter = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct _StatusChip {
  ui::Key key = {};
  std::string status = {};
  ui::Node build(ui::BuildContext& context) const;
};

using ReportPtr = std::shared_ptr<const SalesReport>;

struct _ProfitLossPanel {
  ui::Key key = "sales-profit-loss";
  ProfitLossState state = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A block drawn from the report, under its own key; each block's build is its own.
template <const char* DefaultKey>
struct _ReportPanel {
  ui::Key key = DefaultKey;
  ReportPtr report = {};
  ui::Node build(ui::BuildContext& context) const;
};

inline constexpr char kTrendPanelKey[] = "sales-trend";
inline constexpr char kPaymentPanelKey[] = "sales-payments";
inline constexpr char kProductPerformancePanelKey[] = "sales-products";
inline constexpr char kOrdersPanelKey[] = "sales-orders";
inline constexpr char kCashierPanelKey[] = "sales-cashiers";
inline constexpr char kCustomerPanelKey[] = "sales-customers";
inline constexpr char kStatusPanelKey[] = "sales-details";

using _TrendPanel = _ReportPanel<kTrendPanelKey>;
using _PaymentPanel = _ReportPanel<kPaymentPanelKey>;
using _ProductPerformancePanel = _ReportPanel<kProductPerformancePanelKey>;
using _OrdersPanel = _ReportPanel<kOrdersPanelKey>;
using _CashierPanel = _ReportPanel<kCashierPanelKey>;
using _CustomerPanel = _ReportPanel<kCustomerPanelKey>;
using _StatusPanel = _ReportPanel<kStatusPanelKey>;  // nothing at all without statuses and without tax
template <> ui::Node _TrendPanel::build(ui::BuildContext& context) const;
template <> ui::Node _PaymentPanel::build(ui::BuildContext& context) const;
template <> ui::Node _ProductPerformancePanel::build(ui::BuildContext& context) const;
template <> ui::Node _OrdersPanel::build(ui::BuildContext& context) const;
template <> ui::Node _CashierPanel::build(ui::BuildContext& context) const;
template <> ui::Node _CustomerPanel::build(ui::BuildContext& context) const;
template <> ui::Node _StatusPanel::build(ui::BuildContext& context) const;

}  // namespace sales_report
