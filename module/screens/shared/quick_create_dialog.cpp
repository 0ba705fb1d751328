/*
 * Builds a small form from a list of field descriptions, checks it, runs the caller's create
 * operation and closes with what that operation answered. The dialog keeps its entries in maps
 * under each field's key, filled once in initState and read by input, validate and values.
 * Submitting goes through submit, which validates, collects the values and starts create; busy_
 * blocks a second run meanwhile. A failed operation leaves the dialog open with its entries and a
 * message, so the user can try again. The result travels as std::any, which lets one dialog class
 * serve every record type.
 */
#include "screens/shared/quick_create_dialog.hpp"

#include <map>
#include <memory>

#include "async/coordination.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

std::string toString(QuickCreateFieldType type) {
  switch (type) {
    case QuickCreateFieldType::text: return "QuickCreateFieldType.text";
    case QuickCreateFieldType::number: return "QuickCreateFieldType.number";
    case QuickCreateFieldType::dropdown: return "QuickCreateFieldType.dropdown";
    case QuickCreateFieldType::toggle: return "QuickCreateFieldType.toggle";
  }
  return "QuickCreateFieldType.text";
}

// The validator also sees blank text, so its own message wins over the required one. Text of
// spaces only counts as blank for a required field.
std::optional<std::string> quickCreateFieldError(const QuickCreateField& field, const std::string& text) {
  if (field.validator) {
    if (auto error = field.validator(text)) return error;
  }
  if (field.required && trimView(text).empty()) return field.label + " is required";
  return std::nullopt;
}

// Only the absence of a selection is an error. An option whose value is the empty string is a real
// choice and satisfies a required field.
std::optional<std::string> quickCreateDropdownError(const QuickCreateField& field,
                                                    const std::optional<std::string>& selection) {
  if (field.required && !selection) return field.label + " is required";
  return std::nullopt;
}

// A drop-down with options therefore starts with a selection, so a required one passes without
// being touched. The initial value is not checked against the options.
std::optional<std::string> quickCreateInitialSelection(const QuickCreateField& field) {
  if (field.initialValue) return field.initialValue;
  if (!field.options.empty()) return field.options.front().value;
  return std::nullopt;
}

