// The project page and the billing page: status moves and their questions, what each tab offers by
// status, the bill's grouping and totals, the cost detail line, the billing order and sum line; then, on
// the headless tester against the loopback server, a tender moved on site, a refused close, a certificate
// drafted from its tab, a cost removed from the costs tab and the billing page's owed list.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "screens/verticals/construction/billing_screen.hpp"
#include "screens/verticals/construction/project_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"
#include "ui/scroll.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Wraps plain numbers in the typed parts that a Date is built from, so the cases below can write
// day(2026, 3, 1).
Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}}; }

// Moves and questions are compared as ordered lists, so a changed order fails just as a changed
// label does. Each question is asked for the target of the move beside it, which keeps the two
// lists in step: the second question of a case belongs to its second move.
TEST(ProjectRules, MovesAndTheirQuestions) {
  struct Case {
    std::string status;
    std::vector<std::string> moves;  // "target:label"
    std::vector<std::string> questions;
  };
  // The last two cases expect empty lists: a closed project has no way back, and "archived", which
  // no other case leads to, offers nothing either.
  const std::vector<Case> cases{
      {"tender", {"active:Start on site"}, {"The tender was won: costs and certificates can now be recorded."}},
      {"active",
       {"completed:Practical completion", "on_hold:Put on hold"},
       {"The works are handed over. The 365-day defects period starts today; the retention is due back after it.",
        "Work on site stops for now."}},
      {"on_hold", {"active:Back on site"}, {"Work on site carries on."}},
      {"completed",
       {"closed:Close the project", "active:Back on site"},
       {"Nothing more can be recorded on PRJ-0012. Every certificate must be paid and the retention released.", "Work on site carries on."}},
      {"closed", {}, {}},
      {"archived", {}, {}},
  };
  for (const Case& c : cases) {
    // The number and the defects period are filled in because the questions quote them: "PRJ-0012"
    // when closing and "365-day" at practical completion.
    const Project project{.number = "PRJ-0012", .status = c.status, .defectsPeriodDays = 365};
    std::vector<std::string> moves, questions;
    for (const ProjectMove& move : projectMoves(c.status)) {
      moves.push_back(move.target + ":" + move.label);
      questions.push_back(moveConfirmation(project, move.target));
    }
    EXPECT_EQ(moves, c.moves) << c.status;
    EXPECT_EQ(questions, c.questions) << c.status;
  }
}

// A case names just the flags it expects to be set; the others keep the default of
// ProjectTabActions. Comparing the whole struct therefore also catches an action that is offered
// where it should not be.
TEST(ProjectRules, TabActionsByStatus) {
  const Date done = day(2026, 3, 1);
  struct Case {
    std::string status;
    std::optional<Date> completedOn;
    double held;
    ProjectTabActions can;
  };
  // Release needs both a completion date and money held. The active case holds 500 but has no
  // date, and the second completed case has a date but holds 0, so neither offers it. The on-hold
  // case has both and does offer it, so the status need not be "completed". Closed has both too
  // and still offers nothing.
  const std::vector<Case> cases{
      {"tender", {}, 0, {.billItems = true, .tenderNote = true, .removeCosts = true, .decideVariations = true}},
      {"active", {}, 500,
       {.billItems = true, .costForms = true, .removeCosts = true, .newWageSheet = true, .measure = true, .newVariation = true,
        .decideVariations = true}},
      {"completed", done, 500,
       {.billItems = true, .costForms = true, .removeCosts = true, .newWageSheet = true, .measure = true, .release = true,
        .newVariation = true, .decideVariations = true}},
      {"completed", done, 0,
       {.billItems = true, .costForms = true, .removeCosts = true, .newWageSheet = true, .measure = true, .newVariation = true,
        .decideVariations = true}},
      {"on_hold", done, 500,
       {.billItems = true, .costForms = true, .removeCosts = true, .newWageSheet = true, .measure = true, .release = true,
        .newVariation = true, .decideVariations = true}},
      {"closed", done, 500, {}},
  };
  for (const Case& c : cases) {
    Project project{.status = c.status, .completedOn = c.completedOn};
    project.summary.retentionHeld = c.held;
    EXPECT_EQ(projectTabActions(project), c.can) << c.status << " held " << c.held;
  }
}

