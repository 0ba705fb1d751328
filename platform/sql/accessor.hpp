#pragma once
// The base of a data-access object: bound to one database, whose connection and worker it shares.
//
// A data-access object writes each operation once, as a function of a connection (usable inside the
// caller's jobs and transactions); `call` runs it as one job on the database's worker:
//
//   static std::vector<UnitsTableData> activeUnits(sql::Connection& c, bool active);
//   auto units = co_await dao.call(&LookupDao::activeUnits, true);

#include <type_traits>
#include <utility>

#include "async/task.hpp"

namespace sql {

class Connection;

template <typename D>
class DatabaseAccessor {
 public:
  explicit DatabaseAccessor(D& database) : database_(database) {}
  DatabaseAccessor(const DatabaseAccessor&) = delete;
  DatabaseAccessor& operator=(const DatabaseAccessor&) = delete;

  D& attachedDatabase() const { return database_; }

  // `operation(connection, arguments...)` on the worker; the arguments are moved into the job.
  template <typename Operation, typename... Args>
  auto call(Operation operation, Args... arguments)
      -> async::Task<std::invoke_result_t<Operation, Connection&, Args&...>> {
    auto job = [operation, ... arguments = std::move(arguments)](Connection& connection) mutable {
      return operation(connection, arguments...);
    };
    co_return co_await database_.run(std::move(job));
  }

 protected:
  D& database_;
};

}  // namespace sql

namespace sql {

// A descriptor of table class T attached to no database: its column definitions build the conditions of
// statements that run on the worker. Immutable once made.
template <typename T>
const T& columnsOf() {
  static const T table(nullptr);
  return table;
}

}  // namespace sql
