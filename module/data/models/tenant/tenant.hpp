#pragma once
// A business the signed-in user may work in, and its web domains.
//
// The schema name keys everything the device keeps for the business: the request headers, the local
// database file, the offline keys and the saved reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

#define TAVRIN_DOMAIN_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", tenant_read::strict<&JsonFields::strictOptInteger>, Put::ifSet) \
  F(R, std::string, domain, {}, "domain", tenant_read::strict<&JsonFields::requireText>) \
  F(R, bool, isPrimary, false, "is_primary", tenant_read::flagOr(false)) \
  F(R, bool, isActive, true, "is_active", tenant_read::flagOr(true)) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", tenant_read::strict<&JsonFields::strictOptTimestamp>, Put::never) /* read, never written */
struct Domain {
  TAVRIN_DOMAIN_FIELDS(TAVRIN_RECORD_MEMBER, Domain)

  // "domain" must be a text, "id" an integer when present, the flags booleans, "created_at" ISO 8601;
  // anything else throws JsonReadError.
  static Domain fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const Domain&) const = default;
};

#define TAVRIN_TENANT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", tenant_read::strict<&JsonFields::requireInteger>) \
  F(R, std::string, name, {}, "name", tenant_read::strict<&JsonFields::requireText>) \
  F(R, std::string, businessName, {}, "business_name", businessNameOf) \
  F(R, std::optional<std::string>, legalName, {}, "legal_name", tenant_read::optText, Put::ifSet) \
  F(R, std::string, email, {}, "email", tenant_read::textOr("")) \
  F(R, std::optional<std::string>, phone, {}, "phone", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, phoneAlt, {}, "phone_alt", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, website, {}, "website", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, address, {}, "address", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, city, {}, "city", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, state, {}, "state", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, country, {}, "country", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, postalCode, {}, "postal_code", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, taxId, {}, "tax_id", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, registrationNumber, {}, "registration_number", tenant_read::optText, Put::ifSet) \
  F(R, bool, vatRegistered, false, "vat_registered", tenant_read::lenient) \
  F(R, std::optional<std::string>, vatNumber, {}, "vat_number", tenant_read::optText, Put::ifSet) \
  /* The key of the business's primary industry module. */ \
  F(R, std::optional<std::string>, primaryVerticalKey, {}, "primary_vertical_key", tenant_read::optText, Put::ifSet) \
  F(R, nlohmann::json, features, nlohmann::json::object(), "features", featuresOf) \
  F(R, bool, isActive, true, "is_active", tenant_read::flagOr(true)) \
  F(R, bool, onboardingComplete, false, "onboarding_complete", tenant_read::lenient) \
  F(R, std::optional<std::string>, notes, {}, "notes", tenant_read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, logo, {}, "logo", tenant_read::optText, Put::ifSet) /* a media path */ \
  F(R, std::string, timezone, "Africa/Blantyre", "timezone", tenant_read::textOr("Africa/Blantyre")) \
  F(R, std::string, locale, "en-MW", "locale", tenant_read::textOr("en-MW")) \
  F(R, std::optional<std::string>, domain, {}, "domain", tenant_read::optText, Put::ifSet) \
  F(R, std::string, schemaName, {}, "schema_name", tenant_read::textOr("")) \
  F(R, bool, isOwner, false, "is_owner", tenant_read::lenient) \
  /* Lower-case, sorted, without repeats: "customer", "supplier". */ \
  F(R, std::vector<std::string>, portalTypes, {}) \
  /* Lower-case, sorted, without repeats: "owner", "staff", "superuser", the portal types, and any other */ \
  /* kind the server names. */ \
  F(R, std::vector<std::string>, accessKinds, {}) \
  /* The record said in which capacities the user may enter the business. */ \
  F(R, bool, accessMetadataAvailable, false) \
  F(R, Timestamp, createdAt, {}, "created_at", tenant_read::now) \
  F(R, Timestamp, updatedAt, {}, "updated_at", tenant_read::now) \
  F(R, std::optional<std::vector<Domain>>, domains, {}, "domains", domainsOf, Put::ifSet, recordList) \
  F(R, std::optional<nlohmann::json>, activity, {}, "activity", activityOf, Put::ifSet) /* an object */ \
  /* The plan's limits, when the server names them. */ \
  F(R, std::optional<std::int64_t>, maxUsers, {}, "max_users", limitOf, Put::ifSet) \
  F(R, std::optional<std::int64_t>, maxProducts, {}, "max_products", limitOf, Put::ifSet) \
  F(R, std::optional<std::int64_t>, maxRegisters, {}, "max_registers", limitOf, Put::ifSet)
struct Tenant {
  TAVRIN_TENANT_FIELDS(TAVRIN_RECORD_MEMBER, Tenant)

  // Strict where the record has a plain type ("id" an integer, "name" a text, optional texts texts or
  // null, "features" an object, "is_active" a boolean, "domains" a list of domain objects): anything else
  // throws JsonReadError. The lenient flags ("vat_registered", "onboarding_complete", "is_owner", the
  // portal flags) are true only for true or the text "true" in any letter case. Missing or unreadable
  // time stamps read as the time of reading.
  static Tenant fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  // A copy with the access metadata replaced where given.
  Tenant copyWith(std::optional<std::vector<std::string>> accessKinds,
                  std::optional<bool> accessMetadataAvailable,
                  std::optional<std::vector<std::string>> portalTypes) const;

  bool hasCustomerPortal() const;
  bool hasSupplierPortal() const;
  // The user enters this business only through a portal: it has a portal and none of the user's access
  // kinds is "owner", "staff" or "superuser".
  bool isPortalOnlyAccess() const;
  // The business name when not empty, else the name.
  const std::string& displayName() const;
  // Address, city, state, country and postal code, those present and not empty, joined with ", ".
  std::string fullAddress() const;

  bool operator==(const Tenant&) const = default;
};
