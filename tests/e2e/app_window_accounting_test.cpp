// The general ledger and the owner tax, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

using namespace app_window;

// The signed-in member's rights with those the general ledger's pages ask for.
std::vector<std::string> ledgerRights() {
  // The list is copied before it is added to, so the rights the other cases start from stay as
  // they are.
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_account", "view_accounting", "view_journalentry"}) rights.push_back(right);
  return rights;
}

// The ledger at "/accounting" in a wide window, on its tab `tab`.
void openLedgerTab(AppWindow& app, const std::string& tab) {
  // A failed ASSERT leaves this helper and not the test that called it. Callers therefore wrap the
  // call in ASSERT_NO_FATAL_FAILURE, or they would go on clicking in a ledger that never opened.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/accounting");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("General Ledger"); }));
  // The name is looked up inside the tab strip, since the page below can hold the same words. The
  // tab is brought into view before the click because the strip can be scrolled.
  const auto tabButton = find::text(tab).inside(find::key("accounting-tabs")).first();
  app.reveal(tabButton);
  app.click(tabButton);
}

// The option `option` of the drop-down keyed `field`, chosen by pointer.
void chooseOption(AppWindow& app, const std::string& field, const std::string& option) {
  // The option is waited for because the list opens after the click. The last match is taken, as
  // the same text can also stand earlier in the tree, for instance in a field that already shows
  // that choice.
  app.click(find::key(field).first());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(option); }, 5s)) << option;
  app.click(find::text(option).last());
  app.settle();
}

// Over a ledger of Cash at bank (1000) and Sales (4000) with no journals yet, the journal sheet opened from the
// Journals tab with a cash sale of 1250.50 typed into it: memo "Cash sales 2 Jan", debit 1000, credit 4000.
void typeACashSale(AppWindow& app, AccountServer& server) {
  // Wraps rows in the server's paged shape. The null `next` tells the reader that there is no
  // further page, so one request brings the whole list.
  const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
  // The answers are in place before the tab is opened, so its first read finds them. The ids 1 and
  // 3 matter later: a posted entry names its accounts by them and not by the codes 1000 and 4000.
  server.answer("/api/accounting/accounts/",
                list({{{"id", 1}, {"code", "1000"}, {"name", "Cash at bank"}, {"account_type", "asset"}, {"normal_balance", "debit"},
                       {"is_active", true}, {"balance", 650000}},
                      {{"id", 3}, {"code", "4000"}, {"name", "Sales"}, {"account_type", "income"}, {"normal_balance", "credit"},
                       {"is_active", true}, {"balance", 500000}}}));
  server.answer("/api/accounting/journal-entries/", list(json::array()));
  // This and the two choices below pass a fatal failure on, so that no caller goes on with a sheet
  // half filled in.
  ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Journals"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("accounting-fab")); }, 10s));
  app.click(find::key("accounting-fab"));
  // The title alone is not enough: waiting for the switch's label too means the sheet's form is
  // drawn before anything is typed into it.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Journal Entry") && app.shows("Post immediately"); }, 10s))
      << "the journal sheet never opened";
  typeInto(app, "journal-memo", "Cash sales 2 Jan");
  typeInto(app, "journal-amount", "1250.50");
  // The accounts are offered as code and name joined by " - ", so these strings have to follow the
  // two accounts served above.
  ASSERT_NO_FATAL_FAILURE(chooseOption(app, "journal-debit", "1000 - Cash at bank"));
  ASSERT_NO_FATAL_FAILURE(chooseOption(app, "journal-credit", "4000 - Sales"));
}

// The cash sale `typeACashSale` typed, whose answer `loseACreate` loses, sent by `press`: posted as JE-0012;
// the sheet keeps its memo and amount and goes once answered.
LostCreate lostCashSale(AppWindow& app, const std::string& stage, std::function<void()> press) {
  // The functions in here hold `app` by reference, so the description must be used while that
  // window lives. The path sent to and the path read again are the same; the method, POST or GET,
  // tells the two apart.
  return {.stage = stage,
          .path = "/api/accounting/journal-entries/",
          .answer = {201, {{"id", 12}, {"entry_number", "JE-0012"}, {"memo", "Cash sales 2 Jan"}, {"status", "posted"}}},
          .reloaded = "/api/accounting/journal-entries/",
          .press = std::move(press),
          .entries = [&app] { return keyedFieldText(app, "journal-memo") + "|" + keyedFieldText(app, "journal-amount"); },
          .mayHaveBeenRecorded = "may have been recorded",
          .edit = {},
          .closed = [&app] { return !app.shows("New Journal Entry"); },
          .saysItInView = true};
}

// The opening balances of period 1 ("FY2026"), opened from its menu on the Periods tab shown.
void openOpeningBalances(AppWindow& app) {
  // The number at the end of the key is the period's id. A caller has to serve a period with id 1
  // that is named FY2026, or the waits here run out.
  app.waitUntil([&] { return app.shows(find::key("accounting-period-menu-1")); }, "the period to be listed");
  app.click(find::key("accounting-period-menu-1"));
  app.waitUntil([&] { return app.shows("Opening balances"); }, "the period's menu");
  // The words also become the dialog's title, and the last match is the one clicked, here the
  // menu's entry.
  app.click(find::text("Opening balances").last());
  // The account field is waited for along with the title, since callers choose an account as their
  // next step.
  app.waitUntil([&] { return app.shows("Opening balances - FY2026") && app.shows(find::key("opening-account")); },
                "the opening balances to open");
}

