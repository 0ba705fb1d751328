/*
 * Draws the settings panel that lists stock adjustment reasons and runs the add, edit and delete
 * writes behind it. The panel watches the list provider, and a row or the add button starts a
 * coroutine that opens a dialog or asks for confirmation. The dialog collects values and hands
 * them to a save callback built by the page, which calls the warehouse repository. Both kinds of
 * write end in finishWrite, which reports the result, has the lists read again where needed and
 * clears the busy flag. Because the page can be left during an await, each coroutine checks its
 * lifetime token before it touches the page again.
 */
#include "screens/settings/adjustment_reasons_settings.hpp"

#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/inventory_providers.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/settings/settings_load_failure.hpp"
#include "screens/shared/dialog_text_field.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/dialog_body.hpp"
#include "ui/controls.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;

// What the add or edit dialog sends when the user saves.
struct ReasonDialogValues {
  std::string name;
  // One of "both", "increase" or "decrease": the dialog narrows anything else to "both" before it
  // gets here.
  std::string direction;
  bool requiresApproval = false;
  // Stays true for a new reason, since the dialog shows the checkbox for it only while editing.
  bool active = true;
};

struct ReasonDialogProps {
  // Empty when adding. When set, it fills the fields, switches the title and button text, and
  // brings up the Active checkbox.
  std::optional<json> existing;
  SaveOf<ReasonDialogValues> save;  // sent with the dialog open: a failure is said inside it and keeps what was entered
};

