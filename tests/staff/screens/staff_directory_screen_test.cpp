// The staff list, the set-up page and the edit dialog on the headless tester against the loopback server:
// the counts, invitations and cards; one search 350 ms after fast typing; the pickers' requests; a removal,
// a resend and a revoke on the wire; a position saved without a department; the edit dialog's body, its
// field error and a refusal kept inside it.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/modules/staff_provider.hpp"
#include "screens/staff/departments_screen.hpp"
#include "screens/staff/staff_dialogs.hpp"
#include "screens/staff/staff_list_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Builds one staff row as the list endpoint sends it. The hourly rate is always 0 and the
// commission is 2.5 only for id 1, so a list built from these rows has one card with a commission
// to show and others whose zero must stay hidden. An empty name is allowed: the card is then
// expected to show the employee number, "E-3" for id 3.
json member(int id, const std::string& name, const std::string& status = "active") {
  return {{"id", id},          {"employee_id", "E-" + std::to_string(id)}, {"full_name", name},
          {"email", "m" + std::to_string(id) + "@shop.test"},          {"department_name", "Kitchen"},
          {"position", "Cook"}, {"employment_type", "full_time"},          {"status", status},
          {"hourly_rate", 0},  {"commission_rate", id == 1 ? 2.5 : 0}};
}

// Opens the edit and status dialogs for a loaded profile, as the member's page will.
class StaffDialogOpener final : public ui::ConsumerStatefulView {
 public:
  // The profile comes from literal JSON, so opening a dialog here needs no list or profile request
  // first. Both callbacks capture it by value because the local is gone by the time a button is
  // pressed.
  ui::Node build(ui::BuildContext&) override {
    // The values matter to the edit test: the hourly rate of 10 is left untouched there and must
    // not appear in the PATCH body, while the salary starts at 0 and is changed.
    const StaffProfile profile = StaffProfile::fromJson(
        {{"id", 1}, {"full_name", "Ann Banda"}, {"salary", 0}, {"hourly_rate", 10}, {"status", "active"}});
    return ui::Column{.children = {ui::Button{.label = "Edit details",
                                              .onPressed = [this, profile] { ui::spawnFor(*this, showStaffEditDialog(*this, profile)); }},
                                   ui::Button{.label = "Change status", .onPressed = [this, profile] {
                                                ui::spawnFor(*this, showStaffStatusDialog(*this, profile));
                                              }}}};
  }
};

