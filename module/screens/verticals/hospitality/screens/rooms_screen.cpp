/*
 * Shows the hotel's rooms as a grid of tiles with filter chips and a search, and lets the user
 * change a room from a sheet. The build reads roomsProvider for the chip counts, and body reads it
 * again to choose between error, loading, empty and grid. Tapping a tile starts setStatus, which
 * shows the sheet and then opens the room form, opens the guest's stay or sends a new status
 * through _changeStatus. changing_ keeps that to one flow at a time, from the tap to the end of
 * whatever it opened. Changes come back by refreshing the shared data, not by editing the tiles.
 */
#include "screens/verticals/hospitality/screens/rooms_screen.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <memory>
#include <utility>

#include "core/components/filtered_list.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/screens/room_form.hpp"
#include "ui/focus.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui;

// Used both for the tile's box and for the grid's row extent, which have to agree or tiles would
// be cut off or leave gaps.
constexpr double kRoomTileHeight = 112;
constexpr double kRoomTileGap = 10;

// What the room sheet was closed with.
struct RoomSheetChoice {
  // Says which entry was tapped; status below has meaning for Kind::status alone.
  enum class Kind { status, edit, stay } kind = Kind::status;
  std::string status = {};
};

// One line of the room sheet. An empty trailing node is left out of the row. Tapping closes the
// sheet with choice as its result, and the flow in setStatus acts on it after the sheet is gone.
Node roomSheetEntry(Key key, Node leading, std::string label, Node trailing, RoomSheetChoice choice) {
  Nodes row{std::move(leading), Expanded{.child = Text{.text = label, .style = {.weight = 600}, .maxLines = 1}}};
  if (trailing) row.push_back(std::move(trailing));
  // The Builder supplies a context from within the sheet, which closePopup needs to find the popup
  // to close.
  return Builder{.builder = [key, row = std::move(row), label, choice](BuildContext& context) -> Node {
    BuildContext* at = &context;
    return Tappable{.key = key, .onTap = [at, choice] { closePopup(*at, std::any(choice)); }, .label = label,
                    .child = Box{.padding = EdgeInsets::symmetric(16, 12), .child = Row{.gap = 14, .children = row}}};
  }};
}

}  // namespace

// One column for each full 210 pixels between the margins, held between 2 and 8. A width of 1000
// with margins of 16 leaves 968, and 968 / 210 is 4.6, so 4 columns. At 300 wide the result would
// be 1 and becomes 2; at 2000 it would be 9 and becomes 8. A width smaller than the margins also
// gives 2.
int roomsGridColumns(double width, double sideMargin) {
  const double usable = width - 2 * sideMargin;
  const double columns = usable > 0 ? std::floor(usable / 210) : 0;
  return static_cast<int>(std::clamp(columns, 2.0, 8.0));
}

// "occupied" is not a room status but asks whether a guest is in the room; other filters compare
// with the status. An occupied room with status "clean" therefore passes both of those filters.
bool roomPassesFilter(const RoomInfo& room, const std::optional<std::string>& filter) {
  if (!filter) return true;
  if (*filter == "occupied") return room.occupant.has_value();
  return room.status == *filter;
}

// The order of the checks is the order of importance: out of order hides any guest, and a present
// guest hides the next arrival. The tone goes along with the text so that the tile can pick a
// colour without looking at the room again.
RoomTileLine roomTileLine(const RoomInfo& room, Date today) {
  using std::chrono::sys_days;
  // The notes hold the problem given when the room was taken out of order, so they say more than
  // the general text.
  if (room.isOutOfOrder()) return {room.notes.empty() ? std::string("Out of order") : room.notes, RoomTileTone::outOfOrder};
  if (const auto& occupant = room.occupant) {
    // A departure date of today or earlier counts as leaving. With today the 5th, a guest
    // departing on the 5th gets the leaving tone, and one departing on the 8th gets the staying
    // tone with the date.
    if (sys_days(occupant->departureDate) <= sys_days(today)) return {occupant->guestName + " · leaves today", RoomTileTone::leaving};
    return {occupant->guestName + " · to " + shortDay(occupant->departureDate), RoomTileTone::staying};
  }
  const auto& next = room.nextArrival;
  if (!next) return {"Free", RoomTileTone::free};
  if (sys_days(next->arrivalDate) == sys_days(today)) return {"Arriving today: " + next->guestName, RoomTileTone::arriving};
  return {"Free · next " + shortDay(next->arrivalDate), RoomTileTone::free};
}

