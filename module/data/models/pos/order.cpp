/*
 * Reads sales orders and their lines from JSON that may spell a key in several ways, and writes
 * them back under one spelling. Keys with alternatives or nested objects are handled by hand, and
 * field tables cover the rest in both directions. Reading is lenient: a customer or line that
 * throws is dropped, although an exception from the order's own fields still reaches the caller.
 * One set of templates builds both the ordered form and the stored form, so the two cannot drift
 * apart in their keys.
 */
#include "core/utils/status_word.hpp"

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "data/models/pos/order.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_optional.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/models/catalogue/product_pack_size.hpp"
#include "data/services/local_time.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

const json& orderAt(const json& object, std::string_view key) { return JsonFields(object).value(key); }

// A key that holds null counts as present, which is what separates "sent as null" from "not sent"
// in the readers below.
bool orderPresent(const json& object, std::string_view key) { return object.is_object() && object.contains(key); }

// The first of the keys whose value is not null, or null.
const json& firstNonNull(const json& object, std::initializer_list<std::string_view> keys) {
  // The order of the keys is their priority, and a null under an earlier key does not end the
  // search.
  for (const auto key : keys) {
    if (const json& value = orderAt(object, key); !value.is_null()) return value;
  }
  // The fallback is a lookup too, since a reference to a local null would dangle.
  return orderAt(object, "");
}

std::string textRule(const json& value) { return jsonText(value); }

std::optional<std::string> presentText(const json& object, std::string_view key) {
  if (!orderPresent(object, key)) return std::nullopt;
  return textRule(orderAt(object, key));
}

double orderNumberRule(const json& value) { return json_value::number(value).value_or(0); }

// None means the key was not sent; a key that is there but unreadable gives 0.
std::optional<double> presentNumber(const json& object, std::string_view key) {
  if (!orderPresent(object, key)) return std::nullopt;
  return orderNumberRule(orderAt(object, key));
}

std::int64_t orderIntegerRule(const json& value) {
  if (value.is_boolean()) return 0;
  return json_value::integer(value).value_or(0);
}

std::int64_t itemIntegerRule(const json& value) {
  // Text that does not read as a whole number gets a second try as a real number, which is then
  // converted; text that is neither gives 0.
  if (value.is_string()) {
    if (auto whole = json_value::integer(value)) return *whole;
    if (auto real = json_value::number(value)) return json_value::integer(json(*real)).value_or(0);
    return 0;
  }
  return orderIntegerRule(value);
}

// Takes a copy because an object is replaced by its own id: both 7 and {"id": 7} give session 7.
std::optional<std::int64_t> sessionRule(json value) {
  if (value.is_object()) value = orderAt(value, "id");
  std::optional<std::int64_t> session;
  if (value.is_number()) {
    session = json_value::integer(value);
  } else if (value.is_string()) {
    session = json_value::integer(value);
  }
  // Session 0 means no session. An empty optional does not equal 0, so it passes on to the return
  // below and is still none.
  if (session == 0) return std::nullopt;
  return session;
}

Timestamp orderDateRule(const json& value) { return json_value::timestamp(value).value_or(wallClockNow()); }

std::optional<std::string> trimmedNonEmpty(const json& value) {
  std::string text = trimText(textRule(value));
  if (text.empty()) return std::nullopt;
  return text;
}


template <typename Table>
auto lowerLookup(const Table& table, const json& value) {
  // Capitals do not matter to the lookup, but blanks around the word are not removed here.
  return table.fromWire(lowerText(textRule(value)));
}

// Table readers by the order rules.
constexpr auto orderNumber = onValue(orderNumberRule);
// The table is a template argument, so each table gets its own reader without a capture.
template <const auto& Table>
constexpr auto lookup = onValue([](const json& value) { return lowerLookup(Table, value); });
template <const auto& Table>
constexpr auto wire = wireOf(Table);
// Only null gives none; a date that cannot be read becomes the current time through
// `orderDateRule`.
constexpr auto dateUnlessNull = onValue([](const json& value) -> std::optional<Timestamp> {
  if (value.is_null()) return std::nullopt;
  return orderDateRule(value);
});
// Tests for the key instead of for null, so a key holding null goes on to `orderDateRule` and does
// not give none here.
constexpr auto dateIfPresent = [](const json& object, const char* key) -> std::optional<Timestamp> {
  if (!orderPresent(object, key)) return std::nullopt;
  return orderDateRule(orderAt(object, key));
};
constexpr auto objectIfAny = onValue([](const json& value) -> std::optional<json> {
  if (!value.is_object()) return std::nullopt;
  return value;
});

