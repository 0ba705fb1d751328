#pragma once
// What the event pages watch: the events of a view, one event, the calendar week from a start day, the
// function rooms and the delegate packages, all through the hotel repository (so they reload after a
// business switch or a replayed outbox) and dropped when nothing watches them. After an event change the
// page calls `refreshEvents`.
//
//   const auto& past = watch(eventsProvider("past"));
//   co_await repository->completeEvent(id, 80, key);  refreshEvents(ref, id);

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/models/hospitality/events.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "state/provider.hpp"

// Keyed by the view: "upcoming", "enquiries", "past", "today".
extern const state::FutureProviderFamily<std::vector<EventInfo>, std::string> eventsProvider;
extern const state::FutureProviderFamily<EventInfo, std::int64_t> eventProvider;
// Keyed by the first day of the week shown.
extern const state::FutureProviderFamily<EventCalendar, std::chrono::sys_days> eventCalendarProvider;
extern const state::FutureProvider<std::vector<VenueInfo>> venuesProvider;
extern const state::FutureProvider<std::vector<EventPackageInfo>> eventPackagesProvider;

// Reloads, in this order, every events view, every calendar week, the hotel overview and, when given, the
// event.
template <typename AnyRef>
void refreshEvents(AnyRef& ref, std::optional<std::int64_t> eventId = std::nullopt) {
  ref.invalidate(eventsProvider);
  ref.invalidate(eventCalendarProvider);
  ref.invalidate(hospitalityOverviewProvider);
  if (eventId) ref.invalidate(eventProvider(*eventId));
}
