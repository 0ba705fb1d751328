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

// The full record. The enumerations are written by their wire texts; the times are written back never.
#define TAVRIN_SUPPLIER_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", onValue(lenientInteger), Put::never) /* written only when set (`toJson`) */ \
  /* The supplier's portal login, sent as "user" and written back as "user_id". */ \
  F(R, std::optional<std::int64_t>, user, {}, "user_id", kUser, Put::ifSet) \
  F(R, std::optional<User>, userDetails, {}, "user_details", readUserDetails, Put::never) \
  F(R, bool, hasUserAccount, false, "has_user_account", readHasUserAccount, Put::never) \
  F(R, std::string, supplierCode, {}, "supplier_code", kText) \
  F(R, std::string, name, {}, "name", kText) \
  F(R, std::string, contactPerson, {}, "contact_person", kText) \
  F(R, std::string, email, {}, "email", kText) \
  F(R, std::string, phone, {}, "phone", kText) \
  F(R, std::string, alternatePhone, {}, "alternate_phone", kText) \
  F(R, std::string, fax, {}, "fax", kText) \
  F(R, std::string, addressLine1, {}, "address_line1", kText) \
  F(R, std::string, addressLine2, {}, "address_line2", kText) \
  F(R, std::string, city, {}, "city", kText) \
  F(R, std::string, state, {}, "state", kText) \
  F(R, std::string, country, {}, "country", kText) \
  F(R, std::string, postalCode, {}, "postal_code", kText) \
  F(R, std::string, taxId, {}, "tax_id", kText) \
  /* The revenue authority's informal supplier this supplier stands for. */ \
  F(R, std::optional<std::int64_t>, mraEisSupplierId, {}, "mra_eis_supplier_id", kStrictWhole) \
  F(R, std::string, registrationNumber, {}, "registration_number", kText) \
  F(R, std::string, website, {}, "website", kText) \
  F(R, SupplierType, supplierType, SupplierType::local, "supplier_type", kWire<supplierTypeTable>, Put::always, \
    wireOf(supplierTypeTable)) \
  F(R, SupplierStatus, status, SupplierStatus::active, "status", kWire<supplierStatusTable>, Put::always, \
    wireOf(supplierStatusTable)) \
  F(R, bool, isPreferred, false, "is_preferred", flagOr(false)) \
  F(R, PaymentTerms, paymentTerms, PaymentTerms::net30, "payment_terms", kWire<paymentTermsTable>, Put::always, \
    wireOf(paymentTermsTable)) \
  F(R, double, creditLimit, 0, "credit_limit", kReal) \
  F(R, double, outstandingBalance, 0, "outstanding_balance", kReal, Put::never) /* what the business owes */ \
  F(R, std::string, currency, {}, "currency", kCurrency) \
  F(R, double, avgLeadTimeDays, 0, "avg_lead_time_days", kReal, Put::never) \
  F(R, double, onTimeDeliveryRate, 0, "on_time_delivery_rate", kReal, Put::never) \
  F(R, double, qualityRating, 0, "quality_rating", kReal, Put::never) \
  F(R, std::string, notes, {}, "notes", kText) \
  F(R, std::string, internalNotes, {}, "internal_notes", kText) \
  F(R, Timestamp, createdAt, {}, "created_at", pf::sentIn(&R::createdAtSent), Put::never) \
  F(R, Timestamp, updatedAt, {}, "updated_at", pf::sentIn(&R::updatedAtSent), Put::never) \
  /* Whether the answer carried each time (one it did not carry reads as the moment of reading). */ \
  F(R, bool, createdAtSent, false) \
  F(R, bool, updatedAtSent, false) \
  F(R, std::string, statusDisplay, {}, "status_display", kText, Put::never) \
  F(R, std::string, supplierTypeDisplay, {}, "supplier_type_display", kText, Put::never) \
  F(R, std::string, paymentTermsDisplay, {}, "payment_terms_display", kText, Put::never) \
  F(R, std::string, fullAddress, {}, "full_address", kText, Put::never) \
  F(R, std::string, bankName, {}, "bank_name", kText) \
  F(R, std::string, bankAccountName, {}, "bank_account_name", kText) \
  F(R, std::string, bankAccountNumber, {}, "bank_account_number", kText) \
  F(R, std::string, bankRoutingNumber, {}, "bank_routing_number", kText) \
  F(R, std::string, iban, {}, "iban", kText) \
  F(R, std::string, swiftCode, {}, "swift_code", kText)
struct Supplier {
  TAVRIN_SUPPLIER_FIELDS(TAVRIN_RECORD_MEMBER, Supplier)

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
