#pragma once
// The dialog in which a user chooses one product of the business as a recipe ingredient, a dish, a combo
// line, a free-with item, a modifier's product or a material. It searches the production area's product
// options as the user types (280 ms after the last key; only the newest search's answer is shown), tells
// raw materials from sold products, shows what is in stock and what it costs, and answers with the chosen
// option, or nothing when cancelled. In sellable-only mode it can also create a new dish on the spot, for
// users who may create products.
//
//   ProductOptionPickerProps props = ProductOptionPickerProps::comboEditor();
//   std::optional<IngredientOption> picked = co_await showProductOptionPicker(context(), props);

#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/models/production/production_records.hpp"
#include "ui/ui.hpp"

class ProductsNotifier;

struct ProductOptionPickerProps {
  std::string title = {};
  // Only sellable products (dishes, drinks): every product is asked for, with no "Show every product"
  // switch and no cost column.
  bool sellableOnly = false;
  // With `sellableOnly`, "Create dish" for users who may create products.
  bool allowCreate = true;
  // The switch's starting state when not `sellableOnly`.
  bool showEveryProduct = false;
  // The line under the switch, in the words of the trade the picker serves.
  std::string everyProductNote = "Not only raw materials - e.g. a soda that is also a mixer";

  // The parameters each caller opens the picker with.
  static ProductOptionPickerProps recipeDish() { return {"Which dish is this the recipe for?", true, true, false}; }
  static ProductOptionPickerProps billOfMaterialsProduct() { return {"What does this make?", false, true, true}; }
  static ProductOptionPickerProps recipeIngredient() { return {"Add an ingredient", false, true, false}; }
  static ProductOptionPickerProps comboItem() { return {"Add a dish or drink", true, true, false}; }
  static ProductOptionPickerProps freeWith() { return {"Free when ordered with", true, true, false}; }
  static ProductOptionPickerProps modifierProduct() { return {"Add a product", true, false, false}; }
  static ProductOptionPickerProps batchInput() { return {"What else went into the batch?", false, true, false}; }
  static ProductOptionPickerProps eventService() { return {"What is served?", true, true, false}; }
  static ProductOptionPickerProps workOrderInput() { return {"What else was used?", false, true, false}; }
  static ProductOptionPickerProps siteMaterial() {
    return {"What goes to site?", false, true, true, "Not only raw materials - also tools, fittings and other stock"};
  }
};

// The chosen option, or none when the dialog was cancelled or dismissed.
async::Task<std::optional<IngredientOption>> showProductOptionPicker(ui::BuildContext& context, ProductOptionPickerProps props);

// The quick product dialog as "Create dish" (a required selling price, no cost), the new product as an
// option. None when cancelled, when `caller` has ended meanwhile, or when the product came back without an
// id ("The new dish has no product ID yet." is then shown).
async::Task<std::optional<IngredientOption>> showNewDish(ui::BuildContext& context, ProductsNotifier& products,
                                                         std::string initialName, async::LifetimeToken caller);

// A stock quantity as the picker shows it: a whole number without decimals (2), any other with three (0.500).
std::string productOptionQuantity(double quantity);
// The muted line under an option's name: "Raw material", "Sold", and the stock ("2 kg in stock" or "no stock
// kept"), joined by " · ".
std::string productOptionSubtitle(const IngredientOption& option);
