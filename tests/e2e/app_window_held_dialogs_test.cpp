// Dialogs that send a write while they stay open, in a real window (app_window_fixture.hpp): while the write
// is on its way Escape and the dialog's Cancel leave it open; its answer lost, the dialog says the write may
// have been recorded and keeps what was entered; sent again, the write goes under its first key and the
// server holds one record.

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace app_window {
namespace {

// The records a write route made: one per idempotency key, or per body for an edit sent without one.
class HeldRecords {
 public:
  void take(const httplib::Request& request) {
    const std::string key = request.get_header_value("X-Idempotency-Key");
    std::lock_guard guard(lock_);
    made_.insert(key.empty() ? request.body : key);
  }
  std::size_t count() const {
    std::lock_guard guard(lock_);
    return made_.size();
  }

 private:
  mutable std::mutex lock_;
  std::set<std::string> made_;
};

struct HeldDialog {
  std::string name = {};
  std::vector<std::string> rights = {};  // of the session stored before the window opens
  std::string method = {};
  std::string path = {};
  json recorded = {};  // what the write route answers once it answers
  // The reads of the page behind; the page reached and the dialog opened and filled in.
  std::function<void(AccountServer&)> routes = {};
  std::function<void(AppWindow&)> openAndFill = {};
  std::function<void(AppWindow&)> send = {};  // presses the dialog's save
  std::string save = {};    // the key of the save button, there while the dialog is open
  std::string cancel = {};  // the key of its Cancel; empty: the walk uses the keyboard alone
  std::string failure = {};  // the key of the part that says why the write failed
  bool keyed = true;  // the write goes with an X-Idempotency-Key
};

json heldVan() {
  return json{{"id", 1}, {"name", "Delivery van"}, {"asset_number", "FA-0001"}, {"category", 2}, {"category_name", "Vehicles"},
              {"purchase_date", "2025-02-10"}, {"purchase_cost", 18000000}, {"current_book_value", 15300000},
              {"status", "active"}, {"ledger_booked", true}, {"depreciation_method", "straight_line"}, {"useful_life_years", 5}};
}

json heldAnnualLeave() {
  return json{{"id", 3}, {"leave_type", "annual"}, {"leave_type_display", "Annual leave"}, {"days_per_year", 18},
              {"is_paid", true}, {"is_active", true}};
}

// Presses Tab until the focus is inside `key`.
void tabIntoField(AppWindow& app, const std::string& key) {
  for (int i = 0; i < 40 && !focusInside(app, key); ++i) app.press(GDK_KEY_Tab);
  ASSERT_TRUE(focusInside(app, key)) << "Tab never reached " << key;
}

std::vector<HeldDialog> heldDialogs() {
  std::vector<std::string> assetRights = AccountServer::kRights;
  for (const char* right : {"view_asset", "add_asset", "change_asset"}) assetRights.push_back(right);
  std::vector<std::string> staffRights = AccountServer::kRights;
  for (const char* right : {"view_staffprofile", "manage_staff"}) staffRights.push_back(right);
  return {
      HeldDialog{
          .name = "asset_cost",
          .rights = assetRights,
          .method = "POST",
          .path = "/api/assets/assets/1/add-cost/",
          .recorded = heldVan(),
          .routes =
              [](AccountServer& server) {
                server.route("GET", "/api/assets/assets/", [](const httplib::Request&) { return std::pair<int, json>{200, json::array({heldVan()})}; });
                server.route("GET", "/api/assets/assets/1/", [](const httplib::Request&) { return std::pair<int, json>{200, heldVan()}; });
                server.answer("/api/assets/categories/active/",
                              json::array({{{"id", 2}, {"name", "Vehicles"}, {"code", "vehicles"}, {"is_active", true}}}));
              },
          .openAndFill =
              [](AppWindow& app) {
                ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace never showed";
                // Narrow and dark: the dialog is a bottom sheet.
                app.resize(420, 860);
                app.appearance(true);
                appRouterOf(app).go("/assets");
                ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delivery van"); }, 10s)) << "the register never showed";
                // The keyboard alone from here on: the row's menu, its entry, the dialog's fields.
                ASSERT_NO_FATAL_FAILURE(tabIntoField(app, "asset-menu-1"));
                app.press(GDK_KEY_Return);
                ASSERT_TRUE(app.waitFor("Add duty, clearing or other cost"));
                for (int i = 0; i < 8 && focusedLabel(app) != "Add duty, clearing or other cost"; ++i) app.press(GDK_KEY_Down);
                ASSERT_EQ(focusedLabel(app), "Add duty, clearing or other cost");
                app.press(GDK_KEY_Return);
                ASSERT_TRUE(app.spinUntil([&] { return focusInside(app, "asset-cost-description"); }, 5s)) << "no cost dialog";
                app.type("Import duty");
                ASSERT_NO_FATAL_FAILURE(tabIntoField(app, "asset-cost-amount"));
                app.type("250000");
                ASSERT_NO_FATAL_FAILURE(tabIntoField(app, "asset-cost-reference"));
                app.type("DUTY-7");
              },
          .send =
              [](AppWindow& app) {
                ASSERT_NO_FATAL_FAILURE(tabIntoField(app, "asset-cost-add"));
                app.press(GDK_KEY_Return);
              },
          .save = "asset-cost-add",
          .failure = "asset-dialog-error",
      },
      HeldDialog{
          .name = "leave_policy",
          .rights = staffRights,
          .method = "PATCH",
          .path = "/api/staff/leave-policies/3/",
          .recorded = [] {
            json changed = heldAnnualLeave();
            changed["days_per_year"] = 21;
            return changed;
          }(),
          .routes =
              [](AccountServer& server) {
                server.answer("/api/staff/leave-requests/", json::array());
                server.answer("/api/staff/leave-policies/", json::array({heldAnnualLeave()}));
              },
          .openAndFill =
              [](AppWindow& app) {
                ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace never showed";
                appRouterOf(app).go("/staff/leave-requests");
                ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-request-new")); })) << "the leave page never showed";
                app.click(find::text("Policies").first());
                ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-policy-edit-3")); })) << "the policies never showed";
                app.click(find::key("leave-policy-edit-3"));
                ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("leave-policy-days")); })) << "no policy dialog";
                replaceIn(app, "leave-policy-days", "21");
              },
          .send = [](AppWindow& app) { app.click(find::key("leave-policy-save")); },
          .save = "leave-policy-save",
          .cancel = "leave-policy-cancel",
          .failure = "leave-policy-failure",
          .keyed = false,
      },
  };
}

