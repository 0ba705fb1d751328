// The customer portal in the portal frame on the headless tester, over the program's route table and the
// loopback server: a customer sees only their own records (also with another customer's "customer_id" in
// the address), a staff user who may view customers previews one read-only, a login the server links to
// no customer gets the unlinked state, and the frame's "Refresh portal" reads the own record again.

#include <gtest/gtest.h>

#include <atomic>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/local_db_service.hpp"

#include "portal_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

// Runs the customer portal's pages through the real route table against canned server answers, and
// judges each page by the texts it shows and by which paths were requested. The fixture's
// constructor registers the answers; a test then stores a login with signInAs, may change
// `linked`, and opens a location last. The handlers read `tenant` and `linked` when a request
// arrives, so both must be set by then. Two customers are told apart by their data: Ann (4) with
// INV-OWN-1 behind the `me` paths, Zed (9) with INV-ZED-9 behind the staff paths.
json customerJson(std::int64_t id, const std::string& first, const std::string& email) {
  return {{"id", id}, {"first_name", first}, {"last_name", "Banda"}, {"full_name", first + " Banda"}, {"email", email},
          {"phone", "0999"}, {"is_active", true}, {"loyalty_points", 40}, {"loyalty_tier", "silver"}, {"total_spent", "1500.00"},
          {"created_at", "2023-02-01T08:00:00Z"}};
}
// `due` fills both the amount due and the total, so an invoice built here has nothing paid on it
// yet.
json invoiceJson(std::int64_t id, const std::string& number, double due) {
  return {{"id", id}, {"invoice_number", number}, {"status", "sent"}, {"amount_due", due},
          {"due_date", "2024-03-07T10:00:00Z"}, {"total_amount", due}};
}

class CustomerPortalScreenTest : public PortalScreenTest {
 protected:
  CustomerPortalScreenTest() {
    // The read is counted before the branch, so a 404 answer counts too.
    server.get("/api/customers/customers/me/", [this](const httplib::Request&, httplib::Response& response) {
      ++meReads;
      if (linked) return answer(response, 200, {{"customer", customerJson(4, "Ann", "ann@example.com")}});
      answer(response, 404, {{"detail", "No customer profile."}});
    });
    server.get("/api/customers/customers/me/invoices/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"results", {invoiceJson(1, "INV-OWN-1", 120)}}});
    });
    // Answers with Zed's invoice whatever the query asks for, so a test that cares about the
    // filter has to look at the request's parameters.
    server.get("/api/orders/invoices/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"results", {invoiceJson(2, "INV-ZED-9", 75)}}});
    });
    server.get("/api/customers/customers/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"count", 1}, {"next", nullptr}, {"results", {customerJson(9, "Zed", "zed@example.com")}}});
    });
    server.get("/api/customers/customers/9/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, customerJson(9, "Zed", "zed@example.com"));
    });
    // Hands back the business that signInAs stored, so a switch leaves the kind of login as it
    // was. Without signInAs `tenant` would still be a JSON null.
    server.post("/api/auth/switch-tenant/", [this](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"access", "access-2"}, {"refresh", "refresh-2"}, {"tenant", tenant},
                             {"permissions", {{"is_staff", false}, {"permissions", json::array()}, {"groups", json::array()}}}});
    });
  }
  // The screen ends here and not in a base destructor: by then this class's members are gone,
  // while the handlers above reach `tenant`, `linked` and `meReads` through `this`.
  ~CustomerPortalScreenTest() override { endScreen(); }

  // The stored login: a customer of Acme's portal without any staff right, or staff with `rights`.
  void signInAs(bool customer, std::vector<std::string> rights = {}) {
    tenant = {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"},
              {"primary_vertical_key", "retail"}};
    if (customer) {
      // The braces make an array holding one string. A staff login gets no "portal_types" key at
      // all.
      tenant["portal_types"] = {"customer"};
      tenant["access_kinds"] = {"customer"};
    } else {
      tenant["access_kinds"] = {"staff"};
    }
    const json user{{"id", 7}, {"email", "ann@example.com"}, {"name", "Ann Banda"}, {"is_superuser", false},
                    {"tenant_permissions", {{"is_staff", !customer}, {"is_superuser", false}, {"permissions", rights}}}};
    storeLogin(tenant, user);
  }
  void open(const std::string& location) { openRoutes(location); }
  std::size_t requestsTo(const std::string& path) { return server.requestsTo(path).size(); }

  json tenant;
  // Atomic, like the counter below, because cpp-httplib runs handlers on its own threads while the
  // test body reads and writes these.
  std::atomic<bool> linked{true};
  std::atomic<int> meReads{0};
};

