/*
 * Checks how a user's rights are read from JSON and then asked for. permissionStrings flattens the
 * accepted shapes into codenames, TenantPermissions::fromJson merges them from several keys and
 * from the groups, and hasPermission compares the result with a request and its aliases from
 * permissionAliases. The tables go through these steps one at a time, so a failing alias row often
 * explains a failing match row.
 */
#include "data/models/auth/tenant_permissions.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"

namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

// Sets nothing but the codenames, so isSuperuser keeps its default and cannot let a request
// through in place of a match.
TenantPermissions granting(Strings codenames) {
  TenantPermissions rights;
  rights.permissions = std::move(codenames);
  return rights;
}

// The request itself comes first, then its name without the part up to the last dot
// ("a.b.view_posdashboard" gives "view_posdashboard"), then other verbs and nouns. Comparing whole
// vectors fixes the order and rules out repeats. Names with nothing to vary, such as "pos." and
// "reports", give just themselves.
TEST(PermissionAliases, InOrderOfFirstAppearance) {
  const struct {
    const char* requested;
    Strings aliases;
  } cases[] = {
      {"pos.add_possession",
       {"pos.add_possession", "add_possession", "create_possession", "add_pos_session", "create_session",
        "open_session"}},
      {"view_report", {"view_report", "report", "view_reports"}},
      {"inventory_view_stock", {"inventory_view_stock", "view_stock"}},
      {"view_stock", {"view_stock", "stock"}},
      {"change_product", {"change_product", "edit_product", "manage_product", "edit_products"}},
      {"delete_order", {"delete_order", "remove_order", "void_order"}},
      {"view_staffprofile", {"view_staffprofile", "staffprofile", "view_staff", "view_staff_profile"}},
      {"add_staffprofile", {"add_staffprofile", "create_staffprofile", "add_staff", "create_staff", "manage_staff"}},
      {"view_warehouse", {"view_warehouse", "warehouse", "view_inventory"}},
      {"manage_attendance", {"manage_attendance", "manage_staff", "edit_staff"}},
      {"view_workflow", {"view_workflow", "workflow", "view_workflowinstance"}},
      {"a.b.view_posdashboard", {"a.b.view_posdashboard", "view_posdashboard", "posdashboard", "view_pos_dashboard"}},
      {"approve_expense", {"approve_expense"}},
      {"pos.", {"pos."}},
      {"reports", {"reports"}},
  };
  for (const auto& c : cases) EXPECT_EQ(permissionAliases(c.requested), c.aliases) << c.requested;
}

