// The ledger workspace: the rules of its forms and actions as tables (amounts, bodies, account search,
// opening-balance totals, file names, import summaries, dialog ranges), and the screen on the headless
// tester against a loopback server that keeps its records: a journal whose answer is lost and is saved
// again, a period locked after its question, a reconciliation completed with its difference accepted,
// opening balances that failed to load, and one write per row at a time.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_time.hpp"
#include "screens/accounting/accounting_balance_dialogs.hpp"
#include "screens/accounting/accounting_entry_dialogs.hpp"
#include "screens/accounting/accounting_ledger_dialogs.hpp"
#include "screens/accounting/accounting_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using namespace accounting;
using std::chrono::year;

// Builds an account row for the rule tests. With no label given, the display label comes from the
// type through _valueLabel, so "asset" shows as "Asset"; a row passes its own label when the two
// must differ, as "income" shown as "Revenue" does.
Account account(std::int64_t id, std::string code, std::string name, std::string type, std::string label = {}) {
  Account a;
  a.id = id;
  a.code = std::move(code);
  a.name = std::move(name);
  a.accountType = std::move(type);
  // Reads a.accountType rather than type, which was moved from on the line above.
  a.accountTypeDisplay = label.empty() ? _valueLabel(a.accountType) : std::move(label);
  return a;
}

// ---- rules ----

TEST(AccountingFormRules, JournalAmountsAndTheBodySent) {
  // sent is the amount string expected in the body; it is left empty for refused rows, which never
  // get that far.
  struct Case {
    const char* typed;
    bool accepted;
    const char* sent;
  };
  // The limit is what is left after rounding to cents: 0.005 becomes 0.01 and passes, while 0.001
  // becomes 0.00 and is refused like a typed 0. A comma passes where it groups thousands, as in
  // "1,000", but "12,5" is refused rather than read as 12.5 or 125.
  for (const Case& c : {Case{"250.5", true, "250.50"}, Case{" 250.5 ", true, "250.50"}, Case{"0.01", true, "0.01"},
                        Case{"0.005", true, "0.01"}, Case{"0.001", false, ""}, Case{"0", false, ""}, Case{"-5", false, ""},
                        Case{"1,000", true, "1000.00"}, Case{"12,5", false, ""}, Case{"", false, ""}, Case{"12abc", false, ""}, Case{".", false, ""}}) {
    EXPECT_EQ(_journalAmountError(c.typed).empty(), c.accepted) << c.typed;
    // A refused amount gets the same message whatever is wrong with it, and the row stops here
    // because _journalBody is only checked with amounts that passed.
    if (!c.accepted) {
      EXPECT_EQ(_journalAmountError(c.typed), "Enter amount") << c.typed;
      continue;
    }
    // The memo carries spaces on purpose: the body must hold it trimmed, both as the memo and as
    // the description of the two lines.
    const json body = _journalBody({.date = localMidnight(year{2025} / 3 / 9), .memo = "  Rent  ", .amount = c.typed,
                                    .debitAccount = 61, .creditAccount = 11, .post = false});
    // Amounts travel as strings with two decimals, so no binary fraction reaches the server. The
    // debit line comes first, and the unused side of each line is the bare string "0", not "0.00".
    EXPECT_EQ(body, (json{{"entry_date", "2025-03-09"},
                          {"memo", "Rent"},
                          {"post", false},
                          {"lines", {{{"account", 61}, {"description", "Rent"}, {"debit", c.sent}, {"credit", "0"}},
                                     {{"account", 11}, {"description", "Rent"}, {"debit", "0"}, {"credit", c.sent}}}}}))
        << c.typed;
  }
}

