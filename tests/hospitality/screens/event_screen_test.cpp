// The event page and the event form on the headless tester against the loopback server: one event from
// enquiry through hold, confirmation, start and completion with a deposit whose answer was lost (found on
// the event read again and recorded once), a final payment and the rest moved to the organiser's account; a
// cancellation that asks what becomes of the deposit; the completion and cancel dialogs sending while open; a deposit and a refund whose
// outcome is unknown looked for on the event; an item added from the dialog and one removed; a new
// event saved with the first free room and replaced by its page; a changed event whose room is now held,
// which cannot be saved; and a change whose event did not load.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/shared/route_params.hpp"
#include "screens/verticals/hospitality/screens/event_form_screen.hpp"
#include "screens/verticals/hospitality/screens/event_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/held_answers.hpp"
#include "support/losing_transport.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

std::string eventDay(int fromToday) {
  return formatIsoDate(Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(fromToday)));
}

// The server's one event, as the page's writes leave it; each write is recorded once per key.
struct EventServerState {
  std::mutex lock;
  std::string status = "enquiry";
  double quote = 10000;
  double charges = 0;
  double payments = 0;
  bool onAccount = false;
  bool venueFree = true;
  json items = json::array({{{"id", 1}, {"kind", "venue"}, {"kind_display", "Room hire"}, {"description", "Hall"},
                             {"quantity", 1}, {"unit_price", "10000.00"}, {"amount", "10000.00"}}});
  json lines = json::array();
  std::set<std::string> keys;
  int nextItem = 2;
  int failedCreates = 0;  // creates answered with a server failure before the others are taken
  bool takenOnCreate = false;  // the next create is refused as another desk took the garden meanwhile
  testsupport::Refusals refusals;  // of completions and cancels, by path

  static std::string display(const std::string& status) {
    if (status == "provisional") return "Held";
    if (status == "in_progress") return "In progress";
    std::string text = status;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
  }
  json event() {
    std::lock_guard guard(lock);
    const double billed = status == "completed" ? charges : quote;
    const double balance = onAccount ? 0 : (status == "completed" ? charges : 0) - payments;
    return {{"id", 5}, {"number", "EV-5"}, {"title", "AGM"}, {"status", status}, {"status_display", display(status)},
            {"customer_id", 44}, {"company_name", "Acme"}, {"contact_name", "Ada Banda"}, {"venue", 3},
            {"venue_name", "Hall"}, {"layout", "theatre"}, {"layout_display", "Theatre"}, {"start_date", eventDay(0)},
            {"end_date", eventDay(0)}, {"start_time", "09:00"}, {"end_time", "16:30"}, {"days", 1},
            {"expected_attendees", 20}, {"guaranteed_attendees", 0},
            {"account", {{"quote", quote}, {"charges", charges}, {"payments", payments}, {"balance", balance},
                         {"due", billed - payments}}},
            {"items", items}, {"lines", lines}};
  }
  bool firstTime(const std::string& key) {
    std::lock_guard guard(lock);
    return keys.insert(key).second;
  }
  // While it holds, status, payment, completion and cancel writes wait on the server until the test lets them go.
  testsupport::HeldAnswers held;
  void waitWhileHeld() { held.waitWhileHeld(); }
  void hold(bool on) { held.hold(on); }
};

