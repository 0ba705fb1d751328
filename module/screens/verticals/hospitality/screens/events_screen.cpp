/*
 * Draws the hotel's events page, either as a grid of rooms against seven days or as a searchable
 * list. The requested view passes through eventsViewOf into _view, and build then watches one
 * provider: the calendar of the week at _weekStart, or the list named by _view. Chips and week
 * buttons change these two fields inside setState, which makes build choose its provider again.
 * _weekStart stays a Monday, because it is set through _monday and otherwise moves by seven days.
 * Taps on events and the add buttons end in open, which pushes a route.
 */
#include "screens/verticals/hospitality/screens/events_screen.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/components/filtered_list.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/event_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

// The registration runs while the program's static objects are built, before any page is asked
// for. A request without a view becomes "week" here, while an unknown view passes through and is
// replaced later by eventsViewOf.
const ScreenRegistration<EventsScreen> kEventsScreen{ScreenModule::hotel, [](const ScreenRequest& request) {
                                                       return view<EventsScreen>(
                                                           EventsScreenProps{.view = request.text("view").value_or("week")});
                                                     }};

// Shared by the width calculation, the blank start of the header row and the venue cells. If these
// differed, the day headings would not stand over their columns.
constexpr double kEventsVenueColumn = 130;
// Chips have a fixed height so that a row's height can be worked out from the number of events
// before anything is laid out.
constexpr double kEventsChipHeight = 44;
constexpr double kEventsChipGap = 4;
constexpr double kEventsCellPadding = 4;
// The least height of a venue row. One chip needs 4 + 44 + 4 + 4 = 56, so rows with no event or
// one event both get 64.
constexpr double kEventsMinCell = 64;

// The key serves as the route's view value, as the argument of the list provider and as part of
// the widget keys, so changing one means changing all of these uses.
struct EventsViewEntry {
  const char* key;
  const char* label;
  // Shown when a list has loaded without events. It is blank for the week, whose grid has its own
  // message for missing rooms.
  const char* empty;
};

// The order here is the order of the chips.
const std::vector<EventsViewEntry> kEventsViews{{"week", "This week", ""},
                                               {"upcoming", "Upcoming", "No events ahead."},
                                               {"enquiries", "Enquiries & holds", "No enquiries or holds to follow up."},
                                               {"past", "Past", "No past events yet."}};

// The first week, the "This week" button and the highlighted column all take today from here, so
// they agree on the day.
Date eventsToday() { return hotelToday(); }

// Adding through sys_days carries over the ends of months and years: 30 March plus 6 days is 5
// April.
Date eventsAddDays(Date date, int days) { return Date(std::chrono::sys_days(date) + std::chrono::days(days)); }

// "Mon 3" of "Mon 3 Mar".
std::string eventsDayHeader(Date date) {
  const std::string label = dayLabel(date);
  // In "Mon 3 Mar" the spaces are at positions 3 and 5, so five characters are kept. A label
  // without a second space gives npos, and substr then keeps the whole of it.
  const auto second = label.find(' ', label.find(' ') + 1);
  return label.substr(0, second);
}

// Keeps what follows the first space of the short day, so "3 Mar" gives "MAR".
std::string eventsMonthCaps(Date date) {
  const std::string label = shortDay(date);
  std::string month = label.substr(label.find(' ') + 1);
  // toupper is undefined for negative values, and char may be signed, hence the cast to unsigned
  // char first.
  for (char& c : month) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return month;
}

// The year is that of the week's last day, so the week from 29 December 2025 to 4 January 2026
// carries 2026 alone.
std::string eventsWeekRange(Date start) {
  const Date end = eventsAddDays(start, 6);
  return shortDay(start) + " - " + shortDay(end) + " " + std::to_string(static_cast<int>(end.year()));
}

