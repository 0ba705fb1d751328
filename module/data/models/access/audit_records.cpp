/*
 * Turns the server's audit log answer into records and a page query into request parameters. Each
 * record is read through a table that pairs a JSON key with a member and a tolerant reader; the
 * page's table reads its entries, whose table in turn reads the actor. The readers rest on
 * auditMember for the lookup and mostly on rbac_json for the conversion.
 */
#include "data/models/access/audit_records.hpp"

#include "core/utils/text.hpp"
#include "data/models/access/rbac_records.hpp"
#include "data/models/json_field_table.hpp"
#include "state/hashing.hpp"

using nlohmann::json;

namespace {

const json* auditMember(const json& object, const char* key) {
  // Lets the readers take any JSON value, such as a list item that is a number: each key then
  // counts as absent.
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string auditText(const json& object, const char* key) { return rbac_json::stringValue(auditMember(object, key)); }

std::int64_t auditInt(const json& object, const char* key) { return rbac_json::intValue(auditMember(object, key)); }

std::optional<std::int64_t> auditOptionalInt(const json& object, const char* key) {
  const json* value = auditMember(object, key);
  // Only an absent or null value gives none; a text that is no number still gives 0, as intValue
  // does.
  if (value == nullptr || value->is_null()) return std::nullopt;
  return rbac_json::intValue(value);
}

// A text holding an ISO 8601 time stamp; none for anything else.
std::optional<Timestamp> auditTime(const json& object, const char* key) {
  const json* value = auditMember(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return parseIsoTimestamp(value->get<std::string>());
}

// The nested actor; a missing one or one that is no object reads as an actor without id and name.
AuditActor auditActor(const json& object, const char* key) { return AuditActor::fromJson(jsonMember(object, key)); }

// Each source's count.
std::map<std::string, std::int64_t> auditSourceCounts(const json& object, const char* key) {
  std::map<std::string, std::int64_t> counts;
  const json* sources = auditMember(object, key);
  if (sources == nullptr || !sources->is_object()) return counts;
  // A count that cannot be read keeps its source in the map with 0.
  for (const auto& [source, count] : sources->items()) counts[source] = rbac_json::intValue(&count);
  return counts;
}

// An item that is no object reads as an entry whose texts are all empty.
std::vector<AuditLogEntry> auditEntries(const json& object, const char* key) {
  std::vector<AuditLogEntry> entries;
  const json* results = auditMember(object, key);
  if (results == nullptr || !results->is_array()) return entries;
  entries.reserve(results->size());
  for (const json& item : *results) entries.push_back(AuditLogEntry::fromJson(item));
  return entries;
}

const auto kAuditActorFields = std::tuple{TAVRIN_AUDIT_ACTOR_FIELDS(TAVRIN_RECORD_FIELD, AuditActor)};

// The header's field list names auditText, auditActor and auditTime, so these must be declared
// above this point.
const auto kAuditLogEntryFields = std::tuple{TAVRIN_AUDIT_LOG_ENTRY_FIELDS(TAVRIN_RECORD_FIELD, AuditLogEntry)};

// Written out by hand, so a member added to AuditLogPage keeps its default until it has an entry
// here.
const auto kAuditLogPageFields = std::tuple{
    jsonField("count", &AuditLogPage::count, auditInt),
    jsonField("page", &AuditLogPage::page, auditInt),
    jsonField("page_size", &AuditLogPage::pageSize, auditInt),
    jsonField("next", &AuditLogPage::next, auditOptionalInt),
    jsonField("previous", &AuditLogPage::previous, auditOptionalInt),
    jsonField("sources", &AuditLogPage::sources, auditSourceCounts),
    jsonField("results", &AuditLogPage::results, auditEntries),
};

}  // namespace

json AuditLogQuery::toQueryParameters() const {
  // The numbers are sent as text: page 2 becomes "2". A search of "  ana " is sent as "ana", and
  // one of blanks only is left out.
  json parameters{{"source", source}, {"page", std::to_string(page)}, {"page_size", std::to_string(pageSize)}};
  if (std::string trimmed = trimText(search); !trimmed.empty()) parameters["search"] = std::move(trimmed);
  if (startDate) parameters["start_date"] = formatIsoDate(*startDate);
  if (endDate) parameters["end_date"] = formatIsoDate(*endDate);
  return parameters;
}

// Covers the same members as operator==, so equal queries hash alike; an unset date counts as the
// empty text. The search is hashed as typed, so "ana" and " ana" are different queries although
// they send the same parameters.
std::size_t hashValue(const AuditLogQuery& query) {
  return state::hashOf(query.source, query.search, query.startDate ? formatIsoDate(*query.startDate) : std::string(),
                       query.endDate ? formatIsoDate(*query.endDate) : std::string(), query.page, query.pageSize);
}

AuditActor AuditActor::fromJson(const json& value) { return readFields<AuditActor>(value, kAuditActorFields); }

AuditLogEntry AuditLogEntry::fromJson(const json& value) {
  return readFields<AuditLogEntry>(value, kAuditLogEntryFields);
}

AuditLogPage AuditLogPage::fromJson(const json& value) { return readFields<AuditLogPage>(value, kAuditLogPageFields); }
