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

struct Register {
  std::optional<std::int64_t> id;
  std::string name = "Register";
  std::string code;
  std::string location;
  std::string storeName;
  std::string branchName;
  std::string branchCode;
  std::string defaultWarehouseName;
  std::string defaultWarehouseCode;
  std::string deviceId;
  std::string receiptPrefix;
  std::optional<std::int64_t> branch;            // read from branch or branch_id
  std::optional<std::int64_t> defaultWarehouse;  // read from default_warehouse or default_warehouse_id
  bool isActive = true;
  double openingFloat = 0;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;
  std::optional<std::string> ipAddress;  // the value's text form when the key holds one
  std::optional<bool> isOpen;  // only when the key is present
  std::optional<std::string> currentSessionStatus;
  std::optional<std::int64_t> currentSessionId;
  std::optional<std::string> currentCashier;

  bool mraEisEnabled = false;
  bool mraEisHasCredentials = false;
  std::string mraEisSiteId;
  std::string mraEisTerminalId;
  std::string mraEisGlobalTerminalId;
  std::string mraEisTerminalPosition;
  std::string mraEisTerminalLabel;
  std::string mraEisDefaultTaxRateId;
  std::string mraEisLastError;
  std::optional<Timestamp> mraEisActivatedAt;
  std::optional<Timestamp> mraEisLastSyncAt;
  std::int64_t mraEisLastTransactionCount = 0;
  nlohmann::json mraEisConfigVersions = nlohmann::json::object();
  nlohmann::json mraEisLatestConfig = nlohmann::json::object();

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
