#pragma once
// The notification counts the workspace shows: the unread notifications of the signed-in user in the
// current business, on the top bar's bell and in the navigation.

#include <memory>

#include "data/repositories/notification_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider notificationRepositoryProvider{
    [](state::Ref&) { return std::make_shared<NotificationRepository>(); }, {.name = "notificationRepository"}};

// Built anew for every business and after notices of notification changes; 0 on any failure, so a failed
// load shows no badge. Dropped when nobody watches it.
extern const state::FutureProvider<int> notificationUnreadCountProvider;
