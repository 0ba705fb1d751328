#pragma once
// The hotel's one gateway to the server: every path below /api/verticals/hospitality.
//
// Reads go through the API client and its saved-reads cache. Every failure reaches the caller as an
// `ApiException` whose message is `handleError`'s (the request failure kept behind it).
//
// Two writes work offline through the shared write routine (`OfflineWrites::write`): a check-in ("hotel_stay",
// "check_in") and a room status change ("hotel_room", "room_status"). When either is queued, a local document
// of the stay or room is kept with it (in the transaction that queues it) ("hotel_stay": the stay as the check-in leaves it, "In house (waiting to
// sync)"; "hotel_room": {id, status, notes}) and laid over what the server answers until the outbox has sent
// it. Every other write goes to the server directly and fails when it cannot be reached.
//
// The events side (function rooms, packages, events) has no offline path: its writes go to the server.
//
// Money, booking and event writes carry the caller's idempotency key as "X-Idempotency-Key": the caller keeps one
// key per action over its retries, so a lost answer never records twice. When the time ran out after the
// request may have reached the server, the write fails with `HotelOutcomeUnknown`. A direct write on a stay
// whose check-in still waits in the outbox is refused before anything is sent.
//
//   HospitalityRepository hotel;
//   const auto arrivals = co_await hotel.stays("arrivals");
//   const StayInfo stay = co_await hotel.checkIn(7, false, "passport", "P123", 12, "101");
//   co_await hotel.takePayment(7, 1500, "cash", "Cash", "", key);

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/hospitality/events.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/models/restaurant/named_place.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"
#include "net/multipart.hpp"

// A hotel write whose answer never came although the request may have reached the server: whether it was
// recorded is unknown. Sending it again under the same key records it at most once.
class HotelOutcomeUnknown : public ApiException {
 public:
  using ApiException::ApiException;
};

// One file of a multipart upload.
struct HotelPhotoFile {
  std::string bytes;
  std::string fileName;
};

class HospitalityRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kBasePath = "/api/verticals/hospitality";
  static constexpr const char* kStayType = "hotel_stay";
  static constexpr const char* kRoomType = "hotel_room";
  static constexpr const char* kWaitingStatus = "In house (waiting to sync)";
  static constexpr const char* kSyncFirst = "Sync this record before performing this action.";
  static constexpr const char* kOutcomeUnknown =
      "The server's answer did not come, so this may or may not have been recorded. Check the stay, or try "
      "again: it will not be recorded twice.";

  // ---- reads ----
  // With the waiting room status changes laid over their rows.
  async::Task<std::vector<RoomInfo>> rooms();
  async::Task<std::vector<RoomInfo>> freeRooms(Date arrival, Date departure, std::optional<std::int64_t> stayId,
                                               std::optional<std::int64_t> roomTypeId = std::nullopt);
  async::Task<std::vector<NamedPlace>> floors();
  async::Task<std::vector<RoomTypeInfo>> roomTypes();
  async::Task<std::vector<RatePlanInfo>> ratePlans();
  async::Task<std::vector<RoomTypeAvailability>> availability(Date arrival, Date departure);
  async::Task<PropertySettings> settings();
  async::Task<HospitalityOverview> overview();
  async::Task<ReservationCalendar> calendar(Date start);
  // The server's stays of the view with the waiting check-ins merged in (`staysWithWaiting`). With the
  // server out of reach and no saved copy, the waiting stays alone when there are any.
  async::Task<std::vector<StayInfo>> stays(std::string view);
  // The waiting check-in's document when there is one, else the server's stay.
  async::Task<StayInfo> stay(std::int64_t id);
  async::Task<std::vector<ChargeableGuest>> chargeableGuests();

  // ---- set-up writes ----
  // A new record of the set-up goes under its form's `idempotencyKey` when given (else the shared key of its
  // content), as a new floor does.
  async::Task<void> saveRoom(RoomInfo room, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteRoom(std::int64_t id);
  async::Task<void> saveFloor(std::optional<std::int64_t> id, std::string name, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteFloor(std::int64_t id);
  async::Task<void> saveRoomType(RoomTypeInfo type, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteRoomType(std::int64_t id);
  async::Task<void> uploadRoomPhoto(std::int64_t roomTypeId, std::string bytes, std::string fileName);
  async::Task<void> addRoomPhotos(std::int64_t roomTypeId, std::vector<HotelPhotoFile> files);
  async::Task<void> removeRoomPhoto(std::int64_t roomTypeId, std::int64_t photoId);
  async::Task<void> saveRatePlan(RatePlanInfo plan, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteRatePlan(std::int64_t id);
  async::Task<PropertySettings> saveSettings(nlohmann::json settings);
  async::Task<NightAuditInfo> runNightAudit(Date day, std::string idempotencyKey);

  // ---- room status, offline too ----
  // Under the caller's key when given (so its page can tell whether the change waits on the device).
  async::Task<RoomInfo> setRoomStatus(std::int64_t roomId, std::string status, std::optional<std::string> notes,
                                      std::optional<std::string> idempotencyKey = std::nullopt);

  // ---- stay actions; `idempotencyKey` is the caller's one key of the action ----
  async::Task<StayInfo> book(nlohmann::json booking, std::string idempotencyKey);
  async::Task<StayInfo> change(std::int64_t stayId, nlohmann::json changes, std::string idempotencyKey);
  // Offline too; a key is drawn when none is given.
  async::Task<StayInfo> checkIn(std::int64_t stayId, bool allowDirty, std::string idType, std::string idNumber,
                                std::optional<std::int64_t> roomId, std::optional<std::string> roomNumber,
                                std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<StayInfo> checkOut(std::int64_t stayId, std::string idempotencyKey);
  async::Task<StayInfo> addCharge(std::int64_t stayId, std::string description, double quantity, double unitPrice,
                                  std::string idempotencyKey);
  async::Task<StayInfo> takePayment(std::int64_t stayId, double amount, std::string paymentMethod,
                                    std::string paymentMethodName, std::string reference, std::string idempotencyKey);
  async::Task<StayInfo> refund(std::int64_t stayId, double amount, std::string paymentMethod,
                               std::string paymentMethodName, std::string idempotencyKey, std::string reason = "");
  async::Task<StayInfo> cancel(std::int64_t stayId, bool keepDeposit, std::string reason, std::string idempotencyKey);
  async::Task<StayInfo> noShow(std::int64_t stayId, std::string idempotencyKey);
  async::Task<StayInfo> discount(std::int64_t stayId, double amount, std::string reason, std::string idempotencyKey);
  async::Task<StayInfo> move(std::int64_t stayId, std::int64_t roomId, std::string idempotencyKey);
  async::Task<StayInfo> voidLine(std::int64_t stayId, std::int64_t lineId, std::string reason,
                                 std::string idempotencyKey);

  // ---- events: reads ----
  async::Task<std::vector<VenueInfo>> venues();
  // The function rooms free for those times; `eventId` is the event being changed (none for a new one).
  async::Task<std::vector<VenueInfo>> venuesFor(Date start, Date end, std::string startTime, std::string endTime,
                                                std::string layout, std::int64_t attendees,
                                                std::optional<std::int64_t> eventId);
  async::Task<std::vector<EventPackageInfo>> eventPackages();
  // Seven days from `start`.
  async::Task<EventCalendar> eventCalendar(Date start);
  // "upcoming", "enquiries", "past", "today".
  async::Task<std::vector<EventInfo>> events(std::string view);
  async::Task<EventInfo> event(std::int64_t id);

  // ---- events: set-up writes ----
  async::Task<void> saveVenue(VenueInfo venue, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteVenue(std::int64_t id);
  async::Task<void> uploadVenuePhoto(std::int64_t venueId, std::string bytes, std::string fileName);
  async::Task<void> saveEventPackage(EventPackageInfo package, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteEventPackage(std::int64_t id);

  // ---- event writes; each answers the event and carries the caller's key ----
  async::Task<EventInfo> createEvent(nlohmann::json event, std::string idempotencyKey);
  async::Task<EventInfo> updateEvent(std::int64_t eventId, nlohmann::json event, std::string idempotencyKey);
  async::Task<EventInfo> setEventStatus(std::int64_t eventId, std::string status, std::string idempotencyKey);
  async::Task<EventInfo> saveEventItem(std::int64_t eventId, nlohmann::json item, std::optional<std::int64_t> itemId,
                                       std::string idempotencyKey);
  async::Task<EventInfo> removeEventItem(std::int64_t eventId, std::int64_t itemId, std::string idempotencyKey);
  async::Task<EventInfo> eventPayment(std::int64_t eventId, double amount, std::string paymentMethod,
                                      std::string paymentMethodName, std::string reference, std::string idempotencyKey);
  // Only the amount and the method: the server's refund takes no method name and no reason.
  async::Task<EventInfo> eventRefund(std::int64_t eventId, double amount, std::string paymentMethod,
                                     std::string idempotencyKey);
  async::Task<EventInfo> cancelEvent(std::int64_t eventId, bool keepDeposit, std::string reason, std::string idempotencyKey);
  async::Task<EventInfo> completeEvent(std::int64_t eventId, std::int64_t actualAttendees, std::string idempotencyKey);
  async::Task<EventInfo> eventToAccount(std::int64_t eventId, std::string idempotencyKey);

  // ---- the pieces (public for the tests and benchmarks) ----
  // A list answer's object rows: an object's "results", else its "data", else none; a bare list whole.
  // A body, "results" or "data" that is neither a list nor missing throws `JsonReadError`.
  static std::vector<nlohmann::json> _rows(const nlohmann::json& body);
  // The body when it is an object, else an empty object.
  static nlohmann::json _map(const nlohmann::json& body);
  // The server's rows with the waiting stays put in their place (or at the end), keyed by the text form of
  // "id"; then "arrivals" and "upcoming" leave the waiting stays out, and "in_house" those not checked in.
  static std::vector<nlohmann::json> staysWithWaiting(const std::vector<nlohmann::json>& rows,
                                                      const std::vector<nlohmann::json>& waiting,
                                                      const std::string& view);
  // The last object the server answered for each stay this repository read.
  const std::map<std::int64_t, nlohmann::json>& lastStayJson() const { return _lastStayJson; }

 private:
  // The server's path of a hotel or events collection ("/stays/"), of one of its records ("/rooms/7/") or
  // of an action on one ("/stays/7/check-in/"); without an id, that of the collection.
  static std::string _path(const std::string& tail);
  static std::string _recordPath(const std::string& collection, std::optional<std::int64_t> id,
                                 const char* action = nullptr);
  // A record saved with an id is changed, one without is created.
  static net::Method _saveMethod(std::optional<std::int64_t> id);
  // The body of a payment taken on a stay or an event.
  static nlohmann::json _paymentBody(double amount, std::string paymentMethod, std::string paymentMethodName,
                                     std::string reference);
  async::Task<nlohmann::json> _get(std::string path, nlohmann::json query = nullptr);
  // The property's settings; an answer that is no settings object fails before the saved reads keep it.
  async::Task<PropertySettings> _readSettings();
  async::Task<std::vector<nlohmann::json>> _getRows(std::string path, nlohmann::json query = nullptr);
  // The answer read as one record (an answer that is not an object as an empty one), or its rows as records;
  // a failure goes through `_fail`. Instantiated in the repository's source for the records it reads.
  template <typename Record>
  async::Task<Record> _getRecord(std::string path, nlohmann::json query = nullptr);
  template <typename Record>
  async::Task<std::vector<Record>> _getRecords(std::string path, nlohmann::json query = nullptr);
  async::Task<void> _send(net::Method method, std::string path, RequestBody body = {},
                          std::optional<std::string> idempotencyKey = std::nullopt);
  // A set-up record's delete (`sendDeleteReadBack`: one gone already, or gone once its answer was lost, counts as
  // deleted); a failure goes through `_fail`.
  async::Task<void> _delete(std::string path);
  // Creates (without an id) or changes a record of `collection`. A change of a record whose description no
  // form edits (`descriptionUnedited`) leaves the description out, so the server keeps the text it holds.
  async::Task<void> _save(const char* collection, std::optional<std::int64_t> id, nlohmann::json body,
                          bool descriptionUnedited = false, std::optional<std::string> idempotencyKey = std::nullopt);
  // A direct stay write: refused while the stay's check-in waits, sent with the caller's key, the answer
  // read into the stay (answered without it: the stay read again; a booking, `AnsweredWithoutRecord`).
  async::Task<StayInfo> _stay(std::optional<std::int64_t> stayId, net::Method method, std::string path,
                              RequestBody body, std::string idempotencyKey);
  // The stay as the server holds it, kept as the last one read.
  async::Task<StayInfo> _readStay(std::int64_t id);
  // An event write: sent with the caller's key, the answer read into the event (answered without it: the
  // event `eventId` read again; a new event, `AnsweredWithoutRecord`).
  async::Task<EventInfo> _event(std::optional<std::int64_t> eventId, net::Method method, std::string path,
                                RequestBody body, std::string idempotencyKey);
  // Throws the failure as the repository's error: `HotelOutcomeUnknown` when `sent` and it may have reached
  // the server, else `rethrowTyped`.
  [[noreturn]] void _fail(std::exception_ptr failure, bool sent = false) const;

  std::map<std::int64_t, nlohmann::json> _lastStayJson;
};
