#pragma once
// The events side of the hotel as the server answers it below /api/verticals/hospitality/: function rooms
// (venues) with their seats per layout and rates, delegate packages, events with their items, money lines
// and account, and the venues-by-days calendar; the layouts in their order; and the clock-time reader.
//
// The records read by the hotel readers (hospitality.hpp): a wrong scalar takes the field's default; a list
// key holding something that is neither a list nor null, or a venue photo that is neither text nor null,
// fails the read with `JsonReadError`.
//
//   const EventInfo event = EventInfo::fromJson(row);
//   event.times() == "09:00 - 17:00";  event.organiser();

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/hospitality/hospitality.hpp"

// A time of day as the server writes it; no range check.
struct ClockTime {
  int hour = 9;
  int minute = 0;
  bool operator==(const ClockTime&) const = default;
};

// "09:05": hour and minute with two digits each.
std::string hhmm(ClockTime time);

namespace hotel_read {
// Missing or null: none; any other value read by `day`.
std::optional<Date> dayOrNull(const nlohmann::json& object, const char* key);
// The text form split at ":"; the hour 9 when the first part is not a whole number, the minute 0 when
// there is no second part or it is not one ("18:5" is 18:05, "" 9:00, "7" 7:00).
ClockTime time(const nlohmann::json& value);
ClockTime time(const nlohmann::json& object, const char* key);
}  // namespace hotel_read

// The room layouts in the order of every list and of the "capacity_" keys.
const std::vector<HotelLabel>& eventLayoutLabels();
const std::vector<std::string>& eventStatuses();

struct VenueInfo {
  std::optional<std::int64_t> id = std::nullopt;  // none for a room not yet saved
  std::string name = {};
  std::optional<std::string> photo = std::nullopt;
  std::string description = {};
  // Layout wire value → seats, in the layout order; only layouts with 1 seat or more.
  std::vector<std::pair<std::string, std::int64_t>> capacities = {};
  double halfDayRate = 0;
  double fullDayRate = 0;
  double hourlyRate = 0;
  std::vector<std::string> features = {};
  std::int64_t turnaroundMinutes = 60;
  bool isActive = true;
  bool fits = true;  // the free-room search: seats the asked number in the asked layout
  bool free = true;  // the free-room search: free at the asked times
  std::optional<std::string> heldBy = std::nullopt;

  static VenueInfo fromJson(const nlohmann::json& json);
  // {name, description, capacity_theatre … capacity_cocktail, half_day_rate, full_day_rate, hourly_rate
  // ("120.00"), features, turnaround_minutes, is_active}.
  nlohmann::ordered_json toJson() const;
  // The seats for the layout; 0 when it has none.
  std::int64_t capacity(const std::string& layout) const;
  bool operator==(const VenueInfo&) const = default;
};

struct EventPackageInfo {
  std::optional<std::int64_t> id = std::nullopt;
  std::string name = {};
  std::string session = "full_day";
  double pricePerPerson = 0;
  std::string includes = {};
  bool isActive = true;

  static EventPackageInfo fromJson(const nlohmann::json& json);
  // {name, session, price_per_person ("25.00"), includes, is_active}.
  nlohmann::ordered_json toJson() const;
  bool operator==(const EventPackageInfo&) const = default;
};

struct EventItemInfo {
  std::int64_t id = 0;
  std::string kind = {};
  std::string kindDisplay = {};
  std::string description = {};
  std::optional<std::int64_t> product = std::nullopt;
  double quantity = 0;
  double unitPrice = 0;
  double amount = 0;
  std::optional<ClockTime> serveAt = std::nullopt;
  std::optional<Date> serveDate = std::nullopt;

  static EventItemInfo fromJson(const nlohmann::json& json);
  bool operator==(const EventItemInfo&) const = default;
};

struct EventLineInfo {
  std::int64_t id = 0;
  std::string description = {};
  double amount = 0;
  double signedAmount = 0;  // negative: money received
  std::string reference = {};
  Date postedOn = {};

  static EventLineInfo fromJson(const nlohmann::json& json);
  bool operator==(const EventLineInfo&) const = default;
};

struct EventAccount {
  double quote = 0;
  double charges = 0;
  double payments = 0;
  double balance = 0;
  double due = 0;

  // All five 0 when the value is not an object.
  static EventAccount fromJson(const nlohmann::json& json);
  bool operator==(const EventAccount&) const = default;
};

struct EventInfo {
  std::int64_t id = 0;
  std::string number = {};
  std::string title = {};
  std::string status = {};
  std::string statusDisplay = {};
  std::optional<std::int64_t> customerId = std::nullopt;
  std::string companyName = {};
  std::string contactName = {};
  std::string contactPhone = {};
  std::string contactEmail = {};
  std::int64_t venue = 0;
  std::string venueName = {};
  std::string layout = {};
  std::string layoutDisplay = {};
  Date startDate = {};
  Date endDate = {};
  ClockTime startTime = {};
  ClockTime endTime = {};
  std::int64_t days = 1;
  std::int64_t expectedAttendees = 0;
  std::int64_t guaranteedAttendees = 0;
  std::optional<std::int64_t> actualAttendees = std::nullopt;
  std::optional<std::int64_t> package = std::nullopt;
  std::optional<std::string> packageName = std::nullopt;
  std::optional<Date> holdUntil = std::nullopt;
  std::string requirements = {};
  std::string notes = {};
  std::string cancelReason = {};
  EventAccount account = {};
  std::vector<EventItemInfo> items = {};
  std::vector<EventLineInfo> lines = {};

  static EventInfo fromJson(const nlohmann::json& json);
  bool isOpen() const { return status != "completed" && status != "cancelled"; }
  bool isCompleted() const { return status == "completed"; }
  // "09:00 - 17:00".
  std::string times() const { return hhmm(startTime) + " - " + hhmm(endTime); }
  // The company, else the contact.
  std::string organiser() const { return companyName.empty() ? contactName : companyName; }
  bool operator==(const EventInfo&) const = default;
};

struct CalendarVenue {
  std::int64_t id = 0;
  std::string name = {};
  bool operator==(const CalendarVenue&) const = default;
};

struct CalendarEvent {
  std::int64_t id = 0;
  std::string title = {};
  std::string status = {};
  std::int64_t venueId = 0;
  Date startDate = {};
  Date endDate = {};
  ClockTime startTime = {};
  ClockTime endTime = {};
  std::int64_t attendees = 0;
  std::string organiser = {};  // the company only
  bool operator==(const CalendarEvent&) const = default;
};

// The venues by days; the answer's `start` and `days` are not kept (the page places the days itself).
struct EventCalendar {
  std::vector<CalendarVenue> venues = {};
  std::vector<CalendarEvent> events = {};

  static EventCalendar fromJson(const nlohmann::json& json);
  bool operator==(const EventCalendar&) const = default;
};
