#pragma once
// Large copies in the offline cache (a report of thousands of rows): the same entries as
// `OfflineStoreService::putCache` and `getCache` keep, under the same preference keys and with the same
// byte limit, but their text is made and read on a worker instead of the UI thread, and their objects keep
// the order of their keys. Either pair reads what the other wrote.

#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"

namespace async {
class Worker;
}
class OfflineStoreService;

namespace offline_cache {

// Stores `data` without expiry under `key` (a key of `OfflineStoreService::cacheKey`); the data is given up to
// `worker`, which encodes and frees it.
async::Task<void> putLargeCopy(OfflineStoreService& store, std::string key, nlohmann::ordered_json data,
                               std::shared_ptr<async::Worker> worker);
// The data of the entry under `key`, decoded on `worker`; none without a readable entry that has not expired
// (such an entry is removed).
async::Task<std::optional<nlohmann::ordered_json>> getLargeCopy(std::string key, std::shared_ptr<async::Worker> worker);

}  // namespace offline_cache
