#pragma once
// The point-of-sale reports at "/pos/reports" and "/reports/pos": for a period of whole days (today, the
// last 7 or 30 days, or a picked range) the headline figures, the cashier and register rankings, the
// payment split, refunds, voids and discounts, the period's sessions and those whose drawer did not
// balance. Every load reads the server afresh; only the newest load reaches the screen, and the previous
// report stays on screen while a new one loads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/pos_session/pos_reports.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "ui/consumer_view.hpp"

// "Balanced" below 0.01 either way, else the signed full money form ("+MK 3.00", "-MK 12.50").
std::string _varianceLabel(double variance);
// "10 Dec 2026 - 16 Dec 2026".
std::string reportPeriodText(const PosReportPeriod& period);

// Reads the period's sessions (every page) and then its sales report; a failed report read leaves the
// bundle to the sessions alone, a failed sessions read fails the load.
async::Task<PosReportsBundle> loadPosReportsBundle(std::shared_ptr<POSSessionRepository> repository, PosReportPeriod period);

class PosReportsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Starts a new load of the current period; completes when that load has.
  async::Task<void> _reload();
  void _setPreset(int days);
  async::Task<void> _pickCustomRange();

  const std::optional<PosReportPeriod>& range() const { return _range; }
  bool loading() const { return loading_; }

 protected:
  void initState() override;

 private:
  std::optional<PosReportPeriod> _range;
  int generation_ = 0;
  bool loading_ = false;
  std::optional<PosReportsBundle> bundle_;
  std::optional<std::string> error_;
};
