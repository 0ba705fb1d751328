#pragma once
// The sheets and pickers of the till that slide up or pop over the selling screen: the touch quantity
// sheet of a cart line, the customer picker, the table picker, the variant picker and the sell-unit
// picker. Each opening function waits for its sheet and applies the result to the cart.
//
//   // the cart panel, on a tap of a line's quantity:
//   async::spawn(openTouchQuantityEditor(context, line, props.onSelectLine, props.isDark));
//   openCustomerPicker(context, props.isDark);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/pos/cart_item.hpp"
#include "ui/ui.hpp"

// ---- the touch quantity sheet ----

// The keypad's text after one key: a digit ("0".."9"), "clear" or "backspace". Never empty, at most 5
// characters.
std::string quantitySheetInput(std::string input, std::string_view key);
// Selects the line (`onSelectLine` with its id), opens the sheet and applies its result: a quantity above
// 0 updates the line and selects it again, 0 removes it and clears the selection (an empty id).
async::Task<void> openTouchQuantityEditor(ui::BuildContext& context, CartItem line,
                                          std::function<void(const std::string&)> onSelectLine, bool isDark);

// ---- the customer picker ----

// "AB" from "ann  bell", one letter for one word, "?" for none.
std::string customerInitials(std::string_view name);
// Opens the picker over the cart's customer; returns at once. When it closes, the customer list's search
// and filters are cleared.
void openCustomerPicker(ui::BuildContext& context, bool isDark);

// ---- the table picker ----

// Opens the picker of the available tables; a tile sets the cart's table, Clear removes it.
async::Task<void> openTablePicker(ui::BuildContext& context, bool isDark);

// ---- the variant and sell-unit pickers ----

struct SellUnitChoice {
  std::optional<ProductPackSize> pack;  // none: the base unit
};

// The base unit and the active packs with a price; digit keys 1-9 pick by position. None when cancelled.
async::Task<std::optional<SellUnitChoice>> showSellUnitPicker(ui::BuildContext& context, Product product,
                                                              double available);
// The candidates as cards; none when closed without a choice.
async::Task<std::optional<ProductVariant>> showVariantPicker(ui::BuildContext& context, Product product,
                                                             std::vector<ProductVariant> candidates);

// The sides offered with a main dish: one row per side, `onAdd` adds one portion of it (true when added);
// `unavailable` says which sides cannot be sold now.
struct IncludedSidesRequest {
  Product mainDish;
  std::vector<Product> sides;
  std::function<bool(const Product&)> unavailable;
  std::function<async::Task<bool>(Product)> onAdd;
};
async::Task<void> showIncludedSidesSheet(ui::BuildContext& context, IncludedSidesRequest request);
