// The "Create Workflow" dialog: a new definition with a starter pair of states, the first transition and
// who may take it.

#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/opener_scope.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/workflows/workflow_definition_dialogs.hpp"
#include "screens/workflows/workflow_form_parts.hpp"
#include "screens/workflows/workflow_types.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

using ordered_json = nlohmann::ordered_json;

namespace {

using namespace ui;

constexpr double kCreateDialogWidth = 560;

// Carries the save callback from showCreateWorkflowDialog into the dialog's state. Everything
// typed or picked lives in the state class instead.
struct _CreateWorkflowDialog {
  _WorkflowDialogSave save;
};

FieldValidator requiredRule() {
  return [](const std::string& value) { return requiredValidator(value); };
}
FieldValidator stateKeyRule() {
  return [](const std::string& value) { return _stateKeyValidator(value); };
}

// Holds the whole form and turns it into one JSON definition. Controls write into the controllers
// and fields below, build() redraws from them, and _submit() checks them, builds the body with
// payload() and hands it to the inherited _send(). The saving flag and the problem text shown in
// the dialog also come from the base class.
class _CreateWorkflowDialogState final : public _SavingWorkflowDialog<_CreateWorkflowDialog> {
 public:
  // Runs again after each setState, so it only reads the state. The form is drawn even while the
  // assignment options are loading or absent: the picker is told through its loading flag, and the
  // type drop-down gets a null pointer in place of the options.
  Node build(BuildContext&) override {
    const auto& offered = watch(workflowAssignmentOptionsProvider);
    const bool loading = offered.isLoading();
    const std::optional<WorkflowAssignmentOptions> options = _offeredOptions(offered);

    // Puts a key and its name side by side at equal width. Aligning at the start keeps both inputs
    // level at the top when one of them grows taller, for example with a validation message.
    auto stateRow = [](Node key, Node name) {
      return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = std::move(key)}, Expanded{.child = std::move(name)}}};
    };
    // The text fields point at this object's controllers and the callbacks capture this, so the
    // nodes must not outlive the state.
    Nodes fields{
        Dropdown{.key = "workflow-create-type", .value = workflowType_, .options = _dropdownEntries(_workflowTypeOptions()),
                 .onChanged = [this](const std::optional<std::string>& value) { if (value) chooseWorkflowType(*value); },
                 .label = "Workflow type"},
        DialogTextField{.controller = &name_, .label = "Name", .icon = "badge", .validator = requiredRule()},
        DialogTextField{.controller = &description_, .label = "Description", .icon = "notes", .lines = 2},
        DialogTextField{.controller = &statusField_, .label = "Status field", .icon = "data_object",
                         .validator = requiredRule()},
        _DialogSectionLabel{.text = "Starter states"},
        stateRow(DialogTextField{.controller = &initialKey_, .label = "Initial key", .icon = "key",
                                  .validator = stateKeyRule()},
                 DialogTextField{.controller = &initialName_, .label = "Initial name", .icon = "flag",
                                  .validator = requiredRule()}),
        stateRow(DialogTextField{.controller = &terminalKey_, .label = "Terminal key", .icon = "key",
                                  .validator = stateKeyRule()},
                 DialogTextField{.controller = &terminalName_, .label = "Terminal name", .icon = "task_alt",
                                  .validator = requiredRule()}),
        _DialogSectionLabel{.text = "First transition"},
        DialogTextField{.controller = &transitionName_, .label = "Transition name", .icon = "arrow_forward",
                         .validator = requiredRule()},
        Dropdown{.key = "workflow-create-assign",
                 .value = assignmentType_,
                 .options = _dropdownEntries(_assignmentTypeDropdownOptions(options ? &*options : nullptr, assignmentType_)),
                 .onChanged = [this](const std::optional<std::string>& value) {
                   // Changes the type alone and leaves the picked targets in place, so someone who
                   // picks users, looks at positions and returns to users still finds the earlier
                   // picks.
                   if (value) setState([&] { assignmentType_ = *value; });
                 },
                 .label = "Assign to"},
        _AssignmentTargetPicker{
            .key = "workflow-create-targets",
            .assignmentType = assignmentType_,
            .options = options,
            .loading = loading,
            .selectedRoles = roles_,
            .selectedPositions = positions_,
            .selectedUserIds = userIds_,
            .selectedGroups = groups_,
            .onRolesChanged = [this](std::set<std::string> chosen) { setState([&] { _replaceSet(roles_, chosen); }); },
            .onPositionsChanged = [this](std::set<std::string> chosen) { setState([&] { _replaceSet(positions_, chosen); }); },
            .onUserIdsChanged = [this](std::set<std::int64_t> chosen) { setState([&] { _replaceSet(userIds_, chosen); }); },
            .onGroupsChanged = [this](std::set<std::string> chosen) { setState([&] { _replaceSet(groups_, chosen); }); }},
        Checkbox{.key = "workflow-create-require-comment", .value = requireComment_,
                 .onChanged = [this](bool on) { setState([&] { requireComment_ = on; }); }, .label = "Require comment"},
    };
    return _workflowDialogBody(this->context(), {.icon = "account_tree", .title = "Create Workflow", .form = &form_,
                                                 .fields = std::move(fields), .keyPrefix = "workflow-create",
                                                 .submitLabel = "Create", .submitIcon = "add",
                                                 .onSubmit = [this] { _submit(); }, .busy = saving_,
                                                 .problem = failure_});
  }

 private:
  // Fills in the type's label as the name only while the name is blank or just spaces, so typed
  // text is never overwritten. A filled-in label counts as text too: after a first choice has set
  // the name, a second choice changes the type but keeps the first label.
  void chooseWorkflowType(const std::string& value) {
    setState([&] {
      workflowType_ = value;
      if (trimText(name_.text()).empty()) name_.setText(_workflowTypeLabel(value));
    });
  }

  // Passes all four sets along with the type, since sets picked under another type may still be
  // filled and must be told apart from the current choice.
  bool _hasSelectedAssignmentTargets() const {
    return _hasTargetsFor(assignmentType_, roles_, positions_, userIds_, groups_);
  }

  // "assignment_type", then only the chosen type's own list.
  ordered_json _assignmentPayload() const {
    ordered_json part = ordered_json::object();
    part["assignment_type"] = assignmentType_;
    if (assignmentType_ == "positions") part["assignment_positions"] = _sortedTargetList(positions_);
    if (assignmentType_ == "users") part["assignment_user_ids"] = _sortedTargetList(userIds_);
    if (assignmentType_ == "groups") part["assignment_groups"] = _sortedTargetList(groups_);
    return part;
  }

  // Checks run from cheap to specific and stop at the first failure: field rules, then targets,
  // then the two keys. Testing saving_ first makes a second press during a save do nothing, not
  // even revalidate.
  void _submit() {
    if (saving_ || !form_.validate()) return;
    if (!_hasSelectedAssignmentTargets()) {
      _sayProblem("Select at least one assignment target");
      return;
    }
    // Keys are compared in their normalized form because that is the form sent. Two texts that
    // look different but normalize alike would otherwise give both states the same key, and the
    // transition would lead from a state to itself.
    const std::string initialKey = _normalizeKey(initialKey_.text());
    const std::string terminalKey = _normalizeKey(terminalKey_.text());
    if (initialKey == terminalKey) {
      _sayProblem("Initial and terminal states need different keys");
      return;
    }
    _send(payload(initialKey, terminalKey));
  }

  // Expects keys already normalized and different, as _submit() ensures. They tie the parts
  // together: with "draft" and "completed", the states carry those keys, the transition runs from
  // "draft" to "completed", and the single step sits on "draft" with the step key "draft_step".
  ordered_json payload(const std::string& initialKey, const std::string& terminalKey) const {
    const std::string initialName = trimText(initialName_.text());
    ordered_json body = ordered_json::object();
    body["name"] = trimText(name_.text());
    body["workflow_type"] = workflowType_;
    body["description"] = trimText(description_.text());
    body["status_field"] = trimText(statusField_.text());
    body["is_active"] = true;
    body["notify_on_transition"] = true;
    body["require_comment_on_rejection"] = true;
    body["require_comment_on_approval"] = false;
    // A type without a content type leaves both keys out of the body entirely, rather than sending
    // them empty or null.
    if (const auto contentType = _contentTypeFor(workflowType_)) {
      body["content_type_app"] = contentType->app;
      body["content_type_model"] = contentType->model;
    }

    ordered_json initial = ordered_json::object();
    initial["state_key"] = initialKey;
    initial["name"] = initialName;
    initial["state_type"] = "initial";
    initial["color"] = "gray";
    initial["is_initial"] = true;
    initial["display_order"] = 0;
    ordered_json terminal = ordered_json::object();
    terminal["state_key"] = terminalKey;
    terminal["name"] = trimText(terminalName_.text());
    terminal["state_type"] = "terminal";
    terminal["color"] = "green";
    terminal["is_terminal"] = true;
    terminal["allow_edit_in_state"] = false;
    terminal["display_order"] = 1;
    // The state objects are moved away here, so the code below uses the key strings and
    // initialName, not initial or terminal.
    body["states"] = ordered_json::array({std::move(initial), std::move(terminal)});

    ordered_json transition = ordered_json::object();
    transition["from_state_key"] = initialKey;
    transition["to_state_key"] = terminalKey;
    transition["name"] = trimText(transitionName_.text());
    // Merges the assignment keys into the transition itself instead of nesting them. The step
    // below merges the same payload, so whoever may take the transition is also assigned to the
    // step.
    transition.update(_assignmentPayload());
    transition["requires_comment"] = requireComment_;
    transition["display_order"] = 0;
    body["transitions"] = ordered_json::array({std::move(transition)});

    // Only the initial state gets a step; the terminal state has no outgoing transition and
    // nothing to assign.
    ordered_json step = ordered_json::object();
    step["state_key"] = initialKey;
    step["step_key"] = initialKey + "_step";
    step["name"] = initialName;
    step["step_type"] = "start";
    step.update(_assignmentPayload());
    step["allow_delegation"] = true;
    step["escalation_assignment_type"] = "any_allowed";
    step["escalation_roles"] = ordered_json::array();
    step["display_order"] = 0;
    body["steps"] = ordered_json::array({std::move(step)});
    return body;
  }

  FormController form_;
  TextController name_;
  TextController description_;
  // This and the following defaults describe a plain draft-to-completed flow, leaving the name and
  // the assignment targets as the main things to fill in.
  TextController statusField_{"status"};
  TextController initialKey_{"draft"};
  TextController initialName_{"Draft"};
  TextController terminalKey_{"completed"};
  TextController terminalName_{"Completed"};
  TextController transitionName_{"Complete"};
  // One set per kind of target, all kept when the assignment type changes. The type decides which
  // list _assignmentPayload() writes, so leftovers of another type are not sent.
  std::set<std::string> roles_;
  std::set<std::string> positions_;
  std::set<std::int64_t> userIds_;
  std::set<std::string> groups_;
  // Set directly and not through chooseWorkflowType(), so the name starts empty even though a type
  // is already selected.
  std::string workflowType_ = "custom";
  std::string assignmentType_ = "groups";
  bool requireComment_ = false;
};

}  // namespace

// Opens the dialog and passes its result on unchanged, as an optional. The opener is held by
// reference in the coroutine, so it must stay alive for as long as the task uses it.
async::Task<std::optional<ordered_json>> showCreateWorkflowDialog(BuildContext& opener, _WorkflowDialogSave save) {
  const ResponsiveDialogOptions options{.desktopMaxWidth = kCreateDialogWidth};
  // The builder owns the callback inside its captured props and hands them on without moving them
  // out, so it can be called more than once.
  auto builder = withOpenerScopes(opener, [props = _CreateWorkflowDialog{std::move(save)}](BuildContext&) -> Node {
    return view<_CreateWorkflowDialogState>(props);
  });
  co_return co_await showResponsiveDialog<ordered_json>(opener, options, builder);
}
