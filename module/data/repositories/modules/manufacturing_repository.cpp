/*
 * Turns each factory call into a request below `kBasePath` and its answer into typed records.
 * Reads go through `getObject` or `getRows`. Work order writes meet in `_order` (POST with a JSON
 * body) or `_bare` (no body), and both end in `_written`, which picks the record to return;
 * `saveSettings` has its own PATCH and its own second read. The request lambdas capture `this`, so
 * the repository must outlive every task it hands out.
 */
#include "data/repositories/modules/manufacturing_repository.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

std::string factoryPath(const std::string& tail) { return std::string(ManufacturingRepository::kBasePath) + tail; }

// Adds the slashes on both sides of `action`, so callers pass it without them, though it may hold
// some inside: (7) gives "/api/production/work-orders/7/", and (7, "stages/3/done") gives
// "/api/production/work-orders/7/stages/3/done/".
std::string workOrderPath(std::int64_t orderId, const char* action = nullptr) {
  std::string path = factoryPath("/work-orders/" + std::to_string(orderId) + "/");
  if (action) path += std::string(action) + "/";
  return path;
}

// Keeps the order of the rows, one record per row; no rows give an empty vector.
template <typename Record>
std::vector<Record> factoryRecords(const std::vector<json>& rows) {
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.push_back(Record::fromJson(row));
  return records;
}

}  // namespace

// Without an id there is nothing to read again, so the record must come out of the answer through
// `createdBody`. With one, `workOrder` is handed over as the second read, to be used when the
// answer holds no record.
async::Task<WorkOrder> ManufacturingRepository::_written(std::optional<std::int64_t> orderId, ApiResponse answer) {
  if (!orderId) co_return WorkOrder::fromJson(createdBody(json(answer.data), answer.status));
  auto readAgain = [this, id = *orderId]() -> async::Task<WorkOrder> { co_return co_await workOrder(id); };
  co_return co_await recordOrReadAgain<WorkOrder>(json(answer.data), readAgain, answer.status);
}

// Not a coroutine itself: it returns the task that `callRethrowingTyped` makes, and its parameters
// are gone by the time that task resumes. They are therefore moved into the lambda; capturing them
// by reference would leave them dangling.
async::Task<WorkOrder> ManufacturingRepository::_order(std::optional<std::int64_t> orderId, std::string path, json body,
                                                       std::optional<std::string> idempotencyKey) {
  return callRethrowingTyped(*this, [this, orderId, path = std::move(path), body = std::move(body),
                key = std::move(idempotencyKey)]() -> async::Task<WorkOrder> {
    ApiResponse answer = co_await sendWrite(apiService, net::Method::post, path, body, key);
    co_return co_await _written(orderId, std::move(answer));
  });
}

// Passes `std::nullopt` where `_order` passes the caller's key, and hands `checkRecordOrNone` to
// `sendChecked` to judge the answer.
async::Task<WorkOrder> ManufacturingRepository::_bare(std::int64_t orderId, net::Method method, std::string path) {
  return callRethrowingTyped(*this, [this, orderId, method, path = std::move(path)]() -> async::Task<WorkOrder> {
    ApiResponse answer = co_await sendChecked(apiService, method, path, RequestBody(), std::nullopt, checkRecordOrNone);
    co_return co_await _written(orderId, std::move(answer));
  });
}

// ---- reads ----

async::Task<FactoryOverview> ManufacturingRepository::overview() {
  return callRethrowingTyped(*this, [this]() -> async::Task<FactoryOverview> {
    co_return FactoryOverview::fromJson(co_await getObject(apiService, factoryPath("/manufacturing/overview/")));
  });
}

async::Task<MaterialPlan> ManufacturingRepository::plan() {
  return callRethrowingTyped(*this, [this]() -> async::Task<MaterialPlan> {
    co_return MaterialPlan::fromJson(co_await getObject(apiService, factoryPath("/manufacturing/plan/")));
  });
}

// Also the second read of `saveSettings`, so a change here reaches the save too.
async::Task<FactorySettings> ManufacturingRepository::settings() {
  return callRethrowingTyped(*this, [this]() -> async::Task<FactorySettings> {
    co_return FactorySettings::fromJson(co_await getObject(apiService, factoryPath("/manufacturing/settings/")));
  });
}

async::Task<std::vector<Worker>> ManufacturingRepository::workers() {
  return callRethrowingTyped(*this, [this]() -> async::Task<std::vector<Worker>> {
    co_return factoryRecords<Worker>(co_await getRows(apiService, factoryPath("/manufacturing/workers/")));
  });
}

async::Task<std::vector<WorkOrder>> ManufacturingRepository::workOrders(std::string status) {
  // The status is always part of the query: an empty string is sent as an empty value, not left
  // out.
  json query{{"status", std::move(status)}};
  return callRethrowingTyped(*this, [this, query = std::move(query)]() -> async::Task<std::vector<WorkOrder>> {
    co_return factoryRecords<WorkOrder>(co_await getRows(apiService, factoryPath("/work-orders/"), query));
  });
}

