#include "data/repositories/notification_repository.hpp"

#include <nlohmann/json.hpp>

#include "data/services/api_service.hpp"

async::Task<void> NotificationRepository::registerPushDevice(bool platformScope, std::string deviceToken) {
  nlohmann::json body{{"device_token", std::move(deviceToken)}, {"platform", "android"}};
  ApiCall call;
  call.requiresTenant = !platformScope;
  co_await apiService.post(platformScope ? kPlatformDevicePath : kBusinessDevicePath, std::move(body), std::move(call));
}

async::Task<void> NotificationRepository::unregisterPushDevice(std::string deviceToken, bool platformScope) {
  nlohmann::json body{{"device_token", std::move(deviceToken)}};
  ApiCall call;
  call.requiresTenant = !platformScope;
  co_await apiService.delete_(platformScope ? kPlatformDevicePath : kBusinessDevicePath, std::move(body), std::move(call));
}

async::Task<nlohmann::json> NotificationRepository::getNotification(std::int64_t id) {
  std::string path = "/api/notifications/notifications/" + std::to_string(id) + "/";
  auto answer = co_await apiService.get(std::move(path));
  co_return std::move(answer.data);
}
