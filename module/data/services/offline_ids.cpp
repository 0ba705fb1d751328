/*
 * Hands out negative identifiers from one allocator, created on first use and kept in a
 * function-local static. next() starts from the negated clock and walks downwards, past the last
 * identifier given and the ones noted in use. The noting methods fill that set, so they have to
 * run before next() for stored identifiers to be skipped.
 */
#include "data/services/offline_ids.hpp"

#include <charconv>
#include <memory>
#include <string_view>

#include "data/services/local_time.hpp"
#include "data/services/storage_service.hpp"

namespace {

std::unique_ptr<TemporaryIds>& temporaryIdsSlot() {
  static std::unique_ptr<TemporaryIds> ids;
  return ids;
}

std::int64_t wallClockMicros() { return wallClockNow().time_since_epoch().count(); }

// The negative integer after the last dot of a key, if the key ends in one.
std::optional<std::int64_t> trailingNegativeId(std::string_view key) {
  // The whole tail must parse and lie below zero: "offline.ids.shop.-17" gives -17, while
  // "a.-17x", "a.17" and a key without a dot give nothing.
  const auto dot = key.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view tail = key.substr(dot + 1);
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), id);
  if (error != std::errc() || end != tail.data() + tail.size() || id >= 0) return std::nullopt;
  return id;
}

}  // namespace

TemporaryIds& TemporaryIds::instance() {
  auto& ids = temporaryIdsSlot();
  if (!ids) ids = std::make_unique<TemporaryIds>();
  return *ids;
}

void TemporaryIds::reset(Clock clock) { temporaryIdsSlot() = std::make_unique<TemporaryIds>(std::move(clock)); }

TemporaryIds::TemporaryIds(Clock clock) : clock_(clock ? std::move(clock) : Clock(wallClockMicros)) {}

std::int64_t TemporaryIds::next() {
  std::int64_t candidate = -clock_();
  // With last_ at -1000 and the clock still at 1000, or set back to 900, the candidate becomes
  // -1001.
  if (last_ && candidate >= *last_) candidate = *last_ - 1;
  while (inUse_.contains(candidate)) --candidate;
  last_ = candidate;
  return candidate;
}

void TemporaryIds::noteInUse(std::int64_t id) {
  if (id < 0) inUse_.insert(id);
}

void TemporaryIds::noteStoredKeys(std::string_view prefix) {
  for (const auto& [key, size] : StorageService::textSizesWithPrefix(prefix)) {
    if (const auto id = trailingNegativeId(key)) noteInUse(*id);
  }
}
