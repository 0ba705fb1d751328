#include "data/models/purchases/supplier.hpp"

#include <charconv>
#include <cmath>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/purchases/purchase_fields.hpp"

using nlohmann::json;

namespace {

// A decimal integer text: an optional "-" and digits, nothing else.
std::optional<std::int64_t> parseWhole(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// An integer unchanged, a text holding one; a real and anything else give 0.
std::int64_t lenientInteger(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return parseWhole(value.get_ref<const std::string&>()).value_or(0);
  return 0;
}

// The same, with none for what the lenient reader turns into 0.
std::optional<std::int64_t> nullableInteger(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return parseWhole(value.get_ref<const std::string&>());
  return std::nullopt;
}

// A number, or a text holding one; anything else 0.
double lenientReal(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return json_value::number(value).value_or(0);
  return 0;
}

// A JSON number, a real truncated toward zero; null is none; another type throws.
std::optional<std::int64_t> strictWhole(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) {
    throw JsonReadError(std::string("\"") + std::string(key) + "\" must be a number, not " + value->type_name());
  }
  if (value->is_number_float()) return static_cast<std::int64_t>(std::trunc(value->get<double>()));
  return json_value::integer(*value);
}


}  // namespace

Supplier Supplier::fromJson(const json& object) {
  const JsonFields fields(object);
  auto at = [&fields](const char* key) -> const nlohmann::json& { return fields.value(key); };
  auto text = [&fields](std::string_view key) { return fields.strictText(key); };
  const Timestamp now = currentTimestamp();
  Supplier s;
  s.id = lenientInteger(at("id"));
  s.user = nullableInteger(at("user"));
  if (const json* details = fields.find("user_details"); details != nullptr && details->is_object()) {
    try {
      s.userDetails = User::fromLoginJson(*details);
    } catch (const std::exception&) {
      // A login record this reader cannot take leaves the details out; the link itself still counts.
    }
  }
  if (fields.find("has_user_account") != nullptr) {
    s.hasUserAccount = fields.strictFlag("has_user_account", false);
  } else {
    s.hasUserAccount = s.user.has_value() || fields.find("user_details") != nullptr;
  }
  s.supplierCode = text("supplier_code");
  s.name = text("name");
  s.contactPerson = text("contact_person");
  s.email = text("email");
  s.phone = text("phone");
  s.alternatePhone = text("alternate_phone");
  s.fax = text("fax");
  s.addressLine1 = text("address_line1");
  s.addressLine2 = text("address_line2");
  s.city = text("city");
  s.state = text("state");
  s.country = text("country");
  s.postalCode = text("postal_code");
  s.taxId = text("tax_id");
  s.mraEisSupplierId = strictWhole(fields, "mra_eis_supplier_id");
  s.registrationNumber = text("registration_number");
  s.website = text("website");
  s.supplierType = supplierTypeTable.fromWire(text("supplier_type"));
  s.status = supplierStatusTable.fromWire(text("status"));
  s.isPreferred = fields.strictFlag("is_preferred", false);
  s.paymentTerms = paymentTermsTable.fromWire(text("payment_terms"));
  s.creditLimit = lenientReal(at("credit_limit"));
  s.outstandingBalance = lenientReal(at("outstanding_balance"));
  s.currency = fields.strictText("currency", PriceFormatter::currencyCode());
  s.avgLeadTimeDays = lenientReal(at("avg_lead_time_days"));
  s.onTimeDeliveryRate = lenientReal(at("on_time_delivery_rate"));
  s.qualityRating = lenientReal(at("quality_rating"));
  s.notes = text("notes");
  s.internalNotes = text("internal_notes");
  s.createdAt = purchase_fields::timeOr(at("created_at"), now, s.createdAtSent);
  s.updatedAt = purchase_fields::timeOr(at("updated_at"), now, s.updatedAtSent);
  s.statusDisplay = text("status_display");
  s.supplierTypeDisplay = text("supplier_type_display");
  s.paymentTermsDisplay = text("payment_terms_display");
  s.fullAddress = text("full_address");
  s.bankName = text("bank_name");
  s.bankAccountName = text("bank_account_name");
  s.bankAccountNumber = text("bank_account_number");
  s.bankRoutingNumber = text("bank_routing_number");
  s.iban = text("iban");
  s.swiftCode = text("swift_code");
  return s;
}

json Supplier::toJson() const {
  json out = json::object();
  if (id != 0) out["id"] = id;
  if (user) out["user_id"] = *user;
  out["supplier_code"] = supplierCode;
  out["name"] = name;
  out["contact_person"] = contactPerson;
  out["email"] = email;
  out["phone"] = phone;
  out["alternate_phone"] = alternatePhone;
  out["fax"] = fax;
  out["address_line1"] = addressLine1;
  out["address_line2"] = addressLine2;
  out["city"] = city;
  out["state"] = state;
  out["country"] = country;
  out["postal_code"] = postalCode;
  out["tax_id"] = taxId;
  out["mra_eis_supplier_id"] = mraEisSupplierId ? json(*mraEisSupplierId) : json(nullptr);
  out["registration_number"] = registrationNumber;
  out["website"] = website;
  out["supplier_type"] = std::string(supplierTypeTable.wire(supplierType));
  out["status"] = std::string(supplierStatusTable.wire(status));
  out["is_preferred"] = isPreferred;
  out["payment_terms"] = std::string(paymentTermsTable.wire(paymentTerms));
  out["credit_limit"] = creditLimit;
  out["currency"] = currency;
  out["notes"] = notes;
  out["internal_notes"] = internalNotes;
  out["bank_name"] = bankName;
  out["bank_account_name"] = bankAccountName;
  out["bank_account_number"] = bankAccountNumber;
  out["bank_routing_number"] = bankRoutingNumber;
  out["iban"] = iban;
  out["swift_code"] = swiftCode;
  return out;
}

SupplierListItem SupplierListItem::fromJson(const json& object) {
  const JsonFields fields(object);
  SupplierListItem row;
  row.id = lenientInteger(fields.value("id"));
  row.hasUserAccount = fields.strictFlag("has_user_account", false);
  row.supplierCode = fields.strictText("supplier_code");
  row.name = fields.strictText("name");
  row.contactPerson = fields.strictText("contact_person");
  row.email = fields.strictText("email");
  row.phone = fields.strictText("phone");
  row.supplierType = fields.strictText("supplier_type", "local");
  row.status = fields.strictText("status", "active");
  row.isPreferred = fields.strictFlag("is_preferred", false);
  row.outstandingBalance = lenientReal(fields.value("outstanding_balance"));
  row.qualityRating = lenientReal(fields.value("quality_rating"));
  row.statusDisplay = fields.strictText("status_display");
  row.supplierTypeDisplay = fields.strictText("supplier_type_display");
  return row;
}
