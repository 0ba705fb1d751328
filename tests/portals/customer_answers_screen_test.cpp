// A portal customer's answers on the headless tester over the route table and the loopback server:
// accepting a sent quotation (with and without a reference, one key across a refused try and its retry)
// reloads the list, and a return request refused by the server keeps its sheet and entries, then goes
// through once with the same key.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "portal_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

// Plays the server for one customer with one quotation and one order, and holds the state the
// tests steer it with. The handlers run on the server's side while the test drives the screen, so
// what both touch is either guarded by `mutex` or atomic. A test sets its flags, opens a page with
// open(), acts on it, then checks the requests the server recorded.
class CustomerAnswersTest : public PortalScreenTest {
 protected:
  CustomerAnswersTest() {
    server.get("/api/customers/customers/me/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"customer", {{"id", 4}, {"first_name", "Ann"}, {"last_name", "Banda"}, {"email", "ann@example.com"},
                                           {"is_active", true}}}});
    });
    // `status` is read anew for each request, so a list loaded after an accepted answer shows the
    // new state while one already on screen does not.
    server.get("/api/customers/customers/me/quotations/", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      answer(response, 200, {{"results", {{{"id", 31}, {"quotation_number", "QT-31"}, {"status", status}, {"total", "160"},
                                           {"items_data", {{{"product_name", "Paint"}, {"quantity", 2}, {"unit_price", 80}}}}}}}});
    });
    server.post("/api/customers/customers/me/quotations/31/accept/", [this](const httplib::Request&, httplib::Response& response) {
      // exchange(false) makes the refusal work once: the first request gets the 400 and leaves
      // `status` alone, and a retry passes on to the normal answer.
      if (refuse.exchange(false)) return answer(response, 400, {{"detail", "The quotation is locked."}});
      std::lock_guard lock(mutex);
      // The conflict also changes `status`, as the quotation was answered elsewhere. Only a client
      // that reads the list again can show that.
      if (acceptedElsewhere.exchange(false)) {
        status = "accepted";
        return answer(response, 409, {{"detail", "This quotation was already answered."}});
      }
      status = "accepted";
      answer(response, 200, {{"id", 31}, {"status", "accepted"}});
    });
    // Quantities come both as a number and as text, and the last line has an id that isn't an
    // integer, so the screen has to cope with all three.
    server.get("/api/customers/customers/me/order_history/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"results", {{{"id", 50}, {"order_number", "ORD-50"}, {"status", "completed"}, {"total_amount", 90},
                                           {"items_data", {{{"id", 501}, {"product_name", "Chair"}, {"quantity", 3}},
                                                           {{"id", 502}, {"product_name", "Table"}, {"quantity", "1"}},
                                                           {{"id", "x"}, {"product_name", "Gift"}, {"quantity", 1}}}}}}}});
    });
    server.post("/api/customers/customers/me/returns/", [this](const httplib::Request& request, httplib::Response& response) {
      if (refuse.exchange(false)) return answer(response, 400, {{"detail", "Returns are closed today."}});
      std::lock_guard lock(mutex);
      // Reached only by requests that are accepted, since a refused one has already returned. The
      // set therefore holds the distinct keys under which a return was really made.
      recordedKeys.insert(request.get_header_value("X-Idempotency-Key"));
      answer(response, 201, {{"id", 77}});
    });
  }
  // Called here, in the derived destructor, while the mutex and status used by the handlers still
  // exist. By the time the base destructor runs they are gone.
  ~CustomerAnswersTest() override { endScreen(); }

  void open(const std::string& location) {
    // The login is stored before the route is opened, so the page starts with a signed-in customer
    // who has no staff rights.
    storeLogin(portalBusiness("customer"),
               {{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Banda"}, {"is_superuser", false},
                {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", json::array()}}}});
    openRoutes(location);
  }
  // Refused requests are included, so a refusal and its retry count as two.
  std::vector<testsupport::RecordedRequest> sent(const std::string& path) { return server.requestsTo(path); }
  // The dialog's own button of that label (the page behind may show one of the same name).
  ui::testing::Finder last(const std::string& label) {
    // The last match is taken as the dialog's, since it comes after the page in the search order.
    // The finder compares element addresses, so it should be used at once, before the screen is
    // rebuilt. With no match it holds null and finds nothing.
    const auto all = tester.findAll(find::text(label));
    const ui::Element* chosen = all.empty() ? nullptr : all.back();
    return find::where([chosen](const ui::Element& element) { return &element == chosen; }, label);
  }
  // Opens the card, then the dialog, and confirms. It returns right after the tap, so the caller
  // waits for the outcome. A failed assertion here ends only this helper, not the test calling it.
  void acceptWith(const std::string& reference) {
    tester.tap(find::text("QT-31"));
    ASSERT_TRUE(waitFor(find::text("Accept"))) << shownTexts();
    tester.tap(find::text("Accept"));
    ASSERT_TRUE(waitFor(find::text("Accept quotation"))) << shownTexts();
    // An empty reference leaves the field untouched, which is the case where the body must not
    // carry the reference at all.
    if (!reference.empty()) tester.enterText(find::hint("optional note, e.g. a purchase order number"), reference);
    tester.tap(last("Accept"));
  }

  // Guards `status` and `recordedKeys`. The two flags are atomic instead, so a test can set them
  // without taking the lock.
  std::mutex mutex;
  std::string status = "sent";
  std::set<std::string> recordedKeys;
  std::atomic<bool> refuse{false};
  std::atomic<bool> acceptedElsewhere{false};  // answered on another device first: the next accept gets a 409
};

TEST_F(CustomerAnswersTest, AcceptingWithoutAReferenceSendsNoKeysAndTheReloadedCardShowsTheOutcome) {
  open("/customer-portal/quotations");
  ASSERT_TRUE(waitFor(find::text("QT-31"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Sent")));  // the status as a word, not the server's code
  EXPECT_FALSE(tester.exists(find::text("sent")));
  // Only the next accept is refused, so the same dialog can be confirmed again below without
  // resetting anything.
  refuse = true;
  acceptWith("");
  ASSERT_TRUE(waitFor(find::text("The quotation is locked."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Accept quotation")));
  tester.tap(last("Accept"));
  ASSERT_TRUE(waitFor(find::text("Quotation accepted"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Accepted"))) << shownTexts();  // the reloaded card's status
  // The card may still be open after the reload, and a tap would then close it, so it is tapped
  // only if its detail text isn't showing.
  if (!tester.exists(find::text("Accepted."))) tester.tap(find::text("QT-31"));
  ASSERT_TRUE(waitFor(find::text("Accepted."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Reject")));

  const auto posts = sent("/api/customers/customers/me/quotations/31/accept/");
  ASSERT_EQ(posts.size(), 2u);
  // With no reference the body is an empty object, not one with an empty or null field.
  EXPECT_EQ(json::parse(posts[1].body), json::object());
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  // Both tries carry the same key, which lets a server recognise the retry as the same answer.
  EXPECT_EQ(posts[0].header("X-Idempotency-Key"), posts[1].header("X-Idempotency-Key"));
}

// An answer refused as a conflict (given on another device first): the refusal's own text, and the list read
// again, so the card shows the quotation as the server holds it.
TEST_F(CustomerAnswersTest, AnAnswerRefusedAsAConflictReadsTheQuotationsAgain) {
  open("/customer-portal/quotations");
  ASSERT_TRUE(waitFor(find::text("QT-31"))) << shownTexts();
  // Opening the page has already read the list, so only a count above this one proves a new read.
  const std::size_t reads = sent("/api/customers/customers/me/quotations/").size();
  acceptedElsewhere = true;
  acceptWith("");
  ASSERT_TRUE(waitFor(find::textContaining("This quotation was already answered."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return sent("/api/customers/customers/me/quotations/").size() > reads; }))
      << "the quotations were not read again after the conflict";
  // A conflict is final: the accept must not be sent again by itself.
  EXPECT_EQ(sent("/api/customers/customers/me/quotations/31/accept/").size(), 1u);
}

// The reference is typed with spaces around it and must arrive as "PO-9", trimmed.
TEST_F(CustomerAnswersTest, AcceptingWithAReferenceSendsIt) {
  open("/customer-portal/quotations");
  ASSERT_TRUE(waitFor(find::text("QT-31"))) << shownTexts();
  acceptWith("  PO-9 ");
  ASSERT_TRUE(waitFor(find::text("Quotation accepted"))) << shownTexts();
  const auto posts = sent("/api/customers/customers/me/quotations/31/accept/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), (json{{"response_reference", "PO-9"}}));
}

// Follows one return through a local check, a refusal by the server and a successful retry, using
// the same open sheet throughout.
TEST_F(CustomerAnswersTest, ARefusedReturnKeepsTheSheetAndItsEntriesAndTheRetrySendsOneRequest) {
  open("/customer-portal/purchases");
  ASSERT_TRUE(waitFor(find::text("Request return"))) << shownTexts();
  tester.tap(find::text("Request return"));
  ASSERT_TRUE(waitFor(find::text("Request a return"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Gift")));  // no integer id: not offered

  // A reason but nothing ticked: nothing is sent.
  tester.enterText(find::key("return-reason"), "  Wrong colour ");
  // That nothing goes out here is proved at the end: the two recorded requests are the refused one
  // and its retry.
  tester.tap(find::key("return-submit"));
  ASSERT_TRUE(waitFor(find::text("Select at least one item to return."))) << shownTexts();

  // Three presses of "more" reach the limit of 3 from any starting quantity, and one "less" then
  // leaves 2. Without the limit, a start at 1 would end at 3 instead.
  tester.tap(find::key("return-pick-501"));
  tester.tap(find::key("return-more-501"));
  tester.tap(find::key("return-more-501"));
  tester.tap(find::key("return-more-501"));  // stops at the 3 purchased
  tester.tap(find::key("return-less-501"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("of 3 purchased")));
  refuse = true;
  tester.tap(find::key("return-submit"));
  ASSERT_TRUE(waitFor(find::text("Returns are closed today."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Request a return")));
  EXPECT_EQ(tester.one(find::key("return-quantity-501")).textContent(), "2");
  // The field keeps the text as typed, spaces included. Trimming happens only in the request,
  // where the reason is "Wrong colour".
  EXPECT_TRUE(tester.exists(find::text("  Wrong colour ")));

  tester.tap(find::key("return-submit"));
  ASSERT_TRUE(waitFor(find::text("Your request has been sent to our team for review."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Request a return")));
  const auto posts = sent("/api/customers/customers/me/returns/");
  ASSERT_EQ(posts.size(), 2u);
  // The quantity travels as text with three decimals, so 2 becomes "2.000". Only the ticked line
  // is named.
  EXPECT_EQ(json::parse(posts[1].body),
            (json{{"original_order_id", 50}, {"items", {{{"order_item_id", 501}, {"quantity", "2.000"}}}}, {"reason", "Wrong colour"}}));
  EXPECT_EQ(posts[0].header("X-Idempotency-Key"), posts[1].header("X-Idempotency-Key"));
  // The server's handler writes this set under the same lock.
  std::lock_guard lock(mutex);
  // One key among the accepted requests; the refused try was not recorded here.
  EXPECT_EQ(recordedKeys.size(), 1u);
}

// A request sent shows on its order, and the lines it named are not offered again: the second request can
// only name the other line, and once every line was asked for the order offers none.
TEST_F(CustomerAnswersTest, ASentReturnShowsOnItsOrderAndItsLinesAreNotOfferedAgain) {
  open("/customer-portal/purchases");
  ASSERT_TRUE(waitFor(find::text("Request return"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("• Completed")));
  // Nothing is marked before a request is made, so the mark found later comes from the return sent
  // in between.
  EXPECT_FALSE(tester.exists(find::key("customer-portal-return-asked-0")));
  tester.tap(find::text("Request return"));
  ASSERT_TRUE(waitFor(find::key("return-pick-501"))) << shownTexts();
  tester.tap(find::key("return-pick-501"));
  tester.enterText(find::key("return-reason"), "Wrong colour");
  tester.tap(find::key("return-submit"));
  ASSERT_TRUE(waitFor(find::text("Your request has been sent to our team for review."))) << shownTexts();
  // The order history served here doesn't change after a return, so the mark can't come from that
  // answer.
  ASSERT_TRUE(waitFor(find::key("customer-portal-return-asked-0"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Return requested - under review")));

  tester.tap(find::text("Request return"));
  ASSERT_TRUE(waitFor(find::key("return-pick-502"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("return-pick-501")));
  tester.tap(find::key("return-pick-502"));
  tester.enterText(find::key("return-reason"), "Scratched");
  tester.tap(find::key("return-submit"));
  // Waits for both the second request and the closing of the sheet, as either may come first.
  ASSERT_TRUE(pumpUntil([&] { return sent("/api/customers/customers/me/returns/").size() == 2 && !tester.exists(find::key("return-submit")); }))
      << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Request return")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("customer-portal-return-asked-0")));
  const auto posts = sent("/api/customers/customers/me/returns/");
  // The server gave this quantity as the text "1", and it is sent as "1.000", in the same form as
  // a numeric one.
  EXPECT_EQ(json::parse(posts[1].body)["items"], (json{{{"order_item_id", 502}, {"quantity", "1.000"}}}));
}

}  // namespace
