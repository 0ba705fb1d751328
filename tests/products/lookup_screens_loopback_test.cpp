// The units and category screens on the headless tester over the real session, providers and local
// database, against the loopback server: the unit sheet previews what a typed "Contains" adds to stock and
// refuses contents that are no number above zero, then creates a unit of 12; editing a category never
// offers itself or anything below it as parent; a refused save leaves the sheet open with the server's
// message; a unit or a category saved again after an unknown outcome keeps its key; the tree shows the server's hierarchy
// with its counts.

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "screens/products/category_list_screen.hpp"
#include "screens/products/units_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

const json kCategories = json::array({
    {{"id", 1}, {"name", "Drinks"}, {"slug", "drinks"}, {"is_active", true}, {"product_count", 3}},
    {{"id", 2}, {"name", "Juice"}, {"slug", "juice"}, {"parent", 1}, {"parent_name", "Drinks"}, {"is_active", true}, {"product_count", 2}},
    {{"id", 3}, {"name", "Orange"}, {"slug", "orange"}, {"parent", 2}, {"parent_name", "Juice"}, {"is_active", true}, {"product_count", 3}},
    {{"id", 4}, {"name", "Snacks"}, {"slug", "snacks"}, {"is_active", false}, {"product_count", 0}},
});

class LookupScreensLoopbackTest : public LoopbackScreenTest {
 protected:
  LookupScreensLoopbackTest()
      : LoopbackScreenTest({"products.add_unitofmeasurement", "products.change_unitofmeasurement", "products.add_category",
                            "products.change_category", "products.delete_category"}) {
    server.get("/api/products/units/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array({{{"id", 1}, {"name", "Each"}, {"code", "EA"}, {"symbol", "ea"},
                                                   {"category", "quantity"}, {"is_base_unit", true}, {"conversion_factor", 1}}})}});
    });
    server.post("/api/products/units/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json unit = json::parse(req.body);
      sent.push_back(unit);
      if (failNext) {
        failNext = false;
        answer(res, 503, {{"detail", "Service unavailable"}});
        return;
      }
      unit["id"] = 40;
      answer(res, 201, unit);
    });
    server.get("/api/products/categories/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 4}, {"next", nullptr}, {"results", kCategories}});
    });
    server.patch(R"(/api/products/categories/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      sent.push_back(json::parse(req.body));
      answer(res, 400, {{"detail", "A category with this name already exists."}});
    });
    server.post("/api/products/categories/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json category = json::parse(req.body);
      if (failNext) {
        failNext = false;
        answer(res, 503, {{"detail", "Service unavailable"}});
        return;
      }
      category["id"] = 50;
      answer(res, 201, category);
    });
    server.get("/api/accounting/accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    startRouter({Route{.path = "/products/units", .builder = [](const router::RouteState&) { return ui::view<UnitsScreen>(); }},
                 Route{.path = "/products/categories",
                       .builder = [](const router::RouteState&) { return ui::view<CategoryListScreen>(); }}},
                "/products/units");
  }
  ~LookupScreensLoopbackTest() override { endScreen(); }

  // The sheet scrolled to its end first: its lower controls lie below a 720 pixel window.
  void tapInSheet(const std::string& key) {
    const char* top = key.rfind("unit", 0) == 0 ? "unit-name" : "category-name";
    tester.pump(std::chrono::seconds(5));  // a snack bar shown by the last press is gone
    tester.scroll(find::key(top).first(), {0, 2000});
    tester.pump();
    tester.tap(find::key(key).first());
  }
  std::string fieldText(const std::string& key) {
    auto& field = static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key(key))));
    return field.controller().text();
  }
  // The "X-Idempotency-Key" of each create sent to `path`, in order.
  std::vector<std::string> createKeys(const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == "POST") keys.push_back(request.header("X-Idempotency-Key"));
    }
    return keys;
  }
  std::vector<json> sentBodies() {
    std::lock_guard lock(mutex);
    return sent;
  }

  std::mutex mutex;
  std::vector<json> sent;
  bool failNext = false;  // the next unit or category create is answered 503 (it may have been recorded)
};

