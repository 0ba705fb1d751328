/*
 * Draws the reservations chart, a grid with rooms down the side and nights across the top, and the
 * page around it that moves the window, refreshes and opens bookings. The page keeps the first
 * night shown and watches the calendar loaded for that date; chartRows turns that calendar into
 * band, room and unassigned rows, and ReservationsChart lays them out. Bars, labels, colours and
 * taps all find their row by its index in that one shared list, so its order must not change
 * between building the bars and drawing the grid. Horizontal positions come from chartDateX, which
 * puts a date at the middle of its column, so a departure and an arrival on the same day share
 * that column. Column widths are known only at layout time, which is why the bars are built inside
 * the layout callback.
 */
#include "screens/verticals/hospitality/screens/reservations_chart_screen.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/sticky_grid.hpp"
#include "ui/theme.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using std::chrono::days;
using std::chrono::sys_days;

constexpr double kChartRowHeight = 46;
constexpr double kChartBandHeight = 30;
constexpr double kChartHeaderHeight = 48;
// Used here only for the period text; the number of columns comes from the loaded calendar's own
// day count, so the two have to agree for the text to match the grid.
constexpr int kChartNights = 14;

// Goes through sys_days so that month and year ends roll over: the 31st of January plus 1 is the
// 1st of February. A negative count moves back.
Date chartShift(Date date, int count) { return Date(sys_days(date) + days(count)); }

// c_encoding counts from Sunday as 0, so 0 and 6 are Sunday and Saturday.
bool chartWeekend(Date date) {
  const unsigned weekday = std::chrono::weekday(sys_days(date)).c_encoding();
  return weekday == 0 || weekday == 6;
}

std::string chartWeekday(Date date) {
  static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return names[std::chrono::weekday(sys_days(date)).c_encoding() % 7];
}

}  // namespace

