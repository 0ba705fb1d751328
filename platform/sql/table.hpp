#pragma once
// What the typed layer knows of a declared table: its columns (SQL name, member name, kind, nullability,
// default) and its key. The generated table classes hold one static TableInfo each; everything the layer
// writes as SQL text (CREATE TABLE, column lists, INSERT and UPDATE forms) is derived from it, never from
// data.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace sql {

enum class ColumnKind { integer, text, real, boolean, dateTime };

struct ColumnInfo {
  std::string_view sqlName{};     // snake case: is_active
  std::string_view memberName{};  // lower camel case: isActive
  ColumnKind kind = ColumnKind::integer;
  bool nullable = false;
  std::string_view defaultSql{};  // the SQL literal, empty for none
  // Not nullable, no default and not the integer key.
  bool requiredOnInsert = false;

  bool hasDefault() const { return !defaultSql.empty(); }
};

struct TableInfo {
  std::string_view sqlName;
  std::string_view dataClassName;       // ProductsTableData
  std::string_view companionClassName;  // ProductsTableCompanion
  std::span<const ColumnInfo> columns;
  std::size_t keyColumn = 0;  // index of `id`
  // The primary key's columns as bits of their indexes when it has more than `id` (0: `id` alone).
  std::uint64_t compositeKey = 0;

  const ColumnInfo& key() const { return columns[keyColumn]; }
  // The primary key's columns as bits of their indexes.
  std::uint64_t keyColumns() const { return compositeKey != 0 ? compositeKey : std::uint64_t{1} << keyColumn; }
  // "a", "b": the primary key's column names, quoted, in column order.
  std::string keyList() const;
  // Index of a column by SQL name; columns.size() when there is none.
  std::size_t indexOf(std::string_view sqlName) const;
};

// The SQL type word of a kind.
std::string_view sqlType(ColumnKind kind);
// "name" TYPE NOT NULL DEFAULT x CHECK (...), as used by CREATE TABLE and ALTER TABLE ... ADD COLUMN.
std::string columnDefinition(const ColumnInfo& column);
// CREATE TABLE IF NOT EXISTS "name" (columns..., PRIMARY KEY ("id")), with every key column in the key.
std::string createTableStatement(const TableInfo& table);
// "name" with double quotes (names come from declarations only).
std::string quoted(std::string_view name);

// What a row to write holds in one column.
enum class Presence : std::uint8_t { absent, null, value };

// The integrity check: a null for a column that is not nullable fails; on insert, a missing column that is
// required on insert fails. Throws InvalidDataError with the readable report; `describe` gives the row's
// text form and is called only on failure.
void verifyIntegrity(const TableInfo& table, std::span<const Presence> row, bool isInsert,
                     const std::function<std::string()>& describe);

}  // namespace sql
