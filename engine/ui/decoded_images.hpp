#pragma once
// Decoded images, ready to paint, by source and size. `Image` nodes ask it for their pixels at the size they
// are shown at: the first ask starts the decoding on the cache's worker and later paints take the result
// from memory, so neither a paint nor a new image waits for a decoder on the UI thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "async/task.hpp"
#include "async/worker.hpp"
#include "ui/backend.hpp"

namespace ui {

class DecodedImageCache {
 public:
  // What the cache keeps by default: the decoded pixels (4 bytes each), least recently used out first.
  static constexpr std::size_t defaultLimit = 96u << 20;

  static DecodedImageCache& instance();
  DecodedImageCache();
  ~DecodedImageCache();
  DecodedImageCache(const DecodedImageCache&) = delete;
  DecodedImageCache& operator=(const DecodedImageCache&) = delete;

  // The outcome of one decoding: the pixels, or why there are none.
  struct Result {
    ImageData image = {};
    Size natural = {};  // the image's own size
    std::string error = {};
    bool failed() const { return !error.empty(); }
  };

  // Held by whoever waits for a decoding; dropping it gives up the wait, and a decoding nobody waits for
  // any more is skipped.
  using Ticket = std::shared_ptr<void>;

  // The result for `source` at `target` (0 x 0: only the image's own size, read from its header), when it
  // is known; null otherwise. Marks it as recently used.
  const Result* find(const ImageSource& source, const ImageTarget& target);
  // Starts the decoding (or joins one under way) with `backend`'s decoder; `ready` runs on the UI thread
  // once the result is in the cache, unless the ticket was dropped before.
  Ticket request(const ImageSource& source, const ImageTarget& target, Backend& backend, std::function<void()> ready);

  void setLimit(std::size_t bytes);
  std::size_t limit() const { return limit_; }
  // Bytes of decoded pixels held now.
  std::size_t bytes() const { return used_; }
  std::size_t entries() const { return entries_.size(); }
  // Decodings asked for and not yet answered.
  std::size_t pending() const { return pending_.size(); }
  // Decodings run so far (skipped ones not counted).
  int decodes() const { return decodes_; }
  // Completes once every decoding queued before it has run and answered.
  async::Task<void> whenIdle();
  // Forgets what is kept and the limit (tests reset with it).
  void clear();

 private:
  struct Pending;
  struct Waiter;
  struct Entry {
    Result result;
    std::size_t cost = 0;
    std::weak_ptr<const std::vector<std::uint8_t>> bytes;  // the source's bytes, to tell a reused address apart
    std::list<std::string>::iterator position;
  };
  static std::string keyOf(const ImageSource& source, const ImageTarget& target);
  void store(const std::string& key, const ImageSource& source, Result result);
  void trim();
  void startJob(const std::string& key, const std::shared_ptr<Pending>& pending);
  void finish(const std::string& key, const std::shared_ptr<Pending>& pending, std::optional<Result> result);
  // Started by the first decoding: a session that shows no image has no thread for them.
  async::Worker& worker();

  std::size_t limit_ = defaultLimit;
  std::size_t used_ = 0;
  int decodes_ = 0;
  std::list<std::string> recency_;  // most recently used first
  std::unordered_map<std::string, Entry> entries_;
  std::unordered_map<std::string, std::shared_ptr<Pending>> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<async::Worker> worker_;  // last: drained before the members its jobs answer to go
};

}  // namespace ui
