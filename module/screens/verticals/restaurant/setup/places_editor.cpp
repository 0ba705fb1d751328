/*
 * Shows named places as cards, sends adding, renaming and removing to the caller's callbacks, and
 * sets this page up for dining areas. Each write passes through `_runOne`, which lets one run at a
 * time. The result travels back as an optional text: none when done, empty when turned away
 * because another write runs, otherwise the failure to show. The name dialog shows that text
 * itself, while `_run` puts it in a snack bar for removals. The list comes only from the props, so
 * a change appears once `onChanged` has made the caller load it again.
 */
#include "screens/verticals/restaurant/setup/places_editor.hpp"

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/modules/restaurant_setup_providers.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/verticals/restaurant/setup/setup_tabs.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/controls.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

using namespace ui;

// With an `initialName` the dialog is titled "Rename" and starts with that name; without one the
// title is built from the noun, as in "New area".
struct PlaceNameDialogProps {
  std::string noun = {};
  std::string hint = {};
  std::optional<std::string> initialName = {};
  SaveOf<std::string> send;  // sent with the dialog open: a failure is said inside it and keeps the name
};

// The name of a new or renamed place; sends the trimmed name, which is never empty.
class PlaceNameDialog final : public SaveSheet<PlaceNameDialogProps> {
 public:
  void initState() override { name_.setText(props().initialName.value_or("")); }

  Node build(BuildContext& context) override {
    // Worked out again on each build, and the field's `onChanged` forces a build per edit. Without
    // that, Save would keep the enabled state and the captured name of an earlier text. "  Terrace
    // " is sent as "Terrace", and a name of blanks alone leaves Save disabled.
    const std::string trimmed = trimText(name_.text());
    Nodes content{TextField{.key = "place-name",
                            .controller = &name_,
                            .label = "Name",
                            .hint = props().hint,
                            .autofocus = true,
                            .onChanged = [this](const std::string&) { setState(); }}};
    // An empty failure means the write was turned away because another one runs, so there is
    // nothing to say.
    if (failure_ && !failure_->empty()) content.push_back(dialogFailure(context.theme(), "place-name-failure", *failure_));
    return AlertDialog{
        .key = "place-name-dialog",
        .title = props().initialName ? "Rename" : "New " + props().noun,
        .content = Box{.width = 380.0,
                       .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(content)}},
        .actions = {Button{.key = "place-name-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "place-name-save", .label = "Save",
                           .onPressed = [this, trimmed] {
                             // `saving_` is tested at the press too, so a second press that
                             // arrives before the button is redrawn starts no second save.
                             if (!saving_) spawnFor(*this, saveWhileOpen(props().send, trimmed, true), "the place's name");
                           },
                           .enabled = !trimmed.empty(), .loading = saving_}}};
  }

 private:
  TextController name_;
};

// The repository travels with the write, so that it outlives a rebuilt provider.
async::Task<void> saveAreaWith(std::shared_ptr<RestaurantServiceRepository> repository, std::optional<std::int64_t> id,
                               std::string name, std::optional<std::string> key) {
  // The parameters are taken by value because a coroutine keeps its own copies across the wait;
  // references could outlive what the calling lambda held.
  co_await repository->saveDiningArea(id, std::move(name), std::move(key));
}
async::Task<void> deleteAreaWith(std::shared_ptr<RestaurantServiceRepository> repository, std::int64_t id) {
  co_await repository->deleteDiningArea(id);
}

}  // namespace

// The form for writes started from the page itself. `lifetime()` is taken before the wait, because
// afterwards the editor may be gone and `context()` must not be touched.
async::Task<void> PlacesEditor::_run(std::function<async::Task<void>()> action) {
  const auto alive = lifetime();
  const std::optional<std::string> failure = co_await _runInDialog(std::move(action));
  if (alive && failure && !failure->empty()) AppSnackBar::showError(context(), *failure);
}

// The gate shared by creating, renaming and removing. `write` must return its failures as text: an
// exception would skip the reset below and leave `running_` set, and every later write would be
// turned away.
async::Task<std::optional<std::string>> PlacesEditor::_runOne(
    std::function<async::Task<std::optional<std::string>>(std::function<void()> changed)> write) {
  // An empty text instead of none: none would tell the dialog that its name had been saved.
  if (running_) co_return std::string();
  const auto alive = lifetime();
  running_ = true;
  // Keeps its own copy of `onChanged`, so the reload doesn't depend on the props still being the
  // same when the write ends.
  std::function<void()> changed = [alive, onChanged = props().onChanged] {
    if (alive && onChanged) onChanged();
  };
  const std::optional<std::string> failure = co_await write(std::move(changed));
  // The flag is a member, so it is reset only if the editor still exists.
  if (alive) running_ = false;
  co_return failure;
}

// Wraps an action without a write key, that is a rename or a removal. `setupWriteInDialog` gives
// the outcome as text and receives `changed` for the reload.
async::Task<std::optional<std::string>> PlacesEditor::_runInDialog(std::function<async::Task<void>()> action) {
  std::function<async::Task<std::optional<std::string>>(std::function<void()>)> write = [this, action](std::function<void()> changed) {
    return setupWriteInDialog(*this, action, std::move(changed), std::nullopt);
  };
  co_return co_await _runOne(std::move(write));
}

