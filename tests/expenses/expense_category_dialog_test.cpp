// The expense category dialog on the headless tester against the loopback server: validation before any
// request, the active expense accounts offered, the bodies of an add and of an edit, the dialog's own key,
// and a refusal that keeps the dialog open.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/accounting_providers.hpp"
#include "screens/expenses/expense_category_dialog.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// A page with a button for each mode; the saved categories and the dialog's result are kept.
struct CategoryOpenerLog {
  std::vector<ExpenseCategory> saved;
  std::optional<std::optional<ExpenseCategory>> result;
};

class CategoryOpener final : public ui::StatefulViewOf<CategoryOpenerLog*> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    const ExpenseCategory travel =
        ExpenseCategory::fromJson({{"id", 7}, {"name", "Travel"}, {"code", " TRV "}, {"description", "Trips"}});
    return Column{.children = {Button{.label = "Add", .onPressed = [this] { open(std::nullopt); }},
                               Button{.label = "Edit", .onPressed = [this, travel] { open(travel); }}}};
  }

 private:
  void open(std::optional<ExpenseCategory> category) {
    CategoryOpenerLog* log = props();
    ui::spawnFor(*this,
                 showCategoryDialog(*this, std::move(category),
                                    [log](const ExpenseCategory& saved) { log->saved.push_back(saved); }),
                 [log](std::optional<ExpenseCategory> result) { log->result = std::move(result); });
  }
};

class CategoryDialogTest : public LoopbackScreenTest {
 protected:
  CategoryDialogTest() : LoopbackScreenTest({}) {
    server.get("/api/accounting/accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             json::array({{{"id", 61}, {"code", "6100"}, {"name", "Fuel costs"}, {"account_type", "expense"},
                           {"account_type_display", "Expense"}},
                          {{"id", 62}, {"code", "6200"}, {"name", "Closed costs"}, {"account_type", "expense"},
                           {"is_active", false}},
                          {{"id", 11}, {"code", "1100"}, {"name", "Cash"}, {"account_type", "asset"}}}));
    });
    const auto category = [this](const httplib::Request& req, httplib::Response& res, int status) {
      if (refuse_.load()) return answer(res, 400, {{"detail", "A category with this name exists."}});
      if (unavailable_.load()) return answer(res, 503, {{"detail", "Service unavailable"}});
      json sent = json::parse(req.body);
      sent["id"] = 7;
      answer(res, status, sent);
    };
    server.post("/api/expenses/categories/", [category](const httplib::Request& req, httplib::Response& res) {
      category(req, res, 201);
    });
    server.patch("/api/expenses/categories/7/", [category](const httplib::Request& req, httplib::Response& res) {
      category(req, res, 200);
    });
    startRouter({{.path = "/opener", .builder = [this](const router::RouteState&) -> ui::Node {
                    return ui::view<CategoryOpener>(&log_);
                  }}},
                "/opener");
  }

  // The dialog writes to this fixture's log and the handlers read its refusal flag.
  ~CategoryDialogTest() override { endScreen(); }

  void open(const char* mode, const char* title) {
    tester.tap(find::text(mode));
    ASSERT_TRUE(waitFor(find::text(title)));
  }
  void save() {
    tester.tap(find::text("Save"));
    pumpFor(std::chrono::milliseconds(50));
  }
  void chooseAccount(const std::string& label) {
    tester.tap(find::text("Select"));
    ASSERT_TRUE(waitFor(find::text(label)));
    tester.tap(find::text(label));
    pumpFor(std::chrono::milliseconds(50));
  }
  std::vector<testsupport::RecordedRequest> categoryWrites() {
    std::vector<testsupport::RecordedRequest> writes;
    for (const auto& request : server.requests()) {
      if (request.path.rfind("/api/expenses/categories/", 0) == 0) writes.push_back(request);
    }
    return writes;
  }

  // Adds "Fuel" with the write failed once through `failing`: the dialog stays open with `shown` inside it, and
  // the save pressed again goes out under the first attempt's key.
  void aFailedAddKeepsTheDialogAndItsKey(std::atomic<bool>& failing, const std::string& shown) {
    failing = true;
    open("Add", "Add Category");
    ASSERT_TRUE(waitFor(find::text("Used when expenses in this category are posted to finance.")));
    tester.enterText(find::hint("Name"), "Fuel");
    chooseAccount("6100 - Fuel costs");
    save();
    // Said inside the dialog, above its buttons: the page's snack bars lie under it.
    ASSERT_TRUE(waitFor(find::text(shown).inside(find::key("category-error")))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text("Add Category")));
    EXPECT_TRUE(log_.saved.empty());

    failing = false;
    save();
    ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
    const auto writes = categoryWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_FALSE(writes[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(writes[0].header("X-Idempotency-Key"), writes[1].header("X-Idempotency-Key"));
  }

  CategoryOpenerLog log_;
  std::atomic<bool> refuse_{false};
  std::atomic<bool> unavailable_{false};
};

