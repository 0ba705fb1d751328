// The workflow inbox and the workflow activity log on the headless tester against the loopback server: a
// mode chosen while the first list is on its way, paging by scrolling (one request per page), a tile and
// a log entry opening their instance, a debounced search, the filters sent as chosen and kept between
// visits.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/config/api_endpoints.hpp"
#include "providers/workflow_providers.hpp"
#include "screens/workflows/workflow_audit_screen.hpp"
#include "screens/workflows/workflow_detail_screen.hpp"
#include "screens/workflows/workflows_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using namespace std::chrono_literals;
using testsupport::answer;

// Builds one page of rows numbered from `first`: prefix "open", first 21 and count 20 give the ids
// open21 to open40 with titles from "open item 21" on. A count of 0 gives an empty page.
json instancesPage(const std::string& prefix, int first, int count) {
  json rows = json::array();
  for (int i = first; i < first + count; ++i) {
    rows.push_back({{"id", prefix + std::to_string(i)}, {"object_repr", prefix + " item " + std::to_string(i)},
                    {"definition_name", "Purchase approval"}, {"current_state_name", "Pending"},
                    {"current_state_color", "#F59E0B"}, {"priority", "high"}, {"is_overdue", prefix == "late"}});
  }
  // The total is 999 whatever the page holds, so it cannot be what ends the paging. Only a page
  // shorter than 20 rows can.
  return {{"count", 999}, {"results", rows}};
}

// Turns a request's parameters into a map, so that comparisons ignore their order but still fail
// on an extra or a missing one. Of a repeated name the last value stays.
std::map<std::string, std::string> paramsOf(const testsupport::RecordedRequest& request) {
  std::map<std::string, std::string> params;
  for (const auto& [name, value] : request.params) params[name] = value;
  return params;
}

// The server's routes are set up first and each test then opens a screen with `start`. What was
// sent is checked from the requests the server recorded, what came of it from the texts and keys
// on screen.
class WorkflowListsScreenTest : public LoopbackScreenTest {
 protected:
  WorkflowListsScreenTest() : LoopbackScreenTest({"view_workflow"}) {
    server.get("/api/workflows/instances/summary/", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      // One count is the number 3 and the other the text "4", and the tile is expected to show 3,
      // not 7. The overdue count of 2 differs from the three overdue rows, so the tile's figure
      // must come from this summary.
      res.set_content(R"({"overdue_count":2,"by_workflow_type":{"purchase_order":{"name":"Purchase approval","states":[{"count":3},{"count":"4"}]}}})",
                      "application/json");
    });
    server.get("/api/workflows/definitions/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"name", "Purchase approval"}, {"workflow_type", "purchase_order"}}}));
    });
    // Open items: pages of 20, 20 and 5; a page listed in `holdPage_` waits while `holding_`.
    server.get("/api/workflows/instances/", [this](const httplib::Request& req, httplib::Response& res) {
      const int page = std::stoi(req.get_param_value("page"));
      // The handler waits inside the request, which keeps that page on its way for as long as the
      // test wants. The other routes go on answering meanwhile.
      if (page == holdPage_.load()) {
        while (holding_.load()) std::this_thread::sleep_for(5ms);
      }
      // Page 3 starts at (3 - 1) * 20 + 1 = 41 and has five rows, so the last item is 45. Later
      // pages are empty.
      const int count = page <= 2 ? 20 : page == 3 ? 5 : 0;
      answer(res, 200, instancesPage("open", (page - 1) * 20 + 1, count));
    });
    server.get("/api/workflows/instances/overdue/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, instancesPage("late", 1, 3));
    });
    server.get("/api/workflows/logs/", [](const httplib::Request& req, httplib::Response& res) {
      json rows = json::array();
      const int page = std::stoi(req.get_param_value("page"));
      // Here the total of 24 is the true one: entries 1 to 20 on the first page and 21 to 24 on
      // the second.
      const int count = page == 1 ? 20 : page == 2 ? 4 : 0;
      for (int i = 1; i <= count; ++i) {
        const int id = (page - 1) * 20 + i;
        // Entry 1 belongs to instance 55 and entry 2 to none, for the two cases of opening an
        // entry. The others get 100 plus their id, such as 103 for entry 3.
        rows.push_back({{"id", id}, {"workflow_instance_id", id == 1 ? "55" : id == 2 ? "" : std::to_string(100 + id)},
                        {"workflow_name", "Purchase approval"}, {"action_type", "transition"},
                        {"action_label", "Entry " + std::to_string(id)}, {"performed_by_name", "Ann"},
                        {"created_at", "2026-12-01T09:00:00Z"}});
      }
      answer(res, 200, {{"count", 24}, {"results", rows}});
    });
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~WorkflowListsScreenTest() override {
    // A test that stops early may leave a handler waiting in its loop. It has to be released
    // before the screen and server end, and while the two atomics it reads still exist.
    holding_ = false;
    endScreen();
  }

  // Called by the tests and not by the constructor, so that a held page or a window size is in
  // place before the first request goes out.
  void start(const std::string& location) {
    startRouter({{.path = "/workflows", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<WorkflowsScreen>(); }},
                 {.path = "/workflows/audit",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<WorkflowAuditScreen>(); }},
                 {.path = "/workflows/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    // A plain text stands in for the detail page, so opening an instance can be
                    // checked by its id without further requests.
                    return ui::Text{.text = "instance " + s.param("id")};
                  }}},
                location);
  }
  std::vector<testsupport::RecordedRequest> requests(const std::string& path) { return server.requestsTo(path); }
  std::vector<std::map<std::string, std::string>> logQueries() {
    std::vector<std::map<std::string, std::string>> queries;
    for (const auto& request : server.requestsTo("/api/workflows/logs/")) queries.push_back(paramsOf(request));
    return queries;
  }
  int openPageRequests(int page) {
    int count = 0;
    // Each comparison adds 0 or 1. A request without a page reads as an empty string and is not
    // counted.
    for (const auto& request : requests("/api/workflows/instances/")) count += paramsOf(request)["page"] == std::to_string(page);
    return count;
  }

  // Both are set by the test and read by the server's handlers on other threads, hence atomic.
  // Page 0 is never asked for, so 0 holds nothing.
  std::atomic<int> holdPage_{0};
  std::atomic<bool> holding_{false};
};

