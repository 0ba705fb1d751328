#include "data/models/pos/order.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_optional.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"
#include "data/models/catalogue/product_pack_size.hpp"
#include "data/services/local_time.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

const json& at(const json& object, std::string_view key) { return JsonFields(object).value(key); }

bool present(const json& object, std::string_view key) { return object.is_object() && object.contains(key); }

// The first of the keys whose value is not null, or null.
const json& firstNonNull(const json& object, std::initializer_list<std::string_view> keys) {
  for (const auto key : keys) {
    if (const json& value = at(object, key); !value.is_null()) return value;
  }
  return at(object, "");
}

std::string textRule(const json& value) {
  if (value.is_null()) return {};
  if (auto scalar = json_value::text(value)) return *scalar;
  return value.dump();
}

std::optional<std::string> presentText(const json& object, std::string_view key) {
  if (!present(object, key)) return std::nullopt;
  return textRule(at(object, key));
}

double numberRule(const json& value) { return json_value::number(value).value_or(0); }

std::optional<double> presentNumber(const json& object, std::string_view key) {
  if (!present(object, key)) return std::nullopt;
  return numberRule(at(object, key));
}

std::int64_t integerRule(const json& value) {
  if (value.is_boolean()) return 0;
  return json_value::integer(value).value_or(0);
}

std::int64_t itemIntegerRule(const json& value) {
  if (value.is_string()) {
    if (auto whole = json_value::integer(value)) return *whole;
    if (auto real = json_value::number(value)) return json_value::integer(json(*real)).value_or(0);
    return 0;
  }
  return integerRule(value);
}

std::optional<std::int64_t> sessionRule(json value) {
  if (value.is_object()) value = at(value, "id");
  std::optional<std::int64_t> session;
  if (value.is_number()) {
    session = json_value::integer(value);
  } else if (value.is_string()) {
    session = json_value::integer(value);
  }
  if (session == 0) return std::nullopt;
  return session;
}

Timestamp dateRule(const json& value) { return json_value::timestamp(value).value_or(wallClockNow()); }

std::optional<std::string> trimmedNonEmpty(const json& value) {
  std::string text = trimText(textRule(value));
  if (text.empty()) return std::nullopt;
  return text;
}


template <typename Table>
auto lowerLookup(const Table& table, const json& value) {
  return table.fromWire(lowerText(textRule(value)));
}

}  // namespace

// ---- lines ----

OrderItem OrderItem::fromJson(const json& object) {
  OrderItem item;
  const json& details = at(object, "product_details");
  item.id = itemIntegerRule(at(object, "id"));
  if (details.is_object()) {
    item.productName = textRule(at(details, "name"));
    item.productSku = textRule(at(details, "sku"));
  }
  if (item.productName.empty()) item.productName = textRule(at(object, "product_name"));
  if (item.productSku.empty()) item.productSku = textRule(at(object, "product_sku"));
  item.quantity = numberRule(at(object, "quantity"));
  item.unitPrice = numberRule(at(object, "unit_price"));
  item.totalPrice = numberRule(at(object, "total_price"));
  item.taxableAmount = presentNumber(object, "taxable_amount");
  item.tax = presentNumber(object, "tax");
  item.taxRate = presentNumber(object, "tax_rate");
  item.taxCode = presentText(object, "tax_code");
  item.taxName = presentText(object, "tax_name");
  item.taxExternalRateId = presentText(object, "tax_external_rate_id");
  const json& taxable = at(object, "is_taxable");
  if (taxable.is_boolean()) {
    item.isTaxable = taxable.get<bool>();
  } else if (!taxable.is_null()) {
    throw JsonReadError("\"is_taxable\" must be a boolean");
  }
  item.discount = presentNumber(object, "discount");
  item.notes = presentText(object, "notes");

  // A line sold in a pack names the pack after the product.
  const std::string label = trimText(textRule(at(object, "unit_label")));
  const double perItem = numberRule(at(object, "units_per_item"));
  if (!label.empty() && perItem != 0 && perItem != 1 && item.productName.find("(" + label) == std::string::npos) {
    std::optional<std::string> symbol;
    if (details.is_object() && at(details, "unit_details").is_object()) {
      const json& value = at(at(details, "unit_details"), "symbol");
      if (!value.is_null()) symbol = textRule(value);
    }
    const std::optional<std::string_view> symbolView = symbol ? std::optional<std::string_view>(*symbol) : std::nullopt;
    item.productName = packLineName(item.productName, label, symbolView, perItem);
  }
  return item;
}

