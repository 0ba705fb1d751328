// The statement matching calls of the accounting repository against the loopback server: the candidates
// read leniently item by item but failing an answer that holds no list, the auto-match count, the match and unmatch bodies and refusals, and one line read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/accounting_repository.hpp"

namespace {

using json = nlohmann::json;

class StatementMatchingTest : public contract::ContractTest {
 protected:
  AccountingRepository repository;
};

TEST_F(StatementMatchingTest, StatementMatchingCallsReadTheirAnswersLeniently) {
  struct Candidates {
    json answer;
    std::vector<std::int64_t> lines;
  };
  for (const auto& c : {Candidates{json::array({{{"journal_line_id", 4}}, 7, {{"journal_line_id", "5"}}}), {4, 5}},
                        Candidates{{{"results", json::array({{{"journal_line_id", 4}}})}}, {4}},
                        Candidates{json::array(), {}}}) {
    answer("GET", "/api/accounting/bank-statement-lines/11/candidates/", 200, c.answer);
    std::vector<std::int64_t> lines;
    for (const auto& candidate : loop.await(repository.getLedgerCandidates(11))) lines.push_back(candidate.journalLineId);
    EXPECT_EQ(lines, c.lines) << c.answer;
  }
  // An answer that holds no list is no "nothing matches": said so, it would send the user to record the
  // transaction again.
  for (const json& malformed : {json("none"), json{{"count", 2}}, json(nullptr)}) {
    answer("GET", "/api/accounting/bank-statement-lines/11/candidates/", 200, malformed);
    EXPECT_EQ(failureOf(repository.getLedgerCandidates(11)), "The server returned an invalid response. Please try again.")
        << malformed;
  }

  struct AutoMatch {
    json answer;
    std::int64_t matched;
  };
  for (const auto& c : {AutoMatch{{{"matched", "3"}}, 3}, AutoMatch{{{"matched", 3.0}}, 3}, AutoMatch{json::object(), 0},
                        AutoMatch{{{"matched", "many"}}, 0}, AutoMatch{json::array({3}), 0}}) {
    answer("POST", "/api/accounting/bank-statement-lines/auto-match/", 200, c.answer);
    EXPECT_EQ(loop.await(repository.autoMatchStatement(4, "auto-4")), c.matched) << c.answer;
  }
  const auto autoMatches = server.requestsTo("/api/accounting/bank-statement-lines/auto-match/");
  EXPECT_EQ(json::parse(autoMatches.back().body), (json{{"bank_account", 4}}));

  answer("POST", "/api/accounting/bank-statement-lines/11/match/", 200, json::object());
  loop.await(repository.matchStatementLine(11, 40, "match-11"));
  EXPECT_EQ(json::parse(server.requestsTo("/api/accounting/bank-statement-lines/11/match/").back().body),
            (json{{"journal_line", 40}}));
  answer("POST", "/api/accounting/bank-statement-lines/11/unmatch/", 400, {{"detail", "This line is not matched."}});
  try {
    loop.await(repository.unmatchStatementLine(11, "unmatch-11"));
    FAIL() << "a refusal must fail";
  } catch (const ApiException& error) {
    EXPECT_NE(std::string(error.what()).find("This line is not matched."), std::string::npos) << error.what();
  }
  EXPECT_EQ(json::parse(server.requestsTo("/api/accounting/bank-statement-lines/11/unmatch/").back().body), json::object());

  answer("GET", "/api/accounting/bank-statement-lines/11/", 200, {{"id", 11}, {"is_reconciled", true}});
  EXPECT_TRUE(loop.await(repository.getStatementLine(11)).isReconciled);
  answer("GET", "/api/accounting/bank-statement-lines/11/", 200, json::array());
  EXPECT_THROW(loop.await(repository.getStatementLine(11)), ApiException);
}

}  // namespace
