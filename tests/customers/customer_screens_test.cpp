// The customer directory and the customer form on the headless tester against the loopback server: the
// list pages past twenty, one search per pause in typing, the filter chips; a create through the form's
// four steps, an edit that sends only the phone, and the whole-form check that returns to a skipped step.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/modules/customer_provider.hpp"
#include "screens/customers/customer_form_dialog.hpp"
#include "screens/customers/customer_form_screen.hpp"
#include "screens/customers/customer_orders_screen.hpp"
#include "screens/customers/customer_list_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Every field follows from the id, so a row can be found by its text: person(3) is "Person 3" with
// phone 0999000103. Keys in `extra` replace the defaults.
json person(int id, json extra = json::object()) {
  json r{{"id", id}, {"first_name", "Person"}, {"last_name", std::to_string(id)}, {"full_name", "Person " + std::to_string(id)},
         {"email", "p" + std::to_string(id) + "@example.com"}, {"phone", "0999000" + std::to_string(100 + id)}, {"is_active", true},
         {"customer_type", "regular"}};
  r.update(extra);
  return r;
}

// The customer the edit opens.
json ann() {
  // There is no full_name here, so the "Ann Banda" shown on the orders screen has to be put
  // together from the first and last names.
  return {{"id", 7}, {"first_name", "Ann"}, {"last_name", "Banda"}, {"email", "ann@example.com"}, {"phone", "+265 999 123 456"},
          {"country", "MW"}, {"city", "Lilongwe"}, {"address_line1", "Area 47"}, {"state", "Central"},
          {"preferred_language", "ny"}, {"preferred_currency", "ZAR"}, {"tags", json::array({"vip"})}};
}

