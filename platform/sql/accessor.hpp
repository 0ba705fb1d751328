#pragma once
// The base of a data-access object: bound to one database, whose connection and worker it shares.

namespace sql {

template <typename D>
class DatabaseAccessor {
 public:
  explicit DatabaseAccessor(D& database) : database_(database) {}
  DatabaseAccessor(const DatabaseAccessor&) = delete;
  DatabaseAccessor& operator=(const DatabaseAccessor&) = delete;

  D& attachedDatabase() const { return database_; }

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
