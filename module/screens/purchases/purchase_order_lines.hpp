#pragma once
// The lines of the purchase order editor and the rules that price them: one line being drafted (with the
// terms it was loaded with), the product list the lines choose from (filtered and ordered by restock need),
// the supplier catalogue's entry of a line, the suggested cost, the supplier prices, the comparison with
// earlier costs, the totals, and the order body the editor sends.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/page_walk.hpp"
#include "ui/controls.hpp"

// For a field to edit, in the business's convention: whole numbers without decimals ("3"), others with
// two ("2.50", or "2,50" where decimals are written with a comma) or as many as the value holds ("0.125").
std::string formatPurchaseNumber(double value);
// Two decimals ("4.50"), in the business's convention.
std::string formatPurchaseCost(double value);

struct PurchaseLineDraft {
  int key = 0;
  std::optional<std::int64_t> productId;
  std::optional<std::int64_t> variantId;
  std::optional<std::int64_t> unitId;
  std::string unitLabel = "unit";
  // Base units in one line unit (other than 1 only for a line loaded in a pack).
  double unitsPerItem = 1;
  std::optional<std::string> categoryName;
  std::optional<std::string> supplierSku;
  // Terms a loaded line came with (from a quotation or an invoice); a new line has none and sends a
  // discount of 0. Choosing another product or clearing the line drops them.
  double discountPercent = 0;
  std::optional<double> taxRate;
  ui::TextController quantity{"1"};
  ui::TextController unitCostText{typedNumberText(0, 2)};
  ui::TextController notes;

  explicit PurchaseLineDraft(int lineKey) : key(lineKey) {}
  // The typed numbers; text that does not read counts as 0 (the fields' checks refuse it before a save).
  double quantityValue() const { return readTypedNumber(quantity.text()).value_or(0); }
  double unitCost() const { return readTypedNumber(unitCostText.text()).value_or(0); }
  // Quantity × unit cost, less the line's discount.
  double subtotal() const;
  // The item of the order body.
  nlohmann::json toPayload() const;
  void clear();
  // The line of an order item; `product` is the item's product when the editor's list holds it.
  void takeOrderItem(const PurchaseOrderItem& item, const Product* product);
};

std::optional<std::string> purchaseQuantityError(const std::string& text);
std::optional<std::string> purchaseUnitCostError(const std::string& text);
// The order's shipping cost: blank is none (0); text that does not read is refused.
std::optional<std::string> purchaseShippingCostError(const std::string& text);

// ---- the product list ----

// Marked low or out of stock, or stock at or below the reorder point or the low-stock threshold.
bool needsRestock(const Product& product);
// "low_only" keeps the products that need restock; every mode but "all" puts those first, then lower
// stock, then name ignoring case. "all" keeps the order given.
std::vector<Product> sortPurchaseProducts(std::vector<Product> products, const std::string& mode);
// Each product id once, where it first appears in `first` then `second`, with the record seen last; those
// without an id dropped.
std::vector<Product> mergeProductCache(const std::vector<Product>& first, const std::vector<Product>& second);

struct PurchaseProductPage {
  std::vector<Product> products;
  bool hasMore = false;
};
inline constexpr int kPurchaseProductPageSize = 50;
inline constexpr int kPurchaseProductMaxPages = 80;
// Every product of the lookup, through the page walk: pages of `kPurchaseProductPageSize` while a page says
// more follow or is full, to `kPurchaseProductMaxPages`; `readPage` reads page n.
async::Task<WalkedRows<Product>> walkPurchaseProducts(std::function<async::Task<PurchaseProductPage>(int page)> readPage);
// The product page the lookup asks for.
ProductPageQuery purchaseProductQuery(const std::string& search, int page, std::optional<std::int64_t> warehouseId,
                                      const std::string& mode);
// The active products of a page with an id, sorted for the mode; more pages when the answer names a next
// page, or its count exceeds the rows seen up to this page.
PurchaseProductPage keptPurchaseProducts(const ProductPage& answer, int page, const std::string& mode);
// The rows of a product the options list shows under its name.
std::string purchaseProductFacts(const Product& product);

// ---- costs ----

// The active catalogue entry of a product (and variant): that variant's entries, else those without a
// variant, else any; the preferred one first, else the first.
const SupplierProduct* supplierProductFor(const std::vector<SupplierProduct>& catalogue, std::optional<std::int64_t> productId,
                                          std::optional<std::int64_t> variantId);
// The first above 0 of: the catalogue price, the variant's cost, the product's cost, its selling price.
double suggestedUnitCost(const std::vector<SupplierProduct>& catalogue, const Product& product, std::optional<std::int64_t> variantId);
// A chosen product: unit, category, the catalogue's SKU, the larger of the catalogue minimum and the
// reorder quantity, and the suggested cost. The notes stay; the loaded terms go.
void applyProductToLine(PurchaseLineDraft& line, const Product& product, const std::vector<SupplierProduct>& catalogue);
// A chosen variant (none: "Default"): SKU and cost again; quantity and unit stay.
void applyVariantToLine(PurchaseLineDraft& line, const Product& product, std::optional<std::int64_t> variantId,
                        const std::vector<SupplierProduct>& catalogue);
// Catalogue prices (and minimums) on the lines whose product the list holds; the number of lines changed.
int applySupplierPrices(const std::vector<PurchaseLineDraft*>& lines, const std::vector<Product>& products,
                        const std::vector<SupplierProduct>& catalogue);
std::string supplierPricesMessage(int count);

// "Category / Supplier SKU / MOQ 6 / On hand 12 pcs"; empty when nothing applies.
std::string purchaseLineFacts(const PurchaseLineDraft& line, const Product* product, const SupplierProduct* entry);

enum class CostChange { none, same, more, less };
struct CostComparison {
  std::string thisSupplier;  // empty: no earlier cost at all
  CostChange change = CostChange::none;
  std::string changeText;
  std::string anySupplier;  // empty: not shown
};
CostComparison compareLineCost(const PurchaseLineDraft& line, const SupplierCostInfo& info);

struct PurchaseTotals {
  double lineSubtotal = 0;
  double shipping = 0;
  double tax = 0;
  double discount = 0;
  double total = 0;
};
PurchaseTotals purchaseTotals(const std::vector<const PurchaseLineDraft*>& lines, double shipping, double tax, double discount);

// ---- the order ----

// The day a new order expects its delivery: a week after `now`, in local time.
Date purchaseOrderDefaultExpectedDate(Timestamp now);
// The local calendar day of an instant.
Date localDayOf(Timestamp instant);
// "d MMM yyyy".
std::string purchaseDayText(Date day);

struct PurchaseOrderHeader {
  std::int64_t supplierId = 0;
  Date expectedDeliveryDate = {};
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::string urgency = "normal";
  std::string shippingMethod = {};
  double shippingCost = 0;
  // The edited order's own; 0 for a new one.
  double taxAmount = 0;
  double discountPercent = 0;
  double discountAmount = 0;
  std::string supplierReference = {};
  std::string notes = {};
  std::string internalNotes = {};
};
nlohmann::json buildPurchaseOrderBody(const PurchaseOrderHeader& header, const std::vector<const PurchaseLineDraft*>& lines);
