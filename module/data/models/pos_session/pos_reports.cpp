/*
 * Reduces a period's cash sessions and the server's sales report to one bundle.
 * `PosReportsBundle::from` sorts its own copy of the sessions, sums them in a single pass that
 * also feeds the cashier and register groups, and then lets figures found in the report replace
 * the matching sums. Rankings, refunds, discounts, variance and the status counts come from the
 * sessions alone, so they need not add up to the replaced totals.
 */
#include "data/models/pos_session/pos_reports.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

using json = nlohmann::json;

std::optional<double> readFigure(const json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return json_value::number(*found);
}

// Groups by key, in the order their keys were first met.
class Groups {
 public:
  void add(const std::string& key, const POSSession& session) {
    // The size before the push is the slot the new group will take: the third distinct key gets 2.
    // For a known key `try_emplace` changes nothing and returns the stored slot.
    auto [found, added] = index_.try_emplace(key, groups_.size());
    if (added) groups_.push_back(MutableGroup{.totals = {.name = key}});
    groups_[found->second].add(session);
  }
  // Highest sales first; equal sales keep the order of first meeting.
  std::vector<GroupReport> sorted() const {
    std::vector<GroupReport> reports;
    reports.reserve(groups_.size());
    for (const MutableGroup& group : groups_) reports.push_back(group.toReport());
    std::stable_sort(reports.begin(), reports.end(),
                     [](const GroupReport& a, const GroupReport& b) { return a.sales > b.sales; });
    return reports;
  }

 private:
  // Groups are only appended, never reordered, so the positions kept in `index_` stay valid;
  // `sorted` orders a separate list of reports.
  std::vector<MutableGroup> groups_;
  std::map<std::string, std::size_t> index_;
};

}  // namespace

PosReportPeriod PosReportPeriod::lastDays(Date today, int days) {
  const std::chrono::sys_days end{today};
  // Both ends count, hence the minus one: 7 days ending on 10 March start on 4 March. The `max`
  // keeps 0 or a negative count from putting the start after the end.
  return {.start = Date{end - std::chrono::days(std::max(days - 1, 0))}, .end = today};
}

Date reportPeriodFirstDay() { return Date{std::chrono::year{2020}, std::chrono::January, std::chrono::day{1}}; }

Date reportPeriodLastDay(Date today) { return Date{std::chrono::sys_days{today} + std::chrono::days(365)}; }

void MutableGroup::add(const POSSession& session) {
  ++totals.sessionCount;
  totals.orderCount += session.orderCount;
  totals.sales += session.netSales;
  // Variances are summed with their sign, so a session 5 short and one 5 over leave the group at 0
  // although both are flagged.
  totals.variance += session.variance.value_or(0);
}

GroupReport MutableGroup::toReport() const { return totals; }

// The sign does not matter: -0.01 is flagged, 0.004 is not. The threshold also keeps tiny
// floating-point remainders from flagging a balanced drawer.
bool isFlaggedVariance(const std::optional<double>& variance) { return std::abs(variance.value_or(0)) >= 0.01; }

std::optional<double> numFromReport(const json& report, const char* key) { return readFigure(report, key); }

std::optional<double> paymentFromReport(const json& report, const char* key) {
  if (!report.is_object()) return std::nullopt;
  const auto breakdown = report.find("payment_breakdown");
  if (breakdown == report.end()) return std::nullopt;
  return readFigure(*breakdown, key);
}

PosReportsBundle PosReportsBundle::from(const std::vector<POSSession>& sessions, const json& report, bool partial) {
  PosReportsBundle bundle;
  bundle.partial = partial;
  bundle.sessions = sessions;
  // Sorting comes before the loop because the loop's order carries on: flagged sessions come out
  // newest first, and groups with equal sales rank by their most recently opened session.
  std::stable_sort(bundle.sessions.begin(), bundle.sessions.end(),
                   [](const POSSession& a, const POSSession& b) { return a.openedAt > b.openedAt; });

  // The server's "total_sales" is a gross figure; when it is absent the total is the sum of the sessions'
  // gross sales, so the figure never mixes gross and net. The rankings rank by net sales.
  double grossSales = 0;
  Groups cashiers;
  Groups registers;
  for (const POSSession& session : bundle.sessions) {
    grossSales += session.totalSales;
    bundle.cashSales += session.totalCashSales;
    bundle.cardSales += session.totalCardSales;
    bundle.mobileMoneySales += session.totalMobileMoneySales;
    bundle.otherSales += session.totalOtherSales;
    bundle.refundAmount += session.totalRefunds;
    bundle.discountAmount += session.totalDiscounts;
    bundle.totalVariance += session.variance.value_or(0);
    bundle.orderCount += session.orderCount;
    bundle.refundCount += session.refundCount;
    bundle.voidCount += session.voidCount;
    // A session in another status, such as "closing", adds to neither count, so the two can sum to
    // less than the number of sessions.
    if (session.status == "open" || session.status == "paused") ++bundle.openCount;
    if (session.status == "closed") ++bundle.closedCount;

    std::string cashier = trimText(session.openedByName);
    if (cashier.empty()) cashier = "Unknown cashier";
    cashiers.add(cashier, session);
    std::string registerKey = trimText(session.registerName);
    // Grouping goes by trimmed text, so " Till " and "Till" share a line. The id in the substitute
    // name keeps unnamed registers apart, as "Register 4" and "Register 7".
    if (registerKey.empty()) registerKey = "Register " + std::to_string(session.registerId);
    registers.add(registerKey, session);

    if (isFlaggedVariance(session.variance)) bundle.flaggedSessions.push_back(session);
  }
  bundle.cashierGroups = cashiers.sorted();
  bundle.registerGroups = registers.sorted();

  // A reported 0 is still a figure and wins over the sum; only an absent or unreadable one falls
  // back.
  bundle.totalSales = numFromReport(report, "total_sales").value_or(grossSales);
  // Each payment kind is replaced on its own: a breakdown holding only "cash" leaves the card,
  // mobile money and other sums as they are.
  if (auto cash = paymentFromReport(report, "cash")) bundle.cashSales = *cash;
  if (auto card = paymentFromReport(report, "card")) bundle.cardSales = *card;
  if (auto mobile = paymentFromReport(report, "mobile_money")) bundle.mobileMoneySales = *mobile;
  if (auto other = paymentFromReport(report, "other")) bundle.otherSales = *other;
  if (auto orders = numFromReport(report, "total_orders")) bundle.orderCount = std::llround(*orders);
  return bundle;
}