class EventScreenTest : public LoopbackScreenTest {
 protected:
  EventScreenTest() : LoopbackScreenTest({"view_event", "add_event", "change_event"}) {
    PriceFormatter::configure();
    const std::string base = "/api/verticals/hospitality/";
    server.get(base + "events/5/", [s = state](const httplib::Request&, httplib::Response& res) { answer(res, 200, s->event()); });
    server.post(base + "events/5/status/", [s = state](const httplib::Request& req, httplib::Response& res) {
      s->waitWhileHeld();
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        std::lock_guard guard(s->lock);
        s->status = json::parse(req.body).value("status", "");
      }
      answer(res, 200, s->event());
    });
    server.post(base + "events/5/payment/", [s = state](const httplib::Request& req, httplib::Response& res) {
      s->waitWhileHeld();
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        const double amount = std::stod(json::parse(req.body).value("amount", std::string("0")));
        std::lock_guard guard(s->lock);
        s->payments += amount;
        s->lines.push_back({{"id", s->lines.size() + 1}, {"description", "Payment"}, {"amount", amount},
                            {"signed_amount", -amount}, {"reference", ""}, {"posted_on", eventDay(0)}});
      }
      answer(res, 200, s->event());
    });
    server.post(base + "events/5/refund/", [s = state](const httplib::Request& req, httplib::Response& res) {
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        const double amount = std::stod(json::parse(req.body).value("amount", std::string("0")));
        std::lock_guard guard(s->lock);
        s->payments -= amount;
        s->lines.push_back({{"id", s->lines.size() + 1}, {"description", "Refund"}, {"amount", amount},
                            {"signed_amount", amount}, {"reference", ""}, {"posted_on", eventDay(0)}});
      }
      answer(res, 200, s->event());
    });
    server.post(base + "events/5/complete/", [s = state](const httplib::Request& req, httplib::Response& res) {
      s->waitWhileHeld();
      if (s->refusals.refuses("complete", res, "The event's complete was refused by the venue.")) return;
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        std::lock_guard guard(s->lock);
        s->status = "completed";
        s->charges = s->quote;
      }
      answer(res, 200, s->event());
    });
    server.post(base + "events/5/to-account/", [s = state](const httplib::Request& req, httplib::Response& res) {
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        std::lock_guard guard(s->lock);
        s->onAccount = true;
      }
      answer(res, 200, s->event());
    });
    server.post(base + "events/5/cancel/", [s = state](const httplib::Request& req, httplib::Response& res) {
      s->waitWhileHeld();
      if (s->refusals.refuses("cancel", res, "The event's cancel was refused by the venue.")) return;
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        std::lock_guard guard(s->lock);
        s->status = "cancelled";
      }
      answer(res, 200, s->event());
    });
    server.post(base + "events/5/items/", [s = state](const httplib::Request& req, httplib::Response& res) {
      if (s->firstTime(req.get_header_value("X-Idempotency-Key"))) {
        json item = json::parse(req.body);
        std::lock_guard guard(s->lock);
        item["id"] = s->nextItem++;
        item["kind_display"] = "Catering";
        s->items.push_back(item);
      }
      answer(res, 200, s->event());
    });
    server.del(R"(/api/verticals/hospitality/events/5/items/(\d+)/)", [s = state](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard guard(s->lock);
        const int id = std::stoi(req.matches[1]);
        json kept = json::array();
        for (const auto& item : s->items) {
          if (item["id"] != id) kept.push_back(item);
        }
        s->items = kept;
      }
      answer(res, 200, s->event());
    });
    server.get(base + "event-packages/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 2}, {"name", "Full day"}, {"price_per_person", "25.00"}, {"includes", "Lunch, two teas"}}}));
    });
    // The hall is too small for a banquet; the garden seats any layout unless it is held.
    server.get(base + "venues/free/", [s = state](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(s->lock);
      json garden{{"id", 3}, {"name", "Garden"}, {"capacity_theatre", 200}, {"fits", true}, {"free", s->venueFree},
                  {"held_by", s->venueFree ? json(nullptr) : json("Board dinner")}, {"full_day_rate", "50000.00"}};
      answer(res, 200, json::array({{{"id", 1}, {"name", "Boardroom"}, {"capacity_theatre", 12}, {"fits", false}, {"free", true}},
                                    garden}));
    });
    server.post(base + "events/", [s = state](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard guard(s->lock);
        if (s->failedCreates > 0) {
          --s->failedCreates;
          return answer(res, 503, {{"detail", "Service unavailable"}});
        }
        if (std::exchange(s->takenOnCreate, false)) {
          s->venueFree = false;
          return answer(res, 409, {{"detail", "The Garden was booked for that day a moment ago."}});
        }
      }
      answer(res, 201, {{"id", 5}, {"number", "EV-5"}, {"title", "AGM"}, {"status", "enquiry"}});
    });
    server.patch(base + "events/5/", [s = state](const httplib::Request&, httplib::Response& res) { answer(res, 200, s->event()); });
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~EventScreenTest() override {
    state->hold(false);
    endScreen();
  }

  void open(const std::string& location) {
    auto event = [](const router::RouteState& s) -> ui::Node {
      return ui::view<EventScreen>(EventScreenProps{.id = route_params::pathNumber(s, "id").value_or(0)});
    };
    auto form = [](std::optional<std::int64_t> id) { return ui::view<EventFormScreen>(EventFormProps{.eventId = id}); };
    startRouter({{.path = "/verticals/hospitality/events", .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::Text{.text = "events page"};
                  }},
                 {.path = "/verticals/hospitality/events/new", .builder = [form](const router::RouteState&) { return form(std::nullopt); }},
                 {.path = "/verticals/hospitality/events/:id", .builder = event},
                 {.path = "/verticals/hospitality/events/:id/edit", .builder = [form](const router::RouteState& s) {
                    return form(route_params::pathNumber(s, "id").value_or(0));
                  }}},
                "/verticals/hospitality/events");
    async::spawn(appRouter->push(location), "open");
  }
  // The new event form, the whole of it in view, with a title and a contact typed in.
  void openNewEventAsAgm() {
    tester.setWindowSize({1280, 1600});
    open("/verticals/hospitality/events/new");
    ASSERT_TRUE(waitFor(find::key("event-form-room-3"))) << shownTexts();
    tester.enterText(find::key("event-form-title"), "AGM");
    tester.enterText(find::type<ui::EditableText>().inside(find::key("event-form-contact")), "Ada Banda");
    tester.pump();
  }
  void press(const ui::testing::Finder& finder) {
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(finder); })) << finder.description() << ": " << shownTexts();
    tester.tap(finder);
    tester.pump();
  }
  void menu(const std::string& entry) {
    press(find::tooltip("More"));
    press(find::text(entry));
  }
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server.requestsTo("/api/verticals/hospitality/" + path)) {
      if (request.method == method) found.push_back(std::move(request));
    }
    return found;
  }
  static std::string keyOf(const testsupport::RecordedRequest& request) {
    const auto found = request.headers.find("X-Idempotency-Key");
    return found == request.headers.end() ? std::string() : found->second;
  }
  void pay(const std::string& amount) {
    press(find::key("event-payment"));
    ASSERT_TRUE(waitFor(find::key("desk-pay-amount"))) << shownTexts();
    tester.enterText(find::key("desk-pay-amount"), amount);
    tester.pump();
    press(find::key("desk-pay-confirm"));
  }

  std::shared_ptr<EventServerState> state = std::make_shared<EventServerState>();
  std::shared_ptr<testsupport::LosingTransport> losing;
};