// A calendar event's chip in a day cell.
struct EventChip {
  Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string status = {};
  std::function<void()> onTap = {};
  // The fixed height and the clip keep a chip within the space that the grid has reserved for it,
  // and both texts are held to one line for the same reason.
  Node build(BuildContext& context) const {
    const Color color = eventStatusColor(status);
    // Enquiries and provisional events get a paler background, 8% instead of 14%, while their
    // stripe keeps the full status colour.
    const bool faint = status == "enquiry" || status == "provisional";
    const Color text = context.theme().colors.onSurface;
    // Tab stops on the event and Enter opens it, as a tap does.
    return Tappable{
        .key = key,
        .onTap = onTap,
        .label = title,
        .radius = BorderRadius::all(6),
        .child = Box{.height = kEventsChipHeight,
                     .color = color.withOpacity(faint ? 0.08 : 0.14),
                     .radius = BorderRadius::all(6),
                     .clip = true,
                     .child = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .children = {Box{.width = 3, .color = color},
                                               Expanded{.child = Box{
                                                            .padding = EdgeInsets::symmetric(6, 4),
                                                            .child = Column{.crossAxisAlignment = CrossAxisAlignment::start,
                                                                            .children = {Text{.text = title,
                                                                                              .style = {.size = 12, .weight = 700, .color = text},
                                                                                              .maxLines = 1},
                                                                                         Text{.text = subtitle,
                                                                                              .style = {.size = 11, .color = text.withOpacity(0.7)},
                                                                                              .maxLines = 1}}}}}}}}};
  }
};

}  // namespace

// ---- the rules ----

std::string eventsViewOf(const std::string& requested) {
  // The comparison is exact and respects case, so "Past" is not found and falls back to the week.
  for (const auto& entry : kEventsViews) {
    if (requested == entry.key) return requested;
  }
  return "week";
}

// The date goes back by its ISO weekday less one: a Monday stays, a Thursday goes back 3 days and
// a Sunday 6. Sunday 9 March 2025 therefore belongs to Monday 3 March. Working on sys_days lets
// the result fall in the month or year before.
Date EventsScreen::_monday(Date date) {
  const std::chrono::sys_days day(date);
  const unsigned isoWeekday = std::chrono::weekday(day).iso_encoding();  // Monday 1 … Sunday 7
  return Date(day - std::chrono::days(isoWeekday - 1));
}

// Called for each cell of the grid, so an event from Tuesday to Thursday is returned for three
// days and gets three chips. The result holds copies and is empty when nothing matches.
std::vector<CalendarEvent> eventsOnDay(const EventCalendar& calendar, std::int64_t venueId, Date day) {
  std::vector<CalendarEvent> shown;
  const std::chrono::sys_days at(day);
  for (const auto& event : calendar.events) {
    if (event.venueId != venueId) continue;
    // Both ends count as days of the event, so a one-day event, whose start and end are equal,
    // passes on that day.
    if (at < std::chrono::sys_days(event.startDate) || at > std::chrono::sys_days(event.endDate)) continue;
    shown.push_back(event);
  }
  return shown;
}

// With 1200 available and a margin of 24 a day gets (1200 - 48 - 130) / 7 = 146. With 800 the
// share is about 89 and is raised to 118; the columns then need 130 + 7 x 118 = 956, more than the
// page has, and the grid scrolls sideways.
double eventsDayColumnWidth(double availableWidth, double sideMargin) {
  return std::clamp((availableWidth - 2 * sideMargin - kEventsVenueColumn) / 7, 118.0, 240.0);
}

// The last two parts are conditional: the number of days appears from two upwards, and the hold
// date needs both a provisional status and a date.
std::string eventRowFacts(const EventInfo& event) {
  std::string layout = event.layoutDisplay;
  // The layout follows the attendee count within a phrase, so its capitals are lowered, as in "80
  // theatre" from "Theatre".
  for (char& c : layout) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> parts{event.organiser(), event.venueName, event.times(),
                                 std::to_string(event.expectedAttendees) + " " + layout};
  if (event.days > 1) parts.push_back(std::to_string(event.days) + " days");
  // The status is tested as well as the date, so a hold date on an event with another status is
  // not shown.
  if (event.status == "provisional" && event.holdUntil) parts.push_back("held to " + shortDay(*event.holdUntil));
  std::string text;
  // The separator goes before each part but the first, so none is left at the end.
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? " · " : "") + parts[i];
  return text;
}

// ---- the event row ----

