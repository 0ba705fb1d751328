#include "data/models/warehouse/processing_run.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"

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

// The text, or `fallback` when it is empty.
constexpr auto processingTextOrWith(const char* fallback) {
  return [fallback](const json& object, const char* key) { return processingTextOr(object, key, fallback); };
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

// The records of a list key's objects, each by `Record::fromJson`.
template <typename Record>
const auto processingRecords =
    [](const json& object, const char* key) { return processingRows(object, key, Record::fromJson); };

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

namespace {

const auto kProcessingRunLineFields = std::tuple{TAVRIN_PROCESSING_RUN_LINE_FIELDS(TAVRIN_RECORD_FIELD, ProcessingRunLine)};

}  // namespace

ProcessingRunLine ProcessingRunLine::fromJson(const json& json) {
  return readFields<ProcessingRunLine>(json, kProcessingRunLineFields);
}

namespace {

const auto kMassBalanceFields = std::tuple{TAVRIN_MASS_BALANCE_FIELDS(TAVRIN_RECORD_FIELD, MassBalance)};

}  // namespace

std::optional<MassBalance> MassBalance::fromJson(const json& json) {
  if (!json.is_object()) return std::nullopt;
  return readFields<MassBalance>(json, kMassBalanceFields);
}

namespace {

const auto kProcessingRunFields = std::tuple{TAVRIN_PROCESSING_RUN_FIELDS(TAVRIN_RECORD_FIELD, ProcessingRun)};

}  // namespace

ProcessingRun ProcessingRun::fromJson(const json& json) {
  return readFields<ProcessingRun>(json, kProcessingRunFields);
}

std::string ProcessingRun::title() const {
  if (!processName.empty()) return processName;
  std::string title = joinedNames(inputs);
  if (std::string made = joinedNames(outputs); !made.empty()) title += " → " + made;
  return title;
}

namespace {

const auto kSavedProcessLineFields = std::tuple{TAVRIN_SAVED_PROCESS_LINE_FIELDS(TAVRIN_RECORD_FIELD, SavedProcessLine)};

}  // namespace

SavedProcessLine SavedProcessLine::fromJson(const json& json) {
  return readFields<SavedProcessLine>(json, kSavedProcessLineFields);
}

namespace {

const auto kSavedProcessFields = std::tuple{TAVRIN_SAVED_PROCESS_FIELDS(TAVRIN_RECORD_FIELD, SavedProcess)};

}  // namespace

SavedProcess SavedProcess::fromJson(const json& json) { return readFields<SavedProcess>(json, kSavedProcessFields); }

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
