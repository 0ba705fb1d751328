/*
 * Writes a new product from a purchasing page and runs the small dialog that collects its fields.
 * The dialog's texts pass through the price validators, then the `create` callback reads them into
 * a PurchaseProductDraft and sends it by way of dialogKeyedCreate, which calls
 * createPurchaseProduct with the key to use. One WriteKey is shared by every press of the submit
 * button in the same dialog. Both coroutines hold the notifier by shared pointer, so it has to be
 * owned by one already.
 */
#include "screens/shared/quick_purchase_product.hpp"

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "providers/products_notifier.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/quick_create_dialog.hpp"

async::Task<Product> createPurchaseProduct(ProductsNotifier& products, PurchaseProductDraft draft, std::string key) {
  // Holds the notifier alive across the co_await below; the caller's reference alone would not, if
  // its owner let go while the write is under way.
  const auto keep = products.shared_from_this();
  nlohmann::json data{{"name", trimText(draft.name)},
                      {"cost_price", draft.costPrice},
                      {"stock_quantity", 0},
                      {"is_active", true},
                      {"track_inventory", true}};
  if (draft.sellingPrice) data["selling_price"] = *draft.sellingPrice;
  if (draft.warehouseId) data["warehouse_id"] = *draft.warehouseId;
  if (draft.unitId) data["unit_id"] = *draft.unitId;
  std::vector<std::string> noImages;
  const auto created = co_await products.createProductWithImages(std::move(data), std::move(noImages), std::move(key));
  if (!created) throw std::runtime_error("Product could not be added");
  co_return *created;
}

namespace {

std::optional<std::string> priceError(const std::string& text, bool required, const char* blank, const char* invalid) {
  // Blank is decided before the number is read, so an optional field left as spaces passes while a
  // required one gets the `blank` text. Zero is accepted: "0" passes, "-5" gets the `invalid`
  // text.
  if (trimView(text).empty()) return required ? std::optional<std::string>(blank) : std::nullopt;
  const auto value = readTypedNumber(text);
  if (!value || *value < 0) return std::string(invalid);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> quickPurchaseCostError(const std::string& text, bool required) {
  return priceError(text, required, "Enter the cost", "Enter a valid cost");
}

std::optional<std::string> quickPurchasePriceError(const std::string& text, bool required) {
  return priceError(text, required, "Enter the selling price", "Enter a valid price");
}

async::Task<std::optional<Product>> showQuickCreatePurchaseProduct(ui::BuildContext& context, ProductsNotifier& products,
                                                                  QuickPurchaseProductOptions options) {
  // The pointer is cast back to ProductsNotifier because the callbacks below call
  // createPurchaseProduct with `*keep`, where keeping the object alive would not be enough.
  auto keep = std::static_pointer_cast<ProductsNotifier>(products.shared_from_this());
  std::vector<QuickCreateField> fields{{.key = "name", .label = options.nameLabel, .required = true, .hint = options.nameHint,
                                        .initialValue = options.initialName}};
  if (options.askCost) {
    const bool required = options.costRequired;
    fields.push_back({.key = "cost_price", .label = "Cost Price", .type = QuickCreateFieldType::number, .required = required,
                      .hint = required ? std::optional<std::string>() : std::optional<std::string>("Optional - suppliers will quote it"),
                      .validator = [required](const std::string& text) { return quickPurchaseCostError(text, required); }});
  }
  const bool priceRequired = options.sellingPriceRequired;
  fields.push_back({.key = "selling_price", .label = "Selling Price", .type = QuickCreateFieldType::number, .required = priceRequired,
                    .hint = priceRequired ? std::optional<std::string>() : std::optional<std::string>("Optional"),
                    .validator = [priceRequired](const std::string& text) { return quickPurchasePriceError(text, priceRequired); }});
  const auto warehouseId = options.warehouseId;
  const auto unitId = options.unitId;
  // The dialog's one key: created again after an answer that never came, the same product goes under it.
  auto key = std::make_shared<WriteKey>([] { return ProductRepository::newProductKey(); });
  std::function<async::Task<std::optional<Product>>(QuickCreateValues)> create =
      [keep, warehouseId, unitId, key](QuickCreateValues values) -> async::Task<std::optional<Product>> {
    PurchaseProductDraft draft{.name = values.value("name", std::string()), .warehouseId = warehouseId, .unitId = unitId};
    // When the cost was not asked or was left blank there is no number to read, and the cost
    // becomes 0. The selling price on the next line stays an optional instead, so blank and "0"
    // remain different answers.
    draft.costPrice = readTypedNumber(values.value("cost_price", std::string())).value_or(0);
    draft.sellingPrice = readTypedNumber(values.value("selling_price", std::string()));
    // An absent selling price is put in as null, which keeps this content distinct from that of a
    // product priced at 0.
    const nlohmann::json content{{"name", draft.name}, {"cost_price", draft.costPrice},
                                 {"selling_price", draft.sellingPrice ? nlohmann::json(*draft.sellingPrice) : nlohmann::json()}};
    std::function<async::Task<Product>(std::string)> send = [keep, draft](std::string sentKey) {
      return createPurchaseProduct(*keep, draft, std::move(sentKey));
    };
    co_return co_await dialogKeyedCreate<Product>(key, content, kAnyReadBack, std::move(send));
  };
  co_return co_await showQuickCreateOptionDialog<Product>(context, std::move(fields), "inventory_2", create, options.title,
                                                          options.submitLabel);
}
