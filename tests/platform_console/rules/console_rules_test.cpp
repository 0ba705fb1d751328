// The console's rules without a screen: the tolerant readers of the server's rows, money and dates, the
// relative times, in-memory pages and the pagination bar's texts, status colours, the usage signal of a
// business, the frame's titles, back routes and active items, the badge, the initials, the record views,
// the overview's figures and its newest businesses, and the More page's columns.

#include <gtest/gtest.h>

#include "data/models/auth/user.hpp"
#include "data/models/tenant/tenant.hpp"
#include "screens/platform/platform_shell.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/platform/platform_management_screen.hpp"
#include "screens/platform/platform_more_screen.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/platform/platform_record_screen.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Every age in the tests is counted back from this fixed instant, which is passed in as the
// current time, so no result depends on the real clock.
const Timestamp kNow = *parseIsoTimestamp("2026-06-15T12:00:00Z");

// Instants are turned back into text so that the code under test has to parse them, as it does
// with the server's rows.
std::string iso(Timestamp instant) { return formatIsoTimestamp(instant); }

Tenant business(std::int64_t id, std::string name, std::string schema, json activity = nullptr, bool active = true) {
  Tenant tenant;
  tenant.id = id;
  // The schema is copied here and moved two lines below; in the other order this would copy from a
  // moved-from string. The tenant thus has the same text in name and schemaName, and the readable
  // name only in businessName.
  tenant.name = schema;
  tenant.businessName = std::move(name);
  tenant.schemaName = std::move(schema);
  tenant.isActive = active;
  // A null argument leaves activity at its default, which is how the tests make a business that
  // reported nothing.
  if (!activity.is_null()) tenant.activity = std::move(activity);
  return tenant;
}

// Numeric readers give 0 for what they cannot read. Grouped text such as "1,000" counts as
// unreadable, not as 1 or 1000, and true is not taken for 1.
TEST(ConsoleValues, NumbersIntegersAndMoneyReadTheServersLooseValues) {
  EXPECT_DOUBLE_EQ(platformNum(json("12.50")), 12.5);
  EXPECT_DOUBLE_EQ(platformNum(json(" 7 ")), 7);
  EXPECT_DOUBLE_EQ(platformNum(json("1,000")), 0);
  EXPECT_DOUBLE_EQ(platformNum(json()), 0);
  EXPECT_DOUBLE_EQ(platformNum(json(true)), 0);
  EXPECT_DOUBLE_EQ(platformNum(json(3.25)), 3.25);

  // A JSON number is cut towards zero, so -12.9 gives -12, but text has to be a whole number
  // already: "12.5" gives nothing, not 12. A number too large for the integer type, such as 1e300,
  // also gives nothing instead of an undefined conversion.
  EXPECT_EQ(platformInt(json(12.9)), 12);
  EXPECT_EQ(platformInt(json(-12.9)), -12);
  EXPECT_EQ(platformInt(json("12")), 12);
  EXPECT_EQ(platformInt(json("12.5")), std::nullopt);
  EXPECT_EQ(platformInt(json()), std::nullopt);
  EXPECT_EQ(platformInt(json(1e300)), std::nullopt);

  // At most two decimals are shown and trailing zeros are dropped: 1234.567 rounds to 1,234.57,
  // while 1234.5 stays 1,234.5. A missing amount is shown as 0, not as a dash.
  EXPECT_EQ(platformMoney(json(1234.567)), "MWK 1,234.57");
  EXPECT_EQ(platformMoney(json(1234.5)), "MWK 1,234.5");
  EXPECT_EQ(platformMoney(json("2000"), "USD"), "USD 2,000");
  EXPECT_EQ(platformMoney(json()), "MWK 0");
  EXPECT_EQ(platformMoney(json(-5)), "MWK -5");
  EXPECT_EQ(platformCurrencyOf(json{{"currency", " "}}), "MWK");
  EXPECT_EQ(platformCurrencyOf(json{{"currency", "ZAR"}}), "ZAR");
}

