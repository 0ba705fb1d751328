/*
 * Splits each cache access in two: encoding, parsing and freeing the large tree run in a lambda on
 * the worker, while the calls to the preference store stay outside it. The lambdas hold locals of
 * the coroutine by reference, which works because the coroutine stays suspended, with its frame
 * alive, until the worker is done.
 */
#include "data/services/offline_cache_copies.hpp"

#include "async/worker.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"

namespace offline_cache {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

std::string preferenceOf(const std::string& key) { return std::string(OfflineStoreService::kCacheKey) + "." + key; }

}  // namespace

async::Task<void> putLargeCopy(OfflineStoreService& store, std::string key, ordered_json data,
                               std::shared_ptr<async::Worker> worker) {
  OfflineCacheEntry entry;
  entry.key = key;
  entry.tenantSchema = co_await store.tenantSchema();
  entry.cachedAt = wallClockNow();
  ordered_json stored = entry.toJson();
  auto encode = [&stored, &data] {
    stored["data"] = std::move(data);
    std::string text = stored.dump();
    // Frees the tree here on the worker; otherwise it would be freed with the coroutine's frame.
    ordered_json().swap(stored);
    return text;
  };
  std::string text = co_await worker->run(encode);
  auto write = StorageService::saveString(preferenceOf(key), std::move(text));
  // As the store's own writes: the sizes are known without reading the entries; only a cache past its limit
  // is swept.
  std::size_t bytes = 0;
  for (const auto& [name, size] : StorageService::textSizesWithPrefix(std::string(OfflineStoreService::kCacheKey) + ".")) {
    bytes += size;
  }
  co_await std::move(write);
  if (bytes > OfflineStoreService::kCacheByteLimit) co_await store.sweepCache();
}

async::Task<std::optional<ordered_json>> getLargeCopy(std::string key, std::shared_ptr<async::Worker> worker) {
  const std::string preference = preferenceOf(key);
  auto text = StorageService::getString(preference);
  if (!text || text->empty()) co_return std::nullopt;
  const Timestamp now = wallClockNow();
  auto decode = [&text, now]() -> std::optional<ordered_json> {
    ordered_json stored = ordered_json::parse(*text, nullptr, false);
    std::string().swap(*text);
    if (!stored.is_object()) return std::nullopt;
    ordered_json data;
    if (const auto found = stored.find("data"); found != stored.end()) {
      data = std::move(*found);
      // With `data` taken out, only the entry's other fields are copied into the plain json that
      // `fromJson` reads, and the data keeps its key order.
      stored.erase(found);
    }
    try {
      if (OfflineCacheEntry::fromJson(json(stored)).isExpired(now)) return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
    return data;
  };
  auto data = co_await worker->run(decode);
  // Text that does not parse, a malformed entry and an expired one arrive here as none. An entry
  // without a "data" member does not: it is given as JSON null.
  if (!data) co_await StorageService::remove(preference);
  co_return data;
}

}  // namespace offline_cache
