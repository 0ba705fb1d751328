/*
 * Fills purchase order lines from products, stored orders and a supplier's catalogue, checks and
 * prices them, and builds the JSON body of the order. Picking a product or variant looks up the
 * supplier's entry through supplierProductFor and writes quantity and cost as text into the line's
 * fields. Subtotals, comparisons, totals and the payload then take their numbers from the line
 * again, so what stands in the fields is what gets sent. The product list helpers build the query,
 * filter and sort each page, and tell the page walk whether to go on.
 */
#include "screens/purchases/purchase_order_lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using json = nlohmann::json;

// Always prints the given number of decimals: 12 with one decimal gives "12.0".
std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The finite check comes first because infinity equals its own floor. The 1e15 bound stays within
// the range where a double holds each integer exactly; -3 is whole, 2.5 and NaN are not.
bool isWhole(double value) { return std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15; }

}  // namespace

std::string formatPurchaseNumber(double value) {
  if (isWhole(value)) return typedNumberText(value, 0);
  // At least two decimals, and every digit the value holds: the field reads back as the stored quantity.
  const NumberConvention convention = NumberConvention::current();
  const std::string shortest = typedNumberText(value, std::nullopt, convention);
  const std::size_t point = shortest.find(convention.decimal);
  // Counts the characters after the decimal mark, whose length depends on the convention. With a
  // point, "2.5" has one and is written again as "2.50", while "2.125" has three and stays as it
  // is.
  const bool longer = point != std::string::npos && shortest.size() - point - convention.decimal.size() > 2;
  return longer ? shortest : typedNumberText(value, 2, convention);
}

std::string formatPurchaseCost(double value) { return typedNumberText(value, 2); }

// 10 at 4.00 with 25 percent off gives 40 * 0.75 = 30. A discount of zero or less leaves the gross
// amount unchanged.
double PurchaseLineDraft::subtotal() const {
  const double gross = quantityValue() * unitCost();
  return discountPercent > 0 ? gross * (1 - discountPercent / 100.0) : gross;
}

json PurchaseLineDraft::toPayload() const {
  json item = json::object();
  // The product key is always present, null when no product is chosen; the other optional keys are
  // left out when they have no value.
  item["product"] = productId ? json(*productId) : json();
  if (variantId) item["variant"] = *variantId;
  item["quantity"] = quantityValue();
  if (unitId) item["unit"] = *unitId;
  item["unit_cost"] = unitCost();
  item["discount_percent"] = discountPercent;
  if (taxRate) item["tax_rate"] = *taxRate;
  // Blank or whitespace-only texts are left out, and others go trimmed.
  if (supplierSku && !trimView(*supplierSku).empty()) item["supplier_sku"] = trimText(*supplierSku);
  if (!trimView(notes.text()).empty()) item["notes"] = trimText(notes.text());
  return item;
}

// Puts the line back to an empty one of quantity 1 and cost 0, notes included. A new field on the
// draft must be reset here too, or it carries over to the next product.
void PurchaseLineDraft::clear() {
  productId.reset();
  variantId.reset();
  unitId.reset();
  categoryName.reset();
  supplierSku.reset();
  discountPercent = 0;
  taxRate.reset();
  unitLabel = "unit";
  unitsPerItem = 1;
  quantity.setText("1");
  unitCostText.setText(formatPurchaseCost(0));
  notes.clear();
}

// Fills the line from a stored order item. The product may be null: the unit then reads "unit"
// unless the item is in a pack, and the category stays empty.
void PurchaseLineDraft::takeOrderItem(const PurchaseOrderItem& item, const Product* product) {
  // A pack brings its own label and size, and unitsPerItem later scales the supplier's past costs
  // in compareLineCost.
  if (item.inPack()) {
    unitLabel = item.unitLabel;
    unitsPerItem = item.unitsPerItem;
  } else {
    unitsPerItem = 1;
    unitLabel = product ? product->formattedUnit() : std::string("unit");
  }
  productId = item.product;
  variantId = item.variant;
  unitId = item.unit;
  categoryName.reset();
  if (product && product->category) categoryName = product->category->name;
  supplierSku = item.supplierSku;
  discountPercent = item.discountPercent;
  taxRate = item.taxRate;
  // Uses the format that keeps more than two decimals, so loading a quantity such as 0.125 does
  // not round it.
  quantity.setText(formatPurchaseNumber(item.quantity));
  unitCostText.setText(formatPurchaseCost(item.unitCost));
  notes.setText(item.notes.value_or(""));
}

