/*
 * Converts between instants and the calendar and clock of the device's time zone, through the C
 * library's `localtime_r` in one direction and `mktime` in the other. `localDateOf` and
 * `localTimeOfDay` split an instant into its local parts, and most of the shorter texts are
 * formatted from these. `localDateTime` is the one way back from a local date and time to an
 * instant; the UTC texts at the end are built on it.
 */
#include "core/utils/business_locale.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "data/services/local_time.hpp"
#include "async/loop.hpp"

std::string formatLocalDateTime(Timestamp instant) {
  // Rounding down, not towards zero, keeps the fraction from going negative for instants before
  // 1970: 0.25 s before the epoch becomes second -1 plus 750000 microseconds.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  const auto micros = (instant - seconds).count();
  const std::time_t whole = seconds.time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local);
  // 250000 microseconds give ".250", 250125 give ".250125", and a whole second still gets ".000".
  if (micros % 1000 == 0) return fmt::format("{}.{:03d}", text.data(), static_cast<int>(micros / 1000));
  return fmt::format("{}.{:06d}", text.data(), static_cast<int>(micros));
}

std::string formatLocalMediumDate(Timestamp instant) { return BusinessLocale::date(localDateOf(instant)); }

std::string formatLocalMediumDateTime(Timestamp instant) {
  const ui::TimeOfDay time = localTimeOfDay(instant);
  return formatLocalMediumDate(instant) + fmt::format(" {:02}:{:02}", time.hour, time.minute);
}

std::string formatLocalClock(Timestamp instant) { return ui::formatTimeOfDay(localTimeOfDay(instant), false); }

std::string formatLocalMonthDay(Timestamp instant) {
  const Date date = localDateOf(instant);
  // `monthAbbreviation` is given a month counted from 0, while `Date` counts from 1: January goes
  // in as 0.
  return fmt::format("{} {}", monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1),
                     static_cast<unsigned>(date.day()));
}

Date localDateOf(Timestamp instant) {
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  // `tm` counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
  return Date{std::chrono::year{local.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
              std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::string formatLocalDate(Timestamp instant) { return formatIsoDate(localDateOf(instant)); }

Timestamp localMidnight(Date date) { return localDateTime(date, {}); }

std::string formatLocalLongDateTime(Timestamp instant, const char* gap) {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  return fmt::format("{} {}, {}{}{}", kMonths[local.tm_mon], local.tm_mday, local.tm_year + 1900, gap,
                     ui::formatTimeOfDay({local.tm_hour, local.tm_min}, false));
}

Timestamp wallClockNow() {
  // A thread without a loop reads the system clock instead.
  const auto* loop = async::Loop::currentOrNull();
  const auto now = loop ? loop->wallNow() : std::chrono::system_clock::now();
  return std::chrono::time_point_cast<std::chrono::microseconds>(now);
}

std::string localNowText() { return formatLocalDateTime(wallClockNow()); }

ui::TimeOfDay localTimeOfDay(Timestamp instant) {
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  return {local.tm_hour, local.tm_min};
}

Timestamp localDateTime(Date date, ui::TimeOfDay time) {
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  // -1 makes `mktime` decide whether summer time applies on that date. The 0 left by the
  // initialiser would claim standard time and move summer times by an hour.
  local.tm_isdst = -1;
  const std::time_t whole = std::mktime(&local);
  return Timestamp{std::chrono::seconds{whole}};
}

std::string dateAtCurrentTimeUtcIso(Date date, Timestamp now) {
  return formatIsoTimestamp(localDateTime(date, localTimeOfDay(now)));
}

std::string localDayEndUtcIso(Date date) {
  // The day is added to the calendar date, not as 24 hours to the instant, so the result is also
  // midnight after a day of 23 or 25 hours. 31 January gives the midnight that starts 1 February.
  return formatIsoTimestamp(localMidnight(Date{std::chrono::sys_days{date} + std::chrono::days{1}}));
}
