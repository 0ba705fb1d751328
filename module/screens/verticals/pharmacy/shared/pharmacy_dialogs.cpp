/*
 * Shows pharmacy forms in a bottom sheet or a dialog, and gives them checked fields, record
 * choices and a guarded way to send a write. `showFormDialog` opens the sheet and waits; saving
 * validates the controls registered with the form, runs the caller's `onSave`, and closes with
 * true or shows the failure in the sheet. An `onSave` reports failure by throwing, and
 * `SheetWriteKey::send` fits that: it takes a key for the body, writes, settles the key by the
 * outcome and throws a failure on.
 */
#include "screens/verticals/pharmacy/shared/pharmacy_dialogs.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/focus.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/view.hpp"

namespace pharmacy {

bool formSheetNarrow(double windowWidth) { return windowWidth < kFormSheetNarrowBelow; }

// An upper limit only: `showFormDialog` also keeps 96 of the window free. A window 1280 wide gives
// 960, but one 1000 wide gives 904 and one 760 wide gives 664.
double formSheetMaxWidth(double windowWidth) {
  if (windowWidth >= 900) return 960;
  if (windowWidth >= 700) return 860;
  return windowWidth;
}

namespace {

struct FormSheetProps {
  FormDialog form;
  bool narrow = false;
};

// The sheet's content and its save state. `startSave` is the way in for both the button and Enter,
// and `save` does the waiting; `saving_` ties them together and switches the controls off.
class FormSheetView final : public ui::StatefulViewOf<FormSheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const FormDialog& form = props().form;
    const bool narrow = props().narrow;
    // The fields get a callback that rebuilds this sheet, so a form whose values live with the
    // caller can show a change such as a newly picked date.
    Nodes fields = form.fieldsBuilder ? form.fieldsBuilder(context, [this] { setState(); }) : Nodes{};
    // Enter in any one-line field saves, as the save button does.
    Nodes body{Form{.controller = &form_,
                    .onSubmit = [this] { startSave(); },
                    .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}};
    if (error_) {
      body.push_back(Text{.key = "form-sheet-error", .text = *error_, .style = {.size = 13, .color = Color::rgb(0xEF4444)}});
    }
    // An empty callback while a save runs, so the form cannot be cancelled under a write whose
    // result is still to come. The close icon and Escape are given the same flag.
    Node cancel = Button{.key = "form-sheet-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = saving_ ? std::function<void()>() : std::function<void()>([this] { close(false); })};
    Node save = Button{.key = "form-sheet-save", .label = form.saveLabel, .icon = "check",
                       .onPressed = saving_ ? std::function<void()>() : std::function<void()>([this] { startSave(); }),
                       .loading = saving_};
    Node buttons = narrow ? Node(Row{.gap = 12, .children = {Expanded{.child = cancel}, Expanded{.child = save}}})
                          : Node(Row{.gap = 12, .mainAxisAlignment = MainAxisAlignment::end, .children = {cancel, save}});
    Nodes sheet;
    if (narrow) sheet.push_back(Center{.child = Box{.margin = EdgeInsets::only(0, 8, 0, 0), .width = 44, .height = 4,
                                                    .color = context.theme().colors.outline, .radius = BorderRadius::all(2)}});
    sheet.push_back(Box{.padding = EdgeInsets::only(20, 14, 8, 10),
                        .child = Row{.gap = 8, .children = {
                                         Expanded{.child = Text{.text = form.title, .style = {.size = 20, .weight = 700}}},
                                         IconButton{.key = "form-sheet-close", .icon = "close",
                                                    .onPressed = [this] { close(false); }, .enabled = !saving_,
                                                    .tooltip = "Close"}}}});
    sheet.push_back(Divider{.thickness = 1, .space = 1});
    // Only the fields and the error scroll; the title and the buttons stay in view when the form
    // is taller than the sheet.
    sheet.push_back(Flexible{.child = Scroll{.child = Box{.padding = EdgeInsets::all(20),
                                                          .child = Column{.gap = 14,
                                                                          .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                          .mainAxisSize = MainAxisSize::min,
                                                                          .children = std::move(body)}}}});
    sheet.push_back(Divider{.thickness = 1, .space = 1});
    sheet.push_back(Box{.padding = EdgeInsets::symmetric(20, 12), .child = buttons});
    return escapeCancels(Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(sheet)},
                         saving_, [this] { close(false); });
  }

