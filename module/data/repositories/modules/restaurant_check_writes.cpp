// The check writes of the restaurant service repository: sent at once when they may be, else queued with
// the change laid over the check's local document.

#include <tuple>
#include <utility>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/json_field_table.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"

namespace {

using json = nlohmann::json;

// Joins the id and the action below the checks path, with the slash between them added here.
// Without `rest` the result is the path of the check itself, which `_checkDoc` reads; callers give
// an action with its own closing slash, such as "bill/".
std::string checkWritePath(std::int64_t id, const std::string& rest = {}) {
  return std::string(RestaurantServiceRepository::kChecksPath) + std::to_string(id) + "/" + rest;
}

// The key's value read as a number; `fallback` when it is absent, null or unparsable.
double lineNumber(const json& object, const char* key, double fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  if (found == object.end()) return fallback;
  return json_value::number(*found).value_or(fallback);
}

// The sales order a sent payment made: an answer that holds no order id (none, or not a positive one) took
// the payment without it, so it may have been recorded (`AnsweredWithoutRecord`), never an order 0 or a
// payment that waits for the connection.
std::int64_t paidOrderId(json body, int status) {
  const std::optional<std::int64_t> id = json_value::wholeInteger(JsonFields(createdBody(std::move(body), status)).value("id"));
  if (!id || *id <= 0) throw AnsweredWithoutRecord(status);
  return *id;
}

// A quantity as the server takes it: a whole number without decimals.
json quantityValue(double quantity) {
  // A double 2.0 becomes the integer 2, while 1.5 stays as it is. Local lines and request bodies
  // both pass through here, so a raised quantity has the same form in each.
  if (quantity == static_cast<double>(static_cast<std::int64_t>(quantity))) return static_cast<std::int64_t>(quantity);
  return quantity;
}

std::optional<std::int64_t> lineIdOf(const json& line) { return json_value::wholeInteger(JsonFields(line).value("id")); }

// Absent, null and an empty list all mean a plain line. Another kind of value counts as modifiers,
// which keeps the line from being joined with a plain one.
bool hasNoModifiers(const json& line) {
  const auto found = line.find("modifiers");
  return found == line.end() || found->is_null() || (found->is_array() && found->empty());
}

// The line total after a change of quantity: the old total per old unit (1 when unreadable) times the new.
double rescaledTotal(const json& line, double newQuantity) {
  // Scaling the old total keeps whatever is already in it per unit, such as modifier prices: 3 for
  // 30.00 changed to 2 gives 20.00. The line passed in must still hold its old quantity.
  const double total = lineNumber(line, "line_total", 0);
  const double quantity = lineNumber(line, "quantity", 1);
  // A line of quantity 0 has no total per unit to scale: its unit price stands in.
  if (quantity == 0) return lineNumber(line, "unit_price", 0) * newQuantity;
  return total / quantity * newQuantity;
}

// Replaces whole values key by key: a nested list or object is not merged, a null overwrites, and
// keys not named in the changes stay. Changes that are not an object do nothing.
void layOver(json& target, const json& changes) {
  if (!changes.is_object()) return;
  for (const auto& [key, value] : changes.items()) target[key] = value;
}

// Whether an unsent line of the document takes the new plain line: the same dish, course, seat, notes
// and price, added on this device and not yet sent, without modifiers.
bool joinsUnsentLine(const json& line, const json& added) {
  if (!line.is_object()) return false;
  const auto id = lineIdOf(line);
  // A negative id marks a line made on this device. Held lines are left out too, so a new dish
  // does not join one that a send has already passed over.
  if (!id || *id >= 0 || JsonFields(line).text("status") != "pending") return false;
  // Values that differ as JSON get a second comparison as whole numbers, so a difference in form
  // alone does not part two lines of one product. An unreadable product on the existing line never
  // matches this way.
  if (JsonFields(line).value("product") != JsonFields(added).value("product")) {
    const auto a = json_value::wholeInteger(JsonFields(line).value("product"));
    if (!a || a != json_value::wholeInteger(JsonFields(added).value("product"))) return false;
  }
  if (lineNumber(line, "course", 1) != lineNumber(added, "course", 1)) return false;
  const json& seatHere = JsonFields(line).value("seat");
  const json& seatAdded = JsonFields(added).value("seat");
  // A line for no seat and a line for a given seat stay apart; an absent seat and a null one are
  // the same here.
  if (seatHere.is_null() != seatAdded.is_null()) return false;
  if (!seatHere.is_null() && json_value::number(seatHere) != json_value::number(seatAdded)) return false;
  if (JsonFields(line).text("notes") != JsonFields(added).text("notes")) return false;
  if (!hasNoModifiers(line)) return false;
  // The stored line has its price before modifiers under `base_price`, the request line under
  // `_price`. A dish whose price has changed since it was added therefore gets a line of its own.
  return lineNumber(line, "base_price", 0) == lineNumber(added, "_price", 0);
}

// The local line of a request line queued in the write `mutationId` at `index`.
json localCheckLine(const json& request, std::int64_t id, const std::string& mutationId, std::size_t index) {
  // The request keys that begin with an underscore carry what the screen knows and the server is
  // not sent. A `_price` of 10.00 with modifiers of 1.50 and 0.50 gives a unit price of 12.00, and
  // at quantity 2 a line total of 24.00.
  const JsonFields fields(request);
  const double quantity = lineNumber(request, "quantity", 1);
  const double basePrice = lineNumber(request, "_price", 0);
  double unitPrice = basePrice;
  json modifiers = json::array();
  if (const json* chosen = fields.find("_modifiers"); chosen && chosen->is_array()) {
    modifiers = *chosen;
    for (const auto& modifier : *chosen) unitPrice += lineNumber(modifier, "price", 0);
  }
  const json* freeWith = fields.find("_free_with");
  const json* course = fields.find("course");
  const json* seat = fields.find("seat");
  json line = json::object();
  line["id"] = id;
  line["product"] = fields.value("product");
  line["name"] = fields.optText("_name").value_or("Item");
  line["quantity"] = quantityValue(quantity);
  line["base_price"] = basePrice;
  line["unit_price"] = unitPrice;
  line["line_total"] = unitPrice * quantity;
  line["modifiers"] = std::move(modifiers);
  line["free_with"] = freeWith && freeWith->is_array() ? *freeWith : json::array();
  line["notes"] = fields.text("notes");
  line["course"] = course && !course->is_null() ? *course : json(1);
  line["seat"] = seat ? *seat : json(nullptr);
  line["station_name"] = "";
  line["status"] = "pending";
  line["status_display"] = "Not sent";
  line["void_reason"] = "";
  // These two tie the line to its place in the queued write: `_changeUnsentItem` finds the write
  // by the first and the request line by the second. The index must stay equal to the position in
  // that write's `items`.
  line["_mutation"] = mutationId;
  line["_index"] = index;
  return line;
}

// Drops the underscore keys, which serve only the local line. A request that is not an object
// becomes an empty object rather than being skipped, so the positions still agree with `_index`.
json serverLine(const json& request) {
  json line = json::object();
  if (!request.is_object()) return line;
  for (const auto& [key, value] : request.items()) {
    if (!key.starts_with("_")) line[key] = value;
  }
  return line;
}

// Without a document the outcome still says queued, only with no check in it, so a caller must
// test `check` before using it.
CheckWriteOutcome queuedCheck(const std::optional<json>& document) {
  CheckWriteOutcome outcome{.check = std::nullopt, .queued = true};
  if (document) outcome.check = ServiceCheck::fromJson(*document);
  return outcome;
}

// The document with the line `lineId` patched and recounted.
json patchedLine(json document, std::int64_t lineId, const json& patch) {
  json items = json::array();
  for (const auto& line : JsonFields(document).value("items")) {
    // Lines that do not match are copied as they are and in their order. When no line has the id,
    // the document is only recounted.
    if (!line.is_object() || lineIdOf(line) != lineId) {
      items.push_back(line);
      continue;
    }
    json patched = line;
    layOver(patched, patch);
    // The total is scaled from the untouched `line`, since `patched` already holds the new
    // quantity. A patch without a numeric quantity, such as a void, leaves the line total alone.
    if (const auto quantity = patch.find("quantity"); quantity != patch.end() && quantity->is_number()) {
      patched["line_total"] = rescaledTotal(line, quantity->get<double>());
    }
    items.push_back(std::move(patched));
  }
  document["items"] = std::move(items);
  RestaurantServiceRepository::recount(document);
  return document;
}

// The least a paid check's document holds when neither a local document nor the server's copy can be had:
// the check as the user last saw it, so that it reads as paid and offers no second payment.
const auto kShownCheckFields = std::tuple{
    writtenField("id", &ServiceCheck::id),
    writtenField("number", &ServiceCheck::number),
    writtenField("check_type", &ServiceCheck::checkType),
    writtenField("table", &ServiceCheck::table, Put::ifSet),
    writtenField("table_name", &ServiceCheck::tableName, Put::ifSet),
    writtenField("label", &ServiceCheck::label),
    writtenField("guests", &ServiceCheck::guests),
    writtenField("customer_id", &ServiceCheck::customerId, Put::ifSet),
    writtenField("status", &ServiceCheck::status),
    writtenField("status_display", &ServiceCheck::statusDisplay),
};

// Built from the check on screen, with an empty item list because the lines are not carried over.
// `pay` falls back to it only when `_checkDoc` finds nothing.
json shownCheckDocument(const ServiceCheck& check) {
  json document = writeFields<json>(check, kShownCheckFields);
  document["items"] = json::array();
  return document;
}

}  // namespace

