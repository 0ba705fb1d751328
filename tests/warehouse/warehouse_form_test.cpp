// The warehouse form on the headless tester, over the real session, providers and local database, against
// the loopback server: an edit sends the stored kind and branch back but no code (a branch that is no
// longer among the active stores included), a warehouse that could not be read cannot be saved until a
// retry reads it, and a new warehouse's payload.
#include <any>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "providers/tenant_config_provider.hpp"
#include "screens/warehouse/warehouse_form_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> formRoutes() {
  return {Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
          Route{.path = "/warehouse/warehouses/create",
                .builder = [](const router::RouteState&) { return ui::view<WarehouseFormScreen>(); }},
          Route{.path = "/warehouse/warehouses/:id/edit", .builder = [](const router::RouteState& s) {
                  return ui::view<WarehouseFormScreen>(WarehouseFormProps{.id = std::stoll(s.pathParameters.at("id"))});
                }}};
}

// The server answers the store list, one warehouse and both writes, and each saved body is kept in
// sent. The form is pushed from the home page, so pushed yields what the form hands back on
// closing.
class WarehouseFormTest : public LoopbackScreenTest {
 protected:
  WarehouseFormTest() : LoopbackScreenTest({"warehouse.add_warehouse", "warehouse.change_warehouse"}) {
    // Area 3 is an active branch, Old Town a closed one, the head office has a blank code.
    server.get("/api/tenant-config/stores/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             {{"count", 3},
              {"next", nullptr},
              {"results", json::array({{{"id", 5}, {"name", "Area 3"}, {"code", "A3"}, {"is_active", true}},
                                       {{"id", 6}, {"name", "Old Town"}, {"code", "OT"}, {"is_active", false}},
                                       {{"id", 7}, {"name", "Capital"}, {"code", "  "}, {"is_active", true},
                                        {"is_headquarters", true}}})}});
    });
    server.get(R"(/api/warehouse/warehouses/1/)", [this](const httplib::Request&, httplib::Response& res) {
      if (readFails) return answer(res, 500, {{"detail", "Server error"}});
      answer(res, 200, {{"id", 1}, {"name", "North Depot"}, {"code", "wh-01"}, {"warehouse_type", "transit"},
                        {"branch", 6}, {"city", "Mzuzu"}, {"country", "MW"}, {"is_active", true}, {"is_default", false}});
    });
    // Shared by the edit and the create route. The body is parsed without exceptions and stored
    // before the id and code are added, so sent holds just what the form wrote, while the form
    // gets back a record with both.
    auto record = [this](const httplib::Request& req, httplib::Response& res, int status) {
      json saved = json::parse(req.body, nullptr, false);
      {
        std::lock_guard guard(lock);
        sent.push_back(saved);
      }
      saved["id"] = 1;
      saved["code"] = "WH-01";
      answer(res, status, saved);
    };
    server.patch(R"(/api/warehouse/warehouses/1/)",
                 [record](const httplib::Request& req, httplib::Response& res) { record(req, res, 200); });
    server.post(R"(/api/warehouse/warehouses/)",
                [record](const httplib::Request& req, httplib::Response& res) { record(req, res, 201); });
  }
  // Ended here because the handlers use members that are gone by the time the base destructor
  // runs.
  ~WarehouseFormTest() override { endScreen(); }

  void open(const std::string& location) {
    startRouter(formRoutes(), "/home");
    // push hands back a task holding the result of the page, which closedWithTrue waits for and
    // reads.
    pushed.emplace(appRouter->push(location));
    pumpFor(std::chrono::milliseconds(50));
  }
  std::vector<json> written() {
    std::lock_guard guard(lock);
    return sent;
  }
  // The form closed, handing back true.
  bool closedWithTrue() {
    if (!pumpUntil([&] { return pushed->ready(); })) return false;
    // take() moves the result out, so this may succeed once per open(). The pointer form of
    // any_cast gives null for a result of another type, or none, instead of throwing.
    const std::any result = std::move(*pushed).take();
    const bool* saved = std::any_cast<bool>(&result);
    return saved && *saved;
  }
  std::string textOf(const std::string& key) {
    return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent();
  }

  // Set by the test and read on the server's thread, hence atomic.
  std::atomic<bool> readFails{false};
  std::mutex lock;
  std::vector<json> sent;
  std::optional<async::Task<std::any>> pushed;
};

