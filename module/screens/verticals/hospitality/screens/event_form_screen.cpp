/*
 * Runs the form that creates a function-room event or changes an existing one. _load fetches the
 * packages, the event when one is being changed, and then the rooms through _rooms; pickers,
 * layout chips and the attendee count run _rooms again, because a room's fit depends on dates,
 * times, layout and head count. The section builders draw from member state, and handlers write to
 * it inside setState. On saving, draft copies that state into a plain EventDraft, eventFormBody
 * turns it into JSON or a refusal, and _save sends it under a write key. Work that resumes after a
 * wait checks that the screen is still alive before touching its members.
 */
#include "screens/shared/escape_cancels.hpp"
#include "screens/verticals/hospitality/screens/event_form_screen.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "async/log.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/event_providers.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/route_params.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/time_of_day.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// The event id in the request decides the mode: with one the form changes that event, without one
// it makes a new event. An id of zero or less is still passed on and refused in _load, so it ends
// as an error on the page instead of an empty new form.
const ScreenRegistration<EventFormScreen> kEventFormScreen{
    ScreenModule::hotel, [](const ScreenRequest& request) { return view<EventFormScreen>(EventFormProps{.eventId = request.id("eventId")}); }};

// One choice of the stage picker: value goes to the server as the status, label names the segment,
// and explanation is the line shown beneath while that stage is selected. The pointers refer to
// string literals, so nothing has to own them.
struct EventStage {
  const char* value;
  const char* label;
  const char* explanation;
};

const std::vector<EventStage> kEventStages{
    {"enquiry", "Enquiry", "Nothing is held: the room stays free for others."},
    {"provisional", "Hold", "The room is held for a week (or until the event) unless confirmed."},
    {"confirmed", "Confirmed", "The room is booked. A deposit usually comes next."}};

std::string eventFormFailureText(const std::exception_ptr& failure) { return failureText(failure); }

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes beyond ASCII.
std::string eventFormLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Gives an explicit JSON null for a missing id, so the key is still present in the body and a
// change can say that the customer or package is now none.
json eventFormIdOrNull(const std::optional<std::int64_t>& id) { return id ? json(*id) : json(nullptr); }

// Minutes since midnight, which makes two clock times comparable as whole numbers: 09:30 becomes
// 570 and 17:00 becomes 1020.
int eventFormMinutes(ClockTime time) { return time.hour * 60 + time.minute; }

}  // namespace

// Words for how a room suits the event, with the most basic obstacle first: no seats in this
// layout, then too few seats, then held by someone else. A room of 40 seats that does not fit
// reads "seats only 40" even when it is also held; one that fits and is free reads "seats 40" and
// "free".
std::string eventVenueFit(const VenueInfo& venue, const std::string& layout) {
  const std::int64_t seats = venue.capacity(layout);
  if (seats <= 0) return "not set up " + eventFormLower(hotelLabelOf(eventLayoutLabels(), layout)) + " style";
  if (!venue.fits) return "seats only " + std::to_string(seats);
  if (venue.free) return "seats " + std::to_string(seats) + " \u00b7 free";
  return "held for " + venue.heldBy.value_or(std::string());
}

// Puts the fit first and then the rates. A rate of zero or less is left out, so a room without a
// half-day price shows no "half 0".
std::string eventVenueSubtitle(const VenueInfo& venue, const std::string& layout) {
  std::vector<std::string> parts{eventVenueFit(venue, layout)};
  if (venue.fullDayRate > 0) parts.push_back("day " + PriceFormatter::formatCompact(venue.fullDayRate));
  if (venue.halfDayRate > 0) parts.push_back("half " + PriceFormatter::formatCompact(venue.halfDayRate));
  return joinNonEmpty(parts);
}

// Must agree with eventVenueFit: true exactly where that function says "free". The tiles, the
// automatic choice and the check on saving rely on this one rule, so a change to it reaches them
// together.
bool eventVenueTakeable(const VenueInfo& venue, const std::string& layout) {
  return venue.capacity(layout) > 0 && venue.fits && venue.free;
}

