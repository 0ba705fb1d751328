// The supplier portal in the portal frame on the headless tester, over the program's route table and the
// loopback server: a supplier confirms an "ordered" purchase order and sees it confirmed after the list
// reloads, and a supplier whose address names another supplier still sees its own portal.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/routes/pos_routes.hpp"
#include "app/shell/business_shell.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

json supplierJson(std::int64_t id, const std::string& name, const std::string& email) {
  return {{"id", id}, {"name", name}, {"email", email}, {"supplier_code", "SUP-" + std::to_string(id)}, {"status", "active"},
          {"supplier_type", "wholesaler"}, {"quality_rating", 4.5}, {"outstanding_balance", "0.00"}};
}

class SupplierPortalScreenTest : public LoopbackScreenTest {
 protected:
  SupplierPortalScreenTest() : LoopbackScreenTest({}) {
    tester.setWindowSize({1280, 900});
    server.get("/api/purchases/suppliers/me/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"supplier", supplierJson(4, "Own Supplies", "sam@example.com")}});
    });
    server.get("/api/purchases/suppliers/me/purchase_orders/", [this](const httplib::Request&, httplib::Response& response) {
      json order{{"id", 5}, {"po_number", "PO-OWN-5"}, {"status", "ordered"}, {"total_amount", 120}, {"supplier", 4}};
      {
        std::lock_guard guard(lock);
        if (confirmed) {
          order["status"] = "confirmed";
          order["confirmed_by_name"] = "Sam Supplier";
        }
      }
      answer(response, 200, {{"count", 1}, {"next", nullptr}, {"results", {order}}});
    });
    server.post("/api/purchases/suppliers/me/purchase_orders/5/confirm/", [this](const httplib::Request&, httplib::Response& response) {
      {
        std::lock_guard guard(lock);
        confirmed = true;
      }
      answer(response, 200, {{"id", 5}, {"po_number", "PO-OWN-5"}, {"status", "confirmed"}, {"confirmed_by_name", "Sam Supplier"}});
    });
  }
  ~SupplierPortalScreenTest() override { endScreen(); }

  void signInAsSupplier() {
    const json tenant{{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"},
                      {"primary_vertical_key", "retail"}, {"portal_types", {"supplier"}}, {"access_kinds", {"supplier"}}};
    const json user{{"id", 7}, {"email", "sam@example.com"}, {"name", "Sam"}, {"is_superuser", false},
                    {"tenant_permissions", {{"is_staff", false}, {"is_superuser", false}, {"permissions", {"view_supplier"}}}}};
    keyring.entries["user_data"] = user.dump();
    keyring.entries["current_tenant"] = tenant.dump();
  }
  void open(const std::string& location) {
    PosRouteBuilders builders;
    builders.router = [this]() -> ui::AppRouter& { return *appRouter; };
    builders.businessShell = businessShellFrame(builders.router);
    startRouter(PosRoutes::routes(std::move(builders)), location);
  }

  std::mutex lock;
  bool confirmed = false;
};

TEST_F(SupplierPortalScreenTest, ASupplierConfirmsAnOrderedOrderWithNotesAndSeesItConfirmed) {
  signInAsSupplier();
  open("/supplier-portal/orders");
  ASSERT_TRUE(waitFor(find::text("PO-OWN-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("RFQs")));
  tester.tap(find::key("supplier-portal-confirm-5"));
  ASSERT_TRUE(waitFor(find::text("Confirm purchase order"))) << shownTexts();
  tester.enterText(find::key("po-confirm-notes"), "  Ships Monday ");
  tester.tap(find::key("po-confirm-submit"));
  ASSERT_TRUE(waitFor(find::text("Purchase order confirmed"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Confirmed by Sam Supplier"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Confirmed • Expected")));
  EXPECT_FALSE(tester.exists(find::key("supplier-portal-confirm-5")));

  const auto posts = server.requestsTo("/api/purchases/suppliers/me/purchase_orders/5/confirm/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), json({{"notes", "Ships Monday"}}));
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_GE(server.requestsTo("/api/purchases/suppliers/me/purchase_orders/").size(), 2u);
}

TEST_F(SupplierPortalScreenTest, ASupplierNamingAnotherSupplierInTheAddressSeesItsOwnPortal) {
  signInAsSupplier();
  open("/supplier-portal/orders?supplier_id=9");
  ASSERT_TRUE(waitFor(find::text("PO-OWN-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("supplier-portal-confirm-5")));
  EXPECT_TRUE(tester.exists(find::text("RFQs")));
  EXPECT_TRUE(server.requestsTo("/api/purchases/suppliers/9/").empty());
  EXPECT_TRUE(server.requestsTo("/api/purchases/suppliers/").empty());
}

}  // namespace
