/*
 * Reads the list of website enquiries and changes single ones, both directly against the server
 * with nothing kept on the device; `all` hands its answer to `requestsOf`, while `update` goes out
 * as a decision through `sendDecided`.
 */
#include "data/repositories/modules/website_requests_repository.hpp"

#include <utility>

#include "data/services/api_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"

using Request = WebsiteRequestsRepository::Request;

namespace {

constexpr const char* kEnquiriesPath = "/api/tenant-config/website-enquiries/";

}  // namespace

std::vector<Request> WebsiteRequestsRepository::requestsOf(const nlohmann::ordered_json& answer) {
  // This check has to come first: past it, a missing `results` or a value that is no array simply
  // gives an empty list, which a caller could not tell from having no requests.
  requireHeldList(nlohmann::json(answer));
  const nlohmann::ordered_json* list = &answer;
  if (answer.is_object()) {
    const auto results = answer.find("results");
    if (results == answer.end()) return {};
    list = &*results;
  }
  std::vector<Request> requests;
  if (!list->is_array()) return requests;
  for (const auto& element : *list) {
    if (element.is_object()) requests.push_back(element);
  }
  return requests;
}

async::Task<std::vector<Request>> WebsiteRequestsRepository::all(std::optional<std::string> module) {
  try {
    ApiCall call;
    // Without a module no parameter is sent at all, which asks for the requests of every module.
    if (module) call.queryParameters = {{"module", std::move(*module)}};
    const ApiResponse answer = co_await apiService.get(kEnquiriesPath, std::move(call));
    co_return requestsOf(answer.data);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> WebsiteRequestsRepository::update(std::int64_t id, nlohmann::json body) {
  std::exception_ptr failure;
  // For id 4 the change goes to "/api/tenant-config/website-enquiries/4/".
  try {
    // A decision named by its body: marked again after a lost answer, it goes under the first press's key.
    co_await sendDecided(apiService, net::Method::patch, std::string(kEnquiriesPath) + std::to_string(id) + "/", std::move(body),
                         std::nullopt);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}
