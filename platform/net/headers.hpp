#pragma once
// HTTP header fields: kept in the order they were added, looked up without regard to case.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// True when two header names are equal ignoring ASCII case.
bool sameHeaderName(std::string_view a, std::string_view b);

class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Entry> entries) : entries_(entries) {}

  // Replaces every field of that name by one field.
  void set(std::string name, std::string value);
  // Adds a field, keeping others of the same name (repeated answer fields such as Set-Cookie).
  void add(std::string name, std::string value);
  void remove(std::string_view name);

  // The first field of that name.
  const std::string* find(std::string_view name) const;
  std::optional<std::string> get(std::string_view name) const;
  // Every field of that name, in order.
  std::vector<std::string> getAll(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  bool operator==(const Headers&) const = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace net
