/*
 * Turns typed text and picked records into sales lines, customer choices and request data, and
 * draws the editors for them. A line's quantity and price live as text in its controllers: the
 * field rules judge that text for display, and toPayload parses it again with the same limits when
 * a form saves. The lookups fill shared vectors that a form and its pickers hold together, so a
 * customer added by a picker is known at the next build. Callbacks change the draft first and then
 * call onChanged, which lets the owning form redraw from the new state.
 */
#include "screens/sales/sales_line_drafts.hpp"

#include <cmath>

#include <fmt/format.h>

#include "async/combinators.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/customer_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "state/container.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace sales_forms {

namespace {

using namespace ui;

// A number written back into a text field in its shortest form, in the business's decimal separator.
std::string editableNumber(const json& value) {
  const std::optional<double> number = json_value::number(value);
  // A value that yields no number gives an empty text, not "0": a missing price then fails its
  // field rule, where a zero would pass as a free item.
  if (!number) return {};
  return typedNumberText(*number);
}

std::optional<std::int64_t> wholeNumber(const json& line, const char* key) {
  const auto found = line.find(key);
  // An absent key and a value that cannot be read as an integer both come out as none, so callers
  // cannot tell them apart and treat the line as having no such id.
  if (found == line.end()) return std::nullopt;
  return json_value::integer(*found);
}

Node fieldLabel(const Theme& theme, std::string text) {
  return Text{.text = std::move(text), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}};
}

}  // namespace

// ---- field rules ----

FieldRule _nonNegativeNumber(const std::string& text) {
  const auto value = readTypedNumber(text);
  // Unreadable text fails together with negative numbers, so "" and "-1" get the same message
  // while "0" passes.
  if (!value || *value < 0) return "Enter zero or more";
  return std::nullopt;
}

FieldRule _optionalNonNegativeCurrency(const std::string& text) {
  if (trimText(text).empty()) return std::nullopt;
  // Up to eight digits before the decimal separator and two after it.
  const auto typed = parseTypedNumber(text, NumberConvention::current());
  // The upper limit is exclusive: 99999999.99 passes and 100000000 fails. An amount with three
  // decimals is refused, not rounded.
  if (typed && typed->value >= 0 && typed->value < 1e8 && typed->decimals <= 2) return std::nullopt;
  return "Enter an amount with up to 2 decimal places";
}

FieldRule _positiveNumber(const std::string& text) {
  const auto value = readTypedNumber(text);
  // Zero fails here, which is the one difference from _nonNegativeNumber; quantities and payments
  // use this rule, prices and discounts the other.
  if (!value || *value <= 0) return "Enter a value greater than zero";
  return std::nullopt;
}

FieldRule _required(const std::string& text) {
  if (trimText(text).empty()) return "Required";
  return std::nullopt;
}

// An empty string means no error to the text fields, so it stands both for a rule that passed and
// for a form whose save has not been tried yet.
std::string shownError(bool showErrors, const FieldRule& rule) { return showErrors && rule ? *rule : std::string(); }

