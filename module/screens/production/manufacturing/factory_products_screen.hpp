#pragma once
// The factory's bills of materials: for each product what one batch takes (materials and stages) and what
// its materials cost a unit. A card opens the bill in its editor; "Make" plans a work order of it.
//
//   ui::view<FactoryProductsScreen>(FactoryProductsScreenProps{})

#include <string>
#include <vector>

#include "data/models/production/production_records.hpp"
#include "ui/consumer_view.hpp"

// "batch of 50 bags · 3 materials · 2 stages, 1.5 h": the hours only when the stages' standard minutes add
// up to one or more, the stages only when there are any.
std::string billSummaryLine(const Recipe& recipe);
// A copy sorted by product name in plain text order (an empty name first); equal names keep their order.
std::vector<Recipe> billsByProductName(std::vector<Recipe> recipes);

struct FactoryProductsScreenProps {
  bool operator==(const FactoryProductsScreenProps&) const = default;
};

class FactoryProductsScreen final : public ui::ConsumerStatefulViewOf<FactoryProductsScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  // Opens the bill of materials editor (a new bill without `recipe`) and reloads the list when it closes.
  async::Task<void> _edit(std::optional<Recipe> recipe);
};
