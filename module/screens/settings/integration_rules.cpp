/*
 * Turns saved integration records into dialog fields and dialog fields back into JSON write
 * bodies, as plain functions that keep no state between calls. Settings are read through
 * configValue, which treats a missing key and a null alike, so the text and flag readers above it
 * need one rule for absence. The EIS settings go both ways through a single field table, while the
 * gateway settings are read and written key by key. The save checks only report errors and the
 * body builders do not call them, so a caller has to check a form before building its body.
 */
#include "screens/settings/integration_rules.hpp"

#include <algorithm>

#include "core/config/integration_addresses.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/payment_method_tables.hpp"
#include "screens/settings/settings_tax.hpp"

using json = nlohmann::json;

namespace {

// The pointer leads into `config` itself and holds only while that json lives unchanged. Settings
// that are not an object, such as a default-made null json, answer as if every key were missing.
const json* configValue(const json& config, std::string_view key) {
  if (!config.is_object()) return nullptr;
  const auto found = config.find(std::string(key));
  if (found == config.end() || found->is_null()) return nullptr;
  return &*found;
}

// A value that is not text is written out as JSON, so an id stored as the number 17 reads as "17"
// and a stored true as "true".
std::string configText(const json& config, std::string_view key) {
  const json* value = configValue(config, key);
  if (!value) return "";
  if (value->is_string()) return value->get<std::string>();
  return value->dump();
}

// Text never reaches the fallback: "TRUE" gives true, and "yes" or an empty text gives false even
// where the fallback is true. A number such as 1 does give the fallback.
bool configFlag(const json& config, std::string_view key, bool fallback) {
  const json* value = configValue(config, key);
  if (!value) return fallback;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_string()) return lowerText(value->get<std::string>()) == "true";
  return fallback;
}

// Builds a flag reader with its own fallback for the field table. The fallback is captured by
// value because the reader outlives this call.
constexpr auto configFlagOr(bool fallback) {
  return [fallback](const json& config, const char* key) { return configFlag(config, key, fallback); };
}

std::string trimmedSetting(const std::string& text) { return trimText(text); }

// The EIS settings the form edits, read from the record's settings and written back under the same keys.
const auto kMraEisSettingFields = std::tuple{
    jsonField("tin", &MraEisForm::tin, &configText, Put::always, &trimmedSetting),
    jsonField("invoice_prefix", &MraEisForm::invoicePrefix, &configText, Put::always, &trimmedSetting),
    jsonField("default_tax_rate_id", &MraEisForm::defaultTaxRateId, &configText, Put::always, &trimmedSetting),
    jsonField("zero_tax_rate_id", &MraEisForm::zeroTaxRateId, &configText, Put::always, &trimmedSetting),
    jsonField("exempt_tax_rate_id", &MraEisForm::exemptTaxRateId, &configText, Put::always, &trimmedSetting),
    jsonField("auto_submit_invoices", &MraEisForm::autoSubmit, configFlagOr(false)),
    jsonField("submit_credit_notes", &MraEisForm::submitCreditNotes, configFlagOr(true)),
    jsonField("include_qr_on_receipts", &MraEisForm::includeQr, configFlagOr(true)),
    jsonField("require_product_mra_link", &MraEisForm::requireProductLink, configFlagOr(false)),
};

}  // namespace

std::string _stringConfig(const std::optional<json>& config, std::string_view key) {
  return config ? configText(*config, key) : std::string();
}

bool _boolConfig(const std::optional<json>& config, std::string_view key, bool fallback) {
  return config ? configFlag(*config, key, fallback) : fallback;
}

// Both the key and the type must match, so a record of another type under the same provider key is
// passed over. The result is a copy and stays usable after the list is replaced.
std::optional<IntegrationConfig> _findIntegration(const std::vector<IntegrationConfig>& integrations, std::string_view providerKey) {
  for (const auto& integration : integrations) {
    if (integration.providerKey == providerKey && integration.integrationType == "payment_gateway") return integration;
  }
  return std::nullopt;
}

bool _hasEnabledPaymentGateway(const std::vector<IntegrationConfig>& integrations) {
  return std::any_of(integrations.begin(), integrations.end(), [](const IntegrationConfig& integration) {
    return integration.integrationType == "payment_gateway" && integration.isEnabled;
  });
}

std::optional<IntegrationConfig> _findMraEisIntegrationIn(const std::vector<IntegrationConfig>& integrations) {
  return mraEisIntegrationIn(integrations);
}

// The second condition keeps a link that is already on within reach when the business's country is
// not "MW".
bool showsMraEisRow(std::string_view countryCode, const std::optional<IntegrationConfig>& eis) {
  return countryCode == "MW" || (eis && eis->isEnabled);
}

