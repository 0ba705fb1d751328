#pragma once
// A read whose answer is kept for offline use only once its reader took it.
//
//   auto read = [](const ApiResponse& answer) { return tablesOf(answer); };
//   co_return co_await readAccepted(apiService, "/api/verticals/restaurant/tables/", read);
//
// `read` turns the answer into what the caller wants, throwing (`JsonReadError`) on an answer it refuses. It
// runs once per read: on a live success answer before the saved reads keep it (`ApiCall::accepts`), so an
// answer it refuses fails the read and leaves the copy saved before for the next read offline; on any other
// answer (a saved copy served, a read the saved reads do not cover, a status the call takes in) after it
// came back.

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "async/task.hpp"
#include "data/services/api_service.hpp"

// The same for a read an area sends its own way (its status handling, its failure sentences around
// `ApiService::get`): `get(accepts)` sends the read with `accepts` as its call's check and gives its answer.
template <typename Read, typename Get>
auto readAcceptedThrough(Get get, Read read)
    -> async::Task<std::decay_t<std::invoke_result_t<Read&, const ApiResponse&>>> {
  using Value = std::decay_t<std::invoke_result_t<Read&, const ApiResponse&>>;
  // Both live in this frame, which outlives the call that runs the check.
  std::optional<Value> value;
  std::function<void(const ApiResponse&)> accepts = [&value, &read](const ApiResponse& answer) { value.emplace(read(answer)); };
  const ApiResponse answer = co_await get(std::move(accepts));
  if (!value) value.emplace(read(answer));
  co_return std::move(*value);
}

template <typename Read>
auto readAccepted(ApiService& api, std::string path, ApiCall call, Read read)
    -> async::Task<std::decay_t<std::invoke_result_t<Read&, const ApiResponse&>>> {
  auto get = [&api, &path, &call](std::function<void(const ApiResponse&)> accepts) {
    call.accepts = std::move(accepts);
    return api.get(std::move(path), std::move(call));
  };
  co_return co_await readAcceptedThrough(get, std::move(read));
}

// The same without call options.
template <typename Read>
auto readAccepted(ApiService& api, std::string path, Read read) {
  return readAccepted(api, std::move(path), ApiCall(), std::move(read));
}
