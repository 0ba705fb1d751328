// The staff member's page: the header's actions by right; the pay facts and attendance figures; and on the
// headless tester against the loopback server the six tabs with the member's data (each read for that
// member, attendance the latest 60), "Remove" under "More", and a removal landing on the staff list.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/staff/staff_detail_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Two plain tests call the page's helper functions directly, with no window or server. The other
// two run the whole screen through a fixture that registers canned JSON replies in its constructor
// and mounts the page when open() is called. A test then taps, waits for text or a key to appear,
// and reads the server's request log to see what was asked for. The delete and list handlers share
// one flag under a mutex. Screen checks come after a wait, because the data arrives over HTTP
// after the page is mounted.
TEST(StaffDetailRules, ActionsFollowTheRights) {
  struct Case {
    bool mayEdit, mayPayroll;
    // Expected enabled flags in the order the actions are returned. The edit right switches
    // positions 0, 3 and 4, the payroll right switches position 2, and position 1 stays on without
    // either.
    std::vector<bool> enabled;
  };
  for (const Case& c : std::vector<Case>{{false, false, {false, true, false, false, false}},
                                         {true, false, {true, true, false, true, true}},
                                         {false, true, {false, true, true, false, false}},
                                         {true, true, {true, true, true, true, true}}}) {
    const auto items = staffDetailActions(c.mayEdit, c.mayPayroll);
    // Missing rights disable an action but do not drop it, so the count stays five. Stopping here
    // on a wrong count also keeps the fixed indexes below within bounds.
    ASSERT_EQ(items.size(), 5u);
    std::vector<bool> enabled;
    for (const auto& item : items) enabled.push_back(item.enabled);
    EXPECT_EQ(enabled, c.enabled) << c.mayEdit << c.mayPayroll;
    EXPECT_EQ(items[0].label, "Edit details");
    EXPECT_TRUE(items[0].primary);
    EXPECT_EQ(items[4].label, "Remove");
    EXPECT_TRUE(items[4].destructive);
  }
}

TEST(StaffDetailRules, PayFactsAndAttendanceFigures) {
  // The expected salary is built with PriceFormatter too, so the comparison does not depend on one
  // currency's layout.
  PriceFormatter::configure();
  StaffProfile profile;
  // An empty pay type must come out as an empty fact, not as a placeholder word. Overtime and
  // commission are left at the struct's defaults, which is where 1.50x and 0.00% come from.
  profile.payType = "";
  profile.payFrequency = "on_demand";
  profile.salary = 900;
  const auto facts = staffPayFacts(profile);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Pay type", ""},   {"Paid", "On Demand"},   {"Monthly salary", PriceFormatter::format(900)},
      {"Overtime", "1.50x"}, {"Commission", "0.00%"}, {"Tax ID (TPIN)", ""}};
  EXPECT_EQ(facts, expected);

  StaffPayComponent percent;
  percent.componentCalculation = "percent_of_basic";
  // A percentage component shows its amount as a share of basic pay, not as money: 10 becomes
  // "10.00% of basic".
  percent.effectiveAmount = 10;
  EXPECT_EQ(staffComponentAmount(percent), "10.00% of basic");
  {
    // Written as the business writes decimals.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    profile.commissionRate = 2.5;
    const auto commaFacts = staffPayFacts(profile);
    EXPECT_EQ(commaFacts[3], (std::pair<std::string, std::string>{"Overtime", "1,50x"}));
    EXPECT_EQ(commaFacts[4], (std::pair<std::string, std::string>{"Commission", "2,50%"}));
    EXPECT_EQ(staffComponentAmount(percent), "10,00% of basic");
  }

  std::vector<StaffAttendance> records(3);
  records[0].regularHours = 8;
  records[0].overtimeHours = 1.5;
  // A default Timestamp is enough to mark the record as clocked out; what counts is that a value
  // is present, not which time it holds.
  records[0].clockOut = Timestamp{};
  records[1].regularHours = 4;  // still in: counts in the hours, not as waiting for approval
  records[2].regularHours = 6;
  records[2].clockOut = Timestamp{};
  records[2].isApproved = true;
  const StaffAttendanceFigures figures = staffAttendanceFigures(records);
  // All three records add their hours, 8 + 4 + 6 = 18, whether or not they are closed or approved.
  EXPECT_DOUBLE_EQ(figures.regularHours, 18);
  EXPECT_DOUBLE_EQ(figures.overtimeHours, 1.5);
  // Only record 0 is both clocked out and unapproved. Record 1 has no clock-out and record 2 is
  // approved.
  EXPECT_EQ(figures.notYetApproved, 1);
}

