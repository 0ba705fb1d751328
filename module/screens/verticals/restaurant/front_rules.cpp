/*
 * Works out the texts, colours, order and selection for the service screen, bar tabs, bookings and
 * hours chart from the data passed in, keeping no changing state. Functions that depend on the
 * time take now as an argument, so one screen can use the same moment throughout. Checks are
 * matched to tables by checksByTable, and otherOpenOrders uses the same map to list what the tiles
 * leave out. The booking form's checks share bookingWholeNumber, and hoursSubtitle reads the chart
 * that hoursChart builds.
 */
#include "screens/verticals/restaurant/front_rules.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/components/filtered_list.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "core/utils/screen_text.hpp"

namespace {

std::string joinDotted(const std::vector<std::string>& parts, bool skipEmpty) {
  std::string out;
  // A flag is used rather than testing whether the output is empty, because a kept empty first
  // part must still be followed by a separator: {"", "Ana"} gives " · Ana" when empty parts are
  // not skipped.
  bool first = true;
  for (const std::string& part : parts) {
    if (skipEmpty && part.empty()) continue;
    if (!first) out += " · ";
    out += part;
    first = false;
  }
  return out;
}

std::string twoDigitHour(int hour) {
  // Adding 24 before the second remainder brings negative hours into range too: 24 becomes 0 and
  // -1 becomes 23.
  const int h = ((hour % 24) + 24) % 24;
  return (h < 10 ? "0" : "") + std::to_string(h) + ":00";
}

}  // namespace

std::vector<std::string> serviceAlertKeys(const std::vector<ServiceCheck>& checks) {
  std::vector<std::string> keys;
  for (const ServiceCheck& check : checks) {
    // The prefixes keep a ready alert and a reminder with the same text apart. Repeated entries
    // are not merged.
    for (const std::string& entry : check.kitchenProgress.readyAlerts) keys.push_back("ready:" + entry);
    for (const std::string& entry : check.kitchenProgress.prepReminders) keys.push_back("timer:" + entry);
  }
  return keys;
}

std::map<std::int64_t, ServiceCheck> checksByTable(const std::vector<ServiceCheck>& checks) {
  std::map<std::int64_t, ServiceCheck> byTable;
  for (const ServiceCheck& check : checks) {
    // insert_or_assign replaces an earlier check of the same table, where a plain insert would
    // keep it.
    if (check.table) byTable.insert_or_assign(*check.table, check);
  }
  return byTable;
}

std::vector<ServiceCheck> otherOpenOrders(const std::vector<ServiceCheck>& checks, bool barOn) {
  const std::map<std::int64_t, ServiceCheck> byTable = checksByTable(checks);
  std::vector<ServiceCheck> orders;
  for (const ServiceCheck& check : checks) {
    // A table's check stays in view when a later one of the same table (a split) takes its tile.
    if (check.table) {
      // The lookup cannot fail, since the map was built from these same checks. If checks 1 and 2
      // both name table 5, check 2 has the tile and check 1 is listed here.
      if (byTable.at(*check.table).id != check.id) orders.push_back(check);
      continue;
    }
    // With the bar off, tabs stay in this list. The test comes after the table test, so a hidden
    // check at a table is listed whether or not it is a tab.
    if (barOn && check.isTab()) continue;
    orders.push_back(check);
  }
  return orders;
}

std::string otherOrdersHeading(const std::vector<ServiceCheck>& orders) {
  const bool allTakeaway =
      std::all_of(orders.begin(), orders.end(), [](const ServiceCheck& check) { return check.checkType == "takeaway"; });
  return allTakeaway ? "Takeaway" : "Other open orders";
}

std::string otherOrderLine(const ServiceCheck& check, Timestamp now) {
  return joinDotted({check.number, tabAge(check.createdAt, now), check.serverName}, false);
}

bool barModuleOn(const std::optional<std::set<std::string>>& moduleKeys) { return moduleKeys && moduleKeys->contains("bar"); }

int serviceGridColumns(double width) {
  const double columns = std::floor((width + 12) / 172);
  // Converting NaN or infinity to int is undefined, so such a width becomes one column first. The
  // clamp also runs before the conversion; a width of 700 gives 712 / 172, so 4 columns.
  return static_cast<int>(std::clamp(std::isfinite(columns) ? columns : 1.0, 1.0, 8.0));
}

