// The events side of the hotel repository: function rooms, delegate packages, the venues-by-days calendar
// and the events from enquiry to the final bill. Nothing here works offline.

#include "core/utils/money.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;

}  // namespace

// ---- reads ----

async::Task<std::vector<VenueInfo>> HospitalityRepository::venues() {
  // The plain reads here are not coroutines: they build path and query, then return the helper's
  // task for the caller to await.
  return _getRecords<VenueInfo>(_path("/venues/"));
}

async::Task<std::vector<VenueInfo>> HospitalityRepository::venuesFor(Date start, Date end, std::string startTime,
                                                                     std::string endTime, std::string layout,
                                                                     std::int64_t attendees,
                                                                     std::optional<std::int64_t> eventId) {
  // Every value goes out as text, the head count too: 120 attendees become "120".
  json query{{"start_date", formatIsoDate(start)}, {"end_date", formatIsoDate(end)},
             {"start_time", std::move(startTime)}, {"end_time", std::move(endTime)},
             {"layout", std::move(layout)},        {"attendees", std::to_string(attendees)}};
  // Left out entirely when no event is given, so a search for a new event names none.
  if (eventId) query["event"] = std::to_string(*eventId);
  return _getRecords<VenueInfo>(_path("/venues/free/"), std::move(query));
}

async::Task<std::vector<EventPackageInfo>> HospitalityRepository::eventPackages() {
  return _getRecords<EventPackageInfo>(_path("/event-packages/"));
}

async::Task<EventCalendar> HospitalityRepository::eventCalendar(Date start) {
  // The window is always seven days from `start`, which is sent as given and not moved to the
  // beginning of a week. A caller paging through the calendar steps by 7 days to get adjoining
  // windows.
  json query{{"start", formatIsoDate(start)}, {"days", "7"}};
  return _getRecord<EventCalendar>(_path("/event-calendar/"), std::move(query));
}

async::Task<std::vector<EventInfo>> HospitalityRepository::events(std::string view) {
  json query{{"view", std::move(view)}};
  return _getRecords<EventInfo>(_path("/events/"), std::move(query));
}

async::Task<EventInfo> HospitalityRepository::event(std::int64_t id) {
  // Also the second read of `_event` below, when a write's answer does not carry the event.
  return _getRecord<EventInfo>(_recordPath("events", id));
}

// ---- set-up writes ----

async::Task<void> HospitalityRepository::saveVenue(VenueInfo venue, std::optional<std::string> idempotencyKey) {
  // Nothing comes back, not even a new venue's id; a caller that needs the stored record reads
  // `venues()` again. The venue is held by value, so it outlives the caller's copy while the write
  // is under way.
  co_await _save("venues", venue.id, json(venue.toJson()), true, std::move(idempotencyKey));
}

async::Task<void> HospitalityRepository::deleteVenue(std::int64_t id) {
  co_await _delete(_recordPath("venues", id));
}

async::Task<void> HospitalityRepository::uploadVenuePhoto(std::int64_t venueId, std::string bytes, std::string fileName) {
  net::Multipart form;
  // The whole picture is held in memory and moved into the form. It patches the venue record
  // itself with this one part, so the venue must already exist: a new one is saved first, and its
  // id read from the list.
  form.fileBytes("photo", std::move(fileName), std::move(bytes));
  co_await _send(net::Method::patch, _recordPath("venues", venueId), std::move(form));
}

async::Task<void> HospitalityRepository::saveEventPackage(EventPackageInfo package, std::optional<std::string> idempotencyKey) {
  co_await _save("event-packages", package.id, json(package.toJson()), false, std::move(idempotencyKey));
}

async::Task<void> HospitalityRepository::deleteEventPackage(std::int64_t id) {
  co_await _delete(_recordPath("event-packages", id));
}

// ---- event writes ----

async::Task<EventInfo> HospitalityRepository::_event(std::optional<std::int64_t> eventId, net::Method method,
                                                     std::string path, RequestBody body, std::string idempotencyKey) {
  // The single route of all event writes below. The second read runs inside this `try` too, so a
  // failure reported here does not prove that the write was not carried out; a retry of the same
  // write should keep its idempotency key.
  try {
    const ApiResponse answer = co_await sendJson(apiService, method, std::move(path), std::move(body), idempotencyKey);
    // A new event answered without itself has no id to read it by; a change on an event reads it again.
    if (!eventId) co_return EventInfo::fromJson(createdBody(json(answer.data), answer.status));
    // Reached only with an `eventId`, as the line above has returned otherwise, so the dereference
    // is valid. The lambda is itself a coroutine, and its captures live in the lambda object, not
    // in the coroutine's frame; the named local keeps them alive until the await below has ended.
    auto readAgain = [this, id = *eventId]() -> async::Task<EventInfo> { co_return co_await event(id); };
    co_return co_await recordOrReadAgain<EventInfo>(json(answer.data), readAgain);
  } catch (...) {
    // Has to throw, because no event is returned after it. `std::current_exception()` gives the
    // failure only while this handler runs.
    _fail(std::current_exception(), true);
  }
}

