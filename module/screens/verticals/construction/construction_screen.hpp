#pragma once
// The construction module's entry: each main route opens it on one page (0 the dashboard, 1 the projects,
// 2 billing; any other number the dashboard).

#include "ui/ui.hpp"
#include "ui/view.hpp"

struct ConstructionScreenProps {
  int tab = 0;
};

class ConstructionScreen final : public ui::StatefulViewOf<ConstructionScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // 1 or 2; the dashboard (0) for any other number.
  static int shownTab(int tab);
};