TEST_F(LookupScreensLoopbackTest, TheUnitSheetPreviewsTheContentsAndRefusesWhatIsNoNumberAboveZero) {
  ASSERT_TRUE(waitFor(find::text("Each")));
  tester.tap(find::text("New Unit"));
  ASSERT_TRUE(waitFor(find::text("New Unit").last()));
  tester.enterText(find::key("unit-name"), "Crate");
  tester.enterText(find::key("unit-symbol"), "crt");
  struct Case {
    const char* contains;
    const char* preview;
    bool refused;
  };
  const Case cases[] = {
      {"abc", "Enter how many base units are inside 1 crt to preview stock conversion.", true},
      {"0", "Enter how many base units are inside 1 crt to preview stock conversion.", true},
      {"-2", "Enter how many base units are inside 1 crt to preview stock conversion.", true},
      {"0.25", "Example: receiving 3 crt adds 0.75 base units to stock.", false},
      {"1000", "Example: receiving 3 crt adds 3000 base units to stock.", false},
      {"0.00001", "Example: receiving 3 crt adds 0 base units to stock.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contains);
    tester.enterText(find::key("unit-factor"), c.contains);
    tester.pump();
    EXPECT_EQ(tester.one(find::key("unit-preview")).textContent(), c.preview);
    if (c.refused) {
      tapInSheet("unit-save");
      EXPECT_TRUE(waitFor(find::text("The unit contents must be a number greater than zero.")));
    }
  }
  EXPECT_TRUE(sentBodies().empty());
  EXPECT_TRUE(tester.exists(find::text("How many base units are inside 1 crt?")));

  // The symbol names the unit in every sentence; without symbol, code and name it is "unit".
  tester.enterText(find::key("unit-symbol"), "");
  tester.enterText(find::key("unit-name"), "");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("How many base units are inside 1 unit?")));
  tapInSheet("unit-save");
  EXPECT_TRUE(waitFor(find::text("Give the unit a name.")));  // before the contents

  // Base unit on: the contents become 1.0 and the sentences change; off again keeps 1.0.
  tapInSheet("unit-base");
  tester.pump();
  EXPECT_EQ(fieldText("unit-factor"), "1.0");
  EXPECT_TRUE(tester.exists(find::text("Base stock unit")));
  EXPECT_EQ(tester.one(find::key("unit-preview")).textContent(), "1 unit is stored as 1 base unit.");
  tapInSheet("unit-base");
  tester.pump();
  EXPECT_EQ(fieldText("unit-factor"), "1.0");

  tester.enterText(find::key("unit-name"), "Carton");
  tester.enterText(find::key("unit-symbol"), "ctn");
  tester.enterText(find::key("unit-factor"), "12");
  tester.pump();
  EXPECT_EQ(tester.one(find::key("unit-preview")).textContent(), "Example: receiving 3 ctn adds 36 base units to stock.");
  tapInSheet("unit-save");
  ASSERT_TRUE(waitFor(find::text("Carton saved")));
  EXPECT_FALSE(tester.exists(find::key("unit-save")));
  const std::vector<json> bodies = sentBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["name"], "Carton");
  EXPECT_EQ(bodies[0]["code"], "");
  EXPECT_EQ(bodies[0]["symbol"], "ctn");
  EXPECT_EQ(bodies[0]["conversion_factor"], 12.0);
  EXPECT_EQ(bodies[0]["category"], "quantity");
  EXPECT_FALSE(bodies[0].contains("description"));
  EXPECT_EQ(bodies[0]["is_base_unit"], false);
}

