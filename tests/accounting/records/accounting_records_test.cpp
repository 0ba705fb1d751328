// The ledger's records read from the server's JSON: the field rules (whole numbers, amounts, texts, flags,
// dates, lists), the flag that reads differently per record, the account-type label, the report key by
// calendar day, and the failure text the accounting screens show.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/models/accounting/accounting_report_request.hpp"
#include "data/models/accounting/banking_records.hpp"
#include "data/models/accounting/ledger_records.hpp"
#include "data/models/accounting/report_records.hpp"
#include "data/services/local_time.hpp"
#include "screens/accounting/accounting_error.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// Expected dates are built from local midnight, as a date without a time is read, so the tests
// hold in any time zone.
Timestamp localAt(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
  return localMidnight(Date{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}) + hours(hour) +
         minutes(minute);
}

// One record type serves to show how each kind of field reads. A value that can't be used gives 0
// or empty text instead of an exception, and so does a missing key, which is why rows may name
// only the fields they are about.
TEST(AccountingRecords, FieldRulesReadEveryJsonForm) {
  struct Case {
    const char* name;
    json line;
    std::int64_t id;
    std::int64_t account;
    double debit;
    std::string description;
  };
  // Whole numbers are cut toward zero, so 12.9 gives 12 and -3.7 gives -3, not -4. The text "12.5"
  // is refused as an id and gives 0, yet reads as 12.5 for an amount. A boolean is no number, but
  // it does become text in a description.
  const std::vector<Case> cases{
      {"plain", {{"id", 12}, {"account", 4}, {"debit", 12.5}, {"description", "Rent"}}, 12, 4, 12.5, "Rent"},
      {"real id truncated", {{"id", 12.9}, {"account", -3.7}}, 12, -3, 0, ""},
      {"fraction text is no whole number", {{"id", "12.5"}, {"account", "7"}, {"debit", "12.5"}}, 0, 7, 12.5, ""},
      {"unreadable texts", {{"id", "twelve"}, {"debit", "lots"}, {"account", true}}, 0, 0, 0, ""},
      {"nulls take defaults", {{"id", nullptr}, {"debit", nullptr}, {"description", nullptr}}, 0, 0, 0, ""},
      {"a number as text", {{"description", 7}}, 0, 0, 0, "7"},
      {"a boolean as text", {{"description", false}}, 0, 0, 0, "false"},
      {"not an object", json::array({1, 2}), 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    const JournalLine line = JournalLine::fromJson(c.line);
    EXPECT_EQ(line.id, c.id) << c.name;
    EXPECT_EQ(line.account, c.account) << c.name;
    EXPECT_DOUBLE_EQ(line.debit, c.debit) << c.name;
    EXPECT_EQ(line.description, c.description) << c.name;
  }
}

// The same key follows three rules. A journal entry needs a clear yes: "TRUE" in any case or a
// number other than 0, and a missing key is false. The balance sheet reads values the same way,
// but a missing key is true. The trial balance is true for everything in the table except the
// boolean false, so even the text "false" and the number 0 count as balanced.
TEST(AccountingRecords, BalancedFlagReadsPerRecord) {
  struct Case {
    const char* name;
    json value;  // null: the key is absent
    bool journal;
    bool trialBalance;
    bool balanceSheet;
  };
  const std::vector<Case> cases{
      {"text false", "false", false, true, false},
      {"text TRUE", "TRUE", true, true, true},
      {"text yes", "yes", false, true, false},
      {"text 1", "1", false, true, false},
      {"number 0", 0, false, true, false},
      {"number 2", 2, true, true, true},
      {"boolean false", false, false, false, false},
      {"absent", nullptr, false, true, true},
  };
  for (const auto& c : cases) {
    json entry = json::object(), summary = json::object();
    // One assignment fills both objects, because the journal entry keeps the flag at its top level
    // while the two reports keep it inside "summary".
    if (!c.value.is_null()) entry["is_balanced"] = summary["is_balanced"] = c.value;
    EXPECT_EQ(JournalEntry::fromJson(entry).isBalanced, c.journal) << c.name;
    EXPECT_EQ(TrialBalanceSummary::fromJson(json{{"summary", summary}}).isBalanced, c.trialBalance) << c.name;
    EXPECT_EQ(BalanceSheet::fromJson(json{{"summary", summary}}).isBalanced, c.balanceSheet) << c.name;
  }
}

TEST(AccountingRecords, OtherFlagsAndDefaults) {
  // The default of true applies to a missing key only. A text that isn't a yes, such as "yes"
  // itself, reads as false.
  EXPECT_FALSE(Account::fromJson(json{{"is_active", "yes"}}).isActive);
  EXPECT_TRUE(Account::fromJson(json::object()).isActive);
  EXPECT_TRUE(AccountingBankAccount::fromJson(json::object()).isActive);
  EXPECT_TRUE(BankStatementEntry::fromJson(json{{"is_reconciled", 1}}).isReconciled);

  const JournalEntry entry = JournalEntry::fromJson(json::object());
  // An empty object still gives a usable record: status and label have defaults that match each
  // other, while the date stays without a value rather than becoming today.
  EXPECT_EQ(entry.status, "draft");
  EXPECT_EQ(entry.statusDisplay, "Draft");
  EXPECT_FALSE(entry.entryDate.has_value());
  const FinancialPeriod period = FinancialPeriod::fromJson(json::object());
  EXPECT_EQ(period.status, "open");
  EXPECT_EQ(period.statusDisplay, "Open");
  EXPECT_EQ(Account::fromJson(json::object()).normalBalance, "debit");
}

TEST(AccountingRecords, DatesReadIsoFormsAndNowWhereTheRecordSaysSo) {
  const JournalEntry entry = JournalEntry::fromJson(
      json{{"entry_date", "2025-05-01"}, {"posted_at", "2025-05-01T10:00:00Z"}});
  // A date alone means midnight in local time, while the text ending in Z below is a fixed moment
  // in UTC. The two expected values are therefore built in different ways. Comparing the optional
  // with a plain time also fails if it is empty.
  EXPECT_EQ(entry.entryDate, localAt(2025, 5, 1));
  EXPECT_EQ(entry.postedAt, Timestamp(sys_days(2025y / May / 1) + hours(10)));
  EXPECT_FALSE(JournalEntry::fromJson(json{{"entry_date", "not a date"}}).entryDate.has_value());
  // A number isn't taken for a date, even when its digits look like one.
  EXPECT_FALSE(JournalEntry::fromJson(json{{"entry_date", 20250501}}).entryDate.has_value());

  // A bank statement line without a date takes the current time. The clock is read before and
  // after, and the result must lie between the two, both ends included.
  const Timestamp before = currentTimestamp();
  const BankStatementEntry line = BankStatementEntry::fromJson(json::object());
  const Timestamp after = currentTimestamp();
  EXPECT_GE(line.transactionDate, before);
  EXPECT_LE(line.transactionDate, after);
}

TEST(AccountingRecords, ListsSkipWhatIsNoObject) {
  // Of the three elements only the object becomes a line; the 5 and the text are dropped without
  // an error. `json::array` spells out that a list is meant, as the library turns a brace list of
  // key and value pairs into an object.
  const JournalEntry entry = JournalEntry::fromJson(json{{"lines", json::array({{{"id", 1}}, 5, "line"})}});
  ASSERT_EQ(entry.lines.size(), 1u);
  EXPECT_EQ(entry.lines[0].id, 1);
  // A text where a list belongs gives an empty list.
  EXPECT_TRUE(JournalEntry::fromJson(json{{"lines", "none"}}).lines.empty());

  const StatementImportResult result =
      StatementImportResult::fromJson(json{{"imported", "3"}, {"problems", json::array({"Row 2: no date", 7})}});
  EXPECT_EQ(result.imported, 3);
  // Lists of texts follow another rule than lists of records: the number 7 is kept and turned into
  // "7", not skipped.
  EXPECT_EQ(result.problems, (std::vector<std::string>{"Row 2: no date", "7"}));
  EXPECT_TRUE(StatementImportResult::fromJson(json{{"problems", "bad"}}).problems.empty());
}

TEST(AccountingRecords, BankAccountLinkAndCurrency) {
  // The default currency comes from the formatter, so it has to be set up before the first account
  // is read.
  PriceFormatter::configure();
  EXPECT_FALSE(AccountingBankAccount::fromJson(json::object()).account.has_value());
  // A missing link and an unreadable one differ: without the key there is no value, while the text
  // "cash" gives a link with the value 0. Code that only asks whether a link exists sees the
  // second as present.
  EXPECT_EQ(AccountingBankAccount::fromJson(json{{"account", "cash"}}).account, 0);
  EXPECT_EQ(AccountingBankAccount::fromJson(json{{"account", 9}}).account, 9);
  EXPECT_EQ(AccountingBankAccount::fromJson(json::object()).currency, PriceFormatter::currencyCode());
  EXPECT_EQ(AccountingBankAccount::fromJson(json{{"currency", "USD"}}).currency, "USD");
}

// The income statement uses the same names twice: "cost_of_goods_sold" inside "summary" is the
// total, and at the top level it is the list of accounts. The reader must keep the two apart.
TEST(AccountingRecords, ReportsReadTheirNestedObjects) {
  const AccountingIncomeStatement statement = AccountingIncomeStatement::fromJson(json{
      {"period", {{"start_date", "2025-05-01"}, {"end_date", "2025-05-31"}}},
      {"summary", {{"cost_of_goods_sold", "40.5"}, {"operating_expenses", 12}, {"net_profit", 47.5}}},
      {"cost_of_goods_sold", json::array({{{"id", 3}, {"amount", "40.5"}}})},
      {"operating_expenses", json::array({{{"account_id", 8}, {"id", 99}, {"amount", 12}}})},
  });
  EXPECT_EQ(statement.startDate, localAt(2025, 5, 1));
  EXPECT_DOUBLE_EQ(statement.costOfGoodsSoldTotal, 40.5);
  EXPECT_DOUBLE_EQ(statement.operatingExpensesTotal, 12);
  EXPECT_DOUBLE_EQ(statement.netProfit, 47.5);
  ASSERT_EQ(statement.costOfGoodsSold.size(), 1u);
  EXPECT_EQ(statement.costOfGoodsSold[0].accountId, 3);  // "id" when there is no "account_id"
  ASSERT_EQ(statement.operatingExpenses.size(), 1u);
  // When both keys are present, "account_id" wins over "id": 8, not 99.
  EXPECT_EQ(statement.operatingExpenses[0].accountId, 8);
  // "period" and "summary" that are no objects give defaults.
  EXPECT_FALSE(AccountingIncomeStatement::fromJson(json{{"period", "May"}, {"summary", 3}}).startDate.has_value());

  // The totals row exists even if the server sends none, with zero amounts and a fixed name.
  const AgingReport noTotals = AgingReport::fromJson(json::object());
  EXPECT_EQ(noTotals.totals.party, "Total");
  EXPECT_EQ(noTotals.totals.total, 0);
  const AgingReport named = AgingReport::fromJson(
      json{{"totals", {{"party", "Everyone"}, {"total", "250"}}}, {"rows", json::array({{{"party", "Ann"}, {"party_id", 4}}})}});
  // The name of the totals row stays "Total" although the server calls it "Everyone"; only its
  // amounts are taken over.
  EXPECT_EQ(named.totals.party, "Total");
  EXPECT_DOUBLE_EQ(named.totals.total, 250);
  ASSERT_EQ(named.rows.size(), 1u);
  // A party's id is kept as text, so the number 4 reads as "4". The totals row belongs to no party
  // and has no id.
  EXPECT_EQ(named.rows[0].partyId, "4");
  EXPECT_FALSE(named.totals.partyId.has_value());

  const CashFlowReport flow = CashFlowReport::fromJson(
      json{{"operating", {{"rows", json::array({{{"label", "Sales"}, {"amount", "10"}}})}, {"total", 10}}},
           {"investing", "none"}});
  ASSERT_EQ(flow.operating.rows.size(), 1u);
  EXPECT_EQ(flow.operating.rows[0].label, "Sales");
  // A section that isn't an object becomes an empty section, and the sections beside it are still
  // read.
  EXPECT_TRUE(flow.investing.rows.empty());

  // The account's code and name come from a nested "account" object and are stored directly on the
  // ledger.
  const AccountLedger ledger = AccountLedger::fromJson(json{{"account", {{"code", "1000"}, {"name", "Cash"}}}});
  EXPECT_EQ(ledger.accountCode, "1000");
  EXPECT_EQ(ledger.accountName, "Cash");
}

// The figures add up, which makes a swapped field easy to spot: 100.50 + 40 - 25 = 115.5, and the
// line's balance is 100.50 + 40 = 140.5. Some amounts are sent as text and some as numbers, and
// both must read alike.
TEST(AccountingRecords, PartyStatementReadsEveryKey) {
  const PartyStatement statement = PartyStatement::fromJson(json{
      {"party_name", "Acme Ltd"},
      {"opening_balance", "100.50"},
      {"total_charges", 40},
      {"total_payments", "25"},
      {"closing_balance", 115.5},
      {"lines", json::array({{{"date", "2025-05-02"},
                              {"reference", "INV-7"},
                              {"description", "Goods"},
                              {"charge", "40"},
                              {"payment", 0},
                              {"balance", 140.5}},
                             "junk"})}});
  EXPECT_EQ(statement.partyName, "Acme Ltd");
  EXPECT_DOUBLE_EQ(statement.openingBalance, 100.5);
  EXPECT_DOUBLE_EQ(statement.totalCharges, 40);
  EXPECT_DOUBLE_EQ(statement.totalPayments, 25);
  EXPECT_DOUBLE_EQ(statement.closingBalance, 115.5);
  // The "junk" element is dropped, so one line remains. The assert keeps the indexed checks below
  // from reading past an empty list.
  ASSERT_EQ(statement.lines.size(), 1u);
  EXPECT_EQ(statement.lines[0].date, localAt(2025, 5, 2));
  EXPECT_EQ(statement.lines[0].reference, "INV-7");
  EXPECT_EQ(statement.lines[0].description, "Goods");
  EXPECT_DOUBLE_EQ(statement.lines[0].charge, 40);
  EXPECT_DOUBLE_EQ(statement.lines[0].payment, 0);
  EXPECT_DOUBLE_EQ(statement.lines[0].balance, 140.5);

  const PartyStatement empty = PartyStatement::fromJson(json::object());
  EXPECT_EQ(empty.partyName, "");
  EXPECT_DOUBLE_EQ(empty.closingBalance, 0);
  EXPECT_TRUE(empty.lines.empty());
}

TEST(AccountingRecords, AccountTypeLabels) {
  // Each underscore becomes one space and each word gets a capital, small words such as "Of"
  // included. Two underscores in a row therefore give two spaces, as in "A  B", and empty text
  // stays empty.
  const std::vector<std::pair<std::string, std::string>> labels{
      {"asset", "Asset"}, {"cost_of_goods_sold", "Cost Of Goods Sold"}, {"a__b", "A  B"}, {"", ""}, {"debit", "Debit"}};
  for (const auto& [value, label] : labels) EXPECT_EQ(accountingLabel(value), label) << value;

  // The label is worked out from "account_type" only when the server sends none; a label it does
  // send is shown unchanged.
  EXPECT_EQ(Account::fromJson(json{{"account_type", "asset"}}).accountTypeDisplay, "Asset");
  EXPECT_EQ(Account::fromJson(json::object()).accountTypeDisplay, "");
  EXPECT_EQ(Account::fromJson(json{{"account_type", "asset"}, {"account_type_display", "Assets (current)"}})
                .accountTypeDisplay,
            "Assets (current)");
}

// The key ignores the time of day at both ends. 09:00 on 1 May to midnight on 31 May equals
// midnight on 1 May to 23:59 on 31 May, while a start on 2 May is another key.
TEST(AccountingReportRequestKey, SameCalendarDaysAreOneKey) {
  const AccountingReportRequest morning(localAt(2025, 5, 1, 9), localAt(2025, 5, 31));
  const AccountingReportRequest wholeDays(localAt(2025, 5, 1), localAt(2025, 5, 31, 23, 59));
  const AccountingReportRequest nextDay(localAt(2025, 5, 2), localAt(2025, 5, 31));
  EXPECT_EQ(morning, wholeDays);
  // Equal keys must have equal hashes, or an unordered container could hold the same days twice.
  // Of the three keys put into the set below, two remain.
  EXPECT_EQ(std::hash<AccountingReportRequest>{}(morning), std::hash<AccountingReportRequest>{}(wholeDays));
  EXPECT_FALSE(morning == nextDay);
  const std::unordered_set<AccountingReportRequest> keys{morning, wholeDays, nextDay};
  EXPECT_EQ(keys.size(), 2u);
}

// Only one prefix at the very start is removed: "Exception: Exception: twice" keeps its second
// one, and a prefix in the middle of the text stays where it is.
TEST(AccountingErrorText, StripsALeadingExceptionPrefixAndTrims) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Exception: Failed to create account", "Failed to create account"},
      {"Exception: Exception: twice", "Exception: twice"},
      {"Failed: Exception: inside", "Failed: Exception: inside"},
      {"  Plain text  ", "Plain text"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(_accountingError(std::make_exception_ptr(std::runtime_error(text))), shown) << text;
  }
  // A thrown value that isn't a standard exception has no message to show, so a fixed text takes
  // its place.
  EXPECT_EQ(_accountingError(std::make_exception_ptr(42)), "An unknown error occurred");
}

}  // namespace
