#pragma once
// Wage entries for variable work (hourly, daily, piece-rate or activity pay, an allowance, an adjustment):
// the "Record wage entry" dialog with its suggested rate and calculated amount, and the payment dialog of
// wage entries paid outside payroll. The rules are exported for the wages tab and for tests.
//
//   ui::spawnFor(*this, showRecordWageDialog(*this, wageDraft_), "record wage");
//   const bool paid = co_await showWagePaymentDialog(context(), "Pay 2 wage entries now", pay);

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/staff/staff_profile.hpp"
#include "ui/view.hpp"

struct WageType {
  std::string value;      // as sent in "wage_type"
  std::string unitLabel;  // written into the unit field when the type is chosen
};
// The six types in the order of the drop-down; each is shown as `codeTitle` of its value.
const std::vector<WageType>& wageTypes();
// A quantity's unit as a wage entry shows it: an offered unit counted ("1 task", "40 tasks"), one typed in
// unchanged, "unit(s)" without one.
std::string wageQuantityUnit(double quantity, const std::string& unitLabel);
// The unit label of `type`; "task" for a type outside the list.
std::string wageUnitLabel(std::string_view type);
// The member's own rate for `type` ("hourly", "daily", "piece_rate"); none for the other types and for a
// rate that is not above 0.
std::optional<double> wageDefaultRate(const StaffProfileListItem& member, std::string_view type);

// A figure typed in the wage form: trimmed, every "," removed; an empty text reads 0; none when the text is
// not a number of 0 or more.
std::optional<double> wageNumberOf(std::string_view typed);

struct WageFigureTexts {
  std::string quantity;
  std::string hours;
  std::string rate;
  std::string manual;
};

// The amount the dialog shows and sends, none while one of the figures does not read. A manual amount above
// 0 wins; otherwise the rate times the basis (the hours of an "hourly" entry when above 0, else the
// quantity; for other types the quantity when above 0, else the hours), 0 without a rate or a basis;
// rounded to the cent (`roundMoney`).
std::optional<double> wagePreview(std::string_view type, const WageFigureTexts& typed);

// What is chosen in "Record wage entry" besides the texts typed.
struct WageChoices {
  std::optional<std::string> staffId;
  Date workDate{};
  std::string type = "activity";
  bool submit = true;  // "Submit for approval immediately"
};

// What was typed into "Record wage entry", as it was typed.
struct WageTyped {
  WageChoices chosen;
  std::string activity;
  std::string description;
  std::string notes;
  std::string unit = "task";
  WageFigureTexts figures{.quantity = "1", .hours = {}, .rate = {}, .manual = {}};
};

// The wage entry its opener is recording: the key of its create (a retry of the same entry keeps it) and
// what was typed, kept until it is recorded.
struct WageDraft {
  WriteKey key{"wage-entry"};
  std::optional<WageTyped> typed;
};

// Opens "Record wage entry" over the business's active staff (nobody chosen, or what `draft` holds), which
// records the entry under the draft's key while it stays open and reloads the wage entries and the staff
// dashboard (also when the outcome is unknown). A refusal or an unknown outcome is said inside the dialog and
// keeps what was typed; it also stays in `draft` until it is recorded, so the dialog closed and opened again
// brings it back. The opener holds the draft; the dialog's send shares it.
async::Task<void> showRecordWageDialog(ui::StatefulView& opener, std::shared_ptr<WageDraft> draft);

struct WagePayment {
  std::string method = "cash";
  std::string reference;  // trimmed
  std::string notes;      // trimmed
  bool operator==(const WagePayment&) const = default;
};
// The payment methods of wage entries and commissions, as sent, in the order offered.
const std::vector<std::string>& wagePaymentMethods();
// "Payment method", "Payment reference" and "Notes" under `title`; "Mark paid" sends the payment through `pay`
// while the dialog stays open (held: Escape and a tap beside it do nothing meanwhile). Once `pay` went through
// the dialog closes with true; a refusal or an unknown outcome (the text `pay` completes with) is said inside
// it, keeping what was typed. False on "Cancel" or a tap outside.
async::Task<bool> showWagePaymentDialog(ui::BuildContext& context, std::string title,
                                        std::function<async::Task<std::optional<std::string>>(WagePayment)> pay,
                                        std::string keyPrefix = "wage-payment");
