// The console's users and businesses lists without a screen: which users a filter and a search keep, the
// group ids, the figures, the businesses' filter and limits, the usage signals worked out for a whole list
// against one business at a time, and the business page's profile, team order and configuration lines.

#include <gtest/gtest.h>

#include "data/models/tenant/tenant.hpp"
#include "screens/platform/platform_tenant_detail_screen.hpp"
#include "screens/platform/platform_tenants_screen.hpp"
#include "screens/platform/platform_users_screen.hpp"

namespace console_lists_rules_test {

using json = nlohmann::json;
using namespace std::chrono_literals;

// A fixed present, passed to the functions that need one, keeps day counts independent of the date
// on which the tests run. The parsed result is dereferenced unchecked, so the text must stay a
// readable timestamp.
const Timestamp kNow = *parseIsoTimestamp("2026-06-15T12:00:00Z");

// Counts back whole days from the fixed noon, so daysAgo(30) is noon on 16 May 2026, exactly on
// the 30-day edge.
std::string daysAgo(int days) { return formatIsoTimestamp(kNow - std::chrono::days(days)); }

// The plain name is set to the schema, so a test that needs a different one overrides it
// afterwards. That copy must come before the schema is moved from, or the name would take a
// moved-from string.
Tenant business(std::int64_t id, std::string name, std::string schema, bool active = true) {
  Tenant tenant;
  tenant.id = id;
  tenant.name = schema;
  tenant.businessName = std::move(name);
  tenant.schemaName = std::move(schema);
  tenant.isActive = active;
  return tenant;
}

// Four users whose fields vary in shape: ids as a number, as text and as 3.0, flags as true,
// "true" and 1, and businesses named by three different keys. The filter cases and the figures
// both count on these exact rows, so changing one affects both tests.
std::vector<json> directory() {
  return {
      {{"id", 1}, {"email", "ada@acme.test"}, {"name", "Ada Admin"}, {"is_active", true}, {"is_superuser", true},
       {"last_login", daysAgo(30)}, {"groups", {{{"id", 4}, {"name", "Support"}}}},
       {"tenants", {{{"id", 10}, {"business_name", "Acme Bakery"}}}}},
      {{"id", "2"}, {"email", "sam@shop.test"}, {"name", "Sam Staff"}, {"is_active", "true"}, {"is_staff", 1},
       {"phone", " 0999 123 "}, {"last_login", daysAgo(31)}, {"tenants", {{{"tenant_name", "Blue Hardware"}}}}},
      {{"id", 3.0}, {"email", "no.flag@x.test"}, {"name", "Nobody Flagged"}},  // no "is_active", no login
      {{"id", 4}, {"email", "off@x.test"}, {"is_active", false}, {"last_login", daysAgo(2)},
       {"tenants", {{{"name", "Acme Bakery"}}}}},
  };
}

// The filter returns positions in the list, not ids; this turns them into ids so that a failure is
// readable. An id that can't be read becomes -1, which matches no expected value.
std::vector<std::int64_t> idsOf(const std::vector<json>& users, const std::vector<std::size_t>& kept) {
  std::vector<std::int64_t> ids;
  for (const std::size_t i : kept) ids.push_back(platformInt(users[i]["id"]).value_or(-1));
  return ids;
}

TEST(ConsoleUsersList, FilterAndSearchKeepTheRightUsersInLoadedOrder) {
  const std::vector<json> users = directory();
  std::vector<std::string> texts;
  // The search texts are built once, in the same order as the users, because the filter takes both
  // lists and text i must belong to user i.
  for (const json& user : users) texts.push_back(platformUserSearchText(user));
  struct Case {
    const char* filter;
    const char* search;
    std::vector<std::int64_t> ids;
  };
  // An unknown filter name keeps everybody rather than nobody. Filter and search must both hold:
  // "acme" alone would fit users 1 and 4, but with "inactive" only 4 is left.
  const Case cases[] = {
      {"all", "", {1, 2, 3, 4}},
      {"all", "   ", {1, 2, 3, 4}},          // blanks filter nothing
      {"active", "", {1, 2}},                // "true" read as a flag; a missing flag is false
      {"inactive", "", {3, 4}},
      {"staff", "", {2}},
      {"superusers", "", {1}},
      {"dormant", "", {2, 3}},               // 30 days is not dormant, 31 is, no login is
      {"all", "ACME bak", {1, 4}},           // business names, any case
      {"all", "support", {1}},               // group names
      {"all", "0999 123", {2}},              // the phone, trimmed
      {"all", "blue hardware", {2}},         // "tenant_name" names the business
      {"inactive", "acme", {4}},
      {"nonsense", "", {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(users, platformFilterUsers(users, texts, c.filter, c.search, kNow)), c.ids) << c.filter << " / " << c.search;
  }
}

TEST(ConsoleUsersList, FiguresGroupIdsAndBusinessNames) {
  const std::vector<json> users = directory();
  const auto figures = platformUserFigures(users, kNow);
  // A wrong count stops the test here, before the lines below index into the list.
  ASSERT_EQ(figures.size(), 4u);
  EXPECT_EQ(figures[0].value, "4");
  EXPECT_EQ(figures[0].caption, "2 active accounts");
  EXPECT_EQ(figures[1].value, "1");
  EXPECT_EQ(figures[2].value, "1");
  EXPECT_EQ(figures[3].value, "2");

  // The repeated 9 collapses, "3" is read as a number, and the entries with no id or with "x" are
  // skipped, leaving 3 and 9 in a set.
  const json user{{"groups", {{{"id", 9}}, {{"id", "3"}}, {{"name", "no id"}}, {{"id", "x"}}, {{"id", 9}}}}};
  EXPECT_EQ(platformUserGroupIds(user), (std::set<std::int64_t>{3, 9}));
  EXPECT_TRUE(platformUserGroupIds(json::object()).empty());
  EXPECT_EQ(platformUserBusinessNames(users[3]), std::vector<std::string>{"Acme Bakery"});
}

TEST(ConsoleBusinessesList, FilterSearchAndLimits) {
  std::vector<Tenant> businesses{business(1, "Acme Bakery", "acme"), business(2, "", "blue_hw", false),
                                 business(3, "Corner Farm", "corner")};
  // The second business has an empty business name, so "HARD" can only find it through this plain
  // name. "BLUE_" finds it through the schema "blue_hw", since the name has a space there.
  businesses[1].name = "Blue Hardware";
  businesses[2].primaryVerticalKey = "agribusiness";
  businesses[2].email = "Owner@Corner.test";
  struct Case {
    const char* status;
    const char* search;
    std::vector<std::size_t> kept;
  };
  // The expected numbers are positions in the list, not business ids. "ribus" sits inside
  // "agribusiness", so the vertical key is searched, and by any part of it. The last case is empty
  // because Acme matches the text but is active.
  const Case cases[] = {{"all", " ", {0, 1, 2}},   {"active", "", {0, 2}},       {"inactive", "", {1}},
                        {"all", "HARD", {1}},       {"all", "ribus", {2}},        {"all", "owner@corner", {2}},
                        {"all", "BLUE_", {1}},      {"inactive", "acme", {}}};
  for (const Case& c : cases) EXPECT_EQ(platformFilterTenants(businesses, c.status, c.search), c.kept) << c.status << c.search;

  businesses[0].maxUsers = 10;
  businesses[0].maxProducts = 500;
  businesses[0].maxRegisters = 2;
  EXPECT_EQ(platformTenantLimits(businesses[0]), "10 users / 500 products / 2 tills");
  // A limit that isn't set shows as a dash, so it can't be mistaken for a limit of zero.
  EXPECT_EQ(platformTenantLimits(businesses[1]), "- users / - products / - tills");
  // A limit that isn't a number is read as unset and leaves the other limits intact.
  const Tenant read = Tenant::fromJson({{"id", 5}, {"name", "x"}, {"max_users", 3}, {"max_products", "lots"}});
  EXPECT_EQ(read.maxUsers, 3);
  EXPECT_EQ(read.maxProducts, std::nullopt);
}

TEST(ConsoleBusinessesList, TheWholeListsSignalsMatchEachBusinesssOwn) {
  // The second schema is spelled "Blue" while a user below carries " BLUE ", so the match has to
  // ignore case and surrounding blanks.
  std::vector<Tenant> businesses{business(1, "Acme", "acme"), business(2, "Blue", "Blue"), business(3, "Corner", "corner"),
                                 business(4, "Quiet", "quiet")};
  // Membership is given by id, by "tenant_id" as text, by "schema_name" or by "tenant_schema". The
  // fourth user belongs to two businesses and counts for both, while the one with no businesses
  // counts for none.
  const std::vector<json> users{
      {{"last_login", daysAgo(0)}, {"tenants", {{{"id", 1}}, {{"schema_name", "acme"}}}}},  // matched twice, counted once
      {{"last_login", daysAgo(5)}, {"tenants", {{{"tenant_schema", " BLUE "}}}}},
      {{"last_login", daysAgo(20)}, {"tenants", {{{"tenant_id", "3"}}}}},
      {{"last_login", daysAgo(3)}, {"tenants", {{{"id", 2}}, {{"id", 3}}}}},
      {{"tenants", {{{"id", 1}}}}},  // no login signal
      {{"last_login", daysAgo(1)}, {"tenants", json::array()}},
      {{"last_login", daysAgo(25)}, {"tenants", {{{"schema_name", "quiet"}}}}},
  };
  // The list version has to give the same answer as the one-business version, so a change to how
  // users are matched or counted must be made to hold for both.
  const auto signals = platformTenantUsageSignals(businesses, users, kNow);
  ASSERT_EQ(signals.size(), businesses.size());
  for (std::size_t i = 0; i < businesses.size(); ++i) {
    // Working each business out alone gives the reference values; the fixed expectations after the
    // loop catch the case where both versions are wrong in the same way.
    const TenantUsageSignal alone = platformTenantUsageSignal(businesses[i], users, kNow);
    EXPECT_EQ(signals[i].label, alone.label) << i;
    EXPECT_EQ(signals[i].detail, alone.detail) << i;
    EXPECT_EQ(signals[i].activeUsers7d, alone.activeUsers7d) << i;
    EXPECT_EQ(signals[i].activeUsers30d, alone.activeUsers30d) << i;
  }
  EXPECT_EQ(signals[0].label, "Active today");
  EXPECT_EQ(signals[0].activeUsers7d, 1);
  // Blue has logins 5 and 3 days ago, so two within seven days. Corner's are 20 and 3 days old, so
  // both fall within thirty.
  EXPECT_EQ(signals[1].activeUsers7d, 2);
  EXPECT_EQ(signals[2].activeUsers30d, 2);
  const auto figures = platformTenantFigures(businesses, signals);
  EXPECT_EQ(figures[0].value, "4");
  // All four businesses are flagged active and all four have a login within thirty days, so 3 is
  // neither of those counts. It equals the number with a login in the last seven days: Acme, Blue
  // and Corner.
  EXPECT_EQ(figures[1].value, "3");
  // Its only login is 25 days old: inside the thirty-day window but outside the seven-day one.
  EXPECT_EQ(signals[3].label, "Quiet");
}

TEST(ConsoleBusinessPage, ProfileTeamOrderAndConfigurationLines) {
  Tenant shop = business(7, "Acme", "acme");
  shop.legalName = "  ";
  shop.vatRegistered = false;
  const auto profile = platformTenantProfile(shop);
  // The rows are checked by position, so adding or moving a profile line means updating the
  // indexes below.
  ASSERT_EQ(profile.size(), 11u);
  // A legal name made only of blanks is treated as missing.
  EXPECT_EQ(profile[1], (std::pair<std::string, std::string>{"Legal name", "-"}));
  EXPECT_EQ(profile[4].second, "-");
  EXPECT_EQ(profile[7].second, "No");
  // No vertical was set on this business, and the profile names a general one instead of showing a
  // dash.
  EXPECT_EQ(profile[8].second, "General business");

  // The rows are listed out of order on purpose. "other@x" has the latest login of all but belongs
  // to business 8, so it must not appear, and "new@x" is matched by its schema in capitals.
  const std::vector<json> users{{{"email", "never@x"}, {"tenants", {{{"id", 7}}}}},
                                {{"email", "old@x"}, {"last_login", daysAgo(9)}, {"tenants", {{{"id", 7}}}}},
                                {{"email", "other@x"}, {"last_login", daysAgo(0)}, {"tenants", {{{"id", 8}}}}},
                                {{"email", "new@x"}, {"last_login", daysAgo(1)}, {"tenants", {{{"schema_name", "ACME"}}}}}};
  std::vector<std::string> order;
  for (const json& user : platformTenantTeam(shop, users)) order.push_back(user["email"]);
  // The most recent login comes first, and a member who has never logged in goes last instead of
  // being dropped.
  EXPECT_EQ(order, (std::vector<std::string>{"new@x", "old@x", "never@x"}));

  // Lists and objects are summed up by their size, text is shown trimmed, and null becomes a dash.
  EXPECT_EQ(platformConfigSummary(json::array({1, 2, 3})), "3 records");
  EXPECT_EQ(platformConfigSummary(json{{"a", 1}, {"b", 2}}), "2 fields");
  EXPECT_EQ(platformConfigSummary(json("  on ")), "on");
  EXPECT_EQ(platformConfigSummary(json()), "-");
}

}  // namespace console_lists_rules_test
