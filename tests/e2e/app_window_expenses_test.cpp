// The expenses, their historical import and the fixed-asset register, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace app_window;

// The fixed-asset register at its address over the loopback server's assets: figures, charts, the
// notice and the list; "Depreciation" pressed twice while its answer is on the way sends one request; an
// asset opened by keyboard and its form left with Escape; the categories and the import reached from the
// header and left again; dark and compact.
TEST_F(AppWindowTest, TheFixedAssetRegisterInARealWindow) {
  // The shared list of rights is copied and the asset rights are appended to the copy, so
  // AccountServer::kRights stays as it was for the other tests. The tests that use a stored
  // session below do the same with their own rights.
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_asset", "add_asset", "change_asset"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Three assets in three states: the van partly depreciated and in the ledger, the sterilizer
    // not in the ledger and still at full cost, the desk disposed with proceeds. The sterilizer's
    // two extra costs come to 210000 (100000 + 110000). Its name is what the keyboard step below
    // looks for, so it has to stay unique in the list.
    server.answer("/api/assets/assets/",
                  json::array({{{"id", 1}, {"name", "Delivery van"}, {"asset_number", "FA-0001"}, {"category", 2},
                                {"category_name", "Vehicles"}, {"purchase_date", "2025-02-10"}, {"purchase_cost", 18000000},
                                {"current_book_value", 15300000}, {"status", "active"}, {"ledger_booked", true},
                                {"depreciation_method", "straight_line"}, {"useful_life_years", 5}},
                               {{"id", 2}, {"name", "40 l sterilizer"}, {"asset_number", "FA-0002"}, {"category", 3},
                                {"category_name", "Production equipment"}, {"purchase_date", "2026-06-29"},
                                {"purchase_cost", 1663330}, {"current_book_value", 1663330}, {"status", "active"},
                                {"ledger_booked", false},
                                {"costs", json::array({{{"id", 1}, {"description", "Clearing agent"}, {"amount", 100000}},
                                                       {{"id", 2}, {"description", "MRA import duty"}, {"amount", 110000}}})}},
                               {{"id", 3}, {"name", "Office desk"}, {"asset_number", "FA-0003"}, {"category", 4},
                                {"category_name", "Furniture"}, {"purchase_date", "2022-01-05"}, {"purchase_cost", 450000},
                                {"current_book_value", 0}, {"status", "disposed"}, {"disposed_on", "2026-01-20"},
                                {"disposal_proceeds", 50000}}}));
    // The totals cover the two active assets: 18000000 + 1663330 = 19663330 of cost, 15300000 +
    // 1663330 = 16963330 of book value, and the difference is the 2700000 of depreciation. The
    // disposed desk's 450000 is left out of the totals but does appear in the breakdowns by
    // status, category and year. Change an asset above and these figures have to be changed by
    // hand.
    server.answer("/api/assets/assets/summary/",
                  {{"total_assets", 2}, {"total_purchase_cost", 19663330}, {"total_book_value", 16963330},
                   {"total_accumulated_depreciation", 2700000}, {"unbooked_count", 1},
                   {"by_status", json::array({{{"status", "active"}, {"count", 2}}, {{"status", "disposed"}, {"count", 1}}})},
                   {"by_category", json::array({{{"category", "Vehicles"}, {"purchase_cost", 18000000}, {"book_value", 15300000}},
                                                {{"category", "Production equipment"}, {"purchase_cost", 1663330}, {"book_value", 1663330}},
                                                {{"category", "Furniture"}, {"purchase_cost", 450000}, {"book_value", 0}}})},
                   {"by_year", json::array({{{"year", 2022}, {"purchase_cost", 450000}}, {{"year", 2025}, {"purchase_cost", 18000000}},
                                            {{"year", 2026}, {"purchase_cost", 1663330}}})}});
    // Each category counts one asset, which is where the "1 asset" looked for at the compact width
    // comes from. The code "production-equipment" is awaited on the categories page, because it
    // comes from this answer and cannot be mistaken for the page's own wording.
    server.answer("/api/assets/categories/active/",
                  json::array({{{"id", 2}, {"name", "Vehicles"}, {"code", "vehicles"}, {"asset_count", 1}, {"is_active", true}},
                               {{"id", 3}, {"name", "Production equipment"}, {"code", "production-equipment"},
                                {"description", "Machines of the workshop"}, {"asset_count", 1}, {"is_active", true}},
                               {{"id", 4}, {"name", "Furniture"}, {"code", "furniture"}, {"asset_count", 1}, {"is_active", false}}}));
    // The answer waits until the second press has been made, so the press always lands while the first
    // call runs, however slow the machine.
    auto secondPressMade = std::make_shared<std::atomic<bool>>(false);
    // The flag is held by a shared_ptr captured by value, since the handler runs while the test's
    // own thread goes on pressing and may still be reading the flag when the test body has
    // returned.
    server.route("POST", "/api/assets/assets/post-depreciation/", [secondPressMade](const httplib::Request&) {
      // The wait is bounded at 500 rounds of 10 ms, about five seconds. Should the test stop
      // before it sets the flag, the handler still returns and the server is not held up for good.
      for (int i = 0; i < 500 && !secondPressMade->load(); ++i) std::this_thread::sleep_for(10ms);
      return std::pair<int, json>{200, json{{"entries_created", 3}}};
    });

    // Nothing may be pressed or routed before the shell is up. An ASSERT here returns from this
    // lambda alone, which ends the test's steps, since the whole scenario lives inside it.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/assets");
    // Two texts are awaited because they come by different ways: the van's name from the list's
    // answer, the chart's title from the page. Ten seconds are allowed, as several requests have
    // to be answered first.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delivery van") && app.shows("Cost vs Book Value"); }, 10s))
        << "the register never showed";
    app.screenshot("assets_1280");

    // Both presses come before the flag is set, so the second falls while the POST of the first is
    // still waiting for its answer. Setting the flag between them would let the first call finish
    // and turn the second press into a legitimate new request.
    app.click(find::key("assets-depreciation").first());
    app.click(find::key("assets-depreciation").first());
    secondPressMade->store(true);
    // The 3 in the message is the entries_created of the held answer, so seeing it shows that the
    // answer was read and not just that the button was pressed.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Depreciation recorded for 3 month(s)"); }, 10s)) << "no depreciation message";
    // The count is read after the message has shown, when the first call is over. A second request
    // let through by the second press would make it 2.
    EXPECT_EQ(server.requestsTo("/api/assets/assets/post-depreciation/").size(), 1u);
    app.screenshot("assets_depreciation");

    // Keyboard only: Tab reaches the sterilizer's tile, Enter opens its form, Escape closes it.
    for (int step = 0; step < 60 && focusedLabel(app) != "40 l sterilizer"; ++step) app.press(GDK_KEY_Tab);
    // The loop before this stops either on the sterilizer or after 60 presses, so the label has to
    // be checked again. Without this check Enter would activate whatever else happened to hold the
    // focus.
    ASSERT_EQ(focusedLabel(app), "40 l sterilizer") << "Tab never reached the asset";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("asset-name")); }, 5s)) << "the asset form did not open";
    app.screenshot("assets_form_keyboard");
    app.press(GDK_KEY_Escape);
    // The name field stands for the form as a whole: it was awaited when the form opened and its
    // disappearance is taken as the form being closed. The register underneath is used again right
    // after, so the form must be gone.
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("asset-name")); }, 5s)) << "Escape left the form open";

    // The categories and the import open from the header and go back.
    app.click(find::key("assets-categories").first());
    // Title and category code are both required, so the screenshots below show the list filled
    // from the server and not a page still loading.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Asset Categories") && app.shows("production-equipment"); }, 10s))
        << "the categories never showed";
    app.screenshot("asset_categories_1280");
    // The argument is built before screenshot() runs, so appearance(true) has already turned the
    // window dark when the picture is taken, and what it returns becomes part of the picture's
    // name. The same form is used throughout the file, followed by appearance(false) to go back to
    // light.
    app.screenshot("asset_categories_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(420, 900);
    // At 420 wide the categories are expected as cards with a count of assets. The text is in the
    // singular since asset_count is 1 in the answer.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("1 asset"); }, 5s)) << "no cards at 420";
    app.screenshot("asset_categories_420");
    app.resize(1280, 720);
    // The categories were opened on top of the register, so one pop leads back to it. The wide
    // size is restored first, as the import is then opened from the header at that width.
    router->pop();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delivery van"); }, 5s)) << "back did not return to the register";
    app.click(find::key("assets-import").first());
    // "Download Template" and "Date paid" together show both the page's action and its column
    // descriptions before the picture is taken.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Download Template") && app.shows("Date paid"); }, 10s))
        << "the import never showed";
    app.screenshot("asset_import_1280");
    router->pop();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delivery van"); }, 5s));

    app.screenshot("assets_dark_" + app.appearance(true));
    app.resize(420, 900);
    // The window is still dark here, having been switched for the picture before. The floating
    // button is the compact width's way to add an asset, so its key is what tells that the layout
    // has changed.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("assets-fab")); }, 5s)) << "no floating add button at 420";
    app.screenshot("assets_420_dark");
    app.appearance(false);
    app.resize(1280, 720);
  });
}

// The expenses workspace at its route: the four tabs over the loopback server's dashboard,
// records, categories and claims; an expense's detail page and the expense form from the floating button;
// light and dark at 1280x720 and a compact width, keyboard only, Escape leading back.
TEST_F(AppWindowTest, TheExpensesWorkspaceInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "approve_expense", "view_expensecategory", "add_expensecategory",
                            "change_expensecategory", "delete_expensecategory"}) {
    rights.push_back(right);
  }
  // The answers have to be in place before the router opens the page, since the page asks for its
  // lists as soon as it is shown.
  run(testsupport::storedBusinessSession(rights, true, true), [](AppWindow& app, AccountServer& server) {
    json expenses = json::array();
    // The order matters: an expense's position in this array fixes its status, and the special
    // cases below are chosen by the same index. Index 0, the submitted one, is the one that is
    // given workflow actions.
    const char* statuses[] = {"submitted", "approved", "paid", "draft", "rejected", "cancelled"};
    // Ids run from 40 to 45 and dates from 2026-03-10 to 2026-03-15. The exceptions are index 1,
    // without a supplier, and index 2, the paid one, which carries tax: 1000 * 3 + 160 gives its
    // total of 3160. Even indexes are "Office" paid in cash, odd ones "Fuel" by bank transfer.
    for (int i = 0; i < 6; ++i) {
      expenses.push_back({{"id", 40 + i}, {"expense_number", "EXP-" + std::to_string(40 + i)},
                          {"description", i == 0 ? "Generator repair" : "Office supplies " + std::to_string(i)},
                          {"category_name", i % 2 ? "Fuel" : "Office"}, {"supplier_name", i == 1 ? "" : "Puma Energy"},
                          {"expense_date", "2026-03-1" + std::to_string(i)}, {"amount", 1000.0 * (i + 1)},
                          {"tax_amount", i == 2 ? 160 : 0}, {"total_amount", 1000.0 * (i + 1) + (i == 2 ? 160 : 0)},
                          {"payment_method", i % 2 ? "bank_transfer" : "cash"}, {"status", statuses[i]},
                          {"status_display", std::string(statuses[i]) == "submitted" ? "Submitted" : ""},
                          {"account_code", "6100"}, {"account_name", "Fuel costs"},
                          {"workflow_actions", i == 0 ? json::array({{{"name", "Approve"}, {"to_state", "approved"}},
                                                                     {{"name", "Reject"}, {"to_state", "rejected"},
                                                                      {"requires_comment", true}}})
                                                      : json::array()}});
    }
    server.answer("/api/expenses/expenses/", {{"count", 6}, {"next", nullptr}, {"results", expenses}});
    // The detail address answers with the same record as the list's first row, so the page opened
    // from that row shows the "Generator repair" that was clicked.
    server.answer("/api/expenses/expenses/40/", expenses[0]);
    // The figures follow from the six expenses: 1000 + 2000 + ... + 6000 is 21000, plus the 160 of
    // tax makes 21160. Approved 2000 and paid 3160 make the recognized 5160, and the submitted
    // 1000 is pending. Among the six months one, November, is zero, so the trend also has an empty
    // month to draw.
    server.answer("/api/expenses/expenses/dashboard/",
                  {{"month_gross_amount", 21160}, {"month_count", 6}, {"recognized_total_amount", 5160}, {"recognized_count", 2},
                   {"pending_total_amount", 1000}, {"pending_count", 1}, {"paid_amount", 3160}, {"paid_count", 1},
                   {"approved_unpaid_count", 1},
                   {"by_status", json::array({{{"status", "approved"}, {"total_amount", 2000}}, {{"status", "paid"}, {"total_amount", 3160}},
                                              {{"status", "submitted"}, {"total_amount", 1000}}})},
                   {"by_category", json::array({{{"category", "Transportation"}, {"total_amount", 4160}},
                                                {{"category", "Office"}, {"total_amount", 1000}}})},
                   {"by_month", json::array({{{"month", "2025-10-01"}, {"total_amount", 800}}, {{"month", "2025-11-01"}, {"total_amount", 0}},
                                             {{"month", "2025-12-01"}, {"total_amount", 2400}}, {{"month", "2026-01-01"}, {"total_amount", 1900}},
                                             {{"month", "2026-02-01"}, {"total_amount", 3300}}, {{"month", "2026-03-01"}, {"total_amount", 5160}}})}});
    // One category has an account and two have none. "Fuel" and "fuel." differ only by case and a
    // full stop, so the list holds two names that are nearly the same, and one of them is used by
    // no expense.
    const json categories = json::array({{{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}, {"account", 61}, {"account_code", "6100"},
                                          {"account_name", "Fuel costs"}, {"expense_count", 3}},
                                         {{"id", 6}, {"name", "fuel."}, {"code", "FUEL2"}, {"expense_count", 0}},
                                         {{"id", 7}, {"name", "Office"}, {"code", "OFF"}, {"expense_count", 3}}});
    server.answer("/api/expenses/categories/", categories);
    server.answer("/api/expenses/categories/active/", categories);
    // The claim sits on the Claims tab alone and its title appears in no other answer, which makes
    // "Taxi to the bank" a sure sign that this tab is showing.
    server.answer("/api/expenses/claims/",
                  {{"results", json::array({{{"id", 3}, {"claim_number", "CLM-3"}, {"title", "Taxi to the bank"}, {"amount", 4500},
                                             {"claim_date", "2026-03-12"}, {"status_display", "Submitted"},
                                             {"workflow_actions", json::array({{{"name", "Reimburse"}, {"to_state", "reimbursed"}}})}}})}});
    server.answer("/api/accounting/accounts/",
                  json::array({{{"id", 61}, {"code", "6100"}, {"name", "Fuel costs"}, {"account_type", "expense"}},
                               {{"id", 11}, {"code", "1100"}, {"name", "Airtel Money"}, {"account_type", "asset"}, {"is_bank_account", true}}}));
    server.answer("/api/tenant-config/tax-rates/active/", json::array());

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    // The place the window started at is kept, so the last step can leave the workspace by a real
    // navigation and check that the page goes away.
    const std::string before = router->location();
    router->go("/expenses");
    // Either wording of the heading is accepted. The heading can show before the answers have
    // come, so the data is awaited in a step of its own.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Spend at a glance") || app.shows("Overview - Spend at a glance"); }, 10s))
        << "the expenses page never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Generator repair") && app.shows("Spending Trend"); }, 10s))
        << "the overview never showed the server's data";
    EXPECT_TRUE(app.shows(find::key("expenses-import"))) << "the superuser has no Import";
    app.screenshot("overview_1280");
    app.screenshot("overview_1280_" + app.appearance(true));
    app.appearance(false);

    // The label is looked up inside the tab bar, since words such as "Expenses" can also stand
    // elsewhere in the window, and a click on one of those would lead somewhere else.
    const auto tab = [](const char* label) { return find::text(label).inside(find::key("expenses-tabs")).first(); };
    app.click(tab("Expenses"));
    // "Expense review filters" is the mark of the records tab. It is used again further down to
    // tell whether the tabbing, and later the navigation, has left the page.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Expense review filters"); }, 10s)) << "the records tab never showed";
    app.screenshot("records_1280");

    app.click(tab("Categories"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Set up standard categories"); }, 10s)) << "the categories tab never showed";
    app.screenshot("categories_1280");

    app.click(tab("Claims"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Taxi to the bank"); }, 10s)) << "the claims tab never showed";
    app.screenshot("claims_1280_" + app.appearance(true));
    app.appearance(false);

    app.click(tab("Expenses"));
    // The row is awaited again after the tour of the other tabs: coming back may draw the list
    // anew, and the click that follows needs the row on screen.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Generator repair"); }, 10s));
    app.click(find::text("Generator repair").first());
    // Both wordings count as the detail page being open, because each belongs to its receipt
    // section. The expense answered here has no receipt field.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Receipt attached") || app.shows("No receipt attached"); }, 10s))
        << "the detail page never opened";
    app.screenshot("detail_1280");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("No receipt attached"); }, 5s)) << "Escape did not close the detail page";

    app.click(find::key("expenses-fab").first());
    // The form's title is enough to show that the button led to a new expense and not to the
    // editing of the one just looked at.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Expense"); }, 10s)) << "the floating button opened no form";
    app.screenshot("form_1280");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("New Expense"); }, 5s)) << "Escape did not close the form";

    app.resize(420, 800);
    app.settle();
    // The records tab was the last one chosen and stays so through the resize, which is why the
    // same expense has to be found in the compact layout too.
    EXPECT_TRUE(app.shows("Generator repair")) << "the compact records lost the rows";
    app.screenshot("records_compact_" + app.appearance(true));
    app.appearance(false);
    app.resize(1280, 720);

    // Thirty presses with no early stop: the point is that moving the focus alone activates
    // nothing, wherever it passes. The number is not tied to the count of fields on the page.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Expense review filters")) << "tabbing through the page left it";
    app.screenshot("keyboard");

    // Going back to the starting address closes the workspace, and the vanished filters prove it.
    // A page that stayed mounted over the new one would be caught here.
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Expense review filters"); }, 10s)) << "leaving the page did not leave it";
  });
}

