/*
 * Builds the floor from watched providers and keeps the user's unsaved moves on top of the
 * server's list. build applies pending_ to the tables, settles which area is chosen and hands both
 * to bar and rooms; room then lays each area out on a grid of cards. While arranging, a drop on a
 * cell or an area chip runs _put, which records the new places in pending_, sends them and
 * restores the earlier ones on failure. A saved or doubtful move invalidates the tables provider,
 * and the listener registered in build clears pending_ once a loaded list arrives with no call in
 * flight.
 */
#include "screens/verticals/restaurant/floor_plan_screen.hpp"

#include <algorithm>
#include <memory>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/modules/restaurant_reservations_provider.hpp"
#include "providers/modules/restaurant_setup_providers.hpp"
#include "screens/verticals/restaurant/floor_drawing.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "screens/verticals/restaurant/setup/setup_tabs.hpp"
#include "screens/verticals/restaurant/table_qr.hpp"
#include "ui/drag.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scrollbar.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace {

using namespace ui;

// The statuses the legend explains, in its order. Each is passed to both floorStatusColor and
// tableStatusLabel, so a new entry needs a colour and a label there; a status left out still
// colours its card but goes unexplained.
constexpr const char* kFloorStatuses[] = {"available", "occupied", "reserved", "cleaning"};

struct NewAreaProps {
  SaveOf<std::string> send;  // sent with the dialog open: a failure is said inside it and keeps the name
};

// The dialog stays open during the save. saving_ disables Cancel and shows Add as loading, and
// failure_ adds a message under the field for the next attempt.
class NewAreaDialog final : public SaveSheet<NewAreaProps> {
 public:
  Node build(BuildContext& context) override {
    auto add = [this] {
      // Submitting from the keyboard calls add without going through the button, so the button's
      // loading state alone would not stop a second send.
      if (saving_) return;
      const std::string name = trimText(name_.text());
      // A name of nothing but spaces trims to empty and closes the dialog just as Cancel does,
      // with nothing sent.
      if (name.empty()) {
        closePopup(this->context());
        return;
      }
      spawnFor(*this, saveWhileOpen(props().send, name, true), "the new area");
    };
    Nodes content{TextField{.key = "new-area-name", .controller = &name_, .label = "Name", .hint = "e.g. Terrace, Garden, VIP room",
                            .autofocus = true, .onSubmitted = [add](const std::string&) { add(); }}};
    if (failure_) content.push_back(dialogFailure(context.theme(), "new-area-failure", *failure_));
    return AlertDialog{.title = "New area",
                       .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(content)},
                       .actions = {Button{.key = "new-area-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                   Button{.key = "new-area-add", .label = "Add", .onPressed = add, .loading = saving_}}};
  }

 private:
  // Held by the dialog and not by build, so the typed name outlives the rebuilds that saving_ and
  // failure_ cause.
  TextController name_;
};

Node floorLegend(BuildContext& context) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  Nodes items;
  for (const char* status : kFloorStatuses) {
    items.push_back(Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                        .children = {Box{.width = 10, .height = 10, .color = floorStatusColor(status), .circle = true},
                                     Text{.text = tableStatusLabel(status), .style = {.size = 12}}}});
  }
  items.push_back(Text{.text = "· Tap a table for its actions", .style = {.size = 12, .color = muted}});
  return Wrap{.key = "floor-legend", .spacing = 14, .runSpacing = 6, .crossAxisAlignment = CrossAxisAlignment::center,
              .children = std::move(items)};
}

// Copies the matches in their incoming order. The chip counts, the room layout and the drawn cards
// all go through this one test, so they agree on which area a table belongs to.
std::vector<DiningTable> tablesIn(const std::vector<DiningTable>& tables, const std::string& area) {
  std::vector<DiningTable> in;
  for (const DiningTable& table : tables) {
    if (inArea(table, area)) in.push_back(table);
  }
  return in;
}

// The result points into `tables`: it holds only while that vector lives unchanged, and is null
// when no table has the id. Code that goes on to wait must take a copy of the table, as _put does
// through its by-value parameter.
const DiningTable* tableById(const std::vector<DiningTable>& tables, std::int64_t id) {
  const auto found = std::find_if(tables.begin(), tables.end(), [id](const DiningTable& t) { return t.id == id; });
  return found == tables.end() ? nullptr : &*found;
}