TEST(ProjectRules, OverviewNotesAndTimeLine) {
  // An approved sum takes precedence: with -2000 approved and 500 pending the note speaks of the
  // approved variations alone. The minus sign comes from the formatter, while the plus of the next
  // case is added by the note itself.
  EXPECT_EQ(contractSumNote({.variationsApproved = -2000, .variationsPending = 500}), PriceFormatter::formatCompact(-2000) + " in variations");
  EXPECT_EQ(contractSumNote({.variationsApproved = 2000}), "+" + PriceFormatter::formatCompact(2000) + " in variations");
  EXPECT_EQ(contractSumNote({.variationsPending = 500}), PriceFormatter::formatCompact(500) + " awaiting approval");
  EXPECT_EQ(contractSumNote({}), "As tendered");

  Project project{.status = "active", .retentionPercent = 5};
  EXPECT_EQ(retentionNote(project), "5% of each certificate");
  // Once a due date is known it replaces the percentage in the note, though retentionPercent is
  // still 5.
  project.summary.retentionReleaseDue = day(2027, 3, 1);
  EXPECT_EQ(retentionNote(project), "Due back 1 Mar 2027");

  EXPECT_FALSE(projectTimeLine(project)) << "no elapsed share, no line";
  project.summary.elapsedPercent = 60;
  project.summary.progressPercent = 45;
  // The second member turns true when the work trails the time or the days have run out. 60%
  // against 45% is 15 points behind and sets it; 60% against 55% with 12 days left does not. The
  // exact limit between those two gaps is not pinned here.
  EXPECT_EQ(projectTimeLine(project), (ProjectTimeLine{"60% of the time used, 45% of the work certified", true}));
  project.summary.progressPercent = 55;
  project.summary.daysLeft = 12;
  EXPECT_EQ(projectTimeLine(project), (ProjectTimeLine{"60% of the time used, 55% of the work certified · 12 days left", false}));
  // A negative count is shown without its sign, as days late. The flag is true again although the
  // gap is still only 5 points, so lateness alone is enough to set it.
  project.summary.daysLeft = -3;
  EXPECT_EQ(projectTimeLine(project), (ProjectTimeLine{"60% of the time used, 55% of the work certified · 3 days late", true}));
  project.completedOn = day(2026, 3, 1);
  EXPECT_FALSE(projectTimeLine(project)) << "a completed project has no time line";
}

TEST(ProjectRules, BillGroupsBySectionTextAndAddsReceivedAmounts) {
  // The sections are interleaved on purpose: items 1 and 5 have no section, 2 and 6 are under
  // "Roof". Grouping only neighbouring rows would split them. Item 4 belongs to a variation, and
  // its 9999 would show up at once in the Roof total if it were counted.
  const std::vector<BoqItem> items{
      {.id = 1, .section = "", .description = "Setting out", .amount = 100.25},
      {.id = 2, .section = "Roof", .description = "Trusses", .amount = 1000},
      {.id = 3, .section = "roof", .description = "Tiles", .amount = 500},
      {.id = 4, .variation = 3, .section = "Roof", .description = "Extra tiles", .amount = 9999},
      {.id = 5, .section = "", .description = "Clearing", .quantity = 2, .rate = 10, .amount = 30},
      {.id = 6, .section = "Roof", .description = "Gutters", .amount = 200},
  };
  const std::vector<BillSection> sections = billSections(items);
  ASSERT_EQ(sections.size(), 3u);
  // Sections come out in the order in which their first item appears, and items without a section
  // are gathered under "General".
  EXPECT_EQ(sections[0].title, "General");
  EXPECT_EQ(sections[1].title, "Roof");
  EXPECT_EQ(sections[2].title, "roof") << "sections differing in case stay apart";
  std::vector<std::int64_t> roof;
  for (const BoqItem& item : sections[1].items) roof.push_back(item.id);
  EXPECT_EQ(roof, (std::vector<std::int64_t>{2, 6})) << "a variation's item is not in the bill";
  // Item 5 has a quantity of 2 and a rate of 10, which would make 20, but it was received with an
  // amount of 30. The total is 100.25 + 30 = 130.25.
  EXPECT_DOUBLE_EQ(sections[0].total, 130.25) << "the received amount, not quantity times rate";
  EXPECT_DOUBLE_EQ(sections[1].total, 1200);
  EXPECT_TRUE(billSections({items[3]}).empty()) << "only variation items: the empty bill";
}

