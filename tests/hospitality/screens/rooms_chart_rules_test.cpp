// The rooms page's and the reservations chart's rules: a stay's dates over a period give the bar's left edge
// and width; the chart's rows from a calendar (bands, unassigned stays) and what a tap on a night books; the
// width of a night and of the tile grid; a room's tile line; and what the room dialog offers and saves.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "screens/verticals/hospitality/screens/reservations_chart_screen.hpp"
#include "screens/verticals/hospitality/screens/room_form.hpp"
#include "screens/verticals/hospitality/screens/rooms_screen.hpp"

namespace {

using namespace std::chrono;

// Checks the rules behind the rooms page, the reservations chart and the room dialog by calling
// their functions directly, with no screen or server. Days are counted from one fixed start date
// through rulesDay, so the results don't depend on the day the tests run. The chart tests build a
// calendar from rulesRoom and rulesStay, turn it into rows with chartRows, and then either compare
// the rows as text through rowsOf or ask what a tap on them books. The other tests mostly run
// tables of inputs and expected results.
constexpr Date kStart = 2026y / March / 3;

// Goes through sys_days so that the count crosses month ends: rulesDay(-9) is 22 February.
// Negative numbers give days before the period.
Date rulesDay(int fromStart) { return Date(sys_days(kStart) + days(fromStart)); }

TEST(ReservationsChartRules, StayDatesOverThePeriodGiveTheBarsLeftAndWidth) {
  // 14 nights of 60: the lane is 840 wide; a date's x is the middle of its column.
  struct Case {
    const char* name;
    int arrival, departure;
    std::optional<ChartBarSpan> bar;
  };
  // With 60 a day, day n has its middle at 60n + 30, and the bar is drawn 1 in from each end.
  // Arrival 2 and departure 5 give 150 and 330, so left is 151 and width 178. An end outside the
  // period is cut to the lane's edge, 0 or 840, before the 1 is taken off: arrival -4 gives left
  // 1.
  const Case cases[] = {
      {"inside", 2, 5, ChartBarSpan{.left = 151, .width = 178}},
      {"one night: a day width less 2, across the boundary", 0, 1, ChartBarSpan{.left = 31, .width = 58}},
      {"arrived before the period: from the lane's left edge", -4, 2, ChartBarSpan{.left = 1, .width = 148}},
      {"leaves after the period: to the right edge", 12, 20, ChartBarSpan{.left = 751, .width = 88}},
      {"covers the whole period", -3, 30, ChartBarSpan{.left = 1, .width = 838}},
      {"back to back with the next stay: they meet", 5, 7, ChartBarSpan{.left = 331, .width = 118}},
      {"wholly before", -9, -2, std::nullopt},
      {"wholly after", 15, 18, std::nullopt},
      {"no night", 4, 4, std::nullopt},
      {"departure before arrival", 6, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chartBarSpan(rulesDay(c.arrival), rulesDay(c.departure), kStart, 14, 60), c.bar) << c.name;
  }
  // The last day of the lane ends a stay at the edge itself: a bar of half a column less 2.
  EXPECT_EQ(chartBarSpan(rulesDay(13), rulesDay(14), kStart, 14, 60), (ChartBarSpan{.left = 811, .width = 28}));
  // Columns are calendar days: the night of a clock change (29 March in much of Europe) is one column.
  EXPECT_EQ(chartBarSpan(2026y / March / 28, 2026y / March / 30, 2026y / March / 27, 14, 60),
            (ChartBarSpan{.left = 91, .width = 118}));
}

TEST(ReservationsChartRules, NightWidthFollowsTheWindowWithinItsBounds) {
  struct Case {
    double available;
    bool compact;
    double dayWidth;
  };
  // The width is shared out over the 14 days and then held within bounds: 1120 gives 80, 300 would
  // give about 21 and is raised to 52, 3000 would give about 214 and is cut to 96. A compact
  // window has a lower minimum, 44, and 700 gives 50 there.
  const Case cases[] = {{1120, false, 80}, {300, false, 52}, {3000, false, 96}, {400, true, 44}, {700, true, 50}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(chartDayWidth(c.available, c.compact, 14), c.dayWidth) << c.available;
  // 700 over 7 days is 100, cut to 96; over 14 days it would have been 50, raised to 52.
  EXPECT_DOUBLE_EQ(chartDayWidth(700, false, 7), 96) << "the number of columns is the calendar's";
  EXPECT_EQ(chartLabelWidth(true), 72);
  EXPECT_EQ(chartLabelWidth(false), 120);
  // The last day shown is the 14th, 13 days after the first, so the text ends on 7 January and
  // carries that day's year.
  EXPECT_EQ(chartPeriodText(2026y / December / 25), "25 Dec - 7 Jan 2027");
}

CalendarRoom rulesRoom(std::int64_t id, std::string number, std::int64_t type, std::string typeName, std::string status = "clean") {
  return {.id = id, .number = std::move(number), .roomType = type, .roomTypeName = std::move(typeName), .status = std::move(status)};
}

// Every stay has the same two nights, days 1 to 3, because the row tests look at which row a stay
// lands in and not at its dates.
CalendarStay rulesStay(std::int64_t id, std::optional<std::int64_t> room, std::string status = "confirmed", std::int64_t type = 1) {
  return {.id = id, .number = "BK-" + std::to_string(id), .guestName = "G" + std::to_string(id), .status = std::move(status),
          .room = room, .roomType = type, .arrivalDate = rulesDay(1), .departureDate = rulesDay(3)};
}

// Puts a row's kind, label and stay ids into one line, so a single comparison covers the order of
// the rows and where each stay went.
std::vector<std::string> rowsOf(const std::vector<ChartRow>& rows) {
  std::vector<std::string> shown;
  for (const auto& row : rows) {
    std::string line = row.kind == ChartRow::Kind::band ? "band " : row.kind == ChartRow::Kind::room ? "room " : "none ";
    line += row.label;
    for (const auto& stay : row.stays) line += " " + std::to_string(stay.id);
    shown.push_back(line);
  }
  return shown;
}

TEST(ReservationsChartRules, RowsBandEachChangeOfTypeAndListStaysWithoutARoomLast) {
  // Room 103 comes after the suite to show that rooms keep the calendar's order and a type may get
  // a second band. Stay 2 names room 99, which isn't in the list, and appears in no row. Stay 3
  // has left but keeps its place in room 102, while stay 5 has left without a room and is dropped.
  // Stay 6 has a type that no room has, so its label is "-".
  ReservationCalendar calendar{.start = kStart, .days = 14,
                               .rooms = {rulesRoom(11, "101", 1, "Deluxe"), rulesRoom(12, "102", 1, "Deluxe"),
                                         rulesRoom(21, "201", 2, "Suite", "out_of_order"), rulesRoom(13, "103", 1, "Deluxe")},
                               .stays = {rulesStay(1, 12), rulesStay(2, 99), rulesStay(3, 12, "checked_out"),
                                         rulesStay(4, std::nullopt, "tentative", 2), rulesStay(5, std::nullopt, "checked_out"),
                                         rulesStay(6, std::nullopt, "confirmed", 7), rulesStay(7, 21)}};
  const std::vector<ChartRow> rows = chartRows(calendar);
  EXPECT_EQ(rowsOf(rows), (std::vector<std::string>{"band DELUXE", "room 101", "room 102 1 3", "band SUITE", "room 201 7",
                                                    "band DELUXE", "room 103", "band No room yet", "none Suite 4", "none - 6"}));
  EXPECT_TRUE(rows[4].outOfOrder());

  // With no such stay left to show, the "No room yet" band goes as well, which is why the last row
  // is a room.
  calendar.stays = {rulesStay(5, std::nullopt, "checked_out")};
  EXPECT_EQ(rowsOf(chartRows(calendar)).back(), "room 103") << "a stay without a room that has left is not shown";
  calendar.rooms.clear();
  EXPECT_TRUE(chartRows(calendar).empty());
}

TEST(ReservationsChartRules, ATapBooksOnlyAFreeRoomFromTodayWithTheRight) {
  ReservationCalendar calendar{.start = kStart, .rooms = {rulesRoom(11, "101", 1, "Deluxe"), rulesRoom(21, "201", 2, "Suite", "out_of_order")},
                               .stays = {rulesStay(4, std::nullopt)}};
  const std::vector<ChartRow> rows = chartRows(calendar);
  // Bands take up rows too: 0 is the band DELUXE, 1 room 101, 2 the band SUITE, 3 room 201, 4 the
  // band "No room yet" and 5 the stay without a room.
  const ChartRow& clean = rows[1];
  const ChartRow& broken = rows[3];
  const ChartRow& unassigned = rows[5];
  // Today is one day into the period, so that day 0 is a visible night in the past.
  const Date today = rulesDay(1);
  EXPECT_EQ(chartBookingPath(clean, today, today, true), "/verticals/hospitality/stays/new?arrival=2026-03-04&room=11");
  EXPECT_EQ(chartBookingPath(clean, rulesDay(9), today, true), "/verticals/hospitality/stays/new?arrival=2026-03-12&room=11");
  EXPECT_EQ(chartBookingPath(clean, rulesDay(0), today, true), std::nullopt) << "yesterday";
  EXPECT_EQ(chartBookingPath(clean, today, today, false), std::nullopt) << "without add_stay";
  EXPECT_EQ(chartBookingPath(broken, today, today, true), std::nullopt) << "out of order";
  EXPECT_EQ(chartBookingPath(unassigned, today, today, true), std::nullopt) << "no room yet";
  EXPECT_EQ(chartBookingPath(rows[0], today, today, true), std::nullopt) << "a band";
}

TEST(RoomsRules, TheGridHasAColumnPer210OfTheWidthBetweenTwoAndEight) {
  struct Case {
    double width, margin;
    int columns;
  };
  // The margin is taken off both sides first: 1280 less 48 is 1232, which holds 5 columns of 210.
  // 678 leaves exactly 630 and gives 3, while 677 is one short and gives 2. A width of 0 leaves
  // less than nothing and still gives 2.
  const Case cases[] = {{1280, 24, 5}, {300, 14, 2}, {0, 14, 2}, {5000, 24, 8}, {468, 24, 2}, {678, 24, 3}, {677, 24, 2}};
  for (const auto& c : cases) EXPECT_EQ(roomsGridColumns(c.width, c.margin), c.columns) << c.width;
}

TEST(RoomsRules, TheTileLineShowsTheProblemThenTheOccupantThenTheNextArrival) {
  const Date today = rulesDay(0);
  const RoomOccupant staying{.stay = 5, .guestName = "Ada", .departureDate = rulesDay(2)};
  const RoomNextArrival arriving{.stay = 6, .guestName = "Ben", .arrivalDate = today};
  struct Case {
    const char* name;
    RoomInfo room;
    RoomTileLine line;
  };
  // Pairs of conditions fix the order of precedence: a problem hides the guest, and a guest hides
  // the next arrival. A departure date already passed reads as leaving today, since the guest is
  // still in the room.
  const Case cases[] = {
      {"out of order with a guest: the problem", {.status = "out_of_order", .notes = "Leak", .occupant = staying}, {"Leak", RoomTileTone::outOfOrder}},
      {"out of order without notes", {.status = "out_of_order", .occupant = staying}, {"Out of order", RoomTileTone::outOfOrder}},
      {"staying on", {.occupant = staying}, {"Ada · to 5 Mar", RoomTileTone::staying}},
      {"leaving today", {.occupant = RoomOccupant{.guestName = "Ada", .departureDate = today}}, {"Ada · leaves today", RoomTileTone::leaving}},
      {"departure passed", {.occupant = RoomOccupant{.guestName = "Ada", .departureDate = rulesDay(-2)}},
       {"Ada · leaves today", RoomTileTone::leaving}},
      {"occupied and someone arriving: the occupant", {.occupant = staying, .nextArrival = arriving}, {"Ada · to 5 Mar", RoomTileTone::staying}},
      {"free", {}, {"Free", RoomTileTone::free}},
      {"arriving today", {.nextArrival = arriving}, {"Arriving today: Ben", RoomTileTone::arriving}},
      {"arriving tomorrow", {.nextArrival = RoomNextArrival{.guestName = "Ben", .arrivalDate = rulesDay(1)}},
       {"Free · next 4 Mar", RoomTileTone::free}},
  };
  for (const auto& c : cases) EXPECT_EQ(roomTileLine(c.room, today), c.line) << c.name;

  // "occupied" looks at the occupant and the other filters at the status, so one room can pass
  // both "occupied" and "dirty". No filter lets it through as well.
  const RoomInfo occupiedDirty{.status = "dirty", .occupant = staying};
  EXPECT_TRUE(roomPassesFilter(occupiedDirty, std::nullopt));
  EXPECT_TRUE(roomPassesFilter(occupiedDirty, "occupied"));
  EXPECT_TRUE(roomPassesFilter(occupiedDirty, "dirty"));
  EXPECT_FALSE(roomPassesFilter(occupiedDirty, "clean"));
  EXPECT_FALSE(roomPassesFilter(RoomInfo{}, "occupied"));
}

TEST(RoomFormRules, TheTypeFallsBackToTheFirstAndFloorsAreOfferedOnceEach) {
  // The ids are out of order on purpose: the fallback is the first in the list, 4, not the lowest
  // id.
  const std::vector<RoomTypeInfo> types{{.id = 4, .name = "Deluxe"}, {.id = 2, .name = "Suite"}};
  EXPECT_EQ(roomFormType(std::nullopt, types), 4);
  EXPECT_EQ(roomFormType(2, types), 2);
  EXPECT_EQ(roomFormType(9, types), 9) << "a stored type the list lacks is kept";
  EXPECT_EQ(roomFormType(std::nullopt, {}), std::nullopt);

  // Two floors share a name under different ids. Floors are offered by name, so "Ground" appears
  // once, at its first place.
  const std::vector<NamedPlace> floors{{.id = 1, .name = "Ground"}, {.id = 2, .name = "First"}, {.id = 3, .name = "Ground"}};
  EXPECT_EQ(roomFormFloors(floors, ""), (std::vector<std::string>{"Ground", "First"}));
  EXPECT_EQ(roomFormFloors(floors, "First"), (std::vector<std::string>{"Ground", "First"}));
  // A stored floor that is no longer in the list is added at the end, so opening and saving the
  // room doesn't lose it. An empty floor adds no entry.
  EXPECT_EQ(roomFormFloors(floors, "Annexe"), (std::vector<std::string>{"Ground", "First", "Annexe"}));
  EXPECT_EQ(roomFormFloors({}, "Annexe"), (std::vector<std::string>{"Annexe"}));

  const RoomInfo saved = roomFormRecord(7, "  12A ", 4, "");
  EXPECT_EQ(saved.id, 7);
  // The number is trimmed, an empty floor is still sent, and the id stays out of the body. The
  // whole body is compared, so any further field in it would fail here.
  EXPECT_EQ(saved.toJson(), (nlohmann::ordered_json{{"number", "12A"}, {"room_type", 4}, {"floor", ""}, {"is_active", true}}));
}

}  // namespace
