/*
 * Wraps a server read so that its answer is saved to disk and can stand in later when the server
 * is unreachable. `readThrough` picks between copy and server, then hands file work to one worker
 * that runs its jobs in order. Those jobs use `folder_`, `trimming_` and `writeCount_`;
 * `generation_`, `writtenAt_` and `servedAt_` belong to the calling side. After each wait a read
 * checks that the cache still lives and that `clear` has not raised the generation.
 */
#include "data/services/api_read_cache.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "async/log.hpp"
#include "core/utils/durable_file.hpp"
#include "core/utils/json_fields.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/services/answer_rows.hpp"
#include "data/services/api_status.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Matched as plain prefixes, so an entry without a closing slash also takes in longer names. The
// array size must equal the number of entries: a spare element would be an empty text, which every
// path starts with, and nothing would be covered any more.
constexpr std::array<std::string_view, 20> kExcludedPrefixes{
    "/api/auth/",      "/api/rbac/",     "/api/tenants/",   "/api/tenant-config/", "/api/products/",
    "/api/customers/", "/api/orders/",   "/api/pos-sessions/", "/api/purchases/",  "/api/warehouse/",
    "/api/discounts/", "/api/services/", "/api/service-",   "/api/reports/",       "/api/audit/",
    "/api/dashboard",  "/api/search/",   "/api/sync/",      "/api/verticals/pharmacy/",
    // A live question: an earlier answer would tell an expense that it fits a budget spent since.
    "/api/accounting/budget-check/",
};

// Answers of at least this many rows are copied for saving on a worker of their own (the saving worker
// may still be writing earlier copies).
constexpr std::size_t kRowsCopiedOffThread = 32;

std::shared_ptr<async::Worker> savedReadCopier() {
  static const auto worker = std::make_shared<async::Worker>("saved read copies");
  return worker;
}

// The path part of an absolute address ("/api/x/" of "https://host/api/x/?a=1").
std::string_view pathPart(std::string_view address) {
  const auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return address;
  // The search starts behind "://". In the example above the scheme ends at 5, the search begins
  // at 8, the slash is found at 12 and the "?" at 19, which leaves the 7 characters "/api/x/".
  const auto start = address.find('/', scheme + 3);
  if (start == std::string_view::npos) return "/";
  const auto end = address.find_first_of("?#", start);
  return address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string valueText(const json& value) {
  if (auto text = json_value::text(value)) return *text;
  return value.is_null() ? "null" : value.dump();
}

// Deletes the oldest files until the folder holds at most `limit` bytes.
void trimFolder(const fs::path& folder, std::uintmax_t limit) {
  struct Entry {
    fs::path path;
    std::uintmax_t size;
    fs::file_time_type modified;
  };
  std::vector<Entry> files;
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::error_code error;
    if (!entry.is_regular_file(error)) continue;
    // A file whose size or time cannot be read is left out of both the list and the total, and
    // trimming goes on.
    const auto size = entry.file_size(error);
    if (error) continue;
    const auto modified = entry.last_write_time(error);
    if (error) continue;
    files.push_back({entry.path(), size, modified});
    total += size;
  }
  std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  for (const auto& file : files) {
    if (total <= limit) break;
    std::error_code error;
    // The total falls only when a file was really removed. With a limit of 100 and files of 60, 50
    // and 30 from oldest to newest, removing the first brings 140 down to 80 and the loop stops.
    if (fs::remove(file.path, error)) total -= file.size;
  }
}

std::unique_ptr<ApiReadCache>& apiReadCacheSlot() {
  static std::unique_ptr<ApiReadCache> cache;
  return cache;
}

// Gives a function rather than a path, so the support directory is looked up inside the worker
// jobs, where their handlers catch a failure.
std::function<fs::path()> folderOf(std::optional<fs::path> folder) {
  if (folder) return [folder = *folder] { return folder; };
  return [] { return applicationSupportDirectory() / ApiReadCache::kFolder; };
}

}  // namespace