TEST(ConsoleValues, TextsFlagsAndHumanisedKeys) {
  EXPECT_EQ(platformText(json("   ")), "-");
  EXPECT_EQ(platformText(json(), "n/a"), "n/a");
  EXPECT_EQ(platformRawText(json(42)), "42");
  EXPECT_EQ(platformRawText(json("  Acme ")), "Acme");

  EXPECT_TRUE(platformBool(json("Yes")));
  EXPECT_TRUE(platformBool(json(2)));
  EXPECT_FALSE(platformBool(json(0)));
  EXPECT_FALSE(platformBool(json("off")));
  // The second argument is the answer for words the reader does not know. "off" is such a word, so
  // it follows the default, while "NO" is known in any case and stays false even when the default
  // is true.
  EXPECT_TRUE(platformBool(json("off"), true));
  EXPECT_FALSE(platformBool(json("NO"), true));

  // Runs of underscores, hyphens and blanks count as one gap, and those at the ends vanish. Only
  // the first letter of a word is raised and the rest is left alone, which is why "PENDING" stays
  // in capitals.
  EXPECT_EQ(platformHumanize("__a--b  c_"), "A B C");
  EXPECT_EQ(platformHumanize("at_risk"), "At Risk");
  EXPECT_EQ(platformHumanize("never-started"), "Never Started");
  EXPECT_EQ(platformHumanize("PENDING"), "PENDING");
}

