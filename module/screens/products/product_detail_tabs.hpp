#pragma once
// The Details, Stock and Variants tabs of the product detail screen, and the titled cards and labelled
// rows every tab of that screen is made of. The tabs only show the product they are given; their actions
// (adjust stock, add, edit or delete a variant) are the screen's callbacks.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/models/catalogue/product.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "ui/ui.hpp"

// One labelled value: the label in a grey column 120 wide, the value beside it.
struct InfoRow {
  ui::Key key = {};
  std::string label = {};
  std::string value = {};
  std::optional<ui::Color> valueColour = {};
  bool multiLine = false;  // label and value aligned at the top
  ui::Node build(ui::BuildContext& context) const;
};

// A titled card of rows under a thin divider.
struct InfoCard {
  ui::Key key = {};
  std::string title = {};
  ui::Nodes rows = {};
  ui::Node build(ui::BuildContext& context) const;
};

// "Basic Information", "Pricing", "Dimensions & Weight" and "Meta Information".
struct ProductDetailsTab {
  Product product;
  ui::Node build(ui::BuildContext& context) const;
};

// "Stock Information", the free-with card, "By warehouse" (only with lines of stock) and "Adjust Stock".
struct ProductStockTab {
  Product product;
  // The product's warehouse lines; none while they are read or when the read failed.
  std::optional<std::vector<StockItem>> warehouseLines = {};
  ui::Node freeWith = {};
  bool mayAdjust = false;
  std::function<void()> onAdjust = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One card per variant, or the empty state; "Add Variant" for users who may manage variants.
struct ProductVariantsTab {
  Product product;
  bool mayManage = false;
  bool mayDelete = false;
  std::function<void()> onAdd = {};
  std::function<void(const ProductVariant&)> onEdit = {};
  std::function<void(const ProductVariant&)> onDelete = {};
  ui::Node build(ui::BuildContext& context) const;
};