TEST_F(CategoryDialogTest, AddingValidatesFirstThenSendsTheCategoryTiedToItsAccount) {
  open("Add", "Add Category");
  ASSERT_TRUE(waitFor(find::text("Used when expenses in this category are posted to finance.")));
  save();
  EXPECT_TRUE(tester.exists(find::text("Category name is required")));
  EXPECT_TRUE(tester.exists(find::text("Select an expense account")));
  tester.enterText(find::hint("Name"), "   ");
  save();
  EXPECT_TRUE(tester.exists(find::text("Category name is required")));
  EXPECT_TRUE(categoryWrites().empty());

  // Only the active expense accounts are offered.
  tester.tap(find::text("Select"));
  ASSERT_TRUE(waitFor(find::text("6100 - Fuel costs")));
  EXPECT_FALSE(tester.exists(find::text("6200 - Closed costs")));
  EXPECT_FALSE(tester.exists(find::text("1100 - Cash")));
  tester.tap(find::text("6100 - Fuel costs"));
  pumpFor(std::chrono::milliseconds(50));

  tester.enterText(find::hint("Name"), "  Fuel ");
  const std::size_t accountReads = server.requestsTo("/api/accounting/accounts/").size();
  save();
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  const auto writes = categoryWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].method, "POST");
  EXPECT_EQ(json::parse(writes[0].body),
            (json{{"name", "Fuel"}, {"code", ""}, {"description", ""}, {"account", 61}, {"is_active", true}}));
  EXPECT_FALSE(writes[0].header("X-Idempotency-Key").empty());
  ASSERT_EQ(log_.saved.size(), 1u);
  EXPECT_EQ(log_.saved[0].account, 61);
  ASSERT_TRUE(*log_.result);
  EXPECT_EQ((*log_.result)->name, "Fuel");
  EXPECT_FALSE(tester.exists(find::text("Add Category")));

  // The ledger accounts were invalidated: the next reader loads them again.
  auto reload = providers().read(accountingAccountsProvider.future());
  ASSERT_TRUE(pumpUntil([&] { return reload.ready(); }));
  EXPECT_EQ(server.requestsTo("/api/accounting/accounts/").size(), accountReads + 1);
}

TEST_F(CategoryDialogTest, AnEditWithoutAccountSendsItsStoredCodeAndNeverIsActive) {
  open("Edit", "Edit Category");
  ASSERT_TRUE(waitFor(find::text("Used when expenses in this category are posted to finance.")));
  save();
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  const auto writes = categoryWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].method, "PATCH");
  EXPECT_EQ(json::parse(writes[0].body),
            (json{{"name", "Travel"}, {"code", "TRV"}, {"description", "Trips"}, {"account", nullptr}}));
}

TEST_F(CategoryDialogTest, ARefusalKeepsTheDialogAndItsKey) {
  aFailedAddKeepsTheDialogAndItsKey(refuse_, "A category with this name exists.");
}

// A server failure may have stored the category: the dialog says so rather than the server's own text.
TEST_F(CategoryDialogTest, AServerFailureSaysItMayHaveBeenRecordedAndKeepsTheDialogAndItsKey) {
  aFailedAddKeepsTheDialogAndItsKey(unavailable_, "It may have been recorded - check the list before trying again");
}

}  // namespace
