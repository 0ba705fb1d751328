#pragma once
// Whole numbers typed or stored as text.

#include <cstdint>
#include <optional>
#include <string_view>

// The text as a whole decimal number: an optional sign and digits only, after trimming blanks; none for
// anything else ("4.5", "4.0", "abc", an empty text) and for numbers beyond 64 bits.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);
