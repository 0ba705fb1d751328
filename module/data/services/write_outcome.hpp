#pragma once
// What became of a write that failed, for its key (core/utils/write_key.hpp): an answer of 4xx recorded
// nothing; a request that never left the device (no connection made, a refused certificate, a check of the
// repository's own) was not sent, which leaves the key as it was; a time-out, a connection dropped while the request was out, a 5xx
// or anything else may have left a record on the server.
//
//   } catch (...) { key_.settle(writeOutcomeOf(std::current_exception())); }

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"
#include "net/http_failure.hpp"

// A failure that a repository read from an answer it accepted itself (every status accepted): the text
// for the user and the answer's status.
class AnsweredFailure : public ApiException {
 public:
  AnsweredFailure(const std::string& message, int status) : ApiException(message), answerStatus_(status) {}
  int answerStatus() const { return answerStatus_; }

 private:
  int answerStatus_;
};

WriteOutcome writeOutcomeOf(std::exception_ptr failure);
// The request failure behind a failure (an `ApiException`'s, or the failure itself), if there is one.
std::optional<net::HttpFailure> requestFailureOf(std::exception_ptr failure);
// The outcome an answer of `status` gives.
WriteOutcome writeOutcomeOfStatus(int status);
// Whether the server answered the failed write (a refusal, a 5xx): the record it holds may differ from what
// the screen shows. False for a write that never reached it or whose answer never came.
bool serverAnsweredFailure(std::exception_ptr failure);
// Whether the server refused the write because its record had moved on meanwhile (a 409: changed on another
// device or in another window): the page reads the record again, so that it shows the state the server holds
// and the actions of that state.
bool refusedAsConflict(std::exception_ptr failure);
// Whether a failed write leaves what its page shows out of date: its outcome is unknown (it may have been
// recorded), or it was refused as a conflict (the record moved on meanwhile). Such a page reads its records again.
inline bool failureLeavesPageStale(std::exception_ptr failure) {
  return failure && (writeOutcomeOf(failure) == WriteOutcome::unknown || refusedAsConflict(failure));
}
// What a failed write leaves its page: the message to show (without a leading "Exception: "; none when the
// write went through), what the failure says of the write, for its key, and the failure itself (none when
// the write went through), which tells whether the page reads its records again (`failureLeavesPageStale`).
struct WriteFailure {
  std::optional<std::string> message;
  WriteOutcome outcome = WriteOutcome::recorded;
  std::exception_ptr failure = nullptr;

  bool leavesPageStale() const { return failureLeavesPageStale(failure); }
};

// What `error`, the failure of a write being handled now, leaves its page; a request whose outcome is unknown
// says it may have been recorded.
inline WriteFailure writeFailureFrom(const std::exception& error) {
  std::exception_ptr failure = std::current_exception();
  return {.message = failureText(error, FailedWork::write), .outcome = writeOutcomeOf(failure), .failure = std::move(failure)};
}

// The text of a failed write, called while `error` is being handled: "it may have been recorded" when its
// outcome is unknown, else its own message without "Exception: ".
std::string writeFailureText(const std::exception& error);
// The same for a failure caught earlier: "it may have been recorded" when its outcome is unknown, else
// `refusal` followed by its message without "Exception: ".
std::string writeFailureText(const std::exception_ptr& failure, std::string_view refusal = {});
// The same for a failure told apart earlier whose text the caller framed ("Could not save draft: ..."):
// "it may have been recorded" when it may have been, else `failure` as it stands.
std::string writeFailureText(WriteOutcome outcome, std::string_view failure);
std::string writeFailureText(bool mayHaveBeenRecorded, std::string_view failure);
