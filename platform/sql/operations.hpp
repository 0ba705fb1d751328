#pragma once
// Typed statements over the generated table classes, as synchronous functions of a connection (they run
// inside the jobs of `Database`, and compose inside one transaction).
//
// A writable row (a companion, or a row record) gives its table, which columns it holds (absent, null or
// a value) and binds those values in column order; the statement text is derived from the declaration
// and the row's shape only, and cached per shape.

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "sql/connection.hpp"
#include "sql/expression.hpp"
#include "sql/table.hpp"

namespace sql {

// The column map of a row: SQL column name → bound value, in column order.
using ColumnMap = std::vector<std::pair<std::string_view, SqlValue>>;

// Adds one entry, building the value in place.
template <typename T>
void addColumn(ColumnMap& columns, std::string_view name, const T& value) {
  columns.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(value));
}

template <typename R>
concept WritableRow = requires(const R& row, Statement& statement) {
  { R::tableInfo() } -> std::same_as<const TableInfo&>;
  row.presence();
  row.bind(statement);
  { row.toString() } -> std::convertible_to<std::string>;
};

// A row record type that the typed selects can return.
template <typename D>
concept ReadableRow = requires(const Statement& statement) {
  { D::tableInfo() } -> std::same_as<const TableInfo&>;
  { D::read(statement) } -> std::same_as<D>;
};

namespace detail {

enum Operation { insertOperation = 1, upsertOperation, updateOperation, selectOperation };

template <std::size_t N>
std::uint64_t shapeOf(const std::array<Presence, N>& presence) {
  static_assert(N <= 64);
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (presence[i] != Presence::absent) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

std::string insertText(const TableInfo& table, std::uint64_t columns);
std::string upsertText(const TableInfo& table, std::uint64_t columns);
std::string updateText(const TableInfo& table, std::uint64_t columns);
std::string selectColumnsText(const TableInfo& table);

}  // namespace detail

// Runs the integrity check of the row's table on the row (throws InvalidDataError).
template <WritableRow R>
void verify(const R& row, bool isInsert) {
  const auto presence = row.presence();
  verifyIntegrity(R::tableInfo(), presence, isInsert, [&row] { return row.toString(); });
}

// INSERT of the present columns ("DEFAULT VALUES" when none); returns the new row's row number.
template <WritableRow R>
std::int64_t insert(Connection& connection, const R& row) {
  const auto& table = R::tableInfo();
  const auto presence = row.presence();
  verifyIntegrity(table, presence, true, [&row] { return row.toString(); });
  const auto shape = detail::shapeOf(presence);
  auto statement = connection.prepareShaped({&table, detail::insertOperation, shape},
                                            [&] { return detail::insertText(table, shape); });
  row.bind(*statement);
  statement->run();
  connection.notifyUpdate(table.sqlName, UpdateKind::insert);
  return connection.lastInsertRowId();
}

// Insert, or on a conflict of the key an update of exactly the present columns other than the key (the
// others keep their stored values). A stored row that already holds every present value is not written
// at all, and announces no change. The integrity check runs once, as for an insert. Returns the row number
// SQLite reports.
template <WritableRow R>
std::int64_t upsert(Connection& connection, const R& row) {
  const auto& table = R::tableInfo();
  const auto presence = row.presence();
  verifyIntegrity(table, presence, true, [&row] { return row.toString(); });
  const auto shape = detail::shapeOf(presence);
  auto statement = connection.prepareShaped({&table, detail::upsertOperation, shape},
                                            [&] { return detail::upsertText(table, shape); });
  row.bind(*statement);
  statement->run();
  if (connection.changes() > 0) connection.notifyUpdate(table.sqlName, UpdateKind::insert);
  return connection.lastInsertRowId();
}

namespace detail {

// The upserts of `rows` on the connection's open transaction; each row is checked just before it is
// written when `checkEach` is set. Consecutive rows of one shape share one statement, rebound for each row.
template <WritableRow R>
void upsertRows(Connection& connection, std::span<const R> rows, bool checkEach) {
  const auto& table = R::tableInfo();
  std::optional<Connection::Lease> statement;
  std::uint64_t current = 0;
  bool changed = false;
  for (const auto& row : rows) {
    const auto presence = row.presence();
    if (checkEach) verifyIntegrity(table, presence, true, [&row] { return row.toString(); });
    const auto shape = shapeOf(presence);
    if (!statement || shape != current) {
      statement.reset();
      statement.emplace(connection.prepareShaped({&table, upsertOperation, shape}, [&] { return upsertText(table, shape); }));
      current = shape;
    }
    Statement& prepared = **statement;
    row.bind(prepared);
    prepared.run();
    changed = changed || connection.changes() > 0;
    prepared.rewind();
  }
  if (changed) connection.notifyUpdate(table.sqlName, UpdateKind::insert);
}

}  // namespace detail

// A list of upserts as one batch: every row is checked first, then all are written in one transaction
// (a savepoint inside the caller's), so either all rows are written or none.
template <WritableRow R>
void upsertAll(Connection& connection, std::span<const R> rows) {
  if (rows.empty()) return;
  for (const auto& row : rows) verify(row, true);
  connection.transaction([&] { detail::upsertRows(connection, rows, false); });
}
// The same upserts written straight into the caller's open transaction, without a savepoint of their own,
// each row checked as it comes: for a caller whose whole transaction fails when one row does (an invalid
// row throws InvalidDataError, rows before it written). Inside a savepoint SQLite first copies every stored
// page a write changes to a statement journal, which for a large batch over stored rows is a second copy
// of the table.
template <WritableRow R>
void upsertEachInTransaction(Connection& connection, std::span<const R> rows) {
  detail::upsertRows(connection, rows, true);
}
template <WritableRow R>
void upsertAll(Connection& connection, const std::vector<R>& rows) {
  upsertAll(connection, std::span<const R>(rows));
}

// UPDATE of the present columns where `where` holds; a row without present columns runs no SQL.
// Returns the number of rows changed.
template <WritableRow R>
std::int64_t update(Connection& connection, const R& row, const Condition& where) {
  const auto& table = R::tableInfo();
  const auto presence = row.presence();
  verifyIntegrity(table, presence, false, [&row] { return row.toString(); });
  const auto shape = detail::shapeOf(presence);
  if (shape == 0) return 0;
  const std::string text = detail::updateText(table, shape) + " WHERE " + where.sql;
  auto statement = connection.prepare(text);
  row.bind(*statement);
  int index = std::popcount(shape) + 1;
  for (const auto& arg : where.args) statement->bind(index++, arg);
  statement->run();
  const auto changed = connection.changes();
  if (changed > 0) connection.notifyUpdate(table.sqlName, UpdateKind::update);
  return changed;
}

// DELETE FROM the table where `where` holds; returns the number of rows deleted.
std::int64_t deleteWhere(Connection& connection, const TableInfo& table, const Condition& where);

// A typed select of whole rows: SELECT <every declared column> FROM table [WHERE] [ORDER BY] [LIMIT].
// The columns are named, so a column that a later version added at the end of an old table reads right.
template <ReadableRow D>
class Select {
 public:
  Select() = default;

