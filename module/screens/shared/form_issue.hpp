#pragma once
// The answers of a stepped form's rules: a field's message (none when it passes) and the first problem of
// the whole form with the step that shows it.

#include <optional>
#include <string>

using FormFieldResult = std::optional<std::string>;

struct FormIssue {
  int step = 0;
  std::string message = {};
  bool operator==(const FormIssue&) const = default;
};
