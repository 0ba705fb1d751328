/*
 * Runs the hotel's booking form, both for a new stay and for a change to an existing one. `_load`
 * fills the fields from the route or the stored stay and ends in `_check`, which asks what is free
 * for the dates; new dates or another room type run that check again. `_save` has `bookingBody`
 * turn the fields into a request and sends it under the key kept in `saveKey_`. Callbacks and
 * coroutines share the fields, so a coroutine tests its lifetime token after a wait before
 * touching them.
 */
#include "screens/shared/escape_cancels.hpp"
#include "screens/verticals/hospitality/screens/booking_form_screen.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "async/log.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/route_params.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "screens/verticals/hospitality/stay_actions.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// Builds the form from a route's arguments. The identifiers may be empty, and an empty `stayId`
// stands for a new booking throughout the form.
const ScreenRegistration<BookingFormScreen> kBookingFormScreen{
    ScreenModule::hotel, [](const ScreenRequest& request) {
      BookingFormProps props{.stayId = request.id("stayId"), .room = request.id("room")};
      // The route carries a timestamp while the form counts calendar days, so the local date is
      // taken. With no arrival given, `initState` falls back to the hotel's today.
      if (const Timestamp* arrival = request.get<Timestamp>("arrival")) props.arrival = localDateOf(*arrival);
      return view<BookingFormScreen>(std::move(props));
    }};

std::string bookingNightsText(std::int64_t nights) { return std::to_string(nights) + (nights == 1 ? " night" : " nights"); }

// Words a failed read, in `_load` and `_check`. A failed save is worded by `writeFailureText`
// instead, since a write may have an unknown outcome.
std::string bookingFailureText(const std::exception_ptr& failure) { return failureText(failure); }

// The identifier a drop-down value stands for.
std::optional<std::int64_t> bookingIdOf(const std::optional<std::string>& value) {
  return value ? route_params::wholeNumber(*value) : std::nullopt;
}

// An empty choice is sent as an explicit null instead of being left out, so the request also
// states that a room, plan or customer was cleared.
json bookingIdOrNull(const std::optional<std::int64_t>& id) { return id ? json(*id) : json(nullptr); }

// Two labels "a" and "b" with the current value "x" give three options, the last showing "x"; with
// "b" or an empty value they give two.
std::vector<DropdownOption> bookingOptionsOf(const std::vector<HotelLabel>& labels, const std::string& current) {
  std::vector<DropdownOption> options;
  bool known = false;
  for (const auto& label : labels) {
    options.push_back(DropdownOption{.value = label.value, .label = label.label});
    known = known || current == label.value;
  }
  // A stored value outside the table stays, shown as it is.
  if (!known && !current.empty()) options.push_back(DropdownOption{.value = current, .label = current});
  return options;
}

}  // namespace

// Counts calendar days, so the time of day plays no part: 30 January to 2 February is 3 nights,
// the same day twice is 0, and a departure before the arrival is negative.
std::int64_t bookingNights(Date arrival, Date departure) {
  return (std::chrono::sys_days(departure) - std::chrono::sys_days(arrival)).count();
}

// Reads an amount as the desk dialogs do, after trimming: " 1,250.50 " gives 1250.5. Text that is
// not a number gives none, which callers must tell apart from 0.
std::optional<double> bookingAmountOf(const std::string& text) { return deskAmountOf(trimText(text)); }

// Looks up the price a night: the plan's own price for the type, else the type's base rate. With a
// base rate of 80 and plan 2 at 95, plan 2 gives 95 and an unlisted plan 5 gives 80. None means
// the type itself is not in the list.
std::optional<double> bookingRateOf(const std::vector<RoomTypeAvailability>& availability, std::int64_t roomType,
                                    std::optional<std::int64_t> ratePlan) {
  for (const auto& entry : availability) {
    if (entry.roomType != roomType) continue;
    if (ratePlan) {
      for (const auto& rate : entry.rates) {
        if (rate.ratePlanId == *ratePlan) return rate.price;
      }
    }
    return entry.baseRate;
  }
  return std::nullopt;
}