 private:
  // The value becomes the result of `showFormDialog`: true only after a save, false for Cancel,
  // the close icon and Escape.
  void close(bool saved) { ui::closePopup(context(), saved); }

  void startSave() {
    // Enter in a field while the save runs: the save under way stands.
    if (saving_) return;
    // Cleared before validation, so the message of an earlier failed save does not stay beside new
    // field errors.
    setState([&] { error_.reset(); });
    if (!form_.validate()) return;
    // Set before the task starts, so a second Enter or tap already meets the check at the top.
    setState([&] { saving_ = true; });
    ui::spawnFor(*this, save(), "pharmacy form save");
  }

  // Runs as a task that may outlast the view. What it needs after the wait is therefore taken
  // before it, and members are touched again only once the view is known to be alive.
  async::Task<void> save() {
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    const ui::PopupHandle popup = ui::popupOf(context());
    // A copy, kept in the coroutine's frame: a lambda's captures must live as long as the task it
    // started, even if the view and its props go away during the wait.
    auto onSave = props().form.onSave;
    std::optional<std::string> failure;
    try {
      if (onSave) co_await onSave();
    } catch (const std::exception& error) {
      failure = failureText(error, FailedWork::write);
    } catch (...) {
      failure = std::string("The form could not be saved.");
    }
    // Closed from code meanwhile (the sheet's own close and Cancel are off while it saves): neither closed
    // again nor a failure shown.
    if (!alive.alive() || !popup.isOpen()) co_return;
    // A form without an `onSave` also ends here and closes with true.
    if (!failure) {
      popup.close(true);
      co_return;
    }
    // Showing the error and ending the saving state in one step brings the buttons back together
    // with the message, so the user can try again.
    setState([&] {
      error_ = failure;
      saving_ = false;
    });
  }

  ui::FormController form_;
  bool saving_ = false;
  std::optional<std::string> error_;
};

// ---- validated controls ----

struct CheckedControlProps {
  std::function<ui::Node(const std::string& error, std::function<void()> clearError)> control;
  FieldCheck check = {};
  // Whether a rebuild whose check passes takes the shown error away (a control without text edits).
  bool recheckOnBuild = false;
};

// Wraps one control so that the enclosing form can validate it. The error text lives here and is
// handed to the control at each build, so the caller need not store it.
class CheckedControlView final : public ui::StatefulViewOf<CheckedControlProps>, public ui::FormFieldState {
 public:
  ui::Node build(ui::BuildContext&) override {
    // Runs during a build, so it changes the member directly: the new value is used just below and
    // no further rebuild is needed. It only removes an error; a new one appears through
    // `validate`.
    if (!error_.empty() && props().recheckOnBuild && props().check && !props().check()) error_.clear();
    return props().control(error_, [this] {
      if (!error_.empty()) setState([&] { error_.clear(); });
    });
  }
  bool validate() override {
    // The check returns none when the value is fine. A control without a check passes.
    const auto problem = props().check ? props().check() : std::nullopt;
    setState([&] { error_ = problem.value_or(""); });
    return !problem;
  }
  void reset() override { setState([&] { error_.clear(); }); }

 protected:
  // Outside a form with a controller the control still draws, but nothing registers it for
  // validation. The scope is copied so that `dispose` leaves the same controller it joined.
  void initState() override {
    if (const ui::FormScope* form = context().find<ui::FormScope>(); form && form->controller) {
      form_ = *form;
      form_.controller->add(this);
    }
  }
  // The controller was given a bare pointer to this view, so it must be taken back before the view
  // is destroyed.
  void dispose() override {
    if (form_.controller) form_.controller->remove(this);
  }

 private:
  std::string error_;
  ui::FormScope form_;
};

}  // namespace

