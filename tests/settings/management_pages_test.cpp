// The business modules page and the management areas page: the module groups and rows, the order of a
// module switch against the loopback server (the write, then the rights, then the module lists), and the
// management entries by the user's rights.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/routes/guards/auth_guard.hpp"
#include "app/shell/navigation_groups.hpp"
#include "data/models/navigation/business_home.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "screens/settings/business_modules_screen.hpp"
#include "screens/system/system_overview_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

BusinessModule module(const json& object) { return BusinessModule::fromJson(object); }

// A group takes its place from its lowest member: "insights" is 1 through audit although reports
// is 9, "core_apps" is 2 and the blank category 5. The input lists reports first, so keeping the
// input order would fail. Members are sorted the same way, and a blank category gets the heading
// "Other".
TEST(BusinessModuleGroups, FollowTheSmallestDisplayOrder) {
  const std::vector<BusinessModule> modules{
      module({{"key", "reports"}, {"name", "Reports"}, {"category", "insights"}, {"display_order", 9}}),
      module({{"key", "pos"}, {"name", "POS"}, {"category", "core_apps"}, {"display_order", 2}}),
      module({{"key", "restaurant"}, {"name", "Restaurant"}, {"category", ""}, {"display_order", 5}}),
      module({{"key", "sales"}, {"name", "Sales"}, {"category", "core_apps"}, {"display_order", 7}}),
      module({{"key", "audit"}, {"name", "Audit"}, {"category", "insights"}, {"display_order", 1}}),
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> shown;
  // Flattened to headings and keys, so a single comparison covers the order of the groups, their
  // headings and the order within each.
  for (const auto& [category, members] : _groupByCategory(modules)) {
    std::vector<std::string> keys;
    for (const auto& m : members) keys.push_back(m.key);
    shown.push_back({moduleCategoryHeading(category), keys});
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
      {"Insights", {"audit", "reports"}}, {"Core Apps", {"pos", "sales"}}, {"Other", {"restaurant"}}};
  EXPECT_EQ(shown, expected);
  // A double underscore gives one space, not two, and a single letter is capitalised like a word.
  EXPECT_EQ(moduleCategoryHeading("vertical__industry_x"), "Vertical Industry X");
}

// Checks the three things a row shows or allows, for the same module: whether it can be switched,
// its title and its subtitle.
TEST(BusinessModuleRows, SwitchOnlyTheKnownKeys) {
  struct Case {
    json module;
    bool switchable;
    std::string title;
    std::string subtitle;
  };
  // The pending note is added for restaurant and pharmacy but not for system, though none of the
  // three can be switched. The separator appears only with a real description: "Tables" gets it, a
  // lone space does not. For inventory the server's name and description are both replaced by
  // fixed texts, and dairy, sent without a description, gets an empty subtitle.
  const std::vector<Case> cases{
      {{{"key", "expenses"}, {"name", "Expenses"}, {"description", "Spending"}}, true, "Expenses", "Spending"},
      {{{"key", "system"}, {"name", "System"}, {"description", ""}}, false, "System", ""},
      {{{"key", "restaurant"}, {"name", "Restaurant"}, {"description", "Tables"}}, false, "Restaurant", "Tables  |  Pending migration"},
      {{{"key", "pharmacy"}, {"name", "Pharmacy"}, {"description", " "}}, false, "Pharmacy", "Pending migration"},
      {{{"key", "inventory"}, {"name", "Stock"}, {"description", "old"}}, true, "Inventory",
       "Product catalogue, categories, units, stock levels, warehouses, movements & stock takes"},
      {{{"key", "agribusiness_dairy"}, {"name", "Dairy"}}, true, "Dairy", ""},
  };
  for (const auto& c : cases) {
    const BusinessModule m = module(c.module);
    EXPECT_EQ(isSwitchableModuleKey(m.key), c.switchable) << m.key;
    EXPECT_EQ(moduleRowTitle(m), c.title) << m.key;
    EXPECT_EQ(moduleRowSubtitle(m), c.subtitle) << m.key;
  }
}

// Compares whole sections, titles and order included, so an entry shown to the wrong user fails as
// surely as a missing one.
TEST(SystemOverviewSections, FollowTheUsersRights) {
  struct Case {
    const char* what;
    json user;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  };
  // Two flags share the name is_superuser: the outer one belongs to the platform and stays false
  // here, the one inside tenant_permissions belongs to the business and follows the argument.
  const auto rights = [](json codenames, bool superuser = false) {
    return json{{"id", 7}, {"email", "ann@example.com"}, {"is_superuser", false}, {"tenant_permissions", {{"is_superuser", superuser}, {"permissions", codenames}}}};
  };
  json platformAdmin = rights(json::array());
  // Sets the outer flag alone, which makes a platform administrator who has no rights in the
  // business.
  platformAdmin["is_superuser"] = true;
  const std::vector<std::string> setup{"Business Settings", "Branches & Registers", "Business Modules", "Workflow Settings"};
  // The two kinds of superuser do not overlap: the business one sees no platform entry and the
  // platform one sees nothing else. A section without a visible entry is left out whole, as with
  // view_staffprofile, which yields one section with one entry.
  const std::vector<Case> cases{
      {"a business superuser", rights(json::array(), true),
       {{"Business setup", setup}, {"People & access", {"Access Control", "HR & Payroll", "Notifications"}}}},
      {"a platform administrator without business rights", platformAdmin, {{"Platform", {"Platform Management"}}}},
      {"staff records only", rights({"view_staffprofile"}), {{"People & access", {"HR & Payroll"}}}},
      {"manage_settings alone", rights({"manage_settings"}),
       {{"Business setup", setup}, {"People & access", {"Access Control", "Notifications"}}}},
      {"group rights only", rights({"view_tenantgroup"}), {{"People & access", {"Access Control"}}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::vector<std::string>>> shown;
    for (const auto& section : _visibleSections(User::fromLoginJson(c.user))) {
      std::vector<std::string> titles;
      for (const auto& action : section.actions) titles.push_back(action.title);
      shown.push_back({section.title, titles});
    }
    EXPECT_EQ(shown, c.expected) << c.what;
  }
  // Without a user there are no sections at all, not empty ones.
  EXPECT_TRUE(_visibleSections(std::nullopt).empty());
  // The name falls back step by step: a blank business name gives the tenant's name "acme", and no
  // tenant gives the fixed text.
  EXPECT_EQ(systemOverviewBusinessName(std::nullopt), "Current business");
  EXPECT_EQ(systemOverviewBusinessName(Tenant::fromJson({{"id", 1}, {"name", "acme"}, {"business_name", ""}})), "acme");
}

// The two pages under test are real screens; the others are plain texts, enough to show that a
// navigation arrived. An entry that a test taps needs its route in this list.
std::vector<Route> managementRoutes() {
  return {Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
          Route{.path = "/settings/modules", .builder = [](const router::RouteState&) { return ui::view<BusinessModulesScreen>(); }},
          Route{.path = "/system/overview", .builder = [](const router::RouteState&) { return ui::view<SystemOverviewScreen>(); }},
          Route{.path = "/settings/general", .builder = [](const router::RouteState&) { return ui::Text{.text = "general settings"}; }}};
}

// The server's side of a module switch. The POST changes `modules`, and the full list, the active
// list and the rights are worked out from it on each request, so a page that fails to read again
// after a switch is left with old values.
class ManagementPagesTest : public LoopbackScreenTest {
 protected:
  ManagementPagesTest() : LoopbackScreenTest({}) {
    // Stored before a test starts the router, so that the app finds the session when it starts.
    for (const auto& [key, value] : testsupport::storedBusinessSession({}, true, true)) keyring.entries[key] = value;
    server.get("/api/tenant-config/business-modules/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, modules);
    });
    server.get("/api/tenant-config/business-modules/active/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      json active = json::array();
      // Filtered anew on each request, so a disabled module is gone from the very next answer.
      for (const auto& m : modules) {
        if (m["is_enabled"].get<bool>()) active.push_back(m);
      }
      answer(res, 200, active);
    });
    // The path gives the module's key and the verb. Both refusals return before the loop, so a
    // refused switch leaves the modules as they were. `\w+` takes in underscores, as in
    // agribusiness_dairy.
    server.post(R"(/api/tenant-config/business-modules/(\w+)/(enable|disable)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      const std::string key = req.matches[1];
      if (refuse) return answer(res, 400, {{"detail", "POS is required"}});
      if (conflict) return answer(res, 409, {{"detail", "The modules were changed by someone else."}});
      for (auto& m : modules) {
        if (m["key"] == key) m["is_enabled"] = req.matches[2] == "enable";
      }
      // The answer carries the key but not the new state, which the page has to learn from the
      // lists.
      answer(res, 200, {{"key", key}});
    });
    // The server grants the expense rights only while the module is on.
    server.get("/api/auth/current-permissions/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      // add_order stays whatever is switched, while view_expense comes and goes with its module.
      // Disabling expenses therefore takes away a right as well as a module.
      json rights = json::array({"add_order"});
      for (const auto& m : modules) {
        if (m["key"] == "expenses" && m["is_enabled"].get<bool>()) rights.push_back("view_expense");
      }
      answer(res, 200, {{"is_staff", true}, {"is_superuser", false}, {"permissions", rights}});
    });
  }
  // Runs before this class's members are destroyed, so the screen ends while `lock` and `modules`,
  // which the handlers use, still exist.
  ~ManagementPagesTest() override { endScreen(); }

  // Guards `modules`, which the handlers read and change on the HTTP server's threads.
  std::mutex lock;
  // Makes every switch fail with a 400 and a message. It is tested before `conflict`, so it wins
  // when both are set.
  bool refuse = false;
  bool conflict = false;  // a switch is refused because the modules moved on elsewhere
  // The rows are not in display order. The lowest numbers put core first (1), then finance (4),
  // then industry (8). Products is enabled here although the page leaves it out, and dairy is on
  // while agribusiness itself is off.
  json modules = json::array({
      {{"key", "pos"}, {"name", "Point of Sale"}, {"category", "core"}, {"display_order", 1}, {"is_enabled", true}},
      {{"key", "expenses"}, {"name", "Expenses"}, {"category", "finance"}, {"display_order", 4}, {"is_enabled", true}},
      {{"key", "system"}, {"name", "System"}, {"category", "core"}, {"display_order", 2}, {"is_enabled", true}},
      {{"key", "agribusiness"}, {"name", "Agribusiness"}, {"category", "industry"}, {"display_order", 8}, {"is_enabled", false}},
      {{"key", "agribusiness_dairy"}, {"name", "Dairy farming"}, {"category", "industry"}, {"display_order", 9}, {"is_enabled", true}},
      {{"key", "products"}, {"name", "Products"}, {"category", "core"}, {"display_order", 3}, {"is_enabled", true}},
  });
};