// Serves the screens from a real HTTP server whose handlers run on threads other than the test's.
// Handlers record what they receive, and the tests drive the screen and then look at copies of
// those records.
class CustomerScreensTest : public LoopbackScreenTest {
 protected:
  CustomerScreensTest() : LoopbackScreenTest({"view_customer", "add_customer", "change_customer", "import_customer"}) {
    // Answers like the real list: filters 25 people by name, then cuts out a page of 20. Other
    // parameters, such as customer_type and is_active, are recorded without changing the rows, so
    // tests of those filters look at the query.
    server.get("/api/customers/customers/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      listQueries.push_back(req.params);
      const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      const std::string search = req.has_param("search") ? req.get_param_value("search") : "";
      json rows = json::array();
      int matched = 0;
      for (int id = 1; id <= 25; ++id) {
        // A plain substring match, so "Person 1" finds 1 and 10 to 19, eleven people in all.
        if (!search.empty() && person(id)["full_name"].get<std::string>().find(search) == std::string::npos) continue;
        // The counter rises for each match, inside the page or not, so that `count` ends as the
        // full total. Page 2 takes matches 21 to 40, which for 25 people leaves five rows.
        if (++matched > (page - 1) * 20 && matched <= page * 20) rows.push_back(person(id));
      }
      answer(res, 200, {{"count", matched}, {"results", rows}});
    });
    server.get("/api/orders/orders/", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // The lock covers the recording alone; the answer is built after it is released.
        std::lock_guard lock(mutex);
        orderQueries.push_back(req.params);
      }
      auto order = [](const char* number, const char* status, const char* payment, double total, double paid, const char* at, json items) {
        // The id is the digit at index 4 of the number, so "ORD-3" becomes 3. This works for
        // single-digit order numbers.
        return json{{"id", number[4] - '0'}, {"order_number", number}, {"status", status}, {"payment_status", payment}, {"total", total},
                    {"paid_amount", paid}, {"created_at", at}, {"items", std::move(items)}};
      };
      // The orders are deliberately not sent by date: ORD-1 of the 10th comes first and ORD-2 of
      // the 14th second, so a list with the newest on top must have been sorted by the screen.
      // They also cover paid, part-paid, cancelled and refunded orders.
      answer(res, 200, {{"results", json::array({
          order("ORD-1", "completed", "paid", 100, 100, "2026-03-10T09:30:00Z",
                json::array({{{"product_name", "Bread"}, {"quantity", 2}, {"total_price", 60}},
                             {{"product_name", "Milk"}, {"quantity", 1.5}, {"total_price", 40}}})),
          order("ORD-2", "pending", "partially_paid", 50, 20, "2026-03-14T09:30:00Z", json::array()),
          order("ORD-3", "cancelled", "pending", 30, 0, "2026-03-12T09:30:00Z", json::array()),
          order("ORD-4", "refunded", "refunded", 40, 40, "2026-03-11T09:30:00Z", json::array())})}});
    });
    // Customer 7 is the one customer with a detail route. A read of customer 8 fails, which the
    // route test relies on.
    server.get("/api/customers/customers/7/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, ann()); });
    server.post("/api/customers/customers/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      sent.push_back(json::parse(req.body));
      // Echoes the posted fields with an id added, so the client gets back a customer that matches
      // what it sent.
      json created = sent.back();
      created["id"] = 90;
      answer(res, 201, created);
    });
    server.patch("/api/customers/customers/7/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      sent.push_back(json::parse(req.body));
      // An edit sends just the changed fields, so they are laid over the full customer to give a
      // complete answer.
      json changed = ann();
      changed.update(sent.back());
      answer(res, 200, changed);
    });
    // The two routes with an :id turn it into a number with std::stoll, which throws if the text
    // does not start with one, so tests must push numeric ids.
    startRouter({{.path = "/customers/list", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<CustomerListScreen>(); }},
                 {.path = "/customers/create", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<CustomerFormScreen>(); }},
                 {.path = "/customers/:id/orders", .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<CustomerOrdersScreen>(CustomerOrdersScreenProps{.customerId = std::stoll(s.param("id"))});
                  }},
                 {.path = "/customers/:id/edit", .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<CustomerFormScreen>(CustomerFormScreenProps{.customerId = std::stoll(s.param("id"))});
                  }},
                 {.path = "/edit", .builder = [this](const router::RouteState&) -> ui::Node {
                    // The Builder supplies a context from inside the running app, which the dialog
                    // needs in order to open.
                    return ui::Builder{.builder = [this](ui::BuildContext& context) -> ui::Node {
                      return ui::Button{.key = "open-edit", .label = "Edit", .onPressed = [this, &context] {
                                          // `edited` is read when the button is pressed, not when
                                          // the page is built, so a test can set another customer
                                          // and press again. The dialog's task is spawned because
                                          // it has to go on after the press handler has returned.
                                          async::spawn(showCustomerFormDialog(context, [this] { ++savedCalls; }, edited), "edit");
                                        }};
                    }};
                  }}},
                "/customers/list");
  }
  // Done here and not left to the base class: by the time a base destructor runs, the mutex and
  // vectors that the handlers use are already destroyed.
  ~CustomerScreensTest() override { endScreen(); }

  customer_provider::CustomersState listState() { return providers().read(customer_provider::customersProvider); }
  // Returns a copy taken under the lock, so each call is a new snapshot. Two calls in one
  // expression may differ if a request arrives between them.
  std::vector<httplib::Params> queries() {
    std::lock_guard lock(mutex);
    return listQueries;
  }
  std::vector<json> bodies() {
    std::lock_guard lock(mutex);
    return sent;
  }
  static std::string param(const httplib::Params& params, const std::string& name) {
    const auto found = params.find(name);
    return found == params.end() ? "<none>" : found->second;
  }
  void type(const std::string& key, const std::string& text) { tester.enterText(find::key(key), text); }
  // The short pump lets the tap's effect reach the screen before the next step looks at it.
  void press(const std::string& key) {
    tester.tap(find::key(key));
    pumpFor(std::chrono::milliseconds(50));
  }
  // Refers to the dialog now on screen, so it is to be called while the form is open and not kept
  // across a close.
  CustomerFormDialog& form() { return tester.view<CustomerFormDialog>(); }

  // The handlers hold this while they write to the three vectors below.
  std::mutex mutex;
  std::vector<httplib::Params> listQueries;
  std::vector<httplib::Params> orderQueries;
  std::vector<json> sent;
  std::optional<Customer> edited;
  int savedCalls = 0;
};

