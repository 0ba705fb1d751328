#pragma once
// The pieces the workflow definition editor's forms share: the inline note box, the dialogs' text field
// (which takes part in the enclosing `ui::Form` and shows its validator's message after `validate`), the
// section heading, the primary button's style, the state-key rule with its validators, and the picker of
// the people, positions or groups an assignment type needs.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "screens/shared/dialog_text_field.hpp"
#include "screens/shared/save_sheet.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "screens/workflows/workflow_types.hpp"
#include "state/async_value.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

// A full-width rounded box on a faint surface tint with the message centred in small body text.
struct _InlineEmpty {
  ui::Key key = {};
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A left-aligned heading in the small title style at weight 700.
struct _DialogSectionLabel {
  ui::Key key = {};
  std::string text = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The style of the dialogs' primary buttons: at least 42 high, no minimum width, 16 by 10 inside.
ui::Button _finiteElevatedButtonStyle(ui::Button button);

// The key as states are stored: trimmed, lower case, every run of characters other than a-z and 0-9 one
// underscore, no underscore at either end; "state" when nothing is left.
std::string _normalizeKey(std::string_view text);
// "Required" for a blank value; "Use lowercase letters, numbers, and underscores" when the key would be
// stored differently from how it was typed (surrounding blanks aside).
std::optional<std::string> _stateKeyValidator(std::string_view value);

// Empties `target` and fills it with `source`, so whoever holds `target` keeps the same set.
template <typename T>
void _replaceSet(std::set<T>& target, const std::set<T>& source) {
  target.clear();
  target.insert(source.begin(), source.end());
}

// Whether a selection of the assignment type has what the type needs: a type without targets always
// does; otherwise its own set ("roles", "positions", "users" or "groups") must not be empty.
bool _hasTargetsFor(std::string_view assignmentType, const std::set<std::string>& roles,
                    const std::set<std::string>& positions, const std::set<std::int64_t>& userIds,
                    const std::set<std::string>& groups);

// A selection as the server takes a target list: ascending (texts by character codes, ids numerically).
template <typename T>
nlohmann::ordered_json _sortedTargetList(const std::set<T>& values) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& value : values) list.push_back(value);
  return list;
}

// The assignment options the dialogs work with: the provider's data once it has loaded; none while it
// loads or after it failed.
std::optional<WorkflowAssignmentOptions> _offeredOptions(const state::AsyncValue<WorkflowAssignmentOptions>& offered);

// A workflow dialog: its title with an icon, the fields in `form`, "Cancel" (closing with nothing) and the
// primary button.
struct _WorkflowDialogFrame {
  std::string icon;
  std::string title;
  ui::FormController* form = nullptr;
  ui::Nodes fields;
  std::string keyPrefix;  // "<prefix>-cancel", "<prefix>-submit"
  std::string submitLabel;
  std::string submitIcon;
  std::function<void()> onSubmit;
  bool busy = false;  // the body is on its way: "Cancel" is off and the primary button shows a spinner
  // What keeps the dialog open (a check, a refused save), said above the buttons: the window's messages lie
  // under the dialog.
  std::optional<std::string> problem = {};
};
ui::Node _workflowDialogBody(ui::BuildContext& dialog, _WorkflowDialogFrame frame);

// Sends a dialog's body while the dialog stays open; completes with the message the dialog shows when the
// save failed, none once it went through.
using _WorkflowDialogSave = std::function<async::Task<std::optional<std::string>>(nlohmann::ordered_json body)>;

// A workflow dialog that sends its own body (its props have `save`) through the shared save of a sheet: the
// dialog closes with the body once the save went through; when it failed it stays with everything entered
// and says why (`failure_`, for the frame). A press while the body is on its way does nothing.
template <typename Props>
class _SavingWorkflowDialog : public SaveSheet<Props, ui::ConsumerStatefulViewOf<Props>> {
 protected:
  void _send(nlohmann::ordered_json body) {
    if (this->saving_) return;
    ui::spawnFor(*this, this->saveWhileOpen(_WorkflowDialogSave(this->props().save), body, body),
                 "saving a workflow definition");
  }
  // A check that keeps the dialog open.
  void _sayProblem(std::string problem) {
    this->setState([&] { this->failure_ = std::move(problem); });
  }
};

// The choices an assignment type needs, as chips in a wrapping row: roles (the server's, else the fixed
// roles), positions, users (by id, labelled with the name or else the e-mail, the subtitle as tooltip) or
// groups (by name). A toggle hands the changed copy of that kind's selection to its callback. Without
// choices it shows "Loading assignment options..." while the options load, else "No options found."; for
// the other assignment types nothing.
struct _AssignmentTargetPicker {
  ui::Key key = {};
  std::string assignmentType = {};
  std::optional<WorkflowAssignmentOptions> options = {};
  bool loading = false;
  std::set<std::string> selectedRoles = {};
  std::set<std::string> selectedPositions = {};
  std::set<std::int64_t> selectedUserIds = {};
  std::set<std::string> selectedGroups = {};
  std::function<void(std::set<std::string>)> onRolesChanged = {};
  std::function<void(std::set<std::string>)> onPositionsChanged = {};
  std::function<void(std::set<std::int64_t>)> onUserIdsChanged = {};
  std::function<void(std::set<std::string>)> onGroupsChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The entries of a drop-down over a list of wire values and labels.
std::vector<ui::DropdownOption> _dropdownEntries(const std::vector<_WorkflowTypeOption>& list);
