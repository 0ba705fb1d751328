#pragma once
// The "Setup" tab of the payroll page: the business's payroll rules (PAYE bands with a live preview,
// pension, advance and loan limits, working days, the usual payment method, the payslip footer) and the
// allowances and deductions. The rules form reads what is typed strictly: a value that is not a number, a
// rate outside 0 to 100, band limits that do not rise, or days and months that are not whole numbers are
// marked on their fields and nothing is sent until they are corrected. Without the payroll right the form
// is read-only (the preview still works) and has no save buttons.
//
//   CountedTab{.label = "Setup", .icon = "settings", .body = ui::view<PayrollSetupTab>()}

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/models/staff/payroll.hpp"
#include "ui/consumer_view.hpp"

// A setting written for its field: no decimals when whole, else two ("5", "7.50").
std::string setupNumberText(double value);
// A decimal field: trimmed, every "," removed; an empty text reads 0; none when it is not a number.
std::optional<double> setupDecimalOf(std::string_view typed);

struct BandRowText {
  std::string upto = {};  // "Income up to"; ignored on the last row, which is open-ended
  std::string rate = {};  // "Rate %"
};
// The field texts of a band.
BandRowText bandRowText(const PayeBand& band);

// The rules form as typed. Field keys of `SetupReading::errors`: "band-<row>-upto", "band-<row>-rate",
// "pension-employee", "pension-employer", "advance-max", "loan-multiple", "loan-months", "loan-interest",
// "working-days".
struct SetupFormTexts {
  std::vector<BandRowText> bands = {};
  bool payeEnabled = true;
  bool pensionEnabled = false;
  std::string pensionBase = "basic";
  std::string paymentMethod = "bank_transfer";
  std::string pensionEmployee = {};
  std::string pensionEmployer = {};
  std::string workingDays = {};
  std::string footer = {};
  std::string advanceMax = {};
  std::string loanMultiple = {};
  std::string loanMonths = {};
  std::string loanInterest = {};
};

struct SetupReading {
  PayrollSettings settings = {};
  std::map<std::string, std::string> errors = {};  // field key → message; empty when the form may be saved
};
// The settings the form would save, or the fields that stop it.
SetupReading readSetupForm(const SetupFormTexts& form);
// The bands in row order (the last one open-ended), read leniently (a text that is not a number reads 0),
// for the preview of what is typed.
std::vector<PayeBand> previewBands(const std::vector<BandRowText>& rows);
// Where "Add band" puts its new row (0 and 0) among `rows`: just before the last one, so that the
// open-ended band stays last; the only row of an empty list.
std::size_t addedBandPosition(std::size_t rows);

class PayrollSetupTab final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  std::string view_ = "statutory";
};
