/*
 * Sends the calls that start, finish and cancel a processing run, and reads the runs and the saved
 * processes. The three run calls share one POST helper, which sets the idempotency key, checks the
 * answer and types its errors. The run list captures the business scope first, checks it again
 * once the answer is in, and stores the raw rows under a key of that scope; the cached read parses
 * such rows in the same way. Failed server calls leave through rethrowTyped, while a failed
 * removal goes through rethrowOnlineOnly.
 */
#include "async/cancellation.hpp"
#include "core/utils/json_fields.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/page_walk.hpp"

namespace {

using json = nlohmann::json;

// Run 7 with "finish" gives kProcessingRunsPath followed by "7/finish/", so that constant has to
// end in a slash.
std::string processingRunPath(std::int64_t runId, const char* action) {
  return std::string(WarehouseRepository::kProcessingRunsPath) + std::to_string(runId) + "/" + action + "/";
}

}  // namespace

std::vector<json> WarehouseRepository::_resultRows(const json& body) {
  std::vector<json> rows;
  for (const auto& entry : listEntries(body)) {
    if (entry.is_object()) rows.push_back(entry);
  }
  return rows;
}

// Path, body and key are taken by value: the coroutine suspends during the post, and references to
// a caller's temporaries could dangle by then.
async::Task<ProcessingRun> WarehouseRepository::_processingCall(std::string path, json body,
                                                                std::optional<std::string> idempotencyKey, bool makesRun) {
  ApiCall call;
  if (idempotencyKey) call.options.headers.set("X-Idempotency-Key", *idempotencyKey);
  try {
    RequestBody sent(std::move(body));
    const ApiResponse answer = co_await apiService.post(std::move(path), std::move(sent), std::move(call));
    const json run = plainBody(answer.data);
    requireObject(run, "a processing run");
    ProcessingRun read = ProcessingRun::fromJson(run);
    // A start answered without the run it made ({"detail": "Created."}) tells nothing of what the server
    // holds: it may have been recorded, so its key stays for the press again.
    if (makesRun && read.id <= 0) throw AnsweredWithoutRecord(answer.status);
    co_return read;
  } catch (...) {
    // AnsweredWithoutRecord thrown above passes through here too, so rethrowTyped has to let
    // callers still recognise it.
    rethrowTyped(std::current_exception());
  }
}

async::Task<ProcessingRun> WarehouseRepository::startProcessingRun(const ProcessingStart& start, std::string clientKey) {
  // The body is built before clientKey is moved into the call, because the same key goes to toJson
  // and into the header.
  json body(start.toJson(clientKey));
  co_return co_await _processingCall(kProcessingRunsPath, std::move(body), std::move(clientKey), true);
}

async::Task<ProcessingRun> WarehouseRepository::finishProcessingRun(std::int64_t runId, json body, std::string key) {
  co_return co_await _processingCall(processingRunPath(runId, "finish"), std::move(body), std::move(key));
}

async::Task<ProcessingRun> WarehouseRepository::cancelProcessingRun(std::int64_t runId, std::string reason,
                                                                    std::string key) {
  json body{{"reason", std::move(reason)}};
  co_return co_await _processingCall(processingRunPath(runId, "cancel"), std::move(body), std::move(key));
}

async::Task<std::vector<ProcessingRun>> WarehouseRepository::getProcessingRuns() {
  // Rows, key and scope are declared outside the try because the storing after it needs them.
  std::vector<json> rows;
  std::string key;
  // The rows are stored for the business the read began in.
  BusinessScope scope;
  try {
    scope = co_await BusinessScope::captureLoaded();
    key = offlineCacheKeyIn(scope, kProcessingRunsCache);
    json query{{"page_size", kProcessingRunsPageSize}};
    ApiCall call{.queryParameters = std::move(query), .scope = scope};
    const ApiResponse answer = co_await apiService.get(kProcessingRunsPath, std::move(call));
    // The business can change while the request is suspended. Throwing here keeps rows of the
    // earlier business from being stored or returned.
    if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    rows = _resultRows(plainBody(answer.data));
  } catch (...) {
    // Also marks the device offline when the server was out of reach.
    rethrowTyped(std::current_exception());
  }
  // The rows are stored as the server sent them, not as parsed runs, so getCachedProcessingRuns
  // can use the same fromJson.
  co_await cacheOfflineDataIn(scope, std::move(key), json(rows));
  std::vector<ProcessingRun> runs;
  runs.reserve(rows.size());
  for (const auto& row : rows) runs.push_back(ProcessingRun::fromJson(row));
  co_return runs;
}

async::Task<std::vector<ProcessingRun>> WarehouseRepository::getCachedProcessingRuns() {
  const std::string key = co_await offlineCacheKey(kProcessingRunsCache);
  const std::optional<json> stored = co_await getOfflineData(key, json::value_t::array);
  std::vector<ProcessingRun> runs;
  // Nothing stored yet gives an empty list, not an error.
  if (!stored) co_return runs;
  for (const auto& row : _resultRows(*stored)) runs.push_back(ProcessingRun::fromJson(row));
  co_return runs;
}

async::Task<void> WarehouseRepository::removeProcess(std::int64_t processId) {
  try {
    co_await sendDeleteReadBack(apiService, recordPath(kProcessesPath, processId));
  } catch (...) {
    rethrowOnlineOnly(std::current_exception());
  }
}

async::Task<std::vector<SavedProcess>> WarehouseRepository::getProcesses() {
  try {
    std::vector<SavedProcess> processes;
    // Page 1 goes out without "page", as the single-page read did, so its saved copy stays the same.
    PageWalk walk{.path = kProcessesPath, .pageSize = kProcessesPageSize, .firstPageUnnumbered = true,
                  .maxPages = kProcessesMaxPages};
    // Each page goes through the same filter as the run list, so entries that are not objects
    // never reach SavedProcess::fromJson.
    walk.readRows = [](const json& body) { return _resultRows(body); };
    const WalkedPages pages = co_await walkPages(std::move(walk));
    for (const auto& row : pages.rows) processes.push_back(SavedProcess::fromJson(row));
    co_return processes;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