// ---- guards and the local document ----

async::Task<double> RestaurantServiceRepository::_serviceChargePercent() {
  // A failure to get the settings reads as a rate of 0, so a check can still be opened without
  // them; its local service charge is then 0.
  try {
    co_return (co_await settings()).serviceChargePercent;
  } catch (const std::exception&) {
    co_return 0.0;
  }
}

// The document changes are laid over. The local one comes first because it can hold queued changes
// the server has not seen; only then is the server asked. An empty result means there is nothing
// to change, not an error.
async::Task<std::optional<json>> RestaurantServiceRepository::_checkDoc(std::int64_t id) {
  const std::int64_t resolved = co_await OfflineIds::resolve(id);
  if (auto document = co_await OfflineDocs::instance().read(kCheckEntityType, resolved)) co_return document;
  // A negative id has no check on the server yet, so there is nothing to ask for.
  if (resolved < 0) co_return std::nullopt;
  std::optional<json> copy;
  try {
    const ApiResponse answer = co_await apiService.get(checkWritePath(resolved));
    json check = _map(json(answer.data));
    if (!check.empty()) copy = std::move(check);
  } catch (const std::exception&) {
    // Out of reach with no saved copy, or refused: there is nothing to lay the change over.
  }
  co_return copy;
}

// The guard before actions that cannot be queued. It gives an id only when the check exists on the
// server and no write for it is waiting here; otherwise the server would act on a check that lacks
// those changes. Both cases throw `kWaitingChanges`.
async::Task<std::int64_t> RestaurantServiceRepository::_serverId(std::int64_t id) {
  const std::int64_t resolved = co_await OfflineIds::resolve(id);
  if (resolved >= 0) {
    const std::string text = std::to_string(resolved);
    if (!co_await OfflineDocs::instance().hasPending(kCheckEntityType, text)) co_return resolved;
  }
  throw ApiException(kWaitingChanges);
}

