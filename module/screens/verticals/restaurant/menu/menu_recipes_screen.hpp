#pragma once
// The "Menu" section of the restaurant: dish recipes, mains with their sides and combos, each tab with its
// own "new" action; and a recipe's production batches (planned, started, finished through the batch
// sheet, cancelled) with the form that plans a new one, which the recipe details screen shows too.

#include <cstdint>

#include "async/task.hpp"
#include "data/models/production/production_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct MenuRecipesScreenProps {
  bool operator==(const MenuRecipesScreenProps&) const = default;
};

class MenuRecipesScreen final : public ui::ConsumerStatefulViewOf<MenuRecipesScreenProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> refresh();
  int tab_ = 0;
};

struct RecipeBatchesPanelProps {
  Recipe recipe;
};

// The batches of one recipe, in the server's order, each with the actions its status allows.
class RecipeBatchesPanel final : public ui::ConsumerViewOf<RecipeBatchesPanelProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

// The form that plans a batch of the recipe, in a restaurant modal; done when it closes.
async::Task<void> openNewBatch(ui::BuildContext& context, Recipe recipe);

// The columns of the recipe grid for a usable width: 3 from 1100, 2 from 720, else 1.
int recipeGridColumns(double width);
// The planned quantity of the new-batch form; none unless it reads as a number above 0.
std::optional<double> plannedBatchQuantity(std::string_view text);
