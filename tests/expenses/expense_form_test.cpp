// The expense form sheet on the headless tester against the loopback server: its checks before any
// request, the choices it loads and preselects, the budget check it asks, the body of a farm's new
// expense, a receipt upload that fails after the create and succeeds on the next press without a second
// expense, and an edit whose stored date did not read.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/expenses/expense_form.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Filled by the opener's callbacks and read by the tests. The result has no value while the sheet
// is open, which tells a sheet still waiting from one that closed with false.
struct ExpenseFormTestOpenerLog {
  std::optional<bool> result;
  int savedCalls = 0;
};

// The date cannot be read on purpose, so an edit has to ask for one. There is an entered_amount of
// 116.00 but no tax rate, so the form starts from 116.00 and saves it whole as the net.
const json kStored = {{"id", 31},
                      {"expense_number", "EXP-0031"},
                      {"category", 5},
                      {"expense_date", "sometime"},
                      {"description", "Diesel"},
                      {"amount", 100},
                      {"tax_amount", 16},
                      {"account", 61},
                      {"paid_from_account", 11},
                      {"status", "approved"},
                      {"custom_fields", {{"entered_amount", "116.00"}, {"import_batch", "b-1"}, {"season", "A"}}}};

// Opens the sheet in the three ways under test. The log comes in as the view's property, a plain
// pointer, and must outlive the view and any sheet opened from it.
class ExpenseFormTestOpener final : public ui::StatefulViewOf<ExpenseFormTestOpenerLog*> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    return Column{.children = {Button{.label = "Farm cost", .onPressed = [this] { farm(); }},
                               Button{.label = "Edit stored", .onPressed = [this] { edit(); }},
                               Button{.label = "Correct stored", .onPressed = [this] { correct(); }}}};
  }

 private:
  void farm() {
    ExpenseFormTestOpenerLog* log = props();
    // The callback captures the log pointer and not the view, so reporting the result does not
    // depend on the opener's own state. Farm 12 is one the loaded list does not contain.
    ui::spawnFor(*this, showExpenseFormSheet(*this, 12, "", json{{"field", "North"}}),
                 [log](bool saved) { log->result = saved; });
  }
  void edit() {
    ExpenseFormTestOpenerLog* log = props();
    _ExpenseForm form{.expense = Expense::fromJson(kStored), .onSaved = [log] { ++log->savedCalls; }};
    ui::spawnFor(*this, openExpenseFormSheet(*this, std::move(form)), [log](bool saved) { log->result = saved; });
  }
  void correct() {
    ExpenseFormTestOpenerLog* log = props();
    // Works on a copy with a readable date, so that the correction can be saved without choosing
    // one, while the shared constant stays as the edit needs it.
    json stored = kStored;
    stored["expense_date"] = "2026-03-15";
    // The correction reason is what sets this form apart from the edit above. The tags are passed
    // so that the test can show they do not reach the saved body.
    _ExpenseForm form{.expense = Expense::fromJson(stored), .correctionReason = "Wrong amount",
                      .tags = json{{"field", "North"}}, .onSaved = [log] { ++log->savedCalls; }};
    ui::spawnFor(*this, openExpenseFormSheet(*this, std::move(form)), [log](bool saved) { log->result = saved; });
  }
};

