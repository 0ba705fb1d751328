/*
 * Reads and saves the online shop's settings, lists its orders and moves an order to another
 * stage. Both writes go through `sendDecided`, the settings under their form's key and a stage
 * move under its decision's key. Failed requests leave through `rethrowTyped` for reads and
 * `rethrowOnlineOnly` for writes.
 */
#include "data/repositories/modules/online_store_repository.hpp"

#include <utility>

#include "data/repositories/modules/module_calls.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/shared_decisions.hpp"

using Map = OnlineStoreRepository::Map;

namespace {

constexpr const char* kSettingsPath = "/api/tenant-config/online-store/";
// The closing slash is needed, as `setStage` appends to it: order 12 gives
// /api/orders/online-orders/12/stage/.
constexpr const char* kOrdersPath = "/api/orders/online-orders/";

}  // namespace

Map OnlineStoreRepository::_map(const nlohmann::ordered_json& value) {
  return value.is_object() ? value : Map::object();
}

async::Task<Map> OnlineStoreRepository::settings() {
  ApiResponse answer;
  try {
    answer = co_await apiService.get(kSettingsPath);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  // An answer that is no settings object fills no form: saved, its blanks would switch the shop off.
  co_return formAnswer(answer.data);
}

async::Task<Map> OnlineStoreRepository::saveSettings(nlohmann::json body, std::string key) {
  // Stands before the send because an empty text would still fill the optional key and count as
  // one given.
  if (key.empty()) throw ApiException("The shop's settings are sent under their form's key.");
  std::exception_ptr failure;
  try {
    // Copied before `body` is moved away: its keys decide whether the answer holds the settings or
    // they are read again.
    const nlohmann::json sent = body;
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::patch, kSettingsPath, std::move(body), std::move(key));
    auto readAgain = [this]() -> async::Task<Map> { co_return co_await settings(); };
    co_return co_await settingsOrReadAgain(answer, sent, readAgain);
  } catch (...) {
    // A failure of the read again also ends here, although the save itself went through.
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<std::vector<Map>> OnlineStoreRepository::orders(bool open) {
  try {
    ApiCall call{.queryParameters = {{"show", open ? "open" : "closed"}}};
    const ApiResponse answer = co_await apiService.get(kOrdersPath, std::move(call));
    std::vector<Map> rows;
    // A row that is no object stays as an empty one, so [{"id": 1}, 7] gives two rows.
    for (const auto& element : listEntries(nlohmann::json(answer.data))) rows.push_back(_map(Map(element)));
    co_return rows;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Map> OnlineStoreRepository::setStage(std::int64_t id, std::string stage, std::optional<std::string> paymentMethod) {
  nlohmann::json body{{"stage", std::move(stage)}};
  // Without a method the field is left out, not sent as null.
  if (paymentMethod) body["payment_method"] = std::move(*paymentMethod);
  std::exception_ptr failure;
  try {
    // A decision: pressed again after a lost answer, the same move goes under the first press's key; so does
    // one answered with a success that is no order (read before the decision settles).
    auto check = [](const ApiResponse& sent) {
      if (isSuccessStatus(sent.status)) successBody(sent);
    };
    ApiCall call;
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, std::string(kOrdersPath) + std::to_string(id) + "/stage/",
                                                    std::move(body), std::nullopt, std::move(call), std::move(check));
    // A success without a body passes the check and gives an empty object, so callers must not
    // count on an order's fields.
    co_return _map(successBody(answer));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}