async::Task<std::optional<std::string>> PlacesEditor::_createInDialog(std::string name) {
  std::function<async::Task<void>(std::string)> create = [save = props().onSave, name](std::string key) {
    return save(std::nullopt, name, std::move(key));
  };
  // The name goes out twice: inside `create` for the write itself, and here as the content that
  // accompanies `createKey_`. Both have to be built from the same name.
  nlohmann::json content = nlohmann::json::object();
  content["name"] = name;
  std::function<async::Task<std::optional<std::string>>(std::function<void()>)> write = [this, create, content](std::function<void()> changed) {
    return setupCreateInDialog(*this, createKey_, content, props().listPath, create, std::move(changed), std::nullopt);
  };
  co_return co_await _runOne(std::move(write));
}

// Opens the dialog and returns when it has closed. Saving happens through `send` while it is open,
// so the dialog's own result is not used.
async::Task<void> PlacesEditor::_edit(std::optional<NamedPlace> place) {
  const auto alive = lifetime();
  std::optional<std::int64_t> id = {};
  if (place) id = place->id;
  SaveOf<std::string> send = [this, alive, id](std::string name) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    // The id alone decides the path: without one a place is created under the editor's key, while
    // place 4 becomes `save(4, name, none)`. A rename needs no key, since repeating it gives the
    // same place the same name.
    if (!id) co_return co_await _createInDialog(std::move(name));
    std::function<async::Task<void>()> write = [save = props().onSave, id, name]() { return save(id, name, std::nullopt); };
    co_return co_await _runInDialog(std::move(write));
  };
  PlaceNameDialogProps dialog{.noun = props().noun, .hint = props().hint, .send = std::move(send)};
  if (place) dialog.initialName = place->name;
  ResponsiveDialogOptions options;
  // Captures the props by value, because the overlay calls the builder outside this statement.
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<PlaceNameDialog>(dialog); };
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

Node PlacesEditor::build(BuildContext& context) {
  const PlacesEditorProps& p = props();
  const std::string& prefix = p.keyPrefix;
  // No rows at all is different from an empty list. It stays unset while there is no value or
  // there is an error, whereas a loaded empty list yields the intro and "None yet."
  std::optional<Nodes> rows;
  if (const auto* places = p.places.valueOrNull(); places && !p.places.hasError()) {
    const Color muted = moduleMutedColor(context.theme().isDark());
    Nodes column{Text{.text = p.intro, .style = {.color = muted}}};
    if (places->empty()) column.push_back(Center{.child = Text{.key = Key(prefix + "-none"), .text = "None yet."}});
    for (const NamedPlace& place : *places) {
      const std::string id = std::to_string(place.id);
      // Decides both the button and its tooltip: a count of 0 can be removed, a count of 3 is
      // disabled with the advice to move the contents first.
      const bool holdsNothing = place.count <= 0;
      Node remove = IconButton{.key = Key(prefix + "-delete-" + id),
                               .icon = "delete_outline",
                               .onPressed = [this, placeId = place.id] {
                                 // Copied out of the props at the press, so that the action
                                 // carries the callback itself and not a path through the editor.
                                 auto remove = props().onDelete;
                                 spawnFor(*this, _run([remove, placeId] { return remove(placeId); }), "remove place");
                               },
                               .enabled = holdsNothing,
                               .tooltip = holdsNothing ? "Remove" : "Move what is in it first"};
      // The whole card opens the rename, with the remove button as its trailing part. The place is
      // copied into the callback, since the list may be replaced before the tap.
      column.push_back(Tappable{
          .key = Key(prefix + "-card-" + id),
          .onTap = [this, place] { spawnFor(*this, _edit(place), "rename place"); },
          .label = place.name,
          .child = TavrinSectionCard{.title = place.name, .subtitle = p.countLabel ? p.countLabel(place.count) : std::string(),
                                     .trailing = std::move(remove), .look = CardLook::module}});
    }
    rows = std::move(column);
  }
  // Without rows and with an empty error text the list is simply still loading; the add button is
  // passed in every case.
  return setupListPage(context, std::move(rows), p.places.hasError() ? loadFailureText("the places", p.places.error()) : std::string(),
                       Key(prefix + "-error"),
                       FloatingActionButton{.key = Key(prefix + "-add"), .icon = "add", .label = "Add " + p.noun,
                                            .onPressed = [this] { spawnFor(*this, _edit(std::nullopt), "add place"); }});
}

// ---- the Dining areas tab ----

Node DiningAreasTab::build(BuildContext&) {
  // Read, not watched, so a new repository doesn't by itself rebuild the tab. The write callbacks
  // below each hold a copy of the pointer.
  auto repository = read(restaurantServiceRepositoryProvider);
  return view<PlacesEditor>(PlacesEditorProps{
      .places = watch(diningAreasProvider),
      .noun = "area",
      .hint = "e.g. Main hall, Terrace, VIP",
      .intro = "The parts of the restaurant. Tables are put in one of these.",
      .countLabel = [](std::int64_t count) { return std::to_string(count) + (count == 1 ? " table" : " tables"); },
      .onSave = [repository](std::optional<std::int64_t> id, std::string name, std::optional<std::string> key) {
        return saveAreaWith(repository, id, std::move(name), std::move(key));
      },
      .onDelete = [repository](std::int64_t id) { return deleteAreaWith(repository, id); },
      .onChanged = [this] {
        // The tables are loaded again along with the areas, because they are placed in them and
        // other screens watch the same provider.
        invalidate(diningAreasProvider);
        invalidate(restaurantTablesProvider);
      },
      .keyPrefix = "area",
      .listPath = RestaurantServiceRepository::kDiningAreasPath});
}