// A message that is not text is shown as JSON, so 42 becomes "42". An empty text is still a
// message and is returned empty, not replaced by the fallback.
std::string testAnswerMessage(const json& answer, const std::string& fallback) {
  if (!answer.is_object()) return fallback;
  const auto message = answer.find("message");
  if (message == answer.end() || message->is_null()) return fallback;
  return message->is_string() ? message->get<std::string>() : message->dump();
}

// ---- payment gateways ----

PaymentGatewayForm paymentGatewayFormFor(const std::vector<IntegrationConfig>& integrations, std::string_view provider,
                                         const std::string& defaultCurrency) {
  const std::optional<IntegrationConfig> record = _findIntegration(integrations, provider);
  const std::optional<json> config = record ? record->config : std::nullopt;
  PaymentGatewayForm form;
  form.provider = std::string(provider);
  // A provider without a record starts switched on; a saved one keeps its own flag. The EIS form
  // does the opposite and starts off.
  form.enabled = !record || record->isEnabled;
  const std::string environment = _stringConfig(config, "environment");
  form.environment = environment.empty() ? "production" : environment;
  form.baseUrl = _stringConfig(config, "base_url");
  const std::string currency = _stringConfig(config, "currency");
  form.currency = currency.empty() ? defaultCurrency : currency;
  form.checkoutTitle = _stringConfig(config, "checkout_title");
  form.fallbackEmail = _stringConfig(config, "fallback_email");
  form.logoUrl = _stringConfig(config, "logo_url");
  form.notes = record ? record->notes.value_or("") : "";
  return form;
}

// `saved` tells whether the gateway already has a record. Its secrets are not shown again, so an
// empty key is accepted there, and the body then carries no key at all. Only Stripe demands a key
// on first save.
PaymentGatewayErrors paymentGatewayErrors(const PaymentGatewayForm& form, bool saved) {
  PaymentGatewayErrors errors;
  if (form.provider == "stripe" && !saved && trimView(form.key).empty()) errors.key = "Secret key is required";
  if (trimView(form.currency).empty()) errors.currency = "Currency is required";
  return errors;
}

json paymentGatewayBody(const PaymentGatewayForm& form, const std::string& defaultCurrency) {
  const bool stripe = form.provider == "stripe";
  json config = json::object();
  config["environment"] = form.environment;
  config["base_url"] = trimText(form.baseUrl);
  // " mwk " is sent as "MWK". Only the typed currency is put in upper case; the default goes as it
  // was passed.
  const std::string currency = upperAscii(trimView(form.currency));
  config["currency"] = currency.empty() ? defaultCurrency : currency;
  // A blank optional setting leaves its key out of the config, unlike `base_url`, which is written
  // even when empty.
  const auto optional = [&config](const char* key, std::string_view text) {
    if (std::string value = trimText(text); !value.empty()) config[key] = std::move(value);
  };
  optional("checkout_title", form.checkoutTitle);
  optional("fallback_email", form.fallbackEmail);
  optional("logo_url", form.logoUrl);

  json credentials = json::object();
  // The same typed key goes under "secret_key" for Stripe and "api_key" for every other provider.
  // A webhook secret is dropped unless the provider is Stripe, and a public key is kept for any
  // provider.
  if (std::string key = trimText(form.key); !key.empty()) credentials[stripe ? "secret_key" : "api_key"] = std::move(key);
  if (std::string secret = trimText(form.webhookSecret); stripe && !secret.empty()) credentials["webhook_secret"] = std::move(secret);
  if (std::string publicKey = trimText(form.publicKey); !publicKey.empty()) credentials["public_key"] = std::move(publicKey);

  json body = json::object();
  body["name"] = _paymentProviderLabel(form.provider) + " Payment Gateway";
  body["integration_type"] = "payment_gateway";
  body["provider_key"] = form.provider;
  body["is_enabled"] = form.enabled;
  body["config"] = std::move(config);
  if (!credentials.empty()) body["credentials"] = std::move(credentials);
  body["notes"] = trimText(form.notes);
  return body;
}

std::string stripeWebhookNote(const std::string& webhookUrl) {
  // The space belongs to the address, so the sentence has no double space when the address is left
  // out.
  const std::string endpoint = webhookUrl.empty() ? "" : " " + webhookUrl;
  return "In Stripe (Developers > Webhooks) add the endpoint" + endpoint +
         " for the checkout.session events, then paste its signing secret above.";
}

// ---- the EIS link ----

std::string _mraDefaultBaseUrl(std::string_view environment) {
  return environment == "production" ? IntegrationAddresses::mraEisProductionUrl() : IntegrationAddresses::mraEisSandboxUrl();
}

