/*
 * Builds the hotel's requests, sends them and turns the answers into typed records. Plain reads
 * pass through `_getRows`, `_getRecords` or `_getRecord`, set-up writes through `_save`, `_send`
 * or `_delete`, and direct stay actions through `_stay`, which first looks for a waiting check-in.
 * `checkIn` and `setRoomStatus` go through `OfflineWrites` instead, and `stays`, `stay` and
 * `rooms` merge in the documents waiting in `OfflineDocs`. Stay reads fill `_lastStayJson`, from
 * which a queued check-in later starts its document. `_fail` turns failures into the caller's
 * exceptions, and its `sent` flag decides whether a lost answer counts as an unknown outcome.
 */
#include "data/repositories/modules/hospitality_repository.hpp"

#include <unordered_map>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/sync_refusals.hpp"
#include "data/services/write_outcome.hpp"

namespace {

using json = nlohmann::json;

// The text form of a row's "id" (a missing one reads "").
std::string hotelIdText(const json& row) { return hotel_read::s(row, "id"); }

// A shallow merge: each top-level key of `over` replaces that key in `base`, and the other keys
// stay. {id 7, status "clean", floor 2} with {id 7, status "dirty"} laid over it gives status
// "dirty" and keeps floor 2. A base that is not an object, null included, starts as an empty one,
// so the result is then `over` alone.
json hotelLaidOver(json base, const json& over) {
  if (!base.is_object()) base = json::object();
  for (const auto& [key, value] : over.items()) base[key] = value;
  return base;
}

// Gives one record per row, in the same order. A row whose `fromJson` throws fails the whole list;
// it is not skipped.
template <typename Record>
std::vector<Record> hotelRecordsOf(const std::vector<json>& rows) {
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.push_back(Record::fromJson(row));
  return records;
}

// Shared by `freeRooms` and `availability`, so both send the period under the same names and in
// the same format.
json hotelDates(Date arrival, Date departure) {
  return json{{"arrival", formatIsoDate(arrival)}, {"departure", formatIsoDate(departure)}};
}

}  // namespace

// ---- answer readers ----

std::vector<json> HospitalityRepository::_rows(const json& body) { return answerRows(body); }

json HospitalityRepository::_map(const json& body) { return answerMap(body); }

// Works on pointers into `rows` and `waiting` and copies the survivors at the end, so both must
// stay unchanged during the call. With rows 1, 2, 3 and checked-in stays 2 and 9 waiting,
// "in_house" gives 1, waiting 2, 3, waiting 9, while "arrivals" gives 1, 3.
std::vector<json> HospitalityRepository::staysWithWaiting(const std::vector<json>& rows, const std::vector<json>& waiting,
                                                          const std::string& view) {
  // With nothing waiting the rows go back exactly as they came, duplicates included.
  if (waiting.empty()) return rows;
  // The ordered map: the rows in place, each key once; a dropped place is left empty.
  std::vector<const json*> places;
  places.reserve(rows.size() + waiting.size());
  std::unordered_map<std::string, std::size_t> placeOf;
  placeOf.reserve(rows.size() + waiting.size());
  for (const auto& row : rows) {
    // `places.size()` is the index a new row would get. For a key already seen `try_emplace`
    // changes nothing, and `at` holds the index of its first row. Rows without an id all share the
    // key "", so the last of them is the one kept.
    auto [at, added] = placeOf.try_emplace(hotelIdText(row), places.size());
    if (added) {
      places.push_back(&row);
    } else {
      places[at->second] = &row;  // a later row of the same key replaces the earlier in its place
    }
  }
  // These two views drop every waiting stay whatever its status. In a view such as "departures"
  // nothing is dropped, and a waiting stay the server did not list is added at the end.
  const bool leavesOut = view == "arrivals" || view == "upcoming";
  for (const auto& stay : waiting) {
    std::string key = hotelIdText(stay);
    const bool dropped = leavesOut || (view == "in_house" && hotel_read::s(stay, "status") != "checked_in");
    const auto found = placeOf.find(key);
    if (dropped) {
      if (found != placeOf.end()) {
        // The place is emptied and not erased, because erasing would shift the later places that
        // `placeOf` points to by index. Forgetting the key lets a later waiting stay with the same
        // id be added at the end.
        places[found->second] = nullptr;
        placeOf.erase(found);
      }
    } else if (found != placeOf.end()) {
      places[found->second] = &stay;
    } else {
      // The index is taken before the push, so it is the one the new entry is about to get.
      placeOf.emplace(std::move(key), places.size());
      places.push_back(&stay);
    }
  }
  std::vector<json> merged;
  merged.reserve(places.size());
  for (const json* place : places) {
    if (place) merged.push_back(*place);
  }
  return merged;
}

