// The key of one logical write over its attempts, and what a failed attempt tells about the server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/write_key.hpp"
#include "data/services/write_outcome.hpp"
#include "net/http_failure.hpp"
#include "net/request.hpp"

namespace {

using json = nlohmann::json;

// Keys "k1", "k2", … so that a test can say which key an attempt went under.
WriteKey countingKey() {
  // The count is behind a shared pointer so that copies of the function go on counting together
  // and do not start again at k1.
  auto made = std::make_shared<int>(0);
  return WriteKey([made] { return "k" + std::to_string(++*made); });
}

// Each scenario is a series of attempts, each followed by its outcome. The key must stay the same
// while the server may hold the write, and may change only once the content is known not to be
// recorded or the write is done.
TEST(WriteKey, KeepsTheKeyForOneContentAndDecidesWhatChangedContentMayDo) {
  const json first{{"amount", 100}};
  const json second{{"amount", 60}};
  struct Step {
    const char* what;
    json content;
    std::string key;  // empty: a read back must come first
    WriteOutcome outcome;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a retry of the same content after an unknown outcome keeps the key",
       {{"save", first, "k1", WriteOutcome::unknown}, {"retry", first, "k1", WriteOutcome::recorded}}},
      {"changed content after an unknown outcome waits for a read back",
       {{"save", first, "k1", WriteOutcome::unknown}, {"edit", second, "", WriteOutcome::unknown},
        {"edit again", second, "", WriteOutcome::unknown}, {"the first unchanged", first, "k1", WriteOutcome::unknown}}},
      {"a corrected save after a refusal takes a new key",
       {{"save", first, "k1", WriteOutcome::notRecorded}, {"corrected", second, "k2", WriteOutcome::recorded}}},
      {"the same content after a refusal is still a retry of it",
       {{"save", first, "k1", WriteOutcome::notRecorded}, {"again", first, "k1", WriteOutcome::recorded}}},
      {"a press refused before sending leaves an unknown outcome unknown",
       {{"save", first, "k1", WriteOutcome::unknown}, {"offline", first, "k1", WriteOutcome::unsent},
        {"edited online", second, "", WriteOutcome::unknown}, {"the first unchanged", first, "k1", WriteOutcome::recorded}}},
      {"a press refused before sending keeps a fresh key fresh",
       {{"save", first, "k1", WriteOutcome::unsent}, {"again", first, "k1", WriteOutcome::unsent},
        {"corrected", second, "k2", WriteOutcome::recorded}}},
      {"after a success the next write takes a new key",
       {{"save", first, "k1", WriteOutcome::recorded}, {"next", first, "k2", WriteOutcome::recorded}}},
      {"a decision pressed again keeps its key until it is answered",
       {{"reject", json{{"reject", 7}}, "k1", WriteOutcome::unknown}, {"reject", json{{"reject", 7}}, "k1", WriteOutcome::unknown},
        {"reject", json{{"reject", 7}}, "k1", WriteOutcome::recorded}}},
  };
  for (const auto& test : cases) {
    // A fresh key per scenario starts the count again, so the first attempt of each goes under k1.
    WriteKey key = countingKey();
    for (const Step& step : test.steps) {
      const WriteKey::Attempt attempt = key.attempt(step.content);
      EXPECT_EQ(attempt.key, step.key) << test.name << ": " << step.what;
      // An empty key and the demand for a read back come together: there is no key to send under
      // until the earlier attempt is cleared up.
      EXPECT_EQ(attempt.readBackFirst, step.key.empty()) << test.name << ": " << step.what;
      // A held back attempt sent nothing, so it has no outcome of its own. Settling here would
      // count as the answer for the earlier, still unknown write, so the outcome written in such a
      // step is not used.
      if (!attempt.readBackFirst) key.settle(step.outcome);
    }
  }
}

// settle() is called twice for one attempt here: first with the unknown outcome of the request,
// then with what the read back found.
TEST(WriteKey, AReadBackSettlesTheUnknownAttempt) {
  const json first{{"amount", 100}};
  const json second{{"amount", 60}};
  // Read back and not found: the changed content goes under a new key.
  WriteKey absent = countingKey();
  absent.attempt(first);
  absent.settle(WriteOutcome::unknown);
  // The unsettled attempt's content stays available, so that a caller knows what to look for when
  // reading back.
  EXPECT_EQ(absent.content(), first);
  // Asking with other content only reports that a read back is due; the first attempt stays the
  // open one.
  ASSERT_TRUE(absent.attempt(second).readBackFirst);
  absent.settle(WriteOutcome::notRecorded);
  EXPECT_EQ(absent.attempt(second).key, "k2");
  // Read back and found: the first is done, and whatever comes next is a new write.
  WriteKey found = countingKey();
  found.attempt(first);
  found.settle(WriteOutcome::unknown);
  found.settle(WriteOutcome::recorded);
  EXPECT_FALSE(found.outcomeUnknown());
  EXPECT_EQ(found.attempt(second).key, "k2");
}

TEST(WriteKey, AKeyShownOrResumedBeforeAnAttemptIsTheOneItGoesUnder) {
  WriteKey key = countingKey();
  // key() fixes the key before there is any content, and the attempt that follows uses that same
  // key.
  const std::string shown = key.key();
  EXPECT_EQ(key.attempt(json{{"amount", 5}}).key, shown);
  key.settle(WriteOutcome::recorded);
  // After a recorded write the next attempt would draw a new key; resume() puts a kept one in its
  // place.
  key.resume("kept-from-a-draft");
  EXPECT_EQ(key.attempt(json{{"amount", 6}}).key, "kept-from-a-draft");
  WriteKey random("purchase-payment");
  // Built from a name, the key is that name, a dash and a generated part, so only the beginning
  // can be checked.
  EXPECT_EQ(random.attempt(json::object()).key.rfind("purchase-payment-", 0), 0u);
}

