// The stock operations in the sync service: when a queued adjustment reason, stock adjustment, stock
// transfer or stock-take count is accepted, the local copy takes the server's record, and a record made
// under a temporary id gives way to the server's, its id rewritten in the writes still waiting. An accepted
// adjustment or transfer step moved the device's stock when it was queued, maybe after the server had
// carried it out (its answer lost): the server's copies of the products and lines it moved are read back
// over the device's (stock_read_back.hpp).

#include <regex>

#include <glib.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/local/local_rows.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/stock_read_back.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_registry.hpp"

namespace {

using json = nlohmann::json;

json bodyOf(const AcceptedWrite& write) { return json::parse(write.answer.data.dump(), nullptr, false); }

// The integer of a value's text form; none when it is not one.
std::optional<std::int64_t> integerText(const json& value) {
  if (value.is_null()) return std::nullopt;
  return json_value::integer(json(LocalDbService::textForm(value)));
}

std::optional<std::int64_t> temporaryIdOf(const AcceptedWrite& write) {
  if (!write.entityId) return std::nullopt;
  return integerText(json(*write.entityId));
}

// The server's id of the answer's record, when the write was queued under a different temporary id.
std::optional<std::int64_t> replacedId(const AcceptedWrite& write, const json& body) {
  const auto temporaryId = temporaryIdOf(write);
  if (!temporaryId || *temporaryId >= 0 || !body.is_object()) return std::nullopt;
  const auto serverId = integerText(jsonMember(body, "id"));
  if (!serverId || *serverId == *temporaryId) return std::nullopt;
  return serverId;
}

// A record made under a temporary id takes the server's from the answer: a create answered with no record
// stays queued under its key, before anything is stored.
void requireCreatedRecord(const AcceptedWrite& write, const json& body) {
  const auto temporaryId = temporaryIdOf(write);
  if (temporaryId && *temporaryId < 0) requireAnsweredRecordId(body);
}

// When the answer's record stands for one made under a temporary id: the local copy under that id goes and
// the waiting writes take the server's id.
async::Task<void> replaceTemporaryRecord(const AcceptedWrite& write, const json& body,
                                         std::function<async::Task<void>(std::int64_t)> deleteLocal) {
  const auto serverId = replacedId(write, body);
  if (!serverId) co_return;
  const std::int64_t temporaryId = *temporaryIdOf(write);
  co_await deleteLocal(temporaryId);
  co_await LocalDbService::instance().area<LocalSyncQueue>().rewritePendingSyncEntityReferences(*serverId, std::to_string(temporaryId));
}

async::Task<void> adjustmentReasonAccepted(AcceptedWrite write) {
  if (write.method == "DELETE") co_return;
  const json body = bodyOf(write);
  requireCreatedRecord(write, body);
  auto& local = LocalDbService::instance();
  if (body.is_object()) {
    std::vector<json> reasons{body};
    co_await local.area<LocalStock>().insertAdjustmentReasons(std::move(reasons));
  }
  auto remove = [&local](std::int64_t id) { return local.area<LocalStock>().deleteAdjustmentReasonLocal(id); };
  co_await replaceTemporaryRecord(write, body, remove);
}

// The products and warehouse of the answer's lines, else of the lines sent.
StockReadBack movedStock(const AcceptedWrite& write, const json& body) {
  StockReadBack what = StockReadBack::ofItems(body, "warehouse", "warehouse_id");
  if (what.empty()) what = StockReadBack::ofItems(write.data, "warehouse", "warehouse_id");
  return what;
}

async::Task<void> stockAdjustmentAccepted(AcceptedWrite write) {
  const json body = bodyOf(write);
  requireCreatedRecord(write, body);
  auto& local = LocalDbService::instance();
  if (body.is_object()) co_await local.area<LocalStock>().insertStockAdjustmentMap(body);
  auto remove = [&local](std::int64_t id) { return local.area<LocalStock>().deleteStockAdjustment(id); };
  co_await replaceTemporaryRecord(write, body, remove);
  if (!replay::mayWrite(write)) co_return;
  co_await stock_read_back::readBackAfterReplay(movedStock(write, body));
}

async::Task<void> stockTransferAccepted(AcceptedWrite write) {
  const json body = bodyOf(write);
  requireCreatedRecord(write, body);
  auto& local = LocalDbService::instance();
  if (body.is_object()) {
    // The server's copy is a convenience here: the transfer list reloads it on its next download.
    try {
      std::vector<json> transfers{body};
      co_await local.area<LocalStock>().insertStockTransferModels(std::move(transfers));
    } catch (const std::exception& failure) {
      g_debug("The accepted stock transfer was not cached: %s", failure.what());
    }
  }
  auto remove = [&local](std::int64_t id) { return local.area<LocalStock>().deleteStockTransferLocal(id); };
  co_await replaceTemporaryRecord(write, body, remove);
}

// The products of a transfer's lines in the warehouse a step moved: the source's at dispatch, the
// destination's at receipt.
StockReadBack transferStock(const json& transfer, bool dispatch) {
  if (dispatch) return StockReadBack::ofItems(transfer, "source_warehouse", "source_warehouse_id");
  return StockReadBack::ofItems(transfer, "destination_warehouse", "destination_warehouse_id");
}

// A dispatch or a receipt of a transfer: its lines are the answer's, else the device's copy of the
// transfer (the step's body carries none).
async::Task<void> stockTransferStepAccepted(AcceptedWrite write) {
  const bool dispatch = write.path.find("/dispatch/") != std::string::npos;
  if (!dispatch && write.path.find("/receive/") == std::string::npos) co_return;
  if (!replay::mayWrite(write)) co_return;
  StockReadBack what = transferStock(bodyOf(write), dispatch);
  const auto id = temporaryIdOf(write);
  if (what.empty() && id) {
    for (const auto& transfer : co_await LocalDbService::instance().area<LocalStock>().getStockTransferModels()) {
      if (LocalDbService::toInt(jsonMember(transfer, "id")) == id) what = transferStock(transfer, dispatch);
    }
  }
  co_await stock_read_back::readBackAfterReplay(std::move(what));
}

std::optional<std::int64_t> stockTakeIdFromRecordCountPath(const std::string& path) {
  static const std::regex pattern(R"(/stock-takes/(\d+)/record_count/)");
  std::smatch match;
  if (!std::regex_search(path, match, pattern)) return std::nullopt;
  return json_value::integer(json(match[1].str()));
}

async::Task<void> stockTakeCountAccepted(AcceptedWrite write) {
  json body = bodyOf(write);
  if (!body.is_object()) body = json::object();
  const json data = write.data.is_object() ? write.data : json::object();
  const JsonFields answer(body);
  const JsonFields sent(data);

  const json* takeValue = answer.findFirst({"stock_take", "stock_take_id"});
  std::optional<std::int64_t> stockTakeId = takeValue ? LocalDbService::toInt(*takeValue) : std::nullopt;
  if (!stockTakeId) stockTakeId = stockTakeIdFromRecordCountPath(write.answer.path);
  std::optional<std::int64_t> itemId = LocalDbService::toInt(answer.value("id"));
  if (!itemId) itemId = LocalDbService::toInt(sent.value("item_id"));
  std::optional<double> counted = json_value::number(answer.value("counted_quantity"));
  if (!counted) counted = json_value::number(sent.value("counted_quantity"));
  if (!stockTakeId || !itemId || !counted) co_return;

  std::optional<std::string> notes;
  if (const json* value = answer.find("notes"); value && !value->is_null()) notes = LocalDbService::textForm(*value);
  else if (const json* sentNotes = sent.find("notes"); sentNotes && !sentNotes->is_null()) notes = LocalDbService::textForm(*sentNotes);
  co_await LocalDbService::instance().area<LocalStock>().updateStockTakeCountMap(*itemId, std::move(notes), *stockTakeId, *counted);
}

// An adjustment given up before the server took it (refused, then discarded): its copy on the device goes,
// and the stock it moved on the device is read back from the server, which never held the change. Offline,
// the figures are left to the next download.
async::Task<void> stockAdjustmentDiscarded(DiscardedWrite write) {
  if (write.entityId) {
    const auto id = integerText(json(*write.entityId));
    if (id && *id < 0) co_await LocalDbService::instance().area<LocalStock>().deleteStockAdjustment(*id);
  }
  co_await stock_read_back::readBackAfterReplay(StockReadBack::ofItems(write.data, "warehouse", "warehouse_id"));
}

const ReplayHandlerRegistration kAdjustmentReasonReplay{"adjustment_reason", adjustmentReasonAccepted};
const ReplayHandlerRegistration kStockAdjustmentReplay{"stock_adjustment", stockAdjustmentAccepted};
const ReplayHandlerRegistration kStockTransferReplay{"stock_transfer", stockTransferAccepted};
const ReplayHandlerRegistration kStockTransferStepReplay{"stock_transfer_action", stockTransferStepAccepted};
const ReplayHandlerRegistration kStockTakeCountReplay{"stock_take_count", stockTakeCountAccepted};
const DiscardHandlerRegistration kStockAdjustmentDiscard{"stock_adjustment", stockAdjustmentDiscarded};

}  // namespace
