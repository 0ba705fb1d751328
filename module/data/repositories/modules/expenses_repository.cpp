/*
 * Turns expense, claim, category and farm operations into HTTP requests and their answers into
 * records. Most writes go through `send`, while reads go to shared helpers that take a path and,
 * in most cases, a function that converts the answer. Sending and converting happen inside one try
 * block, so a bad answer takes the same error route as a failed request: usually `rethrowTyped`,
 * though the historical import and the farm list handle failures their own way. A create takes its
 * record from the answer alone, while changes to an existing record also hand over a way to read
 * that record again.
 */
#include "data/repositories/modules/expenses_repository.hpp"

#include <fmt/format.h>

#include "core/utils/client_keys.hpp"
#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/services/page_walk.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;

// `rest` starts without a slash and the callers end it with one. "expenses/7/" becomes
// "/api/expenses/expenses/7/", the doubled word being intended, since claims and categories sit
// under the same prefix.
std::string expensesPath(std::string_view rest) { return fmt::format("/api/expenses/{}", rest); }

// The answer's "message" as text when it is an object holding one, else `fallback`.
std::string messageOr(const ApiResponse& answer, const char* fallback) {
  // Parentheses matter here: nlohmann's json can take a braced value as a one-element array, and
  // the `is_object` test would then fail.
  const json body(answer.data);
  if (body.is_object()) {
    // A null message counts as a missing one, so {"message": null} gives the fallback.
    if (const auto found = body.find("message"); found != body.end() && !found->is_null()) {
      return accounting_read::text(*found);
    }
  }
  return fallback;
}

}  // namespace

// The parameters are taken by value so that they live in the coroutine's frame while the request
// is pending. A reference could outlive the caller's argument.
async::Task<ApiResponse> ExpensesRepository::read(std::string target, json query) {
  ApiCall call{.queryParameters = std::move(query)};
  co_return co_await apiService.get(std::move(target), std::move(call));
}

// `body` may hold JSON or a multipart form. Creates and transitions pass an idempotency key;
// edits, the receipt upload, the category merge and the standard install leave it out.
async::Task<ApiResponse> ExpensesRepository::send(net::Method method, std::string target, RequestBody body,
                                                  std::optional<std::string> idempotencyKey) {
  co_return co_await sendWrite(apiService, method, std::move(target), std::move(body), std::move(idempotencyKey));
}

// Builds the part of the body that expense and claim transitions share. Name "approve" with an
// empty comment and no metadata gives just {"transition_name": "approve"}. Metadata is tested for
// presence, not content, so an optional holding a JSON null is still sent as null.
json ExpensesRepository::transitionBody(std::string transitionName, std::string comment, std::optional<json> metadata) {
  json body{{"transition_name", std::move(transitionName)}};
  if (!comment.empty()) body["comment"] = std::move(comment);
  if (metadata) body["metadata"] = std::move(*metadata);
  return body;
}

// ---- expenses ----

async::Task<std::vector<Expense>> ExpensesRepository::getExpenses(int page, int pageSize, std::string status) {
  try {
    json query{{"page", page}, {"page_size", pageSize}};
    // "all" and the empty text both mean no filter and are left out of the query. Page 2 of size
    // 20 with "all" sends only page=2 and page_size=20.
    if (!status.empty() && status != "all") query["status"] = std::move(status);
    // The await has to stay inside the try. Handing the task on without awaiting it would let its
    // failure surface after this catch block is gone.
    co_return co_await getListRecords<Expense>(apiService, expensesPath("expenses/"), std::move(query));
  } catch (...) {
    // This call must leave by throwing: no co_return follows, and running off the end of a
    // coroutine that owes a value is undefined behaviour. The same holds for the other catch
    // blocks of this shape.
    rethrowTyped(std::current_exception());
  }
}

