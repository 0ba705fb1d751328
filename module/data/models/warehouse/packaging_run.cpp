#include "data/models/warehouse/packaging_run.hpp"

#include <charconv>
#include <chrono>
#include <system_error>

#include "core/utils/write_key.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

std::string textForm(const json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

std::string readText(const json& object, std::string_view key) { return textForm(jsonMember(object, key)); }

std::int64_t readInteger(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const std::string text = textForm(value);
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return parsed;
}

double readNumber(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_number()) return value.get<double>();
  const std::string text = textForm(value);
  double parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return parsed;
}

std::optional<Timestamp> readTime(const json& object, std::string_view key) {
  const std::string text = readText(object, key);
  if (text.empty()) return std::nullopt;
  return parseIsoTimestamp(text);
}

std::vector<PackagingRunLine> readLines(const json& object) {
  std::vector<PackagingRunLine> lines;
  const json& value = jsonMember(object, "lines");
  if (value.is_null() && !(object.is_object() && object.contains("lines"))) return lines;
  if (!value.is_array()) throw JsonReadError("A packaging run's lines are not a list");
  for (const auto& item : value) {
    if (item.is_object()) lines.push_back(PackagingRunLine::fromJson(item));
  }
  return lines;
}

const auto kPackagingRunLineFields = std::tuple{TAVRIN_PACKAGING_RUN_LINE_FIELDS(TAVRIN_RECORD_FIELD, PackagingRunLine)};

// The run as read and as stored: every key is written back, an unset time as null.
const auto kPackagingRunFields = std::tuple{
    jsonField("id", &PackagingRun::id, readInteger),
    jsonField("run_number", &PackagingRun::runNumber, readText),
    jsonField("source_warehouse", &PackagingRun::sourceWarehouse, readInteger),
    jsonField("source_warehouse_name", &PackagingRun::sourceWarehouseName, readText),
    jsonField("target_warehouse", &PackagingRun::targetWarehouse, readInteger),
    jsonField("target_warehouse_name", &PackagingRun::targetWarehouseName, readText),
    jsonField("source_product", &PackagingRun::sourceProduct, readInteger),
    jsonField("source_product_name", &PackagingRun::sourceProductName, readText),
    jsonField("source_used", &PackagingRun::sourceUsed, readNumber),
    jsonField("packed_quantity", &PackagingRun::packedQuantity, readNumber),
    jsonField("loss_quantity", &PackagingRun::lossQuantity, readNumber),
    jsonField("source_used_display", &PackagingRun::sourceUsedDisplay, readText),
    jsonField("packed_display", &PackagingRun::packedDisplay, readText),
    jsonField("loss_display", &PackagingRun::lossDisplay, readText),
    jsonField("total_cost", &PackagingRun::totalCost, readNumber),
    jsonField("notes", &PackagingRun::notes, readText),
    jsonField("performed_by_name", &PackagingRun::performedByName, readText),
    jsonField("created_at", &PackagingRun::createdAt, readTime),
    jsonField(
        "lines", &PackagingRun::lines, [](const json& object, const char*) { return readLines(object); }, Put::always,
        recordList),
    jsonField("pending_sync", &PackagingRun::pendingSync, field_read::flag(false, FlagRule::booleanOnly())),
};

}  // namespace

PackagingRunLine PackagingRunLine::fromJson(const json& json) {
  return readFields<PackagingRunLine>(json, kPackagingRunLineFields);
}

ordered_json PackagingRunLine::toJson() const { return writeFields(*this, kPackagingRunLineFields); }

PackagingRun PackagingRun::fromJson(const json& json) { return readFields<PackagingRun>(json, kPackagingRunFields); }

ordered_json PackagingRun::toJson() const { return writeFields(*this, kPackagingRunFields); }

std::string offlinePackagingRunNumber(const std::string& clientKey) { return "OFFLINE-" + clientKey; }

std::string newPackagingClientKey() {
  return WriteKey::clockKey(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}
