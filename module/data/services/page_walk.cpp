#include "data/services/page_walk.hpp"

#include <utility>

#include "async/cancellation.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/services/api_service.hpp"
#include "data/services/sync_pull.hpp"

namespace {

using json = nlohmann::json;

// A link to a next page: a text that is not blank, or any other value but null.
bool linkSays(const json& link) {
  if (link.is_null()) return false;
  if (link.is_string()) return !trimView(link.get_ref<const std::string&>()).empty();
  return true;
}

// The ids of a page's rows in their order; none when a row has no id (such a page is never a repeat).
std::optional<std::vector<json>> rowIds(const std::vector<json>& rows) {
  if (rows.empty()) return std::nullopt;
  std::vector<json> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) {
    const auto id = row.is_object() ? row.find("id") : row.end();
    if (!row.is_object() || id == row.end() || id->is_null()) return std::nullopt;
    ids.push_back(*id);
  }
  return ids;
}

}  // namespace

std::vector<json> pageRows(const json& body) {
  std::vector<json> rows;
  if (body.is_array()) {
    for (const auto& element : body) {
      if (element.is_object()) rows.push_back(element);
    }
    return rows;
  }
  if (!body.is_object()) return rows;
  for (const char* key : {"results", "data", "items", "records", "services"}) {
    auto found = pageRows(jsonMember(body, key));
    if (!found.empty()) return found;
  }
  return rows;
}

std::vector<json> everyListEntry(const json& body) {
  const json& entries = body.is_object() ? jsonMember(body, "results") : body;
  if (!entries.is_array()) return {};
  return std::vector<json>(entries.begin(), entries.end());
}

std::optional<bool> pageSaysNext(const json& answer, std::size_t seen, std::size_t pageRowCount) {
  if (!answer.is_object()) return false;
  const json& data = jsonMember(answer, "data");
  const json& body = data.is_object() ? data : answer;
  bool linkNamed = false;
  // A link under "links" is the answer's word on the next page; its own "next" counts only without one.
  if (const auto links = body.find("links"); links != body.end() && links->is_object() && links->contains("next")) {
    linkNamed = true;
    if (linkSays(links->at("next"))) return true;
  } else if (const auto next = body.find("next"); next != body.end()) {
    linkNamed = true;
    if (linkSays(*next)) return true;
  }
  if (const auto more = body.find("has_more"); more != body.end()) {
    linkNamed = true;
    if (*more == json(true)) return true;
  }
  // Without a link, an empty page is the end whatever a count says.
  if (pageRowCount == 0) return false;
  if (const auto count = pull::payloadCount(body)) return static_cast<std::int64_t>(seen) < *count;
  if (linkNamed) return false;
  return std::nullopt;
}

bool pageHasNext(const json& answer, std::size_t seen, std::size_t pageRowCount, int pageSize) {
  if (const auto said = pageSaysNext(answer, seen, pageRowCount)) return *said;
  return pageSize > 0 && pageRowCount >= static_cast<std::size_t>(pageSize);
}

async::Task<WalkedPages> walkPages(PageWalk walk) {
  WalkedPages walked;
  if (walk.scope) {
    walked.scope = std::move(*walk.scope);
  } else if (walk.platform) {
    walked.scope = BusinessScope::capture();
  } else {
    walked.scope = co_await BusinessScope::captureLoaded();
  }
  const BusinessScope& scope = walked.scope;
  const bool platform = walk.platform;
  // Nothing is handed on once the walk's business (a platform walk: its session) is left.
  auto stayIn = [&scope, platform] {
    if (!platform) {
      if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    } else if (ApiService::instance().authGeneration() != scope.authGeneration) {
      throw async::Cancelled({}, ApiService::kSessionChanged);
    }
  };
  std::optional<std::vector<json>> previousIds;
  const json filters = walk.query.is_object() ? std::move(walk.query) : json::object();
  for (int page = 1; page <= walk.maxPages; ++page) {
    ApiCall call{.queryParameters = filters, .requiresTenant = !platform, .scope = scope};
    call.queryParameters.erase("page");
    call.queryParameters.erase("page_size");
    if (page > 1 || !walk.firstPageUnnumbered) call.queryParameters["page"] = page;
    if (walk.pageSize > 0) call.queryParameters["page_size"] = walk.pageSize;
    if (walk.refusalEnds) call.options.acceptStatus = [](int status) { return status != 401; };
    call.options.rawBody = walk.rawBody;
    const ApiResponse answer = co_await ApiService::instance().get(walk.path, std::move(call));
    // A page read in time, or served from the device's saved copy, after a switch: the walk hands on nothing.
    stayIn();
    if (walk.checkAnswer) walk.checkAnswer(answer);
    // Another status (a refusal taken in, or a success that is no page) ends the walk with what came.
    if (answer.status != 200) co_return walked;
    const json body = walk.readBody ? walk.readBody(answer) : pull::plainJson(answer.data);
    auto rows = walk.readRows ? walk.readRows(body) : pageRows(body);
    std::optional<std::vector<json>> ids = rowIds(rows);
    if (ids && ids == previousIds) {
      walked.repeated = true;
      co_return walked;
    }
    previousIds = std::move(ids);
    walked.pages = page;
    if (page == 1) walked.announced = pull::payloadCount(body);
    const std::size_t count = rows.size();
    walked.seen += count;
    const bool full = walk.pageSize > 0 && count >= static_cast<std::size_t>(walk.pageSize);
    const std::optional<bool> said = pageSaysNext(body, walked.seen, count);
    bool announced = said.value_or(false);
    if (walk.fullPage == PageWalk::FullPage::continues) announced = announced || full;
    if (walk.fullPage == PageWalk::FullPage::continuesWhenUntold && !said) announced = full;
    const bool more = announced && count > 0;
    if (walk.onPage) {
      WalkedPage handed{.number = page, .rows = std::move(rows), .last = !announced || page == walk.maxPages};
      co_await walk.onPage(std::move(handed));
      stayIn();
    } else {
      walked.rows.reserve(walked.rows.size() + count);
      for (auto& row : rows) walked.rows.push_back(std::move(row));
    }
    if (!more) {
      walked.complete = true;
      co_return walked;
    }
  }
  co_return walked;
}
