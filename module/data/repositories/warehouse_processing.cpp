#include "async/cancellation.hpp"
#include "core/utils/json_fields.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"

namespace {

using json = nlohmann::json;

std::string processingRunPath(std::int64_t runId, const char* action) {
  return std::string(WarehouseRepository::kProcessingRunsPath) + std::to_string(runId) + "/" + action + "/";
}

bool announcesNextPage(const json& body) {
  if (!body.is_object()) return false;
  const auto next = body.find("next");
  return next != body.end() && !next->is_null() && !(next->is_string() && next->get<std::string>().empty());
}

}  // namespace

std::vector<json> WarehouseRepository::_resultRows(const json& body) {
  std::vector<json> rows;
  for (const auto& entry : listEntries(body)) {
    if (entry.is_object()) rows.push_back(entry);
  }
  return rows;
}

async::Task<ProcessingRun> WarehouseRepository::_processingCall(std::string path, json body,
                                                                std::optional<std::string> idempotencyKey) {
  ApiCall call;
  if (idempotencyKey) call.options.headers.set("X-Idempotency-Key", *idempotencyKey);
  try {
    RequestBody sent(std::move(body));
    const ApiResponse answer = co_await apiService.post(std::move(path), std::move(sent), std::move(call));
    const json run = plainBody(answer.data);
    requireObject(run, "a processing run");
    co_return ProcessingRun::fromJson(run);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<ProcessingRun> WarehouseRepository::startProcessingRun(const ProcessingStart& start, std::string clientKey) {
  json body(start.toJson(clientKey));
  co_return co_await _processingCall(kProcessingRunsPath, std::move(body), std::move(clientKey));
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
  std::vector<json> rows;
  std::string key;
  try {
    // The rows are stored for the business the read began in.
    const BusinessScope scope = co_await BusinessScope::captureLoaded();
    key = co_await offlineCacheKey(kProcessingRunsCache);
    json query{{"page_size", kProcessingRunsPageSize}};
    ApiCall call{.queryParameters = std::move(query)};
    const ApiResponse answer = co_await apiService.get(kProcessingRunsPath, std::move(call));
    if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    rows = _resultRows(plainBody(answer.data));
  } catch (...) {
    // Also marks the device offline when the server was out of reach.
    rethrowTyped(std::current_exception());
  }
  co_await cacheOfflineData(std::move(key), json(rows));
  std::vector<ProcessingRun> runs;
  runs.reserve(rows.size());
  for (const auto& row : rows) runs.push_back(ProcessingRun::fromJson(row));
  co_return runs;
}

async::Task<std::vector<ProcessingRun>> WarehouseRepository::getCachedProcessingRuns() {
  const std::string key = co_await offlineCacheKey(kProcessingRunsCache);
  const std::optional<json> stored = co_await getOfflineData(key, json::value_t::array);
  std::vector<ProcessingRun> runs;
  if (!stored) co_return runs;
  for (const auto& row : _resultRows(*stored)) runs.push_back(ProcessingRun::fromJson(row));
  co_return runs;
}

async::Task<void> WarehouseRepository::removeProcess(std::int64_t processId) {
  try {
    co_await apiService.delete_(recordPath(kProcessesPath, processId));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<SavedProcess>> WarehouseRepository::getProcesses() {
  try {
    // Every page comes from the business the read began in.
    const BusinessScope scope = co_await BusinessScope::captureLoaded();
    std::vector<SavedProcess> processes;
    for (int page = 1; page <= kProcessesMaxPages; ++page) {
      json query{{"page_size", kProcessesPageSize}};
      // Page 1 goes out without "page", as the single-page read did, so its saved copy stays the same.
      if (page > 1) query["page"] = page;
      ApiCall call{.queryParameters = std::move(query)};
      const ApiResponse answer = co_await apiService.get(kProcessesPath, std::move(call));
      if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
      const json body = plainBody(answer.data);
      const std::vector<json> rows = _resultRows(body);
      for (const auto& row : rows) processes.push_back(SavedProcess::fromJson(row));
      // A page that adds nothing ends the walk, whatever it announces.
      if (rows.empty() || !announcesNextPage(body)) break;
    }
    co_return processes;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
