/*
 * Defines the event values as coroutines of one shape: watch the hotel repository's provider,
 * start one repository read and await it through `readAgainOnServerReturn`. The watch is what ties
 * a value to the repository, so a repository made anew runs the read again. A key goes to the
 * repository as it is, or as a `Date` for the calendar.
 */
#include "providers/modules/event_providers.hpp"

#include "providers/refresh_on_changes.hpp"

const state::FutureProviderFamily<std::vector<EventInfo>, std::string> eventsProvider{
    [](state::Ref ref, std::string view) -> async::Task<std::vector<EventInfo>> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      // The view is taken by value, so the coroutine frame owns it across the wait, and it can be
      // moved because nothing here uses it later.
      co_return co_await readAgainOnServerReturn(ref, repository->events(std::move(view)));
    },
    {.name = "hotelEvents", .autoDispose = true}};

const state::FutureProviderFamily<EventInfo, std::int64_t> eventProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<EventInfo> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->event(id));
    },
    {.name = "hotelEvent", .autoDispose = true}};

const state::FutureProviderFamily<EventCalendar, std::chrono::sys_days> eventCalendarProvider{
    [](state::Ref ref, std::chrono::sys_days start) -> async::Task<EventCalendar> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      // The day is passed on exactly as keyed, not rounded to a week: Monday and Tuesday of one
      // week are two keys.
      co_return co_await readAgainOnServerReturn(ref, repository->eventCalendar(Date(start)));
    },
    {.name = "hotelEventCalendar", .autoDispose = true}};

const state::FutureProvider<std::vector<VenueInfo>> venuesProvider{
    [](state::Ref ref) -> async::Task<std::vector<VenueInfo>> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->venues());
    },
    {.name = "hotelVenues", .autoDispose = true}};

const state::FutureProvider<std::vector<EventPackageInfo>> eventPackagesProvider{
    [](state::Ref ref) -> async::Task<std::vector<EventPackageInfo>> {
      auto repository = ref.watch(hospitalityRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->eventPackages());
    },
    {.name = "hotelEventPackages", .autoDispose = true}};
