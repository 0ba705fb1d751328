#include "data/services/page_walk.hpp"

#include <initializer_list>
#include <utility>

#include "async/cancellation.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/read_accepted.hpp"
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

constexpr std::initializer_list<const char*> kPageKeys = {"results", "data", "items", "records", "services"};

template <typename Json>
bool holdsList(const Json& body, std::initializer_list<const char*> keys, bool nested) {
  if (body.is_array()) return true;
  if (!body.is_object()) return false;
  for (const char* key : keys) {
    const Json& member = jsonMember(body, key);
    if (member.is_array() || (nested && member.is_object() && holdsList(member, keys, nested))) return true;
  }
  return false;
}

// The object rows of `body` under the page keys: the first that holds any (an inner object read the same way).
std::vector<json> rowsUnder(const json& body) {
  std::vector<json> rows;
  if (body.is_array()) {
    for (const auto& element : body) {
      if (element.is_object()) rows.push_back(element);
    }
    return rows;
  }
  if (!body.is_object()) return rows;
  for (const char* key : kPageKeys) {
    auto found = rowsUnder(jsonMember(body, key));
    if (!found.empty()) return found;
  }
  return rows;
}

}  // namespace

namespace {

template <typename Json>
void requireListAnswerOf(const Json& body) {
  if (!body.is_array() && !body.is_object()) {
    throw JsonReadError(std::string("a list answer must be a list or an object, not ") + body.type_name());
  }
}

template <typename Json>
void requireHeldListOf(const Json& body, std::initializer_list<const char*> keys, bool nested) {
  requireListAnswerOf(body);
  if (holdsList(body, keys, nested)) return;
  std::string names;
  for (const char* key : keys) names += std::string(names.empty() ? "\"" : ", \"") + key + "\"";
  throw JsonReadError("a list answer holds no list under " + names);
}

}  // namespace

void requireListAnswer(const json& body) { requireListAnswerOf(body); }

void requireHeldList(const json& body, std::initializer_list<const char*> keys, bool nested) {
  requireHeldListOf(body, keys, nested);
}

void requireHeldList(const nlohmann::ordered_json& body, std::initializer_list<const char*> keys, bool nested) {
  requireHeldListOf(body, keys, nested);
}

void requirePageList(const json& body) { requireHeldList(body, kPageKeys, true); }

std::vector<json> pageRows(const json& body) { return rowsUnder(body); }

