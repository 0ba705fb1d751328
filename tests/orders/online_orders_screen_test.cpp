// The online orders, the online shop's settings and the website requests on the headless tester against
// the loopback server: the open list read once per 10 seconds and never twice at a time, no reads once
// the screen is gone, the stages the server records with the payment question before "done", the alert
// that sounds once for a restaurant, the settings as "Save" sends them, and a request marked with its notes.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/online_store_providers.hpp"
#include "screens/sales_operations/online_orders_screen.hpp"
#include "screens/sales_operations/online_store_settings_screen.hpp"
#include "screens/sales_operations/website_requests_screen.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "ui/controls.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// One write as the server received it. The body is parsed without exceptions, so a body that is no
// JSON is kept as a discarded value and nothing is thrown in the server's handler.
struct Posted {
  std::string method;
  std::string path;
  json body;
};

// The server answers on its own threads while a test runs, so both sides share the fields below
// under `mutex`. A test sets lists, statuses and holds first, drives the screen, then reads the
// counters and the recorded writes through the locking helpers.
class OnlineShopScreensTest : public LoopbackScreenTest {
 protected:
  // One reply function serves GET, POST and PATCH for all paths, and the order of its checks
  // matters: business modules first, then writes, then the failing read status, then the read
  // routes. Whatever none of them matches gets a 404.
  OnlineShopScreensTest() : LoopbackScreenTest({}) {
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      // A unique_lock and not a lock_guard, because the waits below must give the mutex up while a
      // reply is held. Otherwise the test could not read a counter or call release() meanwhile.
      std::unique_lock lock(mutex);
      // Answered before anything else for any method, so a write to the modules never lands in
      // `posted`, and the modules stay readable while readStatus makes the other reads fail.
      if (req.path.rfind("/api/tenant-config/business-modules/", 0) == 0) return answer(res, 200, modules);
      if (req.method != "GET") {
        // Recorded before the hold and before the status is chosen, so writes() also counts a
        // write that is still waiting or is refused.
        posted.push_back({req.method, req.path, json::parse(req.body, nullptr, false)});
        if (req.path == "/api/tenant-config/online-store/") {
          released.wait(lock, [this] { return !holdSave; });
          // A refused save names the field it concerns, while other refused writes carry a plain
          // "detail". The two have separate statuses, so a test can refuse one kind alone.
          if (settingsStatus != 200) return answer(res, settingsStatus, {{"title", json::array({"The title is too long."})}});
          // With `stored` null the server echoes the settings it was sent, as if it had recorded
          // them. Any other value is sent back in their place, still with a 200.
          return answer(res, 200, stored.is_null() ? json::parse(req.body) : stored);
        }
        return answer(res, writeStatus, writeStatus == 200 ? json{{"ok", true}} : json{{"detail", "The server said no."}});
      }
      // A failing read returns here, before the open list is counted, so reads() counts just the
      // open-list requests that got past this status.
      if (readStatus != 200 && req.path.rfind("/api/tenant-config/business-modules/", 0) != 0) {
        return answer(res, readStatus, {{"detail", "The service is resting."}});
      }
      if (req.path == "/api/orders/online-orders/") {
        // Just the requests for the open list are counted and held. Any other value of "show" gets
        // the closed orders at once.
        const bool open = req.get_param_value("show") == "open";
        if (open) {
          ++openReads;
          ++inFlight;
          // The peak is taken after this request has counted itself. The wait below frees the
          // mutex, so a second read arriving during a held one would get in here and raise the
          // peak to 2.
          maxInFlight = std::max(maxInFlight, inFlight);
          released.wait(lock, [this] { return !holdOpen; });
          --inFlight;
        }
        // The list is picked after the wait, so a held read answers with the orders as they stand
        // at release, not as they stood when it arrived.
        return answer(res, 200, open ? openOrders : closedOrders);
      }
      if (req.path == "/api/tenant-config/online-store/") return answer(res, 200, settings);
      if (req.path == "/api/tenant-config/website-enquiries/") return answer(res, 200, enquiries);
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
    server.patch(".*", reply);
    // Points the sound settings at the test's own folder, where the mute written by a test can be
    // looked for on disk.
    RestaurantSoundStore::setBaseFolder([dir = folder.path().string()] { return dir; });
    // Takes the place of the audio player: "play" is counted, every method gets a null result, and
    // no sound is made. The registry is shared by the whole process, so the destructor has to take
    // the handler out again.
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/audio_player", [this](const std::string& method, const json&) -> async::Task<json> {
          if (method == "play") ++sounds;
          co_return json(nullptr);
        });
  }
  // The order matters. Held replies are released first, as a reply still waiting uses this
  // object's mutex and condition variable. The screen is ended here and not left to the base
  // class, whose destructor runs only after the members of this class are gone.
  ~OnlineShopScreensTest() override {
    release();
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/audio_player");
    RestaurantSoundStore::setBaseFolder({});
  }

  // Starts the router at `location` with the three screens under test, a customers page wrapped by
  // the website requests, and plain text pages. The text pages let a test see that a navigation
  // arrived without building the real page.
  void open(const std::string& location) {
    auto page = [](ui::Node node) { return [node](const router::RouteState&) -> ui::Node { return node; }; };
    startRouter({{.path = "/online", .builder = page(ui::view<OnlineOrdersScreen>())},
                 {.path = "/shop", .builder = page(ui::view<OnlineStoreSettingsScreen>())},
                 {.path = "/requests", .builder = page(ui::view<WebsiteRequestsScreen>())},
                 {.path = "/customers", .builder = page(WithWebsiteRequests{.moduleKey = "general", .child = ui::Text{.text = "Customers"}})},
                 {.path = "/elsewhere", .builder = page(ui::Text{.text = "Elsewhere"})},
                 {.path = "/sales/online-store", .builder = page(ui::Text{.text = "Shop settings page"})},
                 {.path = "/sales/orders/:id", .builder = [](const router::RouteState& s) -> ui::Node {
                    // Shows the id from the path, so a test can tell which sale was opened:
                    // "/sales/orders/5" reads "Sale 5".
                    return ui::Text{.text = "Sale " + s.param("id")};
                  }}},
                location);
  }
  // Ends both holds at once. The flags change under the mutex, so a reply between checking its
  // flag and going to sleep cannot miss the wake-up. Both kinds of held reply wait on the same
  // condition variable, hence notify_all.
  void release() {
    {
      std::lock_guard lock(mutex);
      holdOpen = false;
      holdSave = false;
    }
    released.notify_all();
  }
  int reads() {
    std::lock_guard lock(mutex);
    return openReads;
  }
  // Returns a copy, so what a test keeps stays as it was at that moment while the server goes on
  // recording.
  std::vector<Posted> writes() {
    std::lock_guard lock(mutex);
    return posted;
  }
  void setOpen(json orders) {
    std::lock_guard lock(mutex);
    openOrders = std::move(orders);
  }
  // One poll: the 10 seconds pass and its read is answered.
  void poll() {
    // Taken before the clock moves, as the read may reach the server during the pump itself. The
    // wait needs the read to have arrived and been answered, so this must not be called while the
    // open list is held. The last 100 ms give the answer time to get from the server to the
    // screen.
    const int before = reads();
    tester.pump(std::chrono::seconds(10));
    pumpUntil([&] { return reads() > before && inFlightNow() == 0; });
    pumpFor(std::chrono::milliseconds(100));
  }
  int inFlightNow() {
    std::lock_guard lock(mutex);
    return inFlight;
  }

  std::mutex mutex;
  std::condition_variable released;
  bool holdOpen = false;
  bool holdSave = false;  // a save of the shop's settings waits at the server until released
  // openReads counts arrivals over the whole test, inFlight those not yet answered, maxInFlight
  // the most there were at once. `sounds` counts the "play" calls on the audio channel.
  int openReads = 0, inFlight = 0, maxInFlight = 0, sounds = 0;
  // The status for writes other than the shop's settings. Anything but 200 also changes the body
  // to "The server said no."
  int writeStatus = 200;
  int settingsStatus = 200;  // the status a save of the shop's settings is answered with
  // Atomic because the tests set it without taking the mutex while the server's threads may be
  // reading it.
  std::atomic<int> readStatus{200};
  // What the reads answer with. The modules start empty, so a test that wants a restaurant has to
  // add that module before it opens the screen.
  json openOrders = json::array(), closedOrders = json::array(), modules = json::array(), settings = json::object();
  json stored = nullptr, enquiries = json::array();
  std::vector<Posted> posted;
};