// A grant may carry an app prefix, but the alias has to follow the dot directly:
// "sessions.open_session" serves "pos.add_possession" through its alias "open_session", whereas
// "products.xview_product" does not serve "view_product". A plain ends-with test would wrongly
// pass that last row.
TEST(PermissionMatching, GrantedCodenamesAgainstRequests) {
  const struct {
    Strings granted;
    const char* requested;
    bool passes;
  } cases[] = {
      {{"open_session"}, "pos.add_possession", true},
      {{"sessions.open_session"}, "pos.add_possession", true},
      {{"reports.view_reports"}, "view_report", true},
      {{"product"}, "view_product", true},
      {{"view_stock"}, "inventory_view_stock", true},
      {{"xview_product"}, "view_product", false},
      {{"products.xview_product"}, "view_product", false},
      {{"view_product"}, "products.view_product", true},
      {{"products.view_product"}, "view_product", true},
      {{"edit_products"}, "change_product", true},
      {{"manage_staff"}, "change_staffprofile", true},
      {{"void_order"}, "delete_sessionorder", true},
      {{"view_order"}, "view_customer", false},
      {{"add_product"}, "view_product", false},
      {{}, "view_product", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(granting(c.granted).hasPermission(c.requested), c.passes)
        << c.requested << " with " << json(c.granted).dump();
  }
}

// The permission list is empty here, so the flag alone decides, even for an unknown or an empty
// codename.
TEST(PermissionMatching, BusinessSuperuserPassesEverything) {
  TenantPermissions rights;
  rights.isSuperuser = true;
  EXPECT_TRUE(rights.hasPermission("launch_rocket"));
  EXPECT_TRUE(rights.hasPermission(""));
}

// An object gives its bare codename and, if an app is known, the same name qualified by it:
// "products.product" supplies "products", hence "products.add_product". A codename that already
// has a prefix gets no second one, and ".x" has an empty app, so the bare name stands alone. Lists
// are flattened at any depth shown here, with 5 and true turned into text.
TEST(PermissionStrings, EveryShapeTheServerSends) {
  const struct {
    json value;
    Strings codenames;
  } cases[] = {
      {" add_product ", {"add_product"}},
      {"", {}},
      {nullptr, {}},
      {{{"codename", "add_product"}, {"content_type", "products.product"}}, {"add_product", "products.add_product"}},
      {{{"codename", "products.add_product"}, {"content_type", "products.product"}}, {"products.add_product"}},
      {{{"code", "view_order"}, {"app_label", " orders "}}, {"view_order", "orders.view_order"}},
      {{{"codename", nullptr}, {"name", "view_order"}, {"category", "sales"}}, {"view_order", "sales.view_order"}},
      {{{"codename", "  "}, {"content_type", "x"}}, {}},
      {{{"permission", "view_order"}, {"content_type", ".x"}}, {"view_order"}},
      {json::array({"a", json::array({"b", {{"codename", "c"}}}), 5, true}), {"a", "b", "c", "5", "true"}},
  };
  for (const auto& c : cases) EXPECT_EQ(permissionStrings(c.value), c.codenames) << c.value.dump();
}

TEST(TenantPermissionsReader, CollectsSortsAndDeduplicates) {
  const json answer = {
      {"is_staff", true},
      {"groups_details",
       json::array({{{"id", "3"}, {"label", "Cashiers"}, {"permission_details", json::array({"view_order", "add_order"})}},
                    " Managers ", "", "   ", 7})},
      {"groups", json::array({{{"id", 99}}})},  // ignored: "groups_details" is present
      {"effective_permissions", json::array({"view_product", "add_order"})},
      {"permissions", json::array({{{"codename", "add_product"}, {"content_type", "products.product"}}})},
      {"direct_permissions", "view_product"},
      {"group_permissions", json::array({"Zeta", "alpha"})},
  };
  const auto rights = TenantPermissions::fromJson(answer);
  EXPECT_TRUE(rights.isStaff);
  EXPECT_FALSE(rights.isSuperuser);
  // Groups keep the order they were sent in and so do their codenames; a bare text or number
  // becomes a name with id 0, and blank entries vanish.
  EXPECT_EQ(rights.groups, (std::vector<Group>{{3, "Cashiers", {"view_order", "add_order"}},
                                               {0, "Managers", {}},
                                               {0, "7", {}}}));
  // "view_order" arrives only inside the Cashiers group, so group rights count as the user's own.
  // Sorting goes by character code, which puts "Zeta" before the lower-case names.
  EXPECT_EQ(rights.permissions,
            (Strings{"Zeta", "add_order", "add_product", "alpha", "products.add_product", "view_order", "view_product"}));
  EXPECT_EQ(TenantPermissions::fromJson(rights.toJson()), rights);
}

// A wrong flag could grant or hide rights, so text and numbers throw, while null reads as false.
// Odd shapes elsewhere are tolerated: the object without a codename adds nothing and 12.5 becomes
// "12.5".
TEST(TenantPermissionsReader, FlagsMustBeBooleansButShapesNeverFail) {
  EXPECT_THROW(TenantPermissions::fromJson({{"is_superuser", "true"}}), JsonReadError);
  EXPECT_THROW(TenantPermissions::fromJson({{"is_staff", 1}}), JsonReadError);
  EXPECT_THROW(TenantPermissions::fromJson(json::array()), JsonReadError);
  const auto rights = TenantPermissions::fromJson(
      {{"is_staff", nullptr}, {"groups", "admins"}, {"permissions", {{"x", 1}}}, {"permission_details", 12.5}});
  EXPECT_FALSE(rights.isStaff);
  EXPECT_TRUE(rights.groups.empty());
  EXPECT_EQ(rights.permissions, Strings{"12.5"});
}

// An unreadable id becomes 0 and 2.9 is cut to 2. The codenames are read here from
// "permissions_details" but written under "permissions".
TEST(GroupReader, NeverFails) {
  EXPECT_EQ(Group::fromJson({{"id", "x"}, {"name", 5}, {"permissions_details", json::array({"a"})}}),
            (Group{0, "5", {"a"}}));
  EXPECT_EQ(Group::fromJson({{"id", 2.9}}), (Group{2, "", {}}));
  EXPECT_EQ(Group::fromJson(json::array()), (Group{0, "", {}}));
  const Group group{4, "Stock", {"view_stockitem"}};
  EXPECT_EQ(group.toJson(), (json{{"id", 4}, {"name", "Stock"}, {"permissions", {"view_stockitem"}}}));
}

}  // namespace
