#pragma once
// The idempotency keys of writes that may be queued: one key per logical write, made before its first
// attempt and sent as X-Idempotency-Key on that attempt and on every replay of its queued write.
//
//   const std::string key = OfflineWrites::instance().newKey();

#include <cstdint>
#include <string>

class OfflineWrites {
 public:
  static OfflineWrites& instance();
  // A fresh shared instance (tests).
  static void reset();

  // "w" + the present time in microseconds + "-" + a sequence number of the run.
  std::string newKey();

 private:
  std::uint64_t sequence_ = 0;
};
