#pragma once
// Local date-times as the device stores them: ISO 8601 without a zone designator, with milliseconds and,
// when there are any, microseconds ("2024-01-15T08:30:00.250", "2024-01-15T08:30:00.250125"). Reading
// goes through `parseIsoTimestamp`, which takes a text without a zone as local time.

#include <string>

#include "core/utils/date_time.hpp"

std::string formatLocalDateTime(Timestamp instant);
// The local calendar date of an instant in the medium form: "Dec 19, 2026".
std::string formatLocalMediumDate(Timestamp instant);
// The local date and time in the long form, "December 19, 2026" + gap + "3:05 PM".
std::string formatLocalLongDateTime(Timestamp instant, const char* gap = " ");
// "Jan" .. "Dec" for a month counted from 0.
const char* monthAbbreviation(int month);
// The local calendar date of an instant, and its "YYYY-MM-DD" text.
Date localDateOf(Timestamp instant);
std::string formatLocalDate(Timestamp instant);
// Local midnight at the start of a calendar date (dates out of range are normalised: the 0th of a month is
// the last day of the one before).
Timestamp localMidnight(Date date);
// The loop's wall clock (virtual in tests), as a time stamp.
Timestamp wallClockNow();
