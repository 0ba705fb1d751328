// The Budgets tab, the new-budget dialog, the plan's page and its line dialog on the headless tester
// against a loopback server that keeps its plans: a plan created (its create retried under one key), given
// one spread line, submitted and approved; a second press while a step runs; a revision switching the page
// to the new plan; an approved plan's details sending only the notes.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/accounting/budget_views.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Drives the budget screens by taps and typed text while a loopback server answers from plans_, a
// map that handlers and tests share under mutex_. A test seeds plans and arms counters such as
// loseSteps_, calls start to mount the tab, then checks both what is shown and what sent finds
// among the recorded requests. The counters decide where a write goes wrong: a refusal comes
// before the stored plan changes, a lost answer or a conflict after it, so a later read tells the
// two apart. A counter must be armed before the press it is meant to affect.
constexpr const char* kPlans = "/api/accounting/budget-plans/";

json monthsOf(int year) {
  json months = json::array();
  for (int m = 1; m <= 12; ++m) months.push_back(fmt::format("{}-{:02}-01", year, m));
  return months;
}

// A plan without lines, as the server would send it. The label is the status with its first letter
// raised, draft giving Draft, so the status must not be empty: substr(1) would throw.
json planJson(int id, const std::string& status, int version = 1) {
  return {{"id", id}, {"name", "Budget 2026"}, {"start_date", "2026-01-01"}, {"end_date", "2026-12-31"}, {"status", status},
          {"status_label", std::string(1, char(std::toupper(status[0]))) + status.substr(1)}, {"version", version},
          {"control", "warn"}, {"control_label", "Warn whoever records the expense"}, {"months", monthsOf(2026)},
          {"lines", json::array()}, {"events", json::array()}};
}

// Two accounts a budget may use and two it may not: Old costs is inactive and Bank is an asset.
// The server hands over all four, so leaving the last two out is the screen's work.
const json kAccounts = json::array({
    {{"id", 40}, {"code", "4000"}, {"name", "Sales"}, {"account_type", "income"}, {"is_active", true}},
    {{"id", 61}, {"code", "6100"}, {"name", "Rent"}, {"account_type", "expense"}, {"is_active", true}},
    {{"id", 62}, {"code", "6200"}, {"name", "Old costs"}, {"account_type", "expense"}, {"is_active", false}},
    {{"id", 11}, {"code", "1100"}, {"name", "Bank"}, {"account_type", "asset"}, {"is_active", true}},
});

