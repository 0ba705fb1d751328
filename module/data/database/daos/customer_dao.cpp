/*
 * Reads and writes the local customer rows, each method running its statements directly on the
 * connection it is given. Only getCustomers, by default, and getActiveByEmail leave out inactive
 * customers; the other reads see every row.
 */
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

std::vector<CustomersTableData> CustomerDao::getCustomersHolding(sql::Connection& c, const std::vector<std::string>& words) {
  const auto& table = sql::columnsOf<CustomersTable>();
  sql::Select<CustomersTableData> select;
  // Stays empty until the first word, so no words means no filter. Each later word is joined with
  // AND: "ann" and "lee" must both occur, in any order and not necessarily in the same field.
  std::optional<sql::Condition> all;
  for (const auto& word : words) {
    // The columns are read from the stored form, so it holds whatever they hold.
    sql::Condition holds = sql::containsText(table.dataJson, word);
    all = all ? std::move(*all) && std::move(holds) : std::move(holds);
  }
  if (all) select.where(std::move(*all));
  return select.get(c);
}

bool CustomerDao::hasCustomers(sql::Connection& c) {
  // One row is enough to answer, so the table is not read through; an inactive customer counts.
  return sql::Select<CustomersTableData>().limit(1).getSingleOrNull(c).has_value();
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
