#pragma once
// A wall-clock time of day (hours and minutes) and the one way every screen writes it, on the 24-hour
// clock or the 12-hour one as the desktop asks (`WindowMetrics::use24HourClock`). A light header: the
// module's formatters include it without the toolkit.

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct TimeOfDay {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  bool operator==(const TimeOfDay&) const = default;
};

// "09:05", "21:30" on the 24-hour clock; "9:05 AM", "9:30 PM", "12:00 AM" (midnight), "12:05 PM" on the
// 12-hour one. Hours and minutes outside their range are wrapped into it.
std::string formatTimeOfDay(TimeOfDay time, bool use24Hour);

// A time as servers write it: "H:MM", "HH:MM" or "HH:MM:SS" (the seconds dropped), blanks at the ends
// allowed; none for anything else or a time out of range.
std::optional<TimeOfDay> parseTimeOfDay(std::string_view text);
// A server's time on the desktop's clock ("07:30:00" is "7:30 AM" on the 12-hour one); a text that is no
// time is given as it came.
std::string serverTimeText(std::string_view text, bool use24Hour);

}  // namespace ui