// A line's figures and tax, after its id and names.
constexpr auto taxableFlag = onValue([](const json& taxable) -> std::optional<bool> {
  // Keeps three answers apart: true, false and not stated. A text "true" or a number 1 throws.
  if (taxable.is_boolean()) return taxable.get<bool>();
  if (!taxable.is_null()) throw JsonReadError("\"is_taxable\" must be a boolean");
  return std::nullopt;
});
// Leaves out the id and the names, which `OrderItem::fromJson` and `orderItemJson` handle
// themselves.
const auto kOrderItemFields = std::tuple{TAVRIN_ORDER_ITEM_FIELDS(TAVRIN_RECORD_FIELD, OrderItem)};

// The payment method's configuration id: a whole number written plainly (no blanks, no "+").
constexpr auto paymentMethodConfigOf = [](const json& object, const char* key) -> std::optional<std::int64_t> {
  const json& config = firstNonNull(object, {key, "payment_method_config_id"});
  if (config.is_null()) return std::nullopt;
  const std::string text = textRule(config);
  // The text must equal its trimmed form, so " 7" gives none, and the test below turns "+7" away
  // as well.
  if (trimView(text) != text) return std::nullopt;
  auto id = json_value::integer(json(text));
  if (!id || text.find('+') != std::string::npos) return std::nullopt;
  return id;
};
constexpr auto tenderedOf = [](const json& object, const char* key) -> std::optional<double> {
  // None only when neither key was sent. With either one present the result is a number, 0 when
  // nothing readable is found.
  if (!orderPresent(object, key) && !orderPresent(object, "amount_tendered")) return std::nullopt;
  return orderNumberRule(firstNonNull(object, {key, "amount_tendered"}));
};
constexpr auto mraStatusOf = onValue([](const json& value) {
  std::string status = textRule(value);
  // An empty status becomes the same word that the fiscal fields use as their default.
  return status.empty() ? std::string("not_required") : status;
});
constexpr auto shareUrlOf = onValue([](const json& share) -> std::optional<std::string> {
  if (!share.is_string()) return std::nullopt;
  return share.get<std::string>();
});

// An order's totals, payment, fiscal fields and times, after its parties and lines.
const auto kOrderFields = std::tuple{TAVRIN_ORDER_FIELDS(TAVRIN_RECORD_FIELD, Order)};

}  // namespace

// ---- lines ----

OrderItem OrderItem::fromJson(const json& object) {
  OrderItem item;
  const json& details = orderAt(object, "product_details");
  item.id = itemIntegerRule(orderAt(object, "id"));
  // The nested product wins over the line's own name and SKU, which only fill what is still empty
  // afterwards.
  if (details.is_object()) {
    item.productName = textRule(orderAt(details, "name"));
    item.productSku = textRule(orderAt(details, "sku"));
  }
  if (item.productName.empty()) item.productName = textRule(orderAt(object, "product_name"));
  if (item.productSku.empty()) item.productSku = textRule(orderAt(object, "product_sku"));
  readFieldsInto(item, object, kOrderItemFields);

  // A line sold in a pack names the pack after the product.
  const std::string label = trimText(textRule(orderAt(object, "unit_label")));
  const double perItem = orderNumberRule(orderAt(object, "units_per_item"));
  // A missing or unreadable count is 0 and a count of 1 is no pack, so neither changes the name. A
  // name that already holds "(" and the label, such as "(Box" for the label "Box", is left alone,
  // so the pack is not added twice.
  if (!label.empty() && perItem != 0 && perItem != 1 && item.productName.find("(" + label) == std::string::npos) {
    std::optional<std::string> symbol;
    if (details.is_object() && orderAt(details, "unit_details").is_object()) {
      const json& value = orderAt(orderAt(details, "unit_details"), "symbol");
      if (!value.is_null()) symbol = textRule(value);
    }
    // The view points into `symbol`, which therefore has to stay alive until the name is built.
    const std::optional<std::string_view> symbolView = symbol ? std::optional<std::string_view>(*symbol) : std::nullopt;
    item.productName = packLineName(item.productName, label, symbolView, perItem);
  }
  return item;
}

