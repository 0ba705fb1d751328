#pragma once
// The front of house's rules that do not need a screen: the service screen's table tiles (colour, status
// line, badges), the open orders without a table, the grid columns and the alert keys of the open checks;
// the bar tab tiles; the bookings by tab; the dashboard's hours chart.
//
//   const TableTileLook look = tableTileLook(table, check, use24Hour, wallClockNow());

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "data/models/restaurant/table_reservation.hpp"
#include "ui/geometry.hpp"

// The front of house's colours.
namespace front_colors {
inline constexpr ui::Color amber = tones::kAmber;
inline constexpr ui::Color green = tones::kGreen;
inline constexpr ui::Color blue = tones::kBlue;
inline constexpr ui::Color brandBlue = tones::kPrimaryBlue;
inline constexpr ui::Color red = tones::kRed;
inline constexpr ui::Color slate = tones::kSlate;
inline constexpr ui::Color grey = ui::Color::rgb(0x94A3B8);  // lighter than tones::kGrey
}  // namespace front_colors

struct FrontBadge {
  std::string text;
  ui::Color color;
  bool operator==(const FrontBadge&) const = default;
};

// ---- the service screen ----

// For each check in order: "ready:" and each ready alert, then "timer:" and each preparation reminder.
std::vector<std::string> serviceAlertKeys(const std::vector<ServiceCheck>& checks);

// Table id → the open check at it; the later of two checks naming one table wins.
std::map<std::int64_t, ServiceCheck> checksByTable(const std::vector<ServiceCheck>& checks);

// The checks without a tile of their own, in order: those without a table (tabs are left out while the bar
// module is on) and a table's earlier check that a later one of the same table hides.
std::vector<ServiceCheck> otherOpenOrders(const std::vector<ServiceCheck>& checks, bool barModuleOn);
// "Takeaway" when every order is a takeaway, else "Other open orders".
std::string otherOrdersHeading(const std::vector<ServiceCheck>& orders);
// The number, the age and the server name joined by " · " (all three, even when empty).
std::string otherOrderLine(const ServiceCheck& check, Timestamp now);

// A business without a module list has the bar off.
bool barModuleOn(const std::optional<std::set<std::string>>& moduleKeys);

// floor((width + 12) / 172), clamped to 1..8.
int serviceGridColumns(double width);

struct TableTileLook {
  ui::Color color;
  std::string guests;                 // the check's guests, else the capacity
  std::optional<std::string> total;   // with a check
  std::string statusLine;             // with a check: the age and the label; without one: the table's status
  std::vector<FrontBadge> badges;     // with a check
  std::string prepUpdate;             // with a check, when the kitchen sent one
  bool operator==(const TableTileLook&) const = default;
};
TableTileLook tableTileLook(const DiningTable& table, const ServiceCheck* check, bool use24Hour, Timestamp now);

// ---- the bar tabs ----

// By creation time, oldest first; a tab without one counts as opened now. Ties keep their order.
std::vector<ServiceCheck> tabsOldestFirst(std::vector<ServiceCheck> tabs, Timestamp now);
// floor(width / 260), clamped to 1..6.
int barTabColumns(double width);
// The tab's label, else its number.
std::string barTabTitle(const ServiceCheck& tab);
// The number, the age and the first word of the server's name, joined by " · ", leaving out empty parts.
std::string barTabLine(const ServiceCheck& tab, Timestamp now);
std::vector<FrontBadge> barTabBadges(const ServiceCheck& tab);

// ---- the bookings ----

// "PENDING", "CONFIRMED", "SEATED", "COMPLETED", "CANCELLED", "NO SHOW"; another status in capitals.
std::string reservationStatusLabel(const std::string& status);
ui::Color reservationStatusColor(const std::string& status);
// "confirm", "seat", "cancel" as the status offers them.
std::vector<std::string> reservationActions(const std::string& status);

struct ReservationTab {
  std::string key;  // "active", "seated", "done", "all"
  std::string label;
};
const std::vector<ReservationTab>& reservationTabs();
// The bookings of a tab by reservation time: earliest first, "done" latest first.
std::vector<TableReservation> reservationsFiltered(const std::vector<TableReservation>& bookings, const std::string& key);
// "Thu 5 Mar, 7:00 PM" in local time.
std::string reservationTimeText(Timestamp at);
// The pending and confirmed bookings after `now` less 30 minutes, earliest first, at most `limit`.
std::vector<TableReservation> bookingsComingUp(const std::vector<TableReservation>& bookings, Timestamp now, std::size_t limit = 4);

// The create form's checks: a message, or none.
std::optional<std::string> bookingGuestNameError(const std::string& text);
std::optional<std::string> bookingPartySizeError(const std::string& text);
std::optional<std::string> bookingDurationError(const std::string& text);
// Refused when earlier than `now` less 60 seconds.
bool bookingTimeAccepted(Timestamp at, Timestamp now);
// A whole number in the trimmed text; none otherwise.
std::optional<std::int64_t> bookingWholeNumber(const std::string& text);

// ---- the dashboard's hours ----

struct HoursChart {
  int first = 6;  // the hours shown, inclusive
  int last = 22;
  std::optional<int> busiest = std::nullopt;
  std::int64_t total = 0;
  std::vector<std::int64_t> counts;  // 24 entries
  bool operator==(const HoursChart&) const = default;
};
// The counts when there are exactly 24 of them, else 24 zeros; the range from min(6, busy hours) to
// max(22, busy hours); the busiest busy hour, the earliest on a tie.
HoursChart hoursChart(const std::vector<std::int64_t>& hourly);
// "Busiest 12:00 · 31 orders"; empty without a busy hour.
std::string hoursSubtitle(const HoursChart& chart);
// "23:00 - 00:00".
std::string hourTooltipTitle(int hour);
// "1 order", "0 orders".
std::string ordersCount(double count);
