#pragma once
// The event form at "/verticals/hospitality/events/new" and "/verticals/hospitality/events/:id/edit": who
// organises the event, its days and times, how many come and how the room is set up, the function room
// (chosen from a live check of the rooms for those days, times, numbers and layout), the delegate package
// and the notes for the function sheet. A new event starts as an enquiry, a hold or a confirmed booking and
// its page replaces the form; a change goes back where it came from and never sends the status.
//
// Save is refused while the chosen room is held, too small or not set up for the layout (its tile says
// which), while the end time is not after the start time, while a count does not read as a whole number,
// and — for a change — until the event has loaded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/hospitality/events.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct EventFormProps {
  std::optional<std::int64_t> eventId = std::nullopt;  // none: a new event; 0 or less: no such event
  bool operator==(const EventFormProps&) const = default;
};

// How the room takes the event: its seats in the layout, or why it cannot ("seats only 14").
std::string eventVenueFit(const VenueInfo& venue, const std::string& layout);
// The room tile's line for the layout: the fit, then its rates ("seats 120 · free · day MK 50K · half MK
// 30K"); and whether the room can be taken: seats in the layout, fits the numbers and is free.
std::string eventVenueSubtitle(const VenueInfo& venue, const std::string& layout);
bool eventVenueTakeable(const VenueInfo& venue, const std::string& layout);
// The first room of a check that can be taken; none when there is none.
std::optional<std::int64_t> eventFirstTakeable(const std::vector<VenueInfo>& rooms, const std::string& layout);

// A count as typed: a whole number of 0 or more; none when the text does not read as one.
std::optional<std::int64_t> eventCountOf(const std::string& text);

// What the form holds when it is saved; the texts as typed.
struct EventDraft {
  std::string title, contact, phone, email, organisation, expected, guaranteed, requirements, notes;
  std::optional<std::int64_t> customer = std::nullopt;
  std::optional<std::int64_t> room = std::nullopt;
  std::string layout = "theatre";
  Date start = {};
  Date end = {};
  ClockTime startTime = {9, 0};
  ClockTime endTime = {16, 30};
  std::optional<std::int64_t> package = std::nullopt;
  std::string stage = "enquiry";
  bool editing = false;
  // The chosen room as the last check answered it (none: not in the answer).
  std::optional<VenueInfo> checkedRoom = std::nullopt;
};

// The body of a draft, or the message that refuses it (the first rule that fails).
struct EventFormBody {
  nlohmann::json body = nullptr;
  std::string error = {};
};
EventFormBody eventFormBody(const EventDraft& draft);

class EventFormScreen final : public ui::ConsumerStatefulViewOf<EventFormProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _load();
  async::Task<void> _rooms();
  async::Task<void> _pickDates();
  async::Task<void> _pickTime(bool start);
  async::Task<void> _save();

 private:
  bool editing() const { return props().eventId.has_value(); }
  EventDraft draft() const;
  ui::Node whoSection();
  ui::Node whenSection(ui::BuildContext& context);
  ui::Node roomSection(ui::BuildContext& context);
  ui::Node sellSection(ui::BuildContext& context);
  ui::Node notesSection();

  std::optional<EventInfo> event_;
  ui::TextController title_, contact_, phone_, email_, organisation_, expected_{"20"}, guaranteed_, requirements_, notes_;
  Date start_ = {};
  Date end_ = {};
  ClockTime startTime_ = {9, 0};
  ClockTime endTime_ = {16, 30};
  std::string layout_ = "theatre";
  std::string stage_ = "enquiry";
  std::vector<VenueInfo> rooms_;
  std::vector<EventPackageInfo> packages_;
  std::optional<std::int64_t> room_;
  std::optional<std::int64_t> package_;
  std::optional<std::int64_t> customer_;
  bool loading_ = true;
  bool saving_ = false;
  std::optional<std::string> error_;
  async::Debouncer countCheck_{std::chrono::milliseconds(400)};
  int checks_ = 0;  // the number of the latest room check: an older one's answer is dropped
  WriteKey saveKey_{"event-save"};
};
