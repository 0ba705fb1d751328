/*
 * Turns calls about the journal, accounts, periods, banking, posting failures and reports into
 * HTTP requests and their JSON answers into typed records. Lists read whole go through readAll,
 * which walks the pages before it converts a single row, and single reports go through readOne,
 * where a flag decides whether a success other than 200 is read at all. Writes that carry the
 * caller's key go through write; the answer then becomes a record, is replaced by a fresh read
 * when it has no body, or is dropped. Exceptions raised on the way, plain ones included, are
 * handed to rethrowTyped at the edge of an operation, so the lambdas and helpers inside may throw
 * whatever suits them.
 */
#include "data/repositories/modules/accounting_repository.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/method_call.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/local_time.hpp"
#include "net/file_kind.hpp"

namespace {

using json = nlohmann::json;

// Ends in a slash, so the parts given to path() start without one: "accounts/" becomes
// "/api/accounting/accounts/".
constexpr const char* kBase = "/api/accounting/";

// Only for the part below the base. A constant that already holds the full path, such as
// kOpeningBalancesPath, must not pass through here or the prefix would appear twice.
std::string path(std::string_view rest) { return fmt::format("{}{}", kBase, rest); }

// A failure that is the operation's own sentence.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// An item of a list that is not an object spoils the whole list.
template <typename Record>
std::vector<Record> recordsOf(const std::vector<json>& items) {
  // The records come out in the order of the items, and an empty list gives an empty vector. The
  // check stands before fromJson, so a bad third item throws away the two records already built
  // instead of returning a shortened list that looks complete.
  std::vector<Record> records;
  records.reserve(items.size());
  for (const auto& item : items) {
    if (!item.is_object()) throw JsonReadError("a list item is not an object");
    records.push_back(Record::fromJson(item));
  }
  return records;
}

}  // namespace

// The difference goes into the message as text and is also kept as a number, so that a caller can
// show or compare it without taking the sentence apart.
ReconciliationDifferenceException::ReconciliationDifferenceException(double difference,
                                                                     std::optional<net::HttpFailure> failure)
    : ApiException("The statement and the ledger differ by " + numberText(difference) + ".", std::move(failure)),
      difference_(difference) {}

// ---- helpers ----

json AccountingRepository::_results(const json& answer) { return listEntries(answer); }

// A list, a text or null becomes {}, so a caller can look up fields without checking the type
// first; the price is that a wrong answer and an empty one look the same.
json AccountingRepository::_map(const json& answer) { return answer.is_object() ? answer : json::object(); }

// The time of day is dropped and the device's local zone decides the date, so one moment near
// midnight can give different days on devices in different zones.
std::string AccountingRepository::_day(Timestamp moment) { return formatLocalDate(moment); }

// Amounts go into request bodies as this text and not as JSON numbers, so 0.1 + 0.2 is sent as
// "0.30" and not with the tail of its binary form.
std::string AccountingRepository::twoDecimals(double amount) { return twoDecimalText(amount); }

async::Task<ApiResponse> AccountingRepository::read(std::string target, json query) {
  ApiCall call{.queryParameters = std::move(query)};
  co_return co_await apiService.get(std::move(target), std::move(call));
}

// In the list form each element is one byte: 80 and 75 become "PK", and values above 127 keep
// their bit pattern through the cast even where char is signed. Null gives an empty string, which
// exportBooks then treats as no spreadsheet.
std::string AccountingRepository::bytesOf(const ApiResponse& answer) {
  std::string bytes;
  if (answer.data.is_string()) {
    bytes = answer.data.get<std::string>();
  } else if (answer.data.is_array()) {
    for (const auto& value : answer.data) bytes += static_cast<char>(accounting_read::integer(value));
  } else if (!answer.data.is_null()) {
    bytes = answer.data.dump();  // a saved copy of a JSON answer
  }
  return bytes;
}

