/*
 * Turns a table declaration and a bit mask of present columns into statement text, and holds the
 * shared delete and the text forms of values. The insert, upsert and update texts number their
 * placeholders in column order, which is the order in which a row binds its values. The upsert
 * text extends the insert text, so both bind alike.
 */
#include "sql/operations.hpp"

#include <fmt/format.h>

#include "sql/errors.hpp"

namespace sql::detail {

namespace {
// Bit i of the mask stands for column i, while placeholders count only the visited columns from 1.
// A mask of 0b101 visits column 0 as ?1 and column 2 as ?2.
template <typename F>
void forEachColumn(const TableInfo& table, std::uint64_t columns, F&& visit) {
  int placeholder = 1;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (columns & (std::uint64_t{1} << i)) visit(table.columns[i], placeholder++);
  }
}
}  // namespace

std::string insertText(const TableInfo& table, std::uint64_t columns) {
  if (columns == 0) return fmt::format("INSERT INTO \"{}\" DEFAULT VALUES", table.sqlName);
  std::string names;
  std::string values;
  forEachColumn(table, columns, [&](const ColumnInfo& column, int placeholder) {
    if (placeholder > 1) {
      names += ", ";
      values += ", ";
    }
    fmt::format_to(std::back_inserter(names), "\"{}\"", column.sqlName);
    fmt::format_to(std::back_inserter(values), "?{}", placeholder);
  });
  return fmt::format("INSERT INTO \"{}\" ({}) VALUES ({})", table.sqlName, names, values);
}

std::string upsertText(const TableInfo& table, std::uint64_t columns) {
  if (columns == 0) {
    throw InvalidDataError(fmt::format("A row without any value cannot be upserted into {}", table.sqlName));
  }
  std::string text = insertText(table, columns);
  fmt::format_to(std::back_inserter(text), " ON CONFLICT ({}) DO ", table.keyList());
  // The key is what conflicted, so it is never assigned again; and a stored row that already holds every
  // present value is left alone, so an unchanged row costs a lookup, not a rewrite.
  const std::uint64_t updated = columns & ~table.keyColumns();
  // With only key columns present there is nothing to assign, and an empty SET list would not
  // parse.
  if (updated == 0) {
    text += "NOTHING";
    return text;
  }
  std::string assignments;
  std::string differs;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (!(updated & (std::uint64_t{1} << i))) continue;
    const auto name = table.columns[i].sqlName;
    if (!assignments.empty()) {
      assignments += ", ";
      differs += " OR ";
    }
    fmt::format_to(std::back_inserter(assignments), "\"{}\" = excluded.\"{}\"", name, name);
    // The table-qualified name is the stored value and `excluded` the new one. IS NOT treats NULL
    // as comparable: with <>, a change to or from NULL would give NULL and the row would be
    // skipped.
    fmt::format_to(std::back_inserter(differs), "\"{}\".\"{}\" IS NOT excluded.\"{}\"", table.sqlName, name, name);
  }
  fmt::format_to(std::back_inserter(text), "UPDATE SET {} WHERE {}", assignments, differs);
  return text;
}

// Ends after the SET list so that `update` can append its WHERE. With two present columns these
// take ?1 and ?2, and the first plain ? of the condition becomes number 3.
std::string updateText(const TableInfo& table, std::uint64_t columns) {
  std::string text = fmt::format("UPDATE \"{}\" SET ", table.sqlName);
  forEachColumn(table, columns, [&](const ColumnInfo& column, int placeholder) {
    fmt::format_to(std::back_inserter(text), "{}\"{}\" = ?{}", placeholder > 1 ? ", " : "", column.sqlName, placeholder);
  });
  return text;
}

// Keeps declaration order, since `readColumn` uses one index for both the result column and the
// declared column named in its error.
std::string selectColumnsText(const TableInfo& table) {
  std::string text;
  for (const auto& column : table.columns) {
    if (!text.empty()) text += ", ";
    fmt::format_to(std::back_inserter(text), "\"{}\"", column.sqlName);
  }
  return text;
}

}  // namespace sql::detail

namespace sql {

std::int64_t deleteWhere(Connection& connection, const TableInfo& table, const Condition& where) {
  const auto changed = connection.execute(fmt::format("DELETE FROM \"{}\" WHERE {}", table.sqlName, where.sql), where.args);
  // A delete that matched no row announces nothing.
  if (changed > 0) connection.notifyUpdate(table.sqlName, UpdateKind::remove);
  return changed;
}

void nullValue(const TableInfo& table, std::size_t column) {
  const std::string_view name = column < table.columns.size() ? table.columns[column].sqlName : "?";
  throw NullValueError(fmt::format("Null value in the column {} of {}, which is not nullable", name, table.sqlName));
}

std::string textOf(std::int64_t value) { return std::to_string(value); }
std::string textOf(double value) {
  std::string text = fmt::format("{}", value);
  // A whole number such as 10 formats without a point and becomes 10.0. Exponent forms, inf and
  // nan contain an e or n, so they stay as they are.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}
std::string textOf(bool value) { return value ? "true" : "false"; }
std::string textOf(const std::string& value) { return value; }
std::string textOf(DateTime value) { return formatDateTime(value); }

}  // namespace sql
