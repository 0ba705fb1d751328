#pragma once
// The restaurant module's entry: each restaurant route opens it on one section (1 service, 2 floor plan,
// 3 kitchen display, 4 bookings under the website requests bar, 5 menu and recipes, any other the
// dashboard); every section has its screen.

#include <string_view>

#include "ui/ui.hpp"
#include "ui/view.hpp"

struct RestaurantScreenProps {
  int section = 0;
};

class RestaurantScreen final : public ui::StatefulViewOf<RestaurantScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Whether the section's screen is built: every section's is.
  static bool sectionBuilt(int section);
  // The section a number stands for: 0 to 5, the dashboard (0) for any other.
  static int shownSection(int section);
};
