#pragma once
// The pickers of the sales operations forms: a field that shows the current choice and opens a sheet when
// tapped, and the customer, product and sale sheets, which search as the user types (300 ms after the last
// key; only the newest search's answer is shown) and close with the chosen record. A sale field's line is
// picked from a drop-down of the chosen sale's lines.
//
//   PickerField{.label = "Customer", .value = "Choose customer", .help = "...", .icon = "person",
//               .placeholder = true, .onTap = [this] { chooseCustomer(); }}
//   std::optional<Product> picked = co_await pickProduct(context, known, search);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/customers/customer.hpp"
#include "data/models/pos/order.hpp"
#include "ui/ui.hpp"

using CustomerSearch = std::function<async::Task<std::vector<CustomerListItem>>(std::string)>;
using ProductSearch = std::function<async::Task<std::vector<Product>>(std::string)>;
using OrderSearch = std::function<async::Task<std::vector<Order>>(std::string, std::optional<std::int64_t> customerId)>;
using OrderLoader = std::function<async::Task<Order>(std::int64_t)>;

// The customer's name, then " · " and the non-blank phone and e-mail address (phone first) when any.
std::string customerDisplayName(const CustomerListItem& customer);
// The attached customer's trimmed full name, else "Walk-in customer".
std::string orderCustomerName(const Order& sale);
// The order number (or "Order #" and the id), "Receipt " and the receipt number when given, the customer.
std::string orderDisplayName(const Order& sale);
// A stock quantity: whole numbers without decimals, others with at most three.
std::string pickerStockText(double quantity);

struct PickerField {
  ui::Key key = {};
  std::string label = {};
  std::string value = {};
  std::string help = {};
  std::string icon = {};
  bool placeholder = false;  // nothing chosen: the value is a prompt
  std::function<void()> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct DisabledPickerField {
  ui::Key key = {};
  std::string label = "Returned item";
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The sheets, each closing with the chosen record, or none when cancelled.
async::Task<std::optional<CustomerListItem>> pickCustomer(ui::BuildContext& context, std::vector<CustomerListItem> initial,
                                                          CustomerSearch search);
async::Task<std::optional<Product>> pickProduct(ui::BuildContext& context, std::vector<Product> initial, ProductSearch search);
async::Task<std::optional<Order>> pickOrder(ui::BuildContext& context, OrderSearch search, OrderLoader load);

// The chosen product (found by id among `products`), with a clear button; a tap opens the product sheet, and a
// product picked there that `products` lacks is added to it.
struct ProductPickerField {
  ui::Key key = {};
  std::shared_ptr<std::vector<Product>> products = {};
  ProductSearch search = {};
  std::optional<std::int64_t> selectedId = {};
  std::string label = "Product";
  std::function<void(std::optional<Product>)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct OrderPickerField {
  ui::Key key = {};
  std::optional<Order> selected = {};
  OrderSearch search = {};
  OrderLoader load = {};
  std::function<void(Order)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct OrderItemPickerField {
  ui::Key key = {};
  std::optional<Order> sale = {};
  std::optional<OrderItem> selected = {};
  std::function<void(std::optional<OrderItem>)> onChanged = {};
  ui::Node build(ui::BuildContext& context) const;
};