TEST_F(EventScreenTest, AnEventRunsFromEnquiryToItsOrganisersAccount) {
  open("/verticals/hospitality/events/5");
  ASSERT_TRUE(waitFor(find::text("EV-5 \u00b7 Acme"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Quote")));
  EXPECT_TRUE(tester.exists(find::text("No catering ordered.")));

  menu("Hold the room");
  ASSERT_TRUE(waitFor(find::text("Room held"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Held"))) << shownTexts();
  menu("Confirm");
  ASSERT_TRUE(waitFor(find::text("Confirmed"))) << shownTexts();

  // The deposit starts at half of what is due; its answer is lost, and the event read again lists it, so its
  // dialog says it was received and closes.
  press(find::key("event-payment"));
  ASSERT_TRUE(waitFor(find::text("Take a deposit"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Take payment " + PriceFormatter::format(5000)))) << shownTexts();
  losing->losesNext = 1;
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(5000) + " received"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("desk-pay-amount")); })) << "closed once found";
  auto deposits = sent("POST", "events/5/payment/");
  ASSERT_EQ(deposits.size(), 1u);
  EXPECT_EQ(json::parse(deposits[0].body), json({{"amount", "5000.00"}, {"payment_method", "cash"},
                                                 {"payment_method_name", "Cash"}, {"reference", ""}}));

  menu("Start the event");
  ASSERT_TRUE(waitFor(find::text("In progress"))) << shownTexts();
  EXPECT_EQ(json::parse(sent("POST", "events/5/status/").back().body), json({{"status", "in_progress"}}));

  press(find::key("event-complete"));
  ASSERT_TRUE(waitFor(find::text("Complete AGM"))) << shownTexts();
  tester.enterText(find::key("event-complete-attended"), "18.5");
  tester.pump();
  tester.tap(find::key("event-complete-confirm"));
  tester.pump();
  EXPECT_TRUE(sent("POST", "events/5/complete/").empty()) << "a decimal attendance sends nothing";
  tester.enterText(find::key("event-complete-attended"), "18");
  tester.pump();
  press(find::key("event-complete-confirm"));
  ASSERT_TRUE(waitFor(find::text("Event completed - the bill is final"))) << shownTexts();
  EXPECT_EQ(json::parse(sent("POST", "events/5/complete/")[0].body), json({{"actual_attendees", 18}}));
  ASSERT_TRUE(waitFor(find::text("Bill"))) << shownTexts();

  // The final payment starts at the balance; part of it is paid and the rest goes to the account.
  press(find::key("event-payment"));
  ASSERT_TRUE(waitFor(find::text("Take payment " + PriceFormatter::format(5000)))) << "the balance: " << shownTexts();
  tester.enterText(find::key("desk-pay-amount"), "3000");
  tester.pump();
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(3000) + " received"))) << shownTexts();
  press(find::text("To Acme's account"));
  ASSERT_TRUE(waitFor(find::text("Moved to Acme's account"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("event-action-bar")); })) << shownTexts();
  {
    std::lock_guard guard(state->lock);
    EXPECT_DOUBLE_EQ(state->payments, 8000) << "each payment recorded once";
    EXPECT_TRUE(state->onAccount);
  }
  const auto payments = sent("POST", "events/5/payment/");
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_NE(keyOf(payments[1]), keyOf(payments[0]));
  EXPECT_EQ(sent("POST", "events/5/to-account/").size(), 1u);
  EXPECT_FALSE(tester.exists(find::tooltip("More"))) << "a completed, settled event offers nothing";
}

TEST_F(EventScreenTest, AButtonIgnoresASecondPressWhileItsCallRuns) {
  open("/verticals/hospitality/events/5");
  ASSERT_TRUE(waitFor(find::text("EV-5 \u00b7 Acme"))) << shownTexts();
  state->hold(true);
  menu("Hold the room");
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "events/5/status/").size() == 1; }));
  press(find::tooltip("More"));
  tester.tap(find::text("Hold the room"));  // disabled while the first runs
  tester.pump();
  tester.sendKey(ui::keys::escape);
  tester.pump();
  press(find::key("event-payment"));
  ASSERT_TRUE(waitFor(find::key("desk-pay-amount"))) << shownTexts();
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "events/5/payment/").size() == 1; }));
  // The deposit goes with its dialog open, which covers the page: no second payment can be begun.
  EXPECT_FALSE(tester.tappable(find::key("event-payment")));
  EXPECT_EQ(tester.count(find::key("desk-pay-amount")), 1u);
  state->hold(false);
  // Both answers land together (the later snack bar may hide the earlier): the page shows both.
  ASSERT_TRUE(waitFor(find::text("-" + PriceFormatter::format(5000)))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Held"))) << shownTexts();
  EXPECT_EQ(sent("POST", "events/5/status/").size(), 1u);
  EXPECT_EQ(sent("POST", "events/5/payment/").size(), 1u);
}

