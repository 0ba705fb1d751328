/*
 * Builds and opens the dialog that creates a pay run, with the period, naming and selection rules
 * it uses as free functions. A change of frequency, month or From/To date passes through
 * applyPeriod(), which proposes a name and reloads the eligible staff; the answer replaces the
 * ticks. create() sends what is chosen under a key held by the dialog, and a successful answer
 * closes the pop-up with its result. showCreatePayRunDialog(), which was waiting for that result,
 * then refreshes payroll, reports skipped people and opens the new run's page. Work that continues
 * after an await first checks that its view still lives.
 */
#include "screens/staff/payroll/new_pay_run_dialog.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/value_choice.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/payroll/pay_runs_tab.hpp"
#include "screens/staff/payroll/payroll_dialogs.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace {

using Days = std::chrono::sys_days;

const char* payRunMonthName(std::chrono::month month) {
  // Zero-based, so a calendar month has to be shifted before it indexes this table.
  static constexpr std::array<const char*, 12> names{"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};
  // Adding 11 and taking the remainder maps January (1) to 0 and December (12) to 11, and keeps
  // the index inside the table even for a month value outside 1 to 12.
  return names[(unsigned(month) + 11) % 12];
}

// monthAbbreviation() takes a zero-based index, so January is passed as 0.
const char* payRunMonthShort(std::chrono::month month) { return monthAbbreviation(int(unsigned(month)) - 1); }

// Goes through a day count because a calendar date has no day arithmetic of its own; month and
// year ends carry over, so 30 June plus 2 days is 2 July.
Date payRunAddDays(Date day, int days) { return Date{Days(day) + std::chrono::days(days)}; }

// Lands on the first of the target month, not on the same day number: 31 January plus one month
// gives 1 February, never an invalid 31 February. The year carries, so December 2025 plus one is
// January 2026.
Date payRunAddMonths(Date day, int months) {
  const auto first = std::chrono::year_month{day.year(), day.month()} + std::chrono::months(months);
  return Date{first / std::chrono::day(1)};
}

bool payRunContains(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The values are the keys that payRunPresetFor() and payRunProposedName() compare against and that
// go to the repository, so a renamed value must change in those places too.
constexpr std::array<ValueChoice, 3> kPayRunFrequencies{
    {{"monthly", "Monthly"}, {"bi_weekly", "Every 2 weeks"}, {"weekly", "Weekly"}}};

// ---- the dialog ----

struct NewPayRunProps {
  // Taken once when the dialog opens; the first period and the month chips are counted from it, so
  // the chips stay put while the dialog is open.
  Date today{};
  ui::SnackBarMessenger messages = {};  // the opener's window message area (a pop-up has no host of its own)
};

// Holds the form's choices and the last staff answer. The creating_ flag locks the inputs and
// blocks a second create while a request runs.
class NewPayRunDialogView final : public ui::ConsumerStatefulViewOf<NewPayRunProps> {
 public:
  void initState() override {
    period_ = payRunMonthPreset(props().today);
    name_.setText(payRunProposedName(frequency_, period_.start, period_.end));
    // reload() changes state and starts a task, so the first load waits until the frame is done
    // instead of running inside initState().
    afterFrame([this] { reload(); });
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    Nodes content;
    std::vector<Segment> segments;
    for (const auto& frequency : kPayRunFrequencies) {
      segments.push_back({.value = frequency.value, .label = frequency.label, .enabled = !creating_});
    }
    content.push_back(SegmentedButtons{.key = "pay-run-frequency", .segments = std::move(segments), .selected = frequency_,
                                       .onChanged = [this](const std::string& value) { chooseFrequency(value); }});
    if (frequency_ == "monthly") {
      Nodes chips;
      // Offers last month, this month and next month: with today at 15 March 2025 the chips are
      // February, March and April 2025, keyed 0 to 2.
      for (int offset : {-1, 0, 1}) {
        const PayRunPeriod month = payRunMonthPreset(payRunAddMonths(props().today, offset));
        // Only the start and end are compared, so a changed pay day leaves the chip selected,
        // while moving either end of the period clears it. Pressing a chip also puts the pay day
        // back to the month's end.
        const bool chosen = period_.start == month.start && period_.end == month.end;
        chips.push_back(Chip{.key = "pay-run-month-" + std::to_string(offset + 1), .label = payRunMonthChip(month.start),
                             .selected = chosen, .onPressed = [this, month] { applyPeriod(month, true); }});
      }
      content.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
    }
    content.push_back(Row{
        .gap = 10,
        .children = {Expanded{.child = payrollDateField(context, "pay-run-from", "From", payRunFieldDate(period_.start),
                                                        [this] { ui::spawnFor(*this, pick(0), "pay run from"); })},
                     Expanded{.child = payrollDateField(context, "pay-run-to", "To", payRunFieldDate(period_.end),
                                                        [this] { ui::spawnFor(*this, pick(1), "pay run to"); })},
                     Expanded{.child = payrollDateField(context, "pay-run-pay-day", "Pay day", payRunFieldDate(period_.payDay),
                                                        [this] { ui::spawnFor(*this, pick(2), "pay run pay day"); })}}});
    content.push_back(TextField{.key = "pay-run-name", .controller = &name_, .label = "Name", .enabled = !creating_,
                                .onChanged = [this](const std::string&) { nameEdited_ = true; }});
    content.push_back(heading(context));
    if (otherFrequencyCount_ > 0) {
      content.push_back(Text{.key = "pay-run-other-frequency",
                             .text = fmt::format("{} employee(s) are paid on a different schedule and are not listed.",
                                                 otherFrequencyCount_),
                             .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    content.push_back(staffList(context));
    // Worked out once per build so that the button's callback and its enabled state agree.
    const bool mayCreate = this->mayCreate();
    Nodes actions{
        Button{.key = "pay-run-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = creating_ ? std::function<void()>{} : std::function<void()>([this] { closePopup(this->context()); }),
               .enabled = !creating_},
        Button{.key = "pay-run-create", .label = "Work out payslips", .icon = "calculate",
               .onPressed = mayCreate ? std::function<void()>([this] { ui::spawnFor(*this, create(), "pay run creation"); })
                                      : std::function<void()>{},
               .enabled = mayCreate, .loading = creating_},
    };
    return formDialogBody(context, "", "New pay run",
                          Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                          std::move(actions), std::nullopt, [this] {
                            // This callback can run later than the build that made it, so it asks
                            // mayCreate() afresh instead of using the value above.
                            if (this->mayCreate()) ui::spawnFor(*this, create(), "pay run creation");
                          });
  }

 private:
  // What "Work out payslips" is enabled by: someone ticked and no run on its way.
  bool mayCreate() const { return !creating_ && !selected_.empty(); }

  ui::Node heading(ui::BuildContext& context) {
    using namespace ui;
    const Theme& theme = context.theme();
    // The total counts everyone listed, including those already paid who can't be ticked: with 5
    // listed and 1 of them paid, all ticked reads "4 of 5".
    const std::string text = eligible_ ? fmt::format("Employees ({} of {})", selected_.size(), eligible_->size()) : "Employees";
    Nodes row{Expanded{.child = Text{.key = "pay-run-employees", .text = text,
                                     .style = {.size = 14, .weight = 700, .color = theme.colors.onSurface}}}};
    if (eligible_ && !eligible_->empty()) {
      row.push_back(Button{.key = "pay-run-select-all", .label = "Select all / none", .variant = ButtonVariant::text,
                           .onPressed = [this] { setState([&] { selected_ = payRunToggleAll(selected_, *eligible_); }); },
                           .enabled = !creating_});
    }
    return Row{.gap = 8, .children = std::move(row)};
  }

  ui::Node staffList(ui::BuildContext& context) {
    using namespace ui;
    const Theme& theme = context.theme();
    // The error is tested before the missing list, because a failed load leaves eligible_ without
    // a value too and would otherwise show the progress bar for good.
    if (loadError_) {
      return Text{.key = "pay-run-eligible-error", .text = *loadError_, .style = {.size = 13, .color = theme.colors.error}};
    }
    if (!eligible_) return LinearProgress{.key = "pay-run-eligible-loading"};
    if (eligible_->empty()) {
      return Text{.key = "pay-run-nobody",
                  .text = "Nobody is paid " + payRunFrequencyWords(frequency_) + ". Set each person's pay frequency on their profile.",
                  .style = {.size = 13, .color = theme.colors.onSurfaceVariant}};
    }
    Nodes rows;
    for (const EligibleStaff& member : *eligible_) {
      // Copied out of the loop, since the toggle runs long after the reference to this member is
      // gone.
      const std::int64_t id = member.id;
      // Someone already paid for the period is shown, unticked and disabled, so the user can see
      // why that person isn't in the run.
      const bool ticked = !member.alreadyPaid && payRunContains(selected_, id);
      const bool enabled = !member.alreadyPaid && !creating_;
      // Shared by the row and its checkbox. It flips what selected_ holds when it runs and ignores
      // the checkbox's own value, so both ways of ticking behave alike.
      auto toggle = [this, id] {
        setState([&] {
          if (payRunContains(selected_, id)) {
            std::erase(selected_, id);
          } else {
            selected_.push_back(id);
          }
        });
      };
      rows.push_back(Tappable{
          .key = "pay-run-staff-" + std::to_string(id),
          .onTap = enabled ? std::function<void()>(toggle) : std::function<void()>{},
          .label = member.name,
          .enabled = enabled,
          .child = Box{.padding = EdgeInsets::symmetric(4, 6),
                       .child = Row{.gap = 10,
                                    .children = {Checkbox{.value = ticked,
                                                          .onChanged = enabled ? std::function<void(bool)>([toggle](bool) { toggle(); })
                                                                               : std::function<void(bool)>{},
                                                          .enabled = enabled},
                                                 Expanded{.child = Column{
                                                              .gap = 2,
                                                              .crossAxisAlignment = CrossAxisAlignment::start,
                                                              .mainAxisSize = MainAxisSize::min,
                                                              .children = {Text{.text = member.name,
                                                                                .style = {.size = 14, .weight = 600,
                                                                                          .color = enabled || member.alreadyPaid
                                                                                                       ? theme.colors.onSurface
                                                                                                       : theme.colors.onSurfaceVariant},
                                                                                .maxLines = 1},
                                                                           Text{.text = payRunStaffSubtitle(member),
                                                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                .maxLines = 1}}}}}}}});
    }
    return Box{.key = "pay-run-staff", .maxHeight = 280,
               .child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}};
  }

  void proposeName() {
    // Once the user has typed in the name field, later changes of period or frequency leave the
    // name alone.
    if (!nameEdited_) name_.setText(payRunProposedName(frequency_, period_.start, period_.end));
  }

  void applyPeriod(PayRunPeriod period, bool load) {
    // The one gate for period changes: it also stops a date picked in a calendar that was still
    // open when creation began.
    if (creating_) return;
    setState([&] {
      period_ = period;
      proposeName();
    });
    // Comes after the state change, because reload() reads the period from the fields.
    if (load) reload();
  }

  void chooseFrequency(const std::string& value) {
    if (creating_ || value.empty()) return;
    // Has to be set before applyPeriod(), since both the proposed name and the staff request read
    // frequency_. Dates chosen by hand are replaced by the new frequency's preset.
    frequency_ = value;
    applyPeriod(payRunPresetFor(value, localToday()), true);
  }

  // which: 0 "From", 1 "To", 2 "Pay day".
  async::Task<void> pick(int which) {
    if (creating_) co_return;
    const auto alive = lifetime();
    const Date today = localToday();
    const Date first{std::chrono::year(2020), std::chrono::January, std::chrono::day(1)};
    const Date last = payRunAddDays(today, 400);
    const Date shown = which == 0 ? period_.start : which == 1 ? period_.end : period_.payDay;
    // The shown date is clamped because the picker's initial date should lie within its range: a
    // day past today plus 400 opens at that last day. The period itself isn't changed by this.
    ui::DatePickerOptions options{.initial = std::clamp(shown, first, last), .first = first, .last = last};
    const std::optional<Date> picked = co_await ui::showDatePicker(context(), options);
    if (!alive || !picked) co_return;
    // Read after the picker closes, so the pick is applied to the period as it is now and not to
    // one from before the wait.
    PayRunPeriod next = period_;
    if (which == 0) next = payRunWithStart(next, *picked);
    if (which == 1) next = payRunWithEnd(next, *picked);
    if (which == 2) next.payDay = *picked;
    // The pay day isn't part of the eligibility request, so changing it alone keeps the list and
    // the ticks.
    applyPeriod(next, which != 2);
  }

  // Asks for the staff of the frequency and period shown; an answer for a period no longer shown is dropped.
  void reload() {
    setState([&] {
      // Dropping the old answer first brings up the progress bar, so staff of the previous period
      // aren't shown under the new dates.
      eligible_.reset();
      loadError_.reset();
    });
    ui::spawnFor(*this, loadEligible(frequency_, period_.start, period_.end), "eligible staff");
  }

  // The arguments are taken by value: the coroutine is suspended while the user can still change
  // the fields they came from.
  async::Task<void> loadEligible(std::string frequency, Date start, Date end) {
    const auto alive = lifetime();
    // Numbers each request so that the newest wins. If requests 4 and 5 overlap and 4 answers
    // last, 4 no longer equals eligibleRequest_ and is dropped.
    const std::uint64_t request = ++eligibleRequest_;
    auto repository = read(payrollRepositoryProvider);
    std::optional<PayRunEligibility> answer;
    std::optional<std::string> failure;
    try {
      // The end date goes before the start date here, and likewise in createPayRun().
      answer = co_await repository->eligibleStaff(frequency, end, start);
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    if (!alive || request != eligibleRequest_) co_return;
    setState([&] {
      if (answer) {
        eligible_ = std::move(answer->staff);
        otherFrequencyCount_ = answer->otherFrequencyCount;
        // Each new answer ticks everyone who can be paid, so ticks set by hand don't survive a
        // reload.
        selected_ = payRunTickable(*eligible_);
      } else {
        loadError_ = failure;
      }
    });
  }

  async::Task<void> create() {
    const ui::PopupHold heldOpen(context());
    if (!mayCreate()) co_return;
    const auto alive = lifetime();
    std::optional<std::vector<std::int64_t>> staffIds;
    // No list stands for "everyone who can be ticked". With 5 listed and 1 already paid, 4 ticks
    // send null and 3 ticks send those three ids. Without a loaded list there is nothing to
    // compare with, so the ids are sent as they are.
    if (!eligible_ || !payRunAllChosen(selected_, *eligible_)) staffIds = selected_;
    const std::string name = trimText(name_.text());
    // Describes the same values that createPayRun() receives, and is what the key is matched to;
    // an argument added to that call belongs here too. It must be built before staffIds is moved
    // into the call.
    const nlohmann::json content{{"frequency", frequency_}, {"name", name}, {"pay_date", formatIsoDate(period_.payDay)},
                                 {"start", formatIsoDate(period_.start)}, {"end", formatIsoDate(period_.end)},
                                 {"staff", staffIds ? nlohmann::json(*staffIds) : nlohmann::json()}};
    // The pop-up's share of the opener's container keeps it alive after this dialog has gone.
    const ui::ProviderContainerRef* scope = context().find<ui::ProviderContainerRef>();
    // An owning copy taken before the wait, because context() can't be used once the dialog is
    // gone but the lists may still need refreshing.
    std::shared_ptr<state::Container> providers = scope ? scope->owner : nullptr;
    const KeyedCreate keyed = keyedCreate(key_, content);
    if (!keyed.key) {
      // The last attempt's outcome is unknown: the lists show whether the server made that run.
      if (providers) refreshPayroll(*providers);
      props().messages.show(AppSnackBar::build(AppSnackBarType::error, kCreateMayHaveBeenRecorded));
      co_return;
    }
    setState([&] { creating_ = true; });
    auto repository = read(payrollRepositoryProvider);
    std::optional<PayRunActionResult> made;
    std::optional<std::string> failure;
    std::exception_ptr error;
    try {
      made = co_await repository->createPayRun(frequency_, name, period_.payDay, period_.end, period_.start,
                                               std::move(staffIds), *keyed.key);
    } catch (const std::exception& thrown) {
      // Kept beyond the handler, as both the outcome check and settleCreate() need the exception
      // itself and not just its text.
      error = std::current_exception();
      failure = writeFailureText(thrown);
    }
    // An unknown outcome means the request failed here but may have succeeded on the server, so it
    // is treated as a possible new run.
    const bool unknown = error && writeOutcomeOf(error) == WriteOutcome::unknown;
    // From here to the return only locals may be used, since the view and its members no longer
    // exist.
    if (!alive) {
      // Closed while the server worked: the run may exist all the same, so the lists must show it.
      if (((made && made->payRun) || unknown) && providers) refreshPayroll(*providers);
      co_return;
    }
    // Records how the attempt ended on the key before the dialog closes or unlocks; error is null
    // after a success. It touches key_, so it has to stay below the lifetime check.
    settleCreate(key_, error, kAnyReadBack);
    if (made) {
      // The result travels through the pop-up to showCreatePayRunDialog(), which is waiting for
      // it.
      ui::closePopup(context(), std::move(*made));
      co_return;
    }
    // The dialog stays with what was chosen; a press again sends the same run under the same key.
    setState([&] { creating_ = false; });
    if (unknown && providers) refreshPayroll(*providers);
    props().messages.show(AppSnackBar::build(AppSnackBarType::error, failure.value_or("Could not create the pay run")));
  }

  std::string frequency_ = "monthly";
  PayRunPeriod period_;
  ui::TextController name_;
  // Set by typing and not reset while the dialog lives.
  bool nameEdited_ = false;
  // No value means that no answer is there yet or that the load failed; an empty list means that
  // nobody is paid on this frequency.
  std::optional<std::vector<EligibleStaff>> eligible_;
  std::int64_t otherFrequencyCount_ = 0;
  // Ids in the order they were ticked, without duplicates, and free of already paid staff because
  // it is filled from payRunTickable() and their rows can't be toggled.
  std::vector<std::int64_t> selected_;
  std::optional<std::string> loadError_;
  bool creating_ = false;
  std::uint64_t eligibleRequest_ = 0;
  // A member, not a local of create(), so that it outlasts a failed attempt and a retry can reuse
  // it.
  WriteKey key_{"pay-run"};
};

}  // namespace

// ---- rules ----

PayRunPeriod payRunMonthPreset(Date day) {
  // Covers the whole calendar month of the given day, whatever its length: any day in February
  // 2024 gives 1 to 29 February, with the 29th as pay day.
  const Date start = day.year() / day.month() / std::chrono::day(1);
  const Date end = day.year() / day.month() / std::chrono::last;
  return {.start = start, .end = Date{Days(end)}, .payDay = Date{Days(end)}};
}

// Whole weeks from the Monday of today's week. For Wednesday 11 June 2025 the weekday is 3, so the
// start goes back 2 days to 9 June; one week ends on Sunday 15 June and two weeks on 22 June. The
// last day is also the pay day.
PayRunPeriod payRunWeekPreset(Date today, int weeks) {
  const unsigned weekday = std::chrono::weekday(Days(today)).iso_encoding();  // Monday 1 .. Sunday 7
  const Date start = payRunAddDays(today, -int(weekday - 1));
  const Date end = payRunAddDays(start, 7 * weeks - 1);
  return {.start = start, .end = end, .payDay = end};
}

// A frequency other than the two weekly ones falls back to the calendar month.
PayRunPeriod payRunPresetFor(const std::string& frequency, Date today) {
  if (frequency == "weekly") return payRunWeekPreset(today, 1);
  if (frequency == "bi_weekly") return payRunWeekPreset(today, 2);
  return payRunMonthPreset(today);
}

// A monthly name uses the start date alone, such as "June 2025 payroll", even if the end was moved
// into another month. Other names give both days but only the end's year: 29 December 2025 to 4
// January 2026 ends in "2026".
std::string payRunProposedName(const std::string& frequency, Date start, Date end) {
  if (frequency == "monthly") return fmt::format("{} {} payroll", payRunMonthName(start.month()), int(start.year()));
  return fmt::format("Payroll {} {} - {} {} {}", unsigned(start.day()), payRunMonthShort(start.month()), unsigned(end.day()),
                     payRunMonthShort(end.month()), int(end.year()));
}

std::string payRunFieldDate(Date day) {
  // Two-digit year, padded so that 2009 shows as 09. The extra add and remainder keep it from
  // going negative, as % keeps the sign of its left side.
  return fmt::format("{} {} {:02}", unsigned(day.day()), payRunMonthShort(day.month()), ((int(day.year()) % 100) + 100) % 100);
}

std::string payRunMonthChip(Date day) { return fmt::format("{} {}", payRunMonthShort(day.month()), int(day.year())); }

std::string payRunFrequencyWords(const std::string& frequency) {
  std::string words = frequency;
  // The cast is needed because std::tolower is undefined for negative char values. "bi_weekly"
  // becomes "bi weekly".
  for (char& c : words) c = c == '_' ? ' ' : char(std::tolower(static_cast<unsigned char>(c)));
  return words;
}

// Keeps start on or before end by pulling the end along: for 1 to 30 June, a start of 5 July gives
// the single day 5 July. The pay day stays as it was.
PayRunPeriod payRunWithStart(PayRunPeriod period, Date start) {
  period.start = start;
  if (period.end < start) period.end = start;
  return period;
}

// The mirror case: an end before the start pulls the start back to it, leaving a one-day period.
PayRunPeriod payRunWithEnd(PayRunPeriod period, Date end) {
  period.end = end;
  if (end < period.start) period.start = end;
  return period;
}

std::vector<std::int64_t> payRunTickable(const std::vector<EligibleStaff>& eligible) {
  std::vector<std::int64_t> ids;
  for (const EligibleStaff& member : eligible) {
    if (!member.alreadyPaid) ids.push_back(member.id);
  }
  return ids;
}

// Order doesn't matter. Equal sizes plus every tickable id being present prove the same set only
// because the selection holds no duplicates.
bool payRunAllChosen(const std::vector<std::int64_t>& selected, const std::vector<EligibleStaff>& eligible) {
  const std::vector<std::int64_t> tickable = payRunTickable(eligible);
  if (selected.size() != tickable.size()) return false;
  return std::all_of(tickable.begin(), tickable.end(), [&](std::int64_t id) { return payRunContains(selected, id); });
}

// Clears only when everyone tickable is ticked; otherwise it fills up. With 4 tickable, 4 ticks
// become none, while 2 ticks keep their order and gain the missing two.
std::vector<std::int64_t> payRunToggleAll(std::vector<std::int64_t> selected, const std::vector<EligibleStaff>& eligible) {
  const std::vector<std::int64_t> tickable = payRunTickable(eligible);
  if (selected.size() == tickable.size()) return {};
  for (std::int64_t id : tickable) {
    if (!payRunContains(selected, id)) selected.push_back(id);
  }
  return selected;
}

std::string payRunStaffSubtitle(const EligibleStaff& member) {
  if (member.alreadyPaid) return "Already has a payslip for this period";
  std::vector<std::string> parts;
  for (std::string part : {member.employeeId, codeTitle(member.payType), member.department}) {
    // Empty parts are left out so that no separator stands without text beside it.
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return fmt::format("{}", fmt::join(parts, " - "));
}

// Names at most three people but counts all of them: 5 skipped give three names followed by "...",
// while exactly 3 get no dots. An empty text tells the caller that there is nothing to warn about.
std::string payRunSkippedWarning(const std::vector<SkippedStaff>& skipped) {
  if (skipped.empty()) return {};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < skipped.size() && i < 3; ++i) names.push_back(skipped[i].name);
  return fmt::format("{} employee(s) left out: {}{} - they already have a payslip for this period.", skipped.size(),
                     fmt::join(names, ", "), skipped.size() > 3 ? "..." : "");
}

// ---- opening ----

async::Task<void> showCreatePayRunDialog(ui::StatefulView& opener) {
  const auto alive = opener.lifetime();
  ui::BuildContext& context = opener.context();
  NewPayRunProps props{.today = localToday(), .messages = ui::windowSnackBars(context)};
  const double window = context.metrics().size.width;
  // Above 760 the width is fixed at 680; below that the dialog follows the window less 48, so a
  // window of 700 allows 652.
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = window > 760 ? 680.0 : window - 48};
  auto builder = withOpenerScopes(context, [props](ui::BuildContext&) -> ui::Node { return ui::view<NewPayRunDialogView>(props); });
  const std::optional<PayRunActionResult> made = co_await ui::showResponsiveDialog<PayRunActionResult>(context, options, builder);
  // The opener may have gone while the dialog was open, so this check must come before opener is
  // used again. A dialog closed without a result ends here as well.
  if (!alive || !made || !made->payRun) co_return;
  refreshPayroll(ui::containerOf(opener.context()));
  // Fetched again after the wait instead of reusing the context taken before it.
  ui::BuildContext& shown = opener.context();
  const std::string warning = payRunSkippedWarning(made->skipped);
  if (!warning.empty()) {
    AppSnackBar::showWarning(shown, warning);
  } else {
    AppSnackBar::showSuccess(shown, "Pay run ready for review");
  }
  // The page is pushed as a task of its own, so this coroutine finishes without waiting for the
  // user to leave that page.
  if (auto* router = routerOf(shown)) async::spawn(router->push(payRunRoute(made->payRun->id)), "new pay run page");
}