// The standard categories offered on the Categories tab, read once; answered next with no list, the press
// says the answer could not be read and opens nothing; pressed again with the server lost, the dialog offers the
// categories read first, under the strip that says they are what was saved.
TEST_F(AppWindowTest, StandardCategoriesAnsweredWithNoListFailAndTheListReadBeforeOpensOnceTheServerIsLost) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "view_expensecategory", "add_expensecategory"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights, true, true), [](AppWindow& app, AccountServer& server) {
    // The flag is shared between the test, which turns it, and the handler, which reads it on the
    // server's side. It starts as false so that the first read succeeds and leaves a list to fall
    // back on.
    auto malformed = std::make_shared<std::atomic<bool>>(false);
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/expenses/expenses/dashboard/", {{"month_count", 0}, {"by_status", json::array()}});
    server.answer("/api/expenses/categories/", json::array({{{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}}}));
    server.answer("/api/expenses/categories/active/", json::array({{{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}}}));
    server.answer("/api/expenses/claims/", {{"results", json::array()}});
    // The good answer offers "Rent" with its account and marks "Fuel" as existing. The key
    // "standard-Rent" used by the checks comes from the first name, so renaming it means changing
    // the checks as well.
    server.route("GET", "/api/expenses/categories/standard/", [malformed](const httplib::Request&) {
      // The status is still 200, so the failure can come only from the shape of the body: an
      // object with a message where a list is expected. An error status here would test a
      // different path.
      if (malformed->load()) return std::pair<int, json>{200, {{"detail", "The standard list is being rebuilt."}}};
      return std::pair<int, json>{200, json::array({{{"name", "Rent"}, {"account_code", "6200"}, {"account_name", "Rent"}},
                                                   {{"name", "Fuel"}, {"exists", true}}})};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/expenses");
    app.waitUntil([&] { return app.shows(find::text("Categories").inside(find::key("expenses-tabs"))); }, "the expenses tabs");
    app.click(find::text("Categories").inside(find::key("expenses-tabs")).first());
    app.waitUntil([&] { return app.shows(find::key("categories-standard")); }, "the categories tab");

    app.click(find::key("categories-standard"));
    // This first read has to succeed, since the offline step at the end depends on what it leaves
    // behind. Without it there would be nothing saved to offer.
    app.waitUntil([&] { return app.shows(find::key("standard-Rent")); }, "the standard categories read from the server");
    app.click(find::key("standard-cancel"));
    // The dialog must be gone before the next press. Otherwise the "Rent" left from the first read
    // would be taken for one offered by the malformed answer.
    app.waitUntil([&] { return !app.shows(find::key("standard-Rent")); }, "the dialog to close");

    malformed->store(true);
    app.click(find::key("categories-standard"));
    // The message is awaited first and the absence of the dialog checked afterwards. The other way
    // round, the check would pass simply because the answer had not come yet.
    app.waitUntil([&] { return app.shows(find::textContaining("invalid response")); },
                  "the list answered with no list to fail its read");
    EXPECT_FALSE(app.shows(find::key("standard-Rent"))) << "an answer with no list opened the dialog";
    app.screenshot("standard_categories_no_list");

    // The malformed flag stays on, but with the server out of reach no answer is read. The one
    // good list was served at the first press, so a "Rent" shown now must come from what was kept
    // then, and also shows that the malformed answer did not replace it.
    server.setReachable(false);
    app.click(find::key("categories-standard"));
    app.waitUntil([&] { return app.shows(find::key("standard-Rent")); }, "the categories read first, offered offline");
    // The strip is checked with the list still open, since old data offered without a word would
    // look like a fresh answer.
    EXPECT_TRUE(app.shows(find::textContaining("Offline. Showing what was saved")));
    app.settle();
    app.screenshot("standard_categories_saved_copy");
  });
}

// The past-expenses import opened from the expenses workspace's Import: categories chosen by keyboard, a
// file of three rows picked in the file dialog and previewed, two imported and one refused on the device,
// and Escape from the results asking first while the refused row is unsaved; at 1280x720, a compact width
// and in dark mode.
TEST_F(AppWindowTest, TheHistoricalExpensesImportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "view_expensecategory"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/expenses/expenses/dashboard/", {{"month_gross_amount", 0}, {"month_count", 0}, {"by_status", json::array()},
                                                        {"by_category", json::array()}, {"by_month", json::array()}});
    // The account names differ from the category names on purpose of the checks: "Rent expense"
    // appears in this answer alone, so waiting for it shows that the categories have arrived.
    const json categories = json::array({{{"id", 5}, {"name", "Fuel"}, {"account_name", "Fuel costs"}},
                                         {{"id", 7}, {"name", "Rent"}, {"account_name", "Rent expense"}}});
    server.answer("/api/expenses/categories/", categories);
    server.answer("/api/expenses/categories/active/", categories);
    server.answer("/api/expenses/claims/", {{"results", json::array()}});
    // The first import is taken and answered with a success that holds no verdicts (a list).
    auto unread = std::make_shared<std::atomic<bool>>(true);
    // Counts the imports by their idempotency key: the same key taken twice leaves the count at
    // one. That is what the check of a single booking further down relies on.
    auto batches = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/expenses/expenses/import-historical/", [unread, batches](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      if (!body.value("dry_run", false)) batches->take(req);
      // The order of the two conditions matters: for a dry run the && stops before exchange(), so
      // a preview does not use up the malformed answer. The import is recorded just before this,
      // so the server has taken the rows even though its answer tells nothing.
      if (!body.value("dry_run", false) && unread->exchange(false)) return std::pair<int, json>{200, json::array({"ok"})};
      json results = json::array();
      // Numbers are given from EXP-101 on, starting again at each request. With the two rows sent
      // here the answer holds EXP-101 and EXP-102, each with the row number it was sent under, and
      // a "ready" of 2.
      int number = 100;
      for (const auto& row : body["rows"]) {
        results.push_back({{"row", row["row"]}, {"status", "imported"}, {"expense_number", "EXP-" + std::to_string(++number)}});
      }
      return std::pair<int, json>{200, {{"results", results}, {"summary", {{"ready", results.size()}}}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("expenses-import")); }, 10s)) << "the workspace has no Import";
    app.click(find::key("expenses-import").first());
    // The question and an account name are awaited together, so the category clicked next is
    // already drawn from the answer.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Which expense categories need backfilling?") && app.shows("Rent expense"); }, 10s))
        << "the import never opened on its categories";
    EXPECT_EQ(router->location(), "/expenses/import-history");
    app.click(find::text("Rent").first());
    // The number in brackets counts the chosen categories: it has to be 1 after a single tap on
    // "Rent", with "Fuel" left alone.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Generate Template (1)"); }, 5s)) << "a tap did not select the category";
    app.screenshot("categories_1280");
    app.screenshot("categories_1280_" + app.appearance(true));
    app.appearance(false);

    // The step for choosing categories is skipped here, as the file is written by the test and no
    // template is needed. The upload step takes any of the business's categories, so the file may
    // name "Fuel" too.
    app.click(find::key("categories-skip").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Click to select a file"); }, 5s)) << "the upload step never showed";
    app.screenshot("upload_1280");
    app.resize(420, 820);
    app.screenshot("upload_compact_" + app.appearance(true));
    app.appearance(false);
    app.resize(1280, 720);

    const fs::path folder = testDir() / "e2e_expense_import";
    // What an earlier run left is removed first, so the file dialog opens on a folder with this
    // one file in it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "past.csv";
    // Three rows for three points: the quoted "1,500" keeps its grouping comma inside one column,
    // the dates are day first, and "abc" is no amount. The first row is expected at the server as
    // "1500.0" on 2024-03-15. The third must be refused before sending.
    writeFile(file,
              "Expense date,Category,Description,Amount,Paid with\n"
              "15/03/2024,Rent,Office rent March,\"1,500\",bank\n"
              "16/03/2024,Fuel,Generator diesel,250.50,cash\n"
              "17/03/2024,Fuel,Broken row,abc,cash\n");
    {
      // The acceptor is in place before the click that opens the dialog and lives until the file's
      // rows have been counted. The braces end it there, so it does not answer any later dialog.
      OpenDialogAcceptor acceptor(file);
      app.click(find::key("import-drop-zone").first());
      // All three rows are counted here, the broken one included: detection counts rows and the
      // amount is judged later.
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 expenses detected"); }, 20s)) << "the file was not read";
    }
    EXPECT_TRUE(app.shows("Column Mapping"));
    app.screenshot("preview_1280");
    app.click(find::text("Import 3 expenses").first());
    // Three and not one: the two rows that were sent have no verdict in the answer, so they count
    // as not imported along with the row refused on the device.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("done-retry")) && app.shows("3 rows were not imported"); }, 20s))
        << "the answer without verdicts was not said as rows not imported";
    app.screenshot("answered_without_verdicts");
    // Retried, the same rows go under the key of the answer that told nothing: the server books them once.
    app.click(find::key("done-retry"));
    // The retry brings verdicts for the two good rows. What remains is the row with "abc", which
    // no retry can mend without a change to its amount.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 row was not imported"); }, 20s)) << "the import never finished";
    const auto imports = server.requestsTo("/api/expenses/expenses/import-historical/");
    // A dry run would go to the same address and be counted here, so two requests mean the import
    // answered without verdicts and its retry, and nothing besides.
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[1].header("X-Idempotency-Key"), imports[0].header("X-Idempotency-Key")) << "the retried rows went under another key";
    EXPECT_EQ(batches->count(), 1u) << "the server booked the rows twice";
    const json body = json::parse(imports.front().body, nullptr, false);
    // Two rows in the body, since the broken one stays on the device. Checking the first request
    // is enough for the contents; the retry's key has been compared above.
    ASSERT_EQ(body["rows"].size(), 2u);
    // The amount travels as text and is compared as such: "1,500" in the file has lost its comma
    // and gained a decimal. A change in how amounts are written would show here first.
    EXPECT_EQ(body["rows"][0]["amount"], "1500.0");
    EXPECT_EQ(body["rows"][0]["expense_date"], "2024-03-15");
    EXPECT_EQ(body["import_file"], "past.csv");
    EXPECT_TRUE(app.shows("Amount must be a number greater than zero."));
    app.screenshot("done_1280");
    app.screenshot("done_1280_" + app.appearance(true));
    app.resize(420, 820);
    // The window is still dark from the picture before it, so the name says dark without a new
    // call to appearance().
    app.screenshot("done_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // One row is still unsaved, so Escape must ask before it leaves. After "Stay" the address is
    // compared as well, since the question could be gone because the page is gone.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Leave without saving failed rows?"); }, 5s)) << "Escape left without asking: " << router->location();
    app.screenshot("leave_question");
    app.click(find::text("Stay").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Leave without saving failed rows?"); }, 5s));
    EXPECT_EQ(router->location(), "/expenses/import-history");
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("1 row was not imported")) << "tabbing through the results left them";
    app.screenshot("keyboard");
    // "Done" leads to the same question as Escape while the refused row remains. "Leave anyway" is
    // then the way out, and the address shows that it ends at the workspace and not at the page
    // before it.
    app.click(find::text("Done").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Leave anyway"); }, 5s));
    app.click(find::text("Leave anyway").first());
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/expenses"; }, 10s)) << "leaving did not return to the workspace";
  });
}

