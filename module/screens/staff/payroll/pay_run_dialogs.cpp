/*
 * Runs the three pop-ups of the pay-run page and turns the way each one closes into the awaited
 * result. Each show function packs its data into an OverlayBuilder and hands it to payRunDialog,
 * which waits until the overlay has closed. A close that carries a value reaches the caller as
 * that value, and a close without one as an empty optional. The T given to payRunDialog therefore
 * has to agree with what the dialog's body closes with: a bool, a vector of identifiers or a
 * PayRunEdit. What the user ticks or edits lives in the view's own fields until then.
 */
#include "screens/staff/payroll/pay_run_dialogs.hpp"

#include <algorithm>
#include <chrono>

#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/staff/components/hr_ui.hpp"
#include "screens/staff/payroll/pay_run_rules.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

const ui::Color kPayRunProblemAmber = ui::Color::rgb(0xF59E0B);

// T is named by the caller and nothing here ties it to the body's closePopup call, so change the
// two together. As a coroutine it keeps `options` and `scoped` in its frame until the dialog has
// closed.
template <typename T>
async::Task<std::optional<T>> payRunDialog(ui::BuildContext& context, double width, ui::OverlayBuilder builder) {
  ui::ResponsiveDialogOptions options{.barrierDismissible = true, .desktopMaxWidth = width};
  auto scoped = withOpenerScopes(context, std::move(builder));
  co_return co_await ui::showResponsiveDialog<T>(context, options, std::move(scoped));
}

// ---- problems ----

ui::Node payRunProblemsBody(ui::BuildContext& context, const PayRunActionResult& result) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes rows{Text{.text = "These need attention:", .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}};
  for (const SkippedStaff& entry : result.skipped) {
    rows.push_back(Row{.gap = 12,
                       .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Icon{.name = "warning_amber", .size = 20, .color = kPayRunProblemAmber},
                                    Expanded{.child = Column{
                                                 .gap = 2,
                                                 .crossAxisAlignment = CrossAxisAlignment::start,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = {Text{.text = entry.name, .style = {.size = 14, .weight = 600,
                                                                                                 .color = theme.colors.onSurface}},
                                                              Text{.text = entry.reason, .style = {.size = 12,
                                                                                                   .color = theme.colors.onSurfaceVariant}}}}}}});
  }
  // The `true` only matches the bool this dialog is opened with; showPayRunProblems drops the
  // answer, so "OK" and a tap outside end the same way.
  Nodes actions{Button{.key = "pay-run-problems-ok", .label = "OK", .onPressed = [&context] { closePopup(context, true); }}};
  const std::string title = result.message.empty() ? std::string("Some payslips did not move") : result.message;
  return formDialogBody(context, "", title,
                        Column{.key = "pay-run-problems", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                        std::move(actions));
}

// ---- add employees ----

struct AddEmployeesProps {
  std::vector<StaffProfileListItem> candidates;
};

