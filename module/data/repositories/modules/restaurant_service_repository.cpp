/*
 * Reads checks, kitchen tickets, dining areas, modifier groups, settings and the bar summary, and
 * lays this device's waiting changes over the checks and tickets. List reads go through `getRows`,
 * and the public reads run their work inside `_call`, which gives their failures one typed form. A
 * check's local document stands in for the server's check as a whole, while a ticket's document
 * holds only changes to merge in. Along the way the server's checks are kept in `lastChecks_` and
 * the merged tickets in `tickets_`.
 */
#include "data/repositories/modules/restaurant_service_repository.hpp"

#include <unordered_map>

#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/api_service.hpp"
#include "data/services/read_accepted.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_refusals.hpp"

namespace {

using json = nlohmann::json;

// The text form of an id as the maps of this repository key it ("null" when it is missing).
std::string serviceIdText(const json& value) {
  if (auto text = json_value::text(value)) return *text;
  return value.dump();
}

// Rows and documents must be keyed by this same function, or a document would not find the server
// row it replaces.
std::string serviceIdOf(const json& row) { return serviceIdText(JsonFields(row).value("id")); }

template <typename Record>
std::vector<Record> serviceRecords(const std::vector<json>& rows) {
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.push_back(Record::fromJson(row));
  return records;
}

}  // namespace

json RestaurantServiceRepository::_map(const json& answer) { return answer.is_object() ? answer : json::object(); }

// Keeps a check only with a whole id above 0 and its "items" list, so a list row without lines
// cannot overwrite a fuller copy. `is_object` comes first because `value` throws on anything else;
// a found id then proves that the second `value` call has an object too.
void RestaurantServiceRepository::_keepCheck(const json& check) {
  const auto id = check.is_object() ? json_value::wholeInteger(check.value("id", json())) : std::nullopt;
  if (id && *id > 0 && check.value("items", json()).is_array()) lastChecks_[*id] = check;
}

// An answer that is no list (a text, "results": 5) fails the read rather than showing as a list of none.
std::vector<json> RestaurantServiceRepository::_rows(const json& answer) { return answerRows(answer); }

async::Task<std::vector<json>> RestaurantServiceRepository::getRows(std::string path, json query) {
  ApiCall call{.queryParameters = std::move(query)};
  auto read = [](const ApiResponse& answer) { return _rows(json(answer.data)); };
  co_return co_await readAccepted(apiService, std::move(path), std::move(call), read);
}

async::Task<ServiceCheck> RestaurantServiceRepository::check(std::int64_t id) {
  // The captures live in the closure, not in the coroutine's own frame. `_call` takes the closure
  // by value and so keeps it alive until the work has finished; the other operations here rely on
  // the same.
  auto work = [this, id]() -> async::Task<ServiceCheck> {
    // Resolved before the lookup, because the document is read under the resolved id.
    const std::int64_t resolved = co_await OfflineIds::resolve(id);
    if (auto document = co_await OfflineDocs::instance().read(kCheckEntityType, resolved)) {
      co_return ServiceCheck::fromJson(*document);
    }
    // Still negative means that the server's id is not known, and there is no local document
    // either, so there is nothing to ask the server for.
    if (resolved < 0) throw ApiException(kUnsavedCheck);
    const json read = co_await getObject(apiService, kChecksPath + std::to_string(resolved) + "/");
    // Only the server's answer is kept; a local document returned above never enters
    // `lastChecks_`.
    _keepCheck(read);
    co_return ServiceCheck::fromJson(read);
  };
  co_return co_await _call(work);
}

async::Task<std::vector<ServiceCheck>> RestaurantServiceRepository::openChecks(std::optional<std::string> type) {
  auto work = [this, type]() -> async::Task<std::vector<ServiceCheck>> {
    const std::vector<json> documents = co_await OfflineDocs::instance().all(kCheckEntityType);
    json query{{"status", "open"}};
    if (type) query["type"] = *type;
    std::vector<json> rows;
    std::exception_ptr failure;
    try {
      rows = co_await getRows(kChecksPath, std::move(query));
    } catch (...) {
      // Held until the documents can be weighed against it. If the failure is then let pass,
      // `rows` is still empty and the list is built from the documents alone.
      failure = std::current_exception();
    }
    // Out of reach with no saved copy: this device's own checks still show.
    if (failure && (documents.empty() || !isUnreachableFailure(failure))) std::rethrow_exception(failure);

    // The server's rows by id in their order; a later row of the same id takes the place of the first.
    std::unordered_map<std::string, std::size_t> positions;
    // Points into `rows` and `documents`, so neither may be changed until the checks have been
    // built.
    std::vector<const json*> merged;
    merged.reserve(rows.size() + documents.size());
    auto put = [&positions, &merged](const json& entry) {
      const auto [at, added] = positions.try_emplace(serviceIdOf(entry), merged.size());
      if (added) {
        merged.push_back(&entry);
      } else {
        // The slot stays where it was: with server rows 5 and 7, a document for 5 takes slot 0 and
        // the order remains 5, 7, while a document for a new id goes to the end.
        merged[at->second] = &entry;
      }
    };
    for (const auto& row : rows) {
      _keepCheck(row);
      put(row);
    }
    for (const auto& document : documents) {
      // A document replaces its server row whatever its type; a new one joins only for the type asked for.
      if (positions.contains(serviceIdOf(document)) || !type || JsonFields(document).text("check_type") == *type) {
        put(document);
      }
    }

    std::vector<ServiceCheck> checks;
    checks.reserve(merged.size());
    for (const json* entry : merged) {
      // Judged after the merge, so a check whose document has left both states drops out even
      // while the server still lists it as open.
      const std::string status = JsonFields(*entry).text("status");
      if (status == "open" || status == "billed") checks.push_back(ServiceCheck::fromJson(*entry));
    }
    co_return checks;
  };
  co_return co_await _call(work);
}

