#pragma once
// The text field of a form dialog, which takes part in the enclosing `ui::Form` and shows its validator's
// message under the field after `validate`, and the validator of a field that must not be blank.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/ui.hpp"

using FieldValidator = std::function<std::optional<std::string>(const std::string&)>;

// An outlined text field of a dialog: its label, a leading icon, 1 line (2 for descriptions). In
// a `ui::Form` the form's `validate` runs `validator` over the text and shows its message under the field
// until the next validation; Enter in one line submits a form that has `onSubmit`, else moves on.
struct DialogTextField {
  ui::Key key = {};
  ui::TextController* controller = nullptr;
  std::string label = {};
  std::string icon = {};
  int lines = 1;
  FieldValidator validator = {};
  std::string hint = {};
  std::function<void(const std::string&)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

// "Required" for a blank value.
std::optional<std::string> requiredValidator(std::string_view value);