class BudgetScreenTest : public LoopbackScreenTest {
 protected:
  BudgetScreenTest() : LoopbackScreenTest({"view_accounting"}) {
    // A single page with a null next link, so the client has no further page to ask for. std::map
    // orders the plans by id, 7 before 9.
    server.get(kPlans, [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json results = json::array();
      for (const auto& [id, plan] : plans_) results.push_back(plan);
      answer(res, 200, {{"results", results}, {"links", {{"next", nullptr}}}});
    });
    server.post(kPlans, [this](const httplib::Request& req, httplib::Response& res) {
      if (refuseCreate_ > 0) {
        --refuseCreate_;
        return answer(res, 400, {{"detail", "Try again shortly."}});
      }
      const json body = json::parse(req.body);
      std::lock_guard lock(mutex_);
      // The new plan gets id 7 on every create, so a repeat overwrites the first one instead of
      // adding a second, and the tests can name its paths in advance.
      json plan = planJson(7, "draft");
      plan["name"] = body["name"];
      plan["start_date"] = body["start_date"];
      plan["end_date"] = body["end_date"];
      plan["months"] = monthsOf(std::stoi(body["start_date"].get<std::string>().substr(0, 4)));
      plans_[7] = plan;
      // The plan is already stored here, so a lost answer leaves it in the list. Armed with 1, the
      // first create loses its answer and leaves 0; the second finds 0 and is answered 201. The
      // count then stands below zero, which is why tests assign these counters rather than add to
      // them.
      if (loseCreate_-- > 0) return testsupport::loseAnswer(res);
      answer(res, 201, plan);
    });
    server.get(R"(/api/accounting/budget-plans/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      const auto found = plans_.find(std::stoi(req.matches[1]));
      if (found == plans_.end()) return answer(res, 404, {{"detail", "Not found."}});
      answer(res, 200, found->second);
    });
    server.patch(R"(/api/accounting/budget-plans/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      // This refusal is shaped as an error on a field, a list of messages under notes, unlike the
      // single detail text of the other refusals. It returns before the plan is touched.
      if (refuseDetails_-- > 0) return answer(res, 400, {{"notes", json::array({"Ensure this field has no more than 500 characters."})}});
      std::lock_guard lock(mutex_);
      json& plan = plans_[std::stoi(req.matches[1])];
      // update replaces the keys that were sent and leaves the others, so a body holding just
      // notes keeps the plan's name, dates and status.
      plan.update(json::parse(req.body));
      if (loseDetails_-- > 0) return testsupport::loseAnswer(res);
      answer(res, 200, plan);
    });
    server.put(R"(/api/accounting/budget-plans/(\d+)/lines/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (refuseLines_-- > 0) return answer(res, 400, {{"detail", "The plan is being reviewed."}});
      std::lock_guard lock(mutex_);
      json& plan = plans_[std::stoi(req.matches[1])];
      const json body = json::parse(req.body);
      json lines = json::array();
      // Taken by value because fields are added to it. The client names the account by id, and the
      // rest is copied from kAccounts: 61 brings 6100, Rent and expense.
      for (json line : body.at("lines")) {
        for (const auto& account : kAccounts) {
          if (account["id"] == line["account"]) {
            line["account_code"] = account["code"];
            line["account_name"] = account["name"];
            line["account_type"] = account["account_type"];
          }
        }
        lines.push_back(line);
      }
      plan["lines"] = lines;
      answer(res, 200, plan);
    });
    server.post(R"(/api/accounting/budget-plans/(\d+)/(\w[\w-]*)/)", [this](const httplib::Request& req, httplib::Response& res) {
      // Sleeps before taking the lock, so the wait does not hold up other handlers that need
      // plans_.
      if (holdSteps_) std::this_thread::sleep_for(std::chrono::milliseconds(400));
      if (refuseSteps_-- > 0) return answer(res, 400, {{"detail", "Only the budget's owner may revise it."}});
      const int id = std::stoi(req.matches[1]);
      const std::string step = req.matches[2];
      std::lock_guard lock(mutex_);
      // This reference survives the insertion of plan 9 below, since std::map does not move its
      // elements when it grows.
      json& plan = plans_[id];
      const std::map<std::string, std::string> next{{"submit", "submitted"}, {"approve", "approved"}, {"close", "closed"}};
      // Handled ahead of the lookup because revise is not in the next map, where at would throw.
      // The answer is the new plan, 9, and not the plan that was posted to, whose status stays as
      // it was.
      if (step == "revise") {
        json revision = planJson(9, "draft", 2);
        revision["revision_of"] = id;
        revision["revision_reason"] = json::parse(req.body)["reason"];
        plans_[9] = revision;
        plan["has_revision_in_progress"] = true;
        return answer(res, 200, revision);
      }
      // The status changes before either failure below, so a plan read again after a 409 or a lost
      // answer shows the step as taken.
      plan["status"] = next.at(step);
      plan["status_label"] = step == "approve" ? "Approved" : step == "submit" ? "Submitted" : "Closed";
      // Taken on another device meanwhile: this press is refused as too late.
      if (conflictSteps_-- > 0) return answer(res, 409, {{"detail", "This budget was changed by someone else."}});
      // The step is taken, and its answer lost on the way.
      if (loseSteps_-- > 0) return testsupport::loseAnswer(res);
      answer(res, 200, plan);
    });
    server.get(R"(/api/accounting/budget-plans/(\d+)/report/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"summary", json::object()}, {"rows", json::array()}, {"monthly", json::array()}, {"attention", json::object()}});
    });
    server.get(R"(/api/accounting/budget-plans/(\d+)/export/)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = req.get_param_value("as") == "xlsx" ? 200 : 400;
      res.set_content(std::string("PK\x03\x04 workbook", 13), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
    server.get("/api/accounting/accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", kAccounts}, {"links", {{"next", nullptr}}}});
    });
    ApiEndpoints::setBaseUrl(server.url());
  }
  // endScreen is called here because plans_, mutex_ and the counters are destroyed as soon as this
  // body ends, before the base destructor runs, and the handlers reach them through this.
  ~BudgetScreenTest() override { endScreen(); }

  void start() {
    tester.setWindowSize({1280, 1400});
    startRouter({{.path = "/accounting", .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::Scroll{.padding = ui::EdgeInsets::all(16), .child = accounting::buildBudgetsTab("budgets-tab")};
                  }}},
                "/accounting");
  }
  void seed(const json& plan) {
    std::lock_guard lock(mutex_);
    plans_[plan["id"].get<int>()] = plan;
  }
  // Returns a copy, so the test can look at it after the lock is released; at throws when the
  // server holds no such plan.
  json plan(int id) {
    std::lock_guard lock(mutex_);
    return plans_.at(id);
  }
  // Several methods share a path, the list's GET and the create's POST for instance, so requests
  // are told apart by method as well.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> out;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) out.push_back(request);
    }
    return out;
  }
  // Waits for the list before tapping and for the page's tabs afterwards. An ASSERT in a helper
  // returns from the helper alone, so the test that called it goes on after a failure here.
  void openCard(int id) {
    ASSERT_TRUE(waitFor(find::key("budget-card-" + std::to_string(id))));
    tester.tap(find::key("budget-card-" + std::to_string(id)));
    ASSERT_TRUE(waitFor(find::key("budget-tabs")));
  }

  // Guards plans_, which the handlers change while the test reads or seeds it. The counters below
  // are atomic instead, since some are read before the lock is taken.
  std::mutex mutex_;
  std::map<int, json> plans_;
  std::atomic<int> refuseCreate_{0};
  std::atomic<int> loseCreate_{0};  // creates taken whose answers are lost
  std::atomic<bool> holdSteps_{false};
  std::atomic<int> loseSteps_{0};  // steps taken whose answers are lost
  std::atomic<int> refuseLines_{0};  // line saves refused before one is taken
  std::atomic<int> refuseDetails_{0};  // details saves refused before one is taken
  std::atomic<int> refuseSteps_{0};    // steps refused before one is taken
  std::atomic<int> loseDetails_{0};    // details saves taken whose answers are lost
  std::atomic<int> conflictSteps_{0};  // steps taken elsewhere first, refused here with a 409
};

