// The fixed-asset repository on the wire: every call's path, query and body keys and idempotency key; the
// statuses each call accepts and the sentences it fails with; the values sent (the two-decimal cost
// amount, the status filter) and the answers read (depreciation counts, import results).

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/assets_repository.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;

// Drives the fixed-asset repository against a scripted server. Each test sets an answer for a
// method and path, runs one of the repository's coroutines, then checks the request that arrived,
// the value returned or the sentence it failed with. An answer has to be set before the call it is
// meant for, and setting another for the same method and path changes what the next call there
// meets. The last two tests bring in the expenses repository as well, because its changes and
// deletes are held to the same rules.
class AssetsContractTest : public contract::ContractTest {
 protected:
  // Looks at the newest request to the path and ignores earlier ones. Nothing sent gives a null
  // value, and a body that is not JSON gives a discarded value instead of an exception, so both
  // turn up as a failed comparison in the calling test.
  json lastBodyTo(const std::string& path) {
    const auto sent = server.requestsTo(path);
    return sent.empty() ? json() : json::parse(sent.back().body, nullptr, false);
  }
  // Fourteen hours after local midnight rather than midnight itself, so a test can see that only
  // the calendar day is sent: the bodies checked below hold "2026-03-15" and no hour.
  Timestamp march15() const { return localMidnight(std::chrono::year{2026} / 3 / 15) + std::chrono::hours(14); }

  AssetsRepository repository;
};

// A row pairs a call with the request it must lead to: method, path, query names, body names and
// whether a key is required. Rows list names only; ValuesSentAndAnswersRead covers values. The
// three register rows show the status filter: "disposed" adds a status to the query, while "all"
// and an empty text leave it out.
TEST_F(AssetsContractTest, EveryCallOnTheWire) {
  const json record{{"id", 4}};
  // The two creates are answered 201 with a record that has an id, and the import gets its answer
  // further down. The other rows set none of their own and run on whatever the fixture replies.
  answer("POST", "/api/assets/assets/", 201, record);
  answer("POST", "/api/assets/categories/", 201, record);
  auto& r = repository;
  const Timestamp day = march15();
  // These lambdas are coroutines, and a coroutine's captures live in the lambda object, not in the
  // coroutine's frame. The vector keeps the lambdas alive while expectCases runs them, so a
  // suspended call can still reach r and day. Calling a temporary lambda and awaiting its task
  // later would leave both dangling.
  const std::vector<contract::Case> cases{
      {"register", [&r]() -> async::Task<void> { co_await r.getAssets("disposed"); },
       {{"GET", "/api/assets/assets/", {"page", "page_size", "status"}}}},
      {"register of every status", [&r]() -> async::Task<void> { co_await r.getAssets("all"); },
       {{"GET", "/api/assets/assets/", {"page", "page_size"}}}},
      {"register unfiltered", [&r]() -> async::Task<void> { co_await r.getAssets(""); },
       {{"GET", "/api/assets/assets/", {"page", "page_size"}}}},
      {"one asset", [&r]() -> async::Task<void> { co_await r.getAsset(4); }, {{"GET", "/api/assets/assets/4/"}}},
      {"summary", [&r]() -> async::Task<void> { co_await r.getSummary(); }, {{"GET", "/api/assets/assets/summary/"}}},
      {"active categories", [&r]() -> async::Task<void> { co_await r.getCategories(); },
       {{"GET", "/api/assets/categories/active/", {"page_size"}}}},
      {"create category",
       [&r]() -> async::Task<void> {
         json body{{"name", "Tools"}, {"code", "tools"}};
         co_await r.createCategory(std::move(body));
       },
       {{"POST", "/api/assets/categories/", {}, {"code", "name"}, Key::required}}},
      {"update category",
       [&r]() -> async::Task<void> {
         json body{{"name", "Tools"}};
         co_await r.updateCategory(4, std::move(body));
       },
       {{"PATCH", "/api/assets/categories/4/", {}, {"name"}, Key::required}}},
      {"delete category", [&r]() -> async::Task<void> { co_await r.deleteCategory(4); },
       {{"DELETE", "/api/assets/categories/4/", {}, {}, Key::required}}},
      {"create asset",
       [&r]() -> async::Task<void> {
         json body{{"name", "Van"}, {"category", 2}};
         // The caller chooses the key here. The category calls pass none and still must send one,
         // so for those the repository has to supply a key itself.
         co_await r.createAsset(std::move(body), "asset-1");
       },
       {{"POST", "/api/assets/assets/", {}, {"category", "name"}, Key::required}}},
      {"update asset",
       [&r]() -> async::Task<void> {
         json body{{"notes", "Serviced"}};
         co_await r.updateAsset(4, std::move(body));
       },
       {{"PATCH", "/api/assets/assets/4/", {}, {"notes"}, Key::required}}},
      {"delete asset", [&r]() -> async::Task<void> { co_await r.deleteAsset(4); }, {{"DELETE", "/api/assets/assets/4/", {}, {}, Key::required}}},
      {"add cost",
       [&r, day]() -> async::Task<void> { co_await r.addCost(4, day, "Duty", "cash", "R-1", 10, "asset-cost-1"); },
       {{"POST", "/api/assets/assets/4/add-cost/", {}, {"amount", "date", "description", "payment_method", "reference"},
         Key::required}}},
      {"book into the ledger", [&r]() -> async::Task<void> { co_await r.postToLedger(4); },
       {{"POST", "/api/assets/assets/4/post-to-ledger/", {}, {"source"}, Key::required}}},
      {"post depreciation", [&r]() -> async::Task<void> { co_await r.postDepreciation(); },
       {{"POST", "/api/assets/assets/post-depreciation/", {}, {}, Key::required}}},
      {"dispose", [&r, day]() -> async::Task<void> { co_await r.disposeAsset(4, day, "", 0, "asset-disposal-1"); },
       {{"POST", "/api/assets/assets/4/dispose/", {}, {"disposed_on", "payment_method", "proceeds"}, Key::required}}},
      {"import",
       [&r]() -> async::Task<void> {
         // Three levels of braces: the argument list, one object, and that object's single name
         // and value. Dropping a level would give an array holding two texts instead of one row.
         json rows = json::array({{{"name", "Van"}}});
         co_await r.importHistorical(std::move(rows), true, true);
       },
       {{"POST", "/api/assets/assets/import-historical/", {}, {"already_owned", "dry_run", "rows"}, Key::required}}},
  };
  // Setting this after the table is built is early enough, as no lambda has run yet. The results
  // list has to be there even when empty, because an import answered without one fails as an
  // unknown outcome.
  answer("POST", "/api/assets/assets/import-historical/", 200, {{"results", json::array()}});
  expectCases(cases);
}