// Besides serving callers directly, this is the read that `writtenExpense` offers after an update,
// a receipt upload or a transition.
async::Task<Expense> ExpensesRepository::getExpense(std::int64_t id) {
  try {
    auto expense = [](const ApiResponse& answer) { return Expense::fromJson(answerObject(answer)); };
    co_return co_await readAccepted(apiService, expensesPath(fmt::format("expenses/{}/", id)), expense);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// `answer` is held by reference across a suspension, so the caller must keep it alive until this
// task ends. The callers here do so by awaiting the task at once with a local answer.
async::Task<Expense> ExpensesRepository::writtenExpense(const ApiResponse& answer, std::string sentence, std::int64_t id) {
  auto readAgain = [this, id]() { return getExpense(id); };
  co_return co_await writtenRecord<Expense>(answer, std::move(sentence), readAgain);
}

async::Task<Expense> ExpensesRepository::createExpense(json body, std::string idempotencyKey) {
  try {
    const ApiResponse answer =
        co_await send(net::Method::post, expensesPath("expenses/"), std::move(body), std::move(idempotencyKey));
    // No second read is offered, because a new expense has no id known here until the answer
    // supplies one.
    co_return createdRecord<Expense>(answer, "Failed to create expense");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Expense> ExpensesRepository::updateExpense(std::int64_t id, json body) {
  try {
    const ApiResponse answer =
        co_await send(net::Method::patch, expensesPath(fmt::format("expenses/{}/", id)), std::move(body));
    co_return co_await writtenExpense(answer, "Failed to update expense", id);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Expense> ExpensesRepository::uploadReceipt(std::int64_t id, std::string filePath) {
  try {
    net::Multipart form;
    // "receipt" is the form field's name; the expense itself is identified only by the path.
    form.file("receipt", filePath);
    const ApiResponse answer =
        co_await send(net::Method::post, expensesPath(fmt::format("expenses/{}/receipt/", id)), std::move(form));
    co_return co_await writtenExpense(answer, "Failed to upload receipt", id);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Expense> ExpensesRepository::expenseTransition(std::int64_t id, std::string transitionName,
                                                           std::string comment, std::optional<json> metadata,
                                                           std::optional<std::string> overrideBudgetReason,
                                                           std::string idempotencyKey) {
  try {
    json body = transitionBody(std::move(transitionName), std::move(comment), std::move(metadata));
    // Presence decides, not content: an empty reason still sends override_budget as true with an
    // empty override_reason. Without a reason, neither key appears in the body.
    if (overrideBudgetReason) {
      body["override_budget"] = true;
      body["override_reason"] = std::move(*overrideBudgetReason);
    }
    const ApiResponse answer = co_await send(net::Method::post, expensesPath(fmt::format("expenses/{}/transition/", id)),
                                             std::move(body), std::move(idempotencyKey));
    co_return co_await writtenExpense(answer, "Failed to update expense", id);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// Selects the expenses by import batch rather than by id and returns the answer's object
// unconverted. The reason is sent even when empty, and without `key` the request carries no
// idempotency key.
async::Task<json> ExpensesRepository::voidExpenses(std::string importBatch, std::string reason, std::optional<std::string> key) {
  try {
    json body{{"reason", std::move(reason)}, {"import_batch", std::move(importBatch)}};
    const ApiResponse answer = co_await send(net::Method::post, expensesPath("expenses/void-many/"), std::move(body), std::move(key));
    co_return answerObject(answer);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

DecisionKeys ExpensesRepository::undoDecisionKeys() {
  // The generator ignores the string it is given, so the key's text does not depend on the
  // decision.
  return DecisionKeys([](const std::string&) { return newClientKey("expense-undo"); });
}

async::Task<ExpenseDashboard> ExpensesRepository::getDashboard() {
  try {
    auto dashboard = [](const ApiResponse& answer) {
      // An answer that reaches this reader with another status, such as 204, yields a default
      // dashboard instead of being parsed.
      if (answer.status != 200) return ExpenseDashboard{};
      return ExpenseDashboard::fromJson(answerObject(answer));
    };
    co_return co_await readAccepted(apiService, expensesPath("expenses/dashboard/"), dashboard);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<json> ExpensesRepository::importHistoricalExpenses(json rows, bool dryRun,
                                                               std::optional<std::string> importBatch,
                                                               std::optional<std::string> importFile) {
  // Checked before the try block, so that the offline message reaches the caller exactly as
  // written and nothing is sent.
  const bool online = co_await isOnline();
  if (!online) throw ApiException("Importing past expenses needs an internet connection. Connect and try again.");
  try {
    // dry_run is always sent, true or false, while the batch and file names appear only when
    // given.
    json body{{"rows", std::move(rows)}, {"dry_run", dryRun}};
    if (importBatch) body["import_batch"] = std::move(*importBatch);
    if (importFile) body["import_file"] = std::move(*importFile);
    // The rows' verdicts, read before the batch's key is let go: an answer that holds none may have booked
    // the rows, and the retry of the same rows goes under the same key.
    json verdicts;
    // The reader writes into `verdicts` by reference. That local outlives the call because this
    // coroutine stays suspended until `sendChecked` is done. An exception thrown while reading
    // leaves `verdicts` unset.
    std::function<void(const ApiResponse&)> read = [&verdicts](const ApiResponse& answer) { verdicts = answerObject(answer); };
    co_await sendChecked(apiService, net::Method::post, expensesPath("expenses/import-historical/"), std::move(body), std::nullopt,
                         std::move(read));
    co_return verdicts;
  } catch (...) {
    rethrowOnlineOnly(std::current_exception());
  }
}

async::Task<std::vector<ImportBatch>> ExpensesRepository::expenseImportBatches() {
  try {
    auto batches = [](const ApiResponse& answer) {
      return readListSkipping(listEntries(answerObject(answer)), ImportBatch::fromJson);
    };
    co_return co_await readAccepted(apiService, expensesPath("expenses/import-batches/"), batches);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- claims ----

async::Task<std::vector<ExpenseClaim>> ExpensesRepository::getClaims(int page) {
  try {
    // The caller picks the page but not its size, so page numbers always refer to pages of
    // `kClaimsPageSize`.
    json query{{"page", page}, {"page_size", kClaimsPageSize}};
    co_return co_await getListRecords<ExpenseClaim>(apiService, expensesPath("claims/"), std::move(query));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<ExpenseClaim> ExpensesRepository::createClaim(json body, std::string idempotencyKey) {
  try {
    const ApiResponse answer =
        co_await send(net::Method::post, expensesPath("claims/"), std::move(body), std::move(idempotencyKey));
    co_return createdRecord<ExpenseClaim>(answer, "Failed to create expense claim");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<ExpenseClaim> ExpensesRepository::claimTransition(std::int64_t id, std::string transitionName,
                                                              std::string comment, std::optional<json> metadata,
                                                              std::string idempotencyKey) {
  try {
    json body = transitionBody(std::move(transitionName), std::move(comment), std::move(metadata));
    const ApiResponse answer = co_await send(net::Method::post, expensesPath(fmt::format("claims/{}/transition/", id)),
                                             std::move(body), std::move(idempotencyKey));
    // This lambda is itself a coroutine, and its captures live in the closure, not in the
    // coroutine's frame. The closure must therefore outlive the task it starts, which the named
    // local does while this function awaits `writtenRecord`. The lambda in `writtenExpense`
    // differs: it only passes `id` on to `getExpense`.
    auto readAgain = [this, id]() -> async::Task<ExpenseClaim> { co_return listedRecord(co_await getClaims(1), id); };
    co_return co_await writtenRecord<ExpenseClaim>(answer, "Failed to update claim", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- categories ----

async::Task<std::vector<ExpenseCategory>> ExpensesRepository::getCategories(bool activeOnly) {
  try {
    std::string target = expensesPath(activeOnly ? "categories/active/" : "categories/");
    // Unlike expenses and claims, which are fetched one page per call, categories are gathered
    // over several pages, and the page size only sets how many each request asks for.
    PageWalk walk{.path = std::move(target), .pageSize = kCategoriesPageSize};
    // Every entry is kept, so that one that is no object fails the list.
    walk.readRows = everyListEntry;
    const WalkedPages pages = co_await walkPages(std::move(walk));
    co_return objectRecords<ExpenseCategory>(json(pages.rows));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<ExpenseCategory> ExpensesRepository::createCategory(json body, std::string idempotencyKey) {
  try {
    const ApiResponse answer =
        co_await send(net::Method::post, expensesPath("categories/"), std::move(body), std::move(idempotencyKey));
    co_return createdRecord<ExpenseCategory>(answer, "Failed to create expense category");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<ExpenseCategory> ExpensesRepository::updateCategory(std::int64_t id, json body) {
  try {
    const ApiResponse answer =
        co_await send(net::Method::patch, expensesPath(fmt::format("categories/{}/", id)), std::move(body));
    // The closure is kept in a local for the same lifetime reason as in `claimTransition`.
    auto readAgain = [this, id]() -> async::Task<ExpenseCategory> { co_return listedRecord(co_await getCategories(), id); };
    co_return co_await writtenRecord<ExpenseCategory>(answer, "Failed to update expense category", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> ExpensesRepository::deleteCategory(std::int64_t id) {
  try {
    co_await sendDeleteReadBack(apiService, expensesPath(fmt::format("categories/{}/", id)));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// `id` goes into the path and `intoId` into the body: merging 5 into 9 posts {"into": 9} to
// categories/5/merge/. Swapping the two reverses the merge. The result is a message, not a
// category.
async::Task<std::string> ExpensesRepository::mergeCategory(std::int64_t id, std::int64_t intoId) {
  try {
    json body{{"into", intoId}};
    const ApiResponse answer =
        co_await send(net::Method::post, expensesPath(fmt::format("categories/{}/merge/", id)), std::move(body));
    co_return messageOr(answer, "Categories merged");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<json>> ExpensesRepository::getStandardCategories() {
  try {
    // The rows stay plain JSON objects, since these entries are not turned into `ExpenseCategory`
    // records.
    auto categories = [](const ApiResponse& answer) { return accounting_read::objectRows(listEntries(json(answer.data))); };
    co_return co_await readAccepted(apiService, expensesPath("categories/standard/"), categories);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::string> ExpensesRepository::installStandardCategories(std::vector<std::string> names) {
  try {
    // The inner pair makes this an object, and the vector becomes a JSON array, so no names at all
    // sends {"names": []}.
    json body{{"names", std::move(names)}};
    const ApiResponse answer =
        co_await send(net::Method::post, expensesPath("categories/install-standard/"), std::move(body));
    co_return messageOr(answer, "Categories added");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- farms ----

async::Task<std::vector<std::pair<std::int64_t, std::string>>> ExpensesRepository::getFarms() {
  using Farms = std::vector<std::pair<std::int64_t, std::string>>;
  // Unusable rows are skipped one by one rather than failing the list. From [{"id": 3, "name":
  // "North"}, {"id": "4"}, 7] only (3, "North") remains, because an id written as text does not
  // count as a number.
  auto farmsOf = [](const ApiResponse& answer) {
    Farms farms;
    for (const auto& row : listEntries(json(answer.data))) {
      if (!row.is_object()) continue;
      const auto id = row.find("id");
      if (id == row.end() || !id->is_number()) continue;
      // The default is a JSON null, not a string, because `value` with a string default throws
      // when the name is present but of another type.
      farms.emplace_back(accounting_read::integer(*id), accounting_read::text(row.value("name", json()), ""));
    }
    return farms;
  };
  // A std::exception from the request or from the conversion ends in the empty list below, so
  // callers cannot tell a failure from having no farms.
  try {
    ApiCall call{.queryParameters = {{"page_size", kFarmsPageSize}}};
    co_return co_await readAccepted(apiService, "/api/verticals/agribusiness/farms/", std::move(call), farmsOf);
  } catch (const std::exception&) {
  }
  co_return Farms{};  // the farm choice is optional: no farms rather than a failure
}
