// The events side of the hotel repository: function rooms, delegate packages, the venues-by-days calendar
// and the events from enquiry to the final bill. Nothing here works offline.

#include "core/utils/money.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

std::string eventsPath(const std::string& tail) { return std::string(HospitalityRepository::kBasePath) + tail; }

std::string eventPath(std::int64_t eventId, const char* action = nullptr) {
  std::string path = eventsPath("/events/" + std::to_string(eventId) + "/");
  if (action) path += std::string(action) + "/";
  return path;
}

std::string eventSetupPath(const char* collection, std::optional<std::int64_t> id) {
  std::string path = eventsPath(std::string("/") + collection + "/");
  if (id) path += std::to_string(*id) + "/";
  return path;
}

net::Method eventSaveMethod(std::optional<std::int64_t> id) { return id ? net::Method::patch : net::Method::post; }

template <typename Record>
std::vector<Record> eventRecordsOf(const std::vector<json>& rows) {
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.push_back(Record::fromJson(row));
  return records;
}

}  // namespace

// ---- reads ----

async::Task<std::vector<VenueInfo>> HospitalityRepository::venues() {
  try {
    co_return eventRecordsOf<VenueInfo>(co_await _getRows(eventsPath("/venues/")));
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<std::vector<VenueInfo>> HospitalityRepository::venuesFor(Date start, Date end, std::string startTime,
                                                                     std::string endTime, std::string layout,
                                                                     std::int64_t attendees,
                                                                     std::optional<std::int64_t> eventId) {
  try {
    json query{{"start_date", formatIsoDate(start)}, {"end_date", formatIsoDate(end)},
               {"start_time", std::move(startTime)}, {"end_time", std::move(endTime)},
               {"layout", std::move(layout)},        {"attendees", std::to_string(attendees)}};
    if (eventId) query["event"] = std::to_string(*eventId);
    co_return eventRecordsOf<VenueInfo>(co_await _getRows(eventsPath("/venues/free/"), std::move(query)));
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<std::vector<EventPackageInfo>> HospitalityRepository::eventPackages() {
  try {
    co_return eventRecordsOf<EventPackageInfo>(co_await _getRows(eventsPath("/event-packages/")));
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<EventCalendar> HospitalityRepository::eventCalendar(Date start) {
  try {
    json query{{"start", formatIsoDate(start)}, {"days", "7"}};
    co_return EventCalendar::fromJson(_map(co_await _get(eventsPath("/event-calendar/"), std::move(query))));
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<std::vector<EventInfo>> HospitalityRepository::events(std::string view) {
  try {
    json query{{"view", std::move(view)}};
    co_return eventRecordsOf<EventInfo>(co_await _getRows(eventsPath("/events/"), std::move(query)));
  } catch (...) {
    _fail(std::current_exception());
  }
}

async::Task<EventInfo> HospitalityRepository::event(std::int64_t id) {
  try {
    co_return EventInfo::fromJson(_map(co_await _get(eventPath(id))));
  } catch (...) {
    _fail(std::current_exception());
  }
}

// ---- set-up writes ----

async::Task<void> HospitalityRepository::saveVenue(VenueInfo venue) {
  json body = venue.toJson();
  // A change leaves the description out: no form edits it, so the server keeps the text it holds.
  if (venue.id) body.erase("description");
  co_await _send(eventSaveMethod(venue.id), eventSetupPath("venues", venue.id), std::move(body));
}

async::Task<void> HospitalityRepository::deleteVenue(std::int64_t id) {
  co_await _send(net::Method::delete_, eventSetupPath("venues", id));
}

async::Task<void> HospitalityRepository::uploadVenuePhoto(std::int64_t venueId, std::string bytes, std::string fileName) {
  net::Multipart form;
  form.fileBytes("photo", std::move(fileName), std::move(bytes));
  co_await _send(net::Method::patch, eventSetupPath("venues", venueId), std::move(form));
}

async::Task<void> HospitalityRepository::saveEventPackage(EventPackageInfo package) {
  co_await _send(eventSaveMethod(package.id), eventSetupPath("event-packages", package.id), json(package.toJson()));
}

async::Task<void> HospitalityRepository::deleteEventPackage(std::int64_t id) {
  co_await _send(net::Method::delete_, eventSetupPath("event-packages", id));
}

// ---- event writes ----

async::Task<EventInfo> HospitalityRepository::_event(net::Method method, std::string path, RequestBody body,
                                                     std::string idempotencyKey) {
  try {
    const ApiResponse answer = co_await sendJson(apiService, method, std::move(path), std::move(body), idempotencyKey);
    co_return EventInfo::fromJson(_map(json(answer.data)));
  } catch (...) {
    _fail(std::current_exception(), true);
  }
}

async::Task<EventInfo> HospitalityRepository::createEvent(json event, std::string idempotencyKey) {
  co_return co_await _event(net::Method::post, eventsPath("/events/"), std::move(event), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::updateEvent(std::int64_t eventId, json event, std::string idempotencyKey) {
  co_return co_await _event(net::Method::patch, eventPath(eventId), std::move(event), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::setEventStatus(std::int64_t eventId, std::string status,
                                                             std::string idempotencyKey) {
  json body{{"status", std::move(status)}};
  co_return co_await _event(net::Method::post, eventPath(eventId, "status"), std::move(body), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::saveEventItem(std::int64_t eventId, json item,
                                                            std::optional<std::int64_t> itemId,
                                                            std::string idempotencyKey) {
  std::string path = eventPath(eventId, "items");
  if (itemId) path += std::to_string(*itemId) + "/";
  co_return co_await _event(eventSaveMethod(itemId), std::move(path), std::move(item), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::removeEventItem(std::int64_t eventId, std::int64_t itemId,
                                                              std::string idempotencyKey) {
  RequestBody none;
  co_return co_await _event(net::Method::delete_, eventPath(eventId, "items") + std::to_string(itemId) + "/",
                            std::move(none), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::eventPayment(std::int64_t eventId, double amount, std::string paymentMethod,
                                                           std::string paymentMethodName, std::string reference,
                                                           std::string idempotencyKey) {
  json body{{"amount", twoDecimalText(amount)},
            {"payment_method", std::move(paymentMethod)},
            {"payment_method_name", std::move(paymentMethodName)},
            {"reference", std::move(reference)}};
  co_return co_await _event(net::Method::post, eventPath(eventId, "payment"), std::move(body), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::eventRefund(std::int64_t eventId, double amount, std::string paymentMethod,
                                                          std::string idempotencyKey) {
  json body{{"amount", twoDecimalText(amount)}, {"payment_method", std::move(paymentMethod)}};
  co_return co_await _event(net::Method::post, eventPath(eventId, "refund"), std::move(body), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::cancelEvent(std::int64_t eventId, bool keepDeposit, std::string reason,
                                                          std::string idempotencyKey) {
  json body{{"reason", std::move(reason)}, {"keep_deposit", keepDeposit}};
  co_return co_await _event(net::Method::post, eventPath(eventId, "cancel"), std::move(body), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::completeEvent(std::int64_t eventId, std::int64_t actualAttendees,
                                                            std::string idempotencyKey) {
  json body{{"actual_attendees", actualAttendees}};
  co_return co_await _event(net::Method::post, eventPath(eventId, "complete"), std::move(body), std::move(idempotencyKey));
}

async::Task<EventInfo> HospitalityRepository::eventToAccount(std::int64_t eventId, std::string idempotencyKey) {
  RequestBody none;
  co_return co_await _event(net::Method::post, eventPath(eventId, "to-account"), std::move(none), std::move(idempotencyKey));
}