// Stops a change to a line the kitchen may already be working on while the device is known to be
// offline. Pending and held lines pass. So does a line or document that cannot be found, and when
// not known to be offline the decision is left to the server.
async::Task<void> RestaurantServiceRepository::_refuseIfSentWhileOffline(std::int64_t checkId, std::int64_t lineId) {
  if (!connectivity.knownOffline()) co_return;
  const auto document = co_await _checkDoc(checkId);
  if (!document) co_return;
  for (const auto& line : JsonFields(*document).value("items")) {
    if (!line.is_object() || lineIdOf(line) != lineId) continue;
    const std::string status = JsonFields(line).text("status");
    if (status != "pending" && status != "held") throw ApiException(kAlreadyInKitchen);
    co_return;
  }
}

// The common path of the writes on an existing check. The caller gives the request and a change to
// the local document; this adds where the document comes from, hands both to the offline writes,
// and turns the outcome into a check, either the server's or the stored one.
async::Task<CheckWriteOutcome> RestaurantServiceRepository::_writeCheck(OfflineWrites::Write write, CheckChange change) {
  // The entity id was written as text from the resolved id, so reading it back here keeps the
  // document and the request on the same check.
  const std::int64_t checkId = json_value::integer(json(write.entityId)).value_or(0);
  write.base = [this, checkId]() -> async::Task<std::optional<json>> { co_return co_await _checkDoc(checkId); };
  if (const auto last = lastChecks_.find(checkId); last != lastChecks_.end()) write.shown = last->second;
  write.document = [change = std::move(change)](std::optional<json> stored, const std::string& mutationId,
                                                const json&) -> std::optional<json> {
    // With no document there is nothing to change, and `change` is not called; it can therefore
    // rely on getting a value.
    if (!stored) return std::nullopt;
    change(*stored, mutationId);
    return stored;
  };
  const OfflineWrites::Outcome outcome = co_await OfflineWrites::instance().write(std::move(write));
  if (!outcome.queued) {
    if (outcome.data) _keepCheck(json(*outcome.data));
    // Sent and answered without the check: the check as the server now holds it.
    auto readAgain = [this, checkId]() -> async::Task<ServiceCheck> { co_return co_await check(checkId); };
    ServiceCheck sent = co_await recordOrReadAgain<ServiceCheck>(json(outcome.data.value_or(nullptr)), readAgain);
    co_return CheckWriteOutcome{.check = std::move(sent), .queued = false};
  }
  co_return queuedCheck(outcome.document);
}

