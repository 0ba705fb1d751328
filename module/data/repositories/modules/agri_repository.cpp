/*
 * Reads farm records from the server and lays over them what this device has written but the
 * server has not yet taken. A page read loads the waiting copies, resolves temporary ids in its
 * filters, fetches, merges, and for farmers and deliveries takes off the waiting payments. The
 * record writes each hand `OfflineWrites` a request plus a function that builds the waiting copy,
 * and those copies are what later reads merge. A negative id marks a record the server does not
 * know yet, so the record calls resolve an id before they build a path from it. Large pages are
 * read and released on one shared worker.
 */
#include "data/repositories/modules/agri_repository.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "async/worker.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/services/answer_rows.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/read_accepted.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/sync_refusals.hpp"

namespace {

using json = nlohmann::json;

// Page answers of at least this many rows are read into their rows, and let go, on the page worker, away
// from the UI thread; smaller ones are not worth the hop.
constexpr std::size_t kFarmRowsOffThread = 32;

std::shared_ptr<async::Worker> farmPageWorker() {
  static const auto worker = std::make_shared<async::Worker>("farm pages");
  return worker;
}

std::string agriCollectionPath(std::string_view resource) {
  return std::string(AgriRepository::kBasePath) + std::string(resource) + "/";
}

// The id stands between two slashes, a form `_refuseWhileOthersWaitOn` relies on when it looks for
// a temporary id in queued paths.
std::string agriRecordPath(std::string_view resource, std::int64_t id) {
  return agriCollectionPath(resource) + std::to_string(id) + "/";
}

bool agriFlag(const json& copy, const char* key) { return JsonFields(copy).flag(key, false, FlagRule::booleanOnly()); }

// `over`'s keys set on `base` (an object; anything else starts empty).
json agriLaidOver(json base, const json& over) {
  // The overlay is shallow: a nested object or list replaces the whole one below it, and a null
  // overwrites too. {"a": 1, "b": 2} under {"b": null} gives {"a": 1, "b": null}.
  if (!base.is_object()) base = json::object();
  if (over.is_object()) {
    for (const auto& [key, value] : over.items()) base[key] = value;
  }
  return base;
}

// A parameter that filters on a record id: a whole number, given as a number or a text.
std::optional<std::int64_t> agriIdParameter(const std::string& name, const json& value) {
  // Search text is never an id: a search for "-5" would otherwise look like a temporary id, and
  // `page` could skip the server because of it.
  if (name == "search" || !(value.is_number() || value.is_string())) return std::nullopt;
  return json_value::wholeInteger(value);
}

// Looks at any depth, so an id inside a list of lines within a body is found as well; iterating an
// object visits its values, not its keys.
bool agriHoldsValue(const json& value, std::int64_t id) {
  if (value.is_number_integer()) return value.get<std::int64_t>() == id;
  if (value.is_object() || value.is_array()) {
    for (const auto& element : value) {
      if (agriHoldsValue(element, id)) return true;
    }
  }
  return false;
}

// What an entity type names for people: a farm resource as its words ("field-work" → "field work").
std::string agriWaitingWhat(const std::string& entityType) {
  std::string words = startsWith(entityType, "farm:") ? entityType.substr(5) : entityType;
  return replaceAll(replaceAll(std::move(words), "-", " "), "_", " ");
}

constexpr std::string_view kAgriPaymentsResource = "farmer-payments";

// The row keys a waiting payment changes: the key naming the row in the payment, what is still owed and
// what is paid so far.
struct AgriOwedKeys {
  const char* paymentKey;
  const char* owed;
  const char* paid;
};

// Also serves as the test for whether payments touch a resource: `page` and `one` load the waiting
// payments only when this returns keys.
std::optional<AgriOwedKeys> agriOwedKeysOf(std::string_view resource) {
  if (resource == "farmers") return AgriOwedKeys{"farmer", "amount_owed", "payment_total"};
  if (resource == "farmer-deliveries") return AgriOwedKeys{"delivery", "balance_due", "amount_paid"};
  return std::nullopt;
}

}  // namespace

