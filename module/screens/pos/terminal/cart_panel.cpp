#include "screens/pos/terminal/cart_panel.hpp"

#include "core/utils/price_formatter.hpp"

ui::Node CartPanel::build(ui::BuildContext&) const { return ui::Text{.text = "Cart"}; }

CartPanelFacts CartPanelFacts::of(const CartState&, const std::optional<std::string>&, const std::string&) { return {}; }

std::optional<std::string> cartLineFreeText(const CartItem&) { return std::nullopt; }

std::string cartTotalAmountText(double amount) { return PriceFormatter::format(amount); }
