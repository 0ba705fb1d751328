#pragma once
// Creating a catalogue product from a purchasing page: the write (through the products state holder, so
// it works offline) and the small "Add Product" dialog over it. A product made without a selling price is
// sent without one, never priced at its cost or at 0; the caller says it still needs a price.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "ui/ui.hpp"

class ProductsNotifier;

struct PurchaseProductDraft {
  std::string name = {};
  double costPrice = 0;
  std::optional<double> sellingPrice = std::nullopt;
};

// Fails with the products state's error, else "Product could not be added".
async::Task<Product> createPurchaseProduct(ProductsNotifier& products, PurchaseProductDraft draft);

// The created product, or none when cancelled.
async::Task<std::optional<Product>> showQuickCreatePurchaseProduct(ui::BuildContext& context, ProductsNotifier& products,
                                                                  bool costRequired = true);
