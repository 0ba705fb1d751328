// The restaurant's menu set up in a real window against the loopback server, as an owner sets it up: a dish
// recipe built with its ingredient in a business that writes decimals with a comma, its save held while it is
// on its way, its answer lost and pressed again, other entries held back meanwhile; a combo whose answer is
// lost and pressed again. At the end the server holds one recipe and one combo.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace app_window {
namespace {

// The menu as its server keeps it: a create (a recipe, a combo) is made once per "X-Idempotency-Key" and
// listed among the recipes.
struct MenuRecords {
  std::mutex lock;
  std::vector<json> recipes;
  std::set<std::string> keys;
  bool unreadable = true;  // the list is answered with no list in it

  json listed() {
    std::lock_guard guard(lock);
    if (unreadable) return {{"results", "none"}};
    return {{"results", recipes}, {"next", nullptr}};
  }
  void readable() {
    std::lock_guard guard(lock);
    unreadable = false;
  }
  // Records the create of `request`; answers the record made (or made before under its key).
  json take(const httplib::Request& request, bool combo) {
    std::lock_guard guard(lock);
    json record = json::parse(request.body);
    record["id"] = 70 + static_cast<int>(keys.size());
    record["is_combo"] = combo;
    if (keys.insert(request.get_header_value("X-Idempotency-Key")).second) recipes.push_back(record);
    return record;
  }
  std::size_t made() {
    std::lock_guard guard(lock);
    return recipes.size();
  }
};

void serveTheMenu(AccountServer& server, const std::shared_ptr<MenuRecords>& menu) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
  server.route("GET", "/api/production/recipes/", [menu](const httplib::Request&) { return std::pair<int, json>{200, menu->listed()}; });
  server.answer("/api/production/mains/", json::array());
  server.answer("/api/production/ingredients/",
                json::array({{{"id", 50}, {"name", "Beef stew"}, {"is_sellable", true}, {"price", "12500"}},
                             {{"id", 41}, {"name", "Chicken"}, {"is_sellable", true}, {"price", "8000"}, {"cost", "3500"}},
                             {{"id", 42}, {"name", "Rice"}, {"is_sellable", true}, {"price", "2500"}, {"cost", "600"}},
                             {{"id", 9}, {"name", "Beef"}, {"is_raw_material", true}, {"unit", 2}, {"unit_label", "kg"}, {"cost", "4000"}}}));
  server.answer("/api/products/units/",
                json::array({{{"id", 1}, {"name", "Gram"}, {"code", "g"}, {"symbol", "g"}, {"category", "weight"}, {"conversion_factor", 1},
                              {"is_active", true}},
                             {{"id", 2}, {"name", "Kilogram"}, {"code", "kg"}, {"symbol", "kg"}, {"category", "weight"},
                              {"conversion_factor", 1000}, {"is_active", true}}}));
  server.answer("/api/products/categories/", json::array());
}

// Clicks the element keyed `key`, scrolled into view first.
void clickInView(AppWindow& app, const std::string& key) {
  app.reveal(find::key(key));
  app.click(find::key(key));
}

// Replaces the text of the field keyed `key`, scrolled into view first.
void replaceInView(AppWindow& app, const std::string& key, const std::string& text) {
  app.reveal(find::key(key));
  replaceIn(app, key, text);
}

// Picks the option of `product` from the picker the button keyed `add` opens.
void pickOption(AppWindow& app, const std::string& add, int product) {
  clickInView(app, add);
  const std::string option = "product-option-" + std::to_string(product);
  app.waitUntil([&] { return app.shows(find::key(option)); }, "the product picker");
  app.click(find::key(option));
  app.waitUntil([&] { return !app.shows(find::key(option)); }, "the picker to close");
}

}  // namespace

