// The services workspace on the headless tester against the loopback server: the four paths and the tab
// strip, a recorded service that appears with its total and is billed once however often "Bill" is
// pressed, billing offline, a refused billing, and the records search that waits for the last key.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/modules/services_providers.hpp"
#include "screens/services/services_workspace_screen.hpp"
#include "ui/pickers.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// A small server with a memory. Posted records are added to one list, the list path serves it and
// billing changes it, so the screen sees its own actions when it loads again. The handlers run on
// the server's threads, apart from the test's.
class ServicesWorkspaceTest : public LoopbackScreenTest {
 protected:
  ServicesWorkspaceTest() : LoopbackScreenTest({}) {
    // The two services differ where the tests look. Cut is active and has 16.5 percent tax added
    // on top of its price, which the total of a recorded service depends on; Old wash is inactive.
    server.get("/api/services/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 3}, {"name", "Cut"}, {"price", 100}, {"tax_rate", 16.5}, {"tax_is_inclusive", false},
                                     {"is_active", true}, {"is_billable", true}, {"category", "Salon"}},
                                    {{"id", 5}, {"name", "Old wash"}, {"price", 20}, {"is_active", false}, {"category", "Salon"}}}));
    });
    server.get("/api/services/categories/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.get("/api/tenant-config/tax-rates/active/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array());
    });
    // The number of records follows the list, while the unbilled figure is fixed at 0. The
    // dashboard's "All billed" rests on that fixed figure, not on the state of the records.
    server.get("/api/services/dashboard/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, {{"active_services", 1}, {"records_today", records_.size()}, {"unbilled_records", 0}});
    });
    server.get("/api/service-records/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, records_);
    });
    // The body is sent back as it came, with an id and a payment status added. The list then shows
    // the values the form worked out, so a wrong total in the form becomes visible. The id is the
    // same for each post, which suits tests that record one service.
    server.post("/api/service-records/", [this](const httplib::Request& req, httplib::Response& res) {
      json sent = json::parse(req.body);
      sent["id"] = 30;
      sent["payment_status"] = "unbilled";
      std::lock_guard lock(mutex_);
      records_.push_back(sent);
      answer(res, 201, sent);
    });
    server.post("/api/service-records/bill/", [this](const httplib::Request&, httplib::Response& res) {
      // exchange(false) reads the flag and clears it in one step, so a flag that is set spoils one
      // request and the next goes through. A refusal is looked at before a failure.
      if (refuseBilling_.exchange(false)) return answer(res, 400, {{"detail", "Closed period"}});
      if (failBilling_.exchange(false)) return answer(res, 503, {{"detail", "Down for upkeep"}});
      // The pause keeps the billing open long enough for a test to look at the screen meanwhile.
      // It comes before the lock, so the list and the dashboard can still be served during it.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::lock_guard lock(mutex_);
      // Marks the whole list as billed without reading which ids were sent, so it says nothing
      // about the request's content.
      for (json& record : records_) record["payment_status"] = "billed";
      answer(res, 200, {{"billed", 1}});
    });
  }

  // The handlers read this fixture's records: the server stops before they go.
  ~ServicesWorkspaceTest() override { endScreen(); }

  // The position of a path in the array is the tab index handed to the screen, so the order
  // matters. The builder copies tab, because it runs after the loop has ended.
  void start(const std::string& initial) {
    std::vector<Route> routes;
    const char* paths[] = {"/services/dashboard", "/services/catalog", "/services/records", "/services/schedule"};
    for (int tab = 0; tab < 4; ++tab) {
      routes.push_back(Route{.path = paths[tab], .builder = [tab](const router::RouteState&) -> ui::Node {
                               return ui::view<ServicesScreen>(tab);
                             }});
    }
    startRouter(std::move(routes), initial);
  }
  // Compares the method too, since the records path is both read and posted to. Each match adds 1,
  // as a true comparison converts to that number.
  std::size_t posts(const std::string& path) {
    std::size_t found = 0;
    for (const auto& request : server.requests()) found += request.path == path && request.method == "POST";
    return found;
  }
  // Puts a completed, billable and unbilled record into the server's list, which is what the tests
  // need to get a billing button. Called before start(), so the first load already has it. The
  // total is the price of 100 plus 16.5 percent tax.
  void seedCompletedRecord() {
    std::lock_guard lock(mutex_);
    records_.push_back({{"id", 40}, {"service", 3}, {"service_name", "Cut"}, {"status", "completed"},
                        {"payment_status", "unbilled"}, {"is_billable", true}, {"total_amount", 116.5}});
  }

  // Atomic because the test sets the flags on its own thread while the billing handler clears them
  // on the server's.
  std::atomic<bool> refuseBilling_{false};
  std::atomic<bool> failBilling_{false};
  // Guards records_, which the test's thread and the handlers both touch. Any new handler that
  // uses the list has to take it as well.
  std::mutex mutex_;
  // Starts as an empty array: a default json value is null, and the list path would then serve
  // null instead of a list.
  json records_ = json::array();
};

