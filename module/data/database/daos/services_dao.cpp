#include "data/database/daos/services_dao.hpp"

void ServicesDao::upsertServices(sql::Connection& c, const std::vector<BusinessServicesTableCompanion>& rows) {
  sql::upsertAll(c, rows);
}

std::int64_t ServicesDao::upsertService(sql::Connection& c, const BusinessServicesTableCompanion& row) { return sql::upsert(c, row); }

std::vector<BusinessServicesTableData> ServicesDao::getServices(sql::Connection& c) {
  const auto& s = sql::columnsOf<BusinessServicesTable>();
  return sql::Select<BusinessServicesTableData>().orderBy({s.category.asc(), s.name.asc()}).get(c);
}

std::optional<BusinessServicesTableData> ServicesDao::getServiceById(sql::Connection& c, std::int64_t id) {
  return sql::Select<BusinessServicesTableData>().where(sql::columnsOf<BusinessServicesTable>().id.equals(id)).getSingleOrNull(c);
}

std::int64_t ServicesDao::deleteService(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, BusinessServicesTable::info(), sql::columnsOf<BusinessServicesTable>().id.equals(id));
}

void ServicesDao::upsertRecords(sql::Connection& c, const std::vector<ServiceRecordsTableCompanion>& rows) { sql::upsertAll(c, rows); }

std::int64_t ServicesDao::upsertRecord(sql::Connection& c, const ServiceRecordsTableCompanion& row) { return sql::upsert(c, row); }

std::vector<ServiceRecordsTableData> ServicesDao::getRecords(sql::Connection& c) {
  const auto& r = sql::columnsOf<ServiceRecordsTable>();
  return sql::Select<ServiceRecordsTableData>().orderBy({r.createdAt.desc(), r.scheduledAt.desc()}).get(c);
}

std::optional<ServiceRecordsTableData> ServicesDao::getRecordById(sql::Connection& c, std::int64_t id) {
  return sql::Select<ServiceRecordsTableData>().where(sql::columnsOf<ServiceRecordsTable>().id.equals(id)).getSingleOrNull(c);
}

std::int64_t ServicesDao::deleteRecord(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, ServiceRecordsTable::info(), sql::columnsOf<ServiceRecordsTable>().id.equals(id));
}