// Edits a line whose adding is still queued, by changing that queued write instead of adding
// another; no `changes` means the line is removed. Document, line, write and position must all be
// found and still unsent, else it throws `kWaitingChanges` before anything is saved.
async::Task<CheckWriteOutcome> RestaurantServiceRepository::_changeUnsentItem(std::int64_t checkId, std::int64_t lineId,
                                                                             std::optional<json> changes) {
  const std::int64_t resolved = co_await OfflineIds::resolve(checkId);
  auto document = co_await OfflineDocs::instance().read(kCheckEntityType, resolved);
  if (!document || !(*document)["items"].is_array()) throw ApiException(kWaitingChanges);
  json& lines = (*document)["items"];
  // The list size stands for "not found", as no line can have that position.
  std::size_t at = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].is_object() && lineIdOf(lines[i]) == lineId) {
      at = i;
      break;
    }
  }
  if (at == lines.size()) throw ApiException(kWaitingChanges);
  const std::string status = JsonFields(lines[at]).text("status");
  const std::string mutationId = JsonFields(lines[at]).text("_mutation");
  const auto index = json_value::wholeInteger(JsonFields(lines[at]).value("_index"));
  // A line without its write and index was not queued from here, or can no longer be traced to its
  // request, so there is nothing to edit. A held line passes, as its adding may still be waiting.
  if ((status != "pending" && status != "held") || mutationId.empty() || !index || *index < 0) {
    throw ApiException(kWaitingChanges);
  }
  // A write the sync has taken for sending is what the server gets: it is not changed under it.
  const auto write = co_await offlineStore.getWaitingMutation(mutationId);
  if (!write || write->status != OfflineMutationStatus::pending) throw ApiException(kWaitingChanges);
  json queuedLines = JsonFields(write->data).value("items");
  // The index comes from the document and the list from the write, so it is checked against that
  // list before it is used to erase or change an entry.
  if (!queuedLines.is_array() || static_cast<std::size_t>(*index) >= queuedLines.size()) {
    throw ApiException(kWaitingChanges);
  }

  // The line's change in its queued write; the write and the document change in one transaction.
  std::function<async::Task<bool>()> change;
  if (!changes) {
    queuedLines.erase(queuedLines.begin() + *index);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& line : lines) {
      if (!line.is_object() || JsonFields(line).text("_mutation") != mutationId) continue;
      const auto other = json_value::wholeInteger(JsonFields(line).value("_index"));
      if (other && *other > *index) line["_index"] = *other - 1;
    }
    if (queuedLines.empty()) {
      // Never sent: the write is settled as it stands, and nothing goes to the server.
      change = [mutationId]() -> async::Task<bool> { co_return co_await OfflineStoreService::instance().cancelPending(mutationId); };
    } else {
      // The overlay holds the whole remaining list, because an item cannot be taken out of a list
      // by naming only what changed.
      change = [mutationId, overlay = json{{"items", std::move(queuedLines)}}]() -> async::Task<bool> {
        co_return co_await OfflineStoreService::instance().overlayPendingData(mutationId, overlay);
      };
    }
  } else {
    // The request line gets the same changes as the local one, so what is later sent agrees with
    // what the check shows.
    layOver(queuedLines[static_cast<std::size_t>(*index)], *changes);
    change = [mutationId, overlay = json{{"items", std::move(queuedLines)}}]() -> async::Task<bool> {
      co_return co_await OfflineStoreService::instance().overlayPendingData(mutationId, overlay);
    };
    json& line = lines[at];
    // Copied before the changes go in, since the new total needs the old quantity and old total: 2
    // for 10.00 changed to 3 gives 15.00. Changes without a quantity keep the total.
    const json before = line;
    layOver(line, *changes);
    line["line_total"] = rescaledTotal(before, lineNumber(line, "quantity", 1));
  }
  // The document must be complete before it is saved, because the save also runs the change to the
  // queued write.
  recount(*document);
  // Taken for sending meanwhile: nothing changes.
  co_await OfflineDocs::instance().saveWith(kCheckEntityType, resolved, *document, std::move(change), kWaitingChanges);
  // Reported as queued although no new write was made: the edited line still waits with the write
  // that added it.
  co_return queuedCheck(document);
}

// ---- the writes ----

