#pragma once
// Conditions and orderings of typed statements. Their SQL text is made only of declared column names,
// operators and placeholders; every value is a bound parameter.
//
//   auto active = products.isActive.equals(true) && products.categoryId.equals(categoryId);
//   auto byEmail = sql::lower(sql::trim(customers.email)).equals(address);

#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sql/table.hpp"
#include "sql/value.hpp"

namespace sql {

// A condition: a boolean SQL expression and its bound values, in placeholder order.
struct Condition {
  std::string sql;
  std::vector<SqlValue> args;
};

Condition operator&&(Condition left, Condition right);
Condition operator||(Condition left, Condition right);
Condition operator!(Condition condition);

struct OrderingTerm {
  std::string sql;  // "opened_at" DESC
};

// An expression of member type T (a column, or a function of one).
template <typename T>
class Expression {
 public:
  explicit Expression(std::string sql) : sql_(std::move(sql)) {}

  const std::string& sql() const { return sql_; }

  Condition equals(const T& value) const { return compare("=", value); }
  Condition notEquals(const T& value) const { return compare("<>", value); }
  Condition isSmallerThanValue(const T& value) const { return compare("<", value); }
  Condition isSmallerOrEqualValue(const T& value) const { return compare("<=", value); }
  Condition isBiggerThanValue(const T& value) const { return compare(">", value); }
  Condition isBiggerOrEqualValue(const T& value) const { return compare(">=", value); }
  Condition isNull() const { return {sql_ + " IS NULL", {}}; }
  Condition isNotNull() const { return {sql_ + " IS NOT NULL", {}}; }
  // One bound value per element; an empty list gives a condition that no row meets (IN) or every row
  // meets (NOT IN), as SQLite reads an empty list.
  template <std::ranges::input_range R>
  Condition isIn(const R& values) const {
    return list("IN", values);
  }
  template <std::ranges::input_range R>
  Condition isNotIn(const R& values) const {
    return list("NOT IN", values);
  }

  OrderingTerm asc() const { return {sql_ + " ASC"}; }
  OrderingTerm desc() const { return {sql_ + " DESC"}; }

 private:
  Condition compare(std::string_view op, const T& value) const {
    Condition condition{sql_ + " " + std::string(op) + " ?", {}};
    condition.args.emplace_back(value);
    return condition;
  }
  template <typename R>
  Condition list(std::string_view op, const R& values) const {
    Condition condition{sql_ + " " + std::string(op) + " (", {}};
    for (const auto& value : values) {
      condition.sql += condition.args.empty() ? "?" : ", ?";
      condition.args.emplace_back(T(value));
    }
    condition.sql += ")";
    return condition;
  }

  std::string sql_;
};

// A column definition of a descriptor: its declaration and the name of the table it belongs to (the
// descriptor's alias when one is set). T is the member type without the optional of a nullable column.
template <typename T>
class Column : public Expression<T> {
 public:
  Column(const ColumnInfo& info, std::string tableName)
      : Expression<T>(quoted(info.sqlName)), info_(&info), tableName_(std::move(tableName)) {}

  const ColumnInfo& info() const { return *info_; }
  std::string_view name() const { return info_->sqlName; }
  std::string_view tableName() const { return tableName_; }

 private:
  const ColumnInfo* info_;
  std::string tableName_;
};

// SQLite's TRIM (spaces only) and LOWER (ASCII letters only).
Expression<std::string> trim(const Expression<std::string>& text);
Expression<std::string> lower(const Expression<std::string>& text);

// A LIKE pattern that finds `text` anywhere, its "%", "_" and backslashes escaped with a backslash so that
// they match themselves; pair it with ESCAPE '\' (as `containsText` does).
std::string containsPattern(std::string_view text);
// `expression` contains `text` (ASCII letters in any case), the text bound as a parameter.
Condition containsText(const Expression<std::string>& expression, std::string_view text);

}  // namespace sql
