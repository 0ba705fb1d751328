// The salon, clinic and delivery repositories against the loopback server: each call's method, path, query
// and body as the server receives them; an action answered with something that is not a record fails; and
// what each status offers on its card and in its sheet.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/services/answered_without_record.hpp"
#include "screens/verticals/health/health_screen.hpp"
#include "screens/verticals/logistics/logistics_screen.hpp"
#include "screens/verticals/salon/salon_screen.hpp"

namespace {

using json = nlohmann::json;
using Case = contract::CallCase;

// Gives each test its own three repositories and a default script of answers, set in the
// constructor. A test that needs other answers calls script again, as the one on unreadable
// answers does.
class WorkplaceRepositoriesTest : public contract::ContractTest {
 protected:
  WorkplaceRepositoriesTest() {
    // Lists answer empty pages, actions the record.
    script([](const httplib::Request& request) -> std::optional<contract::Answer> {
      // An empty page is a valid list, so the getters finish without any records being made up for
      // them.
      if (request.method == "GET") return contract::Answer{200, {{"count", 0}, {"next", nullptr}, {"previous", nullptr}, {"results", json::array()}}};
      // An id and a status are enough for the appointment and delivery records, whose other fields
      // have defaults. The id need not match the one in the call, since the wire test looks at
      // requests and not at results.
      return contract::Answer{200, {{"id", 1}, {"status", "confirmed"}}};
    });
  }
  SalonRepository salon;
  HealthRepository health;
  LogisticsRepository logistics;
};

TEST_F(WorkplaceRepositoriesTest, EachCallOnTheWire) {
  // A lambda cannot capture a data member by name, so these local references stand in for the
  // fixture's repositories.
  auto& s = salon;
  auto& h = health;
  auto& l = logistics;
  // The body expected from an action that has nothing to say: an empty JSON object, as distinct
  // from the nullptr given in the rows of the GET calls.
  const json empty = json::object();
  const std::string sa = "/api/verticals/salon/appointments/";
  const std::string ha = "/api/verticals/health/appointments/";
  const std::string ld = "/api/verticals/logistics/delivery-orders/";
  // A row holds a label, the call, the method, the path, the query and the body. Each call is a
  // coroutine lambda whose captures live in the lambda object and not in the coroutine, so that
  // object must outlive the task it starts. Absent values are sent and not left out: assigning
  // only driver 7 sends vehicle_id as null, and a failure without a reason sends an empty text.
  // The status given to advanceAppointment does not appear in its body.
  expectCalls({
      {"salon services", [&s]() -> async::Task<void> { co_await s.getServices(); }, "GET", "/api/verticals/salon/services/", {}, nullptr},
      {"salon appointments", [&s]() -> async::Task<void> { co_await s.getAppointments(); }, "GET", sa,
       {"status=scheduled,confirmed,arrived,in_progress"}, nullptr},
      {"salon advance", [&s]() -> async::Task<void> { co_await s.advanceAppointment(4, "scheduled"); }, "POST", sa + "4/advance/", {}, empty},
      {"salon cancel", [&s]() -> async::Task<void> { co_await s.cancelAppointment(4); }, "POST", sa + "4/cancel/", {}, empty},
      {"salon checkout", [&s]() -> async::Task<void> { co_await s.checkoutAppointment(4, 42); }, "POST", sa + "4/checkout/", {},
       {{"order_id", 42}}},
      {"patients", [&h]() -> async::Task<void> { co_await h.getPatients(); }, "GET", "/api/verticals/health/patients/", {}, nullptr},
      {"clinic appointments", [&h]() -> async::Task<void> { co_await h.getAppointments(); }, "GET", ha,
       {"status=scheduled,confirmed,in_progress"}, nullptr},
      {"confirm", [&h]() -> async::Task<void> { co_await h.confirm(6); }, "POST", ha + "6/confirm/", {}, empty},
      {"start", [&h]() -> async::Task<void> { co_await h.start(6); }, "POST", ha + "6/start/", {}, empty},
      {"complete without an order", [&h]() -> async::Task<void> { co_await h.complete(6, std::nullopt); }, "POST", ha + "6/complete/", {},
       {{"order_id", nullptr}}},
      {"complete with an order", [&h]() -> async::Task<void> { co_await h.complete(6, 42); }, "POST", ha + "6/complete/", {},
       {{"order_id", 42}}},
      {"clinic cancel", [&h]() -> async::Task<void> { co_await h.cancel(6); }, "POST", ha + "6/cancel/", {}, empty},
      {"no show", [&h]() -> async::Task<void> { co_await h.noShow(6); }, "POST", ha + "6/no_show/", {}, empty},
      {"vehicles", [&l]() -> async::Task<void> { co_await l.getVehicles(); }, "GET", "/api/verticals/logistics/vehicles/", {"is_active=true"},
       nullptr},
      {"deliveries", [&l]() -> async::Task<void> { co_await l.getDeliveries(); }, "GET", ld, {}, nullptr},
      {"assign nobody", [&l]() -> async::Task<void> { co_await l.assign(8, std::nullopt, std::nullopt); }, "POST", ld + "8/assign/", {},
       {{"vehicle_id", nullptr}, {"driver_id", nullptr}}},
      {"assign a driver only", [&l]() -> async::Task<void> { co_await l.assign(8, std::nullopt, 7); }, "POST", ld + "8/assign/", {},
       {{"vehicle_id", nullptr}, {"driver_id", 7}}},
      {"assign both", [&l]() -> async::Task<void> { co_await l.assign(8, 3, 7); }, "POST", ld + "8/assign/", {},
       {{"vehicle_id", 3}, {"driver_id", 7}}},
      {"picked up", [&l]() -> async::Task<void> { co_await l.pickup(8); }, "POST", ld + "8/pickup/", {}, empty},
      {"in transit", [&l]() -> async::Task<void> { co_await l.inTransit(8); }, "POST", ld + "8/in_transit/", {}, empty},
      {"delivered", [&l]() -> async::Task<void> { co_await l.deliver(8); }, "POST", ld + "8/deliver/", {}, empty},
      {"failed without a reason", [&l]() -> async::Task<void> { co_await l.fail(8, ""); }, "POST", ld + "8/fail/", {}, {{"reason", ""}}},
      {"failed", [&l]() -> async::Task<void> { co_await l.fail(8, "Nobody home"); }, "POST", ld + "8/fail/", {},
       {{"reason", "Nobody home"}}},
  });
}

// An action answered with a success whose body is no record may have been taken (its key is kept); a list of
// the wrong type fails as unreadable.
TEST_F(WorkplaceRepositoriesTest, AnActionAnsweredWithoutARecordMayHaveBeenTakenAndAListOfTheWrongTypeFails) {
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    // A bare array is an accepted list shape, so the read fails on the text id "4" and not on the
    // outer form.
    if (request.method == "GET") return contract::Answer{200, json::array({{{"id", "4"}}})};
    // The status says success, but an array cannot be read as the record an action expects.
    return contract::Answer{200, json::array()};
  });
  // The two kinds of call fail with different exceptions. AnsweredWithoutRecord tells the caller
  // that the action's outcome is unknown, while JsonReadError from a list only means that nothing
  // could be read.
  EXPECT_THROW(loop.await(salon.advanceAppointment(4, "scheduled")), AnsweredWithoutRecord);
  EXPECT_THROW(loop.await(health.getAppointments()), JsonReadError);
  EXPECT_THROW(loop.await(logistics.getDeliveries()), JsonReadError);
}