TEST(WriteKey, TheOutboxFormsOfAKeyDifferWithinOneMicrosecond) {
  // The moment is fixed, 1718000000 seconds and 123456 microseconds, so the time part of the keys
  // is equal and only the tail can tell them apart.
  const Timestamp now{std::chrono::microseconds(1718000000123456)};
  const std::string a = WriteKey::queuedKey(now);
  const std::string b = WriteKey::queuedKey(now);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("w1718000000123456-")) << a;
  std::set<std::string> rows;
  for (int i = 0; i < 50; ++i) {
    const std::string row = WriteKey::queuedKey("create_unit", now);
    ASSERT_TRUE(row.starts_with("create_unit-1718000000123456-")) << row;
    const std::string tail = row.substr(std::string("create_unit-1718000000123456-").size());
    ASSERT_FALSE(tail.empty());
    // Up to eight hex digits, so the tail is a number below 2 to the 32nd, and shorter tails are
    // accepted.
    EXPECT_LE(tail.size(), 8u) << row;
    EXPECT_EQ(tail.find_first_not_of("0123456789abcdef"), std::string::npos) << row;
    rows.insert(row);
  }
  // The set drops repeats. Fewer than 50 distinct rows are tolerated, because random tails may
  // coincide by chance.
  EXPECT_GT(rows.size(), 45u);
}

TEST(DecisionKeys, EachDecisionKeepsItsKeyUntilItIsAnswered) {
  int made = 0;
  // One counter serves all decisions, so the number after the # shows when a key was made and
  // whether it was used again.
  DecisionKeys keys([&made](const std::string& decision) { return decision + "#" + std::to_string(++made); });
  EXPECT_EQ(keys.attempt("reject:7"), "reject:7#1");
  keys.settle("reject:7", WriteOutcome::unknown);
  EXPECT_EQ(keys.attempt("select:7"), "select:7#2");  // another decision, another key
  EXPECT_EQ(keys.attempt("reject:7"), "reject:7#1");  // pressed again: the same one
  keys.settle("reject:7", WriteOutcome::notRecorded);
  EXPECT_EQ(keys.attempt("reject:7"), "reject:7#1");  // refused, and pressed again
  keys.settle("reject:7", WriteOutcome::recorded);
  // The select decision took number 2, so the first new key after the recorded rejection is number
  // 3.
  EXPECT_EQ(keys.attempt("reject:7"), "reject:7#3");  // made: another press is another rejection
}

TEST(WriteOutcome, AFailureSaysWhetherTheServerMayHoldTheWrite) {
  auto request = std::make_shared<const net::Request>();
  // Builds the failure of a request the server did answer, with the given status.
  auto answered = [&](int status) {
    net::Response response;
    response.status = status;
    return std::make_exception_ptr(ApiException("failed", net::HttpFailure(net::FailureKind::errorStatus, request, response)));
  };
  // Builds the failure of a request without a response, where only the kind tells how far it got.
  auto unanswered = [&](net::FailureKind kind) {
    return std::make_exception_ptr(ApiException("failed", net::HttpFailure(kind, request)));
  };
  // The listed 4xx answers mean the write was refused, while a 5xx may come after it was stored.
  // Without an answer it depends on the connection: if none was made, nothing was sent; if one
  // was, the server may have the write. An ApiException without an HTTP failure counts as unsent,
  // and an unfamiliar exception as unknown, the careful choice.
  const struct {
    const char* name;
    std::exception_ptr failure;
    WriteOutcome outcome;
  } cases[] = {
      {"400", answered(400), WriteOutcome::notRecorded},
      {"409", answered(409), WriteOutcome::notRecorded},
      {"500", answered(500), WriteOutcome::unknown},
      {"503", answered(503), WriteOutcome::unknown},
      {"receive time-out", unanswered(net::FailureKind::receiveTimeout), WriteOutcome::unknown},
      {"send time-out", unanswered(net::FailureKind::sendTimeout), WriteOutcome::unknown},
      {"connection dropped", unanswered(net::FailureKind::connectionError), WriteOutcome::unknown},
      {"never connected", unanswered(net::FailureKind::connectTimeout), WriteOutcome::unsent},
      {"connection refused, or the host name not found", unanswered(net::FailureKind::notConnected), WriteOutcome::unsent},
      {"certificate refused", unanswered(net::FailureKind::badCertificate), WriteOutcome::unsent},
      {"an answer read by the repository, 422", std::make_exception_ptr(AnsweredFailure("bad", 422)), WriteOutcome::notRecorded},
      {"an answer read by the repository, 502", std::make_exception_ptr(AnsweredFailure("gateway", 502)), WriteOutcome::unknown},
      {"the repository's own check", std::make_exception_ptr(ApiException("needs the server")), WriteOutcome::unsent},
      {"anything else", std::make_exception_ptr(std::runtime_error("odd answer")), WriteOutcome::unknown},
  };
  for (const auto& test : cases) EXPECT_EQ(writeOutcomeOf(test.failure), test.outcome) << test.name;
}

}  // namespace
