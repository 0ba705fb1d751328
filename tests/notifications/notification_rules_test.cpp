// The notification record, the urgency of a low-stock alert, the preference keys, and the reloads of the
// unread count on change notices, against a scripted server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/access/app_notification.hpp"
#include "data/repositories/notification_repository.hpp"
#include "data/services/sync_service.hpp"
#include "providers/notification_providers.hpp"
#include "screens/system/low_stock_alerts_screen.hpp"
#include "screens/system/notification_pages.hpp"
#include "screens/system/notification_preferences_screen.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

TEST(AppNotificationRecord, ReadsTypedMembersAndRefusesOthers) {
  const auto full = AppNotification::fromJson(json{{"id", 7}, {"title", "Low stock"}, {"message", nullptr}, {"category", "stock"},
                                                   {"is_read", false}, {"created_at", "2026-12-30T10:15:00Z"}});
  EXPECT_EQ(full.id, 7);
  EXPECT_EQ(full.title, "Low stock");
  EXPECT_EQ(full.message, std::nullopt);
  EXPECT_EQ(full.isRead, false);
  EXPECT_TRUE(full.createdAt.has_value());
  // Text that is no date gives no creation time; the read still succeeds.
  EXPECT_FALSE(AppNotification::fromJson(json{{"id", 1}, {"created_at", "yesterday"}}).createdAt.has_value());

  const json refused[] = {
      json{{"title", "no id"}}, json{{"id", "7"}}, json{{"id", 7.5}}, json{{"id", 1}, {"title", 3}},
      json{{"id", 1}, {"is_read", "true"}}, json{{"id", 1}, {"created_at", 1735550000}}, json::array({1})};
  for (const json& answer : refused) EXPECT_THROW(AppNotification::fromJson(answer), JsonReadError) << answer.dump();
}

TEST(LowStockUrgency, FollowsStockAgainstHalfTheReorderPoint) {
  using low_stock_alerts::Urgency;
  const std::pair<json, Urgency> cases[] = {
      {json{{"current_stock", 0}, {"reorder_point", 0}}, Urgency::outOfStock},
      {json{{"current_stock", -2}, {"reorder_point", 10}}, Urgency::outOfStock},
      {json::object(), Urgency::outOfStock},  // no stock reads 0
      {json{{"current_stock", 5}, {"reorder_point", 10}}, Urgency::critical},  // exactly half
      {json{{"current_stock", 5.1}, {"reorder_point", 10}}, Urgency::low},
      {json{{"current_stock", 0.4}}, Urgency::critical},  // no reorder point counts as 1
      {json{{"current_stock", 0.6}, {"reorder_point", nullptr}}, Urgency::low},
      {json{{"current_stock", "2.5"}, {"reorder_point", "10"}}, Urgency::critical},  // numbers sent as text
  };
  for (const auto& [alert, urgency] : cases) EXPECT_EQ(low_stock_alerts::urgencyOf(alert), urgency) << alert.dump();
  EXPECT_STREQ(low_stock_alerts::urgencyLabel(Urgency::outOfStock), "OUT OF STOCK");
  EXPECT_STREQ(low_stock_alerts::urgencyLabel(Urgency::critical), "CRITICAL");
  EXPECT_STREQ(low_stock_alerts::urgencyLabel(Urgency::low), "LOW");
}

TEST(NotificationPreferenceKeys, MapEachSwitchToOneServerKeyWithItsDefault) {
  using namespace notification_preferences;
  // Absent keys take their defaults; an unknown key is ignored; a value that is no boolean is the default.
  const PageValues values = uiPrefsFromApi(json{{"shift_reminders", false}, {"email_enabled", false}, {"push_enabled", "no"},
                                                {"stock_alerts", nullptr}, {"marketing", true}});
  EXPECT_EQ(values, (PageValues{{"email_notifications", false}, {"push_notifications", true}, {"sms_notifications", false},
                                {"low_stock_alerts", true}, {"order_notifications", true}, {"payment_notifications", true},
                                {"session_notifications", false}, {"system_notifications", true}}));
  EXPECT_EQ(apiPrefsFromUi(values), (json{{"email_enabled", false}, {"push_enabled", true}, {"sms_enabled", false},
                                          {"stock_alerts", true}, {"order_notifications", true}, {"payment_notifications", true},
                                          {"shift_reminders", false}, {"system_notifications", true}}));
  // A page value that is missing goes out as its default.
  EXPECT_EQ(apiPrefsFromUi({{"sms_notifications", true}})["sms_enabled"], true);
  EXPECT_EQ(apiPrefsFromUi({})["email_enabled"], true);
  EXPECT_EQ(apiPrefsFromUi({}).size(), 8u);
}

