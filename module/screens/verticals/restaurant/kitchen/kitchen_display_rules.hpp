#pragma once
// The rules of the kitchen display's cards, apart from drawing them: which queue a ticket is in and the
// order of the cards, a ticket's age and colour, the texts of its card, its portions and the preparation
// time, the stations a mode offers, and what the new-ticket alert compares.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/restaurant/kitchen_station.hpp"
#include "ui/ui.hpp"

namespace kitchen_display {

using json = nlohmann::json;

// "all" takes every ticket, "new" the new and acknowledged ones, any other key the tickets of that status.
bool _matchesQueue(const json& ticket, std::string_view queue);
// The queue's tickets sorted by the text of "created_at" (a ticket without one compares as "null").
std::vector<json> queueTickets(const std::vector<json>& tickets, std::string_view queue);
int queueCount(const std::vector<json>& tickets, std::string_view queue);

// A value's text as the card shows it: a text as it is, a number in decimal; "" for null or absent.
std::string fieldText(const json& object, const char* key);
bool isReady(const json& ticket);
// The server's "elapsed_seconds" (whole part, 0 when absent), plus the seconds since the tickets arrived
// unless the ticket is ready.
std::int64_t ticketAge(const json& ticket, std::int64_t secondsSinceArrival);
// Green when ready; else red from 1200 seconds, amber from 600, `primary` below.
ui::Color ticketColour(const json& ticket, std::int64_t ageSeconds, ui::Color primary);
// Whole minutes, ":" and the seconds as two digits (0:07, 75:03).
std::string _clock(std::int64_t seconds);

// "Table 4", else the notes, else the order number.
std::string cardTitle(const json& ticket);
// Course (kitchen), station, "<n> guests" (kitchen) and the server's first name, joined by " · ".
std::string cardSecondLine(const json& ticket, bool isBar);
// "Ready for pickup", "Preparing" or "Waiting to start".
std::string statusLabel(const json& ticket);

// A quantity read from its text (1 when it is not a number).
double itemQuantity(const json& item);
// Whole numbers without decimals, others as their decimal text with the business's decimal separator
// (2.5, or 2,5 where it writes decimals with a comma).
std::string quantityText(double quantity);
bool itemVoided(const json& item);
// Done when the ticket is ready or the dish's status is "done".
bool itemDone(const json& ticket, const json& item);
struct Portions {
  double done = 0;
  double total = 0;
};
// Over the dishes that are not voided.
Portions portionsOf(const json& ticket);

// The whole seconds until "estimated_ready_at"; none when it does not read as a time.
std::optional<std::int64_t> prepSecondsLeft(const json& ticket, Timestamp now);
// "Set prep time", "<clock> remaining" or "Prep estimate elapsed".
std::string prepButtonLabel(const json& ticket, Timestamp now);
// 15 without an estimate; else the minutes left rounded up, kept within 1..720.
int prepStartMinutes(const json& ticket, Timestamp now);

// The stations a mode offers: in bar mode the bar stations; in kitchen mode all of them, less the bar
// stations when the business's modules are known and include "bar".
std::vector<KitchenStationInfo> offeredStations(const std::vector<KitchenStationInfo>& stations, bool isBar,
                                                const std::optional<std::set<std::string>>& modules);

// The texts of the tickets' "id" values, which the new-ticket alert compares.
std::vector<std::string> ticketIds(const std::vector<json>& tickets);
// The alert's key: the business and the station shown.
std::string alertKey(std::int64_t businessId, std::optional<std::int64_t> station);

// The grid's columns for the available width: floor((width + 12) / 332), within 1..6.
int gridColumns(double availableWidth);

}  // namespace kitchen_display
