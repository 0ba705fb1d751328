#include "data/models/restaurant/service_check.hpp"

std::string ServiceCheck::title() const {
  if (!tableName.empty()) return tableName;
  if (!label.empty()) return isTab() ? "Tab: " + label : label;
  return number;
}

std::string ServiceSettings::course(int n) const {
  if (n >= 1 && n <= int(courseNames.size())) return courseNames[std::size_t(n - 1)];
  return "Course " + std::to_string(n);
}
