#pragma once
// The product tile of the selling grids (the till's product browser, the restaurant check's menu): the
// picture, name, price and stock of a product, a mark while it is in the cart, a greyed face when it
// cannot be sold, and a tap anywhere on it to add it. It shrinks a little while pressed.

#include <functional>
#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "core/utils/product_selling.hpp"
#include "ui/ui.hpp"

struct TerminalProductCard {
  ui::Key key = {};
  nlohmann::json product = nlohmann::json::object();
  bool dark = false;
  std::function<void()> onAdd = {};
  std::function<void()> onOptions = {};  // shows the options button
  std::optional<std::string> subtitle = {};
  std::optional<std::string> cartLabel = {};  // in place of the bare quantity on the cart badge
  bool checkStock = false;                    // a sold-out product counts as unavailable
  double cartQuantity = 0;
  std::optional<std::string> unavailableLabel = {};

  ui::Node build(ui::BuildContext& context) const;
};

// What a tile shows, worked out from its inputs.
struct TerminalProductFace {
  bool unavailable = false;
  bool low = false;
  bool inCart = false;
  std::string cartBadge;      // the cart label, or the quantity
  std::string cartSemantics;  // the cart label, or the quantity and " in cart"
  std::string unavailableBadge;
  std::string price;       // empty without a price above 0
  std::string stockBadge;  // empty when nothing is in stock
  std::string placeholder;  // the initial of the picture's placeholder

  static TerminalProductFace of(const TerminalProductCard& card);
};

// The till's product grid for an available width.
struct TerminalProductGrid {
  int columns = 1;
  double tileHeight = 210;
  double spacing = 10;

  bool operator==(const TerminalProductGrid&) const = default;
};

TerminalProductGrid terminalProductGridDelegate(double width);
