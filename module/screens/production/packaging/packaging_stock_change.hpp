#pragma once
// The stock-change preview of the packaging form: what leaves the source warehouse and what arrives in
// the target, from texts the form has worded; it computes nothing.

#include <optional>
#include <string>
#include <vector>

#include "ui/ui.hpp"

// One product made.
struct PackagingStockAdded {
  std::string productName = {};
  std::string amount = {};
  std::optional<std::string> after = std::nullopt;  // the stock held after this, in packs; none: new here
  bool operator==(const PackagingStockAdded&) const = default;
};

struct PackagingStockChange {
  std::string productName = {};
  std::string sourceName = {};  // empty when the warehouse is not among the active ones
  std::string taken = {};
  std::string leftAfter = {};
  std::string targetName = {};
  std::vector<PackagingStockAdded> added = {};
  std::optional<std::string> wasted = std::nullopt;  // only when some was wasted

  // "Taken out of Main", or "Taken out of stock" without a name.
  std::string takenHeading() const;
  // "10 kg of Rice".
  std::string takenLine() const;
  // "2 kg left after this", or "Includes 0.5 kg wasted · 2 kg left after this".
  std::string leftLine() const;
  std::string addedHeading() const;
  // "New in this warehouse", or "Added to the stock already there: 25 packs after this".
  static std::string afterLine(const PackagingStockAdded& entry);
  ui::Node build(ui::BuildContext& context) const;
  bool operator==(const PackagingStockChange&) const = default;
};

inline constexpr const char* kNothingAddedYet = "Nothing yet. Enter how many you made in step 2.";
