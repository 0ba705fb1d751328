// List reads of several areas answered 200 with something that is no list: a page of html from a proxy, a
// bare text, null, an empty body or an object that holds no list (none at all, a count alone, "results" null
// or a number) fail with the invalid-answer sentence (so a list page shows its error and its retry, never
// "no records"); an empty list and an empty "results" stay a list of none.

#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/repositories/modules/assets_repository.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/manufacturing_repository.hpp"
#include "data/repositories/modules/rfq_repository.hpp"
#include "data/repositories/order_repository.hpp"

namespace {

using json = nlohmann::json;

// Crosses seven list reads with ten answer bodies, 70 combinations in all, and checks each for
// either the failure text or a size of zero. Each read is reduced to a coroutine that returns the
// number of entries, so repositories with different result types fit in one table. Each body is a
// function that sets the answer for a given path, so the same body can be put in front of any of
// the reads. The loops at the end set the answer, run the read and then look at the request it
// made.
class ListReadsContractTest : public contract::ContractTest {};

TEST_F(ListReadsContractTest, AListAnsweredWithNoListFailsAndAnEmptyListIsEmpty) {
  AssetsRepository assets;
  ExpensesRepository expenses;
  AccountingRepository accounting;
  RfqRepository rfq;
  OrderRepository orders;
  HospitalityRepository hotel;
  ManufacturingRepository factory;
  struct Read {
    const char* name;
    std::string path;
    std::function<async::Task<std::size_t>()> call;
  };
  // The lambdas capture the repositories by reference and are themselves kept in this vector, so
  // both have to outlive the tasks; the repositories are declared first and the vector lasts to
  // the end of the test.
  const std::vector<Read> reads{
      {"asset register", "/api/assets/assets/",
       [&]() -> async::Task<std::size_t> { co_return (co_await assets.getAssets("all")).size(); }},
      {"expense page", "/api/expenses/expenses/",
       [&]() -> async::Task<std::size_t> { co_return (co_await expenses.getExpenses(1, 20, "all")).size(); }},
      {"chart of accounts (every page)", "/api/accounting/accounts/",
       [&]() -> async::Task<std::size_t> { co_return (co_await accounting.getAccounts()).size(); }},
      {"supplier's quotations (every page)", "/api/purchases/suppliers/me/quotations/",
       [&]() -> async::Task<std::size_t> { co_return (co_await rfq.getMyQuotations()).size(); }},
      {"order history", "/api/orders/orders/",
       [&]() -> async::Task<std::size_t> {
         // The filters are a named local of the coroutine, so they stay alive across the co_await
         // even if getOrders holds on to them by reference.
         const OrderFilters filters;
         co_return (co_await orders.getOrders(20, 1, filters)).size();
       }},
      {"hotel room types", "/api/verticals/hospitality/room-types/",
       [&]() -> async::Task<std::size_t> { co_return (co_await hotel.roomTypes()).size(); }},
      {"factory workers", "/api/production/manufacturing/workers/",
       [&]() -> async::Task<std::size_t> { co_return (co_await factory.workers()).size(); }},
  };
  // The failure text doubles as the switch between the two outcomes: a sentence means the read
  // must throw it, and "" means it must succeed with no entries. It is dereferenced in the loop,
  // so it must never be a null pointer.
  struct Body {
    const char* name;
    std::function<void(const std::string&)> answerWith;
    const char* failure;  // empty: a list of none
  };
  const char* invalid = "The server returned an invalid response. Please try again.";
  const std::vector<Body> bodies{
      {"a page of html",
       [&](const std::string& path) { answerBytes("GET", path, "<html><body>Bad gateway</body></html>", "text/html"); },
       invalid},
      {"a text", [&](const std::string& path) { answer("GET", path, 200, "no records"); }, invalid},
      {"null", [&](const std::string& path) { answer("GET", path, 200, nullptr); }, invalid},
      {"an empty body", [&](const std::string& path) { answerBytes("GET", path, "", "application/json"); }, invalid},
      {"an empty list", [&](const std::string& path) { answer("GET", path, 200, json::array()); }, ""},
      {"empty results", [&](const std::string& path) { answer("GET", path, 200, {{"count", 0}, {"results", json::array()}}); },
       ""},
      {"an object without a list", [&](const std::string& path) { answer("GET", path, 200, json::object()); }, invalid},
      {"a count alone", [&](const std::string& path) { answer("GET", path, 200, {{"count", 3}}); }, invalid},
      {"null results", [&](const std::string& path) { answer("GET", path, 200, {{"results", nullptr}}); }, invalid},
      {"results that are a number", [&](const std::string& path) { answer("GET", path, 200, {{"results", 5}}); }, invalid},
  };
  for (const auto& read : reads) {
    for (const auto& body : bodies) {
      SCOPED_TRACE(std::string(read.name) + ", answered with " + body.name);
      // The answer is set again before each read because the bodies take turns on the same path;
      // the read that follows has to see this body and not the one from the previous round.
      body.answerWith(read.path);
      // Tests the first character: "" starts with the terminating zero and takes the success
      // branch, while the invalid-answer sentence starts with "T" and takes the failure branch.
      if (*body.failure) {
        EXPECT_EQ(failureOf(read.call()), body.failure);
      } else {
        // A call to the stored function starts a new task, so each combination makes its own
        // request instead of reusing an earlier result.
        EXPECT_EQ(loop.await(read.call()), 0u);
      }
      // The body was set for this path and GET, so this ties the outcome above to the route under
      // test. The request list grows from body to body, and back() picks the latest entry.
      EXPECT_EQ(server.requestsTo(read.path).back().method, "GET");
    }
  }
}

}  // namespace
