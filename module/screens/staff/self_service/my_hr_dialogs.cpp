/*
 * Takes an employee's own requests (leave, an expense claim, an advance or loan) from the form to
 * the sending. Each `show...` function gathers what its form needs, opens it through
 * `myRequestDialog`, and hands the page a name made of the request's content together with a
 * function that sends it under a given key. A form closes with a choice struct, and the same
 * struct is kept as the page's draft to fill the form when it is opened again. The functions
 * suspend while the user types or data loads, so they take the page's lifetime first and check it
 * before they touch the page again.
 */
#include "screens/staff/self_service/my_hr_dialogs.hpp"

#include <any>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/file_bytes.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/shared_decisions.hpp"
#include "providers/modules/self_service_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/leave/leave_rules.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "screens/staff/self_service/my_hr_rules.hpp"
#include "screens/staff/self_service/my_hr_screen.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;

const Color kMyRequestRed = Color::rgb(0xEF4444);

// Counted on the day line rather than on the day field, so month and year ends carry over: 31
// December gives 1 January of the next year.
Date myDayAfter(Date day) { return Date{std::chrono::sys_days(day) + std::chrono::days{1}}; }

// The dialog's content: a column 480 wide at most.
Node myRequestContent(Nodes children) {
  return Box{.maxWidth = 480,
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

// The handler keeps a reference to the dialog, so the button belongs only in that dialog's own
// tree. It closes without a choice, which leaves the page's draft as it was.
Node myCancelButton(const std::string& key, StatefulView& dialog) {
  return Button{.key = Key(key), .label = "Cancel", .variant = ButtonVariant::text, .onPressed = [&dialog] { closePopup(dialog.context()); }};
}

// When not ready, the button is disabled and also gets an empty handler, so `send` cannot be
// reached through it.
Node mySendButton(const std::string& key, const std::string& label, bool ready, std::function<void()> send) {
  return Button{.key = Key(key), .label = label, .onPressed = ready ? std::move(send) : std::function<void()>{}, .enabled = ready};
}

// ---- leave ----

struct MyLeaveChoice {
  // The option's value, such as "annual", not the label shown.
  std::string leaveType;
  Date firstDay{};
  Date lastDay{};
  std::string reason;
};

// `openedAt` is one fixed moment for the whole life of the form, so its default days and picker
// ranges do not shift when it stays open past midnight. Empty `balances` can also mean that the
// summary could not be loaded.
struct MyLeaveProps {
  std::vector<MyLeaveBalance> balances = {};
  Timestamp openedAt{};
  std::optional<MyLeaveChoice> draft = {};  // what was typed before and not recorded
};

// The leave form. Its type and days live in the state, its reason in the text controller; whether
// it may be sent is worked out anew from them and the balances at each build and each send.
class MyLeaveDialogView final : public StatefulViewOf<MyLeaveProps> {
 public:
  void initState() override {
    // Both days start on the day after opening, a request for one day; a draft then replaces them
    // together with the type and the reason.
    first_ = last_ = myDayAfter(localDateOf(props().openedAt));
    if (const auto& draft = props().draft) {
      type_ = draft->leaveType;
      first_ = draft->firstDay;
      last_ = draft->lastDay;
      reason_.setText(draft->reason);
    }
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // One check feeds the day line, the warning and the send button, so they cannot disagree
    // within a build.
    const MyLeaveCheck check = this->check();
    std::vector<DropdownOption> types;
    for (const auto& [value, label] : leaveTypes()) types.push_back({.value = value, .label = label});
    Nodes content;
    content.push_back(Dropdown{.key = "my-leave-type", .value = type_, .options = std::move(types),
                               .onChanged = [this](const std::optional<std::string>& picked) {
                                 // An empty pick is ignored, so a change in the drop-down cannot
                                 // leave the request without a type.
                                 if (picked && !picked->empty()) setState([&] { type_ = *picked; });
                               },
                               .label = "Type"});
    content.push_back(Row{.gap = 12,
                          .children = {Expanded{.child = payrollDateField(context, "my-leave-first", "First day", formatDayMonthYear(first_),
                                                                          [this] { spawnFor(*this, pick(true), "leave first day"); })},
                                       Expanded{.child = payrollDateField(context, "my-leave-last", "Last day", formatDayMonthYear(last_),
                                                                          [this] { spawnFor(*this, pick(false), "leave last day"); })}}});
    content.push_back(Text{.key = "my-leave-days", .text = check.line,
                           .style = {.weight = 700, .color = check.overBalance ? kMyRequestRed : theme.colors.onSurface}});
    if (check.overBalance) {
      content.push_back(Text{.key = "my-leave-over", .text = "That is more than you have left. Ask for fewer days, or for unpaid leave.",
                             .style = {.size = 12, .color = kMyRequestRed}});
    }
    if (type_ == "unpaid") {
      content.push_back(Text{.key = "my-leave-unpaid", .text = "Unpaid days come off your pay.", .style = {.size = 12}});
    }
    // No change handler is needed: the check does not look at the reason, and `send` reads it from
    // the controller.
    content.push_back(TextField{.key = "my-leave-reason", .controller = &reason_, .label = "Reason (optional)", .multiline = true,
                                .minLines = 2, .maxLines = 2});
    // `send` is given to the button and, below, to the dialog body as well; that second way does
    // not pass the button's disabled state, which is why `send` checks again.
    Nodes actions{myCancelButton("my-leave-cancel", *this), mySendButton("my-leave-send", "Send request", check.canSend, [this] { send(); })};
    return formDialogBody(context, "", "Ask for leave", myRequestContent(std::move(content)), std::move(actions), std::nullopt,
                          [this] { send(); });
  }

 private:
  // Shared by `build` and `send`, so what is shown as sendable and what is sent follow the same
  // rule.
  MyLeaveCheck check() const { return myLeaveCheck(type_, first_, last_, props().balances); }

  // Closes with the request once it may be sent (a second press finds the dialog closed).
  void send() {
    if (!check().canSend) return;
    closePopup(context(), MyLeaveChoice{.leaveType = type_, .firstDay = first_, .lastDay = last_, .reason = trimText(reason_.text())});
  }

  // Picks the first or the last day. The range runs from 60 days before opening to the end of the
  // following year: opened in May 2025, the last day offered is 31 December 2026.
  async::Task<void> pick(bool first) {
    const auto alive = lifetime();
    const Date opened = localDateOf(props().openedAt - std::chrono::hours(60 * 24));
    const int year = int(localDateOf(props().openedAt).year());
    DatePickerOptions options{.initial = first ? first_ : last_, .first = opened,
                              .last = Date{std::chrono::year(year + 1), std::chrono::December, std::chrono::day(31)}};
    const std::optional<Date> picked = co_await showDatePicker(context(), std::move(options));
    // The form may be gone by the time the picker answers, and its members with it, so the
    // lifetime is tested before anything is stored; a picker closed without a day changes nothing.
    if (!alive || !picked) co_return;
    // The picked day is not assigned here: `leaveDayPicked` gets both ends and which one was
    // meant, and updates them.
    setState([&] { leaveDayPicked(first, *picked, first_, last_); });
  }

  std::string type_ = "annual";
  Date first_{};
  Date last_{};
  TextController reason_;
};

// ---- claim ----

struct MyClaimChoice {
  std::string title;
  // The number read from the text, which is what gets sent; `amountTyped` keeps the text itself,
  // so a draft brings back exactly what the user wrote.
  double amount = 0;
  std::string amountTyped;
  Date paidOn{};
  std::string details;
  // Only the path is kept in the form and the draft; the file is read after the form has closed.
  std::optional<std::string> receipt;  // the chosen file's path
};

struct MyClaimProps {
  Timestamp openedAt{};
  std::optional<MyClaimChoice> draft = {};  // what was typed before and not recorded
};

// The claim form. Title, amount and details live in text controllers, the day and the receipt's
// path in the state; `send` packs them into a choice, and `initState` unpacks such a choice when
// there is a draft.
class MyClaimDialogView final : public StatefulViewOf<MyClaimProps> {
 public:
  void initState() override {
    // Starts on the day of opening, which is also the latest day `pickDay` offers.
    paidOn_ = localDateOf(props().openedAt);
    if (const auto& draft = props().draft) {
      title_.setText(draft->title);
      amount_.setText(draft->amountTyped);
      paidOn_ = draft->paidOn;
      details_.setText(draft->details);
      receipt_ = draft->receipt;
    }
  }

  Node build(BuildContext& context) override {
    // The controllers already hold the new text; the empty state change only forces a rebuild, so
    // that `ready` is asked again and the button follows the typing.
    auto changed = [this](const std::string&) { setState([] {}); };
    Nodes content;
    content.push_back(TextField{.key = "my-claim-title", .controller = &title_, .label = "What did you pay for?",
                                .hint = "e.g. Transport to the supplier", .onChanged = changed});
    content.push_back(Row{.gap = 12,
                          .children = {Expanded{.child = TextField{.key = "my-claim-amount", .controller = &amount_, .label = "Amount",
                                                                   .onChanged = changed}},
                                       Expanded{.child = payrollDateField(context, "my-claim-paid-on", "Paid on", formatDayMonthYear(paidOn_),
                                                                          [this] { spawnFor(*this, pickDay(), "claim day"); })}}});
    content.push_back(TextField{.key = "my-claim-details", .controller = &details_, .label = "Details (optional)", .multiline = true,
                                .minLines = 2, .maxLines = 2});
    // The button shows the file's name without its folders: "photos/taxi.jpg" reads "taxi.jpg".
    const std::string attached = receipt_ ? std::filesystem::path(*receipt_).filename().string() : "Attach receipt";
    content.push_back(Button{.key = "my-claim-receipt", .label = attached, .icon = "attach_file", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { spawnFor(*this, chooseReceipt(), "claim receipt"); }});
    Nodes actions{myCancelButton("my-claim-cancel", *this), mySendButton("my-claim-send", "Submit claim", ready(), [this] { send(); })};
    return formDialogBody(context, "", "Claim back an expense", myRequestContent(std::move(content)), std::move(actions),
                          std::nullopt, [this] { send(); });
  }

 private:
  // What "Submit claim" is enabled by: what was paid for, and an amount above zero.
  bool ready() const { return myAmountOf(amount_.text()) > 0 && !trimView(title_.text()).empty(); }

  void send() {
    // The dialog body can call this while the button is disabled, so an amount of 0 or a blank
    // title is stopped here too.
    if (!ready()) return;
    // Title and details are trimmed, but the amount's text is kept as typed, since it goes back
    // into the field from a draft.
    closePopup(context(), MyClaimChoice{.title = trimText(title_.text()), .amount = myAmountOf(amount_.text()),
                                        .amountTyped = amount_.text(), .paidOn = paidOn_, .details = trimText(details_.text()),
                                        .receipt = receipt_});
  }

  // Offers the 365 days up to the day of opening, so a payment in the future cannot be picked.
  async::Task<void> pickDay() {
    const auto alive = lifetime();
    const Date today = localDateOf(props().openedAt);
    DatePickerOptions options{.initial = paidOn_, .first = localDateOf(props().openedAt - std::chrono::hours(365 * 24)), .last = today};
    const std::optional<Date> picked = co_await showDatePicker(context(), std::move(options));
    if (!alive || !picked) co_return;
    setState([&] { paidOn_ = *picked; });
  }

  async::Task<void> chooseReceipt() {
    const auto alive = lifetime();
    OpenFileOptions options{.typeGroups = {{.label = "Receipt", .extensions = {"jpg", "jpeg", "png", "pdf"}}}};
    std::optional<std::string> chosen;
    try {
      chosen = co_await FileDialogs::openFile(std::move(options));
    } catch (const std::exception& error) {
      // Showing the message needs the form's context, so a failure that arrives after the form has
      // gone is dropped.
      if (alive) AppSnackBar::showError(context(), failureText(error));
      co_return;
    }
    if (!alive || !chosen) co_return;  // closing the chooser keeps the earlier choice
    setState([&] { receipt_ = std::move(chosen); });
  }

  TextController title_;
  TextController amount_;
  TextController details_;
  Date paidOn_{};
  std::optional<std::string> receipt_;
};

// ---- advance or loan ----

struct MyMoneyChoice {
  std::string kind;
  // Has a meaning for a loan only; an advance is closed with 1.
  int months = 1;
  std::string reason;
  double amount = 0;
  std::string amountTyped;
};

struct MyMoneyProps {
  MoneyLimits limits;
  std::optional<MyMoneyChoice> draft = {};  // what was typed before and not recorded
};

// The form for an advance or a loan. One set of fields serves both kinds: switching keeps the
// amount and the reason, and the months stay remembered while an advance hides them.
class MyMoneyDialogView final : public StatefulViewOf<MyMoneyProps> {
 public:
  void initState() override {
    // The limits decide the starting months, so the value given at the member below does not last
    // beyond this point.
    months_ = myLoanStartMonths(props().limits);
    if (const auto& draft = props().draft) {
      kind_ = draft->kind;
      // A draft of an advance carries 1 month from `send`. Taking it over would make a later
      // switch to a loan start at 1 month instead of the usual start.
      if (kind_ == "loan") months_ = draft->months;
      reason_.setText(draft->reason);
      amount_.setText(draft->amountTyped);
    }
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const MoneyLimits& limits = props().limits;
    const bool loan = kind_ == "loan";
    const MyMoneyCheck check = this->check();
    Nodes content;
    content.push_back(SegmentedButtons{.key = "my-money-kind",
                                       .segments = {Segment{.value = "advance", .label = "Salary advance"},
                                                    Segment{.value = "loan", .label = "Staff loan"}},
                                       .selected = kind_,
                                       .onChanged = [this](const std::string& kind) { setState([&] { kind_ = kind; }); }});
    content.push_back(Text{.key = "my-money-explain",
                           .text = loan ? "A larger amount, paid back a little from each payslip."
                                        : "Part of this month's pay, early. It all comes off your next payslip.",
                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    // Each keystroke rebuilds the form, as the check's line and the send button depend on the
    // amount.
    content.push_back(TextField{.key = "my-money-amount", .controller = &amount_, .label = "Amount",
                                .helper = check.limit ? "Up to " + hrMoney(*check.limit) : "",
                                .onChanged = [this](const std::string&) { setState([] {}); }});
    if (loan) {
      std::vector<DropdownOption> months;
      // The options run from one month up to the cap, both included: a cap of 3 offers "1 month",
      // "2 months" and "3 months".
      for (int m = 1; m <= myLoanMonthsCap(limits); ++m) {
        months.push_back({.value = std::to_string(m), .label = std::to_string(m) + (m == 1 ? " month" : " months")});
      }
      content.push_back(Dropdown{.key = "my-money-months", .value = std::to_string(months_), .options = std::move(months),
                                 .onChanged = [this](const std::optional<std::string>& picked) {
                                   // The values are written by `std::to_string` above, so with the
                                   // empty pick excluded `std::stoi` has a number to read.
                                   if (picked && !picked->empty()) setState([&] { months_ = std::stoi(*picked); });
                                 },
                                 .label = "Pay back over"});
    }
    // The check may have nothing to say, and then no empty row is added to the column.
    if (!check.line.empty()) {
      content.push_back(Text{.key = "my-money-line", .text = check.line,
                             .style = {.weight = 700, .color = check.overLimit ? kMyRequestRed : theme.colors.onSurface}});
    }
    content.push_back(TextField{.key = "my-money-reason", .controller = &reason_, .label = "What is it for?", .multiline = true,
                                .minLines = 2, .maxLines = 2});
    Nodes actions{myCancelButton("my-money-cancel", *this), mySendButton("my-money-send", "Send request", check.canSend, [this] { send(); })};
    return formDialogBody(context, "", "Ask for an advance or a loan", myRequestContent(std::move(content)), std::move(actions),
                          std::nullopt, [this] { send(); });
  }

 private:
  // The amount is parsed from the text at each call, so there is no second copy of it that could
  // fall behind the field.
  MyMoneyCheck check() const { return myMoneyCheck(kind_ == "loan", myAmountOf(amount_.text()), months_, props().limits); }

  void send() {
    if (!check().canSend) return;
    // The months of a loan chosen before switching to an advance are not sent along; the advance
    // gets 1.
    closePopup(context(), MyMoneyChoice{.kind = kind_, .months = kind_ == "loan" ? months_ : 1, .reason = trimText(reason_.text()),
                                        .amount = myAmountOf(amount_.text()), .amountTyped = amount_.text()});
  }

  std::string kind_ = "advance";
  int months_ = 3;
  TextController amount_;
  TextController reason_;
};

// The dialog of a request of `kind`, opened with what was typed into it before and not recorded; what is
// chosen is kept as the page's draft until the request is recorded.
template <typename Choice, typename View, typename Props>
async::Task<std::optional<Choice>> myRequestDialog(MyHrScreen& page, std::string kind, Props props) {
  const auto alive = page.lifetime();
  // Given a pointer, `std::any_cast` answers null instead of throwing when the draft holds another
  // type, and the form then opens without a draft.
  if (const std::any* typed = page.draft(kind)) {
    if (const auto* draft = std::any_cast<Choice>(typed)) props.draft = *draft;
  }
  ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = 540};
  // The draft has to be in `props` by now, because they are moved into the builder. The builder
  // keeps them and gives each view it makes its own copy, so it can run more than once.
  auto builder = withOpenerScopes(page.context(), [props = std::move(props)](BuildContext&) -> Node { return view<View>(props); });
  std::optional<Choice> choice = co_await showResponsiveDialog<Choice>(page.context(), options, builder);
  // Kept before the caller sends anything, so a request that fails later can be opened again as it
  // was. The choice is returned even when the page is gone; callers test the lifetime themselves.
  if (choice && alive) page.keepDraft(std::move(kind), *choice);
  co_return choice;
}

}  // namespace

// Loads the balances, asks for the leave and passes the request to the page.
async::Task<void> showMyLeaveDialog(MyHrScreen& page) {
  const auto alive = page.lifetime();
  state::Container& providers = containerOf(page.context());
  // Taken before the summary is awaited, so a slow load does not move the day the form counts
  // from.
  MyLeaveProps props{.openedAt = wallClockNow()};
  auto summary = providers.read(mySummaryProvider.future());
  try {
    // A failed load leaves the balances empty and the form still opens.
    props.balances = (co_await std::move(summary)).leaveBalances;
  } catch (const std::exception&) {
    // Without the summary there are no balances to check against.
  }
  // The page may have closed during the load, and opening the dialog would use its context.
  if (!alive) co_return;
  const std::optional<MyLeaveChoice> choice = co_await myRequestDialog<MyLeaveChoice, MyLeaveDialogView>(page, "leave", std::move(props));
  if (!choice || !alive) co_return;
  auto repository = page.repository();
  // The four values become a JSON array in fixed order, so equal requests give equal names and a
  // change of day another: leave:["annual","2025-05-01","2025-05-02",""].
  const nlohmann::json content{choice->leaveType, formatIsoDate(choice->firstDay), formatIsoDate(choice->lastDay), choice->reason};
  // Repository and choice are captured by value, so the sending does not read them from this
  // function, which may have ended. A coroutine lambda finds its captures in the function object,
  // so that object must outlive the task it starts.
  page.request("leave:" + content.dump(), [repository, choice = *choice](std::string key) -> async::Task<void> {
    co_await repository->requestLeave(choice.leaveType, choice.firstDay, choice.lastDay, choice.reason, key);
  }, "Sent - you will be notified when it is decided");
}

// Nothing is loaded beforehand, so the form opens at once; the wait that needs care comes after
// it, when the receipt is read.
async::Task<void> showMyClaimDialog(MyHrScreen& page) {
  const auto alive = page.lifetime();
  MyClaimProps props{.openedAt = wallClockNow()};
  const std::optional<MyClaimChoice> choice = co_await myRequestDialog<MyClaimChoice, MyClaimDialogView>(page, "claim", props);
  if (!choice || !alive) co_return;
  // The receipt is read first: the claim is named by its bytes, so the same photo sent again after a lost
  // answer is a retry of the claim, and another photo another claim.
  std::optional<ClaimReceipt> receipt;
  if (choice->receipt) {
    std::string bytes;
    try {
      bytes = co_await readFileBytes(*choice->receipt);
    } catch (const std::exception& error) {
      if (alive) AppSnackBar::showError(page.context(), failureText(error));
      // An unreadable receipt ends the claim before anything is sent. The choice was already kept
      // as the draft, so opening the form again brings it back, path included.
      co_return;
    }
    if (!alive) co_return;
    // Only the file's name is sent with the bytes, not the folders it lay in.
    receipt = ClaimReceipt{.bytes = std::move(bytes), .fileName = std::filesystem::path(*choice->receipt).filename().string()};
  }
  auto repository = page.repository();
  // The digest stands in for the photo, which keeps the name short; a claim without a receipt has
  // an empty text in that place. The amount enters as a number, so two spellings that parse alike
  // name the same claim.
  const nlohmann::json content{choice->title, choice->amount, formatIsoDate(choice->paidOn), choice->details,
                               receipt ? contentDigest(receipt->bytes) : ""};
  // The receipt's bytes are copied into the function, so what is sent is what the digest was made
  // from, even if the file changes meanwhile.
  page.request("claim:" + content.dump(), [repository, choice = *choice, receipt](std::string key) -> async::Task<void> {
    co_await repository->submitClaim(choice.title, choice.amount, choice.paidOn, choice.details, receipt, key);
  }, "Claim submitted");
}

// Unlike the leave form, this one does not open when its data fails to load: the limits set the
// months offered and the largest amount, so the failure is shown and the request ends.
async::Task<void> showMyMoneyDialog(MyHrScreen& page) {
  const auto alive = page.lifetime();
  state::Container& providers = containerOf(page.context());
  MyMoneyProps props;
  auto money = providers.read(myMoneyProvider.future());
  try {
    props.limits = (co_await std::move(money)).limits;
  } catch (const std::exception& error) {
    if (alive) AppSnackBar::showError(page.context(), failureText(error));
    co_return;
  }
  if (!alive) co_return;
  const std::optional<MyMoneyChoice> choice = co_await myRequestDialog<MyMoneyChoice, MyMoneyDialogView>(page, "money", std::move(props));
  if (!choice || !alive) co_return;
  auto repository = page.repository();
  // For an advance the months are 1 here, so the name does not vary with a loan period chosen
  // earlier. A loan gives, for example, money:["loan",6,"Roof repair",500.0].
  const nlohmann::json content{choice->kind, choice->months, choice->reason, choice->amount};
  page.request("money:" + content.dump(), [repository, choice = *choice](std::string key) -> async::Task<void> {
    co_await repository->requestMoney(choice.kind, choice.months, choice.reason, choice.amount, key);
  }, "Request sent to HR");
}
