#include "screens/purchases/quote_editor_lines.hpp"

#include <fmt/format.h>

#include <cmath>

#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"

double readQuoteNumber(const std::string& text) { return plainNumberOf(replaceAll(text, ",", "")).value_or(0); }

bool quoteNumberReads(const std::string& text) { return plainNumberOf(replaceAll(text, ",", "")).has_value(); }

std::string formatQty(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) return fmt::format("{}", static_cast<long long>(value));
  return fmt::format("{}", value);
}
