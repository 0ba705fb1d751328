// The shop's set-up checklist, the workflow summary and the notifications on the wire.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/notification_repository.hpp"
#include "data/repositories/shop_setup_repository.hpp"
#include "data/repositories/workflow_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Wire;

// Drives three repositories against the fixture's loopback server and compares the requests they
// send with ones written out by hand. Each test first registers answers by method and path, then
// hands a table of calls to expectCases, which awaits one row before it starts the next. A row
// holds when the requests recorded during its call match in method, path, query names, body names
// and presence of an idempotency key, in the same order. Values and returned results are not
// compared, and a request with no registered answer gets 200 with an empty "results" list for a
// GET and {} otherwise.
class BusinessContractTest : public contract::ContractTest {};

TEST_F(BusinessContractTest, ShopSetUpChecklist) {
  ShopSetupRepository repository;
  // The same object answers the read and both POSTs, so every row gets a checklist of one shape
  // back.
  const json checklist{{"steps", json::array()}, {"dismissed", false}};
  answer("GET", "/api/tenant-config/retail-setup/", 200, checklist);
  answer("POST", "/api/tenant-config/retail-setup/", 200, checklist);
  // A row that names no key expects none, because Wire defaults to Key::none: a GET that began to
  // send one would fail. The POST rows also pin the body: act without a step must leave "step"
  // out, not send it empty.
  expectCases({
      {"load", [&]() -> async::Task<void> { co_await repository.load(); }, {{"GET", "/api/tenant-config/retail-setup/"}}},
      {"skip a step", [&]() -> async::Task<void> { co_await repository.act("skip", std::string("products")); },
       {{"POST", "/api/tenant-config/retail-setup/", {}, {"action", "step"}, contract::Key::required}}},
      {"dismiss", [&]() -> async::Task<void> { co_await repository.act("dismiss"); },
       {{"POST", "/api/tenant-config/retail-setup/", {}, {"action"}, contract::Key::required}}},
  });
}

TEST_F(BusinessContractTest, WorkflowSummary) {
  WorkflowRepository repository;
  answer("GET", "/api/workflows/instances/summary/", 200, {{"pending", 2}});
  expectCases({
      {"summary", [&]() -> async::Task<void> { co_await repository.summary(); },
       {{"GET", "/api/workflows/instances/summary/"}}},
  });
}

TEST_F(BusinessContractTest, NotificationsAndPushDevice) {
  NotificationRepository repository;
  // The unread count and the list read this same path and share this answer; they differ in the
  // query, where the count must send "is_read" and "page_size" and the list nothing.
  answer("GET", "/api/notifications/notifications/", 200, {{"count", 3}, {"results", json::array()}});
  answer("GET", "/api/notifications/notifications/9/", 200, {{"id", 9}});
  answer("GET", "/api/notifications/low-stock-alerts/", 200, json::array());
  answer("GET", "/api/notifications/preferences/", 200, json::object());
  // The flag that picks the platform path comes first in registerPushDevice and last in
  // unregisterPushDevice. The mark-read rows expect no body names, which holds for an absent body
  // and for {} alike. Asking for "all" alerts must drop the "status" filter, not send it.
  expectCases({
      {"unread count", [&]() -> async::Task<void> { co_await repository.getUnreadCount(); },
       {{"GET", "/api/notifications/notifications/", {"is_read", "page_size"}}}},
      {"one notification", [&]() -> async::Task<void> { co_await repository.getNotification(9); },
       {{"GET", "/api/notifications/notifications/9/"}}},
      {"register for the business", [&]() -> async::Task<void> { co_await repository.registerPushDevice(false, "tok"); },
       {{"POST", "/api/notifications/preferences/device-token/", {}, {"device_token", "platform"}, contract::Key::required}}},
      {"register for the platform", [&]() -> async::Task<void> { co_await repository.registerPushDevice(true, "tok"); },
       {{"POST", "/api/tenants/platform-push-device/", {}, {"device_token", "platform"}, contract::Key::required}}},
      {"unregister for the business", [&]() -> async::Task<void> { co_await repository.unregisterPushDevice("tok", false); },
       {{"DELETE", "/api/notifications/preferences/device-token/", {}, {"device_token"}, contract::Key::required}}},
      {"unregister for the platform", [&]() -> async::Task<void> { co_await repository.unregisterPushDevice("tok", true); },
       {{"DELETE", "/api/tenants/platform-push-device/", {}, {"device_token"}, contract::Key::required}}},
      {"the list", [&]() -> async::Task<void> { co_await repository.listNotifications(); },
       {{"GET", "/api/notifications/notifications/"}}},
      {"mark one read", [&]() -> async::Task<void> { co_await repository.markRead(9); },
       {{"POST", "/api/notifications/notifications/9/mark_read/", {}, {}, contract::Key::required}}},
      {"mark all read", [&]() -> async::Task<void> { co_await repository.markAllRead(); },
       {{"POST", "/api/notifications/notifications/mark_all_read/", {}, {}, contract::Key::required}}},
      {"new low-stock alerts", [&]() -> async::Task<void> { co_await repository.lowStockAlerts("new"); },
       {{"GET", "/api/notifications/low-stock-alerts/", {"status"}}}},
      {"every low-stock alert", [&]() -> async::Task<void> { co_await repository.lowStockAlerts("all"); },
       {{"GET", "/api/notifications/low-stock-alerts/"}}},
      {"acknowledge alerts", [&]() -> async::Task<void> {
         // The vector lives in the coroutine's frame, so it lasts until the awaited call is done.
         // The ids 4 and 5 are not compared, just the name "alert_ids".
         std::vector<std::int64_t> ids{4, 5};
         co_await repository.acknowledgeAlerts(std::move(ids));
       },
       {{"POST", "/api/notifications/low-stock-alerts/acknowledge/", {}, {"alert_ids"}, contract::Key::required}}},
      {"preferences", [&]() -> async::Task<void> { co_await repository.getPreferences(); },
       {{"GET", "/api/notifications/preferences/"}}},
      {"save preferences", [&]() -> async::Task<void> {
         // The expected body is this one name, so a patch that also sent unchanged preferences
         // would fail the row.
         json body{{"sms_enabled", true}};
         co_await repository.updatePreferences(std::move(body));
       },
       {{"PATCH", "/api/notifications/preferences/update/", {}, {"sms_enabled"}, contract::Key::required}}},
  });
}

}  // namespace
