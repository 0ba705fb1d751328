#pragma once
// The "Pay runs" tab of the payroll page: four headline figures over the whole list, the status filter
// chips, and one card per pay run that passes the filter; a card opens the pay run's page. The card and the
// pay run's path are shared with the HR overview and the payroll dialogs.
//
//   router->push(payRunRoute(run.id));
//   PayRunCard{.run = latest, .onTap = [=] { open(latest.id); }}

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/models/staff/payroll.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// "/staff/payroll/runs/42" for the pay run 42.
std::string payRunRoute(std::int64_t id);

// The (value, label) filters of the tab, in the order of their chips.
const std::vector<std::pair<std::string, std::string>>& payRunFilters();
// Whether `run` is shown under `filter` ("all", "open", "approved", "paid", "cancelled").
bool payRunPassesFilter(const PayRun& run, std::string_view filter);

// The headline figures, over every pay run whatever the filter.
struct PayRunFigures {
  double latestNet = 0;       // the first run in list order not cancelled (the first run when all are)
  std::string latestName = {};
  double paidInYear = 0;      // net of the paid runs whose period ended in `year` (local calendar)
  int awaitingApproval = 0;   // status "pending"
  int approvedNotPaid = 0;    // status "approved"

  bool operator==(const PayRunFigures&) const = default;
};
PayRunFigures payRunFigures(const std::vector<PayRun>& runs, int year);

// Whether a pay-run card `width` wide is drawn on one line.
inline bool payRunCardOneLine(double width) { return width > 760; }

// The card of one pay run: icon, name, reference, period and pay day, the three figures and the status
// chip; one line above 760 wide, else two. Without `onTap` it does not react to taps.
struct PayRunCard {
  ui::Key key = {};
  PayRun run = {};
  std::function<void()> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};

class PayRunsTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node listView(ui::BuildContext& context, const std::vector<PayRun>& runs, bool more);
  void open(std::int64_t id);

  std::string filter_ = "all";
};