// A plain TEST without the fixture: the next steps and sheet entries are worked out from the
// status text alone, so no server is needed.
TEST(WorkplaceStepsTest, EachStatusOffersItsChipAndItsSheet) {
  // Reduces the entries to their labels, so the comparison covers which entries are offered and in
  // what order, but nothing else about them.
  auto values = [](const std::vector<workplace::SheetEntry>& entries) {
    std::vector<std::string> labels;
    for (const auto& entry : entries) labels.push_back(entry.label);
    return labels;
  };
  using Labels = std::vector<std::string>;
  // The same row form serves all three workplaces. A chip of std::nullopt means that the card
  // offers no next step.
  struct Row {
    const char* status;
    std::optional<std::string> chip;
    Labels sheet;  // before "Close"
  };
  // When there is a next step, it also heads the sheet. Only in_progress adds the checkout entry.
  // A status the salon does not know, such as on_hold, is treated like completed: no step, but
  // cancelling is still offered.
  for (const Row& row : std::vector<Row>{{"scheduled", "Confirm", {"Confirm", "Cancel Appointment"}},
                                         {"confirmed", "Mark Arrived", {"Mark Arrived", "Cancel Appointment"}},
                                         {"arrived", "Start", {"Start", "Cancel Appointment"}},
                                         {"in_progress", "Complete", {"Complete", "Checkout with Order", "Cancel Appointment"}},
                                         {"completed", std::nullopt, {"Cancel Appointment"}},
                                         {"on_hold", std::nullopt, {"Cancel Appointment"}}}) {
    // The salon's next step is the label itself, whereas the clinic and delivery functions return
    // a step object whose label is taken out below.
    EXPECT_EQ(salonNextStep(row.status), row.chip) << "salon " << row.status;
    EXPECT_EQ(values(salonSheetEntries(row.status)), row.sheet) << "salon " << row.status;
  }
  // The clinic has no arrived stage, so confirmed leads straight to Start. No Show and Cancel
  // close the sheet for each status listed, completed included.
  for (const Row& row : std::vector<Row>{{"scheduled", "Confirm", {"Confirm", "No Show", "Cancel"}},
                                         {"confirmed", "Start", {"Start", "No Show", "Cancel"}},
                                         {"in_progress", "Complete", {"Complete", "No Show", "Cancel"}},
                                         {"completed", std::nullopt, {"No Show", "Cancel"}}}) {
    const auto step = healthNextStep(row.status);
    // The label is wrapped in an optional explicitly because the two branches of the conditional
    // need a common type, which a bare text and std::nullopt do not have.
    EXPECT_EQ(step ? std::optional<std::string>(step->label) : std::nullopt, row.chip) << "clinic " << row.status;
    EXPECT_EQ(values(healthSheetEntries(row.status)), row.sheet) << "clinic " << row.status;
  }
  // Mark Failed appears only once the goods are on their way: picked_up and in_transit have it,
  // pending and assigned do not. The three final statuses give an empty sheet, and there is no
  // cancel entry at any stage.
  for (const Row& row : std::vector<Row>{{"pending", "Assign", {"Assign"}},
                                         {"assigned", "Picked Up", {"Picked Up"}},
                                         {"picked_up", "In Transit", {"In Transit", "Mark Failed"}},
                                         {"in_transit", "Delivered", {"Delivered", "Mark Failed"}},
                                         {"delivered", std::nullopt, {}},
                                         {"failed", std::nullopt, {}},
                                         {"returned", std::nullopt, {}}}) {
    const auto step = deliveryNextStep(row.status);
    EXPECT_EQ(step ? std::optional<std::string>(step->label) : std::nullopt, row.chip) << "delivery " << row.status;
    EXPECT_EQ(values(deliverySheetEntries(row.status)), row.sheet) << "delivery " << row.status;
  }
  // The badge puts a space for the underscore and capitalises the rest.
  EXPECT_EQ(workplace::statusBadgeText("picked_up"), "PICKED UP");
}

}  // namespace
