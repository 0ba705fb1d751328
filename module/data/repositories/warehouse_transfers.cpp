// Stock transfers: the list, the creation and the four steps of a transfer, on the server or queued. A
// queued step moves the local stock (out of the source at dispatch, into the destination at receipt),
// advances the cached transfer and queues its write in one transaction.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/pack_units.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/stock_words.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/repositories/whole_list.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

// Serves both as the page size asked of the server and as the cap on the cached list, so the two
// lists can be set against each other.
constexpr std::size_t kTransferListSize = 100;
// The stock read again after a transfer step: one page for each product and place it moved.
constexpr std::int64_t kTransferStockPageSize = 200;
// The factor comes from a division of doubles, so a one-to-one unit may miss 1 by a rounding
// error; a gap up to this size still counts as 1.
constexpr double kUnitFactorTolerance = 1e-9;

// One row of the step table. The queued path checks `from` against the cached transfer and throws
// `refused` when they differ; the online path leaves that check to the server and throws `failed`
// on any answer but 200.
struct TransferStep {
  // Also the last segment of the step's request path, so it has to match the server's route.
  const char* action;
  const char* from;    // the status the step leaves
  const char* status;  // the status it leads to
  const char* refused;
  const char* failed;
};

// Each row leaves the status the row above leads to, which makes the table a single chain from
// draft to received. No two rows share a `from`, so a lookup by status has one possible match.
constexpr TransferStep kSteps[] = {
    {"submit", "draft", "submitted", "Only a draft transfer can be submitted.", "Failed to submit stock transfer"},
    {"approve", "submitted", "approved", "Only a submitted transfer can be approved.", "Failed to approve stock transfer"},
    {"dispatch", "approved", "in_transit", "Only an approved transfer can be dispatched.", "Failed to dispatch stock transfer"},
    {"receive", "in_transit", "received", "Only a transfer in transit can be received.", "Failed to receive stock transfer"},
};

// The reference points into the constant table, so a coroutine may hold it across its waits. An
// action outside the table throws before anything is sent or written.
const TransferStep& stepOf(const std::string& action) {
  for (const auto& step : kSteps) {
    if (action == step.action) return step;
  }
  throw std::invalid_argument("Unknown transfer action " + action);
}

// The models write ordered JSON while the local store takes the plain type; going through text
// converts between them, at the price of the key order.
json plainOf(const nlohmann::ordered_json& value) { return json::parse(value.dump()); }

// An absent field becomes an empty string, for fields the transfer keeps as text; `valueOrNull` is
// the counterpart for ids and quantities, where absent has to stay distinct from a value.
std::string textOr(const JsonFields& fields, const char* key) {
  const json* value = fields.find(key);
  return value ? LocalDbService::textForm(*value) : std::string();
}

json valueOrNull(const JsonFields& fields, const char* key) {
  const json* value = fields.find(key);
  return value ? *value : json(nullptr);
}

// The ids of transfers with a write still waiting in the sync queue: their local copy is newer than the
// server's until it is sent.
async::Task<std::set<std::int64_t>> transfersWithQueuedWrites() {
  std::set<std::int64_t> ids;
  for (const auto& row : co_await LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()) {
    // Creations are queued as "stock_transfer" and steps as "stock_transfer_action"; both make the
    // local copy the newer one. The entity id was queued as text, and a row whose id does not read
    // as an integer is passed over.
    const std::string type = LocalDbService::toText(jsonMember(row, "entity_type"));
    if (type != "stock_transfer" && type != "stock_transfer_action") continue;
    if (const auto id = json_value::integer(jsonMember(row, "entity_id"))) ids.insert(*id);
  }
  co_return ids;
}

// The quantity a receipt takes in: the dispatched one, or the requested one when none is recorded.
double receivedQuantity(const StockTransferItem& line) { return line.quantityDispatched.value_or(line.quantityRequested); }