TEST(AccountingFormRules, AccountPeriodAndBankMessagesAndBodies) {
  EXPECT_EQ(_valueLabel("fixed_asset"), "Fixed Asset");
  struct Balance {
    const char* type;
    const char* balance;
    const char* message;
  };
  // Assets and expenses expect a debit balance; income, liability and equity expect credit. An
  // empty message means the pair is accepted, and a mismatch names the type and the side it
  // normally uses.
  for (const Balance& b : {Balance{"asset", "debit", ""}, Balance{"expense", "debit", ""}, Balance{"income", "credit", ""},
                           Balance{"income", "debit", "Income accounts normally use Credit"},
                           Balance{"liability", "debit", "Liability accounts normally use Credit"},
                           Balance{"equity", "credit", ""}, Balance{"asset", "credit", "Asset accounts normally use Debit"}}) {
    EXPECT_EQ(_normalBalanceError(b.type, b.balance), b.message) << b.type << " " << b.balance;
  }
  // _lengthError has two messages to choose from: the first for text that is empty once trimmed,
  // the second for text over the limit. Exactly 150 characters still passes and 151 does not.
  const std::string blank = "Account name is required", tooLong = "Account name must be 150 characters or fewer";
  EXPECT_EQ(_lengthError("   ", 150, blank, tooLong), blank);
  EXPECT_EQ(_lengthError(std::string(150, 'a'), 150, blank, tooLong), "");
  EXPECT_EQ(_lengthError(std::string(151, 'a'), 150, blank, tooLong), tooLong);
  EXPECT_EQ(_lengthError(" " + std::string(150, 'a') + " ", 150, blank, tooLong), "");  // counted after trimming
  // The two escaped bytes are one UTF-8 character, so this name is 150 characters in 151 bytes; a
  // check on size() would refuse it.
  EXPECT_EQ(_lengthError("\xC3\xA9" + std::string(149, 'a'), 150, blank, tooLong), "");  // characters, not bytes

  // An empty description is still sent as an empty string, and is_active is added by the body
  // itself, since the form passes no such value.
  EXPECT_EQ(_accountBody({.name = " Petty cash ", .description = "", .type = "asset", .normalBalance = "debit", .bank = false, .cash = true}),
            (json{{"name", "Petty cash"}, {"description", ""}, {"account_type", "asset"}, {"normal_balance", "debit"},
                  {"is_bank_account", false}, {"is_cash_account", true}, {"is_active", true}}));
  // The dates go out as plain ISO days without a time, and a new period starts with the status
  // "open".
  EXPECT_EQ(_periodBody(" FY 2025 ", year{2025} / 1 / 1, year{2025} / 12 / 31),
            (json{{"name", "FY 2025"}, {"starts_on", "2025-01-01"}, {"ends_on", "2025-12-31"}, {"status", "open"}}));
  // Fields are compared one by one here because the currency is only required to be present; its
  // value is not fixed by this test.
  const json bank = _bankAccountBody({.name = " Airtel ", .bank = "", .number = " 0999 ", .ledgerAccount = 11, .mobileMoney = true});
  EXPECT_EQ(bank["name"], "Airtel");
  EXPECT_EQ(bank["bank_name"], "");
  EXPECT_EQ(bank["account_number"], "0999");
  EXPECT_EQ(bank["account"], 11);
  EXPECT_EQ(bank["is_mobile_money"], true);
  EXPECT_EQ(bank["is_active"], true);
  EXPECT_TRUE(bank.contains("currency"));

  // Both candidates are assets, so the type alone must not be enough: the till is kept for its
  // cash flag, and the stock account, which has neither the cash nor the bank flag, is left out.
  Account till = account(12, "1050", "Till", "asset");
  till.isCashAccount = true;
  const auto linked = _bankLedgerAccounts({account(11, "1000", "Stock", "asset"), till});
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0].id, 12);
}

TEST(AccountingFormRules, AccountSearchKeepsAccountsHoldingEveryWord) {
  // The third account has a label that differs from its type, so a search can show that both are
  // looked at.
  const std::vector<Account> chart{account(1, "110", "Cash at bank", "asset"), account(2, "120", "Petty cash", "asset"),
                                   account(3, "4100", "Sales", "income", "Revenue"), account(4, "6100", "Fuel costs", "expense")};
  struct Case {
    const char* query;
    std::vector<std::int64_t> kept;
  };
  // Words may come in any order and each must be found somewhere in the account. "cash 11" keeps
  // account 1, whose code 110 holds "11", and drops account 2, which has "cash" in its name but
  // the code 120. "revenue" is found in the label and "income" in the type. The double space in
  // "asset  petty" must not count as a word, and a blank query keeps the whole chart.
  for (const Case& c : {Case{"cash 11", {1}}, Case{"CASH", {1, 2}}, Case{"11 cash", {1}}, Case{"   ", {1, 2, 3, 4}},
                        Case{"", {1, 2, 3, 4}}, Case{"revenue", {3}}, Case{"income", {3}}, Case{"asset  petty", {2}},
                        Case{"nothing", {}}}) {
    std::vector<std::int64_t> kept;
    // Ids are gathered in the order returned, so the comparison also fails if the search reorders
    // the chart.
    for (const auto& a : _matchingAccounts(chart, c.query)) kept.push_back(a.id);
    EXPECT_EQ(kept, c.kept) << "'" << c.query << "'";
  }
}