TEST_F(AssetsContractTest, ValuesSentAndAnswersRead) {
  const json record{{"id", 4}, {"name", "Van"}};
  answer("POST", "/api/assets/assets/4/add-cost/", 200, record);
  // The amount goes in as a number and must leave as text with two decimals, 1453330 becoming
  // "1453330.00". Seven digits matter: formatting with six significant digits would give
  // 1.45333e+06, which a small amount would not reveal. The empty reference is sent as an empty
  // text, not left out.
  loop.await(repository.addCost(4, march15(), "Clearing agent", "bank_transfer", "", 1453330, "k1"));
  EXPECT_EQ(lastBodyTo("/api/assets/assets/4/add-cost/"),
            (json{{"date", "2026-03-15"}, {"description", "Clearing agent"}, {"amount", "1453330.00"},
                  {"payment_method", "bank_transfer"}, {"reference", ""}}));
  // A caller that repeats a call under the same key relies on the header carrying that key
  // unchanged.
  EXPECT_EQ(server.requestsTo("/api/assets/assets/4/add-cost/").back().header("X-Idempotency-Key"), "k1");

  answer("POST", "/api/assets/assets/4/dispose/", 200, record);
  loop.await(repository.disposeAsset(4, march15(), "mobile_money", 650.5, "k2"));
  // Proceeds go out as a JSON number, unlike the cost amount: 650.5 stays 650.5 and does not
  // become "650.50".
  EXPECT_EQ(lastBodyTo("/api/assets/assets/4/dispose/"),
            (json{{"disposed_on", "2026-03-15"}, {"proceeds", 650.5}, {"payment_method", "mobile_money"}}));

  answer("POST", "/api/assets/assets/4/post-to-ledger/", 200, record);
  loop.await(repository.postToLedger(4));
  // The call names no source, so "equity" is the value the repository fills in by itself.
  EXPECT_EQ(lastBodyTo("/api/assets/assets/4/post-to-ledger/"), (json{{"source", "equity"}}));

  struct Count {
    json answer;
    int entries;
  };
  // The count is read without ever failing the call. The text "3" gives 0, 2.9 is cut to 2 rather
  // than rounded to 3, an object wrapped in a list gives 0, and a plain 5 gives 5. A result of 0
  // can therefore also mean that the count could not be read.
  for (const auto& c : std::vector<Count>{{{{"entries_created", "3"}}, 0},
                                          {{{"entries_created", 2.9}}, 2},
                                          {json::array({{{"entries_created", 4}}}), 0},
                                          {{{"entries_created", 5}}, 5}}) {
    answer("POST", "/api/assets/assets/post-depreciation/", 200, c.answer);
    EXPECT_EQ(loop.await(repository.postDepreciation()), c.entries) << c.answer.dump();
  }
  // The posting must send an empty object. An empty body would parse as discarded and fail this
  // comparison.
  EXPECT_EQ(lastBodyTo("/api/assets/assets/post-depreciation/"), json::object());

  // Counts without the rows' verdicts: the rows may have been booked, so the import's outcome is unknown.
  answer("POST", "/api/assets/assets/import-historical/", 200, {{"created", 2}});
  EXPECT_EQ(failureOf(repository.importHistorical(json::array({{{"name", "Van"}}}), false, false)),
            "It may have been recorded - check the list before trying again");
  answer("POST", "/api/assets/assets/import-historical/", 200,
         {{"results", json::array({{{"row", 2}, {"status", "ok"}}, "bad", {{"row", 3}, {"status", "error"}}})}});
  const auto results = loop.await(repository.importHistorical(json::array(), false, true));
  // Three results were answered, but "bad" is no object and is dropped, which leaves rows 2 and 3
  // and puts row 3 at index 1. A row with status "error" is kept, since it is a verdict on that
  // row and not a failure of the call.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1]["row"], 3);

  // A count without its rows is no register. The call fails instead of returning an empty list
  // that would look like a business without assets.
  answer("GET", "/api/assets/assets/", 200, {{"count", 2}});
  EXPECT_EQ(failureOf(repository.getAssets("all")), "The server returned an invalid response. Please try again.");
  answer("GET", "/api/assets/assets/", 200, {{"results", json::array({{{"id", 1}}, {{"id", 2}}})}});
  EXPECT_EQ(loop.await(repository.getAssets("active")).size(), 2u);
  // These reads do not take a 202 as data, though its body holds a row: the register comes back
  // empty and the summary as a default AssetSummary, without its total of 9. Neither call fails.
  answer("GET", "/api/assets/assets/", 202, json::array({{{"id", 1}}}));
  EXPECT_TRUE(loop.await(repository.getAssets("active")).empty());
  answer("GET", "/api/assets/assets/summary/", 202, {{"total_assets", 9}});
  EXPECT_EQ(loop.await(repository.getSummary()), AssetSummary{});
}

