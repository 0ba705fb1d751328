#pragma once
// What the open work orders need that stock and open purchases do not cover, with a way to act on each
// short material (make it in a new work order, or buy it), and whether each open order can start. The
// figures, shortages, suggested actions and readiness are the server's; the page only splits and sums.
//
//   ui::view<PlanningScreen>(PlanningScreenProps{})

#include <optional>
#include <vector>

#include "data/models/production/manufacturing_records.hpp"
#include "ui/consumer_view.hpp"

// The plan's materials split in their order into short ones (`short` above 0) and covered ones, with what
// the short ones to buy cost at their unit costs.
struct PlanSplit {
  std::vector<PlanMaterial> shortOnes;
  std::vector<PlanMaterial> covered;
  double costToBuy = 0;
};
PlanSplit splitPlan(const std::vector<PlanMaterial>& materials);

// The button of a material: "Make" with the first recipe that makes it when the server says to make it and
// making is offered, else "Buy" when buying is offered; none for a covered material.
struct PlanMaterialAction {
  bool make = false;  // false: buy
  std::optional<Recipe> recipe = {};
};
std::optional<PlanMaterialAction> planMaterialAction(const PlanMaterial& material, const std::vector<Recipe>& recipes, bool canMake,
                                                     bool canBuy);

struct PlanningScreenProps {
  bool operator==(const PlanningScreenProps&) const = default;
};

class PlanningScreen final : public ui::ConsumerStatefulViewOf<PlanningScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  void refresh();
};