TEST(AccountingFormRules, OpeningBalanceTotalsAgreeWithinHalfACent) {
  const auto line = [](double debit, double credit) {
    OpeningBalanceLine l;
    l.debit = debit;
    l.credit = credit;
    return l;
  };
  struct Case {
    std::vector<OpeningBalanceLine> lines;
    bool balanced;
  };
  // 100.004 against 100 differs by 0.004, under half a cent, and counts as balanced; 100.01
  // differs by a whole cent and does not. The last row shows that sums are compared, not lines: 60
  // + 40 against 100. An empty list is balanced at 0 and 0.
  for (const Case& c : {Case{{}, true}, Case{{line(100.004, 0), line(0, 100)}, true}, Case{{line(100.01, 0), line(0, 100)}, false},
                        Case{{line(100, 0)}, false}, Case{{line(60, 0), line(40, 0), line(0, 100)}, true}}) {
    EXPECT_EQ(_openingTotals(c.lines).balanced, c.balanced) << c.lines.size();
  }
  const _OpeningTotals totals = _openingTotals({line(100, 0)});
  // The expected text is built with PriceFormatter too, so the test holds whatever way prices are
  // written.
  EXPECT_EQ(_openingTotalsText(totals), "Debits " + PriceFormatter::format(100) + "  |  Credits " + PriceFormatter::format(0));
}

TEST(AccountingFormRules, FileNamesSummariesAndDialogRanges) {
  // Both days are written as year, month and day with no separators, so names sort by date.
  EXPECT_EQ(_booksFileName(year{2025} / 3 / 1, year{2025} / 3 / 31), "books_20250301_20250331.xlsx");

  struct Range {
    ui::Date today;
    int back;
    ui::Date start;
  };
  // The range starts on the first day of the month that lies back months before today's, and ends
  // today. From 31 March, 2 back gives 1 January with no trouble from February being shorter; from
  // 10 January 2025, 2 back crosses the year to 1 November 2024.
  for (const Range& r : {Range{year{2025} / 3 / 31, 2, year{2025} / 1 / 1}, Range{year{2025} / 1 / 10, 2, year{2024} / 11 / 1},
                         Range{year{2025} / 3 / 15, 5, year{2024} / 10 / 1}}) {
    const auto [start, end] = _monthsBackRange(r.today, r.back);
    EXPECT_EQ(start, r.start);
    EXPECT_EQ(end, r.today);
  }
}

// ---- the screen against the loopback server ----