// "Dispatch", "Receive": a step's action as its words begin.
std::string capitalisedStep(std::string text) {
  // `toupper` is defined for unsigned char values and EOF; a negative char passed without the cast
  // would be undefined behaviour.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// What a queued transfer or step does, as its sync issue shows it: "Move 4 Tea, 2 Salt from Main to
// Annex", "Dispatch TR-10: 4 Tea from Main to Annex". The lines' requested quantities, or `quantities`.
async::Task<std::string> transferInWords(LocalDbService& local, std::string head, const char* separator, const StockTransfer& transfer,
                                         std::optional<std::vector<double>> quantities) {
  // `local` and `transfer` are held by reference across the waits below, so the caller must keep
  // them alive until this task has finished; the head and the quantities are owned here.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < transfer.items.size(); ++i) {
    const StockTransferItem& item = transfer.items[i];
    json line{{"product_name", item.productName}};
    // An id of zero or less is left out, and the name lookup then has the line's own product name
    // to go by.
    if (item.productId > 0) line["product"] = item.productId;
    const std::optional<std::int64_t> warehouse =
        transfer.sourceWarehouseId > 0 ? std::optional<std::int64_t>(transfer.sourceWarehouseId) : std::nullopt;
    const std::string name = co_await stock_words::productName(local, line, warehouse);
    // Quantities are matched to lines by position, so the caller passes one for each line in the
    // same order; a line past the end of the vector shows its requested quantity.
    const double quantity = quantities && i < quantities->size() ? (*quantities)[i] : item.quantityRequested;
    lines.push_back(stock_words::quantityOf(quantity, name));
  }
  const std::string what = stock_words::joined({stock_words::joined(lines, ", "),
                                                stock_words::places(transfer.sourceWarehouseName, transfer.destinationWarehouseName)},
                                               " ");
  co_return stock_words::joined({std::move(head), what}, separator);
}

}  // namespace

// Finds the step that leaves the given status: "approved" gives "dispatch". "received" ends the
// chain and, like an unknown status, gives nothing.
std::optional<std::string> WarehouseRepository::nextTransferAction(std::string_view status) {
  for (const auto& step : kSteps) {
    if (status == step.from) return std::string(step.action);
  }
  return std::nullopt;
}

// ---- list ----

async::Task<std::vector<StockTransfer>> WarehouseRepository::getCachedStockTransfers() {
  std::vector<StockTransfer> transfers;
  for (const auto& map : co_await localDb.area<LocalStock>().getStockTransferModels()) {
    // Stops at the list size, keeping the first rows in the order the store returns them.
    if (transfers.size() == kTransferListSize) break;
    transfers.push_back(StockTransfer::fromJson(map));
  }
  co_return transfers;
}

