/*
 * Reads and writes pharmacy records so that the work can go on while the server is out of reach. A
 * list read asks the server first, saves its body under a key made from a cache name and the
 * query, turns to that copy when the request fails, then lays the requests waiting in the outbox
 * over the rows on a worker. A write goes out under its caller's idempotency key; if the server
 * cannot be reached it is queued under the same key and the caller gets a provisional record made
 * from its own body. The entity type, entity id and operation name stored with a queued request
 * are what the merge goes by later, so reads and writes have to agree on them. Waiting
 * dispensings, sales and claims are also shown on the prescriptions they belong to.
 */
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/pharmacy_repository.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "async/log.hpp"
#include "async/worker.hpp"
#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/local_time.hpp"
#include "data/services/method_call.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/waiting_figures.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"

namespace {

using json = nlohmann::json;

// Used for a live answer and for a saved copy alike, since both pass through `_extractResults`.
constexpr const char* kInvalidPharmacyList = "The server returned an invalid pharmacy list.";
// Shared by `getPrescriptions`, which fills the copy, and `_lastReadPrescription`, which looks
// into it. The key also takes in the query, so both must use the same page size as well as this
// name.
constexpr const char* kPharmacyPrescriptionsCache = "pharmacy.prescriptions";
// Stands where the order number would be while a prescription's sale waits in the outbox.
constexpr const char* kPharmacyPendingSync = "Pending sync";
// The outbox operation of a prescription's claim.
constexpr const char* kClaimOperation = "create_insurance_claim";

// Joins without adding a separator, so `relative` starts with the collection and brings its own
// closing slash, as in "insurers/".
std::string pharmacyPath(std::string_view relative) { return std::string(PharmacyRepository::kBasePath) + std::string(relative); }

// Builds the path of one record, or of an action on it: "drug-batches", 12 and "adjust_stock" give
// the base path followed by "drug-batches/12/adjust_stock/". Without an action it stops after
// "12/".
std::string pharmacyIdPath(std::string_view collection, std::int64_t id, std::string_view action = {}) {
  std::string path = fmt::format("{}{}/{}/", PharmacyRepository::kBasePath, collection, id);
  if (!action.empty()) path += fmt::format("{}/", action);
  return path;
}

// Merging many rows with many queued requests is kept off the UI thread.
async::Worker& pharmacyMergeWorker() {
  // Built at the first merge and shared by all the lists from then on.
  static async::Worker worker("pharmacy list merge");
  return worker;
}

// The key of a list row: the text of its "id", else its place among the rows collected so far.
std::string pharmacyRowKey(const json& row, std::size_t collected) {
  // The key has to be text because the merge compares it with the entity ids of queued requests,
  // which are text too. A null id counts as missing: the third row collected, without an id,
  // becomes "row-2".
  const auto id = row.find("id");
  if (id != row.end() && !id->is_null()) {
    if (auto text = json_value::text(*id)) return *text;
    // An id with no plain text form still gets a stable key from its JSON form.
    return id->dump();
  }
  return "row-" + std::to_string(collected);
}

// A search from the end limited to position 0 can match at the start alone, so the rest of the
// text is not scanned.
bool pharmacyStartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Rows are converted in order; an exception from `fromJson` on one row fails the whole list.
template <typename Record>
std::vector<Record> pharmacyRecords(const std::vector<json>& rows) {
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.push_back(Record::fromJson(row));
  return records;
}

// Gives the record its type and carries the delivery over, so a provisional record of a queued
// write and a server's record reach the caller in the same form.
template <typename Record>
PharmacySaved<Record> pharmacySavedRecord(const PharmacySaved<json>& saved) {
  return PharmacySaved<Record>{Record::fromJson(saved.record), saved.delivery};
}

// The copy of the request's data the merge reads: an object, else an empty one.
json pharmacyRequestData(const OfflineMutation& mutation) {
  return mutation.data.is_object() ? mutation.data : json::object();
}

// The server's preview lines: an answer of 200 holding a list of objects.
DrugPricingPreview pharmacyServerPreview(const ApiResponse& answer) {
  // Narrower than the check on writes: another 2xx status is a failure here too.
  if (answer.status != 200) throw std::runtime_error("Failed to get drug pricing preview");
  DrugPricingPreview preview;
  for (const auto& line : PharmacyRepository::_extractResults(json(answer.data))) {
    // One malformed line fails the preview as a whole, so no medicine drops out of it unnoticed.
    if (!line.is_object()) throw std::runtime_error(kInvalidPharmacyList);
    preview.lines.push_back(line);
  }
  return preview;
}

// The lines of the insurer's current prices of the medicines asked for, one per medicine, in the order of
// the prices: of several current prices of one medicine, the one in force latest (`effective_from`; the
// later in the list on a tie). The price's own cover, else the insurer's effective one. Not rounded.
DrugPricingPreview pharmacyEstimatedPreview(const std::vector<InsurerDrugPrice>& prices,
                                            const std::vector<std::int64_t>& drugIds) {
  // The flag lets the caller tell these figures from the server's own preview, which leaves it
  // unset.
  DrugPricingPreview preview{.estimate = true};
  // The pointers refer to elements of `prices`, which the caller keeps unchanged for the length of
  // this call.
  std::map<std::int64_t, const InsurerDrugPrice*> latest;
  for (const auto& price : prices) {
    const InsurerDrugPrice*& kept = latest[price.drug];
    if (!kept || kept->effectiveFrom <= price.effectiveFrom) kept = &price;
  }
  std::set<std::int64_t> written;
  for (const auto& price : prices) {
    // A price nobody asked about is skipped; a medicine asked for without a price gets no line at
    // all.
    if (std::find(drugIds.begin(), drugIds.end(), price.drug) == drugIds.end()) continue;
    if (!written.insert(price.drug).second) continue;
    const InsurerDrugPrice& chosen = *latest[price.drug];
    // Example: an agreed price of 200 with a cover of 80 gives 160 covered and 40 for the patient.
    // A cover of 0 set on the price itself counts as a value and is not replaced by the insurer's.
    const double coverage = chosen.coveragePercent.value_or(chosen.effectiveCoveragePercent);
    const double covered = chosen.agreedPrice * coverage / 100;
    preview.lines.push_back(json{{"drug_id", chosen.drug},
                                 {"agreed_price", chosen.agreedPrice},
                                 {"coverage_percent", coverage},
                                 {"covered_unit", covered},
                                 {"patient_payable_unit", chosen.agreedPrice - covered},
                                 {"has_price_agreement", true}});
  }
  return preview;
}

}  // namespace

// ---- the shared pieces ----

json PharmacyRepository::_extractResults(const json& body) {
  // Takes three shapes: a bare list, {"results": [...]} and {"data": {"results": [...]}}. The
  // outer "results" wins when both are there, and a "data" that is itself a list is not accepted.
  // The list is returned as a copy, so the caller may move the body away afterwards.
  if (body.is_array()) return body;
  if (body.is_object()) {
    const auto results = body.find("results");
    if (results != body.end() && results->is_array()) return *results;
    const auto data = body.find("data");
    if (data != body.end() && data->is_object()) {
      const auto nested = data->find("results");
      if (nested != data->end() && nested->is_array()) return *nested;
    }
  }
  // An unknown shape throws instead of reading as empty, so that a broken answer is not taken for
  // "no records".
  throw std::runtime_error(kInvalidPharmacyList);
}

// Uses up one id per call from the shared sequence, so draw one only where a record needs it.
std::int64_t PharmacyRepository::_offlineId() { return TemporaryIds::instance().next(); }

// Keeps the id it is given, so that a record and its queued request can carry the same one, and
// draws a temporary id when there is none. The time is read here, which leaves `_provisionalAt`
// free of clock and id source.
json PharmacyRepository::_provisional(const json& body, std::optional<std::int64_t> id, const json& extra) {
  return _provisionalAt(body, id ? *id : _offlineId(), extra, localNowText());
}