// Checks the draft and builds the request from it. It stops at the first problem, in the order
// name, room type, rate, limit, and returns either `error` or `body`; the caller tells them apart
// by whether `error` is empty.
BookingBody bookingBody(const BookingDraft& d) {
  if (trimText(d.name).empty()) return {.error = "Enter the guest's name."};
  if (!d.roomType) return {.error = "Choose a room type."};
  const std::optional<double> rate = bookingAmountOf(d.rate);
  if (!rate) return {.error = "Type the rate a night as a number."};
  // An empty limit is the property's own; one that does not read is refused rather than sent as none.
  std::optional<double> limit = trimText(d.limit).empty() ? std::optional<double>(0) : bookingAmountOf(d.limit);
  // The limit field is hidden while charges are off, so an unreadable text left in it must not
  // block the save: it is sent as 0. With charges on, the clerk can see the field and is asked to
  // correct it.
  if (!limit) {
    if (d.allowCharges) return {.error = "Type the charge limit as a number."};
    limit = 0;
  }
  const std::string idNumber = trimText(d.idNumber);
  // Text is trimmed here, so the controllers keep what was typed. The ID type goes out empty when
  // there is no ID number, because the drop-down holds a type even for a guest who gave no
  // document.
  json body{{"arrival_date", formatIsoDate(d.arrival)},
            {"departure_date", formatIsoDate(d.departure)},
            {"room_type", *d.roomType},
            {"room", bookingIdOrNull(d.room)},
            {"rate_plan", bookingIdOrNull(d.ratePlan)},
            {"nightly_rate", twoDecimalText(*rate)},
            {"adults", d.adults},
            {"children", d.children},
            {"guest_name", trimText(d.name)},
            {"guest_phone", trimText(d.phone)},
            {"guest_email", trimText(d.email)},
            {"nationality", trimText(d.nationality)},
            {"id_type", idNumber.empty() ? std::string() : d.idType},
            {"id_number", idNumber},
            {"company_name", trimText(d.company)},
            {"customer_id", bookingIdOrNull(d.customer)},
            {"source", d.source},
            {"special_requests", trimText(d.requests)},
            {"notes", trimText(d.notes)},
            {"allow_charges", d.allowCharges},
            {"credit_limit", twoDecimalText(*limit)},
            {"status", d.status}};
  if (d.inHouse) {
    // A guest in house keeps arrival and room (moves go through the stay), and the stay keeps its status.
    for (const char* key : {"arrival_date", "room_type", "room", "status"}) body.erase(key);
  }
  return {.body = std::move(body)};
}

// The one-night range has to be in place before `_load` starts, since the check that ends the load
// reads both dates. For an existing stay the load then puts the stored dates over them.
void BookingFormScreen::initState() {
  arrival_ = props().arrival.value_or(hotelToday());
  departure_ = daysAfter(arrival_, 1);
  spawnFor(*this, _load());
}

// Takes a snapshot of the fields and the text controllers as they are now, so `bookingBody` can
// work on plain values without the widget. `inHouse` travels along because it decides which
// entries the request may carry.
BookingDraft BookingFormScreen::draft() const {
  return BookingDraft{.arrival = arrival_, .departure = departure_, .adults = adults_, .children = children_,
                      .roomType = roomType_, .room = room_, .ratePlan = ratePlan_, .status = status_, .source = source_,
                      .idType = idType_, .allowCharges = allowCharges_, .customer = customer_,
                      .name = name_.text(), .phone = phone_.text(), .email = email_.text(), .nationality = nationality_.text(),
                      .idNumber = idNumber_.text(), .company = company_.text(), .rate = rate_.text(),
                      .requests = requests_.text(), .notes = notes_.text(), .limit = limit_.text(), .inHouse = inHouse()};
}

// Puts the looked-up price into the rate field unless the clerk's own rate, or the stored one,
// holds it. When the type has no price in the current availability the field stays as it was. It
// does not ask for a rebuild, so callers run it inside their `setState`.
void BookingFormScreen::applyRate() {
  if (rateEdited_ || !availability_ || !roomType_) return;
  const std::optional<double> rate = bookingRateOf(*availability_, *roomType_, ratePlan_);
  if (!rate) return;
  rate_.setText(typedNumberText(*rate, 2));
}

