#pragma once
// One recipe of the menu as the server costs it: cost, price, food cost and margin; whether the dish can be
// served now; what is missing from its costing; each ingredient with its share; the method; its batches.
// From here the recipe is edited (the combo editor for a combo) or deleted.

#include <cstdint>
#include <optional>
#include <string>

#include "data/models/production/production_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// "/verticals/restaurant/menu/" and the id.
std::string recipeDetailsRoute(std::int64_t recipeId);

// Whole numbers without decimals, others with three and the trailing zeros dropped.
std::string recipeAmountText(double value);
// The text of the availability line, or none when there is nothing to say; `served` tells its tone.
struct RecipeAvailabilityLine {
  std::string text;
  bool served = false;
};
RecipeAvailabilityLine recipeAvailabilityLine(const DishAvailability& availability);

struct RecipeDetailsScreenProps {
  std::int64_t recipeId = 0;
  bool operator==(const RecipeDetailsScreenProps&) const = default;
};

class RecipeDetailsScreen final : public ui::ConsumerStatefulViewOf<RecipeDetailsScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> refresh();
  async::Task<void> remove(Recipe recipe);
  async::Task<void> edit(Recipe recipe);
};