// Makes a record that looks like a server's from the body of a request. The steps go from weak to
// strong: the body, then the id and times, then `extra`, which overwrites whatever stands under
// its keys. A body that is no object starts as an empty record.
json PharmacyRepository::_provisionalAt(const json& body, std::int64_t id, const json& extra, const std::string& now) {
  json record = body.is_object() ? body : json::object();
  record["id"] = id;
  const auto created = record.find("created_at");
  // A creation time in the body is kept and a null one counts as missing; "updated_at" in contrast
  // is replaced whatever the body says.
  if (created == record.end() || created->is_null()) record["created_at"] = now;
  record["updated_at"] = now;
  const auto active = record.find("is_active");
  // Records are active unless told otherwise: false in the body stays false, while null or nothing
  // becomes true.
  if (active == record.end() || active->is_null()) record["is_active"] = true;
  if (extra.is_object()) {
    for (const auto& [key, value] : extra.items()) record[key] = value;
  }
  return record;
}

// Collects what the merge needs from outside, the time and the temporary ids, before the merge is
// handed to the worker. The merge itself then works on its arguments alone.
PharmacyRepository::MergeInputs PharmacyRepository::_mergeInputs(const std::vector<OfflineMutation>& pending,
                                                                 const std::string& entityType) {
  MergeInputs inputs{.now = localNowText()};
  for (const auto& mutation : pending) {
    // This test has to match the create branch of `_mergePendingWith`, which takes one spare id
    // for the same requests in the same order.
    if (mutation.entityType == entityType && pharmacyStartsWith(mutation.operation, "create")) {
      // One for a create without an entity id, or whose entity id is no integer.
      if (!mutation.entityId || !json_value::integer(json(*mutation.entityId))) inputs.spareIds.push_back(_offlineId());
    }
  }
  return inputs;
}

namespace {

// An absent flag reads as null and so as not waiting; the text "true" does not count either, only
// the boolean.
bool waitsInTheOutbox(const json& row) { return row.is_object() && row.value("offline_pending", json()) == true; }

// Whether `record` names `idKey` by id without the text `nameKey`.
bool namesByIdOnly(const json& record, const char* idKey, const char* nameKey) {
  // An empty name, or one that is no text, counts as missing. A record without a readable id does
  // not qualify, since there would be nothing to look the name up by.
  if (!record.is_object() || !json_value::integer(record.value(idKey, json()))) return false;
  const auto name = record.find(nameKey);
  return name == record.end() || !name->is_string() || name->get_ref<const std::string&>().empty();
}

// The records of a list of the server's, by id.
std::unordered_map<std::int64_t, const json*> recordsById(const json& list) {
  // The map points into `list`, so the list must outlive it and stay unchanged. Anything but a
  // list gives an empty map, and entries without an integer id are left out.
  std::unordered_map<std::int64_t, const json*> found;
  if (!list.is_array()) return found;
  for (const auto& record : list) {
    if (!record.is_object()) continue;
    // `emplace` keeps the first record when an id occurs twice.
    if (const auto id = json_value::integer(record.value("id", json()))) found.emplace(*id, &record);
  }
  return found;
}

// The query of the lists the forms offer.
json activeOnly() { return {{"active", true}}; }

// Visits each row waiting in the outbox and each of its "items".
template <typename Rows, typename Visit>
void eachWaitingRecord(Rows& rows, Visit visit) {
  // `Rows` may be const, as in `_lacksNames`, or not, as in `_nameWaiting`. Rows without the
  // waiting flag are passed over together with their items; the items of a waiting row are visited
  // without needing a flag of their own.
  for (auto& row : rows) {
    if (!waitsInTheOutbox(row)) continue;
    visit(row);
    const auto items = row.find("items");
    if (items == row.end() || !items->is_array()) continue;
    for (auto& item : *items) visit(item);
  }
}

}  // namespace

// Looks for a single gap before `_withWaitingNames` reads two saved lists, so a list without
// waiting rows, or with complete ones, costs no further reads.
bool PharmacyRepository::_lacksNames(const std::vector<json>& rows) {
  bool lacking = false;
  eachWaitingRecord(rows, [&lacking](const json& record) {
    lacking = lacking || namesByIdOnly(record, "drug", "drug_name") || namesByIdOnly(record, "insurer", "insurer_name");
  });
  return lacking;
}

// Fills in names a form sent by id alone, for waiting rows and their items. An id that is in
// neither list leaves its record as it was.
void PharmacyRepository::_nameWaiting(std::vector<json>& rows, const json& medicines, const json& insurers) {
  const auto medicine = recordsById(medicines);
  const auto insurer = recordsById(insurers);
  // Gives an empty text when the found record has no such name, so the field exists as text
  // afterwards.
  auto text = [](const json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? *found : json("");
  };
  eachWaitingRecord(rows, [&](json& record) {
    if (namesByIdOnly(record, "drug", "drug_name")) {
      // `namesByIdOnly` has just established that the id reads as an integer, so the optional
      // holds a value here.
      if (const auto found = medicine.find(*json_value::integer(record["drug"])); found != medicine.end()) {
        record["drug_name"] = text(*found->second, "generic_name");
        // The brand is tested by itself: one the record already carries is kept even when the
        // generic name had to be filled in.
        if (namesByIdOnly(record, "drug", "brand_name")) record["brand_name"] = text(*found->second, "brand_name");
      }
    }
    if (namesByIdOnly(record, "insurer", "insurer_name")) {
      if (const auto found = insurer.find(*json_value::integer(record["insurer"])); found != insurer.end()) {
        record["insurer_name"] = text(*found->second, "name");
      }
    }
  });
}

// Takes the rows by value and hands them back, so they live in the coroutine's frame across the
// reads below.
async::Task<std::vector<json>> PharmacyRepository::_withWaitingNames(std::vector<json> rows) {
  if (!_lacksNames(rows)) co_return rows;
  // The lists the forms offered: the medicines, then the insurers.
  std::vector<json> lists;
  // The order counts: the first list is used as the medicines and the second as the insurers
  // further down.
  static const std::vector<std::string> kNamingLists{"pharmacy.drug_profiles", "pharmacy.insurers"};
  for (const std::string& cacheName : kNamingLists) {
    const std::string key = co_await offlineCacheKey(cacheName, activeOnly());
    const std::optional<json> copy = co_await getOfflineData(key);
    // Stays empty when there is no copy or the copy has an unknown shape. Each pass therefore adds
    // one list, and the indexes 0 and 1 below exist; the names are then simply missing.
    json list = json::array();
    try {
      if (copy) list = _extractResults(*copy);
    } catch (const std::exception& error) {
      async::logDebug("The saved copy of {} is no list: {}", cacheName, error.what());
    }
    lists.push_back(std::move(list));
  }
  _nameWaiting(rows, lists[0], lists[1]);
  co_return rows;
}

// Does both steps in one go on the calling thread; `_offlineFirstList` takes them apart to run the
// second on the worker.
std::vector<json> PharmacyRepository::_mergePending(const json& list, const std::vector<OfflineMutation>& pending,
                                                    const std::string& entityType) {
  return _mergePendingWith(list, pending, entityType, _mergeInputs(pending, entityType));
}

