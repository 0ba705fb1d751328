/*
 * Turns what is typed into an advance or loan and sends it to the payroll repository while the
 * form stays open. showCreateAdvanceDialog reads the limits, builds a send callback and opens
 * AdvanceDialogView with that callback and a draft if one fits. The view collects its state into
 * an AdvanceChoice, and the callback stores that choice in a process-wide draft before it sends,
 * so a lost answer leaves something to come back to. Once the advance is recorded the draft is
 * emptied, payroll values are refreshed and recordedAdvanceProvider is moved on for its watchers.
 * The small functions at the top hold the arithmetic and wording.
 */
#include "screens/staff/payroll/advance_dialog.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/components/staff_member_picker.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

// Text that cannot be read and a typed 0 give the same result, and both build() and save() take 0
// as nothing to record.
double advanceAmountOf(std::string_view typed) { return payrollAmountOf(typed).value_or(0); }

// The clamp runs on the 64-bit value before the cast, so a huge setting cannot overflow int: 0
// gives 1, 24 stays 24 and 5000 gives 600. The upper bound also limits how many entries the months
// dropdown builds.
int advanceMonthsCap(std::int64_t loanMaxMonths) { return int(std::clamp<std::int64_t>(loanMaxMonths, 1, 600)); }

// With a cap of 2 a loan starts at 2 months, with a cap of 24 at 3, so the starting value is among
// the months on offer.
int advanceStartMonths(std::int64_t loanMaxMonths) { return std::min(3, advanceMonthsCap(loanMaxMonths)); }

// Interest is a flat percentage of the amount, whatever the number of months. A loan of 1200 at 10
// over 6 months gives interest 120, total 1320 and monthly 220. For an advance the rate and the
// months are ignored, so total and monthly both equal the amount.
AdvancePreview advancePreview(bool loan, double amount, double interestRate, int months) {
  AdvancePreview preview;
  preview.interest = loan ? interestRate * amount / 100 : 0;
  preview.total = amount + preview.interest;
  // The test on months keeps a loan with 0 months from dividing by zero; it then shows the whole
  // total as its monthly figure.
  preview.monthly = loan && months > 0 ? preview.total / months : preview.total;
  // The figures are filled in by now, but the line stays empty, and build() leaves the preview
  // text out for an empty line.
  if (amount <= 0) return preview;
  if (!loan) {
    preview.line = hrMoney(amount) + " comes off the next payslip.";
    return preview;
  }
  preview.line = "Repays " + hrMoney(preview.total);
  if (preview.interest > 0) preview.line += " (incl. " + hrMoney(preview.interest) + " interest)";
  preview.line += " - " + hrMoney(preview.monthly) + " a month.";
  return preview;
}

std::string advanceExplanation(bool loan, const PayrollSettings& settings) {
  if (!loan) {
    // The percentage is printed without decimals, and the text speaks of it as a limit for staff
    // who ask themselves; nothing in this dialog compares the amount with it.
    return fmt::format("Pay already earned, given early. Up to {:.0f}% of a month's pay for staff asking themselves. "
                       "No interest; taken back in full from the next payslip.",
                       settings.advanceMaxPercent);
  }
  std::string text = "Repaid in equal instalments over up to " + countText(static_cast<double>(settings.loanMaxMonths), "month");
  // A rate of 0 or less reads "interest free", so no "0% interest" is shown.
  text += settings.loanInterestRate > 0 ? " with " + PriceFormatter::formatWithoutSymbol(settings.loanInterestRate, 1) + "% interest" : ", interest free";
  return text + ".";
}

