#pragma once
// The reads the server answered, for the writes whose outcome is unknown: a page holds other content back
// after such a write (screens/shared/keyed_create.hpp) until its records were read again, and only a read
// (a GET) answered with a success after the outcome became unknown shows what the server holds. A reload that
// failed (offline, a 5xx) answers nothing, so the hold lasts.
//
//   ReadBacks::instance().readAnswered();               // the API client: a read came back
//   ReadBacks::instance().markUnknown(key);             // the write under `key` may have been recorded
//   if (!ReadBacks::instance().holdOver(key)) { ... "the last one may have been recorded" ...; }

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ReadBacks {
 public:
  static ReadBacks& instance() { return *slot(); }
  static void reset() { slot() = std::make_unique<ReadBacks>(); }

  void readAnswered() { ++reads_; }
  // The write under `key` may have been recorded: only the reads answered from now on tell what became of it.
  void markUnknown(const std::string& key) {
    if (held_.size() >= kKept) held_.erase(held_.begin());
    held_[key] = Held{.readsBefore = reads_, .told = false};
  }
  // A press of other content while the write under `key` is unknown: whether its hold is over, because the
  // user was told of it at an earlier press and a read came back since the outcome became unknown. A press
  // held is the one that tells. A key never marked counts every read.
  bool holdOver(const std::string& key) {
    Held& held = held_.try_emplace(key, Held{.readsBefore = 0, .told = false}).first->second;
    if (held.told && reads_ > held.readsBefore) {
      held_.erase(key);
      return true;
    }
    held.told = true;
    return false;
  }

 private:
  struct Held {
    std::uint64_t readsBefore = 0;
    bool told = false;
  };
  static constexpr std::size_t kKept = 256;

  static std::unique_ptr<ReadBacks>& slot() {
    static std::unique_ptr<ReadBacks> one = std::make_unique<ReadBacks>();
    return one;
  }

  std::uint64_t reads_ = 0;
  std::map<std::string, Held> held_;
};