// Lists the candidates as tick rows and closes with the ticked identifiers. The ticks are held
// here, not in the props, so "Cancel" needs no undoing.
class AddEmployeesDialogView final : public ui::StatefulViewOf<AddEmployeesProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    Nodes rows;
    for (const StaffProfileListItem& member : props().candidates) {
      // Copied out because the handlers below run long after the loop's `member` reference has
      // ended.
      const std::int64_t id = member.id;
      const bool ticked = std::find(ticked_.begin(), ticked_.end(), id) != ticked_.end();
      // Looks the identifier up again at the time of the tap instead of using `ticked`, which is
      // only the state when the row was drawn. Unticking removes the identifier and ticking
      // appends it, so ticking 4, then 9, then 4 twice more gives [4], [4, 9], [9] and finally [9,
      // 4].
      auto toggle = [this, id] {
        setState([&] {
          if (std::find(ticked_.begin(), ticked_.end(), id) != ticked_.end()) {
            std::erase(ticked_, id);
          } else {
            ticked_.push_back(id);
          }
        });
      };
      // The row and its checkbox share one handler. The checkbox's new value is ignored, since
      // `toggle` works out the direction from `ticked_`. The key comes from the identifier, so it
      // stays with the employee whatever the row's position.
      rows.push_back(Tappable{
          .key = "add-employee-" + std::to_string(id),
          .onTap = toggle,
          .label = addEmployeeTitle(member),
          .child = Box{.padding = EdgeInsets::symmetric(4, 6),
                       .child = Row{.gap = 10,
                                    .children = {Checkbox{.value = ticked, .onChanged = [toggle](bool) { toggle(); }},
                                                 Expanded{.child = Column{
                                                              .gap = 2,
                                                              .crossAxisAlignment = CrossAxisAlignment::start,
                                                              .mainAxisSize = MainAxisSize::min,
                                                              .children = {Text{.text = addEmployeeTitle(member),
                                                                                .style = {.size = 14, .weight = 600, .color = theme.colors.onSurface},
                                                                                .maxLines = 1},
                                                                           Text{.text = addEmployeeSubtitle(member),
                                                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                .maxLines = 1}}}}}}}});
    }
    Nodes actions{
        Button{.key = "add-employees-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = [this] { closePopup(this->context()); }},
        Button{.key = "add-employees-add", .label = "Add",
               .onPressed = [this] {
                 // Nothing ticked closes without a value, so the caller gets an empty optional and
                 // never has to deal with an empty vector.
                 if (ticked_.empty()) {
                   closePopup(this->context());
                 } else {
                   closePopup(this->context(), ticked_);
                 }
               }},
    };
    // The fixed height with a scroll inside keeps a long staff list from stretching the dialog.
    Node list = Box{.key = "add-employees-list", .height = 360,
                    .child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}};
    return formDialogBody(context, "", "Add employees", std::move(list), std::move(actions));
  }

 private:
  // In the order of ticking and without duplicates, because the handler appends an identifier only
  // after failing to find it. A set would lose that order, which is part of the answer.
  std::vector<std::int64_t> ticked_;
};

// ---- edit ----

struct EditPayRunProps {
  std::string name;
  // Only the starting value; the view copies it in initState and edits its own copy.
  Date payDay{};
  // Used for the upper limit of the date picker, not as a default pay day.
  Date today{};
  SaveOf<PayRunEdit> save;
};

// Edits a name and a day and saves them while the dialog stays open. `saving_`, `failure_` and
// saveWhileOpen() are inherited from SaveSheet; this class adds the two edited values and the date
// picker.
class EditPayRunDialogView final : public SaveSheet<EditPayRunProps> {
 public:
  // Seeds the editable copies once. Doing this in build would overwrite what the user has typed at
  // each redraw.
  void initState() override {
    name_.setText(props().name);
    day_ = props().payDay;
  }

  // Redrawn from `saving_` and `failure_`: while a save runs, "Cancel" and "Save" are disabled and
  // "Save" shows its progress.
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    Nodes content{
        TextField{.key = "edit-pay-run-name", .controller = &name_, .label = "Name"},
        Row{.gap = 8,
            .children = {Icon{.name = "calendar_today", .size = 18, .color = theme.colors.onSurfaceVariant},
                         Expanded{.child = Text{.key = "edit-pay-run-day", .text = "Pay day: " + hrDate(day_),
                                                .style = {.size = 14, .color = theme.colors.onSurface}}},
                         Button{.key = "edit-pay-run-change", .label = "Change", .variant = ButtonVariant::text,
                                .onPressed = [this] { spawnFor(*this, pickDay(), "pay day"); }}}}};
    Nodes actions{
        Button{.key = "edit-pay-run-cancel", .label = "Cancel", .variant = ButtonVariant::text,
               .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
        Button{.key = "edit-pay-run-save", .label = "Save", .onPressed = [this] { spawnFor(*this, submit(), "pay run edit"); },
               .enabled = !saving_, .loading = saving_},
    };
    std::optional<Node> notice;
    // Shown only after a failed save, next to the values that were entered, so the user can
    // correct them and try again.
    if (failure_) notice = dialogFailure(theme, "edit-pay-run-failure", *failure_);
    // The last argument starts the same submit() as the "Save" button but does not look at the
    // button's `enabled` flag, which is why submit() tests `saving_` itself.
    return formDialogBody(context, "", "Edit pay run",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                          std::move(actions), std::move(notice), [this] { spawnFor(*this, submit(), "pay run edit"); });
  }

