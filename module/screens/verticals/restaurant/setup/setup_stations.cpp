// The Stations tab of the restaurant set-up: the kitchen stations in the restaurant, the bar stations in the
// bar, and the dialog that makes or edits one. A station keeps its bar flag whatever the mode it is edited in.

#include "core/utils/text.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/modules/kitchen_display_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/verticals/restaurant/setup/restaurant_setup_rules.hpp"
#include "screens/verticals/restaurant/setup/setup_tabs.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "screens/shared/load_failure.hpp"

namespace {

using namespace ui;

// `isBar` here is the mode of the tab and picks just the wording; the flag that gets saved is the
// one inside `station`.
struct StationDialogProps {
  KitchenStationInfo station;  // the edited one, or the new one's starting state
  bool isNew = true;
  bool isBar = false;
  std::vector<Category> categories = {};
  SaveOf<KitchenStationInfo> send;  // sent with the dialog open: a failure is said inside it and keeps the station
};

// The form works on its own copies (`name_`, `selected_`, `takesEverythingElse_`) and puts a
// station together in `save()`, so Cancel has nothing to undo. `saving_` and `failure_` are not
// declared here; they come with the base class.
class StationDialog final : public SaveSheet<StationDialogProps> {
 public:
  // The copies are taken once. Taking them in `build` would throw away what the user has typed or
  // ticked at the next rebuild.
  void initState() override {
    name_.setText(props().station.name);
    selected_ = props().station.categories;
    takesEverythingElse_ = props().station.isDefault;
  }

  Node build(BuildContext& context) override {
    const StationDialogProps& p = props();
    Nodes content{
        TextField{.key = "station-name",
                  .controller = &name_,
                  .label = p.isBar ? "Name, e.g. Main bar, Cocktails" : "Name, e.g. Grill, Pastry, Cold kitchen"},
        Text{.text = p.isBar ? "Makes these categories" : "Cooks these categories", .style = {.weight = 700}},
        setupCategoryPicker(p.categories, selected_,
                            [this](std::int64_t id, bool on) {
                              setState([&] {
                                // Erasing first keeps an id from being listed twice when "on" is
                                // said again. A chosen id goes to the end: with 3 and 5 selected,
                                // turning 3 on once more gives 5, 3.
                                std::erase(selected_, id);
                                if (on) selected_.push_back(id);
                              });
                            }),
        Switch{.key = "station-everything-else",
               .value = takesEverythingElse_,
               .onChanged = [this](bool on) { setState([&] { takesEverythingElse_ = on; }); },
               .label = "Takes everything else"},
        Text{.text = "Items from other categories come here.",
             .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}}};
    if (failure_) content.push_back(dialogFailure(context.theme(), "station-failure", *failure_));
    return AlertDialog{
        .key = "station-dialog",
        .title = p.isNew ? "New station" : "Edit " + p.station.name,
        .content = Box{.width = 480.0,
                       .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(content)}}},
        .actions = {Button{.key = "station-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "station-save", .label = "Save", .onPressed = [this] { save(); }, .loading = saving_}}};
  }

 private:
  // A name of nothing but blanks is not sent and the dialog stays as it is. A second press while
  // the first save runs is dropped too.
  void save() {
    const std::string name = trimText(name_.text());
    if (saving_ || name.empty()) return;
    // Starts from the station that was handed in, so what the form does not show is carried along.
    // The id matters most: `send` tells a new station from an edited one by it.
    KitchenStationInfo station = props().station;
    station.name = name;
    station.categories = selected_;
    station.isDefault = takesEverythingElse_;
    spawnFor(*this, saveWhileOpen(props().send, std::move(station), true), "the station");
  }

  TextController name_;
  std::vector<std::int64_t> selected_ = {};
  bool takesEverythingElse_ = false;
};

// A free coroutine with parameters by value: its frame owns the repository, the station and the
// key, so the lambda that started it may be gone before the answer comes.
async::Task<void> saveStationWith(std::shared_ptr<RestaurantServiceRepository> repository, KitchenStationInfo station,
                                  std::optional<std::string> key) {
  co_await repository->saveStation(std::move(station), std::move(key));
}
async::Task<void> deleteStationWith(std::shared_ptr<RestaurantServiceRepository> repository, std::int64_t id) {
  co_await repository->deleteStation(id);
}

}  // namespace