// First an older answer arrives after a newer one and must be dropped. Then the open list is
// scrolled through its 45 items, with the number of requests checked for each page after the
// first.
TEST_F(WorkflowListsScreenTest, AModeChosenWhileTheFirstListLoadsShowsOnlyItsOwnItemsAndScrollingPagesOnce) {
  holdPage_ = 1;
  holding_ = true;
  start("/workflows");
  ASSERT_TRUE(waitFor(find::key("workflow-inbox-loading"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("workflow-type-filter"))) << "the filter shows once the definitions loaded";
  ASSERT_TRUE(waitFor(find::key("workflow-summary-purchase_order")));
  EXPECT_TRUE(waitFor(find::text("3").inside(find::key("workflow-summary-purchase_order")))) << "a text count counts nothing";
  EXPECT_TRUE(waitFor(find::text("2").inside(find::key("workflow-summary-overdue"))));

  tester.tap(find::text("Overdue").inside(find::key("workflow-modes")));
  ASSERT_TRUE(waitFor(find::text("late item 1"))) << shownTexts();
  holding_ = false;  // the open list's first page comes now, after the newer load
  ASSERT_TRUE(settle());  // its answer has come and gone
  EXPECT_TRUE(tester.exists(find::text("late item 3"))) << shownTexts();
  // This check counts only because the held answer has been let through and settled above. Before
  // that the item would be missing in any case.
  EXPECT_FALSE(tester.exists(find::text("open item 1"))) << "the superseded answer was shown";
  EXPECT_FALSE(tester.exists(find::key("workflow-load-more"))) << "a short page has nothing after it";
  // The current mode again sends nothing.
  tester.tap(find::text("Overdue").inside(find::key("workflow-modes")));
  // Gives a repeated load time to send its request. Settling alone could find nothing on its way
  // and pass too early.
  pumpFor(100ms);
  ASSERT_TRUE(settle());
  EXPECT_EQ(requests("/api/workflows/instances/overdue/").size(), 1u);

  tester.tap(find::text("Open").inside(find::key("workflow-modes")));
  ASSERT_TRUE(waitFor(find::text("open item 1")));
  EXPECT_FALSE(tester.exists(find::text("late item 1")));
  // The whole set is compared, so the open mode must send completed=false and nothing besides the
  // paging.
  EXPECT_EQ(paramsOf(requests("/api/workflows/instances/").back()),
            (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}, {"completed", "false"}}));

  // Into the last 400 pixels while page 2 is held: one request, however often it scrolls.
  holdPage_ = 2;
  holding_ = true;
  for (int i = 0; i < 5; ++i) {
    tester.scroll(find::key("workflow-inbox-list").first(), {0, 4000});
    pumpFor(50ms);
  }
  ASSERT_TRUE(pumpUntil([&] { return openPageRequests(2) == 1; }));
  pumpFor(200ms);
  ASSERT_TRUE(settle(1));  // the held page alone is on its way
  EXPECT_EQ(openPageRequests(2), 1) << "a second load started while one ran";
  holding_ = false;
  // Counts the loaded items in the provider, which does not depend on the rows the list is
  // showing.
  const auto listed = [&] { return providers().read(workflowInboxProvider).instances.size(); };
  ASSERT_TRUE(pumpUntil([&] { return listed() == 40; }));
  // Scrolls until page 3 has come, at most five times. Should it never come, the wait for item 45
  // below fails.
  for (int i = 0; i < 5 && listed() < 45; ++i) {
    tester.scroll(find::key("workflow-inbox-list").first(), {0, 8000});
    pumpUntil([&] { return listed() == 45; });
  }
  tester.scroll(find::key("workflow-inbox-list").first(), {0, 8000});
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("open item 45")); })) << shownTexts();
  pumpFor(200ms);
  // One more scroll at the very end, where a list that had not noticed the short page would ask
  // for page 4.
  tester.scroll(find::key("workflow-inbox-list").first(), {0, 8000});
  pumpFor(200ms);
  ASSERT_TRUE(settle());
  EXPECT_EQ(openPageRequests(3), 1);
  EXPECT_EQ(openPageRequests(4), 0) << "a short page ends the paging";
  EXPECT_FALSE(tester.exists(find::key("workflow-load-more")));

  tester.tap(find::text("open item 45"));
  ASSERT_TRUE(waitFor(find::text("instance open45")));
  EXPECT_EQ(appRouter->location(), "/workflows/open45");
}

