/*
 * Writes times on the 24-hour or 12-hour clock and reads the ones servers send. `serverTimeText`
 * joins the two, parsing first and falling back to the original text.
 */
#include "ui/time_of_day.hpp"

#include <fmt/format.h>

namespace ui {

std::string formatTimeOfDay(TimeOfDay time, bool use24Hour) {
  // The remainder of a negative number is negative in C++, hence the second step: -1 becomes 23.
  // Minutes wrap without carrying into the hour, so 9:75 is 9:15.
  const int hour = (time.hour % 24 + 24) % 24;
  const int minute = (time.minute % 60 + 60) % 60;
  if (use24Hour) return fmt::format("{:02d}:{:02d}", hour, minute);
  const int shown = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{}:{:02d} {}", shown, minute, hour < 12 ? "AM" : "PM");
}

std::optional<TimeOfDay> parseTimeOfDay(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  // Up to three parts of digits: the hour of one or two, the minute and second of two each.
  int parts[3] = {0, 0, 0};
  int count = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (c == ':') {
      if (digits == 0 || count == 2) return std::nullopt;
      ++count;
      digits = 0;
      continue;
    }
    // Stopping at a third digit also keeps each part below 100, so it cannot overflow.
    if (c < '0' || c > '9' || ++digits > 2) return std::nullopt;
    parts[count] = parts[count] * 10 + (c - '0');
  }
  // At least one colon is needed, and the last part must have two digits: "9:5" is refused.
  if (count == 0 || digits != 2) return std::nullopt;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return TimeOfDay{.hour = parts[0], .minute = parts[1]};
}

std::string serverTimeText(std::string_view text, bool use24Hour) {
  if (const auto time = parseTimeOfDay(text)) return formatTimeOfDay(*time, use24Hour);
  return std::string(text);
}

}  // namespace ui