// The constructor registers the answers shared by the tests, `open` starts the router on one page,
// and `sent` reads back what reached the server. A test that needs another route or a refusal sets
// it up before the action that triggers the request.
class StaffDirectoryTest : public LoopbackScreenTest {
 protected:
  StaffDirectoryTest() : LoopbackScreenTest({"view_staffprofile", "manage_staff"}) {
    // Any search gets an empty list, and the other filters are ignored. That is why the search
    // test can wait for "No staff found", while the picker test sees Ann Banda again after each
    // choice.
    server.get("/api/staff/staff/", [](const httplib::Request& req, httplib::Response& res) {
      json rows = json::array();
      if (!req.has_param("search")) {
        rows = json::array({member(1, "Ann Banda"), member(2, "Bob Phiri", "on_leave"), member(3, "")});
      }
      answer(res, 200, {{"results", rows}});
    });
    server.get("/api/staff/staff/dashboard/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"total_active_staff", 12}, {"clocked_in_today", 5}, {"pending_leave_requests", 2},
                        {"pending_payroll_approvals", 1}});
    });
    // The two invitations cover the fallbacks of the title: 41 has a name of blanks and an email,
    // 42 has neither.
    server.get("/api/staff/staff/invitations/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 41}, {"name", "  "}, {"email", "new@shop.test"}}, {{"id", 42}}}));
    });
    server.get("/api/staff/departments/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 7}, {"name", "Kitchen"}, {"code", "KT"}, {"staff_count", 4}}}));
    });
    // The position carries no staff count, which the set-up page is expected to read as 0
    // ("Kitchen - 0 staff").
    server.get("/api/staff/positions/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 9}, {"name", "Cook"}, {"department", 7}, {"department_name", "Kitchen"}}}));
    });
    // One pattern serves both actions with the same empty object; the tests tell resend from
    // revoke, and one invitation from another, by the recorded path.
    server.post(R"(/api/staff/staff/invitations/(\d+)/(resend|revoke)/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::object());
    });
    // Nothing is deleted behind this answer: the list handler goes on returning the removed
    // member, so a reload after a removal would bring the row back.
    server.del(R"(/api/staff/staff/(\d+)/)", [this](const httplib::Request&, httplib::Response& res) {
      if (refuseRemoval_.load()) return answer(res, 409, {{"detail", "Member has open payslips."}});
      answer(res, 204, json::object());
    });
    // Echoes the posted position with an id added, so the page gets back exactly the fields it
    // sent.
    server.post("/api/staff/positions/", [](const httplib::Request& req, httplib::Response& res) {
      json saved = json::parse(req.body);
      saved["id"] = 10;
      answer(res, 201, saved);
    });
    // The refusal has the shape of a field error, a list of messages under the field's name.
    // Otherwise the sent keys are laid over the stock member, so keys left out of the PATCH keep
    // the stock values in the answer.
    server.patch("/api/staff/staff/1/", [this](const httplib::Request& req, httplib::Response& res) {
      if (refuse_.load()) return answer(res, 400, {{"phone", json::array({"Enter a valid phone number."})}});
      json saved = member(1, "Ann Banda");
      saved.update(json::parse(req.body));
      answer(res, 200, saved);
    });
    server.get("/api/staff/staff/1/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, member(1, "Ann Banda")); });
  }

  // A handler reads this fixture's refusal flag.
  ~StaffDirectoryTest() override { endScreen(); }

  // Registers the list, the set-up page and the dialog opener, then starts at `path`. Flags and
  // number conventions that the first build or load depends on have to be set before this call.
  void open(const std::string& path) {
    startRouter({{.path = "/staff/list", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<StaffListScreen>(); }},
                 {.path = "/staff/departments",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<DepartmentsScreen>(); }},
                 {.path = "/opener", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<StaffDialogOpener>(); }}},
                path);
  }

  // Returns copies of the matching requests in the order they were recorded, so `back()` is the
  // latest. The path is compared whole and without its query: a search still counts under
  // "/api/staff/staff/", but the dashboard and a single member's path do not. `back()` needs at
  // least one match.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requests()) {
      if (request.method == method && request.path == path) found.push_back(request);
    }
    return found;
  }

  // Atomic because httplib runs handlers on threads of its own while the test body changes the
  // flags. Both start false, so a test gets successful answers unless it asks for a refusal.
  std::atomic<bool> refuse_{false};
  std::atomic<bool> refuseRemoval_{false};
};

// A commission rate reads as the business writes decimals.
TEST_F(StaffDirectoryTest, TheCommissionIsWrittenAsTheBusinessWritesDecimals) {
  // Set before the page opens, so the cards are already formatted with the decimal comma when they
  // are first built: 2.5 is shown as "2,5%".
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  open("/staff/list");
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("2,5% commission"))) << shownTexts();
}

