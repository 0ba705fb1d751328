// The salon, clinic and delivery workplaces on the headless tester against the loopback server: the lists,
// each card's chip sending its status's request and the list reloading after it, a double tap sending one
// request, cancel and no-show asking first, the number fields refusing text, the vehicle picked from the
// active ones, a card's sheet reached by the keyboard, a card's dialog keeping what was typed through a
// refusal and a lost answer, and the lists read before shown offline from their saved reads.

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/services/api_read_cache.hpp"
#include "screens/verticals/health/health_screen.hpp"
#include "screens/verticals/logistics/logistics_screen.hpp"
#include "screens/verticals/salon/salon_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/tab_walk.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

class WorkplaceScreensTest : public LoopbackScreenTest {
 protected:
  WorkplaceScreensTest() : LoopbackScreenTest({"view_salonappointment", "view_patientprofile", "view_deliveryorder"}) {
    tester.setWindowSize({1280, 1400});
    serveList("/api/verticals/salon/appointments/", salonAppointments);
    serveList("/api/verticals/salon/services/", salonServices);
    serveList("/api/verticals/health/patients/", patients);
    serveList("/api/verticals/health/appointments/", clinicAppointments);
    serveList("/api/verticals/logistics/vehicles/", vehicles);
    serveList("/api/verticals/logistics/delivery-orders/", deliveries);
    // An action moves the record to the status the server would give it and answers the record.
    const std::map<std::string, std::string> next{{"advance", "+"}, {"cancel", "cancelled"}, {"checkout", "completed"},
                                                  {"confirm", "confirmed"}, {"start", "in_progress"}, {"complete", "completed"},
                                                  {"no_show", "no_show"}, {"assign", "assigned"}, {"pickup", "picked_up"},
                                                  {"in_transit", "in_transit"}, {"deliver", "delivered"}, {"fail", "failed"}};
    server.post(R"(/api/verticals/(salon|health|logistics)/(appointments|delivery-orders)/(\d+)/([a-z_]+)/)",
                [this, next](const httplib::Request& req, httplib::Response& res) {
                  {
                    std::unique_lock lock(gateMutex);
                    gate.wait_for(lock, std::chrono::seconds(10), [&] { return held != req.path; });
                  }
                  std::lock_guard lock(mutex);
                  if (req.path == refused) return answer(res, 400, {{"detail", "Not allowed now."}});
                  if (req.path == noRecord) return answer(res, 200, json::array({"ok"}));
                  json& records = req.matches[1] == "salon" ? salonAppointments : req.matches[1] == "health" ? clinicAppointments : deliveries;
                  const int id = std::stoi(req.matches[3]);
                  const std::string action = req.matches[4];
                  for (json& record : records) {
                    if (record["id"] != id) continue;
                    const std::string status = next.at(action);
                    if (status != "+") {
                      record["status"] = status;
                    } else {
                      static const std::vector<std::string> order{"scheduled", "confirmed", "arrived", "in_progress", "completed"};
                      const auto at = std::find(order.begin(), order.end(), record["status"].get<std::string>());
                      record["status"] = at + 1 < order.end() ? *(at + 1) : "completed";
                    }
                    if (req.path == lost) {
                      testsupport::loseAnswer(res);
                      return;
                    }
                    // Taken on another device just before: this one is refused as a conflict.
                    if (req.path == conflicted) return answer(res, 409, {{"detail", "Changed on another device."}});
                    return answer(res, 200, record);
                  }
                  answer(res, 404, {{"detail", "Not found."}});
                });
  }
  ~WorkplaceScreensTest() override {
    endScreen();
    server.stop();
  }

