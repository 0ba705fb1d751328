#pragma once
// The floor plan's rules: a table's colour and the line under it, what its actions panel offers, the
// table form's checks and area choices, the room's geometry at a width, and the moves of a dragged table.
//
//   for (const TableActionLook& action : tableActionsFor(table)) ...
//   const RoomGeometry room = roomGeometry(700, false);  // 5 columns

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/models/restaurant/named_place.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "data/models/restaurant/table_reservation.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "screens/verticals/restaurant/floor_layout.hpp"
#include "ui/ui.hpp"

// Green, red, amber and blue for the four known statuses; grey otherwise.
ui::Color floorStatusColor(std::string_view status);
// The line under a table's card: by status, with the table's next booking when it has one; times "HH:mm".
std::string floorCardLine(const DiningTable& table, const TableReservation* booking);
// "Window · Occupied · 4 seats"
std::string floorCardTooltip(const DiningTable& table);
// Per table, its pending or confirmed booking with the earliest time, whatever the day.
std::map<std::int64_t, TableReservation> nextBookings(const std::vector<TableReservation>& bookings);
// "Terrace  3 tables", "Bar  1 table"
std::string floorSectionTitle(const std::string& area, std::size_t tables);

enum class TableActionKind { seat, openCheck, markCleaning, markAvailable, showQr, edit, remove };
struct TableActionLook {
  TableActionKind kind;
  std::string icon;
  std::string title;
  std::string explanation;
  ui::Color color;
};
// What the table's status, open check and link offer, in the panel's order.
std::vector<TableActionLook> tableActionsFor(const DiningTable& table);
// "Terrace · 4 seats · Order 12" (the section, or "Main floor").
std::string tableActionsSubtitle(const DiningTable& table);

std::optional<std::string> tableNumberError(std::string_view text);
// The trimmed text as a whole number of at least 1, or none.
std::optional<std::int64_t> tableSeats(std::string_view text);
std::optional<std::string> tableSeatsError(std::string_view text);
// The area drop-down's values after "No area": the configured names in order, each once, blanks left out,
// then `current` (trimmed) when it is not among them.
std::vector<std::string> tableAreaChoices(const std::vector<NamedPlace>& areas, std::string_view current);

struct RoomGeometry {
  int columns = 2;
  double cellWidth = 0;
  double cellHeight = 0;
};
inline constexpr double kFloorCellGap = 6;
// Columns for `width` (cells of 100 on a phone, 128 otherwise, 2 … 12 of them), their width, and a
// height of at most 140.
RoomGeometry roomGeometry(double width, bool phone);
// The grid offered while arranging for a room of (cols, rows): a spare row, and a spare column when the
// room reaches beyond `columns`; 12 columns at most.
std::pair<std::int64_t, std::int64_t> arrangeGrid(std::pair<std::int64_t, std::int64_t> size, int columns);

// A table put somewhere else on the floor, not yet confirmed by the server's list.
struct PendingMove {
  FloorCell cell;
  std::string section;
  bool operator==(const PendingMove&) const = default;
};
using PendingMoves = std::map<std::int64_t, PendingMove>;

// The tables with their pending moves laid over (section and cell).
std::vector<DiningTable> withMoves(const std::vector<DiningTable>& tables, const PendingMoves& moves);
// The places one move of `moved` to `area` (on `target`, or wherever there is room) sends: the target
// room's tables in placing order, then, when the area changes, the source room's tables.
std::vector<RestaurantRepository::TablePlace> floorMovePlaces(const std::vector<DiningTable>& shown, const DiningTable& moved,
                                                              const std::string& area, std::optional<FloorCell> target, int columns);