// ---- the error wrapping ----

void HospitalityRepository::_fail(std::exception_ptr failure, bool sent) const {
  // Rethrown here only to tell the failure's type. An outcome already found to be unknown passes
  // on unchanged; anything else falls through the empty handler to the checks below.
  try {
    std::rethrow_exception(failure);
  } catch (const HotelOutcomeUnknown&) {
    throw;
  } catch (...) {
  }
  // A write sent whose answer never came (a time-out, a connection that broke) may have been recorded; one the
  // server answered says what became of it in its own words, and one answered with what cannot be read as its
  // record may have been recorded too (`rethrowTyped`).
  if (sent && requestFailureOf(failure) && writeOutcomeOf(failure) == WriteOutcome::unknown &&
      !serverAnsweredFailure(failure)) {
    // Without `sent`, as in the reads, a lost answer stays an ordinary failure and does not come
    // here. The request failure goes along as the cause, so the caller can still look at it.
    throw HotelOutcomeUnknown(kOutcomeUnknown, requestFailureOf(failure));
  }
  // This has to throw, since `_fail` is declared [[noreturn]]: the coroutines that call it from a
  // catch block have no `co_return` after it.
  rethrowTyped(failure);
}

// Hands back the body without looking at its shape. The callers pass it through `_map` before they
// read fields from it.
async::Task<json> HospitalityRepository::_get(std::string path, json query) {
  ApiCall call{.queryParameters = std::move(query)};
  const ApiResponse answer = co_await apiService.get(std::move(path), std::move(call));
  co_return json(answer.data);
}

std::string HospitalityRepository::_path(const std::string& tail) { return std::string(kBasePath) + tail; }

// ("floors", no id) gives "/floors/" and ("stays", 7, "check-out") gives "/stays/7/check-out/",
// both below the base path. The path always ends in a slash, so callers can append segments such
// as "gallery/" directly.
std::string HospitalityRepository::_recordPath(const std::string& collection, std::optional<std::int64_t> id,
                                               const char* action) {
  std::string path = _path("/" + collection + "/");
  if (id) path += std::to_string(*id) + "/";
  if (action) path += std::string(action) + "/";
  return path;
}

// The amount goes as the text made by `twoDecimalText` and not as a raw double, so the server does
// not receive binary rounding digits.
nlohmann::json HospitalityRepository::_paymentBody(double amount, std::string paymentMethod,
                                                  std::string paymentMethodName, std::string reference) {
  return json{{"amount", twoDecimalText(amount)},
              {"payment_method", std::move(paymentMethod)},
              {"payment_method_name", std::move(paymentMethodName)},
              {"reference", std::move(reference)}};
}

net::Method HospitalityRepository::_saveMethod(std::optional<std::int64_t> id) {
  return id ? net::Method::patch : net::Method::post;
}

// Leaves failures unwrapped, so each caller must catch them and pass them to `_fail`. `stays`
// depends on this: it has to see the raw failure to tell whether the server was out of reach.
async::Task<std::vector<json>> HospitalityRepository::_getRows(std::string path, json query) {
  co_return co_await getRows(apiService, std::move(path), std::move(query));
}

// The parameters are taken by value so that they live in the coroutine's frame. Readers such as
// `overview` are plain functions that return this task directly, and their own locals are gone by
// the time it resumes; references here would dangle.
template <typename Record>
async::Task<Record> HospitalityRepository::_getRecord(std::string path, json query) {
  try {
    // An answer that is no object fails the read: read as one, the figures would show as zeros.
    co_return Record::fromJson(co_await getObject(apiService, std::move(path), std::move(query)));
  } catch (...) {
    _fail(std::current_exception());
  }
}

