/*
 * Builds the ledger records from JSON, one table per record. Each field list of the header is
 * expanded here with TAVRIN_RECORD_FIELD into a tuple of keys and readers, and readFields fills
 * the record from it. The reader names in the lists (field::text, mobileMoney) are looked up at
 * these expansions, so they must be declared above them. Account alone needs a second step after
 * its table.
 */
#include "data/models/accounting/ledger_records.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace {

namespace field = accounting_field;

const auto kJournalLineFields = std::tuple{TAVRIN_JOURNAL_LINE_FIELDS(TAVRIN_RECORD_FIELD, JournalLine)};

const auto kJournalEntryFields = std::tuple{TAVRIN_JOURNAL_ENTRY_FIELDS(TAVRIN_RECORD_FIELD, JournalEntry)};

// Read when present and not null; the default otherwise.
constexpr auto mobileMoney = onValue([](const nlohmann::json& value) -> std::optional<bool> {
  // Keeps an explicit false, which is an optional holding false, apart from null, which is an
  // empty one.
  if (value.is_null()) return std::nullopt;
  return _bool(value);
});

// The account's keys but its type's label, which defaults to a label made of the type.
const auto kAccountFields = std::tuple{TAVRIN_ACCOUNT_FIELDS(TAVRIN_RECORD_FIELD, Account)};

const auto kPeriodFields = std::tuple{TAVRIN_FINANCIAL_PERIOD_FIELDS(TAVRIN_RECORD_FIELD, FinancialPeriod)};

const auto kOpeningLineFields = std::tuple{TAVRIN_OPENING_BALANCE_LINE_FIELDS(TAVRIN_RECORD_FIELD, OpeningBalanceLine)};

const auto kPostingFailureFields = std::tuple{TAVRIN_POSTING_FAILURE_FIELDS(TAVRIN_RECORD_FIELD, PostingFailure)};

}  // namespace

JournalLine JournalLine::fromJson(const nlohmann::json& json) { return readFields<JournalLine>(json, kJournalLineFields); }

JournalEntry JournalEntry::fromJson(const nlohmann::json& json) {
  return readFields<JournalEntry>(json, kJournalEntryFields);
}

Account Account::fromJson(const nlohmann::json& json) {
  auto account = readFields<Account>(json, kAccountFields);
  // Must follow the table read: the fallback label is made from accountType, and the display label
  // has no key in the table.
  account.accountTypeDisplay =
      accounting_read::text(JsonFields(json).value("account_type_display"), accountingLabel(account.accountType));
  return account;
}

FinancialPeriod FinancialPeriod::fromJson(const nlohmann::json& json) {
  return readFields<FinancialPeriod>(json, kPeriodFields);
}

OpeningBalanceLine OpeningBalanceLine::fromJson(const nlohmann::json& json) {
  return readFields<OpeningBalanceLine>(json, kOpeningLineFields);
}

PostingFailure PostingFailure::fromJson(const nlohmann::json& json) {
  return readFields<PostingFailure>(json, kPostingFailureFields);
}

bool Account::operator==(const Account& other) const {
  const auto fields = [](const Account& a) {
    // Compares through references, without copying. A member added to the field list takes no part
    // until it is also named here.
    return std::tie(a.id, a.code, a.name, a.accountType, a.accountTypeDisplay, a.normalBalance, a.parentCode,
                    a.isControlAccount, a.isBankAccount, a.isCashAccount, a.isSystem, a.isActive, a.balance);
  };
  return fields(*this) == fields(other);
}