TEST_F(EventScreenTest, CancellingWithADepositAsksWhetherToKeepIt) {
  {
    std::lock_guard guard(state->lock);
    state->status = "confirmed";
    state->payments = 5000;
  }
  open("/verticals/hospitality/events/5");
  ASSERT_TRUE(waitFor(find::text("EV-5 \u00b7 Acme"))) << shownTexts();
  // The deposit held can be refunded, and no more than that.
  menu("Refund");
  ASSERT_TRUE(waitFor(find::text("Refund the organiser"))) << shownTexts();
  tester.enterText(find::key("desk-pay-amount"), "6000");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("desk-pay-limit")));
  tester.tap(find::key("desk-pay-confirm"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Refund the organiser"))) << "more than is held cannot be refunded";
  press(find::key("desk-pay-cancel"));
  menu("Cancel the event");
  ASSERT_TRUE(waitFor(find::text("Cancel AGM?"))) << shownTexts();
  press(find::text("Postponed"));
  press(find::key("desk-reason-confirm"));
  ASSERT_TRUE(waitFor(find::text("A deposit of " + PriceFormatter::format(5000) + " was paid"))) << shownTexts();
  press(find::key("event-cancel-keep"));
  ASSERT_TRUE(waitFor(find::text("Event cancelled"))) << shownTexts();
  EXPECT_EQ(json::parse(sent("POST", "events/5/cancel/")[0].body), json({{"reason", "Postponed"}, {"keep_deposit", true}}));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("event-action-bar")); })) << shownTexts();
  EXPECT_TRUE(sent("POST", "events/5/refund/").empty());
}

// The event's completion and its cancel (from the deposit choice when a deposit is held, else from the reason
// dialog) send while their dialog is open. Escape before sending sends nothing; a refusal is said inside the
// dialog with the server's text and keeps what was chosen or typed; a lost answer says it may have been
// recorded, keeps the input and its key and reads the event again; a second press while it sends is ignored.
struct EventDialogRow {
  const char* name;
  const char* status;
  double payments;
  const char* dialog;   // the key of what stays open
  const char* field;    // the text field that keeps what was typed; none: a choice
  const char* typed;
  const char* confirm;
  const char* failure;
  const char* path;
  const char* refusal;
  json body;
  const char* done;
};