template <typename Record>
async::Task<std::vector<Record>> HospitalityRepository::_getRecords(std::string path, json query) {
  try {
    co_return hotelRecordsOf<Record>(co_await _getRows(std::move(path), std::move(query)));
  } catch (...) {
    _fail(std::current_exception());
  }
}

// The two templates are defined in this source while the header only declares them. A record type
// that another source reads through them needs its line here, or that source fails to link.
template async::Task<PropertySettings> HospitalityRepository::_getRecord(std::string, json);
template async::Task<HospitalityOverview> HospitalityRepository::_getRecord(std::string, json);
template async::Task<ReservationCalendar> HospitalityRepository::_getRecord(std::string, json);
template async::Task<EventCalendar> HospitalityRepository::_getRecord(std::string, json);
template async::Task<EventInfo> HospitalityRepository::_getRecord(std::string, json);
template async::Task<std::vector<RoomInfo>> HospitalityRepository::_getRecords(std::string, json);
template async::Task<std::vector<NamedPlace>> HospitalityRepository::_getRecords(std::string, json);
template async::Task<std::vector<RoomTypeInfo>> HospitalityRepository::_getRecords(std::string, json);
template async::Task<std::vector<RatePlanInfo>> HospitalityRepository::_getRecords(std::string, json);
template async::Task<std::vector<ChargeableGuest>> HospitalityRepository::_getRecords(std::string, json);
template async::Task<std::vector<VenueInfo>> HospitalityRepository::_getRecords(std::string, json);
template async::Task<std::vector<EventPackageInfo>> HospitalityRepository::_getRecords(std::string, json);
template async::Task<std::vector<EventInfo>> HospitalityRepository::_getRecords(std::string, json);

async::Task<void> HospitalityRepository::_save(const char* collection, std::optional<std::int64_t> id, json body,
                                              bool descriptionUnedited, std::optional<std::string> idempotencyKey) {
  // Only a change drops the description; a new record sends it even when `descriptionUnedited` is
  // true, as there is no stored text to protect yet. `erase` does nothing when the body has no
  // such key.
  if (id && descriptionUnedited) body.erase("description");
  co_await _send(_saveMethod(id), _recordPath(collection, id), std::move(body), std::move(idempotencyKey));
}

