#pragma once
// Counted cash and the drawer's variance, in whole cents so that one threshold holds for every amount:
// a difference of one cent or more is an overage or a shortage, anything less is balanced.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An amount in whole cents, rounded half away from zero on the stored value.
std::int64_t moneyCents(double amount);

// A typed cash count in cents: digits without separators, or one to three digits followed by groups of
// the thousands separator and three digits; then optionally the decimal separator and one or two
// decimals. Surrounding blanks are ignored; signs, inner blanks, other separators and symbols are
// refused, and so is an amount above 99,999,999.99. The separators are the business's ("1.234,56" with
// "." and ","); a blank separator takes the default ("," for thousands, "." for decimals).
std::optional<std::int64_t> parseCashCountCents(std::string_view text, std::string_view thousandsSeparator = ",",
                                                std::string_view decimalSeparator = ".");

enum class CashVariance { balanced, overage, shortage };

// A variance given as one amount, in whole cents toward zero (0.005 is less than a cent), where a value
// within a millionth of a cent of a whole cent counts as that cent (0.00999999999999801 is one cent).
std::int64_t varianceCents(double variance);
// Counted minus expected cash, compared in cents.
std::int64_t cashVarianceCents(double counted, double expected);
// Balanced up to one cent either way, whatever the amounts; an overage or a shortage beyond it.
CashVariance classifyCashVariance(std::int64_t varianceCents);
