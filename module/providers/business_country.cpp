/*
 * Plain lookups of the tenant's `country` field, with null and "MW" as the answers when nothing
 * fits.
 */
#include "providers/business_country.hpp"

const Country* businessCountryOf(const std::optional<Tenant>& business) {
  return business ? countryOf(business->country) : nullptr;
}

std::string businessCountryCodeOf(const std::optional<Tenant>& business) {
  if (!business) return "MW";
  return countryCodeOf(business->country).value_or("MW");
}
