/*
 * Draws the hotel's start page and runs the night audit from it. Each build turns the user's
 * rights and the active modules into flags, and the overview, panels and work areas are chosen
 * from those flags. The data comes from watched providers, and panel rows are reduced to a title,
 * subtitle and route before they are drawn. The flags of the last build are kept, so that a
 * refresh knows which providers to invalidate. A night audit passes through startAudit into a
 * coroutine, and one member flag keeps a second from starting before the first has ended.
 */
#include "screens/verticals/hospitality/screens/hotel_dashboard_screen.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "core/components/trend_charts.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/auth/user.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/event_providers.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "providers/refresh_on_changes.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/stay_actions.hpp"
#include "ui/focus.hpp"
#include "ui/overlay.hpp"
#include "ui/time_of_day.hpp"
#include "ui/ui.hpp"
#include "core/utils/screen_text.hpp"

using json = nlohmann::json;

// ---- the rules ----

HotelDashboardFlags hotelDashboardFlags(const User* user, const std::optional<std::set<std::string>>& modules) {
  // A missing user has no rights: the null test comes first, so hasPermission is not called
  // through a null pointer and each flag that rests on a right becomes false.
  auto has = [user](const char* right) { return user && user->hasPermission(right); };
  // An absent set of modules counts as none switched on, so the restaurant and bar parts stay
  // hidden without it.
  auto on = [&modules](const char* key) { return modules && modules->contains(key); };
  // The overview needs the right to see stays, the right to see rooms and one of the two audit
  // rights. A user with view_stay and view_room alone gets false here, and hotelPanels then offers
  // the arrivals and housekeeping panels instead.
  HotelDashboardFlags flags{
      .viewStay = has("view_stay"),
      .viewRoom = has("view_room"),
      .mayBook = has("view_stay") && has("add_stay"),
      .mayAudit = has("run_night_audit"),
      .mayConfigure = has("change_hospitalitysettings"),
      .showsOverview = has("view_stay") && has("view_room") && (has("view_nightaudit") || has("run_night_audit")),
      .restaurantOn = on("restaurant"),
      .barOn = on("bar"),
      .mayServe = has("view_servicecheck"),
      .maySeeTickets = has("view_kitchenorder"),
      .maySeeEvents = has("view_event"),
  };
  // The first right that fits wins, so a user with both view_diningtable and view_recipe is sent
  // to the floor plan. With none of the three the link stays empty.
  if (has("view_diningtable")) {
    flags.restaurantFallback = HotelLink{"Floor plan", "/verticals/restaurant/floor-plan"};
  } else if (has("view_tablereservation")) {
    flags.restaurantFallback = HotelLink{"Table reservations", "/verticals/restaurant/reservations"};
  } else if (has("view_recipe")) {
    flags.restaurantFallback = HotelLink{"Menu and recipes", "/verticals/restaurant/menu"};
  }
  return flags;
}

// The order of the pushes is the order of the panels on the page. Arrivals and housekeeping are
// left out when the overview is shown, because its Today card covers both. Example: overview
// shown, bar on, restaurant off, the rights to serve and to see tickets but not events gives bar,
// then drinks.
std::vector<HotelPanelKind> hotelPanels(const HotelDashboardFlags& f) {
  std::vector<HotelPanelKind> panels;
  if (!f.showsOverview && f.viewStay) panels.push_back(HotelPanelKind::arrivals);
  if (!f.showsOverview && f.viewRoom) panels.push_back(HotelPanelKind::housekeeping);
  if (f.restaurantOn && f.mayServe) panels.push_back(HotelPanelKind::restaurant);
  if (f.barOn && f.mayServe) panels.push_back(HotelPanelKind::bar);
  if (f.restaurantOn && f.maySeeTickets) panels.push_back(HotelPanelKind::kitchen);
  if (f.barOn && f.maySeeTickets) panels.push_back(HotelPanelKind::drinks);
  if (f.maySeeEvents) panels.push_back(HotelPanelKind::events);
  return panels;
}

// Entries are filled by position as title, description, icon and route, so the order of the
// strings matters. The route also becomes part of the card's key in build, so two areas must not
// share one. An empty result is allowed: build then shows a sentence in place of the cards.
std::vector<HotelWorkArea> hotelWorkAreas(const HotelDashboardFlags& f) {
  std::vector<HotelWorkArea> areas;
  if (f.viewStay) {
    areas.push_back({"Front desk", "Check guests in and out", "room_service", "/verticals/hospitality/front-desk"});
    areas.push_back({"Reservations", "Find bookings by room and date", "calendar_month", "/verticals/hospitality/reservations"});
  }
  if (f.viewRoom) areas.push_back({"Rooms & housekeeping", "Room status and cleaning", "bed", "/verticals/hospitality/rooms"});
  if (f.restaurantOn && f.mayServe) {
    areas.push_back({"Restaurant", "Seat guests and manage orders", "restaurant", "/verticals/restaurant/service"});
  }
  if (f.restaurantOn && f.maySeeTickets) {
    areas.push_back({"Kitchen", "See and prepare incoming tickets", "soup_kitchen", "/verticals/restaurant/kitchen"});
  }
  // Falls back to one restaurant page the user may open, with that page's name as the description.
  // Serving and seeing tickets each give a card above, so the fallback is held back when either
  // right is there.
  if (f.restaurantOn && !f.mayServe && !f.maySeeTickets && f.restaurantFallback) {
    areas.push_back({"Restaurant", f.restaurantFallback->label, "restaurant", f.restaurantFallback->route});
  }
  if (f.barOn && f.mayServe) areas.push_back({"Bar", "Open and manage tabs", "local_bar", "/verticals/bar/tabs"});
  if (f.barOn && f.maySeeTickets) areas.push_back({"Bar orders", "Prepare and serve drinks", "local_bar", "/verticals/bar/orders"});
  if (f.maySeeEvents) {
    areas.push_back({"Conference rooms", "See the weekly venue schedule", "meeting_room", "/verticals/hospitality/events?view=week"});
    areas.push_back({"Events", "Find upcoming functions and enquiries", "groups", "/verticals/hospitality/events?view=upcoming"});
  }
  if (f.mayConfigure) {
    areas.push_back({"Property settings", "Room types, photos, rates and venues", "settings", "/verticals/hospitality/configuration"});
  }
  return areas;
}

