#pragma once
// Today's local calendar date by the loop's wall clock (virtual in tests), and the calendar day some days
// from another.

#include <chrono>

#include "data/services/local_time.hpp"

inline Date localToday() { return localDateOf(wallClockNow()); }

// The day `days` after `day` (before it for a negative count).
inline Date daysAfter(Date day, int days) { return Date{std::chrono::sys_days{day} + std::chrono::days(days)}; }