// The address names customer 9, but the login has no staff right. The zero request counts matter
// as much as the missing texts: a page could fetch Zed's data without showing it.
TEST_F(CustomerPortalScreenTest, ACustomerSeesOnlyTheirOwnInvoicesWhateverCustomerTheAddressNames) {
  signInAs(true);
  open("/customer-portal/invoices?customer_id=9");
  // Waiting comes first, since the checks for absent texts would also pass on a page that has not
  // loaded yet.
  ASSERT_TRUE(waitFor(find::text("INV-OWN-1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("portal-wide-frame")));
  EXPECT_TRUE(tester.exists(find::text("Customer invoices")));
  EXPECT_FALSE(tester.exists(find::text("INV-ZED-9")));
  EXPECT_EQ(requestsTo("/api/orders/invoices/"), 0u);
  EXPECT_EQ(requestsTo("/api/customers/customers/9/"), 0u);
  EXPECT_FALSE(tester.exists(find::text("Customer directory")));

  // The unpaid invoice offers the payment notice, which takes no payment.
  tester.tap(find::text("Payment options"));
  EXPECT_TRUE(waitFor(find::textContaining("Online payment is not available yet.")));
  // Still one read after the tap, so opening the notice does not load the invoices again.
  EXPECT_EQ(requestsTo("/api/customers/customers/me/invoices/"), 1u);
}

TEST_F(CustomerPortalScreenTest, StaffWhoMayViewCustomersPreviewTheNamedCustomerReadOnly) {
  signInAs(false, {"view_customer"});
  open("/customer-portal/invoices?customer_id=9");
  ASSERT_TRUE(waitFor(find::text("INV-ZED-9"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("portal-wide-frame")));
  EXPECT_TRUE(tester.exists(find::text("Customer directory")));
  EXPECT_FALSE(tester.exists(find::text("Payment options")));
  EXPECT_EQ(requestsTo("/api/customers/customers/me/invoices/"), 0u);
  const auto asked = server.requestsTo("/api/orders/invoices/");
  // Stops the test when nothing was asked, because back() on an empty list is undefined.
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back().param("customer"), "9");
  // The address carries only the id 9, so this e-mail has to come from the customer record the
  // server returned.
  EXPECT_EQ(asked.back().param("customer_email"), "zed@example.com");

  // The section tabs keep the previewed customer.
  tester.tap(find::text("Purchases"));
  ASSERT_TRUE(waitFor(find::text("No purchases recorded for this customer yet.")));
  EXPECT_EQ(appRouter->location(), "/customer-portal/purchases?customer_id=9");
  EXPECT_FALSE(tester.exists(find::text("Request return")));
}

// The cached customer has the same e-mail as the login, so matching by e-mail would find it. The
// server's 404 has to win over that match.
TEST_F(CustomerPortalScreenTest, ALoginTheServerLinksToNoCustomerIsNotLinkedEvenWithACachedCustomerOfItsEmail) {
  signInAs(true);
  linked = false;
  // The local database is set to the login's schema name before the insert, so the cached row
  // belongs to the business the portal opens for.
  tester.loop().await(LocalDbService::instance().configureForTenant("acme"));
  tester.loop().await(LocalDbService::instance().area<LocalCatalogue>().insertCustomers({customerJson(4, "Ann", "ann@example.com")}));
  open("/customer-portal");
  ASSERT_TRUE(waitFor(find::text("No customer profile linked"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Ask the business to connect your customer profile")));
  EXPECT_FALSE(tester.exists(find::text("Open customers")));
  EXPECT_FALSE(tester.exists(find::key("customer-portal-body")));
}

TEST_F(CustomerPortalScreenTest, RefreshPortalReadsTheOwnCustomerAgain) {
  signInAs(true);
  open("/customer-portal");
  ASSERT_TRUE(waitFor(find::text("Purchase activity"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Silver")));  // the tier as a word
  EXPECT_FALSE(tester.exists(find::text("silver")));
  // Waits for the invoice as well, so the page is past its first load when the reads are counted.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::text("INV-OWN-1")); }));
  const int before = meReads.load();
  tester.tap(find::tooltip("Refresh portal"));
  ASSERT_TRUE(waitFor(find::text("Portal refresh started."))) << shownTexts();
  // Compared with the count before the tap, so it does not matter how many reads the first load
  // took.
  EXPECT_TRUE(pumpUntil([&] { return meReads.load() > before; }));
  EXPECT_GE(requestsTo("/api/auth/switch-tenant/"), 1u);
}

}  // namespace
