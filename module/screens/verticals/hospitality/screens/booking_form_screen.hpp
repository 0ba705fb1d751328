#pragma once
// The booking form at "/verticals/hospitality/stays/new" and "/verticals/hospitality/stays/:id/edit": the
// stay's dates and guests, a room type (with how many rooms are free for every night and at what rate), an
// optional room, the rate plan and rate a night, the guest and the booking's details, sent in one call. A
// guest already in house keeps the arrival, room type and room: those change only through the stay's
// actions. A new booking's page is replaced by the new stay's; a change goes back where it came from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct BookingFormProps {
  std::optional<std::int64_t> stayId = std::nullopt;  // none: a new booking; 0 or less: no such stay
  std::optional<Date> arrival = std::nullopt;          // a new booking only
  std::optional<std::int64_t> room = std::nullopt;     // a new booking only
  bool operator==(const BookingFormProps&) const = default;
};

// What the form holds when it is saved; the texts as typed.
struct BookingDraft {
  Date arrival = {};
  Date departure = {};
  std::int64_t adults = 1;
  std::int64_t children = 0;
  std::optional<std::int64_t> roomType = std::nullopt;
  std::optional<std::int64_t> room = std::nullopt;
  std::optional<std::int64_t> ratePlan = std::nullopt;
  std::string status = "confirmed";
  std::string source = "walk_in";
  std::string idType = "nrc";
  bool allowCharges = true;
  std::optional<std::int64_t> customer = std::nullopt;
  std::string name, phone, email, nationality, idNumber, company, rate, requests, notes, limit;
  bool inHouse = false;
};

// The booking body of a draft, or the message that refuses it (no name, no room type, a rate or charge
// limit that does not read as a number).
struct BookingBody {
  nlohmann::json body = nullptr;
  std::string error = {};
};
BookingBody bookingBody(const BookingDraft& draft);

// The calendar days from arrival to departure (a night of a clock change counts as one).
std::int64_t bookingNights(Date arrival, Date departure);
// A rate typed with "," as thousands separators; none when it does not read.
std::optional<double> bookingAmountOf(const std::string& text);
// The rate a night of a room type under a rate plan: the plan's price for it, else the type's base rate;
// none when the availability has no entry for the type.
std::optional<double> bookingRateOf(const std::vector<RoomTypeAvailability>& availability, std::int64_t roomType,
                                    std::optional<std::int64_t> ratePlan);

class BookingFormScreen final : public ui::ConsumerStatefulViewOf<BookingFormProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _load();
  // The availability and free rooms read again for the dates; `keepSaid` keeps the message shown (a save's
  // refusal the check follows).
  async::Task<void> _check(bool keepSaid = false);
  async::Task<void> _pickDates();
  async::Task<void> _save();

 private:
  bool editing() const { return props().stayId.has_value(); }
  bool inHouse() const { return stay_ && stay_->isInHouse(); }
  std::int64_t nights() const { return bookingNights(arrival_, departure_); }
  void applyRate();
  BookingDraft draft() const;
  ui::Node roomSection(ui::BuildContext& context);
  ui::Node guestSection();
  ui::Node moreSection();
  ui::Node counter(const std::string& key, const std::string& label, std::int64_t& value, std::int64_t minimum);

  Date arrival_ = {};
  Date departure_ = {};
  std::int64_t adults_ = 1;
  std::int64_t children_ = 0;
  std::optional<std::int64_t> roomType_;
  std::optional<std::int64_t> room_;
  std::optional<std::int64_t> ratePlan_;
  std::string status_ = "confirmed";
  std::string source_ = "walk_in";
  std::string idType_ = "nrc";
  bool allowCharges_ = true;
  bool rateEdited_ = false;
  std::optional<std::int64_t> customer_;
  ui::TextController name_, phone_, email_, nationality_, idNumber_, company_, rate_, requests_, notes_, limit_;
  std::optional<std::vector<RoomTypeAvailability>> availability_;
  std::vector<RoomInfo> freeRooms_;
  std::vector<RatePlanInfo> ratePlans_;
  std::optional<StayInfo> stay_;
  bool loading_ = true;
  bool saving_ = false;
  std::optional<std::string> error_;
  int checks_ = 0;  // the number of the latest check: an older one's answer is dropped
  // The save's key: the same entries saved again go under it, so a lost answer books once; other entries
  // after a lost answer wait until the front desk shows whether the first booking was made.
  WriteKey saveKey_{"booking"};
};
