#pragma once
// Today's local calendar date by the loop's wall clock (virtual in tests).

#include "data/services/local_time.hpp"

inline Date localToday() { return localDateOf(wallClockNow()); }
