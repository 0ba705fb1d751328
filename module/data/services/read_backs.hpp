#pragma once
// The reads the server answered, for the writes whose outcome is unknown: a page holds other content back
// after such a write (screens/shared/keyed_create.hpp) until its records were read again, and only a read
// (a GET) answered with a success after the outcome became unknown shows what the server holds. A reload that
// failed (offline, a 5xx) answers nothing, so the hold lasts. A write whose page names the list it reads again
// (its path) waits for a read of that list: a read of anything else (a badge, a picker) tells nothing of it.
//
//   ReadBacks::instance().readAnswered(path);           // the API client: a read of `path` came back
//   ReadBacks::instance().markUnknown(key, listPath);   // the write under `key` may have been recorded
//   if (!ReadBacks::instance().holdOver(key)) { ... "the last one may have been recorded" ...; }

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The read back of a page that reads no one list again (several, or the record through another page): any
// read answered ends its hold.
inline constexpr const char* kAnyReadBack = "";

class ReadBacks {
 public:
  // The count of the reads answered so far: a point in the session's reads.
  using Stamp = std::uint64_t;

  static ReadBacks& instance() { return *slot(); }
  static void reset() { slot() = std::make_unique<ReadBacks>(); }

  // A read of `path` (its query, if any, aside) was answered with a success.
  void readAnswered(std::string_view path) {
    ++reads_;
    const std::string read(listOf(path));
    if (lastReads_.size() >= kPathsKept && !lastReads_.contains(read)) lastReads_.erase(lastReads_.begin());
    lastReads_[read] = reads_;
  }
  // Now, in the session's reads: a write taken after it is answered after it.
  Stamp stamp() const { return reads_; }
  // The write under `key` may have been recorded: only the reads answered since `since` (default: from now
  // on) tell what became of it; with a `readBack` path, only a read of that list (its query aside) does. A
  // page whose write reads its list again before it returns takes `since` before sending it.
  void markUnknown(const std::string& key, std::string_view readBack = {}, std::optional<Stamp> since = std::nullopt) {
    if (held_.size() >= kKept && !held_.contains(key)) held_.erase(held_.begin());
    held_[key] = Held{.readsBefore = since.value_or(reads_), .told = false, .readBack = std::string(listOf(readBack))};
  }
  // A press of other content while the write under `key` is unknown: whether its hold is over, because the
  // user was told of it at an earlier press and a read came back since the outcome became unknown. A press
  // held is the one that tells. A key never marked counts every read.
  bool holdOver(const std::string& key) {
    Held& held = held_.try_emplace(key, Held{.readsBefore = 0, .told = false, .readBack = {}}).first->second;
    if (held.told && lastRead(held.readBack) > held.readsBefore) {
      held_.erase(key);
      return true;
    }
    held.told = true;
    return false;
  }

 private:
  struct Held {
    Stamp readsBefore = 0;
    bool told = false;
    std::string readBack;  // the list whose read tells; empty: any read does
  };
  // When a read of `list` (empty: of anything) was last answered; 0 when none was.
  Stamp lastRead(const std::string& list) const {
    if (list.empty()) return reads_;
    const auto found = lastReads_.find(list);
    return found == lastReads_.end() ? 0 : found->second;
  }
  // A path without its server, query and trailing "/", so "https://host/api/x/?page=2" and "/api/x" name
  // one list.
  static std::string_view listOf(std::string_view path) {
    if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
      const std::size_t start = path.find('/', scheme + 3);
      path = start == std::string_view::npos ? std::string_view("/") : path.substr(start);
    }
    path = path.substr(0, path.find('?'));
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
  }
  static constexpr std::size_t kKept = 256;
  static constexpr std::size_t kPathsKept = 1024;

  static std::unique_ptr<ReadBacks>& slot() {
    static std::unique_ptr<ReadBacks> one = std::make_unique<ReadBacks>();
    return one;
  }

  Stamp reads_ = 0;
  std::map<std::string, Held> held_;
  // The paths read, each with when it was last answered.
  std::map<std::string, Stamp> lastReads_;
};
