#pragma once
// The client's door to the server's workflow endpoints below /api/workflows/. Online only: nothing is kept
// locally or queued.

#include <cstdint>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/base_repository.hpp"

// Which workflow instances to list: a page of them, narrowed to a workflow type and to the object (its
// model and identifier as text) they run for; an empty text narrows nothing.
struct WorkflowInstanceQuery {
  std::string workflowType = {};
  std::string objectId = {};
  std::string model = {};
  std::int64_t page = 1;
  std::int64_t pageSize = 20;

  bool operator==(const WorkflowInstanceQuery&) const = default;
};
std::size_t hashValue(const WorkflowInstanceQuery& query);

class WorkflowRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  // The summary counts of the business's workflow instances, the answer object as it stands. Fails with
  // "Failed to load workflow summary" for a status other than 200, with the HTTP client's message otherwise.
  async::Task<nlohmann::json> summary();
  // The instances of the page as the server's maps (a list answer, or its "results"). Fails with "Failed
  // to load workflow instances" for a status other than 200.
  async::Task<std::vector<nlohmann::json>> instances(WorkflowInstanceQuery query);
};
