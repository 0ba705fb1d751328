#pragma once
// The notifications' server side: the unread count of the signed-in user in the business in use, and the
// push token of this device, registered for that business or, in the platform console's scope, for the
// platform.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "async/task.hpp"
#include "data/models/access/app_notification.hpp"
#include "data/repositories/base_repository.hpp"

class NotificationRepository : public BaseRepository {
 public:
  static constexpr const char* kPlatformDevicePath = "/api/tenants/platform-push-device/";
  static constexpr const char* kBusinessDevicePath = "/api/notifications/preferences/device-token/";

  static constexpr const char* kNotificationsPath = "/api/notifications/notifications/";
  static constexpr const char* kLowStockAlertsPath = "/api/notifications/low-stock-alerts/";
  static constexpr const char* kPreferencesPath = "/api/notifications/preferences/";

  using BaseRepository::BaseRepository;

  // The number of unread notifications (one page of size 1; its total). Fails with the API client's message.
  async::Task<int> getUnreadCount();
  // The count of such an answer: its "count", or "unread_count" when "count" is absent or null; a whole
  // number as it is, another number cut to its whole part; anything else 0.
  static int readUnreadCount(const nlohmann::json& answer);


  // Fail with the API client's message.
  async::Task<void> registerPushDevice(bool platformScope, std::string deviceToken);
  async::Task<void> unregisterPushDevice(std::string deviceToken, bool platformScope);

  // One notification of the business in use. Fails with the API client's message, or when the answer is
  // no notification object (JsonReadError).
  async::Task<AppNotification> getNotification(std::int64_t id);
  // The same notification as the server sends it (its links included), unread.
  async::Task<nlohmann::json> getNotificationObject(std::int64_t id);

  // The notifications list: the server's first page as sent; and the markings. All fail with the API
  // client's message. `reads` is the page's reader of a list: what it throws fails the read before the
  // saved reads keep the answer (`ApiCall::accepts`).
  using ListReader = std::function<void(const nlohmann::json&)>;
  async::Task<nlohmann::json> listNotifications(ListReader reads = {});
  async::Task<void> markRead(std::int64_t id);
  async::Task<void> markAllRead();

  // Low-stock alerts of one status ("new", "acknowledged", "resolved"), or of every status for "all".
  async::Task<nlohmann::json> lowStockAlerts(std::string status, ListReader reads = {});
  async::Task<void> acknowledgeAlerts(std::vector<std::int64_t> alertIds);

  // The signed-in user's notification preferences, on the server's keys.
  async::Task<nlohmann::json> getPreferences();
  async::Task<void> updatePreferences(nlohmann::json preferences);
};