async::Task<ServiceCheck> RestaurantServiceRepository::openCheck(std::string checkType, OpenCheckOptions options) {
  // Opens a check under a temporary id, so that it can be used at once if the request has to wait.
  // The outcome then decides which check is returned: the server's with its own id, or the stored
  // document with the temporary one.
  auto work = [this, checkType = std::move(checkType), options = std::move(options)]() -> async::Task<ServiceCheck> {
    auto& writes = OfflineWrites::instance();
    const std::int64_t temporaryId = writes.newTemporaryId();
    json body = json::object();
    // The table and the customer are left out when not set, while the guests and the label are
    // always sent.
    if (options.tableId) body["table"] = *options.tableId;
    body["check_type"] = checkType;
    body["guests"] = options.guests;
    body["label"] = options.label;
    if (options.customerId) body["customer_id"] = *options.customerId;
    OfflineWrites::Write write{.entityId = std::to_string(temporaryId),
                               .entityType = kCheckEntityType,
                               .method = "POST",
                               .operation = "open_check",
                               .path = kChecksPath,
                               .data = body,
                               .idempotencyKey = options.key};
    // Queued: the new check's document, stored with the write.
    write.base = [this, temporaryId, checkType, options]() -> async::Task<std::optional<json>> {
      json document = json::object();
      document["id"] = temporaryId;
      document["number"] = "Waiting to sync";
      document["check_type"] = checkType;
      if (options.tableId) document["table"] = *options.tableId;
      if (options.tableName) document["table_name"] = *options.tableName;
      document["label"] = options.label;
      document["guests"] = options.guests;
      if (options.customerId) document["customer_id"] = *options.customerId;
      document["status"] = "open";
      document["status_display"] = "Open";
      document["created_at"] = localNowText();
      document["items"] = json::array();
      const double rate = co_await _serviceChargePercent();
      // The rate has to be in the totals before the recount, which reads it from there and keeps
      // it. Lines added later use the same stored rate.
      document["totals"] = json{{"service_charge_percent", rate}};
      recount(document);
      co_return document;
    };
    // `base` has already built the whole document, so there is no change left to lay over it.
    write.document = [](std::optional<json> opened, const std::string&, const json&) { return opened; };
    const OfflineWrites::Outcome outcome = co_await writes.write(std::move(write));
    // Sent: the check the server made, which must carry its id (none opens no check 0: it may have been made).
    if (!outcome.queued) co_return ServiceCheck::fromJson(createdRecordBody(json(outcome.data.value_or(nullptr))));
    // Queued: the check as stored with its write (its document is always made).
    co_return ServiceCheck::fromJson(outcome.document.value_or(json{{"id", temporaryId}, {"status", "open"}}));
  };
  co_return co_await _call(work);
}

// Adds dishes as one write. Offline, a single plain dish that matches an unsent line raises that
// line's quantity instead, so repeated taps give one line. Several lines at once, or a line with
// modifiers, are always added as new lines.
async::Task<CheckWriteOutcome> RestaurantServiceRepository::addItems(std::int64_t checkId, std::vector<json> lines,
                                                                    std::optional<std::string> key) {
  auto work = [this, checkId, lines = std::move(lines), key = std::move(key)]() -> async::Task<CheckWriteOutcome> {
    const std::int64_t resolved = co_await OfflineIds::resolve(checkId);
    // The connection is asked about last, only when the request could be joined at all.
    if (lines.size() == 1 && lines[0].is_object() && hasNoModifiers(lines[0]) && !co_await isOnline()) {
      if (const auto document = co_await OfflineDocs::instance().read(kCheckEntityType, resolved)) {
        for (const auto& line : JsonFields(*document).value("items")) {
          if (!joinsUnsentLine(line, lines[0])) continue;
          const double quantity = lineNumber(line, "quantity", 0) + lineNumber(lines[0], "quantity", 1);
          // The limit applies to the sum: 998 and 1 pass, 998 and 2 are refused. It is tested
          // before anything changes, so a refusal leaves the line as it was.
          if (quantity > 999) throw ApiException(kQuantityLimit);
          // Only the quantity goes into the change; `_changeUnsentItem` works out the line total
          // and writes the new quantity into the queued request.
          std::optional<json> change = json{{"quantity", quantityValue(quantity)}};
          const std::int64_t lineId = *lineIdOf(line);
          co_return co_await _changeUnsentItem(resolved, lineId, std::move(change));
        }
      }
    }

    json requestLines = json::array();
    // The server gets the lines without the underscore keys. The full lines are captured again
    // below, as the local document needs their names and prices.
    for (const auto& line : lines) requestLines.push_back(serverLine(line));
    OfflineWrites::Write write{.entityId = std::to_string(resolved),
                               .entityType = kCheckEntityType,
                               .method = "POST",
                               .operation = "add_items",
                               .path = checkWritePath(resolved, "add_items/"),
                               .data = json{{"items", std::move(requestLines)}},
                               .idempotencyKey = key};
    auto added = [lines](json& document, const std::string& mutationId) {
      // A document without a usable item list gets an empty one first, so the lines have somewhere
      // to go.
      json& items = document["items"];
      if (!items.is_array()) items = json::array();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line gets its own temporary id, and `i` is also its position in the request's
        // `items`. Both lists must therefore be built in the same order with nothing skipped.
        items.push_back(localCheckLine(lines[i], OfflineWrites::instance().newTemporaryId(), mutationId, i));
      }
      recount(document);
    };
    co_return co_await _writeCheck(std::move(write), added);
  };
  co_return co_await _call(work);
}

