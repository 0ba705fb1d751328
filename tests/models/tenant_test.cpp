/*
 * Checks how a tenant record is read, written and asked about access. Each record starts from
 * minimalTenant and gets its special keys through with, so a test shows just what differs.
 * Tenant::fromJson fills defaults, throws JsonReadError for some wrong types and tolerates others,
 * and works out portalTypes and accessKinds from lists and flags together. toJson is checked by
 * reading its result back, and the last test covers the values derived from these fields.
 */
#include "data/models/tenant/tenant.hpp"

#include <gtest/gtest.h>

#include "core/utils/json_fields.hpp"

namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

// Holds the two keys that cannot be left out: a record lacking either "id" or "name" throws, as
// the strict cases below show.
json minimalTenant() { return {{"id", 12}, {"name", "Lilongwe Stores"}}; }

// Keys in extra replace those of the same name and the others are added. The object is taken by
// value, so the caller's record stays as it was.
json with(json object, const json& extra) {
  object.update(extra);
  return object;
}

TEST(TenantReader, DefaultsOfAMinimalRecord) {
  // Taken before reading, because a record without "created_at" gets the current time; the value
  // can then be bracketed between this moment and a later one.
  const Timestamp before = currentTimestamp();
  const Tenant tenant = Tenant::fromJson(minimalTenant());
  EXPECT_EQ(tenant.businessName, "Lilongwe Stores");
  EXPECT_EQ(tenant.email, "");
  EXPECT_EQ(tenant.timezone, "Africa/Blantyre");
  EXPECT_EQ(tenant.locale, "en-MW");
  EXPECT_EQ(tenant.schemaName, "");
  EXPECT_TRUE(tenant.isActive);
  EXPECT_FALSE(tenant.vatRegistered);
  EXPECT_EQ(tenant.features, json::object());
  EXPECT_TRUE(tenant.portalTypes.empty());
  EXPECT_TRUE(tenant.accessKinds.empty());
  EXPECT_FALSE(tenant.accessMetadataAvailable);
  EXPECT_EQ(tenant.domains, std::nullopt);
  EXPECT_EQ(tenant.activity, std::nullopt);
  EXPECT_GE(tenant.createdAt, before);
  EXPECT_LE(tenant.createdAt, currentTimestamp());
  // A null business name falls back to the name at reading time, just as a missing one does.
  EXPECT_EQ(Tenant::fromJson(with(minimalTenant(), {{"business_name", nullptr}})).businessName, "Lilongwe Stores");
}

// Lists may come as comma-separated text; entries are trimmed, lower-cased, sorted and freed of
// blanks and repeats. A portal also counts as an access kind, so " Customer , supplier," fills
// both lists. The last column tells whether access data was sent at all: "has_customer_portal" 1,
// "is_superuser" null and "portal_types" 5 give true without granting anything, whereas "is_owner"
// "yes" leaves it false.
TEST(TenantReader, AccessMetadata) {
  const struct {
    json extra;
    Strings portalTypes;
    Strings accessKinds;
    bool metadata;
  } cases[] = {
      {{{"portal_types", " Customer , supplier,"}}, {"customer", "supplier"}, {"customer", "supplier"}, true},
      {{{"portal_types", json::array({"SUPPLIER", " ", "supplier"})}}, {"supplier"}, {"supplier"}, true},
      {{{"has_customer_portal", "TRUE"}}, {"customer"}, {"customer"}, true},
      {{{"has_customer_portal", 1}}, {}, {}, true},
      {{{"is_owner", true}, {"is_staff", "true"}}, {}, {"owner", "staff"}, true},
      {{{"is_owner", "yes"}}, {}, {}, false},
      {{{"access_kinds", json::array({"Staff", "auditor"})}, {"is_superuser", "True"}},
       {},
       {"auditor", "staff", "superuser"},
       true},
      {{{"access_metadata_available", false}}, {}, {}, true},
      {{{"is_superuser", nullptr}}, {}, {}, true},
      {{{"portal_types", 5}}, {}, {}, true},
  };
  for (const auto& c : cases) {
    const Tenant tenant = Tenant::fromJson(with(minimalTenant(), c.extra));
    EXPECT_EQ(tenant.portalTypes, c.portalTypes) << c.extra.dump();
    EXPECT_EQ(tenant.accessKinds, c.accessKinds) << c.extra.dump();
    EXPECT_EQ(tenant.accessMetadataAvailable, c.metadata) << c.extra.dump();
  }
}