std::vector<json> everyListEntry(const json& body) {
  requireHeldList(body);
  const json& entries = body.is_object() ? jsonMember(body, "results") : body;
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

namespace page_walk_detail {

async::Task<End> walk(Rules rules, std::function<async::Task<Step>(int, std::size_t, const BusinessScope&)> read,
                      std::function<async::Task<void>(int, bool)> keep) {
  End end;
  if (rules.scope) {
    end.scope = std::move(*rules.scope);
  } else if (rules.platform) {
    end.scope = BusinessScope::capture();
  } else {
    end.scope = co_await BusinessScope::captureLoaded();
  }
  const BusinessScope& scope = end.scope;
  const bool platform = rules.platform;
  // Nothing is handed on once the walk's business (a platform walk: its session) is left.
  auto stayIn = [&scope, platform] {
    if (!platform) {
      if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    } else if (ApiService::instance().authGeneration() != scope.authGeneration) {
      throw async::Cancelled({}, ApiService::kSessionChanged);
    }
  };
  std::optional<std::vector<json>> previousIds;
  for (int page = 1; page <= rules.maxPages; ++page) {
    Step step = co_await read(page, end.seen, scope);
    // A page read in time, or served from the device's saved copy, after a switch: the walk hands on nothing.
    stayIn();
    if (step.refused) co_return end;
    if (step.ids && step.ids == previousIds) {
      end.repeated = true;
      co_return end;
    }
    previousIds = std::move(step.ids);
    end.pages = page;
    end.seen += step.rows;
    const bool full = rules.pageSize > 0 && step.rows >= static_cast<std::size_t>(rules.pageSize);
    bool announced = step.next.value_or(false);
    if (rules.fullPage == FullPage::continues) announced = announced || full;
    if (rules.fullPage == FullPage::continuesWhenUntold && !step.next) announced = full;
    const bool more = announced && step.rows > 0;
    co_await keep(page, !announced || page == rules.maxPages);
    stayIn();
    if (!more) {
      end.complete = true;
      co_return end;
    }
  }
  co_return end;
}

}  // namespace page_walk_detail

async::Task<WalkedPages> walkPages(PageWalk walk) {
  auto walked = std::make_shared<WalkedPages>();
  auto held = std::make_shared<std::vector<json>>();
  const json filters = walk.query.is_object() ? std::move(walk.query) : json::object();
  page_walk_detail::Rules rules{.pageSize = walk.pageSize, .fullPage = walk.fullPage, .maxPages = walk.maxPages,
                                .platform = walk.platform, .scope = std::move(walk.scope)};
  auto ask = std::make_shared<PageWalk>(std::move(walk));
  std::function<async::Task<page_walk_detail::Step>(int, std::size_t, const BusinessScope&)> read =
      [ask, filters, walked, held](int page, std::size_t seen, const BusinessScope& scope) -> async::Task<page_walk_detail::Step> {
    const PageWalk& walk = *ask;
    ApiCall call{.queryParameters = filters, .requiresTenant = !walk.platform, .scope = scope};
    call.queryParameters.erase("page");
    call.queryParameters.erase("page_size");
    if (page > 1 || !walk.firstPageUnnumbered) call.queryParameters["page"] = page;
    if (walk.pageSize > 0) call.queryParameters["page_size"] = walk.pageSize;
    // A gateway's 502 to 504 is the server out of reach, not a page it refuses: the read fails (or is answered
    // from its saved copy) rather than ending the list short as if it were whole.
    if (walk.refusalEnds) call.options.acceptStatus = [](int status) { return status != 401 && !isUnreachableStatus(status); };
    call.options.rawBody = walk.rawBody;
    // A page is read before the saved reads keep it, so that a page of no list leaves the copy saved before.
    struct ReadPage {
      json body;
      std::vector<json> rows;
    };
    auto readPage = [ask](const ApiResponse& answer) -> std::optional<ReadPage> {
      const PageWalk& walk = *ask;
      if (walk.checkAnswer) walk.checkAnswer(answer);
      // Another status (a refusal taken in, or a success that is no page) ends the walk with what came.
      if (answer.status != 200) return std::nullopt;
      json body = walk.readBody ? walk.readBody(answer) : pull::plainJson(answer.data);
      requirePageList(body);
      std::vector<json> rows = walk.readRows ? walk.readRows(body) : pageRows(body);
      return ReadPage{std::move(body), std::move(rows)};
    };
    auto asked = readAccepted(ApiService::instance(), walk.path, std::move(call), std::move(readPage));
    std::optional<ReadPage> read = co_await std::move(asked);
    page_walk_detail::Step step;
    // After a switch the walk ends before the answer is handed on.
    if (walk.platform ? ApiService::instance().authGeneration() != scope.authGeneration : !scope.isCurrent()) co_return step;
    if (!read) {
      step.refused = true;
      co_return step;
    }
    *held = std::move(read->rows);
    if (page == 1) walked->announced = pull::payloadCount(read->body);
    step.rows = held->size();
    step.next = pageSaysNext(read->body, seen + step.rows, step.rows);
    step.ids = rowIds(*held);
    co_return step;
  };
  std::function<async::Task<void>(int, bool)> keep = [ask, walked, held](int page, bool last) -> async::Task<void> {
    if (ask->onPage) {
      WalkedPage handed{.number = page, .rows = std::move(*held), .last = last};
      held->clear();
      co_await ask->onPage(std::move(handed));
      co_return;
    }
    walked->rows.reserve(walked->rows.size() + held->size());
    for (auto& row : *held) walked->rows.push_back(std::move(row));
    held->clear();
  };
  page_walk_detail::End end = co_await page_walk_detail::walk(std::move(rules), std::move(read), std::move(keep));
  walked->seen = end.seen;
  walked->pages = end.pages;
  walked->complete = end.complete;
  walked->repeated = end.repeated;
  walked->scope = std::move(end.scope);
  co_return std::move(*walked);
}
