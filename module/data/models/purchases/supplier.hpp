#pragma once
// A supplier in two shapes: the full record of the supplier's page and form, and the row of a supplier
// list or picker; with the supplier's type, status and payment terms.
//
// Reading is lenient about numbers (an unreadable one is 0, or none) and strict about texts, flags and
// the informal-supplier id: a value of another JSON type there throws JsonReadError, and no record is
// made. Enumeration texts are compared exactly; an unknown one reads as the enumeration's fallback.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/purchases/vocabularies.hpp"
#include "data/models/record_fields.hpp"

struct Supplier {
  std::int64_t id = 0;
  // The supplier's portal login.
  std::optional<std::int64_t> user;
  std::optional<User> userDetails;
  bool hasUserAccount = false;
  std::string supplierCode;
  std::string name;
  std::string contactPerson;
  std::string email;
  std::string phone;
  std::string alternatePhone;
  std::string fax;
  std::string addressLine1;
  std::string addressLine2;
  std::string city;
  std::string state;
  std::string country;
  std::string postalCode;
  std::string taxId;
  // The revenue authority's informal supplier this supplier stands for.
  std::optional<std::int64_t> mraEisSupplierId;
  std::string registrationNumber;
  std::string website;
  SupplierType supplierType = SupplierType::local;
  SupplierStatus status = SupplierStatus::active;
  bool isPreferred = false;
  PaymentTerms paymentTerms = PaymentTerms::net30;
  double creditLimit = 0;
  // What the business owes the supplier.
  double outstandingBalance = 0;
  std::string currency;
  double avgLeadTimeDays = 0;
  double onTimeDeliveryRate = 0;
  double qualityRating = 0;
  std::string notes;
  std::string internalNotes;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  // Whether the answer carried each time (one it did not carry reads as the moment of reading).
  bool createdAtSent = false;
  bool updatedAtSent = false;
  std::string statusDisplay;
  std::string supplierTypeDisplay;
  std::string paymentTermsDisplay;
  std::string fullAddress;
  std::string bankName;
  std::string bankAccountName;
  std::string bankAccountNumber;
  std::string bankRoutingNumber;
  std::string iban;
  std::string swiftCode;

  // A missing currency is the one the money formatter is configured with.
  static Supplier fromJson(const nlohmann::json& json);
  // The editable part, as the supplier form sends it ("user_id" for the login).
  nlohmann::json toJson() const;
};

#define TAVRIN_SUPPLIER_LIST_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(lenientInteger)) \
  F(R, bool, hasUserAccount, false, "has_user_account", flagOr(false)) \
  F(R, std::string, supplierCode, {}, "supplier_code", kText) \
  F(R, std::string, name, {}, "name", kText) \
  F(R, std::string, contactPerson, {}, "contact_person", kText) \
  F(R, std::string, email, {}, "email", kText) \
  F(R, std::string, phone, {}, "phone", kText) \
  /* The wire texts as sent. */ \
  F(R, std::string, supplierType, "local", "supplier_type", field_read::strictTextOr("local")) \
  F(R, std::string, status, "active", "status", field_read::strictTextOr("active")) \
  F(R, bool, isPreferred, false, "is_preferred", flagOr(false)) \
  F(R, double, outstandingBalance, 0, "outstanding_balance", kReal) \
  F(R, double, qualityRating, 0, "quality_rating", kReal) \
  F(R, std::string, statusDisplay, {}, "status_display", kText) \
  F(R, std::string, supplierTypeDisplay, {}, "supplier_type_display", kText)
struct SupplierListItem {
  TAVRIN_SUPPLIER_LIST_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, SupplierListItem)

  static SupplierListItem fromJson(const nlohmann::json& json);
  bool operator==(const SupplierListItem&) const = default;
};