TEST_F(StaffDirectoryTest, ShowsCountsInvitationsAndCardsAndSearchesOnceAfterTyping) {
  open("/staff/list");
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Pending invitations (2)")));
  // The counts come with their own answer, apart from the list's.
  for (const char* text : {"HR & Payroll", "Active staff", "12", "Payroll pending", "On Leave", "E-3", "E-1 - Cook - Kitchen",
                           "Full Time", "2.5% commission"}) {
    // The wait is per text because the counts and the rows come from separate requests. "On Leave"
    // is the readable form of Bob's `on_leave`, "12" is the active count from the dashboard, and
    // "E-3" stands in for the member without a name.
    EXPECT_TRUE(waitFor(find::text(text))) << text << ": " << shownTexts();
  }
  // The absence checked next means something only once loading is over; on a half-loaded page the
  // text would be missing anyway.
  ASSERT_TRUE(settle());
  EXPECT_FALSE(tester.exists(find::text("0.0% commission")));
  tester.tap(find::text("Pending invitations (2)"));
  tester.pump();
  // `first()` allows for the email appearing more than once, since it can serve as the title as
  // well as the address.
  EXPECT_TRUE(waitFor(find::text("new@shop.test").first())) << "a blank name falls back to the email";
  EXPECT_TRUE(waitFor(find::text("Invitation"))) << "neither name nor email";
  // Later checks count from this baseline, so they do not depend on how many list requests the
  // page needed to open.
  const auto before = sent("GET", "/api/staff/staff/").size();
  tester.tap(find::key("staff-clear-filters"));
  // Gives a request that should not exist time to go out and be recorded. Without the pause the
  // counts would match even if Clear did send something.
  pumpFor(std::chrono::milliseconds(100));
  ASSERT_TRUE(settle());
  EXPECT_EQ(sent("GET", "/api/staff/staff/").size(), before) << "Clear is disabled with no filter in force";

  tester.tap(find::key("staff-search"));
  // Each change comes 100 ms after the one before, well inside the 350 ms delay, so each must
  // restart the wait. With the 200 ms pumped after the loop, "a" is 500 ms old and "ann" 300 ms
  // old: a delay counted from the first letter would already have fired.
  for (const char* text : {"a", "an", "ann"}) {
    tester.enterText(find::key("staff-search"), text);
    tester.pump(std::chrono::milliseconds(100));
  }
  tester.pump(std::chrono::milliseconds(200));
  // Only what the 300 ms of typing and quiet sent: nothing yet.
  ASSERT_TRUE(settle());
  EXPECT_EQ(sent("GET", "/api/staff/staff/").size(), before) << "a search went out before 350 ms of quiet";
  // Brings the quiet after "ann" to 500 ms, past the 350 ms delay, so the one search is now due.
  tester.pump(std::chrono::milliseconds(200));
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/staff/staff/").size() == before + 1; }));
  // Longer than the delay itself, so a second search left over from an earlier letter would also
  // have gone out before the count is taken.
  pumpFor(std::chrono::milliseconds(400));
  ASSERT_TRUE(settle());
  const auto searches = sent("GET", "/api/staff/staff/");
  ASSERT_EQ(searches.size(), before + 1) << "fast typing sends one search";
  EXPECT_EQ(searches.back().param("search"), "ann");
  ASSERT_TRUE(waitFor(find::text("No staff found")));
  // The search query is in force: Clear reloads without it.
  tester.tap(find::key("staff-clear-filters"));
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/staff/staff/").size() == before + 2; }));
  // `nullopt` means the parameter is absent from the query, which is stricter than an empty
  // search.
  EXPECT_EQ(sent("GET", "/api/staff/staff/").back().param("search"), std::nullopt);
}

