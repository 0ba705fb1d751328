// The set-up writes of the restaurant service repository: the service settings, the dining areas, the
// kitchen and bar stations and the modifier groups. They go to the server only.

#include <string>
#include <utility>

#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;

// The base has to end in a slash, since the id is appended straight to it: "/areas/" and 7 give
// "/areas/7/".
std::string setupRecordPath(const char* base, std::int64_t id) { return std::string(base) + std::to_string(id) + "/"; }

// A new record is posted to the list (under `key` when the page gives one); a known one is patched at its own
// path. The answer is not read.
async::Task<void> saveSetupRecord(ApiService& api, const char* base, std::optional<std::int64_t> id, json body,
                                  std::optional<std::string> key) {
  // A key that comes together with an id is not passed on, because only the post takes one.
  if (id) {
    co_await sendWrite(api, net::Method::patch, setupRecordPath(base, *id), RequestBody(std::move(body)));
  } else {
    co_await sendWrite(api, net::Method::post, base, RequestBody(std::move(body)), std::move(key));
  }
}

}  // namespace

async::Task<ServiceSettings> RestaurantServiceRepository::saveSettings(json changes) {
  // A coroutine lambda reads its captures through its closure, so the closure is held in the named
  // `work`, which lives in this frame until the awaited `_call` is done. It is mutable because
  // `changes` is moved out of it.
  auto work = [this, changes = std::move(changes)]() mutable -> async::Task<ServiceSettings> {
    // The copy must be taken before the next line moves `changes` into the request body, as
    // settingsOrReadAgain is given what was sent beside the answer.
    const json sent = changes;
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch, kSettingsPath, RequestBody(std::move(changes)));
    // Passed as a callable, so the settings are fetched a second time only if settingsOrReadAgain
    // calls it.
    auto readAgain = [this]() -> async::Task<ServiceSettings> { co_return co_await settings(); };
    co_return co_await settingsOrReadAgain(answer, sent, readAgain);
  };
  co_return co_await _call(work);
}

async::Task<void> RestaurantServiceRepository::saveDiningArea(std::optional<std::int64_t> id, std::string name,
                                                             std::optional<std::string> idempotencyKey) {
  auto work = [this, id, name = std::move(name), idempotencyKey]() -> async::Task<void> {
    // `name` is copied, not moved: the captures of a lambda that is not mutable are const.
    json body = {{"name", name}};
    co_await saveSetupRecord(apiService, kDiningAreasPath, id, std::move(body), idempotencyKey);
  };
  co_return co_await _call(work);
}

async::Task<void> RestaurantServiceRepository::deleteDiningArea(std::int64_t id) {
  auto work = [this, id]() -> async::Task<void> { co_await sendDeleteReadBack(apiService, setupRecordPath(kDiningAreasPath, id)); };
  co_return co_await _call(work);
}

async::Task<void> RestaurantServiceRepository::saveStation(KitchenStationInfo station, std::optional<std::string> idempotencyKey) {
  auto work = [this, station = std::move(station), idempotencyKey]() -> async::Task<void> {
    // The station carries its own id, and that id is what saveSetupRecord chooses between patch
    // and post by.
    co_await saveSetupRecord(apiService, kStationsPath, station.id, station.toJson(), idempotencyKey);
  };
  co_return co_await _call(work);
}

async::Task<void> RestaurantServiceRepository::deleteStation(std::int64_t id) {
  auto work = [this, id]() -> async::Task<void> { co_await sendDeleteReadBack(apiService, setupRecordPath(kStationsPath, id)); };
  co_return co_await _call(work);
}

async::Task<void> RestaurantServiceRepository::saveModifierGroup(ModifierGroupInfo group, std::optional<std::string> idempotencyKey) {
  auto work = [this, group = std::move(group), idempotencyKey]() -> async::Task<void> {
    // The json(...) around toJson gives the helper the plain json type it takes by value. As with
    // stations, the group's own id decides how it is written.
    co_await saveSetupRecord(apiService, kModifierGroupsPath, group.id, json(group.toJson()), idempotencyKey);
  };
  co_return co_await _call(work);
}

async::Task<void> RestaurantServiceRepository::deleteModifierGroup(std::int64_t id) {
  auto work = [this, id]() -> async::Task<void> { co_await sendDeleteReadBack(apiService, setupRecordPath(kModifierGroupsPath, id)); };
  co_return co_await _call(work);
}