async::Task<std::vector<StockTransfer>> WarehouseRepository::getStockTransfers() {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A coroutine cannot wait inside a catch block, so the failure is carried out of it and handled
  // below, where the cache can be read.
  std::exception_ptr failure;
  try {
    // Taken before the request goes out, so transfer writes made while the answer is on its way
    // come after this mark. The prune receives it together with the listed ids.
    const std::uint64_t fetchedFrom = localDb.area<LocalStock>().transferWriteMark();
    ApiCall call;
    call.queryParameters = json{{"page", 1}, {"page_size", kTransferListSize}};
    const ApiResponse answer = co_await apiService.get(kTransfersPath, std::move(call));
    const json body = plainBody(answer.data);
    if (answer.status != 200 || !body.is_object()) throw std::runtime_error("Failed to load stock transfers");
    const json* results = JsonFields(body).find("results");
    std::vector<StockTransfer> server;
    if (results && results->is_array()) {
      for (const auto& entry : *results) {
        if (entry.is_object()) server.push_back(StockTransfer::fromJson(entry));
      }
    }
    // The business changed during the request: the answer still goes to the caller, but it is
    // neither merged with local rows nor stored.
    if (!scope.isCurrent()) co_return server;
    const std::set<std::int64_t> queued = co_await transfersWithQueuedWrites();
    std::vector<StockTransfer> local = co_await getCachedStockTransfers();
    // Starts from the queued ids so that the prune spares transfers the server does not list yet,
    // such as one created offline under a negative id.
    std::set<std::int64_t> listed = queued;
    for (const auto& transfer : server) listed.insert(transfer.id);
    std::vector<json> stored;
    std::vector<StockTransfer> transfers;
    // Transfers made on this device wait for their creation to be sent: they lead the list.
    for (const auto& transfer : local) {
      if (transfer.id < 0) transfers.push_back(transfer);
    }
    // A transfer with a queued write keeps its local copy in the list, and the server's copy is
    // not stored over it. If transfer 10 was dispatched offline, the server still says "approved"
    // while the list goes on showing "in_transit". Without a local copy at hand, the server's is
    // used.
    for (auto& transfer : server) {
      if (queued.contains(transfer.id)) {
        const auto mine = std::find_if(local.begin(), local.end(), [&](const auto& t) { return t.id == transfer.id; });
        if (mine != local.end()) {
          transfers.push_back(*mine);
          continue;
        }
      }
      // The JSON is made before the next line moves the transfer away.
      stored.push_back(plainOf(transfer.toJson()));
      transfers.push_back(std::move(transfer));
    }
    co_await localDb.area<LocalStock>().insertStockTransferModels(std::move(stored));
    // The first page holds every transfer: those the server no longer has leave the device.
    if (results && wholeList(body, *results) && scope.isCurrent()) {
      co_await localDb.area<LocalStock>().pruneStockTransfersNotIn(std::move(listed), fetchedFrom);
    }
    co_return transfers;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  // Every failure falls back to the cached list, an unexpected status or body as much as a lost
  // connection. The caller sees the error only when the cache has nothing to show.
  auto local = co_await getCachedStockTransfers();
  if (!local.empty()) co_return local;
  rethrowTyped(failure);
}

// ---- create ----

async::Task<json> WarehouseRepository::createStockTransfer(json payload, std::string key) {
  // Temporary ids are negative, and the other methods tell a transfer the server does not know yet
  // by `id < 0`. The id is taken up front because the default key derives from it.
  const std::int64_t localId = TemporaryIds::instance().next();
  // One key serves the direct attempt and the queued row alike, so a creation sent twice can be
  // recognised as the same one.
  if (key.empty()) key = createKey("stock_transfer", -localId);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A product or warehouse made on this device goes as the server's once its create was accepted; until
  // then the transfer waits behind that create in the queue.
  OfflineWrites::ServerIds ids = co_await OfflineWrites::instance().serverIdsIn(std::move(payload));
  payload = std::move(ids.body);
  // An unsaved reference queues the transfer even when online, since the server could not resolve
  // an id that exists on this device alone.
  if (ids.unsaved || !co_await isOnline()) co_return co_await queueOfflineTransfer(scope, std::move(payload), localId, key);
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await sendJson(apiService, net::Method::post, kTransfersPath, payload, key);
    const json body = plainBody(answer.data);
    if (answer.status != 201 || !body.is_object()) throw std::runtime_error("Failed to create stock transfer");
    // The created transfer is cached only while its business is still current; the caller gets the
    // server's answer either way.
    if (scope.isCurrent()) {
      std::vector<json> stored{plainOf(StockTransfer::fromJson(body).toJson())};
      co_await localDb.area<LocalStock>().insertStockTransferModels(std::move(stored));
    }
    co_return body;
  } catch (...) {
    failure = std::current_exception();
  }
  // The payload was sent without being moved from, so it is still whole here and goes into the
  // queue under the key of the failed attempt.
  if (isOfflineFailure(failure)) co_return co_await queueOfflineTransfer(scope, std::move(payload), localId, key);
  rethrowTyped(failure);
}

