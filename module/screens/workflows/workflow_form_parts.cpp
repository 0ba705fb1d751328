/*
 * Turns plain structs of fields and callbacks into node trees, and holds the rules for state keys
 * and assignment targets. A dialog passes its fields, busy state and submit callback in a frame,
 * which is laid out as a form with its buttons and an optional problem text. The target picker
 * maps the given assignment type onto one list of choices and one toggle. It never changes a
 * selection itself: a press reports a changed copy, so the owner has to store it and build again
 * for the chips to follow.
 */
#include "screens/workflows/workflow_form_parts.hpp"

#include <chrono>
#include <utility>
#include <vector>

#include "core/utils/text.hpp"
#include "screens/shared/dialog_body.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// One shape for roles, positions, groups and users, so a single chip loop serves them all. `value`
// is what the toggle receives (a user's id as decimal text).
struct TargetChoice {
  std::string value;
  std::string label;
  std::string tooltip;
};

// Works on its own copy, so the caller's set stays as it was: {2, 5} with 5 off gives {2}. Adding
// a present value or removing an absent one changes nothing.
template <typename T>
std::set<T> toggled(std::set<T> selection, const T& value, bool on) {
  if (on) {
    selection.insert(value);
  } else {
    selection.erase(value);
  }
  return selection;
}

}  // namespace

Node _InlineEmpty::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // A theme without a visible container tint falls back to the surface colour, before the opacity
  // is applied.
  const Color base =
      theme.colors.surfaceContainerHighest.transparent() ? theme.colors.surface : theme.colors.surfaceContainerHighest;
  return Box{.key = key, .padding = EdgeInsets::all(14), .color = base.withOpacity(0.35), .radius = BorderRadius::all(12),
             .child = Text{.text = message, .style = theme.text.bodySmall, .align = TextAlign::center}};
}


Node _DialogSectionLabel::build(BuildContext& context) const {
  return Align{.key = key, .alignment = alignment::centerLeft,
               .child = Text{.text = text, .style = context.theme().text.titleSmall.merge({.weight = 700})}};
}

Button _finiteElevatedButtonStyle(Button button) {
  button.padding = EdgeInsets::symmetric(16, 10);
  button.minHeight = 42;
  button.expand = false;
  return button;
}

// " Needs  Review! " becomes "needs_review_" in the loop and "needs_review" after the ends are
// cut. A typed underscore counts as a run character too, so "a__b" gives "a_b".
std::string _normalizeKey(std::string_view text) {
  const std::string lowered = lowerText(trimView(text));
  std::string key;
  // Starts false, so leading symbols do add one underscore; the cut at the end removes it.
  bool inRun = false;
  for (const char c : lowered) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key.push_back(c);
      inRun = false;
    } else if (!inRun) {
      key.push_back('_');
      inRun = true;
    }
  }
  const auto first = key.find_first_not_of('_');
  if (first == std::string::npos) return "state";
  const auto last = key.find_last_not_of('_');
  return key.substr(first, last - first + 1);
}


std::optional<std::string> _stateKeyValidator(std::string_view value) {
  if (auto required = requiredValidator(value)) return required;
  // Compares with the trimmed text, so " draft " passes while "Draft" and "in-review" do not. An
  // accepted value may therefore still carry outer blanks.
  if (_normalizeKey(value) != trimView(value)) return "Use lowercase letters, numbers, and underscores";
  return std::nullopt;
}

bool _hasTargetsFor(std::string_view assignmentType, const std::set<std::string>& roles,
                    const std::set<std::string>& positions, const std::set<std::int64_t>& userIds,
                    const std::set<std::string>& groups) {
  if (!_requiresAssignmentTargets(assignmentType)) return true;
  if (assignmentType == "roles") return !roles.empty();
  if (assignmentType == "positions") return !positions.empty();
  if (assignmentType == "users") return !userIds.empty();
  // Reached by "groups" and by any other type that requires targets but has no branch above.
  return !groups.empty();
}

std::optional<WorkflowAssignmentOptions> _offeredOptions(const state::AsyncValue<WorkflowAssignmentOptions>& offered) {
  // Loading and failure are tested before the value, so a value held alongside either state is not
  // offered.
  if (offered.isLoading() || offered.hasError() || !offered.valueOrNull()) return std::nullopt;
  return *offered.valueOrNull();
}