// ---- the tile ----

Node RoomTile::build(BuildContext& context) const {
  const bool dark = context.theme().isDark();
  const Color muted = moduleMutedColor(dark);
  const Color color = roomStatusColor(room.status);
  const std::string id = room.number;
  // The hotel's day is read at each build, so a tile built after the day changes shows the new
  // day's line.
  const RoomTileLine line = roomTileLine(room, hotelToday());
  // These starting values are the look of a staying guest; the switch changes them for the other
  // tones.
  Color lineColor = context.theme().colors.onSurface;
  int lineWeight = 700;
  switch (line.tone) {
    case RoomTileTone::outOfOrder: lineColor = tones::kRed; break;
    case RoomTileTone::leaving: lineColor = tones::kAmber; break;
    case RoomTileTone::staying: break;
    case RoomTileTone::free: lineColor = muted, lineWeight = 500; break;
    case RoomTileTone::arriving: lineColor = tones::kBlue, lineWeight = 500; break;
  }
  // Reads like "Double · floor 2", or just the type's name when the room has no floor.
  std::string kind = room.roomTypeName;
  if (!room.floor.empty()) kind += " · floor " + room.floor;
  const ModuleCardDecoration look = moduleCardDecoration(dark);
  // The height is fixed, so every text is held to one line and the spacer pushes the guest line
  // and the status to the bottom edge. Clipping cuts the coloured strip on the left to the card's
  // rounded corners.
  return Tappable{
      .onTap = onTap, .label = "Room " + room.number, .radius = look.radius,
      .child = Box{.height = kRoomTileHeight, .color = look.color, .border = look.border, .radius = look.radius,
                   .shadows = look.shadows, .clip = true,
                   .child = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .children = {Box{.width = 5, .color = color},
                                             Expanded{.child = Box{
                                                          .padding = EdgeInsets::only(10, 10, 12, 10),
                                                          .child = Column{
                                                              .gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                              .children = {
                                                                  Row{.children = {Expanded{.child = Text{.key = Key("room-tile-number-" + id),
                                                                                                          .text = room.number,
                                                                                                          .style = {.size = 18, .weight = 900},
                                                                                                          .maxLines = 1}},
                                                                                   Icon{.name = roomStatusIcon(room.status), .size = 18,
                                                                                        .color = color}}},
                                                                  Text{.text = kind, .style = {.size = 12, .color = muted}, .maxLines = 1},
                                                                  Spacer{},
                                                                  Text{.key = Key("room-tile-line-" + id), .text = line.text,
                                                                       .style = {.size = 12, .weight = lineWeight, .color = lineColor},
                                                                       .maxLines = 1},
                                                                  Text{.key = Key("room-tile-status-" + id),
                                                                       .text = upperAscii(hotelLabelOf(roomStatusLabels(), room.status)),
                                                                       .style = {.size = 10, .weight = 800, .color = color,
                                                                                 .letterSpacing = 0.6},
                                                                       .maxLines = 1}}}}}}}}};
}

// ---- the page ----

void RoomsScreen::refresh() { ref().invalidate(roomsProvider); }

// No room is passed, so the form creates one. The form refreshes the lists itself after a save,
// which leaves nothing for the callback to do.
void RoomsScreen::addRoom() {
  spawnFor(*this, openRoomForm(deskPage(context(), lifetime())), [] {}, "room form");
}

