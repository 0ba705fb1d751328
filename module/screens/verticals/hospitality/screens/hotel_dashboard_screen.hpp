#pragma once
// The hotel's home page at "/verticals/hospitality/dashboard": today's figures, the arrivals still to check
// in, the next 14 days, the recently closed days and the night audit that closes a day, short live panels of
// the outlets the business also runs (restaurant, bar, kitchen, events) and the work areas the user may
// open. What shows follows the user's rights and the business's switched-on modules.
//
// The rules the page is built from are plain functions, so they can be checked on their own:
//
//   const HotelDashboardFlags flags = hotelDashboardFlags(user, modules);
//   for (HotelPanelKind panel : hotelPanels(flags)) ...;
//   if (auto day = nightAuditDay(overview.lastAuditDate, hotelToday())) ... offer to close *day

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/hospitality/events.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "data/models/restaurant/service_check.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"

class User;

struct HotelLink {
  std::string label = {};
  std::string route = {};
  bool operator==(const HotelLink&) const = default;
};

struct HotelDashboardFlags {
  bool viewStay = false;
  bool viewRoom = false;
  bool mayBook = false;
  bool mayAudit = false;
  bool mayConfigure = false;
  bool showsOverview = false;
  bool restaurantOn = false;
  bool barOn = false;
  bool mayServe = false;
  bool maySeeTickets = false;
  bool maySeeEvents = false;
  std::optional<HotelLink> restaurantFallback = std::nullopt;
  bool operator==(const HotelDashboardFlags&) const = default;
};
// Without a user every right is missing; without the module set no outlet is on.
HotelDashboardFlags hotelDashboardFlags(const User* user, const std::optional<std::set<std::string>>& modules);

enum class HotelPanelKind { arrivals, housekeeping, restaurant, bar, kitchen, drinks, events };
// The operations panels the page shows, in their order.
std::vector<HotelPanelKind> hotelPanels(const HotelDashboardFlags& flags);

struct HotelWorkArea {
  std::string title = {};
  std::string description = {};
  std::string icon = {};
  std::string route = {};
  bool operator==(const HotelWorkArea&) const = default;
};
std::vector<HotelWorkArea> hotelWorkAreas(const HotelDashboardFlags& flags);

// The day the night audit closes: the day after the last closed one, or today when none was closed. None
// when that day is still ahead, so a closed day is never offered again.
std::optional<Date> nightAuditDay(const std::optional<Date>& lastAuditDate, Date today);
// Whether the page offers the audit notice: the audit is due, the user may run it and a day can be closed.
bool offersAuditNotice(const HospitalityOverview& overview, bool mayAudit, Date today);

// "43% booked so far · 20 rooms a night"; empty when the forecast counts no rooms.
std::string hotelForecastSubtitle(const std::vector<ForecastDay>& forecast);
// "75% occupancy · ADR 120 · RevPAR 90"; empty without audits.
std::string hotelClosedDaysSubtitle(const std::vector<NightAuditInfo>& audits);
// The audits the occupancy line draws: the first 14 in reverse, so the oldest day is on the left.
std::vector<NightAuditInfo> hotelClosedDaysLine(const std::vector<NightAuditInfo>& audits);

struct HotelPanelEntry {
  std::string title = {};
  std::string subtitle = {};
  std::string route = {};
  bool operator==(const HotelPanelEntry&) const = default;
};
// A restaurant check or bar tab as a panel row.
HotelPanelEntry hotelCheckEntry(const ServiceCheck& check, bool tab);
// A kitchen ticket as a row of the panel titled `panelTitle` whose link is `route`.
HotelPanelEntry hotelTicketEntry(const nlohmann::json& ticket, const std::string& panelTitle, const std::string& route);
HotelPanelEntry hotelEventEntry(const EventInfo& event, bool use24Hour);
// "1 record", "9 records".
std::string hotelRecordCount(std::size_t count);
// "None included", "1 guest included", "3 guests included".
std::string hotelBreakfastText(std::int64_t covers);
// "2 to clean", "2 to clean · 1 out of order".
std::string hotelHousekeepingText(std::int64_t dirty, std::int64_t outOfOrder);

// The active tickets of an area ("kitchen" or "bar"), reloaded after kitchen ticket changes.
extern const state::FutureProviderFamily<std::vector<nlohmann::json>, std::string> _hotelKitchenProvider;

class HotelDashboardScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The night audit for the overview shown: the day confirmed, closed once, the lists reloaded and the
  // closed day's figures shown.
  async::Task<void> _audit(HospitalityOverview overview);
  void refresh();

 private:
  ui::Node overviewContent(ui::BuildContext& context, const HospitalityOverview& overview, const HotelDashboardFlags& flags);
  ui::Node panelGrid(ui::BuildContext& context, const HotelDashboardFlags& flags);
  // The operations panel of one area's tickets ("kitchen" or "bar").
  ui::Node _ticketPanel(ui::BuildContext& context, const std::string& area, const std::string& title, const std::string& route);
  void startAudit(const HospitalityOverview& overview);

  HotelDashboardFlags flags_ = {};
  bool auditing_ = false;
};
