#pragma once
// The business's audit log as the server answers it: one page of recorded events with the counts per
// source, and the query that asks for a page. Every reader is tolerant: a value of the wrong kind takes
// the empty text, 0, none or an empty list, and never fails the page.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// The parameters of one page request. Equal queries share one answer.
struct AuditLogQuery {
  std::string source = "all";  // "all", "activity", "permissions", "workflow" or "stock"
  std::string search = {};     // as typed; trimmed only when sent
  std::optional<Date> startDate = {};
  std::optional<Date> endDate = {};
  int page = 1;
  int pageSize = 50;

  // source, page and page_size always; search when not blank; start_date and end_date ("YYYY-MM-DD")
  // when set.
  nlohmann::json toQueryParameters() const;
  bool operator==(const AuditLogQuery&) const = default;
};
std::size_t hashValue(const AuditLogQuery& query);

#define TAVRIN_AUDIT_ACTOR_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", auditOptionalInt) \
  F(R, std::string, name, {}, "name", auditText)
struct AuditActor {
  TAVRIN_AUDIT_ACTOR_FIELDS(TAVRIN_RECORD_MEMBER, AuditActor)

  static AuditActor fromJson(const nlohmann::json& value);
  bool operator==(const AuditActor&) const = default;
};

#define TAVRIN_AUDIT_LOG_ENTRY_FIELDS(F, R) \
  F(R, std::string, id, {}, "id", auditText) \
  F(R, std::string, source, {}, "source", auditText) \
  F(R, std::string, action, {}, "action", auditText) \
  F(R, std::string, actionLabel, {}, "action_label", auditText) \
  F(R, std::string, resourceType, {}, "resource_type", auditText) \
  F(R, std::string, resourceId, {}, "resource_id", auditText) \
  F(R, std::string, resourceName, {}, "resource_name", auditText) \
  F(R, AuditActor, actor, {}, "actor", auditActor) \
  F(R, std::string, ipAddress, {}, "ip_address", auditText) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", auditTime)
struct AuditLogEntry {
  TAVRIN_AUDIT_LOG_ENTRY_FIELDS(TAVRIN_RECORD_MEMBER, AuditLogEntry)

  static AuditLogEntry fromJson(const nlohmann::json& value);
  bool operator==(const AuditLogEntry&) const = default;
};

struct AuditLogPage {
  std::int64_t count = 0;
  std::int64_t page = 0;
  std::int64_t pageSize = 0;
  std::optional<std::int64_t> next = {};
  std::optional<std::int64_t> previous = {};
  std::map<std::string, std::int64_t> sources = {};
  std::vector<AuditLogEntry> results = {};

  static AuditLogPage fromJson(const nlohmann::json& value);
  bool operator==(const AuditLogPage&) const = default;
};