// An expense typed into the form from the overview's "Add expense": Escape with what was typed sends nothing; saved
// while the server is out of reach it stays with its entries and says so; a 5xx and a lost answer each keep
// the form, say the expense may have been recorded and read the list again; saved again with a receipt
// attached, it goes under the first key, the receipt follows it once, and the server holds one expense.
TEST_F(AppWindowTest, AnExpenseWhoseAnswerIsLostIsBookedOnceWithItsReceipt) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "view_expensecategory"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    // The id 5 is what the form's key becomes once the category is chosen, "expense-category-5".
    // Before any choice the key ends in "none".
    const json categories = json::array({{{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}, {"account", 61}, {"account_code", "6100"},
                                          {"account_name", "Fuel costs"}}});
    server.answer("/api/expenses/categories/", categories);
    server.answer("/api/expenses/categories/active/", categories);
    server.answer("/api/accounting/accounts/",
                  json::array({{{"id", 61}, {"code", "6100"}, {"name", "Fuel costs"}, {"account_type", "expense"}},
                               {{"id", 11}, {"code", "1100"}, {"name", "Cash till"}, {"account_type", "asset"}, {"is_cash_account", true}}}));
    server.answer("/api/tenant-config/tax-rates/active/", json::array());
    // One record serves as the answer to the create and to the receipt. Its id 70 is also in the
    // receipt's address, so the upload can reach this route only after the client has read the id
    // from the create's answer.
    const json booked{{"id", 70}, {"expense_number", "EXP-70"}, {"description", "Diesel for the generator"}, {"amount", 45000},
                      {"total_amount", 45000}, {"status", "draft"}, {"expense_date", isoDay(0)}};
    server.route("POST", "/api/expenses/expenses/70/receipt/", [booked](const httplib::Request&) {
      return std::pair<int, json>{200, booked};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add expense"); }, 10s)) << "the expenses page never showed";
    // The method is part of the query because the list is read at the same address. Counting by
    // address alone would mix those reads with the creates.
    const auto creates = [&] { return server.requestsTo("POST", "/api/expenses/expenses/"); };
    // Opens the form and fills it in. An ASSERT inside returns from this lambda and not from the
    // test, so its callers wrap it in ASSERT_NO_FATAL_FAILURE to stop when it fails.
    const auto open = [&] {
      app.click(find::text("Add expense").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Expense") && app.shows(find::key("expense-category-none")); }, 10s))
          << "Add expense opened no form";
      app.click(find::key("expense-category-none").first());
      // The category's code in capitals is awaited because it is drawn by the picker, while the
      // name "Fuel" might match something else. For the same reason the click takes the last
      // match.
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("FUEL"); }, 5s)) << "no category picker";
      app.click(find::text("Fuel").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("expense-category-5")); }, 5s)) << "the category was not chosen";
      typeInto(app, "expense-description", "Diesel for the generator");
      typeInto(app, "expense-amount", "45000");
    };
    // Both entries in one string, so a single comparison shows whether a failed save has lost or
    // changed either of them. The same function is later handed to loseACreate().
    const auto entries = [&] { return keyedFieldText(app, "expense-description") + "|" + keyedFieldText(app, "expense-amount"); };
    // The button is brought into view before the click, since the form can be longer than the
    // window. The lambda is used for the first save and for the repeated ones, so they are the
    // same gesture.
    const auto save = [&] {
      app.reveal(find::key("expense-save"));
      app.click(find::key("expense-save").first());
    };

    ASSERT_NO_FATAL_FAILURE(open());
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New Expense"); }, 5s)) << "Escape left the form open";
    // The claim that nothing was sent is checked after things have settled; checked right after
    // Escape, a request still being prepared would be missed.
    app.settle(server);
    EXPECT_TRUE(creates().empty()) << "Escape sent the expense";

    ASSERT_NO_FATAL_FAILURE(open());
    darkAndCompact(app, "expense_form");
    server.setReachable(false);
    save();
    // Either an error icon or a text about connecting is accepted: what matters here is that the
    // failure is said, and the wording is left open.
    app.waitUntil([&] { return app.shows(find::icon("error")) || app.shows(find::textContaining("connect")); },
                  "the form to say the server is out of reach");
    app.settle();
    app.screenshot("expense_out_of_reach");
    // The server is brought back before the checks, so a later failure does not leave it out of
    // reach. None of the creates arrived during the outage, which is why the count is still
    // expected to be empty.
    server.setReachable(true);
    EXPECT_TRUE(app.shows("New Expense")) << "the form went while the server was out of reach";
    EXPECT_EQ(entries(), "Diesel for the generator|45000");
    EXPECT_TRUE(creates().empty());

    // This 500 says nothing about whether the expense was booked. The client has to treat the
    // outcome as unknown, keep the form and its key, and look at the list again.
    server.route("POST", "/api/expenses/expenses/", [](const httplib::Request&) {
      return std::pair<int, json>{500, {{"detail", "Server error."}}};
    });
    // Taken before the save, so the wait below can recognise a new read by the count having grown.
    // Taken afterwards, it might already include the read it is meant to detect.
    const std::size_t reads = server.requestsTo("GET", "/api/expenses/expenses/").size();
    save();
    app.waitUntil([&] { return creates().size() == 1; }, "the expense to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); },
                  "the form to say the expense may have been recorded after a 5xx");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/expenses/expenses/").size() > reads; }, "the list to be read again");
    app.settle(server);
    app.screenshot("expense_server_error");
    EXPECT_TRUE(app.shows("New Expense"));
    EXPECT_EQ(entries(), "Diesel for the generator|45000");

    // A folder of its own: the chooser selects the file once its folder has loaded, and the test folder
    // holds every case's screenshots.
    const fs::path receiptFolder = testDir() / "e2e_expense_receipt";
    fs::create_directories(receiptFolder);
    const fs::path receipt = receiptFolder / "e2e_expense_receipt.png";
    // The eight bytes are the PNG signature, with the length given explicitly, and 64 zero bytes
    // follow. It is enough for a file to be attached and uploaded by its name, but holds no
    // picture, so nothing here may depend on drawing it.
    writeFile(receipt, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    {
      OpenDialogAcceptor acceptor(receipt);
      app.reveal(find::key("expense-receipt"));
      app.click(find::key("expense-receipt").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("e2e_expense_receipt.png"); }, 20s)) << "the receipt was not attached";
    }
    // The form is still open with the entries of the 5xx, now with a receipt. The helper gets the
    // ways to press save, to read the entries and to tell that the form has closed; the list's
    // address serves both as the create's path and as the one to be read again. No edit is given,
    // so the expense stays the same and so must its key.
    loseACreate(app, server,
                {.stage = "expense",
                 .path = "/api/expenses/expenses/",
                 .answer = {201, booked},
                 .reloaded = "/api/expenses/expenses/",
                 .press = save,
                 .entries = entries,
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows("New Expense"); },
                 .saysItInView = true},
                false);
    const auto sent = creates();
    // The first request is the one answered with 500 and the last is the one that ended the story.
    // Equal keys at both ends let a server recognise the same expense across a 5xx and a lost
    // answer.
    EXPECT_EQ(sent.front().header("X-Idempotency-Key"), sent.back().header("X-Idempotency-Key"))
        << "the expense after the 5xx went under another key";
    const auto uploads = server.requestsTo("POST", "/api/expenses/expenses/70/receipt/");
    // One upload although the create was sent more than once with the receipt attached: the
    // receipt's address needs the id of the booked expense, so it has to wait for the answer that
    // brings it.
    ASSERT_EQ(uploads.size(), 1u) << "the receipt did not follow the expense once";
    ASSERT_EQ(uploads.front().files.size(), 1u);
    // The name of the form field and the file's own name are checked separately, since a server
    // finds the file by the first and stores or shows the second.
    EXPECT_EQ(uploads.front().files.front().name, "receipt");
    EXPECT_EQ(uploads.front().files.front().filename, "e2e_expense_receipt.png");
    EXPECT_TRUE(app.waitFor("Expense saved"));
  });
}

// An asset sold from its row menu: a 5xx whose read back shows the asset still in use says the refusal and
// keeps the dialog; a lost answer that cannot be read back either says the disposal may have been recorded,
// never that it failed; pressed again it goes under the first key, the server disposes of the asset once and
// the register shows it disposed. Escape leaves the dialog with nothing sent; dark and compact.
TEST_F(AppWindowTest, AnAssetDisposalWhoseAnswerIsLostIsRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_asset", "add_asset", "change_asset"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The van's state is not kept anywhere else: it follows from whether a disposal has been
    // recorded here. Reads made after the recording therefore show it disposed, even when the
    // disposal's own answer was lost.
    auto records = std::make_shared<KeyedRecords>();
    auto failReads = std::make_shared<std::atomic<int>>(0);
    // Builds the van afresh for each read. With no disposal recorded it is active at 15300000 with
    // both disposal fields null; with one it is disposed at 0, dated today, with proceeds of
    // 9000000. The list, the single read and the final answer all use it, so they cannot
    // contradict each other.
    const auto van = [records] {
      const bool disposed = records->count() > 0;
      return json{{"id", 1}, {"name", "Delivery van"}, {"asset_number", "FA-0001"}, {"category", 2}, {"category_name", "Vehicles"},
                  {"purchase_date", "2025-02-10"}, {"purchase_cost", 18000000}, {"current_book_value", disposed ? 0 : 15300000},
                  {"status", disposed ? "disposed" : "active"}, {"ledger_booked", true}, {"depreciation_method", "straight_line"},
                  {"useful_life_years", 5}, {"disposed_on", disposed ? json(isoDay(0)) : json()},
                  {"disposal_proceeds", disposed ? json(9000000) : json()}};
    };
    server.route("GET", "/api/assets/assets/", [van](const httplib::Request&) { return std::pair<int, json>{200, json::array({van()})}; });
    server.route("GET", "/api/assets/assets/1/", [van, failReads](const httplib::Request&) {
      // failReads is a countdown: set to 1, it makes one read of the asset answer 503 and lets the
      // next through. At 0, where it starts, reads succeed.
      if (failReads->load() > 0) {
        --*failReads;
        return std::pair<int, json>{503, {{"detail", "Service unavailable."}}};
      }
      return std::pair<int, json>{200, van()};
    });
    server.answer("/api/assets/categories/active/", json::array({{{"id", 2}, {"name", "Vehicles"}, {"code", "vehicles"}, {"is_active", true}}}));
    const std::string path = "/api/assets/assets/1/dispose/";
    // At first the disposal is refused with a 500 and nothing is recorded, so the asset read back
    // is still active. That is what allows the client to say it failed.
    server.route("POST", path, [](const httplib::Request&) { return std::pair<int, json>{500, {{"detail", "Server error."}}}; });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/assets");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delivery van"); }, 10s)) << "the register never showed";
    const auto open = [&] {
      app.click(find::key("asset-menu-1").first());
      ASSERT_TRUE(app.waitFor("Sell or write off"));
      app.click(find::text("Sell or write off").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sell or write off Delivery van"); }, 5s)) << "no disposal dialog";
    };
    // The text must stand inside the dialog's own error area. The same words in a passing message
    // elsewhere would not do, since the person has to read them next to the entries they are
    // about.
    const auto says = [&](const std::string& text) { return app.shows(find::text(text).inside(find::key("asset-dialog-error"))); };
    const auto disposals = [&] { return server.requestsTo("POST", path); };

    // The amount starts at 0, for a write-off.
    const auto enterProceeds = [&] {
      // The field is found as the editable text inside the keyed control. One Backspace takes away
      // the starting 0, so the result is "9000000" with nothing before it; the value is checked
      // the second time the dialog is filled.
      app.click(find::kind(typeid(ui::EditableText)).inside(find::key("asset-disposal-amount")));
      app.press(GDK_KEY_BackSpace);
      app.type("9000000");
    };
    ASSERT_NO_FATAL_FAILURE(open());
    enterProceeds();
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Sell or write off Delivery van"); }, 5s)) << "Escape left the dialog open";
    app.settle(server);
    EXPECT_TRUE(disposals().empty()) << "Escape sent the disposal";

    ASSERT_NO_FATAL_FAILURE(open());
    enterProceeds();
    EXPECT_EQ(keyedFieldText(app, "asset-disposal-amount"), "9000000");
    darkAndCompact(app, "disposal_dialog");
    app.click(find::key("asset-disposal-confirm").first());
    // The plain refusal can be said because the read back shows the van still active: the 500
    // route records nothing. Compare the next press, where the read back fails as well and the
    // outcome has to be left open.
    app.waitUntil([&] { return says("Could not dispose asset: Server error."); }, "the dialog to say the server's refusal");
    app.settle(server);
    app.screenshot("disposal_server_error");

    // One failing read is armed before the press, so the read back after the lost answer gets a
    // 503. If it succeeded, the van would be seen as disposed and the dialog would have no reason
    // to doubt.
    failReads->store(1);
    // The request is recorded and its answer is dropped: the server has disposed of the van while
    // the client cannot know it. The next press must therefore not count as a second disposal.
    server.loseAnswers("POST", path, [records](const httplib::Request& request) { records->take(request); });
    app.click(find::key("asset-disposal-confirm").first());
    app.waitUntil([&] { return says("It may have been recorded - check the list before trying again"); },
                  "the dialog to say the disposal may have been recorded");
    app.settle(server);
    app.screenshot("disposal_answer_lost");
    EXPECT_TRUE(app.shows("Sell or write off Delivery van"));
    EXPECT_EQ(keyedFieldText(app, "asset-disposal-amount"), "9000000");

    // Answers are let through again and the route is replaced by one that records under the key.
    // As the key was already taken when the answer was lost, the count stays at 1 and the reply is
    // the van as disposed.
    server.keepAnswers("POST", path);
    server.route("POST", path, [records, van](const httplib::Request& request) {
      records->take(request);
      return std::pair<int, json>{200, van()};
    });
    app.click(find::key("asset-disposal-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Sell or write off Delivery van"); }, 10s)) << "the dialog stayed";
    // The dialog closing is not enough: the register has to be drawn from the new state, so its
    // row is awaited separately.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Disposed")); }, 10s)) << "the register kept the van in use";
    app.settle(server);
    app.screenshot("disposal_recorded");
    const auto sent = disposals();
    // Three requests: the one refused with 500, the one whose answer was lost and the one
    // answered. The index in the checks below follows that order.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
    EXPECT_EQ(sent[2].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the same disposal went under another key";
    // The 500 route did not record its request, so this one record was made by the request with
    // the lost answer. The last request carried the same key and added nothing.
    EXPECT_EQ(records->count(), 1u);
    // The whole body is compared, so a field too many would fail as well. The proceeds travel as a
    // number and the payment method, which was not chosen, as an empty text.
    EXPECT_EQ(json::parse(sent[2].body), (json{{"disposed_on", isoDay(0)}, {"proceeds", 9000000.0}, {"payment_method", ""}}));
  });
}

