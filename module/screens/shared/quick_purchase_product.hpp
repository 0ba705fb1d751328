#pragma once
// Creating a catalogue product from a purchasing page: the write (through the products state holder, so
// it works offline) and the small "Add Product" dialog over it. A product made without a selling price is
// sent without one, never priced at its cost or at 0; the caller says it still needs a price.

#include <cstdint>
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
  // The warehouse to make it in and its unit; none: the server's defaults.
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::int64_t> unitId = std::nullopt;
};

// What each purchasing or production form asks of the dialog.
struct QuickPurchaseProductOptions {
  std::string title = "Add Product";
  std::string submitLabel = "Create product";
  std::string nameLabel = "Product Name";
  std::string nameHint = "e.g. Paracetamol 500mg";
  std::optional<std::string> initialName = std::nullopt;
  // Without the cost field the product is made at cost 0.
  bool askCost = true;
  bool costRequired = true;
  bool sellingPriceRequired = false;
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::optional<std::int64_t> unitId = std::nullopt;
};

// The checks of the dialog's price fields: blank passes unless required ("Enter the cost", "Enter the
// selling price"); a text that is no finite number, or below 0, fails ("Enter a valid cost", "Enter a
// valid price").
std::optional<std::string> quickPurchaseCostError(const std::string& text, bool required);
std::optional<std::string> quickPurchasePriceError(const std::string& text, bool required);

// Sent under `key` (the caller's, held for the retries of the same product; a new one when empty); fails
// with the create's failure.
async::Task<Product> createPurchaseProduct(ProductsNotifier& products, PurchaseProductDraft draft, std::string key = {});

// The created product, or none when cancelled.
async::Task<std::optional<Product>> showQuickCreatePurchaseProduct(ui::BuildContext& context, ProductsNotifier& products,
                                                                  QuickPurchaseProductOptions options = {});
