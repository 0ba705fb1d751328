#pragma once
// The notifications' server side as far as device registration goes: the push token of this device,
// registered for the business in use or, in the platform console's scope, for the platform.

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "async/task.hpp"
#include "data/repositories/base_repository.hpp"

class NotificationRepository : public BaseRepository {
 public:
  static constexpr const char* kPlatformDevicePath = "/api/tenants/platform-push-device/";
  static constexpr const char* kBusinessDevicePath = "/api/notifications/preferences/device-token/";

  using BaseRepository::BaseRepository;

  // Fail with the API client's message.
  async::Task<void> registerPushDevice(bool platformScope, std::string deviceToken);
  async::Task<void> unregisterPushDevice(std::string deviceToken, bool platformScope);

  // One notification of the business in use, as the server sends it. Fails with the API client's message.
  async::Task<nlohmann::json> getNotification(std::int64_t id);
};
