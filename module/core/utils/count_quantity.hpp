#pragma once
// How a counted quantity typed by a person (in a count dialog or in the Counted column of a sheet) reads,
// one rule for every place a count is entered.
//
// Digits with at most one mark, which is a decimal point: the business's decimal separator, or a comma
// (people type either). A comma, or a point that is not the business's separator, followed by exactly
// three digits is refused as ambiguous: "1,250" may mean 1250 or 1.25, and guessing either way records
// the wrong stock. A leading "-" reads as a negative number (the caller refuses it as a count).

#include <optional>
#include <string>
#include <string_view>

struct CountQuantityReading {
  enum class Kind { empty, number, notNumber, ambiguous };
  Kind kind = Kind::empty;
  double value = 0;  // for a number

  bool isNumber() const { return kind == Kind::number; }
};

CountQuantityReading readCountQuantity(std::string_view text, std::string_view decimalSeparator = ".");

// The two readings an ambiguous text allows, for the message: "1250 or 1.25".
std::string ambiguousCountReadings(std::string_view text);