TableTileLook tableTileLook(const DiningTable& table, const ServiceCheck* check, bool use24Hour, Timestamp now) {
  TableTileLook look;
  // Without a check the tile describes the table itself, with its capacity as the guest figure and
  // no total or badges. Once there is a check, the table's own status is no longer looked at.
  if (!check) {
    look.guests = std::to_string(table.capacity);
    if (table.status == "cleaning") {
      look.statusLine = "Being cleaned";
      look.color = front_colors::blue;
    } else if (table.isAvailable()) {
      look.statusLine = "Free";
      look.color = front_colors::green;
    } else {
      look.statusLine = listLabel(table.status);
      // A table marked occupied but without a check comes here and is amber, the same as a
      // reserved one.
      look.color = table.isReserved() || table.isOccupied() ? front_colors::amber : front_colors::green;
    }
    return look;
  }
  look.guests = std::to_string(check->guests);
  look.color = check->isBilled() ? front_colors::amber : front_colors::brandBlue;
  look.total = PriceFormatter::format(check->totals.total);
  look.statusLine = joinDotted({tabAge(check->createdAt, now), check->label}, true);
  // Badges appear in the order they are added, and counts of zero add none. A billed check with 2
  // ready and 1 pending shows "Bill printed", "2 ready", "1 not sent".
  if (check->isBilled()) look.badges.push_back({"Bill printed", front_colors::amber});
  if (check->counts.ready > 0) look.badges.push_back({std::to_string(check->counts.ready) + " ready", front_colors::green});
  if (check->kitchenProgress.estimatedReadyAt) {
    look.badges.push_back({"Est. " + ui::formatTimeOfDay(localTimeOfDay(*check->kitchenProgress.estimatedReadyAt), use24Hour), front_colors::blue});
  }
  if (check->counts.pending > 0) look.badges.push_back({std::to_string(check->counts.pending) + " not sent", front_colors::red});
  if (check->counts.held > 0) look.badges.push_back({std::to_string(check->counts.held) + " held", front_colors::blue});
  look.prepUpdate = check->kitchenProgress.prepUpdate;
  return look;
}

std::vector<ServiceCheck> tabsOldestFirst(std::vector<ServiceCheck> tabs, Timestamp now) {
  std::stable_sort(tabs.begin(), tabs.end(), [now](const ServiceCheck& a, const ServiceCheck& b) {
    // Both sides fall back to the same captured moment, so tabs without a creation time compare as
    // equal and the ordering stays consistent throughout the sort.
    return a.createdAt.value_or(now) < b.createdAt.value_or(now);
  });
  return tabs;
}

int barTabColumns(double width) {
  const double columns = std::floor(width / 260);
  // The same guard as in serviceGridColumns applies before the conversion; a width of 800 gives 3
  // columns.
  return static_cast<int>(std::clamp(std::isfinite(columns) ? columns : 1.0, 1.0, 6.0));
}

std::string barTabTitle(const ServiceCheck& tab) { return tab.label.empty() ? tab.number : tab.label; }

std::string barTabLine(const ServiceCheck& tab, Timestamp now) {
  const std::string server = trimText(tab.serverName);
  // The name is already trimmed, so the cut cannot fall on a leading space. "Ana Maria" gives
  // "Ana", and a blank name gives an empty part that joinDotted drops.
  const std::string firstWord = server.substr(0, server.find_first_of(" \t"));
  return joinDotted({tab.number, tabAge(tab.createdAt, now), firstWord}, true);
}

std::vector<FrontBadge> barTabBadges(const ServiceCheck& tab) {
  std::vector<FrontBadge> badges;
  const CheckCounts& counts = tab.counts;
  if (tab.isBilled()) badges.push_back({"Bill printed", front_colors::amber});
  if (counts.ready > 0) badges.push_back({std::to_string(counts.ready) + " ready", front_colors::green});
  if (counts.pending > 0) badges.push_back({std::to_string(counts.pending) + " not sent", front_colors::red});
  if (counts.inKitchen > 0) badges.push_back({std::to_string(counts.inKitchen) + " at the bar", front_colors::blue});
  // This is the fallback when none of the badges above applies, so a tile is never left without
  // one: no items gives "Empty", five items give "5 served".
  if (!tab.isBilled() && counts.ready == 0 && counts.pending == 0 && counts.inKitchen == 0) {
    badges.push_back({counts.items == 0 ? "Empty" : std::to_string(counts.items) + " served", front_colors::grey});
  }
  return badges;
}

std::string reservationStatusLabel(const std::string& status) {
  // Handled apart because capitals alone would leave the underscore in place.
  if (status == "no_show") return "NO SHOW";
  std::string label = status;
  // toupper is undefined for negative values, which a plain char can hold for bytes outside ASCII;
  // hence the cast to unsigned char first.
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return label;
}

ui::Color reservationStatusColor(const std::string& status) {
  if (status == "confirmed") return front_colors::green;
  if (status == "seated") return front_colors::brandBlue;
  if (status == "completed") return front_colors::grey;
  if (status == "cancelled" || status == "no_show") return front_colors::red;
  // Pending bookings and unknown statuses share this colour.
  return front_colors::amber;
}

std::vector<std::string> reservationActions(const std::string& status) {
  if (status == "pending") return {"confirm", "seat", "cancel"};
  if (status == "confirmed") return {"seat", "cancel"};
  // Bookings in any other status, including unknown ones, offer no action.
  return {};
}

const std::vector<ReservationTab>& reservationTabs() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid. The keys must match those compared in reservationsFiltered, where an unknown key shows
  // every booking.
  static const std::vector<ReservationTab> tabs{{"active", "Upcoming"}, {"seated", "Seated"}, {"done", "Done"}, {"all", "All"}};
  return tabs;
}

