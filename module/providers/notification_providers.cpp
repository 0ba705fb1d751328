#include "providers/notification_providers.hpp"

#include "async/log.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/sync_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_config_provider.hpp"

const state::Provider<std::shared_ptr<ReloadPacer>> notificationCountPacerProvider{
    [](state::Ref& ref) {
      return std::make_shared<ReloadPacer>(std::chrono::seconds(1),
                                           [ref] { ref.invalidate(notificationUnreadCountProvider); });
    },
    {.name = "notificationCountPacer"}};

const state::FutureProvider<int> notificationUnreadCountProvider{
    [](state::Ref ref) -> async::Task<int> {
      ref.watch(tenantEpochProvider);
      auto pacer = ref.read(notificationCountPacerProvider);
      ref.listen(relatedChangesProvider("notification"), [pacer](const auto*, const auto& next) {
        if (next.hasValue()) pacer->request();
      });
      // Writes that waited on the device, once sent, may have raised notifications (a sale sold offline
      // raises its low-stock one): the count is read again.
      ref.listen(offlineSyncedProvider, [pacer](const auto*, const auto& next) {
        if (next.hasValue()) pacer->request();
      });
      auto repository = ref.read(notificationRepositoryProvider);
      const auto loading = pacer->loading();
      try {
        co_return co_await repository->getUnreadCount();
      } catch (...) {
        async::logDebug("Unread notification count failed: {}", async::describe(std::current_exception()));
        // Back from an outage with nothing waiting on the device no push pass runs: the count that failed
        // while the server was away is read again once it is reached.
        refreshOnServerReturn(ref, [pacer] { pacer->request(); });
      }
      co_return 0;
    },
    {.name = "notificationUnreadCount", .autoDispose = true}};

const state::FutureProvider<std::int64_t> platformNotificationUnreadCountProvider{
    [](state::Ref ref) -> async::Task<std::int64_t> {
      auto repository = ref.read(tenantRepositoryProvider);
      try {
        co_return co_await repository->getPlatformNotificationUnreadCount();
      } catch (const async::Cancelled&) {
        throw;
      } catch (...) {
        // Read again once the server is reached, rather than at the next minute's reload.
        refreshOnServerReturn(ref, [ref] {
          if (ref.mounted()) ref.invalidateSelf();
        });
        throw;
      }
    },
    {.name = "platformNotificationUnreadCount", .autoDispose = true}};
