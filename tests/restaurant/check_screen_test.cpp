// The check screen on the headless tester over the real session, providers and local database, against a
// loopback server that keeps one check: a main with a side and an option goes on in course 1 and a dessert
// in course 3, course 1 is sent with course 3 held, course 3 fired, the check billed and paid in cash in
// an open session, landing on the order's page; a payment whose 500 came after the server recorded it is
// found on the check read again; a bar tab shows no courses and takes payment only within
// 0.004 of its total; and a send made offline marks the lines on the local copy and hands the slip over.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/verticals/restaurant/check_screen.hpp"
#include "screens/verticals/restaurant/restaurant_seating.hpp"
#include "support/held_answers.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// A screen that seats table 4 (4 seats) as the service screen does.
class SeatingHost final : public ui::ConsumerStatefulViewOf<int> {
 public:
  // The opener's state is drawn as plain text, so a test can wait for "opening" while the server's
  // answer is held back.
  ui::Node build(ui::BuildContext&) override {
    DiningTable table;
    table.id = 4;
    table.number = "4";
    // The capacity comes from the route, so a test chooses the suggested guests by its address:
    // /service/4 starts at 2 guests and /service/2 at 1.
    table.capacity = props();
    return ui::Column{.children = {ui::Text{.key = "host-state", .text = opener.opening() ? "opening" : "idle"},
                                   ui::Button{.key = "host-seat", .label = "Seat", .onPressed = [this, table] {
                                                // Seating is a task that goes on after the press has
                                                // returned. The table is captured by value because
                                                // the local one ends with this build.
                                                ui::spawnFor(*this, opener._seat(*this, container(), table), "seating");
                                              }}}};
  }
  // Hands the task back so that a test can tell when the attempt has ended, and skips the seat
  // dialog, which would otherwise need input first.
  async::Task<void> openTakeaway() { return opener._open(*this, container(), "takeaway", {}); }

  // The callback redraws this view when the opener's state changes; without it the text would stay
  // at "idle" during an opening.
  CheckOpener opener{[this] { setState(); }};
};

// The restaurant and bar paths build the same screen, which lets the tests compare addresses after
// a split. Home and the order page are bare texts, so arriving there is easy to recognise.
std::vector<Route> checkRoutes() {
  auto check = [](const router::RouteState& s) {
    // The route's id is text and must be a whole number that starts with digits, since std::stoll
    // throws on anything it cannot read.
    return ui::view<CheckScreen>(CheckScreenProps{.checkId = std::stoll(s.pathParameters.at("id"))});
  };
  return {Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
          Route{.path = "/service/:seats", .builder = [](const router::RouteState& s) {
                  return ui::view<SeatingHost>(std::stoi(s.pathParameters.at("seats")));
                }},
          Route{.path = "/verticals/restaurant/checks/:id", .builder = check},
          Route{.path = "/verticals/bar/tabs/:id", .builder = check},
          Route{.path = "/sales/orders/:id", .builder = [](const router::RouteState& s) {
                  return ui::Text{.text = "order " + s.pathParameters.at("id")};
                }}};
}

// Prices are strings with two decimals, as in the catalogue answers below. Stock is not tracked,
// so no product depends on an inventory level.
json product(int id, const char* name, const char* price) {
  return {{"id", id}, {"name", name}, {"selling_price", price}, {"is_active", true}, {"is_sellable", true}, {"track_inventory", false}};
}

// One check as the server keeps it: lines added, sent, held, fired, billed and paid.
class CheckServerState {
 public:
  explicit CheckServerState(json check) : check_(std::move(check)) {}

  // Returns a copy made under the lock, so a handler can write out its answer while another
  // request changes the check.
  json check() {
    std::lock_guard lock(mutex_);
    return withCounts();
  }
  // Plays the server's part in an add: it gives out ids in the order of the body, prices the line
  // itself and leaves it pending. A steak and its chips added to a new check become 100 and 101.
  json addItems(const json& body) {
    std::lock_guard lock(mutex_);
    for (const auto& item : body["items"]) {
      const int product = item["product"];
      // The price comes from the product and not from the request: a steak is 20, a cake 7 and
      // anything else costs nothing, so two cakes give a line total of 14.
      const double price = product == 5 ? 20 : product == 9 ? 7 : 0;
      json modifiers = json::array();
      // The request carries bare option ids and the stored line needs names. Id 11 is "Medium",
      // the name the bill later shows beside the steak.
      for (const auto& id : item.value("modifiers", json::array())) modifiers.push_back({{"id", id}, {"name", id == 11 ? "Medium" : "Rare"}});
      check_["items"].push_back({{"id", nextId_++}, {"product", product}, {"name", product == 5 ? "Steak" : product == 6 ? "Chips" : "Cake"},
                                 {"quantity", item["quantity"]}, {"line_total", price * item["quantity"].get<double>()},
                                 {"course", item.value("course", 1)}, {"modifiers", modifiers}, {"notes", item.value("notes", "")},
                                 {"status", "pending"}, {"status_display", "Not sent"}});
    }
    return withCounts();
  }
  // Only pending lines move. With fire_courses [1] a line in course 1 becomes sent and one in
  // course 3 becomes held; a body without that key sends them all.
  json send(const json& body) {
    std::lock_guard lock(mutex_);
    // The body is kept as it came, so a test can check what the screen asked for and not just what
    // became of the lines.
    sendBodies_.push_back(body);
    for (auto& item : check_["items"]) {
      if (item["status"] != "pending") continue;
      const bool fired = !body.contains("fire_courses") ||
                         std::find(body["fire_courses"].begin(), body["fire_courses"].end(), item["course"]) != body["fire_courses"].end();
      item["status"] = fired ? "sent" : "held";
    }
    return withCounts();
  }
  // Releases one course: a held line of another course stays held, and a pending line of the same
  // course is left alone because it has not been through a send.
  json fire(const json& body) {
    std::lock_guard lock(mutex_);
    for (auto& item : check_["items"]) {
      if (item["status"] == "held" && item["course"] == body["course"]) item["status"] = "sent";
    }
    return withCounts();
  }
  json setStatus(const std::string& status) {
    std::lock_guard lock(mutex_);
    check_["status"] = status;
    check_["status_display"] = status == "billed" ? "Billed" : status == "open" ? "Open" : "Paid";
    return withCounts();
  }
  // Read from the test's thread while the handlers write on the server's, hence the lock and the
  // returned copy.
  std::string status() {
    std::lock_guard lock(mutex_);
    return check_["status"];
  }
  // Paid by the sales order `order`, which the check names from then on.
  void settleBy(int order) {
    // Status and order id change under one lock, so a read of the check sees either both or
    // neither. A paid check without its order would give the screen nothing to open.
    std::lock_guard lock(mutex_);
    check_["status"] = "paid";
    check_["status_display"] = "Paid";
    check_["order_id"] = order;
  }
  // Moves the chosen lines off this check; the new check is given back with its total.
  json split(const json& body, json newCheck) {
    // A line moves when its seat or its own id is named. Both keys must be in the body even when
    // one list is empty, because a const json cannot be indexed by a key it lacks.
    std::lock_guard lock(mutex_);
    splitBodies_.push_back(body);
    json moved = json::array();
    json kept = json::array();
    double total = 0;
    for (const auto& item : check_["items"]) {
      // The seat is looked for before it is read, since lines without a seat have no such key and
      // reading it from a const line is not allowed.
      const bool bySeat = item.contains("seat") && std::find(body["seats"].begin(), body["seats"].end(), item["seat"]) != body["seats"].end();
      const bool byLine = std::find(body["items"].begin(), body["items"].end(), item["id"]) != body["items"].end();
      if (bySeat || byLine) {
        moved.push_back(item);
        // The new check's total grows with each moved line; moving the one cake of 7 gives the 7
        // shown in the dialog.
        total += item["line_total"].get<double>();
      } else {
        kept.push_back(item);
      }
    }
    check_["items"] = kept;
    // newCheck was passed by value, so filling in its lines and totals does not touch the caller's
    // document.
    newCheck["items"] = moved;
    newCheck["totals"] = {{"subtotal", total}, {"free_with", 0}, {"service_charge", 0}, {"total", total}};
    return {{"new_check", newCheck}};
  }
  std::vector<json> splitBodies() {
    std::lock_guard lock(mutex_);
    return splitBodies_;
  }
  // Marks the line and keeps it in the list, as a voided line is still shown; the totals then
  // leave it out. The reason is recorded even when the request sent none, so tests can tell the
  // two kinds of removal apart.
  json voidItem(int lineId, const json& body) {
    std::lock_guard lock(mutex_);
    voids_.push_back({{"line", lineId}, {"reason", body.value("reason", "")}});
    for (auto& item : check_["items"]) {
      if (item["id"] == lineId) item["status"] = "voided";
    }
    return withCounts();
  }
  std::vector<json> voids() {
    std::lock_guard lock(mutex_);
    return voids_;
  }
  std::vector<json> sendBodies() {
    std::lock_guard lock(mutex_);
    return sendBodies_;
  }