namespace {

// An empty object with room for `keys` keys. An ordered object keeps its keys in a vector of pairs whose key
// is const, so each time the vector grows every pair is copied, value and all (the whole list of lines held
// by one key): the writers below make the room once.
template <typename Json>
Json objectWithRoom(std::size_t keys) {
  Json out = Json::object();
  // Only the ordered kind keeps its members in a vector; the sorted kind is a map and has nothing
  // to reserve.
  if constexpr (std::is_same_v<Json, ordered_json>) out.template get_ref<ordered_json::object_t&>().reserve(keys);
  return out;
}

// A line's written form, as an object of either kind of JSON (the stored form is the sorted one).
template <typename Json>
Json orderItemJson(const OrderItem& item) {
  // The 3 stands for the id, name and SKU set by hand below. Raise it when another key is added,
  // or the object may grow and copy its values.
  Json out = objectWithRoom<Json>(3 + std::tuple_size_v<decltype(kOrderItemFields)>);
  out["id"] = item.id;
  out["product_name"] = item.productName;
  out["product_sku"] = item.productSku;
  writeFieldsInto(out, item, kOrderItemFields);
  return out;
}

}  // namespace

ordered_json OrderItem::toJson() const { return orderItemJson<ordered_json>(*this); }

std::string OrderItem::quantityText() const { return formatQuantity(quantity); }

// ---- orders ----

Order Order::fromJson(const json& object) {
  Order order;
  order.id = orderIntegerRule(orderAt(object, "id"));
  order.orderNumber = textRule(orderAt(object, "order_number"));
  order.orderType = lowerLookup(orderTypeTable, orderAt(object, "order_type"));
  // The first key holding an object decides: if that customer cannot be read, the loop still ends
  // and the other key is not tried. A bare id is no object and is passed over.
  for (const char* key : {"customer_details", "customer"}) {
    const json& value = orderAt(object, key);
    if (!value.is_object()) continue;
    try {
      order.customer = Customer::fromJson(value);
    } catch (const std::exception&) {
      // An unreadable customer is dropped; the rest of the order stands.
    }
    break;
  }
  order.sessionId = sessionRule(firstNonNull(object, {"session_id", "session", "pos_session_id", "pos_session", "_session_id"}));

  // Three forms in order of priority. A plain "cashier" gives an id without a name, while
  // "cashier_id" with "cashier_name" is the form `orderJson` writes, so a stored order reads back
  // through the last branch.
  if (const json& details = orderAt(object, "cashier_details"); details.is_object()) {
    order.cashierId = orderIntegerRule(orderAt(details, "id"));
    std::string name = textRule(orderAt(details, "full_name"));
    order.cashierName = name.empty() ? textRule(orderAt(details, "name")) : name;
  } else if (orderPresent(object, "cashier")) {
    order.cashierId = orderIntegerRule(orderAt(object, "cashier"));
  } else if (orderPresent(object, "cashier_id")) {
    order.cashierId = orderIntegerRule(orderAt(object, "cashier_id"));
    order.cashierName = textRule(orderAt(object, "cashier_name"));
  }
  order.heldCheckoutReplayed = orderAt(object, "held_checkout_replayed") == json(true);

  if (const json& table = firstNonNull(object, {"table_id", "table"}); !table.is_null()) {
    // An id of 0, also the result for an unreadable value, leaves the order without a table.
    if (const std::int64_t id = orderIntegerRule(table); id != 0) order.tableId = id;
  }
  // The local `orderNumber` holds the table's number or name here, and hides the reader of the
  // same name above.
  if (const json& orderNumber = firstNonNull(object, {"table_number", "table_name", "table_label"}); !orderNumber.is_null()) {
    if (std::string text = textRule(orderNumber); !text.empty()) order.tableNumber = std::move(text);
  }

  const json* lines = nullptr;
  // The first key that exists decides, even when it holds null or something other than a list; the
  // order then has no lines and the later keys are not tried.
  for (const char* key : {"items_data", "items", "order_items"}) {
    if (orderPresent(object, key)) {
      lines = &orderAt(object, key);
      break;
    }
  }
  if (lines && lines->is_array()) {
    for (const auto& line : *lines) {
      if (!line.is_object()) continue;
      try {
        order.items.push_back(OrderItem::fromJson(line));
      } catch (const std::exception&) {
        // An unreadable line is left out.
      }
    }
  }

  readFieldsInto(order, object, kOrderFields);
  return order;
}

