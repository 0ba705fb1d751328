#pragma once
// The commissions page at "/staff/commissions": the staff's sales commissions as the server holds them,
// searchable and filtered by status, with "Approve" on a pending one and "Mark paid" on an approved one.
// A commission's action ignores a second press while it runs, and each payment goes under one key.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/staff/hr_records.hpp"
#include "ui/consumer_view.hpp"

struct WagePayment;

// "Amount 1250.00 - Rate 2.50% - Paid via Mobile Money - <reference> - <created at>", the parts set.
std::string commissionSubtitle(const StaffCommission& commission);

class CommissionsScreen final : public ui::ConsumerStatefulView {
 public:
  CommissionsScreen();
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node tile(ui::BuildContext& context, const StaffCommission& commission);
  async::Task<void> _approve(std::int64_t id);
  async::Task<void> _markPaid(std::int64_t id);
  // The payment of commission `id` sent from its open dialog: none once paid, else the text the dialog says.
  async::Task<std::optional<std::string>> _payWith(std::int64_t id, WagePayment payment);

  std::set<std::int64_t> busy_;  // commissions whose action runs
  DecisionKeys payKeys_;  // one key per commission's payment
};
