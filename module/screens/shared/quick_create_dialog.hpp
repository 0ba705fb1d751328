#pragma once
// The quick-create dialog: a handful of inputs that create a missing option of a form (a unit, a category,
// a position) on the spot. The caller describes the inputs and the create operation and gets back the
// record it created, which it then selects.

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/ui.hpp"

enum class QuickCreateFieldType { text, number, dropdown, toggle };

// "QuickCreateFieldType.text" and so on.
std::string toString(QuickCreateFieldType type);

struct QuickCreateFieldOption {
  std::string value;  // may be empty ("No department")
  std::string label;
};

struct QuickCreateField {
  std::string key;    // of the value in the map handed to the create operation
  std::string label;  // also the start of the required message
  QuickCreateFieldType type = QuickCreateFieldType::text;
  bool required = false;
  std::optional<std::string> hint = {};          // placeholder; a toggle's subtitle
  std::optional<std::string> initialValue = {};  // text, or a drop-down option's value
  bool initialToggle = false;
  int maxLines = 1;
  std::vector<QuickCreateFieldOption> options = {};
  // Text and number inputs: the error for the current text, or none.
  std::function<std::optional<std::string>(const std::string&)> validator = {};
};

// The values handed to the create operation, one per field key: the trimmed text of text and number
// inputs (numbers stay text), a drop-down's option value or null, a toggle's true or false.
using QuickCreateValues = nlohmann::json;

// The error an input shows for the entered value: its own validator's first, else "<label> is required"
// for a required input left blank (a drop-down without a selection).
std::optional<std::string> quickCreateFieldError(const QuickCreateField& field, const std::string& text);
std::optional<std::string> quickCreateDropdownError(const QuickCreateField& field,
                                                    const std::optional<std::string>& selection);
// A drop-down's first selection: its initial value, else its first option's value, else none.
std::optional<std::string> quickCreateInitialSelection(const QuickCreateField& field);

using QuickCreateOperation = std::function<async::Task<std::optional<std::any>>(QuickCreateValues)>;

// Opens the dialog (not closed by a tap outside); completes with what `onCreate` answered, empty when the
// user cancelled or the operation answered none.
async::Task<std::any> openQuickCreateOptionDialog(ui::BuildContext& context,
                                                                 std::vector<QuickCreateField> fields,
                                                                 std::string icon, QuickCreateOperation onCreate,
                                                                 std::string title, std::string submitLabel);

namespace quick_create_detail {
template <typename T>
async::Task<std::optional<std::any>> erased(std::function<async::Task<std::optional<T>>(QuickCreateValues)> onCreate,
                                            QuickCreateValues values) {
  auto created = co_await onCreate(std::move(values));
  if (!created) co_return std::nullopt;
  co_return std::any(std::move(*created));
}
}  // namespace quick_create_detail

template <typename T>
async::Task<std::optional<T>> showQuickCreateOptionDialog(
    ui::BuildContext& context, std::vector<QuickCreateField> fields, std::string icon,
    std::function<async::Task<std::optional<T>>(QuickCreateValues)> onCreate, std::string title,
    std::string submitLabel = "Create") {
  QuickCreateOperation erasedCreate = [onCreate](QuickCreateValues values) {
    return quick_create_detail::erased<T>(onCreate, std::move(values));
  };
  auto answer = co_await openQuickCreateOptionDialog(context, std::move(fields), std::move(icon),
                                                     std::move(erasedCreate), std::move(title), std::move(submitLabel));
  if (auto* typed = std::any_cast<T>(&answer)) co_return std::move(*typed);
  co_return std::nullopt;
}