TEST_F(ServicesWorkspaceTest, EachPathShowsItsTabAndTheStripGoesToTheTabsPath) {
  start("/services/dashboard");
  ASSERT_TRUE(waitFor(find::key("services-dashboard")));
  EXPECT_TRUE(waitFor(find::text("Record service")));
  EXPECT_TRUE(waitFor(find::text("1 active"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("All billed")));
  // A summary without top services or recent records.
  EXPECT_TRUE(tester.exists(find::text("No services yet.")));
  EXPECT_TRUE(tester.exists(find::text("No service records yet.")));
  // The walk starts on the dashboard and ends there, so each tap changes the tab. Both the page's
  // key and the router's location are checked, because the page could change without its path.
  const std::vector<std::pair<const char*, std::pair<const char*, const char*>>> tabs{
      {"Catalogue", {"/services/catalog", "services-catalog"}},
      {"Records", {"/services/records", "services-records"}},
      {"Schedule", {"/services/schedule", "services-schedule"}},
      {"Dashboard", {"/services/dashboard", "services-dashboard"}}};
  for (const auto& [label, where] : tabs) {
    tester.tap(find::text(label).first());
    ASSERT_TRUE(waitFor(find::key(where.second))) << label;
    EXPECT_EQ(appRouter->location(), where.first);
  }
  tester.tap(find::text("Catalogue").first());
  ASSERT_TRUE(waitFor(find::text("Add service")));
  EXPECT_TRUE(waitFor(find::text("Cut")));
  // The inactive service stays in the grid with its pill.
  EXPECT_TRUE(tester.exists(find::text("Old wash")));
  EXPECT_TRUE(tester.exists(find::text("Inactive")));
}

TEST_F(ServicesWorkspaceTest, RecordedServiceShowsItsTotalAndIsBilledOnce) {
  start("/services/records");
  ASSERT_TRUE(waitFor(find::text("No service records")));
  tester.tap(find::text("Record service"));
  ASSERT_TRUE(waitFor(find::key("record-service")));
  // The form opens before the services have arrived. Opening the dropdown earlier would show an
  // empty menu with no "Cut" to tap.
  ASSERT_TRUE(pumpUntil([&] { return !tester.one(find::key("record-service").first()).node().as<ui::Dropdown>().options.empty(); }));
  tester.tap(find::key("record-service").first());
  ASSERT_TRUE(waitFor(find::text("Cut")));
  tester.tap(find::text("Cut").last());
  pumpFor(std::chrono::milliseconds(50));
  tester.enterText(find::key("record-quantity"), "2");
  tester.enterText(find::key("record-discount"), "10");
  tester.tap(find::text("Save record"));
  ASSERT_TRUE(waitFor(find::text("Service record saved")));
  ASSERT_TRUE(waitFor(find::key("services-record-30"))) << shownTexts();
  // Two at 100 make 200, less the discount of 10 gives 190, and 16.5 percent of that is 31.35:
  // 221.35 in all. Taking the discount off after the tax would give 223, so the figure also pins
  // the order of the steps.
  EXPECT_TRUE(tester.exists(find::textContaining("221.35")));

  ASSERT_TRUE(waitFor(find::key("services-bill-30")));
  tester.tap(find::key("services-bill-30"));
  // Far shorter than the 200 milliseconds the server waits before it bills, so the next check
  // looks at the screen while the request is still open.
  pumpFor(std::chrono::milliseconds(16));
  // The button goes with the first press, while the server is still billing.
  EXPECT_FALSE(tester.exists(find::key("services-bill-30")));
  ASSERT_TRUE(waitFor(find::text("Service sent to billing")));
  // Leaves time for a second request to arrive, if the press had caused one, before the posts are
  // counted.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(posts("/api/service-records/bill/"), 1u);
  EXPECT_FALSE(tester.exists(find::key("services-bill-30")));
  EXPECT_TRUE(waitFor(find::text("Billed")));
}

TEST_F(ServicesWorkspaceTest, BillingOfflineIsQueuedAndSaysSo) {
  seedCompletedRecord();
  start("/services/records");
  ASSERT_TRUE(waitFor(find::key("services-bill-40")));
  // Connectivity goes only after the record and its button have loaded, since the list has to come
  // from the server first.
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::key("services-bill-40"));
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  // Queued billing must not be announced as sent. The record shows its own state, the button goes
  // so the same billing is not queued again, and the server has received nothing.
  EXPECT_FALSE(tester.exists(find::text("Service sent to billing")));
  ASSERT_TRUE(waitFor(find::text("Billing Queued"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("services-bill-40")));
  EXPECT_EQ(posts("/api/service-records/bill/"), 0u);
}

TEST_F(ServicesWorkspaceTest, RefusedBillingSaysWhyAndOffersTheButtonAgain) {
  seedCompletedRecord();
  // Set before the screen starts and used up by the first billing request, so the later presses
  // are not refused.
  refuseBilling_ = true;
  start("/services/records");
  ASSERT_TRUE(waitFor(find::key("services-bill-40")));
  tester.tap(find::key("services-bill-40"));
  ASSERT_TRUE(waitFor(find::text("Closed period")));
  EXPECT_FALSE(tester.exists(find::text("Service sent to billing")));
  // The button goes when pressed, so a refusal has to bring it back, with the record unbilled as
  // before. Otherwise the billing could not be tried again from here.
  ASSERT_TRUE(waitFor(find::key("services-bill-40")));
  EXPECT_TRUE(tester.exists(find::text("Unbilled")));

  // A server failure may have billed it: the page says so. The billing pressed again, after the refusal as
  // after the failure, is a retry of the one decision, under its key, until the server takes it.
  failBilling_ = true;
  tester.tap(find::key("services-bill-40"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("services-bill-40")));
  tester.tap(find::key("services-bill-40"));
  ASSERT_TRUE(waitFor(find::text("Service sent to billing")));
  const auto sent = server.requestsTo("/api/service-records/bill/");
  // One request for each press: refused with 400, failed with 503, then accepted. Equal keys let a
  // server see that the later two repeat the first. With a new key per press, a billing that had
  // gone through before the failure could be taken twice.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(sent[0].header("X-Idempotency-Key").starts_with("bill_service_records_")) << sent[0].header("X-Idempotency-Key");
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
  EXPECT_EQ(sent[2].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
}

TEST_F(ServicesWorkspaceTest, RecordsSearchSendsOnlyTheLastTextAfterThePause) {
  seedCompletedRecord();
  start("/services/records");
  ASSERT_TRUE(waitFor(find::key("services-record-40")));
  // Reads the search from the provider's state, which shows when the typed text is taken over
  // without counting requests.
  auto search = [&] { return providers().read(serviceRecordsProvider).search; };
  // The texts follow each other at 100 milliseconds, too quickly for any of them to be taken over.
  for (const char* text : {"c", "cu", "cut"}) {
    tester.enterText(find::key("services-search-field"), text);
    pumpFor(std::chrono::milliseconds(100));
  }
  // About 300 milliseconds after the first text but only 100 after the last, the search is still
  // empty. Another 300 without typing is enough, and the value goes straight to "cut" without
  // passing through "c" or "cu".
  EXPECT_EQ(search(), "");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(search(), "cut");
}

}  // namespace