// Method, path, status and body set up the answer, and failure is the sentence the call must end
// with. Changes accept success codes beyond the usual one, such as a create answered 200 or a
// delete answered 202, while a refusal passes on the server's detail text.
TEST_F(AssetsContractTest, StatusesEachCallAcceptsAndTheSentencesItFailsWith) {
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    int status;
    json body;
    std::function<async::Task<void>()> call;
    std::string failure;  // empty: the call succeeds
  };
  auto& r = repository;
  const json record{{"id", 4}};
  const Timestamp day = march15();
  // Shared by the 201, 200 and 400 rows, which then differ in the answer alone.
  const auto create = [&r]() -> async::Task<void> {
    json body{{"name", "Van"}};
    co_await r.createAsset(std::move(body), "k");
  };
  // The last two rows contrast unreadable answers. A dispose answered 200 with a list may have
  // taken effect, so its sentence asks for a check before another try; a register read changes
  // nothing, so its sentence simply says to try again. One text among the register's rows fails
  // the whole read, whereas the import drops such an entry.
  const std::vector<Case> cases{
      {"create asset 201", "POST", "/api/assets/assets/", 201, record, create, ""},
      {"create asset 200", "POST", "/api/assets/assets/", 200, record, create, ""},
      {"create asset refused", "POST", "/api/assets/assets/", 400, {{"detail", "The period is locked."}}, create,
       "The period is locked."},
      {"update asset 201", "PATCH", "/api/assets/assets/4/", 201, record,
       [&r]() -> async::Task<void> { json body{{"notes", "x"}}; co_await r.updateAsset(4, std::move(body)); }, ""},
      {"delete asset 204", "DELETE", "/api/assets/assets/4/", 204, nullptr,
       [&r]() -> async::Task<void> { co_await r.deleteAsset(4); }, ""},
      {"delete asset 202", "DELETE", "/api/assets/assets/4/", 202, record,
       [&r]() -> async::Task<void> { co_await r.deleteAsset(4); }, ""},
      {"create category 200", "POST", "/api/assets/categories/", 200, record,
       [&r]() -> async::Task<void> { json body{{"name", "Tools"}}; co_await r.createCategory(std::move(body)); }, ""},
      {"update category 202", "PATCH", "/api/assets/categories/4/", 202, record,
       [&r]() -> async::Task<void> { json body{{"name", "Tools"}}; co_await r.updateCategory(4, std::move(body)); }, ""},
      {"delete category 201", "DELETE", "/api/assets/categories/4/", 201, record,
       [&r]() -> async::Task<void> { co_await r.deleteCategory(4); }, ""},
      {"add cost any success", "POST", "/api/assets/assets/4/add-cost/", 201, record,
       [&r, day]() -> async::Task<void> { co_await r.addCost(4, day, "Duty", "cash", "", 5, "k"); }, ""},
      {"book 201", "POST", "/api/assets/assets/4/post-to-ledger/", 201, record,
       [&r]() -> async::Task<void> { co_await r.postToLedger(4); }, ""},
      {"depreciation 201", "POST", "/api/assets/assets/post-depreciation/", 201, record,
       [&r]() -> async::Task<void> { co_await r.postDepreciation(); }, ""},
      {"dispose 201", "POST", "/api/assets/assets/4/dispose/", 201, record,
       [&r, day]() -> async::Task<void> { co_await r.disposeAsset(4, day, "", 0, "k"); }, ""},
      {"dispose answered as a list", "POST", "/api/assets/assets/4/dispose/", 200, json::array({record}),
       [&r, day]() -> async::Task<void> { co_await r.disposeAsset(4, day, "", 0, "k"); },
       "It may have been recorded - check the list before trying again"},
      {"a register row that is text", "GET", "/api/assets/assets/", 200, json::array({record, "Van"}),
       [&r]() -> async::Task<void> { co_await r.getAssets("all"); }, "The server returned an invalid response. Please try again."},
  };
  for (const auto& c : cases) {
    // Set just before its own call, because several rows share a method and path and each has to
    // meet its own status.
    answer(c.method, c.path, c.status, c.body);
    // An empty failure in the table stands for "(no failure)", the text failureOf gives when a
    // call ends well.
    EXPECT_EQ(failureOf(c.call()), c.failure.empty() ? "(no failure)" : c.failure) << c.name;
  }
}