// The expenses and the fixed assets of acme, each switched away from to shop from inside its page and signed
// out of inside shop: each business shows its own records only.
TEST_F(AppWindowTest, TheExpensesAndAssetsOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // No stored session is given to run() here, so the rights are added on the server before
    // anyone signs in. Both the expenses and the asset rights are granted at once, as one run goes
    // through both pages.
    server.grantAlso({"view_expense", "add_expense", "view_expensecategory", "view_asset", "add_asset", "change_asset"});
    // The business of a request is read from its X-Tenant-Schema header. A request sent with the
    // wrong header would get the other business's records, which is how a mix-up becomes visible
    // on the screen.
    const auto acme = [](const httplib::Request& request) { return request.get_header_value("X-Tenant-Schema") == "acme"; };
    // One address answers differently for each business: "Acme diesel" with id 40 for acme, "Shop
    // rent" with id 41 for any other. The texts share no word, so a record from the wrong side is
    // easy to tell.
    server.route("GET", "/api/expenses/expenses/", [acme](const httplib::Request& request) {
      const json expense{{"id", acme(request) ? 40 : 41}, {"expense_number", acme(request) ? "EXP-40" : "EXP-41"},
                         {"description", acme(request) ? "Acme diesel" : "Shop rent"}, {"expense_date", isoDay(1)},
                         {"amount", 1000}, {"total_amount", 1000}, {"status", "submitted"}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({expense})}}};
    });
    // Both assets bear the number FA-0001 on purpose of the comparison: the number proves nothing,
    // and the names "Acme van" and "Shop till" are what tells the businesses apart.
    server.route("GET", "/api/assets/assets/", [acme](const httplib::Request& request) {
      const json asset{{"id", acme(request) ? 1 : 2}, {"name", acme(request) ? "Acme van" : "Shop till"}, {"asset_number", "FA-0001"},
                       {"purchase_date", "2025-02-10"}, {"purchase_cost", 1000}, {"current_book_value", 900}, {"status", "active"}};
      return std::pair<int, json>{200, json::array({asset})};
    });
    // The second round builds on the state the first one leaves, so it must not start after a
    // failure in the first. The log out after it brings back the sign-in page, from which the
    // round with the assets begins.
    ASSERT_NO_FATAL_FAILURE(switchAwayAndSignOut(app, server, "/expenses", "expenses", "Acme diesel", "Shop rent"));
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    switchAwayAndSignOut(app, server, "/assets", "assets", "Acme van", "Shop till");
  });
}

// A claim filed from the overview's "New claim": Escape with what was typed sends nothing; a refusal says the
// server's words and keeps the entries; a lost answer keeps them too, says the claim may have been recorded
// and reads the claims again, and the same claim saved again goes under the first key: the server holds one.
TEST_F(AppWindowTest, AClaimWhoseAnswerIsLostIsFiledOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "view_expensecategory"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/expenses/claims/", {{"results", json::array()}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New claim"); }, 10s)) << "the overview offers no new claim";
    // Opens the claim form from the overview and fills in both fields. It is called twice: once
    // for the Escape that discards the claim and once for the claim that is then refused, lost and
    // filed.
    const auto open = [&] {
      app.click(find::text("New claim"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("claim-title")); }, 5s)) << "no claim form";
      typeInto(app, "claim-title", "Taxi to the bank");
      typeInto(app, "claim-amount", "4500");
    };
    // The list and the create share this address, so the requests are counted by method too.
    const std::string claims = "/api/expenses/claims/";
    ASSERT_NO_FATAL_FAILURE(open());
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("claim-title")); }, "Escape to close the claim form");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", claims).empty()) << "Escape sent the claim";

    ASSERT_NO_FATAL_FAILURE(open());
    // The refusal is a 400 that names the field and gives its messages in a list. Unlike a 5xx it
    // settles the matter: the claim was not filed, and the server's own sentence has to reach the
    // person.
    server.route("POST", claims, [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"amount", json::array({"Claims above 4,000 need a receipt."})}}};
    });
    app.click(find::key("claim-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Claims above 4,000 need a receipt.")); }, 10s))
        << "the refusal was not said";
    // After the refusal both fields are compared, because the next step saves the same form again
    // without typing anything.
    EXPECT_EQ(keyedFieldText(app, "claim-title"), "Taxi to the bank");
    EXPECT_EQ(keyedFieldText(app, "claim-amount"), "4500");
    app.screenshot("claim_refused");

    // Goes on with the form left open by the refusal. The same address is the one the claim is
    // sent to and the one to be read again, and the closing is told by the title field going away.
    // As in the expense's case no edit is given, so the claim is repeated unchanged.
    loseACreate(app, server,
                {.stage = "claim",
                 .path = claims,
                 .answer = {201, {{"id", 9}, {"claim_number", "CLM-9"}, {"title", "Taxi to the bank"}, {"amount", 4500}}},
                 .reloaded = claims,
                 .press = [&] { app.click(find::key("claim-save")); },
                 .entries = [&] { return keyedFieldText(app, "claim-title") + "|" + keyedFieldText(app, "claim-amount"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("claim-title")); }},
                false);
  });
}

// A rejection asks its comment and sends it with the dialog open, in a real window: Escape sends nothing; a 5xx
// is said inside the dialog, which keeps the comment while the list is read again; sent again it goes under the
// same key and the dialog closes once the rejection is known.
TEST_F(AppWindowTest, ARejectionCommentStaysInItsDialogThroughA5xx) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "approve_expense", "view_expensecategory"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The single action offered requires a comment, which is what makes the menu open a dialog
    // instead of sending the step at once.
    const json expense{{"id", 40}, {"expense_number", "EXP-40"}, {"description", "Generator repair"}, {"amount", 1000},
                       {"total_amount", 1000}, {"status", "submitted"}, {"status_display", "Submitted"}, {"expense_date", isoDay(0)},
                       {"workflow_actions", json::array({{{"name", "Reject"}, {"to_state", "rejected"}, {"requires_comment", true}}})}};
    // This answer is fixed: it goes on saying "submitted" after the rejection has gone through.
    // The list read after the 5xx can therefore not tell the client that the expense is rejected.
    server.answer("/api/expenses/expenses/", {{"count", 1}, {"next", nullptr}, {"results", json::array({expense})}});
    const std::string path = "/api/expenses/expenses/40/transition/";
    auto failures = std::make_shared<std::atomic<int>>(1);
    server.route("POST", path, [failures, expense](const httplib::Request&) {
      // fetch_sub gives the value before the subtraction: 1 for the first request, which gets the
      // 503, and 0 for the second, which is answered with the rejected expense.
      if (failures->fetch_sub(1) > 0) return std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
      json rejected = expense;
      rejected["status"] = "rejected";
      return std::pair<int, json>{200, rejected};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Generator repair"); }, 10s)) << "the expenses page never showed";
    // The dialog's title "Reject EXP-40" names the expense, so waiting for it also shows that the
    // right row's menu was used. The comment is typed as part of opening, as both rounds need it.
    const auto open = [&] {
      app.click(find::key("expense-menu-40").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Reject"); }, 5s)) << "no menu";
      app.click(find::text("Reject").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Reject EXP-40"); }, 5s)) << "no comment dialog";
      typeInto(app, "ask-text-field", "The receipt is for another date");
    };
    ASSERT_NO_FATAL_FAILURE(open());
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Reject EXP-40"); }, "Escape to close the comment");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", path).empty()) << "Escape sent the rejection";

    ASSERT_NO_FATAL_FAILURE(open());
    // The number of reads before the press is the mark against which the repeated read is
    // recognised.
    const std::size_t reads = server.requestsTo("GET", "/api/expenses/expenses/").size();
    app.click(find::key("ask-text-confirm"));
    // The words must be inside the dialog's failure area, so the dialog is still open when they
    // are said. A 503 leaves open whether the step was taken, hence the doubt in the wording.
    app.waitUntil([&] { return app.shows(find::text("It may have been recorded - check the list before trying again")
                                               .inside(find::key("ask-text-failure"))); },
                  "the dialog to say the rejection may have been recorded");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/expenses/expenses/").size() > reads; }, "the list to be read again");
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "ask-text-field"), "The receipt is for another date") << "the comment went with the 5xx";
    app.screenshot("expense_reject_server_error");

    // Nothing is typed again: the second request has to carry the comment the dialog kept. Its
    // body is compared below to prove it.
    app.click(find::key("ask-text-confirm"));
    app.waitUntil([&] { return !app.shows("Reject EXP-40"); }, "the dialog to close once the rejection is known");
    app.settle(server);
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent[1].body), (json{{"transition_name", "Reject"}, {"comment", "The receipt is for another date"}}));
    // Checked on its own, since two missing keys would both read as empty and pass the comparison
    // that follows.
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the rejection sent again went under another key";
  });
}

// A claim taken from submitted through approval to reimbursement from its row's menu, in a business that
// writes "4 500,50": its amount in the business's form; approved, it offers the reimbursement; the
// reimbursement's method picked by keyboard and its answer lost, the claim is read again and shown
// reimbursed, with nothing more offered; the server holds one approval and one reimbursement by bank transfer.
TEST_F(AppWindowTest, AClaimIsApprovedAndReimbursedOnceThroughALostAnswer) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "approve_expense", "view_expensecategory"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The number format is set before the page is opened, so the amounts are drawn in it from the
    // start.
    writeDecimalsWithAComma(server);
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    // The status and the list of steps are touched by the server's handlers and by the test, so
    // both are guarded by this one mutex. They are held by shared_ptr because the handlers keep
    // copies of the lambdas.
    auto mutex = std::make_shared<std::mutex>();
    auto status = std::make_shared<std::string>("submitted");
    auto steps = std::make_shared<std::vector<std::string>>();
    // Builds the claim from its present status, and with it the next step on offer: Approve while
    // submitted, Reimburse once approved, nothing after that. It takes the mutex itself, so it
    // must not be called by code that already holds it.
    const auto claim = [mutex, status] {
      std::lock_guard lock(*mutex);
      json actions = json::array();
      if (*status == "submitted") actions.push_back({{"name", "Approve"}, {"to_state", "approved"}});
      if (*status == "approved") actions.push_back({{"name", "Reimburse"}, {"to_state", "reimbursed"}});
      std::string shown = *status;
      // The shown status is the inner one with a capital first letter, "submitted" becoming
      // "Submitted". The status always holds one of three words here, so there is a first letter
      // to change.
      shown[0] = static_cast<char>(std::toupper(shown[0]));
      return json{{"id", 9}, {"claim_number", "CLM-9"}, {"title", "Taxi to the bank"}, {"amount", "4500.50"},
                  {"claim_date", isoDay(2)}, {"status", *status}, {"status_display", shown}, {"workflow_actions", actions}};
    };
    server.route("GET", "/api/expenses/claims/", [claim](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({claim()})}}};
    });
    const std::string path = "/api/expenses/claims/9/transition/";
    auto keys = std::make_shared<KeyedRecords>();
    // Carries out a step once per key: a request whose key has been taken before changes nothing.
    // A new one is noted, then applied only if the claim is in the state the step starts from, so
    // a reimbursement cannot skip the approval.
    const auto take = [mutex, status, steps, keys](const httplib::Request& request) {
      if (!keys->take(request)) return;
      const json body = json::parse(request.body, nullptr, false);
      std::lock_guard lock(*mutex);
      // The body is noted as it reads after parsing, where an object's fields come in alphabetical
      // order. That is why the expected text at the end has "metadata" before "transition_name".
      steps->push_back(body.dump());
      const std::string name = body.value("transition_name", "");
      if (name == "Approve" && *status == "submitted") *status = "approved";
      if (name == "Reimburse" && *status == "approved") *status = "reimbursed";
    };
    server.route("POST", path, [take, claim](const httplib::Request& request) {
      // take() has released the mutex when it returns, and only then does claim() lock it. Calling
      // one inside the other would lock the same std::mutex twice and hang.
      take(request);
      return std::pair<int, json>{200, claim()};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/expenses");
    app.waitUntil([&] { return app.shows(find::key("expenses-tabs")); }, "the expenses workspace");
    app.click(find::text("Claims").inside(find::key("expenses-tabs")).first());
    app.waitUntil([&] { return app.shows("Taxi to the bank"); }, "the claim to be listed");
    // The server sends "4500.50" as text; the row has to show it with a space for the thousands
    // and a comma for the decimals. The look-up is limited to the claim's own row.
    EXPECT_TRUE(app.shows(find::text("MK 4 500,50").inside(find::key("claim-9")))) << "the claim's amount is not in the business's form";
    // One step of the workflow as a person takes it: open the row's menu, wait until the step is
    // offered, press it. The last match is pressed, as the same word may also be on the page
    // behind the menu.
    const auto step = [&](const std::string& name) {
      app.click(find::key("claim-menu-9"));
      app.waitUntil([&] { return app.shows(find::text(name)); }, name + " to be offered");
      app.click(find::text(name).last());
    };

    ASSERT_NO_FATAL_FAILURE(step("Approve"));
    app.waitUntil([&] { return app.shows(find::textContaining("Approved").inside(find::key("claim-9"))); }, "the claim to show approved");
    // The approval's traffic is finished before answers start being dropped, so the loss hits the
    // reimbursement and nothing of the approval.
    app.settle(server);

    // The same take() is used, so the reimbursement really is recorded and only its answer goes
    // missing. The status can then reach the screen in one way, by reading the claims again.
    server.loseAnswers("POST", path, take);
    ASSERT_NO_FATAL_FAILURE(step("Reimburse"));
    app.waitUntil([&] { return app.shows("Reimburse from"); }, "the method to be asked");
    darkAndCompact(app, "reimburse_from");
    // Tab is pressed until the focus is inside the choice, eight times at most. The check after
    // the loop tells arriving there from running out of presses, which would send Enter to another
    // method.
    for (int press = 0; press < 8 && !focusInside(app, "reimburse-bank_transfer"); ++press) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "reimburse-bank_transfer")) << "Tab never reached Bank transfer";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("Reimbursed").inside(find::key("claim-9"))); },
                  "the claim read again to show reimbursed");
    app.settle(server);
    app.screenshot("claim_reimbursed");
    // The menu is opened once more to see what it still offers. With the claim reimbursed the
    // server lists no action, so the word must not be found; Escape then closes whatever the press
    // opened.
    app.click(find::key("claim-menu-9"));
    app.settle(server);
    EXPECT_FALSE(app.shows(find::text("Reimburse"))) << "a reimbursed claim still offers its reimbursement";
    app.press(GDK_KEY_Escape);

    const auto sent = server.requestsTo("POST", path);
    // One approval and one reimbursement. The lost answer was settled by reading, not by sending
    // the step again, or this would be 3.
    ASSERT_EQ(sent.size(), 2u) << "the steps went more than once";
    EXPECT_EQ(json::parse(sent.back().body),
              (json{{"transition_name", "Reimburse"}, {"metadata", {{"payment_method", "bank_transfer"}}}}));
    // Requests have settled, yet the list of steps belongs to the handlers as well, so it is read
    // under their mutex.
    std::lock_guard lock(*mutex);
    EXPECT_EQ(*steps, (std::vector<std::string>{R"({"transition_name":"Approve"})",
                                                R"({"metadata":{"payment_method":"bank_transfer"},"transition_name":"Reimburse"})"}));
  });
}

