#pragma once
// The idempotency key of one logical write of the accounting screens: taken before the first attempt and
// kept for its retries, so that a time-out after the server booked it never books it twice.

#include <string>
#include <string_view>

// "<kind>-" followed by 32 random hexadecimal digits.
std::string newAccountingWriteKey(std::string_view kind);
