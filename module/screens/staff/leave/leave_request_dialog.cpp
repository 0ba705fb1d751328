/*
 * Shows a form for one leave request and sends it while the form is still open. The opener hands
 * the view a send function; a submit goes through the inherited save step into it, and it sends
 * the request under one key object that outlives the dialog. Balances are asked for from the build
 * step, one member at a time, and kept by staff id, so the summary and the over-balance warning
 * are worked out again at each redraw.
 */
#include "screens/staff/leave/leave_request_dialog.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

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
#include "screens/staff/components/staff_member_picker.hpp"
#include "screens/staff/leave/leave_rules.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

const ui::Color kLeaveRequestRed = ui::Color::rgb(0xEF4444);

// What "Submit" sends.
struct LeaveRequestChoice {
  std::int64_t staffId = 0;
  std::string leaveType;
  Date start{};
  Date end{};
  std::string reason;
};

struct LeaveRequestDialogProps {
  std::optional<std::int64_t> staffId;
  // Sends the request under the page's key; the dialog closes once it is recorded and otherwise stays
  // with its input and says why.
  std::function<async::Task<KeyedSend>(LeaveRequestChoice)> send;
};

// Holds the draft of the request. Changes go through setState, and build() then derives the day
// count, balance, warning and button state afresh, so none of these is stored. saving_ and
// failure_ are inherited, and the view only reads them.
class LeaveRequestDialogView final : public SaveSheet<LeaveRequestDialogProps, ui::ConsumerStatefulViewOf<LeaveRequestDialogProps>> {
 public:
  void initState() override {
    if (props().staffId) chosen_ = StaffChoice{.id = *props().staffId};
    // The range opens as a single day, today. On a Saturday or Sunday that covers 0 working days,
    // so Submit stays off until another date is picked.
    start_ = end_ = localDateOf(wallClockNow());
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    if (chosen_ && !cache_.contains(chosen_->id) && !loading_.contains(chosen_->id)) {
      // The id goes in before the task starts because loadBalance takes it out again at its end.
      // In the other order, a load that finished at once would leave the id behind and that member
      // would not be asked for again.
      loading_.insert(chosen_->id);
      spawnFor(*this, loadBalance(chosen_->id), "leave balance");
    }
    const int days = workingDaysBetween(start_, end_);
    std::optional<LeaveBalance> balance;
    if (chosen_) {
      // One entry serves the member's different leave types, so a change of type needs no new
      // load. Until the load is back, balance stays empty and no warning shows.
      if (const auto found = cache_.find(chosen_->id); found != cache_.end()) balance = found->second.of(type_);
    }
    const bool over = leaveOverBalance(days, balance);
    std::vector<DropdownOption> types;
    for (const auto& [value, label] : leaveTypes()) types.push_back({.value = value, .label = label});
    Nodes content;
    content.push_back(view<StaffMemberPicker>(StaffMemberPickerProps{
        .keyPrefix = "leave-request-staff",
        .label = "Employee",
        .chosen = chosen_,
        .onChanged = [this](StaffChoice choice) { setState([&] { chosen_ = std::move(choice); }); }}));
    content.push_back(Dropdown{.key = "leave-request-type", .value = type_, .options = std::move(types),
                               .onChanged =
                                   [this](const std::optional<std::string>& picked) {
                                     if (picked && !picked->empty()) setState([&] { type_ = *picked; });
                                   },
                               .label = "Type"});
    content.push_back(Row{
        .gap = 12,
        .children = {Expanded{.child = payrollDateField(context, "leave-request-from", "From", formatDayMonthYear(start_),
                                                        [this] { spawnFor(*this, pick(true), "leave start"); })},
                     Expanded{.child = payrollDateField(context, "leave-request-to", "To", formatDayMonthYear(end_),
                                                        [this] { spawnFor(*this, pick(false), "leave end"); })}}});
    content.push_back(Text{.key = "leave-request-summary", .text = leaveRequestSummary(days, balance),
                           .style = {.size = 14, .weight = 700, .color = over ? kLeaveRequestRed : theme.colors.onSurface}});
    if (over) {
      content.push_back(Text{.key = "leave-request-over", .text = "This is more than the balance left. It can still be approved.",
                             .style = {.size = 12, .color = kLeaveRequestRed}});
    }
    if (type_ == "unpaid") {
      content.push_back(Text{.key = "leave-request-unpaid", .text = "Unpaid days are taken off the next payslip.",
                             .style = {.size = 12}});
    }
    content.push_back(TextField{.key = "leave-request-reason", .controller = &reason_, .label = "Reason", .multiline = true,
                                .minLines = 1, .maxLines = 3});
    if (saving_) content.push_back(LinearProgress{.key = "leave-request-sending"});
    if (failure_) {
      content.push_back(Text{.key = "leave-request-failure", .text = *failure_, .style = {.size = 13, .color = kLeaveRequestRed}});
    }
    const bool ready = this->ready();
    Nodes actions{
        Button{.key = "leave-request-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
        Button{.key = "leave-request-submit", .label = "Submit",
               .onPressed = ready ? std::function<void()>([this] { submit(); }) : std::function<void()>{}, .enabled = ready},
    };
    // The submit callback at the end is passed whether or not the form is ready, unlike the
    // button's, so submit() has to test ready() itself; it also needs that test before it reads
    // chosen_.
    return formDialogBody(context, "", "Request leave",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                          std::move(actions), std::nullopt, [this] { submit(); });
  }

 private:
  // What "Submit" is enabled by: an employee chosen, at least one working day, and no request on its way.
  bool ready() const { return chosen_.has_value() && workingDaysBetween(start_, end_) > 0 && !saving_; }

  // The dialog is held while the request is on its way, so that how it ended is said in it. A failed one
  // leaves the typed request for another try: sent again as it is, it goes under the same key, so a request
  // the server did record is not made twice.
  void submit() {
    if (!ready()) return;
    LeaveRequestChoice choice{.staffId = chosen_->id, .leaveType = type_, .start = start_, .end = end_, .reason = reason_.text()};
    // The save step takes a message as failure and nothing as success, so this turns the KeyedSend
    // into that form. send is copied into the closure, so the running save does not read the
    // view's props.
    SaveOf<LeaveRequestChoice> save = [send = props().send](LeaveRequestChoice typed) -> async::Task<std::optional<std::string>> {
      const KeyedSend sent = co_await send(std::move(typed));
      if (sent.failure || sent.heldBack) co_return leaveSendFailure(sent);
      co_return std::nullopt;
    };
    ui::spawnFor(*this, saveWhileOpen(std::move(save), std::move(choice), true), "leave request");
  }

  // heldBack is looked at first, so its text wins over whatever outcome the same result carries.
  // An unknown outcome comes next, and the result's own message is used for the rest.
  static std::string leaveSendFailure(const KeyedSend& sent) {
    if (sent.heldBack) return kCreateMayHaveBeenRecorded;
    if (sent.outcome == WriteOutcome::unknown) return kMayHaveBeenRecorded;
    return sent.message.empty() ? std::string("Failed to create leave request") : sent.message;
  }

  // One member's balances into the cache; a failed or empty answer stores nothing, so a later redraw asks again.
  async::Task<void> loadBalance(std::int64_t staffId) {
    // Taken before the wait, because the dialog can be closed meanwhile; afterwards the view's
    // members may be touched only if alive still holds.
    const auto alive = lifetime();
    auto repository = read(payrollRepositoryProvider);
    std::vector<StaffLeaveBalances> found;
    try {
      found = co_await repository->getLeaveBalances(staffId);
    } catch (const std::exception&) {
      // Silent: the summary shows the working days alone.
    }
    if (!alive) co_return;
    loading_.erase(staffId);
    // Leaves without setState: a redraw from here would start the next load at once, and a load
    // that keeps failing would repeat without end.
    if (found.empty()) co_return;
    setState([&] { cache_[staffId] = std::move(found.front()); });
  }

  async::Task<void> pick(bool from) {
    const auto alive = lifetime();
    // The calendar runs from 1 January of last year to 1 January two years on: in 2030 that is
    // 2029-01-01 to 2032-01-01.
    const int year = int(localDateOf(wallClockNow()).year());
    ui::DatePickerOptions options{.initial = from ? start_ : end_,
                                  .first = Date{std::chrono::year(year - 1), std::chrono::January, std::chrono::day(1)},
                                  .last = Date{std::chrono::year(year + 2), std::chrono::January, std::chrono::day(1)}};
    const std::optional<Date> picked = co_await ui::showDatePicker(context(), std::move(options));
    if (!alive || !picked) co_return;
    // Goes through leaveDayPicked so that the start stays on or before the end; a reversed range
    // would count 0 working days.
    setState([&] { leaveDayPicked(from, *picked, start_, end_); });
  }

  std::optional<StaffChoice> chosen_;
  std::string type_ = "annual";
  Date start_{};
  Date end_{};
  ui::TextController reason_;
  // Balances by staff id, as they stood when loaded. An entry stays for the life of the dialog, so
  // going back to a member asks nothing.
  std::map<std::int64_t, StaffLeaveBalances> cache_;
  std::set<std::int64_t> loading_;
};

// The key of the last leave request sent from this device. It lives on past the dialog: the same request
// entered again (after a lost answer) goes under the first one's key, and another one waits until the list
// has been looked at.
WriteKey& leaveRequestKey() {
  static WriteKey key{"leave-request"};
  return key;
}

// Sends `choice` under the leave request's key; a request recorded, or perhaps recorded, reloads the lists
// that show it.
async::Task<KeyedSend> sendLeaveRequest(std::shared_ptr<StaffRepository> repository, state::Container* providers,
                                        LeaveRequestChoice choice) {
  // Submit already asks for at least one working day, so the clamp matters at the top: 400 working
  // days go out as 366, with the dates unchanged.
  const int days = leaveDaysRequested(workingDaysBetween(choice.start, choice.end));
  const std::string reason = leaveReasonSent(choice.reason, choice.leaveType);
  const BusinessScope scope = BusinessScope::capture();
  // What tells one request from another. It holds the reason as sent, so the same reason typed
  // with blanks around it is still the same request. The day count is left out because it follows
  // from the two dates.
  const nlohmann::json content{{"business", scope.schema.value_or("")}, {"staff", choice.staffId}, {"type", choice.leaveType},
                               {"start", formatIsoDate(choice.start)}, {"end", formatIsoDate(choice.end)}, {"reason", reason}};
  std::function<async::Task<void>(std::string)> send = [repository, choice, days, reason](std::string key) -> async::Task<void> {
    co_await repository->createLeaveRequest(choice.staffId, choice.leaveType, choice.start, choice.end, days, reason, std::move(key));
  };
  const KeyedSend sent = co_await sendKeyedCreate(leaveRequestKey(), content, "/api/staff/leave-requests/", std::move(send));
  if (!sent.failure || sent.outcome == WriteOutcome::unknown) {
    providers->invalidate(leaveRequestsProvider);
    providers->invalidate(leaveBalancesProvider);
  }
  co_return sent;
}

}  // namespace