// The field is kept as a template and copied at each build, which leaves the caller's `onChanged`
// intact under the added one. Typing clears the error first and then tells the caller; the check
// itself runs again at the next validation.
ui::Node checkedField(ui::TextField field, FieldCheck check) {
  auto control = [field = std::move(field)](const std::string& error, std::function<void()> clearError) -> ui::Node {
    ui::TextField shown = field;
    shown.error = error;
    auto changed = shown.onChanged;
    shown.onChanged = [changed, clearError](const std::string& text) {
      clearError();
      if (changed) changed(text);
    };
    return shown;
  };
  return ui::view<CheckedControlView>(CheckedControlProps{.control = std::move(control), .check = std::move(check)});
}

// For controls that report no text edits. They cannot call `clearError`, so it is dropped, and the
// error goes at the next rebuild that finds the check passing. Whoever changes the value must
// therefore cause a rebuild.
ui::Node checkedControl(std::function<ui::Node(const std::string& error)> control, FieldCheck check) {
  auto shown = [control = std::move(control)](const std::string& error, std::function<void()>) {
    return control(error);
  };
  return ui::view<CheckedControlView>(
      CheckedControlProps{.control = std::move(shown), .check = std::move(check), .recheckOnBuild = true});
}

// Reads the controller when the check runs, not when it is made. Only the pointer is kept, so the
// controller must outlive the field. Text that trims to nothing counts as missing.
FieldCheck requiredText(const ui::TextController* text) {
  return [text]() -> std::optional<std::string> {
    if (trimText(text->text()).empty()) return std::string("Required");
    return std::nullopt;
  };
}

ui::Node dateTile(ui::Key key, const std::string& label, const std::string& text, std::function<void()> onTap,
                  const std::string& error) {
  using namespace ui;
  const Color red = Color::rgb(0xEF4444);
  // Tab stops on the tile and Enter opens the calendar, as a tap does.
  Node tile = Tappable{
      .key = std::move(key),
      .onTap = std::move(onTap),
      .label = label,
      .hoverColor = Color::rgb(0x94A3B8).withOpacity(0.08),
      .child = Box{.padding = EdgeInsets::symmetric(12, 12),
                   .border = {.color = error.empty() ? Color::rgb(0xCBD5E1) : red, .width = 1},
                   .radius = BorderRadius::all(8),
                   .child = Row{.gap = 10,
                                .children = {Icon{.name = "calendar_today", .size = 18, .color = Color::rgb(0x64748B)},
                                             Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Text{.text = label, .style = {.size = 11, .color = Color::rgb(0x64748B)}},
                                                                                   Text{.text = text, .style = {.size = 14}}}}}}}}};
  // With an error the tile sits in a column above its message; without one it is returned bare, so
  // no gap is left beneath it.
  if (error.empty()) return tile;
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(tile), Text{.text = error, .style = {.size = 12, .color = red}}}};
}

// Gives the key to send with this body. When the earlier write must be read back first it throws
// instead, so nothing is sent, and the sheet shows the message as its error.
std::string SheetWriteKey::attempt(const nlohmann::json& body) {
  const WriteKey::Attempt attempt = key_.attempt(body);
  if (attempt.readBackFirst) {
    throw std::runtime_error(
        "The last save may already have reached the server. Close this form and check the list before saving other "
        "changes.");
  }
  return attempt.key;
}

// Does not return: it ends by throwing. The reload comes first because nothing after a throw would
// run. An unknown outcome is replaced by the text that the write may have been recorded; other
// failures go on unchanged, so their type is kept for the sheet's failure text.
void throwSheetFailure(std::exception_ptr failure, const std::function<void()>& reload) {
  if (reload && failureLeavesPageStale(failure)) reload();
  if (writeOutcomeOf(failure) == WriteOutcome::unknown) throw std::runtime_error(kMayHaveBeenRecorded);
  std::rethrow_exception(failure);
}

// Passes on how the write ended, not just that it failed, since an unknown outcome has to be told
// apart from a refusal when the next attempt asks for a key.
void SheetWriteKey::failed(std::exception_ptr failure) { key_.settle(writeOutcomeOf(failure)); }

