#pragma once
// The client's door to the server's workflow endpoints below /api/workflows/. Online only: nothing is kept
// locally or queued.

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/base_repository.hpp"

class WorkflowRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // The summary counts of the business's workflow instances, the answer object as it stands. Fails with
  // "Failed to load workflow summary" for a status other than 200, with the HTTP client's message otherwise.
  async::Task<nlohmann::json> summary();
};
