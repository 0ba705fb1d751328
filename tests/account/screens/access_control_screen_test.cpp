// The access page and the audit log on the headless tester against the loopback server: the owner opens
// the users from "/staff/create", invites a user, gives another groups and a direct permission (the save
// sends only what changed), creates and deletes a group; the audit log pages by fifty with a date range
// sent as year-month-day, and a refusal shows its error even while a fresh offline copy exists.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/api_endpoints.hpp"
#include "providers/modules/staff_provider.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/system/access_control_screen.hpp"
#include "screens/system/audit_logs_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// Runs the access page and the audit log as a user would, by taps and typing, against HTTP
// handlers that keep a little state of their own. A press leads to a request, the handler answers
// or refuses it, and the test then checks the texts shown and the body the server recorded.
// Handlers run on the server's threads while the test pumps frames, so what both sides touch is
// atomic or held under a lock. Requests and closing dialogs take time, so most checks after a
// press wait by pumping.
class AccessScreensTest : public LoopbackScreenTest {
 protected:
  AccessScreensTest() : LoopbackScreenTest({}) {
    // User 7 is the signed-in owner, whose card must be protected. User 8 is the one the test
    // edits, and starts in group 1.
    server.get("/api/auth/users/", [](const httplib::Request&, httplib::Response& res) {
      testsupport::answer(res, 200, json::array({{{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Banda"},
                                     {"tenant_permissions", {{"is_superuser", true}, {"is_staff", true}}}},
                                    {{"id", 8}, {"email", "bo@shop.test"}, {"name", "Bo Phiri"},
                                     {"tenant_permissions", {{"is_staff", true}, {"group_ids", {1}}}}}}));
    });
    // The list is read under the lock because the create and delete handlers change it between
    // reads.
    server.get("/api/rbac/groups/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      testsupport::answer(res, 200, groups_);
    });
    server.get("/api/rbac/permissions/", [](const httplib::Request&, httplib::Response& res) {
      testsupport::answer(res, 200, json::array({{{"id", 1}, {"name", "View sales"}, {"codename", "view_sale"}, {"category", "sales"}},
                                    {{"id", 2}, {"name", "Add sales"}, {"codename", "add_sale"}, {"category", "sales"}},
                                    {{"id", 3}, {"name", "Count stock"}, {"codename", "count_stock"}, {"category", "stock"}}}));
    });
    server.get("/api/rbac/dashboard/", [](const httplib::Request&, httplib::Response& res) {
      testsupport::answer(res, 200, {{"total_permissions", 3}, {"recent_audit_logs", {{{"action_display", "Group created"}}}}});
    });
    // The starting point of the access dialog: group 1 and the direct permission 1. The save
    // handler below changes nothing here, so a later read gives the same rights again.
    server.get("/api/rbac/user-permissions/8/", [](const httplib::Request&, httplib::Response& res) {
      testsupport::answer(res, 200, {{"is_staff", true}, {"is_superuser", false}, {"group_ids", {1}},
                        {"direct_permissions", {{{"id", 1}, {"codename", "view_sale"}}}}});
    });
    server.patch("/api/rbac/user-permissions/8/", [this](const httplib::Request&, httplib::Response& res) {
      // The old value is compared before it is lowered. Set to 1, the first save sees 1 and is
      // refused, the second sees 0 and goes through; left at 0, no save is refused.
      if (refusedAccess_-- > 0) return testsupport::answer(res, 400, {{"detail", "Access changes are locked"}});
      testsupport::answer(res, 200, {{"is_staff", true}});
    });
    server.post("/api/rbac/users/invite/", [this](const httplib::Request&, httplib::Response& res) {
      if (refusedInvites_-- > 0) {
        testsupport::answer(res, 400, {{"detail", "The invitation service is busy"}});
      } else {
        testsupport::answer(res, 201, {{"message", "Invitation on its way"}});
      }
    });
    server.post("/api/rbac/initialize/", [](const httplib::Request&, httplib::Response& res) { testsupport::answer(res, 200, json::object()); });
    server.post("/api/rbac/groups/", [this](const httplib::Request& req, httplib::Response& res) {
      // The counter is atomic and needs no lock, so a refusal returns before the group list is
      // touched.
      if (refusedGroups_-- > 0) return testsupport::answer(res, 400, {{"detail", "A group with that name already exists."}});
      std::lock_guard lock(mutex_);
      json group = json::parse(req.body);
      // The id is fixed, as the list starts with groups 1 and 2. A test that creates a second
      // group would get a duplicate id 3.
      group["id"] = 3;
      groups_.push_back(group);
      testsupport::answer(res, 201, group);
    });
    // The digits in the path are captured as the group id, so a delete of any group lands in this
    // handler.
    server.del(R"(/api/rbac/groups/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      const int id = std::stoi(req.matches[1]);
      // The groups to keep are copied to a new array, which avoids erasing from the list while the
      // loop walks it. An unknown id leaves the list as it was and is still answered with 204.
      json kept = json::array();
      for (const json& group : groups_) {
        if (group["id"] != id) kept.push_back(group);
      }
      groups_ = kept;
      res.status = 204;
    });
    ApiEndpoints::setBaseUrl(server.url());
  }
  // This body runs before the members of this class are destroyed, so the screen ends while the
  // groups and counters still exist.
  ~AccessScreensTest() override { endScreen(); }

  // Starts at the given location with two routes. The access page opens on tab 1, the users, which
  // the first test confirms through selectedTab.
  void start(const std::string& location) {
    startRouter({{.path = "/staff/create",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<AccessControlScreen>(AccessControlScreenProps{.initialTab = 1});
                  }},
                 {.path = "/system/audit", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<AuditLogsScreen>(); }}},
                location);
  }
  std::vector<testsupport::RecordedRequest> sent(const std::string& path) { return server.requestsTo(path); }
  // The body of the last request of `method` to `path` (the page's reloads read the same paths), once the
  // server has recorded it.
  json lastBody(const std::string& method, const std::string& path) {
    // Stays null when no such request arrives before the pumping gives up, so the comparison at
    // the call fails with a readable difference.
    json body;
    pumpUntil([&] {
      const auto requests = sent(path);
      // Walks from the newest request back, so a repeated save gives its last body, not the
      // refused one before it.
      for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
        if (it->method == method) {
          // Parsing throws on a body that is not JSON, so ask for methods that send one, such as
          // POST or PATCH here.
          body = json::parse(it->body);
          return true;
        }
      }
      return false;
    });
    return body;
  }

  // Guards groups_ alone; the refusal counters are atomic.
  std::mutex mutex_;
  // Invitations, access saves and new groups answered with a refusal before one goes.
  std::atomic<int> refusedInvites_{0};
  std::atomic<int> refusedAccess_{0};
  std::atomic<int> refusedGroups_{0};
  // The two groups carry their permissions in different shapes: group 1 as plain ids, group 2 as
  // objects with a codename. The page has to read both, since count_stock reaches the effective
  // list through group 2.
  json groups_ = json::array({{{"id", 1}, {"name", "Cashiers"}, {"permission_ids", {1, 2}}, {"permission_count", 2}},
                              {{"id", 2}, {"name", "Stock team"}, {"permissions", {{{"id", 3}, {"codename", "count_stock"}}}},
                               {"permission_count", 1}}});
};

