#pragma once
// The bar module's entry: each bar route opens it on one section (1 tabs, 2 the bar's order display, any
// other the dashboard, below the bar module's website requests).

#include "ui/ui.hpp"
#include "ui/view.hpp"

struct BarScreenProps {
  int section = 0;
};

class BarScreen final : public ui::StatefulViewOf<BarScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  static bool sectionBuilt(int section);
  // 1 or 2; the dashboard (0) for any other number.
  static int shownSection(int section);
};
