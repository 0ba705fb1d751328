#pragma once
// The front of house's door to the restaurant service below /api/verticals/restaurant/: checks, kitchen
// tickets, dining areas, modifier groups, the service settings and the bar summary.
//
// Reads go through the API client, whose saved-reads cache answers from the last saved copy while the
// server cannot be reached. Checks and kitchen tickets also lay this device's waiting changes over what the
// server (or its copy) answers: the local documents of entity types "restaurant_check" and "kitchen_ticket"
// (`OfflineDocs`), which live while a write of their record waits in the outbox.
//
// Check writes go through `OfflineWrites`: sent at once when they may be, otherwise queued in the outbox
// under the entity type "restaurant_check" and the check's id, with the change laid over the check's local
// document (started from the server's copy when there is none yet) in the transaction that queues it; the
// answer is built from that document. Writes
// only the server can do are refused while the check has writes waiting. A check's local totals and
// counts are recomputed on the device (`recount`); `tablesChangedHere` tells the floor which tables this
// device's waiting checks keep busy or have freed.
//
// Every operation but `applyTicketChanges`, `recount` and `tablesChangedHere` fails with an `ApiException`
// carrying one message for the user (`BaseRepository::handleError`), the request failure kept behind it.
//
//   RestaurantServiceRepository service;
//   for (const ServiceCheck& check : co_await service.openChecks("tab")) ...
//   const CheckWriteOutcome added = co_await service.addItems(check.id, lines);

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/restaurant/kitchen_station.hpp"
#include "data/models/restaurant/named_place.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/offline_writes.hpp"

// What a check write gives. `check` is the check as it now stands: the server's answer, or the local
// document with the queued change laid over. It is none only when the write was queued but no copy of the
// check could be had to lay it over (no local document, the server out of reach and no saved copy): the
// write still waits in the outbox and goes out with the next sync, so the caller must not try it again.
struct CheckWriteOutcome {
  std::optional<ServiceCheck> check;
  bool queued = false;
};

class RestaurantServiceRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kChecksPath = "/api/verticals/restaurant/checks/";
  static constexpr const char* kKitchenTicketsPath = "/api/verticals/restaurant/kitchen-orders/";
  static constexpr const char* kDiningAreasPath = "/api/verticals/restaurant/dining-areas/";
  static constexpr const char* kModifierGroupsPath = "/api/verticals/restaurant/modifier-groups/";
  static constexpr const char* kSettingsPath = "/api/verticals/restaurant/settings/";
  static constexpr const char* kBarSummaryPath = "/api/verticals/restaurant/bar/summary/";
  static constexpr const char* kStationsPath = "/api/verticals/restaurant/stations/";
  static constexpr const char* kCheckEntityType = "restaurant_check";
  static constexpr const char* kTicketEntityType = "kitchen_ticket";
  static constexpr const char* kUnsavedCheck = "This check could not be saved to the server. See the sync issues.";
  static constexpr const char* kWaitingChanges =
      "This check still has changes waiting to reach the server. Try again once you are back online.";
  static constexpr const char* kAlreadyInKitchen =
      "This has already gone to the kitchen. Changing it needs the internet, or speak to the kitchen.";
  static constexpr const char* kQuantityLimit = "The quantity cannot exceed 999.";

  // ---- totals and table effects (restaurant_check_totals.cpp) ----

  // Recomputes the document's "totals" (subtotal, free_with, service_charge, total; other keys kept) and
  // "counts" from its live lines, and sets "_offline". A dish listed in another line's "free_with" makes
  // one unit of that line free per unit on the check, dearest lines first.
  static void recount(nlohmann::json& document);
  // Table id → "occupied" (an open or billed waiting check) or "cleaning" (paid on this device, waiting),
  // from this device's check documents in index order; a later document of a table replaces an earlier.
  async::Task<std::map<std::int64_t, std::string>> tablesChangedHere();

  // ---- check writes (restaurant_check_writes.cpp) ----

  struct OpenCheckOptions {
    std::optional<std::int64_t> customerId = std::nullopt;
    int guests = 1;
    std::string label = {};
    std::optional<std::int64_t> tableId = std::nullopt;
    std::optional<std::string> tableName = std::nullopt;
    // The opening's key, held by its opener for the retries of the same opening; the outbox's own when empty.
    std::string key = {};
  };
  // Sent: the server's check. Queued: a new document under a temporary id, "Waiting to sync".
  async::Task<ServiceCheck> openCheck(std::string checkType, OpenCheckOptions options);
  // Request lines: keys without a leading "_" go to the server; "_name", "_price", "_modifiers" and
  // "_free_with" build the local line. One plain line added while not online joins the check's unsent
  // line of the same dish (course, seat, notes and price alike) by changing its queued write; up to 999.
  // The write goes under `key` when given (its caller's, kept for a retry after an unknown outcome).
  async::Task<CheckWriteOutcome> addItems(std::int64_t checkId, std::vector<nlohmann::json> lines,
                                          std::optional<std::string> key = std::nullopt);
  // A line added offline (negative id) is changed inside its queued "add_items" write; a server line's change
  // goes under `key` when given.
  async::Task<CheckWriteOutcome> updateItem(std::int64_t checkId, std::int64_t lineId, nlohmann::json changes,
                                            std::optional<std::string> key = std::nullopt);
  // A line added offline is taken out of its queued write (the write goes when it has no line left).
  async::Task<CheckWriteOutcome> voidItem(std::int64_t checkId, std::int64_t lineId, std::string reason);
  async::Task<CheckWriteOutcome> bill(std::int64_t checkId);
  // Sends the pending lines: those of `fireCourses` (all of them when none is given) go to the kitchen or
  // bar, the other pending lines are held. Queued, the local document shows the fired lines "sent"
  // ("Waiting to reach the kitchen") and the others "held" (restaurant_check_send.cpp).
  async::Task<CheckWriteOutcome> send(std::int64_t checkId, std::optional<std::vector<int>> fireCourses);
  // The document after a queued send, recounted (no I/O).
  static nlohmann::json sentLocally(nlohmann::json document, const std::optional<std::vector<int>>& fireCourses);
  // A check that exists only on this device is dropped with its waiting writes; a server check is freed
  // on the server (not queued).
  async::Task<void> guestLeft(std::int64_t checkId);

  // Server only: refused while the check (or, for `merge`, either check) has writes waiting.
  async::Task<ServiceCheck> fire(std::int64_t checkId, int course);
  // The new check.
  async::Task<ServiceCheck> split(std::int64_t checkId, std::vector<std::int64_t> lineIds, std::vector<int> seats);
  async::Task<ServiceCheck> transfer(std::int64_t checkId, std::int64_t tableId);
  async::Task<ServiceCheck> merge(std::int64_t checkId, std::int64_t otherCheckId);
  async::Task<ServiceCheck> voidCheck(std::int64_t checkId, std::string reason);
  async::Task<ServiceCheck> reopen(std::int64_t checkId);
  async::Task<ServiceCheck> updateDetails(std::int64_t checkId, nlohmann::json changes);

  // ---- kitchen tickets and stations (restaurant_kitchen_writes.cpp) ----

  // Moves a ticket on: to `status` when given, else the server's next step. Queued as "advance_ticket"
  // when the server is out of reach, the ticket's local document then taking the new status (the given
  // one, else the one after the document's or the last read's: new, acknowledged, preparing, ready, served).
  async::Task<void> bumpTicket(std::int64_t ticketId, std::optional<std::string> status);
  // Marks one dish of a ticket done, or (`undo`) not done. Queued as "dish_done", the local document's
  // "items" then mapping the dish's id to "done" or "pending".
  async::Task<void> dishDone(std::int64_t ticketId, std::int64_t itemId, bool undo);
  // Sets (or, without minutes, clears) a ticket's preparation time. Server only.
  async::Task<void> setTicketPrepTime(std::int64_t ticketId, bool autoAlert, std::optional<int> minutes, std::string note);
  // The kitchen and bar stations in the server's order.
  async::Task<std::vector<KitchenStationInfo>> stations();

  // ---- set-up writes (restaurant_setup_writes.cpp); each needs the server, none is queued ----

  // PATCH of the settings with `changes` as the body; the answer read as settings (an empty object when it
  // is not one).
  async::Task<ServiceSettings> saveSettings(nlohmann::json changes);
  // POST {"name"} without an id, PATCH of the area with one; the answer is not read. A POST goes under the
  // page's `idempotencyKey` when given (here and below), else under the shared key of its content.
  async::Task<void> saveDiningArea(std::optional<std::int64_t> id, std::string name,
                                   std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteDiningArea(std::int64_t id);
  // POST without an id, PATCH of the station with one; the body is the station's JSON.
  async::Task<void> saveStation(KitchenStationInfo station, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteStation(std::int64_t id);
  // POST without an id, PATCH of the group with one; the body is the group's JSON.
  async::Task<void> saveModifierGroup(ModifierGroupInfo group, std::optional<std::string> idempotencyKey = std::nullopt);
  async::Task<void> deleteModifierGroup(std::int64_t id);

  // ---- payment (restaurant_check_payment.cpp) ----

  struct Payment {
    std::string method;  // "cash", "split", "room_charge", or the method's type
    std::optional<std::int64_t> methodConfigId = std::nullopt;
    std::optional<std::string> methodName = std::nullopt;
    std::vector<nlohmann::json> tenders = {};
    double amount = 0;
    std::optional<std::int64_t> roomStayId = std::nullopt;
    std::optional<std::int64_t> sessionId = std::nullopt;
  };
  struct Paid {
    std::optional<std::int64_t> order = std::nullopt;  // the sales order's id; none when the payment was queued
    // Queued after it was sent: what found the server out of reach (OfflineWrites::Outcome::unreached).
    std::exception_ptr unreached = nullptr;
  };
  // A room charge needs the server.
  async::Task<Paid> pay(ServiceCheck check, Payment payment);
  // The payment's repeat key, its body's "client_key" and its X-Idempotency-Key alike: "check-pay-" and the
  // resolved id; for a check that was settled before (it names the order), "-after-" and that order's id.
  static std::string paymentKey(const ServiceCheck& check, std::int64_t resolvedId);
  // The order request of a payment ("client_key" first; `key` is that value).
  static nlohmann::ordered_json paymentRequest(const ServiceCheck& check, std::int64_t resolvedId, const Payment& payment,
                                               const std::string& key);

  // A temporary (negative) id is first resolved to the server's id when the sync has learnt it; a check
  // with a waiting local document is read from it.
  async::Task<ServiceCheck> check(std::int64_t id);
  // The open and billed checks, of one type when given ("tab" for the bar): the server's rows in their
  // order with a local document in place of its row, then the local documents the server did not list
  // (of the type asked for). With the server out of reach and some local documents, those alone.
  async::Task<std::vector<ServiceCheck>> openChecks(std::optional<std::string> type = std::nullopt);
  // The tickets not yet served of an area ("kitchen" or "bar"), with this device's waiting changes laid
  // over them; each is kept in the ticket cache.
  async::Task<std::vector<nlohmann::json>> kitchenTickets(std::string area, std::optional<std::int64_t> stationId = std::nullopt);
  // The ticket with the document's "status" and the line statuses of its "items" (line id → status).
  static nlohmann::json applyTicketChanges(const nlohmann::json& ticket, const nlohmann::json& document);
  async::Task<std::vector<NamedPlace>> diningAreas();
  async::Task<std::vector<ModifierGroupInfo>> modifierGroups();
  // The groups offered for one product. With the server out of reach, worked out from `modifierGroups`:
  // the active groups naming the product, or the category when one is given.
  async::Task<std::vector<ModifierGroupInfo>> productModifiers(std::int64_t productId, std::optional<std::int64_t> categoryId);
  async::Task<ServiceSettings> settings();
  async::Task<BarSummary> barSummary();

  // The tickets last fetched, by the text form of their id; never emptied.
  const std::map<std::string, nlohmann::json>& ticketCache() const { return tickets_; }

  // An object answer as it is; anything else as an empty object.
  static nlohmann::json _map(const nlohmann::json& answer);
  // A list answer, or an object's "results" list, else its "data" list; only the entries that are objects.
  static std::vector<nlohmann::json> _rows(const nlohmann::json& answer);

 private:
  // Runs the operation; any failure comes out as an `ApiException` with the message of `handleError`.
  template <typename Work>
  auto _call(Work work) -> decltype(work());
  async::Task<nlohmann::json> _ticketWithWaiting(nlohmann::json row);
  async::Task<std::vector<nlohmann::json>> getRows(std::string path, nlohmann::json query = nullptr);

  // The check's local document, else the server's check (or its saved copy); none when neither can be had.
  async::Task<std::optional<nlohmann::json>> _checkDoc(std::int64_t id);
  // The resolved id while the check is on the server with nothing waiting; else fails with kWaitingChanges.
  async::Task<std::int64_t> _serverId(std::int64_t id);
  // While the device is known to be offline: fails when the line has left "pending" and "held".
  async::Task<void> _refuseIfSentWhileOffline(std::int64_t checkId, std::int64_t lineId);
  // What a queued check write does to the check's document, given the queued write's id.
  using CheckChange = std::function<void(nlohmann::json& document, const std::string& mutationId)>;
  // Sends the write, or queues it with `change` laid over the check's document (the local one, else the
  // server's copy) in the transaction that queues it; without any document only the write is queued.
  async::Task<CheckWriteOutcome> _writeCheck(OfflineWrites::Write write, CheckChange change);
  // Changes (or, without changes, removes) a line added offline inside its queued "add_items" write.
  async::Task<CheckWriteOutcome> _changeUnsentItem(std::int64_t checkId, std::int64_t lineId,
                                                   std::optional<nlohmann::json> changes);
  // Changes a line the server holds: refused offline once the line has gone to the kitchen; else the POST
  // `operation` to the line's path followed by `tail`, with `patch` laid over the line in the device's copy;
  // under `key` when given.
  async::Task<CheckWriteOutcome> _changeSentItem(std::int64_t checkId, std::int64_t lineId, std::optional<std::string> key,
                                                 const char* operation,
                                                 const char* tail, nlohmann::json data, nlohmann::json patch);
  async::Task<ServiceCheck> _serverAction(std::int64_t id, std::string path, nlohmann::json body);
  // The service charge rate of the settings; 0 when they cannot be read.
  async::Task<double> _serviceChargePercent();

  std::map<std::string, nlohmann::json> tickets_;
  // The server's checks as last read or answered, by id: what a check write starts from when its answer is lost.
  std::map<std::int64_t, nlohmann::json> lastChecks_;
  void _keepCheck(const nlohmann::json& check);
};

// Defined here: the check writes, in their own file, run their operations through it too.
template <typename Work>
auto RestaurantServiceRepository::_call(Work work) -> decltype(work()) {
  std::exception_ptr failure;
  try {
    co_return co_await work();
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}