// A claim saved and left with Escape while its answer is on the way: the sheet stays with what was typed
// until the server has answered, then closes; the server holds one claim.
TEST_F(AppWindowTest, AClaimOnItsWayStaysOpenThroughEscapeUntilItIsFiled) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "view_expensecategory"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/expenses/claims/", {{"results", json::array()}});
    auto release = std::make_shared<std::atomic<bool>>(false);
    // The answer is held until the test lets it go, and this wait has no time limit of its own:
    // the flag has to be set for the request to end. Until then the claim counts as being on its
    // way.
    server.route("POST", "/api/expenses/claims/", [release](const httplib::Request&) {
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return std::pair<int, json>{201, {{"id", 9}, {"claim_number", "CLM-9"}, {"title", "Taxi to the bank"}, {"amount", 4500}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New claim"); }, 10s)) << "the overview offers no new claim";
    app.click(find::text("New claim"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("claim-title")); }, 5s)) << "no claim form";
    typeInto(app, "claim-title", "Taxi to the bank");
    typeInto(app, "claim-amount", "4500");
    app.click(find::key("claim-save"));
    // Escape may be pressed only once the request has reached the server. Pressed earlier, it
    // would meet a form that has sent nothing yet, which is allowed to close.
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/expenses/claims/").empty(); }, "the claim to be sent");
    app.press(GDK_KEY_Escape);
    // Only the window is settled here, without the server, since a request is deliberately left
    // unanswered at this point.
    app.settle();
    EXPECT_TRUE(app.shows(find::key("claim-title"))) << "Escape closed the claim sheet while the claim was on the way";
    // The fields are compared as well as the sheet's presence: a sheet that stayed but had been
    // cleared would not help if the claim came back refused.
    EXPECT_EQ(keyedFieldText(app, "claim-title") + "|" + keyedFieldText(app, "claim-amount"), "Taxi to the bank|4500");
    // With the answer let go the sheet closes by itself, without a second Escape. The final count
    // of one shows that the Escape in between did not lead to another request.
    release->store(true);
    app.waitUntil([&] { return !app.shows(find::key("claim-title")); }, "the sheet to close once the claim is filed");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/expenses/claims/").size(), 1u);
  });
}


// From the expenses overview, the expense form's new category dialog with "Courier" on the account
// "6200 - Courier costs", not saved yet.
void newCourierCategoryFromTheExpenseForm(AppWindow& app) {
  // Expects the overview to be showing and the accounts to include code 6200, "Courier costs". The
  // button may lie outside the visible part of the page, so it is brought into view first.
  app.reveal(find::text("Add expense").first());
  app.click(find::text("Add expense").first());
  app.waitUntil([&] { return app.shows("New Expense") && app.shows(find::key("expense-category-none")); }, "the expense form");
  // The icon is looked up inside the category field, as other add icons may be on the page.
  // Pressing it opens the dialog for a new category on top of the expense form, which stays open
  // underneath.
  app.click(find::icon("add").inside(find::key("expense-category-field")));
  app.waitUntil([&] { return app.shows(find::key("category-name")); }, "the category dialog");
  typeInto(app, "category-name", "Courier");
  app.click(find::key("category-account").first());
  app.waitUntil([&] { return app.shows("6200 - Courier costs"); }, "the expense accounts to be offered");
  // The offered text is put together from the account's code and name. After the choice the caller
  // finds the dialog filled in and unsent, and decides itself how the server will answer the save.
  app.click(find::text("6200 - Courier costs").last());
  app.settle();
}

// From the register, the added-cost dialog of asset `id` opened from its row menu.
void openAddCost(AppWindow& app, int id) {
  // The row's menu key is made from the asset's id: 11 gives "asset-menu-11". The asset has to be
  // listed already, since the helper does not wait for it.
  const std::string menu = "asset-menu-" + std::to_string(id);
  app.reveal(find::key(menu));
  app.click(find::key(menu));
  app.waitUntil([&] { return app.shows("Add duty, clearing or other cost"); }, "the cost to be offered");
  app.click(find::text("Add duty, clearing or other cost").last());
  app.waitUntil([&] { return app.shows(find::key("asset-cost-description")); }, "the cost dialog");
}

// What the loopback server holds of one business's expenses, claims and categories in a walk through them: each
// create is recorded once per idempotency key and answered with the record made under it, and the dashboard
// is counted from what is recorded.
class ExpenseBooks {
 public:
  // Keeps a reference to the server, and the handlers that serve() installs keep a pointer to this
  // object. It must therefore stay alive for as long as the server may still be asked for these
  // addresses.
  explicit ExpenseBooks(AccountServer& server) : server_(server) {}

  // The readers return copies made under the lock, so a test can go through the result while
  // handlers change the original. Two calls are two moments: for values that must fit together,
  // keep one copy.
  json claims() const { std::lock_guard lock(mutex_); return claims_; }
  json expenses() const { std::lock_guard lock(mutex_); return expenses_; }
  json categories() const { std::lock_guard lock(mutex_); return categories_; }

  // Puts a record in as it is, with the id the caller chose, and touches neither the id counter
  // nor the keys. The caller has to pick ids that the counter will not reach, that is, other than
  // 101 and up.
  void addClaim(json claim) { std::lock_guard lock(mutex_); claims_.push_back(std::move(claim)); }
  void addCategory(json category) { std::lock_guard lock(mutex_); categories_.push_back(std::move(category)); }

  // Serves the lists, the creates, the claim transitions of claims `claimIds`, the updates of expenses
  // `expenseIds` and the deletes of categories `categoryIds`.
  void serve(const std::vector<int>& claimIds, const std::vector<int>& expenseIds, const std::vector<int>& categoryIds) {
    // Reads are answered from the present lists, so a create or a change shows up at the next read
    // without any further set-up.
    server_.route("GET", "/api/expenses/claims/", [this](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", claims().size()}, {"next", nullptr}, {"results", claims()}}};
    });
    server_.route("GET", "/api/expenses/expenses/", [this](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", expenses().size()}, {"next", nullptr}, {"results", expenses()}}};
    });
    const auto categoryList = [this](const httplib::Request&) { return std::pair<int, json>{200, categories()}; };
    server_.route("GET", "/api/expenses/categories/", categoryList);
    server_.route("GET", "/api/expenses/categories/active/", categoryList);
    server_.route("GET", "/api/expenses/expenses/dashboard/", [this](const httplib::Request&) {
      return std::pair<int, json>{200, dashboard()};
    });
    // The create answers 201 both for a new claim and for one repeated under a known key, so the
    // client cannot tell the two apart by the status. The lambda adds what the server decides: id,
    // number, status and the steps on offer; the rest stays as it was typed.
    server_.route("POST", "/api/expenses/claims/", [this](const httplib::Request& request) {
      return std::pair<int, json>{201, created(request, claims_, [](json claim, int id) {
                                    claim["id"] = id;
                                    claim["claim_number"] = "CLM-" + std::to_string(id);
                                    claim["status"] = "submitted";
                                    claim["status_display"] = "Submitted";
                                    claim["claim_date"] = isoDay(0);
                                    claim["workflow_actions"] = claimActions("submitted");
                                    return claim;
                                  })};
    });
    // A new category gets a code made from its id, such as CAT101, and starts with no expenses.
    // Its id comes from the counter shared with claims and expenses.
    server_.route("POST", "/api/expenses/categories/", [this](const httplib::Request& request) {
      return std::pair<int, json>{201, created(request, categories_, [](json category, int id) {
                                    category["id"] = id;
                                    category["code"] = "CAT" + std::to_string(id);
                                    category["expense_count"] = 0;
                                    return category;
                                  })};
    });
    server_.route("POST", "/api/expenses/expenses/", [this](const httplib::Request& request) {
      // The total is worked out here from the texts the client sent: "1250.50" and "206.33" make
      // 1456.83. A missing tax field counts as 0. The lambda runs with the mutex held, which is
      // why categoryName() does not lock.
      return std::pair<int, json>{201, created(request, expenses_, [this](json expense, int id) {
                                    expense["id"] = id;
                                    expense["expense_number"] = "EXP-" + std::to_string(id);
                                    expense["status"] = "draft";
                                    expense["total_amount"] = money(expense["amount"]) + money(expense["tax_amount"]);
                                    expense["category_name"] = categoryName(expense.value("category", json()));
                                    return expense;
                                  })};
    });
    // Each claim has a route of its own with the id in its address, so the ids must be known
    // before the records exist. Claims made later can be foreseen, as the counter starts at 100
    // and the first record created gets 101.
    for (const int id : claimIds) {
      server_.route("POST", "/api/expenses/claims/" + std::to_string(id) + "/transition/", [this, id](const httplib::Request& request) {
        const json body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        for (json& claim : claims_) {
          if (claim["id"] != id) continue;
          const std::string name = body.value("transition_name", "");
          const std::string to = name == "Approve" ? "approved" : name == "Reject" ? "rejected" : "";
          // A step with an unknown name, or on a claim that is no longer submitted, gets a 409 and
          // changes nothing. A second approval of the same claim would end here, because this
          // route goes by the status and does not look at the key.
          if (to.empty() || claim["status"] != "submitted") return std::pair<int, json>{409, {{"detail", "This claim has moved on."}}};
          claim["status"] = to;
          claim["status_display"] = to == "approved" ? "Approved" : "Rejected";
          claim["workflow_actions"] = claimActions(to);
          // The comment sent with a rejection is kept as the claim's reason. The step is noted
          // after it has been applied, so transitions() lists accepted steps and no refused ones.
          if (body.contains("comment")) claim["rejection_reason"] = body["comment"];
          transitions_.push_back(body);
          return std::pair<int, json>{200, claim};
        }
        return std::pair<int, json>{404, {{"detail", "Not found."}}};
      });
    }
    for (const int id : expenseIds) {
      // An update replaces just the fields that were sent and leaves the others. The total is then
      // worked out again, since a new amount would otherwise stand beside the old total: 320.75 in
      // place of 300 gives 320.75 with no tax.
      server_.route("PATCH", "/api/expenses/expenses/" + std::to_string(id) + "/", [this, id](const httplib::Request& request) {
        const json body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        for (json& expense : expenses_) {
          if (expense["id"] != id) continue;
          for (const auto& [field, value] : body.items()) expense[field] = value;
          expense["total_amount"] = money(expense["amount"]) + money(expense["tax_amount"]);
          return std::pair<int, json>{200, expense};
        }
        return std::pair<int, json>{404, {{"detail", "Not found."}}};
      });
    }
    for (const int id : categoryIds) {
      // Erasing makes the iterator unusable, so the handler returns at once instead of going on
      // with the loop. A category already gone gets a 404, and the 204 has no record to send back.
      server_.route("DELETE", "/api/expenses/categories/" + std::to_string(id) + "/", [this, id](const httplib::Request&) {
        std::lock_guard lock(mutex_);
        for (auto it = categories_.begin(); it != categories_.end(); ++it) {
          if ((*it)["id"] != id) continue;
          categories_.erase(it);
          return std::pair<int, json>{204, json()};
        }
        return std::pair<int, json>{404, {{"detail", "Not found."}}};
      });
    }
  }

  std::vector<json> transitions() const { std::lock_guard lock(mutex_); return transitions_; }
  // Creates wait for their answer while held.
  void hold(bool held) { held_.store(held); }

