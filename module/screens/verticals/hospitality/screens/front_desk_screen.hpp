#pragma once
// The receptionist's working list at "/verticals/hospitality/front-desk": today's arrivals, the guests in
// house, today's departures, the bookings ahead and the past stays, one view each, with a search over the
// loaded list and the way to a new booking. A row opens the stay; its button checks the guest in or out.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/models/hospitality/hospitality.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct FrontDeskScreenProps {
  std::string view = "arrivals";
  bool operator==(const FrontDeskScreenProps&) const = default;
};

// The view shown for a requested one: itself when it is one of the five, else "arrivals".
std::string frontDeskView(const std::string& requested);
// The search as it is matched: trimmed and in lower case.
std::string frontDeskQuery(const std::string& typed);
// Whether the stay matches a search made by `frontDeskQuery`: the guest's name, booking number or company
// contains it (in any case), the phone contains it as typed, or the room number is exactly it.
bool frontDeskMatches(const StayInfo& stay, const std::string& query);
// The stays that match, in their order; all of them for an empty search.
std::vector<const StayInfo*> frontDeskFilter(const std::vector<StayInfo>& stays, const std::string& query);

// The button a stay's row offers a user who may (or may not) change stays.
enum class StayRowButton { none, checkIn, checkOutToday, checkOutLater };
StayRowButton stayRowButton(const StayInfo& stay, bool mayChange);
// The amount the row shows: due at check-out for a guest in house, else the balance; none when it is
// below half a cent either way.
std::optional<double> stayRowAmount(const StayInfo& stay);

class FrontDeskScreen final : public ui::ConsumerStatefulViewOf<FrontDeskScreenProps> {
 public:
  void initState() override;
  void didUpdateProps(const FrontDeskScreenProps& old) override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node list(ui::BuildContext& context, bool mayChange);
  void refresh();
  void startFlow(const StayInfo& stay, bool checkOut);

  std::string view_ = "arrivals";
  std::string query_ = {};
  ui::TextController search_;
};

// One stay of the front desk: its room, guest, dates and amount, its status stripe and its button. The
// flows run for the page that lists the row, so that a row rebuilt meanwhile does not end them.
struct StayRow {
  ui::Key key = {};
  StayInfo stay = {};
  bool mayChange = false;
  std::function<void()> onOpen = {};
  std::function<void()> onCheckIn = {};
  std::function<void()> onCheckOut = {};
  ui::Node build(ui::BuildContext& context) const;
};
