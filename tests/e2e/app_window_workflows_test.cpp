// The approval workflows in a real window: the workflow panel of a purchase order's page, the instance page
// it opens, the actions taken there, and the inbox and the activity log against the loopback server.

#include <atomic>
#include <memory>

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"
#include "ui/scroll.hpp"

namespace app_window {
namespace {

// Works on a copy, because insert changes its target: other cases here sign in with
// AccountServer::kRights itself and must not find these four rights in it. The workflow pages are
// opened with the longer list, the settings pages with the plain one.
std::vector<std::string> workflowRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_purchaseorder", "purchases.change_purchaseorder", "view_workflow", "approve_workflow"});
  return rights;
}

// The id is the same whatever the name, which does no harm here because the page sends a
// transition back by its name: the body checked after an approval holds "transition_name" and no
// id.
json transitionJson(const std::string& name, bool requiresComment) {
  return {{"id", 3}, {"name", name}, {"requires_comment", requiresComment}};
}

// A purchase order whose workflow waits for approval: the panel on the order counts the one action, "Open"
// leads to the instance; "Approve" needs a comment, refuses a blank one, and a second press while the
// first is on its way sends nothing; back leads to the inbox, and the order's panel then shows the new state.
TEST_F(AppWindowTest, ThePurchaseOrderWorkflowIsApprovedOnceInARealWindow) {
  run(testsupport::storedBusinessSession(workflowRights()), [](AppWindow& app, AccountServer& server) {
    // State shared by the case, which runs the window, and the route handlers, which httplib calls
    // on threads of its own. "approved" is read and written only under "lock"; "holdApproval" is
    // atomic instead, so the waiting handler can poll it without taking the lock.
    struct Run {
      std::mutex lock;
      bool approved = false;
      std::atomic<bool> holdApproval{true};  // the approval's answer waits while this holds
    };
    // The handlers hold this pointer by value. A failed ASSERT returns from the lambda at once,
    // and a handler may still be running or be called after that, so the state must not live on
    // the lambda's stack.
    auto run = std::make_shared<Run>();
    // Builds the instance from the state at the moment of the call, so the list, the detail and
    // the transition answer agree. Before the approval it is "Pending approval" with one
    // transition; after it, "Approved", completed and with none. It takes the lock itself, so no
    // caller may hold it: std::mutex cannot be locked twice by one thread.
    const auto instanceJson = [run] {
      std::lock_guard guard(run->lock);
      json instance{{"id", "55"}, {"object_repr", "PO-2026-0007"}, {"definition_name", "Purchase approval"},
                    {"definition", {{"id", 1}, {"name", "Purchase approval"}, {"workflow_type", "purchase_order"}}},
                    {"current_state_name", run->approved ? "Approved" : "Pending approval"},
                    {"current_state_color", run->approved ? "green" : "yellow"}, {"current_step_name", "Manager review"},
                    {"priority", "high"}, {"initiated_by_email", "ann@shop.test"}, {"assigned_to_email", "bo@shop.test"},
                    {"is_overdue", false}, {"is_completed", run->approved},
                    {"available_transitions", run->approved ? json::array() : json::array({transitionJson("approve", true)})},
                    {"comments", json::array({{{"id", 1}, {"body", "Prices checked"}, {"author_name", "Ann"},
                                               {"created_at", "2026-12-01T09:00:00Z"}}})},
                    {"logs", json::array({{{"id", 1}, {"transition_name", ""}, {"to_state", {{"name", "Pending approval"}}},
                                           {"performed_by_email", "ann@shop.test"}}})}};
      return instance;
    };
    server.answer("/api/purchases/purchase-orders/7/",
                  {{"id", 7}, {"po_number", "PO-2026-0007"}, {"supplier", 2}, {"supplier_name", "Acme Wholesale"}, {"status", "pending"},
                   {"order_date", "2026-12-01"}, {"subtotal", "240.00"}, {"tax_amount", "0"}, {"total_amount", "240.00"},
                   {"items", json::array({{{"id", 71}, {"product", 7}, {"product_name", "Tea 500g"}, {"quantity", "5"}, {"unit_cost", "48"}}})}});
    server.answer("/api/purchases/purchase-orders/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/goods-receipts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/purchases/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.route("GET", "/api/workflows/instances/", [instanceJson](const httplib::Request& req) {
      // The instance is returned only for this order's exact query. A panel that left out the
      // model or asked for another object would get an empty list, and the wait for its text would
      // run out.
      const bool ours = req.get_param_value("workflow_type") == "purchase_order" && req.get_param_value("model") == "purchaseorder" &&
                        req.get_param_value("object_id") == "7";
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", ours ? json::array({instanceJson()}) : json::array()}}};
    });
    server.route("GET", "/api/workflows/instances/55/", [instanceJson](const httplib::Request&) {
      return std::pair<int, json>{200, instanceJson()};
    });
    // The approval is held until the case lets it go, so that a second press lands while it is on its way
    // (ten seconds at most, should the case end before).
    server.route("POST", "/api/workflows/instances/55/transition/", [run, instanceJson](const httplib::Request&) {
      // The flag is looked at every 5 ms, so the answer leaves shortly after the case clears it.
      // The bound of 2000 turns keeps the server's thread from waiting for ever when the case
      // ended on a failed ASSERT and never cleared it.
      for (int waited = 0; run->holdApproval && waited < 2000; ++waited) std::this_thread::sleep_for(5ms);
      {
        // The inner block ends the guard before instanceJson is called below, which locks the same
        // mutex; with one scope for both the handler would block itself and the approval would
        // never be answered.
        std::lock_guard guard(run->lock);
        run->approved = true;
      }
      return std::pair<int, json>{200, instanceJson()};
    });

    // Every route is in place before the router is sent to the order, so the page's first reads
    // already meet the answers the case expects.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/purchases/orders/7");
    // The panel's line is put together from definition_name, current_state_name and the number of
    // transitions: one entry in available_transitions gives "1 action available". It can show only
    // after the list route has matched the order's query.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase approval - Pending approval - 1 action available"); }, 10s))
        << "the panel never showed the instance";
    EXPECT_TRUE(app.shows("Purchase order workflow"));
    app.screenshot("order_panel_1280");

    app.click(find::key("workflow-panel-open"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("PO-2026-0007") && app.shows("Workflow #55"); }, 10s)) << "no instance page";
    EXPECT_EQ(router->location(), "/workflows/55");
    // The server's words read as labels: the priority "high" and the transition "approve".
    for (const char* text : {"Purchase approval", "Pending approval", "Manager review", "High", "Approve", "Prices checked", "State changed",
                             "- -> Pending approval - ann@shop.test", "Started by ann@shop.test - Assigned to bo@shop.test"}) {
      EXPECT_TRUE(app.shows(text)) << text;
    }
    // The instance carries no can_delegate, can_escalate, delegations or escalations at all.
    // Fields that are absent must read as not allowed, so neither the section nor its button may
    // appear.
    EXPECT_FALSE(app.shows("Delegation and Escalation"));
    EXPECT_FALSE(app.shows(find::key("workflow-delegate"))) << "the server did not allow delegating";
    app.screenshot("instance_1280");
    darkAndCompact(app, "instance");

    // A required comment: blank is refused and nothing is sent.
    app.click(find::key("workflow-transition-0"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Comment required"); }, 5s)) << "no comment dialog";
    // Blanks rather than nothing at all: the field is not empty, so only a check that ignores
    // surrounding white space refuses it.
    typeInto(app, "workflow-transition-comment", "   ");
    app.click(find::key("workflow-transition-continue"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enter a reason to continue."); }, 5s)) << "a blank comment was taken";
    app.screenshot("comment_refused");
    // Read after the refusal shows, when the press has been dealt with; before that an empty list
    // would prove nothing.
    EXPECT_TRUE(server.requestsTo("/api/workflows/instances/55/transition/").empty());
    EXPECT_TRUE(app.shows("Comment required")) << "the dialog closed on a blank comment";

    // The body compared further down is exactly "Prices agreed", so none of the three blanks typed
    // before may be left in what is sent.
    typeInto(app, "workflow-transition-comment", "Prices agreed");
    app.click(find::key("workflow-transition-continue"));
    // The second press, while the approval is on its way: nothing sent; the dialog waits for the answer.
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/workflows/instances/55/transition/").empty(); }, 10s));
    // The wait above shows that the first request has reached the server, and holdApproval keeps
    // its answer back, so this press falls between the two. Without the hold the answer could
    // close the dialog first, and the press would not test a repeat.
    app.click(find::key("workflow-transition-continue"));
    app.dispatched();
    EXPECT_TRUE(app.shows("Comment required")) << "the dialog closed before the approval was answered";
    // From here the handler marks the instance approved and answers. The checks on the open dialog
    // have to come before this line, since the dialog may close at any moment after it.
    run->holdApproval = false;
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Comment required"); }, 10s)) << "the dialog stayed once approved";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No transitions are currently available."); }, 10s))
        << "the page did not reload the approved instance";
    EXPECT_TRUE(app.shows("Approve completed"));
    // The lower case matters: "Approve completed" and "Approved" are rightly on the page now,
    // while "approve" is the name the server uses for the transition and must only travel in the
    // request.
    EXPECT_FALSE(app.shows(find::textContaining("approve"))) << "a raw transition name is shown";
    // The count below is taken once the window and the server have come to rest, so that a second
    // approval sent late would still be counted.
    app.settle(server);
    const auto sent = server.requestsTo("/api/workflows/instances/55/transition/");
    ASSERT_EQ(sent.size(), 1u) << "the approval was sent more than once";
    // Both sides are compared as JSON values, so the order of the keys does not matter, but a key
    // too many or too few fails. The transition goes by the server's name "approve", not by the
    // label "Approve" on the button.
    EXPECT_EQ(json::parse(sent.front().body),
              (json{{"transition_name", "approve"}, {"comment", "Prices agreed"}, {"metadata", json::object()}}));
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    app.screenshot("approved_1280");

    // Opened by "Open", which replaced the order's page: back leads to the inbox.
    app.click(find::key("workflow-back"));
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/workflows"; }, 5s)) << router->location();

    router->go("/purchases/orders/7");
    // The same list route now answers with the approved instance. With is_completed true the line
    // ends in "Completed" where it counted the actions before, so a panel that kept its first
    // answer would fail here.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Purchase approval - Approved - Completed"); }, 10s))
        << "the order's panel kept the old state";
    app.screenshot("order_panel_approved");
  });
}

