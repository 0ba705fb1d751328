#pragma once
// Counted cash and the drawer's variance, in whole cents so that one threshold holds for every amount:
// a difference of one cent or more is an overage or a shortage, anything less is balanced.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/typed_number.hpp"

// An amount in whole cents, rounded half away from zero on the stored value.
std::int64_t moneyCents(double amount);

// A typed cash count in cents: a typed number (`parseTypedNumber` under the business's separators,
// "1.234,56" where decimals are written with a comma) with at most two decimals and no sign; refused
// above 99,999,999.99.
std::optional<std::int64_t> parseCashCountCents(std::string_view text,
                                                const NumberConvention& convention = NumberConvention::current());
// The same amount in currency units (1234.56).
std::optional<double> readCashAmount(std::string_view text, const NumberConvention& convention = NumberConvention::current());

enum class CashVariance { balanced, overage, shortage };

// A variance given as one amount, in whole cents toward zero (0.005 is less than a cent), where a value
// within a millionth of a cent of a whole cent counts as that cent (0.00999999999999801 is one cent).
std::int64_t varianceCents(double variance);
// Counted minus expected cash, compared in cents.
std::int64_t cashVarianceCents(double counted, double expected);
// Balanced up to one cent either way, whatever the amounts; an overage or a shortage beyond it.
CashVariance classifyCashVariance(std::int64_t varianceCents);
