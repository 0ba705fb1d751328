#pragma once
// The save of a menu editor (a recipe, a main's sides, a combo): the editor's `saving_` and `error_`, and
// `saveThrough`, which every save runs through once its form passed its own checks.
//
//   auto write = [repository, id, ids]() -> async::Task<void> { co_await repository->saveMainSides(id, ids); };
//   co_await saveThrough(write, [this] { invalidate(mainsProvider); }, "Saved");

#include <exception>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"

// `Props` holds the opener's `snacks`.
template <typename Props>
class MenuEditorView : public ui::ConsumerStatefulViewOf<Props> {
 protected:
  // Marks the editor saving with no error and awaits `write()`. Once written, `reread()` reads again what the
  // save changed; the editor closes with true and `message` shows on green in the opener's snack bar. A
  // failure's text (`writeFailureText`) shows in the editor, which keeps what was typed and can save again: pressed
  // again unchanged, the save goes under the same key. A failure whose outcome is unknown (the save may be on
  // the server) says so, and one of those or a refusal as a conflict (the record moved on meanwhile) reads
  // again too, so that the page behind shows what the server holds. Nothing once the editor has gone.
  template <typename Write, typename Reread>
  async::Task<void> saveThrough(Write write, Reread reread, std::string message) {
    const ui::PopupHold heldOpen(this->context());
    this->setState([&] {
      saving_ = true;
      error_.reset();
    });
    const auto alive = this->lifetime();
    const ui::SnackBarMessenger snacks = this->props().snacks;
    std::optional<std::string> failure;
    bool stale = false;
    try {
      co_await write();
    } catch (const std::exception& error) {
      const std::exception_ptr thrown = std::current_exception();
      failure = writeFailureText(error);
      stale = failureLeavesPageStale(thrown);
    }
    if (!alive) co_return;
    if (!failure || stale) reread();
    if (!failure) {
      ui::closePopup(this->context(), true);
      snacks.show(AppSnackBar::success(std::move(message)));
      co_return;
    }
    this->setState([&] {
      saving_ = false;
      error_ = failure;
    });
  }

  bool saving_ = false;
  std::optional<std::string> error_;
};
