/*
 * Sends one clock-in for a picked staff member and keeps a write key across attempts, so that a
 * lost answer can be cleared up before anything new is sent. A press goes through clockIn, which
 * sets the busy flag and spawns run; run settles the key, has the shared attendance providers read
 * again and only then returns to the page. The key, the flag and the choice belong to the page, so
 * after each wait they are touched only once the page is known to be alive.
 */
#include "screens/staff/attendance/clock_in_screen.hpp"

#include <algorithm>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "ui/router_view.hpp"

namespace {

const ScreenRegistration<ClockInScreen> kClockInScreen{ScreenModule::staff};

// After an attempt whose outcome was not known, for another member or other notes: whether the member of
// that attempt now has an open record (it was recorded) or not.
async::Task<WriteOutcome> clockInReadBack(std::shared_ptr<StaffRepository> repository, std::int64_t staffId) {
  AttendanceQuery query{.page = 1, .pageSize = StaffRepository::kPageSize, .staffId = staffId};
  const auto records = co_await repository->getAttendance(std::move(query));
  // One open record among those returned is enough; an empty answer counts as not recorded.
  const bool open = std::any_of(records.begin(), records.end(), [](const StaffAttendance& r) { return r.isOpen(); });
  co_return open ? WriteOutcome::recorded : WriteOutcome::notRecorded;
}

}  // namespace

void ClockInScreen::clockIn() {
  // A press while busy is dropped here as well as by the disabled button, so two runs never share
  // the key at once.
  if (!chosen_ || busy_) return;
  setState([&] { busy_ = true; });
  // The notes are trimmed before they become part of the key's content, so added blanks at the
  // ends do not make a retry look like a different clock-in.
  ui::spawnFor(*this, run(*chosen_, trimText(notes_.text())), "clock in");
}

async::Task<void> ClockInScreen::run(StaffChoice member, std::string notes) {
  // The lifetime, repository and container are taken before the first wait, because the page may
  // have gone by the time a wait ends.
  const auto alive = lifetime();
  auto repository = read(staffRepositoryProvider);
  state::Container* providers = &container();
  const nlohmann::json content{{"staff_id", member.id}, {"notes", notes}};
  std::optional<StaffAttendance> opened;
  std::optional<std::string> failure;
  bool stale = false;
  try {
    WriteKey::Attempt attempt = key_.attempt(content);
    if (attempt.readBackFirst) {
      // The key still holds the content of the unsettled attempt, which may name another member
      // than the one chosen now. If the answer for member 7 was lost and member 9 is now picked,
      // the records of 7 are read, the key is settled by them, and a new attempt is asked for 9.
      // If this read throws, no clock-in is sent and the key stays unsettled.
      const std::int64_t earlier = key_.content().value("staff_id", std::int64_t{0});
      const WriteOutcome found = co_await clockInReadBack(repository, earlier);
      if (!alive) co_return;
      key_.settle(found);
      attempt = key_.attempt(content);
    }
    try {
      opened = co_await repository->clockIn(notes, member.id, attempt.key);
    } catch (...) {
      // The key must learn the outcome while the exception is at hand; it is then thrown on so
      // that the outer handler can make the message and decide on staleness.
      if (alive) key_.settle(writeOutcomeOf(std::current_exception()));
      throw;
    }
    if (alive) key_.settle(WriteOutcome::recorded);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    stale = failureLeavesPageStale(std::current_exception());
  }
  // Clocked in, perhaps clocked in, or refused as the member's record moved on meanwhile (clocked in on
  // another device): who is in and the attendance list are read again.
  if (opened || stale) {
    providers->invalidate(clockedInStaffProvider);
    // The shared pointer keeps the notifier alive for the spawned refresh, which nobody here waits
    // for.
    auto attendance = std::static_pointer_cast<AttendanceNotifier>(
        providers->read(attendanceProvider.notifier()).shared_from_this());
    async::spawn(attendance->refresh(), "attendance after clock-in");
  }
  if (!alive) co_return;
  setState([&] { busy_ = false; });
  if (!opened) {
    AppSnackBar::showError(context(), failure && !failure->empty() ? *failure : "Clock-in failed");
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Clocked in");
  if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go("/staff/attendance");
}

ui::Node ClockInScreen::build(ui::BuildContext&) {
  using namespace ui;
  const bool ready = chosen_.has_value() && !busy_;
  Node picker = view<StaffMemberPicker>(StaffMemberPickerProps{
      .keyPrefix = "clock-in-staff",
      .chosen = chosen_,
      .onChanged = [this](StaffChoice choice) { setState([&] { chosen_ = std::move(choice); }); },
      .enabled = !busy_});
  Node notes = TextField{.key = "clock-in-notes", .controller = &notes_, .label = "Notes", .enabled = !busy_,
                         .multiline = true, .minLines = 1, .maxLines = 3};
  Node button = Button{.key = "clock-in-submit", .label = "Clock In", .icon = "login",
                       .onPressed = ready ? std::function<void()>([this] { clockIn(); }) : std::function<void()>{},
                       .enabled = ready, .loading = busy_};
  return HeaderCardPage{
      .title = "Clock In",
      .body = Scroll{.padding = EdgeInsets::all(16),
                     .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .children = {std::move(picker), std::move(notes),
                                                  Align{.alignment = alignment::centerLeft, .child = std::move(button)}}}}};
}
