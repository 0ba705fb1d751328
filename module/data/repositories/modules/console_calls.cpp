/*
 * Carries the console's requests out and reads their answers. A request goes from `_send` through
 * `consoleSend`, and its failure through `consoleFail`, which separates a write with an unknown
 * outcome from a plain failure. The row readers drop items that are not objects, and
 * `consoleAllPages` builds on them to join the pages into one list.
 */
#include "data/repositories/modules/console_calls.hpp"

#include <set>

#include "core/utils/json_fields.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/shared_decisions.hpp"

using nlohmann::json;
using nlohmann::ordered_json;

async::Task<ApiResponse> consoleSend(ApiService& api, ConsoleRequest request) {
  ApiCall call;
  call.requiresTenant = request.requiresTenant;
  call.queryParameters = std::move(request.query);
  call.accepts = std::move(request.accepts);
  RequestBody body;
  // A null body leaves `RequestBody` in its default state instead of wrapping a JSON null.
  if (!request.body.is_null()) body = RequestBody(std::move(request.body));
  // A write without a key of its caller's is a decision: a press again is a retry of it.
  co_return co_await sendDecided(api, request.method, std::move(request.path), std::move(body),
                                 std::move(request.idempotencyKey), std::move(call));
}

void consoleFail(const BaseRepository& repository, std::exception_ptr failure, bool keyed) {
  try {
    // Rethrown only to learn its type: a failure already marked as unknown passes unchanged, and
    // the rest fall through to the tests below.
    std::rethrow_exception(failure);
  } catch (const ConsoleOutcomeUnknown&) {
    throw;
  } catch (...) {
  }
  // All three must hold: the caller gave a key, the failure belongs to a request, and its outcome
  // is unknown. Without a key the failure is typed as usual.
  if (keyed && requestFailureOf(failure) && writeOutcomeOf(failure) == WriteOutcome::unknown) {
    throw ConsoleOutcomeUnknown(repository.handleError(failure, false), requestFailureOf(failure));
  }
  repository.rethrowTyped(failure);
}

async::Task<ApiResponse> ConsoleRepository::_send(ConsoleRequest request) {
  // Noted before the request is moved from, as the handler still needs it afterwards.
  const bool keyed = request.idempotencyKey.has_value();
  try {
    co_return co_await consoleSend(apiService, std::move(request));
  } catch (...) {
    consoleFail(*this, std::current_exception(), keyed);
  }
}

json consoleMap(const ordered_json& body) {
  if (!body.is_object()) return json::object();
  return json(body);
}

std::vector<json> consoleObjects(const ordered_json& list) {
  std::vector<json> rows;
  if (!list.is_array()) return rows;
  rows.reserve(list.size());
  for (const auto& item : list) {
    if (item.is_object()) rows.emplace_back(item);
  }
  return rows;
}

std::vector<json> consoleRows(const ordered_json& body) {
  // Runs before the rows are picked, since `consoleObjects` would turn a wrong shape into an empty
  // list.
  requireHeldList(json(body));
  if (body.is_object()) {
    const auto results = body.find("results");
    return results == body.end() ? std::vector<json>{} : consoleObjects(*results);
  }
  return consoleObjects(body);
}

json consoleListMap(const ordered_json& body, const char* key) {
  json whole(body);
  requireObject(whole, "a list answer");
  requireHeldList(whole, {key});
  return whole;
}

std::optional<std::int64_t> consoleNextPage(const ordered_json& body, std::int64_t page) {
  if (!body.is_object()) return std::nullopt;
  const ordered_json* marker = nullptr;
  if (const auto links = body.find("links"); links != body.end() && links->is_object()) {
    if (const auto next = links->find("next"); next != links->end()) marker = &*next;
  }
  if (!marker) {
    if (const auto next = body.find("next"); next != body.end()) marker = &*next;
  }
  if (!marker || marker->is_null()) return std::nullopt;
  // The marker's content is not read; it only says that more follows. After page 3, a non-null
  // marker gives 4.
  return page + 1;
}

namespace {

// The row's identity for keeping each row once; rows without one are all kept.
std::optional<std::string> consoleRowId(const json& row) {
  const auto id = row.find("id");
  if (id == row.end() || id->is_null()) return std::nullopt;
  // The dumped text keeps types apart: the number 5 gives 5, the string gives "5" with its quotes,
  // so the two do not count as one row.
  return id->dump();
}

}  // namespace

async::Task<std::vector<json>> consoleAllPages(PageWalk walk) {
  walk.platform = true;
  walk.readRows = [](const json& body) { return consoleRows(ordered_json(body)); };
  WalkedPages pages = co_await walkPages(std::move(walk));
  if (pages.repeated) throw ApiException(kConsolePagesRepeat);
  std::vector<json> rows;
  rows.reserve(pages.rows.size());
  std::set<std::string> seen;
  for (auto& row : pages.rows) {
    const auto id = consoleRowId(row);
    // The first copy of a row stays in its place; later ones are skipped.
    if (id && !seen.insert(*id).second) continue;
    rows.push_back(std::move(row));
  }
  co_return rows;
}