TEST_F(StaffDirectoryTest, PickersSendTheirFilterAndNeverAllOrMinusOne) {
  open("/staff/list");
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  // `key` is the query parameter the choice should set. A `value` of `nullopt` means the parameter
  // must be missing altogether, not sent as "all" or -1.
  struct Case {
    const char* picker;
    const char* option;
    const char* key;
    std::optional<std::string> value;
  };
  // The order matters, as the cases share one page and their filters add up. "All statuses"
  // follows "Suspended" so that there is a status to remove, and "All departments" follows
  // "Kitchen" for the same reason. The department is sent by its id, 7, not by its name. The
  // employment type is never reset here, so it is still in force after the loop.
  const std::vector<Case> cases{{"staff-status", "Suspended", "status", "suspended"},
                                {"staff-status", "All statuses", "status", std::nullopt},
                                {"staff-employment", "Part time", "employment_type", "part_time"},
                                {"staff-department", "Kitchen", "department", "7"},
                                {"staff-department", "All departments", "department", std::nullopt}};
  for (const Case& c : cases) {
    const auto before = sent("GET", "/api/staff/staff/").size();
    tester.tap(find::key(c.picker).first());
    // The last match is taken because the option's words can also stand elsewhere on the page, for
    // instance as a picker's current choice or a card's status.
    ASSERT_TRUE(waitFor(find::text(c.option).last())) << c.option;
    tester.tap(find::text(c.option).last());
    ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/staff/staff/").size() > before; })) << c.option;
    const auto request = sent("GET", "/api/staff/staff/").back();
    EXPECT_EQ(request.param(c.key), c.value) << c.option;
    // A changed filter has to start again at the first page; continuing from the next page would
    // skip the first matches.
    EXPECT_EQ(request.param("page"), "1");
    // Waits for the rows of this choice before the next picker is tapped, so one case's load does
    // not run into the next case's count.
    ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  }
  // Clear resets every filter with one request.
  tester.tap(find::key("staff-status").first());
  ASSERT_TRUE(waitFor(find::text("Active").last()));
  tester.tap(find::text("Active").last());
  // The status now joins the part-time filter left from the loop, so Clear has two filters to drop
  // and could betray itself by sending one request for each.
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/staff/staff/").back().param("status") == "active"; }));
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  const auto before = sent("GET", "/api/staff/staff/").size();
  tester.tap(find::key("staff-clear-filters"));
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/staff/staff/").size() == before + 1; }));
  // Leaves room for a second request to arrive; the check before it is met as soon as the first
  // one is recorded.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(sent("GET", "/api/staff/staff/").size(), before + 1);
  EXPECT_EQ(sent("GET", "/api/staff/staff/").back().param("status"), std::nullopt);
}

TEST_F(StaffDirectoryTest, RemovesResendsAndRevokesOnTheWire) {
  open("/staff/list");
  ASSERT_TRUE(waitFor(find::text("Bob Phiri")));
  // The menu's key ends in the member's id, which should come back in the path of the DELETE.
  tester.tap(find::key("staff-card-menu-2"));
  ASSERT_TRUE(waitFor(find::text("Remove from business")));
  tester.tap(find::text("Remove from business"));
  ASSERT_TRUE(waitFor(find::text("Remove staff member?")));
  EXPECT_TRUE(tester.exists(find::textContaining("This deletes Bob Phiri's staff profile")));
  tester.tap(find::key("staff-remove-confirm"));
  ASSERT_TRUE(waitFor(find::text("Staff member removed")));
  // The list handler still returns Bob, so his absence shows that the row was taken out of the
  // held list, not that the list was read again.
  EXPECT_FALSE(tester.exists(find::text("Bob Phiri")));
  const auto removals = sent("DELETE", "/api/staff/staff/2/");
  ASSERT_EQ(removals.size(), 1u);
  // The DELETE carries a body: the member's user account is to be removed along with the staff
  // profile, and the server learns that only from this flag.
  EXPECT_EQ(json::parse(removals[0].body), json({{"remove_user", true}}));

  tester.tap(find::text("Pending invitations (2)"));
  tester.pump();
  tester.tap(find::key("staff-invitation-resend-41"));
  ASSERT_TRUE(waitFor(find::text("Invitation resent")));
  // The invitations may be redrawn after the resend, so the next button is awaited before it is
  // tapped.
  ASSERT_TRUE(waitFor(find::key("staff-invitation-revoke-42")));
  tester.tap(find::key("staff-invitation-revoke-42"));
  ASSERT_TRUE(waitFor(find::text("Invitation revoked")));
  EXPECT_EQ(sent("POST", "/api/staff/staff/invitations/41/resend/").size(), 1u);
  EXPECT_EQ(sent("POST", "/api/staff/staff/invitations/42/revoke/").size(), 1u);
}