 private:
  async::Task<void> pickDay() {
    // Taken before the wait, because this view may be gone by the time the picker answers.
    const auto alive = lifetime();
    const Date first{std::chrono::year(2020), std::chrono::January, std::chrono::day(1)};
    // Counted in days, not months: with `today` at 1 March 2025 the last day offered is 5 April
    // 2026.
    const Date last{std::chrono::sys_days(props().today) + std::chrono::days(400)};
    // A stored pay day may lie outside the picker's range, so the starting day is pulled to the
    // nearer end; 15 December 2019 opens on 1 January 2020. `day_` itself stays as it was until a
    // day is picked.
    const auto at = std::clamp(std::chrono::sys_days(day_), std::chrono::sys_days(first), std::chrono::sys_days(last));
    ui::DatePickerOptions options{.initial = Date{at}, .first = first, .last = last};
    const std::optional<Date> picked = co_await ui::showDatePicker(context(), options);
    // `alive` has to be tested before anything touches the view. A picker closed without a choice
    // leaves the day unchanged.
    if (!alive || !picked) co_return;
    const Date day = *picked;
    setState([&] { day_ = day; });
  }

  async::Task<void> submit() {
    // Stops a second submit while the first is under way, so the same edit is not sent twice.
    if (saving_) co_return;
    // Name and day are fixed here, before the wait, so changes made in the dialog during the save
    // do not reach this edit. It is passed twice below: once to be saved and once as the answer
    // the dialog closes with.
    const PayRunEdit edit{.name = trimText(name_.text()), .payDay = day_};
    co_await saveWhileOpen(props().save, edit, edit);
  }

  // The text field holds a pointer to this controller, so it has to be a member that outlasts each
  // build.
  ui::TextController name_;
  Date day_{};
};

}  // namespace

async::Task<void> showPayRunProblems(ui::BuildContext& context, PayRunActionResult result) {
  ui::OverlayBuilder builder = [result](ui::BuildContext&) -> ui::Node {
    // The body is built with the context that ui::Builder supplies, and that is the one its "OK"
    // button closes.
    return ui::Builder{.builder = [result](ui::BuildContext& c) { return payRunProblemsBody(c, result); }};
  };
  co_await payRunDialog<bool>(context, 480, std::move(builder));
}

async::Task<std::optional<std::vector<std::int64_t>>> showAddEmployeesDialog(ui::BuildContext& context,
                                                                             std::vector<StaffProfileListItem> candidates) {
  AddEmployeesProps props{.candidates = std::move(candidates)};
  // Captured by copy and not moved out, so the builder can be called again and still has the full
  // list.
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<AddEmployeesDialogView>(props); };
  co_return co_await payRunDialog<std::vector<std::int64_t>>(context, 460, std::move(builder));
}

async::Task<std::optional<PayRunEdit>> showEditPayRunDialog(ui::BuildContext& context, std::string name, Date payDay,
                                                            Date today, SaveOf<PayRunEdit> save) {
  // `save` travels in the props; the view awaits it from submit(), not this function.
  EditPayRunProps props{.name = std::move(name), .payDay = payDay, .today = today, .save = std::move(save)};
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<EditPayRunDialogView>(props); };
  co_return co_await payRunDialog<PayRunEdit>(context, 420, std::move(builder));
}
