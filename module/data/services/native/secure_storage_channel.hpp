#pragma once
// The desktop keyring, reached through the secure-storage service. Values are texts under text keys.
// Failures (a keyring that is absent or locked, a missing service) reach the caller as exceptions:
// engine::ChannelFailure or engine::MissingPlugin.

#include <map>
#include <optional>
#include <string>

#include "async/task.hpp"

class SecureStorageChannel {
 public:
  static constexpr const char* kChannel = "tavrin/secure_storage";

  // The stored text, or none when the key has no entry.
  async::Task<std::optional<std::string>> read(std::string key) const;
  async::Task<void> write(std::string key, std::string value) const;
  async::Task<bool> containsKey(std::string key) const;
  // Removing a key without an entry is no failure.
  async::Task<void> remove(std::string key) const;
  // Every entry of the program, in one call.
  async::Task<void> removeAll() const;
  async::Task<std::map<std::string, std::string>> readAll() const;
};