// The list reloads after the refusal reached the list's state and before the page says it: the page says
// the refusal, not the reload's empty error.
TEST_F(StaffDirectoryTest, ARefusedRemovalIsSaidEvenWhenTheListReloadsMeanwhile) {
  refuseRemoval_ = true;
  open("/staff/list");
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  // The listener below keeps its own shared pointer to the notifier, so the notifier cannot go
  // away while the callback may still use it. `shared_from_this` hands back a base type here,
  // hence the cast.
  auto notifier = std::static_pointer_cast<StaffNotifier>(providers().read(staffProvider.notifier()).shared_from_this());
  // Runs on each change of the list's state but acts only on the refusal's own text. The reload it
  // starts clears the error, so the condition is not met again and the reload does not repeat.
  auto reloading = providers().listen(staffProvider, [notifier](const StaffState*, const StaffState& next) {
    if (next.error == std::optional<std::string>("Member has open payslips.")) async::spawn(notifier->clearFilters(), "reload");
  });
  tester.tap(find::key("staff-card-menu-1"));
  ASSERT_TRUE(waitFor(find::text("Remove from business")));
  tester.tap(find::text("Remove from business"));
  ASSERT_TRUE(waitFor(find::key("staff-remove-confirm")));
  tester.tap(find::key("staff-remove-confirm"));
  ASSERT_TRUE(waitFor(find::text("Member has open payslips.")));
  // This is the general wording used when no reason is at hand. It would show if the page read the
  // list's error after the reload had cleared it, instead of the removal's own result.
  EXPECT_FALSE(tester.exists(find::text("Could not remove staff member")));
  EXPECT_EQ(sent("DELETE", "/api/staff/staff/1/").size(), 1u);
}

TEST_F(StaffDirectoryTest, CreatesAPositionWithoutADepartment) {
  open("/staff/departments");
  ASSERT_TRUE(waitFor(find::text("KT - 4 staff")));
  tester.tap(find::text("Positions"));
  ASSERT_TRUE(waitFor(find::text("Kitchen - 0 staff")));
  tester.tap(find::key("setup-add"));
  ASSERT_TRUE(waitFor(find::text("Create Position")));
  // The first press leaves the name empty and must be stopped in the dialog. `last()` picks the
  // dialog's button, whatever else on the page carries the same word.
  tester.tap(find::text("Create").last());
  ASSERT_TRUE(waitFor(find::text("Name is required")));
  // The blanks around the name are deliberate: the body below expects "Waiter" trimmed.
  tester.enterText(find::hint("Name"), "  Waiter ");
  tester.tap(find::text("Create").last());
  ASSERT_TRUE(pumpUntil([&] { return !sent("POST", "/api/staff/positions/").empty(); }));
  // A position without a department sends `null` explicitly instead of leaving the key out. The
  // untouched fields go as an empty description and active. Reading entry 0 relies on the wait
  // above having seen a request.
  EXPECT_EQ(json::parse(sent("POST", "/api/staff/positions/")[0].body),
            json({{"name", "Waiter"}, {"description", ""}, {"is_active", true}, {"department", nullptr}}));
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Create Position")); }));
}