ApiReadCache& ApiReadCache::instance() {
  auto& cache = apiReadCacheSlot();
  if (!cache) cache = std::make_unique<ApiReadCache>(folderOf(std::nullopt), SavedReadsTrimming());
  return *cache;
}

void ApiReadCache::reset(std::optional<std::filesystem::path> folder, SavedReadsTrimming trimming) {
  apiReadCacheSlot() = std::make_unique<ApiReadCache>(folderOf(std::move(folder)), trimming);
}

ApiReadCache::ApiReadCache(std::function<std::filesystem::path()> folder, SavedReadsTrimming trimming)
    : folder_(std::move(folder)), trimming_(trimming) {}

bool ApiReadCache::covers(std::string_view path) {
  // A full address is cut down to its path first, since the excluded prefixes begin at "/api/".
  const std::string_view tested = path.starts_with("http") ? pathPart(path) : path;
  return std::none_of(kExcludedPrefixes.begin(), kExcludedPrefixes.end(),
                      [tested](std::string_view prefix) { return tested.starts_with(prefix); });
}

bool ApiReadCache::isUnreachable(const net::HttpFailure& failure) {
  // When the server did answer, its status alone decides and the failure kind is not looked at.
  if (const auto& response = failure.response()) {
    return isUnreachableStatus(response->status);
  }
  switch (failure.kind()) {
    case net::FailureKind::notConnected:
    case net::FailureKind::connectionError:
    case net::FailureKind::connectTimeout:
    case net::FailureKind::receiveTimeout:
    case net::FailureKind::sendTimeout:
    case net::FailureKind::unknown:
      return true;
    default:
      return false;
  }
}

// The name must come out the same for saving and reading, so changing this text makes existing
// copies unfindable. Keys are sorted to make their order irrelevant: schema "acme", path "/api/x/"
// and the query b=2, a=1 give "acme|/api/x/|a=1&b=2". A query that is no object adds nothing.
std::string ApiReadCache::nameFor(std::string_view schema, std::string_view path, const json& query) {
  std::string text = fmt::format("{}|{}|", schema, path);
  if (query.is_object()) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : query.items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0) text += '&';
      text += keys[i] + "=" + valueText(query.at(keys[i]));
    }
  }
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA1, text.data(), static_cast<gssize>(text.size()));
  std::string name(digest);
  // GLib allocated the digest, so it is freed with `g_free` once the string holds its own copy.
  g_free(digest);
  return name;
}

