/*
 * Wraps one prepared statement: the constructor compiles the text, the bind overloads fill the
 * parameters, step() advances, and the read functions look at the current row. Between runs the
 * statement needs reset() or rewind(), as SQLite refuses to bind on one that has been stepped and
 * not reset. Failing binds and steps go through fail(), which takes the details from the
 * connection.
 */
#include "sql/statement.hpp"

#include <fmt/format.h>

#include "sql/errors.hpp"
#include "sql/sqlite_library.hpp"

namespace sql {

// The connection is borrowed and must outlive the statement; it is kept so that fail() can ask it
// for the error.
Statement::Statement(sqlite3* db, std::string_view text) : db_(db) {
  const int code = sqlite::api().prepare_v3(db, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt_, nullptr);
  if (code != SQLITE_OK) {
    throw SqliteError(sqlite::api().extended_errcode(db),
                      fmt::format("{} (code {}) while preparing: {}", sqlite::api().errmsg(db), sqlite::api().extended_errcode(db), text));
  }
  // Empty text, or text holding only a comment, prepares with SQLITE_OK but yields a null
  // statement.
  if (!stmt_) throw SqliteError(SQLITE_MISUSE, fmt::format("no statement in: {}", text));
}

// Finalizing null does nothing, which covers a moved-from object.
Statement::~Statement() { sqlite::api().finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

// The extended code is preferred because it is more specific, such as which kind of constraint
// failed; the caller's code stands in when the connection reports 0.
void Statement::fail(int code) const {
  const int extended = sqlite::api().extended_errcode(db_);
  throw SqliteError(extended ? extended : code,
                    fmt::format("{} (code {}) while running: {}", sqlite::api().errmsg(db_), extended, text()));
}

void Statement::bindNull(int index) {
  if (const int code = sqlite::api().bind_null(stmt_, index); code != SQLITE_OK) fail(code);
}
void Statement::bind(int index, std::int64_t value) {
  if (const int code = sqlite::api().bind_int64(stmt_, index, value); code != SQLITE_OK) fail(code);
}
void Statement::bind(int index, double value) {
  if (const int code = sqlite::api().bind_double(stmt_, index, value); code != SQLITE_OK) fail(code);
}
void Statement::bind(int index, std::string_view value) {
  const int code = sqlite::api().bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (code != SQLITE_OK) fail(code);
}
void Statement::bind(int index, const SqlValue& value) {
  std::visit(
      [&](const auto& v) {
        // Null has no overload of its own: bind(index, v) would convert it back to an SqlValue and
        // recurse without end.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Null>) {
          bindNull(index);
        } else {
          // Text is borrowed from inside the SqlValue, so that object too must live until the
          // stepping is over.
          bind(index, v);
        }
      },
      value.storage());
}

void Statement::bindAll(std::span<const SqlValue> values) {
  // SQLite treats an unbound parameter as NULL, so two values for three parameters would run with
  // a silent NULL; the count must match exactly.
  if (static_cast<int>(values.size()) != parameterCount()) {
    throw SqliteError(SQLITE_RANGE, fmt::format("{} values for {} parameters in: {}", values.size(),
                                                parameterCount(), text()));
  }
  int index = 1;
  for (const auto& value : values) bind(index++, value);
}

int Statement::parameterCount() const { return sqlite::api().bind_parameter_count(stmt_); }

bool Statement::step() {
  const int code = sqlite::api().step(stmt_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // Leaves the statement ready for new bindings after a failure. sqlite3_reset reports the failed
  // step's error again, so fail() still finds it on the connection.
  sqlite::api().reset(stmt_);
  fail(code);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite::api().reset(stmt_);
  // sqlite3_reset alone keeps the bindings; clearing them also drops the pointers to borrowed
  // text.
  sqlite::api().clear_bindings(stmt_);
}

void Statement::rewind() { sqlite::api().reset(stmt_); }

int Statement::columnCount() const { return sqlite::api().column_count(stmt_); }
std::string_view Statement::columnName(int index) const { return sqlite::api().column_name(stmt_, index); }
bool Statement::isNull(int index) const { return sqlite::api().column_type(stmt_, index) == SQLITE_NULL; }
std::int64_t Statement::readInteger(int index) const { return sqlite::api().column_int64(stmt_, index); }
double Statement::readReal(int index) const { return sqlite::api().column_double(stmt_, index); }
std::string_view Statement::readText(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite::api().column_text(stmt_, index));
  if (!text) return {};
  // The length is asked for after the text, since fetching the text may convert the value and
  // change its size. The view points into SQLite's memory and ends with the next step, reset or
  // finalize.
  return {text, static_cast<std::size_t>(sqlite::api().column_bytes(stmt_, index))};
}

SqlValue Statement::read(int index) const {
  // The type is asked for before any read, because a conversion would make it unreliable. Text and
  // blobs share the default branch, copied so that the result outlives the row.
  switch (sqlite::api().column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return readInteger(index);
    case SQLITE_FLOAT:
      return readReal(index);
    case SQLITE_NULL:
      return Null{};
    default:
      return std::string(readText(index));
  }
}

std::string_view Statement::text() const {
  const char* sql = sqlite::api().sql(stmt_);
  return sql ? std::string_view(sql) : std::string_view();
}

}  // namespace sql