TEST(ProjectRules, CostDetailParts) {
  struct Case {
    ProjectCost cost;
    std::string text;
  };
  // The parts run date, quantity with unit, name, section. A quantity of 1 without a unit is
  // dropped, while "1 trip" and a bare 3 are kept. The source is shown when there is no name to
  // show: "Own plant" gives way to "Mixer", and "On account" gives way to "Bamburi". The last case
  // has both a supplier and an asset, and the supplier is the one shown.
  const std::vector<Case> cases{
      {{.sourceDisplay = "Paid", .quantity = 1}, "Paid"},
      {{.sourceDisplay = "Paid", .quantity = 1, .unit = "trip"}, "1 trip · Paid"},
      {{.source = "own_plant", .sourceDisplay = "Own plant", .section = "Roof", .costDate = day(2026, 3, 4), .assetName = "Mixer",
        .quantity = 2.5, .unit = "days"},
       "4 Mar · 2.5 days · Mixer · Roof"},
      {{.sourceDisplay = "On account", .supplierName = "Bamburi", .assetName = "Mixer", .quantity = 3}, "3 · Bamburi"},
  };
  for (const Case& c : cases) EXPECT_EQ(costDetailText(c.cost), c.text);

  // Removal depends on the cost's source and on the project's status. A wage sheet's cost stays
  // even on an active project, and a closed project keeps its paid cost.
  const Project open{.status = "active"}, closed{.status = "closed"};
  EXPECT_TRUE(costRemovable({.source = "on_account"}, open));
  EXPECT_FALSE(costRemovable({.source = "wage_sheet"}, open));
  EXPECT_FALSE(costRemovable({.source = "paid"}, closed));
}

TEST(BillingRules, SoonestDueFirstAndTheSumLine) {
  // The certificates arrive in an order that differs from their due dates, so sorting and leaving
  // alone give different results: 3 is due on 1 April, 2 on 1 May, and 1 has no date.
  const std::vector<Certificate> received{
      {.id = 1, .balance = 100, .dueOn = std::nullopt},
      {.id = 2, .balance = 250.5, .dueOn = day(2026, 5, 1)},
      {.id = 3, .balance = 50, .dueOn = day(2026, 4, 1)},
  };
  auto ids = [](const std::vector<Certificate>& rows) {
    std::vector<std::int64_t> out;
    for (const Certificate& c : rows) out.push_back(c.id);
    return out;
  };
  // With true the rows are put in order of due date; with false they stay as received.
  EXPECT_EQ(ids(billingRows(received, true)), (std::vector<std::int64_t>{3, 2, 1})) << "undated last";
  EXPECT_EQ(ids(billingRows(received, false)), (std::vector<std::int64_t>{1, 2, 3})) << "all: the server's order";
  PriceFormatter::configure();
  EXPECT_EQ(owedLine({received[1]}), PriceFormatter::format(250.5) + " owed on 1 certificate");
  // The sum is 250.5 + 50 = 300.5, and the noun turns plural with the second certificate.
  EXPECT_EQ(owedLine({received[1], received[2]}), PriceFormatter::format(300.5) + " owed on 2 certificates");
}

// ---- on the loopback server ----

