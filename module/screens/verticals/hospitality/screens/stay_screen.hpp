#pragma once
// One hotel stay at "/verticals/hospitality/stays/:id", from booking to check-out: the stay and its guest,
// the bill (totals and lines) and the desk actions its status and balance allow — check in, check out, a
// deposit or payment, an extra charge, a discount, a refund of money held, voiding a line, moving room,
// editing the booking, a no-show and cancelling. Every action needs the "change_stay" right; without it
// the page only shows. The stay is always the provider's: each action that succeeds reloads it.

#include <cstdint>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "ui/consumer_view.hpp"

struct StayScreenProps {
  std::int64_t id = 0;
};

// What the bar and the menu offer a stay, by their labels: the secondary actions, then the primary one
// ("Check in", "Arrives …" when disabled, "Check out"); and the "More" entries, in order. Nothing without
// the right to change stays.
struct StayOffer {
  std::vector<std::string> secondary;
  std::string primary;
  bool primaryEnabled = false;
  std::vector<std::string> menu;
};
StayOffer stayOffer(const StayInfo& stay, bool mayChange);

// The icon of a bill line and whether a tap on it opens anything.
struct StayLineLook {
  std::string icon;
  bool tappable = false;
};
StayLineLook stayLineLook(const FolioLineInfo& line, const std::string& stayStatus);
// The line's small text: day, quantity × price, reference, who posted it, the void reason.
std::string stayLineSubtitle(const FolioLineInfo& line);

class StayScreen final : public ui::ConsumerStatefulViewOf<StayScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _extra(StayInfo stay);
  async::Task<void> _payment(StayInfo stay);
  async::Task<void> _refund(StayInfo stay);
  async::Task<void> _discount(StayInfo stay);
  async::Task<void> _void(StayInfo stay, FolioLineInfo line);

 private:
  void onMenu(const StayInfo& stay, const std::string& value);
  ui::Node actionBar(ui::BuildContext& context, const StayInfo& stay, const StayOffer& offer);
};