// Shows the list as it would look once the waiting requests were accepted. The server's rows are
// laid down first, then the requests are applied in the order of `pending`, so an update queued
// after a create finds the row that create made. A row touched here is flagged "offline_pending".
std::vector<json> PharmacyRepository::_mergePendingWith(const json& list, const std::vector<OfflineMutation>& pending,
                                                        const std::string& entityType, MergeInputs inputs) {
  std::size_t spare = 0;
  auto spareId = [&inputs, &spare]() -> std::int64_t {
    // Uses the ids drawn beforehand. If `inputs` has fewer than needed, negative numbers take
    // over: with none at all the creates get -1, -2 and so on, distinct within this merge.
    return spare < inputs.spareIds.size() ? inputs.spareIds[spare++] : -static_cast<std::int64_t>(++spare);
  };
  // Rows in their order; a removed row leaves an empty place, which the answer skips.
  std::vector<std::optional<json>> rows;
  // Maps a row's key to its index in `rows`. The indexes hold because `rows` does not shrink
  // during the merge: a delete empties the place and forgets the key.
  std::unordered_map<std::string, std::size_t> places;
  rows.reserve(list.size());
  places.reserve(list.size());
  auto put = [&](const std::string& key, json row) {
    // `rows.size()` is read before the row is appended, so it is the index the new row will get. A
    // key seen before keeps its first index, and its row is replaced where it stands.
    const auto [place, added] = places.try_emplace(key, rows.size());
    if (added) {
      rows.emplace_back(std::move(row));
    } else {
      rows[place->second] = std::move(row);
    }
  };
  std::size_t collected = 0;
  for (const auto& element : list) {
    // One element that is no object fails the whole list.
    if (!element.is_object()) throw std::runtime_error(kInvalidPharmacyList);
    put(pharmacyRowKey(element, collected), element);
    ++collected;
  }
  // Passed as `extra` to the provisional records, where it overrides a flag of the same name in
  // the request.
  const json offlinePending = {{"offline_pending", true}};
  for (const auto& mutation : pending) {
    // A request filed under another entity type does not touch this list, even if it concerns one
    // of its rows; `getPrescriptions` handles such cases itself.
    if (mutation.entityType != entityType) continue;
    // The prefix decides what happens. An operation that fits no branch, such as
    // "adjust_drug_batch_stock", leaves the rows as they are while it waits.
    const std::string& operation = mutation.operation;
    if (pharmacyStartsWith(operation, "delete")) {
      if (!mutation.entityId) continue;
      if (const auto place = places.find(*mutation.entityId); place != places.end()) {
        // Both steps are needed: the empty place drops the row from the result, and the erased key
        // stops a later update from reaching into it. A create under the same key afterwards
        // starts a new row at the end.
        rows[place->second].reset();
        places.erase(place);
      }
    } else if (pharmacyStartsWith(operation, "update") || pharmacyStartsWith(operation, "verify") ||
               pharmacyStartsWith(operation, "set_primary")) {
      if (!mutation.entityId) continue;
      const auto place = places.find(*mutation.entityId);
      // An update to a record outside this list, for instance one left out by a filter, is
      // ignored; adding it would show a row made of nothing but the changed fields.
      if (place == places.end()) continue;
      // The optional is filled: a key still in `places` belongs to a row that has not been
      // deleted.
      json& row = *rows[place->second];
      const json data = pharmacyRequestData(mutation);
      // Fields are replaced whole, nested ones included, and a null in the request overwrites the
      // old value. What the request does not name keeps the server's value.
      for (const auto& [key, value] : data.items()) row[key] = value;
      row["offline_pending"] = true;
    } else if (pharmacyStartsWith(operation, "create")) {
      // The id drawn when the create was queued is used again, so the row has the same id on each
      // read. A spare one steps in when the entity id is missing or no integer.
      std::optional<std::int64_t> id = mutation.entityId ? json_value::integer(json(*mutation.entityId)) : std::nullopt;
      if (!id) id = spareId();
      // The entity id is the key even when it is no integer, because later requests for this
      // record are matched by that text.
      const std::string key = mutation.entityId ? *mutation.entityId : std::to_string(*id);
      // If the list already holds a row under this key, the provisional record takes its place and
      // no second row appears.
      put(key, _provisionalAt(pharmacyRequestData(mutation), *id, offlinePending, inputs.now));
    }
  }
  // Closes the gaps left by deletes; the order is the server's, followed by new records in the
  // order they were queued.
  std::vector<json> merged;
  merged.reserve(rows.size());
  for (auto& row : rows) {
    if (row) merged.push_back(std::move(*row));
  }
  return merged;
}

// ---- the four paths ----

async::Task<std::vector<json>> PharmacyRepository::_offlineFirstList(std::string entityType, std::string path,
                                                                     json query, std::string cacheName) {
  // Taken before the request, so the outbox read further down is that of the business this read
  // began for, even if the current one changes while the answer is awaited.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::optional<json> keyQuery;
  // A null query and an empty object both give a key without a query, and so share one saved copy.
  if (query.is_object() && !query.empty()) keyQuery = query;
  const std::string key = co_await offlineCacheKey(cacheName, keyQuery);
  json list;
  bool answered = false;
  std::exception_ptr failure;
  // Whatever fails in this block, a refusal or a malformed body as much as a lost connection,
  // leads to the saved copy below.
  try {
    ApiCall call;
    call.queryParameters = query;
    const ApiResponse answer = co_await apiService.get(path, std::move(call));
    if (answer.status != 200) throw std::runtime_error("Failed to load " + entityType);
    // The whole body is saved, not just its rows, so that the copy can go through
    // `_extractResults` again. It may be moved because the rows were copied out before.
    json body(answer.data);
    list = _extractResults(body);
    // Set before the copy is stored, so trouble with storing cannot turn a good answer into a
    // failure.
    answered = true;
    try {
      co_await cacheOfflineData(key, std::move(body));
    } catch (const std::exception& error) {
      // The server's answer stands; only the copy for the next offline read is missing.
      async::logWarning("The saved copy of {} could not be stored: {}", cacheName, error.what());
    }
  } catch (...) {
    // The exception is only kept here because C++ does not allow `co_await` inside a catch
    // handler, and reading the copy needs it.
    failure = std::current_exception();
  }
  if (!answered) {
    auto copy = co_await getOfflineData(key);
    // Without a copy the caller sees why the request failed, not that the copy is missing.
    if (!copy) std::rethrow_exception(failure);
    list = _extractResults(*copy);
  }
  // Read after the answer, so a request queued in the meantime is included, and read online as
  // well, since the server's list cannot yet contain what still waits. The fallback "public" is
  // the same one `_sendOrQueue` files requests under.
  std::vector<OfflineMutation> pending = co_await offlineStore.getPendingOutbox(scope.schema.value_or("public"));
  MergeInputs inputs = _mergeInputs(pending, entityType);
  // The captured references point into this coroutine's frame, which lasts until the awaited run
  // is done. `inputs` is moved out, so the function can be run once only.
  auto merge = [&list, &pending, &entityType, &inputs] {
    return _mergePendingWith(list, pending, entityType, std::move(inputs));
  };
  co_return co_await pharmacyMergeWorker().run(merge);
}

// The counterpart of `_offlineFirstList` for a single object: the server first, then the saved
// copy. No outbox requests are laid over it, so its figures leave out what still waits.
async::Task<json> PharmacyRepository::_offlineFirstMap(std::string path, std::string cacheName, json query) {
  std::optional<json> keyQuery;
  if (query.is_object() && !query.empty()) keyQuery = query;
  const std::string key = co_await offlineCacheKey(cacheName, keyQuery);
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = query;
    const ApiResponse answer = co_await apiService.get(path, std::move(call));
    // A 200 that holds no object counts as a failure, so it neither replaces the saved copy nor
    // reaches the caller.
    if (answer.status != 200 || !answer.data.is_object()) {
      throw std::runtime_error("The server returned an invalid response for " + cacheName + ".");
    }
    json object(answer.data);
    try {
      // Passed without a move because the same object is returned below.
      co_await cacheOfflineData(key, object);
    } catch (const std::exception& error) {
      async::logWarning("The saved copy of {} could not be stored: {}", cacheName, error.what());
    }
    co_return object;
  } catch (...) {
    failure = std::current_exception();
  }
  auto copy = co_await getOfflineData(key, json::value_t::object);
  // The first failure is what the caller gets when nothing was saved under this key.
  if (!copy) std::rethrow_exception(failure);
  co_return std::move(*copy);
}

