#pragma once
// The country of the business in use, read from the session.

#include <optional>
#include <string>

#include "core/utils/countries.hpp"
#include "data/models/tenant/tenant.hpp"
#include "providers/auth_provider.hpp"

// The business's country; null without a business or when its country reads as none of the list.
const Country* businessCountryOf(const std::optional<Tenant>& business);
// The business's ISO code; "MW" without a business or when its country cannot be read.
std::string businessCountryCodeOf(const std::optional<Tenant>& business);

// The same from a state-container reference (a view's, a provider's or the container itself).
template <typename Ref>
const Country* businessCountry(Ref& ref) {
  return businessCountryOf(ref.read(authProvider).currentTenant);
}
template <typename Ref>
std::string businessCountryCode(Ref& ref) {
  return businessCountryCodeOf(ref.read(authProvider).currentTenant);
}