class ExpenseFormTest : public LoopbackScreenTest {
 protected:
  // Sets up the server's answers, the receipt file, the file dialog and the transport before the
  // router shows the opener, so whatever the sheet asks for is in place when it opens.
  ExpenseFormTest() : LoopbackScreenTest({}) {
    server.get("/api/expenses/categories/active/", [this](const httplib::Request&, httplib::Response& res) {
      waitWhileHeld();
      // The first category has an expense account that the form can fill in, and the second has
      // none.
      answer(res, 200,
             json::array({{{"id", 5}, {"name", "Fuel"}, {"code", "FUEL"}, {"account", 61}},
                          {{"id", 6}, {"name", "Sundries"}, {"code", "SUN"}}}));
    });
    server.get("/api/accounting/accounts/", [this](const httplib::Request&, httplib::Response& res) {
      waitWhileHeld();
      // The second payment account is inactive, which leaves exactly one to choose from and lets
      // the tests expect it preselected.
      answer(res, 200,
             json::array({{{"id", 61}, {"code", "6100"}, {"name", "Fuel costs"}, {"account_type", "expense"}},
                          {{"id", 11}, {"code", "1100"}, {"name", "Airtel Money"}, {"account_type", "asset"},
                           {"is_bank_account", true}},
                          {{"id", 12}, {"code", "1200"}, {"name", "Old till"}, {"account_type", "asset"},
                           {"is_cash_account", true}, {"is_active", false}}}));
    });
    server.get("/api/tenant-config/tax-rates/active/", [this](const httplib::Request&, httplib::Response& res) {
      waitWhileHeld();
      answer(res, 200,
             json::array({{{"id", 4}, {"name", "Standard"}, {"code", "VAT"}, {"rate", 16}, {"is_inclusive", true},
                           {"is_active", true}}}));
    });
    server.get("/api/purchases/suppliers/", [this](const httplib::Request&, httplib::Response& res) {
      waitWhileHeld();
      answer(res, 200, json::array({{{"id", 9}, {"name", "Puma Energy"}, {"supplier_code", "S-9"}}}));
    });
    server.get("/api/accounting/budget-check/", [](const httplib::Request&, httplib::Response& res) {
      // The answer is the same for any amount: 50 over a budget that blocks. The test reads what
      // was asked from the recorded request, not from this reply.
      answer(res, 200,
             {{"budgeted", true}, {"plan_name", "FY26"}, {"control", "block"}, {"account_name", "Fuel costs"},
              {"available", 50}, {"after", -50}, {"over", true}});
    });
    server.post("/api/expenses/expenses/", [](const httplib::Request& req, httplib::Response& res) {
      // Sends the posted body back with an id added, as a create would. The id 77 is the one in
      // the receipt path below, so an upload reaches its handler only if the form uses the id from
      // this answer.
      json saved = json::parse(req.body);
      saved["id"] = 77;
      saved["expense_number"] = "EXP-0077";
      answer(res, 201, saved);
    });
    server.patch("/api/expenses/expenses/31/", [](const httplib::Request& req, httplib::Response& res) {
      json saved = json::parse(req.body);
      saved["id"] = 31;
      answer(res, 200, saved);
    });
    server.post("/api/expenses/expenses/77/receipt/", [this](const httplib::Request&, httplib::Response& res) {
      // The exchange reads the flag and clears it in one step, so the first upload is refused and
      // later ones are accepted.
      if (refuseUpload_.exchange(false)) return answer(res, 500, {{"detail", "Storage is full."}});
      answer(res, 200, {{"id", 77}, {"receipt_url", "/media/r.jpg"}});
    });
    receipt_ = folder.path() / "till-slip.jpg";
    std::ofstream(receipt_) << "jpeg bytes";
    // Stands in for the native file dialog: a tap on the receipt field gets the path of the file
    // written above, with no window to operate.
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector",
        [this](const std::string&, const json&) -> async::Task<json> { co_return receipt_.string(); });
    // Writes go through a line that can lose an answer; reads pass.
    losing_ = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing_);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 2400});  // the whole form in view
    // The address of log_ is handed to the view, so the log must live as long as the screen.
    startRouter({{.path = "/opener", .builder = [this](const router::RouteState&) -> ui::Node {
                    return ui::view<ExpenseFormTestOpener>(&log_);
                  }}},
                "/opener");
  }
  // The screen is ended here, in the body of the destructor, while log_ and the other members that
  // its views and handlers point to still exist.
  ~ExpenseFormTest() override { endScreen(); }

  void open(const char* button, const char* title) {
    tester.tap(find::text(button));
    ASSERT_TRUE(waitFor(find::text(title)));
    // The tax picker carries this key once its rates have loaded. The other pickers load on their
    // own, so a test that needs an account waits for that text as well.
    ASSERT_TRUE(waitFor(find::key("expense-tax-rate")));
  }
  // Runs on the server's side and blocks the reply, not the test, which keeps drawing frames
  // meanwhile. The flag is atomic because the two sides use it from different threads.
  void waitWhileHeld() {
    while (holdChoices_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void choose(const ui::Key& field, const std::string& option) {
    tester.tap(find::key(field).first());
    ASSERT_TRUE(waitFor(find::text(option))) << option;
    // Takes the last match because the same text can stand in the page as well as in the open list
    // of options.
    tester.tap(find::text(option).last());
    // Gives the list time to close and the form time to take the choice, so the next tap does not
    // land on the list.
    pumpFor(std::chrono::milliseconds(50));
  }
  // Presses the button and draws for a moment, which is enough for the form's own messages. A
  // request may still be under way afterwards, so callers wait for its effect themselves.
  void save() {
    tester.tap(find::key("expense-save").first());
    pumpFor(std::chrono::milliseconds(100));
  }
  std::vector<testsupport::RecordedRequest> writesTo(const std::string& path, const std::string& method) {
    std::vector<testsupport::RecordedRequest> writes;
    // Reads and creates share the path of the expense list, so the requests are told apart by
    // their method.
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) writes.push_back(request);
    }
    return writes;
  }

  ExpenseFormTestOpenerLog log_;
  std::shared_ptr<testsupport::LosingTransport> losing_;
  // Starts as true, so in every test the first receipt upload is refused unless the test clears
  // it.
  std::atomic<bool> refuseUpload_{true};
  std::atomic<bool> holdChoices_{false};
  std::filesystem::path receipt_;
};