class AccountingScreenTest : public LoopbackScreenTest {
 protected:
  // Routes, transport and base URL are all in place before startRouter at the end builds the
  // screen, because the screen may ask for its data as soon as it exists.
  AccountingScreenTest() : LoopbackScreenTest({}) {
    // One asset flagged as a bank account and one income account: enough for a journal with two
    // different sides. The pickers show them as "1100 - Cash at bank" and "4100 - Sales".
    server.get("/api/accounting/accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             json::array({{{"id", 11}, {"code", "1100"}, {"name", "Cash at bank"}, {"account_type", "asset"}, {"is_bank_account", true}},
                          {{"id", 41}, {"code", "4100"}, {"name", "Sales"}, {"account_type", "income"}}}));
    });
    server.get("/api/accounting/journal-entries/", [this](const httplib::Request&, httplib::Response& res) {
      // Handlers run on the server's threads while the test body reads and seeds the same records,
      // so each access to entries_ takes the mutex.
      std::lock_guard lock(mutex_);
      answer(res, 200, entries_);
    });
    // Stands in for a server that saves an entry once per idempotency key. The two special memos
    // are answered before the key is noted, so a refused entry leaves no key behind.
    server.post("/api/accounting/journal-entries/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      const json sent = json::parse(req.body);
      if (sent["memo"] == "Refused") return answer(res, 400, {{"memo", json::array({"Not allowed."})}});
      if (sent["memo"] == "Clashing") {
        // Another device posted into the books just before: this entry is refused as a conflict.
        entries_.push_back({{"id", 190}, {"entry_number", "JE-90"}, {"memo", "Made elsewhere"}, {"status", "posted"}});
        return answer(res, 409, {{"detail", "The books were changed by someone else."}});
      }
      // insert reports false for a key already seen: nothing is added and the newest entry is
      // answered instead. A test that repeats a key must therefore do so before another entry is
      // added.
      if (keys_.insert(key).second) {
        // The object is built before it is pushed, so size() is still the old count: the first
        // entry gets id 100 and number "JE-1".
        entries_.push_back({{"id", 100 + entries_.size()}, {"entry_number", "JE-" + std::to_string(entries_.size() + 1)},
                            {"memo", sent["memo"]}, {"status", sent["post"].get<bool>() ? "posted" : "draft"}});
      }
      answer(res, 201, entries_.back());
    });
    // Waits without holding mutex_, so lists can still be read while a post is held back. It
    // leaves entries_ alone, so the entry is still listed as a draft afterwards.
    server.post(R"(/api/accounting/journal-entries/(\d+)/post/)", [this](const httplib::Request& req, httplib::Response& res) {
      while (holdPosts_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // until the test lets it answer
      answer(res, 200, {{"id", std::stoi(req.matches[1].str())}, {"status", "posted"}});
    });
    server.get("/api/accounting/periods/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // status_display is derived from the stored status on each read, so "Locked" or "Closed" on
      // the screen shows that the period's state came from the server.
      const std::string shown = periodStatus_ == "locked" ? "Locked" : periodStatus_ == "closed" ? "Closed" : "Open";
      answer(res, 200, json::array({{{"id", 3}, {"name", "FY 2026"}, {"status", periodStatus_}, {"status_display", shown}}}));
    });
    // The last path segment is the action. While periodClosedElsewhere_ is set, a write closes the
    // period and answers 409 whatever it asked for, and the flag stays set for later writes.
    server.post(R"(/api/accounting/periods/3/(\w+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      const std::string action = req.matches[1].str();
      if (periodClosedElsewhere_) {
        periodStatus_ = "closed";
        return answer(res, 409, {{"detail", "This period was closed by someone else."}});
      }
      // An action other than lock or close, which in these tests is reopen, makes the period open
      // again.
      periodStatus_ = action == "lock" ? "locked" : action == "close" ? "closed" : "open";
      answer(res, 200, {{"id", 3}, {"name", "FY 2026"}, {"status", periodStatus_}});
    });
    server.get("/api/accounting/bank-accounts/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 4}, {"name", "Main account"}, {"account", 11}}}));
    });
    server.get("/api/accounting/bank-reconciliations/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200,
             json::array({{{"id", 5}, {"bank_account", 4}, {"bank_account_name", "Main account"}, {"status", reconciliation_},
                           {"status_display", reconciliation_ == "draft" ? "Draft" : "Completed"}}}));
    });
    // Without accept_difference, or with it false, the answer is a 400 carrying the difference of
    // 12.5 and the reconciliation stays a draft. Only a request that accepts the difference
    // completes it.
    server.post("/api/accounting/bank-reconciliations/5/complete/", [this](const httplib::Request& req, httplib::Response& res) {
      if (!json::parse(req.body).value("accept_difference", false)) {
        return answer(res, 400, {{"detail", "Statement and ledger differ."}, {"difference", 12.5}});
      }
      std::lock_guard lock(mutex_);
      reconciliation_ = "completed";
      answer(res, 200, {{"id", 5}, {"status", "completed"}});
    });
    server.get("/api/accounting/opening-balances/", [this](const httplib::Request&, httplib::Response& res) {
      // exchange(false) reads the flag and clears it in one step, so just one read fails and the
      // retry after it succeeds.
      if (failOpening_.exchange(false)) return answer(res, 500, {{"detail", "Server error."}});
      answer(res, 200, json::array());
    });
    server.post("/api/accounting/opening-balances/", [this](const httplib::Request&, httplib::Response& res) {
      // Unlike failOpening_, this flag is not cleared by use: lines are refused for as long as it
      // is set.
      if (openingConflict_) return answer(res, 409, {{"detail", "The opening balances were changed by someone else."}});
      answer(res, 201, {{"id", 9}});
    });
    // Wraps the fixture's own transport, so requests still reach the loopback server and a test
    // can have the answer to one of them dropped on the way back.
    losing_ = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing_);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1600});
    startRouter({{.path = "/accounting", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<AccountingScreen>(); }}},
                "/accounting");
  }
  // A test that stops early may leave a post handler looping on holdPosts_, so it is released
  // before the screen is ended. endScreen is called here while the members that the handlers use
  // still exist.
  ~AccountingScreenTest() override {
    holdPosts_ = false;
    endScreen();
  }

  void openTab(const std::string& label) {
    // The label is looked for inside the tab bar only, since the same word may stand elsewhere on
    // the page. A failed ASSERT leaves this helper but not the calling test, which goes on with
    // the failure recorded; the same holds for choose and fromMenu.
    ASSERT_TRUE(waitFor(find::text(label).inside(find::key("accounting-tabs"))));
    tester.tap(find::text(label).inside(find::key("accounting-tabs")).first());
    pumpFor(std::chrono::milliseconds(50));
  }
  void choose(const ui::Key& field, const std::string& option) {
    tester.tap(find::key(field).first());
    ASSERT_TRUE(waitFor(find::text(option))) << option;
    // The option's text may already be on the page, as when the credit side picks the account the
    // debit side shows. The last match is taken to reach the open list rather than the field.
    tester.tap(find::text(option).last());
    pumpFor(std::chrono::milliseconds(50));
  }
  void fromMenu(const ui::Key& menu, const std::string& item) {
    ASSERT_TRUE(waitFor(find::key(menu)));
    tester.tap(find::key(menu));
    ASSERT_TRUE(waitFor(find::text(item)));
    tester.tap(find::text(item).last());
    pumpFor(std::chrono::milliseconds(50));
  }
  // The requests to a path that are not reads, in the order requestsTo returns them. They count
  // even when refused or when their answer was lost, so the size tells how often the screen really
  // sent something.
  std::vector<testsupport::RecordedRequest> writes(const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& r : server.requestsTo(path)) {
      if (r.method != "GET") found.push_back(r);
    }
    return found;
  }

  // Guards entries_, keys_, periodStatus_ and reconciliation_, which the server's threads share
  // with the test. The flags below are atomic and need no lock.
  std::mutex mutex_;
  // Starts as an array, so that an empty list is answered as [] and not as null.
  json entries_ = json::array();
  // Idempotency keys of the entries saved so far.
  std::set<std::string> keys_;
  std::string periodStatus_ = "open";
  std::string reconciliation_ = "draft";
  std::atomic<bool> failOpening_{false};
  std::atomic<bool> openingConflict_{false};  // an opening line is refused as a conflict: 409
  std::atomic<bool> periodClosedElsewhere_{false};  // a period write finds it closed on another device: 409
  // While true, the handler that posts an entry does not answer, which keeps that write running on
  // the screen.
  std::atomic<bool> holdPosts_{false};
  // Set losesNext right before the tap that sends the write, so that the loss falls on that write.
  std::shared_ptr<testsupport::LosingTransport> losing_;
};

