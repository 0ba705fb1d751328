#include "data/repositories/workflow_repository.hpp"

#include <stdexcept>

#include "data/services/api_service.hpp"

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
