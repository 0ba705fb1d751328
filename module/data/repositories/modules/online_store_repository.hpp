#pragma once
// The server's online shop: its settings and the orders customers place on the website. Online only: the
// paths lie outside the saved-reads cache, so a call that cannot reach the server fails with the HTTP
// client's message. A write whose outcome is unknown (its answer lost) fails as unknown and leaves the
// device online.
//
//   auto open = co_await repository.orders(true);              // GET /api/orders/online-orders/?show=open
//   co_await repository.setStage(12, "done", "card");          // with the payment of the balance

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/base_repository.hpp"

class OnlineStoreRepository : public BaseRepository {
 public:
  using Map = nlohmann::ordered_json;

  using BaseRepository::BaseRepository;

  // The shop's settings object (an empty object for any other answer).
  async::Task<Map> settings();
  // Sends `body` as the settings under the key its form holds (an empty key fails before anything is sent)
  // and answers them as stored.
  async::Task<Map> saveSettings(nlohmann::json body, std::string key);
  // The open ("To fulfil") or closed orders in the server's order; an answer that holds no list fails as the
  // invalid answer (`listEntries`).
  async::Task<std::vector<Map>> orders(bool open);
  // Moves an order to `stage`, as a decision under its shared key; `paymentMethod` says how an unpaid balance
  // was settled.
  async::Task<Map> setStage(std::int64_t id, std::string stage, std::optional<std::string> paymentMethod = std::nullopt);

  // A copy of an object answer; an empty object for anything else.
  static Map _map(const nlohmann::ordered_json& value);
};