// A change answered with no body (a 204, an empty 200) was made without the record coming back: the record
// is read again from the server. A body that is no record stays a failure.
TEST_F(AssetsContractTest, AChangeAnsweredWithoutItsRecordReadsItAgain) {
  ExpensesRepository expenses;
  auto& r = repository;
  const Timestamp day = march15();
  // These records answer the second read. They hold values the change itself never sends: the
  // asset update sends only notes, so the name "Van" it returns can come only from that read.
  const json van{{"id", 4}, {"name", "Van"}, {"status", "disposed"}};
  const json lunch{{"id", 4}, {"description", "Lunch"}, {"status", "approved"}};
  // A row gives the change's method and path, the path read afterwards, that read's answer, the
  // call and the text it must return. Assets and expenses are read at their own path; claims and
  // both kinds of category are found by id in a list. The asset category list puts id 2, "Tools",
  // first, so taking the first row instead of matching id 4 would not return "Vehicles".
  expectReadAgain({
      {"update asset", "PATCH", "/api/assets/assets/4/", "/api/assets/assets/4/", van,
       [&r]() -> async::Task<std::string> {
         json body{{"notes", "x"}};
         co_return (co_await r.updateAsset(4, std::move(body))).name;
       },
       "Van"},
      {"dispose", "POST", "/api/assets/assets/4/dispose/", "/api/assets/assets/4/", van,
       [&r, day]() -> async::Task<std::string> { co_return (co_await r.disposeAsset(4, day, "", 0, "k")).name; }, "Van"},
      {"update asset category", "PATCH", "/api/assets/categories/4/", "/api/assets/categories/active/",
       json::array({{{"id", 2}, {"name", "Tools"}}, {{"id", 4}, {"name", "Vehicles"}}}),
       [&r]() -> async::Task<std::string> {
         json body{{"name", "Vehicles"}};
         co_return (co_await r.updateCategory(4, std::move(body))).name;
       },
       "Vehicles"},
      {"update expense", "PATCH", "/api/expenses/expenses/4/", "/api/expenses/expenses/4/", lunch,
       [&expenses]() -> async::Task<std::string> {
         json body{{"description", "Lunch"}};
         co_return (co_await expenses.updateExpense(4, std::move(body))).description;
       },
       "Lunch"},
      {"expense transition", "POST", "/api/expenses/expenses/4/transition/", "/api/expenses/expenses/4/", lunch,
       [&expenses]() -> async::Task<std::string> {
         // The call passes "approve" but must return "approved", a status found only in the record
         // read afterwards.
         co_return (co_await expenses.expenseTransition(4, "approve", "", std::nullopt, std::nullopt, "k")).status;
       },
       "approved"},
      {"claim transition", "POST", "/api/expenses/claims/4/transition/", "/api/expenses/claims/",
       json::array({{{"id", 4}, {"title", "Trip"}}}),
       [&expenses]() -> async::Task<std::string> {
         co_return (co_await expenses.claimTransition(4, "submit", "", std::nullopt, "k")).title;
       },
       "Trip"},
      {"update expense category", "PATCH", "/api/expenses/categories/4/", "/api/expenses/categories/",
       json::array({{{"id", 4}, {"name", "Fuel"}}}),
       [&expenses]() -> async::Task<std::string> {
         json body{{"name", "Fuel"}};
         co_return (co_await expenses.updateCategory(4, std::move(body))).name;
       },
       "Fuel"},
  });
}

