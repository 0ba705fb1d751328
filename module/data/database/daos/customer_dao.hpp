#pragma once
// The device's copy of the business's customers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"

class CustomerDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  CustomersTable& customersTable() { return database_.customersTable(); }

  // One batch of upserts on `id`: all rows or none.
  static void upsertCustomers(sql::Connection& c, const std::vector<CustomersTableCompanion>& rows);
  static std::vector<CustomersTableData> getCustomers(sql::Connection& c, bool activeOnly = true);
  // Inactive customers too.
  static std::optional<CustomersTableData> getById(sql::Connection& c, std::int64_t id);
  static void deleteById(sql::Connection& c, std::int64_t id);
  static bool hasCustomers(sql::Connection& c);
  // Every row (active or not) whose stored form (which the name, e-mail and phone columns come from) holds each of `words`
  // (ASCII letters in any case); every row for no words.
  static std::vector<CustomersTableData> getCustomersHolding(sql::Connection& c, const std::vector<std::string>& words);
  // The active customer with the lowest id whose LOWER(TRIM(email)) equals `email` (given trimmed and in
  // lower case).
  static std::optional<CustomersTableData> getActiveByEmail(sql::Connection& c, const std::string& email);
};