// any_cast matches the exact type, so a drag must carry a std::int64_t; an id stored as a plain
// int would come back as no table and the drop would be refused.
std::optional<std::int64_t> draggedTable(const std::any& data) {
  if (const auto* id = std::any_cast<std::int64_t>(&data)) return *id;
  return std::nullopt;
}

}  // namespace

// The listener captures this and calls setState, so it must end with the screen. Coroutines still
// waiting are not stopped here; they check lifetime() themselves.
void FloorPlanScreen::dispose() { tablesHeard_.cancel(); }

// Hands out plain pointers to the screen and to its member opener_, so whoever holds the result
// across a wait has to check that the screen still exists before using them.
FloorHost FloorPlanScreen::host() { return FloorHost{.screen = this, .providers = &container(), .opener = &opener_}; }

// Passes the area actually in effect, not the raw chosen_: with all areas shown, or a chosen area
// that is no longer listed, the form opens without one.
void FloorPlanScreen::openForm() {
  spawnFor(*this, _showTableForm(context(), chosenShown_, std::nullopt), "adding a table");
}

async::Task<void> FloorPlanScreen::_refresh() {
  state::Container& providers = container();
  // Invalidated before the future is read, so that the wait below is for the new load and not for
  // the value already held. Reservations are reloaded too but not waited for, and they arrive
  // through the watch in build.
  providers.invalidate(restaurantTablesProvider);
  providers.invalidate(restaurantReservationsProvider);
  auto tables = providers.read(restaurantTablesProvider.future());
  try {
    co_await std::move(tables);
  } catch (const std::exception&) {
    // The list shows its own error.
  }
}

// The arguments are taken by value because the coroutine suspends: build replaces tables_ on each
// rebuild, and a reference to it or to one of its tables would go stale during the wait.
async::Task<void> FloorPlanScreen::_put(std::vector<DiningTable> tables, DiningTable table, std::string area, std::optional<FloorCell> target) {
  const auto alive = lifetime();
  // Starts from the places on screen, earlier unsaved moves included, so a second drag made before
  // the first is answered builds on it instead of undoing it.
  const std::vector<DiningTable> shown = _withMoves(tables);
  const DiningTable* moved = tableById(shown, table.id);
  if (!moved) co_return;
  // One drop can yield places for several tables. columns_ is the count the last room layout used,
  // so the places are worked out on the grid the user was looking at.
  std::vector<RestaurantRepository::TablePlace> places = floorMovePlaces(shown, *moved, area, target, columns_);
  // Remembers the overrides these tables already had. An id missing from this map had none, which
  // the rollback below tells apart from one that had an earlier move waiting.
  PendingMoves before;
  for (const auto& place : places) {
    if (const auto found = pending_.find(place.id); found != pending_.end()) before[place.id] = found->second;
  }
  // The places and the raised inFlight_ go in together before the call starts, so a table list
  // that lands meanwhile cannot make the listener wipe this move.
  setState([&] {
    for (const auto& place : places) pending_[place.id] = PendingMove{.cell = {place.col, place.row}, .section = place.section};
    ++inFlight_;
  });
  auto repository = read(restaurantRepositoryProvider);
  state::Container& providers = container();
  std::optional<std::string> failure;
  bool stale = false;
  try {
    co_await repository->arrangeTables(places);
  } catch (...) {
    // current_exception is only set inside the handler, so the message and the stale flag are both
    // worked out here; the rest waits until after it.
    failure = writeFailureText(std::current_exception(), "That move was not saved: ");
    stale = failureLeavesPageStale(std::current_exception());
  }
  // The screen may have been disposed during the wait, so no member may be touched before this
  // check, not even the counter.
  if (!alive) co_return;
  // Lowered before any invalidate below, since the listener ignores a new list for as long as the
  // count is above zero.
  --inFlight_;
  // pending_ is left in place on success: dropping it now would send the cards back to their old
  // cells until the new list arrives. The listener clears it then.
  if (!failure) {
    providers.invalidate(restaurantTablesProvider);
    setState();
    co_return;
  }
  // Puts back only the tables of this call. Table 7 dragged from its saved cell to column 2, row 1
  // has no earlier entry, so a refusal erases its override; had it been waiting at 2,1 and then
  // been dragged to 3,0, it returns to 2,1.
  setState([&] {
    for (const auto& place : places) {
      if (const auto found = before.find(place.id); found != before.end()) {
        pending_[place.id] = found->second;
      } else {
        pending_.erase(place.id);
      }
    }
  });
  // Moves taken while this one waited stay pending until the tables are read with no call waiting: the
  // read after them may have landed before this answer, and it was passed over then. A move that may have
  // been saved, or was refused as the floor moved on, has the tables read again too.
  if (stale || (inFlight_ == 0 && !pending_.empty())) providers.invalidate(restaurantTablesProvider);
  AppSnackBar::showError(context(), *failure);
}

