// The floor plan's rules: room layouts and moves (one table of cases each), area order and membership,
// what a table's status offers, the table form's checks, room geometry, the lines under the cards, the
// places one move sends, and the QR sheet's pages.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "docs/pdf_preview.hpp"
#include "screens/verticals/restaurant/floor_layout.hpp"
#include "screens/verticals/restaurant/floor_rules.hpp"
#include "screens/verticals/restaurant/table_qr.hpp"
#include "support/typed_amounts.hpp"

namespace {

// Builds rooms from in-memory tables and compares what the floor plan's functions return, without
// a repository call or any drawing. table() gives a table its id, seats, stored cell and section;
// a test then sets the status, check or order fields it needs, so a table that has just one of
// column and row can be built too. Layout results are read in two ways: by id through cells(),
// where the placing order does not matter, and as entries(), where it does. Cells are (column,
// row) counted from zero. Later expectations in a test often rest on fields set earlier on the
// same table, so the order of its lines matters.
DiningTable table(std::int64_t id, std::int64_t capacity = 4, std::optional<std::int64_t> col = std::nullopt,
                  std::optional<std::int64_t> row = std::nullopt, std::string section = "") {
  DiningTable t;
  t.id = id;
  t.number = std::to_string(id);
  t.capacity = capacity;
  t.layoutCol = col;
  t.layoutRow = row;
  t.section = std::move(section);
  return t;
}

// Keyed by id, so the placing order is lost here. A repeated id would leave just its last cell,
// which is why the caller also compares the layout's size with the number of tables.
std::map<std::int64_t, FloorCell> cells(const RoomLayout& layout) {
  std::map<std::int64_t, FloorCell> out;
  for (const auto& [id, cell] : layout.entries()) out[id] = cell;
  return out;
}

// Ids run from 1 to count, with four seats and no stored cell, so the position of each follows
// from its place in the list alone.
std::vector<DiningTable> unplaced(int count) {
  std::vector<DiningTable> tables;
  for (int i = 1; i <= count; ++i) tables.push_back(table(i));
  return tables;
}

TEST(FloorLayout, RoomsKeepFreeStoredPlacesAndFillTheRestRowByRow) {
  struct Case {
    const char* what;
    std::vector<DiningTable> tables;
    int columns;
    // A case may name just some of its tables; the thirteen-table case pins 12 and 13, the two on
    // either side of the row break.
    std::map<std::int64_t, FloorCell> expected;  // the ids checked
  };
  // More than six seats take two neighbouring cells: seven do, six do not. With columns 0 to 2 of
  // row 0 taken in a room of four, a seven-seat table would need columns 3 and 4, so it goes to
  // (0, 1). An eight-seat table stored at column 3 needs 3 and 4; table 1 holds 4, so the stored
  // place is given up and the table gets the first pair that is free, from (0, 0).
  const std::vector<Case> cases{
      {"no column count behaves as one", unplaced(2), 0, {{1, {0, 0}}, {2, {0, 1}}}},
      {"twenty columns behave as twelve", unplaced(13), 20, {{12, {11, 0}}, {13, {0, 1}}}},
      {"the first of two tables on one cell keeps it", {table(1, 4, 2, 0), table(2, 4, 2, 0)}, 4, {{1, {2, 0}}, {2, {0, 0}}}},
      {"a long table whose second cell is taken is placed anew", {table(1, 4, 4, 0), table(2, 8, 3, 0)}, 6, {{1, {4, 0}}, {2, {0, 0}}}},
      {"a column without a row is no position", {table(1, 4, 5, std::nullopt)}, 4, {{1, {0, 0}}}},
      {"a long table does not reach past the columns",
       {table(1, 4, 0, 0), table(2, 4, 1, 0), table(3, 4, 2, 0), table(4, 7)}, 4, {{4, {0, 1}}}},
      {"a stored column beyond the count stays", {table(1, 4, 10, 0), table(2)}, 4, {{1, {10, 0}}, {2, {0, 0}}}},
      {"a six-seat table takes one cell", {table(1, 6), table(2, 6)}, 2, {{1, {0, 0}}, {2, {1, 0}}}},
      {"a long table in a one-column room starts at column 0", {table(1, 8), table(2, 8)}, 1, {{1, {0, 0}}, {2, {0, 1}}}},
  };
  for (const Case& c : cases) {
    const RoomLayout layout = layoutRoom(c.tables, c.columns);
    EXPECT_EQ(layout.size(), c.tables.size()) << c.what;
    const auto got = cells(layout);
    for (const auto& [id, cell] : c.expected) {
      // Stops before at(), which would throw for a table the layout left out and hide which case
      // failed.
      ASSERT_TRUE(got.contains(id)) << c.what;
      EXPECT_EQ(got.at(id), cell) << c.what << ": table " << id << " at " << got.at(id).toString();
    }
  }
}

TEST(FloorLayout, AMovedTableTakesItsClampedCellAndDisplacesWhoeverStoodThere) {
  struct Case {
    const char* what;
    std::vector<DiningTable> others;
    DiningTable moved;
    std::optional<FloorCell> target;
    // A vector and not a map, because the placing order is part of the result: the moved table
    // comes first when it has a target, and last when it has none.
    std::vector<std::pair<std::int64_t, FloorCell>> expected;  // in placing order
  };
  // The right edge is the twelve-column limit, not the four columns passed below: an eight-seat
  // table aimed at column 11 is pulled back to 10 so that it covers 10 and 11. In the occupied
  // case table 3 takes (0, 0), table 2 keeps (1, 0), and table 1, now without its cell, gets (2,
  // 0), which table 3 has left.
  const std::vector<Case> cases{
      {"past the right edge", {}, table(9, 8), FloorCell{11, 2}, {{9, {10, 2}}}},
      {"above and left of the grid", {}, table(9), FloorCell{-3, -1}, {{9, {0, 0}}}},
      {"onto an occupied cell", {table(1, 4, 0, 0), table(2, 4, 1, 0), table(3, 4, 2, 0)}, table(3, 4, 2, 0), FloorCell{0, 0},
       {{3, {0, 0}}, {2, {1, 0}}, {1, {2, 0}}}},
      {"without a target, after the others kept their places", {table(1, 4, 0, 0), table(2, 4, 1, 0)}, table(9, 4, 0, 0), std::nullopt,
       {{1, {0, 0}}, {2, {1, 0}}, {9, {2, 0}}}},
  };
  for (const Case& c : cases) {
    std::vector<DiningTable> room = c.others;
    // The moved table is in the room as well as passed on its own, and must still come out once,
    // not also at its stored cell.
    room.push_back(c.moved);
    const RoomLayout layout = placeInRoom(room, c.moved, c.target, 4);
    EXPECT_EQ(layout.entries(), c.expected) << c.what;
  }
  // An eight-seat table at (5, 3) covers columns 5 and 6, so the room is 7 columns by 4 rows,
  // wider than the four that fit.
  EXPECT_EQ(roomSize({table(1, 8)}, placeInRoom({table(1, 8)}, table(1, 8), FloorCell{5, 3}, 4), 4), std::make_pair(std::int64_t{7}, std::int64_t{4}));
  // An empty room still has the columns that fit and one row, so it has a size to draw.
  EXPECT_EQ(roomSize({}, RoomLayout{}, 4), std::make_pair(std::int64_t{4}, std::int64_t{1}));
  EXPECT_EQ(FloorCell(3, 0).toString(), "(3, 0)");
}

TEST(FloorLayout, AreasComeConfiguredFirstAndMatchIgnoringCase) {
  EXPECT_EQ(areaOf(table(1, 4, {}, {}, "  Terrace ")), "Terrace");
  EXPECT_EQ(areaOf(table(1, 4, {}, {}, "   ")), "Main floor");
  // Two spellings of Terrace and two of Patio, plus a table without a section, which counts as the
  // main floor.
  const std::vector<DiningTable> tables{table(1, 4, {}, {}, "terrace"), table(2), table(3, 4, {}, {}, "Patio"), table(4, 4, {}, {}, "patio")};
  // The blank configured name is dropped. "terrace" falls under the configured Terrace, and
  // "patio" under the spelling met first, so neither adds an area of its own.
  EXPECT_EQ(orderedAreas({"Terrace", " ", "Bar"}, tables), (std::vector<std::string>{"Terrace", "Bar", "Main floor", "Patio"}));
  EXPECT_TRUE(inArea(tables[0], "Terrace")) << "a section differing only in case is drawn in its area";
  EXPECT_FALSE(inArea(tables[0], "Bar"));
}

TEST(FloorRules, ATablesStatusDecidesItsActions) {
  // Reduces the actions to their titles in order, so a missing, extra or moved action fails the
  // comparison.
  auto titles = [](const DiningTable& t) {
    std::vector<std::string> out;
    for (const auto& action : tableActionsFor(t)) out.push_back(action.title);
    return out;
  };
  DiningTable free = table(1);
  EXPECT_EQ(titles(free), (std::vector<std::string>{"Seat guests and order", "Edit table", "Delete table"}));
  DiningTable seated = table(2);
  seated.status = "occupied";
  seated.openCheckId = 40;
  seated.openCheckNumber = "12";
  seated.orderUrl = "https://order.example/t/2";
  EXPECT_EQ(titles(seated), (std::vector<std::string>{"Open check 12", "QR code for ordering", "Edit table", "Delete table"}));
  // Without a number the check can still be opened by its id, so the action stays and just its
  // title gets shorter.
  seated.openCheckNumber.reset();
  EXPECT_EQ(titles(seated)[0], "Open check");
  // An open check read without its id: the table is not freed, and no check 0 is offered.
  seated.openCheckId = 0;
  EXPECT_EQ(titles(seated), (std::vector<std::string>{"QR code for ordering", "Edit table", "Delete table"}));
  // Occupied with no open check: the table can be marked for cleaning or made available directly.
  DiningTable left = table(3);
  left.status = "occupied";
  EXPECT_EQ(titles(left), (std::vector<std::string>{"Mark for cleaning", "Mark available", "Edit table", "Delete table"}));
  // The action at index 1 is "Mark available". Its explanation speaks of clearing the table here,
  // and of making it available for seating in the three statuses below.
  EXPECT_EQ(tableActionsFor(left)[1].explanation, "Clear table for the next guest.");
  for (const char* status : {"reserved", "cleaning", "out_of_order"}) {
    DiningTable other = table(4);
    other.status = status;
    const auto actions = tableActionsFor(other);
    EXPECT_EQ(titles(other), (std::vector<std::string>{"Mark available", "Edit table", "Delete table"})) << status;
    EXPECT_EQ(actions[0].explanation, "Make the table available for seating.") << status;
  }
}

TEST(FloorRules, TheTableFormChecksItsTextsAndKeepsAnUnlistedArea) {
  EXPECT_EQ(tableSeats(" 3 "), 3);
  // Zero, negative, fractional and blank texts and a number followed by words share one message;
  // the seats must be a whole number above zero.
  for (const char* bad : {"0", "-2", "2.5", "", "  ", "4 seats"}) EXPECT_EQ(tableSeatsError(bad), "Enter valid seats") << bad;
  EXPECT_EQ(tableSeatsError("12"), std::nullopt);
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : wholeCases()) {
      const std::optional<double> read = c.under(convention);
      // The shared cases give a double or nothing, so the expected value is cast to the seats'
      // integer type. A text that the convention cannot read must give no seats, not zero.
      EXPECT_EQ(tableSeats(c.text), read ? std::optional<std::int64_t>(static_cast<std::int64_t>(*read)) : std::nullopt)
          << c.text << " under " << nameOf(convention);
    }
  }
  EXPECT_EQ(tableNumberError("  "), "Table number is required");
  EXPECT_EQ(tableNumberError("T-01"), std::nullopt);
  // Holds an area without a name and a repeated Terrace; neither may become an entry of its own in
  // the choices.
  const std::vector<NamedPlace> areas{{.id = 1, .name = "Terrace"}, {.id = 2, .name = ""}, {.id = 3, .name = "Bar"}, {.id = 4, .name = "Terrace"}};
  // The table's present area is trimmed and added at the end when it is not configured, so saving
  // the form does not lose it. One that is already listed is not added twice.
  EXPECT_EQ(tableAreaChoices(areas, " Roof "), (std::vector<std::string>{"Terrace", "Bar", "Roof"}));
  EXPECT_EQ(tableAreaChoices(areas, "Bar"), (std::vector<std::string>{"Terrace", "Bar"}));
  EXPECT_EQ(tableAreaChoices({}, ""), std::vector<std::string>{});
}