void PrintTo(const EventDialogRow& row, std::ostream* out) { *out << row.name; }

class EventDialogSendTest : public EventScreenTest, public ::testing::WithParamInterface<EventDialogRow> {
 protected:
  void openDialog(const EventDialogRow& row) {
    if (std::string(row.name) == "complete") {
      press(find::key("event-complete"));
      ASSERT_TRUE(waitFor(find::text("Complete AGM"))) << shownTexts();
      tester.enterText(find::key("event-complete-attended"), "18");
      tester.pump();
      return;
    }
    menu("Cancel the event");
    ASSERT_TRUE(waitFor(find::text("Cancel AGM?"))) << shownTexts();
    press(find::text("Postponed"));
    if (row.payments > 0) {
      press(find::key("desk-reason-confirm"));
      ASSERT_TRUE(waitFor(find::key("event-cancel-deposit"))) << shownTexts();
    }
  }
};

TEST_P(EventDialogSendTest, SendsWhileOpenAndSaysARefusalInside) {
  const EventDialogRow& row = GetParam();
  {
    std::lock_guard guard(state->lock);
    state->status = row.status;
    state->payments = row.payments;
  }
  open("/verticals/hospitality/events/5");
  ASSERT_TRUE(waitFor(find::text("EV-5 \u00b7 Acme"))) << shownTexts();
  const std::string path = std::string("events/5/") + row.path + "/";
  auto kept = [&] { return !row.field || typedIn(row.field) == row.typed; };

  openDialog(row);
  tester.sendKey(ui::keys::escape);
  tester.pump();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.dialog)); })) << "Escape closes the dialog";
  EXPECT_TRUE(sent("POST", path).empty()) << "nothing sent before the press";

  state->refusals.refuseNext(row.path);
  openDialog(row);
  press(find::key(row.confirm));
  ASSERT_TRUE(waitFor(find::key(row.failure))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining(row.refusal).inside(find::key(row.failure)))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key(row.dialog)));
  EXPECT_TRUE(kept());

  const std::size_t readsBefore = sent("GET", "events/5/").size();
  losing->losesNext = 1;
  state->hold(true);
  tester.tap(find::key(row.confirm));
  tester.pump();
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", path).size() == 2; }));
  tester.tap(find::key(row.confirm));  // a second press while it sends
  tester.pump();
  state->hold(false);
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key(row.failure))))
      << shownTexts();
  EXPECT_TRUE(kept());
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", "events/5/").size() > readsBefore; })) << "the event is read again";

  press(find::key(row.confirm));
  ASSERT_TRUE(waitFor(find::text(row.done))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(row.dialog)); })) << "closed once recorded";
  const auto posts = sent("POST", path);
  ASSERT_EQ(posts.size(), 3u) << "the second press sent nothing";
  for (const auto& request : posts) {
    EXPECT_EQ(json::parse(request.body), row.body);
    EXPECT_FALSE(keyOf(request).empty());
  }
  EXPECT_NE(keyOf(posts[0]), keyOf(posts[1])) << "a refused write is no write";
  EXPECT_EQ(keyOf(posts[1]), keyOf(posts[2])) << "after a lost answer the same write goes under its key";
}

INSTANTIATE_TEST_SUITE_P(
    EventDialogs, EventDialogSendTest,
    ::testing::Values(
        EventDialogRow{"complete", "in_progress", 0, "event-complete-attended", "event-complete-attended", "18",
                       "event-complete-confirm", "event-complete-failure", "complete", "The event's complete was refused by the venue.",
                       {{"actual_attendees", 18}}, "Event completed - the bill is final"},
        EventDialogRow{"cancel_keeping_the_deposit", "confirmed", 5000, "event-cancel-deposit", nullptr, "", "event-cancel-keep",
                       "event-cancel-failure", "cancel", "The event's cancel was refused by the venue.",
                       {{"reason", "Postponed"}, {"keep_deposit", true}}, "Event cancelled"},
        EventDialogRow{"cancel_without_a_deposit", "confirmed", 0, "desk-reason-field", "desk-reason-field", "Postponed",
                       "desk-reason-confirm", "desk-reason-failure", "cancel", "The event's cancel was refused by the venue.",
                       {{"reason", "Postponed"}, {"keep_deposit", false}}, "Event cancelled"}),
    [](const ::testing::TestParamInfo<EventDialogRow>& info) { return std::string(info.param.name); });