TEST_F(AccountingScreenTest, OpensOnTheOverviewAndEachEntryTabHasItsFloatingAction) {
  ASSERT_TRUE(waitFor(find::text("General Ledger")));
  EXPECT_TRUE(tester.exists(find::text("Current Profit & Loss")));
  EXPECT_FALSE(tester.exists(find::key("accounting-fab")));
  struct Tab {
    const char* label;
    const char* action;
  };
  // The tabs with a button come first, so Budgets and Reports also show that it goes away again. A
  // null action means no button is expected.
  for (const Tab& t : {Tab{"Journals", "Journal"}, Tab{"Accounts", "Account"}, Tab{"Periods", "Period"}, Tab{"Banking", "Bank Account"},
                       Tab{"Budgets", nullptr}, Tab{"Reports", nullptr}}) {
    openTab(t.label);
    if (t.action) {
      ASSERT_TRUE(tester.exists(find::key("accounting-fab"))) << t.label;
      EXPECT_TRUE(tester.exists(find::text(t.action))) << t.label;
    } else {
      EXPECT_FALSE(tester.exists(find::key("accounting-fab"))) << t.label;
    }
  }
}

TEST_F(AccountingScreenTest, AJournalWhoseAnswerIsLostIsSavedAgainAsOneEntryThatShowsAfterTheRefresh) {
  openTab("Journals");
  ASSERT_TRUE(waitFor(find::key("accounting-fab")));
  tester.tap(find::key("accounting-fab"));
  ASSERT_TRUE(waitFor(find::text("New Journal Entry")));
  ASSERT_TRUE(waitFor(find::key("journal-debit")));

  // The same account on both sides, and a sub-cent amount, send nothing.
  tester.enterText(find::key("journal-memo"), "Owner loan");
  tester.enterText(find::key("journal-amount"), "0.001");
  choose("journal-debit", "1100 - Cash at bank");
  choose("journal-credit", "1100 - Cash at bank");
  // One tap must show both messages, so the checks do not stop at the first one that fails. 0.001
  // is refused because it rounds to 0.00.
  tester.tap(find::key("journal-save"));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("Enter amount")));
  EXPECT_TRUE(tester.exists(find::text("Choose a different account")));
  EXPECT_TRUE(writes("/api/accounting/journal-entries/").empty());

  tester.enterText(find::key("journal-amount"), " 250.5 ");
  choose("journal-credit", "4100 - Sales");
  // The server saves this entry and only its answer is dropped, so the form cannot know whether it
  // was recorded.
  losing_->losesNext = 1;
  tester.tap(find::key("journal-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("journal-error"))));
  EXPECT_EQ(writes("/api/accounting/journal-entries/").size(), 1u);
  EXPECT_TRUE(tester.exists(find::text("New Journal Entry")));  // still open with what was typed
  // Nothing was edited since the lost answer, so the same key goes out again; the server knows it
  // and adds no second entry.
  tester.tap(find::key("journal-save"));
  ASSERT_TRUE(waitFor(find::text("Journal entry created")));
  EXPECT_FALSE(tester.exists(find::text("New Journal Entry")));

  const auto sent = writes("/api/accounting/journal-entries/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  const json body = json::parse(sent[1].body);
  EXPECT_EQ(body["lines"][0]["debit"], "250.50");
  EXPECT_EQ(body["lines"][1]["credit"], "250.50");
  EXPECT_EQ(body["lines"][1]["account"], 41);
  {
    // The block releases the lock before the wait below. Held any longer, it would block the
    // handler that reads the list, and JE-1 might never show.
    std::lock_guard lock(mutex_);
    EXPECT_EQ(entries_.size(), 1u);
  }
  EXPECT_TRUE(waitFor(find::text("JE-1")));
}

// A refused entry corrected goes under a new key; an entry whose answer was lost and then edited is not
// sent: the first may be on the server, and the list behind, read again, shows it.
TEST_F(AccountingScreenTest, ARefusedJournalTakesANewKeyAndALostOneHoldsAnEditBack) {
  openTab("Journals");
  ASSERT_TRUE(waitFor(find::key("accounting-fab")));
  tester.tap(find::key("accounting-fab"));
  ASSERT_TRUE(waitFor(find::key("journal-debit")));
  tester.enterText(find::key("journal-memo"), "Refused");
  tester.enterText(find::key("journal-amount"), "10");
  choose("journal-debit", "1100 - Cash at bank");
  choose("journal-credit", "4100 - Sales");
  tester.tap(find::key("journal-save"));
  // The server records a request before it answers, so reaching a count of 1 does not mean the
  // refusal has arrived; settle() follows before the form is edited.
  ASSERT_TRUE(pumpUntil([&] { return writes("/api/accounting/journal-entries/").size() == 1; }));
  settle();
  // The 400 was a definite refusal, so the corrected entry is free to go out as a new one.
  tester.enterText(find::key("journal-memo"), "Owner loan");
  losing_->losesNext = 1;
  tester.tap(find::key("journal-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("journal-error"))));
  ASSERT_TRUE(waitFor(find::text("JE-1"))) << "the list behind is read again";
  tester.enterText(find::key("journal-memo"), "Owner loan, corrected");
  tester.tap(find::key("journal-save"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again")));
  settle();

  const auto sent = writes("/api/accounting/journal-entries/");
  // Two writes and not three: the refused one and the lost one. The tap after the edit sent
  // nothing.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(sent[1].body)["memo"], "Owner loan");
  EXPECT_TRUE(tester.exists(find::text("New Journal Entry")));
  std::lock_guard lock(mutex_);
  // One entry only: "Refused" was never saved, and "Owner loan" was saved although its answer was
  // lost.
  EXPECT_EQ(entries_.size(), 1u);
}

TEST_F(AccountingScreenTest, APeriodIsLockedOnlyAfterItsQuestionAndShowsLockedAfterTheRefresh) {
  openTab("Periods");
  fromMenu("accounting-period-menu-3", "Lock");
  ASSERT_TRUE(waitFor(find::text("Lock FY 2026?")));
  EXPECT_TRUE(writes("/api/accounting/periods/3/lock/").empty());
  // Cancelling must leave the period as it was; the empty list of writes below proves it.
  tester.tap(find::key("accounting-confirm-cancel"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writes("/api/accounting/periods/3/lock/").empty());

  fromMenu("accounting-period-menu-3", "Lock");
  ASSERT_TRUE(waitFor(find::key("accounting-confirm-ok")));
  tester.tap(find::key("accounting-confirm-ok"));
  ASSERT_TRUE(waitFor(find::text("FY 2026 updated")));
  EXPECT_EQ(writes("/api/accounting/periods/3/lock/").size(), 1u);
  // The refresh read the periods again and shows the period locked; it now offers "Reopen".
  ASSERT_TRUE(waitFor(find::text("Locked"))) << shownTexts();
  // Reopening is sent at once, without a question.
  fromMenu("accounting-period-menu-3", "Reopen");
  ASSERT_TRUE(pumpUntil([&] { return writes("/api/accounting/periods/3/reopen/").size() == 1; }));
  // The write has already been recorded by now, so a question here would have come too late or not
  // held it back.
  EXPECT_FALSE(tester.exists(find::key("accounting-confirm")));
}

// A period closed whose answer is lost says it may have been recorded, never the lost connection, and the
// periods read again show it closed as the server holds it.
TEST_F(AccountingScreenTest, APeriodCloseWhoseAnswerIsLostShowsThePeriodAsTheServerHoldsIt) {
  openTab("Periods");
  fromMenu("accounting-period-menu-3", "Close permanently");
  ASSERT_TRUE(waitFor(find::key("accounting-confirm-ok")));
  // Armed after the question is open, so the answer lost is that of the close itself.
  losing_->losesNext = 1;
  tester.tap(find::key("accounting-confirm-ok"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The close had no answer to take a status from, so "Closed" can only come from reading the
  // periods again.
  ASSERT_TRUE(waitFor(find::text("Closed"))) << "the periods were not read again";
  EXPECT_EQ(writes("/api/accounting/periods/3/close/").size(), 1u);
  EXPECT_FALSE(tester.exists(find::key("accounting-period-menu-3"))) << "a closed period still offers its actions";
}

// A period lock refused as a conflict (closed on another device meanwhile): the refusal's own text, and the
// periods read again show it closed, with nothing left to offer.
TEST_F(AccountingScreenTest, APeriodLockRefusedAsAConflictShowsThePeriodAsTheServerHoldsIt) {
  openTab("Periods");
  fromMenu("accounting-period-menu-3", "Lock");
  ASSERT_TRUE(waitFor(find::key("accounting-confirm-ok")));
  // Set only after the menu has been used: the period has to be loaded as open for "Lock" to be
  // offered at all.
  periodClosedElsewhere_ = true;
  tester.tap(find::key("accounting-confirm-ok"));
  ASSERT_TRUE(waitFor(find::textContaining("This period was closed by someone else."))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Closed"))) << "the periods were not read again";
  EXPECT_EQ(writes("/api/accounting/periods/3/lock/").size(), 1u);
  EXPECT_FALSE(tester.exists(find::key("accounting-period-menu-3"))) << "a closed period still offers its actions";
}

TEST_F(AccountingScreenTest, AReconciliationCompletesWithItsDifferenceAcceptedUnderANewKey) {
  openTab("Banking");
  ASSERT_TRUE(waitFor(find::key("accounting-reconciliation-complete-5")));
  tester.tap(find::key("accounting-reconciliation-complete-5"));
  ASSERT_TRUE(waitFor(find::text("Statement and ledger differ")));
  EXPECT_TRUE(tester.exists(find::text("The ledger balance differs from the statement by " + PriceFormatter::format(12.5) +
                                       ". Complete anyway and record this difference?")));
  tester.tap(find::text("Accept difference"));
  ASSERT_TRUE(waitFor(find::text("Reconciliation completed")));
  const auto sent = writes("/api/accounting/bank-reconciliations/5/complete/");
  // The first request asks without accepting and is refused with the difference; the second
  // carries the user's consent. Their bodies differ, so they must not share a key, or a server
  // that remembers keys could take the second for a repeat of the first.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"accept_difference", false}}));
  EXPECT_EQ(json::parse(sent[1].body), (json{{"accept_difference", true}}));
  EXPECT_NE(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  // After the refresh the reconciliation is no longer offered for completion.
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("accounting-reconciliation-complete-5")); }));
}

TEST_F(AccountingScreenTest, OpeningBalancesThatFailedToLoadTakeNoLineUntilTheyLoad) {
  // Must be set before the dialog opens, as it is the dialog's first read of the lines that has to
  // fail.
  failOpening_ = true;
  openTab("Periods");
  fromMenu("accounting-period-menu-3", "Opening balances");
  ASSERT_TRUE(waitFor(find::key("opening-lines-error")));
  EXPECT_FALSE(tester.exists(find::key("opening-totals")));  // no 0 | 0 in green
  ASSERT_TRUE(waitFor(find::key("opening-account")));  // the form comes with the accounts, which load apart
  choose("opening-account", "1100 - Cash at bank");
  tester.enterText(find::key("opening-amount"), "250");
  // The account and amount are valid here, so the failed load is the only thing that can hold the
  // line back.
  tester.tap(find::key("opening-add"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(writes("/api/accounting/opening-balances/").empty());

  tester.tap(find::text("Retry").last());
  ASSERT_TRUE(waitFor(find::key("opening-totals")));
  // Only the side is changed after the retry: the account and the 250 typed before it must still
  // be in the form for the line to go out.
  tester.tap(find::text("Credit").last());
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::key("opening-add"));
  ASSERT_TRUE(pumpUntil([&] { return writes("/api/accounting/opening-balances/").size() == 1; }));
  const json body = json::parse(writes("/api/accounting/opening-balances/")[0].body);
  // The unused side of an opening line is sent as "0.00", where a journal line sends "0".
  EXPECT_EQ(body["debit"], "0.00");
  EXPECT_EQ(body["credit"], "250.00");
}

// The opening balances dialog says its own checks and a line whose answer was lost inside itself, above its
// buttons: the page's messages lie under the dialog.
TEST_F(AccountingScreenTest, OpeningBalancesSayWhyALineWasNotAddedInsideTheDialog) {
  openTab("Periods");
  fromMenu("accounting-period-menu-3", "Opening balances");
  ASSERT_TRUE(waitFor(find::key("opening-totals")));
  ASSERT_TRUE(waitFor(find::key("opening-account")));
  // Tapped with the form still empty, to reach the dialog's own check before anything is sent.
  tester.tap(find::key("opening-add"));
  ASSERT_TRUE(waitFor(find::text("Choose an account and enter an amount").inside(find::key("opening-balances-error"))));
  EXPECT_TRUE(writes("/api/accounting/opening-balances/").empty());

  choose("opening-account", "1100 - Cash at bank");
  tester.enterText(find::key("opening-amount"), "250");
  losing_->losesNext = 1;
  tester.tap(find::key("opening-add"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("opening-balances-error"))));
  EXPECT_EQ(writes("/api/accounting/opening-balances/").size(), 1u);
  EXPECT_TRUE(tester.exists(find::key("opening-balances")));
}

// An opening line and a journal entry refused as a conflict (the books changed on another device meanwhile):
// each dialog says the refusal inside itself and stays, and what lies behind it is read again.
TEST_F(AccountingScreenTest, AnOpeningLineOrAnEntryRefusedAsAConflictReadsWhatIsBehindAgain) {
  openTab("Periods");
  fromMenu("accounting-period-menu-3", "Opening balances");
  ASSERT_TRUE(waitFor(find::key("opening-totals")));
  ASSERT_TRUE(waitFor(find::key("opening-account")));
  choose("opening-account", "1100 - Cash at bank");
  tester.enterText(find::key("opening-amount"), "250");
  pumpFor(std::chrono::milliseconds(100));
  // Reads alone are total requests minus writes. The count is taken after a short pause so the
  // dialog's first load is in it, and a higher count later must be a new read.
  const std::size_t lineReads = server.requestsTo("/api/accounting/opening-balances/").size() - writes("/api/accounting/opening-balances/").size();
  openingConflict_ = true;
  tester.tap(find::key("opening-add"));
  ASSERT_TRUE(waitFor(find::textContaining("The opening balances were changed by someone else.").inside(find::key("opening-balances-error"))))
      << shownTexts();
  EXPECT_TRUE(pumpUntil([&] {
    return server.requestsTo("/api/accounting/opening-balances/").size() - writes("/api/accounting/opening-balances/").size() > lineReads;
  })) << "the lines were not read again";
  EXPECT_EQ(writes("/api/accounting/opening-balances/").size(), 1u);
  // The dialog covers the page, so it is closed before the tabs behind it are used.
  tester.tap(find::key("opening-close"));
  pumpFor(std::chrono::milliseconds(100));

  openTab("Journals");
  ASSERT_TRUE(waitFor(find::key("accounting-fab")));
  tester.tap(find::key("accounting-fab"));
  ASSERT_TRUE(waitFor(find::key("journal-debit")));
  tester.enterText(find::key("journal-memo"), "Clashing");
  tester.enterText(find::key("journal-amount"), "40");
  choose("journal-debit", "1100 - Cash at bank");
  choose("journal-credit", "4100 - Sales");
  tester.tap(find::key("journal-save"));
  ASSERT_TRUE(waitFor(find::textContaining("The books were changed by someone else.").inside(find::key("journal-error")))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("New Journal Entry")));  // still open with what was typed
  // JE-90 is added by the server while it refuses this entry, so it can only show if the list was
  // read after the refusal.
  EXPECT_TRUE(waitFor(find::text("JE-90"))) << "the entries were not read again\n" << shownTexts();
}

TEST_F(AccountingScreenTest, ASecondPostOfTheSameEntryIsIgnoredWhileTheFirstRuns) {
  {
    // The lock ends with the block, before the screen asks for the list and its handler needs the
    // mutex.
    std::lock_guard lock(mutex_);
    entries_.push_back({{"id", 7}, {"entry_number", "JE-7"}, {"status", "draft"}});
  }
  // Set before the first "Post", so that it is still unanswered when the second is tapped.
  holdPosts_ = true;
  openTab("Journals");
  fromMenu("accounting-journal-menu-7", "Post");
  ASSERT_TRUE(pumpUntil([&] { return writes("/api/accounting/journal-entries/7/post/").size() == 1; }));
  fromMenu("accounting-journal-menu-7", "Post");
  // Gives a second request time to reach the server while the first is still held; released
  // sooner, the test could not tell an ignored tap from one sent after the first had finished.
  pumpFor(std::chrono::milliseconds(100));
  holdPosts_ = false;
  ASSERT_TRUE(waitFor(find::text("JE-7 updated")));
  EXPECT_EQ(writes("/api/accounting/journal-entries/7/post/").size(), 1u);
}

}  // namespace
