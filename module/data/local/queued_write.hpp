#pragma once
// A write kept on the device and queued in the offline outbox, as one: the local change runs in one
// transaction of the file of the business the write began in, with the request queued in that business's
// outbox as its last step. A failure of either leaves neither; a business that is no longer current
// writes nothing ("Request cancelled").
//
//   const BusinessScope scope = co_await BusinessScope::captureLoaded();   // at the start of the write
//   ... the online attempt fails: the server is out of reach ...
//   auto local = [&]() -> async::Task<void> { co_await localDb.area<LocalCatalogue>().insertUnitModels(units); };
//   co_await queueWithLocalChange(scope, std::move(request), local);

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/services/offline_store_service.hpp"

struct BusinessScope;

// Gives the queued mutation's id.
async::Task<std::string> queueWithLocalChange(const BusinessScope& scope, OfflineStoreService::Request request,
                                              std::function<async::Task<void>()> local);

// The same for a local change that needs the queued mutation's id (a local copy that names it): `then` runs
// in the transaction once the request is queued. A failure of `then`, or of the commit, withdraws the
// queued write.
async::Task<std::string> queueThenLocalChange(const BusinessScope& scope, OfflineStoreService::Request request,
                                              std::function<async::Task<void>(const std::string& mutationId)> then);

// The same for a write the local step may settle in the outbox itself, by folding it into a write that still
// waits there (in `scope.schema`'s outbox, after its local statements): the step gives the request still to
// queue, or none. Gives the queued mutation's id, none when nothing was queued. A failure of the step after
// its outbox change rolls the local change back; the outbox change stays (it is the write's own).
async::Task<std::optional<std::string>> queueAfterLocalChange(
    const BusinessScope& scope, std::function<async::Task<std::optional<OfflineStoreService::Request>>()> local);