// Runs everything that follows a tap on a tile. A tap is ignored while an earlier flow is open, so
// two sheets or two status changes cannot overlap on this screen.
void RoomsScreen::setStatus(const RoomInfo& tapped, bool mayEdit) {
  if (changing_) return;
  changing_ = true;
  // Captures nothing and takes the room by value: the coroutine outlives this call, and a refresh
  // may replace the list the tapped room came from. The flow keeps working with the room as it was
  // when tapped.
  auto flow = [](DeskPage page, RoomInfo room, bool edit) -> async::Task<void> {
    Nodes entries{Box{.padding = EdgeInsets::only(16, 4, 16, 8),
                      .child = Text{.key = "room-sheet-title", .text = "Room " + room.number, .style = {.size = 18, .weight = 800}}}};
    // Every known status is listed, the present one with a check mark.
    for (const auto& status : roomStatusLabels()) {
      const std::string value = status.value;
      const Color color = roomStatusColor(value);
      entries.push_back(roomSheetEntry(Key("room-sheet-status-" + value), Icon{.name = roomStatusIcon(value), .color = color},
                                       status.label,
                                       room.status == value ? Node(Icon{.key = "room-sheet-current", .name = "check"}) : Node{},
                                       {.kind = RoomSheetChoice::Kind::status, .status = value}));
    }
    if (edit) {
      entries.push_back(roomSheetEntry("room-sheet-edit", Icon{.name = "edit"}, "Edit the room", {},
                                       {.kind = RoomSheetChoice::Kind::edit}));
    }
    // Offered for an occupied room only, which is what lets the stay branch below read
    // room.occupant without testing it again.
    if (room.occupant) {
      entries.push_back(roomSheetEntry("room-sheet-stay", Icon{.name = "person"}, "Open " + room.occupant->guestName + "'s stay", {},
                                       {.kind = RoomSheetChoice::Kind::stay}));
    }
    // The entries are copied into the builder so the sheet can be built more than once.
    OverlayBuilder builder = [entries](BuildContext&) -> Node {
      return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = entries};
    };
    SheetOptions options{};
    const std::optional<RoomSheetChoice> choice = co_await showBottomSheet<RoomSheetChoice>(*page.context, options, std::move(builder));
    // Nothing was chosen, or the page left while the sheet was open and there is no context to go
    // on with.
    if (!choice || !page.shown()) co_return;
    if (choice->kind == RoomSheetChoice::Kind::edit) {
      // Awaited rather than started on its own, so changing_ stays set until the form has closed.
      co_await openRoomForm(page, room);
      co_return;
    }
    if (choice->kind == RoomSheetChoice::Kind::stay) {
      pushFromPage(*page.context, hotelStayRoute(room.occupant->stay));
      co_return;
    }
    const std::string status = choice->status;
    // Choosing the status the room already has sends nothing.
    if (status == room.status || !room.id) co_return;
    // This status asks for a problem first, which travels as the notes. Other statuses are sent at
    // once without notes.
    if (status == "out_of_order") {
      std::string action = "Take out of order";
      std::vector<std::string> problems{"Plumbing", "Electrical", "Air conditioning", "Painting"};
      std::string title = "What is wrong with room " + room.number + "?";
      std::string label = "Problem";
      // Sent while the dialog is open: a refusal is said inside it and keeps the problem typed.
      SaveOf<std::string> send = [page, room, status](std::string notes) -> async::Task<std::optional<std::string>> {
        // Hands the dialog just the failure. The result itself is not needed there, as
        // _changeStatus has already refreshed the lists.
        co_return (co_await _changeStatus(page, room, status, std::move(notes), true)).failure;
      };
      co_await askReasonAndSendDesk(*page.context, std::move(action), std::move(problems), std::move(title), std::move(send),
                                    std::move(label));
      co_return;
    }
    co_await _changeStatus(page, room, status, std::nullopt, false);
  };
  // The page and the lifetime token are taken here, while the screen surely exists, and passed
  // into the coroutines.
  const DeskPage page = deskPage(context(), lifetime());
  const async::LifetimeToken alive = lifetime();
  // Wraps the flow so that changing_ is cleared however it ends. An exception that got past this
  // point would leave the flag set, and later taps on the tiles would do nothing. The token is
  // checked first because the screen may be gone by then.
  auto run = [](RoomsScreen* self, async::LifetimeToken alive, async::Task<void> task) -> async::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
    }
    if (alive.alive()) self->changing_ = false;
  };
  async::spawn(run(this, alive, flow(page, tapped, mayEdit)), "room status");
}

