#pragma once
// A page that lists named places holding things (dining areas holding tables, hotel floors holding rooms)
// and adds, renames and removes them: the caller gives the list's loading state, the words, and the
// writes; the editor keeps no state of its own. A place can be removed only while it holds nothing, and
// removal asks for no confirmation. After a successful write `onChanged` reloads what the caller shows; a
// failed one shows the message in the error snack bar (the name dialog, which stays open while its write runs,
// says it inside itself and keeps the name), and one whose outcome is not known reloads as well.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/restaurant/named_place.hpp"
#include "state/async_value.hpp"
#include "ui/view.hpp"

struct PlacesEditorProps {
  state::AsyncValue<std::vector<NamedPlace>> places = {};
  std::string noun = {};       // one place, lower case: "area"
  std::string hint = {};       // the name field's example names
  std::string intro = {};      // the sentence above the list
  std::function<std::string(std::int64_t)> countLabel = {};
  std::function<async::Task<void>(std::optional<std::int64_t>, std::string)> onSave = {};
  std::function<async::Task<void>(std::int64_t)> onDelete = {};
  std::function<void()> onChanged = {};
  std::string keyPrefix = "place";  // of the buttons and cards: "<prefix>-add", "<prefix>-delete-<id>"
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
  bool running_ = false;
};