// Goes through the list's whole life in one run, and the steps build on each other: the search
// entered halfway is still in force for the chip checks, until "All" removes it.
TEST_F(CustomerScreensTest, TheDirectoryPagesPastTwentySearchesOncePerPauseAndFiltersByChip) {
  ASSERT_TRUE(waitFor(find::text("Person 1"))) << shownTexts();
  // The first page is 20; the grid may already be near its end and ask for the next one.
  ASSERT_TRUE(pumpUntil([&] { return listState().customers.size() >= 20; }));
  EXPECT_EQ(param(queries().front(), "page_size"), "20");
  EXPECT_TRUE(tester.exists(find::text("p1@example.com")));
  // Scrolled to its end, the grid asks for the next page.
  for (int i = 0; i < 6 && listState().customers.size() < 25; ++i) {
    tester.scroll(find::key("customers-rows-3").first(), {0, 2000});
    pumpUntil([&] { return listState().customers.size() == 25; });
  }
  ASSERT_EQ(listState().customers.size(), 25u);
  EXPECT_TRUE(waitFor(find::text("Person 25")));
  // A refresh may read page 1 again after it, so the next page is looked for among all the reads.
  const auto reads = queries();
  EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [&](const auto& q) { return param(q, "page") == "2"; }));

  // Typing quickly gives one search, 250 ms after the last key, with the final text. (The list first
  // settles: coming online once the first answer arrived reloads it.)
  for (int quiet = 0; quiet < 3;) {
    const std::size_t seen = queries().size();
    pumpFor(std::chrono::milliseconds(400));
    ASSERT_TRUE(settle());
    quiet = seen == queries().size() && !listState().isLoading ? quiet + 1 : 0;
  }
  const std::size_t before = queries().size();
  // The entries are 100 ms apart, shorter than the 250 ms pause, so each one has to restart the
  // wait. The check after the third comes 350 ms after the first entry: a timer that was not
  // restarted would have fired by then.
  type("customers-search", "P");
  pumpFor(std::chrono::milliseconds(100));
  type("customers-search", "Pers");
  pumpFor(std::chrono::milliseconds(100));
  // The trailing space is trimmed before the search is sent, as the recorded query below shows.
  type("customers-search", "Person 1 ");
  pumpFor(std::chrono::milliseconds(150));
  ASSERT_TRUE(settle());  // a search sent by now would be recorded
  EXPECT_EQ(queries().size(), before) << param(queries().back(), "search") << "/" << param(queries().back(), "page");
  ASSERT_TRUE(pumpUntil([&] { return queries().size() == before + 1 && !listState().isLoading; }))
      << [&] {
           std::string all;
           for (std::size_t i = before; i < queries().size(); ++i) all += param(queries()[i], "search") + "/" + param(queries()[i], "page") + " ";
           return all;
         }();
  // Waits longer than the pause again, to show that no second search follows the first.
  pumpFor(std::chrono::milliseconds(400));
  ASSERT_EQ(queries().size(), before + 1);
  EXPECT_EQ(param(queries().back(), "search"), "Person 1");
  EXPECT_EQ(param(queries().back(), "page"), "1");
  // Eleven rows fit on one page, so the search needs no second request.
  EXPECT_EQ(listState().customers.size(), 11u);
  EXPECT_EQ(param(queries().back(), "is_active"), "true");

  // A type chip filters; tapped again it clears the type; "All" clears the search too.
  press("customers-chip-vip");
  ASSERT_TRUE(pumpUntil([&] { return param(queries().back(), "customer_type") == "vip"; }));
  // Choosing a type adds to the search and does not replace it.
  EXPECT_EQ(param(queries().back(), "search"), "Person 1");
  // Tapping another type swaps it: one type is in force at a time, and the query carries the
  // newest.
  press("customers-chip-wholesale");
  ASSERT_TRUE(pumpUntil([&] { return param(queries().back(), "customer_type") == "wholesale"; }));
  pumpFor(std::chrono::milliseconds(400));
  press("customers-chip-wholesale");
  ASSERT_TRUE(pumpUntil([&] { return param(queries().back(), "customer_type") == "<none>"; }));
  // The inactive chip lies further along a row that scrolls sideways. The row is moved to bring it
  // into reach, then moved back for "All".
  tester.scroll(find::key("customers-chips"), {1500, 0});
  pumpFor(std::chrono::milliseconds(300));
  press("customers-chip-inactive");
  ASSERT_TRUE(pumpUntil([&] { return param(queries().back(), "is_active") == "false"; }));
  tester.scroll(find::key("customers-chips"), {-1500, 0});
  pumpFor(std::chrono::milliseconds(300));
  press("customers-chip-all");
  ASSERT_TRUE(pumpUntil([&] {
    const auto all = queries();
    // Refers into the local copy `all`, not into a temporary from queries(), which would be gone
    // by the next statement.
    const auto& last = all.back();
    return param(last, "search") == "<none>" && param(last, "is_active") == "true" && !listState().isLoading;
  }));
  // Checks the input itself: clearing the search in the state alone would leave the old text
  // standing in the field.
  EXPECT_EQ(tester.one(find::kind(typeid(ui::EditableText)).inside(find::key("customers-search"))).textContent(), "");
}