  Select& where(Condition condition) {
    where_ = where_ ? std::move(*where_) && std::move(condition) : std::move(condition);
    return *this;
  }
  Select& orderBy(std::vector<OrderingTerm> terms) {
    order_ = std::move(terms);
    return *this;
  }
  Select& limit(std::int64_t count) {
    limit_ = count;
    return *this;
  }

  std::vector<D> get(Connection& connection) const {
    std::vector<D> rows;
    forEach(connection, [&rows](D row) { rows.push_back(std::move(row)); });
    return rows;
  }
  // Hands each row to `take` as soon as it is read.
  template <typename Take>
  void forEach(Connection& connection, Take&& take) const {
    auto statement = prepare(connection);
    while (statement->step()) take(D::read(*statement));
  }
  // The one matching row, or none; more than one is a failure.
  std::optional<D> getSingleOrNull(Connection& connection) const {
    auto statement = prepare(connection);
    if (!statement->step()) return std::nullopt;
    auto row = D::read(*statement);
    if (statement->step()) throw std::runtime_error("Expected at most one row from " + std::string(D::tableInfo().sqlName));
    return row;
  }

  std::string text() const {
    std::string text = "SELECT " + detail::selectColumnsText(D::tableInfo()) + " FROM " +
                       quoted(D::tableInfo().sqlName);
    if (where_) text += " WHERE " + where_->sql;
    for (std::size_t i = 0; i < order_.size(); ++i) text += (i == 0 ? " ORDER BY " : ", ") + order_[i].sql;
    if (limit_) text += " LIMIT " + std::to_string(*limit_);
    return text;
  }