// Reads the rate plans first, then either prepares a new booking or copies the stored stay into
// the fields. Whatever is thrown on the way lands in `failure`, so the form still leaves its
// loading state and shows the reason.
async::Task<void> BookingFormScreen::_load() {
  const auto alive = lifetime();
  auto repo = read(hospitalityRepositoryProvider);
  const BookingFormProps given = props();
  std::exception_ptr failure;
  try {
    std::vector<RatePlanInfo> plans = co_await repo->ratePlans();
    if (!alive) co_return;
    ratePlans_ = std::move(plans);
    if (!given.stayId) {
      // A new booking starts on the plan marked as default, or on the first plan when none is
      // marked. With no plans at all `ratePlan_` stays empty and the room type's base rate
      // applies.
      for (const auto& plan : ratePlans_) {
        if (plan.isDefault) {
          ratePlan_ = plan.id;
          break;
        }
      }
      if (!ratePlan_ && !ratePlans_.empty()) ratePlan_ = ratePlans_.front().id;
      // The room from the route brings its type with it. Set alone, the check could settle on
      // another type, not find the room among that type's free rooms and drop it. An unknown room
      // leaves both empty.
      if (given.room) {
        std::vector<RoomInfo> rooms = co_await repo->rooms();
        if (!alive) co_return;
        for (const auto& room : rooms) {
          if (room.id == given.room) {
            room_ = room.id;
            roomType_ = room.roomType;
            break;
          }
        }
      }
    } else if (*given.stayId <= 0) {
      // Goes through the same handling as a failed read: the message appears on the form, and
      // `stay_` stays empty, which keeps the save button disabled.
      throw std::runtime_error("This stay was not found.");
    } else {
      StayInfo stay = co_await repo->stay(*given.stayId);
      if (!alive) co_return;
      arrival_ = stay.arrivalDate;
      departure_ = stay.departureDate;
      adults_ = stay.adults;
      children_ = stay.children;
      roomType_ = stay.roomType;
      room_ = stay.room;
      ratePlan_ = stay.ratePlan;
      // The drop-down offers two values, so a status other than "tentative" is held as
      // "confirmed". For a guest in house this does no harm to the stored status, as `bookingBody`
      // leaves it out of the request.
      status_ = stay.status == "tentative" ? "tentative" : "confirmed";
      source_ = stay.source;
      idType_ = stay.idType.empty() ? "nrc" : stay.idType;
      allowCharges_ = stay.allowCharges;
      customer_ = stay.customerId;
      name_.setText(stay.guestName);
      phone_.setText(stay.guestPhone);
      email_.setText(stay.guestEmail);
      nationality_.setText(stay.nationality);
      idNumber_.setText(stay.idNumber);
      company_.setText(stay.companyName);
      rate_.setText(typedNumberText(stay.nightlyRate, 2));
      // The agreed rate counts as typed, so the check that follows does not replace it with
      // today's price for the plan. Choosing another room type or plan clears the mark and prices
      // the stay anew.
      rateEdited_ = true;
      requests_.setText(stay.specialRequests);
      notes_.setText(stay.notes);
      // A limit of 0 leaves the field empty, and an empty field is sent as 0 again, so the
      // property's own limit stays in force after an untouched save.
      if (stay.creditLimit > 0) limit_.setText(typedNumberText(stay.creditLimit, 2));
      // Moved last, because the lines above still read from `stay`. From here on `stay_` supplies
      // the identifier for the checks and allows saving.
      stay_ = std::move(stay);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  // After a failed load the check is skipped: a successful one clears `error_` and would wipe the
  // reason from the form.
  if (failure) {
    setState([&] { error_ = bookingFailureText(failure); });
  } else {
    co_await _check();
    if (!alive) co_return;
  }
  // Loading ends after the first check, so the form appears with its room types and prices filled
  // in. This `setState` also brings the fields assigned above without one onto the screen.
  setState([&] { loading_ = false; });
}

// Asks which types and rooms are free for the current dates and settles the fields by the answer.
// `keepSaid` leaves the message on the form in place, for a check that follows a refused save.
async::Task<void> BookingFormScreen::_check(bool keepSaid) {
  const auto alive = lifetime();
  // Numbers this check. If check 5 starts while check 4 is waiting, 4 finds `checks_` at 5 when
  // its answer comes and changes nothing, whether it succeeded or failed.
  const int mine = ++checks_;
  auto repo = read(hospitalityRepositoryProvider);
  // Dates, type and stay are copied before the first wait, so both requests of a check ask about
  // the same booking even if the clerk changes the form in between.
  const Date arrival = arrival_;
  const Date departure = departure_;
  const std::optional<std::int64_t> chosen = roomType_;
  const std::optional<std::int64_t> stayId = stay_ ? std::optional(stay_->id) : std::nullopt;
  std::exception_ptr failure;
  std::vector<RoomTypeAvailability> types;
  std::optional<std::int64_t> type = chosen;
  std::vector<RoomInfo> free;
  try {
    types = co_await repo->availability(arrival, departure);
    // With no type chosen yet, the first one that has a room available is taken. When everything
    // is full the type stays empty and no rooms are asked for.
    if (!type) {
      for (const auto& entry : types) {
        if (entry.available > 0) {
          type = entry.roomType;
          break;
        }
      }
    }
    if (type) free = co_await repo->freeRooms(arrival, departure, stayId, type);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the latest check's answer counts: an earlier one arriving late is dropped.
  if (!alive || mine != checks_) co_return;
  // A failed check changes nothing but the message: the earlier types, rooms and choices stay on
  // the form.
  if (failure) {
    setState([&] { error_ = bookingFailureText(failure); });
    co_return;
  }
  setState([&] {
    availability_ = std::move(types);
    roomType_ = type;
    freeRooms_ = std::move(free);
    if (!keepSaid) error_.reset();
    // A room that is not free for the new dates or type is let go, and the drop-down returns to
    // "Choose at check-in". Kept, it would be sent with the booking although the form no longer
    // lists it.
    if (room_) {
      bool listed = false;
      for (const auto& room : freeRooms_) listed = listed || room.id == room_;
      if (!listed) room_.reset();
    }
    // Comes last because it reads the availability and the type assigned just above.
    applyRate();
  });
}

// Lets the clerk pick the range and then checks the rooms for it. Closing the picker without a
// range leaves the form untouched.
async::Task<void> BookingFormScreen::_pickDates() {
  const auto alive = lifetime();
  const Date today = hotelToday();
  // A new arrival cannot lie before today. For a guest in house the range starts at the actual
  // arrival, which may be in the past.
  DatePickerOptions options{.initial = arrival_, .first = inHouse() ? arrival_ : today, .last = daysAfter(today, 730),
                            .title = "Arrival and departure", .initialRange = DateRange{arrival_, departure_},
                            .confirmText = "Done"};
  std::optional<DateRange> range = co_await showDateRangePicker(context(), std::move(options));
  if (!alive || !range) co_return;
  // Puts the two days in order, whichever end the picker reports first.
  const Date start = std::min(std::chrono::sys_days(range->start), std::chrono::sys_days(range->end));
  const Date end = std::max(std::chrono::sys_days(range->start), std::chrono::sys_days(range->end));
  // Arrival and departure on the same day make 0 nights, which is no stay; the former dates are
  // kept.
  if (bookingNights(start, end) < 1) co_return;
  setState([&] {
    // For a guest in house the picked start is ignored and the departure alone moves, in line with
    // `bookingBody`, which does not send an arrival for such a stay.
    departure_ = end;
    if (!inHouse()) arrival_ = start;
  });
  co_await _check();
}

// Validates, sends under a key, refreshes the front desk, and then either frees the form with the
// reason or moves on to the stay. An invalid draft ends here with its message, before a key is
// drawn.
async::Task<void> BookingFormScreen::_save() {
  const auto alive = lifetime();
  BookingBody made = bookingBody(draft());
  if (!made.error.empty()) {
    setState([&] { error_ = made.error; });
    co_return;
  }
  auto repo = read(hospitalityRepositoryProvider);
  // Fetched before the wait: the refresh after the answer also runs when the form has gone, and by
  // then the form can no longer be asked for its container.
  state::Container& providers = container();
  const std::optional<std::int64_t> stayId = props().stayId;
  // Ties the key to the content of the request, so sending the same entries again after a lost
  // answer can go under the same key and is not booked twice.
  const KeyedCreate create = keyedCreate(saveKey_, made.body);
  // The last save's answer was lost and the entries changed since: the front desk is read again to show
  // whether it was made, and the next save is a booking of its own.
  if (!create.key) refreshFrontDesk(providers, stayId);
  setState([&] { keyedSaveBegun(create, saving_, error_); });
  if (!create.key) co_return;
  const std::string key = *create.key;
  std::exception_ptr failure;
  std::optional<StayInfo> saved;
  try {
    // A change and a new booking share the body and the key; the route's `stayId` alone decides
    // between them.
    if (stayId) {
      saved = co_await repo->change(*stayId, made.body, key);
    } else {
      saved = co_await repo->book(made.body, key);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Made, perhaps made, or refused as the stay moved on: the front desk shows what the server holds, also
  // when the form has gone.
  if (saved) {
    refreshFrontDesk(providers, saved->id);
  } else if (failureLeavesPageStale(failure)) {
    // For a new booking `stayId` is empty here, since no identifier came back to refresh by.
    refreshFrontDesk(providers, stayId);
  }
  if (!alive) co_return;
  // The stays (a change: the stay itself) are read again with the front desk.
  settleCreate(saveKey_, failure,
               stayId ? "/api/verticals/hospitality/stays/" + std::to_string(*stayId) + "/" : std::string("/api/verticals/hospitality/stays/"));
  if (failure) {
    // Releases the form for another try with the entries kept. After a success `saving_` is left
    // set, so the button cannot send again while the page is being left.
    setState([&] {
      saving_ = false;
      error_ = writeFailureText(failure);
    });
    // Refused as the rooms moved on (one taken meanwhile): the form offers the rooms free now, over the
    // server's words and what was entered.
    if (refusedAsConflict(failure)) co_await _check(true);
    co_return;
  }
  // A change closes the form, with the stay's page as the fallback. A new booking replaces the
  // form by the stay just made, so that going back does not lead to the form already sent.
  if (stayId) {
    closePageOr(context(), hotelStayRoute(saved->id));
  } else if (auto* router = routerOf(context())) {
    router->replace(hotelStayRoute(saved->id));
  }
}

// Draws a label with minus and plus buttons for a number between `minimum` and 20. Adults start at
// 1, so at 1 the minus is disabled; at 20 the plus is.
Node BookingFormScreen::counter(const std::string& key, const std::string& label, std::int64_t& value, std::int64_t minimum) {
  // The button callbacks run long after this call and write through the pointer, so `value` has to
  // be a member of the form, not a local variable of the caller.
  std::int64_t* target = &value;
  const std::string people = lowerText(label);
  return Row{.gap = 8,
             .children = {Expanded{.child = Text{.text = label}},
                          IconButton{.key = Key(key + "-minus"), .icon = "remove",
                                     .onPressed = [this, target] { setState([&] { --*target; }); }, .enabled = value > minimum,
                                     .tooltip = "Fewer " + people},
                          Text{.key = Key(key + "-value"), .text = std::to_string(value), .style = {.weight = 700}},
                          IconButton{.key = Key(key + "-plus"), .icon = "add",
                                     .onPressed = [this, target] { setState([&] { ++*target; }); }, .enabled = value < 20,
                                     .tooltip = "More " + people}}};
}

// Draws the room types as chips, then the rate plan with the rate and, unless the guest is in
// house, the room. It works from the answer of the last check and sends no request while drawing.
Node BookingFormScreen::roomSection(BuildContext& context) {
  const bool house = inHouse();
  const std::int64_t n = nights();
  Nodes children;
  if (!availability_ || availability_->empty()) {
    children.push_back(Text{.key = "booking-no-rooms", .text = "Add room types and rooms in setup first."});
  } else {
    Nodes chips;
    for (const auto& entry : *availability_) {
      // Prices the chip under the chosen plan, so changing the plan changes the price on the chips
      // as well.
      const double price = bookingRateOf(*availability_, entry.roomType, ratePlan_).value_or(entry.baseRate);
      const bool selected = roomType_ == entry.roomType;
      // A full type can still be pressed when it is the selected one, as may happen with the type
      // of the booking being changed. For a guest in house no chip can be pressed.
      const bool enabled = !house && (entry.available >= 1 || selected);
      const std::int64_t type = entry.roomType;
      std::function<void()> press;
      if (enabled) {
        press = [this, type] {
          setState([&] {
            // The room belonged to the former type, so it is cleared. `rateEdited_` must be
            // cleared before `applyRate`, which would otherwise return at once and leave the old
            // type's rate. The check then fetches the free rooms of the new type.
            roomType_ = type;
            room_.reset();
            rateEdited_ = false;
            applyRate();
          });
          spawnFor(*this, _check());
        };
      }
      chips.push_back(Chip{.key = Key("booking-type-" + std::to_string(type)),
                           .label = entry.name + " · " + std::to_string(entry.available) + " free · " +
                                    PriceFormatter::formatCompact(price),
                           .selected = selected, .onPressed = std::move(press)});
    }
    children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  }
  std::vector<DropdownOption> plans;
  for (const auto& plan : ratePlans_) {
    // The drop-down identifies a plan by its number, so a plan without one cannot be offered.
    if (!plan.id) continue;
    // A plan named after its meals ("Bed & Breakfast") is not followed by them again.
    const std::string meals = hotelLabelOf(mealPlanLabels(), plan.mealPlan);
    plans.push_back(DropdownOption{.value = std::to_string(*plan.id),
                                   .label = equalsIgnoringCase(plan.name, meals) ? plan.name : plan.name + " · " + meals});
  }
  children.push_back(Row{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
      .children = {Expanded{.child = Dropdown{.key = "booking-rate-plan",
                                              .value = ratePlan_ ? std::optional(std::to_string(*ratePlan_)) : std::nullopt,
                                              .options = std::move(plans),
                                              .onChanged = [this](const std::optional<std::string>& value) {
                                                // Choosing a plan gives up a typed rate in favour of
                                                // the plan's price. No new check is needed, as the
                                                // availability already holds the prices of the
                                                // plans.
                                                setState([&] {
                                                  ratePlan_ = bookingIdOf(value);
                                                  rateEdited_ = false;
                                                  applyRate();
                                                });
                                              },
                                              .label = "Rate plan"}},
                   SizedBox{.width = 160, .child = TextField{.key = "booking-rate", .controller = &rate_, .label = "Rate a night",
                                                            .onChanged = [this](const std::string&) { setState([&] { rateEdited_ = true; }); }}}}});
  if (!house) {
    // The option without a value is the way to leave the room open; `bookingIdOf` turns it into an
    // empty `room_`, sent as null.
    std::vector<DropdownOption> rooms{DropdownOption{.value = std::nullopt, .label = "Choose at check-in"}};
    // Tracks whether the chosen room is among the options. If it is not, the drop-down below shows
    // no room instead of a value it has no option for.
    bool listed = false;
    for (const auto& room : freeRooms_) {
      if (!room.id) continue;
      listed = listed || room.id == room_;
      std::string label = "Room " + room.number;
      if (!room.floor.empty()) label += " · floor " + room.floor;
      label += " · " + hotelLabelOf(roomStatusLabels(), room.status);
      rooms.push_back(DropdownOption{.value = std::to_string(*room.id), .label = label});
    }
    children.push_back(Column{
        .gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Dropdown{.key = "booking-room",
                              .value = listed && room_ ? std::optional(std::to_string(*room_)) : std::nullopt,
                              .options = std::move(rooms),
                              .onChanged = [this](const std::optional<std::string>& value) {
                                setState([&] {
                                  room_ = bookingIdOf(value);
                                });
                              },
                              .label = "Room (optional)"},
                     Text{.key = "booking-room-note",
                          .text = freeRooms_.empty() ? "No room of this type is free for every night" : "Leave it to choose at check-in",
                          .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}}}});
  }
  return TavrinSectionCard{.key = "booking-room-card",
                           .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(children)},
                           .title = "Room",
                           .subtitle = house ? "The guest is in house: use Move room on the stay to change rooms." : "Free for all " + bookingNightsText(n),
                           .look = CardLook::module};
}

Node BookingFormScreen::guestSection() {
  auto idOptions = bookingOptionsOf(guestIdTypes, idType_);
  return TavrinSectionCard{.key = "booking-guest-card", .child = Column{
          .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
          .children = {
              CustomerNameField{.key = "booking-name", .controller = &name_, .label = "Full name *", .linked = customer_.has_value(),
                                .onPicked =
                                    [this](const PickedCustomer& picked) {
                                      // Takes over a customer found by the lookup. Name and link
                                      // are replaced outright, while the other details are
                                      // replaced only where the customer has them, so a phone
                                      // number typed before survives a customer without one.
                                      setState([&] {
                                        name_.setText(picked.label);
                                        customer_ = picked.customerId;
                                        if (!picked.phone.empty()) phone_.setText(picked.phone);
                                        if (!picked.email.empty()) email_.setText(picked.email);
                                        if (!picked.nationality.empty()) nationality_.setText(picked.nationality);
                                        if (!picked.companyName.empty()) company_.setText(picked.companyName);
                                        if (!picked.idNumber.empty()) {
                                          idNumber_.setText(picked.idNumber);
                                          // The customer's ID type is adopted when the form's
                                          // table knows it; otherwise the type already chosen
                                          // stays, even though the number was taken over.
                                          for (const auto& type : guestIdTypes) {
                                            if (picked.idType == type.value) idType_ = picked.idType;
                                          }
                                        }
                                      });
                                    },
                                .onUnlink = [this] { setState([&] { customer_.reset(); }); }, .withDetails = true,
                                .lookupTitle = "Find the guest"},
              Row{.gap = 12,
                  .children = {Expanded{.child = TextField{.key = "booking-phone", .controller = &phone_, .label = "Phone"}},
                               Expanded{.child = TextField{.key = "booking-email", .controller = &email_, .label = "Email"}}}},
              Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {Expanded{.child = Dropdown{.key = "booking-id-type", .value = idType_, .options = std::move(idOptions),
                                                          .onChanged = [this](const std::optional<std::string>& value) {
                                                            if (value) setState([&] { idType_ = *value; });
                                                          },
                                                          .label = "ID type"}},
                               Expanded{.child = TextField{.key = "booking-id-number", .controller = &idNumber_, .label = "ID number",
                                                           .helper = "Needed at check-in",
                                                           .filters = {[](const std::string&, const std::string& proposed) {
                                                             // Puts the number in capitals as it is typed: "ab12"
                                                             // becomes "AB12". Numbers set by the code do not
                                                             // rely on this.
                                                             return upperAscii(proposed);
                                                           }}}}}},
              Row{.gap = 12,
                  .children = {Expanded{.child = TextField{.key = "booking-nationality", .controller = &nationality_, .label = "Nationality"}},
                               Expanded{.child = TextField{.key = "booking-company", .controller = &company_,
                                                           .label = "Company (bill to)"}}}}}},
                           .title = "Guest", .subtitle = "A returning guest? Start typing their name.", .look = CardLook::module};
}

Node BookingFormScreen::moreSection() {
  Nodes top{Expanded{.child = Dropdown{.key = "booking-source", .value = source_, .options = bookingOptionsOf(staySourceLabels(), source_),
                                       .onChanged = [this](const std::optional<std::string>& value) {
                                         if (value) setState([&] { source_ = *value; });
                                       },
                                       .label = "Booked via"}}};
  // The status is offered until the guest is in house; from then on `bookingBody` leaves it out,
  // so a choice here would have no effect.
  if (!inHouse()) {
    top.push_back(Expanded{.child = Dropdown{.key = "booking-status", .value = status_,
                                             .options = {DropdownOption{.value = "confirmed", .label = "Confirmed"},
                                                         DropdownOption{.value = "tentative", .label = "Tentative (held)"}},
                                             .onChanged = [this](const std::optional<std::string>& value) {
                                               if (value) setState([&] { status_ = *value; });
                                             },
                                             .label = "Status"}});
  }
  Nodes children{Row{.gap = 12, .children = std::move(top)},
                 TextField{.key = "booking-requests", .controller = &requests_, .label = "Special requests",
                           .hint = "e.g. ground floor, late arrival, cot"},
                 TextField{.key = "booking-notes", .controller = &notes_, .label = "Notes for staff", .multiline = true,
                           .minLines = 1, .maxLines = 3},
                 Switch{.key = "booking-allow-charges", .value = allowCharges_,
                        .onChanged = [this](bool on) { setState([&] { allowCharges_ = on; }); },
                        .label = "Restaurant and bar may charge to the room"}};
  // The field comes and goes with the switch, but its text lives in `limit_`, so turning charges
  // off and on again brings back what was typed.
  if (allowCharges_) {
    children.push_back(TextField{.key = "booking-limit", .controller = &limit_, .label = "Charge limit (optional)",
                                 .helper = "Empty uses the property's limit"});
  }
  return TavrinSectionCard{.key = "booking-more-card",
                           .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(children)},
                           .title = "Booking", .look = CardLook::module};
}

