// The access control records' tolerant readers, and the repository's calls on a scripted server: what
// each sends, which statuses it takes, and a save of a user's access that never wipes what it did not read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/rbac_repository.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Pins how loosely typed rows become typed fields. An absent is_active means active while an
// explicit null means inactive, so the reader has to tell a missing key from a null one.
TEST(RbacRecords, UsersReadTheirFlagsGroupsAndNameTolerantly) {
  struct Case {
    const char* name;
    json row;
    bool active, staff;
    std::vector<std::int64_t> groupIds;
    std::vector<std::string> groupNames;
  };
  // The flag reader takes the number 1 and the word TRUE in capitals, but not the text "1". In the
  // last row 0 and -2 are dropped, "5" is parsed and the object gives its id, which leaves {5, 7}.
  // An empty group_ids does not end the search: the ids then come from the groups objects.
  const Case cases[] = {
      {"no is_active", {{"id", 1}}, true, false, {}, {}},
      {"null is_active", {{"is_active", nullptr}}, false, false, {}, {}},
      {"staff as the text 1", {{"tenant_permissions", {{"is_staff", "1"}}}}, true, false, {}, {}},
      {"staff as the number 1", {{"tenant_permissions", {{"is_staff", 1}}}}, true, true, {}, {}},
      {"staff as TRUE", {{"tenant_permissions", {{"is_staff", "TRUE"}}}}, true, true, {}, {}},
      {"groups when the ids are empty",
       {{"tenant_permissions", {{"group_ids", json::array()}, {"groups", {{{"id", 3}, {"name", "Cashiers"}}}}}}},
       true, false, {3}, {"Cashiers"}},
      {"mixed ids", {{"tenant_permissions", {{"group_ids", {0, -2, "5", {{"id", 7}}}}}}}, true, false, {5, 7}, {}},
  };
  for (const Case& c : cases) {
    const RbacUser user = RbacUser::fromJson(c.row);
    EXPECT_EQ(user.isActive, c.active) << c.name;
    EXPECT_EQ(user.isStaff, c.staff) << c.name;
    EXPECT_EQ(user.groupIds, c.groupIds) << c.name;
    EXPECT_EQ(user.groupNames, c.groupNames) << c.name;
  }
  // A name of spaces counts as blank, so the email stands in for it.
  EXPECT_EQ(RbacUser::fromJson({{"name", "   "}, {"email", "ana@example.com"}}).displayName(), "ana@example.com");
  EXPECT_EQ(RbacUser::fromJson({{"name", "Ana"}, {"email", "ana@example.com"}, {"id", "12"}}).id, 12);
}

TEST(RbacRecords, AccessLaysThePermissionsObjectOverTheAnswer) {
  // The two flags disagree on purpose: the inner true has to win over the outer false.
  const auto inner = RbacUserAccess::fromJson({{"is_superuser", false}, {"permissions", {{"is_superuser", true}}}});
  EXPECT_TRUE(inner.isSuperuser);
  // Here permissions is a list, so there is nothing to lay over the answer and the outer flag
  // stands. The text "junk" among the details is dropped.
  const auto listed = RbacUserAccess::fromJson(
      {{"is_superuser", true}, {"permissions", {"a", "b"}}, {"groups_details", {{{"id", 4}}, {{"id", 0}}}},
       {"permissions_details", {{{"id", 9}, {"codename", "view_sale"}}, "junk"}}});
  EXPECT_TRUE(listed.isSuperuser);
  // The id 0 is kept here, unlike in a user's group_ids, where ids below 1 are dropped.
  EXPECT_EQ(listed.groupIds, (std::vector<std::int64_t>{4, 0}));
  ASSERT_EQ(listed.directPermissions.size(), 1u);
  EXPECT_EQ(listed.directPermissions[0].codename, "view_sale");
  // This flag records whether the answer carried direct permissions at all. An empty list alone
  // could not tell "none" from "not read", and the save test below depends on that difference.
  EXPECT_TRUE(listed.hasDirectPermissions);
  EXPECT_FALSE(RbacUserAccess::fromJson({{"is_staff", true}}).hasDirectPermissions);
}

TEST(RbacRecords, DashboardAndAuditEntriesTakeTheFirstPresentName) {
  const auto dashboard = RbacDashboard::fromJson(
      {{"total_groups", 2.9}, {"permissions_by_category", {{"sales", "4"}, {"stock", true}}},
       {"recent_audit_logs", {{{"id", 1}, {"performed_by_email", nullptr}, {"performed_by_name", "Ana"},
                               {"target_user", "bo@example.com"}, {"created_at", "2026-01-02T03:04:05Z"}}}}});
  EXPECT_EQ(dashboard.totalGroups, 2);
  EXPECT_EQ(dashboard.permissionsByCategory, (std::map<std::string, std::int64_t>{{"sales", 4}, {"stock", 0}}));
  ASSERT_EQ(dashboard.recentAuditLogs.size(), 1u);
  EXPECT_EQ(dashboard.recentAuditLogs[0].performedBy, "Ana");
  EXPECT_EQ(dashboard.recentAuditLogs[0].targetUser, "bo@example.com");
  EXPECT_EQ(dashboard.recentAuditLogs[0].createdAt, "2026-01-02T03:04:05Z");
}