// Follows the recorded log requests one by one: one for the first load, a second for the search, a
// third for the event, then the pager's, and at last one without filters after Clear.
TEST_F(WorkflowListsScreenTest, TheLogSearchWaitsForTypingToRestAndTheFiltersGoAsChosen) {
  tester.setWindowSize({1500, 1800});  // the whole table of a page, with its pager
  start("/workflows/audit");
  ASSERT_TRUE(waitFor(find::text("Entry 1"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("workflow-audit-search")));
  // The starting count that the next checks build on: opening the screen loads the log once.
  ASSERT_EQ(logQueries().size(), 1u);

  tester.enterText(find::key("workflow-audit-search"), "a");
  tester.pump(100ms);
  tester.enterText(find::key("workflow-audit-search"), "ap");
  tester.pump(100ms);
  tester.enterText(find::key("workflow-audit-search"), " app ");
  // Each change starts the wait anew. By now 540 ms have passed since the first letter but only
  // 340 since the last, so a search timed from the first letter would already have been sent.
  tester.pump(340ms);
  // A search sent by now would be on its way or answered.
  ASSERT_TRUE(settle());
  EXPECT_EQ(logQueries().size(), 1u) << "searched before the typing rested";
  // Brings the pause after the last change to 360 ms, so the wait is expected to end between 340
  // and 360 ms.
  tester.pump(20ms);
  ASSERT_TRUE(pumpUntil([&] { return logQueries().size() == 2; }));
  // The text typed with blanks around it is sent trimmed, and the shorter texts typed on the way
  // were never sent.
  EXPECT_EQ(logQueries().back(), (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}, {"search", "app"}}));

  // An event goes at once, with the search; "All events" sends none.
  tester.tap(find::key("workflow-audit-event").first());
  tester.pump();
  tester.tap(find::text("Delegation"));
  ASSERT_TRUE(pumpUntil([&] { return logQueries().size() == 3; }));
  EXPECT_EQ(logQueries().back(),
            (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}, {"search", "app"}, {"event_type", "delegation"}}));

  // The pager's next on the last loaded page fetches the server's next page and moves to it.
  ASSERT_TRUE(pumpUntil([&] { return !providers().read(workflowLogsProvider).isLoading; }));  // the event's answer is in
  ASSERT_TRUE(waitFor(find::text("Entry 1")));
  tester.tap(find::icon("chevron_right").inside(find::key("workflow-audit-pager")));
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("Entry 24")); })) << shownTexts();
  EXPECT_EQ(logQueries().back()["page"], "2");
  EXPECT_EQ(tester.view<WorkflowAuditScreen>().storedPage(), 2);

  // An entry without an instance cannot be opened; one with an instance opens it.
  tester.tap(find::icon("chevron_left").inside(find::key("workflow-audit-pager")));
  ASSERT_TRUE(waitFor(find::key("workflow-audit-open-1")));
  // Entry 2 has an empty instance id, so the tap must leave the location as it is.
  tester.tap(find::key("workflow-audit-open-2"));
  tester.pump();
  EXPECT_EQ(appRouter->location(), "/workflows/audit");
  tester.tap(find::key("workflow-audit-open-1"));
  ASSERT_TRUE(waitFor(find::text("instance 55")));

  // Back again: the controls show the filters the list was loaded with.
  appRouter->go("/workflows/audit");
  ASSERT_TRUE(waitFor(find::key("workflow-audit-search")));
  EXPECT_TRUE(tester.exists(find::text("app").inside(find::key("workflow-audit-search")))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Delegation").inside(find::key("workflow-audit-event"))));

  // Clear goes at once, without filters.
  const std::size_t before = logQueries().size();
  tester.tap(find::key("workflow-audit-clear"));
  tester.pump();
  ASSERT_TRUE(pumpUntil([&] { return logQueries().size() == before + 1; }));
  EXPECT_EQ(logQueries().back(), (std::map<std::string, std::string>{{"page", "1"}, {"page_size", "20"}}));
  // Longer than the pause a search waits for, so a timer still running at Clear would have fired
  // by the end of it.
  tester.pump(500ms);
  pumpFor(100ms);
  EXPECT_EQ(logQueries().size(), before + 1) << "a search timer still sent the cleared filters";
  EXPECT_FALSE(tester.exists(find::text("app").inside(find::key("workflow-audit-search"))));
}