// Changes a line that has a server id. `data` is what the server receives and `patch` what the
// local document shows if the write is queued; they are separate because a void sends only a
// reason but must also set the local status.
async::Task<CheckWriteOutcome> RestaurantServiceRepository::_changeSentItem(std::int64_t checkId, std::int64_t lineId,
                                                                            std::optional<std::string> key, const char* operation,
                                                                            const char* tail, json data, json patch) {
  // Comes before the write is built, so a refused change leaves nothing in the queue.
  co_await _refuseIfSentWhileOffline(checkId, lineId);
  const std::int64_t resolved = co_await OfflineIds::resolve(checkId);
  OfflineWrites::Write write{.entityId = std::to_string(resolved),
                             .entityType = kCheckEntityType,
                             .method = "POST",
                             .operation = operation,
                             .path = checkWritePath(resolved, "items/" + std::to_string(lineId) + tail),
                             .data = std::move(data),
                             .idempotencyKey = std::move(key)};
  auto patched = [lineId, patch = std::move(patch)](json& document, const std::string&) {
    document = patchedLine(std::move(document), lineId, patch);
  };
  co_return co_await _writeCheck(std::move(write), patched);
}

// The sign of the line id picks the way: a negative one exists only in a queued write, which is
// edited in place without using `key`. Any other goes out as a write of its own, with the same
// changes for the server and for the local line.
async::Task<CheckWriteOutcome> RestaurantServiceRepository::updateItem(std::int64_t checkId, std::int64_t lineId,
                                                                      json changes, std::optional<std::string> key) {
  auto work = [this, checkId, lineId, changes = std::move(changes), key = std::move(key)]() -> async::Task<CheckWriteOutcome> {
    if (lineId < 0) {
      std::optional<json> change = changes;
      co_return co_await _changeUnsentItem(checkId, lineId, std::move(change));
    }
    co_return co_await _changeSentItem(checkId, lineId, key, "update_item", "/", changes, changes);
  };
  co_return co_await _call(work);
}

async::Task<CheckWriteOutcome> RestaurantServiceRepository::voidItem(std::int64_t checkId, std::int64_t lineId,
                                                                    std::string reason) {
  auto work = [this, checkId, lineId, reason = std::move(reason)]() -> async::Task<CheckWriteOutcome> {
    if (lineId < 0) {
      // Left empty on purpose: no changes tells `_changeUnsentItem` to take the line out. The line
      // disappears instead of being marked voided, and the reason is not kept.
      std::optional<json> removal;
      co_return co_await _changeUnsentItem(checkId, lineId, std::move(removal));
    }
    json body{{"reason", reason}};
    // The "voided" status is what takes the line out of the totals, as the recount after the patch
    // passes over such lines.
    json patch{{"status", "voided"}, {"status_display", "Voided"}, {"void_reason", reason}};
    co_return co_await _changeSentItem(checkId, lineId, std::nullopt, "void_item", "/void/", std::move(body), std::move(patch));
  };
  co_return co_await _call(work);
}

async::Task<CheckWriteOutcome> RestaurantServiceRepository::bill(std::int64_t checkId) {
  auto work = [this, checkId]() -> async::Task<CheckWriteOutcome> {
    const std::int64_t resolved = co_await OfflineIds::resolve(checkId);
    OfflineWrites::Write write{.entityId = std::to_string(resolved),
                               .entityType = kCheckEntityType,
                               .method = "POST",
                               .operation = "bill_check",
                               .path = checkWritePath(resolved, "bill/")};
    // No line changes, so the totals and counts stay valid without a recount. The new status still
    // reads as "occupied" in `tablesChangedHere`.
    auto billed = [](json& document, const std::string&) {
      document["status"] = "billed";
      document["status_display"] = "Billed";
    };
    co_return co_await _writeCheck(std::move(write), billed);
  };
  co_return co_await _call(work);
}

// A check that still has only a temporary id is known to this device alone, so its document is
// discarded and no request is made. Any other must have no waiting writes, and the call then goes
// straight to the server without being queued.
async::Task<void> RestaurantServiceRepository::guestLeft(std::int64_t checkId) {
  auto work = [this, checkId]() -> async::Task<void> {
    const std::int64_t resolved = co_await OfflineIds::resolve(checkId);
    if (resolved < 0) {
      co_await OfflineDocs::instance().discard(kCheckEntityType, resolved);
      co_return;
    }
    const std::int64_t serverId = co_await _serverId(resolved);
    co_await sendWrite(apiService, net::Method::post, checkWritePath(serverId, "guest-left/"));
  };
  co_await _call(work);
}

// ---- server only ----

async::Task<ServiceCheck> RestaurantServiceRepository::_serverAction(std::int64_t id, std::string path, json body) {
  // A null body means a request without a body, not one that contains a JSON null; `reopen` relies
  // on this.
  RequestBody data = body.is_null() ? RequestBody() : RequestBody(std::move(body));
  const ApiResponse answer =
      co_await sendChecked(apiService, net::Method::post, std::move(path), std::move(data), std::nullopt, checkRecordOrNone);
  auto readAgain = [this, id]() -> async::Task<ServiceCheck> { co_return co_await check(id); };
  co_return co_await recordOrReadAgain<ServiceCheck>(json(answer.data), readAgain, answer.status);
}