TEST(TenantReader, StrictWhereThePlainTypeIsGiven) {
  // Each record breaks one thing. Domain entries are as strict as the tenant itself: one without
  // "domain", with a text id or with an unreadable "created_at" makes the whole tenant fail.
  const json unreadable[] = {
      json{{"name", "x"}},
      json{{"id", "12"}, {"name", "x"}},
      json{{"id", 12}},
      with(minimalTenant(), {{"phone", 999}}),
      with(minimalTenant(), {{"features", json::array()}}),
      with(minimalTenant(), {{"is_active", "true"}}),
      with(minimalTenant(), {{"schema_name", 4}}),
      with(minimalTenant(), {{"domains", {{"domain", "a.test"}}}}),
      with(minimalTenant(), {{"domains", json::array({"a.test"})}}),
      with(minimalTenant(), {{"domains", json::array({{{"id", 1}}})}}),
      with(minimalTenant(), {{"domains", json::array({{{"id", "1"}, {"domain", "a.test"}}})}}),
      with(minimalTenant(), {{"domains", json::array({{{"domain", "a.test"}, {"created_at", "soon"}}})}}),
  };
  for (const auto& record : unreadable) EXPECT_THROW(Tenant::fromJson(record), JsonReadError) << record.dump();

  // The same kinds of mistake are harmless in these fields: "vat_registered" takes 1 as false
  // where "is_active" refuses even "true", and the tenant's own time stamps may be unreadable
  // where a domain's may not.
  const Tenant lenient = Tenant::fromJson(with(minimalTenant(), {
      {"vat_registered", 1}, {"onboarding_complete", "True"}, {"activity", "dormant"},
      {"created_at", 12}, {"updated_at", "not a date"}, {"phone", nullptr}, {"features", nullptr}}));
  EXPECT_FALSE(lenient.vatRegistered);
  EXPECT_TRUE(lenient.onboardingComplete);
  EXPECT_EQ(lenient.activity, std::nullopt);
  EXPECT_EQ(lenient.phone, std::nullopt);
  EXPECT_EQ(lenient.features, json::object());
}