async::Task<json> WarehouseRepository::queueOfflineTransfer(const BusinessScope& scope, json payload, std::int64_t localId,
                                                            std::string key) {
  // A payload that is not an object becomes an empty one, so the field reads below find nothing
  // instead of failing.
  if (!payload.is_object()) payload = json::object();
  const JsonFields fields(payload);
  // The positive form of the temporary id, from which the transfer number and the line ids are
  // built.
  const std::int64_t stamp = -localId;
  const std::string now = formatLocalDateTime(wallClockNow());
  json transfer = json::object();
  transfer["id"] = localId;
  // A placeholder number: local id -5000123 gives stamp 5000123 and "OFFLINE-5000".
  transfer["transfer_number"] = "OFFLINE-" + std::to_string(stamp / 1000);
  // The payload names its fields as the request does, "source_warehouse_id", while the cached
  // transfer uses the names of an answer, "source_warehouse". The mapping here and in the lines
  // lets `StockTransfer::fromJson` read both origins alike.
  transfer["source_warehouse"] = valueOrNull(fields, "source_warehouse_id");
  transfer["source_warehouse_name"] = textOr(fields, "source_warehouse_name");
  transfer["destination_warehouse"] = valueOrNull(fields, "destination_warehouse_id");
  transfer["destination_warehouse_name"] = textOr(fields, "destination_warehouse_name");
  transfer["status"] = "draft";
  transfer["notes"] = textOr(fields, "notes");
  transfer["reference"] = "Waiting to sync";
  if (const json* expected = fields.find("expected_date")) transfer["expected_date"] = *expected;
  transfer["created_at"] = transfer["updated_at"] = now;
  json items = json::array();
  const json& lines = fields.value("items");
  std::int64_t index = 0;
  // A missing or malformed list gives a transfer without lines, and entries that are not objects
  // are skipped without using up an index.
  for (const auto& line : lines.is_array() ? lines : json::array()) {
    if (!line.is_object()) continue;
    const JsonFields item(line);
    const json* factor = item.find("conversion_factor");
    // Line ids stay negative and do not meet those of the next stamp for up to 100 lines: stamp
    // 5000123 gives -500012300, -500012301 and so on. A line without a conversion factor gets 1.
    items.push_back({
        {"id", -(stamp * 100) - index++},
        {"transfer", localId},
        {"product", valueOrNull(item, "product_id")},
        {"product_name", textOr(item, "product_name")},
        {"product_sku", textOr(item, "product_sku")},
        {"variant", valueOrNull(item, "variant_id")},
        {"source_unit", valueOrNull(item, "source_unit_id")},
        {"source_unit_name", valueOrNull(item, "source_unit_name")},
        {"destination_unit", valueOrNull(item, "destination_unit_id")},
        {"destination_unit_name", valueOrNull(item, "destination_unit_name")},
        {"source_unit_quantity", valueOrNull(item, "source_unit_quantity")},
        {"destination_unit_quantity", valueOrNull(item, "destination_unit_quantity")},
        {"conversion_factor", factor ? *factor : json(1)},
        {"quantity_requested", valueOrNull(item, "quantity_requested")},
        {"notes", textOr(item, "notes")},
    });
  }
  transfer["items"] = std::move(items);

  // The row carries the request payload, not the answer-shaped copy built above, because the
  // payload is what gets posted later. Its entity id is the local id, by which the list recognises
  // the transfer as queued.
  json row = syncQueueRow(key, "POST", kTransfersPath, payload, "stock_transfer", std::to_string(localId));
  std::vector<json> stored{plainOf(StockTransfer::fromJson(transfer).toJson())};
  // The lambda is a coroutine that captures by reference, so it and the captured locals must
  // outlive its run; keeping it in a named variable and awaiting it in this frame ensures that. It
  // can run once, as it moves `stored` away.
  auto write = [this, &row, &stored, &transfer]() -> async::Task<void> {
    // Read in the write's business, with the write.
    const StockTransfer made = StockTransfer::fromJson(transfer);
    stock_words::put(row, co_await transferInWords(localDb, "Move", " ", made, std::nullopt));
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(row, false);
    co_await localDb.area<LocalStock>().insertStockTransferModels(std::move(stored));
  };
  co_await localDb.writeInScope(scope, write);
  // Set after the write has succeeded and just for the caller; the cached copy was built earlier
  // and does not carry the flag.
  transfer["pending_sync"] = true;
  co_return transfer;
}

// ---- the steps of a transfer ----

// The action's coroutine owns its arguments from the call on, so these hand its task on as it is.
async::Task<json> WarehouseRepository::submitStockTransfer(std::int64_t id) { return transferAction(id, "submit", nullptr); }

async::Task<json> WarehouseRepository::approveStockTransfer(std::int64_t id, std::int64_t approvedById) {
  return transferAction(id, "approve", json{{"approved_by_id", approvedById}});
}

