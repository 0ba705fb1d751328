// The hotel home page's rules: which panels and work areas rights and switched-on modules give, the day the
// night audit proposes (never one already closed), the forecast and closed-day figures, and the rows the
// outlet panels make of checks, tickets and events.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/models/auth/user.hpp"
#include "screens/verticals/hospitality/screens/hotel_dashboard_screen.hpp"

namespace {

using json = nlohmann::json;
using Modules = std::optional<std::set<std::string>>;

// The rights are sorted before they are stored, so a case may list them in any order. The user is
// not a superuser, which leaves the listed rights alone to decide.
User dashboardUser(std::vector<std::string> rights) {
  std::sort(rights.begin(), rights.end());
  User user;
  user.tenantPermissions = TenantPermissions{.isSuperuser = false, .groups = {}, .permissions = std::move(rights)};
  return user;
}

Date dashboardDay(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// Turns the panels into words in the order they are given, so a comparison covers both which
// panels appear and their order, and a failure is readable. A kind added to the enum needs a case
// here, or it drops out of the list unnoticed.
std::vector<std::string> panelTitles(const HotelDashboardFlags& flags) {
  std::vector<std::string> names;
  for (HotelPanelKind kind : hotelPanels(flags)) {
    switch (kind) {
      case HotelPanelKind::arrivals: names.push_back("arrivals"); break;
      case HotelPanelKind::housekeeping: names.push_back("housekeeping"); break;
      case HotelPanelKind::restaurant: names.push_back("restaurant"); break;
      case HotelPanelKind::bar: names.push_back("bar"); break;
      case HotelPanelKind::kitchen: names.push_back("kitchen"); break;
      case HotelPanelKind::drinks: names.push_back("drinks"); break;
      case HotelPanelKind::events: names.push_back("events"); break;
    }
  }
  return names;
}

// Title and route are joined into one text, so an area that leads to the wrong page fails like a
// missing one. The description is not part of it.
std::vector<std::string> areaRoutes(const HotelDashboardFlags& flags) {
  std::vector<std::string> routes;
  for (const HotelWorkArea& area : hotelWorkAreas(flags)) routes.push_back(area.title + " " + area.route);
  return routes;
}

TEST(HotelDashboardRules, RightsAndModulesChooseThePanelsAndWorkAreas) {
  struct Case {
    const char* name;
    std::vector<std::string> rights;
    // No value means that the set of modules is not known, which shows no outlet even to a user
    // with the rights; a set names the modules that are on.
    Modules modules;
    std::vector<std::string> panels;
    std::vector<std::string> areas;
  };
  // An outlet needs both its module and a right: with only the bar on, view_servicecheck gives the
  // bar and not the restaurant. The audit right takes away the two desk panels but leaves the
  // desk's work areas as they were.
  const std::vector<Case> cases{
      {"nothing at all", {}, std::set<std::string>{"restaurant", "bar"}, {}, {}},
      {"stays and rooms without audit rights see the two desk panels instead of the overview",
       {"view_stay", "view_room"},
       std::nullopt,
       {"arrivals", "housekeeping"},
       {"Front desk /verticals/hospitality/front-desk", "Reservations /verticals/hospitality/reservations",
        "Rooms & housekeeping /verticals/hospitality/rooms"}},
      {"the overview replaces the desk panels",
       {"view_stay", "view_room", "view_nightaudit"},
       std::nullopt,
       {},
       {"Front desk /verticals/hospitality/front-desk", "Reservations /verticals/hospitality/reservations",
        "Rooms & housekeeping /verticals/hospitality/rooms"}},
      {"outlet rights with both modules on",
       {"view_servicecheck", "view_kitchenorder", "view_event", "change_hospitalitysettings"},
       std::set<std::string>{"restaurant", "bar"},
       {"restaurant", "bar", "kitchen", "drinks", "events"},
       {"Restaurant /verticals/restaurant/service", "Kitchen /verticals/restaurant/kitchen", "Bar /verticals/bar/tabs",
        "Bar orders /verticals/bar/orders", "Conference rooms /verticals/hospitality/events?view=week",
        "Events /verticals/hospitality/events?view=upcoming", "Property settings /verticals/hospitality/configuration"}},
      {"outlet rights without the module set show no outlet",
       {"view_servicecheck", "view_kitchenorder"},
       std::nullopt,
       {},
       {}},
      {"only the bar on",
       {"view_servicecheck"},
       std::set<std::string>{"bar"},
       {"bar"},
       {"Bar /verticals/bar/tabs"}},
      {"restaurant on with neither serving nor tickets falls back to the first link",
       {"view_tablereservation", "view_recipe"},
       std::set<std::string>{"restaurant"},
       {},
       {"Restaurant /verticals/restaurant/reservations"}},
      {"restaurant on with no fallback right", {"view_stock"}, std::set<std::string>{"restaurant"}, {}, {}},
  };
  for (const Case& c : cases) {
    const User user = dashboardUser(c.rights);
    const HotelDashboardFlags flags = hotelDashboardFlags(&user, c.modules);
    EXPECT_EQ(panelTitles(flags), c.panels) << c.name;
    EXPECT_EQ(areaRoutes(flags), c.areas) << c.name;
  }
  // The restaurant's fallback link goes by a fixed order and not by the number of rights. The
  // floor plan wins over recipes here, as reservations did in the table above.
  const User floor = dashboardUser({"view_diningtable", "view_recipe"});
  const auto fallback = hotelWorkAreas(hotelDashboardFlags(&floor, std::set<std::string>{"restaurant"}));
  ASSERT_EQ(fallback.size(), 1u);
  EXPECT_EQ(fallback[0].description, "Floor plan");
  EXPECT_EQ(fallback[0].route, "/verticals/restaurant/floor-plan");

  // Without a user nothing is shown, even with a module on.
  const HotelDashboardFlags none = hotelDashboardFlags(nullptr, std::set<std::string>{"restaurant"});
  EXPECT_TRUE(hotelPanels(none).empty());
  EXPECT_TRUE(hotelWorkAreas(none).empty());
  // The right to run the audit brings the overview as well, without view_nightaudit being held;
  // add_stay is what allows booking.
  const User auditor = dashboardUser({"view_stay", "view_room", "run_night_audit", "add_stay"});
  const HotelDashboardFlags desk = hotelDashboardFlags(&auditor, std::nullopt);
  EXPECT_TRUE(desk.showsOverview);
  EXPECT_TRUE(desk.mayAudit);
  EXPECT_TRUE(desk.mayBook);
}

// The proposed day is the one after the last closed day, or today when none is closed, and there
// is none once that would pass today. With 3 March closed and today the 10th, it is the 4th; with
// today closed, 11 March would lie ahead, so nothing is proposed.
TEST(HotelDashboardRules, TheAuditProposesTheDayAfterTheLastClosedOneAndNeverAClosedDay) {
  const Date today = dashboardDay(2026, 3, 10);
  struct Case {
    const char* name;
    std::optional<Date> last;
    bool due;
    std::optional<Date> day;
    bool notice;
  };
  const std::vector<Case> cases{
      {"none closed yet", std::nullopt, true, today, true},
      {"none closed, not due", std::nullopt, false, today, false},
      {"yesterday", dashboardDay(2026, 3, 9), true, today, true},
      {"a week ago", dashboardDay(2026, 3, 3), true, dashboardDay(2026, 3, 4), true},
      {"a week ago, not due: the button only", dashboardDay(2026, 3, 3), false, dashboardDay(2026, 3, 4), false},
      {"today is closed", today, true, std::nullopt, false},
      {"tomorrow is closed", dashboardDay(2026, 3, 11), true, std::nullopt, false},
      {"across a month end", dashboardDay(2026, 2, 28), true, dashboardDay(2026, 3, 1), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nightAuditDay(c.last, today), c.day) << c.name;
    // The notice needs three things together: the right, an audit that is due and a day to
    // propose. A week-old audit that is not due still has a day but gives no notice.
    HospitalityOverview overview{.lastAuditDate = c.last, .auditDue = c.due};
    EXPECT_EQ(offersAuditNotice(overview, true, today), c.notice) << c.name;
    EXPECT_FALSE(offersAuditNotice(overview, false, today)) << c.name << ": without the right";
  }
}

TEST(HotelDashboardRules, ForecastAndClosedDaySums) {
  // Booked rooms are summed over all nights before dividing: 3 + 0 + 10 = 13 of 30 is 43.3, shown
  // as 43%.
  EXPECT_EQ(hotelForecastSubtitle({{.booked = 3, .rooms = 10}, {.booked = 0, .rooms = 10}, {.booked = 10, .rooms = 10}}),
            "43% booked so far · 10 rooms a night");
  // With no rooms on any night there is nothing to divide by, so the line stays empty even though
  // two are booked.
  EXPECT_EQ(hotelForecastSubtitle({{.booked = 0, .rooms = 0}, {.booked = 2, .rooms = 0}}), "");
  EXPECT_EQ(hotelForecastSubtitle({}), "");

  // Together the two days have 8 of 20 rooms occupied, or 40%. The revenue of 800 gives an ADR of
  // 800 / 8 = 100 over occupied rooms and a RevPAR of 800 / 20 = 40 over available ones.
  const std::vector<NightAuditInfo> audits{
      {.auditDate = dashboardDay(2026, 3, 9), .roomsAvailable = 10, .roomsOccupied = 6, .roomRevenue = 600},
      {.auditDate = dashboardDay(2026, 3, 8), .roomsAvailable = 10, .roomsOccupied = 2, .roomRevenue = 200}};
  EXPECT_EQ(hotelClosedDaysSubtitle(audits), "40% occupancy · ADR " + PriceFormatter::formatCompact(100) + " · RevPAR " + PriceFormatter::formatCompact(40));
  // A day with revenue but no rooms must give zeros and not a division by zero; an empty list
  // gives no text at all.
  EXPECT_EQ(hotelClosedDaysSubtitle({{.roomsAvailable = 0, .roomsOccupied = 0, .roomRevenue = 50}}), "0% occupancy · ADR " + PriceFormatter::formatCompact(0) + " · RevPAR " + PriceFormatter::formatCompact(0));
  EXPECT_EQ(hotelClosedDaysSubtitle({}), "");

  // Newest first in the answer: the line starts with the oldest of the first 14.
  std::vector<NightAuditInfo> many;
  // Runs from 20 March down to 1 March. The first 14 are the 20th to the 7th, and the line turns
  // them round so that time runs forward.
  for (int i = 0; i < 20; ++i) many.push_back({.auditDate = dashboardDay(2026, 3, unsigned(20 - i))});
  const auto line = hotelClosedDaysLine(many);
  ASSERT_EQ(line.size(), 14u);
  EXPECT_EQ(line.front().auditDate, dashboardDay(2026, 3, 7));
  EXPECT_EQ(line.back().auditDate, dashboardDay(2026, 3, 20));
}

TEST(HotelDashboardRules, PanelRowsAndTodayTexts) {
  ServiceCheck table{.id = 4, .number = "C-12", .checkType = "table", .tableName = "T5", .label = "Ann", .statusDisplay = "Open"};
  table.counts.items = 3;
  // The table's name is the title ahead of the label and the number, which is why "Ann" does not
  // appear.
  EXPECT_EQ(hotelCheckEntry(table, false), (HotelPanelEntry{"T5", "3 items · Open", "/verticals/restaurant/checks/4"}));
  ServiceCheck takeaway{.id = 5, .number = "C-13", .checkType = "takeaway", .label = "", .statusDisplay = "Billed"};
  // With neither a table nor a label, the check's number is the title.
  EXPECT_EQ(hotelCheckEntry(takeaway, false).title, "C-13");
  ServiceCheck tab{.id = 6, .number = "T-2", .checkType = "tab", .label = "Joe", .statusDisplay = "Open"};
  // The second argument leads the link to the bar's tabs instead of the restaurant's checks. A tab
  // has no table, so its label is the title.
  EXPECT_EQ(hotelCheckEntry(tab, true), (HotelPanelEntry{"Joe", "0 items · Open", "/verticals/bar/tabs/6"}));

  // The order number arrives as a JSON number and has to come out as text.
  EXPECT_EQ(hotelTicketEntry(json{{"order_number", 81}, {"station", "Grill"}, {"status", "new"}, {"status_display", "New"}},
                             "Kitchen queue", "/verticals/restaurant/kitchen"),
            (HotelPanelEntry{"81", "Grill · New", "/verticals/restaurant/kitchen"}));
  // Each missing part has its own fallback: "Ticket" for the number, the panel's title for the
  // station, and the raw status for its display text.
  EXPECT_EQ(hotelTicketEntry(json{{"status", "preparing"}}, "Drinks queue", "/verticals/bar/orders"),
            (HotelPanelEntry{"Ticket", "Drinks queue · preparing", "/verticals/bar/orders"}));

  const EventInfo event{.id = 9, .title = "Wedding", .venueName = "Hall", .startTime = {.hour = 18, .minute = 30},
                        .expectedAttendees = 80};
  EXPECT_EQ(hotelEventEntry(event, true), (HotelPanelEntry{"Wedding", "18:30 · Hall · 80 guests", "/verticals/hospitality/events/9"}));

  EXPECT_EQ(hotelRecordCount(1), "1 record");
  EXPECT_EQ(hotelRecordCount(9), "9 records");
  // Zero has wording of its own, and one guest takes the singular.
  EXPECT_EQ(hotelBreakfastText(0), "None included");
  EXPECT_EQ(hotelBreakfastText(1), "1 guest included");
  EXPECT_EQ(hotelBreakfastText(4), "4 guests included");
  // The part about rooms out of order is left out when there are none.
  EXPECT_EQ(hotelHousekeepingText(3, 0), "3 to clean");
  EXPECT_EQ(hotelHousekeepingText(3, 2), "3 to clean · 2 out of order");
}

}  // namespace