TEST(FloorRules, RoomsFitTheirWidth) {
  EXPECT_EQ(roomGeometry(700, false).columns, 5);
  EXPECT_EQ(roomGeometry(390, true).columns, 3);
  EXPECT_EQ(roomGeometry(120, false).columns, 2);
  // At twelve columns the count stops growing and the spare width goes into wider cells, while the
  // height stays at 140.
  const RoomGeometry wide = roomGeometry(2000, false);
  EXPECT_EQ(wide.columns, 12);
  EXPECT_GT(wide.cellWidth, 140);
  EXPECT_EQ(wide.cellHeight, 140);
  // Arranging adds a spare row below the room. A room wider than the columns that fit also gets a
  // spare column, 7 becoming 8, but not beyond twelve; a room of exactly 5 stays at 5.
  EXPECT_EQ(arrangeGrid({5, 2}, 5), std::make_pair(std::int64_t{5}, std::int64_t{3}));
  EXPECT_EQ(arrangeGrid({7, 2}, 5), std::make_pair(std::int64_t{8}, std::int64_t{3}));
  EXPECT_EQ(arrangeGrid({12, 1}, 4), std::make_pair(std::int64_t{12}, std::int64_t{2}));
}

TEST(FloorRules, CardsTellTheOrderTheBookingOrTheFreeSeats) {
  DiningTable t = table(1, 4);
  EXPECT_EQ(floorCardLine(t, nullptr), "4 seats free");
  TableReservation booking{.id = 5, .table = 1, .status = "confirmed", .guestName = "  Ana Lopez"};
  EXPECT_TRUE(floorCardLine(t, &booking).starts_with("Booked "));
  // The booking has no time set, so the clock text is checked by its length alone: five
  // characters, as in 19:30.
  EXPECT_EQ(floorCardLine(t, &booking).size(), std::string("Booked 19:30").size());
  t.status = "reserved";
  // On a reserved table the guest's first name follows the time, taken after the leading blanks
  // are trimmed.
  EXPECT_TRUE(floorCardLine(t, &booking).ends_with(" Ana"));
  EXPECT_EQ(floorCardLine(t, nullptr), "4 seats free");
  t.status = "occupied";
  EXPECT_EQ(floorCardLine(t, nullptr), "Occupied");
  t.currentOrderId = 81;
  EXPECT_EQ(floorCardLine(t, nullptr), "Order #81");
  t.currentOrderNumber = "A-7";
  EXPECT_EQ(floorCardLine(t, nullptr), "Order A-7");
  t.status = "cleaning";
  // The order id and number are still set from the steps above, so this shows that cleaning comes
  // before the order.
  EXPECT_EQ(floorCardLine(t, nullptr), "Being cleaned");
  EXPECT_EQ(floorSectionTitle("Bar", 1), "Bar  1 table");
  EXPECT_EQ(floorSectionTitle("Terrace", 3), "Terrace  3 tables");

  // A fixed starting time for the bookings, so their order depends on the offsets below and not on
  // the clock.
  const Timestamp early = Timestamp{} + std::chrono::hours(24 * 400);
  const std::vector<TableReservation> bookings{
      {.id = 1, .table = 7, .status = "confirmed", .reservedFor = early + std::chrono::hours(5)},
      {.id = 2, .table = 7, .status = "cancelled", .reservedFor = early},
      {.id = 3, .table = 7, .status = "pending", .reservedFor = early + std::chrono::hours(1)}};
  // Booking 2 is the earliest but cancelled, so it is passed over; of the other two, one hour
  // comes before five.
  EXPECT_EQ(nextBookings(bookings).at(7).id, 3);
}