TEST_F(CustomerScreensTest, TheFormCreatesThroughItsFourStepsAndChecksTheStepShown) {
  ASSERT_TRUE(waitFor(find::key("customers-add"))) << shownTexts();
  press("customers-add");
  ASSERT_TRUE(waitFor(find::text("Add customer")));
  EXPECT_TRUE(tester.exists(find::text("1/4")));
  // The tester's initial window is wide enough for the dialog form; the narrow case is checked
  // with the edit below.
  EXPECT_FALSE(form().props().asBottomSheet);
  // Continue with a blank first name stays on Essentials and shows the field's message.
  press("customer-form-primary");
  EXPECT_EQ(form().step(), 0);
  EXPECT_TRUE(tester.exists(find::text("First name is required")));
  type("customer-field-first_name", "Chisomo");
  type("customer-field-last_name", "Phiri");
  // Typed with spaces and brackets to show that the digits alone are sent: 0888765432.
  type("customer-field-phone", "0888 (765) 432");
  press("customer-form-primary");
  ASSERT_EQ(form().step(), 1);
  EXPECT_TRUE(tester.exists(find::text("Back")));
  press("customer-form-back");
  EXPECT_EQ(form().step(), 0);
  press("customer-step-3");  // a jump forward validates only the step left
  // step() counts from zero, so 3 is the step shown as "4/4".
  ASSERT_EQ(form().step(), 3);
  EXPECT_TRUE(tester.exists(find::text("4/4")));
  EXPECT_TRUE(tester.exists(find::text("Create customer")));
  press("customer-form-primary");
  // The server's record is awaited first and the message second, so a failure tells whether the
  // request or its handling went wrong.
  ASSERT_TRUE(pumpUntil([&] { return !bodies().empty(); })) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Customer created successfully"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("customer-form")));
  const json body = bodies().front();
  EXPECT_EQ(body["first_name"], "Chisomo");
  EXPECT_EQ(body["phone"], "0888765432");
  // Country and language were not typed; they are the form's defaults for a new customer.
  EXPECT_EQ(body["country"], "MW");
  EXPECT_EQ(body["preferred_language"], "en");
  // The key has to be absent altogether; sending it as false would fail here.
  EXPECT_FALSE(body.contains("create_user_account"));
  // The list reloads after the save.
  ASSERT_TRUE(pumpUntil([&] { return !listState().isLoading; }));
}