  void serveList(const std::string& path, json& records) {
    server.get(path, [this, &records](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, {{"count", records.size()}, {"next", nullptr}, {"previous", nullptr}, {"results", records}});
    });
  }
  void openAt(const std::string& location) {
    startRouter({Route{.path = "/salon", .builder = [](const router::RouteState&) { return ui::view<SalonScreen>(); }},
                 Route{.path = "/health", .builder = [](const router::RouteState&) { return ui::view<HealthScreen>(); }},
                 Route{.path = "/logistics", .builder = [](const router::RouteState&) { return ui::view<LogisticsScreen>(); }}},
                location);
  }
  std::size_t sent(const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo(path)) count += request.method == "POST" ? 1 : 0;
    return count;
  }
  std::size_t posts() {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.method == "POST" ? 1 : 0;
    return count;
  }
  json lastBody(const std::string& path) {
    json body;
    for (const auto& request : server.requestsTo(path)) body = json::parse(request.body);
    return body;
  }
  // Double-taps the chip while the server holds the answer to the request at `path`, then lets it go.
  void doubleTapWhileHeld(const std::string& chip, const std::string& path) {
    {
      std::lock_guard lock(gateMutex);
      held = path;
    }
    tester.doubleTap(find::key(chip));
    {
      std::lock_guard lock(gateMutex);
      held.clear();
    }
    gate.notify_all();
  }
  bool tapWhenShown(const std::string& key) {
    if (!waitFor(find::key(key))) return false;
    tester.tap(find::key(key));
    return true;
  }
  // Opens the card's sheet and chooses the entry.
  bool choose(const std::string& card, const std::string& entry) {
    if (!waitFor(find::key(card))) return false;
    tester.longPress(find::key(card));
    return tapWhenShown(entry);
  }
  void showSecondTab(const std::string& label) {
    tester.tap(find::text(label));
    pumpFor(std::chrono::milliseconds(400));
  }

  std::mutex mutex;
  std::string refused;  // the path answered with a refusal
  std::string lost;     // the path whose step is taken and whose answer is lost
  std::string conflicted;  // the path whose step another device took first: answered 409
  std::string noRecord;    // the path whose step is answered 200 with a body that is no record
  std::mutex gateMutex;
  std::condition_variable gate;
  std::string held;  // the path whose answer is held back
  json salonAppointments = json::array({{{"id", 1}, {"client_name", "Ann"}, {"client_phone", "0999 111"}, {"status", "scheduled"},
                                         {"scheduled_at", "2025-03-07T09:05:00"}},
                                        {{"id", 2}, {"client_name", "Bea"}, {"status", "in_progress"}, {"scheduled_at", "later"}}});
  json salonServices = json::array({{{"id", 11}, {"name", "Cut"}, {"category", "hair"}, {"duration_minutes", 45}},
                                    {{"id", 12}, {"name", "Wax"}, {"category", ""}}});
  json patients = json::array({{{"id", 17}, {"national_id", ""}}, {{"id", 18}, {"national_id", "MW-88"}, {"blood_group", "O+"}}});
  json clinicAppointments = json::array({{{"id", 1}, {"patient_name", "Bo"}, {"status", "scheduled"}, {"scheduled_at", "2025-03-07T09:05:00"}},
                                         {{"id", 2}, {"patient_name", "Cy"}, {"status", "confirmed"}},
                                         {{"id", 3}, {"patient_name", "Di"}, {"status", "in_progress"}}});
  json vehicles = json::array({{{"id", 3}, {"registration_number", "MW 1234"}, {"vehicle_type", "Van"}, {"status", "on_trip"}}});
  json deliveries = json::array({{{"id", 5}, {"order_number", "SO-9"}, {"recipient_name", "Chikondi"}, {"delivery_address", "Area 47"}},
                                 {{"id", 6}, {"recipient_name", "Dalo"}, {"status", "assigned"}},
                                 {{"id", 7}, {"recipient_name", "Esi"}, {"status", "in_transit"}}});
};

