/*
 * Finds a value by scanning the shared name list, whose index i matches values_[i]; the first of
 * two equal names wins.
 */
#include "sql/row.hpp"

namespace sql {

const SqlValue* Row::find(std::string_view name) const {
  const auto& names = *names_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return &values_[i];
  }
  return nullptr;
}

const SqlValue& Row::operator[](std::string_view name) const {
  // Static because the caller receives a reference to it.
  static const SqlValue null;
  const auto* value = find(name);
  return value ? *value : null;
}

}  // namespace sql