// A deposit or a refund whose answer does not come back although the server recorded it (a time-out, or a
// 503): the event read again lists one more line of that money, so the dialog says so and closes; when the
// event does not list it, the dialog keeps the amount, and the same write goes again under its key.
struct EventMoneyRow {
  const char* name;
  double payments;   // held before the dialog opens
  const char* open;  // the bar's button, else the menu's entry
  const char* path;
  const char* done;  // none: the amount received
};

void PrintTo(const EventMoneyRow& row, std::ostream* out) { *out << row.name; }

class EventMoneyTest : public EventScreenTest,
                       public ::testing::WithParamInterface<std::tuple<EventMoneyRow, testsupport::UnknownOutcome>> {
 protected:
  void openDialog(const EventMoneyRow& row) {
    if (std::string(row.open) == "event-payment") {
      press(find::key(row.open));
    } else {
      menu(row.open);
    }
    ASSERT_TRUE(waitFor(find::key("desk-pay-amount"))) << shownTexts();
    tester.enterText(find::key("desk-pay-amount"), "2000");
    tester.pump();
  }
  // The event confirmed, holding the row's payments, on its page.
  void openConfirmed(const EventMoneyRow& row) {
    {
      std::lock_guard guard(state->lock);
      state->status = "confirmed";
      state->payments = row.payments;
    }
    open("/verticals/hospitality/events/5");
    ASSERT_TRUE(waitFor(find::text("EV-5 \u00b7 Acme"))) << shownTexts();
  }
  static std::string doneText(const EventMoneyRow& row) { return row.done ? row.done : PriceFormatter::format(2000) + " received"; }
  std::size_t linesOf(const std::string& description) {
    std::lock_guard guard(state->lock);
    return static_cast<std::size_t>(
        std::count_if(state->lines.begin(), state->lines.end(), [&](const json& line) { return line["description"] == description; }));
  }
};

TEST_P(EventMoneyTest, RecordedWhoseAnswerWasLostIsFoundOnTheEventAndItsDialogCloses) {
  const auto& [row, outcome] = GetParam();
  ASSERT_NO_FATAL_FAILURE(openConfirmed(row));
  const std::string path = std::string("events/5/") + row.path + "/";
  const std::string line = std::string(row.path) == "payment" ? "Payment" : "Refund";

  openDialog(row);
  losing.get()->*outcome.next = 1;
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text(doneText(row)))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("desk-pay-amount")); })) << "closed once found";
  EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_EQ(sent("POST", path).size(), 1u) << "found, it is not sent again";
  EXPECT_EQ(linesOf(line), 1u) << "recorded once";
}

