#include "data/models/warehouse/processing_run.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

std::string processingText(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return {};
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

std::string processingTextOr(const json& object, std::string_view key, std::string_view fallback) {
  std::string text = processingText(object, key);
  return text.empty() ? std::string(fallback) : text;
}

// A JSON integer, or a text holding a whole number; a real (even 3.0) is none.
std::optional<std::int64_t> processingOptInteger(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (!value.is_number_integer() && !value.is_string()) return std::nullopt;
  return json_value::integer(value);
}

std::int64_t processingInteger(const json& object, std::string_view key) {
  return processingOptInteger(object, key).value_or(0);
}

double processingNumber(const json& object, std::string_view key) {
  return json_value::number(jsonMember(object, key)).value_or(0);
}

std::optional<double> processingOptNumber(const json& object, std::string_view key) {
  return json_value::number(jsonMember(object, key));
}

std::optional<Timestamp> processingTime(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (!value.is_string()) return std::nullopt;
  return parseIsoTimestamp(value.get<std::string>());
}

template <typename Read>
auto processingRows(const json& object, std::string_view key, Read read) {
  using Record = std::decay_t<std::invoke_result_t<Read&, const json&>>;
  std::vector<Record> records;
  const json& value = jsonMember(object, key);
  if (!value.is_array()) return records;
  records.reserve(value.size());
  for (const auto& item : value) {
    if (item.is_object()) records.push_back(read(item));
  }
  return records;
}

std::string joinedNames(const std::vector<ProcessingRunLine>& lines) {
  std::string names;
  for (const auto& line : lines) {
    if (!names.empty()) names += ", ";
    names += line.productName;
  }
  return names;
}

std::vector<SavedProcessLine> linesOfSide(const std::vector<SavedProcessLine>& lines, std::string_view side) {
  std::vector<SavedProcessLine> chosen;
  for (const auto& line : lines) {
    if (line.side == side) chosen.push_back(line);
  }
  return chosen;
}

}  // namespace

ProcessingRunLine ProcessingRunLine::fromJson(const json& json) {
  return ProcessingRunLine{.id = processingInteger(json, "id"),
                           .kind = processingTextOr(json, "kind", "main"),
                           .product = processingInteger(json, "product"),
                           .productName = processingText(json, "product_name"),
                           .productUnit = processingText(json, "product_unit"),
                           .quantity = processingOptNumber(json, "quantity"),
                           .unit = processingOptInteger(json, "unit"),
                           .unitLabel = processingText(json, "unit_label"),
                           .display = processingText(json, "display"),
                           .expectedDisplay = processingText(json, "expected_display"),
                           .unitCost = processingNumber(json, "unit_cost"),
                           .cost = processingNumber(json, "cost")};
}

std::optional<MassBalance> MassBalance::fromJson(const json& json) {
  if (!json.is_object()) return std::nullopt;
  return MassBalance{.unit = processingText(json, "unit"),
                     .input = processingNumber(json, "input"),
                     .output = processingNumber(json, "output"),
                     .waste = processingNumber(json, "waste"),
                     .processLoss = processingNumber(json, "process_loss"),
                     .yieldPercent = processingNumber(json, "yield_percent")};
}

ProcessingRun ProcessingRun::fromJson(const json& json) {
  return ProcessingRun{.id = processingInteger(json, "id"),
                       .runNumber = processingText(json, "run_number"),
                       .status = processingText(json, "status"),
                       .statusLabel = processingText(json, "status_label"),
                       .processName = processingText(json, "process_name"),
                       .processType = processingText(json, "process_type"),
                       .processTypeLabel = processingText(json, "process_type_label"),
                       .costSplit = processingTextOr(json, "cost_split", "quantity"),
                       .sourceWarehouseName = processingText(json, "source_warehouse_name"),
                       .outputWarehouse = processingInteger(json, "output_warehouse"),
                       .outputWarehouseName = processingText(json, "output_warehouse_name"),
                       .inputCost = processingNumber(json, "input_cost"),
                       .extraCost = processingNumber(json, "extra_cost"),
                       .extraCostNote = processingText(json, "extra_cost_note"),
                       .wasteCost = processingNumber(json, "waste_cost"),
                       .inputs = processingRows(json, "inputs", ProcessingRunLine::fromJson),
                       .outputs = processingRows(json, "outputs", ProcessingRunLine::fromJson),
                       .waste = processingRows(json, "waste", ProcessingRunLine::fromJson),
                       .massBalance = MassBalance::fromJson(jsonMember(json, "mass_balance")),
                       .startedAt = processingTime(json, "started_at"),
                       .notes = processingText(json, "notes")};
}