Node EventRow::build(BuildContext& context) const {
  const Color color = eventStatusColor(event.status);
  const bool dark = context.theme().isDark();
  const ModuleCardDecoration card = moduleCardDecoration(dark);
  const Color muted = moduleMutedColor(dark);
  // The stripe, the date block and the texts are present in any row; the money block is appended
  // below when there is something to show.
  Nodes row{Box{.width = 4, .color = color},
            Box{.padding = EdgeInsets::symmetric(4, 10), .width = 56,
                .child = Column{.crossAxisAlignment = CrossAxisAlignment::center,
                                .children = {Text{.text = eventsMonthCaps(event.startDate), .style = {.size = 11, .weight = 700, .color = muted}},
                                             Text{.text = std::to_string(static_cast<unsigned>(event.startDate.day())),
                                                  .style = {.size = 22, .weight = 800}}}}},
            Expanded{.child = Box{
                         .padding = EdgeInsets::symmetric(8, 10),
                         .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .children = {Row{.gap = 8,
                                                          .children = {Expanded{.child = Text{.text = event.title,
                                                                                              .style = {.size = 14, .weight = 700},
                                                                                              .maxLines = 1}},
                                                                       StatusChip{.label = event.statusDisplay, .color = color,
                                                                                  .style = kHotelChipStyle}}},
                                                      Text{.text = eventRowFacts(event), .style = {.size = 12, .color = muted},
                                                           .maxLines = 2}}}}}};
  // The sign tells the direction: above zero the organiser still owes, below zero more has been
  // paid than is due. The amount is printed without its sign because the caption says which it is.
  const double due = event.account.due;
  // The tolerance keeps tiny remainders of floating-point sums from appearing as an amount owed.
  if (std::fabs(due) > kDeskMoneyTolerance) {
    row.push_back(Box{.padding = EdgeInsets::symmetric(12, 10),
                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::end,
                                      .children = {Text{.text = PriceFormatter::format(std::fabs(due)), .style = {.size = 14, .weight = 800}},
                                                   Text{.text = due > 0 ? "to pay" : "paid ahead", .style = {.size = 11, .color = muted}}}}});
  }
  // Tab stops on the row and Enter opens the event, as a tap does.
  return Tappable{.key = key,
                  .onTap = onTap,
                  .label = event.title,
                  .radius = card.radius,
                  .child = Box{.color = card.color, .border = card.border, .radius = card.radius, .clip = true,
                               .child = Row{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(row)}}};
}

// ---- the page ----

void EventsScreen::initState() {
  // Both fields are set before the first build, which uses them to choose its provider.
  _view = eventsViewOf(props().view);
  _weekStart = _monday(eventsToday());
}

// _view is replaced when the route's view has really changed. A rebuild with the same props leaves
// a view chosen by a chip in place, and the week on display is kept in either case.
void EventsScreen::didUpdateProps(const EventsScreenProps& old) {
  if (old.view != props().view) _view = eventsViewOf(props().view);
}

void EventsScreen::open(const std::string& route) {
  // The router is looked up at the moment of the tap. Without page information or a router the tap
  // does nothing.
  auto* info = context().find<RoutePageInfo>();
  if (info && info->router) async::spawn(info->router->push(route), "opening an event page");
}

