#pragma once
// The local calendar day of many instants, reading the time-zone rules once per day rather than once per
// instant: the bounds of every day found are kept, so instants in any order hit them.
//
//   LocalDays days;
//   for (const auto& order : orders) byDay[days.of(order.createdAt)] += order.total;

#include <chrono>
#include <iterator>
#include <map>

#include "core/utils/date_time.hpp"
#include "data/services/local_time.hpp"

class LocalDays {
 public:
  // The same day as `localDateOf(instant)`.
  std::chrono::sys_days of(Timestamp instant) {
    auto after = days_.upper_bound(instant);
    if (after != days_.begin()) {
      const auto& [start, day] = *std::prev(after);
      if (instant < day.end) return day.date;
    }
    const std::chrono::sys_days date{localDateOf(instant)};
    const Timestamp start = localMidnight(std::chrono::year_month_day{date});
    const Timestamp end = localMidnight(std::chrono::year_month_day{date + std::chrono::days(1)});
    // A day the rules give no sensible bounds for is not kept.
    if (start <= instant && instant < end) days_.insert_or_assign(start, Day{end, date});
    return date;
  }

 private:
  struct Day {
    Timestamp end;
    std::chrono::sys_days date;
  };
  std::map<Timestamp, Day> days_;  // by the day's first instant
};