// Gives the day after the last closed one, so missed days are closed one at a time and in order.
// Last closed 3 March, today 5 March: the answer is 4 March. When today is closed already, the
// next day lies in the future and there is none to close. With no closed day at all it starts at
// today.
std::optional<Date> nightAuditDay(const std::optional<Date>& lastAuditDate, Date today) {
  if (!lastAuditDate) return today;
  // The step goes through sys_days so that month and year ends carry over: 31 January plus one day
  // is 1 February.
  const Date next{std::chrono::sys_days(*lastAuditDate) + std::chrono::days(1)};
  if (std::chrono::sys_days(next) > std::chrono::sys_days(today)) return std::nullopt;
  return next;
}

// Three conditions must hold together: the overview says an audit is due, the user may run it, and
// there is a day that can be closed. If today is closed already, auditDue alone does not bring the
// notice.
bool offersAuditNotice(const HospitalityOverview& overview, bool mayAudit, Date today) {
  return overview.auditDue && mayAudit && nightAuditDay(overview.lastAuditDate, today).has_value();
}

namespace {

std::string hotelPercent(double value) { return fmt::format("{:.0f}%", value); }

// Adds a plain "s" for any count but 1, so 0 gives "0 nights". The word passed has to form its
// plural that way.
std::string hotelPlural(std::int64_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

// Divides the summed bookings by the summed rooms instead of averaging daily percentages. Two days
// of 10 rooms with 3 and 6 booked give 9 of 20, so 45%. The rooms a night are those of the first
// day alone.
std::string hotelForecastSubtitle(const std::vector<ForecastDay>& forecast) {
  std::int64_t booked = 0;
  std::int64_t rooms = 0;
  for (const ForecastDay& day : forecast) {
    booked += day.booked;
    rooms += day.rooms;
  }
  // Covers an empty forecast as well as one without rooms, which keeps the division from a zero
  // divisor and front() from an empty list.
  if (rooms == 0) return {};
  return hotelPercent(double(booked) * 100.0 / double(rooms)) + " booked so far · " + countText(forecast.front().rooms, "room") + " a night";
}

// The figures come from totals, so busy nights weigh more than quiet ones. Two nights of 10 rooms,
// 4 sold for 400 in all and 6 for 900, give 50% occupancy, ADR 1300 / 10 = 130 and RevPAR 1300 /
// 20 = 65. Averaging the nightly ADRs of 100 and 150 would give 125.
std::string hotelClosedDaysSubtitle(const std::vector<NightAuditInfo>& audits) {
  if (audits.empty()) return {};
  double revenue = 0;
  std::int64_t occupied = 0;
  std::int64_t available = 0;
  for (const NightAuditInfo& audit : audits) {
    revenue += audit.roomRevenue;
    occupied += audit.roomsOccupied;
    available += audit.roomsAvailable;
  }
  // ADR divides by the rooms occupied, the other two by the rooms available, so both divisors need
  // their own zero test. Nights with rooms but no guests then show an ADR of 0.
  const double occupancy = available == 0 ? 0 : double(occupied) * 100.0 / double(available);
  const double adr = occupied == 0 ? 0 : revenue / double(occupied);
  const double revpar = available == 0 ? 0 : revenue / double(available);
  return hotelPercent(occupancy) + " occupancy · ADR " + PriceFormatter::formatCompact(adr) + " · RevPAR " +
         PriceFormatter::formatCompact(revpar);
}

// Takes the first 14 entries and turns them round, so a newest-first list is drawn from its oldest
// day to its newest. A shorter list is used whole. The reversal works on a copy, so the caller's
// list keeps its order.
std::vector<NightAuditInfo> hotelClosedDaysLine(const std::vector<NightAuditInfo>& audits) {
  std::vector<NightAuditInfo> line(audits.begin(), audits.begin() + std::min<std::size_t>(audits.size(), 14));
  std::reverse(line.begin(), line.end());
  return line;
}

// A restaurant check goes by its table's name; a tab, or a check without a table, goes by its
// label, or by its number when the label is empty. The tab argument also decides the route, so it
// must match the list the check came from.
HotelPanelEntry hotelCheckEntry(const ServiceCheck& check, bool tab) {
  std::string title;
  if (!tab && check.tableName) {
    title = *check.tableName;
  } else {
    title = !check.label.empty() ? check.label : check.number;
  }
  const std::string id = std::to_string(check.id);
  return {.title = std::move(title),
          .subtitle = countText(check.counts.items, "item") + " · " + check.statusDisplay,
          .route = (tab ? "/verticals/bar/tabs/" : "/verticals/restaurant/checks/") + id};
}

// Tickets are raw JSON, so empty texts get a fallback: "Ticket" for the order number, the panel's
// title for the station. The route is passed through unchanged, so the row opens the page the
// caller chose and not the single ticket.
HotelPanelEntry hotelTicketEntry(const json& ticket, const std::string& panelTitle, const std::string& route) {
  std::string title = hotel_read::s(ticket, "order_number");
  if (title.empty()) title = "Ticket";
  std::string station = hotel_read::s(ticket, "station");
  if (station.empty()) station = panelTitle;
  std::string status = hotel_read::s(ticket, "status_display");
  // The raw status is used when the display text is absent or null; an empty string that was sent
  // stays empty. The object and contains tests must come before the lookup, since operator[] on a
  // constant json needs the key to be there.
  if (!ticket.is_object() || !ticket.contains("status_display") || ticket["status_display"].is_null()) {
    status = hotel_read::s(ticket, "status");
  }
  return {.title = std::move(title), .subtitle = station + " · " + status, .route = route};
}

HotelPanelEntry hotelEventEntry(const EventInfo& event, bool use24Hour) {
  return {.title = event.title,
          .subtitle = ui::formatTimeOfDay({.hour = event.startTime.hour, .minute = event.startTime.minute}, use24Hour) + " · " +
                      event.venueName + " · " + countText(event.expectedAttendees, "guest"),
          .route = hotelEventRoute(event.id)};
}

std::string hotelRecordCount(std::size_t count) { return hotelPlural(std::int64_t(count), "record"); }

std::string hotelBreakfastText(std::int64_t covers) {
  if (covers == 0) return "None included";
  return hotelPlural(covers, "guest") + " included";
}

// The rooms to clean are named even at zero, while rooms out of order are added when there are
// some: 0 and 0 gives "0 to clean", 3 and 1 gives "3 to clean · 1 out of order".
std::string hotelHousekeepingText(std::int64_t dirty, std::int64_t outOfOrder) {
  std::string text = std::to_string(dirty) + " to clean";
  if (outOfOrder > 0) text += " · " + std::to_string(outOfOrder) + " out of order";
  return text;
}

// ---- the kitchen tickets ----

const state::FutureProviderFamily<std::vector<json>, std::string> _hotelKitchenProvider{
    [](state::Ref ref, std::string area) -> async::Task<std::vector<json>> {
      // The area picks the ticket queue, "kitchen" or "bar" on this page, and each has its own
      // cached result. The repository is held in a local so that it stays in the coroutine's frame
      // while the read is awaited.
      auto repository = ref.watch(restaurantServiceRepositoryProvider);
      refreshOnChanges(ref, "kitchen_order");
      co_return co_await readAgainOnServerReturn(ref, repository->kitchenTickets(area));
    },
    {.name = "hotelKitchenTickets", .autoDispose = true}};

// ---- the page ----

namespace {

using namespace ui;

// hotelGrid takes this gap off the width before sharing out the rest, so the Wrap's spacing must
// use the same value; a larger one there would push the last tile of a row onto the next.
constexpr double kHotelGridGap = 12;

enum class HotelGrid { metrics, cards, areas };

// The width is the one the grid is given by its parent, not the window's. At 900 the metrics stand
// in 4 columns, the cards in 2 and the areas in 2.
int hotelGridColumns(HotelGrid grid, double width) {
  switch (grid) {
    case HotelGrid::metrics: return width >= 830 ? 4 : width >= 340 ? 2 : 1;
    case HotelGrid::cards: return width >= 1050 ? 3 : width >= 640 ? 2 : 1;
    case HotelGrid::areas: return width >= 960 ? 3 : width >= 600 ? 2 : 1;
  }
  return 1;
}

// Tiles in rows of equal columns, 12 apart.
Node hotelGrid(Key key, HotelGrid grid, Nodes tiles) {
  // The builder can run again when the width changes, so the tiles live in shared storage that its
  // copies have in common. The loop below copies the children for the same reason: moving them out
  // would leave a second run with empty tiles.
  auto shared = std::make_shared<Nodes>(std::move(tiles));
  return LayoutBuilder{.key = key, .builder = [grid, shared](BuildContext&, const Constraints& constraints) -> Node {
    const double width = constraints.maxWidth;
    const int columns = hotelGridColumns(grid, width);
    // The gaps between columns come off first: 900 wide in 4 columns gives (900 - 36) / 4 = 216 a
    // tile. The lower limit of 0 matters when the space is narrower than its gaps, where the width
    // would turn negative.
    const double tile = std::max(0.0, (width - (columns - 1) * kHotelGridGap) / columns);
    Nodes sized;
    for (const Node& child : *shared) sized.push_back(Box{.width = tile, .child = child});
    return Wrap{.spacing = kHotelGridGap, .runSpacing = kHotelGridGap, .children = std::move(sized)};
  }};
}

// What a panel shows: still loading, failed, or its rows.
struct HotelPanelState {
  // hotelPanelState sets at most one of the two flags. hotelOperationsPanel tests loading, then
  // failed, and looks at the entries last, so an empty list means "nothing to show" when both are
  // false.
  bool loading = false;
  bool failed = false;
  std::vector<HotelPanelEntry> entries = {};
};

// Turns a provider's value into a panel state, with map making the rows from the loaded data. An
// error wins over data that is still held, so a failed reload shows the failure. Data held during
// a reload is drawn as usual, without the loading bar. A value in none of these states counts as
// loading.
template <typename T, typename Map>
HotelPanelState hotelPanelState(const state::AsyncValue<T>& value, Map map) {
  if (value.isLoading() && !value.hasValue() && !value.hasError()) return {.loading = true};
  if (value.hasError()) return {.failed = true};
  if (const T* loaded = value.valueOrNull()) return {.entries = map(*loaded)};
  return {.loading = true};
}

// The key becomes the prefix of the panel's widget keys, the route belongs to its View button, and
// empty is the sentence for a load that succeeded without rows.
struct HotelPanelLook {
  std::string key;
  std::string title;
  std::string route;
  std::string empty;
};

// The keys must differ between kinds, since the panels stand in one grid and build their widget
// keys from them. The routes are those of the whole lists; rows may carry a closer route of their
// own.
HotelPanelLook hotelPanelLook(HotelPanelKind kind) {
  switch (kind) {
    case HotelPanelKind::arrivals:
      return {"arrivals", "Arrivals today", "/verticals/hospitality/front-desk", "No arrivals waiting for check-in"};
    case HotelPanelKind::housekeeping: return {"housekeeping", "Housekeeping", "/verticals/hospitality/rooms", "No rooms need attention"};
    case HotelPanelKind::restaurant:
      return {"restaurant", "Restaurant service", "/verticals/restaurant/service", "No open restaurant checks"};
    case HotelPanelKind::bar: return {"bar", "Bar tabs", "/verticals/bar/tabs", "No open bar tabs"};
    case HotelPanelKind::kitchen: return {"kitchen", "Kitchen queue", "/verticals/restaurant/kitchen", "No active tickets"};
    case HotelPanelKind::drinks: return {"drinks", "Drinks queue", "/verticals/bar/orders", "No active tickets"};
    case HotelPanelKind::events:
      return {"events", "Events today", "/verticals/hospitality/events?view=week", "No events scheduled today"};
  }
  return {};
}

using HotelOpen = std::function<void(const std::string&)>;

// The route is copied out because the tap handler outlives the entry, which belongs to a panel
// state made anew in each build.
Node hotelCompactRow(const std::string& key, const HotelPanelEntry& entry, Color muted, const HotelOpen& open) {
  const std::string route = entry.route;
  return Tappable{
      .key = Key(key), .onTap = [open, route] { open(route); }, .label = entry.title,
      .child = Box{.padding = EdgeInsets::symmetric(0, 6),
                   .child = Row{.gap = 8,
                                .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Text{.text = entry.title, .style = {.weight = 600}, .maxLines = 1},
                                                                                   Text{.text = entry.subtitle, .style = {.size = 12, .color = muted},
                                                                                        .maxLines = 1}}}},
                                             Icon{.name = "chevron_right", .size = 18, .color = muted}}}}};
}

