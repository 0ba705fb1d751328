#pragma once
// The form pieces the direct invoice dialog shares with the desk's quotation review, product offer,
// deposit, exchange and lost-sale forms: an editable sales line and its request (`_SalesLineDraft`), the
// line card (`_QuoteLineEditor`), the customer drop-down (`_CustomerDropdown`), the products and customers
// the pickers start from (`_LookupData`, `_loadLookups`, `_safeLookups`), the searches, and the field rules.
//
//   auto line = _SalesLineDraft::fromDraft({{"product_id", 4}, {"quantity", 2}, {"unit_price", 10}});
//   std::optional<json> item = line->toPayload();   // none while the line is incomplete
//   _QuoteLineEditor{.line = line, .products = lookups.products, .search = search, .showErrors = tried, ...}
//
// Field rules answer the error text of a field's text, or none when it passes. A form shows them under
// its fields once a save has been tried, and refuses the save while any fails.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/customers/customer.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "screens/sales_operations/sales_operation_pickers.hpp"
#include "ui/ui.hpp"

namespace state {
class Container;
}

namespace sales_forms {

using json = nlohmann::json;
using FieldRule = std::optional<std::string>;

// ---- field rules ----

// A number of zero or more ("Enter zero or more"; an empty text fails).
FieldRule _nonNegativeNumber(const std::string& text);
// Empty, or one to eight digits with up to two decimals ("Enter an amount with up to 2 decimal places").
FieldRule _optionalNonNegativeCurrency(const std::string& text);
// A number above zero ("Enter a value greater than zero").
FieldRule _positiveNumber(const std::string& text);
// Not blank ("Required").
FieldRule _required(const std::string& text);
// The error a form shows under a field: the rule's text once a save was tried, else nothing.
std::string shownError(bool showErrors, const FieldRule& rule);

// Year-month-day with two-digit month and day ("2026-03-07").
std::string _dateLabel(const std::chrono::year_month_day& date);
// The current local date.
std::chrono::year_month_day today();
// A record's `id` as a whole number (from a number or its text); 0 when absent or unreadable.
std::int64_t _int(const json& record);
// The value when it is a list, else an empty list.
json _asList(const json& value);
// The sellable, active products, in their order.
std::vector<Product> forCustomers(const std::vector<Product>& products);

// ---- lines ----

// One editable invoice or quotation line. Its three texts are controllers the line owns.
class _SalesLineDraft {
 public:
  std::optional<std::int64_t> productId;
  std::optional<std::int64_t> serviceId;
  std::optional<std::int64_t> unitId;
  double discount = 0;
  ui::TextController description;
  ui::TextController quantity{"1"};
  ui::TextController unitPrice;
  std::optional<TaxConfiguration> taxRate;

  // A line from a draft's line object (`product_id`, `service_id`, `unit_id`, `discount`, `product_name`,
  // `quantity`, `unit_price`); a missing quantity or price leaves its text empty.
  static std::shared_ptr<_SalesLineDraft> fromDraft(const json& line);
  // The line's request: a product, service or custom line; none while it is incomplete.
  std::optional<json> toPayload() const;
};
using SalesLines = std::vector<std::shared_ptr<_SalesLineDraft>>;

// ---- lookups ----

struct _LookupData {
  std::shared_ptr<std::vector<Product>> products = std::make_shared<std::vector<Product>>();
  // Grows while a form is open with the customers found or created there.
  std::shared_ptr<std::vector<CustomerListItem>> customers = std::make_shared<std::vector<CustomerListItem>>();
};

// Up to 1000 sellable active products and up to 300 active customers, asked for together; a failure
// passes through.
async::Task<_LookupData> _loadLookups(state::Container& container);
// The same, with empty lists on any failure.
async::Task<_LookupData> _safeLookups(state::Container& container);
// Up to 50 active customers matching the trimmed text (all of them for a blank one).
CustomerSearch _searchCustomers(state::Container& container);
// Up to 50 products matching the trimmed text, kept through `forCustomers`.
ProductSearch _searchProducts(state::Container& container);

// ---- views ----

// A line card: the product, the custom description, quantity and unit price, and the tax rate that
// applied at the time when `taxRates` is given.
struct _QuoteLineEditor {
  ui::Key key = {};
  std::shared_ptr<_SalesLineDraft> line = {};
  std::shared_ptr<std::vector<Product>> products = {};
  ProductSearch search = {};
  bool removable = false;
  std::function<void()> onRemove = {};
  std::function<void()> onChanged = {};
  std::optional<std::vector<TaxConfiguration>> taxRates = {};
  bool showErrors = false;
  bool enabled = true;
  ui::Node build(ui::BuildContext& context) const;
};

// The label of a tax rate in the line card's list: name, " (", the rate, "%)", " — retired" when inactive.
std::string taxRateLabel(const TaxConfiguration& rate);

// The customer field: a picker with the customer search, a clear button when optional, and a new-customer
// button while none is chosen. Customers found or created are added to `customers`.
struct _CustomerDropdown {
  ui::Key key = {};
  std::shared_ptr<std::vector<CustomerListItem>> customers = {};
  std::optional<std::int64_t> value = {};
  std::function<void(std::optional<std::int64_t>)> onChanged = {};
  bool optional = true;
  CustomerSearch search = {};
  std::string error = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A money input's prefix and suffix (the business's currency).
ui::Node moneyPrefix();
ui::Node moneySuffix();

}  // namespace sales_forms
