/*
 * Reads the floor's tables, active kitchen orders and dashboard, and turns each answer into typed
 * records. Each read gives `readAccepted` a reader that checks the answer's shape through `_list`
 * or `_object` before any model is built, so `fromJson` gets only objects. Both checks first take
 * off an optional "data" wrapper and throw `JsonReadError` on a wrong shape.
 */
#include "data/repositories/modules/restaurant_repository.hpp"

#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"
#include "data/services/read_accepted.hpp"

namespace {

using json = nlohmann::json;

// Takes off one level only. The result refers into `answer`, or is `answer` itself, so it holds
// only while the argument lives; `_list` and `_object` therefore return copies.
const json& restaurantUnwrapped(const json& answer) {
  if (answer.is_object()) {
    const auto data = answer.find("data");
    if (data != answer.end() && !data->is_null()) return *data;
  }
  return answer;
}

template <typename Record, typename Read>
std::vector<Record> restaurantRecords(const json& list, Read read) {
  std::vector<Record> records;
  records.reserve(list.size());
  for (const auto& entry : list) records.push_back(read(entry));
  return records;
}

}  // namespace

json RestaurantRepository::_list(const json& answer) {
  const json& inHand = restaurantUnwrapped(answer);
  // An answer that holds no list ({"detail": ...}, {"results": null}, none) is no list of none.
  json list = inHand;
  // A bare array skips this step. {"data": {"results": [a, b]}} gives [a, b], while {"detail":
  // "x"} leaves a null value that the array check below turns into an error.
  if (inHand.is_object()) {
    const JsonFields fields(inHand);
    const json* found = fields.findFirst({"results", "items"});
    list = found ? *found : json();
  }
  if (!list.is_array()) throw JsonReadError(std::string("The answer is not a list but ") + list.type_name());
  for (const auto& entry : list) {
    if (!entry.is_object()) throw JsonReadError(std::string("A list entry is not an object but ") + entry.type_name());
  }
  return list;
}

json RestaurantRepository::_object(const json& answer) {
  const json& inHand = restaurantUnwrapped(answer);
  if (!inHand.is_object()) throw JsonReadError(std::string("The answer is not an object but ") + inHand.type_name());
  return inHand;
}

async::Task<std::vector<DiningTable>> RestaurantRepository::getTables() {
  auto read = [](const ApiResponse& answer) {
    return restaurantRecords<DiningTable>(_list(json(answer.data)), DiningTable::fromJson);
  };
  co_return co_await readAccepted(apiService, kTablesPath, read);
}

async::Task<std::vector<KitchenOrder>> RestaurantRepository::getActiveKitchenOrders() {
  ApiCall call{.queryParameters = json{{"status", kActiveStatuses}}};
  auto read = [](const ApiResponse& answer) {
    return restaurantRecords<KitchenOrder>(_list(json(answer.data)), KitchenOrder::fromJson);
  };
  co_return co_await readAccepted(apiService, kKitchenOrdersPath, std::move(call), read);
}

async::Task<RestaurantDashboard> RestaurantRepository::getDashboard() {
  auto read = [](const ApiResponse& answer) { return RestaurantDashboard::fromJson(_object(json(answer.data))); };
  co_return co_await readAccepted(apiService, kDashboardPath, read);
}
