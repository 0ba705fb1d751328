#pragma once
// The desktop keyring's entries of the program, through libsecret. It is a library of its own
// (libtavrin_secure_storage_keyring.so, beside the service's), which the secure-storage service opens the
// first time it needs the keyring: libsecret and what it sets up do not load while nothing is stored.
//
// Failures are engine::ChannelFailure with the code "keyring-unavailable"; their messages never hold a
// value.

#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "support/native_service.hpp"

namespace secure_storage {

inline constexpr const char* kUnavailable = "keyring-unavailable";

class Keyring {
 public:
  virtual ~Keyring() = default;
  // Stores `value` under `key`, replacing what was there.
  virtual async::Task<void> write(std::string key, std::string value) = 0;
  // Removes the entry of `key`, or every entry of the program when there is no key.
  virtual async::Task<void> remove(std::optional<std::string> key) = 0;
  // The entries of `key` (or all the program's entries), key to value. What is locked is unlocked first
  // (the desktop prompts); an entry that stays locked fails the whole read, so a locked keyring is never
  // taken for an empty one.
  virtual async::Task<plugins::json> read(std::optional<std::string> key) = 0;
};

}  // namespace secure_storage

// The library's entry: makes the keyring.
extern "C" void tavrin_secure_storage_make_keyring(std::unique_ptr<secure_storage::Keyring>* made);
