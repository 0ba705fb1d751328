#pragma once
// The records of the factory below /api/production/: work orders (a production batch of a bill of materials
// plus the factory's own facts) with their routing stages and booked time, the people time can be booked
// for, the costing settings, the dashboard figures and the material plan of the open orders; the status and
// priority vocabulary of the factory screens; and `readAmount`, the reading of amounts a user types there.
//
// Records are read once from the server's objects and never written back whole. Readers are tolerant:
//  - integer: a JSON integer, or a text holding a whole decimal number ("12", "+12"); none otherwise, so the
//    real 12.0 and the text "12.5" are none (0 where a field has that fallback);
//  - text: missing or null is the empty text, any other value its text form (12 gives "12");
//  - number: a JSON number, else its text read as a decimal number; 0 when missing or unreadable;
//  - day: a date or a time stamp as the text writes it (time of day and zone dropped, no conversion);
//    none when missing or unreadable.
// A list key holding anything but a list (or null) fails the whole record with `JsonReadError`; list items
// that are not objects are skipped. An object key holding anything else counts as an empty object.
//
//   const WorkOrder order = WorkOrder::fromJson(answer);
//   if (order.isOpen() && order.stagesComplete()) ...

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/production/production_records.hpp"
#include "data/models/record_fields.hpp"

// One routing stage of a work order.
#define TAVRIN_WORK_STAGE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", factoryInteger) \
  F(R, std::string, name, {}, "name", factoryText) \
  F(R, std::int64_t, standardMinutes, 0, "standard_minutes", factoryInteger) /* for one batch */ \
  F(R, std::string, status, {}, "status", factoryText) /* "done", "in_progress", anything else: not started */ \
  F(R, std::optional<Timestamp>, completedAt, std::nullopt, "completed_at", onValue([](const json& value) { return value.is_null() ? std::nullopt : parseIsoTimestamp(factoryTextForm(value)); })) \
  F(R, double, hours, 0, "hours", field_read::number) /* booked on the stage */
struct WorkStage {
  TAVRIN_WORK_STAGE_FIELDS(TAVRIN_RECORD_MEMBER, WorkStage)

  static WorkStage fromJson(const nlohmann::json& json);
  bool isActive() const { return status == "in_progress"; }
  bool isDone() const { return status == "done"; }
  bool operator==(const WorkStage&) const = default;
};

// Time booked to a work order.
#define TAVRIN_LABOUR_ENTRY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", factoryInteger) \
  F(R, std::optional<std::string>, stageName, std::nullopt, "stage_name", factoryOptText) /* none: booked on the order as a whole */ \
  F(R, std::string, workerName, {}, "worker_name", factoryText) \
  F(R, std::optional<Date>, workDate, std::nullopt, "work_date", onValue(factoryDay)) \
  F(R, double, hours, 0, "hours", field_read::number) \
  F(R, double, rate, 0, "rate", field_read::number) /* money an hour */ \
  F(R, double, cost, 0, "cost", field_read::number)
struct LabourEntry {
  TAVRIN_LABOUR_ENTRY_FIELDS(TAVRIN_RECORD_MEMBER, LabourEntry)

  static LabourEntry fromJson(const nlohmann::json& json);
  bool operator==(const LabourEntry&) const = default;
};

