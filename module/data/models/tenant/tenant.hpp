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

struct Domain {
  std::optional<std::int64_t> id;
  std::string domain;
  bool isPrimary = false;
  bool isActive = true;
  std::optional<Timestamp> createdAt;  // read, never written

  // "domain" must be a text, "id" an integer when present, the flags booleans, "created_at" ISO 8601;
  // anything else throws JsonReadError.
  static Domain fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const Domain&) const = default;
};

struct Tenant {
  std::int64_t id = 0;
  std::string name;
  std::string businessName;
  std::optional<std::string> legalName;
  std::string email;
  std::optional<std::string> phone;
  std::optional<std::string> phoneAlt;
  std::optional<std::string> website;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> country;
  std::optional<std::string> postalCode;
  std::optional<std::string> taxId;
  std::optional<std::string> registrationNumber;
  bool vatRegistered = false;
  std::optional<std::string> vatNumber;
  // The key of the business's primary industry module.
  std::optional<std::string> primaryVerticalKey;
  nlohmann::json features = nlohmann::json::object();
  bool isActive = true;
  bool onboardingComplete = false;
  std::optional<std::string> notes;
  std::optional<std::string> logo;  // a media path
  std::string timezone = "Africa/Blantyre";
  std::string locale = "en-MW";
  std::optional<std::string> domain;
  std::string schemaName;
  bool isOwner = false;
  // Lower-case, sorted, without repeats: "customer", "supplier".
  std::vector<std::string> portalTypes;
  // Lower-case, sorted, without repeats: "owner", "staff", "superuser", the portal types, and any other
  // kind the server names.
  std::vector<std::string> accessKinds;
  // The record said in which capacities the user may enter the business.
  bool accessMetadataAvailable = false;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  std::optional<std::vector<Domain>> domains;
  std::optional<nlohmann::json> activity;  // an object
  // The plan's limits, when the server names them.
  std::optional<std::int64_t> maxUsers;
  std::optional<std::int64_t> maxProducts;
  std::optional<std::int64_t> maxRegisters;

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
