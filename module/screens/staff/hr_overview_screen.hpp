#pragma once
// The HR landing page at "/staff/overview": head counts, what waits for a decision, the latest pay run, six
// months of payroll cost and the spread of staff over departments, with shortcuts into the staff, leave,
// attendance, shift and payroll pages. Every figure comes from the server's HR overview; the page computes
// only what it draws.

#include <string>
#include <vector>

#include "data/models/staff/staff_pay_records.hpp"
#include "ui/consumer_view.hpp"

// One of the six "Needs your attention" rows.
struct HrAttentionRow {
  std::string title;
  std::int64_t count = 0;
  std::string route;
  bool operator==(const HrAttentionRow&) const = default;
};
std::vector<HrAttentionRow> hrAttentionRows(const HrOverview& overview);

// The first tile's hint: "<n> departments" while nobody joined this month, else "<n> joined this month".
std::string hrActiveStaffHint(const HrOverview& overview);

// Bar heights of the payroll trend: gross × 110 / the largest gross (0 when the largest is 0); empty when
// no point has a gross above 0.
std::vector<double> hrTrendBarHeights(const std::vector<PayrollTrendPoint>& points);

// The share of one department bar: count / (active + on leave), the total being 1 when that is below 1;
// at most 1.
double hrDepartmentShare(const HrOverview& overview, std::int64_t count);

class HrOverviewScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node overviewBody(ui::BuildContext& context, const HrOverview& overview);
  void openPayRun(std::int64_t id);
};