// One work order; the whole object is also its production batch.
#define TAVRIN_WORK_ORDER_FIELDS(F, R) \
  F(R, ProductionBatch, batch, {}) \
  F(R, std::string, number, {}, "number", factoryText) \
  F(R, std::optional<std::int64_t>, product, std::nullopt, "product", factoryOptIntegerAt) \
  F(R, std::string, productName, {}, "product_name", factoryText) \
  F(R, std::string, unit, "units", "unit", factoryTextOr("units")) \
  F(R, std::string, priority, "normal", "priority", factoryTextOr("normal")) \
  F(R, std::optional<Date>, dueDate, std::nullopt, "due_date", onValue(factoryDay)) \
  F(R, std::string, lotNumber, {}, "lot_number", factoryText) \
  F(R, double, rejectedQuantity, 0, "rejected_quantity", field_read::number) \
  F(R, double, labourCost, 0, "labour_cost", field_read::number) \
  F(R, double, overheadCost, 0, "overhead_cost", field_read::number) \
  F(R, std::vector<WorkStage>, stages, {}, "stages", factoryRecords<WorkStage>) \
  F(R, std::vector<LabourEntry>, labour, {}, "labour", factoryRecords<LabourEntry>) \
  F(R, std::int64_t, stagesDone, 0) /* "progress" → "done" */ \
  F(R, std::optional<std::string>, currentStage, std::nullopt) /* "progress" → "current" */ \
  F(R, bool, isLate, false, "is_late", factoryFlag)
struct WorkOrder {
  TAVRIN_WORK_ORDER_FIELDS(TAVRIN_RECORD_MEMBER, WorkOrder)

  static WorkOrder fromJson(const nlohmann::json& json);
  std::int64_t id() const { return batch.id; }
  const std::string& status() const { return batch.status; }
  // "planned" or "in_progress".
  bool isOpen() const;
  // Every stage done; true without stages.
  bool stagesComplete() const;
  double labourHours() const;
  double loggedLabourCost() const;
  bool operator==(const WorkOrder&) const = default;
};

// A person time can be booked for: a staff record with its rate.
#define TAVRIN_WORKER_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", factoryInteger) \
  F(R, std::string, name, {}, "name", factoryText) \
  F(R, double, rate, 0, "rate", field_read::number) /* money an hour */
struct Worker {
  TAVRIN_WORKER_FIELDS(TAVRIN_RECORD_MEMBER, Worker)

  static Worker fromJson(const nlohmann::json& json);
  bool operator==(const Worker&) const = default;
};

// The factory's costing settings.
#define TAVRIN_FACTORY_SETTINGS_FIELDS(F, R) \
  F(R, double, overheadPerLabourHour, 0, "overhead_per_labour_hour", field_read::number) \
  F(R, double, overheadPerUnit, 0, "overhead_per_unit", field_read::number) \
  F(R, double, defaultLabourRate, 0, "default_labour_rate", field_read::number) \
  F(R, std::string, lotPrefix, "LOT", "lot_prefix", factoryTextOr("LOT"))
struct FactorySettings {
  TAVRIN_FACTORY_SETTINGS_FIELDS(TAVRIN_RECORD_MEMBER, FactorySettings)

  static FactorySettings fromJson(const nlohmann::json& json);
  bool operator==(const FactorySettings&) const = default;
};

#define TAVRIN_DAILY_OUTPUT_FIELDS(F, R) \
  F(R, Date, date, {}, "date", [](const json& object, const char* key, const Date& today) { return factoryDay(jsonMember(object, key)).value_or(today); }) /* unreadable: the day of reading */ \
  F(R, double, made, 0, "made", field_read::number)
struct DailyOutput {
  TAVRIN_DAILY_OUTPUT_FIELDS(TAVRIN_RECORD_MEMBER, DailyOutput)

  bool operator==(const DailyOutput&) const = default;
};

#define TAVRIN_PRODUCT_OUTPUT_FIELDS(F, R) \
  F(R, std::string, name, {}, "name", factoryText) \
  F(R, double, made, 0, "made", field_read::number)
struct ProductOutput {
  TAVRIN_PRODUCT_OUTPUT_FIELDS(TAVRIN_RECORD_MEMBER, ProductOutput)
  bool operator==(const ProductOutput&) const = default;
};