TEST_F(WarehouseFormTest, AnEditSendsNoCodeAndKeepsTheStoredKindAndAClosedBranch) {
  open("/warehouse/warehouses/1/edit");
  ASSERT_TRUE(waitFor(find::text("Edit Warehouse"))) << shownTexts();
  // The name field is looked for first, as textOf needs it to exist; waiting for the stored name
  // shows that the record has filled the form.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("warehouse-name")) && textOf("warehouse-name") == "North Depot"; }))
      << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Transit Hub")));
  // The closed branch is kept under its number; Malawi names its regions districts.
  ASSERT_TRUE(waitFor(find::text("Branch #6"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("District")));
  EXPECT_TRUE(tester.exists(find::text("Postal code")));
  // The menu offers the stores once they are read.
  ASSERT_TRUE(pumpUntil([&] { return providers().read(storesListProvider).size() == 3; }));
  ASSERT_TRUE(settle());
  tester.tap(find::key("warehouse-branch").first());
  ASSERT_TRUE(waitFor(find::text("Area 3 • A3"))) << "the branch menu never opened";
  // A blank code is not shown; the headquarters' label takes its place. The closed store is
  // missing from the menu even though the provider holds all three stores.
  EXPECT_TRUE(tester.exists(find::text("Capital • Head office")));
  EXPECT_FALSE(tester.exists(find::text("Old Town • OT")));
  // Picking the branch already set closes the menu and leaves branch 6, which the saved body is
  // checked for.
  tester.tap(find::text("Branch #6").last());
  pumpFor(std::chrono::milliseconds(50));

  // The blanks around the name are there to be trimmed: the body and the message both show "North
  // Depot 2".
  tester.enterText(find::key("warehouse-name"), " North Depot 2 ");
  tester.tap(find::key("warehouse-submit"));
  ASSERT_TRUE(closedWithTrue()) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("North Depot 2 updated"))) << shownTexts();
  const auto bodies = written();
  ASSERT_EQ(bodies.size(), 1u);
  // The record was read with the code "wh-01", so its absence here means that the form leaves it
  // out on an edit.
  EXPECT_FALSE(bodies[0].contains("code")) << bodies[0].dump();
  EXPECT_EQ(bodies[0]["name"], "North Depot 2");
  EXPECT_EQ(bodies[0]["warehouse_type"], "transit");
  EXPECT_EQ(bodies[0]["branch"], 6);
  EXPECT_EQ(bodies[0]["city"], "Mzuzu");
}

TEST_F(WarehouseFormTest, AWarehouseThatCouldNotBeReadCannotBeSavedUntilARetryReadsIt) {
  readFails = true;
  open("/warehouse/warehouses/1/edit");
  ASSERT_TRUE(waitFor(find::key("warehouse-form-error"))) << shownTexts();
  // There are two save buttons, and both have to refuse while the record is unread.
  tester.tap(find::key("warehouse-submit"));
  tester.tap(find::key("warehouse-save"));
  // A save would have put the placeholder in place of the failure at once.
  EXPECT_TRUE(tester.exists(find::key("warehouse-form-error")));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(written().empty()) << "defaults were saved over a warehouse that was never read";
  EXPECT_FALSE(tester.exists(find::type<ui::EditableText>().inside(find::key("warehouse-name"))));

  readFails = false;
  tester.tap(find::text("Retry"));
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("warehouse-name")) && textOf("warehouse-name") == "North Depot"; }))
      << shownTexts();
  tester.tap(find::key("warehouse-save"));
  ASSERT_TRUE(closedWithTrue()) << shownTexts();
  ASSERT_EQ(written().size(), 1u);
  // "main" is what a new warehouse starts with, so "transit" shows that the record read by the
  // retry was saved and not the form's defaults.
  EXPECT_EQ(written()[0]["warehouse_type"], "transit");
}

TEST_F(WarehouseFormTest, ANewWarehouseNeedsANameAndIsSentWithoutACode) {
  open("/warehouse/warehouses/create");
  ASSERT_TRUE(waitFor(find::text("New Warehouse"))) << shownTexts();
  // The name is still blank, so the form must stop at its own check; no body may reach the server.
  tester.tap(find::key("warehouse-submit"));
  ASSERT_TRUE(waitFor(find::text("Required"))) << shownTexts();
  EXPECT_TRUE(written().empty());

  tester.enterText(find::key("warehouse-name"), "  Lakeside ");
  // The stores arrive after the first frame.
  ASSERT_TRUE(pumpUntil([&] { return !providers().read(storesListProvider).empty(); }));
  tester.tap(find::key("warehouse-branch").first());
  ASSERT_TRUE(waitFor(find::text("Area 3 • A3"))) << shownTexts();
  tester.tap(find::text("Area 3 • A3"));
  pumpFor(std::chrono::milliseconds(50));
  // One tap turns the option on, which the body shows as true.
  tester.tap(find::key("warehouse-negative-stock"));
  tester.enterText(find::key("warehouse-phone"), " 0999 123 ");
  tester.tap(find::key("warehouse-submit"));
  ASSERT_TRUE(closedWithTrue()) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Lakeside created"))) << shownTexts();
  ASSERT_EQ(written().size(), 1u);
  // Compares the whole body, so an extra key such as "code" fails it as much as a missing one; key
  // order plays no part in json equality. Branch 5 is Area 3, and the fields left alone go as
  // blanks or defaults.
  EXPECT_EQ(written()[0], (json{{"name", "Lakeside"}, {"branch", 5}, {"warehouse_type", "main"}, {"address_line1", ""},
                                {"address_line2", ""}, {"city", ""}, {"state", ""}, {"country", ""}, {"postal_code", ""},
                                {"phone", "0999 123"}, {"email", ""}, {"is_active", true}, {"is_default", false},
                                {"allows_negative_stock", true}, {"notes", ""}}));
}

}  // namespace
