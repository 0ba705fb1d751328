#include "data/models/warehouse/packaging_run.hpp"

#include <charconv>
#include <chrono>
#include <system_error>

#include "core/utils/client_keys.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"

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

}  // namespace

PackagingRunLine PackagingRunLine::fromJson(const json& json) {
  return PackagingRunLine{.product = readInteger(json, "product"),
                          .productName = readText(json, "product_name"),
                          .quantity = readNumber(json, "quantity"),
                          .contentPerUnit = readNumber(json, "content_per_unit"),
                          .unitCost = readNumber(json, "unit_cost")};
}

ordered_json PackagingRunLine::toJson() const {
  ordered_json out = ordered_json::object();
  out["product"] = product;
  out["product_name"] = productName;
  out["quantity"] = quantity;
  out["content_per_unit"] = contentPerUnit;
  out["unit_cost"] = unitCost;
  return out;
}

PackagingRun PackagingRun::fromJson(const json& json) {
  return PackagingRun{.id = readInteger(json, "id"),
                      .runNumber = readText(json, "run_number"),
                      .sourceWarehouse = readInteger(json, "source_warehouse"),
                      .sourceWarehouseName = readText(json, "source_warehouse_name"),
                      .targetWarehouse = readInteger(json, "target_warehouse"),
                      .targetWarehouseName = readText(json, "target_warehouse_name"),
                      .sourceProduct = readInteger(json, "source_product"),
                      .sourceProductName = readText(json, "source_product_name"),
                      .sourceUsed = readNumber(json, "source_used"),
                      .packedQuantity = readNumber(json, "packed_quantity"),
                      .lossQuantity = readNumber(json, "loss_quantity"),
                      .sourceUsedDisplay = readText(json, "source_used_display"),
                      .packedDisplay = readText(json, "packed_display"),
                      .lossDisplay = readText(json, "loss_display"),
                      .totalCost = readNumber(json, "total_cost"),
                      .notes = readText(json, "notes"),
                      .performedByName = readText(json, "performed_by_name"),
                      .createdAt = readTime(json, "created_at"),
                      .lines = readLines(json),
                      .pendingSync = jsonMember(json, "pending_sync").is_boolean() &&
                                     jsonMember(json, "pending_sync").get<bool>()};
}

ordered_json PackagingRun::toJson() const {
  ordered_json out = ordered_json::object();
  out["id"] = id;
  out["run_number"] = runNumber;
  out["source_warehouse"] = sourceWarehouse;
  out["source_warehouse_name"] = sourceWarehouseName;
  out["target_warehouse"] = targetWarehouse;
  out["target_warehouse_name"] = targetWarehouseName;
  out["source_product"] = sourceProduct;
  out["source_product_name"] = sourceProductName;
  out["source_used"] = sourceUsed;
  out["packed_quantity"] = packedQuantity;
  out["loss_quantity"] = lossQuantity;
  out["source_used_display"] = sourceUsedDisplay;
  out["packed_display"] = packedDisplay;
  out["loss_display"] = lossDisplay;
  out["total_cost"] = totalCost;
  out["notes"] = notes;
  out["performed_by_name"] = performedByName;
  out["created_at"] = createdAt ? ordered_json(formatIsoTimestamp(*createdAt)) : ordered_json(nullptr);
  ordered_json made = ordered_json::array();
  for (const auto& line : lines) made.push_back(line.toJson());
  out["lines"] = std::move(made);
  out["pending_sync"] = pendingSync;
  return out;
}

std::string offlinePackagingRunNumber(const std::string& clientKey) { return "OFFLINE-" + clientKey; }

std::string newPackagingClientKey() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return clockClientKey(micros);
}