TEST_P(EventMoneyTest, NotFoundOnTheEventItKeepsTheAmountAndGoesAgainUnderItsKey) {
  const auto& [row, outcome] = GetParam();
  ASSERT_NO_FATAL_FAILURE(openConfirmed(row));
  const std::string path = std::string("events/5/") + row.path + "/";

  // The server answers the write as the device does not hear it, and records nothing.
  openDialog(row);
  losing->dropsNext = 1;
  const std::size_t reads = sent("GET", "events/5/").size();
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("desk-pay-failure"))))
      << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", "events/5/").size() > reads; })) << "the event is read again";
  EXPECT_EQ(typedIn("desk-pay-amount"), "2000");
  losing.get()->*outcome.next = 1;
  press(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text(doneText(row)))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("desk-pay-amount")); })) << "closed once found";
  EXPECT_EQ(sent("POST", path).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    EventMoney, EventMoneyTest,
    ::testing::Combine(::testing::Values(EventMoneyRow{"deposit", 0, "event-payment", "payment", nullptr},
                                         EventMoneyRow{"refund", 5000, "Refund", "refund", "Refunded"}),
                       ::testing::Values(testsupport::kUnknownOutcomes[0], testsupport::kUnknownOutcomes[1])),
    [](const ::testing::TestParamInfo<EventMoneyTest::ParamType>& info) {
      std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST_F(EventScreenTest, AnItemIsAddedFromTheDialogAndAnotherRemoved) {
  open("/verticals/hospitality/events/5");
  ASSERT_TRUE(waitFor(find::key("event-add-item"))) << shownTexts();
  press(find::key("event-add-item"));
  ASSERT_TRUE(waitFor(find::text("Add to the event"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("event-item-day"))) << "a one-day event has no day to choose";
  tester.enterText(find::key("event-item-description"), "Tea and biscuits");
  tester.enterText(find::key("event-item-price"), "2.5.0");
  tester.pump();
  tester.tap(find::key("event-item-save"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Type the price as a number."))) << shownTexts();
  tester.enterText(find::key("event-item-price"), "1,500");
  tester.pump();
  press(find::key("event-item-save"));
  ASSERT_TRUE(waitFor(find::text("20 x Tea and biscuits"))) << shownTexts();
  EXPECT_EQ(json::parse(sent("POST", "events/5/items/")[0].body),
            json({{"kind", "catering"}, {"description", "Tea and biscuits"}, {"product", nullptr}, {"quantity", "20"},
                  {"unit_price", "1500.00"}, {"serve_at", nullptr}, {"serve_date", eventDay(0)}}));
  press(find::key("event-item-remove-1"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("event-item-1")); })) << shownTexts();
  EXPECT_EQ(sent("DELETE", "events/5/items/1/").size(), 1u);
}

TEST_F(EventScreenTest, ANewEventTakesTheFirstFreeRoomAndItsPageReplacesTheForm) {
  tester.setWindowSize({1280, 1600});  // the whole form in view
  open("/verticals/hospitality/events/new");
  ASSERT_TRUE(waitFor(find::text("New event"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("event-form-room-3"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("seats only 12")));
  EXPECT_TRUE(tester.exists(find::text("Nothing is held: the room stays free for others.")));
  const auto checks = sent("GET", "venues/free/");
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks[0].params.find("attendees")->second, "20");
  EXPECT_EQ(checks[0].params.find("layout")->second, "theatre");
  EXPECT_EQ(checks[0].params.find("start_date")->second, eventDay(7));
  EXPECT_EQ(checks[0].params.count("event"), 0u);

  press(find::key("event-form-save"));
  EXPECT_TRUE(tester.exists(find::text("Give the event a name and a contact.")));
  // The reason stands just over the bar with the save button, in view whatever the scroll, with the focus.
  tester.pump();
  EXPECT_TRUE(tester.focused() && tester.focused()->debugLabel() == "Give the event a name and a contact.");
  EXPECT_LE(tester.rectOf(find::key("event-form-error")).bottom(), tester.rectOf(find::key("event-form-save")).y);
  EXPECT_LE(tester.rectOf(find::key("event-form-save")).bottom(), tester.engine().metrics().size.height);
  tester.enterText(find::key("event-form-title"), "AGM");
  tester.enterText(find::type<ui::EditableText>().inside(find::key("event-form-contact")), "Ada Banda");
  tester.enterText(find::key("event-form-expected"), "many");
  tester.pump();
  press(find::key("event-form-save"));
  EXPECT_TRUE(tester.exists(find::text("Type the expected number of attendees as a whole number.")));
  EXPECT_TRUE(sent("POST", "events/").empty());
  tester.enterText(find::key("event-form-expected"), "40");
  // The rooms are checked again for the new count once typing pauses, without a press of "Check again".
  ASSERT_TRUE(pumpUntil([&] {
    const auto again = sent("GET", "venues/free/");
    return !again.empty() && again.back().params.find("attendees")->second == "40";
  }));
  press(find::text("Hold"));
  EXPECT_TRUE(tester.exists(find::text("The room is held for a week (or until the event) unless confirmed.")));
  press(find::key("event-form-save"));
  ASSERT_TRUE(waitFor(find::text("EV-5 \u00b7 Acme"))) << shownTexts();
  const json body = json::parse(sent("POST", "events/")[0].body);
  EXPECT_EQ(body["venue"], 3);
  EXPECT_EQ(body["status"], "provisional");
  EXPECT_EQ(body["expected_attendees"], 40);
  EXPECT_EQ(body["start_time"], "09:00");
  EXPECT_EQ(body["end_time"], "16:30");
  EXPECT_FALSE(keyOf(sent("POST", "events/")[0]).empty());
  ASSERT_TRUE(appRouter->pop());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("event-page")); })) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("event-form"))) << "back skips the form";
}