// Follows one farm cost from the empty form to the closed sheet. The upload is made to fail once
// after the create has succeeded, to show that the second press picks up at the receipt.
TEST_F(ExpenseFormTest, AFarmCostIsCheckedThenCreatedOnceAndOnlyItsReceiptIsSentAgain) {
  open("Farm cost", "New Expense");
  // The one active payment account is preselected; the farm the list lacks is offered by its id.
  ASSERT_TRUE(waitFor(find::text("1100 - Airtel Money")));
  EXPECT_TRUE(tester.exists(find::text("Farm #12")));
  EXPECT_TRUE(tester.exists(find::text("Paid already")));

  save();
  EXPECT_TRUE(tester.exists(find::text("Select a category")));
  EXPECT_TRUE(tester.exists(find::text("Required")));
  EXPECT_TRUE(tester.exists(find::text("Enter an amount greater than zero")));
  // The failed checks must stop the save before anything is sent.
  EXPECT_TRUE(writesTo("/api/expenses/expenses/", "POST").empty());

  // The category brings its expense account; a comma reads only before groups of three digits, and the
  // budget check reads the amount, for the account alone, half a second after the last change.
  choose("expense-category-none", "Fuel");
  EXPECT_TRUE(tester.exists(find::text("6100 - Fuel costs")));
  tester.enterText(find::key("expense-amount").first(), "1,50");
  EXPECT_TRUE(tester.exists(find::text("Enter an amount greater than zero")));
  tester.enterText(find::key("expense-amount").first(), "1,500");
  EXPECT_FALSE(tester.exists(find::text("Enter an amount greater than zero")));
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo("/api/accounting/budget-check/").empty(); }));
  // Waits longer than the half second of the hint's delay after the first request, so that a
  // second one would have arrived. That makes the count of one below meaningful.
  pumpFor(std::chrono::milliseconds(600));
  auto checks = server.requestsTo("/api/accounting/budget-check/");
  ASSERT_EQ(checks.size(), 1u);
  // The typed "1,500" goes out as a plain number with two decimals and no separator.
  EXPECT_EQ(checks[0].params.find("amount")->second, "1500.00");
  EXPECT_EQ(checks[0].params.find("account")->second, "61");
  EXPECT_EQ(checks[0].params.count("category"), 0u);
  ASSERT_TRUE(waitFor(find::textContaining("It cannot be approved unless a budget approver overrides it.")));

  tester.enterText(find::key("expense-amount").first(), "116");
  tester.enterText(find::key("expense-description").first(), "  Diesel for the pump ");
  choose("expense-tax-rate", "VAT - Standard - 16.00%");
  EXPECT_TRUE(tester.exists(find::text("Tax included in amount")));
  // The net of the preview: 116 with 16 % inside is 100 net and 16 tax. The whole amount is shown
  // without decimals.
  EXPECT_TRUE(tester.exists(find::text("MK 100")));
  tester.tap(find::key("expense-receipt").first());
  ASSERT_TRUE(waitFor(find::text("till-slip.jpg")));

  save();
  // The message is the detail of the refused upload. The create before it was accepted, which is
  // why one create is expected although the save as a whole failed.
  ASSERT_TRUE(waitFor(find::text("Storage is full.")));
  auto creates = writesTo("/api/expenses/expenses/", "POST");
  ASSERT_EQ(creates.size(), 1u);
  const json body = json::parse(creates[0].body);
  EXPECT_EQ(body["amount"], "100.00");
  EXPECT_EQ(body["tax_amount"], "16.00");
  EXPECT_EQ(body["account"], 61);
  EXPECT_EQ(body["category"], 5);
  EXPECT_EQ(body["paid_from_account"], 11);
  // The account is flagged as a bank account, but its name marks it as mobile money, and the name
  // decides when there is no flag of its own for that.
  EXPECT_EQ(body["payment_method"], "mobile_money");
  EXPECT_EQ(body["description"], "Diesel for the pump");
  EXPECT_EQ(body["already_paid"], true);
  EXPECT_EQ(body["custom_fields"]["entered_amount"], "116.00");
  // The farm comes from the number given when the sheet was opened, not from the tags, which hold
  // just the field.
  EXPECT_EQ(body["custom_fields"]["farm_id"], 12);
  EXPECT_EQ(body["custom_fields"]["field"], "North");
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
  EXPECT_TRUE(tester.exists(find::text("New Expense")));  // the sheet stays with its inputs
  // No result yet means the sheet has not closed, so the user can press save again.
  EXPECT_FALSE(log_.result.has_value());

  // The second press must know that expense 77 exists already. It repeats the upload alone, which
  // leaves the count at one create and two uploads.
  save();
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  EXPECT_TRUE(*log_.result);
  EXPECT_EQ(writesTo("/api/expenses/expenses/", "POST").size(), 1u);
  const auto uploads = writesTo("/api/expenses/expenses/77/receipt/", "POST");
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_EQ(uploads[1].files.size(), 1u);
  // Checks the name of the form part and that the file's full content is sent again on the second
  // try.
  EXPECT_EQ(uploads[1].files[0].name, "receipt");
  EXPECT_EQ(uploads[1].files[0].content, "jpeg bytes");
  EXPECT_FALSE(tester.exists(find::text("New Expense")));
  EXPECT_TRUE(waitFor(find::text("Expense saved")));
}