// A lost answer or a 503 to a create or an edit of the set-up page: the dialog keeps what was typed and says it
// may have been recorded, the list is read again, and the same department pressed again goes under the first
// attempt's key (one record on the server).
TEST_F(StaffDirectoryTest, ASetUpSaveWhoseOutcomeIsUnknownKeepsItsKeyAndReadsTheListAgain) {
  std::atomic<int> creates{0};
  server.post("/api/staff/departments/", [&](const httplib::Request& req, httplib::Response& res) {
    json saved = json::parse(req.body);
    saved["id"] = 8;
    // `fetch_add` returns the count before adding, so the first POST sees 0 and loses its answer,
    // while the second sees 1 and gets the saved department.
    if (creates.fetch_add(1) == 0) return testsupport::loseAnswer(res);
    answer(res, 201, saved);
  });
  server.patch("/api/staff/departments/7/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 503, {{"detail", "Service unavailable"}});
  });
  open("/staff/departments");
  ASSERT_TRUE(waitFor(find::text("KT - 4 staff")));
  const auto listReads = [&] { return sent("GET", "/api/staff/departments/").size(); };

  tester.tap(find::key("setup-add"));
  ASSERT_TRUE(waitFor(find::text("Create Department")));
  tester.enterText(find::hint("Name"), "Bar");
  // Taken just before the press, so a list read that belongs to opening the page is not mistaken
  // for the one that follows the lost answer.
  std::size_t readsBefore = listReads();
  tester.tap(find::text("Create").last());
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_TRUE(pumpUntil([&] { return listReads() > readsBefore; }));
  EXPECT_TRUE(tester.exists(find::text("Create Department")));
  EXPECT_TRUE(tester.exists(find::text("Bar")));
  // Pressed again without retyping: the name must still be in the dialog for the second body to
  // match the first.
  tester.tap(find::text("Create").last());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Create Department")); }));
  const auto posts = sent("POST", "/api/staff/departments/");
  ASSERT_EQ(posts.size(), 2u);
  // The emptiness check comes first because two missing keys would also compare equal.
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[0].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(posts[1].body), json({{"name", "Bar"}, {"description", ""}, {"is_active", true}}));

  // The list may still be loading after the dialog closes, and its edit buttons exist only once
  // the rows are shown.
  ASSERT_TRUE(waitFor(find::key("department-7-edit"))) << "the list read again never showed";
  tester.tap(find::key("department-7-edit"));
  ASSERT_TRUE(waitFor(find::text("Edit Department")));
  readsBefore = listReads();
  // Nothing was edited, yet Save still sends the PATCH: the message awaited next comes from its
  // 503.
  tester.tap(find::text("Save").last());
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_TRUE(pumpUntil([&] { return listReads() > readsBefore; }));
  EXPECT_TRUE(tester.exists(find::text("Edit Department")));
}

TEST_F(StaffDirectoryTest, EditDialogSendsChangedKeysAndKeepsARefusal) {
  open("/opener");
  tester.tap(find::text("Edit details"));
  ASSERT_TRUE(waitFor(find::text("Edit staff profile")));
  // Text that is no number is stopped by the field itself. The count of one PATCH further down
  // also proves that this press sent nothing.
  tester.enterText(find::key("staff-edit-daily_rate"), "abc");
  tester.tap(find::key("staff-edit-save"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Enter a number")));
  tester.enterText(find::key("staff-edit-daily_rate"), "");
  // Under the convention in force here the comma groups thousands, so "1,500" is sent as 1500.0;
  // with the decimal comma of the commission test the same character would mean something else.
  tester.enterText(find::key("staff-edit-salary"), "1,500");
  tester.enterText(find::key("staff-edit-phone"), " 0888 ");
  refuse_ = true;
  tester.tap(find::key("staff-edit-save"));
  ASSERT_TRUE(waitFor(find::key("staff-edit-failure")));
  EXPECT_TRUE(tester.exists(find::textContaining("Enter a valid phone number.")));
  ASSERT_EQ(sent("PATCH", "/api/staff/staff/1/").size(), 1u);
  // The body holds the fields that were touched and no others: the phone is trimmed, the emptied
  // daily rate goes as 0, and the hourly rate is left out because it still reads 10.
  EXPECT_EQ(json::parse(sent("PATCH", "/api/staff/staff/1/")[0].body),
            json({{"salary", 1500.0}, {"phone", "0888"}, {"daily_rate", 0}}));
  // The same open dialog is saved again with its typed values, so the refusal must have left both
  // the fields and the button usable.
  refuse_ = false;
  tester.tap(find::key("staff-edit-save"));
  ASSERT_TRUE(waitFor(find::text("Staff profile updated")));
  EXPECT_FALSE(tester.exists(find::text("Edit staff profile")));
}

}  // namespace
