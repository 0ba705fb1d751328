#pragma once
// An action whose failure its caller handles after it checked that the view is still there:
//
//   auto save = [&]() -> async::Task<void> { saved = co_await repository->save(body); };
//   const std::exception_ptr failure = co_await caughtFailure(save);
//   if (!alive) co_return;
//   if (failure) AppSnackBar::showError(context(), feedback::failureText(failure));

#include <exception>

#include "async/task.hpp"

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