json RestaurantServiceRepository::applyTicketChanges(const json& ticket, const json& document) {
  json changed = ticket;
  if (!changed.is_object()) return changed;
  const JsonFields changes(document);
  if (const json* status = changes.find("status")) changed["status"] = *status;
  const json* lines = changes.find("items");
  auto items = changed.find("items");
  if (!lines || !lines->is_object() || items == changed.end() || !items->is_array()) return changed;
  for (auto& line : *items) {
    if (!line.is_object()) continue;
    // JSON object keys are text, so the line's id has to be turned into text to match.
    const auto status = lines->find(serviceIdOf(line));
    if (status != lines->end()) line["status"] = *status;
  }
  return changed;
}

async::Task<json> RestaurantServiceRepository::_ticketWithWaiting(json row) {
  const auto id = json_value::wholeInteger(JsonFields(row).value("id"));
  if (!id) co_return row;
  if (auto document = co_await OfflineDocs::instance().read(kTicketEntityType, *id)) {
    co_return applyTicketChanges(row, *document);
  }
  co_return row;
}

async::Task<std::vector<json>> RestaurantServiceRepository::kitchenTickets(std::string area,
                                                                          std::optional<std::int64_t> stationId) {
  auto work = [this, area = std::move(area), stationId]() -> async::Task<std::vector<json>> {
    json query{{"status", "new,acknowledged,preparing,ready"}};
    if (stationId) query["station"] = std::to_string(*stationId);
    query["area"] = area;
    std::vector<json> rows = co_await getRows(kKitchenTicketsPath, std::move(query));
    std::vector<json> tickets;
    tickets.reserve(rows.size());
    for (auto& row : rows) {
      json ticket = co_await _ticketWithWaiting(std::move(row));
      // Cached before the filter, so a ticket served here leaves the display but stays in
      // `ticketCache`. It is copied because the line below may move it away.
      tickets_[serviceIdOf(ticket)] = ticket;
      // Served on this device: off the display at once.
      if (JsonFields(ticket).text("status") != "served") tickets.push_back(std::move(ticket));
    }
    co_return tickets;
  };
  co_return co_await _call(work);
}

async::Task<std::vector<NamedPlace>> RestaurantServiceRepository::diningAreas() {
  auto work = [this]() -> async::Task<std::vector<NamedPlace>> {
    co_return serviceRecords<NamedPlace>(co_await getRows(kDiningAreasPath));
  };
  co_return co_await _call(work);
}

async::Task<std::vector<ModifierGroupInfo>> RestaurantServiceRepository::modifierGroups() {
  auto work = [this]() -> async::Task<std::vector<ModifierGroupInfo>> {
    co_return serviceRecords<ModifierGroupInfo>(co_await getRows(kModifierGroupsPath));
  };
  co_return co_await _call(work);
}

async::Task<std::vector<ModifierGroupInfo>> RestaurantServiceRepository::productModifiers(
    std::int64_t productId, std::optional<std::int64_t> categoryId) {
  auto work = [this, productId, categoryId]() -> async::Task<std::vector<ModifierGroupInfo>> {
    std::exception_ptr failure;
    try {
      const std::string path = "/api/verticals/restaurant/products/" + std::to_string(productId) + "/modifiers/";
      co_return serviceRecords<ModifierGroupInfo>(co_await getRows(path));
    } catch (...) {
      // `co_await` is not allowed inside a catch block, so the failure is stored and the fallback
      // runs after it.
      failure = std::current_exception();
    }
    // Only an unreachable server allows the local answer; any other failure must reach the caller
    // and not be hidden behind a guess.
    if (!isUnreachableFailure(failure)) std::rethrow_exception(failure);
    std::vector<ModifierGroupInfo> offered;
    // This read can fail as well, and its failure then ends the whole operation.
    for (auto& group : co_await modifierGroups()) {
      if (group.isActive && group.appliesTo(productId, categoryId)) offered.push_back(std::move(group));
    }
    co_return offered;
  };
  co_return co_await _call(work);
}

async::Task<ServiceSettings> RestaurantServiceRepository::settings() {
  auto work = [this]() -> async::Task<ServiceSettings> {
    // Settings read from an answer that is no object would save their defaults over the stored ones.
    auto read = [](const ApiResponse& answer) { return ServiceSettings::fromJson(formAnswer(json(answer.data))); };
    co_return co_await readAccepted(apiService, kSettingsPath, read);
  };
  co_return co_await _call(work);
}

// Like `settings`, this reads one object and not a list, so it calls `readAccepted` directly
// instead of `getRows`.
async::Task<BarSummary> RestaurantServiceRepository::barSummary() {
  auto work = [this]() -> async::Task<BarSummary> {
    // A summary that is no object fails the read rather than showing figures of none.
    auto read = [](const ApiResponse& answer) { return BarSummary::fromJson(answerObject(answer)); };
    co_return co_await readAccepted(apiService, kBarSummaryPath, read);
  };
  co_return co_await _call(work);
}
