#include "providers/notification_providers.hpp"

#include "async/log.hpp"
#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"

const state::FutureProvider<int> notificationUnreadCountProvider{
    [](state::Ref ref) -> async::Task<int> {
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "notification");
      auto repository = ref.read(notificationRepositoryProvider);
      try {
        co_return co_await repository->getUnreadCount();
      } catch (...) {
        async::logDebug("Unread notification count failed: {}", async::describe(std::current_exception()));
      }
      co_return 0;
    },
    {.name = "notificationUnreadCount", .autoDispose = true}};
