#pragma once
// Calendar dates and instants as the server writes them: dates "YYYY-MM-DD", time stamps ISO 8601.
//
// A time stamp is an instant (UTC, microseconds). Texts with a zone designator ("Z", "+02:00", "-0530",
// "+02") name their instant; texts without one are read in the device's local time zone, as is a bare
// date. Time stamps are written in UTC with milliseconds, or microseconds when they have any:
// "2024-01-15T08:30:00.000Z".

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;
using Date = std::chrono::year_month_day;

// Accepted: "YYYY-MM-DD", optionally followed by "T", "t" or a blank and a time "HH", "HH:MM" or
// "HH:MM:SS", a fraction (digits after "." or ","; beyond microseconds cut off) and a zone designator.
// Blanks around the text are ignored. Anything else, or an impossible date or time, gives none.
std::optional<Timestamp> parseIsoTimestamp(std::string_view text);
std::string formatIsoTimestamp(Timestamp instant);

// Accepted: "YYYY-MM-DD" alone, or the date as written at the start of a time stamp that
// `parseIsoTimestamp` accepts. An impossible date gives none.
std::optional<Date> parseIsoDate(std::string_view text);
std::string formatIsoDate(Date date);

Timestamp currentTimestamp();

// "Jan" .. "Dec" for a month counted from 0.
const char* monthAbbreviation(int month);
// A calendar date as people read it, with English month abbreviations: "29 Dec 2026" (day without a
// leading zero, then month and year) and "Dec 29, 2026".
std::string formatDayMonthYear(Date date);
std::string formatMonthDayYear(Date date);