Node ReservationsChart::build(BuildContext& context) const {
  if (!rows) return SizedBox{};
  const bool dark = context.theme().isDark();
  const Color line = dark ? Color::rgb(0x334155) : Color::rgb(0xE2E8F0);
  const Color muted = moduleMutedColor(dark);
  // The callbacks below run after build has returned, so they hold this copy instead of `this`.
  // The copy is cheap on the row side, as the list sits behind a shared pointer.
  const ReservationsChart grid = *this;
  return LayoutBuilder{.key = key, .builder = [grid, line, muted](BuildContext&, const Constraints& constraints) -> Node {
    const double labelWidth = chartLabelWidth(grid.compact);
    const double dayWidth = chartDayWidth(constraints.maxWidth - labelWidth, grid.compact, grid.days);
    const auto rows = grid.rows;
    std::vector<GridBar> bars;
    // The index r counts bands too, matching the grid's row numbers. Skipping bands here would
    // push each bar up onto a wrong row.
    for (std::size_t r = 0; r < rows->size(); ++r) {
      for (const auto& stay : (*rows)[r].stays) {
        const auto span = chartBarSpan(stay.arrivalDate, stay.departureDate, grid.start, grid.days, dayWidth);
        if (!span) continue;
        // The grid wants fractions of columns, not pixels. chartBarSpan insets the bar by one
        // pixel on each side, and both lines take that inset out again before dividing: with
        // 60-pixel days, left 151 and width 118 give 2.5 to 4.5.
        const double from = (span->left - 1) / dayWidth;
        const double to = (span->left + span->width + 1) / dayWidth;
        const std::int64_t id = stay.id;
        auto open = grid.open;
        bars.push_back(GridBar{
            .key = Key("chart-bar-" + std::to_string(id)), .row = static_cast<int>(r), .fromColumn = from, .toColumn = to,
            .label = stay.guestName,
            .color = stayStatusColor(stay.status).withOpacity(stay.status == "checked_out" ? 0.35 : 0.9),
            .tooltip = stay.guestName + " · " + stayDates(stay.arrivalDate, stay.departureDate) + " · " + stay.number,
            .onTap = [open, id] { open(hotelStayRoute(id)); }});
      }
    }
    const Date start = grid.start;
    const Date today = grid.today;
    const bool mayBook = grid.mayBook;
    auto open = grid.open;
    // Keeps the grid no wider than its columns when they have reached their maximum: 14 days at 96
    // plus a 120 label make 1464, even in a 2000-pixel space. On a 400-pixel compact layout the
    // columns need 72 + 14 * 44 = 688, so the available 400 wins.
    const double width = std::min(constraints.maxWidth, labelWidth + dayWidth * grid.days);
    return Align{
        .alignment = alignment::topLeft,
        .child = SizedBox{
            .width = width,
            .child = StickyGrid{
                .key = "chart-grid",
                .columnCount = grid.days,
                .columnWidth = dayWidth,
                .rowCount = static_cast<int>(rows->size()),
                .rowHeight = kChartRowHeight,
                .rowHeightOf = [rows](int row) {
                  return (*rows)[std::size_t(row)].kind == ChartRow::Kind::band ? kChartBandHeight : kChartRowHeight;
                },
                .headerHeight = kChartHeaderHeight,
                .firstColumnWidth = labelWidth,
                .header = [start, today, muted](BuildContext&, int column) -> Node {
                  const Date date = chartShift(start, column);
                  const bool isToday = sys_days(date) == sys_days(today);
                  const std::string iso = formatIsoDate(date);
                  return Box{.key = Key("chart-day-" + iso + (isToday ? "-today" : "")),
                             .alignment = alignment::center,
                             .color = isToday ? tones::kBlue.withOpacity(0.12) : Color{},
                             .child = Column{.crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Text{.text = chartWeekday(date),
                                                               .style = {.size = 11, .color = isToday ? tones::kBlue : muted}},
                                                          Text{.text = std::to_string(unsigned(date.day())),
                                                               .style = {.size = 14, .weight = 800,
                                                                         .color = isToday ? std::optional<Color>(tones::kBlue)
                                                                                          : std::nullopt}}}}};
                },
                .firstColumn = [rows](BuildContext&, int r) -> Node {
                  const ChartRow& row = (*rows)[std::size_t(r)];
                  Nodes label;
                  // Unassigned rows carry no room, so they show their label without a status icon.
                  if (row.room) {
                    label.push_back(Icon{.name = roomStatusIcon(row.room->status), .size = 16,
                                         .color = roomStatusColor(row.room->status)});
                  }
                  label.push_back(Flexible{.child = Text{.text = row.label, .style = {.weight = 700}, .maxLines = 1}});
                  return Box{.padding = EdgeInsets::symmetric(10, 0), .alignment = alignment::centerLeft,
                             .child = Row{.gap = 6, .children = std::move(label)}};
                },
                .band = [rows](BuildContext&, int r) -> Node {
                  const ChartRow& row = (*rows)[std::size_t(r)];
                  if (row.kind != ChartRow::Kind::band) return Node{};
                  // The band above the stays without a room is recognised by the row after it, not
                  // by its text. The bounds check comes first because a band could be the last
                  // row.
                  const bool unassigned = r + 1 < int(rows->size()) && (*rows)[std::size_t(r) + 1].kind == ChartRow::Kind::unassigned;
                  return Box{.padding = EdgeInsets::symmetric(10, 0), .alignment = alignment::centerLeft,
                             .child = Text{.text = row.label,
                                           .style = {.size = 11, .weight = 800,
                                                     .color = unassigned ? std::optional<Color>(tones::kAmber) : std::nullopt,
                                                     .letterSpacing = 1.2},
                                           .maxLines = 1}};
                },
                .cellColor = [rows, start, today](int r, int column) -> std::optional<Color> {
                  const ChartRow& row = (*rows)[std::size_t(r)];
                  const Date date = chartShift(start, column);
                  // The first match wins: an out-of-order room stays red across the whole row,
                  // today included, and today's tint hides the weekend one.
                  if (row.outOfOrder()) return tones::kRed.withOpacity(0.08);
                  if (sys_days(date) == sys_days(today)) return tones::kBlue.withOpacity(0.08);
                  if (chartWeekend(date)) return tones::kGrey.withOpacity(0.05);
                  return std::nullopt;
                },
                .onCellTap = [rows, start, today, mayBook, open](int r, int column) {
                  // The row and column are turned back into a room and a date here; when
                  // chartBookingPath refuses the cell, the tap does nothing.
                  const auto path = chartBookingPath((*rows)[std::size_t(r)], chartShift(start, column), today, mayBook);
                  if (path) open(*path);
                },
                .bars = std::move(bars),
                .lineColor = line}}};
  }};
}

