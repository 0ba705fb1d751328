#pragma once
// The factory workspace's entry: each of its routes opens it on one page (0 the dashboard, 1 the work
// orders, 2 planning, 3 the products; any other number the dashboard). Every page draws its own frame
// with the four pages' navigation, so moving between them is a change of route.
//
//   ui::view<ManufacturingScreen>(ManufacturingScreenProps{.tab = 2})

#include "ui/ui.hpp"
#include "ui/view.hpp"

struct ManufacturingScreenProps {
  int tab = 0;
  bool operator==(const ManufacturingScreenProps&) const = default;
};

class ManufacturingScreen final : public ui::StatefulViewOf<ManufacturingScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // 1, 2 or 3; the dashboard (0) for any other number.
  static int shownTab(int tab);
};