TEST(FloorRules, AMoveSendsTheTargetRoomThenTheRoomItLeft) {
  const std::vector<DiningTable> shown{table(1, 4, 0, 0), table(2, 4, 1, 0), table(3, 4, 0, 0, "Terrace"), table(4, 4, 3, 0, " terrace")};
  using Place = RestaurantRepository::TablePlace;
  // Table 1 joins the Terrace without a target. Tables 3 and 4 keep columns 0 and 3, so it gets
  // the first free one, 1; then table 2, left behind, is sent where it stood. The area's name is
  // sent in place of " terrace" and the empty section.
  EXPECT_EQ(floorMovePlaces(shown, shown[0], "Terrace", std::nullopt, 4),
            (std::vector<Place>{{3, "Terrace", 0, 0}, {4, "Terrace", 3, 0}, {1, "Terrace", 1, 0}, {2, "Main floor", 1, 0}}));
  // Table 2 takes (0, 0) and table 1 gets the cell it left. The Terrace is not part of this move,
  // so its tables are not sent.
  EXPECT_EQ(floorMovePlaces(shown, shown[1], "Main floor", FloorCell{0, 0}, 4),
            (std::vector<Place>{{2, "Main floor", 0, 0}, {1, "Main floor", 1, 0}}))
      << "a move within the room re-sends the room with the default area's name";

  // A move not yet stored is laid over the shown tables: table 3 gets a new cell and section, and
  // a table without a pending move comes back equal.
  PendingMoves moves{{3, {.cell = {5, 1}, .section = "Main floor"}}};
  const auto laid = withMoves(shown, moves);
  EXPECT_EQ(laid[2].section, "Main floor");
  EXPECT_EQ(laid[2].layoutCol, 5);
  EXPECT_EQ(laid[2].layoutRow, 1);
  EXPECT_EQ(laid[0], shown[0]);
}

TEST(TableQr, SheetsHoldSixLinkedTablesAPage) {
  std::vector<DiningTable> tables;
  for (int i = 1; i <= 8; ++i) {
    DiningTable t = table(i);
    // Table 4 gets no link and so no code. That leaves seven tables: six on the first page and
    // table 8 alone on the second.
    if (i != 4) t.orderUrl = "https://order.example/t/" + std::to_string(i) + "?k=A%20b";
    tables.push_back(t);
  }
  const auto pages = tableQrPages(tables);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), 6u);
  ASSERT_EQ(pages[1].size(), 1u);
  EXPECT_EQ(pages[1][0].id, 8);
  // The link must reach the page exactly as given; decoding or escaping %20 again would change the
  // address in the code.
  EXPECT_EQ(pages[0][0].orderUrl, "https://order.example/t/1?k=A%20b");
  // Counts the pages of the built document as well, so the sheet cannot drift from the grouping
  // checked above.
  EXPECT_EQ(docs::PdfPages(tableQrSheet(tables).build()).pageCount(), 2);
  EXPECT_EQ(docs::PdfPages(tableQrSheet({tables[0]}).build()).pageCount(), 1);
  EXPECT_TRUE(tableQrPages({table(1), table(2)}).empty());
}

}  // namespace
