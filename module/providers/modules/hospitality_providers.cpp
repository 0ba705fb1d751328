/*
 * Builds the hotel repository and the values read through it. Two signals feed the repository's
 * provider, and each value watches that provider instead of the signals, so one change there runs
 * the watched reads again against the new repository. Each read is awaited through
 * `readAgainOnServerReturn`. The event values and `refreshEvents` also build on the providers
 * defined here.
 */
#include "providers/modules/hospitality_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/modules/sync_provider.hpp"
#include "providers/refresh_on_changes.hpp"

// Not marked `autoDispose`, unlike the values below it.
const state::Provider<std::shared_ptr<HospitalityRepository>> hospitalityRepositoryProvider{
    [](state::Ref& ref) {
      // Both watches are made for the dependency alone and their results are dropped. Without this
      // one, the values would keep showing the previous business's data after a switch.
      ref.watch(tenantEpochProvider);
      // Without this watch, values read before the outbox was replayed would stay on screen until
      // something else invalidated them.
      ref.watch(offlineSyncedProvider);
      return std::make_shared<HospitalityRepository>();
    },
    {.name = "hospitalityRepository"}};

const state::FutureProvider<std::vector<RoomInfo>> roomsProvider{
    [](state::Ref ref) -> async::Task<std::vector<RoomInfo>> {
      // `auto` copies the shared pointer into the coroutine frame, so the repository outlives the
      // wait below even if the provider replaces it meanwhile.
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->rooms());
    },
    {.name = "hotelRooms", .autoDispose = true}};

const state::FutureProviderFamily<std::vector<StayInfo>, std::string> staysProvider{
    [](state::Ref ref, std::string view) -> async::Task<std::vector<StayInfo>> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->stays(std::move(view)));
    },
    {.name = "hotelStays", .autoDispose = true}};

// `refreshFrontDesk` reloads a stay only when given its id, so a caller that changed one stay must
// pass it for that stay's own page to follow.
const state::FutureProviderFamily<StayInfo, std::int64_t> stayProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<StayInfo> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->stay(id));
    },
    {.name = "hotelStay", .autoDispose = true}};

// Room types, floors, rate plans and property settings are not part of `refreshFrontDesk`; a
// screen that edits them has to invalidate them itself.
const state::FutureProvider<std::vector<RoomTypeInfo>> roomTypesProvider{
    [](state::Ref ref) -> async::Task<std::vector<RoomTypeInfo>> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->roomTypes());
    },
    {.name = "hotelRoomTypes", .autoDispose = true}};

const state::FutureProvider<std::vector<NamedPlace>> floorsProvider{
    [](state::Ref ref) -> async::Task<std::vector<NamedPlace>> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->floors());
    },
    {.name = "hotelFloors", .autoDispose = true}};

const state::FutureProvider<std::vector<RatePlanInfo>> ratePlansProvider{
    [](state::Ref ref) -> async::Task<std::vector<RatePlanInfo>> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->ratePlans());
    },
    {.name = "hotelRatePlans", .autoDispose = true}};

const state::FutureProvider<PropertySettings> propertySettingsProvider{
    [](state::Ref ref) -> async::Task<PropertySettings> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->settings());
    },
    {.name = "hotelPropertySettings", .autoDispose = true}};

// Invalidated by both `refreshFrontDesk` and `refreshEvents`.
const state::FutureProvider<HospitalityOverview> hospitalityOverviewProvider{
    [](state::Ref ref) -> async::Task<HospitalityOverview> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->overview());
    },
    {.name = "hotelOverview", .autoDispose = true}};

const state::FutureProviderFamily<ReservationCalendar, std::chrono::sys_days> reservationCalendarProvider{
    [](state::Ref ref, std::chrono::sys_days start) -> async::Task<ReservationCalendar> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->calendar(Date(start)));
    },
    {.name = "hotelReservationCalendar", .autoDispose = true}};
