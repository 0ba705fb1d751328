/*
 * Turns tables, bookings and typed text into what the floor plan shows, offers and sends, without
 * keeping state of its own. The card functions describe one table, and floorCardLine takes the
 * booking that nextBookings picked for it. The room functions run in sequence: roomGeometry fixes
 * the column count, withMoves lays unconfirmed moves over the server's tables, and floorMovePlaces
 * computes the cells to send when a table is moved. The form checks return a message for bad input
 * and nothing for good input.
 */
#include "screens/verticals/restaurant/floor_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "core/utils/screen_text.hpp"

namespace {

std::string floorClock(Timestamp at) {
  const ui::TimeOfDay time = localTimeOfDay(at);
  // The five characters of "19:05" and the terminating null fit in the eight bytes, and snprintf
  // cuts the text rather than write past them.
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
  return text;
}

std::string firstWord(std::string_view text) {
  const std::string trimmed = trimText(text);
  // Without any whitespace the search gives npos, and substr then returns the whole trimmed text;
  // blank input gives an empty string.
  return trimmed.substr(0, trimmed.find_first_of(" \t\r\n"));
}

std::string seatsFree(const DiningTable& table) { return countText(table.capacity, "seat") + " free"; }

}  // namespace

ui::Color floorStatusColor(std::string_view status) {
  if (status == "available") return tones::kGreen;
  if (status == "occupied") return tones::kRed;
  if (status == "reserved") return tones::kAmber;
  if (status == "cleaning") return tones::kBlue;
  return tones::kGrey;
}

std::string floorCardLine(const DiningTable& table, const TableReservation* booking) {
  if (table.status == "occupied") {
    std::string order = restaurant_tables::_orderLabel(table);
    // The order label can begin with the separator because tableActionsSubtitle appends it
    // straight after the seats. Here it stands alone, so the separator is cut off. Its length is
    // taken in bytes from the literal, since the middle dot takes more than one byte in UTF-8.
    if (order.starts_with(" · ")) order.erase(0, std::string_view(" · ").size());
    return order.empty() ? "Occupied" : order;
  }
  if (table.status == "reserved") {
    // A table can be marked reserved without a booking in hand; it then reads like a free one, for
    // example "4 seats free".
    if (!booking) return seatsFree(table);
    const std::string name = firstWord(booking->guestName);
    return name.empty() ? floorClock(booking->reservedFor) : floorClock(booking->reservedFor) + " " + name;
  }
  if (table.status == "cleaning") return "Being cleaned";
  // Available tables and those with an unknown status end here, so a booking shows as "Booked
  // 19:30" even before the table is marked reserved.
  return booking ? "Booked " + floorClock(booking->reservedFor) : seatsFree(table);
}

std::string floorCardTooltip(const DiningTable& table) {
  return table.displayName() + " · " + tableStatusLabel(table.status) + " · " + countText(table.capacity, "seat");
}

std::map<std::int64_t, TableReservation> nextBookings(const std::vector<TableReservation>& bookings) {
  std::map<std::int64_t, TableReservation> next;
  for (const TableReservation& booking : bookings) {
    // Bookings in other states are dropped before the comparison, so a cancelled one at 18:00
    // cannot hide a confirmed one at 19:00.
    if (booking.status != "pending" && booking.status != "confirmed") continue;
    const auto found = next.find(booking.table);
    if (found == next.end()) {
      next.emplace(booking.table, booking);
    } else if (booking.reservedFor < found->second.reservedFor) {
      found->second = booking;
    }
  }
  return next;
}

std::string floorSectionTitle(const std::string& area, std::size_t tables) {
  return area + "  " + std::to_string(tables) + " table" + (tables == 1 ? "" : "s");
}

// The groups below are tested independently and their order is the order shown. An occupied table
// with check 12 gets the open check action, then edit and delete, with the QR code before those
// two if it has a link. A table being cleaned gets "Mark available" in place of the check action.
std::vector<TableActionLook> tableActionsFor(const DiningTable& table) {
  std::vector<TableActionLook> actions;
  const bool hasCheck = table.openCheckId.has_value();
  if (table.status == "available") {
    actions.push_back({TableActionKind::seat, "event_seat", "Seat guests and order", "Open a check for this table.", tones::kBlue});
  }
  // A check without an id of its own (0) keeps the table from being freed, but there is no check to open.
  if (hasCheck && *table.openCheckId > 0) {
    // Trimming removes the space left at the end when the check has no number, giving plain "Open
    // check".
    actions.push_back({TableActionKind::openCheck, "receipt_long", trimText("Open check " + table.openCheckNumber.value_or("")),
                       "Take payment, or close it if the guests left. The table frees itself then.", tones::kBlue});
  }
  // This tests for the presence of a check id and not its value, so an id of 0 still holds back
  // both ways of clearing the table.
  if (table.status == "occupied" && !hasCheck) {
    actions.push_back({TableActionKind::markCleaning, "cleaning_services", "Mark for cleaning", "Guest has left; table needs cleaning.",
                       tones::kBlue});
    actions.push_back({TableActionKind::markAvailable, "check_circle", "Mark available", "Clear table for the next guest.", tones::kGreen});
  }
  if (table.status != "available" && table.status != "occupied") {
    actions.push_back({TableActionKind::markAvailable, "check_circle", "Mark available", "Make the table available for seating.",
                       tones::kGreen});
  }
  if (!table.orderUrl.empty()) {
    actions.push_back({TableActionKind::showQr, "qr_code_2", "QR code for ordering", "Diners scan it to order from the menu at this table.",
                       tones::kBlue});
  }
  actions.push_back({TableActionKind::edit, "edit", "Edit table", "Change number, name, section or capacity.", tones::kAmber});
  actions.push_back({TableActionKind::remove, "delete", "Delete table", "Remove this table from the floor plan.", tones::kRed});
  return actions;
}

