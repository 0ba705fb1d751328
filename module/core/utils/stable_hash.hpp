#pragma once
// A hash of text that is the same in every run and on every machine (64-bit FNV-1a over the bytes), for
// values that are kept or compared beyond one run: identifiers derived from names, cache file names.
// Not for secrets: anyone can make two texts with the same hash.

#include <cstdint>
#include <string_view>

std::uint64_t stableHash(std::string_view text);

// A negative identifier for a record known only by its text (a category named by its products): minus the
// hash's low 31 bits, less one, so from -1 to -2147483648: never 0, and far from the temporary
// identifiers of records made offline (minus a clock in microseconds).
std::int64_t stableNegativeId(std::string_view text);
