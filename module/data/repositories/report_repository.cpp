#include "data/repositories/report_repository.hpp"

#include <utility>

#include "async/worker.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/offline_cache_copies.hpp"
#include "data/services/page_walk.hpp"

namespace {

using ordered_json = nlohmann::ordered_json;

}  // namespace

std::shared_ptr<async::Worker> ReportRepository::decoder() {
  if (!decoder_) decoder_ = std::make_shared<async::Worker>("report decoding");
  return decoder_;
}

template <typename Record>
async::Task<std::optional<Record>> ReportRepository::copyOf(std::string key, std::shared_ptr<async::Worker> worker) {
  auto stored = co_await offline_cache::getLargeCopy(std::move(key), worker);
  if (!stored || !stored->is_object()) co_return std::nullopt;
  auto read = [&stored] {
    Record record = Record::fromJson(std::move(*stored));
    ordered_json().swap(*stored);
    return record;
  };
  co_return co_await worker->run(read);
}

template <typename Record>
async::Task<Record> ReportRepository::cachedRead(std::string path, ordered_json query, std::string cacheBase,
                                                 const char* notOffline, void (*check)(const nlohmann::json&)) {
  // Kept for every wait below, whatever happens to the repository meanwhile.
  const std::shared_ptr<async::Worker> worker = decoder();
  std::optional<nlohmann::json> keyQuery;
  if (!query.empty()) keyQuery = nlohmann::json(query);
  // One business for the read: its request, and the key its saved copy is kept and read under.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::string key = offlineCacheKeyIn(scope, std::move(cacheBase), std::move(keyQuery));

  if (co_await isOnline()) {
    std::exception_ptr failure;
    try {
      ApiCall call{.scope = scope};
      if (!query.empty()) call.queryParameters = nlohmann::json(query);
      ApiResponse answer = co_await apiService.get(std::move(path), std::move(call));
      // An answer that is no object holds no report: it fails the read and leaves the copy kept, never shows
      // as an empty one.
      if (!answer.data.is_object()) requireObject(nlohmann::json(answer.data), "the report answer");
      if (check) check(nlohmann::json(answer.data));
      // The answer as stored, and its record, made from it on the worker.
      auto read = [&answer] {
        ordered_json body = reports::_map(std::move(answer.data));
        Record record = Record::fromJson(body);
        return std::pair(std::move(body), std::move(record));
      };
      auto built = co_await worker->run(read);
      if (!scope.isCurrent()) throw ApiException("Request cancelled");
      co_await offline_cache::putLargeCopy(offlineStore, key, std::move(built.first), worker);
      co_return std::move(built.second);
    } catch (...) {
      failure = std::current_exception();
    }
    // Only a server out of reach serves the copy; an error answer is the caller's to see.
    if (isOfflineFailure(failure)) {
      if (auto copy = co_await copyOf<Record>(key, worker)) co_return std::move(*copy);
    }
    rethrowTyped(failure);
  }
  if (auto copy = co_await copyOf<Record>(key, worker)) co_return std::move(*copy);
  throw ApiException(notOffline);
}

async::Task<ReportCatalog> ReportRepository::getCatalog() {
  // A catalogue without its list of reports (or of categories) is none offered, not an empty library.
  const auto listed = [](const nlohmann::json& body) { requireHeldList(body, {"reports", "categories"}); };
  co_return co_await cachedRead<ReportCatalog>(kCatalogPath, ordered_json::object(), kCatalogCacheKey,
                                               kCatalogNotOffline, listed);
}

async::Task<ReportDocument> ReportRepository::runReport(ReportRunRequest request) {
  std::string path = ApiEndpoints::runReport(request.reportId);
  co_return co_await cachedRead<ReportDocument>(std::move(path), request.query(),
                                                kRunCacheKeyPrefix + request.reportId, kRunNotOffline);
}