TEST_F(WorkplaceScreensTest, SalonConfirmsOnceForADoubleTapAsksBeforeCancellingAndRefusesATextOrder) {
  openAt("/salon");
  ASSERT_TRUE(waitFor(find::key("salon-step-1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Confirm")));
  EXPECT_TRUE(tester.exists(find::text("09:05")));
  EXPECT_TRUE(tester.exists(find::text("later")));

  // The chip of a card whose step is under way takes no second tap.
  doubleTapWhileHeld("salon-step-1", "/api/verticals/salon/appointments/1/advance/");
  ASSERT_TRUE(waitFor(find::text("Mark Arrived"))) << shownTexts();
  EXPECT_EQ(sent("/api/verticals/salon/appointments/1/advance/"), 1u);
  EXPECT_EQ(lastBody("/api/verticals/salon/appointments/1/advance/"), json::object());

  // Cancelling names the client and sends nothing until it is confirmed.
  ASSERT_TRUE(choose("salon-appointment-1", "salon-sheet-cancel")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Cancel the appointment of Ann?"))) << shownTexts();
  tester.tap(find::key("salon-cancel-no"));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(sent("/api/verticals/salon/appointments/1/cancel/"), 0u);
  ASSERT_TRUE(choose("salon-appointment-1", "salon-sheet-cancel")) << shownTexts();
  ASSERT_TRUE(tapWhenShown("salon-cancel-yes")) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/salon/appointments/1/cancel/") == 1; })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("CANCELLED"))) << shownTexts();

  // Checkout refuses a number with a letter in it and sends the trimmed number.
  ASSERT_TRUE(choose("salon-appointment-2", "salon-sheet-checkout")) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("salon-checkout-field"))) << shownTexts();
  tester.enterText(find::key("salon-checkout-field"), "12a");
  tester.tap(find::key("salon-checkout-confirm"));
  ASSERT_TRUE(waitFor(find::text("The POS order ID must be a whole number."))) << shownTexts();
  tester.enterText(find::key("salon-checkout-field"), " 42 ");
  tester.tap(find::key("salon-checkout-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/salon/appointments/2/checkout/") == 1; })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("salon-checkout-field")); })) << "the dialog closes once it was taken";
  EXPECT_EQ(lastBody("/api/verticals/salon/appointments/2/checkout/"), json::parse(R"({"order_id": 42})"));
  EXPECT_EQ(posts(), 3u);

  // The menu, grouped: an empty category goes under "Other".
  showSecondTab("Services");
  ASSERT_TRUE(waitFor(find::key("salon-group-hair"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("salon-group-other")));
  EXPECT_TRUE(tester.exists(find::text("45 min")));
  EXPECT_TRUE(tester.exists(find::text("30 min")));
}

