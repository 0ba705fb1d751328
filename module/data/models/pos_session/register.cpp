#include "data/models/pos_session/register.hpp"

#include <algorithm>
#include <cctype>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

using json = nlohmann::json;

// The text fields: the value's text, "" when absent or null; never trimmed.
constexpr std::pair<const char*, std::string Register::*> kTextFields[] = {
    {"code", &Register::code},
    {"location", &Register::location},
    {"store_name", &Register::storeName},
    {"branch_name", &Register::branchName},
    {"branch_code", &Register::branchCode},
    {"default_warehouse_name", &Register::defaultWarehouseName},
    {"default_warehouse_code", &Register::defaultWarehouseCode},
    {"device_id", &Register::deviceId},
    {"receipt_prefix", &Register::receiptPrefix},
    {"mra_eis_site_id", &Register::mraEisSiteId},
    {"mra_eis_terminal_id", &Register::mraEisTerminalId},
    {"mra_eis_global_terminal_id", &Register::mraEisGlobalTerminalId},
    {"mra_eis_terminal_position", &Register::mraEisTerminalPosition},
    {"mra_eis_terminal_label", &Register::mraEisTerminalLabel},
    {"mra_eis_default_tax_rate_id", &Register::mraEisDefaultTaxRateId},
    {"mra_eis_last_error", &Register::mraEisLastError},
};

// Of the text fields, those written always; the others only when not empty.
bool writtenAlways(std::string_view key) { return key == "code"; }

// The text form of a present value (a number in decimal, anything else as JSON).
std::optional<std::string> presentText(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  if (!value) return std::nullopt;
  return json_value::text(*value).value_or(value->dump());
}

// A whole number: an integer, a real truncated, a text holding a whole number; nothing else.
std::optional<std::int64_t> wholeNumber(const json& value) {
  if (value.is_boolean() || value.is_object() || value.is_array()) return std::nullopt;
  return json_value::integer(value);
}

json objectOf(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  return value && value->is_object() ? *value : json::object();
}

std::optional<std::string> firstNonBlank(const JsonFields& fields, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    auto text = fields.optText(key);
    if (text && !trimView(*text).empty()) return text;
  }
  return std::nullopt;
}

std::optional<std::string> cashierOf(const JsonFields& fields) {
  if (auto direct = firstNonBlank(fields, {"current_cashier", "current_cashier_email", "current_cashier_name",
                                           "cashier_email", "cashier_name", "opened_by_email", "opened_by_name"})) {
    return direct;
  }
  for (auto object : {"cashier", "opened_by", "current_cashier_user"}) {
    const json* nested = fields.find(object);
    if (!nested || !nested->is_object()) continue;
    if (auto found = firstNonBlank(JsonFields(*nested), {"email", "name", "display_name", "full_name", "username"})) {
      return found;
    }
  }
  return std::nullopt;
}

std::optional<std::string> isoText(const std::optional<Timestamp>& at) {
  if (!at) return std::nullopt;
  return formatIsoTimestamp(*at);
}

}  // namespace

bool Register::_toBool(const nlohmann::json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    std::string text = trimText(value.get<std::string>());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
  }
  return fallback;
}

Register Register::fromJson(const nlohmann::json& json) {
  const JsonFields fields(json);
  Register r;
  if (json.is_object()) r.source = json;
  r.id = fields.optInteger("id");
  const std::string name = fields.text("name");
  for (const auto& [key, member] : kTextFields) r.*member = fields.text(key);
  r.name = name.empty() ? "Register" : name;
  r.branch = wholeNumber(fields.find("branch") ? fields.value("branch") : fields.value("branch_id"));
  r.defaultWarehouse = wholeNumber(fields.find("default_warehouse") ? fields.value("default_warehouse")
                                                                    : fields.value("default_warehouse_id"));
  r.ipAddress = presentText(fields, "ip_address");
  r.currentSessionStatus = presentText(fields, "current_session_status");
  r.currentSessionId = wholeNumber(fields.value("current_session_id"));
  r.mraEisActivatedAt = fields.timestamp("mra_eis_activated_at");
  r.mraEisLastSyncAt = fields.timestamp("mra_eis_last_sync_at");
  r.isActive = _toBool(fields.value("is_active"), true);
  r.openingFloat = fields.number("opening_float");
  r.createdAt = fields.timestamp("created_at");
  r.updatedAt = fields.timestamp("updated_at");
  if (fields.has("is_open")) r.isOpen = _toBool(fields.value("is_open"), false);
  r.currentCashier = cashierOf(fields);
  r.mraEisEnabled = _toBool(fields.value("mra_eis_enabled"), false);
  r.mraEisHasCredentials = _toBool(fields.value("mra_eis_has_credentials"), false);
  r.mraEisLastTransactionCount = wholeNumber(fields.value("mra_eis_last_transaction_count")).value_or(0);
  r.mraEisConfigVersions = objectOf(fields, "mra_eis_config_versions");
  r.mraEisLatestConfig = objectOf(fields, "mra_eis_latest_config");
  return r;
}