// A server with no budget plans yet and the draft "Budget 2027" (id 7, twelve months, no lines) to open:
// the plan, for the create to answer with.
json servesAnEmptyDraftPlan(AccountServer& server) {
  // The months are the first days from 2027-01-01 to 2027-12-01. The padding to two digits keeps
  // single-digit months in the form of a date.
  json months = json::array();
  for (int m = 1; m <= 12; ++m) months.push_back(fmt::format("2027-{:02}-01", m));
  const json plan{{"id", 7}, {"name", "Budget 2027"}, {"start_date", "2027-01-01"}, {"end_date", "2027-12-31"},
                  {"status", "draft"}, {"status_label", "Draft"}, {"version", 1}, {"control", "warn"}, {"months", months},
                  {"lines", json::array()}, {"events", json::array()}};
  // The list is fixed as empty and stays so after a create. A new plan can thus come on screen
  // through the create's answer or the read of plan 7, not through the list.
  server.answer("/api/accounting/budget-plans/", json{{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.answer("/api/accounting/budget-plans/7/", plan);
  return plan;
}

// An empty folder `name` for a case's files, under the tests' own.
fs::path freshFolder(const std::string& name) {
  // Removing a folder that is not there is no error, so the first run works like later ones, which
  // clear what the run before left behind. `name` must not be empty: the path would then be the
  // tests' own folder, removed with everything in it.
  const fs::path folder = testDir() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// `file` with `bytes` written into it.
fs::path written(const fs::path& file, const std::string& bytes) {
  // Handing the path back lets a file be written and named in one const declaration.
  writeFile(file, bytes);
  return file;
}

// `file` chosen in the open dialog that a click on `opener` brings up.
template <typename Finder>
void chooseFile(AppWindow& app, const fs::path& file, const Finder& opener) {
  // The acceptor is made before the click, so that it is there when the dialog comes up, and it
  // stays in scope until it has answered. Made after the click, it could come too late.
  OpenDialogAcceptor acceptor(file);
  app.click(opener);
  app.waitUntil([&] { return acceptor.answered(); }, "the file to be chosen");
}

// The sales operations desk in a real window: its tabs by pointer and by keyboard, light and dark, at
// 1280x720 and a compact width, its kept pages offline, and back to the page it was opened from.
// The general ledger at "/accounting" against the loopback server: every tab over a small set of books,
// charts below zero and a negative journal line, light and dark, compact, by keyboard, and a journal's
// detail closed with Escape.
TEST_F(AppWindowTest, TheGeneralLedgerInARealWindow) {
  // The session is stored beforehand, so the case starts signed in. The answers for the tabs are
  // set first and the ledger is opened after them, so no tab meets a path without data.
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    server.answer("/api/accounting/journal-entries/dashboard/",
                  {{"total_entries", 42}, {"draft_entries", 3}, {"posted_entries", 38}, {"reversed_entries", 1},
                   {"posted_debit_total", 1850000}, {"posted_credit_total", 1850000}, {"accounts", 27}, {"bank_accounts", 2},
                   {"open_periods", 1}});
    // Seven expenses with amounts falling from 90000 to 30000. Seven are more than the overview
    // names one by one, which is what the "Other (2)" further down depends on.
    json expenses = json::array();
    for (int i = 0; i < 7; ++i) expenses.push_back({{"code", std::to_string(6100 + i)}, {"name", "Expense " + std::to_string(i + 1)}, {"amount", 90000 - 10000 * i}});
    // The loss is deliberate: 500000 of income less 800000 of expenses is -300000, which is -60
    // percent of the income, while the expenses are 160 percent of it. The bars and the
    // percentages thus have to cope with a value below zero and one above a hundred.
    server.answer("/api/accounting/reports/profit-loss/",
                  {{"period", {{"start_date", isoDay(20)}, {"end_date", isoDay(0)}}},
                   {"summary", {{"sales_revenue", 500000}, {"other_income", 0}, {"total_income", 500000}, {"cost_of_goods_sold", 0},
                                {"gross_profit", 500000}, {"operating_expenses", 800000}, {"total_expenses", 800000},
                                {"net_profit", -300000}, {"gross_margin_percent", 100}, {"net_margin_percent", -60},
                                {"expense_to_income_percent", 160}}},
                   {"income", {{{"code", "4000"}, {"name", "Sales"}, {"amount", 500000}}}},
                   {"cost_of_goods_sold", json::array()},
                   {"operating_expenses", expenses}});
    json months = json::array();
    // The expenses grow faster than the income and pass it in March: February has 380000 against
    // 370000, March 420000 against 430000. The zero in front of the month's number is fixed text,
    // so this works up to the ninth month.
    for (int m = 1; m <= 6; ++m) {
      months.push_back({{"month", "2025-0" + std::to_string(m) + "-01"}, {"income", 300000 + 40000 * m}, {"expenses", 250000 + 60000 * m}});
    }
    server.answer("/api/accounting/reports/monthly-trend/", {{"months", months}});
    json series = json::array();
    // Twenty-one points, the oldest first. Days divisible by three fall below the start and the
    // others rise above it: day 19 gives 150000 + 1 * 9000 = 159000, day 18 gives 150000 - 2 *
    // 4000 = 142000. The line zigzags more widely towards today.
    for (int d = 20; d >= 0; --d) series.push_back({{"date", isoDay(d)}, {"balance", 150000 + (20 - d) * (d % 3 == 0 ? -4000 : 9000)}});
    server.answer("/api/accounting/reports/cash-position/",
                  {{"summary", {{"opening_balance", 150000}, {"closing_balance", 250000}}}, {"series", series}});
    // The two sides agree: assets of 650000 + 250000 = 900000 equal liabilities of 350000 and
    // equity of 550000. That equity is the owner's 850000 less the running loss of 300000, so a
    // negative part is drawn here too.
    server.answer("/api/accounting/reports/balance-sheet/",
                  {{"summary", {{"total_assets", 900000}, {"total_liabilities", 350000}, {"total_equity", 550000},
                                {"current_earnings", -300000}, {"is_balanced", true}}},
                   {"assets", {{{"code", "1000"}, {"name", "Cash at bank"}, {"amount", 650000}}, {{"code", "1200"}, {"name", "Stock"}, {"amount", 250000}}}},
                   {"liabilities", {{{"code", "2000"}, {"name", "Suppliers"}, {"amount", 350000}}}},
                   {"equity", {{{"code", "3000"}, {"name", "Owner capital"}, {"amount", 850000}}}}});
    // The three sections add up to the net change: 300000 - 200000 + 0 = 100000, which takes the
    // opening 150000 to 250000. The financing section has no rows, so an empty section is drawn as
    // well.
    server.answer("/api/accounting/reports/cash-flow/",
                  {{"opening_balance", 150000},
                   {"operating", {{"rows", {{{"label", "Sales received"}, {"amount", 480000}}, {{"label", "Suppliers paid"}, {"amount", -180000}}}}, {"total", 300000}}},
                   {"investing", {{"rows", {{{"label", "Delivery van"}, {"amount", -200000}}}}, {"total", -200000}}},
                   {"financing", {{"rows", json::array()}, {"total", 0}}},
                   {"net_change", 100000}, {"closing_balance", 250000}});
    // The second party has no id and no overdue amount, so the page has to manage with fields left
    // out. The totals are the sums of the two rows: 102000 owed, 52000 of it current.
    const json aging{{"rows", {{{"party", "Banda Stores"}, {"party_id", 4}, {"total", 90000}, {"current", 40000}, {"days_1_30", 50000}},
                               {{"party", "Walk-in"}, {"total", 12000}, {"current", 12000}}}},
                     {"totals", {{"total", 102000}, {"current", 52000}, {"days_1_30", 50000}}}};
    server.answer("/api/accounting/reports/receivables-aging/", aging);
    server.answer("/api/accounting/reports/payables-aging/", {{"rows", json::array()}, {"totals", json::object()}});
    // The credits are 1250 more than the debits, so the Accounts tab has an imbalance to report.
    // The loop over the tabs waits for that very message.
    server.answer("/api/accounting/reports/trial-balance/",
                  {{"summary", {{"total_debit", 1850000}, {"total_credit", 1851250}, {"difference", -1250}, {"is_balanced", false}}}});
    server.answer("/api/accounting/accounts/",
                  list({{{"id", 1}, {"code", "1000"}, {"name", "Cash at bank"}, {"account_type", "asset"}, {"normal_balance", "debit"},
                         {"is_system", true}, {"balance", 650000}},
                        {{"id", 2}, {"code", "6100"}, {"name", "Rent"}, {"account_type", "expense"}, {"normal_balance", "debit"},
                         {"is_active", false}, {"balance", 90000}}}));
    server.answer("/api/accounting/periods/",
                  list({{{"id", 1}, {"name", "FY2025"}, {"starts_on", "2025-01-01"}, {"ends_on", "2025-12-31"}, {"status", "open"},
                         {"status_display", "Open"}},
                        {{"id", 2}, {"name", "FY2024"}, {"starts_on", "2024-01-01"}, {"ends_on", "2024-12-31"}, {"status", "closed"},
                         {"status_display", "Closed"}}}));
    // The first entry carries negative amounts on its lines, which the detail has to show with
    // their sign. The second leaves out its memo, date, period and lines, to show that a sparse
    // row still lists.
    server.answer("/api/accounting/journal-entries/",
                  list({{{"id", 9}, {"entry_number", "JE-0009"}, {"entry_date", isoDay(2)}, {"memo", "Refund correction"},
                         {"status", "posted"}, {"status_display", "Posted"}, {"period_name", "FY2025"}, {"debit_total", 40000},
                         {"credit_total", 40000},
                         {"lines", {{{"id", 1}, {"account_code", "4000"}, {"account_name", "Sales"}, {"debit", -40000}, {"credit", 0}},
                                    {{"id", 2}, {"account_code", "1000"}, {"account_name", "Cash at bank"}, {"debit", 0}, {"credit", -40000}}}}},
                        {{"id", 8}, {"entry_number", "JE-0008"}, {"status", "draft"}, {"debit_total", 1500}}}));
    // One failed posting, no more, so that the overview's warning is checked in its singular form.
    server.answer("/api/accounting/posting-failures/",
                  list({{{"id", 1}, {"action", "sale"}, {"description", "Sale S-1"}, {"error", "No period"}}}));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    // The page the ledger was opened from is kept, because the case leaves the ledger for it
    // twice: once with a search still waiting, once at the end.
    const std::string before = router->location();
    router->go("/accounting");
    // The parts of the overview come from separate requests and can arrive in any order, so one
    // text of several parts is waited for before anything is checked or drawn.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("General Ledger") && app.shows("Journal Entries") && app.shows("Where the income went"); }))
        << "the overview never showed";
    EXPECT_TRUE(app.shows("1 transaction did not reach your accounts, so your reports may be off."));
    // Seven expenses are served and two are expected in the gathered line, which leaves five with
    // a line of their own. Another number of expenses above changes this label.
    EXPECT_TRUE(app.shows("Other (2)"));
    // The 160 comes from the served summary, 800000 of expenses over 500000 of income, and must
    // not be capped at a hundred.
    EXPECT_TRUE(app.shows("160%"));
    app.screenshot("ledger_overview_1280");

    // Scrolls the page (or the tab strip) to what is clicked or looked at next.
    const auto reveal = [&](const ui::testing::Finder& finder) {
      // The check comes before front(), which must not be called on an empty list. Its failure
      // leaves this lambda alone, not the case, and the description tells which target was
      // missing.
      ASSERT_FALSE(app.all(finder).empty()) << finder.description();
      ui::ensureVisible(*app.all(finder).front());
      app.settle();
    };
    reveal(find::key("accounting-chart-income"));
    app.screenshot("ledger_overview_charts");
    reveal(find::key("accounting-lines-expenses"));
    app.screenshot("ledger_overview_lines");
    reveal(find::key("accounting-header"));

    // The two lists are read by the same index: tab i is opened and then text i is waited for. A
    // tab added to one needs its text in the other and a higher loop bound.
    const char* tabs[] = {"Profit & Loss", "Balance Sheet", "Reports", "Budgets", "Journals", "Accounts", "Periods", "Banking"};
    const char* waitFor[] = {"Income statement", "Where the money sits", "Where the cash went", "Plan against actual",
                             "JE-0009", "Trial balance is out by ", "FY2024", "Bank & mobile money"};
    for (int i = 0; i < 8; ++i) {
      reveal(find::text(tabs[i]).inside(find::key("accounting-tabs")).first());
      app.click(find::text(tabs[i]).inside(find::key("accounting-tabs")).first());
      // Part of a text is enough here because some of these are followed by a figure, such as
      // "Trial balance is out by " with its amount.
      EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(waitFor[i])); }, 10s)) << tabs[i];
      app.screenshot(std::string("ledger_tab_") + std::to_string(i + 1));
      if (i == 1) {
        reveal(find::key("accounting-section-equity"));
        app.screenshot("ledger_balance_sections");
      } else if (i == 2) {
        reveal(find::key("accounting-flow-operating"));
        app.screenshot("ledger_cash_flow_chart");
      }
      // Back to the top after each tab, since the two branches above scroll down to a section.
      reveal(find::key("accounting-header"));
    }
    // The loop ended on Banking, so Reports is opened a second time, now to switch it to the
    // receivables.
    reveal(find::text("Reports").inside(find::key("accounting-tabs")).first());
    app.click(find::text("Reports").inside(find::key("accounting-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Receivables"); }, 10s));
    app.click(find::text("Receivables").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Banda Stores"); }, 10s)) << "the receivables never showed";
    app.screenshot("ledger_receivables");

    // A journal's detail shows its negative line with its sign, and Escape closes it.
    reveal(find::text("Journals").inside(find::key("accounting-tabs")).first());
    app.click(find::text("Journals").inside(find::key("accounting-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("JE-0009"); }, 10s));
    app.click(find::text("JE-0009").first());
    // The account's label stands for the detail being open: the list's row has the entry's number
    // and memo, while the lines with their accounts belong to the detail.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("4000 - Sales"); }, 10s)) << "the journal detail never opened";
    // The line was served with a debit of -40000, and the sign is expected in front of the
    // currency.
    EXPECT_TRUE(app.shows("-MK 40,000.00")) << "the negative journal line is not shown with its sign";
    app.screenshot("ledger_journal_detail");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("4000 - Sales"); }, 5s)) << "Escape left the detail open";

    // The floating "Journal" opens the entry sheet with its accounts; Escape closes it and nothing is sent.
    app.click(find::key("accounting-fab"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Journal Entry") && app.shows("Post immediately"); }, 10s))
        << "the journal sheet never opened";
    app.screenshot("ledger_journal_sheet");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("New Journal Entry"); }, 5s)) << "Escape left the journal sheet open";
    // This looks at every request made to the journals so far, so it covers the detail as well as
    // the sheet: both may read, neither may write.
    for (const auto& request : server.requestsTo("/api/accounting/journal-entries/")) EXPECT_EQ(request.method, "GET");

    // A search goes out once typing pauses; one still waiting when the ledger is left never goes out.
    const auto searchesFor = [&](const std::string& text) {
      // The comparison gives 0 or 1 and is added to the count. The text has to match as a whole,
      // so a search for "JE-" or "JE-9X" does not count as one for "JE-9".
      std::size_t count = 0;
      for (const auto& request : server.requestsTo("/api/accounting/journal-entries/")) count += request.param("search") == text;
      return count;
    };
    typeInto(app, "accounting-journal-search", "JE-9");
    EXPECT_TRUE(app.spinUntil([&] { return searchesFor("JE-9") == 1; }, 10s)) << "the journal search never went out";
    app.screenshot("ledger_journal_search");
    // The field is clicked again to put the caret back in it. The letter is then typed with almost
    // no pause and the page is left at once, so that the search for "JE-9X" is still waiting when
    // the ledger goes.
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("accounting-journal-search")));
    app.type("X", 1ms);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("General Ledger"); }, 10s));
    // A search still waiting would go out once its delay passes: waits that long for it, and no longer.
    app.spinUntil([&] { return searchesFor("JE-9X") > 0; }, 800ms);
    EXPECT_EQ(searchesFor("JE-9X"), 0u) << "a search waiting when the ledger closed still went out";
    // The ledger was left on purpose for the check before this, so it has to be opened again for
    // the drawings that follow.
    router->go("/accounting");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("General Ledger"); }, 10s));

    reveal(find::text("Overview").inside(find::key("accounting-tabs")).first());
    app.click(find::text("Overview").inside(find::key("accounting-tabs")).first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Journal Entries"); }, 10s));
    // The argument is worked out before the picture is taken, so the window is already dark when
    // it is drawn, and what appearance returns ends the file's name.
    app.screenshot("ledger_overview_" + app.appearance(true));
    app.resize(640, 900);
    app.screenshot("ledger_overview_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    // Tab moves the focus and must do nothing else. Twenty-five presses walk through a good part
    // of the page, so a control that acted on mere focus would show up as a page left.
    for (int step = 0; step < 25; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("General Ledger")) << "tabbing through the ledger left it";
    app.screenshot("ledger_keyboard");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("General Ledger"); }, 10s)) << "leaving the ledger did not leave it";
  });
}

// The owner, grant and tax adjustments at "/accounting/owner-tax": the totals and entries, the record
// dialog closed with Escape, light and dark, compact, by keyboard, and the import opened with the server gone.
TEST_F(AppWindowTest, TheOwnerTaxAdjustmentsInARealWindow) {
  // The rights to add and change these entries are given on top of the view right, since the case
  // opens the dialog that records one.
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_accounting", "add_ownertaxentry", "change_ownertaxentry"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The entries are held by shared pointer and captured by the handler, so they live as long as
    // the route does. One is posted and one is void, and they are of different kinds, which the
    // filter check below relies on.
    auto entries = std::make_shared<json>(json::array(
        {{{"id", 1}, {"entry_number", "OT-1"}, {"kind", "owner_contribution"}, {"description", "Start-up money"},
          {"entry_date", "2026-01-03"}, {"amount", 250000}, {"party", "Director"}, {"money_account_name", "NBM current"},
          {"status", "posted"}},
         {{"id", 2}, {"entry_number", "OT-2"}, {"kind", "owner_drawing"}, {"description", "School fees"},
          {"entry_date", "2026-01-08"}, {"amount", 80000}, {"status", "void"}}}));
    server.route("GET", "/api/accounting/owner-tax-entries/", [entries](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"results", *entries}, {"next", nullptr}}};
    });
    server.answer("/api/accounting/accounts/",
                  json::array({{{"id", 1}, {"code", "1000"}, {"name", "Cash"}, {"account_type", "asset"}, {"is_cash_account", true}}}));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/accounting/owner-tax");
    // The title could show before the entries are read, so the description of the first entry is
    // waited for as well.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Owner, Grants & Tax Adjustments") && app.shows("Start-up money"); }, 10s))
        << "the page never showed";
    EXPECT_FALSE(app.shows("Nothing recorded yet."));
    app.screenshot("owner_tax_1280");

    app.click(find::key("owner-tax-record").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record finance adjustment"); }, 5s)) << "the dialog never opened";
    // Nothing has been typed yet, so the hint about the amount is there from the moment the dialog
    // opens.
    EXPECT_TRUE(app.shows("Enter the amount."));
    app.screenshot("owner_tax_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Record finance adjustment"); }, 5s)) << "Escape left the dialog open";

    app.screenshot("owner_tax_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(420, 900);
    app.settle();  // laid out at the compact width
    EXPECT_TRUE(app.shows("Start-up money")) << "the compact page lost its entries";
    app.screenshot("owner_tax_420");
    app.resize(1280, 720);

    // Keyboard only: Tab reaches the filter chip of the drawings and Enter selects it.
    for (int step = 0; step < 40 && focusedLabel(app) != "Owner drawing"; ++step) app.press(GDK_KEY_Tab);
    if (focusedLabel(app) == "Owner drawing") {
      app.press(GDK_KEY_Return);
      // "Start-up money" is a contribution, so it has to disappear once the drawings alone are
      // listed. The drawing, "School fees", belongs to the kind chosen.
      EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Start-up money"); }, 5s)) << "the chip did not filter";
    }
    app.screenshot("owner_tax_keyboard");

    // The server goes before the page is opened, so the import's first screen has to come up
    // without any answer from it.
    server.stop();
    router->go("/accounting/owner-tax/import");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Import owner, grant & tax adjustments"); }, 10s))
        << "the import never showed";
    app.screenshot("owner_tax_import_offline");
  });
}

