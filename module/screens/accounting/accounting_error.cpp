#include "screens/accounting/accounting_error.hpp"

#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"

// The API client puts no prefix of its own before the message of an error answer (its failures carry the
// message alone), so a leading type name ("Exception: ") is all there is to strip.
std::string _accountingError(std::string_view failureText) {
  return trimText(withoutExceptionPrefix(std::string(failureText)));
}

std::string _accountingError(const std::exception& failure) { return failureText(failure); }

std::string _accountingError(std::exception_ptr failure) {
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      return _accountingError(error);
    } catch (...) {
    }
  }
  return "An unknown error occurred";
}

std::string _accountingWriteError(const std::exception_ptr& failure) {
  return writeOutcomeOf(failure) == WriteOutcome::unknown ? writeFailureText(failure) : _accountingError(failure);
}
