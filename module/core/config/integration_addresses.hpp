#pragma once
// Addresses the integration settings show or fill in, each a setting of the installation (an environment
// variable, blank meaning none): the service's public HTTPS address, which the card gateway's webhook note
// builds on, and the tax authority's EIS endpoints offered as the default for each environment.

#include <string>

struct IntegrationAddresses {
  IntegrationAddresses() = delete;

  // "TAVRIN_PUBLIC_BASE_URL" trimmed, without a trailing "/"; empty when not set.
  static std::string publicBaseUrl();
  // The public address followed by "/api/payments/webhooks/stripe/"; empty when there is no public address.
  static std::string stripeWebhookUrl();
  // "TAVRIN_MRA_EIS_PRODUCTION_URL" and "TAVRIN_MRA_EIS_SANDBOX_URL" trimmed; empty when not set.
  static std::string mraEisProductionUrl();
  static std::string mraEisSandboxUrl();
};