  // Static and public, so tests can give the same steps to claims they put in by hand. Rejecting
  // requires a comment and approving does not; a status other than "submitted" offers nothing.
  static json claimActions(const std::string& status) {
    if (status != "submitted") return json::array();
    return json::array({{{"name", "Approve"}, {"to_state", "approved"}},
                        {{"name", "Reject"}, {"to_state", "rejected"}, {"requires_comment", true}}});
  }

 private:
  // Amounts reach the server as text or as numbers and both are accepted; null, as for a tax that
  // was not sent, counts as 0. The text must begin with a number, since std::stod throws
  // otherwise.
  static double money(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return std::stod(value.get<std::string>());
    return 0;
  }

  // Expects the mutex to be held by the caller. An expense without a category, or with one not
  // known here, gets an empty name.
  std::string categoryName(const json& id) const {
    for (const json& category : categories_) {
      if (category["id"] == id) return category.value("name", "");
    }
    return "";
  }

  // Works the overview's figures out anew from the recorded expenses, so an edit or a new expense
  // moves them at the next read. Expenses are grouped by category name, those without one under
  // the empty name.
  json dashboard() const {
    std::lock_guard lock(mutex_);
    double total = 0;
    std::map<std::string, double> byCategory;
    for (const json& expense : expenses_) {
      total += expense["total_amount"].get<double>();
      byCategory[expense.value("category_name", "")] += expense["total_amount"].get<double>();
    }
    json categories = json::array();
    for (const auto& [name, amount] : byCategory) categories.push_back({{"category", name}, {"total_amount", amount}});
    // Created expenses are drafts, so the whole total stands as pending and the recognized and
    // paid figures are zero. The month is today's date with its day replaced: the first eight
    // characters, such as "2026-03-", followed by "01".
    return {{"month_gross_amount", total}, {"month_count", expenses_.size()}, {"recognized_total_amount", 0}, {"recognized_count", 0},
            {"pending_total_amount", total}, {"pending_count", expenses_.size()}, {"paid_amount", 0}, {"paid_count", 0},
            {"approved_unpaid_count", 0}, {"by_status", json::array({{{"status", "draft"}, {"total_amount", total}}})},
            {"by_category", categories}, {"by_month", json::array({{{"month", isoDay(0).substr(0, 8) + "01"}, {"total_amount", total}}})}};
  }

  template <typename Make>
  json created(const httplib::Request& request, json& records, Make make) {
    while (held_.load()) std::this_thread::sleep_for(10ms);
    // The key decides whether a create is new. A request without one reads as the empty text and
    // is recorded each time it comes.
    const std::string key = request.get_header_value("X-Idempotency-Key");
    std::lock_guard lock(mutex_);
    // A known key returns the record as it was first made, without later edits, and adds nothing.
    // The lookup and the insertion below happen under one lock, so two requests with the same key
    // arriving together still make one record.
    if (const auto found = byKey_.find(key); !key.empty() && found != byKey_.end()) return found->second;
    // make() runs with the mutex held and must not lock it again. The id is raised only for new
    // records, so repeats leave no gaps and tests can foretell the numbers.
    json record = make(json::parse(request.body, nullptr, false), ++lastId_);
    records.push_back(record);
    if (!key.empty()) byKey_[key] = record;
    return record;
  }

  AccountServer& server_;
  // Mutable, so that the readers declared const can lock it too.
  mutable std::mutex mutex_;
  json claims_ = json::array();
  json expenses_ = json::array();
  json categories_ = json::array();
  std::vector<json> transitions_;
  // Claims, expenses and categories share this one map, so a key is expected to be unique across
  // the three kinds. The same key on two kinds would bring back the wrong sort of record.
  std::map<std::string, json> byKey_;
  // One counter for the three kinds, raised before use: the first record created gets 101,
  // whichever kind it is, the next 102.
  int lastId_ = 100;
  // Atomic because the test sets it while handlers are looping on it, outside the mutex.
  std::atomic<bool> held_{false};
};

// An accountant's month of expenses in a business that writes "1 250,50": a staff member's claim typed with
// the decimal comma and grouping and saved with two quick presses; one claim approved and another rejected
// with its reason; a category made from the expense form, whose first answer is no record; an expense in it
// with tax and the budget's word, another in an existing category, one of them edited; a category deleted;
// the overview's figures are the server's. The server holds each record once, as it was typed.
TEST_F(AppWindowTest, AnAccountantsMonthOfExpensesAndClaims) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "change_expense", "approve_expense", "view_expensecategory",
                            "add_expensecategory", "change_expensecategory", "delete_expensecategory"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // From here on amounts are typed with a comma and spaces and have to reach the server with a
    // point, so the checks on the stored texts are also checks of the reading.
    writeDecimalsWithAComma(server);
    ExpenseBooks books(server);
    // The hotel claim was there before the test and has id 3. Its actions come from the same
    // function that the routes use, so it behaves like a claim filed through the form.
    books.addClaim({{"id", 3}, {"claim_number", "CLM-3"}, {"title", "Hotel in Lilongwe"}, {"amount", "38000.00"},
                    {"claim_date", isoDay(3)}, {"status", "submitted"}, {"status_display", "Submitted"},
                    {"workflow_actions", ExpenseBooks::claimActions("submitted")}});
    books.addCategory({{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}, {"account", 61}, {"account_code", "6100"},
                       {"account_name", "Fuel costs"}, {"expense_count", 0}});
    books.addCategory({{"id", 7}, {"name", "Stationery"}, {"code", "STAT"}, {"account", 61}, {"expense_count", 0}});
    // The ids are foreseen from the counter: the claim to be filed gets 101, the two expenses that
    // follow 102 and 103. The new category does not take a number, because its create is answered
    // by a route of the test's own. Category 7 is the one that gets deleted.
    books.serve({3, 101}, {102, 103, 104}, {7});
    server.answer("/api/accounting/accounts/",
                  json::array({{{"id", 61}, {"code", "6100"}, {"name", "Fuel costs"}, {"account_type", "expense"}, {"is_active", true}},
                               {{"id", 62}, {"code", "6200"}, {"name", "Courier costs"}, {"account_type", "expense"}, {"is_active", true}},
                               {{"id", 11}, {"code", "1100"}, {"name", "Cash till"}, {"account_type", "asset"}, {"is_cash_account", true}}}));
    // A rate of 16.50 that is not included in the amount: on 1250.50 it makes 206.3325, stored as
    // 206.33. The label to be picked further down is put together from the code, the name and this
    // rate.
    server.answer("/api/tenant-config/tax-rates/active/",
                  json::array({{{"id", 4}, {"name", "Standard"}, {"code", "VAT"}, {"rate", "16.50"}, {"is_inclusive", false},
                                {"is_active", true}}}));
    // A fixed answer, whatever amount is asked about. What the test looks for is that the form
    // repeats the budget's word with the account's name.
    server.answer("/api/accounting/budget-check/", {{"budgeted", true}, {"plan_name", "2027 plan"}, {"control", "warn"},
                                                    {"account_name", "Courier costs"}, {"available", 50000}, {"after", 48543.08},
                                                    {"over", false}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/expenses");
    app.waitUntil([&] { return app.shows("New claim"); }, "the overview to offer a new claim");

    // The staff member's claim, typed with the business's comma and grouping, saved with two quick presses.
    noteStage("claim");
    app.reveal(find::text("New claim"));
    app.click(find::text("New claim"));
    app.waitUntil([&] { return app.shows(find::key("claim-title")); }, "the claim form");
    typeInto(app, "claim-title", "Taxi to the bank");
    typeInto(app, "claim-amount", "4 500,50");
    // With creates held, the second press is sure to fall while the first is waiting for its
    // answer. Released between the presses, the sheet could have closed and the second press would
    // test nothing.
    books.hold(true);
    app.click(find::key("claim-save"));
    app.click(find::key("claim-save"));
    books.hold(false);
    app.waitUntil([&] { return !app.shows(find::key("claim-title")); }, "the claim sheet to close once filed");
    app.settle(server);
    // Two claims: the hotel put in at the start and the new one. An ASSERT is used because the
    // next line reads the second element.
    ASSERT_EQ(books.claims().size(), 2u);
    // Compared as text, exactly as the client wrote it: "4 500,50" typed becomes "4500.5". The
    // claim's form drops the last zero, while the expense's amounts below keep two decimals.
    EXPECT_EQ(books.claims()[1]["amount"], "4500.5") << "the claim's amount was not read in the business's form";
    EXPECT_EQ(server.requestsTo("POST", "/api/expenses/claims/").size(), 1u) << "two presses filed the claim twice";

    // The accountant approves the new claim and rejects the hotel with the reason.
    noteStage("review");
    // The tab is brought into view before it is pressed, and looked up inside the tab bar so that
    // the same word elsewhere is not hit.
    const auto tab = [&](const char* label) {
      app.reveal(find::text(label).inside(find::key("expenses-tabs")).first());
      app.click(find::text(label).inside(find::key("expenses-tabs")).first());
    };
    tab("Claims");
    app.waitUntil([&] { return app.shows("Taxi to the bank") && app.shows("Hotel in Lilongwe"); }, "both claims to be listed");
    // The claim filed above is the first record created, hence 101. Its amount has come back as
    // "4500.5" and is shown with two decimals again.
    EXPECT_TRUE(app.shows(find::text("MK 4 500,50").inside(find::key("claim-101")))) << "the claim's amount is not in the business's form";
    app.screenshot("claims_to_review");
    app.click(find::key("claim-menu-101"));
    app.waitUntil([&] { return app.shows(find::text("Approve")); }, "Approve to be offered");
    app.click(find::text("Approve").last());
    app.waitUntil([&] { return app.shows(find::textContaining("Approved").inside(find::key("claim-101"))); }, "the claim to show approved");
    // The hotel's own menu: the two claims are told apart by the id in the key, since both offered
    // the same steps at the start.
    app.click(find::key("claim-menu-3"));
    app.waitUntil([&] { return app.shows(find::text("Reject")); }, "Reject to be offered");
    app.click(find::text("Reject").last());
    app.waitUntil([&] { return app.shows(find::key("ask-text-field")); }, "the rejection's reason to be asked");
    typeInto(app, "ask-text-field", "No hotel receipt");
    app.press(GDK_KEY_Tab);
    app.click(find::key("ask-text-confirm"));
    app.waitUntil([&] { return app.shows(find::textContaining("Rejected").inside(find::key("claim-3"))); }, "the hotel to show rejected");
    app.settle(server);
    app.screenshot("claims_reviewed");
    // The books hold accepted steps in the order they were taken. The approval carries no comment
    // field at all, so an empty one sent along would fail this comparison.
    EXPECT_EQ(books.transitions(), (std::vector<json>{{{"transition_name", "Approve"}},
                                                      {{"transition_name", "Reject"}, {"comment", "No hotel receipt"}}}));

    // An expense in a category made from the form; the category's first answer holds no record.
    noteStage("expense with a new category");
    tab("Overview");
    app.waitUntil([&] { return app.shows("Add expense"); }, "the overview");
    // The dialog is filled in while the create still has the route of the books; the replacement
    // below is in place before the save is pressed.
    newCourierCategoryFromTheExpenseForm(app);
    const auto categoryAnswer = std::make_shared<std::atomic<int>>(0);
    // Takes the place of the books' own create. The first request does put the category in the
    // books but answers 200 with a mere message, so the client learns neither an id nor whether it
    // worked. The second returns the record with id 12 and adds nothing, as a server that knows
    // the key would.
    server.route("POST", "/api/expenses/categories/", [&books, categoryAnswer](const httplib::Request& request) {
      (void)request;
      if (categoryAnswer->fetch_add(1) == 0) {
        books.addCategory({{"id", 12}, {"name", "Courier"}, {"code", "COUR"}, {"account", 62}, {"account_code", "6200"},
                           {"account_name", "Courier costs"}, {"expense_count", 0}});
        return std::pair<int, json>{200, {{"detail", "Category created."}}};
      }
      return std::pair<int, json>{201, {{"id", 12}, {"name", "Courier"}, {"code", "COUR"}, {"account", 62}}};
    });
    app.click(find::key("category-save"));
    app.waitUntil([&] { return categoryAnswer->load() >= 1; }, "the category to be sent");
    app.settle(server);
    app.screenshot("category_answer_without_record");
    // Closing now would leave the expense without its category, since no id has come back. The
    // dialog has to stay, say that the outcome is open and keep the name.
    ASSERT_TRUE(app.shows(find::key("category-name"))) << "an answer without the category closed its dialog";
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded").inside(find::key("category-error"))))
        << "the dialog does not say the category may have been recorded";
    EXPECT_EQ(keyedFieldText(app, "category-name"), "Courier");
    app.click(find::key("category-save"));
    app.waitUntil([&] { return !app.shows(find::key("category-name")); }, "the dialog to close once the category is known");
    // Counted after the dialog has closed, when the second answer is known. The first is the
    // request answered without a record.
    const auto categoryCreates = server.requestsTo("POST", "/api/expenses/categories/");
    ASSERT_EQ(categoryCreates.size(), 2u);
    EXPECT_EQ(categoryCreates[1].header("X-Idempotency-Key"), categoryCreates[0].header("X-Idempotency-Key"))
        << "the category sent again went under another key";
    // The key ends in 12, the id from the second answer: the form has taken over the new category
    // without its being picked by hand.
    app.waitUntil([&] { return app.shows(find::key("expense-category-12")); }, "the new category to be chosen");
    typeInto(app, "expense-description", "Courier to the auditors");
    typeInto(app, "expense-amount", "1 250,50");
    app.reveal(find::key("expense-tax-rate").first());
    app.click(find::key("expense-tax-rate").first());
    // The rate is shown in the business's form too, with a comma, although the server sent
    // "16.50".
    app.waitUntil([&] { return app.shows("VAT - Standard - 16,50%"); }, "the tax rates to be offered");
    app.click(find::text("VAT - Standard - 16,50%").last());
    app.waitUntil([&] { return app.shows(find::textContaining("left in the budget for Courier costs")); }, "the budget's word");
    app.screenshot("expense_with_tax");
    darkAndCompact(app, "expense_with_tax");
    app.reveal(find::key("expense-save"));
    app.click(find::key("expense-save"));
    app.waitUntil([&] { return !app.shows("New Expense"); }, "the form to close once saved");
    app.settle(server);

    // Another in an existing category, pressed twice.
    noteStage("expense in fuel");
    app.reveal(find::text("Add expense").first());
    app.click(find::text("Add expense").first());
    app.waitUntil([&] { return app.shows("New Expense") && app.shows(find::key("expense-category-none")); }, "the expense form");
    app.click(find::key("expense-category-none").first());
    app.waitUntil([&] { return app.shows("FUEL"); }, "the category picker");
    // The name may also be on the page behind the picker, so the last match is pressed; the
    // field's key ending in 5 then confirms that the right category was taken.
    app.click(find::text("Fuel").last());
    app.waitUntil([&] { return app.shows(find::key("expense-category-5")); }, "the category to be chosen");
    typeInto(app, "expense-description", "Diesel for the generator");
    typeInto(app, "expense-amount", "300");
    app.reveal(find::key("expense-save"));
    // The same double press as for the claim, this time on the expense form. The count of two
    // expenses afterwards stands for the courier and one diesel.
    books.hold(true);
    app.click(find::key("expense-save"));
    app.click(find::key("expense-save"));
    books.hold(false);
    app.waitUntil([&] { return !app.shows("New Expense"); }, "the form to close once saved");
    app.settle(server);
    ASSERT_EQ(books.expenses().size(), 2u) << "the server holds another count of expenses";

    // The diesel edited from its row.
    noteStage("edit");
    tab("Expenses");
    app.waitUntil([&] { return app.shows("Diesel for the generator"); }, "the records");
    // The id is read from the books instead of being written out. dump() of a number gives its
    // bare digits, which fit both the menu's key and the address of the update.
    const std::string dieselId = books.expenses()[1]["id"].dump();
    app.click(find::key("expense-menu-" + dieselId));
    app.waitUntil([&] { return app.shows(find::text("Edit")); }, "Edit to be offered");
    app.click(find::text("Edit").last());
    app.waitUntil([&] { return app.shows("Edit Expense"); }, "the edit form");
    // The old amount is replaced, not added to: typed after the existing "300", the new figure
    // would give another number.
    replaceIn(app, "expense-amount", "320,75");
    app.reveal(find::key("expense-save"));
    app.click(find::key("expense-save"));
    app.waitUntil([&] { return !app.shows("Edit Expense"); }, "the edit form to close");
    app.settle(server);
    app.screenshot("records_after_edit");

    // The unused stationery category deleted.
    noteStage("delete category");
    tab("Categories");
    app.waitUntil([&] { return app.shows("Stationery"); }, "the categories");
    app.click(find::key("category-menu-7"));
    app.waitUntil([&] { return app.shows(find::text("Delete")); }, "Delete to be offered");
    app.click(find::text("Delete").last());
    // The deletion asks for confirmation first, and the request goes out only after that. The
    // category's name leaving the list is then the sign that it went through.
    app.waitUntil([&] { return app.shows(find::key("confirm-ok")); }, "the delete to be confirmed");
    app.click(find::key("confirm-ok"));
    app.waitUntil([&] { return !app.shows("Stationery"); }, "the category to go");
    app.settle(server);

    // The overview's figures are what the server counted.
    noteStage("overview");
    tab("Overview");
    // The 2 is the month_count the books work out from the recorded expenses. It shows that the
    // overview was read again after the month's work, as there were none at the start.
    app.waitUntil([&] { return app.shows("2 records"); }, "the overview to count the two expenses");
    app.screenshot("overview_after_month");
    darkAndCompact(app, "overview_after_month");

    // One copy serves the checks that follow. The order is that of creation: the courier first,
    // the diesel second, and the edit has not moved it.
    const json expenses = books.expenses();
    ASSERT_EQ(expenses.size(), 2u);
    EXPECT_EQ(expenses[0]["category"], 12) << "the expense went without its new category";
    EXPECT_EQ(expenses[0]["amount"], "1250.50");
    // 16.50% of 1250.50 is 206.3325, sent as a text rounded to two decimals.
    EXPECT_EQ(expenses[0]["tax_amount"], "206.33");
    // The account was not picked on the expense's form: 62 belongs to the new category and came
    // with it.
    EXPECT_EQ(expenses[0]["account"], 62);
    EXPECT_EQ(expenses[1]["category"], 5);
    EXPECT_EQ(expenses[1]["amount"], "320.75") << "the edit did not reach the server";
    EXPECT_EQ(server.requestsTo("PATCH", "/api/expenses/expenses/" + dieselId + "/").size(), 1u);
    // Two at the start, the courier added once, the stationery deleted: Fuel and Courier remain. A
    // category recorded twice by the repeated create would make three.
    EXPECT_EQ(books.categories().size(), 2u) << "the server holds another count of categories";
    EXPECT_EQ(server.requestsTo("DELETE", "/api/expenses/categories/7/").size(), 1u);
  });
}

