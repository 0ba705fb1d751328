#pragma once
// The small dialogs every payroll action shares, so that each asks the same questions in the same words:
// recording a payment (a pay run marked paid, an advance paid out), confirming an action, and entering one
// amount with an optional note. None calls the server: the caller acts on the answer. Each opens as a
// centred dialog on wide windows and a bottom sheet on narrow ones; a tap outside answers like Cancel.
//
//   const auto payment = co_await showPayrollPaymentDialog(context(), settings.defaultPaymentMethod,
//                                                          "Record how the pay run was paid.", "Record payment");
//   if (co_await confirmPayrollAction(context(), "Cancel pay run", message, "Cancel pay run?", true)) { ... }

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/ui.hpp"

struct PayrollPaymentMethod {
  std::string value;  // as sent
  std::string label;
};

// The payment methods of payroll, in the order they are offered.
const std::vector<PayrollPaymentMethod>& payrollPaymentMethods();
// `method` when it is one of the list's values, else "bank_transfer".
std::string payrollPaymentMethodOrDefault(std::string_view method);

struct PayrollPayment {
  Timestamp date{};  // the payment date chosen (local day at the starting time of day)
  std::string method = {};  // one of `payrollPaymentMethods`
  std::string reference = {};  // trimmed, may be empty
  std::string notes = {};  // trimmed, may be empty

  bool operator==(const PayrollPayment&) const = default;
};

// The amount a payroll form reads from `typed` under the business's separators: a number not below 0;
// none otherwise.
std::optional<double> payrollAmountOf(std::string_view typed);
// What an amount field starts with: two decimals, or empty for 0.
std::string payrollAmountFieldText(double amount);

// "Paid on", "Paid by", "Reference" and "Notes"; none when cancelled. `initialDate` none: now.
async::Task<std::optional<PayrollPayment>> showPayrollPaymentDialog(ui::BuildContext& context, std::string initialMethod,
                                                                    std::string message, std::string title,
                                                                    std::optional<Timestamp> initialDate = std::nullopt);

// True only when the confirm button was pressed; "Back" and closing otherwise answer false.
async::Task<bool> confirmPayrollAction(ui::BuildContext& context, std::string confirmLabel, std::string message,
                                       std::string title, bool destructive = false);

// The amount typed and the note, as "Save" gives them.
using PayrollAmount = std::pair<double, std::string>;

struct AmountDialogOptions {
  std::string helper = {};
  std::string initialNote = {};
  bool withNote = false;
  // When given, "Save" sends the amount through it with the dialog open: the dialog closes once it went
  // through, and else stays with what was entered and says why (the message it gives).
  SaveOf<PayrollAmount> save = {};
};

// The amount typed and the note (trimmed; without the note field the initial note trimmed); none when
// cancelled. "Save" does nothing while the amount does not read.
async::Task<std::optional<std::pair<double, std::string>>> showAmountDialog(ui::BuildContext& context, std::string label,
                                                                            std::string title, double initialAmount,
                                                                            AmountDialogOptions options = {});

// A read-only field of a payroll form showing a date, opening `onTap` (the date picker) when tapped.
ui::Node payrollDateField(ui::BuildContext& context, const std::string& key, const std::string& label,
                          const std::string& shown, std::function<void()> onTap);
