#pragma once
// A read or write of a screen whose failure is told in a red snack bar:
//
//   auto load = [&]() -> async::Task<void> { rows = co_await repository->categories(); };
//   if (!co_await ranOrShowedFailure(*this, load)) co_return;
//
//   auto update = [&]() -> async::Task<void> { co_await repository->updateCategory(id, std::move(body)); };
//   if (!co_await wroteOrShowedFailure(*this, update, [this] { invalidate(categoriesProvider); })) co_return;

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "async/log.hpp"
#include "async/task.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "ui/ui.hpp"

namespace shown_failure_detail {

// Awaits `call()`: its failure, if it failed with an exception.
template <typename Call>
async::Task<std::exception_ptr> failureOf(Call& call) {
  std::exception_ptr failure;
  try {
    co_await call();
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  co_return failure;
}

inline void show(ui::StatefulView& view, std::string text, const std::function<void(std::string)>& shown) {
  if (shown) {
    shown(std::move(text));
  } else {
    AppSnackBar::showError(view.context(), text);
  }
}

}  // namespace shown_failure_detail

// Awaits the read `call()`; a failure shows its message (without "Exception: ") through `show`, else in a
// red snack on `view`. True when it went through and the view is still there.
template <typename Call>
async::Task<bool> ranOrShowedFailure(ui::StatefulView& view, Call& call, std::function<void(std::string)> show = {}) {
  const auto alive = view.lifetime();
  const std::exception_ptr failure = co_await shown_failure_detail::failureOf(call);
  if (!alive) co_return false;
  if (!failure) co_return true;
  shown_failure_detail::show(view, failureText(failure), show);
  co_return false;
}

// Awaits the write `call()`; a refusal shows its message as `ranOrShowedFailure` does, while a failure whose
// outcome is not known (a lost answer, a time-out, a 5xx) says the write may have been recorded. Either then
// runs `reread` when it leaves the page out of date (an unknown outcome, or a refusal as a conflict: the
// record moved on meanwhile), so that the page shows what the server holds. True when it went through and
// the view is still there.
template <typename Call>
async::Task<bool> wroteOrShowedFailure(ui::StatefulView& view, Call& call, std::function<void()> reread,
                                       std::function<void(std::string)> show = {}) {
  const auto alive = view.lifetime();
  const std::exception_ptr failure = co_await shown_failure_detail::failureOf(call);
  if (!alive) co_return false;
  if (!failure) co_return true;
  shown_failure_detail::show(view, writeFailureText(failure), show);
  if (reread && failureLeavesPageStale(failure)) reread();
  co_return false;
}

// Awaits the write `call()` of a dialog that saves while open (a `SaveOf` of save_sheet.hpp): none when it
// went through, else the failure's text (`writeFailureText`) once `failed` has seen the failure.
template <typename Call>
async::Task<std::optional<std::string>> writtenOrFailureText(Call& call,
                                                             std::function<void(const std::exception_ptr&)> failed = {}) {
  std::exception_ptr failure;
  try {
    co_await call();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return std::nullopt;
  if (failed) failed(failure);
  co_return writeFailureText(failure);
}