// Enter in the last one-line field saves the sheet as its save button does; in the notes it is a new line.
TEST_F(ExpenseFormTest, EnterInTheLastOneLineFieldSavesTheExpense) {
  open("Farm cost", "New Expense");
  ASSERT_TRUE(waitFor(find::text("1100 - Airtel Money")));
  choose("expense-category-none", "Fuel");
  tester.enterText(find::key("expense-description").first(), "Diesel for the pump");
  tester.enterText(find::key("expense-amount").first(), "116");
  // The notes are filled in last so that they hold the focus when Enter is sent.
  tester.enterText(find::key("expense-notes").first(), "North field");
  tester.sendKey(ui::keys::enter);
  // A request started by mistake gets time to arrive before the check that there is none.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writesTo("/api/expenses/expenses/", "POST").empty()) << "Enter in the notes saved the expense";
  tester.enterText(find::key("expense-reference").first(), "SLIP-4");
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(pumpUntil([&] { return writesTo("/api/expenses/expenses/", "POST").size() == 1; }))
      << "Enter in the reference did not save";
  const json body = json::parse(writesTo("/api/expenses/expenses/", "POST")[0].body);
  EXPECT_EQ(body["description"], "Diesel for the pump");
  EXPECT_EQ(body["reference"], "SLIP-4");
}

// The pickers are in place, empty, while their choices load: filling them moves none of the fields.
TEST_F(ExpenseFormTest, TheFieldsStayPutWhileThePickersFill) {
  // Must be set before the sheet opens, or the first replies could get through before they are
  // held.
  holdChoices_ = true;
  tester.tap(find::text("Farm cost"));
  ASSERT_TRUE(waitFor(find::text("New Expense")));
  ASSERT_TRUE(waitFor(find::key("expense-tax-rate-loading")));
  EXPECT_TRUE(tester.exists(find::key("expense-category-loading")));
  EXPECT_TRUE(tester.exists(find::key("expense-paid-from-loading")));
  // The text is not a number and the amount field takes none of it, not even the leading digit, so
  // the field stays empty.
  tester.enterText(find::key("expense-amount").first(), "1CHB-2612");
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("expense-amount"))).textContent(), "");
  // Keeps the vertical place of fields spread down the form, to the save button at its end, so
  // that growth of any picker above them would show in at least one.
  std::vector<std::pair<std::string, double>> places;
  for (const char* key : {"expense-description", "expense-amount", "expense-reference", "expense-notes", "expense-save"}) {
    places.emplace_back(key, tester.rectOf(find::key(key).first()).y);
  }
  holdChoices_ = false;
  ASSERT_TRUE(waitFor(find::key("expense-tax-rate"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("expense-category-none")));
  ASSERT_TRUE(waitFor(find::text("1100 - Airtel Money")));
  // Lets the layout settle after the last picker has filled, so that a late shift is caught too.
  pumpFor(std::chrono::milliseconds(100));
  // The places are compared exactly: a shift of even a fraction of a pixel fails.
  for (const auto& [key, y] : places) EXPECT_EQ(tester.rectOf(find::key(key).first()).y, y) << key;
}

