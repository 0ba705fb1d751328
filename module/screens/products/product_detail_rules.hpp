#pragma once
// What the product detail screen's frame shows from the product and the user's rights: the stock chip,
// the app bar's buttons and the entries of its menu, and the tabs.

#include <any>
#include <string>
#include <vector>

#include "data/models/catalogue/product.hpp"
#include "ui/backend.hpp"

struct ProductDetailChip {
  std::string text;
  ui::Color colour;
};
// "Active" green or "Inactive" grey.
ProductDetailChip productDetailActiveChip(const Product& product);
// The text and the colour are decided apart: "Low Stock" when low, else "In Stock" or "Out of Stock";
// red when tracked and below 0.0005, else amber when low, else green.
ProductDetailChip productDetailStockChip(const Product& product);

struct ProductDetailRights {
  bool edit = false, create = false, remove = false, adjust = false, superuser = false;
};
struct ProductDetailActions {
  bool edit = false, duplicate = false, menu = false;
  // Menu entries in order: "stock", "status", a divider, "delete".
  bool adjustEntry = false, statusEntry = false, divider = false, deleteEntry = false;
  std::string statusLabel;  // "Deactivate" or "Reactivate"
  std::string deleteLabel;  // "Permanently delete" or "Delete"
};
// `product` is the loaded product, or null before it has loaded.
ProductDetailActions productDetailActions(const ProductDetailRights& rights, const Product* product);

struct ProductDetailTab {
  std::string key, label;
};
// Whether the arguments the page was opened with ask for a reload when it becomes the current page again:
// the boolean true, or a JSON object whose "refresh" is the boolean true.
bool productDetailArgumentsAskRefresh(const std::any& arguments);

// "details", "units", "variants", "stock", "analytics".
const std::vector<ProductDetailTab>& productDetailTabs();