nlohmann::json Register::fieldsJson() const {
  json out = json::object();
  const auto put = [&out](const char* key, const auto& value, bool written) {
    if (written) out[key] = value;
  };
  if (id) out["id"] = *id;
  out["name"] = name;
  for (const auto& [key, member] : kTextFields) put(key, this->*member, writtenAlways(key) || !(this->*member).empty());
  if (branch) out["branch"] = *branch;
  if (defaultWarehouse) out["default_warehouse"] = *defaultWarehouse;
  out["is_active"] = isActive;
  if (ipAddress) out["ip_address"] = *ipAddress;
  out["opening_float"] = openingFloat;
  out["mra_eis_enabled"] = mraEisEnabled;
  put("mra_eis_config_versions", mraEisConfigVersions, !mraEisConfigVersions.empty());
  put("mra_eis_latest_config", mraEisLatestConfig, !mraEisLatestConfig.empty());
  out["mra_eis_last_transaction_count"] = mraEisLastTransactionCount;
  if (mraEisActivatedAt) out["mra_eis_activated_at"] = *isoText(mraEisActivatedAt);
  if (mraEisLastSyncAt) out["mra_eis_last_sync_at"] = *isoText(mraEisLastSyncAt);
  out["mra_eis_has_credentials"] = mraEisHasCredentials;
  if (createdAt) out["created_at"] = *isoText(createdAt);
  if (updatedAt) out["updated_at"] = *isoText(updatedAt);
  if (isOpen) out["is_open"] = *isOpen;
  if (currentSessionStatus) out["current_session_status"] = *currentSessionStatus;
  if (currentSessionId) out["current_session_id"] = *currentSessionId;
  if (currentCashier) out["current_cashier"] = trimText(*currentCashier);
  return out;
}

// The kept keys first; the record's keys that are none or empty are taken out of them, and so are the
// fallback keys of the identifiers, so that reading the result back gives this register.
nlohmann::json Register::toJson() const {
  json out = source.is_object() ? source : json::object();
  for (const char* key : {"id", "location", "store_name", "branch", "branch_id", "branch_name", "branch_code",
                          "default_warehouse", "default_warehouse_id", "default_warehouse_name",
                          "default_warehouse_code", "ip_address", "device_id", "receipt_prefix", "mra_eis_site_id",
                          "mra_eis_terminal_id", "mra_eis_global_terminal_id", "mra_eis_terminal_position",
                          "mra_eis_terminal_label", "mra_eis_default_tax_rate_id", "mra_eis_config_versions",
                          "mra_eis_latest_config", "mra_eis_activated_at", "mra_eis_last_sync_at",
                          "mra_eis_last_error", "created_at", "updated_at", "is_open", "current_session_status",
                          "current_session_id"}) {
    out.erase(key);
  }
  const json fields = fieldsJson();
  for (const auto& [key, value] : fields.items()) out[key] = value;
  return out;
}

namespace {

bool flagOf(const json& versions, const char* key) {
  auto it = versions.find(key);
  return it != versions.end() && Register::_toBool(*it, false);
}

}  // namespace

// The server marks a block under either spelling of two names: a block the authority reported, or its
// instruction to block the terminal. The till and the register screens read this one rule.
bool Register::mraEisBlocked() const {
  for (const char* key : {"blocked", "is_blocked", "should_block_terminal", "shouldBlockTerminal"}) {
    if (flagOf(mraEisConfigVersions, key)) return true;
  }
  return false;
}
bool Register::mraEisActivationOutcomeUnknown() const {
  return flagOf(mraEisConfigVersions, "activation_outcome_unknown");
}
bool Register::mraEisRequiresMraReset() const { return flagOf(mraEisConfigVersions, "requires_mra_reset"); }
bool Register::mraEisRequiresReactivation() const { return flagOf(mraEisConfigVersions, "requires_reactivation"); }
bool Register::mraEisConfirmationPending() const {
  return flagOf(mraEisConfigVersions, "activation_confirmation_pending");
}

std::string Register::mraEisBlockingReason() const {
  const JsonFields fields(mraEisConfigVersions);
  return trimText(fields.text("blocking_reason"));
}

std::string Register::mraEisTaxpayerId() const {
  const JsonFields fields(mraEisConfigVersions);
  const json* found = fields.findFirst({"taxpayer_id", "invoice_taxpayer_id", "mra_invoice_taxpayer_id"});
  if (!found) return "";
  return trimText(json_value::text(*found).value_or(found->dump()));
}

bool Register::hasMraEisSavedConfiguration() const { return !mraEisLatestConfig.empty(); }

bool Register::hasMraEisLocalLink() const {
  if (mraEisHasCredentials) return true;
  for (const auto* text : {&mraEisTerminalId, &mraEisGlobalTerminalId, &mraEisSiteId, &mraEisTerminalPosition,
                           &mraEisDefaultTaxRateId}) {
    if (!text->empty()) return true;
  }
  return !mraEisLatestConfig.empty() || !mraEisConfigVersions.empty();
}