// Items that are not objects are skipped, so the text beside the row does not count. A list under
// another key, such as data, reads as empty instead of failing.
TEST(RbacRecords, ListAnswersAreABareListOrItsResults) {
  const json row{{"id", 1}, {"email", "a@example.com"}};
  EXPECT_EQ(RbacRepository::listOf(json{row, "skip"}).size(), 1u);
  EXPECT_EQ(RbacRepository::listOf(json{{"results", {row}}}).size(), 1u);
  EXPECT_TRUE(RbacRepository::listOf(json{{"data", {row}}}).empty());
}

class RbacRepositoryTest : public ServicesTest {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts signed in.
  RbacRepositoryTest() { signIn("acme"); }
  // Reads the body of the latest request to the path, so call it right after the request in
  // question; at least one must have been sent. With exceptions turned off, a body that is not
  // JSON gives a discarded value, which fails the comparison instead of throwing.
  json sentTo(const std::string& path) { return json::parse(http->requestsTo(path).back().body, nullptr, false); }
  RbacRepository repository;
};

TEST_F(RbacRepositoryTest, ASaveSendsTheWholeAccessAndNeverWipesUnreadDirectPermissions) {
  const std::string path = "/api/rbac/user-permissions/5/";
  http->on(Method::patch, path).reply(200, {{"is_staff", true}, {"group_ids", {1, 2}}});

  // Read with them, removing one sends all four members, the remaining list among them.
  RbacUserAccess withDirect = RbacUserAccess::fromJson(
      {{"is_staff", true}, {"is_superuser", false}, {"group_ids", {1}}, {"direct_permissions", {{{"id", 8}}, {{"id", 9}}}}});
  RbacUserAccess fewer = withDirect;
  // Takes away id 9, so permission_ids must come out as {8}.
  fewer.directPermissions.pop_back();
  loop.await(repository.updateUserAccess(5, UserAccessUpdate::of(withDirect, fewer)));
  EXPECT_EQ(sentTo(path), (json{{"is_staff", true}, {"is_superuser", false}, {"group_ids", {1}}, {"permission_ids", {8}}}));

  // Nothing edited: the whole access is still sent.
  loop.await(repository.updateUserAccess(5, UserAccessUpdate::of(withDirect, withDirect)));
  EXPECT_EQ(http->requestsTo(path).back().request.method, Method::patch);
  EXPECT_EQ(sentTo(path), (json{{"is_staff", true}, {"is_superuser", false}, {"group_ids", {1}}, {"permission_ids", {8, 9}}}));

  // The read lacks the direct permissions: a save that chose none leaves them as the server has them.
  http->on(Method::get, path).reply(200, {{"is_staff", true}, {"is_superuser", false}, {"group_ids", {1}}});
  const RbacUserAccess read = loop.await(repository.getUserAccess(5));
  RbacUserAccess edited = read;
  edited.groupIds = {1, 2};
  loop.await(repository.updateUserAccess(5, UserAccessUpdate::of(read, edited)));
  // permission_ids has to be absent, not empty: an empty list would ask the server to clear
  // permissions that this client never saw.
  EXPECT_EQ(sentTo(path), (json{{"is_staff", true}, {"is_superuser", false}, {"group_ids", {1, 2}}}));
}

TEST_F(RbacRepositoryTest, CallsSendTheirFieldsAndTakeOnlyTheirStatuses) {
  http->on(Method::post, "/api/rbac/users/create/").reply(201, {{"id", 3}});
  // The arguments are email, name, password and phone. The email is trimmed, and a blank name or
  // phone is left out of the body, as is an empty password.
  loop.await(repository.createUser(" ana@example.com ", "  ", "", " "));
  EXPECT_EQ(sentTo("/api/rbac/users/create/"), (json{{"email", "ana@example.com"}}));
  // A password of three spaces is sent untouched, because spaces can be part of a password; the
  // name beside it is trimmed.
  loop.await(repository.createUser("ana@example.com", " Ana ", "   ", "+265 99"));
  EXPECT_EQ(sentTo("/api/rbac/users/create/"),
            (json{{"email", "ana@example.com"}, {"name", "Ana"}, {"phone", "+265 99"}, {"password", "   "}}));

  // Only 204 counts as deleted: a 202 gives false without raising a failure.
  http->on(Method::delete_, "/api/rbac/groups/4/").replyText(202, "");
  EXPECT_FALSE(loop.await(repository.deleteGroup(4)));
  http->on(Method::delete_, "/api/rbac/groups/5/").replyText(204, "");
  EXPECT_TRUE(loop.await(repository.deleteGroup(5)));

  http->on(Method::delete_, "/api/rbac/users/6/remove-from-business/").replyText(204, "");
  // The 204 has no body to parse, so the caller gets an empty object.
  EXPECT_EQ(loop.await(repository.removeUserFromBusiness(6, true)), json::object());
  EXPECT_EQ(sentTo("/api/rbac/users/6/remove-from-business/"), (json{{"delete_staff_profile", true}}));

  // The body is a valid list, so it is the status 202 alone that makes the read fail, with the
  // call's own message. The 403 below carries a detail, and that text is shown instead.
  http->on(Method::get, "/api/rbac/groups/").reply(202, json::array());
  EXPECT_EQ(failureOf(repository.getGroups()), "Failed to load groups");
  http->on(Method::post, "/api/rbac/users/invite/").reply(403, {{"detail", "Not allowed."}});
  EXPECT_EQ(failureOf(repository.inviteUser("x@example.com")), "Not allowed.");
  http->on(Method::get, "/api/auth/users/").reply(200, {{"results", {{{"id", 1}, {"name", "Ana"}}}}});
  const auto users = loop.await(repository.getUsers());
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].name, "Ana");
}

}  // namespace