// The answer is discarded, so a caller learns only that the write succeeded or why it failed.
// `_fail` is called without `sent` here, so it does not turn a lost answer into
// `HotelOutcomeUnknown`, as it does for stay writes.
async::Task<void> HospitalityRepository::_send(net::Method method, std::string path, RequestBody body,
                                               std::optional<std::string> idempotencyKey) {
  try {
    // A set-up save or a photo is a decision named by its content (a photo by its bytes), unless the page
    // holds a key of its own for it.
    co_await sendWrite(apiService, method, std::move(path), std::move(body), std::move(idempotencyKey));
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<void> HospitalityRepository::_delete(std::string path) {
  try {
    co_await sendDeleteReadBack(apiService, std::move(path));
  } catch (...) {
    // No `sent` flag is passed, because `sendDeleteReadBack` itself settles a delete whose answer
    // was lost.
    _fail(std::current_exception());
  }
}

async::Task<StayInfo> HospitalityRepository::_stay(std::optional<std::int64_t> stayId, net::Method method,
                                                   std::string path, RequestBody body, std::string idempotencyKey) {
  // Turns true just before the request goes out and not after it, since a time-out is thrown out
  // of the call itself. A failed look-up of the waiting check-in, or the refusal below, therefore
  // never counts as perhaps recorded.
  bool sent = false;
  try {
    // Sent now, the write would reach the server before the check-in it follows. A booking has no
    // stay id yet, so nothing can be waiting for it and the look-up is skipped.
    if (stayId && co_await OfflineDocs::instance().hasPending(kStayType, std::to_string(*stayId))) {
      throw ApiException(kSyncFirst);
    }
    sent = true;
    const ApiResponse answer = co_await sendJson(apiService, method, std::move(path), std::move(body), idempotencyKey);
    // A booking answered without the stay has no id to read it by; a change on a stay reads the stay again.
    if (!stayId) co_return StayInfo::fromJson(createdBody(json(answer.data), answer.status));
    // The lambda is a coroutine and its captures live in the closure, not in the coroutine's
    // frame. Keeping it in a named local holds `this` and `id` in place while the task it starts
    // is awaited.
    auto readAgain = [this, id = *stayId]() -> async::Task<StayInfo> { co_return co_await _readStay(id); };
    co_return co_await recordOrReadAgain<StayInfo>(json(answer.data), readAgain);
  } catch (...) {
    _fail(std::current_exception(), sent);
  }
}

// ---- reads ----

async::Task<std::vector<RoomInfo>> HospitalityRepository::rooms() {
  try {
    std::vector<json> rows = co_await _getRows(_path("/rooms/"));
    const std::vector<json> waiting = co_await OfflineDocs::instance().all(kRoomType);
    std::vector<RoomInfo> rooms;
    rooms.reserve(rows.size());
    for (auto& row : rows) {
      const std::string id = hotelIdText(row);
      // Ids are compared as text, and the first document that matches is the one used. A waiting
      // document for a room the server did not list adds no row, unlike a waiting stay in
      // `staysWithWaiting`.
      for (const auto& document : waiting) {
        if (hotelIdText(document) != id) continue;
        row = hotelLaidOver(std::move(row), document);
        break;
      }
      rooms.push_back(RoomInfo::fromJson(row));
    }
    co_return rooms;
  } catch (...) {
    _fail(std::current_exception());
  }
}

// An id that is not given leaves its parameter out of the query altogether. This is no coroutine:
// the query is built during the call and moved into the task it returns.
async::Task<std::vector<RoomInfo>> HospitalityRepository::freeRooms(Date arrival, Date departure,
                                                                    std::optional<std::int64_t> stayId,
                                                                    std::optional<std::int64_t> roomTypeId) {
  json query = hotelDates(arrival, departure);
  if (roomTypeId) query["room_type"] = std::to_string(*roomTypeId);
  if (stayId) query["stay"] = std::to_string(*stayId);
  return _getRecords<RoomInfo>(_path("/rooms/free/"), std::move(query));
}

async::Task<std::vector<NamedPlace>> HospitalityRepository::floors() {
  return _getRecords<NamedPlace>(_path("/floors/"));
}

async::Task<std::vector<RoomTypeInfo>> HospitalityRepository::roomTypes() {
  return _getRecords<RoomTypeInfo>(_path("/room-types/"));
}

async::Task<std::vector<RatePlanInfo>> HospitalityRepository::ratePlans() {
  return _getRecords<RatePlanInfo>(_path("/rate-plans/"));
}

async::Task<std::vector<RoomTypeAvailability>> HospitalityRepository::availability(Date arrival, Date departure) {
  try {
    // This answer is an object that holds its list under "room_types", so `_getRecords` is not
    // used. The entries come as pointers, so the body is kept in a named local for the whole loop.
    const json body = _map(co_await _get(_path("/availability/"), hotelDates(arrival, departure)));
    std::vector<RoomTypeAvailability> types;
    for (const json* entry : hotel_read::list(body, "room_types")) types.push_back(RoomTypeAvailability::fromJson(*entry));
    co_return types;
  } catch (...) {
    _fail(std::current_exception());
  }
}

// Adds the error wrapping to `_readSettings`, which stays without it because `saveSettings` also
// calls it, from inside a try block of its own.
async::Task<PropertySettings> HospitalityRepository::settings() {
  try {
    co_return co_await _readSettings();
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<PropertySettings> HospitalityRepository::_readSettings() {
  // Settings read from an answer that is no object would save their defaults over the stored ones.
  auto read = [](const ApiResponse& answer) { return PropertySettings::fromJson(formAnswer(json(answer.data))); };
  co_return co_await readAccepted(apiService, _path("/settings/"), read);
}

async::Task<HospitalityOverview> HospitalityRepository::overview() {
  return _getRecord<HospitalityOverview>(_path("/overview/"));
}

async::Task<ReservationCalendar> HospitalityRepository::calendar(Date start) {
  // The window is fixed at 14 days from `start`; the count goes as text, like the date beside it.
  json query{{"start", formatIsoDate(start)}, {"days", "14"}};
  return _getRecord<ReservationCalendar>(_path("/calendar/"), std::move(query));
}

async::Task<std::vector<StayInfo>> HospitalityRepository::stays(std::string view) {
  try {
    // Read before the request, because what to do when the request fails depends on whether
    // anything is waiting.
    const std::vector<json> waiting = co_await OfflineDocs::instance().all(kStayType);
    std::vector<json> rows;
    std::exception_ptr failure;
    try {
      json query{{"view", view}};
      rows = co_await _getRows(_path("/stays/"), std::move(query));
    } catch (...) {
      failure = std::current_exception();
    }
    // The failure is passed on unless the server was out of reach and some stay is waiting. When
    // it is not, `rows` is still empty and the waiting stays are merged alone: with one checked-in
    // stay waiting, "in_house" gives that stay and "arrivals" gives an empty list.
    if (failure && (waiting.empty() || !isUnreachableFailure(failure))) std::rethrow_exception(failure);
    for (const auto& row : rows) {
      // The id is read through its text form, and a row without a readable one is left out. The
      // server's own row is stored, before any merging, so that a later `checkIn` on this object
      // can start from the whole stay without another request.
      if (const auto id = hotel_read::i(json(hotelIdText(row)))) _lastStayJson[*id] = row;
    }
    co_return hotelRecordsOf<StayInfo>(staysWithWaiting(rows, waiting, view));
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<StayInfo> HospitalityRepository::_readStay(std::int64_t id) {
  json body = _map(co_await _get(_recordPath("stays", id)));
  // Stored before the parsing, so the answer is remembered even when `fromJson` throws.
  _lastStayJson[id] = body;
  co_return StayInfo::fromJson(body);
}

async::Task<StayInfo> HospitalityRepository::stay(std::int64_t id) {
  try {
    // A waiting document is returned without asking the server, so the stay opens offline and
    // shows a check-in the server has not received yet. `_lastStayJson` is left as it was, since
    // nothing came from the server.
    if (auto waiting = co_await OfflineDocs::instance().read(kStayType, id)) co_return StayInfo::fromJson(*waiting);
    co_return co_await _readStay(id);
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<std::vector<ChargeableGuest>> HospitalityRepository::chargeableGuests() {
  return _getRecords<ChargeableGuest>(_path("/stays/chargeable/"));
}

// ---- set-up writes ----

namespace {

}  // namespace

async::Task<void> HospitalityRepository::saveRoom(RoomInfo room, std::optional<std::string> idempotencyKey) {
  co_await _save("rooms", room.id, json(room.toJson()), false, std::move(idempotencyKey));
}

async::Task<void> HospitalityRepository::deleteRoom(std::int64_t id) {
  co_await _delete(_recordPath("rooms", id));
}

async::Task<void> HospitalityRepository::saveFloor(std::optional<std::int64_t> id, std::string name,
                                                  std::optional<std::string> idempotencyKey) {
  // A floor is saved by its name alone, so the body is built here and not by a record's `toJson`.
  json body{{"name", std::move(name)}};
  co_await _save("floors", id, std::move(body), false, std::move(idempotencyKey));
}

async::Task<void> HospitalityRepository::deleteFloor(std::int64_t id) {
  co_await _delete(_recordPath("floors", id));
}

async::Task<void> HospitalityRepository::saveRoomType(RoomTypeInfo type, std::optional<std::string> idempotencyKey) {
  co_await _save("room-types", type.id, json(type.toJson()), false, std::move(idempotencyKey));
}

async::Task<void> HospitalityRepository::deleteRoomType(std::int64_t id) {
  co_await _delete(_recordPath("room-types", id));
}

// Patches the room type itself and sets its "photo" field, whereas `addRoomPhotos` posts to the
// gallery below the type.
async::Task<void> HospitalityRepository::uploadRoomPhoto(std::int64_t roomTypeId, std::string bytes, std::string fileName) {
  net::Multipart form;
  form.fileBytes("photo", std::move(fileName), std::move(bytes));
  co_await _send(net::Method::patch, _recordPath("room-types", roomTypeId), std::move(form));
}

async::Task<void> HospitalityRepository::addRoomPhotos(std::int64_t roomTypeId, std::vector<HotelPhotoFile> files) {
  net::Multipart form;
  // All files share the field name "images" and go in one request, in the order given. Names and
  // bytes are moved out of `files`, which avoids a second copy of the images in memory.
  for (auto& file : files) form.fileBytes("images", std::move(file.fileName), std::move(file.bytes));
  co_await _send(net::Method::post, _recordPath("room-types", roomTypeId) + "gallery/", std::move(form));
}

async::Task<void> HospitalityRepository::removeRoomPhoto(std::int64_t roomTypeId, std::int64_t photoId) {
  co_await _delete(_recordPath("room-types", roomTypeId) + "gallery/" + std::to_string(photoId) + "/");
}

async::Task<void> HospitalityRepository::saveRatePlan(RatePlanInfo plan, std::optional<std::string> idempotencyKey) {
  // The `true` marks the description as not edited: a change to an existing plan leaves it out of
  // the body, while a new plan keeps whatever `toJson` wrote.
  co_await _save("rate-plans", plan.id, json(plan.toJson()), true, std::move(idempotencyKey));
}

async::Task<void> HospitalityRepository::deleteRatePlan(std::int64_t id) {
  co_await _delete(_recordPath("rate-plans", id));
}

async::Task<PropertySettings> HospitalityRepository::saveSettings(json settings) {
  try {
    // Copied first, because `settings` is moved into the request and `settingsOrReadAgain` still
    // needs what was sent beside the answer.
    const json sent = settings;
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch, _path("/settings/"), std::move(settings));
    auto readAgain = [this]() { return _readSettings(); };
    co_return co_await settingsOrReadAgain(answer, sent, readAgain);
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<NightAuditInfo> HospitalityRepository::runNightAudit(Date day, std::string idempotencyKey) {
  try {
    json body{{"date", formatIsoDate(day)}};
    const ApiResponse answer =
        co_await sendJson(apiService, net::Method::post, _path("/night-audits/run/"), std::move(body), idempotencyKey);
    co_return NightAuditInfo::fromJson(createdBody(json(answer.data), answer.status));
  } catch (...) {
    // `sent` can be a constant here: the block makes a single request, with no look-up before it,
    // so a request that failed is always the audit's own.
    _fail(std::current_exception(), true);
  }
}

// ---- room status and check-in, offline too ----

async::Task<RoomInfo> HospitalityRepository::setRoomStatus(std::int64_t roomId, std::string status,
                                                           std::optional<std::string> notes,
                                                           std::optional<std::string> idempotencyKey) {
  try {
    json body{{"status", status}};
    if (notes) body["notes"] = *notes;
    const std::string path = _path("/rooms/" + std::to_string(roomId) + "/status/");
    OfflineWrites::Write write{.entityId = std::to_string(roomId),
                               .entityType = kRoomType,
                               .method = "POST",
                               .operation = "room_status",
                               .path = path,
                               .data = body,
                               .idempotencyKey = std::move(idempotencyKey)};
    // `body` is what the server receives; this document is what the device keeps while the change
    // waits. It needs the "id", because `rooms` finds the row to lay it over by that field.
    json document{{"id", roomId}, {"status", status}};
    if (notes) document["notes"] = *notes;
    // Ignores its arguments, so the document describes this change alone and takes nothing from
    // one stored earlier. The check-in's document, by contrast, is built on the stored one.
    write.document = [document](std::optional<json>, const std::string&, const json&) -> std::optional<json> { return document; };
    OfflineWrites::Outcome outcome = co_await OfflineWrites::instance().write(std::move(write));
    if (!outcome.queued) {
      const json room = successBody(json(outcome.data.value_or(nullptr)));
      // An answer without a room is no failure, as the change has been made; it falls through to
      // the read below, just as a queued change does.
      if (!room.is_null()) co_return RoomInfo::fromJson(room);
    }

    // Queued, or done without the room coming back: the room as the server lists it, with the change.
    json row = json::object();
    // A failure of this read is swallowed, because the change is already made or queued, and
    // passing the failure on would make it look as if it had not been.
    try {
      const std::string id = std::to_string(roomId);
      // The room is looked for in the full list by the text of its id. When no row matches, `row`
      // stays an empty object.
      for (auto& server : co_await _getRows(_path("/rooms/"))) {
        if (hotelIdText(server) == id) {
          row = std::move(server);
          break;
        }
      }
    } catch (...) {
      row = json::object();  // the room as far as the change knows it
    }
    // The change is laid over last, so it wins over a server row that does not show it yet.
    // Without a row the result is the change alone: room 12 set to "dirty" without notes gives {id
    // 12, status "dirty"}.
    co_return RoomInfo::fromJson(hotelLaidOver(std::move(row), document));
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<StayInfo> HospitalityRepository::checkIn(std::int64_t stayId, bool allowDirty, std::string idType,
                                                     std::string idNumber, std::optional<std::int64_t> roomId,
                                                     std::optional<std::string> roomNumber,
                                                     std::optional<std::string> idempotencyKey) {
  // Declared outside both try blocks, because the two halves fail differently: a failure of the
  // write goes to `_fail` without `sent`, one while reading the answer goes there with it.
  OfflineWrites::Outcome outcome;
  try {
    json body = json::object();
    if (roomId) body["room"] = *roomId;
    body["allow_dirty"] = allowDirty;
    body["id_type"] = idType;
    body["id_number"] = idNumber;
    OfflineWrites::Write write{.entityId = std::to_string(stayId),
                               .entityType = kStayType,
                               .method = "POST",
                               .operation = "check_in",
                               .path = _recordPath("stays", stayId, "check-in"),
                               .data = std::move(body),
                               .idempotencyKey = std::move(idempotencyKey)};
    // Queued: the stay as last read (or the server's copy) starts its document.
    std::optional<json> last;
    // Copied out of the map, so the lambda below does not depend on an entry that another read may
    // replace in the meantime.
    if (const auto found = _lastStayJson.find(stayId); found != _lastStayJson.end()) last = found->second;
    // The starting document is the copy last read, else the stay fetched now, else the bare id.
    // Offline with nothing read before, stay 7 starts as {id 7}, so a failed fetch does not stop
    // the check-in from being queued.
    write.base = [this, stayId, last]() -> async::Task<std::optional<json>> {
      if (last) co_return last;
      json document;
      try {
        document = _map(co_await _get(_recordPath("stays", stayId)));
      } catch (...) {
        document = json{{"id", stayId}};
      }
      co_return document;
    };
    write.document = [roomId, roomNumber, idType, idNumber](std::optional<json> stored, const std::string&,
                                                           const json&) -> std::optional<json> {
      // Fields that are not set below stay as they were stored, so the waiting stay keeps the rest
      // of its details.
      json document = stored.value_or(json::object());
      document["status"] = "checked_in";
      document["status_display"] = kWaitingStatus;
      if (roomId) document["room"] = *roomId;
      // Written even when no number is given, then as null, so a number from the stored copy does
      // not remain.
      document["room_number"] = roomNumber ? json(*roomNumber) : json(nullptr);
      document["id_type"] = idType;
      document["id_number"] = idNumber;
      return document;
    };
    outcome = co_await OfflineWrites::instance().write(std::move(write));
  } catch (...) {
    _fail(std::current_exception());
  }
  // A queued check-in has no answer to read, so the stay comes from its local document, or from
  // the id alone when the outcome carries none.
  if (outcome.queued) co_return StayInfo::fromJson(outcome.document.value_or(json{{"id", stayId}}));
  // Sent and answered: what cannot be read of the answer leaves the check-in made, or perhaps made.
  try {
    auto readAgain = [this, stayId]() -> async::Task<StayInfo> { co_return co_await _readStay(stayId); };
    co_return co_await recordOrReadAgain<StayInfo>(json(outcome.data.value_or(nullptr)), readAgain);
  } catch (...) {
    _fail(std::current_exception(), true);
  }
}

// ---- direct stay actions ----

async::Task<StayInfo> HospitalityRepository::book(json booking, std::string idempotencyKey) {
  // Passing no stay id makes `_stay` skip the look-up for a waiting check-in and take the stay
  // from the answer itself, as there is no id to read it again by.
  co_return co_await _stay(std::nullopt, net::Method::post, _path("/stays/"), std::move(booking),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::change(std::int64_t stayId, json changes, std::string idempotencyKey) {
  co_return co_await _stay(stayId, net::Method::patch, _recordPath("stays", stayId), std::move(changes),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::checkOut(std::int64_t stayId, std::string idempotencyKey) {
  // The path names both the stay and the action, so the body carries no fields.
  RequestBody none;
  co_return co_await _stay(stayId, net::Method::post, _recordPath("stays", stayId, "check-out"), std::move(none),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::addCharge(std::int64_t stayId, std::string description, double quantity,
                                                       double unitPrice, std::string idempotencyKey) {
  // The quantity goes through `numberText` and not through the money format, since it is a count
  // and not an amount.
  json body{{"description", std::move(description)}, {"unit_price", twoDecimalText(unitPrice)}, {"quantity", numberText(quantity)}};
  co_return co_await _stay(stayId, net::Method::post, _recordPath("stays", stayId, "charge"), std::move(body),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::takePayment(std::int64_t stayId, double amount, std::string paymentMethod,
                                                         std::string paymentMethodName, std::string reference,
                                                         std::string idempotencyKey) {
  json body = _paymentBody(amount, std::move(paymentMethod), std::move(paymentMethodName), std::move(reference));
  co_return co_await _stay(stayId, net::Method::post, _recordPath("stays", stayId, "payment"), std::move(body),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::refund(std::int64_t stayId, double amount, std::string paymentMethod,
                                                    std::string paymentMethodName, std::string idempotencyKey,
                                                    std::string reason) {
  // Not built by `_paymentBody`, because a refund carries a "reason" where a payment carries a
  // "reference".
  json body{{"amount", twoDecimalText(amount)},
            {"payment_method", std::move(paymentMethod)},
            {"payment_method_name", std::move(paymentMethodName)},
            {"reason", std::move(reason)}};
  co_return co_await _stay(stayId, net::Method::post, _recordPath("stays", stayId, "refund"), std::move(body),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::cancel(std::int64_t stayId, bool keepDeposit, std::string reason,
                                                    std::string idempotencyKey) {
  // The refund method is fixed at "cash" and is sent even when the deposit is kept; the caller has
  // no way to choose another.
  json body{{"reason", std::move(reason)}, {"keep_deposit", keepDeposit}, {"refund_method", "cash"}};
  co_return co_await _stay(stayId, net::Method::post, _recordPath("stays", stayId, "cancel"), std::move(body),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::noShow(std::int64_t stayId, std::string idempotencyKey) {
  // A no-show always asks to keep the deposit. To leave that choice to the caller there is
  // `cancel` with its `keepDeposit`.
  json body{{"keep_deposit", true}};
  co_return co_await _stay(stayId, net::Method::post, _recordPath("stays", stayId, "no-show"), std::move(body),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::discount(std::int64_t stayId, double amount, std::string reason,
                                                      std::string idempotencyKey) {
  json body{{"amount", twoDecimalText(amount)}, {"reason", std::move(reason)}};
  co_return co_await _stay(stayId, net::Method::post, _recordPath("stays", stayId, "discount"), std::move(body),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::move(std::int64_t stayId, std::int64_t roomId, std::string idempotencyKey) {
  // The caller has no reason to give for a move, so the field goes out empty.
  json body{{"room", roomId}, {"reason", ""}};
  co_return co_await _stay(stayId, net::Method::post, _recordPath("stays", stayId, "move"), std::move(body),
                           std::move(idempotencyKey));
}

async::Task<StayInfo> HospitalityRepository::voidLine(std::int64_t stayId, std::int64_t lineId, std::string reason,
                                                      std::string idempotencyKey) {
  json body{{"reason", std::move(reason)}};
  const std::string path = _recordPath("stays", stayId) + "lines/" + std::to_string(lineId) + "/void/";
  co_return co_await _stay(stayId, net::Method::post, path, std::move(body), std::move(idempotencyKey));
}
