#pragma once
// The events page at "/verticals/hospitality/events": the function rooms against the days of one week
// (Monday to Sunday), and the lists of events ahead, of enquiries and holds, and of past events, chosen by
// the chips under the header or by the route's `view` ("week", "upcoming", "enquiries", "past"; any other
// key shows the week). A chip or row opens the event; "New event" needs the "add_event" right. The page
// only reads, through the event providers.

#include <cstdint>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "data/models/hospitality/events.hpp"
#include "ui/consumer_view.hpp"

struct EventsScreenProps {
  std::string view = "week";
};

// The view key shown for a requested one: one of the four, else "week".
std::string eventsViewOf(const std::string& requested);

// The calendar events with a chip in the venue's cell of `day`, in the calendar's order: those of the venue
// that neither start after the day nor end before it.
std::vector<CalendarEvent> eventsOnDay(const EventCalendar& calendar, std::int64_t venueId, Date day);

// A day column's width: (available − twice the side margin − the venue column) ÷ 7, kept within 118–240.
double eventsDayColumnWidth(double availableWidth, double sideMargin);

// An event of the lists: the status stripe, the date block, the title and pill, the facts and what is owed.
struct EventRow {
  ui::Key key = {};
  EventInfo event = {};
  std::function<void()> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};
// The row's second line: organiser · venue · times · attendees and layout (· days)(· held to …).
std::string eventRowFacts(const EventInfo& event);

class EventsScreen final : public ui::ConsumerStatefulViewOf<EventsScreenProps> {
 public:
  // The Monday of the date's week, counted in calendar days.
  static Date _monday(Date date);

  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  const std::string& view() const { return _view; }
  Date weekStart() const { return _weekStart; }

 protected:
  void didUpdateProps(const EventsScreenProps& old) override;

 private:
  void open(const std::string& route);

  std::string _view = "week";
  Date _weekStart = {};
};
