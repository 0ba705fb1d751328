/*
 * Keeps the list of held carts in step with the server as carts are parked, resumed and abandoned.
 * The list changes only after the server has answered: a parked cart goes to the front, a resumed
 * or abandoned one is dropped. A failed write is recorded both in `lastWrite_` and in the state's
 * `error`, and a list load clears only the latter. Parking also goes through `holdKey_`, which is
 * asked for a key before the request and settled with the outcome after it.
 */
#include "providers/held_orders_provider.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "data/services/write_outcome.hpp"
#include "data/services/failure_text.hpp"

using Id = std::int64_t;

HeldOrdersState HeldOrdersState::copyWith(Change change) const {
  HeldOrdersState next = *this;
  if (change.heldOrders) next.heldOrders = std::move(*change.heldOrders);
  if (change.isLoading) next.isLoading = *change.isLoading;
  // `clearError` wins over a message given with it. It is a flag of its own because an absent
  // `error` means the old message stays.
  if (change.clearError) {
    next.error.reset();
  } else if (change.error) {
    next.error = std::move(change.error);
  }
  return next;
}

std::string HeldOrdersNotifier::nextHoldKey() {
  // Shared by every notifier in the process, so one made after a business switch cannot repeat a
  // key of the one before.
  static std::atomic<std::int64_t> last{0};
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  std::int64_t seen = last.load();
  // A failed exchange reloads `seen`, and the candidate is worked out anew. With `last` at 1000, a
  // clock at 1000 or 990 gives 1001, and a clock at 1500 gives 1500.
  while (!last.compare_exchange_weak(seen, std::max(micros, seen + 1))) {
  }
  // After the exchange `seen` still holds the value that was replaced, so this gives the very
  // number just stored.
  micros = std::max(micros, seen + 1);
  return "held_order_" + std::to_string(micros);
}

void HeldOrdersNotifier::dropHeldOrder(Id heldOrderId) {
  // Works on a copy; an id that is not listed leaves the rows as they were.
  std::vector<HeldOrder> kept = state().heldOrders;
  std::erase_if(kept, [heldOrderId](const HeldOrder& order) { return order.id == heldOrderId; });
  change({.heldOrders = std::move(kept)});
}

async::Task<void> HeldOrdersNotifier::loadHeldOrders(std::optional<Id> sessionId) {
  auto self = shared_from_this();
  if (!mounted()) co_return;
  change({.isLoading = true, .clearError = true});
  try {
    std::vector<HeldOrder> orders = co_await repository_->getHeldOrders(sessionId);
    // Checked again because the notifier may have been unmounted while the request ran.
    if (mounted()) change({.heldOrders = std::move(orders), .isLoading = false});
  } catch (const std::exception& error) {
    if (mounted()) change({.isLoading = false, .error = failureText(error)});
  }
}

async::Task<std::optional<HeldOrder>> HeldOrdersNotifier::createHeldOrder(nlohmann::json cartData, std::string label,
                                                                          Id sessionId, double cartTotal) {
  auto self = shared_from_this();
  // The label tells the time of the hold, so it is no part of what makes a second press a retry.
  const WriteKey::Attempt attempt = holdKey_.attempt(nlohmann::json{{"cart", cartData}, {"session", sessionId}});
  lastWrite_.begin();
  if (attempt.readBackFirst) {
    holdKey_.settle(WriteOutcome::recorded);  // told to the user; the next hold takes a new key
    co_await loadHeldOrders(sessionId);
    // This cart was not sent. The message is set after the load because a load clears `error` when
    // it starts.
    lastWrite_.fail(nullptr, kCreateMayHaveBeenRecorded);
    if (mounted()) change({.error = kCreateMayHaveBeenRecorded});
    co_return std::nullopt;
  }
  std::string failed;
  std::exception_ptr failure;
  bool stale = false;
  try {
    HeldOrder created =
        co_await repository_->createHeldOrder(std::move(cartData), std::move(label), sessionId, cartTotal, attempt.key);
    // Settled before the mounted check: the server has the cart whether or not the list is still
    // in use.
    holdKey_.settle(WriteOutcome::recorded);
    if (mounted()) {
      std::vector<HeldOrder> orders = state().heldOrders;
      orders.insert(orders.begin(), created);
      change({.heldOrders = std::move(orders)});
    }
    co_return created;
  } catch (const std::exception& error) {
    // Kept in locals because `co_await` is not allowed inside a handler; the reload and the report
    // follow after it.
    failure = std::current_exception();
    holdKey_.settle(writeOutcomeOf(failure));
    stale = failureLeavesPageStale(failure);
    failed = writeFailureText(error);
  }
  // The server may hold the cart, or refused it as a conflict: the list shows what it holds before the
  // cashier tries again.
  if (stale) co_await loadHeldOrders(sessionId);
  // Reported after the reload, which would otherwise wipe the message from the state.
  lastWrite_.fail(failure, failed);
  if (mounted()) change({.error = failed});
  co_return std::nullopt;
}

async::Task<std::optional<HeldOrder>> HeldOrdersNotifier::resumeHeldOrder(Id heldOrderId) {
  auto self = shared_from_this();
  lastWrite_.begin();
  try {
    HeldOrder resumed = co_await repository_->resumeHeldOrder(heldOrderId);
    if (mounted()) dropHeldOrder(heldOrderId);
    co_return resumed;
  } catch (const std::exception& error) {
    // The cart stays in the list, so it can be tried again.
    lastWrite_.fail(std::current_exception(), writeFailureText(error));
    if (mounted()) change({.error = lastWrite_.error()});
  }
  co_return std::nullopt;
}

async::Task<void> HeldOrdersNotifier::abandonHeldOrder(Id heldOrderId) {
  auto self = shared_from_this();
  lastWrite_.begin();
  try {
    co_await repository_->abandonHeldOrder(heldOrderId);
    if (mounted()) dropHeldOrder(heldOrderId);
  } catch (const std::exception& error) {
    lastWrite_.fail(std::current_exception(), writeFailureText(error));
    if (mounted()) change({.error = lastWrite_.error()});
  }
}