TEST_F(ExpenseFormTest, ACreateWhoseAnswerWasLostReloadsTheListAndIsSentAgainUnderItsKey) {
  // Added for this test because the form reads the list again after a lost answer. An empty list
  // is enough, as the test looks at the requests and not at the rows.
  server.get("/api/expenses/expenses/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json::array());
  });
  open("Farm cost", "New Expense");
  ASSERT_TRUE(waitFor(find::text("1100 - Airtel Money")));
  choose("expense-category-none", "Fuel");
  tester.enterText(find::key("expense-description").first(), "Diesel");
  tester.enterText(find::key("expense-amount").first(), "40");

  // One answer is lost on its way back. The server has received and recorded the create by then,
  // which is why the outcome is uncertain for the form.
  losing_->losesNext = 1;
  save();
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")));
  // The list was read again before the failure showed.
  EXPECT_EQ(server.requestsTo("/api/expenses/expenses/").back().method, "GET");
  EXPECT_TRUE(tester.exists(find::text("New Expense")));
  EXPECT_FALSE(log_.result.has_value());

  save();
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  // The create, the list read before the failure showed, the create again under the same key.
  const auto calls = server.requestsTo("/api/expenses/expenses/");
  // At least three, not exactly three, because the list may be read more often than that. The
  // checks below fix just the first two requests and the last.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front().method, "POST");
  EXPECT_EQ(calls[1].method, "GET");
  EXPECT_EQ(calls.back().method, "POST");
  const auto creates = writesTo("/api/expenses/expenses/", "POST");
  ASSERT_EQ(creates.size(), 2u);
  // The key has to stay the same over both presses, as it is what lets a server recognise the
  // second create as a repeat of the first.
  EXPECT_EQ(creates[0].header("X-Idempotency-Key"), creates[1].header("X-Idempotency-Key"));
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
}

TEST_F(ExpenseFormTest, AnEditWhoseDateDidNotReadAsksForOneAndSendsNoPaidFlag) {
  open("Edit stored", "Edit Expense");
  EXPECT_FALSE(tester.exists(find::text("Paid already")));
  // The field starts from the entered amount and not from the stored 100.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("expense-amount").first())).textContent(), "116.00");
  ASSERT_TRUE(tester.exists(find::text("Choose the date")));

  save();
  EXPECT_TRUE(tester.exists(find::text("Choose the expense date")));
  EXPECT_TRUE(writesTo("/api/expenses/expenses/31/", "PATCH").empty());

  tester.tap(find::key("expense-date").first());
  ASSERT_TRUE(waitFor(find::text("Expense date")));
  // Picks a day in whichever month the calendar opens on, which follows the current date.
  tester.tap(find::text("15"));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(tester.exists(find::text("Choose the expense date")));
  save();
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  EXPECT_EQ(log_.savedCalls, 1);
  const auto edits = writesTo("/api/expenses/expenses/31/", "PATCH");
  ASSERT_EQ(edits.size(), 1u);
  const json body = json::parse(edits[0].body);
  // For that reason only the day is compared: the characters from position 8 of a date such as
  // 2026-03-15 are "15".
  EXPECT_EQ(body["expense_date"].get<std::string>().substr(8), "15");
  EXPECT_FALSE(body.contains("already_paid"));
  // No rate is chosen, so nothing is split off and the full 116.00 goes out as the amount, though
  // 100 was stored.
  EXPECT_EQ(body["amount"], "116.00");
  // The import marker and the old entered_amount are dropped, and the entry the form does not know
  // is kept.
  EXPECT_EQ(body["custom_fields"], (json{{"season", "A"}}));
}

TEST_F(ExpenseFormTest, ACorrectionOfAnUnpaidBillIsANewExpenseNamingTheOneItReplaces) {
  open("Correct stored", "Correct EXP-0031");
  ASSERT_TRUE(waitFor(find::text("Pay from")));  // an approved bill not marked to pay: "Paid already" off
  EXPECT_TRUE(tester.exists(find::text("A bill to pay later: it waits at Approved until marked paid.")));
  save();
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  // The stored expense itself is not changed from here: the correction goes out as a create that
  // refers to it.
  EXPECT_TRUE(writesTo("/api/expenses/expenses/31/", "PATCH").empty());
  const auto creates = writesTo("/api/expenses/expenses/", "POST");
  ASSERT_EQ(creates.size(), 1u);
  const json body = json::parse(creates[0].body);
  EXPECT_EQ(body["replaces_expense"], 31);
  EXPECT_EQ(body["correction_reason"], "Wrong amount");
  EXPECT_EQ(body["already_paid"], false);
  EXPECT_EQ(body["expense_date"], "2026-03-15");
  EXPECT_EQ(body["custom_fields"], (json{{"season", "A"}}));  // no import markers, no tags
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
}

}  // namespace