TEST_F(WorkplaceScreensTest, ClinicChipsSendTheirStepAndCompleteAndNoShowAskFirst) {
  openAt("/health");
  ASSERT_TRUE(waitFor(find::text("Patient #17"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Blood group: O+")));
  showSecondTab("Appointments");
  ASSERT_TRUE(waitFor(find::key("health-step-1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("09:05 - 7/3/2025")));

  doubleTapWhileHeld("health-step-1", "/api/verticals/health/appointments/1/confirm/");
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/health/appointments/1/confirm/") == 1; })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Start"))) << shownTexts();
  tester.tap(find::key("health-step-2"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/health/appointments/2/start/") == 1; })) << shownTexts();
  // After the reloads: 1 confirmed, 2 and 3 in progress.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text("Complete")) == 2; })) << shownTexts();
  EXPECT_EQ(posts(), 2u);

  // Completing opens the dialog and sends nothing before it; text is refused, blank completes without an order.
  tester.tap(find::key("health-step-3"));
  ASSERT_TRUE(waitFor(find::key("health-complete-field"))) << shownTexts();
  EXPECT_EQ(posts(), 2u);
  tester.enterText(find::key("health-complete-field"), "12a");
  tester.tap(find::key("health-complete-confirm"));
  ASSERT_TRUE(waitFor(find::text("The POS order ID must be a whole number."))) << shownTexts();
  EXPECT_EQ(posts(), 2u);
  tester.enterText(find::key("health-complete-field"), "  ");
  tester.tap(find::key("health-complete-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/health/appointments/3/complete/") == 1; })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("health-complete-field")); })) << shownTexts();
  EXPECT_EQ(lastBody("/api/verticals/health/appointments/3/complete/"), json::parse(R"({"order_id": null})"));

  ASSERT_TRUE(choose("health-appointment-1", "health-sheet-no-show")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Mark Bo as not having come?"))) << shownTexts();
  EXPECT_EQ(sent("/api/verticals/health/appointments/1/no_show/"), 0u);
  tester.tap(find::key("health-no-show-yes"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/health/appointments/1/no_show/") == 1; })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("NO SHOW"))) << shownTexts();
}

TEST_F(WorkplaceScreensTest, DeliveriesAssignAVehicleOfTheListRefuseATextDriverAndStepOnce) {
  openAt("/logistics");
  ASSERT_TRUE(waitFor(find::text("MW 1234"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("ON TRIP")));
  showSecondTab("Deliveries");
  ASSERT_TRUE(waitFor(find::key("logistics-step-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Order: SO-9")));
  EXPECT_FALSE(tester.exists(find::key("logistics-order-6"))) << "no order number, no order line";

  tester.tap(find::key("logistics-step-5"));
  ASSERT_TRUE(waitFor(find::key("logistics-assign-vehicle"))) << shownTexts();
  tester.tap(find::key("logistics-assign-vehicle").first());
  ASSERT_TRUE(waitFor(find::text("MW 1234 (Van)"))) << shownTexts();
  tester.tap(find::text("MW 1234 (Van)"));
  pumpFor(std::chrono::milliseconds(300));
  tester.enterText(find::key("logistics-assign-driver"), "7x");
  tester.tap(find::key("logistics-assign-confirm"));
  ASSERT_TRUE(waitFor(find::text("The driver ID must be a whole number."))) << shownTexts();
  EXPECT_EQ(posts(), 0u);
  tester.enterText(find::key("logistics-assign-driver"), "7");
  tester.tap(find::key("logistics-assign-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/logistics/delivery-orders/5/assign/") == 1; })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("logistics-assign-driver")); })) << shownTexts();
  EXPECT_EQ(lastBody("/api/verticals/logistics/delivery-orders/5/assign/"), json::parse(R"({"vehicle_id": 3, "driver_id": 7})"));

  // Once reloaded, 5 is assigned: both assigned cards step to picked up.
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text("Picked Up")) == 2; })) << shownTexts();
  doubleTapWhileHeld("logistics-step-6", "/api/verticals/logistics/delivery-orders/6/pickup/");
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/logistics/delivery-orders/6/pickup/") == 1; })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return tester.count(find::text("Picked Up")) == 1; })) << shownTexts();
  tester.tap(find::key("logistics-step-5"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/logistics/delivery-orders/5/pickup/") == 1; })) << shownTexts();

  tester.tap(find::key("logistics-step-7"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/logistics/delivery-orders/7/deliver/") == 1; })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("logistics-step-7")); })) << "a delivered order has no next step";

  ASSERT_TRUE(choose("logistics-delivery-6", "logistics-sheet-fail")) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("logistics-fail-reason"))) << shownTexts();
  tester.enterText(find::key("logistics-fail-reason"), "  Nobody home ");
  tester.tap(find::key("logistics-fail-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/logistics/delivery-orders/6/fail/") == 1; })) << shownTexts();
  EXPECT_EQ(lastBody("/api/verticals/logistics/delivery-orders/6/fail/"), json::parse(R"({"reason": "Nobody home"})"));
  EXPECT_EQ(posts(), 5u);
}

