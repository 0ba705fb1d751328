#pragma once
// The program's one random source, and the keys made from it: idempotency keys of writes ("customer-"
// and 32 hexadecimal digits), client keys of the clock-and-number form ("1718000000000000-48213"), and
// random identifiers in the 8-4-4-4-12 form. Every key the program makes draws from here.
//
// The source is one generator for the whole program, seeded from the operating system's random source
// when it is first used; draws from any thread are serialised.
//
//   call.options.headers.set("X-Idempotency-Key", newClientKey("customer"));

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// 64 random bits.
std::uint64_t randomBits();
// Evenly spread over 0 to `bound` - 1; 0 when `bound` is 0.
std::uint64_t randomBelow(std::uint64_t bound);
// `bytes` random bytes as lower-case hexadecimal digits, two a byte.
std::string randomHex(std::size_t bytes);
// Seeds the source anew (tests), so that its draws repeat from run to run.
void seedRandomSource(std::uint64_t seed);

// `prefix`, "-" and 32 random hexadecimal digits (128 bits).
std::string newClientKey(std::string_view prefix);
// The clock in microseconds since the epoch in decimal, "-", and a random whole number from 0 to
// 1073741823 (below 2 to the 30th) in decimal.
std::string clockClientKey(std::int64_t microsSinceEpoch);
// A random identifier: 32 lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12, marked as a
// random one (version 4, variant 1).
std::string randomUuid();
