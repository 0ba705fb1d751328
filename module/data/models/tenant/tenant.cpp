/*
 * Turns the server's business and domain records into structs and back. Most keys go through
 * tables expanded from the header's field macros, with small readers here that choose between
 * failing on a wrong type and falling back. The access lists are the exception: fromJson merges
 * several keys into sets before it runs the table, and toJson adds the lists after it. The portal
 * checks then look at those lists alone, so whatever fills them decides how the user enters the
 * business.
 */
#include "data/models/tenant/tenant.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using nlohmann::json;

bool lenientFlag(const JsonFields& fields, std::string_view key) {
  return fields.flag(key, false, FlagRule::trueText());
}

// "portal_types" and "access_kinds": a list, or one text of comma-separated parts.
std::set<std::string> stringSet(const json& value) {
  // The set drops repeats and sorts, whichever form the value has: " Customer, SUPPLIER,,customer"
  // gives {"customer", "supplier"}. A value that is neither a list nor a text gives an empty set.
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
    // The last part has no comma after it, and a text without commas comes here whole. After a
    // trailing comma the rest is empty, and add drops it.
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

namespace tenant_read {

// Adapts a JsonFields method to the (object, key) call the field tables make, so that a row can
// name the method as a template argument.
template <auto Method>
constexpr auto strict = [](const json& object, const char* key) { return (JsonFields(object).*Method)(key); };
constexpr auto optText = strict<&JsonFields::strictOptText>;
constexpr auto lenient = [](const json& object, const char* key) { return lenientFlag(JsonFields(object), key); };
constexpr auto flagOr(bool fallback) {
  return [fallback](const json& object, const char* key) { return JsonFields(object).strictFlag(key, fallback); };
}
constexpr auto textOr(const char* fallback) {
  return [fallback](const json& object, const char* key) { return JsonFields(object).strictText(key, fallback); };
}
constexpr auto now = [](const json& object, const char* key) { return timestampOrNow(JsonFields(object), key); };

}  // namespace rd

const auto kDomainFields = std::tuple{TAVRIN_DOMAIN_FIELDS(TAVRIN_RECORD_FIELD, Domain)};

// The business's name to show: "business_name", else the name.
constexpr auto businessNameOf = [](const json& object, const char* key) {
  const JsonFields fields(object);
  // "name" is required even when "business_name" is present, because the fallback is evaluated
  // before the call.
  return fields.strictText(key, fields.requireText("name"));
};
constexpr auto featuresOf = [](const json& object, const char* key) -> std::optional<json> {
  if (const json* features = JsonFields(object).strictOptObject(key)) return *features;
  return std::nullopt;
};
constexpr auto domainsOf = [](const json& object, const char* key) -> std::optional<std::vector<Domain>> {
  if (const json* domains = JsonFields(object).strictOptArray(key)) return readList(*domains, Domain::fromJson);
  return std::nullopt;
};
// A limit the console shows: an integer, else none (a wrong type is not worth failing the record over).
constexpr auto limitOf = [](const json& object, const char* key) -> std::optional<std::int64_t> {
  const json* value = JsonFields(object).find(key);
  // 25 reads as 25, while 25.0 and "25" give none: the JSON library keeps 25.0 as a floating-point
  // number, not an integer.
  if (value && (value->is_number_integer() || value->is_number_unsigned())) return value->get<std::int64_t>();
  return std::nullopt;
};
constexpr auto activityOf = [](const json& object, const char* key) -> std::optional<json> {
  if (const json* activity = JsonFields(object).find(key); activity && activity->is_object()) return *activity;
  return std::nullopt;
};

// The business's keys in the order they are read (a wrong type fails on the first); the portal and access
// lists, read from several keys, are read and written apart.
const auto kTenantFields = std::tuple{TAVRIN_TENANT_FIELDS(TAVRIN_RECORD_FIELD, Tenant)};

constexpr std::string_view kAccessMetadataKeys[] = {"portal_types",        "access_kinds",
                                                    "has_customer_portal", "has_supplier_portal",
                                                    "access_metadata_available", "is_staff",
                                                    "is_superuser"};

}  // namespace

Domain Domain::fromJson(const json& object) {
  requireObject(object, "domain");
  return readFields<Domain>(object, kDomainFields);
}

