#pragma once
// The sales report at "/reports/sales-detail": the sales of a period (today, yesterday, the last seven days,
// this month or a picked range, in local calendar days), grouped by day, week or month from the range's
// length, with the server's profit-and-loss answer for the same period. Both answers are cached per request
// while the app runs; the search text, payment method and status narrow the figures on the device from the
// orders the answer lists, without asking the server again. The report as shown is what the export writes.
//
//   ui::view<SalesReportScreen>(SalesReportScreenProps{.backRoute = "/reports"})

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "screens/reports/sales_report_model.hpp"
#include "screens/reports/sales_report_panels.hpp"
#include "state/providers.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace sales_report {

class SalesReportExport;

inline std::size_t hashValue(const SalesReportRequest& request) { return request.hashValue(); }

// The two server answers of a request, kept while the app runs and loaded again for another business.
extern const state::FutureProviderFamily<json, SalesReportRequest> _salesReportProvider;
extern const state::FutureProviderFamily<json, SalesReportRequest> _profitLossReportProvider;

enum class _ReportPreset { today, yesterday, sevenDays, month, custom };

struct WallRange {
  WallTime start{};
  WallTime end{};
  bool operator==(const WallRange&) const = default;
};

// The preset's range at `now` (local wall-clock time), stepping back whole calendar days: today is now to
// now, yesterday the same time a calendar day earlier, seven days from six calendar days back, the month
// from midnight of its first day; a custom preset without a picked range is the seven days.
WallRange _selectedRange(_ReportPreset preset, const std::optional<WallRange>& custom, WallTime now);
// Midnight of the range's first day to the end of its last, with the grouping.
SalesReportRequest _requestFor(const WallRange& range, std::string groupBy);
// The local wall-clock time of the loop's clock.
WallTime wallNow();
// The instant of a request's day (local midnight), as the repository takes it.
Timestamp requestInstant(WallTime day);

struct _ReportFilterState {
  _ReportPreset preset = _ReportPreset::sevenDays;
  std::string search = {};
  std::string paymentFilter = "all";
  std::string statusFilter = "all";
};
bool _hasActiveFilters(const _ReportFilterState& filters);

// When `shown` is narrowed from `full` and the server counted more orders than its answer lists: the
// number of listed orders every figure of `shown` comes from.
std::optional<std::size_t> _listedOrdersBehind(const SalesReport& full, const SalesReport& shown);
// The four summary figures: revenue, orders, average order and items sold; with `listedOrders` each caption
// says the figures come from that many listed orders.
std::vector<_Metric> _summaryMetrics(const SalesReport& shown, std::optional<std::size_t> listedOrders = {});
// "Today", "Yesterday", "7 days", "Month", and the custom tab's "Custom range" or the picked dates.
std::string _presetLabel(_ReportPreset preset, const std::optional<WallRange>& custom, bool selected);

}  // namespace sales_report

struct SalesReportScreenProps {
  std::string backRoute = "/reports";
};

class SalesReportScreen final : public ui::ConsumerStatefulViewOf<SalesReportScreenProps> {
 public:
  SalesReportScreen();
  ~SalesReportScreen() override;
  ui::Node build(ui::BuildContext& context) override;

  // The state's operations, public for the tests.
  sales_report::SalesReportRequest _request() const;
  sales_report::WallRange _selectedRange() const;
  bool _hasActiveFilters() const;
  void _choosePreset(sales_report::_ReportPreset preset);
  void _clearReportFilters();
  async::Task<void> _pickCustomRange();
  async::Task<void> _refresh();
  void _goBack();

  sales_report::_ReportPreset preset() const { return _preset; }
  const std::string& groupBy() const { return _groupBy; }
  const std::optional<sales_report::WallRange>& customRange() const { return _customRange; }

 protected:
  void initState() override;

 private:
  ui::Node reportPage(ui::BuildContext& context, const sales_report::json& answer, const sales_report::SalesReportRequest& request,
                      const sales_report::ProfitLossState& profitLoss);
  ui::Node controls(ui::BuildContext& context, const std::vector<std::string>& payments, const std::vector<std::string>& statuses);
  ui::Node header(ui::BuildContext& context, const std::shared_ptr<const sales_report::SalesReport>& shown);
  ui::Node errorView(ui::BuildContext& context, const std::string& message);
  ui::Node skeleton(ui::BuildContext& context);

  sales_report::_ReportPreset _preset = sales_report::_ReportPreset::sevenDays;
  std::optional<sales_report::WallRange> _customRange;
  std::string _groupBy = "day";
  std::string _search;
  std::string _paymentFilter = "all";
  std::string _statusFilter = "all";
  ui::TextController _searchController;
  std::unique_ptr<sales_report::SalesReportExport> exporter_;
};
