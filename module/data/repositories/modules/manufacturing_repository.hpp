#pragma once
// The factory's one client of the server below /api/production: the dashboard figures, the material plan,
// the costing settings, the workers time can be booked for and the work orders; the settings save, a new
// work order and the finish of one.
//
// It works online and keeps no state: reads go through the API client, whose saved-reads cache answers a
// read made before on this device while the server cannot be reached; writes go to the server at once and
// are never queued (also the changes of one order: booked time, its stages and a cancel). Every failure reaches the caller as an `ApiException` whose message is `handleError`'s
// (the request failure kept behind it); a list key of the wrong kind in an answer is "An unknown error
// occurred". A one-record answer that is no object reads as a record of fallbacks.
//
// A new work order, a booking of time and a finish carry the caller's idempotency key as "X-Idempotency-Key":
// the form keeps one key over its retries (core/utils/write_key.hpp), so a press after a time-out never plans
// a second order nor books the hours twice. A stage step, a cancel and a removed booking go under the key of
// their decision (data/services/shared_decisions.hpp).
//
// Quantities the repository formats go as the shortest decimal text with a decimal point ("5.0", "2.5");
// a due date as "2026-03-05"; identifiers as JSON integers.
//
//   ManufacturingRepository factory;
//   const auto open = co_await factory.workOrders();
//   co_await factory.createWorkOrder(7, 5, std::nullopt, "normal", "", key_.attempt(content).key);

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/production/manufacturing_records.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"

class ManufacturingRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kBasePath = "/api/production";

  // ---- reads ----
  async::Task<FactoryOverview> overview();
  async::Task<MaterialPlan> plan();
  async::Task<FactorySettings> settings();
  async::Task<std::vector<Worker>> workers();
  // The work orders of a status ("open", "done", …).
  async::Task<std::vector<WorkOrder>> workOrders(std::string status = "open");
  async::Task<WorkOrder> workOrder(std::int64_t orderId);

  // ---- writes ----
  // `body` is sent as it stands.
  async::Task<FactorySettings> saveSettings(nlohmann::json body);
  // `notes` is sent even when empty; the due date only when given.
  async::Task<WorkOrder> createWorkOrder(std::int64_t recipeId, double quantity, std::optional<Date> dueDate,
                                         std::string priority, std::string notes, std::string idempotencyKey);
  // `inputs`: what went in, product id to quantity used, sent in this order; `notes` only when not empty.
  async::Task<WorkOrder> finish(std::int64_t orderId, std::vector<std::pair<std::int64_t, double>> inputs,
                                std::string notes, double good, double rejected, std::string idempotencyKey);
  // Books time on the order (or one of its stages) for a staff member or a named worker.
  async::Task<WorkOrder> logLabour(std::int64_t orderId, double hours, std::optional<double> rate,
                                   std::optional<std::int64_t> staff, std::optional<std::int64_t> stage,
                                   std::string workerName, std::string idempotencyKey);
  async::Task<WorkOrder> removeLabour(std::int64_t orderId, std::int64_t entryId);
  // Starts the stage, or marks it done; the server decides whether the step is allowed.
  async::Task<WorkOrder> stage(std::int64_t orderId, std::int64_t stageId, bool done);
  async::Task<WorkOrder> cancel(std::int64_t orderId);

  // The body of a booking, in the server's key order: "staff" (when given), "worker_name", "hours" ("2.0"),
  // "rate" (two decimals, when given), "stage" (when given).
  static nlohmann::ordered_json labourBody(double hours, std::optional<double> rate, std::optional<std::int64_t> staff,
                                           std::optional<std::int64_t> stage, const std::string& workerName);

 private:
  // A work order's write; answered without it, the order `orderId` read again (a new order has no id to read
  // it by: `AnsweredWithoutRecord`).
  async::Task<WorkOrder> _order(std::optional<std::int64_t> orderId, std::string path, nlohmann::json body,
                                std::optional<std::string> idempotencyKey);
  // A POST or DELETE without a body on the order `orderId`.
  async::Task<WorkOrder> _bare(std::int64_t orderId, net::Method method, std::string path);
  async::Task<WorkOrder> _written(std::optional<std::int64_t> orderId, ApiResponse answer);
};
