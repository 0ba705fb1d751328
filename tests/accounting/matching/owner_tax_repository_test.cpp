// The owner, grant and tax adjustments' data: the entry record, the body of a new entry, and the repository
// against the loopback server (every page read, cancelling, refusals, the import's answer).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/services/write_outcome.hpp"
#include "data/repositories/modules/owner_tax_repository.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

// Checks how adjustments pass between client and server in both directions. fromJson turns loosely
// typed answers into entries, createBody turns a new entry into the exact body to post, and the
// repository's calls are awaited on a loop against scripted answers, after which the recorded
// requests are checked. The instants from march15 lie on one local day, which is how a date
// shifted to UTC is caught. A later answer for the same method and path takes the place of the one
// before it, so the steps of a test depend on their order.
Timestamp march15(int hour) {
  return localMidnight(Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{15}}) + std::chrono::hours(hour);
}

// A value of an odd type is converted or falls back to a neutral one rather than throwing, so one
// bad field does not cost the whole entry. The id 7.8 is cut to 7, not rounded to 8.
TEST(OwnerTaxEntry, ReadsLenientlyAndFallsBackOnTheLabelTable) {
  const auto entry = OwnerTaxEntry::fromJson({{"id", 7.8}, {"entry_number", 12}, {"kind", "grant_received"},
                                              {"entry_date", "2026-03-15T10:00:00Z"}, {"amount", "12.5"},
                                              {"money_account", 3}, {"status", "posted"}});
  EXPECT_EQ(entry.id, 7);
  EXPECT_EQ(entry.entryNumber, "12");
  EXPECT_EQ(entry.kindText(), "Grant received");
  EXPECT_DOUBLE_EQ(entry.amount, 12.5);
  EXPECT_EQ(entry.moneyAccount, 3);
  EXPECT_TRUE(entry.entryDate.has_value());
  EXPECT_FALSE(entry.isCancelled());
  EXPECT_DOUBLE_EQ(OwnerTaxEntry::fromJson({{"amount", 12.5}}).amount, 12.5);
  for (const json& amount : {json(nullptr), json("lots"), json::object()}) {
    EXPECT_DOUBLE_EQ(OwnerTaxEntry::fromJson({{"amount", amount}}).amount, 0) << amount;
  }
  EXPECT_FALSE(OwnerTaxEntry::fromJson({{"entry_date", "someday"}}).entryDate.has_value());
  // The label table has no loan, so the raw kind is shown; when the server sends its own
  // kind_display, that is shown instead.
  EXPECT_EQ(OwnerTaxEntry::fromJson({{"kind", "loan"}}).kindText(), "loan");
  EXPECT_EQ(OwnerTaxEntry::fromJson({{"kind", "loan"}, {"kind_display", "Loan"}}).kindText(), "Loan");
  EXPECT_EQ(ownerTaxKindLabel(""), "");
  EXPECT_TRUE(OwnerTaxEntry::fromJson({{"status", "void"}}).isCancelled());
  EXPECT_FALSE(OwnerTaxEntry::fromJson({{"status", ""}}).isCancelled());
}

// The date goes out as the local calendar day. At UTC-5, 23:00 on the 15th is 04:00 UTC on the
// 16th; at UTC+3, midnight is 21:00 UTC on the 14th. The hours 23 and 0 so catch a date taken in
// UTC from either side.
TEST(RecordAdjustment, TheBodyOfANewEntry) {
  const json drawing = OwnerTaxRepository::createBody({.date = march15(23), .description = "School fees",
                                                       .kind = "owner_drawing", .moneyAccount = 12, .amount = 1234.5,
                                                       .party = "Director"});
  // The whole body is compared, so the defaults for fields not given count too: cash, receivable,
  // and empty texts for reference and notes. The amount goes as text with two decimals, 1234.5 as
  // 1234.50.
  EXPECT_EQ(drawing, (json{{"kind", "owner_drawing"}, {"entry_date", "2026-03-15"}, {"description", "School fees"},
                           {"amount", "1234.50"}, {"payment_method", "cash"}, {"money_account", 12},
                           {"offset", "receivable"}, {"party", "Director"}, {"reference", ""}, {"notes", ""}}));
  const json withheld = OwnerTaxRepository::createBody(
      {.date = march15(0), .description = "WHT", .kind = "withholding_tax", .amount = 10});
  // With no money account given, the key is left out, not sent as null or 0.
  EXPECT_FALSE(withheld.contains("money_account"));
  EXPECT_EQ(withheld["entry_date"], "2026-03-15");
}

