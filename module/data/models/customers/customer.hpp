#pragma once
// The customer records as the shared customer pickers read them: a row of the customer list and the
// full customer record. Missing texts read as empty, missing numbers as 0.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct CustomerListItem {
  std::int64_t id = 0;
  std::string fullName;
  std::string email;
  std::string phone;
  double totalSpent = 0;
  std::int64_t loyaltyPoints = 0;
  bool isActive = true;
  std::string createdAt;

  // "full_name", else the first and last names joined.
  static CustomerListItem fromJson(const nlohmann::json& json);

  bool operator==(const CustomerListItem&) const = default;
};

enum class IdentificationType { nrc, passport, driversLicense, votersCard, healthInsurance, other };

std::string identificationTypeValue(IdentificationType type);
// None for an unknown value.
std::optional<IdentificationType> identificationTypeFromValue(std::string_view value);

struct Customer {
  std::optional<std::int64_t> id;
  std::string firstName;
  std::string lastName;
  std::string email;
  std::string phone;
  std::optional<std::string> nationality;
  std::optional<IdentificationType> identificationType;
  std::optional<std::string> identificationNumber;
  std::optional<std::string> companyName;

  static Customer fromJson(const nlohmann::json& json);

  bool operator==(const Customer&) const = default;
};
