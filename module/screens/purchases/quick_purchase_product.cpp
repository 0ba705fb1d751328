/*
 * Turns a few typed values into a new product and writes it through the products notifier. The
 * dialog function describes the fields and passes the dialog a callback, which reads the typed
 * text into a draft and hands it to the writing function, so a product added from the dialog takes
 * the same write and failure path as one created directly.
 */
#include "screens/purchases/quick_purchase_product.hpp"

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "providers/products_notifier.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/quick_create_dialog.hpp"

async::Task<Product> createPurchaseProduct(ProductsNotifier& products, PurchaseProductDraft draft) {
  // Keeps the notifier alive across the co_await below, since the caller passed only a plain
  // reference.
  const auto keep = products.shared_from_this();
  nlohmann::json data{{"name", trimText(draft.name)},
                      {"cost_price", draft.costPrice},
                      {"stock_quantity", 0},
                      {"is_active", true},
                      {"track_inventory", true}};
  // The key is left out when there is no selling price, so "no price yet" stays distinct from a
  // price of 0.
  if (draft.sellingPrice) data["selling_price"] = *draft.sellingPrice;
  const auto created = co_await products.createProduct(std::move(data));
  if (!created) throw std::runtime_error(products.state().error.value_or("Product could not be added"));
  co_return *created;
}

async::Task<std::optional<Product>> showQuickCreatePurchaseProduct(ui::BuildContext& context, ProductsNotifier& products,
                                                                  bool costRequired) {
  auto keep = std::static_pointer_cast<ProductsNotifier>(products.shared_from_this());
  auto validNumber = [](const char* message) {
    return [message](const std::string& text) -> std::optional<std::string> {
      // Blank text passes, leaving it to the field's `required` flag whether a value must be
      // entered.
      if (trimView(text).empty()) return std::nullopt;
      const auto value = readRfqNumber(text);
      if (!value || *value < 0) return std::string(message);
      return std::nullopt;
    };
  };
  std::vector<QuickCreateField> fields{
      {.key = "name", .label = "Product Name", .required = true, .hint = std::string("e.g. Paracetamol 500mg")},
      {.key = "cost_price", .label = "Cost Price", .type = QuickCreateFieldType::number, .required = costRequired,
       .hint = costRequired ? std::optional<std::string>() : std::optional<std::string>("Optional - suppliers will quote it"),
       .validator = validNumber("Enter a valid cost")},
      {.key = "selling_price", .label = "Selling Price", .type = QuickCreateFieldType::number, .validator = validNumber("Enter a valid price")}};
  std::function<async::Task<std::optional<Product>>(QuickCreateValues)> create =
      [keep](QuickCreateValues values) -> async::Task<std::optional<Product>> {
    PurchaseProductDraft draft{.name = values.value("name", std::string())};
    // A cost that cannot be read becomes 0, while an unreadable selling price stays none and is
    // then not sent.
    draft.costPrice = readRfqNumber(values.value("cost_price", std::string())).value_or(0);
    draft.sellingPrice = readRfqNumber(values.value("selling_price", std::string()));
    co_return co_await createPurchaseProduct(*keep, std::move(draft));
  };
  co_return co_await showQuickCreateOptionDialog<Product>(context, std::move(fields), "add_box", create, "Add Product", "Create product");
}
