#pragma once
// An action whose failure its caller handles after it checked that the view is still there:
//
//   auto save = [&]() -> async::Task<void> { saved = co_await repository->save(body); };
//   const std::exception_ptr failure = co_await caughtFailure(save);
//   if (!alive) co_return;
//   if (failure) AppSnackBar::showError(context(), failureText(failure));

#include <exception>
#include <optional>
#include <string>

#include "async/cancellation.hpp"
#include "async/task.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"

// Awaits `call()`; what it threw, or null when it went through.
template <typename Call>
async::Task<std::exception_ptr> caughtFailure(Call& call) {
  std::exception_ptr failure;
  try {
    co_await call();
  } catch (...) {
    failure = std::current_exception();
  }
  co_return failure;
}

// Awaits `call()`, a write under a key; any exception it throws is its failure, an empty message too. A
// cancellation (the page's business was left) goes on up when `cancellationPassesUp`, else it fails too.
//
//   auto write = [&]() -> async::Task<void> { co_await repository->deleteQuotation(id, key); };
//   const WriteFailure failure = co_await writeFailureOf(write);
//   keys_.settle("delete", failure.outcome);
template <typename Call>
async::Task<WriteFailure> writeFailureOf(Call& call, bool cancellationPassesUp = false) {
  WriteFailure result;
  try {
    co_await call();
  } catch (const std::exception& error) {
    if (cancellationPassesUp && dynamic_cast<const async::Cancelled*>(&error)) throw;
    result = writeFailureFrom(error);
  }
  co_return result;
}
