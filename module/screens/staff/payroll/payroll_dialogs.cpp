/*
 * Shows the payroll dialogs for recording a payment, confirming an action and typing an amount,
 * and supplies the payment methods, amount parsing and date field they use. Each entry point packs
 * its arguments into a props struct and awaits payrollDialog, which opens the popup; the view
 * inside then hands its result back through closePopup. A popup closed without a value gives an
 * empty optional, which the confirmation turns into false. The amount dialog can also run a save
 * callback while it is still open.
 */
#include "screens/staff/payroll/payroll_dialogs.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/dialog_body.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

const ui::Color kPayrollDestructiveRed = ui::Color::rgb(0xEF4444);

// Lower bound of the calendar in the payment dialog.
Date payrollFirstPickable() { return Date{std::chrono::year(2020), std::chrono::January, std::chrono::day(1)}; }

// Comparing as sys_days turns the dates into plain day counts. With a first day of 1 January 2020,
// 30 December 2019 becomes 1 January 2020, while a day inside the range comes back unchanged. The
// range must not be reversed, as std::clamp requires first <= last. Its result may refer to a
// temporary, so it is converted within the same expression.
Date payrollDayClamped(Date day, Date first, Date last) {
  const auto at = std::chrono::sys_days(day);
  return Date{std::clamp(at, std::chrono::sys_days(first), std::chrono::sys_days(last))};
}

ui::Node payrollDialogText(ui::BuildContext& context, const std::string& text) {
  return ui::Text{.text = text, .style = {.size = 14, .color = context.theme().colors.onSurfaceVariant}};
}

// ---- payment ----

struct PaymentDialogProps {
  // Must be one of the values in payrollPaymentMethods, so that the dropdown has an option to
  // show; showPayrollPaymentDialog sees to that.
  std::string method;
  std::string message;
  std::string title;
  Timestamp date{};
};