// Gathers all that one write needs, whether it goes out directly or is queued, so that both ways
// use the same path, body and key.
async::Task<PharmacyRepository::Outgoing> PharmacyRepository::_outgoing(std::string method, std::string path,
                                                                        json body, std::string entityType,
                                                                        std::string entityId, std::string operation,
                                                                        Key idempotencyKey) {
  // Checked before anything is sent. The key goes with the direct attempt and with the queued one,
  // which lets the server recognise a repeat of a write whose answer was lost; without it the
  // repeat could be recorded twice.
  if (!idempotencyKey || idempotencyKey->empty()) throw ApiException("A pharmacy write is sent under its caller's key.");
  Outgoing outgoing{.method = std::move(method),
                    .path = std::move(path),
                    .body = std::move(body),
                    .entityType = std::move(entityType),
                    .entityId = std::move(entityId),
                    .operation = std::move(operation),
                    .key = std::move(*idempotencyKey)};
  // Remembers the business the write was made in; `_sendOrQueue` compares it before queueing and
  // files the request under it.
  outgoing.scope = co_await BusinessScope::captureLoaded();
  co_return outgoing;
}

// There are three outcomes: an answer, whose status the caller still has to judge; nothing, which
// means the write is queued; or an exception, after which it is neither confirmed nor queued.
async::Task<std::optional<ApiResponse>> PharmacyRepository::_sendOrQueue(const Outgoing& outgoing) {
  // A record made on this device (a prescription, a patient) goes as the server's once its create was
  // accepted; until then the write waits behind that create in the queue.
  auto resolve = OfflineWrites::instance().serverIdsIn(outgoing.path, outgoing.body);
  // The result carries its own path and body for the direct attempt, with the server's ids in
  // them; `outgoing` stays unchanged for the queue.
  OfflineWrites::ServerRequest named = co_await std::move(resolve);
  std::exception_ptr failure;
  // With an id still unsaved nothing is sent and `failure` stays empty, so the code goes straight
  // on to queueing.
  if (!named.unsaved) {
    try {
      co_return co_await sendByMethod(apiService, methodNamed(outgoing.method), std::move(named.path),
                                      std::move(named.body), keyedApiCall(outgoing.key));
    } catch (...) {
      failure = std::current_exception();
    }
    // Only a server out of reach queues the write; a refusal, offline or not, is the caller's to show.
    if (!isOfflineFailure(failure)) std::rethrow_exception(failure);
  }
  // The business may have been changed during the awaits above. A write made in the former one is
  // then given up instead of queued.
  if (!outgoing.scope.isCurrent()) throw ApiException("Request cancelled");
  // The queue gets the original body, not the one in `named`, which may have been moved from and
  // no longer shows this device's ids.
  json queued = outgoing.body;
  // The server may have taken it: what the write was made against stays with it (waiting_figures.hpp).
  if (mayHaveReachedServer(failure) && outgoing.keptWhenLost.is_object() && queued.is_object()) {
    // These fields go into the queued copy alone; the direct attempt did not send them.
    for (const auto& [name, value] : outgoing.keptWhenLost.items()) queued[name] = value;
  }
  // It carries the key of the direct attempt, so a replay counts as the same write and not as a
  // second one.
  OfflineStoreService::Request request{.method = outgoing.method,
                                       .path = outgoing.path,
                                       .entityType = outgoing.entityType,
                                       .entityId = outgoing.entityId,
                                       .operation = outgoing.operation,
                                       .data = std::move(queued),
                                       .idempotencyKey = outgoing.key,
                                       .tenantSchema = outgoing.scope.schema.value_or("public")};
  // If storing fails the exception goes up, so a write is reported as queued only once it is in
  // the outbox.
  co_await offlineStore.enqueueRequest(std::move(request));
  co_return std::nullopt;
}

// Sends a create or a change and returns a record in either case: the server's when it answered, a
// provisional one when the write was queued. A missing `entityId` in the options is what makes it
// a create.
async::Task<PharmacySaved<json>> PharmacyRepository::_offlineFirstWrite(json body, std::string entityType,
                                                                        std::string method, std::string operation,
                                                                        std::string path, WriteOptions options) {
  // A create's temporary id is drawn with its key, so a queued create and its provisional record agree.
  const bool creates = !options.entityId;
  // For a change this is the id of the existing record. It is stored as text, the form in which
  // the merge looks for it.
  std::string entityId = options.entityId ? *options.entityId : std::to_string(_offlineId());
  // `operation` is copied, not moved, because the failure message below still needs it.
  const Outgoing outgoing = co_await _outgoing(std::move(method), std::move(path), std::move(body), std::move(entityType),
                                               std::move(entityId), operation, std::move(options.idempotencyKey));
  const std::optional<ApiResponse> answer = co_await _sendOrQueue(outgoing);
  if (answer) {
    if (!isSuccessStatus(answer->status)) throw std::runtime_error("Failed to " + operation);
    // A success whose answer holds no record (none, a list, a new record without the server's id) may have
    // been recorded: its key is kept and the page reads its records again.
    json record = creates ? createdRecordBody(json(answer->data), answer->status)
                          : createdBody(json(answer->data), answer->status);
    co_return PharmacySaved<json>{std::move(record), PharmacyDelivery::sent};
  }
  // The caller's own extras come second and so win over the flag if they name it.
  json extra = {{"offline_pending", true}};
  if (options.provisionalExtra.is_object()) {
    for (const auto& [key, value] : options.provisionalExtra.items()) extra[key] = value;
  }
  // For a queued create this reads back the temporary id drawn above, so the record returned now
  // and the row the list shows later have the same id. A new id is drawn only if the entity id is
  // no integer.
  const auto id = json_value::integer(json(outgoing.entityId));
  co_return PharmacySaved<json>{_provisional(outgoing.body, id ? id : std::optional(_offlineId()), extra),
                                PharmacyDelivery::queued};
}

// For writes whose caller needs to know just whether they were sent or queued; the body of the
// answer is not looked at.
async::Task<PharmacyDelivery> PharmacyRepository::_offlineFirstAction(json body, std::string entityId,
                                                                     std::string entityType, std::string operation,
                                                                     std::string path, Key idempotencyKey) {
  const Outgoing outgoing = co_await _outgoing("POST", std::move(path), std::move(body), std::move(entityType),
                                               std::move(entityId), std::move(operation), std::move(idempotencyKey));
  co_return co_await _deliver(outgoing);
}

// Takes `outgoing` by reference, so the caller has to keep it alive until the task has finished,
// as both callers do by awaiting at once.
async::Task<PharmacyDelivery> PharmacyRepository::_deliver(const Outgoing& outgoing) {
  const std::optional<ApiResponse> answer = co_await _sendOrQueue(outgoing);
  if (!answer) co_return PharmacyDelivery::queued;
  // An answer with a status outside 200 to 299 is a refusal and is not queued; the queue is for a
  // server out of reach.
  if (answer->status < 200 || answer->status > 299) throw std::runtime_error("Failed to " + outgoing.operation);
  co_return PharmacyDelivery::sent;
}

// ---- list reads ----

async::Task<std::vector<DrugProfile>> PharmacyRepository::getDrugProfiles(DrugProfileFilters filters) {
  // The filters are part of the query and therefore of the key, so each combination has its own
  // saved copy. Offline, a combination not read before has none to show.
  json query = json::object();
  // An empty search is left out, so it shares the copy of the unfiltered list.
  if (filters.search && !filters.search->empty()) query["search"] = *filters.search;
  if (filters.requiresPrescription) query["requires_prescription"] = *filters.requiresPrescription;
  if (filters.controlled) query["controlled"] = *filters.controlled;
  if (filters.requiresPriorAuth) query["requires_prior_auth"] = *filters.requiresPriorAuth;
  // Without filters this is the entire query, the same as `activeOnly()`, so the copy saved here
  // is the one waiting rows get their medicine names from.
  query["active"] = true;
  co_return pharmacyRecords<DrugProfile>(co_await _offlineFirstList(
      "pharmacy_drug_profile", pharmacyPath("drug-profiles/"), std::move(query), "pharmacy.drug_profiles"));
}

