/*
 * Appends the texts in order; empty ones still get their separators.
 */
#include "core/utils/text_join.hpp"

std::string joinTexts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}