// Not queued: it throws when the check has waiting changes, so the server fires the course from
// lines it already knows. To send pending lines while offline there is `send`, which takes the
// courses as a list.
async::Task<ServiceCheck> RestaurantServiceRepository::fire(std::int64_t checkId, int course) {
  auto work = [this, checkId, course]() -> async::Task<ServiceCheck> {
    const std::int64_t id = co_await _serverId(checkId);
    json body{{"course", course}};
    co_return co_await _serverAction(id, checkWritePath(id, "fire/"), std::move(body));
  };
  co_return co_await _call(work);
}

async::Task<ServiceCheck> RestaurantServiceRepository::split(std::int64_t checkId, std::vector<std::int64_t> lineIds,
                                                             std::vector<int> seats) {
  auto work = [this, checkId, lineIds = std::move(lineIds), seats = std::move(seats)]() -> async::Task<ServiceCheck> {
    const std::int64_t id = co_await _serverId(checkId);
    // Both lists are sent even when empty, so the server sees a choice by line, by seat or by both
    // in the same form.
    json body{{"items", lineIds}, {"seats", seats}};
    // The new check has no id to read it by when the answer leaves it out: the split may have been made, and
    // pressed again it goes under the same key.
    std::function<void(const json&)> isSplit = [](const json& answer) { (void)createdBody(answer); };
    const json made = co_await ProductionRepository::decidedWrite(apiService, net::Method::post, checkWritePath(id, "split/"),
                                                                  std::move(body), std::move(isSplit));
    // The result is the check that was split off, not the one it came from; a caller that shows
    // the first check has to read it again.
    co_return ServiceCheck::fromJson(_map(JsonFields(made).value("new_check")));
  };
  co_return co_await _call(work);
}

// The answer is the moved check itself, through `_serverAction`. Waiting changes stop it first, so
// the table does not change under writes that are still queued.
async::Task<ServiceCheck> RestaurantServiceRepository::transfer(std::int64_t checkId, std::int64_t tableId) {
  auto work = [this, checkId, tableId]() -> async::Task<ServiceCheck> {
    const std::int64_t id = co_await _serverId(checkId);
    json body{{"table", tableId}};
    co_return co_await _serverAction(id, checkWritePath(id, "transfer/"), std::move(body));
  };
  co_return co_await _call(work);
}

async::Task<ServiceCheck> RestaurantServiceRepository::merge(std::int64_t checkId, std::int64_t otherCheckId) {
  auto work = [this, checkId, otherCheckId]() -> async::Task<ServiceCheck> {
    const std::int64_t id = co_await _serverId(checkId);
    // Both checks pass the guard before the request is made. A waiting write on either one stops
    // the merge, as its lines would be missing from the merged check.
    const std::int64_t source = co_await _serverId(otherCheckId);
    json body{{"source", source}};
    co_return co_await _serverAction(id, checkWritePath(id, "merge/"), std::move(body));
  };
  co_return co_await _call(work);
}

// Voids the whole check on the server, whereas `voidItem` takes one line off and can be queued.
async::Task<ServiceCheck> RestaurantServiceRepository::voidCheck(std::int64_t checkId, std::string reason) {
  auto work = [this, checkId, reason = std::move(reason)]() -> async::Task<ServiceCheck> {
    const std::int64_t id = co_await _serverId(checkId);
    json body{{"reason", reason}};
    co_return co_await _serverAction(id, checkWritePath(id, "void/"), std::move(body));
  };
  co_return co_await _call(work);
}

async::Task<ServiceCheck> RestaurantServiceRepository::reopen(std::int64_t checkId) {
  auto work = [this, checkId]() -> async::Task<ServiceCheck> {
    const std::int64_t id = co_await _serverId(checkId);
    // The null body makes `_serverAction` send the request without one.
    co_return co_await _serverAction(id, checkWritePath(id, "reopen/"), nullptr);
  };
  co_return co_await _call(work);
}

async::Task<ServiceCheck> RestaurantServiceRepository::updateDetails(std::int64_t checkId, json changes) {
  auto work = [this, checkId, changes = std::move(changes)]() -> async::Task<ServiceCheck> {
    const std::int64_t id = co_await _serverId(checkId);
    // Sends the changes as given, with PATCH; this is why it does not go through `_serverAction`,
    // which always posts. The answer is still handled the same way, with a second read when it
    // holds no check.
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch, checkWritePath(id, "details/"), changes);
    auto readAgain = [this, id]() -> async::Task<ServiceCheck> { co_return co_await check(id); };
    co_return co_await recordOrReadAgain<ServiceCheck>(json(answer.data), readAgain, answer.status);
  };
  co_return co_await _call(work);
}

// ---- payment ----