// Holds the payment while it is being edited. The props only give the starting values; record()
// reads the state and the two text controllers.
class PayrollPaymentDialogView final : public ui::StatefulViewOf<PaymentDialogProps> {
 public:
  // Copied once, so that a rebuild after setState does not put the opening method and date back
  // over the user's choice.
  void initState() override {
    method_ = props().method;
    date_ = props().date;
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    std::vector<DropdownOption> methods;
    for (const auto& [value, label] : payrollPaymentMethods()) methods.push_back({.value = value, .label = label});
    // Only the local calendar day is shown, although date_ also carries a time of day. The picker
    // is a coroutine, so the tap starts it as a task bound to this view.
    Node dateField = payrollDateField(context, "payroll-payment-date", "Paid on", formatDayMonthYear(localDateOf(date_)),
                                      [this] { spawnFor(*this, pickDate(), "payment date"); });
    Node methodField = Dropdown{.key = "payroll-payment-method", .value = method_, .options = std::move(methods),
                                .onChanged =
                                    [this](const std::optional<std::string>& picked) {
                                      // An empty choice is ignored, which keeps method_ at the
                                      // last real method.
                                      if (picked && !picked->empty()) setState([&] { method_ = *picked; });
                                    },
                                .label = "Paid by"};
    Nodes content{payrollDialogText(context, props().message),
                  Row{.gap = 12,
                      .crossAxisAlignment = CrossAxisAlignment::start,
                      .children = {Expanded{.child = std::move(dateField)}, Expanded{.child = std::move(methodField)}}},
                  TextField{.key = "payroll-payment-reference", .controller = &reference_, .label = "Reference",
                            .hint = "Bank batch, transaction ID..."},
                  TextField{.key = "payroll-payment-notes", .controller = &notes_, .label = "Notes"}};
    Nodes actions{
        Button{.key = "payroll-payment-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = [this] { closePopup(this->context()); }},
        Button{.key = "payroll-payment-record", .label = "Record payment", .icon = "price_check",
               .onPressed = [this] { record(); }},
    };
    return formDialogBody(context, "", props().title,
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                          std::move(actions), std::nullopt, [this] { record(); });
  }

 private:
  // Closes with the payment as entered (a second press finds the dialog closed and does nothing).
  void record() {
    // Reference and notes are optional: left blank, they are passed on as empty strings. Trimming
    // happens only here, so the fields keep what was typed.
    closePopup(context(), PayrollPayment{.date = date_, .method = method_, .reference = trimText(reference_.text()),
                                         .notes = trimText(notes_.text())});
  }

  async::Task<void> pickDate() {
    // Taken before the wait, because the dialog can be closed while the calendar is open.
    const auto alive = lifetime();
    const Date first = payrollFirstPickable();
    // Payments may be dated up to 60 days ahead of today's local date: on 10 March the last day
    // offered is 9 May.
    const Date last{std::chrono::sys_days(localDateOf(wallClockNow())) + std::chrono::days(60)};
    // A starting day outside the range opens the calendar at the nearest day it allows.
    ui::DatePickerOptions options{.initial = payrollDayClamped(localDateOf(date_), first, last), .first = first, .last = last};
    const std::optional<Date> picked = co_await ui::showDatePicker(context(), options);
    // The lifetime check has to come before any member is touched, since the view may be gone by
    // now. Closing the calendar without a choice leaves the date as it was.
    if (!alive || !picked) co_return;
    const Date day = *picked;
    // Only the day changes. A payment at 14:30 moved to another day is still at 14:30 local time.
    setState([&] { date_ = localDateTime(day, localTimeOfDay(date_)); });
  }

  std::string method_;
  Timestamp date_{};
  // The text fields point at these controllers, so what was typed survives a rebuild and can be
  // read in record().
  ui::TextController reference_;
  ui::TextController notes_;
};

// ---- confirmation ----

struct ConfirmDialogProps {
  std::string confirmLabel;
  std::string message;
  std::string title;
  bool destructive = false;
};

// The handlers capture only the context, by reference, so the props need to live just for this
// call, but the context must last as long as the buttons. Back answers false and the other button
// true.
ui::Node payrollConfirmBody(ui::BuildContext& context, const ConfirmDialogProps& props) {
  using namespace ui;
  Nodes actions{
      Button{.key = "payroll-confirm-back", .label = "Back", .variant = ButtonVariant::text,
             .onPressed = [&context] { closePopup(context, false); }},
      Button{.key = "payroll-confirm-ok", .label = props.confirmLabel,
             .onPressed = [&context] { closePopup(context, true); },
             .background = props.destructive ? std::optional<Color>(kPayrollDestructiveRed) : std::nullopt,
             .foreground = props.destructive ? std::optional<Color>(Color::rgb(0xFFFFFF)) : std::nullopt},
  };
  return formDialogBody(context, "", props.title, payrollDialogText(context, props.message), std::move(actions));
}

// ---- amount ----

struct AmountDialogProps {
  std::string label;
  std::string title;
  double initialAmount = 0;
  AmountDialogOptions options;
};

// The saving_ flag, the failure_ text and saveWhileOpen come from the SaveSheet base; this class
// adds the two fields and the check of the amount.
class PayrollAmountDialogView final : public SaveSheet<AmountDialogProps> {
 public:
  void initState() override {
    // An amount of 0 opens as an empty field, so there is no zero to delete before typing.
    amount_.setText(payrollAmountFieldText(props().initialAmount));
    note_.setText(props().options.initialNote);
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    Nodes content{TextField{.key = "payroll-amount", .controller = &amount_, .label = props().label,
                            .helper = props().options.helper, .autofocus = true,
                            .onSubmitted = [this](const std::string&) { save(); }}};
    // Without the note field the controller still holds the initial note, but save() takes the
    // note from the options.
    if (props().options.withNote) {
      content.push_back(TextField{.key = "payroll-amount-note", .controller = &note_, .label = "Note", .multiline = true,
                                  .minLines = 2, .maxLines = 2});
    }
    // Both buttons are disabled during a save, so neither can close the dialog or start a second
    // save meanwhile.
    Nodes actions{
        Button{.key = "payroll-amount-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
        Button{.key = "payroll-amount-save", .label = "Save", .onPressed = [this] { save(); }, .enabled = !saving_,
               .loading = saving_},
    };
    std::optional<Node> notice;
    if (failure_) notice = dialogFailure(context.theme(), "payroll-amount-failure", *failure_);
    return formDialogBody(context, "", props().title,
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                          std::move(actions), std::move(notice));
  }

 private:
  void save() {
    // Needed besides the disabled button, because submitting from the amount field also lands
    // here.
    if (saving_) return;
    const std::optional<double> amount = payrollAmountOf(amount_.text());
    if (!amount) return;  // stays open, as typed
    // When the note is not shown, the initial one is returned, trimmed, so a caller does not lose
    // a note the user never saw.
    const std::string note = props().options.withNote ? note_.text() : props().options.initialNote;
    const PayrollAmount typed{*amount, trimText(note)};
    // Without a save callback the typed pair is simply the dialog's result, and storing it is up
    // to the caller.
    if (!props().options.save) {
      ui::closePopup(context(), typed);
      return;
    }
    // The callback runs as a task bound to this view, with the dialog still open; a failure is
    // then shown by build() as the notice.
    ui::spawnFor(*this, saveWhileOpen(props().options.save, typed, typed), "payroll amount");
  }

  ui::TextController amount_;
  ui::TextController note_;
};

// Common opening step of the three dialogs. T is the type of the value passed to closePopup. A tap
// outside the dialog closes it too, so callers must handle an empty result. The context is held by
// reference across the wait and has to stay valid until then.
template <typename T>
async::Task<std::optional<T>> payrollDialog(ui::BuildContext& context, double width, ui::OverlayBuilder builder) {
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = width};
  auto scoped = withOpenerScopes(context, std::move(builder));
  co_return co_await ui::showResponsiveDialog<T>(context, options, std::move(scoped));
}

}  // namespace