// Takes the first match in the order of the list, without comparing size or price. A room without
// an id is passed over since it could not be booked; with no match the result is none and the user
// must choose.
std::optional<std::int64_t> eventFirstTakeable(const std::vector<VenueInfo>& rooms, const std::string& layout) {
  for (const auto& room : rooms) {
    if (room.id && eventVenueTakeable(room, layout)) return room.id;
  }
  return std::nullopt;
}

// Accepts whole numbers from 0 to 1e9 and gives none for the rest: 12.5 fails the floor
// comparison, and -3 the sign check. The upper bound is tested before the cast because converting
// a double too large for the integer type is undefined.
std::optional<std::int64_t> eventCountOf(const std::string& text) {
  const std::optional<double> value = readTypedNumber(text);
  if (!value || *value < 0 || std::floor(*value) != *value || *value > 1e9) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// Checks run in a fixed order and the first failure is returned as the error, so the user sees one
// message at a time. The result carries either an error or a body, and _save looks at the error
// before using the body.
EventFormBody eventFormBody(const EventDraft& d) {
  if (trimText(d.title).empty() || trimText(d.contact).empty()) return {.error = "Give the event a name and a contact."};
  // After this check d.room can be dereferenced for the "venue" value below.
  if (!d.room) return {.error = "Choose the room."};
  // A room the last check shows held, too small or without seats in the layout is not booked over.
  if (d.checkedRoom && !eventVenueTakeable(*d.checkedRoom, d.layout)) {
    return {.error = d.checkedRoom->name + " cannot take this event: " + eventVenueFit(*d.checkedRoom, d.layout) +
                     ". Choose another room or change the details."};
  }
  // The clock times are compared without the dates, so the end must be later in the day than the
  // start even when the event covers several days. Equal times are refused too: 09:00 to 09:00
  // gives 540 <= 540.
  if (eventFormMinutes(d.endTime) <= eventFormMinutes(d.startTime)) return {.error = "The event must end after it starts."};
  // Counts that do not read as whole numbers are refused rather than saved as 0; an empty guarantee is none.
  const std::optional<std::int64_t> expected = eventCountOf(d.expected);
  if (!expected) return {.error = "Type the expected number of attendees as a whole number."};
  // Blank text is caught before eventCountOf, so an empty guarantee becomes 0 while unreadable
  // text still gives none and is refused on the next line.
  std::optional<std::int64_t> guaranteed = trimText(d.guaranteed).empty() ? std::optional<std::int64_t>(0) : eventCountOf(d.guaranteed);
  if (!guaranteed) return {.error = "Type the guaranteed number of attendees as a whole number."};
  // Texts are trimmed here and not in the fields. This body is also what the write key is asked
  // about, so a stray space at the end of a name does not turn a repeated save into a different
  // one.
  json body{{"title", trimText(d.title)},
            {"contact_name", trimText(d.contact)},
            {"contact_phone", trimText(d.phone)},
            {"contact_email", trimText(d.email)},
            {"company_name", trimText(d.organisation)},
            {"customer_id", eventFormIdOrNull(d.customer)},
            {"venue", *d.room},
            {"layout", d.layout},
            {"start_date", formatIsoDate(d.start)},
            {"end_date", formatIsoDate(d.end)},
            {"start_time", hhmm(d.startTime)},
            {"end_time", hhmm(d.endTime)},
            {"expected_attendees", *expected},
            {"guaranteed_attendees", *guaranteed},
            {"package", eventFormIdOrNull(d.package)},
            {"requirements", trimText(d.requirements)},
            {"notes", trimText(d.notes)}};
  // The stage goes out with a new event only. A change leaves the status out, in step with
  // sellSection, which hides the stage picker when editing.
  if (!d.editing) body["status"] = d.stage;
  return {.body = std::move(body)};
}

// The opening values are a one-day event a week ahead: opened on 1 June, the form proposes 8 June
// for both ends. They are set before _load starts because its room check uses the dates; for a
// change, _load then overwrites them with the event's own.
void EventFormScreen::initState() {
  start_ = daysAfter(hotelToday(), 7);
  end_ = start_;
  spawnFor(*this, _load());
}

// Copies the form as it stands, so the body can be built without the screen. checkedRoom is the
// chosen room as the latest check described it; if that check did not list the room, it stays
// empty and eventFormBody skips the fit test.
EventDraft EventFormScreen::draft() const {
  std::optional<VenueInfo> checked;
  for (const auto& room : rooms_) {
    // room_ is tested first because two empty optionals compare equal: without it, a listed room
    // that has no id would match when nothing is chosen.
    if (room_ && room.id == room_) checked = room;
  }
  return EventDraft{.title = title_.text(), .contact = contact_.text(), .phone = phone_.text(), .email = email_.text(),
                    .organisation = organisation_.text(), .expected = expected_.text(), .guaranteed = guaranteed_.text(),
                    .requirements = requirements_.text(), .notes = notes_.text(), .customer = customer_, .room = room_,
                    .layout = layout_, .start = start_, .end = end_, .startTime = startTime_, .endTime = endTime_,
                    .package = package_, .stage = stage_, .editing = editing(), .checkedRoom = std::move(checked)};
}

// Loads in sequence: packages, then the event, then the rooms, since the room check needs the
// event's dates, times, layout and count. If an earlier step fails, the error is shown and the
// room check is skipped. loading_ is cleared last on both paths, so the sections appear once the
// room check has ended.
async::Task<void> EventFormScreen::_load() {
  const auto alive = lifetime();
  auto repo = read(hospitalityRepositoryProvider);
  const std::optional<std::int64_t> id = props().eventId;
  std::exception_ptr failure;
  try {
    std::vector<EventPackageInfo> packages = co_await repo->eventPackages();
    if (!alive) co_return;
    packages_ = std::move(packages);
    // Thrown inside the try so that an impossible id takes the same path as a failed request:
    // event_ stays empty, and build keeps the save button disabled.
    if (id && *id <= 0) throw std::runtime_error("This event was not found.");
    if (id) {
      EventInfo event = co_await repo->event(*id);
      if (!alive) co_return;
      title_.setText(event.title);
      contact_.setText(event.contactName);
      phone_.setText(event.contactPhone);
      email_.setText(event.contactEmail);
      organisation_.setText(event.companyName);
      expected_.setText(std::to_string(event.expectedAttendees));
      // A guarantee of 0 is shown as an empty field, and eventFormBody reads an empty field as 0,
      // so an untouched value survives a change.
      guaranteed_.setText(event.guaranteedAttendees > 0 ? std::to_string(event.guaranteedAttendees) : std::string());
      requirements_.setText(event.requirements);
      notes_.setText(event.notes);
      start_ = event.startDate;
      end_ = event.endDate;
      startTime_ = event.startTime;
      endTime_ = event.endTime;
      layout_ = event.layout.empty() ? "theatre" : event.layout;
      stage_ = event.status;
      // A venue of zero or less counts as no room chosen, which lets the room check that follows
      // pick the first takeable one.
      room_ = event.venue > 0 ? std::optional(event.venue) : std::nullopt;
      package_ = event.package;
      customer_ = event.customerId;
      // Kept last, because the move empties the local copy that the lines above read from. A
      // filled event_ also tells build that the fields hold the event's own values and may be
      // saved.
      event_ = std::move(event);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    setState([&] { error_ = eventFormFailureText(failure); });
  } else {
    co_await _rooms();
    if (!alive) co_return;
  }
  setState([&] { loading_ = false; });
}

// Asks which rooms suit the current dates, times, layout and count, and stores the answer for
// roomSection and draft. Callers must update the members before starting it, as it reads them at
// the start. Checks may overlap: if check 1 is still waiting when check 2 starts, checks_ is 2,
// and the answer to check 1 is dropped because its own number is 1.
async::Task<void> EventFormScreen::_rooms() {
  const auto alive = lifetime();
  const int mine = ++checks_;
  auto repo = read(hospitalityRepositoryProvider);
  // The count may be half typed when this runs. Text that does not read as a count becomes 0 here,
  // and 0 is sent as 1, so the check still asks for at least one seat.
  const std::int64_t attendees = eventCountOf(expected_.text()).value_or(0);
  const std::string layout = layout_;
  const std::optional<std::int64_t> eventId = event_ ? std::optional(event_->id) : std::nullopt;
  std::exception_ptr failure;
  std::vector<VenueInfo> rooms;
  try {
    rooms = co_await repo->venuesFor(start_, end_, hhmm(startTime_), hhmm(endTime_), layout, attendees > 0 ? attendees : 1, eventId);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the latest check's answer counts: an earlier one arriving late is dropped.
  if (!alive || mine != checks_) co_return;
  // A failed check keeps the rooms already listed and only changes the message. A successful one
  // leaves error_ alone, which is why a refusal shown by _save is still there after the check that
  // follows it.
  if (failure) {
    setState([&] { error_ = eventFormFailureText(failure); });
    co_return;
  }
  setState([&] {
    rooms_ = std::move(rooms);
    // Fills in a room only when none is chosen. A chosen room that stopped being takeable is not
    // swapped silently: its tile turns red and eventFormBody refuses the save until the user
    // decides.
    if (!room_) room_ = eventFirstTakeable(rooms_, layout_);
  });
}

// Closing the picker without a choice leaves the dates as they were and runs no room check. The
// days on offer run from the hotel's today to 730 days later.
async::Task<void> EventFormScreen::_pickDates() {
  const auto alive = lifetime();
  const Date today = hotelToday();
  DatePickerOptions options{.initial = start_, .first = today, .last = daysAfter(today, 730), .title = "The event's days",
                            .initialRange = DateRange{start_, end_}, .confirmText = "Done"};
  std::optional<DateRange> range = co_await showDateRangePicker(context(), std::move(options));
  if (!alive || !range) co_return;
  setState([&] {
    // Puts the two ends in order whichever way the range comes back: 12 to 10 June is stored as 10
    // to 12 June, so start_ never falls after end_ here.
    start_ = std::min(std::chrono::sys_days(range->start), std::chrono::sys_days(range->end));
    end_ = std::max(std::chrono::sys_days(range->start), std::chrono::sys_days(range->end));
  });
  co_await _rooms();
}

// One routine for both buttons: start says which of the two times is read and replaced. It does
// not compare them, so the user may move one past the other while adjusting both; eventFormBody
// tests the order on saving.
async::Task<void> EventFormScreen::_pickTime(bool start) {
  const auto alive = lifetime();
  const ClockTime current = start ? startTime_ : endTime_;
  TimePickerOptions options{.initial = {.hour = current.hour, .minute = current.minute}};
  std::optional<TimeOfDay> picked = co_await showTimePicker(context(), std::move(options));
  if (!alive || !picked) co_return;
  setState([&] { (start ? startTime_ : endTime_) = ClockTime{.hour = picked->hour, .minute = picked->minute}; });
  co_await _rooms();
}

// Validates, obtains a write key, sends, refreshes the event lists, and then settles the key and
// updates the page. A refusal by eventFormBody returns before the key or the server is involved.
async::Task<void> EventFormScreen::_save() {
  const auto alive = lifetime();
  EventFormBody made = eventFormBody(draft());
  if (!made.error.empty()) {
    setState([&] { error_ = made.error; });
    co_return;
  }
  const bool edit = editing();
  const WriteKey::Attempt attempt = saveKey_.attempt(made.body);
  // Set when an earlier save may have been recorded but its answer was lost, and the entries now
  // differ. A new event stops here, because sending different details could create a second event.
  if (attempt.readBackFirst) {
    if (edit) {
      // A change sets the event's fields whatever became of the last attempt: sending it anew cannot
      // record anything twice.
      saveKey_.settle(WriteOutcome::notRecorded);
    } else {
      setState([&] {
        error_ = "The last save may have created this event already. Save the same details again to find out, or look for "
                 "it on the events page.";
      });
      co_return;
    }
  }
  // After the settle above, the first attempt no longer applies, so a change asks for its key
  // again. In the other case that reaches this line, the key already obtained is used.
  const std::string key = attempt.readBackFirst ? saveKey_.attempt(made.body).key : attempt.key;
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  auto repo = read(hospitalityRepositoryProvider);
  // Taken before the wait, because the refresh below runs even when the user has left the page by
  // the time the answer arrives, and the screen may not be used then.
  state::Container& providers = container();
  const std::optional<std::int64_t> id = props().eventId;
  std::exception_ptr failure;
  std::optional<EventInfo> saved;
  try {
    if (edit) {
      saved = co_await repo->updateEvent(*id, made.body, key);
    } else {
      saved = co_await repo->createEvent(made.body, key);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
  // Made, perhaps made, or refused as the event moved on: the events show what the server holds.
  if (saved) {
    // The refresh comes before the alive check on purpose: other pages show these events too, and
    // they need the new state whether or not this form is still open.
    refreshEvents(providers, saved->id);
  } else if (failureLeavesPageStale(failure)) {
    refreshEvents(providers, id);
  }
  if (!alive) co_return;
  // Records how the attempt ended, which decides how the next save is treated. It follows the
  // alive check because saveKey_ belongs to the screen.
  saveKey_.settle(outcome);
  if (failure) {
    // saving_ is cleared on failure so the user can correct the entries and try again. After a
    // success it stays set, which keeps the form held while the page goes away.
    setState([&] {
      saving_ = false;
      error_ = writeFailureText(failure);
    });
    // Refused as the rooms moved on (the room taken meanwhile): the rooms are checked again, over the server's
    // words and what was entered, so the room taken is not booked over.
    if (refusedAsConflict(failure)) co_await _rooms();
    co_return;
  }
  // A change closes the form, with the event's page as the alternative route. A new event replaces
  // the form with its own page, so going back does not land on a filled form that was already
  // saved.
  if (edit) {
    closePageOr(context(), hotelEventRoute(saved->id));
  } else if (auto* router = routerOf(context())) {
    router->replace(hotelEventRoute(saved->id));
  }
}

// Builds the organiser's details. Unlinking a customer drops only the link: the name, phone, email
// and organisation stay in their fields as ordinary text.
Node EventFormScreen::whoSection() {
  return TavrinSectionCard{.key = "event-form-who", .child = Column{
          .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
          .children = {
              TextField{.key = "event-form-title", .controller = &title_, .label = "Event name *", .hint = "e.g. Annual general meeting"},
              Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Expanded{.child = TextField{.key = "event-form-organisation", .controller = &organisation_,
                                                           .label = "Organisation"}},
                               Expanded{.child = CustomerNameField{
                                            .key = "event-form-contact", .controller = &contact_, .label = "Contact *",
                                            .linked = customer_.has_value(),
                                            .onPicked =
                                                [this](const PickedCustomer& picked) {
                                                  // Copies over just the details the picked customer
                                                  // has. A customer without an email leaves a typed
                                                  // email in place instead of blanking it.
                                                  setState([&] {
                                                    customer_ = picked.customerId;
                                                    if (!picked.companyName.empty()) organisation_.setText(picked.companyName);
                                                    if (!picked.phone.empty()) phone_.setText(picked.phone);
                                                    if (!picked.email.empty()) email_.setText(picked.email);
                                                  });
                                                },
                                            .onUnlink = [this] { setState([&] { customer_.reset(); }); }, .withDetails = true,
                                            .lookupTitle = "Who is organising it?"}}}},
              Row{.gap = 12,
                  .children = {Expanded{.child = TextField{.key = "event-form-phone", .controller = &phone_, .label = "Phone"}},
                               Expanded{.child = TextField{.key = "event-form-email", .controller = &email_, .label = "Email"}}}}}},
                           .title = "The event", .subtitle = "A registered organiser? Start typing the contact's name.",
                           .look = CardLook::module};
}

// Builds the dates, times, counts and layout, the inputs of the room check. The guaranteed count
// is the exception: it is not part of that check, so typing in it merely redraws the field and its
// error.
Node EventFormScreen::whenSection(BuildContext& context) {
  const bool use24 = context.metrics().use24HourClock;
  const std::string days = start_ == end_ ? dayLabel(start_) : dayLabel(start_) + " - " + dayLabel(end_);
  // Once the event is in progress its days can no longer be moved, while the times, counts and
  // layout stay open to change.
  const bool inProgress = event_ && event_->status == "in_progress";
  Nodes layouts;
  for (const auto& layout : eventLayoutLabels()) {
    // A copy of its own for each chip, since the handler runs long after this loop has ended.
    const std::string value = layout.value;
    layouts.push_back(Chip{.key = Key("event-form-layout-" + value), .label = layout.label, .selected = layout_ == value,
                           .onPressed = [this, value] {
                             // The layout is stored before the check starts, because _rooms reads
                             // layout_ and not the value of the chip.
                             setState([&] { layout_ = value; });
                             spawnFor(*this, _rooms());
                           }});
  }
  const std::string expectedText = trimText(expected_.text());
  const std::string guaranteedText = trimText(guaranteed_.text());
  return TavrinSectionCard{.key = "event-form-when", .child = Column{
          .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
          .children = {
              Wrap{.spacing = 8, .runSpacing = 8,
                   .children = {Button{.key = "event-form-days", .label = days, .icon = "calendar_today", .variant = ButtonVariant::outlined,
                                       .onPressed = inProgress ? std::function<void()>() : std::function<void()>([this] { spawnFor(*this, _pickDates()); }),
                                       .enabled = !inProgress},
                                Button{.key = "event-form-from",
                                       .label = "From " + formatTimeOfDay({.hour = startTime_.hour, .minute = startTime_.minute}, use24),
                                       .variant = ButtonVariant::outlined, .onPressed = [this] { spawnFor(*this, _pickTime(true)); }},
                                Button{.key = "event-form-to",
                                       .label = "To " + formatTimeOfDay({.hour = endTime_.hour, .minute = endTime_.minute}, use24),
                                       .variant = ButtonVariant::outlined, .onPressed = [this] { spawnFor(*this, _pickTime(false)); }}}},
              Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Expanded{.child = TextField{.key = "event-form-expected", .controller = &expected_, .label = "Expected",
                                                           .error = !eventCountOf(expectedText) ? "A whole number" : std::string(),
                                                           .onChanged = [this](const std::string&) {
                                                             // Redraws at once so the "A whole number" error
                                                             // follows the typing, while the request to the
                                                             // server waits for a pause.
                                                             setState();
                                                             // The rooms' fit follows the count once typing pauses.
                                                             countCheck_.call([this] { spawnFor(*this, _rooms()); });
                                                           },
                                                           .onSubmitted = [this](const std::string&) {
                                                             // Cancels the check still waiting from the last
                                                             // keystroke, so pressing Enter sends one request at
                                                             // once and not a second one shortly after.
                                                             countCheck_.cancel();
                                                             spawnFor(*this, _rooms());
                                                           }}},
                               Expanded{.child = TextField{.key = "event-form-guaranteed", .controller = &guaranteed_, .label = "Guaranteed",
                                                           .helper = "Billed at least",
                                                           .error = !guaranteedText.empty() && !eventCountOf(guaranteedText)
                                                                        ? "A whole number"
                                                                        : std::string(),
                                                           .onChanged = [this](const std::string&) { setState(); }}}}},
              Text{.text = "Set up as", .style = {.size = 12, .weight = 600}},
              Wrap{.key = "event-form-layouts", .spacing = 8, .runSpacing = 8, .children = std::move(layouts)}}},
                           .title = "When and how many", .look = CardLook::module};
}

// Draws one tile for each room that has an id, from the latest check. The fit is worked out again
// with the current layout_, so the words change as soon as a layout chip is pressed, before the
// new answer arrives.
Node EventFormScreen::roomSection(BuildContext& context) {
  Nodes tiles;
  if (rooms_.empty()) {
    tiles.push_back(Text{.key = "event-form-no-rooms", .text = "No function rooms yet. Add them in Hotel setup.",
                         .style = {.color = moduleMutedColor(context.theme().isDark())}});
  }
  for (const auto& room : rooms_) {
    if (!room.id) continue;
    const std::int64_t id = *room.id;
    const bool chosen = room_ == id;
    const bool takeable = eventVenueTakeable(room, layout_);
    // The chosen room stays enabled even when it cannot take the event, so the user still sees
    // what is selected; its red line gives the reason. Other rooms that are not takeable cannot be
    // tapped.
    const bool enabled = takeable || chosen;
    std::function<void()> choose;
    if (enabled) choose = [this, id] { setState([&] { room_ = id; }); };
    const Color lineColor = takeable ? moduleMutedColor(context.theme().isDark()) : tones::kRed;
    // tap-only: the tile widens the radio's tap; the radio in it takes Tab and Enter.
    tiles.push_back(GestureDetector{
        .key = Key("event-form-room-" + std::to_string(id)), .onTap = choose, .enabled = enabled,
        .child = Box{.padding = EdgeInsets::symmetric(4, 6),
                     .child = Row{.gap = 10,
                                  .children = {Radio{.key = Key("event-form-room-radio-" + std::to_string(id)), .selected = chosen,
                                                     .onSelected = choose, .enabled = enabled},
                                               Expanded{.child = Column{
                                                            .gap = 2,
                                                            .children = {Text{.text = room.name, .style = {.weight = 600}},
                                                                         Text{.key = Key("event-form-room-line-" + std::to_string(id)),
                                                                              .text = eventVenueSubtitle(room, layout_),
                                                                              .style = {.size = 12, .color = lineColor}}}}}}}}});
  }
  return TavrinSectionCard{.key = "event-form-room",
                           .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(tiles)},
                           .title = "Room",
                           .trailing = IconButton{.key = "event-form-check", .icon = "refresh", .onPressed = [this] { spawnFor(*this, _rooms()); },
                             .tooltip = "Check again"},
                           .look = CardLook::module};
}

