#pragma once
// Small readings and writings of texts: parts of a line joined with the empty ones left out ("PO-1 · 3
// items"), and a plain number read from a text.

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/text.hpp"

inline std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view separator = " \u00b7 ") {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// The trimmed text as a finite number when the whole of it reads as one; none for an empty text.
inline std::optional<double> plainNumberOf(std::string_view text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const double value = std::stod(trimmed, &used);
    if (used != trimmed.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}