async::Task<void> FloorPlanScreen::_newArea() {
  const auto alive = lifetime();
  auto repository = read(restaurantServiceRepositoryProvider);
  state::Container& providers = container();
  // Sent with the dialog open; saved, or perhaps saved (no answer came), the areas are read again.
  NewAreaProps props{.send = [this, alive, repository, &providers](std::string name) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the screen has gone: the dialog goes with it
    // This lambda is itself a coroutine, so its captures live in the function object and not in
    // the coroutine frame: the object must outlive the task it returns. The write key comes in as
    // an argument, supplied by setupCreateInDialog from areaKey_.
    std::function<async::Task<void>(std::string)> create = [repository, name](std::string key) -> async::Task<void> {
      co_await repository->saveDiningArea(std::nullopt, name, std::move(key));
    };
    std::function<void()> changed = [&providers] { providers.invalidate(diningAreasProvider); };
    nlohmann::json content = nlohmann::json::object();
    content["name"] = name;
    co_return co_await setupCreateInDialog(*this, areaKey_, std::move(content), RestaurantServiceRepository::kDiningAreasPath,
                                           std::move(create), std::move(changed), std::nullopt);
  }};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<NewAreaDialog>(props, Key("new-area-dialog")); };
  ResponsiveDialogOptions options;
  co_await showResponsiveDialog<bool>(context(), std::move(options), std::move(builder));
}

// `shown` already includes pending moves and ignores the search, so dropping a table on another
// area's chip changes both areas' counts before the server has answered.
Node FloorPlanScreen::bar(const std::vector<DiningTable>& shown, const std::vector<std::string>& areas, const std::optional<std::string>& chosen,
                          bool canEdit) {
  // The drop callbacks run after build has returned and its local vector is gone, so they share
  // ownership of one copy instead of holding a reference.
  auto shownShared = std::make_shared<const std::vector<DiningTable>>(shown);
  Nodes chips{Chip{.key = "floor-area-all", .label = "All areas " + std::to_string(shown.size()), .selected = !chosen,
                   .onPressed = [this] { setState([&] { chosen_.reset(); }); }}};
  for (const std::string& area : areas) {
    const std::size_t count = tablesIn(shown, area).size();
    const bool selected = chosen && *chosen == area;
    chips.push_back(DropTarget{
        .key = Key("floor-area-drop-" + area),
        .onWillAccept = [this, area, shownShared](const std::any& data) {
          const auto id = draggedTable(data);
          const DiningTable* table = id ? tableById(*shownShared, *id) : nullptr;
          // Tested against the moved positions: a table just dragged to an area is refused by that
          // area's chip even while the server's list still has it elsewhere.
          return arranging_ && table && !inArea(*table, area);
        },
        .onAccept = [this, area](const std::any& data) {
          const auto id = draggedTable(data);
          // Looks the table up in tables_, the list without pending moves, because _put applies
          // those itself. The id may have left the list since the drag began, and then the drop
          // does nothing.
          const DiningTable* table = id ? tableById(tables_, *id) : nullptr;
          if (table) spawnFor(*this, _put(tables_, *table, area, std::nullopt), "moving a table to another area");
        },
        .builder = [this, area, count, selected](BuildContext&, bool hovered) -> Node {
          Node chip = Chip{.key = Key("floor-area-" + area), .label = area + " " + std::to_string(count),
                           .icon = hovered ? "arrow_downward" : "", .selected = selected,
                           .onPressed = [this, area] { setState([&] { chosen_ = area; }); }};
          if (!hovered) return chip;
          return Box{.border = {tones::kBlue, 2}, .radius = BorderRadius::all(10), .child = std::move(chip)};
        }});
  }
  if (arranging_) {
    chips.push_back(Chip{.key = "floor-new-area", .label = "New area", .icon = "add",
                         .onPressed = [this] { spawnFor(*this, _newArea(), "adding a dining area"); }});
  }
  // The one place that switches arranging_, offered only to users with the change permission and
  // only when there is a table to drag.
  if (canEdit && !shown.empty()) {
    chips.push_back(Chip{.key = "floor-arrange", .label = arranging_ ? "Done" : "Arrange tables", .icon = arranging_ ? "check" : "open_with",
                         .selected = arranging_, .onPressed = [this] { setState([&] { arranging_ = !arranging_; }); }});
  }
  return SidewaysScroll{.key = "floor-bar",
                .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(chips)}};
}

