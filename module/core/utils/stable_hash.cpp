/*
 * Mixes each byte into a 64-bit state, whose low bits give the negative identifiers.
 */
#include "core/utils/stable_hash.hpp"

std::uint64_t stableHash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    // The cast stops a byte above 127 from sign-extending into the hash's upper bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::int64_t stableNegativeId(std::string_view text) {
  return -static_cast<std::int64_t>(stableHash(text) & 0x7FFFFFFFULL) - 1;
}
