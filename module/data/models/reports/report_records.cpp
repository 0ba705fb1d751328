/*
 * Builds report records from the server's JSON and turns run requests into query parameters, text
 * keys and hashes. Each fromJson looks its keys up through reportRecordsMember, which answers a
 * missing key with null, and the small helpers above it turn null or a wrong kind into a default.
 * Lists of records pass through recordsOf, which calls the record type's own fromJson per element.
 * On the request side, equality and hashing share _filterKey, so the order in which filters were
 * set makes no difference.
 */
#include "data/models/reports/report_records.hpp"

#include <algorithm>
#include <map>

#include "core/utils/json_fields.hpp"
#include "state/hashing.hpp"

namespace reports {

ordered_json _map(const ordered_json& value) { return value.is_object() ? value : ordered_json::object(); }

// Chosen for temporaries and moved values: the object's contents are taken over instead of copied.
// _listOfMaps uses the copying overload, the rvalue ReportDocument::fromJson this one.
ordered_json _map(ordered_json&& value) {
  return value.is_object() ? ordered_json(std::move(value)) : ordered_json::object();
}

std::vector<ordered_json> _listOfMaps(const ordered_json& value) {
  std::vector<ordered_json> maps;
  if (!value.is_array()) return maps;
  maps.reserve(value.size());
  for (const auto& element : value) maps.push_back(_map(element));
  return maps;
}

std::vector<std::string> _listOfStrings(const ordered_json& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  texts.reserve(value.size());
  for (const auto& element : value) texts.push_back(_ownText(element));
  return texts;
}

// Strings are returned directly because dump() would put quotes around them. Signed and unsigned
// integers are read apart, since an unsigned value above the std::int64_t maximum would not
// survive a signed read.
std::string _ownText(const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::string:
      return value.get_ref<const std::string&>();
    case ordered_json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
      return numberText(value.get<double>());
    case ordered_json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case ordered_json::value_t::null:
      return "null";
    default:
      return value.dump();
  }
}

}  // namespace reports

namespace {

using reports::ordered_json;

// Returns a reference, either into `object` or to a shared static null, so callers need no
// separate test for a missing key. It must not outlive `object`.
const ordered_json& reportRecordsMember(const ordered_json& object, const char* key) {
  static const ordered_json none;
  if (!object.is_object()) return none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}

// The key's value as text; the empty text when it is missing or null.
std::string textField(const ordered_json& object, const char* key) {
  // null is caught before _ownText, which would turn it into the word "null".
  const ordered_json& value = reportRecordsMember(object, key);
  return value.is_null() ? std::string() : reports::_ownText(value);
}

// The key's value as text; `fallback` when it is missing or null.
std::string textOr(const ordered_json& object, const char* key, const char* fallback) {
  const ordered_json& value = reportRecordsMember(object, key);
  return value.is_null() ? std::string(fallback) : reports::_ownText(value);
}

// An element that is no object still yields a record, one filled with defaults, so the result has
// as many entries as the list.
template <typename Record>
std::vector<Record> recordsOf(const ordered_json& value) {
  std::vector<Record> records;
  if (!value.is_array()) return records;
  records.reserve(value.size());
  for (const auto& element : value) records.push_back(Record::fromJson(reports::_map(element)));
  return records;
}

}  // namespace

ReportCategoryMeta ReportCategoryMeta::fromJson(const ordered_json& json) {
  ReportCategoryMeta meta;
  meta.key = textField(json, "key");
  const ordered_json& label = reportRecordsMember(json, "label");
  // Needs meta.key to be read already. Only a missing or null label takes the key; an empty string
  // from the server stays empty.
  meta.label = label.is_null() ? meta.key : reports::_ownText(label);
  meta.icon = textOr(json, "icon", "analytics");
  meta.verticalKey = textField(json, "vertical_key");
  return meta;
}

ReportDefinition ReportDefinition::fromJson(const ordered_json& json) {
  ReportDefinition definition;
  definition.id = textField(json, "id");
  definition.title = textField(json, "title");
  definition.category = textField(json, "category");
  definition.categoryLabel = textField(json, "category_label");
  definition.description = textField(json, "description");
  definition.icon = textOr(json, "icon", "analytics");
  definition.verticalKey = textField(json, "vertical_key");
  definition.filters = reports::_listOfStrings(reportRecordsMember(json, "filters"));
  return definition;
}

ReportCatalog ReportCatalog::fromJson(const ordered_json& json) {
  ReportCatalog catalog;
  catalog.reports = recordsOf<ReportDefinition>(reportRecordsMember(json, "reports"));
  // Insertion order by key: a key seen again takes the later value at its first place.
  std::map<std::string, std::size_t> placeOf;
  // Shared by both passes below: `replace` decides whether a key already stored takes the new
  // value or keeps its old one.
  auto store = [&catalog, &placeOf](ReportCategoryMeta meta, bool replace) {
    // emplace leaves an existing entry alone, so `found` gives the first place of the key. Places
    // are indexes, not pointers, because push_back may move the vector's elements. Keys a, b, a
    // give a at 0 and b at 1, with the second a's value written to 0.
    const auto [found, added] = placeOf.emplace(meta.key, catalog.categories.size());
    if (added) {
      catalog.categories.push_back(std::move(meta));
    } else if (replace) {
      catalog.categories[found->second] = std::move(meta);
    }
  };
  for (auto& meta : recordsOf<ReportCategoryMeta>(reportRecordsMember(json, "categories"))) store(std::move(meta), true);
  // Runs after the server's list and never replaces, so a listed category keeps its own label and
  // icon, and an unlisted one takes those of the first report that names it.
  for (const auto& report : catalog.reports) {
    store(ReportCategoryMeta{.key = report.category, .label = report.categoryLabel, .icon = report.icon,
                             .verticalKey = report.verticalKey},
          false);
  }
  return catalog;
}