// Sends one write and returns normally only if it succeeded or `shown` found its record. `reload`
// and `shown` may be empty. On success `reload` is not called, so the caller refreshes its own
// list.
async::Task<void> SheetWriteKey::send(nlohmann::json body,
                                      std::function<async::Task<void>(nlohmann::json body, std::string key)> write,
                                      std::function<void()> reload, std::function<async::Task<bool>()> shown) {
  // Outside the try, so a refusal to start goes straight to the caller and is not settled as a
  // failed write. It also has to read the body before the body is moved away below.
  std::string key = attempt(body);
  std::exception_ptr failure;
  try {
    co_await write(std::move(body), std::move(key));
  } catch (...) {
    // Kept for later because C++ does not allow `co_await` inside a catch handler, and the look-up
    // below has to wait.
    failure = std::current_exception();
  }
  bool found = false;
  // Only an unknown outcome is worth a look at the records; for any other failure `found` stays
  // false and the failure stands.
  if (failure && shown && writeOutcomeOf(failure) == WriteOutcome::unknown) found = co_await shown();
  // The record is there, so the write did arrive and only its answer was lost. Dropping the
  // failure lets the code run on to `succeeded`, and the list is reloaded to show the record.
  if (found) {
    if (reload) reload();
    failure = nullptr;
  }
  if (failure) {
    // The key is settled first, as the next call leaves by throwing.
    failed(failure);
    throwSheetFailure(failure, reload);
  }
  succeeded();
}

// None for no choice, an empty one, text that does not start with a number, or a number too large
// for `std::stoll`, whose exceptions both end in the handler.
std::optional<std::int64_t> choiceId(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  try {
    return std::stoll(*value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Ids travel through the dropdown as decimal text, so each option's value must be written the same
// way: a chosen id of 7 matches the option with value "7".
ui::Node recordChoice(std::string key, std::vector<ui::DropdownOption> options, std::int64_t chosen, std::string label,
                      std::string hint, std::function<void(std::int64_t id)> choose) {
  return ui::SearchableDropdownField{.key = std::move(key),
                                     .options = std::move(options),
                                     .value = std::to_string(chosen),
                                     .onChanged = [choose = std::move(choose)](const std::optional<std::string>& v) {
                                       // A cleared or unreadable choice is ignored: `choose` is
                                       // not called, and the caller keeps the id it had.
                                       if (const auto id = choiceId(v)) choose(*id);
                                     },
                                     .labelText = std::move(label),
                                     .searchHintText = std::move(hint)};
}

// The layout is chosen once, from the window's width at opening, and stays if the window is
// resized while the form is open.
async::Task<bool> showFormDialog(ui::BuildContext& context, FormDialog form, bool barrierDismissible) {
  const ui::Size window = context.metrics().size;
  const bool narrow = formSheetNarrow(window.width);
  FormSheetProps props{.form = std::move(form), .narrow = narrow};
  // Holds its own copy of the props, as the overlay may call the builder again long after this
  // line.
  ui::OverlayBuilder content = [props](ui::BuildContext&) -> ui::Node { return ui::view<FormSheetView>(props); };
  std::optional<bool> saved;
  if (narrow) {
    ui::SheetOptions options{.barrierDismissible = barrierDismissible, .showHandle = false, .maxHeightFactor = 0.92, .radius = 18};
    saved = co_await ui::showBottomSheet<bool>(context, options, std::move(content));
  } else {
    const double width = std::min(formSheetMaxWidth(window.width), window.width - 96);
    // The minimum is lowered along with the width, so it cannot exceed the maximum: a width of 250
    // gives a minimum of 250, not 280.
    ui::DialogOptions options{.barrierDismissible = barrierDismissible, .width = width, .minWidth = std::min(280.0, width),
                              .maxWidth = width, .heightFactor = 0.90, .margin = 24};
    saved = co_await ui::showDialog<bool>(context, options, std::move(content));
  }
  // A popup that ends without a value, for instance by a tap on the barrier, counts as not saved.
  co_return saved.value_or(false);
}

}  // namespace pharmacy
