#pragma once
// Failures of the SQL layer. Each carries a readable message; none carries a bound value.

#include <stdexcept>
#include <string>

namespace sql {

// SQLite refused a statement or could not open the file. `code` is SQLite's extended result code.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  int primaryCode() const { return code_ & 0xff; }

 private:
  int code_;
};

// A row failed its table's integrity check; nothing was written.
class InvalidDataError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A row reader met NULL in a column that is not nullable.
class NullValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A statement on a database that has been closed.
class DatabaseClosedError : public std::runtime_error {
 public:
  DatabaseClosedError() : std::runtime_error("The database has been closed") {}
};

}  // namespace sql
