#include "data/repositories/workflow_repository.hpp"

#include <stdexcept>

#include "data/services/api_service.hpp"
#include "state/hashing.hpp"

async::Task<nlohmann::json> WorkflowRepository::summary() {
  try {
    auto answer = co_await apiService.get("/api/workflows/instances/summary/");
    if (answer.status != 200) throw std::runtime_error("Failed to load workflow summary");
    if (!answer.data.is_object()) throw std::runtime_error("An unknown error occurred");
    co_return std::move(answer.data);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

std::size_t hashValue(const WorkflowInstanceQuery& query) {
  return state::hashOf(query.workflowType, query.objectId, query.model, query.page, query.pageSize);
}

async::Task<std::vector<nlohmann::json>> WorkflowRepository::instances(WorkflowInstanceQuery query) {
  try {
    nlohmann::json parameters = {{"page", query.page}, {"page_size", query.pageSize}};
    if (!query.workflowType.empty()) parameters["workflow_type"] = query.workflowType;
    if (!query.objectId.empty()) parameters["object_id"] = query.objectId;
    if (!query.model.empty()) parameters["model"] = query.model;
    ApiCall call{.queryParameters = std::move(parameters)};
    auto answer = co_await apiService.get("/api/workflows/instances/", std::move(call));
    if (answer.status != 200) throw std::runtime_error("Failed to load workflow instances");
    const nlohmann::ordered_json* list = &answer.data;
    if (answer.data.is_object() && answer.data.contains("results")) list = &answer.data["results"];
    std::vector<nlohmann::json> found;
    if (list->is_array()) {
      for (const auto& instance : *list) {
        if (instance.is_object()) found.push_back(nlohmann::json::parse(instance.dump()));
      }
    }
    co_return found;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