// The key is put into the call's settings before anything is sent, and the answer is returned
// unread: each caller decides whether a missing body matters.
async::Task<ApiResponse> AccountingRepository::write(net::Method method, std::string target, RequestBody body,
                                                     std::string idempotencyKey) {
  ApiCall call = keyedApiCall(idempotencyKey);
  // GET and HEAD are for reading, so a write asked for with either is sent as POST; other methods,
  // such as the PATCH of setAccountActive, go out unchanged.
  const net::Method sent = method == net::Method::get || method == net::Method::head ? net::Method::post : method;
  co_return co_await sendByMethod(apiService, sent, std::move(target), std::move(body), std::move(call));
}

// Gathers the raw rows of a paged list, asking for kPageSize rows a page, and leaves their
// conversion to the caller. With 250 rows and full pages that is three requests, of 100, 100 and
// 50 rows.
async::Task<std::vector<json>> AccountingRepository::_fetchAll(std::string target, json query) {
  PageWalk walk{.path = std::move(target), .query = std::move(query), .pageSize = kPageSize};
  // Every entry is kept, so that one that is no object fails the list.
  walk.readRows = everyListEntry;
  WalkedPages pages = co_await walkPages(std::move(walk));
  // Moved out of the walk's result, because a long list would otherwise be copied whole.
  co_return std::move(pages.rows);
}