async::Task<std::vector<Insurer>> PharmacyRepository::getInsurers() {
  // Must stay equal to `activeOnly()`, by which `_withWaitingNames` finds this copy for the
  // insurers' names.
  json query = {{"active", true}};
  co_return pharmacyRecords<Insurer>(
      co_await _offlineFirstList("pharmacy_insurer", pharmacyPath("insurers/"), std::move(query), "pharmacy.insurers"));
}

async::Task<std::vector<InsurerDrugPrice>> PharmacyRepository::getInsurerDrugPrices(std::optional<std::int64_t> insurerId,
                                                                                    bool current) {
  json query = json::object();
  if (insurerId) query["insurer_id"] = *insurerId;
  // Left out when false, so the list then holds prices that are not current as well. The estimate
  // of a drug pricing preview depends on the copy saved with this set.
  if (current) query["current"] = "true";
  query["active"] = true;
  std::vector<json> rows = co_await _offlineFirstList("pharmacy_insurer_drug_price", pharmacyPath("insurer-drug-prices/"),
                                                      std::move(query), "pharmacy.insurer_drug_prices");
  // A price waiting in the outbox may name its medicine and insurer by id alone, so the names are
  // looked up before the rows become records.
  co_return pharmacyRecords<InsurerDrugPrice>(co_await _withWaitingNames(std::move(rows)));
}

async::Task<std::vector<CustomerInsurer>> PharmacyRepository::getCustomerInsurers(std::optional<std::int64_t> customerId,
                                                                                  std::optional<std::int64_t> insurerId) {
  json query = json::object();
  // Both filters may be combined; with neither, the links of all customers and insurers are asked
  // for.
  if (customerId) query["customer_id"] = *customerId;
  if (insurerId) query["insurer_id"] = *insurerId;
  query["active"] = true;
  co_return pharmacyRecords<CustomerInsurer>(co_await _offlineFirstList(
      "pharmacy_customer_insurer", pharmacyPath("customer-insurers/"), std::move(query), "pharmacy.customer_insurers"));
}

async::Task<std::vector<Prescriber>> PharmacyRepository::getPrescribers() {
  json query = {{"active", true}};
  co_return pharmacyRecords<Prescriber>(co_await _offlineFirstList("pharmacy_prescriber", pharmacyPath("prescribers/"),
                                                                   std::move(query), "pharmacy.prescribers"));
}

async::Task<std::vector<Facility>> PharmacyRepository::getFacilities() {
  json query = {{"active", true}};
  co_return pharmacyRecords<Facility>(co_await _offlineFirstList("pharmacy_facility", pharmacyPath("facilities/"),
                                                                 std::move(query), "pharmacy.facilities"));
}

async::Task<std::vector<Employer>> PharmacyRepository::getEmployers() {
  json query = {{"active", true}};
  co_return pharmacyRecords<Employer>(
      co_await _offlineFirstList("pharmacy_employer", pharmacyPath("employers/"), std::move(query), "pharmacy.employers"));
}

async::Task<std::vector<PharmacyService>> PharmacyRepository::getServices() {
  json query = {{"active", true}};
  co_return pharmacyRecords<PharmacyService>(
      co_await _offlineFirstList("pharmacy_service", pharmacyPath("services/"), std::move(query), "pharmacy.services"));
}

async::Task<std::vector<DrugBatch>> PharmacyRepository::getDrugBatches() {
  json query = {{"active", true}, {"days", 30}};
  std::vector<json> rows = co_await _offlineFirstList("pharmacy_drug_batch", pharmacyPath("drug-batches/"), std::move(query),
                                                      "pharmacy.drug_batches");
  // As with prices, a waiting batch may hold just the id of its medicine.
  co_return pharmacyRecords<DrugBatch>(co_await _withWaitingNames(std::move(rows)));
}

// Adds waiting dispensings to the lines they belong to, so that a line shows what has been handed
// out and not just what the server knows of. It first sums up the outbox per line, then changes
// the items in place; rows without "items" are left alone.
void PharmacyRepository::_countWaitingDispensings(std::vector<json>& rows, const std::vector<OfflineMutation>& pending) {
  std::unordered_map<std::string, WaitingFigure> waiting;  // line id -> its waiting dispensings
  std::unordered_map<std::string, double> quantities;      // line id -> the quantity they dispense
  for (const auto& mutation : pending) {
    // The entity id of a dispensing is that of the prescription item, as `dispense` sets it, not
    // that of the prescription.
    if (mutation.entityType != kDispenseEntityType || !mutation.entityId) continue;
    const json data = pharmacyRequestData(mutation);
    const auto quantity = data.is_object() ? json_value::number(data.value("quantity_dispensed", json())) : std::nullopt;
    // A quantity that is missing, zero or negative changes nothing.
    if (!quantity || *quantity <= 0) continue;
    // The figure the line had when the dispensing was made goes in as well, where the request
    // holds one; it is there to tell a lost answer from a request that did not arrive.
    waiting[*mutation.entityId].add(*quantity, figureBeforeOf(data));
    quantities[*mutation.entityId] += *quantity;
  }
  if (waiting.empty()) return;
  for (json& row : rows) {
    const auto items = row.find("items");
    if (items == row.end() || !items->is_array()) continue;
    for (json& item : *items) {
      if (!item.is_object()) continue;
      // An item without an id becomes "row-0", which matches no line because dispensings are filed
      // under a number.
      const std::string line = pharmacyRowKey(item, 0);
      const auto found = waiting.find(line);
      if (found == waiting.end()) continue;
      // A dispensing whose answer was lost may be in the server's figure already: it is counted once.
      const double given = json_value::number(item.value("quantity_dispensed", json())).value_or(0);
      const double left = json_value::number(item.value("remaining_quantity", json())).value_or(0);
      // Example: the server says 10 given and 20 left, and 5 wait. If `over(10)` gives 15, 5 are
      // added and the line shows 15 given and 15 left; if it gives 10, the server has them already
      // and both figures stay.
      const double added = found->second.over(given) - given;
      item["quantity_dispensed"] = given + added;
      // The floor keeps the remainder from going negative when more waits than is left on the
      // line.
      item["remaining_quantity"] = std::max(0.0, left - added);
      // Holds the full waiting quantity, even the part the server may have counted already,
      // because those requests are still in the outbox.
      item[kWaitingDispensedKey] = quantities[line];
    }
  }
}

// Works out the dispensed quantity the line shows right now: the saved figure plus the dispensings
// that wait. Without a saved copy, a readable outbox or the line in question there is no figure,
// which is not the same as 0.
async::Task<std::optional<double>> PharmacyRepository::_shownDispensed(std::int64_t prescriptionId,
                                                                       std::int64_t prescriptionItemId) {
  std::optional<json> lastRead = co_await _lastReadPrescription(prescriptionId);
  if (!lastRead) co_return std::nullopt;
  // Wrapped in a list of one so that the count is the same one `getPrescriptions` makes; a
  // different method could give a different figure from the one on screen.
  std::vector<json> rows{std::move(*lastRead)};
  std::vector<OfflineMutation> pending;
  try {
    pending = co_await offlineStore.getPendingOutbox();
  } catch (const std::exception& error) {
    // The dispensing still goes; should its answer be lost, its line counts it as one never sent.
    async::logWarning("The waiting dispensings could not be read: {}", error.what());
    co_return std::nullopt;
  }
  _countWaitingDispensings(rows, pending);
  const auto items = rows.front().find("items");
  if (items == rows.front().end() || !items->is_array()) co_return std::nullopt;
  for (const json& item : *items) {
    // An id that cannot be read gives an empty optional, which does not equal the id asked for.
    if (!item.is_object() || json_value::integer(item.value("id", json())) != prescriptionItemId) continue;
    // A line that is there but has no figure counts as 0 dispensed.
    co_return json_value::number(item.value("quantity_dispensed", json())).value_or(0);
  }
  co_return std::nullopt;
}