// A delete answered 404 finds the record gone already (deleted on another device, or this delete whose answer
// was lost): it counts as deleted. Any other refusal still fails with the server's words.
TEST_F(AssetsContractTest, ADeleteAnswered404CountsAsDeleted) {
  ExpensesRepository expenses;
  struct Case {
    const char* name;
    std::string path;
    std::function<async::Task<void>()> call;
  };
  auto& r = repository;
  const std::vector<Case> cases{
      {"asset category", "/api/assets/categories/4/", [&r]() -> async::Task<void> { co_await r.deleteCategory(4); }},
      {"asset", "/api/assets/assets/4/", [&r]() -> async::Task<void> { co_await r.deleteAsset(4); }},
      {"expense category", "/api/expenses/categories/4/", [&expenses]() -> async::Task<void> { co_await expenses.deleteCategory(4); }},
  };
  for (const auto& c : cases) {
    // Even with a detail text in the body, the 404 must end without a failure, so "Not found." is
    // not reported.
    answer("DELETE", c.path, 404, {{"detail", "Not found."}});
    EXPECT_EQ(failureOf(c.call()), "(no failure)") << c.name;
    answer("DELETE", c.path, 403, {{"detail", "Categories in use cannot be deleted."}});
    EXPECT_EQ(failureOf(c.call()), "Categories in use cannot be deleted.") << c.name;
    // Two calls, two requests: neither refusal may lead to a retry or a further request to that
    // path.
    EXPECT_EQ(server.requestsTo(c.path).size(), 2u) << c.name;
  }
}

}  // namespace