TEST_F(AccessScreensTest, TheOwnerInvitesGivesAccessAndManagesGroups) {
  tester.setWindowSize({1300, 1600});
  start("/staff/create");
  ASSERT_TRUE(waitFor(find::text("Bo Phiri"))) << shownTexts();
  EXPECT_EQ(tester.view<AccessControlScreen>().selectedTab(), 1);
  EXPECT_TRUE(waitFor(find::tooltip("You can't edit your own access"))) << "the signed-in user's card is not protected";
  // The user's data holds just the group id 1, so the name on the card has to come from the groups
  // list.
  EXPECT_TRUE(tester.exists(find::text("Cashiers").inside(find::key("access-user-8"))));

  // Setting up the standard groups asks first; "Cancel" sends nothing.
  tester.tap(find::key("access-defaults"));
  ASSERT_TRUE(waitFor(find::key("access-defaults-keep")));
  tester.tap(find::key("access-defaults-keep"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("access-defaults-keep")); }));
  EXPECT_TRUE(sent("/api/rbac/initialize/").empty());

  // An address without "@" sends nothing and a refused invitation says why: each time the dialog stays
  // with what was typed, until the invitation goes.
  const auto typedEmail = [&] {
    // The key sits on the whole field, so the typed text is read from the editable part inside it.
    return tester.one(find::type<ui::EditableText>().inside(find::key("access-invite-email"))).textContent();
  };
  refusedInvites_ = 1;
  tester.tap(find::key("access-invite"));
  ASSERT_TRUE(waitFor(find::key("access-invite-email")));
  tester.enterText(find::key("access-invite-email"), "nobody");
  tester.tap(find::key("access-invite-send"));
  ASSERT_TRUE(waitFor(find::text("Enter a valid email address")));
  // One more frame, so a dialog that closes together with the message would be gone by the next
  // check.
  tester.pump();
  ASSERT_TRUE(tester.exists(find::key("access-invite-email"))) << "the dialog closed on an address it refused";
  EXPECT_EQ(typedEmail(), "nobody");
  EXPECT_TRUE(sent("/api/rbac/users/invite/").empty());
  // The spaces matter twice: the field must keep them after the refusal, while the body that is
  // sent must be without them.
  tester.enterText(find::key("access-invite-email"), " new@shop.test ");
  tester.tap(find::key("access-invite-send"));
  ASSERT_TRUE(waitFor(find::text("The invitation service is busy"))) << shownTexts();
  ASSERT_TRUE(tester.exists(find::key("access-invite-email"))) << "a refused invitation closed its dialog";
  EXPECT_EQ(typedEmail(), " new@shop.test ");
  // Pressed again without typing anything, which shows that the kept text is what gets sent.
  tester.tap(find::key("access-invite-send"));
  ASSERT_TRUE(waitFor(find::text("Invitation on its way")));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("access-invite-email")); })) << "the dialog stayed after the invitation";
  // Two requests are the refused one and the accepted one; the address without "@" never became a
  // request.
  ASSERT_EQ(sent("/api/rbac/users/invite/").size(), 2u);
  EXPECT_EQ(lastBody("POST", "/api/rbac/users/invite/"), (json{{"email", "new@shop.test"}}));

  // Another group and a direct permission; the effective list follows before the save. A refused save says
  // why in the dialog, which keeps the choices until a save goes.
  refusedAccess_ = 1;
  tester.tap(find::key("access-user-edit-8"));
  ASSERT_TRUE(waitFor(find::key("access-dialog-group-2")));
  // Cashiers gives permissions 1 and 2, so count_stock, permission 3, must be missing until the
  // second group is chosen.
  EXPECT_FALSE(tester.exists(find::text("count_stock").inside(find::key("access-dialog-effective"))));
  tester.tap(find::key("access-dialog-group-2"));
  ASSERT_TRUE(waitFor(find::text("count_stock").inside(find::key("access-dialog-effective"))));
  EXPECT_TRUE(tester.exists(find::text("Groups (2 selected)")));
  // Permission 2 already comes through Cashiers, but it can be given directly as well, so the
  // direct count goes from 1 to 2.
  tester.tap(find::key("access-dialog-permissions-permission-2"));
  ASSERT_TRUE(waitFor(find::text("Direct Permissions (2 selected)")));
  tester.tap(find::key("access-dialog-save"));
  // The text is looked for inside the failure box, so the same words elsewhere on the page would
  // not be enough.
  ASSERT_TRUE(waitFor(find::text("Access changes are locked").inside(find::key("access-write-failure")))) << shownTexts();
  ASSERT_TRUE(tester.exists(find::key("access-dialog-save"))) << "a refused save closed the access dialog";
  EXPECT_TRUE(tester.exists(find::text("Groups (2 selected)")));
  EXPECT_TRUE(tester.exists(find::text("Direct Permissions (2 selected)")));
  tester.tap(find::key("access-dialog-save"));
  ASSERT_TRUE(waitFor(find::text("User access updated")));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("access-dialog-save")); })) << "the dialog stayed after its save";
  // Both lists are complete, with the ids held before the edit, not just the additions. JSON
  // arrays compare in order, so the ids must also come as 1 then 2.
  EXPECT_EQ(lastBody("PATCH", "/api/rbac/user-permissions/8/"),
            (json{{"is_staff", true}, {"is_superuser", false}, {"group_ids", {1, 2}}, {"permission_ids", {1, 2}}}))
      << "all four members are sent, the unchanged flags among them";

  // A group: a blank name and a refusal keep the dialog open with what was entered; then created, then
  // deleted after the question.
  refusedGroups_ = 1;
  // The search is limited to the tab bar, as the word may also stand elsewhere on the page.
  tester.tap(find::text("Groups").inside(find::key("access-tabs")));
  ASSERT_TRUE(waitFor(find::key("access-new-group")));
  tester.tap(find::key("access-new-group"));
  ASSERT_TRUE(waitFor(find::key("access-group-name")));
  // A name of blanks is refused by the page itself, so the refusal set above is still waiting for
  // the next save.
  tester.enterText(find::key("access-group-name"), "   ");
  tester.tap(find::key("access-group-save"));
  ASSERT_TRUE(waitFor(find::text("Group name is required."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("access-group-name")));
  tester.enterText(find::key("access-group-name"), " Night shift ");
  tester.tap(find::key("access-group-permissions-permission-3"));
  // Gives the chosen permission a frame of its own before the save is pressed.
  tester.pump();
  tester.tap(find::key("access-group-save"));
  ASSERT_TRUE(waitFor(find::text("A group with that name already exists.").inside(find::key("access-write-failure"))))
      << shownTexts();
  ASSERT_TRUE(tester.exists(find::key("access-group-name"))) << "a refused group closed its dialog";
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("access-group-name"))).textContent(), " Night shift ");
  EXPECT_TRUE(tester.exists(find::text("Permissions (1 selected)")));
  tester.tap(find::key("access-group-save"));
  ASSERT_TRUE(waitFor(find::text("Group created")));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("access-group-name")); })) << "the dialog stayed after its save";
  // The name is trimmed at its ends while the space inside it stays.
  EXPECT_EQ(lastBody("POST", "/api/rbac/groups/"), (json{{"name", "Night shift"}, {"description", ""}, {"permission_ids", {3}}}));
  // The id 3 comes from the create handler, so this card shows that the page took the group from
  // the server.
  ASSERT_TRUE(waitFor(find::key("access-group-3")));

  tester.tap(find::key("access-group-delete-1"));
  ASSERT_TRUE(waitFor(find::text("Delete Cashiers?")));
  tester.tap(find::key("access-group-delete-confirm"));
  ASSERT_TRUE(waitFor(find::text("Group deleted")));
  // The recorded path carries the id, so this also proves that the confirmed group is the one
  // deleted.
  ASSERT_TRUE(pumpUntil([&] { return !sent("/api/rbac/groups/1/").empty(); }));
  EXPECT_EQ(sent("/api/rbac/groups/1/").back().method, "DELETE");
  // The card goes once the page no longer lists group 1.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("access-group-1")); }));
}

