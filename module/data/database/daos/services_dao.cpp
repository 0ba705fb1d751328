#include "data/database/daos/services_dao.hpp"

void ServicesDao::upsertServices(sql::Connection& c, const std::vector<BusinessServicesTableCompanion>& rows) {
  sql::upsertAll(c, rows);
}
async::Task<void> ServicesDao::upsertServices(std::vector<BusinessServicesTableCompanion> rows) {
  auto work = [&rows](sql::Connection& c) { upsertServices(c, rows); };
  co_await database_.run(work);
}

std::int64_t ServicesDao::upsertService(sql::Connection& c, const BusinessServicesTableCompanion& row) { return sql::upsert(c, row); }
async::Task<std::int64_t> ServicesDao::upsertService(BusinessServicesTableCompanion row) {
  auto work = [&row](sql::Connection& c) { return upsertService(c, row); };
  co_return co_await database_.run(work);
}

std::vector<BusinessServicesTableData> ServicesDao::getServices(sql::Connection& c) {
  const auto& s = sql::columnsOf<BusinessServicesTable>();
  return sql::Select<BusinessServicesTableData>().orderBy({s.category.asc(), s.name.asc()}).get(c);
}
async::Task<std::vector<BusinessServicesTableData>> ServicesDao::getServices() {
  auto work = [](sql::Connection& c) { return getServices(c); };
  co_return co_await database_.run(work);
}

std::optional<BusinessServicesTableData> ServicesDao::getServiceById(sql::Connection& c, std::int64_t id) {
  return sql::Select<BusinessServicesTableData>().where(sql::columnsOf<BusinessServicesTable>().id.equals(id)).getSingleOrNull(c);
}
async::Task<std::optional<BusinessServicesTableData>> ServicesDao::getServiceById(std::int64_t id) {
  auto work = [id](sql::Connection& c) { return getServiceById(c, id); };
  co_return co_await database_.run(work);
}

std::int64_t ServicesDao::deleteService(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, BusinessServicesTable::info(), sql::columnsOf<BusinessServicesTable>().id.equals(id));
}
async::Task<std::int64_t> ServicesDao::deleteService(std::int64_t id) {
  auto work = [id](sql::Connection& c) { return deleteService(c, id); };
  co_return co_await database_.run(work);
}

void ServicesDao::upsertRecords(sql::Connection& c, const std::vector<ServiceRecordsTableCompanion>& rows) { sql::upsertAll(c, rows); }
async::Task<void> ServicesDao::upsertRecords(std::vector<ServiceRecordsTableCompanion> rows) {
  auto work = [&rows](sql::Connection& c) { upsertRecords(c, rows); };
  co_await database_.run(work);
}

std::int64_t ServicesDao::upsertRecord(sql::Connection& c, const ServiceRecordsTableCompanion& row) { return sql::upsert(c, row); }
async::Task<std::int64_t> ServicesDao::upsertRecord(ServiceRecordsTableCompanion row) {
  auto work = [&row](sql::Connection& c) { return upsertRecord(c, row); };
  co_return co_await database_.run(work);
}

std::vector<ServiceRecordsTableData> ServicesDao::getRecords(sql::Connection& c) {
  const auto& r = sql::columnsOf<ServiceRecordsTable>();
  return sql::Select<ServiceRecordsTableData>().orderBy({r.createdAt.desc(), r.scheduledAt.desc()}).get(c);
}
async::Task<std::vector<ServiceRecordsTableData>> ServicesDao::getRecords() {
  auto work = [](sql::Connection& c) { return getRecords(c); };
  co_return co_await database_.run(work);
}

std::optional<ServiceRecordsTableData> ServicesDao::getRecordById(sql::Connection& c, std::int64_t id) {
  return sql::Select<ServiceRecordsTableData>().where(sql::columnsOf<ServiceRecordsTable>().id.equals(id)).getSingleOrNull(c);
}
async::Task<std::optional<ServiceRecordsTableData>> ServicesDao::getRecordById(std::int64_t id) {
  auto work = [id](sql::Connection& c) { return getRecordById(c, id); };
  co_return co_await database_.run(work);
}

std::int64_t ServicesDao::deleteRecord(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, ServiceRecordsTable::info(), sql::columnsOf<ServiceRecordsTable>().id.equals(id));
}
async::Task<std::int64_t> ServicesDao::deleteRecord(std::int64_t id) {
  auto work = [id](sql::Connection& c) { return deleteRecord(c, id); };
  co_return co_await database_.run(work);
}
