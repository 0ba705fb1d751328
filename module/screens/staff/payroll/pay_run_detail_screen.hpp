#pragma once
// The page of one pay run at "/staff/payroll/runs/<id>": the header card (period, details, status, the
// progress from draft to paid, the auto-approval note, the actions of its status), four figures, and the
// "Payslips" and "Summary" tabs. Every server action but the rename goes through one runner: busy, the
// request, a reload of the payroll values, then the problems the server reported for single employees or
// the success text; a failure shows its text and keeps the page as it was.
//
//   ui::view<PayRunDetailScreen>(PayRunDetailProps{.id = 7})

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/staff/payroll.hpp"
#include "screens/staff/payroll/pay_run_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scrollbar.hpp"

struct PayRunDetailProps {
  std::int64_t id = 0;
  bool operator==(const PayRunDetailProps&) const = default;
};

class PayRunDetailScreen final : public ui::ConsumerStatefulViewOf<PayRunDetailProps> {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }

 private:
  using Request = std::function<async::Task<PayRunActionResult>()>;

  ui::Node loaded(ui::BuildContext& context, const PayRun& run, PayRunRights rights);
  ui::Node headerCard(ui::BuildContext& context, const PayRun& run, PayRunRights rights);
  ui::Nodes payslipsTab(ui::BuildContext& context, const PayRun& run, PayRunRights rights);
  ui::Node summaryTab(ui::BuildContext& context, const PayRun& run);
  void perform(const PayRun& run, PayRunAction action);

  // The runner: `success` none takes the server's message.
  async::Task<void> _run(Request request, std::optional<std::string> success);
  // Tells how a change of run `id` failed (that it may have been done when its outcome is not known), and
  // reads the run again when the failure leaves the shown run stale (`payRunFailureRead`).
  void _showFailure(const std::exception_ptr& failure, std::int64_t id);
  async::Task<void> _confirmThenRun(std::string title, std::string message, std::string confirm, bool destructive,
                                    Request request, std::string success);
  async::Task<void> _addEmployees(PayRun run);
  async::Task<void> _rename(PayRun run);
  async::Task<void> _recordPayment(PayRun run);
  async::Task<void> _reloaded();

  bool busy_ = false;
  std::string search_;  // trimmed and lower-cased
  ui::TextController searchField_;
  ui::TabController tabs_{2};
  int tabListener_ = -1;
  // One key for the payment of this run, kept over retries of the same payment.
  WriteKey paymentKey_{"pay-run-payment"};
};