std::string tableActionsSubtitle(const DiningTable& table) {
  return areaOf(table) + " · " + countText(table.capacity, "seat") + restaurant_tables::_orderLabel(table);
}

std::optional<std::string> tableNumberError(std::string_view text) {
  if (trimView(text).empty()) return "Table number is required";
  return std::nullopt;
}

std::optional<std::int64_t> tableSeats(std::string_view text) {
  // Text that is not a whole number and a number below 1 both come back as none, so a caller needs
  // just one test.
  const std::optional<std::int64_t> seats = readTypedWholeNumber(text);
  if (!seats || *seats < 1) return std::nullopt;
  return seats;
}

std::optional<std::string> tableSeatsError(std::string_view text) {
  // The message is decided by the same parser that supplies the value, so a text without an error
  // has a usable seat count.
  if (!tableSeats(text)) return "Enter valid seats";
  return std::nullopt;
}

std::vector<std::string> tableAreaChoices(const std::vector<NamedPlace>& areas, std::string_view current) {
  std::vector<std::string> choices;
  std::set<std::string> seen;
  for (const NamedPlace& area : areas) {
    // insert reports false in its second member for a name already seen, which skips repeats while
    // the first occurrence keeps its place.
    if (area.name.empty() || !seen.insert(area.name).second) continue;
    choices.push_back(area.name);
  }
  const std::string kept = trimText(current);
  // The table's present area stays selectable even if it is no longer among the configured ones.
  if (!kept.empty() && !seen.contains(kept)) choices.push_back(kept);
  return choices;
}

RoomGeometry roomGeometry(double width, bool phone) {
  const double target = phone ? 100 : 128;
  // Adding one gap to the width makes up for the last column having none after it. At 700 wide off
  // the phone, 706 / 134 gives 5 columns; at 200 it gives 1, which is raised to 2.
  const int columns = std::clamp(static_cast<int>(std::floor((width + kFloorCellGap) / (target + kFloorCellGap))), 2, kFloorMostColumns);
  // The space left after the gaps is shared equally, so the cells fill the width: (700 - 4 * 6) /
  // 5 = 135.2. Cells can therefore end up wider or narrower than the target.
  const double cell = (width - (columns - 1) * kFloorCellGap) / columns;
  return {.columns = columns, .cellWidth = cell, .cellHeight = std::clamp(cell, 0.0, 140.0)};
}

std::pair<std::int64_t, std::int64_t> arrangeGrid(std::pair<std::int64_t, std::int64_t> size, int columns) {
  // With 5 columns on screen, a room 7 wide is offered 8 columns, while a room 4 wide is offered
  // the 5 that fit and no spare one.
  const std::int64_t cols = size.first > columns ? size.first + 1 : size.first;
  // clamp needs its lower bound not to exceed the upper, so columns must be at most
  // kFloorMostColumns, as roomGeometry guarantees. A room already 12 wide stays at 12.
  return {std::clamp<std::int64_t>(cols, columns, kFloorMostColumns), size.second + 1};
}

std::vector<DiningTable> withMoves(const std::vector<DiningTable>& tables, const PendingMoves& moves) {
  std::vector<DiningTable> shown;
  shown.reserve(tables.size());
  for (const DiningTable& table : tables) {
    // The result has the same tables in the same order as the input; a move whose table is not in
    // the list has no effect.
    const auto move = moves.find(table.id);
    if (move == moves.end()) {
      shown.push_back(table);
      continue;
    }
    shown.push_back(table.copyWith({.section = move->second.section, .layoutCol = move->second.cell.col, .layoutRow = move->second.cell.row}));
  }
  return shown;
}

// The moved table must still carry the section it is leaving: that is how the source room is
// found. Passing it with the new section already set would end the work after the target room.
std::vector<RestaurantRepository::TablePlace> floorMovePlaces(const std::vector<DiningTable>& shown, const DiningTable& moved,
                                                              const std::string& area, std::optional<FloorCell> target, int columns) {
  std::vector<RestaurantRepository::TablePlace> places;
  std::vector<DiningTable> room;
  for (const DiningTable& table : shown) {
    // The moved table's own entry is left out here and added once below, so a move within one room
    // does not place it twice.
    if (table.id != moved.id && inArea(table, area)) room.push_back(table);
  }
  room.push_back(moved);
  const RoomLayout placed = placeInRoom(room, moved, target, columns);
  for (const auto& [id, cell] : placed.entries()) {
    places.push_back({.id = id, .section = area, .col = cell.col, .row = cell.row});
  }
  const std::string from = areaOf(moved);
  // For a move within one room the places above are already complete; going on would add second
  // entries for the same tables.
  if (inArea(moved, area)) return places;
  std::vector<DiningTable> left;
  for (const DiningTable& table : shown) {
    if (table.id != moved.id && inArea(table, from)) left.push_back(table);
  }
  // The source room is laid out again without the moved table, and the resulting cells are sent
  // for the tables that stay behind.
  const RoomLayout kept = layoutRoom(left, columns);
  for (const auto& [id, cell] : kept.entries()) {
    places.push_back({.id = id, .section = from, .col = cell.col, .row = cell.row});
  }
  return places;
}
