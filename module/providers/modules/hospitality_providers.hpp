#pragma once
// What the hotel screens watch: the repository and, through it, the rooms, the stays of a view, one stay,
// the room types, floors, rate plans, property settings, the dashboard overview and the reservation
// calendar from a start day.
//
// The repository is made again after a business switch, a sign-out or a replayed outbox, and every value
// below it reloads then. The values drop themselves when nothing watches them. After a hotel change the
// screen calls `refreshFrontDesk`, which reloads what the front desk shows.
//
//   const auto& arrivals = watch(staysProvider("arrivals"));
//   co_await repository->checkIn(...);  refreshFrontDesk(ref, stayId);

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/models/hospitality/hospitality.hpp"
#include "data/models/restaurant/named_place.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "state/provider.hpp"

extern const state::Provider<std::shared_ptr<HospitalityRepository>> hospitalityRepositoryProvider;
extern const state::FutureProvider<std::vector<RoomInfo>> roomsProvider;
// Keyed by the view: "arrivals", "in_house", "departures", "upcoming", "history".
extern const state::FutureProviderFamily<std::vector<StayInfo>, std::string> staysProvider;
extern const state::FutureProviderFamily<StayInfo, std::int64_t> stayProvider;
extern const state::FutureProvider<std::vector<RoomTypeInfo>> roomTypesProvider;
extern const state::FutureProvider<std::vector<NamedPlace>> floorsProvider;
extern const state::FutureProvider<std::vector<RatePlanInfo>> ratePlansProvider;
extern const state::FutureProvider<PropertySettings> propertySettingsProvider;
extern const state::FutureProvider<HospitalityOverview> hospitalityOverviewProvider;
// Keyed by the first day of the calendar.
extern const state::FutureProviderFamily<ReservationCalendar, std::chrono::sys_days> reservationCalendarProvider;

// Reloads, in this order, the overview, every stays view, the rooms, every calendar and, when given, the stay.
template <typename AnyRef>
void refreshFrontDesk(AnyRef& ref, std::optional<std::int64_t> stayId = std::nullopt) {
  ref.invalidate(hospitalityOverviewProvider);
  ref.invalidate(staysProvider);
  ref.invalidate(roomsProvider);
  ref.invalidate(reservationCalendarProvider);
  if (stayId) ref.invalidate(stayProvider(*stayId));
}