// The statement matching dialog opened from the Banking tab's account menu: Escape leaves it and its match
// picker with nothing sent, light and dark, wide and at a compact width where its buttons stay reachable.
TEST_F(AppWindowTest, TheBankStatementDialogInARealWindow) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    server.answer("/api/accounting/bank-accounts/",
                  list({{{"id", 4}, {"name", "NBM current account for the main branch"}, {"bank_name", "NBM"},
                         {"currency", "MWK"}}}));
    server.answer("/api/accounting/bank-reconciliations/", list(json::array()));
    json lines = json::array();
    // Six lines with ids 11 to 16. The first is a large payment out with a long description, which
    // puts the compact layout under strain; the last is already reconciled; the four between are
    // plain receipts.
    for (int id = 11; id <= 16; ++id) {
      lines.push_back({{"id", id}, {"transaction_date", isoDay(id - 10)},
                       {"description", id == 11 ? "Rent paid to the landlord for the shop on the main road" : "Card sales " + std::to_string(id)},
                       {"reference", "TRF-" + std::to_string(id)}, {"amount", id == 11 ? -1250000 : 40000},
                       {"is_reconciled", id == 16}, {"matched_journal_entry", id == 16 ? "JE-2" : ""}});
    }
    server.answer("/api/accounting/bank-statement-lines/", list(lines));
    server.answer("/api/accounting/bank-statement-lines/11/candidates/",
                  json::array({{{"journal_line_id", 40}, {"date", isoDay(1)}, {"entry_number", "JE-4"},
                                {"memo", "Rent March"}, {"amount", -1250000}}}));
    ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Banking"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("NBM current account for the main branch"); }, 10s));
    const auto open = [&] {
      app.click(find::key("accounting-bank-menu-4"));
      ASSERT_TRUE(app.waitFor("View and match statement"));
      app.click(find::text("View and match statement"));
      ASSERT_TRUE(app.waitFor("Card sales 12")) << "the statement never showed";
    };
    // Counts the POST requests to any path, so that a write the dialogs send somewhere unexpected
    // is noticed too.
    const auto posts = [&] {
      std::size_t count = 0;
      for (const auto& request : server.requests()) count += request.method == "POST";
      return count;
    };
    // The count is taken before the dialog is first opened, because earlier steps may have sent a
    // POST of their own. What is compared later is the difference, not the total.
    const std::size_t before = posts();
    open();
    app.screenshot("bank_statement_1280");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Card sales 12"); }, 5s)) << "Escape left the statement open";

    open();
    app.click(find::key("bank-statement-match-11"));
    ASSERT_TRUE(app.waitFor("Match to a recorded transaction"));
    app.screenshot("bank_statement_picker");
    // Two dialogs lie on top of each other now. One Escape may close the picker alone, which the
    // check on "Card sales 12" confirms.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Match to a recorded transaction"); }, 5s));
    EXPECT_TRUE(app.shows("Card sales 12")) << "Escape on the picker closed the statement too";
    EXPECT_EQ(posts(), before) << "leaving the dialogs sent a write";

    app.click(find::key("bank-statement-close"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Card sales 12"); }, 5s)) << "Close left the statement open";

    // Opened in the dark at the compact width: every control inside the window, and no text of the dialog
    // cut short (a line's description takes the width its amount took beside it).
    app.appearance(true);
    app.resize(420, 820);
    app.settle();
    open();
    app.screenshot("bank_statement_compact_dark");
    for (const char* key : {"bank-statement-import", "bank-statement-auto-match", "bank-statement-match-11", "bank-statement-close"}) {
      // A control is scrolled into view before it is measured. Its rectangle is in window
      // coordinates, so 0 and 420 are the window's own left and right edges.
      app.reveal(find::key(key));
      const ui::Rect rect = app.all(find::key(key)).front()->globalRect();
      EXPECT_GE(rect.x, 0) << key;
      EXPECT_LE(rect.right(), 420) << key << " is cut off at the compact width";
    }
    // The list is compared with an empty one instead of being tested for emptiness, so that a
    // failure prints the texts that were cut.
    EXPECT_EQ(cutShortTexts(app, "bank-statement-dialog"), std::vector<std::string>{}) << "texts cut short at the compact width";
    app.click(find::key("bank-statement-match-11"));
    ASSERT_TRUE(app.waitFor("Match to a recorded transaction"));
    app.screenshot("bank_statement_picker_compact");
    app.reveal(find::key("bank-statement-picker-cancel"));
    EXPECT_LE(app.all(find::key("bank-statement-picker-cancel")).front()->globalRect().right(), 420);
    // The picker was left with Escape in the wide window; here its Cancel button does it, so both
    // ways out are tried.
    app.click(find::key("bank-statement-picker-cancel"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Match to a recorded transaction"); }, 5s));
    app.click(find::key("bank-statement-close"));
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Card sales 12"); }, 5s));
    // Counted once more after the compact round, against the same starting count, so none of the
    // three openings of the statement may have sent a POST.
    EXPECT_EQ(posts(), before);
    app.appearance(false);
    app.resize(1280, 720);
  });
}

// The Budgets tab of acme, switched away from to shop from inside it and signed out of inside shop: each
// business lists its own plan only, light and dark, wide and compact.
TEST_F(AppWindowTest, TheBudgetsShowEachBusinessItsOwnPlansAfterASwitchAndASignOut) {
  // No session is stored here, unlike in the cases around it, so this one signs in by hand and can
  // sign out and in again.
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_account", "view_accounting", "view_journalentry"});
    server.route("GET", "/api/accounting/budget-plans/", [](const httplib::Request& request) {
      // The tenant header alone decides which plan is served, and anything but "acme" gets shop's.
      // A request sent with the wrong header after a switch would therefore bring the wrong name
      // on screen.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      json months = json::array();
      for (int m = 1; m <= 12; ++m) months.push_back(fmt::format("2027-{:02}-01", m));
      const json plan{{"id", acme ? 7 : 8}, {"name", acme ? "Acme plan 2027" : "Shop plan 2027"}, {"start_date", "2027-01-01"},
                      {"end_date", "2027-12-31"}, {"status", "draft"}, {"status_label", "Draft"}, {"version", 1},
                      {"control", "warn"}, {"months", months}, {"lines", json::array()}, {"events", json::array()}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({plan})}}};
    });
    // Goes to the accounting page anew each time rather than staying on it, then waits for the
    // plan by name. A plan left over from the other business would not satisfy that wait.
    const auto budgets = [&](const std::string& shown) {
      appRouterOf(app).go("/accounting");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Budgets").inside(find::key("accounting-tabs"))); }, 10s))
          << "the accounting page never showed";
      app.click(find::text("Budgets").inside(find::key("accounting-tabs")).first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(shown); }, 10s)) << shown << " never showed";
      app.settle(server);
    };
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    ASSERT_NO_FATAL_FAILURE(budgets("Acme plan 2027"));
    darkAndCompact(app, "budgets_acme");

    chooseFromAccountMenu(app, "Switch Business");
    // The switch requests made so far are counted before the new one is sent, so that the helper
    // can tell the new request from earlier ones.
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    app.settle(server);
    // Checked right after the switch and before the budgets are opened again: the switch itself
    // has to clear the old plan from the screen.
    EXPECT_FALSE(app.shows("Acme plan 2027")) << "acme's plan shows in shop";
    EXPECT_FALSE(app.shows(find::icon("error"))) << "a failure shows beside the switch's confirmation";
    ASSERT_NO_FATAL_FAILURE(budgets("Shop plan 2027"));
    EXPECT_FALSE(app.shows("Acme plan 2027")) << "acme's plan shows on shop's budgets";
    app.screenshot("budgets_shop");

    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    EXPECT_FALSE(app.shows("Shop plan 2027"));
    // The way back is tested as well. After shop was signed out of, acme's budgets must be read
    // anew, and nothing of shop may remain from the session before.
    signInTo(app, "acme Ltd");
    ASSERT_NO_FATAL_FAILURE(budgets("Acme plan 2027"));
    EXPECT_FALSE(app.shows("Shop plan 2027")) << "shop's plan shows on acme's budgets after signing in again";
  });
}

// A journal entry typed into the sheet from the Journals tab, keyboard only from the memo to "Save Journal":
// a refusal is said where it can be read and keeps the sheet and what was typed; light, dark and compact;
// an entry whose answer is lost keeps the sheet, says it may have been recorded and reads the journals
// again; the same entry saved again goes under the first key, and the server holds one.
TEST_F(AppWindowTest, AJournalEntryWhoseAnswerIsLostIsPostedOnce) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(typeACashSale(app, server));
    // The sheet is already filled in here, so the pictures show it with its memo, amount and both
    // accounts.
    darkAndCompact(app, "journal_sheet");
    // Joins the two fields with a bar, so that one comparison covers both and a failure shows
    // which of them changed.
    const auto entries = [&] { return keyedFieldText(app, "journal-memo") + "|" + keyedFieldText(app, "journal-amount"); };

    // Keyboard only: Tab from the memo reaches "Save Journal", and Enter sends.
    server.route("POST", "/api/accounting/journal-entries/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "The entry date falls in a closed period."}}};
    });
    // The text field inside the keyed box is clicked, because that is what takes the focus; Tab
    // then starts from there.
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("journal-memo")));
    // The loop ends when the focus is inside the button or after 20 presses. The check after it
    // tells the two apart, so that Enter is never sent to some other control.
    for (int step = 0; step < 20 && !focusInside(app, "journal-save"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "journal-save")) << "Tab never reached Save Journal";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("closed period")); }, "the refusal to be said");
    app.settle(server);
    app.screenshot("journal_refused");
    EXPECT_TRUE(app.shows("New Journal Entry")) << "the refused entry's sheet went";
    // The amount has to stay as it was typed, "1250.50", without being reformatted by the failed
    // save.
    EXPECT_EQ(entries(), "Cash sales 2 Jan|1250.50");
    // The message is looked for inside the sheet's own error box, and exactly one is expected
    // there. A notice elsewhere on the page would lie behind the sheet and not count.
    const auto said = app.all(find::textContaining("closed period").inside(find::key("journal-error")));
    ASSERT_EQ(said.size(), 1u) << "the refusal is not said in the sheet";
    // Being in the tree does not make the text visible, so its centre is tested for being
    // reachable: something lying over it would be hit instead.
    EXPECT_TRUE(app.reaches(*said.front(), said.front()->globalRect().center())) << "the refusal is covered";

    // The refusal's route is still set when this starts; the helper takes over the answers for the
    // path and presses the button as `lostCashSale` describes.
    loseACreate(app, server, lostCashSale(app, "journal", [&] { app.click(find::key("journal-save").first()); }), false);
    const auto sent = server.requestsTo("POST", "/api/accounting/journal-entries/");
    ASSERT_FALSE(sent.empty());
    // The bodies are compared as parsed JSON, so the order of the fields does not matter. The one
    // amount typed becomes two lines, a debit on account 1 and a credit on account 3, with the
    // memo repeated on both and the amounts sent as text so that no cent is lost to rounding.
    EXPECT_EQ(json::parse(sent.back().body),
              (json{{"entry_date", isoDay(0)}, {"memo", "Cash sales 2 Jan"}, {"post", true},
                    {"lines", {{{"account", 1}, {"description", "Cash sales 2 Jan"}, {"debit", "1250.50"}, {"credit", "0"}},
                               {{"account", 3}, {"description", "Cash sales 2 Jan"}, {"debit", "0"}, {"credit", "1250.50"}}}}}));
  });
}

