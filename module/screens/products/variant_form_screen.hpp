#pragma once
// The page that creates, edits and deletes one variant of a product.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/catalogue/product_variant.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct ProductVariantFormProps {
  std::int64_t productId = 0;
  std::optional<std::int64_t> variantId = {};  // none: a new variant
};

class ProductVariantFormScreen final : public ui::ConsumerStatefulViewOf<ProductVariantFormProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  bool editing() const { return props().variantId.has_value(); }
  // An existing variant is saved only once it has loaded, so a failed load never saves an empty form over it.
  bool mayBeSaved() const { return !editing() || loaded_.has_value(); }
  async::Task<void> load();
  async::Task<void> saveVariant();
  async::Task<void> confirmDelete();
  void markStale();

  ui::TextController name_, sku_, barcode_, costPrice_, sellingPrice_, stockQuantity_, attributes_;
  bool active_ = true;
  std::optional<ProductVariant> loaded_;
  bool loading_ = false;
  bool saving_ = false;
  // The create's key, kept for the form's life: the same variant saved again after a lost answer goes under it.
  WriteKey createKey_{"variant"};
  bool deleting_ = false;
  // The refusals of the last press of the main button, by field.
  std::map<std::string, std::string> errors_;
};