// Besides the usual merge, this lays requests of other entity types over the prescriptions:
// dispensings on their lines, and the sale and the claim on the prescription itself. These changes
// are made to the rows in hand and do not go into the saved copy.
async::Task<std::vector<RxPrescription>> PharmacyRepository::getPrescriptions() {
  // `_lastReadPrescription` builds the same query to find this copy, so a change here has to be
  // made there too.
  json query = {{"page_size", 500}};
  std::vector<json> listed = co_await _offlineFirstList("pharmacy_prescription", pharmacyPath("prescriptions/"),
                                                        std::move(query), kPharmacyPrescriptionsCache);
  std::vector<json> rows = co_await _withWaitingNames(std::move(listed));
  // A sale still waiting in the outbox bills its prescription already, so that the card offers no second one.
  std::unordered_map<std::string, const OfflineMutation*> sales;
  std::unordered_set<std::int64_t> claimed;  // prescriptions whose claim waits
  // `sales` points into this list, so it has to stay alive and unchanged until the last loop is
  // done.
  const std::vector<OfflineMutation> pending = co_await offlineStore.getPendingOutbox();
  for (const auto& mutation : pending) {
    // A sale is filed under the id of its prescription. If several wait for one prescription, the
    // last in the list is used.
    if (mutation.entityType == kSaleEntityType && mutation.entityId) sales[*mutation.entityId] = &mutation;
    if (mutation.operation == kClaimOperation) {
      const json data = pharmacyRequestData(mutation);
      // A claim has a temporary id of its own as entity id, so its prescription has to be read
      // from the body that `submitClaim` wrote.
      if (auto prescription = json_value::integer(data.value("prescription", json()))) claimed.insert(*prescription);
    }
  }
  _countWaitingDispensings(rows, pending);
  for (auto& row : rows) {
    const auto id = json_value::integer(row.value("id", json()));
    // An id that cannot be read gets no mark.
    if (id && claimed.contains(*id)) row[kWaitingClaimKey] = true;
  }
  if (!sales.empty()) {
    for (auto& row : rows) {
      // Row keys and entity ids are both text, so they can be compared directly. A row without an
      // id would be "row-0" and finds no sale.
      const auto sale = sales.find(pharmacyRowKey(row, 0));
      if (sale == sales.end()) continue;
      row["billing_status"] = "pending_sync";
      row["related_order_number"] = kPharmacyPendingSync;
      // Stands for the order until the sale is replayed; the same on every read.
      row["related_order_id"] =
          -std::chrono::duration_cast<std::chrono::microseconds>(sale->second->createdAt.time_since_epoch()).count();
    }
  }
  co_return pharmacyRecords<RxPrescription>(rows);
}

async::Task<std::vector<InsuranceClaim>> PharmacyRepository::getInsuranceClaims(std::optional<std::int64_t> insurerId) {
  json query = json::object();
  // The claims of one insurer are saved apart from the list of all claims.
  if (insurerId) query["insurer_id"] = *insurerId;
  co_return pharmacyRecords<InsuranceClaim>(co_await _offlineFirstList(
      "pharmacy_insurance_claim", pharmacyPath("insurance-claims/"), std::move(query), "pharmacy.insurance_claims"));
}

async::Task<std::vector<PriorAuthorization>> PharmacyRepository::getPriorAuthorizations() {
  // No query is sent, and the key of the saved copy is then made from the cache name alone.
  co_return pharmacyRecords<PriorAuthorization>(co_await _offlineFirstList(
      "pharmacy_prior_authorization", pharmacyPath("prior-authorizations/"), nullptr, "pharmacy.prior_authorizations"));
}

async::Task<std::vector<RefillRequest>> PharmacyRepository::getRefillRequests() {
  co_return pharmacyRecords<RefillRequest>(co_await _offlineFirstList(
      "pharmacy_refill_request", pharmacyPath("refill-requests/"), nullptr, "pharmacy.refill_requests"));
}

async::Task<std::vector<ControlledSubstanceLog>> PharmacyRepository::getControlledSubstanceLogs() {
  co_return pharmacyRecords<ControlledSubstanceLog>(
      co_await _offlineFirstList("pharmacy_controlled_substance_log", pharmacyPath("controlled-substance-logs/"), nullptr,
                                 "pharmacy.controlled_substance_logs"));
}

async::Task<std::vector<DispensaryLog>> PharmacyRepository::getDispensaryLog() {
  co_return pharmacyRecords<DispensaryLog>(co_await _offlineFirstList("pharmacy_dispense", pharmacyPath("dispensary-log/"),
                                                                      nullptr, "pharmacy.dispensary_log"));
}

async::Task<std::vector<PatientServiceRecord>> PharmacyRepository::getPatientServiceRecords() {
  co_return pharmacyRecords<PatientServiceRecord>(
      co_await _offlineFirstList("pharmacy_patient_service_record", pharmacyPath("patient-service-records/"), nullptr,
                                 "pharmacy.patient_service_records"));
}

// ---- object reads ----

async::Task<PharmacyDashboard> PharmacyRepository::getDashboard() {
  // The figures are the server's or those last saved; writes waiting in the outbox are not counted
  // in.
  co_return PharmacyDashboard::fromJson(co_await _offlineFirstMap(pharmacyPath("dashboard/"), "pharmacy.dashboard"));
}

async::Task<PharmacyPatientHistory> PharmacyRepository::getPatientHistory(std::optional<std::int64_t> customerId,
                                                                          std::string patientName) {
  json query = json::object();
  if (customerId) query["customer_id"] = *customerId;
  // An empty name is left out. Customer and name are part of the key, so each patient's history is
  // saved by itself and one is not shown for another.
  if (!patientName.empty()) query["patient_name"] = patientName;
  co_return PharmacyPatientHistory::fromJson(
      co_await _offlineFirstMap(pharmacyPath("patient-history/"), "pharmacy.patient_history", std::move(query)));
}

// ---- writes ----

template <typename Record>
async::Task<PharmacySaved<Record>> PharmacyRepository::_create(json body, Key idempotencyKey, const char* entityType,
                                                               const char* operation, const char* collection) {
  // No entity id is set, which is how `_offlineFirstWrite` knows to draw a temporary one. For the
  // new record to show up while it waits, `operation` has to start with "create" and `entityType`
  // has to be the one its list is read with.
  WriteOptions options{.idempotencyKey = std::move(idempotencyKey)};
  co_return pharmacySavedRecord<Record>(co_await _offlineFirstWrite(std::move(body), entityType, "POST", operation,
                                                                    pharmacyPath(collection), std::move(options)));
}

// Writes to an existing record, with PATCH or as a POST to an action. The operation has to start
// with "update" for the merge to show the change while it waits, and the fields of `body` are then
// written over the row, so they should carry the names the record uses.
template <typename Record>
async::Task<PharmacySaved<Record>> PharmacyRepository::_change(std::int64_t id, json body, Key idempotencyKey,
                                                               const char* entityType, const char* method,
                                                               const char* operation, std::string path) {
  // Having an entity id marks this as a change: the queued request is filed under the real id and
  // the provisional record keeps it.
  WriteOptions options{.entityId = std::to_string(id), .idempotencyKey = std::move(idempotencyKey)};
  co_return pharmacySavedRecord<Record>(
      co_await _offlineFirstWrite(std::move(body), entityType, method, operation, std::move(path), std::move(options)));
}