TEST_F(AccessScreensTest, TheStaffListReadsAgainAfterAUserWrite) {
  server.get("/api/staff/staff/", [](const httplib::Request&, httplib::Response& res) {
    testsupport::answer(res, 200, {{"results", json::array()}});
  });
  start("/staff/create");
  ASSERT_TRUE(waitFor(find::text("Bo Phiri"))) << shownTexts();
  // The first read fetches the list. Waiting for exactly one request before the invitation means
  // that a second one can be put down to the write.
  providers().read(staffProvider);
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/staff/staff/").size() == 1; }));

  tester.tap(find::key("access-invite"));
  ASSERT_TRUE(waitFor(find::key("access-invite-email")));
  tester.enterText(find::key("access-invite-email"), "new@shop.test");
  tester.tap(find::key("access-invite-send"));
  ASSERT_TRUE(waitFor(find::text("Invitation on its way")));
  // The staff pages read their list afresh: the one they held is stale.
  providers().read(staffProvider);
  // Without the write marking the list as stale, the provider would hand back the list it held and
  // the count would stay at 1.
  EXPECT_TRUE(pumpUntil([&] { return sent("/api/staff/staff/").size() == 2; }));
}

// Serves an audit log of 120 events in pages of 50, made up from the page number alone, and
// records the query of each read.
class AuditScreenTest : public LoopbackScreenTest {
 protected:
  AuditScreenTest() : LoopbackScreenTest({}) {
    server.get("/api/audit/logs/", [this](const httplib::Request& req, httplib::Response& res) {
      // Checked before anything else, so the refusal applies whatever page or range is asked for.
      if (refuse_) return testsupport::answer(res, 403, {{"detail", "You do not have permission to perform this action."}});
      // The conversion throws if "page" is not a number, so every read of the log has to send one.
      const int page = std::stoi(req.get_param_value("page"));
      json rows = json::array();
      // Pages 1 and 2 are full and page 3 holds the rest: 50 + 50 + 20 = 120.
      const int count = page < 3 ? 50 : 20;
      for (int i = 1; i <= count; ++i) {
        // Numbers run on across the pages: the first row of page 2 is 50 + 1 = 51 and the last of
        // page 3 is 100 + 20 = 120.
        const int n = (page - 1) * 50 + i;
        rows.push_back({{"id", n}, {"source", "stock"}, {"action_label", "Event " + std::to_string(n)},
                        {"actor", {{"id", 1}, {"name", "Ann"}}}, {"created_at", "2026-12-01T09:00:00Z"}});
      }
      // The neighbours are null at the ends: page 1 has next 2 and no previous, page 3 has
      // previous 2 and no next. Both branches are written as json so that the conditional has a
      // single type.
      testsupport::answer(res, 200, {{"count", 120}, {"page", page}, {"page_size", 50}, {"next", page < 3 ? json(page + 1) : json()},
                        {"previous", page > 1 ? json(page - 1) : json()}, {"sources", {{"stock", 120}}}, {"results", rows}});
    });
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~AuditScreenTest() override { endScreen(); }
  // Needs at least one recorded read, because it takes the last one without checking; call it
  // after the page has loaded. If a name came twice, its last value would win.
  std::map<std::string, std::string> lastQuery() {
    std::map<std::string, std::string> params;
    const auto requests = server.requestsTo("/api/audit/logs/");
    for (const auto& [name, value] : requests.back().params) params[name] = value;
    return params;
  }
  // Set by the test while the handler may be reading it on a server thread, hence atomic.
  std::atomic<bool> refuse_{false};
};

TEST_F(AuditScreenTest, PagesByFiftyWithTheRangeAsDatesAndARefusalShowsItsError) {
  tester.setWindowSize({1300, 3600});  // the whole page of fifty with its pager
  startRouter({{.path = "/system/audit", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<AuditLogsScreen>(); }}},
              "/system/audit");
  ASSERT_TRUE(waitFor(find::text("1-50 of 120"))) << shownTexts();
  // The whole map is compared, so a date sent before a range is chosen would fail here.
  EXPECT_EQ(lastQuery(), (std::map<std::string, std::string>{{"source", "all"}, {"page", "1"}, {"page_size", "50"}}));
  tester.tap(find::key("audit-pager-next"));
  ASSERT_TRUE(waitFor(find::text("51-100 of 120")));
  EXPECT_EQ(lastQuery().at("page"), "2");

