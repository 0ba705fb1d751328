// The stock transfers screen and a transfer's details page on the headless tester, over the real session,
// local database and providers, against the loopback server: the step each status offers to a user with
// and without the transfer right, a transfer taken from draft to received with each step sent once, the
// offline dispatch that is queued once and then offers only "Receive", the offline approval refused, the
// device-side filters, and the details page with its workflow card in each of its four faces.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "screens/shared/widgets/workflow_object_panel.hpp"
#include "screens/warehouse/stock_transfers_screen.hpp"
#include "screens/warehouse/transfer_details_page.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// The workflow route shows only its id as text, so a test can tell from "workflow 55" both that
// the card opened the route and which instance it passed. "/home" gives the router a place to
// stand before the list is opened.
std::vector<Route> transferRoutes() {
  return {Route{.path = "/warehouse/transfers", .builder = [](const router::RouteState&) { return ui::view<StockTransfersScreen>(); }},
          Route{.path = "/workflows/:id", .builder = [](const router::RouteState& s) {
                  return ui::Text{.text = "workflow " + s.pathParameters.at("id")};
                }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

// Maps each step to the status it leads to, and doubles as the list of steps the server knows.
// Iterating it gives the keys in alphabetical order (approve, dispatch, receive, submit), so a
// test that has to run the steps in sequence spells them out itself.
const std::map<std::string, std::string> kNext{
    {"submit", "submitted"}, {"approve", "approved"}, {"dispatch", "in_transit"}, {"receive", "received"}};

// Plays the server's side from a few fields that the handlers read while the test changes them.
// The handlers run off the test's thread, which is why the test can hold one back and later let it
// go; whatever both sides touch goes through lock or is atomic.
class StockTransfersTest : public LoopbackScreenTest {
 protected:
  // The handlers are registered here, before open() starts the router, so the screen's first
  // requests already find them. The rights go straight to the base class and are what sets the two
  // derived fixtures apart.
  explicit StockTransfersTest(const std::vector<std::string>& rights) : LoopbackScreenTest(rights) {
    // Transfer n (1..6) starts in the n-th status; all move Tea from Central Store to Shop 2.
    const std::vector<std::string> statuses{"draft", "submitted", "approved", "in_transit", "received", "cancelled"};
    for (int id = 1; id <= 6; ++id) status[id] = statuses[static_cast<std::size_t>(id - 1)];
    // transferJson takes the lock itself, once for each transfer, so this handler must not hold
    // it: a std::mutex locked twice by one thread is undefined behaviour and usually hangs.
    server.get(R"(/api/warehouse/transfers/)", [this](const httplib::Request&, httplib::Response& res) {
      json results = json::array();
      for (int id = 6; id >= 1; --id) results.push_back(transferJson(id));
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    server.get(R"(/api/warehouse/transfers/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      answer(res, 200, transferJson(std::stoi(req.matches[1])));
    });
    // Moves the transfer to the step's target without looking at its present status, so the
    // sequence of steps comes from the buttons the screen offers and not from this handler. An
    // unknown action gets 404 and changes nothing.
    server.post(R"(/api/warehouse/transfers/(\d+)/(\w+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      const int id = std::stoi(req.matches[1]);
      const std::string action = req.matches[2];
      {
        std::lock_guard guard(lock);
        if (!kNext.count(action)) return answer(res, 404, {{"detail", "Not found."}});
        status[id] = kNext.at(action);
      }
      // The message becomes "Transfer submit done" for a submit, and the tests wait for that text
      // after submit and approve. For dispatch and receive they expect the app's own wording
      // instead.
      answer(res, 200, {{"message", "Transfer " + action + " done"}, {"status", kNext.at(action)}});
    });
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      const json central{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}};
      const json shop{{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}};
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({central, shop})}});
    });
    // The server reports no stock at all, so the stock line that the offline dispatch test counts
    // on has to be put into the local database by that test.
    server.get(R"(/api/warehouse/stock-items/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    // Until a test sets a module list this answers 404. The details page test leaves it that way
    // and still expects the workflow card, so an unavailable list must not hide the card.
    server.get(R"(/api/tenant-config/business-modules/active/)", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      if (!activeModules) return answer(res, 404, {{"detail", "Not found."}});
      answer(res, 200, *activeModules);
    });
    server.get(R"(/api/workflows/instances/)", [this](const httplib::Request&, httplib::Response& res) {
      while (holdWorkflow) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Taken only after the wait above has ended. Held during the wait, it would block the test
      // when it tries to change workflowFace, and the hold could then never be released.
      std::lock_guard guard(lock);
      if (workflowFace == "error") return answer(res, 500, {{"detail", "boom"}});
      json results = json::array();
      // The two transitions and the overdue flag are what the card's line turns into "2 actions
      // available" and "Overdue". Any face other than "error" and "instance" falls through to an
      // empty result list.
      if (workflowFace == "instance") {
        results.push_back({{"id", "55"}, {"definition_name", "Stock approval"}, {"current_state_name", "Pending approval"},
                           {"current_state_color", "purple"}, {"is_overdue", true},
                           {"available_transitions", json::array({{{"id", 1}}, {{"id", 2}}})}});
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
  }
  // The screen is ended here and not left to the base class, whose destructor runs only after
  // lock, status and the other members of this class are gone, while the handlers still point at
  // them through this.
  ~StockTransfersTest() override { endScreen(); }

  // Builds one transfer from its current status, so a step posted earlier shows in the next reply.
  // It locks for itself and must be called without the lock held. Only transfer 5 has notes, which
  // lets the tests check the page both with and without them.
  json transferJson(int id) {
    std::lock_guard guard(lock);
    json transfer{{"id", id}, {"transfer_number", "TR-000" + std::to_string(id)}, {"source_warehouse", 1},
                  {"source_warehouse_name", "Central Store"}, {"destination_warehouse", 2},
                  {"destination_warehouse_name", "Shop 2"}, {"status", status[id]}, {"created_at", "2026-12-05T09:30:00"},
                  {"notes", id == 5 ? "Shelf B" : ""},
                  {"items", json::array({{{"id", 10 * id}, {"transfer", id}, {"product", 7}, {"product_name", "Tea"}, {"quantity_requested", 24},
                                          {"source_unit_code", "BOX"}, {"destination_unit_code", "PCS"},
                                          {"source_unit_quantity", 2}, {"destination_unit_quantity", 24}}})}};
    // Only a transfer that has left the source carries a dispatch time and quantity; a cancelled
    // one has neither. The 7.25 differs from the requested 24 on purpose of the check: a page
    // showing the requested figure as dispatched would fail.
    if (status[id] == "in_transit" || status[id] == "received") {
      transfer["dispatched_at"] = "2026-12-06T10:15:00";
      transfer["items"][0]["quantity_dispatched"] = 7.25;
    }
    if (status[id] == "received") transfer["received_at"] = "2026-12-07T16:45:00";
    return transfer;
  }

  // Waits for the total and for transfer 1, the last entry in the server's reply, so that tests
  // can look for rows at once. A failed ASSERT in this helper returns from the helper only; the
  // calling test carries on.
  void open() {
    startRouter(transferRoutes(), "/home");
    appRouter->go("/warehouse/transfers");
    ASSERT_TRUE(waitFor(find::text("6 transfers"))) << shownTexts();
    ASSERT_TRUE(waitFor(find::key("transfer-view-1")));
  }
  // Needs a step that asks for confirmation. It returns about 50 ms after the confirming tap,
  // which does not mean the step is finished, so callers wait for the message or the button they
  // expect next.
  void tapAndConfirm(const std::string& key) {
    ASSERT_TRUE(waitFor(find::key(key))) << key << "\n" << shownTexts();
    tester.tap(find::key(key));
    ASSERT_TRUE(waitFor(find::key("confirm-ok"))) << shownTexts();
    tester.tap(find::key("confirm-ok"));
    pumpFor(std::chrono::milliseconds(50));
  }
  std::vector<json> queuedWrites() { return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }

  // Guards status, workflowFace and activeModules, which the handlers read on the server's side.
  // holdWorkflow is atomic instead, because its handler polls it without the lock.
  std::mutex lock;
  std::map<int, std::string> status;
  std::atomic<bool> holdWorkflow = false;
  // One of "empty", "error" or "instance". It is read when the reply is built, not when the
  // request arrives, so a held request answers with the face set last.
  std::string workflowFace = "empty";
  // Empty means that the module list is answered with 404, which is different from a list holding
  // no modules.
  std::optional<json> activeModules;
};

// This is the right that makes the steps appear; the viewer below is given only the viewing right
// and the same server data.
class TransferClerk : public StockTransfersTest {
 protected:
  TransferClerk() : StockTransfersTest({"warehouse.add_stocktransfer"}) {}
};
class TransferViewer : public StockTransfersTest {
 protected:
  TransferViewer() : StockTransfersTest({"warehouse.view_stocktransfer"}) {}
};

// Each status offers its one step to a user with the transfer right, none after receipt or cancelling;
// a user without the right sees every transfer and no step.
TEST_F(TransferClerk, EachStatusOffersItsOneStep) {
  open();
  // Transfers 5 and 6, received and cancelled, are left out, so every step is expected to be
  // missing for them. Of the 24 pairs of transfer and step, just these four may have a button.
  const std::map<int, std::string> offered{{1, "submit"}, {2, "approve"}, {3, "dispatch"}, {4, "receive"}};
  for (int id = 1; id <= 6; ++id) {
    for (const auto& [action, next] : kNext) {
      // The count comes first because at() would throw for transfers 5 and 6.
      const bool expected = offered.count(id) && offered.at(id) == action;
      EXPECT_EQ(tester.exists(find::key("transfer-" + action + "-" + std::to_string(id))), expected) << id << " " << action;
    }
    EXPECT_TRUE(tester.exists(find::key("transfer-view-" + std::to_string(id)))) << id;
  }
  EXPECT_TRUE(tester.exists(find::text("In Transit")));
  EXPECT_TRUE(tester.exists(find::text("5 Dec 2026")));
}

// Looks for the same 24 buttons as the clerk's test, so a missing button here comes down to the
// right and not to the data.
TEST_F(TransferViewer, WithoutTheTransferRightNoStepIsOffered) {
  open();
  for (int id = 1; id <= 6; ++id) {
    for (const auto& [action, next] : kNext) {
      EXPECT_FALSE(tester.exists(find::key("transfer-" + action + "-" + std::to_string(id)))) << id << " " << action;
    }
  }
  // Shows that the rows are really there; on an empty list the checks above would pass without
  // proving anything.
  EXPECT_TRUE(tester.exists(find::key("transfer-view-6")));
}

// Draft to received against the server: each step is sent once, with the signed-in user as approver and
// receiver, and the row then offers the next step.
TEST_F(TransferClerk, ADraftIsTakenToReceivedWithEachStepSentOnce) {
  open();
  for (const std::string action : {"submit", "approve", "dispatch", "receive"}) {
    SCOPED_TRACE(action);
    tapAndConfirm("transfer-" + action + "-1");
    const std::string shown = action == "dispatch"  ? "Items dispatched"
                              : action == "receive" ? "Transfer received"
                                                    : "Transfer " + action + " done";
    ASSERT_TRUE(waitFor(find::text(shown))) << shownTexts();
    // The button must go before the next round begins. This shows that the row has taken up the
    // new status and that the same step cannot be tapped again.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("transfer-" + action + "-1")); })) << "still offered after it ran";
  }
  for (const std::string action : {"submit", "approve", "dispatch", "receive"}) {
    const auto sent = server.requestsTo("/api/warehouse/transfers/1/" + action + "/");
    ASSERT_EQ(sent.size(), 1u) << action;
    // Only the presence of the key is checked, not its value.
    EXPECT_FALSE(sent[0].headers.find("X-Idempotency-Key") == sent[0].headers.end()) << action;
    // An empty body is read as "{}", since submit and dispatch are not required to send anything.
    // In the checks below a missing id becomes a null, which is not an integer, so it fails the
    // test.
    const json body = json::parse(sent[0].body.empty() ? "{}" : sent[0].body, nullptr, false);
    if (action == "approve") {
      EXPECT_TRUE(body.value("approved_by_id", json()).is_number_integer()) << sent[0].body;
    }
    if (action == "receive") {
      EXPECT_TRUE(body.value("received_by_id", json()).is_number_integer()) << sent[0].body;
    }
  }
  EXPECT_TRUE(waitFor(find::text("Received")));
}

// Offline, a dispatch is queued once, said to be saved offline, and the row offers "Receive" and never
// "Dispatch" again; approval waits for the server and is refused before anything is asked.
TEST_F(TransferClerk, OfflineADispatchIsQueuedOnceAndApprovalIsRefused) {
  open();
  // Gives the source warehouse 100 of the product on this device, so that the effect of the
  // offline dispatch on local stock can be measured.
  tester.loop().await(LocalDbService::instance().area<LocalStock>().upsertStockItemMap(
      {{"id", 70}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 100}}));
  // Switched on only after open(), because the list has to be loaded from the server first.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));

  tapAndConfirm("transfer-dispatch-3");
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  // The server still holds transfer 3 as approved, so the new step can only come from the change
  // made on the device.
  ASSERT_TRUE(waitFor(find::key("transfer-receive-3"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("transfer-dispatch-3")));
  const auto writes = queuedWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].value("path", ""), "/api/warehouse/transfers/3/dispatch/");
  const auto lines = tester.loop().await(LocalDbService::instance().area<LocalStock>().getStockItemMaps(1, 7));
  ASSERT_EQ(lines.size(), 1u);
  // The dispatch takes off the 24 requested in base units: 100 - 24 = 76. Taking off the 2 boxes
  // instead would leave 98.
  EXPECT_DOUBLE_EQ(lines[0]["quantity_on_hand"].get<double>(), 76);

  // Tapped directly and not through tapAndConfirm, which waits for a confirmation that must not
  // appear here: the refusal comes before the question.
  tester.tap(find::key("transfer-approve-2"));
  ASSERT_TRUE(waitFor(find::textContaining("Approving a transfer needs a connection to the server"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("confirm-ok")));
  // Still the dispatch alone; the refused approval has left nothing in the queue to be sent later.
  EXPECT_EQ(queuedWrites().size(), 1u);
  EXPECT_TRUE(server.requestsTo("/api/warehouse/transfers/3/dispatch/").empty());
  EXPECT_TRUE(server.requestsTo("/api/warehouse/transfers/2/approve/").empty());
}