async::Task<json> WarehouseRepository::dispatchStockTransfer(std::int64_t id) { return transferAction(id, "dispatch", nullptr); }

async::Task<json> WarehouseRepository::receiveStockTransfer(std::int64_t id, std::int64_t receivedById) {
  return transferAction(id, "receive", json{{"received_by_id", receivedById}});
}

// Runs one step: online it posts the step and then reads the transfer and the stock it moved
// again; otherwise it hands the step to `queueOfflineTransferAction`. Both ways use the same key.
async::Task<json> WarehouseRepository::transferAction(std::int64_t id, std::string action, json body) {
  const TransferStep& step = stepOf(action);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::string path = recordPath(kTransfersPath, id) + action + "/";
  // A step is a decision: pressed again after an answer that was lost (the list still showing the step),
  // it goes under the first press's key, and the server takes it, and moves the stock, once.
  const SharedDecision decision = co_await SharedDecision::take(net::Method::post, path, body);
  const std::string key = decision.key();
  // Once queued, the queue holds the key for every replay.
  auto queue = [&]() -> async::Task<json> {
    // Moves the body away, so `queue` may run once; each call to it returns straight from the
    // method. The decision is settled after the row is stored, so a refused or failed queueing
    // leaves it unsettled here.
    json queued = co_await queueOfflineTransferAction(scope, id, action, std::move(body), key);
    decision.settle(std::exception_ptr());
    co_return queued;
  };
  // A transfer with a temporary id has no server record to post to, so its steps are queued even
  // when online.
  if (id < 0 || !co_await isOnline()) co_return co_await queue();
  std::exception_ptr failure;
  try {
    ApiCall call = keyedApiCall(key);
    RequestBody sent;
    // Copies the body instead of moving it, because a lost answer still needs it for the queue.
    // Submit and dispatch have a null body and post nothing.
    if (!body.is_null()) sent = RequestBody(body);
    ApiResponse answer;
    try {
      answer = co_await apiService.post(path, std::move(sent), std::move(call));
    } catch (...) {
      // The inner try covers the post alone, so the decision is settled by the outcome of the send
      // and not by a later failure while the answer is processed.
      decision.settle(std::current_exception());
      throw;
    }
    decision.settle(answer.status);
    if (answer.status != 200) throw std::runtime_error(step.failed);
    const json result = plainBody(answer.data);
    if (!scope.isCurrent()) co_return result;
    // Runs after each successful step, so the cache takes the server's new status. Its result also
    // names the products and warehouses whose stock is read again: the source after a dispatch,
    // the destination after a receipt.
    const auto transfer = co_await refreshCachedTransfer(id);
    if (action == "dispatch") co_await refreshStockCacheForTransfer(transfer, true, false);
    if (action == "receive") co_await refreshStockCacheForTransfer(transfer, false, true);
    co_return result;
  } catch (...) {
    failure = std::current_exception();
  }
  // An attempt whose answer never came may have been carried out: it is queued under its key, which the
  // server knows it by. One that never reached the server is reported.
  if (isOfflineFailure(failure) && mayHaveReachedServer(failure)) co_return co_await queue();
  rethrowTyped(failure);
}

