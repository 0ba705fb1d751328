#include "data/models/accounting/ledger_records.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace field = accounting_read;

JournalLine JournalLine::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  JournalLine line;
  line.id = field::integer(f.value("id"));
  line.account = field::integer(f.value("account"));
  line.accountCode = field::text(f.value("account_code"));
  line.accountName = field::text(f.value("account_name"));
  line.description = field::text(f.value("description"));
  line.debit = field::number(f.value("debit"));
  line.credit = field::number(f.value("credit"));
  return line;
}

JournalEntry JournalEntry::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  JournalEntry entry;
  entry.id = field::integer(f.value("id"));
  entry.entryNumber = field::text(f.value("entry_number"));
  entry.entryDate = _date(f.value("entry_date"));
  entry.memo = field::text(f.value("memo"));
  entry.sourceType = field::text(f.value("source_type"));
  entry.sourceId = field::text(f.value("source_id"));
  entry.status = field::text(f.value("status"), "draft");
  entry.statusDisplay = field::text(f.value("status_display"), "Draft");
  entry.periodName = field::text(f.value("period_name"));
  entry.debitTotal = field::number(f.value("debit_total"));
  entry.creditTotal = field::number(f.value("credit_total"));
  entry.isBalanced = _bool(f.value("is_balanced"));
  entry.lines = _mapList(f.value("lines"), JournalLine::fromJson);
  entry.postedAt = _date(f.value("posted_at"));
  return entry;
}

Account Account::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  Account account;
  account.id = field::integer(f.value("id"));
  account.code = field::text(f.value("code"));
  account.name = field::text(f.value("name"));
  account.accountType = field::text(f.value("account_type"));
  account.accountTypeDisplay = field::text(f.value("account_type_display"), accountingLabel(account.accountType));
  account.normalBalance = field::text(f.value("normal_balance"), "debit");
  account.parentCode = field::text(f.value("parent_code"));
  account.isControlAccount = _bool(f.value("is_control_account"));
  account.isBankAccount = _bool(f.value("is_bank_account"));
  account.isCashAccount = _bool(f.value("is_cash_account"));
  account.isSystem = _bool(f.value("is_system"));
  account.isActive = _bool(f.value("is_active"), true);
  account.balance = field::number(f.value("balance"));
  if (f.find("is_mobile_money")) account.isMobileMoney = _bool(f.value("is_mobile_money"));
  return account;
}

FinancialPeriod FinancialPeriod::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  FinancialPeriod period;
  period.id = field::integer(f.value("id"));
  period.name = field::text(f.value("name"));
  period.startsOn = _date(f.value("starts_on"));
  period.endsOn = _date(f.value("ends_on"));
  period.status = field::text(f.value("status"), "open");
  period.statusDisplay = field::text(f.value("status_display"), "Open");
  return period;
}

OpeningBalanceLine OpeningBalanceLine::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  OpeningBalanceLine line;
  line.id = field::integer(f.value("id"));
  line.account = field::integer(f.value("account"));
  line.accountCode = field::text(f.value("account_code"));
  line.accountName = field::text(f.value("account_name"));
  line.debit = field::number(f.value("debit"));
  line.credit = field::number(f.value("credit"));
  return line;
}

PostingFailure PostingFailure::fromJson(const nlohmann::json& json) {
  const JsonFields f(json);
  PostingFailure failure;
  failure.id = field::integer(f.value("id"));
  failure.action = field::text(f.value("action"));
  failure.description = field::text(f.value("description"));
  failure.error = field::text(f.value("error"));
  failure.attempts = field::integer(f.value("attempts"));
  failure.canRetry = _bool(f.value("can_retry"));
  failure.updatedAt = _date(f.value("updated_at"));
  return failure;
}

bool Account::operator==(const Account& other) const {
  const auto fields = [](const Account& a) {
    return std::tie(a.id, a.code, a.name, a.accountType, a.accountTypeDisplay, a.normalBalance, a.parentCode,
                    a.isControlAccount, a.isBankAccount, a.isCashAccount, a.isSystem, a.isActive, a.balance);
  };
  return fields(*this) == fields(other);
}
