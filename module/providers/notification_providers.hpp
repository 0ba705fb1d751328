#pragma once
// The notification counts the workspaces show: the unread notifications of the signed-in user in the
// current business, on the top bar's bell and in the navigation; and the platform console's own count.

#include <cstdint>
#include <memory>

#include "data/repositories/notification_repository.hpp"
#include "providers/reload_pacer.hpp"
#include "state/provider.hpp"

inline const state::Provider notificationRepositoryProvider{
    [](state::Ref&) { return std::make_shared<NotificationRepository>(); }, {.name = "notificationRepository"}};

// Built anew for every business, after the writes that waited on the device were sent, and after notices
// of notification changes (a burst of them reloads once, 400 ms after its first notice; a long run of
// bursts never has two count requests in flight and asks at most once a second); 0 on any failure, so a
// failed load shows no badge. Dropped when nobody watches it.
extern const state::FutureProvider<int> notificationUnreadCountProvider;

// The pacing of the business count's reloads on change notices; kept for the container's life, so that it
// outlives the count between watchers.
extern const state::Provider<std::shared_ptr<ReloadPacer>> notificationCountPacerProvider;

// The platform console's unread notifications; a failure stays an error, which the console reports.
// Dropped when nobody watches it.
extern const state::FutureProvider<std::int64_t> platformNotificationUnreadCountProvider;