std::string ProcessingRun::title() const {
  if (!processName.empty()) return processName;
  std::string title = joinedNames(inputs);
  if (std::string made = joinedNames(outputs); !made.empty()) title += " → " + made;
  return title;
}

SavedProcessLine SavedProcessLine::fromJson(const json& json) {
  return SavedProcessLine{.side = processingText(json, "side"),
                          .kind = processingTextOr(json, "kind", "main"),
                          .product = processingInteger(json, "product"),
                          .productName = processingText(json, "product_name"),
                          .quantity = processingNumber(json, "quantity"),
                          .unit = processingOptInteger(json, "unit"),
                          .unitLabel = processingText(json, "unit_label")};
}

SavedProcess SavedProcess::fromJson(const json& json) {
  return SavedProcess{.id = processingInteger(json, "id"),
                      .name = processingText(json, "name"),
                      .processType = processingText(json, "process_type"),
                      .processTypeLabel = processingText(json, "process_type_label"),
                      .costSplit = processingTextOr(json, "cost_split", "quantity"),
                      .sourceWarehouse = processingOptInteger(json, "source_warehouse"),
                      .outputWarehouse = processingOptInteger(json, "output_warehouse"),
                      .lines = processingRows(json, "lines", SavedProcessLine::fromJson),
                      .runs = processingInteger(json, "runs")};
}

std::vector<SavedProcessLine> SavedProcess::inputs() const { return linesOfSide(lines, "input"); }
std::vector<SavedProcessLine> SavedProcess::outputs() const { return linesOfSide(lines, "output"); }

std::string_view knownProcessType(std::string_view key) {
  for (const auto& type : kProcessTypes) {
    if (type.key == key) return type.key;
  }
  return "other";
}

std::string_view processTypeLabel(std::string_view key) {
  const std::string_view known = knownProcessType(key);
  for (const auto& type : kProcessTypes) {
    if (type.key == known) return type.label;
  }
  return "Other";
}

ordered_json ProcessingLineEntry::toJson() const {
  ordered_json entry{{"product_id", productId}, {"quantity", quantity}};
  if (unitId) entry["unit_id"] = *unitId;
  entry["kind"] = kind;
  return entry;
}

ordered_json ProcessingStart::toJson(const std::string& clientKey) const {
  const auto entries = [](const std::vector<ProcessingLineEntry>& lines, bool needsAmount) {
    ordered_json list = ordered_json::array();
    for (const auto& line : lines) {
      if (line.productId <= 0 || (needsAmount && !(line.quantity > 0))) continue;
      list.push_back(line.toJson());
    }
    return list;
  };
  ordered_json body = ordered_json::object();
  if (processId) body["process_id"] = *processId;
  body["name"] = std::string(trimView(name));
  body["process_type"] = processType;
  body["cost_split"] = costSplit;
  body["source_warehouse_id"] = sourceWarehouseId;
  body["output_warehouse_id"] = outputWarehouseId;
  body["inputs"] = entries(inputs, false);
  body["outputs"] = entries(outputs, false);
  body["save_as_process"] = saveAsProcess && !processId;
  body["notes"] = std::string(trimView(notes));
  body["client_key"] = clientKey;
  if (finish) {
    body["finish"] = true;
    body["waste"] = entries(waste, true);
    body["extra_cost"] = extraCost;
    body["extra_cost_note"] = std::string(trimView(extraCostNote));
  }
  return body;
}
