#include "data/models/accounting/ledger_records.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace {

namespace field = accounting_field;

const auto kJournalLineFields = std::tuple{
    jsonField("id", &JournalLine::id, field::integer),
    jsonField("account", &JournalLine::account, field::integer),
    jsonField("account_code", &JournalLine::accountCode, field::text),
    jsonField("account_name", &JournalLine::accountName, field::text),
    jsonField("description", &JournalLine::description, field::text),
    jsonField("debit", &JournalLine::debit, field::number),
    jsonField("credit", &JournalLine::credit, field::number),
};

const auto kJournalEntryFields = std::tuple{
    jsonField("id", &JournalEntry::id, field::integer),
    jsonField("entry_number", &JournalEntry::entryNumber, field::text),
    jsonField("entry_date", &JournalEntry::entryDate, field::date),
    jsonField("memo", &JournalEntry::memo, field::text),
    jsonField("source_type", &JournalEntry::sourceType, field::text),
    jsonField("source_id", &JournalEntry::sourceId, field::text),
    jsonField("status", &JournalEntry::status, field::textOr("draft")),
    jsonField("status_display", &JournalEntry::statusDisplay, field::textOr("Draft")),
    jsonField("period_name", &JournalEntry::periodName, field::text),
    jsonField("debit_total", &JournalEntry::debitTotal, field::number),
    jsonField("credit_total", &JournalEntry::creditTotal, field::number),
    jsonField("is_balanced", &JournalEntry::isBalanced, field::flag),
    jsonField("lines", &JournalEntry::lines, field::list<JournalLine>),
    jsonField("posted_at", &JournalEntry::postedAt, field::date),
};

// Read when present and not null; the default otherwise.
constexpr auto mobileMoney = onValue([](const nlohmann::json& value) -> std::optional<bool> {
  if (value.is_null()) return std::nullopt;
  return _bool(value);
});

// The account's keys but its type's label, which defaults to a label made of the type.
const auto kAccountFields = std::tuple{
    jsonField("id", &Account::id, field::integer),
    jsonField("code", &Account::code, field::text),
    jsonField("name", &Account::name, field::text),
    jsonField("account_type", &Account::accountType, field::text),
    jsonField("normal_balance", &Account::normalBalance, field::textOr("debit")),
    jsonField("parent_code", &Account::parentCode, field::text),
    jsonField("is_control_account", &Account::isControlAccount, field::flag),
    jsonField("is_bank_account", &Account::isBankAccount, field::flag),
    jsonField("is_cash_account", &Account::isCashAccount, field::flag),
    jsonField("is_system", &Account::isSystem, field::flag),
    jsonField("is_active", &Account::isActive, field::flagOrTrue),
    jsonField("balance", &Account::balance, field::number),
    jsonField("is_mobile_money", &Account::isMobileMoney, mobileMoney),
};

const auto kPeriodFields = std::tuple{
    jsonField("id", &FinancialPeriod::id, field::integer),
    jsonField("name", &FinancialPeriod::name, field::text),
    jsonField("starts_on", &FinancialPeriod::startsOn, field::date),
    jsonField("ends_on", &FinancialPeriod::endsOn, field::date),
    jsonField("status", &FinancialPeriod::status, field::textOr("open")),
    jsonField("status_display", &FinancialPeriod::statusDisplay, field::textOr("Open")),
};

const auto kOpeningLineFields = std::tuple{
    jsonField("id", &OpeningBalanceLine::id, field::integer),
    jsonField("account", &OpeningBalanceLine::account, field::integer),
    jsonField("account_code", &OpeningBalanceLine::accountCode, field::text),
    jsonField("account_name", &OpeningBalanceLine::accountName, field::text),
    jsonField("debit", &OpeningBalanceLine::debit, field::number),
    jsonField("credit", &OpeningBalanceLine::credit, field::number),
};

const auto kPostingFailureFields = std::tuple{
    jsonField("id", &PostingFailure::id, field::integer),
    jsonField("action", &PostingFailure::action, field::text),
    jsonField("description", &PostingFailure::description, field::text),
    jsonField("error", &PostingFailure::error, field::text),
    jsonField("attempts", &PostingFailure::attempts, field::integer),
    jsonField("can_retry", &PostingFailure::canRetry, field::flag),
    jsonField("updated_at", &PostingFailure::updatedAt, field::date),
};

}  // namespace

JournalLine JournalLine::fromJson(const nlohmann::json& json) { return readFields<JournalLine>(json, kJournalLineFields); }

JournalEntry JournalEntry::fromJson(const nlohmann::json& json) {
  return readFields<JournalEntry>(json, kJournalEntryFields);
}

Account Account::fromJson(const nlohmann::json& json) {
  auto account = readFields<Account>(json, kAccountFields);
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
    return std::tie(a.id, a.code, a.name, a.accountType, a.accountTypeDisplay, a.normalBalance, a.parentCode,
                    a.isControlAccount, a.isBankAccount, a.isCashAccount, a.isSystem, a.isActive, a.balance);
  };
  return fields(*this) == fields(other);
}