// Loads the categories, opens the dialog and ends when the dialog has closed. The saving itself
// happens in `send`, while this task is still waiting on the dialog.
async::Task<void> StationsTab::_edit(std::optional<KitchenStationInfo> station) {
  // Tells after a wait whether the tab still exists. Members and `props()` may be touched after a
  // `co_await` only once this was checked.
  const auto alive = lifetime();
  std::vector<Category> categories = {};
  try {
    auto loading = container().read(categoriesProvider.future());
    categories = co_await std::move(loading);
  } catch (const std::exception&) {
    // The dialog needs the categories for its chips, so when they fail to load no dialog opens.
    co_return;
  }
  if (!alive) co_return;
  const bool isBar = props().isBar;
  auto repository = read(restaurantServiceRepositoryProvider);
  SaveOf<KitchenStationInfo> send = [this, alive, repository](KitchenStationInfo saved) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the tab has gone: the dialog goes with it
    // Asks for the tab's life again, since the write may end after the tab has closed.
    // Invalidating makes the list load afresh, so the cards show what the server holds.
    std::function<void()> done = [this, alive] {
      if (alive) invalidate(kitchenStationsProvider);
    };
    // The id decides the way: without one the station is created under the tab's key, with one it
    // is written over the existing station and no key is sent.
    if (!saved.id) {
      // A new station goes under the tab's key: entered again after a lost answer it is one station.
      std::function<async::Task<void>(std::string)> create = [repository, saved](std::string key) {
        return saveStationWith(repository, saved, std::move(key));
      };
      // The JSON is the content the key stands for. The path names the list that `done` has read
      // again; until that read, a station with other content is held back after a lost answer.
      co_return co_await setupCreateInDialog(*this, stationKey_, saved.toJson(), RestaurantServiceRepository::kStationsPath,
                                             std::move(create), std::move(done));
    }
    std::function<async::Task<void>()> write = [repository, saved] { return saveStationWith(repository, saved, std::nullopt); };
    co_return co_await setupWriteInDialog(*this, std::move(write), std::move(done));
  };
  // A new station takes its bar flag from the tab and leaves its id unset, which later leads
  // `send` into the create branch.
  StationDialogProps dialog{.station = station.value_or(KitchenStationInfo{.isBar = isBar}),
                            .isNew = !station,
                            .isBar = isBar,
                            .categories = std::move(categories),
                            .send = std::move(send)};
  ResponsiveDialogOptions options;
  // The builder holds its own copy of the props and hands out a copy per call, so it can run again
  // when the overlay is rebuilt.
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<StationDialog>(dialog); };
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

Node StationsTab::build(BuildContext& context) {
  const bool isBar = props().isBar;
  const auto& stations = watch(kitchenStationsProvider);
  const auto& modules = watch(activeBusinessModuleKeysProvider);
  // Counts as off as long as the active modules are not there.
  const bool barModuleOn = modules && modules->contains("bar");
  // The stations do not wait for the categories: the map is empty at first, and this watch builds
  // the cards again once the names arrive.
  const std::map<std::int64_t, std::string> names = setupCategoryMap(watch(categoriesProvider));

  // No rows and an empty list are different things: without rows the page shows the failure or a
  // progress indicator, while a loaded list with no stations still gets one row, the hint below.
  std::optional<Nodes> rows;
  // A list that is still held after a failed reload is not shown; the failure's text takes its
  // place.
  if (const auto* all = stations.valueOrNull(); all && !stations.hasError()) {
    const std::vector<KitchenStationInfo> shown = stationsShown(*all, isBar, barModuleOn);
    Nodes column;
    if (shown.empty()) {
      column.push_back(Text{.key = "stations-empty",
                            .text = isBar ? "No bar stations yet: every drink goes to one bar ticket. Add a station per bar (Main bar, "
                                            "Cocktails) so each sees only what it makes."
                                          : "No stations yet: everything goes to one kitchen ticket. Add stations (Grill, Cold kitchen, "
                                            "Pastry) so each sees only what it prepares.",
                            .style = {.color = moduleMutedColor(context.theme().isDark())}});
    }
    for (const KitchenStationInfo& station : shown) {
      // The id goes into the widget keys, so a card and its button stay tied to their station when
      // the list changes order or length.
      const std::string id = std::to_string(station.id.value_or(0));
      Node remove = IconButton{.key = Key("station-delete-" + id),
                               .icon = "delete_outline",
                               .onPressed = [this, stationId = station.id.value_or(0)] {
                                 // One flag serves the whole tab: while one removal runs, a press
                                 // on another card's button does nothing. It is set without
                                 // `setState`, so the buttons look the same meanwhile.
                                 if (writing_) return;
                                 writing_ = true;
                                 auto repository = read(restaurantServiceRepositoryProvider);
                                 const auto alive = lifetime();
                                 // Holds the id and the repository by value, since the loop and
                                 // this build are long over when the removal runs.
                                 std::function<async::Task<void>()> write = [repository, stationId] {
                                   return deleteStationWith(repository, stationId);
                                 };
                                 std::function<void()> done = [this, alive] {
                                   if (alive) invalidate(kitchenStationsProvider);
                                 };
                                 // The callback given here is what clears `writing_`. Without it
                                 // the check above would stop each later removal until the tab is
                                 // made anew.
                                 spawnFor(*this, runSetupWrite(*this, std::move(write), std::move(done)),
                                          [this] { writing_ = false; }, "remove station");
                               },
                               .tooltip = "Remove"};
      column.push_back(Tappable{
          .key = Key("station-card-" + id),
          .onTap = [this, station] { spawnFor(*this, _edit(station), "edit station"); },
          .label = station.name,
          .child = TavrinSectionCard{.child = Icon{.name = isBar ? "local_bar" : "soup_kitchen", .size = 20},
                                     .title = stationTitle(station), .subtitle = stationSubtitle(station, names),
                                     .trailing = std::move(remove), .look = CardLook::module}});
    }
    rows = std::move(column);
  }
  // The error text stays empty while the list is loading, and that is how the page knows to show
  // progress and not a failure. The add button passes no station, which makes `_edit` start a new
  // one.
  return setupListPage(context, std::move(rows), stations.hasError() ? loadFailureText("the stations", stations.error()) : std::string(), "stations-error",
                       FloatingActionButton{.key = "station-add", .icon = "add", .label = "Station",
                                            .onPressed = [this] { spawnFor(*this, _edit(std::nullopt), "add station"); }});
}
