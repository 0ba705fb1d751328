// The units and category screens on the headless tester over the real session, providers and local
// database, against the loopback server: the unit sheet previews what a typed "Contains" adds to stock and
// refuses contents that are no number above zero, then creates a unit of 12; editing a category never
// offers itself or anything below it as parent; a refused save leaves the sheet open with the server's
// message; a unit or a category saved again after an unknown outcome keeps its key; the tree shows the server's hierarchy
// with its counts.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "providers/product_providers.hpp"
#include "screens/products/category_list_screen.hpp"
#include "screens/products/pack_sizes_editor.hpp"
#include "screens/products/units_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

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

// Opens the pack sizes editor of a juice sold in packs of 12, with the catalogue's units and save.
class LoopbackPackOpener final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    watch(unitsProvider);  // the units the editor offers stay read
    return ui::Button{.label = "Open packs", .onPressed = [this] { ui::spawnFor(*this, open(), "packs"); }};
  }

 private:
  async::Task<void> open() {
    Product product;
    product.id = 5;
    product.name = "Juice";
    ProductPackSize crate;
    crate.unitId = 1;
    crate.quantity = 12;
    product.packSizes = {crate};
    co_await showPackSizesEditor(context(), lifetime(), ref(), product);
  }
};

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
    server.put("/api/products/5/pack-sizes/", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex);
      released.wait(lock, [this] { return !holdPacks; });
      if (packStatus != 200) return answer(res, packStatus, {{"pack_sizes", json::array({"A pack may hold at most 10."})}});
      answer(res, 200, {{"id", 5}, {"name", "Juice"}, {"is_active", true}});
    });
    server.get("/api/accounting/accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    // Requests pass through as they are until a case asks for an answer to be lost. The transport is in
    // place before the first page: a page's repositories keep the server access they were made with.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    startRouter({Route{.path = "/products/units", .builder = [](const router::RouteState&) { return ui::view<UnitsScreen>(); }},
                 Route{.path = "/products/categories",
                       .builder = [](const router::RouteState&) { return ui::view<CategoryListScreen>(); }},
                 Route{.path = "/packs", .builder = [](const router::RouteState&) { return ui::view<LoopbackPackOpener>(); }}},
                "/products/units");
  }
  ~LookupScreensLoopbackTest() override {
    holdPackSave(false);
    endScreen();
  }
  void holdPackSave(bool hold) {
    {
      std::lock_guard lock(mutex);
      holdPacks = hold;
    }
    released.notify_all();
  }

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
  std::shared_ptr<testsupport::LosingTransport> losing;
  std::vector<json> sent;
  bool failNext = false;  // the next unit or category create is answered 503 (it may have been recorded)
  std::condition_variable released;
  bool holdPacks = false;  // a save of the packs waits at the server until released
  int packStatus = 200;    // the status a save of the packs is answered with
};

// The packs saved with their answer lost and pressed again meanwhile, then refused: the editor says each as
// it is and keeps the packs; the same packs go again under their key, a corrected save after the refusal
// under a new one.
TEST_F(LookupScreensLoopbackTest, PacksWhoseAnswerWasLostOrRefusedKeepTheEditorAndItsKey) {
  appRouter->go("/packs");
  ASSERT_TRUE(waitFor(find::text("Open packs"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return providers().read(unitsProvider).valueOrNull() != nullptr; }));
  tester.tap(find::text("Open packs"));
  ASSERT_TRUE(waitFor(find::text("Packs of Juice"))) << shownTexts();
  const auto saves = [&] {
    std::vector<testsupport::RecordedRequest> sent;
    for (auto& request : server.requestsTo("/api/products/5/pack-sizes/")) {
      if (request.method == "PUT") sent.push_back(std::move(request));
    }
    return sent;
  };

  losing->losesNext = 1;
  holdPackSave(true);
  tester.tap(find::key("pack-save"));
  ASSERT_TRUE(pumpUntil([&] { return saves().size() == 1; })) << shownTexts();
  tester.tap(find::key("pack-save"));
  pumpFor(std::chrono::milliseconds(100));
  holdPackSave(false);
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  settle();
  ASSERT_EQ(saves().size(), 1u) << "a second press while the save ran sent it again";
  EXPECT_EQ(fieldText("pack-0-qty"), "12");
  tester.tap(find::key("pack-save"));
  ASSERT_TRUE(waitFor(find::text("Packs saved"))) << shownTexts();
  ASSERT_EQ(saves().size(), 2u);
  const std::string key = saves()[0].header("X-Idempotency-Key");
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(saves()[1].header("X-Idempotency-Key"), key) << "the same packs went under a new key";

  {
    std::lock_guard lock(mutex);
    packStatus = 422;
  }
  settle();
  tester.tap(find::text("Open packs"));
  ASSERT_TRUE(waitFor(find::text("Packs of Juice"))) << shownTexts();
  tester.enterText(find::key("pack-0-qty"), "24");
  tester.tap(find::key("pack-save"));
  ASSERT_TRUE(waitFor(find::textContaining("A pack may hold at most 10."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
  EXPECT_EQ(fieldText("pack-0-qty"), "24");
  {
    std::lock_guard lock(mutex);
    packStatus = 200;
  }
  tester.enterText(find::key("pack-0-qty"), "10");
  tester.tap(find::key("pack-save"));
  // The editor closes once the save is taken; "Packs saved" of the first save may still show until then.
  ASSERT_TRUE(pumpUntil([&] { return saves().size() == 4 && !tester.exists(find::text("Packs of Juice")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Packs saved"))) << shownTexts();
  const auto sent = saves();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_NE(sent[3].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "the corrected packs went under the refused key";
  EXPECT_EQ(json::parse(sent[3].body)["pack_sizes"][0]["quantity"], 10);
}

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