namespace {

// The order's written form, as an object of either kind of JSON, its lines and the values it holds built
// as that kind (none converted from the other).
template <typename Json>
Json orderJson(const Order& order) {
  // The keys below and the table's, so that the lines are not copied each time the keys grow.
  Json out = objectWithRoom<Json>(12 + std::tuple_size_v<decltype(kOrderFields)>);
  // The 12 reserved above counts the ten keys from here to "items" and the two statuses at the
  // end, with the optional ones included whether written or not.
  out["id"] = order.id;
  out["order_number"] = order.orderNumber;
  out["order_type"] = orderTypeTable.wire(order.orderType);
  if (order.customer) out["customer"] = order.customer->toJson();
  putIfSet(out, "session_id", order.sessionId);
  putIfSet(out, "cashier_id", order.cashierId);
  putIfSet(out, "cashier_name", order.cashierName);
  putIfSet(out, "table_id", order.tableId);
  // A table number of blanks only is left out, although `fromJson` accepts one.
  if (order.tableNumber && !trimView(*order.tableNumber).empty()) out["table_number"] = *order.tableNumber;
  Json lines = Json::array();
  lines.template get_ref<typename Json::array_t&>().reserve(order.items.size());
  for (const auto& item : order.items) lines.push_back(orderItemJson<Json>(item));
  // Moved in, so the finished list is not copied.
  out["items"] = std::move(lines);
  writeFieldsInto(out, order, kOrderFields);
  // The word kept for an unknown status is passed beside the member, for this status and the next.
  out["payment_status"] = statusWire(paymentStatusTable, order.paymentStatus, order.unknownPaymentStatus);
  out["status"] = statusWire(orderStatusTable, order.status, order.unknownStatus);
  return out;
}

}  // namespace

ordered_json Order::toJson() const { return orderJson<ordered_json>(*this); }

json Order::toStoredJson() const { return orderJson<json>(*this); }

bool Order::isOnline() const {
  // The metadata must be an object whose "source" is exactly "online_store"; a missing key is
  // ruled out before the iterator is read.
  if (!fiscalMetadata || !fiscalMetadata->is_object()) return false;
  const auto source = fiscalMetadata->find("source");
  return source != fiscalMetadata->end() && *source == "online_store";
}

bool Order::hasMraFiscalReference() const {
  // Any one of the three is enough, and blank text does not count. The fiscal status and the
  // global invoice number play no part.
  for (const auto* value : {&mraEisInvoiceNumber, &mraEisValidationUrl, &mraEisQrCode}) {
    if (*value && !trimView(**value).empty()) return true;
  }
  return false;
}

// Finds out from the figures whether the lines' prices already hold the tax, by adding the tax on
// top and seeing if the sum still fits the order. A line of 100 with tax 15 and a total of 115
// gives 115, which fits, so the answer is true. A line of 115 that already holds its 15 gives 130,
// which does not. An order without lines sums to 0.
bool Order::lineTotalsExcludeTax() const {
  double withTax = 0;
  for (const auto& line : items) withTax += line.totalPrice + line.tax.value_or(0);
  // The discount is added back because it was taken off the total, and the half cent absorbs
  // rounding in the sums.
  return withTax <= total + discount + 0.005;
}

namespace {

// Ties references, so comparing copies nothing and the order must outlive the tuple. A field
// counts in equality only if it is listed here; `heldCheckoutReplayed`, for one, is not, so two
// orders that differ only in it are equal.
auto orderFields(const Order& o) {
  return std::tie(o.id, o.orderNumber, o.orderType, o.customer, o.sessionId, o.cashierId, o.cashierName, o.tableId,
                  o.tableNumber, o.items, o.subtotal, o.tax, o.discount, o.discountType, o.total, o.paymentStatus, o.unknownPaymentStatus,
                  o.paymentMethod, o.paymentMethodName, o.paymentMethodConfig, o.paymentReference, o.paidAmount,
                  o.tenderedAmount, o.changeAmount, o.status, o.unknownStatus, o.notes, o.deliveryAddress, o.deliveryFee,
                  o.receiptNumber, o.mraEisStatus, o.mraEisInvoiceNumber, o.mraEisGlobalInvoiceNumber,
                  o.mraEisValidationUrl, o.mraEisQrCode, o.mraEisOfflineSignature, o.mraEisSubmittedAt,
                  o.mraEisLastError, o.fiscalMetadata, o.createdAt, o.completedAt);
}

}  // namespace

bool Order::operator==(const Order& other) const { return orderFields(*this) == orderFields(other); }
