#pragma once
// A prepared SQLite statement. Text is bound without copying: the bound text must outlive the step that
// reads it (every caller binds, steps and resets within one call).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sql/value.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

class Statement {
 public:
  Statement(sqlite3* db, std::string_view text);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1.
  void bindNull(int index);
  void bind(int index, std::int64_t value);
  void bind(int index, double value);
  void bind(int index, bool value) { bind(index, std::int64_t{value ? 1 : 0}); }
  void bind(int index, std::string_view value);
  void bind(int index, const std::string& value) { bind(index, std::string_view(value)); }
  void bind(int index, DateTime value) { bind(index, toStoredSeconds(value)); }
  void bind(int index, const SqlValue& value);
  template <typename T>
  void bind(int index, const std::optional<T>& value) {
    if (value) {
      bind(index, *value);
    } else {
      bindNull(index);
    }
  }
  void bindAll(std::span<const SqlValue> values);
  int parameterCount() const;

  // Runs to the next row; false when done. Throws SqliteError.
  bool step();
  // Runs to completion (rows, if any, are skipped).
  void run();
  // Ready to run again, with no bindings.
  void reset();
  // Ready to run again, keeping the bindings (for rebinding every parameter).
  void rewind();

  int columnCount() const;
  std::string_view columnName(int index) const;
  bool isNull(int index) const;
  std::int64_t readInteger(int index) const;
  double readReal(int index) const;
  std::string_view readText(int index) const;
  SqlValue read(int index) const;

  std::string_view text() const;
  sqlite3_stmt* handle() const { return stmt_; }

 private:
  [[noreturn]] void fail(int code) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace sql