// Sends one status change and refreshes the front desk when the outcome calls for it. The
// arguments are taken by value because the coroutine may outlast the caller's own. Without an id
// or providers nothing is sent, and the answer holds neither a result nor a failure.
async::Task<DeskSent<RoomInfo>> RoomsScreen::_changeStatus(DeskPage page, RoomInfo room, std::string status,
                                                           std::optional<std::string> notes, bool inDialog) {
  if (!room.id || !page.providers) co_return DeskSent<RoomInfo>{};
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const std::int64_t id = *room.id;
  // The key arrives from the sender as an argument, while id, status and notes are fixed here, so
  // calling it again sends the same change.
  std::function<async::Task<RoomInfo>(std::string)> call = [repo, id, status, notes](std::string key) {
    return repo->setRoomStatus(id, status, notes, std::move(key));
  };
  // Describes the change for the desk entry: what is done, to which room and with what content.
  // The notes are added only when given, so a change without them differs from one with empty
  // notes.
  nlohmann::json content{{"status", status}};
  if (notes) content["notes"] = *notes;
  const DeskEntry entry = deskEntry(std::string("room-status"), id, content);
  std::string doneText = "Room " + room.number + ": " + hotelLabelOf(roomStatusLabels(), status);
  DeskSent<RoomInfo> done;
  // In a dialog the failure comes back in done.failure so it can be shown there. Outside one only
  // the result is kept, and done.failure stays as it was created.
  if (inDialog) {
    done = co_await sendDeskAction<RoomInfo>(page, entry, std::move(call), std::move(doneText));
  } else {
    done.result = co_await runDeskAction<RoomInfo>(page, entry, std::move(call), std::move(doneText));
  }
  // Done, perhaps done or refused as the room moved on: the rooms show what the server holds.
  if ((done.result || deskEntryLeftPageStale(entry)) && page.providers) refreshFrontDesk(*page.providers);
  co_return done;
}

// Picks what fills the page under the chips. The error is tested before the value, so a failed
// load shows the retry view, and the list is read only once a value is known to be there.
Node RoomsScreen::body(BuildContext& context, bool mayEdit) {
  const auto& loaded = watch(roomsProvider);
  if (loaded.hasError()) {
    return ErrorRetry{.key = "rooms-error", .what = "the rooms", .failure = loaded.error(), .onRetry = [this] { refresh(); }};
  }
  if (!loaded.hasValue()) return ModuleSkeletonList{.key = "rooms-loading", .count = 6};
  const std::vector<RoomInfo>& rooms = *loaded.valueOrNull();
  // Tests the whole list and not the filtered one, so a filter that matches no room does not claim
  // that the hotel has none.
  if (rooms.empty()) {
    Nodes children{Text{.key = "rooms-empty", .text = "No rooms yet.", .style = {.color = moduleMutedColor(context.theme().isDark())}}};
    if (mayEdit) {
      children.push_back(Button{.key = "rooms-add-first", .label = "Add the first room", .icon = "add", .onPressed = [this] { addRoom(); }});
    }
    return Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = std::move(children)}};
  }
  // The chip filter is applied before the search, so the two narrow together: with "Occupied"
  // chosen, a search looks through the occupied rooms alone.
  std::vector<RoomInfo> shown;
  for (const auto& room : rooms) {
    if (roomPassesFilter(room, filter_)) shown.push_back(room);
  }
  const double side = modulePageSidePadding(context);
  return FilteredList<RoomInfo>{
      .key = "rooms-list",
      .items = std::move(shown),
      .searchTexts = [](const RoomInfo& room) {
        // A room is found by its number, floor or type, by the guest in it or by the next one to
        // arrive. A missing guest is passed as no value.
        return ListSearchValues{room.number, room.floor, room.roomTypeName,
                                room.occupant ? std::optional<std::string>(room.occupant->guestName) : std::nullopt,
                                room.nextArrival ? std::optional<std::string>(room.nextArrival->guestName) : std::nullopt};
      },
      .builder = [this, side, mayEdit](BuildContext&, const std::vector<RoomInfo>& visible) -> Node {
        if (visible.empty()) return Node{};
        // The builders below run after this call has returned, so they share one copy of the rooms
        // instead of referring to the argument.
        auto items = std::make_shared<std::vector<RoomInfo>>(visible);
        return WorkspaceRefreshIndicator{
            .onRefresh = [this] { refresh(); },
            .child = LayoutBuilder{.builder = [this, items, side, mayEdit](BuildContext&, const Constraints& constraints) -> Node {
              // The columns follow the width the grid really gets. The side margin given to
              // roomsGridColumns is the same one used as padding here; if they differed, the count
              // would be worked out for the wrong width.
              return LazyGrid{.key = "rooms-grid", .itemCount = static_cast<int>(items->size()),
                              .itemBuilder = [this, items, mayEdit](BuildContext&, int index) -> Node {
                                const RoomInfo& room = (*items)[static_cast<std::size_t>(index)];
                                // room is a reference into the shared list, but the tap handler
                                // captures a copy, so the tapped room stays valid after the grid
                                // is rebuilt.
                                return RoomTile{.key = Key("room-tile-" + room.number), .room = room,
                                                .onTap = [this, room, mayEdit] { setStatus(room, mayEdit); }};
                              },
                              .crossAxisCount = roomsGridColumns(constraints.maxWidth, side),
                              .mainAxisExtent = kRoomTileHeight,
                              .mainAxisSpacing = kRoomTileGap,
                              .crossAxisSpacing = kRoomTileGap,
                              .padding = EdgeInsets::only(side, 0, side, 32)};
            }}};
      },
      .searchHint = "Find a room or a guest",
      .horizontalPadding = side};
}