// Offers the packages and, for a new event, the stage. The dropdown works with text while package_
// is a number, so an id of 12 is shown to it as "12" and read back through wholeNumber; the option
// without a value stands for hiring the room alone.
Node EventFormScreen::sellSection(BuildContext& context) {
  std::vector<DropdownOption> options{DropdownOption{.value = std::nullopt, .label = "No package - hire the room"}};
  // Points into packages_ and is used only within this build, so a later reload of the list cannot
  // leave it dangling.
  const EventPackageInfo* chosen = nullptr;
  bool listed = false;
  for (const auto& package : packages_) {
    if (!package.id) continue;
    options.push_back(DropdownOption{.value = std::to_string(*package.id),
                                     .label = package.name + " \u00b7 " + PriceFormatter::format(package.pricePerPerson) + " a person"});
    if (package_ == package.id) {
      chosen = &package;
      listed = true;
    }
  }
  // A stored package that is not among those fetched stays chosen and is sent back unchanged.
  if (package_ && !listed) options.push_back(DropdownOption{.value = std::to_string(*package_), .label = "Package " + std::to_string(*package_)});
  Nodes children{Dropdown{.key = "event-form-package", .value = package_ ? std::optional(std::to_string(*package_)) : std::nullopt,
                          .options = std::move(options),
                          .onChanged = [this](const std::optional<std::string>& value) {
                            setState([&] { package_ = value ? route_params::wholeNumber(*value) : std::nullopt; });
                          },
                          .label = "Delegate package"}};
  if (chosen && !chosen->includes.empty()) {
    children.push_back(Text{.key = "event-form-includes", .text = "Includes " + chosen->includes,
                            .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}});
  }
  if (!editing()) {
    std::vector<Segment> segments;
    std::string explanation;
    for (const auto& stage : kEventStages) {
      segments.push_back(Segment{.value = stage.value, .label = stage.label});
      // The explanation is looked up on each build, so it follows the selection without state of
      // its own.
      if (stage_ == stage.value) explanation = stage.explanation;
    }
    children.push_back(Text{.text = "Stage", .style = {.size = 12, .weight = 600}});
    children.push_back(SegmentedButtons{.key = "event-form-stage", .segments = std::move(segments), .selected = stage_,
                                        .onChanged = [this](const std::string& value) { setState([&] { stage_ = value; }); }});
    children.push_back(Text{.key = "event-form-stage-note", .text = explanation,
                            .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}});
  }
  return TavrinSectionCard{.key = "event-form-sell",
                           .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(children)},
                           .title = "How it is sold", .look = CardLook::module};
}

