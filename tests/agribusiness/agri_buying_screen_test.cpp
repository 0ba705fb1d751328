// Buying from farmers on the headless tester over the loopback server: a delivery received, graded, put
// in a batch and paid through the row actions and form sheets, each write reaching the server once; a
// payment saved offline lowering what "Pay this farmer" offers; and the buying workspace's tabs.

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/routes/pos_routes.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "data/services/api_read_cache.hpp"
#include "providers/modules/agri_providers.hpp"
#include "screens/verticals/agribusiness/agribusiness_buying.hpp"
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "screens/verticals/agribusiness/agribusiness_workspace.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// Takes the row actions of the buying lists, runs them against a bare host view and compares the
// writes they cause with the exact requests expected. Most form values are set on the sheet
// directly, and _save is called instead of tapping through the steps. In the first test the rows
// are written by hand, so the grading and payment sheets can be checked for what they draw from a
// row. The second goes through the repository and its read cache, online and offline. The third
// needs no host and starts the real routes.
constexpr const char* kBase = "/api/verticals/agribusiness/";

class AgriBuyingHost final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext&) override { return ui::Text{.text = "host"}; }
  // Starts the action and returns at once, so callers have to pump until its effect shows. This is
  // also what lets a test press twice in a row.
  void press(const AgriAction& action, const json& row) { async::spawn(action.run(*this, container(), row), "action"); }
};

const std::vector<std::string> kBuyingRights{
    "view_farm",           "view_farmer",         "add_farmerdelivery", "view_farmerdelivery",   "change_farmerdelivery",
    "add_producegrading",  "view_producegrading", "add_farmerpayment",  "view_farmerpayment",    "view_aggregationcentre"};

class AgriBuyingScreenTest : public LoopbackScreenTest {
 protected:
  // One unit and one grade are enough for the values the tests set, "kg" and "A". The lists answer
  // with empty pages; farmers/ is not among them, so the test that reads farmers adds its own
  // handler.
  AgriBuyingScreenTest() : LoopbackScreenTest(kBuyingRights) {
    tester.setWindowSize({1280, 1000});
    server.get(std::string(kBase) + "settings/", [](const httplib::Request&, httplib::Response& response) {
      testsupport::answer(response, 200,
                          {{"lists",
                            {{"units", json::array({{{"value", "kg"}, {"label", "kg"}}})},
                             {"grades", json::array({{{"value", "A"}, {"label", "Grade A"}}})}}}});
    });
    for (const char* resource : {"farmer-deliveries", "aggregation-centres", "farmer-groups"}) {
      server.get(std::string(kBase) + resource + "/", [](const httplib::Request&, httplib::Response& response) {
        testsupport::answer(response, 200, {{"count", 0}, {"results", json::array()}});
      });
    }
  }
  // Runs before the base class and its members are destroyed, so the screen ends while they still
  // exist.
  ~AgriBuyingScreenTest() override { endScreen(); }

  void openHost() {
    using Route = router::Route<ui::Node>;
    startRouter({Route{.path = "/host", .builder = [](const router::RouteState&) { return ui::view<AgriBuyingHost>(); }}},
                "/host");
    ASSERT_TRUE(waitFor(find::text("host")));
  }
  AgriBuyingHost& host() { return tester.view<AgriBuyingHost>(); }
  AgriFormSheet& sheet() { return tester.view<AgriFormSheet>(); }
  // Returns a copy, since callers pass a temporary such as farmersList() and a reference into it
  // would dangle. The label must match exactly; an unknown one throws and so fails the test.
  static AgriAction actionOf(const AgriList& list, const std::string& label) {
    for (const auto& action : list.actions) {
      if (action.label == label) return action;
    }
    throw std::runtime_error("no action " + label);
  }
  // Presses the action and waits for the sheet it opens to take its start values.
  void openSheet(const AgriAction& action, const json& row, const std::string& title) {
    host().press(action, row);
    ASSERT_TRUE(waitFor(find::text(title)));
    ASSERT_TRUE(pumpUntil([&] { return tester.count(find::type<AgriFormSheet>()) == 1; }));
  }
  // Waits until the sheet is gone, so a save that leaves it open, for example on a refused value,
  // fails here with the shown texts.
  void saveSheet() {
    ui::spawnFor(sheet(), sheet()._save(), "save");
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-form-sheet")); })) << shownTexts();
  }
  // Keeps arrival order and leaves out reads, so the tests can compare the whole sequence of
  // writes however many lists were loaded in between.
  std::vector<testsupport::RecordedRequest> writes() {
    std::vector<testsupport::RecordedRequest> sent;
    for (const auto& request : server.requests()) {
      if (request.method == "POST" || request.method == "PATCH") sent.push_back(request);
    }
    return sent;
  }
  // A running count; tests compare it with an earlier reading, not with a fixed number.
  std::int64_t changes() { return providers().read(agriChangesProvider); }
};

