// The rules of the access page and the audit log: module and action labels, the grouping's order, the
// permission, group and user filters, the live effective permissions, initials by user-perceived
// character, and the audit records with the resource text and the pager's range.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/system/access_control_screen.hpp"
#include "screens/system/audit_logs_screen.hpp"

namespace {

using json = nlohmann::json;
namespace ac = access_control;

// Uses the codename as the name too, so a search hit on either looks the same. With
// categoryDisplay left empty, the module label is derived from the category.
RbacPermission permission(std::int64_t id, std::string codename, std::string category, std::string categoryDisplay = "") {
  return RbacPermission{.id = id, .name = codename, .codename = codename, .category = std::move(category),
                        .categoryDisplay = std::move(categoryDisplay)};
}

// The module comes from categoryDisplay, then category, then "Uncategorized". The action comes
// from action, then actionDisplay, then the codename up to its first underscore, so
// "approve_purchase_order" gives "approve".
TEST(AccessRules, ModulesAndActionsTakeTheFirstTextThatIsNotBlank) {
  struct Case {
    RbacPermission permission;
    std::string module, action;
  };
  // Labels only have the first letter of each word raised, so "POS sales" keeps its capitals and
  // becomes "POS Sales". Runs of underscores and spaces count as one gap, which turns "__a__b  c"
  // into "A B C". A codename without an underscore is the action as a whole.
  const Case cases[] = {
      {{.codename = "view_stock", .category = "inventory_stock", .categoryDisplay = "  "}, "Inventory Stock", "view"},
      {{.codename = "approve_purchase_order", .category = "purchase_orders"}, "Purchase Orders", "approve"},
      {{.codename = "add_sale", .category = "x", .categoryDisplay = "POS sales", .action = " add "}, "POS Sales", "add"},
      {{.codename = "refund", .category = " ", .action = " ", .actionDisplay = "Refund money"}, "Uncategorized", "Refund money"},
      {{.codename = "", .category = "__a__b  c"}, "A B C", ""},
      {{.codename = "manage"}, "Uncategorized", "manage"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ac::permissionModule(c.permission), c.module) << c.permission.codename;
    EXPECT_EQ(ac::permissionAction(c.permission), c.action) << c.permission.codename;
  }
}

// Capitals sort before small letters: "POS" precedes "Payroll" because O (79) is below a (97), and
// "Zap" precedes "add_order" for the same reason. A comparison that ignores case would break both
// expectations.
TEST(AccessRules, GroupingOrdersModulesAndCodenamesByCharacterCodes) {
  const std::vector<RbacPermission> all{permission(1, "view_order", "payroll"), permission(2, "add_order", "payroll"),
                                        permission(3, "Zap", "payroll"), permission(4, "open", "POS"),
                                        permission(5, "x", "", "")};
  const ac::ModuleGrouping grouping = ac::groupPermissions(all);
  std::vector<std::string> modules;
  for (const auto& [module, members] : grouping) modules.push_back(module);
  EXPECT_EQ(modules, (std::vector<std::string>{"POS", "Payroll", "Uncategorized"}));
  std::vector<std::string> payroll;
  for (const auto& p : grouping.at("Payroll")) payroll.push_back(p.codename);
  EXPECT_EQ(payroll, (std::vector<std::string>{"Zap", "add_order", "view_order"}));
}

TEST(AccessRules, FiltersSearchEveryTextAndTheModuleName) {
  const std::vector<RbacPermission> all{permission(1, "add_po", "purchase_orders"), permission(2, "view_sale", "sales")};
  // The query is trimmed and matched without regard to case. The stored category has an underscore
  // where the query has a space, so only the derived label "Purchase Orders" can match.
  EXPECT_EQ(ac::filterPermissions(all, " Purchase ORDERS ").size(), 1u) << "found through the module name";
  // A blank query means no filter, not a search for spaces.
  EXPECT_EQ(ac::filterPermissions(all, "   ").size(), 2u);
  EXPECT_TRUE(ac::filterPermissions(all, "refund").empty());

  // Groups: by name, description and the listed permissions' texts; ids alone find nothing.
  const std::vector<RbacGroup> groups{
      {.id = 1, .name = "Cashiers", .description = "Till", .permissions = {all[1]}},
      {.id = 2, .name = "Buyers", .permissionIds = {1}},
  };
  // Reduces the kept groups to their names in order, so the comparisons below also check that
  // filtering keeps the original order.
  const auto names = [](const std::vector<RbacGroup>& kept) {
    std::vector<std::string> out;
    for (const auto& g : kept) out.push_back(g.name);
    return out;
  };
  EXPECT_EQ(names(ac::filterGroups(groups, "view_sale")), (std::vector<std::string>{"Cashiers"}));
  EXPECT_EQ(names(ac::filterGroups(groups, "sales")), (std::vector<std::string>{"Cashiers"}));
  // Buyers does hold add_po, but only as id 1 in permissionIds, and the group filter does not look
  // ids up.
  EXPECT_TRUE(ac::filterGroups(groups, "add_po").empty()) << "a group without listed permissions is found by its texts only";
  EXPECT_EQ(names(ac::filterGroups(groups, "")), (std::vector<std::string>{"Cashiers", "Buyers"}));

  // Users: by the names of their groups, from the record or by id.
  const std::vector<RbacUser> users{{.id = 1, .email = "ana@shop.test", .groupIds = {2}},
                                    {.id = 2, .email = "bo@shop.test", .name = "Bo", .groupNames = {"Night shift"}},
                                    {.id = 3, .email = "cy@shop.test", .phone = "+265 99", .groupIds = {7}}};
  const auto ids = [](const std::vector<RbacUser>& kept) {
    std::vector<std::int64_t> out;
    for (const auto& u : kept) out.push_back(u.id);
    return out;
  };
  // User 1 has no group names on record; id 2 is looked up in the groups and gives "Buyers". User
  // 2 is found through the recorded name instead.
  EXPECT_EQ(ids(ac::filterUsers(users, groups, "buyers")), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(ids(ac::filterUsers(users, groups, "night")), (std::vector<std::int64_t>{2}));
  // Group 7 is not in the list, which must not upset the search: user 3 is still found by phone
  // number.
  EXPECT_EQ(ids(ac::filterUsers(users, groups, "265")), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(ids(ac::filterUsers(users, groups, "SHOP")), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(AccessRules, GroupNamesComeFromTheBusinessGroupsElseTheRecord) {
  const std::vector<RbacGroup> groups{{.id = 1, .name = "A"}, {.id = 2, .name = "B"}, {.id = 3, .name = "C"},
                                      {.id = 4, .name = "D"}, {.id = 5, .name = "E"}};
  // At most three names are shown and the rest are counted: five groups give three names and "+2
  // more". Id 5 comes first in the record, yet "E" is not shown first, so the names do not follow
  // the order of the ids.
  EXPECT_EQ(ac::groupNamesLine(ac::userGroupNames({.groupIds = {5, 1, 2, 3, 4}}, groups)), "A \u2022 B \u2022 C +2 more");
  EXPECT_EQ(ac::groupNamesLine(ac::userGroupNames({.groupIds = {1, 2, 3}}, groups)), "A \u2022 B \u2022 C");
  EXPECT_EQ(ac::groupNamesLine(ac::userGroupNames({.groupIds = {1, 2, 3, 4}}, groups)), "A \u2022 B \u2022 C +1 more");
  // Id 9 matches no group of the business, so the names stored with the user are used.
  EXPECT_EQ(ac::userGroupNames({.groupIds = {9}, .groupNames = {"Old"}}, groups), (std::vector<std::string>{"Old"}));
}

// Traced through the data: the direct ids 2 and 3 give add_sale and Refund, and 42 is unknown.
// Group 11 adds add_sale again, which is kept once. Group 10 has a listed record, so its id 1 is
// ignored and view_sale must not appear.
TEST(AccessRules, EffectivePermissionsJoinGroupsAndDirectOnesOnceEach) {
  const std::vector<RbacPermission> all{permission(1, "view_sale", "sales"), permission(2, "add_sale", "sales"),
                                        permission(3, "Refund", "sales")};
  const std::vector<RbacGroup> groups{
      {.id = 10, .permissions = {permission(0, "listed_only", "x")}, .permissionIds = {1}},  // the records win
      {.id = 11, .permissionIds = {2, 99}},                                                 // 99 is not loaded
      {.id = 12, .permissionIds = {3}},                                                     // not selected
  };
  // The result is sorted by character codes, hence "Refund" before the small letters, whatever
  // order the ids and groups are given in.
  EXPECT_EQ(ac::liveEffectivePermissionCodenames({2, 3, 42}, {11, 10}, groups, all),
            (std::vector<std::string>{"Refund", "add_sale", "listed_only"}));
  EXPECT_TRUE(ac::liveEffectivePermissionCodenames({}, {}, groups, all).empty());
}

// The initials come from the first and last words, so "beta" is skipped, and a single word gives
// one initial. A blank name gives "?", so there is something to show.
TEST(AccessRules, InitialsTakeWholeUserPerceivedCharacters) {
  // Cutting by bytes or code points would break the last three names. The flag is two code points
  // of four bytes each, and the combining accent is a code point of its own that has to stay with
  // its e when the letter is raised.
  const std::pair<std::string, std::string> cases[] = {
      {"alpha beta gamma", "AG"},
      {"  ana  ", "A"},
      {"", "?"},
      {" \t ", "?"},
      {"\xF0\x9F\x87\xB2\xF0\x9F\x87\xBC Malawi", "\xF0\x9F\x87\xB2\xF0\x9F\x87\xBC" "M"},  // a flag is one character
      {"\xC3\xA9lise", "\xC3\x89"},                                                        // é written as one code point
      {"e\xCC\x81lise", "E\xCC\x81"},                                                      // e and a combining accent
  };
  for (const auto& [name, initials] : cases) EXPECT_EQ(ac::initials(name), initials) << name;
}

TEST(AccessRules, SmallTextsOfTheOverview) {
  // The action is not part of the subtitle, so an entry with nothing else gives an empty text.
  // Otherwise the parts are joined with " - ".
  EXPECT_EQ(ac::auditEntrySubtitle(RbacAuditLog::fromJson({{"action_display", "Granted"}})), "");
  EXPECT_EQ(ac::auditEntrySubtitle(RbacAuditLog::fromJson({{"performed_by_email", "ana@shop.test"}, {"target_group", "Buyers"},
                                                           {"created_at", "2026-01-02"}})),
            "By ana@shop.test - Buyers - 2026-01-02");
  EXPECT_EQ(ac::answerMessage({{"message", "Done"}}, "Fallback"), "Done");
  // An empty message is treated like a missing one, so the user does not get a blank notice.
  EXPECT_EQ(ac::answerMessage({{"message", ""}}, "Fallback"), "Fallback");
  EXPECT_EQ(ac::answerMessage(json::object(), "Fallback"), "Fallback");
  // Indexes are clamped, not wrapped, into 0 to 3: -2 gives the first tab and 9 the last.
  EXPECT_EQ(AccessControlScreen::normalizedTabIndex(-2), 0);
  EXPECT_EQ(AccessControlScreen::normalizedTabIndex(9), 3);
}

// One bad value must not cost the whole page. Numbers may come as text or with a fraction (2.7 is
// read as 2), an unreadable count becomes 0, and an unreadable time becomes no value.
TEST(AuditRecords, PagesReadEveryValueTolerantly) {
  const AuditLogPage page = AuditLogPage::fromJson(
      {{"count", "120"}, {"page", 2.7}, {"page_size", 50}, {"next", "3"}, {"previous", nullptr},
       {"sources", {{"activity", "4"}, {"stock", "many"}}},
       {"results", {{{"id", 7}, {"resource_id", 12}, {"actor", {{"id", nullptr}, {"name", "Ana"}}}, {"created_at", "nonsense"}},
                    "junk",
                    {{"actor", "Ana"}, {"created_at", "2026-03-05T10:00:00Z"}, {"action", "login"}}}}});
  EXPECT_EQ(page.count, 120);
  EXPECT_EQ(page.page, 2);
  EXPECT_EQ(page.next, 3);
  EXPECT_EQ(page.previous, std::nullopt);
  EXPECT_EQ(page.sources, (std::map<std::string, std::int64_t>{{"activity", 4}, {"stock", 0}}));
  ASSERT_EQ(page.results.size(), 3u);
  // Ids are kept as text, so the numbers 7 and 12 become "7" and "12".
  EXPECT_EQ(page.results[0].id, "7");
  EXPECT_EQ(page.results[0].resourceId, "12");
  EXPECT_EQ(page.results[0].actor, (AuditActor{std::nullopt, "Ana"}));
  EXPECT_EQ(page.results[0].createdAt, std::nullopt);
  // The item is kept as a blank entry and not dropped, so the page still has three results and the
  // third keeps its place.
  EXPECT_EQ(page.results[1], AuditLogEntry{}) << "an item that is no object";
  EXPECT_EQ(page.results[2].actor, AuditActor{});
  EXPECT_TRUE(page.results[2].createdAt.has_value());
  EXPECT_EQ(audit_logs::actionText(page.results[2]), "login");

  // Both containers have the wrong shape: sources is a list and results an object. Each reads as
  // empty.
  const AuditLogPage odd = AuditLogPage::fromJson({{"sources", json::array()}, {"results", {{"x", 1}}}});
  EXPECT_TRUE(odd.sources.empty());
  EXPECT_TRUE(odd.results.empty());
  EXPECT_EQ(AuditLogPage::fromJson("not an object"), AuditLogPage{});
}

TEST(AuditRecords, ResourcesAndTimesReadAsThePageShowsThem) {
  struct Case {
    json entry;
    std::string shown;
  };
  // The name wins when present, trimmed and with the id in brackets if there is one. Without a
  // name, the type and id are shown, or the id alone. A type without an id identifies nothing, so
  // it gives "-".
  const Case cases[] = {
      {{{"resource_name", " Till 2 "}, {"resource_id", 5}, {"resource_type", "till"}}, "Till 2 (#5)"},
      {{{"resource_name", "Till 2"}}, "Till 2"},
      {{{"resource_type", "order"}, {"resource_id", "9"}}, "order #9"},
      {{{"resource_id", "9"}}, "9"},
      {{{"resource_type", "order"}}, "-"},
      {json::object(), "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(audit_logs::resourceText(AuditLogEntry::fromJson(c.entry)), c.shown) << c.entry.dump();
  EXPECT_EQ(audit_logs::timeText(std::nullopt), "-");
  // Local time depends on the machine, so the zone is fixed before a time is formatted; tzset
  // makes the C library take up the new value.
  setenv("TZ", "Indian/Mauritius", 1);  // four hours ahead of UTC
  tzset();
  // 21:07 UTC plus four hours is 01:07 on the next day, so this checks that the date moves along
  // with the hour.
  EXPECT_EQ(audit_logs::timeText(AuditLogEntry::fromJson({{"created_at", "2026-03-05T21:07:00Z"}}).createdAt), "06 Mar 2026, 01:07");
  // The label leaves out the year.
  EXPECT_EQ(audit_logs::rangeLabel({Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{1}},
                                    Date{std::chrono::year{2026}, std::chrono::December, std::chrono::day{31}}}),
            "01 Mar - 31 Dec");
}

TEST(AuditRecords, PagerRangesHoldWithinTheCount) {
  struct Case {
    std::int64_t count, page, pageSize;
    std::size_t shown;
    std::pair<std::int64_t, std::int64_t> range;
  };
  // Page 3 of 50 starts at 2 * 50 + 1 = 101. With 20 results it ends at 120; with 50 it would end
  // at 150 and is held to the count of 120. An empty log gives {1, 0}, an end below the start.
  const Case cases[] = {
      {120, 1, 50, 50, {1, 50}}, {120, 3, 50, 20, {101, 120}}, {120, 3, 50, 50, {101, 120}}, {0, 1, 50, 0, {1, 0}},
  };
  for (const Case& c : cases) {
    AuditLogPage page{.count = c.count, .page = c.page, .pageSize = c.pageSize};
    // Only the number of results matters to the range, so blank entries will do.
    page.results.resize(c.shown);
    EXPECT_EQ(audit_logs::pagerRange(page), c.range) << c.count << " " << c.page;
  }
}

TEST(AuditRecords, QueriesSendTheirParametersAndShareAnswersWhenEqual) {
  const Date start{std::chrono::year{2026}, std::chrono::February, std::chrono::day{3}};
  const Date end{std::chrono::year{2026}, std::chrono::February, std::chrono::day{9}};
  // The source, page and page size are sent even when left at their defaults, with numbers as
  // text. A blank search is left out, and so are unset dates.
  EXPECT_EQ((AuditLogQuery{.search = "  "}.toQueryParameters()), (json{{"source", "all"}, {"page", "1"}, {"page_size", "50"}}));
  EXPECT_EQ((AuditLogQuery{.source = "stock", .search = " bo ", .startDate = start, .endDate = end, .page = 2}.toQueryParameters()),
            (json{{"source", "stock"}, {"page", "2"}, {"page_size", "50"}, {"search", "bo"}, {"start_date", "2026-02-03"},
                  {"end_date", "2026-02-09"}}));
  EXPECT_EQ(hashValue(AuditLogQuery{.search = "a"}), hashValue(AuditLogQuery{.search = "a"}));
  // Both queries would send the same trimmed search, but equality compares the text as typed, so
  // they count as different.
  EXPECT_NE(AuditLogQuery{.search = "a"}, AuditLogQuery{.search = "a "});
}

}  // namespace
