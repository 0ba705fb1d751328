#pragma once
// One row of a raw select: column name → value, in the result's column order.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/value.hpp"

namespace sql {

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values)
      : names_(std::move(names)), values_(std::move(values)) {}

  // The value under a column name, or nullptr when the result has no such column.
  const SqlValue* find(std::string_view name) const;
  // The value under a column name; NULL when the result has no such column.
  const SqlValue& operator[](std::string_view name) const;

  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& names() const { return *names_; }
  const std::vector<SqlValue>& values() const { return values_; }

  bool operator==(const Row& other) const { return names() == other.names() && values_ == other.values_; }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<SqlValue> values_;
};

}  // namespace sql
