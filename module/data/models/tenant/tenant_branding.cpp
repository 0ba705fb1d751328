#include "data/models/tenant/tenant_branding.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

namespace {

namespace rd = config_read;

// Every text keeps its default when missing or null; so do the counts where they do not read.
const auto kTenantBrandingFields = std::tuple{TAVRIN_TENANT_BRANDING_FIELDS(TAVRIN_RECORD_FIELD, TenantBranding)};

}  // namespace

TenantBranding TenantBranding::fromJson(const json& object) {
  requireObject(object, "tenant branding");
  return readFields<TenantBranding>(object, kTenantBrandingFields, currentTimestamp());
}

json TenantBranding::toJson() const { return writeFields<json>(*this, kTenantBrandingFields); }