TEST_F(CustomerScreensTest, AnEditOfThePhoneSendsThePhoneAloneAndTheCheckReturnsToASkippedStep) {
  // Set before the button is pressed, since the dialog takes its customer at that moment.
  edited = Customer::fromJson(ann());
  appRouter->go("/edit");
  ASSERT_TRUE(waitFor(find::key("open-edit")));
  press("open-edit");
  ASSERT_TRUE(waitFor(find::text("Edit customer")));
  type("customer-field-phone", "0888 765 432");
  press("customer-step-3");
  ASSERT_TRUE(waitFor(find::text("Update customer")));
  press("customer-form-primary");
  ASSERT_TRUE(pumpUntil([&] { return !bodies().empty(); }));
  // Compares the whole body, so any unchanged field sent along, such as Ann's currency or tags,
  // would fail the check.
  EXPECT_EQ(bodies().front(), json({{"phone", "0888765432"}}));
  ASSERT_TRUE(waitFor(find::text("Customer updated successfully")));
  EXPECT_EQ(savedCalls, 1);

  // A customer whose ID type has no number: saving from the last step goes back to Identity.
  json noNumber = ann();
  // The jump to the last step checks the first step alone, which is in order. The gap on the
  // second step therefore comes to light when saving checks the whole form.
  noNumber["identification_type"] = "passport";
  edited = Customer::fromJson(noNumber);
  press("open-edit");
  ASSERT_TRUE(waitFor(find::text("Edit customer")));
  press("customer-step-3");
  press("customer-form-primary");
  ASSERT_TRUE(waitFor(find::text("ID number is required when ID type is selected")));
  EXPECT_EQ(form().step(), 1);
  // Still the one body from the first edit: the failed check sent nothing.
  EXPECT_EQ(bodies().size(), 1u);
  press("customer-form-close");
  EXPECT_FALSE(tester.exists(find::key("customer-form")));

  // Narrower than 640 pixels the form is a bottom sheet.
  tester.setWindowSize({639, 800});
  pumpFor(std::chrono::milliseconds(50));
  press("open-edit");
  ASSERT_TRUE(waitFor(find::key("customer-form")));
  EXPECT_TRUE(form().props().asBottomSheet);
}

