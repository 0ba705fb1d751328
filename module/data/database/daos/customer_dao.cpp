#include "data/database/daos/customer_dao.hpp"

void CustomerDao::upsertCustomers(sql::Connection& c, const std::vector<CustomersTableCompanion>& rows) {
  sql::upsertAll(c, rows);
}
async::Task<void> CustomerDao::upsertCustomers(std::vector<CustomersTableCompanion> rows) {
  auto work = [&rows](sql::Connection& c) { upsertCustomers(c, rows); };
  co_await database_.run(work);
}

std::vector<CustomersTableData> CustomerDao::getCustomers(sql::Connection& c, bool activeOnly) {
  sql::Select<CustomersTableData> select;
  if (activeOnly) select.where(sql::columnsOf<CustomersTable>().isActive.equals(true));
  return select.get(c);
}
async::Task<std::vector<CustomersTableData>> CustomerDao::getCustomers(bool activeOnly) {
  auto work = [activeOnly](sql::Connection& c) { return getCustomers(c, activeOnly); };
  co_return co_await database_.run(work);
}

std::optional<CustomersTableData> CustomerDao::getById(sql::Connection& c, std::int64_t id) {
  return sql::Select<CustomersTableData>().where(sql::columnsOf<CustomersTable>().id.equals(id)).getSingleOrNull(c);
}
async::Task<std::optional<CustomersTableData>> CustomerDao::getById(std::int64_t id) {
  auto work = [id](sql::Connection& c) { return getById(c, id); };
  co_return co_await database_.run(work);
}

std::optional<CustomersTableData> CustomerDao::getActiveByEmail(sql::Connection& c, const std::string& email) {
  const auto& table = sql::columnsOf<CustomersTable>();
  return sql::Select<CustomersTableData>()
      .where(table.isActive.equals(true) && sql::lower(sql::trim(table.email)).equals(email))
      .orderBy({table.id.asc()})
      .limit(1)
      .getSingleOrNull(c);
}
async::Task<std::optional<CustomersTableData>> CustomerDao::getActiveByEmail(std::string email) {
  auto work = [&email](sql::Connection& c) { return getActiveByEmail(c, email); };
  co_return co_await database_.run(work);
}
