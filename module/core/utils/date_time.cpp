/*
 * Converts between ISO date and time text, microsecond instants and short English dates. Parsing
 * runs a Cursor through readDate, readTime and readZone in that order; the first failure ends the
 * whole parse, and leftover text is refused. Text with a zone designator is computed straight to
 * UTC, while text without one is read as wall-clock time in the device's zone through GLib.
 * Formatting an instant always writes UTC.
 */
#include "core/utils/date_time.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <glib.h>

#include "core/utils/text.hpp"

namespace {

using namespace std::chrono;

// Reads the text left to right; every step either consumes what it expects or leaves the position.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }
  // Gives '\0' at the end, so take() can test for a separator without a bounds check of its own.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool takeAnyOf(std::string_view chars) {
    if (atEnd() || chars.find(text_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }
  // Exactly `count` decimal digits.
  std::optional<int> digits(int count) {
    // The position moves only after all the digits have been read, so a failed call consumes
    // nothing.
    if (text_.size() - pos_ < static_cast<std::size_t>(count)) return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }
  // One or more digits as a fraction of a second, in microseconds (digits past the sixth are dropped).
  std::optional<int> fractionMicros() {
    int value = 0;
    int count = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      if (count < 6) value = value * 10 + (peek() - '0');
      ++count;
      ++pos_;
    }
    if (count == 0) return std::nullopt;
    // Pads short fractions to six places: ".5" becomes 500000 and ".042" becomes 42000.
    for (int i = count; i < 6; ++i) value *= 10;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<Date> readDate(Cursor& cursor) {
  const auto year = cursor.digits(4);
  if (!year || !cursor.take('-')) return std::nullopt;
  const auto month = cursor.digits(2);
  if (!month || !cursor.take('-')) return std::nullopt;
  const auto day = cursor.digits(2);
  if (!day) return std::nullopt;
  const Date date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                  std::chrono::day{static_cast<unsigned>(*day)}};
  // Checks the day against its month and year, so 2023-02-29 is refused and 2024-02-29 passes.
  if (!date.ok()) return std::nullopt;
  return date;
}

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int micros = 0;
};

// Minutes and seconds may be left out from the right and count as zero: "14" is 14:00:00. A
// separator commits to the next part, so "14:" fails, and a fraction is accepted only after
// seconds. A leap second written as 60 is refused.
std::optional<TimeOfDay> readTime(Cursor& cursor) {
  TimeOfDay time;
  const auto hour = cursor.digits(2);
  if (!hour || *hour > 23) return std::nullopt;
  time.hour = *hour;
  if (!cursor.take(':')) return time;
  const auto minute = cursor.digits(2);
  if (!minute || *minute > 59) return std::nullopt;
  time.minute = *minute;
  if (!cursor.take(':')) return time;
  const auto second = cursor.digits(2);
  if (!second || *second > 59) return std::nullopt;
  time.second = *second;
  if (cursor.takeAnyOf(".,")) {
    const auto micros = cursor.fractionMicros();
    if (!micros) return std::nullopt;
    time.micros = *micros;
  }
  return time;
}

// The zone designator's offset east of UTC in minutes; none when the text has no designator.
// `valid` turns false for a malformed designator.
std::optional<int> readZone(Cursor& cursor, bool& valid) {
  valid = true;
  if (cursor.takeAnyOf("Zz")) return 0;
  // Kept before takeAnyOf moves past it, since the sign is applied only at the end.
  const char sign = cursor.peek();
  if (!cursor.takeAnyOf("+-")) return std::nullopt;
  const auto hours = cursor.digits(2);
  if (!hours || *hours > 23) {
    valid = false;
    return std::nullopt;
  }
  int minutes = 0;
  if (!cursor.atEnd()) {
    // The colon is optional: "+02:30" and "+0230" both give 150, "-0330" gives -210 and "+02"
    // gives 120.
    cursor.take(':');
    const auto mm = cursor.digits(2);
    if (!mm || *mm > 59) {
      valid = false;
      return std::nullopt;
    }
    minutes = *mm;
  }
  const int offset = *hours * 60 + minutes;
  return sign == '-' ? -offset : offset;
}