namespace {

struct QuickCreateProps {
  std::vector<QuickCreateField> fields;
  std::string icon;
  QuickCreateOperation onCreate;
  std::string title;
  std::string submitLabel;
};

// Field errors are kept per key in errors_ and shown at their inputs, while error_ holds the one
// message of a failed create operation and is shown above them all.
class QuickCreateOptionDialog final : public ui::StatefulViewOf<QuickCreateProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const Theme& theme = context.theme();
    Nodes inputs;
    if (error_) inputs.push_back(dialogFailure(theme, {}, *error_));
    // The first text input takes the focus as the dialog opens, so typing goes straight into it.
    bool first = true;
    for (const auto& field : p.fields) {
      const bool typed = field.type == QuickCreateFieldType::text || field.type == QuickCreateFieldType::number;
      inputs.push_back(input(field, typed && first));
      if (typed) first = false;
    }
    Nodes actions{Button{.key = "quick-create-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !busy_},
                  Button{.key = "quick-create-submit", .label = p.submitLabel, .onPressed = [this] { submit(); }, .loading = busy_}};
    Node body = SizedBox{.width = 680,
                         .child = formDialogBody(context, p.icon, p.title,
                                                 Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                        .mainAxisSize = MainAxisSize::min, .children = std::move(inputs)},
                                                 std::move(actions))};
    return escapeCancels(std::move(body), busy_, [this] { closePopup(this->context()); });
  }

 protected:
  // Every text or number field gets its controller here, which input, validate and values rely on
  // when they call texts_.at. Filling the maps once rather than in build keeps the user's entries
  // across redraws. Field keys must be distinct, since fields of the same kind with the same key
  // would share one entry.
  void initState() override {
    for (const auto& field : props().fields) {
      switch (field.type) {
        case QuickCreateFieldType::text:
        case QuickCreateFieldType::number:
          // Constructs the controller inside the map node, without copying or moving one. Map
          // nodes keep their address, so the pointer that input hands to the text field stays
          // valid as other fields are added.
          texts_.emplace(std::piecewise_construct, std::forward_as_tuple(field.key),
                         std::forward_as_tuple(field.initialValue.value_or(std::string())));
          break;
        case QuickCreateFieldType::dropdown: selections_[field.key] = quickCreateInitialSelection(field); break;
        case QuickCreateFieldType::toggle: toggles_[field.key] = field.initialToggle; break;
      }
    }
  }

 private:
  ui::Node input(const QuickCreateField& field, bool focused) {
    using namespace ui;
    const std::string error = errors_.count(field.key) ? errors_.at(field.key) : std::string();
    switch (field.type) {
      case QuickCreateFieldType::text:
      case QuickCreateFieldType::number: {
        const bool multiline = field.maxLines > 1;
        // Enter in a one-line field submits the form, as its submit button does (once while it runs); in a
        // field of several lines it starts a new line.
        std::function<void(const std::string&)> enter;
        if (!multiline) enter = [this](const std::string&) { submit(); };
        return TextField{.key = "quick-create-" + field.key,
                         .controller = &texts_.at(field.key),
                         .label = field.label,
                         .hint = field.hint.value_or(std::string()),
                         .error = error,
                         .autofocus = focused,
                         .multiline = multiline,
                         // A field of several lines shows them from the start: one line high it reads as a one-line field.
                         .minLines = std::max(1, field.maxLines),
                         .maxLines = std::max(1, field.maxLines),
                         .onSubmitted = std::move(enter)};
      }
      case QuickCreateFieldType::dropdown: {
        std::vector<DropdownOption> options;
        for (const auto& option : field.options) options.push_back({.value = option.value, .label = option.label});
        // The handler runs long after this build, so it captures its own copy of the key rather
        // than the field reference.
        const std::string key = field.key;
        return Dropdown{.value = selections_[field.key],
                        .options = std::move(options),
                        .onChanged = [this, key](const std::optional<std::string>& chosen) {
                          setState([&] { selections_[key] = chosen; });
                        },
                        .label = field.label,
                        .error = error,
                        .enabled = !busy_};
      }
      case QuickCreateFieldType::toggle: {
        const std::string key = field.key;
        Nodes texts{Text{.text = field.label}};
        if (field.hint) {
          texts.push_back(Text{.text = *field.hint, .style = {.size = 12, .color = context().theme().colors.onSurfaceVariant}});
        }
        return Row{.gap = 12,
                   .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}},
                                Switch{.value = toggles_[field.key],
                                       .onChanged = [this, key](bool on) { setState([&] { toggles_[key] = on; }); },
                                       .enabled = !busy_}}};
      }
    }
    return {};
  }

  // Starts from an empty error map, so corrected fields lose their message, and checks every field
  // instead of stopping at the first error. Toggles have nothing to check.
  bool validate() {
    errors_.clear();
    for (const auto& field : props().fields) {
      std::optional<std::string> error;
      if (field.type == QuickCreateFieldType::text || field.type == QuickCreateFieldType::number) {
        error = quickCreateFieldError(field, texts_.at(field.key).text());
      } else if (field.type == QuickCreateFieldType::dropdown) {
        error = quickCreateDropdownError(field, selections_[field.key]);
      }
      if (error) errors_[field.key] = *error;
    }
    return errors_.empty();
  }

  // Texts are trimmed only here, whereas validators see them as typed: for " kg " the validator
  // receives the spaces and the create operation receives "kg". A number field stays a string, and
  // a drop-down without a selection becomes null rather than being left out.
  QuickCreateValues values() {
    QuickCreateValues map = QuickCreateValues::object();
    for (const auto& field : props().fields) {
      switch (field.type) {
        case QuickCreateFieldType::text:
        case QuickCreateFieldType::number: map[field.key] = trimText(texts_.at(field.key).text()); break;
        case QuickCreateFieldType::dropdown: {
          const auto& selection = selections_[field.key];
          map[field.key] = selection ? nlohmann::json(*selection) : nlohmann::json(nullptr);
          break;
        }
        case QuickCreateFieldType::toggle: map[field.key] = toggles_[field.key]; break;
      }
    }
    return map;
  }

  void submit() {
    // Enter in a one-line field calls submit directly, so the guard has to be here and not only on
    // the button.
    if (busy_) return;
    bool valid = false;
    // Validation runs inside setState so that new and cleared field errors are drawn even when the
    // form is refused.
    setState([&] { valid = validate(); });
    if (!valid) return;
    auto map = values();
    // busy_ is set before the operation starts, so a second Enter finds it set. The message of an
    // earlier failed attempt is cleared at the same time.
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    ui::spawnFor(*this, create(std::move(map)));
  }

  async::Task<void> create(QuickCreateValues map) {
    const ui::PopupHold heldOpen(context());
    // Taken before the first suspension, because the dialog may have ended by the time the
    // operation answers.
    const auto alive = lifetime();
    // A local copy keeps the function and its captures alive for as long as the operation runs,
    // even if the dialog and its props go away.
    const auto onCreate = props().onCreate;
    std::optional<std::any> created;
    std::string failure;
    bool failed = false;
    try {
      created = co_await onCreate(std::move(map));
    } catch (const std::exception& error) {
      // The failure is only noted in locals here; members may be touched only after the lifetime
      // check below.
      failed = true;
      failure = failureText(error, FailedWork::write);
    }
    // Nothing of this object may be used past this point once the dialog has ended.
    if (!alive) co_return;
    if (failed) {
      setState([&] {
        // Makes the form usable again; the entries in the maps are untouched.
        busy_ = false;
        error_ = failure;
      });
      co_return;
    }
    // busy_ stays set on this path, as the dialog is closing. An operation that answers none
    // closes it without a value, as Cancel does.
    if (created) {
      ui::closePopup(context(), std::move(*created));
    } else {
      ui::closePopup(context());
    }
  }

  std::map<std::string, ui::TextController> texts_;
  std::map<std::string, std::optional<std::string>> selections_;
  std::map<std::string, bool> toggles_;
  std::map<std::string, std::string> errors_;
  bool busy_ = false;
  std::optional<std::string> error_;
};

}  // namespace

async::Task<std::any> openQuickCreateOptionDialog(ui::BuildContext& context,
                                                                 std::vector<QuickCreateField> fields,
                                                                 std::string icon, QuickCreateOperation onCreate,
                                                                 std::string title, std::string submitLabel) {
  QuickCreateProps props{std::move(fields), std::move(icon), std::move(onCreate), std::move(title),
                         std::move(submitLabel)};
  ui::ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 720};
  // The builder owns a copy of the props, so it can be called more than once and each view gets
  // the full set.
  auto builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<QuickCreateOptionDialog>(props); };
  co_return co_await ui::openResponsiveDialog(context, options, builder);
}
