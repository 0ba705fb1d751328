#pragma once
// The save of a form sheet or dialog that sends one body and closes once it went through:
//
//   class UnitFormSheet final : public SaveSheet<RecordSheetProps<UnitOfMeasurement>> {
//     async::Task<void> submit() {
//       if (saving_) co_return;
//       auto failed = [this](const std::string& message) { AppSnackBar::showError(context(), message); };
//       co_await saveAndClose(props().save, std::move(body), std::move(failed));
//     }
//   };

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/view.hpp"

// Sends what a form holds; completes with the message to show when the save failed, none when it succeeded.
template <typename Input>
using SaveOf = std::function<async::Task<std::optional<std::string>>(Input)>;
using SheetSave = SaveOf<nlohmann::json>;

// The props of a sheet that adds a record, or edits the one it is given.
template <typename Record>
struct RecordSheetProps {
  std::optional<Record> record;
  SheetSave save;
};

template <typename Props, typename View = ui::StatefulViewOf<Props>>
class SaveSheet : public View {
 protected:
  // `saving_` while `save` runs, and the popup held so that how the save ended is said. Once it succeeded the popup closes with true; once it failed the sheet can be used
  // again, `failure_` holds the message (for the sheet to say inside itself, where no page's snack bar is
  // covered by it) and `failed` gets it. Nothing of it when the sheet went away meanwhile.
  async::Task<void> saveAndClose(SheetSave save, nlohmann::json body, std::function<void(const std::string&)> failed = {}) {
    co_await saveWhileOpen(std::move(save), std::move(body), true, std::move(failed));
  }

  // The same for any input, closing the popup with `result`; the popup is held (Escape and a tap beside it
  // do nothing) while the input is on its way. A Cancel of the sheet's own closes it from code: it is
  // disabled while `saving_`.
  template <typename Input, typename Result>
  async::Task<void> saveWhileOpen(SaveOf<Input> save, Input input, Result result,
                                  std::function<void(const std::string&)> failed = {}) {
    const auto alive = this->lifetime();
    this->setState([&] {
      saving_ = true;
      failure_.reset();
    });
    ui::holdPopup(this->context(), true);
    const std::optional<std::string> failure = co_await save(std::move(input));
    if (!alive) co_return;
    ui::holdPopup(this->context(), false);
    if (!failure) {
      ui::closePopup(this->context(), std::move(result));
      co_return;
    }
    this->setState([&] {
      saving_ = false;
      failure_ = failure;
    });
    if (failed) failed(*failure);
  }

  bool saving_ = false;
  std::optional<std::string> failure_;  // why the last save failed
};