TEST(TenantWriter, WritesAndReadsBack) {
  const json full = with(minimalTenant(), {
      {"business_name", "LS Ltd"},
      {"legal_name", "Lilongwe Stores Limited"},
      {"city", "Lilongwe"},
      {"country", "MW"},
      {"vat_registered", "true"},
      {"primary_vertical_key", "pharmacy"},
      {"features", {{"loyalty", true}}},
      {"schema_name", "lilongwe_stores"},
      {"is_owner", true},
      {"portal_types", {"customer"}},
      {"created_at", "2023-06-01T08:00:00Z"},
      {"updated_at", "2024-01-02T03:04:05.678Z"},
      {"domains", json::array({{{"id", 1}, {"domain", "ls.test"}, {"is_primary", true},
                                 {"created_at", "2023-06-01T08:00:00Z"}},
                                {{"domain", "shop.ls.test"}}})},
      {"activity", {{"state", "active"}}},
  });
  const Tenant tenant = Tenant::fromJson(full);
  const json written = tenant.toJson();

  // "customer" was never sent as an access kind; it comes from "portal_types" and joins "owner" in
  // sorted order. The two portal flags are likewise written from what was worked out, not copied
  // from the input.
  EXPECT_EQ(written["access_kinds"], json({"customer", "owner"}));
  EXPECT_EQ(written["has_customer_portal"], true);
  EXPECT_EQ(written["has_supplier_portal"], false);
  EXPECT_EQ(written["created_at"], "2023-06-01T08:00:00.000Z");
  // The second domain shows the defaults: not primary, active, and no "id" key when none was
  // given.
  EXPECT_EQ(written["domains"], json::array({{{"id", 1}, {"domain", "ls.test"}, {"is_primary", true}, {"is_active", true}},
                                             {{"domain", "shop.ls.test"}, {"is_primary", false}, {"is_active", true}}}));
  EXPECT_FALSE(written.contains("phone"));
  EXPECT_FALSE(written.contains("notes"));
  EXPECT_TRUE(written.contains("vat_registered"));

  // Not const, since a domain time stamp has to be put back before the comparison.
  Tenant readBack = Tenant::fromJson(written);
  EXPECT_TRUE(readBack.accessMetadataAvailable);
  // ASSERT ends the test here if the domains are missing; the next line would otherwise
  // dereference an empty optional. The second domain had no time stamp to begin with, so the first
  // alone is restored.
  ASSERT_TRUE(readBack.domains);
  (*readBack.domains)[0].createdAt = (*tenant.domains)[0].createdAt;  // domain time stamps are not written
  EXPECT_EQ(readBack, tenant);

  // This createdAt comes from the clock, not from a text, so the comparison fails if the written
  // form loses any of its precision.
  const Tenant unstamped = Tenant::fromJson(minimalTenant());
  EXPECT_EQ(Tenant::fromJson(unstamped.toJson()).createdAt, unstamped.createdAt);
}

TEST(TenantAccess, PortalsAndDerivedValues) {
  const auto tenantWith = [](const json& extra) { return Tenant::fromJson(with(minimalTenant(), extra)); };
  // Portal-only needs at least one portal and no other kind of access: staff or superuser rights
  // cancel it, and a tenant without access data does not qualify.
  EXPECT_TRUE(tenantWith({{"has_supplier_portal", true}}).isPortalOnlyAccess());
  EXPECT_FALSE(tenantWith({{"has_supplier_portal", true}, {"is_staff", true}}).isPortalOnlyAccess());
  EXPECT_FALSE(tenantWith({{"access_kinds", "superuser"}, {"portal_types", "customer"}}).isPortalOnlyAccess());
  EXPECT_FALSE(tenantWith(json::object()).isPortalOnlyAccess());

  const Tenant portal = tenantWith({{"portal_types", "customer"}});
  EXPECT_TRUE(portal.hasCustomerPortal());
  EXPECT_FALSE(portal.hasSupplierPortal());
  // The given kinds replace the old ones and are not merged with them: portal had "customer" among
  // its kinds, and the copy has just "owner". Fields not passed, such as name, carry over.
  const Tenant merged = portal.copyWith(Strings{"owner"}, std::nullopt, Strings{});
  EXPECT_EQ(merged.accessKinds, Strings{"owner"});
  EXPECT_TRUE(merged.accessMetadataAvailable);
  EXPECT_FALSE(merged.hasCustomerPortal());
  EXPECT_EQ(merged.name, portal.name);

  // An empty business name is kept at reading, unlike null, so displayName has to make the
  // fallback itself.
  EXPECT_EQ(tenantWith({{"business_name", ""}}).displayName(), "Lilongwe Stores");
  EXPECT_EQ(tenantWith({{"business_name", "LS"}}).displayName(), "LS");
  // The empty city is skipped together with its separator, so no doubled comma appears.
  EXPECT_EQ(tenantWith({{"address", "Area 3"}, {"city", ""}, {"country", "Malawi"}, {"postal_code", "P/B 1"}}).fullAddress(),
            "Area 3, Malawi, P/B 1");
}

}  // namespace