// The body is one of four: loading bar, failure, empty sentence or rows. The title and the View
// button stay in all four, so the list can be opened even when its summary could not be loaded.
Node hotelOperationsPanel(BuildContext& context, const HotelPanelLook& look, const HotelPanelState& state, const HotelOpen& open) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  const std::string key = "hotel-panel-" + look.key;
  Node body;
  if (state.loading) {
    body = LinearProgress{.key = Key(key + "-loading"), .height = 3};
  } else if (state.failed) {
    body = Text{.key = Key(key + "-failed"), .text = "Could not load this overview.", .style = {.color = tones::kRed}};
  } else if (state.entries.empty()) {
    body = Text{.key = Key(key + "-empty"), .text = look.empty, .style = {.color = muted}};
  } else {
    Nodes rows{Text{.key = Key(key + "-count"), .text = hotelRecordCount(state.entries.size()), .style = {.size = 12, .weight = 700}}};
    // The count above covers all entries, while at most four are drawn: 9 open checks read "9
    // records" over four rows. Row keys use the position, so a key belongs to a place in the panel
    // and not to a record.
    for (std::size_t i = 0; i < std::min<std::size_t>(state.entries.size(), 4); ++i) {
      rows.push_back(hotelCompactRow(key + "-row-" + std::to_string(i), state.entries[i], muted, open));
    }
    body = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  }
  const std::string route = look.route;
  return TavrinSectionCard{.key = Key(key), .child = std::move(body), .title = look.title,
                           .trailing = Button{.key = Key(key + "-view"), .label = "View", .variant = ButtonVariant::text,
                                                  .onPressed = [open, route] { open(route); }},
                           .look = CardLook::module};
}

