#pragma once
// The quote editor's lines: one requested item being priced, its checks and its total, and how a line is
// filled from an existing quotation or a price sheet.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "data/models/purchases/procurement.hpp"
#include "ui/controls.hpp"

// A number typed in a field: every "," removed, trimmed; 0 when it does not read.
double readQuoteNumber(const std::string& text);
// Whether the text reads as a number by the same rule (blank counts as not).
bool quoteNumberReads(const std::string& text);
// A whole value without a decimal point ("10"), any other in its shortest form ("2.5").
std::string formatQty(double value);