Node FloorPlanScreen::card(const DiningTable& table, double width, double height) {
  const std::string id = std::to_string(table.id);
  const Color color = floorStatusColor(table.status);
  const bool occupied = table.status == "occupied";
  // A table without a booking has no entry in the map, and floorCardLine is then given a null
  // pointer.
  const auto booking = bookings_.find(table.id);
  const std::string line = floorCardLine(table, booking == bookings_.end() ? nullptr : &booking->second);
  const bool dark = context().theme().isDark();
  // Called twice while arranging, once for the card and once for the copy under the pointer. It
  // captures the locals by reference, so it must not be kept beyond this method.
  auto face = [&](Key key) -> Node {
    // Only the drawing limits the seats: a capacity of 0 draws one seat and 20 draws sixteen. Up
    // to 6 seats the shape is not rectangular; from 7 it is.
    return Box{.key = std::move(key), .width = width, .height = height,
               .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {Expanded{.child = Stack{.alignment = alignment::center, .fit = StackFit::expand,
                                                                    .children = {FloorTableDrawing{.painter = {.seats = static_cast<int>(std::clamp<std::int64_t>(table.capacity, 1, 16)),
                                                                                                               .rectangular = table.capacity > 6,
                                                                                                               .color = color,
                                                                                                               .occupied = occupied,
                                                                                                               .dark = dark}},
                                                                                 Align{.child = Text{.text = table.number,
                                                                                                     .style = {.size = 14, .weight = 700,
                                                                                                               .color = occupied ? std::optional(tones::kWhite) : std::nullopt}}}}}},
                                            Text{.key = Key("floor-line-" + id), .text = line,
                                                 .style = {.size = 12, .weight = 600,
                                                           .color = table.status == "available" ? tones::kGrey : color},
                                                 .maxLines = 1, .align = TextAlign::center}}}};
  };
  if (!arranging_) {
    return Tooltip{.message = floorCardTooltip(table),
                   .child = Tappable{.key = Key("floor-table-" + id),
                                     .onTap = [this, table] { spawnFor(*this, _showTableActions(context(), host(), table), "a table's actions"); },
                                     // What the tooltip says (the seats too) is the card's name for the keyboard.
                                     .label = floorCardTooltip(table), .radius = BorderRadius::all(12), .child = face({})}};
  }
  // The drag carries the id and not the table, so the drop finds the table as it stands in the
  // list at that moment.
  const std::int64_t tableId = table.id;
  return Box{.key = Key("floor-table-" + id), .child = Draggable{.data = tableId,
                   .feedback = Box{.width = width, .height = height, .opacity = 0.9, .child = face({})},
                   .onDragStarted = [this, tableId] { setState([&] { dragging_ = tableId; }); },
                   .onDragEnd = [this, alive = lifetime()](bool) {
                     // A drag can end after the screen has gone, hence the check. The callback's
                     // flag is ignored: the card regains full opacity whether or not the drop was
                     // accepted.
                     if (alive.alive()) setState([&] { dragging_.reset(); });
                   },
                   .child = Box{.opacity = dragging_ == tableId ? 0.25 : 1.0, .child = face({})}}};
}