std::optional<std::string> purchaseQuantityError(const std::string& text) {
  // Text that cannot be read counts as 0 and fails. The negated comparison also refuses NaN, which
  // "<= 0" would let through.
  if (!(readTypedNumber(text).value_or(0) > 0)) return std::string("Quantity must be greater than 0");
  return std::nullopt;
}

std::optional<std::string> purchaseUnitCostError(const std::string& text) {
  const auto cost = readTypedNumber(text);
  if (!cost) return std::string("Enter a valid cost");
  // Zero is accepted, so a free item can be ordered.
  if (*cost < 0) return std::string("Cost cannot be negative");
  return std::nullopt;
}

std::optional<std::string> purchaseShippingCostError(const std::string& text) {
  // Blank passes; only text that does not read as a number is refused.
  if (trimView(text).empty() || readTypedNumber(text)) return std::nullopt;
  return std::string("Enter a valid shipping cost");
}

// ---- the product list ----

bool needsRestock(const Product& product) {
  // An unset flag counts as false and the stock figures still decide. The limits are inclusive: 5
  // in stock with a reorder point of 5 needs restocking.
  return product.isLowStock.value_or(false) || product.isOutOfStock.value_or(false) ||
         product.stockQuantity <= product.reorderPoint || product.stockQuantity <= product.lowStockThreshold;
}

std::vector<Product> sortPurchaseProducts(std::vector<Product> products, const std::string& mode) {
  // "all" keeps the order it was given. Each other mode is sorted below, and "low_only" is
  // filtered first.
  if (mode == "all") return products;
  if (mode == "low_only") {
    std::erase_if(products, [](const Product& product) { return !needsRestock(product); });
  }
  // Products to restock come first, then lower stock, then the name without regard to case. One
  // that needs restocking with 8 left goes before one that does not with 3. Full ties keep their
  // incoming order.
  std::stable_sort(products.begin(), products.end(), [](const Product& a, const Product& b) {
    const bool restockA = needsRestock(a);
    const bool restockB = needsRestock(b);
    if (restockA != restockB) return restockA;
    if (a.stockQuantity != b.stockQuantity) return a.stockQuantity < b.stockQuantity;
    return lowerText(a.name) < lowerText(b.name);
  });
  return products;
}

// A product keeps the place where its id first appeared but takes the latest data: {1, 2} merged
// with {2 changed, 3} gives 1, 2 changed, 3. Rows without an id are dropped.
std::vector<Product> mergeProductCache(const std::vector<Product>& first, const std::vector<Product>& second) {
  std::vector<Product> merged;
  std::map<std::int64_t, std::size_t> at;
  for (const auto* list : {&first, &second}) {
    for (const auto& product : *list) {
      if (!product.id) continue;
      const auto found = at.find(*product.id);
      if (found != at.end()) {
        merged[found->second] = product;
      } else {
        at.emplace(*product.id, merged.size());
        merged.push_back(product);
      }
    }
  }
  return merged;
}

async::Task<WalkedRows<Product>> walkPurchaseProducts(std::function<async::Task<PurchaseProductPage>(int page)> readPage) {
  std::function<async::Task<RowsPage<Product>>(int)> read = [readPage](int number) -> async::Task<RowsPage<Product>> {
    PurchaseProductPage page = co_await readPage(number);
    // hasMore is passed on explicitly because a page's rows are already filtered, so their number
    // does not tell whether the list has ended.
    co_return RowsPage<Product>{.rows = std::move(page.products), .next = page.hasMore};
  };
  const RowWalk walk{.pageSize = kPurchaseProductPageSize, .fullPage = FullPage::continues, .maxPages = kPurchaseProductMaxPages};
  co_return co_await walkRows<Product>(walk, std::move(read));
}

ProductPageQuery purchaseProductQuery(const std::string& search, int page, std::optional<std::int64_t> warehouseId,
                                      const std::string& mode) {
  ProductPageQuery query{.page = page, .pageSize = kPurchaseProductPageSize, .isActive = true};
  const std::string trimmed = trimText(search);
  // A blank search leaves the filter unset and does not send an empty text.
  if (!trimmed.empty()) query.search = trimmed;
  query.warehouseId = warehouseId;
  query.inWarehouseId = warehouseId;
  // Each mode sets its own field: "low_only" the stock status, "low_first" the purchase priority,
  // "all" the ordering by name.
  if (mode == "low_only") query.stockStatus = std::string("low_stock");
  query.purchasePriority = mode == "low_first";
  if (mode == "all") query.ordering = std::string("name");
  return query;
}

