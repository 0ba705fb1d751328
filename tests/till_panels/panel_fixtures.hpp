/*
 * Builds model records in memory and provides a product list whose state a test sets directly. The
 * builders fill in what the test passes and leave the other fields at the model's defaults. A
 * category made by one builder can be passed on as the group of a product.
 */
#pragma once
// Records and the till's product list for the panel tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "data/models/tenant/payment_method_config.hpp"
#include "providers/product_providers.hpp"

namespace panels_test {

// The till's product list, set by the test.
class TillProducts final : public ProductsNotifier {
 public:
  TillProducts() : ProductsNotifier(std::make_shared<ProductRepository>(), [] {}, false) {}
  // Applies the change on top of the current state, so successive calls build on each other.
  void change(ProductsState::Change next) { setState(state().copyWith(std::move(next))); }
};

inline Category category(std::int64_t id, std::string name, std::optional<std::string> color = std::nullopt,
                         std::optional<std::int64_t> parent = std::nullopt) {
  Category c;
  c.id = id;
  c.name = std::move(name);
  c.color = std::move(color);
  if (parent) {
    auto above = std::make_shared<Category>();
    // The parent carries just its id; its name and color stay at their defaults.
    above->id = parent;
    c.parent = above;
  }
  return c;
}

inline Product product(std::int64_t id, std::string name, std::optional<Category> group, double price, double stock,
                       std::string sku = {}) {
  Product p;
  p.id = id;
  p.name = std::move(name);
  p.category = std::move(group);
  p.sellingPrice = price;
  p.stockQuantity = stock;
  p.sku = std::move(sku);
  return p;
}

inline PaymentMethodConfig method(std::optional<std::int64_t> id, std::string name, std::string type, std::int64_t order = 0,
                                  bool isDefault = false) {
  PaymentMethodConfig m;
  m.id = id;
  m.name = std::move(name);
  m.methodType = std::move(type);
  // Not a parameter: every method built here is active.
  m.isActive = true;
  m.displayOrder = order;
  m.isDefault = isDefault;
  return m;
}

}  // namespace panels_test
