#include "data/models/fiscal/mra_stock.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/model_fields.hpp"

namespace {

using json = nlohmann::json;

std::string s(const json& object, const char* key) { return jsonText(jsonMember(object, key)); }

std::int64_t whole(const json& object, const char* key, std::int64_t fallback = 0) {
  const json& value = jsonMember(object, key);
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) return static_cast<std::int64_t>(std::trunc(value.get<double>()));
  return fallback;
}

std::optional<Timestamp> timeOf(const json& object, const char* key) {
  return json_value::timestamp(jsonMember(object, key));
}

std::optional<double> decimal(const json& object, const char* key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return json_value::number(value);
}

}  // namespace

MraStockReport MraStockReport::fromJson(const json& json) {
  MraStockReport report;
  report.id = whole(json, "id");
  report.operation = s(json, "operation");
  report.operationDisplay = s(json, "operation_display");
  report.summary = s(json, "summary");
  report.status = s(json, "status");
  report.statusDisplay = s(json, "status_display");
  report.error = s(json, "error");
  report.attempts = whole(json, "attempts");
  report.createdAt = timeOf(json, "created_at");
  report.nextAttemptAt = timeOf(json, "next_attempt_at");
  return report;
}

MraStockLine MraStockLine::fromJson(const json& json) {
  MraStockLine line;
  line.barcode = s(json, "barcode");
  line.name = s(json, "name");
  line.unit = s(json, "unit");
  line.mraQuantity = decimal(json, "mra_quantity").value_or(0);
  if (!jsonMember(json, "business_quantity").is_null()) line.businessQuantity = decimal(json, "business_quantity").value_or(0);
  line.cause = s(json, "cause");
  return line;
}

MraStockPage MraStockPage::fromJson(const json& json, std::int64_t requestedPage) {
  MraStockPage page;
  for (const auto& row : mra_stock::rows(json)) page.lines.push_back(MraStockLine::fromJson(row));
  const nlohmann::json map = mra_stock::asMap(json);
  page.total = whole(map, "total");
  page.page = whole(map, "page", requestedPage);
  page.pageSize = whole(map, "page_size", 100);
  return page;
}

MraStockSummary MraStockSummary::fromJson(const json& json) {
  return {.waiting = whole(json, "waiting"), .refused = whole(json, "refused")};
}

MraSupplier MraSupplier::fromJson(const json& json) {
  return {.supplierId = whole(json, "supplier_id"), .name = s(json, "name"), .tin = s(json, "tin")};
}

MraSite MraSite::fromJson(const json& json) {
  MraSite site;
  site.siteId = s(json, "site_id");
  const nlohmann::json& tills = jsonMember(json, "tills");
  if (tills.is_array()) {
    for (const auto& till : tills) site.tills.push_back(jsonText(till));
  }
  return site;
}

namespace mra_stock {

json asMap(const json& body) { return body.is_object() ? body : json::object(); }

std::vector<json> rows(const json& body) {
  std::vector<json> out;
  const json& results = jsonMember(body, "results");
  if (!results.is_array()) return out;
  for (const auto& item : results) {
    if (item.is_object()) out.push_back(item);
  }
  return out;
}

std::vector<MraStockReport> sortedForDisplay(std::vector<MraStockReport> reports) {
  const auto rank = [](const MraStockReport& report) { return report.isFailed() ? 0 : report.isSent() ? 2 : 1; };
  std::stable_sort(reports.begin(), reports.end(),
                   [&](const MraStockReport& a, const MraStockReport& b) { return rank(a) < rank(b); });
  return reports;
}

std::string quantityText(double quantity) {
  if (std::isfinite(quantity) && quantity == std::trunc(quantity)) return fmt::format("{:.0f}", quantity);
  std::string text = fmt::format("{:.3f}", quantity);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

}  // namespace mra_stock
