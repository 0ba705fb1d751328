#pragma once
// The business's services and the service work records.

#include <cstdint>
#include <optional>
#include <string>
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
  // One page of services (all of them without a page), by category then name without regard to letter case,
  // only those of the active flag when given. A page below 1 counts as 1; a page size of 0 or less gives all.
  static std::vector<BusinessServicesTableData> getServicePage(sql::Connection& c, std::optional<bool> isActive,
                                                               std::optional<int> page, std::optional<int> pageSize);
  static std::optional<BusinessServicesTableData> getServiceById(sql::Connection& c, std::int64_t id);
  static std::int64_t deleteService(sql::Connection& c, std::int64_t id);

  static void upsertRecords(sql::Connection& c, const std::vector<ServiceRecordsTableCompanion>& rows);
  static std::int64_t upsertRecord(sql::Connection& c, const ServiceRecordsTableCompanion& row);
  // Every record, newest created_at first, then newest scheduled_at (NULLs after values).
  static std::vector<ServiceRecordsTableData> getRecords(sql::Connection& c);
  // The filters of a records page: the status compared trimmed and without regard to letter case, the search
  // found anywhere in the service, customer and staff names, order and invoice numbers or notes (ASCII
  // letters in any case; "%" and "_" match themselves). Empty texts filter nothing.
  // `planned`: only records with a scheduled time or the status scheduled, booked or pending.
  struct RecordFilter {
    std::string status;
    std::string search;
    bool planned = false;
  };
  // One page of records, newest first by scheduled, else completed, else creation time; undated records
  // last, and the highest id first among equals. Paged as `getServicePage`.
  static std::vector<ServiceRecordsTableData> getRecordPage(sql::Connection& c, const RecordFilter& filter,
                                                            std::optional<int> page, std::optional<int> pageSize);
  static std::optional<ServiceRecordsTableData> getRecordById(sql::Connection& c, std::int64_t id);
  static std::int64_t deleteRecord(sql::Connection& c, std::int64_t id);
};
