#include "data/database/daos/customer_dao.hpp"

void CustomerDao::upsertCustomers(sql::Connection& c, const std::vector<CustomersTableCompanion>& rows) {
  sql::upsertAll(c, rows);
}

std::vector<CustomersTableData> CustomerDao::getCustomers(sql::Connection& c, bool activeOnly) {
  sql::Select<CustomersTableData> select;
  if (activeOnly) select.where(sql::columnsOf<CustomersTable>().isActive.equals(true));
  return select.get(c);
}

std::optional<CustomersTableData> CustomerDao::getById(sql::Connection& c, std::int64_t id) {
  return sql::Select<CustomersTableData>().where(sql::columnsOf<CustomersTable>().id.equals(id)).getSingleOrNull(c);
}

void CustomerDao::deleteById(sql::Connection& c, std::int64_t id) {
  sql::deleteWhere(c, CustomersTable::info(), sql::columnsOf<CustomersTable>().id.equals(id));
}

std::optional<CustomersTableData> CustomerDao::getActiveByEmail(sql::Connection& c, const std::string& email) {
  const auto& table = sql::columnsOf<CustomersTable>();
  return sql::Select<CustomersTableData>()
      .where(table.isActive.equals(true) && sql::lower(sql::trim(table.email)).equals(email))
      .orderBy({table.id.asc()})
      .limit(1)
      .getSingleOrNull(c);
}
