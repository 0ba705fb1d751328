#pragma once
// Values that cross the SQL boundary.
//
// SqlValue is one SQLite value (NULL, INTEGER, REAL or TEXT) as bound or read by raw statements.
// Value<T> is a companion member: either absent, or present with a value of T (for a nullable column T is
// std::optional<U>, so a present member may hold null, which writes NULL).

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace sql {

// A point in time. Stored as whole seconds since the Unix epoch; the fraction is dropped on writing.
using DateTime = std::chrono::system_clock::time_point;

// Seconds since the epoch as stored (the fraction dropped, toward zero).
inline std::int64_t toStoredSeconds(DateTime time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}
inline DateTime fromStoredSeconds(std::int64_t seconds) { return DateTime(std::chrono::seconds(seconds)); }
// Whole milliseconds since the epoch (the JSON form of a date-time).
inline std::int64_t toEpochMilliseconds(DateTime time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// year-month-day hour:minute:second.millisecond in local time.
std::string formatDateTime(DateTime time);

struct Null {
  bool operator==(const Null&) const = default;
};

class SqlValue {
 public:
  using Storage = std::variant<Null, std::int64_t, double, std::string>;

  SqlValue() = default;
  SqlValue(Null) {}
  SqlValue(std::nullopt_t) {}
  SqlValue(std::int64_t value) : storage_(value) {}
  SqlValue(int value) : storage_(std::int64_t{value}) {}
  SqlValue(double value) : storage_(value) {}
  SqlValue(bool value) : storage_(std::int64_t{value ? 1 : 0}) {}
  SqlValue(std::string value) : storage_(std::move(value)) {}
  SqlValue(std::string_view value) : storage_(std::string(value)) {}
  SqlValue(const char* value) : storage_(std::string(value)) {}
  SqlValue(DateTime value) : storage_(toStoredSeconds(value)) {}
  template <typename T>
  SqlValue(const std::optional<T>& value) {
    if (value) *this = SqlValue(*value);
  }

  bool isNull() const { return std::holds_alternative<Null>(storage_); }
  bool isInteger() const { return std::holds_alternative<std::int64_t>(storage_); }
  bool isReal() const { return std::holds_alternative<double>(storage_); }
  bool isText() const { return std::holds_alternative<std::string>(storage_); }
  const Storage& storage() const { return storage_; }

  // Conversions by the kind the reader asks for (SQLite's own rules for a value of another type).
  std::int64_t asInteger() const;
  double asReal() const;
  std::string asText() const;
  bool asBoolean() const { return asInteger() != 0; }
  DateTime asDateTime() const { return fromStoredSeconds(asInteger()); }

  // The value as SQL would show it in a message: 12, 1.5, 'text', NULL.
  std::string toString() const;

  bool operator==(const SqlValue&) const = default;

 private:
  Storage storage_;
};

struct AbsentTag {
  explicit AbsentTag() = default;
};
inline constexpr AbsentTag absent{};

// A companion member: absent, or present with a value.
template <typename T>
class Value {
 public:
  using value_type = T;

  Value() = default;
  Value(AbsentTag) {}
  template <typename U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Value> &&
             !std::is_same_v<std::remove_cvref_t<U>, AbsentTag>)
  Value(U&& value) : value_(std::in_place, std::forward<U>(value)) {}  // NOLINT: implicit on purpose

  static Value present(T value) { return Value(std::move(value)); }

  bool isPresent() const { return value_.has_value(); }
  bool isAbsent() const { return !value_.has_value(); }
  // The present value; throws when absent.
  const T& value() const {
    if (!value_) throw std::logic_error("read an absent value");
    return *value_;
  }
  const T* operator->() const { return &value(); }
  // Present and null (only for a nullable member).
  bool isNull() const {
    if constexpr (requires(const T& v) { v.has_value(); }) {
      return value_ && !value_->has_value();
    } else {
      return false;
    }
  }

  bool operator==(const Value&) const = default;

 private:
  std::optional<T> value_;
};

}  // namespace sql