// Stays that are no longer bookings are dropped, so that the panel's count and its empty sentence
// speak of guests still to check in.
std::vector<HotelPanelEntry> hotelArrivalEntries(const std::vector<StayInfo>& stays) {
  std::vector<HotelPanelEntry> entries;
  for (const StayInfo& stay : stays) {
    if (stay.isBooking()) entries.push_back({stay.guestName, stay.roomTypeName, "/verticals/hospitality/stays/" + std::to_string(stay.id)});
  }
  return entries;
}

std::vector<HotelPanelEntry> hotelRoomEntries(const std::vector<RoomInfo>& rooms) {
  std::vector<HotelPanelEntry> entries;
  for (const RoomInfo& room : rooms) {
    // This test is what lets the next line read anything but "dirty" as out of order; a third
    // status let through here would need its own text there.
    if (room.status == "dirty" || room.status == "out_of_order") {
      entries.push_back({"Room " + room.number, room.status == "dirty" ? "Needs cleaning" : "Out of order", "/verticals/hospitality/rooms"});
    }
  }
  return entries;
}

// A stay without a room number shows its room type instead. Room 12 for 2 nights starts "Room 12 ·
// 2 nights", followed by the guests.
std::string hotelArrivalLine(const StayInfo& stay) {
  const std::string room = stay.roomNumber ? "Room " + *stay.roomNumber : stay.roomTypeName;
  return room + " · " + hotelPlural(stay.nights, "night") + " · " + stay.guests();
}

// The three widget keys are derived from the one passed in. Both notices of the overview pass the
// same key, which works because at most one of them is drawn in a build.
Node hotelNotice(const std::string& key, const std::string& icon, Color color, const std::string& message, const std::string& label,
                 std::function<void()> action, bool busy) {
  return Box{.key = Key(key), .padding = EdgeInsets::all(12), .color = color.withOpacity(0.12), .radius = BorderRadius::all(12),
             .child = Row{.gap = 10,
                          .children = {Icon{.name = icon, .color = color}, Expanded{.child = Text{.key = Key(key + "-text"), .text = message}},
                                       Button{.key = Key(key + "-action"), .label = label, .variant = ButtonVariant::text,
                                              .onPressed = std::move(action), .loading = busy}}}};
}

}  // namespace

// Works from the flags of the last build, so it reads again what the page was drawn with. The
// conditions repeat those of hotelPanels: a panel added there with a provider of its own needs a
// line here too, or a refresh would leave it as it was. The front desk data is refreshed whatever
// the flags.
void HotelDashboardScreen::refresh() {
  const HotelDashboardFlags& f = flags_;
  refreshFrontDesk(ref());
  if (f.maySeeEvents) refreshEvents(ref());
  if (f.restaurantOn && f.mayServe) ref().invalidate(openChecksProvider);
  if (f.barOn && f.mayServe) ref().invalidate(openTabsProvider);
  // The argument must be spelled as panelGrid passes it to _ticketPanel, because another string
  // names another member of the provider family.
  if (f.restaurantOn && f.maySeeTickets) ref().invalidate(_hotelKitchenProvider("kitchen"));
  if (f.barOn && f.maySeeTickets) ref().invalidate(_hotelKitchenProvider("bar"));
}

void HotelDashboardScreen::startAudit(const HospitalityOverview& overview) {
  // A press while an audit runs is ignored: the day is closed once.
  if (auditing_) return;
  // Set before the coroutine starts, so a second press finds it true. The same flag shows the
  // audit buttons as loading.
  setState([&] { auditing_ = true; });
  spawnFor(*this, _audit(overview));
}

