#pragma once
// The rules of the integrations tab that need no screen: finding the business's gateway and EIS records,
// reading their settings, the write bodies of the payment gateway dialog and of the EIS dialog, and the
// tax-profile choices of the EIS dialog.
//
// Gateway secrets are typed, sent in the write body and forgotten: no rule here reads them back from a
// record, and `credentials` is only built from what was typed.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/tenant/integration_config.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "ui/pickers.hpp"

// ---- records ----

// The value under `key` of a record's settings as text; empty when it is missing or null.
std::string _stringConfig(const std::optional<nlohmann::json>& config, std::string_view key);
// A flag of a record's settings: a boolean as it is, a text true when it reads "true" in any case and false
// otherwise, `fallback` for a missing value or one of another type.
bool _boolConfig(const std::optional<nlohmann::json>& config, std::string_view key, bool fallback = false);

// The first payment gateway with this provider key; none otherwise.
std::optional<IntegrationConfig> _findIntegration(const std::vector<IntegrationConfig>& integrations, std::string_view providerKey);
// Whether any payment gateway of the list is switched on.
bool _hasEnabledPaymentGateway(const std::vector<IntegrationConfig>& integrations);
// The EIS record: the first "mra_eis" of type "tax_authority", else the first "mra_eis"; none otherwise.
std::optional<IntegrationConfig> _findMraEisIntegrationIn(const std::vector<IntegrationConfig>& integrations);
// Whether the integrations tab lists the EIS row: a business in Malawi, or one whose EIS link is on.
bool showsMraEisRow(std::string_view countryCode, const std::optional<IntegrationConfig>& eis);

// The message of a connection test's answer: its "message" as text, else `fallback`.
std::string testAnswerMessage(const nlohmann::json& answer, const std::string& fallback);

// ---- payment gateways ----

// What the payment gateway dialog holds when it is saved, as typed.
struct PaymentGatewayForm {
  std::string provider = "stripe";
  bool enabled = true;
  std::string environment = "production";
  std::string baseUrl = {};
  std::string key = {};
  std::string webhookSecret = {};
  std::string publicKey = {};
  std::string currency = {};
  std::string checkoutTitle = {};
  std::string fallbackEmail = {};
  std::string logoUrl = {};
  std::string notes = {};
};

// The dialog's fields as a provider's saved gateway fills them (the secrets always empty).
PaymentGatewayForm paymentGatewayFormFor(const std::vector<IntegrationConfig>& integrations, std::string_view provider,
                                         const std::string& defaultCurrency);

// The field errors of the gateway form, by field ("key", "currency"); none when it may be saved.
struct PaymentGatewayErrors {
  std::optional<std::string> key = {};
  std::optional<std::string> currency = {};
  bool any() const { return key || currency; }
};
PaymentGatewayErrors paymentGatewayErrors(const PaymentGatewayForm& form, bool saved);

// The create or update body of a gateway; `credentials` only holds what was typed and is left out when
// nothing was.
nlohmann::json paymentGatewayBody(const PaymentGatewayForm& form, const std::string& defaultCurrency);

// The selectable note under the webhook secret: the endpoint is left out when no public address is set.
std::string stripeWebhookNote(const std::string& webhookUrl);

// ---- the EIS link ----

// The default EIS address of an environment: the production one for "production", the sandbox one
// otherwise (both settings).
std::string _mraDefaultBaseUrl(std::string_view environment);
// The address after switching to `environment`: its default when the typed one is blank or either default,
// else the typed one.
std::string mraBaseUrlAfterSwitch(std::string_view typed, std::string_view environment);

// The EIS dialog's fields.
struct MraEisForm {
  bool enabled = false;
  std::string environment = "sandbox";
  std::string baseUrl = {};
  std::string tin = {};
  std::string invoicePrefix = {};
  std::string defaultTaxRateId = {};
  std::string zeroTaxRateId = {};
  std::string exemptTaxRateId = {};
  std::string notes = {};
  bool autoSubmit = false, submitCreditNotes = true, includeQr = true, requireProductLink = false;
  bool operator==(const MraEisForm&) const = default;
};
// The fields as a record fills them, or a new record's defaults.
MraEisForm mraEisFormFor(const std::optional<IntegrationConfig>& record);
// Why the form cannot be saved ("Base URL and taxpayer TIN are required."); none when it can.
std::optional<std::string> mraEisSaveError(const MraEisForm& form);
// The create or update body: name, type, provider, flag, all sixteen settings in order, notes.
nlohmann::json mraEisBody(const MraEisForm& form);

// A tax profile's integration code: its trimmed rate id, else its trimmed code, else its id; empty otherwise.
std::string _taxRateIntegrationCode(const TaxConfiguration& tax);
// A profile's entry text: name, rate, code and "Default", joined by " • ".
std::string _taxRateDropdownLabel(const TaxConfiguration& tax);
// The entries of a tax profile chooser: the placeholder (empty value), each active profile's code once, and
// the saved code followed by " (saved value)" when no profile carries it.
std::vector<ui::DropdownOption> _taxRateDropdownItems(const std::vector<TaxConfiguration>& profiles, const std::string& placeholder,
                                                      std::string_view savedCode);
