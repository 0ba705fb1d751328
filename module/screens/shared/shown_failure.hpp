#pragma once
// A write or read of a screen whose failure is told in a red snack bar:
//
//   auto update = [&]() -> async::Task<void> { co_await repository->updateCategory(id, std::move(body)); };
//   if (!co_await ranOrShowedFailure(*this, update)) co_return;

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "ui/ui.hpp"

// Awaits `call()`; a failure shows its message (without "Exception: ") through `show`, else in a red snack
// on `view`. True when it went through and the view is still there.
template <typename Call>
async::Task<bool> ranOrShowedFailure(ui::StatefulView& view, Call& call, std::function<void(std::string)> show = {}) {
  const auto alive = view.lifetime();
  std::optional<std::string> failure;
  try {
    co_await call();
  } catch (const std::exception& error) {
    failure = withoutExceptionPrefix(error.what());
  }
  if (!alive) co_return false;
  if (failure) {
    if (show) {
      show(std::move(*failure));
    } else {
      AppSnackBar::showError(view.context(), *failure);
    }
    co_return false;
  }
  co_return true;
}
