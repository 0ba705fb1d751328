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
#include "ui/view.hpp"

// Sends the body; completes with the message to show when the save failed, none when it succeeded.
using SheetSave = std::function<async::Task<std::optional<std::string>>(nlohmann::json body)>;

// The props of a sheet that adds a record, or edits the one it is given.
template <typename Record>
struct RecordSheetProps {
  std::optional<Record> record;
  SheetSave save;
};

template <typename Props>
class SaveSheet : public ui::StatefulViewOf<Props> {
 protected:
  // `saving_` while `save` runs. Once it succeeded the popup closes with true; once it failed the sheet can
  // be used again, `failure_` holds the message (for the sheet to say inside itself, where no page's snack
  // bar is covered by it) and `failed` gets it. Nothing of it when the sheet went away meanwhile.
  async::Task<void> saveAndClose(SheetSave save, nlohmann::json body, std::function<void(const std::string&)> failed = {}) {
    const auto alive = this->lifetime();
    this->setState([&] {
      saving_ = true;
      failure_.reset();
    });
    const std::optional<std::string> failure = co_await save(std::move(body));
    if (!alive) co_return;
    if (!failure) {
      ui::closePopup(this->context(), true);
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
