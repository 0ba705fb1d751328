// The expenses repository's calls on the wire: paths, query and body keys, and the caller's idempotency
// key on the creates and the transitions.

#include <fstream>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/expenses_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

// Runs the expense, claim, category and farm calls through one table of expected requests, then
// reads the recorded requests again to compare two key headers by value. The table checks which
// query and body keys are present and that a write carries some key; the header checks after it
// show whose key it is. A second test does the same for the undo of an import, this time with the
// body's values. All calls go through the fixture's one repository.
class ExpensesContractTest : public contract::ContractTest {
 protected:
  ExpensesRepository repository;
};

TEST_F(ExpensesContractTest, EveryCallOnTheWire) {
  const json record{{"id", 4}};
  // The creates answer 201 and the receipt upload 200, each with the same small record; the other
  // rows run without an answer being set here.
  answer("POST", "/api/expenses/expenses/", 201, record);
  answer("POST", "/api/expenses/claims/", 201, record);
  answer("POST", "/api/expenses/categories/", 201, record);
  answer("POST", "/api/expenses/expenses/4/receipt/", 200, record);
  const std::string receipt = (folder / "till-slip.pdf").string();
  {
    // The inner block ends the stream's life, which flushes and closes the file before the upload
    // row is given its path. Without it the text could still sit in the stream's buffer when the
    // upload runs.
    std::ofstream file(receipt);
    file << "%PDF-1.4";
  }
  auto& r = repository;
  // Captures such as r and the receipt path live in the lambda object, not in the coroutine it
  // starts, so the vector holding the lambdas has to stay alive until their tasks have finished.
  const std::vector<contract::Case> cases{
      {"expense page", [&r]() -> async::Task<void> { co_await r.getExpenses(2, 20, "paid"); },
       {{"GET", "/api/expenses/expenses/", {"page", "page_size", "status"}}}},
      {"expense page of every status", [&r]() -> async::Task<void> { co_await r.getExpenses(1, 5, "all"); },
       {{"GET", "/api/expenses/expenses/", {"page", "page_size"}}}},
      {"one expense", [&r]() -> async::Task<void> { co_await r.getExpense(4); }, {{"GET", "/api/expenses/expenses/4/"}}},
      {"create expense",
       [&r]() -> async::Task<void> {
         // The body is a local of the coroutine, so it can be moved into the call and is built
         // afresh whenever the row runs.
         json body{{"category", 2}, {"amount", "10.00"}, {"expense_date", "2025-03-01"}};
         co_await r.createExpense(std::move(body), "expense-form-1");
       },
       {{"POST", "/api/expenses/expenses/", {}, {"amount", "category", "expense_date"}, Key::required}}},
      {"update expense",
       [&r]() -> async::Task<void> {
         // No key is passed here, yet the row requires one, so the repository has to supply it.
         // The same holds for the receipt, the undo, the historical import and the category
         // update, delete, merge and install rows.
         json body{{"notes", "Fixed"}};
         co_await r.updateExpense(4, std::move(body));
       },
       {{"PATCH", "/api/expenses/expenses/4/", {}, {"notes"}, Key::required}}},
      {"upload receipt", [&r, receipt]() -> async::Task<void> { co_await r.uploadReceipt(4, receipt); },
       {{"POST", "/api/expenses/expenses/4/receipt/", {}, {"receipt"}, Key::required}}},
      {"transition with an override",
       [&r]() -> async::Task<void> {
         json metadata{{"farm", 1}};
         // The reason "Repair" has to bring two body keys, override_budget and override_reason,
         // beside the filled comment and metadata. The claim transition further down passes an
         // empty comment and nullopt, and its body is expected to hold transition_name alone.
         co_await r.expenseTransition(4, "approve", "ok", std::move(metadata), std::string("Repair"), "expense-step-1");
       },
       {{"POST", "/api/expenses/expenses/4/transition/", {},
         {"comment", "metadata", "override_budget", "override_reason", "transition_name"}, Key::required}}},
      {"void an import",
       [&r]() -> async::Task<void> { co_await r.voidExpenses("batch-1", "Wrong file"); },
       {{"POST", "/api/expenses/expenses/void-many/", {}, {"import_batch", "reason"}, Key::required}}},
      {"dashboard", [&r]() -> async::Task<void> { co_await r.getDashboard(); },
       {{"GET", "/api/expenses/expenses/dashboard/"}}},
      {"historical import",
       [&r]() -> async::Task<void> {
         // An empty array still counts: "rows" is expected in the body even with nothing to
         // import.
         json rows = json::array();
         co_await r.importHistoricalExpenses(std::move(rows), false, std::string("batch-2"), std::string("old.xlsx"));
       },
       {{"POST", "/api/expenses/expenses/import-historical/", {}, {"dry_run", "import_batch", "import_file", "rows"}, Key::required}}},
      {"import batches", [&r]() -> async::Task<void> { co_await r.expenseImportBatches(); },
       {{"GET", "/api/expenses/expenses/import-batches/"}}},
      {"claim page", [&r]() -> async::Task<void> { co_await r.getClaims(1); },
       {{"GET", "/api/expenses/claims/", {"page", "page_size"}}}},
      {"create claim",
       [&r]() -> async::Task<void> {
         json body{{"title", "Taxi"}, {"amount", "12.00"}};
         co_await r.createClaim(std::move(body), "claim-form-1");
       },
       {{"POST", "/api/expenses/claims/", {}, {"amount", "title"}, Key::required}}},
      {"claim transition",
       [&r]() -> async::Task<void> { co_await r.claimTransition(4, "pay", "", std::nullopt, "claim-step-1"); },
       {{"POST", "/api/expenses/claims/4/transition/", {}, {"transition_name"}, Key::required}}},
      {"active categories", [&r]() -> async::Task<void> { co_await r.getCategories(true); },
       {{"GET", "/api/expenses/categories/active/", {"page", "page_size"}}}},
      {"all categories", [&r]() -> async::Task<void> { co_await r.getCategories(); },
       {{"GET", "/api/expenses/categories/", {"page", "page_size"}}}},
      {"create category",
       [&r]() -> async::Task<void> {
         // The empty code and description are expected on the wire as well, so blank text must not
         // be dropped from a category's body.
         json body{{"name", "Fuel"}, {"code", ""}, {"description", ""}, {"account", 61}, {"is_active", true}};
         co_await r.createCategory(std::move(body), "category-dialog-1");
       },
       {{"POST", "/api/expenses/categories/", {}, {"account", "code", "description", "is_active", "name"}, Key::required}}},
      {"update category",
       [&r]() -> async::Task<void> {
         // A null account is expected as a key too, which keeps "no account" distinct from an
         // account that was not mentioned. There is no is_active in the row because this body does
         // not name it.
         json body{{"name", "Fuel"}, {"code", "FUEL"}, {"description", ""}, {"account", nullptr}};
         co_await r.updateCategory(4, std::move(body));
       },
       {{"PATCH", "/api/expenses/categories/4/", {}, {"account", "code", "description", "name"}, Key::required}}},
      {"delete category", [&r]() -> async::Task<void> { co_await r.deleteCategory(4); },
       {{"DELETE", "/api/expenses/categories/4/", {}, {}, Key::required}}},
      {"merge category", [&r]() -> async::Task<void> { co_await r.mergeCategory(4, 9); },
       {{"POST", "/api/expenses/categories/4/merge/", {}, {"into"}, Key::required}}},
      {"standard categories", [&r]() -> async::Task<void> { co_await r.getStandardCategories(); },
       {{"GET", "/api/expenses/categories/standard/"}}},
      {"install standard categories",
       [&r]() -> async::Task<void> {
         std::vector<std::string> names{"Fuel"};
         co_await r.installStandardCategories(std::move(names));
       },
       {{"POST", "/api/expenses/categories/install-standard/", {}, {"names"}, Key::required}}},
      {"farms", [&r]() -> async::Task<void> { co_await r.getFarms(); },
       {{"GET", "/api/verticals/agribusiness/farms/", {"page_size"}}}},
  };
  // The order of the rows matters to the header checks that follow. "all categories" and "create
  // category" share one path and back() takes the latest request, so the create has to stay the
  // later of the two; a list read placed after it would put a GET where the key is looked for.
  expectCases(cases);

  // The key on the wire is the caller's own.
  EXPECT_EQ(server.requestsTo("/api/expenses/categories/").back().header("X-Idempotency-Key"), "category-dialog-1");
  EXPECT_EQ(server.requestsTo("/api/expenses/claims/4/transition/").back().header("X-Idempotency-Key"), "claim-step-1");
}

// The undo of an import goes under the key its caller holds for it, so a second press after a lost answer is
// a retry of the first.
TEST_F(ExpensesContractTest, AnImportsUndoGoesUnderTheCallersKey) {
  answer("POST", "/api/expenses/expenses/void-many/", 200, {{"summary", {{"voided", 1}, {"failed", 0}}}});
  auto& r = repository;
  // The third argument is the caller's key; the void row in the table above leaves it out and only
  // requires that some key is sent. Here the header must equal "expense-undo-1", and the body is
  // given with its values, so a swapped batch and reason would fail as well.
  expectCalls({{"undo under a key", [&r]() -> async::Task<void> { co_await r.voidExpenses("batch-1", "Wrong file", "expense-undo-1"); },
                "POST", "/api/expenses/expenses/void-many/", {}, json{{"import_batch", "batch-1"}, {"reason", "Wrong file"}},
                {{"X-Idempotency-Key", "expense-undo-1"}}}});
}

}  // namespace