// An order with a goods line, a line named "Delivery" and one named "Delivery fee", close enough
// in name to catch a screen that hides the wrong one. Its payment status follows `paid`:
// deliveryOrder(1, 100, 0) is WEB-1, unpaid, with 100 due.
json deliveryOrder(int id, double total, double paid, const char* stage = "ready") {
  return {{"id", id}, {"order_number", "WEB-" + std::to_string(id)}, {"customer_name", "Ann Banda"}, {"customer_phone", "+265 888"},
          {"fulfilment", "delivery"}, {"stage", stage}, {"stage_label", "Ready"}, {"payment_status", paid > 0 ? "partial" : "unpaid"},
          {"total", total}, {"paid_amount", paid}, {"address", "Area 47"},
          {"items", json::array({{{"name", "Rice 5kg"}, {"quantity", 2}}, {{"name", "Delivery"}, {"quantity", 1}},
                                 {{"name", "Delivery fee"}, {"quantity", 1}}})}};
}

TEST_F(OnlineShopScreensTest, TheOpenListIsReadOncePerPollAndNeverTwiceAtATime) {
  setOpen(json::array({deliveryOrder(1, 100, 0)}));
  open("/online");
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("2 x Rice 5kg")));
  EXPECT_TRUE(tester.exists(find::text("1 x Delivery fee")));
  // find::text compares the whole text: the fee line found just above contains these words and
  // still does not count as a match.
  EXPECT_FALSE(tester.exists(find::text("1 x Delivery")));
  const int first = reads();
  EXPECT_EQ(first, 1);
  // The sales list's label counts the open orders of the latest answer.
  std::optional<int> toFulfil;
  auto counting = providers().listen(onlineOrdersToFulfilProvider, [&](const auto*, const auto& next) {
    // An answer counts once it has a value and is no longer loading, so a value carried along
    // during a new read is not mistaken for the new one.
    if (next.hasValue() && !next.isLoading()) toFulfil = next.value();
  }, true);
  ASSERT_TRUE(pumpUntil([&] { return toFulfil == 1; }));
  setOpen(json::array({deliveryOrder(1, 100, 0), deliveryOrder(2, 50, 0, "received")}));

  poll();
  EXPECT_EQ(reads(), first + 1);
  // The count follows once the answer has gone through the provider.
  EXPECT_TRUE(pumpUntil([&] { return toFulfil == 2; })) << toFulfil.value_or(-1);
  // The listener writes to a local of this test. With it cancelled, the read counts from here on,
  // above all those after the screen is left, do not depend on the test's own subscription.
  counting.cancel();
  poll();
  EXPECT_EQ(reads(), first + 2);

  // A slow answer: the ticks that come while it runs send nothing more. Time must move while the server
  // holds it, so the test loop does not wait for the answer before it fires the ticks.
  {
    std::lock_guard lock(mutex);
    holdOpen = true;
  }
  tester.loop().holdClockForForeignWork(false);
  tester.pump(std::chrono::seconds(10));
  ASSERT_TRUE(pumpUntil([&] { return inFlightNow() == 1; }));
  tester.pump(std::chrono::seconds(10));
  tester.pump(std::chrono::seconds(10));
  pumpFor(std::chrono::milliseconds(200));
  // Three ticks passed, 30 seconds in all, but one request went out. Counted from the start that
  // makes 4 reads: the opening one, two polls and the held one.
  EXPECT_EQ(reads(), first + 3);
  release();
  ASSERT_TRUE(pumpUntil([&] { return inFlightNow() == 0; }));
  tester.loop().holdClockForForeignWork(true);
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(tester.exists(find::text("Ann Banda")));  // kept on screen throughout

  // Gone from the screen, no more reads.
  appRouter->go("/elsewhere");
  ASSERT_TRUE(waitFor(find::text("Elsewhere")));
  const int left = reads();
  // 40 seconds are four poll intervals, so a timer that outlived the screen would show up as extra
  // reads.
  for (int i = 0; i < 4; ++i) tester.pump(std::chrono::seconds(10));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(reads(), left);
  // Covers the whole test, not just the held answer: at no moment did two open-list reads overlap
  // at the server.
  EXPECT_EQ(maxInFlight, 1);
}

