// The kitchen-ticket writes of the restaurant service repository and its station list. Moving a ticket
// on and ticking a dish are queued when the server is out of reach and show at once through the ticket's
// local document, which the ticket read lays over the server's copy; the preparation time needs the server.

#include <array>
#include <string_view>
#include <utility>

#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/offline_writes.hpp"

namespace {

using json = nlohmann::json;

std::string ticketWritePath(std::int64_t ticketId, const std::string& rest) {
  return std::string(RestaurantServiceRepository::kKitchenTicketsPath) + std::to_string(ticketId) + "/" + rest;
}

// The status after `current` in a ticket's life; none after "served" or for an unknown status.
std::optional<std::string> nextTicketStatus(const std::string& current) {
  // The order of this list is the life cycle: each entry's successor is the next status, so
  // "preparing" gives "ready". A new step has to go in at its place in the sequence.
  static constexpr std::array<std::string_view, 5> kSteps{"new", "acknowledged", "preparing", "ready", "served"};
  // Stopping one short of the end keeps i + 1 in range and is also why "served" finds no
  // successor.
  for (std::size_t i = 0; i + 1 < kSteps.size(); ++i) {
    if (kSteps[i] == current) return std::string(kSteps[i + 1]);
  }
  return std::nullopt;
}

}  // namespace

async::Task<void> RestaurantServiceRepository::bumpTicket(std::int64_t ticketId, std::optional<std::string> status) {
  // The captures live in the closure, not in the coroutine frame it creates, so the lambda is kept
  // in a local that lasts until the awaited call below has finished.
  auto work = [this, ticketId, status = std::move(status)]() -> async::Task<void> {
    json body = json::object();
    // Without an explicit status the body stays an empty object and the key is left out, not sent
    // as null.
    if (status) body["status"] = *status;
    OfflineWrites::Write write{.entityId = std::to_string(ticketId),
                               .entityType = kTicketEntityType,
                               .method = "POST",
                               .operation = "advance_ticket",
                               .path = ticketWritePath(ticketId, "advance/"),
                               .data = std::move(body)};
    // The ticket as last fetched tells the step a bump without a status moves it to.
    std::optional<std::string> known;
    // The status is copied out here and captured by value, so the document callback needs neither
    // the repository nor its ticket map when it runs.
    if (auto last = tickets_.find(std::to_string(ticketId)); last != tickets_.end()) known = JsonFields(last->second).optText("status");
    // An explicit status wins; otherwise the step is counted from the stored document's status,
    // and from the fetched one only if the document has none. With "new" fetched but
    // "acknowledged" stored, a bump gives "preparing". A status without a successor, such as
    // "served", is kept, and if no status is known at all the field is left unset. Other fields of
    // the document survive.
    write.document = [status, known](std::optional<json> stored, const std::string&, const json&) -> std::optional<json> {
      json document = stored && stored->is_object() ? *stored : json::object();
      std::optional<std::string> current = JsonFields(document).optText("status");
      if (!current) current = known;
      std::optional<std::string> next = status;
      if (!next && current) next = nextTicketStatus(*current);
      if (!next) next = current;
      if (next) document["status"] = *next;
      return document;
    };
    co_await OfflineWrites::instance().write(std::move(write));
  };
  co_return co_await _call(work);
}

async::Task<void> RestaurantServiceRepository::dishDone(std::int64_t ticketId, std::int64_t itemId, bool undo) {
  auto work = [ticketId, itemId, undo]() -> async::Task<void> {
    OfflineWrites::Write write{.entityId = std::to_string(ticketId),
                               .entityType = kTicketEntityType,
                               .method = "POST",
                               .operation = "dish_done",
                               .path = ticketWritePath(ticketId, "items/" + std::to_string(itemId) + "/done/"),
                               .data = json{{"undo", undo}}};
    // The document has the same entity type and id as the one bumpTicket writes, so it starts from
    // the stored copy to keep a status already set there.
    write.document = [itemId, undo](std::optional<json> stored, const std::string&, const json&) -> std::optional<json> {
      json document = stored && stored->is_object() ? *stored : json::object();
      // Earlier ticks are carried over, and a missing or non-object "items" starts empty. Ticking
      // item 7 after item 5 gives {"5": "done", "7": "done"}.
      json items = document.contains("items") && document["items"].is_object() ? document["items"] : json::object();
      // Undo writes "pending" instead of erasing the key, so the entry still states a value for
      // that dish.
      items[std::to_string(itemId)] = undo ? "pending" : "done";
      document["items"] = std::move(items);
      return document;
    };
    co_await OfflineWrites::instance().write(std::move(write));
  };
  co_return co_await _call(work);
}

async::Task<void> RestaurantServiceRepository::setTicketPrepTime(std::int64_t ticketId, bool autoAlert,
                                                                 std::optional<int> minutes, std::string note) {
  auto work = [this, ticketId, autoAlert, minutes, note = std::move(note)]() -> async::Task<void> {
    json body = json::object();
    // Missing minutes go out as an explicit null, which keeps them distinct from a value of 0.
    body["minutes"] = minutes ? json(*minutes) : json(nullptr);
    body["note"] = note;
    body["auto_alert"] = autoAlert;
    co_await sendWrite(apiService, net::Method::post, ticketWritePath(ticketId, "prep-time/"), RequestBody(std::move(body)));
  };
  co_return co_await _call(work);
}

async::Task<std::vector<KitchenStationInfo>> RestaurantServiceRepository::stations() {
  auto work = [this]() -> async::Task<std::vector<KitchenStationInfo>> {
    const std::vector<json> rows = co_await getRows(kStationsPath);
    std::vector<KitchenStationInfo> stations;
    stations.reserve(rows.size());
    for (const json& row : rows) stations.push_back(KitchenStationInfo::fromJson(row));
    co_return stations;
  };
  co_return co_await _call(work);
}
