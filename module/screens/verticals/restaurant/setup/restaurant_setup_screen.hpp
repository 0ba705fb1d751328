#pragma once
// The restaurant's and the bar's configuration at "/verticals/restaurant/configuration" and
// "/verticals/bar/configuration": one screen in restaurant or bar mode, with the tabs of what staff do not
// change during service — the service charge, the kitchen courses and the void rule, the dining areas
// (restaurant only), the kitchen or bar stations and the modifier groups ("Mixers & extras" in the bar).
// Each tab keeps its own state; the screen holds only its mode.

#include "ui/consumer_view.hpp"

struct RestaurantSetupScreenProps {
  bool isBar = false;
};

class RestaurantSetupScreen final : public ui::ConsumerStatefulViewOf<RestaurantSetupScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  int tab_ = 0;
};