ordered_json OrderItem::toJson() const {
  ordered_json out{{"id", id},           {"product_name", productName}, {"product_sku", productSku},
                   {"quantity", quantity}, {"unit_price", unitPrice},     {"total_price", totalPrice}};
  putIfSet(out, "taxable_amount", taxableAmount);
  putIfSet(out, "tax", tax);
  putIfSet(out, "tax_rate", taxRate);
  putIfSet(out, "tax_code", taxCode);
  putIfSet(out, "tax_name", taxName);
  putIfSet(out, "tax_external_rate_id", taxExternalRateId);
  out["is_taxable"] = isTaxable;
  putIfSet(out, "discount", discount);
  putIfSet(out, "notes", notes);
  return out;
}

std::string OrderItem::quantityText() const { return formatQuantity(quantity); }

// ---- orders ----

Order Order::fromJson(const json& object) {
  Order order;
  order.id = integerRule(at(object, "id"));
  order.orderNumber = textRule(at(object, "order_number"));
  order.orderType = lowerLookup(orderTypeTable, at(object, "order_type"));
  for (const char* key : {"customer_details", "customer"}) {
    const json& value = at(object, key);
    if (!value.is_object()) continue;
    try {
      order.customer = Customer::fromJson(value);
    } catch (const std::exception&) {
      // An unreadable customer is dropped; the rest of the order stands.
    }
    break;
  }
  order.sessionId = sessionRule(firstNonNull(object, {"session_id", "session", "pos_session_id", "pos_session", "_session_id"}));

  if (const json& details = at(object, "cashier_details"); details.is_object()) {
    order.cashierId = integerRule(at(details, "id"));
    std::string name = textRule(at(details, "full_name"));
    order.cashierName = name.empty() ? textRule(at(details, "name")) : name;
  } else if (present(object, "cashier")) {
    order.cashierId = integerRule(at(object, "cashier"));
  } else if (present(object, "cashier_id")) {
    order.cashierId = integerRule(at(object, "cashier_id"));
    order.cashierName = textRule(at(object, "cashier_name"));
  }
  order.heldCheckoutReplayed = at(object, "held_checkout_replayed") == json(true);

  if (const json& table = firstNonNull(object, {"table_id", "table"}); !table.is_null()) {
    if (const std::int64_t id = integerRule(table); id != 0) order.tableId = id;
  }
  if (const json& number = firstNonNull(object, {"table_number", "table_name", "table_label"}); !number.is_null()) {
    if (std::string text = textRule(number); !text.empty()) order.tableNumber = std::move(text);
  }

  const json* lines = nullptr;
  for (const char* key : {"items_data", "items", "order_items"}) {
    if (present(object, key)) {
      lines = &at(object, key);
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

  order.subtotal = numberRule(at(object, "subtotal"));
  order.tax = numberRule(at(object, "tax"));
  order.discount = numberRule(at(object, "discount"));
  order.discountType = presentText(object, "discount_type");
  order.total = numberRule(at(object, "total"));
  order.paymentStatus = lowerLookup(paymentStatusTable, at(object, "payment_status"));
  order.paymentMethod = presentText(object, "payment_method");
  order.paymentMethodName = trimmedNonEmpty(at(object, "payment_method_name"));
  if (const json& config = firstNonNull(object, {"payment_method_config", "payment_method_config_id"}); !config.is_null()) {
    const std::string text = textRule(config);
    if (trimView(text) == text) {
      if (auto id = json_value::integer(json(text)); id && text.find('+') == std::string::npos) order.paymentMethodConfig = id;
    }
  }
  order.paymentReference = trimmedNonEmpty(at(object, "payment_reference"));
  order.paidAmount = numberRule(at(object, "paid_amount"));
  if (present(object, "tendered_amount") || present(object, "amount_tendered")) {
    order.tenderedAmount = numberRule(firstNonNull(object, {"tendered_amount", "amount_tendered"}));
  }
  order.changeAmount = numberRule(at(object, "change_amount"));
  order.status = lowerLookup(orderStatusTable, at(object, "status"));
  order.notes = presentText(object, "notes");
  order.deliveryAddress = presentText(object, "delivery_address");
  order.deliveryFee = presentNumber(object, "delivery_fee");
  order.receiptNumber = presentText(object, "receipt_number");
  order.mraEisStatus = textRule(at(object, "mra_eis_status"));
  if (order.mraEisStatus.empty()) order.mraEisStatus = "not_required";
  order.mraEisInvoiceNumber = presentText(object, "mra_eis_invoice_number");
  order.mraEisGlobalInvoiceNumber = presentText(object, "mra_eis_global_invoice_number");
  order.mraEisValidationUrl = presentText(object, "mra_eis_validation_url");
  order.mraEisQrCode = presentText(object, "mra_eis_qr_code");
  order.mraEisOfflineSignature = presentText(object, "mra_eis_offline_signature");
  if (const json& submitted = at(object, "mra_eis_submitted_at"); !submitted.is_null()) order.mraEisSubmittedAt = dateRule(submitted);
  order.mraEisLastError = presentText(object, "mra_eis_last_error");
  if (const json& metadata = at(object, "fiscal_metadata"); metadata.is_object()) order.fiscalMetadata = metadata;
  order.createdAt = dateRule(at(object, "created_at"));
  if (present(object, "completed_at")) order.completedAt = dateRule(at(object, "completed_at"));
  if (const json& share = at(object, "share_url"); share.is_string()) order.shareUrl = share.get<std::string>();
  return order;
}

ordered_json Order::toJson() const {
  ordered_json out{{"id", id}, {"order_number", orderNumber}, {"order_type", orderTypeTable.wire(orderType)}};
  if (customer) out["customer"] = customer->toJson();
  putIfSet(out, "session_id", sessionId);
  putIfSet(out, "cashier_id", cashierId);
  putIfSet(out, "cashier_name", cashierName);
  putIfSet(out, "table_id", tableId);
  if (tableNumber && !trimView(*tableNumber).empty()) out["table_number"] = *tableNumber;
  ordered_json lines = ordered_json::array();
  for (const auto& item : items) lines.push_back(item.toJson());
  out["items"] = std::move(lines);
  out["subtotal"] = subtotal;
  out["tax"] = tax;
  out["discount"] = discount;
  putIfSet(out, "discount_type", discountType);
  out["total"] = total;
  out["payment_status"] = paymentStatusTable.wire(paymentStatus);
  putIfSet(out, "payment_method", paymentMethod);
  putIfSet(out, "payment_method_name", paymentMethodName);
  putIfSet(out, "payment_method_config", paymentMethodConfig);
  putIfSet(out, "payment_reference", paymentReference);
  out["paid_amount"] = paidAmount;
  putIfSet(out, "tendered_amount", tenderedAmount);
  out["change_amount"] = changeAmount;
  out["status"] = orderStatusTable.wire(status);
  putIfSet(out, "notes", notes);
  putIfSet(out, "delivery_address", deliveryAddress);
  putIfSet(out, "delivery_fee", deliveryFee);
  putIfSet(out, "receipt_number", receiptNumber);
  out["mra_eis_status"] = mraEisStatus;
  putIfSet(out, "mra_eis_invoice_number", mraEisInvoiceNumber);
  putIfSet(out, "mra_eis_global_invoice_number", mraEisGlobalInvoiceNumber);
  putIfSet(out, "mra_eis_validation_url", mraEisValidationUrl);
  putIfSet(out, "mra_eis_qr_code", mraEisQrCode);
  putIfSet(out, "mra_eis_offline_signature", mraEisOfflineSignature);
  putIfSet(out, "mra_eis_submitted_at", mraEisSubmittedAt);
  putIfSet(out, "mra_eis_last_error", mraEisLastError);
  if (fiscalMetadata) out["fiscal_metadata"] = *fiscalMetadata;
  out["created_at"] = formatIsoTimestamp(createdAt);
  putIfSet(out, "completed_at", completedAt);
  return out;
}

bool Order::isOnline() const {
  if (!fiscalMetadata || !fiscalMetadata->is_object()) return false;
  const auto source = fiscalMetadata->find("source");
  return source != fiscalMetadata->end() && *source == "online_store";
}

bool Order::hasMraFiscalReference() const {
  for (const auto* value : {&mraEisInvoiceNumber, &mraEisValidationUrl, &mraEisQrCode}) {
    if (*value && !trimView(**value).empty()) return true;
  }
  return false;
}

namespace {

auto orderFields(const Order& o) {
  return std::tie(o.id, o.orderNumber, o.orderType, o.customer, o.sessionId, o.cashierId, o.cashierName, o.tableId,
                  o.tableNumber, o.items, o.subtotal, o.tax, o.discount, o.discountType, o.total, o.paymentStatus,
                  o.paymentMethod, o.paymentMethodName, o.paymentMethodConfig, o.paymentReference, o.paidAmount,
                  o.tenderedAmount, o.changeAmount, o.status, o.notes, o.deliveryAddress, o.deliveryFee,
                  o.receiptNumber, o.mraEisStatus, o.mraEisInvoiceNumber, o.mraEisGlobalInvoiceNumber,
                  o.mraEisValidationUrl, o.mraEisQrCode, o.mraEisOfflineSignature, o.mraEisSubmittedAt,
                  o.mraEisLastError, o.fiscalMetadata, o.createdAt, o.completedAt);
}

}  // namespace

bool Order::operator==(const Order& other) const { return orderFields(*this) == orderFields(other); }
