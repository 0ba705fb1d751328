#pragma once
// The "Wages" tab of the payroll page: wage entries by stage ("To approve" first), ticked in bulk and
// approved or paid outside payroll, a draft sent for approval from its row. One action runs at a time (a
// second press while one runs is ignored); each payment goes under one idempotency key; a call the server
// completes without confirming it reloads the list and says that the outcome is not known.
//
//   CountedTab{.label = "Wages", .icon = "work_history", .body = ui::view<WageEntriesTab>()}

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/staff/staff_pay_records.hpp"
#include "ui/consumer_view.hpp"

struct WagePayment;

// The stage chips, (key, label) in order.
const std::vector<std::pair<std::string, std::string>>& wageStageFilters();
// Whether `entry` shows under the stage `filter`; a key outside the chips shows every entry.
bool wageEntryShown(const StaffWageEntry& entry, std::string_view filter);
// Drafts, submitted and approved entries can be ticked.
bool wageEntryActionable(const StaffWageEntry& entry);

// What the ticked entries among those shown allow: approving the pending ones, paying the approved ones.
struct WageSelection {
  std::vector<std::int64_t> pending = {};
  std::vector<std::int64_t> approved = {};
  bool operator==(const WageSelection&) const = default;
};
WageSelection wageSelection(const std::vector<StaffWageEntry>& shown, const std::set<std::int64_t>& selected);

// The row's detail: staff name, work date, type and measures, the non-empty ones joined by " - ".
std::string wageEntryDetail(const StaffWageEntry& entry);

class WageEntriesTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node listView(ui::BuildContext& context, const std::vector<StaffWageEntry>& entries);
  ui::Node row(ui::BuildContext& context, const StaffWageEntry& entry);
  // The busy flag, the call, then (when the tab is still shown) the refresh and the message; a call that
  // answers false reloads and says its outcome is unknown. Completes with the text of a call that did not go
  // through (none once it did); `inDialog`: that text is left for the dialog that sent it to say.
  async::Task<std::optional<std::string>> _run(async::Task<bool> call, std::string success, bool inDialog = false);
  async::Task<void> _submit(std::int64_t id);
  async::Task<void> _approve(std::vector<std::int64_t> ids);
  async::Task<void> _pay(std::vector<std::int64_t> ids);
  // The payment of `ids` sent from its open dialog: none once recorded, else the text the dialog says.
  async::Task<std::optional<std::string>> _payWith(std::vector<std::int64_t> ids, WagePayment payment);

  std::string filter_ = "open";
  std::set<std::int64_t> selected_;
  bool busy_ = false;
  // One key per payment, kept over retries of the same payment.
  WriteKey payKey_{"wage-payment"};
};
