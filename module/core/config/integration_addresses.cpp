/*
 * Reads the environment at each call and keeps nothing; an unset variable and a blank one both
 * come out as empty text.
 */
#include "core/config/integration_addresses.hpp"

#include <cstdlib>

#include "core/utils/text.hpp"

namespace {

std::string configuredAddress(const char* name) {
  const char* value = std::getenv(name);
  return value ? trimText(value) : std::string();
}

}  // namespace

std::string IntegrationAddresses::publicBaseUrl() {
  // All trailing slashes go, so "host//" becomes "host", and a value of nothing but slashes ends
  // up empty, which leaves `stripeWebhookUrl` empty too.
  std::string address = configuredAddress("TAVRIN_PUBLIC_BASE_URL");
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

std::string IntegrationAddresses::stripeWebhookUrl() {
  const std::string base = publicBaseUrl();
  return base.empty() ? std::string() : base + "/api/payments/webhooks/stripe/";
}

std::string IntegrationAddresses::mraEisProductionUrl() { return configuredAddress("TAVRIN_MRA_EIS_PRODUCTION_URL"); }

std::string IntegrationAddresses::mraEisSandboxUrl() { return configuredAddress("TAVRIN_MRA_EIS_SANDBOX_URL"); }