  tester.tap(find::key("audit-range"));
  ASSERT_TRUE(waitFor(find::text("Choose a date range")));
  // Takes the last match, as the same number may stand in more than one place while the calendar
  // is open.
  tester.tap(find::text("12").last());
  tester.tap(find::text("20").last());
  // The reads so far had no start date, so its appearance marks the first read with the range.
  ASSERT_TRUE(pumpUntil([&] { return lastQuery().contains("start_date"); })) << shownTexts();
  // The days were tapped in the calendar's month, so the expected dates are built from today's
  // year and month. Days 12 and 20 exist in every month.
  const Date today = localToday();
  const auto day = [&](unsigned d) {
    return formatIsoDate(Date{today.year(), today.month(), std::chrono::day{d}});
  };
  // The pager stood on page 2, so the 1 here shows that a new range starts again from the first
  // page.
  EXPECT_EQ(lastQuery(), (std::map<std::string, std::string>{{"source", "all"}, {"page", "1"}, {"page_size", "50"},
                                                             {"start_date", day(12)}, {"end_date", day(20)}}));
  ASSERT_TRUE(waitFor(find::text("1-50 of 120")));

  // The copy of this query is fresh, but a refusal is not answered from it.
  refuse_ = true;
  tester.tap(find::key("audit-refresh").first());
  // The text is the server's own detail from the 403, shown along with the page's heading for a
  // failed load.
  ASSERT_TRUE(waitFor(find::text("You do not have permission to perform this action."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Could not load audit logs")));
}

}  // namespace