PurchaseProductPage keptPurchaseProducts(const ProductPage& answer, int page, const std::string& mode) {
  PurchaseProductPage kept;
  for (const auto& product : answer.results) {
    // Products without an id or not active are dropped here, so a page can come back shorter than
    // it was read.
    if (product.id && product.isActive) kept.products.push_back(product);
  }
  // Sorts within this page only; the order across pages is the server's.
  kept.products = sortPurchaseProducts(std::move(kept.products), mode);
  if (answer.next && !answer.next->empty()) {
    kept.hasMore = true;
  } else {
    // Used when the answer has no next link. Pages count from 1, so page 3 has seen two full pages
    // plus its own rows. The unfiltered rows are counted, because the server's count includes the
    // ones dropped above. The cast comes before the multiplication so that it is done in 64 bits.
    const auto seen = static_cast<std::int64_t>(page - 1) * kPurchaseProductPageSize + static_cast<std::int64_t>(answer.results.size());
    kept.hasMore = answer.count > 0 && seen < answer.count;
  }
  return kept;
}

std::string purchaseProductFacts(const Product& product) {
  std::string facts = product.formattedUnit() + " / Stock " + product.formattedStock();
  if (product.reorderQuantity) facts += " / Reorder " + fixed(*product.reorderQuantity, 1);
  return facts;
}

// ---- costs ----

const SupplierProduct* supplierProductFor(const std::vector<SupplierProduct>& catalogue, std::optional<std::int64_t> productId,
                                          std::optional<std::int64_t> variantId) {
  // The result points into the catalogue, so it is valid only while that vector is unchanged; null
  // means no match.
  if (!productId) return nullptr;
  std::vector<const SupplierProduct*> candidates;
  for (const auto& entry : catalogue) {
    if (entry.product == *productId && entry.isActive) candidates.push_back(&entry);
  }
  // The first preferred entry wins, otherwise the first in catalogue order.
  const auto pick = [](const std::vector<const SupplierProduct*>& among) -> const SupplierProduct* {
    if (among.empty()) return nullptr;
    for (const auto* entry : among) {
      if (entry->isPreferred) return entry;
    }
    return among.front();
  };
  // Three steps, from narrow to wide: entries for this exact variant, entries without a variant,
  // then any active entry of the product. The preferred mark counts only within a step, so an
  // exact entry beats a preferred general one.
  if (variantId) {
    std::vector<const SupplierProduct*> exact;
    for (const auto* entry : candidates) {
      if (entry->variant == variantId) exact.push_back(entry);
    }
    if (!exact.empty()) return pick(exact);
  }
  std::vector<const SupplierProduct*> plain;
  for (const auto* entry : candidates) {
    if (!entry->variant) plain.push_back(entry);
  }
  if (!plain.empty()) return pick(plain);
  // Reached when the product has only entries for other variants, or none at all, which gives
  // null.
  return pick(candidates);
}

// Takes the first positive price from the supplier's entry, the variant, the product's cost and
// its selling price. With an entry at 0, no variant and a product cost of 4.20, the result is
// 4.20; with none it is 0.
double suggestedUnitCost(const std::vector<SupplierProduct>& catalogue, const Product& product, std::optional<std::int64_t> variantId) {
  if (const auto* entry = supplierProductFor(catalogue, product.id, variantId); entry && entry->costPrice > 0) return entry->costPrice;
  if (variantId) {
    for (const auto& variant : product.variants) {
      if (variant.id == *variantId) {
        if (variant.costPrice > 0) return variant.costPrice;
        // A variant found without a cost falls through to the product's prices.
        break;
      }
    }
  }
  if (product.costPrice > 0) return product.costPrice;
  if (product.sellingPrice > 0) return product.sellingPrice;
  return 0;
}

// Resets the variant, unit, discount and tax along with the product, so nothing from the former
// product is left; the line's notes are kept.
void applyProductToLine(PurchaseLineDraft& line, const Product& product, const std::vector<SupplierProduct>& catalogue) {
  const SupplierProduct* entry = supplierProductFor(catalogue, product.id, std::nullopt);
  line.productId = product.id;
  line.variantId.reset();
  line.unitLabel = product.formattedUnit();
  line.unitId.reset();
  line.unitsPerItem = 1;
  line.categoryName.reset();
  if (product.category) line.categoryName = product.category->name;
  line.supplierSku.reset();
  if (entry) line.supplierSku = entry->supplierSku;
  line.discountPercent = 0;
  line.taxRate.reset();
  const double minimum = entry ? static_cast<double>(entry->minimumOrderQuantity) : 1.0;
  // The larger of the supplier's minimum and the reorder quantity: a minimum of 12 with a reorder
  // quantity of 5 gives 12, with 20 it gives 20. Without either it is 1.
  line.quantity.setText(formatPurchaseNumber(std::max(minimum, product.reorderQuantity.value_or(1))));
  line.unitCostText.setText(formatPurchaseCost(suggestedUnitCost(catalogue, product, std::nullopt)));
}

