#pragma once
// The client of the server's fixed-asset area below /api/assets/: the register, its summary and the active
// categories; asset and category writes; and the register's server-side actions: a cost added to an asset,
// booking an asset into the ledger, posting depreciation, disposing of an asset, importing assets owned
// before. The server does the accounting; this only carries requests and answers.
//
// Online only: nothing is kept offline or queued. The asset create, the added cost and the disposal take
// the caller's idempotency key (one per dialog, kept for its retries) and send it as "X-Idempotency-Key";
// the ledger actions send one when given. Every failure is an `ApiException` with one message: the
// server's own text, the connection message, or the call's own sentence ("Failed to create asset") for a
// status it does not accept; an answer of the wrong shape fails with the generic message.
//
//   AssetsRepository assets;
//   auto register_ = co_await assets.getAssets("disposed");
//   auto asset = co_await assets.addCost(4, today, "MRA import duty", "bank_transfer", "", 1453330, key);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/expenses/asset_records.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

class AssetsRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr int kPageSize = 1000;

  // ---- reads: a success other than 200 gives the empty list or the empty summary ----
  // The first 1000 assets; "all" or an empty status sends no filter.
  async::Task<std::vector<Asset>> getAssets(std::string status);
  // One asset as the server has it now (any success status), to read back what a write did: a copy saved on
  // the device does not count and fails the read.
  async::Task<Asset> getAsset(std::int64_t id);
  async::Task<AssetSummary> getSummary();
  async::Task<std::vector<AssetCategory>> getCategories();

  // ---- categories ----
  // Under `idempotencyKey` when the caller holds one.
  async::Task<AssetCategory> createCategory(nlohmann::json body, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<AssetCategory> updateCategory(std::int64_t id, nlohmann::json body);
  async::Task<void> deleteCategory(std::int64_t id);

  // ---- assets ----
  async::Task<Asset> createAsset(nlohmann::json body, std::string idempotencyKey);
  async::Task<Asset> updateAsset(std::int64_t id, nlohmann::json body);
  async::Task<void> deleteAsset(std::int64_t id);

  // ---- actions ----
  // The local calendar date of `date`; the amount with exactly two decimals; every value as text.
  async::Task<Asset> addCost(std::int64_t id, Timestamp date, std::string description, std::string paymentMethod,
                             std::string reference, double amount, std::string idempotencyKey);
  async::Task<Asset> postToLedger(std::int64_t id, std::optional<std::string> idempotencyKey = std::nullopt);
  // The number of depreciation entries the server created.
  async::Task<int> postDepreciation(std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<Asset> disposeAsset(std::int64_t id, Timestamp date, std::string paymentMethod, double proceeds,
                                  std::string idempotencyKey);
  // The server's result object of each row ("results" of the answer).
  async::Task<std::vector<nlohmann::json>> importHistorical(nlohmann::json rows, bool alreadyOwned, bool dryRun);

 private:
  async::Task<ApiResponse> read(std::string path, nlohmann::json query = nullptr);
  // The asset a write on asset `id` answered with, read again when the answer carried none.
  async::Task<Asset> writtenAsset(const ApiResponse& answer, std::string sentence, std::int64_t id);
};