Node _workflowDialogBody(BuildContext& dialog, _WorkflowDialogFrame frame) {
  // Built before the form: the submit button copies `onSubmit`, which the form then moves out of
  // the frame. In the other order the button could get an empty callback. "Cancel" holds `dialog`
  // by reference, so that context has to outlive the button.
  Nodes actions{
      Button{.key = frame.keyPrefix + "-cancel", .label = "Cancel", .variant = ButtonVariant::text,
             .onPressed = [&dialog] { closePopup(dialog); }, .enabled = !frame.busy},
      _finiteElevatedButtonStyle(Button{.key = frame.keyPrefix + "-submit", .label = frame.submitLabel,
                                        .icon = frame.submitIcon, .onPressed = frame.onSubmit, .loading = frame.busy}),
  };
  std::optional<Node> problem;
  if (frame.problem) problem = dialogFailure(dialog.theme(), frame.keyPrefix + "-error", *frame.problem);
  return formDialogBody(dialog, frame.icon, frame.title,
                        // Enter in a one-line field submits, as the primary button does.
                        Form{.controller = frame.form,
                             .onSubmit = std::move(frame.onSubmit),
                             .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min, .children = std::move(frame.fields)}},
                        std::move(actions), std::move(problem));
}

std::vector<DropdownOption> _dropdownEntries(const std::vector<_WorkflowTypeOption>& list) {
  std::vector<DropdownOption> entries;
  entries.reserve(list.size());
  for (const auto& entry : list) entries.push_back({.value = entry.value, .label = entry.label});
  return entries;
}

Node _AssignmentTargetPicker::build(BuildContext&) const {
  const WorkflowAssignmentOptions* offered = options ? &*options : nullptr;
  std::vector<TargetChoice> choices;
  std::function<void(const std::string&, bool)> toggle;
  std::function<bool(const std::string&)> isSelected;

  // `isSelected` refers to the picker's own set, which is enough because it is called only during
  // this build. `toggle` copies the set and the callback, since the chips keep it after the build
  // has returned.
  auto textKind = [&](const std::vector<_WorkflowTypeOption>& list, const std::set<std::string>& selection,
                      const std::function<void(std::set<std::string>)>& changed) {
    for (const auto& entry : list) choices.push_back({entry.value, entry.label, {}});
    isSelected = [&selection](const std::string& value) { return selection.contains(value); };
    toggle = [selection, changed](const std::string& value, bool on) {
      if (changed) changed(toggled(selection, value, on));
    };
  };
  if (assignmentType == "roles") {
    // An absent or empty server list gives the fixed roles, so roles can be picked even while the
    // options load. The other kinds have no such fallback.
    textKind(offered && !offered->roles.empty() ? _typeOptionsOf(offered->roles) : _fixedRoles(), selectedRoles,
             onRolesChanged);
  } else if (assignmentType == "positions") {
    textKind(offered ? _typeOptionsOf(offered->positions) : std::vector<_WorkflowTypeOption>{}, selectedPositions,
             onPositionsChanged);
  } else if (assignmentType == "groups") {
    std::vector<_WorkflowTypeOption> groups;
    if (offered) {
      for (const auto& group : offered->groups) groups.push_back({group.name, group.name});
    }
    textKind(groups, selectedGroups, onGroupsChanged);
  } else if (assignmentType == "users") {
    if (offered) {
      for (const auto& user : offered->users) {
        choices.push_back({std::to_string(user.id), user.name.empty() ? user.email : user.name, user.subtitle()});
      }
    }
    // Parsing back is sound because the values come from `std::to_string` on the offered ids.
    isSelected = [this](const std::string& value) { return selectedUserIds.contains(std::stoll(value)); };
    toggle = [selection = selectedUserIds, changed = onUserIdsChanged](const std::string& value, bool on) {
      // The cast matters: `toggled` deduces T from both arguments, and `long long` need not be the
      // same type as `std::int64_t`.
      if (changed) changed(toggled(selection, std::int64_t(std::stoll(value)), on));
    };
  } else {
    // Keeps the key on an empty box, for types that have nothing to pick.
    return SizedBox{.key = key};
  }

  if (choices.empty()) {
    return _InlineEmpty{.key = key, .message = loading ? "Loading assignment options..." : "No options found."};
  }
  Nodes chips;
  chips.reserve(choices.size());
  for (const auto& choice : choices) {
    const bool selected = isSelected(choice.value);
    // The press asks for the opposite of the state drawn here, applied to the selection as it was
    // at this build.
    Node chip = Chip{.label = choice.label, .selected = selected,
                     .onPressed = [toggle, value = choice.value, selected] { toggle(value, !selected); }};
    if (!choice.tooltip.empty()) chip = Tooltip{.message = choice.tooltip, .child = std::move(chip)};
    chips.push_back(std::move(chip));
  }
  return Wrap{.key = key, .spacing = 8, .runSpacing = 8, .children = std::move(chips)};
}