std::vector<ReportDefinition> ReportCatalog::reportsForCategoryKey(std::string_view key) const {
  std::vector<ReportDefinition> found;
  const bool industry = key == "industry";
  for (const auto& report : reports) {
    // For "industry" the report's category is not looked at, only whether it has a vertical key.
    // Such a report is also found under its own category key.
    if (industry ? !report.verticalKey.empty() : report.category == key) found.push_back(report);
  }
  return found;
}

ReportPeriod ReportPeriod::fromJson(const ordered_json& json) {
  return ReportPeriod{.startDate = textField(json, "start_date"), .endDate = textField(json, "end_date")};
}

ReportColumn ReportColumn::fromJson(const ordered_json& json) {
  return ReportColumn{.key = textField(json, "key"), .label = textField(json, "label"),
                      .type = textOr(json, "type", "text")};
}

ReportSummaryItem ReportSummaryItem::fromJson(const ordered_json& json) {
  return ReportSummaryItem{.label = textField(json, "label"), .value = reportRecordsMember(json, "value"),
                           .type = textOr(json, "type", "text")};
}

namespace {

// Everything but the rows.
ReportDocument documentHead(const ordered_json& json) {
  // Shared by both ReportDocument::fromJson overloads. It leaves the rows out and reads through a
  // const reference, so the moving overload finds them untouched.
  ReportDocument document;
  document.id = textField(json, "id");
  document.title = textField(json, "title");
  document.category = textField(json, "category");
  document.description = textField(json, "description");
  document.generatedAt = textField(json, "generated_at");
  document.period = ReportPeriod::fromJson(reports::_map(reportRecordsMember(json, "period")));
  document.summary = recordsOf<ReportSummaryItem>(reportRecordsMember(json, "summary"));
  document.columns = recordsOf<ReportColumn>(reportRecordsMember(json, "columns"));
  document.notes = reports::_listOfStrings(reportRecordsMember(json, "notes"));
  return document;
}

}  // namespace

ReportDocument ReportDocument::fromJson(const ordered_json& json) {
  ReportDocument document = documentHead(json);
  document.rows = reports::_listOfMaps(reportRecordsMember(json, "rows"));
  return document;
}

// Saves copying the rows, which can be the bulk of a report. Afterwards the row objects inside
// `json` are moved-from, so the caller should not read them again.
ReportDocument ReportDocument::fromJson(ordered_json&& json) {
  ReportDocument document = documentHead(json);
  if (!json.is_object()) return document;
  const auto rows = json.find("rows");
  if (rows == json.end() || !rows->is_array()) return document;
  document.rows.reserve(rows->size());
  // As in the copying overload, a row that is no object becomes an empty object, so both give the
  // same document.
  for (auto& row : *rows) document.rows.push_back(reports::_map(std::move(row)));
  return document;
}

ordered_json ReportRequest::query() const {
  ordered_json query = ordered_json::object();
  query["start_date"] = startKey();
  query["end_date"] = endKey();
  query["limit"] = limit;
  return query;
}

// Built from the same start, end and limit that the defaulted == compares. A field added to
// ReportRequest joins == by itself but has to be added here and to query() by hand.
std::size_t hashValue(const ReportRequest& request) {
  return state::hashOf(request.startKey(), request.endKey(), request.limit);
}

ordered_json ReportRunRequest::query() const {
  ordered_json query = period.query();
  // Assigning by key means that a filter named "limit" or "start_date" overwrites the period's
  // value in its place, and of a repeated filter the last value is sent.
  for (const auto& [key, value] : filters) query[key] = value;
  return query;
}

std::string ReportRunRequest::_filterKey() const {
  // Collapses repeated keys to their last value, matching query(): cashier=4, register=2,
  // cashier=7 ends as "cashier=7&register=2".
  std::map<std::string, std::string> byKey;
  for (const auto& [key, value] : filters) byKey[key] = value;
  std::vector<std::string> pairs;
  pairs.reserve(byKey.size());
  for (const auto& [key, value] : byKey) pairs.push_back(key + "=" + value);
  // The map is ordered by key alone, which can differ from the order of the joined texts: key "a"
  // comes before "a-b", yet "a-b=1" sorts before "a=1" because "-" precedes "=".
  std::sort(pairs.begin(), pairs.end());
  std::string joined;
  // Each pair holds at least the "=", so `joined` is empty only before the first one and no
  // separator is lost.
  for (const auto& pair : pairs) joined += (joined.empty() ? "" : "&") + pair;
  return joined;
}

bool ReportRunRequest::operator==(const ReportRunRequest& other) const {
  return reportId == other.reportId && period == other.period && _filterKey() == other._filterKey();
}

// Covers the same three parts as operator==, so equal requests hash alike. The two must be changed
// together, or lookups in hashed containers would miss equal keys.
std::size_t hashValue(const ReportRunRequest& request) {
  return state::hashOf(request.reportId, hashValue(request.period), request._filterKey());
}
