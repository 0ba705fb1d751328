/*
 * Makes random numbers and the text keys built on them. Every draw comes from one process-wide
 * generator behind a mutex: randomBits feeds randomBelow and randomHex, and these feed the client
 * keys and UUIDs. The generator seeds itself from the system's random device at the first draw
 * unless seedRandomSource was called before, which makes the sequence repeatable.
 */
#include "core/utils/client_keys.hpp"

#include <array>
#include <mutex>
#include <random>

#include <fmt/format.h>

namespace {

class Source {
 public:
  static Source& instance() {
    static Source source;
    return source;
  }

  std::uint64_t bits() {
    // The lock spans the seeding check and the draw, so concurrent first calls seed only once.
    std::lock_guard lock(mutex_);
    if (!seeded_) {
      std::random_device device;
      std::array<std::uint32_t, 8> words{};
      for (auto& word : words) word = device();
      std::seed_seq seed(words.begin(), words.end());
      generator_.seed(seed);
      seeded_ = true;
    }
    return generator_();
  }

  void seed(std::uint64_t value) {
    std::lock_guard lock(mutex_);
    generator_.seed(value);
    seeded_ = true;
  }

 private:
  std::mutex mutex_;
  std::mt19937_64 generator_;
  bool seeded_ = false;
};

}  // namespace

std::uint64_t randomBits() { return Source::instance().bits(); }

std::uint64_t randomBelow(std::uint64_t bound) {
  if (bound == 0) return 0;
  // Draws in the last, incomplete round of `bound` are drawn again, so that no value is favoured.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  // For a bound of 10, UINT64_MAX % 10 is 5, so the limit is UINT64_MAX - 5 and the six highest
  // values are drawn again.
  std::uint64_t value = randomBits();
  while (value >= limit) value = randomBits();
  return value % bound;
}

std::string randomHex(std::size_t bytes) {
  std::string text;
  text.reserve(bytes * 2);
  while (text.size() < bytes * 2) {
    const std::string word = fmt::format("{:016x}", randomBits());
    // Each draw gives 16 zero-padded digits, and the last is cut to fit: 3 bytes take 6 digits of
    // one draw.
    text.append(word, 0, std::min(word.size(), bytes * 2 - text.size()));
  }
  return text;
}

void seedRandomSource(std::uint64_t seed) { Source::instance().seed(seed); }

std::string newClientKey(std::string_view prefix) { return fmt::format("{}-{}", prefix, randomHex(16)); }

std::string clockClientKey(std::int64_t microsSinceEpoch) {
  return fmt::format("{}-{}", microsSinceEpoch, randomBelow(1u << 30));
}

std::string randomUuid() {
  std::string digits = randomHex(16);
  // Position 12 opens the third group and carries the UUID version, 4; position 16 opens the
  // fourth and carries the variant, one of 8, 9, a or b.
  digits[12] = '4';
  digits[16] = "89ab"[randomBelow(4)];
  return fmt::format("{}-{}-{}-{}-{}", digits.substr(0, 8), digits.substr(8, 4), digits.substr(12, 4),
                     digits.substr(16, 4), digits.substr(20));
}
