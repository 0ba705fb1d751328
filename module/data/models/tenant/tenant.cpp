#include "data/models/tenant/tenant.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

using nlohmann::json;

bool lenientFlag(const JsonFields& fields, std::string_view key) {
  return fields.flag(key, false, FlagRule::trueText());
}

// "portal_types" and "access_kinds": a list, or one text of comma-separated parts.
std::set<std::string> stringSet(const json& value) {
  std::set<std::string> items;
  const auto add = [&items](std::string_view part) {
    if (std::string item = lowerText(trimView(part)); !item.empty()) items.insert(std::move(item));
  };
  if (value.is_array()) {
    for (const auto& element : value) {
      if (const auto text = json_value::text(element)) add(*text);
    }
  } else if (value.is_string()) {
    std::string_view rest = value.get_ref<const std::string&>();
    for (auto comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
      add(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    add(rest);
  }
  return items;
}

bool contains(const std::vector<std::string>& items, std::string_view item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

Timestamp timestampOrNow(const JsonFields& fields, std::string_view key) {
  if (auto instant = fields.timestamp(key)) return *instant;
  return currentTimestamp();
}

void putOptional(json& out, const char* key, const std::optional<std::string>& text) {
  if (text) out[key] = *text;
}

constexpr std::string_view kAccessMetadataKeys[] = {"portal_types",        "access_kinds",
                                                    "has_customer_portal", "has_supplier_portal",
                                                    "access_metadata_available", "is_staff",
                                                    "is_superuser"};

}  // namespace

Domain Domain::fromJson(const json& object) {
  requireObject(object, "domain");
  const JsonFields fields(object);
  Domain domain;
  domain.id = fields.strictOptInteger("id");
  domain.domain = fields.requireText("domain");
  domain.isPrimary = fields.strictFlag("is_primary", false);
  domain.isActive = fields.strictFlag("is_active", true);
  domain.createdAt = fields.strictOptTimestamp("created_at");
  return domain;
}

json Domain::toJson() const {
  json out = json::object();
  if (id) out["id"] = *id;
  out["domain"] = domain;
  out["is_primary"] = isPrimary;
  out["is_active"] = isActive;
  return out;
}

Tenant Tenant::fromJson(const json& object) {
  requireObject(object, "business");
  const JsonFields fields(object);
  Tenant tenant;

  std::set<std::string> portalTypes = stringSet(fields.value("portal_types"));
  if (lenientFlag(fields, "has_customer_portal")) portalTypes.insert("customer");
  if (lenientFlag(fields, "has_supplier_portal")) portalTypes.insert("supplier");

  std::set<std::string> accessKinds = stringSet(fields.value("access_kinds"));
  if (lenientFlag(fields, "is_owner")) accessKinds.insert("owner");
  if (lenientFlag(fields, "is_staff")) accessKinds.insert("staff");
  if (lenientFlag(fields, "is_superuser")) accessKinds.insert("superuser");
  accessKinds.insert(portalTypes.begin(), portalTypes.end());

  tenant.portalTypes.assign(portalTypes.begin(), portalTypes.end());
  tenant.accessKinds.assign(accessKinds.begin(), accessKinds.end());
  tenant.accessMetadataAvailable = std::any_of(std::begin(kAccessMetadataKeys), std::end(kAccessMetadataKeys),
                                               [&fields](std::string_view key) { return fields.has(key); });

  tenant.id = fields.requireInteger("id");
  tenant.name = fields.requireText("name");
  tenant.businessName = fields.strictText("business_name", tenant.name);
  tenant.legalName = fields.strictOptText("legal_name");
  tenant.email = fields.strictText("email");
  tenant.phone = fields.strictOptText("phone");
  tenant.phoneAlt = fields.strictOptText("phone_alt");
  tenant.website = fields.strictOptText("website");
  tenant.address = fields.strictOptText("address");
  tenant.city = fields.strictOptText("city");
  tenant.state = fields.strictOptText("state");
  tenant.country = fields.strictOptText("country");
  tenant.postalCode = fields.strictOptText("postal_code");
  tenant.taxId = fields.strictOptText("tax_id");
  tenant.registrationNumber = fields.strictOptText("registration_number");
  tenant.vatRegistered = lenientFlag(fields, "vat_registered");
  tenant.vatNumber = fields.strictOptText("vat_number");
  tenant.primaryVerticalKey = fields.strictOptText("primary_vertical_key");
  if (const json* features = fields.strictOptObject("features")) tenant.features = *features;
  tenant.isActive = fields.strictFlag("is_active", true);
  tenant.onboardingComplete = lenientFlag(fields, "onboarding_complete");
  tenant.notes = fields.strictOptText("notes");
  tenant.logo = fields.strictOptText("logo");
  tenant.timezone = fields.strictText("timezone", "Africa/Blantyre");
  tenant.locale = fields.strictText("locale", "en-MW");
  tenant.domain = fields.strictOptText("domain");
  tenant.schemaName = fields.strictText("schema_name");
  tenant.isOwner = lenientFlag(fields, "is_owner");
  tenant.createdAt = timestampOrNow(fields, "created_at");
  tenant.updatedAt = timestampOrNow(fields, "updated_at");
  if (const json* domains = fields.strictOptArray("domains")) tenant.domains = readList(*domains, Domain::fromJson);
  if (const json* activity = fields.find("activity"); activity && activity->is_object()) tenant.activity = *activity;
  return tenant;
}

json Tenant::toJson() const {
  json out = json::object();
  out["id"] = id;
  out["name"] = name;
  out["business_name"] = businessName;
  putOptional(out, "legal_name", legalName);
  out["email"] = email;
  putOptional(out, "phone", phone);
  putOptional(out, "phone_alt", phoneAlt);
  putOptional(out, "website", website);
  putOptional(out, "address", address);
  putOptional(out, "city", city);
  putOptional(out, "state", state);
  putOptional(out, "country", country);
  putOptional(out, "postal_code", postalCode);
  putOptional(out, "tax_id", taxId);
  putOptional(out, "registration_number", registrationNumber);
  out["vat_registered"] = vatRegistered;
  putOptional(out, "vat_number", vatNumber);
  putOptional(out, "primary_vertical_key", primaryVerticalKey);
  out["features"] = features;
  out["is_active"] = isActive;
  out["onboarding_complete"] = onboardingComplete;
  putOptional(out, "notes", notes);
  putOptional(out, "logo", logo);
  out["timezone"] = timezone;
  out["locale"] = locale;
  putOptional(out, "domain", domain);
  out["schema_name"] = schemaName;
  out["is_owner"] = isOwner;
  out["portal_types"] = portalTypes;
  out["access_kinds"] = accessKinds;
  out["has_customer_portal"] = hasCustomerPortal();
  out["has_supplier_portal"] = hasSupplierPortal();
  out["access_metadata_available"] = accessMetadataAvailable;
  out["created_at"] = formatIsoTimestamp(createdAt);
  out["updated_at"] = formatIsoTimestamp(updatedAt);
  if (domains) {
    json list = json::array();
    for (const auto& entry : *domains) list.push_back(entry.toJson());
    out["domains"] = std::move(list);
  }
  if (activity) out["activity"] = *activity;
  return out;
}

Tenant Tenant::copyWith(std::optional<std::vector<std::string>> newAccessKinds,
                        std::optional<bool> newAccessMetadataAvailable,
                        std::optional<std::vector<std::string>> newPortalTypes) const {
  Tenant copy = *this;
  if (newAccessKinds) copy.accessKinds = std::move(*newAccessKinds);
  if (newAccessMetadataAvailable) copy.accessMetadataAvailable = *newAccessMetadataAvailable;
  if (newPortalTypes) copy.portalTypes = std::move(*newPortalTypes);
  return copy;
}

bool Tenant::hasCustomerPortal() const { return contains(portalTypes, "customer"); }

bool Tenant::hasSupplierPortal() const { return contains(portalTypes, "supplier"); }

bool Tenant::isPortalOnlyAccess() const {
  const bool hasPortal = hasCustomerPortal() || hasSupplierPortal();
  const bool hasWorkspace = contains(accessKinds, "owner") || contains(accessKinds, "staff") ||
                            contains(accessKinds, "superuser");
  return hasPortal && !hasWorkspace;
}

const std::string& Tenant::displayName() const { return businessName.empty() ? name : businessName; }

std::string Tenant::fullAddress() const {
  std::string joined;
  for (const auto* part : {&address, &city, &state, &country, &postalCode}) {
    if (!*part || (*part)->empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += **part;
  }
  return joined;
}
