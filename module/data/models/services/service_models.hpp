#pragma once
// The records of the business-services module: a catalogue service, a category of services, one piece of
// service work, and the services dashboard's figures. Each is read by a `fromJson` that never fails:
// every field takes the first of its keys that holds a value (null counts as missing; the value found is
// read even when it proves unusable, and later keys are not tried), else a fixed default.
//
//   const ServiceRecord record = ServiceRecord::fromJson(row);
//   if (record.canBill()) ...   // the one test of whether a record may go to billing

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// Each member under the first of its places that holds a value (service_models.cpp holds the readers).
#define TAVRIN_BUSINESS_SERVICE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", firstOf(serviceInt, here)) \
  F(R, std::string, name, {}, "name", firstOf(kText, here, "service_name")) \
  F(R, std::string, code, {}, "code", firstOf(kText, here, "sku")) \
  F(R, std::optional<std::int64_t>, categoryId, {}, "category_id", \
    firstOf(serviceIntOrNull, here, "service_category_id", "service_category", within(categoryObject, "id"), \
            categoryNumber)) \
  F(R, std::string, category, "General", "category_name", \
    firstOf(textOr("General"), within(categoryObject, "name"), within(categoryObject, "category_name"), here, \
            categoryText, "service_category_name", "service_category")) \
  F(R, std::string, description, {}, "description", firstOf(kText, here)) \
  F(R, double, price, 0, "price", firstOf(kReal, here, "base_price", "unit_price", "selling_price")) \
  F(R, double, cost, 0, "cost", firstOf(kReal, here, "standard_cost")) \
  F(R, std::optional<std::int64_t>, taxConfigurationId, {}, "tax_configuration_id", \
    firstOf(serviceIntOrNull, here, "tax_config_id", "tax_rate_config_id", within(taxObject, "id"))) \
  F(R, std::string, taxRateName, {}, "tax_rate_name", \
    firstOf(kText, within(taxObject, "name"), within(taxObject, "display_name"), here, "tax_name")) \
  F(R, std::string, taxRateCode, {}, "tax_rate_code", \
    firstOf(kText, within(taxObject, "code"), within(taxObject, "external_rate_id"), here, "tax_code", \
            "tax_category")) \
  F(R, bool, taxIsInclusive, false, "tax_is_inclusive", \
    firstOf(flagOr(false), here, "is_tax_inclusive", within(taxObject, "is_inclusive"))) \
  F(R, double, taxRate, 0, "tax_rate", firstOf(kReal, here, within(taxObject, "rate"), "vat_rate")) \
  F(R, std::int64_t, durationMinutes, 0, "duration_minutes", firstOf(serviceInt, here, "estimated_duration_minutes")) \
  F(R, bool, isBillable, true, "is_billable", firstOf(flagOr(true), here)) \
  F(R, bool, isActive, true, "is_active", firstOf(flagOr(true), here)) \
  F(R, bool, isTaxExempt, false, "is_tax_exempt", firstOf(flagOr(false), here, "tax_exempt")) \
  F(R, bool, requiresAppointment, false, "requires_appointment", firstOf(flagOr(false), here)) \
  F(R, bool, requiresStaff, false, "requires_staff", firstOf(flagOr(false), here)) \
  F(R, std::string, incomeAccountName, {}, "income_account_name", \
    firstOf(kText, here, within(objectIn("income_account"), "name"))) \
  F(R, std::string, taxCategory, {}) /* "tax_category", or the tax rate's code when it holds none */ \
  F(R, std::string, sourceModule, "services", "source_module", firstOf(textOr("services"), here)) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", firstOf(serviceTime, here)) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", firstOf(serviceTime, here))
struct BusinessService {
  TAVRIN_BUSINESS_SERVICE_FIELDS(TAVRIN_RECORD_MEMBER, BusinessService)

  static BusinessService fromJson(const nlohmann::json& json);
  // The body of a create or an update (no id).
  nlohmann::ordered_json toPayload() const;
  // The whole copy the local store keeps.
  nlohmann::ordered_json toJson() const;

  bool operator==(const BusinessService&) const = default;
};

#define TAVRIN_SERVICE_CATEGORY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", firstOf(serviceInt, here)) \
  F(R, std::string, name, "General", "name", \
    firstOf(textOr("General"), here, "category_name", "label", "title", "category")) \
  F(R, std::string, code, {}, "code", firstOf(kText, here, "slug")) \
  F(R, std::string, description, {}, "description", firstOf(kText, here)) \
  F(R, bool, isActive, true, "is_active", firstOf(flagOr(true), here)) \
  F(R, std::int64_t, serviceCount, 0, "service_count", firstOf(serviceInt, here, "services_count", "count")) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", firstOf(serviceTime, here)) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", firstOf(serviceTime, here))
struct ServiceCategory {
  TAVRIN_SERVICE_CATEGORY_FIELDS(TAVRIN_RECORD_MEMBER, ServiceCategory)

  static ServiceCategory fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toPayload() const;
  nlohmann::ordered_json toJson() const;

  bool operator==(const ServiceCategory&) const = default;
};

