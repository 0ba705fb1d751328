/*
 * Builds session orders from two sources: a server row that wraps the full order under
 * "order_details", or an order already at hand. In a server row the row's own total and payment
 * label key come before the wrapped order's values, which serve as fallbacks. A local order
 * supplies everything itself and leaves the id unset.
 */
#include "data/models/pos_session/session_order.hpp"

#include <cmath>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

using json = nlohmann::json;

bool SessionOrder::_asBool(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // Case and surrounding blanks do not matter for the word, so " TRUE " is true; a text such as
    // "yes" is false.
    return lowerText(trimText(text)) == "true" || text == "1";
  }
  return false;
}

std::optional<double> SessionOrder::_asDouble(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return json_value::number(value);
  return std::nullopt;
}

namespace {

std::string textForm(const json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return json_value::text(value).value_or(value.dump());
}

}  // namespace

SessionOrder SessionOrder::fromJson(const json& row) {
  const json* details = row.is_object() && row.contains("order_details") ? &row["order_details"] : nullptr;
  // Checked before anything is read, because every later step relies on `details` being an object.
  if (!details || !details->is_object()) throw std::runtime_error(kMissingOrderDetails);
  SessionOrder out;
  out.order = Order::fromJson(*details);
  const JsonFields fields(row);
  const json& id = fields.value("id");
  if (id.is_number_float()) {
    // A real id is cut toward zero, so 41.9 gives 41. Infinity and NaN give none, as converting
    // them to an integer is undefined.
    out.id = std::isfinite(id.get<double>()) ? std::optional<std::int64_t>(static_cast<std::int64_t>(std::trunc(id.get<double>())))
                                             : std::nullopt;
  } else {
    out.id = json_value::integer(id.is_string() ? json(trimText(id.get<std::string>())) : id);
  }
  // Only a missing or unreadable total falls back to the order's; a 0 in the row is kept.
  out.orderTotal = _asDouble(fields.value("order_total")).value_or(out.order.total);
  out.paymentMethod = textForm(fields.value("payment_method"));
  const json& label = details->contains("payment_method_label") ? (*details)["payment_method_label"] : json();
  // An empty label text is kept as it is; only a missing or null one takes the order's payment
  // method name.
  out.paymentMethodLabel = label.is_null() ? out.order.paymentMethodName.value_or("") : textForm(label);
  // Either source can set the flag: a false in the row does not clear what the order's status
  // says.
  out.isVoid = _asBool(fields.value("is_void")) || out.order.status == OrderStatus::cancelled;
  out.isRefunded = _asBool(fields.value("is_refunded")) || out.order.status == OrderStatus::refunded;
  return out;
}

SessionOrder SessionOrder::fromLocalOrder(const Order& order) {
  SessionOrder out;
  out.order = order;
  out.orderTotal = order.total;
  out.paymentMethod = order.paymentMethod.value_or("");
  out.paymentMethodLabel = order.paymentMethodName.value_or("");
  out.isVoid = order.status == OrderStatus::cancelled;
  out.isRefunded = order.status == OrderStatus::refunded;
  return out;
}
