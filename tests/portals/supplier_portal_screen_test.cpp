// The supplier portal in the portal frame on the headless tester, over the program's route table and the
// loopback server: a supplier confirms or rejects an "ordered" purchase order and sees the answer after the
// list reloads, and a supplier whose address names another supplier still sees its own portal.

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "screens/purchases/purchase_order_lines.hpp"

#include "portal_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

// The supplier record as the server sends it. The balance is text while the rating is a number, so
// the reading has to accept a decimal in quotes.
json supplierJson(std::int64_t id, const std::string& name, const std::string& email) {
  return {{"id", id}, {"name", name}, {"email", email}, {"supplier_code", "SUP-" + std::to_string(id)}, {"status", "active"},
          {"supplier_type", "wholesaler"}, {"quality_rating", 4.5}, {"outstanding_balance", "0.00"}};
}

// Plays the server's side of one purchase order. The post handlers record the supplier's answer in
// `answered`, and the list handler builds the order from it at each read, so the screen can show
// an answer only after it has asked again.
class SupplierPortalScreenTest : public PortalScreenTest {
 protected:
  // The routes are in place before a test signs in or opens a screen. Handlers that capture `this`
  // use the members declared below, so they may run only while the fixture lives.
  SupplierPortalScreenTest() {
    server.get("/api/purchases/suppliers/me/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"supplier", supplierJson(4, "Own Supplies", "sam@example.com")}});
    });
    server.get("/api/purchases/suppliers/me/purchase_orders/", [this](const httplib::Request&, httplib::Response& response) {
      json order{{"id", 5}, {"po_number", "PO-OWN-5"}, {"status", "ordered"}, {"total_amount", 120}, {"supplier", 4}};
      {
        // The handlers run on the server's threads, so the state shared between them is read under
        // the lock. The inner block releases it before the reply is written.
        std::lock_guard guard(lock);
        if (answered == "confirm") {
          order["status"] = "confirmed";
          order["confirmed_by_name"] = "Sam Supplier";
        } else if (answered == "reject") {
          order["status"] = "rejected";
          order["rejected_by_name"] = "Sam Supplier";
          order["rejection_reason"] = "Wrong prices";
        }
      }
      answer(response, 200, {{"count", 1}, {"next", nullptr}, {"results", {order}}});
    });
    // `kind` is copied into the handler, because the handler runs long after this loop's variable
    // is gone.
    for (const std::string kind : {"confirm", "reject"}) {
      server.post("/api/purchases/suppliers/me/purchase_orders/5/" + kind + "/",
                  [this, kind](const httplib::Request&, httplib::Response& response) {
                    {
                      std::lock_guard guard(lock);
                      // Each planned failure is used up by one request. It returns before
                      // `answered` is set, so the order stays "ordered", and a later press meets
                      // the next failure or succeeds.
                      if (!failures.empty()) {
                        const int status = failures.front();
                        failures.erase(failures.begin());
                        answer(response, status, {{"detail", status >= 500 ? "Server error" : "Not allowed"}});
                        return;
                      }
                      answered = kind;
                    }
                    // The reply gives the new status but no name. A line such as "Confirmed by Sam
                    // Supplier" can therefore come only from a fresh read of the list.
                    answer(response, 200, {{"id", 5}, {"po_number", "PO-OWN-5"}, {"status", kind == "confirm" ? "confirmed" : "rejected"}});
                  });
    }
  }
  // Ends the screen while the members the handlers use still exist. In the base destructor it
  // would be too late, as this class's members are destroyed before that runs.
  ~SupplierPortalScreenTest() override { endScreen(); }

  // The account is neither staff nor superuser, and its business offers the supplier portal. It
  // also holds the right to view suppliers, so the tests show that supplier mode comes before
  // preview even for such a user.
  void signInAsSupplier() {
    storeLogin(portalBusiness("supplier"),
               {{"id", 7}, {"email", "sam@example.com"}, {"name", "Sam"}, {"is_superuser", false},
                {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", {"view_supplier"}}}}});
  }
  void open(const std::string& location) { openRoutes(location); }

  // Guards `answered` and `failures` in the handlers. A test that plans failures fills the list
  // before it opens the screen, and so before the first order request.
  std::mutex lock;
  std::string answered;  // "confirm" or "reject" once posted
  std::vector<int> failures;  // the statuses the next answers are failed with, in turn
};

// Follows a confirmation through the dialog, the request that is sent and the list read after it.
// Each wait is asserted, so a step that does not appear ends the test there with the texts on
// screen.
TEST_F(SupplierPortalScreenTest, ASupplierConfirmsAnOrderedOrderWithADateAndNotesAndSeesItConfirmed) {
  signInAsSupplier();
  open("/supplier-portal/orders");
  ASSERT_TRUE(waitFor(find::text("PO-OWN-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("RFQs")));
  tester.tap(find::key("supplier-portal-confirm-5"));
  ASSERT_TRUE(waitFor(find::text("Confirm purchase order"))) << shownTexts();
  // The supplier gives its own answer: the dialog speaks to it, not about it.
  EXPECT_EQ(tester.one(find::key("po-confirm-message")).textContent(),
            "Tell the business you accept this order, and when you can deliver it.");
  EXPECT_FALSE(tester.exists(find::textContaining("Record that the supplier")));
  tester.tap(find::key("po-confirm-date"));
  ASSERT_TRUE(waitFor(find::tooltip("Next month"))) << shownTexts();
  const Date today = localDayOf(currentTimestamp());
  // The 15th exists in each month, so the test does not depend on the day it runs.
  tester.tap(find::text("15").last());  // the picker opens on this month
  ASSERT_TRUE(waitFor(find::textContaining("Delivery date: "))) << shownTexts();
  // The spaces around the note are deliberate: the body checked below has to carry it trimmed.
  tester.enterText(find::key("po-confirm-notes"), "  Ships Monday ");
  tester.tap(find::key("po-confirm-submit"));
  ASSERT_TRUE(waitFor(find::text("Purchase order confirmed"))) << shownTexts();
  // The message tells that the post succeeded; the name tells that the list was read again.
  ASSERT_TRUE(waitFor(find::text("Confirmed by Sam Supplier"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Confirmed • Expected")));
  // A confirmed order can no longer be answered, so its button goes.
  EXPECT_FALSE(tester.exists(find::key("supplier-portal-confirm-5")));

  const auto posts = server.requestsTo("/api/purchases/suppliers/me/purchase_orders/5/confirm/");
  ASSERT_EQ(posts.size(), 1u);
  char day[16];
  // The expected day is this month's 15th, in ISO form. The year and month are cast because
  // snprintf cannot take the calendar types. The ten characters and the terminator fit in the 16
  // bytes.
  std::snprintf(day, sizeof day, "%04d-%02u-15", static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
  // The body is compared as parsed JSON, so key order does not matter, but an extra or missing
  // field fails.
  EXPECT_EQ(json::parse(posts[0].body), json({{"confirmed_delivery_date", day}, {"notes", "Ships Monday"}}));
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  // One read opened the list and at least one more followed the answer.
  EXPECT_GE(server.requestsTo("/api/purchases/suppliers/me/purchase_orders/").size(), 2u);
}

TEST_F(SupplierPortalScreenTest, ASupplierRejectsAnOrderedOrderWithAReasonAndSeesWhoRejectedIt) {
  signInAsSupplier();
  open("/supplier-portal/orders");
  ASSERT_TRUE(waitFor(find::key("supplier-portal-reject-5"))) << shownTexts();
  // Counted once the order is on screen, so a higher count at the end shows that the rejection
  // caused another read.
  const std::size_t readsBefore = server.requestsTo("/api/purchases/suppliers/me/purchase_orders/").size();
  tester.tap(find::key("supplier-portal-reject-5"));
  ASSERT_TRUE(waitFor(find::key("po-reject-reason"))) << shownTexts();
  tester.enterText(find::key("po-reject-reason"), "  Wrong prices ");
  tester.tap(find::key("po-reject-submit"));
  ASSERT_TRUE(waitFor(find::text("Purchase order marked as rejected"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Rejected by Sam Supplier: Wrong prices"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("supplier-portal-reject-5")));
  EXPECT_FALSE(tester.exists(find::key("supplier-portal-confirm-5")));

  const auto posts = server.requestsTo("/api/purchases/suppliers/me/purchase_orders/5/reject/");
  ASSERT_EQ(posts.size(), 1u);
  // As with the note of a confirmation, the reason is sent without its outer spaces.
  EXPECT_EQ(json::parse(posts[0].body), json({{"reason", "Wrong prices"}}));
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  // The two answers have separate addresses, so this shows that the rejection did not also confirm
  // the order.
  EXPECT_TRUE(server.requestsTo("/api/purchases/suppliers/me/purchase_orders/5/confirm/").empty());
  EXPECT_GT(server.requestsTo("/api/purchases/suppliers/me/purchase_orders/").size(), readsBefore);
}

// A rejection pressed again in its dialog: the same reason after a 5xx is a retry under its key, a reason
// corrected after a refusal takes a new one, and another reason after a 5xx is not sent.
struct RejectionAgain {
  const char* name;
  int failure;
  const char* second;  // the reason of the second press (the first is "Wrong price")
  bool sent;           // whether the second press is sent
  // Whether the first and the last recorded post carry the same idempotency key.
  bool sameKey;
};

// Joins the screen fixture with a parameter, so each row gets its own server state, sign-in and
// screen.
class SupplierPortalRejectionTest : public SupplierPortalScreenTest, public testing::WithParamInterface<RejectionAgain> {};

// Presses reject twice, with the first press failing as the row says. What happens next depends on
// what that failure tells: a refusal settles that nothing was recorded, while a server error
// leaves it open.
TEST_P(SupplierPortalRejectionTest, KeepsItsKeyUntilItsOutcomeIsKnown) {
  const RejectionAgain& c = GetParam();
  // One failure is planned, so a second press that reaches the server succeeds.
  failures = {c.failure};
  signInAsSupplier();
  open("/supplier-portal/orders");
  ASSERT_TRUE(waitFor(find::key("supplier-portal-reject-5"))) << shownTexts();
  tester.tap(find::key("supplier-portal-reject-5"));
  ASSERT_TRUE(waitFor(find::key("po-reject-reason"))) << shownTexts();
  tester.enterText(find::key("po-reject-reason"), "Wrong price");
  tester.tap(find::key("po-reject-submit"));
  // The dialog stays open with the error, which is what lets the reason be changed and pressed
  // again.
  ASSERT_TRUE(waitFor(find::key("po-dialog-error"))) << shownTexts();
  tester.enterText(find::key("po-reject-reason"), c.second);
  tester.tap(find::key("po-reject-submit"));
  // A second press either goes through or is held back with a warning, because the first may
  // already have taken effect. Waiting for one of the two texts also makes sure the press has been
  // dealt with before the posts are counted.
  if (c.sent) {
    ASSERT_TRUE(waitFor(find::text("Purchase order marked as rejected"))) << shownTexts();
  } else {
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  }
  const auto posts = server.requestsTo("/api/purchases/suppliers/me/purchase_orders/5/reject/");
  ASSERT_EQ(posts.size(), c.sent ? 2u : 1u);
  // The last post carries the second reason when it was sent, and otherwise is still the first
  // press with "Wrong price".
  EXPECT_EQ(json::parse(posts.back().body), json({{"reason", c.sent ? c.second : "Wrong price"}}));
  EXPECT_FALSE(posts.front().header("X-Idempotency-Key").empty());
  // With a single post, front and back are the same request, so the row that is not sent expects
  // the same key.
  EXPECT_EQ(posts.front().header("X-Idempotency-Key") == posts.back().header("X-Idempotency-Key"), c.sameKey);
}

// After a 500 the same reason is sent again under the same key, so the server can tell that it is
// one rejection. After a 400 the corrected reason is a new request with a new key. After a 500 a
// different reason stays unsent. The last argument names each test after its row; googletest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Cases, SupplierPortalRejectionTest,
                         testing::Values(RejectionAgain{"SameReasonAfterA5xx", 500, "Wrong price", true, true},
                                         RejectionAgain{"CorrectedReasonAfterARefusal", 400, "Wrong prices", true, false},
                                         RejectionAgain{"OtherReasonAfterA5xx", 500, "Wrong prices", false, true}),
                         [](const testing::TestParamInfo<RejectionAgain>& info) { return std::string(info.param.name); });

// The address asks for supplier 9 and the account holds the right to view suppliers, yet the
// portal shown is its own: the order can be answered and the RFQs tab, which preview lacks, is
// there.
TEST_F(SupplierPortalScreenTest, ASupplierNamingAnotherSupplierInTheAddressSeesItsOwnPortal) {
  signInAsSupplier();
  open("/supplier-portal/orders?supplier_id=9");
  ASSERT_TRUE(waitFor(find::text("PO-OWN-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("supplier-portal-confirm-5")));
  EXPECT_TRUE(tester.exists(find::text("RFQs")));
  // Neither supplier 9 nor the list of suppliers was ever asked for, so the identifier is dropped
  // before any request and not merely hidden on screen.
  EXPECT_TRUE(server.requestsTo("/api/purchases/suppliers/9/").empty());
  EXPECT_TRUE(server.requestsTo("/api/purchases/suppliers/").empty());
}

}  // namespace
