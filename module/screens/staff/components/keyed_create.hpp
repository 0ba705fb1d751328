#pragma once
// One create of a staff page under its own idempotency key, held by the page (`WriteKey`): a retry of the
// same content goes under the first attempt's key, so a server that committed an attempt whose answer was
// lost answers that record instead of making a second one. After an attempt whose outcome is not known,
// other content is not sent: the caller tells the user to look at the reloaded list first, and the key is
// let go so that the next save is a write of its own.
//
//   const KeyedCreate create = keyedCreate(key_, body);
//   if (!create.key) { ... "may have been recorded" ...; co_return; }
//   ... send with *create.key ...; if (alive) settleCreate(key_, failure);

#include <exception>
#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/write_outcome.hpp"

struct KeyedCreate {
  std::optional<std::string> key;  // none: an earlier attempt's outcome is unknown; nothing is sent
};

inline KeyedCreate keyedCreate(WriteKey& keys, const nlohmann::json& content) {
  const WriteKey::Attempt attempt = keys.attempt(content);
  if (attempt.readBackFirst) {
    keys.settle(WriteOutcome::recorded);  // told to the user; the next save takes a new key
    return {};
  }
  return {.key = attempt.key};
}

// Settles the attempt with its failure (none: recorded); call it only while the page holding `keys` is
// still there.
inline void settleCreate(WriteKey& keys, const std::exception_ptr& failure) {
  keys.settle(failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
}

inline constexpr const char* kCreateMayHaveBeenRecorded =
    "The last one may have been recorded - check the list before saving it again";
