// The offline promotion catalogue in the sync service: every download rewrites the local promotion rules,
// from the server when it sends rules, else from the catalogue cached by an earlier download. A complete
// download is the whole of what the till may apply: the stored rules it does not list go.

#include "core/utils/json.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/promotions/local_promotions.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/page_walk.hpp"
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
  PageWalk walk{.path = "/api/discounts/promotions/offline-catalog/", .pageSize = kPromotionPageSize,
                .maxPages = pull::kMaxPages, .refusalEnds = true};
  WalkedPages pages = co_await walkPages(std::move(walk));
  std::vector<json> collected = std::move(pages.rows);
  if (!pass.isCurrent()) co_return;
  auto& offline = OfflineStoreService::instance();
  if (pages.complete) {
    // The whole catalogue, empty or not: a rule it no longer lists is not the till's to give any more.
    co_await pull::putCacheEntry(kCatalogue, json(collected));
    if (!pass.isCurrent()) co_return;
    co_await LocalDbService::instance().area<LocalPromotions>().replacePromotionRules(std::move(collected));
    co_return;
  }
  if (!collected.empty()) {
    co_await pull::putCacheEntry(kCatalogue, json(collected));
  } else {
    const auto cached = co_await offline.getCache(OfflineStoreService::cacheKeyIn(pages.scope, kCatalogue));
    if (cached) collected = objectsOf(cached->data);
  }
  if (collected.empty() || !pass.isCurrent()) co_return;
  co_await LocalDbService::instance().area<LocalPromotions>().insertPromotionRules(std::move(collected));
}

const PullDatasetRegistration kPromotionsDataset{
    {.label = "Refresh", .order = 100, .run = pullPromotions, .failureEndsPass = true}};

}  // namespace