class OwnerTaxRepositoryTest : public contract::ContractTest {
 protected:
  OwnerTaxRepository repository;
};

TEST_F(OwnerTaxRepositoryTest, ListsReadEveryPageAndTolerateOddAnswers) {
  struct Case {
    const char* name;
    std::function<std::optional<Answer>(const httplib::Request&)> pages;
    std::vector<std::int64_t> ids;
    std::size_t requests;
  };
  const auto row = [](int id) { return json{{"id", id}, {"kind", "owner_drawing"}, {"amount", 1}}; };
  // The 5 and the "x" among the rows are not objects and are skipped without failing the read,
  // leaving the ids on either side.
  const std::vector<Case> cases{
      {"a page object", [&](const httplib::Request&) { return Answer{200, {{"results", {row(1), 5, row(2)}}}}; }, {1, 2}, 1},
      {"a bare list", [&](const httplib::Request&) { return Answer{200, json::array({row(1), "x", row(2)})}; }, {1, 2}, 1},
      {"two pages by next",
       [&](const httplib::Request& request) {
         // The first request carries no page, so it gets the first two rows. Their next link is a
         // path without a host, which the client must be able to follow.
         const bool second = request.has_param("page") && request.get_param_value("page") == "2";
         return second ? Answer{200, {{"results", {row(3)}}, {"next", nullptr}}}
                       : Answer{200, {{"results", {row(1), row(2)}}, {"next", "/api/accounting/owner-tax-entries/?page=2"}}};
       },
       {1, 2, 3}, 2},
  };
  for (const auto& c : cases) {
    // The server keeps the requests of earlier cases, so this count serves both as the base of the
    // difference and as the index of this case's first request.
    const std::size_t before = server.requestsTo("/api/accounting/owner-tax-entries/").size();
    script(c.pages);
    const auto entries = loop.await(repository.getEntries());
    std::vector<std::int64_t> ids;
    for (const auto& entry : entries) ids.push_back(entry.id);
    EXPECT_EQ(ids, c.ids) << c.name;
    const auto requests = server.requestsTo("/api/accounting/owner-tax-entries/");
    ASSERT_EQ(requests.size() - before, c.requests) << c.name;
    EXPECT_EQ(requests[before].param("page_size"), "500") << c.name;
    EXPECT_FALSE(requests[before].param("page").has_value()) << c.name;
  }
  // A number is no list: the read fails rather than show no entries.
  script([](const httplib::Request&) { return std::optional<Answer>(Answer{200, 42}); });
  EXPECT_EQ(failureOf(repository.getEntries()), "The server returned an invalid response. Please try again.");
}