// A fixed-asset register kept by the loopback server: each asset made once per idempotency key, costs added
// and disposals recorded once per key, and the summary counted from what it holds.
class AssetBooks {
 public:
  // As with the expense books, the installed handlers point to this object, so it has to outlive
  // their use.
  explicit AssetBooks(AccountServer& server) : server_(server) {}

  // The readers hand out copies made under the lock; tests can index them freely while the server
  // goes on working.
  json assets() const { std::lock_guard lock(mutex_); return assets_; }
  void addAsset(json asset) { std::lock_guard lock(mutex_); assets_.push_back(std::move(asset)); }
  std::vector<json> costs() const { std::lock_guard lock(mutex_); return costs_; }
  void hold(bool held) { held_.store(held); }

  // Serves the register, its summary and categories, the creates, and the costs and disposals of assets `ids`.
  void serve(const json& categories, const std::vector<int>& ids) {
    server_.route("GET", "/api/assets/assets/", [this](const httplib::Request&) { return std::pair<int, json>{200, assets()}; });
    server_.route("GET", "/api/assets/assets/summary/", [this](const httplib::Request&) { return std::pair<int, json>{200, summary()}; });
    server_.answer("/api/assets/categories/active/", categories);
    // The categories are copied into the handler, since the parameter is a reference that may not
    // last beyond the call to serve(). While creates are held the handler waits before it takes
    // the lock, so the register can still be read.
    server_.route("POST", "/api/assets/assets/", [this, categories](const httplib::Request& request) {
      while (held_.load()) std::this_thread::sleep_for(10ms);
      const std::string key = request.get_header_value("X-Idempotency-Key");
      std::lock_guard lock(mutex_);
      // A repeated key gets the asset as it was first made, and no second one is added. A request
      // without a key is recorded as new each time.
      if (const auto found = byKey_.find(key); !key.empty() && found != byKey_.end()) return std::pair<int, json>{201, found->second};
      json asset = json::parse(request.body, nullptr, false);
      // The first asset created gets id 11 and the number FA-11, as the counter starts at 10 and
      // is raised first.
      asset["id"] = ++lastId_;
      asset["asset_number"] = "FA-" + std::to_string(lastId_);
      // A new asset has lost no value yet, so its book value starts at its cost. The empty list of
      // costs is set here as well, because later costs are appended to it.
      asset["current_book_value"] = asset["purchase_cost"];
      asset["costs"] = json::array();
      // The client sends the category's id alone; its name is filled in from the categories for
      // the register to show. With no match the asset stays without a name for it.
      for (const json& category : categories) {
        if (category["id"] == asset["category"]) asset["category_name"] = category["name"];
      }
      assets_.push_back(asset);
      if (!key.empty()) byKey_[key] = asset;
      return std::pair<int, json>{201, asset};
    });
    // The ids have to be given ahead, including those of assets still to be made, because each
    // address is registered separately.
    for (const int id : ids) {
      const std::string path = "/api/assets/assets/" + std::to_string(id) + "/";
      server_.route("GET", path, [this, id](const httplib::Request&) { return std::pair<int, json>{200, asset(id)}; });
      server_.route("POST", path + "add-cost/", [this, id](const httplib::Request& request) {
        const json body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        // insert() tells whether the key is new. If it is not, the whole change is skipped and the
        // asset is returned as it stands. A request without a key counts as having the empty key,
        // so a second one like it would be skipped too.
        if (keys_.insert(request.get_header_value("X-Idempotency-Key")).second) {
          costs_.push_back(body);
          for (json& asset : assets_) {
            if (asset["id"] != id) continue;
            // The amount is expected as text, such as "35000.25". It raises the cost and the book
            // value alike: the laptop's 1250000.5 becomes 1285000.75 in both.
            const double amount = std::stod(body.value("amount", "0"));
            asset["purchase_cost"] = asset["purchase_cost"].get<double>() + amount;
            asset["current_book_value"] = asset["current_book_value"].get<double>() + amount;
            // The body was added to costs_ just above, so the size serves as an id starting at 1.
            // It counts the costs of the whole register, not those of one asset.
            asset["costs"].push_back({{"id", costs_.size()}, {"description", body["description"]}, {"amount", amount}});
          }
        }
        // The mutex is held here, so the version without a lock is used; asset() would try to lock
        // it a second time.
        return std::pair<int, json>{200, unlockedAsset(id)};
      });
      server_.route("POST", path + "dispose/", [this, id](const httplib::Request& request) {
        const json body = json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        // Costs and disposals share one set of keys, so a key used for a cost would make a
        // disposal with it be skipped. A new disposal closes the asset: date and proceeds as sent,
        // book value 0, while the cost stays.
        if (keys_.insert(request.get_header_value("X-Idempotency-Key")).second) {
          for (json& asset : assets_) {
            if (asset["id"] != id) continue;
            asset["status"] = "disposed";
            asset["disposed_on"] = body["disposed_on"];
            asset["disposal_proceeds"] = body["proceeds"];
            asset["current_book_value"] = 0;
          }
          disposals_.push_back(body);
        }
        return std::pair<int, json>{200, unlockedAsset(id)};
      });
    }
  }

  std::vector<json> disposals() const { std::lock_guard lock(mutex_); return disposals_; }

 private:
  // For handlers that do not hold the mutex, such as the read of one asset. Those that do call
  // unlockedAsset() directly.
  json asset(int id) const { std::lock_guard lock(mutex_); return unlockedAsset(id); }
  json unlockedAsset(int id) const {
    for (const json& asset : assets_) {
      if (asset["id"] == id) return asset;
    }
    // An unknown id gives an empty object and not an error, so a route whose asset has not been
    // made yet still answers.
    return json::object();
  }

  // Counts the register anew at each read. The costs and book values are read as numbers, so
  // assets put in by hand must have them as numbers too. Disposed assets are left out of
  // total_assets but their cost still counts in the total; their book value is 0 by then.
  json summary() const {
    std::lock_guard lock(mutex_);
    double cost = 0, book = 0;
    int active = 0, disposed = 0;
    for (const json& asset : assets_) {
      cost += asset["purchase_cost"].get<double>();
      book += asset["current_book_value"].get<double>();
      (asset["status"] == "disposed" ? disposed : active) += 1;
    }
    return {{"total_assets", active}, {"total_purchase_cost", cost}, {"total_book_value", book},
            {"total_accumulated_depreciation", 0}, {"unbooked_count", 0},
            {"by_status", json::array({{{"status", "active"}, {"count", active}}, {{"status", "disposed"}, {"count", disposed}}})},
            {"by_category", json::array()}, {"by_year", json::array()}};
  }

  AccountServer& server_;
  mutable std::mutex mutex_;
  json assets_ = json::array();
  std::vector<json> costs_;
  std::vector<json> disposals_;
  // For costs and disposals it is enough to know that a key was seen, so a set will do. The
  // creates need the map beside it, because a repeat has to be answered with the asset made the
  // first time.
  std::set<std::string> keys_;
  std::map<std::string, json> byKey_;
  // Raised before use, so the first asset created is 11; the test that adds one registers that id
  // in advance.
  int lastId_ = 10;
  std::atomic<bool> held_{false};
};

