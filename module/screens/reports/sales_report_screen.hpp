#pragma once
// The sales report at "/reports/sales-detail": the sales of a period (today, yesterday, the last seven days,
// this month or a picked range, in local calendar days), grouped by day, week or month from the range's
// length, with the server's profit-and-loss answer for the same period. Both answers are cached per request
// while the app runs; the search text, payment method and status narrow the figures on the device from the
// orders the answer lists, without asking the server again. The report as shown is what the export writes.
// A large answer is made into its report, and narrowed at each filter change, on the screen's own worker:
// the page keeps showing the last report made until the newest filters' one is back, and a report made for
// filters that have changed since is dropped.
//
//   ui::view<SalesReportScreen>(SalesReportScreenProps{.backRoute = "/reports"})

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/worker.hpp"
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

// The two server answers of a request, kept while the app runs and loaded again for another business. The
// sales answer is shared: the worker that makes its report reads it.
extern const state::FutureProviderFamily<std::shared_ptr<const json>, SalesReportRequest> _salesReportProvider;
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
  // The search text the report on the page was narrowed by.
  const std::string& shownSearch() const { return madeFilters_.search; }

 protected:
  void initState() override;

 private:
  // The report of an answer narrowed by a set of filters.
  struct ReportFilters {
    std::string payment;
    std::string search;
    std::string status;
    bool operator==(const ReportFilters&) const = default;
  };
  struct MadeReport {
    std::shared_ptr<const sales_report::SalesReport> full;
    std::shared_ptr<const sales_report::SalesReport> shown;
    // The full report's payment methods and statuses for the filter fields, found where the report is made.
    std::vector<std::string> payments;
    std::vector<std::string> statuses;
  };

  ui::Node reportPage(ui::BuildContext& context, const std::shared_ptr<const sales_report::json>& answer,
                      const sales_report::SalesReportRequest& request, const sales_report::ProfitLossState& profitLoss);
  // Makes `made_` current for the answer, request and filters: at once for a small answer, else on the
  // worker (the page shows what `made_` holds meanwhile).
  void makeReport(const std::shared_ptr<const sales_report::json>& answer, const sales_report::SalesReportRequest& request);
  async::Task<void> makeReportOnWorker(std::shared_ptr<const sales_report::json> answer, sales_report::SalesReportRequest request,
                                       ReportFilters filters, int generation);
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

  // The answer, request and filters `made_` was made for, and those of the newest report asked for.
  std::shared_ptr<const sales_report::json> madeAnswer_;
  sales_report::SalesReportRequest madeRequest_;
  ReportFilters madeFilters_;
  MadeReport made_;
  std::shared_ptr<const sales_report::json> wantedAnswer_;
  sales_report::SalesReportRequest wantedRequest_;
  ReportFilters wantedFilters_;
  // Counts the reports asked of the worker; one made for an older count is dropped. Shared with the jobs,
  // which skip their work when a newer one is already asked for.
  std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
  // The whole report the worker made last, touched on the worker's thread only.
  struct MadeOnWorker {
    std::shared_ptr<const sales_report::json> answer;
    sales_report::SalesReportRequest request;
    std::shared_ptr<const sales_report::SalesReport> full;
  };
  std::shared_ptr<MadeOnWorker> madeOnWorker_;
  std::shared_ptr<async::Worker> maker_;
};
