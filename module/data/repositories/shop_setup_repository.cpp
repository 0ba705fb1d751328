/*
 * Reads the shop's setup progress from the server and sends actions on it, both over one path,
 * with failures of either call leaving through `rethrowTyped`.
 */
#include "data/repositories/shop_setup_repository.hpp"

#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"

async::Task<ShopSetupProgress> ShopSetupRepository::load() {
  try {
    ApiResponse answer = co_await apiService.get(kPath);
    co_return ShopSetupProgress::fromJson(nlohmann::json(answer.data));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<ShopSetupProgress> ShopSetupRepository::act(std::string action, std::optional<std::string> step) {
  try {
    nlohmann::json body{{"action", std::move(action)}};
    // Without a step the key is left out of the body, not sent as null.
    if (step) body["step"] = std::move(*step);
    ApiResponse answer = co_await sendWrite(apiService, net::Method::post, kPath, std::move(body));
    // Taken without the progress sent back, the checklist is read again.
    auto readAgain = [this]() -> async::Task<ShopSetupProgress> { co_return co_await load(); };
    // Awaited inside the try, so a failed second read is rethrown too, though the action was
    // already taken.
    co_return co_await recordOrReadAgain<ShopSetupProgress>(nlohmann::json(answer.data), readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
