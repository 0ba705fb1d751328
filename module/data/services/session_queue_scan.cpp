#include "data/services/session_queue_scan.hpp"

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/services/local_db_service.hpp"
#include "sql/connection.hpp"

namespace session_queue_scan {

namespace {

using json = nlohmann::json;

constexpr const char* kSessionKeys[] = {"session_id", "_session_id", "session"};

// The select list of the session fields of the JSON text in `column`, below the object at `root`: the
// root's type, then the type and value of each session key. Built from the constants above only.
std::string sessionColumns(const char* column, const char* root) {
  std::string out = fmt::format("CASE WHEN json_valid({0}) THEN json_type({0}, '{1}') END AS root_type", column, root);
  for (std::size_t i = 0; i < std::size(kSessionKeys); ++i) {
    out += fmt::format(", CASE WHEN json_valid({0}) THEN json_type({0}, '{1}.{2}') END AS t{3}", column, root, kSessionKeys[i], i);
    out += fmt::format(", CASE WHEN json_valid({0}) THEN json_extract({0}, '{1}.{2}') END AS v{3}", column, root, kSessionKeys[i], i);
  }
  return out;
}

// Whether the write of the row counts for the session: the first session key that is present and not
// null decides, read as a whole number from its text form.
bool belongs(const sql::Row& row, std::int64_t sessionId) {
  const sql::SqlValue& rootType = row["root_type"];
  if (rootType.isNull() || rootType.asText() != "object") return true;
  for (std::size_t i = 0; i < std::size(kSessionKeys); ++i) {
    const sql::SqlValue& type = row["t" + std::to_string(i)];
    if (type.isNull() || type.asText() == "null") continue;
    const sql::SqlValue& value = row["v" + std::to_string(i)];
    const std::string kind = type.asText();
    std::optional<std::int64_t> id;
    if (kind == "integer") {
      id = value.asInteger();
    } else if (kind == "real") {
      id = json_value::integer(json(LocalDbService::textForm(json(value.asReal()))));
    } else if (kind == "text") {
      id = json_value::integer(json(value.asText()));
    }
    return !id || *id == sessionId;
  }
  return true;
}

SessionQueueCounts count(sql::Connection& connection, const std::string& query, std::span<const sql::SqlValue> args,
                         std::int64_t sessionId) {
  SessionQueueCounts counts;
  for (const auto& row : connection.select(query, args)) {
    if (!belongs(row, sessionId)) continue;
    (row["status"].asText() == "failed" ? counts.failed : counts.pending) += 1;
  }
  return counts;
}

}  // namespace

SessionQueueCounts syncQueue(sql::Connection& connection, std::int64_t sessionId) {
  const std::string query = fmt::format(
      "SELECT status, {} FROM sync_queue WHERE entity_type IN ('order', 'cash_movement') "
      "AND status IN ('pending', 'processing', 'failed')",
      sessionColumns("data", "$"));
  return count(connection, query, {}, sessionId);
}

SessionQueueCounts outbox(sql::Connection& connection, const std::string& schema, std::int64_t sessionId) {
  const std::string query = fmt::format(
      "SELECT status, {} FROM offline_outbox WHERE tenant_schema = ?1 "
      "AND entity_type IN ('order', 'cash_movement', 'pharmacy_prescription_sale') "
      "AND status IN ('pending', 'processing', 'failed')",
      sessionColumns("record", "$.data"));
  const sql::SqlValue args[] = {sql::SqlValue(schema)};
  return count(connection, query, args, sessionId);
}

}  // namespace session_queue_scan