// Fixture for the screen tests: it answers the page's requests for member 7 and remembers whether
// that member was deleted. Register further routes in the constructor, before open() mounts the
// page.
class StaffDetailScreenTest : public LoopbackScreenTest {
 protected:
  StaffDetailScreenTest() : LoopbackScreenTest({"view_staffprofile", "manage_staff"}) {
    PriceFormatter::configure();
    // Salary is sent as the text "900.00", so the Pay tab's check for the formatted 900 also
    // covers reading an amount from a string.
    server.get("/api/staff/staff/7/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 7},           {"full_name", "Ann Banda"}, {"employee_id", "E-7"},     {"email", "ann@example.com"},
                        {"status", "active"}, {"pay_type", "salary"},    {"pay_frequency", "monthly"}, {"salary", "900.00"},
                        {"bank_name", "First Bank"}});
    });
    server.get("/api/staff/staff/", [this](const httplib::Request&, httplib::Response& res) {
      // Handlers run on the server's threads, not the test's, so removed_ is read and written
      // under the lock.
      std::lock_guard lock(mutex_);
      json rows = json::array();
      // The member is listed until the delete handler has run; after that the reply is an empty
      // page with a count of 0.
      if (!removed_) rows.push_back({{"id", 7}, {"full_name", "Ann Banda"}, {"employee_id", "E-7"}});
      answer(res, 200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}});
    });
    server.del("/api/staff/staff/7/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      removed_ = true;
      answer(res, 204, json::object());
    });
    // One active and one inactive component, so the Pay tab can be checked for leaving the second
    // out.
    server.get("/api/staff/staff-pay-components/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"component_name", "Transport"}, {"component_kind", "earning"},
                                     {"component_calculation", "fixed"}, {"effective_amount", "50.00"}, {"is_active", true}},
                                    {{"id", 2}, {"component_name", "Old levy"}, {"component_kind", "deduction"},
                                     {"component_calculation", "fixed"}, {"effective_amount", "5.00"}, {"is_active", false}}}));
    });
    // The record has no clock_out, so it stands for a shift still running. Its id, 31, becomes
    // part of the row's key.
    server.get("/api/staff/attendance/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"next", nullptr},
                        {"results", json::array({{{"id", 31}, {"staff", 7}, {"clock_in", "2026-06-02T08:00:00Z"},
                                                  {"regular_hours", "3.50"}, {"overtime_hours", "0.00"}, {"is_approved", false}}})}});
    });
    server.get("/api/staff/leave-balances/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.get("/api/staff/payroll/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.get("/api/staff/salary-advances/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 4}, {"staff_name", "Ann Banda"}, {"kind", "advance"}, {"kind_display", "Salary advance"},
                                     {"reference", "SA-4"}, {"amount", "200.00"}, {"status", "requested"}}}));
    });
    for (const char* path : {"/api/staff/pay-runs/", "/api/staff/hr-overview/", "/api/staff/staff/dashboard/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::object()); });
    }
  }

  // The handlers capture this and use mutex_ and removed_. Ending the screen in this destructor
  // body happens while those members still exist; in the base destructor they would already be
  // gone.
  ~StaffDetailScreenTest() override { endScreen(); }

  void open() {
    // The list route is a stub with a fixed text, so arriving there can be recognised without
    // building the real list screen.
    startRouter({{.path = "/staff/list", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "staff list page"}; }},
                 {.path = "/staff/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    // std::stoll throws on text that is not a number, so this builder must not
                    // receive "list" as an id.
                    return ui::view<StaffDetailScreen>(StaffDetailProps{.id = std::stoll(s.param("id"))});
                  }}},
                "/staff/7");
  }

  std::string query(const std::string& path, const std::string& key) {
    const auto sent = server.requestsTo(path);
    return sent.empty() ? std::string("<none>") : sent.back().param(key).value_or("<absent>");
  }

  std::mutex mutex_;
  bool removed_ = false;
};