async::Task<PharmacySaved<DrugProfile>> PharmacyRepository::createDrugProfile(json body, Key idempotencyKey) {
  co_return co_await _create<DrugProfile>(std::move(body), std::move(idempotencyKey), "pharmacy_drug_profile",
                                          "create_drug_profile", "drug-profiles/");
}

// While it waits, the provisional record holds only the fields in `body` plus the usual defaults;
// the full profile with the change laid over it comes from the next list read.
async::Task<PharmacySaved<DrugProfile>> PharmacyRepository::updateDrugProfile(std::int64_t profileId, json body,
                                                                              Key idempotencyKey) {
  co_return co_await _change<DrugProfile>(profileId, std::move(body), std::move(idempotencyKey),
                                          "pharmacy_drug_profile", "PATCH", "update_drug_profile",
                                          pharmacyIdPath("drug-profiles", profileId));
}

async::Task<PharmacySaved<DrugBatch>> PharmacyRepository::createDrugBatch(json body, Key idempotencyKey) {
  co_return co_await _create<DrugBatch>(std::move(body), std::move(idempotencyKey), "pharmacy_drug_batch",
                                        "create_drug_batch", "drug-batches/");
}

async::Task<PharmacySaved<Insurer>> PharmacyRepository::createInsurer(json body, Key idempotencyKey) {
  co_return co_await _create<Insurer>(std::move(body), std::move(idempotencyKey), "pharmacy_insurer", "create_insurer",
                                      "insurers/");
}

async::Task<PharmacySaved<InsurerDrugPrice>> PharmacyRepository::createInsurerDrugPrice(json body, Key idempotencyKey) {
  co_return co_await _create<InsurerDrugPrice>(std::move(body), std::move(idempotencyKey),
                                               "pharmacy_insurer_drug_price", "create_insurer_drug_price",
                                               "insurer-drug-prices/");
}

async::Task<PharmacySaved<CustomerInsurer>> PharmacyRepository::createCustomerInsurer(json body, Key idempotencyKey) {
  co_return co_await _create<CustomerInsurer>(std::move(body), std::move(idempotencyKey), "pharmacy_customer_insurer",
                                              "create_customer_insurer", "customer-insurers/");
}

async::Task<PharmacySaved<Prescriber>> PharmacyRepository::createPrescriber(json body, Key idempotencyKey) {
  co_return co_await _create<Prescriber>(std::move(body), std::move(idempotencyKey), "pharmacy_prescriber",
                                         "create_prescriber", "prescribers/");
}

async::Task<PharmacySaved<Facility>> PharmacyRepository::createFacility(json body, Key idempotencyKey) {
  co_return co_await _create<Facility>(std::move(body), std::move(idempotencyKey), "pharmacy_facility",
                                       "create_facility", "facilities/");
}

async::Task<PharmacySaved<Employer>> PharmacyRepository::createEmployer(json body, Key idempotencyKey) {
  co_return co_await _create<Employer>(std::move(body), std::move(idempotencyKey), "pharmacy_employer",
                                       "create_employer", "employers/");
}

async::Task<PharmacySaved<RxPrescription>> PharmacyRepository::createPrescription(json body, Key idempotencyKey) {
  // These values are for the provisional record alone and are not added to what is sent.
  json extra = json::object();
  // Refers to `body`, so it has to be used before the body is moved into the write below. A null
  // counts as not given: {"status": null} gives "pending", while a status that was set is kept.
  const auto given = [&body](const char* key, const char* fallback) {
    const auto found = body.is_object() ? body.find(key) : body.end();
    return found != body.end() && !found->is_null() ? *found : json(fallback);
  };
  extra["billing_status"] = given("billing_status", "unbilled");
  extra["status"] = given("status", "pending");
  WriteOptions options{.provisionalExtra = std::move(extra), .idempotencyKey = std::move(idempotencyKey)};
  co_return pharmacySavedRecord<RxPrescription>(co_await _offlineFirstWrite(std::move(body), "pharmacy_prescription", "POST",
                                                                            "create_prescription",
                                                                            pharmacyPath("prescriptions/"), std::move(options)));
}

async::Task<PharmacySaved<InsuranceClaim>> PharmacyRepository::submitClaim(std::int64_t prescriptionId, Key idempotencyKey) {
  // The id is in the path already, but `getPrescriptions` reads it from the body to mark the
  // prescription whose claim waits.
  json body = {{"prescription", prescriptionId}};
  // Without an entity id this is a create, although its path belongs to a prescription: the claim
  // gets a temporary id and shows as pending until the server answers.
  WriteOptions options{.provisionalExtra = json{{"status", "pending"}}, .idempotencyKey = std::move(idempotencyKey)};
  co_return pharmacySavedRecord<InsuranceClaim>(
      co_await _offlineFirstWrite(std::move(body), "pharmacy_insurance_claim", "POST", kClaimOperation,
                                  pharmacyIdPath("prescriptions", prescriptionId, "submit_claim"), std::move(options)));
}

async::Task<PharmacySaved<InsuranceClaim>> PharmacyRepository::recordClaimPayment(std::int64_t claimId,
                                                                                  std::string paymentReference,
                                                                                  double amount, Key idempotencyKey) {
  // While the payment waits, both fields are also written over the claim's row as they stand here.
  json body = {{"amount", amount}, {"payment_reference", std::move(paymentReference)}};
  co_return co_await _change<InsuranceClaim>(claimId, std::move(body), std::move(idempotencyKey),
                                             "pharmacy_insurance_claim", "POST", "update_claim_payment",
                                             pharmacyIdPath("insurance-claims", claimId, "record_payment"));
}

async::Task<PharmacySaved<InsuranceClaim>> PharmacyRepository::appealClaim(std::int64_t claimId, std::string appealReason,
                                                                           Key idempotencyKey) {
  // The body says nothing of the claim's status, so a waiting appeal leaves the status in the list
  // unchanged.
  json body = {{"appeal_reason", std::move(appealReason)}};
  co_return co_await _change<InsuranceClaim>(claimId, std::move(body), std::move(idempotencyKey),
                                             "pharmacy_insurance_claim", "POST", "update_claim_appeal",
                                             pharmacyIdPath("insurance-claims", claimId, "appeal"));
}

async::Task<PharmacySaved<PriorAuthorization>> PharmacyRepository::updatePriorAuthorizationStatus(
    std::int64_t authorizationId, std::string status, std::optional<std::string> authNumber,
    std::optional<std::string> rejectionReason, Key idempotencyKey) {
  json body = {{"status", std::move(status)}};
  // The two optional texts are sent only when given, so a waiting change of status leaves a number
  // or reason already in the row as it was.
  if (authNumber) body["auth_number"] = std::move(*authNumber);
  if (rejectionReason) body["rejection_reason"] = std::move(*rejectionReason);
  co_return co_await _change<PriorAuthorization>(
      authorizationId, std::move(body), std::move(idempotencyKey), "pharmacy_prior_authorization", "POST",
      "update_prior_authorization", pharmacyIdPath("prior-authorizations", authorizationId, "update_status"));
}

async::Task<PharmacySaved<PriorAuthorization>> PharmacyRepository::submitPriorAuthorization(std::int64_t authorizationId,
                                                                                            Key idempotencyKey) {
  // The path names the action already; the status in the body also lets the merge show the
  // authorization as submitted while the request waits.
  json body = {{"status", "submitted"}};
  co_return co_await _change<PriorAuthorization>(
      authorizationId, std::move(body), std::move(idempotencyKey), "pharmacy_prior_authorization", "POST",
      "update_prior_authorization_submit", pharmacyIdPath("prior-authorizations", authorizationId, "submit"));
}