// Built on the first call and shared afterwards, so the returned reference stays valid. The
// dropdown lists the methods in this order.
const std::vector<PayrollPaymentMethod>& payrollPaymentMethods() {
  static const std::vector<PayrollPaymentMethod> methods{{"bank_transfer", "Bank transfer"},
                                                         {"mobile_money", "Mobile money"},
                                                         {"cash", "Cash"},
                                                         {"cheque", "Cheque"}};
  return methods;
}

// The match is exact and case-sensitive: "cash" is kept, while "Cash", an empty string or an
// unknown method becomes "bank_transfer".
std::string payrollPaymentMethodOrDefault(std::string_view method) {
  for (const auto& known : payrollPaymentMethods()) {
    if (known.value == method) return known.value;
  }
  return "bank_transfer";
}

// Text that does not read as a number and negative amounts both give no value, which keeps the
// amount dialog open. Zero is accepted.
std::optional<double> payrollAmountOf(std::string_view typed) {
  const std::optional<double> value = readTypedNumber(typed);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

// Only an exact 0 gives an empty field; other amounts are written with two decimals in the form
// used for typing.
std::string payrollAmountFieldText(double amount) { return amount == 0 ? std::string() : inTypedForm(twoDecimalText(amount)); }

// Looks like an input but cannot be typed into: the whole box is one tap target, and the caller
// formats the day and opens the calendar. Both texts are held to one line, so a long label does
// not make the box taller.
ui::Node payrollDateField(ui::BuildContext& context, const std::string& key, const std::string& label,
                          const std::string& shown, std::function<void()> onTap) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Tappable{
      .key = key,
      .onTap = std::move(onTap),
      .label = label,
      .hoverColor = theme.colors.primary.withOpacity(0.05),
      .child = Box{.padding = EdgeInsets::symmetric(12, 8),
                   .border = Border{theme.colors.outline, 1},
                   .radius = BorderRadius::all(8),
                   .child = Row{.gap = 8,
                                .children = {Expanded{.child = Column{
                                                          .gap = 2,
                                                          .crossAxisAlignment = CrossAxisAlignment::start,
                                                          .mainAxisSize = MainAxisSize::min,
                                                          .children = {Text{.text = label,
                                                                            .style = {.size = 11, .color = theme.colors.onSurfaceVariant},
                                                                            .maxLines = 1},
                                                                       Text{.text = shown,
                                                                            .style = {.size = 14, .color = theme.colors.onSurface},
                                                                            .maxLines = 1}}}},
                                             Icon{.name = "calendar_today", .size = 18, .color = theme.colors.onSurfaceVariant}}}}};
}

async::Task<std::optional<PayrollPayment>> showPayrollPaymentDialog(ui::BuildContext& context, std::string initialMethod,
                                                                    std::string message, std::string title,
                                                                    std::optional<Timestamp> initialDate) {
  // The strings are taken by value because a coroutine may still need them after the caller's own
  // are gone. A missing date starts at the current moment, an unknown method at the default.
  PaymentDialogProps props{.method = payrollPaymentMethodOrDefault(initialMethod),
                           .message = std::move(message),
                           .title = std::move(title),
                           .date = initialDate.value_or(wallClockNow())};
  // The builder owns a copy of the props, so it can run whenever the popup is built.
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<PayrollPaymentDialogView>(props); };
  co_return co_await payrollDialog<PayrollPayment>(context, 460, std::move(builder));
}

async::Task<bool> confirmPayrollAction(ui::BuildContext& context, std::string confirmLabel, std::string message,
                                       std::string title, bool destructive) {
  ConfirmDialogProps props{.confirmLabel = std::move(confirmLabel), .message = std::move(message), .title = std::move(title),
                           .destructive = destructive};
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node {
    // The inner Builder supplies a context from inside the popup, which is the one the buttons
    // pass to closePopup.
    return ui::Builder{.builder = [props](ui::BuildContext& c) { return payrollConfirmBody(c, props); }};
  };
  const std::optional<bool> answer = co_await payrollDialog<bool>(context, 420, std::move(builder));
  // Dismissing the dialog counts as a refusal, so the action goes ahead only after an explicit
  // press on the confirm button.
  co_return answer.value_or(false);
}

// Gives the amount and trimmed note, or nothing when cancelled or dismissed. The options decide
// whether a note is asked for and whether saving happens inside the dialog.
async::Task<std::optional<std::pair<double, std::string>>> showAmountDialog(ui::BuildContext& context, std::string label,
                                                                            std::string title, double initialAmount,
                                                                            AmountDialogOptions options) {
  AmountDialogProps props{.label = std::move(label), .title = std::move(title), .initialAmount = initialAmount,
                          .options = std::move(options)};
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<PayrollAmountDialogView>(props); };
  co_return co_await payrollDialog<PayrollAmount>(context, 420, std::move(builder));
}
