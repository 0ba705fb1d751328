// The catalogue: products, their variants, categories, units, price lists, the import and low stock.

#include "screens/products/category_list_screen.hpp"
#include "screens/products/low_stock_screen.hpp"
#include "screens/products/product_detail_screen.hpp"
#include "screens/products/product_form_screen.hpp"
#include "screens/products/product_import_screen.hpp"
#include "screens/products/product_list_screen.hpp"
#include "screens/products/product_price_lists_screen.hpp"
#include "screens/products/stock_adjustment_screen.hpp"
#include "screens/products/units_screen.hpp"
#include "screens/products/variant_form_screen.hpp"
#include "screens/shared/route_table.hpp"

namespace pos_routes {

namespace {

// The product list view is built once up front and copied into the routes that need a fallback, so
// an address without a readable identifier shows the list and no error page.
void addCatalogueRoutes(RouteTable& table) {
  auto list = screen<ProductListScreen>(M::productLists);
  // A product route whose identifier does not read shows the product list.
  auto product = [list](std::string_view name, ScreenModule module) { return detail(module, name, "productId", list); };
  table.page(7, "/products/list", "pos-products", list);
  table.page(8, "/products/categories", "product-categories", screen<CategoryListScreen>(M::productEditing));
  table.page(9, "/products/price-lists", "product-price-lists", screen<ProductPriceListsScreen>(M::productLists));
  table.page(10, "/products/units", "product-units", screen<UnitsScreen>(M::productEditing));
  // Creating and editing share ProductFormScreen: here productId is present but empty, while
  // /products/:id/edit hands over the id read from its path.
  table.page(11, "/products/create", "product-create", [](const State&) {
    return screen<ProductFormScreen>(M::productEditing, {arg("productId", std::optional<Id>())});
  });
  // The two warehouse values are passed on just as the query gave them, so a missing one does not
  // divert to the product list.
  table.page(12, "/products/bulk-import", "product-bulk-import", [](const State& s) {
    return screen<ProductImportScreen>(M::productLists, {arg("warehouseId", queryNumber(s, "warehouse")),
                                                         arg("warehouseName", queryText(s, "warehouse_name"))});
  });
  table.page(13, "/products/low-stock", "product-low-stock", screen<LowStockScreen>(M::productLists));
  table.page(14, "/products/variants/create", "variant-create", [list](const State& s) {
    // A new variant needs its parent: ?product_id=12 opens the form for product 12, and without a
    // readable number the list is shown.
    const auto productId = queryNumber(s, "product_id");
    if (!productId) return list;
    return screen<ProductVariantFormScreen>(M::productEditing,
                  {arg("productId", *productId), arg("variantId", std::optional<Id>())});
  });
  table.page(15, "/products/variants/:id/edit", "variant-edit", [list](const State& s) {
    const auto variantId = pathNumber(s, "id");
    if (!variantId) return list;
    // Only the variant id is required here; /products/variants/7/edit without a product_id opens
    // variant 7 with productId 0.
    return screen<ProductVariantFormScreen>(M::productEditing,
                  {arg("productId", queryNumber(s, "product_id").value_or(0)), arg("variantId", *variantId)});
  });
  table.page(16, "/products/variants", "variants", [list](const State& s) {
    // A product's variants have no screen of their own in this table, so the address opens that
    // product's detail screen.
    const auto productId = queryNumber(s, "product_id");
    return productId ? screen(M::productLists, screenName<ProductDetailScreen>(), {arg("productId", *productId)}) : list;
  });
  table.page(242, "/products/:id/edit", "product-edit", product(screenName<ProductFormScreen>(), M::productEditing));
  table.page(243, "/products/:id", "product-detail", product(screenName<ProductDetailScreen>(), M::productLists));
  table.page(244, "/products/:id/stock-adjustment", "product-stock-adjustment",
             product(screenName<StockAdjustmentScreen>(), M::productLists));
}

// addCatalogueRoutes is local to this file, so constructing this object during static
// initialization is what hands it over, together with the business shell.
const RouteRegistration kCatalogueRoutes{RouteShell::business, addCatalogueRoutes};

}  // namespace

}  // namespace pos_routes