double chartLabelWidth(bool compact) { return compact ? 72 : 120; }

// Shares the space evenly, then holds a day between 44 (compact) or 52 pixels and 96. With 1000
// pixels for 14 days a column is about 71. A day count of zero skips the division and yields the
// minimum.
double chartDayWidth(double available, bool compact, int days) {
  const double shared = days > 0 ? available / days : 0;
  return std::clamp(shared, compact ? 44.0 : 52.0, 96.0);
}

// The horizontal middle of a date's column, measured from the left edge of the first night. Dates
// outside the window are clamped to its edges: with 60-pixel days the third day lies at 150, and
// the day before the start would be at -30 and becomes 0.
double chartDateX(Date date, Date start, int days, double dayWidth) {
  const double nights = static_cast<double>((sys_days(date) - sys_days(start)).count());
  return std::clamp(nights * dayWidth + dayWidth / 2, 0.0, days * dayWidth);
}

// The bar runs from the middle of the arrival day to the middle of the departure day. With
// 60-pixel days, arriving on the third day and leaving on the fifth gives 150 to 270, returned as
// left 151 and width 118. A stay that began before the window starts at the left edge.
std::optional<ChartBarSpan> chartBarSpan(Date arrival, Date departure, Date start, int days, double dayWidth) {
  const double from = chartDateX(arrival, start, days, dayWidth);
  const double to = chartDateX(departure, start, days, dayWidth);
  // A stay wholly outside the window has both ends clamped to the same edge, so its width is 0 and
  // it gets no bar. The same happens when arrival and departure fall on one day.
  if (to - from < 4) return std::nullopt;
  return ChartBarSpan{.left = from + 1, .width = to - from - 2};
}

// Produces the rows in display order: a band before each run of rooms with the same type name, the
// rooms themselves, then one row per stay that has no room yet. The rows copy the rooms and stays
// they need, so they can outlive the calendar passed in. A stay whose room is not among the
// calendar's rooms appears in no row.
std::vector<ChartRow> chartRows(const ReservationCalendar& calendar) {
  std::vector<ChartRow> rows;
  rows.reserve(calendar.rooms.size() + calendar.rooms.size() / 4 + 2);
  // The stays of each room, in calendar order.
  std::vector<std::pair<std::int64_t, std::vector<CalendarStay>>> byRoom;
  // Points into calendar.stays, which is enough because the pointers are used only within this
  // call.
  std::vector<const CalendarStay*> unassigned;
  for (const auto& stay : calendar.stays) {
    if (!stay.room) {
      // Stays that have left without a room are dropped; there is nothing more to assign.
      if (stay.status != "checked_out") unassigned.push_back(&stay);
      continue;
    }
    auto held = std::find_if(byRoom.begin(), byRoom.end(), [&](const auto& entry) { return entry.first == *stay.room; });
    if (held == byRoom.end()) {
      byRoom.emplace_back(*stay.room, std::vector<CalendarStay>{});
      // Adding an entry can move the vector's storage, so the iterator is taken afresh instead of
      // being reused.
      held = byRoom.end() - 1;
    }
    held->second.push_back(stay);
  }
  for (std::size_t i = 0; i < calendar.rooms.size(); ++i) {
    const CalendarRoom& room = calendar.rooms[i];
    // Compares only with the room just before, so rooms of one type must arrive next to each
    // other; otherwise the type gets a second band.
    if (i == 0 || room.roomTypeName != calendar.rooms[i - 1].roomTypeName) {
      rows.push_back(ChartRow{.kind = ChartRow::Kind::band, .label = upperAscii(room.roomTypeName)});
    }
    ChartRow row{.kind = ChartRow::Kind::room, .label = room.number, .room = room};
    const auto held = std::find_if(byRoom.begin(), byRoom.end(), [&](const auto& entry) { return entry.first == room.id; });
    if (held != byRoom.end()) row.stays = held->second;
    rows.push_back(std::move(row));
  }
  if (!unassigned.empty()) {
    rows.push_back(ChartRow{.kind = ChartRow::Kind::band, .label = "No room yet"});
    for (const CalendarStay* stay : unassigned) {
      // The type's name is borrowed from the first room of the same type. The dash stays when the
      // calendar has no such room.
      std::string label = "-";
      for (const auto& room : calendar.rooms) {
        if (room.roomType == stay->roomType) {
          label = room.roomTypeName;
          break;
        }
      }
      rows.push_back(ChartRow{.kind = ChartRow::Kind::unassigned, .label = std::move(label), .stays = {*stay}});
    }
  }
  return rows;
}