// The typed address is compared with both defaults because it usually still belongs to the
// environment being left: the sandbox default becomes the production one on a switch to
// production. An address of the user's own comes back exactly as typed, spaces included.
std::string mraBaseUrlAfterSwitch(std::string_view typed, std::string_view environment) {
  const std::string current = trimText(typed);
  if (current.empty() || current == _mraDefaultBaseUrl("production") || current == _mraDefaultBaseUrl("sandbox")) {
    return _mraDefaultBaseUrl(environment);
  }
  return std::string(typed);
}

MraEisForm mraEisFormFor(const std::optional<IntegrationConfig>& record) {
  const std::optional<json> config = record ? record->config : std::nullopt;
  MraEisForm form;
  form.enabled = record && record->isEnabled;
  const std::string environment = _stringConfig(config, "environment");
  form.environment = environment.empty() ? "sandbox" : environment;
  const std::string address = _stringConfig(config, "base_url");
  // The default address depends on the environment, so `form.environment` must be filled first.
  form.baseUrl = address.empty() ? _mraDefaultBaseUrl(form.environment) : address;
  // A record without settings passes a null json, for which the table's readers give empty texts
  // and their own flag fallbacks.
  readFieldsInto(form, config.value_or(json()), kMraEisSettingFields);
  form.notes = record ? record->notes.value_or("") : "";
  return form;
}

// A link that is switched off may be saved half filled in; the two fields are demanded only once
// it is on.
std::optional<std::string> mraEisSaveError(const MraEisForm& form) {
  if (form.enabled && (trimView(form.baseUrl).empty() || trimView(form.tin).empty())) {
    return std::string("Base URL and taxpayer TIN are required.");
  }
  return std::nullopt;
}

json mraEisBody(const MraEisForm& form) {
  json config = json::object();
  config["environment"] = form.environment;
  config["base_url"] = trimText(form.baseUrl);
  writeFieldsInto(config, form, kMraEisSettingFields);
  // These three flags, the country and the currency have no field in the form. Each save writes
  // them with these fixed values, whatever the record held before.
  config["send_message_hash"] = true;
  config["require_register_mapping"] = true;
  config["generate_offline_signature_on_retry"] = true;
  config["country"] = "MW";
  config["currency"] = "MWK";
  json body = json::object();
  body["name"] = "Malawi Revenue Authority EIS";
  body["integration_type"] = "tax_authority";
  body["provider_key"] = "mra_eis";
  body["is_enabled"] = form.enabled;
  body["config"] = std::move(config);
  body["notes"] = trimText(form.notes);
  return body;
}

// Text of spaces alone counts as missing at each step: a blank rate id with the code "VAT " gives
// "VAT", and with a blank code too, id 7 gives "7".
std::string _taxRateIntegrationCode(const TaxConfiguration& tax) {
  if (std::string external = trimText(tax.externalRateId.value_or("")); !external.empty()) return external;
  if (std::string code = trimText(tax.code); !code.empty()) return code;
  return tax.id ? std::to_string(*tax.id) : std::string();
}

// For example, a default profile named "VAT" with the rate text "16.5%" and the code "A" reads
// "VAT • 16.5% • A • Default". The rate number is formatted only when the profile has no rate
// text.
std::string _taxRateDropdownLabel(const TaxConfiguration& tax) {
  std::vector<std::string> parts{tax.name};
  const std::string display = trimText(tax.rateDisplay.value_or(""));
  parts.push_back(!display.empty() ? display : _formatTaxRate(tax.rate));
  if (std::string code = _taxRateIntegrationCode(tax); !code.empty()) parts.push_back(std::move(code));
  if (tax.isDefault) parts.push_back("Default");
  std::string label;
  for (const auto& part : parts) label += (label.empty() ? "" : " • ") + part;
  return label;
}

std::vector<ui::DropdownOption> _taxRateDropdownItems(const std::vector<TaxConfiguration>& profiles, const std::string& placeholder,
                                                      std::string_view savedCode) {
  std::vector<ui::DropdownOption> items{{.value = "", .label = placeholder}};
  const auto listed = [&items](const std::string& value) {
    return std::any_of(items.begin(), items.end(), [&value](const ui::DropdownOption& item) { return item.value == value; });
  };
  for (const auto& tax : profiles) {
    if (!tax.isActive) continue;
    const std::string code = _taxRateIntegrationCode(tax);
    // The entry's value is what gets saved, so it must be unique: of two active profiles with one
    // code, the first is listed. A profile without a code could not be told from the placeholder.
    if (code.empty() || listed(code)) continue;
    items.push_back({.value = code, .label = _taxRateDropdownLabel(tax)});
  }
  // Inactive profiles were skipped above, so a saved code whose profile is now inactive also lands
  // here. Without this entry the chooser would have no match for the saved choice.
  if (const std::string saved = trimText(savedCode); !saved.empty() && !listed(saved)) {
    items.push_back({.value = saved, .label = saved + " (saved value)"});
  }
  return items;
}