TEST_F(StaffDetailScreenTest, SixTabsShowTheMembersData) {
  open();
  ASSERT_TRUE(waitFor(find::key("staff-detail-header"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("E-7 - ann@example.com")));
  for (const char* tab : {"Profile", "Pay", "Leave", "Attendance", "Payslips", "Advances & loans"}) {
    EXPECT_TRUE(tester.exists(find::text(tab))) << tab;
  }
  // No tab has been tapped yet, so this shows that the page opens on Profile.
  EXPECT_TRUE(tester.exists(find::text("Employment")));

  tester.tap(find::text("Pay"));
  ASSERT_TRUE(waitFor(find::text("Transport"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(900))));
  // Checked after "Transport" has appeared, when the reply holding both components has been shown;
  // earlier, the absence would prove nothing.
  EXPECT_FALSE(tester.exists(find::text("Old levy"))) << "an inactive component is not listed";
  EXPECT_EQ(query("/api/staff/staff-pay-components/", "staff"), "7");

  tester.tap(find::text("Attendance"));
  ASSERT_TRUE(waitFor(find::key("staff-attendance-31"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("3.5 h")));
  EXPECT_EQ(query("/api/staff/attendance/", "staff"), "7");
  EXPECT_EQ(query("/api/staff/attendance/", "page_size"), "60");

  tester.tap(find::text("Leave"));
  // The leave reply is an empty array and gives no row to wait for, so the test waits for the
  // request itself. Payslips below works the same way.
  ASSERT_TRUE(pumpUntil([&] { return query("/api/staff/leave-balances/", "staff") == "7"; }));
  tester.tap(find::text("Payslips"));
  ASSERT_TRUE(pumpUntil([&] { return query("/api/staff/payroll/", "staff") == "7"; }));
  tester.tap(find::text("Advances & loans"));
  ASSERT_TRUE(waitFor(find::key("advance-4"))) << shownTexts();
  EXPECT_EQ(query("/api/staff/salary-advances/", "staff"), "7");
  EXPECT_TRUE(tester.exists(find::key("advance-new")));
}

TEST_F(StaffDetailScreenTest, RemovalFromMoreLandsOnTheStaffList) {
  open();
  ASSERT_TRUE(waitFor(find::key("staff-detail-header"))) << shownTexts();
  // Asserted before the menu is opened, while the action could only be found as a button of its
  // own.
  EXPECT_FALSE(tester.exists(find::key("action-Remove"))) << "Remove always sits under More";
  EXPECT_TRUE(tester.exists(find::key("action-Edit details")));
  tester.tap(find::key("more-actions"));
  ASSERT_TRUE(waitFor(find::text("Remove")));
  tester.tap(find::text("Remove"));
  // Choosing Remove only opens a confirmation. The delete is expected after the second tap, on the
  // confirm button.
  ASSERT_TRUE(waitFor(find::key("staff-remove-confirm"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("This deletes Ann Banda's staff profile")));
  tester.tap(find::key("staff-remove-confirm"));
  ASSERT_TRUE(waitFor(find::text("staff list page"))) << shownTexts();
  const auto removals = server.requestsTo("/api/staff/staff/7/");
  bool deleted = false;
  for (const auto& request : removals) {
    // The page's own GET requests share this path, so the method is tested first; parsing their
    // empty bodies as JSON would throw. The body must equal the expected object exactly, so an
    // extra key fails too.
    if (request.method == "DELETE") deleted = json::parse(request.body) == json({{"remove_user", true}});
  }
  EXPECT_TRUE(deleted);
}

}  // namespace