// Keyboard only: Enter in the journal sheet's amount saves the entry as "Save Journal" does, once a press;
// its answer lost, the sheet stays with the entries and Enter again goes under the same key, and the server
// holds ONE entry.
TEST_F(AppWindowTest, AJournalEntrySavedByEnterWhoseAnswerIsLostIsPostedOnceByEnterAgain) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(typeACashSale(app, server));
    // The click puts the focus in the amount first. The helper calls this again after the lost
    // answer, and by then the focus may be elsewhere.
    const auto enter = [&] {
      app.click(find::kind(typeid(ui::EditableText)).inside(find::key("journal-amount")));
      app.press(GDK_KEY_Return);
    };
    loseACreate(app, server, lostCashSale(app, "journal_by_enter", enter), false);
    // Two presses, two requests: one whose answer was lost and one that was answered. A third
    // would mean that a single Enter had sent the entry twice.
    EXPECT_EQ(server.requestsTo("POST", "/api/accounting/journal-entries/").size(), 2u) << "an Enter sent the entry other than once";
  });
}

// A statement line matched in the statement dialog whose answer is lost: the dialog says the match may have
// been recorded where it can be read, reads the line again and shows it matched as the server holds it (gone
// from the unmatched lines); undone with a refusal, the server's reason is said in sight and the line stays
// matched.
TEST_F(AppWindowTest, AStatementMatchWhoseAnswerIsLostShowsTheLineAsTheServerHoldsIt) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    server.answer("/api/accounting/bank-accounts/", list({{{"id", 4}, {"name", "NBM current"}, {"bank_name", "NBM"}, {"currency", "MWK"}}}));
    server.answer("/api/accounting/bank-reconciliations/", list(json::array()));
    // cpp-httplib runs its handlers on threads of its own, so the flag they share is atomic. It is
    // the server's record of whether the line is matched.
    auto matched = std::make_shared<std::atomic<bool>>(false);
    // The line is built afresh from the flag for each request, so the list and the single read
    // below cannot disagree about it.
    const auto line = [matched] {
      return json{{"id", 11}, {"transaction_date", isoDay(1)}, {"description", "Rent paid"}, {"reference", "TRF-11"},
                  {"amount", -1250000}, {"is_reconciled", matched->load()}, {"matched_journal_entry", matched->load() ? "JE-4" : ""}};
    };
    server.route("GET", "/api/accounting/bank-statement-lines/", [list, line](const httplib::Request&) {
      return std::pair<int, json>{200, list({line()})};
    });
    server.route("GET", "/api/accounting/bank-statement-lines/11/", [line](const httplib::Request&) { return std::pair<int, json>{200, line()}; });
    server.answer("/api/accounting/bank-statement-lines/11/candidates/",
                  json::array({{{"journal_line_id", 40}, {"date", isoDay(1)}, {"entry_number", "JE-4"}, {"memo", "Rent March"},
                                {"amount", -1250000}}}));
    const std::string match = "/api/accounting/bank-statement-lines/11/match/";
    // The match is recorded although its answer never arrives. That is the case in question: the
    // server holds the match and the app has not been told.
    server.loseAnswers("POST", match, [matched](const httplib::Request&) { matched->store(true); });
    server.route("POST", "/api/accounting/bank-statement-lines/11/unmatch/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "The line belongs to a completed reconciliation."}}};
    });
    ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Banking"));
    ASSERT_TRUE(app.waitFor("NBM current"));
    app.click(find::key("accounting-bank-menu-4"));
    ASSERT_TRUE(app.waitFor("View and match statement"));
    app.click(find::text("View and match statement"));
    ASSERT_TRUE(app.waitFor("Rent paid")) << "the statement never showed";
    // True when the text is in the dialog's own error box and its centre can be reached. The
    // emptiness test comes first, since front() needs an element.
    const auto saidInSight = [&](const std::string& text) {
      const auto said = app.all(find::textContaining(text).inside(find::key("bank-statement-error")));
      return !said.empty() && app.reaches(*said.front(), said.front()->globalRect().center());
    };

    app.click(find::key("bank-statement-match-11"));
    ASSERT_TRUE(app.waitFor("Match to a recorded transaction"));
    app.click(find::key("bank-statement-candidate-0"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the dialog to say the match may have been recorded");
    // This line is the statement's only one, so once it is read back as matched there is nothing
    // unmatched left to list.
    app.waitUntil([&] { return app.shows("Everything on the statement is matched"); }, "the line to show matched as the server holds it");
    app.settle(server);
    app.screenshot("statement_match_answer_lost");
    EXPECT_TRUE(saidInSight("may have been recorded")) << "the lost match is said under the dialog";
    // Turns off the view of unmatched lines, which is now empty. The matched line comes back into
    // the list with its undo button.
    app.click(find::key("bank-statement-unmatched"));
    app.waitUntil([&] { return app.shows(find::key("bank-statement-undo-11")); }, "the matched line with all lines shown");
    // One request and no second: the app finds out what happened by reading the line, not by
    // sending the match again. The 40 in its body is the candidate's journal line.
    EXPECT_EQ(server.requestsTo("POST", match).size(), 1u);
    EXPECT_EQ(json::parse(server.requestsTo("POST", match).front().body), (json{{"journal_line", 40}}));

    app.click(find::key("bank-statement-undo-11"));
    app.waitUntil([&] { return app.shows(find::textContaining("completed reconciliation")); }, "the refusal to be said");
    app.settle(server);
    app.screenshot("statement_unmatch_refused");
    EXPECT_TRUE(saidInSight("completed reconciliation")) << "the refusal is said under the dialog";
    // The undo button belongs to a matched line, so seeing it still there means the refusal left
    // the match in place.
    EXPECT_TRUE(app.shows(find::key("bank-statement-undo-11"))) << "the refused undo changed the line";
  });
}