// The booking form's route for a free cell, filled in with the night and the room. Bands,
// unassigned rows, out-of-order rooms and users without the booking right get nothing.
std::optional<std::string> chartBookingPath(const ChartRow& row, Date night, Date today, bool mayBook) {
  if (!mayBook || row.kind != ChartRow::Kind::room || !row.room || row.outOfOrder()) return std::nullopt;
  // Tonight can still be booked; only nights before today are refused.
  if (sys_days(night) < sys_days(today)) return std::nullopt;
  return "/verticals/hospitality/stays/new?arrival=" + formatIsoDate(night) + "&room=" + std::to_string(row.room->id);
}

// The last night is 13 days after the first, as both ends count: from the 1st to the 14th. The
// year printed is that of the last night, also when the period crosses New Year.
std::string chartPeriodText(Date start) {
  const Date last = chartShift(start, kChartNights - 1);
  return shortDay(start) + " - " + shortDay(last) + " " + std::to_string(int(last.year()));
}

// ---- the page ----

Date ReservationsChartScreen::firstNight() { return chartShift(hotelToday(), -1); }

// Must be set before the first build, since body uses start_ to choose which calendar to watch.
void ReservationsChartScreen::initState() { start_ = firstNight(); }

// Changing start_ inside setState triggers a rebuild, and body then watches the calendar for the
// new first night.
void ReservationsChartScreen::shift(int count) { setState([&] { start_ = chartShift(start_, count); }); }

// Names the provider without a date, so the request is not tied to the window on screen.
void ReservationsChartScreen::refresh() { ref().invalidate(reservationCalendarProvider); }

Node ReservationsChartScreen::body(BuildContext& context, bool mayBook, bool compact) {
  const auto& loaded = watch(reservationCalendarProvider(sys_days(start_)));
  // An error is shown only once loading has finished, so a retry falls through to the skeleton, or
  // to the chart if a value is still held. This check comes before the value check, so a finished
  // failure takes precedence over an older value.
  if (loaded.hasError() && !loaded.isLoading()) {
    return ErrorRetry{.key = "chart-error", .what = "the reservations chart", .failure = loaded.error(), .onRetry = [this] { refresh(); }};
  }
  if (!loaded.hasValue()) return ModuleSkeletonList{.key = "chart-loading", .count = 6};
  const ReservationCalendar& calendar = *loaded.valueOrNull();
  if (calendar.rooms.empty()) {
    return Center{.child = Text{.key = "chart-no-rooms", .text = "Add rooms in setup to see the chart.",
                                .style = {.color = moduleMutedColor(context.theme().isDark())}}};
  }
  const ModuleCardDecoration look = moduleCardDecoration(context.theme().isDark());
  // A tap comes long after this call, so the handler keeps the screen's own context rather than
  // the one passed to body.
  BuildContext* page = &this->context();
  // The rows are built once here and shared as a constant list by the grid's callbacks. A negative
  // day count is raised to 0, leaving the label column without nights.
  return Box{.color = look.color, .border = look.border, .radius = look.radius, .shadows = look.shadows, .clip = true,
             .child = ReservationsChart{.rows = std::make_shared<const std::vector<ChartRow>>(chartRows(calendar)),
                                .start = calendar.start,
                                .days = static_cast<int>(std::max<std::int64_t>(calendar.days, 0)),
                                .compact = compact,
                                .mayBook = mayBook,
                                .today = hotelToday(),
                                .open = [page](std::string path) { pushFromPage(*page, path); }}};
}