// The month's fixed assets in a business that writes "1 250,50": a laptop added by keyboard with its cost in
// the business's form, sent by Enter and Add pressed again on its way; its import duty added; the old van sold; the register's
// figures are the server's. The server holds one laptop, one cost and one disposal, as they were typed.
TEST_F(AppWindowTest, AnAccountantsMonthOfFixedAssets) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_asset", "add_asset", "change_asset"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    AssetBooks books(server);
    // The book value of 12000000 is what the gain on the sale is reckoned from further down.
    // Change it and the expected gain changes with it.
    books.addAsset({{"id", 1}, {"name", "Delivery van"}, {"asset_number", "FA-0001"}, {"category", 2}, {"category_name", "Vehicles"},
                    {"purchase_date", "2024-02-10"}, {"purchase_cost", 18000000.0}, {"current_book_value", 12000000.0},
                    {"status", "active"}, {"ledger_booked", true}, {"depreciation_method", "straight_line"},
                    {"useful_life_years", 5}, {"costs", json::array()}});
    // 1 is the van; 11 is the laptop still to be made, whose routes must be there before its duty
    // is added.
    books.serve(json::array({{{"id", 2}, {"name", "Vehicles"}, {"code", "vehicles"}, {"is_active", true}},
                             {{"id", 3}, {"name", "IT equipment"}, {"code", "it"}, {"is_active", true}}}),
                {1, 11});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/assets");
    app.waitUntil([&] { return app.shows("Delivery van"); }, "the register");

    noteStage("add laptop");
    app.click(find::key("assets-add").first());
    app.waitUntil([&] { return app.shows(find::key("asset-name")); }, "the asset form");
    typeInto(app, "asset-name", "Laptop for the accountant");
    app.click(find::key("asset-category").first());
    app.waitUntil([&] { return app.shows("IT equipment"); }, "the categories to be offered");
    app.click(find::text("IT equipment").last());
    app.click(find::key("asset-purchase-date").first());
    app.waitUntil([&] { return app.shows("Purchase date"); }, "the calendar");
    app.settle();
    // Enter takes the day the calendar opens on. The stored purchase date is compared with today's
    // at the end, so the test relies on the calendar starting there.
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::textContaining("choose a date")); }, "the purchase date to be chosen");
    replaceIn(app, "asset-cost", "1 250 000,50");
    app.reveal(find::key("asset-method").first());
    app.click(find::key("asset-method").first());
    app.waitUntil([&] { return app.shows("Straight Line"); }, "the depreciation methods");
    app.click(find::text("Straight Line").last());
    // The useful life is asked only after a method that needs one has been chosen, so its field
    // has to be awaited before it is filled in.
    app.waitUntil([&] { return app.shows(find::key("asset-useful-life")); }, "the useful life to be asked");
    replaceIn(app, "asset-useful-life", "3");
    app.screenshot("laptop_form");
    darkAndCompact(app, "laptop_form");
    // Enter in the location adds it, as Add does; Add pressed while it is on its way adds nothing more.
    books.hold(true);
    // Twenty Tabs at most to reach the location, then Enter there. The creates are held already,
    // so this first request stays on its way until the hold is lifted.
    tabToAndEnter(app, "asset-location", 20);
    // Add may be pressed only once the server has the request. Otherwise it would not be clear
    // which of the two gestures sent it.
    app.waitUntil([&] { return server.requestsTo("POST", "/api/assets/assets/").size() == 1; }, "Enter to send the laptop");
    app.reveal(find::key("asset-save"));
    app.click(find::key("asset-save"));
    books.hold(false);
    app.waitUntil([&] { return !app.shows(find::key("asset-name")); }, "the form to close once the laptop is added");
    app.waitUntil([&] { return app.shows("Laptop for the accountant"); }, "the register to list the laptop");
    app.settle(server);
    // The van and one laptop. The ASSERT guards the reads of the second element below.
    ASSERT_EQ(books.assets().size(), 2u) << "the server holds another count of assets";
    EXPECT_EQ(server.requestsTo("POST", "/api/assets/assets/").size(), 1u) << "two presses added the laptop twice";
    // Unlike the cost added later, the purchase cost arrives as a number, so it is compared with
    // one. "1 250 000,50" typed must be 1250000.5 and not a figure cut off at the first space.
    EXPECT_EQ(books.assets()[1]["purchase_cost"], 1250000.5);
    EXPECT_EQ(books.assets()[1]["useful_life_years"], 3);
    EXPECT_EQ(books.assets()[1]["purchase_date"], isoDay(0));

    noteStage("import duty");
    // 11 is the id the books gave the laptop, the first asset created after the van.
    openAddCost(app, 11);
    typeInto(app, "asset-cost-description", "MRA import duty");
    typeInto(app, "asset-cost-amount", "35 000,25");
    app.screenshot("import_duty");
    app.click(find::key("asset-cost-add"));
    app.waitUntil([&] { return !app.shows(find::key("asset-cost-description")); }, "the cost dialog to close");
    app.settle(server);

    noteStage("van sold");
    app.reveal(find::key("asset-menu-1"));
    app.click(find::key("asset-menu-1"));
    app.waitUntil([&] { return app.shows("Sell or write off"); }, "the disposal to be offered");
    app.click(find::text("Sell or write off").last());
    app.waitUntil([&] { return app.shows("Sell or write off Delivery van"); }, "the disposal dialog");
    replaceIn(app, "asset-disposal-amount", "12 500 000,75");
    // The gain is the proceeds less the book value: 12500000.75 - 12000000 = 500000.75. It is
    // worked out in the dialog before anything is sent, so it is awaited before the confirmation.
    app.waitUntil([&] { return app.shows(find::textContaining("Gain on sale: MK 500 000,75")); }, "the gain in the business's form");
    app.screenshot("van_sold");
    app.click(find::key("asset-disposal-confirm"));
    app.waitUntil([&] { return !app.shows("Sell or write off Delivery van"); }, "the disposal dialog to close");
    app.waitUntil([&] { return app.shows(find::textContaining("Disposed")); }, "the van to show disposed");
    app.settle(server);
    app.screenshot("register_after_month");
    darkAndCompact(app, "register_after_month");

    const auto costs = books.costs();
    ASSERT_EQ(costs.size(), 1u);
    // The added cost travels as text with a point, while the proceeds of the sale below are a
    // number. Each check follows the type its own form sends.
    EXPECT_EQ(costs[0]["amount"], "35000.25");
    EXPECT_EQ(costs[0]["description"], "MRA import duty");
    const auto disposals = books.disposals();
    ASSERT_EQ(disposals.size(), 1u);
    // Two decimals survive at this size, so the comparison with the exact number holds.
    EXPECT_EQ(disposals[0]["proceeds"], 12500000.75);
    EXPECT_EQ(server.requestsTo("POST", "/api/assets/assets/11/add-cost/").size(), 1u);
    EXPECT_EQ(server.requestsTo("POST", "/api/assets/assets/1/dispose/").size(), 1u);
  });
}

// The server lost in the middle of the month, each request taken and its answer dropped: a claim, a category
// made from the expense form and an asset's added cost each say it may have been recorded and keep what was
// typed; back in reach, each goes again under its first key and the server holds one of each.
TEST_F(AppWindowTest, WritesWhoseServerIsLostMidWayAreRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "view_expensecategory", "add_expensecategory", "view_asset",
                            "add_asset", "change_asset"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    ExpenseBooks books(server);
    // No ids are passed, since this test neither moves a claim nor edits or deletes; the lists and
    // the creates are served all the same. Nothing has been created yet, so the category made
    // below becomes 101.
    books.serve({}, {}, {});
    server.answer("/api/accounting/accounts/",
                  json::array({{{"id", 62}, {"code", "6200"}, {"name", "Courier costs"}, {"account_type", "expense"}, {"is_active", true}},
                               {{"id", 11}, {"code", "1100"}, {"name", "Cash till"}, {"account_type", "asset"}, {"is_cash_account", true}}}));
    server.answer("/api/tenant-config/tax-rates/active/", json::array());
    AssetBooks assets(server);
    assets.addAsset({{"id", 1}, {"name", "Delivery van"}, {"asset_number", "FA-0001"}, {"category", 2}, {"category_name", "Vehicles"},
                     {"purchase_date", "2024-02-10"}, {"purchase_cost", 18000000.0}, {"current_book_value", 12000000.0},
                     {"status", "active"}, {"ledger_booked", true}, {"costs", json::array()}});
    // Only the van needs its routes, as the cost is added to it and no asset is made here.
    assets.serve(json::array({{{"id", 2}, {"name", "Vehicles"}, {"code", "vehicles"}, {"is_active", true}}}), {1});
    // The full sentence is needed for the exact match inside the category's error area; the cost
    // dialog is checked by a part of it.
    const std::string mayHaveBeen = "It may have been recorded - check the list before trying again";
    // Each write's request is taken by the server and its answer lost; then the server is back.
    const auto lose = [&](const std::string& method, const std::string& path, const std::function<void()>& press,
                          const std::function<bool()>& said, const std::string& stage) {
      // The handler is empty: the request arrives and is logged, but nothing is entered in the
      // books and the answer is dropped. The single record counted later therefore comes from the
      // repeat, and the equal keys are what show that a server which had booked the first would
      // recognise it.
      server.loseAnswers(method, path, [](const httplib::Request&) {});
      press();
      app.waitUntil(said, stage + " to say it may have been recorded");
      app.settle(server);
      app.screenshot(stage);
      // Answers are restored before the function returns, so the caller's next press goes through
      // to the routes of the books.
      server.keepAnswers(method, path);
    };
    // Exactly two requests are required, the lost one and its repeat, before their keys are
    // compared. Its ASSERT ends this lambda and not the test, which is why it stands last in each
    // part.
    const auto sameKeys = [&](const std::string& path) {
      const auto sent = server.requestsTo("POST", path);
      ASSERT_EQ(sent.size(), 2u) << path;
      EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << path;
    };

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/expenses");
    app.waitUntil([&] { return app.shows("New claim"); }, "the overview");

    noteStage("category lost");
    newCourierCategoryFromTheExpenseForm(app);
    // The press is passed as a function because the answers have to be set to be lost before the
    // button is pressed.
    lose("POST", "/api/expenses/categories/", [&] { app.click(find::key("category-save")); },
         [&] { return app.shows(find::text(mayHaveBeen).inside(find::key("category-error"))); }, "category_answer_lost");
    EXPECT_EQ(keyedFieldText(app, "category-name"), "Courier");
    app.click(find::key("category-save"));
    app.waitUntil([&] { return !app.shows(find::key("category-name")); }, "the category to be made once the server is back");
    // The id 101 is the first the books give out: the lost request did not use up a number.
    app.waitUntil([&] { return app.shows(find::key("expense-category-101")); }, "the new category to be chosen");
    // The expense form under the dialog was opened only for its category. It is closed without
    // saving, so no expense is sent.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("New Expense"); }, "Escape to close the expense form");
    EXPECT_EQ(books.categories().size(), 1u) << "the server holds another count of categories";
    sameKeys("/api/expenses/categories/");

    noteStage("cost lost");
    appRouterOf(app).go("/assets");
    app.waitUntil([&] { return app.shows("Delivery van"); }, "the register");
    openAddCost(app, 1);
    typeInto(app, "asset-cost-description", "Clearing agent");
    typeInto(app, "asset-cost-amount", "100000");
    lose("POST", "/api/assets/assets/1/add-cost/", [&] { app.click(find::key("asset-cost-add")); },
         [&] { return app.shows(find::textContaining("may have been recorded")); }, "cost_answer_lost");
    EXPECT_EQ(keyedFieldText(app, "asset-cost-description") + "|" + keyedFieldText(app, "asset-cost-amount"), "Clearing agent|100000");
    // Pressed again with the entries untouched, as the comparison above has shown; a changed cost
    // could rightly go under a new key.
    app.click(find::key("asset-cost-add"));
    app.waitUntil([&] { return !app.shows(find::key("asset-cost-description")); }, "the cost to be added once the server is back");
    app.settle(server);
    EXPECT_EQ(assets.costs().size(), 1u) << "the server holds another count of costs";
    sameKeys("/api/assets/assets/1/add-cost/");
  });
}

// A claim approved in acme whose answer is still on its way when the accountant switches to shop: the approval
// goes to acme once, and when its answer comes nothing of acme shows in shop, neither the claim nor its word.
TEST_F(AppWindowTest, AClaimApprovedAsTheBusinessIsSwitchedShowsNothingOfItInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_expense", "add_expense", "approve_expense", "view_expensecategory"});
    // The header tells which business a request was made for. Both the list's answers and the
    // final check on the approval rest on it.
    const auto acme = [](const httplib::Request& request) { return request.get_header_value("X-Tenant-Schema") == "acme"; };
    server.route("GET", "/api/expenses/claims/", [acme](const httplib::Request& request) {
      const bool ours = acme(request);
      // The two claims differ in id, number and title, so neither the acme claim's row nor a
      // message with its number can be mistaken for something of shop's. The date, amount and
      // steps are the same for both.
      const json claim{{"id", ours ? 3 : 4}, {"claim_number", ours ? "CLM-3" : "CLM-4"}, {"title", ours ? "Hotel in Lilongwe" : "Shop taxi"},
                       {"amount", "38000.00"}, {"claim_date", isoDay(1)}, {"status", "submitted"}, {"status_display", "Submitted"},
                       {"workflow_actions", ExpenseBooks::claimActions("submitted")}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({claim})}}};
    });
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Holds the approval's answer until the flag is set, however long the switch of business
    // takes. The wait has no limit of its own, so the flag has to be set for the request to end.
    server.route("POST", "/api/expenses/claims/3/transition/", [release](const httplib::Request&) {
      while (!release->load()) std::this_thread::sleep_for(10ms);
      return std::pair<int, json>{200, {{"id", 3}, {"claim_number", "CLM-3"}, {"title", "Hotel in Lilongwe"}, {"amount", "38000.00"},
                                        {"status", "approved"}, {"status_display", "Approved"}, {"workflow_actions", json::array()}}};
    });
    // Opens the workspace afresh and waits for the claim that belongs to the business signed in
    // to. It is used on both sides of the switch, so the same path is taken in acme and in shop.
    const auto claimsTab = [&](const std::string& shown) {
      appRouterOf(app).go("/expenses");
      app.waitUntil([&] { return app.shows(find::key("expenses-tabs")); }, "the expenses workspace");
      app.reveal(find::text("Claims").inside(find::key("expenses-tabs")).first());
      app.click(find::text("Claims").inside(find::key("expenses-tabs")).first());
      app.waitUntil([&] { return app.shows(shown); }, shown + " to be listed");
    };
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    ASSERT_NO_FATAL_FAILURE(claimsTab("Hotel in Lilongwe"));
    app.click(find::key("claim-menu-3"));
    app.waitUntil([&] { return app.shows(find::text("Approve")); }, "Approve to be offered");
    app.click(find::text("Approve").last());
    // The switch must not begin before the approval is at the server; otherwise the test would not
    // show what happens to an answer that arrives late.
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/expenses/claims/3/transition/").empty(); }, "the approval to be sent");

    chooseFromAccountMenu(app, "Switch Business");
    // The requests to switch made so far are counted at this moment, before the new one, and
    // handed to the helper.
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    // Shop's own list must be on the screen before acme's answer is let go. Only then does the
    // late answer meet a page of the other business, which is the case being tested.
    ASSERT_NO_FATAL_FAILURE(claimsTab("Shop taxi"));
    release->store(true);
    // The absence of acme's claim is checked after the late answer has been dealt with. Checked
    // before, it would hold without proving anything.
    app.settle(server);
    app.screenshot("shop_after_acme_approval");
    EXPECT_FALSE(app.shows("Hotel in Lilongwe")) << "acme's claim shows in shop";
    // The number is looked for beside the title, because a message about the approval could name
    // the claim by its number alone.
    EXPECT_FALSE(app.shows(find::textContaining("CLM-3"))) << "acme's approval is said in shop";
    const auto sent = server.requestsTo("POST", "/api/expenses/claims/3/transition/");
    ASSERT_EQ(sent.size(), 1u);
    // The approval belongs to acme even though its answer came while shop was open: it was sent
    // once, under acme's header, and was not repeated for shop.
    EXPECT_EQ(sent[0].header("X-Tenant-Schema"), "acme");
  });
}

}  // namespace
