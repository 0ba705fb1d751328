/*
 * Works out what the kitchen display shows from raw ticket JSON and keeps no state of its own.
 * Most values pass through fieldText, which turns missing, textual and numeric fields into one
 * kind of text to compare or show. Queue membership feeds both the card list and the chip counts,
 * and the ready status overrides age, colour and portions alike. The current time comes in as an
 * argument, so a caller can use one moment for several answers.
 */
#include "screens/verticals/restaurant/kitchen/kitchen_display_rules.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/screen_text.hpp"

namespace kitchen_display {

namespace {

const json& member(const json& object, const char* key) { return jsonMember(object, key); }

// The text a value is compared by when the cards are put in order.
std::string sortText(const json& ticket) {
  const json& value = member(ticket, "created_at");
  // Digits sort before letters, so a ticket without a time comes after those whose time starts
  // with a digit.
  if (value.is_null()) return "null";
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::string fieldText(const json& object, const char* key) {
  const json& value = member(object, key);
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  // What json_value::text cannot render falls back to its JSON form, so a value that is present
  // does not vanish.
  return json_value::text(value).value_or(value.dump());
}

bool _matchesQueue(const json& ticket, std::string_view queue) {
  if (queue == "all") return true;
  const std::string status = fieldText(ticket, "status");
  if (queue == "new") return status == "new" || status == "acknowledged";
  return status == queue;
}

std::vector<json> queueTickets(const std::vector<json>& tickets, std::string_view queue) {
  std::vector<std::pair<std::string, const json*>> keyed;
  for (const json& ticket : tickets) {
    if (_matchesQueue(ticket, queue)) keyed.emplace_back(sortText(ticket), &ticket);
  }
  // Tickets with equal keys stay in the order given. The keys are computed once beforehand, and
  // the pointers lead into `tickets`, which has to stay unchanged until the copies below are made.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<json> shown;
  shown.reserve(keyed.size());
  for (const auto& entry : keyed) shown.push_back(*entry.second);
  return shown;
}

int queueCount(const std::vector<json>& tickets, std::string_view queue) {
  return static_cast<int>(std::count_if(tickets.begin(), tickets.end(),
                                         [queue](const json& ticket) { return _matchesQueue(ticket, queue); }));
}

bool isReady(const json& ticket) { return fieldText(ticket, "status") == "ready"; }

std::int64_t ticketAge(const json& ticket, std::int64_t secondsSinceArrival) {
  const double elapsed = json_value::number(member(ticket, "elapsed_seconds")).value_or(0);
  // Converting an infinite or NaN double to an integer is undefined, hence the check first; 59.9
  // becomes 59.
  const auto server = std::isfinite(elapsed) ? static_cast<std::int64_t>(std::trunc(elapsed)) : 0;
  // A ready ticket stops ageing on the display. For the others, a wall clock set back gives
  // negative seconds, which count as 0: 590 from the server and 15 since arrival make 605, and -15
  // leaves 590.
  return isReady(ticket) ? server : server + std::max<std::int64_t>(0, secondsSinceArrival);
}

ui::Color ticketColour(const json& ticket, std::int64_t ageSeconds, ui::Color primary) {
  if (isReady(ticket)) return ui::Color::rgb(0x10B981);
  // The higher threshold has to come first, since 1200 seconds also meets the one below.
  if (ageSeconds >= 1200) return ui::Color::rgb(0xEF4444);
  if (ageSeconds >= 600) return ui::Color::rgb(0xF59E0B);
  return primary;
}

std::string _clock(std::int64_t seconds) {
  // A negative value shows as 0:00; otherwise the remainder would print with a minus sign.
  seconds = std::max<std::int64_t>(0, seconds);
  return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

std::string cardTitle(const json& ticket) {
  if (!member(ticket, "table_number").is_null()) return "Table " + fieldText(ticket, "table_number");
  if (std::string notes = fieldText(ticket, "notes"); !notes.empty()) return notes;
  return fieldText(ticket, "order_number");
}

std::string cardSecondLine(const json& ticket, bool isBar) {
  std::vector<std::string> parts;
  if (!isBar) parts.push_back(fieldText(ticket, "course_label"));
  parts.push_back(fieldText(ticket, "station"));
  if (!isBar && !member(ticket, "guests").is_null()) parts.push_back(fieldText(ticket, "guests") + (member(ticket, "guests") == 1 ? " guest" : " guests"));
  const std::string server = fieldText(ticket, "server_name");
  // Without a space, find gives npos and substr keeps the whole name; "Anna Berg" becomes "Anna".
  parts.push_back(server.substr(0, server.find(' ')));
  std::string line;
  for (const auto& part : parts) {
    // Skipping empty parts here keeps the separator from showing at the start or twice in a row.
    if (part.empty()) continue;
    if (!line.empty()) line += " · ";
    line += part;
  }
  return line;
}

std::string statusLabel(const json& ticket) {
  const std::string status = fieldText(ticket, "status");
  if (status == "ready") return "Ready for pickup";
  if (status == "preparing") return "Preparing";
  // Any other status lands here too, a missing one included.
  return "Waiting to start";
}

double itemQuantity(const json& item) {
  // Going through the text gives the number reader one form, whether the field holds 2 or "2".
  const auto quantity = json_value::number(json(fieldText(item, "quantity")));
  return quantity && std::isfinite(*quantity) ? *quantity : 1;
}

std::string quantityText(double quantity) {
  // Below 1e15 a whole double converts to the integer exactly. Infinity equals its own trunc but
  // fails the size test, so it does not reach the cast.
  if (quantity == std::trunc(quantity) && std::abs(quantity) < 1e15) return std::to_string(static_cast<std::int64_t>(quantity));
  return inTypedForm(numberText(quantity));
}

bool itemVoided(const json& item) { return fieldText(item, "status") == "voided"; }

bool itemDone(const json& ticket, const json& item) { return isReady(ticket) || fieldText(item, "status") == "done"; }

Portions portionsOf(const json& ticket) {
  Portions portions;
  const json& items = member(ticket, "items");
  if (!items.is_array()) return portions;
  for (const json& item : items) {
    // Voided dishes count in neither sum: 2 done, 1 open and 1 voided give 2 of 3.
    if (!item.is_object() || itemVoided(item)) continue;
    const double quantity = itemQuantity(item);
    portions.total += quantity;
    if (fieldText(item, "status") == "done") portions.done += quantity;
  }
  // Agrees with itemDone, which treats the dishes of a ready ticket as done whatever their own
  // status.
  if (isReady(ticket)) portions.done = portions.total;
  return portions;
}

std::optional<std::int64_t> prepSecondsLeft(const json& ticket, Timestamp now) {
  const auto ready = json_value::timestamp(member(ticket, "estimated_ready_at"));
  if (!ready) return std::nullopt;
  // The cast drops fractions towards zero, so half a second left reads as 0 and prepButtonLabel
  // calls it elapsed.
  return std::chrono::duration_cast<std::chrono::seconds>(*ready - now).count();
}

std::string prepButtonLabel(const json& ticket, Timestamp now) {
  const auto left = prepSecondsLeft(ticket, now);
  if (!left) return "Set prep time";
  if (*left > 0) return _clock(*left) + " remaining";
  return "Prep estimate elapsed";
}

int prepStartMinutes(const json& ticket, Timestamp now) {
  const auto left = prepSecondsLeft(ticket, now);
  if (!left) return 15;
  // 61 seconds give (61 + 59) / 60 = 2 minutes. An overdue -90 gives -1, which the clamp lifts to
  // 1, so the dialog opens with a value it accepts.
  const std::int64_t minutes = *left > 0 ? (*left + 59) / 60 : -((-*left) / 60);
  return static_cast<int>(std::clamp<std::int64_t>(minutes, 1, 720));
}

std::vector<KitchenStationInfo> offeredStations(const std::vector<KitchenStationInfo>& stations, bool isBar,
                                                const std::optional<std::set<std::string>>& modules) {
  // Unknown modules leave the bar stations in, so they are dropped just when the bar is known to
  // be there.
  const bool dropBar = !isBar && modules && modules->contains("bar");
  std::vector<KitchenStationInfo> offered;
  for (const auto& station : stations) {
    if (isBar ? station.isBar : !(dropBar && station.isBar)) offered.push_back(station);
  }
  return offered;
}

std::vector<std::string> ticketIds(const std::vector<json>& tickets) {
  std::vector<std::string> ids;
  ids.reserve(tickets.size());
  for (const json& ticket : tickets) ids.push_back(fieldText(ticket, "id"));
  return ids;
}

std::string alertKey(std::int64_t businessId, std::optional<std::int64_t> station) {
  // "7|all" and "7|3" are different keys; the separator keeps business 1 with station 23 apart
  // from 12 with 3.
  return std::to_string(businessId) + "|" + (station ? std::to_string(*station) : "all");
}

int gridColumns(double availableWidth) {
  // The added 12 equals the grid's column spacing: a width of 652 gives 664 / 332 = 2 columns, 651
  // still gives 1. A width of 0 or less also ends at 1.
  return std::clamp(static_cast<int>(std::floor((availableWidth + 12) / 332)), 1, 6);
}

}  // namespace kitchen_display