async::Task<ApiResponse> ApiReadCache::readThrough(Fetch fetch, std::function<bool()> knownOffline,
                                                   std::function<void()> markOffline, std::string path, json query,
                                                   std::optional<std::string> schema, bool rawText, Accepts accepts) {
  // Once the cache is gone a read ends with what the server said, or as it failed, and keeps nothing.
  const async::LifetimeToken alive = lifetime_.token();
  // Remembered before the first wait; a different value later means `clear` ran meanwhile, and the
  // read then neither serves nor saves a copy.
  const auto generation = generation_;
  // Without a schema, or for an area not covered, the fetch is passed on as it is: `accepts` and
  // `markOffline` are not called.
  if (!schema || schema->empty() || !covers(path)) co_return co_await fetch();
  const std::string name = nameFor(*schema, path, query);

  // Known to be offline, the read skips the server if a usable copy exists. A missing copy, or one
  // made out of date by a write, falls through to the fetch.
  if (knownOffline() && !outdated(*schema, path)) {
    auto copy = co_await read(name, rawText);
    // `alive` has to be tested first, because `generation_` is a member and may be read only while
    // the cache exists.
    if (alive.alive() && copy && generation == generation_) co_return served(*copy, path);
  }

  // The failure is carried out of the handler because a coroutine cannot `co_await` inside a catch
  // block, and reading the copy needs a wait.
  std::exception_ptr failure;
  try {
    ApiResponse answer = co_await fetch();
    // An answer its reader refuses fails the read here, before anything is kept.
    if (accepts && isSuccessStatus(answer.status)) accepts(answer);
    if (alive.alive() && isSuccessStatus(answer.status) && generation == generation_) {
      // The copy to save of a large answer is made on a worker while the read waits, not on this thread.
      std::optional<ordered_json> body;
      if (answerRowCount(answer.data) >= kRowsCopiedOffThread) {
        const std::shared_ptr<async::Worker> copier = savedReadCopier();
        const ordered_json& data = answer.data;
        // Holds a reference into `answer`, which stays valid because the coroutine's frame keeps
        // `answer` until the copier has finished.
        auto copy = [&data] { return data; };
        body = co_await copier->run(copy);
      }
      // Tested again because the wait for the copier gave `clear` or a replacement of the cache
      // time to happen.
      if (alive.alive() && generation == generation_) {
        if (body) {
          // False is right even for a raw text read: its data is a string, which counts as 0 rows
          // and so never takes this branch.
          startSave(name, std::move(*body), false);
        } else {
          startSave(name, answer.data, rawText);
        }
        setServedAt(std::nullopt);
        // Notes this path as answered live for each write at or below it. After a write at
        // "/a/b/7/pickup/", an answer for "/a/b/" settles the list, while "/a/b/7/" stays out of
        // date until it is answered itself.
        const std::string below = *schema + "|" + path;
        for (auto& [written, answered] : writtenAt_) {
          if (written.starts_with(below)) answered.insert(below);
        }
      }
    }
    co_return answer;
  } catch (const net::HttpFailure& error) {
    // Failures that do not mean an unreachable server, and those that arrive after a clear or a
    // replacement, go on to the caller unchanged.
    if (!alive.alive() || !isUnreachable(error) || generation != generation_) throw;
    failure = std::current_exception();
  }
  markOffline();
  // `outdated` is not asked here: with the server out of reach, an older copy is preferred to a
  // failure. If there is none, the original failure is thrown again below.
  auto copy = co_await read(name, rawText);
  if (alive.alive() && copy && generation == generation_) co_return served(*copy, path);
  std::rethrow_exception(failure);
}

// The status is 200 whatever the success status of the live answer was, since the file keeps just
// the time and the data. `fromSavedCopy` lets the caller tell the two apart.
ApiResponse ApiReadCache::served(const SavedRead& copy, const std::string& path) {
  setServedAt(copy.at);
  ApiResponse answer;
  answer.status = 200;
  answer.data = copy.data;
  answer.path = path;
  answer.fromSavedCopy = true;
  return answer;
}

void ApiReadCache::setServedAt(std::optional<Timestamp> at) {
  // Listeners hear of changes only, so a run of live answers announces nothing. The field is set
  // before the announcement, so a listener that reads `servedAt` finds the new value.
  if (servedAt_ == at) return;
  servedAt_ = at;
  servedAtChanges_.announce(at);
}

