// The offline promotion catalogue in the sync service: every download rewrites the local promotion rules,
// from the server when it sends rules, else from the catalogue cached by an earlier download.

#include "core/utils/json.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/promotions/local_promotions.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kCatalogue = "promotions.bootstrap";
constexpr int kPromotionPageSize = 100;

std::vector<json> objectsOf(const json& value) {
  std::vector<json> rows;
  if (!value.is_array()) return rows;
  for (const auto& element : value) {
    if (element.is_object()) rows.push_back(element);
  }
  return rows;
}

async::Task<void> pullPromotions(PullPass pass) {
  if (!pass.allows(pull_gates::kPromotions)) co_return;
  std::vector<json> collected;
  for (int page = 1; page <= pull::kMaxPages; ++page) {
    ApiCall call;
    call.queryParameters = json{{"page", page}, {"page_size", kPromotionPageSize}};
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await ApiService::instance().get("/api/discounts/promotions/offline-catalog/", std::move(call));
    if (answer.status != 200) break;
    const json body = json::parse(answer.data.dump());
    std::vector<json> rows;
    if (body.is_object()) rows = objectsOf(body.contains("results") ? body["results"] : body.value("data", json()));
    if (body.is_array()) rows = objectsOf(body);
    const std::size_t onPage = rows.size();
    for (auto& row : rows) collected.push_back(std::move(row));
    if (!body.is_object()) break;
    const json next = body.value("next", json());
    const bool hasNext = !next.is_null() && !LocalDbService::textForm(next).empty();
    if (!hasNext) {
      const auto count = pull::readInteger(body.value("count", json()));
      if (!count || static_cast<std::int64_t>(collected.size()) >= *count || onPage < static_cast<std::size_t>(kPromotionPageSize)) break;
    }
    if (onPage == 0) break;
  }
  if (!pass.isCurrent()) co_return;
  auto& offline = OfflineStoreService::instance();
  if (!collected.empty()) {
    co_await pull::putCacheEntry(kCatalogue, json(collected));
  } else {
    const auto cached = co_await offline.getCache(co_await offline.cacheKey(kCatalogue));
    if (cached) collected = objectsOf(cached->data);
  }
  if (collected.empty() || !pass.isCurrent()) co_return;
  co_await LocalDbService::instance().area<LocalPromotions>().insertPromotionRules(std::move(collected));
}

const PullDatasetRegistration kPromotionsDataset{
    {.label = "Refresh", .order = 100, .run = pullPromotions, .failureEndsPass = true}};

}  // namespace
