/*
 * Checks how a login record in JSON becomes a User, how that user answers permission questions,
 * and how it is written back. Most cases start from minimalUser and use userTestWith to lay the
 * keys under test over it. An absent key falls back to a default, while a value of the wrong type
 * makes the read throw JsonReadError. Rights may arrive in several shapes and end up in
 * tenantPermissions, which the permission checks consult.
 */
#include "data/models/auth/user.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"

namespace {

using nlohmann::json;

// These two keys are the ones the reader insists on; StrictAboutTypes shows a record without
// either of them being refused.
json minimalUser() { return {{"id", 7}, {"email", "ann@shop.test"}}; }

// The record is taken by value, so the caller's copy stays as it was. A key in extra replaces the
// whole value under that key; nested objects are not merged.
json userTestWith(json object, const json& extra) {
  object.update(extra);
  return object;
}

// A bare record gets the weakest role and no staff or superuser flag, yet counts as active and has
// notifications on.
TEST(UserReader, DefaultsOfAMinimalRecord) {
  const User user = User::fromLoginJson(minimalUser());
  EXPECT_EQ(user.id, 7);
  EXPECT_EQ(user.email, "ann@shop.test");
  EXPECT_EQ(user.name, "");
  EXPECT_EQ(user.phone, std::nullopt);
  EXPECT_EQ(user.role, UserRole::viewer);
  EXPECT_TRUE(user.isActive);
  EXPECT_FALSE(user.isStaff);
  EXPECT_FALSE(user.isSuperuser);
  EXPECT_FALSE(user.isVerified);
  EXPECT_TRUE(user.notificationsEnabled);
  EXPECT_EQ(user.themePreference, "light");
  EXPECT_EQ(user.language, "en");
  EXPECT_EQ(user.lastLogin, std::nullopt);
  EXPECT_EQ(user.tenantPermissions, std::nullopt);
}

// Upper and lower case do not matter here, unlike in userRoleTable.fromWire, which reads "Admin"
// as the fallback. An unknown type and a null both give viewer instead of a failure.
TEST(UserReader, RolesFromUserType) {
  // The first column is json and not a string so that a row can hold null.
  const std::pair<json, UserRole> cases[] = {
      {"admin", UserRole::admin},           {"Manager", UserRole::manager},        {"CASHIER", UserRole::cashier},
      {"stock_keeper", UserRole::stockKeeper}, {"StockKeeper", UserRole::stockKeeper}, {"customer", UserRole::customer},
      {"supplier", UserRole::supplier},     {"owner", UserRole::viewer},           {nullptr, UserRole::viewer},
  };
  for (const auto& [type, role] : cases) {
    EXPECT_EQ(User::fromLoginJson(userTestWith(minimalUser(), {{"user_type", type}})).role, role) << type.dump();
  }
  EXPECT_EQ(wireValue(UserRole::stockKeeper), "stock_keeper");
  EXPECT_EQ(displayLabel(UserRole::stockKeeper), "Stock Keeper");
  EXPECT_EQ(memberText(UserRole::stockKeeper), "UserRole.stockKeeper");
}

// Nothing is converted: the id 7.0 is refused although its value is whole, and so are "true" and 1
// for a flag. An unreadable date throws too, instead of counting as absent.
TEST(UserReader, StrictAboutTypes) {
  const json unreadable[] = {
      json{{"email", "a@b.test"}},
      json{{"id", "7"}, {"email", "a@b.test"}},
      json{{"id", 7.0}, {"email", "a@b.test"}},
      json{{"id", 7}},
      json{{"id", 7}, {"email", 12}},
      userTestWith(minimalUser(), {{"is_active", "true"}}),
      userTestWith(minimalUser(), {{"is_verified", 1}}),
      userTestWith(minimalUser(), {{"phone", 265888}}),
      userTestWith(minimalUser(), {{"user_type", 3}}),
      userTestWith(minimalUser(), {{"last_login", "yesterday"}}),
      userTestWith(minimalUser(), {{"created_at", 1700000000}}),
      userTestWith(minimalUser(), {{"tenant_permissions", {{"is_superuser", "yes"}}}}),
      json::array(),
  };
  for (const auto& record : unreadable) EXPECT_THROW(User::fromLoginJson(record), JsonReadError) << record.dump();
  // Null is treated like an absent key, not like a value of the wrong type.
  EXPECT_NO_THROW(User::fromLoginJson(userTestWith(minimalUser(), {{"phone", nullptr}, {"is_active", nullptr}})));
}

TEST(UserReader, RightsFromEachShape) {
  const json rights = {{"is_superuser", false}, {"permissions", {"view_order"}}};
  EXPECT_EQ(User::fromLoginJson(userTestWith(minimalUser(), {{"tenant_permissions", rights}})).tenantPermissions->permissions,
            std::vector<std::string>{"view_order"});
  // "permissions" counts only as an object; a list there is not the rights object.
  EXPECT_EQ(User::fromLoginJson(userTestWith(minimalUser(), {{"permissions", rights}})).tenantPermissions->permissions,
            std::vector<std::string>{"view_order"});
  EXPECT_EQ(User::fromLoginJson(userTestWith(minimalUser(), {{"permissions", {"view_order"}}})).tenantPermissions,
            std::nullopt);

  // With no rights object in the record, one is put together from the loose keys: the staff flag,
  // the effective permissions and the permissions of the groups.
  const User user = User::fromLoginJson(userTestWith(minimalUser(), {
      {"is_staff", true},
      {"effective_permissions", {"view_product"}},
      {"groups", json::array({{{"name", "Tills"}, {"permissions", {"open_session"}}}})},
  }));
  ASSERT_TRUE(user.tenantPermissions);
  EXPECT_TRUE(user.tenantPermissions->isStaff);
  EXPECT_FALSE(user.tenantPermissions->isSuperuser);
  // The comparison depends on order: the right from the group stands before the effective one.
  EXPECT_EQ(user.tenantPermissions->permissions, (std::vector<std::string>{"open_session", "view_product"}));
  EXPECT_TRUE(user.hasPermission("pos.add_possession"));
}

// A superuser flag on the record itself grants nothing inside a business; the flag in the business
// rights does.
TEST(UserRights, ChecksGoThroughTheBusinessRights) {
  User platformAdmin = User::fromLoginJson(userTestWith(minimalUser(), {{"is_superuser", true}}));
  EXPECT_FALSE(platformAdmin.hasPermission("view_product"));
  EXPECT_FALSE(platformAdmin.hasAnyPermission({}));

  TenantPermissions owner;
  owner.isSuperuser = true;
  const User businessSuperuser = platformAdmin.withPermissions(owner);
  EXPECT_TRUE(businessSuperuser.hasPermission("anything_at_all"));
  // Asking for nothing is answered with no, even for a superuser who holds whatever single right
  // is asked for.
  EXPECT_FALSE(businessSuperuser.hasAnyPermission({}));
  EXPECT_FALSE(businessSuperuser.withPermissions(std::nullopt).hasPermission("view_product"));
  // An empty optional leaves the rights in place here, while withPermissions takes it as an order
  // to remove them.
  EXPECT_TRUE(businessSuperuser.copyWith(std::nullopt).hasPermission("view_product"));

  TenantPermissions reports;
  // Rights match across an app prefix and a plural: this one satisfies the question for
  // "export_report" below.
  reports.permissions = {"reports.export_reports"};
  const User analyst = platformAdmin.withPermissions(reports);
  EXPECT_TRUE(analyst.canViewReports());
  EXPECT_FALSE(analyst.canViewOrders());
  EXPECT_TRUE(analyst.hasAnyPermission(std::vector<std::string>{"view_order", "export_report"}));
}

TEST(UserWriter, WritesEveryKeyAndReadsBack) {
  const json full = {
      {"id", 3},
      {"email", "joe@shop.test"},
      {"name", "Joe Banda"},
      {"phone", "+265 888"},
      {"user_type", "stockkeeper"},
      {"is_verified", true},
      {"notifications_enabled", false},
      {"last_login", "2024-04-02T09:15:00+02:00"},
      {"tenant_permissions", {{"is_staff", true}, {"permissions", {"view_stockitem"}}}},
  };
  const User user = User::fromLoginJson(full);
  const json written = user.toJson();
  // Keys without a value are written as null and not left out, so the count does not depend on how
  // full the record was.
  EXPECT_EQ(written.size(), 18u);
  EXPECT_EQ(written["user_type"], "stock_keeper");
  // Times are written in UTC with milliseconds: 09:15 at +02:00 becomes 07:15Z.
  EXPECT_EQ(written["last_login"], "2024-04-02T07:15:00.000Z");
  EXPECT_TRUE(written["created_at"].is_null());
  EXPECT_TRUE(written["address"].is_null());
  EXPECT_EQ(written["tenant_permissions"]["permissions"], json({"view_stockitem"}));
  // The written text differs from the input in the role's spelling and the time zone, yet it has
  // to read back as an equal user.
  EXPECT_EQ(User::fromLoginJson(written), user);
  EXPECT_EQ(user.firstName(), "Joe");
  EXPECT_TRUE(User::fromLoginJson(minimalUser()).toJson()["tenant_permissions"].is_null());
}

}  // namespace
