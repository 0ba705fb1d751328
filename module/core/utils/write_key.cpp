/*
 * Hands out idempotency keys and decides when a key is kept, replaced or withheld. A caller takes
 * a key with `attempt`, sends its write and reports back through `settle`; the held key, its
 * content and the unknown flag carry the state between those calls. DecisionKeys keeps one such
 * WriteKey per decision name. The static functions only format keys and leave that state alone.
 */
#include "core/utils/write_key.hpp"

#include <atomic>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "core/utils/client_keys.hpp"

namespace {

// Shared by the whole process and atomic, so calls on different threads get different numbers; it
// starts again with each run.
std::atomic<std::uint64_t> queuedKeys{0};

}  // namespace

// The prefix is copied into the closure, since the view may end before the first key is made.
WriteKey::WriteKey(std::string_view prefix) : make_([prefix = std::string(prefix)] { return newClientKey(prefix); }) {}

WriteKey::WriteKey(std::function<std::string()> make) : make_(std::move(make)) {}

WriteKey::Attempt WriteKey::attempt(const nlohmann::json& content) {
  // Returns before `content_` is overwritten, so the unsettled attempt can still be retried under
  // its key.
  if (unknown_ && content != content_) return Attempt{.key = {}, .readBackFirst = true};
  // A key taken but not sent yet (none settled unknown) may go with whatever content comes first.
  if (key_.empty() || (!content_.is_null() && content != content_)) key_ = make_();
  content_ = content;
  return Attempt{.key = key_, .readBackFirst = false};
}

void WriteKey::settle(WriteOutcome outcome) {
  // Nothing left the device: an earlier attempt whose outcome is unknown is still unknown.
  if (outcome == WriteOutcome::unsent) return;
  // After notRecorded the key and content stay: the same content goes again under the same key,
  // and changed content gets a new one in `attempt`.
  unknown_ = outcome == WriteOutcome::unknown;
  if (outcome != WriteOutcome::recorded) return;
  // Done: whatever comes next is another write.
  key_.clear();
  content_ = nullptr;
}

void WriteKey::resume(std::string key) {
  key_ = std::move(key);
  // Null content marks the key as not yet tied to any, so the next attempt keeps it whatever it
  // carries.
  content_ = nullptr;
  unknown_ = false;
}

const std::string& WriteKey::key() {
  if (key_.empty()) key_ = make_();
  return key_;
}

DecisionKeys::DecisionKeys(std::function<std::string(const std::string& decision)> make) : make_(std::move(make)) {}

std::string DecisionKeys::attempt(const std::string& decision) {
  auto found = keys_.find(decision);
  if (found == keys_.end()) {
    // `make` and the name are captured by value, so the stored WriteKey does not refer back to
    // this object.
    found = keys_.emplace(decision, WriteKey([make = make_, decision] { return make(decision); })).first;
  }
  // The content is the decision's own name, which never differs within one entry, so an unknown
  // outcome never holds the key back.
  return found->second.attempt(nlohmann::json(decision)).key;
}

void DecisionKeys::settle(const std::string& decision, WriteOutcome outcome) {
  const auto found = keys_.find(decision);
  if (found == keys_.end()) return;
  if (outcome == WriteOutcome::recorded) {
    // With the entry gone, a later press of the same decision builds a new WriteKey and so a new
    // key.
    keys_.erase(found);
  } else {
    found->second.settle(outcome);
  }
}

bool DecisionKeys::outcomeUnknown(const std::string& decision) const {
  const auto found = keys_.find(decision);
  return found != keys_.end() && found->second.outcomeUnknown();
}

std::string WriteKey::fresh(std::string_view prefix) { return newClientKey(prefix); }

std::string WriteKey::clockKey(Timestamp now) { return clockClientKey(now.time_since_epoch().count()); }

std::string WriteKey::queuedKey(Timestamp now) {
  return fmt::format("w{}-{}", now.time_since_epoch().count(), ++queuedKeys);
}

std::string WriteKey::queuedKey(std::string_view operation, Timestamp now) {
  return fmt::format("{}-{}-{:x}", operation, now.time_since_epoch().count(), randomBelow(2147483648u));
}
