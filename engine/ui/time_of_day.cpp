#include "ui/time_of_day.hpp"

#include <fmt/format.h>

namespace ui {

std::string formatTimeOfDay(TimeOfDay time, bool use24Hour) {
  const int hour = (time.hour % 24 + 24) % 24;
  const int minute = (time.minute % 60 + 60) % 60;
  if (use24Hour) return fmt::format("{:02d}:{:02d}", hour, minute);
  const int shown = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{}:{:02d} {}", shown, minute, hour < 12 ? "AM" : "PM");
}

}  // namespace ui