async::Task<void> showLeaveRequestDialog(ui::StatefulView& opener, std::optional<std::int64_t> staffId) {
  const auto alive = opener.lifetime();
  state::Container& providers = ui::containerOf(opener.context());
  // Without a given employee the dialog needs somebody to pick, so it does not open when the staff
  // list is known to be empty. A given id skips this check.
  if (!staffId && staffListKnowsNobody(providers.read(staffProvider))) {
    AppSnackBar::showError(opener.context(), "Add staff before requesting leave");
    co_return;
  }
  auto repository = providers.read(staffRepositoryProvider);
  // The send closure keeps a plain pointer, so the container has to live for as long as a send can
  // run.
  state::Container* lists = &providers;
  std::function<async::Task<KeyedSend>(LeaveRequestChoice)> send = [repository, lists](LeaveRequestChoice choice) {
    return sendLeaveRequest(repository, lists, std::move(choice));
  };
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = 520};
  const LeaveRequestDialogProps props{.staffId = staffId, .send = std::move(send)};
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node {
    return ui::view<LeaveRequestDialogView>(props);
  });
  const std::optional<bool> sent = co_await ui::showResponsiveDialog<bool>(opener.context(), options, builder);
  // No result means the dialog was closed without a recorded request. If the opener has gone, its
  // context may no longer be used for the bar.
  if (!sent || !alive) co_return;
  AppSnackBar::showSuccess(opener.context(), "Leave request sent for review");
}
