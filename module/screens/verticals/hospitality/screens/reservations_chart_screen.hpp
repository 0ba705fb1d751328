#pragma once
// The reservations chart at "/verticals/hospitality/reservations": a row per room (grouped under a band at
// each change of room type, and the stays with no room yet at the end) by a column per night over 14 nights
// from yesterday, every stay a bar from the middle of its arrival night to the middle of its departure day.
// A bar opens the stay; a free night of a room from today on opens a booking for that room and night.
//
// Columns and bars count calendar days: a night across a clock change is one column like any other.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "ui/consumer_view.hpp"

// The label column: 72 on a phone, else 120.
double chartLabelWidth(bool compact);
// The width of a night for the width beside the label column: shared out by `days`, then held between 52
// (44 on a phone) and 96.
double chartDayWidth(double available, bool compact, int days);

// Where a stay's bar lies in a lane of `days` nights from `start`, in pixels from the lane's left edge.
struct ChartBarSpan {
  double left = 0;
  double width = 0;
  bool operator==(const ChartBarSpan&) const = default;
};
// The middle of the date's column, held within the lane.
double chartDateX(Date date, Date start, int days, double dayWidth);
// None when the stay spans less than 4 pixels of the lane (wholly before or after it, or no night).
std::optional<ChartBarSpan> chartBarSpan(Date arrival, Date departure, Date start, int days, double dayWidth);

// A row of the chart, in the order shown.
struct ChartRow {
  enum class Kind { band, room, unassigned };
  Kind kind = Kind::room;
  std::string label = {};  // a band's title (upper case), a room's number, an unassigned stay's room type or "-"
  std::optional<CalendarRoom> room = std::nullopt;  // a room's row only
  std::vector<CalendarStay> stays = {};
  bool outOfOrder() const { return room && room->status == "out_of_order"; }
  bool operator==(const ChartRow&) const = default;
};
// The bands, rooms and unassigned stays of a calendar: a band before every room whose type name differs from
// the room before it; each room with its stays in calendar order; then, when any stay has no room and has
// not left, the band "No room yet" and a row for each such stay.
std::vector<ChartRow> chartRows(const ReservationCalendar& calendar);

// The booking path a tap on `night` of `row` opens, or none: only a room's row, not out of order, a night not
// before today, and with the right to book.
std::optional<std::string> chartBookingPath(const ChartRow& row, Date night, Date today, bool mayBook);

// "3 Mar - 16 Mar 2026": the first night to the fourteenth.
std::string chartPeriodText(Date start);

// The chart of a calendar's rows, its nights as wide as the width it gets allows; `open` pushes a path (a
// stay, a booking) over the page.
struct ReservationsChart {
  ui::Key key = {};
  std::shared_ptr<const std::vector<ChartRow>> rows = {};
  Date start = {};
  int days = 14;
  bool compact = false;
  bool mayBook = false;
  Date today = {};
  std::function<void(std::string)> open = {};
  ui::Node build(ui::BuildContext& context) const;
};

class ReservationsChartScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  // The first night shown when the chart opens, and after "Today": the day before today.
  static Date firstNight();

 private:
  ui::Node body(ui::BuildContext& context, bool mayBook, bool compact);
  void shift(int days);
  void refresh();

  Date start_ = {};
};