// The figures of the factory dashboard.
#define TAVRIN_FACTORY_OVERVIEW_FIELDS(F, R) \
  F(R, std::int64_t, open, 0, "open", factoryInteger) \
  F(R, std::int64_t, inProgress, 0, "in_progress", factoryInteger) \
  F(R, std::int64_t, late, 0, "late", factoryInteger) \
  F(R, std::int64_t, dueThisWeek, 0, "due_this_week", factoryInteger) \
  F(R, double, made30d, 0, "made_30d", field_read::number) \
  F(R, double, rejectRate30d, 0, "reject_rate_30d", field_read::number) /* a fraction: 0.05 is 5 % */ \
  F(R, double, wipLabour, 0, "wip_labour", field_read::number) \
  F(R, std::int64_t, shortages, 0, "shortages", factoryInteger) \
  F(R, std::vector<DailyOutput>, daily, {}, "daily", [](const json& object, const char* key, const Date& today) { return factoryObjects(object, key, [&](const json& item) { return readFields<DailyOutput>(item, kDailyOutputFields, today); }); }) \
  F(R, std::vector<ProductOutput>, topProducts, {}, "top_products", [](const json& object, const char* key) { return factoryObjects(object, key, [](const json& item) { return readFields<ProductOutput>(item, kProductOutputFields); }); })
struct FactoryOverview {
  TAVRIN_FACTORY_OVERVIEW_FIELDS(TAVRIN_RECORD_MEMBER, FactoryOverview)

  static FactoryOverview fromJson(const nlohmann::json& json);
  bool operator==(const FactoryOverview&) const = default;
};

// One material line of the plan.
#define TAVRIN_PLAN_MATERIAL_FIELDS(F, R) \
  F(R, std::int64_t, product, 0, "product", factoryInteger) \
  F(R, std::string, name, {}, "name", factoryText) \
  F(R, std::string, unit, {}, "unit", factoryText) \
  F(R, double, required, 0, "required", field_read::number) \
  F(R, double, onHand, 0, "on_hand", field_read::number) \
  F(R, double, onOrder, 0, "on_order", field_read::number) \
  F(R, double, shortQuantity, 0, "short", field_read::number) /* "short" */ \
  F(R, std::optional<std::string>, action, std::nullopt, "action", factoryOptText) /* "buy" marks a material to buy */ \
  F(R, double, unitCost, 0, "unit_cost", field_read::number)
struct PlanMaterial {
  TAVRIN_PLAN_MATERIAL_FIELDS(TAVRIN_RECORD_MEMBER, PlanMaterial)

  static PlanMaterial fromJson(const nlohmann::json& json);
  bool operator==(const PlanMaterial&) const = default;
};

// Whether one open work order has what it needs.
struct WorkOrderReadiness {
  std::vector<std::string> missing = {};  // names of what is short
  bool ready = false;
  bool operator==(const WorkOrderReadiness&) const = default;
};

// What the open work orders need.
#define TAVRIN_MATERIAL_PLAN_FIELDS(F, R) \
  F(R, std::vector<PlanMaterial>, materials, {}, "materials", factoryRecords<PlanMaterial>)
struct MaterialPlan {
  TAVRIN_MATERIAL_PLAN_FIELDS(TAVRIN_RECORD_MEMBER, MaterialPlan)
  // By work order id; a later entry of the same order replaces an earlier one.
  std::map<std::int64_t, WorkOrderReadiness> readiness = {};

  static MaterialPlan fromJson(const nlohmann::json& json);
  bool operator==(const MaterialPlan&) const = default;
};

// The amount a user typed, under the business's separators: blanks around it are ignored and a grouping
// comma may stand only before a group of exactly three digits ("2,000" and "1,250.5" read; "1,5" does
// not). A blank text is 0; none when the text does not read.
std::optional<double> readAmount(std::string_view text);

// ---- the vocabulary of the factory screens; colours are 0xAARRGGBB ----

// "Waiting", "In progress", "Done", "Cancelled"; any other status as it stands.
std::string workOrderStatusLabel(std::string_view status);
std::uint32_t workOrderStatusColor(std::string_view status);

// The priorities in the order the new work order form offers them.
inline constexpr std::string_view kWorkOrderPriorities[] = {"low", "normal", "high", "urgent"};
// "Low", "Normal", "High", "Urgent"; any other priority as it stands.
std::string priorityLabel(std::string_view priority);
std::uint32_t priorityColor(std::string_view priority);
