#pragma once
// Hashing of family arguments: anything with std::hash, time points (by their count since the epoch),
// ranges of hashable elements (a list of codenames), and records that provide `hashValue(const Record&)` found by argument-dependent lookup:
//
//   struct ReportRequest { std::string code; int year; bool operator==(const ReportRequest&) const = default; };
//   inline std::size_t hashValue(const ReportRequest& r) { return state::hashOf(r.code, r.year); }

#include <chrono>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

namespace state {

inline void combineHash(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
std::size_t hashValueOf(const T& value);

template <typename... Ts>
std::size_t hashOf(const Ts&... values) {
  std::size_t seed = 0;
  (combineHash(seed, hashValueOf(values)), ...);
  return seed;
}

namespace detail {
template <typename T>
concept StdHashable = requires(const T& v) {
  { std::hash<T>{}(v) } -> std::convertible_to<std::size_t>;
};
template <typename T>
concept AdlHashable = requires(const T& v) {
  { hashValue(v) } -> std::convertible_to<std::size_t>;
};
template <typename T>
concept HashableRange = requires(const T& v) {
  std::begin(v);
  std::end(v);
};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsTimePoint : std::false_type {};
template <typename Clock, typename Duration>
struct IsTimePoint<std::chrono::time_point<Clock, Duration>> : std::true_type {};
template <typename T>
struct IsPair : std::false_type {};
template <typename A, typename B>
struct IsPair<std::pair<A, B>> : std::true_type {};
}  // namespace detail

template <typename T>
std::size_t hashValueOf(const T& value) {
  if constexpr (detail::AdlHashable<T>) {
    return hashValue(value);
  } else if constexpr (detail::StdHashable<T>) {
    return std::hash<T>{}(value);
  } else if constexpr (detail::IsOptional<T>::value) {
    return value ? hashOf(true, *value) : 0;
  } else if constexpr (detail::IsTimePoint<T>::value) {
    return std::hash<typename T::rep>{}(value.time_since_epoch().count());
  } else if constexpr (detail::IsPair<T>::value) {
    return hashOf(value.first, value.second);
  } else if constexpr (detail::HashableRange<T>) {
    std::size_t seed = 0;
    for (const auto& item : value) combineHash(seed, hashValueOf(item));
    return seed;
  } else {
    static_assert(sizeof(T) == 0, "family argument needs std::hash, a range, or hashValue(const T&)");
    return 0;
  }
}

}  // namespace state