 private:
  Connection::Lease prepare(Connection& connection) const {
    auto statement = connection.prepare(text());
    if (where_) statement->bindAll(where_->args);
    return statement;
  }

  std::optional<Condition> where_;
  std::vector<OrderingTerm> order_;
  std::optional<std::int64_t> limit_;
};

// Text forms of values, as the row records and companions show them.
std::string textOf(std::int64_t value);
std::string textOf(double value);  // at least one decimal: 10.0
std::string textOf(bool value);
std::string textOf(const std::string& value);
std::string textOf(DateTime value);
template <typename T>
std::string textOf(const std::optional<T>& value) {
  return value ? textOf(*value) : std::string("null");
}
template <typename T>
std::string textOf(const Value<T>& value) {
  return value.isPresent() ? "Value(" + textOf(value.value()) + ")" : std::string("Value.absent()");
}

// Presence of a member.
template <typename T>
Presence presenceOf(const Value<T>& value) {
  if (value.isAbsent()) return Presence::absent;
  return value.isNull() ? Presence::null : Presence::value;
}
template <typename T>
Presence presenceOf(const std::optional<T>& value) {
  return value ? Presence::value : Presence::absent;
}

// Binds a present member at the next placeholder.
template <typename T>
void bindPresent(Statement& statement, int& index, const Value<T>& value) {
  if (value.isPresent()) statement.bind(index++, value.value());
}
template <typename T>
void bindPresent(Statement& statement, int& index, const std::optional<T>& value) {
  if (value) statement.bind(index++, *value);
}
template <typename T>
void bindPresent(Statement& statement, int& index, const T& value) {
  statement.bind(index++, value);
}

// Readers by kind, from a statement column or a raw row value (SQLite's conversions apply to a stored value
// of another type). A NULL in a column that is not nullable fails with NullValueError.
[[noreturn]] void nullValue(const TableInfo& table, std::size_t column);

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
T readColumn(const Statement& statement, int index, const TableInfo& table) {
  if constexpr (IsOptional<T>::value) {
    if (statement.isNull(index)) return std::nullopt;
    return readColumn<typename T::value_type>(statement, index, table);
  } else {
    if (statement.isNull(index)) nullValue(table, static_cast<std::size_t>(index));
    if constexpr (std::is_same_v<T, bool>) {
      return statement.readInteger(index) != 0;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return statement.readInteger(index);
    } else if constexpr (std::is_same_v<T, double>) {
      return statement.readReal(index);
    } else if constexpr (std::is_same_v<T, DateTime>) {
      return fromStoredSeconds(statement.readInteger(index));
    } else {
      static_assert(std::is_same_v<T, std::string>);
      return std::string(statement.readText(index));
    }
  }
}

// `value` is nullptr when the row lacks the column, which reads as NULL.
template <typename T>
T readValue(const SqlValue* value, const TableInfo& table, std::size_t column) {
  const bool isNull = !value || value->isNull();
  if constexpr (IsOptional<T>::value) {
    if (isNull) return std::nullopt;
    return readValue<typename T::value_type>(value, table, column);
  } else {
    if (isNull) nullValue(table, column);
    if constexpr (std::is_same_v<T, bool>) {
      return value->asBoolean();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return value->asInteger();
    } else if constexpr (std::is_same_v<T, double>) {
      return value->asReal();
    } else if constexpr (std::is_same_v<T, DateTime>) {
      return value->asDateTime();
    } else {
      static_assert(std::is_same_v<T, std::string>);
      return value->asText();
    }
  }
}

// The hash of one member, combined into `seed`; -0.0 hashes as 0.0, as the two compare equal.
template <typename T>
void hashCombine(std::size_t& seed, const T& value) {
  std::size_t hash = 0;
  if constexpr (IsOptional<T>::value) {
    if (value) hashCombine(hash, *value);
    hash ^= value ? 0x9e37u : 0x7f4au;
  } else if constexpr (std::is_same_v<T, double>) {
    hash = std::hash<double>{}(value == 0.0 ? 0.0 : value);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    hash = std::hash<std::int64_t>{}(value.time_since_epoch().count());
  } else {
    hash = std::hash<T>{}(value);
  }
  seed ^= hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace sql