// The search (not trimmed, any case, the number only), the warehouse and status filters and the empty
// views, all on the device.
TEST_F(TransferClerk, TheFiltersNarrowTheListOnTheDevice) {
  open();
  // Remembers how often the list was fetched so far, to compare after the search and status
  // filters have been used.
  const std::size_t lists = server.requestsTo("/api/warehouse/transfers/").size();
  tester.enterText(find::key("transfers-search"), "tr-0003");
  ASSERT_TRUE(waitFor(find::text("1 transfer"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("transfer-view-3")));
  // Every transfer leaves from Central Store, so a search that also looked at warehouse names
  // would find all six. Finding none shows that it looks at the number only.
  tester.enterText(find::key("transfers-search"), "Central");
  ASSERT_TRUE(waitFor(find::text("No transfers match your filters"))) << shownTexts();
  // The search is emptied first because the filters work together: with "Central" still in the
  // box, the status filter would find nothing.
  tester.enterText(find::key("transfers-search"), "");
  tester.tap(find::key("transfers-status-in_transit"));
  ASSERT_TRUE(waitFor(find::text("1 transfer"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("transfer-view-4")));
  EXPECT_EQ(server.requestsTo("/api/warehouse/transfers/").size(), lists) << "a filter change reloaded the list";

  tester.tap(find::key("transfers-filters"));
  ASSERT_TRUE(waitFor(find::text("SOURCE WAREHOUSE"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo("/api/warehouse/warehouses/").empty(); }));
  // A request having reached the server does not mean its answer has arrived, so the test also
  // waits until the provider holds the warehouses before it opens the picker.
  ASSERT_TRUE(pumpUntil([&] { return providers().read(activeWarehousesProvider).valueOrNull() != nullptr; }));
  tester.tap(find::key("transfers-destination").first());
  ASSERT_TRUE(waitFor(find::hint("Search warehouses"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(300));
  // All transfers go to Shop 2, so Central Store as destination leaves none, although the status
  // filter, still on, had kept transfer 4.
  tester.tap(find::text("Central Store").last());
  ASSERT_TRUE(waitFor(find::text("No transfers match your filters"))) << shownTexts();
  tester.tap(find::text("Clear filters").last());
  ASSERT_TRUE(waitFor(find::text("6 transfers"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("transfers-status-all")));
}

// The details page of a received transfer: its lines in units with the dispatched quantity, the time
// line, the notes, and the workflow card loading, failing, empty and found.
TEST_F(TransferClerk, TheDetailsPageShowsTheTransferAndItsWorkflowCardInEachFace) {
  open();
  // Set before the page is opened, so that the card's first request is held and its loading face
  // stays up long enough to be seen.
  holdWorkflow = true;
  tester.tap(find::key("transfer-view-5"));
  ASSERT_TRUE(waitFor(find::key("transfer-details"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::key("workflow-panel-loading")));
  EXPECT_TRUE(tester.exists(find::text("Requested: 2 BOX -> 24 PCS"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Dispatched: 7.25 base units")));
  EXPECT_TRUE(tester.exists(find::text("Timeline")));
  EXPECT_TRUE(tester.exists(find::text("7 Dec 2026 16:45")));
  EXPECT_TRUE(tester.exists(find::text("Shelf B")));
  {
    std::lock_guard guard(lock);
    workflowFace = "error";
  }
  // Released only after the face is set to "error". The other way round, the held request could
  // still read "empty" and the failure would not be shown.
  holdWorkflow = false;
  ASSERT_TRUE(waitFor(find::text("Could not load workflow state"))) << shownTexts();
  {
    std::lock_guard guard(lock);
    workflowFace = "empty";
  }
  tester.tap(find::key("workflow-panel-retry").first());
  ASSERT_TRUE(waitFor(find::text("This transfer has no workflow instance yet."))) << shownTexts();
  {
    std::lock_guard guard(lock);
    workflowFace = "instance";
  }
  tester.tap(find::key("workflow-panel-refresh").first());
  ASSERT_TRUE(waitFor(find::text("Stock approval - Pending approval - 2 actions available - Overdue"))) << shownTexts();
  const auto asked = server.requestsTo("/api/workflows/instances/");
  ASSERT_FALSE(asked.empty());
  // Params is a multimap ordered by key, so the order of the parameters in the request does not
  // matter, but one missing or one extra fails the comparison. One result per page is asked for,
  // as the card shows a single instance.
  const httplib::Params expected{{"page", "1"}, {"page_size", "1"}, {"workflow_type", "stock_transfer"}, {"object_id", "5"},
                                 {"model", "stocktransfer"}};
  EXPECT_EQ(asked.back().params, expected);
  tester.tap(find::key("workflow-panel-open").first());
  ASSERT_TRUE(waitFor(find::text("workflow 55"))) << shownTexts();
}

// A business that has not switched the workflows module on: the details page neither asks for the
// transfer's workflow nor shows the card; one that has shows it.
TEST_F(TransferClerk, TheWorkflowCardFollowsTheBusinessModules) {
  // The pass without workflows must come first: it expects that no workflow request was ever made,
  // and the server's record of requests runs on through both passes.
  for (const bool workflows : {false, true}) {
    SCOPED_TRACE(workflows ? "with workflows" : "without workflows");
    {
      std::lock_guard guard(lock);
      json modules = json::array({{{"key", "inventory"}, {"name", "Inventory"}, {"is_enabled", true}}});
      if (workflows) modules.push_back({{"key", "workflows"}, {"name", "Workflows"}, {"is_enabled", true}});
      activeModules = modules;
    }
    if (!workflows) {
      open();
    } else {
      tester.tap(find::key("transfer-details-back"));
      ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("transfer-details")); }));
      // The module list was already read in the first pass. Invalidating it makes the page ask
      // again and see the list that now includes workflows.
      providers().invalidate(activeBusinessModulesProvider);
    }
    tester.tap(find::key("transfer-view-5"));
    ASSERT_TRUE(waitFor(find::key("transfer-details"))) << shownTexts();
    if (workflows) {
      ASSERT_TRUE(waitFor(find::text("This transfer has no workflow instance yet."))) << shownTexts();
      EXPECT_FALSE(server.requestsTo("/api/workflows/instances/").empty());
    } else {
      // The notes show that the page has its content, so the missing card is not just a page that
      // has yet to load.
      ASSERT_TRUE(waitFor(find::text("Shelf B"))) << shownTexts();
      // The card holds a thin progress bar while the module list is on its way, then goes.
      EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("workflow-panel")); })) << shownTexts();
      // Gives a late card or request time to turn up; without this pause the checks below could
      // pass too early.
      pumpFor(std::chrono::milliseconds(200));
      EXPECT_FALSE(tester.exists(find::key("workflow-panel")));
      EXPECT_FALSE(tester.exists(find::text("Could not load workflow state")));
      EXPECT_TRUE(server.requestsTo("/api/workflows/instances/").empty());
    }
  }
}

// The status filter is set before the page is opened, so "1 transfer" afterwards shows that the
// filter was kept; a list built afresh would show six.
TEST_F(TransferClerk, BackFromTheDetailsPageReturnsToTheListAsItWas) {
  open();
  tester.tap(find::key("transfers-status-draft"));
  ASSERT_TRUE(waitFor(find::text("1 transfer")));
  tester.tap(find::key("transfer-view-1"));
  ASSERT_TRUE(waitFor(find::key("transfer-details"))) << shownTexts();
  // Transfer 1 is a draft with empty notes and only a creation time, which is not enough for
  // either section to appear.
  EXPECT_FALSE(tester.exists(find::text("Timeline")));
  EXPECT_FALSE(tester.exists(find::text("Notes")));
  tester.tap(find::key("transfer-details-back"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("transfer-details")); }));
  EXPECT_TRUE(tester.exists(find::text("1 transfer")));
}

