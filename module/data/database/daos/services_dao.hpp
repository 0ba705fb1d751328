#pragma once
// The business's services and the service work records.

#include <cstdint>
#include <optional>
#include <vector>

#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"

class ServicesDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  BusinessServicesTable& businessServicesTable() { return database_.businessServicesTable(); }
  ServiceRecordsTable& serviceRecordsTable() { return database_.serviceRecordsTable(); }

  // One batch of upserts on `id`: all rows or none.
  static void upsertServices(sql::Connection& c, const std::vector<BusinessServicesTableCompanion>& rows);
  static std::int64_t upsertService(sql::Connection& c, const BusinessServicesTableCompanion& row);
  // Every service, by category then name (byte order).
  static std::vector<BusinessServicesTableData> getServices(sql::Connection& c);
  static std::optional<BusinessServicesTableData> getServiceById(sql::Connection& c, std::int64_t id);
  static std::int64_t deleteService(sql::Connection& c, std::int64_t id);

  static void upsertRecords(sql::Connection& c, const std::vector<ServiceRecordsTableCompanion>& rows);
  static std::int64_t upsertRecord(sql::Connection& c, const ServiceRecordsTableCompanion& row);
  // Every record, newest created_at first, then newest scheduled_at (NULLs after values).
  static std::vector<ServiceRecordsTableData> getRecords(sql::Connection& c);
  static std::optional<ServiceRecordsTableData> getRecordById(sql::Connection& c, std::int64_t id);
  static std::int64_t deleteRecord(sql::Connection& c, std::int64_t id);
};