// The layout is computed from `shown`, the whole area, while only `drawn` gets cards. A search or
// status filter therefore leaves gaps and the remaining tables keep their cells.
Node FloorPlanScreen::room(const std::string& area, const std::vector<DiningTable>& shown, const std::vector<DiningTable>& drawn) {
  // The builder runs later, once the width is known, when the caller's vectors may no longer
  // exist, so it owns copies of both.
  auto inRoom = std::make_shared<const std::vector<DiningTable>>(tablesIn(shown, area));
  auto drawnShared = std::make_shared<const std::vector<DiningTable>>(drawn);
  return LayoutBuilder{.key = Key("floor-room-" + area), .builder = [this, area, inRoom, drawnShared](BuildContext& context, const Constraints& constraints) -> Node {
    const double available = constraints.maxWidth;
    const RoomGeometry geometry = roomGeometry(available, ResponsiveBreakpoints::isMobile(context));
    // Kept for _put, which needs the same column count to work out a drop. Nothing drawn depends
    // on the member, so no setState is called, and this runs in the middle of layout anyway.
    columns_ = geometry.columns;
    const RoomLayout layout = layoutRoom(*inRoom, geometry.columns);
    const auto size = roomSize(*inRoom, layout, geometry.columns);
    const auto [cols, rows] = arranging_ ? arrangeGrid(size, geometry.columns) : size;
    const double w = geometry.cellWidth;
    const double h = geometry.cellHeight;
    const double step = kFloorCellGap;
    // Gaps lie only between cells: 4 columns of 100 with a gap of 10 come to 4 * 100 + 3 * 10 =
    // 430. A cell's offset counts one gap per column before it, so column 2 starts at 220.
    const double roomWidth = cols * w + (cols - 1) * step;
    const double roomHeight = rows * h + (rows - 1) * step;
    // Order matters in the stack: the blueprint goes first, then the drop cells, and the cards
    // last so that they lie on top.
    Nodes layers{Positioned{.left = 0, .top = 0, .width = roomWidth, .height = roomHeight,
                            .child = FloorBlueprint{.painter = {.dot = moduleMutedColor(context.theme().isDark()).withOpacity(0.35)}}}};
    if (arranging_) {
      for (std::int64_t row = 0; row < rows; ++row) {
        for (std::int64_t col = 0; col < cols; ++col) {
          const FloorCell cell{col, row};
          // An occupied cell is a target as well. Nothing here looks for a clash, since _put hands
          // the cell to floorMovePlaces, which returns the resulting places.
          layers.push_back(Positioned{
              .left = col * (w + step), .top = row * (h + step), .width = w, .height = h,
              .child = DropTarget{.key = Key("floor-cell-" + area + "-" + std::to_string(col) + "-" + std::to_string(row)),
                                  .onWillAccept = [this](const std::any& data) { return arranging_ && draggedTable(data).has_value(); },
                                  .onAccept = [this, area, cell](const std::any& data) {
                                    const auto id = draggedTable(data);
                                    const DiningTable* table = id ? tableById(tables_, *id) : nullptr;
                                    if (table) spawnFor(*this, _put(tables_, *table, area, cell), "moving a table");
                                  },
                                  .builder = [w, h](BuildContext&, bool hovered) -> Node {
                                    return Box{.width = w, .height = h, .color = hovered ? tones::kBlue.withOpacity(0.12) : Color{},
                                               .border = {hovered ? tones::kBlue : tones::kGrey.withOpacity(0.25), hovered ? 2.0 : 1.0},
                                               .radius = BorderRadius::all(10)};
                                  }}});
        }
      }
    }
    for (const DiningTable& table : *drawnShared) {
      const FloorCell* at = layout.find(table.id);
      // A table the layout gave no cell is skipped, as there is no position to draw it at.
      if (!at) continue;
      const int span = floorTableWidth(table);
      // A wide table also covers the gaps between its cells: a span of 2 with cells of 100 and a
      // gap of 10 is 210 wide, not 200.
      const double width = span * w + (span - 1) * step;
      layers.push_back(Positioned{.left = at->col * (w + step), .top = at->row * (h + step), .width = width, .height = h,
                                  .child = card(table, width, h)});
    }
    Node drawing = Box{.width = roomWidth, .height = roomHeight, .radius = BorderRadius::all(12),
                       .child = Stack{.clip = false, .children = std::move(layers)}};
    if (arranging_) drawing = Box{.border = {tones::kBlue, 1.5}, .radius = BorderRadius::all(12), .child = std::move(drawing)};
    // Half a unit of slack absorbs rounding in the summed width: a room of 300.2 in a space of 300
    // is drawn plainly, one of 301 scrolls sideways.
    if (roomWidth > available + 0.5) return Scroll{.axes = ScrollAxes::horizontal, .child = std::move(drawing)};
    return drawing;
  }};
}