TEST_F(WorkplaceScreensTest, AFailedActionShowsItsMessageAndKeepsTheList) {
  refused = "/api/verticals/salon/appointments/1/advance/";
  openAt("/salon");
  ASSERT_TRUE(waitFor(find::key("salon-step-1"))) << shownTexts();
  tester.tap(find::key("salon-step-1"));
  ASSERT_TRUE(waitFor(find::textContaining("Failed: "))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Not allowed now.")));
  EXPECT_TRUE(tester.exists(find::text("Confirm")));
  EXPECT_EQ(sent("/api/verticals/salon/appointments/1/advance/"), 1u);
  tester.tap(find::key("salon-step-1"));
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/verticals/salon/appointments/1/advance/") == 2; })) << "the card takes taps again";
}

// A step the server took whose answer was lost: the card says it may have been taken, never that it failed,
// and the list is read again, so the card shows the step the server holds and offers the next one.
TEST_F(WorkplaceScreensTest, AStepWhoseAnswerIsLostReloadsTheListAndSaysItMayHaveBeenTaken) {
  lost = "/api/verticals/salon/appointments/1/advance/";
  openAt("/salon");
  ASSERT_TRUE(waitFor(find::key("salon-step-1"))) << shownTexts();
  ASSERT_TRUE(tester.exists(find::text("Confirm")));
  const std::size_t reads = server.requestsTo("/api/verticals/salon/appointments/").size();
  tester.tap(find::key("salon-step-1"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Failed"))) << shownTexts();
  EXPECT_GT(server.requestsTo("/api/verticals/salon/appointments/").size(), reads) << "the list was not read again";
  EXPECT_TRUE(waitFor(find::text("Mark Arrived"))) << shownTexts();
  EXPECT_EQ(sent("/api/verticals/salon/appointments/1/advance/"), 1u);
}

// A step answered 200 with a body that is no record tells nothing of it: the card says it may have been taken,
// and the step pressed again goes under the first press's key.
TEST_F(WorkplaceScreensTest, AStepAnsweredWithoutItsRecordKeepsItsKey) {
  const std::string path = "/api/verticals/salon/appointments/1/advance/";
  noRecord = path;
  openAt("/salon");
  ASSERT_TRUE(waitFor(find::key("salon-step-1"))) << shownTexts();
  tester.tap(find::key("salon-step-1"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Confirm"))) << shownTexts();
  tester.tap(find::key("salon-step-1"));
  ASSERT_TRUE(pumpUntil([&] { return sent(path) == 2; })) << shownTexts();
  const auto steps = server.requestsTo(path);
  EXPECT_FALSE(steps[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(steps[1].header("X-Idempotency-Key"), steps[0].header("X-Idempotency-Key"));
}

// A step another device took first: the refusal's own text, and the list read again, so the card shows the
// step the server holds and offers the next one.
TEST_F(WorkplaceScreensTest, AStepRefusedAsAConflictReloadsTheList) {
  conflicted = "/api/verticals/salon/appointments/1/advance/";
  openAt("/salon");
  ASSERT_TRUE(waitFor(find::key("salon-step-1"))) << shownTexts();
  ASSERT_TRUE(tester.exists(find::text("Confirm")));
  const std::size_t reads = server.requestsTo("/api/verticals/salon/appointments/").size();
  tester.tap(find::key("salon-step-1"));
  ASSERT_TRUE(waitFor(find::textContaining("Changed on another device."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/verticals/salon/appointments/").size() > reads; }))
      << "the list was not read again after the conflict";
  EXPECT_TRUE(waitFor(find::text("Mark Arrived"))) << shownTexts();
  EXPECT_EQ(sent("/api/verticals/salon/appointments/1/advance/"), 1u);
}

// The dialogs of a card send while they stay open: a refusal is said inside the dialog and what was typed
// stays for the next press; a lost answer says it may have been taken, reads the list again and the next
// press goes under the first one's key; Escape leaves without sending.
TEST_F(WorkplaceScreensTest, ACardsDialogKeepsWhatWasTypedThroughARefusalAndALostAnswer) {
  openAt("/logistics");
  showSecondTab("Deliveries");
  const std::string fail = "/api/verticals/logistics/delivery-orders/7/fail/";
  refused = fail;
  ASSERT_TRUE(choose("logistics-delivery-7", "logistics-sheet-fail")) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("logistics-fail-reason"))) << shownTexts();
  tester.enterText(find::key("logistics-fail-reason"), "Nobody home");
  tester.tap(find::key("logistics-fail-confirm"));
  ASSERT_TRUE(waitFor(find::key("logistics-fail-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Not allowed now."))) << shownTexts();
  ASSERT_TRUE(tester.exists(find::key("logistics-fail-reason"))) << "the dialog stays open";
  refused.clear();
  tester.tap(find::key("logistics-fail-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("logistics-fail-reason")); })) << shownTexts();
  ASSERT_EQ(sent(fail), 2u);
  EXPECT_EQ(lastBody(fail), json::parse(R"({"reason": "Nobody home"})")) << "the reason was kept for the second press";
  ASSERT_TRUE(waitFor(find::text("FAILED"))) << shownTexts();

  // Escape leaves the assignment without sending it.
  tester.tap(find::key("logistics-step-5"));
  ASSERT_TRUE(waitFor(find::key("logistics-assign-driver"))) << shownTexts();
  tester.enterText(find::key("logistics-assign-driver"), "7");
  tester.sendKey(ui::keys::escape);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("logistics-assign-driver")); })) << shownTexts();
  EXPECT_EQ(sent("/api/verticals/logistics/delivery-orders/5/assign/"), 0u);

  appRouter->go("/salon");
  const std::string checkout = "/api/verticals/salon/appointments/2/checkout/";
  lost = checkout;
  ASSERT_TRUE(choose("salon-appointment-2", "salon-sheet-checkout")) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("salon-checkout-field"))) << shownTexts();
  tester.enterText(find::key("salon-checkout-field"), "42");
  const std::size_t reads = server.requestsTo("/api/verticals/salon/appointments/").size();
  tester.tap(find::key("salon-checkout-confirm"));
  ASSERT_TRUE(waitFor(find::key("salon-checkout-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_GT(server.requestsTo("/api/verticals/salon/appointments/").size(), reads) << "the list was not read again";
  lost.clear();
  tester.tap(find::key("salon-checkout-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("salon-checkout-field")); })) << shownTexts();
  const auto checkouts = server.requestsTo(checkout);
  ASSERT_EQ(checkouts.size(), 2u);
  EXPECT_EQ(json::parse(checkouts[1].body), json::parse(R"({"order_id": 42})"));
  EXPECT_FALSE(checkouts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(checkouts[1].header("X-Idempotency-Key"), checkouts[0].header("X-Idempotency-Key"));
}

// A card's sheet is reached without a long press: Tab to its "More actions" button and Enter; Escape leaves
// it without sending anything.
TEST_F(WorkplaceScreensTest, ACardsSheetIsReachedByTheKeyboard) {
  openAt("/health");
  showSecondTab("Appointments");
  ASSERT_TRUE(waitFor(find::key("health-more-1"))) << shownTexts();
  ASSERT_TRUE(testsupport::tabTo(tester, "More actions")) << testsupport::focusedLabel(tester);
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::key("health-sheet-no-show"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("health-sheet-cancel")));
  tester.sendKey(ui::keys::escape);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("health-sheet-no-show")); })) << shownTexts();
  EXPECT_EQ(posts(), 0u);
}

TEST_F(WorkplaceScreensTest, OfflineEachWorkplaceShowsItsSavedReads) {
  openAt("/salon");
  ASSERT_TRUE(waitFor(find::text("Ann"))) << shownTexts();
  appRouter->go("/health");
  ASSERT_TRUE(waitFor(find::text("Patient #17"))) << shownTexts();
  appRouter->go("/logistics");
  ASSERT_TRUE(waitFor(find::text("MW 1234"))) << shownTexts();
  tester.loop().await(ApiReadCache::instance().whenSaved());
  ASSERT_TRUE(goOfflineOnceSettled());

  appRouter->go("/salon");
  ASSERT_TRUE(waitFor(find::text("Ann"))) << shownTexts();
  appRouter->go("/health");
  ASSERT_TRUE(waitFor(find::text("Patient #17"))) << shownTexts();
  // A list never read here says that it has no saved copy.
  showSecondTab("Appointments");
  ASSERT_TRUE(waitFor(find::key("health-appointments-error"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Could not load the appointments.")));
  EXPECT_TRUE(tester.exists(find::textContaining("no saved copy to show")));
  appRouter->go("/logistics");
  ASSERT_TRUE(waitFor(find::text("MW 1234"))) << shownTexts();
  tester.tap(find::key("logistics-refresh").first());
  pumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitFor(find::text("MW 1234"))) << "a refresh offline keeps the saved read";
}

}  // namespace
