#pragma once
// One record read of a repository with a copy on the device: the server's record while online (`fromServer`
// reads it and keeps it on the device); when the server is out of reach, or while offline, the device's copy
// (`fromDevice`, none when it has none). Without a copy the server's failure passes on (as the repository's
// `rethrowTyped` gives it), or offline a failure saying `notOffline`.
//
//   co_return co_await serverElseDevice(*this, fromServer, fromDevice, "Order is not available offline.");

#include <exception>
#include <stdexcept>
#include <utility>

#include "async/task.hpp"
#include "data/repositories/base_repository.hpp"

template <typename FromServer, typename FromDevice>
auto serverElseDevice(const BaseRepository& repository, FromServer fromServer, FromDevice fromDevice,
                      const char* notOffline) -> decltype(fromServer()) {
  if (co_await repository.isOnline()) {
    std::exception_ptr failure;
    try {
      co_return co_await fromServer();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!repository.isOfflineFailure(failure)) repository.rethrowTyped(failure);
    if (auto cached = co_await fromDevice()) co_return std::move(*cached);
    repository.rethrowTyped(failure);
  }
  if (auto cached = co_await fromDevice()) co_return std::move(*cached);
  throw std::runtime_error(notOffline);
}