TEST_F(ManagementPagesTest, SwitchingAModuleWritesThenReadsRightsAndModulesAgain) {
  tester.setWindowSize({1280, 1400});
  startRouter(managementRoutes(), "/home");
  // Reads the provider anew on each call, so later checks see the set as it is then. It has no
  // value until the modules were loaded, hence the test of keys() before each count.
  const auto keys = [this] { return providers().read(activeBusinessModuleKeysProvider); };
  ASSERT_TRUE(pumpUntil([&] { return keys() && keys()->count("expenses") == 1; }));
  // Whether the workspace navigation offers the route.
  const auto opens = [&](std::string_view route) {
    // The user and the tenant are optional; a null pointer stands for an absent one.
    const AuthState& auth = providers().read(authProvider);
    for (const auto& group : shell::filterGroups(auth.user ? &*auth.user : nullptr, keys(),
                                                 auth.currentTenant ? &*auth.currentTenant : nullptr, false, std::nullopt)) {
      for (const auto& item : group.items) {
        if (item.route == route) return true;
      }
    }
    return false;
  };
  // Where the route guard sends the user who asks for the route; none when it lets them in.
  const auto redirect = [&](std::string_view route) {
    // Takes the same user, tenant and module set as the navigation check above, so the two can be
    // compared for one route at one moment.
    const AuthState& auth = providers().read(authProvider);
    return AuthGuard::redirect(route, GuardSession{.isLoggedIn = auth.isLoggedIn, .user = auth.user ? &*auth.user : nullptr,
                                                   .tenants = auth.tenants ? &*auth.tenants : nullptr,
                                                   .currentTenant = auth.currentTenant ? &*auth.currentTenant : nullptr,
                                                   .activeModuleKeys = keys()});
  };
  // The starting point: the route is offered and let in, so its loss further down is due to the
  // switch.
  EXPECT_TRUE(opens("/expenses"));
  EXPECT_EQ(redirect("/expenses"), std::nullopt);
  appRouter->go("/settings/modules");
  ASSERT_TRUE(waitFor(find::key("module-switch-expenses"))) << shownTexts();
  // Groups by their first module's order; "products" is left out; the focus areas sit under agribusiness.
  EXPECT_TRUE(tester.exists(find::text("Core")));
  EXPECT_TRUE(tester.exists(find::text("Finance")));
  EXPECT_FALSE(tester.exists(find::key("module-products")));
  EXPECT_TRUE(tester.exists(find::key("modules-agribusiness-panel")));
  EXPECT_TRUE(tester.exists(find::text("Dairy")));

  // Requests from this index on belong to the switch. Starting the app has read the same lists
  // before, and those reads would spoil the order check.
  const std::size_t before = server.requests().size();
  tester.tap(find::key("module-switch-expenses"));
  ASSERT_TRUE(waitFor(find::text("Expenses disabled"))) << shownTexts();
  // The navigation reads this set: it loses the module at once.
  ASSERT_TRUE(pumpUntil([&] { return keys() && keys()->count("expenses") == 0; }));
  EXPECT_FALSE(opens("/expenses"));
  // Another module's route stays open, so the switch took away expenses and not the whole
  // navigation.
  EXPECT_TRUE(opens("/pos/terminal"));
  const std::optional<std::string> sentTo = redirect("/expenses");
  ASSERT_TRUE(sentTo.has_value());
  {
    const AuthState& auth = providers().read(authProvider);
    // Compared with BusinessHome's own choice for the same user, tenant and modules instead of a
    // fixed path, so the test holds when that choice changes.
    EXPECT_EQ(*sentTo, BusinessHome::routeForTenantAccess(auth.currentTenant ? &*auth.currentTenant : nullptr,
                                                          auth.user ? &*auth.user : nullptr, keys()));
  }
  EXPECT_NE(*sentTo, "/expenses");
  // The page the user is sent to must itself be let in, or one redirect would lead to another.
  EXPECT_EQ(redirect(*sentTo), std::nullopt) << *sentTo;

  std::vector<std::string> calls;
  const auto all = server.requests();
  for (std::size_t i = before; i < all.size(); ++i) calls.push_back(all[i].method + " " + all[i].path);
  // Gives the position of the first such call, or calls.size() when there is none, so being below
  // the size means that the call was made.
  const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  const auto post = at("POST /api/tenant-config/business-modules/expenses/disable/");
  const auto rights = at("GET /api/auth/current-permissions/");
  const auto list = at("GET /api/tenant-config/business-modules/");
  const auto active = at("GET /api/tenant-config/business-modules/active/");
  // The order means nothing without the write, so the test stops here if it is missing.
  ASSERT_LT(post, static_cast<long>(calls.size()));
  EXPECT_LT(post, rights);
  // With the write at 0 and the rights at 1, the two lists may come at 2 and 3 in either order; no
  // order between them is asked for. The rights come first because the server works them out from
  // the switched modules, and a list read earlier could be shown with the old rights.
  EXPECT_LT(rights, list);
  EXPECT_LT(rights, active);
  EXPECT_LT(active, static_cast<long>(calls.size()));
}