// The two free texts go to the server under separate keys, requirements and notes, and neither has
// to be filled in.
Node EventFormScreen::notesSection() {
  return TavrinSectionCard{.key = "event-form-notes",
                           .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {TextField{.key = "event-form-requirements", .controller = &requirements_, .label = "Requirements",
                                             .hint = "Projector, flip charts, 4 vegetarian meals, signage...", .multiline = true,
                                             .minLines = 2, .maxLines = 5},
                                   TextField{.key = "event-form-staff-notes", .controller = &notes_, .label = "Notes for staff",
                                             .multiline = true, .minLines = 1, .maxLines = 3}}},
                           .title = "For the function sheet", .look = CardLook::module};
}

Node EventFormScreen::build(BuildContext& context) {
  const bool edit = editing();
  std::string title = "New event";
  if (edit) title = "Change " + (event_ ? event_->number : std::string("event"));
  Node appBar = AppBar{.key = "event-form-app-bar", .title = title};
  // A change waits for its event: saving over an event that did not load would write the opening values.
  const bool ready = !loading_ && !saving_ && (!edit || event_.has_value());
  Node bar = Box{.key = "event-form-bar", .padding = EdgeInsets::symmetric(16, 12), .color = context.theme().colors.surface,
                 .child = Row{.children = {Spacer{},
                                           Button{.key = "event-form-save", .label = edit ? "Save changes" : "Save event", .icon = "check",
                                                  .onPressed = ready ? std::function<void()>([this] { spawnFor(*this, _save()); })
                                                                     : std::function<void()>(),
                                                  .enabled = ready, .loading = saving_}}}};
  // The sections are withheld while loading, because _load writes into the same text controllers
  // and would overwrite whatever had been typed. The bar stays visible with its save button
  // disabled.
  if (loading_) {
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {appBar, Expanded{.child = Center{.child = CircularProgress{.key = "event-form-loading"}}}, Divider{}, bar}};
  }
  // The body was built from the fields when the save began, so the form is held until the answer
  // comes; entries made in between would not be part of what was sent.
  return heldWhileSaving(saving_, HotelFormPage{.key = "event-form", .errorKey = "event-form", .appBar = appBar, .error = error_,
                                                .sections = {whoSection(), whenSection(context), roomSection(context),
                                                             sellSection(context), notesSection()},
                                                .bar = bar});
}