// Shares the worker with the saves, so a read queued after a save finds that save's result. A
// missing, damaged or incomplete file counts as no copy.
async::Task<std::optional<SavedRead>> ApiReadCache::read(std::string name, bool asText) {
  auto work = [this, &name, asText]() -> std::optional<SavedRead> {
    try {
      const fs::path file = folder_() / (name + ".json");
      std::ifstream in(file, std::ios::binary);
      if (!in) return std::nullopt;
      std::stringstream text;
      text << in.rdbuf();
      // With exceptions switched off, bad JSON gives a discarded value, which the object test
      // below turns away.
      ordered_json parsed = ordered_json::parse(text.str(), nullptr, false);
      if (!parsed.is_object() || !parsed.contains("data")) return std::nullopt;
      auto at = parsed.contains("at") && parsed["at"].is_string() ? json_value::timestamp(json(parsed["at"])) : std::nullopt;
      if (!at) return std::nullopt;
      // The text is written anew from the parsed data, so its spacing may differ from the body the
      // server sent.
      if (asText) return SavedRead{parsed["data"].dump(), *at};
      return SavedRead{std::move(parsed["data"]), *at};
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  co_return co_await worker_.run(work);
}

void ApiReadCache::startSave(std::string name, ordered_json body, bool isText) {
  // A text must be a string of at most `kLargestCopy` bytes, checked before it is queued for
  // parsing; other data must be an object or a list.
  if (isText ? !body.is_string() || body.get_ref<const std::string&>().size() > kLargestCopy
             : !body.is_object() && !body.is_array()) {
    return;
  }
  // The worker runs jobs in order, so a later `clear` deletes the folder only after this write.
  const std::string at = formatLocalDateTime(std::chrono::floor<std::chrono::milliseconds>(wallClockNow()));
  // The job uses `this` without a lifetime check, which holds because `worker_` is the last member
  // and is drained before the others go.
  worker_.post([this, at, isText, name = std::move(name), body = std::move(body)]() mutable {
    try {
      if (isText) {
        // Read here, off the UI thread; a text that holds no object or list (a file, a bare value) keeps
        // the copy saved before it.
        ordered_json held = ordered_json::parse(body.get_ref<const std::string&>(), nullptr, false);
        if (!held.is_object() && !held.is_array()) return;
        body = std::move(held);
      }
      ordered_json copy = ordered_json::object();
      copy["at"] = at;
      copy["data"] = std::move(body);
      const std::string text = copy.dump();
      // Measured on the finished file text, including the time. A copy that is too large is
      // dropped and the earlier file stays.
      if (text.size() > kLargestCopy) return;
      const fs::path folder = folder_();
      fs::create_directories(folder);
      const fs::path file = folder / (name + ".json");
      writeFileDurably(file, text, ".part");
      // Counts successful writes only, so the default trims after the 100th, the 200th and so on.
      // `every` must not be 0, as it is the divisor.
      if (++writeCount_ % trimming_.every == 0) trimFolder(folder, trimming_.limit);
    } catch (const std::exception& error) {
      async::logDebug("A saved read could not be written: {}", error.what());
    }
  });
}

void ApiReadCache::wroteTo(std::string_view schema, std::string_view path) {
  if (schema.empty() || !covers(path)) return;
  // Creates the entry or empties the existing one: a second write at the same path makes reads
  // answered since the first out of date again.
  writtenAt_[std::string(schema) + "|" + std::string(path)].clear();
}

bool ApiReadCache::outdated(std::string_view schema, std::string_view path) const {
  // Built exactly as in `readThrough` and `wroteTo`; the prefix test depends on all three using
  // the same form. A write at "acme|/a/b/7/pickup/" affects a read of "/a/b/7/" but not one of
  // "/a/b/8/".
  const std::string below = std::string(schema) + "|" + std::string(path);
  return std::any_of(writtenAt_.begin(), writtenAt_.end(), [&below](const auto& write) {
    return write.first.starts_with(below) && !write.second.contains(below);
  });
}

async::Task<void> ApiReadCache::clear() {
  // Raised before the wait, so reads under way are turned away at once, while saves already queued
  // still run and are deleted by the job behind them.
  ++generation_;
  writtenAt_.clear();
  setServedAt(std::nullopt);
  auto work = [this] {
    try {
      // The error code covers the deletion and the handler below covers a failed folder lookup.
      // Both are just logged, so `clear` completes even if files remain.
      std::error_code error;
      fs::remove_all(folder_(), error);
      if (error) async::logWarning("The saved reads could not be deleted: {}", error.message());
    } catch (const std::exception& error) {
      async::logWarning("The saved reads could not be deleted: {}", error.what());
    }
  };
  co_await worker_.run(work);
}

async::Task<void> ApiReadCache::whenSaved() {
  // An empty job is enough: the worker reaches it after everything queued earlier.
  auto work = [] {};
  co_await worker_.run(work);
}