// The form's pages open the dialog by themselves, so closing it must also leave the page;
// otherwise the user would be left on an empty one.
TEST_F(CustomerScreensTest, TheFormsOwnRoutesOpenItOverThemselvesAndLeaveWhenItCloses) {
  ASSERT_TRUE(waitFor(find::text("Person 1")));
  // Editing: the customer is read, the form opens filled, and cancelling goes back to the list.
  async::spawn(appRouter->push("/customers/7/edit"), "edit page");
  ASSERT_TRUE(waitFor(find::text("Edit customer"))) << shownTexts();
  // The two titles differ in one capital letter. Finding both shows the form lying over its own
  // page.
  EXPECT_TRUE(tester.exists(find::text("Edit Customer")));
  EXPECT_EQ(form().values().firstName, "Ann");
  // The form is filled from a single read of the customer.
  EXPECT_EQ(server.requestsTo("/api/customers/customers/7/").size(), 1u);
  press("customer-form-cancel");
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/customers/list"; })) << appRouter->location();
  EXPECT_TRUE(bodies().empty());

  // Creating, reached directly: the empty form at once, without a read; a save ends on the list.
  appRouter->go("/customers/create");
  ASSERT_TRUE(waitFor(find::text("Add customer"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Create Customer")));
  type("customer-field-first_name", "Thoko");
  type("customer-field-last_name", "Zulu");
  type("customer-field-phone", "0999111222");
  press("customer-step-3");
  press("customer-form-primary");
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/customers/list"; })) << appRouter->location();
  // One body in total, as the cancelled edit before it sent none.
  ASSERT_EQ(bodies().size(), 1u);
  EXPECT_EQ(bodies().front()["first_name"], "Thoko");

  // A customer that cannot be read shows why, with a retry, and no form.
  async::spawn(appRouter->push("/customers/8/edit"), "edit page");
  ASSERT_TRUE(waitFor(find::text("Could not open customer"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("customer-form")));
  EXPECT_TRUE(tester.exists(find::key("customer-form-retry")));
}

// Checks the sums without a screen. The amounts are chosen so that counting an excluded order, or
// setting an overpayment against another debt, would change a total.
TEST(CustomerOrderFiguresTest, CancelledAndRefundedOrdersAreLeftOutAndOverpaymentsOweNothing) {
  auto order = [](OrderStatus status, double total, double paid) {
    Order o;
    o.status = status;
    o.total = total;
    o.paidAmount = paid;
    return o;
  };
  const std::vector<Order> orders{order(OrderStatus::completed, 100, 100), order(OrderStatus::pending, 50, 20),
                                  order(OrderStatus::cancelled, 30, 0), order(OrderStatus::refunded, 40, 40),
                                  order(OrderStatus::completed, 10, 25)};
  // All five orders are counted, but the sums skip the cancelled and refunded ones. Spent is 100 +
  // 50 + 10 = 160. Owed is 50 - 20 = 30, because the last order, paid 25 for 10, adds nothing
  // instead of taking off 15.
  EXPECT_EQ(customerOrderFigures(orders), (CustomerOrderFigures{.orders = 5, .totalSpent = 160, .stillOwed = 30}));
  // A difference of 0.004 is less than a cent and is treated as settled, while the 0.01 in the
  // next lines is a real balance. This keeps floating-point remainders from showing up as debts.
  EXPECT_EQ(customerOrderBalance(order(OrderStatus::completed, 100, 99.996)), std::nullopt);
  ASSERT_TRUE(customerOrderBalance(order(OrderStatus::completed, 100, 99.99)));
  EXPECT_NEAR(*customerOrderBalance(order(OrderStatus::completed, 100, 99.99)), 0.01, 1e-9);
  // A single order's balance follows a different rule from the totals: a refunded order with an
  // unpaid rest still has one, a cancelled order does not.
  EXPECT_TRUE(customerOrderBalance(order(OrderStatus::refunded, 50, 0)));
  EXPECT_EQ(customerOrderBalance(order(OrderStatus::cancelled, 50, 0)), std::nullopt);
}

TEST_F(CustomerScreensTest, ACustomersOrdersShowTheFiguresAndEachOrdersLinesAndBalance) {
  tester.setWindowSize({1280, 1600});
  async::spawn(appRouter->push("/customers/7/orders"), "orders page");
  ASSERT_TRUE(waitFor(find::text("ORD-2"))) << shownTexts();
  ASSERT_FALSE(orderQueries.empty());
  EXPECT_EQ(param(orderQueries.front(), "customer"), "7");
  // The screen asks for up to 200 orders in one page.
  EXPECT_EQ(param(orderQueries.front(), "page_size"), "200");
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));  // the title and the header follow the customer
  // The number of orders, with the cancelled and the refunded one included.
  EXPECT_TRUE(tester.exists(find::text("4")));
  // ORD-2 is the source of this: 20 of its 50 is paid, which also gives it the "Part paid" label.
  EXPECT_TRUE(tester.exists(find::text("Unpaid balance")));
  EXPECT_TRUE(tester.exists(find::text("Part paid")));
  // Newest first: the pending order of the 14th heads the list.
  EXPECT_LT(tester.rectOf(find::key("customer-order-ORD-2")).top(), tester.rectOf(find::key("customer-order-ORD-1")).top());
  // Pressing an order opens its lines. Whole quantities appear without decimals, so 2 is "2" while
  // 1.5 keeps its fraction.
  press("customer-order-ORD-1");
  ASSERT_TRUE(waitFor(find::text("2 × Bread")));
  EXPECT_TRUE(tester.exists(find::text("1.5 × Milk")));
  // This order came with an empty item list, so a message takes the place of the lines, and its
  // open 30 gives it a balance row.
  press("customer-order-ORD-2");
  ASSERT_TRUE(waitFor(find::text("Balance")));
  EXPECT_TRUE(tester.exists(find::text("No item details available")));
}

}  // namespace
