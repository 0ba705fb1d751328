#pragma once
// A page that lists named places holding things (dining areas holding tables, hotel floors holding rooms)
// and adds, renames and removes them: the caller gives the list's loading state, the words, and the
// writes; the editor keeps no state of its own. A place can be removed only while it holds nothing, and
// removal asks for no confirmation. After a successful write `onChanged` reloads what the caller shows; a
// failed one shows the message in the error snack bar (the name dialog, which stays open while its write runs,
// says it inside itself and keeps the name), and one whose outcome is not known reloads as well.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/restaurant/named_place.hpp"
#include "core/utils/write_key.hpp"
#include "state/async_value.hpp"
#include "ui/view.hpp"

struct PlacesEditorProps {
  state::AsyncValue<std::vector<NamedPlace>> places = {};
  std::string noun = {};       // one place, lower case: "area"
  std::string hint = {};       // the name field's example names
  std::string intro = {};      // the sentence above the list
  std::function<std::string(std::int64_t)> countLabel = {};
  // Saves the place with `id`, or a new one (no id) under the editor's key (`key`).
  std::function<async::Task<void>(std::optional<std::int64_t> id, std::string name, std::optional<std::string> key)> onSave = {};
  std::function<async::Task<void>(std::int64_t)> onDelete = {};
  std::function<void()> onChanged = {};
  std::string keyPrefix = "place";  // of the buttons and cards: "<prefix>-add", "<prefix>-delete-<id>"
  std::string listPath = {};        // the server's list of the places, which `onChanged` reads again
};

class PlacesEditor final : public ui::StatefulViewOf<PlacesEditorProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Opens the name dialog for a new place (none) or a rename, which saves the name it gives while it stays open.
  async::Task<void> _edit(std::optional<NamedPlace> place);
  // Runs a write; `onChanged` on success or an unknown outcome, the error snack bar on failure. Never fails.
  async::Task<void> _run(std::function<async::Task<void>()> action);
  // `_run` for the name dialog: none once done, else the failure for it to say (empty while another write runs).
  async::Task<std::optional<std::string>> _runInDialog(std::function<async::Task<void>()> action);

 private:
  // The new place `name` from the name dialog, under the editor's key (`setupCreateInDialog`): pressed again
  // after a lost answer it is one place. As `_runInDialog`.
  async::Task<std::optional<std::string>> _createInDialog(std::string name);
  // Runs `write(changed)` unless another write runs; `changed` calls `onChanged` while the editor is there.
  async::Task<std::optional<std::string>> _runOne(
      std::function<async::Task<std::optional<std::string>>(std::function<void()> changed)> write);

  bool running_ = false;
  // Lives past the name dialog, so that a new place entered again after a lost answer goes under the same key.
  std::shared_ptr<WriteKey> createKey_ = std::make_shared<WriteKey>("place");
};