class ProjectPageTest : public LoopbackScreenTest {
 protected:
  // One handler answers every request, so the order of its branches matters: a path with a reply
  // of its own must be tested before the empty list at the end. It answers from the members
  // declared below, which their initialisers have already set when this body runs. A test changes
  // them before show(), or under the mutex once the page is up.
  ProjectPageTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      // The server answers while the test is running, so each request is handled under the lock
      // that the tests also take. It is a unique_lock because the wait for a held draft has to let
      // go of it and take it back.
      std::unique_lock lock(mutex);
      // Recorded before any branch is chosen, so refused and failed writes are in the list as
      // well. The space before the body is there even when the body is empty, which is why an
      // expected DELETE ends in a space.
      if (req.method != "GET") writes.push_back(req.method + " " + req.path + " " + req.body);
      if (req.path == base + "/projects/5/" && req.method == "GET") {
        ++projectReads;
        return answer(res, 200, project);
      }
      if (req.path == base + "/projects/5/status/") {
        const json body = json::parse(req.body, nullptr, false);
        // Answered before the status is stored, so a refused move leaves the project as it was.
        if (refuseStatus) return answer(res, 400, {{"detail", "Certificate 2 is not paid yet."}});
        project["status"] = body.value("status", "");
        // Answered after the status is stored: the move is made, yet the page gets a failure
        // without the project in it. Only another read can show the new status.
        if (badGatewayStatus) return answer(res, 502, {{"detail", "Bad gateway"}});
        return answer(res, 200, project);
      }
      // Tested before the branch for the same path below, which would otherwise answer a POST with
      // the empty list. The wait gives up the mutex, so the test can still change the flags, and
      // it ends after 30 seconds at the latest, so a test that stops early does not hold the
      // handler for ever.
      if (req.path == base + "/projects/5/certificates/" && req.method == "POST") {
        // Held while the case presses again, so the second press lands while the draft is on its way.
        released.wait_for(lock, std::chrono::seconds(30), [this] { return !holdDrafts; });
        // Each failure uses up one count, so with failDrafts at 1 the first draft gets a 503 and
        // the next one is made.
        if (failDrafts > 0) {
          --failDrafts;
          return answer(res, 503, {{"detail", "The server is busy."}});
        }
        // The id 41 is what the tests later look for as "certificate page 41".
        return answer(res, 201, {{"id", 41}, {"project", 5}, {"number", 3}, {"kind", "interim"}, {"status", "draft"}});
      }
      if (req.path == base + "/projects/5/certificates/") return answer(res, 200, json::array());
      if (req.path == base + "/projects/5/costs/") return answer(res, 200, costs);
      if (req.path == base + "/costs/8/" && req.method == "DELETE") {
        if (refuseCostRemovals > 0) {
          --refuseCostRemovals;
          return answer(res, 409, {{"detail", "This cost is on a certified bill."}});
        }
        // The list is emptied before the answer goes out, so when the page asks for the costs
        // again it finds none.
        costs = json::array();
        return answer(res, 204, nullptr);
      }
      if (req.path == base + "/certificates/") return answer(res, 200, billing);
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test.
      if (req.path.rfind("/api/tenant-config/", 0) == 0) return answer(res, 200, json::array());
      return answer(res, 200, json::array());
    };
    // The handlers are registered per method, so the same one is given to each verb that the tests
    // use, with a pattern that takes any path.
    server.get(".*", reply);
    server.post(".*", reply);
    server.patch(".*", reply);
    server.del(".*", reply);
    // Both the service and the base address are set before a test opens a screen, so the first
    // request already goes to the loopback server.
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1000});
  }
  // The screen is ended here and not left to the base class: the mutex, the flags and the JSON
  // that the handler reads are destroyed as soon as this body returns, before the base destructor
  // runs.
  ~ProjectPageTest() override { endScreen(); }

  void show(const std::string& location) {
    // The project route shows project 5 whatever the id in the location. The page of a single
    // certificate is a plain text with its id, enough to prove that the page moved on and to which
    // certificate.
    startRouter({Route{.path = "/verticals/construction/projects/:id",
                       .builder = [](const router::RouteState&) -> ui::Node { return ui::view<ProjectScreen>(ProjectScreenProps{.id = 5}); }},
                 Route{.path = "/verticals/construction/certificates/:id",
                       .builder = [](const router::RouteState& s) -> ui::Node {
                         return ui::Text{.text = "certificate page " + s.pathParameters.at("id")};
                       }},
                 Route{.path = "/verticals/construction/certificates",
                       .builder = [](const router::RouteState&) -> ui::Node { return ui::view<BillingScreen>(BillingScreenProps{}); }}},
                location);
  }
  // Picks the move `label` from the project menu, its question up.
  void chooseMove(const std::string& label) {
    ASSERT_TRUE(waitFor(find::key("project-menu"))) << shownTexts();
    tester.tap(find::key("project-menu"));
    ASSERT_TRUE(waitFor(find::text(label))) << shownTexts();
    tester.tap(find::text(label));
    // Stops with the question open and nothing confirmed; the caller taps the confirm button
    // itself.
    ASSERT_TRUE(waitFor(find::key("project-move-confirm"))) << shownTexts();
  }
  // Returns a copy taken under the lock, so a test can compare it while the server goes on
  // recording.
  std::vector<std::string> sentWrites() {
    std::lock_guard lock(mutex);
    return writes;
  }
  int reads() {
    std::lock_guard lock(mutex);
    return projectReads;
  }
  int refuseCostRemovals = 0;  // the next removals of cost 8 answered with a 409

  std::mutex mutex;
  std::condition_variable released;
  bool holdDrafts = false;
  int failDrafts = 0;  // drafts answered 503 before one is answered
  std::vector<std::string> writes;
  int projectReads = 0;
  bool refuseStatus = false;
  bool badGatewayStatus = false;  // a move is made and its answer is a 502
  const std::string base = "/api/verticals/construction";
  // Sums are sent as strings and read by the page as numbers. The default project is a tender
  // without a completion date; a test that needs another state edits this before show().
  json project{{"id", 5},          {"number", "PRJ-0005"}, {"name", "Kilimani flats"}, {"status", "tender"}, {"client_name", "Ana"},
               {"site_location", "Kilimani"}, {"defects_period_days", 365},
               {"summary", {{"contract_sum", "2500000"}, {"has_draft_certificate", false}}}};
  // A quantity of "1" with an empty unit is the case in which the detail line leaves the quantity
  // out.
  json costs = json::array({{{"id", 8}, {"category", "plant"}, {"source", "paid"}, {"source_display", "Paid"}, {"description", "Mixer hire"},
                             {"quantity", "1"}, {"unit", ""}, {"amount", "3000"}}});
  json billing = json::array();

  // The certificates tab of a completed project holding 5000 in retention, its release button shown.
  void openCompletedProjectsCertificates() {
    // The release button needs the completion date as well as the retention held, so both are set,
    // and before show(), because the page reads the project when it opens.
    project["status"] = "completed";
    project["completed_on"] = "2026-03-01";
    project["summary"]["retention_held"] = "5000";
    show("/verticals/construction/projects/5");
    ASSERT_TRUE(waitFor(find::text("Certificates"))) << shownTexts();
    tester.tap(find::text("Certificates"));
    ASSERT_TRUE(waitFor(find::key("project-release-retention"))) << shownTexts();
  }
};

