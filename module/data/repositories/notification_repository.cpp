/*
 * Calls the server for notifications, low-stock alerts, preferences and this device's push token.
 * Reads go through `apiService.get` and mostly hand back the JSON as sent. Push registration and
 * removal are sent as decisions with `sendDecided`, the other changes with `sendWrite`. Nothing is
 * caught here, so a failure reaches the caller as it was thrown, and no state is kept between
 * calls.
 */
#include "data/repositories/notification_repository.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/utils/json.hpp"
#include "data/models/access/app_notification.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"

int NotificationRepository::readUnreadCount(const nlohmann::json& answer) {
  if (!answer.is_object()) return 0;
  auto value = answer.find("count");
  // A null "count" is passed over too: {"count": null, "unread_count": 7} gives 7.
  if (value == answer.end() || value->is_null()) value = answer.find("unread_count");
  if (value == answer.end()) return 0;
  // Held within int, so an absurd count never overflows.
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  // Unsigned is tested before integer because nlohmann's `is_number_integer` is true for both, and
  // a value above the signed 64-bit range would turn negative if read as signed. A count of
  // 3000000000 becomes 2147483647.
  if (value->is_number_unsigned()) return static_cast<int>(std::min<std::uint64_t>(value->get<std::uint64_t>(), INT_MAX));
  if (value->is_number_integer()) return static_cast<int>(std::clamp<std::int64_t>(value->get<std::int64_t>(), INT_MIN, INT_MAX));
  // The clamp is done on the double, before the cast, since casting a double outside int's range
  // is undefined. 7.9 gives 7 and 1e12 gives 2147483647.
  if (value->is_number_float()) return static_cast<int>(std::clamp(std::trunc(value->get<double>()), lowest, highest));
  return 0;
}

async::Task<int> NotificationRepository::getUnreadCount() {
  ApiCall call;
  // The `is_read` filter is what makes the list's total an unread count; without it the
  // notifications already read would be counted too.
  call.queryParameters = nlohmann::json{{"is_read", "false"}, {"page_size", "1"}};
  auto answer = co_await apiService.get(kNotificationsPath, std::move(call));
  co_return readUnreadCount(answer.data);
}

async::Task<void> NotificationRepository::registerPushDevice(bool platformScope, std::string deviceToken) {
  nlohmann::json body{{"device_token", std::move(deviceToken)}, {"platform", "android"}};
  ApiCall call;
  // The tenant requirement and the path below follow the same flag and must change together: the
  // platform's path is called without a tenant, the business's path with one.
  call.requiresTenant = !platformScope;
  // A decision: registering the same token again after a lost answer is a retry of it.
  co_await sendDecided(apiService, net::Method::post, platformScope ? kPlatformDevicePath : kBusinessDevicePath,
                       std::move(body), std::nullopt, std::move(call));
}

async::Task<void> NotificationRepository::unregisterPushDevice(std::string deviceToken, bool platformScope) {
  // The path names no device, so the delete carries the token in its body.
  nlohmann::json body{{"device_token", std::move(deviceToken)}};
  ApiCall call;
  call.requiresTenant = !platformScope;
  co_await sendDecided(apiService, net::Method::delete_, platformScope ? kPlatformDevicePath : kBusinessDevicePath,
                       std::move(body), std::nullopt, std::move(call));
}

namespace {

// `action` brings its own trailing slash: id 7 with "mark_read/" ends in "7/mark_read/", and
// without an action in "7/".
std::string notificationPath(std::int64_t id, const char* action = "") {
  return NotificationRepository::kNotificationsPath + std::to_string(id) + "/" + action;
}

}  // namespace

async::Task<AppNotification> NotificationRepository::getNotification(std::int64_t id) {
  auto answer = co_await apiService.get(notificationPath(id));
  co_return AppNotification::fromJson(answer.data);
}

async::Task<nlohmann::json> NotificationRepository::getNotificationObject(std::int64_t id) {
  auto answer = co_await apiService.get(notificationPath(id));
  co_return std::move(answer.data);
}

namespace {

// The call whose answer `reads` must take before the saved reads keep it.
ApiCall readBy(NotificationRepository::ListReader reads) {
  ApiCall call;
  // Without a reader `accepts` stays unset; wrapping an empty `std::function` would throw
  // `std::bad_function_call` on the first answer.
  if (reads) call.accepts = [reads = std::move(reads)](const ApiResponse& answer) { reads(nlohmann::json(answer.data)); };
  return call;
}

}  // namespace

async::Task<nlohmann::json> NotificationRepository::listNotifications(ListReader reads) {
  auto answer = co_await apiService.get(kNotificationsPath, readBy(std::move(reads)));
  co_return std::move(answer.data);
}

async::Task<void> NotificationRepository::markRead(std::int64_t id) {
  co_await sendWrite(apiService, net::Method::post, notificationPath(id, "mark_read/"));
}

async::Task<void> NotificationRepository::markAllRead() {
  co_await sendWrite(apiService, net::Method::post, std::string(kNotificationsPath) + "mark_all_read/");
}

async::Task<nlohmann::json> NotificationRepository::lowStockAlerts(std::string status, ListReader reads) {
  ApiCall call = readBy(std::move(reads));
  // "all" is this method's own word and is not sent: leaving the parameter out asks for every
  // status.
  if (status != "all") call.queryParameters = nlohmann::json{{"status", std::move(status)}};
  auto answer = co_await apiService.get(kLowStockAlertsPath, std::move(call));
  co_return std::move(answer.data);
}

async::Task<void> NotificationRepository::acknowledgeAlerts(std::vector<std::int64_t> alertIds) {
  nlohmann::json body{{"alert_ids", std::move(alertIds)}};
  co_await sendWrite(apiService, net::Method::post, std::string(kLowStockAlertsPath) + "acknowledge/", std::move(body));
}

async::Task<nlohmann::json> NotificationRepository::getPreferences() {
  auto answer = co_await apiService.get(kPreferencesPath);
  co_return std::move(answer.data);
}

async::Task<void> NotificationRepository::updatePreferences(nlohmann::json preferences) {
  // Preferences are read from the base path but changed under "update/", and only the keys given
  // in `preferences` are sent.
  co_await sendWrite(apiService, net::Method::patch, std::string(kPreferencesPath) + "update/", std::move(preferences));
}
