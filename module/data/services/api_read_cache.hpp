#pragma once
// Saved copies of the business's read answers, served when the server cannot be reached.
//
// One file per distinct request in the folder "saved_reads" of the application-support directory, named
// by the SHA-1 of schema, path and query. Areas that keep an offline copy of their own (products,
// customers, orders, inventory, …) are not covered, nor is the budget check. Files are read and written on a worker thread; the
// live answer never waits for its save. The folder is trimmed to 150 MiB after every 100th write.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "async/worker.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/services/api_response.hpp"
#include "net/http_failure.hpp"

struct SavedRead {
  nlohmann::ordered_json data;
  Timestamp at;
};

// When the folder of saved reads is trimmed, and to what size.
struct SavedReadsTrimming {
  std::uint64_t every = 100;            // after every so many successful writes of the process
  std::uintmax_t limit = 157'286'400;   // bytes kept (150 MiB)
};

class ApiReadCache {
 public:
  static constexpr const char* kFolder = "saved_reads";
  static constexpr std::size_t kLargestCopy = 8'388'608;

  using Fetch = std::function<async::Task<ApiResponse>()>;
  using Accepts = std::function<void(const ApiResponse&)>;

  static ApiReadCache& instance();
  // Replaces the instance (tests); the folder defaults to "saved_reads" of the application-support
  // directory.
  static void reset(std::optional<std::filesystem::path> folder = std::nullopt,
                    SavedReadsTrimming trimming = SavedReadsTrimming());

  ApiReadCache(std::function<std::filesystem::path()> folder, SavedReadsTrimming trimming);
  ApiReadCache(const ApiReadCache&) = delete;
  ApiReadCache& operator=(const ApiReadCache&) = delete;

  // The answer of `fetch`, or a saved copy when the device is known to be offline or the fetch fails as
  // unreachable. Failures that cannot be served pass through unchanged. With `rawText` the answer's data is
  // its body as a text: saved when that text is a JSON object or list, and a copy is served as its text.
  // A live success answer is saved only once `accepts` (the reader's check, when given) took it: what the
  // check throws fails the read and leaves the copy saved before for the next read offline.
  async::Task<ApiResponse> readThrough(Fetch fetch, std::function<bool()> knownOffline, std::function<void()> markOffline,
                                       std::string path, nlohmann::json query, std::optional<std::string> schema,
                                       bool rawText = false, Accepts accepts = {});

  // A write the server took under `schema` at `path`: the saved copies of the reads it leads down from (the
  // list "/a/b/" and the record "/a/b/7/" for a step at "/a/b/7/pickup/") no longer show what the server
  // holds, so while the device is known offline a read of them asks the server first, until one is answered.
  void wroteTo(std::string_view schema, std::string_view path);

  // Deletes every saved copy; reads and saves under way neither serve nor save.
  async::Task<void> clear();
  // Completes once every save started before it has ended.
  async::Task<void> whenSaved();

  // The save time of the copy most recently served; none after a live answer and after `clear`.
  const std::optional<Timestamp>& servedAt() const { return servedAt_; }
  async::Broadcast<std::optional<Timestamp>>& servedAtChanges() { return servedAtChanges_; }

  static bool covers(std::string_view path);
  // No answer and a connection error, a time-out or an unknown kind; or status 502, 503 or 504.
  static bool isUnreachable(const net::HttpFailure& failure);
  static std::string nameFor(std::string_view schema, std::string_view path, const nlohmann::json& query);

 private:
  // With `asText` the copy's data is given as its JSON text.
  async::Task<std::optional<SavedRead>> read(std::string name, bool asText);
  // A text body is saved as the JSON it holds, when that is an object or a list.
  void startSave(std::string name, nlohmann::ordered_json body, bool isText);
  ApiResponse served(const SavedRead& copy, const std::string& path);
  void setServedAt(std::optional<Timestamp> at);

  // Whether a write taken at a path below `path` (or at it) made its saved copy out of date.
  bool outdated(std::string_view schema, std::string_view path) const;

  std::function<std::filesystem::path()> folder_;
  // "<schema>|<path>" of each write taken, with the reads it leads down from answered live since.
  std::map<std::string, std::set<std::string>> writtenAt_;
  SavedReadsTrimming trimming_;
  std::uint64_t generation_ = 0;
  std::uint64_t writeCount_ = 0;  // worker thread only
  std::optional<Timestamp> servedAt_;
  async::Broadcast<std::optional<Timestamp>> servedAtChanges_;
  // Checked after every wait of a read: the cache may be replaced while a read waits for the server.
  async::Lifetime lifetime_;
  async::Worker worker_{"saved reads"};  // last: drained before the members it uses go
};