  // The check's reads: how many came, and held while the test holds them.
  std::atomic<int> readsAsked{0};
  testsupport::HeldAnswers reads;

 private:
  // The caller must already hold mutex_. Counts are numbers of lines, not portions, and in_kitchen
  // takes in ready and served lines too. The total skips voided lines, so a voided 20 beside a
  // pending 14 and 3 leaves 17.
  json withCounts() {
    int pending = 0, held = 0, inKitchen = 0;
    double total = 0;
    for (const auto& item : check_["items"]) {
      const std::string status = item["status"];
      if (status == "pending") ++pending;
      if (status == "held") ++held;
      if (status == "sent" || status == "ready" || status == "served") ++inKitchen;
      if (status != "voided") total += item["line_total"].get<double>();
    }
    // Counts and totals go on a copy and are worked out afresh for each answer, so check_ holds no
    // figure that a later change could leave out of date.
    json out = check_;
    out["counts"] = {{"items", out["items"].size()}, {"pending", pending}, {"held", held}, {"in_kitchen", inKitchen}};
    out["totals"] = {{"subtotal", total}, {"free_with", 0}, {"service_charge", 0}, {"total", total}};
    return out;
  }

  // Guards everything below it. It cannot be locked twice by one thread, so the methods that hold
  // it call withCounts() and never check().
  std::mutex mutex_;
  json check_;
  std::vector<json> sendBodies_;
  std::vector<json> splitBodies_;
  std::vector<json> voids_;
  // Starts well above the ids the tests give their first lines, so an added line cannot clash with
  // one of those, and tests can wait for line-100 by name.
  int nextId_ = 100;
};

class CheckScreenTest : public LoopbackScreenTest {
 protected:
  // The answers that the tests share are registered here, before a test opens the screen, so its
  // first reads already find them. A test adds its own check and whatever it writes to.
  CheckScreenTest() : LoopbackScreenTest({"restaurant.view_servicecheck"}) {
    PriceFormatter::configure();
    server.get("/api/verticals/restaurant/settings/", [](const httplib::Request&, httplib::Response& res) {
      // The names end up in messages: course 3 is reported as "Desserts fired".
      answer(res, 200, {{"course_names", {"Starters", "Mains", "Desserts"}}, {"service_charge_percent", 0}});
    });
    server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 3}, {"next", nullptr},
                        {"results", {product(5, "Steak", "20.00"), product(6, "Chips", "0.00"), product(9, "Cake", "7.00")}}});
    });
    server.get("/api/products/selling-categories/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.get("/api/production/availability/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    server.get("/api/production/mains/", [](const httplib::Request&, httplib::Response& res) {
      // The steak is listed as a main with chips as its side, which is what brings up the sides
      // sheet after the steak's own dialog.
      answer(res, 200, json::array({{{"id", 5}, {"name", "Steak"}, {"price", "20.00"},
                                     {"sides", json::array({{{"id", 6}, {"name", "Chips"}, {"price", "0.00"}}})}}}));
    });
    server.get(R"(/api/verticals/restaurant/products/(\d+)/modifiers/)", [](const httplib::Request& req, httplib::Response& res) {
      // Only product 5 has options. A cake or a side gets an empty list and can go on the check
      // without a dialog.
      if (req.matches[1] != "5") return answer(res, 200, json::array());
      // The group is required and has a default, Medium, so its dialog can be confirmed without a
      // choice and the line still carries option 11.
      answer(res, 200, json::array({{{"id", 1}, {"name", "Doneness"}, {"min_select", 1}, {"max_select", 1},
                                     {"modifiers", json::array({{{"id", 10}, {"name", "Rare"}, {"price", "0.00"}},
                                                                {{"id", 11}, {"name", "Medium"}, {"price", "0.00"}, {"is_default", true}}})}}}));
    });
    server.get("/api/tenant-config/payment-methods/", [](const httplib::Request&, httplib::Response& res) {
      // A single active method marked as default, so the pay dialog needs no choice before it can
      // be confirmed.
      answer(res, 200, json::array({{{"id", 1}, {"name", "Cash"}, {"method_type", "cash"}, {"is_active", true}, {"is_default", true}}}));
    });
    server.get("/api/pos-sessions/sessions/current/", [this](const httplib::Request&, httplib::Response& res) {
      // The flag is read on each request, so a test decides by setting it before the screen asks.
      // Otherwise session 3 is open, and that id must come back in the order.
      if (noSession) return answer(res, 404, {{"detail", "No open session for this user"}});
      answer(res, 200, {{"id", 3}, {"session_number", "S-3"}, {"status", "open"}});
    });
  }
  // The server's handlers use the checks' states: it stops before they go.
  ~CheckScreenTest() override {
    // Reads still held are let go first, so that no handler is left waiting when the server stops.
    for (auto& state : states) state->reads.hold(false);
    endScreen();
    server.stop();
  }

  // Serves check `id`, starting as `check`, with its actions.
  // Check 77 of table 4, billed, with one steak served.
  CheckServerState& serveBilledSteak() {
    return serveCheck(77, {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 4}, {"table_name", "Table 4"},
                           {"guests", 2}, {"status", "billed"}, {"status_display", "Billed"},
                           {"items", json::array({{{"id", 1}, {"product", 5}, {"name", "Steak"}, {"quantity", 1}, {"line_total", 20},
                                                   {"course", 1}, {"status", "served"}}})}});
  }
  // Each check gets its own state and routes under its own id, so two can be served at once, as
  // the split test needs. The returned reference lets the test look at what the server received.
  CheckServerState& serveCheck(int id, json check) {
    // Each state has its own allocation, so the handlers' references stay good when the vector
    // grows for another check.
    CheckServerState& state = *states.emplace_back(std::make_unique<CheckServerState>(std::move(check)));
    const std::string base = "/api/verticals/restaurant/checks/" + std::to_string(id) + "/";
    // A request without a body counts as an empty object. Parsing is told not to throw, so broken
    // text cannot end the handler with an exception.
    auto body = [](const httplib::Request& req) { return req.body.empty() ? json::object() : json::parse(req.body, nullptr, false); };
    server.get(base, [&state](const httplib::Request&, httplib::Response& res) {
      // Counted before the wait: a test can see that the read has arrived while its answer is
      // still held back.
      ++state.readsAsked;
      state.reads.waitWhileHeld();
      answer(res, 200, state.check());
    });
    server.post(base + "add_items/", [&state, body](const httplib::Request& req, httplib::Response& res) { answer(res, 200, state.addItems(body(req))); });
    server.post(base + "send/", [&state, body](const httplib::Request& req, httplib::Response& res) { answer(res, 200, state.send(body(req))); });
    server.post(base + "fire/", [&state, body](const httplib::Request& req, httplib::Response& res) { answer(res, 200, state.fire(body(req))); });
    server.post(base + "bill/", [&state](const httplib::Request&, httplib::Response& res) { answer(res, 200, state.setStatus("billed")); });
    // The line's id is taken from the path, which is why this route is a pattern while the others
    // are plain text.
    server.post(base + R"(items/(\d+)/void/)", [&state, body](const httplib::Request& req, httplib::Response& res) {
      answer(res, 200, state.voidItem(std::stoi(req.matches[1]), body(req)));
    });
    server.post(base + "guest-left/", [&state](const httplib::Request&, httplib::Response& res) { answer(res, 200, state.setStatus("closed")); });
    server.post(base + "reopen/", [&state](const httplib::Request&, httplib::Response& res) { answer(res, 200, state.setStatus("open")); });
    return state;
  }

  // Starts at home and pushes the page on top, so that a screen which closes itself has somewhere
  // to return to. The check's result arrives in `pushed`.
  void open(const std::string& location) {
    startRouter(checkRoutes(), "/home");
    pushed.emplace(appRouter->push(location));
  }
  // Reads the flag from the node as it is now drawn. The button must be on the screen, so wait for
  // it first.
  bool enabled(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Button>().enabled; }
  // Reports a missing button instead of failing here, so the caller's ASSERT_TRUE stops the test
  // and can print what was shown.
  bool tapWhenShown(const std::string& key) {
    if (!waitFor(find::key(key))) return false;
    tester.tap(find::key(key));
    return true;
  }

  // Kept for the whole test because it becomes ready when the pushed page is left, which one test
  // waits for.
  std::optional<async::Task<std::any>> pushed;
  // These go before the base class and its server do, so the destructor has to stop the server
  // while they still exist.
  std::vector<std::unique_ptr<CheckServerState>> states;
  // Written by the test and read by a handler on another thread.
  std::atomic<bool> noSession{false};
};

