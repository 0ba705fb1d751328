#pragma once
// A register (till) of the business, with the reading rules of its fiscal-link fields.
//
// `fromJson` is tolerant (missing values take their defaults, no field value makes it fail) and keeps
// every key it was given, so that `toJson` writes back what the server sent — every key that begins
// mra_eis_ included — with the record's keys written over it, each under its own condition (an optional
// key left out when it is none or empty). Two registers are equal when their fields are.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// The members in their order, with the key each is read from and written under. The texts are read as
// their text form ("" when absent or null, never trimmed) and written when not empty, "code" always.
#define TAVRIN_REGISTER_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", field_read::optInteger, Put::ifSet) \
  F(R, std::string, name, "Register", "name", nameOrRegister) /* "Register" when absent or empty */ \
  F(R, std::string, code, {}, "code", field_read::text) \
  F(R, std::string, location, {}, "location", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, storeName, {}, "store_name", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, branchName, {}, "branch_name", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, branchCode, {}, "branch_code", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, defaultWarehouseName, {}, "default_warehouse_name", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, defaultWarehouseCode, {}, "default_warehouse_code", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, deviceId, {}, "device_id", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, receiptPrefix, {}, "receipt_prefix", field_read::text, Put::ifNotEmpty) \
  F(R, std::optional<std::int64_t>, branch, {}, "branch", orKey("branch_id", wholeNumber), Put::ifSet) \
  F(R, std::optional<std::int64_t>, defaultWarehouse, {}, "default_warehouse", \
    orKey("default_warehouse_id", wholeNumber), Put::ifSet) \
  F(R, bool, isActive, true, "is_active", registerFlag(true)) \
  F(R, double, openingFloat, 0, "opening_float", field_read::number) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", field_read::timestamp, Put::ifSet) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", field_read::timestamp, Put::ifSet) \
  F(R, std::optional<std::string>, ipAddress, {}, "ip_address", presentText, Put::ifSet) /* the value's text form */ \
  F(R, std::optional<bool>, isOpen, {}, "is_open", flagWhenPresent, Put::ifSet) /* only when the key is present */ \
  F(R, std::optional<std::string>, currentSessionStatus, {}, "current_session_status", presentText, Put::ifSet) \
  F(R, std::optional<std::int64_t>, currentSessionId, {}, "current_session_id", wholeNumber, Put::ifSet) \
  F(R, std::optional<std::string>, currentCashier, {}, "current_cashier", cashierOf, Put::ifSet, trimmed) \
  F(R, bool, mraEisEnabled, false, "mra_eis_enabled", registerFlag(false)) \
  F(R, bool, mraEisHasCredentials, false, "mra_eis_has_credentials", registerFlag(false)) \
  F(R, std::string, mraEisSiteId, {}, "mra_eis_site_id", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, mraEisTerminalId, {}, "mra_eis_terminal_id", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, mraEisGlobalTerminalId, {}, "mra_eis_global_terminal_id", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, mraEisTerminalPosition, {}, "mra_eis_terminal_position", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, mraEisTerminalLabel, {}, "mra_eis_terminal_label", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, mraEisDefaultTaxRateId, {}, "mra_eis_default_tax_rate_id", field_read::text, Put::ifNotEmpty) \
  F(R, std::string, mraEisLastError, {}, "mra_eis_last_error", field_read::text, Put::ifNotEmpty) \
  F(R, std::optional<Timestamp>, mraEisActivatedAt, {}, "mra_eis_activated_at", field_read::timestamp, Put::ifSet) \
  F(R, std::optional<Timestamp>, mraEisLastSyncAt, {}, "mra_eis_last_sync_at", field_read::timestamp, Put::ifSet) \
  F(R, std::int64_t, mraEisLastTransactionCount, 0, "mra_eis_last_transaction_count", wholeNumber) \
  F(R, nlohmann::json, mraEisConfigVersions, nlohmann::json::object(), "mra_eis_config_versions", objectOrEmpty, \
    Put::ifNotEmpty) \
  F(R, nlohmann::json, mraEisLatestConfig, nlohmann::json::object(), "mra_eis_latest_config", objectOrEmpty, \
    Put::ifNotEmpty)
struct Register {
  TAVRIN_REGISTER_FIELDS(TAVRIN_RECORD_MEMBER, Register)

  // The object it was read from.
  nlohmann::json source = nlohmann::json::object();

  static Register fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;

  // A boolean as such; a number is true when not 0; a text, trimmed and in lower case, "true" or "1" is
  // true and "false" or "0" false; anything else gives the fallback.
  static bool _toBool(const nlohmann::json& value, bool fallback);

  // Fiscal-link getters; the flags read keys of `mraEisConfigVersions`.
  // True when `blocked`, `is_blocked`, `should_block_terminal` or `shouldBlockTerminal` reads true.
  bool mraEisBlocked() const;
  std::string mraEisBlockingReason() const;
  bool mraEisActivationOutcomeUnknown() const;
  bool mraEisRequiresMraReset() const;
  bool mraEisRequiresReactivation() const;
  bool mraEisConfirmationPending() const;
  std::string mraEisTaxpayerId() const;
  bool hasMraEisSavedConfiguration() const;
  bool hasMraEisLocalLink() const;

  bool operator==(const Register& other) const { return fieldsJson() == other.fieldsJson(); }

 private:
  // The record's own keys, as `toJson` writes them over the kept ones.
  nlohmann::json fieldsJson() const;
};
