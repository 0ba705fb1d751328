#include "data/repositories/modules/linked_pages.hpp"

#include <utility>

#include "async/cancellation.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"

using json = nlohmann::json;

async::Task<std::vector<json>> fetchLinkedPages(ApiService& api, std::string path, json query, int pageSize) {
  // Every page comes from the business the walk began in: a switch between two pages ends it (a page read
  // from the saved copy on the device comes back even after a switch, and the next would be the other's).
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::vector<json> items;
  if (!query.is_object()) query = json::object();
  for (int page = 1;; ++page) {
    ApiCall call{.queryParameters = query};
    call.queryParameters["page"] = page;
    call.queryParameters["page_size"] = pageSize;
    const ApiResponse answer = co_await api.get(path, std::move(call));
    if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    if (answer.status != 200) break;
    const json body(answer.data);
    json pageItems = BaseRepository::listEntries(body);
    if (pageItems.is_array()) {
      items.reserve(items.size() + pageItems.size());
      for (auto& item : pageItems) items.push_back(std::move(item));
    }
    if (!body.is_object()) break;
    const auto links = body.find("links");
    if (links == body.end() || !links->is_object()) break;
    const auto next = links->find("next");
    if (next == links->end() || next->is_null()) break;
  }
  co_return items;
}