TEST_F(CheckScreenTest, ACheckGoesFromTheMenuThroughTheKitchenToAPaidOrder) {
  CheckServerState& state = serveCheck(77, {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 4}, {"table_name", "Table 4"},
                          {"guests", 2}, {"server_name", "Ana"}, {"status", "open"}, {"status_display", "Open"},
                          {"items", json::array()}});
  std::mutex ordersLock;
  std::vector<json> orders;
  // This gate holds the order's answer back, giving the test time to look at the dialog while the
  // payment is under way.
  std::mutex gateLock;
  std::condition_variable gate;
  bool released = false;
  server.post("/api/orders/orders/", [&](const httplib::Request& req, httplib::Response& res) {
    {
      // The list is locked only for the append. Were it still locked during the wait, the test
      // could not count the orders and would never get as far as opening the gate.
      std::lock_guard lock(ordersLock);
      orders.push_back(json::parse(req.body));
    }
    std::unique_lock lock(gateLock);
    // The condition is tested before sleeping and after each wake, so neither an early release nor
    // a chance wake-up goes wrong.
    gate.wait(lock, [&] { return released; });
    // The check is paid before the answer leaves, so any read that the answer sets off already
    // finds it settled.
    state.setStatus("paid");
    answer(res, 201, {{"id", 900}});
  });
  open("/verticals/restaurant/checks/77");
  ASSERT_TRUE(waitFor(find::text("Table 4"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("C-77 / 2 guests")));
  // The menu loads apart from the check, so the check's title being shown does not mean that its
  // cards can be tapped.
  ASSERT_TRUE(waitFor(find::key("menu-product-5"))) << shownTexts();

  // The main opens its dialog (a required option with a default), then the sides sheet.
  tester.tap(find::key("menu-product-5").first());
  ASSERT_TRUE(waitFor(find::key("add-item-dialog"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Doneness · required")));
  // Nothing is chosen first: the default Medium already meets the required group.
  tester.tap(find::key("add-submit"));
  ASSERT_TRUE(waitFor(find::text("Sides for Steak"))) << shownTexts();
  tester.tap(find::key("side-6"));
  ASSERT_TRUE(tapWhenShown("sides-submit"));
  ASSERT_TRUE(waitFor(find::key("line-101"))) << shownTexts();  // the side after the main
  // A dessert in course 3.
  tester.tap(find::key("menu-course-3"));
  // The new line takes the course selected at the moment of the tap, so the selection must have
  // been drawn before the dessert is added.
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("menu-course-3")).node().as<ui::Chip>().selected; }));
  tester.tap(find::key("menu-product-9").first());
  ASSERT_TRUE(waitFor(find::key("line-102"))) << shownTexts();
  // Three pending lines, steak, chips and cake, and while they are unsent the check cannot be
  // paid.
  ASSERT_TRUE(waitFor(find::text("Send 3"))) << shownTexts();
  EXPECT_FALSE(enabled("check-pay"));

  // Course 1 goes, course 3 is held.
  tester.tap(find::key("check-send"));
  // Of the ways to send, this one fires the first course. The body must name course 1 alone, which
  // leaves the cake held.
  ASSERT_TRUE(tapWhenShown("send-first")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Sent to the kitchen"))) << shownTexts();
  ASSERT_EQ(state.sendBodies().size(), 1u);
  EXPECT_EQ(state.sendBodies()[0], json::parse(R"({"fire_courses":[1]})"));
  ASSERT_TRUE(waitFor(find::key("check-fire-3"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Held")));
  tester.tap(find::key("check-fire-3"));
  ASSERT_TRUE(waitFor(find::text("Desserts fired"))) << shownTexts();
  // The fire button goes once no held line is left in its course, and that shows the answer was
  // taken over.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("check-fire-3")); })) << shownTexts();

  tester.tap(find::key("check-bill"));
  ASSERT_TRUE(waitFor(find::text("Bill · Table 4"))) << shownTexts();
  // The option chosen by default is printed beside the name, which ties the bill to what the add
  // dialog sent.
  EXPECT_TRUE(tester.exists(find::text("Steak (Medium)")));
  tester.tap(find::key("bill-done"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bill-done")); }));
  // The label changes only after the check has come back as billed, so this also waits for the
  // bill to be recorded.
  ASSERT_TRUE(waitFor(find::text("Bill again"))) << shownTexts();

  tester.tap(find::key("check-pay"));
  ASSERT_TRUE(waitFor(find::key("pay-dialog"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return enabled("pay-submit"); }));
  tester.tap(find::key("pay-submit"));
  // Handlers append on the server's thread, so the count is read under the same lock.
  auto ordersSent = [&] {
    std::lock_guard lock(ordersLock);
    return orders.size();
  };
  // The dialog stays open while the payment runs, and a second press sends nothing.
  ASSERT_TRUE(pumpUntil([&] { return ordersSent() == 1; }));
  // Waits until the button shows that it is working, so that the next press lands during the
  // payment and not before it.
  ASSERT_TRUE(pumpUntil([&] { return tester.one(find::key("pay-submit")).node().as<ui::Button>().loading; }));
  tester.tap(find::key("pay-submit"));
  // Gives a second order time to arrive; a count taken at once could miss it.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(tester.exists(find::key("pay-dialog")));
  EXPECT_EQ(ordersSent(), 1u);
  {
    // Set under the gate's lock, so the change cannot fall between the handler's test of the
    // condition and its sleep and be lost.
    std::lock_guard lock(gateLock);
    released = true;
  }
  gate.notify_all();
  ASSERT_TRUE(waitFor(find::text("order 900"))) << shownTexts();
  std::lock_guard lock(ordersLock);
  ASSERT_EQ(orders.size(), 1u);
  // The key is made from the check's id, so paying the same check again would carry the same key.
  EXPECT_EQ(orders[0]["client_key"], "check-pay-77");
  EXPECT_EQ(orders[0]["restaurant_check_id"], 77);
  EXPECT_EQ(orders[0]["payment_method"], "cash");
  EXPECT_EQ(orders[0]["session_id"], 3);
  // Steak 20, chips 0 and cake 7 make 27, sent as text with two decimals.
  EXPECT_EQ(orders[0]["paid_amount"], "27.00");
  endScreen();
  server.stop();  // its order handler uses this test's locals
}

TEST_F(CheckScreenTest, ABarTabHasNoCoursesAndTakesPaymentOnlyWithinFourThousandths) {
  // The voided line is in course 2, so the lines name two courses. The missing headings therefore
  // come from the check being a tab and not from there being just one course.
  serveCheck(7, {{"id", 7}, {"number", "T-7"}, {"check_type", "tab"}, {"label", "Ann"}, {"guests", 3}, {"status", "open"},
                          {"status_display", "Open"},
                          {"items", json::array({{{"id", 1}, {"product", 9}, {"name", "Cake"}, {"quantity", 1}, {"line_total", 25.5},
                                                  {"course", 1}, {"status", "served"}},
                                                 {{"id", 2}, {"product", 9}, {"name", "Cake"}, {"quantity", 1}, {"line_total", 0},
                                                  {"course", 2}, {"status", "voided"}}})}});
  open("/verticals/bar/tabs/7");
  ASSERT_TRUE(waitFor(find::text("Tab: Ann"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("T-7")));
  EXPECT_FALSE(tester.exists(find::key("menu-course-1")));
  EXPECT_FALSE(tester.exists(find::key("course-heading-1")));
  EXPECT_FALSE(tester.exists(find::key("course-heading-2")));
  // Typing "ch" then "chi" within 250 ms searches once, for "chi".
  CheckScreen& screen = tester.view<CheckScreen>();
  tester.enterText(find::key("menu-search"), "ch");
  // 200 ms is short of the 250 ms delay, so "ch" has not been searched when the next text comes
  // and starts the delay again.
  tester.pump(std::chrono::milliseconds(200));
  tester.enterText(find::key("menu-search"), " chi ");
  // 400 ms have passed since the first text but only 200 since the second, so nothing has been
  // searched yet. The next 60 ms bring it to 260, and "chi" is searched without its spaces.
  tester.pump(std::chrono::milliseconds(200));
  EXPECT_EQ(screen.menuSearch(), "");
  tester.pump(std::chrono::milliseconds(60));
  EXPECT_EQ(screen.menuSearch(), "chi");

  tester.tap(find::key("check-pay"));
  ASSERT_TRUE(waitFor(find::key("pay-received"))) << shownTexts();
  // The prefilled total is selected when the field takes the focus: what the waiter types replaces it.
  tester.tap(find::key("pay-received"));
  tester.typeText("30");
  // 30 received for 25.50 leaves 4.50. Had the typed text been added to the prefilled total, the
  // change would be different.
  ASSERT_TRUE(waitFor(find::text("Change: " + PriceFormatter::format(4.5)))) << shownTexts();
  struct Case {
    const char* typed;
    bool enabled;
  };
  // 25.497 is 0.003 short and passes, 25.495 is 0.005 short, and "1,5" is not an amount. The last
  // row puts 30 back, so the change line checked after the loop has an amount to show.
  for (const Case& c : {Case{"25.497", true}, Case{"25.495", false}, Case{"1,5", false}, Case{"30", true}}) {
    tester.enterText(find::key("pay-received"), c.typed);
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(enabled("pay-submit"), c.enabled) << c.typed;
  }
  EXPECT_TRUE(tester.exists(find::text("Change: " + PriceFormatter::format(4.5))));
}

TEST_F(CheckScreenTest, WithoutATillSessionPayingSaysSoBeforeTheDialogAndOffersToOpenOne) {
  // Set before the screen opens, so there is no moment at which it could have read an open
  // session.
  noSession = true;
  serveCheck(7, {{"id", 7}, {"number", "T-7"}, {"check_type", "tab"}, {"label", "Ann"}, {"guests", 1}, {"status", "open"},
                 {"items", json::array({{{"id", 1}, {"product", 9}, {"name", "Cake"}, {"quantity", 1}, {"line_total", 7},
                                         {"course", 1}, {"status", "served"}}})}});
  open("/verticals/bar/tabs/7");
  ASSERT_TRUE(waitFor(find::text("Tab: Ann"))) << shownTexts();
  tester.tap(find::key("check-pay"));
  ASSERT_TRUE(waitFor(find::text("Open a POS session before taking payment, or ask the cashier to settle this check.")))
      << shownTexts();
  // The missing session has to be said before any amount is asked for, since nothing typed into
  // the dialog could be recorded.
  EXPECT_FALSE(tester.exists(find::key("pay-dialog")));
  tester.tap(find::text("Open session"));
  // The message's own action leads to where a session is opened, so the waiter need not look for
  // it.
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/pos/session/open"; })) << appRouter->location();
}

TEST_F(CheckScreenTest, AnOfflineSendMarksTheLocalCopyAndHandsTheSlipOver) {
  CheckServerState& state = serveCheck(78, {{"id", 78}, {"number", "C-78"}, {"check_type", "table"}, {"table", 5}, {"table_name", "Table 5"},
                          {"guests", 1}, {"status", "open"}, {"status_display", "Open"},
                          {"items", json::array({{{"id", 1}, {"product", 5}, {"name", "Steak"}, {"quantity", 1}, {"line_total", 20},
                                                  {"course", 1}, {"status", "pending"}},
                                                 {{"id", 2}, {"product", 9}, {"name", "Cake"}, {"quantity", 2}, {"line_total", 14},
                                                  {"course", 3}, {"status", "pending"}}})}});
  open("/verticals/restaurant/checks/78");
  // The check has been read and drawn before the connection goes, so there is a check to mark when
  // the send cannot reach the server.
  ASSERT_TRUE(waitFor(find::text("Send 2"))) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::key("check-send"));
  // The first course is fired, so the steak goes to the kitchen and the cake in course 3 becomes
  // held.
  ASSERT_TRUE(tapWhenShown("send-first")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Tell the kitchen"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("No connection, so their screen cannot show this yet. No receipt printer is set up.")));
  // The slip replaces the kitchen's screen, so it must list what is to be cooked now and nothing
  // that is being held.
  EXPECT_TRUE(tester.exists(find::text("1 x Steak")));
  EXPECT_FALSE(tester.exists(find::text("2 x Cake"))) << "the held course stays off the slip";
  tester.tap(find::key("handover-done"));
  ASSERT_TRUE(waitFor(find::text("Waiting to reach the kitchen"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Held")));
  // The lines look sent on the device while the server has seen no send at all, which is why their
  // text says they are waiting.
  EXPECT_TRUE(state.sendBodies().empty());
  // Adding offline a dish whose options were never read here ends the add with the message, and frees the menu.
  // (The menu is empty offline: the device holds no catalogue here, so the add is started as a card's tap starts it.)
  Product cake;
  cake.id = 9;
  cake.name = "Cake";
  // The add is given just the check's id and kind. Its lines are not needed, because it stops
  // before any is written.
  ServiceCheck shown;
  shown.id = 78;
  shown.checkType = "table";
  auto adding = tester.view<CheckScreen>()._add(shown, cake, ServiceSettings{}, false);
  ASSERT_TRUE(waitFor(find::textContaining("no saved copy to show"))) << shownTexts();
  // The task must end by itself after the message. If the adding mark stayed set, the menu would
  // refuse the next dish.
  ASSERT_TRUE(pumpUntil([&] { return adding.ready(); }));
  EXPECT_FALSE(tester.view<CheckScreen>().adding());
}

TEST_F(CheckScreenTest, NarrowWindowsShowTabsAndLinesAreRemovedOrVoidedBeforeTheGuestsLeave) {
  CheckServerState& state = serveCheck(79, {{"id", 79}, {"number", "C-79"}, {"check_type", "takeaway"}, {"label", "Ben"}, {"guests", 1},
                          {"status", "open"}, {"status_display", "Open"},
                          {"items", json::array({{{"id", 1}, {"product", 9}, {"name", "Cake"}, {"quantity", 2}, {"line_total", 14},
                                                  {"course", 1}, {"status", "pending"}},
                                                 {{"id", 2}, {"product", 9}, {"name", "Tea"}, {"quantity", 1}, {"line_total", 3},
                                                  {"course", 1}, {"status", "pending"}},
                                                 {{"id", 3}, {"product", 5}, {"name", "Steak"}, {"quantity", 1}, {"line_total", 20},
                                                  {"course", 2}, {"status", "sent"}}})}});
  // One under the limit of 900, so menu and bill take turns as tabs. It is still above 600, so the
  // actions have no row of their own yet.
  tester.setWindowSize({899, 720});
  open("/verticals/restaurant/checks/79");
  ASSERT_TRUE(waitFor(find::key("check-tabs"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("check-side")));
  EXPECT_FALSE(tester.exists(find::key("compact-actions")));
  // Two cakes and a tea are 3 portions not sent, though only two lines. The total is 14 plus 3
  // plus 20.
  ASSERT_TRUE(waitFor(find::text("View bill · 3 not sent · " + PriceFormatter::format(37)))) << shownTexts();
  tester.tap(find::key("to-the-bill"));
  ASSERT_TRUE(waitFor(find::key("check-panel"))) << shownTexts();

  // The cooking line is voided with a reason the settings require; spaces do not count.
  tester.tap(find::key("line-3"));
  ASSERT_TRUE(tapWhenShown("line-void")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Why is it voided?"))) << shownTexts();
  tester.enterText(find::key("reason-field"), "   ");
  pumpFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(enabled("reason-void"));
  // The ready-made reason is put into the field and enables the button; the server must later
  // receive it as "Wrong item".
  tester.tap(find::key("reason-quick-1"));
  ASSERT_TRUE(pumpUntil([&] { return enabled("reason-void"); }));
  tester.tap(find::key("reason-void"));
  ASSERT_TRUE(waitFor(find::text("Voided"))) << shownTexts();
  // Stepping a single pending line down removes it without a reason. Until the check is read again after it
  // nothing starts from the check as it was: the guests cannot be let go with the removed line counted.
  ASSERT_TRUE(waitFor(find::tooltip("Remove Tea"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("check-guests-left"))) << shownTexts();
  // Noted before the tap, so the read that follows the removal can be told from those made
  // earlier.
  const int readsBefore = state.readsAsked;
  // Held before the tap, as the read after the removal might otherwise be answered before the
  // button could be looked at.
  state.reads.hold(true);
  tester.tap(find::key("line-minus-2"));
  // Now the removal is recorded and the read has been asked for but not answered. This is the
  // short time in which the screen still shows the old lines.
  ASSERT_TRUE(pumpUntil([&] { return state.voids().size() == 2 && state.readsAsked > readsBefore; })) << shownTexts();
  pumpFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(enabled("check-guests-left"));
  state.reads.hold(false);
  EXPECT_EQ(state.voids()[0], json::parse(R"({"line":3,"reason":"Wrong item"})"));
  // The line was never sent to the kitchen, so its removal carries no reason, while the one in the
  // kitchen does.
  EXPECT_EQ(state.voids()[1], json::parse(R"({"line":2,"reason":""})"));

  // Under 600 the actions stand in a row of their own; nothing is in the kitchen, so the guests may leave.
  tester.setWindowSize({599, 720});
  ASSERT_TRUE(waitFor(find::key("compact-actions"))) << shownTexts();
  // The snack bars of the voids go first.
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("check-guests-left")); })) << shownTexts();
  tester.tap(find::key("check-guests-left"));
  // With the steak and the tea voided, the two cakes remain. They are one line, and the message
  // counts lines.
  ASSERT_TRUE(waitFor(find::textContaining("the 1 item written down go with them"))) << shownTexts();
  tester.tap(find::key("guests-free"));
  // Letting the guests go closes the screen, which uncovers home beneath it. The pushed page's
  // task must then finish too.
  ASSERT_TRUE(waitFor(find::text("home"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return pushed->ready(); }));
}

TEST_F(CheckScreenTest, OfflineAddingGoesOnFromTheStoredModifierGroups) {
  serveCheck(80, {{"id", 80}, {"number", "C-80"}, {"check_type", "table"}, {"table", 6}, {"table_name", "Table 6"}, {"guests", 1},
                  {"status", "open"}, {"status_display", "Open"}, {"items", json::array()}});
  server.get("/api/verticals/restaurant/modifier-groups/", [](const httplib::Request&, httplib::Response& res) {
    // The stored groups cover product 5 alone, so the cake added below is known to have no
    // options. That is different from having no groups stored at all, where the add ends with a
    // message.
    answer(res, 200, json::array({{{"id", 3}, {"name", "Size"}, {"products", {5}}, {"min_select", 0}, {"max_select", 1},
                                   {"modifiers", json::array({{{"id", 30}, {"name", "Large"}, {"price", "1.00"}}})}}}));
  });
  open("/verticals/restaurant/checks/80");
  ASSERT_TRUE(waitFor(find::text("Pick items from the menu."))) << shownTexts();
  // The groups were read while online (as the prefetch reads them).
  auto& container = providers();
  auto groups = container.read(restaurantServiceRepositoryProvider)->modifierGroups();
  // The groups must have arrived before the connection is cut, since after that they can come from
  // the device only.
  ASSERT_TRUE(pumpUntil([&] { return groups.ready(); }));
  std::move(groups).take();
  // Runs the loop until the switch is done, so the add below cannot start while still online.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  Product cake;
  cake.id = 9;
  cake.name = "Cake";
  cake.sellingPrice = 7;
  ServiceCheck shown;
  shown.id = 80;
  shown.checkType = "table";
  auto adding = tester.view<CheckScreen>()._add(shown, cake, ServiceSettings{}, false);
  ASSERT_TRUE(pumpUntil([&] { return adding.ready(); })) << shownTexts();
  // Looked for inside the panel, because a card in the menu could show the same name.
  ASSERT_TRUE(waitFor(find::text("Cake").inside(find::key("check-panel")))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Not sent")));
}

// ---- the More menu and seating ----

TEST_F(CheckScreenTest, AReopenedBillTakesALineAndIsPaidUnderTheChecksKey) {
  // The steak is served and the check billed, so the More menu offers to reopen it.
  CheckServerState& state = serveBilledSteak();
  std::mutex ordersLock;
  std::vector<json> orders;
  server.post("/api/orders/orders/", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(ordersLock);
    orders.push_back(json::parse(req.body));
    answer(res, 201, {{"id", 900}});
  });
  open("/verticals/restaurant/checks/77");
  ASSERT_TRUE(tapWhenShown("check-more")) << shownTexts();
  ASSERT_TRUE(tapWhenShown("more-reopen")) << shownTexts();
  // The server's status changes before the screen has finished with the answer. A tap on the menu
  // while it is busy could be ignored, so both are waited for.
  ASSERT_TRUE(pumpUntil([&] { return state.status() == "open" && !tester.view<CheckScreen>().busy(); }));
  ASSERT_TRUE(waitFor(find::key("menu-product-9"))) << shownTexts();
  tester.tap(find::key("menu-product-9").first());
  ASSERT_TRUE(waitFor(find::key("line-100"))) << shownTexts();
  // Being drawn is not enough: the button must also be free of anything lying over it.
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("check-send")); })) << shownTexts();
  tester.tap(find::key("check-send"));
  ASSERT_TRUE(waitFor(find::text("Sent to the kitchen"))) << shownTexts();
  // Payment becomes possible again once the new line has been sent and the check has come back.
  ASSERT_TRUE(pumpUntil([&] { return enabled("check-pay"); })) << shownTexts();
  tester.tap(find::key("check-pay"));
  ASSERT_TRUE(waitFor(find::key("pay-dialog"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return enabled("pay-submit"); }));
  tester.tap(find::key("pay-submit"));
  ASSERT_TRUE(waitFor(find::text("order 900"))) << shownTexts();
  std::lock_guard lock(ordersLock);
  ASSERT_EQ(orders.size(), 1u);
  // Never settled before: the check's own key, whichever device reopened it.
  EXPECT_EQ(orders[0]["client_key"], "check-pay-77");
  // The order covers both the steak from the first bill and the cake added after reopening, so
  // nothing already billed is lost or counted twice.
  EXPECT_EQ(orders[0]["items"], json::parse(R"([{"product_id":5,"quantity":1},{"product_id":9,"quantity":1}])"));
  endScreen();
  server.stop();
}

// A payment the server recorded although it answered with a 500: the check read again names the order that
// settled it, so the dialog says the payment was taken and the order opens, rather than the payment being
// offered again; a 500 that recorded nothing keeps the dialog and its amount.
TEST_F(CheckScreenTest, APaymentRecordedWhoseAnswerWasAServerErrorIsFoundOnTheCheck) {
  CheckServerState& state = serveBilledSteak();
  std::mutex ordersLock;
  std::vector<json> orders;
  // Atomic, because the test switches it between two payments while the handler reads it on its
  // own thread.
  std::atomic<bool> records{false};  // whether the next order is recorded before its 500
  server.post("/api/orders/orders/", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(ordersLock);
    orders.push_back(json::parse(req.body));
    // The check is settled before the 500 is written, so the read that follows the error is
    // certain to find the order.
    if (records) state.settleBy(900);
    answer(res, 500, {{"detail", "Server error"}});
  });
  open("/verticals/restaurant/checks/77");
  ASSERT_TRUE(waitFor(find::key("check-pay"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return enabled("check-pay"); })) << shownTexts();
  tester.tap(find::key("check-pay"));
  ASSERT_TRUE(waitFor(find::key("pay-dialog"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return enabled("pay-submit"); }));
  tester.tap(find::key("pay-submit"));
  // The first 500 recorded nothing. The check read again is still billed and names no order, so
  // the dialog can only say that it may have been recorded.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("pay-failure"))))
      << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("pay-dialog"))) << "not found on the check, the dialog stays";

  // From here on a payment is recorded and then answered with the same 500; what the screen finds
  // on the check is the only difference.
  records = true;
  ASSERT_TRUE(pumpUntil([&] { return enabled("pay-submit"); }));
  tester.tap(find::key("pay-submit"));
  // The 500 carries no order id, so 900 can have come only from the check's own order_id.
  ASSERT_TRUE(waitFor(find::text("order 900"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("pay-dialog")));
  std::lock_guard lock(ordersLock);
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0]["client_key"], "check-pay-77");
  // Both attempts use the same key, so a payment tried again after a lost answer can be recognised
  // as the same one.
  EXPECT_EQ(orders[1]["client_key"], "check-pay-77");
  endScreen();
  server.stop();  // its order handler uses this test's locals
}

