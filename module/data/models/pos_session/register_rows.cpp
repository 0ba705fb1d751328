/*
 * Converts a register to its local table row and back, with the register's own JSON as the common
 * form. Writing serialises the register once and takes both the stored text and the columns looked
 * up by key from that one result. Reading prefers the stored text, so a change made to a column
 * alone goes unseen while that text still parses to an object. The column fallback passes no
 * branch or warehouse name, so a register rebuilt that way holds less.
 */
#include "data/models/pos_session/register_rows.hpp"

#include <chrono>

namespace {

using json = nlohmann::json;

std::optional<std::string> optionalText(const json& form, const char* key) {
  const auto found = form.find(key);
  if (found == form.end() || found->is_null()) return std::nullopt;
  if (found->is_string()) return found->get<std::string>();
  // Other kinds are kept as their JSON text, so the number 12 becomes "12".
  return found->dump();
}

std::optional<std::int64_t> optionalId(const json& form, const char* key) {
  const auto found = form.find(key);
  if (found == form.end()) return std::nullopt;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  // A real number is cut toward zero: 7.9 gives 7.
  if (found->is_number()) return static_cast<std::int64_t>(found->get<double>());
  // An embedded record stands for its id: {"id": 5} gives 5.
  if (found->is_object()) return optionalId(*found, "id");
  return std::nullopt;
}

}  // namespace

RegistersTableCompanion registerToCompanion(const Register& value) {
  const json form = value.toJson();
  RegistersTableCompanion others{.id = value.id.value_or(0),
                                 .location = value.location,
                                 .storeName = value.storeName,
                                 .isActive = value.isActive,
                                 .ipAddress = optionalText(form, "ip_address"),
                                 .deviceId = value.deviceId,
                                 .receiptPrefix = value.receiptPrefix,
                                 .openingFloat = value.openingFloat,
                                 .isOpen = value.isOpen,
                                 .currentSessionStatus = optionalText(form, "current_session_status"),
                                 .currentSessionId = optionalId(form, "current_session_id"),
                                 .currentCashier = value.currentCashier,
                                 .dataJson = form.dump(),
                                 .lastSyncedAt = std::optional<sql::DateTime>(
                                     std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()))};
  return RegistersTableCompanion::insert(value.name, value.code, std::move(others));
}

Register registerFromRow(const RegistersTableData& row) {
  if (!row.dataJson.empty() && row.dataJson != "{}") {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object, so control falls through to the columns instead of throwing.
    const auto stored = json::parse(row.dataJson, nullptr, false);
    if (stored.is_object()) return Register::fromJson(stored);
  }
  json columns{{"id", row.id},
               {"name", row.name},
               {"code", row.code},
               {"location", row.location},
               {"store_name", row.storeName},
               {"is_active", row.isActive},
               {"device_id", row.deviceId},
               {"receipt_prefix", row.receiptPrefix},
               {"opening_float", row.openingFloat}};
  // These columns are added only when set, so `fromJson` meets a missing key rather than a null.
  if (row.ipAddress) columns["ip_address"] = *row.ipAddress;
  if (row.isOpen) columns["is_open"] = *row.isOpen;
  if (row.currentSessionStatus) columns["current_session_status"] = *row.currentSessionStatus;
  if (row.currentSessionId) columns["current_session_id"] = *row.currentSessionId;
  if (row.currentCashier) columns["current_cashier"] = *row.currentCashier;
  return Register::fromJson(columns);
}