// Holds the form state of one dialog. The base sheet supplies the saving flag and the failure text
// that build shows; this class adds the fields and packs them up in submit.
class ReasonDialogView final : public SaveSheet<ReasonDialogProps> {
 public:
  // Copies the stored reason into the form once, so later rebuilds keep what the user has typed.
  // When adding, the field defaults below stand.
  void initState() override {
    if (const auto& reason = props().existing) {
      name_.setText(WarehouseRepository::readText(jsonMember(*reason, "name")));
      const std::string direction = WarehouseRepository::readText(jsonMember(*reason, "direction"));
      // The dropdown offers just three values, so a missing or unknown direction becomes "both". A
      // stored "Increase" with a capital fails both comparisons and opens as "both", and saving
      // then writes "both".
      direction_ = direction == "increase" || direction == "decrease" ? direction : "both";
      requiresApproval_ = WarehouseRepository::readBool(jsonMember(*reason, "requires_approval"), false);
      // A reason without the flag counts as active, the same default the row uses, so opening and
      // saving it does not switch it off.
      active_ = WarehouseRepository::readBool(jsonMember(*reason, "is_active"), true);
    }
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const bool editing = props().existing.has_value();
    // The left padding of 32 sets the note in from the edge, so that it reads as belonging to the
    // checkbox above it.
    const auto note = [&](const std::string& text) {
      return Box{.padding = EdgeInsets::only(32, 0, 0, 0),
                 .child = Text{.text = text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
    };
    Nodes fields{
        DialogTextField{.key = "reason-name", .controller = &name_, .label = "Name *",
                         .validator = [](const std::string& value) -> std::optional<std::string> {
                           // Tests the trimmed text, so a name of spaces alone is refused. submit
                           // trims in the same way, which means that what passes here is not empty
                           // when sent.
                           if (trimView(value).empty()) return "Required";
                           return std::nullopt;
                         },
                         .hint = "e.g. Damaged Goods"},
        Dropdown{.key = "reason-direction", .value = direction_,
                 .options = {{.value = "both", .label = "Both (increase & decrease)"},
                             {.value = "increase", .label = "Increase only"},
                             {.value = "decrease", .label = "Decrease only"}},
                 .onChanged = [this](const std::optional<std::string>& value) { setState([&] { direction_ = value.value_or("both"); }); },
                 .label = "Direction"},
        Checkbox{.key = "reason-approval", .value = requiresApproval_,
                 .onChanged = [this](bool on) { setState([&] { requiresApproval_ = on; }); }, .label = "Requires Approval"},
        note("Adjustments using this reason need manager sign-off"),
    };
    // A new reason has no Active choice; the save callback sends it as active whatever the dialog
    // holds.
    if (editing) {
      fields.push_back(Checkbox{.key = "reason-active", .value = active_,
                                .onChanged = [this](bool on) { setState([&] { active_ = on; }); }, .label = "Active"});
      fields.push_back(note("Inactive reasons are hidden from the adjustment form"));
    }
    // Shows the last failed save below the fields. The dialog stays open with its entries, so the
    // user can correct them or try again.
    if (failure_) fields.push_back(dialogFailure(theme, "reason-failure", *failure_));
    // Enter and the save button share submit, so both go through the same checks. Cancel is
    // disabled during a save, as is the save button, which also shows its loading state.
    return AlertDialog{
        .title = editing ? "Edit Adjustment Reason" : "Add Adjustment Reason",
        .content = SizedBox{.width = 380,
                            // Enter in any one-line field saves, as the save button does.
                            .child = Form{.controller = &form_,
                                          .onSubmit = [this] { submit(); },
                                          .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
        .actions = {Button{.key = "reason-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "reason-save", .label = editing ? "Save" : "Add",
                           .onPressed = [this] { submit(); }, .enabled = !saving_, .loading = saving_}}};
  }

 private:
  // Starts one save from the current fields. The values are copied out first, so the running save
  // does not depend on the controls.
  void submit() {
    // The saving flag is tested here as well as on the button, because Enter reaches this method
    // without passing through the button. Testing it first also spares the form a validation
    // during a running save.
    if (saving_ || !form_.validate()) return;
    // The order follows the fields of ReasonDialogValues, as this is positional initialisation:
    // the two bools could be swapped without a compile error. A name typed as "  Damaged Goods "
    // is sent as "Damaged Goods".
    ReasonDialogValues values{trimText(name_.text()), direction_, requiresApproval_, active_};
    spawnFor(*this, saveWhileOpen(props().save, std::move(values), true), "adjustment reason");
  }

  FormController form_;
  TextController name_;
  // The starting values for a new reason: both directions, no approval, active.
  std::string direction_ = "both";
  bool requiresApproval_ = false;
  bool active_ = true;
};

// A small label with corners rounded by 5.
struct _Chip {
  Key key = {};
  std::string label = {};
  Color background = {};
  Color text = {};
  Node build(BuildContext&) const {
    return Box{.padding = EdgeInsets::symmetric(6, 2), .color = background, .radius = BorderRadius::all(5),
               .child = Text{.text = label, .style = {.size = 11, .weight = 500, .color = text}}};
  }
};

}  // namespace

std::string _directionLabel(const std::string& direction) {
  if (direction == "increase") return "Increase only";
  if (direction == "decrease") return "Decrease only";
  return "Both";
}

Color _directionColor(const std::string& direction) {
  if (direction == "increase") return tones::kGreen;
  if (direction == "decrease") return tones::kRed;
  return tones::kBlue;
}

// Runs on the page after a write, so callers must know the page is still alive: it uses the
// context and setState. With inDialog set, a failure is not announced here, because the save
// callback returns the same text to the dialog.
void AdjustmentReasonsSettings::finishWrite(const std::optional<std::string>& failure, const std::string& done,
                                            const std::exception_ptr& thrown, bool inDialog, bool waitsOnDevice) {
  if (!failure) {
    showSavedOrKept(context(), waitsOnDevice, done);
  } else if (!inDialog) {
    AppSnackBar::showError(context(), *failure);
  }
  // The editor's list and the adjustment form's are read again after a write that may have been recorded or
  // that was refused because the reason moved on meanwhile (a 409).
  if (!failure || *failure == kCreateMayHaveBeenRecorded || failureLeavesPageStale(thrown)) {
    // Both providers are dropped together, since an edit here can change what the adjustment form
    // offers, for example when a reason is made inactive. A failure that meets none of the three
    // conditions leaves the loaded lists as they are.
    invalidate(allAdjustmentReasonsProvider);
    invalidate(adjustmentReasonsProvider);
  }
  // Reached for success and failure alike, so the row buttons and the add button come back after
  // either.
  setState([&] { busy_ = false; });
}

// Opens the dialog for a new reason, or for the given one, and finishes when the dialog closes.
// The write happens inside the save callback while the dialog is still open; its result goes back
// as text, where an empty optional means there is no failure to show.
async::Task<void> AdjustmentReasonsSettings::_openDialog(std::optional<json> existing) {
  auto repository = read(warehouseRepositoryProvider);
  // This lambda is a coroutine, so its captures live in the callable and not in the coroutine
  // frame. The callable has to outlive a running save, because the captured lifetime token is read
  // again after the awaits.
  SaveOf<ReasonDialogValues> save = [this, alive = lifetime(), repository,
                                     existing](ReasonDialogValues values) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    json payload = json::object();
    payload["name"] = values.name;
    // The dialog has no field for the code. An edit sends the reason's own code back, trimmed, so
    // that the update carries it along; a new reason is sent with a blank one.
    payload["code"] = existing ? trimText(WarehouseRepository::readText(jsonMember(*existing, "code"))) : std::string();
    payload["direction"] = values.direction;
    payload["requires_approval"] = values.requiresApproval;
    payload["is_active"] = existing ? values.active : true;
    std::optional<std::string> failure;
    std::string done;
    // The same reason sent again after a lost answer goes under the first attempt's key.
    std::optional<KeyedCreate> create;
    // Only creates need a key, since an update names its reason by id. The key holder belongs to
    // the page, so closing the dialog after a lost answer and adding the same reason again still
    // finds the earlier attempt.
    if (!existing) {
      create = keyedCreate(reasonKey_, payload);
      // Without a key nothing is sent. The user is told that the reason may already have been
      // recorded, and finishWrite has the lists read again so that it can show up.
      if (!create->key) {
        failure = kCreateMayHaveBeenRecorded;
        finishWrite(failure, done, nullptr, true);
        co_return failure;
      }
    }
    // Set after the key check, just before the request. It disables the page's buttons and draws
    // the overlay until finishWrite clears it.
    setState([&] { busy_ = true; });
    std::exception_ptr thrown;
    bool waitsOnDevice = false;
    try {
      json saved;
      if (existing) {
        const std::int64_t id = WarehouseRepository::readInt(jsonMember(*existing, "id")).value_or(0);
        // The payload is moved away here, so anything that needs its contents, such as the key
        // lookup above, must come earlier.
        saved = co_await repository->updateAdjustmentReason(id, std::move(payload));
        done = "Reason updated";
      } else {
        saved = co_await repository->createAdjustmentReason(std::move(payload), *create->key);
        done = "Reason added";
      }
      // Asks whether the saved reason is still held on the device, so that the message can say so
      // in place of the plain "Reason added" or "Reason updated".
      waitsOnDevice = co_await WarehouseRepository::reasonWaitsOnDevice(saved);
    } catch (const std::exception& error) {
      // Kept beyond the handler because settling the key and deciding whether to reread the lists
      // both need the exception itself, not just its text.
      thrown = std::current_exception();
      failure = writeFailureText(error);
    }
    // The page may have gone during the awaits. This test must stay ahead of the next lines, which
    // use the page's key holder and state.
    if (!alive.alive()) co_return std::nullopt;
    // Runs after a successful create too, with a null exception, so the key holder learns how each
    // sent attempt ended. It comes before finishWrite so that the key is settled by the time the
    // buttons are enabled again.
    if (create) settleCreate(reasonKey_, thrown, WarehouseRepository::kAdjustmentReasonsPath);
    finishWrite(failure, done, thrown, true, waitsOnDevice);
    co_return failure;
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  // Captures by copy, so the builder owns the reason and the callback whenever the overlay calls
  // it.
  const OverlayBuilder content = [existing, save](BuildContext&) -> Node {
    return view<ReasonDialogView>(ReasonDialogProps{.existing = existing, .save = save});
  };
  co_await showResponsiveDialog<bool>(context(), options, content);
}

// Asks first, then deletes. The reason is taken by value because the coroutine outlives the button
// press that started it, and the list it came from may be replaced meanwhile.
async::Task<void> AdjustmentReasonsSettings::_deleteReason(json reason) {
  const auto alive = lifetime();
  const std::string name = WarehouseRepository::readText(jsonMember(reason, "name"));
  // A reason with a blank name is asked about as "this reason", so the question does not show an
  // empty pair of quotes.
  const std::string message = "Delete \"" + (name.empty() ? std::string("this reason") : name) +
                              "\"? This cannot be undone.\n\nAny existing stock adjustments using this reason will be unaffected.";
  const bool confirmed = co_await askToConfirm(context(), "reason-delete", "Delete Adjustment Reason", message, "Cancel", "Delete", true);
  // The page can close while the question is open, so a yes alone is not enough to go on.
  if (!confirmed || !alive.alive()) co_return;
  setState([&] { busy_ = true; });
  auto repository = read(warehouseRepositoryProvider);
  std::exception_ptr thrown;
  try {
    co_await repository->deleteAdjustmentReason(WarehouseRepository::readInt(jsonMember(reason, "id")).value_or(0));
  } catch (...) {
    thrown = std::current_exception();
  }
  if (!alive.alive()) co_return;
  // A delete whose outcome is unknown (a 5xx) may have been done: it says so, and the lists are read again.
  std::optional<std::string> failure;
  if (thrown) failure = writeFailureText(thrown);
  // The in-dialog argument is left at false: the confirmation has closed by now, so a failure goes
  // to the page's bar.
  finishWrite(failure, "Reason deleted", thrown);
}

// Builds one row: name and code on the first line, direction and approval on the second, then the
// two buttons. The direction's colour is shared by the icon, its tile and the direction chip.
Node AdjustmentReasonsSettings::reasonRow(BuildContext& context, const json& reason) {
  const Theme& theme = context.theme();
  const std::string direction = WarehouseRepository::readText(jsonMember(reason, "direction"), "both");
  const Color tone = _directionColor(direction);
  const bool active = WarehouseRepository::readBool(jsonMember(reason, "is_active"), true);
  const bool approval = WarehouseRepository::readBool(jsonMember(reason, "requires_approval"), false);
  // Part of the keys of the row and its buttons: id 7 gives "reason-7", "reason-edit-7" and
  // "reason-delete-7".
  const std::string id = std::to_string(WarehouseRepository::readInt(jsonMember(reason, "id")).value_or(0));
  Nodes title{Text{.text = WarehouseRepository::readText(jsonMember(reason, "name")),
                   .style = {.size = 14, .weight = 600, .color = active ? theme.colors.onSurface : theme.colors.onSurfaceVariant}},
              _Chip{.label = WarehouseRepository::readText(jsonMember(reason, "code")), .background = tones::kGrey.withOpacity(0.12), .text = tones::kGrey}};
  if (!active) title.push_back(_Chip{.label = "Inactive", .background = tones::kAmber.withOpacity(0.15), .text = tones::kDeepAmber});
  Nodes second{_Chip{.label = _directionLabel(direction), .background = tone.withOpacity(0.12), .text = tone}};
  if (approval) second.push_back(_Chip{.label = "Needs approval", .background = tones::kBlue.withOpacity(0.12), .text = tones::kBlue});
  // The button callbacks copy the reason, because the reference passed in belongs to the
  // provider's list, which can be replaced after a write. Both buttons are off while any write of
  // this page runs.
  return Box{.key = "reason-" + id, .padding = EdgeInsets::symmetric(16, 10),
             .child = Row{.gap = 12,
                          .children = {Box{.width = 40, .height = 40, .alignment = alignment::center, .color = tone.withOpacity(0.12),
                                           .radius = BorderRadius::all(10), .child = Icon{.name = "tune", .size = 20, .color = tone}},
                                       Expanded{.child = Column{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Wrap{.spacing = 8, .runSpacing = 4, .crossAxisAlignment = CrossAxisAlignment::center,
                                                                                  .children = std::move(title)},
                                                                             Wrap{.spacing = 6, .runSpacing = 4, .children = std::move(second)}}}},
                                       IconButton{.key = "reason-edit-" + id, .icon = "edit",
                                                  .onPressed = [this, reason] { ui::spawnFor(*this, _openDialog(reason), "editing a reason"); },
                                                  .enabled = !busy_, .tooltip = "Edit"},
                                       IconButton{.key = "reason-delete-" + id, .icon = "delete_outline",
                                                  .onPressed = [this, reason] { ui::spawnFor(*this, _deleteReason(reason), "deleting a reason"); },
                                                  .enabled = !busy_, .tooltip = "Delete", .color = tones::kRed}}}};
}

Node AdjustmentReasonsSettings::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Watching, not just reading, is what redraws the panel once finishWrite has dropped the list
  // and it has been read again.
  const auto& reasons = watch(allAdjustmentReasonsProvider);
  Node list;
  // The skeleton is for a first load. During a reread that still holds a value this test fails, so
  // the existing rows stay on screen.
  if (reasons.isLoading() && !reasons.hasValue()) {
    list = Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.key = "reasons-loading", .count = 4, .leadingSize = 40}};
  } else if (!reasons.hasValue()) {
    // Never the empty state over reasons that could not be read.
    list = Box{.padding = EdgeInsets::all(16),
               .child = settingsLoadFailure(context, "reasons-failure", loadFailureText("the adjustment reasons", reasons.error()),
                                            [this] { invalidate(allAdjustmentReasonsProvider); })};
  } else if (reasons.value().empty()) {
    list = Box{.key = "reasons-empty", .padding = EdgeInsets::symmetric(16, 48),
               .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                               .children = {Icon{.name = "tune", .size = 48, .color = theme.colors.onSurfaceVariant},
                                            Text{.text = "No adjustment reasons yet", .style = {.size = 15, .weight = 600}},
                                            Text{.text = "Add reasons so staff can categorise stock adjustments.",
                                                 .style = {.size = 13, .color = theme.colors.onSurfaceVariant}, .align = TextAlign::center}}}};
  } else {
    Nodes rows;
    for (const auto& reason : reasons.value()) {
      // A divider goes before every row but the first, so three reasons give five children and no
      // line at either end.
      if (!rows.empty()) rows.push_back(Divider{.space = 1});
      rows.push_back(reasonRow(context, reason));
    }
    list = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  }
  // The add button waits until the list has been read, so it is off during a first load and after
  // a failed one. An empty list counts as read and leaves it on.
  Node panel = Column{
      .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {Row{.gap = 12,
                       .children = {Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.text = "Adjustment Reasons", .style = {.size = 18, .weight = 700}},
                                                                          Text{.text = "Define reasons for stock adjustments. Each reason controls which direction an adjustment can go and whether it needs approval.",
                                                                               .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}},
                                    Button{.key = "reason-add", .label = "Add Reason", .icon = "add",
                                           .onPressed = [this] { ui::spawnFor(*this, _openDialog(), "adding a reason"); },
                                           .enabled = !busy_ && reasons.hasValue()}}},
                   Box{.border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(14),
                       .clip = true, .child = std::move(list)}}};
  // While a write runs, the same panel is put under a dimmed layer with a spinner, stretched over
  // it by the four zero offsets. Both forms carry the same key.
  if (!busy_) return Box{.key = "reasons-panel", .child = std::move(panel)};
  return Stack{.key = "reasons-panel",
               .children = {std::move(panel),
                            Positioned{.left = 0, .top = 0, .right = 0, .bottom = 0,
                                       .child = Box{.key = "reasons-busy", .alignment = alignment::center, .color = Color::rgb(0x000000).withOpacity(0.25),
                                                    .child = CircularProgress{}}}}};
}
