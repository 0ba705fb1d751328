#include "data/models/pos_session/register.hpp"

#include <algorithm>
#include <cctype>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using json = nlohmann::json;

// The text form of a present value (a number in decimal, anything else as JSON).
std::optional<std::string> presentTextOf(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  if (!value) return std::nullopt;
  return json_value::text(*value).value_or(value->dump());
}

// A whole number: an integer, a real truncated, a text holding a whole number; nothing else.
std::optional<std::int64_t> wholeNumberOf(const json& value) {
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

std::optional<std::string> cashierIn(const JsonFields& fields) {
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

// The readers and the wire function of the field list.
const auto nameOrRegister = [](const json& object, const char* key) {
  std::string name = JsonFields(object).text(key);
  return name.empty() ? std::string("Register") : name;
};
const auto wholeNumber = onValue(wholeNumberOf);
const auto presentText = [](const json& object, const char* key) { return presentTextOf(JsonFields(object), key); };
constexpr auto registerFlag(bool fallback) {
  return onValue([fallback](const json& value) { return Register::_toBool(value, fallback); });
}
const auto flagWhenPresent = [](const json& object, const char* key) -> std::optional<bool> {
  const JsonFields fields(object);
  if (!fields.has(key)) return std::nullopt;
  return Register::_toBool(fields.value(key), false);
};
// The first cashier the answer names, directly or in one of its user objects (the key is the first of many).
const auto cashierOf = [](const json& object, const char*) { return cashierIn(JsonFields(object)); };
const auto objectOrEmpty = [](const json& object, const char* key) { return objectOf(JsonFields(object), key); };
const auto trimmed = [](const std::string& text) { return trimText(text); };

const auto kRegisterFields = std::tuple{TAVRIN_REGISTER_FIELDS(TAVRIN_RECORD_FIELD, Register)};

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
  Register r = readFields<Register>(json, kRegisterFields);
  if (json.is_object()) r.source = json;
  return r;
}

nlohmann::json Register::fieldsJson() const { return writeFields<json>(*this, kRegisterFields); }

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