namespace {

// What the main button answers.
struct AdvanceChoice {
  StaffChoice staff;
  bool loan = false;
  double amount = 0;
  // An advance is taken back in one go, so 1 is also what save() sends for it.
  int months = 1;
  std::string reason;
  bool payNow = true;
  Date paidOn{};
  std::string method;
  std::string reference;
  // Kept beside the parsed number so that a reopened dialog shows "1,200" just as it was entered.
  std::string amountTyped;  // the amount as it was typed
};

struct AdvanceDialogProps {
  std::optional<std::int64_t> staffId;
  PayrollSettings settings;
  std::optional<AdvanceChoice> draft = {};  // what was typed before and not recorded
  SaveOf<AdvanceChoice> send = {};          // sent with the dialog open: a failure is said inside it
};

// Holds the form's state between builds. The saving_ and failure_ values it reads and the
// saveWhileOpen call come from the SaveSheet base; this class adds the fields, their checks and
// the building of the choice.
class AdvanceDialogView final : public SaveSheet<AdvanceDialogProps, ui::ConsumerStatefulViewOf<AdvanceDialogProps>> {
 public:
  // Defaults are set first and a draft then overwrites them, so the order matters: a draft's
  // member, day and method win over the ones set above it.
  void initState() override {
    // Just the id is known here; the other parts of the choice keep their default values.
    if (props().staffId) chosen_ = StaffChoice{.id = *props().staffId};
    months_ = advanceStartMonths(props().settings.loanMaxMonths);
    paidOn_ = localDateOf(wallClockNow());
    if (const auto& draft = props().draft) {
      chosen_ = draft->staff;
      loan_ = draft->loan;
      // The settings may have changed since the draft was typed: 12 months under a cap of 6
      // becomes 6, which the dropdown can show. A salary advance's draft carries 1 month, which is
      // not taken over, so switching it to a loan still starts from the usual 3.
      if (loan_) months_ = std::min(draft->months, advanceMonthsCap(props().settings.loanMaxMonths));
      amount_.setText(draft->amountTyped);
      reason_.setText(draft->reason);
      payNow_ = draft->payNow;
      paidOn_ = draft->paidOn;
      method_ = draft->method;
      reference_.setText(draft->reference);
    }
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    const PayrollSettings& settings = props().settings;
    // Parsed again on each build from the controller's text, so the preview, the button and the
    // field cannot disagree.
    const double amount = advanceAmountOf(amount_.text());
    const AdvancePreview preview = advancePreview(loan_, amount, settings.loanInterestRate, months_);
    Nodes content;
    // Switching the kind changes loan_ alone. The chosen months are kept, so going to an advance
    // and back shows the same repayment period.
    content.push_back(SegmentedButtons{.key = "advance-kind",
                                       .segments = {Segment{.value = "advance", .label = "Salary advance"},
                                                    Segment{.value = "loan", .label = "Staff loan"}},
                                       .selected = loan_ ? "loan" : "advance",
                                       .onChanged = [this](const std::string& kind) { setState([&] { loan_ = kind == "loan"; }); }});
    content.push_back(Text{.key = "advance-explanation", .text = advanceExplanation(loan_, settings),
                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    content.push_back(view<StaffMemberPicker>(StaffMemberPickerProps{
        .keyPrefix = "advance-staff",
        .label = "Employee",
        .chosen = chosen_,
        .onChanged = [this](StaffChoice choice) { setState([&] { chosen_ = std::move(choice); }); }}));
    // The controller already holds the new text; the empty setState is there to rebuild, which
    // refreshes the preview line and the button.
    Node amountField = TextField{.key = "advance-amount", .controller = &amount_, .label = "Amount",
                                 .onChanged = [this](const std::string&) { setState([] {}); }};
    if (loan_) {
      std::vector<DropdownOption> months;
      for (int m = 1; m <= advanceMonthsCap(settings.loanMaxMonths); ++m) {
        months.push_back({.value = std::to_string(m), .label = std::to_string(m) + (m > 1 ? " months" : " month")});
      }
      content.push_back(Row{.gap = 12,
                            .children = {Expanded{.child = std::move(amountField)},
                                         Expanded{.child = Dropdown{.key = "advance-months", .value = std::to_string(months_),
                                                                    .options = std::move(months),
                                                                    .onChanged =
                                                                        [this](const std::optional<std::string>& picked) {
                                                                          // The option values are written by std::to_string
                                                                          // above, so std::stoi can read them. An answer of
                                                                          // none leaves the months as they are.
                                                                          if (picked) setState([&] { months_ = std::stoi(*picked); });
                                                                        },
                                                                    .label = "Repay over"}}}});
    } else {
      content.push_back(std::move(amountField));
    }
    if (!preview.line.empty()) {
      content.push_back(Text{.key = "advance-preview", .text = preview.line,
                             .style = {.size = 14, .weight = 700, .color = theme.colors.onSurface}});
    }
    content.push_back(TextField{.key = "advance-reason", .controller = &reason_, .label = "Reason"});
    content.push_back(Row{.gap = 12,
                          .children = {Expanded{.child = Column{
                                                    .gap = 2,
                                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = "Already paid out", .style = {.size = 14, .weight = 600}},
                                                                 Text{.key = "advance-paid-hint",
                                                                      .text = payNow_ ? "Booked now; repayments start on the next payslip."
                                                                                      : "Saved as a request to approve and pay out later.",
                                                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                       Switch{.key = "advance-paid", .value = payNow_,
                                              .onChanged = [this](bool on) { setState([&] { payNow_ = on; }); }}}});
    // Turning the switch off hides the method, day and reference without clearing them, so turning
    // it on again brings them back. save() copies them into the choice in both cases, together
    // with payNow.
    if (payNow_) {
      std::vector<DropdownOption> methods;
      for (const PayrollPaymentMethod& method : payrollPaymentMethods()) methods.push_back({.value = method.value, .label = method.label});
      content.push_back(Row{
          .gap = 12,
          .children = {Expanded{.child = Dropdown{.key = "advance-method", .value = method_, .options = std::move(methods),
                                                  .onChanged =
                                                      [this](const std::optional<std::string>& picked) {
                                                        // None and an empty value are ignored, so a pick
                                                        // cannot blank the method.
                                                        if (picked && !picked->empty()) setState([&] { method_ = *picked; });
                                                      },
                                                  .label = "Paid out by"}},
                       Expanded{.child = payrollDateField(context, "advance-paid-on", "Paid on", formatDayMonthYear(paidOn_),
                                                          [this] { spawnFor(*this, pickDay(), "advance paid on"); })}}});
      content.push_back(TextField{.key = "advance-reference", .controller = &reference_, .label = "Payment reference (optional)"});
    }
    // The same conditions that save() checks, worked out here to grey out the button.
    const bool ready = chosen_.has_value() && amount > 0;
    Nodes actions{Button{.key = "advance-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "advance-save", .label = payNow_ ? "Record" : "Save request",
                         .onPressed = ready ? std::function<void()>([this] { save(); }) : std::function<void()>{},
                         .enabled = ready, .loading = saving_}};
    // save() is handed over here as well as to the button, and this callback does not depend on
    // `ready`; the checks at the start of save() cover it.
    return formDialogBody(context, "", "Salary advance or staff loan",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(content)},
                          std::move(actions), failureNotice(context, "advance-failure", failure_), [this] { save(); });
  }

 private:
  void save() {
    const double amount = advanceAmountOf(amount_.text());
    // Stops a second send while one is running and refuses a form without a member or with an
    // amount that is not above 0.
    if (saving_ || !chosen_ || amount <= 0) return;
    // The choice is a full copy of the form, so later typing does not change what is being sent.
    // Reason and reference are trimmed, while amountTyped stays exactly as entered. An advance
    // gets 1 month even when months_ holds another number.
    AdvanceChoice choice{.staff = *chosen_, .loan = loan_, .amount = amount, .months = loan_ ? months_ : 1,
                         .reason = trimText(reason_.text()), .payNow = payNow_, .paidOn = paidOn_, .method = method_,
                         .reference = trimText(reference_.text()), .amountTyped = amount_.text()};
    ui::spawnFor(*this, saveWhileOpen(props().send, std::move(choice), true), "recording an advance");
  }

  async::Task<void> pickDay() {
    // Taken before the wait, because the dialog can be closed while the day picker is open.
    const auto alive = lifetime();
    const Date today = localDateOf(wallClockNow());
    // Days run from 1 January 2020 to today in local time: a pay-out that has already happened
    // cannot lie in the future.
    ui::DatePickerOptions options{.initial = paidOn_,
                                  .first = Date{std::chrono::year(2020), std::chrono::January, std::chrono::day(1)},
                                  .last = today};
    const std::optional<Date> picked = co_await ui::showDatePicker(context(), std::move(options));
    // A closed dialog must not be touched through setState, and a dismissed picker leaves the
    // earlier day in place.
    if (!alive || !picked) co_return;
    setState([&] { paidOn_ = *picked; });
  }

  // None until a member is chosen, which keeps the save button disabled.
  std::optional<StaffChoice> chosen_;
  bool loan_ = false;
  int months_ = 3;
  bool payNow_ = true;
  Date paidOn_{};
  std::string method_ = "cash";
  // The controllers own the typed text, and the fields in build() point at them, so they have to
  // live as long as the view.
  ui::TextController amount_;
  ui::TextController reason_;
  ui::TextController reference_;
};

// The advance last sent from this device. Its key and what was typed live on past the dialog: the dialog
// closed and opened again after a lost answer or a refusal brings the advance back, the same advance goes
// under the first one's key, and a corrected one (after a refusal) under a new key.
struct AdvanceDraft {
  WriteKey key{"salary-advance"};
  std::string business;                // whose advance `typed` is
  std::optional<AdvanceChoice> typed;  // none once it is recorded
};

AdvanceDraft& advanceDraft() {
  // One draft for the whole run of the program, created on first use. It is not written to storage
  // here, so a restart forgets it.
  static AdvanceDraft draft;
  return draft;
}

// What was typed and is not recorded, when it is of this business and of the member the dialog opens for.
std::optional<AdvanceChoice> draftFor(const std::string& business, std::optional<std::int64_t> staffId) {
  const AdvanceDraft& draft = advanceDraft();
  // A draft of another business is not offered, since its member belongs to that business's staff.
  if (!draft.typed || draft.business != business) return std::nullopt;
  // A draft for member 7 is not shown in a dialog opened for member 9, but it is when the dialog
  // opens for nobody in particular.
  if (staffId && draft.typed->staff.id != *staffId) return std::nullopt;
  return draft.typed;
}

}  // namespace

async::Task<void> showCreateAdvanceDialog(ui::StatefulView& opener, std::optional<std::int64_t> staffId) {
  // Each wait below can outlast the opener, so this token is checked before the opener is used
  // again.
  const auto alive = opener.lifetime();
  state::Container& providers = ui::containerOf(opener.context());
  // With no member given the user has to pick one, which is pointless when the staff list is known
  // to be empty. A caller that passes an id skips this test.
  if (!staffId && staffListKnowsNobody(providers.read(staffProvider))) {
    AppSnackBar::showWarning(opener.context(), "Add staff first");
    co_return;
  }
  // The draft kept is the one of the business the dialog was opened in.
  const std::string business = BusinessScope::capture().schema.value_or("");
  // Stays in force when the read below throws, so a failed settings load does not keep the dialog
  // from opening.
  PayrollSettings settings = PayrollSettings::defaults();
  auto loading = providers.read(payrollSettingsProvider.future());
  try {
    settings = co_await std::move(loading);
  } catch (const std::exception&) {
    // The built-in limits serve as guidance.
  }
  if (!alive) co_return;
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = 540};
  auto repository = providers.read(payrollRepositoryProvider);
  // Shared because the send callback fills it and the code after the dialog reads it.
  auto done = std::make_shared<std::string>();  // what is said once the advance is recorded
  // Sent with the dialog open, under the draft's key; recorded, or perhaps recorded, every payroll value
  // shows what the server holds.
  state::Container* lists = &providers;
  // Captures the repository, the container and plain values but not the opener or the view, so it
  // does not reach into a view that has closed. It answers none on success and otherwise the text
  // to show in the dialog.
  SaveOf<AdvanceChoice> send = [repository, business, lists, done](AdvanceChoice chosen) -> async::Task<std::optional<std::string>> {
    // Stored before anything is sent: if the answer is lost or the dialog is closed meanwhile, the
    // draft is already there.
    advanceDraft().business = business;
    advanceDraft().typed = chosen;
    // This is what tells one advance from another for the key. The typed text is left out on
    // purpose: "1,200" and "1200" both read as 1200 and count as the same advance.
    const nlohmann::json content{{"business", business}, {"staff", chosen.staff.id},
                                 {"loan", chosen.loan}, {"amount", chosen.amount}, {"months", chosen.months},
                                 {"reason", chosen.reason}, {"pay_now", chosen.payNow}, {"paid_on", formatIsoDate(chosen.paidOn)},
                                 {"method", chosen.method}, {"reference", chosen.reference}};
    // Remains empty when the write does not return an advance, in which case the status is worked
    // out from payNow further down.
    auto recorded = std::make_shared<std::string>();  // the recorded advance's status
    std::function<async::Task<void>(std::string)> write = [repository, chosen, recorded](std::string key) -> async::Task<void> {
      const SalaryAdvance made = co_await repository->createAdvance(chosen.staff.id, chosen.loan ? "loan" : "advance", chosen.amount,
                                                                    chosen.months, chosen.reason, chosen.payNow, chosen.paidOn,
                                                                    chosen.method, chosen.reference, std::move(key));
      *recorded = made.status;
    };
    const KeyedSend sent = co_await sendKeyedCreate(advanceDraft().key, content, kAnyReadBack, std::move(write));
    // A send that was held back has no failure either, so both are tested before the draft is
    // dropped.
    if (!sent.failure && !sent.heldBack) advanceDraft().typed.reset();
    if (!sent.failure || sent.outcome == WriteOutcome::unknown) refreshPayroll(*lists);
    if (!sent.failure && !sent.heldBack) {
      // The advances tab shows the stage the new advance is at, whatever chip was chosen.
      const std::string status = recorded->empty() ? std::string(chosen.payNow ? "active" : "requested") : *recorded;
      // The serial grows with each recorded advance, so a watcher notices the second of two
      // advances that both end up "active".
      lists->read(recordedAdvanceProvider.notifier()).update([&](const RecordedAdvance& now) {
        return RecordedAdvance{.serial = now.serial + 1, .status = status};
      });
      *done = chosen.payNow ? "Recorded" : "Request saved";
    }
    co_return keyedSendFailure(sent, "Could not save the advance");
  };
  // The draft is looked up now, after the settings have arrived, so it is the latest one for this
  // business and member.
  const AdvanceDialogProps props{.staffId = staffId, .settings = settings, .draft = draftFor(business, staffId), .send = std::move(send)};
  // The builder keeps its own copy of the props, because it may run again after this statement.
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node {
    return ui::view<AdvanceDialogView>(props);
  });
  const std::optional<bool> saved = co_await ui::showResponsiveDialog<bool>(opener.context(), options, builder);
  // A dismissed dialog gives none and says nothing. The message was left in `done` by the send
  // that succeeded.
  if (alive && saved && *saved) AppSnackBar::showSuccess(opener.context(), *done);
}
