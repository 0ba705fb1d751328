#pragma once
// A create the server took (a success) whose answer holds no record: there is no id to read it back by, so
// for its page the outcome is as open as a lost answer's (`writeOutcomeOf` gives `WriteOutcome::unknown`). It
// says it may have been recorded, its key is kept (the same content again goes under it) and the page reads
// its list again.
//
//   if (answer.data.is_null()) throw AnsweredWithoutRecord(answer.status);

#include <string>

#include "core/utils/write_key.hpp"
#include "data/services/write_outcome.hpp"

class AnsweredWithoutRecord : public AnsweredFailure {
 public:
  explicit AnsweredWithoutRecord(int status, const std::string& message = kMayHaveBeenRecorded)
      : AnsweredFailure(message, status) {}
};
