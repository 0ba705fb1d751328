#include "core/utils/json.hpp"
#include "screens/products/product_detail_rules.hpp"

ProductDetailChip productDetailActiveChip(const Product& product) {
  if (product.isActive) return {"Active", ui::Color::rgb(0x10B981)};
  return {"Inactive", ui::Color::rgb(0x94A3B8)};
}

ProductDetailChip productDetailStockChip(const Product& product) {
  const bool low = product.isLowStockValue();
  const bool empty = product.stockQuantity < 0.0005;
  ProductDetailChip chip;
  chip.text = low ? "Low Stock" : (!product.trackInventory || !empty ? "In Stock" : "Out of Stock");
  if (product.trackInventory && empty) {
    chip.colour = ui::Color::rgb(0xEF4444);
  } else {
    chip.colour = low ? ui::Color::rgb(0xF59E0B) : ui::Color::rgb(0x10B981);
  }
  return chip;
}

ProductDetailActions productDetailActions(const ProductDetailRights& rights, const Product* product) {
  ProductDetailActions actions;
  actions.edit = rights.edit;
  actions.duplicate = rights.create;
  actions.adjustEntry = rights.adjust;
  actions.statusEntry = rights.edit && product != nullptr;
  if (actions.statusEntry) actions.statusLabel = product->isActive ? "Deactivate" : "Reactivate";
  actions.deleteEntry = product != nullptr && (rights.remove || rights.superuser);
  if (actions.deleteEntry) {
    actions.divider = rights.edit || rights.adjust;
    actions.deleteLabel = rights.superuser ? "Permanently delete" : "Delete";
  }
  actions.menu = rights.adjust || (product != nullptr && (rights.remove || rights.edit || rights.superuser));
  return actions;
}

const std::vector<ProductDetailTab>& productDetailTabs() {
  static const std::vector<ProductDetailTab> tabs{{"details", "Details"},
                                                  {"units", "Units & packs"},
                                                  {"variants", "Variants"},
                                                  {"stock", "Stock"},
                                                  {"analytics", "Analytics"}};
  return tabs;
}

bool productDetailArgumentsAskRefresh(const std::any& arguments) {
  if (const bool* flag = std::any_cast<bool>(&arguments)) return *flag;
  const auto* value = std::any_cast<nlohmann::json>(&arguments);
  if (!value) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (!value->is_object()) return false;
  const auto refresh = value->find("refresh");
  return refresh != value->end() && refresh->is_boolean() && refresh->get<bool>();
}
