#pragma once
// The form sheet of the pharmacy's forms: a centred dialog from 640 wide, a bottom sheet below; a title
// with a close button (off while it saves, as "Cancel" is), the fields (validated on save only), the failure
// of the last save above "Cancel" and the save button. The save runs `onSave`; it signals a failure by throwing, and the sheet then stays
// open with the failure's message inside it and the entered values kept. The opener learns only whether
// the form was saved:
//
//   FormDialog form{.title = "New employer", .saveLabel = "Save",
//                   .fieldsBuilder = [&](ui::BuildContext&, std::function<void()> rebuild) { return fields(rebuild); },
//                   .onSave = [&]() -> async::Task<void> { co_await save(); }};
//   const bool saved = co_await showFormDialog(context, form, false);

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "ui/pickers.hpp"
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
// outside closes it (without saving); Escape closes it either way, as "Cancel" does (not while it saves).
async::Task<bool> showFormDialog(ui::BuildContext& context, FormDialog form, bool barrierDismissible);

// The error a field shows when the sheet validates, none when it is fine.
using FieldCheck = std::function<std::optional<std::string>()>;

// A text field the sheet validates with `check`; its error goes as soon as the text changes. Enter in a
// one-line field of the sheet, checked or not, does what the sheet's save button does (nothing while it saves).
ui::Node checkedField(ui::TextField field, FieldCheck check);
// Any control the sheet validates with `check`: `control` is given the error to show (empty: none), and
// the error goes once `check` passes on a rebuild.
ui::Node checkedControl(std::function<ui::Node(const std::string& error)> control, FieldCheck check);
// `check` giving "Required" while the trimmed text is empty.
FieldCheck requiredText(const ui::TextController* text);

// The id a picker's choice stands for; none for a choice without value or one that is no number.
std::optional<std::int64_t> choiceId(const std::optional<std::string>& value);
// A searchable choice of one record by its id ("Medicine *", "Search medicines"); a choice that names a
// record is handed to `choose`.
ui::Node recordChoice(std::string key, std::vector<ui::DropdownOption> options, std::int64_t chosen, std::string label,
                      std::string hint, std::function<void(std::int64_t id)> choose);

// A bordered date tile under its label: the shown text and a calendar icon; a tap runs `onTap`.
ui::Node dateTile(ui::Key key, const std::string& label, const std::string& text, std::function<void()> onTap,
                  const std::string& error = {});

// Throws a sheet's failed save on to be shown: one whose outcome is not known as "it may have been
// recorded", any other as it came (a refusal with the server's reason). When the failure leaves the page out
// of date (an unknown outcome, or a 409: the record moved on meanwhile), `reload` has the lists read again first.
[[noreturn]] void throwSheetFailure(std::exception_ptr failure, const std::function<void()>& reload);

// The idempotency key of one sheet's save: a retry of the same body goes under the same key, a
// corrected body after a refusal under a new one; after a failure whose outcome is not known, another
// body is refused until the sheet is closed, so that the first save is never doubled by a second key.
class SheetWriteKey {
 public:
  explicit SheetWriteKey(std::string prefix) : key_(prefix) {}
  // The key for `body`; throws the message to show when another body may not be sent yet.
  std::string attempt(const nlohmann::json& body);
  void succeeded() { key_.settle(WriteOutcome::recorded); }
  void failed(std::exception_ptr failure);
  // `write` run with the key for `body`, the key settled by its outcome; a failure reaches the caller, as
  // `throwSheetFailure` throws it, after `reload` (the page's lists read again) when it left them out of date.
  // With `shown`, an unknown outcome is first looked for: when the record read again shows the write, it
  // went through (the key settled as recorded, no failure).
  async::Task<void> send(nlohmann::json body, std::function<async::Task<void>(nlohmann::json body, std::string key)> write,
                         std::function<void()> reload, std::function<async::Task<bool>()> shown = {});

 private:
  WriteKey key_;
};

}  // namespace pharmacy
