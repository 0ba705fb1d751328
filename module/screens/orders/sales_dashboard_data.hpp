#pragma once
// The sales hub's figures: the server's answer for one period read into one record, whatever is missing or
// malformed in it, and the small texts the hub's cards share. The same reader takes the older answer the
// device builds from its own orders when it is offline (today and the last seven days, no comparison).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "providers/modules/sales_provider.hpp"

// The hub's periods in the order of its chips: the key the server reads and the chip's label.
struct SalesDashboardPeriod {
  const char* key;
  const char* label;
};
const std::vector<SalesDashboardPeriod>& salesDashboardPeriods();

struct _Summary {
  double revenue = 0;
  std::int64_t orders = 0;
  double averageOrderValue = 0;
  double itemsSold = 0;
  std::int64_t customers = 0;

  static _Summary from(const nlohmann::json& map);
};

struct _TrendPoint {
  std::string label;
  double revenue = 0;
  std::int64_t orders = 0;
};

struct _RankRow {
  std::string name;
  std::string detail;
  double amount = 0;
};

struct _DashboardData {
  std::string periodLabel = "Today";
  std::optional<Timestamp> startDate;
  std::optional<Timestamp> endDate;
  std::optional<Timestamp> previousStartDate;
  std::optional<Timestamp> previousEndDate;
  _Summary summary;
  std::optional<_Summary> previous;
  std::string trendGranularity = "day";
  std::vector<_TrendPoint> trend;
  std::vector<_RankRow> topProducts;
  std::vector<_RankRow> topCustomers;
  std::vector<_RankRow> paymentMethods;
  std::int64_t openOrders = 0;
  std::int64_t overdueInvoices = 0;
  double amountOwed = 0;
  // Built on the device from its own orders while offline: the figures are today's and the last seven
  // days', whichever period was asked for, and there is nothing to compare with.
  bool offline = false;

  std::string rangeText() const;
  std::string previousRangeText() const;

  // Never fails: missing or malformed values read as zero, empty or none.
  static _DashboardData from(const nlohmann::json& answer);
};

// Tolerant readers of one answer value.
namespace sales_dashboard {
std::int64_t _asInt(const nlohmann::json& value);
double _asDouble(const nlohmann::json& value);
nlohmann::json _asMap(const nlohmann::json& value);
nlohmann::json _asList(const nlohmann::json& value);
}  // namespace sales_dashboard

// "" when either is missing; "Tue 3 Mar 2026" for one day; "1 Mar – 31 Mar 2026" within a year, else
// "15 Dec 2025 – 14 Jan 2026" (local dates, US English).
std::string _rangeText(const std::optional<Timestamp>& start, const std::optional<Timestamp>& end);
// "mobile_money" gives "Mobile Money"; a blank key "Other".
std::string _paymentLabel(const std::string& method);
// Two decimals without trailing zeros: 3, 2.5, 2.25.
std::string _formatQty(double quantity);

// The change badge of a headline figure against the comparison period's.
enum class ChangeTone { muted, up, down };
struct ChangeFace {
  std::string text;
  ChangeTone tone = ChangeTone::muted;
};
ChangeFace changeFace(double current, const std::optional<double>& previous);

// Every how many bars of a trend of `count` points a label goes under the bar.
int trendLabelStep(std::size_t count);