// A new plan whose answer is lost: the dialog says it may have been recorded and keeps what was entered, the
// list behind is read again, and the same plan pressed again goes under the same key.
TEST_F(BudgetScreenTest, ANewPlanWhoseAnswerIsLostReadsTheListAgainAndKeepsItsKey) {
  loseCreate_ = 1;
  start();
  ASSERT_TRUE(waitFor(find::text("No budgets yet")));
  tester.tap(find::text("New budget"));
  ASSERT_TRUE(waitFor(find::key("budget-new-create")));
  // Counted before the press, as the tab has read the list already; growth beyond this number is a
  // read that followed the lost create.
  const std::size_t reads = sent("GET", kPlans).size();
  tester.tap(find::key("budget-new-create"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", kPlans).size() > reads; })) << "the plans were not read again";
  EXPECT_TRUE(tester.exists(find::key("budget-new-dialog")));
  // The first create did reach the server, so the key is what lets a server see this press as the
  // same plan rather than another.
  tester.tap(find::key("budget-new-create"));
  ASSERT_TRUE(waitFor(find::key("budget-tabs"))) << shownTexts();
  const auto creates = sent("POST", kPlans);
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(creates[1].header("X-Idempotency-Key"), creates[0].header("X-Idempotency-Key"));
  EXPECT_EQ(creates[1].body, creates[0].body);
}

TEST_F(BudgetScreenTest, APlanIsCreatedGivenASpreadLineSubmittedAndApproved) {
  refuseCreate_ = 1;
  start();
  ASSERT_TRUE(waitFor(find::text("No budgets yet")));
  tester.tap(find::text("New budget"));
  ASSERT_TRUE(waitFor(find::key("budget-new-create")));
  tester.tap(find::key("budget-new-create"));
  ASSERT_TRUE(waitFor(find::text("Try again shortly.")));
  tester.tap(find::key("budget-new-create"));  // the same plan again, under the same key
  ASSERT_TRUE(waitFor(find::key("budget-tabs")));
  const auto creates = sent("POST", kPlans);
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(creates[0].header("X-Idempotency-Key"), creates[1].header("X-Idempotency-Key"));
  const json body = json::parse(creates[1].body);
  // A blank plan still sends its growth, as text with two decimals, while source_plan is left out
  // of the body altogether.
  EXPECT_EQ(body["source"], "blank");
  EXPECT_EQ(body["growth"], "0.00");
  EXPECT_EQ(body["control"], "warn");
  EXPECT_FALSE(body.contains("source_plan"));

  ASSERT_TRUE(waitFor(find::text("No accounts in this budget yet")));
  tester.tap(find::key("budget-add-account"));
  ASSERT_TRUE(waitFor(find::text("Income or expense account")));
  tester.tap(find::text("Select"));
  // Waiting for Rent first shows that the list has loaded; otherwise the checks for absent
  // accounts below would pass on an empty list.
  ASSERT_TRUE(waitFor(find::text("6100  Rent"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("4000  Sales")));
  EXPECT_FALSE(tester.exists(find::text("6200  Old costs"))) << "inactive";
  EXPECT_FALSE(tester.exists(find::text("1100  Bank"))) << "neither income nor expense";
  tester.tap(find::text("6100  Rent"));
  pumpFor(std::chrono::milliseconds(100));

  // A month that is no number refuses the save.
  tester.enterText(find::key("budget-line-month-0").first(), "ten");
  tester.tap(find::key("budget-line-save"));
  ASSERT_TRUE(waitFor(find::text("Enter each month as a number.")));
  // A refused save says why in the dialog, which keeps the amounts until a save is taken.
  refuseLines_ = 1;
  // Clearing the month matters: the total is spread when no month is filled in, and ten would
  // refuse the save again.
  tester.enterText(find::key("budget-line-month-0").first(), "");
  tester.enterText(find::key("budget-line-total").first(), "1,000");
  tester.tap(find::key("budget-line-save"));  // every month blank: spread first
  ASSERT_TRUE(waitFor(find::text("The plan is being reviewed.").inside(find::key("budget-line-dialog")))) << shownTexts();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("budget-line-total"))).textContent(), "1,000");
  tester.tap(find::key("budget-line-save"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("budget-line-dialog")); })) << "the dialog stayed after its save";
  ASSERT_TRUE(waitFor(find::text("6100  Rent"))) << shownTexts();
  const auto puts = sent("PUT", "/api/accounting/budget-plans/7/lines/");
  // Two saves, the refused one and the taken one; the press with ten in a month sent nothing.
  ASSERT_EQ(puts.size(), 2u);
  json expected = json::array();
  // 1000 / 12 is 83.33 when rounded to cents. Eleven months make 916.63, and December takes the
  // remaining 83.37, so the year adds up to 1000.00 exactly.
  for (int i = 0; i < 11; ++i) expected.push_back("83.33");
  expected.push_back("83.37");
  EXPECT_EQ(json::parse(puts[0].body)["lines"][0]["amounts"], expected);
  EXPECT_EQ(json::parse(puts[0].body)["lines"][0]["account"], 61);
  EXPECT_EQ(json::parse(puts[1].body), json::parse(puts[0].body));

  tester.tap(find::key("budget-action-submit"));
  ASSERT_TRUE(waitFor(find::text("Submitted for approval")));
  ASSERT_TRUE(waitFor(find::key("budget-action-approve")));
  tester.tap(find::key("budget-action-approve"));
  ASSERT_TRUE(waitFor(find::text("Budget approved")));
  ASSERT_TRUE(waitFor(find::text("Approved")));
  EXPECT_TRUE(waitFor(find::text("Revise the budget to change amounts")));
  EXPECT_TRUE(tester.exists(find::text("Jan")));
  EXPECT_TRUE(tester.exists(find::text("Dec")));
  EXPECT_EQ(plan(7)["status"], "approved");
  EXPECT_EQ(plan(7)["lines"][0]["amounts"].size(), 12u);
  // Submitting and approving are separate writes. Under a shared key, a server that honours such
  // keys could answer the approval with the submission's result.
  EXPECT_NE(sent("POST", "/api/accounting/budget-plans/7/submit/").at(0).header("X-Idempotency-Key"),
            sent("POST", "/api/accounting/budget-plans/7/approve/").at(0).header("X-Idempotency-Key"));

  std::vector<json> saves;
  // Takes the place of the native save dialog: it notes the arguments and answers with a path as
  // if one had been chosen.
  engine::ChannelRegistry::instance().registerHandler(FileDialogs::kChannel, [&saves](const std::string& method, const json& arguments) -> async::Task<json> {
    if (method == "saveFile") saves.push_back(arguments);
    co_return "/tmp/unused.xlsx";
  });
  tester.tap(find::tooltip("Export"));
  ASSERT_TRUE(waitFor(find::text("Excel")));
  tester.tap(find::text("Excel"));
  ASSERT_TRUE(waitFor(find::text("Exported")));
  ASSERT_EQ(saves.size(), 1u);
  const std::string name = plan(7)["name"];
  // The name is cut around its space at index 6: Budget 2026 gives budget_Budget_2026_v1.xlsx. It
  // is read from the stored plan, so a name with another year passes as well.
  EXPECT_EQ(saves[0]["suggestedName"], "budget_" + name.substr(0, 6) + "_" + name.substr(7) + "_v1.xlsx");
  // The handler refers to saves, a local of this test, so it must not be called once the test has
  // ended.
  engine::ChannelRegistry::instance().reset();
}