nlohmann::ordered_json RestaurantServiceRepository::paymentRequest(const ServiceCheck& check, std::int64_t resolvedId,
                                                                   const Payment& payment, const std::string& key) {
  // The ordered type keeps the keys in the order they are set here.
  nlohmann::ordered_json request;
  request["client_key"] = key;
  request["order_type"] = "dine_in";
  request["restaurant_check_id"] = resolvedId;
  // Product and quantity only: the server prices the order from the check it settles.
  request["items"] = nlohmann::ordered_json::array();
  for (const CheckItem& line : check.liveItems()) {
    // A line without a product cannot be named in the order, so it is left out of the items; the
    // check id above still covers it.
    if (!line.product) continue;
    request["items"].push_back({{"product_id", *line.product}, {"quantity", quantityValue(line.quantity)}});
  }
  request["payment_method"] = payment.method;
  request["paid_amount"] = twoDecimalText(payment.amount);
  // Unset choices are left out of the request instead of being sent as null, and the tenders only
  // go in when there are some.
  if (payment.methodConfigId) request["payment_method_config_id"] = *payment.methodConfigId;
  if (payment.methodName) request["payment_method_name"] = *payment.methodName;
  if (payment.sessionId) request["session_id"] = *payment.sessionId;
  if (payment.roomStayId) request["room_stay_id"] = *payment.roomStayId;
  if (!payment.tenders.empty()) request["payment_tenders"] = payment.tenders;
  return request;
}

// A charge to a room stay goes straight to the server and fails if it cannot be reached, while
// other payments can wait in the queue. `order` is set once the payment was taken; a queued one
// has none and carries `unreached` instead.
async::Task<RestaurantServiceRepository::Paid> RestaurantServiceRepository::pay(ServiceCheck check, Payment payment) {
  auto work = [this, check = std::move(check), payment = std::move(payment)]() -> async::Task<Paid> {
    std::int64_t resolved = 0;
    if (payment.roomStayId) {
      // The room charge needs a check the server knows in full. A payment that can be queued may
      // use a temporary id, because the earlier writes of the check wait in the same queue.
      resolved = co_await _serverId(check.id);
    } else {
      resolved = co_await OfflineIds::resolve(check.id);
    }
    // One key serves as `client_key` in the body and as the write's own repeat key, so the two
    // cannot differ.
    const std::string clientKey = paymentKey(check, resolved);
    const nlohmann::ordered_json request = paymentRequest(check, resolved, payment, clientKey);

    if (payment.roomStayId) {
      // The body's repeat key is the request's: every press of this charge goes under it.
      const ApiResponse answer = co_await sendJson(apiService, net::Method::post, "/api/orders/orders/", json(request), clientKey);
      co_return Paid{.order = paidOrderId(json(answer.data), answer.status)};
    }

    // A separate body for a payment that has to wait: it is marked as queued and carries this
    // device's time, which the body for direct sending leaves out.
    json waiting(request);
    waiting["fiscal_metadata"] = json{{"queued_offline", true}, {"device_created_at", formatIsoTimestamp(wallClockNow())}};
    OfflineWrites::Write write{.entityId = std::to_string(resolved),
                               .entityType = kCheckEntityType,
                               .method = "POST",
                               .operation = "pay_check",
                               .path = payment.tenders.empty() ? "/api/orders/orders/" : "/api/orders/orders/split-checkout/",
                               .data = json(request),
                               .waitingData = std::move(waiting),
                               .idempotencyKey = clientKey};
    // Queued: the check reads as paid from the same transaction on, so it offers no second payment.
    write.base = [this, resolved, shown = shownCheckDocument(check)]() -> async::Task<std::optional<json>> {
      std::optional<json> document = co_await _checkDoc(resolved);
      // Without some document the status could not be set to paid, and the check would still offer
      // payment.
      if (!document) document = shown;
      co_return document;
    };
    // Only the status changes; lines and totals stay as they were when the payment was made.
    // `tablesChangedHere` reads this status and shows the table as "cleaning".
    write.document = [](std::optional<json> document, const std::string&, const json&) -> std::optional<json> {
      if (!document) return std::nullopt;
      (*document)["status"] = "paid";
      (*document)["status_display"] = "Paid (waiting to sync)";
      return document;
    };
    const OfflineWrites::Outcome outcome = co_await OfflineWrites::instance().write(std::move(write));
    if (!outcome.queued) co_return Paid{.order = paidOrderId(json(outcome.data.value_or(nullptr)), 204)};
    co_return Paid{.unreached = outcome.unreached};
  };
  co_return co_await _call(work);
}

// Built from the check alone, with nothing random or timed, so pressing pay again gives the same
// key. Check 12 gives "check-pay-12"; once settled by order 40 and reopened it gives
// "check-pay-12-after-40", so the new payment is not taken for a repeat of the first.
std::string RestaurantServiceRepository::paymentKey(const ServiceCheck& check, std::int64_t resolvedId) {
  std::string key = "check-pay-" + std::to_string(resolvedId);
  // Paid before and reopened: the order that settled it tells this payment from that one on every device.
  if (check.orderId && *check.orderId > 0) key += "-after-" + std::to_string(*check.orderId);
  return key;
}