std::vector<TableReservation> reservationsFiltered(const std::vector<TableReservation>& bookings, const std::string& key) {
  std::vector<TableReservation> sorted = bookings;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TableReservation& a, const TableReservation& b) { return a.reservedFor < b.reservedFor; });
  std::vector<TableReservation> shown;
  for (const TableReservation& booking : sorted) {
    const std::string& status = booking.status;
    const bool keep = key == "active"   ? status == "pending" || status == "confirmed"
                      : key == "seated" ? status == "seated"
                      : key == "done"   ? status == "completed" || status == "cancelled"
                                        : true;
    if (keep) shown.push_back(booking);
  }
  // The list was sorted with the earliest first, so reversing it puts the latest at the top.
  // Bookings for the same time swap their order too.
  if (key == "done") std::reverse(shown.begin(), shown.end());
  return shown;
}

std::string reservationTimeText(Timestamp at) {
  static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const Date day = localDateOf(at);
  // The weekday comes from the local date, so a booking near midnight gets the day that matches
  // the date beside it. c_encoding counts from Sunday as 0, which is the order of the array.
  const std::chrono::weekday weekday{std::chrono::sys_days(day)};
  return std::string(kWeekdays[weekday.c_encoding()]) + " " + std::to_string(static_cast<unsigned>(day.day())) + " " +
         monthAbbreviation(static_cast<int>(static_cast<unsigned>(day.month())) - 1) + ", " +
         ui::formatTimeOfDay(localTimeOfDay(at), false);
}

std::vector<TableReservation> bookingsComingUp(const std::vector<TableReservation>& bookings, Timestamp now, std::size_t limit) {
  std::vector<TableReservation> coming;
  for (const TableReservation& booking : bookings) {
    // The comparison is strict: at 19:00 a booking for 18:31 is still listed and one for exactly
    // 18:30 is not.
    if ((booking.status == "pending" || booking.status == "confirmed") && booking.reservedFor > now - std::chrono::minutes(30)) {
      coming.push_back(booking);
    }
  }
  std::stable_sort(coming.begin(), coming.end(),
                   [](const TableReservation& a, const TableReservation& b) { return a.reservedFor < b.reservedFor; });
  // The cut has to follow the sort; before it, later bookings could push out earlier ones. A limit
  // of 0 gives an empty list.
  if (coming.size() > limit) coming.resize(limit);
  return coming;
}

std::optional<std::int64_t> bookingWholeNumber(const std::string& text) {
  const std::optional<std::int64_t> number = readTypedWholeNumber(text);
  // At most nine digits are accepted in either direction, so the result also fits in 32 bits.
  // 1000000000 is treated like text that is no number.
  if (!number || *number > 999999999 || *number < -999999999) return std::nullopt;
  return number;
}

std::optional<std::string> bookingGuestNameError(const std::string& text) {
  if (trimText(text).empty()) return "Guest name is required";
  return std::nullopt;
}

std::optional<std::string> bookingPartySizeError(const std::string& text) {
  const auto size = bookingWholeNumber(text);
  if (!size || *size < 1) return "Enter valid size";
  return std::nullopt;
}

std::optional<std::string> bookingDurationError(const std::string& text) {
  const auto minutes = bookingWholeNumber(text);
  // Blank or unreadable text gets the same message as a duration that is too short; 15 itself is
  // accepted.
  if (!minutes || *minutes < 15) return "Minimum 15 minutes";
  return std::nullopt;
}

// The limit itself passes: at 19:00:00 a booking for 18:59:00 is accepted and one for 18:58:59 is
// refused.
bool bookingTimeAccepted(Timestamp at, Timestamp now) { return at >= now - std::chrono::seconds(60); }

HoursChart hoursChart(const std::vector<std::int64_t>& hourly) {
  HoursChart chart;
  // A list of any other length cannot be matched to hours, so it counts as no orders. This also
  // makes the indexing by hour below valid.
  chart.counts = hourly.size() == 24 ? hourly : std::vector<std::int64_t>(24, 0);
  for (int hour = 0; hour < 24; ++hour) {
    const std::int64_t count = chart.counts[static_cast<std::size_t>(hour)];
    chart.total += count;
    if (count <= 0) continue;
    // The range starts at the struct's defaults and can only widen. Orders at 2 and 13 give 2 to
    // 22, since 13 already lies inside.
    chart.first = std::min(chart.first, hour);
    chart.last = std::max(chart.last, hour);
    // A later hour must have strictly more orders to take over, so with 8 at both 12 and 19 the
    // busiest stays 12.
    if (!chart.busiest || count > chart.counts[static_cast<std::size_t>(*chart.busiest)]) chart.busiest = hour;
  }
  return chart;
}

std::string hoursSubtitle(const HoursChart& chart) {
  if (!chart.busiest) return {};
  return "Busiest " + twoDigitHour(*chart.busiest) + " · " + countText(chart.total, "order");
}

std::string hourTooltipTitle(int hour) { return twoDigitHour(hour) + " - " + twoDigitHour(hour + 1); }

std::string ordersCount(double count) {
  // Singular or plural follows the rounded value, so 1.2 reads "1 order" and 1.5 reads "2 orders".
  const auto whole = static_cast<std::int64_t>(std::llround(count));
  return std::to_string(whole) + (whole == 1 ? " order" : " orders");
}
