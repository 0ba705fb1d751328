#pragma once
// The payroll page at "/staff/payroll": a tabbed staff page opened on the tab named by the address's `tab`
// (compared exactly; an unknown name opens "Pay runs"), with a refresh action and, for a user who may
// prepare payroll, the floating button of the tab shown.
//
//   ui::view<PayrollScreen>(PayrollScreenProps{.tab = "runs"})

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/staff/payroll/wage_dialog.hpp"
#include "ui/consumer_view.hpp"

// The names of the page's tabs in the address, in the order they are shown.
const std::vector<std::string_view>& payrollTabNames();
// The position of `tab` among `names`; 0 without one or for a name outside the list.
int payrollTabIndex(const std::optional<std::string>& tab, const std::vector<std::string_view>& names = payrollTabNames());

struct PayrollScreenProps {
  std::optional<std::string> tab = {};
  bool operator==(const PayrollScreenProps&) const = default;
};

class PayrollScreen final : public ui::ConsumerStatefulViewOf<PayrollScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  // The wage entry being recorded: its key, kept over retries of the same entry, and what was typed.
  std::shared_ptr<WageDraft> wageDraft_ = std::make_shared<WageDraft>();
};