json Domain::toJson() const { return writeFields<json>(*this, kDomainFields); }

Tenant Tenant::fromJson(const json& object) {
  requireObject(object, "business");
  const JsonFields fields(object);
  Tenant tenant;

  // The flags only add to the list: "portal_types": ["supplier"] with "has_customer_portal": true
  // gives both, and a false flag removes nothing.
  std::set<std::string> portalTypes = stringSet(fields.value("portal_types"));
  if (lenientFlag(fields, "has_customer_portal")) portalTypes.insert("customer");
  if (lenientFlag(fields, "has_supplier_portal")) portalTypes.insert("supplier");

  std::set<std::string> accessKinds = stringSet(fields.value("access_kinds"));
  if (lenientFlag(fields, "is_owner")) accessKinds.insert("owner");
  if (lenientFlag(fields, "is_staff")) accessKinds.insert("staff");
  if (lenientFlag(fields, "is_superuser")) accessKinds.insert("superuser");
  // Portal types count as access kinds, but not the other way round: "customer" named only in
  // "access_kinds" gives no customer portal.
  accessKinds.insert(portalTypes.begin(), portalTypes.end());

  tenant.portalTypes.assign(portalTypes.begin(), portalTypes.end());
  tenant.accessKinds.assign(accessKinds.begin(), accessKinds.end());
  tenant.accessMetadataAvailable = std::any_of(std::begin(kAccessMetadataKeys), std::end(kAccessMetadataKeys),
                                               [&fields](std::string_view key) { return fields.has(key); });

  // A wrong type throws from here, and the half-filled local tenant is dropped with it, so the
  // caller gets a whole record or none.
  readFieldsInto(tenant, object, kTenantFields);
  return tenant;
}

json Tenant::toJson() const {
  json out = writeFields<json>(*this, kTenantFields);
  // "is_staff" and "is_superuser" have no keys of their own in the output; they survive as entries
  // of "access_kinds", which fromJson reads back. The two portal flags are worked out from
  // portalTypes, so they cannot disagree with the list.
  out["portal_types"] = portalTypes;
  out["access_kinds"] = accessKinds;
  out["has_customer_portal"] = hasCustomerPortal();
  out["has_supplier_portal"] = hasSupplierPortal();
  out["access_metadata_available"] = accessMetadataAvailable;
  return out;
}

Tenant Tenant::copyWith(std::optional<std::vector<std::string>> newAccessKinds,
                        std::optional<bool> newAccessMetadataAvailable,
                        std::optional<std::vector<std::string>> newPortalTypes) const {
  Tenant copy = *this;
  // The lists are taken as given, with no lower-casing, no sorting and no merging of portal types
  // into the access kinds. Pass them in the form fromJson makes: the portal checks compare exact
  // text, and equality compares the order too.
  if (newAccessKinds) copy.accessKinds = std::move(*newAccessKinds);
  if (newAccessMetadataAvailable) copy.accessMetadataAvailable = *newAccessMetadataAvailable;
  if (newPortalTypes) copy.portalTypes = std::move(*newPortalTypes);
  return copy;
}

bool Tenant::hasCustomerPortal() const { return contains(portalTypes, "customer"); }

bool Tenant::hasSupplierPortal() const { return contains(portalTypes, "supplier"); }

bool Tenant::isPortalOnlyAccess() const {
  const bool hasPortal = hasCustomerPortal() || hasSupplierPortal();
  // Access kinds of "customer" alone leave the user portal-only; adding "staff" ends that, while
  // an unlisted kind such as "auditor" changes nothing. The isOwner member is not consulted, only
  // the list.
  const bool hasWorkspace = contains(accessKinds, "owner") || contains(accessKinds, "staff") ||
                            contains(accessKinds, "superuser");
  return hasPortal && !hasWorkspace;
}

const std::string& Tenant::displayName() const { return businessName.empty() ? name : businessName; }

std::string Tenant::fullAddress() const {
  std::string joined;
  // Pointers spare a copy of each optional. With the address "Plot 4", an empty city and the
  // country "Malawi" the result is "Plot 4, Malawi": the separator goes in only when a part is
  // already there.
  for (const auto* part : {&address, &city, &state, &country, &postalCode}) {
    if (!*part || (*part)->empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += **part;
  }
  return joined;
}
