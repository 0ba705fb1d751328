#pragma once
// "Add Product Receipt": the dialog that adds a line to a receipt taken straight from a supplier. The
// product comes from the purchase product field (the form's products of the warehouse, the server's pages
// for a typed search) or is created on the spot; the dialog takes the quantities, the reject reason, the
// cost and new prices, and the batch, or a first batch split.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "screens/purchases/goods_receipt_lines.hpp"
#include "screens/purchases/purchase_product_field.hpp"
#include "ui/ui.hpp"

struct GoodsReceiptProductDialog {
  std::shared_ptr<const std::vector<Product>> products = {};
  bool catalogueComplete = false;
  PurchaseProductFetch fetchPage = {};
  // A product picked in the field, for the form's own list.
  std::function<void(const Product&)> onPicked = {};
  std::function<async::Task<std::optional<Product>>()> quickCreate = {};
};

async::Task<std::optional<ReceiptLine>> showGoodsReceiptProductDialog(ui::BuildContext& context, GoodsReceiptProductDialog dialog);