TEST_F(ProjectPageTest, ATenderMovesOnSiteAfterItsQuestion) {
  show("/verticals/construction/projects/5");
  ASSERT_TRUE(waitFor(find::text("Kilimani flats"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("PRJ-0005 · Ana · Kilimani")));
  // The search is limited to the status chip, so the same word elsewhere on the page cannot
  // satisfy it.
  EXPECT_TRUE(tester.exists(find::text("Tender").inside(find::key("project-status"))));

  tester.tap(find::key("project-menu"));
  ASSERT_TRUE(waitFor(find::text("Edit the project"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Put on hold")));
  tester.tap(find::text("Start on site"));
  ASSERT_TRUE(waitFor(find::text("Start on site?"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("The tender was won: costs and certificates can now be recorded.")));
  tester.tap(find::key("project-move-keep"));
  // That nothing is sent cannot be waited for, so the page is run for 200 ms to give an unwanted
  // request time to reach the server.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(sentWrites().empty()) << "\"Not now\" sends nothing";

  tester.tap(find::key("project-menu"));
  ASSERT_TRUE(waitFor(find::text("Start on site"))) << shownTexts();
  tester.tap(find::text("Start on site"));
  ASSERT_TRUE(waitFor(find::key("project-move-confirm"))) << shownTexts();
  tester.tap(find::key("project-move-confirm"));
  ASSERT_TRUE(waitFor(find::text("On site").inside(find::key("project-status")))) << shownTexts();
  // The whole list is compared, so this also proves that the earlier "Not now" and the confirmed
  // move sent one request between them.
  EXPECT_EQ(sentWrites(), (std::vector<std::string>{"POST " + base + "/projects/5/status/ {\"status\":\"active\"}"}));
}

TEST_F(ProjectPageTest, ARefusedCloseShowsTheServersWordsAndKeepsTheStatus) {
  project["status"] = "completed";
  refuseStatus = true;
  show("/verticals/construction/projects/5");
  chooseMove("Close the project");
  EXPECT_TRUE(tester.exists(find::textContaining("Nothing more can be recorded on PRJ-0005.")));
  tester.tap(find::key("project-move-confirm"));
  ASSERT_TRUE(waitFor(find::text("Certificate 2 is not paid yet."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Practically complete").inside(find::key("project-status"))));
}

TEST_F(ProjectPageTest, AMoveAnswered502SaysItMayHaveBeenRecordedAndShowsTheStatusReadAgain) {
  badGatewayStatus = true;
  show("/verticals/construction/projects/5");
  chooseMove("Start on site");
  tester.tap(find::key("project-move-confirm"));
  // A 502 does not tell whether the move was made, so the page warns of that and leaves out the
  // server's text. The 400 in the test above is a clear refusal, and there the server's words are
  // shown.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Bad gateway")));
  EXPECT_TRUE(waitFor(find::text("On site").inside(find::key("project-status")))) << "the project was not read again";
}

TEST_F(ProjectPageTest, AClosedProjectOffersNoMovesAndTheOverviewReadsAnEmptySummary) {
  project["status"] = "closed";
  // An empty summary leaves out every figure, so each card has to fall back on its text for
  // nothing recorded, and the time line, margin and sections are not shown at all.
  project["summary"] = json::object();
  show("/verticals/construction/projects/5");
  ASSERT_TRUE(waitFor(find::key("project-budget"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Closed").inside(find::key("project-status"))));
  EXPECT_FALSE(tester.exists(find::key("project-menu")));
  EXPECT_FALSE(tester.exists(find::key("project-budget-edit")));
  EXPECT_TRUE(tester.exists(find::text("No budget yet: set what each kind of cost should come to.")));
  EXPECT_TRUE(tester.exists(find::text("Nothing spent yet.")));
  EXPECT_TRUE(tester.exists(find::text("As tendered")));
  EXPECT_FALSE(tester.exists(find::key("project-time-line")));
  EXPECT_FALSE(tester.exists(find::key("project-margin")));
  EXPECT_FALSE(tester.exists(find::key("project-sections"))) << "no sections, no card";
}

TEST_F(ProjectPageTest, TwoSectionsShowTheSectionsCardAndABudgetedKindItsStrip) {
  project["status"] = "active";
  // Materials cost 1200 against 1000, and the variance of -200 is shown as 200 over budget. Plant
  // has 300 spent against a budget of 0 and is marked as unbudgeted. The total spent is the
  // received 1200, not the 1500 that the two kinds add up to.
  project["summary"] = {{"budget_total", "1000"}, {"cost_to_date", "1200"},
                        {"categories", {{{"category", "materials"}, {"label", "Materials"}, {"budget", "1000"}, {"actual", "1200"},
                                         {"variance", "-200"}},
                                        {{"category", "plant"}, {"label", "Plant"}, {"budget", "0"}, {"actual", "300"}, {"variance", "0"}}}},
                        {"sections", {{{"section", "Roof"}, {"value", "100"}}, {{"section", "Walls"}, {"value", "200"}}}}};
  show("/verticals/construction/projects/5");
  ASSERT_TRUE(waitFor(find::key("project-sections"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(1200) + " spent of " + PriceFormatter::format(1000))));
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(200) + " over budget")));
  EXPECT_TRUE(tester.exists(find::text("  unbudgeted")));
  EXPECT_TRUE(tester.exists(find::key("project-budget-edit")));
}

TEST_F(ProjectPageTest, ACertificateDraftedFromItsTabOpensOnItsPage) {
  project["status"] = "active";
  show("/verticals/construction/projects/5");
  ASSERT_TRUE(waitFor(find::text("Certificates"))) << shownTexts();
  tester.tap(find::text("Certificates"));
  ASSERT_TRUE(waitFor(find::key("project-measure"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("No certificates yet"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("project-release-retention"))) << "no completion date: no release";
  // A server failure may have drafted it: the page says so and reads the project again.
  {
    std::lock_guard lock(mutex);
    failDrafts = 1;
  }
  // Counted before the tap, so that only a read made after the failed draft can pass the check
  // below.
  const int readsBefore = reads();
  tester.tap(find::key("project-measure"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return reads() > readsBefore; })) << "the project was not read again";
  // The server has the read; the page goes on once its answer has landed.
  ASSERT_TRUE(settle());
  {
    // From here the handler keeps a draft waiting, so the first tap is still unanswered when the
    // second one comes.
    std::lock_guard lock(mutex);
    holdDrafts = true;
  }
  tester.tap(find::key("project-measure"));
  tester.tap(find::key("project-measure"));
  {
    // The flag changes under the mutex and before the notify, so a waiting handler cannot miss it
    // between its check and its sleep. A draft that arrives later finds the flag already down and
    // does not wait.
    std::lock_guard lock(mutex);
    holdDrafts = false;
  }
  released.notify_all();
  ASSERT_TRUE(waitFor(find::text("certificate page 41"))) << shownTexts();
  const std::vector<std::string> drafts = sentWrites();
  // The two are the draft that got the 503 and the one that was held; a third would have come from
  // the second press.
  ASSERT_EQ(drafts.size(), 2u) << "a second press while drafting drafts nothing";
  for (const auto& draft : drafts) EXPECT_EQ(draft, "POST " + base + "/projects/5/certificates/ {\"kind\":\"interim\"}");
  std::vector<std::string> keys;
  for (const auto& request : server.requestsTo(base + "/projects/5/certificates/")) {
    // The server sees two requests, but the user wanted one certificate. The shared key is what
    // lets a server recognise the second as a repeat of the first.
    if (request.method == "POST") keys.push_back(request.header("X-Idempotency-Key"));
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]) << "the draft asked again after a server failure went under another key";
}

TEST_F(ProjectPageTest, AReleaseAboveWhatIsHeldGoesAsTypedAndCancelDraftsNothing) {
  // A failed ASSERT inside the helper returns from the helper alone; this wrapper makes it end the
  // test too.
  ASSERT_NO_FATAL_FAILURE(openCompletedProjectsCertificates());
  tester.tap(find::key("project-release-retention"));
  ASSERT_TRUE(waitFor(find::key("project-release-cancel"))) << shownTexts();
  tester.tap(find::key("project-release-cancel"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(sentWrites().empty());

  tester.tap(find::key("project-release-retention"));
  ASSERT_TRUE(waitFor(find::key("project-release-amount"))) << shownTexts();
  // The field starts with the full amount held, written with two decimals. The key belongs to the
  // element around the field, so the editable text is looked up inside it.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("project-release-amount"))).textContent(), "5000.00");
  EXPECT_EQ(tester.one(find::key("project-release-held")).textContent(), "of " + PriceFormatter::format(5000) + " held");
  // The comma separates thousands here, so the text is sent as "6000.00". That is more than the
  // 5000 held, and the page neither cuts it down nor stops it: the decision is left to the server.
  tester.enterText(find::key("project-release-amount"), "6,000");
  tester.tap(find::key("project-release-yes"));
  ASSERT_TRUE(waitFor(find::text("certificate page 41"))) << shownTexts();
  EXPECT_EQ(sentWrites(),
            (std::vector<std::string>{"POST " + base + "/projects/5/certificates/ {\"amount\":\"6000.00\",\"kind\":\"retention\"}"}));
}

// Under a business that writes "1 234,5" the amount is filled in and read that way, and a text that does
// not read is said in the dialog, which drafts nothing.
TEST_F(ProjectPageTest, AReleaseIsFilledInAndReadUnderTheBusinesssSeparators) {
  // In force before the dialog opens, because the dialog uses it to fill in the amount: the same
  // 5000 now reads "5000,00".
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  ASSERT_NO_FATAL_FAILURE(openCompletedProjectsCertificates());
  tester.tap(find::key("project-release-retention"));
  ASSERT_TRUE(waitFor(find::key("project-release-amount"))) << shownTexts();
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("project-release-amount"))).textContent(), "5000,00");

  // A decimal comma with no digits after it does not count as a number, so it must not be sent as
  // 6.
  tester.enterText(find::key("project-release-amount"), "6,");
  tester.tap(find::key("project-release-yes"));
  ASSERT_TRUE(waitFor(find::text("Enter the amount as a number"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(sentWrites().empty());
  // The dialog stays open after the error, so the amount can be corrected in place, as the next
  // step does.
  EXPECT_TRUE(tester.exists(find::key("project-release-amount")));

  // The space separates thousands and the comma decimals, giving 4500.5. The request still carries
  // "4500.50", as the form sent to the server does not follow the business's separators.
  tester.enterText(find::key("project-release-amount"), "4 500,5");
  tester.tap(find::key("project-release-yes"));
  ASSERT_TRUE(waitFor(find::text("certificate page 41"))) << shownTexts();
  EXPECT_EQ(sentWrites(),
            (std::vector<std::string>{"POST " + base + "/projects/5/certificates/ {\"amount\":\"4500.50\",\"kind\":\"retention\"}"}));
}

TEST_F(ProjectPageTest, ACostRemovedFromItsTabReloadsTheProject) {
  project["status"] = "active";
  show("/verticals/construction/projects/5");
  ASSERT_TRUE(waitFor(find::text("Costs"))) << shownTexts();
  tester.tap(find::text("Costs"));
  ASSERT_TRUE(waitFor(find::key("project-cost-remove-8"))) << shownTexts();
  EXPECT_EQ(tester.one(find::key("project-cost-detail-8")).textContent(), "Paid") << "a bare 1 without a unit shows no quantity";
  // Refused as the cost moved on (a 409): the page says why and reads the project again.
  {
    std::lock_guard lock(mutex);
    refuseCostRemovals = 1;
  }
  // Passes a way to count the project reads and the tap that should cause one. If no result comes
  // back, value_or(0) below turns that into a failed check with its message.
  const auto readsAfterConflict =
      requestsAfter([&] { return static_cast<std::size_t>(reads()); }, [&] { tester.tap(find::key("project-cost-remove-8")); });
  EXPECT_TRUE(tester.exists(find::textContaining("This cost is on a certified bill."))) << shownTexts();
  EXPECT_GT(readsAfterConflict.value_or(0), 0u) << "the project was not read again after a 409";
  // The button may not take a tap straight after the refusal, so the second try waits until it
  // does; a tap made too early could be lost.
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("project-cost-remove-8")); })) << shownTexts();

  const int before = reads();
  tester.tap(find::key("project-cost-remove-8"));
  ASSERT_TRUE(waitFor(find::text("Cost removed"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("No costs yet"))) << shownTexts();
  // The list may show the cost gone before the project is read again.
  EXPECT_TRUE(pumpUntil([&] { return reads() > before; })) << "the project is read again";
  // Both removals are expected: the refused one and the one that went through.
  EXPECT_EQ(sentWrites(), (std::vector<std::string>{"DELETE " + base + "/costs/8/ ", "DELETE " + base + "/costs/8/ "}));
}

TEST_F(ProjectPageTest, BillingSumsWhatIsOwedSoonestDueFirst) {
  // The undated certificate is sent first, so the page has to reorder the rows to put number 2,
  // due on 1 May, above it. The owed sum is 100 + 250 = 350.
  billing = json::array({{{"id", 1}, {"project", 5}, {"project_name", "Kilimani flats"}, {"client_name", "Ana"}, {"number", 1},
                          {"kind", "interim"}, {"status", "certified"}, {"balance", "100"}, {"amount_due", "100"}},
                         {{"id", 2}, {"project", 6}, {"project_name", "Gigiri house"}, {"client_name", "Ben"}, {"number", 2},
                          {"kind", "interim"}, {"status", "certified"}, {"balance", "250"}, {"amount_due", "250"}, {"due_on", "2026-05-01"}}});
  show("/verticals/construction/certificates");
  ASSERT_TRUE(waitFor(find::key("billing-owed-line"))) << shownTexts();
  EXPECT_EQ(tester.one(find::key("billing-owed-line")).textContent(), PriceFormatter::format(350) + " owed on 2 certificates");
  EXPECT_LT(tester.one(find::key("site-certificate-2")).globalRect().y, tester.one(find::key("site-certificate-1")).globalRect().y)
      << "the dated one first";
  EXPECT_FALSE(tester.exists(find::textContaining("Overdue"))) << "nothing overdue: no chip";
  bool unpaid = false;
  // The address may be asked more than once, so it is enough that one of the requests named the
  // unpaid status.
  for (const auto& request : server.requestsTo(base + "/certificates/")) unpaid = unpaid || request.param("status") == "unpaid";
  EXPECT_TRUE(unpaid);

  // The search finds the client "Ben" whatever the case of the letters, and the sum line follows
  // the rows that remain: 250 on one certificate instead of 350 on two.
  tester.enterText(find::type<ui::EditableText>(), "ben");
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(250) + " owed on 1 certificate"))) << shownTexts();
}

// With no floating button over it, the billing list scrolled to its end stops at its last certificate: it
// keeps no room at its foot for a button the page does not have.
TEST_F(ProjectPageTest, TheBillingListEndsAtItsLastCertificate) {
  // Lower than the height of 1000 set by the fixture, so that fourteen certificates do not fit and
  // the list has to scroll.
  tester.setWindowSize({1280, 720});
  // The due dates rise with the id, so number 14 stays last once the list is sorted. The day is
  // padded to two digits to form a valid date such as 2026-05-01.
  for (int id = 1; id <= 14; ++id) {
    billing.push_back({{"id", id}, {"project", 5}, {"project_name", "Kilimani flats"}, {"client_name", "Ana"}, {"number", id},
                       {"kind", "interim"}, {"status", "certified"}, {"balance", "100"}, {"amount_due", "100"},
                       {"due_on", fmt::format("2026-05-{:02}", id)}});
  }
  show("/verticals/construction/certificates");
  ASSERT_TRUE(waitFor(find::key("site-certificate-14"))) << shownTexts();
  // A cast to a reference throws if the element found is of another type, so the test fails here
  // instead of going on with a null pointer.
  auto& list = dynamic_cast<ui::ScrollElement&>(tester.one(find::type<ui::Scroll>().containing(find::key("site-certificate-14")).last()));
  ASSERT_GT(list.maxOffset().y, 0) << "the list does not scroll";
  list.scrollTo({0, list.maxOffset().y});
  // One more frame is run so that the new offset is in the layout before the positions are
  // measured.
  tester.pump();
  // The gap between the foot of the list and the foot of the last certificate. Below 0 the
  // certificate would be cut off; up to 24 is accepted as ordinary spacing, and more than that
  // counts as room kept for a button.
  const double room = list.globalRect().bottom() - tester.one(find::key("site-certificate-14")).globalRect().bottom();
  EXPECT_GE(room, 0);
  EXPECT_LE(room, 24) << "the list keeps room at its foot for a floating button";
}

}  // namespace
