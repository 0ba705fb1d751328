#include "data/models/production/manufacturing_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// Scalars as they read, lists and objects as JSON.
std::string factoryTextForm(const json& value) {
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

std::optional<std::string> factoryOptText(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return factoryTextForm(value);
}

std::string factoryText(const json& object, std::string_view key) { return factoryOptText(object, key).value_or(""); }

double factoryNumber(const json& value) { return json_value::number(value).value_or(0); }
double factoryNumber(const json& object, std::string_view key) { return factoryNumber(jsonMember(object, key)); }

// A JSON integer, or a text holding a whole number; a real (even 12.0) is none.
std::optional<std::int64_t> factoryOptInteger(const json& value) {
  if (value.is_number_integer()) return json_value::integer(value);
  if (!value.is_string()) return std::nullopt;
  return json_value::integer(value);
}

std::optional<std::int64_t> factoryOptInteger(const json& object, std::string_view key) {
  return factoryOptInteger(jsonMember(object, key));
}

std::int64_t factoryInteger(const json& object, std::string_view key) {
  return factoryOptInteger(object, key).value_or(0);
}

// The date as written: the time of day and any zone are dropped without conversion.
std::optional<Date> factoryDay(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoDate(factoryTextForm(value));
}

bool factoryFlag(const json& object, std::string_view key) {
  return json_value::isTrue(jsonMember(object, key), FlagRule::booleanOnly());
}

// A list key: missing or null is empty; anything but a list fails the record.
const json* factoryList(const json& object, std::string_view key) { return JsonFields(object).strictOptArray(key); }

// The records of a list key's objects; other items are skipped.
template <typename Read>
auto factoryObjects(const json& object, std::string_view key, Read read) {
  std::vector<std::decay_t<std::invoke_result_t<Read&, const json&>>> records;
  if (const json* list = factoryList(object, key)) {
    for (const auto& item : *list) {
      if (item.is_object()) records.push_back(read(item));
    }
  }
  return records;
}

const json& factoryObject(const json& object, std::string_view key) {
  static const json empty = json::object();
  const json& value = jsonMember(object, key);
  return value.is_object() ? value : empty;
}

}  // namespace

WorkStage WorkStage::fromJson(const json& json) {
  std::optional<Timestamp> completedAt;
  if (const nlohmann::json& value = jsonMember(json, "completed_at"); !value.is_null()) {
    completedAt = parseIsoTimestamp(factoryTextForm(value));
  }
  return WorkStage{.id = factoryInteger(json, "id"),
                   .name = factoryText(json, "name"),
                   .standardMinutes = factoryInteger(json, "standard_minutes"),
                   .status = factoryText(json, "status"),
                   .completedAt = completedAt,
                   .hours = factoryNumber(json, "hours")};
}

LabourEntry LabourEntry::fromJson(const json& json) {
  return LabourEntry{.id = factoryInteger(json, "id"),
                     .stageName = factoryOptText(json, "stage_name"),
                     .workerName = factoryText(json, "worker_name"),
                     .workDate = factoryDay(jsonMember(json, "work_date")),
                     .hours = factoryNumber(json, "hours"),
                     .rate = factoryNumber(json, "rate"),
                     .cost = factoryNumber(json, "cost")};
}

WorkOrder WorkOrder::fromJson(const json& json) {
  const nlohmann::json& progress = factoryObject(json, "progress");
  WorkOrder order{.batch = ProductionBatch::fromJson(json),
                  .number = factoryText(json, "number"),
                  .product = factoryOptInteger(json, "product"),
                  .productName = factoryText(json, "product_name"),
                  .unit = factoryText(json, "unit"),
                  .priority = factoryText(json, "priority"),
                  .dueDate = factoryDay(jsonMember(json, "due_date")),
                  .lotNumber = factoryText(json, "lot_number"),
                  .rejectedQuantity = factoryNumber(json, "rejected_quantity"),
                  .labourCost = factoryNumber(json, "labour_cost"),
                  .overheadCost = factoryNumber(json, "overhead_cost"),
                  .stages = factoryObjects(json, "stages", WorkStage::fromJson),
                  .labour = factoryObjects(json, "labour", LabourEntry::fromJson),
                  .stagesDone = factoryInteger(progress, "done"),
                  .currentStage = factoryOptText(progress, "current"),
                  .isLate = factoryFlag(json, "is_late")};
  if (order.unit.empty()) order.unit = "units";
  if (order.priority.empty()) order.priority = "normal";
  return order;
}

bool WorkOrder::isOpen() const { return status() == "planned" || status() == "in_progress"; }

bool WorkOrder::stagesComplete() const {
  for (const auto& stage : stages) {
    if (!stage.isDone()) return false;
  }
  return true;
}

