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
    {"default_warehouse_name", &Register::defaultWarehouseName},
    {"device_id", &Register::deviceId},
    {"receipt_prefix", &Register::receiptPrefix},
    {"mra_eis_site_id", &Register::mraEisSiteId},
    {"mra_eis_terminal_id", &Register::mraEisTerminalId},
    {"mra_eis_global_terminal_id", &Register::mraEisGlobalTerminalId},
    {"mra_eis_terminal_position", &Register::mraEisTerminalPosition},
    {"mra_eis_terminal_label", &Register::mraEisTerminalLabel},
    {"mra_eis_default_tax_rate_id", &Register::mraEisDefaultTaxRateId},
    {"mra_eis_last_error", &Register::mraEisLastError},
    {"mra_eis_last_sync_at", &Register::mraEisLastSyncAt},
};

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
  r.name = trimView(name).empty() ? "Register" : name;
  r.branch = fields.has("branch") ? fields.foreignKey("branch") : fields.foreignKey("branch_id");
  r.defaultWarehouse =
      fields.has("default_warehouse") ? fields.foreignKey("default_warehouse") : fields.foreignKey("default_warehouse_id");
  r.isActive = _toBool(fields.value("is_active"), true);
  r.openingFloat = fields.number("opening_float");
  r.createdAt = fields.timestamp("created_at");
  r.updatedAt = fields.timestamp("updated_at");
  if (fields.has("is_open")) {
    const nlohmann::json& open = fields.value("is_open");
    if (!open.is_null()) r.isOpen = _toBool(open, false);
  }
  r.currentCashier = cashierOf(fields);
  r.mraEisEnabled = _toBool(fields.value("mra_eis_enabled"), false);
  r.mraEisHasCredentials = _toBool(fields.value("mra_eis_has_credentials"), false);
  r.mraEisLastTransactionCount = fields.integer("mra_eis_last_transaction_count");
  r.mraEisConfigVersions = objectOf(fields, "mra_eis_config_versions");
  r.mraEisLatestConfig = objectOf(fields, "mra_eis_latest_config");
  return r;
}

nlohmann::json Register::toJson() const {
  json out = source.is_object() ? source : json::object();
  out["id"] = id ? json(*id) : json();
  out["name"] = name;
  for (const auto& [key, member] : kTextFields) out[key] = this->*member;
  out["branch"] = branch ? json(*branch) : json();
  out["default_warehouse"] = defaultWarehouse ? json(*defaultWarehouse) : json();
  out["is_active"] = isActive;
  out["opening_float"] = openingFloat;
  out["created_at"] = isoText(createdAt) ? json(*isoText(createdAt)) : json();
  out["updated_at"] = isoText(updatedAt) ? json(*isoText(updatedAt)) : json();
  if (isOpen) out["is_open"] = *isOpen;
  out["mra_eis_enabled"] = mraEisEnabled;
  out["mra_eis_has_credentials"] = mraEisHasCredentials;
  out["mra_eis_last_transaction_count"] = mraEisLastTransactionCount;
  out["mra_eis_config_versions"] = mraEisConfigVersions;
  out["mra_eis_latest_config"] = mraEisLatestConfig;
  return out;
}

namespace {

bool flagOf(const json& versions, const char* key) {
  auto it = versions.find(key);
  return it != versions.end() && Register::_toBool(*it, false);
}

}  // namespace

bool Register::mraEisBlocked() const { return flagOf(mraEisConfigVersions, "blocked"); }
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