// Confirms, sends and reports one night audit. The overview is taken by value: the coroutine goes
// on after its caller has returned, when a reference could point at data a refresh has replaced.
// After a wait the page is tested before it is drawn on again, as the user may have left
// meanwhile.
async::Task<void> HotelDashboardScreen::_audit(HospitalityOverview overview) {
  const DeskPage page = deskPage(context(), lifetime());
  struct Done {
    HotelDashboardScreen* screen;
    DeskPage page;
    // Runs on each way out, early returns and exceptions included, so the buttons do not stay
    // loading. The page may be gone by then, and the test keeps setState from being called on a
    // screen that is no longer there.
    ~Done() {
      if (page.shown()) screen->setState([this] { screen->auditing_ = false; });
    }
  } done{this, page};
  // The day is worked out again at the press, since the page may have been drawn before midnight.
  // If there is none to close, the audit ends without a dialog.
  const std::optional<Date> day = nightAuditDay(overview.lastAuditDate, hotelToday());
  if (!day) co_return;
  const std::string message =
      "The night audit charges the night to every guest in house, marks bookings that did not arrive as no-shows (keeping their "
      "deposit), and records the day's occupancy and revenue. A day is closed once.";
  const bool yes = co_await askToConfirm(*page.context, "night-audit", "Close " + dayLabel(*day) + "?", message, "Cancel",
                                         "Close the day", false, 440);
  // Nothing has been sent up to here, so a "no", or a page left while the dialog was open, ends
  // the audit without effect.
  if (!yes || !page.shown()) co_return;
  auto repo = page.providers->read(hospitalityRepositoryProvider);
  const Date closing = *day;
  // The entry names the action and carries the day to close in ISO form. sendDeskAction hands the
  // call a key, which goes on to the repository with the date. The call holds the repository and
  // the date by value, so it does not lean on this function's locals.
  const DeskEntry entry = deskEntry("night-audit", 0, json{{"date", formatIsoDate(closing)}});
  std::function<async::Task<NightAuditInfo>(std::string)> call = [repo, closing](std::string key) {
    return repo->runNightAudit(closing, std::move(key));
  };
  const DeskSent<NightAuditInfo> sent = co_await sendDeskAction<NightAuditInfo>(page, entry, std::move(call));
  const std::optional<NightAuditInfo> audit = sent.result;
  // Without a result no day is reported as closed: this branch shows the failure, if there is one,
  // and ends before the result dialog.
  if (!audit) {
    // A refusal in the server's words; an outcome not known in the sentence every page says it in.
    if (sent.failure && page.shown()) AppSnackBar::showError(*page.context, *sent.failure);
    // When the answer never came (or the server says the day moved on) the day may be closed by now: the
    // overview is read again rather than the same day offered as still open.
    if (deskEntryLeftPageStale(entry) && page.providers) refreshFrontDesk(*page.providers);
    co_return;
  }
  if (!page.shown()) co_return;
  refreshFrontDesk(*page.providers);
  // The dialog's builder keeps its own copy of the figures, since it can be run again for as long
  // as the dialog is open.
  const NightAuditInfo a = *audit;
  OverlayBuilder builder = [a](BuildContext& c) -> Node {
    Nodes facts{
        FactRow{.key = "night-audit-occupancy", .label = "Occupancy",
                .value = fmt::format("{}% ({} of {})", PriceFormatter::formatWithoutSymbol(a.occupancy, 1), a.roomsOccupied, a.roomsAvailable), .emphasis = true},
        FactRow{.key = "night-audit-revenue", .label = "Room revenue", .value = PriceFormatter::format(a.roomRevenue)},
        FactRow{.key = "night-audit-adr", .label = "ADR", .value = PriceFormatter::format(a.adr)},
        FactRow{.key = "night-audit-revpar", .label = "RevPAR", .value = PriceFormatter::format(a.revpar)},
        FactRow{.key = "night-audit-no-shows", .label = "No-shows", .value = std::to_string(a.noShows)},
    };
    return AlertDialog{.key = "night-audit-result", .title = dayLabel(a.auditDate) + " closed",
                       .content = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(facts)},
                       .actions = {Button{.key = "night-audit-done", .label = "Done", .onPressed = [&c] { closePopup(c, true); }}}};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  // Waiting here keeps auditing_ set until the result is dismissed, because the guard above clears
  // it when the coroutine ends.
  co_await showResponsiveDialog<bool>(*page.context, options, std::move(builder));
}

