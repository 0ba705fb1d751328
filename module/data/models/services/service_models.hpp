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

struct BusinessService {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::optional<std::int64_t> categoryId;
  std::string category = "General";
  std::string description;
  double price = 0;
  double cost = 0;
  std::optional<std::int64_t> taxConfigurationId;
  std::string taxRateName;
  std::string taxRateCode;
  bool taxIsInclusive = false;
  double taxRate = 0;
  std::int64_t durationMinutes = 0;
  bool isBillable = true;
  bool isActive = true;
  bool isTaxExempt = false;
  bool requiresAppointment = false;
  bool requiresStaff = false;
  std::string incomeAccountName;
  std::string taxCategory;
  std::string sourceModule = "services";
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;

  static BusinessService fromJson(const nlohmann::json& json);
  // The body of a create or an update (no id).
  nlohmann::ordered_json toPayload() const;
  // The whole copy the local store keeps.
  nlohmann::ordered_json toJson() const;

  bool operator==(const BusinessService&) const = default;
};

struct ServiceCategory {
  std::int64_t id = 0;
  std::string name = "General";
  std::string code;
  std::string description;
  bool isActive = true;
  std::int64_t serviceCount = 0;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;

  static ServiceCategory fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toPayload() const;
  nlohmann::ordered_json toJson() const;

  bool operator==(const ServiceCategory&) const = default;
};

struct ServiceRecord {
  std::int64_t id = 0;
  std::optional<std::int64_t> serviceId;
  std::string serviceName = "Service";
  std::optional<std::int64_t> customerId;
  std::string customerName;
  std::optional<std::int64_t> staffId;
  std::string staffName;
  std::optional<std::int64_t> orderId;
  std::string orderNumber;
  std::optional<std::int64_t> invoiceId;
  std::string invoiceNumber;
  std::string status = "scheduled";
  std::string paymentStatus = "unbilled";
  std::string sourceModule = "services";
  std::string sourceReference;
  double quantity = 1;
  double unitPrice = 0;
  double discountAmount = 0;
  double taxAmount = 0;
  double totalAmount = 0;
  bool isBillable = true;
  std::optional<Timestamp> scheduledAt;
  std::optional<Timestamp> startedAt;
  std::optional<Timestamp> completedAt;
  std::string notes;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;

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