TEST_F(CheckScreenTest, ASplitFromABarTabOpensTheNewCheckAsATab) {
  // The three lines differ in what a split may pick: one with seat 2, one without a seat, and a
  // voided one whose seat 5 must not be offered.
  CheckServerState& state = serveCheck(7, {{"id", 7}, {"number", "T-7"}, {"check_type", "tab"}, {"label", "Ann"}, {"status", "open"},
                          {"status_display", "Open"},
                          {"items", json::array({{{"id", 1}, {"product", 9}, {"name", "Cake"}, {"quantity", 1}, {"line_total", 7},
                                                  {"course", 1}, {"seat", 2}, {"status", "served"}},
                                                 {{"id", 2}, {"product", 9}, {"name", "Tea"}, {"quantity", 1}, {"line_total", 3},
                                                  {"course", 1}, {"status", "served"}},
                                                 {{"id", 3}, {"product", 9}, {"name", "Gone"}, {"quantity", 1}, {"line_total", 0},
                                                  {"course", 1}, {"seat", 5}, {"status", "voided"}}})}});
  // The new check needs routes of its own, since the test goes on to open it.
  serveCheck(8, {{"id", 8}, {"number", "T-8"}, {"check_type", "tab"}, {"label", "Ann (2)"}, {"status", "open"}, {"items", json::array()}});
  server.post("/api/verticals/restaurant/checks/7/split/", [&state](const httplib::Request& req, httplib::Response& res) {
    answer(res, 200, state.split(json::parse(req.body), {{"id", 8}, {"number", "T-8"}, {"check_type", "tab"}, {"status", "open"}}));
  });
  open("/verticals/bar/tabs/7");
  ASSERT_TRUE(tapWhenShown("check-more")) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("more-split"))) << shownTexts();
  // A tab has no guests entry and this check is not billed, so both entries are absent.
  EXPECT_FALSE(tester.exists(find::key("more-guests")));
  EXPECT_FALSE(tester.exists(find::key("more-reopen")));
  tester.tap(find::key("more-split"));
  ASSERT_TRUE(waitFor(find::key("split-dialog"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("split-seat-5"))) << "a voided line's seat";
  EXPECT_FALSE(tester.exists(find::key("split-line-3")));
  // A split that moves nothing would leave an empty check, so with no line ticked it cannot be
  // sent.
  EXPECT_FALSE(enabled("split-submit"));
  // The box is looked up again on each call, because the node from before a tap still has the old
  // value.
  auto box = [&](int line) { return tester.one(find::key("split-line-" + std::to_string(line))).node().as<ui::Checkbox>(); };
  // A seat replaces the lines ticked by hand and locks the boxes; clearing it leaves nothing ticked.
  tester.tap(find::key("split-line-2"));
  ASSERT_TRUE(pumpUntil([&] { return box(2).value; }));
  tester.tap(find::key("split-seat-2"));
  ASSERT_TRUE(pumpUntil([&] { return box(1).value; }));
  EXPECT_FALSE(box(2).value);
  EXPECT_FALSE(box(2).enabled);
  tester.tap(find::key("split-seat-2"));
  ASSERT_TRUE(pumpUntil([&] { return !box(1).value && box(1).enabled; }));
  // The earlier hand-made tick does not come back when the seat is cleared, so lines cannot move
  // that the waiter no longer sees as chosen.
  EXPECT_FALSE(box(2).value);
  EXPECT_FALSE(enabled("split-submit"));
  tester.tap(find::key("split-line-1"));
  ASSERT_TRUE(pumpUntil([&] { return enabled("split-submit"); }));
  tester.tap(find::key("split-submit"));
  ASSERT_TRUE(waitFor(find::text("Bill split"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("The items are on check T-8 (" + PriceFormatter::format(7) + ").")));
  ASSERT_EQ(state.splitBodies().size(), 1u);
  EXPECT_EQ(state.splitBodies()[0], json::parse(R"({"items":[1],"seats":[]})"));
  tester.tap(find::key("split-open"));
  ASSERT_TRUE(waitFor(find::text("Tab: Ann (2)"))) << shownTexts();
  // The new check keeps the path of the one it came from, so it opens as a bar tab.
  EXPECT_EQ(appRouter->location(), "/verticals/bar/tabs/8");
}

// A void the server refuses is said inside its dialog, which keeps the reason; the check stays open. A refusal
// because the check moved on meanwhile (a 409) has the check read again; a plain refusal does not.
TEST_F(CheckScreenTest, AMoveWithEveryTableTakenEndsWithTheErrorAndARefusedVoidIsSaidInItsDialog) {
  CheckServerState& state = serveCheck(77, {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 4}, {"table_name", "Table 4"}, {"guests", 2},
                  {"status", "open"}, {"items", json::array()}});
  server.get("/api/verticals/restaurant/tables/", [](const httplib::Request&, httplib::Response& res) {
    // The only table is the one this check stands at, so there is nowhere to move to.
    answer(res, 200, {{"results", json::array({{{"id", 4}, {"number", "4"}, {"capacity", 4}, {"status", "occupied"}}})}});
  });
  server.get("/api/verticals/restaurant/checks/", [](const httplib::Request&, httplib::Response& res) {
    // The list of open checks holds this check alone. It has to be left out, or the check would be
    // offered for merging with itself.
    answer(res, 200, {{"results", json::array({{{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 4}, {"status", "open"}}})}});
  });
  std::atomic<int> voidAnswers{0};
  server.post("/api/verticals/restaurant/checks/77/void/", [&voidAnswers](const httplib::Request&, httplib::Response& res) {
    // The counter gives the first void a plain refusal and each later one a conflict, so both
    // answers can be tried in one open dialog.
    if (voidAnswers++ == 0) return answer(res, 400, {{"detail", "Paid checks cannot be voided."}});
    answer(res, 409, {{"detail", "The check was paid on another till."}});
  });
  startRouter(checkRoutes(), "/home");
  pushed.emplace(appRouter->push("/verticals/restaurant/checks/77"));
  ASSERT_TRUE(tapWhenShown("check-more")) << shownTexts();
  ASSERT_TRUE(tapWhenShown("more-transfer")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Every table has a check. Merge the checks instead."))) << shownTexts();
  // The message takes the picker's place; an empty list of tables would leave the waiter with
  // nothing to choose.
  EXPECT_FALSE(tester.exists(find::text("Move to which table?")));
  // The only open check is this one: nothing to merge.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Every table has a check. Merge the checks instead.")); }));
  ASSERT_TRUE(tapWhenShown("check-more")) << shownTexts();
  ASSERT_TRUE(tapWhenShown("more-merge")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("There is no other open check."))) << shownTexts();

  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("There is no other open check.")); }));
  ASSERT_TRUE(tapWhenShown("check-more")) << shownTexts();
  ASSERT_TRUE(tapWhenShown("more-void")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Void check C-77?"))) << shownTexts();
  ASSERT_TRUE(tapWhenShown("reason-quick-2")) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return enabled("reason-void"); }));
  // Taken just before the press, so that each refusal can be judged by whether the check was read
  // after it.
  const int readsBefore = state.readsAsked;
  tester.tap(find::key("reason-void"));
  ASSERT_TRUE(waitFor(find::key("reason-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Paid checks cannot be voided.").inside(find::key("reason-failure")))) << shownTexts();
  // The reason is still in the field after the refusal, so a second try needs no typing.
  EXPECT_EQ(typedIn("reason-field"), "Opened by mistake");
  const auto sent = server.requestsTo("/api/verticals/restaurant/checks/77/void/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(json::parse(sent[0].body), (json{{"reason", "Opened by mistake"}}));
  // Gives an unwanted read time to show before the count is compared.
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(state.readsAsked, readsBefore) << "a plain refusal leaves the check as it is";
  ASSERT_TRUE(pumpUntil([&] { return enabled("reason-void"); }));
  tester.tap(find::key("reason-void"));
  ASSERT_TRUE(waitFor(find::text("The check was paid on another till.").inside(find::key("reason-failure")))) << shownTexts();
  // A conflict says the check has changed elsewhere, so what the screen shows is out of date and
  // must be fetched again.
  EXPECT_TRUE(pumpUntil([&] { return state.readsAsked > readsBefore; })) << "the check was not read again";
  tester.tap(find::key("reason-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("reason-dialog")); })) << shownTexts();
  // Leaving the screen would take a moment, so the address is looked at after a pause.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(appRouter->location(), "/verticals/restaurant/checks/77") << "a check whose void was refused stays open";
}

TEST_F(CheckScreenTest, SeatingATableOpensItsCheckOnceAndShowsIt) {
  // The opened check is served as well, because the screen that follows reads it by its id.
  serveCheck(42, {{"id", 42}, {"number", "C-42"}, {"check_type", "table"}, {"table", 4}, {"table_name", "Table 4"}, {"guests", 2},
                  {"status", "open"}, {"items", json::array()}});
  std::mutex lock;
  std::condition_variable gate;
  bool released = false;
  std::vector<json> opened;
  server.post("/api/verticals/restaurant/checks/", [&](const httplib::Request& req, httplib::Response& res) {
    // A unique_lock is needed since the wait gives the lock up while it sleeps. That is what lets
    // openedCount() look in while the answer is held.
    std::unique_lock held(lock);
    opened.push_back(json::parse(req.body));
    gate.wait(held, [&] { return released; });
    answer(res, 201, {{"id", 42}, {"number", "C-42"}, {"check_type", "table"}, {"table", 4}, {"status", "open"}});
  });
  auto openedCount = [&] {
    std::lock_guard held(lock);
    return opened.size();
  };
  open("/service/4");
  ASSERT_TRUE(tapWhenShown("host-seat")) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Seat Table 4"))) << shownTexts();
  // The table has 4 seats, and the suggestion for that is 2 guests.
  EXPECT_EQ(tester.one(find::key("seat-guests")).node().as<ui::Text>().text, "2");
  tester.enterText(find::key("seat-name"), "  Ann's party ");
  tester.tap(find::key("seat-submit"));
  ASSERT_TRUE(pumpUntil([&] { return openedCount() == 1; }));
  // The first opening is now on its way and held at the gate, so the next one is sure to meet it.
  ASSERT_TRUE(waitFor(find::text("opening")));
  // A second opening while the first runs sends nothing.
  auto again = tester.view<SeatingHost>().openTakeaway();
  // The second attempt ends by itself without waiting for the first, which is still held.
  ASSERT_TRUE(pumpUntil([&] { return again.ready(); }));
  EXPECT_EQ(openedCount(), 1u);
  {
    // Changed under the lock the handler waits with, so the wake-up cannot be missed.
    std::lock_guard held(lock);
    released = true;
  }
  gate.notify_all();
  ASSERT_TRUE(waitFor(find::text("Table 4"))) << shownTexts();
  EXPECT_EQ(appRouter->location(), "/verticals/restaurant/checks/42");
  std::lock_guard held(lock);
  // The name is sent without the spaces around it, and the guests are those that were suggested.
  EXPECT_EQ(opened[0], json::parse(R"({"table":4,"check_type":"table","guests":2,"label":"Ann's party"})"));
  endScreen();
  server.stop();
}

TEST_F(CheckScreenTest, TheSeatDialogKeepsTheGuestsWithinOneToFortyAndCancelOpensNothing) {
  // Two seats give a suggestion of one guest, so the test begins at the lower limit.
  open("/service/2");
  ASSERT_TRUE(tapWhenShown("host-seat")) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("seat-guests"))) << shownTexts();
  auto guests = [&] { return tester.one(find::key("seat-guests")).node().as<ui::Text>().text; };
  auto on = [&](const char* key) { return tester.one(find::key(key)).node().as<ui::IconButton>().enabled; };
  EXPECT_EQ(guests(), "1");
  EXPECT_FALSE(on("seat-guests-minus"));
  // Starting from 1, the 39 taps lead exactly to 40, where the plus button has to switch off.
  for (int i = 1; i < 40; ++i) tester.tap(find::key("seat-guests-plus"));
  ASSERT_TRUE(pumpUntil([&] { return guests() == "40"; }));
  EXPECT_FALSE(on("seat-guests-plus"));
  EXPECT_TRUE(on("seat-guests-minus"));
  tester.tap(find::key("seat-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("seat-dialog")); }));
  // Cancelling must also return the opener to idle, as otherwise the next seating would be
  // ignored.
  EXPECT_EQ(tester.one(find::key("host-state")).node().as<ui::Text>().text, "idle");
  // Every recorded request is looked at, so a write to any path would be noticed, not just one
  // that opens a check.
  for (const auto& request : server.requests()) EXPECT_NE(request.method, "POST") << request.path;
}

// The check's dialogs, its move and merge pickers and the seat dialog send while they are open. Escape before sending sends nothing; a
// refusal is said inside the dialog with the server's text and keeps what was chosen or typed; a 500 (the
// server may have taken it) says it may have been recorded, keeps the input and its key and reads the check
// again, and pressed again the same write goes under the same key; a second press while it sends is ignored.
struct CheckDialogRow {
  // Also selects the steps in openDialog(), the test in kept() and the refusal to give, so a new
  // row needs a branch in each of these.
  const char* name;
  bool billed;          // the check is billed with its lines served (else open with one unsent line)
  const char* dialog;   // the key of what stays open
  // For move and merge this is the table or check itself: tapping it sends at once, and there is
  // no separate button.
  const char* confirm;
  // The place inside the dialog where a refusal or a lost answer is told.
  const char* failure;
  const char* method;
  const char* path;     // of the write
  // The part of the body that must match. Other keys may be sent as well and are not compared.
  json body;
};

// GoogleTest finds this by the type of its argument and prints the row's name in a failure instead
// of its bytes.
void PrintTo(const CheckDialogRow& row, std::ostream* out) { *out << row.name; }

// Joins the screen fixture, with its server and checks, to a row as parameter, so each dialog runs
// through the same steps.
class CheckDialogSendTest : public CheckScreenTest, public ::testing::WithParamInterface<CheckDialogRow> {
 protected:
  // The handlers use the members below, which are gone before the base destructor runs. So the
  // held answers are released and the server stopped here already.
  ~CheckDialogSendTest() override {
    held.hold(false);
    endScreen();
    server.stop();
  }

  // Waits until the target can be tapped, then draws a frame so the result is there for the next
  // step. It returns nothing because ASSERT_TRUE can be used only in functions like that.
  void press(const ui::testing::Finder& finder) {
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(finder); })) << finder.description() << ": " << shownTexts();
    tester.tap(finder);
    tester.pump();
  }
  // Opens the row's dialog and gives it its input.
  void openDialog(const std::string& name) {
    // Each branch leaves the dialog open with input that differs from its starting value, so
    // kept() can later tell kept input from a dialog that was reset.
    if (name == "seat") {
      press(find::key("host-seat"));
      ASSERT_TRUE(waitFor(find::key("seat-name"))) << shownTexts();
      tester.enterText(find::key("seat-name"), "Ann's party");
    } else if (name == "split" || name == "guests") {
      press(find::key("check-more"));
      press(find::key(name == "split" ? "more-split" : "more-guests"));
      if (name == "split") {
        press(find::key("split-line-1"));
      } else {
        // The check has 2 guests, so one press makes the 3 that the row expects in the body.
        press(find::key("guest-count-plus"));
      }
    } else if (name == "line change") {
      press(find::key("line-1"));
      press(find::key("line-change"));
      ASSERT_TRUE(waitFor(find::key("edit-note"))) << shownTexts();
      tester.enterText(find::key("edit-note"), "no salt");
    } else if (name == "item") {
      press(find::tooltip("Quantity and options for Cake"));
      ASSERT_TRUE(waitFor(find::key("add-note"))) << shownTexts();
      tester.enterText(find::key("add-note"), "with cream");
    } else if (name == "move" || name == "merge") {
      press(find::key("check-more"));
      press(find::key(name == "move" ? "more-transfer" : "more-merge"));
      ASSERT_TRUE(waitFor(find::key(name == "move" ? "move-table-5" : "merge-check-78"))) << shownTexts();
    } else if (name == "payment") {
      press(find::key("check-pay"));
      ASSERT_TRUE(waitFor(find::key("pay-received"))) << shownTexts();
      tester.enterText(find::key("pay-received"), "50");
    }
    tester.pump();
  }
  // Move and merge have nothing typed, so for them the choice still being listed is enough. The
  // last line serves the payment.
  bool kept(const std::string& name) {
    if (name == "seat") return typedIn("seat-name") == "Ann's party";
    if (name == "split") return tester.one(find::key("split-line-1")).node().as<ui::Checkbox>().value;
    if (name == "guests") return tester.one(find::key("guest-count")).node().as<ui::Text>().text == "3";
    if (name == "line change") return typedIn("edit-note") == "no salt";
    if (name == "item") return typedIn("add-note") == "with cream";
    if (name == "move") return tester.exists(find::key("move-table-5"));
    if (name == "merge") return tester.exists(find::key("merge-check-78"));
    return typedIn("pay-received") == "50";
  }
  // The requests of `method` to "/api/" + `path`.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> all = server.requestsTo("/api/" + path);
    // A path can take reads as well as writes, so what the server recorded is narrowed down to the
    // one method.
    std::erase_if(all, [&](const testsupport::RecordedRequest& request) { return request.method != method; });
    return all;
  }

  // Holds the row's write back, so the test can press a second time while the first is still
  // unanswered.
  testsupport::HeldAnswers held;
  testsupport::Refusals refusals;
  std::atomic<bool> failNext{false};  // the next write is answered with a 500 (the server may have taken it)
};

