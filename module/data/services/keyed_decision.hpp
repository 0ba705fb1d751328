#pragma once
// A decision on a server record (accept, reject, cancel) sent under the key a holder of decision keys keeps
// for it (core/utils/write_key.hpp): the same key for every press until an answer settles it.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/write_outcome.hpp"

// Sends `send(key)` for `decision` ("quotation-accept:9") under the key `keys` hold for it, settles the key by
// the outcome and throws the failure on. `keys` may be shared by every page that takes the decision, so a
// press on one after a lost answer on another is a retry of it.
inline async::Task<nlohmann::json> answerUnderDecisionKey(std::shared_ptr<DecisionKeys> keys, std::string decision,
                                                          std::function<async::Task<nlohmann::json>(std::string key)> send) {
  const std::string key = keys->attempt(decision);
  std::exception_ptr failure;
  nlohmann::json answer;
  try {
    answer = co_await send(key);
  } catch (...) {
    failure = std::current_exception();
  }
  keys->settle(decision, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}
