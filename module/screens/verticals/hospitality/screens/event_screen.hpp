#pragma once
// One event at "/verticals/hospitality/events/:id", from the first enquiry to the final bill: the function
// sheet (when, where, for how many, for whom, the catering by day and time, the set-up), the quote that
// becomes the bill when the event is completed, the account, and the actions of each stage — hold the
// room, confirm, start, complete, a deposit or payment, a refund of money held, cancel, the bill to the
// organiser's customer account, the details and the items. The event is always the provider's: each action
// that succeeds reloads it.
//
// Every money or status action goes under the key of its confirmed entry (the same entry after an unknown
// outcome goes under the same key), and a button ignores a second press while its action runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/hospitality/events.hpp"
#include "ui/consumer_view.hpp"

struct EventScreenProps {
  std::int64_t id = 0;
};

// What the page offers an event on `today`: the "More" entries and the action bar's buttons, by their
// labels and in their order, and whether the items can be changed.
struct EventOffer {
  std::vector<std::string> menu;
  std::vector<std::string> bar;
  bool itemsEditable = false;
};
EventOffer eventOffer(const EventInfo& event, Date today);

// The amount a payment starts from: the balance of a completed event, else half of what is due rounded
// to a whole number, halves away from zero.
double eventSuggestedPayment(const EventInfo& event);

// A row of the catering card: the first column (the day when the event has more than one, and the time or
// "any time") and what is served ("80 x Lunch buffet").
struct EventCateringRow {
  std::string when;
  std::string what;
  bool operator==(const EventCateringRow&) const = default;
};
// The catering items by serving day (the start date for an item without one), then by time, those without a
// time last on their day; times on the 24- or 12-hour clock.
std::vector<EventCateringRow> eventCateringRows(const EventInfo& event, bool use24Hour = true);

// The "When" and "Numbers" facts of the function sheet; times on the 24- or 12-hour clock.
std::string eventWhenText(const EventInfo& event, bool use24Hour = true);
std::string eventNumbersText(const EventInfo& event);

class EventScreen final : public ui::ConsumerStatefulViewOf<EventScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _payment(EventInfo event);
  async::Task<void> _refund(EventInfo event);
  async::Task<void> _cancel(EventInfo event);
  async::Task<void> _complete(EventInfo event);
  async::Task<void> _toAccount(EventInfo event);
  async::Task<void> _status(EventInfo event, std::string status, std::string done);
  async::Task<void> _editItem(EventInfo event, std::optional<EventItemInfo> item);
  async::Task<void> _removeItem(EventInfo event, EventItemInfo item);

 private:
  void onMenu(const EventInfo& event, const std::string& value);
  ui::Node actionBar(ui::BuildContext& context, const EventInfo& event, const EventOffer& offer);
  // Runs `flow` unless the action `name` already runs: a second press while it runs does nothing.
  void once(const std::string& name, std::function<async::Task<void>()> start);
  bool busy(const std::string& name) const { return busy_.count(name) > 0; }

  std::set<std::string> busy_;
};