TEST_P(CheckDialogSendTest, SendsWhileOpenAndSaysARefusalInside) {
  const CheckDialogRow& row = GetParam();
  const std::string name = row.name;
  json lines = row.billed ? json::array({{{"id", 1}, {"product", 9}, {"name", "Cake"}, {"quantity", 1}, {"line_total", 7},
                                          {"course", 1}, {"status", "served"}}})
                          : json::array({{{"id", 1}, {"product", 9}, {"name", "Cake"}, {"quantity", 1}, {"line_total", 7},
                                          {"course", 1}, {"status", "pending"}, {"status_display", "Not sent"}},
                                         {{"id", 2}, {"product", 9}, {"name", "Tea"}, {"quantity", 1}, {"line_total", 3},
                                          {"course", 1}, {"status", "served"}}});
  // The row's write: held while the test holds it, refused when told to, else answered.
  // Registered before the check's own routes, which it stands in front of.
  CheckServerState* state = nullptr;
  // `state` is captured by reference because it is still null here: the check is served after this
  // route. It is set before the screen opens, so no request meets the null.
  auto write = [this, &state, name](const httplib::Request& req, httplib::Response& res) {
    // The order counts: the request is held first, then refused if one is due, then failed if one
    // is due, and only after that answered as a success.
    held.waitWhileHeld();
    if (refusals.refuses(name, res, "Refused by the restaurant: " + name)) return;
    // exchange() reads and clears the flag in one step, so exactly one write gets the 500 and the
    // press after it succeeds.
    if (failNext.exchange(false)) return answer(res, 500, {{"detail", "Server error"}});
    if (name == "split") {
      return answer(res, 200, {{"new_check", {{"id", 8}, {"number", "C-8"}, {"check_type", "table"}, {"status", "open"}}}});
    }
    if (name == "seat") return answer(res, 201, {{"id", 42}, {"number", "C-42"}, {"check_type", "table"}, {"table", 4}, {"status", "open"}});
    if (name == "payment") return answer(res, 201, {{"id", 900}});
    // The add is really carried out on the state, so the check read afterwards has the new line.
    if (name == "item") return answer(res, 200, state->addItems(json::parse(req.body)));
    answer(res, 200, state->check());
  };
  const std::string path = std::string("/api/") + row.path;
  // Guests are saved with a PATCH, the other rows send a POST, and the server keeps separate
  // routes for the two.
  if (std::string(row.method) == "PATCH") {
    server.patch(path, write);
  } else {
    server.post(path, write);
  }
  state = &serveCheck(77, {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 4}, {"table_name", "Table 4"},
                           {"guests", 2}, {"status", row.billed ? "billed" : "open"}, {"items", lines}});
  // The pickers need somewhere to go: table 5 is available and check 78 is another open check,
  // beside this check and its own table.
  if (name == "move" || name == "merge") {
    server.get("/api/verticals/restaurant/tables/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array({{{"id", 4}, {"number", "4"}, {"capacity", 4}, {"status", "occupied"}},
                                                 {{"id", 5}, {"number", "5"}, {"capacity", 6}, {"status", "available"}}})}});
    });
    server.get("/api/verticals/restaurant/checks/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array({{{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 4}, {"status", "open"}},
                                                 {{"id", 78}, {"number", "C-78"}, {"check_type", "tab"}, {"label", "Jo"},
                                                  {"status", "open"}}})}});
    });
  }
  if (name == "seat") {
    // A seating ends on the new check's screen, so check 42 must be there to be read.
    serveCheck(42, {{"id", 42}, {"number", "C-42"}, {"check_type", "table"}, {"table", 4}, {"table_name", "Table 4"},
                    {"status", "open"}, {"items", json::array()}});
    open("/service/4");
  } else {
    open("/verticals/restaurant/checks/77");
    ASSERT_TRUE(waitFor(find::key("line-1"))) << shownTexts();
  }
  ASSERT_TRUE(waitFor(find::key(name == "seat" ? "host-seat" : "check-more"))) << shownTexts();

  // First round: the dialog is filled in and then closed with Escape, so any write found
  // afterwards was sent by typing or choosing alone.
  openDialog(name);
  tester.sendKey(ui::keys::escape);
  tester.pump();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.dialog)); })) << "Escape closes the dialog";
  EXPECT_TRUE(sent(row.method, row.path).empty()) << "nothing sent before the press";

  // Second round: the refusal is prepared before the press, and the dialog has to stay with its
  // input and the server's own words.
  refusals.refuseNext(name);
  openDialog(name);
  press(find::key(row.confirm));
  ASSERT_TRUE(waitFor(find::key(row.failure))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Refused by the restaurant: " + name).inside(find::key(row.failure)))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key(row.dialog)));
  EXPECT_TRUE(kept(name));

  // Counted before the failing write, so that a later read can be put down to it.
  const std::size_t readsBefore = sent("GET", "verticals/restaurant/checks/77/").size();
  failNext = true;
  // Held so that the write is still unanswered when the second press comes.
  held.hold(true);
  tester.tap(find::key(row.confirm));
  tester.pump();
  // The refused write was the first, so two means that this one has reached the server and is
  // waiting there.
  ASSERT_TRUE(pumpUntil([&] { return sent(row.method, row.path).size() == 2; }));
  tester.tap(find::key(row.confirm));  // a second press while it sends
  tester.pump();
  held.hold(false);
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key(row.failure))))
      << shownTexts();
  EXPECT_TRUE(kept(name));
  // When seating there is no check yet, so there is none to read again.
  if (name != "seat") {
    EXPECT_TRUE(pumpUntil([&] { return sent("GET", "verticals/restaurant/checks/77/").size() > readsBefore; }))
        << "the check is read again";
  }

  // Third round: nothing stands in the way now, so the same press with the kept input succeeds and
  // closes the dialog.
  press(find::key(row.confirm));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.dialog)); })) << "closed once recorded: " << shownTexts();
  const auto posts = sent(row.method, row.path);
  // One refused, one answered with a 500 and one recorded. A fourth would have come from the press
  // made during the sending.
  ASSERT_EQ(posts.size(), 3u) << "the second press sent nothing";
  for (const auto& request : posts) {
    const json body = json::parse(request.body);
    // Checks the row's keys alone. A key missing from the request reads as null and so fails
    // against the expected value.
    for (const auto& [key, value] : row.body.items()) EXPECT_EQ(body.value(key, json()), value) << key;
    EXPECT_FALSE(request.header("X-Idempotency-Key").empty());
  }
  // The refused write's key is not compared here: only the 500 leaves it open whether the write
  // was taken, and that is when the key must stay the same.
  EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[2].header("X-Idempotency-Key")) << "after a lost answer the same write goes under its key";
}