// Stacks the notice, the metric cards, the Today and forecast cards and the audit button, in that
// order. The overview is a reference into the provider's value and is meant for this build; the
// audit handler, which runs later, captures a copy.
Node HotelDashboardScreen::overviewContent(BuildContext& context, const HospitalityOverview& o, const HotelDashboardFlags& flags) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  const Date today = hotelToday();
  const bool auditOffered = flags.mayAudit && nightAuditDay(o.lastAuditDate, today).has_value();
  Nodes column;
  auto audit = [this, o] { startAudit(o); };
  // A property without rooms is asked to set them up before anything is said of an audit. A user
  // who may not configure cannot act on that, so the test falls through to the audit notice.
  if (o.roomsTotal == 0 && flags.mayConfigure) {
    column.push_back(hotelNotice("hotel-notice", "bed", tones::kBlue, "Add your room types and rooms to start taking bookings.",
                                 "Set up rooms", [this] { pushFromPage(this->context(), "/verticals/hospitality/configuration"); }, false));
  } else if (o.auditDue && auditOffered) {
    const std::string message = o.lastAuditDate ? "The last closed day is " + dayLabel(*o.lastAuditDate) +
                                                      ". Run the night audit to charge the nights since."
                                                : "No day has been closed yet. The night audit charges each night to in-house guests.";
    column.push_back(hotelNotice("hotel-notice", "bedtime", tones::kAmber, message, "Night audit", audit, auditing_));
  }

  // Makes a tap handler for a route. The handler owns its copy of the route and asks the screen
  // for its context at the time of the tap, instead of holding on to the one passed to this build.
  auto go = [this](std::string route) { return [this, route] { goFromPage(this->context(), route); }; };
  Nodes metrics{
      TavrinStatCard{.key = "hotel-metric-occupancy", .label = "Occupancy", .value = hotelPercent(o.occupancy), .icon = "bed",
                     .color = tones::kBlue,
                     .caption = std::to_string(o.roomsOccupied) + " of " + countText(o.roomsSellable, "room"),
                     .onTap = go("/verticals/hospitality/rooms")},
      TavrinStatCard{.key = "hotel-metric-arrivals", .label = "Arrivals", .value = std::to_string(o.arrivalsExpected),
                     .icon = "login", .color = Color::rgb(0x0EA5E9),
                     .caption = std::to_string(o.arrivalsCheckedIn) + " checked in",
                     .onTap = go("/verticals/hospitality/front-desk")},
      TavrinStatCard{.key = "hotel-metric-departures", .label = "Departures", .value = std::to_string(o.departuresExpected),
                     .icon = "logout", .color = tones::kAmber,
                     .caption = std::to_string(o.departuresCheckedOut) + " checked out",
                     .onTap = go("/verticals/hospitality/front-desk?view=departures")},
      TavrinStatCard{.key = "hotel-metric-ledger", .label = "Guests owe", .value = PriceFormatter::formatCompact(o.guestLedger),
                     .icon = "payments", .color = tones::kGreen, .caption = std::to_string(o.inHouseGuests) + " in house",
                     .onTap = go("/verticals/hospitality/front-desk?view=in_house")}};
  column.push_back(hotelGrid("hotel-metrics", HotelGrid::metrics, std::move(metrics)));

  // Today: breakfast, housekeeping and the arrivals still to check in.
  const auto& arrivalsLoad = watch(staysProvider("arrivals"));
  // Holds copies of the stays that are still bookings. Filtering comes before the limit of five
  // rows below, so guests already checked in do not take up places.
  std::vector<StayInfo> arrivals;
  if (const auto* loaded = arrivalsLoad.valueOrNull()) {
    for (const StayInfo& stay : *loaded) {
      if (stay.isBooking()) arrivals.push_back(stay);
    }
  }
  Nodes todayRows{FactRow{.key = "hotel-breakfast", .label = "Breakfast", .value = hotelBreakfastText(o.breakfastCovers)},
              FactRow{.key = "hotel-housekeeping", .label = "Housekeeping", .value = hotelHousekeepingText(o.roomsDirty, o.roomsOutOfOrder)},
              Divider{}};
  // Arrivals that could not be read are said as such: "every arrival is checked in" would tell the desk there
  // are none waiting.
  if (arrivalsLoad.hasError()) {
    todayRows.push_back(ErrorRetry{.key = "hotel-arrivals-failed", .what = "the arrivals", .failure = arrivalsLoad.error(),
                                   .onRetry = [this] { ref().invalidate(staysProvider("arrivals")); }});
  } else if (arrivals.empty()) {
    todayRows.push_back(Text{.key = "hotel-arrivals-done", .text = "Every arrival is checked in.", .style = {.color = muted}});
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(arrivals.size(), 5); ++i) {
    // Copied because the check-in handler keeps the stay beyond this build, while the arrivals
    // vector ends with it.
    const StayInfo stay = arrivals[i];
    const std::string id = std::to_string(stay.id);
    todayRows.push_back(Tappable{
        .key = Key("hotel-arrival-" + id), .onTap = [this, id = stay.id] { pushFromPage(this->context(), hotelStayRoute(id)); },
        .label = stay.guestName,
        .child = Row{.gap = 8,
                     .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                           .children = {Text{.text = stay.guestName, .style = {.weight = 700}, .maxLines = 1},
                                                                        Text{.key = Key("hotel-arrival-line-" + id), .text = hotelArrivalLine(stay),
                                                                             .style = {.size = 12, .color = muted}, .maxLines = 1}}}},
                                  Button{.key = Key("hotel-arrival-check-in-" + id), .label = "Check in", .variant = ButtonVariant::tonal,
                                         .onPressed = [this, stay] {
                                           // The lambda captures nothing and gets the page and the
                                           // stay as arguments, because arguments are kept in the
                                           // coroutine's frame. Captures would live in the lambda
                                           // object, which is gone at the end of this statement
                                           // while the check-in may still be waiting for an
                                           // answer.
                                           spawnFor(*this, [](DeskPage p, StayInfo s) -> async::Task<void> {
                                             co_await checkInFlow(p, s);
                                           }(deskPage(this->context(), lifetime()), stay));
                                         }}}}});
  }
  Node todayCard = TavrinSectionCard{.key = "hotel-today",
                                     .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(todayRows)},
                                     .title = "Today",
                                     .trailing = Button{.key = "hotel-today-front-desk", .label = "Front desk", .variant = ButtonVariant::text,
                         .onPressed = go("/verticals/hospitality/front-desk")},
                                     .look = CardLook::module};

  // The next 14 days.
  std::vector<Date> dates;
  // Dates, counts and titles are filled in step with the forecast, so one index means the same day
  // in the labels, the bars and the tooltips.
  std::vector<double> booked;
  for (const ForecastDay& day : o.forecast) {
    dates.push_back(day.date);
    booked.push_back(double(day.booked));
  }
  DayLabels days = dayLabels(dates, today);
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < o.forecast.size(); ++i) {
    // What is free is the rooms less the bookings: 10 rooms with 7 booked read "3 free".
    titles.push_back(dayLabel(o.forecast[i].date) + " · " + std::to_string(o.forecast[i].rooms - o.forecast[i].booked) + " free");
  }
  Node forecastCard = TavrinSectionCard{.key = "hotel-forecast",
                                        .child = PeriodBarChart{.key = "hotel-forecast-chart", .labels = days.labels, .tooltipTitles = std::move(titles),
                              .series = {std::move(booked)}, .seriesNames = {"Rooms booked"},
                              .formatValue = [](double value) { return hotelPlural(std::llround(value), "room") + " booked"; },
                              .formatAxis = [](double value) {
                                // Axis steps can fall between whole numbers, where a count of
                                // rooms has no meaning: 2 is labelled "2", while 2.5 gets an empty
                                // label.
                                const double whole = std::round(value);
                                return whole == value ? std::to_string(static_cast<std::int64_t>(whole)) : std::string();
                              },
                              .height = 180, .highlightIndex = days.today},
                                        .title = "Next 14 days", .subtitle = hotelForecastSubtitle(o.forecast),
                                        .look = CardLook::module};
  column.push_back(hotelGrid("hotel-today-grid", HotelGrid::cards, {std::move(todayCard), std::move(forecastCard)}));

  // Depends on the right and on there being a day to close, not on auditDue, so the day can be
  // closed before the notice asks for it. When notice and button are both shown, they start the
  // same audit and share its loading state.
  if (auditOffered) {
    column.push_back(Align{.alignment = alignment::centerRight,
                           .child = Button{.key = "hotel-night-audit", .label = "Night audit", .icon = "bedtime",
                                           .variant = ButtonVariant::text, .onPressed = audit, .loading = auditing_}});
  }
  return Column{.key = "hotel-overview", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(column)};
}

