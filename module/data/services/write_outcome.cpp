/*
 * Sorts a failed write by rethrowing its stored exception and catching it by type, most specific
 * class first. A failure that carries an answer is judged by the status, one without an answer by
 * how far the request got. The text functions build on that outcome and replace the failure's own
 * message when the write may have been recorded.
 */
#include "data/services/write_outcome.hpp"

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_status.hpp"
#include "data/services/failure_text.hpp"

namespace {

WriteOutcome outcomeOfRequest(const net::HttpFailure& failure) {
  if (failure.response()) {
    // A success that failed all the same is one whose answer could not be decoded: the server may have recorded it.
    const int status = failure.response()->status;
    return isSuccessStatus(status) ? WriteOutcome::unknown : writeOutcomeOfStatus(status);
  }
  // No answer came, so the kind decides. These three fail before a request goes out; a kind not
  // listed here counts as unknown, the cautious choice.
  switch (failure.kind()) {
    case net::FailureKind::notConnected:
    case net::FailureKind::connectTimeout:
    case net::FailureKind::badCertificate:
      return WriteOutcome::unsent;
    default:
      return WriteOutcome::unknown;
  }
}

}  // namespace

std::optional<net::HttpFailure> requestFailureOf(std::exception_ptr failure) {
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    return error.failure();
  } catch (const net::HttpFailure& error) {
    return error;
  } catch (...) {
  }
  return std::nullopt;
}

WriteOutcome writeOutcomeOfStatus(int status) {
  if (isSuccessStatus(status)) return WriteOutcome::recorded;
  // For example 422 gives notRecorded, while 302 and 503 both fall through to unknown.
  if (status >= 400 && status <= 499) return WriteOutcome::notRecorded;
  return WriteOutcome::unknown;
}

WriteOutcome writeOutcomeOf(std::exception_ptr failure) {
  if (!failure) return WriteOutcome::unknown;
  try {
    std::rethrow_exception(failure);
  } catch (const AnsweredWithoutRecord&) {
    // The order of the handlers matters. AnsweredFailure is itself an ApiException built from a
    // message alone, so behind the ApiException handler a 500 read by a repository would pass for
    // a write that was never sent.
    return WriteOutcome::unknown;
  } catch (const AnsweredFailure& error) {
    return writeOutcomeOfStatus(error.answerStatus());
  } catch (const ApiException& error) {
    // Without a request failure behind it, the repository refused before anything was sent.
    return error.failure() ? outcomeOfRequest(*error.failure()) : WriteOutcome::unsent;
  } catch (const net::HttpFailure& error) {
    return outcomeOfRequest(error);
  } catch (...) {
  }
  return WriteOutcome::unknown;
}

bool serverAnsweredFailure(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const AnsweredFailure&) {
    return true;
  } catch (const ApiException& error) {
    return error.status().has_value();
  } catch (const net::HttpFailure& error) {
    return error.response().has_value();
  } catch (...) {
  }
  return false;
}

bool refusedAsConflict(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const AnsweredFailure& error) {
    return error.answerStatus() == 409;
  } catch (const ApiException& error) {
    return error.status() == std::optional<int>(409);
  } catch (const net::HttpFailure& error) {
    return error.response() && error.response()->status == 409;
  } catch (...) {
  }
  return false;
}

std::string writeFailureText(const std::exception& error) {
  // Relies on the exception being handled at this moment, because writeFailureFrom takes the
  // outcome from std::current_exception(). The message it returns is set in each case, so it can
  // be dereferenced.
  const WriteFailure failure = writeFailureFrom(error);
  return writeFailureText(failure.outcome, *failure.message);
}

std::string writeFailureText(WriteOutcome outcome, std::string_view failure) {
  return writeFailureText(outcome == WriteOutcome::unknown, failure);
}

std::string writeFailureText(bool mayHaveBeenRecorded, std::string_view failure) {
  return mayHaveBeenRecorded ? std::string(kMayHaveBeenRecorded) : std::string(failure);
}

std::string writeFailureText(const std::exception_ptr& failure, std::string_view refusal) {
  // The refusal prefix is dropped here, since the write may not have been refused at all. A null
  // failure also counts as unknown and gets this text.
  if (writeOutcomeOf(failure) == WriteOutcome::unknown) return kMayHaveBeenRecorded;
  return std::string(refusal) + failureText(failure);
}