TEST_F(ManagementPagesTest, ARefusedSwitchShowsTheMessageAndReadsNothingElse) {
  // Set before the router starts, though it affects nothing but the switch itself.
  refuse = true;
  tester.setWindowSize({1280, 1400});
  startRouter(managementRoutes(), "/settings/modules");
  ASSERT_TRUE(waitFor(find::key("module-switch-pos"))) << shownTexts();
  const std::size_t before = server.requests().size();
  tester.tap(find::key("module-switch-pos"));
  ASSERT_TRUE(waitFor(find::text("POS is required"))) << shownTexts();
  // The message can appear before a follow-up read has reached the server; the wait gives such a
  // read time to show up.
  pumpFor(std::chrono::milliseconds(200));
  const auto all = server.requests();
  // A refusal changed nothing on the server, so the POST itself is the one kind of request allowed
  // after the tap.
  for (std::size_t i = before; i < all.size(); ++i) EXPECT_EQ(all[i].method, "POST") << all[i].path;
}

// A switch refused as a conflict (the modules moved on on another device): the refusal's text, and the
// modules read again so the page shows them as the server holds them.
TEST_F(ManagementPagesTest, ASwitchRefusedAsAConflictReadsTheModulesAgain) {
  conflict = true;
  tester.setWindowSize({1280, 1400});
  startRouter(managementRoutes(), "/settings/modules");
  ASSERT_TRUE(waitFor(find::key("module-switch-expenses"))) << shownTexts();
  // The first load has to be finished before counting: a late read from it would pass for the read
  // after the conflict.
  ASSERT_TRUE(settle());
  const std::size_t before = server.requests().size();
  tester.tap(find::key("module-switch-expenses"));
  ASSERT_TRUE(waitFor(find::text("The modules were changed by someone else."))) << shownTexts();
  // Settles again because the message may show before the modules were read.
  ASSERT_TRUE(settle());
  const auto all = server.requests();
  bool readAgain = false;
  for (std::size_t i = before; i < all.size(); ++i) {
    // The prefix matches the full list and the active list alike, and either one counts. The
    // switch's own path starts the same way, so the method is checked too.
    readAgain = readAgain || (all[i].method == "GET" && all[i].path.rfind("/api/tenant-config/business-modules/", 0) == 0);
  }
  EXPECT_TRUE(readAgain) << "the modules were not read again after the conflict";
}

TEST_F(ManagementPagesTest, TheOverviewShowsSevenEntriesToASuperuserAndGoesToThem) {
  tester.setWindowSize({1280, 1400});
  startRouter(managementRoutes(), "/system/overview");
  ASSERT_TRUE(waitFor(find::text("System Home"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Acme Ltd")));
  int entries = 0;
  // Eight routes are tried and seven expected; the check for the platform entry below then tells
  // which one is missing, so the other seven are all there.
  for (const char* route : {"/settings/general", "/settings/registers", "/settings/modules", "/settings/workflows",
                            "/system/access-control", "/staff/list", "/notifications/all", "/system/platform"}) {
    entries += tester.exists(find::key(std::string("system-action-") + route)) ? 1 : 0;
  }
  EXPECT_EQ(entries, 7);
  EXPECT_FALSE(tester.exists(find::key("system-action-/system/platform")));
  // This entry is tapped because its route is in managementRoutes() as a plain text, which makes
  // the arrival easy to see.
  tester.tap(find::key("system-action-/settings/general"));
  EXPECT_TRUE(waitFor(find::text("general settings")));
}

}  // namespace