// The area chooses both the ticket queue and the look; any area but "kitchen" gets the drinks
// look. The title doubles as the station on tickets that name none, and the route is given to each
// row.
Node HotelDashboardScreen::_ticketPanel(BuildContext& context, const std::string& area, const std::string& title,
                                        const std::string& route) {
  HotelOpen open = [this](const std::string& path) { pushFromPage(this->context(), path); };
  const HotelPanelLook look = hotelPanelLook(area == "kitchen" ? HotelPanelKind::kitchen : HotelPanelKind::drinks);
  const HotelPanelState state = hotelPanelState(watch(_hotelKitchenProvider(area)), [&](const std::vector<json>& tickets) {
    std::vector<HotelPanelEntry> entries;
    for (const json& ticket : tickets) entries.push_back(hotelTicketEntry(ticket, title, route));
    return entries;
  });
  return hotelOperationsPanel(context, look, state, open);
}

// Draws the panels hotelPanels allows, in its order. The providers are watched inside the switch,
// so checks, tabs, tickets and events are read just for a user who has a panel for them.
Node HotelDashboardScreen::panelGrid(BuildContext& context, const HotelDashboardFlags& flags) {
  HotelOpen open = [this](const std::string& route) { pushFromPage(this->context(), route); };
  const bool use24 = context.metrics().use24HourClock;
  Nodes panels;
  for (HotelPanelKind kind : hotelPanels(flags)) {
    const HotelPanelLook look = hotelPanelLook(kind);
    HotelPanelState state;
    switch (kind) {
      case HotelPanelKind::arrivals: state = hotelPanelState(watch(staysProvider("arrivals")), hotelArrivalEntries); break;
      case HotelPanelKind::housekeeping: state = hotelPanelState(watch(roomsProvider), hotelRoomEntries); break;
      case HotelPanelKind::restaurant:
        state = hotelPanelState(watch(openChecksProvider), [](const std::vector<ServiceCheck>& checks) {
          std::vector<HotelPanelEntry> entries;
          for (const ServiceCheck& check : checks) {
            // Checks of type "tab" are passed over here, because these rows lead to the
            // restaurant's check route; tabs have their own panel and route.
            if (check.checkType != "tab") entries.push_back(hotelCheckEntry(check, false));
          }
          return entries;
        });
        break;
      case HotelPanelKind::bar:
        state = hotelPanelState(watch(openTabsProvider), [](const std::vector<ServiceCheck>& checks) {
          std::vector<HotelPanelEntry> entries;
          for (const ServiceCheck& check : checks) entries.push_back(hotelCheckEntry(check, true));
          return entries;
        });
        break;
      case HotelPanelKind::kitchen:
      case HotelPanelKind::drinks:
        // The ticket panel comes back finished, so continue moves on to the next kind. A break
        // would reach the push below and add a second panel from the untouched state, which draws
        // as an empty list.
        panels.push_back(_ticketPanel(context, kind == HotelPanelKind::kitchen ? "kitchen" : "bar", look.title, look.route));
        continue;
      case HotelPanelKind::events:
        state = hotelPanelState(watch(eventsProvider("today")), [use24](const std::vector<EventInfo>& events) {
          std::vector<HotelPanelEntry> entries;
          for (const EventInfo& event : events) entries.push_back(hotelEventEntry(event, use24));
          return entries;
        });
        break;
    }
    panels.push_back(hotelOperationsPanel(context, look, state, open));
  }
  return hotelGrid("hotel-panels", HotelGrid::cards, std::move(panels));
}

namespace {

// The parts cover different stretches of the same list: the subtitle sums all of it, the chart
// takes up to 14 days and the table up to 7. With 30 audits the subtitle therefore speaks of 30
// days, not of those drawn.
Node hotelClosedDays(BuildContext& context, const std::vector<NightAuditInfo>& audits) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  if (audits.empty()) {
    return TavrinSectionCard{.key = "hotel-closed-days", .child = Text{.key = "hotel-closed-days-empty",
                                               .text = "Each night audit adds a day here with its occupancy and room revenue.",
                                               .style = {.color = muted}},
                             .title = "Occupancy, closed days", .look = CardLook::module};
  }
  const std::vector<NightAuditInfo> line = hotelClosedDaysLine(audits);
  std::vector<Date> dates;
  std::vector<double> values;
  std::vector<std::string> titles;
  for (const NightAuditInfo& audit : line) {
    dates.push_back(audit.auditDate);
    values.push_back(audit.occupancy);
    titles.push_back(dayLabel(audit.auditDate) + " · " + PriceFormatter::formatCompact(audit.roomRevenue));
  }
  const DayLabels days = dayLabels(dates, hotelToday());
  // The flex numbers 3, 2, 3 and 3 must be the same in the heading and in the rows below. Rows are
  // laid out one by one, and the columns line up through equal shares alone.
  auto cell = [](int flex, std::string text, bool right, bool bold, Color color) -> Node {
    return Expanded{.flex = flex,
                    .child = Text{.text = std::move(text), .style = {.size = 13, .weight = bold ? 700 : 400, .color = color},
                                  .maxLines = 1, .align = right ? TextAlign::end : TextAlign::start}};
  };
  const Color ink = context.theme().colors.onSurface;
  Nodes table{Row{.children = {cell(3, "Day", false, true, muted), cell(2, "Occ.", false, true, muted), cell(3, "ADR", true, true, muted),
                               cell(3, "Revenue", true, true, muted)}},
              Divider{}};
  // Reads audits and not line, so the table keeps the list's own order while the chart runs the
  // other way. The row keys use the date, which relies on a day appearing once in the list.
  for (std::size_t i = 0; i < std::min<std::size_t>(audits.size(), 7); ++i) {
    const NightAuditInfo& a = audits[i];
    table.push_back(Row{.key = Key("hotel-closed-day-" + formatIsoDate(a.auditDate)),
                        .children = {cell(3, dayLabel(a.auditDate), false, false, ink), cell(2, hotelPercent(a.occupancy), false, false, ink),
                                     cell(3, PriceFormatter::formatCompact(a.adr), true, false, ink),
                                     cell(3, PriceFormatter::formatCompact(a.roomRevenue), true, true, ink)}});
  }
  return TavrinSectionCard{.key = "hotel-closed-days",
                           .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {RateLineChart{.key = "hotel-closed-days-chart", .labels = days.labels, .tooltipTitles = std::move(titles),
                                                 .values = std::move(values), .formatValue = hotelPercent, .maxValue = 100, .height = 180},
                                   Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(table)}}},
                           .title = "Occupancy, closed days", .subtitle = hotelClosedDaysSubtitle(audits),
                           .look = CardLook::module};
}

}  // namespace

