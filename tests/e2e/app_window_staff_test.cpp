// The staff directory and the staff set-up page, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

json staffRow(int id, const std::string& name, const std::string& status) {
  return {{"id", id},           {"employee_id", "E-" + std::to_string(id)}, {"full_name", name},
          {"email", "m" + std::to_string(id) + "@shop.test"},            {"department_name", "Kitchen"},
          {"position", "Cook"}, {"employment_type", "full_time"},            {"status", status},
          {"hourly_rate", 4.5}, {"commission_rate", 2.5}};
}

// The staff list over the loopback server: counts, invitations and cards at 1280, one column at 500, dark;
// a removal sends DELETE with {"remove_user": true}; the set-up page creates a position without a
// department; Escape closes the dialogs, and the keyboard reaches the filters.
TEST_F(AppWindowTest, TheStaffDirectoryListsRemovesAndSetsUpPositions) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_staffprofile", "manage_staff", "staff.add_staffprofile"});
    json rows = json::array();
    for (int id = 1; id <= 6; ++id) rows.push_back(staffRow(id, "Member " + std::to_string(id), id % 3 ? "active" : "on_leave"));
    rows[0]["full_name"] = "Ann Banda";
    server.answer("/api/staff/staff/", {{"results", rows}});
    server.answer("/api/staff/staff/dashboard/", {{"total_active_staff", 12}, {"clocked_in_today", 5},
                                                   {"pending_leave_requests", 2}, {"pending_payroll_approvals", 1}});
    server.answer("/api/staff/staff/invitations/",
                  json::array({{{"id", 41}, {"name", "New Cook"}, {"email", "cook@shop.test"}}}));
    server.answer("/api/staff/departments/", json::array({{{"id", 7}, {"name", "Kitchen"}, {"code", "KT"}, {"staff_count", 4}}}));
    server.answer("/api/staff/positions/", json::array({{{"id", 9}, {"name", "Cook"}, {"department", 7}, {"department_name", "Kitchen"}}}));
    server.route("DELETE", "/api/staff/staff/1/", [](const httplib::Request&) { return std::pair{204, json::object()}; });
    server.route("POST", "/api/staff/positions/", [](const httplib::Request& req) {
      json saved = json::parse(req.body, nullptr, false);
      saved["id"] = 10;
      return std::pair{201, saved};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/staff/list");
    ASSERT_TRUE(app.waitFor("Ann Banda")) << "the staff list never showed";
    ASSERT_TRUE(app.waitFor("Active staff"));
    ASSERT_TRUE(app.waitFor("Pending invitations (1)"));
    app.screenshot("staff_list_1280");
    app.click(find::text("Pending invitations (1)"));
    ASSERT_TRUE(app.waitFor("cook@shop.test"));
    app.screenshot("staff_invitations_open");
    darkAndCompact(app, "staff_list");
    app.click(find::text("Pending invitations (1)"));  // closed again
    app.resize(500, 800);
    app.reveal(find::key("staff-clear-filters").first());
    app.reveal(find::key("staff-card-1").last());
    app.screenshot("staff_list_500");
    app.resize(1280, 720);
    app.settle();
    app.reveal(find::key("staff-card-menu-1"));

    // Removal: the card's menu, the question, Escape leaves it; then confirmed.
    app.click(find::key("staff-card-menu-1"));
    ASSERT_TRUE(app.waitFor("Remove from business"));
    app.click(find::text("Remove from business"));
    ASSERT_TRUE(app.waitFor("Remove staff member?"));
    app.screenshot("staff_remove_question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Remove staff member?"); })) << "Escape did not close the question";
    EXPECT_TRUE(server.requestsTo("/api/staff/staff/1/").empty());
    app.click(find::key("staff-card-menu-1"));
    ASSERT_TRUE(app.waitFor("Remove from business"));
    app.click(find::text("Remove from business"));
    ASSERT_TRUE(app.waitFor("Remove staff member?"));
    app.click(find::key("staff-remove-confirm"));
    ASSERT_TRUE(app.waitFor("Staff member removed"));
    const auto removals = server.requestsTo("/api/staff/staff/1/");
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].method, "DELETE");
    EXPECT_EQ(json::parse(removals[0].body, nullptr, false), json({{"remove_user", true}}));

    // The keyboard reaches the search field from the header.
    bool reached = false;
    for (int i = 0; i < 30 && !reached; ++i) {
      app.press(GDK_KEY_Tab);
      reached = focusInside(app, "staff-search");
    }
    EXPECT_TRUE(reached) << "Tab never reached the search field";

    // The set-up page: a position without a department.
    appRouterOf(app).go("/staff/departments");
    ASSERT_TRUE(app.waitFor("KT - 4 staff")) << "the set-up page never showed";
    app.screenshot("staff_setup_1280");
    app.click(find::text("Positions"));
    ASSERT_TRUE(app.waitFor("Kitchen - 0 staff"));
    app.click(find::key("setup-add"));
    ASSERT_TRUE(app.waitFor("Create Position"));
    app.screenshot("staff_position_dialog");
    // A tap outside does not close this dialog, nor does Escape: Cancel does.
    app.click(find::text("Cancel").last());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Create Position"); }, 3s)) << "Cancel did not close the dialog";
    app.click(find::key("setup-add"));
    ASSERT_TRUE(app.waitFor("Create Position"));
    app.click(find::hint("Name"));
    app.type("Waiter");
    app.click(find::text("Create").last());
    auto posted = [&] {
      std::vector<testsupport::RecordedRequest> found;
      for (const auto& request : server.requestsTo("/api/staff/positions/")) {
        if (request.method == "POST") found.push_back(request);
      }
      return found;
    };
    ASSERT_TRUE(app.spinUntil([&] { return !posted().empty(); }));
    ASSERT_EQ(posted().size(), 1u);
    const auto created = posted().front();
    EXPECT_EQ(json::parse(created.body, nullptr, false),
              json({{"name", "Waiter"}, {"description", ""}, {"is_active", true}, {"department", nullptr}}));
    darkAndCompact(app, "staff_setup");
  });
}

}  // namespace
