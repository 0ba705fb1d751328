/*
 * Asks the server's stock reporting endpoints and turns their JSON into typed records. All the
 * reads go through `_get`, which adds the base path and reduces a failure to its message; the two
 * paged lists share `_stock`. `retry` is the one write: it goes out as a decision and falls back
 * on `reports` when the answer does not carry the report. No state is held between calls.
 */
#include "data/repositories/mra_stock_repository.hpp"

#include <stdexcept>

#include "core/utils/json.hpp"
#include "data/services/api_service.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/shared_decisions.hpp"

using json = nlohmann::json;

// `path` is relative to `kBasePath` and ends in a slash, and a null `query` stands for no
// parameters. A failure of any type becomes a plain `std::runtime_error`, so callers can show its
// text but cannot tell an offline failure from a refusal by type.
async::Task<json> MraStockRepository::_get(std::string path, json query) {
  std::exception_ptr failure;
  try {
    const ApiResponse response = co_await getWithQuery(apiService, std::string(kBasePath) + path, std::move(query));
    co_return json(response.data);
  } catch (...) {
    failure = std::current_exception();
  }
  throw std::runtime_error(handleError(failure));
}

async::Task<std::vector<MraStockReport>> MraStockRepository::reports(std::optional<std::string> status) {
  // One page is asked for and no further one is fetched, so reports beyond the first 200 are not
  // in the result.
  json query{{"page_size", 200}};
  if (status) query["status"] = *status;
  const json body = co_await _get("reports/", std::move(query));
  std::vector<MraStockReport> out;
  for (const auto& row : mra_stock::rows(body)) out.push_back(MraStockReport::fromJson(row));
  co_return out;
}

async::Task<MraStockSummary> MraStockRepository::summary() {
  const json body = co_await _get("summary/", nullptr);
  co_return MraStockSummary::fromJson(mra_stock::asMap(body));
}

async::Task<MraStockPage> MraStockRepository::_stock(std::string path, std::int64_t page) {
  json query{{"page", page}, {"page_size", 100}};
  const json body = co_await _get(std::move(path), std::move(query));
  // The requested page number goes into the decoding along with the body.
  co_return MraStockPage::fromJson(body, page);
}

async::Task<MraStockPage> MraStockRepository::inventory(std::int64_t page) { co_return co_await _stock("inventory/", page); }

async::Task<MraStockPage> MraStockRepository::rawMaterials(std::int64_t page) {
  co_return co_await _stock("raw-materials/", page);
}

async::Task<std::vector<MraSupplier>> MraStockRepository::suppliers() {
  const json body = co_await _get("suppliers/", nullptr);
  std::vector<MraSupplier> out;
  for (const auto& row : mra_stock::rows(body)) out.push_back(MraSupplier::fromJson(row));
  co_return out;
}

async::Task<std::vector<MraSite>> MraStockRepository::sites() {
  const json body = mra_stock::asMap(co_await _get("places/", nullptr));
  std::vector<MraSite> out;
  // A missing "sites", or one that is no array, gives an empty list and no failure.
  const auto found = body.find("sites");
  if (found != body.end() && found->is_array()) {
    for (const auto& item : *found) {
      if (item.is_object()) out.push_back(MraSite::fromJson(item));
    }
  }
  co_return out;
}

async::Task<MraStockReport> MraStockRepository::retry(std::int64_t reportId) {
  std::exception_ptr failure;
  try {
    // A decision: pressed again after a lost answer, the retry of the report goes under the same key.
    std::string path = std::string(kBasePath) + "reports/" + std::to_string(reportId) + "/retry/";
    const ApiResponse response = co_await sendDecided(apiService, net::Method::post, std::move(path), RequestBody(), std::nullopt);
    // Taken without the report sent back, the report is read again from the list.
    auto readAgain = [this, reportId]() -> async::Task<MraStockReport> { co_return listedRecord(co_await reports(std::nullopt), reportId); };
    co_return co_await recordOrReadAgain<MraStockReport>(json(response.data), readAgain);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}