// An approval the server took whose answer was lost: the page says it may have been recorded, never that it
// failed, and reads the instance again, so it shows the approval the server holds and no "Approve" to press.
TEST_F(AppWindowTest, AnApprovalWhoseAnswerIsLostShowsTheInstanceAsTheServerHoldsIt) {
  run(testsupport::storedBusinessSession(workflowRights()), [](AppWindow& app, AccountServer& server) {
    // One flag is all that changes in this case, so an atomic does without the mutex of the case
    // before. The handlers share it through the pointer they copy.
    auto approved = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/workflows/instances/55/", [approved](const httplib::Request&) {
      // Read once into a local, so the whole answer describes one moment. Reading the flag again
      // for each field could mix "Pending approval" with an empty list of transitions if the
      // approval landed in between.
      const bool done = approved->load();
      return std::pair<int, json>{
          200, {{"id", "55"}, {"object_repr", "PO-2026-0007"}, {"definition_name", "Purchase approval"},
                {"current_state_name", done ? "Approved" : "Pending approval"}, {"current_step_name", "Manager review"},
                {"is_completed", done},
                {"available_transitions", done ? json::array() : json::array({transitionJson("approve", true)})},
                {"comments", json::array()}, {"logs", json::array()}}};
    });
    // The callback records the approval although the app gets no answer to it. The next GET
    // therefore returns "Approved", which is the only way the page can learn what happened.
    server.loseAnswers("POST", "/api/workflows/instances/55/transition/", [approved](const httplib::Request&) { *approved = true; });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/workflows/55");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workflow-transition-0")); }, 10s)) << "no instance page";
    // The number of reads needed to open the page is not fixed by this case, so the count is taken
    // before the action and only its growth is checked at the end.
    const std::size_t reads = server.requestsTo("GET", "/api/workflows/instances/55/").size();
    app.click(find::key("workflow-transition-0"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Comment required"); }, 5s)) << "no comment dialog";
    typeInto(app, "workflow-transition-comment", "Prices agreed");
    app.click(find::key("workflow-transition-continue"));
    // The text is looked for inside the dialog's own failure area. The same words shown elsewhere
    // on the page would not do, because the dialog stays open over it with the comment.
    app.waitUntil([&] { return app.shows(find::text("It may have been recorded - check the list before trying again")
                                               .inside(find::key("workflow-transition-failure"))); },
                  "the dialog to say the approval may have been recorded");
    // The page behind the open dialog must already show the approved instance; that the dialog is
    // still there is shown by the next check, which reads the comment out of its field.
    app.waitUntil([&] { return app.shows("No transitions are currently available."); }, "the page to show the approved instance");
    EXPECT_EQ(keyedFieldText(app, "workflow-transition-comment"), "Prices agreed") << "the comment went with the lost answer";
    app.screenshot("approval_answer_lost");
    EXPECT_GT(server.requestsTo("GET", "/api/workflows/instances/55/").size(), reads);
    EXPECT_FALSE(app.shows(find::textContaining("Could not complete"))) << "the page calls an approval that may exist failed";
    // The app must not repeat a request by itself when its answer is lost. Only the user may send
    // it again, and here nobody does, so one approval is all the server sees.
    EXPECT_EQ(server.requestsTo("POST", "/api/workflows/instances/55/transition/").size(), 1u);
  });
}

