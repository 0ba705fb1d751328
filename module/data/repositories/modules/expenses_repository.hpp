#pragma once
// The client of the server's expenses area below /api/expenses/: expenses with their receipts, workflow
// transitions, dashboard, historical import and its undo; staff claims; expense categories; and the farms
// the expense form offers.
//
// Stateless and online only: reads are plain GETs (the API client's saved-reads cache answers them when
// the server is out of reach), writes need the server and are never queued. The creates and the
// transitions take the caller's idempotency key (one per form, kept for its retries) and send it as
// "X-Idempotency-Key". Every failure is an `ApiException` with one message: the server's own text, the
// connection message, or the call's own sentence ("Failed to create expense") for an answer it does not
// accept; an answer of the wrong shape fails with the generic message.
//
//   ExpensesRepository expenses;
//   auto page = co_await expenses.getExpenses(2, 20, "paid");
//   auto done = co_await expenses.expenseTransition(7, "approve", "", std::nullopt, "Urgent repair", key);

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/expenses/expense_records.hpp"
#include "data/models/imports/import_batch.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"

class ExpensesRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr int kClaimsPageSize = 20;
  static constexpr int kCategoriesPageSize = 100;  // the category list is read whole, page by page
  static constexpr int kFarmsPageSize = 500;

  // ---- expenses ----
  // One page; "all" or an empty status sends no filter. A success other than 200 gives no rows.
  async::Task<std::vector<Expense>> getExpenses(int page, int pageSize, std::string status);
  async::Task<Expense> getExpense(std::int64_t id);
  async::Task<Expense> createExpense(nlohmann::json body, std::string idempotencyKey);
  async::Task<Expense> updateExpense(std::int64_t id, nlohmann::json body);
  // The file at `filePath` as the multipart part "receipt".
  async::Task<Expense> uploadReceipt(std::int64_t id, std::string filePath);
  // `metadata` is sent when given; an `overrideBudgetReason` asks the server to pass the budget check.
  async::Task<Expense> expenseTransition(std::int64_t id, std::string transitionName, std::string comment,
                                         std::optional<nlohmann::json> metadata,
                                         std::optional<std::string> overrideBudgetReason, std::string idempotencyKey);
  // Voids every expense of one import batch; the server's answer.
  async::Task<nlohmann::json> voidExpenses(std::string importBatch, std::string reason, std::optional<std::string> key = std::nullopt);
  // The keys of past imports' undos ("expense-undo" and a random identifier), one per batch's undo.
  static DecisionKeys undoDecisionKeys();
  // The all-zero dashboard for a success other than 200.
  async::Task<ExpenseDashboard> getDashboard();
  // Fails before sending anything while the device is offline.
  async::Task<nlohmann::json> importHistoricalExpenses(nlohmann::json rows, bool dryRun = false,
                                                       std::optional<std::string> importBatch = std::nullopt,
                                                       std::optional<std::string> importFile = std::nullopt);
  // The batches of the answer's "results"; an answer that holds no list there fails the read.
  async::Task<std::vector<ImportBatch>> expenseImportBatches();

  // ---- claims ----
  async::Task<std::vector<ExpenseClaim>> getClaims(int page);
  async::Task<ExpenseClaim> createClaim(nlohmann::json body, std::string idempotencyKey);
  async::Task<ExpenseClaim> claimTransition(std::int64_t id, std::string transitionName, std::string comment,
                                            std::optional<nlohmann::json> metadata, std::string idempotencyKey);

  // ---- categories ----
  // Every page of the active or of all categories, in the server's order.
  async::Task<std::vector<ExpenseCategory>> getCategories(bool activeOnly = false);
  async::Task<ExpenseCategory> createCategory(nlohmann::json body, std::string idempotencyKey);
  // Sends the members to change as given.
  async::Task<ExpenseCategory> updateCategory(std::int64_t id, nlohmann::json body);
  async::Task<void> deleteCategory(std::int64_t id);
  // The server's message, or "Categories merged".
  async::Task<std::string> mergeCategory(std::int64_t id, std::int64_t intoId);
  // The object rows of the server's list of standard categories (a list, or its "results"); an answer that
  // holds no list fails the read (`listEntries`).
  async::Task<std::vector<nlohmann::json>> getStandardCategories();
  // The server's message, or "Categories added".
  async::Task<std::string> installStandardCategories(std::vector<std::string> names);

  // ---- farms ----
  // (id, name) of each farm; never fails (an empty list instead).
  async::Task<std::vector<std::pair<std::int64_t, std::string>>> getFarms();

 private:
  async::Task<ApiResponse> read(std::string path, nlohmann::json query = nullptr);
  // The expense a write on expense `id` answered with, read again when the answer carried none.
  async::Task<Expense> writtenExpense(const ApiResponse& answer, std::string sentence, std::int64_t id);
  // A POST or a PATCH of a JSON body, with the key when one is given.
  async::Task<ApiResponse> send(net::Method method, std::string path, RequestBody body,
                                std::optional<std::string> idempotencyKey = std::nullopt);
  // The body of a transition of an expense or a claim.
  static nlohmann::json transitionBody(std::string transitionName, std::string comment,
                                       std::optional<nlohmann::json> metadata);
};