Node ReservationsChartScreen::build(BuildContext& context) {
  // One permission governs the New booking button, the floating button and taps on free nights;
  // opening an existing stay does not depend on it.
  const bool mayBook = watch(hasPermissionProvider("add_stay"));
  const bool compact = ResponsiveBreakpoints::isMobile(context);
  const Border outline{.color = context.theme().dividerColor, .width = 1};
  // The arrows move by 7 nights, half the 14-night period, so a week stays in view for comparison.
  // Today returns to the first night used at opening, which is yesterday.
  Nodes period{IconButton{.key = "chart-earlier", .icon = "chevron_left", .onPressed = [this] { shift(-7); }, .tooltip = "Earlier",
                          .outline = outline},
               Button{.key = "chart-today", .label = "Today", .variant = ButtonVariant::outlined,
                      .onPressed = [this] { setState([&] { start_ = firstNight(); }); }},
               IconButton{.key = "chart-later", .icon = "chevron_right", .onPressed = [this] { shift(7); }, .tooltip = "Later",
                          .outline = outline},
               Expanded{.child = Text{.key = "chart-period", .text = chartPeriodText(start_), .style = {.weight = 700}, .maxLines = 1}}};
  if (!compact) {
    // The keys are the stay statuses as stored, passed to the same colour function as the bars so
    // that the legend follows any colour change. The bars themselves are drawn slightly
    // see-through, and fainter still for guests who have left.
    static const std::pair<const char*, const char*> kLegend[] = {
        {"tentative", "Tentative"}, {"confirmed", "Confirmed"}, {"checked_in", "In house"}, {"checked_out", "Left"}};
    Nodes legend;
    for (const auto& [status, label] : kLegend) {
      legend.push_back(Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                           .children = {Box{.width = 10, .height = 10, .color = stayStatusColor(status), .radius = BorderRadius::all(5)},
                                        Text{.text = label, .style = {.size = 12}}}});
    }
    period.push_back(Row{.key = "chart-legend", .gap = 14, .mainAxisSize = MainAxisSize::min, .children = std::move(legend)});
  }
  // The chart is wrapped in Expanded so that it takes the height left under the period row.
  Node page = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {Row{.gap = 8, .children = std::move(period)}, Expanded{.child = body(context, mayBook, compact)}}};
  Nodes actions;
  Node floating;
  if (mayBook) {
    actions.push_back(Button{.key = "chart-new-booking", .label = "New booking", .icon = "add",
                             .onPressed = [this] { pushFromPage(this->context(), "/verticals/hospitality/stays/new"); }});
    floating = FloatingActionButton{.key = "chart-booking", .icon = "add", .label = "Booking",
                                    .onPressed = [this] { pushFromPage(this->context(), "/verticals/hospitality/stays/new"); }};
  }
  return ModulePageScaffold{.key = "reservations", .selectedIndex = 2, .navItems = hotelNavItems(), .title = "Reservations",
                            .subtitle = "Rooms by night. Tap a free night to book it, a stay to open it.",
                            .body = std::move(page), .actions = std::move(actions), .floatingButton = std::move(floating),
                            .onRefresh = [this] { refresh(); }};
}
