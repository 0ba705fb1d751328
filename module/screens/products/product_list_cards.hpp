#pragma once
// One product of the catalogue as a card of the grid or a row of the list: picture, name, category, EIS
// link, raw-material flag, stock with its unit and status, price, and the menu of the actions the catalogue
// hands over (an action left empty is not offered). They hold no state of their own.

#include <functional>
#include <string>
#include <vector>

#include "data/models/catalogue/product.hpp"
#include "providers/products_state.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

using ProductAction = std::function<void(const Product&)>;

// What the catalogue lets a card or row do with its product; `open` is always given.
struct CatalogueActions {
  ProductAction open = {};
  ProductAction edit = {};
  ProductAction duplicate = {};
  ProductAction remove = {};
  ProductAction removePermanently = {};  // rows only; a card's single delete entry is `remove`
};

// What the grid and the list show: the products loaded, then a trailing cell while more pages exist.
struct ProductCatalogueRows {
  ProductList products = {};
  bool isLoading = false;
  bool hasMore = false;
  ui::ScrollController* controller = nullptr;
  bool dark = false;
  bool administrator = false;  // the grid's delete entry reads "Permanently delete"
  CatalogueActions actions = {};
  double bottomInset = 0;  // room below the last cell, for a floating button over the grid or list
};

// The cards, 4 columns on the desktop and 2 otherwise.
struct ProductCatalogueGrid {
  ui::Key key = {};
  ProductCatalogueRows rows = {};
  bool desktop = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct ProductCatalogueCard {
  ui::Key key = {};
  Product product = {};
  bool dark = false;
  bool administrator = false;
  CatalogueActions actions = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The rows.
struct ProductCatalogueList {
  ui::Key key = {};
  ProductCatalogueRows rows = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct ProductCatalogueRow {
  ui::Key key = {};
  Product product = {};
  bool dark = false;
  CatalogueActions actions = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A tiny tag: icon and label in its colour on a light tint of it.
struct CatalogueMiniBadge {
  ui::Key key = {};
  std::string label = {};
  ui::Color color = {};
  std::string icon = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A button opening a menu of `entries`; the chosen entry's value goes to `onChosen`.
struct CatalogueMenuProps {
  std::vector<ui::MenuEntry> entries = {};
  std::function<void(const std::string&)> onChosen = {};
  std::string tooltip = "More";
  bool round = false;  // a filled circle, for use over a picture
};

class CatalogueMenuButton final : public ui::StatefulViewOf<CatalogueMenuProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> open();
};

// The menu entries of a card or a row for the actions given, in their order.
std::vector<ui::MenuEntry> productCardMenu(const CatalogueActions& actions, bool administrator);
std::vector<ui::MenuEntry> productRowMenu(const CatalogueActions& actions);
