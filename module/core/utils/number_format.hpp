#pragma once
// Numbers written for people with thousands groups in threes and a decimal point, the business's money
// settings aside (amounts go through PriceFormatter).

#include <string>
#include <string_view>

// Integer digits, with an optional leading "-", grouped in threes: "1234567" → "1,234,567".
std::string groupThousands(std::string_view digits, std::string_view separator = ",");

// `value` rounded half away from zero to at most `maxDecimals` places (0 to 15), trailing zeros and a bare
// point dropped, integer digits grouped: with 3, "#,##0.###" — 1234.5678 → "1,234.568", 1234.5 →
// "1,234.5", 1e9 → "1,000,000,000", 0.1 + 0.2 → "0.3"; a value that rounds to zero is "0", never "-0".
// Not-a-number and infinities are written "NaN", "Infinity" and "-Infinity".
std::string formatGroupedNumber(double value, int maxDecimals = 3);

// The same figure as the business writes numbers: `PriceFormatter::formatWithoutSymbol` with at most
// `maxDecimals` places and the fraction's trailing zeros dropped ("1 234,5", "12", never "-0"). For rates,
// percentages and fees a user reads; quantities and what goes to the wire or a file keep their own forms.
std::string formatShownNumber(double value, int maxDecimals);

// A figure shown without decimals when it is whole and with exactly two otherwise, in the business's
// separators: "1,500" and "2.50", or "1.500" and "2,50" where decimals are written with a comma.
std::string formatWholeOrTwoDecimals(double value);
