#include "data/services/offline_writes.hpp"

#include <fmt/format.h>

#include <memory>

#include "data/services/local_time.hpp"

namespace {

std::unique_ptr<OfflineWrites>& writesSlot() {
  static std::unique_ptr<OfflineWrites> writes;
  return writes;
}

}  // namespace

OfflineWrites& OfflineWrites::instance() {
  auto& writes = writesSlot();
  if (!writes) writes = std::make_unique<OfflineWrites>();
  return *writes;
}

void OfflineWrites::reset() { writesSlot() = std::make_unique<OfflineWrites>(); }

std::string OfflineWrites::newKey() {
  return fmt::format("w{}-{}", wallClockNow().time_since_epoch().count(), ++sequence_);
}