// The owner opens the menu, answered first with no list in it, and builds a dish recipe: the dish, an ingredient weighed as the business writes decimals ("1,5" kg)
// and what it makes; its unit shows as kilograms. The save is held on its way (Escape and Cancel leave the
// editor as it is), its answer is then lost: the editor says by its save button that it may have been
// recorded and keeps what was entered, and the menu is read again. Another
// name is held back; the same entries pressed again go under the first press's key. Then a combo whose answer
// is lost is pressed again. The server holds one recipe and one combo, each under one key.
TEST_F(AppWindowTest, ARecipeAndAComboSetUpThroughLostAnswersAreEachMadeOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_recipe", "add_recipe", "change_recipe"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto menu = std::make_shared<MenuRecords>();
    auto held = std::make_shared<testsupport::HeldAnswers>();
    writeDecimalsWithAComma(server);
    serveTheMenu(server, menu);
    for (const auto& [path, combo] : {std::pair<std::string, bool>{"/api/production/recipes/", false}, {"/api/production/recipes/combos/", true}}) {
      server.route("POST", path, [menu, combo](const httplib::Request& request) { return std::pair<int, json>{201, menu->take(request, combo)}; });
      server.loseAnswers("POST", path, [menu, held, combo](const httplib::Request& request) {
        held->waitWhileHeld();
        menu->take(request, combo);
      });
    }
    const testsupport::ReleasedAtTheEnd release{*held};

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/restaurant/menu");
    // A menu answered with no list in it is an error with its retry, never a menu without recipes.
    app.waitUntil([&] { return app.shows(find::textContaining("The server returned an invalid response")); }, "the unreadable menu said");
    EXPECT_FALSE(app.shows("No recipes yet")) << "an unreadable menu was said to hold no recipes";
    app.settle(server);
    app.screenshot("menu_unreadable");
    menu->readable();
    app.click(find::text("Try again"));
    app.waitUntil([&] { return app.shows("No recipes yet"); }, "the menu");
    app.settle(server);

    app.click(find::key("menu-new"));
    app.waitUntil([&] { return app.shows(find::key("recipe-dish")); }, "the recipe editor");
    app.click(find::key("recipe-dish"));
    app.waitUntil([&] { return app.shows(find::key("product-option-50")); }, "the dish picker");
    app.click(find::key("product-option-50"));
    app.waitUntil([&] { return keyedFieldText(app, "recipe-name") == "Beef stew"; }, "the dish to name the recipe");
    ASSERT_NO_FATAL_FAILURE(pickOption(app, "recipe-add-line", 9));
    app.waitUntil([&] { return app.shows(find::key("recipe-line-amount-1")); }, "the ingredient's line");
    app.reveal(find::key("recipe-line-amount-1"));
    typeInto(app, "recipe-line-amount-1", "1,5");
    replaceInView(app, "recipe-makes", "2");
    app.waitUntil([&] { return app.shows(find::text("takes 1,500 kg")); }, "the line to take 1,5 kg of stock");
    EXPECT_TRUE(app.shows(find::text("kg").inside(find::key("recipe-line-unit-1")))) << "the line's unit shows none of its entries";
    auto entries = [&] { return keyedFieldText(app, "recipe-name") + " | " + keyedFieldText(app, "recipe-line-amount-1"); };
    const std::string typed = entries();
    app.settle(server);
    darkAndCompact(app, "recipe_editor");

    // On its way: Escape leaves the editor as it is.
    const std::size_t reads = server.requestsTo("GET", "/api/production/recipes/").size();
    held->hold(true);
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "recipe-save"));
    app.waitUntil([&] { return server.requestsTo("POST", "/api/production/recipes/").size() == 1; }, "the recipe to reach the server");
    app.press(GDK_KEY_Escape);
    clickInView(app, "recipe-cancel");
    app.screenshot("recipe_on_its_way");
    EXPECT_TRUE(app.shows(find::key("recipe-save"))) << "Escape or Cancel closed the editor while its save was on its way";
    held->hold(false);

    // The answer lost: said in the editor by its save button, and the editor keeps what was entered; the
    // menu is read again.
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the editor to say the recipe may have been recorded");
    app.settle(server);
    const auto said = app.all(find::textContaining("It may have been recorded"));
    EXPECT_TRUE(!said.empty() && app.reaches(*said.front(), said.front()->globalRect().center()))
        << "the editor says the recipe may have been recorded out of sight of its save button";
    app.waitUntil([&] { return server.requestsTo("GET", "/api/production/recipes/").size() > reads; }, "the menu read again");
    EXPECT_EQ(entries(), typed) << "the editor lost what was entered";
    app.settle(server);
    app.screenshot("recipe_answer_lost");

    // Another name is held back until the user has looked at the menu.
    replaceInView(app, "recipe-name", "Beef stew special");
    clickInView(app, "recipe-save");
    app.waitUntil([&] { return app.shows(find::textContaining("The last one may have been recorded")); }, "another name to be held back");
    EXPECT_EQ(server.requestsTo("POST", "/api/production/recipes/").size(), 1u) << "another name was sent after a lost answer";

    // The same entries again: the same recipe, under the first press's key.
    server.keepAnswers("POST", "/api/production/recipes/");
    replaceInView(app, "recipe-name", "Beef stew");
    clickInView(app, "recipe-save");
    app.waitUntil([&] { return !app.shows(find::key("recipe-save")); }, "the editor to close once the recipe was recorded");
    app.waitUntil([&] { return app.shows(find::textContaining("Beef stew")); }, "the recipe on the menu");
    auto recipePosts = server.requestsTo("POST", "/api/production/recipes/");
    ASSERT_EQ(recipePosts.size(), 2u);
    EXPECT_FALSE(recipePosts[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(recipePosts[1].header("X-Idempotency-Key"), recipePosts[0].header("X-Idempotency-Key"));
    app.settle(server);
    app.screenshot("recipe_on_the_menu");

    // A combo of Chicken and Rice whose answer is lost, pressed again.
    app.click(find::text("Combos").first());
    app.waitUntil([&] { return app.shows("New combo"); }, "the combos tab");
    app.click(find::key("menu-new"));
    app.waitUntil([&] { return app.shows(find::key("combo-add")); }, "the combo editor");
    ASSERT_NO_FATAL_FAILURE(pickOption(app, "combo-add", 41));
    ASSERT_NO_FATAL_FAILURE(pickOption(app, "combo-add", 42));
    app.waitUntil([&] { return keyedFieldText(app, "combo-name") == "Chicken with Rice"; }, "the combo named by its dishes");
    replaceInView(app, "combo-price", "9 500");
    app.settle(server);
    darkAndCompact(app, "combo_editor");
    clickInView(app, "combo-save");
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the combo to say it may have been recorded");
    server.keepAnswers("POST", "/api/production/recipes/combos/");
    clickInView(app, "combo-save");
    app.waitUntil([&] { return !app.shows(find::key("combo-save")); }, "the combo editor to close once recorded");
    const auto comboPosts = server.requestsTo("POST", "/api/production/recipes/combos/");
    ASSERT_EQ(comboPosts.size(), 2u);
    EXPECT_EQ(comboPosts[1].header("X-Idempotency-Key"), comboPosts[0].header("X-Idempotency-Key"));
    EXPECT_EQ(json::parse(comboPosts[1].body).value("price", std::string()), "9500.00") << comboPosts[1].body;
    app.waitUntil([&] { return app.shows(find::textContaining("Chicken with Rice")); }, "the combo on the menu");
    app.settle(server);
    app.screenshot("combo_on_the_menu");

    EXPECT_EQ(menu->made(), 2u) << "the server holds more than one recipe or combo";
  });
}

}  // namespace app_window