// Each of the three pages is opened while reads answer 503, then retried after the status is back
// to 200. The status has to change before the tap, or the retry would fail as well.
TEST_F(OnlineShopScreensTest, AListThatCannotBeReadOffersRetry) {
  readStatus = 503;
  open("/online");
  ASSERT_TRUE(waitFor(find::text("Could not load online orders"))) << shownTexts();
  readStatus = 200;
  setOpen(json::array({deliveryOrder(3, 100, 0)}));
  tester.tap(find::text("Retry"));
  EXPECT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();

  // The settings page shows its own failure, and no Save until a load succeeds.
  readStatus = 503;
  appRouter->go("/shop");
  ASSERT_TRUE(waitFor(find::text("Could not load the online shop"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("online-store-save")));
  readStatus = 200;
  tester.tap(find::key("online-store-retry"));
  // The settings are still the fixture's empty object here. An object without fields loads as a
  // form, unlike an answer that is no object at all.
  EXPECT_TRUE(waitFor(find::key("online-store-save"))) << shownTexts();

  readStatus = 503;
  appRouter->go("/requests");
  ASSERT_TRUE(waitFor(find::text("Try again"))) << shownTexts();
  readStatus = 200;
  tester.tap(find::text("Try again"));
  // The requests are a bare empty array here, without the "results" wrapper other tests use, and
  // the page reads that as an empty list.
  EXPECT_TRUE(waitFor(find::text("Nothing yet. What customers send from your website appears here."))) << shownTexts();
}

// The question depends on the balance, total less paid, and a cent decides it. With 100 to pay,
// 99.999 leaves 0.001 and goes straight to "done", while 99.99 leaves 0.01 and asks. "Not yet"
// sends nothing, so the order keeps its stage.
TEST_F(OnlineShopScreensTest, DoneAsksHowABalanceWasPaidFirst) {
  struct Case {
    double paid;
    const char* answer;  // the choice tapped; "" when no question is expected
    std::optional<json> sent;
  };
  const Case cases[] = {
      {99.999, "", json{{"stage", "done"}}},                                // 0.001 due: no question
      {99.99, "Card", json{{"stage", "done"}, {"payment_method", "card"}}},  // 0.01 due
      {0, "Not yet", std::nullopt},                                          // nothing sent
  };
  setOpen(json::array({deliveryOrder(1, 100, 0)}));
  open("/online");
  ASSERT_TRUE(waitFor(find::text("Delivered"))) << shownTexts();
  int id = 10;
  for (const Case& c : cases) {
    // A new id for each case, 11 to 13, makes the step button waited for belong to this case's
    // order and not to the one before.
    ++id;
    setOpen(json::array({deliveryOrder(id, 100, c.paid)}));
    poll();
    ASSERT_TRUE(waitFor(find::key("online-step-" + std::to_string(id)))) << shownTexts();
    // Writes of earlier cases stay recorded, so each case is judged by how many it adds: the first
    // goes from 0 to 1, the second from 1 to 2, the third stays at 2.
    const std::size_t before = writes().size();
    tester.tap(find::key("online-step-" + std::to_string(id)));
    pumpFor(std::chrono::milliseconds(200));
    // The amount goes through the app's own formatter, so the test holds whatever currency or
    // digits that is set to show.
    const bool asked = tester.exists(find::text("How did they pay " + PriceFormatter::format(100 - c.paid) + "?"));
    EXPECT_EQ(asked, std::string(c.answer).size() > 0) << c.paid << " " << shownTexts();
    if (asked) {
      EXPECT_TRUE(tester.exists(find::text("Mobile money")));
      EXPECT_TRUE(tester.exists(find::text("Bank transfer")));
      tester.tap(find::text(c.answer));
    }
    // The result is not checked, because in the "Not yet" case no write comes and the wait simply
    // runs out. The counts below decide.
    pumpUntil([&] { return writes().size() > before; });
    pumpFor(std::chrono::milliseconds(200));
    const auto sent = writes();
    if (!c.sent) {
      EXPECT_EQ(sent.size(), before) << "nothing goes out for " << c.answer;
      continue;
    }
    ASSERT_EQ(sent.size(), before + 1) << c.paid;
    EXPECT_EQ(sent.back().method, "POST");
    EXPECT_EQ(sent.back().path, "/api/orders/online-orders/" + std::to_string(id) + "/stage/");
    EXPECT_EQ(sent.back().body, *c.sent);
  }
}

TEST_F(OnlineShopScreensTest, CancelAsksFirstAndARefusalLeavesTheOrderAsItWas) {
  setOpen(json::array({deliveryOrder(5, 100, 0, "received")}));
  open("/online");
  ASSERT_TRUE(waitFor(find::key("online-cancel-5"))) << shownTexts();
  tester.tap(find::key("online-cancel-5"));
  ASSERT_TRUE(waitFor(find::text("Cancel order WEB-5?")));
  tester.tap(find::text("Keep it"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(writes().empty());

  // The second round goes through with the cancel and is refused. The refused write is still
  // recorded, so exactly one is expected, the "Keep it" round having sent none.
  writeStatus = 400;
  tester.tap(find::key("online-cancel-5"));
  ASSERT_TRUE(waitFor(find::text("Cancel order")));
  tester.tap(find::text("Cancel order"));
  ASSERT_TRUE(waitFor(find::text("The server said no."))) << shownTexts();
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0].body, (json{{"stage", "cancelled"}}));
  // The refusal must also clear the order's busy mark, not just show its text.
  EXPECT_TRUE(tester.view<OnlineOrdersScreen>().busyOrders().empty());

  // "Open sale" leads to the order behind it.
  tester.tap(find::text("Open sale"));
  EXPECT_TRUE(waitFor(find::text("Sale 5"))) << shownTexts();
}

// The alert is tied to an order's change to kitchen-ready, not to its arrival or to each poll that
// lists it. The same order is therefore polled before the change, at it, and twice after it.
TEST_F(OnlineShopScreensTest, ARestaurantHearsAnOrderTurnReadyOnce) {
  modules = json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_active", true}}});
  json order = {{"id", 8}, {"order_number", "T-8"}, {"fulfilment", "table"}, {"table", "Table 4"}, {"stage", "preparing"},
                {"stage_label", "Preparing"}, {"total", 20}, {"paid_amount", 0}};
  setOpen(json::array({order}));
  open("/online");
  ASSERT_TRUE(waitFor(find::text("Ready to serve"))) << shownTexts();
  // Waiting for the button also makes sure the modules have loaded, so the silence checked below
  // is not just a restaurant not yet recognised.
  ASSERT_TRUE(waitFor(find::tooltip("Alert sounds"))) << "a restaurant has the sound button";

  setOpen(json::array({order, {{"id", 9}, {"order_number", "T-9"}, {"stage", "received"}}}));  // a new order alone
  poll();
  EXPECT_EQ(sounds, 0);
  // setOpen was given a copy, so changing this object does not touch the server's list until the
  // next setOpen.
  order["kitchen_ready"] = true;
  setOpen(json::array({order}));
  poll();
  ASSERT_TRUE(waitFor(find::text("Kitchen marked this order ready")));
  pumpUntil([&] { return sounds > 0; });
  EXPECT_EQ(sounds, 1);
  poll();
  poll();
  EXPECT_EQ(sounds, 1) << "the same ready order sounds once";

  // Muted from the sound button, a new ready order stays silent.
  tester.tap(find::tooltip("Alert sounds"));
  ASSERT_TRUE(waitFor(find::text("On"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Play when the kitchen marks food ready or a prep reminder is due.")));
  tester.tap(find::key("alert-sound-enabled"));
  ASSERT_TRUE(waitFor(find::text("Saved on this device."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Muted")));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "restaurant_alert_sounds" / "3-front.txt"));
  tester.tap(find::text("Done"));
  pumpFor(std::chrono::milliseconds(200));
  // This order arrives already marked ready under an id not seen before, so the mute is what keeps
  // the count at 1, not the rule that an order sounds once.
  json second = {{"id", 10}, {"order_number", "T-10"}, {"stage", "preparing"}, {"kitchen_ready", true}};
  setOpen(json::array({order, second}));
  poll();
  ASSERT_TRUE(waitFor(find::text("T-10")));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(sounds, 1) << "a muted channel sounded";
}

// The same change to kitchen-ready as for a restaurant, but with the modules left empty. Waiting
// for the ready text proves the change reached the screen, so the zero is not a check made too
// early.
TEST_F(OnlineShopScreensTest, WithoutTheRestaurantModuleNothingSounds) {
  json order = {{"id", 8}, {"order_number", "T-8"}, {"stage", "preparing"}, {"total", 20}};
  setOpen(json::array({order}));
  open("/online");
  ASSERT_TRUE(waitFor(find::text("T-8")));
  order["kitchen_ready"] = true;
  setOpen(json::array({order}));
  poll();
  ASSERT_TRUE(waitFor(find::text("Kitchen marked this order ready")));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(sounds, 0);
  EXPECT_FALSE(tester.exists(find::tooltip("Alert sounds")));
}

// A save carries the form's full set of fields, not just those changed. Fields missing from the
// answer go as blanks, false or "0.00", while `url` and `display_title`, which the server
// supplies, are not sent back.
TEST_F(OnlineShopScreensTest, TheShopSettingsAreSentWholeAsTheFormHoldsThem) {
  settings = {{"is_enabled", true}, {"title", "Acme"}, {"allow_delivery", true}, {"delivery_fee", "250.00"}, {"url", "https://acme.example/shop"},
              {"display_title", "Acme Ltd"}};
  open("/shop");
  ASSERT_TRUE(waitFor(find::text("Share this link with your customers"))) << shownTexts();
  // No allow_pickup in the answer: the switch is off, though it starts on (so its field is hidden).
  EXPECT_FALSE(tester.exists(find::key("online-pickup-instructions")));
  EXPECT_TRUE(tester.exists(find::text("250.00")));

  // The comma separates thousands and the amount is sent with two decimals: "1,250.5" becomes
  // "1250.50" in the body below. The title beside it loses its outer spaces.
  tester.enterText(find::key("online-delivery-fee"), "1,250.5");
  tester.enterText(find::key("online-title"), "  Acme Shop  ");
  tester.tap(find::key("online-delivery"));  // delivery off: its fee still goes
  pumpFor(std::chrono::milliseconds(100));
  // Pickup was already off and delivery has just been switched off, so the page refuses the save
  // itself and no request leaves.
  tester.tap(find::key("online-store-save"));
  ASSERT_TRUE(waitFor(find::text("Offer pickup, delivery or both."))) << shownTexts();
  EXPECT_TRUE(writes().empty());

  tester.tap(find::key("online-pickup"));
  pumpFor(std::chrono::milliseconds(100));
  tester.tap(find::key("online-store-save"));
  ASSERT_TRUE(waitFor(find::text("Online shop saved"))) << shownTexts();
  ASSERT_EQ(writes().size(), 1u);
  const Posted sent = writes()[0];
  EXPECT_EQ(sent.method, "PATCH");
  EXPECT_EQ(sent.path, "/api/tenant-config/online-store/");
  EXPECT_EQ(sent.body, (json{{"is_enabled", true}, {"title", "Acme Shop"}, {"welcome_message", ""}, {"allow_pickup", true},
                             {"pickup_instructions", ""}, {"allow_delivery", false}, {"delivery_fee", "1250.50"}, {"delivery_areas", ""},
                             {"minimum_order", "0.00"}, {"allow_pay_later", false}, {"show_out_of_stock", false},
                             {"table_ordering_enabled", false}, {"website_bookings", false}, {"website_services", false},
                             {"website_enquiries", false}, {"website_tracking", false}, {"website_about", ""}}));

  // A fee that is no amount is refused on the device.
  tester.tap(find::key("online-delivery"));
  pumpFor(std::chrono::milliseconds(100));
  tester.enterText(find::key("online-delivery-fee"), "12,5");
  tester.tap(find::key("online-store-save"));
  ASSERT_TRUE(waitFor(find::textContaining("Enter the delivery fee as an amount"))) << shownTexts();
  EXPECT_EQ(writes().size(), 1u);
}

// The shop's settings saved with their answer lost and pressed again meanwhile, then refused: the page says
// each as it is and keeps what was typed; the same settings go again under their key, and a corrected save
// after the refusal under a new one.
TEST_F(OnlineShopScreensTest, ASaveWhoseAnswerWasLostOrRefusedKeepsTheFormAndItsKey) {
  settings = {{"is_enabled", true}, {"title", "Acme"}, {"allow_pickup", true}, {"delivery_fee", "250.00"}};
  // Wraps the fixture's transport and is put in place before the page opens, so the page's
  // requests pass through it. It loses nothing until losesNext is set.
  auto losing = std::make_shared<testsupport::LosingTransport>(transport);
  ApiService::reset(losing);
  ApiEndpoints::setBaseUrl(server.url());
  open("/shop");
  ASSERT_TRUE(waitFor(find::key("online-store-save"))) << shownTexts();
  // What opening the page started has landed, the business modules' set-up (a write) with it: the answer
  // lost below is the save's.
  ASSERT_TRUE(settle());
  // Taken from the server's own record because `posted` keeps no headers and the idempotency key
  // is one. Reads of the settings use the same path, so only the PATCH requests are kept.
  const auto saves = [&] {
    std::vector<testsupport::RecordedRequest> sent;
    for (auto& request : server.requestsTo("/api/tenant-config/online-store/")) {
      if (request.method == "PATCH") sent.push_back(std::move(request));
    }
    return sent;
  };
  const auto saveAndSettle = [&] {
    tester.tap(find::key("online-store-save"));
    settle();
  };

  // The first answer is held at the server while a second press comes, then lost on the way back.
  tester.enterText(find::key("online-title"), "Acme Shop");
  losing->losesNext = 1;
  {
    std::lock_guard lock(mutex);
    holdSave = true;
  }
  tester.tap(find::key("online-store-save"));
  // The server lists the request as soon as it arrives, while its reply is still held. The second
  // press below is therefore made with the first save certainly under way.
  ASSERT_TRUE(pumpUntil([&] { return saves().size() == 1; }));
  tester.tap(find::key("online-store-save"));
  pumpFor(std::chrono::milliseconds(100));
  release();
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  settle();
  ASSERT_EQ(saves().size(), 1u) << "a second press while the save ran sent it again";
  EXPECT_EQ(typedIn("online-title"), "Acme Shop");
  saveAndSettle();
  ASSERT_TRUE(waitFor(find::text("Online shop saved"))) << shownTexts();
  ASSERT_EQ(saves().size(), 2u);
  const std::string key = saves()[0].header("X-Idempotency-Key");
  // Checked on its own, as two missing keys would also compare equal below.
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(saves()[1].header("X-Idempotency-Key"), key) << "the same settings went under a new key";
  EXPECT_EQ(json::parse(saves()[1].body), json::parse(saves()[0].body));

  {
    std::lock_guard lock(mutex);
    settingsStatus = 422;
  }
  tester.enterText(find::key("online-title"), "Acme Shop of Fine Teas");
  saveAndSettle();
  ASSERT_TRUE(waitFor(find::textContaining("The title is too long."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_EQ(typedIn("online-title"), "Acme Shop of Fine Teas");
  {
    std::lock_guard lock(mutex);
    settingsStatus = 200;
  }
  tester.enterText(find::key("online-title"), "Acme Teas");
  saveAndSettle();
  ASSERT_TRUE(waitFor(find::text("Online shop saved"))) << shownTexts();
  // Four saves in all: the lost one and its repeat share a key, the refused title has its own, and
  // the corrected title has a third. A refusal is a definite answer, unlike a lost one, so the
  // next save is a new request.
  const auto sent = saves();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(json::parse(sent[3].body)["title"], "Acme Teas");
  EXPECT_NE(sent[3].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "the corrected save went under the refused one's key";
  EXPECT_NE(sent[2].header("X-Idempotency-Key"), key);
}

// Settings the server answers as no object are no settings: read so they offer Retry and no Save (saved,
// their blanks would switch the shop off); a save answered so keeps the form as it was sent.
TEST_F(OnlineShopScreensTest, SettingsAnsweredAsNoObjectFillNoForm) {
  open("/elsewhere");
  for (const json& malformed : {json::array({1, 2}), json("ok")}) {
    SCOPED_TRACE(malformed.dump());
    {
      std::lock_guard lock(mutex);
      settings = malformed;
    }
    // Leaves the page first, so each round opens the shop afresh and reads the settings it has
    // just been given.
    appRouter->go("/elsewhere");
    ASSERT_TRUE(waitFor(find::text("Elsewhere")));
    appRouter->go("/shop");
    ASSERT_TRUE(waitFor(find::text("Could not load the online shop"))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::key("online-store-save")));
  }
  {
    std::lock_guard lock(mutex);
    settings = {{"is_enabled", true}, {"allow_pickup", true}, {"allow_delivery", true}, {"delivery_fee", "250.00"},
                {"website_enquiries", true}};
    // Not null, so a save is answered 200 with an empty array instead of an echo of the settings.
    stored = json::array();
  }
  tester.tap(find::key("online-store-retry"));
  ASSERT_TRUE(waitFor(find::key("online-store-save"))) << shownTexts();
  tester.enterText(find::key("online-title"), "Acme Shop");
  tester.tap(find::key("online-store-save"));
  // A save answered with no settings may have been recorded: the form keeps what was sent.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  tester.tap(find::key("online-store-save"));
  pumpUntil([&] { return writes().size() == 2; });
  ASSERT_EQ(writes().size(), 2u);
  EXPECT_EQ(writes()[1].body, writes()[0].body) << "the form was emptied by a save answered with no settings";
  // Equal bodies alone would also pass if both were blank. These values tie the second save to
  // what was loaded and what was typed.
  EXPECT_EQ(writes()[1].body["is_enabled"], true);
  EXPECT_EQ(writes()[1].body["delivery_fee"], "250.00");
  EXPECT_EQ(writes()[1].body["title"], "Acme Shop");
}

// Follows one request from the bar on the customers page to its own page and dialog. Of the two
// requests only the one with status "new" counts in the bar, hence "1 new".
TEST_F(OnlineShopScreensTest, AWebsiteRequestIsMarkedWithItsNotesTrimmed) {
  enquiries = {{"results", json::array({{{"id", 4}, {"name", "Chisomo"}, {"phone", "+265 999"}, {"title", "Wedding cake"},
                                         {"message", "Three tiers"}, {"status", "new"}, {"status_display", "New"},
                                         {"details", {{"date", "12 June"}, {"guests", 120}}}},
                                        {{"id", 5}, {"name", "Ann"}, {"title", "Question"}, {"status", "closed"}, {"status_display", "Closed"}}})}};
  open("/customers");
  ASSERT_TRUE(waitFor(find::text("1 new from your website"))) << shownTexts();
  tester.tap(find::key("website-requests-bar"));
  ASSERT_TRUE(waitFor(find::text("From your website"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Ann")));  // closed requests are listed too
  tester.sendKey(ui::keys::escape);
  pumpFor(std::chrono::milliseconds(300));
  appRouter->go("/requests");
  ASSERT_TRUE(waitFor(find::text("Chisomo"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Closed")));
  tester.tap(find::text("Chisomo"));
  // The details are free-form pairs shown as "name: value", and a number such as 120 is shown like
  // a text.
  ASSERT_TRUE(waitFor(find::text("date: 12 June"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("guests: 120")));
  tester.enterText(find::key("website-request-notes"), "  Called, quote sent ");

  writeStatus = 400;
  tester.tap(find::text("We contacted them"));
  ASSERT_TRUE(waitFor(find::text("The server said no."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("We contacted them"))) << "a refusal keeps the dialog open";

  writeStatus = 200;
  tester.tap(find::text("We contacted them"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("We contacted them")); })) << shownTexts();
  // Both attempts are recorded: the first is the refused one, the second the accepted one checked
  // here. The 4 in its path is the request's id, and the notes have lost their outer spaces.
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].method, "PATCH");
  EXPECT_EQ(sent[1].path, "/api/tenant-config/website-enquiries/4/");
  EXPECT_EQ(sent[1].body, (json{{"status", "contacted"}, {"staff_notes", "Called, quote sent"}}));
}

// A stage move or a request's mark refused because the record moved on elsewhere (a 409): the refusal's text,
// and the list read again so it offers what the server now allows.
TEST_F(OnlineShopScreensTest, AStageOrARequestRefusedAsAConflictReadsItsListAgain) {
  writeStatus = 409;
  setOpen(json::array({deliveryOrder(5, 100, 0, "received")}));
  enquiries = {{"results", json::array({{{"id", 4}, {"name", "Chisomo"}, {"title", "Wedding cake"}, {"status", "new"},
                                         {"status_display", "New"}}})}};
  open("/online");
  ASSERT_TRUE(waitFor(find::key("online-cancel-5"))) << shownTexts();
  tester.tap(find::key("online-cancel-5"));
  ASSERT_TRUE(waitFor(find::text("Cancel order")));
  // Lets reads already under way finish before the count is taken, so they do not pass for the one
  // the conflict should cause.
  ASSERT_TRUE(settle());
  const int orderReads = reads();
  tester.tap(find::text("Cancel order"));
  ASSERT_TRUE(waitFor(find::text("The server said no."))) << shownTexts();
  ASSERT_TRUE(settle());
  EXPECT_GT(reads(), orderReads) << "the orders were not read again after the conflict";

  appRouter->go("/requests");
  ASSERT_TRUE(waitFor(find::text("Chisomo"))) << shownTexts();
  tester.tap(find::text("Chisomo"));
  ASSERT_TRUE(waitFor(find::text("We contacted them"))) << shownTexts();
  ASSERT_TRUE(settle());
  const std::size_t requestReads = server.requestsTo("/api/tenant-config/website-enquiries/").size();
  tester.tap(find::text("We contacted them"));
  ASSERT_TRUE(waitFor(find::text("The server said no."))) << shownTexts();
  ASSERT_TRUE(settle());
  EXPECT_GT(server.requestsTo("/api/tenant-config/website-enquiries/").size(), requestReads)
      << "the requests were not read again after the conflict";
  // One cancel and one mark: after a conflict the list is read again, but the refused change
  // itself is not sent a second time.
  EXPECT_EQ(writes().size(), 2u);
}

}  // namespace