// The server's answer to a POST: the body with an id (and what the server adds).
auto savedAs(json added) {
  // What is added wins over the posted value of the same name, because update overwrites. An empty
  // body counts as an empty object, as json::parse would throw on it. The added part is only read,
  // so one handler can answer repeated posts.
  return [added = std::move(added)](const httplib::Request& request, httplib::Response& response) {
    json saved = request.body.empty() ? json::object() : json::parse(request.body);
    saved.update(added);
    testsupport::answer(response, 201, saved);
  };
}

TEST_F(AgriBuyingScreenTest, ADeliveryIsReceivedGradedBatchedAndPaidWithEachWriteOnce) {
  server.post(std::string(kBase) + "farmer-deliveries/",
              savedAs({{"id", 31}, {"net_weight", "100.000"}, {"balance_due", "34000.00"}, {"batch", nullptr}}));
  server.post(std::string(kBase) + "produce-gradings/", savedAs({{"id", 61}}));
  server.post(std::string(kBase) + "farmer-deliveries/31/create_batch/", savedAs({{"id", 8}}));
  server.post(std::string(kBase) + "farmer-payments/", savedAs({{"id", 71}}));
  openHost();

  // Received from the farmer's row: the farmer comes with it, the preview follows the scale.
  openSheet(actionOf(farmersList(), "Receive delivery"), {{"id", 5}, {"full_name", "Mary Banda"}}, "Receive a delivery");
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"commodity_name", "Maize"},
                                                                                   {"unit", "kg"},
                                                                                   {"gross_weight", "102.5"},
                                                                                   {"tare_weight", "2.5"},
                                                                                   {"price_per_unit", "350"},
                                                                                   {"deductions", "1000"}}) {
    sheet()._set(key, value);
  }
  tester.pump();
  // 102.5 less the tare of 2.5 is 100 kg; at 350 that is 35000, and 1000 of deductions leaves
  // 34000.
  EXPECT_TRUE(tester.exists(find::text("Weight: 100 kg. Owed to the farmer: " + agriMoney(34000)))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("agri-form-warning")));
  // 40000 is above the 35000 the produce is worth, so the warning shows. The value goes back to
  // 1000 before the save, which the body check below relies on.
  sheet()._set("deductions", "40000");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Deductions are more than the produce is worth.")));
  sheet()._set("deductions", "1000");
  saveSheet();
  auto sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  const json delivery = json::parse(sent[0].body);
  EXPECT_EQ(delivery["status"], "weighed");
  EXPECT_EQ(delivery["farmer"], 5);
  EXPECT_EQ(delivery["commodity_name"], "Maize");
  // Decimal numbers go as decimal texts.
  EXPECT_EQ(delivery["gross_weight"], "102.5");
  EXPECT_EQ(delivery["tare_weight"], "2.5");
  EXPECT_EQ(delivery["unit"], "kg");
  EXPECT_EQ(delivery["price_per_unit"], "350.0");
  EXPECT_EQ(delivery["deductions"], "1000.0");
  // Only its presence is checked, since the value depends on when the test runs.
  EXPECT_TRUE(delivery.contains("received_at"));

  // The server's row: weighed, not yet in a batch, owed on.
  const json row{{"id", 31},         {"farmer", 5},      {"status", "weighed"},
                 {"batch", nullptr}, {"net_weight", "100.000"}, {"balance_due", "34000.00"}};
  const AgriList deliveries = deliveriesList();
  openSheet(actionOf(deliveries, "Grade it"), row, "Grade produce");
  EXPECT_EQ(sheet().values().at("delivery"), 31);
  sheet()._set("grade", "A");
  saveSheet();

  // Read after the grading is saved, so that the wait below looks for one further change, the
  // batch's own.
  const std::int64_t before = changes();
  const AgriAction batch = actionOf(deliveries, "Put in a batch");
  host().press(batch, row);
  // The list of paths further down holds create_batch once, which shows that this second press
  // sent nothing.
  host().press(batch, row);  // while the first one runs
  ASSERT_TRUE(pumpUntil([&] { return changes() == before + 1; }));

  openSheet(actionOf(deliveries, "Pay the farmer"), row, "Pay a farmer");
  EXPECT_EQ(sheet().values().at("farmer"), 5);
  EXPECT_EQ(sheet().values().at("delivery"), 31);
  // Nothing is set before saving: the amount, method, date and status checked below are the
  // sheet's own start values.
  saveSheet();

  sent = writes();
  std::vector<std::string> paths;
  for (const auto& request : sent) paths.push_back(request.method + " " + request.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"POST /api/verticals/agribusiness/farmer-deliveries/",
                                             "POST /api/verticals/agribusiness/produce-gradings/",
                                             "POST /api/verticals/agribusiness/farmer-deliveries/31/create_batch/",
                                             "POST /api/verticals/agribusiness/farmer-payments/"}));
  const json grading = json::parse(sent[1].body);
  EXPECT_EQ(grading["delivery"], 31);
  // Not entered in the test: the quantity comes from the row's net_weight of "100.000".
  EXPECT_EQ(grading["quantity"], "100.0");
  EXPECT_EQ(grading["grade"], "A");
  EXPECT_EQ(json::parse(sent[2].body), json::object());
  json payment = json::parse(sent[3].body);
  // Compared as a whole, so an extra or missing field fails as well as a wrong one. The balance
  // "34000.00" has become the amount "34000.0".
  EXPECT_EQ(payment, (json{{"status", "paid"},
                           {"farmer", 5},
                           {"delivery", 31},
                           {"amount", "34000.0"},
                           {"payment_method", "cash"},
                           {"payment_date", agriToday()}}));
  // Two writes sharing a key would leave fewer than four in the set.
  std::set<std::string> keys;
  for (const auto& request : sent) keys.insert(request.header("X-Idempotency-Key"));
  EXPECT_EQ(keys.size(), 4u);
}