// Adds up the payments per farmer or delivery first, then passes over the rows once. With payments
// of 30 and 20 for one farmer, a row owing 120 with 10 paid comes back owing 70 with 60 paid.
std::vector<json> AgriRepository::_lessWaitingPayments(std::vector<json> rows, std::string_view resource,
                                                        const std::vector<json>& waitingPayments) {
  const auto keys = agriOwedKeysOf(resource);
  if (!keys || waitingPayments.empty()) return rows;
  // Only new payments: the server has not counted them yet (a refused one may still be sent again).
  std::unordered_map<std::string, double> paidBy;
  for (const auto& payment : waitingPayments) {
    const JsonFields fields(payment);
    // An id that is missing or not a whole number counts as 0, and so is skipped like that of a
    // saved payment.
    if (agriFlag(payment, "_deleted") || json_value::wholeInteger(fields.value("id")).value_or(0) >= 0) continue;
    const json& named = fields.value(keys->paymentKey);
    const double amount = agriNumber(fields.value("amount")).value_or(0);
    if (named.is_null() || amount == 0) continue;
    // The sums and the row lookup below must use the same text form of the id, or a payment would
    // miss its row.
    paidBy[agriText(named)] += amount;
  }
  if (paidBy.empty()) return rows;
  for (auto& row : rows) {
    const auto found = paidBy.find(agriText(JsonFields(row).value("id")));
    if (found == paidBy.end()) continue;
    // A row without a readable owed figure keeps it as it is, since subtracting from an assumed 0
    // would show a negative debt. The paid figure can start from 0.
    if (const auto owed = agriNumber(JsonFields(row).value(keys->owed))) row[keys->owed] = *owed - found->second;
    row[keys->paid] = agriNumber(JsonFields(row).value(keys->paid)).value_or(0) + found->second;
  }
  return rows;
}

std::string AgriRepository::_type(std::string_view resource) { return "farm:" + std::string(resource); }

// Throws instead of falling back to a default, because an invented id could end up in the path of
// a write to another record.
std::int64_t AgriRepository::idOf(const json& row) {
  const json& id = JsonFields(row).value("id");
  if (id.is_number() || id.is_string()) {
    if (auto whole = json_value::wholeInteger(id)) return *whole;
  }
  throw ApiException("This record has no identifier, so it cannot be changed.");
}

AgriPage AgriRepository::_pageOf(json body) {
  requireHeldList(body);
  // `list` points into `body`, so the rows are moved out of it in place; the "count" read further
  // down is a separate key and is still intact.
  json* list = &body;
  if (body.is_object()) {
    const auto results = body.find("results");
    list = results == body.end() ? nullptr : &*results;
  }
  AgriPage page;
  if (list && list->is_array()) {
    page.rows.reserve(list->size());
    for (auto& entry : *list) {
      // Entries that are no objects are dropped, so the fallback count below is of the rows kept,
      // not of the list's length.
      if (entry.is_object()) page.rows.push_back(std::move(entry));
    }
  }
  page.count = static_cast<std::int64_t>(page.rows.size());
  if (const json* count = JsonFields(body).find("count"); count && count->is_number()) {
    // A count of 42.0 is taken as 42, while 42.5 leaves the number of rows standing. The finite
    // test is needed because infinity equals its own truncation.
    const bool whole = count->is_number_integer() || (std::isfinite(count->get<double>()) &&
                                                      count->get<double>() == std::trunc(count->get<double>()));
    if (whole) page.count = json_value::integer(*count).value_or(page.count);
  }
  return page;
}

