/*
 * Reads the bakery's lists and moves a batch from step to step. Both lists pass through
 * `readList`, and the three steps pass through `act`, which posts to the batch's own path and
 * returns the batch as the server answers it. The public methods are not coroutines: they hand on
 * the helper's task, so failures reach whoever awaits it.
 */
#include "data/repositories/modules/bakery_repository.hpp"

#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/read_accepted.hpp"
#include "data/services/shared_decisions.hpp"

namespace {
constexpr const char* kBakeryBatchesPath = "/api/verticals/bakery/batches/";
}

// `T` appears only in the result, so it cannot be deduced and callers must name it.
template <typename T>
async::Task<std::vector<T>> BakeryRepository::readList(std::string path) {
  ApiCall call;
  call.options.rawBody = true;
  // Parsing happens inside the callback given to `readAccepted`, which is how a malformed list
  // fails before it is saved.
  auto read = [](const ApiResponse& answer) { return readBakeryList<T>(ProductionRepository::bodyOf(answer)); };
  co_return co_await readAccepted(apiService, std::move(path), std::move(call), read);
}

async::Task<std::vector<BakeryRecipe>> BakeryRepository::getRecipes() {
  return readList<BakeryRecipe>("/api/verticals/bakery/recipes/");
}

async::Task<std::vector<bakery::ProductionBatch>> BakeryRepository::getBatches() {
  return readList<bakery::ProductionBatch>(kBakeryBatchesPath);
}

async::Task<bakery::ProductionBatch> BakeryRepository::act(std::int64_t batchId, const char* action, nlohmann::json body) {
  // Batch 7 with "start" gives "/api/verticals/bakery/batches/7/start/".
  std::string path = std::string(kBakeryBatchesPath) + std::to_string(batchId) + "/" + action + "/";
  // A batch's step is a decision: a press again after a lost answer, or after a success whose body is no
  // batch, is a retry of it.
  std::function<void(const nlohmann::json&)> isBatch = [](const nlohmann::json& answer) {
    if (!answer.is_object()) throw JsonReadError("The bakery's answer is not an object");
    (void)bakery::ProductionBatch::fromJson(answer);
  };
  const nlohmann::json batch = co_await ProductionRepository::decidedWrite(apiService, net::Method::post, std::move(path),
                                                                           std::move(body), std::move(isBatch));
  // The same parse already passed in `isBatch`; there it only judged the answer, here its result
  // is kept.
  co_return bakery::ProductionBatch::fromJson(batch);
}

async::Task<bakery::ProductionBatch> BakeryRepository::startBatch(std::int64_t batchId) {
  return act(batchId, "start", nlohmann::json::object());
}

async::Task<bakery::ProductionBatch> BakeryRepository::completeBatch(std::int64_t batchId, double actualQuantity) {
  return act(batchId, "complete", nlohmann::json{{"actual_quantity", actualQuantity}});
}

async::Task<bakery::ProductionBatch> BakeryRepository::cancelBatch(std::int64_t batchId) {
  return act(batchId, "cancel", nlohmann::json::object());
}