// Each dialog: held through Escape (and its Cancel) while its write is on its way, its answer then lost and
// said in the dialog, sent again under the same key; the server holds one record.
TEST_F(AppWindowTest, ADialogIsHeldWhileItsWriteIsOnItsWayAndSendsItAgainUnderItsKey) {
  for (const HeldDialog& dialog : heldDialogs()) {
    SCOPED_TRACE(dialog.name);
    run(testsupport::storedBusinessSession(dialog.rights), [&dialog](AppWindow& app, AccountServer& server) {
      auto records = std::make_shared<HeldRecords>();
      auto answers = std::make_shared<testsupport::HeldAnswers>();
      dialog.routes(server);
      const json recorded = dialog.recorded;
      server.route(dialog.method, dialog.path, [records, recorded](const httplib::Request& request) {
        records->take(request);
        return std::pair<int, json>{200, recorded};
      });
      server.loseAnswers(dialog.method, dialog.path, [records, answers](const httplib::Request& request) {
        answers->waitWhileHeld();
        records->take(request);
      });
      app.focusWindow();
      app.resize(1280, 720);
      ASSERT_NO_FATAL_FAILURE(dialog.openAndFill(app));
      const auto sent = [&] { return server.requestsTo(dialog.method, dialog.path); };

      answers->hold(true);
      ASSERT_NO_FATAL_FAILURE(dialog.send(app));
      app.waitUntil([&] { return sent().size() == 1; }, "the write to reach the server");
      app.press(GDK_KEY_Escape);
      if (!dialog.cancel.empty()) app.click(find::key(dialog.cancel));
      app.screenshot(dialog.name + "_on_its_way");
      answers->hold(false);
      // Closed meanwhile, the dialog would say nothing of the lost answer.
      app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded").inside(find::key(dialog.failure))); },
                    "the dialog to say the write may have been recorded");
      app.settle(server);
      app.screenshot(dialog.name + "_answer_lost");

      server.keepAnswers(dialog.method, dialog.path);
      ASSERT_NO_FATAL_FAILURE(dialog.send(app));
      app.waitUntil([&] { return !app.shows(find::key(dialog.save)); }, "the dialog to close once the write was recorded");
      app.settle(server);
      const auto writes = sent();
      ASSERT_EQ(writes.size(), 2u);
      EXPECT_EQ(writes[1].body, writes[0].body) << "the write was sent again with other content";
      if (dialog.keyed) {
        EXPECT_FALSE(writes[0].header("X-Idempotency-Key").empty());
        EXPECT_EQ(writes[1].header("X-Idempotency-Key"), writes[0].header("X-Idempotency-Key")) << "sent again under another key";
      }
      EXPECT_EQ(records->count(), 1u) << "the server holds more than one record";
    });
  }
}

// A sheet whose save is held: the sheet is opened and filled in, `save` pressed while the server holds its
// answer, and `said` true once the answer is let go.
struct HeldSheet {
  std::string name = {};
  std::vector<std::string> rights = {};
  std::string path = {};  // of the save's POST
  json recorded = {};
  std::function<void(AccountServer&)> routes = {};
  std::function<void(AppWindow&)> openAndFill = {};
  std::string save = {};
  std::function<bool(AppWindow&)> said = {};
};

