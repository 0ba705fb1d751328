/*
 * Joins a dialog's text field to the form around it. The view registers with the form's controller
 * when it starts and leaves it when it ends; in between, the form can call `validate` and `reset`,
 * which change the error shown by the next build.
 */
#include "screens/shared/dialog_text_field.hpp"

#include "core/utils/text.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;

class DialogTextFieldView final : public StatefulViewOf<DialogTextField>, public FormFieldState {
 public:
  Node build(BuildContext& context) override {
    const DialogTextField& p = props();
    const bool multiline = p.lines > 1;
    // In a form with a submit, Enter in a one-line field submits it; elsewhere it moves to the next field.
    const FormSubmit* form = context.find<FormSubmit>();
    TextInputAction action = multiline ? TextInputAction::newline : TextInputAction::next;
    if (!multiline && form && form->submit) action = TextInputAction::done;
    return TextField{.controller = p.controller, .label = p.label, .hint = p.hint, .error = error_, .prefixIcon = p.icon,
                     .multiline = multiline, .minLines = p.lines, .maxLines = p.lines, .action = action,
                     .onChanged = p.onChanged};
  }
  // Without a validator the field is valid, and without a controller the validator sees an empty
  // text. A pass also clears the message of an earlier failure.
  bool validate() override {
    std::optional<std::string> message;
    if (props().validator) message = props().validator(props().controller ? props().controller->text() : std::string());
    setState([&] { error_ = message.value_or(std::string()); });
    return !message;
  }
  void reset() override {
    setState([&] { error_.clear(); });
  }

 protected:
  void initState() override {
    // A field outside a form has no controller to join, so `form_` stays null and nothing
    // validates it from there.
    if (const FormScope* form = context().find<FormScope>(); form && form->controller) {
      form_ = form->controller;
      form_->add(this);
    }
  }
  void dispose() override {
    // The form holds a plain pointer to this view, so it must be removed before the view is gone.
    if (form_) form_->remove(this);
  }

 private:
  std::string error_;
  FormController* form_ = nullptr;
};

}  // namespace

ui::Node DialogTextField::build(ui::BuildContext&) const { return view<DialogTextFieldView>(*this, key); }

std::optional<std::string> requiredValidator(std::string_view value) {
  // Only the check trims; a value of three spaces fails, and " a " passes unchanged.
  if (trimView(value).empty()) return "Required";
  return std::nullopt;
}