// An instance's page whose comment is refused because the workflow moved on elsewhere (a 409): the refusal's
// text in the comment's dialog, which keeps the comment, and the instance read again so the page offers what
// the server now allows; a plain refusal reads nothing.
class WorkflowInstancePageTest : public LoopbackScreenTest {
 protected:
  WorkflowInstancePageTest() : LoopbackScreenTest({"view_workflow"}) {
    server.get("/api/workflows/instances/5/", [](const httplib::Request&, httplib::Response& res) {
      // Every read gives the same instance, so reading it again changes nothing on the page. The
      // test sees it by counting requests.
      answer(res, 200, {{"id", "5"}, {"object_repr", "PO-5"}, {"definition_name", "Purchase approval"},
                        {"current_state_name", "Pending"}, {"comments", json::array()}});
    });
    server.post("/api/workflows/instances/5/comment/", [this](const httplib::Request&, httplib::Response& res) {
      // Both refusals carry the same text, which leaves the status as the only thing that can make
      // the page act differently.
      answer(res, refusal.load(), {{"detail", "The workflow was changed by someone else."}});
    });
    ApiEndpoints::setBaseUrl(server.url());
    startRouter({{.path = "/workflows/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<WorkflowDetailScreen>(WorkflowDetailProps{.workflowId = s.param("id")});
                  }}},
                "/workflows/5");
  }
  // Ends the screen here, while `refusal`, which the comment handler reads, still exists.
  ~WorkflowInstancePageTest() override { endScreen(); }
  std::atomic<int> refusal{400};
};

// The same comment is refused twice, first with 400 and then with 409. Both times the dialog must
// show the refusal and keep the text, but only the 409 may lead to another read.
TEST_F(WorkflowInstancePageTest, ACommentRefusedAsAConflictReadsTheInstanceAgain) {
  ASSERT_TRUE(waitFor(find::key("workflow-add-comment"))) << shownTexts();
  for (const auto& [status, readAgain] : {std::pair{400, false}, std::pair{409, true}}) {
    SCOPED_TRACE(status);
    refusal = status;
    // Lets the first load, or a read from the round before, finish, so that it is not counted as
    // an answer to this comment.
    ASSERT_TRUE(settle());
    const std::size_t reads = server.requestsTo("/api/workflows/instances/5/").size();
    tester.tap(find::key("workflow-add-comment"));
    ASSERT_TRUE(waitFor(find::key("workflow-comment-body"))) << shownTexts();
    tester.enterText(find::type<ui::EditableText>().inside(find::key("workflow-comment-body")), "Checked the quotes");
    tester.tap(find::key("workflow-comment-add"));
    ASSERT_TRUE(waitFor(find::textContaining("The workflow was changed by someone else.").inside(find::key("workflow-comment-failure"))))
        << shownTexts();
    ASSERT_TRUE(settle());
    // Compared after settling, so a read that follows the refusal is already counted. For 400 the
    // number must not have grown at all.
    EXPECT_EQ(server.requestsTo("/api/workflows/instances/5/").size() > reads, readAgain);
    EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("workflow-comment-body"))).textContent(), "Checked the quotes")
        << "the refused comment lost what was typed";
    tester.tap(find::key("workflow-comment-cancel"));
    // The next round waits for this same key. If the old dialog were still closing, that wait
    // would be met by it and not by the new one.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("workflow-comment-body")); }));
  }
}

}  // namespace
