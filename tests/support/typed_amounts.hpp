#pragma once
// The typed amounts every form's reading is tried with, under a business that writes "1,234.5" and under one
// that writes "1 234,5": what each text reads as there, none where the form must refuse it.

#include <optional>
#include <string>
#include <vector>

#include "core/utils/price_formatter.hpp"

namespace typed_amounts {

enum class Convention { dotDecimal, commaDecimal };

inline const char* nameOf(Convention convention) {
  return convention == Convention::dotDecimal ? "\"1,234.5\"" : "\"1 234,5\"";
}

// The process's money format set to one of the two conventions while it lives; the defaults after.
class ScopedConvention {
 public:
  explicit ScopedConvention(Convention convention) {
    if (convention == Convention::dotDecimal) {
      PriceFormatter::configure(PriceFormatter::Settings{.thousandsSeparator = ",", .decimalSeparator = "."});
    } else {
      // A blank separator configured as the no-break space; a plain space typed between the groups reads the
      // same.
      PriceFormatter::configure(PriceFormatter::Settings{.thousandsSeparator = "\u00a0", .decimalSeparator = ","});
    }
  }
  ~ScopedConvention() { PriceFormatter::configure(); }
  ScopedConvention(const ScopedConvention&) = delete;
  ScopedConvention& operator=(const ScopedConvention&) = delete;
};

struct Case {
  std::string text;
  std::optional<double> dotDecimal;
  std::optional<double> commaDecimal;

  std::optional<double> under(Convention convention) const {
    return convention == Convention::dotDecimal ? dotDecimal : commaDecimal;
  }
};

// Amounts with a fraction (prices, quantities, rates).
inline std::vector<Case> decimalCases() {
  return {
      {"2,50", std::nullopt, 2.5},
      {"2.50", 2.5, std::nullopt},
      {"1 234,5", std::nullopt, 1234.5},
      {"1,234.5", 1234.5, std::nullopt},
      {" 12 ", 12, 12},
      {"abc", std::nullopt, std::nullopt},
      {"1.2.3", std::nullopt, std::nullopt},
  };
}

// Whole counts (seats, points, days): a grouped thousand reads, a fraction and letters do not.
inline std::vector<Case> wholeCases() {
  return {
      {"12", 12, 12},
      {"1,000", 1000, std::nullopt},
      {"1 000", std::nullopt, 1000},
      {"2,50", std::nullopt, std::nullopt},
      {"2.5", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
  };
}

inline constexpr Convention kConventions[] = {Convention::dotDecimal, Convention::commaDecimal};

}  // namespace typed_amounts