// Shows a progress circle until the load has ended, then the sections over a bar with the total
// and the save button.
Node BookingFormScreen::build(BuildContext& context) {
  const bool edit = editing();
  Node appBar = AppBar{.key = "booking-app-bar", .title = edit ? "Change booking" : "New booking"};
  if (loading_) {
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children = {appBar, Expanded{.child = Center{.child = CircularProgress{.key = "booking-loading"}}}}};
  }
  const std::int64_t n = nights();
  Nodes column;
  column.push_back(TavrinSectionCard{.key = "booking-when-card",
                                     .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {Button{.key = "booking-dates",
                                          .label = dayLabel(arrival_) + "  →  " + dayLabel(departure_) + "   ·   " + bookingNightsText(n),
                                          .icon = "date_range", .variant = ButtonVariant::outlined,
                                          .onPressed = [this] { spawnFor(*this, _pickDates()); }},
                                   counter("booking-adults", "Adults", adults_, 1),
                                   counter("booking-children", "Children", children_, 0)}},
                                     .title = "When", .look = CardLook::module});
  column.push_back(roomSection(context));
  column.push_back(guestSection());
  column.push_back(moreSection());
  // A rate that does not read counts as 0 here, which merely hides the total; the clerk is told
  // about it on saving.
  const double rate = bookingAmountOf(rate_.text()).value_or(0);
  // 3 nights at 95 come to 285. With no nights or no rate the bar stays empty instead of showing a
  // total of 0.
  const std::string summary = n > 0 && rate > 0 ? bookingNightsText(n) + " · " + PriceFormatter::format(rate * static_cast<double>(n)) : "";
  // A change waits for its stay: saving over a stay that did not load would write the opening values.
  const bool ready = !saving_ && (!edit || stay_.has_value());
  Node bar = Box{.key = "booking-bar", .padding = EdgeInsets::symmetric(16, 12), .color = context.theme().colors.surface,
                 .child = Row{.gap = 12,
                              .children = {Expanded{.child = Text{.key = "booking-summary", .text = summary, .style = {.weight = 700}}},
                                           Button{.key = "booking-save", .label = edit ? "Save changes" : "Book", .icon = "check",
                                                  .onPressed = ready ? std::function<void()>([this] { spawnFor(*this, _save()); }) : std::function<void()>(),
                                                  .enabled = ready,
                                                  .loading = saving_}}}};
  return heldWhileSaving(saving_, HotelFormPage{.key = "booking-form", .errorKey = "booking", .appBar = appBar, .error = error_,
                                                .sections = std::move(column), .bar = bar});
}