// Conversion starts only after the walk has ended, so a caller gets the whole list or an
// exception, never a part. The handler has no co_return after it: rethrowTyped has to throw, since
// running off the end of a coroutine that owes a value is undefined behaviour. The same holds for
// the other value-returning methods here.
template <typename Record>
async::Task<std::vector<Record>> AccountingRepository::readAll(std::string target, json query) {
  try {
    const auto items = co_await _fetchAll(std::move(target), std::move(query));
    co_return recordsOf<Record>(items);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// The lambda receives the accepted answer and builds the record from it. A body that is no object
// fails in answerObject, inside this try, and so leaves by the same handler as a failed request.
template <typename Record>
async::Task<Record> AccountingRepository::readOne(std::string target, json query, bool anySuccess) {
  try {
    auto record = [anySuccess](const ApiResponse& answer) {
      // With the flag off, a 204 gives a record of defaults and its body is not looked at; with
      // the flag on, the same 204 goes on to answerObject, which needs an object.
      if (!anySuccess && answer.status != 200) return Record{};
      return Record::fromJson(answerObject(answer));
    };
    ApiCall call{.queryParameters = std::move(query)};
    co_return co_await readAccepted(apiService, std::move(target), std::move(call), record);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- journal ----

async::Task<std::vector<JournalEntry>> AccountingRepository::getJournalEntries(int page, std::string search,
                                                                               std::string status) {
  try {
    // Unlike the lists of readAll, this asks for one page only, so the caller has to count the
    // pages. Page 2 is sent as page=2 and page_size=20.
    json query{{"page", page}, {"page_size", kJournalPageSize}};
    if (!status.empty() && status != "all") query["status"] = status;
    // The text is trimmed before the test, so "  rent " is sent as "rent" and a search of blanks
    // adds no parameter at all.
    if (std::string trimmed = trimText(search); !trimmed.empty()) query["search"] = std::move(trimmed);
    ApiCall call{.queryParameters = std::move(query)};
    auto entries = [](const ApiResponse& answer) {
      if (answer.status != 200) return std::vector<JournalEntry>{};
      // The list is held in a named value because the next line takes both its begin and its end:
      // two separate calls of _results would give iterators into two different objects.
      const json items = _results(json(answer.data));
      return recordsOf<JournalEntry>(std::vector<json>(items.begin(), items.end()));
    };
    co_return co_await readAccepted(apiService, path("journal-entries/"), std::move(call), entries);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// Sends the action as a POST without a body and returns the entry as it stands afterwards, from
// the answer or, failing a body, from the journal list.
async::Task<JournalEntry> AccountingRepository::journalAction(std::int64_t id, std::string action,
                                                              std::string idempotencyKey) {
  try {
    RequestBody none;
    // For id 7 and "post" the target is "/api/accounting/journal-entries/7/post/". The action is
    // put into the path as it is, so it must be a single plain path segment.
    const ApiResponse answer = co_await write(net::Method::post, path(fmt::format("journal-entries/{}/{}/", id, action)),
                                              std::move(none), std::move(idempotencyKey));
    // Done without a body: the entry as the first page of the journal now shows it.
    auto readAgain = [this, id]() -> async::Task<JournalEntry> {
      // An empty search and "all" send no filter. That matters here, because the action may just
      // have changed the status that a filter would select by.
      co_return listedRecord(co_await getJournalEntries(1, "", "all"), id);
    };
    co_return co_await writtenRecord<JournalEntry>(answer, "Failed to update journal entry", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<JournalEntry> AccountingRepository::createJournalEntry(json body, std::string idempotencyKey) {
  try {
    const ApiResponse answer =
        co_await write(net::Method::post, path("journal-entries/"), std::move(body), std::move(idempotencyKey));
    // No second read is offered, unlike in journalAction: a new entry's id is known only from this
    // answer, so there is nothing to look for in a list.
    co_return createdRecord<JournalEntry>(answer, "Failed to create journal entry");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<AccountingSummary> AccountingRepository::getDashboard() {
  // Needs no try of its own, since readOne already passes its failures through rethrowTyped. The
  // other one-line reads through readOne and readAll rely on the same.
  co_return co_await readOne<AccountingSummary>(path("journal-entries/dashboard/"));
}

// ---- chart of accounts ----

async::Task<std::vector<Account>> AccountingRepository::getAccounts(bool activeOnly) {
  json query = json::object();
  // The parameter is left out when the flag is off. Sending false would ask for the inactive
  // accounts, not for all of them.
  if (activeOnly) query["is_active"] = true;
  co_return co_await readAll<Account>(path("accounts/"), std::move(query));
}

// Patches the one field is_active and leaves the account's other fields out of the body, so an
// outdated copy on the caller's side cannot overwrite them.
async::Task<Account> AccountingRepository::setAccountActive(std::int64_t id, bool active, std::string idempotencyKey) {
  try {
    json body{{"is_active", active}};
    const ApiResponse answer = co_await write(net::Method::patch, path(fmt::format("accounts/{}/", id)),
                                              std::move(body), std::move(idempotencyKey));
    // Reads the accounts without the active filter on purpose: with it, an account that was just
    // switched off would be missing from the list it is looked up in. The captures live in the
    // closure, so the closure must outlive the task it returns.
    auto readAgain = [this, id]() -> async::Task<Account> { co_return listedRecord(co_await getAccounts(), id); };
    co_return co_await writtenRecord<Account>(answer, "Failed to update account", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Account> AccountingRepository::createAccount(json body, std::string idempotencyKey) {
  try {
    const ApiResponse answer =
        co_await write(net::Method::post, path("accounts/"), std::move(body), std::move(idempotencyKey));
    co_return createdRecord<Account>(answer, "Failed to create account");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<AccountLedger> AccountingRepository::getAccountLedger(std::int64_t id, Timestamp start, Timestamp end) {
  // Both moments are cut to their local dates, so a start of 09:30 and one of 17:00 on the same
  // day ask for the same ledger.
  json query{{"start_date", _day(start)}, {"end_date", _day(end)}};
  co_return co_await readOne<AccountLedger>(path(fmt::format("accounts/{}/ledger/", id)), std::move(query));
}

// ---- periods and opening balances ----

async::Task<std::vector<FinancialPeriod>> AccountingRepository::getPeriods() {
  co_return co_await readAll<FinancialPeriod>(path("periods/"));
}

// Works like journalAction, but a failed second read is logged and does not become the failure of
// the action: reported as one, it would invite the user to repeat a step the server has already
// taken.
async::Task<FinancialPeriod> AccountingRepository::periodAction(std::int64_t id, std::string action,
                                                                std::string idempotencyKey) {
  try {
    RequestBody none;
    // The key is moved away here but the action is only read, because the second read's log line
    // and the failure text below still use it.
    const ApiResponse answer = co_await write(net::Method::post, path(fmt::format("periods/{}/{}/", id, action)),
                                              std::move(none), std::move(idempotencyKey));
    // Done without a body (a 204): the period as the server now holds it. The action went through even
    // when that read fails.
    auto readAgain = [this, id, action]() -> async::Task<FinancialPeriod> {
      std::vector<FinancialPeriod> periods;
      try {
        periods = co_await getPeriods();
      } catch (const async::Cancelled&) {
        // Cancellation must get past the handler below: swallowed there, a cancelled task would go
        // on as if only the read had failed.
        throw;
      } catch (...) {
        async::logWarning("The period could not be read again after its {}: {}", action,
                          async::describe(std::current_exception()));
      }
      co_return listedRecord(std::move(periods), id);
    };
    // The action becomes part of the sentence: "lock" gives "Failed to lock period".
    co_return co_await writtenRecord<FinancialPeriod>(answer, "Failed to " + action + " period", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<FinancialPeriod> AccountingRepository::createPeriod(json body, std::string idempotencyKey) {
  try {
    const ApiResponse answer =
        co_await write(net::Method::post, path("periods/"), std::move(body), std::move(idempotencyKey));
    co_return createdRecord<FinancialPeriod>(answer, "Failed to create financial period");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<OpeningBalanceLine>> AccountingRepository::getOpeningBalances(std::int64_t periodId) {
  json query{{"period", periodId}};
  // The constant is already a full path, so it is passed without path().
  co_return co_await readAll<OpeningBalanceLine>(kOpeningBalancesPath, std::move(query));
}

async::Task<void> AccountingRepository::saveOpeningBalance(std::int64_t periodId, std::int64_t accountId, double debit,
                                                           double credit, std::string idempotencyKey) {
  try {
    // Both sides are sent every time, the unused one as zero: a debit of 100 goes out as "100.00"
    // with a credit of "0.00". Period and account are both plain 64-bit ids, so the compiler does
    // not notice if a caller swaps them.
    json body{{"period", periodId}, {"account", accountId}, {"debit", twoDecimals(debit)}, {"credit", twoDecimals(credit)}};
    co_await write(net::Method::post, path("opening-balances/"), std::move(body), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> AccountingRepository::deleteOpeningBalance(std::int64_t lineId, std::string idempotencyKey) {
  try {
    // Does not go through write(): the helper takes the API client and the key itself, and the
    // request body is empty.
    co_await sendDeleteReadBack(apiService, path(fmt::format("opening-balances/{}/", lineId)), RequestBody(), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> AccountingRepository::postOpeningBalances(std::int64_t periodId, bool balanceToEquity,
                                                            std::string idempotencyKey) {
  try {
    // The choice is sent when it is false as well, so the request does not depend on what the
    // server assumes for a missing field.
    json body{{"period", periodId}, {"balance_to_equity", balanceToEquity}};
    co_await write(net::Method::post, path("opening-balances/post/"), std::move(body), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- banking ----

async::Task<std::vector<AccountingBankAccount>> AccountingRepository::getBankAccounts() {
  co_return co_await readAll<AccountingBankAccount>(path("bank-accounts/"));
}

async::Task<AccountingBankAccount> AccountingRepository::createBankAccount(json body, std::string idempotencyKey) {
  try {
    const ApiResponse answer =
        co_await write(net::Method::post, path("bank-accounts/"), std::move(body), std::move(idempotencyKey));
    co_return createdRecord<AccountingBankAccount>(answer, "Failed to create bank account");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<AccountingBankReconciliation>> AccountingRepository::getBankReconciliations() {
  co_return co_await readAll<AccountingBankReconciliation>(path("bank-reconciliations/"));
}

async::Task<void> AccountingRepository::createBankReconciliation(std::int64_t bankAccountId, std::string statementDate,
                                                                 double statementBalance, std::string idempotencyKey) {
  try {
    // The date stays the caller's text and is not passed through _day, so no time zone can shift
    // it; the balance is sent as two-decimal text like the other amounts.
    json body{{"bank_account", bankAccountId},
              {"statement_date", std::move(statementDate)},
              {"statement_balance", twoDecimals(statementBalance)}};
    co_await write(net::Method::post, path("bank-reconciliations/"), std::move(body), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// Sends the completion once and, if it fails, sorts the failure: a 400 whose body is an object
// with a "difference" becomes ReconciliationDifferenceException, and the rest goes to rethrowTyped
// as it was caught. So {"difference": 12.5} under a 400 reaches the caller as 12.5, while the same
// body under a 409 stays an ordinary failure.
async::Task<void> AccountingRepository::completeBankReconciliation(std::int64_t id, std::string idempotencyKey,
                                                                   bool acceptDifference) {
  std::exception_ptr failure;
  try {
    json body{{"accept_difference", acceptDifference}};
    co_await write(net::Method::post, path(fmt::format("bank-reconciliations/{}/complete/", id)), std::move(body),
                   std::move(idempotencyKey));
    // Success ends here, so the code below the try runs only with a stored failure.
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // A refusal that names the difference is the caller's question to the user, not a plain failure.
  try {
    // Thrown again only to select a handler by its type; the stored pointer keeps the original
    // alive for the last line.
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    const auto& request = error.failure();
    if (request && request->response() && request->response()->status == 400) {
      // With exceptions switched off, a body that is not JSON gives a discarded value, which is no
      // object, so an HTML error page falls through to the ordinary failure.
      const json answer = json::parse(request->response()->body, nullptr, false);
      if (answer.is_object()) {
        const auto difference = answer.find("difference");
        // An explicit null counts as no difference named, but a zero still counts as one.
        if (difference != answer.end() && !difference->is_null()) {
          // Thrown from inside a handler, this is not caught by the catch-all next to it, since
          // handlers of one try do not guard each other. Wrapping this block in another try with a
          // catch-all would lose the exception.
          throw ReconciliationDifferenceException(accounting_read::number(*difference), request);
        }
      }
    }
  } catch (...) {
  }
  rethrowTyped(failure);
}

async::Task<std::vector<BankStatementEntry>> AccountingRepository::getStatementLines(std::int64_t bankAccountId) {
  json query{{"bank_account", bankAccountId}};
  co_return co_await readAll<BankStatementEntry>(path("bank-statement-lines/"), std::move(query));
}

async::Task<StatementImportResult> AccountingRepository::importBankStatement(std::int64_t bankAccountId,
                                                                             std::string content, std::string fileName) {
  try {
    // A decision named by the account and the file's bytes. An answer without its counts says nothing of what
    // was imported: the outcome is unknown, the lines are read again (never "0 added" as fact) and the decision
    // keeps its key, so the same file sent again is a retry of this import rather than a second one.
    std::string target = path("bank-statement-lines/import/");
    // The file's name is left out and its content enters as a digest: a renamed copy is the same
    // decision, while the same bytes for another account are a different one.
    const json named{{"bank_account", bankAccountId}, {"file", contentDigest(content)}};
    // Takes its inputs as copies, so a call does not use them up, and gets the key as an argument
    // because it is chosen outside, not by the caller of the import. The target is copied too, as
    // it is needed again below.
    auto send = [this, target, bankAccountId, content, fileName](std::string key) -> async::Task<StatementImportResult> {
      // Built anew in each call, because sending moves the form away and a second call would
      // otherwise have nothing left to send.
      net::Multipart form;
      form.field("bank_account", std::to_string(bankAccountId));
      form.fileBytes("file", fileName, content);
      const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, target, std::move(form), std::move(key));
      co_return StatementImportResult::fromJson(importSummaryBody(json(answer.data), answer.status, {"imported"}));
    };
    co_return co_await decided(net::Method::post, target, named, send);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<LedgerCandidate>> AccountingRepository::getLedgerCandidates(std::int64_t statementLineId) {
  try {
    // An answer that holds no list fails the read: said as "nothing in your accounts has this amount", it would
    // send the user to record the transaction a second time.
    const auto items = co_await getRows(apiService, path(fmt::format("bank-statement-lines/{}/candidates/", statementLineId)));
    std::vector<LedgerCandidate> candidates;
    candidates.reserve(items.size());
    for (const auto& item : items) candidates.push_back(LedgerCandidate::fromJson(item));
    co_return candidates;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> AccountingRepository::matchStatementLine(std::int64_t statementLineId, std::int64_t journalLineId,
                                                           std::string idempotencyKey) {
  try {
    // The statement line is named in the path and the journal line in the body. Both are 64-bit
    // ids, so swapped arguments compile and would ask for a different match.
    json body{{"journal_line", journalLineId}};
    co_await write(net::Method::post, path(fmt::format("bank-statement-lines/{}/match/", statementLineId)),
                   std::move(body), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> AccountingRepository::unmatchStatementLine(std::int64_t statementLineId, std::string idempotencyKey) {
  try {
    // An empty JSON object is sent as the body here, whereas journalAction and periodAction send
    // no body at all.
    json empty = json::object();
    co_await write(net::Method::post, path(fmt::format("bank-statement-lines/{}/unmatch/", statementLineId)),
                   std::move(empty), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::int64_t> AccountingRepository::autoMatchStatement(std::int64_t bankAccountId,
                                                                   std::string idempotencyKey) {
  try {
    json body{{"bank_account", bankAccountId}};
    const ApiResponse answer = co_await write(net::Method::post, path("bank-statement-lines/auto-match/"),
                                              std::move(body), std::move(idempotencyKey));
    // Parentheses rather than braces: with this JSON library, braces can wrap the value in a
    // one-element list, and the object test below would then fail.
    const json result(answer.data);
    // Has to come before the lookup, because value() throws on anything but an object. A write
    // accepted without a body therefore reports 0 matches and not an error.
    if (!result.is_object()) co_return 0;
    // A missing "matched" is handed on as null, so the lenient reader decides what it counts as.
    co_return accounting_read::integer(result.value("matched", json()));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<BankStatementEntry> AccountingRepository::getStatementLine(std::int64_t statementLineId) {
  try {
    auto statementLine = [](const ApiResponse& answer) {
      const json line(answer.data);
      // Fails instead of returning a record of defaults, which would replace the line on screen
      // with a blank one. The plain exception is caught by this method's own handler.
      if (!line.is_object()) fail("Failed to load statement line");
      return BankStatementEntry::fromJson(line);
    };
    co_return co_await readAccepted(apiService, path(fmt::format("bank-statement-lines/{}/", statementLineId)), statementLine);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- posting failures ----

async::Task<std::vector<PostingFailure>> AccountingRepository::getPostingFailures() {
  // Asks only for failures that are still open; a resolved or dismissed one is therefore expected
  // to be gone at the next read.
  json query{{"is_resolved", false}};
  co_return co_await readAll<PostingFailure>(path("posting-failures/"), std::move(query));
}

// Returns nothing about the outcome beyond success or an exception, so a caller that wants the
// current state has to read the list again.
async::Task<void> AccountingRepository::retryPostingFailure(std::int64_t id, std::string idempotencyKey) {
  try {
    json empty = json::object();
    co_await write(net::Method::post, path(fmt::format("posting-failures/{}/retry/", id)), std::move(empty),
                   std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> AccountingRepository::dismissPostingFailure(std::int64_t id, std::string idempotencyKey) {
  try {
    json empty = json::object();
    co_await write(net::Method::post, path(fmt::format("posting-failures/{}/dismiss/", id)), std::move(empty),
                   std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- reports ----

async::Task<AccountingIncomeStatement> AccountingRepository::getProfitLossReport(Timestamp start, Timestamp end) {
  json query{{"start_date", _day(start)}, {"end_date", _day(end)}};
  co_return co_await readOne<AccountingIncomeStatement>(path("reports/profit-loss/"), std::move(query));
}

async::Task<BalanceSheet> AccountingRepository::getBalanceSheet(Timestamp asOf) {
  json query{{"as_of", _day(asOf)}};
  co_return co_await readOne<BalanceSheet>(path("reports/balance-sheet/"), std::move(query));
}

async::Task<TrialBalanceSummary> AccountingRepository::getTrialBalanceSummary() {
  co_return co_await readOne<TrialBalanceSummary>(path("reports/trial-balance/"));
}

async::Task<CashFlowReport> AccountingRepository::getCashFlow(Timestamp start, Timestamp end) {
  json query{{"start_date", _day(start)}, {"end_date", _day(end)}};
  // The flag makes any success status count as the report. Without it, as in
  // getCashPositionReport, a success other than 200 would give a report of defaults, which reads
  // like a period without movement.
  co_return co_await readOne<CashFlowReport>(path("reports/cash-flow/"), std::move(query), true);
}

async::Task<CashPositionReport> AccountingRepository::getCashPositionReport(Timestamp start, Timestamp end) {
  json query{{"start_date", _day(start)}, {"end_date", _day(end)}};
  co_return co_await readOne<CashPositionReport>(path("reports/cash-position/"), std::move(query));
}

async::Task<std::vector<MonthlyTrendPoint>> AccountingRepository::getMonthlyTrend() {
  try {
    // An answer that is no object fails the read: read as one, the chart would say there is no data yet.
    auto trend = [](const ApiResponse& answer) {
      if (answer.status != 200) return std::vector<MonthlyTrendPoint>{};
      // The object check comes first, so only a real object can lead to an empty chart.
      return _mapList(JsonFields(answerObject(answer)).value("months"), MonthlyTrendPoint::fromJson);
    };
    co_return co_await readAccepted(apiService, path("reports/monthly-trend/"), trend);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<AgingReport> AccountingRepository::getAging(Timestamp asOf, bool receivables) {
  json query{{"as_of", _day(asOf)}};
  // Both sides share one record type and differ only in the path, so the result does not say by
  // its type which side it holds; the caller has to remember what it asked for.
  co_return co_await readOne<AgingReport>(path(receivables ? "reports/receivables-aging/" : "reports/payables-aging/"),
                                          std::move(query), true);
}

// The party's id is a JSON value, so a number and a text are each passed on as the caller holds
// them, without a conversion here.
async::Task<PartyStatement> AccountingRepository::getPartyStatement(std::string partyType, json partyId,
                                                                    Timestamp start, Timestamp end) {
  json query{{"party_type", std::move(partyType)},
             {"party_id", std::move(partyId)},
             {"start_date", _day(start)},
             {"end_date", _day(end)}};
  co_return co_await readOne<PartyStatement>(path("reports/statement/"), std::move(query), true);
}

// Judges the answer itself instead of using readAccepted, because an error body arrives as raw
// bytes too and has to be parsed before its message can be shown.
async::Task<std::string> AccountingRepository::exportBooks(Timestamp start, Timestamp end) {
  try {
    ApiCall call{.queryParameters = json{{"start_date", _day(start)}, {"end_date", _day(end)}}};
    // The answer is a binary file, so it must not be read as JSON; bytesOf turns whatever form it
    // has into bytes.
    call.options.rawBody = true;
    call.options.receiveTimeout = kExportTimeout;
    // Every answer is looked at here; a 401 still goes to the API client, which renews the session once.
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await apiService.get(path("reports/books-export/"), std::move(call));
    const std::string bytes = bytesOf(answer);
    // A spreadsheet is a ZIP container.
    if (answer.status == 200 && bytes.size() > 4 && net::looksLike(bytes, net::FileKind::xlsx)) co_return bytes;
    // The fallback for a body without a usable message: a 502 with an HTML page ends as "Could not
    // export the books (502)."
    std::string message = fmt::format("Could not export the books ({}).", answer.status);
    const json body = json::parse(bytes, nullptr, false);
    if (body.is_object()) {
      const json& error = JsonFields(body).value("error");
      const json& detail = JsonFields(body).value("detail");
      // "error" comes before "detail", and null counts as absent: {"error": null, "detail":
      // "Period is open"} gives "Period is open".
      if (!error.is_null()) {
        message = accounting_read::text(error);
      } else if (!detail.is_null()) {
        message = accounting_read::text(detail);
      }
    }
    // Caught by the handler just below, so this sentence takes the same way out as a failed
    // request.
    fail(message);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
