/*
 * Keeps header fields in a plain list and searches it from the front, comparing names without
 * regard to ASCII case. Repeated names may stand side by side; setting a name collapses them into
 * one.
 */
#include "net/headers.hpp"

#include <algorithm>

namespace net {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool sameHeaderName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

void Headers::set(std::string name, std::string value) {
  // The old fields go first and the new one is appended, so a replaced field moves to the end of
  // the order.
  remove(name);
  entries_.emplace_back(std::move(name), std::move(value));
}

void Headers::add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }

void Headers::remove(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& entry) { return sameHeaderName(entry.first, name); });
}

const std::string* Headers::find(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    // The pointer leads into the list, so a later set, add or remove may invalidate it.
    if (sameHeaderName(key, name)) return &value;
  }
  return nullptr;
}

std::optional<std::string> Headers::get(std::string_view name) const {
  if (const auto* value = find(name)) return *value;
  return std::nullopt;
}

std::vector<std::string> Headers::getAll(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : entries_) {
    if (sameHeaderName(key, name)) values.push_back(value);
  }
  return values;
}

}  // namespace net