TEST(ConsoleValues, RelativeTimesTruncateAndHaveNoSingular) {
  // The values sit on the edges between units. 90 minutes is cut to 1 hour, 36 hours is one whole
  // day and so "Yesterday", 364 days divided by 30 gives 12 months, and 365 days is the first to
  // count as a year. A time in the future, here -3600s, reads as "Just now".
  const struct {
    std::chrono::seconds ago;
    const char* shown;
  } cases[]{
      {59s, "Just now"},      {-3600s, "Just now"},        {60s, "1 min ago"},       {90min, "1 hours ago"},
      {23h, "23 hours ago"},  {36h, "Yesterday"},          {48h, "2 days ago"},      {24h * 30, "1 months ago"},
      {24h * 364, "12 months ago"}, {24h * 365, "1 years ago"}, {24h * 800, "2 years ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platformRelativeTime(json(iso(kNow - c.ago)), kNow), c.shown) << c.ago.count();
  }
  EXPECT_EQ(platformRelativeTime(json("not a date"), kNow), "No signal");
  EXPECT_EQ(platformRelativeTime(json(), kNow), "No signal");
  EXPECT_EQ(platformDateText(json("yesterday")), "-");
  EXPECT_EQ(platformDateText(json("2026-03-04")), "04 Mar 2026");
  // A blank is accepted in place of the T, and the offset is applied: 10:30 at +02:00 is 08:30
  // UTC.
  EXPECT_EQ(platformDate(json("2026-03-04 10:30:00+02:00")), parseIsoTimestamp("2026-03-04T08:30:00Z"));
}

TEST(ConsoleValues, PagesOfTwentyThreeRowsAndTheirBar) {
  std::vector<int> rows(23);
  // Each value equals its row number counted from 1, so the expected pages can be read directly as
  // row ranges.
  for (int i = 0; i < 23; ++i) rows[static_cast<std::size_t>(i)] = i + 1;
  // Pages count from 0, so page 2 of size 10 starts after 20 rows. A page past the end is pulled
  // back to the last one and a negative page to the first, so a list that shrinks does not leave
  // the user on an empty page.
  EXPECT_EQ(platformPagedRows(rows, 2, 10), (std::vector<int>{21, 22, 23}));
  EXPECT_EQ(platformPagedRows(rows, 7, 10), (std::vector<int>{21, 22, 23}));
  EXPECT_EQ(platformPagedRows(rows, -1, 10), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(platformPagedRows(std::vector<int>{}, 0, 10).empty());

  const PlatformPagination last = platformPagination(23, 2, 10);
  EXPECT_EQ(last.range, "21-23 of 23");
  EXPECT_EQ(last.pageText, "Page 3 of 3");
  EXPECT_TRUE(last.canGoBack);
  EXPECT_FALSE(last.canGoOn);
  EXPECT_EQ(last.sizes, (std::vector<int>{10, 25, 50, 100}));
  // A page size outside the usual list is inserted in order, so the current size can still be
  // shown as a choice.
  EXPECT_EQ(platformPagination(23, 0, 30).sizes, (std::vector<int>{10, 25, 30, 50, 100}));
  // With no rows the bar still counts one page, while the range starts at 0 instead of 1.
  const PlatformPagination none = platformPagination(0, 0, 10);
  EXPECT_EQ(none.range, "0-0 of 0");
  EXPECT_EQ(none.pageText, "Page 1 of 1");
  EXPECT_FALSE(none.canGoBack || none.canGoOn);
}

TEST(ConsoleValues, StatusColoursGoByTheFirstWordFound) {
  // The order of the tests for words matters: "inactive" contains "active", so red has to be tried
  // before green. "in_active" turns into "in active", which no longer contains "inactive" and
  // therefore comes out green. Text matching no known word, including the dash for an empty
  // status, is blue.
  const struct {
    const char* status;
    const char* shown;
    ui::Color color;
  } cases[]{
      {"inactive", "inactive", platform_colors::red},      {"in_active", "in active", platform_colors::green},
      {"payment_failed", "payment failed", platform_colors::red}, {"Cancelled", "cancelled", platform_colors::red},
      {"overdue", "overdue", platform_colors::amber},      {"PENDING", "pending", platform_colors::amber},
      {"paid", "paid", platform_colors::green},            {"", "-", platform_colors::blue},
      {"dormant", "dormant", platform_colors::blue},
  };
  for (const auto& c : cases) {
    // The colour is taken from the shown text, not from the raw status, so the lower casing and
    // the replaced underscores affect which word is found.
    const std::string shown = platformStatusText(c.status);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(platformStatusColor(shown), c.color) << c.status;
  }
}

TEST(ConsoleValues, PlatformUsersAndTheirBusinesses) {
  EXPECT_EQ(platformUserDisplay(json{{"first_name", "Ann"}, {"last_name", "Banda"}, {"email", "a@x"}}), "Ann Banda");
  EXPECT_EQ(platformUserDisplay(json{{"display_name", " Boss "}, {"email", "a@x"}}), "Boss");
  // A name key that is present but blank still rules out display_name; the reader goes straight to
  // the email.
  EXPECT_EQ(platformUserDisplay(json{{"name", "  "}, {"display_name", "ignored"}, {"email", "a@x"}}), "a@x");
  // An unreadable sign-in does not fall through to the next key.
  EXPECT_EQ(platformUserLastLogin(json{{"last_login", "soon"}, {"updated_at", "2026-01-01"}}), std::nullopt);
  EXPECT_EQ(platformUserLastLogin(json{{"last_seen", "2026-01-01T00:00:00Z"}}), parseIsoTimestamp("2026-01-01T00:00:00Z"));
  // The middle element is the object with the key a; the number and the text are dropped. A value
  // that is no array gives an empty list, not an error.
  EXPECT_EQ(platformMapList(json{1, {{"a", 1}}, "x"}).size(), 1u);
  EXPECT_TRUE(platformMapList(json("x")).empty());

  // A user belongs to a business by schema or by id. The schema is compared without regard to case
  // or outer blanks, and the id is read loosely: "3" matches, and so does 3.7, because it is cut
  // to 3.
  const Tenant acme = business(3, "Acme Ltd", "acme");
  EXPECT_TRUE(platformUserBelongsToTenant(json{{"tenants", {{{"tenant_schema", "ACME "}}}}}, acme));
  EXPECT_TRUE(platformUserBelongsToTenant(json{{"tenants", {{{"tenant_id", "3"}}}}}, acme));
  EXPECT_TRUE(platformUserBelongsToTenant(json{{"tenants", {{{"id", 3.7}}}}}, acme));
  EXPECT_FALSE(platformUserBelongsToTenant(json{{"tenants", {{{"id", 4}, {"schema_name", "beta"}}}}}, acme));
  EXPECT_FALSE(platformUserBelongsToTenant(json{{"email", "a@x"}}, acme));
}

TEST(ConsoleValues, UsageSignalByDaysSinceTheLatestActivity) {
  auto member = [](Timestamp seen) { return json{{"last_login", iso(seen)}, {"tenants", {{{"id", 3}}}}}; };
  const Tenant quiet = business(3, "Acme Ltd", "acme", json{{"last_activity_at", iso(kNow - 24h * 20)}});
  // The signal uses the latest of the business's own activity and its members' sign-ins: 20 and 8
  // days ago give 8. The second user signed in just now but lists no business, so it neither moves
  // the date nor adds to the count. One member falls within 30 days and none within 7.
  const TenantUsageSignal q = platformTenantUsageSignal(quiet, {member(kNow - 24h * 8), json{{"last_login", iso(kNow)}}}, kNow);
  EXPECT_EQ(q.label, "Quiet");
  EXPECT_EQ(q.detail, "8 days ago - 1 users active in 30d");
  EXPECT_EQ(q.color, platform_colors::amber);
  EXPECT_EQ(q.activeUsers7d, 0);

  // Ages are cut to whole days, so 30 hours is one day and still "Active today", and a time 5
  // hours ahead is treated the same way. 31 days is already dormant.
  const struct {
    std::chrono::hours ago;
    const char* label;
    ui::Color color;
  } cases[]{{-5h, "Active today", platform_colors::green}, {30h, "Active today", platform_colors::green},
            {24h * 3, "Active this week", platform_colors::blue}, {24h * 31, "Dormant", platform_colors::red}};
  for (const auto& c : cases) {
    const Tenant owner = business(3, "Acme Ltd", "acme", json{{"last_activity_at", iso(kNow - c.ago)}});
    const TenantUsageSignal signal = platformTenantUsageSignal(owner, {}, kNow);
    EXPECT_EQ(signal.label, c.label) << c.ago.count();
    EXPECT_EQ(signal.color, c.color);
  }
  const TenantUsageSignal dormant =
      platformTenantUsageSignal(business(3, "Acme Ltd", "acme", json{{"last_activity_at", iso(kNow - 24h * 40)}}), {}, kNow);
  // 40 days is cut to one month, and with no active users the part that counts them is left out of
  // the detail.
  EXPECT_EQ(dormant.detail, "1 months ago");

  // The user belongs to the business but has no sign-in, so neither source gives a date. This has
  // its own label and colour and is not treated as dormant.
  const TenantUsageSignal none = platformTenantUsageSignal(business(3, "Acme Ltd", "acme"), {json{{"tenants", {{{"id", 3}}}}}}, kNow);
  EXPECT_EQ(none.label, "No activity signal");
  EXPECT_EQ(none.detail, "No recent business or user activity was reported.");
  EXPECT_EQ(none.color, platform_colors::slate);
  EXPECT_FALSE(none.lastActivity);
}

// Blanks around the typed text are forgiven but letter case is not, and an empty field does not
// match.
TEST(ConsoleValues, TheDeletionConfirmationIsTheExactValueTrimmed) {
  EXPECT_TRUE(platformConfirmationMatches("  acme\t", "acme"));
  EXPECT_FALSE(platformConfirmationMatches("ACME", "acme"));
  EXPECT_FALSE(platformConfirmationMatches("", "acme"));
}

// ---- the frame ----

TEST(ConsoleFrame, EveryPathHasItsTitleBackRouteAndActiveItem) {
  // Prefixes are matched by whole path segments: "/tenants/42/domains" still lights Businesses,
  // but "tenantsx" lights nothing and gets the default title. Console is active on its exact path
  // only; matched as a prefix it would light up on every page. A nested page goes back to its
  // list, and some lists go back to More.
  const struct {
    const char* path;
    const char* title;
    std::optional<std::string> back;
    std::vector<std::string> active;
  } cases[]{
      {"/system/platform", "Platform Console", std::nullopt, {"Console"}},
      {"/system/platform/tenants", "Businesses", std::nullopt, {"Businesses"}},
      {"/system/platform/tenants/42", "Business", "/system/platform/tenants", {"Businesses"}},
      {"/system/platform/tenants/42/domains", "Business", "/system/platform/tenants", {"Businesses"}},
      {"/system/platform/users", "Platform Users", "/system/platform/more", {"Platform Users"}},
      {"/system/platform/payment-methods", "Payment Methods", "/system/platform/more", {"Payment Methods"}},
      {"/system/platform/payment-methods/new", "Add payment method", "/system/platform/payment-methods", {"Payment Methods"}},
      {"/system/platform/payment-methods/5", "Payment method", "/system/platform/payment-methods", {"Payment Methods"}},
      {"/system/platform/merchant-payments", "Business Payments", std::nullopt, {"Business Payments"}},
      {"/system/platform/follow-ups", "Follow-ups", std::nullopt, {"Follow-ups"}},
      {"/system/platform/notifications", "Notifications", std::nullopt, {"Notifications"}},
      {"/system/platform/announcements", "Announcements", std::nullopt, {"Announcements"}},
      {"/system/platform/analytics", "Platform Insights", std::nullopt, {"Platform Insights"}},
      {"/system/platform/audit", "Audit Log", std::nullopt, {"Audit Log"}},
      {"/system/platform/more", "More", std::nullopt, {}},
      {"/system/platform/tenantsx", "Platform Console", std::nullopt, {}},
      {"/system/platform/elsewhere", "Platform Console", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platformPageTitle(c.path), c.title) << c.path;
    EXPECT_EQ(platformBackRoute(c.path), c.back) << c.path;
    // The labels are gathered over all sections and compared as a whole list, so a second item
    // lighting up for the same path fails the test as surely as a missing one.
    std::vector<std::string> active;
    for (const PlatformNavSection& section : platformNavSections()) {
      for (const PlatformNavItem& item : section.items) {
        if (isPlatformNavItemActive(item.path, c.path)) active.push_back(item.label);
      }
    }
    EXPECT_EQ(active, c.active) << c.path;
  }
}

TEST(ConsoleFrame, BadgeCountsAndInitials) {
  // The count is exact up to 99 and capped from 100 on.
  for (const auto& [count, text] : std::vector<std::pair<std::int64_t, std::string>>{{1, "1"}, {99, "99"}, {100, "99+"}, {5000, "99+"}}) {
    EXPECT_EQ(platformUnreadBadgeText(count), text);
  }
  auto user = [](std::string name, std::string email) {
    User u;
    u.name = std::move(name);
    u.email = std::move(email);
    return u;
  };
  // The initials come from the first two words, so "ann grace banda" gives AG, not AB. Only an
  // empty name falls back to the first two letters of the email; a name made of blanks is not
  // empty and gets SA, as does a missing user.
  const struct {
    std::optional<User> user;
    const char* initials;
  } cases[]{
      {user("Ann Banda", "a@x"), "AB"}, {user("  ann  grace banda ", ""), "AG"}, {user("A", "a@x"), "A"},
      {user("", "ops@example.com"), "OP"}, {user("   ", "ops@example.com"), "SA"}, {std::nullopt, "SA"},
  };
  // The function takes a pointer: it receives the address of the user held in the table, or null
  // for the case without one.
  for (const auto& c : cases) EXPECT_EQ(platformInitials(c.user ? &*c.user : nullptr), c.initials);
}

// ---- the record page ----

TEST(ConsoleRecords, EachKindGivesItsTitleReferenceAndLines) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  // The lines are compared as a whole list, so their order and the absence of empty ones are
  // checked too. Access on a user and When on an activity appear even for a bare record, while
  // other fields without a value add no line. A group without a name shows as "-". A merchant
  // account's balances get their labels from their keys and their currency from the record, and an
  // unreadable balance such as "x" becomes 0.
  const struct {
    PlatformRecordKind kind;
    json record;
    std::string heading;
    std::string reference;
    Lines lines;
  } cases[]{
      {PlatformRecordKind::user,
       {{"email", "ops@example.com"}, {"groups", {{{"name", "Support"}}, json::object()}}, {"is_active", false}, {"is_superuser", true}},
       "ops@example.com", "", {{"Email", "ops@example.com"}, {"Groups", "Support, -"}, {"Access", "Inactive · Superuser"}}},
      {PlatformRecordKind::user, json::object(), "Platform user", "", {{"Access", "Inactive"}}},
      {PlatformRecordKind::audit, {{"description", "Changed a plan"}}, "Activity", "", {{"When", "-"}, {"Description", "Changed a plan"}}},
      {PlatformRecordKind::audit,
       {{"method", "POST"}, {"endpoint", "/api/x/"}, {"user_email", "a@x"}, {"object_repr", "Acme"}},
       "POST /api/x/", "", {{"When", "-"}, {"Actor", "a@x"}, {"Resource", "Acme"}}},
      {PlatformRecordKind::payout,
       {{"transaction_id", "TX-9"}, {"amount", 1500}, {"fee", "12.5"}, {"msisdn", "0999"}},
       "MWK 1,500", "TX-9", {{"Reference", "TX-9"}, {"Phone", "0999"}, {"Fee", "MWK 12.5"}}},
      {PlatformRecordKind::collection, {{"reference", "R-1"}, {"currency", "USD"}, {"net_amount", 10}}, "Collection", "R-1",
       {{"Reference", "R-1"}, {"Net amount", "USD 10"}}},
      {PlatformRecordKind::merchantAccount,
       {{"tenant_name", "Acme"}, {"currency", "USD"}, {"hold_days", 3}, {"balances", {{"available_balance", 250.5}, {"held", "x"}}}},
       "Acme", "", {{"Hold days", "3"}, {"Available Balance", "USD 250.5"}, {"Held", "USD 0"}}},
  };
  for (const auto& c : cases) {
    const PlatformRecordView view = platformRecordView(c.kind, c.record);
    EXPECT_EQ(view.heading(), c.heading) << c.record.dump();
    EXPECT_EQ(view.reference, c.reference);
    EXPECT_EQ(view.lines, c.lines) << c.record.dump();
  }
}

// ---- the overview and the More page ----

TEST(ConsoleOverview, FiguresCountTheWeeksActiveBusinessesAndTheDormantOnes) {
  // Each business tests one limit. Acme, at exactly seven days, is just outside the week and Beta,
  // one second younger, is inside. Gamma was seen yesterday but is switched off, so it counts
  // neither as active nor as in use. Delta is dormant by its state, although its date cannot be
  // read. That leaves Beta as the one in use and Acme, Beta and Delta as the three active ones.
  const std::vector<Tenant> businesses{
      business(1, "Acme", "acme", json{{"last_activity_at", iso(kNow - 24h * 7)}}),
      business(2, "Beta", "beta", json{{"last_activity_at", iso(kNow - 24h * 7 + 1s)}}),
      business(3, "Gamma", "gamma", json{{"last_activity_at", iso(kNow - 24h)}}, false),
      business(4, "Delta", "delta", json{{"state", "dormant"}, {"last_activity_at", "whenever"}}),
  };
  const auto figures = platformOverviewFigures(json{{"tenants", {{"total", 40}}}}, businesses, kNow);
  ASSERT_EQ(figures.size(), 3u);
  EXPECT_EQ(figures[0].label, "Total businesses");
  // The total comes from the server's summary, not from the four businesses passed in, while the
  // caption counts the passed list.
  EXPECT_EQ(figures[0].value, "40");
  EXPECT_EQ(figures[0].caption, "3 active businesses");
  EXPECT_EQ(figures[1].label, "Active usage");
  EXPECT_EQ(figures[1].value, "1");
  EXPECT_EQ(figures[2].label, "Attention needed");
  EXPECT_EQ(figures[2].value, "1");
  // A summary without tenants, or with a plain number where an object is expected, gives a total
  // of 0; the length of the list is not used in its place.
  for (const json& summary : {json::object(), json{{"tenants", 40}}}) {
    const auto without = platformOverviewFigures(summary, businesses, kNow);
    EXPECT_EQ(without[0].value, "0");
    EXPECT_EQ(without[0].caption, "3 active businesses");
  }
}

TEST(ConsoleOverview, TheTenNewestBusinessesComeFirstAndThoseWithoutATimeLast) {
  std::vector<Tenant> businesses;
  // The business without a time goes in first and has the highest id, so neither the input order
  // nor an order by id could give the expected result.
  businesses.push_back(business(100, "Silent", "silent"));
  // Shop i was last active i hours ago, so a lower id means newer. Of the 13 businesses, shops 1
  // to 10 are kept; 11, 12 and Silent fall off the end.
  for (int i = 1; i <= 12; ++i) {
    businesses.push_back(business(i, "Shop " + std::to_string(i), "shop" + std::to_string(i),
                                  json{{"last_activity_at", iso(kNow - std::chrono::hours(i))}}));
  }
  const auto newest = platformRecentBusinesses(businesses);
  ASSERT_EQ(newest.size(), 10u);
  for (std::size_t i = 0; i < newest.size(); ++i) EXPECT_EQ(newest[i].id, static_cast<std::int64_t>(i + 1));

  // Silent sits at index 0, so index 5 is Shop 5. With fewer than ten businesses the one without a
  // time is kept, but it moves behind the dated one.
  const auto few = platformRecentBusinesses({business(100, "Silent", "silent"), businesses[5]});
  ASSERT_EQ(few.size(), 2u);
  EXPECT_EQ(few[0].id, 5);
  EXPECT_EQ(few[1].id, 100);
  // With an empty business name the display name falls back. The helper stores "seven" in both
  // name and schemaName, so this check does not tell which of the two is used.
  EXPECT_EQ(business(7, "", "seven").displayName(), "seven");
}

TEST(ConsoleMore, ColumnsAndManagementPages) {
  // The second column starts at a width of exactly 600.
  EXPECT_EQ(platformMoreColumns(599), 1);
  EXPECT_EQ(platformMoreColumns(600), 2);
  EXPECT_EQ(platformMoreGroups().size(), 4u);
  EXPECT_EQ(platformMoreGroups()[2].links.size(), 3u);
  // These positions are fixed numbers, so adding or moving a management page has to keep them in
  // step with this test.
  EXPECT_EQ(PlatformManagementScreen::pageIndex("users"), 1);
  EXPECT_EQ(PlatformManagementScreen::pageIndex("tenants"), 3);
  EXPECT_EQ(PlatformManagementScreen::pageIndex("overview"), 0);
}

}  // namespace
