/*
 * Shows the scheduled shifts as a list and lets a manager add one through a dialog. The page
 * watches the shift list, and its button first fetches the active staff, then opens the dialog
 * with that list, today's date and the draft left from an earlier attempt. The dialog checks and
 * collects the input, then passes a ShiftChoice to the `send` function the page gave it. `send`
 * stores the draft, sends the request under the draft's key and invalidates the shift list when
 * the server's state may have changed. The draft is shared between page and `send`, so unrecorded
 * input survives closing the dialog.
 */
#include "screens/staff/shift_schedule_screen.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/staff/components/active_staff.hpp"
#include "screens/staff/components/staff_reload.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/time_of_day.hpp"

namespace {

// A namespace-scope object whose constructor runs at static initialisation, so the screen is
// registered without a call from this code.
const ScreenRegistration<ShiftScheduleScreen> kShiftScheduleScreen{ScreenModule::staff};

// Takes the parts by value so that it can erase the empty ones in place. {"Morning", "", "Bring
// keys"} becomes "Morning - Bring keys", and a list of only empty parts gives an empty string.
std::string joinedShiftParts(std::vector<std::string> parts) {
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return fmt::format("{}", fmt::join(parts, " - "));
}

// Everything the dialog needs from its opener, fixed at the time of opening. The templates are
// missing on purpose: they are watched, as they may still be loading.
struct ShiftDialogProps {
  std::vector<StaffProfileListItem> staff = {};
  Date today{};
  std::optional<ShiftChoice> draft = {};  // what was typed before and not recorded
  SaveOf<ShiftChoice> send = {};          // sent with the dialog open: a failure is said inside it
};

// The templates are those the page's read holds: while it loads, none; when it failed, the failure is said
// under "Template" with a way to read them again.
class ShiftDialogView final : public SaveSheet<ShiftDialogProps, ui::ConsumerStatefulViewOf<ShiftDialogProps>> {
 public:
  // Today is the default and a draft overrides it. The template id is restored directly instead of
  // through `chooseTemplate`, which would overwrite the times: a draft with template 7 but a start
  // changed to 08:30 comes back with 08:30.
  void initState() override {
    date_ = props().today;
    if (const auto& draft = props().draft) {
      staffId_ = std::to_string(draft->staffId);
      templateId_ = draft->templateId;
      date_ = draft->date;
      start_.setText(draft->start);
      end_.setText(draft->end);
      notes_.setText(draft->notes);
    }
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    std::vector<DropdownOption> people;
    for (const StaffProfileListItem& member : props().staff) people.push_back(staffPickerOption(member, member.employeeId));
    // Watching here is what redraws the open dialog when the templates arrive or fail;
    // `templates()` only reads the current value.
    const auto& offered = watch(shiftTemplatesProvider);
    // The empty string stands for "no template", matching the value given to the field below when
    // `templateId_` is unset.
    std::vector<DropdownOption> templates{{.value = "", .label = "Custom time"}};
    // `this->` is needed because the local vector `templates` hides the method of the same name.
    for (const StaffShiftTemplate& t : this->templates()) {
      templates.push_back({.value = std::to_string(t.id), .label = shiftTemplateLabel(t, context.metrics().use24HourClock), .subtitle = t.departmentName,
                           .searchText = fmt::format("{} {} {} {}", t.name, t.departmentName, t.startTime, t.endTime)});
    }
    // The text already sits in the controller, so the state change is empty. It is still needed:
    // the rebuild is what evaluates `ready()` again and enables or disables Create.
    auto changed = [this](const std::string&) { setState([] {}); };
    Nodes content{
        SearchableDropdownField{.key = "shift-staff", .options = std::move(people), .value = staffId_,
                                .onChanged = [this](const std::optional<std::string>& picked) { setState([&] { staffId_ = picked; }); },
                                .labelText = "Staff", .searchHintText = "Search staff"},
        SearchableDropdownField{.key = "shift-template", .options = std::move(templates),
                                .value = templateId_ ? std::to_string(*templateId_) : std::string(),
                                .onChanged = [this](const std::optional<std::string>& picked) { chooseTemplate(picked); },
                                .labelText = "Template", .searchHintText = "Search templates"}};
    // The content is built in two parts so that this notice can stand directly under the template
    // field. Custom times can still be entered while it shows.
    if (offered.hasError()) content.push_back(templatesFailure(context, offered));
    content.insert(content.end(), {
        staffDateRow(context, "shift-date", "shift-change-date", formatIsoDate(date_),
                     [this] { spawnFor(*this, pickDay(), "shift date"); }),
        Row{.gap = 12,
            .children = {Expanded{.child = TextField{.key = "shift-start", .controller = &start_, .label = "Start time", .hint = "08:00",
                                                     .onChanged = changed}},
                         Expanded{.child = TextField{.key = "shift-end", .controller = &end_, .label = "End time", .hint = "17:00",
                                                     .onChanged = changed}}}},
        TextField{.key = "shift-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 1, .maxLines = 2}});
    const bool ready = this->ready();
    // Cancel is disabled during a save, so the dialog is not closed from this button while a
    // request is under way.
    Nodes actions{Button{.key = "shift-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "shift-create", .label = "Create",
                         .onPressed = ready ? std::function<void()>([this] { create(); }) : std::function<void()>{}, .enabled = ready,
                         .loading = saving_}};
    // `create` is also passed to the dialog body, apart from the button. It can therefore be
    // called while the button is disabled, which is why it checks its conditions itself.
    return formDialogBody(context, "", "Schedule Shift",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(content)},
                          std::move(actions), failureNotice(context, "shift-failure", failure_), [this] { create(); });
  }

 private:
  // Looks the picked id up in the staff list of the props. A draft naming someone who is no longer
  // in that list yields nothing, and Create stays disabled until another person is picked.
  std::optional<std::int64_t> chosen() const {
    if (const StaffProfileListItem* member = staffPickerMember(props().staff, staffId_)) return member->id;
    return std::nullopt;
  }

  // What "Create" is enabled by: a staff member chosen and both times typed.
  bool ready() const { return chosen().has_value() && !trimText(start_.text()).empty() && !trimText(end_.text()).empty(); }

  // Returns a reference, so the "nothing loaded" case needs an object that outlives the call,
  // hence the static empty vector. The loaded list belongs to the provider, so use the reference
  // at once and do not keep it.
  const std::vector<StaffShiftTemplate>& templates() {
    static const std::vector<StaffShiftTemplate> none;
    const auto* loaded = read(shiftTemplatesProvider).valueOrNull();
    return loaded ? *loaded : none;
  }

  // Why the templates could not be read, and "Read again", which reads them once more.
  ui::Node templatesFailure(ui::BuildContext& context, const state::AsyncValue<std::vector<StaffShiftTemplate>>& offered) {
    using namespace ui;
    const Color tone = context.theme().colors.error;
    // The button is disabled while a read is already running, so repeated presses do not start the
    // read over again.
    return Row{.key = "shift-templates-failed", .gap = 8,
               .children = {Expanded{.child = Text{.text = "Could not load shift templates: " + failureText(offered.error()),
                                                   .style = {.size = 13, .color = tone}}},
                            Button{.key = "shift-templates-retry", .label = "Read again", .icon = "refresh",
                                   .variant = ButtonVariant::text,
                                   .onPressed = [this] { container().invalidate(shiftTemplatesProvider); },
                                   .enabled = !offered.isLoading()}}};
  }

  // The old choice is cleared before the search, so "Custom time", an empty pick or an unknown id
  // leaves no template but keeps the typed times. A match overwrites both times: picking one of
  // 09:00 to 17:00 fills in exactly those. Editing the times later leaves the template id in
  // place.
  void chooseTemplate(const std::optional<std::string>& picked) {
    setState([&] {
      templateId_.reset();
      for (const StaffShiftTemplate& t : templates()) {
        if (!picked || std::to_string(t.id) != *picked) continue;
        templateId_ = t.id;
        start_.setText(t.startTime);
        end_.setText(t.endTime);
      }
    });
  }

  async::Task<void> pickDay() {
    // Taken before the wait because the dialog may be closed while the picker is open. Afterwards
    // the members may be touched only if the view is still alive; a dismissed picker leaves the
    // date as it was.
    const auto alive = lifetime();
    const std::optional<Date> picked = co_await pickStaffDate(context(), date_, props().today, 30, 365);
    if (!alive || !picked) co_return;
    setState([&] { date_ = *picked; });
  }

  void create() {
    // Stops a second send while one runs. `ready()` must come before the next line, since it
    // guarantees that `chosen()` holds a value to dereference.
    if (saving_ || !ready()) return;
    // Times and notes are trimmed, so " 08:00 " and "08:00" make the same request content. The
    // same trimmed values are what the draft keeps.
    ShiftChoice choice{.staffId = *chosen(), .templateId = templateId_, .date = date_, .start = trimText(start_.text()),
                       .end = trimText(end_.text()), .notes = trimText(notes_.text())};
    ui::spawnFor(*this, saveWhileOpen(props().send, std::move(choice), true), "scheduling a shift");
  }

  // The dropdown works with strings, so the id is held as text; `chosen()` turns it back into a
  // number by finding the member.
  std::optional<std::string> staffId_;
  // Unset means custom times, and the request then carries no template id.
  std::optional<std::int64_t> templateId_;
  Date date_{};
  // The text fields hold pointers to these controllers, so they are members that last across
  // rebuilds and not locals of `build`.
  ui::TextController start_;
  ui::TextController end_;
  ui::TextController notes_;
};

// One row of the list. A missing staff name falls back to "Staff member", and a missing display
// status to the raw status, so neither place is left blank.
ui::Node shiftTile(ui::BuildContext& context, const StaffScheduledShift& shift) {
  using namespace ui;
  const Theme& theme = context.theme();
  const HeaderCardDecoration card = headerCardDecoration(theme.isDark());
  return Box{.key = "shift-" + std::to_string(shift.id), .padding = EdgeInsets::all(14), .color = card.color, .border = card.border,
             .radius = card.radius,
             .child = Row{.gap = 12,
                          .children = {tintedIconBubble(context, "event_available"),
                                       Expanded{.child = Column{
                                                    .gap = 2,
                                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = shift.staffName.empty() ? "Staff member" : shift.staffName,
                                                                      .style = theme.text.titleMedium.merge({.weight = 800}), .maxLines = 1},
                                                                 Text{.text = shiftTileDetail(shift, context.metrics().use24HourClock),
                                                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                       Chip{.label = shift.statusDisplay.empty() ? shift.status : shift.statusDisplay}}}};
}

}  // namespace

// If the two times read "08:00" and "17:00", a template "Morning" becomes "Morning (08:00 -
// 17:00)". With one time only that one is shown, and with none the brackets are left out as well.
std::string shiftTemplateLabel(const StaffShiftTemplate& shiftTemplate, bool use24Hour) {
  const std::string times = joinedShiftParts({ui::serverTimeText(shiftTemplate.startTime, use24Hour),
                                              ui::serverTimeText(shiftTemplate.endTime, use24Hour)});
  return times.empty() ? shiftTemplate.name : shiftTemplate.name + " (" + times + ")";
}

// Date, times, template and notes are joined in that order. A shift without notes might read
// "2030-03-04 - 08:00 - 17:00 - Morning", with no trailing separator, because empty parts are
// dropped.
std::string shiftTileDetail(const StaffScheduledShift& shift, bool use24Hour) {
  const std::string times = ui::serverTimeText(shift.startTime, use24Hour) + " - " + ui::serverTimeText(shift.endTime, use24Hour);
  return joinedShiftParts({shift.shiftDate, times, shift.templateName, shift.notes});
}

async::Task<void> ShiftScheduleScreen::_showCreateShiftDialog() {
  // `busy_` covers only the staff fetch below; it keeps a second press from starting another fetch
  // and opening a second dialog.
  if (busy_) co_return;
  // The lifetime token, container and repository are fetched before the first wait, while the view
  // certainly exists.
  const auto alive = lifetime();
  state::Container& providers = container();
  auto repository = read(staffRepositoryProvider);
  setState([&] { busy_ = true; });
  std::optional<std::vector<StaffProfileListItem>> staff = co_await activeStaffFor(*this);
  // If the page went away during the fetch, `busy_` went with it, so leaving without resetting it
  // is right. The check has to come before `setState`.
  if (!alive.alive()) co_return;
  setState([&] { busy_ = false; });
  // No list at all ends here without a message, whereas a list that loaded but is empty gets its
  // own message below.
  if (!staff) co_return;
  if (staff->empty()) {
    AppSnackBar::showError(context(), "Create staff before scheduling shifts");
    co_return;
  }
  // Leaves 48 of the screen width free and caps the result at 920: a width of 1280 gives 920, 800
  // gives 752, and anything under 48 gives 0 instead of a negative size.
  const double width = std::clamp(context().metrics().size.width - 48, 0.0, 920.0);
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = width};
  // Sent with the dialog open, under the page's key for the shift; recorded, perhaps recorded, or refused as
  // the schedule moved on meanwhile, the list shows what the server holds.
  std::shared_ptr<ShiftDraft> draft = draft_;
  // A pointer, so that `send` can capture it by value. `send` captures no `this`, and its shared
  // draft and repository stay alive even if the page is closed before the answer arrives; the
  // container must outlive the request.
  state::Container* lists = &providers;
  SaveOf<ShiftChoice> send = [repository, draft, lists](ShiftChoice choice) -> async::Task<std::optional<std::string>> {
    // Stored before sending, so every way of failing leaves the input available to the next
    // dialog.
    draft->typed = choice;
    // Describes the request for the key held in the draft. It has to list the same values that
    // `createShift` sends, because a field left out here would make two different requests look
    // alike.
    nlohmann::json content{{"staff_id", choice.staffId}, {"shift_date", formatIsoDate(choice.date)}, {"start_time", choice.start},
                           {"end_time", choice.end},     {"notes", choice.notes}};
    if (choice.templateId) content["template_id"] = *choice.templateId;
    // Takes the key as an argument, since `sendKeyedCreate` decides which key the request goes
    // under. `choice` is copied because the content above and the call both need it.
    std::function<async::Task<void>(std::string)> write = [repository, choice](std::string key) -> async::Task<void> {
      co_await repository->createShift(choice.staffId, choice.date, choice.start, choice.end, choice.templateId, choice.notes,
                                       std::move(key));
    };
    const KeyedSend sent = co_await sendKeyedCreate(draft->key, content, "/api/staff/scheduled-shifts/", std::move(write));
    // The draft is dropped only when the send did not fail and was not held back. A held-back
    // request counts as unfinished, so its input is kept.
    if (!sent.failure && !sent.heldBack) draft->typed.reset();
    // The list is read again after any send without a failure, and after a failure that leaves the
    // page's data out of date. Other failures keep the list as it is.
    if (!sent.failure || sent.leavesPageStale()) lists->invalidate(staffShiftsProvider);
    co_return keyedSendFailure(sent, "Could not schedule the shift");
  };
  // `staff` is moved out here, after its emptiness has been tested. The draft is copied, so the
  // dialog edits its own values and the stored draft changes only through `send`.
  const ShiftDialogProps props{.staff = std::move(*staff), .today = localDateOf(wallClockNow()),
                               .draft = draft_->typed, .send = std::move(send)};
  // The builder holds its own copy of the props, since it can be called again whenever the dialog
  // is redrawn.
  auto builder = withOpenerScopes(context(), [props](ui::BuildContext&) -> ui::Node { return ui::view<ShiftDialogView>(props); });
  const std::optional<bool> scheduled = co_await ui::showResponsiveDialog<bool>(context(), options, builder);
  // The page may be gone by the time the dialog closes, so `alive` is tested before `context()` is
  // used. A dismissed dialog gives no value and therefore no message.
  if (alive.alive() && scheduled && *scheduled) AppSnackBar::showSuccess(context(), "Shift scheduled");
}

ui::Node ShiftScheduleScreen::build(ui::BuildContext&) {
  using namespace ui;
  const auto& shifts = watch(staffShiftsProvider);
  watch(shiftTemplatesProvider);  // loaded for the dialog, which shows them as they stand
  // `reload` is kept by widgets and runs after this build, so it captures a pointer by value and
  // not a reference to a local.
  state::Container* providers = &container();
  // Shared by the pull gesture and the header button. It returns the reload's task, so its caller
  // can wait for the end of the reload.
  auto reload = [providers]() -> async::Task<void> { return staffValueReloaded(*providers, staffShiftsProvider); };
  Node body = shifts.when(
      [&](const std::vector<StaffScheduledShift>& list) -> Node {
        if (list.empty()) {
          return StaffEmptyState{.key = "shifts-none", .icon = "calendar_month", .title = "No scheduled shifts",
                                 .message = "Scheduled shifts will appear here."};
        }
        // `itemBuilder` runs later, as rows scroll into view, when the provider may have replaced
        // its list. The copy keeps `itemCount` and the indexed rows in agreement.
        std::vector<StaffScheduledShift> rows = list;
        return WorkspaceRefreshIndicator{
            .onRefresh = reload,
            .child = LazyList{.key = "shifts-list",
                              .itemCount = int(rows.size()),
                              .itemBuilder = [rows](BuildContext& c, int index) -> Node { return shiftTile(c, rows[std::size_t(index)]); },
                              .estimatedExtent = 72,
                              .gap = 8,
                              .padding = EdgeInsets::all(16)}};
      },
      [&](std::exception_ptr, const std::string& message) -> Node {
        // This state and the empty one have no pull gesture, so the refresh button in the header
        // is the way to try again.
        return StaffEmptyState{.key = "shifts-failed", .icon = "error_outline", .title = "Could not load shifts",
                               .message = withoutExceptionPrefix(message)};
      },
      [&]() -> Node { return Box{.key = "shifts-loading", .padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
  // The frame is the same whether the list is loading, failed, empty or filled, so refreshing and
  // scheduling do not depend on the list having loaded.
  return SnackBarHost{.child = HeaderCardPage{
                          .title = "Shift Schedule",
                          .actions = {WorkspaceRefreshButton{.key = "shifts-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                             .onPressed = reload}},
                          .body = std::move(body),
                          .floatingButton = AdaptiveFloatingActionButton{
                              .key = "shifts-schedule",
                              .onPressed = [this] { spawnFor(*this, _showCreateShiftDialog(), "schedule shift"); },
                              .icon = "add",
                              .label = "Schedule"}}};
}