// An accountant's month end in a business that writes "1 250,5": a journal posted with the amount typed
// that way, a reconciliation started (Escape sends nothing, a 422 keeps what was typed and says why),
// completed over a difference shown in the business's form, and the period closed: Escape in its question
// sends nothing, a 503 says it may have been recorded and reads the periods again, the next press goes under
// the same key; the month's margins and short figures in the business's form; light, dark and compact.
TEST_F(AppWindowTest, AMonthEndInACommaBusinessPostsReconcilesAndClosesOnce) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    // With a space between thousands and a comma before decimals, 1250.5 is written "1 250,50".
    // The checks on texts below follow from this answer.
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
    server.answer("/api/accounting/accounts/",
                  list({{{"id", 1}, {"code", "1000"}, {"name", "Cash at bank"}, {"account_type", "asset"}, {"normal_balance", "debit"},
                         {"is_active", true}, {"is_bank_account", true}, {"balance", 650000}},
                        {{"id", 3}, {"code", "4000"}, {"name", "Sales"}, {"account_type", "income"}, {"normal_balance", "credit"},
                         {"is_active", true}, {"balance", 500000}}}));
    server.answer("/api/accounting/journal-entries/", list(json::array()));
    // The margin fits the figures: 156.31 of 1250.5 is 12.5 percent. The 12.5 and the 1250.5 have
    // short decimals, so both padding and rounding show on the page.
    server.answer("/api/accounting/reports/profit-loss/",
                  {{"summary", {{"sales_revenue", 1250.5}, {"total_income", 1250.5}, {"gross_profit", 156.31}, {"operating_expenses", 0},
                                {"net_profit", 156.31}, {"gross_margin_percent", 12.5}, {"net_margin_percent", 12.5}}},
                   {"income", {{{"code", "4000"}, {"name", "Sales"}, {"amount", 1250.5}}}}});
    server.answer("/api/accounting/bank-accounts/", list({{{"id", 4}, {"name", "NBM current"}, {"bank_name", "NBM"}, {"currency", "MWK"}}}));
    // Turns true when a start is accepted, after which the list of reconciliations holds the
    // draft. Until then the tab shows that there are none.
    auto started = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/accounting/bank-reconciliations/", [list, started](const httplib::Request&) {
      if (!started->load()) return std::pair<int, json>{200, list(json::array())};
      // The draft has fixed figures, a statement of 1250.50 over books of 0.00, whatever balance
      // was posted. The texts checked after the start come from here and not from the amount
      // typed.
      return std::pair<int, json>{200, list({{{"id", 6}, {"bank_account", 4}, {"bank_account_name", "NBM current"},
                                              {"statement_date", isoDay(0)}, {"statement_balance", "1250.50"},
                                              {"book_balance", "0.00"}, {"difference", "1250.50"}, {"status", "draft"},
                                              {"status_display", "Draft"}}})};
    });
    // Switches the period from open to closed for the reads that follow, so the page learns of the
    // close from the server and not from its own press.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/accounting/periods/", [list, closed](const httplib::Request&) {
      return std::pair<int, json>{200, list({{{"id", 1}, {"name", "FY2025"}, {"starts_on", "2025-01-01"}, {"ends_on", "2025-12-31"},
                                              {"status", closed->load() ? "closed" : "open"},
                                              {"status_display", closed->load() ? "Closed" : "Open"}}})};
    });
    ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Journals"));
    const auto choose = [&](const std::string& field, const std::string& option) {
      app.click(find::key(field).first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(option); }, 5s)) << option;
      app.click(find::text(option).last());
      app.settle();
    };

    // The journal, its amount typed with the business's separators.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("accounting-fab")); }, 10s));
    app.click(find::key("accounting-fab"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Journal Entry"); }, 10s)) << "the journal sheet never opened";
    typeInto(app, "journal-memo", "Month end");
    // A space between thousands and one decimal after a comma: the amount as a person in this
    // business would type it.
    typeInto(app, "journal-amount", "1 250,5");
    ASSERT_NO_FATAL_FAILURE(choose("journal-debit", "1000 - Cash at bank"));
    ASSERT_NO_FATAL_FAILURE(choose("journal-credit", "4000 - Sales"));
    // The route is set for the save and answers as posted at once; the refusals in this case
    // concern the other two steps.
    server.route("POST", "/api/accounting/journal-entries/", [](const httplib::Request&) {
      return std::pair<int, json>{201, {{"id", 12}, {"entry_number", "JE-0012"}, {"memo", "Month end"}, {"status", "posted"}}};
    });
    app.click(find::key("journal-save").first());
    app.waitUntil([&] { return !app.shows("New Journal Entry"); }, "the journal to be posted");
    const auto journals = server.requestsTo("POST", "/api/accounting/journal-entries/");
    ASSERT_EQ(journals.size(), 1u);
    // The separators of the business do not reach the server: "1 250,5" goes out with a decimal
    // point and filled up to two places.
    EXPECT_EQ(json::parse(journals.front().body)["lines"][0]["debit"], "1250.50");

    // The reconciliation: Escape sends nothing; a 422 keeps the dialog and what was typed.
    const auto tab = [&](const std::string& name) {
      const auto button = find::text(name).inside(find::key("accounting-tabs")).first();
      app.reveal(button);
      app.click(button);
    };
    tab("Banking");
    ASSERT_TRUE(app.waitFor("No reconciliations"));
    const auto openReconciliation = [&] {
      // "New" is a common word, so it is looked for inside the header of the reconciliations.
      app.click(find::text("New").inside(find::key("accounting-reconciliations-header")));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Reconciliation"); }, 10s)) << "the reconciliation dialog never opened";
    };
    ASSERT_NO_FATAL_FAILURE(openReconciliation());
    // The dialog is opened and left once before it is used. The count of starts further down would
    // include a request sent by this Escape.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("New Reconciliation"); }, "Escape to close the reconciliation dialog");
    ASSERT_NO_FATAL_FAILURE(openReconciliation());
    ASSERT_NO_FATAL_FAILURE(choose("reconciliation-bank", "NBM current"));
    typeInto(app, "reconciliation-balance", "1 250,5");
    // The reason comes as a list under the field's name and not as a `detail`, so the dialog has
    // to find the words in that shape too.
    server.route("POST", "/api/accounting/bank-reconciliations/", [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"statement_balance", {"A reconciliation of this date is already open."}}}};
    });
    app.click(find::text("Start").last());
    app.waitUntil([&] { return app.shows(find::textContaining("already open")); }, "the refusal to be said");
    app.settle(server);
    darkAndCompact(app, "reconciliation_refused");
    EXPECT_TRUE(app.shows("New Reconciliation")) << "the refused dialog went";
    // The balance stays as typed, with its single decimal, and is not turned into "1 250,50" by
    // the refused attempt.
    EXPECT_EQ(keyedFieldText(app, "reconciliation-balance"), "1 250,5");
    // The same method and path get a new handler, which replaces the refusal. It sets the flag
    // before it answers, so a read made after the answer already finds the draft.
    server.route("POST", "/api/accounting/bank-reconciliations/", [started](const httplib::Request&) {
      started->store(true);
      return std::pair<int, json>{201, {{"id", 6}, {"status", "draft"}}};
    });
    replaceIn(app, "reconciliation-balance", "1 250,75");
    app.click(find::text("Start").last());
    app.waitUntil([&] { return !app.shows("New Reconciliation"); }, "the reconciliation to start");
    const auto starts = server.requestsTo("POST", "/api/accounting/bank-reconciliations/");
    // The refused start and the corrected one. The Escape before them sent nothing, or there would
    // be three.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(json::parse(starts.back().body), (json{{"bank_account", 4}, {"statement_date", isoDay(0)}, {"statement_balance", "1250.75"}}));
    // A key stands for one particular write. The corrected balance is a new one, and under the old
    // key a server that remembers its answers could repeat the refusal.
    EXPECT_NE(starts.front().header("X-Idempotency-Key"), starts.back().header("X-Idempotency-Key"))
        << "a corrected start after a refusal went under the refused one's key";

    // Completed over its difference, which the question says in the business's form.
    app.waitUntil([&] { return app.shows(find::key("accounting-reconciliation-complete-6")); }, "the draft reconciliation to show");
    EXPECT_TRUE(app.shows(find::textContaining("Statement MK 1 250,50"))) << "the reconciliation's statement is not in the business's form";
    // The body is parsed with exceptions turned off, so an empty or broken one gives a value that
    // is no object and falls through to the refusal. The difference is thus asked about first and
    // accepted when the flag comes along.
    server.route("POST", "/api/accounting/bank-reconciliations/6/complete/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      if (body.is_object() && body.value("accept_difference", false)) return std::pair<int, json>{200, {{"id", 6}, {"status", "completed"}}};
      return std::pair<int, json>{400, {{"detail", "Difference"}, {"difference", "1250.50"}}};
    });
    app.click(find::key("accounting-reconciliation-complete-6"));
    app.waitUntil([&] { return app.shows("Statement and ledger differ"); }, "the difference to be asked about");
    EXPECT_TRUE(app.shows(find::textContaining("by MK 1 250,50."))) << "the difference is not in the business's form";
    app.screenshot("reconciliation_difference");
    app.click(find::key("accounting-confirm-ok"));
    app.waitUntil([&] { return app.shows(find::textContaining("Reconciliation completed")); }, "the reconciliation to complete");
    const auto completes = server.requestsTo("POST", "/api/accounting/bank-reconciliations/6/complete/");
    // First without the flag, which brings the question, then with it. Nothing is completed over a
    // difference until the question has been answered.
    ASSERT_EQ(completes.size(), 2u);
    EXPECT_EQ(json::parse(completes.back().body), (json{{"accept_difference", true}}));

    // The period closed: Escape in the question sends nothing; a 503 keeps the key for the next press.
    tab("Periods");
    ASSERT_TRUE(app.waitFor("FY2025"));
    const std::string closePath = "/api/accounting/periods/1/close/";
    // Opens the period's menu and goes as far as the question, without answering it. It is used
    // three times: for Escape, for the 503 and for the close that succeeds.
    const auto askToClose = [&] {
      app.click(find::key("accounting-period-menu-1"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Close permanently"); }, 5s)) << "no period menu";
      app.click(find::text("Close permanently").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Close FY2025?"); }, 5s)) << "the close was not asked about";
    };
    ASSERT_NO_FATAL_FAILURE(askToClose());
    app.screenshot("period_close_question");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Close FY2025?"); }, "Escape to close the question");
    // The app is left to come to rest before the requests are counted, as a request sent late
    // would otherwise be missed and the check pass too early.
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", closePath).empty()) << "Escape in the question closed the period";
    server.route("POST", closePath, [](const httplib::Request&) {
      return std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
    });
    // Counted before the question is answered, so that any read above this number must have come
    // after it.
    const std::size_t readsBefore = server.requestsTo("GET", "/api/accounting/periods/").size();
    ASSERT_NO_FATAL_FAILURE(askToClose());
    app.click(find::key("accounting-confirm-ok"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the close to say it may have been recorded");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/accounting/periods/").size() > readsBefore; }, "the periods to be read again");
    app.settle(server);
    darkAndCompact(app, "period_close_unknown");
    // After a 503 the app cannot know whether the period was closed. This route closes it for the
    // next press and lets the reads say so.
    server.route("POST", closePath, [closed](const httplib::Request&) {
      closed->store(true);
      return std::pair<int, json>{200, {{"id", 1}, {"name", "FY2025"}, {"status", "closed"}}};
    });
    ASSERT_NO_FATAL_FAILURE(askToClose());
    app.click(find::key("accounting-confirm-ok"));
    app.waitUntil([&] { return app.shows(find::textContaining("Closed")); }, "the period to show closed");
    app.settle(server);
    app.screenshot("period_closed");
    const auto closes = server.requestsTo("POST", closePath);
    ASSERT_EQ(closes.size(), 2u);
    // Here the keys have to be equal, unlike with the corrected reconciliation: it is the same
    // write tried again, and the key lets a server recognise it if the first try did go through.
    EXPECT_EQ(closes.front().header("X-Idempotency-Key"), closes.back().header("X-Idempotency-Key"))
        << "the close after an unknown outcome went under another key";
    EXPECT_FALSE(app.shows(find::key("accounting-period-menu-1"))) << "a closed period still offers its actions";

    // The month's statement writes its margins as the business writes decimals.
    tab("Profit & Loss");
    app.waitUntil([&] { return app.shows(find::textContaining("12,50% margin")); }, "the gross margin in the business's form");
    // 1250.5 shortened to thousands is 1.2505, which rounds to 1.3 with one decimal and is written
    // with the business's comma.
    EXPECT_TRUE(app.shows("MK 1,3K")) << "the short revenue figure is not in the business's form";
    app.settle(server);
    darkAndCompact(app, "profit_and_loss");
  });
}

// A budget line of a business writing "1 250,50" opened from its plan, one month changed and saved:
// the months and the total open in the business's form, so that the line saves as opened with only the
// changed month different; saved by keyboard (Tab to Save, Enter), a save whose answer is lost keeps the
// dialog and its months, says it may have
// been recorded, and saved again goes under the same key; the server holds the changed line once, and the
// plan's budget against actual shows its figures in the business's form.
TEST_F(AppWindowTest, ABudgetLineEditedInACommaBusinessSavesAsOpenedWithItsChange) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    writeDecimalsWithAComma(server);
    server.answer("/api/accounting/accounts/",
                  list({{{"id", 61}, {"code", "6100"}, {"name", "Rent"}, {"account_type", "expense"}, {"normal_balance", "debit"},
                         {"is_active", true}, {"balance", 0}}}));
    json months = json::array();
    for (int m = 1; m <= 12; ++m) months.push_back(fmt::format("2027-{:02}-01", m));
    // Twelve months of 1250.50 make 15006.00, the total the dialog opens with. The amounts are
    // text, so their two decimals survive the way through JSON.
    auto plan = std::make_shared<json>(json{
        {"id", 7}, {"name", "Plan 2027"}, {"start_date", "2027-01-01"}, {"end_date", "2027-12-31"}, {"status", "draft"},
        {"status_label", "Draft"}, {"version", 1}, {"control", "warn"}, {"months", months},
        {"lines", {{{"account", 61}, {"account_code", "6100"}, {"account_name", "Rent"}, {"account_type", "expense"},
                    {"notes", "Lease"}, {"amounts", std::vector<std::string>(12, "1250.50")}}}},
        {"events", json::array()}});
    auto mutex = std::make_shared<std::mutex>();
    // Copies the plan while the lock is held and hands out the copy. The handlers and the test run
    // on different threads, and a reference would be read after the lock is gone.
    const auto current = [plan, mutex] {
      std::lock_guard lock(*mutex);
      return *plan;
    };
    server.route("GET", "/api/accounting/budget-plans/", [list, current](const httplib::Request&) {
      return std::pair<int, json>{200, list({current()})};
    });
    server.route("GET", "/api/accounting/budget-plans/7/", [current](const httplib::Request&) {
      return std::pair<int, json>{200, current()};
    });
    // The report already holds the figures after the change: 1500.25 + 11 * 1250.50 = 15255.75 for
    // the year. What remains available is that less the 1320.40 spent, 13935.35, and the variance
    // to date is 1500.25 - 1320.40 = 179.85.
    server.answer("/api/accounting/budget-plans/7/report/",
                  {{"plan", {{"id", 7}, {"name", "Plan 2027"}}},
                   {"rows", {{{"account_id", 61}, {"code", "6100"}, {"name", "Rent"}, {"kind", "expense"}, {"budget_total", "15255.75"},
                              {"budget_to_date", "1500.25"}, {"actual_to_date", "1320.40"}, {"actual_total", "1320.40"},
                              {"variance", "179.85"}, {"available", "13935.35"}, {"forecast", "15255.75"}, {"flag", ""}}}},
                   {"summary", {{"expense_budget_to_date", "1500.25"}, {"expense_actual_to_date", "1320.40"}, {"expense_committed", "0"}}}});
    ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Budgets"));
    app.waitUntil([&] { return app.shows(find::key("budget-card-7")); }, "the plan to be listed");
    app.click(find::key("budget-card-7"));
    app.waitUntil([&] { return app.shows(find::key("budget-row-61")); }, "the plan's line to show");
    app.click(find::key("budget-row-61"));
    app.waitUntil([&] { return app.shows(find::key("budget-line-dialog")); }, "the line to open");
    app.settle(server);
    // Editable amounts have the decimal comma but no space between thousands, which is also why
    // the total is expected as "15006,00".
    EXPECT_EQ(keyedFieldText(app, "budget-line-month-1"), "1250,50") << "a month opens in another form than the business's";
    EXPECT_EQ(keyedFieldText(app, "budget-line-total"), "15006,00") << "the total opens in another form than the business's";
    // The month fields are numbered from 0, so this is January. The new amount is typed with a
    // space between thousands, though the field opened without one, and both forms have to be
    // read.
    replaceIn(app, "budget-line-month-0", "1 500,25");
    app.settle();
    darkAndCompact(app, "budget_line_comma");
    // Joins the twelve month fields into one text, so that the helper can tell by one comparison
    // whether a lost answer changed any of them.
    const auto months12 = [&] {
      std::string shown;
      for (int k = 0; k < 12; ++k) shown += keyedFieldText(app, "budget-line-month-" + std::to_string(k)) + "|";
      return shown;
    };
    std::vector<std::string> saved(12, "1250.50");
    saved[0] = "1500.25";
    // The answer to the save is the whole plan with the one month changed. It is a copy, so the
    // plan the server holds stays as it was until the save is recorded.
    json answered = current();
    answered["lines"][0]["amounts"] = saved;
    loseACreate(app, server,
                {.stage = "budget_line",
                 .path = "/api/accounting/budget-plans/7/lines/",
                 .method = "PUT",
                 .answer = {200, answered},
                 .recorded = [plan, mutex, saved] {
                   // Runs on the server's side when the save is taken in, so it needs the same
                   // lock as `current`. From then on the reads return the changed month, even
                   // while the answer is lost.
                   std::lock_guard lock(*mutex);
                   (*plan)["lines"][0]["amounts"] = saved;
                 },
                 .reloaded = "/api/accounting/budget-plans/7/",
                 .press =
                     [&] {
                       // Keyboard only: Tab from the notes reaches Save, and Enter saves.
                       app.click(find::kind(typeid(ui::EditableText)).inside(find::key("budget-line-notes")));
                       for (int step = 0; step < 10 && !focusInside(app, "budget-line-save"); ++step) app.press(GDK_KEY_Tab);
                       ASSERT_TRUE(focusInside(app, "budget-line-save")) << "Tab never reached Save";
                       app.press(GDK_KEY_Return);
                     },
                 .entries = months12,
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("budget-line-dialog")); }},
                false);
    const auto puts = server.requestsTo("PUT", "/api/accounting/budget-plans/7/lines/");
    ASSERT_FALSE(puts.empty());
    // Eleven months go back exactly as they came and January differs. Had the comma form been
    // misread on opening, the untouched months would have changed as well.
    EXPECT_EQ(json::parse(puts.back().body),
              (json{{"lines", {{{"account", 61}, {"notes", "Lease"}, {"amounts", saved}}}}}));
    EXPECT_EQ(current()["lines"][0]["amounts"], json(saved)) << "the server does not hold the changed line";

    app.click(find::text("Budget vs actual").inside(find::key("budget-tabs")).first());
    app.waitUntil([&] { return app.shows(find::key("budget-vs-actual")); }, "the budget against actual to show");
    app.settle(server);
    // The 1500.25 planned to date is shortened to "1,5K". The escape in the text is the middle dot
    // between the two figures.
    EXPECT_TRUE(app.shows(find::text("Plan MK 1,5K \u00b7 committed MK 0"))) << "the expenses' plan is not in the business's form";
    darkAndCompact(app, "budget_vs_actual_comma");
  });
}