async::Task<EventInfo> HospitalityRepository::createEvent(json event, std::string idempotencyKey) {
  // The empty id selects the branch for a new event in `_event`: the answer must hold the created
  // event, as there is no id for a second read.
  co_return co_await _event(std::nullopt, net::Method::post, _path("/events/"), std::move(event), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::updateEvent(std::int64_t eventId, json event, std::string idempotencyKey) {
  // The id is given twice, once within the path and once for `_event`, which reads the event again
  // by it if needed. Both must name the same event.
  co_return co_await _event(eventId, net::Method::patch, _recordPath("events", eventId), std::move(event),
                            std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::setEventStatus(std::int64_t eventId, std::string status,
                                                             std::string idempotencyKey) {
  json body{{"status", std::move(status)}};
  co_return co_await _event(eventId, net::Method::post, _recordPath("events", eventId, "status"), std::move(body),
                            std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::saveEventItem(std::int64_t eventId, json item,
                                                            std::optional<std::int64_t> itemId,
                                                            std::string idempotencyKey) {
  // The path already ends in a slash, so the item's number is added directly. For event 12 and
  // item 5 the tail grows from "events/12/items/" to "events/12/items/5/"; without an item it
  // stays at the collection, where a new item is added.
  std::string path = _recordPath("events", eventId, "items");
  if (itemId) path += std::to_string(*itemId) + "/";
  // `itemId` decides the method and `eventId` the record to read again: the result is the whole
  // event, not the item.
  co_return co_await _event(eventId, _saveMethod(itemId), std::move(path), std::move(item), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::removeEventItem(std::int64_t eventId, std::int64_t itemId,
                                                              std::string idempotencyKey) {
  // A deletion has no body. If its answer holds no event either, `_event` reads it, so the caller
  // still gets the event as it stands after the removal.
  RequestBody none;
  co_return co_await _event(eventId, net::Method::delete_,
                            _recordPath("events", eventId, "items") + std::to_string(itemId) + "/", std::move(none),
                            std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::eventPayment(std::int64_t eventId, double amount, std::string paymentMethod,
                                                           std::string paymentMethodName, std::string reference,
                                                           std::string idempotencyKey) {
  // The body comes from the repository's shared payment helper; the refund below builds its own,
  // without a method name or a reference.
  json body = _paymentBody(amount, std::move(paymentMethod), std::move(paymentMethodName), std::move(reference));
  co_return co_await _event(eventId, net::Method::post, _recordPath("events", eventId, "payment"), std::move(body),
                            std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::eventRefund(std::int64_t eventId, double amount, std::string paymentMethod,
                                                          std::string idempotencyKey) {
  // The amount is sent as text with two decimals, 250 as "250.00", so the digits of a binary
  // double never reach the server.
  json body{{"amount", twoDecimalText(amount)}, {"payment_method", std::move(paymentMethod)}};
  co_return co_await _event(eventId, net::Method::post, _recordPath("events", eventId, "refund"), std::move(body),
                            std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::cancelEvent(std::int64_t eventId, bool keepDeposit, std::string reason,
                                                          std::string idempotencyKey) {
  // The flag is sent for both choices, so giving the deposit back is stated as false and not left
  // to a default.
  json body{{"reason", std::move(reason)}, {"keep_deposit", keepDeposit}};
  co_return co_await _event(eventId, net::Method::post, _recordPath("events", eventId, "cancel"), std::move(body),
                            std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::completeEvent(std::int64_t eventId, std::int64_t actualAttendees,
                                                            std::string idempotencyKey) {
  // A JSON number here, unlike the head count in the query of `venuesFor`. Zero is sent like any
  // other count.
  json body{{"actual_attendees", actualAttendees}};
  co_return co_await _event(eventId, net::Method::post, _recordPath("events", eventId, "complete"), std::move(body),
                            std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::eventToAccount(std::int64_t eventId, std::string idempotencyKey) {
  // The request says nothing beyond its path and key: no amount is passed along, so the caller
  // cannot choose one here.
  RequestBody none;
  co_return co_await _event(eventId, net::Method::post, _recordPath("events", eventId, "to-account"), std::move(none),
                            std::move(idempotencyKey));
}
