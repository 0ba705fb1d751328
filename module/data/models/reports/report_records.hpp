#pragma once
// The server's report library as the client reads it: the catalogue of reports with its categories, one
// generated report (`ReportDocument`), and the two request values that name a run (`ReportRequest`, the
// period and row limit; `ReportRunRequest`, the report, period and filters). Every reader is tolerant: a
// missing key or a value of another kind gives the empty text, the default kind or an empty list, never a
// failure. The requests are keys of the report providers and of the offline copies, so they compare and
// hash by value.
//
//   ReportRunRequest run{.reportId = "sales.orders_detail", .period = {.start = may1, .end = may31},
//                        .filters = {{"cashier", "4"}}};
//   run.query();  // {"start_date": "2024-05-01", "end_date": "2024-05-31", "limit": 5000, "cashier": "4"}

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

namespace reports {

using ordered_json = nlohmann::ordered_json;

// The object itself (its keys in their order) when the value is an object; anything else an empty object.
ordered_json _map(const ordered_json& value);
ordered_json _map(ordered_json&& value);
// One object per element of a list (an element that is no object becomes an empty one, not dropped);
// anything that is not a list gives none.
std::vector<ordered_json> _listOfMaps(const ordered_json& value);
// The text form of every element of a list (null becomes "null"); anything else gives none.
std::vector<std::string> _listOfStrings(const ordered_json& value);
// The plain text form of a value: a text unchanged, an integer in decimal, a real in its shortest decimal
// form, "true" or "false", "null" for null, and lists and objects as compact JSON.
std::string _ownText(const ordered_json& value);

}  // namespace reports

struct ReportCategoryMeta {
  std::string key;
  std::string label;
  std::string icon = "analytics";
  // Empty for the general categories; the key of an industry module otherwise.
  std::string verticalKey;

  static ReportCategoryMeta fromJson(const nlohmann::ordered_json& json);
  bool operator==(const ReportCategoryMeta&) const = default;
};

struct ReportDefinition {
  std::string id;  // dotted, such as "sales.orders_detail"
  std::string title;
  std::string category;
  std::string categoryLabel;
  std::string description;
  std::string icon = "analytics";
  std::string verticalKey;
  // The filter keys the report accepts ("cashier", "session", "register", "supplier", ...).
  std::vector<std::string> filters;

  static ReportDefinition fromJson(const nlohmann::ordered_json& json);
  bool operator==(const ReportDefinition&) const = default;
};

struct ReportCatalog {
  std::vector<ReportDefinition> reports;
  // The server's categories in their order (a key seen again keeps its first place and takes the later
  // value), then one derived from the first report of every category the server did not list.
  std::vector<ReportCategoryMeta> categories;

  static ReportCatalog fromJson(const nlohmann::ordered_json& json);
  // The reports of one category in catalogue order; "industry" gathers the reports of every industry
  // module (those with a vertical key), and is never matched as a category key.
  std::vector<ReportDefinition> reportsForCategoryKey(std::string_view key) const;
  bool operator==(const ReportCatalog&) const = default;
};

struct ReportPeriod {
  std::string startDate;  // as the server wrote them, year-month-day
  std::string endDate;

  static ReportPeriod fromJson(const nlohmann::ordered_json& json);
  bool operator==(const ReportPeriod&) const = default;
};

struct ReportColumn {
  std::string key;  // the cell's key in each row
  std::string label;
  std::string type = "text";  // the value kind: "text", "number", "money", "percent", "date", ...

  static ReportColumn fromJson(const nlohmann::ordered_json& json);
  bool operator==(const ReportColumn&) const = default;
};

struct ReportSummaryItem {
  std::string label;
  nlohmann::ordered_json value;  // as sent, null included
  std::string type = "text";

  static ReportSummaryItem fromJson(const nlohmann::ordered_json& json);
  bool operator==(const ReportSummaryItem&) const = default;
};

struct ReportDocument {
  std::string id;
  std::string title;
  std::string category;
  std::string description;
  std::string generatedAt;  // the server's ISO 8601 time stamp, as text
  ReportPeriod period;
  std::vector<ReportSummaryItem> summary;
  std::vector<ReportColumn> columns;
  // One object per row, read by the column keys; cell values stay as sent.
  std::vector<nlohmann::ordered_json> rows;
  std::vector<std::string> notes;

  static ReportDocument fromJson(const nlohmann::ordered_json& json);
  // The same, taking the rows over from the answer instead of copying them.
  static ReportDocument fromJson(nlohmann::ordered_json&& json);
  bool operator==(const ReportDocument&) const = default;
};

// The period and row limit of a run.
struct ReportRequest {
  static constexpr int kDefaultLimit = 5000;

  Date start{};
  Date end{};  // inclusive
  int limit = kDefaultLimit;

  std::string startKey() const { return formatIsoDate(start); }
  std::string endKey() const { return formatIsoDate(end); }
  // "start_date", "end_date" and "limit", in that order.
  nlohmann::ordered_json query() const;
  // The limit counts: runs asking for different numbers of rows are different runs.
  bool operator==(const ReportRequest&) const = default;
};
std::size_t hashValue(const ReportRequest& request);

// One run of one report.
struct ReportRunRequest {
  std::string reportId;
  ReportRequest period;
  // Filter key and value ("cashier" → "4"), in the order the filters were set; a key given twice takes the
  // later value.
  std::vector<std::pair<std::string, std::string>> filters = {};

  // The period's query followed by every filter.
  nlohmann::ordered_json query() const;
  // "key=value" of every filter, sorted, joined with "&"; empty without filters.
  std::string _filterKey() const;
  // The same report, period, limit and filter values, whatever order the filters were set in.
  bool operator==(const ReportRunRequest& other) const;
};
std::size_t hashValue(const ReportRunRequest& request);
