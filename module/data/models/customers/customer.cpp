#include "data/models/customers/customer.hpp"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

std::string textAt(const nlohmann::json& json, const char* key) {
  if (!json.is_object() || !json.contains(key)) return {};
  return json_value::text(json.at(key)).value_or(std::string());
}

std::optional<std::string> optionalTextAt(const nlohmann::json& json, const char* key) {
  if (!json.is_object() || !json.contains(key)) return std::nullopt;
  return json_value::text(json.at(key));
}

constexpr std::array<std::pair<IdentificationType, std::string_view>, 6> kIdentificationTypes{{
    {IdentificationType::nrc, "nrc"},
    {IdentificationType::passport, "passport"},
    {IdentificationType::driversLicense, "drivers_license"},
    {IdentificationType::votersCard, "voters_card"},
    {IdentificationType::healthInsurance, "health_insurance"},
    {IdentificationType::other, "other"},
}};

}  // namespace

std::string identificationTypeValue(IdentificationType type) {
  for (const auto& [member, value] : kIdentificationTypes) {
    if (member == type) return std::string(value);
  }
  return "other";
}

std::optional<IdentificationType> identificationTypeFromValue(std::string_view value) {
  for (const auto& [member, wire] : kIdentificationTypes) {
    if (wire == value) return member;
  }
  return std::nullopt;
}

CustomerListItem CustomerListItem::fromJson(const nlohmann::json& json) {
  CustomerListItem item;
  if (!json.is_object()) return item;
  item.id = json.contains("id") ? json_value::integer(json.at("id")).value_or(0) : 0;
  item.fullName = textAt(json, "full_name");
  if (item.fullName.empty()) {
    item.fullName = trimText(textAt(json, "first_name") + " " + textAt(json, "last_name"));
  }
  item.email = textAt(json, "email");
  item.phone = textAt(json, "phone");
  item.totalSpent = json.contains("total_spent") ? json_value::number(json.at("total_spent")).value_or(0) : 0;
  item.loyaltyPoints = json.contains("loyalty_points") ? json_value::integer(json.at("loyalty_points")).value_or(0) : 0;
  item.isActive = !json.contains("is_active") || json_value::isTrue(json.at("is_active"), FlagRule::trueText());
  item.createdAt = textAt(json, "created_at");
  return item;
}

Customer Customer::fromJson(const nlohmann::json& json) {
  Customer customer;
  if (!json.is_object()) return customer;
  if (json.contains("id")) customer.id = json_value::integer(json.at("id"));
  customer.firstName = textAt(json, "first_name");
  customer.lastName = textAt(json, "last_name");
  customer.email = textAt(json, "email");
  customer.phone = textAt(json, "phone");
  customer.nationality = optionalTextAt(json, "nationality");
  if (auto type = optionalTextAt(json, "identification_type")) {
    customer.identificationType = identificationTypeFromValue(*type);
  }
  customer.identificationNumber = optionalTextAt(json, "identification_number");
  customer.companyName = optionalTextAt(json, "company_name");
  return customer;
}
