/*
 * Stacks a strip over the page whenever there is a saving time to report, and rebuilds when the
 * read cache announces a change of that time. `savedAt` from the props wins over the cache's own
 * time. The strip's text is worked out during the build from the saving time and the wall clock.
 */
#include "screens/shared/widgets/offline_data_banner.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "data/services/api_read_cache.hpp"
#include "data/services/local_time.hpp"

namespace {

constexpr ui::Color amber = ui::Color::argb(0xFFF59E0B);

// `tm_mon` counts from 0, so March is passed on as 2. `localtime_r` fills the caller's buffer, not
// a shared one.
std::string dayMonthTime(Timestamp instant) {
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  return fmt::format("{} {}, {:02d}:{:02d}", local.tm_mday, monthAbbreviation(local.tm_mon),
                     local.tm_hour, local.tm_min);
}

}  // namespace

// Each cast drops the remainder: 119 seconds is 1 minute and reads "just now", 119 minutes is "1
// hour ago". A `saved` later than `now` gives a negative age, which the first test catches.
std::string OfflineDataBanner::ageOf(Timestamp saved, Timestamp now) {
  const auto age = now - saved;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(age).count();
  if (minutes < 2) return "just now";
  if (minutes < 60) return fmt::format("{} minutes ago", minutes);
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(age).count();
  if (hours < 24) return hours == 1 ? std::string("1 hour ago") : fmt::format("{} hours ago", hours);
  return dayMonthTime(saved);
}

void OfflineDataBanner::initState() {
  // The value sent is ignored, since `build` reads the cache itself.
  servedAtChanges_ = ApiReadCache::instance().servedAtChanges().listen([this](const std::optional<Timestamp>&) {
    if (mounted()) setState();
  });
}

// The listener captures `this`, so the subscription must end with the view.
void OfflineDataBanner::dispose() { servedAtChanges_.cancel(); }

ui::Node OfflineDataBanner::build(ui::BuildContext&) {
  const auto& servedAt = props().savedAt ? props().savedAt : ApiReadCache::instance().servedAt();
  // A strip of no height keeps the page the second child in either case.
  ui::Node strip = ui::SizedBox{.height = 0};
  if (servedAt) {
    const std::string text = "Offline. Showing what was saved " + ageOf(*servedAt, wallClockNow()) + ".";
    strip = ui::Box{.key = "offline-data-banner",
                  .padding = {16, 8, 16, 8},
                  .color = amber.withOpacity(0.14),
                  .child = ui::Row{.gap = 8,
                                   .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                   .children = {ui::Icon{.name = "cloud_off", .size = 18, .color = amber},
                                                ui::Expanded{.child = ui::Text{.text = text, .style = {.size = 13}}}}}};
  }
  // The page is keyed: the strip's coming or going changes the first child's kind and key, and an unkeyed
  // page would then be built afresh, losing what the user typed into it.
  return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                    .children = {std::move(strip), ui::Expanded{.key = "offline-data-page", .child = props().child}}};
}