Node EventsScreen::build(BuildContext& context) {
  // Being watched, the right causes a rebuild when it changes, and the add buttons then appear or
  // go.
  const bool mayAdd = watch(hasPermissionProvider("add_event"));
  const double side = modulePageSidePadding(context);
  const Color blue = tones::kBlue;

  Nodes chips;
  for (const auto& entry : kEventsViews) {
    // The handler holds its own copy of the key and changes the page's state without pushing a
    // route.
    chips.push_back(Chip{.key = Key(std::string("events-view-") + entry.key), .label = entry.label,
                         .selected = _view == entry.key,
                         .onPressed = [this, key = std::string(entry.key)] { setState([&] { _view = key; }); }});
  }
  Node chipRow = Box{.padding = EdgeInsets::only(side, 0, side, 10),
                     .child = SidewaysScroll{.key = "events-views", .child = Row{.gap = 8, .children = std::move(chips)}}};

  Node content;
  // The two branches watch different providers, so the lists are not watched while the week is
  // shown, nor the calendar while a list is.
  if (_view == "week") {
    // Copied into locals because the grid's builder captures them and so draws the same week that
    // was asked for below.
    const Date start = _weekStart;
    const Date today = eventsToday();
    // Built outside the loading, error and grid cases, so the user can move to another week while
    // one is loading or has failed.
    Node navigation = Row{
        .gap = 8,
        .children = {IconButton{.key = "events-previous-week", .icon = "chevron_left",
                                .onPressed = [this] { setState([&] { _weekStart = eventsAddDays(_weekStart, -7); }); },
                                .tooltip = "Previous week", .outline = {blue.withOpacity(0.4), 1}},
                     Button{.key = "events-this-week", .label = "This week", .variant = ButtonVariant::outlined,
                            .onPressed = [this] { setState([&] { _weekStart = _monday(eventsToday()); }); }},
                     IconButton{.key = "events-next-week", .icon = "chevron_right",
                                .onPressed = [this] { setState([&] { _weekStart = eventsAddDays(_weekStart, 7); }); },
                                .tooltip = "Next week", .outline = {blue.withOpacity(0.4), 1}},
                     Expanded{.child = Text{.key = "events-week-range", .text = eventsWeekRange(start),
                                            .style = {.size = 15, .weight = 700}, .maxLines = 1}}}};
    // The week's first day is the provider's key, so moving by a week makes the next build watch
    // another entry.
    const std::chrono::sys_days week(start);
    const auto& loaded = watch(eventCalendarProvider(week));
    Node grid;
    // A value is looked for before an error, so events that are at hand are shown even if an error
    // is present too.
    if (const EventCalendar* calendar = loaded.valueOrNull()) {
      // Without rooms the grid would have no rows, so the page leads to the configuration instead.
      if (calendar->venues.empty()) {
        grid = Box{.padding = EdgeInsets::all(32),
                   .child = Center{.child = Column{
                                       .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.key = "events-no-venues", .text = "Add your function rooms to start selling events.",
                                                         .align = TextAlign::center},
                                                    Button{.key = "events-set-up-rooms", .label = "Set up rooms",
                                                           .onPressed = [this] { open("/verticals/hospitality/configuration"); }}}}}};
      } else {
        // The builder runs during layout, when the width is known. It takes the calendar by copy
        // and so does not depend on the provider's value staying in place.
        grid = LayoutBuilder{.builder = [this, calendar = *calendar, start, today, side, blue](BuildContext& inner,
                                                                                              const Constraints& constraints) -> Node {
          // The side padding has already been taken off the width given here, and
          // eventsDayColumnWidth takes it off itself, so it is added back first: 1152 with margins
          // of 24 becomes 1200. An unbounded width falls back on the width of the screen.
          const double available = constraints.hasBoundedWidth() ? constraints.maxWidth + 2 * side : inner.metrics().size.width;
          const double dayWidth = eventsDayColumnWidth(available, side);
          const Color line = inner.theme().colors.outline.withOpacity(0.3);
          // The blank box stands over the venue names and moves the first heading to the first day
          // column.
          Nodes header{SizedBox{.width = kEventsVenueColumn}};
          for (int i = 0; i < 7; ++i) {
            const Date day = eventsAddDays(start, i);
            const bool isToday = day == today;
            header.push_back(Box{.key = Key("events-day-" + formatIsoDate(day) + (isToday ? "-today" : "")),
                                 .padding = EdgeInsets::symmetric(8, 8), .width = dayWidth,
                                 .color = isToday ? blue.withOpacity(0.08) : Color{},
                                 .child = Text{.text = eventsDayHeader(day),
                                               .style = {.size = 13, .weight = 700, .color = isToday ? std::optional<Color>(blue) : std::nullopt},
                                               .maxLines = 1}});
          }
          Nodes rows{Row{.children = std::move(header)}, Divider{}};
          for (const auto& venue : calendar.venues) {
            // A first pass collects the events of all seven days, because the fullest day decides
            // the height of the whole row and must be known before any cell is made.
            std::vector<std::vector<CalendarEvent>> days;
            std::size_t most = 0;
            for (int i = 0; i < 7; ++i) {
              days.push_back(eventsOnDay(calendar, venue.id, eventsAddDays(start, i)));
              most = std::max(most, days.back().size());
            }
            // With two events on the fullest day this is 8 + 2 x 48 = 104. A gap is counted for
            // each chip although the column puts gaps just between them, which leaves 4 to spare.
            const double height = std::max(kEventsMinCell, 2 * kEventsCellPadding + double(most) * (kEventsChipHeight + kEventsChipGap));
            Nodes cells{Box{.padding = EdgeInsets::all(8), .width = kEventsVenueColumn, .height = height, .border = {line, 0.5},
                            .child = Text{.text = venue.name, .style = {.size = 13, .weight = 700}, .maxLines = 2}}};
            for (int i = 0; i < 7; ++i) {
              const Date day = eventsAddDays(start, i);
              Nodes placed;
              for (const auto& event : days[i]) {
                // The day is part of the key because an event over several days has several chips
                // in the same row, and its id alone would repeat.
                placed.push_back(EventChip{
                    .key = Key("events-chip-" + std::to_string(event.id) + "-" + formatIsoDate(day)),
                    .title = event.title,
                    .subtitle = hhmm(event.startTime) + "-" + hhmm(event.endTime) + " · " + std::to_string(event.attendees),
                    .status = event.status,
                    .onTap = [this, id = event.id] { open(hotelEventRoute(id)); }});
              }
              cells.push_back(Box{.padding = EdgeInsets::all(kEventsCellPadding), .width = dayWidth, .height = height,
                                  .border = {line, 0.5},
                                  .child = Column{.gap = kEventsChipGap, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .children = std::move(placed)}});
            }
            rows.push_back(Row{.key = Key("events-venue-" + std::to_string(venue.id)), .children = std::move(cells)});
          }
          // This inner scroll moves the headings and the cells sideways together; the outer one
          // below moves the page up and down.
          return Scroll{.axes = ScrollAxes::horizontal,
                        .child = Column{.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(rows)}};
        }};
      }
    } else if (loaded.hasError()) {
      // Retrying invalidates the entry of this week and leaves other weeks as they are.
      grid = ErrorRetry{.key = "events-week-error", .what = "the week's events", .failure = loaded.error(),
                        .onRetry = [this, week] { invalidate(eventCalendarProvider(week)); }};
    } else {
      grid = ModuleSkeletonList{.key = "events-week-loading", .count = 4};
    }
    content = Scroll{.padding = EdgeInsets::only(side, 0, side, 24),
                     .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = {std::move(navigation), std::move(grid)}}};
  } else {
    // A copy, so that the retry handler still names the list it was made for if _view changes
    // later.
    const std::string key = _view;
    const auto& loaded = watch(eventsProvider(key));
    // Stays blank unless the loop finds the view's own text.
    const char* empty = "";
    for (const auto& entry : kEventsViews) {
      if (key == entry.key) empty = entry.empty;
    }
    if (const std::vector<EventInfo>* events = loaded.valueOrNull()) {
      if (events->empty()) {
        content = Center{.child = Text{.key = "events-empty", .text = empty, .align = TextAlign::center}};
      } else {
        // The view is part of the key, which tells the list of one view apart from that of
        // another. Search covers the title and the status text, and the filters are built from the
        // status texts of the loaded events.
        content = FilteredList<EventInfo>{
            .key = Key("events-list-" + key),
            .items = *events,
            .searchTexts = [](const EventInfo& e) { return ListSearchValues{e.title, e.statusDisplay}; },
            .builder = [this, side](BuildContext&, const std::vector<EventInfo>& shown) -> Node {
              // The builder receives the events left after searching and filtering, so the rows
              // are made from these and not from the full list.
              Nodes rows;
              for (const auto& event : shown) {
                rows.push_back(EventRow{.key = Key("events-row-" + std::to_string(event.id)), .event = event,
                                        .onTap = [this, id = event.id] { open(hotelEventRoute(id)); }});
              }
              return Scroll{.padding = EdgeInsets::only(side, 4, side, 16),
                            .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}};
            },
            .searchHint = "Find an event",
            .filters = listFiltersBy<EventInfo>(*events, [](const EventInfo& e) { return e.statusDisplay; }),
            .horizontalPadding = side};
      }
    } else if (loaded.hasError()) {
      content = ErrorRetry{.key = "events-list-error", .what = "the events", .failure = loaded.error(),
                           .onRetry = [this, key] { invalidate(eventsProvider(key)); }};
    } else {
      content = Box{.padding = EdgeInsets::symmetric(side, 0), .child = ModuleSkeletonList{.key = "events-list-loading", .count = 5}};
    }
  }

  Nodes actions;
  Node floating;
  // Without the right both ways to add an event are left out: the action list stays empty and the
  // floating button stays a default node.
  if (mayAdd) {
    actions.push_back(Button{.key = "events-new", .label = "New event", .icon = "add",
                             .onPressed = [this] { open("/verticals/hospitality/events/new"); }});
    floating = FloatingActionButton{.key = "events-new-floating", .icon = "add", .label = "Event",
                                    .onPressed = [this] { open("/verticals/hospitality/events/new"); }};
  }
  return ModulePageScaffold{
      .key = "events-page",
      .selectedIndex = 4,
      .navItems = hotelNavItems(),
      .title = "Events",
      .subtitle = "Conferences, meetings and functions, from enquiry to the final bill.",
      .body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {std::move(chipRow), Expanded{.child = std::move(content)}}},
      .actions = std::move(actions),
      .floatingButton = std::move(floating),
      .onRefresh = [this] {
        // The provider container is looked up when the refresh is asked for, and nothing happens
        // if there is none.
        if (const auto* scope = this->context().find<ProviderContainerRef>(); scope && scope->container) refreshEvents(*scope->container);
      }};
}