// An instance without transitions that may be delegated and escalated: a refused delegation says the
// server's message in its dialog and reloads nothing, an escalation by the rule sends only the reason, a blank comment
// sends nothing, Escape closes a dialog, and an unknown instance shows the failure.
TEST_F(AppWindowTest, TheWorkflowPageDelegatesEscalatesAndCommentsInARealWindow) {
  run(testsupport::storedBusinessSession(workflowRights()), [](AppWindow& app, AccountServer& server) {
    // Much is left out or empty on purpose of the checks below: with object_repr empty the title
    // falls back to "Workflow #56", and with no "comments" and no "logs" the page has to say that
    // there are none yet instead of failing on the absent lists.
    const json instance{{"id", "56"}, {"object_repr", ""}, {"definition_name", "Transfer approval"},
                        {"current_state_name", "Waiting"}, {"priority", "normal"}, {"is_overdue", true},
                        {"available_transitions", json::array()}, {"can_delegate", true}, {"can_escalate", true},
                        {"delegations", json::array({{{"id", 1}, {"to_user_email", "cy@shop.test"}, {"delegated_by_email", "ann@shop.test"},
                                                      {"reason", "Holiday"}}})},
                        {"escalations", json::array({{{"id", 2}, {"escalated_to_email", "di@shop.test"}, {"level", 1}}})}};
    server.route("GET", "/api/workflows/instances/56/", [instance](const httplib::Request&) {
      return std::pair<int, json>{200, instance};
    });
    server.route("GET", "/api/workflows/instances/57/", [](const httplib::Request&) {
      return std::pair<int, json>{404, {{"detail", "No such workflow."}}};
    });
    // The first user is the one the dialog is expected to offer already chosen, and its id 8 is
    // what the delegation must send. The second has an empty name and no position, so the list
    // also has to cope with a user known by email alone.
    server.answer("/api/workflows/definitions/assignment-options/",
                  {{"users", json::array({{{"id", 8}, {"name", "Cy Dlamini"}, {"email", "cy@shop.test"}, {"position", "Buyer"}},
                                          {{"id", 9}, {"name", ""}, {"email", "di@shop.test"}}})}});
    server.route("POST", "/api/workflows/instances/56/delegate/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "Cy Dlamini cannot take this workflow."}}};
    });
    // The answer is the unchanged instance: the case checks what the escalation sends and that the
    // page reports it, not a new state.
    server.route("POST", "/api/workflows/instances/56/escalate/", [instance](const httplib::Request&) {
      return std::pair<int, json>{200, instance};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/workflows/56");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No transitions are currently available."); }, 10s)) << "no instance page";
    for (const char* text : {"Workflow #56", "Overdue", "Delegation and Escalation", "Delegated to cy@shop.test",
                             "By ann@shop.test - Holiday", "Escalated to di@shop.test", "Level 1", "No comments yet.",
                             "No workflow history yet."}) {
      EXPECT_TRUE(app.shows(text)) << text;
    }
    app.screenshot("rights_1280");
    // Counts afresh at each call, so the same expression can be used before and after an action to
    // tell whether the page read its instance again.
    const auto reads = [&] { return server.requestsTo("/api/workflows/instances/56/").size(); };

    // A refused delegation: the server's message, nothing reloaded. The dialog is opened from the keyboard.
    for (int step = 0; step < 40 && !focusInside(app, "workflow-delegate"); ++step) app.press(GDK_KEY_Tab);
    // The loop above ends either on the button or after 40 presses, without saying which, so the
    // focus is asserted before Return goes to whatever holds it.
    ASSERT_TRUE(focusInside(app, "workflow-delegate")) << "Tab never reached Delegate";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delegate Workflow"); }, 5s)) << "no delegation dialog";
    EXPECT_TRUE(app.shows("Cy Dlamini")) << "the first user is not chosen";
    app.screenshot("delegate_dialog");
    app.settle(server);
    // Taken only after the window and the server have settled. A read still under way from opening
    // the page would otherwise be counted as a reload caused by the refused delegation.
    const std::size_t readsBefore = reads();
    app.click(find::key("workflow-user-continue"));
    // The server's "detail" must appear word for word, and inside the dialog's failure area, where
    // the user can choose another person and try again.
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows(find::text("Cy Dlamini cannot take this workflow.").inside(find::key("workflow-user-failure")));
    }, 10s)) << "the refusal was not said in the dialog";
    app.settle(server);
    EXPECT_EQ(reads(), readsBefore) << "a refused delegation reloaded the page";
    EXPECT_TRUE(app.shows("Cy Dlamini")) << "the refused dialog lost the user chosen";
    const auto delegated = server.requestsTo("/api/workflows/instances/56/delegate/");
    ASSERT_EQ(delegated.size(), 1u);
    // The user already chosen goes as the number 8, and the reason, which nobody typed, goes as an
    // empty string rather than being left out.
    EXPECT_EQ(json::parse(delegated.front().body), (json{{"user_id", 8}, {"reason", ""}}));
    app.screenshot("delegation_refused");
    app.click(find::key("workflow-user-cancel"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Delegate Workflow"); }, 5s)) << "Cancel left the delegation open";

    // Escalation by the rule: the reason only.
    app.click(find::key("workflow-escalate"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Escalate Workflow") && app.shows("Use escalation rule"); }, 5s));
    // The blanks around the words are there to be trimmed: the body checked below holds "Too slow"
    // without them.
    typeInto(app, "workflow-user-reason", " Too slow ");
    app.click(find::key("workflow-user-continue"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Workflow escalated"); }, 10s)) << "no escalation";
    const auto escalated = server.requestsTo("/api/workflows/instances/56/escalate/");
    ASSERT_EQ(escalated.size(), 1u);
    // The comparison is exact, so a user_id in the body fails it, even one that is null. With "Use
    // escalation rule" left chosen the app names nobody and the server is to decide.
    EXPECT_EQ(json::parse(escalated.front().body), (json{{"reason", "Too slow"}}));

    // A blank comment sends nothing; Escape closes the dialog as Cancel.
    app.click(find::key("workflow-add-comment"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add Comment"); }, 5s)) << "no comment dialog";
    // A blank comment here closes the dialog without a word, unlike the comment a transition
    // requires, where the dialog stays open and asks for a reason.
    typeInto(app, "workflow-comment-body", "  ");
    app.click(find::key("workflow-comment-add"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Add Comment"); }, 5s));
    app.click(find::key("workflow-add-comment"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add Comment"); }, 5s));
    // Text is typed before Escape so that there is something that could be sent by mistake; the
    // check on the comment path below covers both this and the blank one.
    typeInto(app, "workflow-comment-body", "Not sent");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Add Comment"); }, 5s)) << "Escape did not close the dialog";
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("/api/workflows/instances/56/comment/").empty());
    darkAndCompact(app, "rights");

    // The route for 57 answers 404 with a "detail", and the page must show that sentence under its
    // own heading instead of an empty instance.
    router->go("/workflows/57");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Could not load workflow"); }, 10s)) << "no failure panel";
    EXPECT_TRUE(app.shows("No such workflow."));
    app.screenshot("failed_1280");
  });
}

// The inbox and the activity log in a real window: the summary, paging by scrolling, the modes, a tile
// opening its instance; the log filtered by event and by a search sent once the typing rested, its cards
// on a compact window and an entry opening its instance.
TEST_F(AppWindowTest, TheWorkflowInboxAndActivityLogInARealWindow) {
  run(testsupport::storedBusinessSession(workflowRights()), [](AppWindow& app, AccountServer& server) {
    // Makes "count" rows numbered from "first", and the prefix decides their kind: "open" rows
    // have an order number, "late" ones are overdue, "done" ones completed. For example
    // page("open", 21, 5) gives open21 to open25 with PO-2026-1021 to PO-2026-1025. Rows of the
    // other kinds have no object_repr, so they show as "Workflow #late1" and the like.
    const auto page = [](const std::string& prefix, int first, int count) {
      json rows = json::array();
      for (int i = first; i < first + count; ++i) {
        rows.push_back({{"id", prefix + std::to_string(i)}, {"object_repr", prefix == "open" ? "PO-2026-" + std::to_string(1000 + i) : ""},
                        {"definition_name", "Purchase approval"}, {"current_state_name", "Pending approval"},
                        {"current_state_color", i % 2 ? "#F59E0B" : "green"}, {"priority", i % 3 ? "normal" : "high"},
                        {"assigned_to_email", "bo@shop.test"}, {"is_overdue", prefix == "late"}, {"is_completed", prefix == "done"}});
      }
      // The count is a fixed 999 whatever the rows, and there is no "next", so neither tells where
      // a list ends; only the rows themselves do.
      return json{{"count", 999}, {"results", rows}};
    };
    // The counts are given per state and have to be added up by the page: 20 + 5 = 25 for the
    // purchase approvals and 3 for the transfers. The keys of by_workflow_type also name the
    // tiles, as in "workflow-summary-stock_transfer".
    server.route("GET", "/api/workflows/instances/summary/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"overdue_count", 2}, {"open_count", 25},
                                        {"by_workflow_type", {{"purchase_order", {{"name", "Purchase approval"}, {"states", {{{"count", 20}}, {{"count", 5}}}}}},
                                                              {"stock_transfer", {{"name", "Transfer approval"}, {"states", {{{"count", 3}}}}}}}}}};
    });
    server.answer("/api/workflows/definitions/", json::array({{{"id", 1}, {"name", "Purchase approval"}, {"workflow_type", "purchase_order"}},
                                                             {{"id", 2}, {"name", "Transfer approval"}, {"workflow_type", "stock_transfer"}}}));
    server.route("GET", "/api/workflows/instances/", [page](const httplib::Request& req) {
      // Each request to this list has to carry a page number, because stoi throws when the
      // parameter is absent or is not a number.
      const int number = std::stoi(req.get_param_value("page"));
      if (req.get_param_value("completed") == "true") return std::pair<int, json>{200, page("done", 1, 2)};
      // Pages hold 20 rows, and the open list has 25. Page 1 starts at (1 - 1) * 20 + 1 = 1 and
      // has 20 rows, page 2 starts at 21 and has the last 5, and any later page is empty.
      return std::pair<int, json>{200, page("open", (number - 1) * 20 + 1, number == 1 ? 20 : number == 2 ? 5 : 0)};
    });
    server.route("GET", "/api/workflows/instances/overdue/", [page](const httplib::Request&) {
      return std::pair<int, json>{200, page("late", 1, 2)};
    });
    server.route("GET", "/api/workflows/instances/open1/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"id", "open1"}, {"object_repr", "PO-2026-1001"}, {"definition_name", "Purchase approval"},
                                        {"current_state_name", "Pending approval"}, {"available_transitions", json::array()}}};
    });
    server.route("GET", "/api/workflows/logs/", [](const httplib::Request& req) {
      json rows = json::array();
      const std::string event = req.get_param_value("event_type");
      const std::string search = req.get_param_value("search");
      // Three rows with different gaps. The first has nearly everything; the second has no
      // instance, workflow name, performer or label, so the page must make do with the type and
      // the resource id; the third brings labels of its own, which are to be shown in place of the
      // raw names.
      const std::vector<json> all{
          {{"id", 1}, {"workflow_instance_id", "open3"}, {"workflow_name", "Purchase approval"}, {"workflow_type", "purchase_order"},
           {"action_type", "transition"}, {"transition_name", "Approve"}, {"performed_by_name", "Ann Moyo"},
           {"state_change", "Pending approval -> Approved"}, {"resource_model_label", "Purchase order"},
           {"resource_reference", "PO-2026-1003"}, {"priority", "high"}, {"created_at", "2026-12-01T09:05:00Z"}, {"comment", " Prices agreed "}},
          {{"id", 2}, {"workflow_instance_id", ""}, {"workflow_type", "stock_transfer"}, {"action_type", "auto_approval"},
           {"resource_id", "77"}, {"created_at", "2026-12-02T10:00:00Z"}},
          {{"id", 3}, {"workflow_instance_id", "open4"}, {"workflow_name", "Purchase approval"}, {"action_type", "delegation"},
           {"action_label", "Delegated to Cy"}, {"performed_by_email", "bo@shop.test"}, {"resource_label", "Tea order"}},
      };
      for (const auto& row : all) {
        // Every row above must keep an action_type: the row is const here, and reading an absent
        // key of a const JSON object with [] is undefined behaviour, not a null.
        if (!event.empty() && row["action_type"] != event) continue;
        // The search runs over the row's whole JSON text, keys included, and minds the case. "Tea"
        // is found in the third row only, through "Tea order".
        if (!search.empty() && row.dump().find(search) == std::string::npos) continue;
        rows.push_back(row);
      }
      return std::pair<int, json>{200, {{"count", rows.size()}, {"results", rows}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/workflows");
    // The list and the summary come from separate requests and may arrive in either order, so the
    // wait is for one thing from each.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("PO-2026-1001") && app.shows(find::key("workflow-summary-stock_transfer")); }, 10s))
        << "no inbox";
    EXPECT_TRUE(app.shows("Workflow Inbox"));
    EXPECT_TRUE(app.shows("25")) << "the purchase approvals' count";
    // The tile's line for row 1: 1 % 3 is not 0, so its priority is "normal", shown as "Normal",
    // and the email is the one every row is assigned to.
    EXPECT_TRUE(app.shows("Purchase approval - Pending approval - Normal - Assigned bo@shop.test"));
    app.screenshot("inbox_1280");
    darkAndCompact(app, "inbox");

    // Scrolling to the end asks for page 2 once.
    const auto scrollInbox = [&](bool toEnd) {
      // The scroll is looked up again on every call, since the list may have been rebuilt when
      // rows arrived. If none is found nothing moves, and the wait for the last row reports the
      // failure.
      const auto scrolls = app.all(find::type<ui::Scroll>().inside(find::key("workflow-inbox-list")));
      if (auto* scroll = scrolls.empty() ? nullptr : dynamic_cast<ui::ScrollElement*>(scrolls.front())) {
        scroll->scrollTo({0, toEnd ? scroll->maxOffset().y : 0});
      }
    };
    // Going to the end several times, 150 ms apart, matters twice over: the end moves down once
    // page 2 adds its rows, and repeated arrivals at the end are what might ask for the same page
    // again.
    for (int i = 0; i < 6; ++i) {
      scrollInbox(true);
      app.spinFor(150ms);
    }
    // Row 25 is the last one of page 2, numbered 1000 + 25, so seeing it means the whole list was
    // loaded and can be reached by scrolling.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("PO-2026-1025"); }, 10s)) << "the second page never came";
    app.settle(server);
    int secondPages = 0;
    // The count of "page" is tested first because find would give the end iterator without it,
    // which must not be read. The comparison adds 0 or 1 for each request, so other pages do not
    // count.
    for (const auto& request : server.requestsTo("/api/workflows/instances/")) secondPages += request.params.count("page") && request.params.find("page")->second == "2";
    EXPECT_EQ(secondPages, 1);
    app.screenshot("inbox_paged");
    // Back to the top, where the first row can be seen and pressed again later. The scroll may
    // take a while to come to rest, so that is awaited before the next click.
    scrollInbox(false);
    ASSERT_TRUE(app.settle()) << "the inbox never came to rest at its top";

    // Modes do not mix lists.
    app.click(find::text("Overdue").inside(find::key("workflow-modes")));
    // Waits for a row only the overdue route gives, then checks that a row of the open list is
    // gone: lists of two modes must replace each other, not be joined.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Workflow #late1"); }, 10s)) << "no overdue list";
    EXPECT_FALSE(app.shows("PO-2026-1001"));
    app.screenshot("inbox_overdue");
    app.click(find::text("Done").inside(find::key("workflow-modes")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Workflow #done1") && app.shows("Completed"); }, 10s)) << "no done list";
    EXPECT_FALSE(app.shows("Workflow #late1"));
    app.click(find::text("Open").inside(find::key("workflow-modes")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("PO-2026-1001"); }, 10s));
    app.click(find::text("PO-2026-1001"));
    // The location ends in the row's own id, "open1", not in the order number that was pressed.
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/workflows/open1"; }, 5s)) << router->location();

    // The activity log: a table on a wide window.
    router->go("/workflows/audit");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Approve") && app.shows("Auto approval"); }, 10s)) << "no activity log";
    // These texts come from the gaps in the rows: nobody named as performer reads "System
    // automation", a bare resource_id reads "ID 77", and a missing workflow_name is made from the
    // type, so "stock_transfer" becomes "Stock Transfer".
    for (const char* text : {"Workflow Activity Log", "System automation", "ID 77", "Purchase order \u2022 #PO-2026-1003",
                             "Stock Transfer", "Pending approval -> Approved", "Tea order"}) {
      EXPECT_TRUE(app.shows(text)) << text;
    }
    app.screenshot("audit_1280");
    app.click(find::key("workflow-audit-event").first());
    // No row of the log contains "Escalation", so the word can only come from the opened list of
    // events, which shows that the choice can be made now.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Escalation"); }, 5s));
    app.click(find::text("Delegation").last());
    // Both halves are needed: the second row must go and the third must stay. An empty table, as
    // while loading, would meet the first half alone.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Auto approval") && app.shows("Delegated to Cy"); }, 10s)) << "not filtered by event";
    app.click(find::key("workflow-audit-clear"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Auto approval"); }, 10s));

    // Counts the requests that carry a "search" at all, whatever its value. The reads made before,
    // by event or unfiltered, must therefore leave the parameter out rather than send it empty.
    const auto searches = [&] {
      int count = 0;
      for (const auto& request : server.requestsTo("/api/workflows/logs/")) count += request.params.count("search") > 0;
      return count;
    };
    typeInto(app, "workflow-audit-search", "Tea");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Auto approval") && app.shows("Tea order"); }, 10s)) << "not searched";
    // "Tea" is three keystrokes, and a search for each would give three requests. Settling first
    // lets any late one arrive before the count is compared with 1.
    app.settle(server);
    EXPECT_EQ(searches(), 1) << "every keystroke searched";
    app.screenshot("audit_searched");
    darkAndCompact(app, "audit_searched");
    app.click(find::key("workflow-audit-clear"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Auto approval"); }, 10s));
    app.resize(420, 820);
    // The cards are keyed by the log's own id, here 1, and replace the table at this width; the
    // table is awaited again once the window is wide.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workflow-audit-card-1")); }, 5s)) << "no cards on a compact window";
    EXPECT_TRUE(app.shows("Prices agreed"));
    app.screenshot("audit_cards_compact");
    app.resize(1280, 720);
    // The table's last column, scrolled sideways into view.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workflow-audit-table-card")); }, 5s));
    // The card may hold more than one scroll. Only one with room to the side, a maxOffset().x
    // above 0, is moved, and it goes to its far end, where the button that opens the entry's
    // instance is.
    for (ui::Element* element : app.all(find::type<ui::Scroll>().inside(find::key("workflow-audit-table-card")))) {
      if (auto* scroll = dynamic_cast<ui::ScrollElement*>(element); scroll && scroll->maxOffset().x > 0) {
        scroll->scrollTo({scroll->maxOffset().x, 0});
      }
    }
    app.screenshot("audit_scrolled_sideways");  // drawn once the scroll has come to rest
    app.click(find::key("workflow-audit-open-1"));
    // Log 1 belongs to the instance "open3": the entry must open its workflow_instance_id, not the
    // instance with the log's own number.
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/workflows/open3"; }, 5s)) << router->location();
  });
}

// A comment whose answer is lost: its dialog says it may have been recorded, keeps the comment, and the page
// reads the instance again behind it, so the comment the server holds shows; the same comment added again goes
// under the same key and the server holds one. The page dark and at a compact width.
TEST_F(AppWindowTest, AWorkflowCommentWhoseAnswerIsLostIsAddedOnce) {
  run(testsupport::storedBusinessSession(workflowRights()), [](AppWindow& app, AccountServer& server) {
    // The one memory of the server in this case: both POST handlers below put requests into it,
    // and the GET shows the comment as soon as it holds a record. Shared by pointer, so that it
    // outlives the lambda for as long as a handler needs it.
    auto records = std::make_shared<KeyedRecords>();
    server.route("GET", "/api/workflows/instances/57/", [records](const httplib::Request&) {
      json comments = json::array();
      if (records->count() > 0) {
        // The comment returned is fixed and not taken from the request, so its body must stay the
        // same as the text typed below or the wait for it on the page would prove nothing.
        comments.push_back({{"id", 1}, {"body", "Prices checked with the supplier"}, {"is_internal", false},
                            {"author_email", "ann@shop.test"}, {"author_name", "Ann Banda"}, {"created_at", "2026-03-04T09:00:00Z"}});
      }
      return std::pair<int, json>{
          200, {{"id", "57"}, {"object_repr", "PO-2026-0009"}, {"definition_name", "Purchase approval"},
                {"current_state_name", "Pending approval"}, {"current_step_name", "Manager review"}, {"is_completed", false},
                {"available_transitions", json::array()}, {"comments", comments}, {"logs", json::array()}}};
    });
    const std::string path = "/api/workflows/instances/57/comment/";
    // Two handlers for one path: while answers are lost the first one records the comment and the
    // app hears nothing; the second serves the repeat, once keepAnswers has ended the loss.
    server.loseAnswers("POST", path, [records](const httplib::Request& req) { records->take(req); });
    server.route("POST", path, [records](const httplib::Request& req) {
      records->take(req);
      return std::pair<int, json>{201, {{"id", 1}, {"body", "Prices checked with the supplier"}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/workflows/57");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workflow-add-comment")); }, 10s)) << "no instance page";
    auto comment = [&] {
      app.click(find::key("workflow-add-comment"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add Comment"); }, 5s)) << "no comment dialog";
      typeInto(app, "workflow-comment-body", "Prices checked with the supplier");
      app.click(find::key("workflow-comment-add"));
    };
    // An ASSERT inside a lambda or a helper leaves only that function. This wrapper stops the case
    // too, instead of letting it go on with no dialog open.
    ASSERT_NO_FATAL_FAILURE(comment());
    app.waitUntil([&] { return app.shows(find::text("It may have been recorded - check the list before trying again")
                                               .inside(find::key("workflow-comment-failure"))); },
                  "the dialog to say the comment may have been recorded");
    // Looked for inside the page's list of comments, because the same words also stand in the open
    // dialog's field and would be found there whether or not the page had read the instance again.
    app.waitUntil([&] { return app.shows(find::text("Prices checked with the supplier").inside(find::key("workflow-comments"))); },
                  "the page to show the comment the server holds");
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "workflow-comment-body"), "Prices checked with the supplier") << "the comment went with the lost answer";
    app.screenshot("comment_answer_lost");
    // Kept from before the repeat, so the key of the first request can be compared with that of
    // the second.
    const auto first = server.requestsTo("POST", path);
    ASSERT_EQ(first.size(), 1u);

    server.keepAnswers("POST", path);
    // Pressed again without touching the text. The same comment is the same request to the user,
    // so it has to go under the key it had before.
    app.click(find::key("workflow-comment-add"));
    app.waitUntil([&] { return server.requestsTo("POST", path).size() == 2; }, "the comment to be sent again");
    app.waitUntil([&] { return !app.shows("Add Comment"); }, "the dialog to close once the comment is known");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", path).back().header("X-Idempotency-Key"), first.front().header("X-Idempotency-Key"))
        << "the same comment went under another key";
    // The server received the comment twice but must hold it once, which works only because both
    // requests carried the same key.
    EXPECT_EQ(records->count(), 1u) << "the server holds the comment twice";
    darkAndCompact(app, "workflow_instance");
  });
}

// "/settings/workflows" at 1280 by 720 listing "Purchase approval", with the group "Manager" to assign to.
void openWorkflowSettings(AppWindow& app, AccountServer& server) {
  // All three answers are set before the page is opened. The ASSERTs below end only this function,
  // so a case has to call it within ASSERT_NO_FATAL_FAILURE to stop when the page never came.
  server.answer("/api/workflows/definitions/", json::array({{{"id", 1}, {"name", "Purchase approval"},
                                                              {"workflow_type", "purchase_order"}, {"is_active", true}}}));
  server.answer("/api/workflows/instances/summary/", {{"open_count", 0}, {"by_workflow_type", json::object()}});
  server.answer("/api/workflows/definitions/assignment-options/", {{"groups", json::array({{{"id", 1}, {"name", "Manager"}}})}});
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/settings/workflows");
  ASSERT_TRUE(app.waitFor("Purchase approval")) << "the definitions never showed";
}

// A workflow created from "/settings/workflows" as the business owner: the dialog left with Escape sends
// nothing; filled in (a name, a transition, a group) and light, dark and compact; a create the server refuses
// keeps the dialog with its entries and says why; one whose answer is lost keeps them too, says it may have
// been recorded and reads the definitions again, and the same workflow created again goes under the first key.
TEST_F(AppWindowTest, AWorkflowCreatedWhoseAnswerIsLostIsCreatedOnce) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openWorkflowSettings(app, server));
    // Asks for POST alone, because the definitions are read from the same path with GET and those
    // reads must not count as creates.
    const auto creates = [&] { return server.requestsTo("POST", "/api/workflows/definitions/").size(); };
    const auto open = [&] {
      app.click(find::key("workflow-new").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Workflow"); }, 10s)) << "the create dialog never opened";
    };
    const auto typeIn = [&](const std::string& label, const std::string& text) {
      app.click(find::hint(label).first());
      app.type(text);
    };

    open();
    typeIn("Name", "Spend sign-off");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Create Workflow"); }, 5s)) << "Escape left the dialog open";
    app.settle(server);
    EXPECT_EQ(creates(), 0u) << "Escape sent a workflow";

    open();
    typeIn("Name", "Spend sign-off");
    typeIn("Transition name", " now");
    // The group may lie below the visible part of the dialog, and a click needs it on the screen,
    // so it is scrolled into view first.
    app.reveal(find::text("Manager").first());
    app.click(find::text("Manager").first());
    app.settle();
    darkAndCompact(app, "create_dialog");

    // Only POST is refused; the definitions can still be read from the same path, so the page
    // behind the dialog stays as it was.
    server.route("POST", "/api/workflows/definitions/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "A workflow with this name already exists."}}};
    });
    app.reveal(find::key("workflow-create-submit").first());
    app.click(find::key("workflow-create-submit").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("already exists")); }, 10s))
        << "the refusal is not said";
    app.settle(server);
    app.screenshot("create_refused");
    EXPECT_TRUE(app.shows("Create Workflow")) << "the refused create's dialog went";
    const auto errors = app.all(find::key("workflow-create-error"));
    ASSERT_EQ(errors.size(), 1u) << "the refusal is not said in the dialog";
    // Being in the tree is not enough for the user to read it: the middle of the one error must
    // also be reachable at its place in the window, with nothing lying over it.
    EXPECT_TRUE(app.reaches(*errors.front(), errors.front()->globalRect().center())) << "the refusal is covered";
    EXPECT_EQ(fieldText(app, "Name"), "Spend sign-off");

    // The shared helper runs the lost answer and the repeat, and calls these functions at its own
    // moments: "press" sends the form, "entries" reads both fields as one string, "closed" tells
    // whether the dialog went. They capture by reference, which holds because the helper is done
    // with them before the lambda's locals end.
    loseACreate(app, server,
                {.stage = "workflow_create",
                 .path = "/api/workflows/definitions/",
                 .answer = {201, {{"id", 30}, {"name", "Spend sign-off"}, {"workflow_type", "custom"}, {"is_active", true}}},
                 .reloaded = "/api/workflows/definitions/",
                 .press = [&] { app.click(find::key("workflow-create-submit").first()); },
                 .entries = [&] { return fieldText(app, "Name") + "|" + fieldText(app, "Transition name"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows("Create Workflow"); },
                 .saysItInView = true},
                false);
    EXPECT_TRUE(app.waitFor("Spend sign-off created"));
  });
}

// The step editor of a workflow with three steps, by keyboard in a business that writes "1 234,50": hours
// typed the business's way, Tab reaching "Save"; while the save is on its way Escape, "Cancel" and "Save"
// again leave the editor open and send nothing more; once answered it closes and says so, one change sent.
// The editor is opened beside the list on the wide page and outlives that view when the window is made
// narrow: the outcome is said and the definitions read again all the same.
TEST_F(AppWindowTest, TheWorkflowStepEditorIsHeldWhileItsSaveIsOnItsWay) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    json steps = json::array();
    const char* names[] = {"Clerk check", "Manager review", "Finance sign-off"};
    const char* keys[] = {"check", "review", "finance"};
    json states = json::array();
    // Each turn makes a state and the step that belongs to it, tied by state_key: turn 0 gives the
    // state "check", marked initial, and the step "check_step", both with display_order 0.
    for (int i = 0; i < 3; ++i) {
      states.push_back({{"id", i + 1}, {"state_key", keys[i]}, {"name", names[i]}, {"is_initial", i == 0}, {"display_order", i}});
      steps.push_back({{"id", i + 1}, {"step_key", std::string(keys[i]) + "_step"}, {"state_key", keys[i]}, {"name", names[i]},
                       {"step_type", "approval"}, {"assignment_type", "groups"}, {"assignment_groups", json::array({"Manager"})},
                       {"display_order", i}});
    }
    // The end state has no step of its own, so the definition has four states but the editor must
    // show three steps.
    states.push_back({{"id", 4}, {"state_key", "paid"}, {"name", "Paid"}, {"is_terminal", true}, {"display_order", 3}});
    // The PATCH handler changes this definition and the GET handler reads it, possibly on
    // different threads, so both take the mutex declared below it.
    auto definition = std::make_shared<json>(json{{"id", 5}, {"name", "Spend sign-off"}, {"workflow_type", "expense_claim"},
                                                  {"is_active", true}, {"states", states}, {"steps", steps}});
    auto lock = std::make_shared<std::mutex>();
    server.route("GET", "/api/workflows/definitions/", [definition, lock](const httplib::Request&) {
      std::lock_guard guard(*lock);
      return std::pair<int, json>{200, json::array({*definition})};
    });
    server.answer("/api/workflows/instances/summary/", {{"open_count", 0}, {"by_workflow_type", json::object()}});
    server.answer("/api/workflows/definitions/assignment-options/",
                  {{"groups", json::array({{{"id", 1}, {"name", "Manager"}}, {{"id", 2}, {"name", "Finance"}}})}});
    auto held = std::make_shared<testsupport::HeldAnswers>();
    // Being a local, it is destroyed on every way out of the lambda, a failed ASSERT included,
    // while the PATCH handler may still be waiting in waitWhileHeld.
    testsupport::ReleasedAtTheEnd release{*held};
    const std::string path = "/api/workflows/definitions/5/";
    server.route("PATCH", path, [definition, lock, held](const httplib::Request& request) {
      // The wait comes before the lock. Holding the mutex while waiting would also block every
      // read of the definitions until the save was let go.
      held->waitWhileHeld();
      std::lock_guard guard(*lock);
      // Merges the body's top-level keys into the definition: "steps" is replaced as a whole, and
      // keys the editor did not send keep their values. Later reads then show what was saved.
      definition->update(json::parse(request.body));
      return std::pair<int, json>{200, *definition};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/settings/workflows");
    ASSERT_TRUE(app.waitFor("Spend sign-off")) << "the definitions never showed";
    // Beside the list on a wide editor, else on the definition's own page.
    if (!app.spinUntil([&] { return app.shows(find::key("workflow-edit")); }, 2s)) app.click(find::key("workflow-card-5").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workflow-edit")); }, 10s)) << "no definition view";
    app.click(find::key("workflow-edit").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Workflow"); }, 10s)) << "the step editor never opened";
    for (const char* key : keys) EXPECT_TRUE(app.shows(find::key(std::string("workflow-step-") + key + "_step"))) << key;

    // One such field for each step, so first() and at(1) below belong to the first and the second
    // step. The third is left empty to see how no value is sent.
    ASSERT_EQ(app.all(find::hint("Escalate after hours")).size(), 3u);
    app.reveal(find::hint("Escalate after hours").first());
    app.click(find::hint("Escalate after hours").first());
    app.type("12");
    app.reveal(find::hint("Escalate after hours").at(1));
    app.click(find::hint("Escalate after hours").at(1));
    // The blank is the thousands separator of this business, so the text has to be read as 1234,
    // not as 1 and not as an error.
    app.type("1 234");
    app.settle();
    app.screenshot("step_editor_filled");
    darkAndCompact(app, "step_editor");
    ASSERT_TRUE(app.shows("Edit Workflow")) << "the editor went with the resize";
    // At the compact width a step's name and its "Escalate to" take the step's whole width, as "Assign to"
    // does: at half of it the name showed scrolled to its end and the drop-down's choice was cut short.
    app.resize(420, 820);
    app.settle();
    // Measures the first element found, which is the first step's, as the steps share these keys.
    // The finder must match something, since front() on an empty list is undefined.
    auto widthOf = [&](const auto& finder) { return app.all(finder).front()->globalRect().width; };
    const double stepWidth = widthOf(find::key("step-assign"));
    EXPECT_DOUBLE_EQ(widthOf(find::key("step-escalate")), stepWidth) << "\"Escalate to\" is squeezed at 420";
    EXPECT_DOUBLE_EQ(widthOf(find::key("step-type")), stepWidth) << "\"Step type\" is squeezed at 420";
    // A tenth less is allowed for the text field than for the drop-downs. In a step 400 wide, 360
    // still passes, while a field squeezed to half, 200, does not.
    EXPECT_GE(widthOf(find::hint("Step name")), 0.9 * stepWidth) << "the step's name is squeezed at 420";
    app.resize(1280, 720);
    app.settle();

    // Set before Save is pressed; otherwise the answer could be back, and the editor closed,
    // before the keys that follow are tried.
    held->hold(true);
    for (int press = 0; press < 80 && !focusInside(app, "workflow-edit-submit"); ++press) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "workflow-edit-submit")) << "Tab never reached Save";
    app.press(GDK_KEY_Return);
    // The request is at the server and waits there, so the Escape, the click on Cancel and the
    // second Return below all fall while the save is under way.
    app.waitUntil([&] { return server.requestsTo("PATCH", path).size() == 1; }, "the edit to be sent");
    app.press(GDK_KEY_Escape);
    app.click(find::key("workflow-edit-cancel").first());
    app.press(GDK_KEY_Return);
    app.dispatched();
    EXPECT_TRUE(app.shows("Edit Workflow")) << "the editor closed while its save was on its way";
    app.screenshot("step_editor_saving");
    // The resize to 420 and back took away the view beside the list that opened the editor: the save's
    // outcome is said and the definitions read again all the same.
    const std::size_t reads = server.requestsTo("GET", "/api/workflows/definitions/").size();
    // The reads were counted just above, while the answer was still held, so any read beyond that
    // number was made after the save was let go.
    held->hold(false);
    app.waitUntil([&] { return app.shows("Spend sign-off saved"); }, "the editor to say the save went through");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/workflows/definitions/").size() > reads; }, "the definitions to be read again");
    app.waitUntil([&] { return !app.shows("Edit Workflow"); }, "the editor to close once saved");
    app.settle(server);
    const auto sent = server.requestsTo("PATCH", path);
    ASSERT_EQ(sent.size(), 1u) << "the save went more than once";
    const json body = json::parse(sent.front().body);
    ASSERT_EQ(body["steps"].size(), 3u);
    // The hours go as numbers, not as the text typed.
    EXPECT_EQ(body["steps"][0]["escalation_after_hours"], 12);
    EXPECT_EQ(body["steps"][1]["escalation_after_hours"], 1234) << "hours typed the business's way";
    // The empty field goes as an explicit null. The body is const, so reading the key with []
    // needs it to be present; a step that left it out would not count as null here.
    EXPECT_TRUE(body["steps"][2]["escalation_after_hours"].is_null());
    // A list the case never touched has to go back as it came, since the steps sent replace the
    // ones the server holds.
    EXPECT_EQ(body["steps"][1]["assignment_groups"], json::array({"Manager"}));
    app.screenshot("step_editor_saved");
  });
}

// Presses Tab, at most `presses` times, until the focus is in the text field labelled `label`.
bool tabIntoField(AppWindow& app, const std::string& label, int presses) {
  // The focus is tested before each press, so no Tab is spent when the field already has it. The
  // final test tells a field reached with the very last press from one never reached.
  for (int step = 0; step < presses && !focusInsideOf(app, find::hint(label)); ++step) app.press(GDK_KEY_Tab);
  return focusInsideOf(app, find::hint(label));
}

// The create dialog at "/settings/workflows" by keyboard: Enter in "Name" before a group is chosen sends
// nothing and says what is missing; with "Manager" ticked, Enter in "Name" creates ONE workflow; its answer
// lost, the dialog stays with the entries and Enter again goes under the same key, and the server holds one.
TEST_F(AppWindowTest, AWorkflowCreatedWithEnterIsCreatedOnceAcrossALostAnswer) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openWorkflowSettings(app, server));
    app.click(find::key("workflow-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Workflow"); }, 10s)) << "the create dialog never opened";
    ASSERT_TRUE(tabIntoField(app, "Name", 20)) << "Tab never reached the name";
    app.type("Spend sign-off");
    app.press(GDK_KEY_Return);
    // Waiting for the message shows that Enter was handled; only then does it mean anything that
    // no POST was sent.
    app.waitUntil([&] { return app.shows("Select at least one assignment target"); }, "the dialog to say what is missing");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", "/api/workflows/definitions/").empty()) << "Enter sent a workflow not ready";

    app.reveal(find::text("Manager").first());
    app.click(find::text("Manager").first());
    app.settle();
    loseACreate(app, server,
                {.stage = "workflow_by_enter",
                 .path = "/api/workflows/definitions/",
                 .answer = {201, {{"id", 30}, {"name", "Spend sign-off"}, {"workflow_type", "custom"}, {"is_active", true}}},
                 .reloaded = "/api/workflows/definitions/",
                 .press = [&] {
                   // The focus may be elsewhere when this is called, on the ticked group for
                   // instance, and Enter must be pressed in the name. So the field is looked for
                   // again at each press, starting from wherever the focus is.
                   ASSERT_TRUE(tabIntoField(app, "Name", 30)) << "Tab never reached the name";
                   app.press(GDK_KEY_Return);
                 },
                 .entries = [&] { return fieldText(app, "Name"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows("Create Workflow"); }},
                false);
    EXPECT_TRUE(app.waitFor("Spend sign-off created"));
  });
}

}  // namespace
// The workflow inbox of acme, switched away from to shop from inside it and signed out of inside shop: each
// business lists its own instances only.
TEST_F(AppWindowTest, TheWorkflowInboxOfABusinessLeftOrSignedOutOfNeverShowsInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_workflow", "approve_workflow"});
    server.route("GET", "/api/workflows/instances/", [](const httplib::Request& request) {
      // One route serves both businesses and tells them apart by the tenant header alone: "acme"
      // gets PO-ACME-1, any other value PO-SHOP-1. A list kept from the business left, or read
      // under the wrong header, is thus seen by its order number.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json instance{{"id", acme ? "a1" : "s1"}, {"object_repr", acme ? "PO-ACME-1" : "PO-SHOP-1"},
                          {"definition_name", "Purchase approval"}, {"current_state_name", "Pending approval"}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({instance})}}};
    });
    server.answer("/api/workflows/instances/summary/", {{"open_count", 1}, {"by_workflow_type", json::object()}});
    // The first number is the one to be seen in acme and the second the one in shop; they have to
    // match the texts the route above gives.
    switchAwayAndSignOut(app, server, "/workflows", "inbox", "PO-ACME-1", "PO-SHOP-1");
  });
}

