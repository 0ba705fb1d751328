#include "data/repositories/catalogue_lookups_repository.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/catalogue_lookups_dao.hpp"
#include "data/models/catalogue/catalogue_lookup_rows.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"

namespace {

using json = nlohmann::json;

ApiCall listCall() {
  ApiCall call;
  call.queryParameters = json{{"page_size", 1000}, {"include_inactive", true}};
  return call;
}

// A list, or an object without a further page.
bool completeAnswer(const json& body) {
  if (body.is_array()) return true;
  if (!body.is_object()) return false;
  const auto next = body.find("next");
  return next == body.end() || next->is_null();
}

bool allowed(const CatalogueLookupsRepository::MayWrite& mayWrite) { return !mayWrite || mayWrite(); }

CatalogueLookupsDao& lookupsDao() { return LocalDbService::instance().database().dao<CatalogueLookupsDao>(); }

}  // namespace

async::Task<std::vector<UnitOfMeasurement>> CatalogueLookupsRepository::getUnits(MayWrite mayWrite) {
  if (!co_await isOnline()) co_return co_await getCachedUnits(true);
  std::exception_ptr failure;
  try {
    ApiCall call = listCall();
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await apiService.get(kUnitsPath, std::move(call));
    if (answer.status != 200) throw std::runtime_error("Failed to load units");
    std::vector<UnitOfMeasurement> units;
    std::vector<UnitsTableCompanion> rows;
    for (const auto& entry : listEntries(answer.data)) {
      units.push_back(UnitOfMeasurement::fromJson(entry));
      rows.push_back(unitRow(units.back()));
    }
    std::optional<std::set<std::int64_t>> keep;
    if (completeAnswer(answer.data)) {
      keep = co_await pendingOfflineUnitIds();
      for (const auto& unit : units) keep->insert(unit.id.value_or(0));
    }
    if (allowed(mayWrite)) co_await lookupsDao().call(&CatalogueLookupsDao::storeUnits, std::move(rows), std::move(keep));
    std::erase_if(units, [](const UnitOfMeasurement& unit) { return !unit.isActive; });
    co_return units;
  } catch (...) {
    failure = std::current_exception();
  }
  auto cached = co_await getCachedUnits(true);
  if (!cached.empty()) co_return cached;
  throw std::runtime_error(handleError(failure));
}

async::Task<std::vector<UnitOfMeasurement>> CatalogueLookupsRepository::getCachedUnits(std::optional<bool> isActive) {
  const auto rows = co_await lookupsDao().call(&CatalogueLookupsDao::units);
  std::vector<std::pair<std::string, UnitOfMeasurement>> keyed;
  for (const auto& row : rows) {
    if (isActive && row.isActive != *isActive) continue;
    keyed.emplace_back(lowerText(row.name), unitOf(row));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<UnitOfMeasurement> units;
  for (auto& [name, unit] : keyed) units.push_back(std::move(unit));
  co_return units;
}

async::Task<void> CatalogueLookupsRepository::refreshCategoryCache(MayWrite mayWrite) {
  const ApiResponse answer = co_await apiService.get(kCategoriesPath, listCall());
  if (answer.status != 200) co_return;
  std::vector<CategoriesTableCompanion> rows;
  std::set<std::int64_t> ids;
  for (const auto& entry : listEntries(answer.data)) {
    if (!entry.is_object()) continue;
    auto row = categoryRow(entry);
    if (!row) continue;
    ids.insert(row->id.value());
    rows.push_back(std::move(*row));
  }
  std::optional<std::set<std::int64_t>> keep;
  if (completeAnswer(answer.data)) keep = std::move(ids);
  if (allowed(mayWrite)) co_await lookupsDao().call(&CatalogueLookupsDao::storeCategories, std::move(rows), std::move(keep));
}

async::Task<UnitOfMeasurement> CatalogueLookupsRepository::createUnit(UnitOfMeasurement unit) {
  ProductRepository writes(apiService, localDb, connectivity, offlineStore);
  co_return co_await writes.createUnit(unit.toJson());
}

async::Task<std::set<std::int64_t>> CatalogueLookupsRepository::pendingOfflineUnitIds() {
  std::set<std::int64_t> ids;
  for (const auto& mutation : co_await offlineStore.getPendingOutbox()) {
    if (mutation.entityType != kUnitEntityType || mutation.method != "POST" || !mutation.entityId) continue;
    const std::string& text = *mutation.entityId;
    if (trimView(text) != text) continue;
    if (const auto id = json_value::integer(json(text))) ids.insert(*id);
  }
  co_return ids;
}
