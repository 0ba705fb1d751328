#include "providers/held_orders_provider.hpp"

#include <algorithm>

#include "data/services/write_outcome.hpp"

using Id = std::int64_t;

HeldOrdersState HeldOrdersState::copyWith(Change change) const {
  HeldOrdersState next = *this;
  if (change.heldOrders) next.heldOrders = std::move(*change.heldOrders);
  if (change.isLoading) next.isLoading = *change.isLoading;
  if (change.clearError) {
    next.error.reset();
  } else if (change.error) {
    next.error = std::move(change.error);
  }
  return next;
}

void HeldOrdersNotifier::dropHeldOrder(Id heldOrderId) {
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
    if (mounted()) change({.heldOrders = std::move(orders), .isLoading = false});
  } catch (const std::exception& error) {
    if (mounted()) change({.isLoading = false, .error = error.what()});
  }
}

async::Task<std::optional<HeldOrder>> HeldOrdersNotifier::createHeldOrder(nlohmann::json cartData, std::string label,
                                                                          Id sessionId, double cartTotal) {
  auto self = shared_from_this();
  try {
    HeldOrder created = co_await repository_->createHeldOrder(std::move(cartData), std::move(label), sessionId, cartTotal);
    if (mounted()) {
      std::vector<HeldOrder> orders = state().heldOrders;
      orders.insert(orders.begin(), created);
      change({.heldOrders = std::move(orders)});
    }
    co_return created;
  } catch (const std::exception& error) {
    if (mounted()) change({.error = error.what()});
  }
  co_return std::nullopt;
}

async::Task<std::optional<HeldOrder>> HeldOrdersNotifier::resumeHeldOrder(Id heldOrderId) {
  auto self = shared_from_this();
  try {
    HeldOrder resumed = co_await repository_->resumeHeldOrder(heldOrderId);
    if (mounted()) dropHeldOrder(heldOrderId);
    co_return resumed;
  } catch (const std::exception& error) {
    if (mounted()) change({.error = writeFailureText(error)});
  }
  co_return std::nullopt;
}

async::Task<void> HeldOrdersNotifier::abandonHeldOrder(Id heldOrderId) {
  auto self = shared_from_this();
  try {
    co_await repository_->abandonHeldOrder(heldOrderId);
    if (mounted()) dropHeldOrder(heldOrderId);
  } catch (const std::exception& error) {
    if (mounted()) change({.error = writeFailureText(error)});
  }
}
