#pragma once
// The form sheet of the pharmacy's forms: a centred dialog from 640 wide, a bottom sheet below; a title
// with a close button, the fields (validated on save only), the failure of the last save above "Cancel"
// and the save button. The save runs `onSave`; it signals a failure by throwing, and the sheet then stays
// open with the failure's message inside it and the entered values kept. The opener learns only whether
// the form was saved:
//
//   FormDialog form{.title = "New employer", .saveLabel = "Save",
//                   .fieldsBuilder = [&](ui::BuildContext&, std::function<void()> rebuild) { return fields(rebuild); },
//                   .onSave = [&]() -> async::Task<void> { co_await save(); }};
//   const bool saved = co_await showFormDialog(context, form, false);

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/ui.hpp"

namespace pharmacy {

struct FormDialog {
  std::string title = {};
  // The fields, given a rebuild of the sheet's content (a field that shows or hides others calls it).
  std::function<ui::Nodes(ui::BuildContext&, std::function<void()> rebuild)> fieldsBuilder = {};
  std::function<async::Task<void>()> onSave = {};
  std::string saveLabel = "Save";
};

// The sheet's limits in a window `windowWidth` wide: narrow (a bottom sheet) below 640; the widest it
// grows is 960 from 900 wide, 860 from 700, else the window's width.
inline constexpr double kFormSheetNarrowBelow = 640;
bool formSheetNarrow(double windowWidth);
double formSheetMaxWidth(double windowWidth);

// Opens the sheet; true once saved, false when cancelled or closed. `barrierDismissible`: whether a tap
// outside closes it (without saving).
async::Task<bool> showFormDialog(ui::BuildContext& context, FormDialog form, bool barrierDismissible);

// A text field that the form around it validates: `check` gives the error to show, none when the text is
// fine; the error goes as soon as the text changes.
ui::Node checkedTextField(ui::TextField field, std::function<std::optional<std::string>()> check);

}  // namespace pharmacy