// Changes only the variant, supplier code and cost; quantity, unit and discount stay as entered.
// An empty variantId goes back to the product's general entry.
void applyVariantToLine(PurchaseLineDraft& line, const Product& product, std::optional<std::int64_t> variantId,
                        const std::vector<SupplierProduct>& catalogue) {
  const SupplierProduct* entry = supplierProductFor(catalogue, product.id, variantId);
  line.variantId = variantId;
  line.supplierSku.reset();
  if (entry) line.supplierSku = entry->supplierSku;
  line.unitCostText.setText(formatPurchaseCost(suggestedUnitCost(catalogue, product, variantId)));
}

// Returns how many lines took a supplier price, including those whose cost was already the same.
int applySupplierPrices(const std::vector<PurchaseLineDraft*>& lines, const std::vector<Product>& products,
                        const std::vector<SupplierProduct>& catalogue) {
  if (catalogue.empty()) return 0;
  int count = 0;
  for (PurchaseLineDraft* line : lines) {
    if (!line->productId) continue;
    const bool listed = std::any_of(products.begin(), products.end(), [&](const Product& p) { return p.id == line->productId; });
    if (!listed) continue;
    const SupplierProduct* entry = supplierProductFor(catalogue, line->productId, line->variantId);
    // An entry without a positive cost leaves the whole line untouched, its quantity and supplier
    // code included.
    if (!entry || !(entry->costPrice > 0)) continue;
    line->unitCostText.setText(formatPurchaseCost(entry->costPrice));
    // The quantity is only ever raised: with a minimum of 10, a typed 4 becomes 10 and 25 stays.
    if (line->quantityValue() < entry->minimumOrderQuantity) line->quantity.setText(formatPurchaseNumber(entry->minimumOrderQuantity));
    line->supplierSku = entry->supplierSku;
    ++count;
  }
  return count;
}

std::string supplierPricesMessage(int count) {
  if (count == 0) return "No supplier price matches found for current lines.";
  return "Applied supplier prices to " + std::to_string(count) + " line" + (count == 1 ? "" : "s") + ".";
}

// Joins just the parts that are known, for example "Drinks / Supplier matched / MOQ 6" for an
// entry without a code and no product.
std::string purchaseLineFacts(const PurchaseLineDraft& line, const Product* product, const SupplierProduct* entry) {
  std::vector<std::string> parts;
  if (line.categoryName && !line.categoryName->empty()) parts.push_back(*line.categoryName);
  if (entry) {
    parts.push_back("Supplier " + (entry->supplierSku.empty() ? std::string("matched") : entry->supplierSku));
    parts.push_back("MOQ " + std::to_string(entry->minimumOrderQuantity));
  }
  if (product) parts.push_back("On hand " + product->formattedStock());
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : " / ") + part;
  return joined;
}

