// Sending a check's pending lines to the kitchen or the bar, and what a queued send does to the check's
// local document.

#include <algorithm>
#include <utility>

#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"

namespace {

using json = nlohmann::json;

// Without a course list every line fires. An empty list is still a list, so then no line does. A
// line whose course is absent or unreadable counts as course 1: it fires for [1] and waits for
// [2].
bool firesCourse(const json& line, const std::optional<std::vector<int>>& fireCourses) {
  if (!fireCourses) return true;
  const auto course = json_value::wholeInteger(JsonFields(line).value("course")).value_or(1);
  return std::find(fireCourses->begin(), fireCourses->end(), course) != fireCourses->end();
}

}  // namespace

// Moves on only the lines still "pending"; a line already held, sent or voided keeps its status,
// so a second send does not release held courses. With courses [1], pending lines of courses 1 and
// 2 become "sent" and "held".
json RestaurantServiceRepository::sentLocally(json document, const std::optional<std::vector<int>>& fireCourses) {
  if (!document.is_object()) document = json::object();
  json items = json::array();
  for (json line : JsonFields(document).value("items")) {
    if (line.is_object() && JsonFields(line).text("status") == "pending") {
      const bool fired = firesCourse(line, fireCourses);
      line["status"] = fired ? "sent" : "held";
      line["status_display"] = fired ? "Waiting to reach the kitchen" : "Held";
    }
    items.push_back(std::move(line));
  }
  document["items"] = std::move(items);
  // The counts come from the line statuses just changed, so they are taken after the new list is
  // in place.
  recount(document);
  return document;
}

async::Task<CheckWriteOutcome> RestaurantServiceRepository::send(std::int64_t checkId,
                                                                 std::optional<std::vector<int>> fireCourses) {
  // The closure is a named local because its coroutine reads the captures from it while `_call` is
  // awaited.
  auto work = [this, checkId, fireCourses]() -> async::Task<CheckWriteOutcome> {
    const std::int64_t resolved = co_await OfflineIds::resolve(checkId);
    json body = json::object();
    // The key is left out when no courses were named, while an empty list is sent as an empty
    // array.
    if (fireCourses) body["fire_courses"] = *fireCourses;
    OfflineWrites::Write write{.entityId = std::to_string(resolved),
                               .entityType = kCheckEntityType,
                               .method = "POST",
                               .operation = "send_check",
                               .path = std::string(kChecksPath) + std::to_string(resolved) + "/send/",
                               .data = std::move(body)};
    auto sent = [fireCourses](json& document, const std::string&) { document = sentLocally(std::move(document), fireCourses); };
    co_return co_await _writeCheck(std::move(write), sent);
  };
  co_return co_await _call(work);
}