std::string _dateLabel(const std::chrono::year_month_day& date) {
  // The chrono parts convert to numbers only by explicit cast. The result serves as the label of
  // the validity button and also as valid_until in the quotation request, so another format here
  // would change what is sent.
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

// The clock is read on each call, so a form left open past midnight works with the new day.
std::chrono::year_month_day today() { return localDateOf(wallClockNow()); }

// Zero doubles as "no id" for the callers, which compare ids or put them into requests without a
// further check.
std::int64_t _int(const json& record) {
  if (!record.is_object()) return 0;
  const auto found = record.find("id");
  if (found == record.end()) return 0;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  const std::optional<std::string> text = json_value::text(*found);
  if (!text) return 0;
  // The trimmed text is wrapped as JSON again so that the same integer reader handles it: " 12 "
  // gives 12, and a text that is no whole number gives 0.
  return json_value::integer(json(trimText(*text))).value_or(0);
}

json _asList(const json& value) { return value.is_array() ? value : json::array(); }

std::vector<Product> forCustomers(const std::vector<Product>& products) {
  std::vector<Product> kept;
  for (const auto& product : products) {
    // Both flags are needed, as a product can be active without being for sale; the result is a
    // copy, so the caller's list stays whole.
    if (product.isSellable && product.isActive) kept.push_back(product);
  }
  return kept;
}

// ---- lines ----

std::shared_ptr<_SalesLineDraft> _SalesLineDraft::fromDraft(const json& line) {
  auto draft = std::make_shared<_SalesLineDraft>();
  // Input that is not an object gives a fresh line, which keeps the default quantity of "1"; an
  // object without a quantity gets an empty text instead and has to be completed.
  if (!line.is_object()) return draft;
  draft->productId = wholeNumber(line, "product_id");
  draft->serviceId = wholeNumber(line, "service_id");
  draft->unitId = wholeNumber(line, "unit_id");
  // The line card has no discount field, so the draft's discount is carried unchanged from here to
  // toPayload.
  if (const auto found = line.find("discount"); found != line.end()) {
    draft->discount = json_value::number(*found).value_or(0);
  }
  if (const auto found = line.find("product_name"); found != line.end()) {
    draft->description.setText(json_value::text(*found).value_or(""));
  }
  // This overwrites the controller's initial "1", so a draft that lost its quantity shows a gap to
  // fill in and not a plausible number.
  draft->quantity.setText(line.contains("quantity") ? editableNumber(line["quantity"]) : std::string());
  draft->unitPrice.setText(line.contains("unit_price") ? editableNumber(line["unit_price"]) : std::string());
  return draft;
}

std::optional<json> _SalesLineDraft::toPayload() const {
  const std::optional<double> qty = readTypedNumber(quantity.text());
  const std::optional<double> price = readTypedNumber(unitPrice.text());
  // Repeats the limits of _positiveNumber and _nonNegativeNumber, since a caller may ask for the
  // request without running the rules. A price of 0 is accepted, a quantity of 0 is not.
  if (!qty || *qty <= 0 || !price || *price < 0) return std::nullopt;
  // The tax keys are kept apart from extra because a custom line drops its unit and discount but
  // keeps the chosen tax rate.
  json tax = json::object();
  if (taxRate) {
    tax["tax_rate"] = taxRate->rate;
    tax["tax_rate_id"] = taxRate->code;
  }
  json extra = json::object();
  if (unitId) extra["unit_id"] = *unitId;
  if (discount > 0) extra["discount"] = discount;
  const std::string name = trimText(description.text());
  json item = json::object();
  // A product wins over a service when both ids are set. That happens when a product is picked on
  // a service line: the card sets productId and leaves serviceId, so clearing the product turns
  // the line back into the service.
  if (productId) {
    item["line_type"] = "product";
    item["product_id"] = *productId;
  } else if (serviceId) {
    item["line_type"] = "service";
    item["service_id"] = *serviceId;
    // A service may go out with an empty name, as its id identifies it; the custom branch below
    // has nothing but the name and refuses a blank one.
    item["product_name"] = name;
  } else {
    if (name.empty()) return std::nullopt;
    item["line_type"] = "custom";
    item["product_name"] = name;
    extra = json::object();  // a custom line has no unit and no discount
  }
  item["quantity"] = static_cast<double>(*qty);
  item["unit_price"] = static_cast<double>(*price);
  for (const auto& [key, value] : extra.items()) item[key] = value;
  for (const auto& [key, value] : tax.items()) item[key] = value;
  return item;
}

// ---- lookups ----

namespace {

// The repositories are taken by value, so the coroutine's frame keeps them alive while both
// requests are under way.
async::Task<_LookupData> lookupsFrom(std::shared_ptr<ProductRepository> products, std::shared_ptr<CustomerRepository> customers) {
  const CustomerRepository::ListQuery query{.pageSize = 300, .isActive = true};
  auto both = async::whenAll(products->getProducts(1000), customers->getCustomers(query));
  auto [productList, customerList] = co_await std::move(both);
  _LookupData data;
  *data.products = forCustomers(productList);
  *data.customers = std::move(customerList);
  co_return data;
}

async::Task<_LookupData> safely(async::Task<_LookupData> loading) {
  try {
    // The await has to stand inside the try: a failure of the loading task surfaces here, not
    // where the task was made.
    co_return co_await std::move(loading);
  } catch (const std::exception&) {
  }
  co_return _LookupData{};
}

}  // namespace

async::Task<_LookupData> _loadLookups(state::Container& container) {
  // This is no coroutine: both repositories are read from the container before the function
  // returns, so the returned task does not depend on the container reference.
  return lookupsFrom(container.read(productRepositoryProvider), container.read(customer_provider::customerRepositoryProvider));
}

async::Task<_LookupData> _safeLookups(state::Container& container) { return safely(_loadLookups(container)); }

CustomerSearch _searchCustomers(state::Container& container) {
  auto customers = container.read(customer_provider::customerRepositoryProvider);
  // The text is a value parameter, so the coroutine has its own copy once the caller's string is
  // gone.
  return [customers](std::string text) -> async::Task<std::vector<CustomerListItem>> {
    const std::string trimmed = trimText(text);
    CustomerRepository::ListQuery query{.pageSize = 50, .isActive = true};
    // A blank text leaves the search unset instead of sending an empty one, which asks for the
    // plain list of active customers.
    if (!trimmed.empty()) query.search = trimmed;
    co_return co_await customers->getCustomers(std::move(query));
  };
}

ProductSearch _searchProducts(state::Container& container) {
  auto products = container.read(productRepositoryProvider);
  return [products](std::string text) -> async::Task<std::vector<Product>> {
    const std::string trimmed = trimText(text);
    std::optional<std::string> search;
    if (!trimmed.empty()) search = trimmed;
    // The limit of 50 applies before the filter below, so 50 matches of which 8 are not for sale
    // leave 42 to choose from.
    const std::vector<Product> found = co_await products->getProducts(50, std::move(search));
    co_return forCustomers(found);
  };
}

// ---- views ----

std::string taxRateLabel(const TaxConfiguration& rate) {
  // An inactive rate is marked but still offered, because a line may record a sale from the time
  // when that rate applied.
  return rate.name + " (" + inTypedForm(numberText(rate.rate)) + "%)" + (rate.isActive ? "" : " — retired");
}

ui::Node _QuoteLineEditor::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  // The handlers run after build has returned, so they hold the shared draft and a copy of
  // onChanged instead of this editor object.
  auto line = this->line;
  auto changed = onChanged;
  Nodes top{Expanded{.child = ProductPickerField{
                         .key = Key("line-product"), .products = products, .search = search, .selectedId = line->productId,
                         .label = "Product (optional)",
                         .onChanged = [line, changed](std::optional<Product> product) {
                           // Picking a product replaces the description and the price typed so
                           // far. Clearing it removes just the id, so both texts stay and a line
                           // without a service becomes a custom item under the product's name.
                           if (product) {
                             line->productId = product->id;
                             line->description.setText(product->name);
                             line->unitPrice.setText(typedNumberText(product->sellingPrice, 2));
                           } else {
                             line->productId.reset();
                           }
                           if (changed) changed();
                         }}}};
  if (removable) {
    top.push_back(IconButton{.key = Key("line-remove"), .icon = "delete_outline", .onPressed = onRemove, .enabled = enabled,
                             .tooltip = "Remove line"});
  }
  auto onEdit = [changed](const std::string&) {
    if (changed) changed();
  };
  // The description is locked while a product is chosen, as toPayload then sends the product's id
  // and ignores the text. The fields point into the draft's controllers, so the draft must live as
  // long as they are on screen.
  Nodes rows{
      Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::end, .children = std::move(top)},
      TextField{.key = Key("line-description"), .controller = &line->description, .label = "Custom item description",
                .enabled = enabled && !line->productId, .onChanged = onEdit},
      Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
          .children = {Expanded{.child = TextField{.key = Key("line-quantity"), .controller = &line->quantity, .label = "Quantity",
                                                   .error = shownError(showErrors, _positiveNumber(line->quantity.text())),
                                                   .enabled = enabled, .filters = {filters::decimal(3, NumberConvention::current().decimal)}, .onChanged = onEdit}},
                       Expanded{.child = TextField{.key = Key("line-price"), .controller = &line->unitPrice, .label = "Unit price",
                                                   .error = shownError(showErrors, _nonNegativeNumber(line->unitPrice.text())),
                                                   .prefix = moneyPrefix(), .suffix = moneySuffix(), .enabled = enabled,
                                                   .filters = {filters::decimal(2, NumberConvention::current().decimal)}, .onChanged = onEdit}}}},
  };
  if (taxRates) {
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Use product's current rate"}};
    for (const auto& rate : *taxRates) options.push_back({.value = rate.code, .label = taxRateLabel(rate)});
    std::optional<std::string> chosen;
    if (line->taxRate) chosen = line->taxRate->code;
    auto rates = *taxRates;
    rows.push_back(Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = {Dropdown{.key = Key("line-tax"), .value = chosen, .options = std::move(options),
                                                .onChanged = [line, rates, changed](const std::optional<std::string>& code) {
                                                  // Cleared before the search, so the option without a
                                                  // value leaves no rate and toPayload sends no tax
                                                  // keys. A match stores a copy of the whole
                                                  // configuration, which gives toPayload both the rate
                                                  // and the code without another lookup.
                                                  line->taxRate.reset();
                                                  for (const auto& rate : rates) {
                                                    if (code && rate.code == *code) {
                                                      line->taxRate = rate;
                                                      break;
                                                    }
                                                  }
                                                  if (changed) changed();
                                                },
                                                .label = "Tax rate that applied at that time", .enabled = enabled},
                                       fieldLabel(theme, "Leave blank to use whatever rate is on the product today.")}});
  }
  return Box{.key = key, .padding = EdgeInsets::all(12), .border = {.color = theme.colors.outline, .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

ui::Node _CustomerDropdown::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  std::optional<CustomerListItem> chosen;
  if (value && customers) {
    for (const auto& customer : *customers) {
      if (customer.id == *value) {
        chosen = customer;
        break;
      }
    }
  }
  auto customers = this->customers;
  auto search = this->search;
  auto onChanged = this->onChanged;
  BuildContext* where = &context;
  auto open = [where, customers, search, onChanged] {
    // The picker gets a copy of the known customers, empty when there is no list, so the shared
    // list can grow while the picker is open.
    std::vector<CustomerListItem> known = customers ? *customers : std::vector<CustomerListItem>{};
    async::Task<std::optional<CustomerListItem>> picking = pickCustomer(*where, std::move(known), search);
    // The lambda object is gone when this statement ends, so the coroutine gets what it needs as
    // parameters, which live in its frame, and captures nothing.
    async::spawn(
        [](async::Task<std::optional<CustomerListItem>> picking, std::shared_ptr<std::vector<CustomerListItem>> customers,
           std::function<void(std::optional<std::int64_t>)> onChanged) -> async::Task<void> {
          std::optional<CustomerListItem> picked = co_await std::move(picking);
          // Closing the picker without a choice keeps the present customer; clearing has its own
          // button.
          if (!picked) co_return;
          // The customer joins the list before onChanged runs, because the rebuild it causes looks
          // the name up there. The id check keeps a customer found twice from being listed twice.
          if (customers && std::none_of(customers->begin(), customers->end(),
                                        [&](const CustomerListItem& c) { return c.id == picked->id; })) {
            customers->push_back(*picked);
          }
          if (onChanged) onChanged(picked->id);
        }(std::move(picking), customers, onChanged),
        "choosing a customer");
  };
  // This goes by the id, while the field's text goes by the record found. A customer missing from
  // the loaded list therefore shows "Search customer" but still has the clear button and no
  // new-customer button.
  const bool placeholder = !value.has_value();
  Nodes row{Expanded{.child = PickerField{.key = Key("customer-field"), .label = optional ? "Customer (optional)" : "Customer",
                                          .value = chosen ? customerDisplayName(*chosen) : std::string("Search customer"),
                                          .help = "Search by name, phone, or email.", .icon = "person_search",
                                          .placeholder = !chosen, .onTap = open}}};
  if (optional && !placeholder) {
    row.push_back(IconButton{.key = Key("customer-clear"), .icon = "close",
                             .onPressed = [onChanged] {
                               if (onChanged) onChanged(std::nullopt);
                             },
                             .tooltip = "Clear customer", .background = theme.colors.primary.withOpacity(0.12)});
  }
  if (placeholder) {
    row.push_back(NewCustomerButton{.key = Key("customer-new"), .onCreated = [customers, onChanged](const PickedCustomer& created) {
      // Added first for the same reason as a picked one: the rebuild has to find the new
      // customer's name.
      if (customers) customers->push_back(PickedCustomerListItem::toListItem(created));
      if (onChanged) onChanged(created.customerId);
    }});
  }
  Nodes children{Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(row)}};
  if (!error.empty()) children.push_back(Text{.text = error, .style = {.size = 12, .color = theme.colors.error}});
  return Column{.key = key, .gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

ui::Node moneyPrefix() {
  const std::string prefix = PriceFormatter::inputPrefix();
  // An empty node leaves that side of the field bare, so a currency written on one side of the
  // amount does not reserve room on the other.
  if (prefix.empty()) return {};
  return ui::Text{.text = prefix};
}

ui::Node moneySuffix() {
  const std::string suffix = PriceFormatter::inputSuffix();
  if (suffix.empty()) return {};
  return ui::Text{.text = suffix};
}

}  // namespace sales_forms