// Also the read `_written` falls back on, so its path and parsing matter to every write on an
// existing order.
async::Task<WorkOrder> ManufacturingRepository::workOrder(std::int64_t orderId) {
  return callRethrowingTyped(*this, [this, orderId]() -> async::Task<WorkOrder> {
    co_return WorkOrder::fromJson(co_await getObject(apiService, workOrderPath(orderId)));
  });
}

// ---- writes ----

async::Task<FactorySettings> ManufacturingRepository::saveSettings(json body) {
  return callRethrowingTyped(*this, [this, body = std::move(body)]() -> async::Task<FactorySettings> {
    // `body` is sent without being moved from, because `settingsOrReadAgain` needs it again beside
    // the answer.
    const ApiResponse answer =
        co_await sendWrite(apiService, net::Method::patch, factoryPath("/manufacturing/settings/"), body);
    auto readAgain = [this]() -> async::Task<FactorySettings> { co_return co_await settings(); };
    co_return co_await settingsOrReadAgain(answer, body, readAgain);
  });
}

async::Task<WorkOrder> ManufacturingRepository::createWorkOrder(std::int64_t recipeId, double quantity,
                                                                std::optional<Date> dueDate, std::string priority,
                                                                std::string notes, std::string idempotencyKey) {
  json body{{"recipe", recipeId}, {"quantity", numberText(quantity)}};
  if (dueDate) body["due_date"] = formatIsoDate(*dueDate);
  body["priority"] = std::move(priority);
  body["notes"] = std::move(notes);
  // No order id yet, which sends `_written` down its branch for a new record.
  return _order(std::nullopt, factoryPath("/work-orders/"), std::move(body), std::move(idempotencyKey));
}

async::Task<WorkOrder> ManufacturingRepository::finish(std::int64_t orderId,
                                                       std::vector<std::pair<std::int64_t, double>> inputs,
                                                       std::string notes, double good, double rejected,
                                                       std::string idempotencyKey) {
  // Starts as an array so that a finish without inputs sends "inputs": [] and not null.
  json lines = json::array();
  for (const auto& [product, quantity] : inputs) {
    lines.push_back({{"product", product}, {"quantity", numberText(quantity)}});
  }
  // For example, 48 good, 2 rejected and 2.5 of product 7 go as "good": "48.0", "rejected": "2.0",
  // "inputs": [{"product": 7, "quantity": "2.5"}]. The sums are not compared with each other here.
  json body{{"good", numberText(good)}, {"rejected", numberText(rejected)}, {"inputs", std::move(lines)}};
  if (!notes.empty()) body["notes"] = std::move(notes);
  return _order(orderId, workOrderPath(orderId, "finish"), std::move(body), std::move(idempotencyKey));
}

// Static and free of requests, so a body can be built without sending it. "worker_name" goes even
// when empty, while the optional fields are left out and never sent as null: 2 hours at rate 150
// on stage 3 for "Asha" without a staff id give {"worker_name": "Asha", "hours": "2.0", "rate":
// "150.00", "stage": 3}.
nlohmann::ordered_json ManufacturingRepository::labourBody(double hours, std::optional<double> rate,
                                                           std::optional<std::int64_t> staff,
                                                           std::optional<std::int64_t> stage,
                                                           const std::string& workerName) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (staff) body["staff"] = *staff;
  body["worker_name"] = workerName;
  body["hours"] = numberText(hours);
  if (rate) body["rate"] = twoDecimalText(*rate);
  if (stage) body["stage"] = *stage;
  return body;
}

async::Task<WorkOrder> ManufacturingRepository::logLabour(std::int64_t orderId, double hours, std::optional<double> rate,
                                                          std::optional<std::int64_t> staff,
                                                          std::optional<std::int64_t> stage, std::string workerName,
                                                          std::string idempotencyKey) {
  json body(labourBody(hours, rate, staff, stage, workerName));
  return _order(orderId, workOrderPath(orderId, "labour"), std::move(body), std::move(idempotencyKey));
}

async::Task<WorkOrder> ManufacturingRepository::removeLabour(std::int64_t orderId, std::int64_t entryId) {
  // The temporary string behind `c_str()` lives until the end of this full expression, and
  // `workOrderPath` has copied it into the path by then. Entry 12 of order 7 ends in
  // "/work-orders/7/labour/12/".
  return _bare(orderId, net::Method::delete_, workOrderPath(orderId, ("labour/" + std::to_string(entryId)).c_str()));
}

async::Task<WorkOrder> ManufacturingRepository::stage(std::int64_t orderId, std::int64_t stageId, bool done) {
  // No slash at either end, since `workOrderPath` adds both. The string is a named local, so the
  // pointer taken from it below stays valid during the call.
  const std::string step = "stages/" + std::to_string(stageId) + (done ? "/done" : "/start");
  return _bare(orderId, net::Method::post, workOrderPath(orderId, step.c_str()));
}

// A POST on the order's own "cancel" path, not a DELETE, so the order can still be read afterwards
// and is what the caller gets back.
async::Task<WorkOrder> ManufacturingRepository::cancel(std::int64_t orderId) {
  return _bare(orderId, net::Method::post, workOrderPath(orderId, "cancel"));
}
