#pragma once
// The bar's home: open tabs, drinks waiting, the oldest tab and today's takings; the takings per day, the
// best-selling drinks of the week and the tabs open longest, with a quick way to open a new tab.
//
//   ui::view<BarDashboardScreen>(BarDashboardScreenProps{})

#include <string>

#include "screens/verticals/restaurant/restaurant_seating.hpp"
#include "ui/consumer_view.hpp"

// "12 sold", "2.5 sold".
std::string barSoldText(double quantity);

struct BarDashboardScreenProps {
  bool operator==(const BarDashboardScreenProps&) const = default;
};

class BarDashboardScreen final : public ui::ConsumerStatefulViewOf<BarDashboardScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  // Reloads the bar summary and the open tabs (without waiting).
  void refresh();

 private:
  WriteKey tabKey_ = openingKey();
};