// A save whose outcome is not known keeps the sheet open and says so; saved again, the same unit goes under
// the first attempt's key.
TEST_F(LookupScreensLoopbackTest, AUnitSavedAgainAfterAnUnknownOutcomeKeepsItsKey) {
  {
    std::lock_guard lock(mutex);
    failNext = true;
  }
  ASSERT_TRUE(waitFor(find::text("Each")));
  tester.tap(find::text("New Unit"));
  ASSERT_TRUE(waitFor(find::text("New Unit").last()));
  tester.enterText(find::key("unit-name"), "Carton");
  tester.enterText(find::key("unit-symbol"), "ctn");
  tester.enterText(find::key("unit-factor"), "12");
  tapInSheet("unit-save");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("unit-save")));
  tapInSheet("unit-save");
  ASSERT_TRUE(waitFor(find::text("Carton saved"))) << shownTexts();
  const std::vector<std::string> keys = createKeys("/api/products/units/");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);
}

// As a unit: a category whose create's outcome is not known keeps the sheet, and saved again goes under the
// first attempt's key.
TEST_F(LookupScreensLoopbackTest, ACategorySavedAgainAfterAnUnknownOutcomeKeepsItsKey) {
  {
    std::lock_guard lock(mutex);
    failNext = true;
  }
  appRouter->go("/products/categories");
  ASSERT_TRUE(waitFor(find::text("Juice")));
  tester.tap(find::text("New Category"));
  ASSERT_TRUE(waitFor(find::text("New Category").last()));
  tester.enterText(find::key("category-name"), "Bakery");
  tapInSheet("category-save");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("category-save")));
  EXPECT_EQ(fieldText("category-name"), "Bakery");
  tapInSheet("category-save");
  ASSERT_TRUE(waitFor(find::text("Bakery saved"))) << shownTexts();
  const std::vector<std::string> keys = createKeys("/api/products/categories/");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);
}

TEST_F(LookupScreensLoopbackTest, ACategoryIsNeverOfferedItsOwnSubtreeAndARefusedSaveKeepsTheSheet) {
  appRouter->go("/products/categories");
  ASSERT_TRUE(waitFor(find::text("Juice")));

  // The tree: Drinks > Juice > Orange, counts summed up the tree; a collapsed node opens expanded below.
  tester.tap(find::text("Tree view"));
  ASSERT_TRUE(waitFor(find::key("tree-node-3")));
  EXPECT_EQ(tester.one(find::key("tree-count-1")).textContent(), "8");
  EXPECT_EQ(tester.one(find::key("tree-count-2")).textContent(), "5");
  EXPECT_EQ(tester.one(find::key("tree-count-3")).textContent(), "3");
  tester.tap(find::key("tree-node-2"));
  tester.pump();
  EXPECT_FALSE(tester.exists(find::key("tree-node-3")));
  tester.tap(find::key("tree-node-1"));
  tester.pump();
  EXPECT_FALSE(tester.exists(find::key("tree-node-2")));
  tester.tap(find::key("tree-node-1"));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::key("tree-node-3")));

  // Editing Juice: Drinks and Snacks are offered; Juice and its child Orange are not.
  tester.tap(find::key("tree-edit-2"));
  ASSERT_TRUE(waitFor(find::text("Edit Category")));
  const std::size_t drinks = tester.count(find::text("Drinks"));
  tester.tap(find::key("category-parent").first());
  ASSERT_TRUE(waitFor(find::text("None (top level)").last()));
  EXPECT_EQ(tester.count(find::text("Drinks")), drinks + 1) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Juice > Orange")));
  EXPECT_FALSE(tester.exists(find::text("Drinks > Juice")));
  tester.tap(find::text("None (top level)").last());
  tester.pump();

  tapInSheet("category-save");
  ASSERT_TRUE(waitFor(find::text("Could not save category: A category with this name already exists.")));
  EXPECT_TRUE(tester.exists(find::text("Edit Category")));
  EXPECT_EQ(fieldText("category-name"), "Juice");
  const std::vector<json> bodies = sentBodies();
  ASSERT_EQ(bodies.size(), 1u);
  // Lifted to the top level: the edit says so, or the server keeps Drinks as its parent.
  ASSERT_TRUE(bodies[0].contains("parent"));
  EXPECT_TRUE(bodies[0]["parent"].is_null());
  EXPECT_FALSE(bodies[0].contains("sales_account"));
  EXPECT_EQ(bodies[0]["description"], "");
}

}  // namespace