Node FloorPlanScreen::rooms(BuildContext& context, const std::vector<DiningTable>& shown, const std::vector<DiningTable>& drawn,
                            const std::vector<std::string>& areas, const std::optional<std::string>& chosen) {
  Nodes column;
  if (!arranging_) column.push_back(floorLegend(context));
  for (const std::string& area : areas) {
    if (chosen && *chosen != area) continue;
    std::vector<DiningTable> drawnHere = tablesIn(drawn, area);
    // Areas with nothing to draw are left out, except while arranging, when an empty area must
    // still offer its cells to drop a table on.
    if (drawnHere.empty() && !arranging_) continue;
    // Counts the tables drawn here, so under a search it gives the matches, while the chip above
    // keeps the area's full number.
    column.push_back(Text{.key = Key("floor-section-" + area), .text = floorSectionTitle(area, drawnHere.size()),
                          .style = {.size = 15, .weight = 700}});
    column.push_back(room(area, shown, drawnHere));
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
}

Node FloorPlanScreen::build(BuildContext& context) {
  const auto& tables = watch(restaurantTablesProvider);
  const auto& reservations = watch(restaurantReservationsProvider);
  const auto& diningAreas = watch(diningAreasProvider);
  const AuthState& auth = watch(authProvider);
  // build runs many times but must subscribe once, hence the check. A list that is loading or
  // failed leaves pending_ alone, so moved cards hold their places through a reload.
  if (!tablesHeard_.active()) {
    tablesHeard_ = listen(
        restaurantTablesProvider,
        [this](const auto*, const auto& next) {
          // The server's positions rule again once no arrange call is waiting for an answer.
          if (next.isLoading() || !next.hasValue() || inFlight_ > 0 || pending_.empty()) return;
          setState([&] { pending_.clear(); });
        },
        false);
  }
  // With nobody signed in there is no user to ask, and the floor is view only as far as arranging
  // goes.
  const bool canEdit = auth.user && auth.user->hasPermission("change_diningtable");
  const bool phone = ResponsiveBreakpoints::isMobile(context);
  auto refresh = [this]() -> async::Task<void> { co_await _refresh(); };

  // Kept without pending moves, because the drop callbacks pass it to _put, which adds them.
  tables_ = tables.hasValue() ? tables.value() : std::vector<DiningTable>{};
  // Reservations that are loading or failed just leave the cards without bookings; the floor
  // itself does not wait for them.
  bookings_ = reservations.hasValue() ? nextBookings(reservations.value()) : std::map<std::int64_t, TableReservation>{};

  Node body;
  // Cleared first so that a form opened while the tables are loading or failed does not take its
  // area from an earlier build.
  chosenShown_.reset();
  // The skeleton and the error page appear only when no list is held at all; a held list goes on
  // being drawn even if its provider also reports an error.
  if (!tables.hasValue() && !tables.hasError()) {
    body = ModuleSkeletonList{.count = 6};
  } else if (!tables.hasValue()) {
    body = ErrorRetry{.what = "the floor plan", .failure = tables.error(), .onRetry = [this] { spawnFor(*this, _refresh(), "reloading the floor plan"); }};
  } else {
    std::vector<std::string> names;
    // If the areas are not available the names stay empty and orderedAreas has only the tables to
    // work from, so the floor is still drawn.
    if (diningAreas.hasValue()) {
      for (const NamedPlace& area : diningAreas.value()) names.push_back(area.name);
    }
    const std::vector<DiningTable> shown = _withMoves(tables_);
    const std::vector<std::string> areas = orderedAreas(names, shown);
    std::optional<std::string> chosen;
    // A chosen area missing from the list falls back to all areas, but chosen_ keeps it: if
    // Terrace disappears and later returns, the filter applies again.
    if (chosen_ && std::find(areas.begin(), areas.end(), *chosen_) != areas.end()) chosen = chosen_;
    chosenShown_ = chosen;
    const std::vector<DiningTable> inScope = chosen ? tablesIn(shown, *chosen) : shown;
    Node content;
    // Arranging bypasses the search and status filters, so all tables in scope are visible and
    // none occupies a cell unseen.
    if (arranging_) {
      content = Scroll{.key = "floor-rooms", .padding = EdgeInsets::only(0, 4, 0, 24), .child = rooms(context, shown, inScope, areas, chosen)};
    } else {
      auto searchTexts = [](const DiningTable& table) { return ListSearchValues{table.displayName(), table.number, table.section}; };
      auto filters = listFiltersBy<DiningTable>(inScope, [](const DiningTable& t) { return listLabel(t.status); });
      // Called again as the search or filters change, after build has returned, so it captures
      // copies. `visible` picks the cards while the full `shown` still fixes their positions.
      auto builder = [this, shown, areas, chosen, refresh](BuildContext& inner, const std::vector<DiningTable>& visible) -> Node {
        if (visible.empty()) {
          return EmptyStateWidget{.key = "floor-empty", .icon = "table_restaurant",
                                  .title = chosen ? "No tables in " + *chosen : "No tables yet",
                                  .message = chosen ? "Add a table here, or use Arrange tables to move one in."
                                                    : "Create your dining areas and tables before starting dine-in service.",
                                  .actionLabel = "Add table", .onAction = [this] { openForm(); }};
        }
        return WorkspaceRefreshIndicator{.onRefresh = refresh,
                                         .child = Scroll{.key = "floor-rooms", .padding = EdgeInsets::only(0, 4, 0, 24),
                                                         .child = rooms(inner, shown, visible, areas, chosen)}};
      };
      // The key varies with the chosen area, so the list of one area is not taken for the list of
      // another.
      content = FilteredList<DiningTable>{.key = Key("floor-list-" + chosen.value_or("")),
                                          .items = inScope,
                                          .searchTexts = std::move(searchTexts),
                                          .builder = std::move(builder),
                                          .searchHint = "Find a table",
                                          .filters = std::move(filters),
                                          .horizontalPadding = 0};
    }
    const double side = modulePageSidePadding(context);
    body = Box{.padding = EdgeInsets::symmetric(side, 0),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {bar(shown, areas, chosen, canEdit), Expanded{.child = std::move(content)}}}};
  }

  Nodes printOnly;
  // Offered as soon as one table has an order link. It works from tables_, so the printout takes
  // in all areas whatever area or search is active, and the button is absent until a list is held.
  const bool anyLink = std::any_of(tables_.begin(), tables_.end(), [](const DiningTable& t) { return !t.orderUrl.empty(); });
  if (anyLink) {
    printOnly.push_back(Button{.key = "floor-print-qr", .label = "Print QR codes", .icon = "qr_code_2", .variant = ButtonVariant::outlined,
                               .onPressed = [this] { spawnFor(*this, printTableQrCodes(windowSnackBars(this->context()), tables_), "printing table QR codes"); }});
  }
  // Copied and not moved, because printOnly is still needed for the compact actions below.
  Nodes actions = printOnly;
  if (!arranging_) {
    actions.push_back(Button{.key = "floor-add-table", .label = "Add table", .icon = "add", .onPressed = [this] { openForm(); }});
  }
  Node floating;
  // The compact actions hold only the print button, so on a phone adding a table is offered here
  // instead. Both ways to add disappear while arranging.
  if (phone && !arranging_) floating = FloatingActionButton{.key = "floor-add-table-fab", .icon = "add", .label = "Add table",
                                                            .onPressed = [this] { openForm(); }};
  return ModulePageScaffold{.selectedIndex = 2,
                            .navItems = restaurantNavItems(),
                            .title = "Floor plan",
                            .subtitle = arranging_ ? "Drag a table to where it stands, or onto an area to move it there."
                                                   : "Tap a table to seat guests or open its order.",
                            .body = std::move(body),
                            .actions = std::move(actions),
                            .compactActions = std::move(printOnly),
                            .floatingButton = std::move(floating),
                            .onRefresh = refresh};
}