TEST_F(OwnerTaxRepositoryTest, WritesAndTheirFailures) {
  answer("POST", "/api/accounting/owner-tax-entries/5/cancel/", 200, {{"id", 5}, {"status", "void"}});
  EXPECT_TRUE(loop.await(repository.cancel(5, "cancel-5")).isCancelled());
  const auto cancels = server.requestsTo("/api/accounting/owner-tax-entries/5/cancel/");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].header("X-Idempotency-Key"), "cancel-5");
  EXPECT_TRUE(cancels[0].body.empty() || cancels[0].body == "null") << cancels[0].body;
  // Cancelled without the entry coming back (a 204): the entries are read again for it; a text is no entry.
  answer("POST", "/api/accounting/owner-tax-entries/5/cancel/", 204, nullptr);
  // Entry 4 comes first and is not void, so the check below passes when the entry is found by its
  // id and fails when the first row is taken.
  answer("GET", "/api/accounting/owner-tax-entries/", 200, json::array({{{"id", 4}}, {{"id", 5}, {"status", "void"}}}));
  EXPECT_TRUE(loop.await(repository.cancel(5, "cancel-5")).isCancelled());
  answer("POST", "/api/accounting/owner-tax-entries/5/cancel/", 200, "Cancelled");
  EXPECT_THROW(loop.await(repository.cancel(5, "cancel-5")), ApiException);

  answer("POST", "/api/accounting/owner-tax-entries/", 201, json::array());
  EXPECT_THROW(loop.await(repository.create({.kind = "owner_drawing", .amount = 1}, "k")), ApiException);
  answer("POST", "/api/accounting/owner-tax-entries/", 400, {{"amount", {"Ensure this value is greater than 0."}}});
  try {
    loop.await(repository.create({.kind = "owner_drawing", .amount = 1}, "k"));
    FAIL() << "a refusal must fail";
  } catch (const ApiException& error) {
    // The message under the amount field must reach the exception's text, or the reason for the
    // refusal would be lost.
    EXPECT_NE(std::string(error.what()).find("greater than 0"), std::string::npos) << error.what();
  }

  // The text between the two verdicts is dropped, so three items give two results and the verdict
  // on row 3 moves to index 1.
  answer("POST", "/api/accounting/owner-tax-entries/import-historical/", 200,
         {{"results", {{{"row", 2}, {"status", "ready"}}, "odd", {{"row", 3}, {"status", "error"}}}}});
  const auto results = loop.await(repository.importHistorical(json::array({{{"row", 2}}, {{"row", 3}}}), true));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1]["row"], 3);
  const auto imports = server.requestsTo("/api/accounting/owner-tax-entries/import-historical/");
  EXPECT_EQ(json::parse(imports.back().body), (json{{"rows", {{{"row", 2}}, {{"row", 3}}}}, {"dry_run", true}}));
  // An import answered without the rows' verdicts may have booked them: it fails as an unknown outcome, never
  // as an import of nothing finished, and the same rows sent again go under the first attempt's key.
  for (const json& unread : {json("Imported"), json{{"detail", "Done."}}, json{{"results", "all"}},
                             json(nullptr)}) {
    // A 200 does not settle the outcome here, since none of these answers says what became of the
    // rows.
    answer("POST", "/api/accounting/owner-tax-entries/import-historical/", 200, unread);
    std::exception_ptr failure;
    try {
      loop.await(repository.importHistorical(json::array({{{"row", 2}}}), false));
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << unread << " read as no verdicts";
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown) << unread;
    // importHistorical is given no key by its caller, unlike cancel and create, so the key is read
    // off the request it sent.
    const std::string first =
        server.requestsTo("/api/accounting/owner-tax-entries/import-historical/").back().header("X-Idempotency-Key");
    EXPECT_FALSE(first.empty()) << "an import goes under a key";
    // The same rows now get a readable verdict. A new key here could let rows already booked by
    // the first attempt be booked again.
    answer("POST", "/api/accounting/owner-tax-entries/import-historical/", 201,
           {{"results", {{{"row", 2}, {"status", "imported"}}}}});
    EXPECT_EQ(loop.await(repository.importHistorical(json::array({{{"row", 2}}}), false)).size(), 1u);
    EXPECT_EQ(server.requestsTo("/api/accounting/owner-tax-entries/import-historical/").back().header("X-Idempotency-Key"),
              first)
        << "the rows sent again after " << unread << " went under another key";
  }
}

}  // namespace