double WorkOrder::labourHours() const {
  double hours = 0;
  for (const auto& entry : labour) hours += entry.hours;
  return hours;
}

double WorkOrder::loggedLabourCost() const {
  double cost = 0;
  for (const auto& entry : labour) cost += entry.cost;
  return cost;
}

Worker Worker::fromJson(const json& json) {
  return Worker{.id = factoryInteger(json, "id"), .name = factoryText(json, "name"), .rate = factoryNumber(json, "rate")};
}

FactorySettings FactorySettings::fromJson(const json& json) {
  FactorySettings settings{.overheadPerLabourHour = factoryNumber(json, "overhead_per_labour_hour"),
                           .overheadPerUnit = factoryNumber(json, "overhead_per_unit"),
                           .defaultLabourRate = factoryNumber(json, "default_labour_rate"),
                           .lotPrefix = factoryText(json, "lot_prefix")};
  if (settings.lotPrefix.empty()) settings.lotPrefix = "LOT";
  return settings;
}

FactoryOverview FactoryOverview::fromJson(const json& json) {
  const Date today = localDateOf(wallClockNow());
  return FactoryOverview{
      .open = factoryInteger(json, "open"),
      .inProgress = factoryInteger(json, "in_progress"),
      .late = factoryInteger(json, "late"),
      .dueThisWeek = factoryInteger(json, "due_this_week"),
      .made30d = factoryNumber(json, "made_30d"),
      .rejectRate30d = factoryNumber(json, "reject_rate_30d"),
      .wipLabour = factoryNumber(json, "wip_labour"),
      .shortages = factoryInteger(json, "shortages"),
      .daily = factoryObjects(json, "daily",
                              [&](const nlohmann::json& item) {
                                return DailyOutput{.date = factoryDay(jsonMember(item, "date")).value_or(today),
                                                   .made = factoryNumber(item, "made")};
                              }),
      .topProducts = factoryObjects(json, "top_products", [](const nlohmann::json& item) {
        return ProductOutput{.name = factoryText(item, "name"), .made = factoryNumber(item, "made")};
      })};
}

PlanMaterial PlanMaterial::fromJson(const json& json) {
  return PlanMaterial{.product = factoryInteger(json, "product"),
                      .name = factoryText(json, "name"),
                      .unit = factoryText(json, "unit"),
                      .required = factoryNumber(json, "required"),
                      .onHand = factoryNumber(json, "on_hand"),
                      .onOrder = factoryNumber(json, "on_order"),
                      .shortQuantity = factoryNumber(json, "short"),
                      .action = factoryOptText(json, "action"),
                      .unitCost = factoryNumber(json, "unit_cost")};
}

MaterialPlan MaterialPlan::fromJson(const json& json) {
  MaterialPlan plan{.materials = factoryObjects(json, "materials", PlanMaterial::fromJson)};
  if (const nlohmann::json* orders = factoryList(json, "work_orders")) {
    for (const auto& item : *orders) {
      if (!item.is_object()) continue;
      const auto id = factoryOptInteger(item, "work_order");
      if (!id) continue;
      WorkOrderReadiness readiness{.ready = factoryFlag(item, "ready")};
      if (const nlohmann::json* missing = factoryList(item, "missing")) {
        for (const auto& name : *missing) readiness.missing.push_back(factoryTextForm(name));
      }
      plan.readiness[*id] = std::move(readiness);
    }
  }
  return plan;
}

std::optional<double> readAmount(std::string_view text) {
  if (trimView(text).empty()) return 0.0;
  return readTypedNumber(text, NumberConvention::current());
}

std::string workOrderStatusLabel(std::string_view status) {
  if (status == "planned") return "Waiting";
  if (status == "in_progress") return "In progress";
  if (status == "completed") return "Done";
  if (status == "cancelled") return "Cancelled";
  return std::string(status);
}

std::uint32_t workOrderStatusColor(std::string_view status) {
  if (status == "in_progress") return 0xFF2564EB;
  if (status == "completed") return 0xFF10B981;
  if (status == "cancelled") return 0xFFEF4444;
  return 0xFF64748B;
}

std::string priorityLabel(std::string_view priority) {
  if (priority == "low") return "Low";
  if (priority == "normal") return "Normal";
  if (priority == "high") return "High";
  if (priority == "urgent") return "Urgent";
  return std::string(priority);
}

std::uint32_t priorityColor(std::string_view priority) {
  if (priority == "low") return 0xFF64748B;
  if (priority == "high") return 0xFFF59E0B;
  if (priority == "urgent") return 0xFFEF4444;
  return 0xFF3B82F6;
}