// A rejection taken from the inbox by keyboard only: the tile opens the instance, Tab reaches "Reject",
// Escape from its reason sends nothing; the reason sent and answered with a 5xx says in its dialog that the
// decision may have been recorded, keeps the reason and reads the instance again; sent again it goes under the
// same key, and a refusal because another user decided meanwhile says the server's reason, the reason kept.
TEST_F(AppWindowTest, ARejectionWithAReasonFromTheInboxGoesUnderOneKey) {
  run(testsupport::storedBusinessSession(workflowRights()), [](AppWindow& app, AccountServer& server) {
    // The server never changes this instance, whichever way the rejection is answered. The buttons
    // are keyed by position in available_transitions, counted from 0, so "reject" is
    // "workflow-transition-1" although its id is 4.
    const json instance{{"id", "58"}, {"object_repr", "PO-2026-0058"}, {"definition_name", "Purchase approval"},
                        {"current_state_name", "Pending approval"}, {"current_step_name", "Manager review"}, {"current_step", 4},
                        {"is_completed", false},
                        {"available_transitions", json::array({{{"id", 3}, {"name", "approve"}, {"requires_comment", false}},
                                                               {{"id", 4}, {"name", "reject"}, {"requires_comment", true}}})},
                        {"comments", json::array()}, {"logs", json::array()}};
    server.route("GET", "/api/workflows/instances/", [instance](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({instance})}}};
    });
    server.answer("/api/workflows/instances/summary/", {{"open_count", 1}, {"by_workflow_type", json::object()}});
    server.route("GET", "/api/workflows/instances/58/", [instance](const httplib::Request&) { return std::pair<int, json>{200, instance}; });
    const std::string path = "/api/workflows/instances/58/transition/";
    auto answers = std::make_shared<std::atomic<int>>(0);
    server.route("POST", path, [answers](const httplib::Request&) {
      // fetch_add returns the value from before the increase: the first request sees 0 and gets
      // the 502, each later one sees 1 or more and gets the refusal.
      if (answers->fetch_add(1) == 0) return std::pair<int, json>{502, {{"detail", "Bad gateway."}}};
      return std::pair<int, json>{400, {{"detail", "This workflow was already approved by bo@shop.test."}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/workflows");
    ASSERT_TRUE(app.waitFor("PO-2026-0058")) << "no inbox";
    app.click(find::text("PO-2026-0058"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workflow-transition-1")); }, 10s)) << "no instance page";
    const auto tabTo = [&](const std::string& key) {
      for (int step = 0; step < 40 && !focusInside(app, key); ++step) app.press(GDK_KEY_Tab);
      ASSERT_TRUE(focusInside(app, key)) << "Tab never reached " << key;
    };
    const auto reject = [&] {
      // The check inside this helper guards only the helper, so the calls to it below are wrapped
      // again to stop the case as well.
      ASSERT_NO_FATAL_FAILURE(tabTo("workflow-transition-1"));
      app.press(GDK_KEY_Return);
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Comment required"); }, 5s)) << "no reason dialog";
      // Typed without a click or a Tab, so the dialog has to put the focus into the reason's field
      // when it opens.
      app.type("Prices too high");
    };

    ASSERT_NO_FATAL_FAILURE(reject());
    app.screenshot("reject_reason");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Comment required"); }, 5s)) << "Escape left the reason open";
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", path).empty()) << "Escape sent the rejection";

    // Counted after the Escape part has settled, so that growth from here on comes from the
    // rejection that is really sent.
    const std::size_t reads = server.requestsTo("GET", "/api/workflows/instances/58/").size();
    ASSERT_NO_FATAL_FAILURE(reject());
    ASSERT_NO_FATAL_FAILURE(tabTo("workflow-transition-continue"));
    app.press(GDK_KEY_Return);
    // A 502 does not tell whether the decision was taken, so it must be reported like a lost
    // answer and not as a failure, and the instance read again to find out.
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the page to say the rejection may have been recorded");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/workflows/instances/58/").size() > reads; }, "the instance to be read again");
    app.settle(server);
    app.screenshot("reject_server_error");
    EXPECT_FALSE(app.shows(find::textContaining("Could not complete")));
    // The reason stays in its dialog until the outcome is known; sent again, it is the same decision.
    EXPECT_TRUE(app.shows(find::text("It may have been recorded - check the list before trying again")
                              .inside(find::key("workflow-transition-failure"))));
    EXPECT_EQ(keyedFieldText(app, "workflow-transition-comment"), "Prices too high") << "the reason went with the 5xx";

    // Only the button is pressed again and the reason is left as it stands, which is why the
    // second request must carry the first one's key.
    ASSERT_NO_FATAL_FAILURE(tabTo("workflow-transition-continue"));
    app.press(GDK_KEY_Return);
    // A 400 is a definite answer, so now the failure may be named: the transition's label "Reject"
    // followed by the server's "detail".
    app.waitUntil([&] { return app.shows("Could not complete Reject: This workflow was already approved by bo@shop.test."); },
                  "the page to say another user decided");
    app.settle(server);
    app.screenshot("reject_decided_meanwhile");
    const auto sent = server.requestsTo("POST", path);
    // Exactly the two presses of the button; with only two requests front() is the one answered
    // with 502 and back() the refused one.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent.front().body), (json{{"transition_name", "reject"}, {"comment", "Prices too high"}, {"metadata", json::object()}}));
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    EXPECT_EQ(sent.back().header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key"))
        << "the rejection pressed again went under another key";
    EXPECT_EQ(keyedFieldText(app, "workflow-transition-comment"), "Prices too high") << "the refusal lost the reason";
    darkAndCompact(app, "reject_refused");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Comment required"); }, "Escape to close the refused reason");
    app.settle(server);
    // Still the two from before: closing the refused dialog must not send the reason it holds a
    // third time.
    EXPECT_EQ(server.requestsTo("POST", path).size(), 2u) << "Escape sent the rejection";
  });
}

}  // namespace app_window