TEST_F(AgriBuyingScreenTest, APaymentSavedOfflineLowersWhatPayThisFarmerOffers) {
  // The handler runs on a server thread while the test changes owed later, so both take this lock.
  std::mutex mutex;
  // The comma is deliberate input: the offline sum has to read this text as 1000.
  json owed = "1,000.00";
  server.get(std::string(kBase) + "farmers/", [&](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex);
    testsupport::answer(response, 200, {{"count", 1}, {"results", {{{"id", 5}, {"full_name", "Mary Banda"}, {"amount_owed", owed}}}}});
  });
  server.post(std::string(kBase) + "farmer-payments/", savedAs({{"id", 71}}));
  openHost();
  auto repository = providers().read(agriRepositoryProvider);
  const json query{{"active", "true"}, {"page", 1}, {"page_size", 20}};
  // The same query serves the online and offline reads, so the second asks for the very page the
  // first one loaded. at(0) throws if the page is empty.
  auto read = [&] {
    auto page = tester.loop().await(repository->page("farmers", query));
    return page.rows.at(0);
  };
  ASSERT_EQ(read()["amount_owed"], "1,000.00");
  // The page has to be in the cache before the connection goes, or the offline read could find
  // nothing to lower.
  tester.loop().await(ApiReadCache::instance().whenSaved());

  ASSERT_TRUE(goOfflineOnceSettled());
  json body{{"farmer", 5}, {"amount", 300}, {"status", "paid"}};
  EXPECT_EQ(tester.loop().await(repository->create("farmer-payments", std::move(body)))["_pending"], true);
  const json farmer = read();
  // 1000 less the pending 300. The figure is now a number, while the server's was text.
  EXPECT_EQ(farmer["amount_owed"], 700.0);

  openSheet(actionOf(farmersList(), "Pay this farmer"), farmer, "Pay a farmer");
  // The field shows the lowered amount without decimals.
  EXPECT_EQ(tester.one(find::key("agri-field-amount")).node().as<ui::TextField>().controller->text(), "700");
  // Closed without saving, so the payment created above stays the only one to be sent.
  tester.sendKey(ui::keys::escape);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("agri-form-sheet")); }));

  // Once the server has the payment, its own figure stands alone.
  goOnline();
  tester.loop().await(SyncService::instance().syncPendingActions());
  {
    // Changed only after the sync, as a server would count the payment once it has it. If the 300
    // were still taken off on this side, the read below would give 400.
    std::lock_guard lock(mutex);
    owed = "700.00";
  }
  EXPECT_EQ(server.requestsTo(std::string(kBase) + "farmer-payments/").size(), 1u);
  EXPECT_EQ(read()["amount_owed"], "700.00");
}

TEST_F(AgriBuyingScreenTest, TheBuyingWorkspaceShowsItsFourLists) {
  const json modules = json::array({{{"key", "agribusiness_aggregation"}, {"is_enabled", true}}});
  // Holds its own copy of the module list and serves both addresses, so they agree that the buying
  // module is on.
  auto listed = [modules](const httplib::Request&, httplib::Response& response) { testsupport::answer(response, 200, modules); };
  server.get("/api/tenant-config/business-modules/active/", listed);
  server.get("/api/tenant-config/business-modules/", listed);
  PosRouteBuilders builders;
  // Looks appRouter up when called, because the routes are built before startRouter runs.
  builders.router = [this]() -> ui::AppRouter& { return *appRouter; };
  startRouter(PosRoutes::routes(std::move(builders)), "/verticals/agribusiness/aggregation");
  ASSERT_TRUE(waitFor(find::type<AgriWorkspaceView>()));
  // Waits for the number of tabs first, so the comparison below sees the finished set: the four
  // lists and Analysis.
  ASSERT_TRUE(pumpUntil([&] { return tester.view<AgriWorkspaceView>().tabTitles().size() == 5; })) << shownTexts();
  EXPECT_EQ(tester.view<AgriWorkspaceView>().tabTitles(),
            (std::vector<std::string>{"Deliveries", "Grading", "Payments", "Centres", "Analysis"}));
  EXPECT_TRUE(waitFor(find::text("Buying from farmers")));
}

}  // namespace