// Does on the device what the server would do for the step. Checks and lookups come first and
// write nothing; the stock moves, the queue row and the advanced transfer are then written
// together.
async::Task<json> WarehouseRepository::queueOfflineTransferAction(const BusinessScope& scope, std::int64_t id,
                                                                  const std::string& action, json body, std::string key) {
  const TransferStep& step = stepOf(action);
  const std::optional<StockTransfer> cached = co_await cachedTransfer(id);
  if (!cached) throw std::runtime_error(kTransferNotCached);
  // The cached status decides, and an earlier queued step has already advanced it. An offline
  // draft can therefore be submitted, approved and dispatched in turn, but not dispatched straight
  // away.
  if (cached->status != step.from) throw std::runtime_error(step.refused);
  const StockTransfer& transfer = *cached;
  const std::string reference = std::to_string(id);

  struct Move {
    // Points into `cached`, which must stay alive and unchanged until the write has finished.
    const StockTransferItem* line;
    // Signed: negative takes stock out of the source, positive brings it into the destination.
    double quantity;
    // Filled for receipts alone; a dispatch leaves it empty.
    std::optional<json> countingUnit;
  };
  std::vector<Move> moves;
  if (action == "dispatch") {
    for (const auto& line : transfer.items) moves.push_back({&line, -line.quantityRequested, std::nullopt});
  } else if (action == "receive") {
    for (const auto& line : transfer.items) {
      const double quantity = receivedQuantity(line);
      // A line with nothing to take in moves no stock, though its received quantity is still
      // recorded below.
      if (quantity <= 0) continue;
      std::optional<json> countingUnit = co_await countingUnitFor(line);
      moves.push_back({&line, quantity, std::move(countingUnit)});
    }
  }

  const Timestamp at = wallClockNow();
  const std::string now = formatLocalDateTime(at);
  // The changes go into a copy, since the write still reads the transfer as it was for its wording
  // and its moves.
  json advanced = plainOf(transfer.toJson());
  advanced["status"] = step.status;
  advanced["updated_at"] = now;
  if (action == "dispatch" || action == "receive") {
    advanced[action == "dispatch" ? "dispatched_at" : "received_at"] = now;
    json& items = advanced["items"];
    // The JSON items come from the same transfer, so positions match its lines. A line of 4
    // requested leaves as -4 with 4 recorded as dispatched; its receipt then takes in that 4 and
    // records it as received.
    for (std::size_t i = 0; i < items.size() && i < transfer.items.size(); ++i) {
      const StockTransferItem& line = transfer.items[i];
      if (action == "dispatch") items[i]["quantity_dispatched"] = line.quantityRequested;
      else items[i]["quantity_received"] = receivedQuantity(line);
    }
  }
  std::vector<json> stored{plainOf(StockTransfer::fromJson(advanced).toJson())};
  // A step without a body is queued with an empty object. The reference is the transfer's id as
  // text, shared by the queue row and the stock moves.
  json row = syncQueueRow(std::move(key), "POST", recordPath(kTransfersPath, id) + action + "/",
                          body.is_null() ? json::object() : std::move(body), "stock_transfer_action", reference);

  auto write = [this, &moves, &transfer, &action, &reference, &row, &stored]() -> async::Task<void> {
    const std::string step = transfer.transferNumber.empty() ? capitalisedStep(action) : capitalisedStep(action) + " " + transfer.transferNumber;
    std::optional<std::vector<double>> received;
    // A receipt is worded with the quantities it takes in; a dispatch passes none, and the
    // requested quantities shown are the ones it moves.
    if (action == "receive") {
      received.emplace();
      for (const auto& line : transfer.items) received->push_back(receivedQuantity(line));
    }
    stock_words::put(row, co_await transferInWords(localDb, step, ": ", transfer, std::move(received)));
    const bool out = action == "dispatch";
    for (const auto& move : moves) {
      LocalStockMoveOptions options;
      options.countingUnit = move.countingUnit;
      options.variantId = move.line->variantId;
      std::string type = out ? "transfer_out" : "transfer_in";
      std::string reason = out ? "Transfer to " + transfer.destinationWarehouseName : "Transfer from " + transfer.sourceWarehouseName;
      std::string referenceId = reference;
      // The warehouse follows the direction of the move and has to agree with the sign of the
      // quantity: the source for a negative one, the destination for a positive one.
      const std::int64_t warehouse = out ? transfer.sourceWarehouseId : transfer.destinationWarehouseId;
      co_await localDb.area<LocalStock>().applyLocalTransferStock(std::move(type), move.line->productId, std::move(reason),
                                                                  std::move(referenceId), warehouse, move.quantity,
                                                                  std::move(options));
    }
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(row, false);
    co_await localDb.area<LocalStock>().insertStockTransferModels(std::move(stored));
  };
  co_await localDb.writeInScope(scope, write);
  // A short answer with the new status, not the whole transfer; `pending_sync` tells the caller
  // the server has not confirmed it.
  co_return json{{"status", step.status}, {"pending_sync", true}};
}