TEST_F(EventScreenTest, ANewEventWhoseAnswerWasLostIsSavedAgainOnlyAsItWas) {
  ASSERT_NO_FATAL_FAILURE(openNewEventAsAgm());
  losing->losesNext = 1;  // the server makes the event; its answer never arrives
  press(find::key("event-form-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  goOnline();
  // Other details would go under a new key and could make a second event: refused until the same ones
  // are saved again.
  tester.enterText(find::key("event-form-title"), "AGM 2026");
  tester.pump();
  press(find::key("event-form-save"));
  ASSERT_TRUE(waitFor(find::textContaining("The last save may have created this event already"))) << shownTexts();
  EXPECT_EQ(sent("POST", "events/").size(), 1u);
  tester.enterText(find::key("event-form-title"), "AGM");
  tester.pump();
  press(find::key("event-form-save"));
  ASSERT_TRUE(waitFor(find::text("EV-5 \u00b7 Acme"))) << shownTexts();
  const auto creates = sent("POST", "events/");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(keyOf(creates[0]), keyOf(creates[1]));
}

// A new event answered with a 503 may have been made: the form says so rather than the server's text, keeps
// what was typed, and the same event saved again goes under the first key.
TEST_F(EventScreenTest, ANewEventAnsweredWithAServerFailureSaysItMayHaveBeenRecordedAndGoesAgainUnderItsKey) {
  ASSERT_NO_FATAL_FAILURE(openNewEventAsAgm());
  {
    std::lock_guard guard(state->lock);
    state->failedCreates = 1;
  }
  press(find::key("event-form-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Service unavailable")));
  EXPECT_TRUE(tester.exists(find::key("event-form")));
  press(find::key("event-form-save"));
  ASSERT_TRUE(waitFor(find::text("EV-5 \u00b7 Acme"))) << shownTexts();
  const auto creates = sent("POST", "events/");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_FALSE(keyOf(creates[0]).empty());
  EXPECT_EQ(keyOf(creates[0]), keyOf(creates[1]));
}

// A new event refused as its room was taken meanwhile: the server's words stay over what was typed, the rooms
// are checked again, and the room now held is not booked over.
TEST_F(EventScreenTest, ANewEventRefusedAsItsRoomWasTakenChecksTheRoomsAgain) {
  ASSERT_NO_FATAL_FAILURE(openNewEventAsAgm());
  {
    std::lock_guard guard(state->lock);
    state->takenOnCreate = true;
  }
  const std::size_t checks = sent("GET", "venues/free/").size();
  press(find::key("event-form-save"));
  ASSERT_TRUE(waitFor(find::text("The Garden was booked for that day a moment ago."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "venues/free/").size() > checks; })) << "the rooms are not checked again";
  ASSERT_TRUE(waitFor(find::textContaining("Board dinner"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("The Garden was booked for that day a moment ago."))) << shownTexts();
  EXPECT_EQ(typedIn("event-form-title"), "AGM");
  press(find::key("event-form-save"));
  ASSERT_TRUE(waitFor(find::textContaining("Garden cannot take this event"))) << shownTexts();
  EXPECT_EQ(sent("POST", "events/").size(), 1u) << "the room taken was booked over";
}

TEST_F(EventScreenTest, AChangedEventWhoseRoomIsNowHeldCannotBeSaved) {
  {
    std::lock_guard guard(state->lock);
    state->venueFree = false;
  }
  tester.setWindowSize({1280, 1600});  // the whole form in view
  open("/verticals/hospitality/events/5/edit");
  ASSERT_TRUE(waitFor(find::text("Change EV-5"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("held for Board dinner \u00b7 day MK 50.0K"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("event-form-stage"))) << "a change has no stage";
  EXPECT_EQ(sent("GET", "venues/free/")[0].params.find("event")->second, "5");
  press(find::key("event-form-save"));
  EXPECT_TRUE(tester.exists(find::textContaining("Garden cannot take this event: held for Board dinner"))) << shownTexts();
  EXPECT_TRUE(sent("PATCH", "events/5/").empty());
  {
    std::lock_guard guard(state->lock);
    state->venueFree = true;
  }
  press(find::key("event-form-check"));
  ASSERT_TRUE(waitFor(find::textContaining("seats 200 \u00b7 free"))) << shownTexts();
  press(find::key("event-form-save"));
  // The events page lies under the form: a change goes back to it.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("event-form")); })) << shownTexts();
  ASSERT_EQ(sent("PATCH", "events/5/").size(), 1u);
  EXPECT_EQ(appRouter->location(), "/verticals/hospitality/events");
  const json body = json::parse(sent("PATCH", "events/5/")[0].body);
  EXPECT_FALSE(body.contains("status"));
  EXPECT_EQ(body["title"], "AGM");
  EXPECT_EQ(body["customer_id"], 44);
}

TEST_F(EventScreenTest, AChangeWhoseEventDidNotLoadCannotBeSaved) {
  open("/verticals/hospitality/events/0/edit");
  ASSERT_TRUE(waitFor(find::text("This event was not found."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Change event")));
  tester.tap(find::key("event-form-save"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("This event was not found."))) << "Save did nothing: " << shownTexts();
  EXPECT_TRUE(sent("PATCH", "events/0/").empty());
}

}  // namespace
