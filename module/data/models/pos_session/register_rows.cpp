#include "data/models/pos_session/register_rows.hpp"

RegistersTableCompanion registerToCompanion(const Register& value) {
  RegistersTableCompanion others{.id = value.id.value_or(0),
                                 .location = value.location,
                                 .storeName = value.storeName,
                                 .isActive = value.isActive,
                                 .deviceId = value.deviceId,
                                 .receiptPrefix = value.receiptPrefix,
                                 .openingFloat = value.openingFloat,
                                 .isOpen = value.isOpen,
                                 .currentCashier = value.currentCashier,
                                 .dataJson = value.toJson().dump()};
  return RegistersTableCompanion::insert(value.name, value.code, std::move(others));
}

Register registerFromRow(const RegistersTableData& row) {
  if (!row.dataJson.empty() && row.dataJson != "{}") {
    const auto stored = nlohmann::json::parse(row.dataJson, nullptr, false);
    if (stored.is_object()) return Register::fromJson(stored);
  }
  nlohmann::json columns{{"id", row.id},
                         {"name", row.name},
                         {"code", row.code},
                         {"location", row.location},
                         {"store_name", row.storeName},
                         {"is_active", row.isActive},
                         {"device_id", row.deviceId},
                         {"receipt_prefix", row.receiptPrefix},
                         {"opening_float", row.openingFloat}};
  if (row.isOpen) columns["is_open"] = *row.isOpen;
  if (row.currentCashier) columns["current_cashier"] = *row.currentCashier;
  return Register::fromJson(columns);
}