class NotificationCountsTest : public ServicesTest {
 protected:
  NotificationCountsTest() {
    signIn();
    connectivity().markReachable();
  }
  std::size_t countRequests() const { return http->requestsTo("/api/notifications/notifications/").size(); }
};

// Bursts of notices: one reload per burst, 400 ms after its first notice; a burst that ends while the last
// count is still being asked for waits for that answer, and reloads come at most once a second.
TEST_F(NotificationCountsTest, UnreadCountReloadsOncePerBurstOneAtATime) {
  http->on(Method::get, "/api/notifications/notifications/", {{"is_read", "false"}, {"page_size", "1"}}).reply(200, json{{"count", 3}});
  state::Container container;
  auto keep = container.listen(notificationUnreadCountProvider, [](const auto&) {});
  auto first = container.read(notificationUnreadCountProvider.future());
  loop.runUntil([&] { return first.ready(); });
  ASSERT_EQ(countRequests(), 1u);

  http->on(Method::get, "/api/notifications/notifications/").reply(200, json{{"count", 2}}).after(1500ms);
  for (int i = 0; i < 500; ++i) SyncService::instance().notifyDataChanged("notification");
  loop.advance(399ms);
  EXPECT_EQ(countRequests(), 1u);
  loop.advance(1ms);
  EXPECT_EQ(countRequests(), 2u);  // the burst's one reload, still unanswered
  for (int i = 0; i < 500; ++i) SyncService::instance().notifyDataChanged("notification");
  loop.advance(1000ms);
  EXPECT_EQ(countRequests(), 2u);  // at 1.4 s the second burst waits for the answer in flight
  loop.advance(499ms);
  EXPECT_EQ(countRequests(), 2u);
  loop.advance(1ms);  // the answer arrives at 1.9 s; the waiting reload follows at once (1.5 s after the last)
  EXPECT_EQ(countRequests(), 3u);
  loop.advance(3s);
  EXPECT_EQ(countRequests(), 3u);
  EXPECT_EQ(container.read(notificationUnreadCountProvider).value(), 2);
}

// The notifications and the low-stock alerts are read by their page's reader before the saved reads keep
// them: a list it refuses fails, and the list read before is given with the server out of reach.
TEST_F(NotificationCountsTest, AListItsPageRefusesFailsAndLeavesTheListReadBeforeForOffline) {
  NotificationRepository repository;
  using Read = std::function<json()>;
  const std::vector<std::pair<std::string, Read>> lists{
      {"/api/notifications/notifications/", [&] { return loop.await(repository.listNotifications(notification_pages::listReader())); }},
      {"/api/notifications/low-stock-alerts/", [&] { return loop.await(repository.lowStockAlerts("all", notification_pages::listReader())); }},
  };
  for (const auto& [path, read] : lists) {
    SCOPED_TRACE(path);
    connectivity().markReachable();
    http->on(Method::get, path).reply(200, {{"results", json::array({{{"id", 1}, {"title", "Low stock"}}})}});
    const json first = read();
    loop.await(ApiReadCache::instance().whenSaved());
    http->on(Method::get, path).reply(200, {{"results", json::array({1, 2})}});
    EXPECT_THROW(read(), JsonReadError);
    loop.await(ApiReadCache::instance().whenSaved());
    http->on(Method::get, path).fail(net::FailureKind::connectionError);
    EXPECT_EQ(read(), first);
  }
}

TEST_F(NotificationCountsTest, PlatformUnreadCountKeepsItsFailure) {
  http->on(Method::get, "/api/tenants/platform-notifications/").reply(200, json{{"unread_count", 4}});
  {
    state::Container container;
    auto keep = container.listen(platformNotificationUnreadCountProvider, [](const auto&) {});
    auto load = container.read(platformNotificationUnreadCountProvider.future());
    loop.runUntil([&] { return load.ready(); });
    EXPECT_EQ(container.read(platformNotificationUnreadCountProvider).value(), 4);
  }
  http->on(Method::get, "/api/tenants/platform-notifications/").reply(500, json{{"detail", "down"}});
  state::Container container;
  auto keep = container.listen(platformNotificationUnreadCountProvider, [](const auto&) {});
  auto load = container.read(platformNotificationUnreadCountProvider.future());
  loop.runUntil([&] { return load.ready(); });
  EXPECT_TRUE(container.read(platformNotificationUnreadCountProvider).hasError());
}

}  // namespace
