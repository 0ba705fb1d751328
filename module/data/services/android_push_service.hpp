#pragma once
// The bridge to a mobile push-message service over the channel "tavrin/android_push". On the desktop it
// is inactive: `initialize` answers false, nothing is registered with the server, the channel is never
// called and the streams stay silent. Callers use it unconditionally.

#include <cstdint>
#include <optional>
#include <string>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"

class AndroidPushService {
 public:
  static constexpr const char* kChannel = "tavrin/android_push";

  static AndroidPushService& instance();
  static void reset();

  // Starts the service once; later calls give the same outcome. False on the desktop.
  async::Task<bool> initialize();
  bool enabled() const { return enabled_; }
  // The notification that opened the program; only asked for after `initialize` answered true.
  async::Task<std::optional<nlohmann::json>> initialMessage();

  // Registers the device's push token for the user and business (schema "platform" for the console).
  async::Task<void> registerDevice(std::optional<std::string> token, bool askPermission, std::optional<std::int64_t> userId,
                                   std::string schema);
  // Withdraws the registration; `signingOut` also deletes the device's token.
  async::Task<void> release(bool signingOut = false);

  async::Broadcast<std::string>& tokenRefresh() { return tokenRefresh_; }
  async::Broadcast<nlohmann::json>& openedMessages() { return openedMessages_; }
  async::Broadcast<nlohmann::json>& receivedMessages() { return receivedMessages_; }

 private:
  std::optional<bool> started_;
  bool enabled_ = false;
  std::optional<std::string> pendingSchema_;
  std::optional<std::int64_t> pendingUser_;
  async::Broadcast<std::string> tokenRefresh_;
  async::Broadcast<nlohmann::json> openedMessages_;
  async::Broadcast<nlohmann::json> receivedMessages_;
};