Node HotelDashboardScreen::build(BuildContext& context) {
  const auto& auth = watch(authProvider);
  const auto& modules = watch(activeBusinessModuleKeysProvider);
  // Kept in the member for refresh, which runs outside a build. Without a user the function gets a
  // null pointer, and the page then shows no part that needs a right.
  flags_ = hotelDashboardFlags(auth.user ? &*auth.user : nullptr, modules);
  const HotelDashboardFlags flags = flags_;
  // The arrivals and the rooms are read with the rest of the page, so a check-in from the Today card finds
  // them loaded.
  if (flags.viewStay) watch(staysProvider("arrivals"));
  if (flags.viewRoom) watch(roomsProvider);
  Nodes list;
  // Points into the provider's value, and stays null without the right to the overview or while no
  // value is held. It is used within this build and must not be kept for a handler that runs
  // later.
  const HospitalityOverview* overview = nullptr;
  if (flags.showsOverview) {
    const auto& loaded = watch(hospitalityOverviewProvider);
    overview = loaded.valueOrNull();
    // Loading is tested before failure, and failure before data, so one of the three at most fills
    // this place above the panels.
    if (loaded.isLoading()) {
      list.push_back(LinearProgress{.key = "hotel-overview-loading", .height = 3});
    } else if (loaded.hasError()) {
      list.push_back(ErrorRetry{.key = "hotel-overview-error", .what = "the hotel overview", .failure = loaded.error(),
                                .onRetry = [this] { refresh(); }});
    } else if (overview) {
      list.push_back(overviewContent(context, *overview, flags));
    }
  }
  list.push_back(panelGrid(context, flags));
  // Tests the value alone, not the branch taken above, so the closed days are drawn below the
  // panels whenever an overview is held.
  if (overview) list.push_back(hotelClosedDays(context, overview->recentAudits));
  const std::vector<HotelWorkArea> areas = hotelWorkAreas(flags);
  if (areas.empty()) {
    list.push_back(Text{.key = "hotel-no-work-areas", .text = "No hotel work areas are available for your account.",
                        .style = {.color = moduleMutedColor(context.theme().isDark())}});
  } else {
    const Color primary = context.theme().colors.primary;
    const Color muted = moduleMutedColor(context.theme().isDark());
    Nodes cards;
    for (const HotelWorkArea& area : areas) {
      // Copied because the tap handler outlives areas, which is a local of this build.
      const std::string route = area.route;
      const ModuleCardDecoration look = moduleCardDecoration(context.theme().isDark());
      // Tab stops on the card and Enter opens the work area, as a tap does.
      cards.push_back(Tappable{
          .key = Key("hotel-area-" + area.route), .onTap = [this, route] { pushFromPage(this->context(), route); },
          .label = area.title, .radius = look.radius,
          .child = Box{.padding = EdgeInsets::all(14), .color = look.color, .border = look.border, .radius = look.radius,
                       .shadows = look.shadows,
                       .child = Row{.gap = 12,
                                    .children = {Icon{.name = area.icon, .color = primary},
                                                 Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                          .children = {Text{.text = area.title, .style = {.weight = 700}},
                                                                                       Text{.text = area.description,
                                                                                            .style = {.size = 12, .color = muted}}}}},
                                                 Icon{.name = "chevron_right", .color = muted}}}}});
    }
    list.push_back(Text{.key = "hotel-work-areas", .text = "Work areas", .style = {.size = 16, .weight = 700}});
    list.push_back(hotelGrid("hotel-areas", HotelGrid::areas, std::move(cards)));
  }
  const double side = modulePageSidePadding(context);
  // The indicator, the scaffold and the retry button of the overview all call refresh(), so the
  // three of them read the same data again.
  Node body = WorkspaceRefreshIndicator{
      .onRefresh = [this] { refresh(); },
      .child = Scroll{.padding = EdgeInsets::only(side, 16, side, 28),
                      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(list)}}};
  Nodes actions;
  // mayBook asks for the right to see stays as well as the right to add them; without both, the
  // page gets an empty list of actions.
  if (flags.mayBook) {
    actions.push_back(Button{.key = "hotel-new-booking", .label = "New booking", .icon = "add",
                             .onPressed = [this] { pushFromPage(this->context(), "/verticals/hospitality/stays/new"); }});
  }
  return ModulePageScaffold{.key = "hotel-dashboard", .title = "Hotel & lodge", .subtitle = dayLabel(hotelToday()),
                            .body = std::move(body), .actions = std::move(actions), .onRefresh = [this] { refresh(); }};
}