// A bank statement imported from a file in the statement dialog: a file the server cannot read is refused in
// its words and imports nothing; a file read with a bad row says how many lines came in and which row could
// not be read, and its lines show; the same file again after a lost answer says the import may have been
// recorded and reads the lines again, and the server skips what it holds already: it holds each line once.
TEST_F(AppWindowTest, ABankStatementFileIsImportedOnceAndItsUnreadRowsSaid) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    server.answer("/api/accounting/bank-accounts/", list({{{"id", 4}, {"name", "NBM current"}, {"bank_name", "NBM"}, {"currency", "MWK"}}}));
    server.answer("/api/accounting/bank-reconciliations/", list(json::array()));
    // Guards the references held by the server: the handlers change and read them, and the last
    // check reads them from the test's thread.
    auto mutex = std::make_shared<std::mutex>();
    auto held = std::make_shared<std::vector<std::string>>();  // the references of the lines the server holds
    server.route("GET", "/api/accounting/bank-statement-lines/", [list, mutex, held](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      json rows = json::array();
      for (std::size_t i = 0; i < held->size(); ++i) {
        // The ids count up from 30 in the order the lines came in. References are added at the end
        // and never removed, so a line keeps its id from one read to the next.
        rows.push_back({{"id", 30 + i}, {"transaction_date", isoDay(1)}, {"description", "Imported " + (*held)[i]},
                        {"reference", (*held)[i]}, {"amount", 40000}, {"is_reconciled", false}, {"matched_journal_entry", ""}});
      }
      return std::pair<int, json>{200, list(rows)};
    });
    const std::string path = "/api/accounting/bank-statement-lines/import/";
    // Plays the server's part in an import and is used for both the answered and the lost one, so
    // a lost import changes what is held just as an answered one does.
    const auto take = [mutex, held](const httplib::Request& request) {
      if (!request.has_file("file")) return std::pair<int, json>{400, {{"detail", "No file was sent."}}};
      const std::string content = request.get_file_value("file").content;
      // Anything but position 0 is refused, and that includes the value find returns when there is
      // no match. The file has to begin with its Date column.
      if (content.find("Date,") != 0) return std::pair<int, json>{400, {{"detail", "This file has no Date column."}}};
      std::lock_guard lock(*mutex);
      int imported = 0, duplicates = 0;
      // TRF-3 is not looked for, because its amount "abc" cannot be read. It is the fixed problem
      // reported below: with the heading as row 1, that line is row 4 of the file.
      for (const char* reference : {"TRF-1", "TRF-2"}) {
        if (content.find(reference) == std::string::npos) continue;
        if (std::find(held->begin(), held->end(), reference) != held->end()) {
          ++duplicates;
        } else {
          held->push_back(reference);
          ++imported;
        }
      }
      return std::pair<int, json>{200, {{"imported", imported}, {"duplicates", duplicates}, {"matched", 0},
                                        {"problems", {"Row 4: the amount \"abc\" is not a number"}}}};
    };
    server.route("POST", path, take);
    ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Banking"));
    app.waitUntil([&] { return app.shows(find::key("accounting-bank-menu-4")); }, "the bank account to be listed");
    app.click(find::key("accounting-bank-menu-4"));
    app.waitUntil([&] { return app.shows("View and match statement"); }, "the bank account's menu");
    app.click(find::text("View and match statement"));
    app.waitUntil([&] { return app.shows(find::key("bank-statement-import")); }, "the statement dialog");

    const fs::path folder = freshFolder("e2e_statement_import");
    // The length is given because the text has zero bytes in it, and a string made without it
    // would end at the first. It is four bytes and the seven letters after them, 11 in all.
    const fs::path broken = written(folder / "broken.csv", std::string("\xff\xfe\x00\x00garbage", 11));
    const fs::path statement = written(folder / "march.csv", "Date,Description,Reference,Amount\n2027-01-02,Card sales,TRF-1,400.00\n"
                                                             "2027-01-03,Card sales,TRF-2,400.00\n2027-01-04,Card sales,TRF-3,abc\n");
    const auto import = [&](const fs::path& file) { chooseFile(app, file, find::key("bank-statement-import")); };

    // The file without a usable heading goes first, while nothing is held, so a line turning up
    // after it could not be mistaken for one from the good file.
    ASSERT_NO_FATAL_FAILURE(import(broken));
    app.waitUntil([&] { return app.shows(find::textContaining("no Date column")); }, "the refusal in the server's words");
    app.settle(server);
    app.screenshot("statement_import_refused");
    EXPECT_FALSE(app.shows("Statement imported")) << "a refused file was called imported";

    ASSERT_NO_FATAL_FAILURE(import(statement));
    app.waitUntil([&] { return app.shows("Statement imported"); }, "the import's summary");
    EXPECT_TRUE(app.shows("2 new transactions added"));
    EXPECT_TRUE(app.shows(find::textContaining("Row 4: the amount"))) << "the row that could not be read is not said";
    darkAndCompact(app, "statement_import_summary");
    // The summary lies over the statement, so it is closed before the imported lines are looked
    // for.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Statement imported"); }, "Escape to close the summary");
    app.waitUntil([&] { return app.shows("Imported TRF-2"); }, "the imported lines to show");

    const std::size_t reads = server.requestsTo("GET", "/api/accounting/bank-statement-lines/").size();
    // The import runs in full and its answer is dropped. Both lines are held from the first import
    // already, so this one finds them as duplicates and adds nothing.
    server.loseAnswers("POST", path, [take](const httplib::Request& request) { take(request); });
    ASSERT_NO_FATAL_FAILURE(import(statement));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the import to say it may have been recorded");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/accounting/bank-statement-lines/").size() > reads; },
                  "the lines to be read again");
    app.settle(server);
    app.screenshot("statement_import_lost");
    EXPECT_FALSE(app.shows(find::textContaining("failed"))) << "an import that may have gone through is called failed";
    // Answers are delivered again, still through the route set at the start. The third import then
    // reports 0 imported and 2 duplicates, which the summary puts into words.
    server.keepAnswers("POST", path);
    ASSERT_NO_FATAL_FAILURE(import(statement));
    app.waitUntil([&] { return app.shows("2 were already imported and skipped"); }, "the second import to skip the lines held");
    app.settle(server);
    // The handlers may still be running on their own threads, so the references are read under the
    // lock here too.
    std::lock_guard lock(*mutex);
    EXPECT_EQ(*held, (std::vector<std::string>{"TRF-1", "TRF-2"})) << "the server holds a line twice";
  });
}

// A journal entry saved and left with Escape while its answer is on the way: the sheet stays with what was
// typed until the outcome is known; the answer lost, it says the entry may have been recorded and the journals
// are read again; saved again it goes under the same key and closes, and the server holds one entry. An
// opening balance added and a new budget created, each left with Escape the same way: the dialog stays until
// the server has answered, and the server holds one of each.
TEST_F(AppWindowTest, AWriteOnItsWayStaysOpenThroughEscapeUntilItsOutcomeIsKnown) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    const std::string path = "/api/accounting/journal-entries/";
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto records = std::make_shared<KeyedRecords>();
    // The handler waits until the test sets `release`, which holds the request on its way for as
    // long as needed. It takes the entry into the records after that, and the answer is lost all
    // the same.
    server.loseAnswers("POST", path, [release, records](const httplib::Request& request) {
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      records->take(request);
    });
    ASSERT_NO_FATAL_FAILURE(typeACashSale(app, server));
    const auto entries = [&] { return keyedFieldText(app, "journal-memo") + "|" + keyedFieldText(app, "journal-amount"); };

    app.click(find::key("journal-save").first());
    // Escape has to meet a request that has truly gone out, so its arrival at the server is waited
    // for instead of a fixed time.
    app.waitUntil([&] { return !server.requestsTo("POST", path).empty(); }, "the entry to be sent");
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_TRUE(app.shows("New Journal Entry")) << "Escape closed the sheet while its entry was on the way";
    app.screenshot("journal_on_its_way");
    // The reads are counted while the answer is still held back. A higher count afterwards
    // therefore belongs to the outcome and not to the opening of the page.
    const std::size_t reads = server.requestsTo("GET", path).size();
    release->store(true);
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded").inside(find::key("journal-error"))); },
                  "the sheet to say the entry may have been recorded");
    app.waitUntil([&] { return server.requestsTo("GET", path).size() > reads; }, "the journals to be read again");
    app.settle(server);
    EXPECT_EQ(entries(), "Cash sales 2 Jan|1250.50");

    // Ends the losing of answers before the new route is set. The new handler takes the request
    // into the same records, so an entry sent under a second key would be noticed there.
    server.keepAnswers("POST", path);
    server.route("POST", path, [records](const httplib::Request& request) {
      records->take(request);
      return std::pair<int, json>{201, {{"id", 12}, {"entry_number", "JE-0012"}, {"memo", "Cash sales 2 Jan"}, {"status", "posted"}}};
    });
    app.click(find::key("journal-save").first());
    app.waitUntil([&] { return !app.shows("New Journal Entry"); }, "the sheet to close once the entry is known");
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key"))
        << "the entry saved again went under another key";
    // The entry reached the records twice, once with its answer lost and once answered. One record
    // is left because both came under one key.
    EXPECT_EQ(records->count(), 1u) << "the server holds more than one entry";

    server.route("GET", "/api/accounting/periods/", [list](const httplib::Request&) {
      return std::pair<int, json>{200, list({{{"id", 1}, {"name", "FY2026"}, {"starts_on", "2026-01-01"}, {"ends_on", "2026-12-31"},
                                              {"status", "open"}, {"status_display", "Open"}}})};
    });
    auto opening = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/accounting/opening-balances/", [list, opening](const httplib::Request&) {
      if (!opening->load()) return std::pair<int, json>{200, list(json::array())};
      return std::pair<int, json>{200, list({{{"id", 5}, {"account", 1}, {"account_code", "1000"}, {"account_name", "Cash at bank"},
                                              {"debit", "500.00"}, {"credit", "0.00"}}})};
    });
    // The gate was left open by the journal. It has to be shut again before the line is added, or
    // the answer would come at once and Escape would find nothing on its way.
    release->store(false);
    server.route("POST", "/api/accounting/opening-balances/", [release, opening](const httplib::Request&) {
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The flag is set after the wait and before the answer, so the list shows the line from the
      // moment the app hears that it was added.
      opening->store(true);
      return std::pair<int, json>{201, {{"id", 5}}};
    });
    const auto tab = find::text("Periods").inside(find::key("accounting-tabs")).first();
    app.reveal(tab);
    app.click(tab);
    openOpeningBalances(app);
    ASSERT_NO_FATAL_FAILURE(chooseOption(app, "opening-account", "1000 - Cash at bank"));
    typeInto(app, "opening-amount", "500");
    app.click(find::key("opening-add"));
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/accounting/opening-balances/").empty(); }, "the line to be sent");
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_TRUE(app.shows("Opening balances - FY2026")) << "Escape closed the opening balances while a line was on the way";
    release->store(true);
    app.waitUntil([&] { return app.shows(find::key("opening-line-5")); }, "the line added to show");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/accounting/opening-balances/").size(), 1u);
    // The same key that did nothing while the line was on its way closes the dialog now that the
    // answer is in.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Opening balances - FY2026"); }, "Escape to close the opening balances");

    const json plan = servesAnEmptyDraftPlan(server);
    // Shut a third time, now for the plan. The loop in the handler below holds the create back as
    // before.
    release->store(false);
    server.route("POST", "/api/accounting/budget-plans/", [release, plan](const httplib::Request&) {
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return std::pair<int, json>{201, plan};
    });
    const auto budgets = find::text("Budgets").inside(find::key("accounting-tabs")).first();
    app.reveal(budgets);
    app.click(budgets);
    app.waitUntil([&] { return app.shows(find::key("budget-prepare")); }, "the empty budgets");
    app.click(find::key("budget-prepare"));
    app.waitUntil([&] { return app.shows(find::key("budget-new-create")); }, "the new budget dialog");
    // Nothing is typed into the dialog first, so the plan is created from what the dialog itself
    // offers.
    app.click(find::key("budget-new-create"));
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/accounting/budget-plans/").empty(); }, "the plan to be sent");
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_TRUE(app.shows(find::key("budget-new-create"))) << "Escape closed the new budget while it was on the way";
    release->store(true);
    // The list of plans is still served empty, so the opened plan has to come from the answer to
    // the create or the read of the plan itself.
    app.waitUntil([&] { return app.shows(find::key("budget-tabs")); }, "the new plan to open once it is in");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/accounting/budget-plans/").size(), 1u);
  });
}

