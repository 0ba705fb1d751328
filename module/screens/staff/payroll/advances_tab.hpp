#pragma once
// Salary advances and staff loans: the "Advances & loans" tab of the payroll page (every employee) and of
// an employee's page (`staffId`, with its own "Advance or loan" button), and the card each advance shows
// as. The tab shows three figures over every advance it loaded, the stage chips (starting at "To review")
// and one card per advance of the chosen stage, with the actions of its stage. Every action goes through
// one runner that ignores a second press while one runs; after a success every payroll value reloads.
//
//   ui::view<AdvancesTab>(AdvancesTabProps{.staffId = member.id})

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/staff/staff_pay_records.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "ui/consumer_view.hpp"

// The stage chips, (key, label) in order.
const std::vector<std::pair<std::string, std::string>>& advanceFilters();
// Whether `advance` shows under the stage `filter`; a key outside the chips shows every advance.
bool advanceMatches(const SalaryAdvance& advance, std::string_view filter);

// The chip that shows an advance of `status`: `current` when it does, else the first that does.
std::string advanceStageFilter(const std::string& status, const std::string& current);

struct AdvanceFigures {
  int toReview = 0;   // requested or approved
  int active = 0;
  double toRecover = 0;  // balances of the active ones
  double perPayRun = 0;  // instalments of the active ones
};
AdvanceFigures advanceFigures(const std::vector<SalaryAdvance>& advances);

struct AdvanceRights {
  bool manage = false;   // payroll preparation
  bool approve = false;  // payroll approval
};

enum class AdvanceFlow { approve, payOut, decline, changeInstallment, cancel };

struct AdvanceActionItem {
  AdvanceFlow flow = AdvanceFlow::approve;
  std::string label;
  std::string icon;
  bool primary = false;
  bool destructive = false;
  bool enabled = false;  // the right is held and no action runs
  bool operator==(const AdvanceActionItem&) const = default;
};
// The actions of the advance's stage, each shown; disabled without its right or while `busy`.
std::vector<AdvanceActionItem> advanceActions(const SalaryAdvance& advance, AdvanceRights rights, bool busy);

// The pay-out dialog's message: the amount, who gets it and what comes off which payslips.
std::string advancePayOutMessage(const SalaryAdvance& advance);

// The status pill's colour key: "requested" takes that of "pending".
std::string advanceChipStatus(const std::string& status);

struct AdvanceCard {
  ui::Key key = {};
  SalaryAdvance advance = {};
  std::vector<ui::BarAction> actions = {};
  bool showStaffName = true;
  ui::Node build(ui::BuildContext& context) const;
};

struct AdvancesTabProps {
  std::optional<std::int64_t> staffId = {};
  bool operator==(const AdvancesTabProps&) const = default;
};

class AdvancesTab final : public ui::ConsumerStatefulViewOf<AdvancesTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }

 private:
  using Request = std::function<async::Task<void>()>;

  ui::Node listView(ui::BuildContext& context, const std::vector<SalaryAdvance>& advances, AdvanceRights rights);
  void perform(const SalaryAdvance& advance, AdvanceFlow flow);
  // Runs one step (a second press while one runs starts nothing): none once taken, else why not, shown in the
  // tab's bar unless a dialog sent it (the dialog says it).
  async::Task<std::optional<std::string>> _run(Request request, std::string success, bool inDialog = false);
  async::Task<void> _payOut(SalaryAdvance advance);
  async::Task<void> _decline(SalaryAdvance advance);
  async::Task<void> _changeInstallment(SalaryAdvance advance);
  async::Task<void> _cancel(SalaryAdvance advance);
  async::Task<void> _askText(std::string title, std::string label, SaveOf<std::string> send);

  std::string filter_ = "review";
  std::optional<int> recordedSeen_;  // the serial of the recorded advance the chip last turned to
  bool busy_ = false;
  // One key per pay-out, kept over retries of the same payment.
  WriteKey payOutKey_{"advance-pay-out"};
};
