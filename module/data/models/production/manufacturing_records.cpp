/*
 * Reads the factory's records from JSON through field tables, and supplies the sums, labels and
 * colours shown for them. Each field macro is expanded twice: in the struct, for its members, and
 * here, into the tuple that `readFields` is given. The macros name the small readers at the top,
 * so those must stand before the tuples, and renaming one means changing the macro as well. A work
 * order and a material plan take further steps after their table, because part of their data lies
 * outside it.
 */
#include "data/models/production/manufacturing_records.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// Scalars as they read, lists and objects as JSON.
std::string factoryTextForm(const json& value) {
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

// Only an absent value gives none: a key holding "" gives an empty text, which matters for fields
// such as `stageName`, where none has its own meaning.
std::optional<std::string> factoryOptText(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return factoryTextForm(value);
}

std::string factoryText(const json& object, std::string_view key) { return factoryOptText(object, key).value_or(""); }

// A text whose missing or empty value reads as `fallback`.
constexpr auto factoryTextOr(const char* fallback) {
  // Returning a lambda lets a field table name the reader together with its fallback. The fallback
  // is captured as a pointer, so it must outlive the table; string literals do.
  return [fallback](const json& object, const char* key) {
    std::string text = factoryText(object, key);
    return text.empty() ? std::string(fallback) : text;
  };
}

// A JSON integer, or a text holding a whole number; a real (even 12.0) is none.
std::optional<std::int64_t> factoryOptInteger(const json& value) {
  // The test looks at how the JSON number is stored, not at its value, which is why 12.0 is turned
  // away before any conversion.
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
  // The element type is whatever `read` returns, without reference or const, so one loop serves
  // both `Record::fromJson` and the lambdas in the field macros.
  std::vector<std::decay_t<std::invoke_result_t<Read&, const json&>>> records;
  // A null pointer stands for a missing or null list and leaves the result empty. Otherwise the
  // records keep the order of the list.
  if (const json* list = factoryList(object, key)) {
    for (const auto& item : *list) {
      if (item.is_object()) records.push_back(read(item));
    }
  }
  return records;
}

const json& factoryObject(const json& object, std::string_view key) {
  // Static, so the returned reference stays valid after the call. In the other case the reference
  // points into `object` and lives only as long as that does.
  static const json empty = json::object();
  const json& value = jsonMember(object, key);
  return value.is_object() ? value : empty;
}

// `factoryOptInteger` is overloaded, so its bare name cannot be deduced as a reader; this lambda
// picks the overload that takes an object and a key.
const auto factoryOptIntegerAt = [](const json& object, const char* key) { return factoryOptInteger(object, key); };

// The records of a list key's objects, each by `Record::fromJson`.
template <typename Record>
const auto factoryRecords =
    [](const json& object, const char* key) { return factoryObjects(object, key, Record::fromJson); };

}  // namespace

namespace {

const auto kWorkStageFields = std::tuple{TAVRIN_WORK_STAGE_FIELDS(TAVRIN_RECORD_FIELD, WorkStage)};

}  // namespace

WorkStage WorkStage::fromJson(const json& json) { return readFields<WorkStage>(json, kWorkStageFields); }

namespace {

const auto kLabourEntryFields = std::tuple{TAVRIN_LABOUR_ENTRY_FIELDS(TAVRIN_RECORD_FIELD, LabourEntry)};

}  // namespace

LabourEntry LabourEntry::fromJson(const json& json) { return readFields<LabourEntry>(json, kLabourEntryFields); }

namespace {

// The keys of a work order past those of its batch.
const auto kWorkOrderFields = std::tuple{TAVRIN_WORK_ORDER_FIELDS(TAVRIN_RECORD_FIELD, WorkOrder)};

// The keys of its "progress".
const auto kWorkOrderProgressFields = std::tuple{
    jsonField("done", &WorkOrder::stagesDone, factoryInteger),
    jsonField("current", &WorkOrder::currentStage, factoryOptText),
};

}  // namespace

WorkOrder WorkOrder::fromJson(const json& json) {
  // The batch is read from the same object as the order, not from a nested key. `batch`,
  // `stagesDone` and `currentStage` have no key in the field list, so they are filled by steps of
  // their own here.
  WorkOrder order{.batch = ProductionBatch::fromJson(json)};
  readFieldsInto(order, json, kWorkOrderFields);
  // Without a "progress" object this reads from an empty one, leaving `stagesDone` at 0 and
  // `currentStage` unset.
  readFieldsInto(order, factoryObject(json, "progress"), kWorkOrderProgressFields);
  return order;
}

