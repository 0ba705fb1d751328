#pragma once
// The wire values and display labels of an enumeration, kept in one constant table per enumeration.
//
//   enum class Colour { red, green, other };
//   inline constexpr auto colourTable = makeEnumTable(Colour::other, {
//       {Colour::red, "red", "Red"},
//       {Colour::green, "green", "Green"},
//       {Colour::green, "verde", "Green"},   // a further wire value read as the same member
//       {Colour::other, "other", "Other"},
//   });
//   colourTable.fromWire("verde")  -> Colour::green
//   colourTable.fromWire("blue")   -> Colour::other (the fallback)
//   colourTable.wire(Colour::green) -> "green" (a member's first entry is the one written)
//
// Lookups compare the wire text exactly; a record that reads case-insensitively lower-cases first.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

template <typename E>
struct EnumEntry {
  E value;
  std::string_view wire;
  std::string_view label;
};

template <typename E, std::size_t N>
class EnumTable {
 public:
  constexpr EnumTable(E fallback, const std::array<EnumEntry<E>, N>& entries)
      : fallback_(fallback), entries_(entries) {}

  // The member read from a wire value, or none for a value the table does not know.
  constexpr std::optional<E> find(std::string_view wire) const {
    for (const auto& entry : entries_) {
      if (entry.wire == wire) return entry.value;
    }
    return std::nullopt;
  }
  // The member read from a wire value; the fallback member for an unknown value.
  constexpr E fromWire(std::string_view wire) const { return find(wire).value_or(fallback_); }

  constexpr std::string_view wire(E value) const { return entryOf(value).wire; }
  constexpr std::string_view label(E value) const { return entryOf(value).label; }

  constexpr E fallback() const { return fallback_; }
  constexpr const std::array<EnumEntry<E>, N>& entries() const { return entries_; }

 private:
  constexpr const EnumEntry<E>& entryOf(E value) const {
    for (const auto& entry : entries_) {
      if (entry.value == value) return entry;
    }
    // Every member has an entry; a value cast from outside the enumeration reads as the fallback.
    for (const auto& entry : entries_) {
      if (entry.value == fallback_) return entry;
    }
    return entries_.front();
  }

  E fallback_;
  std::array<EnumEntry<E>, N> entries_;
};

template <typename E, std::size_t N>
constexpr EnumTable<E, N> makeEnumTable(E fallback, const EnumEntry<E> (&entries)[N]) {
  std::array<EnumEntry<E>, N> copy{};
  for (std::size_t i = 0; i < N; ++i) copy[i] = entries[i];
  return EnumTable<E, N>(fallback, copy);
}
