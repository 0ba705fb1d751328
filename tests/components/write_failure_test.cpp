// A failed keyed write as its page shows and settles it: the message without "Exception: " (an empty one is
// still a failure) and what the failure says of the write; a cancellation goes on up only where asked.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/cancellation.hpp"
#include "async/manual_loop.hpp"
#include "data/services/api_service.hpp"
#include "screens/shared/caught_failure.hpp"

namespace {

// Runs fail as the body of a write and returns what writeFailureOf makes of it, driving the loop
// until the task is done. An exception that writeFailureOf lets through comes out of await and so
// out of this function.
WriteFailure failureOf(async::ManualLoop& loop, const std::function<void()>& fail, bool cancellationPassesUp = false) {
  // Has to be a named local: a coroutine lambda reads its captures from the closure, which must
  // live until the task ends. await finishes the task before this function returns.
  auto write = [&fail]() -> async::Task<void> {
    fail();
    co_return;
  };
  return loop.await(writeFailureOf(write, cancellationPassesUp));
}

TEST(WriteFailureOf, GivesTheMessageAndTheOutcomeOfEachFailure) {
  async::ManualLoop loop;
  struct Case {
    const char* name;
    std::function<void()> fail;
    // No value means the write went through; an empty string is a failure without words, so the
    // two must not be merged.
    std::optional<std::string> message;
    WriteOutcome outcome;
  };
  const std::vector<Case> cases{
      {"went through", [] {}, std::nullopt, WriteOutcome::recorded},
      {"refused before sending", [] { throw ApiException("Exception: Name is required"); }, "Name is required",
       WriteOutcome::unsent},
      {"refused without a message", [] { throw ApiException(""); }, "", WriteOutcome::unsent},
      {"anything else", [] { throw std::runtime_error("disk full"); }, "disk full", WriteOutcome::unknown},
      {"cancelled where it is a failure", [] { throw async::Cancelled("Business switched"); }, "Business switched",
       WriteOutcome::unknown},
  };
  for (const Case& c : cases) {
    const WriteFailure failure = failureOf(loop, c.fail);
    EXPECT_EQ(failure.message, c.message) << c.name;
    EXPECT_EQ(failure.outcome, c.outcome) << c.name;
  }
}

TEST(WriteFailureOf, PassesACancellationUpOnlyWhereAsked) {
  async::ManualLoop loop;
  EXPECT_THROW(failureOf(loop, [] { throw async::Cancelled("Business switched"); }, true), async::Cancelled);
  // The flag concerns cancellations alone: with it set, a refusal is still turned into a result
  // instead of being thrown.
  const WriteFailure refused = failureOf(loop, [] { throw ApiException("Name is required"); }, true);
  EXPECT_EQ(refused.message, std::optional<std::string>("Name is required"));
  EXPECT_EQ(refused.outcome, WriteOutcome::unsent);
}

}  // namespace