bool AgriRepository::_belongs(const json& copy, const json& params) {
  if (!params.is_object()) return true;
  const JsonFields fields(copy);
  for (const auto& [name, value] : params.items()) {
    if (name == "page" || name == "page_size" || name == "ordering") continue;
    const std::string wanted = agriText(value);
    if (name == "active") {
      // Only a copy that says whether it is active is held to it.
      if (const json* active = fields.find("active"); active && agriText(*active) != wanted) return false;
      continue;
    }
    if (name == "species_group") {
      const std::string species = agriText(fields.value("species"));
      if (species.empty()) continue;
      // "livestock" means every species but the two with groups of their own: "goats" passes,
      // "dairy" does not. Any other group must equal the species, and a copy that names no species
      // has already passed.
      if (wanted == "livestock" ? (species == "poultry" || species == "dairy") : species != wanted) return false;
      continue;
    }
    if (name == "record_types") {
      const std::string type = agriText(fields.value("record_type"));
      bool listed = false;
      // Walks the comma-separated list without copying it. For "sale, birth" and the type "birth",
      // the first turn compares "sale" and cuts through the comma, the second trims " birth" and
      // matches; a turn that finds no comma is the last.
      std::string_view rest = wanted;
      while (!listed) {
        const auto comma = rest.find(',');
        listed = trimView(rest.substr(0, comma)) == type;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      if (!listed) return false;
      continue;
    }
    if (name == "search") {
      // Every field is searched, including the display words `create` laid into the copy, so a
      // name can be found although the sent body holds only an id. The space keeps the end of one
      // field from running into the start of the next.
      std::string haystack;
      for (const auto& [key, field] : copy.items()) {
        if (!haystack.empty()) haystack += ' ';
        haystack += agriText(field);
      }
      if (lowerText(haystack).find(lowerText(wanted)) == std::string::npos) return false;
      continue;
    }
    // Any other parameter must equal the copy's field of the same name, as text. A new filter that
    // does not name a field needs its own branch above, or waiting records would drop out of the
    // filtered list.
    if (agriText(fields.value(name)) != wanted) return false;
  }
  return true;
}

// The first pass settles the server's rows against the copies, the second picks the new records to
// put in front. A first page of 20 rows with a count of 40, one waiting change and two matching
// new records gives 22 rows and a count of 42, so a page can be longer than its page size.
AgriPage AgriRepository::mergeWaiting(AgriPage page, const std::vector<json>& waiting, const json& params) {
  if (waiting.empty()) return page;
  std::unordered_map<std::string, const json*> byId;
  byId.reserve(waiting.size());
  // The map points into `waiting`, which must stay unchanged until the merge is done. Of two
  // copies with the same id the later one wins.
  for (const auto& copy : waiting) byId[agriText(JsonFields(copy).value("id"))] = &copy;

  std::unordered_set<std::string> seen;
  std::vector<json> rows;
  rows.reserve(page.rows.size());
  for (auto& row : page.rows) {
    std::string id = agriText(JsonFields(row).value("id"));
    const auto found = byId.find(id);
    // Recorded for hidden rows too, so that the second pass does not add a copy whose row was
    // already dealt with. The lookup has to come before this move, which gives `id` away.
    seen.insert(std::move(id));
    if (found == byId.end()) {
      rows.push_back(std::move(row));
    } else if (!agriFlag(*found->second, "_deleted")) {
      rows.push_back(agriLaidOver(row, *found->second));
    }
  }

  const json* pageParameter = params.is_object() ? JsonFields(params).find("page") : nullptr;
  // A query without a page counts as the first one. Later pages get no new records, else the same
  // ones would lead every page.
  const bool firstPage = !pageParameter || agriText(*pageParameter) == "1";
  std::vector<json> added;
  if (firstPage) {
    for (const auto& copy : waiting) {
      const std::string id = agriText(JsonFields(copy).value("id"));
      if (seen.contains(id) || agriFlag(copy, "_deleted")) continue;
      // Only ids below zero are added. A waiting change to saved record 12 that has no row here
      // may belong to another page, and adding it would show it in the wrong place.
      if (json_value::integer(json(id)).value_or(0) >= 0 || !_belongs(copy, params)) continue;
      added.push_back(copy);
    }
  }
  AgriPage merged;
  merged.count = page.count + static_cast<std::int64_t>(added.size());
  merged.rows = std::move(added);
  merged.rows.insert(merged.rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  return merged;
}

async::Task<AgriPage> AgriRepository::_fetchPage(std::string resource, json params) {
  ApiCall call{.queryParameters = std::move(params)};
  // A page that holds no list fails its read before the saved reads keep it (read as it came, uncopied).
  call.accepts = [](const ApiResponse& answer) { requireHeldList(answer.data); };
  ApiResponse answer = co_await apiService.get(agriCollectionPath(resource), std::move(call));
  if (answerRowCount(answer.data) < kFarmRowsOffThread) co_return _pageOf(json(answer.data));
  // A large page is read into its rows, and its answer let go, on the page worker.
  const std::shared_ptr<async::Worker> worker = farmPageWorker();
  auto read = [data = std::move(answer.data)]() mutable {
    json body(data);
    // Released here, while still on the worker: left in the closure, the data would live until the
    // closure is destroyed, on whichever thread that happens.
    data = nullptr;
    return _pageOf(std::move(body));
  };
  co_return co_await worker->run(std::move(read));
}

void AgriRepository::letGoOffThread(AgriPage page) {
  if (page.rows.size() < kFarmRowsOffThread) return;
  // The task has no work of its own; it carries the rows to the worker so that they are destroyed
  // there along with it.
  farmPageWorker()->post([rows = std::move(page.rows)] {});
}

async::Task<AgriPage> AgriRepository::page(std::string resource, json params) {
  // The loop below writes into `params`, and the merge reads filters from it, so it has to be an
  // object.
  if (!params.is_object()) params = json::object();
  const std::vector<json> waiting = co_await OfflineDocs::instance().all(_type(resource));
  // A filter on a record made on this device: the server's id once the sync has learnt it.
  bool unsaved = false;
  for (auto& [name, value] : params.items()) {
    const auto id = agriIdParameter(name, value);
    if (!id || *id >= 0) continue;
    // A filter on record -3 becomes one on 57 once the sync has learnt that id, written in place
    // so that the request and the merge both use it. While it stays negative the server is not
    // asked, because the id means nothing to it.
    const std::int64_t resolved = co_await OfflineIds::resolve(*id);
    if (resolved < 0) {
      unsaved = true;
    } else {
      value = resolved;
    }
  }
  AgriPage fetched;
  if (!unsaved) {
    std::exception_ptr failure;
    try {
      fetched = co_await _fetchPage(resource, params);
    } catch (...) {
      failure = std::current_exception();
    }
    // Only an unreachable server is passed over, and only when there are waiting copies to show;
    // `fetched` is then an empty page. A refusal or an unreadable answer still reaches the caller.
    if (failure && (waiting.empty() || !isUnreachableFailure(failure))) std::rethrow_exception(failure);
  }
  AgriPage merged = mergeWaiting(std::move(fetched), waiting, params);
  // Done after the merge so that rows taken from waiting copies are adjusted too, such as a farmer
  // made on this device who has already been paid.
  if (agriOwedKeysOf(resource)) {
    const std::vector<json> payments = co_await OfflineDocs::instance().all(_type(kAgriPaymentsResource));
    merged.rows = _lessWaitingPayments(std::move(merged.rows), resource, payments);
  }
  co_return merged;
}

async::Task<json> AgriRepository::one(std::string resource, std::int64_t id) {
  const std::int64_t resolved = co_await OfflineIds::resolve(id);
  // Looked up under the resolved id, as the writes below file their copies, so the copy and the
  // server's record are the same one.
  const auto copy = co_await OfflineDocs::instance().read(_type(resource), resolved);
  if (resolved < 0) {
    if (copy) co_return *copy;
    throw ApiException("This record was made on this device and is no longer kept here.");
  }
  // An answer that is no record fails the read: a record of fallbacks would offer an edit whose blanks
  // clear the real record's values.
  json record = co_await getObject(apiService, agriRecordPath(resource, resolved));
  if (copy) record = agriLaidOver(std::move(record), *copy);
  if (!agriOwedKeysOf(resource)) co_return record;
  const std::vector<json> payments = co_await OfflineDocs::instance().all(_type(kAgriPaymentsResource));
  // The record goes in as a list of one, and the call returns as many rows as it was given, so
  // `front` has a row to return.
  co_return _lessWaitingPayments({std::move(record)}, resource, payments).front();
}

async::Task<json> AgriRepository::create(std::string resource, json body, json shown, std::string key) {
  // Taken before the write because it serves as both the outbox entry's entity id and the "id" in
  // the waiting copy. The two must agree for a later `update` or `delete_` to reach this record.
  const std::int64_t temporaryId = TemporaryIds::instance().next();
  OfflineWrites::Write write{.entityId = std::to_string(temporaryId),
                               .entityType = _type(resource),
                               .method = "POST",
                               .operation = "create",
                               .path = agriCollectionPath(resource),
                               .data = std::move(body),
                               .idempotencyKey = std::move(key)};
  write.document = [shown = std::move(shown), temporaryId](std::optional<json>, const std::string&,
                                                           const json& queued) -> std::optional<json> {
    // The display words go over the queued body, and the id and the mark go on last so that
    // neither can replace them.
    return agriLaidOver(agriLaidOver(queued, shown), {{"id", temporaryId}, {"_pending", true}});
  };
  OfflineWrites::Outcome outcome = co_await OfflineWrites::instance().write(std::move(write));
  // Laying an empty object over the answer changes no field; it turns an answer that is missing or
  // no object into {}, so callers get an object either way.
  if (!outcome.queued) co_return agriLaidOver(json(outcome.data.value_or(nullptr)), json::object());
  co_return outcome.document.value_or(json::object());
}

namespace {

// A change's copy: the record's document (none at first) with the queued body and then what was shown
// laid over it.
OfflineWrites::Document laidOverCopy(std::int64_t id, json shown) {
  // Starts from the stored copy so that successive changes add up: a queued change of name
  // followed by one of area leaves both in the copy. `id` and "_pending" are set last, so no body
  // can override them.
  return [id, shown = std::move(shown)](std::optional<json> stored, const std::string&, const json& queued) -> std::optional<json> {
    json copy = agriLaidOver(stored.value_or(json::object()), queued);
    copy = agriLaidOver(std::move(copy), shown);
    copy["id"] = id;
    copy["_pending"] = true;
    return copy;
  };
}

}  // namespace

async::Task<json> AgriRepository::update(std::string resource, std::int64_t id, json body, json shown,
                                         std::optional<std::string> idempotencyKey) {
  const std::int64_t resolved = co_await OfflineIds::resolve(id);
  const std::string type = _type(resource);
  // While the server's id is not known, both the entity id and the path carry the negative number.
  OfflineWrites::Write write{.entityId = std::to_string(resolved),
                               .entityType = type,
                               .method = "PATCH",
                               .operation = "update",
                               .path = agriRecordPath(resource, resolved),
                               .data = std::move(body),
                               .idempotencyKey = std::move(idempotencyKey)};
  write.document = laidOverCopy(resolved, std::move(shown));
  OfflineWrites::Outcome outcome = co_await OfflineWrites::instance().write(std::move(write));
  if (!outcome.queued) co_return agriLaidOver(json(outcome.data.value_or(nullptr)), json::object());
  co_return outcome.document.value_or(json::object());
}

// Collects the queued writes that name the temporary id in their path or anywhere in their body,
// counted by kind, and throws if there are any. Returning normally means the record can be
// discarded.
async::Task<void> AgriRepository::_refuseWhileOthersWaitOn(std::int64_t temporaryId) {
  const std::string text = std::to_string(temporaryId);
  // The slashes make the match exact: "/-1/" is not found in a path holding "/-12/".
  const std::string inPath = "/" + text + "/";
  std::map<std::string, int> waiting;
  std::vector<OfflineMutation> writes = co_await offlineStore.getPendingOutbox();
  // Writes that failed are still kept and may be sent again, so they depend on this record as much
  // as the pending ones.
  for (auto& failed : co_await offlineStore.getFailedOutbox()) writes.push_back(std::move(failed));
  for (const auto& write : writes) {
    // The record's own writes do not count, since `delete_` takes them back together with the
    // record.
    if (write.entityId == text) continue;
    if (write.path.find(inPath) != std::string::npos || agriHoldsValue(write.data, temporaryId)) {
      ++waiting[agriWaitingWhat(write.entityType)];
    }
  }
  if (waiting.empty()) co_return;
  int total = 0;
  std::string kinds;
  // The map is ordered, so the kinds are named alphabetically: two waiting "harvests" writes and
  // one "field-work" write give a total of 3 and "field work, harvests".
  for (const auto& [what, count] : waiting) {
    total += count;
    if (!kinds.empty()) kinds += ", ";
    kinds += what;
  }
  throw ApiException("This record is not on the server yet, and " + std::to_string(total) +
                     (total == 1 ? " record made under it still waits" : " records made under it still wait") +
                     " to be sent (" + kinds + "). Remove " + (total == 1 ? "it" : "them") + " first.");
}

async::Task<void> AgriRepository::delete_(std::string resource, std::int64_t id) {
  const std::int64_t resolved = co_await OfflineIds::resolve(id);
  const std::string type = _type(resource);
  if (resolved < 0) {
    // Must come before the discard: when it throws, the record and its waiting writes are still
    // untouched.
    co_await _refuseWhileOthersWaitOn(resolved);
    co_await OfflineDocs::instance().discard(type, resolved);
    co_return;
  }
  OfflineWrites::Write write{.entityId = std::to_string(resolved),
                               .entityType = type,
                               .method = "DELETE",
                               .operation = "delete",
                               .path = agriRecordPath(resource, resolved)};
  write.document = [resolved](std::optional<json>, const std::string&, const json&) -> std::optional<json> {
    // The old fields are not carried over, as `mergeWaiting` needs only the id and "_deleted" to
    // hide the row.
    return json{{"id", resolved}, {"_deleted", true}, {"_pending", true}};
  };
  co_await OfflineWrites::instance().write(std::move(write));
}

async::Task<void> AgriRepository::act(std::string resource, std::int64_t id, std::string action, json expected) {
  const std::int64_t resolved = co_await OfflineIds::resolve(id);
  const std::string type = _type(resource);
  OfflineWrites::Write write{.entityId = std::to_string(resolved),
                               .entityType = type,
                               .method = "POST",
                               .operation = action,
                               .path = agriRecordPath(resource, resolved) + action + "/",
                               .data = json::object()};
  write.document = [resolved, expected = std::move(expected)](std::optional<json> stored, const std::string&,
                                                              const json&) -> std::optional<json> {
    // Without a stored copy the result holds just the expected fields, the id and the mark. That
    // is enough for a saved record, because reads lay it over the server's own row. The queued
    // body is empty and so is left out.
    json copy = agriLaidOver(stored.value_or(json::object()), expected);
    copy["id"] = resolved;
    copy["_pending"] = true;
    return copy;
  };
  co_await OfflineWrites::instance().write(std::move(write));
}

// Shared by the analyses, the dashboard and the profit and loss reads. Parameters that are empty
// or no object are passed on as null, and a body that is no object throws, so that it cannot pass
// for a report without figures.
async::Task<json> AgriRepository::_object(std::string path, json params) {
  ApiCall call{.queryParameters = params.is_object() && !params.empty() ? std::move(params) : json(nullptr)};
  auto read = [](const ApiResponse& answer) {
    json body(answer.data);
    if (!body.is_object()) throw std::runtime_error("The server's answer could not be read.");
    return body;
  };
  co_return co_await readAccepted(apiService, path, std::move(call), read);
}

async::Task<json> AgriRepository::analysis(std::string name, json params) {
  co_return co_await _object(std::string(kBasePath) + "analysis/" + name + "/", std::move(params));
}

async::Task<json> AgriRepository::dashboard() {
  co_return co_await _object(std::string(kBasePath) + "dashboard/", json::object());
}

json AgriRepository::_range(const std::optional<AgriDates>& dates) {
  if (!dates) return json::object();
  auto written = [](const std::chrono::year_month_day& day) {
    // Ten characters and the terminator fit with room to spare, and `snprintf` cuts a longer text
    // instead of running over. The zero padding turns 5 March 2024 into "2024-03-05".
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
    return std::string(text);
  };
  return {{"start_date", written(dates->start)}, {"end_date", written(dates->end)}};
}

async::Task<json> AgriRepository::farmProfitLoss(std::int64_t farm, std::optional<AgriDates> dates) {
  co_return co_await _object(std::string(kBasePath) + "farms/" + std::to_string(farm) + "/profit-loss/", _range(dates));
}

async::Task<json> AgriRepository::farmsProfitLoss(std::optional<AgriDates> dates) {
  co_return co_await _object(std::string(kBasePath) + "farms/profit-loss/", _range(dates));
}

async::Task<json> AgriRepository::settings() {
  // Settings answered as no object fail the read: empty lists read from them would be sent back over the
  // server's own when an entry is added.
  co_return co_await getObject(apiService, std::string(kBasePath) + "settings/");
}

// Unlike the record writes, this builds no `OfflineWrites::Write`, so it leaves no waiting copy,
// and `settings` has none to lay over its answer.
async::Task<void> AgriRepository::saveSettings(json body) {
  co_await sendWrite(apiService, net::Method::patch, std::string(kBasePath) + "settings/", std::move(body));
}
