#pragma once
// The customer report at "/reports/customers", computed on the device from every customer of the business
// (read page by page with the report's own query: no search, active and inactive alike) and the loyalty
// figures the server computes: summary cards, the loyalty programme, the customers by type and by tier,
// the top ten by spending and the five most recent. The period of the last purchase and "loyalty members
// only" narrow it; the export saves the listed customers as a spreadsheet or a PDF.
//
//   ui::view<CustomerReportScreen>()

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/customers/customer.hpp"
#include "data/repositories/customer_repository.hpp"
#include "state/providers.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

namespace customer_report {

// Pages of this many customers are read until a shorter one; at most kMaxPages of them.
inline constexpr int kPageSize = 20;
inline constexpr int kMaxPages = 500;

// Every customer of the business, in the server's order, read page by page without search or filters.
async::Task<std::vector<CustomerListItem>> loadReportCustomers(std::shared_ptr<CustomerRepository> repository);
// The report's customers, loaded again for another business and dropped when no report shows them.
extern const state::FutureProvider<std::vector<CustomerListItem>> customerReportCustomersProvider;

// Loyalty points or spending above 0.
bool isLoyaltyMember(const CustomerListItem& customer);

// The first day of a last-purchase period ("today", "week" from Monday, "month", "year"); none for "all".
std::optional<Date> periodStart(std::string_view period, Date today);
// "All time", "Today", "This week", "This month", "This year".
std::string periodName(std::string_view period);

// The customers that stay, in their order: loyalty members only when asked, and with a period only those
// whose last purchase (local time) lies from the period's first day to the end of today.
std::vector<CustomerListItem> _filterCustomers(const std::vector<CustomerListItem>& customers, std::string_view period,
                                               bool loyaltyOnly, Timestamp now);

struct _ReportSummary {
  long long totalCustomers = 0;
  long long activeCustomers = 0;
  long long loyaltyMembers = 0;
  double revenue = 0;
  bool operator==(const _ReportSummary&) const = default;
};
_ReportSummary _calculateSummary(const std::vector<CustomerListItem>& customers);

struct _DistributionItem {
  std::string label;
  long long count = 0;
  ui::Color color;
};
// One entry per customer type present, the most customers first (ties in order of first appearance).
std::vector<_DistributionItem> _getDistribution(const std::vector<CustomerListItem>& customers);
// The label of a type in the distribution ("Regular", "VIP", ... "Other").
std::string _getTypeDisplay(CustomerType type);
ui::Color _distributionColor(CustomerType type);
// The colour of a type's chip in the tables and cards.
ui::Color _getTypeColor(CustomerType type);
ui::Color _getTierColor(std::string_view tier);

struct _TierCount {
  std::string tier;
  long long count = 0;
  // "Gold: 3 (30%)"; "No tier: 2 (20%)" for the customers without one.
  std::string text(long long total) const;
};
// "Bronze", "Silver", "Gold", "Platinum" and "Diamond" always, in that order; then any other tier text met,
// in order of first appearance (compared exactly).
std::vector<_TierCount> _tierCounts(const std::vector<CustomerListItem>& customers);

// The ten highest spenders, highest first (equal spending keeps the list's order).
std::vector<CustomerListItem> _getTopCustomers(const std::vector<CustomerListItem>& customers);

// The export's document: the listed customers with their lifetime spending and points.
nlohmann::ordered_json customerReportDocumentJson(const std::vector<CustomerListItem>& customers, Timestamp now);
// The applied filters the export prints, as (label, value) pairs.
std::vector<std::pair<std::string, std::string>> customerReportFilterLabels(std::string_view period, bool loyaltyOnly);

}  // namespace customer_report

class CustomerReportScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const std::string& period() const { return _period; }
  bool loyaltyOnly() const { return _loyaltyOnly; }
  void _setPeriod(std::string period);
  void _setLoyaltyOnly(bool on);
  async::Task<void> _showFilterDialog();
  async::Task<void> _refreshData();
  async::Task<void> _exportReport();

 private:
  ui::Node report(ui::BuildContext& context, const std::vector<CustomerListItem>& customers);

  std::string _period = "all";
  bool _loyaltyOnly = false;
};
