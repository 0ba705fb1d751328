/*
 * Turns the server's JSON answers about stock into records, and orders and words them for display.
 * Reports and lines are read through tables that pair a key with a member and a reader; the
 * smaller records call the same reader functions directly. Nothing here keeps state between calls.
 */
#include "data/models/fiscal/mra_stock.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/model_fields.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using json = nlohmann::json;

std::string s(const json& object, const char* key) { return jsonText(jsonMember(object, key)); }

// Integers are taken directly because a detour through double would lose digits above 2^53. A real
// is cut toward zero, so 12.9 gives 12 and -12.9 gives -12; a quoted "12" is not a number and
// gives the fallback.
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

const auto kMraStockText = [](const json& object, const char* key) { return s(object, key); };
const auto kWhole = [](const json& object, const char* key) { return whole(object, key); };

// The field list names kWhole, kMraStockText and timeOf as readers, so these must be declared
// above this table.
const auto kReportFields = std::tuple{TAVRIN_MRA_STOCK_REPORT_FIELDS(TAVRIN_RECORD_FIELD, MraStockReport)};

const auto kLineFields = std::tuple{
    jsonField("barcode", &MraStockLine::barcode, kMraStockText),
    jsonField("name", &MraStockLine::name, kMraStockText),
    jsonField("unit", &MraStockLine::unit, kMraStockText),
    jsonField("mra_quantity", &MraStockLine::mraQuantity, decimal),
    // Set only when sent; a sent value that is not a number counts as 0.
    jsonField("business_quantity", &MraStockLine::businessQuantity, [](const json& object, const char* key) {
      return jsonMember(object, key).is_null() ? std::nullopt : std::optional(decimal(object, key).value_or(0));
    }),
    jsonField("cause", &MraStockLine::cause, kMraStockText),
};

}  // namespace

MraStockReport MraStockReport::fromJson(const json& json) { return readFields<MraStockReport>(json, kReportFields); }

MraStockLine MraStockLine::fromJson(const json& json) { return readFields<MraStockLine>(json, kLineFields); }

MraStockPage MraStockPage::fromJson(const json& json, std::int64_t requestedPage) {
  MraStockPage page;
  // Entries that are not objects are dropped, so there can be fewer lines than the answer listed;
  // total is the server's own count, not the size of lines.
  for (const auto& row : mra_stock::rows(json)) page.lines.push_back(MraStockLine::fromJson(row));
  // The parameter hides the json alias inside this function, hence the full type name.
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
  // Anything but a list leaves the site with no tills.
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
  // The stable sort keeps the incoming order within a rank: sent 1, failed 2, sent 3 becomes 2, 1,
  // 3.
  std::stable_sort(reports.begin(), reports.end(),
                   [&](const MraStockReport& a, const MraStockReport& b) { return rank(a) < rank(b); });
  return reports;
}

std::string quantityText(double quantity) {
  // Infinity equals its own truncation, so finiteness is tested as well.
  if (std::isfinite(quantity) && quantity == std::trunc(quantity)) return fmt::format("{:.0f}", quantity);
  // Rounding comes before trimming: 2.5 goes through "2.500" to "2.5", and 2.9999 through "3.000"
  // and "3." to "3".
  std::string text = fmt::format("{:.3f}", quantity);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A small negative such as -0.0004 is trimmed from "-0.000" to "-0", and its sign is dropped
  // here.
  return text == "-0" ? "0" : text;
}

}  // namespace mra_stock