TEST_F(BudgetScreenTest, ASecondPressWhileAStepRunsIsIgnored) {
  seed(planJson(7, "draft"));
  // Holds the first submit on the server for 400 ms, so the second tap lands while it is still
  // running.
  holdSteps_ = true;
  start();
  openCard(7);
  ASSERT_TRUE(waitFor(find::key("budget-action-submit")));
  tester.tap(find::key("budget-action-submit"));
  tester.tap(find::key("budget-action-submit"));
  ASSERT_TRUE(waitFor(find::text("Submitted for approval")));
  // 500 ms outlasts the server's 400 ms wait, giving a second submit time to show up before the
  // requests are counted.
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(sent("POST", "/api/accounting/budget-plans/7/submit/").size(), 1u);
}

// An approval whose answer is lost may have been taken: the page says so, never that it failed, and reads
// the plan again, which shows it approved.
TEST_F(BudgetScreenTest, AnApprovalWhoseAnswerIsLostIsReadBack) {
  seed(planJson(7, "submitted"));
  loseSteps_ = 1;
  start();
  openCard(7);
  ASSERT_TRUE(waitFor(find::key("budget-action-approve")));
  const std::size_t reads = sent("GET", "/api/accounting/budget-plans/7/").size();
  tester.tap(find::key("budget-action-approve"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The approve button goes when the page learns that the plan is approved. With the answer lost,
  // it has to learn that from a new read.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("budget-action-approve")); })) << "the plan was not read again";
  EXPECT_GT(sent("GET", "/api/accounting/budget-plans/7/").size(), reads);
  EXPECT_TRUE(tester.exists(find::text("Approved")));
  EXPECT_EQ(sent("POST", "/api/accounting/budget-plans/7/approve/").size(), 1u);
}

// An approval refused because another device approved the plan first (a 409): the page says why and reads
// the plan again, which shows it approved and offers no approval.
TEST_F(BudgetScreenTest, AnApprovalRefusedAsMovedOnReadsThePlanAgain) {
  seed(planJson(7, "submitted"));
  // The handler approves the plan and then answers 409, which stands for another device having got
  // there first.
  conflictSteps_ = 1;
  start();
  openCard(7);
  ASSERT_TRUE(waitFor(find::key("budget-action-approve")));
  const std::size_t reads = sent("GET", "/api/accounting/budget-plans/7/").size();
  tester.tap(find::key("budget-action-approve"));
  ASSERT_TRUE(waitFor(find::textContaining("This budget was changed by someone else."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("budget-action-approve")); })) << "the plan was not read again";
  EXPECT_GT(sent("GET", "/api/accounting/budget-plans/7/").size(), reads);
  EXPECT_TRUE(tester.exists(find::text("Approved")));
}

TEST_F(BudgetScreenTest, ARevisionNeedsAReasonKeptThroughARefusalAndSwitchesThePageToTheNewPlan) {
  seed(planJson(7, "approved"));
  start();
  openCard(7);
  ASSERT_TRUE(waitFor(find::key("budget-action-revise")));
  tester.tap(find::key("budget-action-revise"));
  ASSERT_TRUE(waitFor(find::text("Why is it changing?")));
  tester.tap(find::key("budget-reason-continue"));
  ASSERT_TRUE(waitFor(find::text("A reason is needed.")));
  EXPECT_TRUE(sent("POST", "/api/accounting/budget-plans/7/revise/").empty());

  // The dialog stays with what was typed: a refusal is said inside it, and Continue sends it again.
  tester.enterText(find::key("budget-reason").first(), "  New rent  ");
  refuseSteps_ = 1;
  tester.tap(find::key("budget-reason-continue"));
  ASSERT_TRUE(waitFor(find::key("budget-reason-failure")));
  EXPECT_TRUE(tester.exists(find::textContaining("Only the budget's owner may revise it.")));
  // The field still holds the text with its outer spaces; they are removed from the body alone,
  // checked further down as New rent.
  EXPECT_TRUE(tester.exists(find::text("  New rent  ")));
  tester.tap(find::key("budget-reason-continue"));
  ASSERT_TRUE(waitFor(find::text("Revision 2 started as a draft")));
  EXPECT_FALSE(tester.exists(find::key("budget-reason")));
  ASSERT_EQ(sent("POST", "/api/accounting/budget-plans/7/revise/").size(), 2u);
  // The step was posted to plan 7 but answered with plan 9, a draft at version 2, and the page now
  // shows the latter.
  ASSERT_TRUE(waitFor(find::text("Budget 2026 (v2)")));
  EXPECT_EQ(json::parse(sent("POST", "/api/accounting/budget-plans/7/revise/").at(1).body), (json{{"reason", "New rent"}}));
  ASSERT_TRUE(waitFor(find::key("budget-action-submit")));
  EXPECT_TRUE(tester.exists(find::key("budget-action-delete"))) << "a revision still in draft may be deleted";
}

// An approved plan's details send only its notes. The dialog saves while open: a refusal is said inside it with
// the notes kept; a lost answer says it may have been recorded and reads the plan again, and pressed again goes
// under the first attempt's key.
TEST_F(BudgetScreenTest, AnApprovedPlansDetailsSendOnlyTheNotesAndKeepThemThroughARefusalAndALostAnswer) {
  seed(planJson(7, "approved"));
  start();
  openCard(7);
  ASSERT_TRUE(waitFor(find::key("budget-action-notes")));
  tester.tap(find::key("budget-action-notes"));
  ASSERT_TRUE(waitFor(find::key("budget-details-notes")));
  tester.enterText(find::key("budget-details-notes").first(), " Rent rises in June ");
  refuseDetails_ = 1;
  tester.tap(find::key("budget-details-save"));
  ASSERT_TRUE(waitFor(find::key("budget-details-failure")));
  EXPECT_TRUE(tester.exists(find::textContaining("Ensure this field has no more than 500 characters.")));
  EXPECT_TRUE(tester.exists(find::text(" Rent rises in June ")));

  loseDetails_ = 1;
  // Counted after the refused save, so growth from here on belongs to the lost one.
  const std::size_t readsBefore = sent("GET", "/api/accounting/budget-plans/7/").size();
  tester.tap(find::key("budget-details-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", "/api/accounting/budget-plans/7/").size() > readsBefore; }));
  EXPECT_TRUE(tester.exists(find::key("budget-details-notes")));
  tester.tap(find::key("budget-details-save"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("budget-details-notes")); }));
  const auto patches = sent("PATCH", "/api/accounting/budget-plans/7/");
  // Refused, lost, taken. The keys compared below are those of the last two, because the lost save
  // may have been recorded and the third must count as its repeat.
  ASSERT_EQ(patches.size(), 3u);
  // Comparing the whole body shows that name, dates and control are absent, and that the outer
  // spaces were trimmed.
  EXPECT_EQ(json::parse(patches[2].body), (json{{"notes", "Rent rises in June"}}));
  EXPECT_EQ(patches[2].header("X-Idempotency-Key"), patches[1].header("X-Idempotency-Key"));
  EXPECT_TRUE(waitFor(find::text("Rent rises in June")));
}

}  // namespace
