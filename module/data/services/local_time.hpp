#pragma once
// Local date-times as the device stores them: ISO 8601 without a zone designator, with milliseconds and,
// when there are any, microseconds ("2024-01-15T08:30:00.250", "2024-01-15T08:30:00.250125"). Reading
// goes through `parseIsoTimestamp`, which takes a text without a zone as local time.

#include <string>

#include "core/utils/date_time.hpp"
#include "ui/time_of_day.hpp"

std::string formatLocalDateTime(Timestamp instant);
// The local calendar date of an instant in the business's one readable form (`BusinessLocale::date`):
// "19 Dec 2026", or "Dec 19, 2026" where the month comes first.
std::string formatLocalMediumDate(Timestamp instant);
// That date and the local time on a 24-hour clock: "19 Dec 2026 15:05", or "Dec 19, 2026 15:05".
std::string formatLocalMediumDateTime(Timestamp instant);
// The local date and time in the long form, "December 19, 2026" + gap + "3:05 PM".
std::string formatLocalLongDateTime(Timestamp instant, const char* gap = " ");
// The local time on a 12-hour clock, "3:05 PM", and the local month and day, "Jan 5".
std::string formatLocalClock(Timestamp instant);
std::string formatLocalMonthDay(Timestamp instant);
// The local calendar date of an instant, and its "YYYY-MM-DD" text.
Date localDateOf(Timestamp instant);
std::string formatLocalDate(Timestamp instant);
// Local midnight at the start of a calendar date (dates out of range are normalised: the 0th of a month is
// the last day of the one before).
Timestamp localMidnight(Date date);
// The loop's wall clock (virtual in tests), as a time stamp.
Timestamp wallClockNow();
// `wallClockNow` as a local date-time text.
std::string localNowText();

// The local hour and minute of an instant.
ui::TimeOfDay localTimeOfDay(Timestamp instant);
// A local calendar date at a local hour and minute, as an instant. A time the clocks skip at a change to
// summer time is read with the offset from before the change (02:30 on a day whose clocks jump from 02:00
// to 03:00 is 03:30 of the new time).
Timestamp localDateTime(Date date, ui::TimeOfDay time);
// A date the user chose, at the local hour and minute of `now` (seconds and fractions zero), as the server
// takes a moment: UTC in ISO 8601 with milliseconds and "Z" ("2026-12-29T14:45:00.000Z" for 29 December
// at 16:45 two hours east of UTC).
std::string dateAtCurrentTimeUtcIso(Date date, Timestamp now = wallClockNow());
// The end of a local calendar day: the local midnight that starts the next day, in UTC in ISO 8601 with
// milliseconds and "Z" (14 March 2025 two hours east of UTC ends at "2025-03-14T22:00:00.000Z").
std::string localDayEndUtcIso(Date date);