// The ledger with the server gone: a journal saved then says the server could not be reached (its connection
// was refused, so nothing was sent, and the page behind is not read again for it); refreshed, the page is
// served from what was saved and says so once, wide and compact.
TEST_F(AppWindowTest, TheLedgerWithTheServerGoneSaysOnceItShowsWhatWasSaved) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(typeACashSale(app, server));
    // The server goes after the accounts were loaded and the entry typed. The connection is then
    // refused at the save, which is a different case from an answer lost after sending.
    server.stop();
    app.click(find::key("journal-save").first());
    app.waitUntil([&] { return app.shows(find::textContaining("Could not reach the Tavrin server").inside(find::key("journal-error"))); },
                  "the sheet to say the server could not be reached");
    EXPECT_FALSE(app.shows(find::textContaining("may have been recorded"))) << "a write never sent is said as one that may have been";
    // Escape works at once here, since the save has ended with a known outcome and nothing is on
    // its way.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("New Journal Entry"); }, "Escape to close the sheet");
    app.click(find::key("accounting-top-refresh").first());
    // The notice is matched by its beginning, and the checks below count how often it stands on
    // the page, so that several failed reads do not each add one.
    const auto strip = find::textContaining("Offline. Showing what was saved");
    app.waitUntil([&] { return app.shows(strip); }, "the page to say it shows what was saved");
    app.settle();
    EXPECT_EQ(app.all(strip).size(), 1u) << "the page says twice that it shows what was saved";
    app.screenshot("ledger_offline");
    app.resize(420, 820);
    app.settle();
    EXPECT_EQ(app.all(strip).size(), 1u) << "the compact page says twice that it shows what was saved";
    app.screenshot("ledger_offline_compact");
    app.resize(1280, 720);
  });
}

// The month-end look at who owes what: a customer's statement opened from the receivables ageing shows the
// server's figures to the cent in the business's form; an answer that is no statement is said as the
// read's error and shows no balances, and opened again the statement comes.
TEST_F(AppWindowTest, ACustomersStatementShowsTheServersFiguresToTheCentAndAMalformedOneAsAnError) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    // The same separators as in the month-end case: a space between thousands and a comma before
    // the decimals.
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
    // The customer's id comes as the text "17" here. The statement's request has to carry it on
    // unchanged, which is checked at the end.
    server.answer("/api/accounting/reports/receivables-aging/",
                  {{"rows", {{{"party", "Chikondi Stores"}, {"party_id", "17"}, {"total", 1364568.34}, {"current", 1364568.34}}}},
                   {"totals", {{"total", 1364568.34}, {"current", 1364568.34}}},
                   {"ledger_balance", 1364568.34},
                   {"difference", 0}});
    auto statements = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/api/accounting/reports/statement/", [statements](const httplib::Request&) {
      // fetch_add returns the count before adding, so the first request alone sees 0. It is
      // answered 200 with an array where an object is due: a success by its status and still no
      // statement.
      if (statements->fetch_add(1) == 0) return std::pair<int, json>{200, json::array()};
      // The figures follow from one another: 1234567.89 + 150000.50 = 1384568.39 after the
      // invoice, and less the payment of 20000.05 that leaves 1364568.34, which is also the amount
      // in the ageing.
      return std::pair<int, json>{
          200, {{"party_name", "Chikondi Stores"}, {"opening_balance", 1234567.89}, {"total_charges", 150000.5},
                {"total_payments", 20000.05}, {"closing_balance", 1364568.34},
                {"lines", {{{"date", isoDay(3)}, {"reference", "INV-0042"}, {"description", "Invoice INV-0042"},
                            {"charge", 150000.5}, {"payment", 0}, {"balance", 1384568.39}},
                           {{"date", isoDay(1)}, {"reference", "PAY-0007"}, {"description", "Payment received"},
                            {"charge", 0}, {"payment", 20000.05}, {"balance", 1364568.34}}}}}};
    });
    ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Reports"));
    const auto chip = find::key("accounting-report-Receivables");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(chip); }, 10s));
    app.click(chip);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("accounting-aging-row-0")); }, 10s)) << "the ageing never showed";
    // Opens the statement from the ageing's first row and waits for its frame alone, because the
    // first opening ends in an error and the second in figures.
    const auto openStatement = [&] {
      app.reveal(find::key("accounting-aging-row-0"));
      app.click(find::key("accounting-aging-row-0"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("party-statement")); }, 10s)) << "the statement never opened";
    };

    ASSERT_NO_FATAL_FAILURE(openStatement());
    app.waitUntil([&] { return app.shows(find::key("statement-error")); }, "the malformed statement to be said");
    EXPECT_TRUE(app.shows(find::textContaining("invalid response"))) << "the malformed statement is not said as such";
    // A malformed answer must not be read as a statement of zeros, so the sentence that introduces
    // a balance may not appear.
    EXPECT_FALSE(app.shows("They owe you")) << "a malformed statement showed a balance";
    app.screenshot("statement_malformed");
    app.click(find::key("party-statement-close"));
    app.waitUntil([&] { return !app.shows(find::key("party-statement")); }, "the statement to close");

    ASSERT_NO_FATAL_FAILURE(openStatement());
    app.waitUntil([&] { return app.shows("They owe you"); }, "the statement to show");
    app.settle(server);
    // Opening balance, charge, balance after it, payment and closing balance, in that order. They
    // are looked for inside the statement, as the ageing behind it shows the closing amount too.
    for (const char* figure : {"MK 1 234 567,89", "Billed MK 150 000,50", "MK 1 384 568,39", "Paid MK 20 000,05", "MK 1 364 568,34"}) {
      EXPECT_TRUE(app.shows(find::text(figure).inside(find::key("party-statement")))) << figure << " is not shown to the cent";
    }
    darkAndCompact(app, "customer_statement");
    const auto asked = server.requestsTo("GET", "/api/accounting/reports/statement/");
    // One request for each opening. The second opening reads again and does not reuse the
    // malformed answer.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().param("party_type"), "customer");
    EXPECT_EQ(asked.back().param("party_id"), "17");
    EXPECT_EQ(asked.back().param("end_date"), isoDay(0));
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("party-statement")); }, "Escape to close the statement");
  });
}