namespace app_window {

// A dish free with another, on a restaurant business: its "Free with" chip removed while the answer of the
// product's update is lost. The card says the change is kept on the device to be sent, never passing it as
// saved, and every update that reaches the server goes under the one key with the list left empty.
TEST_F(AppWindowTest, AFreeWithItemRemovedWhileItsAnswerIsLostSaysItIsKeptOnTheDevice) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"add_product", "change_product", "view_product", "manage_stock", "view_recipe", "view_servicecheck"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}}}));
    auto removed = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/products/50/", [removed](const httplib::Request&) {
      json stew{{"id", 50}, {"name", "Beef stew"}, {"sku", "STEW"}, {"selling_price", 12500.0}, {"cost_price", 4000.0},
                {"is_active", true}, {"is_sellable", true}, {"track_inventory", false}, {"free_with", json::array({41})},
                {"free_with_details", json::array({{{"id", 41}, {"name", "Chicken"}}})}};
      if (*removed) {
        stew["free_with"] = json::array();
        stew["free_with_details"] = json::array();
      }
      return std::pair<int, json>{200, stew};
    });
    server.loseAnswers("PATCH", "/api/products/50/", [removed](const httplib::Request&) { *removed = true; });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/products/50");
    app.waitUntil([&] { return app.shows(find::key("product-tab-stock")); }, "the product's page");
    app.click(find::key("product-tab-stock"));
    app.waitUntil([&] { return app.shows(find::key("free-with-41")); }, "the free-with card");
    app.reveal(find::tooltip("Remove Chicken"));
    app.click(find::tooltip("Remove Chicken"));
    app.waitUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); },
                  "the card saying the change waits on the device");
    app.screenshot("free_with_kept");
    EXPECT_FALSE(app.shows(find::key("free-with-41")));
    server.keepAnswers("PATCH", "/api/products/50/");
    const auto sent = server.requestsTo("PATCH", "/api/products/50/");
    ASSERT_FALSE(sent.empty());
    for (const auto& request : sent) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key"));
      EXPECT_EQ(json::parse(request.body, nullptr, false)["free_with"], json::array());
    }
  });
}

}  // namespace app_window
