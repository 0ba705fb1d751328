#include "data/repositories/modules/linked_pages.hpp"

#include <utility>

#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

using json = nlohmann::json;

async::Task<std::vector<json>> fetchLinkedPages(ApiService& api, std::string path, json query, int pageSize) {
  std::vector<json> items;
  if (!query.is_object()) query = json::object();
  for (int page = 1;; ++page) {
    ApiCall call{.queryParameters = query};
    call.queryParameters["page"] = page;
    call.queryParameters["page_size"] = pageSize;
    const ApiResponse answer = co_await api.get(path, std::move(call));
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
