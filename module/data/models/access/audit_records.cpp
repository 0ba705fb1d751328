#include "data/models/access/audit_records.hpp"

#include "core/utils/text.hpp"
#include "data/models/access/rbac_records.hpp"
#include "state/hashing.hpp"

using nlohmann::json;

namespace {

const json* auditMember(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string auditText(const json& object, const char* key) { return rbac_json::stringValue(auditMember(object, key)); }

std::int64_t auditInt(const json& object, const char* key) { return rbac_json::intValue(auditMember(object, key)); }

std::optional<std::int64_t> auditOptionalInt(const json& object, const char* key) {
  const json* value = auditMember(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return rbac_json::intValue(value);
}

}  // namespace

json AuditLogQuery::toQueryParameters() const {
  json parameters{{"source", source}, {"page", std::to_string(page)}, {"page_size", std::to_string(pageSize)}};
  if (std::string trimmed = trimText(search); !trimmed.empty()) parameters["search"] = std::move(trimmed);
  if (startDate) parameters["start_date"] = formatIsoDate(*startDate);
  if (endDate) parameters["end_date"] = formatIsoDate(*endDate);
  return parameters;
}

std::size_t hashValue(const AuditLogQuery& query) {
  return state::hashOf(query.source, query.search, query.startDate ? formatIsoDate(*query.startDate) : std::string(),
                       query.endDate ? formatIsoDate(*query.endDate) : std::string(), query.page, query.pageSize);
}

AuditActor AuditActor::fromJson(const json& value) {
  AuditActor actor;
  if (!value.is_object()) return actor;
  actor.id = auditOptionalInt(value, "id");
  actor.name = auditText(value, "name");
  return actor;
}

AuditLogEntry AuditLogEntry::fromJson(const json& value) {
  AuditLogEntry entry;
  entry.id = auditText(value, "id");
  entry.source = auditText(value, "source");
  entry.action = auditText(value, "action");
  entry.actionLabel = auditText(value, "action_label");
  entry.resourceType = auditText(value, "resource_type");
  entry.resourceId = auditText(value, "resource_id");
  entry.resourceName = auditText(value, "resource_name");
  if (const json* actor = auditMember(value, "actor")) entry.actor = AuditActor::fromJson(*actor);
  entry.ipAddress = auditText(value, "ip_address");
  if (const json* at = auditMember(value, "created_at"); at != nullptr && at->is_string()) {
    entry.createdAt = parseIsoTimestamp(at->get<std::string>());
  }
  return entry;
}

AuditLogPage AuditLogPage::fromJson(const json& value) {
  AuditLogPage page;
  page.count = auditInt(value, "count");
  page.page = auditInt(value, "page");
  page.pageSize = auditInt(value, "page_size");
  page.next = auditOptionalInt(value, "next");
  page.previous = auditOptionalInt(value, "previous");
  if (const json* sources = auditMember(value, "sources"); sources != nullptr && sources->is_object()) {
    for (const auto& [source, count] : sources->items()) page.sources[source] = rbac_json::intValue(&count);
  }
  if (const json* results = auditMember(value, "results"); results != nullptr && results->is_array()) {
    page.results.reserve(results->size());
    // An item that is no object reads as an entry whose texts are all empty.
    for (const json& item : *results) page.results.push_back(AuditLogEntry::fromJson(item));
  }
  return page;
}