// The device's time zone, as GLib reads it for local times. Reading it means reading the zone file, which
// a list of stored times would do for every time: each thread keeps the zone it read for a second, and
// reads it again sooner when TZ changes.
GTimeZone* localZone() {
  struct Held {
    GTimeZone* zone = nullptr;
    std::optional<std::string> tz;
    steady_clock::time_point readAt{};
    // Runs when the thread ends and releases the zone it still holds.
    ~Held() {
      if (zone) g_time_zone_unref(zone);
    }
  };
  thread_local Held held;
  const char* tz = g_getenv("TZ");
  const auto now = steady_clock::now();
  // An unset TZ and an empty one count as different, hence the optional.
  const bool sameTz = tz ? held.tz == std::string_view(tz) : !held.tz;
  if (!held.zone || !sameTz || now - held.readAt > seconds(1)) {
    if (held.zone) g_time_zone_unref(held.zone);
    held.zone = g_time_zone_new_local();
    held.tz = tz ? std::optional<std::string>(tz) : std::nullopt;
    held.readAt = now;
  }
  // The zone stays owned by the thread's holder: callers must not unref it, nor keep it past the
  // next call, which may release it.
  return held.zone;
}

// A wall-clock reading in the device's time zone as an instant.
std::optional<Timestamp> fromLocal(Date date, const TimeOfDay& time) {
  GDateTime* local = g_date_time_new(localZone(), static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                                     static_cast<int>(unsigned(date.day())), time.hour, time.minute,
                                     static_cast<double>(time.second));
  // GLib accepts years 1 to 9999 only, so year 0000 ends here.
  if (local == nullptr) return std::nullopt;
  const std::int64_t unixSeconds = g_date_time_to_unix(local);
  g_date_time_unref(local);
  // GLib gives whole seconds, so the microseconds are added separately and stay exact.
  return Timestamp{seconds{unixSeconds} + microseconds{time.micros}};
}

}  // namespace

std::optional<Timestamp> parseIsoTimestamp(std::string_view text) {
  Cursor cursor(trimView(text));
  const auto date = readDate(cursor);
  if (!date) return std::nullopt;
  // A date alone means midnight at its start in the device's zone.
  if (cursor.atEnd()) return fromLocal(*date, {});
  if (!cursor.takeAnyOf("Tt ")) return std::nullopt;
  const auto time = readTime(cursor);
  if (!time) return std::nullopt;
  bool zoneValid = true;
  const auto offsetMinutes = readZone(cursor, zoneValid);
  if (!zoneValid || !cursor.atEnd()) return std::nullopt;
  if (!offsetMinutes) return fromLocal(*date, *time);
  const auto wall = sys_days{*date} + hours{time->hour} + minutes{time->minute} + seconds{time->second} +
                    microseconds{time->micros};
  // The offset is east of UTC, so it is subtracted: 14:00+02:00 is 12:00 UTC.
  return Timestamp{wall - minutes{*offsetMinutes}};
}

std::string formatIsoTimestamp(Timestamp instant) {
  // floor rounds towards the past, which keeps the time of day from going negative for instants
  // before 1970.
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> time{instant - day};
  const auto micros = time.subseconds().count();
  // Three digits when they lose nothing, otherwise six: 250000 microseconds give "250" and 250
  // give "000250".
  const std::string fraction =
      micros % 1000 == 0 ? fmt::format("{:03}", micros / 1000) : fmt::format("{:06}", micros);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{}Z", static_cast<int>(date.year()),
                     unsigned(date.month()), unsigned(date.day()), time.hours().count(), time.minutes().count(),
                     time.seconds().count(), fraction);
}

std::optional<Date> parseIsoDate(std::string_view text) {
  const std::string_view body = trimView(text);
  Cursor cursor(body);
  const auto date = readDate(cursor);
  if (!date) return std::nullopt;
  if (cursor.atEnd()) return date;
  // A time stamp: its date as written, once the whole text is known to be a time stamp.
  if (!parseIsoTimestamp(body)) return std::nullopt;
  // The date is not shifted to UTC or local time: "2024-06-01T23:30-05:00" gives 1 June, although
  // it is already 2 June in UTC.
  return date;
}

std::string formatIsoDate(Date date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), unsigned(date.month()),
                     unsigned(date.day()));
}

Timestamp currentTimestamp() { return floor<microseconds>(system_clock::now()); }

namespace {

constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Calendar months count from 1 and the table from 0, so June, 6, becomes index 5.
const char* monthOf(Date date) { return monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1); }

}  // namespace

// Takes 0 to 11. at() throws std::out_of_range for anything else, including negative numbers,
// which turn into huge indexes in the cast.
const char* monthAbbreviation(int month) { return kMonths.at(static_cast<std::size_t>(month)); }

// Writes "5 Jun 2024", with no zero padding and with English month names whatever the locale.
std::string formatDayMonthYear(Date date) {
  return fmt::format("{} {} {}", static_cast<unsigned>(date.day()), monthOf(date), static_cast<int>(date.year()));
}

// The month-first form of the same date: "Jun 5, 2024".
std::string formatMonthDayYear(Date date) {
  return fmt::format("{} {}, {}", monthOf(date), static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
}
