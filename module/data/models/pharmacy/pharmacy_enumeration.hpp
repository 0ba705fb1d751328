#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

// An enumeration of a coded pharmacy field (its members are listed in vocabularies.def): each member has
// the wire value the server sends (`value`) and a label to show (`label`). `Members` declares the members
// (`enum Member`) and their table (`kTable`, in the order choosers offer them); `kHasFallback` says whether
// an unknown wire value reads as the table's fallback member or as none.
template <typename Members>
struct PharmacyEnumeration : Members {
  using Member = typename Members::Member;

  Member member = Members::kTable.fallback();
  // NOLINTNEXTLINE: a member reads as the value
  constexpr PharmacyEnumeration(Member m = Members::kTable.fallback()) : member(m) {}

  constexpr std::string_view value() const { return Members::kTable.wire(member); }
  constexpr std::string_view label() const { return Members::kTable.label(member); }

  // The member whose wire value is exactly `text` (letter case counts, blanks are not trimmed); for an
  // unknown text the fallback member, or none when the enumeration has no fallback.
  static constexpr auto fromValue(std::string_view text) {
    const std::optional<Member> found = Members::kTable.find(text);
    if constexpr (Members::kHasFallback) {
      return PharmacyEnumeration(found.value_or(Members::kTable.fallback()));
    } else {
      return found ? std::optional<PharmacyEnumeration>(*found) : std::nullopt;
    }
  }

  // Every member in the order of the table.
  static constexpr auto members() {
    std::array<PharmacyEnumeration, Members::kTable.entries().size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = Members::kTable.entries()[i].value;
    return all;
  }

  constexpr bool operator==(const PharmacyEnumeration& other) const { return member == other.member; }
};

template <typename Members>
std::size_t hashValue(const PharmacyEnumeration<Members>& value) {
  return std::hash<int>{}(static_cast<int>(value.member));
}