bool WorkOrder::isOpen() const { return status() == "planned" || status() == "in_progress"; }

bool WorkOrder::stagesComplete() const {
  for (const auto& stage : stages) {
    if (!stage.isDone()) return false;
  }
  return true;
}

// Sums the booked entries rather than the `hours` of the stages, so time booked on the order as a
// whole is included.
double WorkOrder::labourHours() const {
  double hours = 0;
  for (const auto& entry : labour) hours += entry.hours;
  return hours;
}

// Adds the cost each entry carries; it is not worked out from hours and rate, and it is separate
// from the `labourCost` field, which is read as a figure of its own.
double WorkOrder::loggedLabourCost() const {
  double cost = 0;
  for (const auto& entry : labour) cost += entry.cost;
  return cost;
}

namespace {

const auto kWorkerFields = std::tuple{TAVRIN_WORKER_FIELDS(TAVRIN_RECORD_FIELD, Worker)};

}  // namespace

Worker Worker::fromJson(const json& json) { return readFields<Worker>(json, kWorkerFields); }

namespace {

const auto kFactorySettingsFields = std::tuple{TAVRIN_FACTORY_SETTINGS_FIELDS(TAVRIN_RECORD_FIELD, FactorySettings)};

}  // namespace

FactorySettings FactorySettings::fromJson(const json& json) {
  return readFields<FactorySettings>(json, kFactorySettingsFields);
}

namespace {

// A day's output; a missing or unreadable date is the day of the read.
const auto kDailyOutputFields = std::tuple{TAVRIN_DAILY_OUTPUT_FIELDS(TAVRIN_RECORD_FIELD, DailyOutput)};

const auto kProductOutputFields = std::tuple{TAVRIN_PRODUCT_OUTPUT_FIELDS(TAVRIN_RECORD_FIELD, ProductOutput)};

// The "daily" and "top_products" readers name the two tables above, so this one must stay below
// them.
const auto kFactoryOverviewFields = std::tuple{TAVRIN_FACTORY_OVERVIEW_FIELDS(TAVRIN_RECORD_FIELD, FactoryOverview)};

}  // namespace

FactoryOverview FactoryOverview::fromJson(const json& json) {
  // Today's date is taken once and handed to the readers, so all undated days of one answer get
  // the same date even if the read runs past midnight.
  return readFields<FactoryOverview>(json, kFactoryOverviewFields, localDateOf(wallClockNow()));
}

namespace {

const auto kPlanMaterialFields = std::tuple{TAVRIN_PLAN_MATERIAL_FIELDS(TAVRIN_RECORD_FIELD, PlanMaterial)};

}  // namespace

PlanMaterial PlanMaterial::fromJson(const json& json) { return readFields<PlanMaterial>(json, kPlanMaterialFields); }

namespace {

const auto kMaterialPlanFields = std::tuple{TAVRIN_MATERIAL_PLAN_FIELDS(TAVRIN_RECORD_FIELD, MaterialPlan)};

}  // namespace

MaterialPlan MaterialPlan::fromJson(const json& json) {
  MaterialPlan plan = readFields<MaterialPlan>(json, kMaterialPlanFields);
  // The list becomes a map keyed by order id, so an item without a readable id is skipped. For
  // example, {"work_order": "7", "ready": true, "missing": ["Flour", 12]} gives `readiness[7]` as
  // ready, with "Flour" and "12" as the missing names. The type is spelled out in full because the
  // parameter `json` hides the alias.
  if (const nlohmann::json* orders = factoryList(json, "work_orders")) {
    for (const auto& item : *orders) {
      if (!item.is_object()) continue;
      const auto id = factoryOptInteger(item, "work_order");
      if (!id) continue;
      WorkOrderReadiness readiness{.ready = factoryFlag(item, "ready")};
      // A "missing" that is neither a list nor null fails the whole plan, not just this entry.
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
  // The convention is asked for on each call rather than kept here.
  return readTypedNumber(text, NumberConvention::current());
}

std::string workOrderStatusLabel(std::string_view status) {
  // Matching is exact, so "Planned" is not "planned" and comes back unchanged.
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
  // "planned" and unknown statuses share this colour; only the label tells them apart.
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
  // "normal" has no case of its own and shares this colour with unknown priorities.
  return 0xFF3B82F6;
}
