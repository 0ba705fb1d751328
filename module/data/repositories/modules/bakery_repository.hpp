#pragma once
// The bakery's recipes and production batches below /api/verticals/bakery/: the lists, and a batch started,
// completed with the quantity produced, or cancelled. Nothing is kept on the device and nothing is queued;
// failures pass on as the API client gives them, and an answer of the wrong shape or type fails with
// `JsonReadError`.

#include <cstdint>
#include <vector>

#include "async/task.hpp"
#include "data/models/bakery/bakery_records.hpp"
#include "data/repositories/base_repository.hpp"

class BakeryRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  async::Task<std::vector<BakeryRecipe>> getRecipes();
  async::Task<std::vector<bakery::ProductionBatch>> getBatches();
  async::Task<bakery::ProductionBatch> startBatch(std::int64_t batchId);
  async::Task<bakery::ProductionBatch> completeBatch(std::int64_t batchId, double actualQuantity);
  async::Task<bakery::ProductionBatch> cancelBatch(std::int64_t batchId);

 private:
  // The records of the list at `path`; an answer that is no such list fails the read before it is saved.
  template <typename T>
  async::Task<std::vector<T>> readList(std::string path);
  async::Task<bakery::ProductionBatch> act(std::int64_t batchId, const char* action, nlohmann::json body);
};