// The page stands in the list's place on the list's route, not as a pop-up over the whole window; the
// router's back (the mouse's back button) leaves the page and keeps the list's route.
TEST_F(TransferClerk, TheDetailsPageStaysOnTheListsRouteAndBackLeavesIt) {
  open();
  tester.tap(find::key("transfer-view-5"));
  ASSERT_TRUE(waitFor(find::key("transfer-details"))) << shownTexts();
  EXPECT_EQ(appRouter->topPopup(), std::nullopt);
  EXPECT_EQ(appRouter->location(), "/warehouse/transfers");
  // The dispatcher's true means that something took the back action. Together with the unchanged
  // location below, it shows that the page was closed and the route was not left.
  EXPECT_TRUE(tester.loop().await(appRouter->backDispatcher().dispatch()));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("transfer-details")); }));
  EXPECT_EQ(appRouter->location(), "/warehouse/transfers");
  EXPECT_TRUE(tester.exists(find::text("6 transfers")));
}

// The page offers the transfer's next step to a user with the transfer right: it leaves the page, asks as
// the row does and is sent once; a received transfer's page, and a viewer's, offer none.
TEST_F(TransferClerk, TheDetailsPageTakesTheTransfersNextStep) {
  open();
  tester.tap(find::key("transfer-view-5"));
  ASSERT_TRUE(waitFor(find::key("transfer-details"))) << shownTexts();
  // The absence is checked on a received transfer first; transfer 3, which is approved, then shows
  // the button under the same key, so the key is known to be right.
  EXPECT_FALSE(tester.exists(find::key("transfer-details-action")));
  tester.tap(find::key("transfer-details-back"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("transfer-details")); }));

  tester.tap(find::key("transfer-view-3"));
  ASSERT_TRUE(waitFor(find::key("transfer-details-action"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Dispatch")));
  tapAndConfirm("transfer-details-action");
  ASSERT_TRUE(waitFor(find::text("Items dispatched"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("transfer-details")));
  EXPECT_EQ(server.requestsTo("/api/warehouse/transfers/3/dispatch/").size(), 1u);
}

// Transfer 3 offers "Dispatch" to the clerk on this same page, so here the missing right alone
// explains the missing button.
TEST_F(TransferViewer, TheDetailsPageOffersNoStepWithoutTheRight) {
  open();
  tester.tap(find::key("transfer-view-3"));
  ASSERT_TRUE(waitFor(find::key("transfer-details"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("transfer-details-action")));
}

// ---- the rules without a screen ----

TEST(TransferRules, RequestedLabelsAndStateColours) {
  struct Case {
    StockTransferItem line;
    const char* label;
  };
  // The unit form needs both unit quantities; a missing source code reads "base units". With one
  // or both quantities missing, the label falls back to the plain requested quantity, as with 12.5
  // and 0.125. Thousands are set off by commas and decimals are kept.
  const std::vector<Case> cases{
      {{.sourceUnitCode = "BOX", .destinationUnitCode = "PCS", .sourceUnitQuantity = 2, .destinationUnitQuantity = 24},
       "Requested: 2 BOX -> 24 PCS"},
      {{.destinationUnitCode = "PCS", .sourceUnitQuantity = 3, .destinationUnitQuantity = 36}, "Requested: 3 base units -> 36 PCS"},
      {{.sourceUnitCode = "BOX", .quantityRequested = 12.5}, "Requested: 12.5"},
      {{.sourceUnitCode = "", .destinationUnitCode = "", .sourceUnitQuantity = 4, .quantityRequested = 0.125}, "Requested: 0.125"},
      {{.sourceUnitCode = "BOX", .destinationUnitCode = "PCS", .sourceUnitQuantity = 1250, .destinationUnitQuantity = 15000},
       "Requested: 1,250 BOX -> 15,000 PCS"},
  };
  for (const auto& c : cases) EXPECT_EQ(transferRequestedLabel(c.line), c.label);

  EXPECT_EQ(workflowStateColor("GREEN"), ui::Color::rgb(0x10B981));
  EXPECT_EQ(workflowStateColor("blue"), ui::Color::rgb(0x2564EB));
  EXPECT_EQ(workflowStateColor("#a1B2c3"), ui::Color::rgb(0xA1B2C3));
  // Each of these falls back to the grey 0x64748B: an empty or unknown name, hex with three or
  // eight digits, hex without "#", digits that are not hex, and a known name with a space in
  // front, since names are matched in any case but not trimmed.
  for (const char* other : {"", "orange", "#abc", "#a1b2c3ff", "a1b2c3", "#zzzzzz", " green"}) {
    EXPECT_EQ(workflowStateColor(other), ui::Color::rgb(0x64748B)) << other;
  }
  // A blank definition name is dropped along with its separator. Of the two transitions only the
  // object counts, not the bare 2, which gives "1 action" in the singular.
  EXPECT_EQ(workflowInstanceSubtitle(WorkflowInstance::fromJson({{"definition_name", " "}, {"current_state_name", "Draft"},
                                                                 {"available_transitions", json::array({{{"id", 1}}, 2})}})),
            "Draft - 1 action available");
}

// The three numbers differ in case and in space or hyphen, so each search below separates them by
// one rule alone.
TEST(TransferRules, FiltersKeepTheListOrderAndTheSearchIsNotTrimmed) {
  std::vector<StockTransfer> transfers{
      {.id = 1, .transferNumber = "TR 1", .sourceWarehouseId = 1, .destinationWarehouseId = 2, .status = "in_transit"},
      {.id = 2, .transferNumber = "TR-2", .sourceWarehouseId = 2, .destinationWarehouseId = 1, .status = "in_transit"},
      {.id = 3, .transferNumber = "tr 3", .sourceWarehouseId = 1, .destinationWarehouseId = 2, .status = "draft"}};
  auto ids = [&](StockTransferFilters filters) {
    std::vector<std::int64_t> kept;
    for (const auto& t : filterStockTransfers(transfers, filters)) kept.push_back(t.id);
    return kept;
  };
  // A single space is a real search: it finds "TR 1" and "tr 3" but not "TR-2". Trimmed, it would
  // be empty and keep all three.
  EXPECT_EQ(ids({.search = " "}), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(ids({.search = "TR"}), (std::vector<std::int64_t>{1, 2, 3}));
  // Both conditions must hold: transfer 3 has the right source but is a draft, and transfer 2 is
  // in transit but starts from the other warehouse.
  EXPECT_EQ(ids({.sourceWarehouse = 1, .status = "in_transit"}), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(ids({.destinationWarehouse = 1}), (std::vector<std::int64_t>{2}));
  EXPECT_FALSE(StockTransferFilters{}.active());
  // A lone space also counts as an active filter, in step with the search that really narrows the
  // list by it.
  EXPECT_TRUE(StockTransferFilters{.search = " "}.active());
}

}  // namespace