CostComparison compareLineCost(const PurchaseLineDraft& line, const SupplierCostInfo& info) {
  CostComparison shown;
  if (!info.thisSupplier && !info.anySupplier) return shown;
  const std::string unit = line.unitLabel.empty() ? std::string("unit") : line.unitLabel;
  if (!info.thisSupplier) {
    shown.thisSupplier = "First order of this product from this supplier.";
  } else {
    const SupplierCostPoint& last = *info.thisSupplier;
    // Past costs are per single unit while the line's cost is per ordered unit, so a last cost of
    // 2.00 is compared as 24.00 for a pack of 12.
    const double reference = last.cost * line.unitsPerItem;
    shown.thisSupplier = "Last from this supplier: " + PriceFormatter::format(reference) + " per " + unit;
    if (last.date) shown.thisSupplier += " · " + purchaseDayText(localDayOf(*last.date));
    if (!last.reference.empty()) shown.thisSupplier += " · " + last.reference;
    const double cost = line.unitCost();
    // A reference of zero would divide by zero, and without a cost on the line there is nothing to
    // compare.
    if (cost > 0 && reference > 0) {
      const double change = (cost - reference) / reference * 100.0;
      // Smaller changes would print as 0.0%, so they read as the same price: 24.01 against 24.00
      // is about 0.04 percent. 27.00 against 24.00 gives "12.5% more".
      if (std::fabs(change) < 0.05) {
        shown.change = CostChange::same;
        shown.changeText = "Same price";
      } else if (change > 0) {
        shown.change = CostChange::more;
        shown.changeText = PriceFormatter::formatWithoutSymbol(change, 1) + "% more";
      } else {
        shown.change = CostChange::less;
        shown.changeText = PriceFormatter::formatWithoutSymbol(-change, 1) + "% less";
      }
    }
  }
  // Left out when the latest purchase was from this same supplier, since the line above already
  // covers it.
  if (info.anySupplier && (!info.thisSupplier || info.thisSupplier->supplierId != info.anySupplier->supplierId)) {
    const SupplierCostPoint& latest = *info.anySupplier;
    shown.anySupplier = "Latest from any supplier: " + PriceFormatter::format(latest.cost * line.unitsPerItem) + " per " + unit +
                        " (" + latest.supplierName;
    if (latest.date) shown.anySupplier += " · " + purchaseDayText(localDayOf(*latest.date));
    shown.anySupplier += ")";
  }
  return shown;
}

PurchaseTotals purchaseTotals(const std::vector<const PurchaseLineDraft*>& lines, double shipping, double tax, double discount) {
  PurchaseTotals totals{.shipping = shipping, .tax = tax, .discount = discount};
  for (const auto* line : lines) totals.lineSubtotal += line->subtotal();
  // The line discounts are already in the subtotals, and the discount here is an amount: 100 + 10
  // shipping + 5 tax - 15 gives 100.
  totals.total = totals.lineSubtotal + shipping + tax - discount;
  return totals;
}

// ---- the order ----

Date localDayOf(Timestamp instant) {
  // Gives the calendar day in the device's time zone, so one instant can fall on different days on
  // two devices.
  const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(instant));
  std::tm local{};
  localtime_r(&at, &local);
  // tm counts years from 1900 and months from 0, hence the two offsets.
  return Date{std::chrono::year(local.tm_year + 1900), std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
              std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

// 604800 seconds are seven days of 24 hours, added to the instant before the local day is taken.
Date purchaseOrderDefaultExpectedDate(Timestamp now) { return localDayOf(now + std::chrono::seconds(604800)); }

std::string purchaseDayText(Date day) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = static_cast<unsigned>(day.month());
  // Months count from 1 and the table from 0, so month 3 reads "Mar"; the range check keeps the
  // index inside the table.
  return std::to_string(static_cast<unsigned>(day.day())) + " " + months[(month >= 1 && month <= 12) ? month - 1 : 0] + " " +
         std::to_string(static_cast<int>(day.year()));
}

// The header's keys in the body sent; texts go trimmed.
const auto kOrderHeaderKeys = std::tuple{
    writtenField("supplier_id", &PurchaseOrderHeader::supplierId),
    writtenField("expected_delivery_date", &PurchaseOrderHeader::expectedDeliveryDate),
    writtenField("warehouse_id", &PurchaseOrderHeader::warehouseId, Put::ifSet),
    writtenField("urgency", &PurchaseOrderHeader::urgency),
    writtenField("shipping_method", &PurchaseOrderHeader::shippingMethod, Put::always, trimText),
    writtenField("shipping_cost", &PurchaseOrderHeader::shippingCost),
    writtenField("tax_amount", &PurchaseOrderHeader::taxAmount),
    writtenField("discount_percent", &PurchaseOrderHeader::discountPercent),
    writtenField("discount_amount", &PurchaseOrderHeader::discountAmount),
    writtenField("supplier_reference", &PurchaseOrderHeader::supplierReference, Put::always, trimText),
    writtenField("notes", &PurchaseOrderHeader::notes, Put::always, trimText),
    writtenField("internal_notes", &PurchaseOrderHeader::internalNotes, Put::always, trimText),
};

json buildPurchaseOrderBody(const PurchaseOrderHeader& header, const std::vector<const PurchaseLineDraft*>& lines) {
  json body = writeFields<json>(header, kOrderHeaderKeys);
  json items = json::array();
  // Lines go in the order given and none is filtered, so the caller leaves out those it does not
  // want sent. Without lines, "items" is an empty array and not missing.
  for (const auto* line : lines) items.push_back(line->toPayload());
  body["items"] = std::move(items);
  return body;
}