async::Task<PharmacySaved<RefillRequest>> PharmacyRepository::approveRefillRequest(std::int64_t requestId,
                                                                                   Key idempotencyKey) {
  // As with submitting an authorization, the status in the body is what the waiting row shows.
  json body = {{"status", "approved"}};
  co_return co_await _change<RefillRequest>(requestId, std::move(body), std::move(idempotencyKey),
                                            "pharmacy_refill_request", "POST", "update_refill_request_approve",
                                            pharmacyIdPath("refill-requests", requestId, "approve"));
}

async::Task<PharmacySaved<RefillRequest>> PharmacyRepository::denyRefillRequest(std::int64_t requestId,
                                                                                std::string denialReason,
                                                                                Key idempotencyKey) {
  // Both fields appear on the request's row while the denial waits.
  json body = {{"status", "denied"}, {"denial_reason", std::move(denialReason)}};
  co_return co_await _change<RefillRequest>(requestId, std::move(body), std::move(idempotencyKey),
                                            "pharmacy_refill_request", "POST", "update_refill_request_deny",
                                            pharmacyIdPath("refill-requests", requestId, "deny"));
}

// ---- actions ----

async::Task<PharmacyDelivery> PharmacyRepository::adjustBatchStock(std::int64_t batchId, std::string reason,
                                                                   double adjustment, Key idempotencyKey) {
  // The operation used below has none of the prefixes the merge knows, so a waiting adjustment
  // does not change the stock shown in the batch list.
  json body = {{"adjustment", adjustment}, {"reason", std::move(reason)}};
  co_return co_await _offlineFirstAction(std::move(body), std::to_string(batchId), "pharmacy_drug_batch",
                                         "adjust_drug_batch_stock", pharmacyIdPath("drug-batches", batchId, "adjust_stock"),
                                         std::move(idempotencyKey));
}

async::Task<PharmacyDelivery> PharmacyRepository::dispense(std::int64_t drugId, std::int64_t prescriptionId,
                                                           std::int64_t prescriptionItemId, std::string unit,
                                                           double quantity, std::optional<std::int64_t> batchId,
                                                           Key idempotencyKey) {
  // The prescription is named in the path and its line in the body; the line is also the entity
  // id, by which waiting dispensings are summed up.
  json body = {{"drug", drugId}, {"quantity_dispensed", quantity}, {"prescription_item", prescriptionItemId}};
  if (batchId) body["batch"] = *batchId;
  // An empty unit is left out, not sent as an empty text.
  if (!unit.empty()) body["unit"] = std::move(unit);
  Outgoing outgoing = co_await _outgoing("POST", pharmacyIdPath("prescriptions", prescriptionId, "dispense"), std::move(body),
                                         kDispenseEntityType, std::to_string(prescriptionItemId),
                                         "dispense_prescription_item", std::move(idempotencyKey));
  // Queued after its answer was lost, the dispensing is counted on the line only where the server's figure
  // has not taken it yet.
  if (const auto shown = co_await _shownDispensed(prescriptionId, prescriptionItemId)) {
    // Taken before sending, because the point of comparison is the figure without this dispensing.
    // If none can be worked out the dispensing goes all the same, without the extra field.
    outgoing.keptWhenLost = json{{kFigureBeforeKey, *shown}};
  }
  co_return co_await _deliver(outgoing);
}

// ---- operations of their own ----

async::Task<DrugPricingPreview> PharmacyRepository::getDrugLinesWithInsurerPrices(std::vector<std::int64_t> drugIds,
                                                                                  std::int64_t insurerId) {
  std::exception_ptr failure;
  try {
    // The ids are copied because the estimate may need them again after the request has failed.
    json body = {{"insurer_id", insurerId}, {"drug_ids", drugIds}};
    const ApiResponse answer = co_await apiService.post(pharmacyPath("prescriptions/drug-pricing-preview/"), std::move(body));
    co_return pharmacyServerPreview(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  // Prices worked out on the device stand in for the server's only while it cannot be reached; a refusal
  // or a broken answer is not hidden behind an estimate.
  bool offline = isOfflineFailure(failure);
  // A failure that does not look like an offline one still counts as such when the device reports
  // no connection.
  if (!offline) offline = !(co_await isOnline());
  if (!offline) rethrowTyped(failure);
  // This read has its own fallback to a saved copy, kept per insurer and for current prices, with
  // waiting prices laid over it. If no such copy exists its failure goes to the caller and there
  // is no estimate.
  const std::vector<InsurerDrugPrice> prices = co_await getInsurerDrugPrices(insurerId, true);
  co_return pharmacyEstimatedPreview(prices, drugIds);
}

// Looks in the saved copy alone and asks no server. A prescription whose create still waits is not
// in there, since queued requests are not written into saved copies. Trouble with reading is
// logged and gives nothing, so it does not stop the write that asked.
async::Task<std::optional<json>> PharmacyRepository::_lastReadPrescription(std::int64_t prescriptionId) {
  try {
    // Must match the query of `getPrescriptions`, otherwise the key leads to a different copy or
    // none.
    json query = {{"page_size", 500}};
    const std::string key = co_await offlineCacheKey(kPharmacyPrescriptionsCache, std::move(query));
    const auto copy = co_await getOfflineData(key);
    if (!copy) co_return std::nullopt;
    for (const auto& row : _extractResults(*copy)) {
      if (row.is_object() && json_value::integer(row.value("id", json())) == prescriptionId) co_return row;
    }
  } catch (const std::exception& error) {
    async::logWarning("The saved prescriptions could not be read: {}", error.what());
  }
  co_return std::nullopt;
}

async::Task<PharmacySaved<RxPrescription>> PharmacyRepository::createPrescriptionSalesOrder(std::int64_t prescriptionId,
                                                                                            std::int64_t sessionId,
                                                                                            Key idempotencyKey) {
  // The payment method is fixed to cash for a sale made this way.
  json body = {{"payment_method", "cash"}, {"session_id", sessionId}};
  // Filed under the prescription's id, by which `getPrescriptions` finds a waiting sale and shows
  // the prescription as billed.
  const Outgoing outgoing = co_await _outgoing("POST", pharmacyIdPath("prescriptions", prescriptionId, "create_sales_order"),
                                               std::move(body), kSaleEntityType, std::to_string(prescriptionId),
                                               "create_prescription_sales_order", std::move(idempotencyKey));
  std::optional<ApiResponse> answer;
  try {
    answer = co_await _sendOrQueue(outgoing);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  if (answer) {
    if (!isSuccessStatus(answer->status)) throw std::runtime_error("Failed to create sales order");
    // The sale made without the prescription it billed sent back may have been recorded all the same.
    const auto prescription = answer->data.is_object() ? answer->data.find("prescription") : answer->data.end();
    // A success without the prescription is kept apart from a refusal, because repeating it under
    // a new key could bill the prescription twice.
    if (prescription == answer->data.end() || !prescription->is_object()) throw AnsweredWithoutRecord(answer->status);
    co_return PharmacySaved<RxPrescription>{RxPrescription::fromJson(json(*prescription)), PharmacyDelivery::sent};
  }
  // Queued: the prescription as last read, billed by a sale that has not reached the server yet. Its own
  // status stays as it was (the sale dispenses nothing).
  std::optional<json> lastRead = co_await _lastReadPrescription(prescriptionId);
  // With no saved copy a bare prescription stands in, holding just enough to be shown as pending
  // and without lines.
  json record = lastRead ? std::move(*lastRead) : json{{"status", "pending"}, {"items", json::array()}};
  record["id"] = prescriptionId;
  record["billing_status"] = "pending_sync";
  record["related_order_id"] = _offlineId();
  record["related_order_number"] = kPharmacyPendingSync;
  if (!record.contains("issued_on")) record["issued_on"] = localNowText();
  // The prescription's own id is passed on, so no temporary one is drawn for it. A creation time
  // already there is kept and "updated_at" becomes the present time.
  co_return PharmacySaved<RxPrescription>{RxPrescription::fromJson(_provisional(record, prescriptionId)),
                                          PharmacyDelivery::queued};
}