std::vector<HeldSheet> heldSheets() {
  std::vector<std::string> expenseRights = AccountServer::kRights;
  for (const char* right : {"view_expense", "add_expense", "view_expensecategory"}) expenseRights.push_back(right);
  const auto expensesPage = [](AccountServer& server) {
    server.answer("/api/expenses/expenses/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/expenses/claims/", {{"results", json::array()}});
    const json categories = json::array({{{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}, {"account", 61}, {"account_code", "6100"},
                                          {"account_name", "Fuel costs"}}});
    server.answer("/api/expenses/categories/", categories);
    server.answer("/api/expenses/categories/active/", categories);
    server.answer("/api/tenant-config/tax-rates/active/", json::array());
  };
  const auto openExpenses = [](AppWindow& app, const std::string& offer) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace never showed";
    appRouterOf(app).go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(offer); }, 10s)) << "the expenses page never showed";
    app.click(find::text(offer).first());
  };
  return {
      HeldSheet{
          .name = "expense",
          .rights = expenseRights,
          .path = "/api/expenses/expenses/",
          .recorded = {{"id", 70}, {"expense_number", "EXP-70"}, {"description", "Diesel for the generator"}, {"amount", 45000},
                       {"total_amount", 45000}, {"status", "draft"}, {"expense_date", isoDay(0)}},
          .routes = expensesPage,
          .openAndFill =
              [openExpenses](AppWindow& app) {
                ASSERT_NO_FATAL_FAILURE(openExpenses(app, "Add expense"));
                ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("expense-category-none")); }, 10s)) << "no expense form";
                app.click(find::key("expense-category-none").first());
                ASSERT_TRUE(app.spinUntil([&] { return app.shows("FUEL"); }, 5s)) << "no category picker";
                app.click(find::text("Fuel").last());
                ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("expense-category-5")); }, 5s)) << "the category was not chosen";
                typeInto(app, "expense-description", "Diesel for the generator");
                typeInto(app, "expense-amount", "45000");
              },
          .save = "expense-save",
          .said = [](AppWindow& app) { return app.shows("Expense saved") && !app.shows(find::key("expense-save")); },
      },
      HeldSheet{
          .name = "claim",
          .rights = expenseRights,
          .path = "/api/expenses/claims/",
          .recorded = {{"id", 9}, {"claim_number", "CLM-9"}, {"title", "Taxi to the bank"}, {"amount", 4500}},
          .routes = expensesPage,
          .openAndFill =
              [openExpenses](AppWindow& app) {
                ASSERT_NO_FATAL_FAILURE(openExpenses(app, "New claim"));
                ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("claim-title")); }, 5s)) << "no claim form";
                typeInto(app, "claim-title", "Taxi to the bank");
                typeInto(app, "claim-amount", "4500");
              },
          .save = "claim-save",
          .said = [](AppWindow& app) { return !app.shows(find::key("claim-save")); },
      },
  };
}

// Each sheet: while its save is on its way its close button takes no tap, and Escape and the save pressed
// again leave it as it is; once the answer comes the sheet says the outcome and the server holds one record.
TEST_F(AppWindowTest, ASheetIsHeldWhileItsSaveIsOnItsWay) {
  for (const HeldSheet& sheet : heldSheets()) {
    SCOPED_TRACE(sheet.name);
    run(testsupport::storedBusinessSession(sheet.rights), [&sheet](AppWindow& app, AccountServer& server) {
      auto held = std::make_shared<testsupport::HeldAnswers>();
      testsupport::ReleasedAtTheEnd release{*held};
      auto records = std::make_shared<KeyedRecords>();
      sheet.routes(server);
      const json recorded = sheet.recorded;
      server.route("POST", sheet.path, [held, records, recorded](const httplib::Request& request) {
        held->waitWhileHeld();
        records->take(request);
        return std::pair<int, json>{201, recorded};
      });
      app.focusWindow();
      app.resize(1280, 720);
      ASSERT_NO_FATAL_FAILURE(sheet.openAndFill(app));

      held->hold(true);
      app.reveal(find::key(sheet.save).first());
      app.click(find::key(sheet.save).first());
      app.waitUntil([&] { return server.requestsTo("POST", sheet.path).size() == 1; }, "the save to reach the server");
      EXPECT_FALSE(app.takesTaps(find::tooltip("Close").last())) << "the sheet's close button closes it while it saves";
      app.press(GDK_KEY_Escape);
      app.press(GDK_KEY_Return);
      app.dispatched();
      app.screenshot("sheet_" + sheet.name + "_on_its_way");
      EXPECT_TRUE(app.shows(find::key(sheet.save))) << "the sheet was closed while it saved";
      held->hold(false);
      app.waitUntil([&] { return sheet.said(app); }, "the sheet to say its outcome");
      app.settle(server);
      EXPECT_EQ(server.requestsTo("POST", sheet.path).size(), 1u) << "the save was sent again";
      EXPECT_EQ(records->count(), 1u) << "the server holds other than one record";
    });
  }
}

}  // namespace
}  // namespace app_window