INSTANTIATE_TEST_SUITE_P(
    CheckDialogs, CheckDialogSendTest,
    ::testing::Values(
        CheckDialogRow{"split", false, "split-dialog", "split-submit", "split-failure", "POST", "verticals/restaurant/checks/77/split/",
                       {{"items", {1}}, {"seats", json::array()}}},
        CheckDialogRow{"guests", false, "guest-count-dialog", "guest-count-save", "guest-count-failure", "PATCH",
                       "verticals/restaurant/checks/77/details/", {{"guests", 3}}},
        CheckDialogRow{"seat", false, "seat-dialog", "seat-submit", "seat-failure", "POST", "verticals/restaurant/checks/",
                       {{"table", 4}, {"label", "Ann's party"}}},
        CheckDialogRow{"line change", false, "edit-item-dialog", "edit-save", "edit-failure", "POST",
                       "verticals/restaurant/checks/77/items/1/", {{"notes", "no salt"}}},
        CheckDialogRow{"item", false, "add-item-dialog", "add-submit", "add-failure", "POST", "verticals/restaurant/checks/77/add_items/",
                       {{"items", {{{"product", 9}, {"quantity", 1}, {"modifiers", json::array()}, {"notes", "with cream"},
                                           {"course", 1}}}}}},
        CheckDialogRow{"move", false, "move-table-dialog", "move-table-5", "move-table-failure", "POST",
                       "verticals/restaurant/checks/77/transfer/", {{"table", 5}}},
        CheckDialogRow{"merge", false, "merge-check-dialog", "merge-check-78", "merge-check-failure", "POST",
                       "verticals/restaurant/checks/77/merge/", {{"source", 78}}},
        CheckDialogRow{"payment", true, "pay-dialog", "pay-submit", "pay-failure", "POST", "orders/orders/",
                       {{"client_key", "check-pay-77"}, {"paid_amount", "50.00"}}}),
    [](const ::testing::TestParamInfo<CheckDialogRow>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "line change"
      // becomes "line_change". The names must also differ from row to row.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

}  // namespace
