/*
 * Turns static table descriptions into SQL text and checks rows against them before they are
 * written. createTableStatement() joins each column's definition with the key from keyList(),
 * while verifyIntegrity() reports the columns a row may not leave null or missing. Position ties
 * these together: entry i of the columns, bit i of the key mask and entry i of a row all mean the
 * same column.
 */
#include "sql/table.hpp"

#include <fmt/format.h>

#include "sql/errors.hpp"

namespace sql {

std::size_t TableInfo::indexOf(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].sqlName == name) return i;
  }
  return columns.size();
}

std::string TableInfo::keyList() const {
  std::string text;
  const std::uint64_t key = keyColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // A compositeKey of 5 (bits 0 and 2) lists the first and third columns. The shift needs an
    // index below 64, so a table can have at most 64 columns.
    if (!(key & (std::uint64_t{1} << i))) continue;
    if (!text.empty()) text += ", ";
    text += quoted(columns[i].sqlName);
  }
  return text;
}

std::string_view sqlType(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::text:
      return "TEXT";
    case ColumnKind::real:
      return "REAL";
    // Booleans are bound as 0 or 1 and date-times as whole seconds, so both are stored as
    // integers.
    case ColumnKind::integer:
    case ColumnKind::boolean:
    case ColumnKind::dateTime:
      break;
  }
  return "INTEGER";
}

// Quotes inside the name are not doubled, so a name must contain none.
std::string quoted(std::string_view name) { return fmt::format("\"{}\"", name); }

std::string columnDefinition(const ColumnInfo& column) {
  std::string text = fmt::format("\"{}\" {} {}", column.sqlName, sqlType(column.kind),
                                 column.nullable ? "NULL" : "NOT NULL");
  if (column.hasDefault()) fmt::format_to(std::back_inserter(text), " DEFAULT {}", column.defaultSql);
  // SQLite has no boolean type, so the CHECK keeps other numbers out. NULL still passes in a
  // nullable column, because a CHECK rejects only a false result.
  if (column.kind == ColumnKind::boolean) {
    fmt::format_to(std::back_inserter(text), " CHECK (\"{}\" IN (0, 1))", column.sqlName);
  }
  return text;
}

std::string createTableStatement(const TableInfo& table) {
  std::string text = fmt::format("CREATE TABLE IF NOT EXISTS \"{}\" (", table.sqlName);
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) text += ", ";
    text += columnDefinition(table.columns[i]);
  }
  // A table constraint serves one key column or several alike; a single INTEGER column named here
  // still becomes SQLite's rowid alias.
  fmt::format_to(std::back_inserter(text), ", PRIMARY KEY ({}));", table.keyList());
  return text;
}

void verifyIntegrity(const TableInfo& table, std::span<const Presence> row, bool isInsert,
                     const std::function<std::string()>& describe) {
  // Every row a batch writes comes here: first only whether any column fails, the message only then.
  bool fails = false;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const auto& column = table.columns[i];
    // A row shorter than the column list counts as absent for the remaining columns. Absent fails
    // only on insert: an update may leave a required column out, but may not set it to null.
    const Presence presence = i < row.size() ? row[i] : Presence::absent;
    fails |= (presence == Presence::null && !column.nullable) ||
             (presence == Presence::absent && isInsert && column.requiredOnInsert);
  }
  if (!fails) return;
  std::string failures;
  // Repeats the conditions of the first pass to write one line per failing column. A change to
  // either condition belongs in both loops, or a row that failed above could return at the empty
  // check below.
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const auto& column = table.columns[i];
    const Presence presence = i < row.size() ? row[i] : Presence::absent;
    if (presence == Presence::null && !column.nullable) {
      fmt::format_to(std::back_inserter(failures),
                     "• {}: This column is not nullable and doesn't have a default value. Null fields thus "
                     "can't be inserted.\n",
                     column.memberName);
    } else if (presence == Presence::absent && isInsert && column.requiredOnInsert) {
      fmt::format_to(std::back_inserter(failures), "• {}: This value was required, but isn't present\n",
                     column.memberName);
    }
  }
  if (failures.empty()) return;
  throw InvalidDataError(fmt::format("Sorry, {} cannot be used for that because: \n{}", describe(), failures));
}

}  // namespace sql