Node RoomsScreen::build(BuildContext& context) {
  // Decides whether adding and editing a room are offered; it is passed down to the empty view,
  // the tiles and the sheet.
  const bool mayEdit = watch(hasPermissionProvider("change_roomtype"));
  const auto& loaded = watch(roomsProvider);
  // Gives the reference below something to refer to before the rooms have loaded, without copying
  // the list when they have. The counts are 0 until then.
  static const std::vector<RoomInfo> kNoRooms;
  const std::vector<RoomInfo>& rooms = loaded.valueOrNull() ? *loaded.valueOrNull() : kNoRooms;

  // The counts are over all rooms, whatever the filter and the search.
  Nodes chips;
  // Captures by reference, which holds because it is called only within this build. The press
  // handler runs later and so takes its own copy of the filter. "All" has no filter, and comparing
  // two empty values marks it as selected when none is set.
  auto chip = [&](std::string keyName, std::string label, std::string icon, std::optional<std::string> filter, int count,
                  std::optional<Color> tint) {
    chips.push_back(Chip{.key = Key("rooms-chip-" + keyName), .label = label + " " + std::to_string(count), .icon = std::move(icon),
                         .selected = filter_ == filter,
                         .onPressed = [this, filter] { setState([&] { filter_ = filter; }); }, .tint = tint});
  };
  chip("all", "All", "", std::nullopt, static_cast<int>(rooms.size()), std::nullopt);
  // Occupied cuts across the statuses, so the counts after "All" need not add up to it. Ten clean
  // rooms with guests in six of them show 10 for all, 6 for occupied and 10 for clean.
  chip("occupied", "Occupied", "bed", std::string("occupied"),
       static_cast<int>(std::count_if(rooms.begin(), rooms.end(), [](const RoomInfo& r) { return r.occupant.has_value(); })),
       std::nullopt);
  // The status value serves as the chip's key and as its filter, which is what roomPassesFilter
  // compares with the room's status.
  for (const auto& status : roomStatusLabels()) {
    const std::string value = status.value;
    chip(value, status.label, roomStatusIcon(value), value,
         static_cast<int>(std::count_if(rooms.begin(), rooms.end(), [&](const RoomInfo& r) { return r.status == value; })),
         roomStatusColor(value));
  }
  const double side = modulePageSidePadding(context);
  // The chips keep their own height and scroll sideways when they do not fit; the body takes the
  // height that is left, which gives the scrolling grid a bounded space.
  Node page = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {Box{.padding = EdgeInsets::symmetric(side, 0),
                                      .child = SidewaysScroll{.key = "rooms-filters", .child = Row{.gap = 8, .children = std::move(chips)}}},
                                  Expanded{.child = body(context, mayEdit)}}};
  Nodes actions;
  if (mayEdit) {
    actions.push_back(Button{.key = "rooms-add", .label = "Add room", .icon = "add", .onPressed = [this] { addRoom(); }});
  }
  return ModulePageScaffold{.key = "rooms", .selectedIndex = 3, .navItems = hotelNavItems(), .title = "Rooms",
                            .subtitle = "Who is in each room, and which are ready. Tap a room to change it.",
                            .body = std::move(page), .actions = std::move(actions), .onRefresh = [this] { refresh(); }};
}
