#pragma once
// The save of a menu editor (a recipe, a main's sides, a combo): the editor's `saving_` and `error_`, and
// `saveThrough`, which every save runs through once its form passed its own checks; a new record's save runs
// through `createThrough`, under the editor's own key.
//
//   auto write = [repository, id, ids]() -> async::Task<void> { co_await repository->saveMainSides(id, ids); };
//   co_await saveThrough(write, [this] { invalidate(mainsProvider); }, "Saved");
//
//   auto create = [repository, recipe](std::string key) -> async::Task<void> { co_await repository->createRecipe(recipe, key); };
//   co_await createThrough(key_, recipe.toCreateJson(), ProductionRepository::kRecipesPath, create, reread, "Saved");

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/shared/keyed_create.hpp"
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
    auto settleNothing = [](const std::exception_ptr&) {};
    co_await saveSettled(std::move(write), std::move(settleNothing), std::move(reread), std::move(message));
  }

  // The save of a new record, as `saveThrough`, sent by `create(key)` under the editor's `keys` for `content`
  // (`keyedCreate`): pressed again after a lost answer, or after a success without the record, it goes under the
  // same key and the server makes one record. Other entries after such an answer are not sent: the editor says
  // the last one may have been recorded until `readBack` (the list the save reads again) was read since.
  template <typename Create, typename Reread>
  async::Task<void> createThrough(WriteKey& keys, const nlohmann::json& content, std::string_view readBack, Create create,
                                  Reread reread, std::string message) {
    const KeyedCreate attempt = keyedCreate(keys, content);
    if (!attempt.key) {
      this->setState([&] { error_ = std::string(kCreateMayHaveBeenRecorded); });
      co_return;
    }
    auto write = [create = std::move(create), key = *attempt.key]() { return create(key); };
    auto settle = [&keys, readBack = std::string(readBack)](const std::exception_ptr& failure) { settleCreate(keys, failure, readBack); };
    co_await saveSettled(std::move(write), std::move(settle), std::move(reread), std::move(message));
  }

  bool saving_ = false;
  std::optional<std::string> error_;

 private:
  // `saveThrough`, with `settle(failure)` run first once the write came back while the editor is there.
  template <typename Write, typename Settle, typename Reread>
  async::Task<void> saveSettled(Write write, Settle settle, Reread reread, std::string message) {
    const ui::PopupHold heldOpen(this->context());
    this->setState([&] {
      saving_ = true;
      error_.reset();
    });
    const auto alive = this->lifetime();
    const ui::SnackBarMessenger snacks = this->props().snacks;
    std::optional<std::string> failure;
    std::exception_ptr thrown;
    bool stale = false;
    try {
      co_await write();
    } catch (const std::exception& error) {
      thrown = std::current_exception();
      failure = writeFailureText(error);
      stale = failureLeavesPageStale(thrown);
    }
    if (!alive) co_return;
    settle(thrown);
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
};