async::Task<std::optional<StockTransfer>> WarehouseRepository::cachedTransfer(std::int64_t id) {
  // Searches all stored transfers, not the capped list, so a step also works on one beyond the
  // first 100.
  for (const auto& map : co_await localDb.area<LocalStock>().getStockTransferModels()) {
    if (LocalDbService::toInt(jsonMember(map, "id")) == id) co_return StockTransfer::fromJson(map);
  }
  co_return std::nullopt;
}

// Prefers the server's copy and stores it. On a failed read or an unexpected answer it logs or
// passes over the matter and returns the cached copy, because the step itself has already
// succeeded.
async::Task<std::optional<StockTransfer>> WarehouseRepository::refreshCachedTransfer(std::int64_t id) {
  try {
    const ApiResponse answer = co_await apiService.get(recordPath(kTransfersPath, id));
    const json body = plainBody(answer.data);
    if (answer.status == 200 && body.is_object()) {
      StockTransfer transfer = StockTransfer::fromJson(body);
      std::vector<json> stored{plainOf(transfer.toJson())};
      co_await localDb.area<LocalStock>().insertStockTransferModels(std::move(stored));
      co_return transfer;
    }
  } catch (const std::exception& failure) {
    async::logDebug("The transfer was not read again: {}", failure.what());
  }
  co_return co_await cachedTransfer(id);
}

async::Task<void> WarehouseRepository::refreshStockCacheForTransfer(const std::optional<StockTransfer>& transfer, bool source,
                                                                    bool destination) {
  if (!transfer) co_return;
  // A set, so a product on several lines is read once: three lines with two products and one
  // warehouse make two requests.
  std::set<std::int64_t> products;
  for (const auto& line : transfer->items) products.insert(line.productId);
  std::vector<std::int64_t> warehouses;
  if (source) warehouses.push_back(transfer->sourceWarehouseId);
  if (destination) warehouses.push_back(transfer->destinationWarehouseId);
  for (const std::int64_t product : products) {
    for (const std::int64_t warehouse : warehouses) {
      // Caught inside the loop, so one failed read does not keep the remaining products from being
      // refreshed.
      try {
        if (co_await isOnline()) co_await getStockItems(kTransferStockPageSize, 1, product, warehouse);
      } catch (const std::exception& failure) {
        async::logDebug("Stock of a transferred product was not refreshed: {}", failure.what());
      }
    }
  }
}

// Has three outcomes: nothing when the line names no usable destination unit, an empty object when
// that unit is the product's own or equals it one to one, and otherwise a description of the unit
// with its factor.
async::Task<std::optional<json>> WarehouseRepository::countingUnitFor(const StockTransferItem& line) {
  if (!line.destinationUnitId) co_return std::nullopt;
  // Also keeps the division below from dividing by zero.
  if (!line.destinationUnitQuantity || *line.destinationUnitQuantity <= 0) co_return std::nullopt;
  // How many requested units make one destination unit: 24 requested as 2 cartons gives 12, while
  // 24 as 24 gives 1 and returns the empty object.
  const double factor = line.quantityRequested / *line.destinationUnitQuantity;
  if (std::abs(factor - 1) <= kUnitFactorTolerance) co_return json::object();
  bool isPack = true;  // a product the device cannot read counts in packs
  try {
    if (const auto product = co_await localDb.area<LocalCatalogue>().getProduct(line.productId)) {
      const PackProduct packs = PackProduct::fromJson(*product);
      // The product's own unit needs no description, even when the quantities give a factor other
      // than 1.
      if (packs.unitDetails && packs.unitDetails->id == line.destinationUnitId) co_return json::object();
      // A unit found among the product's packs is marked as packaging, and one that is not as a
      // plain quantity unit. If the product is missing or reading it throws, the starting value
      // stands.
      isPack = PackUnits::packFor(packs, line.destinationUnitId).has_value();
    }
  } catch (const std::exception& failure) {
    async::logDebug("The product of a received line was not read: {}", failure.what());
  }
  co_return json{{"id", *line.destinationUnitId},
                 {"name", line.destinationUnitName.value_or("")},
                 {"symbol", line.destinationUnitCode.value_or("")},
                 {"category", isPack ? "packaging" : "quantity"},
                 {"factor", factor},
                 {"is_pack", isPack}};
}