#define TAVRIN_SERVICE_RECORD_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", firstOf(serviceInt, here)) \
  F(R, std::optional<std::int64_t>, serviceId, {}, "service_id", \
    firstOf(serviceIntOrNull, here, within(objectIn("service"), "id"), "service")) \
  F(R, std::string, serviceName, "Service", "service_name", \
    firstOf(textOr("Service"), here, within(objectIn("service"), "name"))) \
  F(R, std::optional<std::int64_t>, customerId, {}, "customer_id", \
    firstOf(serviceIntOrNull, here, within(objectIn("customer"), "id"), "customer")) \
  F(R, std::string, customerName, {}, "customer_name", \
    firstOf(kText, here, within(objectIn("customer"), "full_name"), within(objectIn("customer"), "name"), \
            "walk_in_customer_name")) \
  F(R, std::optional<std::int64_t>, staffId, {}, "staff_id", \
    firstOf(serviceIntOrNull, here, within(objectIn("staff"), "id"), "staff")) \
  F(R, std::string, staffName, {}, "staff_name", \
    firstOf(kText, here, within(objectIn("staff"), "full_name"), within(objectIn("staff"), "name"))) \
  F(R, std::optional<std::int64_t>, orderId, {}, "order_id", \
    firstOf(serviceIntOrNull, here, within(objectIn("order"), "id"))) \
  F(R, std::string, orderNumber, {}, "order_number", firstOf(kText, here, within(objectIn("order"), "order_number"))) \
  F(R, std::optional<std::int64_t>, invoiceId, {}, "invoice_id", \
    firstOf(serviceIntOrNull, here, within(objectIn("invoice"), "id"))) \
  F(R, std::string, invoiceNumber, {}, "invoice_number", \
    firstOf(kText, here, within(objectIn("invoice"), "invoice_number"))) \
  F(R, std::string, status, "scheduled", "status", firstOf(textOr("scheduled"), here)) \
  F(R, std::string, paymentStatus, "unbilled", "payment_status", firstOf(textOr("unbilled"), here, "billing_status")) \
  F(R, std::string, sourceModule, "services", "source_module", firstOf(textOr("services"), here)) \
  F(R, std::string, sourceReference, {}, "source_reference", firstOf(kText, here)) \
  F(R, double, quantity, 1, "quantity", firstOf(realOr(1), here)) \
  F(R, double, unitPrice, 0, "unit_price", firstOf(kReal, here, "price", within(objectIn("service"), "price"))) \
  F(R, double, discountAmount, 0, "discount_amount", firstOf(kReal, here, "discount")) \
  F(R, double, taxAmount, 0, "tax_amount", firstOf(kReal, here, "vat_amount")) \
  F(R, double, totalAmount, 0) /* "total_amount", or quantity x unit price - discount + tax when it holds none */ \
  F(R, bool, isBillable, true, "is_billable", firstOf(flagOr(true), here)) \
  F(R, std::optional<Timestamp>, scheduledAt, {}, "scheduled_at", firstOf(serviceTime, here)) \
  F(R, std::optional<Timestamp>, startedAt, {}, "started_at", firstOf(serviceTime, here)) \
  F(R, std::optional<Timestamp>, completedAt, {}, "completed_at", firstOf(serviceTime, here)) \
  F(R, std::string, notes, {}, "notes", firstOf(kText, here)) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", firstOf(serviceTime, here)) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", firstOf(serviceTime, here))
struct ServiceRecord {
  TAVRIN_SERVICE_RECORD_FIELDS(TAVRIN_RECORD_MEMBER, ServiceRecord)

  static ServiceRecord fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toPayload() const;
  nlohmann::ordered_json toJson() const;

  // "completed", "done" or "delivered", in any letter case.
  bool isCompleted() const;
  // A scheduled time, or the status "scheduled", "booked" or "pending".
  bool isScheduled() const;
  // Linked to an invoice or an order, or paid, billed or queued for billing.
  bool isBilled() const;
  // Billable, not billed yet, and completed: whether the record may be sent to billing.
  bool canBill() const;

  bool operator==(const ServiceRecord&) const = default;
};

// Each figure and list under its first key that holds a value, else under the next.
#define TAVRIN_SERVICES_DASHBOARD_SUMMARY_FIELDS(F, R) \
  F(R, std::int64_t, activeServices, 0, "active_services", orKey("active_service_count", serviceCount)) \
  F(R, std::int64_t, billableServices, 0, "billable_services", orKey("billable_service_count", serviceCount)) \
  F(R, std::int64_t, recordsToday, 0, "records_today", orKey("service_records_today", serviceCount)) \
  F(R, std::int64_t, scheduledToday, 0, "scheduled_today", orKey("scheduled_services_today", serviceCount)) \
  F(R, std::int64_t, unbilledRecords, 0, "unbilled_records", orKey("unbilled_service_records", serviceCount)) \
  F(R, double, revenueToday, 0, "revenue_today", orKey("service_revenue_today", serviceAmount)) \
  F(R, double, revenueThisMonth, 0, "revenue_this_month", \
    orKey("revenue_30d", orKey("service_revenue_this_month", serviceAmount))) \
  F(R, double, unbilledTotal, 0, "unbilled_total", orKey("unbilled_service_total", serviceAmount)) \
  F(R, std::vector<BusinessService>, topServices, {}, "top_services", \
    orKey("popular_services", orKey("frequently_used_services", serviceRecords<BusinessService>))) \
  F(R, std::vector<ServiceRecord>, recentRecords, {}, "recent_records", \
    orKey("recent_service_records", serviceRecords<ServiceRecord>))
struct ServicesDashboardSummary {
  TAVRIN_SERVICES_DASHBOARD_SUMMARY_FIELDS(TAVRIN_RECORD_MEMBER, ServicesDashboardSummary)

  static ServicesDashboardSummary fromJson(const nlohmann::json& json);
  // The figures computed on the device from the stored records (newest first) and services (by category,
  // then name), for the local calendar day and month of `now`.
  static ServicesDashboardSummary fromLists(const std::vector<ServiceRecord>& records,
                                            const std::vector<BusinessService>& services,
                                            Timestamp now = currentTimestamp());

  bool operator==(const ServicesDashboardSummary&) const = default;
};