// Past owner drawings and grants imported from a file in a business writing "1 234,50": a file without its
// Amount column and a file that is no spreadsheet are said before anything is sent; the good file is checked,
// and its import answered with counts but without the rows' verdicts is no "Import finished" and no "No row
// went in" - it says the rows may have gone in, and imported again the server skips them: it holds each entry
// once.
TEST_F(AppWindowTest, OwnerTaxEntriesImportedFromAFileAreNeverSaidDoneWithoutTheServersVerdicts) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_accounting", "add_ownertaxentry", "change_ownertaxentry"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    server.answer("/api/accounting/owner-tax-entries/", json{{"results", json::array()}, {"next", nullptr}});
    auto mutex = std::make_shared<std::mutex>();
    auto booked = std::make_shared<std::vector<std::string>>();  // the import keys of the rows the server booked
    auto verdicts = std::make_shared<std::atomic<bool>>(false);   // whether a booking answers with its verdicts
    const std::string path = "/api/accounting/owner-tax-entries/import-historical/";
    // Plays the server's import for both the check and the booking. A row is known by its import
    // key, so a row sent again is recognised whatever request it comes in.
    server.route("POST", path, [mutex, booked, verdicts](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      if (!body.is_object() || !body.contains("rows")) return std::pair<int, json>{400, {{"detail", "No rows were sent."}}};
      std::lock_guard lock(*mutex);
      json results = json::array();
      int created = 0;
      for (const auto& row : body["rows"]) {
        const std::string key = row.value("import_key", "");
        const bool held = std::find(booked->begin(), booked->end(), key) != booked->end();
        // A body without `dry_run` counts as a check, so nothing is booked unless the request says
        // so plainly. Whether the row was held is settled before it is added, so a new row is
        // reported as created and not as skipped.
        if (!body.value("dry_run", true) && !held) {
          booked->push_back(key);
          ++created;
        }
        results.push_back({{"row", row.value("row", 0)}, {"status", held ? "skipped" : (body.value("dry_run", true) ? "ready" : "created")},
                           {"message", held ? "Already imported." : ""}});
      }
      // The rows are already booked at this point. The answer gives their number and leaves out
      // the verdict on each, which is the incomplete success this case is about.
      if (!body.value("dry_run", true) && !verdicts->load()) return std::pair<int, json>{200, {{"created", created}}};
      return std::pair<int, json>{200, {{"results", results}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/accounting/owner-tax/import");
    app.waitUntil([&] { return app.shows("Import owner, grant & tax adjustments"); }, "the import to open");

    const fs::path folder = freshFolder("e2e_owner_tax_import");
    const fs::path noAmount = written(folder / "no_amount.csv", "Date,Type,Description\n2026-01-03,Owner drawing,Director drawings\n");
    const fs::path broken = written(folder / "broken.xlsx", std::string("PK\x03\x04garbage\xff\xfe", 13));
    // The amounts are in quotes because they hold a comma, which would otherwise split them into
    // two columns.
    const fs::path good = written(folder / "january.csv", "Date,Type,Description,Amount,Paid with\n"
                                                        "2026-01-03,Owner drawing,Director drawings,\"1 234,50\",Bank\n"
                                                        "2026-01-08,Grant received,Seed grant,\"50 000,00\",Bank\n");
    const auto choose = [&](const fs::path& file) { chooseFile(app, file, find::key("import-drop-zone")); };

    ASSERT_NO_FATAL_FAILURE(choose(noAmount));
    app.waitUntil([&] { return app.shows(find::textContaining("Missing column(s): Amount")); }, "the missing column to be said");
    app.screenshot("owner_tax_import_no_amount");
    // The page goes back one step to offer the drop zone again, so the next file starts from a
    // fresh choice.
    app.click(find::tooltip("Back").last());
    app.waitUntil([&] { return app.shows(find::key("import-drop-zone")); }, "back to choose another file");
    ASSERT_NO_FATAL_FAILURE(choose(broken));
    app.waitUntil([&] { return app.shows(find::textContaining("Could not read the file")); }, "the broken file to be said");
    app.settle(server);
    // Both files fail while they are being read, so the server must not have been asked even to
    // check them.
    EXPECT_TRUE(server.requestsTo("POST", path).empty()) << "a file that could not be used was sent";

    ASSERT_NO_FATAL_FAILURE(choose(good));
    app.waitUntil([&] { return app.shows(find::textContaining("2 ready")); }, "the rows to be checked");
    const auto checked = server.requestsTo("POST", path);
    ASSERT_EQ(checked.size(), 1u);
    // The amount travels as it stands in the file, "1 234,50", and is not turned into a number
    // first. This differs from amounts typed into a form, which go out with a decimal point.
    EXPECT_EQ(json::parse(checked.front().body)["rows"][0]["amount"], "1 234,50");
    // The number on the button is that of the rows found ready in the check.
    app.click(find::text("Import 2").first());
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the import to say its rows may have gone in");
    app.settle(server);
    EXPECT_FALSE(app.shows("Import finished")) << "an import answered without its rows' verdicts was said as finished";
    // The server did say that two were created, but without a verdict for each row the page cannot
    // tell which, so both are counted as unanswered.
    EXPECT_TRUE(app.shows(find::textContaining("2 row(s) without the server's answer")));
    EXPECT_FALSE(app.shows(find::textContaining("No row went in"))) << "rows that may be booked are said as not in";
    darkAndCompact(app, "owner_tax_import_unknown");

    // From here on the verdicts come with the answer. The import keys are held from the attempt
    // before, so both rows come back as skipped and nothing is added.
    verdicts->store(true);
    app.click(find::text("Import 2").first());
    app.waitUntil([&] { return app.shows("Import finished"); }, "the import again to finish");
    EXPECT_TRUE(app.shows(find::textContaining("2 skipped"))) << "the rows booked before are not said as skipped";
    app.screenshot("owner_tax_import_again");
    std::lock_guard lock(*mutex);
    EXPECT_EQ(booked->size(), 2u) << "the server booked a row twice";
  });
}

// Opening balances entered in a business writing "1 234,50", against a server that answers a key it has seen
// with what it answered before: the lines typed in the business's form are sent to the cent and shown in it;
// the post refused as unbalanced is said inside the dialog in the server's words, naming the line, with the
// line kept; balanced by a second line, the post is a new one (not the refused one again) and, its answer
// lost, says it may have been recorded; posted again it goes under the same key: the server posts once.
TEST_F(AppWindowTest, OpeningBalancesRefusedThenBalancedAndLostArePostedOnce) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const auto list = [](json rows) { return json{{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; };
    writeDecimalsWithAComma(server);
    server.answer("/api/accounting/accounts/",
                  list({{{"id", 1}, {"code", "1000"}, {"name", "Cash at bank"}, {"account_type", "asset"}, {"normal_balance", "debit"},
                         {"is_active", true}, {"balance", 0}},
                        {{"id", 2}, {"code", "3000"}, {"name", "Owner equity"}, {"account_type", "equity"}, {"normal_balance", "credit"},
                         {"is_active", true}, {"balance", 0}}}));
    server.answer("/api/accounting/periods/",
                  list({{{"id", 1}, {"name", "FY2026"}, {"starts_on", "2026-01-01"}, {"ends_on", "2026-12-31"},
                         {"status", "open"}, {"status_display", "Open"}}}));
    // Counts the lines added, and the reads build their rows from it: the debit appears after the
    // first POST and the balancing credit after the second.
    auto lines = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/api/accounting/opening-balances/", [list, lines](const httplib::Request&) {
      json rows = json::array();
      if (lines->load() > 0) {
        rows.push_back({{"id", 5}, {"account", 1}, {"account_code", "1000"}, {"account_name", "Cash at bank"},
                        {"debit", "1234.50"}, {"credit", "0.00"}});
      }
      if (lines->load() > 1) {
        rows.push_back({{"id", 6}, {"account", 2}, {"account_code", "3000"}, {"account_name", "Owner equity"},
                        {"debit", "0.00"}, {"credit", "1234.50"}});
      }
      return std::pair<int, json>{200, list(rows)};
    });
    server.route("POST", "/api/accounting/opening-balances/", [lines](const httplib::Request&) {
      // fetch_add gives the count before adding, hence the + 1. The first line gets id 4 + 1 = 5
      // and the second 6, the ids that the list above serves.
      const int added = lines->fetch_add(1) + 1;
      return std::pair<int, json>{201, {{"id", 4 + added}}};
    });
    const std::string post = "/api/accounting/opening-balances/post/";
    auto mutex = std::make_shared<std::mutex>();
    auto refused = std::make_shared<std::set<std::string>>();  // keys answered with the refusal, answered so again
    auto records = std::make_shared<KeyedRecords>();
    const auto answerPost = [lines, mutex, refused, records](const httplib::Request& request) {
      const std::string key = request.get_header_value("X-Idempotency-Key");
      std::lock_guard lock(*mutex);
      // A key once refused stays refused, even when the lines balance by then. An app that sent
      // the balanced post under its old key would thus be told again that they differ, which is
      // why it has to take a new one.
      if (refused->contains(key) || lines->load() < 2) {
        refused->insert(key);
        return std::pair<int, json>{400, {{"detail", "Line 1000 Cash at bank: debits and credits differ by 1234.50."}}};
      }
      records->take(request);
      return std::pair<int, json>{200, {{"detail", "Opening balances posted."}}};
    };
    server.route("POST", post, answerPost);

    ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Periods"));
    openOpeningBalances(app);
    ASSERT_NO_FATAL_FAILURE(chooseOption(app, "opening-account", "1000 - Cash at bank"));
    typeInto(app, "opening-amount", "1 234,50");
    app.click(find::key("opening-add"));
    app.waitUntil([&] { return app.shows(find::key("opening-line-5")); }, "the line added to show");
    const auto added = server.requestsTo("POST", "/api/accounting/opening-balances/");
    ASSERT_EQ(added.size(), 1u);
    // The amount is sent with a decimal point, and the side not chosen goes along as "0.00" rather
    // than being left out.
    EXPECT_EQ(json::parse(added.front().body), (json{{"period", 1}, {"account", 1}, {"debit", "1234.50"}, {"credit", "0.00"}}));
    EXPECT_TRUE(app.shows("Debit MK 1 234,50")) << "the line is not in the business's form";

    app.click(find::key("opening-post"));
    app.waitUntil([&] { return app.shows(find::textContaining("debits and credits differ").inside(find::key("opening-balances-error"))); },
                  "the refusal in the server's words inside the dialog");
    app.settle(server);
    EXPECT_TRUE(app.shows(find::key("opening-line-5"))) << "the refused post lost the line";
    darkAndCompact(app, "opening_post_refused");

    ASSERT_NO_FATAL_FAILURE(chooseOption(app, "opening-account", "3000 - Owner equity"));
    // The side is changed before the amount is entered, because Enter in the amount sends the line
    // as it then stands.
    app.click(find::text("Credit").inside(find::key("opening-side")).first());
    typeInto(app, "opening-amount", "1 234,50");
    app.press(GDK_KEY_Return);  // Enter in the amount adds the line, as its add button does
    app.waitUntil([&] { return app.shows(find::key("opening-line-6")); }, "the balancing line to show");
    EXPECT_EQ(server.requestsTo("POST", "/api/accounting/opening-balances/").size(), 2u);
    EXPECT_TRUE(app.shows(find::textContaining("Debits MK 1 234,50  |  Credits MK 1 234,50")));

    // The post passes through the same function as an answered one, so it is recorded under its
    // key although the app never hears of it.
    server.loseAnswers("POST", post, [answerPost](const httplib::Request& request) { answerPost(request); });
    app.click(find::key("opening-post"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded").inside(find::key("opening-balances-error"))); },
                  "the lost post to say it may have been recorded");
    app.settle(server);
    EXPECT_TRUE(app.shows("Opening balances - FY2026")) << "a post of unknown outcome closed the dialog";
    server.keepAnswers("POST", post);
    app.click(find::key("opening-post"));
    app.waitUntil([&] { return !app.shows("Opening balances - FY2026"); }, "the post again to close the dialog");
    const auto posts = server.requestsTo("POST", post);
    // The refused post, the one whose answer was lost and the one sent again. The first two must
    // differ in their keys, the last two must not.
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_NE(posts[0].header("X-Idempotency-Key"), posts[1].header("X-Idempotency-Key"))
        << "the balanced post went under the refused one's key";
    EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[2].header("X-Idempotency-Key"))
        << "the post again after a lost answer went under another key";
    EXPECT_EQ(records->count(), 1u) << "the server posted the opening balances twice";
    EXPECT_EQ(json::parse(posts.back().body), (json{{"period", 1}, {"balance_to_equity", false}}));
  });
}

// A new budget whose answer is lost, then answered 200 without the plan: each time the dialog stays with
// what was chosen and says the plan may have been recorded; pressed again it goes under the same key, and the
// server holds ONE plan, which opens once its answer comes whole.
TEST_F(AppWindowTest, ANewBudgetLostThenAnsweredWithoutThePlanIsMadeOnce) {
  run(testsupport::storedBusinessSession(ledgerRights()), [](AppWindow& app, AccountServer& server) {
    const json plan = servesAnEmptyDraftPlan(server);
    const std::string path = "/api/accounting/budget-plans/";
    auto records = std::make_shared<KeyedRecords>();
    // The plan is taken into the records before its answer is lost, so the server already holds it
    // when the dialog says that it may.
    server.loseAnswers("POST", path, [records](const httplib::Request& request) { records->take(request); });
    ASSERT_NO_FATAL_FAILURE(openLedgerTab(app, "Budgets"));
    app.waitUntil([&] { return app.shows(find::key("budget-prepare")); }, "the empty budgets");
    app.click(find::key("budget-prepare"));
    app.waitUntil([&] { return app.shows(find::key("budget-new-create")); }, "the new budget dialog");
    const std::size_t reads = server.requestsTo("GET", path).size();
    app.click(find::key("budget-new-create"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost plan to be said");
    app.waitUntil([&] { return server.requestsTo("GET", path).size() > reads; }, "the plans to be read again");
    app.settle(server);
    EXPECT_TRUE(app.shows(find::key("budget-new-create"))) << "the dialog went after a lost answer";

    server.keepAnswers("POST", path);
    auto whole = std::make_shared<std::atomic<bool>>(false);
    // Until `whole` is set, the create is answered 200 with a message and no plan. The status says
    // success, but there is nothing to open, so the dialog has to treat the outcome as unknown.
    server.route("POST", path, [records, whole, plan](const httplib::Request& request) {
      records->take(request);
      if (!whole->load()) return std::pair<int, json>{200, {{"detail", "Created."}}};
      return std::pair<int, json>{201, plan};
    });
    app.click(find::key("budget-new-create"));
    // The notice from the lost answer may still be on screen, so the second request is waited for
    // first. Without this, the wait below could pass on the old notice.
    app.waitUntil([&] { return server.requestsTo("POST", path).size() == 2; }, "the plan to be sent again");
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")) && app.shows(find::key("budget-new-create")); },
                  "the plan answered without itself to be said as perhaps recorded");
    app.settle(server);
    darkAndCompact(app, "budget_new_without_plan");
    // The third press gets the plan itself, and with it the dialog can close and the plan open.
    whole->store(true);
    app.click(find::key("budget-new-create"));
    app.waitUntil([&] { return app.shows(find::key("budget-tabs")); }, "the plan to open once it comes whole");
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 3u);
    // The three requests are compared with the first, since neither a lost answer nor an
    // incomplete one settles the write that the key stands for.
    for (const auto& request : sent) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "a press again went under another key";
    }
    EXPECT_EQ(records->count(), 1u) << "the server holds more than one plan";
  });
}

}  // namespace
